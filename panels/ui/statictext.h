#pragma once
// Statics with behaviour of their own: a label with its own font, colours and automatic size
// (CStaticText), a link that underlines itself and lights up under the pointer (CStaticLink), and
// a "passive" picture button that looks pressed only while the left button is held over it and
// clicks when the button is released over it, wherever the press began (CStaticPasvButton).
// Thread safety: GUI thread only.

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "panels/slidermaps.h"

// The static styles the text follows (the classic values).
inline constexpr uint32_t SS_CENTER = 0x1;
inline constexpr uint32_t SS_RIGHT = 0x2;
inline constexpr uint32_t SS_SINGLELINEBITS = 0xC;  // any of them: one vertically centred line
inline constexpr uint32_t SS_NOPREFIX = 0x80;
inline constexpr uint32_t SS_NOTIFY = 0x100;
inline constexpr uint32_t SS_ENDELLIPSIS = 0x4000;
inline constexpr uint32_t SS_PATHELLIPSIS = 0x8000;
inline constexpr uint32_t SS_WORDELLIPSIS = 0xC000;
inline constexpr uint32_t SS_ELLIPSISMASK = 0xC000;

class CStaticText : public QWidget {
    Q_OBJECT
public:
    // The text and the static style; the own style starts as auto-size (STS_AUTOSIZE).
    explicit CStaticText(const QString& text = QString(), QWidget* parent = nullptr, uint32_t staticStyle = 0);

    void setText(const QString& text);
    QString text() const { return m_text; }
    void SetStaticStyle(uint32_t style);
    uint32_t StaticStyle() const { return m_staticStyle; }
    uint32_t TextStyle() const { return m_style; }

    // Colours as COLORREF (0x00BBGGRR); both repaint and return true.
    bool SetTextColor(uint32_t color);
    bool SetBkColor(uint32_t color);
    QColor TextColor() const { return m_textColor; }
    std::optional<QColor> BkColor() const { return m_bkColor; }
    // Font height -points * dpi / 72 in pixels (at the widget's logical dpi).
    void SetFontSize(int points);
    void ModifyTextStyle(uint32_t remove, uint32_t add);
    void SetBold(bool on) { ModifyTextStyle(on ? 0 : STS_BOLD, on ? STS_BOLD : 0); }
    void SetUnderline(bool on) { ModifyTextStyle(on ? 0 : STS_UNDERLINE, on ? STS_UNDERLINE : 0); }
    const QFont& TextFont() const { return m_font; }

    QSize sizeHint() const override;
    // A text that wraps at words (no single-line style) is as high as its lines at a width.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    // Takes the parent's font (or the application's) as the own font.
    virtual void InitFont();
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void AutoSize();
    void ApplyFontStyle();

    QColor m_textColor;

private:
    // The drawing flags of the static style.
    int DrawFlags() const;

    QString m_text;
    uint32_t m_style = 0x1;
    uint32_t m_staticStyle = 0;
    std::optional<QColor> m_bkColor;
    QFont m_font;
};

class CStaticLink : public CStaticText {
    Q_OBJECT
public:
    explicit CStaticLink(const QString& text = QString(), QWidget* parent = nullptr, uint32_t staticStyle = 0);

    void SetHoverCursor(const QCursor& cursor) { m_hoverCursor = cursor; }
    bool IsHovering() const { return m_hover; }

signals:
    void clicked();

protected:
    void InitFont() override;
    // Entering: the hover colour; leaving: the normal colour. Underlined in both.
    virtual void OnHover(bool entering);
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetHover(bool inside);

    bool m_hover = false;
    std::optional<QCursor> m_hoverCursor;
};

class CStaticPasvButton : public QWidget {
    Q_OBJECT
public:
    explicit CStaticPasvButton(QWidget* parent = nullptr);
    ~CStaticPasvButton() override;

    // The picture from the program's resources, with its key colour (COLORREF) keyed out.
    void LoadBitmap(int id, uint32_t transparent);
    void SetBitmap(const QImage& image, uint32_t transparent);
    bool IsHot() const { return m_hot; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Sees the pointer on every window: a press begun elsewhere still lights and clicks the
    // button, which Qt's implicit grab would otherwise hide from it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetHot(bool hot);
    bool Under(const QPointF& global) const;

    bool m_hot = false;
    QTimer m_timer;
    QImage m_bitmap;
    uint32_t m_transparent = 0;  // the picture's key colour (COLORREF)
    QPointF m_lastGlobal;
    bool m_filtering = false;
};
