/*
 * Walks the tags of a movie and copies the raw bytes of its action blocks into one flat list,
 * without decoding them. FromFile loads and unpacks the file and finds the first tag; Tags then
 * steps from tag to tag, calls itself for sprites and hands placements to PlaceObject, which steps
 * over the optional fields before ClipActions. Reader does the bounds-checked reading for the
 * variable-length records. Damaged data ends the walk of the structure it is in, and blocks found
 * before that are kept.
 */
#pragma once
// Finds every action block of a SWF file, independently of the SWF reader: DoAction and
// DoInitAction tags, button actions (DefineButton and DefineButton2 conditions) and clip actions
// (PlaceObject2 and PlaceObject3), also inside sprites. Header only: the decompiler tests and the
// decompiler benchmark both use it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/swf_tags.h"

namespace swfblocks {

struct ActionBlock {
    std::string kind;  // "DoAction", "DoInitAction", "Button", "ClipEvent"
    // The version byte of the file, the same for all of its blocks.
    uint32_t version = 0;
    std::vector<uint8_t> bytes;
};

// A cursor over bytes it does not own, so the data must outlive it. Running past the end clears
// ok() for good, and seek does not restore it; callers can therefore read several fields and test
// once.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    bool ok() const { return ok_; }
    size_t pos() const { return at_; }
    size_t left() const { return at_ <= n_ ? n_ - at_ : 0; }
    void seek(size_t at) {
        bits_ = 0;
        at_ = at;
        // Standing exactly at the end is allowed; only a position beyond it is a failure.
        if (at_ > n_) ok_ = false;
    }
    uint32_t u8() {
        bits_ = 0;
        if (at_ >= n_) {
            ok_ = false;
            return 0;
        }
        return p_[at_++];
    }
    uint32_t u16() { return u8() | u8() << 8; }
    uint32_t u32() { return u16() | u16() << 16; }
    void skip(size_t k) {
        bits_ = 0;
        if (k > left()) ok_ = false;
        at_ = k > left() ? n_ : at_ + k;
    }
    void str() {
        while (ok_ && u8() != 0) {
        }
    }
    // Reads from the highest bit down and keeps the unread rest of the byte for the next call.
    // From the byte 0xA0, ub(1) gives 1, ub(2) then gives 1, and five bits remain. Over 32 bits
    // the upper ones are lost, but the position stays right, which is enough for fields that are
    // only skipped.
    uint32_t ub(int k) {
        uint32_t v = 0;
        for (int i = 0; i < k; ++i) {
            if (bits_ == 0) {
                if (at_ >= n_) {
                    ok_ = false;
                    return 0;
                }
                cur_ = p_[at_++];
                bits_ = 8;
            }
            v = v << 1 | ((cur_ >> --bits_) & 1);
        }
        return v;
    }
    void align() { bits_ = 0; }
    // Skips two optional pairs, each behind a flag bit, and one pair that is always there. A zero
    // byte is the shortest form: two clear flags and a width of 0 take 7 bits, and align drops the
    // eighth.
    void matrix() {
        align();
        if (ub(1)) ub(static_cast<int>(ub(5)) * 2);
        if (ub(1)) ub(static_cast<int>(ub(5)) * 2);
        ub(static_cast<int>(ub(5)) * 2);
        align();
    }
    void cxformAlpha() {
        align();
        const bool add = ub(1), mult = ub(1);
        const int bits = static_cast<int>(ub(4));
        // Four values for each part present: with both parts and a width of 8 this skips 64 bits.
        ub(bits * ((add ? 4 : 0) + (mult ? 4 : 0)));
        align();
    }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    uint32_t cur_ = 0;
    int bits_ = 0;
    bool ok_ = true;
};

// Copies the bytes, so a block outlives the file buffer. The caller must have checked the range;
// empty blocks are dropped.
inline void AddBlock(std::vector<ActionBlock>& out, const char* kind, uint32_t version, const uint8_t* p, size_t n) {
    if (n > 0) out.push_back({kind, version, std::vector<uint8_t>(p, p + n)});
}

inline void ClipActions(Reader& r, const uint8_t* body, size_t size, uint32_t version, std::vector<ActionBlock>& out) {
    r.u16();  // reserved
    const bool wide = version >= 6;
    wide ? r.u32() : r.u16();
    while (r.ok()) {
        const uint32_t flags = wide ? r.u32() : r.u16();
        if (flags == 0 || !r.ok()) break;
        uint32_t length = r.u32();
        if (!r.ok() || length > r.left()) break;
        size_t start = r.pos();
        // The extra leading byte is counted in length but is not part of the actions. A record of
        // length 10 at 100 gives 9 bytes from 101, and start + length is still 110, where the next
        // record begins.
        if (wide && (flags & 0x00020000) && length > 0) {
            r.u8();
            ++start;
            --length;
        }
        AddBlock(out, "ClipEvent", version, body + start, length);
        r.seek(start + length);
    }
    (void)size;
}

inline void PlaceObject(const uint8_t* body, size_t size, bool third, uint32_t version, std::vector<ActionBlock>& out) {
    Reader r(body, size);
    const uint32_t flags = r.u8();
    const uint32_t flags2 = third ? r.u8() : 0;
    // Without this flag there are no clip actions, so the other fields need no reading.
    if (!(flags & 0x80)) return;
    r.u16();  // depth
    // From here on each field present must be stepped over in this order, since the clip actions
    // come last and nothing gives their position.
    if (third && ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02)))) r.str();
    if (flags & 0x02) r.u16();
    if (flags & 0x04) r.matrix();
    if (flags & 0x08) r.cxformAlpha();
    if (flags & 0x10) r.u16();
    if (flags & 0x20) r.str();
    if (flags & 0x40) r.u16();
    if (third) {
        if (flags2 & 0x01) {
            const uint32_t count = r.u8();
            for (uint32_t i = 0; i < count && r.ok(); ++i) {
                switch (r.u8()) {
                    case 0: r.skip(23); break;
                    case 1: r.skip(9); break;
                    case 2: r.skip(15); break;
                    case 3: r.skip(27); break;
                    case 4:
                    case 7: {
                        const uint32_t colors = r.u8();
                        // Some entries vary in size: 3 colors make 5 * 3 + 19 = 34 bytes.
                        r.skip(5 * colors + 19);
                        break;
                    }
                    case 5: {
                        const uint32_t x = r.u8(), y = r.u8();
                        r.skip(8 + 4 * x * y + 4 + 1);
                        break;
                    }
                    case 6: r.skip(80); break;
                    // The size of an unknown kind is not known, so nothing after it can be
                    // located.
                    default: return;
                }
            }
        }
        if (flags2 & 0x02) r.u8();
        if (flags2 & 0x04) r.u8();
        if (flags2 & 0x20) r.u8();
        if (flags2 & 0x40) r.u32();
    }
    if (r.ok()) ClipActions(r, body, size, version, out);
}

inline void Tags(const uint8_t* p, size_t n, uint32_t version, std::vector<ActionBlock>& out, int depth) {
    size_t pos = 0;
    while (pos + 2 <= n) {
        const uint32_t head = p[pos] | p[pos + 1] << 8;
        pos += 2;
        // The low 6 bits are the length and the upper 10 the code; 0x3F means that a 32-bit length
        // follows. The bytes 05 03 form 0x0305, which is code 12 with length 5.
        size_t len = head & 0x3F;
        if (len == 0x3F) {
            if (pos + 4 > n) break;
            len = p[pos] | p[pos + 1] << 8 | p[pos + 2] << 16 | size_t{p[pos + 3]} << 24;
            pos += 4;
        }
        // Compared with what is left rather than as pos + len, which could overflow.
        if (len > n - pos) break;
        const uint32_t code = head >> 6;
        const uint8_t* body = p + pos;
        switch (code) {
            case 12: AddBlock(out, "DoAction", version, body, len); break;
            case 59:
                // The actions start after a two-byte id.
                if (len > 2) AddBlock(out, "DoInitAction", version, body + 2, len - 2);
                break;
            case 39:
                // The nested tags follow a two-byte id and a two-byte frame count. The depth limit
                // bounds the recursion on nested sprites.
                if (len > 4 && depth < 8) Tags(body + 4, len - 4, version, out, depth + 1);
                break;
            case 7: {  // DefineButton: records up to a zero byte, then one action block
                size_t at = 2;
                while (at < len && body[at] != 0) {
                    // A new Reader for each record makes pos() the length of that record, which
                    // moves at to the next one.
                    Reader r(body + at, len - at);
                    r.u8();
                    r.u16();
                    r.u16();
                    r.matrix();
                    if (!r.ok()) break;
                    at += r.pos();
                }
                if (at < len) AddBlock(out, "Button", version, body + at + 1, len - at - 1);
                break;
            }
            case 34: {  // DefineButton2: condition records from the action offset on
                if (len < 5) break;
                size_t offset = body[3] | body[4] << 8;
                if (offset == 0) break;
                // The offset counts from its own field, which is at byte 3.
                size_t at = 3 + offset;
                while (at + 4 <= len) {
                    const size_t next = body[at] | body[at + 1] << 8;
                    const size_t start = at + 4;
                    // Zero marks the last record, which runs to the end of the tag. With at 23 and
                    // next 12, the actions are the 8 bytes from 27 to 35.
                    const size_t end = next == 0 ? len : at + next;
                    // Also refuses a next of 1 to 3, which would end inside the record's own
                    // 4-byte head.
                    if (end > len || end < start) break;
                    AddBlock(out, "Button", version, body + start, end - start);
                    if (next == 0) break;
                    at += next;
                }
                break;
            }
            case 26: PlaceObject(body, len, false, version, out); break;
            case 70: PlaceObject(body, len, true, version, out); break;
            default: break;
        }
        pos += len;
        if (code == 0) break;
    }
}

// The action blocks of one SWF file (uncompressed or zlib-compressed); empty for anything else.
inline std::vector<ActionBlock> FromFile(const std::filesystem::path& path) {
    std::vector<ActionBlock> out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 9) return out;
    const std::vector<uint8_t> swf = swftest::InflateMovie(file);
    if (swf.size() < 9) return out;
    // The frame rectangle has a 5-bit width and then four values of that width. A width of 15
    // makes 65 bits, rounded up to 9 bytes; with the 8 bytes before it and 4 for frame rate and
    // count, the tags start at 21.
    const size_t rectBits = 5 + 4 * (swf[8] >> 3);
    const size_t start = 8 + (rectBits + 7) / 8 + 4;
    if (start >= swf.size()) return out;
    Tags(swf.data() + start, swf.size() - start, file[3], out, 0);
    return out;
}

using swftest::CorpusFiles;

}  // namespace swfblocks
