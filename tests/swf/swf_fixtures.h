/*
 * Builds SWF input for tests and looks at what the parser made of it. A tag body is chained
 * together in a Body and taken out with Get(), paired with its code in a TagSpec, and turned by
 * Movie into a complete file in memory. Parse hands that file to a CSWFParse, and TagsOf and Prop
 * then pick tags and their properties out of the parsed tree.
 */
#pragma once
// SWF fixtures for the tests, made with the project's own writer.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "swf/swfparse.h"
#include "swf/swfwriter.h"

namespace swftest {

using Bytes = std::vector<uint8_t>;

struct TagSpec {
    uint16_t code;
    Bytes body;
};

// A tag body built field by field.
class Body {
public:
    Body& U8(uint32_t v) { return Put(v, 1); }
    Body& U16(uint32_t v) { return Put(v, 2); }
    Body& U32(uint32_t v) { return Put(v, 4); }
    Body& Str(const std::string& s) {
        s_.FlushBits();
        for (char c : s) s_.WriteByte(static_cast<uint8_t>(c));
        s_.WriteByte(0);
        return *this;
    }
    Body& Raw(const Bytes& b) {
        s_.FlushBits();
        for (uint8_t c : b) s_.WriteByte(c);
        return *this;
    }
    // No flush here: the byte-wise methods and Get() flush first, so a byte field after a packed
    // record starts on a byte boundary.
    Body& Rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        FRect(x0, x1, y0, y1).Write(s_);
        return *this;
    }
    Body& Matrix(const FMatrix& m) {
        m.Write(s_);
        return *this;
    }
    Body& Cxform(const FCXFormWAlpha& c) {
        c.Write(s_);
        return *this;
    }
    FOutStream& Stream() { return s_; }
    Bytes Get() {
        s_.FlushBits();
        Bytes out;
        s_.CopyTo(out);
        return out;
    }

private:
    // Lowest byte first, as SWF stores integers: U32(0x80112233) gives 33 22 11 80.
    Body& Put(uint32_t v, int n) {
        s_.FlushBits();
        for (int i = 0; i < n; ++i) s_.WriteByte(v >> (8 * i));
        return *this;
    }
    FOutStream s_;
};

inline Bytes Movie(const std::vector<TagSpec>& tags, uint8_t version = 10, bool compress = false,
                   FRect frame = FRect(0, 11000, 0, 8000)) {
    FObjCollection movie;
    for (const TagSpec& t : tags) {
        // For a ShowFrame only the code counts; a body given in the TagSpec is ignored.
        if (ToSwfTag(t.code) == SwfTag::ShowFrame) {
            movie.AddFObj(std::make_unique<FCTShowFrame>());
        } else {
            movie.AddFObj(std::make_unique<FDTDefineBlockTag>(false, ToSwfTag(t.code), 0, false, t.body.data(),
                                                              static_cast<uint32_t>(t.body.size()), true));
        }
    }
    Bytes out;
    movie.BuildMovie(frame, 24.0, version, compress, out);
    return out;
}

inline bool Parse(CSWFParse& p, const Bytes& file) { return p.ParseMemory(file.data(), file.size()); }

// The root's children with the given code.
inline std::vector<CSWFTag*> TagsOf(CSWFParse& p, SwfTag code) {
    std::vector<CSWFTag*> out;
    for (CSWFTag* t : p.Root().children) {
        if (t->code == code) out.push_back(t);
    }
    return out;
}

inline std::string Prop(const CSWFTag* t, const std::string& name) {
    const std::string* v = t->GetProperty(name);
    return v != nullptr ? *v : std::string("<none>");
}

}  // namespace swftest
