#pragma once
// Test helpers for the ActionScript 3 source writer: a small assembler with labels for method
// bodies, and tables that start from a parsed one-script block and grow in memory (strings,
// names, methods, bodies, classes), so each test adds only what it shows.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decompiler/abcfile.h"

namespace abcsrc {

// Byte code with named labels; branch operands are patched by Build().
class Asm {
public:
    Asm& op(uint8_t o) {
        b.push_back(o);
        return *this;
    }
    Asm& u8(uint8_t v) { return op(v); }
    Asm& u30(uint32_t x) {
        do {
            uint8_t byte = x & 0x7F;
            x >>= 7;
            if (x) byte |= 0x80;
            b.push_back(byte);
        } while (x);
        return *this;
    }
    Asm& s24(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        b.push_back(u & 0xFF);
        b.push_back((u >> 8) & 0xFF);
        b.push_back((u >> 16) & 0xFF);
        return *this;
    }
    // A branch or jump to a label.
    Asm& br(uint8_t o, const std::string& label) {
        op(o);
        fix.push_back({b.size(), b.size() + 3, label});
        return s24(0);
    }
    Asm& label(const std::string& name) {
        labels[name] = b.size();
        return *this;
    }
    // An s24 operand (inside a lookupswitch) relative to base, to a label.
    Asm& rel(size_t base, const std::string& label) {
        fix.push_back({b.size(), base, label});
        return s24(0);
    }
    size_t pos() const { return b.size(); }
    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> out = b;
        for (const Fix& f : fix) {
            const int32_t v = static_cast<int32_t>(labels.at(f.label)) - static_cast<int32_t>(f.base);
            const uint32_t u = static_cast<uint32_t>(v);
            out[f.at] = u & 0xFF;
            out[f.at + 1] = (u >> 8) & 0xFF;
            out[f.at + 2] = (u >> 16) & 0xFF;
        }
        return out;
    }

    std::vector<uint8_t> b;

private:
    struct Fix {
        size_t at, base;
        std::string label;
    };
    std::vector<Fix> fix;
    std::map<std::string, size_t> labels;
};

// The smallest complete block: no pool entries, one method (0) with the body "returnvoid", one
// script whose initialiser is method 0.
inline std::vector<uint8_t> MinimalBlock() {
    return {16, 0, 46, 0,                // minor, major
            0, 0, 0, 0, 0, 0, 0,          // pool: ints, uints, doubles, strings, namespaces, sets, names
            1, 0, 0, 0, 0,                // one method: no parameters, no return type, no name, flags 0
            0,                            // metadata
            0,                            // classes
            1, 0, 0,                      // one script: init 0, no traits
            1, 0, 1, 1, 0, 1, 1, 0x47, 0, 0};  // one body: method 0, code "returnvoid"
}

// Tables grown in memory on top of the minimal block.
class Tables {
public:
    Tables() {
        const std::vector<uint8_t> b = MinimalBlock();
        abc.Parse(b.data(), b.size(), SwfTag::DoABC);
        publicNs = Namespace(0x16, "");
    }
    uint32_t String(const std::string& s) {
        abc.pool.strings.push_back(s);
        return static_cast<uint32_t>(abc.pool.strings.size() - 1);
    }
    uint32_t Namespace(uint8_t kind, const std::string& name) {
        abc.pool.namespaces.push_back({kind, String(name)});
        return static_cast<uint32_t>(abc.pool.namespaces.size() - 1);
    }
    uint32_t QName(uint32_t ns, const std::string& name) {
        AS3Multiname m;
        m.kind = 0x07;
        m.ns = ns;
        m.name = String(name);
        m.flags = kMnQualified;
        abc.pool.multinames.push_back(m);
        return static_cast<uint32_t>(abc.pool.multinames.size() - 1);
    }
    uint32_t Public(const std::string& name) { return QName(publicNs, name); }
    uint32_t Int(int32_t v) {
        abc.pool.integers.push_back(v);
        return static_cast<uint32_t>(abc.pool.integers.size() - 1);
    }
    // A method with params untyped parameters; with code, a body with the given register count.
    uint32_t Method(uint32_t params, const std::vector<uint8_t>* code = nullptr, uint32_t locals = 0,
                    uint32_t returnType = 0) {
        AS3MethodInfo m;
        m.index = static_cast<uint32_t>(abc.methods.size());
        m.paramTypes.assign(params, 0);
        m.returnType = returnType;
        if (code != nullptr) {
            AS3MethodBody body;
            body.method = m.index;
            body.localCount = locals ? locals : params + 1;
            body.code = *code;
            m.bodies.push_back(static_cast<uint32_t>(abc.bodies.size()));
            abc.bodies.push_back(body);
        }
        abc.methods.push_back(m);
        return m.index;
    }
    AS3MethodBody& BodyOf(uint32_t method) { return abc.bodies[abc.methods[method].bodies.at(0)]; }

    AS3AbcTables abc;
    uint32_t publicNs = 0;
};

inline AS3Trait Trait(uint32_t name, uint8_t kind, bool isStatic = false) {
    AS3Trait t;
    t.name = name;
    t.kind = kind;
    t.isStatic = isStatic;
    return t;
}

// A whole block (DoABC body) around one method body: the script initialiser is the method.
inline std::vector<uint8_t> BlockWithCode(const std::vector<uint8_t>& code, uint32_t params = 1, uint32_t locals = 4) {
    Asm a;
    a.op(16).op(0).op(46).op(0);
    a.op(0).op(0).op(0);                         // ints, uints, doubles
    a.u30(2).u30(3).op('f').op('o').op('o');     // strings: "foo"
    a.u30(2).op(0x16).u30(0);                    // namespaces: public ""
    a.op(0);                                     // namespace sets
    a.u30(2).op(0x07).u30(1).u30(1);             // multinames: foo
    a.u30(1).u30(params).u30(0);
    for (uint32_t i = 0; i < params; ++i) a.u30(0);
    a.u30(0).op(0);                              // name, flags
    a.op(0).op(0);                               // metadata, classes
    a.u30(1).u30(0).u30(0);                      // one script, no traits
    a.u30(1).u30(0).u30(8).u30(locals).u30(0).u30(4).u30(static_cast<uint32_t>(code.size()));
    a.b.insert(a.b.end(), code.begin(), code.end());
    a.op(0).op(0);
    return a.b;
}

// A block of about the given size: one script whose traits are functions with two parameters,
// each body a run of assignments, conditionals, calls and loops.
inline std::vector<uint8_t> SyntheticBlock(size_t bytes) {
    Asm body;
    for (int r = 0; r < 10; ++r) {
        const std::string n = std::to_string(r);
        body.op(0x24).u8(static_cast<uint8_t>(r)).op(0xD7);
        body.op(0xD1).op(0xD2).op(0xA0).op(0x63).u30(4);
        body.op(0xD1).br(0x12, "E" + n).op(0xD0).op(0xD3).op(0x4F).u30(1).u30(1).label("E" + n);
        body.br(0x10, "C" + n).label("L" + n).op(0x09).op(0xD0).op(0x2C).u30(2).op(0x4F).u30(1).u30(1);
        body.op(0xC2).u30(3).label("C" + n).op(0xD3).op(0xD2).br(0x15, "L" + n);
    }
    body.op(0x47);
    const std::vector<uint8_t> code = body.Build();
    const uint32_t count = static_cast<uint32_t>(bytes / (code.size() + 12) + 1);
    Asm a;
    a.op(16).op(0).op(46).op(0);
    a.op(0).op(0).op(0);
    a.u30(4).u30(3).op('f').op('o').op('o').u30(11);
    for (const char c : std::string("hello world")) a.op(static_cast<uint8_t>(c));
    a.u30(0);                                    // strings: "foo", "hello world", ""
    a.u30(2).op(0x16).u30(3);                    // namespaces: public ""
    a.op(0);
    a.u30(2).op(0x07).u30(1).u30(1);             // multinames: foo
    a.u30(count + 1);
    a.u30(0).u30(0).u30(0).op(0);                // method 0: the script initialiser
    for (uint32_t i = 0; i < count; ++i) a.u30(2).u30(0).u30(0).u30(0).u30(0).op(0);
    a.op(0).op(0);
    a.u30(1).u30(0).u30(count);
    for (uint32_t i = 0; i < count; ++i) a.u30(1).op(0x05).u30(0).u30(i + 1);
    a.u30(count + 1);
    a.u30(0).u30(1).u30(1).u30(0).u30(1).u30(1).op(0x47).op(0).op(0);
    for (uint32_t i = 0; i < count; ++i) {
        a.u30(i + 1).u30(8).u30(5).u30(0).u30(4).u30(static_cast<uint32_t>(code.size()));
        a.b.insert(a.b.end(), code.begin(), code.end());
        a.op(0).op(0);
    }
    return a.b;
}

// Whether the braces of a text pair up outside string literals and comments.
inline bool BalancedBraces(const std::string& text) {
    long depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c && text[i] != '\n'; ++i) {
                if (text[i] == '\\') ++i;
            }
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth < 0) return false;
        }
    }
    return depth == 0;
}

}  // namespace abcsrc
