#pragma once
// Recording fakes of the editor and the windows for the document tests, and an independent
// builder of document files (header written byte by byte; bodies from the timeline's own
// fixtures or writer).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "../timeline/timeline_bytes.h"
#include "app/document/document.h"
#include "editor/history.h"
#include "editor/subject.h"
#include "model/datakeeper.h"
#include "text/text.h"
#include "timeline/timeline.h"

namespace apptest {

using timelinetest::Bytes;

class FakeEditor : public IDocumentEditor {
public:
    void InitDocument() override {
        calls.push_back("InitDocument");
        commands.Clear();
        open = true;
    }
    bool IsDocumentOpen() const override { return open; }
    void SaveSettings() override {
        calls.push_back("SaveSettings");
        open = false;
    }
    void InvalidateSelection() override { calls.push_back("InvalidateSelection"); }
    void InvalidateView() override { calls.push_back("InvalidateView"); }
    void UpdateView() override { calls.push_back("UpdateView"); }
    void SetStageSize(int32_t w, int32_t h, bool redraw) override {
        calls.push_back("SetStageSize " + std::to_string(w) + "x" + std::to_string(h) + (redraw ? " redraw" : ""));
        width = w;
        height = h;
    }
    void SetBackgroundColor(int32_t c, bool redraw) override {
        calls.push_back("SetBackgroundColor " + std::to_string(c) + (redraw ? " redraw" : ""));
        background = c;
    }
    void SwitchTool(int32_t t) override {
        calls.push_back("SwitchTool " + std::to_string(t));
        tool = t;
    }
    void CenterStage() override { calls.push_back("CenterStage"); }
    void ShowStageBorder(bool show) override { calls.push_back(show ? "ShowStageBorder 1" : "ShowStageBorder 0"); }
    void SetOnionSkin(int32_t m) override { calls.push_back("SetOnionSkin " + std::to_string(m)); }
    TCommands& GetCommands() override { return commands; }

    std::vector<std::string> calls;
    TCommands commands;
    bool open = false;
    int32_t width = 0, height = 0, background = 0, tool = 0;
};

class FakeHost : public IDocumentHost {
public:
    struct Message {
        uint32_t id;
        std::string argument;
        Icon icon;
    };
    void ShowMessage(uint32_t id, const std::string& argument, Icon icon) override {
        messages.push_back({id, argument, icon});
    }
    void UpdateFrameTitle(bool now) override { (now ? titleNow : titleLater)++; }
    void InitCanvasView() override { ++viewInits; }
    void ReleaseWhenIdle() override { ++releaseRequests; }
    void ReleaseKeptMemoryWhenIdle() override { ++keptReleaseRequests; }

    std::vector<Message> messages;
    int titleNow = 0;
    int titleLater = 0;
    int viewInits = 0;
    int releaseRequests = 0;
    int keptReleaseRequests = 0;
};

// The subjects, the types and a clean data keeper, for a test's lifetime.
struct AppEnvironment {
    AppEnvironment() {
        RegisterTimelineTypes();
        RegisterTextTypes();
        CMySubjectManager::ReleaseInstance();
        RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        kepDataKeeper::Release();
    }
    ~AppEnvironment() {
        kepDataKeeper::Release();
        CMySubjectManager::ReleaseInstance();
    }
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;
};

// A property as the file holds it: key bytes in the narrow form, or UTF-16 units in the wide form.
struct RawProperty {
    std::string narrow;
    std::u16string wide;  // used when not empty
    double value;
};

// The document header, byte by byte.
inline Bytes Header(uint8_t fileVersion, uint8_t major, uint8_t minor, int32_t width, int32_t height,
                    int32_t background, const std::vector<RawProperty>& properties = {}) {
    Bytes b;
    b.str("Plindoria").u8(fileVersion).u8(major).u8(minor).i32(width).i32(height).i32(background);
    if (fileVersion == 2) {
        b.i32(static_cast<int32_t>(properties.size()));
        for (const RawProperty& p : properties) {
            if (p.wide.empty()) {
                b.str(p.narrow);
            } else {
                b.u32(0xFFFFFFFFu).u32(static_cast<uint32_t>(p.wide.size()));
                for (char16_t u : p.wide) b.u16(u);
            }
            b.f64(p.value);
        }
    }
    return b;
}

inline std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An empty document body: an empty library section and a scene with one empty one-frame layer.
inline std::vector<uint8_t> EmptyBody() {
    Bytes b;
    b.u32(0).u32(0).u32(0).u32(0);  // symbol counter, two counters, no objects
    b.str("Scene 1");
    b.u32(1).u32(1).str("Layer 1").u8(1).u8(0).u8(0).u8(0).u32(1);
    b.u32(0x100).u16(0).u16(1).u32(0).str("").u8(2).noSound().motionDefaults();
    b.u32(0).u32(0).u8(0);        // no hints, no image-tween points, no shape
    b.u32(0);                     // guide paths
    b.i32(0).i32(0).i32(1).u32(0).u8(0).u32(0).u32(0);
    return b.b;
}

// The seed corpus of fuzz target `name` is the files the tests make: with PLINDORIA_REWRITE_SEEDS
// set they are written to fuzz/corpus/<name>/, otherwise each stored seed must still be current.
inline void CheckSeeds(const char* name, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz" / "corpus" / name;
    const bool rewrite = std::getenv("PLINDORIA_REWRITE_SEEDS") != nullptr;
    if (rewrite) std::filesystem::create_directories(dir);
    for (const auto& [file, bytes] : seeds) {
        if (rewrite) {
            std::ofstream(dir / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            continue;
        }
        std::ifstream f(dir / file, std::ios::binary);
        ASSERT_TRUE(f) << file << " missing; run the app tests with PLINDORIA_REWRITE_SEEDS=1";
        const std::vector<uint8_t> got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, bytes) << file << " is stale; run the app tests with PLINDORIA_REWRITE_SEEDS=1";
    }
}

}  // namespace apptest
