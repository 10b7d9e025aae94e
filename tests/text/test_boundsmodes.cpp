// Every kind of library object reads a bounds mode the same way: Own and OwnWithStrokes in the
// object's own coordinates, the other four under the matrix. Asked directly, through a key that
// places it off the origin, and through a clip that holds such a key.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/png_glue.h"
#include "geometry/morphshape.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/image.h"
#include "model/sound.h"
#include "model/video.h"
#include "text/font.h"
#include "text/textobj.h"
#include "timeline/action.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/mcobj.h"

namespace {

constexpr BoundsMode kModes[] = {BoundsMode::Own,   BoundsMode::OwnWithStrokes, BoundsMode::Box,
                                 BoundsMode::BoxWithStrokes, BoundsMode::Exact, BoundsMode::ExactWithStrokes};

kepMatrix Translate(int32_t x, int32_t y) {
    kepMatrix m;
    m.TranslateX = x;
    m.TranslateY = y;
    return m;
}

RECT Moved(const RECT& r, int32_t dx, int32_t dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Rectangles compared as text, so that a failure shows them.
std::string Text(const RECT& r) {
    return std::string("{").append(std::to_string(r.left)) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + "}";
}

// A filled rectangle without a stroke: every mode of a shape measures it alike.
std::unique_ptr<kepShape> Rectangle(const RECT& r) {
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(r, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
    return shape;
}

// A clip object of the type whose first frame draws the rectangle.
std::unique_ptr<kepObj> ClipOf(uint32_t type, const RECT& r) {
    if (type == kepObjShapeClip) return std::make_unique<kepMCObj>(Rectangle(r));
    auto clip = std::make_unique<kepMCObj>(type);
    clip->GetMovieClip()->layers[0]->GetFrameClip(0)->SetShape(Rectangle(r));
    return clip;
}

template <class T>
std::unique_ptr<kepObj> WithStoredBounds(const RECT& r) {
    auto object = std::make_unique<T>();
    object->bounds = r;
    return object;
}

struct ObjectCase {
    std::string name;
    std::function<std::unique_ptr<kepObj>()> make;
    RECT own;  // its bounds in its own coordinates
};

std::vector<ObjectCase> EveryObjectType() {
    const RECT r{100, 200, 600, 900};
    return {
        {"image", [] {
             // 10 x 8 pixels, centred on the origin.
             std::vector<uint8_t> rgba(10 * 8 * 4, 0xFF), png;
             EXPECT_TRUE(EncodePngRgba(rgba.data(), 10, 8, png));
             auto image = std::make_unique<kepImage>();
             image->SetData(png, kepImage::kPng);
             return std::unique_ptr<kepObj>(std::move(image));
         },
         RECT{-100, -80, 100, 80}},
        {"video", [] {
             auto video = std::make_unique<kepVideo>();
             video->width = 16;
             video->height = 12;
             return std::unique_ptr<kepObj>(std::move(video));
         },
         RECT{0, 0, 320, 240}},
        {"sound", [r] { return WithStoredBounds<kepSound>(r); }, r},
        {"font", [r] { return WithStoredBounds<kepFont>(r); }, r},
        {"action", [r] { return WithStoredBounds<kepAction>(r); }, r},
        {"morph shape", [r] { return WithStoredBounds<kepMorphShape>(r); }, r},
        {"text", [r] { return WithStoredBounds<kepText>(r); }, r},
        {"shape clip", [r] { return ClipOf(kepObjShapeClip, r); }, r},
        {"button", [r] { return ClipOf(kepObjButton, r); }, r},
        {"symbol", [r] { return ClipOf(kepObjSymbol, r); }, r},
        {"old symbol", [r] { return ClipOf(kepObjOldSymbol, r); }, r},
        {"group", [r] { return ClipOf(kepObjGroup, r); }, r},
    };
}

std::string Describe(const ObjectCase& c, BoundsMode mode) {
    return c.name + ", mode " + std::to_string(static_cast<int>(mode));
}

TEST(BoundsModes, EveryObjectReadsEveryModeAlikeAskedDirectly) {
    for (const ObjectCase& c : EveryObjectType()) {
        const std::unique_ptr<kepObj> object = c.make();
        for (BoundsMode mode : kModes) {
            const kepTransformSpec spec{mode, Translate(1000, 2000)};
            RECT r{1, 1, 1, 1};
            object->GetBoundsWith(&r, &spec);
            EXPECT_EQ(Text(r), Text(UsesMatrix(mode) ? Moved(c.own, 1000, 2000) : c.own)) << Describe(c, mode);
        }
        // No spec reads as Own.
        RECT r{1, 1, 1, 1};
        object->GetBoundsWith(&r, nullptr);
        EXPECT_EQ(Text(r), Text(c.own)) << c.name;
    }
}

TEST(BoundsModes, EveryObjectPlacedOffTheOriginIsMeasuredWhereItIsPlaced) {
    for (const ObjectCase& c : EveryObjectType()) {
        const std::unique_ptr<kepObj> object = c.make();
        kepFrameClip frame(0, 1);
        kepCharacterKey* key = frame.AddInstance(object.get(), Translate(1000, 2000), kepCxform(), 0, nullptr);
        ASSERT_NE(key, nullptr);
        kepCharacterList list;
        frame.GetCharactersAt(list, 0);
        ASSERT_EQ(list.size(), 1u);
        for (BoundsMode mode : kModes) {
            // The key's own coordinates are the object's; every other mode sees the placement,
            // followed by the asked matrix.
            const kepTransformSpec spec{mode, Translate(-30, 40)};
            const RECT expected = UsesMatrix(mode) ? Moved(c.own, 970, 2040) : c.own;
            RECT r{1, 1, 1, 1};
            key->GetBounds(r, spec);
            EXPECT_EQ(Text(r), Text(expected)) << Describe(c, mode);
            list.GetBounds(&r, &spec);
            EXPECT_EQ(Text(r), Text(expected)) << "list: " << Describe(c, mode);
        }
    }
}

TEST(BoundsModes, AClipHoldingAPlacedObjectMeasuresItWhereItIsPlaced) {
    for (const ObjectCase& c : EveryObjectType()) {
        const std::unique_ptr<kepObj> object = c.make();
        kepMCObj group(kepObjGroup);
        group.GetMovieClip()->layers[0]->GetFrameClip(0)->AddInstance(object.get(), Translate(1000, 2000), kepCxform(),
                                                                       0, nullptr);
        for (BoundsMode mode : {BoundsMode::Box, BoundsMode::BoxWithStrokes, BoundsMode::Exact,
                                BoundsMode::ExactWithStrokes}) {
            const kepTransformSpec spec{mode, kepMatrix()};
            RECT r{};
            group.GetBoundsWith(&r, &spec);
            EXPECT_EQ(Text(r), Text(Moved(c.own, 1000, 2000))) << Describe(c, mode);
        }
        // The group placed in turn: both placements add up.
        kepFrameClip frame(0, 1);
        kepCharacterKey* key = frame.AddInstance(&group, Translate(300, 400), kepCxform(), 0, nullptr);
        RECT r{};
        key->GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
        EXPECT_EQ(Text(r), Text(Moved(c.own, 1300, 2400))) << c.name;
    }
}

}  // namespace
