// Hostile movies end with a result or a report, in bounded time: a shape whose bitmap fill names
// itself (a link cycle), clip actions whose sizes run past the data, nested sprites.
#include <gtest/gtest.h>

#include "../swf/swf_fixtures.h"
#include "import_fixtures.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

using namespace importtest;
using namespace swftest;

namespace {
class SwfImportHostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTypes(); }
};

Bytes BitmapFilledShape(uint16_t id, uint16_t bitmap) {
    FMatrix m(false, 0, 0, false, 0, 0, 0, 0);
    return Body().U16(id).Rect(0, 200, 0, 100).U8(1).U8(0x41).U16(bitmap).Matrix(m).U8(0).U8(0).U8(0).Get();
}
}  // namespace

TEST_F(SwfImportHostile, SelfReferencingFillEnds) {
    Imported m(Movie({{2, BitmapFilledShape(1, 1)}, {2, BitmapFilledShape(2, 1)}, {26, Body().U8(0x02).U16(1).U16(2).Get()}, {1, {}}}));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    EXPECT_NE(m.library.FindById(1), nullptr);
    EXPECT_NE(m.library.FindById(2), nullptr);
}

TEST_F(SwfImportHostile, ClipActionSizesPastTheData) {
    const Bytes shape = Body().U16(1).Rect(0, 20, 0, 20).U8(0).U8(0).U8(0).U8(0).Get();
    // PlaceObject2 with clip actions: reserved, all-event flags, then a record claiming 1 MB.
    const Bytes place = Body().U8(0x82).U16(1).U16(1).U16(0).U32(4).U32(4).U32(1u << 20).U8(0x07).U8(0).Get();
    Imported m(Movie({{2, shape}, {26, place}, {1, {}}}, 8));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    kepLayer* layer = m.Layer("Layer 1");
    ASSERT_NE(layer, nullptr);
    ASSERT_FALSE(layer->clips.empty());
    ASSERT_FALSE(layer->clips[0]->keys.empty());
    EXPECT_EQ(layer->clips[0]->keys[0]->clipActions, nullptr);
}

TEST_F(SwfImportHostile, ChainOfSpritesImportsEachLevel) {
    std::vector<TagSpec> tags;
    tags.push_back({39, Body().U16(1).U16(1).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    for (uint16_t id = 2; id <= 40; ++id) {
        const Bytes placeTag = Body().U16(static_cast<uint16_t>(26 << 6 | 5)).U8(0x02).U16(1).U16(static_cast<uint16_t>(id - 1)).Get();
        tags.push_back({39, Body().U16(id).U16(1).Raw(placeTag).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    }
    tags.push_back({1, {}});
    Imported m(Movie(tags));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    EXPECT_EQ(m.OfType(kepObjSymbol).size(), 40u);
}

TEST_F(SwfImportHostile, SpritesPlacingLaterSpritesStopAtTheDepthLimit) {
    // Sprite n places sprite n - 1, defined after it: each placement imports on the spot.
    std::vector<TagSpec> tags;
    for (uint16_t id = 300; id >= 2; --id) {
        const Bytes placeTag = Body().U16(static_cast<uint16_t>(26 << 6 | 5)).U8(0x02).U16(1).U16(static_cast<uint16_t>(id - 1)).Get();
        tags.push_back({39, Body().U16(id).U16(1).Raw(placeTag).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    }
    tags.push_back({39, Body().U16(1).U16(1).Raw({0x40, 0x00, 0x00, 0x00}).Get()});
    tags.push_back({1, {}});
    Imported m(Movie(tags));
    ASSERT_TRUE(m.parsed);
    EXPECT_TRUE(m.imported) << m.report.Describe();
    EXPECT_EQ(m.OfType(kepObjSymbol).size(), 300u);
}
