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
        abc.Parse(b.data(), b.size(), 72);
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
