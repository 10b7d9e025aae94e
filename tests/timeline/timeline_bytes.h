#pragma once
// Little-endian byte builder for hand-made records of older document layouts.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/binstream.h"
#include "model/obj.h"
#include "model/valuetypes.h"

namespace timelinetest {

class Bytes {
public:
    Bytes& u8(uint8_t v) { b.push_back(v); return *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    Bytes& f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return u32(uint32_t(u)).u32(uint32_t(u >> 32));
    }
    Bytes& raw(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Bytes& str(const std::string& s) {
        u32(uint32_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& block(const std::vector<uint8_t>& data) { return u32(uint32_t(data.size())).raw(data); }
    Bytes& identityMatrix() { return f32(1).f32(0).f32(0).f32(1).i32(0).i32(0); }
    Bytes& identityCxform() { return f32(1).f32(1).f32(1).f32(1).i32(0).i32(0).i32(0).i32(0); }
    // The base object record of a version-1.0 document, empty but for the id.
    Bytes& baseRecord10(uint16_t id = 0) {
        u16(id).block({}).str("").identityMatrix().identityCxform();
        i32(0).i32(0).i32(0).i32(0).u8(0);  // bounds, linkage kind
        u16(0).u16(0).u16(0).u16(0).u16(0);  // ignored, source tag, three ignored
        return str("");                     // linkage identifier
    }
    // The base object record of a document between 2.2 and 3.0.
    Bytes& baseRecord260(uint16_t id, const std::vector<uint8_t>& blob = {}, const std::string& name = "") {
        u16(id).block(blob).str(name).identityMatrix().identityCxform();
        i32(0).i32(0).i32(0).i32(0).u8(0);  // bounds, linkage kind
        return u16(0).u8(1).str("").str("").str("");  // source tag, export flag, three strings
    }
    // A sound-instance record naming no sound (documents after 1.61).
    Bytes& noSound() { return i32(0).u8(0).u32(0).u32(0).u16(0).u8(0).u8(0).u8(0).i32(1); }
    // The motion settings of a frame clip at their defaults.
    Bytes& motionDefaults() { return u8(1).u8(1).u8(1).u8(1).i32(0).i32(0).i32(0).i32(0).i32(0).u8(0).u8(1); }
    // A frame clip of a 2.60 document placing one object by bare id (id 0: nothing placed).
    Bytes& frameClip260(uint16_t start, uint16_t length, uint16_t placedId, int32_t tx = 0) {
        u32(0x100).u16(start).u16(length);
        if (placedId == 0) {
            u32(0);
        } else {
            u32(1).u16(placedId).u16(0).str("").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0x80FFFFFF);
            u8(1).u32(1);  // individual, one character
            f32(1).f32(0).f32(0).f32(1).i32(tx).i32(0).identityCxform().u16(0);
        }
        str("").u8(2);
        return noSound().motionDefaults();
    }
    // A frame clip of a 2.90 document (key flags, matrix and colour transform; no filter entries,
    // no attached shapes) placing one object by bare id.
    Bytes& frameClip290(uint16_t start, uint16_t length, uint16_t placedId, int32_t tx = 0) {
        u32(0x100).u16(start).u16(length);
        if (placedId == 0) {
            u32(0);
        } else {
            u32(1).u16(placedId).u16(0).str("k").u16(0).u8(0).i32(0).i32(0).i32(0).u32(0x80FFFFFF);
            u16(0).f32(1).f32(0).f32(0).f32(1).i32(tx).i32(0).identityCxform();
        }
        str("").u8(2);
        noSound().motionDefaults();
        return u32(0).i32(0).u8(0);  // no hints, no image-tween pairs, no shape
    }
    // A movie clip of a document from 1.61 to 3.2: one layer holding the given clip records.
    Bytes& movieClip260(const std::vector<std::vector<uint8_t>>& clips) {
        u32(1).u32(1).str("Layer 1").u8(1).u8(0).u8(0).u8(0).u32(uint32_t(clips.size()));
        for (const auto& c : clips) raw(c);
        u32(0);                          // guide paths
        i32(0).i32(0).i32(1).u32(0);     // current layer, frame, counter, reserved
        return u8(0).u32(0).u32(0);      // no action, no guides
    }
    std::vector<uint8_t> b;
};

inline iBinStream Reader(const std::vector<uint8_t>& bytes, uint8_t major = kDocVersionMajor,
                         uint8_t minor = kDocVersionMinor) {
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    in.SetVersion(major, minor);
    return in;
}

// The bytes an object writes.
template <class T>
std::vector<uint8_t> WriteToBytes(T& t) {
    oBinStream out;
    t.Write(out);
    return out.ToVector();
}

// A matrix that only moves.
inline kepMatrix Translate(int32_t x, int32_t y) {
    kepMatrix m;
    m.TranslateX = x, m.TranslateY = y;
    return m;
}

}  // namespace timelinetest
