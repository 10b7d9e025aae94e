// Clip objects (shape clips, buttons, symbols, groups): building from shapes, their records in
// every layout, SWF button tags, bounds and hit tests through placed clips, clips that place
// themselves, the morph shapes of old libraries, bare ids of missing objects, and the keeper's
// view of where the user works.
#include "timeline/mcobj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "geometry/morphshape.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/image.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "tests/geometry/shape_test_util.h"
#include "tests/tween/imagetween_fixtures.h"
#include "timeline/timeline.h"
#include "timeline_bytes.h"

using namespace timelinetest;

namespace {

std::unique_ptr<kepShape> Square(int32_t x, int32_t y, int32_t size) {
    auto s = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(255, 0, 0, 255);
    s->MakeRect(RECT{x, y, x + size, y + size}, std::move(fill), nullptr);
    return s;
}

struct Clips : ::testing::Test {
    Clips() { RegisterTimelineTypes(); }
    kepLibrary lib;

    // A symbol whose only frame places the given object.
    kepMCObj* SymbolPlacing(kepObj* placed, const kepMatrix& m = kepMatrix()) {
        auto sym = std::make_unique<kepMCObj>(kepObjSymbol);
        sym->GetMovieClip()->layers[0]->clips[0]->AddInstance(placed, m, kepCxform(), 0, nullptr);
        return lib.Add(std::move(sym));
    }
};

// Reads one object through the reference protocol of a current document.
std::unique_ptr<kepLibrary> ReadBack(const std::vector<uint8_t>& bytes, uint8_t major = kDocVersionMajor,
                                     uint8_t minor = kDocVersionMinor) {
    auto lib = std::make_unique<kepLibrary>();
    iBinStream in(lib.get());
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    in.SetVersion(major, minor);
    std::string error;
    EXPECT_TRUE(ReadLibrarySection(*lib, in, &error)) << error;
    EXPECT_TRUE(in.AtEnd());
    return lib;
}

}  // namespace

TEST_F(Clips, BuiltFromShapes) {
    kepMCObj empty(kepObjButton);
    ASSERT_EQ(empty.GetMovieClip()->layers.size(), 1u);
    EXPECT_EQ(empty.GetMovieClip()->layers[0]->name, "Layer 1");
    EXPECT_EQ(empty.GetFirstShape(), nullptr);

    kepMCObj one(Square(0, 0, 100));
    EXPECT_EQ(one.GetType(), kepObjShapeClip);
    ASSERT_NE(one.GetFirstShape(), nullptr);
    EXPECT_EQ(one.bounds, (RECT{0, 0, 100, 100}));

    // Three shapes: three layers, the first shape at the bottom in "Layer 3", the last on top.
    kepMCObj clip(kepObjButton);
    clip.buttonActions = std::make_unique<kepAction>();
    std::vector<std::unique_ptr<kepShape>> shapes;
    shapes.push_back(Square(0, 0, 10));
    shapes.push_back(Square(100, 0, 10));
    shapes.push_back(Square(0, 200, 10));
    kepShape* first = shapes[0].get();
    kepShape* last = shapes[2].get();
    clip.SetShapes(std::move(shapes));
    EXPECT_EQ(clip.GetType(), kepObjShapeClip);
    EXPECT_EQ(clip.buttonActions, nullptr);
    const auto& layers = clip.GetMovieClip()->layers;
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[2]->name, "Layer 3");
    EXPECT_EQ(layers[2]->clips[0]->GetShape(), first);
    EXPECT_EQ(clip.GetFirstShape(), last);
    EXPECT_EQ(clip.GetMovieClip()->GetCurrentLayerIndex(), 0);
    EXPECT_EQ(clip.bounds, (RECT{0, 0, 110, 210}));
}

TEST_F(Clips, EveryKindWritesAndReadsBackEqual) {
    // Each kind, with a placed object, a drawing and (for the 0x600 family) a symbol string,
    // written through the reference protocol and read back: the same bytes again. 0x601, which
    // old symbols could become, reads back too.
    for (uint32_t type : {0x201u, 0x203u, 0x600u, 0x601u, 0x603u}) {
        kepLibrary own;
        auto* placed = own.Add(std::make_unique<kepMCObj>(Square(0, 0, 50)));
        auto obj = std::make_unique<kepMCObj>(type);
        obj->symbol = "linkage";
        obj->name = "thing";
        obj->GetMovieClip()->layers[0]->clips[0]->AddInstance(placed, Translate(5, 6), kepCxform(), 0, nullptr);
        obj->GetMovieClip()->layers[0]->clips[0]->SetShape(Square(1, 1, 5));
        own.Add(std::move(obj));
        const auto bytes = WriteToBytes(own);
        auto back = ReadBack(bytes);
        ASSERT_EQ(back->GetCount(), 2u) << type;
        auto* read = dynamic_cast<kepMCObj*>(back->GetAt(1));
        ASSERT_NE(read, nullptr) << type;
        EXPECT_EQ(read->GetType(), type);
        EXPECT_EQ(read->symbol, type >= 0x600 ? "linkage" : "");
        EXPECT_EQ(read->GetMovieClip()->owner, read);
        // A drawing's edges may come back in another order once; the rewritten record is stable.
        const auto again = WriteToBytes(*back);
        EXPECT_EQ(again.size(), bytes.size()) << type;
        EXPECT_EQ(WriteToBytes(*ReadBack(again)), again) << type;
    }
}

TEST_F(Clips, OldRecords) {
    // 2.60 symbols: the trailing bools make a group (keeping its symbol string, which a save
    // writes again) or the 0x601 variant.
    for (const auto& [group, variant, type] :
         {std::tuple{0, 0, 0x600u}, std::tuple{1, 0, 0x603u}, std::tuple{0, 1, 0x601u}}) {
        Bytes b;
        b.baseRecord260(4, {}, "sym").movieClip260({Bytes().frameClip260(0, 1, 0).b}).str("S").u8(group).u8(variant);
        kepMCObj obj(kepObjSymbol);
        auto in = Reader(b.b, 2, 60);
        obj.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(obj.GetType(), type);
        EXPECT_EQ(obj.symbol, "S");
        EXPECT_EQ(obj.GetObjectId(), 4);
        const auto saved = WriteToBytes(obj);
        kepMCObj again(type);
        auto in2 = Reader(saved);
        again.Read(in2);
        EXPECT_EQ(again.symbol, "S");
    }
    // 2.60 button: a bool, then the clip.
    {
        Bytes b;
        b.baseRecord260(2).u8(1).movieClip260({Bytes().frameClip260(0, 4, 0).b});
        kepMCObj button(kepObjButton);
        auto in = Reader(b.b, 2, 60);
        button.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(button.GetMovieClip()->GetFrameCount(), 4);
    }
    // 2.60 shape clip: two shapes (the second begins with new styles), one layer "Layer" each,
    // the first shape at the bottom.
    {
        Bytes b;
        b.baseRecord260(1);
        b.u32(1).i32(kepFillSolid).u8(255).u8(0).u8(0).u8(255).u32(0);  // one solid fill, no lines
        b.u32(6);
        b.i32(1).u32(0).u32(0).u32(0).u32(1).u32(1).i32(0).i32(0).u32(0).u32(1).u32(0).u32(0).u32(0);
        b.i32(2).i32(100).i32(0).i32(2).i32(0).i32(100).i32(2).i32(-100).i32(-100);
        b.i32(1).u32(1).u32(0).u32(0).u32(1).u32(1).i32(500).i32(0).u32(0).u32(1).u32(0);
        b.u32(1).i32(kepFillSolid).u8(0).u8(0).u8(255).u8(255).u32(0);  // the new styles
        b.i32(3).i32(0).i32(100).i32(50).i32(50);                        // anchor, then control
        b.u8(0);
        kepMCObj clip(kepObjShapeClip);
        auto in = Reader(b.b, 2, 60);
        clip.Read(in);
        EXPECT_TRUE(in.AtEnd());
        const auto& layers = clip.GetMovieClip()->layers;
        ASSERT_EQ(layers.size(), 2u);
        EXPECT_EQ(layers[0]->name, "Layer");
        EXPECT_EQ(clip.GetMovieClip()->GetCurrentLayerIndex(), 0);
        RECT bottom{}, top{};
        layers[1]->clips[0]->GetShape()->GetBounds(bottom, kepTransformSpec{BoundsMode::Own, kepMatrix()});
        layers[0]->clips[0]->GetShape()->GetBounds(top, kepTransformSpec{BoundsMode::Own, kepMatrix()});
        EXPECT_EQ(bottom, (RECT{0, 0, 100, 100}));
        EXPECT_EQ(top.left, 500);
        EXPECT_EQ(layers[0]->clips[0]->GetShape()->FillStyles().size(), 1u);
        EXPECT_TRUE(clip.fillStyles.empty() && clip.shapeRecords.empty());
    }
}

TEST_F(Clips, ButtonBoundsFallBackToTheHitFrame) {
    kepMCObj button(kepObjButton);
    auto* layer = button.GetMovieClip()->layers[0].get();
    layer->clips.clear();
    for (uint16_t f = 0; f < 4; ++f) layer->InsertFrameClip(std::make_unique<kepFrameClip>(f, 1), f, false);
    layer->GetFrameClip(3)->SetShape(Square(10, 20, 30));
    RECT r{};
    button.GetBounds(&r);
    EXPECT_EQ(r, (RECT{10, 20, 40, 50}));
    EXPECT_EQ(button.bounds, r);
    button.GetBoundsWith(&r, nullptr);
    EXPECT_EQ(r, (RECT{10, 20, 40, 50}));
}

// A button is hit where the first of its up, hit, over and down frames that draws anything draws:
// a frame of nothing leaves the hit to the next one, a frame that draws takes it whole.
TEST_F(Clips, ButtonIsHitWhereItsFirstDrawingFrameDraws) {
    const auto at = [](int32_t px, int32_t py) { return THitPoint(POINT{px, py}, kepMatrix()); };
    const struct {
        const char* name;
        std::vector<uint16_t> drawing;  // the frames holding a square, the first at (0, 0)
        bool hitsFirst, hitsLater;      // the pixels (2, 2) and (52, 2)
    } cases[] = {
        {"the up frame alone", {0}, true, false},
        {"the hit frame alone", {3}, true, false},
        {"the up frame before the hit frame", {0, 3}, true, false},
        {"the hit frame before the over frame", {1, 3}, true, false},
        {"no frame", {}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto button = std::make_unique<kepMCObj>(kepObjButton);
        auto* layer = button->GetMovieClip()->layers[0].get();
        layer->clips.clear();
        for (uint16_t f = 0; f < 4; ++f) layer->InsertFrameClip(std::make_unique<kepFrameClip>(f, 1), f, false);
        // Frame order of the search: up (0), hit (3), over (1), down (2); later ones lie further right.
        int32_t x = 0;
        for (uint16_t f : {uint16_t(0), uint16_t(3), uint16_t(1), uint16_t(2)})
            if (std::find(c.drawing.begin(), c.drawing.end(), f) != c.drawing.end()) {
                layer->GetFrameClip(f)->SetShape(Square(x, 0, 100));
                x += 1000;
            }
        kepMCObj* placed = lib.Add(std::move(button));
        kepFrameClip frame(0, 1);
        frame.AddInstance(placed, kepMatrix(), kepCxform(), 0, nullptr);
        kepCharacterList list;
        frame.GetCharactersAt(list, 0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->HitTest(at(2, 2)), c.hitsFirst);
        EXPECT_EQ(list[0]->HitTest(at(52, 2)), c.hitsLater);
    }
}

TEST_F(Clips, ButtonTags) {
    using shape_test::Bits;
    auto* shapeClip = lib.Add(std::make_unique<kepMCObj>(Square(0, 0, 100)));
    shapeClip->SetObjectId(3);
    // DefineButton2: records at depths 2 (up, over) and 1 (hit, a missing character), then two
    // action records.
    Bits body;
    body.U16(9).U8(0);
    const size_t offsetAt = body.b.size();
    body.U16(0);
    body.U8(0x03).U16(3).U16(2).Matrix(100, 50);
    body.Align().UB(1, 0).UB(1, 0).UB(4, 0).Align();  // empty colour transform
    body.U8(0x08).U16(77).U16(1).Matrix(0, 0);
    body.Align().UB(1, 0).UB(1, 0).UB(4, 0).Align();
    body.U8(0);
    const size_t actionsAt = body.b.size();
    body.b[offsetAt] = static_cast<uint8_t>(actionsAt - offsetAt);
    body.U16(7).U16(0x0008).U8(0x07).U8(0x00).U8(0x00);   // size 7: condition, stop, end
    body.U16(0).U16(0x0001).U8(0x06).U8(0x00);            // last record
    kepMCObj button(kepObjButton);
    button.SetData(shape_test::Tag(34, body.b));
    button.ReadButtonTag(&lib);
    EXPECT_EQ(button.GetObjectId(), 9);
    EXPECT_EQ(button.defineButton2, 1);
    const auto& layers = button.GetMovieClip()->layers;
    ASSERT_EQ(layers.size(), 2u);
    const std::string word = "Layer";
    EXPECT_EQ(layers[0]->name, word + " 2");  // above depth 1
    EXPECT_EQ(layers[1]->name, word + " 1");
    ASSERT_EQ(layers[0]->clips.size(), 4u);
    ASSERT_EQ(layers[0]->GetFrameClip(0)->keys.size(), 1u);
    EXPECT_EQ(layers[0]->GetFrameClip(0)->keys[0]->GetObject(), shapeClip);
    EXPECT_EQ(layers[0]->GetFrameClip(1)->keys.size(), 1u);
    EXPECT_TRUE(layers[0]->GetFrameClip(3)->keys.empty());
    EXPECT_TRUE(layers[1]->GetFrameClip(3)->keys.empty());  // the character is not in the library
    ASSERT_NE(button.buttonActions, nullptr);
    ASSERT_EQ(button.buttonActions->records.size(), 2u);
    EXPECT_EQ(button.buttonActions->records[0].condition, 0x0008u);
    EXPECT_EQ(button.buttonActions->records[0].bytes, (std::vector<uint8_t>{0x07, 0x00, 0x00}));
    EXPECT_EQ(button.buttonActions->records[1].bytes, (std::vector<uint8_t>{0x06, 0x00}));
    RECT r{};
    button.GetBounds(&r);
    EXPECT_EQ(r, (RECT{100, 50, 200, 150}));

    // An action offset of 0: no actions.
    Bits none;
    none.U16(9).U8(0).U16(0).U8(0x01).U16(3).U16(1).Matrix(0, 0);
    none.Align().UB(1, 0).UB(1, 0).UB(4, 0).Align().U8(0);
    kepMCObj plain(kepObjButton);
    plain.SetData(shape_test::Tag(34, none.b));
    plain.ReadButtonTag(&lib);
    EXPECT_EQ(plain.buttonActions, nullptr);

    // DefineButton: records without colour transforms, then the rest of the tag as one action.
    Bits old;
    old.U16(5).U8(0x0F).U16(3).U16(1).Matrix(0, 0).U8(0).U8(0x07).U8(0x00);
    kepMCObj first(kepObjButton);
    first.SetData(shape_test::Tag(7, old.b));
    first.ReadButtonTag(&lib);
    EXPECT_EQ(first.defineButton2, 0);
    ASSERT_NE(first.buttonActions, nullptr);
    EXPECT_EQ(first.buttonActions->records[0].bytes, (std::vector<uint8_t>{0x07, 0x00}));
    EXPECT_EQ(first.GetMovieClip()->layers[0]->GetFrameClip(3)->keys.size(), 1u);

    // Depths out of order still stack by depth; more than 4096 depths is damaged.
    Bits many;
    many.U16(6);
    for (uint32_t d : {5u, 1u, 3u}) many.U8(0x01).U16(3).U16(d).Matrix(0, 0);
    many.U8(0);
    kepMCObj stacked(kepObjButton);
    stacked.SetData(shape_test::Tag(7, many.b));
    stacked.ReadButtonTag(&lib);
    ASSERT_EQ(stacked.GetMovieClip()->layers.size(), 3u);
    EXPECT_EQ(stacked.GetMovieClip()->layers[0]->name, word + " 5");
    EXPECT_EQ(stacked.GetMovieClip()->layers[1]->name, word + " 3");
    EXPECT_EQ(stacked.GetMovieClip()->layers[2]->name, word + " 1");
    Bits tooMany;
    tooMany.U16(6);
    for (uint32_t d = 1; d <= 4097; ++d) tooMany.U8(0x01).U16(0).U16(d).Matrix(0, 0);
    tooMany.U8(0);
    kepMCObj crowded(kepObjButton);
    crowded.SetData(shape_test::Tag(7, tooMany.b, true));
    EXPECT_THROW(crowded.ReadButtonTag(&lib), DamagedDataError);

    // Cut short anywhere: damaged, never a read past the blob.
    const auto whole = shape_test::Tag(34, body.b);
    for (size_t n = 0; n + 1 < whole.size(); ++n) {
        kepMCObj cut(kepObjButton);
        cut.SetData(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n)));
        try {
            cut.ReadButtonTag(&lib);
        } catch (const DamagedDataError&) {
        }
    }
}

TEST_F(Clips, HitTestsThroughPlacedClips) {
    // A shape clip (square 0..100) placed in a symbol at (1000, 0), the symbol placed on a frame.
    auto* shapeClip = lib.Add(std::make_unique<kepMCObj>(Square(0, 0, 100)));
    kepMCObj* symbol = SymbolPlacing(shapeClip, Translate(1000, 0));
    kepFrameClip frame(0, 1);
    frame.AddInstance(symbol, Translate(0, 2000), kepCxform(), 0, nullptr);
    frame.SetShape(Square(0, 0, 60000));  // a background drawn above the key
    kepCharacterList list;
    frame.GetCharactersAt(list, 0);
    ASSERT_EQ(list.size(), 2u);
    const auto at = [](int32_t px, int32_t py) { return THitPoint(POINT{px, py}, kepMatrix()); };
    // Pixels times 20 are twips: (52, 102) px = (1040, 2040) twips, inside the placed square.
    EXPECT_TRUE(list[0]->HitTest(at(52, 102)));
    EXPECT_FALSE(list[0]->HitTest(at(10, 102)));
    EXPECT_FALSE(list[0]->HitTest(at(52, 10)));
    // The list answers the top-most character: the background drawn last.
    EXPECT_EQ(list.HitTest(at(52, 102)), list[1]);
    // A matrix that cannot be inverted hits nothing.
    kepMatrix flat;
    flat.ScaleX = 0;
    flat.ScaleY = 0;
    EXPECT_FALSE(list[0]->HitTest(THitPoint(POINT{52, 102}, flat)));
}

// A picture is drawn as a rectangle shape centred on its placement's origin: the hit test and
// every bounds query take that same rectangle, whether the picture is placed on the frame itself,
// inside a symbol or inside a group.
TEST_F(Clips, PlacedPictureIsHitAndBoundedWhereItIsDrawn) {
    // 10 x 20 pixels.
    kepImage* image = lib.Add(imagetween_test::Image(imagetween_test::SolidBmp(10, 20, 0xFF000000)));
    kepShape drawn;
    drawn.MakeImageRect(image);
    RECT shape{};
    drawn.GetBounds(shape, kepTransformSpec{BoundsMode::Exact, kepMatrix()});
    ASSERT_EQ(shape, (RECT{-100, -200, 100, 200}));
    RECT own{};
    image->GetBounds(&own);
    EXPECT_EQ(own, shape);
    image->GetBoundsWith(&own, nullptr);
    EXPECT_EQ(own, shape);

    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    group->GetMovieClip()->layers[0]->clips[0]->AddInstance(image, Translate(1000, 2000), kepCxform(), 0, nullptr);
    kepMCObj* grouped = lib.Add(std::move(group));
    // Each puts the picture's centre at (2000, 4000) twips, the pixel (100, 200).
    const struct {
        const char* name;
        kepObj* placed;
        kepMatrix matrix;
    } placements[] = {
        {"on the frame", image, Translate(2000, 4000)},
        {"in a symbol", SymbolPlacing(image, Translate(1000, 2000)), Translate(1000, 2000)},
        {"in a group", grouped, Translate(1000, 2000)},
    };
    const auto at = [](int32_t px, int32_t py) { return THitPoint(POINT{px, py}, kepMatrix()); };
    // Drawn over the pixels 95 .. 104 across and 190 .. 209 down.
    const struct {
        int32_t x, y;
        bool hit;
    } points[] = {
        {100, 200, true}, {95, 190, true},  {104, 190, true},  {95, 209, true},  {104, 209, true},
        {94, 200, false}, {105, 200, false}, {100, 189, false}, {100, 210, false},
        {107, 215, false},  // below right, where half the picture's size away would have answered
    };
    for (const auto& p : placements) {
        SCOPED_TRACE(p.name);
        kepFrameClip frame(0, 1);
        frame.AddInstance(p.placed, p.matrix, kepCxform(), 0, nullptr);
        kepCharacterList list;
        frame.GetCharactersAt(list, 0);
        ASSERT_EQ(list.size(), 1u);
        for (const auto& q : points) EXPECT_EQ(list[0]->HitTest(at(q.x, q.y)), q.hit) << q.x << "," << q.y;
        // The frame's own bounds and the placement's bounds agree with the drawn rectangle.
        RECT r{};
        frame.GetBoundsAt(r, 0);
        EXPECT_EQ(r, (RECT{1900, 3800, 2100, 4200}));
        list[0]->GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
        EXPECT_EQ(r, (RECT{1900, 3800, 2100, 4200}));
        // A clip's bounds (those its selection outline is drawn from) lie around its picture.
        if (p.placed != image) {
            p.placed->GetBounds(&r);
            EXPECT_EQ(r, (RECT{900, 1800, 1100, 2200}));
        }
    }
}

TEST_F(Clips, ClipsThatPlaceThemselvesNeverRecurse) {
    // A symbol whose key places itself, and two that place each other: bounds, hit tests and
    // character collection come back.
    auto* a = lib.Add(std::make_unique<kepMCObj>(kepObjSymbol));
    a->GetMovieClip()->layers[0]->clips[0]->SetShape(Square(0, 0, 100));
    a->GetMovieClip()->layers[0]->clips[0]->AddInstance(a, Translate(50, 0), kepCxform(), 0, nullptr);
    auto* b = SymbolPlacing(a);
    a->GetMovieClip()->layers[0]->clips[0]->AddInstance(b, kepMatrix(), kepCxform(), 0, nullptr);
    for (kepMCObj* obj : {a, b}) {
        // A clip met again inside itself adds nothing: the square alone.
        RECT r{};
        obj->GetBounds(&r);
        EXPECT_EQ(r, (RECT{0, 0, 100, 100}));
        kepTransformSpec spec;
        spec.mode = BoundsMode::Box;
        obj->GetBoundsWith(&r, &spec);
        kepFrameClip frame(0, 1);
        frame.AddInstance(obj, kepMatrix(), kepCxform(), 0, nullptr);
        kepCharacterList list;
        frame.GetCharactersAt(list, 0);
        EXPECT_TRUE(list[0]->HitTest(THitPoint(POINT{2, 2}, kepMatrix())));
        EXPECT_FALSE(list[0]->HitTest(THitPoint(POINT{500, 500}, kepMatrix())));
    }
    // Reading: a legacy library whose symbol places its own id is damaged.
    Bytes doc;
    doc.u32(0).u32(0).u32(0).u32(1).u16(kepObjSymbol);
    doc.baseRecord260(6).movieClip260({Bytes().frameClip260(0, 1, 6).b}).str("").u8(0).u8(0);
    kepLibrary read;
    auto in = Reader(doc.b, 2, 60);
    in.SetTargetLibrary(&read);
    std::string error;
    EXPECT_FALSE(ReadLibrarySection(read, in, &error));
    EXPECT_EQ(read.GetCount(), 0u);
}

TEST_F(Clips, MissingIdsOfOldDocumentsReadAsNone) {
    // A 2.60 library: a symbol placing id 40, which nothing carries, beside one placing the
    // first symbol. It opens; the key placing nothing is left out of the save.
    Bytes doc;
    doc.u32(0).u32(0).u32(0).u32(2);
    doc.u16(kepObjSymbol).baseRecord260(1).movieClip260({Bytes().frameClip260(0, 2, 40).b}).str("").u8(0).u8(0);
    doc.u16(kepObjSymbol).baseRecord260(2).movieClip260({Bytes().frameClip260(0, 1, 1, 7).b}).str("").u8(0).u8(0);
    kepLibrary read;
    auto in = Reader(doc.b, 2, 60);
    in.SetTargetLibrary(&read);
    std::string error;
    ASSERT_TRUE(ReadLibrarySection(read, in, &error)) << error;
    ASSERT_EQ(read.GetCount(), 2u);
    auto* first = static_cast<kepMCObj*>(read.GetAt(0));
    auto* second = static_cast<kepMCObj*>(read.GetAt(1));
    kepFrameClip* missing = first->GetMovieClip()->layers[0]->clips[0].get();
    ASSERT_EQ(missing->keys.size(), 1u);
    EXPECT_EQ(missing->keys[0]->GetObject(), nullptr);
    EXPECT_EQ(second->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject(), first);
    RECT r{};
    first->GetBounds(&r);
    const auto saved = WriteToBytes(read);
    auto back = ReadBack(saved);
    ASSERT_EQ(back->GetCount(), 2u);
    EXPECT_TRUE(static_cast<kepMCObj*>(back->GetAt(0))->GetMovieClip()->layers[0]->clips[0]->keys.empty());
}

TEST_F(Clips, MorphShapesOfOldLibrariesBecomeShapeTweens) {
    using shape_test::Bits;
    // A morph body: a 100-twip square in one solid fill growing to 300.
    Bits styles;
    styles.U8(1).U8(0x00).RGBA(255, 0, 0, 255).RGBA(0, 0, 255, 255).U8(0);
    Bits start;
    start.UB(4, 1).UB(4, 0).StyleChange(true, 0, 0, -1, 1, -1, 1, 0);
    start.Line(100, 0).Line(0, 100).Line(-100, 0).Line(0, -100).End();
    Bits end;
    end.UB(4, 0).UB(4, 0).StyleChange(true, 0, 0, -1, -1, -1, 0, 0);
    end.Line(300, 0).Line(0, 300).Line(-300, 0).Line(0, -300).End();
    Bits body;
    body.Rect(0, 100, 0, 100).Rect(0, 300, 0, 300);
    body.U32(static_cast<uint32_t>(styles.b.size() + start.b.size())).Raw(styles.b).Raw(start.b).Raw(end.b);

    auto library = [&](bool placed) {
        Bytes doc;
        doc.u32(0).u32(0).u32(0).u32(placed ? 2 : 1);
        doc.u16(kepObjMorphShape).baseRecord260(12, body.b, "grow");
        for (int i = 0; i < 2; ++i) doc.baseRecord260(0).u32(0).u32(0).u32(0);
        if (placed)
            doc.u16(kepObjSymbol).baseRecord260(13).movieClip260({Bytes().frameClip260(0, 10, 12).b}).str("").u8(0).u8(0);
        return doc;
    };
    {
        kepLibrary read;
        auto in = Reader(library(false).b, 2, 60);
        in.SetTargetLibrary(&read);
        std::string error;
        ASSERT_TRUE(ReadLibrarySection(read, in, &error)) << error;
        ASSERT_EQ(read.GetCount(), 1u);
        auto* sym = dynamic_cast<kepMCObj*>(read.GetAt(0));
        ASSERT_NE(sym, nullptr);
        EXPECT_EQ(sym->GetType(), kepObjSymbol);
        EXPECT_EQ(sym->name, "grow");
        EXPECT_EQ(sym->GetObjectId(), 12);
        EXPECT_EQ(read.FindLegacyObject(12), sym);
        const auto& clips = sym->GetMovieClip()->layers[0]->clips;
        ASSERT_EQ(clips.size(), 2u);
        EXPECT_EQ(clips[0]->tweenKind, kepFrameClip::kShapeTween);
        EXPECT_EQ(clips[0]->length + clips[1]->length, 32);
        EXPECT_TRUE(clips[0]->keys.empty());
        RECT a{}, b{};
        clips[0]->GetShape()->GetBounds(a, kepTransformSpec{BoundsMode::Own, kepMatrix()});
        clips[1]->GetShape()->GetBounds(b, kepTransformSpec{BoundsMode::Own, kepMatrix()});
        EXPECT_EQ(a, (RECT{0, 0, 100, 100}));
        EXPECT_EQ(b, (RECT{0, 0, 300, 300}));
        EXPECT_EQ(clips[1]->tweenKind, kepFrameClip::kNoTween);
    }
    {
        // A clip of 10 frames placing the morph fits the tween: 9 frames, then the end shape.
        kepLibrary read;
        auto in = Reader(library(true).b, 2, 60);
        in.SetTargetLibrary(&read);
        std::string error;
        ASSERT_TRUE(ReadLibrarySection(read, in, &error)) << error;
        auto* sym = static_cast<kepMCObj*>(read.GetAt(0));
        auto* user = static_cast<kepMCObj*>(read.GetAt(1));
        EXPECT_EQ(user->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject(), sym);
        const auto& clips = sym->GetMovieClip()->layers[0]->clips;
        EXPECT_EQ(clips[0]->length, 9);
        EXPECT_EQ(clips[1]->start, 9);
    }
}

TEST_F(Clips, KeeperKnowsWhereTheUserWorks) {
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    kepMovieClip* before = keeper->GetCurrentClip();
    kepScene scene;
    scene.AddLayer(std::make_unique<kepLayer>("a", 5));
    scene.AddLayer(std::make_unique<kepLayer>("b", 3));
    keeper->SetCurrentClip(&scene);
    scene.SetCurrentLayerIndex(1);
    scene.currentFrame = 2;
    EXPECT_EQ(keeper->GetCurrentFrame(), 2);
    EXPECT_EQ(keeper->GetCurrentLayer(), scene.layers[1].get());
    EXPECT_EQ(keeper->GetCurrentFrameClip(), scene.layers[1]->clips[0].get());
    scene.currentFrame = 3;  // past the layer's frames
    EXPECT_EQ(keeper->GetCurrentFrameClip(), nullptr);
    scene.SetCurrentLayerIndex(-1);
    EXPECT_EQ(keeper->GetCurrentLayer(), nullptr);
    EXPECT_EQ(keeper->GetCurrentFrameClip(), nullptr);
    keeper->SetCurrentClip(before);

    // A fresh keeper (a new document) keeps the timeline's view.
    kepDataKeeper::Release();
    keeper = kepDataKeeper::GetInstance();
    keeper->SetCurrentClip(&scene);
    scene.SetCurrentLayerIndex(0);
    scene.currentFrame = 4;
    EXPECT_EQ(keeper->GetCurrentFrame(), 4);
    EXPECT_EQ(keeper->GetCurrentFrameClip(), scene.layers[0]->clips[0].get());
    keeper->SetCurrentClip(nullptr);

    kepFrameClip clip(0, 5);
    EXPECT_TRUE(kepFrameClipContains(clip, 0));
    EXPECT_TRUE(kepFrameClipContains(clip, 4));
    EXPECT_FALSE(kepFrameClipContains(clip, 5));
    EXPECT_FALSE(kepFrameClipContains(clip, -1));

    // NewCharacterKey: attached, not inserted, no colour mode or characters.
    auto* obj = lib.Add(std::make_unique<kepMCObj>(Square(0, 0, 100)));
    kepCxform half;
    half.AlphaMult = 0.5f;
    auto key = NewCharacterKey(&clip, obj, Translate(3, 4), half);
    EXPECT_EQ(key->GetObject(), obj);
    EXPECT_EQ(key->clip, &clip);
    EXPECT_EQ(key->matrix.TranslateX, 3);
    EXPECT_EQ(key->cxform.AlphaMult, 0.5f);
    EXPECT_EQ(key->colorMode, kepCharacterKey::kColorNone);
    EXPECT_EQ(key->GetCharacterCount(), 0u);
    EXPECT_EQ(key->centreX, 50);
    EXPECT_TRUE(clip.keys.empty());
}

TEST_F(Clips, ImageTweenFramesShowTheMorphedPicture) {
    // Black to white over 4 frames: frame 2 shows a new grey picture half way along the keys'
    // positions; frame 0 and the frames of a key without a partner show the keys themselves.
    kepImage* black = lib.Add(imagetween_test::Image(imagetween_test::SolidBmp(8, 8, 0xFF000000)));
    kepImage* white = lib.Add(imagetween_test::Image(imagetween_test::SolidBmp(8, 8, 0xFFFFFFFF)));
    auto* other = lib.Add(std::make_unique<kepMCObj>(Square(0, 0, 10)));
    kepLayer layer("L", 0);
    auto first = std::make_unique<kepFrameClip>(0, 4);
    first->tweenKind = kepFrameClip::kImageTween;
    first->AddInstance(black, Translate(0, 0), kepCxform(), 0, nullptr);
    first->AddInstance(other, Translate(0, 0), kepCxform(), 0, nullptr);
    auto second = std::make_unique<kepFrameClip>(4, 1);
    second->AddInstance(white, Translate(400, 0), kepCxform(), 0, nullptr);
    layer.InsertFrameClip(std::move(first), 0, false);
    layer.InsertFrameClip(std::move(second), 4, false);
    kepFrameClip* clip = layer.clips[0].get();

    kepCharacterList at0;
    clip->GetCharactersAt(at0, 0);
    ASSERT_EQ(at0.size(), 2u);
    EXPECT_EQ(at0[0]->kind, kepCharacter::kKey);

    kepCharacterList at2;
    clip->GetCharactersAt(at2, 2);
    ASSERT_EQ(at2.size(), 2u);
    ASSERT_EQ(at2[0]->kind, kepCharacter::kObject);
    EXPECT_TRUE(at2[0]->OwnsTarget());
    EXPECT_EQ(at2[0]->matrix.TranslateX, 200);
    const auto* frame = dynamic_cast<const kepImage*>(at2[0]->object);
    ASSERT_NE(frame, nullptr);
    const uint32_t px = imagetween_test::PixelAt(frame->GetImageData(), 4, 4);
    EXPECT_NEAR(static_cast<int>(px & 0xFF), 0x80, 2);
    // The key without an image partner stays static.
    EXPECT_EQ(at2[1]->kind, kepCharacter::kKey);
    EXPECT_EQ(at2[1]->key, clip->keys[1].get());
}

namespace {

// Writes the document, reads it back, and writes it again: the bytes of the second write read
// back to the same bytes (a drawing's edges may come back in another order once).
std::vector<uint8_t> SaveReopenSave(uint8_t major, uint8_t minor, const std::vector<uint8_t>& body, kepLibrary& read,
                                    kepScene& back) {
    iBinStream in(&read);
    in.SetBuffer(static_cast<uint32_t>(body.size()), body.data());
    std::string error;
    EXPECT_TRUE(ReadDocument(in, major, minor, read, back, &error)) << error;
    EXPECT_TRUE(in.AtEnd());
    oBinStream out;
    WriteDocument(out, read, back);
    const auto saved = out.ToVector();
    kepLibrary again;
    kepScene third;
    iBinStream in2(&again);
    in2.SetBuffer(static_cast<uint32_t>(saved.size()), saved.data());
    EXPECT_TRUE(ReadDocument(in2, kDocVersionMajor, kDocVersionMinor, again, third, &error)) << error;
    oBinStream out2;
    WriteDocument(out2, again, third);
    EXPECT_EQ(out2.ToVector(), saved);
    return saved;
}

}  // namespace

TEST_F(Clips, DocumentsWithClipObjectsRoundTripInEveryVersion) {
    // Current: a shape clip, a button with actions, a symbol and a group, each placing the shape
    // clip, all four placed in the scene with matrices, colour transforms and filters.
    {
        kepLibrary doc;
        auto* shapeClip = doc.Add(std::make_unique<kepMCObj>(Square(0, 0, 100)));
        std::vector<kepMCObj*> placed{shapeClip};
        for (uint32_t type : {0x203u, 0x600u, 0x603u}) {
            auto obj = std::make_unique<kepMCObj>(type);
            obj->symbol = type == 0x600 ? "linked" : "";
            obj->GetMovieClip()->layers[0]->clips[0]->AddInstance(shapeClip, Translate(7, 7), kepCxform(), 0, nullptr);
            if (type == 0x203) {
                obj->buttonActions = std::make_unique<kepAction>();
                obj->buttonActions->kind = kepAction::kButton;
                obj->buttonActions->records.push_back({{0x07, 0x00}, 8, 0, false});
            }
            placed.push_back(doc.Add(std::move(obj)));
        }
        kepScene scene;
        scene.name = "Scene 1";
        scene.AddLayer(std::make_unique<kepLayer>("Layer 1", 3));
        SwfFilterList filters;
        filters.push_back(CSWFFilterGlow().Clone());
        kepCxform tint;
        tint.RedMult = 0.5f;
        int32_t x = 0;
        for (kepMCObj* obj : placed)
            scene.layers[0]->clips[0]->AddInstance(obj, Translate(x += 100, 0), tint, 0, &filters);
        oBinStream out;
        WriteDocument(out, doc, scene);
        const auto body = out.ToVector();
        kepLibrary read;
        kepScene back;
        const auto saved = SaveReopenSave(kDocVersionMajor, kDocVersionMinor, body, read, back);
        EXPECT_EQ(saved.size(), body.size());
        ASSERT_EQ(read.GetCount(), 4u);
        const auto& keys = back.layers[0]->clips[0]->keys;
        ASSERT_EQ(keys.size(), 4u);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(keys[i]->GetObject()->GetType(), placed[i]->GetType());
        EXPECT_EQ(keys[2]->filterEntries.size(), 1u);
        EXPECT_EQ(keys[3]->matrix.TranslateX, 400);
        // A button's SWF actions stay with the import: the document record does not carry them.
        EXPECT_EQ(static_cast<kepMCObj*>(keys[1]->GetObject())->buttonActions, nullptr);
        EXPECT_EQ(static_cast<kepMCObj*>(keys[2]->GetObject())->symbol, "linked");
    }
    // 2.60 and 2.90 (bare ids, legacy library section; 2.60 with per-frame characters and the
    // old clip-object records): a shape clip, a button, a symbol and a group placed in the scene.
    for (const auto& [major, minor] : {std::pair<uint8_t, uint8_t>{2, 60}, std::pair<uint8_t, uint8_t>{2, 90}}) {
        const bool v260 = minor == 60;
        auto clipRecord = [&](uint16_t start, uint16_t length, uint16_t id, int32_t tx) {
            return v260 ? Bytes().frameClip260(start, length, id, tx).b : Bytes().frameClip290(start, length, id, tx).b;
        };
        Bytes doc;
        doc.u32(0).u32(0).u32(0).u32(4);
        doc.u16(0x201).baseRecord260(1);
        if (v260) {
            doc.u32(1).i32(kepFillSolid).u8(255).u8(0).u8(0).u8(255).u32(0).u32(5);
            doc.i32(1).u32(0).u32(0).u32(0).u32(1).u32(1).i32(0).i32(0).u32(0).u32(1).u32(0).u32(0).u32(0);
            doc.i32(2).i32(100).i32(0).i32(2).i32(0).i32(100).i32(2).i32(-100).i32(0).i32(2).i32(0).i32(-100);
            doc.u8(0);
        } else {
            doc.movieClip260({clipRecord(0, 1, 0, 0)});
        }
        doc.u16(0x203).baseRecord260(2);
        if (v260) doc.u8(0);
        doc.movieClip260({clipRecord(0, 4, 1, 5)});
        doc.u16(0x600).baseRecord260(3).movieClip260({clipRecord(0, 1, 1, 6)}).str("S");
        if (v260) doc.u8(0).u8(0);
        doc.u16(0x600).baseRecord260(4).movieClip260({clipRecord(0, 1, 3, 7)}).str("");
        if (v260) doc.u8(1).u8(0);
        doc.str("Scene 1").movieClip260({clipRecord(0, 2, 1, 10), clipRecord(2, 1, 2, 20)});
        kepLibrary read;
        kepScene back;
        SaveReopenSave(major, minor, doc.b, read, back);
        ASSERT_EQ(read.GetCount(), 4u) << int(minor);
        EXPECT_EQ(read.GetAt(0)->GetType(), kepObjShapeClip);
        EXPECT_EQ(read.GetAt(1)->GetType(), kepObjButton);
        EXPECT_EQ(read.GetAt(2)->GetType(), kepObjSymbol);
        EXPECT_EQ(read.GetAt(3)->GetType(), v260 ? kepObjGroup : kepObjSymbol);
        EXPECT_EQ(static_cast<kepMCObj*>(read.GetAt(2))->symbol, "S");
        ASSERT_EQ(back.layers[0]->clips.size(), 2u);
        EXPECT_EQ(back.layers[0]->clips[1]->keys[0]->GetObject(), read.GetAt(1));
        EXPECT_EQ(back.layers[0]->clips[1]->keys[0]->matrix.TranslateX, 20);
        const auto* group = static_cast<kepMCObj*>(read.GetAt(3));
        EXPECT_EQ(group->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject(), read.GetAt(2));
        if (v260) {
            RECT r{};
            read.GetAt(0)->GetBounds(&r);
            EXPECT_EQ(r, (RECT{0, 0, 100, 100}));
        }
    }
}

namespace {

// Records of documents from 1.0 to 2.2, as far as they differ from 2.60: the base object record
// (ignored words, an import URL after 1.0, a class name after 2.0), keys without the "individual"
// flag, sounds without an effect byte up to 1.61, frame clips without motion settings in 1.0,
// and the movie clip's name list, current layer and trailing sections (1.0, ≤ 1.5, 1.6).
struct OldLayout {
    uint8_t major, minor;
    int Order() const { return major * 100 + minor; }
    void Base(Bytes& b, uint16_t id) const {
        b.u16(id).block({}).str("").identityMatrix().identityCxform();
        b.i32(0).i32(0).i32(0).i32(0).u8(0);                   // bounds, linkage kind
        b.u16(0).u16(0).u16(0).u16(0).u16(0).str("");          // ignored, tag, ignored ×3, linkage
        if (Order() != 100) b.str("");                         // import URL
        if (Order() > 200) b.str("");                          // class name
    }
    std::vector<uint8_t> FrameClip(uint16_t start, uint16_t length, uint16_t placedId, int32_t tx) const {
        Bytes c;
        c.u32(0x100).u16(start).u16(length);
        if (placedId == 0) {
            c.u32(0);
        } else {
            c.u32(1).u16(placedId).u16(0).str("").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0x80FFFFFF);
            c.u32(1).f32(1).f32(0).f32(0).f32(1).i32(tx).i32(0).identityCxform().u16(0);
        }
        c.str("").u8(2);
        c.i32(0).u8(0).u32(0).u32(0).u16(0);
        if (Order() > 161) c.u8(0);  // effect
        c.u8(0).u8(0).i32(1);        // no envelope points, no loop, one play
        if (Order() != 100) c.motionDefaults();
        return c.b;
    }
    void MovieClip(Bytes& b, const std::vector<std::vector<uint8_t>>& clips) const {
        b.u32(1).u32(1).str("Layer 1").u8(1).u8(0).u8(0).u8(0).u32(uint32_t(clips.size()));
        for (const auto& c : clips) b.raw(c);
        b.u32(0);                                              // guide paths
        if (Order() <= 160) b.u32(1).str("old name");         // the old name list
        if (Order() > 150) b.i32(0);                           // current layer
        b.i32(0).i32(1).u32(0);                                // frame, counter, reserved
        if (Order() != 100) b.u8(0).u32(0).u32(0);             // no action, no guides
    }
};

}  // namespace

TEST_F(Clips, DocumentsWithClipObjectsRoundTripInTheOldestVersions) {
    // A shape clip, a button, a symbol and a group (each placing what came before) placed in the
    // scene, in every layout from 1.0 to 2.2; each reads, saves as the current version and reads
    // back to the same bytes.
    for (const OldLayout v : {OldLayout{1, 0}, OldLayout{1, 5}, OldLayout{1, 60}, OldLayout{1, 61},
                              OldLayout{2, 0}, OldLayout{2, 1}, OldLayout{2, 2}}) {
        SCOPED_TRACE(testing::Message() << int(v.major) << "." << int(v.minor));
        Bytes doc;
        doc.u32(0).u32(0).u32(0).u32(4);
        doc.u16(0x201);
        v.Base(doc, 1);
        doc.u32(1).i32(kepFillSolid).u8(255).u8(0).u8(0).u8(255).u32(0).u32(5);
        doc.i32(1).u32(0).u32(0).u32(0).u32(1).u32(1).i32(0).i32(0).u32(0).u32(1).u32(0).u32(0).u32(0);
        doc.i32(2).i32(100).i32(0).i32(2).i32(0).i32(100).i32(2).i32(-100).i32(0).i32(2).i32(0).i32(-100);
        doc.u8(0);
        doc.u16(0x203);
        v.Base(doc, 2);
        doc.u8(0);
        v.MovieClip(doc, {v.FrameClip(0, 4, 1, 5)});
        doc.u16(0x600);
        v.Base(doc, 3);
        v.MovieClip(doc, {v.FrameClip(0, 1, 1, 6)});
        doc.str("S").u8(0).u8(0);
        doc.u16(0x600);
        v.Base(doc, 4);
        v.MovieClip(doc, {v.FrameClip(0, 1, 3, 7)});
        doc.str("").u8(1).u8(0);
        if (v.Order() > 150) doc.str("Scene 1");
        v.MovieClip(doc, {v.FrameClip(0, 2, 1, 10), v.FrameClip(2, 1, 2, 20)});

        kepLibrary read;
        kepScene back;
        SaveReopenSave(v.major, v.minor, doc.b, read, back);
        ASSERT_EQ(read.GetCount(), 4u);
        EXPECT_EQ(read.GetAt(0)->GetType(), kepObjShapeClip);
        EXPECT_EQ(read.GetAt(1)->GetType(), kepObjButton);
        EXPECT_EQ(read.GetAt(2)->GetType(), kepObjSymbol);
        EXPECT_EQ(read.GetAt(3)->GetType(), kepObjGroup);
        EXPECT_EQ(static_cast<kepMCObj*>(read.GetAt(2))->symbol, "S");
        RECT r{};
        read.GetAt(0)->GetBounds(&r);
        EXPECT_EQ(r, (RECT{0, 0, 100, 100}));
        const auto* button = static_cast<kepMCObj*>(read.GetAt(1));
        EXPECT_EQ(button->GetMovieClip()->GetFrameCount(), 4);
        const auto* group = static_cast<kepMCObj*>(read.GetAt(3));
        EXPECT_EQ(group->GetMovieClip()->layers[0]->clips[0]->keys[0]->GetObject(), read.GetAt(2));
        ASSERT_EQ(back.layers.size(), 1u);
        ASSERT_EQ(back.layers[0]->clips.size(), 2u);
        EXPECT_EQ(back.name, v.Order() > 150 ? "Scene 1" : "");
        EXPECT_EQ(back.layers[0]->clips[0]->keys[0]->GetObject(), read.GetAt(0));
        EXPECT_EQ(back.layers[0]->clips[1]->keys[0]->GetObject(), read.GetAt(1));
        EXPECT_EQ(back.layers[0]->clips[1]->keys[0]->matrix.TranslateX, 20);
        EXPECT_EQ(back.layers[0]->clips[0]->tweenKind, kepFrameClip::kNoTween);
    }
}

// A character is hit only inside its hit box, whatever it places and however it is placed; a clip
// met inside itself has no box, and a clip of nothing an empty one.
TEST_F(Clips, CharactersAreHitOnlyInsideTheirHitBoxes) {
    auto stroked = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(0, 128, 0, 255);
    stroked->MakeRect(RECT{0, 0, 2000, 1000}, std::move(fill), std::make_unique<kepLineStyle>(200, kepColor(0, 0, 0, 255)));
    stroked->transform = kepMatrix(1.5f, 0.5f, 0.2f, 0, 400, -300);
    const kepCharacter shape(stroked.get(), false);
    kepCharacter turnedShape(stroked.get(), false);
    turnedShape.matrix = kepMatrix(0.8f, 0.8f, 0.6f, -0.6f, 3000, 100);

    kepMCObj* glyph = lib.Add(std::make_unique<kepMCObj>(Square(0, 0, 1500)));
    kepMCObj* group = SymbolPlacing(glyph, kepMatrix(1.2f, 0.7f, 0.1f, -0.4f, 500, 800));
    auto button = std::make_unique<kepMCObj>(kepObjButton);
    kepLayer* layer = button->GetMovieClip()->layers[0].get();
    layer->clips.clear();
    for (uint16_t f = 0; f < 4; ++f) layer->InsertFrameClip(std::make_unique<kepFrameClip>(f, 1), f, false);
    layer->GetFrameClip(3)->AddInstance(group, kepMatrix(-1, 1, 0, 0, 6000, 0), kepCxform(), 0, nullptr);
    kepMCObj* hitFrameButton = lib.Add(std::move(button));
    kepCharacterKey groupKey, buttonKey;
    groupKey.SetObject(group);
    buttonKey.SetObject(hitFrameButton);
    const kepCharacter placedGroup(&groupKey, kepMatrix(0.5f, 0.5f, 0, 0, -100, 200), kepCxform());
    const kepCharacter placedButton(&buttonKey, kepMatrix(), kepCxform());

    const struct {
        const char* name;
        const kepCharacter* character;
    } cases[] = {{"a stroked shape with a transform", &shape},
                 {"the shape turned", &turnedShape},
                 {"a group of a shape clip", &placedGroup},
                 {"a button drawing in its hit frame alone", &placedButton}};
    // Every other pixel (40 twips), finer than the band a stroke's test tolerates around it.
    const kepMatrix view(1, 1, 0, 0, 2000, 2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RECT> box = c.character->GetHitBox();
        ASSERT_TRUE(box.has_value());
        ASSERT_FALSE(IsEmptyHitBox(*box));
        int hits = 0;
        for (int32_t y = -20; y <= 300; y += 2)
            for (int32_t x = -20; x <= 500; x += 2) {
                const THitPoint hit(POINT{x, y}, view);
                if (!c.character->HitTest(hit)) continue;
                ++hits;
                POINT p;
                hit.GetLocalPoint(p);
                EXPECT_TRUE(box->left <= p.x && p.x <= box->right && box->top <= p.y && p.y <= box->bottom)
                    << "hit at pixel " << x << ", " << y;
            }
        EXPECT_GT(hits, 10);
    }

    auto* looped = lib.Add(std::make_unique<kepMCObj>(kepObjSymbol));
    looped->GetMovieClip()->layers[0]->clips[0]->AddInstance(looped, kepMatrix(), kepCxform(), 0, nullptr);
    EXPECT_FALSE(kepCharacter::GetObjectHitBox(looped).has_value());
    auto* empty = lib.Add(std::make_unique<kepMCObj>(kepObjSymbol));
    const std::optional<RECT> none = kepCharacter::GetObjectHitBox(empty);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(IsEmptyHitBox(*none));
}
