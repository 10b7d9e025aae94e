#pragma once
// Filter entries: one bitmap filter of a character key's filter list, with its hidden flag and
// type, and the entry's record in documents.
//
// Record: u8 type; u8 hidden (0 or 1); the filter's fields by type. Colours are u32 0xAARRGGBB,
// blur, angle and distance 16.16 fixed point, strengths 8.8 fixed point, flag bytes as in SWF.
// A bevel stores its highlight colour before its shadow colour; gradient filters store each stop
// as (colour, ratio). A type above 8 has no fields and no filter object.
//
// Thread safety: an entry is used by one thread at a time; const functions may run on several
// threads at once.

#include <cstdint>
#include <memory>

#include "swf/swffilter.h"

class oBinStream;
class iBinStream;

struct kepFilterEntry {
    std::unique_ptr<CSWFFilter> filter;  // null for a type this system has no filter for
    uint32_t hidden = 0;                 // a hidden entry stays in the list but yields no filter
    uint8_t type = 0xFF;                 // 0xFF until set

    kepFilterEntry() = default;
    // An entry holding a clone of the filter, with the filter's type.
    kepFilterEntry(const CSWFFilter& f, uint32_t hiddenFlag);
    std::unique_ptr<kepFilterEntry> Clone() const;
};

void WriteFilterEntry(const kepFilterEntry& entry, oBinStream& out);
// Replaces the entry's filter by a new one of the stored type. Raises DamagedDataError on
// truncated input.
void ReadFilterEntry(kepFilterEntry& entry, iBinStream& in);
