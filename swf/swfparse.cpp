// The tag loop and the tag readers of the SWF reader.
#include "swf/swfparse.h"
#include "swf/swfparse_timeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "codec/adpcm.h"
#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "codec/wav.h"
#include "model/codepage.h"
#include "model/codepage.h"
#include "model/texthelpers.h"
#include "model/valuetypes.h"
#include "swf/htmltoken.h"
#include "swf/shapebitmaps.h"

namespace {



// The id range of characters is 16 bits, so this 32-bit value cannot equal a character id.
constexpr uint32_t kRootTimeline = 0xFFFFFFFFu;
// Largest sound the extraction builds (bytes).
constexpr size_t kMaxSoundBytes = size_t{64} << 20;

// Callers pass the top four bits of a sound format byte, so codes from 0 to 15 arrive here; codes
// without a case give "unknown" and the sound is still listed.
const char* FormatName(uint32_t f) {
    switch (f) {
        case 0: return "uncompressed";
        case 1: return "ADPCM";
        case 2: return "MP3";
        case 3: return "uncompressed little-endian";
        case 4: return "Nellymoser 16 kHz";
        case 5: return "Nellymoser 8 kHz";
        case 6: return "Nellymoser";
        case 11: return "Speex";
        case 15: return "MIDI";
        default: return "unknown";
    }
}
// The mask keeps the index inside the four names. For the format byte 0x2F the caller's (0x2F >>
// 2) & 3 gives 3, hence "44kHz".
const char* RateName(uint32_t r) {
    static const char* const names[] = {"5.5kHz", "11kHz", "22kHz", "44kHz"};
    return names[r & 3];
}
// The language byte comes straight from the file and may hold any value up to 255, so it is
// checked against the table's six entries before it is used as an index.
const char* LanguageName(uint32_t l) {
    static const char* const names[] = {"unknown", "Latin", "Japanese", "Korean", "Simplified Chinese",
                                        "Traditional Chinese"};
    return l < 6 ? names[l] : "unknown";
}

// Only the all-zero rectangle counts as empty. One with no width or height that lies elsewhere
// still has a position and takes part in Unite.
bool RectEmpty(const SwfRect& r) { return r.xmin == 0 && r.xmax == 0 && r.ymin == 0 && r.ymax == 0; }

// An empty target is replaced, not joined, so that the origin does not creep into the result:
// joining 100..200 to a fresh all-zero rectangle gives 100..200 and not 0..200.
void Unite(SwfRect& into, const SwfRect& r) {
    if (RectEmpty(into)) {
        into = r;
        return;
    }
    into.xmin = std::min(into.xmin, r.xmin);
    into.xmax = std::max(into.xmax, r.xmax);
    into.ymin = std::min(into.ymin, r.ymin);
    into.ymax = std::max(into.ymax, r.ymax);
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through unaltered.
// The keys of fontsByName_ and the face names looked up in it both go through here and must keep
// doing so to match.
std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// The body of a tag record held in a buffer: after its short or long header.
bool RecordBody(const std::vector<uint8_t>& buf, const CSWFTag& tag, const uint8_t*& body, size_t& size) {
    // The sum is formed in 64 bits so that a large offset plus size cannot wrap round and pass the
    // test. The minimum of two bytes covers the short header read below.
    if (uint64_t{tag.recordOffset} + tag.recordSize > buf.size() || tag.recordSize < 2) return false;
    const uint8_t* p = buf.data() + tag.recordOffset;
    size_t header = 2;
    // The low six bits of the first byte hold the short length. The value 0x3F means that a 32-bit
    // length follows, which makes the header 2 + 4 = 6 bytes long.
    if ((p[0] & 0x3F) == 0x3F) header = 6;
    if (tag.recordSize < header) return false;
    body = p + header;
    size = tag.recordSize - header;
    return true;
}

}  // namespace


// The root must exist before any lookup, since FindCharacter dereferences root_ without a test.
CSWFParse::CSWFParse() { ResetModel(); }
CSWFParse::~CSWFParse() = default;

// Puts the parser back to an empty movie. The plain pointers to tags, such as jpegTables_ and
// currentText_, point into objects that owned_ holds, so they have to be reset together with it or
// they would dangle. A new member that refers to tags belongs here too.
void CSWFParse::ResetModel() {
    root_ = std::make_unique<CSWFSpriteTag>(0, kSwfRootTimelineCode, 0, 0, 0);
    owned_.clear();
    std::fill(std::begin(counters_), std::end(counters_), 0u);
    fontCodes_.clear();
    frameLabels_.clear();
    namedFrames_.clear();
    abcFiles_.clear();
    lastExported_.clear();
    jpegTables_ = rootStreamHead_ = rootVideoStream_ = currentText_ = nullptr;
    initActionCount_ = 0;
    fontsByName_.clear();
    snapshotWork_ = snapshotEntries_ = 0;
    // The starting values that tags may raise: DoABC and DoABC2 set the script generation to 2,
    // and ReadVideoStream lifts the required version to 7 or 8.
    scriptGeneration = 1;
    requiredVersion = 6;
}

// The text encoding depends on the movie's version: below 6 the bytes are taken as code page 1252.
// headerVersion therefore has to be set before the tags are read.
std::string CSWFParse::MovieString(std::string_view bytes) const {
    if (headerVersion < 6) return Cp1252ToUtf8(bytes);
    return AnsiToUtf8(bytes);
}

// Looks in the root's dictionary whatever timeline is being read, so tags inside a sprite find the
// same characters as the main timeline. Id 0 gives null, which keeps the tags made with id 0 out
// of reach. The pointer returned is not owned by the caller.
CSWFTag* CSWFParse::FindCharacter(uint16_t id) const {
    if (id == 0) return nullptr;
    auto it = root_->dictionary.find(id);
    return it != root_->dictionary.end() ? it->second : nullptr;
}

// owned_ holds the tag and the root receives a plain pointer. Growth of owned_ moves the smart
// pointers but not the tags, so the returned pointer stays good until ResetModel.
CSWFTag* CSWFParse::AddRootTag(std::unique_ptr<CSWFTag> tag) {
    CSWFTag* t = tag.get();
    owned_.push_back(std::move(tag));
    root_->AddChild(t);
    return t;
}

// Builds a tag for the record being read, header included: with headerStart_ 100 and tagEnd_ 150
// it gets offset 100 and size 50. Both members must still describe that record when this is
// called. RecordBody later takes the header off again.
CSWFTag* CSWFParse::MakeTag(uint16_t id, SwfTag code, uint16_t serial) {
    return AddRootTag(std::make_unique<CSWFTag>(id, code, serial, static_cast<uint32_t>(headerStart_),
                                                static_cast<uint32_t>(tagEnd_ - headerStart_)));
}

// Records a use in both directions: the user notes the id it needs, and the used character notes
// userValue. When either side is absent nothing is recorded and null comes back, so a character
// that has not been read yet leaves no trace.
CSWFTag* CSWFParse::AddDependency(CSWFTag* user, uint16_t usedId, uint32_t userValue) {
    CSWFTag* used = FindCharacter(usedId);
    if (used == nullptr || user == nullptr) return nullptr;
    user->dependencies.insert(usedId);
    used->users.insert(userValue);
    // Keeps a character from becoming its own child and avoids adding a child whose id the user's
    // dictionary already holds.
    if (used != user && user->dictionary.find(usedId) == user->dictionary.end()) user->AddChild(used);
    return used;
}

// Widens the timeline's bounds by the area one placed character covers. All four corners go
// through the matrix, because after a rotation or a negative scale any of them may be the
// outermost.
void CSWFParse::GrowBounds(CSWFTag* timeline, const CSWFCharacterVal& v) {
    const CSWFTag* c = FindCharacter(v.characterId);
    if (c == nullptr || timeline == nullptr) return;
    const int32_t* m = v.matrix.m;
    // The first four matrix values are 16.16 fixed point, so 0x18000 becomes 1.5. r0 carries x
    // into y and r1 carries y into x.
    const double sx = m[0] / 65536.0, r0 = m[1] / 65536.0, r1 = m[2] / 65536.0, sy = m[3] / 65536.0;
    const SwfRect& b = c->bounds;
    // The box starts inside out, so the first corner sets all four sides.
    SwfRect box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    const int32_t xs[2] = {b.xmin, b.xmax};
    const int32_t ys[2] = {b.ymin, b.ymax};
    for (int32_t x : xs) {
        for (int32_t y : ys) {
            // Bounds are in twips, 20 to the pixel. The scaled offset is cut to whole pixels while
            // the translation keeps its twips: x = 110, y = 0, scale 1.5 and translation 7 give
            // 5.5 * 1.5 = 8.25, cut to 8, so 8 * 20 + 7 = 167.
            const double px = m[4] + 20.0 * std::trunc((x / 20.0) * sx + (y / 20.0) * r1);
            const double py = m[5] + 20.0 * std::trunc((x / 20.0) * r0 + (y / 20.0) * sy);
            const int32_t ix = TruncToInt32(px), iy = TruncToInt32(py);
            box.xmin = std::min(box.xmin, ix);
            box.xmax = std::max(box.xmax, ix);
            box.ymin = std::min(box.ymin, iy);
            box.ymax = std::max(box.ymax, iy);
        }
    }
    Unite(timeline->bounds, box);
}

// ---- the tag loop ----

bool CSWFParse::ParseTags(bool inSprite, uint32_t depth, size_t endPosition) {
    if (inSprite) return false;  // sprites are read by ReadSprite
    (void)endPosition;
    Timeline tl;
    tl.tag = root_.get();
    // The cursor reads straight from buffer_, and so do the readers that take body pointers, so
    // the buffer must not be resized or replaced while the tags are being read.
    in_ = SwfCursor(buffer_.data(), buffer_.size());
    in_.Seek(firstTag_);
    Log(dump, "\n%s<----- dumping frame %d file offset 0x%04zx ----->\n", "", 0, firstTag_);
    return RunSprite(tl, depth, buffer_.size());
}

// The tag loop of one timeline, from the read position to end.
bool CSWFParse::RunSprite(Timeline& tl, uint32_t depth, size_t end) {
    while (true) {
        // Cancellation is looked at once per tag, so a long tag is finished first. The status is
        // what tells an outer loop that the stop was a cancellation.
        if (cancel) {
            status_ = SwfParseStatus::kCancelled;
            return false;
        }
        if (progress != nullptr) progress(1, static_cast<uint32_t>(in_.Pos()));
        in_.SetLimit(end);
        if (in_.Pos() >= end) {
            // A timeline that ends without an End tag still gets its last frame if control tags
            // were gathered since the last ShowFrame. A frame without any is dropped, so a normal
            // ending adds no blank frame.
            if (!tl.frame->controlTags.empty()) CloseFrame(tl, headerStart_, tagEnd_);
            break;
        }
        const SwfTag code = ReadTagHeader(end);
        // The reader of a tag can move headerStart_ and tagEnd_, so the loop works from its own
        // copies and puts them back afterwards.
        const size_t hs = headerStart_, te = tagEnd_;
        if (code == SwfTag::End) {
            Log(dump, "%stagEnd\n", tl.indent.c_str());
            if (tl.isRoot) {
                Log(listing, "\tflashObjects->CreateMovie(%s, %u, %u, %u);\n", "\"out.swf\"", unsigned{frameCount},
                    unsigned(frameWidth), unsigned(frameHeight));
                Log(listing, "\tdelete flashObjects;\n");
            }
            if (!tl.frame->controlTags.empty()) CloseFrame(tl, hs, te);
            break;
        }
        in_.SetLimit(te);  // every read of the tag's reader stays inside the tag
        try {
            ReadTag(code, tl, depth);
        } catch (const SwfOverrun&) {
            // An overrun costs only the rest of this tag. What its reader had already built, such
            // as the tag from MakeTag, stays in the model, and the loop goes on with the next
            // record.
            NoteDamaged(CSWFTag::GetTagName(code));
        }
        // ReadTag returns nothing, so a cancellation noticed while it ran is visible only in the
        // status.
        if (status_ == SwfParseStatus::kCancelled) return false;
        headerStart_ = hs;
        tagEnd_ = te;
        in_.SetLimit(end);
        // The next record starts where the header said, however much the reader consumed. That is
        // why readers may leave trailing fields unread.
        in_.Seek(te);
    }
    tl.displayList.clear();
    return true;
}

// Finishes the frame in progress: hands it the current display-list entries, gives it the record
// that closed it and its number, and starts a new frame. The display list itself carries on, since
// placed characters remain until a later tag changes or removes them.
void CSWFParse::CloseFrame(Timeline& tl, size_t recordStart, size_t recordEnd) {
    // Every frame holds the whole display list: a movie of very many depths and frames could ask
    // for more than any real one needs. Beyond the limits the file is refused.
    snapshotWork_ += tl.displayList.size();
    // The sum runs over all timelines since ResetModel, not per frame: 1,000 occupied depths over
    // 1,000 frames count as 1,000,000.
    if (snapshotWork_ > kMaxSnapshotWork) throw DamagedDataError("too many display-list entries over the frames");
    std::unique_ptr<CSWFFrame> frame = std::move(tl.frame);
    tl.frame = std::make_unique<CSWFFrame>();
    frame->recordOffset = static_cast<uint32_t>(recordStart);
    frame->recordSize = static_cast<uint32_t>(recordEnd - recordStart);
    frame->frameNumber = tl.frameIndex;
    for (auto& [depth, entry] : tl.displayList) {
        const bool found = FindCharacter(entry->values->characterId) != nullptr;
        if (!found && !entry->OwnsValues()) continue;  // already a plain shared entry
        // The frame takes over the existing entry object and the display list goes on with a new
        // one built on the same values. An entry whose character is unknown is replaced in the
        // list as well but is not added to the frame.
        auto next = std::make_unique<CSWFCharacter>(entry->values, false, false);
        if (found) {
            // This second limit counts the entries that frames really keep, while the one above
            // counts every entry looked at.
            if (++snapshotEntries_ > kMaxSnapshotEntries) throw DamagedDataError("too many display-list entries kept");
            frame->AddCharacter(std::move(entry));
        }
        entry = std::move(next);
    }
    if (frame->hasNamedPlacement && tl.isRoot) namedFrames_.push_back(tl.frameIndex);
    // The frame number was taken from frameIndex above, so the index may advance only after the
    // frame has been filled in and stored.
    tl.tag->AddFrame(std::move(frame));
    ++tl.frameIndex;
}

// Handles one tag, with the cursor at the start of its body and limited to its end. Definitions
// become tags under the root, whichever timeline they occur in; placement, removal and action tags
// go to the current frame of tl. Reads past the tag's end surface as SwfOverrun and are caught in
// RunSprite.
void CSWFParse::ReadTag(SwfTag code, Timeline& tl, uint32_t depth) {
    const char* ind = tl.indent.c_str();
    Log(dump, "%stag%s\n", ind, CSWFTag::GetTagName(code));
    switch (code) {
        case SwfTag::ShowFrame:
            Log(dump, "%stagShowFrame\n", ind);
            if (tl.isRoot) {
                Log(listing, "\t%s->AddFObj(new FCTShowFrame());\n", "flashObjects");
            } else {
                Log(listing, "\tsprite%u->AddFObj(new FCTShowFrame());\n", unsigned{tl.tag->id});
            }
            CloseFrame(tl, headerStart_, tagEnd_);
            // CloseFrame has already advanced frameIndex, so this line announces the next frame,
            // which starts right behind this record.
            Log(dump, "\n%s<----- dumping frame %u file offset 0x%04zx ----->\n", ind, tl.frameIndex, tagEnd_);
            break;
        case SwfTag::DefineShape: case SwfTag::DefineShape2: case SwfTag::DefineShape3:
        case SwfTag::DefineShape4: ReadShape(code); break;
        case SwfTag::DefineMorphShape: case SwfTag::DefineMorphShape2: ReadMorphShape(code); break;
        case SwfTag::DefineBits: case SwfTag::DefineBitsJPEG2: case SwfTag::DefineBitsJPEG3:
        case SwfTag::DefineBitsJPEG4: ReadBitmap(code); break;
        case SwfTag::DefineBitsLossless: case SwfTag::DefineBitsLossless2: ReadLossless(code); break;
        // Only the record's position is kept. ReadBitmap fetches the body from the buffer for the
        // DefineBits tags that come after it.
        case SwfTag::JPEGTables: jpegTables_ = MakeTag(0, SwfTag::JPEGTables, Count(kJpegTable)); break;
        case SwfTag::DefineFont: ReadFont(code); break;
        case SwfTag::DefineFont2: case SwfTag::DefineFont3: ReadFont2(code); break;
        case SwfTag::DefineFontInfo: case SwfTag::DefineFontInfo2: ReadFontInfo(code); break;
        case SwfTag::DefineFontName: {
            CSWFTag* t = MakeTag(0, SwfTag::DefineFontName, 0);
            const uint16_t fontId = in_.U16();
            t->AddProperty("Font ID", uint32_t{fontId});
            t->fontName = MovieString(in_.String());
            t->AddProperty("Font Name", t->fontName);
            t->AddProperty("Font Copyright", MovieString(in_.String()));
            // emplace leaves an existing key alone, so when several fonts share a name, the first
            // one read is the one that HTML text is linked to.
            fontsByName_.emplace(Lower(t->fontName), fontId);
            if (CSWFTag* font = FindCharacter(fontId)) {
                if (font->dictionary.find(t->id) == font->dictionary.end() && !font->HasChild(t)) font->AddChild(t);
                t->users.insert(UserValue(font));
            }
            break;
        }
        case SwfTag::DefineFont4: {
            // A character like the other fonts: found under its id by the texts that use it.
            const uint16_t fontId = in_.U16();
            CSWFTag* t = MakeTag(fontId, SwfTag::DefineFont4, 0);
            t->AddProperty("Font ID", uint32_t{fontId});
            const uint8_t flags = in_.U8();
            t->AddProperty("Has Font Data", (flags & 0x04) != 0);
            t->AddProperty("Italic", (flags & 0x02) != 0);
            t->AddProperty("Bold", (flags & 0x01) != 0);
            t->fontName = MovieString(in_.String());
            t->AddProperty("Font Name", t->fontName);
            fontsByName_.emplace(Lower(t->fontName), fontId);
            break;
        }
        case SwfTag::DefineText: case SwfTag::DefineText2: ReadText(code); break;
        case SwfTag::DefineEditText: ReadEditText(); break;
        case SwfTag::CSMTextSettings: {
            const uint16_t textId = in_.U16();
            CSWFTag* t = MakeTag(textId, SwfTag::CSMTextSettings, Count(kText));
            const uint8_t flags = in_.U8();
            t->AddProperty("CSMTextSetting use Flash type", std::string((flags >> 6) != 0 ? "true" : "false"));
            // Bits 3 to 5 hold the grid fit and the top two the renderer. Flags of 0x48 give 0x48
            // >> 6 = 1, so "true", and (0x48 >> 3) & 7 = 1.
            t->AddProperty("CSMTextSetting grid fit", uint32_t{(flags >> 3) & 7u});
            const uint32_t th = in_.U32(), sh = in_.U32();
            float thickness, sharpness;
            // The file stores the bit patterns of 32-bit floats. Copying the bytes keeps the
            // pattern, where a cast would convert the integer's value.
            std::memcpy(&thickness, &th, 4);
            std::memcpy(&sharpness, &sh, 4);
            t->AddProperty("CSMTextSetting thickness", static_cast<double>(thickness));
            t->AddProperty("CSMTextSetting sharpness", static_cast<double>(sharpness));
            // The settings tag carries the id of the text it describes, so the lookup is compared
            // with the tag itself to keep it from becoming its own child.
            if (CSWFTag* text = FindCharacter(textId); text != nullptr && text != t) {
                if (!text->HasChild(t)) text->children.push_back(t);
            }
            break;
        }
        case SwfTag::DefineSound: ReadSound(); break;
        case SwfTag::SoundStreamHead: case SwfTag::SoundStreamHead2: ReadSoundStreamHead(code, tl); break;
        case SwfTag::SoundStreamBlock: {
            // The frame index serves as the block's serial, cut to 16 bits: frame 65536 gives 0
            // again.
            CSWFTag* t = MakeTag(0, SwfTag::SoundStreamBlock, static_cast<uint16_t>(tl.frameIndex));
            // A block belongs to the stream head of its own timeline. Without a head before it, it
            // remains just a tag under the root.
            CSWFTag* head = tl.isRoot ? rootStreamHead_ : tl.tag->FindSoundStreamHead();
            if (head != nullptr) head->children.push_back(t);
            break;
        }
        case SwfTag::DefineButtonSound: {
            const uint16_t buttonId = in_.U16();
            CSWFTag* t = MakeTag(0, SwfTag::DefineButtonSound, buttonId);
            Count(kButtonSound);
            // Up to four sounds follow, one per button transition. A zero id stands alone, without
            // the sound information that follows other ids, so the loop moves straight to the
            // next.
            for (int i = 0; i < 4 && in_.Remaining() >= 2; ++i) {
                const uint16_t sound = in_.U16();
                if (sound == 0) continue;
                AddDependency(t, sound, UserValue(t));
                // The flags say which optional parts follow, and each must be skipped in this
                // order for the next id to be read from the right place. Flags of 0x0C with three
                // envelope points skip 2 bytes, read the count byte and skip 3 * 8 = 24 more.
                const uint8_t flags = in_.U8();
                if (flags & 0x01) in_.Skip(4);
                if (flags & 0x02) in_.Skip(4);
                if (flags & 0x04) in_.Skip(2);
                if (flags & 0x08) in_.Skip(size_t{in_.U8()} * 8);
            }
            break;
        }
        case SwfTag::DefineButton: case SwfTag::DefineButton2: ReadButton(code, tl); break;
        case SwfTag::DefineSprite: ReadSprite(tl, depth); break;
        case SwfTag::DefineVideoStream: ReadVideoStream(tl); break;
        case SwfTag::VideoFrame: {
            const uint16_t stream = in_.U16();
            const uint16_t frame = in_.U16();
            CSWFTag* t = MakeTag(stream, SwfTag::VideoFrame, frame);
            if (CSWFTag* s = root_->FindVideoStream(stream)) s->children.push_back(t);
            break;
        }
        case SwfTag::DefineBinaryData: MakeTag(in_.U16(), SwfTag::DefineBinaryData, 0); break;
        case SwfTag::DoInitAction: {
            // The running number is kept to 8 bits, so the 257th tag gets 0 again. It counts every
            // DoInitAction, including those whose sprite is not found.
            const uint16_t order = static_cast<uint16_t>(initActionCount_++ & 0xFF);
            CSWFTag* t = MakeTag(0, SwfTag::DoInitAction, order);
            const uint16_t spriteId = in_.U16();
            CSWFTag* sprite = FindCharacter(spriteId);
            // The actions are attached only to a DefineSprite that was read earlier. For any other
            // id the tag stays in the model without an action segment.
            if (auto* s = dynamic_cast<CSWFSpriteTag*>(sprite); s != nullptr && s->code == SwfTag::DefineSprite) {
                const size_t n = in_.Remaining();
                auto seg = std::make_unique<CSWFActionSegment>(in_.Bytes(n), static_cast<uint32_t>(n), headerVersion,
                                                               CSWFActionSegment::kInitAction, 0, t, 0,
                                                               static_cast<uint8_t>(order));
                seg->SetSpriteAndFrame(spriteId, 0);
                s->AddAction(std::move(seg));
            }
            break;
        }
        case SwfTag::DoABC: case SwfTag::DoABC2: {
            // The tag keeps its own code: DoABC bodies are the ABC data, DoABC2 bodies start with
            // flags and a name.
            CSWFTag* t = MakeTag(0, code, 0);
            // One ABC tag is enough to mark the movie as generation 2, and nothing in the tag loop
            // sets it back.
            scriptGeneration = 2;
            abcFiles_.push_back(std::make_unique<AS3AbcFile>(buffer_.data(), static_cast<uint32_t>(tagStart_),
                                                             static_cast<uint32_t>(tagEnd_ - tagStart_),
                                                             code, t));
            break;
        }
        case SwfTag::ExportAssets: ReadExport(tl); break;
        case SwfTag::ImportAssets: case SwfTag::ImportAssets2: ReadImport(code); break;
        case SwfTag::FileAttributes: {
            CSWFTag* t = MakeTag(0, SwfTag::FileAttributes, 0);
            const uint8_t flags = in_.U8();
            t->AddProperty("Access", (flags & 0x01) ? "network only" : "local files only");
            t->AddProperty("Has Metadata", (flags & 0x10) != 0);
            t->AddProperty("Using Action Script 3.0", (flags & 0x08) != 0);
            break;
        }
        case SwfTag::SymbolClass: {
            CSWFTag* t = MakeTag(0, SwfTag::SymbolClass, 0);
            const uint16_t n = in_.U16();
            t->AddProperty("Symbols Count", uint32_t{n});
            for (uint32_t i = 0; i < n; ++i) {
                const uint16_t id = in_.U16();
                // The class name serves as the property's name and the character id as its value.
                t->AddProperty(MovieString(in_.String()), uint32_t{id});
            }
            break;
        }
        case SwfTag::DefineScalingGrid: {
            const uint16_t id = in_.U16();
            const SwfRect r = in_.Rect();
            // The grid is stored on the character it applies to and no tag of its own is made, so
            // a grid for an id not yet read is dropped.
            if (CSWFTag* c = FindCharacter(id)) {
                c->hasGrid = true;
                c->grid = r;
                // Shown as origin and size in twips: x 100 to 500 and y 200 to 500 give "(100,200)
                // [400 x 300]". The subtraction is done in 64 bits because the difference of two
                // extreme 32-bit values does not fit in 32.
                c->SetProperty("9-slice scaling grid", "(" + std::to_string(r.xmin) + "," + std::to_string(r.ymin) +
                                                           ") [" + std::to_string(int64_t{r.xmax} - r.xmin) + " x " +
                                                           std::to_string(int64_t{r.ymax} - r.ymin) + "]");
            }
            break;
        }
        case SwfTag::ProductInfo: case SwfTag::DebugID: case SwfTag::Metadata:
        case SwfTag::DefineSceneAndFrameLabelData: MakeTag(0, code, 0); break;
        // ---- control tags ----
        case SwfTag::PlaceObject: ReadPlace1(tl); break;
        case SwfTag::PlaceObject2: case SwfTag::PlaceObject3: ReadPlace(code, tl); break;
        case SwfTag::RemoveObject: case SwfTag::RemoveObject2: {
            auto t = std::make_unique<CSWFTag>(0, code, 0, static_cast<uint32_t>(headerStart_),
                                               static_cast<uint32_t>(tagEnd_ - headerStart_));
            // RemoveObject names the character before the depth, RemoveObject2 has the depth
            // alone. The id is read only to reach the depth.
            if (code == SwfTag::RemoveObject) in_.U16();
            const uint16_t d = in_.U16();
            // An empty depth is no error here. Frames closed earlier are not affected, since
            // CloseFrame gave them entries of their own.
            tl.displayList.erase(d);
            tl.frame->AddTag(std::move(t));
            break;
        }
        case SwfTag::FreeCharacter: case SwfTag::StartSound: case SwfTag::StartSound2: case SwfTag::DoAction:
        case SwfTag::FrameLabel: case SwfTag::NameCharacter: {
            auto t = std::make_unique<CSWFTag>(0, code, 0, static_cast<uint32_t>(headerStart_),
                                               static_cast<uint32_t>(tagEnd_ - headerStart_));
            // The frame takes ownership on the next line, so the plain pointer is what the
            // branches below use. Adding the tag before its body is read means it is kept even
            // when the body turns out to be cut short.
            CSWFTag* tp = t.get();
            tl.frame->AddTag(std::move(t));
            if (code == SwfTag::FreeCharacter) {
                in_.U16();
            } else if (code == SwfTag::StartSound) {
                const uint16_t sound = in_.U16();
                if (sound != 0) {
                    // Inside a sprite the sprite itself depends on the sound. On the main timeline
                    // only the sound notes who uses it.
                    if (!tl.isRoot) {
                        AddDependency(tl.tag, sound, tl.number);
                    } else if (CSWFTag* s = FindCharacter(sound)) {
                        s->users.insert(tl.number);
                    }
                }
            } else if (code == SwfTag::StartSound2) {
                in_.String();
            } else if (code == SwfTag::DoAction) {
                const size_t n = in_.Remaining();
                auto seg = std::make_unique<CSWFActionSegment>(in_.Bytes(n), static_cast<uint32_t>(n), headerVersion,
                                                               CSWFActionSegment::kFrameAction, 0, tp, 0, 0);
                if (decompileInDump && dump != nullptr) {
                    Log(dump, "%s/////////////////////////// Start Decompile ///////////////////////////\n", ind);
                    Log(dump, "%s", seg->Decompile(1, 0, 4).c_str());
                    Log(dump, "%s//////////////////////////// End Decompile ////////////////////////////\n", ind);
                }
                tl.frame->AddAction(std::move(seg));
            } else if (code == SwfTag::FrameLabel) {
                tp->name = MovieString(in_.String());
                // Only labels of the main timeline are collected; a label inside a sprite stays on
                // its tag.
                if (tl.isRoot) frameLabels_.push_back(tp->name);
            } else {
                in_.U16();
                in_.String();
            }
            break;
        }
        case SwfTag::SetBackgroundColor: {
            const uint32_t r = in_.U8(), g = in_.U8(), b = in_.U8();
            // Packed with red in bits 16 to 23, so the bytes 33 66 99 give 0x336699. The filter
            // colours use the opposite byte order.
            background = r << 16 | g << 8 | b;
            break;
        }
        // These are recognised, so they are not reported as unknown, but nothing of them enters
        // the model.
        case SwfTag::DefineButtonCxform: case SwfTag::Protect: case SwfTag::EnableDebugger:
        case SwfTag::EnableDebugger2: case SwfTag::ScriptLimits: case SwfTag::SetTabIndex:
        case SwfTag::DefineFontAlignZones: break;
        default:
            Log(dump, "%sUnknown Tag:0x%02x len:0x%02zx\n", ind, unsigned{TagCodeNumber(code)}, tagEnd_ - tagStart_);
            // Unknown tags are kept as well, with their position and size, so their bytes can
            // still be found in the buffer.
            MakeTag(0, code, 0);
            break;
    }
}

// ---- definitions ----

// The bitmaps the fills of the current shape or morph-shape tag use become its dependencies.
void CSWFParse::AddShapeBitmaps(CSWFTag* t) {
    // Works on the whole record in the buffer, header included, and does not depend on where the
    // cursor stands. When the shape data is damaged, the ids gathered up to that point are still
    // linked.
    std::vector<uint16_t> ids;
    if (!ReadShapeTagBitmapIds(buffer_.data() + headerStart_, tagEnd_ - headerStart_, ids)) NoteDamaged("shape");
    for (uint16_t id : ids) AddDependency(t, id, UserValue(t));
}

void CSWFParse::ReadShape(SwfTag code) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, code, Count(kShape));
    // A shape ends the text that was current, if there was one.
    currentText_ = nullptr;
    t->bounds = in_.Rect();
    // DefineShape4 has a second rectangle and a flags byte before the fills. They are read past
    // and not kept.
    if (code == SwfTag::DefineShape4) {
        in_.Rect();
        in_.U8();
    }
    AddShapeBitmaps(t);
}

void CSWFParse::ReadMorphShape(SwfTag code) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, code, Count(kMorph));
    const SwfRect a = in_.Rect();
    const SwfRect b = in_.Rect();
    t->bounds = a;
    // The bounds cover both the start and the end shape, so every stage between them has room. An
    // all-zero start rectangle gives way to the end one.
    Unite(t->bounds, b);
    if (code == SwfTag::DefineMorphShape2) {
        in_.Rect();
        in_.Rect();
        in_.U8();
    }
    const uint32_t offset = in_.U32();
    // The offset counts from just behind its own field. A bad one is only logged, and the tag
    // keeps its place and bounds.
    if (uint64_t{in_.Pos()} + offset > tagEnd_) Log(dump, "Bad offset to end shape\n");
    AddShapeBitmaps(t);
}

// Makes the image tag and works out the picture's size from the JPEG header; the rebuilt JPEG data
// serves that purpose only and is dropped at the end.
void CSWFParse::ReadBitmap(SwfTag code) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, code, Count(kImage));
    std::vector<uint8_t> jpeg;
    const uint8_t* body = buffer_.data() + tagStart_ + 2;
    // The id has been read inside the tag's limit by now, so the body has at least two bytes and
    // the subtraction cannot go below zero.
    const size_t n = tagEnd_ - tagStart_ - 2;
    if (code == SwfTag::DefineBits) {
        const uint8_t* tables = nullptr;
        size_t tablesSize = 0;
        // A DefineBits body lacks the coding tables, which sit in the JPEGTables tag and are
        // joined in front. With no such tag read so far, or when joining fails, the body is tried
        // as it stands.
        if (jpegTables_ == nullptr || !RecordBody(buffer_, *jpegTables_, tables, tablesSize) ||
            !JoinJpegTables(tables, tablesSize, body, n, jpeg)) {
            jpeg.assign(body, body + n);
        }
    } else if (code == SwfTag::DefineBitsJPEG2) {
        RepairSwfJpeg(body, n, jpeg);
    } else {
        // The size of the JPEG part is the size of the picture the alpha plane joins.
        const uint32_t alphaOffset = in_.U32();
        if (code == SwfTag::DefineBitsJPEG4) in_.U16();
        const size_t avail = in_.Remaining();
        // The offset is the length of the JPEG part and comes from the file, so it is cut to the
        // bytes the tag really has.
        const size_t jn = std::min<size_t>(alphaOffset, avail);
        const uint8_t* jp = in_.Bytes(jn);
        if (!RepairSwfJpeg(jp, jn, jpeg)) jpeg.assign(jp, jp + jn);
    }
    uint32_t w = 0, h = 0;
    if (!jpeg.empty() && ReadJpegMemorySize(jpeg.data(), jpeg.size(), w, h)) {
        // Pixels become twips. The product is formed in 64 bits and capped, since from 107,374,183
        // pixels on, 20 times the size exceeds a 32-bit integer. Without a readable header the
        // bounds are left as MakeTag set them.
        t->bounds = {0, static_cast<int32_t>(std::min<uint64_t>(uint64_t{w} * 20, INT32_MAX)), 0,
                     static_cast<int32_t>(std::min<uint64_t>(uint64_t{h} * 20, INT32_MAX))};
    }
}

void CSWFParse::ReadLossless(SwfTag code) {
    const uint16_t id = in_.U16();
    const uint8_t format = in_.U8();
    const uint16_t w = in_.U16(), h = in_.U16();
    // Format 4, with two bytes per pixel, has no alpha, so such a tag is recorded as plain
    // DefineBitsLossless. This has to happen before MakeTag, which stores the code.
    if (code == SwfTag::DefineBitsLossless2 && format == 4) code = SwfTag::DefineBitsLossless;
    CSWFTag* t = MakeTag(id, code, Count(kImage));
    t->bounds = {0, int32_t{w} * 20, 0, int32_t{h} * 20};
    if (format == 3) {
        t->AddProperty("Byte Per Pixel", uint32_t{1});
        t->AddProperty("Color Table Size", uint32_t{in_.U8()});
    } else if (format == 4) {
        t->AddProperty("Byte Per Pixel", uint32_t{2});
    } else if (format == 5) {
        t->AddProperty("Byte Per Pixel", uint32_t{4});
    }
}

void CSWFParse::ReadFont(SwfTag code) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, code, Count(kFont));
    uint32_t glyphs = 0;
    // The tag has no glyph count. It opens with a table of 16-bit offsets, one per glyph, and the
    // first offset equals the table's size: 52 means 52 / 2 = 26 glyphs. A tag that ends after the
    // id counts as a font with none.
    if (in_.Remaining() >= 2) glyphs = in_.U16() / 2u;
    t->AddProperty("Glyphs Count", glyphs);
}

void CSWFParse::ReadFont2(SwfTag code) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, code, Count(kFont));
    const uint8_t flags = in_.U8();
    const uint8_t language = in_.U8();
    const uint8_t nameLength = in_.U8();
    // The stored name may include closing zero bytes, which are taken off so that the name matches
    // the one used by texts.
    std::string_view raw(reinterpret_cast<const char*>(in_.Bytes(nameLength)), nameLength);
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
    t->fontName = MovieString(raw);
    t->AddProperty("Font Name", t->fontName);
    fontsByName_.emplace(Lower(t->fontName), id);
    std::string encoding = "None";
    // If several encoding bits are set, the first match in this order wins: ANSI, then ShiftJIS,
    // then the 0x20 bit, whose meaning depends on the movie's version.
    if (flags & 0x10) {
        encoding = "ANSI";
    } else if (flags & 0x40) {
        encoding = "ShiftJIS";
    } else if (flags & 0x20) {
        encoding = headerVersion < 7 ? "Unicode" : "None(SmallText)";
    }
    t->AddProperty("Encoding", encoding);
    t->AddProperty("Is Italic", (flags & 0x02) != 0);
    t->AddProperty("Is Bold", (flags & 0x01) != 0);
    const bool wideCodes = (flags & 0x04) != 0, wideOffsets = (flags & 0x08) != 0, layout = (flags & 0x80) != 0;
    t->AddProperty("Wide Code", wideCodes);
    t->AddProperty("Wide Offset", wideOffsets);
    t->AddProperty("Has Layout", layout);
    t->AddProperty("Language Code", LanguageName(language));
    const uint16_t glyphs = in_.U16();
    t->AddProperty("Glyphs Count", uint32_t{glyphs});
    // The code table's offset counts from here, the start of the glyph offset table, and not from
    // the start of the tag.
    const size_t tableStart = in_.Pos();
    const size_t entry = wideOffsets ? 4 : 2;
    if (glyphs == 0 && in_.Remaining() < entry) return;  // a font with neither glyphs nor code table offset
    // The glyph outlines are of no interest here, so their offsets are passed over to reach the
    // entry behind them, which locates the code table.
    in_.Skip(entry * glyphs);
    const uint32_t codeOffset = wideOffsets ? in_.U32() : in_.U16();
    SwfFontCodes codes;
    codes.wide = wideCodes;
    codes.glyphCount = glyphs;
    // A code table beyond the tag is refused before seeking. The font then keeps its name and
    // glyph count but has no entry from this tag in fontCodes_, so ReadText cannot use codes from
    // it.
    if (uint64_t{tableStart} + codeOffset > tagEnd_) {
        Log(dump, "Bad CodeOffset\n");
        return;
    }
    in_.Seek(tableStart + codeOffset);
    codes.codes.resize(glyphs);
    for (uint32_t i = 0; i < glyphs; ++i) codes.codes[i] = wideCodes ? in_.U16() : in_.U8();
    std::string table;
    for (uint16_t c : codes.codes) {
        // Wide codes count as UTF-16 from version 6 on. In other cases the low byte alone is
        // shown, read as code page 1252.
        table += (wideCodes && headerVersion >= 6) ? Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c)))
                                                    : Cp1252ToUtf8(std::string(1, static_cast<char>(c & 0xFF)));
    }
    t->AddProperty("Code Table", table);
    // Stored only once every code has been read, so an overrun in the table leaves no half-filled
    // entry for ReadText.
    fontCodes_[id] = std::move(codes);
    // The layout values follow the code table directly, which is where the loop left the cursor.
    // They are signed: 0xFF38 is shown as -200.
    if (layout) {
        t->AddProperty("Font Ascent", int32_t{static_cast<int16_t>(in_.U16())});
        t->AddProperty("Font Descent", int32_t{static_cast<int16_t>(in_.U16())});
        t->AddProperty("Font Leading", int32_t{static_cast<int16_t>(in_.U16())});
    }
}

void CSWFParse::ReadFontInfo(SwfTag code) {
    const uint16_t fontId = in_.U16();
    // The font is looked up before MakeTag adds a second tag with the same id, so that the lookup
    // means the font and not this tag.
    CSWFTag* font = FindCharacter(fontId);
    // Both versions of the tag are recorded under the one code DefineFontInfo; the difference
    // survives only in the language property.
    CSWFTag* t = MakeTag(fontId, SwfTag::DefineFontInfo, Count(kFont));
    if (font != nullptr) {
        // The information shares the serial of the font it describes. The number drawn from the
        // counter stays when the font is unknown.
        t->serial = font->serial;
        if (!font->HasChild(t)) font->children.push_back(t);
    }
    const uint8_t nameLength = in_.U8();
    std::string_view raw(reinterpret_cast<const char*>(in_.Bytes(nameLength)), nameLength);
    while (!raw.empty() && raw.back() == '\0') raw.remove_suffix(1);
    t->fontName = MovieString(raw);
    t->AddProperty("Font Name", t->fontName);
    const uint8_t flags = in_.U8();
    std::string encoding = "None";
    // These bits are laid out differently from those in ReadFont2: ANSI is 0x08 here and 0x10
    // there, so the two tests cannot be shared.
    if (flags & 0x08) {
        encoding = "ANSI";
    } else if (flags & 0x10) {
        encoding = "ShiftJIS";
    } else if (flags & 0x20) {
        encoding = headerVersion < 7 ? "Unicode" : "(SmallText)";
    }
    t->AddProperty("Encoding", encoding);
    t->AddProperty("Is Italic", (flags & 0x04) != 0);
    t->AddProperty("Is Bold", (flags & 0x02) != 0);
    const bool wide = (flags & 0x01) != 0;
    t->AddProperty("Wide Code", wide);
    if (code == SwfTag::DefineFontInfo2) t->AddProperty("Language Code", LanguageName(in_.U8()));
    SwfFontCodes codes;
    codes.wide = wide;
    // The code table fills the rest of the tag and has no count of its own: 9 bytes left with wide
    // codes give 9 / 2 = 4 codes. A glyph count already known for the font caps it, so surplus
    // bytes do not turn into codes.
    size_t n = in_.Remaining() / (wide ? 2 : 1);
    if (auto it = fontCodes_.find(fontId); it != fontCodes_.end() && it->second.glyphCount != 0) {
        n = std::min<size_t>(n, it->second.glyphCount);
    }
    codes.glyphCount = static_cast<uint32_t>(n);
    codes.codes.resize(n);
    std::string table;
    for (size_t i = 0; i < n; ++i) {
        codes.codes[i] = wide ? in_.U16() : in_.U8();
        table += (wide && headerVersion >= 6) ? Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(codes.codes[i])))
                                              : Cp1252ToUtf8(std::string(1, static_cast<char>(codes.codes[i] & 0xFF)));
    }
    t->AddProperty("Code Table", table);
    // Replaces codes stored earlier for this font, so texts read from here on use this table.
    fontCodes_[fontId] = std::move(codes);
}

// Turns the glyph indices of a static text back into characters with the code table of the font in
// use. The font's codes must have been read before the text; glyphs without a code are left out of
// the string.
void CSWFParse::ReadText(SwfTag code) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, code, Count(kText));
    currentText_ = t;
    t->bounds = in_.Rect();
    in_.Matrix();
    const uint32_t glyphBits = in_.U8();
    const uint32_t advanceBits = in_.U8();
    // A glyph index or advance of more than 32 bits cannot be held by the reads below, so the text
    // is marked as damaged and keeps only its bounds.
    if (glyphBits > 32 || advanceBits > 32) {
        NoteDamaged("text");
        return;
    }
    // Stays set from one record to the next, because a record without the font flag continues with
    // the previous font. The pointer leads into fontCodes_, which must not change during the loop.
    const SwfFontCodes* font = nullptr;
    std::string text;
    while (true) {
        // A zero byte ends the records. With the top bit set, the other bits tell which style
        // fields follow, in the fixed order font id, colour, x, y, height.
        const uint8_t flags = in_.U8();
        if (flags == 0) break;
        uint32_t count;
        if (flags & 0x80) {
            if (flags & 0x08) {
                const uint16_t fontId = in_.U16();
                CSWFTag* f = FindCharacter(fontId);
                // The placeholder gives AddDependency something to link to. The font's name is
                // still blank at this point.
                if (f == nullptr) f = MakeTag(fontId, SwfTag::DefineFontInfo, Count(kFont));  // a font defined later
                AddDependency(t, fontId, UserValue(t));
                t->AddProperty("Using Font", f->fontName);
                auto it = fontCodes_.find(fontId);
                font = it != fontCodes_.end() ? &it->second : nullptr;
            }
            if (flags & 0x04) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "#%08X", in_.RGB(code == SwfTag::DefineText2));
                t->AddProperty("Text Color", std::string(buf));
            }
            if (flags & 0x01) in_.U16();
            if (flags & 0x02) in_.U16();
            // The height belongs to the font flag, yet the file stores it behind the colour and
            // the offsets, so it cannot be read together with the font id.
            if (flags & 0x08) t->AddProperty("Using Font Height", uint32_t{in_.U16()});
            count = in_.U8();
        } else {
            count = flags & 0x7F;
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = in_.UBits(static_cast<int>(glyphBits));
            // The advance is not used but must be read for every glyph, even one without a code,
            // or the following bit fields would shift.
            in_.SBits(static_cast<int>(advanceBits));
            if (font == nullptr || index >= font->glyphCount || index >= font->codes.size()) continue;
            const uint16_t c = font->codes[index];
            if (!font->wide) {
                text += MovieString(std::string(1, static_cast<char>(c & 0xFF)));
            } else if (headerVersion >= 6) {
                text += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(c)));
            } else if (c < 0x100) {
                text += static_cast<char>(c);
            } else {
                // Before version 6 a wide code is a two-byte character of the local encoding, so
                // it is written high byte first: 0x82A0 becomes the bytes 82 A0.
                text += static_cast<char>(c >> 8);
                text += static_cast<char>(c & 0xFF);
            }
        }
        // The glyph fields are packed in bits, while the next record begins on a whole byte.
        in_.AlignBits();
    }
    t->AddProperty("Text String", AnsiToUtf8(text));
}

// Two flag bytes decide which fields are present, and the file stores them in a fixed order. The
// reads before the last string must keep that order; the properties taken from flags alone may
// come at any point.
void CSWFParse::ReadEditText() {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, SwfTag::DefineEditText, Count(kText));
    currentText_ = t;
    t->bounds = in_.Rect();
    const uint8_t f1 = in_.U8(), f2 = in_.U8();
    const bool hasFont = f1 & 0x01, hasFontClass = f2 & 0x80;
    if (hasFont) {
        const uint16_t fontId = in_.U16();
        // A font that has not been read yet gives an empty name and no link. No placeholder is
        // made here, unlike in ReadText.
        CSWFTag* f = AddDependency(t, fontId, UserValue(t));
        t->AddProperty("Using Font", f != nullptr ? f->fontName : std::string());
    }
    if (hasFontClass) t->AddProperty("Using Font Class", MovieString(in_.String()));
    // One height serves both ways of naming the font, so it is read once even if both flags are
    // set.
    if (hasFont || hasFontClass) t->AddProperty("Using Font Height", uint32_t{in_.U16()});
    if (f1 & 0x04) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "#%08X", in_.RGB(true));
        t->AddProperty("Text Color", std::string(buf));
    }
    if (f1 & 0x02) t->AddProperty("Max Length", uint32_t{in_.U16()});
    if (f2 & 0x20) {
        t->AddProperty("Align", uint32_t{in_.U8()});
        t->AddProperty("Left Margin", uint32_t{in_.U16()});
        t->AddProperty("Right Margin", uint32_t{in_.U16()});
        t->AddProperty("Indent", uint32_t{in_.U16()});
        t->AddProperty("Leading", int32_t{static_cast<int16_t>(in_.U16())});
    }
    t->AddProperty("Veriable Name", MovieString(in_.String()));
    std::string initial;
    if (f1 & 0x80) initial = MovieString(in_.String());
    t->AddProperty("Initial Text", initial);
    // This bit marks the field as read-only, hence the inverted test; the Selectable property
    // below is inverted for the same reason.
    t->AddProperty("Is Input Text", (f1 & 0x08) == 0);
    t->AddProperty("Show As Password", (f1 & 0x10) != 0);
    t->AddProperty("Multiline", (f1 & 0x20) != 0);
    t->AddProperty("Word Wrap", (f1 & 0x40) != 0);
    t->AddProperty("Use Outlines", (f2 & 0x01) != 0);
    t->AddProperty("Is HTML", (f2 & 0x02) != 0);
    t->AddProperty("Has Border", (f2 & 0x08) != 0);
    t->AddProperty("Selectable", (f2 & 0x10) == 0);
    t->AddProperty("AutoSize", (f2 & 0x40) != 0);
    t->AddProperty("WasStatic", (f2 & 0x04) != 0);
    t->AddProperty("HasFontClass", hasFontClass);
    // HTML text names its fonts by face, not by id, so the FACE attributes of its FONT tags are
    // collected to find further dependencies. The set removes repeats, and lower case matches the
    // keys of fontsByName_. Faces that no font read so far carries are passed over.
    if ((f2 & 0x02) != 0 && !initial.empty()) {
        const std::u16string wide = Utf8ToUtf16(initial);
        // The cursor points into wide, which therefore has to outlive the loop.
        const char16_t* cursor = wide.c_str();
        HtmlToken token;
        std::set<std::string> faces;
        while (HtmlReadToken(cursor, token)) {
            if (token.kind != 0 || token.text != u"FONT") continue;
            auto it = token.attributes.find(u"FACE");
            if (it != token.attributes.end() && !it->second.empty()) faces.insert(Lower(Utf16ToUtf8(it->second)));
        }
        for (const std::string& face : faces) {
            auto it = fontsByName_.find(face);
            if (it != fontsByName_.end()) AddDependency(t, it->second, UserValue(t));
        }
    }
}

void CSWFParse::ReadSound() {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, SwfTag::DefineSound, Count(kSound));
    // One byte packs four values: for 0x2F the top four bits give 2 (MP3), the next two give 3
    // (44kHz), and the last two say 16-bits and stereo. The sample data behind the count is left
    // unread.
    const uint8_t f = in_.U8();
    t->AddProperty("Compressed Format", FormatName(f >> 4));
    t->AddProperty("Sample Rate", RateName((f >> 2) & 3));
    t->AddProperty("Sample Type", (f & 1) ? "stereo" : "mono");
    t->AddProperty("Sample Size", (f & 2) ? "16-bits" : "8-bits");
    t->AddProperty("Sample Count", in_.U32());
}

void CSWFParse::ReadSoundStreamHead(SwfTag code, Timeline& tl) {
    CSWFTag* t = MakeTag(0, code, Count(kStreamSound));
    // This is where later SoundStreamBlock tags look for their head: in the member for the main
    // timeline, among the children for a sprite. The head must therefore come before its blocks.
    if (tl.isRoot) {
        rootStreamHead_ = t;
    } else {
        tl.tag->children.push_back(t);
    }
    tl.frame->soundStreamHead = t;
    const uint8_t playback = in_.U8();
    const uint8_t f = in_.U8();
    t->AddProperty("Compressed Format", FormatName(f >> 4));
    t->AddProperty("Sample Rate", RateName((f >> 2) & 3));
    t->AddProperty("Sample Type", (f & 1) ? "stereo" : "mono");
    t->AddProperty("Sample Size", (f & 2) ? "16-bits" : "8-bits");
    t->AddProperty("Average Sample Count", uint32_t{in_.U16()});
    // Only MP3 streams carry this field. It is read if the bytes are there, so a shorter tag is
    // not counted as damaged.
    if ((f >> 4) == 2 && in_.Remaining() >= 2) t->AddProperty("MP3 Latency Seek", int32_t{static_cast<int16_t>(in_.U16())});
    t->AddProperty("Playback Rate", RateName((playback >> 2) & 3));
    t->AddProperty("Playback Type", (playback & 1) ? "stereo" : "mono");
    t->AddProperty("Playback Size", (playback & 2) ? "16-bits" : "8-bits");
}

void CSWFParse::ReadVideoStream(Timeline& tl) {
    const uint16_t id = in_.U16();
    CSWFTag* t = MakeTag(id, SwfTag::DefineVideoStream, 0);
    if (tl.isRoot) {
        rootVideoStream_ = t;
    } else {
        // A stream defined within a sprite is recorded as something the sprite needs.
        AddDependency(tl.tag, id, UserValue(tl.tag));
    }
    t->AddProperty("Frame Count", uint32_t{in_.U16()});
    const uint16_t w = in_.U16(), h = in_.U16();
    t->bounds = {0, int32_t{w} * 20, 0, int32_t{h} * 20};
    const uint8_t flags = in_.U8();
    const uint8_t codec = in_.U8();
    // The movie needs at least the player version that knows the codec. Taking the maximum keeps
    // an earlier, higher demand: after a codec 4 stream has set 8, a codec 3 stream leaves it
    // there.
    if (codec == 3) requiredVersion = std::max<uint8_t>(requiredVersion, 7);
    if (codec >= 4) requiredVersion = std::max<uint8_t>(requiredVersion, 8);
    static const char* const codecs[] = {"Sorenson H.263", "Screen video", "On2 Truemotion VP6",
                                         "On2 Truemotion VP6 with alpha"};
    // Codec numbers start at 2, so 2 selects the first name and 5 the last. The range test comes
    // first and keeps other numbers out of the table.
    t->AddProperty("Codec", codec >= 2 && codec <= 5 ? codecs[codec - 2] : "unknown");
    t->AddProperty("Smoothing", (flags & 1) ? "smoothing on(higher quality)" : "smoothing off(faster)");
    static const char* const deblock[] = {"Use video packet value", "off", "on", "unknown"};
    t->AddProperty("Deblocking", deblock[(flags >> 1) & 3]);
}

void CSWFParse::ReadExport(Timeline& tl) {
    CSWFTag* t = MakeTag(0, SwfTag::ExportAssets, Count(kExport));
    // The root has no frames until its first ShowFrame closes one, so this holds for exports that
    // come before it on the main timeline.
    const bool firstFrame = tl.isRoot && root_->frames.empty();
    const uint16_t n = in_.U16();
    // One tag stands for all its exports. If the count promises more pairs than the data holds,
    // the loop ends quietly at the end of the tag.
    for (uint32_t i = 0; i < n && in_.Remaining() > 0; ++i) {
        const uint16_t id = in_.U16();
        const std::string name = MovieString(in_.String());
        // Overwritten for each pair, so the serial ends as the last id listed, whether or not that
        // character is known; lastExported_ keeps the last known one.
        t->serial = id;
        if (CSWFTag* c = FindCharacter(id)) {
            t->exportInFirstFrame = firstFrame;
            t->AddProperty("Export in first frame", std::string(firstFrame ? "true" : "false"));
            t->AddProperty("Export", c->GetDisplayName(false, false) + " as \"" + name + "\"");
            lastExported_[t] = id;
        }
    }
}

void CSWFParse::ReadImport(SwfTag code) {
    const std::string url = MovieString(in_.String());
    // The second version of the tag has two more bytes between the address and the count.
    if (code == SwfTag::ImportAssets2) {
        in_.U8();
        in_.U8();
    }
    const uint16_t n = in_.U16();
    for (uint32_t i = 0; i < n; ++i) {
        const uint16_t id = in_.U16();
        const std::string name = MovieString(in_.String());
        // Unlike an export, each imported symbol gets a tag of its own under its id, so that later
        // tags can find it as a character. All of them refer to the same record in the buffer.
        // Pairs read before an overrun are kept.
        CSWFTag* t = MakeTag(id, code, Count(kImportPair));
        t->AddProperty("From", url);
        t->AddProperty("Import", "Symbol " + std::to_string(id) + " as \"" + name + "\"");
    }
}
