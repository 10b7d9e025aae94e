// The SWF text tags of a text object: DefineText, DefineText2, DefineEditText and
// CSMTextSettings, read from the tag kept in the object's data blob.
#include <algorithm>
#include <cstring>

#include "geometry/styles.h"
#include "model/codepage.h"
#include "platform/errors.h"
#include "swf/tagcodes.h"
#include "text/font.h"
#include "text/fontglue.h"
#include "text/textobj.h"

namespace {


// SWF 6 and later store UTF-8 (malformed bytes become U+FFFD); older movies Windows-1252.
std::u16string SwfString(const char* s, bool utf8) {
    const std::string_view bytes(s);
    return utf8 ? Utf8ToUtf16(bytes) : Cp1252ToUtf16(bytes);
}

// A text read from a movie draws the colours its records carry (kTextDrawsRunColours); its fill
// becomes a solid fill of its first colour, which is what the colour controls show of it.
void TakeMovieColours(kepText& text) {
    kepColor first(0, 0, 0, 255);
    if (text.textType == kepTextStatic) {
        if (!text.glyphRecords.empty()) first = text.glyphRecords.front()->color;
    } else if (text.editInfo.HasTextColor()) {
        first = text.editInfo.textColor;
        first.alpha = 255;  // players draw an edit text's colour opaque
    }
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = first;
    text.fillStyle = std::move(fill);
    text.storedFlag = static_cast<uint8_t>(text.storedFlag | kTextDrawsRunColours);
}

}  // namespace

bool kepText::ReadTextRecord(bool withAlpha, int glyphBits, int advanceBits) {
    const uint8_t flags = ReadU8();
    if (flags == 0) return false;
    kepLibrary* lib = GetFontLibrary();
    if (flags & 0x08) {
        const uint16_t id = ReadU16();
        kepFont* font = TextFontById(lib, id);
        currentFont = font ? font : TextDefaultFont(lib);
    }
    if (flags & 0x04) ReadRGB(currentColor, withAlpha);
    if (flags & 0x01) currentX = static_cast<int16_t>(ReadU16());
    if (flags & 0x02) currentY = static_cast<int16_t>(ReadU16());
    if (flags & 0x08) currentHeight = ReadU16();
    if (currentFont == nullptr) currentFont = TextDefaultFont(lib);
    const uint8_t count = ReadU8();
    AlignBits();
    int64_t x = currentX;
    for (uint8_t i = 0; i < count; ++i) {
        const uint32_t index = ReadUBits(glyphBits);
        const int32_t advance = ReadSBits(advanceBits);
        uint16_t code = 0;
        if (!TextFontCodeAt(currentFont, index, code)) code = static_cast<uint16_t>(index);
        AddGlyphRecord(code, currentFont, currentColor, static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                       currentY, currentHeight, 0);
        x += advance;
    }
    AlignBits();
    currentX = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    return true;
}

bool kepText::ReadSwfText(bool utf8) {
    SetTagPosition(0);
    const SwfTag code = ToSwfTag(ReadTagHeader());
    try {
        kepLibrary* lib = GetFontLibrary();
        if (code == SwfTag::DefineText || code == SwfTag::DefineText2) {
            textType = kepTextStatic;
            ReadU16();
            ReadRect(&bounds);
            ReadMatrix(&textMatrix);
            currentX = currentY = 0;
            AlignBits();
            const uint8_t glyphBits = ReadU8();
            const uint8_t advanceBits = ReadU8();
            // Bit fields wider than 32 bits cannot be read: such a text has no records.
            if (glyphBits > 32 || advanceBits > 32) {
                TakeMovieColours(*this);
                return true;
            }
            const bool withAlpha = code == SwfTag::DefineText2;
            while (ReadTextRecord(withAlpha, glyphBits, advanceBits)) {
            }
            TakeMovieColours(*this);
            return true;
        }
        if (code != SwfTag::DefineEditText) return true;
        kepDynaTextInfo& e = editInfo;
        textType = kepTextEdit;
        ReadU16();
        ReadRect(&bounds);
        currentX = currentY = 0;
        e.flags = ReadU16();
        if (e.HasFlag(kEditHasFont)) {
            const uint16_t id = ReadU16();
            if (kepFont* font = TextFontById(lib, id)) {
                e.font = font;
                if (e.UseOutlines()) {
                    for (uint16_t c : TextFontCodeList(font)) {
                        if (std::find(embedded->list.begin(), embedded->list.end(), c) == embedded->list.end())
                            embedded->list.push_back(c);
                    }
                }
            } else {
                e.font = TextDefaultFont(lib);
            }
        }
        // A font class names the font by its class; its height follows it as with a font id.
        if (e.HasFlag(kEditHasFontClass)) ReadString();
        if (e.HasFlag(kEditHasFont) || e.HasFlag(kEditHasFontClass)) e.height = ReadU16();
        if (e.HasFlag(kEditHasTextColor)) ReadRGB(e.textColor, true);
        e.maxLength = e.HasFlag(kEditHasMaxLength) ? ReadU16() : 0;
        if (e.HasFlag(kEditHasLayout)) {
            e.alignment = ReadU8();
            e.leftMargin = ReadU16();
            e.rightMargin = ReadU16();
            e.indent = ReadU16();
            e.leading = ReadU16();
        } else {
            e.alignment = 0;
            e.leftMargin = e.rightMargin = e.indent = e.leading = 0;
        }
        e.variableName = SwfString(ReadString(), utf8);
        if (e.HasFlag(kEditHasText)) e.initialText = SwfString(ReadString(), utf8);
        if (e.font == nullptr) e.font = TextDefaultFont(lib);
        TakeMovieColours(*this);
        return true;
    } catch (const DamagedDataError&) {
        // What was read before the damage stays, as the SWF reader resumes after a bad record.
        if (textType == kepTextEdit && editInfo.font == nullptr) editInfo.font = TextDefaultFont(GetFontLibrary());
        TakeMovieColours(*this);
        return false;
    }
}

void kepText::ReadSwfCsmTextSettings(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size < 10) return;
    const uint8_t flags = data[0];
    float thickness, sharpness;
    std::memcpy(&thickness, data + 1, 4);
    std::memcpy(&sharpness, data + 5, 4);
    antiAliasThickness = thickness;
    antiAliasSharpness = sharpness;
    if (flags & 0x38) antiAliasMode = (thickness != 0.0f && sharpness != 0.0f) ? 2 : 1;
}
