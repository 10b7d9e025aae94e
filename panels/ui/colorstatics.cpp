/*
 * Paints small swatches as whole images. A setter stores the value and calls update(), and the
 * paint event that follows calls Render() and draws the result at the widget's top-left corner.
 * Render() builds the picture anew at the current size, so no picture is kept that could go stale
 * after a resize.
 */
#include "panels/ui/colorstatics.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "editor/shapecmds.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "panels/ui/drawhelpers.h"
#include "platform/ui/uiutils.h"
#include "platform/ui/vgdeviceqt.h"
#include "render/device.h"

// Qt does not erase the background before an opaque paint event, so Render() has to cover the
// whole widget.
CStaticColor::CStaticColor(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void CStaticColor::SetColor(ColorRef colour) {
    m_colour = colour;
    update();
}

QImage CStaticColor::Render() const {
    QImage image(size(), QImage::Format_ARGB32);
    if (image.isNull()) return image;
    image.fill(ColorFromRef(m_colour));
    return image;
}

void CStaticColor::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render());
}

void CStaticColorAlpha::SetAlpha(int32_t alpha) {
    m_alpha = std::clamp(alpha, 0, 255);
    update();
}

QImage CStaticColorAlpha::Render() const {
    CDib dib;
    if (!dib.Create(width(), height())) return {};
    dib.Fill(255, 255, 255);
    dib.FillChecker();
    if (m_colour != kNoColor) {
        // Full opacity takes its own branch because Blend() divides by 256 and cannot quite reach
        // the target: at alpha 255, a target of 255 over 0 gives 255 * 255 / 256 = 254.
        if (m_alpha >= 255) {
            dib.Fill(RedOf(m_colour), GreenOf(m_colour), BlueOf(m_colour));
        } else {
            dib.Blend(RedOf(m_colour), GreenOf(m_colour), BlueOf(m_colour), m_alpha);
        }
    }
    return dib.Image();
}

CStaticFillStyle::CStaticFillStyle(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

CStaticFillStyle::~CStaticFillStyle() = default;

void CStaticFillStyle::SetFillStyle(std::unique_ptr<kepFillStyle> fill) {
    m_fill = std::move(fill);
    update();
}

QImage CStaticFillStyle::Render() const {
    CDib dib;
    if (!dib.Create(width(), height())) return {};
    dib.FillChecker();
    QImage picture = dib.Image();
    if (!m_fill) return picture;
    CVGDevice device;
    // If the device cannot be had, the bare checkerboard is still returned.
    if (!device.Create(width() + 1, height() + 1)) return picture;
    device.Clear();
    CVGDeviceQt surface(device);
    surface.DrawPart(picture, 0, 0, width(), height(), 0, 0, kRopSrcCopy);
    // The shape is measured in twentieths of a pixel, so a control 100 pixels wide spans 0 to
    // 2000.
    const RECT bounds{0, 0, width() * 20, height() * 20};
    // Fitting changes the fill, so a copy is fitted and m_fill stays as its owner set it for the
    // next size.
    std::unique_ptr<kepFillStyle> fill = m_fill->Clone();
    FitFillStyleToRect(*fill, bounds);
    kepShape shape;
    shape.MakeRect(bounds, std::move(fill), nullptr);
    device.DrawShapeFull(shape);
    // The device writes alpha 0: the picture is taken as opaque.
    return DeviceImage(device, QImage::Format_RGB32).copy(0, 0, width(), height()).convertToFormat(QImage::Format_ARGB32);
}

void CStaticFillStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), Render());
}
