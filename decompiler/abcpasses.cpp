// The structuring passes of the ActionScript 3 decompiler: they recognise the compiler's patterns
// for loops, for-in, switch, finally, break/continue, if/else and else-if by opcodes, offsets and
// branch targets, and mark the statements with block kinds for the printer. A pattern that is not
// recognised leaves its statements as they are ("if (c) goto T", a bare jump).

#include <algorithm>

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

}  // namespace

bool AS3MethodRun::InCode(int32_t target) const {
    return target >= 0 && static_cast<size_t>(target) <= d.Code().size();
}

void AS3MethodRun::Insert(size_t at, std::unique_ptr<CSWFStatement> s) {
    if (at > statements.size()) at = statements.size();
    statements.insert(statements.begin() + static_cast<std::ptrdiff_t>(at), std::move(s));
}

void AS3MethodRun::RunPasses() {
    LoopPass();
    ForInPass();
    SwitchPass();
    FinallyPass();
    BreakContinuePass();
    IfPass();
    ElseIfPass();
}

void AS3MethodRun::LoopPass() {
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
        OpPtr cond;
        if (jump || B.operands.empty() || !B.operands[0]) {
            cond = Make(KeywordToken("true"), 0, 5);
            cond->number = 1;
        } else {
            cond = CSWFOperand::Normalized(Copy(*B.operands[0]));
        }
        size_t c = Find(t, E.endOffset);
        while (c < b && statements[c]->kind == 0) ++c;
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
}

void AS3MethodRun::ForInPass() {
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
        CSWFStatement& A = *statements[a];
        if (A.kind != 1 || (A.actionCode != 0x61 && !AS3IsRegisterStore(A.actionCode)) || A.operands.size() != 2) {
            continue;
        }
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
        const bool each = A.operands[1]->flags == kAS3Compound;
        W.closer->kind = 0x88;
        W.closer->text = each ? "// end of for each ... in" : "// end of for ... in";
        W.kind = 0x87;
        W.text = KeywordToken("for");
        if (each) W.text.append(" ").append(KeywordToken("each"));
        W.text += " (" + A.operands[0]->text + " " + KeywordToken("in") + " " + object->text + ")";
    }
}

void AS3MethodRun::SwitchPass() {
    const std::vector<uint8_t>& code = d.Code();
    for (size_t si = 0; si < statements.size(); ++si) {
        CSWFStatement* S = statements[si].get();
        if (S->kind != 1 || S->actionCode != 0x1B || S->offset < 0) continue;
        // The case table again, from the code after the opcode byte.
        bool ok = true;
        size_t at = static_cast<size_t>(S->offset) + 1;
        const int32_t def = ReadS24At(code, at, ok);
        const uint32_t n = ReadVar(code, at, ok);
        if (!ok || at > code.size() || (static_cast<uint64_t>(n) + 1) * 3 > code.size() - at) continue;
        std::vector<int64_t> targets(static_cast<size_t>(n) + 1);
        for (auto& t : targets) t = static_cast<int64_t>(S->offset) + ReadS24At(code, at, ok);
        const int32_t E = static_cast<int32_t>(at);
        bool sane = ok;
        for (size_t i = 0; i < targets.size() && sane; ++i) {
            if (targets[i] < 0 || targets[i] > S->offset || (i && targets[i] < targets[i - 1])) sane = false;
        }
        if (!sane) continue;
        const size_t c0 = Find(0, targets[0]);
        if (c0 == 0 || c0 >= si) continue;
        CSWFStatement* J = statements[c0 - 1].get();
        if (J->kind != 1 || J->actionCode != 0x10 || !InCode(J->endOffset)) continue;
        const size_t vi = Find(0, J->endOffset);
        if (vi >= si) continue;
        CSWFStatement* V = statements[vi].get();
        if (V->kind != 1 || !AS3IsRegisterStore(V->actionCode) || V->operands.size() != 2) continue;
        if (targets.back() > V->offset) continue;

        J->kind = 0xA0;
        J->text = KeywordToken("switch") + "(" + V->operands[1]->text + ")";
        J->endOffset = E;
        J->blockEnd = S->offset;
        J->closer = S;
        S->kind = 0xA1;
        S->text = "// end switch";
        V->kind = 0;
        std::vector<std::string> values;
        for (size_t i = vi + 1; i < si && values.size() < n; ++i) {
            CSWFStatement& st = *statements[i];
            if (st.operands.empty() || !st.operands[0]) continue;
            const CSWFOperand* o = st.operands[0].get();
            if (o->op == kOpNot && o->child1) o = o->child1.get();
            if (o->child2) values.push_back(o->child2->text);
        }
        values.resize(n);
        const std::string caseWord = KeywordToken("case");
        for (uint32_t i = 0; i <= n; ++i) {
            size_t ci = Find(0, targets[i]);
            while (i < n && targets[i + 1] == targets[i]) {
                Insert(ci++, std::make_unique<CSWFStatement>(1, 0x09, static_cast<int32_t>(targets[i]),
                                                             caseWord + " " + values[i] + ":", 0));
                ++i;
            }
            const bool isDefault = targets[i] == static_cast<int64_t>(S->offset) + def;
            const std::string head = isDefault ? KeywordToken("default") + ":" : caseWord + " " + (i < n ? values[i] : "") + ":";
            size_t end = i < n ? Find(0, targets[i + 1]) : IndexOf(V);
            if (end <= ci) {
                // An empty case: its label alone.
                Insert(ci, std::make_unique<CSWFStatement>(1, 0x09, static_cast<int32_t>(targets[i]), head, 0));
                continue;
            }
            CSWFStatement* last = statements[end - 1].get();
            if (last->actionCode == 0x10 && (last->kind == 1 || last->kind == 0)) {
                last->kind = 1;
                last->text.clear();
            }
            Insert(end, std::make_unique<CSWFStatement>(isDefault ? 0xA5 : 0xA3, 0, last->offset,
                                                        isDefault ? "// end default" : "// end case", E));
            CSWFStatement* Ci = statements[ci].get();
            if (Ci->kind == 1 && Ci->actionCode == 0x09 && Ci->text == "// label") {
                Ci->kind = isDefault ? 0xA4 : 0xA2;
                Ci->text = head;
            } else {
                Insert(ci, std::make_unique<CSWFStatement>(isDefault ? 0xA4 : 0xA2, 0x09,
                                                           static_cast<int32_t>(targets[i]), head, 0));
            }
        }
        const size_t from = IndexOf(V);
        si = IndexOf(S);
        for (size_t i = from; i < si; ++i) statements[i]->actionCode = 0;
    }
}

void AS3MethodRun::FinallyPass() {
    // The compiler's copies of the caught value (the catch scope kept in a register, the value
    // stored into the catch variable) make no statements: the instructions know them.
    size_t lastFinally = SIZE_MAX;
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement& s = *statements[i];
        if (s.kind == 0x94) {
            lastFinally = i;
            continue;
        }
        if (s.kind != 1 || s.actionCode != 0x1B || lastFinally == SIZE_MAX) continue;
        for (size_t k = lastFinally + 1; k < i; ++k) {
            const bool endCatch = statements[k]->kind == 0x96;
            statements[k]->kind = 0;
            if (endCatch) break;
        }
        s.kind = 0x97;
        s.text = "// end finally";
        lastFinally = SIZE_MAX;
    }
}

void AS3MethodRun::BreakContinuePass() {
    std::vector<CSWFStatement*> blocks;
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement* s = statements[i].get();
        while (!blocks.empty() && (blocks.back()->closer == s || s->offset > blocks.back()->blockEnd)) blocks.pop_back();
        if (s->kind == 0x82 || s->kind == 0x84 || s->kind == 0x87 || (s->kind == 0xA0 && s->closer != nullptr)) {
            blocks.push_back(s);
            continue;
        }
        if (blocks.empty() || s->kind != 1 || s->actionCode != 0x10 || outside.count(s) != 0) continue;
        const CSWFStatement& block = *blocks.back();
        if (s->IsForwardJump()) {
            if (s->endOffset > block.blockEnd) {
                s->kind = 0x89;
                s->text = KeywordToken("break") + ";";
                continue;
            }
            size_t t = Find(i, s->endOffset);
            while (t < statements.size() && statements[t]->kind == 0) ++t;
            if (t < statements.size() && statements[t]->offset == block.blockEnd) {
                s->kind = 0x8A;
                s->text = KeywordToken("continue") + ";";
            }
        } else if (s->IsBackwardJump() && s->endOffset <= block.offset) {
            s->kind = 0x8A;
            s->text = KeywordToken("continue") + ";";
        }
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
        const bool leaves = open.size() >= 2 && s->endOffset - 1 > open[open.size() - 2]->closer->offset;
        if (leaves || closer->text == "// end else if") {
            s->kind = 0;
            continue;
        }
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
