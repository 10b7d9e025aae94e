/*
 * Connects Qt widgets and pictures to toolkit-free helpers. Window functions turn a widget's
 * geometry into a placement, pass it with the process profile to the helper of the same name, and
 * apply what a restore returns. Picture functions share one size-checked PNG reader, whose result
 * is returned as decoded, premultiplied or cut into an image list. Menu and combo functions let a
 * helper decide on plain values, then change the widget.
 */
#include "platform/ui/uiutils.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <string>

#include "platform/profile.h"
#include "platform/uikitcore.h"

namespace {

// The right and bottom edges are exclusive here, while QRect::right() is left + width - 1. Left 10
// and width 100 give right 110, and ToQRect goes back through width and height.
ScreenRect ToScreenRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QRect ToQRect(const ScreenRect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

QRect PrimaryArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a fixed 1024 x 768 area stands in, so the restore functions still get a
    // usable rectangle.
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool CanMaximize(const QWidget* window) {
    const Qt::WindowFlags flags = window->windowFlags();
    // Window types share bits (Qt::Tool contains those of Qt::Dialog), so the masked type is
    // compared as a whole; a bit test would also catch tool windows.
    if ((flags & Qt::WindowType_Mask) == Qt::Dialog) return false;
    if (flags & Qt::CustomizeWindowHint) return (flags & Qt::WindowMaximizeButtonHint) != 0;
    return true;
}

WindowPlacement PlacementOf(const QWidget* window) {
    WindowPlacement placement;
    placement.showCmd = window->isMaximized() ? kShowMaximized : kShowNormal;
    // A maximised or full-screen window reports its enlarged rectangle as geometry(), so the
    // rectangle it would return to is stored instead.
    const QRect normal = window->isMaximized() || window->isFullScreen() ? window->normalGeometry()
                                                                          : window->geometry();
    // normalGeometry() can be invalid; the current geometry is then the best there is.
    placement.normal = ToScreenRect(normal.isValid() ? normal : window->geometry());
    return placement;
}

void Apply(QWidget* window, const WindowPlacement& placement) {
    // The normal rectangle is set before the state, so that a maximised window has it to return
    // to. Only the maximised bit is changed below; other state bits stay.
    window->setGeometry(ToQRect(placement.normal));
    if (placement.showCmd == kShowMaximized) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    } else {
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
    }
}

}  // namespace

QColor ColorFromRef(uint32_t ref) {
    // The lowest byte is red: 0x00F0DCCA gives red 202, green 220, blue 240. The top byte is
    // ignored and the colour is opaque.
    return QColor(static_cast<int>(ref & 0xFF), static_cast<int>((ref >> 8) & 0xFF), static_cast<int>((ref >> 16) & 0xFF));
}

uint32_t RefFromColor(const QColor& color) {
    return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
           (static_cast<uint32_t>(color.blue()) << 16);
}

void FillComboFromString(QComboBox* combo, const QString& text) {
    if (!combo) return;
    for (const std::string& part : SplitComboText(text.toStdString())) {
        combo->addItem(QString::fromStdString(part));
    }
}

void TrimMenuSeparators(QMenu* menu) {
    if (!menu) return;
    // This list is a copy, so the indexes found below stay right while actions are removed from
    // the menu.
    const QList<QAction*> actions = menu->actions();
    std::vector<bool> separators;
    separators.reserve(static_cast<size_t>(actions.size()));
    for (const QAction* action : actions) separators.push_back(action->isSeparator());
    for (size_t index : SeparatorsToTrim(separators)) {
        QAction* action = actions[static_cast<qsizetype>(index)];
        menu->removeAction(action);
        // An action with another parent may still be used elsewhere, so it is only taken out of
        // this menu.
        if (action->parent() == menu) delete action;
    }
}

void SaveWindowPlacement(const QWidget* window, std::string_view name) {
    if (window) SaveWindowPlacement(GetProfile(), name, PlacementOf(window));
}

void SaveWindowPosition(const QWidget* window, std::string_view name) {
    if (window) SaveWindowPosition(GetProfile(), name, PlacementOf(window));
}

void RestoreWindowPlacement(QWidget* window, std::string_view name) {
    if (!window) return;
    Apply(window, RestoreWindowPlacement(GetProfile(), name, ToScreenRect(window->geometry()),
                                         CanMaximize(window), ToScreenRect(PrimaryArea())));
}

void RestoreWindowPosition(QWidget* window, std::string_view name) {
    if (!window) return;
    // Never placed before: Qt opens the window over its parent. The geometry of a window not yet
    // shown is the screen's corner, which would otherwise be kept as if it had been stored.
    if (!GetProfile().ReadString("Windows\\" + std::string(name), "Left")) return;
    Apply(window, RestoreWindowPosition(GetProfile(), name, ToScreenRect(window->geometry()),
                                        CanMaximize(window), ToScreenRect(PrimaryArea())));
}

QString PngResourcePath(int id) { return QStringLiteral(":/png/%1.png").arg(id); }

namespace {

// Pictures are outside data when they come from files: no more than this many pixels.
constexpr qint64 kMaxPixels = qint64{1} << 26;

QImage ReadPng(const QString& path) {
    // The format is named, so data of another kind is not accepted under a .png name.
    QImageReader reader(path, "png");
    const QSize size = reader.size();
    // The size is checked before the pixels are decoded, so an oversized picture costs no large
    // allocation. 8192 x 8192 is exactly the limit and passes. The product is formed in 64 bits
    // because two int sides could overflow.
    if (!size.isValid() || qint64{size.width()} * size.height() > kMaxPixels) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    return image;
}

}  // namespace

QImage LoadPngResource(int id) { return ReadPng(PngResourcePath(id)); }

QImage PremultiplyTruncated(const QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel()) return {};
    // Straight alpha is needed here; a source already premultiplied would otherwise be multiplied
    // twice.
    QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const QRgb p = in[x];
            const int a = qAlpha(p);
            // Integer division drops the fraction: red 200 at alpha 128 is 25600 / 255, which
            // gives 100. Alpha 0 clears the colour and alpha 255 leaves it as it was.
            dst[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
    return out;
}

QImage LoadPngResourceImage(int id) { return PremultiplyTruncated(LoadPngResource(id)); }

QImage LoadPngImageFile(const QString& path) { return PremultiplyTruncated(ReadPng(path)); }

QImage LightenBitmap(const QImage& image, int amount) {
    if (image.isNull()) return {};
    QImage source = image;
    // LightenPixels gets raw bytes and a pixel size, so the picture must first be in a plain
    // layout of 3 or 4 bytes per pixel.
    switch (source.format()) {
        case QImage::Format_RGB32:
        case QImage::Format_ARGB32:
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
            break;
        case QImage::Format_ARGB32_Premultiplied:
            // Premultiplied colours may not exceed their alpha; raising them directly could break
            // that, so they go back to straight alpha first.
            source = source.convertToFormat(QImage::Format_ARGB32);
            break;
        default:
            source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                     : QImage::Format_RGB32);
            break;
    }
    QImage out(source.size(), source.format());
    const int bytesPerPixel = source.depth() / 8;
    // Line lengths are passed apart from the width because QImage pads lines to 4 bytes: ten
    // 24-bit pixels take 30 bytes but the line is 32.
    if (!LightenPixels(source.constBits(), static_cast<size_t>(source.bytesPerLine()), out.bits(),
                       static_cast<size_t>(out.bytesPerLine()), source.width(), source.height(),
                       bytesPerPixel, amount)) {
        return {};
    }
    return out;
}

bool CxImageList::Load(int id, int width, int height, int count) {
    return LoadFrom(LoadPngResource(id), width, height, count);
}

// Pictures are appended, so a second call on the same list adds to the earlier ones. Three
// pictures 13 wide need a strip of at least 39 pixels; with 26 the first two are kept and the
// result is false. A count of 0 succeeds and adds nothing.
bool CxImageList::LoadFrom(const QImage& strip, int width, int height, int count) {
    if (strip.isNull() || width <= 0 || height <= 0 || count < 0) return false;
    for (int i = 0; i < count; ++i) {
        // Computed in 64 bits, so a large index times width cannot wrap round and pass the test
        // below.
        const qint64 x = qint64{i} * width;
        if (x + width > strip.width() || height > strip.height()) return false;
        m_images.push_back(strip.copy(static_cast<int>(x), 0, width, height));
    }
    return true;
}

void CxImageList::Draw(QPainter& painter, int index, int x, int y, int width, int height) const {
    if (index < 0 || index >= Count()) return;
    const QImage& image = m_images[static_cast<size_t>(index)];
    const int w = width < 0 ? image.width() : width;
    const int h = height < 0 ? image.height() : height;
    // A width or height other than the picture's own scales it into the rectangle.
    painter.drawImage(QRect(x, y, w, h), image);
}
