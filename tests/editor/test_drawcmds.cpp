// Drawn shapes entering the frame, moves and transforms of the selection, the selection's
// transform, position and size, the eraser, applying a fill; large and empty cases.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/arrangecmds.h"
#include "editor/instancecmds.h"
#include "model/image.h"
#include "tests/editor/command_fixture.h"
#include "tests/support/image_fixtures.h"

namespace {

using DrawCmdTest = CommandTest;

// The first shape drawn into a frame also creates the frame's drawing. Both belong to one command,
// so a single undo must leave the frame with no drawing at all, not with an empty one.
TEST_F(DrawCmdTest, DrawingIntoTheFrameMakesItsDrawingAndSelectsTheShape)
{
    ed->SetDrawAs(0);
    ASSERT_EQ(Clip(0)->GetShape(), nullptr);
    const auto bytes = Bytes();
    ed->InsertDrawnShape(SolidRect(RECT{100, 100, 600, 400}));
    EXPECT_EQ(HistoryCount(), 1u);
    ASSERT_NE(Clip(0)->GetShape(), nullptr);
    ASSERT_EQ(Clip(0)->GetShape()->Attached().size(), 1u);
    EXPECT_EQ(ed->GetSelection().size(), 1u);
    EXPECT_EQ(selectHeard.heard.size(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Clip(0)->GetShape(), nullptr);
    EXPECT_EQ(Bytes(), bytes);
    // A second shape joins the existing drawing.
    ASSERT_TRUE(Redo());
    // The redone part is still attached, and drawing beside it does not merge it, which gives two
    // parts.
    ed->InsertDrawnShape(SolidRect(RECT{700, 100, 900, 400}));
    EXPECT_EQ(Clip(0)->GetShape()->Attached().size(), 2u);
}

// Unselecting merges every part back into the drawing; undo gives each part back at its own place
// among the drawing's parts, so the stored drawing is byte for byte what it was.
TEST_F(DrawCmdTest, UndoingUnselectAllPutsThePartsBackInTheirOrder)
{
    // This drawing lies on layer 1 while the shapes below go to the current layer 0, so
    // unselecting has to merge into two drawings in one command.
    Drawing();
    ed->SetDrawAs(0);
    // The squares start at 0, 700 and 1400 and are 500 wide, so they do not touch. Each has its
    // own colour, which makes a changed order visible in the stored bytes.
    for (int i = 0; i < 3; ++i)
        ed->InsertDrawnShape(SolidRect(RECT{i * 700, 100, i * 700 + 500, 400}, kepColor(uint8_t(i), 9, 9, 255)));
    // The net encloses only the square at the left, as the other starts at x 2000. The three drawn
    // parts stay selected, which the sizes asserted below confirm.
    ed->NetSelect(RECT{-100, 3900, 1100, 5100}, true);  // and one part cut out of the drawing
    kepShape* drawing = Clip(1)->GetShape();
    // Collects addresses, so the comparison after undo demands the same part objects in the same
    // order, not equal copies.
    const auto parts = [](const kepShape* s) {
        std::vector<const kepShape*> out;
        for (const auto& p : s->Attached())
            out.push_back(p.get());
        return out;
    };
    const auto before = Bytes();
    const auto top = parts(Clip(0)->GetShape());
    const auto bottom = parts(drawing);
    ASSERT_EQ(top.size(), 3u);
    ASSERT_EQ(bottom.size(), 1u);
    ed->UnselectAll();
    EXPECT_TRUE(Clip(0)->GetShape()->Attached().empty());
    const auto after = Bytes();
    ASSERT_TRUE(Undo());
    EXPECT_EQ(parts(Clip(0)->GetShape()), top);
    EXPECT_EQ(parts(drawing), bottom);
    EXPECT_EQ(Bytes(), before);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);
}

TEST_F(DrawCmdTest, DrawingAsObjectsAddsOneShapeClipPerShape)
{
    ed->SetDrawAs(1);
    const size_t objects = lib->GetCount();
    // Read before drawing, because each new object takes the next number for its name.
    const uint32_t counter = lib->GetSymbolCounter();
    ed->InsertDrawnShape(SolidRect(RECT{1000, 2000, 1400, 2600}));
    ed->InsertDrawnShape(SolidRect(RECT{0, 0, 100, 100}));
    ASSERT_EQ(lib->GetCount(), objects + 2);
    EXPECT_EQ(lib->GetAt(objects)->name, "Symbol " + std::to_string(counter + 1));
    EXPECT_EQ(lib->GetAt(objects + 1)->name, "Symbol " + std::to_string(counter + 2));
    ASSERT_EQ(Clip(0)->keys.size(), 2u);
    kepCharacterKey* key = Clip(0)->keys[0].get();
    // The rectangle runs from 1000 to 1400 and from 2000 to 2600, so its centre is (1200, 2300).
    // The object is stored around its own origin and the key's matrix carries the position; the
    // bounds below must lead back to the drawn edges.
    EXPECT_EQ(key->matrix, Translate(1200, 2300));  // placed where it was drawn
    RECT b{};
    key->GetBounds(b, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
    EXPECT_EQ(b.left, 1000);
    EXPECT_EQ(b.bottom, 2600);
    // The first key is still selected although a second shape was added after it.
    EXPECT_TRUE(Selected(key));
    EXPECT_EQ(movieHeard.Kinds(), (std::vector<int32_t>{1, 7, 1, 7}));
    // One undo for each shape; the library objects must go along with the keys.
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_EQ(lib->GetCount(), objects);
    EXPECT_TRUE(Clip(0)->keys.empty());
}

TEST_F(DrawCmdTest, DrawnShapesWithoutAFrameOrContentAreDropped)
{
    ed->SetDrawAs(0);
    // No layer has this index, so there is no frame to draw into. The valid index is set again so
    // that the next two calls fail only for their own reason.
    scene->SetCurrentLayerIndex(5);
    ed->InsertDrawnShape(SolidRect(RECT{0, 0, 10, 10}));
    scene->SetCurrentLayerIndex(0);
    ed->InsertDrawnShape(std::make_unique<kepShape>());  // no styles, no paths
    ed->InsertDrawnShape(nullptr);
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_EQ(Clip(0)->GetShape(), nullptr);
}

// A pixel is 20 twips and the rest is cut toward zero: 25 becomes 20, -25 becomes -20 and not -40,
// and 19 becomes 0.
TEST_F(DrawCmdTest, PixelSnappedMovesCutTheChangeToWholePixels)
{
    struct {
        int32_t dx, moved;
    } const cases[] = {{15, 0}, {25, 20}, {-25, -20}, {40, 40}, {19, 0}};
    bool pixels = true;
    // The hook reads the flag by reference, so setting it to false further down turns snapping off
    // without a new hook.
    ed->GetViewHooks().snapToPixels = [&] { return pixels; };
    kepCharacterKey* key = Place(0, 1000, 1000);
    SelectOnly({key});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dx);
        ed->MoveSelection(c.dx, 0, false);
        EXPECT_EQ(key->matrix.TranslateX, 1000 + c.moved);
        // Also holds for the moves cut to 0: the move is still recorded as a command, although the
        // key stays in place.
        ASSERT_TRUE(Undo());
        EXPECT_EQ(key->matrix.TranslateX, 1000);
    }
    pixels = false;
    ed->MoveSelection(15, 7, false);
    EXPECT_EQ(key->matrix, Translate(1015, 1007));
}

TEST_F(DrawCmdTest, TransformOfSeveralItemsIsOneEditWithOneSelect)
{
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 2000, 0);
    // On the other layer, so the one edit has to reach beyond a single frame clip.
    kepCharacterKey* c = Place(1, 4000, 0);
    SelectOnly({a, b, c});
    // Drops what the setup has caused, so the counts below belong to the move alone.
    ClearAll();
    ed->MoveSelection(100, 200, false);
    EXPECT_EQ(HistoryCount(), 1u);
    EXPECT_EQ(selectHeard.heard.size(), 1u);
    // One notice for each moved key, against a single one for the selection.
    EXPECT_EQ(transformHeard.heard.size(), 3u);
    EXPECT_EQ(c->matrix, Translate(4100, 200));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->matrix, Translate(0, 0));
}

TEST_F(DrawCmdTest, SelectionTransformOfOneAndOfTwoItems)
{
    kepCharacterKey* a = Place(0, 0, 0);
    kepCharacterKey* b = Place(0, 3000, 0);
    float sx = 0, sy = 0, ay = 0, ax = 0;
    SelectOnly({a, b});
    ed->GetSelectionTransform(sx, sy, ay, ax);
    // Two items have no common transform to report, so the neutral values come back, the same as
    // with no selection.
    EXPECT_EQ(std::vector<float>({sx, sy, ay, ax}), std::vector<float>({1, 1, 0, 0}));
    SelectOnly({});
    ed->GetSelectionTransform(sx, sy, ay, ax);
    EXPECT_EQ(std::vector<float>({sx, sy, ay, ax}), std::vector<float>({1, 1, 0, 0}));

    // One instance: absolute values; its centre point stays where it was.
    SelectOnly({a});
    // The centre is held in the key's own coordinates; passing it through the matrix gives the
    // point in the frame that must not move.
    POINT before{a->centreX, a->centreY};
    a->matrix.TransformPoint(before);
    // Equal angles turn the key without slanting it. Note the order of the out parameters in the
    // getter: ay comes before ax.
    ed->SetSelectionTransform(2.0f, 2.0f, 30.0f, 30.0f);
    ed->GetSelectionTransform(sx, sy, ay, ax);
    EXPECT_NEAR(sx, 2.0f, 1e-4);
    EXPECT_NEAR(sy, 2.0f, 1e-4);
    EXPECT_NEAR(ax, 30.0f, 1e-3);
    EXPECT_NEAR(ay, 30.0f, 1e-3);
    POINT after{a->centreX, a->centreY};
    a->matrix.TransformPoint(after);
    // Points are whole numbers, so rounding may shift the centre by one unit.
    EXPECT_NEAR(after.x, before.x, 1);
    EXPECT_NEAR(after.y, before.y, 1);
    // A zero scale is raised to 0.01, so the matrix stays invertible.
    ed->SetSelectionTransform(0.0f, 1.0f, 0.0f, 0.0f);
    kepMatrix inverse;
    EXPECT_TRUE(a->matrix.Invert(inverse));
    EXPECT_NEAR(a->matrix.ScaleX, 0.01f, 1e-5);
}

TEST_F(DrawCmdTest, SelectionPositionAndSize)
{
    EXPECT_EQ(ed->GetSelectionPosition().x, 0);
    EXPECT_EQ(ed->GetSelectionSize().x, 0);
    kepCharacterKey* a = Place(0, 300, 400);
    kepCharacterKey* b = Place(0, 2000, 1000);
    SelectOnly({a});
    // A single key answers with its matrix translation, not with the centre of its bounds, which
    // would be 800 here.
    EXPECT_EQ(ed->GetSelectionPosition().x, 300);
    EXPECT_EQ(ed->GetSelectionPosition().y, 400);
    SelectOnly({a, b});
    // Several items answer with the centre of their joint bounds: the squares are 1000 wide, so
    // these run from 300 to 3000 and the centre is 1650. The size follows from the same bounds,
    // 2700 by 1600.
    EXPECT_EQ(ed->GetSelectionPosition().x, (300 + 3000) / 2);
    EXPECT_EQ(ed->GetSelectionSize().x, 2700);
    EXPECT_EQ(ed->GetSelectionSize().y, 1600);
}

TEST_F(DrawCmdTest, DuplicateMoveLeavesTheSourceAndSelectsTheClone)
{
    kepCharacterKey* key = Place(0, 500, 500);
    SelectOnly({key});
    const auto bytes = Bytes();
    ed->MoveSelection(1000, 0, true);
    ASSERT_EQ(Clip(0)->keys.size(), 2u);
    // The clone is added after the source in the clip's order.
    kepCharacterKey* clone = Clip(0)->keys[1].get();
    EXPECT_EQ(key->matrix, Translate(500, 500));
    EXPECT_FALSE(Selected(key));
    EXPECT_EQ(clone->matrix, Translate(1500, 500));
    EXPECT_TRUE(Selected(clone));
    EXPECT_EQ(HistoryCount(), 1u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Clip(0)->keys.size(), 1u);
    // Undo has to restore the selection too, which the duplicate had taken over.
    EXPECT_TRUE(Selected(key));
    EXPECT_EQ(Bytes(), bytes);
}

TEST_F(DrawCmdTest, EraserCutsDrawingsNotInstances)
{
    kepShape* drawing = Drawing();
    // The key lies over the drawing's first square and inside the eraser, so only its being an
    // instance keeps it from being cut.
    kepCharacterKey* key = Place(0, 0, 4000);
    const auto bytes = Bytes();
    auto eraser = SolidRect(RECT{-100, 3900, 1100, 5100});
    ed->EraseByShape(*eraser);
    EXPECT_EQ(HistoryCount(), 1u);
    RECT b{};
    drawing->GetBounds(b, kepTransformSpec{BoundsMode::Own, kepMatrix()});
    // The second square starts at 2000, so a left edge there means that nothing of the first
    // remains.
    EXPECT_EQ(b.left, 2000);  // the first square is gone
    EXPECT_EQ(key->clip, Clip(0));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(Bytes(), bytes);
}

TEST_F(DrawCmdTest, FillWithNothingSelectedChangesOnlyTheCurrentStyle)
{
    ed->NewDocumentStyles();
    Recorder fillHeard;
    FindSubject(kSubjectChangeCurFillStyle)->Attach(&fillHeard);
    kepFillStyle blue(kepFillSolid);
    blue.color = kepColor(0, 0, 255, 255);
    ed->ApplyFillStyle(&blue);
    // Without a selected part there is nothing in the document to change, so no command is
    // recorded; the current style changes and its observers hear of it.
    EXPECT_EQ(HistoryCount(), 0u);
    ASSERT_NE(ed->GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(ed->GetCurrentFillStyle()->color, blue.color);
    ASSERT_NE(ed->GetAppliedFillStyle(), nullptr);
    EXPECT_EQ(fillHeard.heard.size(), 1u);
    ed->ApplyFillStyle(nullptr);
    EXPECT_EQ(ed->GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(fillHeard.heard.size(), 2u);

    // A selected part with one fill takes the new colour; undo brings the old one back.
    ed->SetDrawAs(0);
    ed->InsertDrawnShape(SolidRect(RECT{0, 0, 500, 500}));
    kepShape* part = Clip(0)->GetShape()->Attached()[0].get();
    ed->ApplyFillStyle(&blue);
    EXPECT_EQ(part->FillStyles()[0]->color, blue.color);
    ASSERT_TRUE(Undo());
    // Red is what SolidRect uses when no colour is given.
    EXPECT_EQ(part->FillStyles()[0]->color, kepColor(255, 0, 0, 255));
}

// A bitmap fill replacing a fill of another kind is fitted to the part: a tiled picture repeats at
// 20 twips a pixel from the part's corner, a clipped one is stretched over the whole part.
TEST_F(DrawCmdTest, BitmapFillsOfAnotherKindAreFittedToThePart)
{
    // 4 by 2 pixels of four bytes each. The sides differ so that a mix-up of width and height
    // would show in the scales.
    const std::vector<uint8_t> rgba(4 * 2 * 4, 0xFF);
    auto image = std::make_unique<kepImage>();
    image->SetData(test_images::EncodePng(rgba.data(), 4, 2, PNG_FORMAT_RGBA), kepImage::kPng);
    ASSERT_EQ(image->GetWidth(), 4);
    ASSERT_EQ(image->GetHeight(), 2);
    kepImage* picture = lib->Add(std::move(image));
    ed->SetDrawAs(0);
    ed->InsertDrawnShape(SolidRect(RECT{100, 200, 900, 600}));
    kepShape* part = Clip(0)->GetShape()->Attached()[0].get();
    RECT b{};
    part->GetBounds(b, kepTransformSpec{BoundsMode::Own, kepMatrix()});

    kepFillStyle tiled(kepFillTiledBitmap);
    tiled.image = picture;
    ed->ApplyFillStyle(&tiled);
    // Read before the next fill is applied; the matrix is fetched again afterwards, as a reference
    // taken now need not survive a change of style.
    const kepMatrix& t = part->FillStyles()[0]->bitmapMatrix;
    EXPECT_FLOAT_EQ(t.ScaleX, 20.0f);
    EXPECT_FLOAT_EQ(t.ScaleY, 20.0f);
    EXPECT_EQ(t.TranslateX, b.left);
    EXPECT_EQ(t.TranslateY, b.top);

    kepFillStyle clipped(kepFillClippedBitmap);
    clipped.image = picture;
    ed->ApplyFillStyle(&clipped);
    const kepMatrix& c = part->FillStyles()[0]->bitmapMatrix;
    // The part is 800 by 400 twips and the picture 4 by 2 pixels, so both scales are 200.
    EXPECT_FLOAT_EQ(c.ScaleX, float((b.right - b.left) / 4.0));
    EXPECT_FLOAT_EQ(c.ScaleY, float((b.bottom - b.top) / 2.0));
    EXPECT_EQ(c.TranslateX, b.left);
    EXPECT_EQ(c.TranslateY, b.top);
}

// The current styles answer for exactly one selected part: the line of its first path with one,
// the fill of its first edge with one (fill 0 before fill 1); otherwise the editor's own.
TEST_F(DrawCmdTest, CurrentStylesOfOneSelectedPart)
{
    ed->NewDocumentStyles();
    kepShape* drawing = Drawing();
    // The drawing has no attached part yet, so nothing is selected and the editor's own styles
    // answer.
    EXPECT_EQ(ed->GetCurrentLineStyle(), ed->GetEditorLineStyle());
    EXPECT_EQ(ed->GetCurrentFillStyle(), ed->GetEditorFillStyle());

    // Paths: a bare outline (no line, no fill), a stroke with line 2, then an edge with fill 0 = 2
    // and fill 1 = 1.
    auto part = std::make_unique<kepShape>();
    for (uint8_t g : {10, 20}) {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = kepColor(0, g, 0, 255);
        part->AddFillStyle(std::move(f));
    }
    part->AddLineStyle(std::make_unique<kepLineStyle>(20, kepColor(1, 0, 0, 255)));
    part->AddLineStyle(std::make_unique<kepLineStyle>(40, kepColor(2, 0, 0, 255)));
    // The first path must be skipped for both questions. The line comes from the second path, and
    // the fill from the third, where fill 0 names green 20 and wins over fill 1 with green 10.
    const std::vector<kepShapeRecord> records{
        kepShapeRecord::StyleChange(kStyleMoveTo, 0, 0, 0, 0, 0),
        kepShapeRecord::Straight(100, 0),
        kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine, 0, 0, 2, 0, 500),
        kepShapeRecord::Straight(100, 0),
        kepShapeRecord::StyleChange(kStyleMoveTo | kStyleLine | kStyleFill0 | kStyleFill1, 2, 1, 0, 0, 900),
        kepShapeRecord::Straight(0, 100),
    };
    part->SetRecords(records, false);
    kepShape* attached = drawing->Attach(std::move(part));
    // Attaching directly goes round the commands, so the editor has to be told to read the
    // selection again.
    ed->OnSelectionChanged();
    ASSERT_NE(ed->GetCurrentLineStyle(), nullptr);
    EXPECT_EQ(ed->GetCurrentLineStyle()->width, 40u);
    ASSERT_NE(ed->GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(ed->GetCurrentFillStyle()->color, kepColor(0, 20, 0, 255));

    // A part with neither: null, not the editor's styles.
    auto bare = std::make_unique<kepShape>();
    bare->SetRecords(std::vector<kepShapeRecord>{kepShapeRecord::StyleChange(kStyleMoveTo, 0, 0, 0, 0, 0),
                                                 kepShapeRecord::Straight(50, 50)},
                     false);
    // Detach hands over ownership; the part is held here so that it can be attached again for the
    // case of two parts.
    auto back = drawing->Detach(attached);
    kepShape* lone = drawing->Attach(std::move(bare));
    ed->OnSelectionChanged();
    EXPECT_EQ(ed->GetCurrentLineStyle(), nullptr);
    EXPECT_EQ(ed->GetCurrentFillStyle(), nullptr);

    // Two parts: the editor's own. One part beside a selected key: still the part's (a key is
    // not a part).
    drawing->Attach(std::move(back));
    ed->OnSelectionChanged();
    EXPECT_EQ(ed->GetCurrentLineStyle(), ed->GetEditorLineStyle());
    EXPECT_EQ(ed->GetCurrentFillStyle(), ed->GetEditorFillStyle());
    (void)drawing->Detach(lone);
    kepCharacterKey* key = Place(0, 0, 0);
    key->SetSelected(true);
    ed->OnSelectionChanged();
    // A width of 40 shows that the answer came from the part and that the selected key beside it
    // did not count.
    EXPECT_EQ(ed->GetCurrentLineStyle()->width, 40u);
}

// The commands must turn down an empty selection or a null key before recording anything, and must
// leave no redraw lock behind on that early way out.
TEST_F(DrawCmdTest, EmptySelectionsAndMissingClipsDoNothing)
{
    ed->MoveSelection(10, 10, false);
    ed->MoveSelection(10, 10, true);
    ed->TransformSelection(Translate(5, 5));
    ed->SetSelectionTransform(2, 2, 0, 0);
    EXPECT_FALSE(GroupSelection());
    EXPECT_FALSE(UngroupSelection());
    EXPECT_FALSE(Do(std::make_unique<CCmdBringToFront>(ed->GetSelection(), 1)));
    EXPECT_FALSE(Do(std::make_unique<CCmdRemoveInstance>(ed->GetSelection())));
    EXPECT_FALSE(Do(std::make_unique<CCmdTransformCharacterKey>(nullptr, kepMatrix())));
    EXPECT_FALSE(Do(std::make_unique<CCmdChangeCxform>(nullptr, 0, kepCxform())));
    EXPECT_EQ(HistoryCount(), 0u);
    EXPECT_EQ(ed->GetRedrawLockCount(), 0);
    EXPECT_TRUE(faults.empty());
}

TEST_F(DrawCmdTest, TenThousandKeysArrangeRemoveAndUndo)
{
    std::vector<kepCharacterKey*> keys;
    for (int i = 0; i < 10000; ++i) {
        // A grid of 100 columns with a step of 50, so the last key, 9999, lies at (4950, 4950).
        keys.push_back(Place(0, (i % 100) * 50, (i / 100) * 50));
        if (i % 3 == 0)
            keys.back()->SetSelected(true);
    }
    ed->OnSelectionChanged();
    const auto order = Order(Clip(0));
    ASSERT_TRUE(Do(std::make_unique<CCmdBringToFront>(ed->GetSelection(), 1)));
    // Every third key from 0 on is selected, and 9999 is one of them. It was already the last, and
    // the selected keys keep their order among themselves when brought to the front, so it must
    // still be on top.
    EXPECT_EQ(Clip(0)->keys.back().get(), keys[9999]);
    ASSERT_TRUE(Do(std::make_unique<CCmdSendToBack>(ed->GetSelection(), 0)));
    ed->MoveSelection(20, 0, false);
    ASSERT_TRUE(Do(std::make_unique<CCmdRemoveInstance>(ed->GetSelection())));
    // The selected indices 0, 3, ... 9999 make 3334 keys, which leaves 6666.
    EXPECT_EQ(Clip(0)->keys.size(), 10000u - 3334u);
    while (ed->GetCommands().CanUndo())
        ASSERT_TRUE(Undo());
    EXPECT_EQ(Order(Clip(0)), order);
    // Reads through the pointer taken before the removal, so undo has to bring back the same key
    // objects and not new ones.
    EXPECT_EQ(keys[0]->matrix, Translate(0, 0));
}

}  // namespace
