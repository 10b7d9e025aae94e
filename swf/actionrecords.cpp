/*
 * Writes action records as SWF byte code: a code byte, a 16-bit payload length, then the payload.
 * A reader steps over records by that length, so it must match the bytes that follow exactly.
 * WriteClipActionRecord() strings the records of one clip event together behind its flags and
 * total size.
 */
#include "swf/actionrecords.h"

#include <limits>

namespace {
// The length field of an action holding a text and its terminator; texts too long for it are cut.
uint32_t TextLength(const FString& s) {
    // The cap is 65530 bytes, so the length still fits 16 bits with the terminator and the type
    // byte of a push added. WriteText() uses the same count, which keeps field and payload in
    // step.
    return static_cast<uint32_t>(std::min<size_t>(s.text.size(), 0xFFFE - 4));
}
void WriteText(FOutStream& s, const FString& t) {
    const uint32_t n = TextLength(t);
    for (uint32_t i = 0; i < n; ++i) s.WriteByte(static_cast<uint8_t>(t.text[i]));
    s.WriteByte(0);
}
}  // namespace

void FActionGetURL2::WriteToSWFStream(FOutStream& s) const {
    s.WriteByte(0x9A);
    s.WriteWord(1);
    s.WriteByte(method);
}

void FActionGotoFrame2::WriteToSWFStream(FOutStream& s) const {
    s.WriteByte(0x9F);
    if (flags & 0x02) {
        s.WriteWord(3);
        s.WriteByte(flags);
        s.WriteWord(sceneBias);
    } else {
        s.WriteWord(1);
        s.WriteByte(flags);
    }
}

void FActionGotoLabel::WriteToSWFStream(FOutStream& s) const {
    s.WriteByte(0x8C);
    s.WriteWord(TextLength(label) + 1);
    WriteText(s, label);
}

void FActionSetTarget::WriteToSWFStream(FOutStream& s) const {
    s.WriteByte(0x8B);
    s.WriteWord(TextLength(target) + 1);
    WriteText(s, target);
}

void FActionWaitForFrame2::WriteToSWFStream(FOutStream& s) const {
    s.WriteByte(0x8D);
    s.WriteWord(1);
    s.WriteByte(skipCount);
}

FActionPush::FActionPush(const uint8_t* bytes, uint16_t length) : kind(2), raw(bytes, bytes + length) {}
FActionPush::FActionPush(FString s) : kind(0), string(std::move(s)) {}
FActionPush::FActionPush(uint32_t v) : kind(1), value(v) {}

void FActionPush::WriteToSWFStream(FOutStream& s) const {
    s.WriteByte(0x96);
    if (kind == 2) {
        s.WriteWord(static_cast<uint32_t>(raw.size()));
        for (uint8_t b : raw) s.WriteByte(b);
    } else if (kind == 0) {
        // The 2 covers the type byte and the terminator: "ab" gives a length of 4.
        s.WriteWord(TextLength(string) + 2);
        s.WriteByte(0);
        WriteText(s, string);
    } else {
        s.WriteWord(5);
        s.WriteByte(1);
        s.WriteDWord(value);
    }
}

FClipActionRecord::FClipActionRecord() = default;
FClipActionRecord::~FClipActionRecord() = default;

void FClipActionRecord::WriteClipActionRecord(FOutStream& s) const {
    // The size stands before the actions in the output, so they are written to a stream of their
    // own first.
    FOutStream scratch;
    for (const auto& a : actions) a->WriteToSWFStream(scratch);
    if (!noEndAction) scratch.WriteByte(0);
    s.WriteDWord(eventFlags);
    const bool keyPress = (eventFlags & 0x20000) != 0;
    // The key byte counts towards the size: one single-byte action and the end byte make 2, or 3
    // with a key.
    s.WriteDWord(static_cast<uint32_t>(scratch.Size() + (keyPress ? 1 : 0)));
    if (keyPress) s.WriteByte(keyCode);
    s.Append(scratch);
}
