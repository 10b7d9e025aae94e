#pragma once
// kepAction keeps the script of an imported movie: the raw SWF action byte code of a frame, a
// button, a placed clip or an init block, and the readable source text decompiled from it.
// Documents of version 1.0 stored actions as action-tag lists (timeline/actiontags.h); those are
// read and printed under a fixed header. An action is never a shared library object: its owner
// (frame clip, button, character key, movie clip) writes it inline.
//
// Thread safety: an action is used by one thread at a time; const functions may run on several
// threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/obj.h"
#include "timeline/actiontags.h"

struct kepActionRecord {
    std::vector<uint8_t> bytes;
    uint32_t condition = 0;  // button condition bits or clip-event flags; 0 for frame and init actions
    uint8_t option = 0;      // key code of a key-press event, or an init action's option
    bool init = false;
    bool operator==(const kepActionRecord&) const = default;
};

class kepAction : public kepComponent {
public:
    enum Kind : uint8_t { kFrame = 1, kButton = 2, kClipEvent = 3, kInit = 4 };

    kepAction() : kepComponent(kepObjAction) {}

    // The record: the base record, u8 kind, u32 SWF version, u32 record count and the records
    // (block, u32 condition, u8 option, bool init), u32 model-list count and the lists, bool
    // from-model, bool defines-class, the source string.
    void Write(oBinStream& out) override;
    // Version 1.0 documents carry no flags and no source: the source is built from the records
    // and the lists. Damaged data raises DamagedDataError.
    void Read(iBinStream& in) override;
    int32_t CopyTo(kepObj* target) const override;
    std::unique_ptr<kepObj> Clone() const override;
    std::unique_ptr<kepAction> CloneAction() const;

    // Rebuilds the source from the records through the installed decompiler (RegisterTimelineTypes
    // installs the real one) and keeps the class the last record defines. Throws nothing: a
    // record whose decompiling fails keeps the text written so far and ends with a comment line
    // saying decompiling stopped there.
    void DecompileActions();
    // Decompiles, then appends the lists' text under the version-1.0 header.
    void BuildSourceText();

    uint8_t kind = kFrame;
    uint32_t swfVersion = 6;
    std::vector<kepActionRecord> records;
    std::vector<std::unique_ptr<CSWFActionList>> modelLists;
    std::string source;
    bool fromModel = true;
    bool definesClass = false;
    bool lastClassFound = false;
    std::string lastClassName;
};
