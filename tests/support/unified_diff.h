#pragma once
// A unified diff of two texts, line by line, in the form `diff -u` prints: "--- " and "+++ "
// headers, then hunks "@@ -a,n +b,m @@" with three lines of context. The edit is the shortest
// one (Myers' greedy walk) while it takes at most kMaxDiffEdits changed lines past the common
// head and tail; a longer one shows the whole middle as removed and added. Header only; test
// output, not engine code. Thread safety: a pure function, may run on several threads at once.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace test_diff {

inline constexpr size_t kMaxDiffEdits = 2000;

struct Lines {
    std::vector<std::string_view> lines;
    bool lastWithoutEnd = false;  // the text's last line has no "\n"
};

inline Lines SplitLines(std::string_view text) {
    Lines out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            out.lines.push_back(text.substr(at));
            out.lastWithoutEnd = true;
            break;
        }
        out.lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// One line of the edit: ' ' kept, '-' only in a, '+' only in b; with its index in a and in b
// (the index the next line of that side would have, for a line the side does not hold).
struct EditLine {
    char kind;
    size_t a, b;
};

// The edit from lines [from, sizeA - tail) of a to lines [from, sizeB - tail) of b by Myers'
// walk (same(i, j): line i of a is line j of b), or nothing when it takes more than maxEdits
// changed lines.
template <typename Same>
bool ShortestEdit(size_t sizeA, size_t sizeB, const Same& same, size_t from, size_t tail, size_t maxEdits,
                  std::vector<EditLine>& out) {
    const long n = static_cast<long>(sizeA - from - tail), m = static_cast<long>(sizeB - from - tail);
    const long maxD = std::min<long>(n + m, static_cast<long>(maxEdits));
    // v[k + offset]: the furthest x on diagonal k. The way back needs, for each step d, the
    // diagonals -d..d as the step found them: kept one slice per step.
    const long offset = maxD + 1;
    std::vector<long> v(static_cast<size_t>(2 * offset + 1), 0);
    std::vector<std::vector<long>> trace;
    long found = -1;
    for (long d = 0; d <= maxD && found < 0; ++d) {
        trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
        for (long k = -d; k <= d; k += 2) {
            long x = (k == -d || (k != d && v[k - 1 + offset] < v[k + 1 + offset])) ? v[k + 1 + offset]
                                                                                    : v[k - 1 + offset] + 1;
            long y = x - k;
            while (x < n && y < m && same(from + static_cast<size_t>(x), from + static_cast<size_t>(y))) ++x, ++y;
            v[k + offset] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
    }
    if (found < 0) return false;
    std::vector<EditLine> rev;
    long x = n, y = m;
    for (long d = found; d > 0; --d) {
        const std::vector<long>& slice = trace[static_cast<size_t>(d)];  // diagonal k at slice[k + d]
        const long k = x - y;
        const bool down = k == -d || (k != d && slice[k - 1 + d] < slice[k + 1 + d]);
        const long pk = down ? k + 1 : k - 1;
        const long px = slice[pk + d];
        // Back along the diagonal to where the step's move ended: (px, py + 1) or (px + 1, py).
        const long midX = down ? px : px + 1;
        while (x > midX) {
            --x, --y;
            rev.push_back({' ', from + static_cast<size_t>(x), from + static_cast<size_t>(y)});
        }
        if (down) {
            --y;
            rev.push_back({'+', from + static_cast<size_t>(x), from + static_cast<size_t>(y)});
        } else {
            --x;
            rev.push_back({'-', from + static_cast<size_t>(x), from + static_cast<size_t>(y)});
        }
    }
    while (x > 0 && y > 0) {
        --x, --y;
        rev.push_back({' ', from + static_cast<size_t>(x), from + static_cast<size_t>(y)});
    }
    out.insert(out.end(), rev.rbegin(), rev.rend());
    return true;
}

// The unified diff from a to b under the two header names; empty when the texts are the same.
inline std::string UnifiedDiff(std::string_view a, std::string_view b, std::string_view nameA, std::string_view nameB,
                               size_t context = 3) {
    if (a == b) return std::string();
    const Lines la = SplitLines(a), lb = SplitLines(b);
    const std::vector<std::string_view>& A = la.lines;
    const std::vector<std::string_view>& B = lb.lines;
    // Lines are the same when their texts are and both or neither end the text without "\n".
    auto same = [&](size_t i, size_t j) {
        return A[i] == B[j] && ((i + 1 == A.size() && la.lastWithoutEnd) == (j + 1 == B.size() && lb.lastWithoutEnd));
    };
    size_t head = 0;
    while (head < A.size() && head < B.size() && same(head, head)) ++head;
    size_t tail = 0;
    while (tail < A.size() - head && tail < B.size() - head && same(A.size() - 1 - tail, B.size() - 1 - tail)) ++tail;
    std::vector<EditLine> edit;
    for (size_t i = 0; i < head; ++i) edit.push_back({' ', i, i});
    if (!ShortestEdit(A.size(), B.size(), same, head, tail, kMaxDiffEdits, edit)) {
        for (size_t i = head; i < A.size() - tail; ++i) edit.push_back({'-', i, B.size() - tail});
        for (size_t j = head; j < B.size() - tail; ++j) edit.push_back({'+', A.size() - tail, j});
    }
    for (size_t t = tail; t > 0; --t) edit.push_back({' ', A.size() - t, B.size() - t});

    std::string out;
    out.append("--- ").append(nameA).append("\n+++ ").append(nameB).append("\n");
    auto range = [](size_t first, size_t count) {
        // 1-based; an empty range names the line before it.
        std::string r = std::to_string(count == 0 ? first : first + 1);
        if (count != 1) r.append(",").append(std::to_string(count));
        return r;
    };
    size_t e = 0;
    while (e < edit.size()) {
        while (e < edit.size() && edit[e].kind == ' ') ++e;
        if (e == edit.size()) break;
        // The hunk runs from context lines before the change to context lines after its last
        // change, taking in changes less than two contexts apart.
        const size_t start = e >= context ? e - context : 0;
        size_t end = e;
        for (size_t i = e; i < edit.size(); ++i) {
            if (edit[i].kind != ' ') {
                end = i + 1;
            } else if (i - end + 1 > 2 * context) {
                break;
            }
        }
        end = std::min(edit.size(), end + context);
        size_t countA = 0, countB = 0;
        for (size_t i = start; i < end; ++i) {
            countA += edit[i].kind != '+';
            countB += edit[i].kind != '-';
        }
        out.append("@@ -").append(range(edit[start].a, countA)).append(" +").append(range(edit[start].b, countB));
        out.append(" @@\n");
        for (size_t i = start; i < end; ++i) {
            const bool fromA = edit[i].kind != '+';
            const size_t line = fromA ? edit[i].a : edit[i].b;
            out += edit[i].kind;
            out.append(fromA ? A[line] : B[line]).append("\n");
            if (fromA ? (line + 1 == A.size() && la.lastWithoutEnd) : (line + 1 == B.size() && lb.lastWithoutEnd)) {
                out.append("\\ No newline at end of file\n");
            }
        }
        e = end;
    }
    return out;
}

}  // namespace test_diff
