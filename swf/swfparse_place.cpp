// Placements, buttons, sprites, the end of a parse, and the bitmap and sound extraction.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/adpcm.h"
#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "codec/wav.h"
#include "swf/swfparse.h"
#include "swf/swfparse_timeline.h"

namespace {

// Limit on the joined data of a stream sound. GetSoundBytes tests it after a block has been
// appended, so a buffer can pass it by one block.
constexpr size_t kMaxSoundBytes = size_t{64} << 20;

// The difference is taken in 64 bits and then clamped, because 32-bit signed overflow is
// undefined. INT32_MIN minus 20 stays INT32_MIN.
int32_t SaturatingSub(int32_t a, int32_t b) {
    const int64_t v = int64_t{a} - b;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Tests the determinant of the 2x2 part, with the 16.16 values turned into doubles so that the
// products cannot overflow. The identity gives 1; a zero x scale without skew gives 0 and counts
// as singular.
bool Singular(const SwfMatrix& m) {
    const double d = (m.m[0] / 65536.0) * (m.m[3] / 65536.0) - (m.m[1] / 65536.0) * (m.m[2] / 65536.0);
    return std::fabs(d) < 1e-8;
}

// Finds a tag's content behind its record header. Low six bits of 0x3F in the first byte mark the
// long header: two bytes plus a 32-bit length, so six in all. The sum is taken in 64 bits so that
// a large offset cannot wrap past the check. The result points into buf and lasts only as long as
// buf does; on false, body and size are left unset.
bool Body(const std::vector<uint8_t>& buf, const CSWFTag& tag, const uint8_t*& body, size_t& size) {
    if (uint64_t{tag.recordOffset} + tag.recordSize > buf.size() || tag.recordSize < 2) return false;
    const uint8_t* p = buf.data() + tag.recordOffset;
    const size_t header = (p[0] & 0x3F) == 0x3F ? 6 : 2;
    if (tag.recordSize < header) return false;
    body = p + header;
    size = tag.recordSize - header;
    return true;
}

}  // namespace


// Reads the oldest placement form, which has no flags: id, depth and matrix are required, and
// whatever held the depth before is replaced.
void CSWFParse::ReadPlace1(Timeline& tl) {
    auto pt = std::make_unique<CSWFPlaceObjTag>(0, SwfTag::PlaceObject, 0, static_cast<uint32_t>(headerStart_),
                                                static_cast<uint32_t>(tagEnd_ - headerStart_));
    // The frame takes ownership before the fields are read; p stays valid because only the owner
    // changes.
    CSWFPlaceObjTag* p = pt.get();
    tl.frame->AddTag(std::move(pt));
    p->characterId = in_.U16();
    p->depth = in_.U16();
    p->matrix = in_.Matrix();
    // Root placements are moved so that the corner of the movie's frame becomes the origin: with
    // xmin 100, a translation of 300 becomes 200. Placements inside a sprite are relative to the
    // sprite and stay as read.
    if (tl.isRoot) {
        p->matrix.m[4] = SaturatingSub(p->matrix.m[4], frameRect.xmin);
        p->matrix.m[5] = SaturatingSub(p->matrix.m[5], frameRect.ymin);
    }
    // No flag announces the colour transform; bytes left in the tag are the only sign of it.
    if (in_.Remaining() > 0) p->cxform = in_.Cxform(false);
    auto values = std::make_shared<CSWFCharacterVal>(p->depth, p->characterId, 0, 0);
    values->matrix = p->matrix;
    values->cxform = p->cxform;
    tl.displayList[p->depth] = std::make_unique<CSWFCharacter>(values, true, false);
}

// Reads the flagged placement forms in three stages: the fields in file order, the clip actions,
// and then the change to the display list. The fields have no markers of their own, so reading one
// out of turn would shift the rest.
void CSWFParse::ReadPlace(SwfTag code, Timeline& tl) {
    auto pt = std::make_unique<CSWFPlaceObjTag>(0, code, 0, static_cast<uint32_t>(headerStart_),
                                                static_cast<uint32_t>(tagEnd_ - headerStart_));
    CSWFPlaceObjTag* p = pt.get();
    tl.frame->AddTag(std::move(pt));
    // PlaceObject2 has only eight flag bits, so the flags from 0x100 up can be set by PlaceObject3
    // alone. The later tests of those bits rely on this and do not check the code again.
    uint16_t flags = code == SwfTag::PlaceObject2 ? in_.U8() : in_.U16();
    p->depth = in_.U16();
    if (code == SwfTag::PlaceObject3 && (flags & 0x800) != 0) {
        p->className = MovieString(in_.String());
    }
    if (flags & 0x02) p->characterId = in_.U16();
    if (flags & 0x04) {
        p->matrix = in_.Matrix();
        // A matrix that flattens the object is dropped along with its flag. The display list entry
        // then keeps the matrix it had, and the tag holds the identity. This must happen before
        // the flags are stored in the tag.
        if (Singular(p->matrix)) {
            flags &= static_cast<uint16_t>(~0x04);
            p->matrix = SwfMatrix();
        } else if (tl.isRoot) {
            p->matrix.m[4] = SaturatingSub(p->matrix.m[4], frameRect.xmin);
            p->matrix.m[5] = SaturatingSub(p->matrix.m[5], frameRect.ymin);
        }
    }
    if (flags & 0x08) p->cxform = in_.Cxform(true);
    if (flags & 0x10) p->ratio = in_.U16();
    if (flags & 0x20) p->instanceName = MovieString(in_.String());
    if (flags & 0x40) p->clipDepth = in_.U16();
    p->flags = flags;
    // These values wait in locals until the display list entry is known, further down.
    SwfFilterList filters;
    uint8_t blend = 0;
    bool cache = false;
    bool visible = true;
    if (code == SwfTag::PlaceObject3) {
        if ((flags & 0x100) && !ReadFilterList(in_, filters)) NoteDamaged("filter");
        if (flags & 0x200) blend = in_.U8();
        // The cache flag carries a byte in the file format (0 off, else on).
        if (flags & 0x400) cache = in_.Remaining() == 0 || in_.U8() != 0;
        if (flags & 0x2000) visible = in_.U8() != 0;
        // The background colour has its own flag: it is there with or without the visible byte.
        if (flags & 0x4000) in_.RGB(true);
    }

    // Clip actions: each record becomes a clip-event block of the timeline.
    const uint8_t* clipStart = nullptr;
    uint32_t clipLength = 0;
    if ((flags & 0x80) && in_.Remaining() >= 2) {
        clipStart = buffer_.data() + in_.Pos();
        // The length runs from the start of the clip actions to the end of the tag, so it includes
        // the two leading fields skipped below.
        clipLength = static_cast<uint32_t>(tagEnd_ - in_.Pos());
        // The file version decides the width of the event masks: 32 bits from version 6 on, 16
        // bits before.
        const bool wide = headerVersion >= 6;
        // A reserved word and the combined mask of all records are skipped, since each record
        // carries its own mask.
        in_.U16();
        if (wide) {
            in_.U32();
        } else {
            in_.U16();
        }
        while (in_.Remaining() >= (wide ? 4u : 2u)) {
            const uint32_t events = wide ? in_.U32() : in_.U16();
            // A zero mask ends the list.
            if (events == 0) break;
            const uint32_t size = in_.U32();
            const size_t recordStart = in_.Pos();
            // A record that claims more bytes than the tag has left ends the list; the records
            // before it are kept.
            if (size > in_.Remaining()) break;
            const size_t recordEnd = recordStart + size;
            uint8_t key = 0;
            // The key byte is counted in the record's size, so n is taken from the position after
            // it: size 10 with a key leaves 9 bytes of actions. The bit lies above 16 bits and so
            // occurs only with wide masks.
            if ((events & 0x20000) && size > 0) key = in_.U8();
            const size_t n = recordEnd - in_.Pos();
            auto seg = std::make_unique<CSWFActionSegment>(in_.Bytes(n), static_cast<uint32_t>(n), headerVersion,
                                                           CSWFActionSegment::kClipEvent, events, p, 0, key);
            // A tag that names no character passes 0xFFFF in place of an id.
            seg->SetSpriteAndFrame((flags & 0x02) ? p->characterId : 0xFFFF, static_cast<uint16_t>(tl.frameIndex));
            tl.tag->AddAction(std::move(seg));
            in_.Seek(recordEnd);
        }
    }

    // The display list.
    CSWFCharacter* entry = nullptr;
    // The two flags select the case. A character without move starts a new entry, move alone
    // changes the entry at that depth, and both together swap the character but keep the other
    // values. With neither flag, or a move at an empty depth, entry stays null and the list is
    // unchanged.
    const bool move = (flags & 0x01) != 0;
    const bool hasCharacter = (flags & 0x02) != 0;
    if (!move && hasCharacter) {
        auto values = std::make_shared<CSWFCharacterVal>(p->depth, p->characterId, p->ratio, p->clipDepth);
        auto fresh = std::make_unique<CSWFCharacter>(std::move(values), true, false);
        entry = fresh.get();
        tl.displayList[p->depth] = std::move(fresh);
    } else if (move) {
        auto it = tl.displayList.find(p->depth);
        if (it != tl.displayList.end()) {
            entry = it->second.get();
            // The copy must come before the writes below, or they would also alter the frame that
            // shares these values.
            if (!entry->OwnsValues()) entry->values = entry->values->Copy();  // shared with a closed frame
            entry->changedValues = true;
            if (hasCharacter) {
                entry->values->characterId = p->characterId;
                entry->newPlacement = true;
            }
        }
    }
    // Only fields whose flag is set are written, so a move that carries just a matrix keeps the
    // earlier name, colours and filters.
    if (entry != nullptr) {
        CSWFCharacterVal& v = *entry->values;
        if (flags & 0x10) {
            v.ratio = p->ratio;
            v.hasRatio = true;
        }
        if (flags & 0x40) {
            v.clipDepth = p->clipDepth;
            v.hasClipDepth = true;
        }
        if (flags & 0x20) v.name = p->instanceName;
        if (flags & 0x04) v.matrix = p->matrix;
        if (flags & 0x08) v.cxform = p->cxform;
        if (clipStart != nullptr) {
            v.SetClipActions(clipLength, clipStart);
            // The version is kept with the actions because the width of their event masks depends
            // on it.
            v.clipActionVersion = headerVersion;
        }
        if (flags & 0x100) v.filters = std::move(filters);
        // Only a real change of blend mode or caching counts as a new placement; repeating the
        // present value does not.
        if ((flags & 0x200) && v.blendMode != blend) {
            v.blendMode = blend;
            entry->newPlacement = true;
        }
        if ((flags & 0x400) && v.cacheAsBitmap != cache) {
            v.cacheAsBitmap = cache;
            entry->newPlacement = true;
        }
        if (flags & 0x2000) v.visible = visible;
    }

    // Id 0 stands for no character here. FindCharacter can return null, and then no use is
    // recorded. FinishParse later reads users to find exported characters that have none.
    if (hasCharacter && p->characterId != 0) {
        if (CSWFTag* c = FindCharacter(p->characterId)) {
            c->users.insert(tl.number);
            // Only sprites record a dependency; the root timeline needs none.
            if (!tl.isRoot) AddDependency(tl.tag, p->characterId, tl.number);
        }
    }
    // This runs for moves as well as new placements, so the sprite's bounds follow the object
    // through its frames.
    if (!tl.isRoot && entry != nullptr) GrowBounds(tl.tag, *entry->values);
}

// Reads both button forms into a sprite tag. The character records come first and end at a zero
// flags byte. Then DefineButton has one action list, while DefineButton2 has a chain of
// conditional ones found through an offset.
void CSWFParse::ReadButton(SwfTag code, Timeline& tl) {
    (void)tl;
    const uint16_t id = in_.U16();
    auto owned = std::make_unique<CSWFSpriteTag>(id, code, Count(kButton), static_cast<uint32_t>(headerStart_),
                                                 static_cast<uint32_t>(tagEnd_ - headerStart_));
    CSWFSpriteTag* b = owned.get();
    AddRootTag(std::move(owned));
    size_t actionOffsetPos = 0;
    uint16_t actionOffset = 0;
    if (code == SwfTag::DefineButton2) {
        const uint8_t track = in_.U8();
        b->AddProperty("Track As", (track & 1) ? "Menu" : "Button");
        // The offset counts from its own field, so the position is saved before the field is read.
        actionOffsetPos = in_.Pos();
        actionOffset = in_.U16();
    }
    while (true) {
        const uint8_t flags = in_.U8();
        if (flags == 0) break;
        const uint16_t charId = in_.U16();
        in_.U16();  // layer
        CSWFCharacterVal v(0, charId, 0, 0);
        v.matrix = in_.Matrix();
        if (code == SwfTag::DefineButton2) {
            v.cxform = in_.Cxform(true);
            // Filters and blend byte are not kept, but they must be read so that the cursor stands
            // at the next record.
            if (flags & 0x10) {
                SwfFilterList discarded;
                if (!ReadFilterList(in_, discarded)) NoteDamaged("filter");
            }
            if (flags & 0x20) in_.U8();
        }
        // Looked up before AddDependency is called, so that a character the button already held
        // keeps its name.
        const bool firstLink = b->dictionary.find(charId) == b->dictionary.end();
        if (CSWFTag* c = AddDependency(b, charId, UserValue(b))) {
            if (firstLink && c != b) {
                std::string states;
                static const char* const words[] = {"Up", "Over", "Down", "Hit"};
                for (int i = 0; i < 4; ++i) {
                    // The low four bits give the states in which the character shows: flags 0x05
                    // make the name "Up Down".
                    if (flags & (1 << i)) states += std::string(states.empty() ? "" : " ") + words[i];
                }
                c->name = states;
            }
            GrowBounds(b, v);
        }
    }
    // The rest of a DefineButton tag is one action list without a condition, so the condition is
    // passed as 0.
    if (code == SwfTag::DefineButton) {
        const size_t n = in_.Remaining();
        b->AddAction(std::make_unique<CSWFActionSegment>(in_.Bytes(n), static_cast<uint32_t>(n), headerVersion,
                                                         CSWFActionSegment::kButtonCondition, 0, b, 0, 0));
        return;
    }
    if (actionOffset == 0) return;
    // With the offset field at 1000 and an offset of 30, the first record starts at 1030. An
    // offset beyond the tag just skips the loop.
    size_t pos = actionOffsetPos + actionOffset;
    while (pos + 4 <= tagEnd_) {
        in_.Seek(pos);
        const uint16_t size = in_.U16();
        const uint16_t condition = in_.U16();
        size_t actionsEnd = tagEnd_;
        // The size includes the record's own four header bytes. At 1030 a size of 12 gives 8 bytes
        // of actions from 1034 and a next record at 1042. A size below 4 would make the byte count
        // below wrap around. Size 0 marks the last record, which runs to the end of the tag.
        if (size != 0) {
            if (size < 4 || pos + size > tagEnd_) {
                NoteDamaged("button condition");
                break;
            }
            actionsEnd = pos + size;
        }
        const size_t n = actionsEnd - in_.Pos();
        b->AddAction(std::make_unique<CSWFActionSegment>(in_.Bytes(n), static_cast<uint32_t>(n), headerVersion,
                                                         CSWFActionSegment::kButtonCondition, condition, b, 0, 0));
        if (size == 0) break;
        pos += size;
    }
}

// Reads a sprite as a timeline of its own, nested in the one that holds it.
void CSWFParse::ReadSprite(Timeline& tl, uint32_t depth) {
    const uint16_t id = in_.U16();
    // Limits the nesting, and with it the recursion, before anything is created for the sprite.
    if (depth + 1 > kMaxSpriteDepth) {
        NoteDamaged("nested sprite");
        return;
    }
    auto owned = std::make_unique<CSWFSpriteTag>(id, SwfTag::DefineSprite, Count(kSprite), static_cast<uint32_t>(headerStart_),
                                                 static_cast<uint32_t>(tagEnd_ - headerStart_));
    CSWFSpriteTag* sprite = owned.get();
    // The reader owns the sprite from here on, so the pointer in the timeline stays valid even if
    // the nested run fails. Such a sprite is kept but not added to the root.
    owned_.push_back(std::move(owned));
    AddUsedId(id, false);
    // The stored count is ignored; the property below reports the frames actually read.
    in_.U16();  // frame count
    Timeline st;
    st.tag = sprite;
    st.isRoot = false;
    st.number = sprite->serial;
    // One tab is added per level until the indent is 32 characters long.
    st.indent = tl.indent.size() < 32 ? tl.indent + '\t' : tl.indent;
    // Copied first, because the nested tags use tagEnd_ for their own ends.
    const size_t end = tagEnd_;
    if (!RunSprite(st, depth + 1, end)) return;
    sprite->AddProperty("Frame Count", static_cast<uint32_t>(sprite->frames.size()));
    root_->AddChild(sprite);
}

// Does the work that needs the whole movie: the id list, links to characters still missing from a
// dictionary, and the marks on unused exports.
void CSWFParse::FinishParse() {
    for (CSWFTag* c : root_->children) {
        if (c->id != 0) usedIds.push_back(c->id);
    }
    std::sort(usedIds.begin(), usedIds.end());
    // unique removes only neighbouring duplicates, so the sort must come first.
    usedIds.erase(std::unique(usedIds.begin(), usedIds.end()), usedIds.end());

    // The loop walks a copy, so AddChild may change the root's children without upsetting it.
    const std::vector<CSWFTag*> top = root_->children;
    for (CSWFTag* child : top) {
        for (uint16_t dep : child->dependencies) {
            // Dependencies already linked are skipped; the others get a second lookup now that all
            // definitions have been read.
            if (child->dictionary.find(dep) != child->dictionary.end()) continue;
            if (CSWFTag* t = FindCharacter(dep); t != nullptr && t != child) child->AddChild(t);
        }
    }
    for (const auto& [tag, id] : lastExported_) {
        CSWFTag* c = root_->FindTag(id, true);
        // An exported character with no recorded user is marked as exported in the first frame.
        if (c != nullptr && c != root_.get() && c->users.empty()) {
            tag->exportInFirstFrame = true;
            tag->SetProperty("Export in first frame", "true");
        }
    }
}

// ---- extraction ----

bool CSWFParse::GetImageBytes(const CSWFTag& tag, std::vector<uint8_t>& out) const {
    out.clear();
    const uint8_t* body;
    size_t size;
    if (!Body(buffer_, tag, body, size)) return false;
    // A truncated tag makes the cursor throw; the handler turns that into an empty result and
    // false.
    try {
        SwfCursor in(body, size);
        in.U16();  // id
        // The tag code decides the output: JPEG for DefineBits and DefineBitsJPEG2, PNG for the
        // forms with alpha, and a DIB for DefineBitsLossless.
        switch (tag.code) {
            case SwfTag::DefineBits: {
                const size_t n = in.Remaining();
                const uint8_t* jpeg = in.Bytes(n);
                const uint8_t* tables = nullptr;
                size_t tablesSize = 0;
                // DefineBits may keep its coding tables in a separate tag shared by the movie. If
                // there is none or the join fails, the image bytes are returned as stored.
                if (jpegTables_ != nullptr && Body(buffer_, *jpegTables_, tables, tablesSize) &&
                    JoinJpegTables(tables, tablesSize, jpeg, n, out)) {
                    return true;
                }
                out.assign(jpeg, jpeg + n);
                return !out.empty();
            }
            case SwfTag::DefineBitsJPEG2: {
                const size_t n = in.Remaining();
                return RepairSwfJpeg(in.Bytes(n), n, out);
            }
            case SwfTag::DefineBitsJPEG3:
            case SwfTag::DefineBitsJPEG4: {
                const uint32_t alphaOffset = in.U32();
                if (tag.code == SwfTag::DefineBitsJPEG4) in.U16();
                // The offset is also the length of the JPEG data: 500 with 620 bytes left means
                // 500 bytes of image and 120 of alpha.
                if (alphaOffset > in.Remaining()) return false;
                const uint8_t* jpeg = in.Bytes(alphaOffset);
                const size_t an = in.Remaining();
                const uint8_t* alpha = in.Bytes(an);
                std::vector<uint8_t> repaired;
                // If the repair fails, the conversion is tried on the stored bytes.
                if (!RepairSwfJpeg(jpeg, alphaOffset, repaired)) repaired.assign(jpeg, jpeg + alphaOffset);
                return ConvertJpegAlphaToPng(repaired.data(), repaired.size(), alpha, an, out);
            }
            case SwfTag::DefineBitsLossless:
            case SwfTag::DefineBitsLossless2: {
                const uint8_t format = in.U8();
                const uint16_t w = in.U16(), h = in.U16();
                uint32_t table = 0;
                uint32_t bpp = 0;
                // bpp counts bytes per pixel. Only format 3 has a palette, and so only it has the
                // extra table byte.
                if (format == 3) {
                    bpp = 1;
                    table = in.U8();
                } else if (format == 4) {
                    bpp = 2;
                } else if (format == 5) {
                    bpp = 4;
                } else {
                    return false;
                }
                const size_t n = in.Remaining();
                const uint8_t* z = in.Bytes(n);
                if (tag.code == SwfTag::DefineBitsLossless) return BuildDibFromLossless(z, n, w, h, bpp, table, false, out);
                return ConvertLossless2ToPng(z, n, w, h, bpp, table, out);
            }
            default:
                return false;
        }
    } catch (const SwfOverrun&) {
        out.clear();
        return false;
    }
}

// Returns MP3 data as it is, with isMp3 set, and wraps other formats as WAV. A DefineSound tag
// holds its data itself; a stream head takes it from its block children.
bool CSWFParse::GetSoundBytes(const CSWFTag& tag, std::vector<uint8_t>& out, bool& isMp3) const {
    out.clear();
    isMp3 = false;
    const uint8_t* body;
    size_t size;
    if (!Body(buffer_, tag, body, size)) return false;
    try {
        SwfCursor in(body, size);
        if (tag.code == SwfTag::DefineSound) {
            in.U16();
            const uint8_t f = in.U8();
            const uint32_t samples = in.U32();
            // The byte packs format, rate, sample size and channels: 0x2F is format 2, rate 3,
            // 16-bit, stereo.
            const uint8_t format = f >> 4;
            if (format == 2) {
                // Skips the seek value in front of the MP3 frames.
                in.U16();
                const size_t n = in.Remaining();
                const uint8_t* p = in.Bytes(n);
                out.assign(p, p + n);
                isMp3 = true;
                return !out.empty();
            }
            const size_t n = in.Remaining();
            return SwfSoundToWav(format, (f >> 2) & 3, (f & 2) != 0, (f & 1) != 0, samples, in.Bytes(n), n, out);
        }
        if (tag.code != SwfTag::SoundStreamHead && tag.code != SwfTag::SoundStreamHead2) return false;
        // The first byte describes playback; the second describes the stored stream and is the one
        // used.
        in.U8();
        const uint8_t f = in.U8();
        const uint8_t format = f >> 4;
        const bool stereo = (f & 1) != 0, sixteen = (f & 2) != 0;
        const uint8_t rate = (f >> 2) & 3;
        std::vector<const CSWFTag*> blocks;
        for (const CSWFTag* c : tag.children) {
            if (c->code == SwfTag::SoundStreamBlock) blocks.push_back(c);
        }
        if (blocks.empty()) return false;
        // With more than two blocks their frame numbers span the stream; missing frames are gaps.
        size_t span = blocks.size();
        uint32_t first = blocks.front()->serial;
        if (blocks.size() > 2) {
            const uint32_t last = blocks.back()->serial;
            // Blocks numbered 10, 11, 12 and 14 give a span of 5 with one empty slot. If the
            // numbers run backwards or span less than the block count, the blocks are taken in
            // their stored order.
            if (last >= first && last - first + 1 >= blocks.size()) span = last - first + 1;
        }
        std::vector<const CSWFTag*> slots(span, nullptr);
        if (span == blocks.size()) {
            for (size_t i = 0; i < span; ++i) slots[i] = blocks[i];
        } else {
            for (const CSWFTag* b : blocks) {
                // Blocks outside the span are left out, and of two with the same number the later
                // one takes the slot.
                if (b->serial >= first && b->serial - first < span) slots[b->serial - first] = b;
            }
        }
        std::vector<uint8_t> data;
        std::vector<uint8_t> pcm;
        const uint8_t* prev = nullptr;
        size_t prevSize = 0;
        for (const CSWFTag* b : slots) {
            const uint8_t* p = nullptr;
            size_t n = 0;
            if (b != nullptr && !Body(buffer_, *b, p, n)) continue;
            if (format == 2) {
                // A gap in an MP3 stream is filled by repeating the previous block, which keeps
                // later sound in time. Other formats skip gaps.
                if (b == nullptr) {
                    p = prev;
                    n = prevSize;
                } else {
                    prev = p;
                    prevSize = n;
                }
                // The first four bytes of an MP3 block are not frame data, so a block of that size
                // or less adds nothing.
                if (p == nullptr || n <= 4) continue;
                data.insert(data.end(), p + 4, p + n);
            } else if (b == nullptr) {
                continue;
            } else if (format == 0 || format == 3) {
                data.insert(data.end(), p, p + n);
            } else if (format == 1 && n > 0) {
                const int64_t bits = int64_t(n) * 8;
                // The top two bits of a block hold the ADPCM code size less two, so it ranges from
                // 2 to 5.
                const int64_t b2 = (p[0] >> 6) + 2;
                const int64_t ch = stereo ? 2 : 1;
                int64_t count = (bits - 2) / ((0x1000 * (b2 - 2) + 0x2016) * ch) * 4096;
                // Used when the block is shorter than one full packet. For 100 mono bytes with
                // 4-bit codes, the line above gives 798 / 16406 = 0, and this one (800 - 22 - 2) /
                // 4 = 194.
                if (count <= 0) count = (bits - 22 * ch - 2) / b2;
                // A tiny block gives a negative count, which becomes 0, and the upper bound keeps
                // the buffer below in proportion to the block.
                count = std::clamp<int64_t>(count, 0, static_cast<int64_t>(MaxAdpcmSamples(n, stereo)));
                std::vector<int16_t> samples(static_cast<size_t>(count * ch));
                // Each block starts with its own ADPCM header, so it gets a new decoder.
                CAdpcmDecoder dec(p, n, stereo);
                dec.DecodeAdpcm(samples.data(), static_cast<size_t>(count));
                const uint8_t* sb = reinterpret_cast<const uint8_t*>(samples.data());
                pcm.insert(pcm.end(), sb, sb + samples.size() * 2);
            }
            if (data.size() > kMaxSoundBytes || pcm.size() > kMaxSoundBytes) break;
        }
        if (format == 2) {
            out.swap(data);
            isMp3 = true;
            return !out.empty();
        }
        if (format == 0 || format == 3) return WriteWav(CSoundFormatChunk(stereo, sixteen, rate), data.data(), data.size(), out);
        // ADPCM decodes to 16-bit samples, so the size bit in the head is not used.
        if (format == 1) return WriteWav(CSoundFormatChunk(stereo, true, rate), pcm.data(), pcm.size(), out);
        return false;
    } catch (const SwfOverrun&) {
        out.clear();
        return false;
    }
}
