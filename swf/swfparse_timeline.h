#pragma once
// The reader's per-timeline state (internal to the reader's source files).
//
// Thread safety: as the reader's (swf/swfparse.h): a timeline state belongs to the thread that runs
// the reader.
#include <map>
#include <memory>
#include <string>

#include "swf/swfparse.h"

// The kind counters whose value (before the tag) becomes a tag's serial.
enum SwfKindCounter : int { kSprite, kShape, kButton, kFont, kText, kImage, kSound, kButtonSound, kMorph, kJpegTable,
                            kStreamSound, kExport, kImportPair, kSpare };

struct CSWFParse::Timeline {
    CSWFSpriteTag* tag = nullptr;
    bool isRoot = true;
    uint32_t number = 0xFFFFFFFFu;  // the users value of placements: sprite number, or all ones at the root
    std::map<uint16_t, std::unique_ptr<CSWFCharacter>> displayList;
    std::unique_ptr<CSWFFrame> frame = std::make_unique<CSWFFrame>();
    uint32_t frameIndex = 0;
    std::string indent;
};
