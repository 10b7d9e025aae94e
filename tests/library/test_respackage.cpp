// Resource packages: the writer against an independent byte builder, the item walk over movies
// (clips placing clips twice at every level too), thumbnails against the drawing surface, the
// reader against hostile files, and the lists.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "library/respackage.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "render/device.h"
#include "tests/library/package_fixtures.h"
#include "tests/support/doubled_movies.h"
#include "tests/support/temp_folder.h"

using namespace pkgtest;

namespace {

// Checks resource packages from both ends: movies are turned into package files, and files and
// payloads, whole or damaged, are read back into item lists. A file is a short header and one zlib
// stream; unpacked, that is the item count and thumbnail size, the thumbnails, a table of offsets
// and the records. Damage to the header or the sizes refuses the whole package, a bad offset drops
// its item, and a bad record shows up as a null object when the item is asked for it.
class ResPackageTest : public test_files::TempFolder {
protected:
    static void SetUpTestSuite() { importtest::RegisterTypes(); }

    static Bytes Package(const Bytes& movie) {
        Bytes file;
        EXPECT_TRUE(BuildResourcePackage(movie.data(), movie.size(), file));
        return file;
    }
    static Bytes PayloadOf(const Bytes& file) {
        Bytes payload;
        EXPECT_TRUE(ReadResourcePayload(file.data(), file.size(), payload));
        return payload;
    }
    // The items of a movie as the writer collects them, in a library the caller keeps.
    struct Items {
        explicit Items(const Bytes& movie) : imported(movie) { CollectShapeClips(&imported.clip, list); }
        importtest::Imported imported;
        // Points at objects in the library of imported, so these pointers must not be used after
        // the Items object is gone.
        std::vector<kepMCObj*> list;
    };
    static uint32_t U32At(const Bytes& b, size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    }
    static void SetU32(Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    bool Put(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return bool(out);
    }
    Bytes Read(const std::string& name) const {
        const std::string s = ReadFile(Path(name));
        return Bytes(s.begin(), s.end());
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
    static bool AnyNonZero(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] != 0) return true;
        return false;
    }
};

// Four bytes for each of 40 by 40 pixels, 6400 in total. In a payload, thumbnail i starts at 12 +
// i * 6400, and the offset table follows the last one.
constexpr size_t kThumb = 40 * 40 * 4;

}  // namespace

// ---- the writer ----

TEST_F(ResPackageTest, WriterMatchesTheIndependentBuilderForZeroOneAndThreeItems) {
    struct Case {
        const char* name;
        Bytes movie;
        size_t n;
    } cases[] = {{"none", NoElementMovie(), 0}, {"one", OneElementMovie(), 1}, {"three", ThreeElementMovie(), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Items items(c.movie);
        ASSERT_EQ(items.list.size(), c.n);
        std::vector<Bytes> thumbs, records;
        CVGDevice device;
        ASSERT_TRUE(device.Create(40, 40));
        for (kepMCObj* item : items.list) {
            Bytes t;
            DrawResourceThumbnail(device, *item, t);
            ASSERT_EQ(t.size(), kThumb);
            EXPECT_TRUE(AnyNonZero(t.data(), t.size()));
            thumbs.push_back(t);
            records.push_back(SaveObjectToBuffer(*item));
        }
        // The expected payload is put together from the layout alone. With three items the first
        // record starts at 12 + 1601 * 3 * 4 = 19224, where 1601 stands for 1600 pixels plus one
        // offset, four bytes each.
        const Bytes expectedPayload = BuildPayload(thumbs, records);
        const Bytes file = Package(c.movie);
        EXPECT_EQ(PayloadOf(file), expectedPayload);
        // Compares the compressed bytes too, so a change of the writer's compression settings can
        // fail here while the payload check above still passes.
        EXPECT_EQ(file, BuildFile(expectedPayload));
        if (c.n == 0) {
            EXPECT_EQ(expectedPayload, (Bytes{0, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0, 0}));
        }
    }
}

// The second payload's thumbnails are drawn anew from the objects just read, so equality shows
// that a record carries what drawing and saving need. The list has to outlive the rebuilding, as
// its items keep the objects.
TEST_F(ResPackageTest, WriteReadWriteIsIdentical) {
    const Bytes payload = PayloadOf(Package(ThreeElementMovie()));
    ResItemList list;
    ASSERT_EQ(list.LoadPackageFromPayload(payload), 3u);
    std::vector<kepMCObj*> again;
    for (const auto& item : list.items) {
        ASSERT_NE(item->GetObject(), nullptr);
        again.push_back(item->GetObject());
    }
    EXPECT_EQ(BuildResourcePayload(again), payload);
}

TEST_F(ResPackageTest, CommandLineWriterAndFileFunctionsWriteTheSameFile) {
    const Bytes movie = ThreeElementMovie();
    ASSERT_TRUE(Put("in.swf", movie));
    ASSERT_TRUE(WriteResourcePackage(Path("in.swf"), Path("out.pdv")));
    EXPECT_EQ(Read("out.pdv"), Package(movie));
    // A movie that cannot be parsed writes nothing and leaves an existing package whole.
    ASSERT_TRUE(Put("bad.swf", Bytes{'F', 'W', 'S', 1, 2}));
    EXPECT_FALSE(WriteResourcePackage(Path("bad.swf"), Path("out.pdv")));
    EXPECT_FALSE(WriteResourcePackage(Path("missing.swf"), Path("other.pdv")));
    EXPECT_EQ(Read("out.pdv"), Package(movie));
    EXPECT_FALSE(Exists("other.pdv"));
    // A package that cannot be written is reported.
    EXPECT_FALSE(WriteResourcePackage(Path("in.swf"), Path("no-folder/out.pdv")));
}

TEST_F(ResPackageTest, PayloadThatDoesNotCompressIsPackedAndReadBack) {
    Bytes payload(70000);
    uint32_t x = 12345;
    for (uint8_t& b : payload) {
        // The multiply-and-add step wraps at 32 bits, and the top byte is taken because the low
        // bits of such a generator repeat quickly. The fixed start value gives the same bytes on
        // each run.
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    Bytes file;
    ASSERT_TRUE(PackResourcePayload(payload, file));
    // The packed stream is longer than the payload here, so the reader must not take a packed
    // length above the raw length as damage.
    EXPECT_GT(file.size(), payload.size() + kResPackageHeaderSize);  // it grew
    EXPECT_EQ(PayloadOf(file), payload);
}

// ---- which elements are packaged ----

TEST_F(ResPackageTest, ElementWalkTakesSelfContainedShapeClipsOnce) {
    struct Case {
        const char* name;
        Bytes movie;
        size_t n;
    } cases[] = {
        {"placed three times is packaged once", ThreeElementMovie(), 3},
        {"found through a symbol", SymbolOnlyMovie(), 1},
        {"an image fill is left out", ImageFillMovie(), 1},
        {"nothing placed", NoElementMovie(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Items items(c.movie);
        ASSERT_EQ(items.list.size(), c.n);
        for (kepMCObj* item : items.list) {
            EXPECT_EQ(item->GetType(), uint32_t(kepObjShapeClip));
            std::vector<kepObj*> used;
            // An item is stored by itself, so it may not refer to another library object; nothing
            // in the package could resolve the reference when the record is read.
            item->CollectUsedObjects(used);
            EXPECT_TRUE(used.empty());
            EXPECT_EQ(item->GetDataSize(), 0u);
        }
    }
    // The three distinct shapes, each once, and the image-filled one is not the one taken.
    Items three(ThreeElementMovie());
    EXPECT_NE(three.list[0], three.list[1]);
    EXPECT_NE(three.list[1], three.list[2]);
    EXPECT_NE(three.list[0], three.list[2]);
    Items image(ImageFillMovie());
    RECT b{};
    image.list[0]->GetBounds(&b);
    // The image-filled shape is 400 wide and the plain one 200, so the width tells which was kept.
    EXPECT_EQ(b.right - b.left, 200);
}

// Following each placement would take about 10^12 steps, so this test ends in reasonable time only
// if a clip placed many times is not walked again for each of its placements.
TEST_F(ResPackageTest, ClipsPlacedTwiceAtEveryLevelArePackagedInWorkOfTheirBytes) {
    // Sprites placing the sprite before them twice, 40 levels deep (2^40 copies of the square):
    // the movie's one shape is packaged once, with its thumbnail.
    const Bytes file = Package(doubledmovie::Movie(doubledmovie::Kind::kSprite, 40));
    const Bytes payload = PayloadOf(file);
    ASSERT_GE(payload.size(), 12 + kThumb);
    EXPECT_EQ(U32At(payload, 0), 1u);
    EXPECT_TRUE(AnyNonZero(payload.data() + 12, kThumb));
}

TEST_F(ResPackageTest, NoElementGivesTheTwelveBytePayloadAndAnEmptyList) {
    const Bytes file = Package(NoElementMovie());
    EXPECT_EQ(PayloadOf(file).size(), 12u);
    ASSERT_TRUE(Put("empty.pdv", file));
    ResItemList list;
    EXPECT_EQ(list.LoadPackage(Path("empty.pdv")), 0u);
    EXPECT_TRUE(list.items.empty());
    // LoadPackage returns 0 for an unreadable file as well; a stream that is not null is what
    // tells an empty package from a damaged one.
    auto stream = OpenResourcePackage(Path("empty.pdv"));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 12u);
    EXPECT_EQ(stream->GetPosition(), 0u);
}

// ---- thumbnails ----

TEST_F(ResPackageTest, ThumbnailPlacementWorkedCases) {
    // 40 pixels are 800 twips. Where the bounds have both width and height, the longer side is
    // scaled to 600 and the box is centred: 1000 by 500 at 0.6 gives 600 by 300, so the shifts are
    // (800 - 600) / 2 = 100 and (800 - 300) / 2 = 250. The scaled left and top are subtracted, so
    // a left of -500 gives 100 + 300 = 400. Bounds without width or height keep scale 1.
    struct Case {
        RECT bounds;
        float scale;
        int32_t tx, ty;
    } cases[] = {
        {{0, 0, 1000, 500}, 0.6f, 100, 250},
        {{-500, -500, 500, 500}, 0.6f, 400, 400},
        {{0, 0, 3000, 1000}, 0.2f, 100, 300},
        {{100, 200, 100, 600}, 1.0f, 300, 0},   // no width
        {{100, 200, 500, 200}, 1.0f, 100, 200},  // no height
        {{0, 0, 0, 0}, 1.0f, 400, 400},
        // The empty-bounds marker: no extent, and nothing overflows.
        {{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF - 1, -0x7FFFFFFF - 1}, 1.0f, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bounds.left << "," << c.bounds.top << "," << c.bounds.right << ","
                                        << c.bounds.bottom);
        const ResThumbPlacement p = ComputeThumbPlacement(c.bounds, 40, 40);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_EQ(p.translateX, c.tx);
        EXPECT_EQ(p.translateY, c.ty);
    }
}

TEST_F(ResPackageTest, ThumbnailsAreTheSurfaceDrawingBottomUp) {
    const Bytes payload = PayloadOf(Package(ThreeElementMovie()));
    ResItemList list;
    ASSERT_EQ(list.LoadPackageFromPayload(payload), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        kepMCObj* obj = list.items[i]->GetObject();
        ASSERT_NE(obj, nullptr);
        RECT b{};
        kepTransformSpec spec;
        spec.mode = BoundsMode::BoxWithStrokes;
        obj->GetBoundsWith(&b, &spec);
        const ResThumbPlacement p = ComputeThumbPlacement(b, 40, 40);
        CVGDevice device;
        ASSERT_TRUE(device.Create(40, 40));
        // The transparent background is set before Clear, so that pixels no shape covers come out
        // as four zero bytes, as in the stored thumbnails.
        device.background = kepColor(0, 0, 0, 0);
        device.Clear();
        device.DrawObject(obj, 0, kepMatrix(p.scale, p.scale, 0, 0, p.translateX, p.translateY), kepCxform());
        Bytes expected;
        // Rows are taken from the bottom one up, and each pixel is written low byte first; this is
        // the byte order the file and the strip share.
        for (int32_t y = 39; y >= 0; --y)
            for (int32_t x = 0; x < 40; ++x) {
                const uint32_t px = device.PixelAt(x, y);
                expected.insert(expected.end(), {uint8_t(px), uint8_t(px >> 8), uint8_t(px >> 16), uint8_t(px >> 24)});
            }
        EXPECT_TRUE(AnyNonZero(expected.data(), expected.size()));
        // In the file, item i is the i-th thumbnail; in the strip, band N−1−i from the top.
        EXPECT_EQ(0, std::memcmp(payload.data() + 12 + i * kThumb, expected.data(), kThumb));
        // Rows count from the top of the strip, while its memory starts at the bottom. With three
        // items, item 0 has its bytes first and yet sits in row 2, and item 2 is in row 0.
        EXPECT_EQ(list.items[i]->Row(), int32_t(2 - i));
        ASSERT_NE(list.items[i]->Thumbnail(), nullptr);
        EXPECT_EQ(0, std::memcmp(list.items[i]->Thumbnail(), expected.data(), kThumb));
        EXPECT_EQ(0, std::memcmp(list.items[i]->Strip()->Pixels().data() + i * kThumb, expected.data(), kThumb));
    }
    // The corner pixel lies outside every element: untouched, all zero.
    EXPECT_EQ(U32At(payload, 12), 0u);
}

// ---- reading ----

TEST_F(ResPackageTest, ElementReadsTheSameWhateverDocumentIsOpen) {
    const Bytes payload = PayloadOf(Package(OneElementMovie()));
    Items items(OneElementMovie());
    const Bytes record = SaveObjectToBuffer(*items.list[0]);
    // The version belongs to one shared instance, so it is noted here and put back at the end;
    // later tests in the process would otherwise run with 3.2.
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    const uint8_t major = keeper->GetVersionMajor(), minor = keeper->GetVersionMinor();
    for (auto [ma, mi] : {std::pair<uint8_t, uint8_t>{1, 62}, {3, 2}}) {
        SCOPED_TRACE(testing::Message() << int(ma) << "." << int(mi));
        keeper->SetVersion(ma, mi);
        ResItemList list;
        ASSERT_EQ(list.LoadPackageFromPayload(payload), 1u);
        kepMCObj* obj = list.items[0]->GetObject();
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(list.items[0]->GetObject(), obj);  // read once, kept
        // The record was saved before the version was changed, so equal bytes show that neither
        // reading nor saving an element follows the version of the open document.
        EXPECT_EQ(SaveObjectToBuffer(*obj), record);
    }
    keeper->SetVersion(major, minor);
}

TEST_F(ResPackageTest, HostileHeadersYieldNoStream) {
    const Bytes good = Package(ThreeElementMovie());
    Bytes payload;
    ASSERT_TRUE(ReadResourcePayload(good.data(), good.size(), payload));
    auto with = [&](size_t at, uint32_t v) {
        Bytes f = good;
        SetU32(f, at, v);
        return f;
    };
    // Seven magic bytes come first, so the raw length is at 7, the packed length at 11, and the
    // zlib stream starts at 15. Deflate expands by at most about 1032 to 1, which makes a raw
    // length of 1041 times the packed one impossible.
    const uint32_t raw = U32At(good, 7), packed = U32At(good, 11);
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"sixth magic byte", [&] { Bytes f = good; f[5] = 'G'; return f; }()},
        {"seventh magic byte", [&] { Bytes f = good; f[6] = 1; return f; }()},
        {"raw length one more", with(7, raw + 1)},
        {"raw length one less", with(7, raw - 1)},
        {"raw length zero", with(7, 0)},
        {"raw length beyond the ratio", with(7, packed * 1041)},
        {"raw length beyond 256 MiB", with(7, (256u << 20) + 1)},
        {"packed length past the file", with(11, packed + 1)},
        {"packed length huge", with(11, 0xFFFFFFFFu)},
        {"packed length zero", with(11, 0)},
        {"damaged stream", [&] { Bytes f = good; f[20] ^= 0xFF; f[21] ^= 0x55; return f; }()},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with three bytes in it, so that the check for emptiness shows a refused file
        // clears the output.
        Bytes out{1, 2, 3};
        EXPECT_FALSE(ReadResourcePayload(c.file.data(), c.file.size(), out));
        EXPECT_TRUE(out.empty());
        ASSERT_TRUE(Put("hostile.pdv", c.file));
        EXPECT_EQ(OpenResourcePackage(Path("hostile.pdv")), nullptr);
        ResItemList list;
        EXPECT_EQ(list.LoadPackage(Path("hostile.pdv")), 0u);
    }
    // Truncated at every byte.
    for (size_t n = 0; n < good.size(); ++n) {
        // A cut in the magic, the lengths or the stream has to fail. Even one missing byte counts,
        // because the packed length then reaches past the end of the data.
        Bytes out;
        ASSERT_FALSE(ReadResourcePayload(good.data(), n, out)) << n;
    }
    // Trailing bytes after the stream are not read.
    Bytes longer = good;
    longer.insert(longer.end(), 10, 0xAB);
    EXPECT_TRUE(ReadResourcePayload(longer.data(), longer.size(), payload));
    EXPECT_EQ(OpenResourcePackage(Path("missing.pdv")), nullptr);
}

TEST_F(ResPackageTest, HostilePayloadsLoadNothingOrLeaveOutTheirItem) {
    const Bytes good = PayloadOf(Package(ThreeElementMovie()));
    // 12 + 3 * 6400 = 19212 is the start of the offset table; the entry of item i is at offsets +
    // 4 * i.
    const size_t offsets = 12 + 3 * kThumb;
    auto with = [&](size_t at, uint32_t v) {
        Bytes p = good;
        SetU32(p, at, v);
        return p;
    };
    struct Case {
        const char* name;
        Bytes payload;
        // A wrong count or size refuses the whole payload, since the places of the tables are
        // worked out from them; a wrong offset costs just its own item. An offset equal to the
        // payload size is already past the end.
        uint32_t loaded;
    } cases[] = {
        {"huge N", with(0, 0xFFFFFFFFu), 0},
        {"N one too many", with(0, 4), 0},
        {"negative W", with(4, uint32_t(-40)), 0},
        {"zero H", with(8, 0), 0},
        {"W 257", with(4, 257), 0},
        {"short of the header", Bytes(good.begin(), good.begin() + 11), 0},
        {"cut inside the offsets", Bytes(good.begin(), good.begin() + ptrdiff_t(offsets + 5)), 0},
        {"offset past the end", with(offsets + 4, uint32_t(good.size())), 2},
        {"offset far past the end", with(offsets + 4, 0xFFFFFFF0u), 2},
        {"offset inside the thumbnails", with(offsets + 8, 12), 2},
        {"all offsets bad", [&] { Bytes p = with(offsets, 0); SetU32(p, offsets + 4, 1); SetU32(p, offsets + 8, 2); return p; }(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResItemList list;
        EXPECT_EQ(list.LoadPackageFromPayload(c.payload), c.loaded);
        ASSERT_EQ(list.items.size(), c.loaded);
        for (const auto& item : list.items) EXPECT_NE(item->GetObject(), nullptr);
        ResItemList subset;
        EXPECT_EQ(subset.LoadPackageItemsFromPayload(c.payload, {0, 1, 2}), c.loaded);
    }
}

TEST_F(ResPackageTest, DamagedRecordYieldsNoObjectAndTheListStaysSound) {
    Bytes p = PayloadOf(Package(ThreeElementMovie()));
    const size_t offsets = 12 + 3 * kThumb;
    // Records lie back to back, so the offset of the third is also the end of the second.
    const uint32_t second = U32At(p, offsets + 4), third = U32At(p, offsets + 8);
    // The second record is overwritten with bytes that read as no record.
    for (uint32_t i = second; i < third; ++i) p[i] = 0xFF;
    ResItemList list;
    // The count is still 3, because listing an item does not depend on whether its record can be
    // read; that shows when the object is asked for.
    ASSERT_EQ(list.LoadPackageFromPayload(p), 3u);
    EXPECT_NE(list.items[0]->GetObject(), nullptr);
    EXPECT_EQ(list.items[1]->GetObject(), nullptr);
    EXPECT_EQ(list.items[1]->GetObject(), nullptr);
    EXPECT_NE(list.items[2]->GetObject(), nullptr);
    // A record cut short by the payload's end.
    Bytes cut = PayloadOf(Package(OneElementMovie()));
    cut.resize(cut.size() - 3);
    ResItemList one;
    // The offset still lies inside the payload, so the item is listed; its record ends three bytes
    // early, so no object comes of it.
    ASSERT_EQ(one.LoadPackageFromPayload(cut), 1u);
    EXPECT_EQ(one.items[0]->GetObject(), nullptr);
}

TEST_F(ResPackageTest, EveryChangedByteOfTheTablesAndRecordsLoadsSafely) {
    const Bytes good = PayloadOf(Package(ThreeElementMovie()));
    // The sweep starts at the offset table: the thumbnails before it are plain pixels, from which
    // no count, offset or length is taken.
    const size_t from = 12 + 3 * kThumb;
    for (size_t at = from; at < good.size(); ++at) {
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[at] ^ 0x01)}) {
            Bytes p = good;
            p[at] = v;
            ResItemList list;
            const uint32_t n = list.LoadPackageFromPayload(p);
            ASSERT_LE(n, 3u);
            for (const auto& item : list.items) {
                kepMCObj* obj = item->GetObject();
                if (obj == nullptr) continue;
                std::vector<kepObj*> used;
                obj->CollectUsedObjects(used);
                // A changed record may still give an object, but that object must refer to nothing
                // outside itself. Saving it afterwards goes through its data once more, so a
                // broken inner state can show up there.
                ASSERT_TRUE(used.empty()) << at;
                (void)SaveObjectToBuffer(*obj);
            }
        }
    }
}

TEST_F(ResPackageTest, ItemsKeepTheirSharedPayloadAlive) {
    ResItemList list;
    ASSERT_EQ(list.LoadPackageFromPayload(PayloadOf(Package(ThreeElementMovie()))), 3u);
    std::shared_ptr<ResListItem> kept = list.items[2];
    // Three items share one payload stream, and the list holds no reference of its own. The extra
    // pointer to the third item does not raise this count, which is why it falls to 1 when the
    // list is cleared.
    EXPECT_EQ(kept->Stream().use_count(), 3);
    list.items.clear();
    EXPECT_EQ(kept->Stream().use_count(), 1);
    EXPECT_EQ(kept->Strip().use_count(), 1);
    EXPECT_NE(kept->GetObject(), nullptr);
}

// ---- subsets and keywords ----

TEST_F(ResPackageTest, SubsetsSkipIndexesBeyondTheItems) {
    // A package of four items: three elements and the first again under another bound.
    const Bytes movie = Movie({{2, RectShape(1, 0, 0, 400, 200, SolidFill(255, 0, 0))},
                               {2, RectShape(2, 0, 0, 200, 200, SolidFill(0, 255, 0))},
                               {2, RectShape(3, 0, 0, 100, 300, SolidFill(0, 0, 255))},
                               {2, RectShape(4, 0, 0, 300, 100, SolidFill(9, 9, 9))},
                               {26, Place(1, 1)}, {26, Place(2, 2)}, {26, Place(3, 3)}, {26, Place(4, 4)}, {1, {}}});
    ASSERT_TRUE(Put("four.pdv", Package(movie)));
    ResItemList all;
    ASSERT_EQ(all.LoadPackage(Path("four.pdv")), 4u);
    // Indexes of 4 and above are skipped, while the order asked for and repeated indexes are kept:
    // {3, 1, 1} gives three items, and {5, 2} gives item 2 alone.
    struct Case {
        std::vector<uint32_t> indexes;
        std::vector<uint32_t> shown;
    } cases[] = {
        {{2, 5}, {2}},
        {{5, 2}, {2}},
        {{0, 3}, {0, 3}},
        {{3, 1, 1}, {3, 1, 1}},
        {{4, 9}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.indexes));
        ResItemList subset;
        ASSERT_EQ(subset.LoadPackageItems(Path("four.pdv"), c.indexes), c.shown.size());
        for (size_t j = 0; j < c.shown.size(); ++j) {
            const ResListItem& item = *subset.items[j];
            const ResListItem& whole = *all.items[c.shown[j]];
            EXPECT_EQ(item.Offset(), whole.Offset());
            // Rows are counted over the items kept, not over the indexes asked for: with {2, 5}
            // the one item left is in row 0.
            EXPECT_EQ(item.Row(), int32_t(c.shown.size() - 1 - j));
            EXPECT_EQ(0, std::memcmp(item.Thumbnail(), whole.Thumbnail(), kThumb));
        }
    }
    ResItemList none;
    EXPECT_EQ(none.LoadPackageItems(Path("missing.pdv"), {0}), 0u);
}

TEST_F(ResPackageTest, KeywordSearch) {
    const std::string four = "star sun\r\n\r\n  moon   Crescent  \r\ncloud";
    struct Case {
        const char* name;
        std::string text;
        std::string keyword;
        // Item indexes, counted from 0 over lines that hold more than blanks: "star sun" is 0,
        // "moon   Crescent" is 1 and "cloud" is 2, the empty line between them taking no number. A
        // line is reported once, even if the keyword occurs in it twice, as "s" does in the first.
        // The keyword is UTF-8 even where the text is Windows-1252.
        std::vector<uint32_t> found;
    } cases[] = {
        {"third line, another case", four, "crescent", {1}},
        {"LF only", "star sun\n\n  moon   Crescent  \ncloud\n", "CRESCENT", {1}},
        {"blank line of blanks does not count", "a\n \t \nb\nc", "c", {2}},
        {"substring in several lines", four, "s", {0, 1}},
        {"last line without an end", four, "cloud", {2}},
        {"no match", four, "rain", {}},
        {"A umlaut in UTF-8", "Baum\n\xC3\x84rger\n", "\xC3\xA4rger", {1}},
        {"A umlaut in Windows-1252", "Baum\r\n\xC4rger\r\n", "\xC3\xA4rger", {1}},
        {"lower keyword finds capital", "x\n\xC3\xA4RGER\n", "\xC3\x84rger", {1}},
        {"byte order mark", "\xEF\xBB\xBFstar\nmoon", "star", {0}},
        {"Greek and Cyrillic", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\n\xD0\x9C\xD0\x98\xD0\xA0", "\xD0\xBC\xD0\xB8\xD1\x80", {1}},
        {"empty file", "", "a", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> found;
        SearchKeywordText(c.text, c.keyword, found);
        EXPECT_EQ(found, c.found);
    }
    ASSERT_TRUE(Put("pack.txt", Bytes(four.begin(), four.end())));
    std::vector<uint32_t> found;
    SearchKeywordFile(Path("pack.txt"), "crescent", found);
    EXPECT_EQ(found, (std::vector<uint32_t>{1}));
    found.clear();
    SearchKeywordFile(Path("none.txt"), "crescent", found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(KeywordFileOf("/a/b/shapes.pdv"), "/a/b/shapes.txt");
}

TEST_F(ResPackageTest, KeywordFileLongerThanThePackage) {
    ASSERT_TRUE(Put("one.pdv", Package(ThreeElementMovie())));
    const std::string text = "red\ngreen\nblue\nred again\nred more\n";
    ASSERT_TRUE(Put("one.txt", Bytes(text.begin(), text.end())));
    std::vector<uint32_t> found;
    SearchKeywordFile(KeywordFileOf(Path("one.pdv")), "red", found);
    EXPECT_EQ(found, (std::vector<uint32_t>{0, 3, 4}));
    ResItemList list;
    EXPECT_EQ(list.LoadPackageItems(Path("one.pdv"), found), 1u);
}

#ifdef PLINDORIA_PDVPACK_TOOL
#include <sys/wait.h>

#include <cstdlib>

TEST_F(ResPackageTest, CommandLineTool) {
    auto run = [](const std::string& args) {
        // Single quotes keep blanks in a path from splitting an argument. Error output is
        // discarded, and a command that does not exit normally is reported as 128, which none of
        // the checks expect.
        const std::string cmd = std::string("'") + PLINDORIA_PDVPACK_TOOL + "' " + args + " 2>/dev/null";
        const int st = std::system(cmd.c_str());
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    };
    const Bytes movie = ThreeElementMovie();
    ASSERT_TRUE(Put("in.swf", movie));
    ASSERT_TRUE(Put("bad.swf", Bytes{'n', 'o'}));
    // Exit status 0 means the package was written, 1 that the movie could not be packaged, and 2
    // that an argument is missing.
    EXPECT_EQ(run(std::string("'").append(Path("in.swf")) + "' '" + Path("out.pdv") + "'"), 0);
    EXPECT_EQ(Read("out.pdv"), Package(movie));
    EXPECT_EQ(run(std::string("'").append(Path("bad.swf")) + "' '" + Path("bad.pdv") + "'"), 1);
    EXPECT_FALSE(Exists("bad.pdv"));
    EXPECT_EQ(run(std::string("'").append(Path("in.swf")).append("'")), 2);
}
#endif

// The fuzz target's seeds are packages these fixtures make, valid and damaged. With
// PLINDORIA_WRITE_PDV_SEEDS set to a folder they are written there; otherwise the committed seeds
// must still read as the fresh ones do (same payload size and items; thumbnails may differ as the
// renderer changes).
TEST_F(ResPackageTest, FuzzSeedsAreTheWritersPackages) {
    // The value is changed in the payload before it is packed again, so the header and the zlib
    // stream stay valid and the damage reaches the code that reads the payload. The raw-mismatch
    // seed instead changes the finished file and is refused at the header's lengths.
    auto repack = [](Bytes payload, size_t at, uint32_t v) {
        SetU32(payload, at, v);
        Bytes file;
        EXPECT_TRUE(PackResourcePayload(payload, file));
        return file;
    };
    const Bytes three = Package(ThreeElementMovie());
    const Bytes payload = PayloadOf(three);
    Bytes badRecord = payload;
    for (size_t i = U32At(payload, 12 + 3 * kThumb + 4); i < U32At(payload, 12 + 3 * kThumb + 8); ++i)
        badRecord[i] = 0xFF;
    Bytes packedBadRecord;
    ASSERT_TRUE(PackResourcePayload(badRecord, packedBadRecord));
    const std::pair<const char*, Bytes> seeds[] = {
        {"none.pdv", Package(NoElementMovie())},
        {"one.pdv", Package(OneElementMovie())},
        {"three.pdv", three},
        {"symbol.pdv", Package(SymbolOnlyMovie())},
        {"huge-n.pdv", repack(payload, 0, 0xFFFFFFFFu)},
        {"offset-past-end.pdv", repack(payload, 12 + 3 * kThumb + 4, 0xFFFFFFF0u)},
        {"damaged-record.pdv", packedBadRecord},
        {"raw-mismatch.pdv", [&] { Bytes f = three; SetU32(f, 7, U32At(f, 7) + 1); return f; }()},
    };
    const char* out = std::getenv("PLINDORIA_WRITE_PDV_SEEDS");
    const std::filesystem::path dir =
        out != nullptr ? std::filesystem::path(out) : std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz/corpus/pdv";
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        // In this mode nothing is compared. The folder has to exist already, since opening an
        // output file does not create it.
        if (out != nullptr) {
            std::ofstream f(dir / name, std::ios::binary);
            f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            continue;
        }
        const std::string text = ReadFile((dir / name).string());
        const Bytes stored(text.begin(), text.end());
        ASSERT_FALSE(stored.empty());
        Bytes a, b;
        // Both calls must agree, not succeed: the raw-mismatch seed is refused on either side,
        // leaving both payloads empty, and the checks below then compare two empty lists.
        ASSERT_EQ(ReadResourcePayload(stored.data(), stored.size(), a), ReadResourcePayload(bytes.data(), bytes.size(), b));
        EXPECT_EQ(a.size(), b.size());
        ResItemList fromStored, fromFresh;
        EXPECT_EQ(fromStored.LoadPackageFromPayload(a), fromFresh.LoadPackageFromPayload(b));
        for (size_t i = 0; i < fromStored.items.size(); ++i)
            EXPECT_EQ(fromStored.items[i]->GetObject() == nullptr, fromFresh.items[i]->GetObject() == nullptr);
    }
}
