// The editor's canvas over a small document: the back buffer, the composed picture and its
// overlays, snapping through the editor, splitting an edge of the drawing, and the document's
// start and end with the settings, the tool factory and tool switching.

#include <gtest/gtest.h>

#include "canvas/toolfactory.h"
#include "editor/splitedge.h"
#include "model/image.h"
#include "platform/profile.h"
#include "tests/editor/editor_tool_fakes.h"
#include "tests/editor/selection_fixture.h"
#include "tests/support/image_fixtures.h"
#include "timeline/layer.h"

namespace {

constexpr uint32_t kRgbMask = 0xFFFFFF;
constexpr uint32_t kPasteboard = 0xDDDDDD;  // 0xRRGGBB as the back buffer holds it
constexpr uint32_t kOutline = 0x8C939F;     // RGB(140, 147, 159)
constexpr uint32_t kGrid = 0xC0C0C0;
constexpr uint32_t kWhite = 0xFFFFFF;

class EditorCanvasTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        SetProfile(&profile);
        FakeToolLog().clear();
        SetToolFactory(&MakeFakeTools);
        FindSubject(kSubjectSwitchTool)->Attach(&switchHeard);
    }
    void TearDown() override
    {
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SetProfile(nullptr);
        SelectionTest::TearDown();
    }
    // A document started with a 200 x 100 stage at 100 %, origin (0, 0), client 400 x 300.
    void Start()
    {
        ed->InitDocument();
        ed->SetToolsWindow(&window);
        ed->SetStageSize(200, 100, false);
        ed->InvalidateView();
    }
    uint32_t Px(int32_t x, int32_t y) const { return ed->GetDevice()->PixelAt(x, y) & kRgbMask; }
    FakeTool* Tool(int32_t id) { return static_cast<FakeTool*>(ed->GetTools().GetAt(id)); }
    // The line tool dragging (shapes drawn into the frame's drawing) with the drawing snap on and
    // the stroke's start being recorded.
    TSnapInfo& StartLineWithDrawingSnap()
    {
        ed->SetDrawAs(0);
        ed->SwitchTool(kToolLine);
        Tool(kToolLine)->dragMode = 1;
        TSnapInfo& snap = ed->GetSnapInfo();
        snap.options = kSnapDrawing;
        snap.recordingStart = true;
        return snap;
    }
    std::vector<TPaintOp> Paint()
    {
        window.painter.ops.clear();
        ed->UpdateView();
        return window.painter.ops;
    }
    static size_t CountOf(const std::vector<TPaintOp>& ops, TPaintOp::Kind kind)
    {
        return size_t(std::count_if(ops.begin(), ops.end(), [kind](const TPaintOp& o) { return o.kind == kind; }));
    }

    CMemoryProfile profile;
    CRecordingCanvasWindow window;
    Recorder switchHeard;
};

// ---- back buffer ----

TEST_F(EditorCanvasTest, BackBufferShowsPasteboardStageOutlineAndGridInsideTheStage)
{
    profile.WriteInt("Views\\Grid", "Show", 1);  // 400-twip grid: a line every 20 pixels
    Start();
    EXPECT_EQ(Px(300, 200), kPasteboard);
    EXPECT_EQ(Px(250, 50), kPasteboard);  // right of the stage: no grid out here
    EXPECT_EQ(Px(5, 5), kWhite);
    for (const POINT corner : {POINT{0, 0}, POINT{199, 0}, POINT{0, 99}, POINT{199, 99}, POINT{100, 0}, POINT{199, 60}})
        EXPECT_EQ(Px(corner.x, corner.y), kOutline) << corner.x << "," << corner.y;
    EXPECT_EQ(Px(20, 50), kGrid);
    EXPECT_EQ(Px(50, 20), kGrid);
    EXPECT_EQ(Px(20, 0), kOutline);   // the grid never covers the outline
    EXPECT_EQ(Px(20, 99), kOutline);
    EXPECT_EQ(Px(0, 40), kOutline);
    EXPECT_EQ(Px(21, 50), kWhite);

    ed->ShowStageBorder(false);
    ed->InvalidateView();
    EXPECT_EQ(Px(0, 0), kWhite);
    EXPECT_EQ(Px(20, 0), kGrid);  // without the border the lines reach the stage's edge
}

TEST_F(EditorCanvasTest, GridBelowOnePixelDrawsNoLinesAndEnds)
{
    profile.WriteInt("Views\\Grid", "Show", 1);
    profile.WriteInt("Views\\Grid", "X-Distance", 80);
    profile.WriteInt("Views\\Grid", "Y-Distance", 80);
    Start();
    ed->SetStageSize(2880, 2880, false);
    ed->SetZoom(10);  // 80 twips at 10 %: 8 screen twips, below one pixel
    ed->InvalidateView();
    const CVGDevice& d = *ed->GetDevice();
    for (int32_t y = 0; y < d.Height(); ++y)
        for (int32_t x = 0; x < d.Width(); ++x)
            ASSERT_NE(Px(x, y), kGrid) << x << "," << y;
}

TEST_F(EditorCanvasTest, RedrawsWhileLockedDrawNothingUntilTheLastUnlock)
{
    Start();
    ed->GetDevice()->FillRect(0, 0, 400, 300, kepColor(1, 2, 3));
    ed->LockRedraw(false);
    ed->LockRedraw(false);
    ed->RedrawRect(RECT{0, 0, 200, 200});       // pixels 0..10
    ed->RedrawRect(RECT{1000, 1000, 1200, 1200});  // pixels 50..60
    EXPECT_EQ(ed->GetDevice()->PixelAt(5, 5) & kRgbMask, 0x010203u);
    ed->LockRedraw(true);
    EXPECT_EQ(ed->GetDevice()->PixelAt(5, 5) & kRgbMask, 0x010203u);
    ed->LockRedraw(true);
    EXPECT_EQ(Px(5, 5), kWhite);    // the union was drawn once
    EXPECT_EQ(Px(30, 30), kWhite);  // it spans both rectangles
    EXPECT_EQ(Px(60, 60), kWhite);  // with a one-pixel margin past pixel 59
    EXPECT_EQ(ed->GetDevice()->PixelAt(61, 61) & kRgbMask, 0x010203u);
}

// ---- the composed picture ----

TEST_F(EditorCanvasTest, PictureIsTheBackBufferItself)
{
    Start();
    const auto ops = Paint();
    ASSERT_EQ(window.painter.pictureWidth, 400);
    ASSERT_EQ(window.painter.picture.size(), 400u * 300u);
    // The painter gets the device's own pixels (it makes them opaque as it copies): no picture
    // is composed in between.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(window.painter.pictureSource), ed->GetDevice()->Bits());
    for (size_t i = 0; i < window.painter.picture.size(); i += 97)
        ASSERT_EQ(window.painter.picture[i], ed->GetDevice()->PixelAt(int32_t(i % 400), int32_t(i / 400))) << i;
    EXPECT_EQ(window.painter.picture[300 + 200 * 400] & kRgbMask, kPasteboard);
    EXPECT_EQ(ops.front().kind, TPaintOp::Begin);
    EXPECT_EQ(ops.back().kind, TPaintOp::End);
    EXPECT_FALSE(window.painting);

    window.painter.refuseFrames = true;  // no memory bitmap: nothing drawn, the window keeps its picture
    EXPECT_TRUE(Paint().empty());
}

TEST_F(EditorCanvasTest, PaintsWhileLockedAreDeferredToOnePaint)
{
    Start();
    window.paints = 0;
    ed->LockRepaint(false);
    ed->UpdateView();
    ed->PaintView(window.painter);  // the window's own paint message meanwhile
    EXPECT_EQ(window.paints, 0);
    EXPECT_EQ(ed->GetRepaintPending(), (RECT{0, 0, 400, 300}));
    window.painter.ops.clear();
    ed->LockRepaint(true);
    EXPECT_EQ(window.paints, 1);
    EXPECT_EQ(window.painter.Count(TPaintOp::Picture), 1u);
    EXPECT_EQ(ed->GetRepaintPending(), MakeEmptyRect());
}

TEST_F(EditorCanvasTest, NoToolDrawsNeitherOutlineNorFeedback)
{
    Start();
    kepCharacterKey* a = Place(0, 1000, 1000);
    a->flags |= 1;
    ed->OnSelectionChanged();
    ASSERT_EQ(ed->GetSelection().size(), 1u);
    const auto ops = Paint();
    EXPECT_EQ(CountOf(ops, TPaintOp::Polygon), 0u);
    EXPECT_EQ(CountOf(ops, TPaintOp::Line), 0u);
    EXPECT_TRUE(FakeToolLog().empty() || FakeToolLog().back().rfind("paint", 0) != 0);
}

TEST_F(EditorCanvasTest, SelectionOutlineFollowsTheInstanceMatrix)
{
    Start();
    ed->SwitchTool(kToolSelection);
    kepCharacterKey* turned = Clip(0)->AddInstance(square, kepMatrix(0.0f, 0.0f, 1.0f, -1.0f, 3000, 1000), kepCxform(), 0, nullptr);
    turned->flags |= 1;
    ed->OnSelectionChanged();
    FakeToolLog().clear();
    auto ops = Paint();
    ASSERT_EQ(CountOf(ops, TPaintOp::Polygon), 1u);
    const TPaintOp& outline = *std::find_if(ops.begin(), ops.end(), [](const TPaintOp& o) { return o.kind == TPaintOp::Polygon; });
    // The square (0, 0)-(1000, 1000) turned a quarter: x' = -y + 3000, y' = x + 1000, in pixels.
    EXPECT_EQ(outline.points, (std::vector<POINT>{{150, 50}, {150, 100}, {100, 100}, {100, 50}}));
    EXPECT_EQ(outline.pen, PickPen(0, true));
    EXPECT_EQ(outline.brush, nullptr);
    EXPECT_EQ(FakeToolLog(), (std::vector<std::string>{"paint 0"}));

    window.focused = false;
    Tool(kToolSelection)->clearFlags = kCapSelectionMarks;  // a tool that draws its own marks
    ops = Paint();
    EXPECT_EQ(CountOf(ops, TPaintOp::Polygon), 0u);
    EXPECT_EQ(CountOf(ops, TPaintOp::Line), 1u);  // its feedback
}

// A placed picture: the editor's hit test, the selection outline, the marquee and the bounds that
// snapping and alignment measure all lie on the pixels the back buffer shows for it.
TEST_F(EditorCanvasTest, PlacedPictureIsHitOutlinedAndMeasuredWhereItIsDrawn)
{
    Start();
    constexpr uint32_t kGreen = 0x00A000;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 40 * 30; ++i)
        rgb.insert(rgb.end(), {0, 0xA0, 0});
    auto image = std::make_unique<kepImage>();
    image->SetData(test_images::EncodePng(rgb.data(), 40, 30, PNG_FORMAT_RGB), kepImage::kPng);
    ASSERT_EQ(image->GetWidth(), 40);
    kepImage* picture = lib->Add(std::move(image));
    kepCharacterKey* key = Clip(0)->AddInstance(picture, Translate(2000, 1000), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();  // the frame's characters read anew, and drawn
    RECT shown{400, 300, 0, 0};  // the pixels of the picture's colour, right and bottom exclusive
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 400; ++x)
            if (Px(x, y) == kGreen)
                shown = RECT{std::min(shown.left, x), std::min(shown.top, y), std::max(shown.right, x + 1),
                             std::max(shown.bottom, y + 1)};
    ASSERT_EQ(shown, (RECT{80, 35, 120, 65}));

    const struct {
        POINT pixel;
        bool hit;
    } clicks[] = {
        {{100, 50}, true}, {{80, 35}, true},  {{119, 35}, true}, {{80, 64}, true},  {{119, 64}, true},
        {{79, 50}, false}, {{120, 50}, false}, {{100, 34}, false}, {{100, 65}, false}, {{125, 70}, false},
    };
    for (const auto& c : clicks)
        EXPECT_EQ(ed->HitTestKeys(c.pixel), c.hit ? key : nullptr) << c.pixel.x << "," << c.pixel.y;

    // The marquee takes it when it encloses the drawn pixels, not when it encloses the area half
    // the picture's size further down and right.
    ed->NetSelect(RECT{2400, 1300, 3200, 1900}, false);
    EXPECT_FALSE(key->IsSelected());
    ed->NetSelect(RECT{1600, 700, 2400, 1300}, false);
    ASSERT_TRUE(key->IsSelected());

    // What snapping and alignment measure of the selection.
    RECT measured{};
    const kepTransformSpec spec{BoundsMode::ExactWithStrokes, kepMatrix()};
    ed->GetSelection().GetBounds(&measured, &spec);
    EXPECT_EQ(measured, (RECT{1600, 700, 2400, 1300}));

    ed->SwitchTool(kToolSelection);
    const auto ops = Paint();
    ASSERT_EQ(CountOf(ops, TPaintOp::Polygon), 1u);
    const TPaintOp& outline = *std::find_if(ops.begin(), ops.end(), [](const TPaintOp& o) { return o.kind == TPaintOp::Polygon; });
    EXPECT_EQ(outline.points, (std::vector<POINT>{{80, 35}, {120, 35}, {120, 65}, {80, 65}}));
}

TEST_F(EditorCanvasTest, TextToolPaintsAfterThePictureIsShown)
{
    Start();
    ed->SwitchTool(kToolText);
    const auto ops = Paint();
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops[ops.size() - 2].kind, TPaintOp::End);
    EXPECT_EQ(ops.back().kind, TPaintOp::Line);
}

TEST_F(EditorCanvasTest, GuidePathsAndRulerGuides)
{
    profile.WriteInt("Views\\Ruler", "Show", 1);
    Start();
    auto guide = std::make_unique<BezierRing>();
    guide->AddNode(0, 0, 3);
    guide->AddNode(200, 0, 1);  // a straight segment's middle point
    guide->AddNode(400, 0, 3);
    guide->AddNode(800, 400, 4);
    guide->AddNode(800, 800, 3);
    const BezierRing* ring = scene->layers[0]->guides.emplace_back(std::move(guide)).get();
    scene->horizontalGuides = {200};
    scene->verticalGuides = {-40, 600};
    ed->OnSelectionChanged();  // the ruler guides come with the frame list
    ed->GetFrameCharacters();
    ed->SetHighlightGuide(ring);
    const auto ops = Paint();
    std::vector<TPaintOp> drawn;
    for (const TPaintOp& o : ops)
        if (o.kind != TPaintOp::Begin && o.kind != TPaintOp::Picture && o.kind != TPaintOp::End)
            drawn.push_back(o);
    ASSERT_EQ(drawn.size(), 7u);
    EXPECT_EQ(drawn[0].points, (std::vector<POINT>{{0, 0}, {20, 0}}));
    EXPECT_EQ(drawn[0].pen, PickPen(4, true));
    EXPECT_EQ(drawn[1].points, (std::vector<POINT>{{20, 0}, {40, 20}, {40, 40}}));
    EXPECT_EQ(drawn[2].points.front(), (POINT{-3, -3}));  // end marks: 60 twips, 3 pixels each way
    EXPECT_EQ(drawn[2].brush, PickBrush(1, true));
    EXPECT_EQ(drawn[3].points.front(), (POINT{37, 37}));
    EXPECT_EQ(drawn[4].points, (std::vector<POINT>{{0, 10}, {400, 10}}));
    EXPECT_EQ(drawn[5].points, (std::vector<POINT>{{-2, 0}, {-2, 300}}));
    EXPECT_EQ(drawn[6].points, (std::vector<POINT>{{30, 0}, {30, 300}}));
    EXPECT_EQ(drawn[6].pen, PickPen(5, true));

    // The same guide is hit within 41 twips at 100 % and snapped to within 220.
    EXPECT_EQ(ed->HitTestGuide(POINT{200, 30}), ring);
    EXPECT_EQ(ed->HitTestGuide(POINT{200, 50}), nullptr);
    ed->GetSnapInfo().options = kSnapGuidePaths;
    EXPECT_EQ(ed->SnapPoint(POINT{10, 5}, kSnapAllOptions), (POINT{10, 0}));
    ed->ShowGuidePaths(false);
    EXPECT_EQ(ed->SnapPoint(POINT{10, 5}, kSnapAllOptions), (POINT{10, 5}));
}

// ---- snapping ----

TEST_F(EditorCanvasTest, SnapPointTriesTheEnabledOptions)
{
    Start();
    TSnapInfo& snap = ed->GetSnapInfo();
    snap.options = 0;
    EXPECT_EQ(ed->SnapPoint(POINT{21, 5}, kSnapAllOptions), (POINT{21, 5}));  // options 0: unchanged
    ed->SetSnapToGrid(true);
    EXPECT_EQ(snap.options, kSnapGrid);
    EXPECT_EQ(ed->SnapPoint(POINT{21, 5}, 0), (POINT{21, 5}));  // mask 0: unchanged
    EXPECT_EQ(ed->SnapPoint(POINT{21, 5}, kSnapAllOptions), (POINT{20, 0}));
    ed->SetGrid(TGridSettings{0xC0C0C0, 800, 800});
    EXPECT_EQ(ed->SnapPoint(POINT{55, 55}, kSnapAllOptions), (POINT{55, 55}));  // 300 twips from the lines

    // Ruler guides come before the grid, and only while they are shown.
    scene->verticalGuides = {1000};
    ed->OnSelectionChanged();
    ed->GetFrameCharacters();
    snap.options = kSnapGrid | kSnapRulerGuides;
    EXPECT_EQ(ed->SnapPoint(POINT{55, 55}, kSnapAllOptions), (POINT{55, 55}));  // ruler hidden
    ed->ShowRuler(true);
    EXPECT_EQ(ed->SnapPoint(POINT{55, 55}, kSnapAllOptions), (POINT{50, 55}));
    ed->SetSnapToGrid(false);
    EXPECT_EQ(snap.options, kSnapRulerGuides);
}

TEST_F(EditorCanvasTest, ObjectsSnapOnlyWhileTheSelectionIsDragged)
{
    Start();
    kepCharacterKey* moving = Place(0, 0, 0);
    Place(0, 1100, 3000);  // its left edge 100 twips right of the moving square's right edge
    moving->flags |= 1;
    ed->OnSelectionChanged();
    ed->SwitchTool(kToolSelection);
    TSnapInfo& snap = ed->GetSnapInfo();
    snap.options = kSnapObjects;
    snap.hcenter = snap.vcenter = false;
    EXPECT_EQ(ed->SnapPoint(POINT{10, 10}, kSnapAllOptions), (POINT{10, 10}));  // no drag
    FakeTool* tool = Tool(kToolSelection);
    tool->dragMode = 1;
    tool->movingSelection = true;
    tool->dragVector = POINT{2, 0};  // dragged 40 twips to the right: 60 twips left to go
    EXPECT_EQ(ed->SnapPoint(POINT{10, 10}, kSnapAllOptions), (POINT{13, 10}));
    EXPECT_EQ(snap.hintKind, kSnapHintLines);
    EXPECT_EQ(snap.edgeLineX.a.x, 1100);
}

TEST_F(EditorCanvasTest, DrawingSnapRecordsTheSplitAndTheSplitUndoesToTheSameBytes)
{
    Start();
    kepShape* drawing = Drawing();  // squares (0, 4000)-(1000, 5000) and (2000, 4000)-(3000, 5000)
    profile.WriteInt("Tools", "Draw As", 0);
    TSnapInfo& snap = StartLineWithDrawingSnap();
    // A vertex first: (990, 4010) lies 14 twips from the corner (1000, 4000).
    EXPECT_EQ(ed->SnapPoint(POINT{49, 200}, kSnapAllOptions), (POINT{50, 200}));
    EXPECT_FALSE(snap.startSplit.IsSet());
    // The middle of the top edge.
    EXPECT_EQ(ed->SnapPoint(POINT{25, 203}, kSnapAllOptions), (POINT{25, 200}));
    EXPECT_EQ(snap.hintKind, kSnapHintPoint);
    EXPECT_EQ(snap.hintPoint, (POINT{25, 200}));
    ASSERT_TRUE(snap.startSplit.IsSet());
    EXPECT_EQ(snap.startSplit.shape, drawing);
    EXPECT_FALSE(snap.endSplit.IsSet());

    const auto before = Bytes();
    const int edges = drawing->EdgeCount();
    const TSplitRecord rec = snap.startSplit;
    ASSERT_TRUE(ed->DoCommand(std::make_unique<CCmdSplitEdge>(rec.shape, rec.path, rec.edge, 500, 4000)));
    EXPECT_EQ(drawing->EdgeCount(), edges + 1);
    const auto split = Bytes();
    for (int round = 0; round < 2; ++round) {
        ClearRecords();
        ASSERT_TRUE(ed->GetCommands().Undo());
        EXPECT_EQ(Bytes(), before);
        EXPECT_EQ(selectHeard.heard.size(), 1u);  // the selection heard of the joined edge
        ASSERT_TRUE(ed->GetCommands().Redo());
        EXPECT_EQ(Bytes(), split);
    }
}

TEST_F(EditorCanvasTest, AShapeDrawnFromTheMiddleOfAnEdgeSplitsItInTheSameUndoStep)
{
    Start();
    kepShape* drawing = Drawing();
    TSnapInfo& snap = StartLineWithDrawingSnap();
    ASSERT_EQ(ed->SnapPoint(POINT{25, 203}, kSnapAllOptions), (POINT{25, 200}));
    ASSERT_TRUE(snap.startSplit.IsSet());
    snap.splitPointStart = POINT{500, 4000};
    scene->SetCurrentLayerIndex(1);  // the drawing's layer
    const auto before = Bytes();
    const int edges = drawing->EdgeCount();
    const size_t undoSteps = ed->GetCommands().GetCount();

    ed->InsertDrawnShape(SolidRect(RECT{500, 3000, 800, 4000}));
    EXPECT_EQ(ed->GetCommands().GetCount(), undoSteps + 1);
    EXPECT_EQ(drawing->EdgeCount(), edges + 1);  // the top edge has a vertex at (500, 4000)
    EXPECT_EQ(drawing->Attached().size(), 1u);
    const auto drawn = Bytes();
    ASSERT_TRUE(ed->GetCommands().Undo());
    EXPECT_EQ(drawing->EdgeCount(), edges);
    EXPECT_EQ(Bytes(), before);
    ASSERT_TRUE(ed->GetCommands().Redo());
    EXPECT_EQ(Bytes(), drawn);

    // Without a point snap nothing is split.
    ASSERT_TRUE(ed->GetCommands().Undo());
    snap.hintKind = kSnapHintNone;
    ed->InsertDrawnShape(SolidRect(RECT{500, 3000, 800, 4000}));
    EXPECT_EQ(drawing->EdgeCount(), edges);
}

// ---- settings and tools ----

TEST_F(EditorCanvasTest, DocumentStartReadsSettingsAndToolOptionsWithBounds)
{
    profile.WriteInt("Views\\Grid", "X-Distance", 10);
    profile.WriteInt("Views\\Grid", "Y-Distance", 5000);
    profile.WriteInt("Tools\\Polygon", "Vertex", 2);
    profile.WriteInt("Tools\\Round Rect", "Radius", 0);
    profile.WriteInt("Tools\\Star", "Vertex", 1000000);
    profile.WriteInt("Tools\\Brush", "Size", -5);
    profile.WriteInt("View\\Snap", "options", 0x7FF);
    Start();
    EXPECT_EQ(ed->GetGridSettings().xDistance, 80);
    EXPECT_EQ(ed->GetGridSettings().yDistance, 800);
    EXPECT_EQ(ed->GetDrawAs(), 1);
    EXPECT_TRUE(ed->AreGuidePathsShown());
    EXPECT_FALSE(ed->IsRulerShown());
    EXPECT_EQ(ed->GetSnapInfo().options, 0x3F);
    ASSERT_EQ(ed->GetTools().GetCount(), kStandardToolCount);
    EXPECT_EQ(Tool(kToolPolygon)->own.polygonVertices, 3);
    EXPECT_EQ(Tool(kToolRoundRect)->own.roundRectRadius, 1);
    EXPECT_EQ(Tool(kToolStar)->own.starVertices, 100);
    EXPECT_EQ(Tool(kToolBrush)->own.brushSize, 1);
    EXPECT_EQ(Tool(kToolEraser)->own.eraserSize, 24);  // the tool's own default
    EXPECT_TRUE(ed->IsDocumentOpen());
    EXPECT_NE(ed->GetCurrentFillStyle(), nullptr);
    EXPECT_EQ(ed->GetDevice()->Width(), 400);
}

TEST_F(EditorCanvasTest, SettingsAreWrittenAsHeldAndOnlyOncePerDocument)
{
    profile.WriteInt("Views\\Grid", "X-Distance", 10);
    profile.WriteInt("Tools\\Polygon", "Vertex", 2);
    Start();
    Tool(kToolStar)->own.starVertices = 7;  // changed in the tool's options meanwhile
    ed->SwitchTool(kToolStar);
    const size_t writesBefore = profile.WriteCount();
    FakeToolLog().clear();
    ed->SaveSettings();
    EXPECT_EQ(FakeToolLog(), (std::vector<std::string>{"off 20"}));  // deactivated first
    EXPECT_EQ(ed->GetCurrentTool(), nullptr);
    const size_t writes = profile.WriteCount() - writesBefore;
    EXPECT_EQ(writes, 20u);
    EXPECT_EQ(profile.ReadString("Views\\Grid", "X-Distance"), "80");
    EXPECT_EQ(profile.ReadString("Tools\\Polygon", "Vertex"), "3");
    EXPECT_EQ(profile.ReadString("Tools\\Star", "Vertex"), "7");
    EXPECT_EQ(profile.ReadString("View\\Snap", "options"), "16");
    EXPECT_FALSE(ed->IsDocumentOpen());
    EXPECT_EQ(ed->GetTools().GetCount(), 0);
    EXPECT_EQ(ed->GetCurrentLineStyle(), nullptr);
    ed->SaveSettings();  // the second clear writes nothing
    EXPECT_EQ(profile.WriteCount() - writesBefore, writes);
}

TEST_F(EditorCanvasTest, SwitchToolNotifiesAndActivatesInOrder)
{
    Start();
    switchHeard.heard.clear();
    FakeToolLog().clear();
    ed->SwitchTool(kToolFreeTransform);
    ed->SwitchTool(kToolLine);
    ed->SwitchTool(kToolLine);   // already current: notified, no activation
    ed->SwitchTool(kToolNone);   // none: the current tool is deactivated
    ed->SwitchTool(99);          // out of range: no tool, nothing activated
    EXPECT_EQ(FakeToolLog(), (std::vector<std::string>{"on 3", "off 3", "on 4", "off 4"}));
    const NotifyArg none = static_cast<NotifyArg>(static_cast<intptr_t>(-1));
    EXPECT_EQ(switchHeard.heard, (std::vector<NotifyArg>{none, 3, 4, 4, none}));
    EXPECT_EQ(ed->GetCurrentTool(), nullptr);
}

TEST_F(EditorCanvasTest, ToolThatClearsTheSelectionOnActivation)
{
    Start();
    kepCharacterKey* a = Place(0, 0, 0);
    a->flags |= 1;
    ed->OnSelectionChanged();
    Tool(kToolOval)->setFlags = kCapClearOnActivate2;
    ed->SwitchTool(kToolLine);
    EXPECT_TRUE(Selected(a));
    ed->SwitchTool(kToolOval);
    EXPECT_FALSE(Selected(a));
}

TEST_F(EditorCanvasTest, ToolsGetTheViewMatrixAndTheWindow)
{
    Start();
    ed->SetZoom(200);
    const kepMatrix expected = ed->GetScreenToLogicalMatrix();
    for (int32_t i = 0; i < ed->GetTools().GetCount(); ++i) {
        EXPECT_EQ(ed->GetTools().GetAt(i)->GetViewMatrix(), expected);
        EXPECT_EQ(ed->GetTools().GetAt(i)->GetCanvasWindow(), &window);
    }
    EXPECT_GT(window.scrollBarUpdates, 0);
    EXPECT_EQ(window.horizontal.maximum, ed->GetScrollExtent().x - 1);
}

}  // namespace
