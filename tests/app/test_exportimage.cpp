// The document as a picture: twips to pixels, the export surface (size checks, scale, stage
// colour), the un-blending of translucent pixels for transparent PNG, and the PNG and BMP files
// read back by libpng and by the BMP decoder.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../render/render_test_util.h"
#include "../support/image_fixtures.h"
#include "../support/picture_resolution.h"
#include "../support/temp_folder.h"
#include "app/document/exportimage.h"
#include "codec/dib.h"
#include "codec/jpeg_glue.h"
#include "codec/tiff_glue.h"
#include "render/device.h"
#include "timeline/charkey.h"
#include "timeline/timeline.h"

using namespace render_test;

namespace {

// Drives the picture export in its two steps: RenderExportPicture draws a character list into a
// CVGDevice, then WriteExportPicture turns that device into a file. ExportPixelsRgba gives the R,
// G, B, A rows that the files read back are compared with, so the tests that check its values by
// hand carry the others. The stage colour goes to both steps and has to be the same one, because
// un-blending subtracts the colour that was drawn under the shapes. Apart from the twips test, the
// cases share a temporary folder fixture that registers the timeline types first.
constexpr int32_t kWhite = 0xFFFFFF;
// Three different channel values, so a swap of red and blue on the way to a file shows up, which a
// white stage would hide.
constexpr int32_t kStageBlue = 0x804020;  // red 0x20, green 0x40, blue 0x80

// Builds a shape of one filled rectangle. Coordinates are twips, 20 to a pixel at scale 1, so an
// edge at 2000 falls on pixel 100.
std::unique_ptr<kepShape> RectShape(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t red, uint8_t green, uint8_t blue,
                                    uint8_t alpha = 255) {
    auto s = std::make_unique<kepShape>();
    s->AddFillStyle(Solid(red, green, blue, alpha));
    SetPolys(*s, {Rect(l, t, r, b)});
    return s;
}

// A red square of 100 x 100 stage pixels at the origin and a 50 % red one beside it.
kepCharacterList Frame() {
    // At scale 1 the opaque square covers x 0 to 99 and the translucent one x 200 to 299 (4000 /
    // 20 to 6000 / 20). The tests therefore probe x = 50, 150 and 250 for opaque, bare stage and
    // translucent.
    kepCharacterList list;
    list.push_back(std::make_unique<kepCharacter>(RectShape(0, 0, 2000, 2000, 255, 0, 0)));
    list.push_back(std::make_unique<kepCharacter>(RectShape(4000, 0, 6000, 2000, 255, 0, 0, 128)));
    return list;
}

class ExportImage : public test_files::TempFolder {
protected:
    // Runs once, before the first test of the suite builds its characters.
    static void SetUpTestSuite() { RegisterTimelineTypes(); }
};

}  // namespace

// Truncation and rounding down differ only below zero: -39 / 20 must give -1, not -2, and -41
// gives -2, not -3. The last case holds the ends of the 32-bit range.
TEST(ExportGeometry, PointTwipsToPixelsTruncatesTowardZero) {
    struct Case {
        POINT in, out;
    } cases[] = {
        {{0, 0}, {0, 0}},         {{20, 40}, {1, 2}},     {{39, -39}, {1, -1}},
        {{-20, -41}, {-1, -2}},   {{19, 1}, {0, 0}},      {{INT32_MIN, INT32_MAX}, {INT32_MIN / 20, INT32_MAX / 20}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointTwipsToPixels(c.in), c.out) << c.in.x << "," << c.in.y;
    }
}

// The limits are inclusive: a side of 1 and a side of kMaxExportSide pass, while 0 and
// kMaxExportSide + 1 do not. The stage width is checked as well, since the scale is the picture
// width divided by it.
TEST_F(ExportImage, SizesOutsideTheLimitsAndEmptyStagesAreRefused) {
    const kepCharacterList frame = Frame();
    struct Case {
        int32_t stageWidth, width, height;
        bool ok;
    } cases[] = {
        {550, 550, 400, true},   {550, 1, 1, true},      {550, kMaxExportSide, 1, true},
        {550, 0, 400, false},    {550, 550, 0, false},   {550, -1, 400, false},
        {550, kMaxExportSide + 1, 1, false},            {550, 1, kMaxExportSide + 1, false},
        {550, INT32_MAX, INT32_MAX, false},             {0, 550, 400, false},
        {-550, 550, 400, false},
    };
    for (const Case& c : cases) {
        // A fresh device for each case, so that HasBitmap below tells about this call alone: a
        // refused size must not leave a bitmap behind.
        CVGDevice d;
        EXPECT_EQ(RenderExportPicture(frame, c.stageWidth, kWhite, c.width, c.height, d), c.ok)
            << c.stageWidth << " " << c.width << "x" << c.height;
        EXPECT_EQ(d.HasBitmap(), c.ok);
    }
}

TEST_F(ExportImage, DoubleSizeMatchesTheDoubleScaleDrawing) {
    const kepCharacterList frame = Frame();
    CVGDevice exported;
    // Only the stage width is passed, so it alone sets the scale: 1100 / 550 = 2, the factor given
    // to the matrix of the direct drawing below.
    ASSERT_TRUE(RenderExportPicture(frame, 550, kStageBlue, 1100, 800, exported));
    CVGDevice direct;
    ASSERT_TRUE(direct.Create(1100, 800));
    // The same stage colour taken apart by hand: kStageBlue keeps red in its low byte, so 0x804020
    // becomes red 0x20, green 0x40, blue 0x80.
    direct.background = kepColor(0x20, 0x40, 0x80, 255);
    direct.Clear();
    direct.DrawCharacterList(frame, kepMatrix(2, 2, 0, 0, 0, 0), kepCxform());
    ASSERT_EQ(std::memcmp(exported.Bits(), direct.Bits(), size_t(1100) * 800 * 4), 0);
    // The opaque square covers 200 x 200 pixels; the stage shows around it with alpha 0.
    EXPECT_EQ(exported.PixelAt(199, 199), 0xFFFF0000u);
    // Device pixels are 0xAARRGGBB, the reverse channel order of the stage colour. The bare stage
    // carries its colour with alpha 0, and this is what later separates it from drawn pixels in a
    // transparent PNG.
    EXPECT_EQ(exported.PixelAt(200, 10) & 0xFFFFFFu, 0x204080u);
    EXPECT_EQ(exported.PixelAt(200, 10) >> 24, 0u);
    EXPECT_EQ(exported.PixelAt(10, 200) >> 24, 0u);
}

TEST_F(ExportImage, TransparentPixelsAreUnblendedFromTheStageColour) {
    const kepCharacterList frame = Frame();
    CVGDevice d;
    ASSERT_TRUE(RenderExportPicture(frame, 550, kWhite, 550, 400, d));
    // Worked for the 50 % square: red with alpha 128 over white is drawn with green 127, and (255
    // x 127 - 127 x 255) / 128 brings green back to 0. Red stays (255 x 255 - 127 x 255) / 128 =
    // 255.
    const std::vector<uint8_t> see = ExportPixelsRgba(d, kWhite, true);
    auto at = [&](const std::vector<uint8_t>& p, int x, int y) {
        const uint8_t* q = &p[(size_t(y) * 550 + size_t(x)) * 4];
        return std::vector<int>{q[0], q[1], q[2], q[3]};
    };
    EXPECT_EQ(at(see, 50, 50), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(see, 250, 50), (std::vector<int>{255, 0, 0, 128}));
    EXPECT_EQ(at(see, 150, 50), (std::vector<int>{255, 255, 255, 0}));  // alpha 0 untouched
    // Opaque: the blend as drawn, alpha 255.
    const std::vector<uint8_t> opaque = ExportPixelsRgba(d, kWhite, false);
    EXPECT_EQ(at(opaque, 250, 50)[3], 255);
    EXPECT_EQ(at(opaque, 250, 50)[0], 255);
    // One step of tolerance leaves the rounding of the blend to the rasteriser.
    EXPECT_NEAR(at(opaque, 250, 50)[1], 127, 1);
    EXPECT_EQ(at(opaque, 150, 50), (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(ExportImage, UnblendingClampsAndNeverDividesByZero) {
    // Single pixels with a tiny alpha over a coloured stage: the integer form stays within 0 ... 255.
    CVGDevice d;
    // The pixels are written straight into the bitmap, because drawing would hardly produce such
    // extreme alphas. All four are set, so no Clear is needed.
    ASSERT_TRUE(d.Create(4, 1));
    uint32_t* px = reinterpret_cast<uint32_t*>(d.Bits());
    px[0] = 0x01FFFFFFu;  // alpha 1, white over black stage: clamps to 255
    px[1] = 0x01000000u;  // alpha 1, black: 0
    // With a black stage nothing is subtracted: 255 x 128 / 254 is 128.5, which the integer
    // division cuts to 128.
    px[2] = 0xFE808080u;  // alpha 254
    px[3] = 0x00123456u;  // alpha 0: kept
    const std::vector<uint8_t> out = ExportPixelsRgba(d, 0x000000, true);
    const std::vector<uint8_t> want = {255, 255, 255, 1, 0, 0, 0, 1, 128, 128, 128, 254, 0x12, 0x34, 0x56, 0};
    EXPECT_EQ(out, want);
    // Over white the colour is taken back below the blend: (255 x 0 - 254 x 255) / 1 clamps to 0.
    const std::vector<uint8_t> overWhite = ExportPixelsRgba(d, kWhite, true);
    EXPECT_EQ(overWhite[4], 0);
    // White at alpha 1 over white needs no clamp: (255 x 255 - 254 x 255) / 1 is exactly 255.
    EXPECT_EQ(overWhite[0], 255);
}

TEST_F(ExportImage, PngAndBmpFilesReadBackToTheSamePixels) {
    const kepCharacterList frame = Frame();
    CVGDevice d;
    // Half size, so both squares are scaled down. The odd width of 275 also exercises rows that
    // are not a round number of pixels.
    ASSERT_TRUE(RenderExportPicture(frame, 550, kStageBlue, 275, 200, d));
    for (bool transparent : {false, true}) {
        const std::string path = Path(transparent ? "t.png" : "o.png");
        ASSERT_TRUE(WriteExportPicture(path, kExportPng, d, kStageBlue, transparent, 80, kCanvasDpi));
        uint32_t w = 0, h = 0;
        const std::vector<uint8_t> back = test_images::DecodePngRgba(ReadFile(path), w, h);
        EXPECT_EQ(w, 275u);
        EXPECT_EQ(h, 200u);
        EXPECT_EQ(back, ExportPixelsRgba(d, kStageBlue, transparent)) << transparent;
    }

    const std::string bmpPath = Path("o.bmp");
    // Transparency is asked for here but the expected pixels below are the opaque ones: the flag
    // has no effect on a BMP.
    ASSERT_TRUE(WriteExportPicture(bmpPath, kExportBmp, d, kStageBlue, true, 80, kCanvasDpi));
    const std::string bmp = ReadFile(bmpPath);
    DibPixels dib;
    ASSERT_TRUE(DecodeDibPixels(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), true, dib));
    ASSERT_EQ(dib.width, 275u);
    ASSERT_EQ(dib.height, 200u);
    ASSERT_EQ(dib.depth, 32);
    const std::vector<uint8_t> want = ExportPixelsRgba(d, kStageBlue, false);
    std::vector<uint8_t> got;  // A, R, G, B rows to R, G, B, A
    for (uint32_t y = 0; y < dib.height; ++y)
        for (uint32_t x = 0; x < dib.width; ++x) {
            const uint8_t* p = &dib.pixels[y * dib.stride + x * 4];
            got.insert(got.end(), {p[1], p[2], p[3], p[0]});
        }
    EXPECT_EQ(got, want);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // 14 bytes of file header and 40 of info header, then rows of four bytes a pixel, which need
    // no padding: 54 + 220000 = 220054 bytes.
    EXPECT_EQ(bmp.size(), 54u + 275u * 200u * 4u);
}

TEST_F(ExportImage, EveryFormatRecordsTheResolutionInItsOwnField) {
    const kepCharacterList frame = Frame();
    CVGDevice d;
    ASSERT_TRUE(RenderExportPicture(frame, 550, kStageBlue, 55, 40, d));
    struct Format {
        int32_t code;
        const char* name;
        // Rounding to a whole number per metre shifts the value by at most 0.5 x 0.0254 = 0.0127
        // dpi. For example, 150 dpi is 5905.5 pixels per metre, and 5906 reads back as 150.012. A
        // tolerance of 0 demands the exact number.
        double tolerance;  // PNG and BMP hold whole pixels per metre
    } const formats[] = {{kExportPng, "a.png", 0.02}, {kExportBmp, "a.bmp", 0.02}, {kExportJpeg, "a.jpg", 0},
                         {kExportTiff, "a.tif", 0}};
    for (const Format& f : formats) {
        for (int32_t dpi : {kCanvasDpi, 150, 300, 600}) {
            // Each round writes over the file of the round before, so an existing file must be
            // replaced, not refused.
            ASSERT_TRUE(WriteExportPicture(Path(f.name), f.code, d, kStageBlue, false, 80, dpi));
            const auto ppi = picture_resolution::Of(ReadFile(Path(f.name)));
            ASSERT_TRUE(ppi) << f.name << " at " << dpi;
            EXPECT_NEAR(ppi->first, dpi, f.tolerance) << f.name;
            EXPECT_NEAR(ppi->second, dpi, f.tolerance) << f.name;
        }
        // No resolution: none is claimed.
        ASSERT_TRUE(WriteExportPicture(Path(f.name), f.code, d, kStageBlue, false, 80, 0));
        EXPECT_FALSE(picture_resolution::Of(ReadFile(Path(f.name)))) << f.name;
    }
    // The TIFF fields as libtiff reads them.
    ASSERT_TRUE(WriteExportPicture(Path("b.tif"), kExportTiff, d, kStageBlue, false, 80, 300));
    TIFF* tif = TIFFOpen(Path("b.tif").c_str(), "r");
    ASSERT_NE(tif, nullptr);
    float x = 0, y = 0;
    uint16_t unit = 0;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    TIFFClose(tif);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 300.0f);
    EXPECT_EQ(unit, RESUNIT_INCH);
}

// Three ways to fail: a format code that is not handled, a folder that does not exist, and a
// device on which Create was never called.
TEST_F(ExportImage, FailedWritesLeaveTheOldFileAndUnwrittenFormatsAreRefused) {
    const kepCharacterList frame = Frame();
    CVGDevice d;
    ASSERT_TRUE(RenderExportPicture(frame, 550, kWhite, 55, 40, d));
    const std::string path = Path("keep.png");
    Put(path, "old");
    EXPECT_FALSE(WriteExportPicture(path, 7, d, kWhite, false, 80, kCanvasDpi));
    EXPECT_FALSE(WriteExportPicture(Path("missing/x.png"), kExportPng, d, kWhite, false, 80, kCanvasDpi));
    CVGDevice empty;
    EXPECT_FALSE(WriteExportPicture(path, kExportPng, empty, kWhite, false, 80, kCanvasDpi));
    EXPECT_EQ(ReadFile(path), "old");
    // Nothing else may remain in the folder, neither a half-written file nor a newly made
    // "missing" folder.
    EXPECT_EQ(Names(), (std::vector<std::string>{"keep.png"}));
}

TEST_F(ExportImage, JpegFilesFollowTheQuality) {
    const kepCharacterList frame = Frame();
    CVGDevice d;
    ASSERT_TRUE(RenderExportPicture(frame, 550, kStageBlue, 275, 200, d));
    const std::vector<uint8_t> want = ExportPixelsRgba(d, kStageBlue, false);
    // Peak signal-to-noise ratio in decibels between a decoded JPEG and the opaque picture; higher
    // is closer. The 35 dB asked for below means a mean squared error under about 20.6, or some
    // 4.5 levels per channel.
    auto psnr = [&](const std::string& file) {
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        EXPECT_TRUE(DecodeJpegFromMemory(reinterpret_cast<const uint8_t*>(file.data()), file.size(), rgb, w, h));
        EXPECT_EQ(w, 275u);
        EXPECT_EQ(h, 200u);
        // A wrong size counts as 0 dB, so the comparisons fail without reading past the end of the
        // shorter buffer.
        if (rgb.size() != size_t(275) * 200 * 3) return 0.0;
        double sum = 0;
        for (size_t i = 0; i < size_t(275) * 200; ++i)
            for (int c = 0; c < 3; ++c) {
                // The decoded rows have three bytes a pixel and the wanted ones four, hence the
                // two strides; alpha is left out.
                const double e = double(rgb[i * 3 + c]) - double(want[i * 4 + c]);
                sum += e * e;
            }
        const double mse = sum / (275.0 * 200 * 3);
        // Identical pictures would divide by zero, so they get a fixed high value.
        return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
    };
    ASSERT_TRUE(WriteExportPicture(Path("high.jpg"), kExportJpeg, d, kStageBlue, true, 95, kCanvasDpi));
    ASSERT_TRUE(WriteExportPicture(Path("low.jpg"), kExportJpeg, d, kStageBlue, true, 5, kCanvasDpi));
    const std::string high = ReadFile(Path("high.jpg")), low = ReadFile(Path("low.jpg"));
    EXPECT_EQ(high.substr(0, 2), "\xFF\xD8");
    EXPECT_GT(psnr(high), 35.0);
    EXPECT_GT(psnr(high), psnr(low));
    EXPECT_LT(low.size(), high.size());
    // Qualities outside 1 ... 100 are clamped, not refused.
    EXPECT_TRUE(WriteExportPicture(Path("clamped.jpg"), kExportJpeg, d, kStageBlue, false, 1000, kCanvasDpi));
    std::vector<uint8_t> out;
    EXPECT_FALSE(EncodeJpegRgb(nullptr, 1, 1, 80, out));
    const uint8_t px[3] = {1, 2, 3};
    EXPECT_FALSE(EncodeJpegRgb(px, 0, 1, 80, out));
    // JPEG stores its sides in 16 bits, so 70000 cannot be written. The buffer holds a single
    // pixel, so the refusal has to come before any pixel is read.
    EXPECT_FALSE(EncodeJpegRgb(px, 70000, 1, 80, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(ExportImage, TiffFilesReadBackThroughLibtiff) {
    const kepCharacterList frame = Frame();
    CVGDevice d;
    ASSERT_TRUE(RenderExportPicture(frame, 550, kStageBlue, 275, 200, d));
    const std::string path = Path("o.tif");
    // As with BMP, the transparency flag changes nothing: the fourth sample is there, but the rows
    // must equal the opaque ones.
    ASSERT_TRUE(WriteExportPicture(path, kExportTiff, d, kStageBlue, true, 80, kCanvasDpi));
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0, compression = 0, extraCount = 0;
    // Points into memory owned by libtiff, so it may be read only until TIFFClose.
    uint16_t* extra = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra));
    EXPECT_EQ(w, 275u);
    EXPECT_EQ(h, 200u);
    EXPECT_EQ(spp, 4);
    EXPECT_EQ(bps, 8);
    EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
    ASSERT_EQ(extraCount, 1);
    EXPECT_EQ(extra[0], EXTRASAMPLE_UNASSALPHA);
    std::vector<uint8_t> got(size_t(275) * 200 * 4);
    // The extra bound of 200 protects the buffer, because a wrong height above is only an EXPECT
    // and the test goes on.
    for (uint32_t y = 0; y < h && y < 200; ++y) EXPECT_EQ(TIFFReadScanline(tif, &got[size_t(y) * 275 * 4], y, 0), 1);
    TIFFClose(tif);
    EXPECT_EQ(got, ExportPixelsRgba(d, kStageBlue, false));

    // Sizes of odd widths and a single pixel round-trip in memory too; empty pictures are refused.
    for (uint32_t side : {1u, 3u, 257u}) {
        std::vector<uint8_t> rgba(size_t(side) * 2 * 4);
        // 37 is odd, so the bytes run through all 256 values before repeating, and the two rows
        // differ at each of these widths. Alpha varies too, which shows that colours are stored
        // without being multiplied by it.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodeTiffRgba(rgba.data(), side, 2, bytes)) << side;
        const std::string file = Path("m.tif");
        Put(file, std::string(bytes.begin(), bytes.end()));
        TIFF* m = TIFFOpen(file.c_str(), "r");
        ASSERT_NE(m, nullptr);
        std::vector<uint8_t> back(rgba.size());
        for (uint32_t y = 0; y < 2; ++y) EXPECT_EQ(TIFFReadScanline(m, &back[size_t(y) * side * 4], y, 0), 1);
        TIFFClose(m);
        EXPECT_EQ(back, rgba) << side;
    }
    std::vector<uint8_t> none;
    const uint8_t px[4] = {};
    EXPECT_FALSE(EncodeTiffRgba(nullptr, 1, 1, none));
    EXPECT_FALSE(EncodeTiffRgba(px, 0, 1, none));
    // 2^20 x 2^20 pixels of four bytes would be 2^42 bytes, more than 32-bit sizes can hold. With
    // only four bytes behind px, the size must be refused before the data is touched.
    EXPECT_FALSE(EncodeTiffRgba(px, 1u << 20, 1u << 20, none));
    EXPECT_TRUE(none.empty());
}
