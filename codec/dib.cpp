/*
 * Turns Windows bitmaps held in memory into pixel rows stored top first, and SWF lossless data
 * into a BMP file image. The decoding entry points share CheckHeaders, which validates the header
 * and works out the Layout that later steps rely on for sizes and offsets. DecodePixels then picks
 * a path by bit count, with ExpandRle unpacking run-length data. Damage found on the way is thrown
 * as DamagedDataError, which the entry points turn into false. BuildDibFromLossless goes the other
 * way: it bounds the sizes, inflates the data, then writes headers, colour table and flipped rows.
 */
#include "codec/dib.h"

#include "platform/errors.h"
#include "codec/zinflate.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Bounded little-endian reads from a byte range; anything outside throws DamagedDataError.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The offset is tested first so that size_ - offset cannot wrap; adding offset and count
    // instead could overflow.
    const uint8_t* Span(size_t offset, size_t count) const {
        if (offset > size_ || count > size_ - offset) throw DamagedDataError("bitmap read out of bounds");
        return data_ + offset;
    }
    uint8_t U8(size_t offset) const { return *Span(offset, 1); }
    uint16_t U16(size_t offset) const {
        const uint8_t* p = Span(offset, 2);
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t U32(size_t offset) const {
        const uint8_t* p = Span(offset, 4);
        return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }
    size_t size() const { return size_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// Everything the decoders need to know about a checked bitmap. Offsets are from the start of the
// bytes given.
struct Layout {
    // The header fields as read; the members below are derived from them and are what the decoders
    // should use for size and row order.
    DibInfoHeader ih;
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    uint32_t colours = 0;
    size_t paletteOffset = 0;
    size_t bitsOffset = 0;
    // Bytes in a stored row, padding included.
    uint64_t stride = 0;
    // Red, green and blue masks. The defaults are the 5-5-5 layout of an uncompressed 16-bit
    // picture; only a bit-fields header replaces them.
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
};

// infoOffset: where the info header starts, kDibFileHeaderSize for a file image, 0 for a bitmap
// that starts with its info header.
Layout CheckHeaders(const uint8_t* data, size_t size, size_t infoOffset) {
    // Covers the whole fixed header, and refuses null before a reader is made over it.
    if (data == nullptr || size < infoOffset + kDibInfoHeaderSize) {
        throw DamagedDataError("bitmap headers truncated");
    }
    ByteReader r(data, size);
    Layout L;
    const size_t ih = infoOffset;
    L.ih.size = r.U32(ih);
    L.ih.width = static_cast<int32_t>(r.U32(ih + 4));
    L.ih.height = static_cast<int32_t>(r.U32(ih + 8));
    L.ih.planes = r.U16(ih + 12);
    L.ih.bitCount = r.U16(ih + 14);
    L.ih.compression = r.U32(ih + 16);
    L.ih.sizeImage = r.U32(ih + 20);
    L.ih.xPelsPerMeter = static_cast<int32_t>(r.U32(ih + 24));
    L.ih.yPelsPerMeter = static_cast<int32_t>(r.U32(ih + 28));
    L.ih.clrUsed = r.U32(ih + 32);
    L.ih.clrImportant = r.U32(ih + 36);

    if (L.ih.size != kDibInfoHeaderSize) throw DamagedDataError("unsupported bitmap info header");
    const uint32_t comp = L.ih.compression;
    const uint16_t bits = L.ih.bitCount;
    if (comp > kDibBitFields) throw DamagedDataError("unsupported bitmap compression");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        throw DamagedDataError("unsupported bitmap bit count");
    }
    if (comp == kDibBitFields && bits != 16 && bits != 32) throw DamagedDataError("bit fields need 16 or 32 bits");
    if (comp == kDibRle8 && bits != 8) throw DamagedDataError("RLE8 needs 8 bits");
    if (comp == kDibRle4 && bits != 4) throw DamagedDataError("RLE4 needs 4 bits");

    if (L.ih.width <= 0 || L.ih.height == 0 || L.ih.height == INT32_MIN) {
        throw DamagedDataError("bitmap size out of range");
    }
    L.width = static_cast<uint32_t>(L.ih.width);
    L.topDown = L.ih.height < 0;
    // Negated in 64 bits, because the positive value of the lowest int32_t does not fit in 32. A
    // height of -20 gives 20 rows, top-down.
    L.height = static_cast<uint32_t>(L.topDown ? -int64_t{L.ih.height} : L.ih.height);
    // The side limit lets DecodeDib store both sides in 16 bits; the pixel limit after it bounds
    // what the decoders allocate.
    if (L.width > 0xFFFF || L.height > 0xFFFF) throw DamagedDataError("bitmap too large");
    if (uint64_t{L.width} * L.height > kMaxDibPixels) throw DamagedDataError("bitmap too large");
    if (L.topDown && (comp == kDibRle8 || comp == kDibRle4)) {
        throw DamagedDataError("compressed bitmaps cannot be top-down");
    }

    // Zero in the header means a full table for indexed pictures, such as 16 entries at 4 bits,
    // and no table above 8 bits. A table declared by a 16-, 24- or 32-bit picture still counts,
    // since the pixels come after it.
    L.colours = L.ih.clrUsed != 0 ? L.ih.clrUsed : (bits <= 8 ? (1u << bits) : 0u);
    // Also keeps the palette loop in DecodePixels within its 256 output entries.
    if (L.colours > 256) throw DamagedDataError("bitmap colour table too large");

    // Rounds the row's bits up to a multiple of 4 bytes. At 24 bits and width 5: (120 + 31) / 8 =
    // 18, cut down to 16, which holds the 15 bytes of pixels.
    L.stride = ((uint64_t{bits} * L.width + 31) / 8) & ~uint64_t{3};
    const uint64_t maskBytes = comp == kDibBitFields ? 12 : 0;
    // With bit fields, three 32-bit masks stand between the info header and the colour table.
    L.paletteOffset = ih + kDibInfoHeaderSize + maskBytes;
    L.bitsOffset = L.paletteOffset + size_t{4} * L.colours;
    const uint64_t avail = size - ih;
    const uint64_t headerBytes = kDibInfoHeaderSize + maskBytes + uint64_t{4} * L.colours;
    if (comp == kDibRgb || comp == kDibBitFields) {
        // Proves that every stored row is present, so the uncompressed paths can index rows
        // without further checks.
        if (headerBytes + L.stride * L.height > avail) throw DamagedDataError("bitmap pixels truncated");
    } else if (headerBytes > avail) {
        throw DamagedDataError("bitmap colour table truncated");
    } else {
        // Run-length data can claim any size in a few bytes (end-of-line and delta codes skip
        // whole rows). Ordinary pictures stay far below 1024 pixels a stored byte: a picture may
        // declare 1 M pixels plus 1024 a byte of its run-length data, and no more.
        const uint64_t rleBytes = avail - headerBytes;
        if (uint64_t{L.width} * L.height > (uint64_t{1} << 20) + rleBytes * 1024) {
            throw DamagedDataError("run-length bitmap larger than its data can describe");
        }
    }
    if (comp == kDibBitFields) {
        // Reached only after the size checks above have counted these 12 bytes.
        for (int i = 0; i < 3; ++i) L.masks[i] = r.U32(ih + kDibInfoHeaderSize + 4 * i);
    }
    return L;
}

// Expands RLE8 or RLE4 data into one index byte a pixel, rows in stored (bottom-up) order, or
// with a null out only walks the data to check it. Pixels the data leaves out stay 0; pixels
// beyond the picture are dropped.
void ExpandRle(const uint8_t* data, size_t size, const Layout& L, std::vector<uint8_t>* out) {
    const bool rle4 = L.ih.compression == kDibRle4;
    const size_t w = L.width;
    const size_t h = L.height;
    if (out != nullptr) out->assign(w * h, 0);
    ByteReader r(data, size);
    size_t pos = L.bitsOffset;
    size_t x = 0;
    size_t y = 0;
    // x moves on even when the pixel is dropped, so a run that crosses the right edge is cut there
    // and does not wrap into the next row.
    auto put = [&](uint8_t v) {
        if (out != nullptr && x < w && y < h) (*out)[y * w + x] = v;
        ++x;
    };
    // Data that stops between two codes ends the picture without an error; data that stops inside
    // a delta or an absolute run makes the reader throw.
    while (pos + 2 <= size && y < h) {
        const uint8_t count = r.U8(pos);
        const uint8_t value = r.U8(pos + 1);
        pos += 2;
        if (count > 0) {
            // Skipping without moving x changes nothing: x stays past the edge until an
            // end-of-line code resets it.
            if (x >= w) continue;  // the run lies wholly past the row's end
            for (unsigned i = 0; i < count; ++i) {
                // An RLE4 run alternates the two halves of the byte, high half first: count 3 with
                // value 0x12 gives 1, 2, 1.
                put(rle4 ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            }
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return;
        case 2:  // delta
            // Moves right and down from the current position; the pixels skipped keep index 0. The
            // position may land outside the picture, where put drops pixels and the loop stops
            // once y reaches h.
            x += r.U8(pos);
            y += r.U8(pos + 1);
            pos += 2;
            break;
        default: {  // absolute run of `value` pixels, padded to a 2-byte boundary
            // Two pixels a byte in RLE4, rounded up: 5 pixels take 3 bytes, and the padding below
            // makes pos advance by 4.
            const size_t bytes = rle4 ? (value + 1u) / 2 : value;
            const uint8_t* p = r.Span(pos, bytes);
            for (unsigned i = 0; i < value; ++i) {
                put(rle4 ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
            }
            pos += bytes + (bytes & 1);
            break;
        }
        }
    }
}

// Shift and width of a channel mask: trailing zero bits, then the run of set bits above them.
void MaskShape(uint32_t mask, int& shift, int& width) {
    // For 0x7C00 this gives shift 10 and width 5. The early return for an empty mask matters,
    // because the loop that looks for the lowest set bit would never end on 0.
    shift = 0;
    width = 0;
    if (mask == 0) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++width;
    }
}

// Brings a channel of any width to 8 bits. Wider channels lose their low bits; narrower ones are
// shifted up, with the largest value mapped to 255 so that full intensity stays full. At width 5,
// 16 gives 128, 30 gives 240 and 31 gives 255. An absent channel gives 0.
uint8_t ScaleChannel(uint32_t v, int width) {
    if (width == 0) return 0;
    if (width >= 8) return static_cast<uint8_t>(v >> (width - 8));
    if (v == (1u << width) - 1) return 255;
    return static_cast<uint8_t>(v << (8 - width));
}

void DecodePixels(const uint8_t* data, size_t size, size_t infoOffset, bool keepAlpha, DibPixels& out) {
    // Must come first: it throws before out is touched, and the allocations and offsets below
    // depend on its limits.
    const Layout L = CheckHeaders(data, size, infoOffset);
    ByteReader r(data, size);
    const uint16_t bits = L.ih.bitCount;
    const uint32_t w = L.width;
    const uint32_t h = L.height;
    out.width = w;
    out.height = h;

    if (bits <= 8) {
        out.depth = 8;
        out.paletteCount = L.colours;
        const uint8_t* pal = r.Span(L.paletteOffset, size_t{4} * L.colours);
        bool anyAlpha = false;
        // One non-zero fourth byte is enough to treat the whole table as carrying alpha; then the
        // entries with 0 there stay transparent.
        for (uint32_t i = 0; i < L.colours; ++i) anyAlpha |= pal[4 * i + 3] != 0;
        const bool opaque = !anyAlpha && !keepAlpha;
        // All 256 entries are filled, because a pixel may hold an index beyond the colours the
        // bitmap defines. Stored entries are B, G, R, A and are reordered to R, G, B, A.
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t* e = &out.palette[4 * i];
            if (i < L.colours) {
                e[0] = pal[4 * i + 2];
                e[1] = pal[4 * i + 1];
                e[2] = pal[4 * i + 0];
                e[3] = opaque ? 255 : pal[4 * i + 3];
            } else {
                e[0] = e[1] = e[2] = 0;
                e[3] = 255;
            }
        }
        out.stride = (size_t{w} + 3) & ~size_t{3};
        out.pixels.assign(out.stride * h, 0);
        // Handled before the Span below, which asks for stride × height bytes that run-length data
        // need not have.
        if (L.ih.compression == kDibRle8 || L.ih.compression == kDibRle4) {
            std::vector<uint8_t> idx;
            ExpandRle(data, size, L, &idx);
            for (uint32_t row = 0; row < h; ++row) {
                // ExpandRle packs its rows without padding, bottom row first, so they are flipped
                // and spread to the output stride. No top-down case is needed, as CheckHeaders
                // refuses it for run-length data.
                std::memcpy(&out.pixels[row * out.stride], &idx[size_t{h - 1 - row} * w], w);
            }
            return;
        }
        const uint8_t* bitsData = r.Span(L.bitsOffset, L.stride * h);
        const uint32_t perByte = 8 / bits;
        const uint32_t mask = (1u << bits) - 1;
        for (uint32_t row = 0; row < h; ++row) {
            // Finds the stored row for an output row: in a bottom-up picture of 10 rows, output
            // row 0 is stored row 9.
            const uint32_t stored = L.topDown ? row : h - 1 - row;
            const uint8_t* src = bitsData + stored * L.stride;
            uint8_t* dst = &out.pixels[row * out.stride];
            if (bits == 8) {
                std::memcpy(dst, src, w);
                continue;
            }
            for (uint32_t x = 0; x < w; ++x) {
                const uint8_t byte = src[x / perByte];
                // The leftmost pixel sits in the highest bits. At 2 bits, pixel 5 is in byte 1 at
                // shift 8 - 2 * (1 + 1) = 4.
                const uint32_t shift = 8 - bits * (x % perByte + 1);
                dst[x] = static_cast<uint8_t>((byte >> shift) & mask);
            }
        }
        return;
    }

    out.depth = 32;
    out.stride = size_t{w} * 4;
    out.pixels.assign(out.stride * h, 0);
    const uint8_t* bitsData = r.Span(L.bitsOffset, L.stride * h);
    if (bits == 16) {
        int shift[3];
        int width[3];
        // The mask shapes are the same for every pixel, so they are worked out once.
        for (int c = 0; c < 3; ++c) MaskShape(L.masks[c], shift[c], width[c]);
        for (uint32_t row = 0; row < h; ++row) {
            const uint32_t stored = L.topDown ? row : h - 1 - row;
            const uint8_t* src = bitsData + stored * L.stride;
            uint8_t* dst = &out.pixels[row * out.stride];
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t v = src[2 * x] | (src[2 * x + 1] << 8);
                dst[4 * x] = 255;
                for (int c = 0; c < 3; ++c) {
                    // With the default masks, 0x4210 splits into 16, 16, 16 and becomes 128, 128,
                    // 128.
                    dst[4 * x + 1 + c] = ScaleChannel((v & L.masks[c]) >> shift[c], width[c]);
                }
            }
        }
        return;
    }
    if (bits == 24) {
        for (uint32_t row = 0; row < h; ++row) {
            const uint32_t stored = L.topDown ? row : h - 1 - row;
            const uint8_t* src = bitsData + stored * L.stride;
            uint8_t* dst = &out.pixels[row * out.stride];
            for (uint32_t x = 0; x < w; ++x) {
                dst[4 * x] = 255;
                // Stored B, G, R becomes R, G, B behind the alpha byte; stepping by L.stride skips
                // the row padding.
                dst[4 * x + 1] = src[3 * x + 2];
                dst[4 * x + 2] = src[3 * x + 1];
                dst[4 * x + 3] = src[3 * x];
            }
        }
        return;
    }
    // 32 bits, stored B, G, R, A.
    bool anyAlpha = false;
    // A 32-bit row has no padding, so steps of 4 visit exactly the fourth byte of each pixel. The
    // scan stops at the first non-zero one.
    for (uint64_t i = 0; i < L.stride * h && !anyAlpha; i += 4) anyAlpha = bitsData[i + 3] != 0;
    // A bit-fields picture keeps its fourth bytes even when all of them are 0.
    const bool opaque = L.ih.compression == kDibRgb && !keepAlpha && !anyAlpha;
    for (uint32_t row = 0; row < h; ++row) {
        const uint32_t stored = L.topDown ? row : h - 1 - row;
        const uint8_t* src = bitsData + stored * L.stride;
        uint8_t* dst = &out.pixels[row * out.stride];
        for (uint32_t x = 0; x < w; ++x) {
            dst[4 * x] = opaque ? 255 : src[4 * x + 3];
            dst[4 * x + 1] = src[4 * x + 2];
            dst[4 * x + 2] = src[4 * x + 1];
            dst[4 * x + 3] = src[4 * x];
        }
    }
}

bool DecodePixelsFrom(const uint8_t* data, size_t size, size_t infoOffset, bool keepAlpha, DibPixels& out) {
    out = DibPixels{};
    try {
        DecodePixels(data, size, infoOffset, keepAlpha, out);
        return true;
    } catch (const DamagedDataError&) {
        // The throw may come after the sizes and pixels were set, as with a broken run, so the
        // partial result is dropped.
        out = DibPixels{};
        return false;
    }
}

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool DecodeDib(const uint8_t* data, size_t size, DibInfo& info) {
    info = DibInfo{};
    try {
        const Layout L = CheckHeaders(data, size, kDibFileHeaderSize);
        // CheckHeaders has already measured uncompressed pixels, but run-length data can only be
        // checked by walking it. The null output avoids allocating the picture.
        if (L.ih.compression == kDibRle8 || L.ih.compression == kDibRle4) ExpandRle(data, size, L, nullptr);
        info.width = static_cast<uint16_t>(L.width);
        info.height = static_cast<uint16_t>(L.height);
        info.bitCount = static_cast<uint8_t>(L.ih.bitCount);
        return true;
    } catch (const DamagedDataError&) {
        return false;
    }
}

bool DecodeDibPixels(const uint8_t* data, size_t size, bool keepAlpha, DibPixels& out) {
    return DecodePixelsFrom(data, size, kDibFileHeaderSize, keepAlpha, out);
}

// Offset 0 puts the info header at the first byte; the rest of the path is shared with
// DecodeDibPixels.
bool DecodePackedDibPixels(const uint8_t* data, size_t size, bool keepAlpha, DibPixels& out) {
    return DecodePixelsFrom(data, size, 0, keepAlpha, out);
}

bool BuildDibFromLossless(const uint8_t* zdata, size_t zsize, uint32_t width, uint32_t height,
                          uint32_t bytesPerPixel, uint32_t colorTableSize, bool tableHasAlpha,
                          std::vector<uint8_t>& bmp) {
    bmp.clear();
    if (zdata == nullptr || zsize == 0) return false;
    if (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4) return false;
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF) return false;
    if (uint64_t{width} * height > kMaxDibPixels) return false;
    // Keeps the table within the 256 entries an 8-bit index can reach.
    if (bytesPerPixel == 1 && colorTableSize > 255) return false;

    // The stored size is one less than the count: 255 means 256 entries.
    const uint32_t entries = bytesPerPixel == 1 ? colorTableSize + 1 : 0;
    const size_t entryBytes = tableHasAlpha ? 4 : 3;
    const size_t tableBytes = entries * entryBytes;
    // Source and bitmap rows share this padded length, so one value serves both. Width 5 at 2
    // bytes a pixel gives 10, padded to 12.
    const size_t rowBytes = (size_t{width} * bytesPerPixel + 3) & ~size_t{3};
    const uint64_t total = tableBytes + uint64_t{rowBytes} * height;
    // A complete zlib stream cannot expand more than about 1032 to 1.
    if (total > uint64_t{zsize} * 1040 + 4096) return false;

    // Allocated only once the total has been held against the compressed size; 100 input bytes
    // allow at most 108096.
    std::vector<uint8_t> raw(total, 0);
    size_t produced = 0;
    if (!InflateZlib(zdata, zsize, raw.data(), raw.size(), produced)) return false;
    if (produced < tableBytes) return false;  // rows cut short stay 0; the table must be whole

    // With a full table this is 14 + 40 + 1024 = 1078.
    const size_t pixelOffset = kDibFileHeaderSize + kDibInfoHeaderSize + size_t{4} * entries;
    const size_t fileSize = pixelOffset + rowBytes * height;
    // The file header holds the size in 32 bits.
    if (fileSize > 0xFFFFFFFFu) return false;
    // The zero fill supplies the header fields not written below and the row padding that the
    // 2-byte path leaves alone.
    bmp.assign(fileSize, 0);
    uint8_t* p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    PutU32(p + 2, static_cast<uint32_t>(fileSize));
    PutU32(p + 10, static_cast<uint32_t>(pixelOffset));
    uint8_t* ih = p + kDibFileHeaderSize;
    PutU32(ih, kDibInfoHeaderSize);
    PutU32(ih + 4, width);
    // A positive height declares rows stored bottom first, which the row loop below must match.
    PutU32(ih + 8, height);
    PutU16(ih + 12, 1);
    PutU16(ih + 14, static_cast<uint16_t>(8 * bytesPerPixel));
    PutU32(ih + 16, kDibRgb);
    PutU32(ih + 32, entries);
    uint8_t* pal = ih + kDibInfoHeaderSize;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = &raw[i * entryBytes];
        pal[4 * i] = e[2];
        pal[4 * i + 1] = e[1];
        pal[4 * i + 2] = e[0];
        // Writing 255 rather than 0 makes the table read back as opaque even with keepAlpha set.
        pal[4 * i + 3] = tableHasAlpha ? e[3] : 255;
    }
    const uint8_t* rows = raw.data() + tableBytes;
    uint8_t* dstBits = p + pixelOffset;
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* src = rows + size_t{row} * rowBytes;
        uint8_t* dst = dstBits + size_t{height - 1 - row} * rowBytes;  // bottom-up
        if (bytesPerPixel == 1) {
            std::memcpy(dst, src, rowBytes);
        } else if (bytesPerPixel == 2) {
            for (uint32_t x = 0; x < width; ++x) {
                // The source has the high byte first and the bitmap the low byte first, so 7F FF
                // becomes FF 7F.
                dst[2 * x] = src[2 * x + 1];
                dst[2 * x + 1] = src[2 * x];
            }
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                // A, R, G, B reversed is the B, G, R, A order that DecodePixels reads.
                dst[4 * x] = src[4 * x + 3];
                dst[4 * x + 1] = src[4 * x + 2];
                dst[4 * x + 2] = src[4 * x + 1];
                dst[4 * x + 3] = src[4 * x];
            }
        }
    }
    return true;
}
