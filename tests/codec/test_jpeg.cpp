#include "codec/jpeg_glue.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

using fixtures::Bytes;
using fixtures::JpegKind;

namespace {

Bytes Samples(uint32_t w, uint32_t h, int comps) {
    Bytes s;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < comps; ++c) s.push_back(static_cast<uint8_t>(x * 13 + y * 7 + c * 60));
        }
    }
    return s;
}

// What the glue should deliver, from libjpeg's own output: RGB as it is, grey repeated, CMYK
// (inverted when an Adobe marker says so) multiplied out.
Bytes ExpectedRgb(const Bytes& jpeg, uint32_t& w, uint32_t& h) {
    Bytes raw;
    int comps = 0;
    bool adobe = false;
    EXPECT_TRUE(fixtures::LibjpegDecode(jpeg, raw, w, h, comps, adobe));
    Bytes rgb;
    for (size_t i = 0; i < size_t{w} * h; ++i) {
        if (comps == 3) {
            rgb.insert(rgb.end(), {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]});
        } else if (comps == 1) {
            rgb.insert(rgb.end(), {raw[i], raw[i], raw[i]});
        } else {
            const unsigned k = adobe ? raw[4 * i + 3] : 255u - raw[4 * i + 3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = adobe ? raw[4 * i + c] : 255u - raw[4 * i + c];
                rgb.push_back(static_cast<uint8_t>((v * k + 127) / 255));
            }
        }
    }
    return rgb;
}

}  // namespace

TEST(Jpeg, FormsDecodeLikeLibjpeg) {
    struct Case {
        const char* name;
        JpegKind kind;
        bool progressive;
        uint32_t w, h;
    };
    const Case cases[] = {
        {"baseline", JpegKind::Rgb, false, 37, 21},
        {"progressive", JpegKind::Rgb, true, 37, 21},
        {"grey", JpegKind::Grey, false, 19, 9},
        {"grey progressive", JpegKind::Grey, true, 19, 9},
        {"CMYK", JpegKind::Cmyk, false, 17, 10},
    };
    for (const auto& c : cases) {
        const int comps = c.kind == JpegKind::Rgb ? 3 : c.kind == JpegKind::Grey ? 1 : 4;
        const Bytes jpeg = fixtures::WriteJpeg(c.w, c.h, c.kind, Samples(c.w, c.h, comps), c.progressive);
        uint32_t ew = 0, eh = 0;
        const Bytes want = ExpectedRgb(jpeg, ew, eh);
        Bytes rgb;
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(DecodeJpegFromMemory(jpeg.data(), jpeg.size(), rgb, w, h)) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_EQ(rgb, want) << c.name;
        if (c.kind == JpegKind::Grey) {
            for (size_t i = 0; i < rgb.size(); i += 3) ASSERT_TRUE(rgb[i] == rgb[i + 1] && rgb[i] == rgb[i + 2]);
        }

        uint32_t sw = 0, sh = 0;
        EXPECT_TRUE(ReadJpegMemorySize(jpeg.data(), jpeg.size(), sw, sh));
        EXPECT_EQ(sw, c.w);
        EXPECT_EQ(sh, c.h);

        // The lossless rewrite keeps every pixel.
        Bytes rewritten;
        ASSERT_TRUE(RewriteJpegLossless(jpeg.data(), jpeg.size(), rewritten)) << c.name;
        Bytes again;
        ASSERT_TRUE(DecodeJpegFromMemory(rewritten.data(), rewritten.size(), again, w, h)) << c.name;
        EXPECT_EQ(again, rgb) << c.name;
    }
}

TEST(Jpeg, DamagedDataFailsCleanly) {
    const Bytes good = fixtures::WriteJpeg(32, 32, JpegKind::Rgb, Samples(32, 32, 3), false);
    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"not a JPEG", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}});
    cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 30)});
    cases.push_back({"one byte", Bytes{0xFF}});
    {
        // Frame header claiming 60000 × 60000 pixels over a few hundred bytes.
        Bytes b = good;
        for (size_t i = 0; i + 8 < b.size(); ++i) {
            if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                b[i + 5] = 0xEA, b[i + 6] = 0x60, b[i + 7] = 0xEA, b[i + 8] = 0x60;
                break;
            }
        }
        cases.push_back({"more pixels than the data can hold", b});
    }
    for (const auto& [name, bytes] : cases) {
        Bytes rgb;
        uint32_t w = 1, h = 1;
        EXPECT_FALSE(DecodeJpegFromMemory(bytes.data(), bytes.size(), rgb, w, h)) << name;
        EXPECT_TRUE(rgb.empty()) << name;
        EXPECT_EQ(w, 0u) << name;
        Bytes out;
        EXPECT_FALSE(RewriteJpegLossless(bytes.data(), bytes.size(), out)) << name;
    }
    uint32_t w = 1, h = 1;
    EXPECT_FALSE(ReadJpegMemorySize(nullptr, 10, w, h));
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    Bytes rgb;
    EXPECT_FALSE(DecodeJpegFromMemory(nullptr, 0, rgb, w, h));

    // Data cut inside the scan still decodes (libjpeg fills the rest), without reading past the end.
    const Bytes cut(good.begin(), good.end() - good.size() / 3);
    EXPECT_TRUE(DecodeJpegFromMemory(cut.data(), cut.size(), rgb, w, h));
    EXPECT_EQ(rgb.size(), 32u * 32 * 3);
}

// A progressive scan over a flat picture takes a few bytes however large the picture: repeated, it
// would make a small stream walk a large picture's blocks for seconds. Past a few dozen walks of
// the whole picture the readers stop.
TEST(Jpeg, RepeatedScansCannotWalkThePictureWithoutEnd) {
    const Bytes flat = fixtures::WriteJpeg(1024, 1024, JpegKind::Grey, Bytes(1024 * 1024, 128), true);
    Bytes rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(DecodeJpegFromMemory(flat.data(), flat.size(), rgb, w, h));
    Bytes copy;
    ASSERT_TRUE(RewriteJpegLossless(flat.data(), flat.size(), copy));

    // The second scan (the first band of AC coefficients, nothing but end-of-band runs here)
    // 200 times over: 16384 blocks each time, about 50 bytes a copy.
    const Bytes hostile = fixtures::WithRepeatedScan(flat, 1, 200);
    ASSERT_LT(hostile.size(), flat.size() + 200 * 64);
    EXPECT_FALSE(DecodeJpegFromMemory(hostile.data(), hostile.size(), rgb, w, h));
    EXPECT_TRUE(rgb.empty());
    EXPECT_FALSE(JpegReadsToItsEnd(hostile.data(), hostile.size()));
    EXPECT_FALSE(RewriteJpegLossless(hostile.data(), hostile.size(), copy));

    // A few repeats stay within the bound (libjpeg warns of the odd progression and goes on).
    const Bytes few = fixtures::WithRepeatedScan(flat, 1, 4);
    EXPECT_TRUE(DecodeJpegFromMemory(few.data(), few.size(), rgb, w, h));
    EXPECT_EQ(rgb.size(), 1024u * 1024 * 3);
}

TEST(Jpeg, FileChecks) {
    const std::string jpeg = fixtures::WriteTempFile(fixtures::WriteJpeg(5, 3, JpegKind::Grey, Samples(5, 3, 1), false), ".jpg");
    const std::string text = fixtures::WriteTempFile(Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, ".jpg");
    EXPECT_TRUE(IsJpegFile(jpeg));
    EXPECT_FALSE(IsJpegFile(text));
    EXPECT_FALSE(IsJpegFile(jpeg + ".missing"));
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(ReadJpegFileSize(jpeg, w, h));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 3u);
    EXPECT_FALSE(ReadJpegFileSize(jpeg + ".missing", w, h));
    EXPECT_EQ(w, 0u);
    std::remove(jpeg.c_str());
    std::remove(text.c_str());
}

TEST(Jpeg, JoinTables) {
    struct Case {
        const char* name;
        Bytes tables;
        Bytes image;
        bool ok;
        Bytes want;
    };
    const Bytes image = {0xFF, 0xD8, 0x11, 0x22, 0xFF, 0xDA, 0x33, 0xFF, 0xD9};
    const Case cases[] = {
        {"tables go before the scan", {0xFF, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9}, image, true,
         {0xFF, 0xD8, 0x11, 0x22, 0xAA, 0xBB, 0xFF, 0xDA, 0x33, 0xFF, 0xD9}},
        {"no scan: before the end marker", {0xFF, 0xD8, 0xAA, 0xFF, 0xD9}, {0xFF, 0xD8, 0x11, 0xFF, 0xD9}, true,
         {0xFF, 0xD8, 0x11, 0xAA, 0xFF, 0xD9}},
        {"short tables", {0xFF, 0xD8, 0xFF, 0xD9}, image, true, image},
        {"tables not framed", {0x00, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9}, image, true, image},
        {"image not framed", {0xFF, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9}, {0xFF, 0xD8, 0x11, 0x22}, true, {0xFF, 0xD8, 0x11, 0x22}},
        {"tiny image", {0xFF, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9}, {0xFF, 0xD8, 0x11}, false, {}},
    };
    for (const auto& c : cases) {
        Bytes out;
        EXPECT_EQ(JoinJpegTables(c.tables.data(), c.tables.size(), c.image.data(), c.image.size(), out), c.ok) << c.name;
        EXPECT_EQ(out, c.want) << c.name;
    }
}

TEST(Jpeg, RepairSwfStreams) {
    const uint32_t w = 24;
    const uint32_t h = 16;
    const Bytes rgb = Samples(w, h, 3);
    Bytes tables, image;
    fixtures::WriteJpegSplit(w, h, rgb, tables, image);
    const Bytes whole = fixtures::WriteJpeg(w, h, JpegKind::Rgb, rgb, false, 75);
    Bytes wantPixels;
    uint32_t ww = 0, wh = 0;
    ASSERT_TRUE(DecodeJpegFromMemory(whole.data(), whole.size(), wantPixels, ww, wh));

    // A tables stream followed by an image stream (DefineBitsJPEG2 written in two parts).
    Bytes twoPart = tables;
    twoPart.insert(twoPart.end(), image.begin(), image.end());
    Bytes repaired;
    ASSERT_TRUE(RepairSwfJpeg(twoPart.data(), twoPart.size(), repaired));
    EXPECT_EQ(repaired.size(), tables.size() - 4 + image.size());
    Bytes pixels;
    uint32_t pw = 0, ph = 0;
    ASSERT_TRUE(DecodeJpegFromMemory(repaired.data(), repaired.size(), pixels, pw, ph));
    EXPECT_EQ(pixels, wantPixels);

    // The same through JoinJpegTables (DefineBits with a JPEGTables tag).
    Bytes joined;
    ASSERT_TRUE(JoinJpegTables(tables.data(), tables.size(), image.data(), image.size(), joined));
    EXPECT_EQ(joined, repaired);

    // A stray FF D9 FF D8 in front of a complete JPEG is dropped.
    Bytes prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
    prefixed.insert(prefixed.end(), whole.begin(), whole.end());
    ASSERT_TRUE(RepairSwfJpeg(prefixed.data(), prefixed.size(), repaired));
    EXPECT_EQ(repaired, whole);

    // Anything else is copied as it is.
    ASSERT_TRUE(RepairSwfJpeg(whole.data(), whole.size(), repaired));
    EXPECT_EQ(repaired, whole);
    const Bytes odd = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(RepairSwfJpeg(odd.data(), odd.size(), repaired));
    EXPECT_EQ(repaired, odd);
    EXPECT_FALSE(RepairSwfJpeg(odd.data(), 7, repaired));
    EXPECT_TRUE(repaired.empty());
}
