// The blocks of a body in graph order (abclayout.h).

#include "decompiler/abclayout.h"

#include <algorithm>
#include <functional>
#include <map>

#include "decompiler/abcmethod.h"

namespace {

// More blocks than this are left in their order (the loop sets cost blocks times loops).
constexpr size_t kMostBlocks = 4096;

bool IsBranch(uint8_t op) { return op >= 0x0C && op <= 0x1A && op != 0x10; }
bool EndsBlock(uint8_t op) { return (op >= 0x0C && op <= 0x1A) || op == 0x1B || op == 0x47 || op == 0x48 || op == 0x03; }

int64_t S24At(const std::vector<uint8_t>& code, size_t i) {
    uint32_t v = code[i] | code[i + 1] << 8 | static_cast<uint32_t>(code[i + 2]) << 16;
    if (v & 0x800000) v |= 0xFF000000u;
    return static_cast<int64_t>(static_cast<int32_t>(v));
}

uint8_t Inverse(uint8_t op) {
    switch (op) {
        case 0x0C: return 0x15;
        case 0x15: return 0x0C;
        case 0x0D: return 0x16;
        case 0x16: return 0x0D;
        case 0x0E: return 0x17;
        case 0x17: return 0x0E;
        case 0x0F: return 0x18;
        case 0x18: return 0x0F;
        case 0x11: return 0x12;
        case 0x12: return 0x11;
        case 0x13: return 0x14;
        case 0x14: return 0x13;
        case 0x19: return 0x1A;
        default: return 0x19;
    }
}

// The offsets a lookupswitch at `at` (n bytes) goes to: the default, then each entry.
std::vector<int64_t> SwitchTargets(const std::vector<uint8_t>& code, size_t at, size_t n) {
    std::vector<int64_t> out{static_cast<int64_t>(at) + S24At(code, at + 1)};
    size_t i = at + 4;
    while (i < at + n && (code[i] & 0x80)) ++i;
    for (i = i + 1; i + 3 <= at + n; i += 3) out.push_back(static_cast<int64_t>(at) + S24At(code, i));
    return out;
}

// The position after the instruction at `at`, 0 if it cannot be read within the code.
size_t After(const std::vector<uint8_t>& code, size_t at) {
    if (code[at] != 0x1B) return AS3NextInstruction(code, at);
    // lookupswitch: the default, the count, one more entry than the count.
    size_t p = at + 4;
    uint64_t count = 0;
    for (int shift = 0; shift < 35; shift += 7, ++p) {
        if (p >= code.size()) return 0;
        count |= static_cast<uint64_t>(code[p] & 0x7F) << shift;
        if (!(code[p] & 0x80)) break;
    }
    ++p;
    const uint64_t end = p + 3 * (count + 1);
    return end <= code.size() ? static_cast<size_t>(end) : 0;
}

}  // namespace

std::optional<AS3Relaid> AS3RelayBlocks(const std::vector<uint8_t>& code, const std::vector<AS3ExceptionInfo>& exceptions) {
    if (exceptions.size() > 1024) return std::nullopt;
    // The instructions and the blocks' first ones.
    std::vector<size_t> starts;
    std::vector<size_t> leaders = {0};
    std::vector<int64_t> targets;
    for (size_t at = 0; at < code.size();) {
        const size_t next = After(code, at);
        if (next == 0 || next <= at || next > code.size()) return std::nullopt;
        starts.push_back(at);
        const uint8_t op = code[at];
        if (op >= 0x0C && op <= 0x1A) targets.push_back(static_cast<int64_t>(next) + S24At(code, at + 1));
        // The layouts of a lookupswitch (a case table, the dispatch after a finally block, a
        // switch behind its guard) are read by patterns of their own that the order carries: a
        // body with one keeps its order.
        if (op == 0x1B) return std::nullopt;
        if (EndsBlock(op)) leaders.push_back(next);
        at = next;
        if (starts.size() > 16 * kMostBlocks) return std::nullopt;
    }
    if (code.empty() || EndsBlock(code[starts.back()]) == false) return std::nullopt;
    for (const AS3ExceptionInfo& e : exceptions) {
        if (e.target >= code.size()) return std::nullopt;
        targets.push_back(e.from);
        targets.push_back(e.to);
        targets.push_back(e.target);
    }
    for (const int64_t t : targets) {
        if (t < 0 || t > static_cast<int64_t>(code.size())) return std::nullopt;
        if (t < static_cast<int64_t>(code.size()) && !std::binary_search(starts.begin(), starts.end(), static_cast<size_t>(t))) {
            return std::nullopt;
        }
        leaders.push_back(static_cast<size_t>(t));
    }
    std::sort(leaders.begin(), leaders.end());
    leaders.erase(std::unique(leaders.begin(), leaders.end()), leaders.end());
    while (!leaders.empty() && leaders.back() >= code.size()) leaders.pop_back();
    const size_t blocks = leaders.size();
    if (blocks < 3 || blocks > kMostBlocks) return std::nullopt;
    auto blockEnd = [&](size_t b) { return b + 1 < blocks ? leaders[b + 1] : code.size(); };
    auto blockAt = [&](int64_t offset) {
        return static_cast<size_t>(std::lower_bound(leaders.begin(), leaders.end(), static_cast<size_t>(offset)) - leaders.begin());
    };
    auto lastOf = [&](size_t b) {
        const auto it = std::lower_bound(starts.begin(), starts.end(), blockEnd(b));
        return *(it - 1);
    };
    // Each block's successors (the block it runs on into first).
    std::vector<std::vector<size_t>> succ(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        const size_t last = lastOf(b);
        const uint8_t op = code[last];
        const size_t n = blockEnd(b) - last;
        if (op == 0x47 || op == 0x48 || op == 0x03) continue;
        if (op == 0x1B) {
            for (const int64_t t : SwitchTargets(code, last, n)) {
                if (t >= static_cast<int64_t>(code.size())) return std::nullopt;
                succ[b].push_back(blockAt(t));
            }
            continue;
        }
        if (op != 0x10) {
            if (b + 1 >= blocks) return std::nullopt;
            succ[b].push_back(b + 1);
        }
        if (op >= 0x0C && op <= 0x1A) {
            const int64_t t = static_cast<int64_t>(last) + 4 + S24At(code, last + 1);
            if (t >= static_cast<int64_t>(code.size())) return std::nullopt;
            succ[b].push_back(blockAt(t));
        }
    }
    // The exception ranges as a tree: each nested in the next or apart.
    std::vector<std::pair<size_t, size_t>> ranges;  // in blocks: [first, end)
    for (const AS3ExceptionInfo& e : exceptions) {
        if (e.from < e.to) ranges.emplace_back(blockAt(e.from), blockAt(e.to));
    }
    std::sort(ranges.begin(), ranges.end(), [](const auto& x, const auto& y) {
        return x.first != y.first ? x.first < y.first : x.second > y.second;
    });
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    if (ranges.size() > 256) return std::nullopt;
    for (size_t i = 0; i < ranges.size(); ++i) {
        for (size_t j = i + 1; j < ranges.size(); ++j) {
            if (ranges[j].first < ranges[i].second && ranges[j].second > ranges[i].second) return std::nullopt;
        }
    }
    // Loops: the blocks that reach the source of an edge back to a block the walk is inside,
    // without passing that block; how many loops hold each block.
    std::vector<int> depth(blocks, 0);
    {
        std::vector<uint8_t> state(blocks, 0);  // 0 new, 1 on the walk, 2 done
        std::vector<std::pair<size_t, size_t>> back;
        std::vector<std::pair<size_t, size_t>> stack;
        std::vector<size_t> roots = {0};
        for (const AS3ExceptionInfo& e : exceptions) roots.push_back(blockAt(e.target));
        for (const size_t root : roots) {
            if (state[root] != 0) continue;
            state[root] = 1;
            stack.emplace_back(root, 0);
            while (!stack.empty()) {
                auto& [b, i] = stack.back();
                if (i < succ[b].size()) {
                    const size_t s = succ[b][i++];
                    if (state[s] == 1) back.emplace_back(b, s);
                    if (state[s] == 0) {
                        state[s] = 1;
                        stack.emplace_back(s, 0);
                    }
                    continue;
                }
                state[b] = 2;
                stack.pop_back();
            }
        }
        if (back.size() * blocks > 8 * 1024 * 1024) return std::nullopt;
        std::vector<std::vector<size_t>> pred(blocks);
        for (size_t b = 0; b < blocks; ++b) {
            for (const size_t s : succ[b]) pred[s].push_back(b);
        }
        std::vector<size_t> seen(blocks, SIZE_MAX);
        for (size_t l = 0; l < back.size(); ++l) {
            const auto [from, head] = back[l];
            if (seen[head] == l) continue;
            std::vector<size_t> work = {from};
            seen[head] = l;
            ++depth[head];
            while (!work.empty()) {
                const size_t b = work.back();
                work.pop_back();
                if (seen[b] == l) continue;
                seen[b] = l;
                ++depth[b];
                for (const size_t p : pred[b]) work.push_back(p);
            }
        }
    }
    // Units: a block, or an exception range with the units inside it. Each level is ordered on
    // its own: its entry first, then in reverse order of a depth-first walk that goes first to
    // the ways out of loops (so they come last) and last to a range's handlers (so they follow
    // it).
    std::vector<size_t> unitOf(blocks);  // at the level being ordered: the unit holding the block
    size_t nextRange = 0;
    std::function<std::vector<size_t>(size_t, size_t)> order = [&](size_t lo, size_t hi) -> std::vector<size_t> {
        std::vector<std::vector<size_t>> units;  // each unit's blocks, ordered
        std::vector<std::pair<size_t, size_t>> spans;  // each unit's blocks as [first, end)
        for (size_t b = lo; b < hi;) {
            if (nextRange < ranges.size() && ranges[nextRange].first == b && !(ranges[nextRange].first == lo && ranges[nextRange].second == hi)) {
                const auto range = ranges[nextRange++];
                units.push_back(order(range.first, range.second));
                spans.push_back(range);
                b = range.second;
                continue;
            }
            if (nextRange < ranges.size() && ranges[nextRange].first == lo && ranges[nextRange].second == hi) ++nextRange;
            units.push_back({b});
            spans.emplace_back(b, b + 1);
            ++b;
        }
        const size_t n = units.size();
        std::vector<bool> isRange(n);
        for (size_t u = 0; u < n; ++u) isRange[u] = !(spans[u].second == spans[u].first + 1 && units[u].size() == 1 && units[u][0] == spans[u].first) || std::any_of(ranges.begin(), ranges.end(), [&](const auto& rg) { return rg == spans[u]; });
        for (size_t u = 0; u < n; ++u) {
            for (size_t b = spans[u].first; b < spans[u].second; ++b) unitOf[b] = u;
        }
        // The entry: the unit of the level's first block entered from outside it (the first).
        size_t entry = 0;
        if (lo != 0) {
            bool found = false;
            for (size_t b = 0; b < blocks && !found; ++b) {
                if (b >= lo && b < hi) continue;
                for (const size_t s : succ[b]) {
                    if (s >= lo && s < hi && (!found || unitOf[s] < entry)) {
                        entry = unitOf[s];
                        found = true;
                    }
                }
            }
        }
        // Edges between the units of the level, with the depth of the block each lands on.
        std::vector<std::vector<std::pair<int, size_t>>> edges(n);
        for (size_t u = 0; u < n; ++u) {
            for (size_t b = spans[u].first; b < spans[u].second; ++b) {
                for (const size_t s : succ[b]) {
                    if (s >= lo && s < hi && unitOf[s] != u) edges[u].emplace_back(depth[s] - depth[b], unitOf[s]);
                }
            }
            std::stable_sort(edges[u].begin(), edges[u].end(),
                             [](const auto& x, const auto& y) { return x.first < y.first; });
            // A range's handlers at this level: visited last.
            if (isRange[u]) {
                for (const AS3ExceptionInfo& e : exceptions) {
                    const size_t from = blockAt(e.from), t = blockAt(e.target);
                    if (from >= spans[u].first && from < spans[u].second && t >= lo && t < hi && unitOf[t] != u) {
                        edges[u].emplace_back(INT32_MAX, unitOf[t]);
                    }
                }
            }
        }
        std::vector<size_t> post;
        std::vector<uint8_t> state(n, 0);
        auto walk = [&](size_t root) {
            std::vector<std::pair<size_t, size_t>> stack = {{root, 0}};
            state[root] = 1;
            while (!stack.empty()) {
                auto& [u, i] = stack.back();
                if (i < edges[u].size()) {
                    const size_t s = edges[u][i++].second;
                    if (state[s] == 0) {
                        state[s] = 1;
                        stack.emplace_back(s, 0);
                    }
                    continue;
                }
                post.push_back(u);
                stack.pop_back();
            }
        };
        walk(entry);
        std::vector<size_t> seq(post.rbegin(), post.rend());
        // Units the walk did not reach keep their order after the others.
        for (size_t u = 0; u < n; ++u) {
            if (state[u] != 0) continue;
            post.clear();
            walk(u);
            seq.insert(seq.end(), post.rbegin(), post.rend());
        }
        std::vector<size_t> out;
        for (const size_t u : seq) out.insert(out.end(), units[u].begin(), units[u].end());
        return out;
    };
    const std::vector<size_t> seq = order(0, blocks);
    if (seq.size() != blocks || seq.front() != 0) return std::nullopt;
    bool same = true;
    for (size_t i = 0; i < blocks && same; ++i) same = seq[i] == i;
    if (same) return std::nullopt;
    // The blocks written in that order; branches patched once each block has its place.
    struct Fix {
        size_t at, base, block;
    };
    std::vector<Fix> fixes;
    AS3Relaid r;
    std::vector<uint8_t>& out = r.code;
    out.reserve(code.size() + 4 * blocks);
    std::vector<size_t> newStart(blocks), newEnd(blocks);
    auto jumpTo = [&](size_t block) {
        out.push_back(0x10);
        fixes.push_back({out.size(), out.size() + 3, block});
        out.insert(out.end(), 3, 0);
    };
    for (size_t i = 0; i < blocks; ++i) {
        const size_t b = seq[i];
        const size_t follows = i + 1 < blocks ? seq[i + 1] : SIZE_MAX;
        newStart[b] = out.size();
        const size_t last = lastOf(b);
        out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(leaders[b]), code.begin() + static_cast<std::ptrdiff_t>(last));
        const uint8_t op = code[last];
        const size_t n = blockEnd(b) - last;
        const size_t here = out.size();
        if (op == 0x10) {
            const size_t to = blockAt(static_cast<int64_t>(last) + 4 + S24At(code, last + 1));
            if (to != follows) jumpTo(to);
        } else if (IsBranch(op)) {
            const size_t to = blockAt(static_cast<int64_t>(last) + 4 + S24At(code, last + 1));
            if (to == follows && to != b + 1) {
                // Runs on into where it went: the test inverted goes where it ran on.
                out.push_back(Inverse(op));
                fixes.push_back({here + 1, here + 4, b + 1});
                out.insert(out.end(), 3, 0);
            } else {
                out.push_back(op);
                fixes.push_back({here + 1, here + 4, to});
                out.insert(out.end(), 3, 0);
                if (follows != b + 1) jumpTo(b + 1);
            }
        } else if (op == 0x1B) {
            out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(last), code.begin() + static_cast<std::ptrdiff_t>(last + n));
            const std::vector<int64_t> to = SwitchTargets(code, last, n);
            fixes.push_back({here + 1, here, blockAt(to[0])});
            size_t k = here + 4;
            while (out[k] & 0x80) ++k;
            ++k;
            for (size_t t = 1; t < to.size(); ++t, k += 3) fixes.push_back({k, here, blockAt(to[t])});
        } else {
            out.insert(out.end(), code.begin() + static_cast<std::ptrdiff_t>(last), code.begin() + static_cast<std::ptrdiff_t>(last + n));
            if (!(op == 0x47 || op == 0x48 || op == 0x03) && b + 1 < blocks && follows != b + 1) jumpTo(b + 1);
        }
        newEnd[b] = out.size();
    }
    for (const Fix& f : fixes) {
        const int64_t v = static_cast<int64_t>(newStart[f.block]) - static_cast<int64_t>(f.base);
        if (v < -(1 << 23) || v >= (1 << 23)) return std::nullopt;
        const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(v));
        out[f.at] = u & 0xFF;
        out[f.at + 1] = (u >> 8) & 0xFF;
        out[f.at + 2] = (u >> 16) & 0xFF;
    }
    r.exceptions = exceptions;
    for (AS3ExceptionInfo& e : r.exceptions) {
        const size_t first = blockAt(e.from), end = blockAt(e.to);
        size_t from = SIZE_MAX, to = 0;
        for (size_t b = first; b < end && b < blocks; ++b) {
            from = std::min(from, newStart[b]);
            to = std::max(to, newEnd[b]);
        }
        if (from == SIZE_MAX) from = to = first < blocks ? newStart[first] : out.size();
        e.from = static_cast<uint32_t>(from);
        e.to = static_cast<uint32_t>(to);
        e.target = static_cast<uint32_t>(newStart[blockAt(e.target)]);
    }
    return r;
}
