// Copies that cost much to draw: a shape of many edges or a square over the whole picture,
// doubled level after level. The frame's walk is charged what each copy costs at the drawing's
// scale, so it stops sooner on a larger picture and says what it left out, while the same leaf
// placed once is drawn whole; and a hit test under a cut walk answers for what the drawing shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "geometry/shape.h"
#include "model/library.h"
#include "render/device.h"
#include "tests/support/doubled_clips.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"
#include "timeline/walkmeter.h"

namespace {

constexpr int32_t kStageW = 11000, kStageH = 8000;  // twips: 550 x 400 px at 100 %

// The leaf, then n symbols each placing the one before twice in place: 2^n copies of the leaf on
// each other. The top.
kepMCObj* Doubled(kepLibrary& library, std::unique_ptr<kepShape> leaf, int n) {
    return doubledclips::BuildOver(library, std::move(leaf), n, kepMatrix()).back();
}

// A polygon of 2,000 edges, 3,000 twips across, in the middle of the stage; a square over it.
std::unique_ptr<kepShape> Polygon() { return doubledclips::Polygon(2000, kStageW / 2, kStageH / 2, 1500); }
std::unique_ptr<kepShape> StageSquare() { return doubledclips::Rect(RECT{0, 0, kStageW, kStageH}); }

kepMatrix Moved(int32_t x, int32_t y) { return kepMatrix(1, 1, 0, 0, x, y); }

bool IsRed(uint32_t argb) { return ((argb >> 16) & 0xFF) > 200 && ((argb >> 8) & 0xFF) < 60 && (argb & 0xFF) < 60; }

// The frame drawn on a white picture of the size, the stage scaled to it.
struct Drawn {
    CVGDevice device;
    Drawn(const kepCharacterList& list, int32_t width, int32_t height, const kepWalkBound& bound) {
        EXPECT_TRUE(device.Create(width, height));
        device.background = kepColor(255, 255, 255, 255);
        device.Clear();
        device.walkBound = bound;
        const float sx = float(width) * 20 / kStageW, sy = float(height) * 20 / kStageH;
        device.scale = std::sqrt(double(sx) * sy);
        device.DrawCharacterList(list, kepMatrix(sx, sy, 0, 0, 0, 0), kepCxform());
    }
};

}  // namespace

TEST(CostlyCopies, AreDrawnWithinTheWorkBoundAtEveryScale) {
    // A bound of little work keeps the large picture quick; the meter's base of visits is far
    // above the copies, so only their work can cut the walk.
    kepWalkBound bound;
    bound.work = int64_t{1} << 28;
    struct Leaf {
        const char* name;
        std::unique_ptr<kepShape> (*make)();
    };
    const Leaf leaves[] = {{"a polygon of 2,000 edges", Polygon}, {"a square over the stage", StageSquare}};
    for (const Leaf& leaf : leaves) {
        SCOPED_TRACE(leaf.name);
        int64_t visitedSmall = 0;
        for (const auto& [w, h] : {std::pair{550, 400}, std::pair{6000, 4364}}) {
            SCOPED_TRACE(w);
            // The leaf placed once: whole.
            {
                kepLibrary library;
                kepFrameClip frame(0, 1);
                frame.AddInstance(Doubled(library, leaf.make(), 0), kepMatrix(), kepCxform(), 0, nullptr);
                kepCharacterList list;
                frame.GetCharactersAt(list, 0);
                Drawn d(list, w, h, bound);
                EXPECT_FALSE(d.device.FrameWalk().LeftOut());
                EXPECT_TRUE(IsRed(d.device.PixelAt(w / 2, h / 2)));
            }
            // 4,096 copies: cut by their work, said, and what is drawn shows.
            kepLibrary library;
            kepFrameClip frame(0, 1);
            frame.AddInstance(Doubled(library, leaf.make(), 12), kepMatrix(), kepCxform(), 0, nullptr);
            kepCharacterList list;
            frame.GetCharactersAt(list, 0);
            Drawn d(list, w, h, bound);
            const kepWalkMeter& walk = d.device.FrameWalk();
            EXPECT_TRUE(walk.LeftOut());
            EXPECT_LT(walk.Visited(), 8191);  // of the copies and the clips placing them
            // One copy over at most.
            EXPECT_LT(walk.Work(), walk.WorkBound() + int64_t{w + 4} * (h + 4) + int64_t{h + 4} * kWalkWorkPerRow +
                                       2000 * kWalkWorkPerEdge);
            EXPECT_TRUE(IsRed(d.device.PixelAt(w / 2, h / 2)));
            if (w == 550) {
                visitedSmall = walk.Visited();
            } else if (leaf.make == leaves[1].make) {
                // Each copy covers 120 times the pixels: far fewer are drawn.
                EXPECT_LT(walk.Visited() * 10, visitedSmall);
            }
        }
    }
}

TEST(CostlyCopies, AHitTestUnderACutWalkHitsWhatIsDrawn) {
    // A clip of 2^20 copies of a 20-px square (moved 1 px a level) placed twice, at x = 0 and at
    // x = 100 px: the walk's bound is spent on the left one.
    kepLibrary library;
    const std::vector<kepMCObj*> levels = doubledclips::Build(library, 20);
    kepFrameClip frame(0, 1);
    frame.AddInstance(levels.back(), Moved(0, 0), kepCxform(), 0, nullptr);
    frame.AddInstance(levels.back(), Moved(2000, 0), kepCxform(), 0, nullptr);
    kepCharacterList list;
    frame.GetCharactersAt(list, 0);
    ASSERT_EQ(list.size(), 2u);
    CVGDevice device;
    ASSERT_TRUE(device.Create(550, 400));
    device.background = kepColor(255, 255, 255, 255);
    device.Clear();
    device.DrawCharacterList(list, kepMatrix(), kepCxform());
    ASSERT_TRUE(device.FrameWalk().LeftOut());
    ASSERT_TRUE(IsRed(device.PixelAt(5, 5)));
    ASSERT_FALSE(IsRed(device.PixelAt(105, 5)));

    const struct {
        POINT at;
        kepCharacter* hit;
        std::vector<bool> each;
    } cases[] = {{{5, 5}, list[0], {true, false}}, {{105, 5}, nullptr, {false, false}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at.x);
        EXPECT_EQ(list.HitTest(THitPoint(c.at, kepMatrix())), c.hit);
        EXPECT_EQ(list.HitEach(THitPoint(c.at, kepMatrix())), c.each);
    }
}
