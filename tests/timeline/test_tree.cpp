// The timeline tree: frame clips, layers, movie clips and scenes; their records in the document
// versions they distinguish, the tiling operations, characters of frames and emptiness.
#include "timeline/movieclip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "model/binstream.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "timeline/timeline.h"
#include "timeline_bytes.h"

using namespace timelinetest;

namespace {

// Must differ from the type numbers of the real timeline objects the fixture registers, because
// both are in use in the same test.
constexpr uint16_t kPlacedType = 0x7E12;
std::unique_ptr<kepObj> MakePlaced() { return std::make_unique<kepObj>(kPlacedType); }

// Members are initialised before the constructor body, so the placed type is registered before
// RegisterTimelineTypes runs. Members are destroyed in reverse order, so lib and its objects go
// before the registration does.
struct Tree : ::testing::Test {
    Tree() { RegisterTimelineTypes(); }
    ScopedObjectType placed{kPlacedType, &MakePlaced};
    kepLibrary lib;
    // The library takes ownership and the returned pointer only borrows, so it is good until the
    // object is removed from lib, as the clone test does.
    kepObj* Object(const char* name, RECT bounds) {
        auto o = MakePlaced();
        o->bounds = bounds;
        o->name = name;
        return lib.Add(std::move(o));
    }
};

// A scene of named layers with tiled clips, keys with filters and actions, a label, guides and
// a drawing shape.
std::unique_ptr<kepScene> MakeScene(kepObj* a, kepObj* b) {
    auto scene = std::make_unique<kepScene>();
    scene->name = "Scene 1";
    std::string n;
    for (int i = 0; i < 3; ++i) {
        // Each call advances the scene's counter, giving "Layer 1" to "Layer 3". The round trip
        // test relies on both the names and the final counter of 3.
        scene->NewLayerName(n);
        auto layer = std::make_unique<kepLayer>(n, 4);
        scene->AddLayer(std::move(layer));
    }
    kepLayer* top = scene->layers[0].get();
    // Frame 2 lies inside the layer's single four-frame clip, so that clip is split: clips[0]
    // covers frames 0 and 1, clips[1] is the new clip at frame 2, and clips[2] holds the rest.
    // Everything below that indexes clips[0] and clips[1] depends on this.
    top->InsertFrameClip(std::make_unique<kepFrameClip>(), 2, false);
    SwfFilterList filters;
    filters.push_back(CSWFFilterBlur().Clone());
    kepCharacterKey* k = top->clips[0]->AddInstance(a, Translate(100, 200), kepCxform(), 0, &filters);
    k->name = "inst";
    k->clipActions = std::make_unique<kepAction>();
    k->clipActions->kind = kepAction::kClipEvent;
    top->clips[1]->AddInstance(b, Translate(-50, 0), kepCxform(), 0, nullptr);
    top->clips[1]->label = "end";
    top->clips[1]->action = std::make_unique<kepAction>();
    top->clips[0]->tweenKind = kepFrameClip::kMotionTween;
    top->clips[0]->motion.extraTurns = 2;
    // Start and end points get four different numbers, so a reader that swapped points or
    // coordinates would not give back the 4.0 expected for the end point's y.
    AddTweenHint(top->clips[0]->shapeTween, {1, 2})->endPoint = {3, 4};
    auto ring = std::make_unique<BezierRing>();
    ring->AddNode(0, 0, 3);
    ring->AddNode(10, 5, 4);
    ring->AddNode(20, 0, 3);
    scene->layers[1]->guides.push_back(std::move(ring));
    scene->layers[2]->visible = false;
    scene->layers[2]->masked = true;
    scene->horizontalGuides = {10, 20};
    scene->verticalGuides = {-5};
    scene->action = std::make_unique<kepAction>();
    scene->action->kind = kepAction::kInit;
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, 400, 200}, std::make_unique<kepFillStyle>(1), nullptr);
    scene->layers[1]->clips[0]->SetShape(std::move(shape));
    // Set to something other than 0 or -1, so the index read back can't be mistaken for a default.
    // It comes after the layers are added, since index 1 needs to exist.
    scene->SetCurrentLayerIndex(1);
    return scene;
}

}  // namespace

// Reads the scene into a separate, empty library, so that names, keys and objects can only come
// from the bytes. It then writes the result again, and finally cuts the record short at many
// lengths.
TEST_F(Tree, SceneWritesAndReadsBackEqual) {
    auto scene = MakeScene(Object("a", {0, 0, 100, 100}), Object("b", {0, 0, 10, 10}));
    const auto bytes = WriteToBytes(*scene);
    kepLibrary target;
    iBinStream in(&target);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepScene back;
    back.Read(in);
    // Leftover bytes would mean that reader and writer disagree about the layout even if the
    // fields checked below happen to match.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(back.name, "Scene 1");
    ASSERT_EQ(back.layers.size(), 3u);
    EXPECT_EQ(back.layers[0]->name, "Layer 1");
    EXPECT_EQ(back.layerCounter, 3);
    EXPECT_EQ(back.GetCurrentLayerIndex(), 1);
    EXPECT_EQ(back.layers[0]->clips.size(), 3u);
    EXPECT_EQ(back.layers[0]->clips[1]->start, 2);
    EXPECT_EQ(back.layers[0]->clips[0]->keys[0]->name, "inst");
    EXPECT_EQ(back.layers[0]->clips[0]->keys[0]->GetObject()->name, "a");
    ASSERT_EQ(back.layers[0]->clips[0]->shapeTween.hints.size(), 1u);
    EXPECT_EQ(back.layers[0]->clips[0]->shapeTween.hints[0]->endPoint.y, 4.0);
    EXPECT_EQ(back.layers[1]->guides[0]->Count(), 3);
    EXPECT_FALSE(back.layers[2]->visible);
    // The library started empty, so reading the scene itself brought in the two objects its keys
    // place, each once.
    EXPECT_EQ(target.GetCount(), 2u);
    const auto again = WriteToBytes(back);
    // The shape's edges may come back in another order; the rewritten record is stable.
    EXPECT_EQ(again.size(), bytes.size());
    {
        kepLibrary t3;
        iBinStream in3(&t3);
        in3.SetBuffer(static_cast<uint32_t>(again.size()), again.data());
        kepScene third;
        third.Read(in3);
        // Byte equality is asked for only from the second write on: the first rewrite need only
        // match in size, but reading that rewrite and writing it once more must reproduce it
        // exactly.
        EXPECT_EQ(WriteToBytes(third), again);
    }
    // Truncated anywhere, the scene fails as damaged.
    for (size_t n = 0; n < bytes.size(); n += 11) {
        kepLibrary t2;
        iBinStream cut(&t2);
        cut.SetBuffer(static_cast<uint32_t>(n), bytes.data());
        kepScene s;
        EXPECT_THROW(s.Read(cut), DamagedDataError) << n;
    }
}

TEST_F(Tree, OldMovieClipLayouts) {
    // Version 1.0: a first layer without clips is dropped; names are skipped; no action or guides.
    Bytes b;
    // The record announces two layers but only one survives reading, which is why "L" is expected
    // at index 0 below.
    b.u32(2);
    b.u32(0).str("").u8(1).u8(0).u8(0).u8(0).u32(0).u32(0);  // empty layer
    b.u32(0).str("L").u8(1).u8(0).u8(0).u8(0).u32(1);        // one clip, version-1.0 record
    b.u32(0x202).u16(0).u16(3).u32(0).str("lbl").u8(0);
    b.i32(0).u8(0).u32(0).u32(0).u16(0).u8(0).u8(0).i32(1);  // no sound (no effect byte before 1.62)
    b.u32(0);                    // no guides
    b.u32(1).str("ignored");     // the old name list
    b.i32(2).i32(5).u32(0);      // current frame, counter, reserved
    kepMovieClip mc;
    // The version is not part of these bytes. It is handed to the reader separately and selects
    // the layout, so the same bytes under another version would be read differently.
    auto in = Reader(b.b, 1, 0);
    // Catching the exception here lets the failure report how far the reader got in the hand-built
    // record, which points to the field that is out of step. FAIL also leaves the test, so the
    // checks below don't run on a half-read clip.
    try {
        mc.Read(in);
    } catch (const DamagedDataError& e) {
        FAIL() << e.detail() << " at " << in.GetPosition() << " of " << b.b.size();
    }
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(mc.layers.size(), 1u);
    EXPECT_EQ(mc.layers[0]->name, "L");
    EXPECT_EQ(mc.layers[0]->clips[0]->tweenKind, kepFrameClip::kMotionTween);
    EXPECT_EQ(mc.layers[0]->clips[0]->label, "lbl");
    EXPECT_EQ(mc.layerCounter, 5);
    EXPECT_EQ(mc.GetCurrentLayerIndex(), 0);

    // Up to 1.5 with no layers at all: one "Layer" of one frame is added.
    Bytes e;
    e.u32(0).u32(0).i32(0).i32(0).u32(0).u8(0).u32(0).u32(0);
    kepMovieClip empty;
    auto in2 = Reader(e.b, 1, 5);
    empty.Read(in2);
    ASSERT_EQ(empty.layers.size(), 1u);
    EXPECT_EQ(empty.layers[0]->GetFrameCount(), 1);
}

TEST_F(Tree, TilingOperations) {
    kepLayer layer("L", 10);
    EXPECT_EQ(layer.GetFrameCount(), 10);
    // Frames count from 0, so a ten-frame layer ends at frame 9 and frame 10 already has no clip.
    EXPECT_EQ(layer.GetFrameClip(10), nullptr);
    // Inserting past the end must leave no hole. With false as the last argument, frames 10 to 14
    // become a separate filler clip of length 5 before the new one. With true, as on the layer
    // below, the last clip is stretched to length 15 instead and only two clips result.
    layer.InsertFrameClip(std::make_unique<kepFrameClip>(), 15, false);
    ASSERT_EQ(layer.clips.size(), 3u);
    EXPECT_EQ(layer.clips[1]->start, 10);
    EXPECT_EQ(layer.clips[1]->length, 5);
    EXPECT_EQ(layer.clips[2]->start, 15);

    kepLayer grow("G", 10);
    grow.InsertFrameClip(std::make_unique<kepFrameClip>(), 15, true);
    ASSERT_EQ(grow.clips.size(), 2u);
    EXPECT_EQ(grow.clips[0]->length, 15);

    kepLayer split("S", 10);
    kepFrameClip* first = split.clips[0].get();
    // Splitting where a clip already starts changes nothing and returns that clip, so callers get
    // the clip beginning at the frame in either case. Null is returned only when the frame is
    // beyond the layer.
    EXPECT_EQ(split.SplitFrameClip(0), first);
    kepFrameClip* tail = split.SplitFrameClip(4);
    ASSERT_TRUE(tail);
    EXPECT_EQ(first->length, 4);
    EXPECT_EQ(tail->start, 4);
    EXPECT_EQ(tail->length, 6);
    EXPECT_EQ(split.SplitFrameClip(40), nullptr);

    // Inserting inside a clip splits it and moves the rest behind the new clip.
    auto mid = std::make_unique<kepFrameClip>(0, 2);
    // The clips go from [0,4) [4,10) to [0,4) [4,6) [6,8) [8,12): the two new frames push the tail
    // back by two, and the layer grows from 10 to 12 frames.
    split.InsertFrameClip(std::move(mid), 6, false);
    ASSERT_EQ(split.clips.size(), 4u);
    EXPECT_EQ(split.clips[2]->start, 6);
    EXPECT_EQ(split.clips[3]->start, 8);
    EXPECT_EQ(split.GetFrameCount(), 12);
    // Takes a frame, not an index, and hands the clip back to the caller. The clip behind it moves
    // from 8 to 6, closing the gap.
    auto removed = split.RemoveFrameClip(6);
    ASSERT_TRUE(removed);
    EXPECT_EQ(split.GetFrameCount(), 10);
    EXPECT_EQ(split.clips[2]->start, 6);

    // SetLength moves the following clips; without a layer only the clip changes.
    split.clips[0]->SetLength(2);
    EXPECT_EQ(split.clips[1]->start, 2);
    kepFrameClip loose(5, 3);
    loose.SetLength(9);
    EXPECT_EQ(loose.length, 9);

    // Inserting at a clip's own start.
    kepLayer s2("S2", 10);
    // The position comes from the clip's own start of 4. The old ten-frame clip is split into 4
    // and 6 frames, and the second part moves back by the new clip's length to frame 6.
    s2.InsertFrameClipAtStart(std::make_unique<kepFrameClip>(4, 2));
    ASSERT_EQ(s2.clips.size(), 3u);
    EXPECT_EQ(s2.clips[0]->length, 4);
    EXPECT_EQ(s2.clips[1]->start, 4);
    EXPECT_EQ(s2.clips[2]->start, 6);
    EXPECT_EQ(s2.clips[2]->length, 6);
    EXPECT_EQ(s2.GetFrameCount(), 12);
}

TEST_F(Tree, CharactersFadingAndBounds) {
    kepObj* a = Object("a", {0, 0, 100, 50});
    kepLayer layer("L", 6);
    layer.clips[0]->AddInstance(a, Translate(10, 0), kepCxform(), 0, nullptr);
    kepCharacterList list;
    // The range spans three frames, so the one placed key is listed three times. Alpha rises by a
    // third each time until the last entry is fully opaque; the faint first entry is marked
    // excluded while the last is not.
    layer.CollectCharacters(list, kepFrameRange{3, 3, 5, false});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FLOAT_EQ(list[0]->cxform.AlphaMult, 1.0f / 3);
    EXPECT_FLOAT_EQ(list[1]->cxform.AlphaMult, 2.0f / 3);
    EXPECT_EQ(list[2]->cxform.AlphaMult, 1.0f);
    EXPECT_FALSE(list[2]->excluded);
    EXPECT_TRUE(list[0]->excluded);
    // A faded layer excludes even the entry at full strength, which the same range left included
    // above.
    layer.faded = true;
    kepCharacterList faded;
    layer.CollectCharacters(faded, kepFrameRange{3, 3, 5, false});
    EXPECT_TRUE(faded[2]->excluded);

    RECT r{};
    layer.GetBounds(&r, 0);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 110);
    // Frame 6 is one past the end. Passing the same rectangle again shows that it is reset, not
    // left at the 110 from the call before.
    layer.GetBounds(&r, 6);
    EXPECT_EQ(r.right, 0);

    // A movie clip's bounds include hidden layers.
    kepMovieClip mc;
    auto hidden = std::make_unique<kepLayer>("H", 1);
    hidden->visible = false;
    hidden->clips[0]->AddInstance(a, kepMatrix(), kepCxform(), 0, nullptr);
    mc.AddLayer(std::move(hidden));
    mc.GetBounds(&r, 0, nullptr);
    EXPECT_EQ(r.right, 100);
    kepCharacterList visible;
    // The same hidden layer that counted towards the bounds yields no characters, so the two calls
    // must not be assumed to cover the same layers.
    mc.CollectCharacters(visible, kepFrameRange{0, 1, 0, false});
    EXPECT_TRUE(visible.empty());
}

TEST_F(Tree, EmptinessMeansNothingToShow) {
    kepFrameClip c;
    EXPECT_TRUE(c.IsEmpty());  // a sound instance naming no sound does not count
    c.label = "x";
    EXPECT_FALSE(c.IsEmpty());
    // The two questions differ: a label alone makes a clip non-empty, yet it is not content.
    EXPECT_FALSE(c.HasContent());
    kepLayer layer("L", 3);
    EXPECT_TRUE(layer.IsEmpty());
    layer.clips[0]->AddInstance(Object("a", {0, 0, 1, 1}), kepMatrix(), kepCxform(), 0, nullptr);
    EXPECT_FALSE(layer.IsEmpty());
}

TEST_F(Tree, LayerNamesMasksAndCurrentLayer) {
    kepMovieClip mc;
    std::string n;
    mc.NewLayerName(n);
    EXPECT_EQ(n, "Layer 1");
    // No layer was added in between, so the number comes from a counter that each call advances
    // and not from the existing layers.
    mc.NewLayerName(n);
    EXPECT_EQ(n, "Layer 2");
    // With no mask layer numbered 1 present, nothing is inserted and the layer is handed back to
    // the caller. A null result, as in the later call, means the clip has taken it.
    auto orphan = mc.AddMaskLayer(std::make_unique<kepLayer>("Layer 4", 1), 1);
    EXPECT_TRUE(orphan);
    EXPECT_TRUE(mc.layers.empty());
    mc.AddLayer(std::make_unique<kepLayer>("Mask layer 1", 1));
    auto m3 = std::make_unique<kepLayer>("Layer 3", 1);
    m3->masked = true;
    mc.AddLayer(std::move(m3));
    auto m6 = std::make_unique<kepLayer>("Layer 6", 1);
    m6->masked = true;
    mc.AddLayer(std::move(m6));
    EXPECT_FALSE(mc.AddMaskLayer(std::make_unique<kepLayer>("Layer 4", 1), 1));
    EXPECT_EQ(mc.layers[3]->name, "Layer 4");  // below layer 6, the smallest number above 4
    EXPECT_EQ(kepMovieClip::ParseLayerNumber(*mc.layers[0]), 1);
    mc.SetCurrentLayerIndex(2);
    EXPECT_TRUE(mc.layers[2]->current);
    // An index of -1 means no current layer, and the flag has to be cleared on the layer that held
    // it, as index and flags must agree.
    mc.SetCurrentLayerIndex(-1);
    for (const auto& l : mc.layers) EXPECT_FALSE(l->current);
    EXPECT_EQ(mc.FindLayer("Layer 6"), mc.layers[2].get());
}

TEST_F(Tree, CloneCopiesLayersKeysAndShapes) {
    kepObj* a = Object("a", {0, 0, 100, 100});
    auto scene = MakeScene(a, Object("b", {0, 0, 10, 10}));
    auto copy = scene->Clone();
    ASSERT_EQ(copy->layers.size(), 3u);
    // The clone does not take over everything: the original had layer 1 current and two horizontal
    // guides, while the copy starts with neither.
    EXPECT_EQ(copy->GetCurrentLayerIndex(), -1);
    EXPECT_TRUE(copy->horizontalGuides.empty());
    // Back pointers must lead into the copy, here from layer to owner and below from clip to
    // layer. Left pointing at the original, they would dangle once it is destroyed.
    EXPECT_EQ(copy->layers[0]->owner, copy.get());
    EXPECT_EQ(copy->layers[0]->clips[0]->keys[0]->GetObject(), a);  // same document: shared
    EXPECT_EQ(lib.GetCount(), 2u);
    EXPECT_TRUE(copy->layers[1]->clips[0]->GetShape());
    EXPECT_EQ(copy->layers[0]->clips[1]->layer, copy->layers[0].get());
    // Deleting a placed object clears its keys; the clip then writes without them.
    lib.Remove(a).reset();
    EXPECT_EQ(scene->layers[0]->clips[0]->keys[0]->GetObject(), nullptr);
    const auto bytes = WriteToBytes(*scene);
    kepLibrary target;
    iBinStream in(&target);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    kepScene back;
    back.Read(in);
    // The key still exists in the scene in memory with a null object; it is the written record
    // that leaves it out.
    EXPECT_TRUE(back.layers[0]->clips[0]->keys.empty());
}

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Puts the two version bytes in front of a document body. They are not part of the stream, so the
// check loop below takes them off again and passes them to ReadDocument.
std::vector<uint8_t> WithVersion(uint8_t major, uint8_t minor, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> v;
    v.reserve(2 + body.size());
    v.push_back(major);
    v.push_back(minor);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

}  // namespace

// The committed seeds of fuzz_scene (documents: version bytes, library section, root scene) are
// what the writer and the fixtures produce now. Run with PLINDORIA_REWRITE_SEEDS=1 to rewrite them
// after a layout change.
TEST_F(Tree, FuzzSeedCorpusIsCurrent) {
    Seeds seeds;
    {
        // A current document: placed objects, clip objects of every kind placing them, and the
        // scene placing the clip objects.
        kepObj* a = Object("a", {0, 0, 100, 100});
        auto scene = MakeScene(a, Object("b", {0, 0, 10, 10}));
        for (uint32_t type : {0x201u, 0x203u, 0x600u, 0x603u}) {
            auto clip = std::make_unique<kepMCObj>(type);
            clip->GetMovieClip()->layers[0]->clips[0]->AddInstance(a, Translate(3, 3), kepCxform(), 0, nullptr);
            // The library becomes the owner here, so the raw pointer is kept for placing the
            // object in the scene on the next line.
            kepMCObj* raw = lib.Add(std::move(clip));
            scene->layers[2]->clips[0]->AddInstance(raw, Translate(10, 10), kepCxform(), 0, nullptr);
        }
        oBinStream out;
        WriteDocument(out, lib, *scene);
        seeds.emplace_back("current.bin", WithVersion(3, 2, out.ToVector()));
    }
    {
        kepLibrary none;
        kepScene empty;
        oBinStream out;
        WriteDocument(out, none, empty);
        seeds.emplace_back("empty.bin", WithVersion(3, 2, out.ToVector()));
    }
    Bytes old;
    old.u32(0).u32(0).u32(0).u32(0);  // an empty legacy library
    // The same layer and clip records as in the old layout test, but without the empty layer in
    // front, so the layer count is 1 and the counter at the end is 1.
    old.u32(1).u32(0).str("L").u8(1).u8(0).u8(0).u8(0).u32(1);
    old.u32(0x202).u16(0).u16(3).u32(0).str("lbl").u8(0).i32(0).u8(0).u32(0).u32(0).u16(0).u8(0).u8(0).i32(1);
    old.u32(0).u32(0).i32(0).i32(1).u32(0);
    seeds.emplace_back("v1_0.bin", WithVersion(1, 0, old.b));
    // 2.60: a symbol placing an id nobody carries, a group placing the symbol, the scene placing
    // the group.
    Bytes v260;
    // The last number is the count of the two object records that follow. They carry ids 1 and 2:
    // the first places the unknown id 40, the second places 1, and the scene places 2.
    v260.u32(0).u32(0).u32(0).u32(2);
    v260.u16(0x600).baseRecord260(1).movieClip260({Bytes().frameClip260(0, 2, 40).b}).str("").u8(0).u8(0);
    v260.u16(0x600).baseRecord260(2).movieClip260({Bytes().frameClip260(0, 1, 1, 7).b}).str("g").u8(1).u8(0);
    v260.str("Scene 1").movieClip260({Bytes().frameClip260(0, 3, 2, 20).b});
    seeds.emplace_back("v2_60.bin", WithVersion(2, 60, v260.b));

    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz" / "corpus" / "scene";
    // Only the variable's presence counts, so setting it to 0 also rewrites the files.
    const bool rewrite = std::getenv("PLINDORIA_REWRITE_SEEDS") != nullptr;
    if (rewrite) std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        // Every seed reads cleanly.
        kepLibrary target;
        iBinStream in(&target);
        // WithVersion put two bytes in front of each seed, so the subtraction can't wrap around
        // and the stream starts at the library section.
        in.SetBuffer(static_cast<uint32_t>(bytes.size() - 2), bytes.data() + 2);
        kepScene s;
        std::string error;
        EXPECT_TRUE(ReadDocument(in, bytes[0], bytes[1], target, s, &error)) << name << ": " << error;
        EXPECT_TRUE(in.AtEnd()) << name;
        if (rewrite) {
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the next seed. Binary mode keeps bytes that look like line ends from being
            // translated on Windows.
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            continue;
        }
        std::ifstream f(dir / name, std::ios::binary);
        // A missing file ends the whole test here, whereas a stale one is only recorded below and
        // the remaining seeds are still compared.
        ASSERT_TRUE(f) << name << " missing; run the timeline tests with PLINDORIA_REWRITE_SEEDS=1";
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<uint8_t> got((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got, bytes) << name << " is stale; run the timeline tests with PLINDORIA_REWRITE_SEEDS=1";
    }
}
