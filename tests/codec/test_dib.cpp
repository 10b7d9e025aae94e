/*
 * Builds small bitmaps in memory, runs them through the DIB decoding and conversion functions, and
 * compares the result with pixels worked out separately from the same source values. Decoded
 * output is first brought into one R, G, B, A picture, so indexed and 32-bit results share one
 * comparison. The indexed and 24-bit forms also go out as PNG and come back through libpng.
 * Further tests feed damaged, oversized or truncated input and expect false and, where output is
 * checked, empty buffers. The tests share no state and can run in any order.
 */
#include "codec/dib.h"
#include "codec/png_glue.h"

#include "codec_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using fixtures::Bytes;
using fixtures::Rgba;

namespace {

// The decoder's output as R, G, B, A, top row first.
Rgba ToRgba(const DibPixels& p) {
    // Two pixel layouts are accepted: at depth 8 each byte is an index into a table of 4-byte R,
    // G, B, A entries, otherwise each pixel is four bytes A, R, G, B. Rows are found through
    // p.stride, because decoded rows may carry padding that the packed result drops.
    Rgba out;
    out.width = p.width;
    out.height = p.height;
    out.px.resize(size_t{p.width} * p.height * 4);
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            uint8_t* d = &out.px[(size_t{y} * p.width + x) * 4];
            if (p.depth == 8) {
                // The index is not checked here, so the table must hold 4 * 256 = 1024 bytes for
                // every byte value to be readable.
                std::memcpy(d, &p.palette[4 * size_t{p.pixels[y * p.stride + x]}], 4);
            } else {
                const uint8_t* s = &p.pixels[y * p.stride + 4 * size_t{x}];
                // Alpha comes first in the decoded pixel, so it moves from byte 0 to byte 3 and
                // the colours shift down by one.
                d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = s[0];
            }
        }
    }
    return out;
}

// The sizes are asserted first, so that At stays inside both pictures. ASSERT leaves only this
// helper: the first differing pixel ends the comparison, but the calling test carries on.
void ExpectSame(const Rgba& got, const Rgba& want, const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    for (uint32_t y = 0; y < want.height; ++y) {
        for (uint32_t x = 0; x < want.width; ++x) {
            ASSERT_EQ(got.At(x, y), want.At(x, y)) << what << " at " << x << "," << y;
        }
    }
}

// Gives B, G, R, X entries whose values wrap at 256. Entry 3 is B 111, G 286 - 256 = 30, R 240. As
// 37 is odd, the blue byte differs for all of the first 256 entries, so a wrong index shows up as
// a wrong colour. Without alpha the fourth byte is 0 throughout.
Bytes Palette(int n, bool withAlpha = false) {
    Bytes p;
    for (int i = 0; i < n; ++i) {
        p.push_back(static_cast<uint8_t>(i * 37));        // B
        p.push_back(static_cast<uint8_t>(i * 91 + 13));   // G
        p.push_back(static_cast<uint8_t>(255 - i * 5));   // R
        p.push_back(withAlpha ? static_cast<uint8_t>(i * 17 + 1) : 0);
    }
    return p;
}

// Turns a stored B, G, R, X entry into 0xRRGGBBAA. Entry 1 of Palette is B 0x25, G 0x68, R 0xFA,
// which gives 0xFA6825FF when opaque; otherwise the fourth byte becomes the alpha.
uint32_t PaletteRgba(const Bytes& pal, int i, bool opaque) {
    return (uint32_t{pal[4 * i + 2]} << 24) | (uint32_t{pal[4 * i + 1]} << 16) | (uint32_t{pal[4 * i]} << 8) |
           (opaque ? 255u : pal[4 * i + 3]);
}

void SetPixel(Rgba& img, uint32_t x, uint32_t y, uint32_t rgba) {
    uint8_t* d = &img.px[(size_t{y} * img.width + x) * 4];
    // Each assignment to a byte keeps only the low eight bits of the shifted value, so no masks
    // are needed.
    d[0] = rgba >> 24, d[1] = rgba >> 16, d[2] = rgba >> 8, d[3] = rgba;
}

Rgba Blank(uint32_t w, uint32_t h) {
    Rgba r;
    r.width = w;
    r.height = h;
    r.px.assign(size_t{w} * h * 4, 0);
    return r;
}

// Packs index rows (top first) into stored BMP rows (bottom-up unless topDown), MSB first, padded.
Bytes PackIndexRows(const std::vector<std::vector<uint8_t>>& idx, int bits, bool topDown) {
    // The rows must not be empty and must share one width, since idx[0] sets the width for all of
    // them. Each index must fit in the given number of bits, or it would spill into its neighbour.
    const size_t h = idx.size();
    const size_t w = idx[0].size();
    // Rounds the row up to a multiple of 4 bytes. For 13 pixels of 1 bit, (13 + 31) / 8 = 5, which
    // masks down to 4; for 5 pixels of 8 bits, 71 / 8 = 8 stays 8.
    const size_t stride = ((bits * w + 31) / 8) & ~size_t{3};
    Bytes out(stride * h, 0);
    for (size_t y = 0; y < h; ++y) {
        const size_t stored = topDown ? y : h - 1 - y;
        for (size_t x = 0; x < w; ++x) {
            const size_t bit = x * bits;
            // The leftmost pixel takes the highest bits. With 2 bits and x = 5, bit is 10, so the
            // index goes into byte 1 shifted left by 8 - 2 - 2 = 4. The OR relies on the buffer
            // starting as zeros.
            out[stored * stride + bit / 8] |= static_cast<uint8_t>(idx[y][x] << (8 - bits - bit % 8));
        }
    }
    return out;
}

// A plain RLE encoder: runs of 2 or more as encoded runs, stretches of 3 or more differing pixels
// as absolute runs, an end of line after each stored row and an end of bitmap at the end.
Bytes EncodeRle(const std::vector<std::vector<uint8_t>>& idx, bool rle4) {
    Bytes out;
    // The condition tests k before lowering it, so the unsigned counter reaches 0 and stops
    // without wrapping.
    for (size_t k = idx.size(); k-- > 0;) {  // stored rows run bottom-up
        const std::vector<uint8_t>& row = idx[k];
        size_t x = 0;
        while (x < row.size()) {
            // A run stops at 255 because its length is stored in one byte; a longer one simply
            // continues as another run.
            size_t run = 1;
            while (x + run < row.size() && row[x + run] == row[x] && run < 255) ++run;
            if (run >= 2) {
                out.push_back(static_cast<uint8_t>(run));
                // An RLE4 run alternates between the two halves of its colour byte, so the index
                // is put in both: index 3 becomes 0x33.
                out.push_back(rle4 ? static_cast<uint8_t>(row[x] << 4 | row[x]) : row[x]);
                x += run;
                continue;
            }
            // The stretch ends just before two equal pixels, leaving them for an encoded run. For
            // 5, 8, 11, 11 it stops at length 2. The length is written as one byte, so a stretch
            // must stay within 255 pixels; the rows used here are 11 wide.
            size_t lit = 1;
            while (x + lit < row.size() && (x + lit + 1 >= row.size() || row[x + lit] != row[x + lit + 1])) ++lit;
            // After a zero byte, the values 0, 1 and 2 mean end of line, end of bitmap and delta,
            // so an absolute run cannot be shorter than 3. One pixel goes out as a run of length 1
            // and the loop looks again from the next.
            if (lit < 3) {
                out.push_back(1);
                out.push_back(rle4 ? static_cast<uint8_t>(row[x] << 4) : row[x]);
                ++x;
                continue;
            }
            out.push_back(0);
            out.push_back(static_cast<uint8_t>(lit));
            size_t bytes = 0;
            if (rle4) {
                for (size_t i = 0; i < lit; i += 2) {
                    const uint8_t hi = row[x + i];
                    // Two indices share a byte in RLE4; an odd last one is paired with a zero that
                    // the decoder must ignore.
                    const uint8_t lo = i + 1 < lit ? row[x + i + 1] : 0;
                    out.push_back(static_cast<uint8_t>(hi << 4 | lo));
                    ++bytes;
                }
            } else {
                out.insert(out.end(), row.begin() + x, row.begin() + x + lit);
                bytes = lit;
            }
            // Absolute data is padded to an even number of bytes. Five RLE4 pixels take 3 bytes
            // and get one of padding, while the stored length remains 5.
            if (bytes & 1) out.push_back(0);
            x += lit;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
    return out;
}

struct IndexedCase {
    const char* name;
    int bits;
    uint32_t compression;
    bool topDown;
    uint32_t width;
};

}  // namespace

// Every indexed form starts from the same kind of index grid, so the packed and the run-length
// paths are held to the same expected colours. The widths of the uncompressed cases never fill a
// whole number of 4-byte words, so row padding is exercised each time.
TEST(Dib, IndexedFormsDecodeToTheirPaletteColours) {
    const IndexedCase cases[] = {
        {"1-bit", 1, kDibRgb, false, 13},   {"2-bit", 2, kDibRgb, false, 7},
        {"4-bit", 4, kDibRgb, false, 5},    {"8-bit", 8, kDibRgb, false, 5},
        {"8-bit top-down", 8, kDibRgb, true, 6}, {"4-bit top-down", 4, kDibRgb, true, 3},
        {"RLE4", 4, kDibRle4, false, 11},   {"RLE8", 8, kDibRle8, false, 11},
    };
    for (const auto& c : cases) {
        const uint32_t w = c.width;
        const uint32_t h = 4;
        const int n = 1 << c.bits;
        std::vector<std::vector<uint8_t>> idx(h, std::vector<uint8_t>(w));
        // In the RLE8 case row 1 becomes 1, 1, 1, 1, 17, 20, 23, 26, 29, 32, 35: an encoded run of
        // four, then an absolute run of seven with a padding byte.
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // Runs and stretches of differing pixels, so both RLE modes appear.
                idx[y][x] = static_cast<uint8_t>((x < 4 ? y : x * 3 + y * 5) % n);
            }
        }
        const Bytes pal = Palette(n);
        const bool rle = c.compression != kDibRgb;
        const Bytes rows = rle ? EncodeRle(idx, c.bits == 4) : PackIndexRows(idx, c.bits, c.topDown);
        // A negative height marks a top-down bitmap; it must agree with the row order used when
        // packing.
        const Bytes bmp = fixtures::MakeBmp(static_cast<int32_t>(w), c.topDown ? -int32_t(h) : int32_t(h),
                                            static_cast<uint16_t>(c.bits), c.compression, pal, rows);
        Rgba want = Blank(w, h);
        for (uint32_t y = 0; y < h; ++y) {
            // The palette's fourth bytes are all 0 here, and the decoder is expected to treat such
            // a palette as opaque, not as fully transparent.
            for (uint32_t x = 0; x < w; ++x) SetPixel(want, x, y, PaletteRgba(pal, idx[y][x], true));
        }

        DibInfo info;
        ASSERT_TRUE(DecodeDib(bmp.data(), bmp.size(), info)) << c.name;
        EXPECT_EQ(info.width, w) << c.name;
        EXPECT_EQ(info.height, h) << c.name;
        EXPECT_EQ(info.bitCount, c.bits) << c.name;

        DibPixels pix;
        ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix)) << c.name;
        EXPECT_EQ(pix.depth, 8) << c.name;
        // Whatever the stored bit count, the decoded form has one byte a pixel with rows rounded
        // up to 4: 13 pixels give a stride of 16.
        EXPECT_EQ(pix.stride, (w + 3) & ~3u) << c.name;
        ExpectSame(ToRgba(pix), want, c.name);

        // Through PNG, read back by libpng itself, in both forms.
        for (bool expand : {false, true}) {
            Bytes png;
            ASSERT_TRUE(ConvertDibToPng(bmp.data(), bmp.size(), expand, png)) << c.name;
            Rgba back;
            ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back)) << c.name;
            ExpectSame(back, want, std::string(c.name) + (expand ? " png rgba" : " png palette"));
        }
    }
}

TEST(Dib, TrueColourFormsDecodeToArgb) {
    const uint32_t w = 5;
    const uint32_t h = 3;
    // Channel c is 0 for red, 1 for green and 2 for blue. The values wrap at 256, and the step of
    // 70 between channels makes them differ within each pixel, so swapped channels are caught.
    auto colour = [](uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>(x * 50 + y * 30 + c * 70 + 3); };

    // 24 bits, bottom-up and top-down.
    for (bool topDown : {false, true}) {
        // Five pixels take 15 bytes, and (15 + 3) & ~3 gives 16, so each row ends in one padding
        // byte.
        const size_t stride = (w * 3 + 3) & ~3u;
        Bytes rows(stride * h, 0);
        Rgba want = Blank(w, h);
        for (uint32_t y = 0; y < h; ++y) {
            const size_t stored = topDown ? y : h - 1 - y;
            for (uint32_t x = 0; x < w; ++x) {
                // A stored pixel runs blue, green, red, the reverse of the expected picture's
                // order.
                rows[stored * stride + 3 * x] = colour(x, y, 2);
                rows[stored * stride + 3 * x + 1] = colour(x, y, 1);
                rows[stored * stride + 3 * x + 2] = colour(x, y, 0);
                SetPixel(want, x, y, uint32_t{colour(x, y, 0)} << 24 | colour(x, y, 1) << 16 | colour(x, y, 2) << 8 | 255);
            }
        }
        const Bytes bmp = fixtures::MakeBmp(w, topDown ? -int32_t(h) : int32_t(h), 24, kDibRgb, {}, rows);
        DibPixels pix;
        ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix));
        EXPECT_EQ(pix.depth, 32);
        ExpectSame(ToRgba(pix), want, topDown ? "24-bit top-down" : "24-bit");
        Bytes png;
        ASSERT_TRUE(ConvertDibToPng(bmp.data(), bmp.size(), false, png));
        Rgba back;
        ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back));
        ExpectSame(back, want, "24-bit png");
    }

    // 32 bits: with alpha, without alpha (all fourth bytes 0: opaque unless alpha is kept), top-down.
    struct Case32 {
        const char* name;
        bool withAlpha;
        bool keepAlpha;
        bool topDown;
        uint32_t compression;
    };
    const Case32 cases[] = {
        {"32-bit alpha", true, false, false, kDibRgb},
        {"32-bit no alpha", false, false, false, kDibRgb},
        {"32-bit no alpha kept", false, true, false, kDibRgb},
        {"32-bit top-down", true, false, true, kDibRgb},
        {"32-bit bit fields", false, false, false, kDibBitFields},
    };
    for (const auto& c : cases) {
        Bytes rows(size_t{w} * 4 * h, 0);
        Rgba want = Blank(w, h);
        // The fourth bytes are replaced by 255 only when they are all 0, the caller does not keep
        // alpha and the bitmap is plain RGB. The bit-field case therefore expects alpha 0. In the
        // alpha cases pixel (0, 0) has alpha 0 too, and keeps it because other pixels are not 0.
        const bool opaque = !c.withAlpha && !c.keepAlpha && c.compression == kDibRgb;
        for (uint32_t y = 0; y < h; ++y) {
            const size_t stored = c.topDown ? y : h - 1 - y;
            for (uint32_t x = 0; x < w; ++x) {
                uint8_t* s = &rows[(stored * w + x) * 4];
                s[0] = colour(x, y, 2), s[1] = colour(x, y, 1), s[2] = colour(x, y, 0);
                s[3] = c.withAlpha ? static_cast<uint8_t>(x * 60 + y) : 0;
                SetPixel(want, x, y,
                         uint32_t{colour(x, y, 0)} << 24 | colour(x, y, 1) << 16 | colour(x, y, 2) << 8 |
                             (opaque ? 255u : s[3]));
            }
        }
        // Read as a little-endian number, the bytes B, G, R, X put red at 0xFF0000, so these masks
        // describe the same layout as the plain form.
        const std::vector<uint32_t> masks =
            c.compression == kDibBitFields ? std::vector<uint32_t>{0xFF0000, 0xFF00, 0xFF} : std::vector<uint32_t>{};
        const Bytes bmp = fixtures::MakeBmp(w, c.topDown ? -int32_t(h) : int32_t(h), 32, c.compression, {}, rows, masks);
        DibPixels pix;
        ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), c.keepAlpha, pix)) << c.name;
        ExpectSame(ToRgba(pix), want, c.name);
    }
}

TEST(Dib, SixteenBitPicturesKeepRowOrderAndPadding) {
    // 3 × 2 pixels: rows of 6 bytes padded to 8, bottom-up or top-down.
    const uint16_t top[3] = {0x7FFF, 0x0000, 0x4210};
    const uint16_t bottom[3] = {0x7C00, 0x03E0, 0x001F};
    // Each 5-bit channel of 0x4210 holds 16, which becomes 16 * 8 = 128, or 0x80. A full channel
    // of 31 becomes 255, not 248.
    const uint32_t wantTop[3] = {0xFFFFFFFF, 0x000000FF, 0x808080FF};
    const uint32_t wantBottom[3] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF};
    for (bool topDown : {false, true}) {
        Bytes rows;
        // The row order in the file changes with the sign of the height, while the expected output
        // stays the same for both passes.
        for (const uint16_t* row : topDown ? std::vector<const uint16_t*>{top, bottom} : std::vector<const uint16_t*>{bottom, top}) {
            for (int x = 0; x < 3; ++x) fixtures::PutU16(rows, row[x]);
            // The padding is white, so a reader that advanced by 6 bytes instead of 8 would pick
            // up a visibly wrong pixel.
            fixtures::PutU16(rows, 0xFFFF);  // padding, never a pixel
        }
        const Bytes bmp = fixtures::MakeBmp(3, topDown ? -2 : 2, 16, kDibRgb, {}, rows);
        DibPixels pix;
        ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix));
        const Rgba got = ToRgba(pix);
        for (uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(got.At(x, 0), wantTop[x]) << topDown << " " << x;
            EXPECT_EQ(got.At(x, 1), wantBottom[x]) << topDown << " " << x;
        }
    }
}

TEST(Dib, SixteenBitChannelsScaleToEightBits) {
    struct Case {
        uint16_t value;
        std::vector<uint32_t> masks;  // empty: 5-5-5
        uint32_t want;                // 0xRRGGBBAA
    };
    // A value is shifted up to eight bits without filling the low bits, except that a full channel
    // gives 255. So 1 becomes 8 in a 5-bit channel but 4 in the 6-bit green of 5-6-5.
    const Case cases[] = {
        {0x7FFF, {}, 0xFFFFFFFF},
        {0x4210, {}, 0x808080FF},
        {0x0000, {}, 0x000000FF},
        {0x7C00, {}, 0xFF0000FF},
        {0x0001, {}, 0x000008FF},
        {0x07E0, {0xF800, 0x07E0, 0x001F}, 0x00FF00FF},
        {0xF800, {0xF800, 0x07E0, 0x001F}, 0xFF0000FF},
        {0x0020, {0xF800, 0x07E0, 0x001F}, 0x000400FF},
    };
    for (const auto& c : cases) {
        Bytes rows;
        fixtures::PutU16(rows, c.value);
        // Completes the single 2-byte pixel to a 4-byte row.
        fixtures::PutU16(rows, 0);
        const Bytes bmp =
            fixtures::MakeBmp(1, 1, 16, c.masks.empty() ? kDibRgb : kDibBitFields, {}, rows, c.masks);
        DibPixels pix;
        ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix)) << std::hex << c.value;
        EXPECT_EQ(ToRgba(pix).At(0, 0), c.want) << std::hex << c.value;
    }
}

TEST(Dib, PaletteAlphaAndOutOfRangeIndices) {
    // A palette with alpha in its fourth bytes keeps it; an index past the defined colours reads the
    // zero-filled rest of the 256-entry table, never past the input's palette.
    const Bytes pal = Palette(2, true);
    // Indices 0 and 1 are defined, 200 is not, and the last byte is row padding.
    const Bytes rows = {0, 1, 200, 0};
    const Bytes bmp = fixtures::MakeBmp(3, 1, 8, kDibRgb, pal, rows, {}, 2);
    DibPixels pix;
    ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix));
    EXPECT_EQ(pix.paletteCount, 2u);
    const Rgba got = ToRgba(pix);
    // The two entries have fourth bytes 1 and 18. They are expected as alpha even though the call
    // passes false for keeping alpha, unlike a palette whose fourth bytes are all 0.
    EXPECT_EQ(got.At(0, 0), PaletteRgba(pal, 0, false));
    EXPECT_EQ(got.At(1, 0), PaletteRgba(pal, 1, false));
    // The undefined index comes out as opaque black: the colour bytes are 0 but the alpha is 255.
    EXPECT_EQ(got.At(2, 0), 0x000000FFu);
}

TEST(Dib, RleRunsPastThePictureAreClipped) {
    // Runs longer than the row, deltas beyond the picture and rows beyond the height: all clipped.
    Bytes rle = {
        255, 7,          // 255 pixels into a 4-pixel row
        0, 0,            // end of line
        0, 3, 1, 2, 3, 0,  // absolute run of 3, padded
        0, 2, 200, 200,  // delta far beyond
        9, 9,
        0, 0, 0, 0, 0, 0, 0, 0,  // lines past the height
        5, 5,
    };
    // The stream has no end-of-bitmap marker, so this also requires that running out of data
    // between two codes is accepted.
    const Bytes bmp = fixtures::MakeBmp(4, 2, 8, kDibRle8, Palette(16), rle, {}, 16);
    DibPixels pix;
    ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix));
    ASSERT_EQ(pix.pixels.size(), 8u);
    // Bottom stored row (last output row) is all 7; the top row starts 1, 2, 3.
    EXPECT_EQ(Bytes(pix.pixels.begin() + 4, pix.pixels.end()), (Bytes{7, 7, 7, 7}));
    // The fourth pixel is skipped by the delta and keeps the initial index 0; the 9s and 5s land
    // outside the picture and must leave no trace.
    EXPECT_EQ(Bytes(pix.pixels.begin(), pix.pixels.begin() + 4), (Bytes{1, 2, 3, 0}));
}

TEST(Dib, MalformedHeadersAreRefused) {
    const Bytes okRows(4 * 2, 0);
    // A valid 2 × 2 bitmap with two rows of 4 bytes; the first cases each spoil one thing in a
    // fresh copy, so the refusal can only come from that change.
    auto base = [&] { return fixtures::MakeBmp(2, 2, 8, kDibRgb, Palette(256), okRows); };
    struct Case {
        const char* name;
        Bytes bmp;
    };
    std::vector<Case> cases;
    {
        Bytes b = base();
        // The file header and info header together need 14 + 40 = 54 bytes.
        b.resize(50);
        cases.push_back({"truncated header", b});
    }
    {
        Bytes b = base();
        // Offset 14 is the first field after the file header, the info header's own size.
        fixtures::SetU32(b, 14, 108);
        cases.push_back({"info header of 108 bytes", b});
    }
    {
        Bytes b = base();
        // The compression field lies 16 bytes into the info header.
        fixtures::SetU32(b, 14 + 16, 4);
        cases.push_back({"JPEG compression", b});
    }
    cases.push_back({"bit fields at 24 bits", fixtures::MakeBmp(1, 1, 24, kDibBitFields, {}, Bytes(4), {1, 2, 4})});
    cases.push_back({"RLE8 at 4 bits", fixtures::MakeBmp(1, 1, 4, kDibRle8, Palette(16), {0, 1})});
    cases.push_back({"bit count 3", fixtures::MakeBmp(1, 1, 3, kDibRgb, Palette(8), Bytes(4))});
    cases.push_back({"width 0", fixtures::MakeBmp(0, 1, 24, kDibRgb, {}, Bytes(4))});
    cases.push_back({"negative width", fixtures::MakeBmp(-1, 1, 24, kDibRgb, {}, Bytes(4))});
    cases.push_back({"height 0", fixtures::MakeBmp(1, 0, 24, kDibRgb, {}, Bytes(4))});
    // This height has no positive counterpart in 32 bits, so negating it as an int32_t would
    // overflow.
    cases.push_back({"height INT32_MIN", fixtures::MakeBmp(1, INT32_MIN, 24, kDibRgb, {}, Bytes(4))});
    // Sizes whose products wrap in 32 bits must not pass the size check.
    cases.push_back({"huge 32-bit", fixtures::MakeBmp(0x40000000, 4, 32, kDibRgb, {}, Bytes(64))});
    cases.push_back({"huge 24-bit", fixtures::MakeBmp(0x7FFFFFFF, 0x7FFFFFFF, 24, kDibRgb, {}, Bytes(64))});
    cases.push_back({"huge RLE", fixtures::MakeBmp(60000, 60000, 8, kDibRle8, Palette(256), {0, 1})});
    cases.push_back({"more than 256 colours", fixtures::MakeBmp(1, 1, 8, kDibRgb, Palette(257), Bytes(4), {}, 257)});
    // Four colours are declared but only three entries are present, and no pixel data follows to
    // make up for the gap.
    cases.push_back({"palette truncated", fixtures::MakeBmp(1, 1, 8, kDibRle8, Palette(3), {}, {}, 4)});
    // Two pixels take 6 bytes, padded to 8, so two rows need 16 bytes and 15 must fail.
    cases.push_back({"pixels one byte short", fixtures::MakeBmp(2, 2, 24, kDibRgb, {}, Bytes(15))});
    cases.push_back({"top-down RLE", fixtures::MakeBmp(2, -2, 8, kDibRle8, Palette(256), {0, 1})});
    // The run announces 6 bytes and only 2 remain. Unlike a run that is too long for its row, this
    // is refused, not clipped.
    cases.push_back({"RLE absolute run past the end", fixtures::MakeBmp(8, 1, 8, kDibRle8, Palette(256), {0, 6, 1, 2})});
    cases.push_back({"RLE delta past the end", fixtures::MakeBmp(8, 1, 8, kDibRle8, Palette(256), {0, 2, 1})});
    cases.push_back({"empty", {}});

    for (const auto& c : cases) {
        DibInfo info;
        // The information call must refuse each case too, including those where only the
        // run-length data is at fault, so a header check alone would not satisfy it.
        EXPECT_FALSE(DecodeDib(c.bmp.data(), c.bmp.size(), info)) << c.name;
        DibPixels pix;
        EXPECT_FALSE(DecodeDibPixels(c.bmp.data(), c.bmp.size(), false, pix)) << c.name;
        EXPECT_TRUE(pix.pixels.empty()) << c.name;
        Bytes png;
        EXPECT_FALSE(ConvertDibToPng(c.bmp.data(), c.bmp.size(), true, png)) << c.name;
        EXPECT_TRUE(png.empty()) << c.name;
    }
    DibInfo info;
    // A null pointer must be refused even when the size given with it is not 0.
    EXPECT_FALSE(DecodeDib(nullptr, 100, info));
}

// A packed bitmap (the file image without its 14-byte file header) decodes to exactly what the
// file image gives; offsets must not lean on the file header being there.
TEST(Dib, PackedBitmapsDecodeLikeTheirFileImages) {
    struct Case {
        const char* name;
        Bytes bmp;
        bool keepAlpha;
    };
    const std::vector<Case> cases = {
        {"4 bits", fixtures::MakeBmp(3, 2, 4, kDibRgb, Palette(16), {0x12, 0x30, 0, 0, 0xF5, 0x60, 0, 0}), false},
        {"8 bits, palette alpha kept", fixtures::MakeBmp(2, 1, 8, kDibRgb, Palette(3, true), {2, 1, 0, 0}, {}, 3), true},
        {"RLE8", fixtures::MakeBmp(4, 2, 8, kDibRle8, Palette(4), {4, 1, 0, 0, 2, 2, 2, 3, 0, 1}, {}, 4), false},
        {"RLE4", fixtures::MakeBmp(4, 1, 4, kDibRle4, Palette(16), {0, 4, 0x12, 0x34, 0, 1}), false},
        {"16-bit bit fields", fixtures::MakeBmp(2, 1, 16, kDibBitFields, {}, {0xE0, 0x07, 0x1F, 0xF8}, {0xF800, 0x7E0, 0x1F}), false},
        {"24 bits top-down", fixtures::MakeBmp(1, -2, 24, kDibRgb, {}, {1, 2, 3, 0, 4, 5, 6, 0}), false},
        {"32 bits, alpha 0", fixtures::MakeBmp(1, 1, 32, kDibRgb, {}, {7, 8, 9, 0}), false},
    };
    for (const Case& c : cases) {
        DibPixels file;
        ASSERT_TRUE(DecodeDibPixels(c.bmp.data(), c.bmp.size(), c.keepAlpha, file)) << c.name;
        // Only the file header is dropped; the info header, any masks or palette and the pixels
        // keep their order, so the pixel position has to be worked out from those parts.
        const Bytes packed(c.bmp.begin() + kDibFileHeaderSize, c.bmp.end());
        DibPixels pix;
        ASSERT_TRUE(DecodePackedDibPixels(packed.data(), packed.size(), c.keepAlpha, pix)) << c.name;
        EXPECT_EQ(pix.width, file.width) << c.name;
        EXPECT_EQ(pix.height, file.height) << c.name;
        EXPECT_EQ(pix.depth, file.depth) << c.name;
        EXPECT_EQ(pix.stride, file.stride) << c.name;
        EXPECT_EQ(pix.pixels, file.pixels) << c.name;
        EXPECT_EQ(pix.palette, file.palette) << c.name;
        EXPECT_EQ(pix.paletteCount, file.paletteCount) << c.name;

        // Cut by one byte, a whole bitmap (RGB forms) or its colour table (RLE) no longer fits.
        const size_t keep = c.bmp[kDibFileHeaderSize + 16] == kDibRle8 || c.bmp[kDibFileHeaderSize + 16] == kDibRle4
                                ? kDibInfoHeaderSize + 4 * file.paletteCount - 1
                                : packed.size() - 1;
        EXPECT_FALSE(DecodePackedDibPixels(packed.data(), keep, c.keepAlpha, pix)) << c.name;
        // pix still held the picture from the successful call, so this also checks that a failed
        // call clears earlier output.
        EXPECT_TRUE(pix.pixels.empty()) << c.name;
        // The file image itself is no packed bitmap: its first word is not the info header size.
        EXPECT_FALSE(DecodePackedDibPixels(c.bmp.data(), c.bmp.size(), c.keepAlpha, pix)) << c.name;
    }
    DibPixels pix;
    EXPECT_FALSE(DecodePackedDibPixels(nullptr, 40, false, pix));
}

TEST(Dib, FourBitRowsArePaddedToFourIndexBytes) {
    const Bytes bmp = fixtures::MakeBmp(3, 1, 4, kDibRgb, Palette(16), {0x12, 0x30, 0, 0});
    DibPixels pix;
    ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), false, pix));
    // The indices 1, 2 and 3 are unpacked to a byte each, and the fourth byte is padding.
    EXPECT_EQ(pix.pixels, (Bytes{1, 2, 3, 0}));
}

// Raw data is laid out as an optional colour table followed by rows padded to 4 bytes, then
// compressed, built into a BMP and decoded again. The final pixels must match the values that went
// in.
TEST(Dib, BuildFromLosslessDataRoundTrips) {
    const uint32_t w = 3;
    const uint32_t h = 2;
    struct Case {
        const char* name;
        uint32_t bpp;
        bool tableAlpha;
    };
    const Case cases[] = {{"8-bit rgb table", 1, false}, {"8-bit rgba table", 1, true}, {"15-bit", 2, false}, {"32-bit", 4, false}};
    for (const auto& c : cases) {
        // The argument is the last table index, not the number of entries, which is why the loop
        // below runs up to and including it.
        const uint32_t tableSize = 3;  // four entries
        Bytes raw;
        Rgba want = Blank(w, h);
        std::vector<uint32_t> table;
        if (c.bpp == 1) {
            for (uint32_t i = 0; i <= tableSize; ++i) {
                const uint8_t e[4] = {static_cast<uint8_t>(10 + i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200 + i),
                                      static_cast<uint8_t>(c.tableAlpha ? 40 * i : 255)};
                raw.insert(raw.end(), e, e + (c.tableAlpha ? 4 : 3));
                table.push_back(uint32_t{e[0]} << 24 | e[1] << 16 | e[2] << 8 | e[3]);
            }
        }
        // Three pixels give rows of 4, 8 and 12 bytes for 1, 2 and 4 bytes a pixel.
        const size_t rowBytes = (w * c.bpp + 3) & ~3u;
        for (uint32_t y = 0; y < h; ++y) {
            Bytes row(rowBytes, 0);
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t r = static_cast<uint8_t>(x * 80), g = static_cast<uint8_t>(y * 120), b = static_cast<uint8_t>(x * 8 + y * 8 + 8);
                if (c.bpp == 1) {
                    row[x] = static_cast<uint8_t>((x + y) % 4);
                    SetPixel(want, x, y, table[row[x]]);
                } else if (c.bpp == 2) {
                    const uint16_t v = static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
                    row[2 * x] = static_cast<uint8_t>(v >> 8);  // stored big-endian
                    row[2 * x + 1] = static_cast<uint8_t>(v);
                    // Mirrors the decoder's scaling of 5-bit channels: red 160 is stored as 20 and
                    // returns as 160, while 31 would return as 255.
                    auto s = [](uint8_t c5) { return c5 == 31 ? 255u : uint32_t{c5} << 3; };
                    SetPixel(want, x, y, s(r >> 3) << 24 | s(g >> 3) << 16 | s(b >> 3) << 8 | 255);
                } else {
                    // Red reaches 160 where alpha is only 102, and it is expected back unchanged,
                    // so neither step may scale colours by alpha.
                    row[4 * x] = static_cast<uint8_t>(100 + x);  // A
                    row[4 * x + 1] = r, row[4 * x + 2] = g, row[4 * x + 3] = b;
                    SetPixel(want, x, y, uint32_t{r} << 24 | g << 16 | b << 8 | row[4 * x]);
                }
            }
            raw.insert(raw.end(), row.begin(), row.end());
        }
        const Bytes z = fixtures::Deflate(raw);
        Bytes bmp;
        ASSERT_TRUE(BuildDibFromLossless(z.data(), z.size(), w, h, c.bpp, tableSize, c.tableAlpha, bmp)) << c.name;
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        const uint32_t entries = c.bpp == 1 ? tableSize + 1 : 0;
        // The pixel offset is 54 without a table; four entries of 4 bytes move it to 70, since the
        // table is stored with 4 bytes an entry even when the input had 3.
        EXPECT_EQ(bmp[10] | bmp[11] << 8, int(54 + 4 * entries)) << c.name;
        EXPECT_EQ(bmp[2] | bmp[3] << 8 | bmp[4] << 16, int(bmp.size())) << c.name;
        DibPixels pix;
        ASSERT_TRUE(DecodeDibPixels(bmp.data(), bmp.size(), true, pix)) << c.name;
        ExpectSame(ToRgba(pix), want, c.name);
    }
}

TEST(Dib, BuildFromLosslessRefusesBadData) {
    const Bytes rows(4 * 2, 7);
    const Bytes z = fixtures::Deflate(rows);
    Bytes bmp;
    // The 8 bytes match 1 × 2 pixels of 4 bytes exactly. This success shows the stream is good, so
    // the refusals below come from the changed argument or data.
    EXPECT_TRUE(BuildDibFromLossless(z.data(), z.size(), 1, 2, 4, 0, false, bmp));
    EXPECT_FALSE(BuildDibFromLossless(z.data(), z.size(), 1, 2, 3, 0, false, bmp)) << "3 bytes a pixel";
    EXPECT_FALSE(BuildDibFromLossless(z.data(), z.size(), 0, 2, 4, 0, false, bmp)) << "width 0";
    // These sizes ask for about 17 GB from a stream that expands to 8 bytes.
    EXPECT_FALSE(BuildDibFromLossless(z.data(), z.size(), 65535, 65535, 4, 0, false, bmp)) << "more than the data can hold";
    Bytes badHeader = z;
    badHeader[0] ^= 0x01;
    EXPECT_FALSE(BuildDibFromLossless(badHeader.data(), badHeader.size(), 1, 2, 4, 0, false, bmp)) << "bad zlib header";
    // The first call filled bmp, so it is empty here only if a refusal clears it.
    EXPECT_TRUE(bmp.empty());
    // Two bytes are just the zlib header, with no compressed data after it.
    const Bytes cut(z.begin(), z.begin() + 2);
    EXPECT_FALSE(BuildDibFromLossless(cut.data(), cut.size(), 1, 2, 4, 0, false, bmp)) << "stream cut off";
    // Four entries of 3 bytes need 12 bytes before the first pixel, but only 5 come out of the
    // stream.
    const Bytes shortTable = fixtures::Deflate(Bytes(5, 1));
    EXPECT_FALSE(BuildDibFromLossless(shortTable.data(), shortTable.size(), 1, 1, 1, 3, false, bmp)) << "table cut short";
}

TEST(Dib, RunLengthPicturesCannotClaimMoreThanTheirDataDescribes) {
    // A few bytes of run-length data declaring 8192 × 8192 pixels: refused before any allocation.
    const Bytes tiny = {0, 1};  // end of bitmap
    // That is about 67 million pixels described by a bare end marker, which a limit based on the
    // declared size alone could let through.
    const Bytes huge = fixtures::MakeBmp(8192, 8192, 8, kDibRle8, Palette(16), tiny, {}, 16);
    DibInfo info;
    EXPECT_FALSE(DecodeDib(huge.data(), huge.size(), info));
    DibPixels pix;
    EXPECT_FALSE(DecodeDibPixels(huge.data(), huge.size(), false, pix));
    // An ordinary picture of 1 M pixels with the same two bytes still decodes (all index 0).
    const Bytes ordinary = fixtures::MakeBmp(1024, 1024, 8, kDibRle8, Palette(16), tiny, {}, 16);
    ASSERT_TRUE(DecodeDibPixels(ordinary.data(), ordinary.size(), false, pix));
    EXPECT_EQ(pix.pixels.size(), size_t{1024} * 1024);
    // A larger picture is allowed in proportion to its data: 2048 × 1024 needs 1 K bytes.
    Bytes rows;
    // 600 end-of-line pairs and the end marker make 1202 bytes, above the 1 K needed, and 600
    // lines stay within the height of 1024.
    for (int y = 0; y < 600; ++y) rows.insert(rows.end(), {0, 0});
    rows.insert(rows.end(), {0, 1});
    const Bytes wide = fixtures::MakeBmp(2048, 1024, 8, kDibRle8, Palette(16), rows, {}, 16);
    EXPECT_TRUE(DecodeDib(wide.data(), wide.size(), info));
}
