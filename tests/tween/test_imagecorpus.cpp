// Real pictures: every bitmap of the SWF files in the shared corpus morphs into the next one over
// five frames with eight feature pairs; the first frame is the start picture and the last frame
// (at the end picture's size) the end picture, pixel for pixel.
#include "tween/imagemorph.h"

#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "model/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

struct Tag {
    uint16_t code;
    Bytes body;
};

// The top-level tags of an uncompressed or zlib-compressed SWF file; empty for other forms.
std::vector<Tag> ReadTags(const Bytes& file) {
    std::vector<Tag> tags;
    if (file.size() < 8) return tags;
    Bytes swf;
    const uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | uint32_t{file[7]} << 24;
    if (file[0] == 'F') {
        swf = file;
    } else if (file[0] == 'C' && total < (64u << 20)) {
        swf.assign(total, 0);
        std::copy(file.begin(), file.begin() + 8, swf.begin());
        uLongf len = total - 8;
        uncompress(swf.data() + 8, &len, file.data() + 8, file.size() - 8);
        swf.resize(8 + len);
    } else {
        return tags;
    }
    if (swf.size() < 9) return tags;
    const size_t rectBits = 5 + 4 * (swf[8] >> 3);
    size_t pos = 8 + (rectBits + 7) / 8 + 4;
    while (pos + 2 <= swf.size()) {
        const uint16_t head = static_cast<uint16_t>(swf[pos] | swf[pos + 1] << 8);
        pos += 2;
        size_t len = head & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > swf.size()) break;
            len = swf[pos] | swf[pos + 1] << 8 | swf[pos + 2] << 16 | size_t{swf[pos + 3]} << 24;
            pos += 4;
        }
        if (len > swf.size() - pos) break;
        tags.push_back({static_cast<uint16_t>(head >> 6), Bytes(swf.begin() + pos, swf.begin() + pos + len)});
        pos += len;
        if ((head >> 6) == 0) break;
    }
    return tags;
}

bool IsJpeg(const uint8_t* p, size_t n) { return n >= 4 && p[0] == 0xFF && (p[1] == 0xD8 || p[1] == 0xD9); }

// Every bitmap definition of one file as an image object (JPEG, PNG or BMP data).
void CollectImages(const Bytes& file, std::vector<std::unique_ptr<kepImage>>& images) {
    Bytes tables;
    for (const Tag& t : ReadTags(file)) {
        const Bytes& b = t.body;
        Bytes data;
        int32_t format = kepImage::kNone;
        if (t.code == 8) {
            tables = b;
        } else if ((t.code == 6 || t.code == 21) && b.size() > 2 && IsJpeg(b.data() + 2, b.size() - 2)) {
            const bool ok = t.code == 6 ? !tables.empty() && JoinJpegTables(tables.data(), tables.size(), b.data() + 2,
                                                                            b.size() - 2, data)
                                        : RepairSwfJpeg(b.data() + 2, b.size() - 2, data);
            if (ok) format = kepImage::kJpeg;
        } else if ((t.code == 35 || t.code == 90) && b.size() > 6) {
            const uint32_t alphaAt = b[2] | b[3] << 8 | b[4] << 16 | uint32_t{b[5]} << 24;
            const size_t start = t.code == 90 ? 8 : 6;
            if (alphaAt <= b.size() - start && IsJpeg(b.data() + start, alphaAt) &&
                ConvertJpegAlphaToPng(b.data() + start, alphaAt, b.data() + start + alphaAt,
                                      b.size() - start - alphaAt, data))
                format = kepImage::kPng;
        } else if ((t.code == 20 || t.code == 36) && b.size() > 7) {
            const uint8_t f = b[2];
            const uint32_t w = b[3] | b[4] << 8, h = b[5] | b[6] << 8;
            const uint32_t bpp = f == 3 ? 1 : f == 4 ? 2 : 4;
            const uint32_t tableSize = f == 3 ? b[7] : 0;
            const size_t at = f == 3 ? 8 : 7;
            if (t.code == 20 && BuildDibFromLossless(b.data() + at, b.size() - at, w, h, bpp, tableSize, false, data))
                format = kepImage::kBmp;
            if (t.code == 36 && ConvertLossless2ToPng(b.data() + at, b.size() - at, w, h, bpp, tableSize, data))
                format = kepImage::kPng;
        }
        if (format == kepImage::kNone) continue;
        auto image = std::make_unique<kepImage>();
        image->SetData(std::move(data), format);
        images.push_back(std::move(image));
    }
}

// A decoded picture's pixels, top row first.
std::vector<uint32_t> Pixels(const kepImage& image) {
    const auto bitmap = image.DecodeBitmap(false);
    return bitmap ? bitmap->pixels : std::vector<uint32_t>{};
}

}  // namespace

TEST(ImageCorpus, EveryBitmapMorphsIntoTheNext) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".swf") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::unique_ptr<kepImage>> images;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        CollectImages(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), images);
    }
    // Only pictures that decode take part (a few corpus files hold deliberately broken ones).
    std::erase_if(images, [](const auto& image) { return Pixels(*image).empty(); });
    if (images.size() < 2) GTEST_SKIP() << "fewer than two bitmaps in the corpus";
    std::mt19937 rng(5);
    size_t morphs = 0;
    for (size_t k = 0; k + 1 < images.size(); ++k) {
        const kepImage& a = *images[k];
        const kepImage& b = *images[k + 1];
        SCOPED_TRACE("bitmap " + std::to_string(k));
        CImageMorph morph;
        ASSERT_TRUE(morph.SetSource(&a, true));
        ASSERT_TRUE(morph.SetSource(&b, false));
        for (int n = 0, tries = 0; n < 8 && tries < 100; ++tries) {
            auto pair = std::make_unique<CImageFeaturePair>();
            pair->start = {int32_t(rng() % (a.GetWidth() * 32u)), int32_t(rng() % (a.GetHeight() * 32u))};
            pair->end = {int32_t(rng() % (b.GetWidth() * 32u)), int32_t(rng() % (b.GetHeight() * 32u))};
            n += morph.AddFeaturePair(std::move(pair), nullptr) != nullptr;
        }
        morph.SetFrameCount(5);
        for (int32_t i = 0; i <= 5; ++i) {
            morph.SetFrameIndex(i);
            auto frame = morph.MakeFrameImage(&a, &b);
            ASSERT_TRUE(frame) << i;
            EXPECT_EQ(frame->GetWidth(), a.GetWidth());
            EXPECT_EQ(frame->GetHeight(), a.GetHeight());
            if (i == 0) {
                EXPECT_TRUE(Pixels(*frame) == Pixels(a));
            }
        }
        morph.SetOutputSize(b.GetWidth(), b.GetHeight());
        auto last = morph.MakeFrameImage(&a, &b);
        ASSERT_TRUE(last);
        EXPECT_TRUE(Pixels(*last) == Pixels(b));
        ++morphs;
    }
    std::printf("%zu morphs of %zu bitmaps\n", morphs, images.size());
}
