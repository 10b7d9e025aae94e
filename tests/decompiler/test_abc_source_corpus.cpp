// The ActionScript 3 source writer over the real files of the corpus: every ABC block writes
// source with balanced braces, and where the file's ActionScript source sits beside it, the names
// it declares and its plain string literals appear in the output; and each block's source keeps
// the fingerprint in the committed list.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decompiler/abcsource.h"
#include "platform/files.h"
#include "swf/actionsegment.h"
#include "tests/decompiler/abc_blocks.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

namespace fs = std::filesystem;

// The source without its comments (string literals kept as they are).
std::string WithoutComments(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t start = i;
            for (++i; i < s.size() && s[i] != c && s[i] != '\n'; ++i) {
                if (s[i] == '\\') ++i;
            }
            out.append(s, start, i - start + 1);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string::npos ? s.size() : end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

struct Expected {
    std::set<std::string> names;
    std::set<std::string> literals;
};

bool IdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The source without metadata ("[Embed(...)]", "[SWF(...)]") and include directives: what they
// hold never reaches the byte code as code.
std::string WithoutDirectives(const std::string& s) {
    std::string out;
    size_t at = 0;
    while (at < s.size()) {
        size_t end = s.find('\n', at);
        if (end == std::string::npos) end = s.size();
        size_t first = s.find_first_not_of(" \t\r", at);
        const bool directive = first < end && (s[first] == '[' || s.compare(first, 7, "include") == 0);
        if (!directive) out.append(s, at, end - at);
        out += '\n';
        at = end + 1;
    }
    return out;
}

Expected FromSource(const std::string& text) {
    Expected e;
    const std::string s = WithoutDirectives(WithoutComments(text));
    // Identifiers in order (with what follows each), and the string literals.
    struct Word {
        std::string text;
        char next;
    };
    std::vector<Word> words;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            const size_t start = ++i;
            bool plain = true;
            while (i < s.size() && s[i] != c && s[i] != '\n') {
                const unsigned char u = static_cast<unsigned char>(s[i]);
                if (s[i] == '\\' || u >= 0x80 || u < 0x20 || s[i] == '"' || s[i] == '\'') plain = false;
                if (s[i] == '\\') ++i;
                ++i;
            }
            if (plain && i > start && i < s.size() && s[i] == c) e.literals.insert(s.substr(start, i - start));
            ++i;
        } else if (IdentChar(c) && !(c >= '0' && c <= '9')) {
            const size_t start = i;
            while (i < s.size() && IdentChar(s[i])) ++i;
            size_t k = i;
            while (k < s.size() && (s[k] == ' ' || s[k] == '\t' || s[k] == '\r' || s[k] == '\n')) ++k;
            words.push_back({s.substr(start, i - start), k < s.size() ? s[k] : '\0'});
        } else {
            ++i;
        }
    }
    for (size_t w = 0; w + 1 < words.size(); ++w) {
        const std::string& k = words[w].text;
        if (k == "class" || k == "interface") e.names.insert(words[w + 1].text);
        if (k == "function" && words[w].next != '(') {  // an anonymous function has no name
            size_t n = w + 1;
            if ((words[n].text == "get" || words[n].text == "set") && words[n].next != '(' && n + 1 < words.size()) ++n;
            e.names.insert(words[n].text);
        }
    }
    return e;
}

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// FNV-1a over the text, with its size: a fingerprint of one block's source.
std::string Fingerprint(const std::string& text) {
    uint64_t h = 14695981039346656037ull;
    for (const char c : text) {
        h ^= static_cast<uint8_t>(c);
        h *= 1099511628211ull;
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "%016llx %zu", static_cast<unsigned long long>(h), text.size());
    return buf;
}

// The fingerprints of the corpus blocks' source as last accepted: "<file> <block> <hash> <size>".
// The writer's speed work keeps its text byte for byte; a change meant to alter the text rewrites
// the list (PLINDORIA_ABC_SOURCE_FINGERPRINTS=<path> writes the current one there).
const char* kFingerprintList = PLINDORIA_SOURCE_DIR "/tests/decompiler/abc_source_fingerprints.txt";

TEST(AbcSourceCorpus, EveryBlockWritesSourceNamingWhatTheSourceDeclares) {
    const auto files = abcblocks::CorpusFiles(fs::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "corpus absent";
    size_t blocks = 0;
    size_t checkedNames = 0;
    size_t checkedLiterals = 0;
    std::vector<std::string> misses;
    std::map<std::string, std::string> fingerprints;  // "<file> <block>" -> fingerprint
    for (const auto& f : files) {
        std::string all;
        std::set<std::string> pool;  // every string of the file's blocks
        size_t blockInFile = 0;
        for (const auto& blk : abcblocks::FromFile(f)) {
            ++blocks;
            AS3AbcTables tables;
            tables.Parse(blk.bytes.data(), blk.bytes.size(), blk.tagCode);
            pool.insert(tables.pool.strings.begin(), tables.pool.strings.end());
            AS3AbcFile file(blk.bytes.data(), static_cast<uint32_t>(blk.bytes.size()), blk.tagCode);
            const std::vector<std::string> out = WriteAbcSource(file);
            ASSERT_EQ(out.size(), 1u);
            EXPECT_TRUE(abcsrc::BalancedBraces(out[0])) << f;
            const std::string key = fs::relative(f, fs::path(PLINDORIA_CORPUS_DIR) / "swf").generic_string();
            fingerprints[key + " " + std::to_string(blockInFile++)] = Fingerprint(out[0]);
            all += out[0];
        }
        fs::path source = f;
        source.replace_extension(".as");
        const std::string stem = f.filename().string();
        if (all.empty() || !fs::exists(source) || (stem.rfind("avm2__", 0) != 0 && stem.rfind("from_avmplus", 0) != 0)) {
            continue;
        }
        // The sources beside a file are those of its whole folder: what the compiler did not put
        // into this file's blocks (names and strings of other movies of the folder, dead code it
        // dropped) is not asked for.
        const Expected e = FromSource(ReadText(source));
        for (const std::string& n : e.names) {
            if (pool.count(n) == 0) continue;
            ++checkedNames;
            if (all.find(n) == std::string::npos) misses.push_back(f.filename().string() + " name " + n);
        }
        for (const std::string& l : e.literals) {
            if (pool.count(l) == 0) continue;
            ++checkedLiterals;
            if (all.find(l) == std::string::npos) misses.push_back(f.filename().string() + " literal " + l);
        }
    }
    // What the output cannot hold, and why.
    static const std::set<std::string> kExceptions = {
        // The file gives one method info two bodies on purpose; a method is written with its first.
        "avm2__verify_method_info_duplicate__test.swf literal hello called",
        // "obj == 'abc';": a value without a call that the code pops is dropped, not written.
        "from_avmplus__ecma3__ObjectObjects__e8_6_2_6_001__test.swf literal abc",
    };
    EXPECT_GT(blocks, 0u);
    EXPECT_GT(checkedNames, 1000u);
    EXPECT_GT(checkedLiterals, 1000u);
    for (const std::string& m : misses) EXPECT_EQ(kExceptions.count(m), 1u) << "missing from the output: " << m;

    if (const char* path = std::getenv("PLINDORIA_ABC_SOURCE_FINGERPRINTS")) {
        std::string list;
        for (const auto& [key, print] : fingerprints) list += key + " " + print + "\n";
        EXPECT_TRUE(WriteTextFile(path, list, false)) << path;
    }
    // Blocks of files the list names are written as they were when it was made.
    std::istringstream accepted(ReadText(kFingerprintList));
    size_t compared = 0;
    std::string file, block, hash, size;
    while (accepted >> file >> block >> hash >> size) {
        const auto it = fingerprints.find(file + " " + block);
        if (it == fingerprints.end()) continue;
        ++compared;
        EXPECT_EQ(it->second, hash + " " + size) << "the source of " << file << " block " << block << " changed";
    }
    EXPECT_GT(compared, 0u) << kFingerprintList;
}

}  // namespace
