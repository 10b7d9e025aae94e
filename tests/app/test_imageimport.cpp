// Pictures into the document: every picture kind imported from a file lands in the library with
// the same pixels the reference libraries decode, named after the file, placed at the point, and
// taken back by one Undo together with the unselect; damaged pictures change nothing, report
// message 221 and leave no file behind; bytes from a paste or drop import the same way.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/gif_fixtures.h"
#include "../support/image_fixtures.h"
#include "app/document/document.h"
#include "app/document/imageimport.h"
#include "model/image.h"
#include "tests/app/app_fakes.h"
#include "tests/editor/selection_fixture.h"

namespace {

using Data = std::vector<uint8_t>;

// A 24-bit bottom-up BMP file of R, G, B pixels, top row first.
Data Bmp24(uint32_t w, uint32_t h, const Data& rgb) {
    // Each row is padded to a multiple of four bytes, as BMP requires. For 5 pixels, 15 bytes of
    // colour become (15 + 3) & ~3 = 16, so the 5 x 3 picture makes a file of 54 + 16 * 3 = 102
    // bytes.
    const uint32_t stride = (w * 3 + 3) & ~3u;
    Data b;
    auto u16 = [&b](uint32_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
    b.push_back('B');
    b.push_back('M');
    u32(54 + stride * h);
    u32(0);
    u32(54);
    u32(40);
    u32(w);
    u32(h);
    u16(1);
    u16(24);
    // Six zeros fill the rest of the 40-byte info header: no compression, image size (which may be
    // 0 for uncompressed data), two resolutions and two palette counts. With fewer, the pixels
    // would no longer start at offset 54.
    for (int i = 0; i < 6; ++i) u32(0);
    // A positive height means the bottom row comes first, so y runs from h - 1 down to 0. The test
    // before the decrement keeps the unsigned counter from wrapping below zero inside the loop.
    for (uint32_t y = h; y-- > 0;) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            // BMP stores blue, green, red, the reverse of the order in rgb.
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
        }
        for (uint32_t i = w * 3; i < stride; ++i) b.push_back(0);
    }
    return b;
}

// Gives a fixed gradient whose sums wrap at 256. Pixel (0, 0) is 0, 90, 180 and, as a fourth
// channel, 270 + 100 = 370, which wraps to 114. In the 6 x 4 picture no alpha comes out as 0 or
// 255, so every pixel there is partly transparent.
Data Pattern(uint32_t w, uint32_t h, int channels) {
    Data px;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) px.push_back(uint8_t(x * 40 + y * 25 + c * 90 + (c == 3 ? 100 : 0)));
    return px;
}

// One picture file to import and the 0xAARRGGBB pixels its reference library gives.
struct Picture {
    std::string name;  // the file's name, with its extension
    Data bytes;
    uint32_t width = 0, height = 0;
    // One value per pixel, row by row from the top, in the order in which ExpectPixels walks the
    // decoded bitmap.
    std::vector<uint32_t> want;
    // The format the library keeps, not that of the file: BMP and GIF are expected to be stored as
    // PNG, and only JPEG stays as it is.
    int32_t storedFormat = kepImage::kPng;
    int tolerance = 0;  // per channel (JPEG: the decoders may round apart)
};

// Packs bytes into 0xAARRGGBB values; without a fourth channel the alpha is 255. The bytes 0, 90,
// 180 become 0xFF005AB4, and with alpha 114 they become 0x72005AB4, the colour not being
// multiplied by the alpha.
std::vector<uint32_t> FromRgb(const Data& px, int channels) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i + size_t(channels) <= px.size(); i += size_t(channels)) {
        const uint32_t a = channels == 4 ? px[i + 3] : 255;
        out.push_back(a << 24 | uint32_t{px[i]} << 16 | uint32_t{px[i + 1]} << 8 | px[i + 2]);
    }
    return out;
}

// The order matters, because other tests pick entries by index: 0 is the BMP, 2 the PNG, and the
// GIF kinds start at 3. Add new kinds at the end, or change those indices too.
std::vector<Picture> Pictures() {
    std::vector<Picture> list;
    {
        Picture p{"tile.bmp", {}, 5, 3, {}, kepImage::kPng, 0};
        const Data rgb = Pattern(5, 3, 3);
        p.bytes = Bmp24(5, 3, rgb);
        p.want = FromRgb(rgb, 3);
        list.push_back(p);
    }
    {
        Picture p{"logo.jpg", {}, 16, 8, {}, kepImage::kJpeg, 2};
        const Data rgb = Pattern(16, 8, 3);
        p.bytes = test_images::EncodeJpeg(rgb.data(), 16, 8, 3, false, 95);
        // JPEG loses detail, so the wanted pixels come from decoding the encoded bytes with the
        // reference library and not from the pattern itself.
        const auto d = test_images::DecodeJpeg(p.bytes.data(), p.bytes.size(), true);
        p.want = FromRgb(d.samples, 3);
        list.push_back(p);
    }
    {
        Picture p{"alpha.png", {}, 6, 4, {}, kepImage::kPng, 0};
        const Data rgba = Pattern(6, 4, 4);
        p.bytes = test_images::EncodePng(rgba.data(), 6, 4, PNG_FORMAT_RGBA);
        p.want = FromRgb(rgba, 4);
        list.push_back(p);
    }
    for (const auto& [kind, spec] : test_gifs::Kinds()) {
        Picture p;
        p.name = std::string(kind) + ".gif";
        p.bytes = test_gifs::Write(spec);
        // EXPECT and not ASSERT, since a fatal assertion of GoogleTest needs a function returning
        // void. The reference decoder also fills in the width and height that the other kinds
        // state by hand.
        EXPECT_TRUE(test_gifs::ReferenceDecode(p.bytes, p.width, p.height, p.want)) << kind;
        list.push_back(p);
    }
    return list;
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The sizes are compared
// before the pixels because equal indices mean equal places only when the widths agree.
void ExpectPixels(kepImage& image, const Picture& p) {
    std::unique_ptr<kepBitmap32> bmp = image.DecodeBitmap(false);
    ASSERT_NE(bmp, nullptr) << p.name;
    ASSERT_EQ(uint32_t(bmp->width), p.width) << p.name;
    ASSERT_EQ(uint32_t(bmp->height), p.height) << p.name;
    for (size_t i = 0; i < p.want.size(); ++i) {
        const uint32_t got = bmp->pixels[i], want = p.want[i];
        if ((want >> 24) == 0) {  // fully transparent: the colour does not count
            ASSERT_EQ(got >> 24, 0u) << p.name << " pixel " << i;
            continue;
        }
        // The shifts 0, 8, 16, 24 visit blue, green, red and alpha, so "byte 3" in a failure
        // message is the alpha. The tolerance holds for each channel alone: with 2, a red of 100
        // may arrive as 98 to 102.
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((got >> shift) & 255), b = int((want >> shift) & 255);
            ASSERT_LE(std::abs(a - b), p.tolerance) << p.name << " pixel " << i << " byte " << shift / 8;
        }
    }
}

class ImageImport : public SelectionTest {
protected:
    void SetUp() override {
        SelectionTest::SetUp();
        // The temporary folder of the process is a folder of the test's own, to show that no
        // file is made there.
        const char* old = getenv("TMPDIR");
        // The value is copied at once because the pointer from getenv may not survive the setenv
        // below.
        savedTmp_ = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        std::filesystem::create_directory(Path("tmp"));
        setenv("TMPDIR", Path("tmp").c_str(), 1);
    }
    void TearDown() override {
        // An earlier value is put back, and a variable that was not set is removed again, not left
        // empty. This is done before the base class takes down its own set-up, so TMPDIR does not
        // outlast the folder it names.
        if (savedTmp_) setenv("TMPDIR", savedTmp_->c_str(), 1);
        else unsetenv("TMPDIR");
        SelectionTest::TearDown();
    }
    std::string Write(const std::string& name, const Data& bytes) {
        const std::string path = Path(name);
        Put(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Relies on an import appending to the library, so call it only after one has succeeded; an
    // empty library has no last index. The result is null when the newest object is not an image.
    kepImage* LastImage() { return dynamic_cast<kepImage*>(lib->GetAt(lib->GetCount() - 1)); }

    apptest::FakeHost host;

private:
    // Empty when TMPDIR was not set before the test, which TearDown must tell apart from a
    // variable set to empty text.
    std::optional<std::string> savedTmp_;
};

TEST_F(ImageImport, EveryPictureKindArrivesWithTheReferencePixelsNameAndPath) {
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.name);
        // Counted anew in each round, since each picture leaves two images in the one library, one
        // from the file and one from memory.
        const size_t before = lib->GetCount();
        const std::string path = Write(p.name, p.bytes);
        ASSERT_TRUE(ImportImageFile(*ed, host, path, POINT{300, 400}, false));
        ASSERT_EQ(lib->GetCount(), before + 1);
        kepImage* image = LastImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->name, p.name);
        EXPECT_EQ(image->text, path);
        EXPECT_EQ(image->GetFormat(), p.storedFormat);
        EXPECT_EQ(image->outputFormat, p.storedFormat);
        ExpectPixels(*image, p);
        // The same bytes from a paste or drop: the same picture, named as given, no path.
        ASSERT_TRUE(ImportImageFromMemory(*ed, host, p.bytes, "dropped", POINT{0, 0}, false));
        kepImage* dropped = LastImage();
        EXPECT_EQ(dropped->name, "dropped");
        EXPECT_TRUE(dropped->text.empty());
        ExpectPixels(*dropped, p);
    }
    // Checked once after the loop, so a message or a temporary file from any of the kinds fails
    // the test.
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(Names("tmp").empty());
    EXPECT_TRUE(faults.empty());
}

TEST_F(ImageImport, OneUndoRemovesImageAndInstanceAndRestoresTheSelection) {
    kepCharacterKey* old = Place(0, 0, 0);
    ed->SelectKey(old, false);
    ASSERT_TRUE(Selected(old));
    // Taken after the key is placed and selected, so the comparison after Undo is with the
    // document as it stood just before the import.
    const auto bytes = Bytes();
    const size_t history = HistoryCount();
    for (const char* name : {"logo.jpg", "89a.gif"}) {
        SCOPED_TRACE(name);
        // Returns a copy, because the list lives only inside the lambda. An unknown name gives an
        // empty Picture, whose import then fails the assertion below.
        const Picture p = [&] {
            for (const Picture& q : Pictures())
                if (q.name == name) return q;
            return Picture{};
        }();
        const std::string path = Write(p.name, p.bytes);
        ASSERT_TRUE(ImportImageFile(*ed, host, path, POINT{300, 400}, true));
        // This also holds in the second round, where the first import has been undone: the new
        // step must take the place of the undone one and not add to it.
        EXPECT_EQ(HistoryCount(), history + 1);  // the unselect is inside the one step
        EXPECT_FALSE(Selected(old));
        kepImage* image = LastImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->name, name);
        ASSERT_EQ(Clip(0)->keys.size(), 2u);
        EXPECT_EQ(Clip(0)->keys.back()->GetObject(), image);
        // The point goes into the matrix unscaled, as logical coordinates: (300, 400) is a
        // translation by exactly 300 and 400.
        EXPECT_EQ(Clip(0)->keys.back()->matrix, Translate(300, 400));

        ASSERT_TRUE(ed->GetCommands().SafeUndo());
        EXPECT_EQ(Clip(0)->keys.size(), 1u);
        EXPECT_TRUE(Selected(old));
        EXPECT_EQ(Bytes(), bytes);
        // Redo brings both back; the next round starts from the undone state again.
        ASSERT_TRUE(ed->GetCommands().SafeRedo());
        EXPECT_EQ(Clip(0)->keys.size(), 2u);
        ASSERT_TRUE(ed->GetCommands().SafeUndo());
    }
    EXPECT_TRUE(faults.empty());
}

TEST_F(ImageImport, DamagedPicturesChangeNothingAndReport221) {
    std::vector<std::pair<std::string, Data>> damaged;
    for (const Picture& p : Pictures()) {
        Data b = p.bytes;
        // The header's size or signature fields broken: each kind at its own place.
        if (p.name.ends_with(".bmp")) b.resize(20);
        else if (p.name.ends_with(".jpg")) b.resize(4);
        else if (p.name.ends_with(".png")) b[12] ^= 0xFF;  // the IHDR chunk type
        else b.resize(12);
        damaged.emplace_back("bad-" + p.name, b);
    }
    // These two have no known signature at all, so they test the refusal before any decoder is
    // chosen.
    damaged.emplace_back("text.png", Data{'h', 'e', 'l', 'l', 'o'});
    damaged.emplace_back("empty.gif", Data{});
    Place(0, 0, 0);
    const auto bytes = Bytes();
    const size_t history = HistoryCount();
    for (const auto& [name, b] : damaged) {
        SCOPED_TRACE(name);
        // Cleared before each call, so that the count of 1 below belongs to that call alone.
        host.messages.clear();
        const std::string path = Write(name, b);
        const bool gif = name.ends_with(".gif");
        EXPECT_FALSE(gif ? ImportGifFile(*ed, host, path, POINT{0, 0}, true)
                         : ImportImageFile(*ed, host, path, POINT{0, 0}, true));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].id, 221u);
        EXPECT_EQ(host.messages[0].argument, path);
        EXPECT_EQ(host.messages[0].icon, IDocumentHost::Icon::kWarning);
        host.messages.clear();
        EXPECT_FALSE(ImportImageFromMemory(*ed, host, b, name, POINT{0, 0}, true));
        ASSERT_EQ(host.messages.size(), 1u);
        // Bytes from memory have no path, so the message carries the name the caller gave.
        EXPECT_EQ(host.messages[0].argument, name);
        EXPECT_EQ(Bytes(), bytes);
        // An empty step in the history would also be wrong: Undo would then seem to do nothing.
        EXPECT_EQ(HistoryCount(), history);
    }
    // A missing file and a file of another kind through the GIF import.
    host.messages.clear();
    EXPECT_FALSE(ImportImageFile(*ed, host, Path("missing.png"), POINT{0, 0}, true));
    // The file is a sound PNG (entry 2 of the list), yet the GIF import must turn it down because
    // of its kind.
    EXPECT_FALSE(ImportGifFile(*ed, host, Write("really.png", Pictures()[2].bytes), POINT{0, 0}, true));
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(Bytes(), bytes);
    EXPECT_TRUE(Names("tmp").empty());
}

// Pictures cut short at every eighth of their length: whatever the decoder could not read to its
// end is refused with message 221 and the path (or the pasted name), never stored half-made.
TEST_F(ImageImport, PicturesCutAtEveryEighthAreRefusedWith221) {
    std::vector<std::pair<std::string, Data>> whole;
    // Large enough that the first eighth already passes the header. The file has 54 + 120 * 30 =
    // 3654 bytes and the shortest cut 456, so each BMP cut has a complete header and lacks only
    // pixels.
    whole.emplace_back("cut.bmp", Bmp24(40, 30, Pattern(40, 30, 3)));
    {
        const Data rgb = Pattern(48, 32, 3);
        whole.emplace_back("cut.jpg", test_images::EncodeJpeg(rgb.data(), 48, 32, 3, false, 95));
        whole.emplace_back("cut-progressive.jpg", test_images::EncodeJpeg(rgb.data(), 48, 32, 3, true, 95));
    }
    {
        const Data rgba = Pattern(40, 30, 4);
        whole.emplace_back("cut.png", test_images::EncodePng(rgba.data(), 40, 30, PNG_FORMAT_RGBA));
    }
    {
        test_gifs::Spec spec;
        spec.width = 40;
        spec.height = 30;
        spec.globalPalette = test_gifs::Palette(16, 1);
        spec.frames = {test_gifs::FullFrame(40, 30, 16, 0)};
        whole.emplace_back("cut.gif", test_gifs::Write(spec));
        // The same spec gains a second frame, so a cut can fall after a complete first frame, and
        // the file must still be refused.
        spec.frames.push_back(test_gifs::FullFrame(40, 30, 16, 5));
        whole.emplace_back("cut-animated.gif", test_gifs::Write(spec));
    }
    Place(0, 0, 0);
    for (const auto& [name, b] : whole) {
        // The whole file imports (and is taken back again).
        {
            SCOPED_TRACE(name + " whole");
            host.messages.clear();
            // Shows that the uncut bytes are good, so the refusals below can only come from the
            // cutting.
            ASSERT_TRUE(ImportImageFromMemory(*ed, host, b, name, POINT{0, 0}, true));
            ASSERT_TRUE(ed->GetCommands().SafeUndo());
            ASSERT_TRUE(host.messages.empty());
        }
        // Taken after the trial import and its undo, so whatever these leave in the history is
        // already in the count.
        const auto bytes = Bytes();
        const size_t history = HistoryCount();
        for (int eighth = 1; eighth < 8; ++eighth) {
            // Multiplying before dividing keeps the cut close to the true fraction: 3/8 of 3654 is
            // 10962 / 8 = 1370, whereas 3654 / 8 * 3 would give 1368.
            const Data cut(b.begin(), b.begin() + ptrdiff_t(b.size() * size_t(eighth) / 8));
            SCOPED_TRACE(name + " cut at " + std::to_string(eighth) + "/8 = " + std::to_string(cut.size()) + " of " +
                         std::to_string(b.size()));
            host.messages.clear();
            const std::string path = Write(std::to_string(eighth) + name, cut);
            EXPECT_FALSE(ImportImageFile(*ed, host, path, POINT{0, 0}, true));
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].id, 221u);
            EXPECT_EQ(host.messages[0].argument, path);
            // GIFs have a second entry point with its own kind check, so the same cut file goes
            // through both.
            if (name.ends_with(".gif")) {
                host.messages.clear();
                EXPECT_FALSE(ImportGifFile(*ed, host, path, POINT{0, 0}, true));
                ASSERT_EQ(host.messages.size(), 1u);
                EXPECT_EQ(host.messages[0].argument, path);
            }
            host.messages.clear();
            EXPECT_FALSE(ImportImageFromMemory(*ed, host, cut, name, POINT{0, 0}, true));
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].id, 221u);
            EXPECT_EQ(host.messages[0].argument, name);
            EXPECT_EQ(Bytes(), bytes);
            EXPECT_EQ(HistoryCount(), history);
        }
    }
    EXPECT_TRUE(Names("tmp").empty());
}

TEST_F(ImageImport, CentreOfTheCanvasFollowsTheView) {
    // 100 % with the origin at (0, 0): the centre pixel (200, 150) is the logical (4000, 3000).
    EXPECT_EQ(CanvasCentreToLogical(*ed, 400, 300), (POINT{4000, 3000}));
    const std::string path = Write("tile.bmp", Pictures()[0].bytes);
    ASSERT_TRUE(ImportImageAtCenter(*ed, host, path, 400, 300, true));
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(Clip(0)->keys[0]->matrix, Translate(4000, 3000));
    // Entry 4 is the second GIF kind. For a canvas of 200 x 100 the centre is (100, 50), which at
    // 20 logical units a pixel gives (2000, 1000).
    const std::string gif = Write("a.gif", Pictures()[4].bytes);
    ASSERT_TRUE(ImportGifAtCenter(*ed, host, gif, 200, 100, true));
    EXPECT_EQ(Clip(0)->keys.back()->matrix, Translate(2000, 1000));
    // Half of INT32_MAX times 20 does not fit into 32 bits. The test fixes no value for that case,
    // only that x does not depend on the height.
    EXPECT_EQ(CanvasCentreToLogical(*ed, INT32_MAX, INT32_MAX).x, CanvasCentreToLogical(*ed, INT32_MAX, 0).x);
}

// Rows with a signature one byte short, or with 88a in place of 87a or 89a, must give kNone: the
// whole signature has to match.
TEST(PictureSniffing, SignaturesDecideTheKind) {
    struct Case {
        Data head;
        PictureKind kind;
    } cases[] = {
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureKind::kPng},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, PictureKind::kNone},
        {{'G', 'I', 'F', '8', '7', 'a'}, PictureKind::kGif},
        {{'G', 'I', 'F', '8', '9', 'a'}, PictureKind::kGif},
        {{'G', 'I', 'F', '8', '8', 'a'}, PictureKind::kNone},
        {{0xFF, 0xD8, 0xFF}, PictureKind::kJpeg},
        {{0xFF, 0xD8}, PictureKind::kNone},
        {{'B', 'M'}, PictureKind::kBmp},
        {{}, PictureKind::kNone},
    };
    for (const Case& c : cases) EXPECT_EQ(SniffPicture(c.head.data(), c.head.size()), c.kind);
    // A null pointer gives kNone even with a length that claims 8 bytes, so the pointer is tested
    // before anything is read.
    EXPECT_EQ(SniffPicture(nullptr, 8), PictureKind::kNone);
}

}  // namespace
