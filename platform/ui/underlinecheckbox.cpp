/*
 * Draws a check box with a separate clickable caption. Mouse releases and the space key meet in
 * Click, which stores where the hit was, toggles the box if it was hit and then emits the signal.
 * Painting reads only the stored flags, text and pictures.
 */
#include "platform/ui/underlinecheckbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

CUnderLineCheckBox::CUnderLineCheckBox(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The result is not needed: painting looks at how many pictures were cut and falls back to the
    // style's box below two.
    m_images.Load(kBoxImagesId, kBoxImageSize, kBoxImageSize, 3);
}

void CUnderLineCheckBox::SetChecked(bool checked) {
    if (m_checked == checked) return;
    m_checked = checked;
    update();
}

void CUnderLineCheckBox::SetUnderline(bool underline) {
    m_underline = underline;
    update();
}

void CUnderLineCheckBox::SetText(const QString& text) {
    m_text = text;
    // The size hint depends on the text, so a layout holding the control has to ask for it again.
    updateGeometry();
    update();
}

void CUnderLineCheckBox::SetBoxImages(CxImageList images) {
    m_images = std::move(images);
    update();
}

QSize CUnderLineCheckBox::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(kCaptionLeft + metrics.horizontalAdvance(m_text) + 2,
                 std::max(kBoxImageSize, metrics.height()));
}

void CUnderLineCheckBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont captionFont = font();
    captionFont.setUnderline(m_underline);
    painter.setFont(captionFont);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(QRect(kCaptionLeft, 0, width() - kCaptionLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    // Centres the box: height 21 gives y = 4. A control lower than the box draws it from the top.
    const int y = height() > kBoxImageSize ? (height() - kBoxImageSize) / 2 : 0;
    if (m_images.Count() >= 2) {
        m_images.Draw(painter, m_checked ? 1 : 0, 0, y);
    } else {
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = QRect(0, y, kBoxImageSize, kBoxImageSize);
        option.state |= m_checked ? QStyle::State_On : QStyle::State_Off;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
    }
}

void CUnderLineCheckBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CUnderLineCheckBox::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release that follows a press on this control counts as a click.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        const QPoint at = event->position().toPoint();
        // The place of the release decides, not that of the press: x = 14 toggles, x = 15 only
        // reports. A release outside the control does nothing.
        if (rect().contains(at)) Click(at.x() < kBoxWidth);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CUnderLineCheckBox::keyPressEvent(QKeyEvent* event) {
    // Space counts as a hit on the box. Auto-repeat is left out, or holding the key would keep
    // toggling.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        Click(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CUnderLineCheckBox::Click(bool boxHit) {
    // Both flags are updated before the signal, so a slot reading HitBox or IsChecked sees this
    // click's result.
    m_hitBox = boxHit;
    if (boxHit) SetChecked(!m_checked);
    bool ok = false;
    // An object name of "1024" is reported as 1024, a name that is not a number as 0.
    const int id = objectName().toInt(&ok);
    emit underlineCheck(boxHit, ok ? id : 0);
}
