#include "swf/swftags.h"

#include <algorithm>
#include <cinttypes>
#include <sstream>

#include "swf/swfwriter.h"

namespace {
const char* const kTagNames[] = {
    "end", "ShowFrame", "DefineShape", "FreeCharacter", "PlaceObject", "RemoveObject", "DefineBits",
    "DefineButton", "JPEGTable", "SetBackgroundColor", "DefineFont", "DefineText", "DoAction",
    "DefineFontInfo", "DefineSound", "StartSound", nullptr, "DefineButtonSound", "SoundStreamHead",
    "SoundStreamBlock", "DefineBitsLossless", "DefineBitsJPEG2", "DefineShape2", "DefineButtonCxform",
    "Protect", "PathsArePostScript", "PlaceObject2", nullptr, "RemoveObject2", "SyncFrame", nullptr,
    "FreeAll", "DefineShape3", "DefineText2", "DefineButton2", "DefineBitsJPEG3", "DefineBitsLossless2",
    "DefineEditText", "DefineVideo", "DefineSprite", "NameCharacter", "SerialNumber", "DefineTextFormat",
    "FrameLabel", nullptr, "SoundStreamHead2", "DefineMorphShape", "FrameTag", "DefineFont2", "GenCommand",
    "DefineCommandObj", "CharacterSet", "FontRef", nullptr, nullptr, nullptr, "ExportAssets", "ImportAssets",
    "EnableDebugger", "DoInitAction", "VideoStreamHead", "VideoStreamBlock", "DefineFontInfo2", "DebugID",
    "EnableDebugger2", "ScriptLimits", "SetTabIndex", nullptr, nullptr, "stagFileAttributes", "PlaceObject3",
    "ImportAssets2", nullptr, "DefineFontAlignZones", "CSMTextSettings", "DefineFont3", "SymbolClass",
    "MetaData", "ScalingGrid", nullptr, nullptr, nullptr, "DoABC", "DefineShape4", "DefineMorphShape2",
    nullptr, "DefineScene", "DefineBinaryData", "DefineFontName", "StartSound2", "DefineBitsJPEG3",
    "DefineFont4",
};
constexpr size_t kNamedCodes = sizeof kTagNames / sizeof kTagNames[0];

std::string Indent(uint32_t depth) { return std::string(std::min<uint32_t>(depth, 32), '\t'); }
}  // namespace

CSWFTag::CSWFTag(uint16_t id_, SwfTag code_, uint16_t serial_, uint32_t offset, uint32_t size)
    : id(id_), code(code_), serial(serial_), recordOffset(offset), recordSize(size) {}

CSWFTag* CSWFTag::FindTag(uint16_t wanted, bool recursive) {
    if (id == wanted) return this;
    if (auto it = dictionary.find(wanted); it != dictionary.end()) return it->second;
    if (!recursive) {
        for (CSWFTag* c : children) {
            if (c->id == wanted) return c;
        }
        return nullptr;
    }
    // Depth first in child order; links may form cycles, so every tag is entered once.
    std::set<const CSWFTag*> seen{this};
    std::vector<CSWFTag*> stack(children.rbegin(), children.rend());
    while (!stack.empty()) {
        CSWFTag* t = stack.back();
        stack.pop_back();
        if (!seen.insert(t).second) continue;
        if (t->id == wanted) return t;
        if (auto it = t->dictionary.find(wanted); it != t->dictionary.end()) return it->second;
        stack.insert(stack.end(), t->children.rbegin(), t->children.rend());
    }
    return nullptr;
}

CSWFTag* CSWFTag::FindTagByIdAndCode(uint16_t wanted, SwfTag wantedCode, bool recursive) {
    const SwfTag low = ToSwfTag(TagCodeNumber(wantedCode) & 0xFF);
    auto matches = [&](const CSWFTag* t) { return t->id == wanted && t->code == low; };
    if (matches(this)) return this;
    std::set<const CSWFTag*> seen{this};
    for (CSWFTag* c : children) {
        if (matches(c)) return c;
        if (!recursive) continue;
        std::vector<CSWFTag*> stack{c};
        seen.insert(c);
        while (!stack.empty()) {
            CSWFTag* t = stack.back();
            stack.pop_back();
            if (t != c && matches(t)) return t;
            for (auto it = t->children.rbegin(); it != t->children.rend(); ++it) {
                if (seen.insert(*it).second) stack.push_back(*it);
            }
        }
    }
    return nullptr;
}

void CSWFTag::AddChild(CSWFTag* tag) {
    if (tag == nullptr) return;
    if (tag->id != 0) dictionary.emplace(tag->id, tag);
    children.push_back(tag);
}

bool CSWFTag::HasChild(const CSWFTag* tag) const {
    return std::find(children.begin(), children.end(), tag) != children.end();
}

void CSWFTag::CollectTags(std::vector<CSWFTag*>& out) const {
    // Post-order walk without recursion; links may form cycles, so every tag is entered once.
    std::set<const CSWFTag*> entered(out.begin(), out.end());
    entered.insert(this);
    struct Item {
        CSWFTag* tag;
        size_t next;
    };
    std::vector<Item> stack;
    for (CSWFTag* c : children) {
        if (!entered.insert(c).second) continue;
        stack.push_back({c, 0});
        while (!stack.empty()) {
            Item& top = stack.back();
            if (top.next < top.tag->children.size()) {
                CSWFTag* k = top.tag->children[top.next++];
                if (entered.insert(k).second) stack.push_back({k, 0});
            } else {
                out.push_back(top.tag);
                stack.pop_back();
            }
        }
    }
}

const char* CSWFTag::GetTagName(uint32_t code) {
    if (code < kNamedCodes && kTagNames[code] != nullptr) return kTagNames[code];
    return "unknown";
}

std::string CSWFTag::GetKindName() const {
    switch (code) {
        case SwfTag::DefineShape: case SwfTag::DefineShape2: case SwfTag::DefineShape3:
        case SwfTag::DefineShape4: return "shape";
        case SwfTag::DefineMorphShape: case SwfTag::DefineMorphShape2: return "mshape";
        case SwfTag::JPEGTables: return "jtable";
        case SwfTag::DefineBits: case SwfTag::DefineBitsLossless: case SwfTag::DefineBitsJPEG2:
        case SwfTag::DefineBitsJPEG3: case SwfTag::DefineBitsLossless2: case SwfTag::DefineBitsJPEG4: return "image";
        case SwfTag::DefineSound: return "sound";
        case SwfTag::SoundStreamHead: case SwfTag::SoundStreamHead2: return "streamsound";
        case SwfTag::SoundStreamBlock: return "streamsound_block";
        case SwfTag::DefineButtonSound: return "bsound";
        case SwfTag::DefineFont: case SwfTag::DefineFontInfo: case SwfTag::DefineFont2: case SwfTag::DefineFont3:
        case SwfTag::DefineFontInfo2: return "font";
        case SwfTag::DefineText: case SwfTag::DefineText2: case SwfTag::DefineEditText: return "text";
        case SwfTag::CSMTextSettings: return "CSM text settings";
        case SwfTag::DefineSprite: return "sprite";
        case SwfTag::DefineButton: case SwfTag::DefineButton2: return "button";
        case SwfTag::ShowFrame: return "frame";
        case SwfTag::DefineButtonCxform: return "bcxform";
        case SwfTag::DefineTextFormat: return "tformat";
        case SwfTag::DefineCommandObj: return "command";
        case SwfTag::DefineVideo: return "video";
        case SwfTag::DefineVideoStream: case SwfTag::VideoFrame: return "streamvideo";
        case SwfTag::ExportAssets: return "Export Assets";
        case SwfTag::ImportAssets: case SwfTag::ImportAssets2: return "import assets";
        case SwfTag::FileAttributes: return "File Attributes";
        case SwfTag::DefineFontAlignZones: return "font align zones";
        case SwfTag::Metadata: return "Meta Data";
        case SwfTag::DefineScalingGrid: return "9 slice scaling grid";
        default: return TagCodeNumber(code) < 255 ? GetTagName(code) : "unknown";
    }
}

uint8_t CSWFTag::GetKindNumber() const {
    switch (code) {
        case SwfTag::DefineShape: case SwfTag::DefineShape2: case SwfTag::DefineShape3:
        case SwfTag::DefineShape4: return 0;
        case SwfTag::DefineMorphShape: case SwfTag::DefineMorphShape2: return 1;
        case SwfTag::JPEGTables: return 2;
        case SwfTag::DefineBits: case SwfTag::DefineBitsLossless: case SwfTag::DefineBitsJPEG2:
        case SwfTag::DefineBitsJPEG3: case SwfTag::DefineBitsLossless2: case SwfTag::DefineBitsJPEG4: return 3;
        case SwfTag::DefineSound: return 4;
        case SwfTag::SoundStreamHead: case SwfTag::SoundStreamHead2: return 5;
        case SwfTag::SoundStreamBlock: return 6;
        case SwfTag::DefineButtonSound: return 7;
        case SwfTag::DefineFont: case SwfTag::DefineFontInfo: case SwfTag::DefineFont2:
        case SwfTag::DefineFont3: return 8;
        case SwfTag::DefineText: case SwfTag::DefineText2: case SwfTag::DefineEditText: return 9;
        case SwfTag::CSMTextSettings: return 10;
        case SwfTag::DefineSprite: return 11;
        case SwfTag::DefineButton: case SwfTag::DefineButton2: return 12;
        case SwfTag::ShowFrame: return 13;
        case SwfTag::DefineButtonCxform: return 14;
        case SwfTag::DefineTextFormat: return 15;
        case SwfTag::DefineCommandObj: return 16;
        case SwfTag::DefineVideo: return 17;
        case SwfTag::DefineVideoStream: return 18;
        case SwfTag::VideoFrame: return 19;
        case SwfTag::DefineBinaryData: return 20;
        default: return 21;
    }
}

std::string CSWFTag::GetDisplayName(bool withSpace, bool withName) const {
    std::string s = GetKindName();
    if (withSpace) s += ' ';
    uint32_t number = id;
    if (code == SwfTag::ShowFrame) {
        number = uint32_t{serial} + 1;
    } else if (code == SwfTag::ExportAssets || code == SwfTag::ImportAssets || code == SwfTag::ImportAssets2 || code == SwfTag::SoundStreamHead || code == SwfTag::SoundStreamHead2) {
        number = serial;
    }
    s += std::to_string(number);
    if (withName && !name.empty()) s += " (" + name + ")";
    return s;
}

void CSWFTag::AddProperty(const std::string& n, const std::string& value) {
    propertyNames.push_back(n);
    propertyValues.push_back(value);
}

void CSWFTag::AddProperty(const std::string& n, int64_t value) { AddProperty(n, std::to_string(value)); }

void CSWFTag::AddProperty(const std::string& n, double value) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << value;
    AddProperty(n, os.str());
}

void CSWFTag::SetProperty(const std::string& n, const std::string& value) {
    for (size_t i = 0; i < propertyNames.size(); ++i) {
        if (propertyNames[i] == n) {
            propertyValues[i] = value;
            return;
        }
    }
    AddProperty(n, value);
}

const std::string* CSWFTag::GetProperty(const std::string& n) const {
    for (size_t i = 0; i < propertyNames.size(); ++i) {
        if (propertyNames[i] == n) return &propertyValues[i];
    }
    return nullptr;
}

void CSWFTag::DumpTree(FILE* stream, uint32_t depth) const {
    if (stream == nullptr) return;
    // Iterative with a visited set: links may form cycles.
    struct Item {
        const CSWFTag* tag;
        uint32_t depth;
        size_t next;
    };
    std::set<const CSWFTag*> onPath;
    std::vector<Item> stack{{this, depth, 0}};
    onPath.insert(this);
    std::fprintf(stream, "%s//%-4u          %-15s          %u\n", Indent(depth).c_str(), unsigned{id},
                 GetTagName(code), unsigned{serial});
    if (!children.empty()) {
        std::fprintf(stream, "%s//////////////// %s%u begin ////////////////\n", Indent(depth).c_str(),
                     GetKindName().c_str(), unsigned{id});
    }
    while (!stack.empty()) {
        Item& top = stack.back();
        const std::string ind = Indent(top.depth);
        if (top.next < top.tag->children.size()) {
            const CSWFTag* k = top.tag->children[top.next++];
            const uint32_t d = std::min<uint32_t>(top.depth + 1, 32);
            std::fprintf(stream, "%s//%-4u          %-15s          %u\n", Indent(d).c_str(), unsigned{k->id},
                         GetTagName(k->code), unsigned{k->serial});
            if (!k->children.empty() && onPath.insert(k).second) {
                std::fprintf(stream, "%s//////////////// %s%u begin ////////////////\n", Indent(d).c_str(),
                             k->GetKindName().c_str(), unsigned{k->id});
                stack.push_back({k, d, 0});
            }
        } else {
            if (!top.tag->children.empty()) {
                std::fprintf(stream, "%s//////////////// %s%u end  ////////////////\n", ind.c_str(),
                             top.tag->GetKindName().c_str(), unsigned{top.tag->id});
            }
            onPath.erase(top.tag);
            stack.pop_back();
        }
    }
}

CSWFTag* CSWFTag::FindSoundStreamHead() const {
    for (CSWFTag* c : children) {
        if (c->code == SwfTag::SoundStreamHead || c->code == SwfTag::SoundStreamHead2) return c;
    }
    return nullptr;
}

uint32_t CSWFTag::CountSoundStreamHeads() const {
    return static_cast<uint32_t>(
        std::count_if(children.begin(), children.end(), [](const CSWFTag* c) { return c->code == SwfTag::SoundStreamHead || c->code == SwfTag::SoundStreamHead2; }));
}

uint32_t CSWFTag::CountSoundStreamHead1() const {
    return static_cast<uint32_t>(
        std::count_if(children.begin(), children.end(), [](const CSWFTag* c) { return c->code == SwfTag::SoundStreamHead; }));
}

CSWFTag* CSWFTag::FindVideoStream(uint16_t wanted) const {
    for (CSWFTag* c : children) {
        if (c->code == SwfTag::DefineVideoStream && c->id == wanted) return c;
    }
    return nullptr;
}

// ---- display list ----

CSWFCharacterVal::CSWFCharacterVal(uint16_t d, uint16_t c, uint16_t r, uint16_t cd)
    : hasRatio(r != 0), hasClipDepth(cd != 0), depth(d), characterId(c), ratio(r), clipDepth(cd) {}

std::shared_ptr<CSWFCharacterVal> CSWFCharacterVal::Copy() const {
    auto v = std::make_shared<CSWFCharacterVal>(depth, characterId, ratio, clipDepth);
    v->hasRatio = hasRatio;
    v->hasClipDepth = hasClipDepth;
    v->name = name;
    v->matrix = matrix;
    v->cxform = cxform;
    v->clipActionLength = clipActionLength;
    v->clipActions = clipActions;
    v->clipActionVersion = clipActionVersion;
    v->filters = CloneFilters(filters);
    v->blendMode = blendMode;
    v->cacheAsBitmap = cacheAsBitmap;
    v->visible = visible;
    return v;
}

std::unique_ptr<FCTPlaceObject2> CSWFCharacterVal::ToPlaceObject2(bool withActions) const {
    const int32_t* m = matrix.m;
    const bool hasScale = !(m[0] == 0x10000 && m[3] == 0x10000);
    const bool hasRotate = m[1] != 0 || m[2] != 0;
    std::unique_ptr<FMatrix> fm;
    if (hasScale || hasRotate || m[4] != 0 || m[5] != 0) {
        fm = std::make_unique<FMatrix>(hasScale, m[0], m[3], hasRotate, m[1], m[2], m[4], m[5]);
    }
    const int16_t* c = cxform.c;
    std::unique_ptr<FCXFormWAlpha> fc;
    if (c[0] != 0x100 || c[2] != 0x100 || c[4] != 0x100 || c[6] != 0x100 || c[1] != 0 || c[3] != 0 || c[5] != 0 ||
        c[7] != 0) {
        fc = std::make_unique<FCXFormWAlpha>(true, true, c[2], c[4], c[6], c[0], c[3], c[5], c[7], c[1]);
    }
    std::unique_ptr<FString> fn;
    if (!name.empty()) fn = std::make_unique<FString>(name);
    auto p = std::make_unique<FCTPlaceObject2>(hasClipDepth, hasRatio, true, false, depth, characterId, std::move(fm),
                                               std::move(fc), ratio, std::move(fn), clipDepth);
    if (withActions && clipActions != nullptr && clipActionVersion >= 6) {
        p->SetClipActionBytes(clipActions, clipActionLength);
    }
    return p;
}

std::unique_ptr<CSWFCharacter> CSWFCharacter::Clone() const {
    return std::make_unique<CSWFCharacter>(OwnsValues() ? values->Copy() : values, newPlacement, changedValues);
}

// ---- frames and timelines ----

void CSWFFrame::AddCharacter(std::unique_ptr<CSWFCharacter> c) {
    if (c->newPlacement && !c->values->name.empty()) hasNamedPlacement = true;
    characters.push_back(std::move(c));
}

const char* CSWFFrame::GetFrameLabel() const {
    for (const auto& t : controlTags) {
        if (t->code == SwfTag::FrameLabel) return t->name.c_str();
    }
    return nullptr;
}

void CSWFSpriteTag::AddFrame(std::unique_ptr<CSWFFrame> frame) {
    frame->owner = this;
    if (frame->hasActions) hasActions = true;
    frames.push_back(std::move(frame));
}
