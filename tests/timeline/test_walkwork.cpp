// The walk meter's bound of work: visits charged what they cost stop a walk once the work passes
// its bound whatever visits are left, each shape met grows that bound once, many characters grow
// the bound of visits at an eighth of the rate past the full-rate count (a list of them is still
// walked whole once), and a walk abandoned and done again is counted once.
#include <gtest/gtest.h>

#include "timeline/walkmeter.h"

namespace {

// Visits with a charge each until one is refused: how many were made.
int64_t VisitsCharged(kepWalkMeter& meter, int64_t charge, int64_t most = 1 << 20) {
    int64_t n = 0;
    while (n < most && meter.Visit()) {
        meter.Charge(charge);
        ++n;
    }
    return n;
}

}  // namespace

TEST(WalkWork, ChargesStopTheWalkAtTheBoundOfWork) {
    const struct {
        const char* what;
        kepWalkBound bound;
        int64_t charge;
        int64_t visits;
    } cases[] = {
        {"work passes its bound first", {1000, 0, 100, 0}, 30, 4},
        {"charges of nothing: the visits' bound", {1000, 0, 100, 0}, 0, 1000},
        {"charges below 0 count as nothing", {1000, 0, 100, 0}, -50, 1000},
        {"no work at all", {1000, 0, 0, 0}, 1, 0},
        {"characters add to the work", {1000, 0, 100, 50}, 30, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kepWalkMeter meter(c.bound);
        meter.Begin(1);
        EXPECT_EQ(VisitsCharged(meter, c.charge), c.visits);
        EXPECT_TRUE(meter.LeftOut());
    }
}

TEST(WalkWork, EachShapeMetGrowsTheBoundOnce) {
    kepWalkMeter meter(kepWalkBound{1000, 0, 0, 0});
    const int a = 0, b = 0;
    meter.MeetShape(&a, 10);
    meter.MeetShape(&a, 10);  // the same shape again: nothing more
    EXPECT_EQ(meter.WorkBound(), kWalkCopiesPerShape * 10 * kWalkWorkPerEdge);
    meter.MeetShape(&b, 5);
    meter.MeetShape(nullptr, 5);
    meter.MeetShape(&b, 0);
    EXPECT_EQ(meter.WorkBound(), kWalkCopiesPerShape * 15 * kWalkWorkPerEdge);
    // Copies of the shapes' edges: as many as the bound allows.
    EXPECT_EQ(VisitsCharged(meter, 15 * kWalkWorkPerEdge), kWalkCopiesPerShape);
}

TEST(WalkWork, ManyCharactersGrowTheVisitsByAnEighthPastTheFullRate) {
    constexpr int64_t kMany = kWalkFullRateCharacters + 80000;
    kepWalkMeter meter;
    meter.Begin(size_t(kMany));
    EXPECT_EQ(meter.Bound(), kWalkBaseVisits + kWalkVisitsPerCharacter * kWalkFullRateCharacters +
                                 kWalkVisitsPerCharacter / 8 * 80000);
    // The work at the full rate.
    EXPECT_EQ(meter.WorkBound(), kWalkBaseWork + kWalkWorkPerCharacter * kMany);
    // Characters met later count where the count stands.
    const int holder = 0;
    meter.Meet(&holder, 0, 8);
    EXPECT_EQ(meter.Bound(), kWalkBaseVisits + kWalkVisitsPerCharacter * kWalkFullRateCharacters +
                                 kWalkVisitsPerCharacter / 8 * 80008);
    // The list is walked whole once.
    EXPECT_EQ(VisitsCharged(meter, 0, kMany), kMany);
    EXPECT_FALSE(meter.LeftOut());

    // Below the full rate, and met a little at a time: the same as all at once.
    kepWalkMeter split;
    split.Begin(size_t(kWalkFullRateCharacters - 4));
    split.Meet(&holder, 0, 12);
    EXPECT_EQ(split.Bound(), kWalkBaseVisits + kWalkVisitsPerCharacter * kWalkFullRateCharacters +
                                 kWalkVisitsPerCharacter / 8 * 8);
}

TEST(WalkWork, AWalkRewoundIsCountedOnce) {
    kepWalkMeter meter(kepWalkBound{10, 0, 1000, 0});
    EXPECT_TRUE(meter.Visit());
    meter.Charge(100);
    const kepWalkMeter::Mark mark = meter.Now();
    const uint64_t before = meter.Incomplete();
    // The abandoned walk spends both bounds and is refused.
    EXPECT_EQ(VisitsCharged(meter, 300), 3);
    EXPECT_TRUE(meter.LeftOut());
    meter.Rewind(mark);
    EXPECT_EQ(meter.Visited(), 1);
    EXPECT_EQ(meter.Work(), 100);
    EXPECT_FALSE(meter.LeftOut());
    // What was measured across it is not taken as whole.
    EXPECT_GT(meter.Incomplete(), before);
    // Done again: the same visits as the first time.
    EXPECT_EQ(VisitsCharged(meter, 300), 3);
}
