#pragma once
// The parsed tag model: what the SWF reader makes of a movie. Tag objects refer to their record
// (header included) in the reader's buffer by offset and size; on top of that each carries what
// its reader extracted (bounds, name, properties, dependencies, users). Timelines (the root,
// sprites, buttons) hold frames with their control tags, display-list snapshots and action blocks.
//
// Ownership: the reader owns every definition tag (the root's children); the children of any
// other tag are links. Timelines own their frames; frames own their control tags, display-list
// entries and action blocks. Display-list entries of consecutive frames share one values record
// (shared ownership) until a placement changes it.
//
// Thread safety: the tag model is not changed once the reader has built it; its const functions may
// run on several threads at once while nothing changes it. GetTagName may run concurrently.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "swf/actionsegment.h"
#include "swf/swffilter.h"
#include "swf/swfrecords.h"
#include "swf/swfwriter.h"
#include "swf/tagcodes.h"

// The code the reader gives the root timeline's tag (no tag of the format has it).
inline constexpr SwfTag kSwfRootTimelineCode = ToSwfTag(255);

class CSWFTag {
public:
    CSWFTag(uint16_t id, SwfTag code, uint16_t serial, uint32_t recordOffset, uint32_t recordSize);
    virtual ~CSWFTag() = default;
    CSWFTag(const CSWFTag&) = delete;
    CSWFTag& operator=(const CSWFTag&) = delete;

    CSWFTag* FindTag(uint16_t id, bool recursive);
    CSWFTag* FindTagByIdAndCode(uint16_t id, SwfTag code, bool recursive);
    void AddChild(CSWFTag* tag);
    bool HasChild(const CSWFTag* tag) const;
    // Every reachable tag once, each after the tags it contains.
    void CollectTags(std::vector<CSWFTag*>& out) const;

    static const char* GetTagName(uint32_t code);
    static const char* GetTagName(SwfTag code) { return GetTagName(TagCodeNumber(code)); }
    std::string GetKindName() const;
    uint8_t GetKindNumber() const;
    std::string GetDisplayName(bool withSpace, bool withName) const;

    void AddProperty(const std::string& name, const std::string& value);
    void AddProperty(const std::string& name, const char* value) { AddProperty(name, std::string(value)); }
    void AddProperty(const std::string& name, int64_t value);
    void AddProperty(const std::string& name, int32_t value) { AddProperty(name, int64_t{value}); }
    void AddProperty(const std::string& name, uint32_t value) { AddProperty(name, int64_t{value}); }
    void AddProperty(const std::string& name, double value);
    void AddProperty(const std::string& name, bool value) { AddProperty(name, std::string(value ? "yes" : "no")); }
    void SetProperty(const std::string& name, const std::string& value);
    // The value of the first property of that name, or null (for listings and their tests; other
    // code reads the typed members below).
    const std::string* GetProperty(const std::string& name) const;

    void DumpTree(FILE* stream, uint32_t depth) const;

    CSWFTag* FindSoundStreamHead() const;
    uint32_t CountSoundStreamHeads() const;
    uint32_t CountSoundStreamHead1() const;
    CSWFTag* FindVideoStream(uint16_t id) const;

    uint16_t id;
    SwfTag code;
    uint16_t serial;
    std::string name;
    SwfRect bounds;
    std::vector<std::string> propertyNames;
    std::vector<std::string> propertyValues;
    std::vector<CSWFTag*> children;        // links (the root's children are owned by the reader)
    std::map<uint16_t, CSWFTag*> dictionary;
    std::set<uint16_t> dependencies;
    std::set<uint32_t> users;
    bool hasGrid = false;
    SwfRect grid;
    // What other code reads of a tag; the property lists above are for listings only.
    std::string fontName;             // DefineFont2/3/4, DefineFontInfo(2), DefineFontName: the font's name
    bool exportInFirstFrame = false;  // ExportAssets: exported before the first frame needs the symbols
    uint32_t recordOffset;
    uint32_t recordSize;
};

// The values of one display-list entry.
class CSWFCharacterVal {
public:
    CSWFCharacterVal(uint16_t depth, uint16_t characterId, uint16_t ratio, uint16_t clipDepth);
    virtual ~CSWFCharacterVal() = default;
    // Every field copied except the class name; filters cloned, clip-action bytes shared.
    std::shared_ptr<CSWFCharacterVal> Copy() const;

    void SetName(std::string n) { name = std::move(n); }
    void SetMatrix(const SwfMatrix& m) { matrix = m; }
    void SetCxform(const SwfCxform& c) { cxform = c; }
    void SetClipActions(uint32_t length, const uint8_t* start) {
        clipActionLength = length;
        clipActions = start;
    }
    void ClearFilters() { filters.clear(); }
    // The writer's placement record for these values (clip actions only with withActions, and
    // only when they are in the form of version 6 and later).
    std::unique_ptr<FCTPlaceObject2> ToPlaceObject2(bool withActions) const;

    bool hasRatio;
    bool hasClipDepth;
    uint16_t depth;
    uint16_t characterId;
    uint16_t ratio;
    uint16_t clipDepth;
    std::string name;
    SwfMatrix matrix;
    SwfCxform cxform;
    uint32_t clipActionLength = 0;
    const uint8_t* clipActions = nullptr;
    uint8_t clipActionVersion = 6;  // SWF version of the movie the clip-action bytes come from
    SwfFilterList filters;
    uint8_t blendMode = 0;
    bool cacheAsBitmap = false;
    std::string className;
    bool visible = true;

    CSWFCharacterVal(const CSWFCharacterVal&) = delete;
    CSWFCharacterVal& operator=(const CSWFCharacterVal&) = delete;
};

// One display-list entry: flags and (shared) values.
class CSWFCharacter {
public:
    CSWFCharacter(std::shared_ptr<CSWFCharacterVal> values, bool newPlacement, bool changedValues)
        : newPlacement(newPlacement), changedValues(changedValues), values(std::move(values)) {}
    virtual ~CSWFCharacter() = default;
    // Same flags; values copied when either flag is set, shared otherwise.
    std::unique_ptr<CSWFCharacter> Clone() const;
    bool OwnsValues() const { return newPlacement || changedValues; }

    bool newPlacement;
    bool changedValues;
    std::shared_ptr<CSWFCharacterVal> values;
};

class CSWFPlaceObjTag final : public CSWFTag {
public:
    using CSWFTag::CSWFTag;
    uint16_t flags = 0;
    uint16_t depth = 0;
    uint16_t characterId = 0;
    SwfMatrix matrix;
    SwfCxform cxform;
    uint16_t ratio = 0;
    std::string instanceName;
    uint16_t clipDepth = 0;
    std::string className;
};

class CSWFSpriteTag;

class CSWFFrame {
public:
    virtual ~CSWFFrame() = default;
    void AddTag(std::unique_ptr<CSWFTag> tag) { controlTags.push_back(std::move(tag)); }
    void AddCharacter(std::unique_ptr<CSWFCharacter> c);
    void AddAction(std::unique_ptr<CSWFActionSegment> a) {
        hasActions = true;
        actions.push_back(std::move(a));
    }
    // The name of the first FrameLabel tag, or null.
    const char* GetFrameLabel() const;

    uint32_t recordOffset = 0;
    uint32_t recordSize = 0;
    bool hasActions = false;
    bool hasNamedPlacement = false;
    uint32_t frameNumber = 0;
    CSWFTag* soundStreamHead = nullptr;
    std::vector<std::unique_ptr<CSWFTag>> controlTags;
    std::vector<std::unique_ptr<CSWFCharacter>> characters;
    std::vector<std::unique_ptr<CSWFActionSegment>> actions;
    CSWFSpriteTag* owner = nullptr;
};

class CSWFSpriteTag final : public CSWFTag {
public:
    using CSWFTag::CSWFTag;
    void AddFrame(std::unique_ptr<CSWFFrame> frame);
    void AddAction(std::unique_ptr<CSWFActionSegment> a) {
        hasActions = true;
        actions.push_back(std::move(a));
    }
    bool HasActions() const { return hasActions; }

    std::vector<std::unique_ptr<CSWFFrame>> frames;
    std::vector<std::unique_ptr<CSWFActionSegment>> actions;
    bool hasActions = false;
};
