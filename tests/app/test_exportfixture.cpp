// The document's picture export end to end: a fixture frame of shapes, a gradient, a bitmap fill,
// a text and a translucent fill is written in all four formats through CPlindoriaDoc::ExportImage,
// read back by the reference libraries (and the BMP reader of the codec), and compared with the
// rasteriser's own picture; external checkers run on the files when installed. Failures report
// message 194 and keep the old file.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../support/export_document.h"
#include "../support/image_fixtures.h"
#include "../support/temp_folder.h"
#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "codec/dib.h"
#include "tests/app/app_fakes.h"

namespace {

using Data = std::vector<uint8_t>;
constexpr int32_t kWhite = 0xFFFFFF;

// The editor of the document tests, showing the fixture frame (or nothing).
class FrameEditor : public apptest::FakeEditor {
public:
    kepCharacterList* GetFrameCharacters() override { return frame; }
    kepCharacterList* frame = nullptr;
};

// What each format must hold for the picture: R, G, B, A rows. Opaque formats take the drawn
// colours with alpha 255; the transparent PNG takes each translucent colour back out of the blend
// with the stage, (255 c - (255 - a) s) / a, and keeps alpha 0 pixels as they are.
Data Expected(const CVGDevice& d, int32_t stageColour, bool transparent) {
    Data out;
    const uint32_t s = uint32_t(stageColour);
    const int stage[3] = {int(s & 255), int((s >> 8) & 255), int((s >> 16) & 255)};
    for (int32_t y = 0; y < d.Height(); ++y)
        for (int32_t x = 0; x < d.Width(); ++x) {
            const uint32_t p = d.PixelAt(x, y);
            int c[3] = {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
            const int a = int(p >> 24);
            if (transparent && a != 0 && a != 255)
                for (int i = 0; i < 3; ++i) c[i] = std::clamp((255 * c[i] - (255 - a) * stage[i]) / a, 0, 255);
            out.insert(out.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(transparent ? a : 255)});
        }
    return out;
}

Data ReadTiff(const std::string& path, uint32_t& w, uint32_t& h) {
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) return {};
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    Data out(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y)
        if (TIFFReadScanline(tif, &out[size_t(y) * w * 4], y, 0) != 1) out.clear();
    TIFFClose(tif);
    return out;
}

Data ReadBmp(const std::string& bytes, uint32_t& w, uint32_t& h) {
    DibPixels dib;
    if (!DecodeDibPixels(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, dib)) return {};
    w = dib.width;
    h = dib.height;
    Data out;
    for (uint32_t y = 0; y < dib.height; ++y)
        for (uint32_t x = 0; x < dib.width; ++x) {
            const uint8_t* p = &dib.pixels[y * dib.stride + x * 4];  // A, R, G, B
            out.insert(out.end(), {p[1], p[2], p[3], p[0]});
        }
    return out;
}

double Psnr(const Data& rgb, const Data& rgba) {
    double sum = 0;
    const size_t n = rgba.size() / 4;
    if (rgb.size() != n * 3) return 0;
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const double e = double(rgb[i * 3 + size_t(c)]) - double(rgba[i * 4 + size_t(c)]);
            sum += e * e;
        }
    const double mse = sum / double(n * 3);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

bool Installed(const char* tool) {
    const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

// Runs an outside checker on the file when it is installed; false only when it rejects the file.
bool CheckerAccepts(const char* tool, const std::string& args) {
    if (!Installed(tool)) return true;
    const std::string run = std::string(tool) + " " + args + " >/dev/null 2>&1";
    return std::system(run.c_str()) == 0;
}

class ExportFixture : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        doc_ = std::make_unique<CPlindoriaDoc>(editor, host);
        ASSERT_TRUE(doc_->OnNewDocument());
        fixture = export_fixture::Make();
        editor.frame = &fixture->frame;
        doc_->GetSettings()->background = kWhite;
    }
    void TearDown() override {
        doc_.reset();
        fixture.reset();
        TempFolder::TearDown();
    }
    CPlindoriaDoc& Doc() { return *doc_; }

    apptest::AppEnvironment env;
    FrameEditor editor;
    apptest::FakeHost host;
    std::unique_ptr<export_fixture::Document> fixture;

private:
    std::unique_ptr<CPlindoriaDoc> doc_;
};

TEST_F(ExportFixture, AllFourFormatsReadBackToTheRasterisersPicture) {
    const auto drawn = export_fixture::Draw(*fixture, kWhite, 550, 400);
    ASSERT_NE(drawn, nullptr);
    const Data opaque = Expected(*drawn, kWhite, false);
    const Data clear = Expected(*drawn, kWhite, true);
    uint32_t w = 0, h = 0;

    for (bool transparent : {false, true}) {
        const std::string path = Path(transparent ? "clear.png" : "opaque.png");
        ASSERT_TRUE(Doc().ExportImage(path, kExportPng, 550, 400, transparent, 80, kCanvasDpi));
        EXPECT_EQ(test_images::DecodePngRgba(ReadFile(path), w, h), transparent ? clear : opaque) << path;
        EXPECT_EQ(w, 550u);
        EXPECT_EQ(h, 400u);
        EXPECT_TRUE(CheckerAccepts("pngcheck", "-q " + path)) << path;
    }

    ASSERT_TRUE(Doc().ExportImage(Path("o.bmp"), kExportBmp, 550, 400, true, 80, kCanvasDpi));
    EXPECT_EQ(ReadBmp(ReadFile(Path("o.bmp")), w, h), opaque);

    ASSERT_TRUE(Doc().ExportImage(Path("o.tif"), kExportTiff, 550, 400, true, 80, kCanvasDpi));
    EXPECT_EQ(ReadTiff(Path("o.tif"), w, h), opaque);
    EXPECT_TRUE(CheckerAccepts("tiffinfo", "-D " + Path("o.tif")));
    // The checkers do reject a damaged file (so their yes means something).
    std::string cut = ReadFile(Path("o.tif"));
    Put(Path("cut.tif"), cut.substr(0, cut.size() / 3));
    cut = ReadFile(Path("clear.png"));
    cut[40] = char(cut[40] ^ 0x55);
    Put(Path("cut.png"), cut);
    if (Installed("pngcheck")) {
        EXPECT_FALSE(CheckerAccepts("pngcheck", "-q " + Path("cut.png")));
    }
    if (Installed("tiffinfo")) {
        EXPECT_FALSE(CheckerAccepts("tiffinfo", "-D " + Path("cut.tif")));
    }

    // JPEG: as close to the picture as libjpeg's own encoder at the same quality gets.
    for (int quality : {30, 90}) {
        const std::string path = Path("o" + std::to_string(quality) + ".jpg");
        ASSERT_TRUE(Doc().ExportImage(path, kExportJpeg, 550, 400, true, quality, kCanvasDpi));
        const std::string ours = ReadFile(path);
        const auto back = test_images::DecodeJpeg(reinterpret_cast<const uint8_t*>(ours.data()), ours.size(), true);
        ASSERT_EQ(back.width, 550u);
        ASSERT_EQ(back.height, 400u);
        Data rgb;
        for (size_t i = 0; i < opaque.size(); i += 4) rgb.insert(rgb.end(), {opaque[i], opaque[i + 1], opaque[i + 2]});
        const Data reference = test_images::EncodeJpeg(rgb.data(), 550, 400, 3, false, quality);
        const auto refBack = test_images::DecodeJpeg(reference.data(), reference.size(), true);
        const double ourPsnr = Psnr(back.samples, opaque), refPsnr = Psnr(refBack.samples, opaque);
        EXPECT_GE(ourPsnr, refPsnr - 0.05) << quality;
        EXPECT_GT(ourPsnr, quality == 90 ? 30.0 : 24.0) << quality;
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ExportFixture, TranslucentFillIsUnblendedAndClearPixelsAreKept) {
    ASSERT_TRUE(Doc().ExportImage(Path("clear.png"), kExportPng, 550, 400, true, 0, kCanvasDpi));
    uint32_t w = 0, h = 0;
    const Data px = test_images::DecodePngRgba(ReadFile(Path("clear.png")), w, h);
    ASSERT_EQ(px.size(), size_t(550) * 400 * 4);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * 550 + size_t(x)) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(300, 300), (std::vector<int>{255, 0, 0, 128}));  // 50 % red on white
    EXPECT_EQ(at(500, 380), (std::vector<int>{255, 255, 255, 0}));  // the bare stage, untouched
    EXPECT_EQ(at(50, 50), (std::vector<int>{0, 128, 0, 255}));     // the opaque shape
    EXPECT_EQ(fixture->hasText, fonttest::FileExists(fonttest::kDejaVuSans));
    if (fixture->hasText) {
        // Some of the text's pixels are dark and opaque.
        int dark = 0;
        for (int y = 130; y < 170; ++y)
            for (int x = 20; x < 200; ++x) dark += at(x, y)[3] == 255 && at(x, y)[0] < 64;
        EXPECT_GT(dark, 50);
    }
}

TEST_F(ExportFixture, DoubleSizeExportMatchesTheDoubleScaleDrawing) {
    ASSERT_TRUE(Doc().ExportImage(Path("big.png"), kExportPng, 1100, 800, false, 0, kCanvasDpi));
    const auto drawn = export_fixture::Draw(*fixture, kWhite, 1100, 800);
    uint32_t w = 0, h = 0;
    EXPECT_EQ(test_images::DecodePngRgba(ReadFile(Path("big.png")), w, h), Expected(*drawn, kWhite, false));
    // The 100-pixel opaque square of the stage spans 200 pixels.
    EXPECT_EQ(drawn->PixelAt(20, 20), drawn->PixelAt(219, 219));
    EXPECT_NE(drawn->PixelAt(20, 20), drawn->PixelAt(225, 20));
}

TEST_F(ExportFixture, FailuresReport194AndKeepTheOldFile) {
    const std::string path = Path("keep.png");
    Put(path, "old");
    struct Case {
        const char* what;
        int32_t format, width, height;
        std::string path;
    } const cases[] = {
        {"unknown format", 9, 55, 40, path},
        {"width 0", kExportPng, 0, 40, path},
        {"height above the limit", kExportPng, 55, kMaxExportSide + 1, path},
        {"negative size", kExportTiff, -5, 40, path},
        {"missing folder", kExportBmp, 55, 40, Path("missing/x.bmp")},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        EXPECT_FALSE(Doc().ExportImage(c.path, c.format, c.width, c.height, false, 80, kCanvasDpi)) << c.what;
        ASSERT_EQ(host.messages.size(), 1u) << c.what;
        EXPECT_EQ(host.messages[0].id, 194u) << c.what;
        EXPECT_EQ(host.messages[0].argument, c.path) << c.what;
        EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kWarning) << c.what;
    }
    // A stage of no width, and an editor without a frame.
    host.messages.clear();
    Doc().GetSettings()->canvasWidth = 0;
    EXPECT_FALSE(Doc().ExportImage(path, kExportPng, 55, 40, false, 80, kCanvasDpi));
    Doc().GetSettings()->canvasWidth = 550;
    editor.frame = nullptr;
    EXPECT_FALSE(Doc().ExportImage(path, kExportPng, 55, 40, false, 80, kCanvasDpi));
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"keep.png"}));
}

}  // namespace
