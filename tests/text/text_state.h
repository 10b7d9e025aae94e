#pragma once
// The bytes of what an edit changes in a text: the layout rectangle and every line as stored.
// Undo must bring back exactly these bytes. Used by the text tests and the rich-data fuzz target.

#include <cstdint>
#include <vector>

#include "model/binstream.h"
#include "text/textobj.h"

namespace texttest {

inline std::vector<uint8_t> EditStateBytes(const kepText& t) {
    oBinStream o;
    o.WriteInt(t.layoutRect.left);
    o.WriteInt(t.layoutRect.top);
    o.WriteInt(t.layoutRect.right);
    o.WriteInt(t.layoutRect.bottom);
    for (const auto& l : t.paragraphs) l->Write(o);
    return o.ToVector();
}

}  // namespace texttest
