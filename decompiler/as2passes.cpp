// Structuring passes of the ActionScript 1/2 decompiler: after the walk, the raw branch statements
// (`if (c) goto N`, `// Jump to N`) are rewritten into loops, switches, conditionals and their block
// ends by comparing byte offsets. None of them fails: a shape that is not recognised stays as it is.

#include "decompiler/actiondecompiler.h"
#include "decompiler/textformatter.h"

#include <algorithm>
#include <span>

namespace {

// Steps any one pass may spend on searches; far more than real blocks need.
constexpr size_t kScanBudget = 4'000'000;

using Pos = std::list<std::unique_ptr<CSWFStatement>>::iterator;

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string DropLast(const std::string& s, size_t n = 1) { return s.size() >= n ? s.substr(0, s.size() - n) : std::string(); }

}  // namespace

// ---- searches ---------------------------------------------------------------------------------

void CSWFActionDecompiler::BuildOffsetIndex() {
    offsetIndex_.clear();
    offsetIndex_.reserve(list_.size());
    for (Pos p = list_.begin(); p != list_.end(); ++p) {
        if (!offsetIndex_.empty() && (*p)->offset < offsetIndex_.back().first) {
            offsetIndex_.clear();
            return;
        }
        offsetIndex_.emplace_back((*p)->offset, p);
    }
}

namespace {
// The first indexed statement whose offset is at least x.
Pos LowerBound(const std::vector<std::pair<int32_t, Pos>>& index, int64_t x, Pos end) {
    const auto it = std::lower_bound(index.begin(), index.end(), x,
                                     [](const std::pair<int32_t, Pos>& e, int64_t v) { return e.first < v; });
    return it == index.end() ? end : it->second;
}
}  // namespace

CSWFActionDecompiler::StatementPos CSWFActionDecompiler::FindStatementFrom(StatementPos from, int64_t x) {
    if (!offsetIndex_.empty()) {
        if (from == list_.end()) return from;
        if ((*from)->offset >= x) return from;
        // Offsets never fall, so everything up to `from` lies below x.
        return LowerBound(offsetIndex_, x, list_.end());
    }
    for (Pos p = from; p != list_.end(); ++p) {
        if (scanBudget_ == 0) return list_.end();
        --scanBudget_;
        if ((*p)->offset >= x) return p;
    }
    return list_.end();
}

CSWFActionDecompiler::StatementPos CSWFActionDecompiler::FindStatementBackFrom(StatementPos from, int64_t x) {
    if (list_.empty()) return list_.end();
    if (list_.front()->offset >= x) return list_.begin();
    if (!offsetIndex_.empty()) {
        if (from == list_.end() || (*from)->offset < x) return list_.end();
        return LowerBound(offsetIndex_, x, list_.end());
    }
    Pos passed = list_.end();
    Pos p = from;
    while (p != list_.end() && p != list_.begin() && (*p)->offset >= x) {
        if (scanBudget_ == 0) return list_.end();
        --scanBudget_;
        passed = p;
        --p;
    }
    return passed;
}

CSWFActionDecompiler::StatementPos CSWFActionDecompiler::Insert(StatementPos before, uint16_t kind,
                                                                 uint16_t actionCode, int64_t offset, std::string text,
                                                                 int64_t endOffset) {
    Charge(sizeof(CSWFStatement) + text.size());
    const auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return list_.insert(before, std::make_unique<CSWFStatement>(kind, actionCode, clamp(offset), text, clamp(endOffset)));
}

// ---- the statement printer ----------------------------------------------------------------------

void CSWFActionDecompiler::SetStatementKind(CSWFStatement& s, uint16_t kind) {
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    std::string condition;
    if (!s.operands.empty() && s.operands[0]) {
        CSWFOperand& first = *s.operands[0];
        if (kind == 0x87) {
            condition = (first.child1 ? first.child1->ValueText() : std::string("null")) + " " + f.ColorToken("in", 0) +
                        " " + (first.child2 ? first.child2->ValueText() : std::string("null"));
        } else {
            if (kind == 0x83 || kind == 0x8D) {
                s.operands[0] = CSWFOperand::Normalized(std::move(s.operands[0]));
            } else {
                s.operands[0] = CSWFOperand::Negated(std::move(s.operands[0]));
            }
            condition = s.operands[0]->text;
        }
    }
    std::string text;
    switch (kind) {
        case 0x82: text = KeywordToken("do"); break;
        case 0x83: case 0x84: text = KeywordToken("while") + " (" + condition + ")"; break;
        case 0x85: text = CommentToken("// end while"); break;
        case 0x86: case 0x87: text = KeywordToken("for") + " (" + condition + ")"; break;
        case 0x88: text = CommentToken("// end for"); break;
        case 0x89: text = KeywordToken("break") + ";"; break;
        case 0x8A: text = KeywordToken("continue") + ";"; break;
        case 0x8B: text = KeywordToken("if") + " (" + condition + ")"; break;
        case 0x8C: text = KeywordToken("else"); break;
        case 0x8D: text = KeywordToken("else") + " " + KeywordToken("if") + " (" + condition + ")"; break;
        case 0x8E: text = CommentToken("// end if"); break;
        default: break;
    }
    if (annotate_) text += f.ColorToken(" // " + s.text, 1);
    s.kind = kind;
    s.actionCode = 0;
    s.text = std::move(text);
}

bool CSWFActionDecompiler::IsParenthesizedAssignment(const CSWFStatement& s) {
    return s.actionCode == 0x1D && s.text.size() >= 3 && s.text.front() == '(' && EndsWith(s.text, ");");
}

// ---- driver -------------------------------------------------------------------------------------

void CSWFActionDecompiler::RunPasses() {
    list_.clear();
    for (auto& s : statements_) list_.push_back(std::move(s));
    statements_.clear();
    using Pass = void (CSWFActionDecompiler::*)();
    static constexpr Pass kPasses[] = {
        &CSWFActionDecompiler::MergeConditionChains,
        &CSWFActionDecompiler::BuildDoWhileLoops,   &CSWFActionDecompiler::BuildWhileLoops,
        &CSWFActionDecompiler::BuildForInLoops,     &CSWFActionDecompiler::BuildForLoops,
        &CSWFActionDecompiler::BuildSwitches,       &CSWFActionDecompiler::MarkBreakContinue,
        &CSWFActionDecompiler::BuildIfElse,         &CSWFActionDecompiler::MergeElseIf,
        &CSWFActionDecompiler::FoldIncrementsAndSequences, &CSWFActionDecompiler::MergeGotoAndPlay,
        &CSWFActionDecompiler::CloseOpenTargets,    &CSWFActionDecompiler::EmitClassDefinition,
        &CSWFActionDecompiler::RepairBlockOrder,
    };
    for (Pass pass : kPasses) {
        scanBudget_ = kScanBudget;
        (this->*pass)();
        offsetIndex_.clear();
    }
    statements_.reserve(list_.size());
    for (auto& s : list_) statements_.push_back(std::move(s));
    list_.clear();
    StructureUnplaced();
}

// ---- conditions -----------------------------------------------------------------------------------

namespace {

// The operands joined by a logical operator, left to right.
std::unique_ptr<CSWFOperand> Joined(uint8_t op, std::vector<std::unique_ptr<CSWFOperand>> terms) {
    std::unique_ptr<CSWFOperand> all;
    const int precedence = OperatorPrecedence(op);
    for (auto& term : terms) {
        if (!all) {
            all = std::move(term);
            continue;
        }
        auto both = std::make_unique<CSWFOperand>();
        both->op = op;
        both->flags = kFlagOperator;
        both->type = kTypeExpression;
        std::string text = all->WrapText(precedence, false) + " " + OperatorText(op) + " " + term->WrapText(precedence, true);
        if (text.size() > CSWFActionDecompiler::kMaxExpressionText) text = CSWFActionDecompiler::kTooLongText;
        both->text = std::move(text);
        both->child1 = std::move(term);
        both->child2 = std::move(all);
        all = std::move(both);
    }
    return all;
}

std::unique_ptr<CSWFOperand> Opposite(const CSWFOperand& x) {
    return CSWFOperand::Normalized(CSWFOperand::Negated(x.Clone()));
}

// A conditional branch with its condition: a test a chain of tests may hold.
bool IsChainTest(const CSWFStatement& s) {
    return s.kind == 1 && s.actionCode == 0x9D && !s.operands.empty() && s.operands[0] != nullptr;
}

}  // namespace

void CSWFActionDecompiler::ScanChain(Pos first, std::vector<Pos>& tests, std::vector<std::vector<Pos>>& before,
                                     Pos& end) {
    const int64_t target = (*first)->endOffset;
    tests.assign(1, first);
    before.assign(1, {});
    // The statements a test makes before it run only when the chain goes on to that test, so they
    // are part of its operand, "a && (f(), b)".
    std::vector<Pos> made;
    Pos p = std::next(first);
    for (; p != list_.end() && (*p)->offset < target; ++p) {
        if (scanBudget_ == 0) break;
        --scanBudget_;
        if ((*p)->kind == 0) continue;
        if (IsChainTest(**p)) {
            tests.push_back(p);
            before.push_back(std::move(made));
            made.clear();
            // Each chain below ends at its first test that jumps elsewhere: the scan stops
            // there too, or every if or loop test would scan the whole of the blocks it opens
            // (statements between tests no longer stop it).
            if ((*p)->endOffset != target) {
                for (++p; p != list_.end() && (*p)->offset < target && (*p)->kind == 0 && scanBudget_ > 0; ++p) {
                    --scanBudget_;
                }
                break;
            }
            continue;
        }
        if (!IsOperandEffect(**p) && !IsDeclarationOnly(**p)) break;
        made.push_back(p);
    }
    if (!made.empty()) p = made.front();  // made after the last test: no test's
    end = p;
}

// A condition of several tests reaches the byte code as a chain of branches, one per test. Three
// chains become their one branch over the whole condition, so that the passes that build blocks
// see one test, and leave no empty if and no test without its body:
// - `if (a || b) body`: every test but the last jumps into the body, which starts right after the
//   last test; the last one jumps past the body when it holds.
// - `while (a && b) body`: every test jumps to the end of the loop, after its jump back.
// - `do body while (a && b)`: the tests before the last one jump past the last, which jumps back.
// A chain of tests of `if (a && b)` all jumping past the body stays: its nested ifs say the same.
void CSWFActionDecompiler::MergeConditionChains() {
    const auto setBranch = [](CSWFStatement& s, std::unique_ptr<CSWFOperand> condition, int64_t target) {
        s.operands[0] = std::move(condition);
        s.endOffset = static_cast<int32_t>(target);
        s.text = KeywordToken("if") + " (" + s.operands[0]->text + ") " + KeywordToken("goto") + " " +
                 std::to_string(target);
    };
    // The last scan: the tests from its head on, the statements made before each, and where it
    // stopped. The next test it found, when it jumps to the same place, would find the rest of
    // them again (nothing between changed when no chain was merged): it takes them from here, so
    // that a run of tests (nested ifs ending together) is scanned once, not once per test.
    struct Run {
        std::vector<Pos> tests;
        std::vector<std::vector<Pos>> before;
        Pos end;
        int64_t target = 0;
        size_t from = 0;
        size_t same = 0;  // how many tests from the first jump where it does
        bool valid = false;
        // The jump back past which the tests of `while (a && b)` jump, once looked for.
        Pos jump;
        bool jumpKnown = false;
        bool jumpFound = false;
    } run;
    const auto hide = [&run](std::span<const Pos>::iterator from, std::span<const Pos>::iterator to) {
        run.valid = false;
        for (; from != to; ++from) {
            (**from)->kind = 0;
            (**from)->actionCode = 0;
        }
    };
    for (Pos first = list_.begin(); first != list_.end(); ++first) {
        CSWFStatement& head = **first;
        if (!IsChainTest(head) || !head.IsForwardJump()) continue;
        const int64_t target = head.endOffset;
        if (run.valid && run.target == target && run.from + 1 < run.tests.size() && run.tests[run.from + 1] == first) {
            ++run.from;
        } else {
            ScanChain(first, run.tests, run.before, run.end);
            run.target = target;
            run.from = 0;
            run.valid = true;
            run.jumpKnown = false;
            run.same = 1;
            while (run.same < run.tests.size() && (*run.tests[run.same])->endOffset == target &&
                   (*run.tests[run.same])->IsForwardJump()) {
                ++run.same;
            }
        }
        // The tests that follow one another from here, and the statements each test but the
        // first makes before it.
        const std::span<const Pos> tests(run.tests.data() + run.from, run.tests.size() - run.from);
        const Pos p = run.end;
        // The tests that jump where the first does.
        const size_t same = run.same - run.from;
        if (tests.size() < 2 || scanBudget_ == 0) continue;
        // Test k's operand with the statements made before it.
        const auto withStatements = [&](size_t k, std::unique_ptr<CSWFOperand> term) {
            if (k == 0) return term;  // what the head's test makes runs always
            std::vector<CSWFStatement*> statements;
            const std::vector<Pos>& made = run.before[run.from + k];
            for (const Pos q : made) statements.push_back(q->get());
            term = RunFirst(statements, std::move(term));
            // A declaration left by a store goes before the condition, ahead of the loop a
            // condition may start.
            for (const Pos q : made) {
                if (!IsDeclarationOnly(**q)) continue;
                (*q)->offset = head.offset > INT32_MIN ? head.offset - 1 : head.offset;
                list_.splice(first, list_, q);
            }
            return term;
        };
        const auto after = [&](Pos x) {
            Pos n = std::next(x);
            for (; n != list_.end() && (*n)->kind == 0 && scanBudget_ > 0; ++n) --scanBudget_;
            return n;
        };
        // if (a || b): the first tests jump to where the last one falls through to.
        if (p != list_.end() && (*p)->offset >= target && (*tests.back())->IsForwardJump() &&
            (*tests.back())->endOffset > target) {
            if (same + 1 >= tests.size()) {
                std::vector<std::unique_ptr<CSWFOperand>> terms;
                for (size_t k = 0; k + 1 < tests.size(); ++k) {
                    terms.push_back(withStatements(k, (*tests[k])->operands[0]->Clone()));
                }
                terms.push_back(withStatements(tests.size() - 1, Opposite(*(*tests.back())->operands[0])));
                const int64_t end = (*tests.back())->endOffset;
                setBranch(head, CSWFOperand::Negated(Joined(kOpLogicalOr, std::move(terms))), end);
                hide(std::next(tests.begin()), tests.end());
                continue;
            }
        }
        // do ... while (a && b): the tests jump past the last one, which jumps back.
        if (same < tests.size() && (*tests[same])->IsBackwardJump()) {
            CSWFStatement& back = **tests[same];
            const Pos next = after(tests[same]);
            // The loop starts at or before the first test, or the first would be tested again on
            // every turn where the source tested it once.
            if (back.offset >= target || back.endOffset > head.offset ||
                (next != list_.end() && (*next)->offset < target)) {
                continue;
            }
            std::vector<std::unique_ptr<CSWFOperand>> terms;
            for (size_t k = 0; k < same; ++k) terms.push_back(withStatements(k, Opposite(*(*tests[k])->operands[0])));
            terms.push_back(withStatements(same, back.operands[0]->Clone()));
            setBranch(back, Joined(kOpLogicalAnd, std::move(terms)), back.endOffset);
            hide(tests.begin(), tests.begin() + static_cast<std::ptrdiff_t>(same));
            continue;
        }
        if (same < 2) continue;
        // while (a && b): every test jumps past the loop's jump back to the first test.
        // The last of these tests, and so the jump back, is the same for every head of the run.
        if (!run.jumpKnown) {
            run.jumpKnown = true;
            run.jumpFound = false;
            const Pos last = tests[same - 1];
            const Pos end = FindStatementFrom(last, target);
            if (end == list_.end()) continue;
            Pos jump = std::prev(end);
            for (; jump != last && ((*jump)->kind == 0 || CSWFStatement::IsCloser((*jump)->kind)); --jump) {
                if (scanBudget_ == 0) break;
                --scanBudget_;
            }
            run.jumpFound = jump != last && (*jump)->actionCode == 0x99 && (*jump)->IsBackwardJump();
            run.jump = jump;
        }
        if (!run.jumpFound || (*run.jump)->endOffset > head.offset) continue;
        std::vector<std::unique_ptr<CSWFOperand>> terms;
        for (size_t k = 0; k < same; ++k) terms.push_back(withStatements(k, Opposite(*(*tests[k])->operands[0])));
        setBranch(head, CSWFOperand::Negated(Joined(kOpLogicalAnd, std::move(terms))), target);
        hide(std::next(tests.begin()), tests.begin() + static_cast<std::ptrdiff_t>(same));
    }
}

// ---- loops --------------------------------------------------------------------------------------

std::vector<std::pair<int64_t, int64_t>> CSWFActionDecompiler::BranchesByTarget() const {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& p : list_) {
        if (p->kind == 1 && (p->actionCode == 0x99 || p->actionCode == 0x9D)) out.emplace_back(p->endOffset, p->offset);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool CSWFActionDecompiler::EnteredInside(const std::vector<std::pair<int64_t, int64_t>>& byTarget, int64_t lo, int64_t hi,
                                         int64_t entry) {
    // A branch from outside [lo, hi] (but the loop's own entry jump) that lands in (lo, hi].
    for (auto it = std::upper_bound(byTarget.begin(), byTarget.end(), std::make_pair(lo, INT64_MAX));
         it != byTarget.end() && it->first <= hi; ++it) {
        if (scanBudget_ == 0) return true;
        --scanBudget_;
        if ((it->second < lo || it->second > hi) && it->second != entry) return true;
    }
    return false;
}

void CSWFActionDecompiler::BuildDoWhileLoops() {
    // A loop entered in its middle from outside is no loop any nesting writes: its branch stays.
    const std::vector<std::pair<int64_t, int64_t>> byTarget = BranchesByTarget();
    for (Pos i = list_.begin(); i != list_.end();) {
        CSWFStatement& s = **i;
        if (s.actionCode != 0x9D || !s.IsBackwardJump()) {
            ++i;
            continue;
        }
        const Pos t = FindStatementBackFrom(i, s.endOffset);
        // (A jump right before the loop into it is the loop's own entry, past its head.)
        int64_t entry = -1;
        if (t != list_.end() && t != list_.begin()) {
            const CSWFStatement& j = **std::prev(t);
            if (j.kind == 1 && j.actionCode == 0x99 && j.IsForwardJump()) entry = j.offset;
        }
        if (t == list_.end() || EnteredInside(byTarget, s.endOffset, s.offset, entry)) {
            ++i;
            continue;
        }
        if (t == i && !s.operands.empty() && s.operands[0] && s.operands[0]->text == "null != null") {
            i = list_.erase(i);  // a branch to itself that is never taken
            continue;
        }
        // The loop ends at its test's branch, which a break jumps past and a continue reaches.
        Insert(t, 0x82, 0, s.endOffset, KeywordToken("do"), int64_t{s.endOffset} + 1)->get()->blockEnd = s.offset;
        SetStatementKind(s, 0x83);
        ++i;
    }
}

namespace {

// The condition of a loop whose test runs statements first: `x = f(), x < n`. A condition the
// statements already hold stands for itself.
std::string JoinedCondition(const std::string& prefix, const std::string& condition) {
    if (prefix.find(condition) == std::string::npos) return prefix + condition;
    return DropLast(prefix, 2);
}

// A statement that can stand in a for loop's step: an expression evaluated for its effect.
bool IsStepExpression(const CSWFStatement& s) {
    switch (s.actionCode) {
        case 0x00: case 0x01: case 0x2A: case 0x3C: case 0x3E: case 0x41: case 0x99: case 0x9D: return false;
        default: break;
    }
    const std::string text = CSWFTextFormatter::Instance().StripSpans(s.text);
    return s.kind == 1 && EndsWith(text, ";") && text.rfind("var ", 0) != 0 && text.rfind("//", 0) != 0;
}

// A literal: a pushed constant, which reads nothing and does nothing when evaluated.
bool IsLiteral(const CSWFOperand& o) {
    if (o.flags != 0 || o.child1 || o.child2 || o.child3) return false;
    switch (o.type) {
        case kTypeString: case kTypeFloat: case kTypeNull: case kTypeUndefined: case kTypeBoolean: case kTypeDouble:
        case kTypeInteger: return true;
        default: return false;
    }
}

}  // namespace

// A condition that reads what a register store made while it was worked out stored (a loop's
// test, an operand of && or ||, an arm of ?:): the store is put in the condition where the read
// stands (`(o = f()) != null`, a count of the register as itself: `++i < n`), so the value is
// evaluated once.
// keptCopy: the text of the copy of the value StoreRegister left on the stack, which the condition
// holds where the value was worked out (the register's name when the value reads the register
// itself); null when a Pop dropped it. A kept copy takes the store wherever it stands, as the
// code ran it there. A dropped value is read from the register: the store moves to that read
// only when it is the first operand the condition evaluates, past nothing but literals (anything
// else evaluated first, a call or a read of what the store or its value may change, would run
// before the store instead of after it), and where the condition always reaches it (not on the
// right of && or ||, nor in an arm of ?:, or the store would run only sometimes). False when the
// condition holds no such read.
bool CSWFActionDecompiler::PutStoreInCondition(CSWFOperand& condition, const CSWFStatement& store,
                                               const CNodeText* keptCopy) {
    if (store.actionCode != 0x87 || store.operands.size() < 2 || !store.operands[0] || !store.operands[1]) return false;
    const CSWFOperand& reg = *store.operands[0];
    const CSWFOperand& value = *store.operands[1];
    const CNodeText& read = keptCopy != nullptr ? *keptCopy : reg.text;
    // Walk in evaluation order (left operand first), keeping the path for the texts above.
    struct Pending {
        std::unique_ptr<CSWFOperand>* slot;
        size_t depth;    // of its parent
        bool sometimes;  // evaluated only on some paths through the condition
    };
    std::vector<CSWFOperand*> path{&condition};
    std::vector<Pending> todo;
    const auto push = [&](CSWFOperand& o, size_t depth, bool sometimes) {
        const int p = OperatorPrecedence(o.op);
        const bool operatorNode = (o.flags & kFlagOperator) != 0;
        const bool shortCircuit = operatorNode && (o.op == kOpLogicalAnd || o.op == kOpLogicalOr);
        const bool conditional = operatorNode && o.op == kOpConditional;
        // Pushed last-first so that the left operand comes first.
        if (o.child3) todo.push_back({&o.child3, depth, sometimes || conditional});
        if (o.child2 && o.child1 && p > 2 && p <= 13) {
            todo.push_back({&o.child1, depth, sometimes || shortCircuit});
            todo.push_back({&o.child2, depth, sometimes});
        } else {
            if (o.child2) todo.push_back({&o.child2, depth, sometimes || conditional});
            if (o.child1) todo.push_back({&o.child1, depth, sometimes});
        }
    };
    push(condition, 1, false);
    std::unique_ptr<CSWFOperand>* found = nullptr;
    std::vector<CSWFOperand*> foundPath;
    bool literalsOnly = true;  // only literals evaluated so far
    bool stopped = false;
    size_t visited = 0;
    while (!todo.empty() && ++visited < 4096) {
        const Pending next = todo.back();
        todo.pop_back();
        path.resize(next.depth);
        CSWFOperand& o = **next.slot;
        // A kept copy keeps the flags of the value it copies (an operator whose text the walk
        // replaced by the register's name); a read of the register is a plain operand.
        if (o.type == kTypeRegister && o.text == read && (keptCopy != nullptr || !(o.flags & kFlagOperator))) {
            if (found != nullptr) return false;  // the register's name twice: which is the copy is unknown
            if (keptCopy == nullptr && (!literalsOnly || next.sometimes)) return false;
            found = next.slot;
            foundPath = path;
            // A copy shown as the value itself is the only one of its kind; the register's name
            // may stand for other reads as well, so the rest of the condition is looked through.
            if (keptCopy == nullptr || *keptCopy != reg.text) {
                stopped = true;
                break;
            }
            continue;
        }
        if (!o.child1 && !o.child2 && !o.child3 && !IsLiteral(o)) literalsOnly = false;
        path.push_back(&o);
        push(o, next.depth + 1, next.sometimes);
    }
    if (found == nullptr || (!stopped && !todo.empty())) return false;
    // A count of the register before its value is read ("++i") is that value itself.
    if ((value.flags & kFlagOperator) && (value.op == kOpIncrement || value.op == kOpDecrement) && value.prefix == 1 &&
        value.child1 && value.child1->text == reg.text) {
        *found = value.Clone();
    } else {
        auto assign = std::make_unique<CSWFOperand>();
        assign->flags = kFlagOperator;
        assign->op = kOpAssign;
        assign->type = kTypeExpression;
        assign->text = CNodeText::Concat({reg.text, " = ", value.text});
        assign->child2 = reg.Clone();
        assign->child1 = value.Clone();
        *found = std::move(assign);
    }
    for (size_t k = foundPath.size(); k-- > 0;) foundPath[k]->Render();
    return true;
}

bool CSWFActionDecompiler::IsDeclarationOnly(const CSWFStatement& s) {
    return s.kind == 1 && s.actionCode == 0x3C && s.operands.size() == 1;
}

// Control flow (a branch, a block's opener or end) and comments stay where they are: they are no
// values. Everything else the walk writes as a statement is an expression evaluated for its
// effect, or (a return, a throw: no compiler writes one inside an operand) must at least not run
// where the operand would not.
bool CSWFActionDecompiler::IsOperandEffect(const CSWFStatement& s) {
    if (s.kind != 1 || s.actionCode == 0 || s.actionCode == 0x99 || s.actionCode == 0x9D || IsDeclarationOnly(s)) {
        return false;
    }
    const std::string text = CSWFTextFormatter::Instance().StripSpans(s.text);
    return text.size() > 1 && EndsWith(text, ";") && text.rfind("//", 0) != 0;
}

std::string CSWFActionDecompiler::ExpressionOf(const CSWFStatement& s, std::string& declared) {
    std::string text = DropLast(s.text);
    if (IsParenthesizedAssignment(s)) text = text.substr(1, text.size() - 2);
    declared.clear();
    const std::string var = KeywordToken("var") + " ";
    const size_t keyword = text.rfind(var, 0) == 0 ? var.size() : text.rfind("var ", 0) == 0 ? 4 : 0;
    if (keyword == 0 || s.operands.size() < 2 || !s.operands[0] || !s.operands[1] || s.operands[0]->text.empty()) {
        return text;
    }
    declared = s.operands[0]->text;
    text.erase(0, keyword);
    // "var _loc2;": the register's first store, of undefined.
    if (s.actionCode == 0x87 && text == declared) text = declared + " = " + std::string(s.operands[1]->text);
    return text;
}

void CSWFActionDecompiler::TakeOut(CSWFStatement& s, const std::string& declared) {
    if (declared.empty()) {
        s.kind = 0;
        s.actionCode = 0;
        return;
    }
    // The declaration stays where the store was: it does nothing there.
    s.kind = 1;
    s.text = KeywordToken("var") + " " + declared + ";";
    s.actionCode = 0x3C;
    s.operands.resize(1);
}

std::string CSWFActionDecompiler::TakeIntoOperand(const std::vector<CSWFStatement*>& made,
                                                  std::unique_ptr<CSWFOperand>& value) {
    struct Effect {
        CSWFStatement* statement;
        std::string text;      // as an expression
        std::string declared;  // the variable its `var` declares, or empty
        bool placed;
    };
    std::vector<Effect> effects;
    int depth = 0;  // inside an anonymous function, whose body is written where its value stands
    for (CSWFStatement* s : made) {
        if (depth > 0) {
            if (s->kind == 0x8F || s->kind == 0x90) ++depth;
            if (s->kind == 0x91) --depth;
            continue;
        }
        if (s->kind == 0x90) {
            depth = 1;
            continue;
        }
        if (!IsOperandEffect(*s)) continue;
        Effect e{s, std::string(), std::string(), false};
        e.text = ExpressionOf(*s, e.declared);
        effects.push_back(std::move(e));
    }
    // A store whose value StoreRegister kept on the stack stands where that copy is in the value,
    // as the code ran it there (an empty holder lets the value itself be the copy).
    CSWFOperand holder;
    holder.child1 = std::move(value);
    for (size_t k = effects.size(); k-- > 0;) {
        const CSWFStatement& s = *effects[k].statement;
        if (s.actionCode != 0x87 || s.operands.size() < 2 || !s.operands[0] || !s.operands[1]) continue;
        const uint32_t end = static_cast<uint32_t>(s.endOffset);
        if (ByteAt(end) == 0x17) {
            // Not kept, and the last thing the operand did before its value: it goes to the value's
            // read of the register when that read is the first thing the value works out.
            if (k + 1 == effects.size()) effects[k].placed = PutStoreInCondition(holder, s, nullptr);
            continue;
        }
        const uint8_t r = ByteAt(static_cast<uint32_t>(s.offset) + 3);
        const CNodeText copy = s.operands[1]->UsesRegister(r) ? s.operands[0]->text : s.operands[1]->text;
        effects[k].placed = PutStoreInCondition(holder, s, &copy);
    }
    value = std::move(holder.child1);
    std::string before;
    for (Effect& e : effects) {
        if (!e.placed && before.size() <= kMaxExpressionText) {
            if (!before.empty()) before += ", ";
            before += e.text;
        }
        TakeOut(*e.statement, e.declared);
    }
    if (before.size() > kMaxExpressionText) before = kTooLongText;
    Charge(before.size());
    return before;
}

std::unique_ptr<CSWFOperand> CSWFActionDecompiler::RunFirst(const std::vector<CSWFStatement*>& made,
                                                           std::unique_ptr<CSWFOperand> value) {
    const std::string before = TakeIntoOperand(made, value);
    if (before.empty()) return value;
    auto sequence = std::make_unique<CSWFOperand>();
    sequence->type = kTypeExpression;
    sequence->flags = kFlagComplete;
    std::string text = "(" + before + ", " + std::string(value->text) + ")";
    if (text.size() > kMaxExpressionText) text = kTooLongText;
    Charge(text.size());
    sequence->text = std::move(text);
    return sequence;
}

void CSWFActionDecompiler::BuildWhileLoops() {
    // This pass changes kinds and texts only, so the index stays valid throughout.
    BuildOffsetIndex();
    const std::vector<std::pair<int64_t, int64_t>> byTarget = BranchesByTarget();
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    const auto hide = [](CSWFStatement& x) {
        x.kind = 0;
        x.actionCode = 0;
    };
    for (Pos i = list_.begin(); i != list_.end(); ++i) {
        CSWFStatement& s = **i;
        if (s.actionCode != 0x9D || !s.IsForwardJump()) continue;
        const Pos t = FindStatementFrom(i, s.endOffset);
        if (t == list_.end()) continue;
        Pos e = std::prev(t);
        while (e != i && CSWFStatement::IsCloser((*e)->kind)) --e;
        if (e == i || (*e)->actionCode != 0x99 || !(*e)->IsBackwardJump()) continue;
        Pos b = FindStatementBackFrom(e, (*e)->endOffset);
        if (b == list_.end()) continue;
        while (b != e && CSWFStatement::IsCloser((*b)->kind)) ++b;
        // A loop entered by a jump that directly precedes the place its jump back goes to: a for
        // loop laid out with its step before its test (the jump lands on the test), or a do-while
        // laid out with its test first (the jump lands past the test, on the body).
        Pos entry = list_.end();
        if (b != list_.begin()) {
            Pos q = std::prev(b);
            while (q != list_.begin() && (*q)->kind == 0 && scanBudget_ > 0) {
                --scanBudget_;
                --q;
            }
            const CSWFStatement& j = **q;
            if (j.kind == 1 && j.actionCode == 0x99 && j.IsForwardJump() && int64_t{j.offset} + 5 == (*e)->endOffset) {
                entry = q;
            }
        }
        const bool intoBody = entry != list_.end() && int64_t{(*entry)->endOffset} == int64_t{s.offset} + 5;
        // (A loop entered in its middle from outside, but by its own entry jump, stays as its
        // branches: a state machine writes it.)
        if (EnteredInside(byTarget, std::min<int64_t>((*e)->endOffset, s.offset), (*e)->offset,
                          entry != list_.end() ? int64_t{(*entry)->offset} : -1)) {
            continue;
        }
        if (b == i && !intoBody) {
            SetStatementKind(**e, 0x85);
            SetStatementKind(s, 0x84);
            s.blockEnd = (*e)->offset;
            continue;
        }
        if (b != i && (*b)->offset >= s.offset) continue;
        // Statements evaluated before the condition on every round: `while (x = f(), x < n)`.
        bool plain = true;
        bool any = false;
        bool branches = false;
        Pos p = b;
        for (; p != i && p != list_.end() && scanBudget_ > 0; ++p) {
            --scanBudget_;
            if ((*p)->kind > 1) plain = false;
            if ((*p)->kind == 1 && !IsDeclarationOnly(**p)) any = true;
            if ((*p)->kind == 1 && ((*p)->actionCode == 0x99 || (*p)->actionCode == 0x9D)) branches = true;
        }
        // Offsets out of order (hostile code) can put B after I in the list: no loop then.
        if (p != i || !plain) continue;
        if (entry != list_.end() && !branches) {
            // The statements before the entry jump's target are the step, the others belong to
            // the test.
            const int64_t test = (*entry)->endOffset;
            std::vector<CSWFStatement*> steps;
            bool expressions = true;
            std::string prefix;
            std::vector<std::pair<CSWFStatement*, std::string>> ofTheTest;  // and what each declares
            for (Pos q = b; q != i; ++q) {
                if ((*q)->kind != 1 || IsDeclarationOnly(**q)) continue;
                if (!intoBody && (*q)->offset < test) {
                    steps.push_back(q->get());
                    expressions = expressions && IsStepExpression(**q);
                } else {
                    ofTheTest.emplace_back(q->get(), std::string());
                    prefix += ExpressionOf(**q, ofTheTest.back().second) + ", ";
                }
            }
            const auto takeOut = [&] {
                for (Pos q = b; q != i; ++q) {
                    if (!IsDeclarationOnly(**q)) (*q)->kind = 0;
                }
                for (auto& [x, declared] : ofTheTest) TakeOut(*x, declared);
            };
            if (intoBody) {
                takeOut();
                const std::string tested = s.operands.empty() || !s.operands[0]
                                               ? std::string("null")
                                               : CSWFOperand::Negated(s.operands[0]->Clone())->text;
                const std::string condition = JoinedCondition(prefix, tested);
                SetStatementKind(s, 0x82);
                s.blockEnd = (*e)->offset;
                SetStatementKind(**e, 0x83);
                (*e)->text = KeywordToken("while") + " (" + condition + ")";
                hide(**entry);
                continue;
            }
            if (!steps.empty() && expressions) {
                std::string step;
                for (CSWFStatement* x : steps) step += (step.empty() ? "" : ", ") + DropLast(x->text);
                takeOut();
                hide(**entry);
                // The assignment of the step's variable right before the loop is its start.
                std::string start = "; ";
                if (entry != list_.begin() && steps.size() == 1) {
                    CSWFStatement& init = **std::prev(entry);
                    const CSWFStatement& only = *steps.front();
                    const bool sets = init.actionCode == 0x1D && only.actionCode == 0x1D;
                    const bool registers = init.actionCode == 0x87 && only.actionCode == 0x87;
                    if (init.kind == 1 && (sets || registers) && init.operands.size() >= 2 && only.operands.size() >= 2 &&
                        init.operands[0] && only.operands[0] && init.operands[0]->text == only.operands[0]->text) {
                        start = init.text + " ";
                        if (registers && init.text.find("var") == std::string::npos) start = KeywordToken("var") + " " + start;
                        init.kind = 0;
                    }
                }
                SetStatementKind(s, 0x84);
                const std::string condition = JoinedCondition(prefix, s.operands.empty() ? std::string("null") : s.operands[0]->text);
                s.kind = 0x86;
                s.blockEnd = (*e)->offset;
                s.text = KeywordToken("for") + " (" + start + condition + "; " + step + ")";
                CSWFStatement& end = **e;
                end.kind = 0x88;
                end.actionCode = 0;
                end.text = CommentToken("// end of for");
                continue;
            }
        }
        // Nothing but hidden statements and declarations (which do nothing where they stand,
        // and print before the loop) in the test: the condition alone.
        if (!any) {
            SetStatementKind(**e, 0x85);
            SetStatementKind(s, 0x84);
            s.blockEnd = (*e)->offset;
            continue;
        }
        // The only statement of the test a store whose kept value the condition tests:
        // `while ((o = f()) != undefined)`.
        {
            CSWFStatement* only = nullptr;
            size_t statementsBefore = 0;
            for (Pos p = b; p != i; ++p) {
                if ((*p)->kind != 1 || IsDeclarationOnly(**p)) continue;
                only = p->get();
                ++statementsBefore;
            }
            // StoreRegister leaves its value on the stack unless a Pop drops it; the copy shows
            // as the value, or as the register when the value reads the register itself.
            CNodeText keptCopy;
            bool kept = false;
            if (only != nullptr && only->actionCode == 0x87 && only->operands.size() >= 2 && only->operands[0] &&
                only->operands[1] && ByteAt(static_cast<uint32_t>(only->endOffset)) != 0x17) {
                kept = true;
                const uint8_t r = ByteAt(static_cast<uint32_t>(only->offset) + 3);
                keptCopy = only->operands[1]->UsesRegister(r) ? only->operands[0]->text : only->operands[1]->text;
            }
            if (statementsBefore == 1 && !s.operands.empty() && s.operands[0] &&
                PutStoreInCondition(*s.operands[0], *only, kept ? &keptCopy : nullptr)) {
                std::string declared;
                ExpressionOf(*only, declared);
                TakeOut(*only, declared);
                SetStatementKind(**e, 0x85);
                SetStatementKind(s, 0x84);
                s.operands[0] = CSWFOperand::Normalized(std::move(s.operands[0]));
                s.text = KeywordToken("while") + " (" + std::string(s.operands[0]->text) + ")";
                s.blockEnd = (*e)->offset;
                continue;
            }
        }
        std::string prefix;
        for (Pos p = b; p != i; ++p) {
            if ((*p)->kind != 1 || IsDeclarationOnly(**p)) continue;
            std::string declared;
            prefix += ExpressionOf(**p, declared) + ", ";
            TakeOut(**p, declared);
        }
        SetStatementKind(**e, 0x85);
        SetStatementKind(s, 0x84);
        s.blockEnd = (*e)->offset;
        const std::string plainText = f.StripSpans(s.text);
        const size_t open = plainText.find("while (");
        const size_t close = plainText.rfind(')');
        std::string c;
        if (open != std::string::npos && close != std::string::npos && close >= open + 7) {
            c = plainText.substr(open + 7, close - open - 7);
        }
        s.text = KeywordToken("while") + " (" + JoinedCondition(prefix, c) + ")";
    }
}

void CSWFActionDecompiler::BuildForInLoops() {
    for (Pos w = list_.begin(); w != list_.end(); ++w) {
        CSWFStatement& s = **w;
        if (s.kind != 0x84 || s.operands.empty() || !s.operands[0]) continue;
        // The loop condition is `null != value`, or `!(null == value)` as the negation leaves it.
        CSWFOperand* test = s.operands[0].get();
        const bool wrapped = test->op == kOpNot && test->child1 && test->child1->op == kOpEqual;
        if (wrapped) test = test->child1.get();
        if ((!wrapped && test->op != kOpNotEqual) || !test->child1 || !test->child2) continue;
        CSWFOperand& c = *test;
        if (c.child1->type != kTypeNull && c.child2->type == kTypeNull && (c.child1->flags & kFlagEnumerated)) {
            std::swap(c.child1, c.child2);
        }
        if (c.child1->type != kTypeNull || !(c.child2->flags & kFlagEnumerated)) continue;
        const Pos n = std::next(w);
        if (n == list_.end()) continue;
        CSWFStatement& next = **n;
        if (next.actionCode != 0x1D && next.actionCode != 0x3C && next.actionCode != 0x87) continue;
        if (next.operands.size() < 2 || !next.operands[0] || !next.operands[1] ||
            !(next.operands[1]->flags & kFlagEnumerated)) {
            continue;
        }
        const Pos end = FindStatementFrom(w, s.blockEnd);
        if (end != list_.end()) {
            (*end)->kind = 0x88;
            (*end)->actionCode = 0;
            (*end)->text = CommentToken("// end of for...in");
        }
        next.kind = 0;
        auto variable = next.operands[0]->Clone();
        variable->flags = kFlagName;
        if (next.actionCode == 0x3C || next.actionCode == 0x87) variable->text = KeywordToken("var") + " " + variable->text;
        c.child1 = std::move(variable);
        if (wrapped) s.operands[0] = std::move(s.operands[0]->child1);
        SetStatementKind(s, 0x87);
    }
}

void CSWFActionDecompiler::BuildForLoops() {
    if (list_.empty()) return;
    BuildOffsetIndex();  // kinds and texts change, positions do not
    for (Pos w = std::next(list_.begin()); w != list_.end(); ++w) {
        CSWFStatement& s = **w;
        if (s.kind != 0x84 || s.operands.empty() || !s.operands[0]) continue;
        // The statement before the loop: hidden ones (taken into its test) and declarations
        // (which do nothing) aside.
        Pos i = std::prev(w);
        while (i != list_.begin() && ((*i)->kind == 0 || IsDeclarationOnly(**i)) && scanBudget_ > 0) {
            --scanBudget_;
            --i;
        }
        const Pos n = FindStatementFrom(w, s.blockEnd);
        if (n == list_.end() || n == w) continue;
        Pos st = std::prev(n);
        while (st != w && CSWFStatement::IsCloser((*st)->kind)) --st;
        if (st == w) continue;
        CSWFStatement& init = **i;
        CSWFStatement& step = **st;
        if (init.kind != 1 || step.kind != 1) continue;
        const bool sets = init.actionCode == 0x1D && step.actionCode == 0x1D;
        const bool registers = init.actionCode == 0x87 && step.actionCode == 0x87;
        if (!(sets || registers) || init.operands.size() < 2 || step.operands.size() < 2) continue;
        if (!init.operands[0] || !step.operands[0] || !init.operands[1] || !step.operands[1] ||
            init.operands[0]->text != step.operands[0]->text) {
            continue;
        }
        for (int k = 0; k < 2; ++k) s.operands.push_back(init.operands[k]->Clone());
        for (int k = 0; k < 2; ++k) s.operands.push_back(step.operands[k]->Clone());
        std::string initText = init.text + " ";
        if (init.actionCode == 0x87 && init.text.find("var") == std::string::npos) {
            initText = KeywordToken("var") + " " + initText;
        }
        init.kind = 0;
        step.kind = 0;
        s.kind = 0x86;
        s.actionCode = 0;
        (*n)->kind = 0x88;
        (*n)->actionCode = 0;
        (*n)->text = CommentToken("// end of for");
        s.text = KeywordToken("for") + " (" + initText + s.operands[0]->text + "; " + DropLast(step.text) + ")";
    }
}

// ---- switches -----------------------------------------------------------------------------------

void CSWFActionDecompiler::BuildSwitches() {
    // The bodies of the switches made so far, [start, end): a switch inside one ends within it.
    std::vector<std::pair<int64_t, int64_t>> bodiesMade;
    for (Pos first = list_.begin(); first != list_.end(); ++first) {
        CSWFStatement& test = **first;
        // An operator's first child is its right operand, the second its left.
        if (!test.IsForwardJump() || !test.IsEqualityBranch() || !test.operands[0]->child2) continue;
        std::string expression = test.operands[0]->child2->text;
        // A value that is no plain name is stored in a register as the first test reads it, and the
        // later tests read the register: `var _loc2 = a + b;` before `a + b === 5`, then
        // `_loc2 === 3`. The switch is over the register, which the store before it names.
        std::string alias;
        {
            Pos n = std::next(first);
            while (n != list_.end() && (*n)->kind == 0 && scanBudget_ > 0) {
                --scanBudget_;
                ++n;
            }
            Pos before = first;
            while (before != list_.begin() && (*std::prev(before))->kind == 0 && scanBudget_ > 0) {
                --scanBudget_;
                --before;
            }
            if (n != list_.end() && before != list_.begin() && (*n)->IsForwardJump() && (*n)->IsEqualityBranch() &&
                (*n)->operands[0]->child2 && (*n)->operands[0]->child2->text != expression) {
                const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
                const std::string other = (*n)->operands[0]->child2->text;
                const std::string name = f.StripSpans(other);
                const std::string store = f.StripSpans((*std::prev(before))->text);
                const std::string value = f.StripSpans(expression);
                if (name.rfind("_loc", 0) == 0 && (store == "var " + name + " = " + value + ";" || store == name + " = " + value + ";")) {
                    alias = other;
                }
            }
        }
        struct Case {
            std::string value;
            int64_t target;
            bool isDefault;
        };
        std::vector<Case> cases;
        std::vector<CSWFStatement*> collected;
        bool cancelled = false;
        Pos p = first;
        for (; p != list_.end() && (*p)->offset < test.endOffset; ++p) {
            if (scanBudget_ == 0) {
                cancelled = true;
                break;
            }
            --scanBudget_;
            CSWFStatement& s = **p;
            if (s.kind == 0) continue;
            // Every test of one switch compares the same value.
            if (s.IsForwardJump() && s.IsEqualityBranch() && s.operands[0]->child1 && s.operands[0]->child2 &&
                (s.operands[0]->child2->text == expression || (!alias.empty() && s.operands[0]->child2->text == alias))) {
                cases.push_back({s.operands[0]->child1->text, s.endOffset, false});
                collected.push_back(&s);
                continue;
            }
            if ((s.actionCode == 0x99 && s.IsForwardJump()) || (s.actionCode == 0x3E && cases.size() >= 2)) {
                cases.push_back({std::string(), s.endOffset, true});
                collected.push_back(&s);
                ++p;
                break;
            }
            cancelled = true;
            break;
        }
        if (cancelled || cases.empty()) continue;
        if (!alias.empty()) expression = alias;
        for (CSWFStatement* s : collected) {
            s->actionCode = 0;
            s->kind = 0;
        }
        // Each value labels the body its own test jumps to.
        std::stable_sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.target < b.target; });
        const int64_t smallest = cases.front().target;
        int64_t switchEnd = cases.back().target;
        const Pos bodies = FindStatementFrom(p, smallest);
        // The jump that ends the row of tests of a switch inside a body (to its default or its
        // end) is that switch's, not a break of this one: it stays for the inner switch to take.
        // The switch ends where the nearest jump out of the bodies before the last one lands (the
        // last body, a default, runs on to it): a jump further on leaves more than the switch (a
        // return written as a jump to the end) and is no break.
        const auto isBreakCandidate = [](const CSWFStatement& s, const CSWFStatement* previous) {
            const bool endsTests = previous != nullptr && previous->actionCode == 0x9D && previous->IsForwardJump() &&
                                   previous->IsEqualityBranch();
            return s.actionCode == 0x99 && s.IsForwardJump() && !endsTests;
        };
        const int64_t lastBody = switchEnd;
        // A switch ends within the block around it: no break lands past the nearest branch from
        // before the switch over its start (an if's end, an else's, a loop's test).
        int64_t limit = INT64_MAX;
        {
            int steps = 0;
            for (Pos q = first; q != list_.begin() && scanBudget_ > 0 && ++steps <= 4096;) {
                --q;
                --scanBudget_;
                const CSWFStatement& s = **q;
                if ((s.actionCode == 0x99 || s.actionCode == 0x9D) && s.IsForwardJump() && s.endOffset > test.offset) {
                    limit = std::min<int64_t>(limit, s.endOffset);
                }
            }
            for (const auto& [start, end] : bodiesMade) {
                if (scanBudget_ == 0) break;
                --scanBudget_;
                if (start <= test.offset && test.offset < end) limit = std::min(limit, end);
            }
        }
        // A jump out of a loop inside a body is no break of the switch (a break there leaves the
        // loop): the loops met, by their ends.
        std::vector<int64_t> loopEnds;
        const auto inLoop = [&loopEnds](const CSWFStatement& s) {
            while (!loopEnds.empty() && loopEnds.back() < s.offset) loopEnds.pop_back();
            const bool inside = !loopEnds.empty();
            if (s.blockEnd != 0 && (s.kind == 0x82 || s.kind == 0x84 || s.kind == 0x86 || s.kind == 0x87)) {
                loopEnds.push_back(s.blockEnd);
            }
            return inside;
        };
        int64_t nearest = INT64_MAX;
        const CSWFStatement* previous = nullptr;
        for (Pos q = bodies; q != list_.end() && (*q)->offset < lastBody; ++q) {
            if (scanBudget_ == 0) break;
            --scanBudget_;
            CSWFStatement& s = **q;
            if (s.kind == 0) continue;
            if (!inLoop(s) && isBreakCandidate(s, previous) && s.endOffset >= lastBody && s.endOffset <= limit) {
                nearest = std::min<int64_t>(nearest, s.endOffset);
            }
            previous = &s;
        }
        if (nearest != INT64_MAX) switchEnd = nearest;
        previous = nullptr;
        loopEnds.clear();
        for (Pos q = bodies; q != list_.end() && (*q)->offset < switchEnd; ++q) {
            if (scanBudget_ == 0) break;
            --scanBudget_;
            CSWFStatement& s = **q;
            if (s.kind == 0) continue;
            if (!inLoop(s) && isBreakCandidate(s, previous) && s.endOffset == switchEnd) SetStatementKind(s, 0x89);
            previous = &s;
        }
        const Pos opener = Insert(bodies, 0xA0, 0x9D, test.offset, KeywordToken("switch") + " (" + expression + ")",
                                  test.offset);
        // Targets are ascending, so each search goes on from the previous one.
        Pos cursor = std::next(opener);
        const auto findFrom = [&](int64_t x) {
            Pos found = FindStatementFrom(cursor, x);
            cursor = found;
            return found;
        };
        for (size_t k = 0; k < cases.size(); ++k) {
            const Case& c = cases[k];
            const int64_t next = k + 1 < cases.size() ? cases[k + 1].target : switchEnd;
            const std::string label = c.isDefault ? KeywordToken("default") + ":" : KeywordToken("case") + " " + c.value + ":";
            if (next == c.target) {
                if (!c.isDefault) Insert(findFrom(c.target), 1, 1, c.target - 1, label, c.target);
                continue;
            }
            Insert(findFrom(c.target), c.isDefault ? 0xA4 : 0xA2, 0x9D, c.target, label, c.target);
            Insert(findFrom(next), c.isDefault ? 0xA5 : 0xA3, 1, next - 1, std::string(), switchEnd);
            bodiesMade.emplace_back(c.target, next);
        }
        Insert(findFrom(switchEnd), 0xA1, 1, switchEnd - 1, CommentToken("// End of switch"), switchEnd);
        first = opener;
    }
}

// ---- break and continue ---------------------------------------------------------------------------

void CSWFActionDecompiler::MarkBreakContinue() {
    struct Loop {
        int64_t start, end;
        bool testLast;  // a do-while: its start is the body's, not the test's
    };
    std::vector<Loop> loops;
    for (Pos j = list_.begin(); j != list_.end(); ++j) {
        CSWFStatement& s = **j;
        while (!loops.empty() && loops.back().end < s.offset) loops.pop_back();
        if (s.actionCode == 0x99 && !loops.empty() && (loops.back().start != 0 || loops.back().testLast)) {
            const Loop& loop = loops.back();
            // ActionScript 1/2 has no labels: a jump that leaves a loop around this one (past the
            // action after this loop's closing jump, or back to the start of an outer loop) is no
            // break or continue of this loop. It stays a line of its own that says where it goes,
            // which no later pass takes for the end of an if block.
            const bool outerStart = loops.size() >= 2 && s.endOffset <= loops[loops.size() - 2].start;
            if (s.IsForwardJump() && s.endOffset > loop.end + 5 && scopes_.empty() && ReachesEndThroughNoOps(s.endOffset)) {
                // Outside a function a jump to the code's end is a return.
                s.kind = 1;
                s.actionCode = 0x3E;
                s.text = KeywordToken("return") + ";";
            } else if ((s.IsForwardJump() && s.endOffset > loop.end + 5) || (s.IsBackwardJump() && outerStart)) {
                s.actionCode = 1;
                s.text = CommentToken("// Jump to " + std::to_string(s.endOffset) +
                                      (s.IsForwardJump() ? " (leaves this loop and the block around it)"
                                                         : " (back to the start of a loop around this one)"));
            } else if (s.IsForwardJump() && s.endOffset > loop.end) {
                SetStatementKind(s, 0x89);
            } else if (s.IsForwardJump()) {
                Pos t = FindStatementFrom(j, s.endOffset);
                while (t != list_.end() && (*t)->kind == 0) {
                    if (scanBudget_ == 0) break;
                    --scanBudget_;
                    ++t;
                }
                if (t != list_.end() && (*t)->offset == loop.end) SetStatementKind(s, 0x8A);
            } else if (s.IsBackwardJump() && s.endOffset <= loop.start && !loop.testLast) {
                SetStatementKind(s, 0x8A);
            }
        }
        if (s.blockEnd != 0 && s.kind != 0x8B) loops.push_back({s.offset, s.blockEnd, s.kind == 0x82});
    }
}

// ---- if and else --------------------------------------------------------------------------------

void CSWFActionDecompiler::BuildIfElse() {
    for (Pos i = list_.begin(); i != list_.end(); ++i) {
        CSWFStatement& s = **i;
        if (s.actionCode != 0x9D || !s.IsForwardJump()) continue;
        const Pos t = FindStatementFrom(i, s.endOffset);
        if (t == list_.end()) continue;
        const int64_t target = s.endOffset;
        SetStatementKind(s, 0x8B);
        s.closer = Insert(t, 0x8E, 0, target - 1, CommentToken("// end if"), target)->get();
        s.blockEnd = static_cast<int32_t>(target);
    }
    std::vector<CSWFStatement*> open;
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    for (Pos j = list_.begin(); j != list_.end(); ++j) {
        CSWFStatement& s = **j;
        while (!open.empty() && open.back()->closer->offset <= s.offset) open.pop_back();
        if (s.kind == 0x8B && s.closer) {
            if (!open.empty() && s.closer->offset > open.back()->closer->offset) {
                dropped_.push_back(&s);
                s.kind = 0;
                s.closer->kind = 0;
            } else {
                open.push_back(&s);
            }
            continue;
        }
        if (s.actionCode != 0x99 || int64_t{s.endOffset} <= int64_t{s.offset} + 5 || open.empty()) continue;
        const Pos c = std::next(j);
        if (c == list_.end() || c->get() != open.back()->closer) continue;
        CSWFStatement* ifStatement = open.back();
        open.pop_back();
        bool convert;
        if (open.empty()) {
            convert = f.StripSpans(ifStatement->closer->text).rfind("// end else if", 0) != 0;
        } else {
            convert = s.endOffset <= int64_t{open.back()->closer->offset} + 1;
        }
        if (!convert) {
            dropped_.push_back(&s);
            s.kind = 0;
            continue;
        }
        const int64_t target = s.endOffset;
        SetStatementKind(s, 0x8C);
        const Pos at = FindStatementFrom(std::next(c), target);
        list_.splice(at, list_, c);
        CSWFStatement& closer = **c;
        closer.offset = static_cast<int32_t>(target - 1);
        closer.endOffset = static_cast<int32_t>(target);
        closer.text = CommentToken("// end else if");
        ifStatement->blockEnd = static_cast<int32_t>(target);
        open.push_back(ifStatement);
    }
}

void CSWFActionDecompiler::MergeElseIf() {
    for (Pos e = list_.begin(); e != list_.end(); ++e) {
        CSWFStatement& s = **e;
        if (s.kind != 0x8C) continue;
        Pos i = std::next(e);
        while (i != list_.end() && (*i)->kind == 0) ++i;
        if (i == list_.end() || (*i)->kind != 0x8B || (*i)->blockEnd != s.endOffset) continue;
        s.kind = 0;
        SetStatementKind(**i, 0x8D);
        for (Pos c = FindStatementFrom(e, int64_t{s.endOffset} - 1); c != list_.end(); ++c) {
            if (scanBudget_ == 0) break;
            --scanBudget_;
            if ((*c)->kind == 0x8E) {
                (*c)->kind = 0;
                break;
            }
        }
    }
}

// ---- small rewrites -------------------------------------------------------------------------------

void CSWFActionDecompiler::FoldIncrementsAndSequences() {
    for (Pos p = list_.begin(); p != list_.end(); ++p) {
        CSWFStatement& s = **p;
        const auto& ops = s.operands;
        if (s.actionCode == 0x1D && ops.size() >= 2 && ops[0] && ops[1] &&
            (ops[1]->op == kOpIncrement || ops[1]->op == kOpDecrement)) {
            // Only `i = ++i;` folds; a statement the walk already printed as `i++;` stays.
            if (ops[1]->child1 && ops[1]->child1->text == ops[0]->text && s.text.rfind(ops[0]->text + " = ", 0) == 0) {
                s.text = ops[1]->text + ";";
            }
            continue;
        }
        if (s.actionCode == 0x4F && ops.size() >= 3 && ops[0] && ops[1] && ops[2] &&
            (ops[2]->op == kOpIncrement || ops[2]->op == kOpDecrement)) {
            const std::string path = ops[1]->IsIdentifierLiteral() ? ops[0]->ValueText() + "." + ops[1]->ValueText()
                                                                   : ops[0]->ValueText() + "[" + ops[1]->text + "]";
            if (ops[2]->child1 && ops[2]->child1->text == path) s.text = ops[2]->text + ";";
            continue;
        }
        if (!IsParenthesizedAssignment(s)) continue;
        std::string joined = s.text.substr(1, s.text.size() - 3);
        Pos q = std::next(p);
        for (; q != list_.end() && IsParenthesizedAssignment(**q); ++q) {
            joined += ", " + (*q)->text.substr(1, (*q)->text.size() - 3);
            (*q)->kind = 0;
            (*q)->actionCode = 0;
            if (joined.size() > kMaxExpressionText) break;
        }
        s.text = "(" + joined + ");";
        if (q != list_.end()) p = std::prev(q);
        else break;
    }
}

void CSWFActionDecompiler::MergeGotoAndPlay() {
    for (Pos g = list_.begin(); g != list_.end(); ++g) {
        CSWFStatement& s = **g;
        if (s.actionCode != 0x81 && s.actionCode != 0x9F && s.actionCode != 0x8C) continue;
        const Pos p = std::next(g);
        if (p == list_.end() || (*p)->actionCode != 0x06 || s.operands.empty() || !s.operands[0]) continue;
        const CSWFOperand& frame = *s.operands[0];
        const bool literal = frame.type == kTypeString && (frame.flags & (kFlagName | kFlagOperator)) == 0;
        const std::string text = literal ? StringToken(frame.text) : frame.text;
        s.text = KeywordToken("gotoAndPlay") + "(" + text + ");";
        (*p)->kind = 0;
        (*p)->actionCode = 0;
        (*p)->text.clear();
    }
}

void CSWFActionDecompiler::CloseOpenTargets() {
    int64_t targets = 0;
    int64_t frames = 0;
    for (const auto& s : list_) {
        if (s->actionCode == 0x8B || s->actionCode == 0x20) targets += s->kind == 0x9C ? 1 : -1;
        if (s->kind == 0x98) ++frames;
        if (s->kind == 0x99) --frames;
    }
    for (int64_t k = 0; k < targets; ++k) Insert(list_.end(), 0x9D, 0x8B, int64_t{pos_} - 1, "// End of TellTarget", pos_);
    for (int64_t k = 0; k < frames; ++k) Insert(list_.end(), 0x99, 0, int64_t{pos_} - 1, "// End of ifFrameLoaded", pos_);
}

// ---- block order ----------------------------------------------------------------------------------

void CSWFActionDecompiler::RepairBlockOrder() {
    // Every step either moves on to the next statement or pops the stack, and pushes happen only
    // when moving on, so the walk ends after at most twice as many steps as there are statements.
    std::vector<uint16_t> openers;
    Pos p = list_.begin();
    while (p != list_.end()) {
        const uint16_t kind = (*p)->kind;
        if (CSWFStatement::IsOpener(kind) && !CSWFStatement::IsCloser(kind)) {
            openers.push_back(kind);
            ++p;
            continue;
        }
        if (!CSWFStatement::IsCloser(kind)) {
            ++p;
            continue;
        }
        if (openers.empty()) {
            (*p)->kind = 0;
            ++p;
            continue;
        }
        const uint16_t top = openers.back();
        const uint16_t expected = CSWFStatement::CloserOf(top);
        const bool elseOfIf = (kind == 0x8C || kind == 0x8D) && (top == 0x8B || top == 0x8D);
        if (kind == expected || elseOfIf) {
            openers.pop_back();
        } else {
            Pos later = std::next(p);
            while (later != list_.end() && (*later)->kind != expected) {
                if (scanBudget_ == 0) {
                    later = list_.end();
                    break;
                }
                --scanBudget_;
                ++later;
            }
            if (later != list_.end()) {
                // Pull the expected closer forward and look at this statement again.
                list_.splice(p, list_, later);
                openers.pop_back();
                continue;
            }
        }
        if (kind == 0x8C || kind == 0x8D) openers.push_back(kind);
        ++p;
    }
}

// ---- conditional expressions (closed during the walk) ---------------------------------------------

void CSWFActionDecompiler::CloseConditionalExpressions() {
    while (!condExpressions_.empty() && condExpressions_.back().end == pos_) {
        const CondExpression x = condExpressions_.back();
        condExpressions_.pop_back();
        // Each arm's statements (made after the If) go into its value: they run only with it.
        std::vector<CSWFStatement*> arms[2];
        for (CSWFStatement* s : TakeOperandStatements(x.mark)) {
            if (s->offset <= static_cast<int64_t>(x.firstBranch)) continue;
            if (s->offset < static_cast<int64_t>(x.secondBranch)) {
                arms[0].push_back(s);
            } else if (s->offset < static_cast<int64_t>(x.end)) {
                arms[1].push_back(s);
            }
        }
        std::unique_ptr<CSWFOperand> condition =
            !x.statement->operands.empty() && x.statement->operands[0] ? x.statement->operands[0]->Clone()
                                                                      : std::make_unique<CSWFOperand>();
        if (condition->text.empty()) condition->text = "null";
        std::unique_ptr<CSWFOperand> second = PopOperand();
        std::unique_ptr<CSWFOperand> first = PopOperand();
        const std::string sides[2] = {TakeIntoOperand(arms[0], first), TakeIntoOperand(arms[1], second)};
        const auto wrap = [](const std::string& side, const std::string& value) {
            if (side == value) return "(" + side + ")";
            if (side.empty()) return "(" + value + ")";
            if (value == "undefined") return "(" + side + ")";
            return "(" + side + ", " + value + ")";
        };
        const std::string secondText = wrap(sides[1], second->text);
        const std::string firstText = wrap(sides[0], first->text);
        auto result = std::make_unique<CSWFOperand>();
        result->type = kTypeExpression;
        result->flags = kFlagOperator;
        result->op = kOpConditional;
        std::string text = condition->text + " ? " + secondText + " : " + firstText;
        if (text.size() > kMaxExpressionText) text = kTooLongText;
        result->text = std::move(text);
        second->text = secondText;
        first->text = firstText;
        result->child1 = std::move(condition);
        result->child2 = std::move(second);
        result->child3 = std::move(first);
        PushOperand(std::move(result));
    }
}
