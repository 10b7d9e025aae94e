#pragma once
// The bitmap filter records of placed characters (drop shadow, blur, glow, bevel, gradient glow,
// convolution, colour matrix, gradient bevel, and the program's own reflection), the reading of
// an SWF FILTERLIST, and the difference records that filter tweens interpolate.
//
// Fixed-point fields keep their SWF encoding: 16.16 as i32, 8.8 as i16. Colours are u32 read
// little-endian from the RGBA bytes (R in the low byte).
//
// Thread safety: records are plain values: their const functions may run on several threads at
// once; the free functions may run concurrently, ReadFilterList each on its own cursor.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SwfCursor;

class CSWFFilter {
public:
    explicit CSWFFilter(uint8_t t) : type(t) {}
    virtual ~CSWFFilter() = default;
    virtual std::unique_ptr<CSWFFilter> Clone() const;
    // This record minus other, for tweens; null when the two cannot be subtracted.
    virtual std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const;
    uint8_t type;

protected:
    CSWFFilter(const CSWFFilter&) = default;
    CSWFFilter& operator=(const CSWFFilter&) = default;
};

class CSWFFilterShadow final : public CSWFFilter {
public:
    explicit CSWFFilterShadow(uint8_t t = 0) : CSWFFilter(t) {}
    std::unique_ptr<CSWFFilter> Clone() const override { return std::unique_ptr<CSWFFilter>(new CSWFFilterShadow(*this)); }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const override;
    uint32_t color = 0xFF000000;
    int32_t blurX = 0x50000, blurY = 0x50000, angle = 0xC910, distance = 0x50000;
    int16_t strength = 0x100;
    uint8_t flags = 0x21;  // inner shadow, knockout, composite source, then a 5-bit pass count
};

class CSWFFilterBlur final : public CSWFFilter {
public:
    explicit CSWFFilterBlur(uint8_t t = 1) : CSWFFilter(t) {}
    std::unique_ptr<CSWFFilter> Clone() const override { return std::unique_ptr<CSWFFilter>(new CSWFFilterBlur(*this)); }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const override;
    int32_t blurX = 0x50000, blurY = 0x50000;
    uint8_t flags = 0x08;  // pass count in the top 5 bits
};

class CSWFFilterGlow final : public CSWFFilter {
public:
    explicit CSWFFilterGlow(uint8_t t = 2) : CSWFFilter(t) {}
    std::unique_ptr<CSWFFilter> Clone() const override { return std::unique_ptr<CSWFFilter>(new CSWFFilterGlow(*this)); }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const override;
    uint32_t color = 0xFF000000;
    int32_t blurX = 0x50000, blurY = 0x50000;
    int16_t strength = 0x100;
    uint8_t flags = 0x21;
};

// The bevel's two colours in file order: real files store the highlight colour first and the
// shadow colour second.
class CSWFFilterBevel final : public CSWFFilter {
public:
    explicit CSWFFilterBevel(uint8_t t = 3) : CSWFFilter(t) {}
    std::unique_ptr<CSWFFilter> Clone() const override { return std::unique_ptr<CSWFFilter>(new CSWFFilterBevel(*this)); }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const override;
    uint32_t highlightColor = 0xFFFFFFFF;
    uint32_t shadowColor = 0xFF000000;
    int32_t blurX = 0x50000, blurY = 0x50000, angle = 0xC910, distance = 0x50000;
    int16_t strength = 0x100;
    uint8_t flags = 0x21;  // inner, knockout, composite source, on top, then a 4-bit pass count
};

// Gradient glow (type 4) and gradient bevel (type 7).
class CSWFFilterGradientGlow : public CSWFFilter {
public:
    explicit CSWFFilterGradientGlow(uint8_t t = 4);
    std::unique_ptr<CSWFFilter> Clone() const override {
        return std::unique_ptr<CSWFFilter>(new CSWFFilterGradientGlow(*this));
    }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const override;
    uint8_t ColorCount() const { return static_cast<uint8_t>(colors.size()); }
    std::vector<uint32_t> colors;  // colours and ratios have the same count (at most 255)
    std::vector<uint8_t> ratios;
    int32_t blurX = 0x50000, blurY = 0x50000, angle = 0xC910, distance = 0x50000;
    int16_t strength = 0x100;
    uint8_t flags = 0x21;
};

class CSWFFilterGradientBevel final : public CSWFFilterGradientGlow {
public:
    explicit CSWFFilterGradientBevel(uint8_t t = 7);
    std::unique_ptr<CSWFFilter> Clone() const override {
        return std::unique_ptr<CSWFFilter>(new CSWFFilterGradientBevel(*this));
    }
};

class CSWFConvolutionFilter final : public CSWFFilter {
public:
    explicit CSWFConvolutionFilter(uint8_t t = 5) : CSWFFilter(t) {}
    std::unique_ptr<CSWFFilter> Clone() const override {
        return std::unique_ptr<CSWFFilter>(new CSWFConvolutionFilter(*this));
    }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter&) const override { return nullptr; }
    uint8_t width = 0, height = 0;
    std::vector<float> matrix;  // width × height values
    float divisor = 1.0f, bias = 0.0f;
    uint32_t defaultColor = 0;
    uint8_t flags = 0;
};

class CSWFFilterAdjustColor final : public CSWFFilter {
public:
    explicit CSWFFilterAdjustColor(uint8_t t = 6);
    std::unique_ptr<CSWFFilter> Clone() const override {
        return std::unique_ptr<CSWFFilter>(new CSWFFilterAdjustColor(*this));
    }
    // The adjustments of this record minus those of other, as a matrix (ColorMatrixDifference).
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter& other) const override;
    float matrix[20];  // the 4 × 5 colour matrix, row by row
};

class CSWFFilterReflection final : public CSWFFilter {
public:
    explicit CSWFFilterReflection(uint8_t t = 8) : CSWFFilter(t) {}
    std::unique_ptr<CSWFFilter> Clone() const override {
        return std::unique_ptr<CSWFFilter>(new CSWFFilterReflection(*this));
    }
    std::unique_ptr<CSWFFilter> Difference(const CSWFFilter&) const override { return nullptr; }
    int32_t height = 50, opacity = 100, distance = 5;
};

// Per-byte difference of two colours as signed bytes, truncated to 8 bits.
uint32_t SubtractColor(uint32_t a, uint32_t b);

// Reads one FILTERLIST at the cursor and appends its records. A list that runs past the cursor's
// limit stops there (the records read so far are kept) and returns false; true otherwise.
bool ReadFilterList(SwfCursor& in, std::vector<std::unique_ptr<CSWFFilter>>& out);

using SwfFilterList = std::vector<std::unique_ptr<CSWFFilter>>;
SwfFilterList CloneFilters(const SwfFilterList& filters);
