#pragma once
// The pop-up slider that sets the number of an edit, the small spin button that opens it, and the
// expand/collapse bar of the effect pop-ups.
//
// CPopupSliderCtrl is a slider in a borderless tool-tip-type frame (a CTrayWnd) that opens with its
// thumb under the pointer. It does not grab the mouse itself: the control whose press opened it
// (the spin button) keeps its press's implicit grab and drives the slider through TrackTo until
// the release, so no pointer warp and no synthetic press are needed. The buddy edit is told
// through ISliderBuddy (app/base/ui/sliderbuddy.h) or, lacking it, read and written as text.
// Thread safety: GUI thread only.

#include <QImage>
#include <QPointer>
#include <QSlider>
#include <QWidget>

#include <cstdint>
#include <memory>

class CTrayWnd;

class CPopupSliderCtrl : public QSlider {
    Q_OBJECT
public:
    CPopupSliderCtrl();
    ~CPopupSliderCtrl() override;

    // Makes the frame and lays the slider out in it: 23 x 120 vertical or 120 x 23 horizontal.
    // Modes 2 and 3 invert the scale (the maximum at the minimum end: the top of a vertical
    // slider). owner: the window a horizontal slider opens above (not owned).
    void Create(bool horizontal, int mode, QWidget* owner = nullptr);
    // The edit the slider sets (not owned).
    void SetBuddy(QWidget* buddy) { m_buddy = buddy; }
    QWidget* Buddy() const { return m_buddy; }
    void SetRange(int minimum, int maximum);
    // The value through the scale: with an inverted scale stored as minimum + maximum - value.
    void SetPos(int value);
    int GetPos() const;
    bool IsInverted() const { return m_inverted; }
    CTrayWnd* Frame() const { return m_frame.get(); }

    // Opens the slider at the pointer (global pixels) with the buddy's value, already tracking.
    void Popup(const QPoint& global);
    // The pointer moved while tracking: the thumb follows it and the buddy hears of the value.
    void TrackTo(const QPoint& global);
    // The press ended (or its grab was lost): the frame hides and the buddy takes over.
    void EndTracking();
    bool IsTracking() const { return m_tracking; }
    // The thumb, its centre and the channel in the slider's own pixels.
    QRect ThumbRect() const;
    QPoint ThumbCentre() const { return ThumbRect().center(); }
    QRect ChannelRect() const;

signals:
    // After every value set while tracking, and once at its end.
    void tracked(int value);
    void trackingEnded();

protected:
    std::unique_ptr<CTrayWnd> m_frame;

private:
    int ValueAt(const QPoint& local) const;
    void TellBuddy(int value);

    QPointer<QWidget> m_buddy;  // not owned
    QPointer<QWidget> m_owner;  // not owned
    bool m_inverted = false;
    bool m_tracking = false;
    QPoint m_grabOffset;  // the pointer's distance from the thumb's centre at the opening
    QPoint m_lastGlobal;  // the last tracked pointer (a repeat of it is not a move)
};

// The slider drawn in the program's own colours: its face and channel filled and framed, the
// thumb drawn by the style.
class CPopupSliderCtrlEx : public CPopupSliderCtrl {
    Q_OBJECT
public:
    // With pop-up colours the face and channel take the pop-ups' blue shades.
    void SetPopupColors(bool on);
    bool PopupColors() const { return m_popupColors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_popupColors = false;
};

// The small arrow button beside a number edit: a press opens its pop-up slider for the edit and
// drives it until the release.
class CStaticSpinButton : public QWidget {
    Q_OBJECT
public:
    explicit CStaticSpinButton(QWidget* parent = nullptr);
    ~CStaticSpinButton() override;

    // The slider's orientation and mode (initially vertical, mode 2: inverted); remakes it.
    void SetSliderStyle(bool horizontal, int mode);
    void SetRange(int minimum, int maximum, bool redraw = true);
    void SetBuddy(QWidget* buddy);
    // 1: the slider's pop-up colours; anything else its own.
    void SetPopupStyle(int value);
    CPopupSliderCtrlEx* Slider() const { return m_slider.get(); }
    bool IsHorizontal() const { return m_horizontal; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<CPopupSliderCtrlEx> m_slider;
    bool m_horizontal = false;
    int m_mode = 2;
};

// The expand/collapse bar: pane colour 0 under a stretched bar picture and an arrow picture at
// the left (expanded or collapsed), with hot and pressed states. The pictures (PNG resources 280,
// 279 and 281, four frames side by side of which the first is shown) are shared by all bars,
// loaded at the first paint and released with the last bar; a missing picture is left out.
class CSeparator : public QWidget {
    Q_OBJECT
public:
    enum : uint32_t { Enabled = 0x1, Expanded = 0x4, Hot = 0x8, Pressed = 0x10 };

    explicit CSeparator(QWidget* parent = nullptr);
    ~CSeparator() override;

    void SetExpanded(bool expanded);
    bool IsExpanded() const { return (m_state & Expanded) != 0; }
    uint32_t State() const { return m_state; }

    // Whether the shared pictures are loaded now (for tests), and bars alive.
    static bool ImagesLoaded();
    static int Instances();

signals:
    // A click (press and release on the bar): the owner toggles the section.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void SetBit(uint32_t bit, bool on);

    uint32_t m_state = Enabled;
};
