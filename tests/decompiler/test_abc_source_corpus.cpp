// The ActionScript 3 source writer over the real files of the corpus: every ABC block writes
// source with balanced braces, and where the file's ActionScript source sits beside it, the names
// it declares and its plain string literals appear in the output; each block's source keeps the
// fingerprint in the committed list, and a fixed few blocks read as the text committed beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "decompiler/abcsource.h"
#include "platform/files.h"
#include "swf/actionsegment.h"
#include "tests/decompiler/abc_blocks.h"
#include "tests/decompiler/abc_source_fixture.h"
#include "tests/support/unified_diff.h"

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
// the list: from the source folder,
//   PLINDORIA_ABC_SOURCE_FINGERPRINTS=tests/decompiler/abc_source_fingerprints.txt
//       build/test/tests/tests_decompiler --gtest_filter='AbcSourceCorpus.*'
// (one command line) writes the current list to that path and the golden blocks' text into the folder
// abc_source_goldens beside it, and prints a unified diff of every block whose fingerprint
// changed, from its accepted text to its text now. The accepted text of a block comes from the
// build tree, where every run of the test keeps the text of each block it wrote under the
// block's fingerprint (PLINDORIA_ABC_SOURCE_TEXTS/<hash>-<size>.as, never overwritten), or from
// the golden with that fingerprint; a block whose accepted text neither holds (a fresh build
// tree) is named with both fingerprints, and running the test once on the build before the
// change brings its text. The same folder lets anyone diff two fingerprints of a block.
const char* kFingerprintList = PLINDORIA_SOURCE_DIR "/tests/decompiler/abc_source_fingerprints.txt";
const char* kGoldenFolder = PLINDORIA_SOURCE_DIR "/tests/decompiler/abc_source_goldens";

// The blocks whose source is committed as text (abc_source_goldens/<file without .swf>.<block>.as):
// a fixed few that together hold the forms the writer makes, so that a change to them reads as a
// text diff in the commit that makes it.
struct GoldenBlock {
    const char* file;
    int block;
    const char* shows;
};
constexpr GoldenBlock kGoldenBlocks[] = {
    {"avm2__catch_class__test.swf", 0, "a class, try/catch in a constructor, the catch scope as a value"},
    {"avm2__accessibilityimplementation__test.swf", 0, "a subclass with overrides, try/catch"},
    {"avm2__loader_loadbytes_events__test.swf", 0, "an interface, event listeners, ?:"},
    {"avm2__function_call_types__test.swf", 0, "a function expression stored in a script variable"},
    {"avm2__scopes_dont_cache__order-2__test.swf", 0, "a function expression called at once, namespaced variables"},
    {"avm2__array_sort_fun_swf12__test.swf", 0, "closures passed as sort functions"},
    {"avm2__regexp_toString__test.swf", 0, "RegExp values, try/catch around calls"},
    {"avm2__string_split__test.swf", 0, "regular expression literals"},
    {"from_avmplus__regress__bug_555544__test.swf", 0, "try/finally"},
    {"from_avmplus__as3__Definitions__Classes__Ext__AccStatPropViaSubClass__test.swf", 0,
     "a namespace declared and used, try/catch/finally"},
    {"from_avmplus__as3__Statements__switch__switch_002__test.swf", 0, "switch with large case values"},
    {"avm2__movieclip_displayevents_enterframegoto__test.swf", 0, "switch over frame numbers"},
    {"avm2__xml_contains__test.swf", 0, "XML literals, switch, for-in"},
    {"avm2__xml_list_as_attribute__test.swf", 0, "XML attributes (.@)"},
    {"avm2__xml_list_concat__test.swf", 0, "XMLList concatenation"},
    {"avm2__xml_attribute__test.swf", 0, "XML attributes, for each"},
    {"avm2__edittext_getlinemetrics__test.swf", 0, "a dynamic class's helper methods, a while loop over lines"},
    {"from_avmplus__e4x__XML__e13_4_4_37__test.swf", 0, "XML descendants (..)"},
    {"from_shumway__as3-loader__events__loader-events__test.swf", 0, "a property counted as a value (this.n++)"},
    {"from_avmplus__ecma3__Number__e15_7_3_3_3__test.swf", 0, "register counts as values and as statements"},
    {"avm2__escape__test.swf", 0, "for each over an array"},
    {"avm2__array_splice2__test.swf", 0, "for-in, counting loops"},
};

std::string GoldenName(const GoldenBlock& g) {
    std::string stem = g.file;
    if (stem.ends_with(".swf")) stem.resize(stem.size() - 4);
    return stem + "." + std::to_string(g.block) + ".as";
}

// "<file> <block>" -> "<hash> <size>", as the list holds them.
std::map<std::string, std::string> ReadFingerprintList(const std::string& text) {
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string file, block, hash, size;
    while (in >> file >> block >> hash >> size) out[file + " " + block] = hash + " " + size;
    return out;
}

// The file in the build tree that keeps the text with the fingerprint.
fs::path KeptTextPath(const std::string& fingerprint) {
    std::string name = fingerprint;
    std::replace(name.begin(), name.end(), ' ', '-');
    return fs::path(PLINDORIA_ABC_SOURCE_TEXTS) / (name + ".as");
}

// The accepted text with the fingerprint: kept in the build tree, or a golden's.
std::optional<std::string> AcceptedText(const std::string& fingerprint) {
    const fs::path kept = KeptTextPath(fingerprint);
    if (fs::exists(kept)) {
        std::string text = ReadText(kept);
        if (Fingerprint(text) == fingerprint) return text;
    }
    for (const GoldenBlock& g : kGoldenBlocks) {
        const fs::path golden = fs::path(kGoldenFolder) / GoldenName(g);
        if (!fs::exists(golden)) continue;
        std::string text = ReadText(golden);
        if (Fingerprint(text) == fingerprint) return text;
    }
    return std::nullopt;
}

// What the rewrite prints: for each block of the old list whose fingerprint differs from the new
// one, a unified diff of its accepted text against its text now (or its two fingerprints when the
// accepted text is not at hand); the blocks new to the list and those it no longer holds.
std::string ChangeReport(const std::map<std::string, std::string>& accepted,
                         const std::map<std::string, std::string>& now,
                         const std::map<std::string, std::string>& texts) {
    std::string out;
    size_t changed = 0, shown = 0, added = 0, gone = 0;
    for (const auto& [key, print] : now) {
        const auto old = accepted.find(key);
        if (old == accepted.end()) {
            out += "=== " + key + ": a new block (" + print + ")\n";
            ++added;
            continue;
        }
        if (old->second == print) continue;
        ++changed;
        out += "=== " + key + ": " + old->second + " -> " + print + "\n";
        if (const std::optional<std::string> before = AcceptedText(old->second)) {
            out += test_diff::UnifiedDiff(*before, texts.at(key), key + " (accepted)", key + " (now)");
            ++shown;
        } else {
            out += "(the accepted text is not at hand: run the test once on the build before the change)\n";
        }
    }
    for (const auto& [key, print] : accepted) {
        if (now.count(key) == 0) {
            out += "=== " + key + ": no longer written (" + print + ")\n";
            ++gone;
        }
    }
    out += "=== " + std::to_string(changed) + " blocks changed (" + std::to_string(shown) + " shown as a diff), " +
           std::to_string(added) + " new, " + std::to_string(gone) + " gone\n";
    return out;
}

// Keeps each text in the build tree under its fingerprint (once: the name says the content).
void KeepTexts(const std::map<std::string, std::string>& fingerprints, const std::map<std::string, std::string>& texts) {
    std::error_code ec;
    fs::create_directories(PLINDORIA_ABC_SOURCE_TEXTS, ec);
    for (const auto& [key, print] : fingerprints) {
        const fs::path kept = KeptTextPath(print);
        if (!fs::exists(kept)) {
            EXPECT_TRUE(WriteTextFile(kept.string(), texts.at(key), false)) << kept;
        }
    }
}

TEST(AbcSourceCorpus, EveryBlockWritesSourceNamingWhatTheSourceDeclares) {
    const auto files = abcblocks::CorpusFiles(fs::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "corpus absent";
    size_t blocks = 0;
    size_t checkedNames = 0;
    size_t checkedLiterals = 0;
    std::vector<std::string> misses;
    std::map<std::string, std::string> fingerprints;  // "<file> <block>" -> fingerprint
    std::map<std::string, std::string> texts;         // "<file> <block>" -> source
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
            const std::string blockKey = key + " " + std::to_string(blockInFile++);
            fingerprints[blockKey] = Fingerprint(out[0]);
            texts[blockKey] = out[0];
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

    KeepTexts(fingerprints, texts);
    if (const char* path = std::getenv("PLINDORIA_ABC_SOURCE_FINGERPRINTS")) {
        std::cout << ChangeReport(ReadFingerprintList(ReadText(kFingerprintList)), fingerprints, texts) << std::flush;
        std::string list;
        for (const auto& [key, print] : fingerprints) list += key + " " + print + "\n";
        EXPECT_TRUE(WriteTextFile(path, list, false)) << path;
        const fs::path goldens = fs::absolute(path).parent_path() / "abc_source_goldens";
        std::error_code ec;
        fs::create_directories(goldens, ec);
        for (const GoldenBlock& g : kGoldenBlocks) {
            const auto text = texts.find(std::string(g.file) + " " + std::to_string(g.block));
            ASSERT_NE(text, texts.end()) << g.file << " block " << g.block;
            const fs::path golden = goldens / GoldenName(g);
            if (!fs::exists(golden) || ReadText(golden) != text->second) {
                EXPECT_TRUE(WriteTextFile(golden.string(), text->second, false)) << golden;
            }
        }
    }
    // Blocks of files the list names are written as they were when it was made.
    size_t compared = 0, changed = 0;
    for (const auto& [key, print] : ReadFingerprintList(ReadText(kFingerprintList))) {
        const auto it = fingerprints.find(key);
        if (it == fingerprints.end()) continue;
        ++compared;
        if (it->second == print) continue;
        ++changed;
        ADD_FAILURE() << "the source of " << key << " changed";
    }
    EXPECT_EQ(changed, 0u) << "PLINDORIA_ABC_SOURCE_FINGERPRINTS=" << kFingerprintList
                           << " tests_decompiler --gtest_filter='AbcSourceCorpus.*' rewrites the list and prints each "
                              "change as a diff";
    EXPECT_GT(compared, 0u) << kFingerprintList;
}

// The golden blocks read as their committed text; every golden is a block of the table.
TEST(AbcSourceCorpus, GoldenBlocksReadAsCommitted) {
    const fs::path corpus = fs::path(PLINDORIA_CORPUS_DIR) / "swf";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus absent";
    std::set<std::string> names;
    for (const GoldenBlock& g : kGoldenBlocks) {
        const std::vector<abcblocks::Block> blocks = abcblocks::FromFile(corpus / g.file);
        ASSERT_LT(static_cast<size_t>(g.block), blocks.size()) << g.file;
        const abcblocks::Block& blk = blocks[static_cast<size_t>(g.block)];
        AS3AbcFile file(blk.bytes.data(), static_cast<uint32_t>(blk.bytes.size()), blk.tagCode);
        const std::vector<std::string> out = WriteAbcSource(file);
        ASSERT_EQ(out.size(), 1u);
        const fs::path golden = fs::path(kGoldenFolder) / GoldenName(g);
        names.insert(GoldenName(g));
        if (!fs::exists(golden)) {
            ADD_FAILURE() << golden << " is missing (" << g.shows << ")";
            continue;
        }
        const std::string diff = test_diff::UnifiedDiff(ReadText(golden), out[0], GoldenName(g) + " (golden)",
                                                        GoldenName(g) + " (now)");
        EXPECT_TRUE(diff.empty()) << g.shows << "\n" << diff;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kGoldenFolder, ec)) {
        EXPECT_EQ(names.count(entry.path().filename().string()), 1u) << entry.path() << " is no golden block";
    }
}

}  // namespace
