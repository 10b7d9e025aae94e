// The ActionScript 1/2 decompiler's last step: a function body (or a block without functions)
// where a jump or branch is left that none of the passes placed, or one a pass dropped though it
// went somewhere, would print as a comment or a goto, or not at all. It is written instead from
// the walk's own statements (a second walk, before any pass) as a loop over a state variable with
// a switch: each basic block a case in the code's order, a block running on into the next as one
// case into the next, a jump a store of the state and a continue, the end a break. The language
// has no labelled statements, so nothing finer says where a jump goes.

#include <algorithm>
#include <map>
#include <set>

#include "decompiler/actiondecompiler.h"
#include "decompiler/textformatter.h"

namespace {

// The name of the state variable: no register or local the decompiler names is called so.
constexpr std::string_view kState = "_loc_state";

// Whether the jump at i (forward) lands past code printed after it: it skips something. (One to
// where the code runs on anyway, past ends of blocks only, says nothing.)
bool SkipsSomething(const std::vector<std::unique_ptr<CSWFStatement>>& list, size_t i) {
    const CSWFStatement& s = *list[i];
    if (!s.IsForwardJump()) return true;
    for (size_t k = i + 1, steps = 0; k < list.size() && steps < 64; ++k, ++steps) {
        const CSWFStatement& n = *list[k];
        if (n.kind == 0 || CSWFStatement::IsCloser(n.kind) || (n.kind == 1 && n.actionCode == 0)) continue;
        return n.offset < s.endOffset;
    }
    return false;
}

// Whether a statement the passes left (or dropped) is flow no structure took: a branch left as
// "if (c) goto n", a jump left as a comment or dropped though it skips code, a dropped branch.
bool Unplaced(const std::vector<std::unique_ptr<CSWFStatement>>& list, size_t i, bool dropped) {
    const CSWFStatement& s = *list[i];
    if (s.actionCode == 0x9D) return s.kind == 1 || (dropped && s.kind == 0);
    if (s.actionCode != 0x99) return false;
    const bool left = s.kind == 1 && s.text.starts_with("//");
    return (left || (dropped && s.kind == 0)) && SkipsSomething(list, i);
}

bool Function(uint16_t kind) { return kind == 0x8F || kind == 0x90; }

// A statement of the walk that runs where it stands, goes somewhere, or ends the code.
bool IsBranch(const CSWFStatement& s) { return s.kind == 1 && s.actionCode == 0x9D; }
bool IsJump(const CSWFStatement& s) { return s.kind == 1 && s.actionCode == 0x99; }
bool Ends(const CSWFStatement& s) { return s.kind == 1 && (s.actionCode == 0x3E || s.actionCode == 0x2A); }

}  // namespace

void CSWFActionDecompiler::StructureUnplaced() {
    if (classFound_ || stopped_ || statements_.empty()) return;
    std::vector<std::unique_ptr<CSWFStatement>>& list = statements_;
    // The regions: each function's body (opener index) and the statements outside every
    // function (-1). A region has leftovers when a statement right in it is unplaced or dropped.
    const std::set<const CSWFStatement*> dropped(dropped_.begin(), dropped_.end());
    std::vector<int64_t> regionOf(list.size(), -1);
    std::vector<int64_t> open;
    std::set<int64_t> left, withFunctions;
    for (size_t i = 0; i < list.size(); ++i) {
        const CSWFStatement& s = *list[i];
        const int64_t region = open.empty() ? -1 : open.back();
        regionOf[i] = region;
        if (Function(s.kind)) {
            withFunctions.insert(region);
            open.push_back(static_cast<int64_t>(i));
            continue;
        }
        if (s.kind == 0x91) {
            if (open.empty()) return;
            regionOf[i] = open.back();
            open.pop_back();
            continue;
        }
        if (Unplaced(list, i, dropped.count(&s) != 0)) left.insert(region);
    }
    if (!open.empty() || left.empty()) return;
    // The walk again, before any pass.
    auto again = std::make_unique<CSWFActionDecompiler>(original_.data(), length_, version_);
    again->Decompile(true);
    if (again->stopped_ || again->classFound_) return;
    std::vector<std::unique_ptr<CSWFStatement>>& walked = again->statements_;
    // The same regions in the walk's list, by the offset of the function's opener.
    std::vector<int64_t> walkedRegion(walked.size(), -1);
    std::map<int32_t, int64_t> walkedOpener;  // opener offset -> index in walked
    {
        std::vector<int64_t> stack;
        for (size_t i = 0; i < walked.size(); ++i) {
            const CSWFStatement& s = *walked[i];
            walkedRegion[i] = stack.empty() ? -1 : stack.back();
            if (Function(s.kind)) {
                walkedOpener[s.offset] = static_cast<int64_t>(i);
                stack.push_back(static_cast<int64_t>(i));
            } else if (s.kind == 0x91) {
                if (stack.empty()) return;
                walkedRegion[i] = stack.back();
                stack.pop_back();
            }
        }
        if (!stack.empty()) return;
    }
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    std::vector<std::pair<int64_t, std::vector<std::unique_ptr<CSWFStatement>>>> rewritten;  // region, its statements
    size_t budget = 64 * list.size() + 65536;
    for (const int64_t region : left) {
        if (withFunctions.count(region) != 0) continue;  // a function inside: left as it is
        int64_t w = -1;
        if (region >= 0) {
            const auto it = walkedOpener.find(list[static_cast<size_t>(region)]->offset);
            if (it == walkedOpener.end() || walked[static_cast<size_t>(it->second)]->kind != list[static_cast<size_t>(region)]->kind) {
                continue;
            }
            w = it->second;
        }
        // The walk's statements right in the region: only plain ones, jumps and branches.
        std::vector<size_t> items;
        bool plain = true;
        for (size_t i = 0; i < walked.size() && plain; ++i) {
            if (walkedRegion[i] != w || (w >= 0 && static_cast<int64_t>(i) == w)) continue;
            const CSWFStatement& s = *walked[i];
            if (s.kind == 0x91) continue;
            if (s.kind == 0 || (s.kind == 1 && s.actionCode == 0)) continue;
            if (s.kind != 1) plain = false;
            if (IsBranch(s) && (s.operands.empty() || !s.operands[0])) plain = false;
            items.push_back(i);
        }
        if (!plain || items.empty() || budget < items.size()) continue;
        budget -= items.size();
        // Basic blocks: the first statement, every target, and what follows a jump, a branch or
        // an end. A target past the region's statements is its end.
        std::vector<int32_t> offsets;  // of the items (the statements move into the new list)
        for (const size_t k : items) offsets.push_back(walked[k]->offset);
        const auto at = [&](int64_t target) -> int64_t {
            return std::lower_bound(offsets.begin(), offsets.end(), target,
                                    [](int32_t o, int64_t t) { return o < t; }) - offsets.begin();
        };
        const int64_t first = walked[items.front()]->offset;
        std::vector<uint8_t> leader(items.size() + 1, 0);
        leader[0] = 1;
        bool fits = true;
        for (size_t k = 0; k < items.size(); ++k) {
            const CSWFStatement& s = *walked[items[k]];
            if (IsBranch(s) || IsJump(s)) {
                if (s.endOffset < first) fits = false;
                leader[static_cast<size_t>(at(s.endOffset))] = 1;
            }
            if (IsBranch(s) || IsJump(s) || Ends(s)) leader[k + 1] = 1;
        }
        if (!fits) continue;
        std::vector<int64_t> blockOf(items.size() + 1, 0);
        int64_t blocks = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            if (leader[k] && k > 0) ++blocks;
            blockOf[k] = blocks;
        }
        const int64_t end = blocks + 1;  // the state past the last block
        blockOf[items.size()] = end;
        // The statements of the region, written.
        std::vector<std::unique_ptr<CSWFStatement>> out;
        int32_t offset = static_cast<int32_t>(first);
        auto put = [&](uint16_t kind, uint16_t actionCode, std::string text) {
            out.push_back(std::make_unique<CSWFStatement>(kind, actionCode, offset, std::string_view(), offset));
            out.back()->text = CNodeText(text);
        };
        const std::string state(kState);
        put(1, 0x3C, KeywordToken("var") + " " + state + " = 0;");
        put(0x84, 1, KeywordToken("while") + " (" + KeywordToken("true") + ")");
        put(0xA0, 1, KeywordToken("switch") + " (" + state + ")");
        // A way on to block b from the end of block `from`: nothing when b follows, the end a
        // break out of the switch (the loop's break after it ends the loop), else the state and
        // a continue.
        auto go = [&](int64_t from, int64_t b) {
            if (b == from + 1 && b != end) return;
            if (b == end) {
                put(0x89, 1, KeywordToken("break") + ";");
                return;
            }
            put(1, 0x1D, state + " = " + std::to_string(b) + ";");
            put(0x8A, 1, KeywordToken("continue") + ";");
        };
        for (size_t k = 0; k < items.size(); ++k) {
            std::unique_ptr<CSWFStatement>& s = walked[items[k]];
            const int64_t b = blockOf[k];
            if (leader[k]) {
                offset = std::max(offset, s->offset);
                if (k > 0) put(0xA3, 1, std::string());
                put(0xA2, 1, KeywordToken("case") + " " + std::to_string(b) + ":");
            }
            offset = std::max(offset, s->offset);
            const bool last = k + 1 == items.size() || leader[k + 1];
            if (IsJump(*s)) {
                go(b, blockOf[static_cast<size_t>(at(s->endOffset))]);
                continue;
            }
            if (IsBranch(*s)) {
                const int64_t to = blockOf[static_cast<size_t>(at(s->endOffset))];
                const std::string condition = CSWFOperand::Normalized(s->operands[0]->Clone())->text;
                put(0x8B, 1, KeywordToken("if") + " (" + condition + ")");
                if (to == end) {
                    put(0x89, 1, KeywordToken("break") + ";");
                } else {
                    put(1, 0x1D, state + " = " + std::to_string(to) + ";");
                    put(0x8A, 1, KeywordToken("continue") + ";");
                }
                put(0x8E, 1, f.ColorToken("// end if", 1));
                continue;
            }
            out.push_back(std::move(s));
            if (last && !Ends(*out.back()) && k + 1 < items.size()) go(b, b + 1);
        }
        put(0xA3, 1, std::string());
        put(0xA1, 1, f.ColorToken("// End of switch", 1));
        put(0x89, 1, KeywordToken("break") + ";");
        put(0x85, 1, f.ColorToken("// end while", 1));
        rewritten.emplace_back(region, std::move(out));
    }
    if (rewritten.empty()) return;
    // The new list: each region rewritten takes the place of the statements right in it.
    std::map<int64_t, std::vector<std::unique_ptr<CSWFStatement>>*> byRegion;
    for (auto& [region, statements] : rewritten) byRegion[region] = &statements;
    std::vector<std::unique_ptr<CSWFStatement>> merged;
    std::set<int64_t> placed;
    for (size_t i = 0; i < list.size(); ++i) {
        const auto it = byRegion.find(regionOf[i]);
        const bool inside = it != byRegion.end() && !(regionOf[i] >= 0 && static_cast<int64_t>(i) == regionOf[i]) &&
                            !(list[i]->kind == 0x91 && regionOf[i] >= 0);
        if (!inside) {
            merged.push_back(std::move(list[i]));
            continue;
        }
        if (placed.insert(regionOf[i]).second) {
            for (auto& s : *it->second) merged.push_back(std::move(s));
        }
    }
    statements_ = std::move(merged);
    walkedAgain_ = std::move(again);
}
