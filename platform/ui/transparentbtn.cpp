/*
 * Draws a button in layers: a captured copy of the parent's background, then a caption, strip
 * quarter or list picture, then a frame in some states. Mouse and setter calls only change flags
 * or pictures and ask for a repaint; paintEvent turns the flags into a background index and a
 * picture index. The backgrounds are cached and captured again at the next paint after a resize or
 * reset.
 */
#include "platform/ui/transparentbtn.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

const QColor kCaptionColour(0x3C, 0x5A, 0x78);
const QColor kImageListFill(0xCA, 0xDC, 0xF0);

}  // namespace

CTransparentBtn::CTransparentBtn(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

bool CTransparentBtn::SetBitmap(int resourceId) {
    const QImage strip = LoadPngResource(resourceId);
    if (strip.isNull()) return false;
    SetBitmapImage(strip);
    return true;
}

void CTransparentBtn::SetBitmapImage(const QImage& strip) {
    m_strip = strip.convertToFormat(QImage::Format_ARGB32);
    // Magenta is the transparent colour of the strip.
    for (int y = 0; y < m_strip.height(); ++y) {
        // The strip was converted to ARGB32 above, so each pixel is one QRgb and can be rewritten
        // in place.
        auto* line = reinterpret_cast<QRgb*>(m_strip.scanLine(y));
        for (int x = 0; x < m_strip.width(); ++x) {
            // The mask ignores alpha, so 0xFFFF00FF and 0x00FF00FF both match. Only exact magenta
            // is cleared; a blended edge pixel such as 0xFFFE00FE stays visible.
            if ((line[x] & 0x00FFFFFFu) == 0x00FF00FFu) line[x] = 0;
        }
    }
    m_imageKind = kBitmap;
    update();
}

void CTransparentBtn::SetImageList(CxImageList list) {
    m_imageList = std::move(list);
    m_imageKind = kImageList;
    update();
}

void CTransparentBtn::SetChecked(bool checked) {
    if (m_checked == checked) return;
    m_checked = checked;
    update();
}

void CTransparentBtn::ResetBackground() {
    // A null first image is what makes the next paintEvent capture again, so clearing is enough
    // here.
    for (QImage& image : m_backgrounds) image = QImage();
    update();
}

// The order of the tests is the priority: disabled wins over pressed or checked, which win over
// hover. The result is also the quarter of the strip or the index in the image list.
int CTransparentBtn::StateIndex(bool disabled, bool pressed, bool checked, bool hover) {
    if (disabled) return 3;
    if (pressed || checked) return 2;
    return hover ? 1 : 0;
}

// Picture buttons outside toggle mode keep the plain background. For the others, hover gives 2,
// hover with the button down gives 3, and a checked button without the pointer gives 3. A checked
// button under the pointer that is not pressed gives 2, since hover is tested first.
int CTransparentBtn::BackgroundIndex(bool disabled, int imageKind, bool toggle, bool hover, bool pressed,
                                     bool checked) {
    if (disabled || !(imageKind == kCaption || toggle)) return 0;
    if (hover) return pressed ? 3 : 2;
    return checked ? 3 : 0;
}

QSize CTransparentBtn::sizeHint() const {
    // The strip holds four pictures side by side, so an 80 x 20 strip asks for 20 x 20.
    if (m_imageKind == kBitmap && !m_strip.isNull()) return QSize(m_strip.width() / 4, m_strip.height());
    if (m_imageKind == kImageList && m_imageList.Count() > 0) return m_imageList.At(0).size();
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(12, 8);
}

void CTransparentBtn::CaptureBackground() {
    QImage plain(size(), QImage::Format_RGB32);
    // The window colour is the base for a button without a parent and for places the parent leaves
    // unpainted.
    plain.fill(palette().color(QPalette::Window));
    if (QWidget* parent = parentWidget()) {
        QPainter painter(&plain);
        // The parent's own background only, without its children (this button among them).
        parent->render(&painter, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
    }
    // The order must match the indexes BackgroundIndex returns; the three bright copies are made
    // from the plain one, not from each other.
    m_backgrounds[0] = plain;
    m_backgrounds[1] = LightenBitmap(plain, 20);
    m_backgrounds[2] = LightenBitmap(plain, 15);
    m_backgrounds[3] = LightenBitmap(plain, 25);
}

void CTransparentBtn::DrawFrame(QPainter& painter, bool sunken) const {
    const QColor dark = palette().color(QPalette::Shadow);
    const QColor shadow = palette().color(QPalette::Dark);
    // Swapping the two colours between the edges turns the raised look into the sunken one.
    const QColor topLeft = sunken ? dark : shadow;
    const QColor bottomRight = sunken ? shadow : dark;
    const QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

void CTransparentBtn::paintEvent(QPaintEvent*) {
    // Capturing is put off until a paint needs it, when size and parent are known. The size test
    // keeps a copy of an older size from being drawn.
    if (m_backgrounds[0].isNull() || m_backgrounds[0].size() != size()) CaptureBackground();
    const bool disabled = !isEnabled();
    const bool pressed = isDown();
    QPainter painter(this);
    painter.drawImage(0, 0, m_backgrounds[static_cast<size_t>(
                                BackgroundIndex(disabled, m_imageKind, m_toggleMode, m_hover, pressed, m_checked))]);
    const int state = StateIndex(disabled, pressed, m_checked, m_hover);
    switch (m_imageKind) {
        case kCaption:
            painter.setPen(kCaptionColour);
            painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
            if (!disabled && (pressed || m_checked)) DrawFrame(painter, true);
            else if (!disabled && m_hover) DrawFrame(painter, false);
            break;
        case kBitmap: {
            const int w = m_strip.width() / 4;
            // State 2 of an 80-pixel strip reads 20 pixels from x = 40. The picture is centred; a
            // larger one gets a negative offset and is clipped evenly.
            const QRect source(state * w, 0, w, m_strip.height());
            const QPoint at((width() - w) / 2, (height() - m_strip.height()) / 2);
            painter.drawImage(at, m_strip, source);
            if (m_toggleMode && !disabled && (pressed || m_checked)) DrawFrame(painter, true);
            else if (m_toggleMode && !disabled && m_hover) DrawFrame(painter, false);
            break;
        }
        case kImageList: {
            // This opaque image has the button's full size, so it covers the captured background
            // drawn above.
            QImage off(size(), QImage::Format_RGB32);
            off.fill(kImageListFill);
            {
                // The inner block ends this painter before its image is drawn on the button.
                QPainter offPainter(&off);
                m_imageList.Draw(offPainter, state, 0, 0);
            }
            painter.drawImage(0, 0, off);
            break;
        }
        default:
            break;
    }
}

void CTransparentBtn::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CTransparentBtn::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CTransparentBtn::mouseReleaseEvent(QMouseEvent* event) {
    if (m_toggleMode && event->button() == Qt::LeftButton) {
        // Set before the base class handles the release and emits clicked, so that a slot
        // connected to clicked already reads the new IsChecked value.
        SetChecked(rect().contains(event->position().toPoint()));
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CTransparentBtn::resizeEvent(QResizeEvent* event) {
    ResetBackground();
    QAbstractButton::resizeEvent(event);
}
