#pragma once
// The Colors pane: CColorSchemePage (the hue selector, the category list and the scheme strip),
// CColorSchemeItemListCtrl (one item of four circles per scheme; hovering a circle for 200 ms
// previews its colour on the selected object, a click applies it as one undo step) and
// CColorProperBar (the page with the eyedropper and the last-colour button: dragging from the
// eyedropper picks the colour under the pointer, from our windows or, on X11, the screen; releasing
// outside the eyedropper applies it opaque as one undo step, Esc, a right press or a release on
// the eyedropper put the previous colour back; "More Colors..." opens the advanced dialog, whose
// changes are previewed and whose OK is one undo step). The page follows the "Select" subject:
// its controls are enabled exactly while the selection is colourable (panels/colorapply.h).
// Thread safety: user-interface thread only.

#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "panels/colorapply.h"
#include "panels/colorscheme.h"
#include "panels/ui/celllistctrl.h"
#include "panels/ui/colorpickers.h"

class CObserver;
class IScreenColorPicker;

class CColorSchemeItemListCtrl : public CHorizontalListCtrl {
    Q_OBJECT
public:
    static constexpr int kHoverDelayMs = 200;

    explicit CColorSchemeItemListCtrl(QWidget* parent = nullptr);
    ~CColorSchemeItemListCtrl() override;
    void SetSchemes(const std::vector<ColorScheme>& schemes);
    int HoverItem() const { return m_hoverItem; }
    int HoverCircle() const { return m_hoverCircle; }
    int ChosenItem() const { return m_chosenItem; }
    int ChosenCircle() const { return m_chosenCircle; }
    ColorRef SchemeColor(int item, int circle) const;
    // Viewport point of the centre of an item's circle (for tests and tooltips).
    QPoint CircleCentre(int item, int circle) const;
    // The (item, circle) under the mouse changed; (-1, -1) when none.
    virtual void OnHoverCircle(int item, int circle);
    // The preview hovering shows its colours through (null: none, hovering previews nothing).
    void SetPreview(CColorPreview* preview) { m_preview = preview; }
    // The scroll bar that shows the strip's scroll state and scrolls it (the page's, not owned;
    // null: none). It stays shown, disabled while nothing scrolls.
    void SetScrollBar(QScrollBar* bar);

signals:
    // A scheme circle was clicked (COLORREF).
    void colorClicked(uint32_t colour);

protected:
    // The scroll state of the strip's bar (TListGeometry::BarScrollInfo).
    void RecalcLayout() override;
    void ScrollStateChanged() override;
    void DrawItem(QPainter& painter, int index, const QRect& cell) override;
    // Every scheme's tip says what pointing and clicking do.
    bool GetItemTipText(int index, QString& text) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnHoverTimer();
    // The item's circles on a transparent picture of the cell's size.
    QImage PaintItem(int index, QSize size, qreal ratio, int emphasised) const;
    std::vector<std::array<ColorRef, 4>> m_records;
    // Pictures of items drawn before (the anti-aliased circles cost far more than a copy), by
    // index; dropped with the schemes and when too many are kept.
    struct CachedItem {
        QImage image;
        int emphasised = -1;
        bool enabled = true;
    };
    std::unordered_map<int, CachedItem> m_cache;
    int m_hoverItem = -1, m_hoverCircle = -1;
    int m_chosenItem = -1, m_chosenCircle = -1;
    QTimer m_hoverTimer;
    int m_timerItem = -1, m_timerCircle = -1;
    CColorPreview* m_preview = nullptr;  // the page's (owned by the page)
    QPointer<QScrollBar> m_bar;          // the page's
    bool m_syncingBar = false;           // the bar is being set from the strip's state
};

class CColorSchemePage : public QWidget {
    Q_OBJECT
public:
    explicit CColorSchemePage(QWidget* parent = nullptr);
    ~CColorSchemePage() override;
    // The hue cells and categories from the catalogue, then every scheme.
    void FillFilters();
    void FillSchemes(const std::string& hue, const std::string& category);
    // Enables the controls exactly while the selection is colourable.
    virtual void UpdateControls();

    CColorSelectorCtrl* Selector() const { return m_selector; }
    QComboBox* Categories() const { return m_categories; }
    CColorSchemeItemListCtrl* Strip() const { return m_strip; }
    // The strip's horizontal scroll bar (control 1149), under the strip.
    QScrollBar* StripScrollBar() const { return m_stripBar; }
    // The pane's preview: the strip's hover and the advanced colour dialog show through it.
    CColorPreview& Preview() { return m_preview; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnCategoryChanged(int index);
    void OnHueClicked();
    CColorSelectorCtrl* m_selector;
    QComboBox* m_categories;
    CColorSchemeItemListCtrl* m_strip;
    QScrollBar* m_stripBar;
    std::unique_ptr<CObserver> m_observer;
    CColorPreview m_preview;
};

// The pane's last-colour button (1068): in its box inset by 2 pixels, a black frame around the
// picked colour; disabled, the box 0x838383 around 0xAFAFAF, so that it shows no colour.
class CPrevColorToolButton : public QToolButton {
    Q_OBJECT
public:
    explicit CPrevColorToolButton(QWidget* parent = nullptr) : QToolButton(parent) {}
    // Repaints.
    void SetColor(ColorRef colour);
    ColorRef Color() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorRef m_colour = 0xFFFFFF;
};

class CColorProperBar : public QWidget {
    Q_OBJECT
public:
    explicit CColorProperBar(QWidget* parent = nullptr);
    ~CColorProperBar() override;
    CColorSchemePage* Page() const { return m_page; }
    QToolButton* LastColorButton() const { return m_last; }
    QToolButton* EyedropperButton() const { return m_eyedropper; }
    ColorRef PickedColor() const { return m_picked; }
    void SetPickedColor(ColorRef colour);
    // Applies the packed colour to the one selected object.
    bool ApplyColor(uint32_t packed, bool recordUndo);
    void UpdateCaptionButtons();
    // The eyedropper's drag (a modal loop over the window's input); true when it applied a colour.
    bool RunEyedropper();
    // "More Colors...": the advanced dialog over the selected object; true on OK.
    bool RunMoreColors();
    // Where the eyedropper reads pixels (not owned; null: the Qt screen picker).
    void SetScreenPicker(IScreenColorPicker* picker) { m_pickerOverride = picker; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CColorSchemePage* m_page;
    CPrevColorToolButton* m_last;
    QToolButton* m_eyedropper;
    std::unique_ptr<IScreenColorPicker> m_picker;
    IScreenColorPicker* m_pickerOverride = nullptr;
    ColorRef m_picked = 0xFFFFFF;
    std::unique_ptr<CObserver> m_observer;
};
