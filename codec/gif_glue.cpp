#include "codec/gif_glue.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buf, int length) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    if (length <= 0 || r->pos >= r->size) return 0;
    const size_t n = std::min(size_t(length), r->size - r->pos);
    std::memcpy(buf, r->data + r->pos, n);
    r->pos += n;
    return int(n);
}

// Closes the decoder on every way out.
struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
};

// Skips the rest of an extension's sub-blocks. False when the stream ends or is damaged.
bool SkipExtensionBlocks(GifFileType* gif, GifByteType* block) {
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

bool DecodeFirstFrame(const uint8_t* data, size_t size, DecodedImage32& out, uint64_t maxPixels) {
    MemoryReader reader{data, size, 0};
    int error = 0;
    GifCloser closer{DGifOpen(&reader, ReadFromMemory, &error)};
    GifFileType* gif = closer.gif;
    if (gif == nullptr) return false;

    int transparent = -1;  // from the graphic control block before the first image
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;  // no image in the file
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                transparent = (block[1] & 0x01) != 0 ? int(block[4]) : -1;
            }
            if (!SkipExtensionBlocks(gif, block)) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        // The LZW minimum code size is the last byte giflib read while setting up the frame.
        if (DGifGetImageDesc(gif) == GIF_ERROR || reader.pos == 0) return false;
        const uint8_t codeSize = data[reader.pos - 1];
        if (codeSize < 1 || codeSize > 8) return false;
        break;
    }

    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) return false;
    // Neither the frame nor the screen may be larger than the data can describe: a few header
    // bytes could otherwise claim a picture that takes seconds to clear and convert.
    const uint64_t describable = std::min(maxPixels, GifPixelsDescribable(size));
    const uint64_t frameWidth = uint64_t(desc.Width), frameHeight = uint64_t(desc.Height);
    if (frameWidth * frameHeight > describable) return false;
    // An empty logical screen takes the frame's extent, kept to the 16 bits a GIF side has.
    const uint64_t width = gif->SWidth > 0 ? uint64_t(gif->SWidth) : std::min<uint64_t>(65535, uint64_t(desc.Left) + frameWidth);
    const uint64_t height = gif->SHeight > 0 ? uint64_t(gif->SHeight) : std::min<uint64_t>(65535, uint64_t(desc.Top) + frameHeight);
    if (width * height > describable) return false;
    const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return false;

    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        if (i < map->ColorCount) {
            const GifColorType& c = map->Colors[i];
            palette[i] = 0xFF000000u | uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
        } else {
            palette[i] = 0xFF000000u;  // an index past the palette is black
        }
    }
    if (transparent >= 0) palette[transparent] = 0;

    out.width = uint32_t(width);
    out.height = uint32_t(height);
    out.pixels.assign(size_t(width * height), 0u);
    std::vector<GifByteType> line(static_cast<size_t>(frameWidth));

    // Rows arrive in stream order; an interlaced frame sends every 8th row from 0, every 8th from
    // 4, every 4th from 2, then every 2nd from 1.
    static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
    static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    const uint64_t left = uint64_t(desc.Left), top = uint64_t(desc.Top);
    const uint64_t visibleColumns = left < width ? std::min(frameWidth, width - left) : 0;
    for (int pass = 0; pass < passes; ++pass) {
        const uint64_t start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
        for (uint64_t row = start; row < frameHeight; row += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
            const uint64_t y = top + row;
            if (y >= height || visibleColumns == 0) continue;  // the row lies outside the screen
            uint32_t* dst = &out.pixels[size_t(y * width + left)];
            for (uint64_t x = 0; x < visibleColumns; ++x) dst[x] = palette[line[size_t(x)]];
        }
    }
    return true;
}

// Walks every record of the file to its end. The trailer may be missing when the data ends
// between two records; data that ends inside a record, or a damaged record, is not whole.
bool WalkToTheEnd(const uint8_t* data, size_t size) {
    MemoryReader reader{data, size, 0};
    int error = 0;
    GifCloser closer{DGifOpen(&reader, ReadFromMemory, &error)};
    GifFileType* gif = closer.gif;
    if (gif == nullptr) return false;
    // Each record takes at least three bytes: a file has no more records than that allows.
    for (size_t records = 0; records <= size / 3 + 1; ++records) {
        if (reader.pos >= reader.size) return true;
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
        if (type == TERMINATE_RECORD_TYPE) return true;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR || !SkipExtensionBlocks(gif, block)) return false;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
        while (block != nullptr) {
            if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
        }
    }
    return false;
}

}  // namespace

bool GifReadsToItsEnd(const uint8_t* data, size_t size) {
    if (!IsGifData(data, size)) return false;
    try {
        return WalkToTheEnd(data, size);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

uint64_t GifPixelsDescribable(size_t size) {
    return (uint64_t{1} << 20) + uint64_t{size} * 4096;
}

bool IsGifData(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 6 &&
           (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0);
}

bool DecodeGifFromMemory(const uint8_t* data, size_t size, DecodedImage32& out, uint64_t maxPixels) {
    out = DecodedImage32{};
    if (!IsGifData(data, size)) return false;
    bool ok = false;
    try {
        ok = DecodeFirstFrame(data, size, out, maxPixels);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) out = DecodedImage32{};
    return ok;
}

bool ConvertGifToPng(const uint8_t* data, size_t size, std::vector<uint8_t>& png) {
    png.clear();
    DecodedImage32 img;
    return DecodeGifFromMemory(data, size, img) && EncodePngArgb(img.pixels.data(), img.width, img.height, png);
}
