// Timeline import: a parsed sprite (or the main movie) into a movie clip, one layer per depth.
#include <algorithm>
#include <set>

#include "import/swfimporter.h"
#include "model/layernames.h"
#include "model/sound.h"
#include "model/sounddecode.h"
#include "platform/errors.h"
#include "timeline/action.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

std::string L(LayerTypeNameId word, uint32_t n) { return LayerTypeName(word) + " " + std::to_string(n); }
std::string LM(LayerTypeNameId word, uint32_t d, uint32_t m) {
    return LayerTypeName(word) + " " + std::to_string(d) + " - " + std::to_string(m);
}

kepMatrix ToMatrix(const SwfMatrix& m) {
    return kepMatrix(static_cast<float>(m.m[0]) / 65536.0f, static_cast<float>(m.m[3]) / 65536.0f,
                     static_cast<float>(m.m[1]) / 65536.0f, static_cast<float>(m.m[2]) / 65536.0f, m.m[4], m.m[5]);
}

// The record's order: alpha, red, green, blue, each a multiplier (8.8) and an addend.
kepCxform ToCxform(const SwfCxform& c) {
    kepCxform out;
    out.AlphaMult = static_cast<float>(c.c[0]) / 256.0f;
    out.AlphaAdd = c.c[1];
    out.RedMult = static_cast<float>(c.c[2]) / 256.0f;
    out.RedAdd = c.c[3];
    out.GreenMult = static_cast<float>(c.c[4]) / 256.0f;
    out.GreenAdd = c.c[5];
    out.BlueMult = static_cast<float>(c.c[6]) / 256.0f;
    out.BlueAdd = c.c[7];
    return out;
}

kepLayer* MakeLayerAt(kepMovieClip* clip, const std::string& name, const kepLayer* before) {
    auto layer = std::make_unique<kepLayer>(name, 0);
    return before != nullptr ? clip->InsertLayer(before, std::move(layer)) : clip->AddLayer(std::move(layer));
}

}  // namespace

kepObj* SWFImporter::ObjectFor(const CSWFCharacterVal& v) {
    kepObj* obj = m_library->FindById(v.characterId);
    if (obj == nullptr && v.characterId == 0 && !v.className.empty()) {
        auto it = classMap.find(v.className);
        if (it != classMap.end()) obj = it->second;
    }
    if (obj == nullptr && v.characterId != 0) {
        if (CSWFTag* def = m_parser->FindCharacter(v.characterId)) {
            try {
                std::unique_ptr<kepObj> made = ImportTag(def);
                if (made) {
                    obj = made.get();
                    NameAndAdd(std::move(made));
                }
            } catch (const DamagedDataError&) {
                obj = nullptr;
            }
        }
    }
    return obj;
}

void SWFImporter::PlaceCharacter(kepLayer* layer, uint16_t frame, const CSWFCharacterVal& v, kepMovieClip*) {
    kepObj* obj = ObjectFor(v);
    auto fc = std::make_unique<kepFrameClip>(frame, 1);
    kepFrameClip* clip = fc.get();
    layer->InsertFrameClip(std::move(fc), frame, false);
    if (obj == nullptr) return;
    const uint32_t type = obj->GetType();
    if (type == kepObjFont || type == kepObjImage || type == kepObjSound || type == 0) return;
    kepCharacterKey* key = clip->AddInstance(obj, ToMatrix(v.matrix), ToCxform(v.cxform), v.ratio, &v.filters);
    if (key == nullptr) return;
    key->name = v.name;
    key->clipDepth = v.clipDepth;
    if (v.clipActions != nullptr && v.clipActionLength > 0) {
        auto action = std::make_unique<kepAction>();
        action->kind = kepAction::kClipEvent;
        action->swfVersion = m_parser->headerVersion;
        const bool v6 = v.clipActionVersion >= 6;
        const uint8_t* p = v.clipActions;
        const uint8_t* end = p + v.clipActionLength;
        const uint32_t flagSize = v6 ? 4 : 2;
        if (static_cast<size_t>(end - p) >= 2 + flagSize) {
            p += 2 + flagSize;
            while (static_cast<size_t>(end - p) >= flagSize + 4) {
                const uint32_t flags = v6 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24) : (p[0] | p[1] << 8);
                if (flags == 0) break;
                p += flagSize;
                uint32_t size = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
                p += 4;
                if (size > static_cast<size_t>(end - p)) break;
                kepActionRecord rec;
                rec.condition = flags;
                if ((flags & 0x20000) != 0 && size > 0) {
                    rec.option = *p++;
                    --size;
                }
                rec.bytes.assign(p, p + size);
                p += size;
                action->records.push_back(std::move(rec));
            }
        }
        if (!action->records.empty()) {
            action->DecompileActions();
            action->fromModel = false;
            key->clipActions = std::move(action);
        }
    }
    if (type == kepObjButton) {
        auto* button = static_cast<kepMCObj*>(obj);
        if (button->buttonActions) key->clipActions = button->buttonActions->CloneAction();
    }
}

void SWFImporter::AddFrameAction(kepMovieClip* clip, uint16_t frame, const uint8_t* bytes, uint32_t size) {
    kepLayer* layer = clip->layers.size() > 1 ? clip->layers[1].get() : nullptr;
    if (layer == nullptr) return;
    kepFrameClip* fc = layer->GetFrameClip(frame);
    if (fc == nullptr || fc->start != frame || !fc->action) {
        auto made = std::make_unique<kepFrameClip>(frame, 1);
        fc = made.get();
        layer->InsertFrameClip(std::move(made), frame, false);
    }
    if (!fc->action) {
        fc->action = std::make_unique<kepAction>();
        fc->action->kind = kepAction::kFrame;
        fc->action->swfVersion = m_parser->headerVersion;
    }
    kepActionRecord rec;
    rec.bytes.assign(bytes, bytes + size);
    fc->action->records.push_back(std::move(rec));
}

void SWFImporter::AddFrameLabel(kepMovieClip* clip, uint16_t frame, const std::string& label) {
    const std::string& word = LayerTypeName(LayerTypeNameId::LabelLayer);
    kepLayer* target = nullptr;
    for (size_t i = 2; i < clip->layers.size(); ++i) {
        kepLayer* l = clip->layers[i].get();
        if (l->name.rfind(word, 0) == 0) {
            if (l->GetFrameClip(frame) != nullptr) continue;
            target = l;
        } else {
            target = MakeLayerAt(clip, word, l);
        }
        break;
    }
    if (target == nullptr) target = MakeLayerAt(clip, word, nullptr);
    auto fc = std::make_unique<kepFrameClip>(frame, 1);
    fc->label = label;
    target->InsertFrameClip(std::move(fc), frame, false);
}

bool SWFImporter::FillSoundInstance(const uint8_t* body, uint32_t size, kepSoundInstance& instance) const {
    if (size < 3) return false;
    auto* sound = dynamic_cast<kepSound*>(m_library->FindById(static_cast<uint16_t>(body[0] | body[1] << 8)));
    if (sound == nullptr || sound->GetSoundData().empty()) return false;
    const uint8_t* p = body + 2;
    const uint8_t* end = body + size;
    auto need = [&](size_t n) { return static_cast<size_t>(end - p) >= n; };
    auto u16 = [&] { const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8); p += 2; return v; };
    auto u32 = [&] { const uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; p += 4; return v; };
    kepSoundInfo info;
    info.flags = *p++;
    if (info.flags & 0x01) {
        if (!need(4)) return false;
        info.inPoint = u32();
    }
    if (info.flags & 0x02) {
        if (!need(4)) return false;
        info.outPoint = u32();
    }
    bool loops = false;
    if (info.flags & 0x04) {
        if (!need(2)) return false;
        info.loopCount = u16();
        loops = true;
    }
    if (info.flags & 0x08) {
        if (!need(1)) return false;
        const uint8_t n = *p++;
        if (!need(size_t{n} * 8)) return false;
        for (uint8_t i = 0; i < n; ++i) {
            kepSoundEnvelope e;
            e.position = u32();
            e.leftLevel = u16();
            e.rightLevel = u16();
            info.points.push_back(e);
        }
        const auto& pt = info.points;
        const uint32_t length = sound->GetLength44k();
        auto is = [](const kepSoundEnvelope& e, uint16_t l, uint16_t r) { return e.leftLevel == l && e.rightLevel == r; };
        if (pt.size() == 1) {
            if (pt[0].position == 0 && is(pt[0], 0, 32768)) info.effect = kepSoundInfo::kRightChannel;
            else if (pt[0].position == 0 && is(pt[0], 32768, 0)) info.effect = kepSoundInfo::kLeftChannel;
        } else if (pt.size() == 2) {
            const bool firstAt0 = pt[0].position == 0;
            const bool secondAtEnd = pt[1].position == length;
            if (firstAt0 && is(pt[0], 0, 32768) && secondAtEnd && is(pt[1], 32768, 0)) info.effect = kepSoundInfo::kFadeRightToLeft;
            else if (firstAt0 && is(pt[0], 32768, 0) && secondAtEnd && is(pt[1], 0, 32768)) info.effect = kepSoundInfo::kFadeLeftToRight;
            else if (firstAt0 && is(pt[0], 0, 0) && is(pt[1], 32768, 32768)) info.effect = kepSoundInfo::kFadeIn;
            else if (is(pt[0], 32768, 32768) && secondAtEnd && is(pt[1], 0, 0)) info.effect = kepSoundInfo::kFadeOut;
        } else {
            info.effect = kepSoundInfo::kNone;
        }
    }
    instance.hasSound = 1;
    instance.sound = sound;
    instance.info = info;
    if (loops) {
        instance.loop = true;
        instance.loopCount = info.loopCount;
    }
    return true;
}

void SWFImporter::AddStartSound(kepMovieClip* clip, uint16_t frame, const CSWFTag& tag) {
    const Record r = RecordOf(tag);
    kepSoundInstance probe;
    if (!FillSoundInstance(r.body, r.bodySize, probe)) return;
    kepFrameClip* target = nullptr;
    for (size_t i = 1; i < clip->layers.size() && target == nullptr; ++i) {
        kepFrameClip* c = clip->layers[i]->GetFrameClip(frame);
        if (c != nullptr && c->start == frame && (!c->sound || c->sound->sound == nullptr) && !c->keys.empty()) target = c;
    }
    if (target == nullptr) {
        const std::string& word = LayerTypeName(LayerTypeNameId::EventSoundLayer);
        const std::string& labelWord = LayerTypeName(LayerTypeNameId::LabelLayer);
        kepLayer* layer = nullptr;
        for (size_t i = 2; i < clip->layers.size(); ++i) {
            kepLayer* l = clip->layers[i].get();
            if (l->name.rfind(labelWord, 0) == 0) continue;
            if (l->name.rfind(word, 0) == 0) {
                if (l->GetFrameClip(frame) != nullptr) continue;
                layer = l;
            } else {
                layer = MakeLayerAt(clip, word, l);
            }
            break;
        }
        if (layer == nullptr) layer = MakeLayerAt(clip, word, nullptr);
        auto fc = std::make_unique<kepFrameClip>(frame, 1);
        target = fc.get();
        layer->InsertFrameClip(std::move(fc), frame, false);
    }
    FillSoundInstance(r.body, r.bodySize, target->GetSound());
}

void SWFImporter::AddInitAction(CSWFSpriteTag* sprite, kepMovieClip* clip) {
    for (const auto& seg : sprite->actions) {
        if (seg == nullptr || seg->Kind() != CSWFActionSegment::kInitAction) continue;
        if (!clip->action) {
            clip->action = std::make_unique<kepAction>();
            clip->action->kind = kepAction::kInit;
            clip->action->swfVersion = m_parser->headerVersion;
        }
        kepActionRecord rec;
        seg->CopyBytes(rec.bytes);
        rec.option = seg->GetInitActionOption();
        rec.init = true;
        clip->action->records.push_back(std::move(rec));
        clip->action->DecompileActions();
        clip->action->fromModel = false;
        if (clip->action->lastClassFound) clip->action->definesClass = true;
    }
    if (!clip->action) return;
    std::string className;
    if (!FindRegisteredClass(clip->action->source, className)) return;
    if (clip->owner != nullptr) clip->owner->className = className;
    clip->action.reset();
}

bool SWFImporter::FindRegisteredClass(const std::string& src, std::string& className) {
    const size_t firstBreak = src.find("\r\n");
    if (firstBreak == std::string::npos) return false;
    std::string rest = src.substr(firstBreak + 2);
    // Without the closing line (and its line break) there is no registration: a text too short
    // to hold it registers nothing.
    static const std::string kClosing = "#endinitclip";
    const size_t close = rest.rfind(kClosing);
    if (close == std::string::npos) return false;
    rest.resize(close);
    static const std::string kRegister = "Object.registerClass(";
    if (rest.size() < 2 || rest.compare(rest.size() - 2, 2, "\r\n") != 0) return false;
    if (rest.find("\r\n") != rest.size() - 2 || rest.rfind(kRegister, 0) != 0) return false;
    const size_t comma = rest.find(", ");
    const size_t paren = rest.find(')');
    if (comma == std::string::npos || paren == std::string::npos || paren < comma + 2) return false;
    className = rest.substr(comma + 2, paren - comma - 2);
    return !className.empty();
}

void SWFImporter::ImportTimeline(CSWFSpriteTag* sprite, kepMovieClip* clip) {
    if (sprite == nullptr || clip == nullptr) return;
    clip->layers.clear();
    clip->AddLayer(std::make_unique<kepLayer>(LayerTypeName(LayerTypeNameId::StreamSoundLayer), 0));
    clip->AddLayer(std::make_unique<kepLayer>(LayerTypeName(LayerTypeNameId::ActionLayer), 0));
    std::set<uint16_t> depths;
    for (const auto& frame : sprite->frames)
        for (const auto& ch : frame->characters) depths.insert(ch->values->depth);
    for (auto it = depths.rbegin(); it != depths.rend(); ++it) clip->AddLayer(std::make_unique<kepLayer>(L(LayerTypeNameId::Layer, *it), 0));
    if (!depths.empty() && clip->layerCounter < *depths.rbegin()) clip->layerCounter = *depths.rbegin();

    AddInitAction(sprite, clip);

    const size_t frameTotal = std::min<size_t>(sprite->frames.size(), 0xFFFF);
    for (size_t fi = 0; fi < frameTotal; ++fi) {
        const CSWFFrame& frame = *sprite->frames[fi];
        const uint16_t f = static_cast<uint16_t>(fi);
        bool maskOpen = false;
        uint32_t m = 0, e = 0;
        for (const auto& ch : frame.characters) {
            const CSWFCharacterVal& v = *ch->values;
            const uint32_t depth = v.depth;
            if (v.hasClipDepth && v.clipDepth > 0 && (!maskOpen || depth <= m || depth > e)) {
                maskOpen = true;
                m = depth;
                e = v.clipDepth;
            }
            const bool isMask = maskOpen && depth == m;
            const bool isMasked = maskOpen && depth > m && depth <= e;
            const std::string name = isMask     ? L(LayerTypeNameId::MaskLayer, depth)
                                     : isMasked ? LM(LayerTypeNameId::MaskedLayer, depth, m)
                                                : L(LayerTypeNameId::Layer, depth);
            kepLayer* layer = clip->FindLayer(name.c_str());
            kepLayer* plain = clip->FindLayer(L(LayerTypeNameId::Layer, depth).c_str());
            bool moved = false;
            if (layer == nullptr) {
                auto made = std::make_unique<kepLayer>(name, 0);
                if (isMask) {
                    layer = clip->InsertLayer(clip->FindLayer(L(LayerTypeNameId::Layer, m).c_str()), std::move(made));
                } else {
                    made->masked = true;
                    kepLayer* raw = made.get();
                    std::unique_ptr<kepLayer> back = clip->AddMaskLayer(std::move(made), static_cast<uint16_t>(m));
                    if (back) {
                        // Its mask layer is missing: keep the placements on a plain layer.
                        back->masked = false;
                        raw = clip->InsertLayer(plain, std::move(back));
                    }
                    layer = raw;
                }
                if (!ch->newPlacement && plain != nullptr && !plain->clips.empty() &&
                    plain->clips.back()->start + plain->clips.back()->length == f) {
                    std::unique_ptr<kepFrameClip> span = plain->RemoveFrameClip(plain->clips.back()->start);
                    if (span) {
                        layer->InsertFrameClipAtStart(std::move(span));
                        moved = true;
                    }
                }
                if (!moved) {
                    PlaceCharacter(layer, f, v, clip);
                    continue;
                }
            }
            kepFrameClip* last = layer->clips.empty() ? nullptr : layer->clips.back().get();
            if (ch->newPlacement || last == nullptr || last->start + last->length != f) {
                PlaceCharacter(layer, f, v, clip);
                continue;
            }
            if (last->keys.empty()) {
                last->SetLength(static_cast<uint16_t>(last->length + 1));
                continue;
            }
            kepCharacterKey* key = last->keys.front().get();
            if (!ch->changedValues && !key->IsIndividual()) {
                key->SetCharacterCount(key->GetCharacterCount() + 1);
                last->SetLength(static_cast<uint16_t>(last->length + 1));
            } else {
                if (!moved && !key->IsIndividual()) key->SplitCharacters();
                if (!key->IsIndividual()) key->SplitCharacters();
                auto c = std::make_unique<kepCharacter>(key, ToMatrix(v.matrix), ToCxform(v.cxform));
                key->AppendCharacter(std::move(c));
                key->flags = 0x200;
                last->SetLength(static_cast<uint16_t>(f - last->start + 1));
            }
        }
        for (const auto& tag : frame.controlTags) {
            if (tag->code == 12) {
                const Record r = RecordOf(*tag);
                AddFrameAction(clip, f, r.body, r.bodySize);
            } else if (tag->code == 43) {
                AddFrameLabel(clip, f, tag->name);
            } else if (tag->code == 15) {
                AddStartSound(clip, f, *tag);
            }
        }
        if (clip->layers.size() > 1) {
            if (kepFrameClip* fc = clip->layers[1]->GetFrameClip(f); fc != nullptr && fc->start == f && fc->action) {
                fc->action->DecompileActions();
                fc->action->fromModel = false;
            }
        }
    }
    for (size_t i = clip->layers.size(); i-- > 0;) {
        if (clip->layers[i]->IsEmpty()) clip->layers.erase(clip->layers.begin() + static_cast<long>(i));
    }
    if (clip->GetFrameCount() < frameTotal) {
        auto dummy = std::make_unique<kepLayer>(LayerTypeName(LayerTypeNameId::DummyLayer), 0);
        dummy->InsertFrameClip(std::make_unique<kepFrameClip>(0, static_cast<uint16_t>(frameTotal)), 0, false);
        clip->AddLayer(std::move(dummy));
    }
    clip->SetCurrentLayerIndex(clip->layers.empty() ? -1 : 0);
}
