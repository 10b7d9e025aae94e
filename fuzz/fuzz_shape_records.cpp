// The SWF shape-record parser and the shape records of documents. Byte 0 picks the input:
// 0..3 a DefineShape to DefineShape4 tag body, 4 a glyph shape, 5 and 6 a DefineMorphShape and
// DefineMorphShape2 body, 7 a stored shape record (byte 1 picks the document version). Bitmap
// fills find an image at character id 1.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/morphshape.h"
#include "geometry/shape.h"
#include "geometry/shapeparser.h"
#include "model/binstream.h"
#include "model/image.h"
#include "model/library.h"
#include "platform/errors.h"

namespace {

void Exercise(kepShape& s) {
    s.GetRecords();
    RECT r;
    s.GetBounds(r, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
    s.Normalize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return 0;
    kepLibrary lib;
    {
        auto image = std::make_unique<kepImage>();
        image->SetObjectId(1);
        lib.Add(std::move(image));
    }
    kepLibrary* library = &lib;
    const uint8_t kind = data[0] % 8;
    const uint8_t* body = data + 1;
    const uint32_t n = static_cast<uint32_t>(size - 1);
    if (kind < 4) {
        static const uint16_t kCodes[4] = {2, 22, 32, 83};
        std::vector<uint8_t> tag = {0x3F, 0, 0, 0, 0, 0};
        const uint16_t head = static_cast<uint16_t>(kCodes[kind] << 6 | 0x3F);
        tag[0] = static_cast<uint8_t>(head);
        tag[1] = static_cast<uint8_t>(head >> 8);
        tag[2] = static_cast<uint8_t>(n);
        tag[3] = static_cast<uint8_t>(n >> 8);
        tag[4] = static_cast<uint8_t>(n >> 16);
        tag.insert(tag.end(), body, body + n);
        kepShapeParser parser(library);
        std::vector<std::unique_ptr<kepShape>> shapes;
        if (parser.ParseShapeTag(tag.data(), static_cast<uint32_t>(tag.size()), shapes) == 1) {
            for (auto& s : shapes) {
                s->Planarize();
                Exercise(*s);
            }
        }
    } else if (kind == 4) {
        kepShapeParser parser(library);
        std::unique_ptr<kepShape> glyph;
        if (parser.ParseGlyphShape(body, n, glyph) == 1) glyph->GetRecords();
    } else if (kind < 7) {
        kepMorphShape morph;
        morph.SetData(std::vector<uint8_t>(body, body + n));
        morph.SetMorphVersion(kind == 5 ? 1 : 2);
        if (morph.ReadMorphTag(library)) {
            Exercise(morph.StartShape());
            Exercise(morph.EndShape());
        }
    } else {
        static const uint8_t kVersions[][2] = {{2, 60}, {2, 90}, {2, 92}, {2, 93}, {3, 2}};
        const auto& v = kVersions[data[1] % 5];
        iBinStream in(library, 0);
        in.SetVersion(v[0], v[1]);
        in.SetBuffer(n - 1, body + 1);
        kepShape shape;
        try {
            shape.Read(in);
            Exercise(shape);
        } catch (const DamagedDataError&) {
            in.DiscardCreatedObjects();
        }
    }
    return 0;
}
