#pragma once
// The editor object: the one TShapeEditor of the process. It owns the undo history, the current
// line and fill styles, the canvas back buffer, the view (zoom, scroll origin, extent, stage and
// client sizes), the two redraw lock counters with their deferred rectangles, the grid and ruler
// guides, and the two lazily rebuilt character caches of the current frame (what the frame shows,
// and what of it is selected). Every user-interface part reaches the document through it.
//
// Coordinate spaces: logical twips (the model's, 20 to a pixel at 100 %); screen twips (a canvas
// client pixel times 20), with screen = logical × zoom + origin per axis; canvas pixels (screen
// twips / 20). Every conversion rounds half away from zero.
//
// Seams to the canvas drawing, the canvas window and the tool table (built beside this file):
// the view calls them through TEditorViewHooks, whose members the drawing and tool code fills;
// an empty member does nothing (so the editor works headless and in tests).
//
// Thread safety: user-interface thread only, const functions included; the lock counters are
// plain integers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/canvasports.h"
#include "editor/editorlock.h"
#include "editor/editorsettings.h"
#include "editor/history.h"
#include "editor/snap.h"
#include "editor/tooltable.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"
#include "render/device.h"
#include "render/keptpictures.h"
#include "timeline/charkey.h"

class kepLayer;
class kepFrameClip;
class BezierRing;

// COLORREF layout: red in the lowest byte, then green, then blue.
using COLORREF = uint32_t;

// The model's empty-rectangle marker: left = top = 0x7FFFFFFF, right = bottom = −0x80000000.
// Uniting a rectangle with it gives the rectangle.
RECT MakeEmptyRect();
// True when the rectangle has no area (the marker included).
bool IsRectEmpty(const RECT& r);
// The marker (or any rectangle without area) as (0, 0, 0, 0); any other rectangle unchanged.
RECT ZeroIfEmptyRect(const RECT& r);
// The smallest rectangle holding both; a rectangle without area counts as nothing.
RECT UnionRects(const RECT& a, const RECT& b);
// Each side divided by 20, truncating toward zero.
RECT TwipsRectToPixels(const RECT& r);

// The view as a value: passed to and from the view (documents keep it per movie clip).
struct TViewState {
    double zoom = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    int32_t extentWidth = 3277;
    int32_t extentHeight = 3277;
    int32_t mapMode = 1;
    bool operator==(const TViewState&) const = default;
};

// The grid: colour, and the x and y distances between lines in logical twips.
struct TGridSettings {
    COLORREF color = 0xC0C0C0;
    int32_t xDistance = 400;
    int32_t yDistance = 400;
    bool operator==(const TGridSettings&) const = default;
};

// What the view needs of the drawing code, the canvas window and the tool table. Each member is
// filled by the part that owns the thing; an empty member does nothing.
struct TEditorViewHooks {
    // Renders the logical rectangle into the back buffer: the pixel widening with its margin,
    // the clip, pasteboard, stage and scene (the canvas drawing helper; RedrawRect calls it only
    // outside every redraw lock, with the deferred area already united in).
    std::function<void(const RECT& logical)> renderRect;
    // Paints the canvas window now from the back buffer plus the overlays (PaintView through the
    // window's device context). Empty while there is no canvas window.
    std::function<void()> paintView;
    // Sets one scroll bar of the canvas window: range 0 .. max, page, position.
    std::function<void(bool horizontal, int32_t max, int32_t page, int32_t position, bool redraw)> setScrollBar;
    // Gives every tool of the tool table the screen-to-logical matrix.
    std::function<void(const kepMatrix& screenToLogical)> setToolMatrices;
    // Snapping: adds the edge splits where the last drawn stroke's ends snapped onto the middle
    // of an edge (a point snap), before the stroke joins the drawing.
    std::function<void(TCommandGroup& group)> addSnapSplits;
    // Snapping: whether moves are cut to whole pixels (snap option 0x20).
    std::function<bool()> snapToPixels;
    // Tools: the current tool's transform origin (false without a tool), and setting it back.
    std::function<bool(POINT& origin)> getToolOrigin;
    std::function<void(const POINT& origin)> setToolOrigin;
    // Tools: switches the current tool (0 selection, 1 subselection, 3 free transform).
    std::function<void(int32_t tool)> switchTool;
};

class TShapeEditor;

// The process editor's InvalidateAllInstances (the text-change command's redraw).
void InvalidateAllInstances();

class TShapeEditor : public IEditorRedraw {
public:
    static constexpr int32_t kExtentAt100 = 3277;
    static constexpr int32_t kMinZoomPercent = 10;
    static constexpr int32_t kMaxZoomPercent = 1000;
    static constexpr int32_t kMinStageSize = 10;
    static constexpr int32_t kMaxStageSize = 2880;

    // A free-standing editor (tests); the program uses GetInstance. Not installed as the editor
    // that lock commands act on.
    TShapeEditor();
    ~TShapeEditor() override;
    TShapeEditor(const TShapeEditor&) = delete;
    TShapeEditor& operator=(const TShapeEditor&) = delete;

    // The process's editor, made at the first call and installed with SetEditorRedraw.
    static TShapeEditor* GetInstance();
    // Destroys the process's editor (uninstalling it); the next GetInstance makes a fresh one.
    static void ReleaseInstance();

    // ---- history ----
    TCommands& GetCommands() { return commands_; }
    // The document's change generation, which the history records after every Do, Undo and Redo
    // and checks before Undo and Redo (TCommands::SetGenerationSource): a stamp of the data
    // keeper's library (object types and unique ids, in order) and of the timeline being edited
    // (layers, frame clips, whether they hold a drawing, and every key's object id, matrix,
    // colour transform, centre, colour mode, tint, clip depth, name and filter count). Selection
    // marks are not part of it.
    uint64_t DocumentGeneration() const;
    // The command through TCommands::SafeDo: a group that throws half way is undone again, so
    // its opening locks are released, and the failure is logged rather than passed on.
    bool DoCommand(TCommandPtr command);
    // A compound edit built by `build` inside the standard bracket ("Select" locked, redraw
    // locked) and handed to the history; a build that throws half way is undone, its locks
    // released, and logged. A group of the bracket alone is dropped. True when recorded.
    bool RunBracketedEdit(std::uint32_t nameId, const std::function<void(TCommandGroup&)>& build)
    {
        return RunSelectGroup(nameId, build);
    }

    // ---- coordinates ----
    POINT ScreenToLogical(const POINT& screenTwips) const;
    RECT ScreenToLogical(const RECT& screenTwips) const;
    POINT LogicalToScreen(const POINT& logical) const;
    RECT LogicalToScreen(const RECT& logical) const;
    kepMatrix GetScreenToLogicalMatrix() const;
    kepMatrix GetLogicalToScreenMatrix() const;
    int32_t GetZoomPercent() const;
    double GetZoom() const { return zoom_; }
    double GetOriginX() const { return originX_; }
    double GetOriginY() const { return originY_; }

    // ---- sizes, colours, small accessors ----
    POINT GetCanvasSize() const { return POINT{clientWidth_, clientHeight_}; }
    POINT GetScrollExtent() const { return POINT{extentWidth_, extentHeight_}; }
    POINT GetStageSize() const { return POINT{stageWidth_, stageHeight_}; }
    COLORREF GetReferenceColor() const { return backgroundColor_; }
    COLORREF GetPasteboardColor() const { return pasteboardColor_; }
    // The back buffer (owned here: the view sizes it with the client area and shifts it on
    // scrolling; the canvas drawing helper paints into it).
    CVGDevice* GetDevice() { return device_.get(); }
    // The pictures of filtered placements the back buffer keeps between its drawings (its budget
    // follows the client area: KeptPictures::BudgetForView).
    KeptPictures& GetKeptPictures() { return keptPictures_; }
    const TGridSettings& GetGridSettings() const { return grid_; }
    void SetGrid(const TGridSettings& grid);
    void ShowGrid(bool show);
    bool IsGridShown() const { return gridShown_; }
    bool IsGridConstrained() const { return gridConstrain_; }
    void SetGridConstrain(bool constrain) { gridConstrain_ = constrain; }
    void ShowStageBorder(bool show);
    bool IsStageBorderShown() const { return stageBorderShown_; }
    bool IsRulerShown() const { return rulerShown_; }
    void ShowRuler(bool show) { rulerShown_ = show; }
    bool AreGuidePathsShown() const { return guidePathsShown_; }
    void ShowGuidePaths(bool show) { guidePathsShown_ = show; }
    // Stores the stage colour; redraws when it changed and redraw is set.
    void SetBackgroundColor(COLORREF color, bool redraw);
    // The object under the mouse that tools highlight (non-owning: a character of the frame
    // list); stores it and repaints.
    void SetHighlight(kepCharacter* highlight);
    kepCharacter* GetHighlight() const { return highlight_; }
    bool IsPreviewRunning() const { return previewRunning_; }
    void SetPreviewRunning(bool running) { previewRunning_ = running; }
    bool IsDocumentOpen() const { return documentOpen_; }
    void SetDocumentOpen(bool open) { documentOpen_ = open; }
    int32_t GetDrawAs() const { return drawAs_; }
    void SetDrawAs(int32_t drawAs) { drawAs_ = drawAs; }
    int32_t GetMapMode() const { return mapMode_; }

    // Current styles: null until a document starts (NewDocumentStyles). With exactly one selected
    // part they answer for the part instead (editor/drawcmds.cpp): the line style of its first
    // path that has one, the fill of its first edge with a fill (fill 0 before fill 1), or null.
    kepLineStyle* GetCurrentLineStyle();
    kepFillStyle* GetCurrentFillStyle();
    // The editor's own current styles, whatever is selected (what new shapes take).
    kepLineStyle* GetEditorLineStyle() const { return currentLineStyle_.get(); }
    kepFillStyle* GetEditorFillStyle() const { return currentFillStyle_.get(); }
    kepLineStyle* GetPageLineStyle() const { return pageLineStyle_.get(); }
    kepFillStyle* GetPageFillStyle() const { return pageFillStyle_.get(); }
    // Fresh current styles (20-twip black line, solid red fill) and fresh page styles.
    void NewDocumentStyles();

    // Ruler guides (logical positions), copied from the edited movie clip with the frame list.
    const std::vector<int32_t>& GetHorizontalGuides() const { return horizontalGuides_; }
    const std::vector<int32_t>& GetVerticalGuides() const { return verticalGuides_; }

    // The current layer of the edited movie clip (data keeper), or null.
    kepLayer* GetCurrentLayer() const;
    // The current layer exists, is visible and is not locked (faded: its characters are shown
    // ghosted and not editable).
    bool IsCurrentLayerEditable() const;
    // The current layer has a frame clip at the current frame and is editable.
    bool CanEditCurrentFrame() const;

    // ---- view ----
    void SetClientSize(int32_t width, int32_t height);
    void SetStageSize(int32_t width, int32_t height, bool redraw);
    void SetZoomAt(int32_t percent, int32_t x, int32_t y);
    void SetZoom(int32_t percent);
    void ZoomIn(int32_t x, int32_t y);
    void ZoomOut(int32_t x, int32_t y);
    // Zooms and scrolls so that the logical rectangle fills the view; a rectangle without width
    // or height changes nothing.
    void ZoomToRect(const RECT& logical);
    void ZoomToStage();
    // Null: the fit state of the current map mode.
    void SetViewState(const TViewState* state, bool repaint);
    TViewState GetViewState() const;
    TViewState GetFitViewState(int32_t mapMode) const;
    void CenterStage();
    void ScrollHorz(int32_t dx);
    void ScrollVert(int32_t dy);
    void ScrollBy(int32_t dx, int32_t dy);
    void OnHScroll(int32_t dx);
    void OnVScroll(int32_t dy);
    void EnsureVisible(const RECT& logical);
    // Clamps the origins into the scroll ranges; true when either moved.
    bool ClampScroll();
    void UpdateToolMatrices();
    void UpdateHScrollBar(bool redraw);
    void UpdateVScrollBar(bool redraw);
    // Scroll ranges of the origin (screen twips) and the position the scroll bars show (pixels).
    double GetScrollMin(bool horizontal) const;
    double GetScrollMax(bool horizontal) const;
    int32_t GetScrollPosition(bool horizontal) const;

    // ---- redraw control ----
    void LockRedraw(bool unlock) override;
    void LockRepaint(bool unlock) override;
    int32_t GetRedrawLockCount() const { return redrawLockCount_; }
    int32_t GetRepaintLockCount() const { return repaintLockCount_; }
    const RECT& GetRedrawPending() const { return redrawPending_; }
    const RECT& GetRepaintPending() const { return repaintPending_; }
    // Deferred while locked; otherwise renders the rectangle (with what was deferred) into the
    // back buffer.
    void RedrawRect(const RECT& logical);
    void InvalidateView();
    void UpdateView();
    // Marks the selection cache dirty (also what the selection commands call as a full redraw).
    void InvalidateSelection();
    void SetNeedsFullRedraw() { InvalidateSelection(); }
    // Redraws the bounds of every frame character one by one inside one redraw and repaint lock.
    void InvalidateAllInstances();

    // ---- selection model ----
    kepCharacterList& GetFrameCharacters();
    kepCharacterList& GetSelection();
    bool IsFrameListDirty() const { return frameDirty_; }
    // The placed text being edited in place is left out of the frame's characters, so that the
    // canvas shows only the edit's own picture of it (a text effect would otherwise draw its bent
    // copy around the flat edit box). Null puts it back. Non-owning: compared, never followed.
    void SetKeyEditedInPlace(const kepCharacterKey* key);
    const kepCharacterKey* GetKeyEditedInPlace() const { return keyEditedInPlace_; }
    bool IsSelectionDirty() const { return selectionDirty_; }
    // Frame list dirty, redraw, selection dirty, "Select" notified.
    void OnSelectionChanged();
    void SetOnionSkin(int32_t mode);
    // Adds to the group the commands that unselect everything but the two kept items.
    void AddUnselectAll(TCommandGroup& group, kepCharacterKey* keepKey, kepShape* keepPart);
    void UnselectAll();
    void SelectKeys(const kepCharacterList& list);
    void SelectKey(kepCharacterKey* key, bool add);
    // part: a new shape not yet attached (owned by the call) or one already attached.
    void SelectShapePart(kepShape* container, std::unique_ptr<kepShape> part, bool cut, bool add);
    void NetSelect(const RECT& logical, bool add);
    void SelectByArea(kepShape& area, bool add);
    void SelectAtPoint(const POINT& pixel, bool add);
    void SelectNext();
    void SelectPrevious();
    kepCharacter* HitTestFrame(const POINT& pixel);
    kepCharacterKey* HitTestKeys(const POINT& pixel);
    // 3 over a selected part, 2 over an unselected drawn region, 1 over an instance, 0 otherwise.
    int32_t HitTestKind(const POINT& pixel);

    // ---- drawn shapes and transforms (editor/drawcmds.cpp) ----
    // Puts a creation tool's shape into the current frame: attached to the frame's drawing as a
    // selected part (Draw As 0) or as a new shape-clip instance (any other value). Discarded
    // without a frame to draw in, without styles or without paths.
    void InsertDrawnShape(std::unique_ptr<kepShape> shape, int32_t unused = 0);
    // The matrix applied to every selected part and instance, one undo step.
    void TransformSelection(const kepMatrix& m);
    // Moves the selection, or (copy) leaves it and moves a selected duplicate: the Selection
    // tool's copy, CopyMoveSelection with TKeyObjectCopy::kShare.
    void MoveSelection(int32_t dx, int32_t dy, bool copy);
    // What a duplicated instance places: the library object of its source, shared (the Selection
    // tool's Ctrl drag; objects the key copy makes anew, such as a text, enter the library), or a
    // copy of its own added to the library (the Free Transform tool's; a group's inner objects
    // are copied too).
    enum class TKeyObjectCopy { kShare, kOwn };
    // The name of a library object's copy from its source's name (kOwn copies; the tool gives
    // names no object of the library uses yet). It may take a symbol number from the library's
    // counter; the step records the counter's change.
    using TCopyNamer = std::function<std::string(const std::string& sourceName)>;
    // One undo step "Insert Instance(s)": the selected parts and instances stay where they are,
    // unselected; their duplicates, moved by (dx, dy) twips, are inserted and selected. Every
    // library object the duplicates bring enters the library through the step, so undo takes it
    // out again. Each kOwn copy (a group's inner copies too) is named by `name` (none: the
    // source's name).
    void CopyMoveSelection(int32_t dx, int32_t dy, TKeyObjectCopy objects, const TCopyNamer& name = {});
    // Absolute scale and axis angles (degrees) of one item, relative ones of several.
    void SetSelectionTransform(float scaleX, float scaleY, float angleY, float angleX);
    // Of exactly one selected item; otherwise 1, 1, 0, 0.
    void GetSelectionTransform(float& scaleX, float& scaleY, float& angleY, float& angleX);
    POINT GetSelectionPosition();
    POINT GetSelectionSize();
    // Cuts the eraser outline out of every drawing of the frame.
    void EraseByShape(kepShape& eraser);
    // Gives the selected parts the fill (null: none); with nothing selected, the current style.
    void ApplyFillStyle(const kepFillStyle* fill);
    // The fill last applied to a selection (a copy), or null.
    const kepFillStyle* GetAppliedFillStyle() const { return appliedFillStyle_.get(); }

    // ---- seams ----
    TEditorViewHooks& GetViewHooks() { return hooks_; }

    // Drawing (canvas drawing helper)
    // (pens and brushes table, DrawStage, DrawGrid, DrawScene, PaintView, CopyBackBuffer go here;
    // the helper fills hooks_.renderRect and hooks_.paintView)
    // ---- drawing the canvas (editor/editorcanvas.cpp) ----
    // Overlay pen i (0 to 5) or brush i (0 to 2) as the canvas's keyboard focus picks it (+6 or +3
    // without the focus); higher indexes name their table entry; null outside the table.
    const TPenSpec* GetPen(int32_t index) const;
    const TBrushSpec* GetBrush(int32_t index) const;
    // The canvas window has the keyboard focus (false without a window).
    bool HasCanvasFocus() const;
    // Installs the drawing, painting, scroll-bar and tool-matrix hooks (InitDocument and
    // SetToolsWindow do it; until then the editor draws nothing).
    void InstallCanvasHooks();
    // Renders a logical rectangle into the back buffer now: widened to whole pixels with a
    // one-pixel margin, clipped, pasteboard, stage, scene.
    void RenderRect(const RECT& logical);
    void DrawStage();
    void DrawGrid();
    void DrawScene(const RECT& logical);
    // Composes the window's picture: the back buffer (shown opaque), guide paths, selection
    // outline, the current tool's feedback, ruler guides.
    void PaintView(IOverlayPainter& painter);
    void DrawGuidePath(IOverlayPainter& painter, const BezierRing& path);
    void DrawSelectionOutline(IOverlayPainter& painter);
    void DrawRulers(IOverlayPainter& painter);
    // The whole back buffer, opaque, at (x, y).
    void CopyBackBuffer(IOverlayPainter& painter, int32_t x, int32_t y);
    // The guide path drawn with the highlight pen (non-owning: a guide of the current layer), or null.
    void SetHighlightGuide(const BezierRing* guide) { highlightGuide_ = guide; }
    // The logical-to-pixel matrix the overlays are drawn with (the logical-to-screen one ÷ 20).
    kepMatrix GetLogicalToPixelMatrix() const;

    // Snapping
    // (TSnapInfo, SnapPoint and its parts, SetSnapToGrid, splitting edges go here)
    // ---- snapping (editor/editorsnap.cpp) ----
    TSnapInfo& GetSnapInfo() { return snap_; }
    void SetSnapToGrid(bool on);
    // The canvas pixel point pulled by the first snap (options AND mask) that takes it: guide
    // paths, ruler guides, grid, objects, drawing, pixels; the input when none does.
    POINT SnapPoint(const POINT& pixel, int32_t mask);
    TSnapResult SnapToGrid(const POINT& logical) const;
    TSnapResult SnapToRulerGuides(const POINT& logical) const;
    TSnapResult SnapToObjects(const POINT& logical);
    struct TDrawingSnapResult {
        POINT point{};
        kepShape* shape = nullptr;  // non-owning: the drawing shape snapped to
    };
    TDrawingSnapResult SnapToDrawing(const POINT& logical);
    struct TGuidePointResult {
        POINT point{};
        const BezierRing* path = nullptr;  // non-owning: a guide of the current layer
    };
    TGuidePointResult NearestGuidePoint(const POINT& logical) const;
    // The current layer's guide path within 41 / zoom twips of the point (the layer must be
    // visible and unlocked), or null.
    const BezierRing* HitTestGuide(const POINT& logical) const;

    // Settings and tools
    // (tool table, cursors, canvas window, GetCurrentTool, SetToolsWindow, SwitchTool,
    // InitDocument, SaveSettings go here; the helper fills hooks_.setScrollBar and
    // hooks_.setToolMatrices)
    // ---- settings and tools (editor/editortools.cpp) ----
    CToolTable& GetTools() { return tools_; }
    IEditorTool* GetCurrentTool() const { return tools_.GetCurrent(); }
    int32_t GetCurrentToolId() const { return tools_.GetCurrentIndex(); }
    // Gives every tool the canvas window (not owned; null for none), then keeps it.
    void SetToolsWindow(ICanvasWindow* window);
    ICanvasWindow* GetCanvasWindow() const { return canvasWindow_; }
    // Starts the editor for a document: styles, caches, history, settings, back buffer, tools.
    void InitDocument();
    // Ends it: deactivates the tool, writes the settings, drops styles, caches and tools. Only
    // while a document is open, so one document writes its settings once.
    void SaveSettings();
    // The tools from the factory in id order, with their remembered options from the profile.
    void CreateTools();
    // Makes the tool current (-1: none).
    void SwitchTool(int32_t id);
    const TToolSettings& GetToolSettings() const { return toolSettings_; }

    // (members of the drawing, snapping and tool parts)
    TSnapInfo snap_;
    CToolTable tools_;
    ICanvasWindow* canvasWindow_ = nullptr;  // non-owning: the canvas window, which outlives the editor's use of it
    const BezierRing* highlightGuide_ = nullptr;  // non-owning: a guide path of the current layer
    TToolSettings toolSettings_;

private:
    void SelectionWalk(bool forward);
    // Builds a selection group inside the standard bracket ("Select" locked, redraw locked) and
    // hands it to the history. A group of the bracket alone is dropped (no undo entry); a build
    // that fails half way is undone, locks included, and logged. True when recorded.
    bool RunSelectGroup(std::uint32_t nameId, const std::function<void(TCommandGroup&)>& build);
    RECT ClientLogicalRect() const;
    double ClampOrigin(double origin, bool horizontal) const;
    void RedrawPixelColumns(int32_t from, int32_t to);
    void RedrawPixelRows(int32_t from, int32_t to);

    bool previewRunning_ = false;
    std::unique_ptr<kepLineStyle> currentLineStyle_;
    std::unique_ptr<kepFillStyle> currentFillStyle_;
    std::unique_ptr<kepLineStyle> pageLineStyle_;
    std::unique_ptr<kepFillStyle> pageFillStyle_;
    TCommands commands_;
    KeptPictures keptPictures_;  // before device_: the device points to it
    std::unique_ptr<CVGDevice> device_;
    double zoom_ = 1.0;
    double originX_ = 0.0;
    double originY_ = 0.0;
    int32_t extentWidth_ = kExtentAt100;
    int32_t extentHeight_ = kExtentAt100;
    int32_t stageWidth_ = 400;
    int32_t stageHeight_ = 300;
    int32_t clientWidth_ = 400;
    int32_t clientHeight_ = 300;
    COLORREF backgroundColor_ = 0xFFFFFF;
    kepCharacter* highlight_ = nullptr;  // non-owning: a character of frameCharacters_
    bool guidePathsShown_ = true;
    int32_t mapMode_ = 1;
    int32_t redrawLockCount_ = 0;
    RECT redrawPending_ = MakeEmptyRect();
    int32_t repaintLockCount_ = 0;
    RECT repaintPending_ = MakeEmptyRect();
    TGridSettings grid_;
    bool gridShown_ = false;
    bool gridConstrain_ = false;
    std::vector<int32_t> horizontalGuides_;
    std::vector<int32_t> verticalGuides_;
    bool rulerShown_ = true;
    bool stageBorderShown_ = true;
    COLORREF pasteboardColor_ = 0xDDDDDD;
    kepCharacterList frameCharacters_;
    bool frameDirty_ = true;
    const kepCharacterKey* keyEditedInPlace_ = nullptr;  // non-owning: a key of the document, compared only
    kepCharacterList selection_;
    bool selectionDirty_ = true;
    int32_t drawAs_ = 0;
    bool documentOpen_ = false;
    TEditorViewHooks hooks_;
    std::unique_ptr<kepFillStyle> appliedFillStyle_;
};
