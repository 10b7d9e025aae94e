#pragma once
// Test helpers for ABC byte code, written from the public AVM2 overview and independent of the
// decompiler: the DoABC/DoABC2 blocks of a SWF file, a builder for hand-assembled blocks and a
// walker that counts the tables of a block. Header only: tests, fuzz seeds and benchmarks share it.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "swf/tagcodes.h"
#include "tests/support/swf_tags.h"

namespace abcblocks {

struct Block {
    SwfTag tagCode = SwfTag::DoABC;
    std::vector<uint8_t> bytes;  // the tag body
};

// The DoABC and DoABC2 tag bodies of one SWF file (plain or zlib-compressed).
inline std::vector<Block> FromFile(const std::filesystem::path& path) {
    std::vector<Block> out;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 9) return out;
    for (swftest::FileTag& t : swftest::ReadFileTags(file)) {
        const SwfTag tag = ToSwfTag(t.code);
        if (tag == SwfTag::DoABC || tag == SwfTag::DoABC2) out.push_back({tag, std::move(t.body)});
    }
    return out;
}

// Appends ABC fields.
class Builder {
public:
    Builder& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Builder& u16(uint32_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Builder& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Builder& s24(int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        return u8(u & 0xFF).u8((u >> 8) & 0xFF).u8((u >> 16) & 0xFF);
    }
    // u30 / u32 / s32 as the variable-length form (a negative s32 takes five bytes).
    Builder& v(uint32_t x) {
        do {
            uint8_t byte = x & 0x7F;
            x >>= 7;
            if (x) byte |= 0x80;
            b.push_back(byte);
        } while (x);
        return *this;
    }
    Builder& d(double x) {
        uint64_t bits;
        std::memcpy(&bits, &x, 8);
        for (int i = 0; i < 8; ++i) u8(static_cast<uint32_t>(bits >> (8 * i)) & 0xFF);
        return *this;
    }
    Builder& s(const std::string& t) {
        v(static_cast<uint32_t>(t.size()));
        b.insert(b.end(), t.begin(), t.end());
        return *this;
    }
    Builder& raw(const std::vector<uint8_t>& x) {
        b.insert(b.end(), x.begin(), x.end());
        return *this;
    }
    std::vector<uint8_t> b;
};

// Counts of a walked block; end is where the walk stopped, ok whether it reached the last table.
struct Counts {
    bool ok = false;
    size_t end = 0;
    size_t ints = 1, uints = 1, doubles = 1, strings = 1, namespaces = 1, nsSets = 1, multinames = 1;
    size_t methods = 0, metadata = 0, classes = 0, scripts = 0, bodies = 0;
    std::vector<std::pair<size_t, size_t>> code;  // offset and length of each body's code
};

inline Counts Walk(const std::vector<uint8_t>& blk, SwfTag tagCode) {
    Counts c;
    const uint8_t* p = blk.data();
    const size_t n = blk.size();
    size_t at = 0;
    bool bad = false;
    auto byte = [&]() -> uint32_t {
        if (at >= n) {
            bad = true;
            return 0;
        }
        return p[at++];
    };
    auto var = [&]() -> uint32_t {
        uint32_t r = 0;
        for (int sh = 0; sh < 35; sh += 7) {
            const uint32_t x = byte();
            r |= (x & 0x7F) << sh;
            if (!(x & 0x80)) break;
        }
        return r;
    };
    auto skip = [&](size_t k) {
        if (k > n - at) {
            bad = true;
            at = n;
        } else {
            at += k;
        }
    };
    auto pool = [&](size_t& size, auto&& entry) {
        const uint32_t k = var();
        size = k ? k : 1;
        for (uint32_t i = 1; i < k && !bad; ++i) entry();
    };
    auto traits = [&]() {
        const uint32_t k = var();
        for (uint32_t i = 0; i < k && !bad; ++i) {
            var();
            const uint32_t kind = byte();
            switch (kind & 0xF) {
                case 0:
                case 6:
                    var();
                    var();
                    if (var()) byte();
                    break;
                case 1: case 2: case 3: case 4: case 5:
                    var();
                    var();
                    break;
                default: break;
            }
            if (kind & 0x40) {
                const uint32_t m = var();
                for (uint32_t j = 0; j < m && !bad; ++j) var();
            }
        }
    };
    if (tagCode == SwfTag::DoABC2) {
        skip(4);
        while (!bad && byte() != 0) {
        }
    }
    skip(4);
    pool(c.ints, [&] { var(); });
    pool(c.uints, [&] { var(); });
    pool(c.doubles, [&] { skip(8); });
    pool(c.strings, [&] { skip(var()); });
    pool(c.namespaces, [&] { byte(); var(); });
    pool(c.nsSets, [&] {
        const uint32_t m = var();
        for (uint32_t j = 0; j < m && !bad; ++j) var();
    });
    pool(c.multinames, [&] {
        switch (byte()) {
            case 0x07: case 0x0D: case 0x09: case 0x0E: var(); var(); break;
            case 0x0F: case 0x10: case 0x1B: case 0x1C: var(); break;
            case 0x1D: var(); var(); var(); break;
            default: break;
        }
    });
    c.methods = var();
    for (size_t i = 0; i < c.methods && !bad; ++i) {
        const uint32_t params = var();
        var();
        for (uint32_t j = 0; j < params && !bad; ++j) var();
        var();
        const uint32_t flags = byte();
        if (flags & 0x08) {
            const uint32_t o = var();
            for (uint32_t j = 0; j < o && !bad; ++j) {
                var();
                byte();
            }
        }
        if (flags & 0x80) {
            for (uint32_t j = 0; j < params && !bad; ++j) var();
        }
    }
    c.metadata = bad ? 0 : var();
    for (size_t i = 0; i < c.metadata && !bad; ++i) {
        var();
        const uint32_t items = var();
        for (uint32_t j = 0; j < 2 * items && !bad; ++j) var();
    }
    c.classes = bad ? 0 : var();
    for (size_t i = 0; i < c.classes && !bad; ++i) {
        var();
        var();
        if (byte() & 0x08) var();
        const uint32_t ifaces = var();
        for (uint32_t j = 0; j < ifaces && !bad; ++j) var();
        var();
        traits();
    }
    for (size_t i = 0; i < c.classes && !bad; ++i) {
        var();
        traits();
    }
    c.scripts = bad ? 0 : var();
    for (size_t i = 0; i < c.scripts && !bad; ++i) {
        var();
        traits();
    }
    c.bodies = bad ? 0 : var();
    for (size_t i = 0; i < c.bodies && !bad; ++i) {
        for (int j = 0; j < 5; ++j) var();
        const uint32_t len = var();
        c.code.emplace_back(at, len);
        skip(len);
        const uint32_t ex = var();
        for (uint32_t j = 0; j < 5 * ex && !bad; ++j) var();
        traits();
    }
    c.ok = !bad;
    c.end = at;
    return c;
}

using swftest::CorpusFiles;

// The largest ABC blocks of the corpus beside the source tree (sourceRoot/../shared/corpus/swf),
// or of the fuzz seeds (sourceRoot/fuzz/corpus/abc, a first byte choosing DoABC or DoABC2) when
// the corpus is absent; at most count, largest first. For the benchmarks.
inline std::vector<Block> LargestBlocks(const std::filesystem::path& sourceRoot, size_t count) {
    std::vector<Block> out;
    for (const auto& path : CorpusFiles(sourceRoot.parent_path() / "shared" / "corpus" / "swf")) {
        for (auto& b : FromFile(path)) out.push_back(std::move(b));
    }
    if (out.empty()) {
        for (const auto& entry : std::filesystem::directory_iterator(sourceRoot / "fuzz" / "corpus" / "abc")) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (file.size() > 1) {
                out.push_back({(file[0] & 1) ? SwfTag::DoABC2 : SwfTag::DoABC,
                               std::vector<uint8_t>(file.begin() + 1, file.end())});
            }
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.bytes.size() > b.bytes.size(); });
    if (out.size() > count) out.resize(count);
    return out;
}

}  // namespace abcblocks

namespace abcblocks {

// A block that holds a bit of every table: the dump, name and listing tests read it.
// Strings: 1 flash.display, 2 Sprite, 3 Main, 4 pkg, 5 foo, 6 int, 7 x, 8 Event, 9 flash.events,
// 10 onClick, 11 meta, 12 key, 13 val, 14 String, 15 Vector, 16 __AS3__.vec, 17 bar, 18 "a b".
// Multinames: 1 flash.display::Sprite, 2 pkg::Main, 3 foo, 4 int, 5 flash.events::Event,
// 6 {flash.display, pkg}::x, 7 RTQNameLA, 8 private bar, 9 __AS3__.vec::Vector, 10 Vector.<int>,
// 11 String, 12 @x, 13 MultinameL {nsset 1}, 14 RTQName x, 15 "a b".
inline std::vector<uint8_t> SampleBody(SwfTag tagCode = SwfTag::DoABC, const std::vector<uint8_t>& code1 = {0xD0, 0x30, 0x47}) {
    Builder a;
    if (tagCode == SwfTag::DoABC2) a.u32(1).raw({'f', 'r', 'a', 'm', 'e', '1', 0});
    a.u16(16).u16(46);
    a.v(3).v(0xFFFFFFFFu).v(128);  // ints -1, 128
    a.v(2).v(0xFFFFFFFFu);         // uint
    a.v(2).d(1.5);                 // double
    const char* strings[] = {"flash.display", "Sprite", "Main", "pkg", "foo", "int", "x", "Event", "flash.events",
                             "onClick", "meta", "key", "val", "String", "Vector", "__AS3__.vec", "bar", "a b"};
    a.v(19);
    for (const char* s : strings) a.s(s);
    a.v(7).u8(0x16).v(1).u8(0x16).v(4).u8(0x05).v(4).u8(0x16).v(0).u8(0x16).v(9).u8(0x16).v(16);
    a.v(2).v(2).v(1).v(2);  // nsset 1 = {1, 2}
    a.v(16);
    a.u8(0x07).v(1).v(2);   // 1
    a.u8(0x07).v(2).v(3);   // 2
    a.u8(0x07).v(4).v(5);   // 3
    a.u8(0x07).v(4).v(6);   // 4
    a.u8(0x07).v(5).v(8);   // 5
    a.u8(0x09).v(7).v(1);   // 6
    a.u8(0x12);             // 7
    a.u8(0x07).v(3).v(17);  // 8
    a.u8(0x07).v(6).v(15);  // 9
    a.u8(0x1D).v(9).v(1).v(4);  // 10
    a.u8(0x07).v(4).v(14);  // 11
    a.u8(0x0D).v(4).v(7);   // 12
    a.u8(0x1B).v(1);        // 13
    a.u8(0x0F).v(7);        // 14
    a.u8(0x07).v(4).v(18);  // 15
    // methods
    a.v(7);
    a.v(0).v(0).v(0).u8(0);                    // 0 script init
    a.v(0).v(0).v(0).u8(0);                    // 1 cinit
    a.v(0).v(0).v(0).u8(0);                    // 2 iinit
    a.v(2).v(0).v(4).v(11).v(5).u8(0x8C);      // 3 foo(int, String = null, ... args)
    a.v(1).v(0).u8(0x0C).v(7).v(17);
    a.v(1).v(0).v(5).v(10).u8(0);              // 4 onClick(Event)
    a.v(0).v(0).v(0).u8(0);                    // 5 setter
    a.v(0).v(0).v(0).u8(0);                    // 6 function
    // metadata
    a.v(1).v(11).v(1).v(12).v(13);
    // class 0: instance half
    a.v(1).v(2).v(1).u8(0x09).v(2).v(0).v(2);
    a.v(4);
    a.v(12).u8(0x00).v(1).v(4).v(1).u8(0x03);  // slot x : int = -1
    a.v(8).u8(0x46).v(2).v(11).v(0).v(1).v(0); // const bar : String, metadata [0]
    a.v(3).u8(0x21).v(1).v(3);                 // override method foo
    a.v(6).u8(0x02).v(2).v(4);                 // getter
    // class half
    a.v(1).v(2);
    a.v(15).u8(0x03).v(0).v(5);                // static setter
    a.v(10).u8(0x06).v(1).v(0).v(1).u8(0x01);  // static const : "flash.display"
    // scripts
    a.v(1).v(0).v(2);
    a.v(2).u8(0x04).v(1).v(0);                 // class Main
    a.v(3).u8(0x05).v(2).v(6);                 // function
    // bodies
    a.v(3);
    a.v(0).v(1).v(1).v(0).v(1).v(3).raw({0xD0, 0x30, 0x47}).v(0).v(0);
    a.v(3).v(2).v(3).v(1).v(2).v(static_cast<uint32_t>(code1.size())).raw(code1);
    a.v(1).v(0).v(2).v(3).v(5).v(7);           // exception
    a.v(1).v(6).u8(0x00).v(1).v(0).v(0);       // body trait
    a.v(99).v(0).v(0).v(0).v(0).v(1).u8(0x47).v(0).v(0);
    return a.b;
}

}  // namespace abcblocks
