// Every frame, init, button and clip action of the real movies, stored in an action object,
// writes and reads back equal, and decompiles through the registered decompiler.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/binstream.h"
#include "model/obj.h"
#include "swf/swfparse.h"
#include "timeline/action.h"
#include "timeline/timeline.h"

namespace {

void Collect(const CSWFSpriteTag& s, std::vector<const CSWFActionSegment*>& out) {
    for (const auto& a : s.actions) out.push_back(a.get());
    for (const auto& f : s.frames)
        for (const auto& a : f->actions) out.push_back(a.get());
}

}  // namespace

TEST(ActionCorpus, EveryMovieActionRoundTrips) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no SWF corpus";
    RegisterTimelineTypes();
    size_t kinds[5] = {}, classes = 0;
    // The movies the parser refuses are counted and named, so that a reader change that starts
    // refusing more of them (and silently drops their actions from this test) fails here.
    std::vector<std::string> unparsed;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".swf") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        CSWFParse p;
        p.dumpEnabled = false;
        p.listingEnabled = false;
        if (!p.ParseMemory(bytes.data(), bytes.size())) {
            unparsed.push_back(entry.path().filename().string());
            continue;
        }
        std::vector<const CSWFActionSegment*> segments;
        Collect(p.Root(), segments);
        for (const CSWFTag* t : p.Root().children)
            if (auto* s = dynamic_cast<const CSWFSpriteTag*>(t)) Collect(*s, segments);
        if (segments.empty()) continue;
        // One action object per kind, holding every segment of that kind of the movie.
        kepAction actions[5];
        for (const CSWFActionSegment* seg : segments) {
            ASSERT_GE(seg->Kind(), 1);
            ASSERT_LE(seg->Kind(), 4);
            kepAction& a = actions[seg->Kind()];
            a.kind = seg->Kind();
            a.swfVersion = seg->Version();
            kepActionRecord r;
            seg->CopyBytes(r.bytes);
            r.condition = seg->Flags();
            r.option = seg->Option();
            r.init = seg->Kind() == CSWFActionSegment::kInitAction;
            a.records.push_back(std::move(r));
            ++kinds[seg->Kind()];
        }
        for (auto& a : actions) {
            if (a.records.empty()) continue;
            a.source = "// " + entry.path().filename().string();
            oBinStream out;
            a.Write(out);
            const auto written = out.ToVector();
            iBinStream in;
            in.SetBuffer(static_cast<uint32_t>(written.size()), written.data());
            kepAction b;
            b.Read(in);
            EXPECT_TRUE(in.AtEnd());
            EXPECT_EQ(b.records, a.records) << entry.path();
            EXPECT_EQ(b.kind, a.kind);
            EXPECT_EQ(b.swfVersion, a.swfVersion);
            EXPECT_EQ(b.source, a.source);
            b.DecompileActions();
            EXPECT_EQ(b.source.find("// Decompiling stopped here"), std::string::npos) << entry.path();
            if (b.lastClassFound) ++classes;
        }
    }
    // The nine LZMA-compressed movies of the corpus, which the parser refuses as such.
    std::string names;
    for (const std::string& n : unparsed) names += " " + n;
    EXPECT_EQ(unparsed.size(), 9u) << "movies that do not parse:" << names;
    EXPECT_GT(kinds[1], 100u);
    EXPECT_GT(classes, 0u);
    std::printf("frame %zu, button %zu, clip %zu, init %zu actions; %zu init actions end with a class\n", kinds[1],
                kinds[2], kinds[3], kinds[4], classes);
}
