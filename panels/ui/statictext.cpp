/*
 * Paints and sizes labels, and turns pointer events into hover and click behaviour for links and
 * picture buttons. A label keeps its style bits, font and text; the setters change these, repaint,
 * and resize the widget where its measure may have changed, with measuring and painting sharing
 * one set of flags. The link adds colour changes on top of that through the pointer events it
 * receives itself. The picture button instead listens to the whole application while it is shown,
 * and a timer puts its pressed look out again.
 */
#include "panels/ui/statictext.h"

#include <algorithm>

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "panels/ui/drawhelpers.h"
#include "panels/ui/framepaint.h"
#include "platform/ui/uiutils.h"

CStaticText::CStaticText(const QString& text, QWidget* parent, uint32_t staticStyle)
    : QWidget(parent), m_text(text), m_staticStyle(staticStyle) {
    m_textColor = palette().color(QPalette::WindowText);
    InitFont();
    AutoSize();
}

void CStaticText::InitFont() {
    // The font is a copy, so later changes to the parent's font don't reach the label. The style
    // bits are then laid over it: a bold parent font turns normal unless STS_BOLD is set.
    m_font = parentWidget() ? parentWidget()->font() : QApplication::font();
    ApplyFontStyle();
}

void CStaticText::ApplyFontStyle() {
    m_font.setBold((m_style & STS_BOLD) != 0);
    m_font.setItalic((m_style & STS_ITALIC) != 0);
    m_font.setUnderline((m_style & STS_UNDERLINE) != 0);
}

void CStaticText::setText(const QString& text) {
    if (text != m_text) {
        m_text = text;
        update();
    }
    // Runs even for an unchanged text, so an auto-size label that was resized from outside returns
    // to its natural size.
    AutoSize();
}

void CStaticText::SetStaticStyle(uint32_t style) {
    m_staticStyle = style;
    update();
}

bool CStaticText::SetTextColor(uint32_t color) {
    m_textColor = ColorFromRef(color);
    update();
    return true;
}

bool CStaticText::SetBkColor(uint32_t color) {
    m_bkColor = ColorFromRef(color);
    update();
    return true;
}

void CStaticText::SetFontSize(int points) {
    const int height = FontHeightForPoints(points, logicalDpiY());
    // A negative height is a character height in pixels, but setPixelSize needs a positive number:
    // 9 points at 96 dpi gives -12, set as 12. Zero keeps the present font.
    if (height != 0) m_font.setPixelSize(height < 0 ? -height : height);
    update();
    AutoSize();
}

void CStaticText::ModifyTextStyle(uint32_t remove, uint32_t add) {
    // Removal comes first, so a bit named in both arguments ends up set.
    m_style = (m_style & ~remove) | add;
    if (((remove | add) & STS_FONTBITS) != 0) {
        ApplyFontStyle();
        AutoSize();
    }
    update();
}

QSize CStaticText::sizeHint() const {
    const QFontMetrics fm(m_font);
    // Without SS_NOPREFIX an ampersand marks a mnemonic and takes no width of its own. No wrapping
    // happens here; only line breaks in the text add lines.
    const QSize text = fm.size((m_staticStyle & SS_NOPREFIX) ? 0 : Qt::TextShowMnemonic, m_text);
    return {text.width() + 2, text.height() + 2};
}

int CStaticText::DrawFlags() const {
    int flags = (m_staticStyle & SS_NOPREFIX) ? 0 : Qt::TextShowMnemonic;
    // Centre is tested before right, so a style with both bits (0x3) is centred.
    if (m_staticStyle & SS_CENTER)
        flags |= Qt::AlignHCenter;
    else if (m_staticStyle & SS_RIGHT)
        flags |= Qt::AlignRight;
    else
        flags |= Qt::AlignLeft;
    const bool singleLine = (m_staticStyle & SS_SINGLELINEBITS) != 0;
    return flags | (singleLine ? (Qt::AlignVCenter | Qt::TextSingleLine) : (Qt::AlignTop | Qt::TextWordWrap));
}

bool CStaticText::hasHeightForWidth() const { return (m_staticStyle & SS_SINGLELINEBITS) == 0; }

int CStaticText::heightForWidth(int width) const {
    const QFontMetrics fm(m_font);
    // Measured with the flags the painting uses, so the lines break at the same words. The
    // rectangle is made far taller than a text needs, and a width of zero or less counts as 1.
    return fm.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20), DrawFlags(), m_text).height() + 2;
}

void CStaticText::AutoSize() {
    if ((m_style & STS_AUTOSIZE) == 0) return;
    resize(sizeHint());
}

void CStaticText::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    if (m_bkColor) painter.fillRect(rect(), *m_bkColor);
    painter.setFont(m_font);
    // A disabled label ignores its own colour and takes the palette's, which is why changeEvent
    // repaints when the enabled state changes.
    painter.setPen(isEnabled() ? m_textColor : palette().color(QPalette::Disabled, QPalette::WindowText));
    const int flags = DrawFlags();
    const bool singleLine = (m_staticStyle & SS_SINGLELINEBITS) != 0;
    QString text = m_text;
    if (m_staticStyle & SS_ELLIPSISMASK) {
        const QFontMetrics fm(m_font);
        // elidedText returns a text that fits unchanged, so a single line needs no measuring
        // first.
        if (singleLine || fm.horizontalAdvance(text) > width()) text = fm.elidedText(text, Qt::ElideRight, width());
    }
    painter.drawText(rect(), flags, text);
}

void CStaticText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(event);
}

CStaticLink::CStaticLink(const QString& text, QWidget* parent, uint32_t staticStyle)
    : CStaticText(text, parent, staticStyle | SS_NOTIFY) {
    // The base's constructor ran its own font set-up; the link's is added here.
    InitFont();
    AutoSize();
    // Without tracking, moves would arrive only while a button is down and the link would not
    // light up on a plain hover.
    setMouseTracking(true);
}

void CStaticLink::InitFont() {
    // The base must go first: it replaces the font, and the underline is then added to the new
    // one. OnHover(false) finally sets the normal colour.
    CStaticText::InitFont();
    SetStaticStyle(StaticStyle() | SS_NOTIFY);
    ModifyTextStyle(0, STS_UNDERLINE);
    OnHover(false);
}

void CStaticLink::OnHover(bool entering) {
    // In COLORREF order the high byte is blue, so these are full blue under the pointer and a
    // darker blue otherwise.
    SetTextColor(entering ? 0xFF0000 : 0xC00000);
    ModifyTextStyle(0, STS_UNDERLINE);
}

void CStaticLink::SetHover(bool inside) {
    // Moves come in a stream, but only a real change of side switches the cursor and colour.
    if (inside == m_hover) return;
    m_hover = inside;
    if (m_hoverCursor) {
        if (inside)
            setCursor(*m_hoverCursor);
        else
            unsetCursor();
    }
    OnHover(inside);
}

void CStaticLink::mouseMoveEvent(QMouseEvent* event) {
    CStaticText::mouseMoveEvent(event);
    // A press on the link keeps sending it moves after the pointer has left, so the position is
    // tested rather than taken as inside.
    SetHover(rect().contains(event->position().toPoint()));
}

void CStaticLink::leaveEvent(QEvent* event) {
    SetHover(false);
    CStaticText::leaveEvent(event);
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
    CStaticText::mouseReleaseEvent(event);
}

CStaticPasvButton::CStaticPasvButton(QWidget* parent) : QWidget(parent) {
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Moving off the button does not clear the pressed look at once; the next tick does,
        // within about 100 ms, from the last position the filter saw.
        if (!Under(m_lastGlobal)) {
            m_timer.stop();
            SetHot(false);
        }
    });
}

CStaticPasvButton::~CStaticPasvButton() {
    // A button destroyed while still shown has not been through hideEvent, so the filter is
    // removed here.
    if (m_filtering) qApp->removeEventFilter(this);
}

void CStaticPasvButton::LoadBitmap(int id, uint32_t transparent) { SetBitmap(LoadPngResource(id), transparent); }

void CStaticPasvButton::SetBitmap(const QImage& image, uint32_t transparent) {
    m_bitmap = image;
    m_transparent = transparent;
    update();
}

bool CStaticPasvButton::Under(const QPointF& global) const {
    return isVisible() && rect().contains(mapFromGlobal(global).toPoint());
}

void CStaticPasvButton::SetHot(bool hot) {
    if (hot == m_hot) return;
    m_hot = hot;
    update();
}

void CStaticPasvButton::showEvent(QShowEvent* event) {
    // Show events can repeat, for example after minimising, and the flag keeps installing and
    // removing in pairs.
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
    QWidget::showEvent(event);
}

void CStaticPasvButton::hideEvent(QHideEvent* event) {
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
    // Stopped and cleared so that the button is not still pressed when it is shown again.
    m_timer.stop();
    SetHot(false);
    QWidget::hideEvent(event);
}

bool CStaticPasvButton::eventFilter(QObject* watched, QEvent* event) {
    // Each pointer event reaches its window once, before Qt hands it to the grabbing widget.
    if (!qobject_cast<QWindow*>(watched)) return false;
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    m_lastGlobal = mouse->globalPosition();
    if (event->type() == QEvent::MouseMove) {
        // A running timer means the button is already lit, so further moves only update the
        // position that the timer checks.
        if (!m_timer.isActive() && (mouse->buttons() & Qt::LeftButton) && Under(m_lastGlobal)) {
            SetHot(true);
            m_timer.start();
        }
    } else if (mouse->button() == Qt::LeftButton) {
        m_timer.stop();
        SetHot(false);
        // The release position alone decides the click, even if no move lit the button before. The
        // queued call is tied to this object and is dropped if the button is destroyed first.
        if (Under(m_lastGlobal)) {
            // After the release has reached the widget that holds the grab.
            QTimer::singleShot(0, this, [this] { emit clicked(); });
        }
    }
    return false;
}

void CStaticPasvButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), pal.color(QPalette::Button));
    const QColor light = pal.color(QPalette::Light), dark = pal.color(QPalette::Dark);
    // Swapping the light and dark edges makes the frame look sunken, and the picture moves one
    // pixel right and down with it: 16 pixels wide in a 24 pixel button, it starts at 4, or at 5
    // when pressed.
    PaintFrame3d(painter, rect(), m_hot ? dark : light, m_hot ? light : dark);
    if (!m_bitmap.isNull()) {
        const int shift = m_hot ? 1 : 0;
        DrawTransparentBitmap(painter, (width() - m_bitmap.width()) / 2 + shift, (height() - m_bitmap.height()) / 2 + shift,
                              m_bitmap.width(), m_bitmap.height(), m_bitmap, 0, 0, m_transparent);
    }
}
