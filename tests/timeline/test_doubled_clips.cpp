// Clips that place the clip before them twice, level after level (2^n copies of one square from n
// small symbols): bounds take one measure per clip, hit tests and bounds that must visit every
// copy stop at the walk meter's bound and say so, the bound follows what the clips hold, and no
// kept bound outlives a change of the clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "model/binstream.h"
#include "model/library.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/keeper.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"
#include "timeline/walkmeter.h"
#include "tests/support/doubled_clips.h"
#include "timeline_bytes.h"

using timelinetest::Translate;

namespace {

using doubledclips::FirstFrame;
using doubledclips::kSquare;
using doubledclips::kStep;
using doubledclips::Square;

struct DoubledClips : ::testing::Test {
    DoubledClips() { RegisterTimelineTypes(); }
    std::vector<kepMCObj*> Build(int n, const kepMatrix& second = Translate(kStep, kStep)) {
        return doubledclips::Build(lib, n, second);
    }
    kepLibrary lib;
};

// The union of every copy's square, found by going down every placement: the bounds as defined,
// for clips of translations and squares alone (2^n steps: small n only).
void UniteCopies(const kepObj* object, int64_t x, int64_t y, RECT& out, bool& any) {
    const auto* clip = dynamic_cast<const kepMCObj*>(object);
    if (clip == nullptr) return;
    for (const auto& layer : clip->GetMovieClip()->layers) {
        const kepFrameClip* frame = layer->GetFrameClip(0);
        if (frame == nullptr) continue;
        if (const kepShape* shape = frame->GetShape()) {
            RECT own{};
            const_cast<kepShape*>(shape)->GetBounds(own, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
            UniteBounds(out, RECT{int32_t(own.left + x), int32_t(own.top + y), int32_t(own.right + x), int32_t(own.bottom + y)},
                        any);
        }
        for (const auto& key : frame->keys)
            UniteCopies(key->GetObject(), x + key->matrix.TranslateX, y + key->matrix.TranslateY, out, any);
    }
}

RECT EveryCopy(const kepObj* top) {
    RECT r{};
    bool any = false;
    UniteCopies(top, 0, 0, r, any);
    return r;
}

// The bounds of the placed top as the editor's measures ask for them.
struct Measures {
    RECT own;       // a list of the placed key, in own coordinates
    RECT placed;    // exact, with strokes, where the key places it
    RECT layers;    // the clip's box of its layers (kepObj::GetBounds)
    int32_t centreX, centreY;
    friend bool operator==(const Measures&, const Measures&) = default;
};

Measures Measure(kepMCObj* top, const kepMatrix& at) {
    kepFrameClip frame(0, 1);
    kepCharacterKey* key = frame.AddInstance(top, at, kepCxform(), 0, nullptr);
    kepCharacterList list;
    frame.GetCharactersAt(list, 0);
    Measures m{};
    list.GetBounds(&m.own, nullptr);
    const kepTransformSpec withStrokes{BoundsMode::ExactWithStrokes, kepMatrix()};
    list.GetBounds(&m.placed, &withStrokes);
    top->GetBounds(&m.layers);
    m.centreX = key->centreX, m.centreY = key->centreY;
    return m;
}

RECT Moved(const RECT& r, int32_t x, int32_t y) { return RECT{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

}  // namespace

TEST_F(DoubledClips, EveryCopyIsMeasuredByOneMeasureOfEachClip) {
    // 2^48 copies: a walk over them would never end. Each clip is measured once.
    constexpr int n = 48;
    const std::vector<kepMCObj*> levels = Build(n);
    const RECT all{0, 0, kSquare + kStep * n, kSquare + kStep * n};
    kepWalkMeter meter;
    Measures m{};
    {
        const kepWalkScope scope(meter);
        m = Measure(levels.back(), Translate(2000, 3000));
    }
    EXPECT_EQ(m.own, all);
    EXPECT_EQ(m.placed, Moved(all, 2000, 3000));
    EXPECT_EQ(m.layers, all);
    EXPECT_EQ(m.centreX, all.right / 2);
    EXPECT_EQ(m.centreY, all.bottom / 2);
    EXPECT_FALSE(meter.LeftOut());
    EXPECT_LT(meter.Visited(), 20 * n);

    // At a depth a walk over every copy can still take, the measures are those of every copy.
    const std::vector<kepMCObj*> small = Build(6, Translate(-35, 70));
    const RECT copies = EveryCopy(small.back());
    const Measures s = Measure(small.back(), Translate(-7, 11));
    EXPECT_EQ(s.own, copies);
    EXPECT_EQ(s.placed, Moved(copies, -7, 11));
    EXPECT_EQ(s.layers, copies);
}

TEST_F(DoubledClips, WalksOverEveryCopyStopAtTheBoundAndSaySo) {
    constexpr int n = 40;
    // The second copy halved as well: no measure of a clip in its own space serves it, and the
    // bounds under the view's zoom must visit every copy. A bound smaller than the program's
    // shows the same at less cost.
    const kepWalkBound bound{4096, kWalkVisitsPerCharacter};
    const kepMatrix halved(0.5f, 0.5f, 0, 0, kStep, kStep);
    for (const kepMatrix& second : {Translate(kStep, kStep), halved}) {
        SCOPED_TRACE(second.ScaleX);
        std::vector<kepMCObj*> levels;
        {
            // Each placement measures what it places (halved copies by walking them): one
            // operation, as an import's.
            kepWalkMeter building(bound);
            const kepWalkScope scope(building);
            levels = Build(n, second);
        }
        kepFrameClip frame(0, 1);
        frame.AddInstance(levels.back(), kepMatrix(), kepCxform(), 0, nullptr);
        kepCharacterList list;
        frame.GetCharactersAt(list, 0);

        // A point no copy covers: the test would visit every copy.
        {
            kepWalkMeter meter(bound);
            const kepWalkScope scope(meter);
            EXPECT_EQ(list.HitTest(THitPoint(POINT{0, 30}, kepMatrix())), nullptr);
            EXPECT_TRUE(meter.LeftOut());
            EXPECT_LE(meter.Visited(), meter.Bound());
        }
        // The bounds under a zoom: no clip's own bounds give them.
        {
            kepWalkMeter meter(bound);
            const kepWalkScope scope(meter);
            RECT r{};
            const kepTransformSpec zoomed{BoundsMode::ExactWithStrokes, kepMatrix(3.0f, 3.0f, 0, 0, 0, 0)};
            list.GetBounds(&r, &zoomed);
            const bool translated = second.ScaleX == 1.0f;
            EXPECT_TRUE(meter.LeftOut());
            EXPECT_LE(meter.Visited(), meter.Bound());
            // What was measured lies inside the whole; the copies left out only make it smaller.
            const int32_t right = translated ? 3 * (kSquare + kStep * n) : 3 * (kSquare + kStep);
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, right + 2);
            EXPECT_GT(r.right, 3 * kSquare - 2);
        }
        // The halved copies are measured in their own space by walking them too.
        if (second.ScaleX != 1.0f) {
            kepWalkMeter meter(bound);
            const kepWalkScope scope(meter);
            RECT r{};
            list.GetBounds(&r, nullptr);
            EXPECT_TRUE(meter.LeftOut());
            EXPECT_EQ(r, (RECT{0, 0, kSquare, kSquare}));
        }
        // A point of the copy drawn first, and of the one drawn last: a clip is hit where any copy
        // is, and the copies are tested in the order they are drawn, so the first is found at once
        // and the last, which a drawing cut at the bound lacks, not at all.
        if (second.ScaleX == 1.0f) {
            kepWalkMeter meter(bound);
            const kepWalkScope scope(meter);
            EXPECT_NE(list.HitTest(THitPoint(POINT{1, 1}, kepMatrix())), nullptr);
            EXPECT_FALSE(meter.LeftOut());
            const int32_t pixel = (kStep * n + kSquare - 10) / 20;
            EXPECT_EQ(list.HitTest(THitPoint(POINT{pixel, pixel}, kepMatrix())), nullptr);
            EXPECT_TRUE(meter.LeftOut());
        }
    }
}

TEST_F(DoubledClips, TheBoundGrowsWithWhatTheClipsHold) {
    // A symbol of squares placed many times by the frame: visited far more often than the base
    // bound, yet no more than a number of times per character the frame and the symbol hold. The
    // hit test of a point no square covers visits every copy of every square, and none is left
    // out; under a bound that does not grow, the same copies are cut.
    const struct {
        const char* name;
        int squares, places;
    } cases[] = {{"a symbol of many squares placed many times", 1000, 40},
                 {"a frame of many keys placing a symbol of a few squares", 4, 20000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kepMCObj* squares = lib.Add(std::make_unique<kepMCObj>(kepObjSymbol));
        kepMCObj* leaf = lib.Add(std::make_unique<kepMCObj>(Square(kSquare)));
        for (int i = 0; i < c.squares; ++i)
            FirstFrame(squares)->AddInstance(leaf, Translate(i * 500, 0), kepCxform(), 0, nullptr);
        kepFrameClip frame(0, 1);
        for (int i = 0; i < c.places; ++i) frame.AddInstance(squares, Translate(0, i * 1000), kepCxform(), 0, nullptr);
        kepCharacterList list;
        frame.GetCharactersAt(list, 0);
        kepWalkMeter meter;
        {
            const kepWalkScope scope(meter);
            EXPECT_EQ(list.HitTest(THitPoint(POINT{-10, -10}, kepMatrix())), nullptr);
        }
        EXPECT_GT(meter.Visited(), kWalkBaseVisits);
        EXPECT_FALSE(meter.LeftOut());
        kepWalkMeter fixed(kepWalkBound{kWalkBaseVisits, 0});
        {
            const kepWalkScope scope(fixed);
            EXPECT_EQ(list.HitTest(THitPoint(POINT{-10, -10}, kepMatrix())), nullptr);
        }
        EXPECT_TRUE(fixed.LeftOut());
    }
}

TEST_F(DoubledClips, KeptBoundsNeverOutliveAChange) {
    // Each measure of an operation keeps the clips' bounds for that operation only: a change made
    // to a clip at any depth, however it is made, shows in the next measure.
    constexpr int n = 6;
    std::vector<kepMCObj*> levels = Build(n);
    const kepMatrix at = Translate(100, 100);
    const auto expected = [&](kepMCObj* top) {
        const RECT all = EveryCopy(top);
        return Measures{all, Moved(all, 100, 100), all, int32_t((int64_t{all.left} + all.right) / 2),
                        int32_t((int64_t{all.top} + all.bottom) / 2)};
    };
    const auto measureTwice = [&](kepMCObj* top) {
        // Measured alone, and twice inside one operation (the second time from what it kept).
        const Measures alone = Measure(top, at);
        kepWalkMeter operation;
        const kepWalkScope scope(operation);
        EXPECT_EQ(Measure(top, at), alone);
        const int64_t visits = operation.Visited();
        EXPECT_EQ(Measure(top, at), alone);
        EXPECT_LT(operation.Visited() - visits, visits);
        return alone;
    };
    ASSERT_EQ(measureTwice(levels.back()), expected(levels.back()));
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"a key moved two levels down",
         [&] { FirstFrame(levels[2])->keys[1]->matrix = Translate(300, -50); }},
        {"the square's drawing replaced", [&] { FirstFrame(levels[0])->SetShape(Square(900)); }},
        {"a key taken out", [&] { FirstFrame(levels[4])->keys.pop_back(); }},
        {"a key placing another clip",
         [&] {
             kepMCObj* other = lib.Add(std::make_unique<kepMCObj>(Square(3000)));
             FirstFrame(levels[1])->keys[1]->SetObject(other);
         }},
        {"a layer added to the leaf",
         [&] {
             auto layer = std::make_unique<kepLayer>("Layer 2", 1);
             layer->GetFrameClip(0)->AddInstance(lib.Add(std::make_unique<kepMCObj>(Square(2000))), Translate(-500, 0),
                                                 kepCxform(), 0, nullptr);
             levels[0]->GetMovieClip()->AddLayer(std::move(layer));
         }},
        {"the clips written and read back as a document",
         [&] {
             kepScene scene;
             scene.AddLayer(std::make_unique<kepLayer>("Layer 1", 1));
             scene.layers[0]->GetFrameClip(0)->AddInstance(levels.back(), kepMatrix(), kepCxform(), 0, nullptr);
             oBinStream out;
             WriteDocument(out, lib, scene);
             const std::vector<uint8_t> bytes = out.ToVector();
             kepLibrary read;
             kepScene readScene;
             iBinStream in(&read);
             in.SetBuffer(uint32_t(bytes.size()), bytes.data());
             in.SetVersion(kDocVersionMajor, kDocVersionMinor);
             ASSERT_TRUE(ReadDocument(in, kDocVersionMajor, kDocVersionMinor, read, readScene));
             // The read clips replace the ones measured, the old ones die and the read ones change.
             auto* top = dynamic_cast<kepMCObj*>(readScene.layers[0]->GetFrameClip(0)->keys[0]->GetObject());
             ASSERT_NE(top, nullptr);
             lib.Clear();
             lib.MergeFrom(read);
             std::vector<kepMCObj*> found{top};
             while (found.size() <= size_t(n)) {
                 auto* inner = dynamic_cast<kepMCObj*>(FirstFrame(found.back())->keys[0]->GetObject());
                 ASSERT_NE(inner, nullptr);
                 found.push_back(inner);
             }
             levels.assign(found.rbegin(), found.rend());
             FirstFrame(levels[3])->keys[1]->matrix = Translate(-800, 40);
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const Measures before = Measure(levels.back(), at);
        c.change();
        const Measures after = expected(levels.back());
        EXPECT_NE(after, before);
        EXPECT_EQ(measureTwice(levels.back()), after);
    }
}
