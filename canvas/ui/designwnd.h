#pragma once
// The canvas window: a scroll area whose viewport shows the editor's view. The editor owns the
// picture (back buffer, zoom, scroll origin, overlays); the window paints it in its paint event
// (the editor's PaintView through a CQtOverlayPainter), keeps the scroll bars in step with the
// editor, turns scroll-bar actions into editor scrolls and gives the editor its client size.
// Nothing is drawn outside the paint event: when the editor asks to paint now, the window asks
// Qt for a repaint instead.
//
// Input is the canvas engine's: every input event of the window and its viewport is first
// offered to the input sink (see SetInputSink); what the sink leaves gets Qt's default
// handling (scroll-bar keys and the plain wheel scroll through the same path as the bars).
// Thread safety: none; user-interface thread only.

#include <QAbstractScrollArea>

#include <cstdint>
#include <optional>

#include "editor/canvasports.h"
#include "model/wintypes.h"

class TShapeEditor;
class CQtOverlayPainter;

// Where the canvas window's input goes first (the canvas engine's message translation).
class ICanvasInputSink {
public:
    virtual ~ICanvasInputSink() = default;
    // One input event (mouse, key, wheel, focus-independent input method, context menu, drops)
    // received by `receiver`, the window or its viewport. True when the sink took it: the
    // window then does nothing more with it.
    virtual bool CanvasInput(QWidget* receiver, QEvent* event) = 0;
};

class CDesignWnd : public QAbstractScrollArea, public ICanvasWindow {
    Q_OBJECT
public:
    // Scroll-bar line step, in pixels.
    static constexpr int32_t kLineStep = 10;

    explicit CDesignWnd(QWidget* parent = nullptr);
    ~CDesignWnd() override;

    // The editor shown (not owned: the process's editor, which outlives the window); null for
    // none. A new editor starts a view at once (InitView).
    void SetEditor(TShapeEditor* editor);
    TShapeEditor* Editor() const { return editor_; }

    // On a new or opened document: gives the editor this window, the viewport's size and the fit
    // view of the stage, then repaints. Painting and sizing do nothing before the first call.
    void InitView();
    bool IsInitialised() const { return initialised_; }
    // Places the stage in the middle of the viewport at the present zoom. The view InitView starts
    // is placed so too. Until the user scrolls or zooms, every later size of the window places the
    // stage in its middle again (a window manager sizes the window after it was shown); after
    // that, a new size keeps the user's view.
    void CenterStage();

    // The window the editor's tools are given at InitView (not owned; null: this window). The
    // canvas input glue gives its fuller canvas window here.
    void SetToolsWindow(ICanvasWindow* window) { toolsWindow_ = window; }
    ICanvasWindow* ToolsWindow() { return toolsWindow_ != nullptr ? toolsWindow_ : this; }

    // The input sink (not owned; null for none: Qt's default handling only).
    void SetInputSink(ICanvasInputSink* sink) { sink_ = sink; }
    ICanvasInputSink* InputSink() const { return sink_; }

    // The client rectangle: the viewport in its own pixels.
    RECT ClientRect() const;
    // Repaints the client rectangle part (null: all) at the next paint.
    void Invalidate(const RECT* client = nullptr);

    // ---- ICanvasWindow ----
    // Range minimum .. maximum with a page of `page` (the last position is maximum − page + 1).
    void SetScrollBar(bool vertical, const TScrollBarState& state, bool redraw) override;
    bool HasKeyboardFocus() const override;
    // Always null: outside the paint event a repaint is asked for instead; inside it (asked
    // again while the editor paints) nothing more is needed. The paint event hands its painter
    // to the editor's PaintView itself.
    IOverlayPainter* BeginPaint() override;
    void EndPaint(IOverlayPainter* painter) override;

    // Times the viewport was painted from the editor (for tests of repainting).
    int64_t PaintCount() const { return paintCount_; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool OfferInput(QWidget* receiver, QEvent* event);
    void SizeEditor();
    void RepaintOnFocusChange();

    TShapeEditor* editor_ = nullptr;  // non-owning: see SetEditor
    ICanvasInputSink* sink_ = nullptr;  // non-owning: see SetInputSink
    ICanvasWindow* toolsWindow_ = nullptr;  // non-owning: see SetToolsWindow
    CQtOverlayPainter* painting_ = nullptr;  // non-owning: the paint event's painter while it runs
    bool initialised_ = false;
    // The view (zoom and origin) as the window last placed the stage; none once the view was
    // moved from there (by the user), when a new size keeps it.
    struct PlacedView {
        double zoom = 1.0;
        double originX = 0.0;
        double originY = 0.0;
        bool operator==(const PlacedView&) const = default;
    };
    std::optional<PlacedView> placed_;
    PlacedView EditorView() const;
    int32_t settingBars_ = 0;  // SetScrollBar in progress: bar changes are the editor's own
    int64_t paintCount_ = 0;
};
