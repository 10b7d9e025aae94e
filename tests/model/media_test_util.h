#pragma once
// Small independent byte builders for the media object tests: stored records in the layouts of
// older documents are written by hand here, never by the writers under test.

#include <gtest/gtest.h>

#include "model/binstream.h"
#include "platform/errors.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace media_test {

using Bytes = std::vector<uint8_t>;

struct Builder {
    Bytes b;
    Builder& U8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Builder& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Builder& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Builder& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Builder& F64(double d) {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32));
    }
    Builder& Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Builder& Raw(const Bytes& data) {
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    Builder& Block(const Bytes& data) { return U32(static_cast<uint32_t>(data.size())).Raw(data); }
};

// The base record of a library object in the layout of document version (major, minor), with an
// identity matrix and colour transform, the given name and bounds (0, 0, 20, 20).
inline Builder& ComponentRecord(Builder& w, int major, int minor, const std::string& name) {
    const int v = major * 65536 + minor;
    w.U16(7).Block({}).Str(name);
    w.F32(1).F32(0).F32(0).F32(1).U32(0).U32(0);                // matrix
    w.F32(1).F32(1).F32(1).F32(1).U32(0).U32(0).U32(0).U32(0);  // colour transform
    w.U32(0).U32(0).U32(20).U32(20);                            // bounds
    w.U8(0);                                                    // linkage kind
    if (v > 3 * 65536) {
        w.U16(0).U8(1).U8(0).Str("").Str("").Str("").Str("").U8(0).U32(0).U32(0).U32(0).U32(0);
    } else if (v > 2 * 65536 + 2) {
        w.U16(0).U8(1).Str("").Str("").Str("");
    } else {
        w.U16(0).U16(0).U16(0).U16(0).U16(0).Str("");
        if (v != 65536) {
            w.Str("");
            if (v > 2 * 65536) w.Str("");
        }
    }
    return w;
}

// Every cut of a record (at every step-th length) must read as damaged data, never crash.
template <class T>
void ExpectEveryTruncationDamaged(const Bytes& bytes, size_t step) {
    for (size_t n = 0; n < bytes.size(); n += step) {
        iBinStream cut(nullptr, 0);
        cut.SetBuffer(uint32_t(n), bytes.data());
        T partial;
        EXPECT_THROW(partial.Read(cut), DamagedDataError) << n;
    }
}

}  // namespace media_test
