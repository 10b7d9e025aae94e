// Effects in the exports the program offers: a logo's shadows and glows are in every picture up
// to the largest size, looking as they do at the canvas's size, and a picture that still lacks
// effects (a hostile list the bounds of work leave out), or copies of a clip placed over and over
// (past the bound of the frame's walk), is reported to the user.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../support/doubled_clips.h"
#include "../support/effect_documents.h"
#include "../support/temp_folder.h"
#include "app/base/stringids.h"
#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "export/exportsizes.h"
#include "render/device.h"
#include "tests/app/app_fakes.h"

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The picture of the frame at width x height over the white stage: red, green, blue rows.
struct Picture {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool leftOut = true;
};

Picture Export(const kepCharacterList& frame, int32_t width, int32_t height) {
    CVGDevice device;
    Picture p;
    if (!RenderExportPicture(frame, effect_docs::kStageWidth, kWhite, width, height, device)) return p;
    const std::vector<uint8_t> rgba = ExportPixelsRgba(device, kWhite, false);
    p.w = width, p.h = height, p.leftOut = device.FrameFilters().LeftOut();
    p.rgb.resize(rgba.size() / 4 * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3) p.rgb[j] = rgba[i], p.rgb[j + 1] = rgba[i + 1], p.rgb[j + 2] = rgba[i + 2];
    return p;
}

// Scaled down by a whole factor, each pixel the mean of its block.
Picture Down(const Picture& in, int32_t f) {
    Picture out;
    out.w = in.w / f, out.h = in.h / f;
    out.rgb.resize(size_t(out.w) * size_t(out.h) * 3);
    for (int32_t y = 0; y < out.h; ++y)
        for (int32_t x = 0; x < out.w; ++x)
            for (int k = 0; k < 3; ++k) {
                int32_t sum = 0;
                for (int32_t dy = 0; dy < f; ++dy)
                    for (int32_t dx = 0; dx < f; ++dx)
                        sum += in.rgb[(size_t(y * f + dy) * size_t(in.w) + size_t(x * f + dx)) * 3 + size_t(k)];
                out.rgb[(size_t(y) * size_t(out.w) + size_t(x)) * 3 + size_t(k)] = uint8_t((sum + f * f / 2) / (f * f));
            }
    return out;
}

// How far a picture lies from the reference: the mean difference of a channel, and the 99th
// percentile of the channels' differences.
struct Distance {
    double mean = 0;
    int p99 = 0;
};

Distance Between(const Picture& a, const Picture& ref) {
    EXPECT_EQ(a.rgb.size(), ref.rgb.size());
    std::vector<int> d(std::min(a.rgb.size(), ref.rgb.size()));
    double sum = 0;
    for (size_t i = 0; i < d.size(); ++i) sum += d[i] = std::abs(int(a.rgb[i]) - int(ref.rgb[i]));
    std::sort(d.begin(), d.end());
    return Distance{d.empty() ? 0 : sum / double(d.size()), d.empty() ? 0 : d[d.size() * 99 / 100]};
}

// Exported at 5,500 x 4,000, the frame keeps every effect: scaled down, the picture matches the
// 550 x 400 export as closely as the 2,200 x 1,600 export does, where every filter is drawn whole
// at the picture's scale. That export's own distance is what drawing the same effects at another
// scale makes (blur windows and the shadow's distance rounded at each scale, antialiased edges):
// for the logo of nine squares about 2.2 levels on average and 33 at the 99th percentile, for the
// square of 450 px 0.4 and 11. The effects left out before (six filters of the logo, both of the
// square) put the 99th percentile above 100 and double the average or more.
void ExpectEveryEffectAtTheLargestSize(const kepCharacterList& frame) {
    const Picture small = Export(frame, 550, 400);
    EXPECT_FALSE(small.leftOut);
    const Picture whole = Export(frame, 2200, 1600);
    EXPECT_FALSE(whole.leftOut);
    const Distance calibre = Between(Down(whole, 4), small);
    const Picture large = Export(frame, 5500, 4000);
    EXPECT_FALSE(large.leftOut) << "every filter is drawn";
    const Distance d = Between(Down(large, 10), small);
    EXPECT_LE(d.mean, calibre.mean * 1.25 + 0.25) << "at 2,200 x 1,600: " << calibre.mean;
    EXPECT_LE(d.p99, calibre.p99 + 8) << "at 2,200 x 1,600: " << calibre.p99;
}

}  // namespace

TEST(ExportEffects, TheNineSquareLogoAtTheLargestSizeKeepsEveryEffect) {
    ExpectEveryEffectAtTheLargestSize(effect_docs::NineSquareLogo()->list);
}

TEST(ExportEffects, TheSquareOf450PixelsAtTheLargestSizeKeepsEveryEffect) {
    ExpectEveryEffectAtTheLargestSize(effect_docs::LargeSquare()->list);
}

namespace {

// The editor of the document tests, showing a frame.
class FrameEditor : public apptest::FakeEditor {
public:
    kepCharacterList* GetFrameCharacters() override { return frame; }
    kepCharacterList* frame = nullptr;
};

class ExportReport : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        doc_ = std::make_unique<CPlindoriaDoc>(editor, host);
        ASSERT_TRUE(doc_->OnNewDocument());
        doc_->GetSettings()->background = kWhite;
    }
    void TearDown() override {
        doc_.reset();
        TempFolder::TearDown();
    }
    CPlindoriaDoc& Doc() { return *doc_; }

    apptest::AppEnvironment env;
    FrameEditor editor;
    apptest::FakeHost host;

private:
    std::unique_ptr<CPlindoriaDoc> doc_;
};

// A square with a blur of 255 px in 31 passes: at any scale its picture would pass the pixel cap.
std::unique_ptr<effect_docs::Frame> HostileSquare() {
    auto frame = std::make_unique<effect_docs::Frame>();
    std::vector<std::unique_ptr<CSWFFilter>> filters = effect_docs::ShadowAndGlow();
    auto blur = std::make_unique<CSWFFilterBlur>();
    blur->blurX = blur->blurY = 255 << 16;
    blur->flags = 31 << 3;
    filters.push_back(std::move(blur));
    effect_docs::Place(*frame, effect_docs::SquareClip(*frame, 60), 100, 100, std::move(filters));
    return frame;
}

}  // namespace

// The export writes the picture and tells the user when effects are missing from it, at the
// canvas's size and at the largest the publishing page offers; a picture with all its effects
// says nothing.
TEST_F(ExportReport, APictureLackingEffectsIsReported) {
    const auto hostile = HostileSquare();
    const auto logo = effect_docs::NineSquareLogo();
    const int32_t largest = kPublishMaxPixels, tall = largest * 400 / 550;
    struct Case {
        const char* what;
        kepCharacterList* frame;
        int32_t w, h;
        bool reported;
    } cases[] = {
        {"hostile, 550 x 400", &hostile->list, 550, 400, true},
        {"hostile, the largest", &hostile->list, largest, tall, true},
        {"the logo, 550 x 400", &logo->list, 550, 400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        editor.frame = c.frame;
        const std::string path = Path("out.png");
        ASSERT_TRUE(Doc().ExportImage(path, kExportPng, c.w, c.h, false, 0, kCanvasDpi));
        if (c.reported) {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].id, uint32_t(kStrEffectsLeftOutOfExport));
            EXPECT_EQ(host.messages[0].argument, path);
            EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kWarning);
        } else {
            EXPECT_TRUE(host.messages.empty());
        }
    }
}

// Clips placing the clip before them twice, 22 levels deep: the picture holds the copies the
// frame's walk reaches within its bound, and the user is told that some are missing.
TEST_F(ExportReport, APictureLackingCopiesIsReported) {
    kepLibrary library;
    const std::vector<kepMCObj*> levels = doubledclips::Build(library, 22);
    kepCharacterKey key;
    key.SetObject(levels.back());
    kepCharacterList frame;
    frame.push_back(std::make_unique<kepCharacter>(&key, kepMatrix(1, 1, 0, 0, 2000, 2000), kepCxform()));
    editor.frame = &frame;
    const std::string path = Path("out.png");
    ASSERT_TRUE(Doc().ExportImage(path, kExportPng, 550, 400, false, 0, kCanvasDpi));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].id, uint32_t(kStrPartsLeftOutOfExport));
    EXPECT_EQ(host.messages[0].argument, path);
    EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kWarning);
    frame.DeleteAll();
}
