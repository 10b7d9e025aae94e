#pragma once
// The basic SWF records as the reader holds them, and the bounded cursor that reads them from a
// movie held in memory. Every read is checked against the cursor's limit (the end of the tag
// being read, or of the buffer) and raises SwfOverrun past it.
//
// Thread safety: records are plain values; a cursor is used by one thread at a time, its const
// functions may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"

// A read that would pass the end of its tag or of the buffer.
class SwfOverrun : public DamagedDataError {
public:
    SwfOverrun() : DamagedDataError("read past the end of the record") {}
};

// Rectangle in twips, ordered so that xmin <= xmax and ymin <= ymax when read.
struct SwfRect {
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;
    bool operator==(const SwfRect&) const = default;
};

// ScaleX, RotateSkew0, RotateSkew1, ScaleY (16.16), TranslateX, TranslateY (twips).
struct SwfMatrix {
    int32_t m[6] = {0x10000, 0, 0, 0x10000, 0, 0};
    bool operator==(const SwfMatrix&) const = default;
};

// Alpha mul, alpha add, red mul, red add, green mul, green add, blue mul, blue add (8.8 multipliers).
struct SwfCxform {
    int16_t c[8] = {0x100, 0, 0x100, 0, 0x100, 0, 0x100, 0};
    bool operator==(const SwfCxform&) const = default;
};

class SwfCursor {
public:
    SwfCursor() = default;
    SwfCursor(const uint8_t* data, size_t size) : data_(data), size_(size), limit_(size) {}

    size_t Pos() const { return pos_; }
    size_t Limit() const { return limit_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return pos_ < limit_ ? limit_ - pos_ : 0; }
    const uint8_t* Data() const { return data_; }
    // Moves the read position (pending bits dropped); a position beyond the buffer is clamped.
    void Seek(size_t pos) {
        pos_ = pos < size_ ? pos : size_;
        bitCount_ = 0;
    }
    // Reads may not pass end (clamped to the buffer).
    void SetLimit(size_t end) { limit_ = end < size_ ? end : size_; }

    uint8_t U8() {
        bitCount_ = 0;
        Need(1);
        return data_[pos_++];
    }
    uint16_t U16() {
        bitCount_ = 0;
        Need(2);
        const uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        bitCount_ = 0;
        Need(4);
        const uint32_t v = data_[pos_] | data_[pos_ + 1] << 8 | data_[pos_ + 2] << 16 |
                           uint32_t{data_[pos_ + 3]} << 24;
        pos_ += 4;
        return v;
    }
    void Skip(size_t n) {
        bitCount_ = 0;
        Need(n);
        pos_ += n;
    }
    void AlignBits() { bitCount_ = 0; }
    // n bits (0 to 32), most significant first.
    uint32_t UBits(int n);
    // n bits sign-extended from bit n - 1.
    int32_t SBits(int n);
    // The zero-terminated text at the position (terminator not included); moves past the terminator.
    // A text that is not terminated before the limit is an overrun.
    std::string_view String();
    // 0xAARRGGBB, alpha 0xFF when not read.
    uint32_t RGB(bool withAlpha);
    SwfRect Rect();
    SwfMatrix Matrix();
    SwfCxform Cxform(bool withAlpha);

    // A span of n bytes at the position, bounds-checked; moves past it.
    const uint8_t* Bytes(size_t n) {
        bitCount_ = 0;
        Need(n);
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }

private:
    void Need(size_t n) const {
        if (pos_ > limit_ || n > limit_ - pos_) throw SwfOverrun();
    }

    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t limit_ = 0;
    size_t pos_ = 0;
    int bitCount_ = 0;   // pending bits in bitBuffer_
    uint32_t bitBuffer_ = 0;
};
