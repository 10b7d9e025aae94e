// The image-tween record from arbitrary bytes, then frames of two small pictures. The first four
// bytes choose the clip (frame count and index, a few extra feature pairs); the rest is the
// record. A record that reads must write back to the same bytes.
#include "model/binstream.h"
#include "model/image.h"
#include "platform/errors.h"
#include "tween/imagemorph.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/tween/imagetween_fixtures.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::unique_ptr<kepImage> start = [] {
        auto image = std::make_unique<kepImage>();
        image->SetData(imagetween_test::RandomBmp(16, 12, 1), kepImage::kBmp);
        return image;
    }();
    static const std::unique_ptr<kepImage> end = [] {
        auto image = std::make_unique<kepImage>();
        image->SetData(imagetween_test::RandomBmp(12, 16, 2), kepImage::kBmp);
        return image;
    }();
    if (size < 4) return 0;
    const int32_t count = static_cast<int8_t>(data[0]);  // negative and 0 too
    const int32_t index = static_cast<int8_t>(data[1]);
    const int extraPairs = data[2] % 8;
    const uint8_t pictures = data[3];

    CImageMorph morph;
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(size - 4), data + 4);
    try {
        morph.Read(in);
    } catch (const DamagedDataError&) {
        return 0;
    }
    oBinStream out;
    morph.Write(out);
    const std::vector<uint8_t> written = out.ToVector();
    if (written.size() > in.GetPosition() || std::memcmp(written.data(), data + 4, written.size()) != 0) {
        // Only the output size and kind may be tamed on reading: the pairs come back unchanged.
        if (written.size() != in.GetPosition() ||
            std::memcmp(written.data() + 24, data + 4 + 24, written.size() > 24 ? written.size() - 24 : 0) != 0)
            std::abort();
    }
    // Frames of a few hundred pixels at most: the record's own output size is within the morph's
    // limits but could ask for a quarter of a gigabyte.
    if (uint64_t(morph.GetOutputWidth()) * uint64_t(morph.GetOutputHeight()) > 4096) morph.SetOutputSize(0, 0);
    for (int k = 0; k < extraPairs; ++k) {
        const size_t at = 4 + (size_t(k) * 16) % size;
        auto pair = std::make_unique<CImageFeaturePair>();
        pair->start = {int32_t(data[at % size]) * 2, int32_t(data[(at + 1) % size]) * 2};
        pair->end = {int32_t(data[(at + 2) % size]) * 2, int32_t(data[(at + 3) % size]) * 2};
        int32_t idx = 0;
        morph.AddFeaturePair(std::move(pair), &idx, (data[(at + 4) % size] & 1) != 0);
    }
    morph.SetFrameCount(count);
    morph.SetFrameIndex(index);
    const kepImage* a = (pictures & 1) ? start.get() : nullptr;
    const kepImage* b = (pictures & 2) ? end.get() : nullptr;
    if (pictures & 4) std::swap(a, b);
    auto frame = morph.MakeFrameImage(a, b);
    if (frame && frame->GetFormat() != kepImage::kBmp) std::abort();
    return 0;
}
