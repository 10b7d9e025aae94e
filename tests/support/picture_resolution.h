#pragma once
// The resolution a picture file records, read back by the tests from the file's own field: PNG
// pHYs, JPEG JFIF density, TIFF X/YResolution with its unit, BMP pixels per metre. Pixels per inch
// across and down; nothing when the file records no resolution in a unit (or is none of the four).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace picture_resolution {

using PixelsPerInch = std::pair<double, double>;

inline uint32_t Byte(const std::string& b, size_t o) { return o < b.size() ? uint8_t(b[o]) : 0u; }
inline uint32_t BigU16(const std::string& b, size_t o) { return Byte(b, o) << 8 | Byte(b, o + 1); }
inline uint32_t BigU32(const std::string& b, size_t o) { return BigU16(b, o) << 16 | BigU16(b, o + 2); }
inline uint32_t LittleU16(const std::string& b, size_t o) { return Byte(b, o) | Byte(b, o + 1) << 8; }
inline uint32_t LittleU32(const std::string& b, size_t o) { return LittleU16(b, o) | LittleU16(b, o + 2) << 16; }

inline std::optional<PixelsPerInch> OfPng(const std::string& b) {
    for (size_t o = 8; o + 12 <= b.size();) {
        const uint32_t length = BigU32(b, o);
        if (length > b.size() - o - 12) return std::nullopt;
        if (b.compare(o + 4, 4, "pHYs") == 0 && length == 9) {
            if (Byte(b, o + 16) != 1) return std::nullopt;  // no unit: an aspect only
            return PixelsPerInch{BigU32(b, o + 8) * 0.0254, BigU32(b, o + 12) * 0.0254};
        }
        if (b.compare(o + 4, 4, "IDAT") == 0) return std::nullopt;  // pHYs comes before the data
        o += 12 + size_t(length);
    }
    return std::nullopt;
}

inline std::optional<PixelsPerInch> OfJpeg(const std::string& b) {
    for (size_t o = 2; o + 4 <= b.size() && Byte(b, o) == 0xFF;) {
        const uint32_t marker = Byte(b, o + 1), length = BigU16(b, o + 2);
        if (marker == 0xE0 && length >= 14 && b.compare(o + 4, 5, std::string("JFIF\0", 5)) == 0) {
            const uint32_t unit = Byte(b, o + 11);
            const double k = unit == 1 ? 1.0 : unit == 2 ? 2.54 : 0.0;
            if (k == 0) return std::nullopt;
            return PixelsPerInch{BigU16(b, o + 12) * k, BigU16(b, o + 14) * k};
        }
        if (marker == 0xDA || length < 2) return std::nullopt;
        o += 2 + size_t(length);
    }
    return std::nullopt;
}

inline std::optional<PixelsPerInch> OfTiff(const std::string& b) {
    const bool little = b.compare(0, 2, "II") == 0;
    if (!little && b.compare(0, 2, "MM") != 0) return std::nullopt;
    auto u16 = [&](size_t o) { return little ? LittleU16(b, o) : BigU16(b, o); };
    auto u32 = [&](size_t o) { return little ? LittleU32(b, o) : BigU32(b, o); };
    auto rational = [&](size_t entry) {
        const size_t at = u32(entry + 8);
        const uint32_t den = u32(at + 4);
        return den == 0 ? 0.0 : double(u32(at)) / den;
    };
    const size_t ifd = u32(4);
    const uint32_t count = u16(ifd);
    double x = 0, y = 0;
    uint32_t unit = 2;  // inch, when the tag is absent
    for (uint32_t i = 0; i < count && ifd + 2 + 12 * size_t(i + 1) <= b.size(); ++i) {
        const size_t e = ifd + 2 + 12 * size_t(i);
        const uint32_t tag = u16(e);
        if (tag == 282) x = rational(e);
        if (tag == 283) y = rational(e);
        if (tag == 296) unit = u16(e + 8);
    }
    const double k = unit == 2 ? 1.0 : unit == 3 ? 2.54 : 0.0;
    if (k == 0 || x <= 0 || y <= 0) return std::nullopt;
    return PixelsPerInch{x * k, y * k};
}

inline std::optional<PixelsPerInch> OfBmp(const std::string& b) {
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0) return std::nullopt;
    const uint32_t x = LittleU32(b, 38), y = LittleU32(b, 42);
    if (x == 0 || y == 0 || x > 0x7FFFFFFF || y > 0x7FFFFFFF) return std::nullopt;
    return PixelsPerInch{x * 0.0254, y * 0.0254};
}

// By the file's signature.
inline std::optional<PixelsPerInch> Of(const std::string& bytes) {
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return OfPng(bytes);
    if (Byte(bytes, 0) == 0xFF && Byte(bytes, 1) == 0xD8) return OfJpeg(bytes);
    if (bytes.compare(0, 2, "BM") == 0) return OfBmp(bytes);
    return OfTiff(bytes);
}

}  // namespace picture_resolution
