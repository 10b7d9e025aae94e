// The SWF file reader: header forms, compressed bodies, projectors, limits, and the tag loop.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "swf_fixtures.h"

using namespace swftest;

namespace {

// A text summary of everything the reader extracted, to compare two parses.
std::string Summary(CSWFParse& p) {
    std::ostringstream os;
    std::vector<CSWFTag*> all;
    p.Root().CollectTags(all);
    for (const CSWFTag* t : all) {
        os << TagCodeNumber(t->code) << ':' << t->id << ':' << t->serial << ':' << t->name << ':' << t->bounds.xmin << ','
           << t->bounds.xmax << ',' << t->bounds.ymin << ',' << t->bounds.ymax << ':' << t->recordSize << '[';
        for (size_t i = 0; i < t->propertyNames.size(); ++i) os << t->propertyNames[i] << '=' << t->propertyValues[i] << ';';
        os << "] deps " << t->dependencies.size() << " users " << t->users.size() << '\n';
    }
    for (const auto& f : p.Root().frames) {
        os << "frame " << f->frameNumber << " tags " << f->controlTags.size() << " chars " << f->characters.size()
           << " actions " << f->actions.size() << '\n';
    }
    os << p.headerVersion << ' ' << p.frameCount << ' ' << p.frameRate << ' ' << p.background;
    return os.str();
}

Bytes SampleMovie(uint8_t version, bool compress) {
    return Movie({{9, Body().U8(1).U8(2).U8(3).Get()},
                  {2, Body().U16(1).Rect(-20, 400, 0, 200).U8(0).U8(0).U8(0).U8(0).Get()},
                  {26, Body().U8(0x06).U16(1).U16(1).Matrix(FMatrix(false, 0, 0, false, 0, 0, 100, 40)).Get()},
                  {43, Body().Str("start").Get()},
                  {12, Body().U8(0x07).U8(0).Get()},
                  {1, {}},
                  {28, Body().U16(1).Get()},
                  {1, {}}},
                 version, compress);
}

void WriteFile(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

TEST(SwfReader, HeaderProblemsFailWithTheirMessages) {
    struct Case {
        const char* name;
        Bytes bytes;
        SwfParseStatus status;
        const char* error;
    } cases[] = {
        {"fewer than 8 bytes", {'F', 'W', 'S', 6}, SwfParseStatus::kNoHeader, "ERROR: Can't read the header"},
        {"not a movie", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, SwfParseStatus::kNotSwf,
         "ERROR: Illegal Header - not a Shockwave Flash File\n"},
        {"too short", {'F', 'W', 'S', 6, 20, 0, 0, 0, 0, 0, 0, 0}, SwfParseStatus::kTooShort,
         "ERROR: file size is too short\n"},
        {"LZMA", {'Z', 'W', 'S', 13, 100, 0, 0, 0, 1, 2, 3, 4, 5}, SwfParseStatus::kLzmaUnsupported,
         "ERROR: LZMA-compressed movies are not supported"},
        {"damaged zlib", {'C', 'W', 'S', 6, 100, 0, 0, 0, 0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}, SwfParseStatus::kDamaged,
         "ERROR: Zlib cmap error : "},
    };
    for (const Case& c : cases) {
        CSWFParse p;
        char* text = nullptr;
        size_t len = 0;
        FILE* dump = open_memstream(&text, &len);
        p.dump = dump;
        EXPECT_FALSE(Parse(p, c.bytes)) << c.name;
        std::fclose(dump);
        EXPECT_EQ(p.status(), c.status) << c.name;
        ASSERT_FALSE(p.errors().empty()) << c.name;
        EXPECT_EQ(p.errors().front().rfind(c.error, 0), 0u) << c.name << ": " << p.errors().front();
        EXPECT_NE(std::string(text, len).find(c.error), std::string::npos) << c.name;
        std::free(text);
        EXPECT_TRUE(p.Root().children.empty());
    }
}

TEST(SwfReader, CompressedUncompressedAndProjectorFilesGiveTheSameTree) {
    CSWFParse plain, packed;
    ASSERT_TRUE(Parse(plain, SampleMovie(8, false)));
    ASSERT_TRUE(Parse(packed, SampleMovie(8, true)));
    EXPECT_TRUE(packed.compressed);
    EXPECT_EQ(Summary(plain), Summary(packed));
    EXPECT_EQ(plain.background, 0x010203u);
    ASSERT_EQ(plain.Root().frames.size(), 2u);
    EXPECT_STREQ(plain.Root().frames[0]->GetFrameLabel(), "start");

    const auto dir = std::filesystem::temp_directory_path() / "pl_swf_projector_test";
    std::filesystem::create_directories(dir);
    for (uint32_t offset : {0x46000u, 0xF5000u}) {
        Bytes exe(offset, 0x90);
        std::memcpy(exe.data(), "MZ", 2);
        const Bytes movie = SampleMovie(8, true);
        exe.insert(exe.end(), movie.begin(), movie.end());
        const auto path = dir / "Player.EXE";
        WriteFile(path, exe);
        CSWFParse p;
        ASSERT_TRUE(p.ParseFile(path.string())) << offset;
        EXPECT_EQ(Summary(p), Summary(plain));
    }
    // No movie at any offset: the header read behind the last probe fails.
    WriteFile(dir / "small.exe", Bytes(1000, 0));
    CSWFParse none;
    EXPECT_FALSE(none.ParseFile((dir / "small.exe").string()));
    EXPECT_EQ(none.status(), SwfParseStatus::kNoHeader);
    // The same bytes under another name are not probed.
    WriteFile(dir / "movie.swf", SampleMovie(8, false));
    CSWFParse named;
    EXPECT_TRUE(named.ParseFile((dir / "movie.swf").string()));
    CSWFParse missing;
    EXPECT_FALSE(missing.ParseFile((dir / "absent.swf").string()));
    EXPECT_EQ(missing.status(), SwfParseStatus::kCannotOpen);
    std::filesystem::remove_all(dir);
}

TEST(SwfReader, DeclaredLengthsNeverSizeTheBufferBeyondTheData) {
    // A length near 2^32 on a small uncompressed file: the buffer holds the file, nothing more.
    Bytes plain = SampleMovie(8, false);
    plain[4] = plain[5] = plain[6] = plain[7] = 0xFF;
    CSWFParse a;
    ASSERT_TRUE(Parse(a, plain));
    EXPECT_EQ(a.buffer().size(), plain.size());
    EXPECT_EQ(a.Root().frames.size(), 2u);
    // The same on a compressed file: the buffer holds what the stream inflates to.
    Bytes packed = SampleMovie(8, true);
    const size_t body = SampleMovie(8, false).size();
    packed[4] = packed[5] = packed[6] = packed[7] = 0xFF;
    CSWFParse b;
    ASSERT_TRUE(Parse(b, packed));
    EXPECT_EQ(b.buffer().size(), body);
    // A declared length shorter than the stream stops inflating there; the cut tag reads as End.
    Bytes shortLen = SampleMovie(8, true);
    shortLen[4] = 40;
    shortLen[5] = shortLen[6] = shortLen[7] = 0;
    CSWFParse c;
    ASSERT_TRUE(Parse(c, shortLen));
    EXPECT_EQ(c.buffer().size(), 40u);
    // A stream cut off in the middle keeps what came.
    Bytes cut = SampleMovie(8, true);
    cut.resize(cut.size() - 12);
    CSWFParse d;
    EXPECT_TRUE(Parse(d, cut));
    EXPECT_LT(d.buffer().size(), body);
}

TEST(SwfReader, LargeCompressedBodiesInflateCompletely) {
    // 11 MB of binary data in one tag: more than one growth step.
    std::vector<TagSpec> tags{{87, Body().U16(1).Raw(Bytes(11u << 20, 0x5A)).Get()}, {1, {}}};
    const Bytes movie = Movie(tags, 10, true);
    CSWFParse p;
    ASSERT_TRUE(Parse(p, movie));
    ASSERT_EQ(TagsOf(p, SwfTag::DefineBinaryData).size(), 1u);
    EXPECT_EQ(TagsOf(p, SwfTag::DefineBinaryData)[0]->recordSize, (11u << 20) + 2 + 6);
    EXPECT_EQ(p.Root().frames.size(), 1u);
}

TEST(SwfReader, TagLoopEdges) {
    // No End tag: the last frame is still closed when it holds control tags.
    Bytes noEnd = Movie({{26, Body().U8(0x02).U16(1).Get()}, {28, Body().U16(1).Get()}});
    noEnd.resize(noEnd.size() - 2);  // drop the End tag
    noEnd[4] = static_cast<uint8_t>(noEnd.size());
    CSWFParse a;
    ASSERT_TRUE(Parse(a, noEnd));
    EXPECT_EQ(a.Root().frames.size(), 1u);
    EXPECT_EQ(a.Root().frames[0]->controlTags.size(), 2u);

    // A long tag header cut at the very end of the buffer, and a tag longer than the buffer: End.
    for (const Bytes& tail : {Bytes{0xFF, 0x00, 0x10}, Bytes{0x3F, 0x03, 0xFF, 0xFF, 0x00, 0x00, 1, 2}}) {
        Bytes m = Movie({{1, {}}});
        m.resize(m.size() - 2);
        m.insert(m.end(), tail.begin(), tail.end());
        m[4] = static_cast<uint8_t>(m.size());
        CSWFParse p;
        EXPECT_TRUE(Parse(p, m));
        EXPECT_EQ(p.Root().frames.size(), 1u);
        EXPECT_TRUE(p.Root().children.empty());
    }

    // Required versions rise with the codes met.
    struct V {
        uint16_t code;
        uint8_t version;
    } versions[] = {{88, 9}, {76, 9}, {70, 8}, {57, 6}, {91, 10}, {92, 6}};
    for (const V& v : versions) {
        CSWFParse p;
        ASSERT_TRUE(Parse(p, Movie({{v.code, Body().U16(0).U16(0).U8(0).Get()}}, 5)));
        EXPECT_EQ(p.requiredVersion, v.version) << v.code;
    }
}

TEST(SwfReader, RecordsRunningPastTheirTagAreBoundedAndNoted) {
    // A frame label without its terminator, a FileAttributes tag with no body, a PlaceObject2
    // whose name runs into the next tag: each is noted, the next tags are read as usual.
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{43, Bytes{'a', 'b'}},
                                {69, {}},
                                {26, Bytes{0x22, 1, 0, 1, 0, 'n'}},
                                {9, Body().U8(9).U8(8).U8(7).Get()},
                                {1, {}}})));
    EXPECT_EQ(p.damagedRecords(), 3u);
    EXPECT_TRUE(p.errors().empty());
    EXPECT_EQ(p.background, 0x090807u);
    ASSERT_EQ(p.Root().frames.size(), 1u);
    EXPECT_EQ(p.Root().frames[0]->controlTags.size(), 2u);
}

TEST(SwfReader, NestedSpritesAreBounded) {
    // Sprites nested deeper than the reader follows: the innermost are skipped, the rest read.
    Bytes inner = Body().U16(100).U16(1).Get();
    inner.insert(inner.end(), {0x40, 0x00, 0x00, 0x00});  // ShowFrame, End
    for (uint16_t id = 99; id >= 80; --id) {
        FOutStream s;
        s.WriteTagHeader(SwfTag::DefineSprite, static_cast<uint32_t>(inner.size()), nullptr);
        Bytes wrapped;
        s.CopyTo(wrapped);
        wrapped.insert(wrapped.end(), inner.begin(), inner.end());
        Bytes next = Body().U16(id).U16(1).Get();
        next.insert(next.end(), wrapped.begin(), wrapped.end());
        next.insert(next.end(), {0x00, 0x00});
        inner = next;
    }
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{39, inner}, {1, {}}})));
    EXPECT_EQ(TagsOf(p, SwfTag::DefineSprite).size(), kMaxSpriteDepth);
    EXPECT_EQ(p.damagedRecords(), 1u);
}

TEST(SwfReader, OldMoviesConvertTheirStringsFromWindows1252) {
    const Bytes label = Body().Str("caf\xE9").Get();
    CSWFParse old, recent;
    ASSERT_TRUE(Parse(old, Movie({{43, label}, {1, {}}}, 5)));
    ASSERT_TRUE(Parse(recent, Movie({{43, Body().Str("caf\xC3\xA9").Get()}, {1, {}}}, 6)));
    EXPECT_STREQ(old.Root().frames[0]->GetFrameLabel(), "caf\xC3\xA9");
    EXPECT_STREQ(recent.Root().frames[0]->GetFrameLabel(), "caf\xC3\xA9");
    EXPECT_EQ(old.FrameLabels(), (std::vector<std::string>{"caf\xC3\xA9"}));
}

TEST(SwfReader, IdRegistry) {
    CSWFParse p;
    ASSERT_TRUE(Parse(p, Movie({{87, Body().U16(1).Get()}, {87, Body().U16(3).Get()}, {87, Body().U16(1).Get()}})));
    EXPECT_EQ(p.usedIds, (std::vector<uint16_t>{1, 3}));
    EXPECT_EQ(p.FirstFreeId(), 2);
    EXPECT_EQ(p.MaxUsedId(), 3);
    EXPECT_FALSE(p.AddUsedId(3, true));
    EXPECT_TRUE(p.AddUsedId(2, true));
    EXPECT_EQ(p.FirstFreeId(), 4);
}

TEST(SwfReader, DisplayListSnapshotsAreBounded) {
    // 2000 depths held over 40000 frames would be 80 M snapshot entries: the movie is refused
    // instead of taking minutes and gigabytes.
    std::vector<TagSpec> tags{{2, Body().U16(1).Rect(0, 20, 0, 20).U8(0).U8(0).U8(0).U8(0).Get()}};
    for (uint32_t d = 1; d <= 2000; ++d) tags.push_back({26, Body().U8(0x02).U16(d).U16(1).Get()});
    for (int f = 0; f < 40000; ++f) tags.push_back({1, {}});
    CSWFParse p;
    EXPECT_FALSE(Parse(p, Movie(tags)));
    EXPECT_EQ(p.status(), SwfParseStatus::kDamaged);
    EXPECT_TRUE(p.Root().children.empty());
    // An ordinary long movie is read.
    tags.resize(2001 + 50);
    CSWFParse q;
    ASSERT_TRUE(Parse(q, Movie(tags)));
    EXPECT_EQ(q.Root().frames.size(), 50u);
    EXPECT_EQ(q.Root().frames[49]->characters.size(), 2000u);
}

TEST(SwfReader, EndOfParseLinksDependenciesAndExportsAndTheHeaderScan) {
    // Sprite 2 places shape 3, which is defined later: the link is made at the end of the parse.
    // The sprite is exported in the second frame and placed nowhere: "Export in first frame" is true.
    Bytes inner = Body().U16(2).U16(1).Raw({0x86, 0x06, 0x02, 0x01, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x00}).Get();
    const Bytes movie = Movie({{1, {}},
                               {39, inner},
                               {2, Body().U16(3).Rect(0, 20, 0, 20).U8(0).U8(0).U8(0).U8(0).Get()},
                               {56, Body().U16(1).U16(2).Str("Clip").Get()},
                               {9, Body().U8(0xAA).U8(0xBB).U8(0xCC).Get()},
                               {1, {}}});
    CSWFParse p;
    ASSERT_TRUE(Parse(p, movie));
    CSWFTag* sprite = p.FindCharacter(2);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->dependencies.empty());  // not yet defined when placed: no dependency
    CSWFTag* ex = TagsOf(p, SwfTag::ExportAssets)[0];
    EXPECT_EQ(Prop(ex, "Export in first frame"), "true");
    EXPECT_TRUE(ex->exportInFirstFrame);
    EXPECT_EQ(p.background, 0xAABBCCu);

    CSWFParse header;
    ASSERT_TRUE(header.ParseMemory(movie.data(), movie.size(), true));
    EXPECT_EQ(header.background, 0xAABBCCu);
    EXPECT_TRUE(header.Root().children.empty());
}
