#pragma once
// The canvas clipboard over the system clipboard: our object stream travels under its MIME
// type in a QMimeData; a picture is read through QClipboard::image() as 0xAARRGGBB pixels.
// Thread safety: none; GUI thread only.

#include "canvas/clipboard.h"

class CQtClipboardPort final : public IClipboardPort {
public:
    bool SetData(const std::string& mime, const std::vector<uint8_t>& bytes) override;
    std::optional<std::vector<uint8_t>> GetData(const std::string& mime) const override;
    bool HasFormat(const std::string& mime) const override;
    bool HasImage() const override;
    std::optional<TClipboardImage> GetImage() const override;
};
