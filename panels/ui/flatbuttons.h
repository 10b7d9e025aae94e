#pragma once
// The owner-drawn push buttons: CFlatButton (flat or raised, hover, pressed and checked looks,
// optional toggle), CFlatBitmapButton (one frame of a horizontal strip of up to four frames, chosen
// by the button's state), CFlatColorButton (a colour with transparency over a checkerboard; a press
// opens the shared colour swatch pop-up, CDlgColorSwatch, below the button, or above it near the
// bottom of the screen), CFillStyleButton (a colour button showing a fill style of the model) and
// the swatch pop-up itself: a tool-tip-type window (never activated)
// closed by a key (unchanged), a press outside it, or the end of a choice. The pop-up shows the
// chosen colour's red, green, blue and alpha; its more-colours and no-colour buttons are passive:
// they also take a press begun on the colour button and released over them.
// Thread safety: user-interface thread only.

#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "panels/colorhelpers.h"

class kepFillStyle;

// Notification codes of the colour button.
inline constexpr int FCN_COLORCHANGE = 4096;
inline constexpr int FCN_DROPDOWN = 4097;

class CFlatButton : public QAbstractButton {
    Q_OBJECT
public:
    enum : uint32_t {
        FBS_FLAT = 0x1,             // no raised frame in the normal state
        FBS_ETCHED = 0x4,           // an outer sunken edge, also in the normal state of a flat button
        FBS_OUTLINE = 0x8,          // a further dark frame on all sides
        FBS_THICK = 0x10,           // two-pixel 3D frames
        FBS_NOFRAME = 0x20,         // no frames and no themed panel
        FBS_NOPUSHOFFSET = 0x40,    // the content stays in place when down
        FBS_NOCHECKTINT = 0x80,     // a checked button keeps the plain face colour
        FBS_TEXTLEFT = 0x10000,     // the text left-aligned
        FBS_TEXTCENTER = 0x20000,   // the text centred (neither: right-aligned)
        FBS_LINKTEXT = 0x80000,     // the text centred in the link colour
        FBS_TEXT = 0x100000,        // the text in the button text colour, embossed when disabled
        FBS_TOGGLE = 0x400000,      // each click flips the checked state
        FBS_DROPARROW = 0x800000,   // a small down-arrow right of the text
        FBS_CORNERARROW = 0x1000000,// a small diagonal mark in the bottom-right corner
        FBS_TRANSPARENT = 0x2000000,// the parent's background instead of the face colour
        FBS_NOTHEME = 0x4000000,    // classic frames even where the style's panel is used
    };
    // The link text's colours (enabled, disabled).
    static constexpr QRgb kLinkTextColor = 0xFF2E4567;
    static constexpr QRgb kLinkTextDisabledColor = 0xFF9F9F9F;
    explicit CFlatButton(QWidget* parent = nullptr);
    void SetCheck(bool checked);
    bool IsChecked() const { return isChecked(); }
    void ModifyFlags(uint32_t remove, uint32_t add);
    uint32_t Flags() const { return m_flags; }
    // 1 normal, 2 hot, 3 down.
    int VisualState() const;
    QSize sizeHint() const override { return QSize(24, 22); }

    // Where the image part goes in a button of the size: centred, or 6 pixels from the left when
    // the button shows text or a drop arrow; the whole face less the frames when there is none.
    QRect ContentRect(QSize size) const;
    // Whether the button draws the style's tool-button panel (the toolkit's style is the
    // desktop's look and is always there) rather than classic 3D frames: unless FBS_NOTHEME.
    bool IsThemed() const { return (m_flags & FBS_NOTHEME) == 0; }

protected:
    void paintEvent(QPaintEvent*) override;
    // The image part; nothing here.
    virtual void DrawContent(QPainter& painter, const QRect& area);
    // The size of the image part; empty here.
    virtual QSize GetContentSize() const { return QSize(); }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    uint32_t m_flags = 0x20001;
    bool m_hot = false;
};

// One frame of a horizontal strip: state 1 frame 0; hot frame 1 (with 2 or more frames); down
// frame 2 (3 or 4 frames), 1 (2 frames) or 0; disabled the last frame when it is the disabled
// image, else frame 1 (0 with one frame) as a grey relief.
class CFlatBitmapButton : public CFlatButton {
    Q_OBJECT
public:
    explicit CFlatBitmapButton(QWidget* parent = nullptr);
    // The strip of the program's resources ":/bitmaps/<id>.png" (replacing the previous one);
    // false, and no image, when there is none or it cannot be cut into the frames.
    bool LoadBitmaps(int id, int frameCount, ColorRef transparent);
    // The same with a picture at hand.
    bool SetBitmaps(const QImage& strip, int frameCount, ColorRef transparent);
    void SetLastFrameDisabled(bool on);
    int FrameCount() const { return m_frames; }
    QSize FrameSize() const { return QSize(m_frameWidth, m_frameHeight); }
    // The frame the button shows now (-1: no image).
    int CurrentFrame() const;
    QSize sizeHint() const override;

protected:
    void DrawContent(QPainter& painter, const QRect& area) override;
    QSize GetContentSize() const override;

private:
    QImage m_bitmap;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    ColorRef m_transparent = 0;
    int m_frames = 0;
    bool m_lastDisabled = false;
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
    // Opens the swatch pop-up (a press does this, then runs the drop-down loop).
    void DropDown();
    // While the pop-up shows: a drag with the left button held outside the pop-up and this
    // button picks the pixel under the pointer (our windows; the screen on X11), a release outside
    // this button closes it (taking a picked colour), a release over the pop-up chooses there;
    // everything else goes on as usual. Ends when the pop-up hides.
    void RunDropDownLoop();
    // The swatch's no-colour button: colour kNoColor, alpha 255, FCN_COLORCHANGE.
    void ChooseNone();
    // The swatch's more-colours button: the advanced colour dialog (with the alpha field when
    // alpha editing is on); OK takes its colour and alpha and sends FCN_COLORCHANGE.
    bool RunAdvanced();
    QImage RenderContent(QSize size) const;

signals:
    // FCN_DROPDOWN when the pop-up opens, FCN_COLORCHANGE when the colour changed.
    void notify(int code);

protected:
    void DrawContent(QPainter& painter, const QRect& area) override;
    QSize GetContentSize() const override;
    void mousePressEvent(QMouseEvent* event) override;
    // The drop mark in the area's bottom-right corner.
    void DrawDropMark(QPainter& painter, const QRect& area) const;

private:
    friend class CDlgColorSwatch;
    void OnSwatchClosed(bool changed);
    ColorRef m_colour = 0xFFFFFFFFu;
    int32_t m_alpha = 255;
    bool m_alphaEditing = true;
    int m_swatchMode = 0;
};

// A colour button that shows a fill style (solid, gradient or bitmap) over the checkerboard, or
// white with a red diagonal when it has none.
class CFillStyleButton : public CFlatColorButton {
    Q_OBJECT
public:
    explicit CFillStyleButton(QWidget* parent = nullptr);
    ~CFillStyleButton() override;
    // Keeps a copy of the fill (none: no fill); the previous copy is deleted.
    void SetFillStyle(const kepFillStyle* fill);
    const kepFillStyle* GetFillStyle() const { return m_fill.get(); }
    // The image part of the size.
    QImage RenderFill(QSize size) const;

protected:
    void DrawContent(QPainter& painter, const QRect& area) override;

private:
    std::unique_ptr<kepFillStyle> m_fill;
};

class CColorSwatch;
class CStaticColorAlpha;
class CStaticPasvButton;
class QLabel;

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
    // Nonzero shows the no-colour button.
    void SetShowNone(int value);
    CColorSwatch* Swatch() const { return m_swatch; }
    CFlatColorButton* Owner() const { return m_owner; }
    CStaticPasvButton* MoreButton() const { return m_more; }
    CStaticPasvButton* NoneButton() const { return m_none; }
    // The chosen colour's values (controls 1031, 1032, 1033, 1035): 0 red, 1 green, 2 blue, 3 alpha
    // in percent; empty for no colour.
    QLabel* ValueText(int index) const { return m_values[index]; }
    // Hides it; with changed the owner takes the colour.
    void Close(bool changed);
    // A colour picked outside the pop-up: shown, and taken when it closes.
    void Pick(ColorRef colour);
    // A release over the pop-up during the owner's drag (global point): chooses the cell there.
    void ReleaseAt(QPoint global);

signals:
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDlgColorSwatch();
    CColorSwatch* m_swatch;
    CStaticColorAlpha* m_preview;
    CStaticPasvButton* m_more;
    CStaticPasvButton* m_none;
    QLabel* m_values[4];
    QPointer<CFlatColorButton> m_owner;
    int32_t m_alpha = 255;
    int m_showNone = 0;
    bool m_changed = false;
};
