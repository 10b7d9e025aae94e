/*
 * Stores byte streams on the system clipboard under a MIME type, reads them back, and reads a
 * clipboard picture as a packed pixel array. Format checks and byte reads share one lookup that
 * yields null without a clipboard, so a missing clipboard answers like one that lacks the format.
 * Nothing is kept between calls, so a positive check does not promise that a later read succeeds.
 */
#include "canvas/ui/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <limits>
#include <utility>

namespace {

// Pictures larger than this many pixels are refused rather than copied into memory twice.
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

const QMimeData* Data()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->mimeData() : nullptr;
}

}  // namespace

bool CQtClipboardPort::SetData(const std::string& mime, const std::vector<uint8_t>& bytes)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The size is checked before anything is allocated or handed over, so a refused call leaves
    // the clipboard's contents as they were.
    if (clipboard == nullptr || bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    auto* data = new QMimeData;
    data->setData(QString::fromStdString(mime),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    clipboard->setMimeData(data);  // the clipboard owns it
    return true;
}

std::optional<std::vector<uint8_t>> CQtClipboardPort::GetData(const std::string& mime) const
{
    const QMimeData* data = Data();
    const QString type = QString::fromStdString(mime);
    if (data == nullptr || !data->hasFormat(type)) return std::nullopt;
    const QByteArray bytes = data->data(type);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool CQtClipboardPort::HasFormat(const std::string& mime) const
{
    const QMimeData* data = Data();
    return data != nullptr && data->hasFormat(QString::fromStdString(mime));
}

bool CQtClipboardPort::HasImage() const
{
    const QMimeData* data = Data();
    return data != nullptr && data->hasImage();
}

std::optional<TClipboardImage> CQtClipboardPort::GetImage() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !HasImage()) return std::nullopt;
    QImage image = clipboard->image();
    // The product is taken in 64 bits because two int sides can overflow 32: 8192 x 8192 is
    // exactly the limit and passes, 8192 x 8193 is refused.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0 ||
        int64_t{image.width()} * image.height() > kMaxImagePixels)
        return std::nullopt;
    image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return std::nullopt;
    TClipboardImage out;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        // Source rows are reached through the image's own stride, while the output has no padding:
        // row y starts at y * width.
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        std::copy(row, row + out.width, out.pixels.begin() + static_cast<ptrdiff_t>(y) * out.width);
    }
    return out;
}
