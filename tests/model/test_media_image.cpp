// Image objects: bitmap decoding of every stored form, the decoded-bitmap cache, bounds, files,
// and persistence in each document layout.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "media_test_util.h"
#include "model/binstream.h"
#include "model/image.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "codec/dib.h"
#include "codec/png_glue.h"
#include "tests/support/image_fixtures.h"

namespace {

using media_test::Builder;
using media_test::Bytes;
using Pixels = std::vector<uint32_t>;  // top row first, 0xAARRGGBB

// ---------------------------------------------------------------------------------------------
// Fixture builders (libpng, libjpeg, zlib and hand-made bitmaps)

struct Dib {
    // Both are signed because the header stores them that way. A negative height marks a top-down
    // picture: the top-down case below stores -2 and lists its rows from the top, where a positive
    // height means that the bottom row comes first.
    int32_t width = 0, height = 0;
    uint16_t bits = 24;
    uint32_t compression = 0;
    // Written as it stands, whatever the length of palette, so a case can claim more colours than
    // it stores. Zero stands for the full table of the depth, as in the 8-bit case that supplies
    // 256 entries and leaves this at 0.
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette;  // words 0xAARRGGBB, stored B, G, R, A
    std::vector<uint32_t> masks;    // for compression 3
    std::vector<Bytes> rows;        // in stored order, unpadded
    uint32_t headerSize = 40;
    int32_t cut = 0;  // bytes removed from the end
};

Bytes BuildDib(const Dib& d) {
    // Each row takes a whole number of 4-byte units: for two 24-bit pixels (48 + 31) >> 3 is 9,
    // and clearing the low two bits gives 8, so six bytes of colour get two of padding. A negative
    // width counts as 0 here, since the unsigned cast would otherwise turn it into an enormous
    // stride.
    const uint32_t stride = ((uint32_t(d.bits) * uint32_t(std::max(d.width, 0)) + 31) >> 3) & ~3u;
    Builder w;
    w.U32(d.headerSize).U32(uint32_t(d.width)).U32(uint32_t(d.height)).U16(1).U16(d.bits).U32(d.compression);
    w.U32(0).U32(2835).U32(2835).U32(d.colorsUsed).U32(0);
    for (uint32_t m : d.masks) w.U32(m);
    for (uint32_t e : d.palette) w.U32(e);
    for (const Bytes& r : d.rows) {
        Bytes row = r;
        // Rows longer than the stride keep their length, because run-length codes travel through
        // rows as well. The 8-bit run-length case has ten code bytes against a stride of 4, and
        // cutting them would lose the end of the picture.
        row.resize(std::max<size_t>(stride, r.size()), 0);
        w.Raw(row);
    }
    w.b.resize(w.b.size() - d.cut);
    return w.b;
}

Bytes WithFileHeader(const Bytes& dib, uint32_t paletteBytes) {
    Builder w;
    // The last field is the distance from the start of the file to the pixels: 14 bytes of this
    // header, 40 of the info header, and whatever lies between. paletteBytes therefore has to
    // count bit-field masks as well as colours, so three masks give 12 and four colours give 16.
    w.U8('B').U8('M').U32(uint32_t(dib.size() + 14)).U16(0).U16(0).U32(14 + 40 + paletteBytes);
    return w.Raw(dib).b;
}

Pixels DecodeWith(kepBitmapDecoder& decoder, bool premultiply, bool* ok = nullptr) {
    kepBitmap32 bitmap;
    const bool result = bitmap.Decode(decoder, premultiply);
    if (ok) *ok = result;
    return bitmap.pixels;
}

Bytes EncodePng(const Bytes& rgba, uint32_t width, uint32_t height) {
    Bytes png = test_images::EncodePng(rgba.data(), width, height, PNG_FORMAT_RGBA);
    EXPECT_FALSE(png.empty());
    return png;
}

// libpng decoding the same bytes directly: words 0xAARRGGBB, top row first.
Pixels DecodePngDirect(const Bytes& png, uint32_t* width = nullptr, uint32_t* height = nullptr) {
    // libpng's simplified reader wants a zeroed structure with its version set before the first
    // call. The begin call fills in the size, the format is chosen after that, and the finish call
    // converts the pixels, so these steps cannot change places. Bytes in the order B, G, R, A read
    // as words 0xAARRGGBB on a little-endian machine, which lets the output go straight into
    // Pixels.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_BGRA;
    Pixels out(size_t(image.width) * image.height);
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
    if (width) *width = image.width;
    if (height) *height = image.height;
    return out;
}

Bytes EncodeJpeg(const Bytes& pixels, int width, int height, int components, bool progressive) {
    Bytes jpeg = test_images::EncodeJpeg(pixels.data(), uint32_t(width), uint32_t(height), components, progressive);
    EXPECT_FALSE(jpeg.empty());
    return jpeg;
}

// libjpeg decoding the same bytes directly, opaque words, top row first.
Pixels DecodeJpegDirect(const Bytes& jpeg) {
    const test_images::DecodedJpeg d = test_images::DecodeJpeg(jpeg.data(), jpeg.size(), true);
    Pixels out;
    for (size_t i = 0; i + 2 < d.samples.size(); i += 3)
        out.push_back(0xFF000000u | uint32_t(d.samples[i]) << 16 | uint32_t(d.samples[i + 1]) << 8 | d.samples[i + 2]);
    return out;
}

Bytes Deflate(const Bytes& raw) {
    Bytes out = test_images::Deflate(raw);
    EXPECT_FALSE(out.empty());
    return out;
}

// Samples are interleaved, row by row, and wrap at 256: x = 1, y = 1, c = 2 gives 13 + 29 + 140 =
// 182. The three directions have different steps, so swapped axes or channels show up in a
// comparison.
Bytes Gradient(int width, int height, int components) {
    Bytes p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) p.push_back(uint8_t((x * 13 + y * 29 + c * 70) & 0xFF));
    return p;
}

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("plindoria-media-" + std::to_string(getpid()) + "-" + name)).string();
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// Device-independent bitmaps

TEST(WinBitmap, EveryDepthDecodesToTopFirstPixels) {
    // e2 is the one entry that is not opaque, so the cases that use it show that the alpha in a
    // colour table survives. Premultiplied it becomes 0x80606870: 0xC0 is 192, and 192 * 128 / 255
    // is 96, or 0x60.
    const uint32_t e0 = 0xFF112233, e1 = 0xFF445566, e2 = 0x80C0D0E0, e3 = 0xFF000000;
    struct Case {
        const char* name;
        Dib dib;
        bool premultiply;
        // Top row first, whatever the stored order. In the 1-bit case the first stored row, 0xA0,
        // starts with the bits 101 and becomes the lower row e1, e0, e1, while 0x40 starts with
        // 010 and becomes the upper row e0, e1, e0.
        Pixels expected;
    };
    // Each Dib lists width, height, bits, compression, colours used, palette, masks and rows. In
    // run-length rows a pair is a count and an index, but a zero count introduces an escape: 0, 0
    // ends a row, 0, 1 ends the picture, and 0, 4 in the 4-bit case announces four literal pixels,
    // packed as 0x01, 0x23. The 5-5-5 case pins how five bits widen to eight: 31 has to become
    // 0xFF and 16 has to become 0x80.
    std::vector<Case> cases = {
        {"1 bit", {3, 2, 1, 0, 0, {e0, e1}, {}, {{0xA0}, {0x40}}}, false, {e0, e1, e0, e1, e0, e1}},
        {"2 bits", {3, 1, 2, 0, 0, {e0, e1, e2, e3}, {}, {{0x1B}}}, false, {e0, e1, e2}},
        // Index 15 lies past the three colours used: transparent black.
        {"4 bits", {3, 1, 4, 0, 3, {e0, e1, e2}, {}, {{0x12, 0xF0}}}, false, {e1, e2, 0}},
        {"8 bits", {2, 2, 8, 0, 0, std::vector<uint32_t>(256, e3), {}, {{0, 0}, {0, 0}}}, false, {e3, e3, e3, e3}},
        {"8 bits premultiplied", {1, 1, 8, 0, 3, {e0, e1, e2}, {}, {{2}}}, true, {0x80606870}},
        {"16 bits 5-5-5", {3, 1, 16, 0, 0, {}, {}, {{0xFF, 0x7F, 0x10, 0x42, 0x1F, 0x00}}}, false,
         {0xFFFFFFFF, 0xFF808080, 0xFF0000FF}},
        {"16 bits 5-6-5", {3, 1, 16, 3, 0, {}, {0xF800, 0x7E0, 0x1F}, {{0xE0, 0x07, 0x00, 0xF8, 0x1F, 0x00}}},
         false, {0xFF00FF00, 0xFFFF0000, 0xFF0000FF}},
        {"24 bits", {2, 2, 24, 0, 0, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}}, false,
         {0xFF090807, 0xFF0C0B0A, 0xFF030201, 0xFF060504}},
        {"24 bits with a colour table", {1, 1, 24, 0, 2, {e0, e1}, {}, {{1, 2, 3}}}, false, {0xFF030201}},
        {"32 bits", {2, 1, 32, 0, 0, {}, {}, {{10, 20, 200, 128, 1, 2, 3, 0}}}, false, {0x80C8140A, 0x00030201}},
        {"32 bits premultiplied", {2, 1, 32, 0, 0, {}, {}, {{10, 20, 200, 128, 1, 2, 3, 0}}}, true,
         {0x80640A05, 0x00000000}},
        {"32 bits bit fields", {1, 1, 32, 3, 0, {}, {0xFF0000, 0xFF00, 0xFF}, {{1, 2, 3, 255}}}, false, {0xFF030201}},
        {"top-down", {2, -2, 24, 0, 0, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}}, false,
         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
        // Run-length rows, stored bottom first: a run of four 1s, then the top row 2, 2, 3, 3.
        {"8-bit run lengths", {4, 2, 8, 1, 4, {e0, e1, e2, e3}, {}, {{4, 1, 0, 0, 2, 2, 2, 3, 0, 1}}}, false,
         {e2, e2, e3, e3, e1, e1, e1, e1}},
        {"4-bit run lengths", {4, 1, 4, 2, 4, {e0, e1, e2, e3}, {}, {{0, 4, 0x01, 0x23, 0, 1}}}, true,
         {e0, e1, 0x80606870, e3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes dib = BuildDib(c.dib);
        kepWinBitmapFilter filter(dib.data(), uint32_t(dib.size()));
        kepBitmap32 bitmap;
        ASSERT_TRUE(bitmap.Decode(filter, c.premultiply));
        EXPECT_EQ(bitmap.width, c.dib.width);
        EXPECT_EQ(bitmap.height, std::abs(c.dib.height));
        EXPECT_EQ(bitmap.pixels, c.expected);
    }
}

TEST(WinBitmap, DamagedHeadersDecodeToNothing) {
    // The 24-bit case of the test above decodes this very picture, so a refusal here comes from
    // the change made to it and not from the base.
    const Dib good{2, 2, 24, 0, 0, {}, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}};
    struct Case {
        const char* name;
        Dib dib;
    };
    std::vector<Case> cases;
    auto add = [&](const char* name, auto change) {
        Dib d = good;
        change(d);
        cases.push_back({name, d});
    };
    add("info header of 108 bytes", [](Dib& d) { d.headerSize = 108; });
    add("7 bits", [](Dib& d) { d.bits = 7; });
    add("no width", [](Dib& d) { d.width = 0; });
    add("negative width", [](Dib& d) { d.width = -2; });
    add("no height", [](Dib& d) { d.height = 0; });
    // INT_MIN has no positive counterpart in 32 bits, so getting the row count by simply negating
    // a negative height would overflow here.
    add("most negative height", [](Dib& d) { d.height = INT_MIN; });
    // Each row is six colour bytes and two of padding, so the byte taken away is padding. The
    // pixels are all there, yet the data must be refused: a picture has to hold its rows in full,
    // padding included.
    add("one byte short", [](Dib& d) { d.cut = 1; });
    add("rows claimed past the data", [](Dib& d) { d.height = 1000; });
    // 0x7FFFFFFF + 31 does not fit in a signed 32-bit integer, which makes this width a test of
    // the stride arithmetic. The rows are left out because BuildDib would pad even one of them to
    // 0x10000000 bytes.
    add("huge width at 1 bit", [](Dib& d) { d.width = 0x7FFFFFFF; d.bits = 1; d.height = 1; d.rows = {}; });
    add("colour table past 256 entries", [](Dib& d) { d.bits = 8; d.colorsUsed = 300; d.rows = {{0, 0}, {0, 0}}; });
    add("bit fields at 24 bits", [](Dib& d) { d.compression = 3; d.masks = {1, 2, 4}; });
    // With colorsUsed at 0 an 8-bit picture needs all 256 entries, 1024 bytes, but only the 12 row
    // bytes follow the header.
    add("run-length rows without their colour table", [](Dib& d) { d.bits = 8; d.compression = 1; });
    // All 300 entries are really stored, so nothing runs short and the count alone has to cause
    // the refusal. The limit holds although 24-bit pixels carry their own colours and need no
    // table.
    add("colour table past 256 entries at 24 bits", [](Dib& d) { d.colorsUsed = 300; d.palette.assign(300, 0); });
    // The palette is complete and the one row is padded to the 8752 bytes this width needs, so
    // only a limit on the width itself can turn the picture down.
    add("wider than 65535 pixels", [](Dib& d) {
        d.width = 70000; d.bits = 1; d.height = 1; d.palette = {0xFF000000, 0xFFFFFFFF}; d.rows = {{0}};
    });
    // The three masks need 12 bytes after the header and the two rows supply only 8, so the row
    // bytes cannot pass for masks.
    add("bit-field masks missing", [](Dib& d) { d.bits = 16; d.compression = 3; d.rows = {{0, 0, 0, 0}, {0, 0, 0, 0}}; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes dib = BuildDib(c.dib);
        kepWinBitmapFilter filter(dib.data(), uint32_t(dib.size()));
        bool ok = true;
        const Pixels pixels = DecodeWith(filter, false, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(pixels.empty());
    }
    kepWinBitmapFilter none(nullptr, 0);
    EXPECT_TRUE(DecodeWith(none, false).empty());
}

TEST(WinBitmap, BmpImagesDecodeThroughTheImage) {
    // A 16-bit 5-6-5 BMP stored as format 3.
    const Dib d{3, 1, 16, 3, 0, {}, {0xF800, 0x7E0, 0x1F}, {{0xE0, 0x07, 0x00, 0xF8, 0x1F, 0x00}}};
    kepImage image;
    image.SetData(WithFileHeader(BuildDib(d), 12), kepImage::kBmp);
    ASSERT_EQ(image.GetFormat(), kepImage::kBmp);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetBitDepth(), 16);
    kepBitmap32* bitmap = image.GetBitmap(false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixels, (Pixels{0xFF00FF00, 0xFFFF0000, 0xFF0000FF}));

    // Run-length rows (4 x 2: a run of index 1, then two runs of 2 and 3).
    Dib rle{4, 2, 8, 1, 4, {0xFF000000, 0xFF0000FF, 0xFF00FF00, 0xFFFF0000}, {}, {}};
    // rle.rows is empty, so BuildDib ends after the colour table and the codes can follow
    // directly, without padding. The 16 given to WithFileHeader is four colours of four bytes.
    Bytes bmp = BuildDib(rle);
    const Bytes codes = {4, 1, 0, 0, 2, 2, 2, 3, 0, 1};
    bmp.insert(bmp.end(), codes.begin(), codes.end());
    kepImage rleImage;
    rleImage.SetData(WithFileHeader(bmp, 16), kepImage::kBmp);
    ASSERT_EQ(rleImage.GetFormat(), kepImage::kBmp);
    bitmap = rleImage.GetBitmap(false);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixels, (Pixels{0xFF00FF00, 0xFF00FF00, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF,
                                      0xFF0000FF, 0xFF0000FF, 0xFF0000FF}));

    // Fourteen bytes or fewer: no bitmap.
    kepImage tiny;
    // Fourteen bytes is exactly the length of the file header, which leaves nothing for the bitmap
    // behind it.
    tiny.SetData(Bytes(14, 0), kepImage::kBmp);
    EXPECT_EQ(tiny.GetBitmap(false), nullptr);
}

// ---------------------------------------------------------------------------------------------
// PNG and JPEG

TEST(ImageDecoding, PngMatchesLibpngAndPremultiplies) {
    const Bytes rgba = {200, 10, 20, 128, 0, 0, 255, 255, 1, 2, 3, 0, 250, 128, 64, 255, 9, 9, 9, 9, 77, 66, 55, 44};
    const Bytes png = EncodePng(rgba, 3, 2);
    kepImage image;
    image.SetData(png, kepImage::kPng);
    ASSERT_EQ(image.GetFormat(), kepImage::kPng);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.GetBitDepth(), 32);

    kepBitmap32* straight = image.GetBitmap(false);
    ASSERT_NE(straight, nullptr);
    EXPECT_EQ(straight->pixels, DecodePngDirect(png));
    EXPECT_EQ(straight->Pixel(0, 0), 0x80C80A14u);

    // A later request for premultiplied colours gets them: R 200 at alpha 128 becomes 100.
    kepBitmap32* premultiplied = image.GetBitmap(true);
    ASSERT_NE(premultiplied, nullptr);
    // Both forms are held side by side. Asking for one does not replace the other, so the pointer
    // from the first request is still the current one at the end of the test.
    EXPECT_NE(premultiplied, straight);
    EXPECT_EQ(premultiplied->Pixel(0, 0), 0x8064050Au);
    EXPECT_EQ(premultiplied->Pixel(2, 0), 0x00000000u);
    EXPECT_EQ(premultiplied->Pixel(0, 1), 0xFFFA8040u);
    EXPECT_EQ(image.GetBitmap(false), straight);
}

TEST(ImageDecoding, CacheFollowsTheData) {
    kepImage image;
    image.SetData(EncodePng({1, 2, 3, 255}, 1, 1), kepImage::kPng);
    kepBitmap32* first = image.GetBitmap(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Pixel(0, 0), 0xFF010203u);
    EXPECT_EQ(image.GetBitmap(false), first);

    // New data makes the cached picture stale. The pointer first is not used below this point,
    // because it belongs to the data that is being replaced.
    image.SetData(EncodePng({9, 8, 7, 255, 6, 5, 4, 255}, 2, 1), kepImage::kPng);
    kepBitmap32* second = image.GetBitmap(false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->width, 2);
    EXPECT_EQ(second->Pixel(0, 0), 0xFF090807u);

    // Data that no longer decodes leaves no bitmap, and a copy decodes its own.
    kepImage copy;
    ASSERT_EQ(image.CopyTo(&copy), 1);
    // The copy was taken while the data was still the two-pixel PNG, so it has to go on decoding
    // after its source has been given bytes that are no JPEG.
    image.SetData(Bytes{1, 2, 3}, kepImage::kJpeg);
    EXPECT_EQ(image.GetBitmap(false), nullptr);
    ASSERT_NE(copy.GetBitmap(false), nullptr);
    EXPECT_EQ(copy.GetBitmap(false)->Pixel(1, 0), 0xFF060504u);

    // DecodeBitmap hands out a fresh picture and leaves the cache alone.
    kepBitmap32* cached = copy.GetBitmap(true);
    // The caller owns this picture through the unique_ptr, while GetBitmap returns a pointer that
    // the image keeps and hands out again.
    std::unique_ptr<kepBitmap32> own = copy.DecodeBitmap(true);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own.get(), cached);
    EXPECT_EQ(own->pixels, cached->pixels);
    EXPECT_EQ(copy.GetBitmap(true), cached);
}

TEST(ImageDecoding, JpegFormsMatchLibjpeg) {
    struct Case {
        const char* name;
        int components;
        bool progressive;
    } cases[] = {{"baseline", 3, false}, {"progressive", 3, true}, {"grey", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither 19 nor 11 is a multiple of 8, so the last blocks of the JPEG at the right and
        // bottom are only partly picture. Copying whole blocks or mixing up row lengths would
        // differ from libjpeg there.
        const Bytes jpeg = EncodeJpeg(Gradient(19, 11, c.components), 19, 11, c.components, c.progressive);
        kepImage image;
        image.SetData(jpeg, kepImage::kJpeg);
        EXPECT_EQ(image.GetFormat(), kepImage::kJpeg);
        EXPECT_EQ(image.GetWidth(), 19);
        EXPECT_EQ(image.GetHeight(), 11);
        kepBitmap32* bitmap = image.GetBitmap(false);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->pixels, DecodeJpegDirect(jpeg));
    }
}

TEST(ImageDecoding, JpegWithAlphaPlane) {
    const int w = 16, h = 8;
    const Bytes jpeg = EncodeJpeg(Gradient(w, h, 3), w, h, 3, false);
    const Pixels colours = DecodeJpegDirect(jpeg);
    Bytes alpha(w * h);
    // There are 128 pixels, so the values run from 0 to 254 without wrapping. Each pixel has an
    // alpha of its own, which makes a shifted or flipped plane visible.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 2);
    const Bytes zalpha = Deflate(alpha);

    kepJPEGFilter filter;
    filter.SetMemorySource(jpeg.data(), uint32_t(jpeg.size()), zalpha.data(), uint32_t(zalpha.size()));
    const Pixels pixels = DecodeWith(filter, false);
    ASSERT_EQ(pixels.size(), colours.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i] & 0xFFFFFF, colours[i] & 0xFFFFFF) << i;
        ASSERT_EQ(pixels[i] >> 24, alpha[i]) << i;
    }

    // A short plane leaves the rest opaque; a damaged one is ignored.
    const Bytes shortAlpha = Deflate(Bytes(alpha.begin(), alpha.begin() + 40));
    filter.SetMemorySource(jpeg.data(), uint32_t(jpeg.size()), shortAlpha.data(), uint32_t(shortAlpha.size()));
    const Pixels partial = DecodeWith(filter, false);
    ASSERT_EQ(partial.size(), colours.size());
    // Forty bytes cover two and a half rows of 16. Pixel 39 is therefore the last with a stored
    // alpha, 39 * 2 = 78, and pixel 40 falls back to 255 in the middle of a row.
    EXPECT_EQ(partial[39] >> 24, alpha[39]);
    EXPECT_EQ(partial[40] >> 24, 255u);
    Bytes damaged = zalpha;
    // The first byte of a zlib stream names the compression method in its low four bits. 0x12 says
    // 2 where deflate is 8, so inflating fails at the start and the picture comes out as though it
    // had no alpha plane.
    damaged[0] = 0x12;
    filter.SetMemorySource(jpeg.data(), uint32_t(jpeg.size()), damaged.data(), uint32_t(damaged.size()));
    EXPECT_EQ(DecodeWith(filter, false), colours);

    // Broken JPEG bytes decode to nothing.
    Bytes broken(jpeg.begin(), jpeg.begin() + 20);
    filter.SetMemorySource(broken.data(), uint32_t(broken.size()));
    bool ok = true;
    EXPECT_TRUE(DecodeWith(filter, false, &ok).empty());
    EXPECT_FALSE(ok);
}

// ---------------------------------------------------------------------------------------------
// SWF lossless bitmaps, kept as BMP (format 1) or PNG (format 2)

TEST(ImageDecoding, SwfLosslessFormsDecodeToTheirPixels) {
    // Format 1, 8-bit: a colour table of 3 entries, then rows of 3 indices padded to 4.
    {
        // Seventeen bytes: nine for the three R, G, B entries, then the rows 0, 1, 2 and 2, 2, 1
        // with one padding byte each. The 2 passed just before false is the index of the last
        // colour, one less than the number of entries.
        Bytes raw = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 1, 2, 0, 2, 2, 1, 0};
        const Bytes z = Deflate(raw);
        Bytes bmp;
        ASSERT_TRUE(BuildDibFromLossless(z.data(), z.size(), 3, 2, 1, 2, false, bmp));
        kepImage image;
        image.SetData(bmp, kepImage::kBmp);
        ASSERT_EQ(image.GetFormat(), kepImage::kBmp);
        kepBitmap32* bitmap = image.GetBitmap(false);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->pixels, (Pixels{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00}));
    }
    // Format 1, 32-bit: pixels A, R, G, B.
    {
        Bytes raw = {255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3};
        const Bytes z = Deflate(raw);
        Bytes bmp;
        ASSERT_TRUE(BuildDibFromLossless(z.data(), z.size(), 2, 2, 4, 0, false, bmp));
        kepImage image;
        image.SetData(bmp, kepImage::kBmp);
        kepBitmap32* bitmap = image.GetBitmap(false);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->pixels, (Pixels{0xFF0A141E, 0xFF28323C, 0xFF46505A, 0xFF010203}));
    }
    // Format 2, 32-bit with premultiplied colours: kept as PNG with straight colours, which
    // libpng reads back the same way.
    {
        // The stored colours are already multiplied by alpha and must be divided back, rounding
        // down: 64 * 255 / 128 is 127, or 0x7F. The last pixel reaches the top of the range, 64 *
        // 255 / 64 = 255, and the transparent one must not be divided by its alpha of 0.
        Bytes raw = {128, 64, 32, 16, 255, 1, 2, 3, 0, 0, 0, 0, 64, 64, 0, 32};
        const Bytes z = Deflate(raw);
        Bytes png;
        ASSERT_TRUE(ConvertLossless2ToPng(z.data(), z.size(), 2, 2, 4, 0, png));
        kepImage image;
        image.SetData(png, kepImage::kPng);
        ASSERT_EQ(image.GetFormat(), kepImage::kPng);
        kepBitmap32* bitmap = image.GetBitmap(false);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->pixels, DecodePngDirect(png));
        EXPECT_EQ(bitmap->Pixel(0, 0), 0x807F3F1Fu);  // c * 255 / A in integers
        EXPECT_EQ(bitmap->Pixel(1, 0), 0xFF010203u);
        EXPECT_EQ(bitmap->Pixel(0, 1), 0x00000000u);
        EXPECT_EQ(bitmap->Pixel(1, 1), 0x40FF007Fu);
        // Asked for premultiplied colours, the picture comes back close to what was stored.
        kepBitmap32* pre = image.GetBitmap(true);
        ASSERT_NE(pre, nullptr);
        // Both conversions round, so a difference of one is allowed: 64 was stored, became 127,
        // and comes back as 127 * 128 / 255, about 63.7.
        EXPECT_NEAR(int((pre->Pixel(0, 0) >> 16) & 0xFF), 64, 1);
        EXPECT_NEAR(int((pre->Pixel(1, 1) >> 8) & 0xFF), 0, 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Bounds

TEST(ImageObject, Bounds) {
    kepImage image;
    image.SetData(EncodePng(Bytes(100 * 50 * 4, 255), 100, 50), kepImage::kPng);
    RECT r;
    // Centred on the origin, as the picture is drawn, and kept as the stored bounds.
    image.GetBounds(&r);
    // At twenty units per pixel, 100 pixels are 2000 units wide, half of them on each side of the
    // origin. The 50 rows give 500 above and below in the same way.
    EXPECT_EQ(r.left, -1000);
    EXPECT_EQ(r.top, -500);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 500);
    EXPECT_EQ(image.bounds, r);
    kepTransformSpec spec;
    spec.matrix.ScaleX = 2;
    spec.matrix.ScaleY = 3;
    // This mode leaves the matrix out, so the scales set above change nothing. Box applies it:
    // 1000 * 2 is 2000 and 500 * 3 is 1500.
    spec.mode = BoundsMode::OwnWithStrokes;
    image.GetBoundsWith(&r, &spec);
    EXPECT_EQ(r.left, -1000);
    EXPECT_EQ(r.top, -500);
    EXPECT_EQ(r.right, 1000);
    EXPECT_EQ(r.bottom, 500);
    spec.mode = BoundsMode::Box;
    image.GetBoundsWith(&r, &spec);
    EXPECT_EQ(r.left, -2000);
    EXPECT_EQ(r.top, -1500);
    EXPECT_EQ(r.right, 2000);
    EXPECT_EQ(r.bottom, 1500);
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(ImageObject, LoadsPictureFiles) {
    const Bytes rgba = {10, 20, 30, 255, 40, 50, 60, 128};
    const Bytes png = EncodePng(rgba, 2, 1);
    const Bytes jpeg = EncodeJpeg(Gradient(8, 8, 3), 8, 8, 3, true);
    const Dib d{2, 1, 24, 0, 0, {}, {}, {{1, 2, 3, 4, 5, 6}}};
    const Bytes bmp = WithFileHeader(BuildDib(d), 0);

    const std::string pngPath = TempPath("a.png"), jpegPath = TempPath("b.jpg"), bmpPath = TempPath("c.bmp"),
                      textPath = TempPath("d.txt");
    WriteFile(pngPath, png);
    WriteFile(jpegPath, jpeg);
    WriteFile(bmpPath, bmp);
    WriteFile(textPath, Bytes{'h', 'e', 'l', 'l', 'o'});

    kepImage image;
    ASSERT_TRUE(image.LoadFromFile(pngPath));
    EXPECT_EQ(image.GetFormat(), kepImage::kPng);
    EXPECT_EQ(image.outputFormat, kepImage::kPng);
    EXPECT_EQ(image.GetImageData(), png);
    EXPECT_EQ(image.GetBitmap(false)->pixels, DecodePngDirect(png));

    // BMP files are kept as PNG.
    ASSERT_TRUE(image.LoadFromFile(bmpPath));
    EXPECT_EQ(image.GetFormat(), kepImage::kPng);
    EXPECT_EQ(image.GetWidth(), 2);
    ASSERT_NE(image.GetBitmap(false), nullptr);
    EXPECT_EQ(image.GetBitmap(false)->pixels, (Pixels{0xFF030201, 0xFF060504}));

    // JPEG files are rewritten losslessly: same size, same pixels.
    ASSERT_TRUE(image.LoadFromFile(jpegPath));
    EXPECT_EQ(image.GetFormat(), kepImage::kJpeg);
    EXPECT_EQ(image.outputFormat, kepImage::kJpeg);
    EXPECT_EQ(image.GetWidth(), 8);
    ASSERT_NE(image.GetBitmap(false), nullptr);
    EXPECT_EQ(image.GetBitmap(false)->pixels.size(), 64u);

    // A failed load does not leave the previous JPEG in place: format, data and bitmap all go.
    // After a false result the image has to be treated as empty.
    EXPECT_FALSE(image.LoadFromFile(textPath));
    EXPECT_EQ(image.GetFormat(), kepImage::kNone);
    EXPECT_TRUE(image.GetImageData().empty());
    EXPECT_EQ(image.GetBitmap(false), nullptr);
    EXPECT_FALSE(image.LoadFromFile(TempPath("missing.png")));

    for (const std::string& p : {pngPath, jpegPath, bmpPath, textPath}) std::remove(p.c_str());
}

// ---------------------------------------------------------------------------------------------
// Persistence

std::unique_ptr<kepImage> ReadImage(const Bytes& bytes, int major, int minor) {
    iBinStream in(nullptr, 0);
    in.SetVersion(uint8_t(major), uint8_t(minor));
    in.SetBuffer(uint32_t(bytes.size()), bytes.data());
    auto image = std::make_unique<kepImage>();
    image->Read(in);
    // Reading has to stop exactly at the last byte. A field too few or too many in one of the
    // layouts shows up here even when the values checked later look right.
    EXPECT_TRUE(in.AtEnd());
    return image;
}

TEST(ImagePersistence, CurrentLayoutRoundTrips) {
    const Bytes png = EncodePng({1, 2, 3, 4, 5, 6, 7, 8}, 2, 1);
    kepImage image;
    image.name = "Picture 1";
    image.SetData(png, kepImage::kPng);
    image.text = "caption \xC3\xA9";
    image.outputFormat = 2;
    image.outputFlag = 1;
    image.outputLevel = 90;
    oBinStream out(0);
    image.Write(out);
    const Bytes bytes = out.ToVector();

    auto back = ReadImage(bytes, 3, 2);
    EXPECT_EQ(back->name, "Picture 1");
    EXPECT_EQ(back->GetFormat(), kepImage::kPng);
    EXPECT_EQ(back->GetImageData(), png);
    EXPECT_EQ(back->GetWidth(), 2);
    EXPECT_EQ(back->GetHeight(), 1);
    EXPECT_EQ(back->GetBitDepth(), 32);
    EXPECT_EQ(back->text, image.text);
    EXPECT_EQ(back->outputFormat, 2);
    EXPECT_EQ(back->outputFlag, 1);
    EXPECT_EQ(back->outputLevel, 90);
    EXPECT_EQ(back->GetBitmap(false)->pixels, DecodePngDirect(png));

    // Through the reference protocol the factory recreates the image.
    oBinStream refOut(0);
    // Reading back by reference gives no class name here, so the record itself has to lead to a
    // kepImage. No version is set on the reading stream either, so its default has to suit what
    // was just written.
    refOut.WriteObjectRef(&image);
    const Bytes refBytes = refOut.ToVector();
    kepLibrary library;
    iBinStream in(&library, 0);
    in.SetBuffer(uint32_t(refBytes.size()), refBytes.data());
    auto* read = dynamic_cast<kepImage*>(in.ReadObjectRef());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetImageData(), png);

    // Every truncation of the record is damaged data, never a crash.
    media_test::ExpectEveryTruncationDamaged<kepImage>(bytes, 7);
}

TEST(ImagePersistence, CurrentLayoutInEveryNewerVersion) {
    // The image fields are the same from 2.2 on; the base record before them changes.
    const Bytes png = EncodePng({1, 2, 3, 4}, 1, 1);
    for (auto [major, minor] : {std::pair{2, 60}, std::pair{2, 90}, std::pair{3, 0}, std::pair{3, 2}}) {
        SCOPED_TRACE(testing::Message() << major << "." << minor);
        Builder w;
        media_test::ComponentRecord(w, major, minor, "Picture");
        // The image fields in stored order: format 2 for PNG, the picture, its width, height and
        // bit depth, the text, and then output format, flag and level.
        w.U32(2).Block(png).U16(1).U16(1).U8(32).Str("x").U32(1).U8(1).U8(50);
        auto image = ReadImage(w.b, major, minor);
        EXPECT_EQ(image->name, "Picture");
        EXPECT_EQ(image->GetImageData(), png);
        EXPECT_EQ(image->GetFormat(), kepImage::kPng);
        EXPECT_EQ(image->text, "x");
        EXPECT_EQ(image->outputFormat, 1);
        EXPECT_EQ(image->outputLevel, 50);
        ASSERT_NE(image->GetBitmap(false), nullptr);
        EXPECT_EQ(image->GetBitmap(false)->Pixel(0, 0), 0x04010203u);
    }
}

// Legacy picture data: the picture, its size, 256 colour records, a dropped block, an alpha plane.
Builder& LegacyPicture(Builder& w, const Bytes& picture, uint16_t width, uint16_t height, const Bytes& alpha) {
    w.Block(picture).U16(width).U16(height);
    // These colour records and the short block after them leave no trace in the image, but they
    // must be read past exactly, or the alpha plane behind them would be taken from the wrong
    // place.
    for (int i = 0; i < 256; ++i) w.U32(0x01020304);
    w.Block({9, 9, 9});
    w.Block(alpha);
    return w;
}

TEST(ImagePersistence, OlderLayoutsAreConverted) {
    const Dib d{2, 1, 24, 0, 0, {}, {}, {{1, 2, 3, 4, 5, 6}}};
    const Bytes bmp = WithFileHeader(BuildDib(d), 0);
    const Bytes jpeg = EncodeJpeg(Gradient(8, 4, 3), 8, 4, 3, false);
    Bytes alpha(32);
    // The values fall from 255 to 131, so pixel 0 is the only opaque one. In the cases with this
    // plane it is also the only pixel whose colour is compared with the JPEG; the others are
    // checked for their alpha alone.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(255 - i * 4);
    const Bytes zalpha = Deflate(alpha);

    struct Case {
        const char* name;
        int major, minor;
        int32_t format;
        Bytes picture, alphaPlane;
        int32_t expectFormat;
        std::string text;
        int32_t outputFormat;
        uint8_t outputLevel;
    };
    // The 1.0 and 1.61 records hold no text or output settings, so the output format follows the
    // format the picture ends up in and the level is 75. In the 2.2 cases the stored 7 and 60 come
    // through. An alpha plane turns a JPEG into a PNG, since JPEG has no place for it.
    const Case cases[] = {
        {"1.0 BMP", 1, 0, 3, bmp, {}, 2, "", 2, 75},
        {"1.61 JPEG", 1, 61, 1, jpeg, {}, 1, "", 1, 75},
        {"1.61 JPEG with alpha", 1, 61, 1, jpeg, zalpha, 2, "", 2, 75},
        {"2.2 BMP", 2, 2, 3, bmp, {}, 2, "note", 7, 60},
        {"2.2 JPEG with alpha", 2, 2, 1, jpeg, zalpha, 2, "note", 7, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Builder w;
        media_test::ComponentRecord(w, c.major, c.minor, "Old picture");
        w.U32(uint32_t(c.format));
        // The record claims 8 x 4 in every case, although the BMP is 2 x 1. The checks below
        // expect 2 x 1 for it, so the size of a BMP comes from the picture and not from these two
        // fields.
        LegacyPicture(w, c.picture, 8, 4, c.alphaPlane);
        // Versions compare as major * 65536 + minor, so 65536 is 1.0 and 65536 + 61 is 1.61. The
        // 1.0 record ends after the alpha plane; a byte and a word follow in the later ones, and
        // text and output settings in those after 1.61.
        if (c.major * 65536 + c.minor != 65536) w.U8(24).U32(0xDEADBEEF);
        if (c.major * 65536 + c.minor > 65536 + 61) w.Str(c.text).U32(7).U8(1).U8(60);

        auto image = ReadImage(w.b, c.major, c.minor);
        EXPECT_EQ(image->name, "Old picture");
        EXPECT_EQ(image->GetFormat(), c.expectFormat);
        EXPECT_EQ(image->text, c.text);
        EXPECT_EQ(image->outputFormat, c.outputFormat);
        EXPECT_EQ(image->outputLevel, c.outputLevel);
        kepBitmap32* bitmap = image->GetBitmap(false);
        ASSERT_NE(bitmap, nullptr);
        if (c.format == 3) {
            EXPECT_EQ(image->GetWidth(), 2);
            EXPECT_EQ(image->GetHeight(), 1);
            EXPECT_EQ(bitmap->pixels, (Pixels{0xFF030201, 0xFF060504}));
        } else {
            EXPECT_EQ(image->GetWidth(), 8);
            const Pixels colours = DecodeJpegDirect(jpeg);
            ASSERT_EQ(bitmap->pixels.size(), colours.size());
            for (size_t i = 0; i < colours.size(); ++i) {
                const uint32_t a = c.alphaPlane.empty() ? 255 : alpha[i];
                ASSERT_EQ(bitmap->pixels[i] >> 24, a) << i;
                // Colours come back un-premultiplied by the conversion, within rounding.
                if (a == 255) {
                    ASSERT_EQ(bitmap->pixels[i], colours[i]) << i;
                }
            }
        }
        // Whatever was read is written in the current layout and reads back the same.
        oBinStream out(0);
        image->Write(out);
        auto again = ReadImage(out.ToVector(), 3, 2);
        EXPECT_EQ(again->GetImageData(), image->GetImageData());
        EXPECT_EQ(again->GetFormat(), image->GetFormat());
    }

    // An empty legacy BMP leaves the image without data.
    Builder w;
    media_test::ComponentRecord(w, 2, 0, "Empty");
    w.U32(3);
    LegacyPicture(w, {}, 0, 0, {}).U8(0).U32(0).Str("").U32(0).U8(0).U8(0);
    auto empty = ReadImage(w.b, 2, 0);
    EXPECT_TRUE(empty->GetImageData().empty());
    EXPECT_EQ(empty->GetBitmap(false), nullptr);
}

TEST(ImagePersistence, CopiesOwnTheirData) {
    kepImage image;
    image.SetData(EncodePng({1, 2, 3, 255}, 1, 1), kepImage::kPng);
    image.text = "t";
    image.outputLevel = 10;
    std::unique_ptr<kepObj> clone(image.Clone());
    auto* copy = dynamic_cast<kepImage*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetImageData(), image.GetImageData());
    // Equal contents at a different address: the clone has a buffer of its own, so neither image
    // depends on how long the other lives.
    EXPECT_NE(copy->GetImageData().data(), image.GetImageData().data());
    EXPECT_EQ(copy->text, "t");
    EXPECT_EQ(copy->outputLevel, 10);
    EXPECT_EQ(image.CopyTo(nullptr), -1);
    EXPECT_TRUE(IsObjectTypeRegistered(0x101));
    EXPECT_NE(dynamic_cast<kepImage*>(CreateObjectByType(0x101).get()), nullptr);
}

}  // namespace
