// The unified diff the source goldens and the fingerprint rewrite print: the form `diff -u`
// prints for the same texts, and on random texts a diff that applied to the old text gives the
// new one and changes no more lines than the longest common subsequence leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/unified_diff.h"

namespace {

using test_diff::UnifiedDiff;

TEST(SourceDiff, PrintsWhatDiffUPrints) {
    // Expected texts as GNU diff -u --label a --label b prints them.
    struct Case {
        const char* a;
        const char* b;
        const char* diff;
    };
    const Case cases[] = {
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n", "1\n2\n3\n4\nfive\n6\n7\n8\n9\n",
         "--- a\n+++ b\n@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n"},
        // Changes more than six lines apart: two hunks.
        {"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n",
         "one\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\nsixteen\n",
         "--- a\n+++ b\n@@ -1,4 +1,4 @@\n-1\n+one\n 2\n 3\n 4\n@@ -13,4 +13,4 @@\n 13\n 14\n 15\n-16\n+sixteen\n"},
        // Six lines apart: one hunk.
        {"a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n", "a\nB\nc\nd\ne\nf\ng\nH\ni\nj\n",
         "--- a\n+++ b\n@@ -1,10 +1,10 @@\n a\n-b\n+B\n c\n d\n e\n f\n g\n-h\n+H\n i\n j\n"},
        {"", "a\nb\n", "--- a\n+++ b\n@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {"a\nb\n", "", "--- a\n+++ b\n@@ -1,2 +0,0 @@\n-a\n-b\n"},
        {"a\nb\n", "a\nb", "--- a\n+++ b\n@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
        {"x\n", "x\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(UnifiedDiff(c.a, c.b, "a", "b"), c.diff) << c.a << "|" << c.b;
}

// Applies a unified diff to a (texts whose every line ends in "\n"), checking every hunk's
// ranges and the lines it keeps and removes against a; false when the diff does not fit a.
bool Apply(const std::string& a, const std::string& diff, std::string& out) {
    const test_diff::Lines la = test_diff::SplitLines(a);
    const test_diff::Lines ld = test_diff::SplitLines(diff);
    if (diff.empty()) {
        out = a;
        return true;
    }
    if (ld.lines.size() < 2 || ld.lines[0] != "--- a" || ld.lines[1] != "+++ b") return false;
    out.clear();
    size_t next = 0;  // the next line of a not yet copied
    size_t written = 0;
    auto put = [&](std::string_view line) {
        out.append(line).append("\n");
        ++written;
    };
    size_t i = 2;
    while (i < ld.lines.size()) {
        unsigned long sa = 0, ca = 1, sb = 0, cb = 1;
        const std::string header(ld.lines[i]);
        if (std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu,%lu @@", &sa, &ca, &sb, &cb) != 4) {
            ca = 1, cb = 1;
            if (std::sscanf(header.c_str(), "@@ -%lu +%lu,%lu @@", &sa, &sb, &cb) != 3 &&
                std::sscanf(header.c_str(), "@@ -%lu,%lu +%lu @@", &sa, &ca, &sb) != 3 &&
                std::sscanf(header.c_str(), "@@ -%lu +%lu @@", &sa, &sb) != 2) {
                return false;
            }
        }
        const size_t firstA = ca == 0 ? sa : sa - 1;
        if (firstA < next || firstA > la.lines.size()) return false;
        while (next < firstA) put(la.lines[next++]);
        if ((cb == 0 ? sb : sb - 1) != written) return false;
        size_t usedA = 0, usedB = 0;
        for (++i; i < ld.lines.size() && !ld.lines[i].starts_with("@@"); ++i) {
            const std::string_view l = ld.lines[i];
            if (l.empty() || (l[0] != ' ' && l[0] != '-' && l[0] != '+')) return false;
            if (l[0] != '+') {
                if (next >= la.lines.size() || la.lines[next] != l.substr(1)) return false;
                ++next, ++usedA;
            }
            if (l[0] != '-') {
                put(l.substr(1));
                ++usedB;
            }
        }
        if (usedA != ca || usedB != cb) return false;
    }
    while (next < la.lines.size()) put(la.lines[next++]);
    return true;
}

// The lines of the shortest edit, from the longest common subsequence.
size_t ChangedLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    std::vector<std::vector<size_t>> lcs(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
    for (size_t i = a.size(); i-- > 0;) {
        for (size_t j = b.size(); j-- > 0;) {
            lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
        }
    }
    return a.size() + b.size() - 2 * lcs[0][0];
}

TEST(SourceDiff, RandomTextsDiffToTheShortestEditThatRebuildsTheNewText) {
    std::mt19937 rng(69);
    auto text = [&](size_t lines) {
        std::string t;
        for (size_t i = 0; i < lines; ++i) t += std::string(1, static_cast<char>('a' + rng() % 4)) + "\n";
        return t;
    };
    for (int round = 0; round < 300; ++round) {
        const std::string a = text(rng() % 25);
        std::string b = rng() % 2 ? text(rng() % 25) : a;
        if (b == a && !b.empty()) b.insert(2 * (rng() % (b.size() / 2)), "z\n");
        const std::string diff = UnifiedDiff(a, b, "a", "b");
        std::string rebuilt;
        ASSERT_TRUE(Apply(a, diff, rebuilt)) << a << "|" << b << "\n" << diff;
        EXPECT_EQ(rebuilt, b) << diff;
        size_t changed = 0;
        for (const std::string_view l : test_diff::SplitLines(diff).lines) {
            changed += (l[0] == '-' || l[0] == '+') && !l.starts_with("--- ") && !l.starts_with("+++ ");
        }
        EXPECT_EQ(changed, ChangedLines(test_diff::SplitLines(a).lines, test_diff::SplitLines(b).lines)) << diff;
    }
}

TEST(SourceDiff, AnEditPastTheLimitStillRebuildsTheNewText) {
    std::string a = "head\n", b = "head\n";
    for (size_t i = 0; i < test_diff::kMaxDiffEdits + 100; ++i) {
        a += "old " + std::to_string(i) + "\n";
        b += "new " + std::to_string(i) + "\n";
    }
    a += "tail\n", b += "tail\n";
    const std::string diff = UnifiedDiff(a, b, "a", "b");
    std::string rebuilt;
    ASSERT_TRUE(Apply(a, diff, rebuilt));
    EXPECT_EQ(rebuilt, b);
}

}  // namespace
