#pragma once
// The owner-drawn push buttons: CFlatButton (flat or raised, hover, pressed and checked looks,
// optional toggle), CFlatColorButton (a colour with transparency over a checkerboard; a press
// opens the shared colour swatch pop-up, CDlgColorSwatch, below the button, or above it near the
// bottom of the screen) and the swatch pop-up itself: a tool-tip-type window (never activated)
// closed by a key (unchanged), a press outside it, or the end of a choice.
// Thread safety: user-interface thread only.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "panels/colorhelpers.h"

// Notification codes of the colour button.
inline constexpr int FCN_COLORCHANGE = 4096;
inline constexpr int FCN_DROPDOWN = 4097;

class CFlatButton : public QAbstractButton {
    Q_OBJECT
public:
    enum : uint32_t {
        FBS_FLAT = 0x1,
        FBS_TOGGLE = 0x400000,
        FBS_TEXTCENTER = 0x20000,
        FBS_TEXT = 0x100000,
    };
    explicit CFlatButton(QWidget* parent = nullptr);
    void SetCheck(bool checked);
    bool IsChecked() const { return isChecked(); }
    void ModifyFlags(uint32_t remove, uint32_t add);
    uint32_t Flags() const { return m_flags; }
    // 1 normal, 2 hot, 3 down.
    int VisualState() const;
    QSize sizeHint() const override { return QSize(24, 22); }

protected:
    void paintEvent(QPaintEvent*) override;
    // The image part; nothing here.
    virtual void DrawContent(QPainter& painter, const QRect& area);
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    uint32_t m_flags = 0x20001;
    bool m_hot = false;
};

class CDlgColorSwatch;

class CFlatColorButton : public CFlatButton {
    Q_OBJECT
public:
    explicit CFlatColorButton(QWidget* parent = nullptr);
    // colour kNoColor (0xFFFFFFFF): no colour.
    void SetColor(ColorRef colour, int32_t alpha = 255);
    ColorRef GetColor() const { return m_colour; }
    int32_t GetAlpha() const { return m_alpha; }
    void SetAlphaEditing(bool on) { m_alphaEditing = on; }
    void SetSwatchMode(int value) { m_swatchMode = value; }
    // Opens the swatch pop-up (a press does this).
    void DropDown();
    QImage RenderContent(QSize size) const;

signals:
    // FCN_DROPDOWN when the pop-up opens, FCN_COLORCHANGE when the colour changed.
    void notify(int code);

protected:
    void DrawContent(QPainter& painter, const QRect& area) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class CDlgColorSwatch;
    void OnSwatchClosed(bool changed);
    ColorRef m_colour = 0xFFFFFFFFu;
    int32_t m_alpha = 255;
    bool m_alphaEditing = true;
    int m_swatchMode = 0;
};

class CColorSwatch;
class CStaticColorAlpha;

class CDlgColorSwatch : public QWidget {
    Q_OBJECT
public:
    static CDlgColorSwatch* Instance();
    static void DestroyInstance();
    // Shows the pop-up for the owner, below (or above) it.
    void ShowFor(CFlatColorButton* owner);
    void SetColor(ColorRef colour, int32_t alpha);
    ColorRef GetColor() const;
    int32_t GetAlpha() const { return m_alpha; }
    void SetShowNone(int value) { m_showNone = value; }
    CColorSwatch* Swatch() const { return m_swatch; }
    CFlatColorButton* Owner() const { return m_owner; }
    // Hides it; with changed the owner takes the colour.
    void Close(bool changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDlgColorSwatch();
    CColorSwatch* m_swatch;
    CStaticColorAlpha* m_preview;
    QPointer<CFlatColorButton> m_owner;
    int32_t m_alpha = 255;
    int m_showNone = 0;
    bool m_changed = false;
};
