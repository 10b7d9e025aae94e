#pragma once
// Test vehicles shared by the model tests, the library fuzz target and the library benchmark:
// a library object that refers to other shared objects (to exercise nesting, back-references and
// mode-1 reuse), the registration of the test type codes, and a little-endian byte appender that
// builds stream fixtures independently of oBinStream.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/binstream.h"
#include "model/obj.h"
#include "model/objfactory.h"

namespace modeltest {

// Type codes only the tests use.
inline constexpr uint16_t kPlainObjType = 0x7E02;  // a bare kepObj
inline constexpr uint16_t kRefHolderType = 0x7E01;  // RefHolder

// A component that refers to other shared objects: base record, u32 payload, u32 count, then one
// object reference per entry.
class RefHolder : public kepComponent {
public:
    RefHolder() : kepComponent(kRefHolderType) {}

    void Write(oBinStream& out) override {
        kepObj::Write(out);
        out.WriteU32(payload);
        out.WriteU32(static_cast<uint32_t>(refs.size()));
        for (kepObj* r : refs) WriteObjectRef(out, r);
    }
    void Read(iBinStream& in) override {
        kepObj::Read(in);
        in.ReadU32(payload);
        const uint32_t n = in.ReadCount(2);
        refs.clear();
        for (uint32_t i = 0; i < n; ++i) {
            if (kepObj* r = ReadObjectRef(in)) refs.push_back(r);  // legacy id 0: no object
        }
    }
    int32_t CopyTo(kepObj* target) const override {
        const int32_t r = kepObj::CopyTo(target);
        if (auto* h = dynamic_cast<RefHolder*>(target)) {
            h->payload = payload;
            h->refs = refs;
        }
        return r;
    }
    std::unique_ptr<kepObj> Clone() const override {
        auto c = std::make_unique<RefHolder>();
        CopyTo(c.get());
        return c;
    }
    void CollectUsedObjects(std::vector<kepObj*>& used) const override {
        used.insert(used.end(), refs.begin(), refs.end());
    }

    uint32_t payload = 0;
    std::vector<kepObj*> refs;  // not owned
};

inline std::unique_ptr<kepObj> MakePlain() { return std::make_unique<kepObj>(kPlainObjType); }
inline std::unique_ptr<kepObj> MakeComponent() { return std::make_unique<kepComponent>(); }
inline std::unique_ptr<kepObj> MakeRefHolder() { return std::make_unique<RefHolder>(); }

// Registers the test codes (and kepComponent's family code, which documents never carry) unless
// some class already claimed them.
inline void RegisterTestObjectTypes() {
    if (!IsObjectTypeRegistered(kPlainObjType)) RegisterObjectType(kPlainObjType, &MakePlain);
    if (!IsObjectTypeRegistered(kRefHolderType)) RegisterObjectType(kRefHolderType, &MakeRefHolder);
    if (!IsObjectTypeRegistered(kepObjComponent)) RegisterObjectType(kepObjComponent, &MakeComponent);
}

// The test codes for the lifetime of a test, the previous creators restored afterwards.
struct ScopedTestTypes {
    ScopedObjectType plain{kPlainObjType, &MakePlain};
    ScopedObjectType holder{kRefHolderType, &MakeRefHolder};
    ScopedObjectType component{kepObjComponent, &MakeComponent};
};

// Little-endian byte appender for hand-built fixtures.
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
    Bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    // A narrow string whose bytes are already Windows-1252.
    Bytes& str(const std::string& cp1252) { return u32(uint32_t(cp1252.size())).raw(cp1252); }
    Bytes& wstr(const std::u16string& s) {
        u32(0xFFFFFFFFu).u32(uint32_t(s.size()));
        for (char16_t c : s) u16(uint16_t(c));
        return *this;
    }
    Bytes& block(const std::vector<uint8_t>& data) { return u32(uint32_t(data.size())).raw(data); }
    Bytes& rect(int32_t l, int32_t t, int32_t r, int32_t bt) { return i32(l).i32(t).i32(r).i32(bt); }
    Bytes& identityMatrix() { return f32(1).f32(0).f32(0).f32(1).i32(0).i32(0); }
    Bytes& identityCxform() { return f32(1).f32(1).f32(1).f32(1).i32(0).i32(0).i32(0).i32(0); }

    size_t size() const { return b.size(); }
    std::vector<uint8_t> b;
};

}  // namespace modeltest

namespace modeltest {

// Stand-ins for the classes legacy library sections name (shape clips and buttons) where no
// class has claimed those codes yet: a bare object and a reference holder.
inline std::unique_ptr<kepObj> MakeLegacyClip() { return std::make_unique<kepObj>(kepObjShapeClip); }
inline void RegisterLegacyStandIns() {
    if (!IsObjectTypeRegistered(kepObjShapeClip)) RegisterObjectType(kepObjShapeClip, &MakeLegacyClip);
    if (!IsObjectTypeRegistered(kepObjButton)) RegisterObjectType(kepObjButton, &MakeRefHolder);
}

}  // namespace modeltest
