#pragma once
// The controls with which the user points at a colour: the hue bar (CColorPickerH), the
// saturation/value square (CColorPickerSV), the 19 x 15 palette (CColorSwatch; CColorSwatch2 shows
// the twelve fixed rows and chooses by dragging), the hue selector of the Colors pane
// (CColorSelectorCtrl, a cell grid with a "More Colors..." button) and the "#rrggbb" edit
// (CHexColorEdit). The arithmetic lives in panels/pickermaps.h; each control's Render() gives the
// picture it paints. Dragging grabs the mouse; the pointer is clamped to the control (no cursor
// confinement).
// Thread safety: user-interface thread only.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "panels/gridctrl.h"
#include "panels/pickermaps.h"
#include "app/base/ui/numberedit.h"

// What the hue bar and the saturation/value square share: a picture with a marker that a left
// press and drag sets. The press sends CPN_BEGINDRAG, each point of the drag sets the value and
// sends CPN_CHANGE, the release sends a last CPN_CHANGE.
class CColorDragPicker : public QWidget {
    Q_OBJECT
public:
    explicit CColorDragPicker(QWidget* parent);
    bool IsDragging() const { return m_dragging; }
    // The picture painted.
    virtual QImage Render() const = 0;

signals:
    // CPN_BEGINDRAG, CPN_CHANGE.
    void notify(int code);

protected:
    // Sets the value from the point, sends CPN_CHANGE and repaints.
    virtual void SetFromPoint(QPoint p) = 0;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_dragging = false;
};

class CColorPickerH : public CColorDragPicker {
    Q_OBJECT
public:
    explicit CColorPickerH(QWidget* parent = nullptr);
    void SetHue(int32_t hue);
    int32_t GetHue() const { return m_hue; }
    void SetHorizontal(bool horizontal);
    QImage Render() const override;

protected:
    void SetFromPoint(QPoint p) override;

private:
    int32_t m_hue = 0;
    bool m_horizontal = true;
};

class CColorPickerSV : public CColorDragPicker {
    Q_OBJECT
public:
    explicit CColorPickerSV(QWidget* parent = nullptr);
    void SetHue(int32_t hue, bool redraw = true);
    void SetSaturation(int32_t saturation, bool redraw = true);
    void SetValue(int32_t value, bool redraw = true);
    int32_t GetHue() const { return m_hue; }
    int32_t GetSaturation() const { return m_saturation; }
    int32_t GetValue() const { return m_value; }
    QImage Render() const override;

protected:
    void SetFromPoint(QPoint p) override;

private:
    int32_t m_hue = 0, m_saturation = 255, m_value = 255;
};

class CColorSwatch : public QWidget {
    Q_OBJECT
public:
    explicit CColorSwatch(QWidget* parent = nullptr, int32_t rows = kPaletteRows);
    // The chosen cell's colour; kNoColor when none.
    ColorRef GetColor() const;
    // Chooses the cell of the colour (custom cells win); no notification.
    void SetColor(ColorRef colour);
    void SetHoverSelects(bool on) { m_hoverSelects = on; }
    void FitToCells();
    PaletteCell Chosen() const { return m_chosen; }
    // Between StartCapture and EndCapture (a drag over the palette).
    bool IsDragging() const { return m_captured; }
    void StartCapture();
    void EndCapture();
    QImage Render() const;

signals:
    // CPN_CHANGE whenever the chosen cell changes.
    void notify(int code);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void ChooseFromPoint(QPoint p);

    int32_t m_rows;
    bool m_hoverSelects = true;
    bool m_captured = false;
    PaletteCell m_chosen;
};

// The twelve fixed rows; chooses while dragging and sends a last change on release.
class CColorSwatch2 : public CColorSwatch {
    Q_OBJECT
public:
    explicit CColorSwatch2(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CColorSelectorCtrl : public QWidget, public CGridCtrl {
    Q_OBJECT
public:
    struct COLOR_CELL : CGridCtrl::GridCell {
        void Draw(CGridPainter* dc, CGridCtrl* grid) override;
        ColorRef color = 0;
        std::string name;
    };

    explicit CColorSelectorCtrl(QWidget* parent = nullptr);
    ~CColorSelectorCtrl() override;
    int32_t AddColor(const std::string& name, ColorRef colour);
    void RemoveAllColors();
    COLOR_CELL* GetSelectedCell() const;
    void SetMoreEnabled(bool enabled);
    bool IsMoreEnabled() const { return m_moreEnabled; }
    const RECT& MoreRect() const { return m_more; }
    // The fixed 17 x 17 layout; cells past rows x cols stay empty and invisible.
    void Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft, int32_t marginTop,
                int32_t marginRight, int32_t marginBottom, RECT area) override;
    // The packed colour (with alpha) last accepted in "More Colors...".
    uint32_t CurrentColor() const { return m_current; }
    void SetCurrentColor(uint32_t packed) { m_current = packed; }
    QImage Render() const;

    void RedrawCell(GridCell* cell) override;
    // What the tooltip of a cell says (none: no tooltip); the owner knows what a click does.
    void SetCellToolTip(std::function<QString(const COLOR_CELL& cell)> tip) { m_cellTip = std::move(tip); }
    // The tooltip at a point of the control: its cell's, or "" outside the cells.
    QString ToolTipAt(QPoint point) const;

signals:
    // A hue cell was clicked (the page refilters by it).
    void hueClicked();
    // "More Colors..." was pressed while enabled.
    void moreClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PaintAll(QPainter& painter) const;
    // The laid-out cell under a point, or null.
    const COLOR_CELL* CellAt(QPoint point) const;
    std::vector<std::unique_ptr<COLOR_CELL>> m_cells;
    std::function<QString(const COLOR_CELL&)> m_cellTip;
    bool m_moreEnabled = false;
    bool m_moreHot = false;
    RECT m_more{};
    uint32_t m_current = 0xFF000000u;
};

// "#rrggbb": a change that makes the text invalid beeps and puts the last valid text back; a text
// too long is cut.
class CHexColorEdit : public CSmartEdit {
    Q_OBJECT
public:
    explicit CHexColorEdit(QWidget* parent = nullptr);
    static bool IsValidHexColor(const QString& text);
    // Beeps so far (every refused change beeps once).
    int BeepCount() const { return m_beeps; }

private:
    void OnTextEdited(const QString& text);
    QString m_lastValid;
    int m_lastCursor = 0;
    int m_beeps = 0;
    bool m_inside = false;
};
