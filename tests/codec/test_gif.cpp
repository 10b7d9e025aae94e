/*
 * Checks the GIF decoder and the GIF-to-PNG converter against files that the fixtures write.
 * Well-formed files are decoded and compared twice, with giflib's own reader and with the palette
 * and indices the file was written from. Other tests write a good file, find a field with
 * FirstImageDescriptor or CodeSizeOffset, and patch it in place with PutU16, so that one property
 * at a time is out of the ordinary. The patches never change the length, so an offset found before
 * a patch still holds after it. Refused input must also leave the outputs empty.
 */
#include "codec/gif_glue.h"
#include "codec/png_glue.h"

#include "../support/gif_fixtures.h"

#include <gtest/gtest.h>

#include <string>

using test_gifs::Bytes;
using test_gifs::Spec;

namespace {

// Where the first image descriptor (0x2C) starts: after the screen descriptor, the global palette
// and any extensions.
size_t FirstImageDescriptor(const Bytes& gif) {
    // 6 bytes of signature and 7 of screen descriptor come first, so the palette or the first
    // block starts at 13.
    size_t pos = 13;
    // Bit 7 of the flags says that a global palette follows; the low three bits n give 2^(n+1)
    // entries of three bytes. For n = 1 that is 3 << 2 = 12 bytes, or four colours.
    if (gif[10] & 0x80) pos += 3u << ((gif[10] & 7) + 1);
    while (gif.at(pos) == 0x21) {
        // Past the introducer and the label, an extension is a chain of sub-blocks, each led by
        // its length; a zero length ends the chain. The at() calls throw if the chain runs off the
        // end of the file.
        pos += 2;
        while (gif.at(pos) != 0) pos += gif[pos] + 1u;
        ++pos;
    }
    return pos;
}

// The LZW minimum code size byte of the first frame.
size_t CodeSizeOffset(const Bytes& gif) {
    const size_t desc = FirstImageDescriptor(gif);
    // The descriptor takes 10 bytes: the 0x2C mark, then left, top, width and height of two bytes
    // each, then the flags at desc + 9. A local palette, sized like the global one, can stand
    // between it and the code size.
    size_t pos = desc + 10;
    if (gif[desc + 9] & 0x80) pos += 3u << ((gif[desc + 9] & 7) + 1);
    return pos;
}

// GIF stores its 16-bit numbers low byte first. The two bytes are overwritten, not inserted, so
// the rest of the file stays where it was.
void PutU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The ASSERT macros return from this helper only, so a mismatch ends the comparison for one file
// and the caller's loop goes on to the next kind.
void ExpectMatchesReference(const Bytes& gif, const std::string& what) {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> want;
    ASSERT_TRUE(test_gifs::ReferenceDecode(gif, w, h, want)) << what;
    DecodedImage32 got;
    ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), got)) << what;
    ASSERT_EQ(got.width, w) << what;
    ASSERT_EQ(got.height, h) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        // The pixels lie row by row, so index i is column i % w of row i / w.
        ASSERT_EQ(got.pixels[i], want[i]) << what << " at " << i % w << "," << i / w;
    }
}

TEST(GifDecode, EveryKindMatchesGiflibsOwnReader) {
    for (const auto& [name, spec] : test_gifs::Kinds()) {
        const Bytes gif = test_gifs::Write(spec);
        ASSERT_FALSE(gif.empty()) << name;
        EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), spec.gif89 ? "GIF89a" : "GIF87a") << name;
        ExpectMatchesReference(gif, name);
    }
}

TEST(GifDecode, PixelsFollowTheRightPaletteRowAndTransparency) {
    // Checked against the description itself, not only against giflib's reader.
    for (const auto& [name, spec] : test_gifs::Kinds()) {
        const Bytes gif = test_gifs::Write(spec);
        DecodedImage32 got;
        ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), got)) << name;
        // Only the first frame is looked at: the decoder delivers a single picture, laid out on
        // the whole screen.
        const test_gifs::Frame& f = spec.frames[0];
        // A local palette replaces the global one for its frame; an empty one means that the frame
        // uses the global colours.
        const Bytes& pal = f.localPalette.empty() ? spec.globalPalette : f.localPalette;
        for (int y = 0; y < spec.height; ++y) {
            for (int x = 0; x < spec.width; ++x) {
                uint32_t want = 0;
                if (x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height) {
                    // Indices are stored relative to the frame, so the frame's corner is taken off
                    // the screen position first.
                    const int i = f.indices[size_t((y - f.top) * f.width + (x - f.left))];
                    // Decoded pixels are 0xAARRGGBB. The transparent index gives a plain 0,
                    // without the colour its palette entry holds; other indices get full alpha.
                    want = i == f.transparent ? 0u
                                              : 0xFF000000u | uint32_t{pal[size_t(i) * 3]} << 16 |
                                                    uint32_t{pal[size_t(i) * 3 + 1]} << 8 | pal[size_t(i) * 3 + 2];
                }
                ASSERT_EQ(got.pixels[size_t(y * spec.width + x)], want) << name << " at " << x << "," << y;
            }
        }
    }
}

TEST(GifDecode, FrameReachingOutsideTheScreenIsClipped) {
    Spec spec;
    spec.width = 8;
    spec.height = 6;
    spec.globalPalette = test_gifs::Palette(4, 7);
    spec.frames = {test_gifs::FullFrame(8, 6, 4, 1)};
    Bytes gif = test_gifs::Write(spec);
    ASSERT_FALSE(gif.empty());
    const size_t desc = FirstImageDescriptor(gif);
    // The full-size frame is moved after writing, so its 8 × 6 pixels start at (5, 3) and only
    // columns 5 to 7 of rows 3 to 5 remain on the screen.
    PutU16(gif, desc + 1, 5);  // left
    PutU16(gif, desc + 3, 3);  // top
    DecodedImage32 got;
    ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), got));
    ASSERT_EQ(got.width, 8u);
    ASSERT_EQ(got.height, 6u);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) {
            uint32_t want = 0;
            if (x >= 5 && y >= 3) {
                // Clipping must cut the right and bottom of the frame, not shift it: screen pixel
                // (7, 5) is frame pixel (2, 2), index 2 * 8 + 2 = 18.
                const int i = spec.frames[0].indices[size_t((y - 3) * 8 + (x - 5))];
                const Bytes& p = spec.globalPalette;
                want = 0xFF000000u | uint32_t{p[size_t(i) * 3]} << 16 | uint32_t{p[size_t(i) * 3 + 1]} << 8 |
                       p[size_t(i) * 3 + 2];
            }
            ASSERT_EQ(got.pixels[size_t(y * 8 + x)], want) << x << "," << y;
        }
    }
}

// A frame that starts at or past the screen's right edge shows nothing, whatever rows it covers
// (its rows are still read through).
TEST(GifDecode, FrameRightOfTheScreenLeavesItTransparent) {
    Spec spec;
    spec.width = 8;
    spec.height = 6;
    spec.globalPalette = test_gifs::Palette(4, 7);
    spec.frames = {test_gifs::FullFrame(8, 6, 4, 1)};
    const Bytes written = test_gifs::Write(spec);
    ASSERT_FALSE(written.empty());
    const size_t desc = FirstImageDescriptor(written);
    // 8 is the first column outside the screen and 9 lies beyond it; 40000 would turn negative if
    // it were held in a signed 16-bit number.
    for (uint16_t left : {uint16_t(8), uint16_t(9), uint16_t(40000)}) {
        Bytes gif = written;
        PutU16(gif, desc + 1, left);
        PutU16(gif, desc + 3, 2);  // its last rows fall on the screen's last row and below
        DecodedImage32 got;
        ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), got)) << left;
        ASSERT_EQ(got.width, 8u) << left;
        ASSERT_EQ(got.height, 6u) << left;
        EXPECT_EQ(got.pixels, std::vector<uint32_t>(48, 0u)) << left;
    }
}

TEST(GifDecode, MissingTrailerAfterTheFirstFrameStillDecodes) {
    Spec spec = test_gifs::Kinds()[1].spec;
    Bytes gif = test_gifs::Write(spec);
    // Makes sure that the byte taken off is the trailer and not image data.
    ASSERT_EQ(gif.back(), 0x3B);
    gif.pop_back();
    DecodedImage32 got;
    EXPECT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), got));
}

TEST(GifDecode, DamagedOrHostileFilesAreRefused) {
    Spec spec = test_gifs::Kinds()[1].spec;
    const Bytes good = test_gifs::Write(spec);
    ASSERT_FALSE(good.empty());
    const size_t desc = FirstImageDescriptor(good);
    // Both offsets are taken from the good file and hold for its copies, as the cases below
    // overwrite bytes or cut the end off.
    const size_t codeSize = CodeSizeOffset(good);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // Long enough for a signature and a screen descriptor, but the version 90a is neither 87a nor
    // 89a.
    cases.push_back({"not a GIF", Bytes{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0}});
    // Ten bytes end just before the screen descriptor's flags at offset 10.
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 10)});
    {
        // Keeps the screen descriptor, the palette and any extensions, so the file is well formed
        // up to the point where an image is due.
        Bytes noImage(good.begin(), good.begin() + ptrdiff_t(desc));
        noImage.push_back(0x3B);
        cases.push_back({"no image before the trailer", noImage});
    }
    // The cuts fall inside the image descriptor, right after the code size byte, one byte into the
    // first data block, and five bytes before the end, which takes the trailer and the four bytes
    // ahead of it.
    for (size_t cut : {desc + 5, codeSize + 1, codeSize + 3, good.size() - 5}) {
        cases.push_back({"truncated", Bytes(good.begin(), good.begin() + ptrdiff_t(cut))});
    }
    // A size of 0 leaves no room for colour indices, and 9 or more is wider than the 8 bits an
    // index can have.
    for (uint8_t size : {uint8_t(0), uint8_t(9), uint8_t(12), uint8_t(13), uint8_t(255)}) {
        Bytes b = good;
        b[codeSize] = size;
        cases.push_back({"LZW code size out of range", b});
    }
    {
        Bytes b = good;
        // Offsets 6 and 8 hold the screen's width and height.
        PutU16(b, 6, 65535);
        PutU16(b, 8, 65535);
        cases.push_back({"huge screen", b});
    }
    {
        Bytes b = good;  // a huge frame on a small screen: refused before any pixel is decoded
        PutU16(b, desc + 5, 65535);
        PutU16(b, desc + 7, 65535);
        cases.push_back({"huge frame", b});
    }
    // 11000 × 11000 is within the pixel cap, but not what a file of about a hundred bytes can
    // describe: clearing and converting such a screen took seconds.
    {
        Bytes b = good;
        PutU16(b, 6, 11000);
        PutU16(b, 8, 11000);
        cases.push_back({"screen larger than the data describes", b});
    }
    {
        Bytes b = good;  // the frame, on an empty screen, which takes the frame's extent
        PutU16(b, 6, 0);
        PutU16(b, 8, 0);
        PutU16(b, desc + 5, 11000);
        PutU16(b, desc + 7, 11000);
        cases.push_back({"frame larger than the data describes", b});
    }
    {
        Spec bare = spec;
        bare.globalPalette.clear();
        cases.push_back({"no palette at all", test_gifs::Write(bare)});
    }
    {
        Bytes b = good;  // the first data block claims more bytes than the file holds
        // The byte after the code size is the length of the first data block.
        b[codeSize + 1] = 255;
        cases.push_back({"data block past the end", b});
    }

    for (const Case& c : cases) {
        DecodedImage32 out;
        // Stale values go in on purpose: a refused file must clear them, so that a caller can't
        // take an earlier picture for this one.
        out.width = 9;
        out.pixels.assign(3, 1u);
        EXPECT_FALSE(DecodeGifFromMemory(c.bytes.data(), c.bytes.size(), out)) << c.what;
        EXPECT_EQ(out.width, 0u) << c.what;
        EXPECT_TRUE(out.pixels.empty()) << c.what;
        Bytes png{1, 2};
        EXPECT_FALSE(ConvertGifToPng(c.bytes.data(), c.bytes.size(), png)) << c.what;
        EXPECT_TRUE(png.empty()) << c.what;
    }
}

TEST(GifDecode, PixelCapAppliesToScreenAndFrame) {
    const Bytes gif = test_gifs::Write(test_gifs::Kinds()[1].spec);  // 13 × 11 = 143 pixels
    DecodedImage32 out;
    // The fourth argument is the pixel cap, and it is inclusive: 143 pixels pass a cap of 143 and
    // fail one of 142.
    EXPECT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), out, 143));
    EXPECT_FALSE(DecodeGifFromMemory(gif.data(), gif.size(), out, 142));
}

TEST(GifDecode, ScreenLargerThanTheFrameWithinWhatTheDataDescribes) {
    Bytes gif = test_gifs::Write(test_gifs::Kinds()[1].spec);
    const uint64_t side = 1024;  // 1 M pixels: what any file may describe
    // Ties the chosen side to the decoder's own limit, so a lower limit shows up here and not as a
    // puzzling decode failure.
    ASSERT_LE(side * side, GifPixelsDescribable(gif.size()));
    PutU16(gif, 6, uint16_t(side));
    PutU16(gif, 8, uint16_t(side));
    DecodedImage32 out;
    ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), out));
    EXPECT_EQ(out.width, side);
    EXPECT_EQ(out.pixels.back(), 0u);  // outside the frame: transparent
    // For 1000 bytes the limit is the base of 2^20 pixels plus 1000 × 4096.
    EXPECT_EQ(GifPixelsDescribable(1000), (uint64_t{1} << 20) + 4096000);
}

TEST(GifDecode, EmptyScreenTakesTheFramesExtent) {
    Spec spec = test_gifs::Kinds()[1].spec;
    Bytes gif = test_gifs::Write(spec);
    PutU16(gif, 6, 0);
    PutU16(gif, 8, 0);
    const size_t desc = FirstImageDescriptor(gif);
    // The frame is 13 wide, so starting it at column 2 makes the picture 2 + 13 = 15 wide. Columns
    // 0 and 1 lie outside the frame, which is why pixel 0 must be transparent.
    PutU16(gif, desc + 1, 2);
    DecodedImage32 out;
    ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), out));
    EXPECT_EQ(out.width, 15u);
    EXPECT_EQ(out.height, 11u);
    EXPECT_EQ(out.pixels[0], 0u);
}

TEST(GifDecode, ConvertsToAPngWithTheSamePixels) {
    for (const auto& [name, spec] : test_gifs::Kinds()) {
        const Bytes gif = test_gifs::Write(spec);
        // Both routes start from the same GIF bytes, so equal pixels show that colour and alpha
        // survive the trip through PNG.
        DecodedImage32 direct, viaPng;
        ASSERT_TRUE(DecodeGifFromMemory(gif.data(), gif.size(), direct)) << name;
        Bytes png;
        ASSERT_TRUE(ConvertGifToPng(gif.data(), gif.size(), png)) << name;
        ASSERT_TRUE(DecodePngFromMemory(png.data(), png.size(), viaPng)) << name;
        EXPECT_EQ(viaPng.width, direct.width) << name;
        EXPECT_EQ(viaPng.pixels, direct.pixels) << name;
    }
}

}  // namespace
