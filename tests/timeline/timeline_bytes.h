#pragma once
// Little-endian byte builder for hand-made records of older document layouts.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/binstream.h"
#include "model/obj.h"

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
    std::vector<uint8_t> b;
};

inline iBinStream Reader(const std::vector<uint8_t>& bytes, uint8_t major = kDocVersionMajor,
                         uint8_t minor = kDocVersionMinor) {
    iBinStream in;
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    in.SetVersion(major, minor);
    return in;
}

}  // namespace timelinetest
