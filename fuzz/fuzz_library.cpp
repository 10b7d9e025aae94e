// Reads a library section from arbitrary bytes. Input: the document version (major byte, minor
// byte), then the section. Whatever reads cleanly is written back and read again. The same bytes
// also go through the gradient reader and the bare object-record reader.
#include <cstddef>
#include <cstdint>

#include "model/binstream.h"
#include "model/gradient.h"
#include "model/library.h"
#include "platform/errors.h"
#include "tests/model/test_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        modeltest::RegisterTestObjectTypes();
        modeltest::RegisterLegacyStandIns();
        return true;
    }();
    (void)registered;
    if (size < 2 || size - 2 > UINT32_MAX) return 0;

    for (int reader = 0; reader < 2; ++reader) {
        iBinStream in;
        in.SetVersion(data[0], data[1]);
        in.SetBuffer(static_cast<uint32_t>(size - 2), data + 2);
        try {
            if (reader == 0) {
                kepGradient g;
                g.Read(in);
            } else {
                kepObj obj(kepObjShapeClip);
                obj.Read(in);
            }
        } catch (const DamagedDataError&) {
        }
    }

    kepLibrary lib;
    iBinStream in(&lib, 0);
    in.SetVersion(data[0], data[1]);
    in.SetBuffer(static_cast<uint32_t>(size - 2), data + 2);
    if (!ReadLibrarySection(lib, in)) return 0;

    oBinStream out;
    lib.Write(out);
    const std::vector<uint8_t> bytes = out.ToVector();
    kepLibrary again;
    iBinStream in2(&again, 0);
    in2.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    if (!ReadLibrarySection(again, in2) || again.GetCount() != lib.GetCount()) __builtin_trap();
    return 0;
}
