#pragma once
// The tools as the editor sees them: an abstract tool with what the editor asks of it (the view
// matrix, the capability query, activation, painting its feedback, its drag state and its
// remembered options), the tool table that owns them by id, and the one factory hook through
// which the canvas folder supplies the 23 tools.
// Thread safety: user-interface thread only, const functions included.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "editor/editorsettings.h"
#include "model/valuetypes.h"
#include "model/wintypes.h"

class IOverlayPainter;
class ICanvasWindow;

// Tool ids: the index in the table, fixed for the whole program.
enum TToolId : int32_t {
    kToolNone = -1,
    kToolSelection = 0,
    kToolSubselection = 1,
    kToolLasso = 2,
    kToolFreeTransform = 3,
    kToolLine = 4,
    kToolOval = 5,
    kToolRect = 6,
    kToolPencil = 7,
    kToolPen = 8,
    kToolBrush = 9,
    kToolEraser = 10,
    kToolInkBottle = 11,
    kToolPaintBucket = 12,
    kToolGradientTransform = 13,
    kToolLine2 = 14,
    kToolZoomIn = 15,
    kToolZoomOut = 16,
    kToolHand = 17,
    kToolPolygon = 18,
    kToolRoundRect = 19,
    kToolStar = 20,
    kToolEyedropper = 21,
    kToolText = 22,
};
inline constexpr int32_t kStandardToolCount = 23;

// Capability flags a tool answers the capability query with.
inline constexpr uint32_t kCapSelectionMarks = 0x10;    // the editor draws the selection outline
inline constexpr uint32_t kCapClearOnPress = 0x40;      // every press clears the selection first
inline constexpr uint32_t kCapClearOnActivate = 0x80;   // becoming current clears the selection
inline constexpr uint32_t kCapClearOnActivate2 = 0x100;

// One tool. The canvas's tool base implements it.
class IEditorTool {
public:
    virtual ~IEditorTool() = default;

    // Maps canvas pixels × 20 to logical twips; the editor sets it whenever the view changes.
    virtual void SetViewMatrix(const kepMatrix& m) { viewMatrix_ = m; }
    const kepMatrix& GetViewMatrix() const { return viewMatrix_; }
    // The canvas window the tool draws on (not owned), or null.
    virtual void SetCanvasWindow(ICanvasWindow* window) { window_ = window; }
    ICanvasWindow* GetCanvasWindow() const { return window_; }

    // The capability query: the asker presets the flags, the tool sets or clears bits.
    virtual void QueryCapabilities(uint32_t& flags) { (void)flags; }
    // Becoming current (true) or ceasing to be (false).
    virtual void Activate(bool active) { (void)active; }
    // Draws the tool's feedback over the picture of the canvas.
    virtual void Paint(IOverlayPainter& painter) { (void)painter; }
    // The text tool while it edits a text in place.
    virtual bool IsEditingInPlace() const { return false; }

    // Drag state: the current drag mode (0 = no drag) and the dragged distance in canvas pixels
    // (current point minus press point).
    virtual int32_t GetDragMode() const { return 0; }
    virtual POINT GetDragVector() const { return POINT{}; }
    // Whether the tool is moving the selection during its drag (Selection and Free Transform).
    virtual bool IsMovingSelection() const { return false; }
    // The centre the tool transforms about (logical twips).
    virtual POINT GetTransformOrigin() const { return POINT{}; }

    // The remembered options of the RoundRect, Polygon, Star, Brush and Eraser tools: the tool
    // answers with the settings it holds (its own fields filled in, the others as given) and
    // takes the fields that concern it. Other tools keep the base, which answers nothing.
    virtual std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const
    {
        (void)others;
        return std::nullopt;
    }
    virtual void SetRememberedOptions(const TToolSettings& settings) { (void)settings; }

private:
    kepMatrix viewMatrix_;
    ICanvasWindow* window_ = nullptr;  // non-owning: the canvas window, which outlives the tools
};

// The tools by id (the index). Room grows by 10 as tools are added.
class CToolTable {
public:
    CToolTable() { items_.reserve(10); }
    ~CToolTable() noexcept = default;
    CToolTable(const CToolTable&) = delete;
    CToolTable& operator=(const CToolTable&) = delete;

    // Appends the tool; returns its id.
    int32_t Add(std::unique_ptr<IEditorTool> tool);
    // The tool at index; null when index is out of range.
    IEditorTool* GetAt(int32_t index) const;
    int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
    size_t GetCapacity() const { return items_.capacity(); }
    // Stores index as current (also when out of range); returns the tool or null.
    IEditorTool* SetCurrent(int32_t index);
    int32_t GetCurrentIndex() const { return current_; }
    IEditorTool* GetCurrent() const { return GetAt(current_); }
    // Deletes every tool; no tool is current.
    void DeleteAll();

private:
    std::vector<std::unique_ptr<IEditorTool>> items_;
    int32_t current_ = kToolNone;
};

// Builds the tools in id order (the canvas folder installs the factory of the 23 tools; tests
// install fakes). Without a factory the editor has no tools.
using ToolFactory = std::vector<std::unique_ptr<IEditorTool>> (*)();
void SetToolFactory(ToolFactory factory);
ToolFactory GetToolFactory();
