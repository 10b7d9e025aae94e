// Real pictures: every bitmap of the SWF files in the shared corpus morphs into the next one over
// five frames with eight feature pairs; the first frame is the start picture and the last frame
// (at the end picture's size) the end picture, pixel for pixel.
#include "tween/imagemorph.h"

#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "model/image.h"

#include <gtest/gtest.h>

#include "tests/support/swf_tags.h"
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

using Tag = swftest::FileTag;

std::vector<Tag> ReadTags(const Bytes& file) { return swftest::ReadFileTags(file); }

// The second marker byte may also be D9 because some SWF files put a stray FF D9 in front of the
// real FF D8 start marker.
bool IsJpeg(const uint8_t* p, size_t n) { return n >= 4 && p[0] == 0xFF && (p[1] == 0xD8 || p[1] == 0xD9); }

// Every bitmap definition of one file as an image object (JPEG, PNG or BMP data).
void CollectImages(const Bytes& file, std::vector<std::unique_ptr<kepImage>>& images) {
    // Holds the latest tag 8 body of this file, which later tag 6 bodies need to be complete, so
    // the tags must be taken in file order.
    Bytes tables;
    for (const Tag& t : ReadTags(file)) {
        const Bytes& b = t.body;
        Bytes data;
        int32_t format = kepImage::kNone;
        if (t.code == 8) {
            tables = b;
        } else if ((t.code == 6 || t.code == 21) && b.size() > 2 && IsJpeg(b.data() + 2, b.size() - 2)) {
            // The first two bytes of the body are the character id. A tag 6 with no tables before
            // it leaves ok false and is dropped below.
            const bool ok = t.code == 6 ? !tables.empty() && JoinJpegTables(tables.data(), tables.size(), b.data() + 2,
                                                                            b.size() - 2, data)
                                        : RepairSwfJpeg(b.data() + 2, b.size() - 2, data);
            if (ok) format = kepImage::kJpeg;
        } else if ((t.code == 35 || t.code == 90) && b.size() > 6) {
            // Length of the JPEG part, little-endian after the id; the alpha data follow at start
            // + alphaAt. Widening b[5] first keeps the shift by 24 out of the sign bit of int.
            const uint32_t alphaAt = b[2] | b[3] << 8 | b[4] << 16 | uint32_t{b[5]} << 24;
            // Tag 90 carries two more bytes between the length and the JPEG data.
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
            // Only format 3 has the colour table size byte at b[7], so its compressed data begin
            // one byte later than in the other formats.
            const size_t at = f == 3 ? 8 : 7;
            if (t.code == 20 && BuildDibFromLossless(b.data() + at, b.size() - at, w, h, bpp, tableSize, false, data))
                format = kepImage::kBmp;
            if (t.code == 36 && ConvertLossless2ToPng(b.data() + at, b.size() - at, w, h, bpp, tableSize, data))
                format = kepImage::kPng;
        }
        // Drops tags that hold no picture as well as pictures whose conversion failed.
        if (format == kepImage::kNone) continue;
        auto image = std::make_unique<kepImage>();
        image->SetData(std::move(data), format);
        images.push_back(std::move(image));
    }
}

// A decoded picture's pixels, top row first.
std::vector<uint32_t> Pixels(const kepImage& image) {
    // A failed decode gives an empty vector. The test removes such pictures first, so a frame that
    // fails to decode cannot compare equal to its source.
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
    // Directory order is unspecified; sorting fixes which pictures are neighbours and which random
    // points each pair gets.
    std::sort(files.begin(), files.end());
    std::vector<std::unique_ptr<kepImage>> images;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        CollectImages(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), images);
    }
    // Only pictures that decode take part (a few corpus files hold deliberately broken ones).
    std::erase_if(images, [](const auto& image) { return Pixels(*image).empty(); });
    if (images.size() < 2) GTEST_SKIP() << "fewer than two bitmaps in the corpus";
    // One generator serves all morphs, so adding a corpus file shifts the points of the morphs
    // after it.
    std::mt19937 rng(5);
    size_t morphs = 0;
    for (size_t k = 0; k + 1 < images.size(); ++k) {
        const kepImage& a = *images[k];
        const kepImage& b = *images[k + 1];
        SCOPED_TRACE("bitmap " + std::to_string(k));
        CImageMorph morph;
        ASSERT_TRUE(morph.SetSource(&a, true));
        ASSERT_TRUE(morph.SetSource(&b, false));
        // A refused pair returns null and adds 0 to n. The cap on tries ends the loop for tiny
        // pictures, which may go on with fewer than eight pairs.
        for (int n = 0, tries = 0; n < 8 && tries < 100; ++tries) {
            auto pair = std::make_unique<CImageFeaturePair>();
            // Points are in 1/32 pixel: a width of 10 draws x from 0 to 319.
            pair->start = {int32_t(rng() % (a.GetWidth() * 32u)), int32_t(rng() % (a.GetHeight() * 32u))};
            pair->end = {int32_t(rng() % (b.GetWidth() * 32u)), int32_t(rng() % (b.GetHeight() * 32u))};
            n += morph.AddFeaturePair(std::move(pair), nullptr) != nullptr;
        }
        morph.SetFrameCount(5);
        // Five steps have six positions, 0 to 5, all made at the start picture's size.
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
        // The frame index is still 5 here; only the size changes, so that the pixels can be
        // compared with the end picture's.
        morph.SetOutputSize(b.GetWidth(), b.GetHeight());
        auto last = morph.MakeFrameImage(&a, &b);
        ASSERT_TRUE(last);
        EXPECT_TRUE(Pixels(*last) == Pixels(b));
        ++morphs;
    }
    std::printf("%zu morphs of %zu bitmaps\n", morphs, images.size());
}
