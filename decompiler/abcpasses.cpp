// The structuring passes of the ActionScript 3 decompiler: they recognise the compiler's patterns
// for loops, for-in, switch, finally, break/continue, if/else and else-if by opcodes, offsets and
// branch targets, and mark the statements with block kinds for the printer. A pattern that is not
// recognised leaves its statements as they are ("if (c) goto T", a bare jump).

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

#include "decompiler/abcmethod.h"
#include "decompiler/textformatter.h"

namespace {

uint32_t ReadVar(const std::vector<uint8_t>& code, size_t& at, bool& ok) {
    uint32_t v = 0;
    const size_t used = at <= code.size() ? ReadAbcVarInt(code.data() + at, code.size() - at, v) : 0;
    if (used == 0) {
        ok = false;
        return 0;
    }
    at += used;
    return v;
}

int32_t ReadS24At(const std::vector<uint8_t>& code, size_t& at, bool& ok) {
    if (at > code.size() || code.size() - at < 3) {
        ok = false;
        return 0;
    }
    uint32_t v = code[at] | code[at + 1] << 8 | static_cast<uint32_t>(code[at + 2]) << 16;
    at += 3;
    if (v & 0x800000) v |= 0xFF000000u;
    return static_cast<int32_t>(v);
}

bool IsBranchOrJump(const CSWFStatement& s) { return s.actionCode == 0x10 || s.IsConditionalBranch(); }

// How often the name stands in the text as a whole word (outside string literals, and not as a
// member after "."); first: where it stands first.
size_t WordPlaces(std::string_view text, std::string_view name, size_t& first) {
    auto wordChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    };
    size_t count = 0;
    first = std::string_view::npos;
    if (name.empty()) return 0;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i) {
                if (text[i] == '\\') ++i;
            }
            ++i;
            continue;
        }
        if (text.substr(i).starts_with(name) && (i == 0 || (!wordChar(text[i - 1]) && text[i - 1] != '.')) &&
            (i + name.size() >= text.size() || !wordChar(text[i + name.size()]))) {
            if (count++ == 0) first = i;
            i += name.size();
            continue;
        }
        ++i;
    }
    return count;
}

// Whether the statement stores a value into a variable a for-in or for-each loop can have: a
// register, a property (a variable of the script, a member of an object or of super) or a slot
// (of the activation or the global object).
bool IsVariableStore(const CSWFStatement& s) {
    return s.kind == 1 && s.operands.size() == 2 && s.operands[0] && s.operands[1] &&
           (s.actionCode == 0x61 || s.actionCode == 0x6D || s.actionCode == 0x05 || AS3IsRegisterStore(s.actionCode));
}

}  // namespace

bool AS3BranchEntries::Read(AS3WorkBudget& budget) const {
    if (read) return true;
    read = true;
    for (const auto& p : statements) {
        if (p->kind != 0 && IsBranchOrJump(*p) && outside.count(p.get()) == 0) byTarget.emplace_back(p->endOffset, p->offset);
    }
    std::sort(byTarget.begin(), byTarget.end());
    return budget.Spend(byTarget.size());
}

bool AS3BranchEntries::EntersFromOutside(int64_t lo, int64_t hi, int64_t from, int64_t to,
                                         AS3WorkBudget& budget) const {
    if (!Read(budget)) return true;
    auto it = std::upper_bound(byTarget.begin(), byTarget.end(), std::make_pair(lo, INT64_MAX));
    for (; it != byTarget.end() && it->first < hi; ++it) {
        if (!budget.Spend(1) || it->second < from || it->second >= to) return true;
    }
    return false;
}

int64_t AS3BranchEntries::FirstEntryFromOutside(int64_t lo, int64_t hi, int64_t from, int64_t to,
                                                AS3WorkBudget& budget) const {
    if (!Read(budget)) return hi;
    auto it = std::upper_bound(byTarget.begin(), byTarget.end(), std::make_pair(lo, INT64_MAX));
    for (; it != byTarget.end() && it->first < hi; ++it) {
        if (!budget.Spend(1)) return hi;
        if (it->second < from || it->second >= to) return it->first;
    }
    return hi;
}

bool AS3MethodRun::InCode(int32_t target) const {
    return target >= 0 && static_cast<size_t>(target) <= d.Code().size();
}

void AS3MethodRun::Insert(size_t at, std::unique_ptr<CSWFStatement> s) {
    if (at > statements.size()) at = statements.size();
    statements.insert(statements.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
}

void AS3MethodRun::RunPasses() {
    BranchSwitchPass();
    ForwardSwitchPass();
    ChainSwitchPass();
    LoopPass();
    ForInPass();
    SwitchPass();
    FinallyPass();
    BreakContinuePass();
    JoinConditions();
    IfPass();
    ElseIfPass();
    LeftoverJumpsPass();
}

void AS3MethodRun::Defer(size_t at, std::unique_ptr<CSWFStatement> s) { deferred.push_back({at, std::move(s)}); }

void AS3MethodRun::InsertDeferred() {
    if (deferred.empty()) return;
    std::stable_sort(deferred.begin(), deferred.end(),
                     [](const DeferredInsert& a, const DeferredInsert& b) { return a.at < b.at; });
    std::vector<std::unique_ptr<CSWFStatement>> merged;
    merged.reserve(statements.size() + deferred.size());
    size_t k = 0;
    for (size_t i = 0; i <= statements.size(); ++i) {
        while (k < deferred.size() && deferred[k].at <= i) merged.push_back(std::move(deferred[k++].statement));
        if (i < statements.size()) merged.push_back(std::move(statements[i]));
    }
    while (k < deferred.size()) merged.push_back(std::move(deferred[k++].statement));
    statements = std::move(merged);
    deferred.clear();
}

void AS3MethodRun::BranchSwitchPass() {
    // A switch whose cases are found by comparing the value with each case in turn, each equal
    // value branching back into the table of case bodies (strings are switched this way). The
    // value is kept in a register at the comparisons or before the jump to them:
    //   J: jump CMP; case bodies; CMP: V: setlocal T; (T === value: branch to its case)...
    //   V: setlocal T; J: jump CMP; case bodies; CMP: (value === T: branch to its case)...
    // then a jump to the default's body (or none); END. A body ends in a jump to END (a break),
    // in a jump out of the switch, or runs on into the next.
    // Read as loops these branches would make a loop and gotos.
    AS3WorkBudget budget(statements.size());
    // The first forward jump to each place, and every branch by its target.
    std::map<int32_t, const CSWFStatement*> jumpTo;
    // The walks from the stores switches read, for the whole method.
    AS3WorkBudget storeWalks(statements.size());
    for (const auto& p : statements) {
        if (p->kind == 1 && p->actionCode == 0x10 && p->IsForwardJump() && outside.count(p.get()) == 0) {
            jumpTo.try_emplace(p->endOffset, p.get());
        }
    }
    const AS3BranchEntries branches(statements, outside);
    const auto isStore = [](const CSWFStatement& s) {
        return s.kind == 1 && AS3IsRegisterStore(s.actionCode) && s.operands.size() == 2 && s.operands[0] && s.operands[1];
    };
    // The case value a comparison of the register reg names (null when it is none).
    const auto caseValue = [](const CSWFStatement& s, std::string_view reg) -> const CSWFOperand* {
        if (s.operands.empty() || !s.operands[0]) return nullptr;
        const CSWFOperand& c = *s.operands[0];
        if (c.op != kOpStrictEqual || !c.child1 || !c.child2) return nullptr;
        if (c.child1->text == reg && (c.child1->flags & kAS3Register)) return c.child2.get();
        if (c.child2->text == reg && (c.child2->flags & kAS3Register)) return c.child1.get();
        return nullptr;
    };
    const auto isComparison = [](const CSWFStatement& s) {
        return s.kind == 1 && s.IsConditionalBranch() && s.actionCode != 0x12 && s.IsBackwardJump();
    };
    // The case labels and ends go in once every switch is found (the places found stay valid).
    for (size_t c = 1; c < statements.size(); ++c) {
        CSWFStatement* C = statements[c].get();
        if (!isStore(*C) && !isComparison(*C)) continue;
        // J: the jump to the comparisons, at the head of the table of bodies.
        // (The jump goes to the code computing the value, which V stores, or to the first
        // comparison's operands.)
        auto jumpIn = jumpTo.upper_bound(C->offset);
        if (jumpIn == jumpTo.begin()) continue;
        --jumpIn;
        if (jumpIn->second->kind != 1 || Find(0, jumpIn->first) != c) continue;
        const size_t j = IndexOf(jumpIn->second);
        if (j + 1 >= c) continue;
        CSWFStatement* J = statements[j].get();
        // V and the first comparison.
        size_t v = c;
        size_t k0 = c + 1;
        if (!isStore(*C)) {
            v = j;
            while (v > 0 && statements[v - 1]->kind == 0) --v;
            if (v == 0 || !isStore(*statements[v - 1])) continue;
            --v;
            k0 = c;
        }
        // The last body does not run on into the comparisons: code that does is a loop entered at
        // its test ("x = v; while (x === a) {...}"), which runs its body again. (Asked before the
        // comparisons are read: a comparison after another is no first one, so each run of them
        // is read once.)
        size_t p = c;
        while (p > j + 1 && statements[p - 1]->kind == 0) --p;
        const CSWFStatement& P = *statements[p - 1];
        if (P.kind != 1 || (P.actionCode != 0x47 && P.actionCode != 0x48 && P.actionCode != 0x03 && P.actionCode != 0x10)) {
            continue;
        }
        CSWFStatement* V = statements[v].get();
        const std::string& reg = V->operands[0]->text;
        struct Entry {
            std::string value;  // empty: the default
            int32_t target;
        };
        std::vector<Entry> entries;
        size_t last = c;
        bool defaultSeen = false;
        for (size_t k = k0; k < statements.size(); ++k) {
            CSWFStatement& s = *statements[k];
            if (s.kind == 0) continue;
            const bool inTable = s.endOffset > J->offset && s.endOffset < J->endOffset && outside.count(&s) == 0;
            if (s.kind == 1 && s.IsConditionalBranch() && s.actionCode != 0x12 && inTable) {
                const CSWFOperand* value = caseValue(s, reg);
                if (value == nullptr || value->text.empty()) break;
                entries.push_back({std::string(value->text), s.endOffset});
                last = k;
                continue;
            }
            if (s.kind == 1 && s.actionCode == 0x10 && !entries.empty() && outside.count(&s) == 0 &&
                (inTable || s.endOffset == static_cast<int64_t>(s.offset) + 4)) {
                // The jump to the default's body, or past the comparisons when there is none.
                if (inTable) entries.push_back({std::string(), s.endOffset});
                defaultSeen = inTable;
                last = k;
            }
            break;
        }
        if (entries.empty() || (defaultSeen && entries.size() < 2)) continue;
        // The end: past the last comparison (or the jump to the default); a jump there from a
        // body is a break.
        const int64_t end = static_cast<int64_t>(statements[last]->offset) + 4;
        if (last + 1 < statements.size() && statements[last + 1]->offset < end) continue;
        // The bodies in the order they stand; a value whose body is the one before shares its
        // label.
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return entries[a].target < entries[b].target; });
        if (entries[order[0]].target != statements[j + 1]->offset) continue;
        // A jump ending the last body leaves the switch (a break) or goes back into it.
        if (P.actionCode == 0x10 && P.endOffset >= J->endOffset && P.endOffset < end) continue;
        // Inside, nothing but the bodies: no other way in or out of the table than the cases,
        // and the breaks. A try reads the switch's own statements and the branches into it.
        if (!budget.Spend(last - j)) break;
        bool fits = true;
        for (size_t k = j + 1; k < c && fits; ++k) {
            const CSWFStatement& s = *statements[k];
            if (s.kind == 0 || !IsBranchOrJump(s)) continue;
            // Out of the table (a break or continue of a statement around) or within it.
            fits = s.endOffset == end || s.endOffset < J->endOffset || s.endOffset > end;
        }
        if (fits) fits = !branches.EntersFromOutside(J->offset, end, J->offset, statements[last]->offset + 1, budget);
        if (!fits) continue;

        // The switch is over what V stores when nothing but the comparisons reads that value (a
        // register a compiler reuses for each switch is stored again before the next one reads
        // it); a value read elsewhere stays stored, and the switch is over the register.
        bool foldStore = false;
        {
            const double number = V->operands[0]->number;
            if (number >= 0 && number <= 4294967295.0) {
                const int64_t from = std::max<int64_t>(V->offset, static_cast<int64_t>(J->endOffset) - 1);
                foldStore = !StoredValueReadOutside(static_cast<uint32_t>(number), V->offset, from,
                                                    statements[last]->offset, storeWalks);
            }
        }
        const std::string value(foldStore ? V->operands[1]->text : reg);
        J->kind = 0xA0;
        J->text = AS3Concat({KeywordToken("switch"), "(", value, ")"});
        J->endOffset = static_cast<int32_t>(end);
        CSWFStatement* S = statements[last].get();
        J->blockEnd = S->offset;
        J->closer = S;
        for (size_t k = c; k < last; ++k) {
            if (statements[k]->kind == 1) statements[k]->actionCode = 0;
            if (statements[k]->IsConditionalBranch() || statements[k]->actionCode == 0x10) statements[k]->kind = 0;
        }
        if (foldStore) V->kind = 0;
        S->kind = 0xA1;
        S->text = "// end switch";
        const std::string caseWord = KeywordToken("case");
        auto head = [&](const Entry& e) {
            return e.value.empty() ? KeywordToken("default") + ":" : caseWord + " " + e.value + ":";
        };
        // Each body in turn, with the values that share it; the end of one body goes in before
        // the labels of the next at the same place.
        for (size_t first = 0; first < order.size();) {
            size_t g = first;
            while (g + 1 < order.size() && entries[order[g + 1]].target == entries[order[first]].target) ++g;
            const Entry& e = entries[order[g]];
            const size_t at = Find(j + 1, e.target);
            const size_t stop = g + 1 < order.size() ? Find(j + 1, entries[order[g + 1]].target) : c;
            if (stop <= at) {
                for (size_t k = first; k <= g; ++k) {
                    Defer(at, std::make_unique<CSWFStatement>(1, 0x09, e.target, head(entries[order[k]]), 0));
                }
                first = g + 1;
                continue;
            }
            for (size_t k = first; k < g; ++k) {
                Defer(at, std::make_unique<CSWFStatement>(1, 0x09, e.target, head(entries[order[k]]), 0));
            }
            const bool isDefault = e.value.empty();
            CSWFStatement* C = statements[at].get();
            if (C->kind == 1 && C->actionCode == 0x09 && C->text == "// label") {
                C->kind = isDefault ? 0xA4 : 0xA2;
                C->text = head(e);
            } else {
                Defer(at, std::make_unique<CSWFStatement>(isDefault ? 0xA4 : 0xA2, 0x09, e.target, head(e), 0));
            }
            Defer(stop, std::make_unique<CSWFStatement>(isDefault ? 0xA5 : 0xA3, 0, statements[stop - 1]->offset,
                                                        isDefault ? "// end default" : "// end case",
                                                        static_cast<int32_t>(end)));
            first = g + 1;
        }
        c = last;
    }
    InsertDeferred();
}

void AS3MethodRun::ForwardSwitchPass() {
    //   [V: setlocal T (the value)]; (T === value: branch forward to its body)...; J: jump to the
    //   default's body, or to END when there is none; the bodies in order, a break a jump to END.
    // Read as ifs these branches would jump into the code after them and be left as comments.
    AS3WorkBudget budget(statements.size());
    const AS3BranchEntries branches(statements, outside);
    auto comparison = [&](const CSWFStatement& s, std::string_view key) -> const CSWFOperand* {
        if (s.kind != 1 || !s.IsConditionalBranch() || s.actionCode == 0x12 || outside.count(&s) != 0 ||
            !s.IsForwardJump() || s.operands.empty() || !s.operands[0]) {
            return nullptr;
        }
        const CSWFOperand& c = *s.operands[0];
        if (c.op != kOpStrictEqual || !c.child1 || !c.child2) return nullptr;
        // The key is the side that stays the same from one comparison to the next.
        if (key.empty()) return c.child2.get();
        if (c.child1->text == key) return c.child2.get();
        if (c.child2->text == key) return c.child1.get();
        return nullptr;
    };
    using Entry = SwitchCase;
    std::vector<std::vector<DeferredInsert>> made;  // what each switch found puts in, in order
    auto put = [&](size_t at, std::unique_ptr<CSWFStatement> st) { made.back().push_back({at, std::move(st)}); };
    for (size_t c0 = 0; c0 < statements.size(); ++c0) {
        CSWFStatement* first = statements[c0].get();
        if (comparison(*first, {}) == nullptr) continue;
        // The key: the side both of the first two comparisons share.
        const CSWFOperand& fc = *first->operands[0];
        size_t k = c0 + 1;
        while (k < statements.size() && statements[k]->kind == 0) ++k;
        if (k >= statements.size()) break;
        std::string key;
        for (const CSWFOperand* side : {fc.child1.get(), fc.child2.get()}) {
            if (key.empty() && side->text.size() > 0 && comparison(*statements[k], side->text) != nullptr) {
                key = side->text;
            }
        }
        if (key.empty()) continue;
        std::vector<Entry> entries;
        size_t j = c0;
        for (; j < statements.size(); ++j) {
            const CSWFStatement& s = *statements[j];
            if (s.kind == 0) continue;
            const CSWFOperand* value = comparison(s, key);
            if (value == nullptr || value->text.empty()) break;
            entries.push_back({std::string(value->text), s.endOffset});
        }
        if (!budget.Spend(j - c0 + 1)) break;
        const size_t runEnd = j;
        if (entries.size() < 2 || j >= statements.size()) {
            c0 = runEnd - 1;
            continue;
        }
        CSWFStatement* J = statements[j].get();
        if (J->kind != 1 || J->actionCode != 0x10 || outside.count(J) != 0 || !J->IsForwardJump() ||
            j + 1 >= statements.size()) {
            c0 = runEnd - 1;
            continue;
        }
        // The bodies start right after J, in the order of their targets.
        int64_t lowest = J->endOffset, end = J->endOffset;
        for (const Entry& e : entries) {
            lowest = std::min(lowest, e.target);
            end = std::max(end, e.target);
        }
        if (Find(0, lowest) != j + 1 || statements[j + 1]->offset != lowest) {
            c0 = runEnd - 1;
            continue;
        }
        // The end: where the breaks of the bodies go.
        end = ForwardSwitchEnd(j + 1, end, J->endOffset, first->offset, branches, budget);
        if (end < 0) break;
        const size_t stop = Find(j + 1, end);
        // Inside, no way in but the comparisons and J.
        if (branches.EntersFromOutside(J->offset, end, first->offset, end, budget)) {
            c0 = runEnd - 1;
            continue;
        }
        if (J->endOffset != end) entries.push_back({std::string(), J->endOffset});
        std::string value = key;
        // The compiler's copy of the value just before the comparisons: the value itself.
        size_t v = c0;
        while (v > 0 && statements[v - 1]->kind == 0) --v;
        if (v > 0) {
            CSWFStatement& V = *statements[v - 1];
            if (V.kind == 1 && AS3IsRegisterStore(V.actionCode) && V.operands.size() == 2 && V.operands[0] &&
                V.operands[1] && V.operands[0]->text == key) {
                value = V.operands[1]->text;
                V.kind = 0;
            }
        }
        made.emplace_back();
        first->kind = 0xA0;
        first->actionCode = 0;
        first->text = AS3Concat({KeywordToken("switch"), "(", value, ")"});
        first->endOffset = static_cast<int32_t>(end);
        first->blockEnd = static_cast<int32_t>(end - 1);
        for (size_t i = c0 + 1; i <= j; ++i) {
            if (statements[i]->kind == 1) statements[i]->kind = 0;
        }
        PlaceSwitchCases(entries, j + 1, stop, end, made.back());
        auto closer = std::make_unique<CSWFStatement>(0xA1, 0, static_cast<int32_t>(end - 1), "// end switch", 0);
        first->closer = closer.get();
        put(stop, std::move(closer));
        // A switch in a case body is read next; its labels and ends go in before those of the
        // switch around it at the same places.
        c0 = j;
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        for (DeferredInsert& p : *it) Defer(p.at, std::move(p.statement));
    }
    InsertDeferred();
}

void AS3MethodRun::ChainSwitchPass() {
    AS3WorkBudget budget(statements.size());
    const AS3BranchEntries branches(statements, outside);
    bool branchesRead = false;
    // A test of the chain: it goes on to the next test when the register is not the case's value,
    // "!(V === r)". The case's value, and the register through reg; null when it is no test (of
    // the register key, when one is given).
    const auto test = [&](const CSWFStatement& s, const CSWFOperand* key, const CSWFOperand*& reg) -> const CSWFOperand* {
        if (s.kind != 1 || !s.IsConditionalBranch() || outside.count(&s) != 0 || !s.IsForwardJump() ||
            s.operands.empty() || !s.operands[0]) {
            return nullptr;
        }
        const CSWFOperand& c = *s.operands[0];
        if (c.op != kOpNot || !c.child1) return nullptr;
        const CSWFOperand& eq = *c.child1;
        if (eq.op != kOpStrictEqual || !eq.child1 || !eq.child2) return nullptr;
        for (const auto& [r, v] : {std::pair{eq.child1.get(), eq.child2.get()}, std::pair{eq.child2.get(), eq.child1.get()}}) {
            if (!(r->flags & kAS3Register) || r->op != kOpNone || r->text.empty() || v->text.empty()) continue;
            if (key != nullptr && (r->text != key->text || r->number != key->number)) continue;
            reg = r;
            return v;
        }
        return nullptr;
    };
    // The last statement still printed before index i (after index lo); lo when there is none
    // (or a hidden one once the budget is spent).
    const auto lastBefore = [&](size_t i, size_t lo) {
        while (i > lo + 1 && statements[i - 1]->kind == 0 && budget.Spend(1)) --i;
        return i - 1;
    };
    std::vector<std::vector<DeferredInsert>> made;  // what each switch found puts in, in order
    for (size_t i0 = 0; i0 < statements.size(); ++i0) {
        const CSWFOperand* key = nullptr;
        if (test(*statements[i0], nullptr, key) == nullptr) continue;
        if (!budget.Spend(1)) break;
        if (!branchesRead) {
            // The branches are read before any test is taken into a switch: a test taken stays a
            // way into the code it went to, for the switches read after.
            branchesRead = true;
            branches.EntersFromOutside(0, 0, 0, 0, budget);
        }
        // Each link of the chain: its test, its fall-through jump, its value.
        struct Link {
            size_t test, jump;
            std::string value;
        };
        std::vector<Link> chain;
        int64_t def = -1;
        for (size_t t = i0;;) {
            const CSWFStatement& T = *statements[t];
            const CSWFOperand* reg = nullptr;
            const CSWFOperand* value = test(T, key, reg);
            if (value == nullptr) break;
            const size_t next = Find(t + 1, T.endOffset);
            const size_t f = lastBefore(next, t);
            if (f <= t || !budget.Spend(next - t)) break;
            const CSWFStatement& F = *statements[f];
            if (F.kind != 1 || F.actionCode != 0x10 || outside.count(&F) != 0 || F.endOffset < T.endOffset) break;
            chain.push_back({t, f, std::string(value->text)});
            if (F.endOffset == T.endOffset) {
                // The last case: it goes on where its test fails to.
                def = T.endOffset;
                break;
            }
            // The next test stands where this one fails to, and the jump goes right past it.
            size_t u = next;
            while (u < statements.size() && statements[u]->kind == 0) ++u;
            if (u >= statements.size() || static_cast<int64_t>(statements[u]->offset) + 4 != F.endOffset) break;
            t = u;
        }
        if (def < 0 || chain.size() < 2) continue;
        // Where the switch starts: past the statement before the first test.
        const size_t before = i0 > 0 ? lastBefore(i0, SIZE_MAX) : SIZE_MAX;
        const int64_t lo = before != SIZE_MAX && statements[before]->kind != 0 ? statements[before]->offset : -1;
        // The end: where the breaks out of the cases' bodies go, the nearest past the default's
        // place (further ones continue or leave statements around).
        int64_t end = INT64_MAX;
        for (const Link& l : chain) {
            for (size_t k = l.test + 1; k < l.jump; ++k) {
                const CSWFStatement& s = *statements[k];
                if (s.kind == 1 && IsBranchOrJump(s) && outside.count(&s) == 0 && s.endOffset >= def) {
                    end = std::min<int64_t>(end, s.endOffset);
                }
            }
        }
        if (end == INT64_MAX) {
            end = DefaultBodyEnd(def, budget);
        } else {
            end = branches.FirstEntryFromOutside(def, end, lo, end, budget);
        }
        const size_t stop = Find(i0, end);
        if (end < def || !budget.Spend(stop - i0) || branches.EntersFromOutside(lo, end, lo, end, budget)) continue;
        // Inside, each body keeps to itself: its branches stay in it or leave the switch, and its
        // blocks open and close in it.
        const auto keepsToItself = [&](size_t from, size_t to, int64_t start, int64_t last) {
            long depth = 0;
            for (size_t k = from; k < to; ++k) {
                const CSWFStatement& s = *statements[k];
                if (s.kind == 0) continue;
                if (CSWFStatement::IsCloser(s.kind) && --depth < 0) return false;
                if (CSWFStatement::IsOpener(s.kind)) ++depth;
                if (s.kind == 1 && IsBranchOrJump(s) && outside.count(&s) == 0 && s.endOffset > lo &&
                    s.endOffset < end && (s.endOffset < start || s.endOffset > last)) {
                    return false;
                }
            }
            return depth == 0;
        };
        bool fits = keepsToItself(Find(i0, def), stop, def, end);
        for (size_t i = 0; i < chain.size() && fits; ++i) {
            fits = keepsToItself(chain[i].test + 1, chain[i].jump, statements[chain[i].test]->offset + 4,
                                 statements[chain[i].jump]->offset);
        }
        if (!fits) continue;
        // The value: the register's, or what the store just before the tests put there when the
        // register is read nowhere but by the tests.
        std::string value(key->text);
        if (before != SIZE_MAX) {
            CSWFStatement& V = *statements[before];
            const CodeScan& code = Scan();
            if (V.kind == 1 && AS3IsRegisterStore(V.actionCode) && V.operands.size() == 2 && V.operands[0] &&
                V.operands[1] && V.operands[0]->text == key->text && V.operands[0]->number == key->number &&
                !code.unreadable && key->number >= 0 && key->number <= 4294967295.0) {
                const auto n = static_cast<uint32_t>(key->number);
                // A test reads the register between the statement before it (the store, or the
                // jump ending the case before) and its branch.
                std::vector<int64_t> tests;
                tests.reserve(chain.size());
                for (const Link& l : chain) tests.push_back(statements[l.test]->offset);
                bool elsewhere = false;
                for (auto r = std::lower_bound(code.reads.begin(), code.reads.end(), std::make_pair(n, uint32_t{0}));
                     r != code.reads.end() && r->first == n && !elsewhere; ++r) {
                    const auto read = static_cast<int64_t>(r->second);
                    const size_t i = static_cast<size_t>(std::upper_bound(tests.begin(), tests.end(), read) - tests.begin());
                    const int64_t from = i == 0 ? V.offset : statements[chain[i - 1].jump]->offset;
                    elsewhere = !budget.Spend(1) || i == chain.size() || read <= from;
                }
                if (!elsewhere) {
                    value = V.operands[1]->text;
                    V.kind = 0;
                }
            }
        }
        made.emplace_back();
        CSWFStatement& opener = *statements[i0];
        opener.kind = 0xA0;
        opener.actionCode = 0;
        opener.text = AS3Concat({KeywordToken("switch"), "(", value, ")"});
        opener.endOffset = static_cast<int32_t>(end);
        opener.blockEnd = static_cast<int32_t>(end - 1);
        // A case whose body is empty shares the next one's.
        std::vector<SwitchCase> cases(chain.size());
        int64_t shared = def;
        for (size_t i = chain.size(); i-- > 0;) {
            bool empty = true;
            for (size_t k = chain[i].test + 1; k < chain[i].jump && empty; ++k) empty = statements[k]->kind == 0;
            if (!empty) shared = statements[chain[i].test]->offset + 4;
            cases[i] = {chain[i].value, shared};
        }
        for (size_t i = 0; i < chain.size(); ++i) {
            if (i > 0) statements[chain[i].test]->kind = 0;
            statements[chain[i].jump]->kind = 0;
        }
        if (def != end) cases.push_back({std::string(), def});
        PlaceSwitchCases(cases, i0 + 1, stop, end, made.back());
        auto closer = std::make_unique<CSWFStatement>(0xA1, 0, static_cast<int32_t>(end - 1), "// end switch", 0);
        opener.closer = closer.get();
        made.back().push_back({stop, std::move(closer)});
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) {
        for (DeferredInsert& p : *it) Defer(p.at, std::move(p.statement));
    }
    InsertDeferred();
}

int64_t AS3MethodRun::DefaultBodyEnd(int64_t def, AS3WorkBudget& budget) {
    const std::vector<uint8_t>& code = d.Code();
    for (size_t k = Find(0, def); k < statements.size() && budget.Spend(1); ++k) {
        const CSWFStatement& s = *statements[k];
        if (s.kind == 0) continue;
        if (s.kind != 1 || IsBranchOrJump(s) || s.actionCode == 0x1B || s.actionCode == 0x09 || s.offset < def) return def;
        if (s.actionCode != 0x47 && s.actionCode != 0x48 && s.actionCode != 0x03) continue;
        // The return or throw that ends it: nothing but def may lead into the statements up to it.
        if (static_cast<uint64_t>(s.offset) >= code.size() || code[static_cast<size_t>(s.offset)] != s.actionCode) return def;
        const int64_t end = static_cast<int64_t>(s.offset) + 1;
        return BranchLandsIn(def + 1, end) ? def : end;
    }
    return def;
}

void AS3MethodRun::LoopPass() {
    // The targets of every branch and jump, sorted, made when a loop's test holds branches.
    std::vector<int64_t> targets;
    bool targetsMade = false;
    for (size_t b = 0; b < statements.size(); ++b) {
        CSWFStatement& B = *statements[b];
        if (B.kind != 1) continue;
        const bool jump = B.actionCode == 0x10;
        if (!jump && !B.IsConditionalBranch()) continue;
        if (outside.count(&B) != 0 || !B.IsBackwardJump() || !InCode(B.endOffset)) continue;
        const size_t t = Find(0, B.endOffset);
        if (t == 0 || t >= b) continue;
        CSWFStatement& T = *statements[t];
        if (T.actionCode != 0x09 || T.offset != B.endOffset || T.kind != 1) continue;
        CSWFStatement& E = *statements[t - 1];
        if (E.kind != 1 || E.actionCode != 0x10 || outside.count(&E) != 0 || E.endOffset <= E.offset ||
            E.endOffset > B.offset) {
            continue;
        }
        // A test of || laid out as branches into the body: the last of them is the loop's own.
        {
            size_t n = b + 1;
            while (n < statements.size() && statements[n]->kind == 0) ++n;
            if (!jump && n < statements.size() && statements[n]->kind == 1 && IsBranchOrJump(*statements[n]) &&
                statements[n]->endOffset == B.endOffset && outside.count(statements[n].get()) == 0) {
                continue;
            }
        }
        OpPtr cond;
        if (jump || B.operands.empty() || !B.operands[0]) {
            cond = Make(KeywordToken("true"), 0, 5);
            cond->number = 1;
        } else {
            cond = CSWFOperand::Normalized(Copy(*B.operands[0]));
        }
        size_t c = Find(t, E.endOffset);
        // The ends of blocks that close where the condition starts (a catch at the end of the
        // body) stay in the body.
        while (c < b && (statements[c]->kind == 0 || CSWFStatement::IsCloser(statements[c]->kind))) ++c;
        // Entered at its test, the loop runs the statements before the branch ahead of its test on
        // every round, the first included: they belong to the condition.
        if (c != b && E.endOffset > T.offset + 1 && TakeIntoCondition(t - 1, c, b, *cond)) c = b;
        // A test of && and || laid out as branches out of the loop and into its body (with the
        // statements worked out between them).
        if (c != b && E.endOffset > T.offset + 1) {
            if (!targetsMade) {
                targetsMade = true;
                for (const auto& p : statements) {
                    if (p->kind != 0 && IsBranchOrJump(*p) && outside.count(p.get()) == 0) targets.push_back(p->endOffset);
                }
                std::sort(targets.begin(), targets.end());
            }
            const int64_t exit = static_cast<int64_t>(B.offset) + 4;
            if (FoldTestBranches(t - 1, c, b, E.endOffset, exit, T.offset, cond, targets)) c = b;
        }
        CNodeText head = AS3Concat({KeywordToken("while"), " (", cond->text, ")"});
        E.blockEnd = B.offset;
        E.closer = &B;
        if (c == b) {
            E.kind = 0x84;
            E.text = std::move(head);
            B.kind = 0x85;
            B.text = "// end while";
        } else {
            E.kind = 0x82;
            E.text = KeywordToken("do");
            B.kind = 0x83;
            B.text = std::move(head);
        }
        E.operands.clear();
        E.operands.push_back(std::move(cond));
    }
    InsertDeferred();
}

std::vector<CSWFStatement*> AS3MethodRun::TestStatements(size_t from, size_t to,
                                                         std::vector<CSWFStatement*>& declarations) {
    std::vector<CSWFStatement*> printed;
    for (size_t k = from; k < to && k < statements.size(); ++k) {
        CSWFStatement& x = *statements[k];
        if (x.kind == 0) continue;
        (IsDeclarationOnly(x) ? declarations : printed).push_back(&x);
    }
    return printed;
}

bool AS3MethodRun::TakeIntoCondition(size_t entry, size_t from, size_t branch, CSWFOperand& cond) {
    const std::string var = kwVar + " ";
    std::vector<CSWFStatement*> taken;
    // A test is a few statements: a longer run (hostile code's loops may share one) stays as it is.
    constexpr size_t kMostStatements = 256;
    if (branch <= from || branch - from > kMostStatements) return false;
    std::vector<CSWFStatement*> declarations;
    for (CSWFStatement* p : TestStatements(from, branch, declarations)) {
        CSWFStatement& x = *p;
        const std::string_view text = x.text.view();
        if (x.kind != 1 || x.actionCode == 0 || x.actionCode == 0x09 || IsBranchOrJump(x) || text.empty() ||
            text.starts_with("//") || text.starts_with(kwReturn) || text.starts_with(KeywordToken("throw")) ||
            AS3IsNestedMark(text) || text.find('\n') != std::string_view::npos) {
            return false;
        }
        // A register's first store declares it: the declaration goes before the loop.
        if (text.starts_with(var) && !(x.operands.size() == 2 && x.operands[0] && x.operands[1] &&
                                       (x.operands[0]->flags & kAS3Register))) {
            return false;
        }
        taken.push_back(&x);
    }
    if (taken.empty() && declarations.empty()) return false;
    // A declaration alone does nothing where it stands: it goes before the loop.
    for (CSWFStatement* x : declarations) {
        Defer(entry, std::make_unique<CSWFStatement>(1, 0x63, statements[entry]->offset, x->text.view(), 0));
        x->kind = 0;
    }
    if (taken.empty()) return true;
    std::string condition(cond.text.view());
    // The last statement stores or counts a register the condition reads first: the condition
    // reads the store or the count in its place, `(x = f()) != null`, `--n > 0`.
    CSWFStatement& last = *taken.back();
    if (last.operands.size() == 2 && last.operands[0] && last.operands[1] && (last.operands[0]->flags & kAS3Register)) {
        const std::string name(last.operands[0]->text.view());
        const std::string_view text = last.text.view();
        const size_t eq = text.find(" = ");
        const bool declares = text.starts_with(var) && eq != std::string_view::npos;
        const std::string_view stored = declares ? text.substr(eq + 3) : std::string_view();
        std::string replacement;
        if (text == name + "++" || text == name + "--") {
            replacement = std::string(text.substr(name.size())) + name;
        } else if (declares) {
            replacement = "(" + name + " = " + std::string(stored) + ")";
        } else if (text.starts_with(name + " = ")) {
            replacement = "(" + std::string(text) + ")";
        }
        size_t first = 0;
        size_t at = name.empty() ? 0 : WordPlaces(condition, name, first) == 0 ? std::string::npos : first;
        size_t read = name.size();
        // Only where nothing runs before the read: the condition starts with it. A value that
        // reads the same again (a property, a literal) may stand there in place of the variable.
        const size_t start = condition.find_first_not_of("(! ");
        const std::string value(last.operands[1]->text.view());
        const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
        const bool store = !replacement.empty() && replacement.front() == '(';
        if (at != start && store && start != std::string::npos && !value.empty() &&
            condition.compare(start, value.size(), value) == 0 &&
            (start + value.size() >= condition.size() || !wordChar(condition[start + value.size()]))) {
            at = start;
            read = value.size();
        }
        const bool leads = at != std::string::npos && start == at;
        if (!replacement.empty() && leads) {
            const size_t end = at + read;
            const bool member = end < condition.size() && (condition[end] == '.' || condition[end] == '[');
            if (member && replacement.front() != '(') replacement = "(" + replacement + ")";
            condition.replace(at, read, replacement);
            taken.pop_back();
            if (declares) {
                Defer(entry, std::make_unique<CSWFStatement>(
                                 1, 0x63, statements[entry]->offset,
                                 AS3Concat({var, name, ":", last.operands[1]->TypeName()}), 0));
                last.text = AS3Concat({name, " = ", stored});
            }
            last.kind = 0;
        }
    }
    std::string prefix;
    for (CSWFStatement* x : taken) {
        std::string_view text = x->text.view();
        if (text.starts_with(var)) {
            const std::string name(x->operands[0]->text.view());
            Defer(entry, std::make_unique<CSWFStatement>(
                             1, 0x63, statements[entry]->offset,
                             AS3Concat({var, name, ":", x->operands[1]->TypeName()}), 0));
            const size_t eq = text.find(" = ");
            x->text = eq == std::string_view::npos ? CNodeText(name) : AS3Concat({name, text.substr(eq)});
            text = x->text.view();
        }
        prefix += text;
        prefix += ", ";
        x->kind = 0;
    }
    cond.text = CNodeText(prefix + condition);
    return true;
}

bool AS3MethodRun::FoldTestBranches(size_t entry, size_t from, size_t branch, int64_t testStart, int64_t exit,
                                    int64_t body, OpPtr& cond, const std::vector<int64_t>& targets) {
    // A test is a few branches: a longer run (hostile code's loops may share one) stays as it is.
    constexpr size_t kMostBranches = 64;
    constexpr size_t kMostStatements = 256;
    if (branch <= from || branch - from > kMostStatements) return false;
    std::vector<CSWFStatement*> taken;
    std::vector<CSWFStatement*> declarations;
    size_t branches = 0;
    for (CSWFStatement* p : TestStatements(from, branch, declarations)) {
        CSWFStatement& x = *p;
        if (x.kind == 1 && x.IsConditionalBranch()) {
            if ((x.endOffset != exit && x.endOffset != body) || outside.count(&x) != 0 || x.operands.empty() ||
                !x.operands[0] || branches == kMostBranches) {
                return false;
            }
            ++branches;
        } else if (!IsExpressionStatement(x)) {
            return false;
        }
        taken.push_back(&x);
    }
    if (branches == 0) return false;
    // Nothing else comes into the test past its start: each branch's condition is worked out
    // only after the branches before it were not taken.
    const int64_t last = statements[branch]->offset;
    const auto in = std::upper_bound(targets.begin(), targets.end(), testStart);
    if (in != targets.end() && *in <= last) return false;
    // The statements between the branches run in turn with them: each goes into the condition
    // worked out after it, "(s, c)", so that it runs only when the branches before it were not
    // taken. A store that declares its variable leaves its declaration before the loop.
    struct Step {
        bool out;  // a branch out of the loop (else into its body)
        OpPtr condition;
    };
    std::vector<Step> steps;
    std::vector<CSWFStatement*> effects;
    std::vector<CNodeText> made;
    for (CSWFStatement* x : taken) {
        if (!x->IsConditionalBranch()) {
            effects.push_back(x);
            continue;
        }
        OpPtr c = CSWFOperand::Normalized(Copy(*x->operands[0]));
        const bool out = x->endOffset == exit;
        // A branch out is taken when its condition holds: the loop goes on when it does not.
        if (out) c = CSWFOperand::Normalized(CSWFOperand::Negated(std::move(c)));
        steps.push_back({out, RunFirst(effects, std::move(c), made)});
        effects.clear();
    }
    // The loop goes on when, in turn, no branch out is taken and the branch into the body is, or
    // the loop's own condition holds after them. A right side of the same operator is taken
    // apart (a && (b && c) is (a && b) && c), so the text needs no brackets there.
    const auto join = [this](auto& self, uint8_t op, OpPtr left, OpPtr right, size_t depth) -> OpPtr {
        if (depth < kMostBranches && right->op == op && (right->flags & kAS3Compound) && right->child1 && right->child2) {
            OpPtr inner = self(self, op, std::move(left), std::move(right->child2), depth + 1);
            return Compound(op, std::move(inner), std::move(right->child1));
        }
        return Compound(op, std::move(left), std::move(right));
    };
    OpPtr goesOn = RunFirst(effects, std::move(cond), made);
    for (CSWFStatement* x : declarations) made.emplace_back(x->text);
    for (const CNodeText& declaration : made) {
        Defer(entry, std::make_unique<CSWFStatement>(1, 0x63, statements[entry]->offset, declaration.view(), 0));
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        goesOn = join(join, it->out ? kOpLogicalAnd : kOpLogicalOr, std::move(it->condition), std::move(goesOn), 0);
    }
    cond = CSWFOperand::Normalized(std::move(goesOn));
    for (CSWFStatement* x : taken) x->kind = 0;
    for (CSWFStatement* x : declarations) x->kind = 0;
    return true;
}

std::optional<bool> AS3MethodRun::IteratesValues(int64_t from, int64_t to) const {
    const std::vector<uint8_t>& code = d.Code();
    if (from < 0 || to < from || static_cast<uint64_t>(to) >= code.size()) return std::nullopt;
    std::optional<bool> found;
    size_t p = static_cast<size_t>(from);
    for (int steps = 0; p != 0 && p < static_cast<size_t>(to) && steps < 64; ++steps) {
        if (code[p] == 0x23) found = true;
        if (code[p] == 0x1E) found = false;
        p = AS3NextInstruction(code, p);
    }
    return p == static_cast<size_t>(to) ? found : std::nullopt;
}

void AS3MethodRun::ForInPass() {
    // The text the search for loop variables' parts may read in all: a few times the code's.
    uint64_t searchBudget = (1u << 20) + 16 * static_cast<uint64_t>(d.Code().size());
    for (size_t w = 0; w < statements.size(); ++w) {
        CSWFStatement& W = *statements[w];
        if (W.kind != 0x84 || W.operands.empty() || W.closer == nullptr) continue;
        CSWFOperand& cond = *W.operands[0];
        if (cond.op != kOpIn || !cond.child1 || !cond.child2 || !(cond.child1->flags & kAS3Register) ||
            !(cond.child2->flags & kAS3Register)) {
            continue;
        }
        size_t a = w + 1;
        while (a < statements.size() && statements[a]->kind == 0) ++a;
        if (a < statements.size() && statements[a]->actionCode == 0x09 && statements[a]->kind == 1) ++a;
        while (a < statements.size() && statements[a]->kind == 0) ++a;
        if (a >= statements.size()) continue;
        // Parts of the variable the compiler works out first ("for (a[i++] in o)") are kept in
        // registers stored before the variable is: the variable reads them where they stand.
        std::string variable;
        const size_t v = LoopVariableStore(W, a, variable, searchBudget);
        if (v < statements.size()) {
            for (size_t k = a; k < v; ++k) statements[k]->kind = 0;
            a = v;
        }
        CSWFStatement& A = *statements[a];
        if (!IsVariableStore(A)) continue;
        if (v >= statements.size()) variable = A.operands[0]->text;
        // The compiler's copies of the object and the index just before the loop.
        std::vector<size_t> before;
        for (size_t k = w; k-- > 0 && before.size() < 2;) {
            if (statements[k]->kind != 0) before.push_back(k);
        }
        OpPtr object = Copy(*cond.child2);
        if (before.size() == 2) {
            CSWFStatement& later = *statements[before[0]];
            CSWFStatement& earlier = *statements[before[1]];
            if (later.kind == 1 && earlier.kind == 1 && AS3IsRegisterStore(later.actionCode) &&
                AS3IsRegisterStore(earlier.actionCode) && later.operands.size() == 2 && earlier.operands.size() == 2 &&
                earlier.operands[0]->text == cond.child1->text && later.operands[0]->text == cond.child2->text) {
                earlier.kind = 0;
                later.kind = 0;
                object = Copy(*later.operands[1]);
            }
        }
        A.kind = 0;
        // nextvalue makes a for each, nextname a for-in: the instruction that read the value
        // says which, whatever conversions the value went through on its way to the variable.
        const std::optional<bool> read = IteratesValues(W.closer->endOffset, A.offset);
        const bool each = read ? *read : A.operands[1]->flags == kAS3Compound;
        W.closer->kind = 0x88;
        W.closer->text = each ? "// end of for each ... in" : "// end of for ... in";
        // A label the loop carries in front of its keyword stays.
        const std::string was(W.text);
        const size_t keyword = was.find(KeywordToken("while"));
        W.kind = 0x87;
        W.text = (keyword != std::string::npos ? was.substr(0, keyword) : std::string()) + KeywordToken("for");
        if (each) W.text.append(" ").append(KeywordToken("each"));
        W.text += " (" + variable + " " + KeywordToken("in") + " " + object->text + ")";
    }
}

size_t AS3MethodRun::LoopVariableStore(const CSWFStatement& W, size_t a, std::string& variable, uint64_t& budget) const {
    // The store of the name (or value) read at the loop's object and index, a few statements
    // into the body; each statement before it stores a register that the variable alone reads,
    // once, and that the rest of the body does not read.
    const CSWFOperand& cond = *W.operands[0];
    const std::string read = AS3Concat({cond.child2->text, "[", cond.child1->text, "]"});
    const size_t none = statements.size();
    size_t v = none;
    for (size_t k = a, looked = 0, steps = 0; k < statements.size() && looked < 8 && steps < 64 && v == none; ++k, ++steps) {
        const CSWFStatement& s = *statements[k];
        if (s.kind == 0) continue;
        if (!IsVariableStore(s)) return none;
        if (s.operands[1]->text == read) {
            v = k;
        } else if (!AS3IsRegisterStore(s.actionCode)) {
            return none;
        }
        ++looked;
    }
    if (v == none || v == a) return none;
    std::string target(statements[v]->operands[0]->text);
    const size_t end = std::min(IndexOf(W.closer), statements.size());
    // Reads text within the budget, or says it is spent.
    auto spend = [&budget](size_t n) {
        if (n > budget) {
            budget = 0;
            return false;
        }
        budget -= n;
        return true;
    };
    for (size_t k = v; k-- > a;) {
        const CSWFStatement& s = *statements[k];
        if (s.kind == 0) continue;
        const std::string_view name = s.operands[0]->text;
        size_t at = 0;
        if (!spend(target.size()) || WordPlaces(target, name, at) != 1) return none;
        for (size_t b = v + 1; b < end; ++b) {
            size_t unused = 0;
            if (statements[b]->kind == 0) continue;
            if (!spend(statements[b]->text.size() + 1) || WordPlaces(statements[b]->text, name, unused) != 0) return none;
        }
        const CSWFOperand& value = *s.operands[1];
        const bool indexed = at > 0 && target[at - 1] == '[' && at + name.size() < target.size() && target[at + name.size()] == ']';
        const bool wrap = value.op != kOpNone && !indexed;
        target = AS3Concat({std::string_view(target).substr(0, at), wrap ? "(" : "", value.text, wrap ? ")" : "",
                            std::string_view(target).substr(at + name.size())});
    }
    variable = std::move(target);
    return v;
}

std::optional<int64_t> AS3MethodRun::PushedInteger(int64_t at) const {
    const std::vector<uint8_t>& code = d.Code();
    if (at < 0 || static_cast<uint64_t>(at) >= code.size()) return std::nullopt;
    size_t p = static_cast<size_t>(at) + 1;
    bool ok = true;
    switch (code[static_cast<size_t>(at)]) {
        case 0x24:  // pushbyte
            if (p >= code.size()) return std::nullopt;
            return static_cast<int8_t>(code[p]);
        case 0x25: {  // pushshort
            const uint32_t v = ReadVar(code, p, ok);
            if (!ok) return std::nullopt;
            return static_cast<int32_t>(v);
        }
        case 0x2D: {  // pushint
            const uint32_t index = ReadVar(code, p, ok);
            if (!ok || index == 0 || index >= abc.pool.integers.size()) return std::nullopt;
            return abc.pool.integers[index];
        }
        default:
            return std::nullopt;
    }
}

std::optional<AS3MethodRun::LookupTable> AS3MethodRun::ReadLookup(const CSWFStatement& S) const {
    const std::vector<uint8_t>& code = d.Code();
    if (S.offset < 0) return std::nullopt;
    bool ok = true;
    size_t at = static_cast<size_t>(S.offset) + 1;
    const int32_t def = ReadS24At(code, at, ok);
    const uint32_t n = ReadVar(code, at, ok);
    if (!ok || at > code.size() || (static_cast<uint64_t>(n) + 1) * 3 > code.size() - at) return std::nullopt;
    LookupTable table;
    table.targets.resize(static_cast<size_t>(n) + 2);
    for (size_t i = 0; i <= n; ++i) table.targets[i] = static_cast<int64_t>(S.offset) + ReadS24At(code, at, ok);
    table.targets.back() = static_cast<int64_t>(S.offset) + def;
    table.end = static_cast<int32_t>(at);
    if (!ok) return std::nullopt;
    return table;
}

std::vector<std::pair<CSWFStatement*, CSWFStatement*>> AS3MethodRun::FinallyDispatches() const {
    std::vector<std::pair<CSWFStatement*, CSWFStatement*>> out;
    // A finally block is opened by its handler: a body without handlers has none.
    if (handlerStarts.empty()) return out;
    // Where each block's own code starts: the end of its handler's catch block (the first one
    // closed after the opener), read from the end of the list once.
    std::vector<int64_t> handlerEnd(statements.size() + 1, INT64_MAX);
    for (size_t i = statements.size(); i-- > 0;) {
        handlerEnd[i] = statements[i]->kind == 0x96 ? statements[i]->offset : handlerEnd[i + 1];
    }
    std::vector<size_t> open;  // the openers of the blocks open at the walk's position, innermost last
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement* s = statements[i].get();
        if (s->kind == 0x94) {
            open.push_back(i);
            continue;
        }
        if (s->kind != 1 || s->actionCode != 0x1B || open.empty()) continue;
        const std::optional<LookupTable> table = ReadLookup(*s);
        if (!table) continue;
        const int64_t blockCode = std::min(handlerEnd[open.back() + 1], static_cast<int64_t>(s->offset));
        // Going on only after the statement: every entry lands right past the table (a switch in
        // the block goes to its bodies, past the table too, but not all of it there).
        bool back = false, onlyAfter = true;
        for (const int64_t t : table->targets) {
            back |= t >= 0 && t < blockCode;
            onlyAfter &= t == table->end;
        }
        if (!back && !onlyAfter) continue;
        out.emplace_back(statements[open.back()].get(), s);
        open.pop_back();
    }
    return out;
}

void AS3MethodRun::SwitchPass() {
    // What each switch over whole numbers with its bodies after the table puts in: a switch in a
    // case of another is read after it, and its ends go in before those of the switch around it
    // at the same places.
    std::vector<std::vector<DeferredInsert>> tables;
    // Those switches' work in all, and the list's branches by target for them: read once (read
    // for each switch, they would cost the list's size each time), and again after a switch of
    // the other layout took branches into its own statements.
    AS3WorkBudget tableBudget(statements.size());
    std::optional<AS3BranchEntries> tableBranches;
    std::set<const CSWFStatement*> dispatches;
    for (const auto& [opener, lookup] : FinallyDispatches()) dispatches.insert(lookup);
    for (size_t si = 0; si < statements.size(); ++si) {
        CSWFStatement* S = statements[si].get();
        if (S->kind != 1 || S->actionCode != 0x1B || S->offset < 0) continue;
        // A finally's dispatch is the end of its block (FinallyPass).
        if (dispatches.count(S) != 0) continue;
        const std::optional<LookupTable> table = ReadLookup(*S);
        if (!table) continue;
        // The case entries, and the default apart.
        std::vector<int64_t> targets(table->targets.begin(), table->targets.end() - 1);
        const int64_t defTarget = table->targets.back();
        const uint32_t n = static_cast<uint32_t>(targets.size() - 1);
        const int32_t E = table->end;
        bool sane = true;
        for (size_t i = 0; i < targets.size() && sane; ++i) {
            if (targets[i] < 0 || targets[i] > S->offset || (i && targets[i] < targets[i - 1])) sane = false;
        }
        if (!sane) {
            // The bodies after the table, as a switch over whole numbers is compiled.
            if (defTarget >= E) {
                targets.push_back(defTarget);
                tables.emplace_back();
                if (!tableBranches) tableBranches.emplace(statements, outside);
                ForwardTableSwitch(si, targets, E, tables.back(), *tableBranches, tableBudget);
            }
            continue;
        }
        const size_t c0 = Find(0, targets[0]);
        if (c0 == 0 || c0 >= si) continue;
        CSWFStatement* J = statements[c0 - 1].get();
        if (J->kind != 1 || J->actionCode != 0x10 || !InCode(J->endOffset)) continue;
        const size_t vi = Find(0, J->endOffset);
        if (vi >= si) continue;
        CSWFStatement* V = statements[vi].get();
        if (V->kind != 1 || !AS3IsRegisterStore(V->actionCode) || V->operands.size() != 2) continue;
        if (targets.back() > V->offset) continue;

        tableBranches.reset();
        J->kind = 0xA0;
        J->text = KeywordToken("switch") + "(" + V->operands[1]->text + ")";
        J->endOffset = E;
        J->blockEnd = S->offset;
        J->closer = S;
        S->kind = 0xA1;
        S->text = "// end switch";
        V->kind = 0;
        std::vector<std::string> values;
        // Each comparison is followed by the push of the case's entry in the table: the value
        // belongs to that entry (a default written before other cases takes an entry of its
        // own, which no comparison names).
        std::vector<std::string> byEntry(static_cast<size_t>(n) + 1);
        std::vector<bool> named(static_cast<size_t>(n) + 1, false);
        bool entries = true;
        for (size_t i = vi + 1; i < si; ++i) {
            CSWFStatement& st = *statements[i];
            if (st.operands.empty() || !st.operands[0]) continue;
            const CSWFOperand* o = st.operands[0].get();
            if (o->op == kOpNot && o->child1) o = o->child1.get();
            if (!o->child2) continue;
            if (values.size() < n) values.push_back(o->child2->text);
            const std::optional<int64_t> entry = st.IsConditionalBranch() ? PushedInteger(st.offset + 4) : std::nullopt;
            if (!entry || *entry < 0 || *entry > static_cast<int64_t>(n) || named[static_cast<size_t>(*entry)]) {
                entries = false;
                continue;
            }
            byEntry[static_cast<size_t>(*entry)] = o->child2->text;
            named[static_cast<size_t>(*entry)] = true;
        }
        values.resize(n);
        // Every entry named but one, the default's: else the order of the comparisons is read.
        entries = entries && std::count(named.begin(), named.end(), false) == 1;
        const std::string caseWord = KeywordToken("case");
        const std::string defaultHead = KeywordToken("default") + ":";
        // An entry no comparison names is where every other value goes: the default.
        auto entryHead = [&](uint32_t i) {
            return named[i] ? caseWord + " " + byEntry[i] + ":" : defaultHead;
        };
        // The labels and ends go in once every switch is read (the places found stay valid); the
        // end of a case goes in before the labels of the next at the same place.
        for (uint32_t i = 0; i <= n; ++i) {
            const size_t ci = Find(0, targets[i]);
            while (i < n && targets[i + 1] == targets[i]) {
                Defer(ci, std::make_unique<CSWFStatement>(1, 0x09, static_cast<int32_t>(targets[i]),
                                                          entries ? entryHead(i) : caseWord + " " + values[i] + ":", 0));
                ++i;
            }
            const bool isDefault = entries ? !named[i] : targets[i] == defTarget;
            const std::string head = entries ? entryHead(i)
                                     : isDefault ? defaultHead
                                                 : caseWord + " " + (i < n ? values[i] : "") + ":";
            const size_t end = i < n ? Find(0, targets[i + 1]) : vi;
            if (end <= ci) {
                // An empty case: its label alone.
                Defer(ci, std::make_unique<CSWFStatement>(1, 0x09, static_cast<int32_t>(targets[i]), head, 0));
                continue;
            }
            CSWFStatement* last = statements[end - 1].get();
            if (last->actionCode == 0x10 && (last->kind == 1 || last->kind == 0)) {
                last->kind = 1;
                last->text.clear();
            }
            CSWFStatement* Ci = statements[ci].get();
            if (Ci->kind == 1 && Ci->actionCode == 0x09 && Ci->text == "// label") {
                Ci->kind = isDefault ? 0xA4 : 0xA2;
                Ci->text = head;
            } else {
                Defer(ci, std::make_unique<CSWFStatement>(isDefault ? 0xA4 : 0xA2, 0x09,
                                                          static_cast<int32_t>(targets[i]), head, 0));
            }
            Defer(end, std::make_unique<CSWFStatement>(isDefault ? 0xA5 : 0xA3, 0, last->offset,
                                                       isDefault ? "// end default" : "// end case", E));
        }
        for (size_t i = vi; i < si; ++i) statements[i]->actionCode = 0;
    }
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        for (DeferredInsert& p : *it) Defer(p.at, std::move(p.statement));
    }
    InsertDeferred();
}

void AS3MethodRun::ForwardTableSwitch(size_t si, const std::vector<int64_t>& targets, int32_t E,
                                      std::vector<DeferredInsert>& out, const AS3BranchEntries& branches,
                                      AS3WorkBudget& budget) {
    // targets: the case entries, then the default. The bodies follow the table; a break is a jump
    // past the last of them.
    CSWFStatement* S = statements[si].get();
    if (targets.size() < 2 || S->operands.empty() || !S->operands[0]) return;
    for (const int64_t t : targets) {
        if (t < E || !InCode(static_cast<int32_t>(std::min<int64_t>(t, INT32_MAX)))) return;
    }
    const size_t n = targets.size() - 1;
    if (si + 1 >= statements.size() || Find(0, *std::min_element(targets.begin(), targets.end())) != si + 1) return;
    // Behind the compiler's guard that the value is a whole number, the guard is the switch's
    // head: it goes to the default as the table does.
    CSWFStatement* guard = IntegerGuard(si, targets[n]);
    const int64_t head = guard != nullptr ? guard->offset : S->offset;
    const int64_t def = targets[n];
    int64_t end = ForwardSwitchEnd(si + 1, *std::max_element(targets.begin(), targets.end()), def, head, branches, budget);
    if (guard != nullptr && end == def) {
        // No case breaks out: the default's body runs on as far as only the default reaches.
        bool breaks = false;
        for (size_t k = si + 1; k < statements.size() && statements[k]->offset < def && !breaks; ++k) {
            const CSWFStatement& s = *statements[k];
            breaks = !budget.Spend(1) ||
                     (s.kind == 1 && IsBranchOrJump(s) && outside.count(&s) == 0 && s.endOffset >= def);
        }
        if (!breaks) end = DefaultBodyEnd(def, budget);
    }
    if (end < 0 || branches.EntersFromOutside(S->offset, end, head, end, budget)) return;
    const size_t stop = Find(si + 1, end);
    // The index is the value less the lowest case ("x - 3"): the cases count from there.
    const CSWFOperand& index = *S->operands[0];
    std::string value = std::string(index.text);
    int64_t lowest = 0;
    if (index.op == kOpSubtract && index.child1 && index.child2) {
        const std::string right = CSWFTextFormatter::Instance().StripSpans(std::string(index.child1->text));
        if (!right.empty() && right.size() < 10 && std::all_of(right.begin(), right.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            lowest = std::stoll(right);
            value = std::string(index.child2->text);
        }
    }
    using Entry = SwitchCase;
    std::vector<Entry> entries;
    for (size_t i = 0; i < n; ++i) {
        if (targets[i] == targets[n]) continue;  // a value that goes where the default goes
        entries.push_back({AS3NumberText(static_cast<double>(lowest + static_cast<int64_t>(i))), targets[i]});
    }
    if (targets[n] != end) entries.push_back({std::string(), targets[n]});
    if (entries.empty()) return;
    if (guard != nullptr) guard->kind = 0;
    S->kind = 0xA0;
    S->actionCode = 0;
    S->text = AS3Concat({KeywordToken("switch"), "(", value, ")"});
    S->endOffset = static_cast<int32_t>(end);
    S->blockEnd = static_cast<int32_t>(end - 1);
    PlaceSwitchCases(entries, si + 1, stop, end, out);
    auto closer = std::make_unique<CSWFStatement>(0xA1, 0, static_cast<int32_t>(end - 1), "// end switch", 0);
    S->closer = closer.get();
    out.push_back({stop, std::move(closer)});
}

CSWFStatement* AS3MethodRun::IntegerGuard(size_t si, int64_t def) {
    const CSWFStatement& S = *statements[si];
    size_t g = si;
    while (g > 0 && statements[g - 1]->kind == 0) --g;
    if (g == 0 || S.operands.empty() || !S.operands[0]) return nullptr;
    CSWFStatement& G = *statements[g - 1];
    if (G.kind != 1 || !G.IsConditionalBranch() || outside.count(&G) != 0 || static_cast<int64_t>(G.offset) + 4 != S.offset ||
        G.operands.empty() || !G.operands[0]) {
        return nullptr;
    }
    const std::vector<uint8_t>& code = d.Code();
    const int64_t to = G.endOffset;
    if (to != def && !(to >= 0 && to + 1 == def && static_cast<uint64_t>(to) < code.size() && code[static_cast<size_t>(to)] == 0x29)) {
        return nullptr;
    }
    // It goes when the value is not its whole self: "!(v == v)", both sides the table's value.
    const CSWFOperand& c = *G.operands[0];
    if (c.op != kOpNot || !c.child1) return nullptr;
    const CSWFOperand& eq = *c.child1;
    const std::string_view value = S.operands[0]->text.view();
    if ((eq.op != kOpEqual && eq.op != kOpStrictEqual) || !eq.child1 || !eq.child2 || eq.child1->text.view() != value ||
        eq.child2->text.view() != value) {
        return nullptr;
    }
    return &G;
}

int64_t AS3MethodRun::ForwardSwitchEnd(size_t bodies, int64_t last, int64_t def, int64_t head,
                                       const AS3BranchEntries& branches, AS3WorkBudget& budget) const {
    int64_t end = INT64_MAX;
    bool toLast = false;
    const size_t lastAt = Find(bodies, last);
    for (size_t i = bodies; i < lastAt; ++i) {
        if (!budget.Spend(1)) return -1;
        const CSWFStatement& s = *statements[i];
        if (s.kind != 1 || !IsBranchOrJump(s) || outside.count(&s) != 0 || !s.IsForwardJump()) continue;
        if (s.endOffset == last) toLast = true;
        if (s.endOffset > last) end = std::min<int64_t>(end, s.endOffset);
    }
    if ((toLast && def == last) || end == INT64_MAX) end = last;
    return branches.FirstEntryFromOutside(last, end, head, end, budget);
}

void AS3MethodRun::PlaceSwitchCases(const std::vector<SwitchCase>& cases, size_t from, size_t stop, int64_t end,
                                    std::vector<DeferredInsert>& out) {
    std::vector<size_t> order(cases.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cases[a].target < cases[b].target; });
    const auto put = [&](size_t at, std::unique_ptr<CSWFStatement> st) { out.push_back({at, std::move(st)}); };
    const std::string caseWord = KeywordToken("case");
    const auto head = [&](const SwitchCase& e) {
        return e.value.empty() ? KeywordToken("default") + ":" : caseWord + " " + e.value + ":";
    };
    for (size_t f = 0; f < order.size();) {
        size_t g = f;
        while (g + 1 < order.size() && cases[order[g + 1]].target == cases[order[f]].target) ++g;
        const SwitchCase& e = cases[order[g]];
        const size_t at = Find(from, e.target);
        const size_t next = g + 1 < order.size() ? Find(from, cases[order[g + 1]].target) : stop;
        for (size_t m = f; m < g; ++m) {
            put(at, std::make_unique<CSWFStatement>(1, 0x09, static_cast<int32_t>(e.target), head(cases[order[m]]), 0));
        }
        const bool isDefault = e.value.empty();
        if (next <= at) {
            put(at, std::make_unique<CSWFStatement>(1, 0x09, static_cast<int32_t>(e.target), head(e), 0));
            f = g + 1;
            continue;
        }
        CSWFStatement* C = statements[at].get();
        if (C->kind == 1 && C->actionCode == 0x09 && C->text == "// label") {
            C->kind = isDefault ? 0xA4 : 0xA2;
            C->text = head(e);
        } else {
            put(at, std::make_unique<CSWFStatement>(isDefault ? 0xA4 : 0xA2, 0x09, static_cast<int32_t>(e.target), head(e), 0));
        }
        put(next, std::make_unique<CSWFStatement>(isDefault ? 0xA5 : 0xA3, 0, statements[next - 1]->offset,
                                                    isDefault ? "// end default" : "// end case", static_cast<int32_t>(end)));
        f = g + 1;
    }
}

void AS3MethodRun::FinallyPass() {
    // The compiler's copies of the caught value (the catch scope kept in a register, the value
    // stored into the catch variable) make no statements: the instructions know them. Nor does
    // the copy of its entry that a finally block keeps in a register while a try statement in it
    // runs (the register is put back on the stack for the dispatch after that statement), nor a
    // return's or break's call of the block: leaving the try runs it.
    AS3WorkBudget budget(statements.size());
    const auto isEntry = [](const CSWFOperand& o) {
        const std::string text = CSWFTextFormatter::Instance().StripSpans(std::string(o.text));
        const size_t digits = text.starts_with("-") ? 1 : 0;
        return text.size() > digits && text.size() < 12 &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    const std::vector<std::pair<CSWFStatement*, CSWFStatement*>> dispatches = FinallyDispatches();
    // The jumps still to place by target: a return or break leaving a try calls its finally block
    // by a jump to the block's code, the dispatch at the block's end coming back after it.
    std::multimap<int64_t, CSWFStatement*> jumps;
    if (!dispatches.empty()) {
        for (const auto& p : statements) {
            if (p->kind == 1 && p->actionCode == 0x10 && outside.count(p.get()) == 0) jumps.emplace(p->endOffset, p.get());
        }
    }
    const std::vector<uint8_t>& code = d.Code();
    for (const auto& [opener, lookup] : dispatches) {
        const size_t f = IndexOf(opener);
        const size_t s = IndexOf(lookup);
        if (f >= s || s >= statements.size()) continue;
        int64_t blockCode = -1;  // where the block's own code starts: the end of its handler
        for (size_t k = f + 1; k < s && budget.Spend(1); ++k) {
            const bool endCatch = statements[k]->kind == 0x96;
            statements[k]->kind = 0;
            if (endCatch) {
                blockCode = statements[k]->offset;
                break;
            }
        }
        const std::optional<LookupTable> table = ReadLookup(*lookup);
        if (blockCode >= 0 && table) {
            for (auto [it, stop] = jumps.equal_range(blockCode); it != stop && budget.Spend(1); ++it) {
                // The dispatch comes back right after the jump, past the compiler's labels and
                // the pop of the entry no path runs.
                CSWFStatement& call = *it->second;
                size_t at = static_cast<size_t>(call.offset) + 4;
                for (int n = 0; n < 8 && at < code.size() && (code[at] == 0x09 || code[at] == 0x29); ++n) ++at;
                const auto back = std::find_if(table->targets.begin(), table->targets.end(), [&](int64_t t) {
                    return t > call.offset && t <= static_cast<int64_t>(at);
                });
                if (back != table->targets.end() && call.offset < opener->offset) call.kind = 0;
            }
        }
        const CSWFOperand* index = lookup->operands.empty() ? nullptr : lookup->operands[0].get();
        if (index != nullptr && (index->flags & kAS3Register) && !index->text.empty()) {
            for (size_t k = f + 1; k < s && budget.Spend(1); ++k) {
                CSWFStatement& x = *statements[k];
                if (x.kind == 1 && AS3IsRegisterStore(x.actionCode) && x.operands.size() == 2 && x.operands[0] &&
                    x.operands[1] && x.operands[0]->text == index->text && isEntry(*x.operands[1])) {
                    x.kind = 0;
                }
            }
        }
        lookup->kind = 0x97;
        lookup->text = "// end finally";
    }
}

const std::string& AS3MethodRun::LabelOf(CSWFStatement* block) {
    auto [it, made] = blockLabels.try_emplace(block);
    if (made) {
        it->second = "label" + AS3NumberText(++labelCount);
        block->text = AS3Concat({it->second, ": ", block->text});
    }
    return it->second;
}

std::string AS3MethodRun::MakeLabelledBlock(size_t from, size_t to, int64_t target) {
    auto opener = std::make_unique<CSWFStatement>(0x80, 0x09, statements[from]->offset, std::string_view(), 0);
    std::string label = "label" + AS3NumberText(++labelCount);
    opener->text = AS3Concat({label, ":"});
    opener->blockEnd = static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
    labelled.push_back({target, opener.get(), std::move(label)});
    // The closer stands at the target, before the code there (and after the ends of blocks that
    // close at it).
    Insert(to, std::make_unique<CSWFStatement>(0x81, 0x09, opener->blockEnd, "// end label", 0));
    Insert(from, std::move(opener));
    return labelled.back().label;
}

void AS3MethodRun::BreakContinuePass() {
    // A jump inside loops and switches leaves one of them (break) or goes on with one of the
    // loops (continue). One that leaves more than the innermost, or goes on with a loop around
    // the innermost, names the statement by a label that statement gets. A jump out of a loop to
    // code further on that no enclosing statement ends at leaves a labelled block made around
    // the loops it leaves and the code after them.
    std::vector<CSWFStatement*> blocks;
    AS3WorkBudget budget(statements.size());
    const AS3BranchEntries entries(statements, outside);
    // The first statement still printed at or after the offset.
    auto live = [this](int64_t offset) {
        size_t t = Find(0, offset);
        while (t < statements.size() && statements[t]->kind == 0) ++t;
        return t;
    };
    // Where the code goes on after the block: past the loop's closing branch, or past the
    // switch's lookup.
    auto exitOf = [](const CSWFStatement& b) -> int64_t {
        if (b.kind == 0xA0) return b.endOffset;
        return static_cast<int64_t>(b.closer != nullptr ? b.closer->offset : b.blockEnd) + 4;
    };
    auto isLoop = [](const CSWFStatement& b) { return b.kind != 0xA0; };
    // A conditional branch becomes "if (condition) { break; }" where it stood: the statement
    // after it stays in the loop. (put: how many statements that placed after it.)
    size_t put = 0;
    auto make = [&](CSWFStatement* s, bool isBreak, const std::string& label) {
        std::string text = KeywordToken(isBreak ? "break" : "continue");
        if (!label.empty()) text.append(" ").append(label);
        text.append(";");
        put = 0;
        if (s->IsConditionalBranch()) {
            const size_t at = IndexOf(s);
            OpPtr cond = CSWFOperand::Normalized(Copy(*s->operands[0]));
            s->kind = 0x8B;
            s->text = AS3Concat({kwIf, " (", cond->text, ")"});
            s->operands.resize(1);
            s->operands.push_back(std::move(cond));
            auto closer = std::make_unique<CSWFStatement>(0x8E, 0, s->offset, "// end if", 0);
            s->closer = closer.get();
            Insert(at + 1, std::make_unique<CSWFStatement>(isBreak ? 0x89 : 0x8A, 0x10, s->offset, text, s->endOffset));
            Insert(at + 2, std::move(closer));
            put = 2;
            return;
        }
        s->kind = isBreak ? 0x89 : 0x8A;
        s->text = std::move(text);
    };
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement* s = statements[i].get();
        while (!blocks.empty() && (blocks.back()->closer == s || s->offset > blocks.back()->blockEnd)) blocks.pop_back();
        if (s->kind == 0x82 || s->kind == 0x84 || s->kind == 0x87 || (s->kind == 0xA0 && s->closer != nullptr)) {
            blocks.push_back(s);
            continue;
        }
        if (blocks.empty() || s->kind != 1 || outside.count(s) != 0) continue;
        const CSWFStatement& block = *blocks.back();
        // A conditional branch that leaves the innermost loop or switch (the compiler's
        // "if (c) break outer;" as one branch); those within it are ifs.
        if (s->actionCode != 0x10) {
            if (!s->IsConditionalBranch() || s->operands.empty() || !s->operands[0] || !s->IsForwardJump() ||
                s->endOffset <= block.blockEnd || !budget.Spend(2 * (statements.size() - i))) {
                continue;
            }
        }
        if (s->IsBackwardJump()) {
            if (s->endOffset <= block.offset) make(s, false, std::string());
            continue;
        }
        if (!s->IsForwardJump()) continue;
        const size_t at = live(s->endOffset);
        // The innermost loop or switch the jump leaves, or the innermost loop it goes on with.
        bool done = false;
        size_t innermostLoop = blocks.size();
        for (size_t k = blocks.size(); k-- > 0 && !done;) {
            CSWFStatement& b = *blocks[k];
            if (isLoop(b) && innermostLoop == blocks.size()) innermostLoop = k;
            const int64_t exit = exitOf(b);
            if (s->endOffset == exit || (s->endOffset > b.blockEnd && at == live(exit))) {
                make(s, true, k + 1 == blocks.size() ? std::string() : LabelOf(&b));
                done = true;
            } else if (isLoop(b) && s->endOffset <= b.blockEnd && at < statements.size() &&
                       statements[at]->offset == b.blockEnd) {
                make(s, false, k == innermostLoop ? std::string() : LabelOf(&b));
                done = true;
            }
        }
        i += put;
        put = 0;
        if (done || s->endOffset <= block.blockEnd) continue;
        // To the increment of a loop around (the code after its body, before its condition): the
        // pass that makes for heads writes it as a continue of that loop.
        // (A loop whose own jumps go to its condition keeps the increment in its body: those
        // would run it in the head.)
        auto goesToCondition = [&](const CSWFStatement& b) {
            for (size_t k = IndexOf(&b) + 1; k < statements.size() && statements[k].get() != b.closer; ++k) {
                if (!budget.Spend(1)) return true;
                const CSWFStatement& j = *statements[k];
                if ((j.kind == 1 && IsBranchOrJump(j)) || j.kind == 0x8A) {
                    if (j.endOffset >= b.endOffset && j.endOffset <= b.closer->offset) return true;
                }
            }
            return false;
        };
        bool increment = false;
        for (size_t k = blocks.size(); k-- > 0 && !increment;) {
            CSWFStatement& b = *blocks[k];
            if (!isLoop(b) || b.closer == nullptr || s->endOffset > b.blockEnd) continue;
            const auto made = forIncrements.find(&b);
            increment = made != forIncrements.end() ? made->second == s->endOffset
                                                    : b.kind == 0x84 && TakesIncrement(b, s->endOffset, entries, budget) &&
                                                          !goesToCondition(b);
            if (!increment) continue;
            if (made == forIncrements.end()) MakeForHead(b, s->endOffset);
            make(s, false, k == innermostLoop ? std::string() : LabelOf(&b));
        }
        i += put;
        put = 0;
        if (increment) continue;
        // Past the end of every statement it could leave.
        const LabelledBlock* reuse = nullptr;
        for (const LabelledBlock& l : labelled) {
            if (l.target == s->endOffset && IndexOf(l.opener) < i) reuse = &l;
        }
        if (reuse != nullptr) {
            make(s, true, reuse->label);
            i += put;
            continue;
        }
        // The block holds the outermost of the statements that end before the target.
        size_t k = blocks.size() - 1;
        while (k > 0 && exitOf(*blocks[k - 1]) <= s->endOffset) --k;
        const size_t from = IndexOf(blocks[k]);
        const size_t to = Find(0, s->endOffset);
        // (Making the block moves the statements after each of its two ends.)
        if (LabelledBlockFits(from, to, s->endOffset, entries, budget) && budget.Spend(2 * (statements.size() - from))) {
            make(s, true, MakeLabelledBlock(from, to, s->endOffset));
            i += 1 + put;
            continue;
        }
        // No statement says where it goes: the code stays in order, the jump a comment (a
        // conditional branch is left to the passes after).
        if (s->actionCode == 0x10) LeaveAsComment(*s);
    }
}

bool AS3MethodRun::LabelledBlockFits(size_t from, size_t to, int64_t target, const AS3BranchEntries& entries,
                                     AS3WorkBudget& budget) const {
    // Inside, blocks open and close in turn, and no branch leaves for beyond the target; outside,
    // no branch comes in (the ifs made later must nest with the block).
    if (from >= to || to > statements.size()) return false;
    const int64_t start = statements[from]->offset;
    long depth = 0;
    for (size_t i = from; i < to; ++i) {
        if (!budget.Spend(1)) return false;
        const CSWFStatement& s = *statements[i];
        if (s.kind == 0) continue;
        if (CSWFStatement::IsCloser(s.kind) && --depth < 0) return false;
        if (CSWFStatement::IsOpener(s.kind)) ++depth;
        if (s.kind == 1 && IsBranchOrJump(s) && s.IsForwardJump() && s.endOffset > target) {
            return false;
        }
    }
    if (depth != 0) return false;
    return !entries.EntersFromOutside(start, target, start, target, budget);
}

void AS3MethodRun::JoinConditions() {
    // Two conditional branches one right after the other are one condition of "&&" or "||":
    // both to the same place (the code after them runs when neither is taken), or the first to
    // just past the second (the code after them runs when the first is taken or the second is
    // not). The joined branch stands where the second stood and keeps its target; nothing else
    // may jump to the second, or it would lose the code that reaches it on its own.
    // The branches' targets, counted when the first pair is met (most methods have none).
    std::map<int32_t, size_t> targets;
    bool counted = false;
    auto countTargets = [&] {
        counted = true;
        for (const auto& p : statements) {
            if (p->kind != 0 && (p->actionCode == 0x10 || p->IsConditionalBranch()) && outside.count(p.get()) == 0) {
                ++targets[p->endOffset];
            }
        }
    };
    auto joinable = [this](const CSWFStatement& s) {
        return s.kind == 1 && s.IsConditionalBranch() && s.IsForwardJump() && outside.count(&s) == 0 &&
               !s.operands.empty() && s.operands[0];
    };
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement& first = *statements[i];
        if (!joinable(first)) continue;
        // A declaration alone between them does nothing there: it stays before the joined branch.
        size_t j = i + 1;
        while (j < statements.size() && (statements[j]->kind == 0 || IsDeclarationOnly(*statements[j]))) ++j;
        if (j >= statements.size() || !joinable(*statements[j])) continue;
        CSWFStatement& second = *statements[j];
        const bool same = first.endOffset == second.endOffset;
        const bool past = static_cast<int64_t>(first.endOffset) == static_cast<int64_t>(second.offset) + 4;
        if (!same && !past) continue;
        // A jump landing anywhere from the end of the first branch to the second (where the
        // second's condition is worked out) reaches the second alone.
        if (!counted) countTargets();
        bool reached = false;
        for (auto in = targets.lower_bound(first.offset + 4); in != targets.end() && in->first <= second.offset; ++in)
            reached |= in->second > 0;
        if (reached) continue;
        // The condition under which the code after the second branch runs.
        OpPtr runs;
        if (same) {
            runs = Compound(kOpLogicalAnd, CSWFOperand::Normalized(CSWFOperand::Negated(Copy(*first.operands[0]))),
                            CSWFOperand::Normalized(CSWFOperand::Negated(Copy(*second.operands[0]))));
        } else {
            runs = Compound(kOpLogicalOr, CSWFOperand::Normalized(Copy(*first.operands[0])),
                            CSWFOperand::Normalized(CSWFOperand::Negated(Copy(*second.operands[0]))));
        }
        OpPtr jumps = CSWFOperand::Negated(std::move(runs));
        second.text = AS3Concat({kwIf, " (", jumps->text, ") goto ", AS3NumberText(second.endOffset)});
        second.operands[0] = std::move(jumps);
        first.kind = 0;
        --targets[first.endOffset];
    }
}

void AS3MethodRun::IfPass() {
    struct Pending {
        size_t at;
        size_t opener;
        std::unique_ptr<CSWFStatement> closer;
    };
    std::vector<Pending> inserts;
    // The branches' own texts, to give back to a branch whose block is dissolved (in list order).
    std::vector<std::pair<const CSWFStatement*, CNodeText>> raw;
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement& s = *statements[i];
        if (s.kind != 1 || !s.IsConditionalBranch() || outside.count(&s) != 0 || !s.IsForwardJump()) continue;
        if (s.operands.empty() || !s.operands[0]) continue;
        const size_t t = Find(i + 1, s.endOffset);
        if (t >= statements.size()) continue;
        OpPtr cond = CSWFOperand::Normalized(CSWFOperand::Negated(Copy(*s.operands[0])));
        raw.emplace_back(&s, std::move(s.text));
        s.kind = 0x8B;
        s.text = AS3Concat({kwIf, " (", cond->text, ")"});
        s.operands.resize(1);
        s.operands.push_back(std::move(cond));
        auto closer = std::make_unique<CSWFStatement>(0x8E, 0, s.endOffset - 1, "// end if", 0);
        s.closer = closer.get();
        inserts.push_back({t, i, std::move(closer)});
    }
    if (!inserts.empty()) {
        // Closers at one place close the inner (later) ifs first.
        std::stable_sort(inserts.begin(), inserts.end(), [](const Pending& a, const Pending& b) {
            return a.at != b.at ? a.at < b.at : a.opener > b.opener;
        });
        std::vector<std::unique_ptr<CSWFStatement>> merged;
        merged.reserve(statements.size() + inserts.size());
        size_t k = 0;
        for (size_t i = 0; i <= statements.size(); ++i) {
            while (k < inserts.size() && inserts[k].at == i) merged.push_back(std::move(inserts[k++].closer));
            if (i < statements.size()) merged.push_back(std::move(statements[i]));
        }
        statements = std::move(merged);
    }
    std::vector<CSWFStatement*> open;
    // The ifs come by below in the order raw holds them: a cursor finds each one's text without
    // a search of the whole list for every dissolved block.
    size_t rawAt = 0;
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement* s = statements[i].get();
        if (s->kind == 0x8E) {
            for (size_t k = open.size(); k-- > 0;) {
                if (open[k]->closer == s) {
                    open.resize(k);
                    break;
                }
            }
            continue;
        }
        if (s->kind == 0x8B) {
            size_t r = rawAt;
            while (r < raw.size() && raw[r].first != s) ++r;
            if (r < raw.size()) rawAt = r + 1;
            if (!open.empty() && s->closer->offset > open.back()->closer->offset) {
                // Overlaps the block around it: stays the branch it was.
                s->kind = 1;
                if (r < raw.size()) s->text = std::move(raw[r].second);
                s->operands.resize(1);
                s->closer->kind = 0;
                s->closer = nullptr;
                continue;
            }
            open.push_back(s);
            continue;
        }
        if (s->kind != 1 || s->actionCode != 0x10 || outside.count(s) != 0 || open.empty()) continue;
        if (!s->IsForwardJump() || static_cast<int64_t>(s->endOffset) <= static_cast<int64_t>(s->offset) + 4) continue;
        size_t j = i + 1;
        while (j < statements.size() && statements[j]->kind == 0) ++j;
        if (j >= statements.size() || statements[j].get() != open.back()->closer) continue;
        CSWFStatement* closer = statements[j].get();
        // A jump out of the enclosing if, or from the end of an else, is no else of its own: it
        // stays for the last step (which drops it when it only goes where the code goes anyway).
        const bool leaves = open.size() >= 2 && s->endOffset - 1 > open[open.size() - 2]->closer->offset;
        if (leaves || closer->text == "// end else if") continue;
        closer->kind = 0x8C;
        closer->text = KeywordToken("else");
        closer->endOffset = s->endOffset;
        s->kind = 0;
        auto elseEnd = std::make_unique<CSWFStatement>(0x8E, 0, s->endOffset - 1, "// end else if", 0);
        closer->closer = elseEnd.get();
        Insert(Find(j + 1, s->endOffset), std::move(elseEnd));
        open.back() = closer;
        i = j;
    }
}

void AS3MethodRun::ElseIfPass() {
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement& e = *statements[i];
        if (e.kind != 0x8C) continue;
        size_t j = i + 1;
        while (j < statements.size() && statements[j]->kind == 0) ++j;
        if (j >= statements.size()) continue;
        CSWFStatement& x = *statements[j];
        if (x.kind != 0x8B || x.closer == nullptr || e.closer == nullptr) continue;
        // An if with an else of its own ends where that else ends: "else if ... else" chains.
        const bool withElse = x.closer->kind == 0x8C && x.closer->closer != nullptr;
        if ((withElse ? x.closer->endOffset : x.endOffset) != e.endOffset) continue;
        e.kind = 0;
        x.kind = 0x8D;
        const std::string cond = x.operands.size() >= 2 && x.operands[1] ? x.operands[1]->text : std::string();
        x.text = KeywordToken("else") + " " + KeywordToken("if") + " (" + cond + ")";
        if (withElse) {
            // The chain goes on through x's else, which closes it; the outer else's closer goes.
            e.closer->kind = 0;
        } else {
            x.closer->kind = 0;
            x.closer = e.closer;
        }
    }
}

bool AS3MethodRun::TakesIncrement(const CSWFStatement& loop, int64_t target, const AS3BranchEntries& entries,
                                  AS3WorkBudget& budget) const {
    // The increment: plain statements from target up to the condition, which only the code before
    // them runs into. The loop's own continues (to its condition) would run it once it stands in
    // the head: a loop with one keeps it in the body.
    const int64_t condition = loop.endOffset;
    if (loop.kind != 0x84 || loop.closer == nullptr || target <= loop.offset || target >= condition ||
        condition > loop.closer->offset) {
        return false;
    }
    const size_t first = Find(0, target);
    const size_t stop = Find(first, condition);
    const std::string var = kwVar + " ";
    const std::string throwWord = KeywordToken("throw");
    const std::string caseWord = KeywordToken("case");
    size_t taken = 0;
    for (size_t k = first; k < stop; ++k) {
        if (!budget.Spend(1)) return false;
        const CSWFStatement& s = *statements[k];
        if (s.kind == 0) continue;
        const std::string_view text = s.text.view();
        if (s.kind != 1 || s.actionCode == 0 || s.actionCode == 0x09 || IsBranchOrJump(s) || text.empty() ||
            text.starts_with("//") || text.starts_with(var) || text.starts_with(kwReturn) ||
            text.starts_with(throwWord) || text.starts_with(caseWord)) {
            return false;
        }
        ++taken;
    }
    if (taken == 0 || entries.EntersFromOutside(target, condition, 0, 0, budget)) return false;
    const size_t from = IndexOf(&loop);
    for (size_t k = from + 1; k < statements.size() && statements[k].get() != loop.closer; ++k) {
        if (!budget.Spend(1)) return false;
        const CSWFStatement& s = *statements[k];
        if (s.kind != 0x8A) continue;
        if (s.IsBackwardJump() ? s.endOffset <= loop.offset : s.endOffset >= condition) return false;
    }
    return true;
}

void AS3MethodRun::MakeForHead(CSWFStatement& loop, int64_t target) {
    const size_t first = Find(0, target);
    const size_t stop = Find(first, loop.endOffset);
    std::string step;
    for (size_t k = first; k < stop; ++k) {
        CSWFStatement& s = *statements[k];
        if (s.kind == 0) continue;
        if (!step.empty()) step += ", ";
        step += s.text.view();
        s.kind = 0;
    }
    const std::string cond = !loop.operands.empty() && loop.operands[0] ? std::string(loop.operands[0]->text) : "";
    const auto label = blockLabels.find(&loop);
    loop.text = AS3Concat({label != blockLabels.end() ? label->second + ": " : std::string(), KeywordToken("for"),
                           " (; ", cond, "; ", step, ")"});
    loop.kind = 0x86;
    loop.closer->kind = 0x88;
    loop.closer->text = "// end for";
    forIncrements[&loop] = target;
}

void AS3MethodRun::LeaveAsComment(CSWFStatement& s) {
    const bool branch = s.IsConditionalBranch();
    std::string text = branch ? "// unstructured branch " : "// unstructured jump ";
    text += outside.count(&s) != 0 || s.endOffset < 0 ? std::string("out of the code") : "to " + AS3NumberText(s.endOffset);
    if (branch && !s.operands.empty() && s.operands[0]) {
        const std::string cond = CSWFTextFormatter::Instance().StripSpans(std::string(s.operands[0]->text));
        if (cond.find(kAS3MarkSeparator) == std::string::npos && cond.find('\n') == std::string::npos) {
            text += " when " + cond;
        }
    }
    s.kind = 0x89;
    s.text = CommentToken(text);
    unplaced.push_back(&s);
}

bool AS3MethodRun::Unreached(size_t i, const AS3BranchEntries& entries, std::optional<std::vector<int64_t>>& cases,
                             AS3WorkBudget& budget) const {
    // The statement printed before it is the return or throw whose instruction ends where the
    // jump starts (a case label or the end of a block between would be a way in).
    const CSWFStatement& s = *statements[i];
    size_t k = i;
    while (k > 0 && statements[k - 1]->kind == 0 && budget.Spend(1)) --k;
    if (k == 0 || statements[k - 1]->kind == 0) return false;
    const CSWFStatement& before = *statements[k - 1];
    if (before.kind != 1 || static_cast<int64_t>(before.offset) + 1 != s.offset ||
        (before.actionCode != 0x47 && before.actionCode != 0x48 && before.actionCode != 0x03)) {
        return false;
    }
    const std::vector<uint8_t>& code = d.Code();
    if (before.offset < 0 || static_cast<size_t>(before.offset) >= code.size() ||
        code[static_cast<size_t>(before.offset)] != before.actionCode ||
        std::binary_search(handlerStarts.begin(), handlerStarts.end(), s.offset)) {
        return false;
    }
    // A case of a lookupswitch (one left as it is too) lands there: every case's place, read once.
    if (!cases) {
        cases.emplace();
        for (const auto& p : statements) {
            if (p->actionCode != 0x1B || p->offset < 0 || static_cast<size_t>(p->offset) >= code.size() ||
                code[static_cast<size_t>(p->offset)] != 0x1B) {
                continue;
            }
            if (const std::optional<LookupTable> table = ReadLookup(*p)) {
                cases->insert(cases->end(), table->targets.begin(), table->targets.end());
            }
        }
        std::sort(cases->begin(), cases->end());
    }
    if (std::binary_search(cases->begin(), cases->end(), static_cast<int64_t>(s.offset))) return false;
    return !entries.EntersFromOutside(static_cast<int64_t>(s.offset) - 1, static_cast<int64_t>(s.offset) + 1, 0, 0, budget);
}

void AS3MethodRun::LeftoverJumpsPass() {
    AS3WorkBudget budget(statements.size());
    const AS3BranchEntries entries(statements, outside);
    std::optional<std::vector<int64_t>> cases;  // every lookupswitch's targets, sorted, once asked
    std::vector<CSWFStatement*> loops;  // around the walk's position, innermost last
    std::map<std::pair<const CSWFStatement*, int64_t>, bool> increments;  // verdicts of TakesIncrement
    // A branch becomes "if (condition) { inner }" where it stood.
    auto wrap = [&](size_t i, std::unique_ptr<CSWFStatement> inner) {
        CSWFStatement& s = *statements[i];
        OpPtr cond = CSWFOperand::Normalized(Copy(*s.operands[0]));
        s.kind = 0x8B;
        s.text = AS3Concat({kwIf, " (", cond->text, ")"});
        s.operands.resize(1);
        s.operands.push_back(std::move(cond));
        auto closer = std::make_unique<CSWFStatement>(0x8E, 0, s.offset, "// end if", 0);
        s.closer = closer.get();
        Insert(i + 1, std::move(inner));
        Insert(i + 2, std::move(closer));
    };
    auto jumpStatement = [&](const CSWFStatement& s, bool isBreak, const std::string& label) {
        std::string text = KeywordToken(isBreak ? "break" : "continue");
        if (!label.empty()) text.append(" ").append(label);
        text.append(";");
        return std::make_unique<CSWFStatement>(isBreak ? 0x89 : 0x8A, 0x10, s.offset, text, s.endOffset);
    };
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement* s = statements[i].get();
        while (!loops.empty() && (loops.back()->closer == s || s->offset > loops.back()->blockEnd)) loops.pop_back();
        if ((s->kind == 0x82 || s->kind == 0x84 || s->kind == 0x86 || s->kind == 0x87) && s->closer != nullptr) {
            loops.push_back(s);
            continue;
        }
        if (s->kind != 1 || !IsBranchOrJump(*s)) continue;
        const bool branch = s->IsConditionalBranch();
        // A jump right after a return or throw that nothing reaches (the compiler's break after
        // the last statement of a case) says nothing, wherever it would have gone.
        const auto leave = [&] {
            if (branch || !Unreached(i, entries, cases, budget)) {
                LeaveAsComment(*s);
            } else {
                s->kind = 0;
            }
        };
        if ((branch && (s->operands.empty() || !s->operands[0])) || outside.count(s) != 0 || !s->IsForwardJump()) {
            leave();
            continue;
        }
        const int64_t target = s->endOffset;
        const size_t to = Find(i + 1, target);
        // A jump to where the code goes on anyway (past the ends of ifs) says nothing.
        if (!branch) {
            bool onward = true;
            for (size_t k = i + 1; k < to && onward && budget.Spend(1); ++k) {
                const uint16_t kind = statements[k]->kind;
                onward = kind == 0 || kind == 0x8E || kind == 0x81;
            }
            if (onward && budget.Spend(1)) {
                s->kind = 0;
                continue;
            }
        }
        // The increment of a loop around it: a continue.
        bool placed = false;
        for (size_t k = loops.size(); k-- > 0 && !placed;) {
            CSWFStatement* loop = loops[k];
            const auto made = forIncrements.find(loop);
            bool takes = made != forIncrements.end() && made->second == target;
            if (made == forIncrements.end()) {
                const auto key = std::make_pair(static_cast<const CSWFStatement*>(loop), target);
                auto verdict = increments.find(key);
                if (verdict == increments.end()) {
                    verdict = increments.emplace(key, TakesIncrement(*loop, target, entries, budget)).first;
                }
                if (verdict->second) {
                    MakeForHead(*loop, target);
                    takes = true;
                }
            }
            if (!takes) continue;
            const std::string label = k + 1 == loops.size() ? std::string() : LabelOf(loop);
            if (branch) {
                if (!budget.Spend(2 * (statements.size() - i))) break;
                wrap(i, jumpStatement(*s, false, label));
                i += 2;
            } else {
                s->kind = 0x8A;
                s->text = jumpStatement(*s, false, label)->text;
            }
            placed = true;
        }
        if (placed) continue;
        // Forward within the statements around it: a labelled block from the outermost of them
        // that ends before the target.
        std::string label;
        for (const LabelledBlock& l : labelled) {
            if (l.target == target && IndexOf(l.opener) < i) label = l.label;
        }
        if (label.empty()) {
            // How many of the statements around the jump end before the target.
            long depth = 0;
            long lowest = 0;
            bool read = true;
            for (size_t k = i; k < to && (read = budget.Spend(1)); ++k) {
                const uint16_t kind = statements[k]->kind;
                if (kind == 0 || kind == 0x8C || kind == 0x8D) continue;
                if (CSWFStatement::IsCloser(kind)) lowest = std::min(lowest, --depth);
                if (CSWFStatement::IsOpener(kind)) ++depth;
            }
            // Back to the opener of the outermost of them.
            size_t from = i;
            long closed = 0;
            for (size_t k = i; read && k-- > 0 && lowest < 0;) {
                read = budget.Spend(1);
                const uint16_t kind = statements[k]->kind;
                if (kind == 0 || kind == 0x8C || kind == 0x8D) continue;
                if (CSWFStatement::IsCloser(kind)) ++closed;
                if (CSWFStatement::IsOpener(kind) && closed-- == 0) {
                    closed = 0;
                    from = k;
                    ++lowest;
                }
            }
            if (read && lowest == 0 && LabelledBlockFits(from, to, target, entries, budget) &&
                budget.Spend(2 * (statements.size() - from) + (branch ? 2 * (statements.size() - i) : 0))) {
                label = MakeLabelledBlock(from, to, target);
                ++i;
            }
        }
        if (label.empty()) {
            leave();
            continue;
        }
        if (branch) {
            wrap(i, jumpStatement(*s, true, label));
            i += 2;
        } else {
            s->kind = 0x89;
            s->text = jumpStatement(*s, true, label)->text;
        }
    }
}

void AS3MethodRun::MergeShortCircuit() {
    const std::vector<uint8_t>& code = d.Code();
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement& first = *statements[i];
        if (first.kind != 1 || (first.actionCode != 0x11 && first.actionCode != 0x12) || !first.IsForwardJump()) continue;
        const size_t at = static_cast<size_t>(first.offset);
        if (at == 0 || at + 4 >= code.size() || code[at - 1] != 0x2A || code[at + 4] != 0x29) continue;
        if (first.operands.empty() || !first.operands[0]) continue;
        size_t j = i + 1;
        while (j < statements.size() && statements[j]->kind == 0) ++j;
        if (j < statements.size() && statements[j]->kind == 1 && statements[j]->actionCode == 0x29) {
            statements[j]->kind = 0;
            ++j;
        }
        while (j < statements.size() && statements[j]->kind == 0) ++j;
        if (j >= statements.size()) continue;
        CSWFStatement& second = *statements[j];
        if (second.kind != 1 || (second.actionCode != 0x11 && second.actionCode != 0x12) || second.operands.empty() ||
            !second.operands[0]) {
            continue;
        }
        // The values the two branches test (an iffalse keeps the negation of its value).
        auto tested = [this](const CSWFStatement& s) {
            OpPtr c = Copy(*s.operands[0]);
            return s.actionCode == 0x12 ? CSWFOperand::Negated(std::move(c)) : std::move(c);
        };
        const uint8_t op = first.actionCode == 0x12 ? kOpLogicalAnd : kOpLogicalOr;
        OpPtr joined = Compound(op, tested(first), tested(second));
        if (second.actionCode == 0x12) joined = CSWFOperand::Negated(std::move(joined));
        second.text = KeywordToken("if") + " (" + joined->text + ") goto " + std::to_string(second.endOffset);
        second.operands[0] = std::move(joined);
        first.kind = 0;
    }
}
