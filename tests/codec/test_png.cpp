/*
 * Checks PNG decoding, header reading, encoding and the conversions of SWF bitmaps to PNG. Rows,
 * IndexRows and Plte supply raw picture data, which the fixtures pack into PNG files; results are
 * turned into Rgba and compared with libpng's output or with values computed from the same sample
 * formulas. For damaged files, some tests patch a good file and others assemble one from Chunk and
 * Join. The damage is kept to one fault, with checksums recomputed where they would otherwise be
 * the reason for the refusal.
 */
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"

#include "codec_fixtures.h"

#include "platform/errors.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>

using fixtures::Bytes;
using fixtures::PngSpec;
using fixtures::Rgba;

namespace {

// Splits each 0xAARRGGBB pixel into bytes in the order R, G, B, A: 0x80112233 becomes 11 22 33 80.
Rgba ToRgba(const DecodedImage32& img) {
    Rgba out;
    out.width = img.width;
    out.height = img.height;
    for (uint32_t p : img.pixels) {
        out.px.push_back(static_cast<uint8_t>(p >> 16));
        out.px.push_back(static_cast<uint8_t>(p >> 8));
        out.px.push_back(static_cast<uint8_t>(p));
        out.px.push_back(static_cast<uint8_t>(p >> 24));
    }
    return out;
}

// Sizes are compared before pixels, so that At is not asked for a position one of the pictures
// lacks. A failed ASSERT leaves only this helper, and the caller goes on with its next form.
void ExpectSame(const Rgba& got, const Rgba& want, const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    for (uint32_t y = 0; y < want.height; ++y) {
        for (uint32_t x = 0; x < want.width; ++x) {
            ASSERT_EQ(got.At(x, y), want.At(x, y)) << what << " at " << x << "," << y;
        }
    }
}

// A value that differs between neighbouring pixels and between channels, so swapped rows, columns
// or channels show up. It wraps at 256; Sample(1, 1, 0) is 29 + 53 + 5 = 87.
uint8_t Sample(uint32_t x, uint32_t y, int c) { return static_cast<uint8_t>(x * 29 + y * 53 + c * 71 + 5); }

// Raw rows for an 8- or 16-bit picture with the given channels.
std::vector<Bytes> Rows(uint32_t w, uint32_t h, int channels, int depth) {
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < h; ++y) {
        Bytes r;
        for (uint32_t x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                // PNG stores 16-bit samples high byte first, so Sample lands in the byte that an
                // 8-bit decode keeps.
                r.push_back(Sample(x, y, c));
                if (depth == 16) r.push_back(static_cast<uint8_t>(x * 7 + c));  // low byte, dropped
            }
        }
        rows.push_back(r);
    }
    return rows;
}

// Packed index rows of the given bit depth.
std::vector<Bytes> IndexRows(uint32_t w, uint32_t h, int depth) {
    std::vector<Bytes> rows;
    const int n = 1 << depth;
    for (uint32_t y = 0; y < h; ++y) {
        // Rows are rounded up to whole bytes: 9 pixels of 2 bits are 18 bits and take 3 bytes.
        Bytes r((w * depth + 7) / 8, 0);
        for (uint32_t x = 0; x < w; ++x) {
            // Stays below 2^depth, so a palette with that many entries covers all indices.
            const int v = static_cast<int>(x + 2 * y) % n;
            // The leftmost pixel takes the highest bits. At depth 2, pixel 1 falls in byte 0 with
            // a shift of 8 - 2 - 2 = 4, into bits 5 and 4.
            r[x * depth / 8] |= static_cast<uint8_t>(v << (8 - depth - (x * depth) % 8));
        }
        rows.push_back(r);
    }
    return rows;
}

// Builds n entries of R, G, B, the three running at different rates so that a mixed-up channel
// shows; entry 1 is 40, 246, 4. Values wrap at 256 for larger i.
Bytes Plte(int n) {
    Bytes p;
    for (int i = 0; i < n; ++i) {
        p.push_back(static_cast<uint8_t>(i * 40));
        p.push_back(static_cast<uint8_t>(255 - i * 9));
        p.push_back(static_cast<uint8_t>(i * 3 + 1));
    }
    return p;
}

// A named picture form; the name goes into the failure messages.
struct PngCase {
    const char* name;
    PngSpec spec;
};

std::vector<PngCase> PngForms() {
    // With 9 columns, rows of 1, 2 or 4 bits end in the middle of a byte, and an interlaced
    // picture reaches past the first 8 × 8 tile of the pattern.
    const uint32_t w = 9;
    const uint32_t h = 7;
    // Fills in what the forms share; palette and transparency are added by the blocks that need
    // them.
    auto spec = [&](int depth, int type, bool interlaced, std::vector<Bytes> rows) {
        PngSpec s;
        s.width = w;
        s.height = h;
        s.bitDepth = depth;
        s.colorType = type;
        s.interlaced = interlaced;
        s.rows = std::move(rows);
        return s;
    };
    std::vector<PngCase> cases;
    {
        PngSpec s = spec(8, PNG_COLOR_TYPE_PALETTE, false, IndexRows(w, h, 8));
        s.plteRgb = Plte(256);
        cases.push_back({"palette 8-bit", s});
    }
    {
        PngSpec s = spec(8, PNG_COLOR_TYPE_PALETTE, false, IndexRows(w, h, 8));
        s.plteRgb = Plte(256);
        // For a palette picture these are the alphas of the first entries, and entries past the
        // list are opaque. The indices run from 0 to 8 + 2 * 6 = 20, so both sorts occur.
        s.trns = {0, 128, 255, 7};
        cases.push_back({"palette with transparency", s});
    }
    {
        PngSpec s = spec(2, PNG_COLOR_TYPE_PALETTE, false, IndexRows(w, h, 2));
        s.plteRgb = Plte(4);
        cases.push_back({"palette 2-bit", s});
    }
    cases.push_back({"grey 1-bit", spec(1, PNG_COLOR_TYPE_GRAY, false, IndexRows(w, h, 1))});
    cases.push_back({"grey 4-bit", spec(4, PNG_COLOR_TYPE_GRAY, false, IndexRows(w, h, 4))});
    cases.push_back({"grey 8-bit", spec(8, PNG_COLOR_TYPE_GRAY, false, Rows(w, h, 1, 8))});
    {
        PngSpec s = spec(8, PNG_COLOR_TYPE_GRAY, false, Rows(w, h, 1, 8));
        // For grey this names one transparent sample as a 16-bit number, high byte first. It is
        // the value of pixel (0, 0), so at least that pixel has to come out transparent.
        s.trns = {0, Sample(0, 0, 0)};
        cases.push_back({"grey with transparent colour", s});
    }
    cases.push_back({"grey-alpha", spec(8, PNG_COLOR_TYPE_GRAY_ALPHA, false, Rows(w, h, 2, 8))});
    cases.push_back({"RGB", spec(8, PNG_COLOR_TYPE_RGB, false, Rows(w, h, 3, 8))});
    {
        PngSpec s = spec(8, PNG_COLOR_TYPE_RGB, false, Rows(w, h, 3, 8));
        // Three 16-bit numbers name one transparent colour, here that of pixel (1, 1): 87, 158,
        // 229. A pixel must match in all three channels to become transparent.
        s.trns = {0, Sample(1, 1, 0), 0, Sample(1, 1, 1), 0, Sample(1, 1, 2)};
        cases.push_back({"RGB with transparent colour", s});
    }
    cases.push_back({"RGBA", spec(8, PNG_COLOR_TYPE_RGBA, false, Rows(w, h, 4, 8))});
    // The interlaced forms get the same rows as the plain ones, so only the order of storage in
    // the file differs.
    cases.push_back({"RGB interlaced", spec(8, PNG_COLOR_TYPE_RGB, true, Rows(w, h, 3, 8))});
    cases.push_back({"RGBA interlaced", spec(8, PNG_COLOR_TYPE_RGBA, true, Rows(w, h, 4, 8))});
    {
        PngSpec s = spec(4, PNG_COLOR_TYPE_PALETTE, true, IndexRows(w, h, 4));
        s.plteRgb = Plte(16);
        cases.push_back({"palette 4-bit interlaced", s});
    }
    return cases;
}

}  // namespace

TEST(Png, EightBitFormsDecodeLikeLibpng) {
    for (const auto& c : PngForms()) {
        const Bytes png = fixtures::WritePng(c.spec);
        Rgba want;
        // libpng's own reading is the reference, so the expected colours need no second set of
        // rules for the many forms.
        ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, want)) << c.name;
        DecodedImage32 img;
        ASSERT_TRUE(DecodePngFromMemory(png.data(), png.size(), img)) << c.name;
        ExpectSame(ToRgba(img), want, c.name);
    }
}

TEST(Png, SixteenBitFormsKeepTheHighByte) {
    const uint32_t w = 6;
    const uint32_t h = 4;
    struct Case {
        const char* name;
        int type;
        int channels;
        bool interlaced;
    };
    // A compressed text that inflates to far more than the file holds: libpng stops inflating it at
    // the chunk cap (the size of the file) and drops it; the picture still decodes.
    Bytes bomb = {'k', 0, 0};
    {
        const Bytes z = fixtures::Deflate(Bytes(4u << 20, 'x'));
        bomb.insert(bomb.end(), z.begin(), z.end());
    }
    const Case cases[] = {
        {"grey 16", PNG_COLOR_TYPE_GRAY, 1, false},
        {"grey-alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 2, false},
        {"RGB 16", PNG_COLOR_TYPE_RGB, 3, false},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 4, false},
        {"RGBA 16 interlaced", PNG_COLOR_TYPE_RGBA, 4, true},
    };
    for (const auto& c : cases) {
        PngSpec s;
        s.width = w;
        s.height = h;
        s.bitDepth = 16;
        s.colorType = c.type;
        s.interlaced = c.interlaced;
        // Each sample is stored as Sample followed by a different low byte. For x = 1, y = 0 and
        // channel 0 the file holds 34, 7, and the decoder has to give 34.
        s.rows = Rows(w, h, c.channels, 16);
        const Bytes png = fixtures::WritePng(s);
        DecodedImage32 img;
        ASSERT_TRUE(DecodePngFromMemory(png.data(), png.size(), img)) << c.name;
        const Rgba got = ToRgba(img);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // One or two channels mean grey, whose single sample is repeated for G and B.
                // Alpha is the last channel when the count is even.
                const bool grey = c.channels <= 2;
                const bool alpha = c.channels == 2 || c.channels == 4;
                const uint8_t r = Sample(x, y, 0);
                const uint8_t g = grey ? r : Sample(x, y, 1);
                const uint8_t b = grey ? r : Sample(x, y, 2);
                const uint8_t a = alpha ? Sample(x, y, c.channels - 1) : 255;
                // r is widened before the shift, since a byte shifted by 24 as a signed int could
                // run into the sign bit; the smaller shifts fit.
                ASSERT_EQ(got.At(x, y), uint32_t{r} << 24 | g << 16 | b << 8 | a) << c.name << " " << x << "," << y;
            }
        }
    }
}

TEST(Png, HeaderInfoReportsSizeAndDepth) {
    struct Case {
        const char* name;
        int depth;
        int type;
        uint8_t want;
    };
    // A compressed text that inflates to far more than the file holds: libpng stops inflating it at
    // the chunk cap (the size of the file) and drops it; the picture still decodes.
    Bytes bomb = {'k', 0, 0};
    {
        const Bytes z = fixtures::Deflate(Bytes(4u << 20, 'x'));
        bomb.insert(bomb.end(), z.begin(), z.end());
    }
    // The last number is the bits per pixel that the header reader reports: a palette picture
    // gives its own depth, the others 24 without alpha and 32 with it. So 8-bit grey gives 24, and
    // 16-bit grey-alpha gives 32.
    const Case cases[] = {
        {"palette 4-bit", 4, PNG_COLOR_TYPE_PALETTE, 4}, {"palette 8-bit", 8, PNG_COLOR_TYPE_PALETTE, 8},
        {"RGB", 8, PNG_COLOR_TYPE_RGB, 24},              {"RGBA", 8, PNG_COLOR_TYPE_RGBA, 32},
        {"grey", 8, PNG_COLOR_TYPE_GRAY, 24},            {"grey-alpha 16", 16, PNG_COLOR_TYPE_GRAY_ALPHA, 32},
    };
    for (const auto& c : cases) {
        PngSpec s;
        // 300 does not fit in one byte, so a reader that took only the low byte of the width would
        // report 44.
        s.width = 300;
        s.height = 2;
        s.bitDepth = c.depth;
        s.colorType = c.type;
        if (c.type == PNG_COLOR_TYPE_PALETTE) {
            // A palette gets exactly as many entries as its depth can address, such as 16 for 4
            // bits.
            s.plteRgb = Plte(1 << c.depth);
            s.rows = IndexRows(300, 2, c.depth);
        } else {
            const int ch = c.type == PNG_COLOR_TYPE_RGB ? 3 : c.type == PNG_COLOR_TYPE_RGBA ? 4 : c.type == PNG_COLOR_TYPE_GRAY ? 1 : 2;
            s.rows = Rows(300, 2, ch, c.depth);
        }
        const Bytes png = fixtures::WritePng(s);
        uint16_t w = 0, h = 0;
        uint8_t d = 0;
        ASSERT_TRUE(ReadPngInfoFromMemory(png.data(), png.size(), w, h, d)) << c.name;
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 2);
        EXPECT_EQ(d, c.want) << c.name;
    }
    // A valid signature with no header chunk behind it: enough to be taken for a PNG, not enough
    // to give a size.
    const Bytes sigOnly = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    uint16_t w = 1, h = 1;
    uint8_t d = 0;
    EXPECT_FALSE(ReadPngInfoFromMemory(sigOnly.data(), sigOnly.size(), w, h, d));
    // A failed read still sets its outputs: the size goes to 0 and the depth to 32, whatever they
    // held before.
    EXPECT_EQ(d, 32);
    EXPECT_EQ(w, 0);
}

TEST(Png, DamagedDataFailsCleanly) {
    PngSpec s;
    s.width = 64;
    s.height = 64;
    s.colorType = PNG_COLOR_TYPE_RGB;
    s.rows = Rows(64, 64, 3, 8);
    const Bytes good = fixtures::WritePng(s);

    std::vector<std::pair<const char*, Bytes>> cases;
    cases.push_back({"cut in the pixel data", Bytes(good.begin(), good.begin() + good.size() / 2)});
    // 20 bytes take in the signature, the header chunk's length and type, and the width, but not
    // the height.
    cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 20)});
    {
        Bytes b = good;
        // The checksum sits at 29 to 32, after 8 bytes of signature, 8 of length and type, and 13
        // of data.
        b[29] ^= 0xFF;  // IHDR CRC
        cases.push_back({"bad header checksum", b});
    }
    {
        Bytes b = good;
        b[0] = 'X';
        cases.push_back({"no signature", b});
    }
    {
        // A header claiming 60000 × 60000 pixels over a few bytes of data.
        Bytes b = good;
        // Width and height are four bytes each, high byte first, at 16 and 20; 0xEA60 is 60000.
        b[16] = 0, b[17] = 0, b[18] = 0xEA, b[19] = 0x60;
        b[20] = 0, b[21] = 0, b[22] = 0xEA, b[23] = 0x60;
        // The checksum covers the type and the data but not the length: 4 + 13 = 17 bytes from
        // offset 12. It is renewed so that the size is what gets the file refused, and not a
        // checksum mismatch.
        const uLong crc = crc32(crc32(0, nullptr, 0), &b[12], 17);
        b[29] = uint8_t(crc >> 24), b[30] = uint8_t(crc >> 16), b[31] = uint8_t(crc >> 8), b[32] = uint8_t(crc);
        cases.push_back({"more pixels than the data can hold", b});
    }
    for (const auto& [name, bytes] : cases) {
        DecodedImage32 img;
        EXPECT_FALSE(DecodePngFromMemory(bytes.data(), bytes.size(), img)) << name;
        // A refused file must not leave pixels behind, even if the fault lies after rows that
        // could be decoded.
        EXPECT_TRUE(img.pixels.empty()) << name;
    }
    DecodedImage32 img;
    EXPECT_FALSE(DecodePngFromMemory(nullptr, 0, img));
}

namespace {

// A chunk as stored: length, type, data, checksum; `length` may claim more than `data` holds.
Bytes Chunk(const char* type, uint32_t length, const Bytes& data) {
    // The length is written as given, high byte first, without a look at the size of `data`; that
    // is how the tests make a chunk lie about its length.
    Bytes c = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // Skips the four length bytes and covers what is really there, so a chunk with a false length
    // still has a checksum that fits its type and data.
    const uLong crc = crc32(crc32(0, nullptr, 0), c.data() + 4, static_cast<uInt>(4 + data.size()));
    c.insert(c.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
    return c;
}

// Puts the pieces one after the other with nothing added, so a test can leave out, reorder or cut
// short a part of a file.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The detail of the error CheckPngChunks raises, or "" when it accepts the data.
std::string ChunkFault(const Bytes& png, bool headerOnly) {
    // Only DamagedDataError is turned into text; another kind of exception passes through and
    // fails the test that called.
    try {
        CheckPngChunks(png.data(), png.size(), headerOnly);
        return "";
    } catch (const DamagedDataError& e) {
        return e.detail();
    }
}

}  // namespace

// libpng sizes (and clears) a chunk's buffer by the length in its header: a chunk that claims more
// than the file holds is refused by the glue's walk before libpng reads it.
TEST(Png, ChunksLongerThanTheDataAreRefusedBeforeLibpngReadsThem) {
    PngSpec s;
    s.width = 5;
    s.height = 3;
    s.colorType = PNG_COLOR_TYPE_RGB;
    s.rows = Rows(5, 3, 3, 8);
    const Bytes good = fixtures::WritePng(s);
    // 8 bytes of signature, then a chunk of 4 + 4 + 13 + 4 = 25 bytes.
    const Bytes head(good.begin(), good.begin() + 33);  // signature and IHDR
    const Bytes rest(good.begin() + 33, good.end());    // IDAT and IEND
    const Bytes iend = Chunk("IEND", 0, {});
    // An IEND chunk has no data and takes 12 bytes, so cutting its size off the end leaves the
    // image data. The assertion below proves that those bytes are indeed IEND.
    const Bytes idat(rest.begin(), rest.end() - ptrdiff_t(iend.size()));
    ASSERT_EQ(Bytes(rest.end() - ptrdiff_t(iend.size()), rest.end()), iend);

    const std::string kLonger = "PNG chunk longer than the data left";
    struct Case {
        const char* what;
        Bytes png;
        std::string header;  // the fault a header read finds ("" none)
        std::string whole;   // the fault a full decode finds
    };
    // A bare chunk header: the length 0x40000000 is 1 GiB, and not one byte of data follows.
    const Bytes splt1GiB = {0x40, 0, 0, 0, 's', 'P', 'L', 'T'};
    // A sound text chunk: the keyword k, a zero byte and the text val make up its five bytes of
    // data.
    const Bytes text = Chunk("tEXt", 5, {'k', 0, 'v', 'a', 'l'});
    // A compressed text that inflates to far more than the file holds: libpng stops inflating it at
    // the chunk cap (the size of the file) and drops it; the picture still decodes.
    Bytes bomb = {'k', 0, 0};
    {
        // 4 MiB of one letter deflate to a small stream. It follows a keyword, a zero byte and a
        // second zero for the compression method, as a zTXt chunk lays them out.
        const Bytes z = fixtures::Deflate(Bytes(4u << 20, 'x'));
        bomb.insert(bomb.end(), z.begin(), z.end());
    }
    const Case cases[] = {
        // The fuzzer's 41 bytes: libpng cleared a gigabyte for them, for seconds.
        {"sPLT header claiming 1 GiB, no data", Join({head, splt1GiB}), kLonger, kLonger},
        {"sPLT claiming 1 GiB before the image", Join({head, Chunk("sPLT", 1u << 30, {'p', 0, 8}), rest}), kLonger,
         kLonger},
        {"length beyond 2^31 - 1", Join({head, Chunk("tEXt", 0x80000001u, {'a', 0, 'b'}), rest}),
         "PNG chunk length beyond 2^31 - 1", "PNG chunk length beyond 2^31 - 1"},
        {"checksum cut short", Join({head, Bytes(text.begin(), text.end() - 2)}), kLonger, kLonger},
        {"chunk header cut short", Join({head, Bytes{0, 0, 0}}), "PNG chunk header cut short",
         "PNG chunk header cut short"},
        // Reading the header stops at the image data, as libpng's does.
        {"text claiming 1 MiB after the image", Join({head, idat, Chunk("zTXt", 1u << 20, {'k', 0, 0}), iend}), "",
         kLonger},
        {"no signature", Bytes(good.begin() + 1, good.end()), "no PNG signature", "no PNG signature"},
        // What the walk accepts: a whole file, bytes after IEND, a file that ends between chunks.
        {"whole", good, "", ""},
        {"bytes after IEND", Join({good, Bytes{1, 2, 3}}), "", ""},
        {"text chunk", Join({head, text, rest}), "", ""},
        {"no IEND", Join({head, idat}), "", ""},
        {"text inflating past the file", Join({head, Chunk("zTXt", uint32_t(bomb.size()), bomb), rest}), "", ""},
    };
    for (const Case& c : cases) {
        // The same bytes go through the walk twice. With headerOnly set it stops at the image
        // data, so a false length after that point is reported by the second call alone.
        EXPECT_EQ(ChunkFault(c.png, true), c.header) << c.what;
        EXPECT_EQ(ChunkFault(c.png, false), c.whole) << c.what;
        uint16_t w = 0, h = 0;
        uint8_t d = 0;
        // The header reader has to agree with the header walk: it succeeds exactly where that walk
        // finds no fault.
        EXPECT_EQ(ReadPngInfoFromMemory(c.png.data(), c.png.size(), w, h, d), c.header.empty()) << c.what;
        DecodedImage32 img;
        const bool decodes = DecodePngFromMemory(c.png.data(), c.png.size(), img);
        // A file without IEND passes the walk but not libpng.
        EXPECT_EQ(decodes, c.whole.empty() && std::string(c.what) != "no IEND") << c.what;
        if (decodes) {
            // 5 × 3 pixels, also for the files with extra chunks or trailing bytes.
            EXPECT_EQ(img.pixels.size(), 15u) << c.what;
        }
    }
}

TEST(Png, EncodersWriteWhatLibpngReadsBack) {
    const uint32_t w = 3;
    const uint32_t h = 2;
    Bytes rgba;
    // 24 bytes from 0 to 253 in steps of 11, all different, so a misplaced byte shows. Alpha
    // varies as well, and the colours have to come back without being scaled by it.
    for (uint32_t i = 0; i < w * h * 4; ++i) rgba.push_back(static_cast<uint8_t>(i * 11));
    Bytes png;
    ASSERT_TRUE(EncodePngRgba(rgba.data(), w, h, png));
    Rgba back;
    ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back));
    EXPECT_EQ(back.px, rgba);

    // Palette: index rows padded to 4 bytes; alpha of the entries is not written.
    Bytes pal(1024, 0);
    // Entry i holds i, 7, 255 - i and an alpha of 1. If that alpha reached the file, the checks
    // for FF below would fail.
    for (int i = 0; i < 256; ++i) pal[4 * i] = static_cast<uint8_t>(i), pal[4 * i + 1] = 7, pal[4 * i + 2] = 255 - i, pal[4 * i + 3] = 1;
    // Two rows of three indices; the 99 at the end of each is padding and must not become a pixel.
    const Bytes idx = {5, 6, 7, 99, 200, 201, 202, 99};
    ASSERT_TRUE(EncodePngPalette(pal.data(), idx.data(), w, h, png));
    uint16_t pw = 0, ph = 0;
    uint8_t depth = 0;
    ASSERT_TRUE(ReadPngInfoFromMemory(png.data(), png.size(), pw, ph, depth));
    EXPECT_EQ(depth, 8);
    ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back));
    // Pixel (2, 0) has index 7, so 7, 7, 248 and opaque. Pixel (0, 1) has index 200, so 200, 7,
    // 55; without the padding skipped it would read 99.
    EXPECT_EQ(back.At(2, 0), 0x0707F8FFu);
    EXPECT_EQ(back.At(0, 1), 0xC80737FFu);

    // A width of zero is refused, and the PNG left in the output by the call before is cleared.
    EXPECT_FALSE(EncodePngRgba(rgba.data(), 0, h, png));
    EXPECT_TRUE(png.empty());
    EXPECT_FALSE(EncodePngRgba(nullptr, w, h, png));
}

TEST(Png, Lossless2IsUnpremultiplied) {
    // 32-bit pixels A, R, G, B premultiplied.
    const Bytes pixels = {
        128, 64, 128, 0,   // R 64 over A 128 becomes 127
        0, 10, 20, 30,     // A 0 keeps its colour
        10, 200, 5, 10,    // 200 × 255 / 10 is capped at 255
        255, 1, 2, 3,
    };
    const Bytes z = fixtures::Deflate(pixels);
    Bytes png;
    // The arguments after the stream are width, height, format and a table size that is 0 here, as
    // the 32-bit form has no table.
    ASSERT_TRUE(ConvertLossless2ToPng(z.data(), z.size(), 2, 2, 4, 0, png));
    Rgba back;
    ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back));
    // Colour is divided by alpha and rounded down: 64 * 255 / 128 = 127 and 128 * 255 / 128 = 255.
    // The file's order A, R, G, B also becomes R, G, B, A.
    EXPECT_EQ(back.At(0, 0), 0x7FFF0080u);
    EXPECT_EQ(back.At(1, 0), 0x0A141E00u);
    // With alpha 10, red 200 is capped at 255, green gives 5 * 255 / 10 = 127 and blue 10 * 255 /
    // 10 = 255.
    EXPECT_EQ(back.At(0, 1), 0xFF7FFF0Au);
    EXPECT_EQ(back.At(1, 1), 0x010203FFu);

    // 8-bit: a table of two R, G, B, A entries; index 5 lies past the table.
    Bytes raw = {100, 50, 0, 200, 9, 9, 9, 255};
    // One row of three indices, filled up to four bytes; the last 0 is padding.
    const Bytes rows = {0, 1, 5, 0};
    raw.insert(raw.end(), rows.begin(), rows.end());
    const Bytes z8 = fixtures::Deflate(raw);
    // The last argument is the number of table entries less one, so 1 stands for the two entries
    // above.
    ASSERT_TRUE(ConvertLossless2ToPng(z8.data(), z8.size(), 3, 1, 1, 1, png));
    ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back));
    // The table's colours are premultiplied too: 100 * 255 / 200 = 127 and 50 * 255 / 200 = 63.
    EXPECT_EQ(back.At(0, 0), 0x7F3F00C8u);
    EXPECT_EQ(back.At(1, 0), 0x090909FFu);
    // An index without an entry gives a transparent black pixel and does not fail the conversion.
    EXPECT_EQ(back.At(2, 0), 0x00000000u);

    EXPECT_FALSE(ConvertLossless2ToPng(z.data(), z.size(), 2, 2, 2, 0, png)) << "format not in the lossless-2 form";
    EXPECT_FALSE(ConvertLossless2ToPng(z.data(), z.size(), 60000, 60000, 4, 0, png)) << "larger than the data";
    // Only three bytes of the stream are passed on, so it can't deliver the 16 bytes that four
    // pixels need.
    EXPECT_FALSE(ConvertLossless2ToPng(z.data(), 3, 2, 2, 4, 0, png)) << "stream cut off";
}

TEST(Png, JpegWithAlphaPlane) {
    const uint32_t w = 16;
    const uint32_t h = 8;
    Bytes rgb;
    for (uint32_t i = 0; i < w * h; ++i) rgb.insert(rgb.end(), {static_cast<uint8_t>(i), 90, static_cast<uint8_t>(255 - i)});
    const Bytes jpeg = fixtures::WriteJpeg(w, h, fixtures::JpegKind::Rgb, rgb, false);
    Bytes ref;
    uint32_t rw = 0, rh = 0;
    int comps = 0;
    bool adobe = false;
    // JPEG is lossy, so the expected colours come from libjpeg's decoding of the file and not from
    // `rgb`.
    ASSERT_TRUE(fixtures::LibjpegDecode(jpeg, ref, rw, rh, comps, adobe));

    // Alpha for the first rows only: the rest stays opaque. The JPEG carries the SWF's stray
    // FF D9 FF D8 prefix, which the repair removes.
    Bytes alpha(w * 3);
    // The plane covers 48 pixels, three rows of eight. Its values run from 1 to 236, so none of
    // them is fully transparent or opaque.
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<uint8_t>(i * 5 + 1);
    const Bytes za = fixtures::Deflate(alpha);
    Bytes swfJpeg = {0xFF, 0xD9, 0xFF, 0xD8};
    swfJpeg.insert(swfJpeg.end(), jpeg.begin(), jpeg.end());
    Bytes png;
    ASSERT_TRUE(ConvertJpegAlphaToPng(swfJpeg.data(), swfJpeg.size(), za.data(), za.size(), png));
    Rgba back;
    ASSERT_TRUE(fixtures::LibpngDecodeRgba(png, back));
    ASSERT_EQ(back.width, w);
    ASSERT_EQ(back.height, h);
    // The same rule as for the lossless bitmaps: divide by alpha, round down, cap at 255, and
    // leave the colour alone at alpha 0. A colour of 90 over alpha 236 gives 97.
    auto unpremultiply = [](unsigned c, unsigned a) { return a == 0 ? c : std::min(255u, c * 255 / a); };
    for (uint32_t i = 0; i < w * h; ++i) {
        // Beyond the plane alpha is 255, and c * 255 / 255 leaves the colour as it was.
        const unsigned a = i < alpha.size() ? alpha[i] : 255;
        const uint32_t want = unpremultiply(ref[3 * i], a) << 24 | unpremultiply(ref[3 * i + 1], a) << 16 |
                              unpremultiply(ref[3 * i + 2], a) << 8 | a;
        ASSERT_EQ(back.At(i % w, i / w), want) << i;
    }
    // The junk stands in for one input at a time, next to a good partner, so each of the two
    // streams is shown to be checked.
    Bytes junk = {1, 2, 3};
    EXPECT_FALSE(ConvertJpegAlphaToPng(swfJpeg.data(), swfJpeg.size(), junk.data(), junk.size(), png)) << "bad alpha stream";
    EXPECT_FALSE(ConvertJpegAlphaToPng(junk.data(), junk.size(), za.data(), za.size(), png)) << "bad JPEG";
}

TEST(Png, FileSignatureCheck) {
    PngSpec s;
    s.width = 1;
    s.height = 1;
    s.colorType = PNG_COLOR_TYPE_GRAY;
    s.rows = {Bytes{0}};
    const std::string png = fixtures::WriteTempFile(fixtures::WritePng(s), ".png");
    // Longer than the 8-byte signature and named .png, so it can only be turned down for its
    // content.
    const std::string text = fixtures::WriteTempFile(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, ".png");
    EXPECT_TRUE(IsPngFile(png));
    EXPECT_FALSE(IsPngFile(text));
    EXPECT_FALSE(IsPngFile(png + ".missing"));
    // The temporary files are removed here by hand, after the last check that needs them.
    std::remove(png.c_str());
    std::remove(text.c_str());
}
