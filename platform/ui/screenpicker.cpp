/*
 * Reads the colour of one global screen pixel. A point over one of the application's own windows
 * is taken from a one-pixel grab of the widget there, and another point from the screen, on X11
 * only. Both ways end in the same conversion of the grabbed pixel, and failure on the way gives an
 * empty result.
 */
#include "platform/ui/screenpicker.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {
// Red goes into the lowest byte: red 1, green 2, blue 3 gives 0x00030201. The alpha of px is
// dropped.
uint32_t RefOf(QRgb px) { return uint32_t(qRed(px)) | uint32_t(qGreen(px)) << 8 | uint32_t(qBlue(px)) << 16; }

std::optional<uint32_t> FirstPixel(const QPixmap& pixmap)
{
    if (pixmap.isNull()) return std::nullopt;
    const QImage image = pixmap.toImage();
    if (image.isNull() || image.width() < 1 || image.height() < 1) return std::nullopt;
    return RefOf(image.pixel(0, 0));
}
}  // namespace

QWidget* CQtScreenColorPicker::OurWindowAt(int32_t x, int32_t y)
{
    const QPoint at(x, y);
    if (QWidget* w = QApplication::widgetAt(at)) return w->window();
    // Platforms without a window stacking answer: the active window, then any other of ours.
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active->isVisible() && active->frameGeometry().contains(at)) return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && !top->isMinimized() && top->geometry().contains(at)) return top;
    return nullptr;
}

std::optional<uint32_t> CQtScreenColorPicker::PixelAt(int32_t x, int32_t y)
{
    const QPoint at(x, y);
    if (QWidget* top = OurWindowAt(x, y)) {
        // childAt gives null where no child covers the point; the window itself is then grabbed.
        QWidget* target = top->childAt(top->mapFromGlobal(at));
        if (target == nullptr) target = top;
        const QPoint local = target->mapFromGlobal(at);
        if (!target->rect().contains(local)) return std::nullopt;
        // The widget's own drawing of that pixel (children included).
        return FirstPixel(target->grab(QRect(local, QSize(1, 1))));
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return std::nullopt;
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr) return std::nullopt;
    // The grab counts from the screen's own corner: global x 2000 on a screen starting at 1920
    // becomes 80.
    const QPoint inScreen = at - screen->geometry().topLeft();
    return FirstPixel(screen->grabWindow(0, inScreen.x(), inScreen.y(), 1, 1));
}
