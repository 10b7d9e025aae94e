#pragma once
// Action records with a payload, written as SWF action byte code into an FOutStream.
//
// Thread safety: records are plain values; their const functions may run on several threads at
// once, each writing to its own stream.

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/swfwriter.h"

class FActionRecord {
public:
    virtual ~FActionRecord() = default;
    virtual void WriteToSWFStream(FOutStream& s) const = 0;
};

class FActionGetURL2 final : public FActionRecord {
public:
    explicit FActionGetURL2(uint8_t m) : method(m) {}
    void WriteToSWFStream(FOutStream& s) const override;
    uint8_t method;
};

class FActionGotoFrame2 final : public FActionRecord {
public:
    // flags: bit 0 play, bit 1 scene bias present.
    FActionGotoFrame2(uint8_t f, uint16_t bias) : flags(f), sceneBias(bias) {}
    void WriteToSWFStream(FOutStream& s) const override;
    uint8_t flags;
    uint16_t sceneBias;
};

class FActionGotoLabel final : public FActionRecord {
public:
    explicit FActionGotoLabel(FString l) : label(std::move(l)) {}
    void WriteToSWFStream(FOutStream& s) const override;
    FString label;
};

class FActionSetTarget final : public FActionRecord {
public:
    explicit FActionSetTarget(FString t) : target(std::move(t)) {}
    void WriteToSWFStream(FOutStream& s) const override;
    FString target;
};

class FActionWaitForFrame2 final : public FActionRecord {
public:
    explicit FActionWaitForFrame2(uint8_t n) : skipCount(n) {}
    void WriteToSWFStream(FOutStream& s) const override;
    uint8_t skipCount;
};

// Push of one string (kind 0), one 32-bit value (kind 1) or raw push data (kind 2, copied).
class FActionPush final : public FActionRecord {
public:
    FActionPush(const uint8_t* raw, uint16_t length);
    explicit FActionPush(FString s);
    explicit FActionPush(uint32_t v);
    void WriteToSWFStream(FOutStream& s) const override;
    uint8_t kind;
    FString string{""};
    uint32_t value = 0;
    std::vector<uint8_t> raw;
};

// A payload-free action (Play, Stop, Add, ...): its one code byte.
class FActionCode final : public FActionRecord {
public:
    explicit FActionCode(uint8_t c) : code(c) {}
    void WriteToSWFStream(FOutStream& s) const override { s.WriteByte(code); }
    uint8_t code;
};

template <class T>
void ClearOwnedList(std::vector<std::unique_ptr<T>>& list) {
    list.clear();
}
