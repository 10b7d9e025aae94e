/*
 * Decodes the bit-packed and composite SWF records for the cursor. UBits draws bits from a
 * one-byte buffer refilled after a bounds check, SBits adds the sign, and Rect, Matrix and Cxform
 * build on both. Those three drop pending bits before and after, because the records start and end
 * on byte boundaries.
 */
#include "swf/swfrecords.h"

#include <algorithm>
#include <cstring>

uint32_t SwfCursor::UBits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        if (bitCount_ == 0) {
            Need(1);
            bitBuffer_ = data_[pos_++];
            bitCount_ = 8;
        }
        --bitCount_;
        v = (v << 1) | ((bitBuffer_ >> bitCount_) & 1u);
    }
    return v;
}

int32_t SwfCursor::SBits(int n) {
    if (n <= 0) return 0;
    const uint32_t v = UBits(n);
    // Sets the bits above the sign bit: 10011 in five bits is 19 and becomes -13. A width of 32 is
    // left out because that shift would be undefined.
    if (n < 32 && (v & (1u << (n - 1))) != 0) return static_cast<int32_t>(v | ~((1u << n) - 1));
    return static_cast<int32_t>(v);
}

std::string_view SwfCursor::String() {
    bitCount_ = 0;
    // Ensures the position is within the limit, so the subtraction below cannot wrap.
    Need(0);
    const uint8_t* start = data_ + pos_;
    const void* nul = std::memchr(start, 0, limit_ - pos_);
    if (nul == nullptr) throw SwfOverrun();
    const size_t len = static_cast<const uint8_t*>(nul) - start;
    pos_ += len + 1;
    return {reinterpret_cast<const char*>(start), len};
}

uint32_t SwfCursor::RGB(bool withAlpha) {
    const uint32_t r = U8();
    const uint32_t g = U8();
    const uint32_t b = U8();
    const uint32_t a = withAlpha ? U8() : 0xFFu;
    return a << 24 | r << 16 | g << 8 | b;
}

SwfRect SwfCursor::Rect() {
    AlignBits();
    const int n = static_cast<int>(UBits(5));
    const int32_t x0 = SBits(n), x1 = SBits(n), y0 = SBits(n), y1 = SBits(n);
    AlignBits();
    return {std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
}

SwfMatrix SwfCursor::Matrix() {
    AlignBits();
    SwfMatrix m;
    // Without the flag the scale keeps its default of 1.0.
    if (UBits(1) != 0) {
        const int n = static_cast<int>(UBits(5));
        m.m[0] = SBits(n);
        m.m[3] = SBits(n);
    }
    if (UBits(1) != 0) {
        const int n = static_cast<int>(UBits(5));
        m.m[1] = SBits(n);
        m.m[2] = SBits(n);
    }
    const int n = static_cast<int>(UBits(5));
    m.m[4] = SBits(n);
    m.m[5] = SBits(n);
    AlignBits();
    return m;
}

SwfCxform SwfCursor::Cxform(bool withAlpha) {
    AlignBits();
    SwfCxform c;
    const bool add = UBits(1) != 0;
    const bool mul = UBits(1) != 0;
    const int n = static_cast<int>(UBits(4));
    // Stored order: red, green, blue (, alpha); held order: alpha, red, green, blue.
    const int slots[4] = {2, 4, 6, 0};
    const int count = withAlpha ? 4 : 3;
    // Multipliers are stored before the added terms, although the flag for adding comes first.
    if (mul) {
        for (int i = 0; i < count; ++i) c.c[slots[i]] = static_cast<int16_t>(SBits(n));
    }
    if (add) {
        for (int i = 0; i < count; ++i) c.c[slots[i] + 1] = static_cast<int16_t>(SBits(n));
    }
    AlignBits();
    return c;
}
