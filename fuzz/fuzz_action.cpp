// The action object's record from arbitrary bytes. The first byte chooses the document layout
// (odd: version 1.0 with its action-tag lists; even: the current one); the rest is the record. A
// record that reads must write back to bytes that read again to the same record. The engine is
// set up as the program sets it up, so a 1.0 record's source is built by the action decompiler.
#include "model/binstream.h"
#include "model/obj.h"
#include "platform/errors.h"
#include "text/text.h"
#include "timeline/action.h"
#include "timeline/timeline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        // What the program registers at start-up (the object kinds, the key hooks and the action
        // decompiler; the texts).
        RegisterTimelineTypes();
        RegisterTextTypes();
        return true;
    }();
    (void)registered;
    if (size < 1 || size > (1u << 20)) return 0;
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(size - 1), data + 1);
    if (data[0] & 1) in.SetVersion(1, 0);
    kepAction a;
    try {
        a.Read(in);
    } catch (const DamagedDataError&) {
        return 0;
    }
    oBinStream out;
    a.Write(out);
    const std::vector<uint8_t> bytes = out.ToVector();
    iBinStream again;
    again.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepAction b;
    try {
        b.Read(again);
    } catch (const DamagedDataError&) {
        std::abort();
    }
    if (!again.AtEnd() || b.records != a.records || b.source != a.source || b.kind != a.kind ||
        b.modelLists.size() != a.modelLists.size())
        std::abort();
    return 0;
}
