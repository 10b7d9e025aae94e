// The ActionScript 3 method decompiler: one walk over a body's code that simulates the operand
// stack and turns every instruction with an effect of its own into a statement (through the
// handlers of abchandlers.cpp), folding ?: and &&/|| expressions on the way; then the structuring
// passes (abcpasses.cpp) shape the list.

#include "decompiler/abcmethod.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "decompiler/abclayout.h"
#include "decompiler/abcnames.h"
#include "decompiler/nametables.h"
#include "decompiler/textformatter.h"
#include "model/texthelpers.h"

namespace {


// Whether CSWFOperand::WrapText puts the operand's text in brackets under the precedence.
bool Wrapped(const CSWFOperand& o, int parentPrecedence, bool rightSide) {
    if (o.flags == 0) return false;
    const int p = OperatorPrecedence(o.op);
    return p > parentPrecedence || (p == parentPrecedence && rightSide);
}

// Operands of this size or more are copied without their children when duplicated.
constexpr size_t kDeepCopyLimit = 4096;

// The text a run's operands and statements may take in all: a fixed allowance and more for
// longer code.
uint64_t RunTextBudget(size_t codeSize) { return (16u << 20) + 64 * static_cast<uint64_t>(codeSize); }

// Whether a line terminator or another control byte is in the text (tab, CR and LF allowed when
// `lineBreaks` is set).
bool HasControl(std::string_view s, bool lineBreaks) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x20 && !(lineBreaks && (b == '\t' || b == '\r' || b == '\n'))) return true;
        if (b == 0x7F) return true;
        // U+2028 and U+2029 end a line too.
        if (!lineBreaks && b == 0xE2 && i + 2 < s.size() && static_cast<uint8_t>(s[i + 1]) == 0x80 &&
            (static_cast<uint8_t>(s[i + 2]) == 0xA8 || static_cast<uint8_t>(s[i + 2]) == 0xA9)) {
            return true;
        }
    }
    return false;
}

// Whether "/" pattern "/" flags reads back as that regular expression: a pattern that is not
// empty, does not open a comment, holds no line end and no "/" of its own (an escaped one is
// the pattern's), and does not end inside an escape; flags of the known letters.
bool FitsRegExpLiteral(std::string_view pattern, std::string_view flags) {
    if (pattern.empty() || pattern.front() == '*' || HasControl(pattern, false)) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (++i >= pattern.size()) return false;
        } else if (pattern[i] == '/') {
            return false;
        }
    }
    return std::all_of(flags.begin(), flags.end(), [](char c) { return std::string_view("gimsx").find(c) != std::string_view::npos; });
}

// Whether the text reads back as one XML literal: a single element from its first byte to its
// last, no braces (they would be expressions inside a literal), no control byte but line breaks
// and tabs.
bool FitsXmlLiteral(std::string_view s) {
    if (s.size() < 3 || s.front() != '<' || s.back() != '>' || HasControl(s, true)) return false;
    if (s.find_first_of("{}") != std::string_view::npos) return false;
    const char first = s[1];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')) return false;
    long depth = 0;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '<') {
            if (depth == 0) return false;  // text outside the element
            ++i;
            continue;
        }
        const std::string_view rest = s.substr(i);
        size_t end;
        if (rest.starts_with("<!--")) {
            end = s.find("-->", i + 4);
            if (end == std::string_view::npos) return false;
            end += 3;
        } else if (rest.starts_with("<![CDATA[")) {
            end = s.find("]]>", i + 9);
            if (end == std::string_view::npos) return false;
            end += 3;
        } else if (rest.starts_with("<?")) {
            end = s.find("?>", i + 2);
            if (end == std::string_view::npos) return false;
            end += 2;
        } else {
            char quote = 0;
            end = i + 1;
            for (; end < s.size(); ++end) {
                if (quote != 0) {
                    if (s[end] == quote) quote = 0;
                } else if (s[end] == '"' || s[end] == '\'') {
                    quote = s[end];
                } else if (s[end] == '>') {
                    break;
                } else if (s[end] == '<') {
                    return false;
                }
            }
            if (end >= s.size()) return false;
            if (s[i + 1] == '/') {
                --depth;
            } else if (s[end - 1] != '/') {
                ++depth;
            }
            ++end;
            if (depth < 0) return false;
        }
        if (depth == 0 && end < s.size()) return false;  // a second element or text after the first
        i = end;
    }
    return depth == 0;
}

// Whether the text is a plain identifier.
bool IsIdentifier(std::string_view s) {
    if (!CSWFOperand::StartsLikeIdentifier(s)) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    });
}

}  // namespace

std::string AS3StringLiteral(std::string_view s) {
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    std::string literal = EscapeScriptString(s, true);
    if (f.IsHtml()) literal = StringToken(f.EscapeAngles(literal));
    return literal;
}

std::string AS3NestedMark(uint32_t method, std::string_view name) {
    std::string mark = std::string(kAS3MarkHead) + AS3NumberText(method);
    if (!name.empty()) mark.append(":").append(name);
    return mark + std::string(kAS3MarkSeparator);
}

bool AS3IsNestedMark(std::string_view text) {
    const size_t head = kAS3MarkHead.size();
    const size_t tail = kAS3MarkSeparator.size();
    if (text.size() <= head + tail || !text.starts_with(kAS3MarkHead) || !text.ends_with(kAS3MarkSeparator)) return false;
    std::string_view digits = text.substr(head, text.size() - head - tail);
    // A function expression's own name follows its method after ":" (a name holds no control byte).
    const size_t named = digits.find(':');
    if (named != std::string_view::npos) {
        const std::string_view name = digits.substr(named + 1);
        if (name.empty() || std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x21; })) {
            return false;
        }
        digits = digits.substr(0, named);
    }
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool AS3IsRegisterStore(uint16_t op) { return op == 0x63 || (op >= 0xD4 && op <= 0xD7); }

AS3MethodRun::AS3MethodRun(CAS3Decompiler& dec)
    : d(dec),
      abc(dec.Tables()),
      // Texts replaced by others stay in the arena until the run ends, so it takes at most one
      // budget of them; past that, texts go to the heap and are freed one by one.
      texts(RunTextBudget(dec.Code().size())),
      kwIf(KeywordToken("if")),
      kwVar(KeywordToken("var")),
      kwReturn(KeywordToken("return")),
      operandStatements(dec.Code().size()),
      finallyScans(dec.Code().size()) {
    textBudget = RunTextBudget(d.Code().size());
    // About one statement per few bytes of code: the list is sized once for a usual body (a
    // large one still grows it as it goes).
    const size_t code = d.Code().size();
    statements.reserve(std::min<size_t>(code / 8 + 4, 1024));
}

AS3MethodRun::~AS3MethodRun() = default;

OpPtr AS3MethodRun::Copy(const CSWFOperand& o) {
    if (o.text.size() < kDeepCopyLimit) return o.Clone();
    OpPtr c = Make(o.text, o.flags, o.type);
    c->op = o.op;
    c->number = o.number;
    c->typeName = o.typeName;
    return c;
}

CSWFStatement* AS3MethodRun::AddStatement(uint16_t kind, uint16_t opcode, int32_t offset, CNodeText text,
                                          int32_t target) {
    if (!Spend(text.size())) text = "...";
    statements.push_back(std::make_unique<CSWFStatement>(kind, opcode, offset, std::string_view(), target));
    statements.back()->text = std::move(text);
    depthAtLast = stack.size();
    handlerPrologue = false;
    return statements.back().get();
}

size_t AS3MethodRun::Find(size_t from, int64_t offset, bool last) const {
    const size_t n = statements.size();
    if (from > n) from = n;
    auto it = std::lower_bound(statements.begin() + static_cast<std::ptrdiff_t>(from), statements.end(), offset,
                               [](const std::unique_ptr<CSWFStatement>& s, int64_t v) { return s->offset < v; });
    size_t i = static_cast<size_t>(it - statements.begin());
    if (last && i < n && statements[i]->offset == offset) {
        while (i + 1 < n && statements[i + 1]->offset == offset) ++i;
    }
    return i;
}

size_t AS3MethodRun::IndexOf(const CSWFStatement* s) const {
    size_t i = Find(0, s->offset);
    while (i < statements.size() && statements[i].get() != s) ++i;
    return i;
}

const std::string& AS3MethodRun::NameOf(uint32_t multiname) {
    // A spelling does not change once made (the first spelling settles a class's imports).
    const uint64_t key = ((cls != nullptr ? static_cast<uint64_t>(cls->index) + 1 : 0) << 32) | multiname;
    auto cached = abc.spelledNames.find(key);
    if (cached != abc.spelledNames.end()) return cached->second;
    return abc.spelledNames.emplace(key, SpellName(multiname)).first->second;
}

std::string AS3MethodRun::SpellName(uint32_t multiname) {
    // Names looked up in a namespace set, or qualified by a private, internal or user namespace,
    // are written as the code spells them: by their short name.
    const AS3Multiname& m = abc.MultinameAt(multiname);
    switch (m.kind) {
        case 0x09: case 0x0E: case 0x1B: case 0x1C: case 0x0F: case 0x10: case 0x11: case 0x12:
            return ShortName(abc, multiname);
        case 0x07: case 0x0D:
            if (abc.NamespaceAt(m.ns).kind != 0x16) {
                // A namespace the source declares keeps qualifying the name: another namespace's
                // member of that name is another member.
                const std::string qualifier = NamespaceQualifier(abc, multiname);
                if (!qualifier.empty()) return qualifier + "::" + ShortName(abc, multiname);
                return ShortName(abc, multiname);
            }
            break;
        default: break;
    }
    if (cls != nullptr) return ClassRefName(abc, *cls, multiname);
    return FullName(abc, multiname);
}

AS3MethodRun::Local* AS3MethodRun::LocalAt(uint32_t n) {
    if (n < locals.size()) return &locals[n];
    auto it = extraLocals.find(n);
    if (it == extraLocals.end()) {
        // Registers past the body's count get their name when first used; nothing dense is made.
        if (extraLocals.size() > 65536) return nullptr;
        Local l;
        l.name = "_loc_" + AS3NumberText(n);
        it = extraLocals.emplace(n, std::move(l)).first;
    }
    return &it->second;
}

OpPtr AS3MethodRun::GetLocal(uint32_t n) {
    Local* l = LocalAt(n);
    if (l != nullptr && l->value) return Copy(*l->value);
    OpPtr o = l != nullptr ? Make(l->name, kAS3Register, kAS3TypeAny) : Make("_loc_" + AS3NumberText(n), kAS3Register, kAS3TypeAny);
    o->number = n;
    return o;
}

std::string AS3MethodRun::Join(std::vector<OpPtr>& items, const char* sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += sep;
        out += items[i]->text;
    }
    return out;
}

std::vector<OpPtr> AS3MethodRun::PopArgs(uint32_t count) {
    // A count larger than the stack takes what is there: the missing values never existed.
    const size_t n = std::min<size_t>(count, stack.size());
    std::vector<OpPtr> args(n);
    for (size_t i = n; i-- > 0;) args[i] = Pop();
    return args;
}

void AS3MethodRun::AppendArgs(std::string& out, std::vector<OpPtr>& args) {
    // "(" the texts joined by ", " ")", sized once; "(...)" when the budget is spent.
    size_t size = 2;
    for (size_t i = 0; i < args.size(); ++i) size += args[i]->text.size() + (i ? 2 : 0);
    if (!Spend(size)) {
        out.append("(...)");
        return;
    }
    out.reserve(out.size() + size);
    out += '(';
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out.append(", ");
        out.append(args[i]->text);
    }
    out += ')';
}

CNodeText AS3MethodRun::CallText(std::string_view head, std::vector<OpPtr>& args) {
    size_t size = 2;
    for (size_t i = 0; i < args.size(); ++i) size += args[i]->text.size() + (i ? 2 : 0);
    if (!Spend(size)) return AS3Concat({head, "(...)"});
    return CNodeText::Filled(head.size() + size, [&](char* p) {
        auto put = [&p](std::string_view part) {
            std::memcpy(p, part.data(), part.size());
            p += part.size();
        };
        put(head);
        *p++ = '(';
        for (size_t i = 0; i < args.size(); ++i) {
            if (i) put(", ");
            put(args[i]->text);
        }
        *p = ')';
    });
}

OpPtr AS3MethodRun::Compound(uint8_t op, OpPtr left, OpPtr right) {
    auto o = Make(std::string(), kAS3Compound, kAS3TypeAny);
    o->op = op;
    if (op == kOpSubtract && left->text == "0") {
        // (A negative number negated is bracketed: "--1" would count.)
        const std::string negated = right->WrapText(2, false);
        o->text = negated.starts_with("-") ? "-(" + negated + ")" : "-" + negated;
    } else {
        const int p = OperatorPrecedence(op);
        const bool wrapLeft = Wrapped(*left, p, false);
        const bool wrapRight = Wrapped(*right, p, true);
        const size_t size = left->text.size() + right->text.size() + (wrapLeft ? 2 : 0) + (wrapRight ? 2 : 0) + 16;
        if (!Spend(size)) {
            o->text = "...";
            return o;
        }
        o->text = CNodeText::Concat({wrapLeft ? "(" : "", left->text, wrapLeft ? ")" : "", " ", OperatorText(op), " ",
                                     wrapRight ? "(" : "", right->text, wrapRight ? ")" : ""});
    }
    o->child2 = std::move(left);
    o->child1 = std::move(right);
    return o;
}

OpPtr AS3MethodRun::Prefix(uint8_t op, const char* sign, OpPtr x) {
    const bool wrap = Wrapped(*x, 2, false);
    auto o = Make(AS3Concat({sign, wrap ? "(" : "", x->text, wrap ? ")" : ""}), kAS3Compound, kAS3TypeAny);
    o->op = op;
    if (!Spend(o->text.size())) o->text = "...";
    o->child1 = std::move(x);
    return o;
}

void AS3MethodRun::Binary(uint8_t op) {
    OpPtr right = Pop();
    OpPtr left = Pop();
    Push(Compound(op, std::move(left), std::move(right)));
}

AS3MethodRun::RuntimeParts AS3MethodRun::PopRuntime(uint32_t multiname) {
    RuntimeParts parts;
    const AS3Multiname& m = abc.MultinameAt(multiname);
    if (m.flags & kMnRuntimeName) parts.name = Pop();
    if (m.flags & kMnRuntimeNamespace) parts.ns = Pop();
    return parts;
}

CNodeText AS3MethodRun::Member(uint32_t multiname, const CSWFOperand* receiver, RuntimeParts& rt, bool super) {
    const bool isThis = receiver != nullptr && receiver->text == "this";
    const std::string* spelled;
    if (isThis) {
        auto cached = abc.thisMemberNames.find(multiname);
        if (cached == abc.thisMemberNames.end()) {
            const std::string qualifier = NamespaceQualifier(abc, multiname);
            cached = abc.thisMemberNames
                         .emplace(multiname, qualifier.empty() ? ShortName(abc, multiname)
                                                               : qualifier + "::" + ShortName(abc, multiname))
                         .first;
        }
        spelled = &cached->second;
    } else {
        spelled = &NameOf(multiname);
    }
    const std::string& name = *spelled;
    // The receiver as written before the member: none, "super", or its text (in brackets when
    // it is an operator expression).
    std::string_view recv;
    bool bracketed = false;
    if (super) {
        recv = "super";
    } else if (receiver != nullptr && !(receiver->flags & kAS3ScopeLookup) && !receiver->text.empty()) {
        // The catch variable is the one slot of its catch scope: read and written by its name.
        if ((receiver->flags & kAS3CatchScope) && !rt.name && !rt.ns && !name.empty() && CatchVariable(*receiver) == name) {
            return CNodeText(name);
        }
        recv = receiver->text;
        // An operator expression, a function expression (written out in full) or an object
        // literal is bracketed.
        bracketed = ((receiver->flags & kAS3Compound) && receiver->op != kOpNone) ||
                    (receiver->op != kOpNone && receiver->prefix == 0) || AS3IsNestedMark(receiver->text) ||
                    receiver->text.starts_with("{");
    }
    auto withReceiver = [&](std::string_view between, std::string_view tail, std::string_view end) {
        return CNodeText::Concat({bracketed ? "(" : "", recv, bracketed ? ")" : "", between, tail, end});
    };
    if (rt.name) {
        if (recv.empty()) return rt.name->text;  // a scope lookup by a computed name
        return withReceiver("[", rt.name->text, "]");
    }
    if (rt.ns) {
        // A namespace the source names qualifies the name; any other value is bracketed, and a
        // member of an object is then reached through a QName (".(" would open a filter).
        const std::string_view ns = rt.ns->text;
        if (IsIdentifier(ns)) {
            return recv.empty() ? CNodeText::Concat({ns, "::", name}) : withReceiver(".", ns, AS3Concat({"::", name}));
        }
        if (recv.empty()) return CNodeText::Concat({"(", ns, ")::", name});
        return withReceiver("[", AS3Concat({KeywordToken("new"), " QName(", ns, ", ", AS3StringLiteral(name), ")"}), "]");
    }
    if (!recv.empty()) {
        std::string_view member = name;
        if (member.empty()) member = "*";
        if (member == "@") member = "@*";
        return withReceiver(".", member, std::string_view());
    }
    return CNodeText(name);
}

CSWFStatement* AS3MethodRun::Emit(CNodeText text) {
    return AddStatement(1, opcode, opOffset, std::move(text), 0);
}

// Names the registers of the body.
void AS3MethodRun::InitLocals(AS3ClassInfo* currentClass, const AS3MethodInfo& m) {
    cls = currentClass;
    method = &m;
    body = d.m_relaid ? d.m_relaid.get() : abc.GetBody(&m);
    // The script whose global object the code reaches: the one it initialises, or the only one.
    script = nullptr;
    for (const AS3ScriptInfo& sc : abc.scripts) {
        if (sc.init == m.index) script = &sc;
    }
    // A function or class of a script reaches that script's global object.
    if (script == nullptr) script = abc.currentScript;
    if (script == nullptr && abc.scripts.size() == 1) script = &abc.scripts[0];
    const uint32_t count = body != nullptr ? body->localCount : 0;
    const uint32_t params = static_cast<uint32_t>(m.paramTypes.size());
    // The table holds the registers the body declares, at most one per byte of code or parameter.
    const size_t dense = std::min<size_t>(count, static_cast<size_t>(params) + 2 + d.Code().size());
    locals.clear();
    locals.resize(dense);
    for (size_t n = 0; n < dense; ++n) locals[n].name = "_loc_" + AS3NumberText(n);
    auto at = [&](uint32_t n) -> Local* { return LocalAt(n); };
    if (Local* self = at(0)) {
        self->name = "this";
        if (m.isStatic && cls != nullptr) {
            const std::string name = ShortName(abc, cls->name);
            if (!name.empty()) self->name = name;
        }
        self->declared = true;
    }
    for (uint32_t i = 0; i < params; ++i) {
        if (Local* p = at(i + 1)) {
            p->name = ParamName(abc, m, i);
            p->declared = true;
        }
    }
    if (m.flags & (kMethodNeedRest | kMethodNeedArguments)) {
        if (Local* p = at(params + 1)) {
            p->name = (m.flags & kMethodNeedRest) ? "args" : "arguments";
            p->declared = true;
        }
    }
}

// The main run.
void AS3MethodRun::Run() {
    Walk();
    walked.reserve(statements.size());
    for (const auto& s : statements) walked.push_back(s.get());
    RunPasses();
    StructureLeftovers();
    DeclareLostLocals();
}

void AS3MethodRun::Walk() {
    const std::vector<uint8_t>& code = d.Code();
    const size_t size = code.size();
    d.Seek(0);
    handlerStarts.clear();
    handlerRecords.clear();
    handlerCursor.clear();
    branchDepths.clear();
    if (body != nullptr) {
        for (const AS3ExceptionInfo& e : body->exceptions) handlerStarts.push_back(static_cast<int32_t>(e.target));
        std::sort(handlerStarts.begin(), handlerStarts.end());
        for (uint32_t i = 0; i < body->exceptions.size(); ++i) handlerRecords.emplace_back(body->exceptions[i].target, i);
        std::sort(handlerRecords.begin(), handlerRecords.end());
        usedRecords.assign(body->exceptions.size(), 0);
    }
    while (d.Position() < size) {
        const int32_t pc = static_cast<int32_t>(d.Position());
        while (!catches.empty() && pc >= catches.back().end) CloseCatch(pc);
        // Records whose merge point was passed without being met can never fold.
        while (!pendingFolds.empty() && pendingFolds.back().merge < pc) pendingFolds.pop_back();
        while (!pendingFolds.empty() && pendingFolds.back().merge == pc) {
            Fold(pendingFolds.back());
            pendingFolds.pop_back();
        }
        while (!shortCircuits.empty() && shortCircuits.back().target < pc) shortCircuits.pop_back();
        while (!shortCircuits.empty() && shortCircuits.back().target == pc) {
            const uint8_t op = shortCircuits.back().op;
            const size_t statementsAt = shortCircuits.back().statementsAt;
            shortCircuits.pop_back();
            // "!(a == b)" on either side reads as "a != b" (only equalities: "!(a < b)" is not
            // "a >= b" for NaN).
            OpPtr right = Pop();
            OpPtr left = Pop();
            auto negatedEquality = [](const CSWFOperand& o) {
                return o.op == kOpNot && o.child1 &&
                       (o.child1->op == kOpEqual || o.child1->op == kOpStrictEqual ||
                        o.child1->op == kOpNotEqual || o.child1->op == kOpStrictNotEqual);
            };
            if (negatedEquality(*left)) left = CSWFOperand::Normalized(std::move(left));
            if (negatedEquality(*right)) right = CSWFOperand::Normalized(std::move(right));
            right = TakeStatementsInto(statementsAt, std::move(right));
            Push(Compound(op, std::move(left), std::move(right)));
        }
        while (!candidates.empty() && candidates.back().target < pc) candidates.pop_back();
        if (!scopesAt.empty()) {
            auto at = scopesAt.find(pc);
            if (at != scopesAt.end()) {
                if (at->second.size() != scopes.size()) scopes = std::move(at->second);
                scopesAt.erase(at);
            }
        }
        const bool handlerHere = !handlerStarts.empty() && std::binary_search(handlerStarts.begin(), handlerStarts.end(), pc);
        if (pc > 0 && !handlerHere && !stack.empty() && pendingFolds.empty() && shortCircuits.empty() &&
            (opcode == 0x10 || opcode == 0x1B || opcode == 0x47 || opcode == 0x48 || opcode == 0x03) && EnteredByJump(pc)) {
            stackCarriedOver = true;
        }
        // A handler starts with an empty scope stack (the code pushes what it needs again) and the
        // caught value alone on the operand stack.
        if (handlerHere) {
            scopes.clear();
            stack.clear();
            handlerPrologue = true;
            // Named as the variable of a catch handled here (a few records share a handler at most).
            std::string caught = "$exception";
            auto r = std::lower_bound(handlerRecords.begin(), handlerRecords.end(), std::pair<int64_t, uint32_t>(pc, 0));
            for (int looked = 0; r != handlerRecords.end() && r->first == pc && looked < 64; ++r, ++looked) {
                const AS3ExceptionInfo& e = body->exceptions[r->second];
                if (e.varName != 0) {
                    caught = NameOf(e.varName);
                    break;
                }
            }
            Push(Make(std::move(caught), kAS3Caught, kAS3TypeAny));
            ScopelessCatch(pc);
        }
        opOffset = pc;
        skip = -1;
        const uint8_t op = d.ReadU8();
        opcode = op;
        d.Dispatch(op);
        if (skip >= 0) d.Seek(static_cast<size_t>(pc) + 1 + static_cast<size_t>(skip));
    }
    // Code that runs off its end without a return still says what it called.
    opOffset = static_cast<int32_t>(size);
    while (!catches.empty() && catches.back().end <= opOffset) CloseCatch(opOffset);
    FlushLeftovers();
}

void AS3MethodRun::DeclareLostLocals() {
    const std::string var = kwVar + " ";
    auto registerStore = [](const CSWFStatement& s) {
        return s.operands.size() == 2 && s.operands[0] && s.operands[1] && (s.operands[0]->flags & kAS3Register) &&
               s.operands[0]->number >= 0;
    };
    // Most methods lose no declaration: the sets are made only for one that does.
    const auto lostStore = [&](const CSWFStatement& s) {
        return (s.kind == 0 || s.actionCode == 0) && registerStore(s) && s.text.starts_with(var);
    };
    if (std::none_of(statements.begin(), statements.end(), [&](const auto& sp) { return lostStore(*sp); })) return;
    std::set<double> lost, declared;
    for (const auto& sp : statements) {
        const CSWFStatement& s = *sp;
        if (!registerStore(s) || !s.text.starts_with(var)) continue;
        if (s.kind == 0 || s.actionCode == 0) {
            lost.insert(s.operands[0]->number);
        } else {
            declared.insert(s.operands[0]->number);
        }
    }
    for (const double n : declared) lost.erase(n);
    if (lost.empty()) return;
    const std::string in = " " + KeywordToken("in") + " ";
    for (size_t i = 0; i < statements.size(); ++i) {
        CSWFStatement& s = *statements[i];
        if (s.kind == 0x87) {
            // A for-in or for-each head: its variable's store, taken by the loop pass, follows it
            // (after the loop's label); the head declares the variable.
            for (size_t k = i + 1; k < statements.size() && k <= i + 4; ++k) {
                const CSWFStatement& a = *statements[k];
                if (a.kind == 1 && a.actionCode == 0x09) continue;
                if (a.kind != 0) break;
                if (!registerStore(a)) continue;
                const CSWFOperand& variable = *a.operands[0];
                const std::string named = AS3Concat({" (", variable.text, in});
                const size_t at = s.text.view().find(named);
                if (lost.count(variable.number) != 0 && at != std::string_view::npos) {
                    const std::string_view text = s.text.view();
                    s.text = AS3Concat({text.substr(0, at), " (", kwVar, " ", variable.text, ":",
                                        a.operands[1]->TypeName(), text.substr(at + 2 + variable.text.size())});
                    lost.erase(variable.number);
                }
                break;
            }
            if (lost.empty()) return;
            continue;
        }
        if (s.kind != 1 || s.actionCode == 0 || !registerStore(s) || lost.count(s.operands[0]->number) == 0) continue;
        const CSWFOperand& target = *s.operands[0];
        const CSWFOperand& value = *s.operands[1];
        if (s.text != AS3Concat({target.text, " = ", value.text})) continue;
        lost.erase(target.number);
        s.text = AS3Concat({kwVar, " ", target.text, ":", value.TypeName(), " = ", value.text});
        if (lost.empty()) return;
    }
}

void AS3MethodRun::Fold(const PendingFold& f) {
    const size_t branch = Find(0, f.branchOffset);
    const size_t mid = Find(branch, f.jumpOffset);
    const size_t end = statements.size();
    auto collect = [&](size_t from, size_t to) {
        std::string texts;
        bool any = false;
        for (size_t i = from; i < to && i < end; ++i) {
            CSWFStatement& s = *statements[i];
            // A declaration alone ("var x:T", left by a store folded into an operand) does
            // nothing where it stands: it stays there.
            if (s.kind == 0 || &s == f.branch || IsDeclarationOnly(s)) continue;
            // Jumps and labels inside an arm are control flow, not values.
            if (s.text.rfind("//", 0) == 0) continue;
            std::string t = s.text;
            if (t.size() >= 2 && t.front() == '(' && t.back() == ')') t = t.substr(1, t.size() - 2);
            if (any) texts += ", ";
            texts += t;
            any = true;
            s.kind = 0;
        }
        return std::make_pair(any, texts);
    };
    auto first = collect(branch + 1, mid);
    auto second = collect(mid, end);
    OpPtr v2 = Pop();
    OpPtr v1 = Pop();
    auto arm = [](const std::pair<bool, std::string>& texts, const CSWFOperand& value) {
        if (!texts.first) return "(" + value.text + ")";
        if (texts.second == value.text || value.text == "undefined") return "(" + texts.second + ")";
        return "(" + texts.second + ", " + value.text + ")";
    };
    OpPtr cond = ChainedCondition(f, branch);
    if (cond) {
        // Made of the tests before the branch as well, which it consumed.
    } else if (f.branch != nullptr && !f.branch->operands.empty() && f.branch->operands[0]) {
        cond = CSWFOperand::Normalized(CSWFOperand::Negated(Copy(*f.branch->operands[0])));
    } else {
        cond = Make("true", 0, 5);
    }
    std::string text = cond->WrapText(14, false) + " ? " + arm(first, *v1) + " : " + arm(second, *v2);
    if (!Spend(text.size())) text = "...";
    auto o = Make(std::move(text), kAS3Compound, kAS3TypeAny);
    o->op = kOpConditional;
    Push(std::move(o));
}

OpPtr AS3MethodRun::NotOf(OpPtr x) {
    if ((x->op == kOpLogicalAnd || x->op == kOpLogicalOr) && x->child1 && x->child2) {
        // !(a && b) is !a || !b (the compound keeps its right operand first).
        const uint8_t op = x->op == kOpLogicalAnd ? kOpLogicalOr : kOpLogicalAnd;
        OpPtr left = NotOf(std::move(x->child2));
        OpPtr right = NotOf(std::move(x->child1));
        return Compound(op, std::move(left), std::move(right));
    }
    return CSWFOperand::Normalized(CSWFOperand::Negated(std::move(x)));
}

OpPtr AS3MethodRun::ChainedCondition(const PendingFold& f, size_t branch) {
    if (f.branch == nullptr || !f.branch->IsConditionalBranch() || f.branch->operands.empty() || !f.branch->operands[0] ||
        branch >= statements.size() || statements[branch].get() != f.branch) {
        return nullptr;
    }
    auto depthAt = [&](int32_t offset) -> std::optional<size_t> {
        const auto it = std::lower_bound(branchDepths.begin(), branchDepths.end(), std::make_pair(offset, size_t{0}));
        if (it == branchDepths.end() || it->first != offset) return std::nullopt;
        return it->second;
    };
    const std::optional<size_t> depth = depthAt(f.branch->offset);
    if (!depth) return nullptr;
    // Each test branches when its condition holds and runs on into the next test otherwise;
    // the last runs on into the first arm (whenTrue), the second arm starts after the jump.
    const int64_t whenTrue = static_cast<int64_t>(f.branch->offset) + 4;
    const int64_t whenFalse = static_cast<int64_t>(f.jumpOffset) + 4;
    std::vector<CSWFStatement*> chain{f.branch};
    constexpr size_t kMostTests = 64;
    for (size_t j = branch; j-- > 0 && chain.size() < kMostTests;) {
        CSWFStatement& s = *statements[j];
        if (s.kind == 0) continue;
        if (!s.IsConditionalBranch() || s.operands.empty() || !s.operands[0] || depthAt(s.offset) != depth) break;
        const int64_t t = s.endOffset;
        bool fits = t == whenTrue || t == whenFalse || t == static_cast<int64_t>(s.offset) + 4;
        for (const CSWFStatement* c : chain) fits = fits || t == static_cast<int64_t>(c->offset) + 4;
        if (!fits) break;
        chain.insert(chain.begin(), &s);
    }
    if (chain.size() < 2) return nullptr;
    // The tests after the first are entered only from the tests before them, at their start.
    const CodeScan& scan = Scan();
    if (scan.unreadable) return nullptr;
    for (size_t k = 1; k < chain.size(); ++k) {
        const int64_t lo = static_cast<int64_t>(chain[k - 1]->offset) + 4, hi = static_cast<int64_t>(chain[k]->offset) + 4;
        for (auto it = std::lower_bound(scan.targets.begin(), scan.targets.end(), std::make_pair(lo, INT64_MIN));
             it != scan.targets.end() && it->first < hi; ++it) {
            const bool fromChain = std::any_of(chain.begin(), chain.end(), [&](const CSWFStatement* c) {
                return static_cast<int64_t>(c->offset) == it->second;
            });
            if (it->first != lo || !fromChain) return nullptr;
        }
        const auto h = std::lower_bound(handlerStarts.begin(), handlerStarts.end(), lo);
        if (h != handlerStarts.end() && *h < hi) return nullptr;
    }
    // "if (c) goto target" running on into fall; two in a row read as one: with the same
    // target, c1 || c2; the first going where the second runs on, !c1 && c2.
    struct Test {
        OpPtr c;
        int64_t target, fall;
    };
    std::vector<Test> tests;
    for (const CSWFStatement* c : chain) {
        tests.push_back({Copy(*c->operands[0]), c->endOffset, static_cast<int64_t>(c->offset) + 4});
    }
    for (bool merged = true; merged && tests.size() > 1;) {
        merged = false;
        for (size_t i = 0; i + 1 < tests.size(); ++i) {
            const int64_t start = tests[i].fall;  // where the second test starts
            bool enteredElsewhere = false;
            for (size_t k = 0; k < tests.size(); ++k) enteredElsewhere = enteredElsewhere || (k != i && tests[k].target == start);
            if (enteredElsewhere) continue;
            OpPtr joined;
            if (tests[i].target == tests[i].fall) {
                // Both ways lead to the next test.
                tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
            if (tests[i].target == tests[i + 1].target) {
                joined = Compound(kOpLogicalOr, std::move(tests[i].c), std::move(tests[i + 1].c));
            } else if (tests[i].target == tests[i + 1].fall) {
                joined = Compound(kOpLogicalAnd, NotOf(std::move(tests[i].c)), std::move(tests[i + 1].c));
            } else {
                continue;
            }
            tests[i + 1].c = std::move(joined);
            tests.erase(tests.begin() + static_cast<std::ptrdiff_t>(i));
            merged = true;
            break;
        }
    }
    if (tests.size() != 1 || tests[0].target != whenFalse) return nullptr;
    for (CSWFStatement* c : chain) c->kind = 0;
    return NotOf(std::move(tests[0].c));
}

// ---------------------------------------------------------------------------------------------
// What the instruction handlers (abchandlers.cpp) share: register stores and counts, branches,
// the switch, slot names, catch blocks.

void AS3MethodRun::SetLocal(uint32_t n) {
    OpPtr value = Pop();
    Local* l = LocalAt(n);
    if (l == nullptr) return;
    if (temp.storeOffset == opOffset && temp.reg == n) {
        // The compiler's copy of a value stored next: the register stands for that value.
        temp.storeOffset = -1;
        temp.bound = true;
        value->flags &= static_cast<uint16_t>(~kAS3CallResult);
        l->value = std::move(value);
        return;
    }
    // The caught value kept in a register by a handler that makes no catch scope: the register
    // reads as the catch variable in the block.
    if ((value->flags & kAS3Caught) && opOffset == caughtStoreAt && n == caughtStoreRegister && !catches.empty()) {
        caughtStoreAt = -1;
        catches.back().caughtRegister = n;
        l->value = std::move(value);
        return;
    }
    // The activation, a catch scope, an object found on the scope chain (and any value that
    // prints nothing) is what the register stands for: its members read as the names they are.
    if (value->flags & (kAS3Suppressed | kAS3Activation | kAS3CatchScope | kAS3ScopeLookup)) {
        l->value = std::move(value);
        return;
    }
    l->value.reset();
    const bool counts = (value->op == kOpIncrement || value->op == kOpDecrement) && value->child1 &&
                        (value->child1->flags & kAS3Register) && value->child1->number == n;
    // Stored, read back at once and given back: the value only passes through the register.
    if (!counts && PassesThroughRegister(n)) {
        l->name = "_loc_" + AS3NumberText(n);
        if (kept.storeOffset == opOffset) {
            kept.storeOffset = -1;
            kept.values.clear();
        }
        Push(std::move(value));
        return;
    }
    // The old value kept in a compiler temporary read right after: "i++" stands where it is read.
    if (counts && CountsIntoTemporary(n, value->op == kOpIncrement)) return;
    AfterStore(l->name, *value);
    if (counts) {
        // The register's old value read just before ("dup" of it below the increment): "i++".
        if (CountsRead(n, value->op == kOpIncrement)) return;
        CSWFStatement* s =
            AddStatement(1, opcode, opOffset, AS3Concat({l->name, value->op == kOpIncrement ? "++" : "--"}), 0);
        ReadKeptCopyAs(l->name, *value, n);
        auto reg = Make(l->name, kAS3Register, kAS3TypeAny);
        reg->number = n;
        s->operands.reserve(2);
        s->operands.push_back(std::move(reg));
        s->operands.push_back(std::move(value));
        return;
    }
    CNodeText text;
    if (!l->declared) {
        l->declared = true;
        const std::string type = value->TypeName();
        text = AS3Concat({kwVar, " ", l->name, ":", type, " = ", value->text});
    } else {
        text = AS3Concat({l->name, " = ", value->text});
    }
    CSWFStatement* s = AddStatement(1, opcode, opOffset, std::move(text), 0);
    ReadKeptCopyAs(l->name, *value, n);
    auto reg = Make(l->name, kAS3Register, kAS3TypeAny);
    reg->number = n;
    s->operands.reserve(2);
    s->operands.push_back(std::move(reg));
    s->operands.push_back(std::move(value));
}

bool AS3MethodRun::CountsRead(uint32_t n, bool increment) {
    if (stack.empty()) return false;
    const Local* l = LocalAt(n);
    const CSWFOperand& top = *stack.back();
    if (l == nullptr || !(top.flags & kAS3Register) || top.op != kOpNone || top.number != n || top.text != l->name) {
        return false;
    }
    // A count whose value is dropped still counts: it is written as a statement then. The value
    // keeps the read's type.
    auto o = Make(AS3Concat({l->name, increment ? "++" : "--"}), kAS3CallResult, top.type);
    o->op = increment ? kOpIncrement : kOpDecrement;
    o->prefix = 0;
    o->child1 = std::move(stack.back());
    stack.back() = std::move(o);
    return true;
}

void AS3MethodRun::Branch(uint8_t op) {
    const int32_t off = d.ReadS24();
    const int64_t target = static_cast<int64_t>(d.Position()) + off;
    OpPtr cond;
    if (op == 0x11 || op == 0x12) {
        cond = Pop();
        if (op == 0x12) cond = CSWFOperand::Negated(std::move(cond));
    } else {
        uint8_t cmp = kOpEqual;
        bool negate = false;
        switch (static_cast<AbcOp>(op)) {
            case AbcOp::IfNlt: cmp = kOpLess; negate = true; break;
            case AbcOp::IfNle: cmp = kOpLessEqual; negate = true; break;
            case AbcOp::IfNgt: cmp = kOpGreater; negate = true; break;
            case AbcOp::IfNge: cmp = kOpGreaterEqual; negate = true; break;
            case AbcOp::IfEq: cmp = kOpEqual; break;
            case AbcOp::IfNe: cmp = kOpEqual; negate = true; break;
            case AbcOp::IfLt: cmp = kOpLess; break;
            case AbcOp::IfLe: cmp = kOpLessEqual; break;
            case AbcOp::IfGt: cmp = kOpGreater; break;
            case AbcOp::IfGe: cmp = kOpGreaterEqual; break;
            case AbcOp::IfStrictEq: cmp = kOpStrictEqual; break;
            case AbcOp::IfStrictNe: cmp = kOpStrictEqual; negate = true; break;
            default: break;
        }
        OpPtr right = Pop();
        OpPtr left = Pop();
        cond = Compound(cmp, std::move(left), std::move(right));
        if (negate) {
            // "!(" comparison ")": kept as a not over the comparison, so the passes can turn it.
            auto n = Make(AS3Concat({"!(", cond->text, ")"}), kAS3Compound, 5);
            n->op = kOpNot;
            n->child1 = std::move(cond);
            cond = std::move(n);
        }
    }
    const bool inCode = target >= 0 && target <= static_cast<int64_t>(d.Code().size());
    const int32_t t = static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
    char digits[24];
    const auto digitsEnd = std::to_chars(digits, digits + sizeof digits, target).ptr;
    CSWFStatement* s = AddStatement(1, op, opOffset,
                                    AS3Concat({kwIf, " (", cond->text, ") goto ",
                                               std::string_view(digits, static_cast<size_t>(digitsEnd - digits))}),
                                    inCode ? t : -1);
    s->operands.push_back(std::move(cond));
    branchDepths.emplace_back(opOffset, stack.size());
    NoteScopesAt(target);
    if (!inCode) {
        outside.insert(s);
        return;
    }
    const std::vector<uint8_t>& code = d.Code();
    if (target >= 4 && target > opOffset + 4 && code[static_cast<size_t>(target) - 4] == 0x10) {
        candidates.push_back({stack.size(), t, s});
    }
}

void AS3MethodRun::Jump() {
    const int32_t off = d.ReadS24();
    const int64_t target = static_cast<int64_t>(d.Position()) + off;
    const int32_t end = static_cast<int32_t>(d.Position());
    const bool inCode = target >= 0 && target <= static_cast<int64_t>(d.Code().size());
    NoteScopesAt(target);
    if (inCode && target > end && LeadsToLookup(static_cast<size_t>(target))) {
        // The compiler's case table: each comparison pushes its case's entry and jumps to the
        // lookup, which reads it. No ?: of entries: the value goes with the jump.
        if (!candidates.empty() && candidates.back().target == end) candidates.pop_back();
        if (stack.size() > depthAtLast) Pop();
        AddStatement(1, 0x10, opOffset, "// Jump to " + AS3NumberText(target), static_cast<int32_t>(target));
        return;
    }
    if (!candidates.empty() && candidates.back().target == end) {
        const Candidate c = candidates.back();
        candidates.pop_back();
        // The first arm of a ?: leaves its value on the stack; a value the code between took
        // (a lookupswitch behind a check that left its index) makes no ?:, nor does code that
        // holds a handler (a try in a finally block, whose entry stays on the stack around it).
        const auto handler = std::upper_bound(handlerStarts.begin(), handlerStarts.end(), c.branch->offset);
        const bool holdsHandler = handler != handlerStarts.end() && *handler < opOffset;
        if (stack.size() > c.depth && inCode && target > end && !holdsHandler) {
            pendingFolds.push_back({c.branch->offset, opOffset, static_cast<int32_t>(target), c.branch});
            c.branch->kind = 0;
            if (c.branch->actionCode == 0x10 && c.branch->operands.empty()) {
                // A jump over the first arm: the compiler decided the condition; the first arm
                // never runs.
                auto always = Make(KeywordToken("true"), 0, 5);
                always->number = 1;
                c.branch->operands.push_back(std::move(always));
            }
            return;
        }
    }
    CSWFStatement* s = AddStatement(1, 0x10, opOffset, "// Jump to " + AS3NumberText(target), inCode ? static_cast<int32_t>(target) : -1);
    if (!inCode) {
        outside.insert(s);
        return;
    }
    // A jump to just after another jump may skip the first arm of a ?: whose condition the
    // compiler settled ("false ? a : b" leaves both arms and jumps over the first).
    const std::vector<uint8_t>& code = d.Code();
    if (target >= static_cast<int64_t>(end) + 4 && code[static_cast<size_t>(target) - 4] == 0x10) {
        candidates.push_back({stack.size(), static_cast<int32_t>(target), s});
    }
}

bool AS3MethodRun::LeadsToLookup(size_t at) const {
    // The registers the switch kept its value in are given back first.
    const std::vector<uint8_t>& code = d.Code();
    for (int steps = 0; at < code.size() && steps < 4 && (code[at] == 0x08 || code[at] == 0xF0); ++steps) {
        at = AS3NextInstruction(code, at);
        if (at == 0) return false;
    }
    return at < code.size() && code[at] == 0x1B;
}

void AS3MethodRun::NoteScopesAt(int64_t target) {
    // Only around exception handlers does the walk meet code whose scope stack another path
    // built; small stacks only, and a bounded number of them.
    if (handlerStarts.empty() || target <= opOffset || target > static_cast<int64_t>(d.Code().size()) || scopes.size() > 16 ||
        scopesAt.size() >= 4096) {
        return;
    }
    auto [it, made] = scopesAt.try_emplace(static_cast<int32_t>(target));
    if (!made) return;
    it->second.reserve(scopes.size());
    for (const Scope& sc : scopes) it->second.push_back({Copy(*sc.value), sc.with});
}

void AS3MethodRun::LookupSwitch() {
    OpPtr index = Pop();
    const int32_t def = d.ReadS24();
    const uint32_t count = d.ReadU30();
    const size_t left = d.Code().size() - d.Position();
    // Each case offset takes three bytes: a count the code cannot hold lists what is there.
    const uint64_t cases = std::min<uint64_t>(static_cast<uint64_t>(count) + 1, left / 3);
    std::string text = KeywordToken("switch") + "(" + index->text + ") branch count is:<" + AS3NumberText(count) + ">[";
    for (uint64_t i = 0; i < cases; ++i) {
        if (i) text += ", ";
        text += AS3NumberText(d.ReadS24());
    }
    text += "] default offset is:<" + AS3NumberText(def) + ">";
    if (cases < static_cast<uint64_t>(count) + 1) d.Seek(d.Code().size());
    CSWFStatement* s = AddStatement(1, 0x1B, opOffset, std::move(text), 0);
    s->operands.push_back(std::move(index));
}

std::string AS3MethodRun::SlotName(uint32_t id) {
    if (body != nullptr) {
        for (const AS3Trait& t : body->traits) {
            if (t.slotId == id && t.IsSlotLike()) return NameOf(t.name);
        }
    }
    return std::string();
}

bool AS3MethodRun::IsCatchScope(const CSWFOperand& o) const { return (o.flags & kAS3CatchScope) != 0; }

std::string AS3MethodRun::CatchVariable(const CSWFOperand& scope) {
    const double index = scope.number;
    if (body != nullptr && index >= 0 && index < static_cast<double>(body->exceptions.size())) {
        const AS3ExceptionInfo& e = body->exceptions[static_cast<size_t>(index)];
        if (e.varName != 0) return NameOf(e.varName);
    }
    return CurrentCatch() != nullptr ? NameOf(CurrentCatch()->varName) : std::string();
}

void AS3MethodRun::CloseCatch(int32_t offset) {
    const OpenCatch open = catches.back();
    catches.pop_back();
    if (open.caughtRegister >= 0) {
        Local* l = LocalAt(static_cast<uint32_t>(open.caughtRegister));
        if (l != nullptr && l->value && (l->value->flags & kAS3Caught)) l->value.reset();
    }
    // The jump that leaves the block for the end of its try statement is no statement of its own.
    for (size_t i = statements.size(); i-- > 0;) {
        CSWFStatement& s = *statements[i];
        if (s.kind == 0) continue;
        if (s.kind == 1 && s.actionCode == 0x10 && s.endOffset == open.end && outside.count(&s) == 0) s.kind = 0;
        break;
    }
    AddStatement(0x96, 0x5A, offset, "// end catch", 0);
}

std::string AS3MethodRun::NamespaceValue(uint32_t ns) {
    const std::string declared = NamespaceDeclaredName(abc, ns);
    if (!declared.empty()) return declared;
    return AS3Concat({KeywordToken("new"), " Namespace(", AS3StringLiteral(NamespaceName(abc, ns)), ")"});
}

std::optional<std::string> AS3MethodRun::RawString(const CSWFOperand& o) {
    if (o.flags != 0 || o.type != 0) return std::nullopt;
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    const std::string text = f.IsHtml() ? f.UnescapeAngles(f.StripSpans(o.text)) : std::string(o.text);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
    return UnescapeScriptString(std::string_view(text).substr(1, text.size() - 2), false);
}

std::string AS3MethodRun::ScriptSlotName(uint32_t id) {
    if (script == nullptr) return std::string();
    for (const AS3Trait& t : script->traits) {
        if (t.slotId == id && (t.IsSlotLike() || t.Kind() == 4 || t.Kind() == 5)) return NameOf(t.name);
    }
    return std::string();
}

std::string AS3MethodRun::InstanceSlotName(uint32_t id) {
    if (cls == nullptr || method == nullptr) return std::string();
    for (const AS3Trait& t : method->isStatic ? cls->classTraits : cls->instanceTraits) {
        if (t.slotId == id && (t.IsSlotLike() || t.Kind() == 4 || t.Kind() == 5)) return NameOf(t.name);
    }
    return std::string();
}

namespace {

// The position after the instruction at `at`, or 0 when it cannot be decoded within the code.
size_t NextInstruction(const std::vector<uint8_t>& code, size_t at) {
    if (at >= code.size()) return 0;
    size_t p = at + 1;
    auto u30 = [&]() {
        uint32_t v = 0;
        const size_t used = p <= code.size() ? ReadAbcVarInt(code.data() + p, code.size() - p, v) : 0;
        if (used == 0) return false;
        p += used;
        return true;
    };
    switch (AS3DispatchTable()[code[at]].form) {
        case AS3OperandForm::kNone: break;
        case AS3OperandForm::kU30:
            if (!u30()) return 0;
            break;
        case AS3OperandForm::kU30U30:
            if (!u30() || !u30()) return 0;
            break;
        case AS3OperandForm::kU8: p += 1; break;
        case AS3OperandForm::kS24: p += 3; break;
        case AS3OperandForm::kSwitch: return 0;
        case AS3OperandForm::kDebug:
            p += 1;
            if (!u30()) return 0;
            p += 1;
            if (!u30()) return 0;
            break;
    }
    return p <= code.size() ? p : 0;
}

// The register a getlocal, setlocal, kill, inclocal or declocal at `at` names (with its kind),
// or kNone for any other instruction.
enum class RegisterUse { kNone, kGet, kSet, kKill, kOther };
RegisterUse RegisterUseAt(const std::vector<uint8_t>& code, size_t at, uint32_t& reg) {
    const uint8_t op = code[at];
    if (op >= 0xD0 && op <= 0xD3) {
        reg = op - 0xD0u;
        return RegisterUse::kGet;
    }
    if (op >= 0xD4 && op <= 0xD7) {
        reg = op - 0xD4u;
        return RegisterUse::kSet;
    }
    RegisterUse use = RegisterUse::kNone;
    switch (static_cast<AbcOp>(op)) {
        case AbcOp::GetLocal: use = RegisterUse::kGet; break;
        case AbcOp::SetLocal: use = RegisterUse::kSet; break;
        case AbcOp::Kill: use = RegisterUse::kKill; break;
        case AbcOp::IncLocal: case AbcOp::DecLocal: case AbcOp::IncLocalI:
        case AbcOp::DecLocalI: use = RegisterUse::kOther; break;
        default: return RegisterUse::kNone;
    }
    if (at + 1 >= code.size() || ReadAbcVarInt(code.data() + at + 1, code.size() - at - 1, reg) == 0) {
        return RegisterUse::kOther;
    }
    return use;
}

}  // namespace

size_t AS3NextInstruction(const std::vector<uint8_t>& code, size_t at) { return NextInstruction(code, at); }

bool AS3MethodRun::CountsIntoTemporary(uint32_t n, bool increment) {
    if (!temp.bound) return false;
    const Local* l = LocalAt(n);
    Local* t = LocalAt(temp.reg);
    if (l == nullptr || t == nullptr || !t->value || temp.reg == n) return false;
    const CSWFOperand& old = *t->value;
    if (!(old.flags & kAS3Register) || old.op != kOpNone || old.number != n || old.text != l->name) return false;
    // Only when the temporary is read next (past debug lines): no statement may run between the
    // count and the read it moves to.
    const std::vector<uint8_t>& code = d.Code();
    size_t p = d.Position();
    const auto marks = [&](uint8_t op) { return op == 0xEF || op == 0xF0 || op == 0xF1 || op == 0x02; };
    for (int steps = 0; p != 0 && p < code.size() && steps < 4 && marks(code[p]); ++steps) p = NextInstruction(code, p);
    uint32_t reg = 0;
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, reg) != RegisterUse::kGet || reg != temp.reg) return false;
    const size_t after = temp.assigned ? NextInstruction(code, p) : 0;
    if (temp.assigned && after == 0) return false;
    auto o = Make(AS3Concat({l->name, increment ? "++" : "--"}), kAS3CallResult, old.type);
    o->op = increment ? kOpIncrement : kOpDecrement;
    o->prefix = 0;
    o->child1 = std::move(t->value);
    temp.bound = false;
    if (!temp.assigned) {
        t->value = std::move(o);
        return true;
    }
    // Read elsewhere too: the read stores the old value into the register, "(T = n++)", and the
    // register reads as itself from there on.
    if (!t->declared) {
        t->declared = true;
        AddStatement(1, 0x63, opOffset, AS3Concat({kwVar, " ", t->name, ":", o->TypeName()}), 0);
    }
    const uint8_t type = o->type;
    auto store = Make(AS3Concat({t->name, " = ", o->text}), kAS3Compound | kAS3CallResult, type);
    store->op = kOpAssign;
    auto target = Make(t->name, kAS3Register, type);
    target->number = temp.reg;
    store->child2 = std::move(target);
    store->child1 = std::move(o);
    Push(std::move(store));
    skip = static_cast<int32_t>(after - static_cast<size_t>(opOffset) - 1);
    return true;
}

const AS3MethodRun::CodeScan& AS3MethodRun::Scan() {
    if (scan) return *scan;
    // From a value: clang takes the nested struct, whose member initialiser it has not read where
    // the optional is declared, for one that cannot be made without arguments.
    scan.emplace(CodeScan{});
    CodeScan& out = *scan;
    const std::vector<uint8_t>& code = d.Code();
    size_t p = 0;
    while (p < code.size()) {
        const uint8_t op = code[p];
        size_t next = 0;
        uint32_t r = 0;
        const RegisterUse use = RegisterUseAt(code, p, r);
        if (use == RegisterUse::kGet) {
            out.reads.emplace_back(r, static_cast<uint32_t>(p));
        } else if (use == RegisterUse::kSet || use == RegisterUse::kKill) {
            out.stores.emplace_back(r, static_cast<uint32_t>(p));
        } else if (use == RegisterUse::kOther) {
            // A count of a register reads and stores it; a register operand that cannot be
            // decoded leaves the code unreadable.
            const bool counts = op == 0x92 || op == 0x94 || op == 0xC2 || op == 0xC3;
            if (!counts || p + 1 >= code.size() || ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, r) == 0) {
                break;
            }
            out.reads.emplace_back(r, static_cast<uint32_t>(p));
            out.stores.emplace_back(r, static_cast<uint32_t>(p));
        }
        if (op == 0x32) {
            // hasnext2 reads (and writes) its object and index registers.
            size_t q = p + 1;
            uint32_t object = 0, index = 0;
            const size_t a = q < code.size() ? ReadAbcVarInt(code.data() + q, code.size() - q, object) : 0;
            q += a;
            const size_t b = a != 0 && q < code.size() ? ReadAbcVarInt(code.data() + q, code.size() - q, index) : 0;
            if (b == 0) break;
            for (const uint32_t reg : {object, index}) {
                out.reads.emplace_back(reg, static_cast<uint32_t>(p));
                out.stores.emplace_back(reg, static_cast<uint32_t>(p));
            }
            next = q + b;
        } else if (op == 0x1B) {
            // lookupswitch: its default, its count, and one more case offset than the count.
            size_t q = p + 1;
            bool ok = true;
            const auto s24 = [&]() -> int64_t {
                if (q + 3 > code.size()) {
                    ok = false;
                    return 0;
                }
                uint32_t v = code[q] | code[q + 1] << 8 | static_cast<uint32_t>(code[q + 2]) << 16;
                q += 3;
                if (v & 0x800000) v |= 0xFF000000u;
                return static_cast<int32_t>(v);
            };
            const int64_t def = s24();
            uint32_t count = 0;
            const size_t a = ok && q < code.size() ? ReadAbcVarInt(code.data() + q, code.size() - q, count) : 0;
            if (a == 0) break;
            q += a;
            const uint64_t cases = (static_cast<uint64_t>(count) + 1) * 3;
            if (cases > code.size() - q) break;
            const auto at = static_cast<int64_t>(p);
            out.caseTargets.emplace_back(at + def, at);
            for (uint64_t i = 0; i <= count; ++i) out.caseTargets.emplace_back(at + s24(), at);
            next = q;
        } else if ((op >= 0x0C && op <= 0x1A) && p + 4 <= code.size()) {
            uint32_t v = code[p + 1] | code[p + 2] << 8 | static_cast<uint32_t>(code[p + 3]) << 16;
            if (v & 0x800000) v |= 0xFF000000u;
            out.targets.emplace_back(static_cast<int64_t>(p) + 4 + static_cast<int32_t>(v), static_cast<int64_t>(p));
            next = p + 4;
        } else {
            if (op == 0x5A) {
                uint32_t index = 0;
                if (p + 1 < code.size() && ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, index) != 0) {
                    out.newcatches.push_back(index);
                }
            }
            next = NextInstruction(code, p);
        }
        if (next == 0) break;
        p = next;
    }
    out.unreadable = p < code.size();
    std::sort(out.reads.begin(), out.reads.end());
    std::sort(out.stores.begin(), out.stores.end());
    out.targets.insert(out.targets.end(), out.caseTargets.begin(), out.caseTargets.end());
    std::sort(out.targets.begin(), out.targets.end());
    std::sort(out.caseTargets.begin(), out.caseTargets.end());
    std::sort(out.newcatches.begin(), out.newcatches.end());
    return out;
}

bool AS3MethodRun::BranchLandsIn(int64_t lo, int64_t hi) {
    const CodeScan& c = Scan();
    if (c.unreadable) return true;
    const auto it = std::lower_bound(c.targets.begin(), c.targets.end(), std::make_pair(lo, INT64_MIN));
    if (it != c.targets.end() && it->first < hi) return true;
    // A handler starts where the code is entered too.
    const auto h = std::lower_bound(handlerStarts.begin(), handlerStarts.end(), lo);
    return h != handlerStarts.end() && *h < hi;
}

bool AS3MethodRun::ReadElsewhere(uint32_t reg, size_t at) {
    const CodeScan& c = Scan();
    if (c.unreadable) return true;
    auto it = std::lower_bound(c.reads.begin(), c.reads.end(), std::make_pair(reg, uint32_t{0}));
    for (; it != c.reads.end() && it->first == reg; ++it) {
        if (it->second != at) return true;
    }
    return false;
}

bool AS3MethodRun::StoredValueReadOutside(uint32_t reg, int64_t store, int64_t lo, int64_t hi, AS3WorkBudget& budget) {
    const CodeScan& c = Scan();
    if (c.unreadable) return true;
    if (!branchesByPlace) {
        branchesByPlace.emplace();
        for (const auto& [target, branch] : c.targets) branchesByPlace->emplace_back(branch, target);
        std::sort(branchesByPlace->begin(), branchesByPlace->end());
    }
    const std::vector<std::pair<int64_t, int64_t>>& byPlace = *branchesByPlace;
    const std::vector<uint8_t>& code = d.Code();
    // The first place at or after p where reg stands in the list (reads or stores).
    const auto firstOf = [&](const std::vector<std::pair<uint32_t, uint32_t>>& list, int64_t p) -> int64_t {
        if (p > static_cast<int64_t>(UINT32_MAX)) return INT64_MAX;
        const auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(reg, static_cast<uint32_t>(std::max<int64_t>(p, 0))));
        return it != list.end() && it->first == reg ? static_cast<int64_t>(it->second) : INT64_MAX;
    };
    std::vector<int64_t> todo{store + 1};
    std::set<int64_t> started;
    while (!todo.empty()) {
        int64_t p = todo.back();
        todo.pop_back();
        if (!started.insert(p).second) continue;
        // In code order from p to the next read, store or branch; on past a read in (lo, hi] and
        // past a branch (whose targets are other ways on) that is no jump.
        for (;;) {
            if (!budget.Spend(1)) return true;
            const int64_t read = firstOf(c.reads, p), stored = firstOf(c.stores, p);
            const auto b = std::lower_bound(byPlace.begin(), byPlace.end(), std::make_pair(p, INT64_MIN));
            const int64_t branch = b != byPlace.end() ? b->first : INT64_MAX;
            const int64_t next = std::min({read, stored, branch});
            if (body != nullptr) {
                // A throw on the way goes to the handler of a range it crosses.
                for (const AS3ExceptionInfo& e : body->exceptions) {
                    if (!budget.Spend(1)) return true;
                    if (static_cast<int64_t>(e.from) <= next && static_cast<int64_t>(e.to) > p) todo.push_back(e.target);
                }
            }
            if (next == INT64_MAX) break;
            if (read == next && (read <= lo || read > hi)) return true;
            if (stored == next) break;  // (a count reads before it stores)
            for (auto x = b; x != byPlace.end() && x->first == next; ++x) {
                if (!budget.Spend(1)) return true;
                todo.push_back(x->second);
            }
            // A jump or a table goes nowhere but its targets.
            const uint8_t op = code[static_cast<size_t>(next)];
            if (op == 0x10 || op == 0x1B) break;
            p = next + 1;
        }
    }
    return false;
}

bool AS3MethodRun::CountKeptAt(size_t at, uint32_t reg, size_t read) {
    // The copy (the stack's top) is a plain read of register n.
    if (stack.empty()) return false;
    const CSWFOperand& copy = *stack.back();
    if (!(copy.flags & kAS3Register) || copy.op != kOpNone || !(copy.number >= 0 && copy.number <= 4294967295.0)) {
        return false;
    }
    const auto n = static_cast<uint32_t>(copy.number);
    if (n != copy.number) return false;
    const Local* l = LocalAt(n);
    if (l == nullptr || n == reg || copy.text != l->name) return false;
    // setlocal reg, increment or decrement, numeric conversions, setlocal n, debug lines, the read.
    const std::vector<uint8_t>& code = d.Code();
    size_t p = NextInstruction(code, at);
    if (p == 0 || p >= code.size() || (code[p] != 0x91 && code[p] != 0x93 && code[p] != 0xC0 && code[p] != 0xC1)) {
        return false;
    }
    p = NextInstruction(code, p);
    const auto converts = [](uint8_t op) {
        return op == 0x73 || op == 0x74 || op == 0x75 || op == 0x83 || op == 0x84 || op == 0x88;
    };
    for (int steps = 0; p != 0 && p < code.size() && steps < 4 && converts(code[p]); ++steps) {
        p = NextInstruction(code, p);
    }
    uint32_t stored = 0;
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, stored) != RegisterUse::kSet || stored != n) return false;
    p = NextInstruction(code, p);
    const auto marks = [](uint8_t op) { return op == 0xEF || op == 0xF0 || op == 0xF1 || op == 0x02; };
    for (int steps = 0; p != 0 && p < code.size() && steps < 4 && marks(code[p]); ++steps) p = NextInstruction(code, p);
    return p == read;
}

bool AS3MethodRun::IsTemporaryStore(size_t at, uint32_t& reg, bool& assigned) {
    const std::vector<uint8_t>& code = d.Code();
    assigned = false;
    if (at >= code.size() || RegisterUseAt(code, at, reg) != RegisterUse::kSet) return false;
    // The register is next read once (and, as a rule, killed at once), with no control flow on
    // the way.
    size_t p = NextInstruction(code, at);
    for (int steps = 0; p != 0 && p < code.size() && steps < 32; ++steps) {
        const uint8_t op = code[p];
        if ((op >= 0x0C && op <= 0x1B) || op == 0x09 || op == 0x03 || op == 0x47 || op == 0x48 || op == 0x32) {
            return false;
        }
        uint32_t r = 0;
        const RegisterUse use = RegisterUseAt(code, p, r);
        if (use != RegisterUse::kNone && r == reg) {
            if (use != RegisterUse::kGet) return false;
            const size_t next = NextInstruction(code, p);
            uint32_t killed = 0;
            if (next != 0 && next < code.size() && RegisterUseAt(code, next, killed) == RegisterUse::kKill &&
                killed == reg) {
                return true;
            }
            // Not given back: a temporary still when it keeps the old value of a count ("n++"
            // read right after), whose read stores the count into it when the register is read
            // elsewhere too.
            if (!CountKeptAt(at, reg, p)) return false;
            assigned = ReadElsewhere(reg, p);
            return true;
        }
        p = NextInstruction(code, p);
    }
    return false;
}

size_t AS3MethodRun::KeptStoreAt(size_t at, bool numeric) const {
    // Coercions to a type of the value itself (coerce, coerce_a, coerce_o) leave the value the
    // variable gets as the one kept; a conversion or an "as" would make it another. A count is a
    // number already: its conversions to int, uint or Number leave it as it is. Debug lines (and
    // nop) a compiler writing debug information puts between change nothing either, and a further
    // dup keeps another copy of the same value (the variable read twice after the store).
    const std::vector<uint8_t>& code = d.Code();
    const auto keeps = [&](uint8_t op) {
        return op == 0x80 || op == 0x82 || op == 0x89 || op == 0x02 || op == 0xEF || op == 0xF0 || op == 0xF1 ||
               op == 0x2A ||
               (numeric && (op == 0x73 || op == 0x74 || op == 0x75 || op == 0x83 || op == 0x84 || op == 0x88));
    };
    size_t p = at;
    for (int steps = 0; p != 0 && p < code.size() && steps < 4 && keeps(code[p]); ++steps) {
        p = NextInstruction(code, p);
    }
    if (p == 0 || p >= code.size()) return 0;
    uint32_t reg = 0;
    if (RegisterUseAt(code, p, reg) == RegisterUse::kSet) return p;
    // A slot of the global object or of a scope object: getglobalscope or getscopeobject n, swap,
    // setslot.
    if (code[p] == 0x64) {
        p += 1;
    } else if (code[p] == 0x65) {
        p += 2;
    } else {
        return 0;
    }
    if (p + 1 >= code.size() || code[p] != 0x2B || code[p + 1] != 0x6D) return 0;
    return p + 1;
}

bool AS3MethodRun::ReadsStoredRegister(size_t store) {
    // "r = r.next" kept: read again after the store, the value would read the new r.
    uint32_t reg = 0;
    if (RegisterUseAt(d.Code(), store, reg) != RegisterUse::kSet || stack.size() < 2) return false;
    const Local* l = LocalAt(reg);
    if (l == nullptr || l->name.empty()) return false;
    const std::string_view text = stack[stack.size() - 2]->text.view();
    const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
    for (size_t at = text.find(l->name); at != std::string_view::npos; at = text.find(l->name, at + 1)) {
        const size_t end = at + l->name.size();
        if ((at == 0 || (!word(text[at - 1]) && text[at - 1] != '.')) && (end >= text.size() || !word(text[end]))) {
            return true;
        }
    }
    return false;
}

void AS3MethodRun::ReadKeptCopyAs(std::string_view name, const CSWFOperand& stored, std::optional<uint32_t> reg) {
    if (kept.storeOffset != opOffset) return;
    kept.storeOffset = -1;
    const std::vector<const CSWFOperand*> values = std::move(kept.values);
    kept.values.clear();
    if (name.empty()) return;
    // The copies lie on the top of the stack, the last one made topmost.
    size_t at = stack.size();
    for (auto it = values.rbegin(); it != values.rend() && at > 0 && stack[at - 1].get() == *it; ++it) {
        auto read = Make(name, static_cast<uint16_t>(reg ? kAS3Register : 0x01), stored.type);
        read->typeName = stored.typeName;
        if (reg) read->number = *reg;
        stack[--at] = std::move(read);
    }
}

bool AS3MethodRun::NamedFunctionExpression(size_t at, const CSWFOperand& object) {
    // newobject 0, pushwith, newfunction M, dup, getscopeobject (the with scope), swap,
    // setproperty (or initproperty) name, popscope: the function stays on the stack.
    const std::vector<uint8_t>& code = d.Code();
    if (opOffset < 2 || code[static_cast<size_t>(opOffset) - 2] != 0x55 || code[static_cast<size_t>(opOffset) - 1] != 0x00 ||
        object.text != "{}") {
        return false;
    }
    uint32_t index = 0, name = 0;
    size_t p = at;
    if (p >= code.size() || code[p] != 0x40 || ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, index) == 0) return false;
    p = NextInstruction(code, p);
    if (p == 0 || p + 4 >= code.size() || code[p] != 0x2A || code[p + 1] != 0x65 || static_cast<size_t>(code[p + 2]) != scopes.size() ||
        code[p + 3] != 0x2B) {
        return false;
    }
    p += 4;
    if ((code[p] != 0x61 && code[p] != 0x68) || ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, name) == 0) return false;
    p = NextInstruction(code, p);
    if (p == 0 || p >= code.size() || code[p] != 0x1D) return false;
    ++p;
    const AS3Multiname& m = abc.MultinameAt(name);
    if ((m.kind != 0x07 && m.kind != 0x0D) || (m.flags & kMnAttribute) || abc.MethodAt(index) == nullptr ||
        index == d.MethodIndex()) {
        return false;
    }
    const std::string own = ShortName(abc, name);
    if (!IsIdentifier(own)) return false;
    Push(Make(AS3NestedMark(index, own), kAS3Object, kAS3TypeAny));
    skip = static_cast<int32_t>(p - at);
    return true;
}

bool AS3MethodRun::PropertyCount(size_t at) {
    // "obj.x++" (or "x++" on the scope chain): dup, setlocal A (the object), getproperty x,
    // conversions, [dup,] increment, conversions, [dup,] setlocal B (the new value), getlocal A,
    // getlocal B, setproperty x, kill B, kill A. With the first dup the old value stays on the
    // stack ("x++" as a value), with the second the new one ("++x"), with neither nothing: the
    // count is a statement of its own.
    const std::vector<uint8_t>& code = d.Code();
    uint32_t a = 0, b = 0, r = 0;
    auto conversions = [&](size_t p, uint8_t* type) {
        while (p != 0 && p < code.size() && ((code[p] >= 0x70 && code[p] <= 0x77) || (code[p] >= 0x80 && code[p] <= 0x89))) {
            if (type != nullptr && *type == kAS3TypeAny) {
                *type = code[p] == 0x75 || code[p] == 0x84 ? 6 : code[p] == 0x73 || code[p] == 0x83 ? 7
                        : code[p] == 0x74 || code[p] == 0x88 ? 10 : kAS3TypeAny;
            }
            p = NextInstruction(code, p);
        }
        return p;
    };
    auto u30At = [&](size_t p, uint32_t& v) { return p + 1 < code.size() && ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, v) != 0; };
    size_t p = at;
    if (p < code.size() && (code[p] == 0x91 || code[p] == 0x93 || code[p] == 0xC0 || code[p] == 0xC1)) {
        return SlotCount(at);
    }
    if (p >= code.size() || RegisterUseAt(code, p, a) != RegisterUse::kSet) return false;
    p = NextInstruction(code, p);
    uint32_t readName = 0;
    if (p == 0 || p >= code.size() || code[p] != 0x66 || !u30At(p, readName)) return false;
    const AS3Multiname& m = abc.MultinameAt(readName);
    if (m.flags & (kMnRuntimeName | kMnRuntimeNamespace)) return false;
    uint8_t type = kAS3TypeAny;
    p = conversions(NextInstruction(code, p), &type);
    if (p == 0 || p >= code.size()) return false;
    const bool oldValue = code[p] == 0x2A;
    if (oldValue) p = NextInstruction(code, p);
    if (p == 0 || p >= code.size()) return false;
    const uint8_t step = code[p];
    if (step != 0x91 && step != 0x93 && step != 0xC0 && step != 0xC1) return false;
    p = conversions(NextInstruction(code, p), nullptr);
    if (p == 0 || p >= code.size()) return false;
    const bool newValue = !oldValue && code[p] == 0x2A;
    if (newValue) p = NextInstruction(code, p);
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, b) != RegisterUse::kSet || b == a) return false;
    p = NextInstruction(code, p);
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kGet || r != a) return false;
    p = NextInstruction(code, p);
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kGet || r != b) return false;
    p = NextInstruction(code, p);
    uint32_t storeName = 0;
    if (p == 0 || p >= code.size() || (code[p] != 0x61 && code[p] != 0x68) || !u30At(p, storeName) || storeName != readName) {
        return false;
    }
    p = NextInstruction(code, p);
    // The two registers are given back at once.
    for (const uint32_t killed : {b, a}) {
        if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kKill || r != killed) return false;
        p = NextInstruction(code, p);
    }
    if (p == 0) return false;
    OpPtr object = Pop();
    RuntimeParts none;
    OpPtr read = Make(Member(readName, object.get(), none, false), 0x01, type);
    const bool increment = step == 0x91 || step == 0xC0;
    const std::string_view sign = increment ? "++" : "--";
    skip = static_cast<int32_t>(p - at);
    if (!oldValue && !newValue) {
        AddStatement(1, 0x61, opOffset, AS3Concat({read->text, sign}), 0);
        return true;
    }
    // A count whose value is dropped still counts: it is written as a statement then.
    auto o = Make(newValue ? AS3Concat({sign, read->text}) : AS3Concat({read->text, sign}), kAS3CallResult,
                  newValue ? kAS3TypeAny : type);
    o->op = increment ? kOpIncrement : kOpDecrement;
    o->prefix = newValue ? 1 : 0;
    o->child1 = std::move(read);
    Push(std::move(o));
    return true;
}

bool AS3MethodRun::PropertyCountKeptInTemporary(size_t at) {
    const std::vector<uint8_t>& code = d.Code();
    if (stack.empty()) return false;
    const auto u30At = [&](size_t p, uint32_t& v) {
        return p + 1 < code.size() && ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, v) != 0;
    };
    const auto conversions = [&](size_t p, uint8_t* type) {
        for (int steps = 0; p != 0 && p < code.size() && steps < 4 &&
                            ((code[p] >= 0x70 && code[p] <= 0x77) || (code[p] >= 0x80 && code[p] <= 0x89));
             ++steps) {
            if (type != nullptr && *type == kAS3TypeAny) {
                *type = code[p] == 0x75 || code[p] == 0x84 ? 6 : code[p] == 0x73 || code[p] == 0x83 ? 7
                        : code[p] == 0x74 || code[p] == 0x88 ? 10 : kAS3TypeAny;
            }
            p = NextInstruction(code, p);
        }
        return p;
    };
    size_t p = at;
    uint32_t readName = 0;
    if (p >= code.size() || code[p] != 0x66 || !u30At(p, readName)) return false;
    const AS3Multiname& m = abc.MultinameAt(readName);
    if (m.flags & (kMnRuntimeName | kMnRuntimeNamespace)) return false;
    uint8_t type = kAS3TypeAny;
    p = conversions(NextInstruction(code, p), &type);
    if (p == 0 || p >= code.size() || code[p] != 0x2A) return false;
    p = NextInstruction(code, p);
    uint32_t temp = 0, r = 0;
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, temp) != RegisterUse::kSet) return false;
    p = NextInstruction(code, p);
    if (p == 0 || p >= code.size()) return false;
    const uint8_t step = code[p];
    if (step != 0x91 && step != 0x93 && step != 0xC0 && step != 0xC1) return false;
    p = conversions(NextInstruction(code, p), nullptr);
    uint32_t storeName = 0;
    if (p == 0 || p >= code.size() || (code[p] != 0x61 && code[p] != 0x68) || !u30At(p, storeName) || storeName != readName) {
        return false;
    }
    p = NextInstruction(code, p);
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kGet || r != temp) return false;
    p = NextInstruction(code, p);
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kKill || r != temp) return false;
    p = NextInstruction(code, p);
    // Nothing may come into the pattern from elsewhere.
    if (p == 0 || BranchLandsIn(static_cast<int64_t>(at), static_cast<int64_t>(p))) return false;
    OpPtr object = Pop();
    RuntimeParts none;
    OpPtr read = Make(Member(readName, object.get(), none, false), 0x01, type);
    const bool increment = step == 0x91 || step == 0xC0;
    // Dropped, it is still a count: a statement then.
    auto o = Make(AS3Concat({read->text, increment ? "++" : "--"}), kAS3CallResult, type);
    o->op = increment ? kOpIncrement : kOpDecrement;
    o->prefix = 0;
    o->child1 = std::move(read);
    Push(std::move(o));
    skip = static_cast<int32_t>(p - at);
    return true;
}

bool AS3MethodRun::PassesThroughRegister(uint32_t n) {
    const std::vector<uint8_t>& code = d.Code();
    const size_t at = d.Position();
    uint32_t r = 0;
    if (at >= code.size() || RegisterUseAt(code, at, r) != RegisterUse::kGet || r != n) return false;
    const size_t kill = NextInstruction(code, at);
    if (kill == 0 || kill >= code.size() || RegisterUseAt(code, kill, r) != RegisterUse::kKill || r != n) return false;
    const size_t after = NextInstruction(code, kill);
    if (after == 0 || BranchLandsIn(static_cast<int64_t>(at), static_cast<int64_t>(after))) return false;
    skip = static_cast<int32_t>(after - static_cast<size_t>(opOffset) - 1);
    return true;
}

bool AS3MethodRun::SlotCount(size_t at) {
    // "x++" of a variable kept in a slot (of the global object or of the activation) as a value:
    // (the old value read from the slot,) dup, increment, conversions, [setlocal B, getlocal B,]
    // getglobalscope or getscopeobject n, swap, setslot, [kill B].
    const std::vector<uint8_t>& code = d.Code();
    if (stack.empty()) return false;
    const uint8_t step = code[at];
    uint32_t b = 0, r = 0, id = 0;
    bool kept = false;
    size_t p = NextInstruction(code, at);
    while (p != 0 && p < code.size() && ((code[p] >= 0x70 && code[p] <= 0x77) || (code[p] >= 0x80 && code[p] <= 0x89))) {
        p = NextInstruction(code, p);
    }
    if (p != 0 && p < code.size() && RegisterUseAt(code, p, b) == RegisterUse::kSet) {
        kept = true;
        p = NextInstruction(code, p);
        if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kGet || r != b) return false;
        p = NextInstruction(code, p);
    }
    if (p == 0 || p + 1 >= code.size()) return false;
    const CSWFOperand* holder = nullptr;
    bool global = false;
    if (code[p] == 0x64) {
        global = true;
        p += 1;
    } else if (code[p] == 0x65) {
        const uint8_t n = code[p + 1];
        if (n >= scopes.size()) return false;
        holder = scopes[n].value.get();
        p += 2;
    } else {
        return false;
    }
    if (p >= code.size() || code[p] != 0x2B) return false;
    ++p;
    if (p >= code.size() || code[p] != 0x6D || ReadAbcVarInt(code.data() + p + 1, code.size() - p - 1, id) == 0) return false;
    p = NextInstruction(code, p);
    if (kept) {
        if (p == 0 || p >= code.size() || RegisterUseAt(code, p, r) != RegisterUse::kKill || r != b) return false;
        p = NextInstruction(code, p);
    }
    if (p == 0) return false;
    std::string name;
    if (global || (holder->flags & kAS3Global)) {
        name = ScriptSlotName(id);
    } else if (holder->flags & kAS3Activation) {
        name = SlotName(id);
    }
    const CSWFOperand& top = *stack.back();
    if (name.empty() || top.text != name || top.op != kOpNone) return false;
    const bool increment = step == 0x91 || step == 0xC0;
    auto o = Make(AS3Concat({name, increment ? "++" : "--"}), kAS3CallResult, top.type);
    o->op = increment ? kOpIncrement : kOpDecrement;
    o->prefix = 0;
    o->child1 = std::move(stack.back());
    stack.back() = std::move(o);
    skip = static_cast<int32_t>(p - at);
    return true;
}

void AS3MethodRun::AfterStore(std::string_view target, const CSWFOperand& value) {
    // A temporary copy of the stored value reads back as what it was stored into.
    if (temp.bound) {
        temp.bound = false;
        Local* l = LocalAt(temp.reg);
        if (l != nullptr && l->value && l->value->text == value.text) l->value = Make(target, 0x01, value.type);
    }
    // A function value is written where it is stored, and a count ("i++") counts there; their
    // other copies name what holds them.
    const bool counts = (value.op == kOpIncrement || value.op == kOpDecrement) && value.prefix == 0;
    if (target.empty() || !(counts || AS3IsNestedMark(value.text))) return;
    size_t looked = 0;
    for (auto it = stack.rbegin(); it != stack.rend() && looked < 16; ++it, ++looked) {
        if ((*it)->text == value.text) *it = Make(target, 0x01, (*it)->type);
    }
}

bool AS3MethodRun::IsDeclarationOnly(const CSWFStatement& s) const {
    const std::string_view text = s.text.view();
    return s.kind == 1 && s.operands.empty() && text.size() > kwVar.size() && text.starts_with(kwVar) &&
           text[kwVar.size()] == ' ' && text.find(" = ") == std::string_view::npos &&
           text.find('\n') == std::string_view::npos;
}

bool AS3MethodRun::IsExpressionStatement(const CSWFStatement& s) const {
    const std::string_view text = s.text.view();
    if (s.kind != 1 || s.actionCode == 0 || s.actionCode == 0x09 || s.actionCode == 0x10 || s.actionCode == 0x1B ||
        s.actionCode == 0x06 || s.actionCode == 0x07 || s.IsConditionalBranch() || text.empty() ||
        text.starts_with("//") || text.starts_with(kwReturn) || text.starts_with(KeywordToken("throw")) ||
        AS3IsNestedMark(text) || text.find('\n') != std::string_view::npos || IsDeclarationOnly(s)) {
        return false;
    }
    // A store that declares its variable: its target and value are known.
    return !text.starts_with(kwVar + " ") ||
           (s.operands.size() == 2 && s.operands[0] && s.operands[1] && !s.operands[0]->text.empty());
}

CNodeText AS3MethodRun::ExpressionText(const CSWFStatement& s, CNodeText* declaration) const {
    if (!s.text.view().starts_with(kwVar + " ") || s.operands.size() != 2 || !s.operands[0] || !s.operands[1]) {
        return s.text;
    }
    const CSWFOperand& target = *s.operands[0];
    const CSWFOperand& value = *s.operands[1];
    if (declaration != nullptr) *declaration = AS3Concat({kwVar, " ", target.text, ":", value.TypeName()});
    return AS3Concat({target.text, " = ", value.text});
}

OpPtr AS3MethodRun::RunFirst(const std::vector<CSWFStatement*>& effects, OpPtr value,
                             std::vector<CNodeText>& declarations) {
    if (effects.empty()) return value;
    std::vector<CNodeText> texts;
    texts.reserve(effects.size());
    for (CSWFStatement* x : effects) {
        CNodeText declaration;
        texts.push_back(ExpressionText(*x, &declaration));
        if (!declaration.empty()) declarations.push_back(std::move(declaration));
    }
    // The last one stores a register the value reads first: the store stands at that read,
    // "(x = f()) != null" (nothing runs between them).
    const CSWFStatement& last = *effects.back();
    if (last.operands.size() == 2 && last.operands[0] && last.operands[1] && (last.operands[0]->flags & kAS3Register) &&
        texts.back().view().starts_with(AS3Concat({last.operands[0]->text, " = "}).view())) {
        const CSWFOperand& target = *last.operands[0];
        const auto reads = [&](const CSWFOperand& o) {
            return (o.flags & kAS3Register) && o.op == kOpNone && o.number == target.number && o.text == target.text;
        };
        const int p = OperatorPrecedence(value->op);
        const bool compared = (p == 6 || p == 8) && (value->flags & kAS3Compound) && value->child1 && value->child2 &&
                              reads(*value->child2);
        if (reads(*value) || compared) {
            auto store = Make(texts.back(), kAS3Compound | kAS3CallResult, last.operands[1]->type);
            store->op = kOpAssign;
            texts.pop_back();
            if (compared) {
                value->child2 = std::move(store);
                value->Render();
            } else {
                value = std::move(store);
            }
            if (texts.empty()) return value;
        }
    }
    size_t size = value->text.size() + 2;
    for (const CNodeText& t : texts) size += t.size() + 2;
    std::string text;
    if (Spend(size)) {
        text.reserve(size);
        text += '(';
        for (const CNodeText& t : texts) text.append(t.view()).append(", ");
        text.append(value->text.view()).append(")");
    } else {
        text = "(...)";
    }
    return Make(std::move(text), kAS3Compound | kAS3CallResult, value->type);
}

OpPtr AS3MethodRun::TakeStatementsInto(size_t from, OpPtr value) {
    if (from >= statements.size()) return value;
    if (!operandStatements.Spend(statements.size() - from)) return value;
    std::vector<CSWFStatement*> taken;
    for (size_t k = from; k < statements.size(); ++k) {
        CSWFStatement& x = *statements[k];
        if (x.kind == 0 || IsDeclarationOnly(x)) continue;
        if (!IsExpressionStatement(x)) return value;
        taken.push_back(&x);
    }
    if (taken.empty()) return value;
    std::vector<CNodeText> declarations;
    value = RunFirst(taken, std::move(value), declarations);
    // A declaration stays where its store stood: it does nothing there.
    for (CSWFStatement* x : taken) {
        CNodeText declaration;
        ExpressionText(*x, &declaration);
        if (declaration.empty()) {
            x->kind = 0;
        } else {
            x->text = std::move(declaration);
            x->operands.clear();
        }
    }
    return value;
}

void AS3MethodRun::FlushLeftovers() {
    // A call whose value the code leaves on the stack (no pop before the return) is a statement;
    // nothing else left there outlives the return (code after it is reached by branches).
    if (stack.empty()) return;
    std::vector<CNodeText> calls;
    for (OpPtr& o : stack) {
        if (o->flags & kAS3CallResult) calls.push_back(std::move(o->text));
    }
    stack.clear();
    for (CNodeText& c : calls) AddStatement(1, 0x29, opOffset, std::move(c), 0);
}

std::string AS3MethodRun::GlobalSlotName(uint32_t n) {
    if (cls == nullptr || n == 0 || n > cls->classTraits.size()) return std::string();
    return NameOf(cls->classTraits[n - 1].name);
}

void AS3MethodRun::NotePrivateClass(uint32_t multiname) {
    if (cls == nullptr) return;
    if (!privateClassesMade) {
        privateClassesMade = true;
        for (const AS3ClassInfo& c : abc.classes) {
            if (c.filePrivate && &c != cls) privateClasses.emplace_back(c.index, ShortName(abc, c.name));
        }
    }
    if (privateClasses.empty()) return;
    const std::string name = NameOf(multiname);
    for (const auto& [index, shortName] : privateClasses) {
        if (shortName == name) {
            cls->privateClassRefs.insert(index);
            return;
        }
    }
}

std::string AS3MethodRun::Construct(const CSWFOperand& classOperand, std::string_view classText, bool operandText,
                                    std::vector<OpPtr>& args) {
    const std::string newWord = KeywordToken("new");
    std::string name(classText);
    if (classOperand.text == "this" && operandText && cls != nullptr) {
        name = ShortName(abc, cls->name);
    }
    // A regular expression or an XML value made from string constants is a literal, its text as
    // written, when the text can stand as one; otherwise it stays the construction.
    const CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    if (name == "RegExp" && (args.size() == 1 || args.size() == 2)) {
        const std::optional<std::string> pattern = RawString(*args[0]);
        const std::optional<std::string> flags = args.size() == 2 ? RawString(*args[1]) : std::string();
        if (pattern && flags && FitsRegExpLiteral(*pattern, *flags)) return f.EscapeAngles("/" + *pattern + "/" + *flags);
    }
    if (name == "XML" && args.size() == 1) {
        const std::optional<std::string> xml = RawString(*args[0]);
        if (xml && FitsXmlLiteral(*xml)) return f.EscapeAngles(*xml);
    }
    if (operandText && classOperand.op == kOpAs) {
        std::string t = newWord + " (" + name + ")";
        AppendArgs(t, args);
        return t;
    }
    std::string t = newWord + " " + name;
    AppendArgs(t, args);
    return t;
}

void AS3MethodRun::NewCatch(uint32_t index) {
    handlerPrologue = false;
    // No source spells a catch scope: as a value of its own it is named for what it is.
    auto scope = Make("$catch" + AS3NumberText(index), kAS3Object | kAS3CatchScope, 16);
    scope->number = index;
    Push(std::move(scope));
    if (body == nullptr || usedRecords.size() != body->exceptions.size()) return;
    const std::vector<AS3ExceptionInfo>& table = body->exceptions;
    // The record of the handler the walk is in (the one whose handler starts last at or before
    // here): the one named when it is that handler's, else the first of that handler's records
    // not yet made into a block. A newcatch outside its handler, or a record met again, makes no
    // block.
    const auto last = std::upper_bound(handlerRecords.begin(), handlerRecords.end(),
                                       std::pair<int64_t, uint32_t>(opOffset, UINT32_MAX));
    if (last == handlerRecords.begin()) return;
    const int64_t handler = std::prev(last)->first;
    size_t at = table.size();
    if (index < table.size() && table[index].target == handler && !usedRecords[index]) {
        at = index;
    } else {
        // A cursor per handler that only moves on: every record is passed over once in a run.
        auto [cursor, made] = handlerCursor.try_emplace(handler, 0);
        if (made) {
            cursor->second = static_cast<size_t>(
                std::lower_bound(handlerRecords.begin(), handlerRecords.end(), std::pair<int64_t, uint32_t>(handler, 0)) -
                handlerRecords.begin());
        }
        size_t& c = cursor->second;
        while (c < handlerRecords.size() && handlerRecords[c].first == handler && usedRecords[handlerRecords[c].second]) ++c;
        if (c < handlerRecords.size() && handlerRecords[c].first == handler) at = handlerRecords[c].second;
    }
    if (at == table.size()) return;
    usedRecords[at] = 1;
    const AS3ExceptionInfo& e = table[at];
    // Statements the handler made before its catch scope (the caught value kept in a register)
    // run in the catch: they are set aside while the try and catch are placed, and follow the
    // catch's opening. A few at most: a handler makes its scope among its first instructions.
    size_t start = statements.size();
    while (start > 0 && statements.size() - start < 64 &&
           statements[start - 1]->offset >= static_cast<int64_t>(e.target) && statements[start - 1]->kind <= 1) {
        --start;
    }
    std::vector<std::unique_ptr<CSWFStatement>> prologue;
    prologue.reserve(statements.size() - start);
    for (size_t k = start; k < statements.size(); ++k) prologue.push_back(std::move(statements[k]));
    statements.resize(start);
    MakeCatchBlock(e, prologue.empty() ? opOffset : prologue.front()->offset);
    for (auto& x : prologue) statements.push_back(std::move(x));
}

void AS3MethodRun::ScopelessCatch(int32_t handler) {
    caughtStoreAt = -1;
    if (body == nullptr || usedRecords.size() != body->exceptions.size()) return;
    const CodeScan& c = Scan();
    if (c.unreadable) return;
    const std::vector<AS3ExceptionInfo>& table = body->exceptions;
    size_t at = table.size();
    auto r = std::lower_bound(handlerRecords.begin(), handlerRecords.end(), std::pair<int64_t, uint32_t>(handler, 0));
    for (int looked = 0; r != handlerRecords.end() && r->first == handler && looked < 64; ++r, ++looked) {
        // A handler that makes its catch scope opens its catch there (NewCatch).
        if (std::binary_search(c.newcatches.begin(), c.newcatches.end(), r->second)) return;
        if (at == table.size() && !usedRecords[r->second] && table[r->second].varName != 0) at = r->second;
    }
    if (at == table.size()) return;
    usedRecords[at] = 1;
    const AS3ExceptionInfo& e = table[at];
    const size_t open = catches.size();
    MakeCatchBlock(e, handler);
    if (catches.size() == open || catches.back().record != &e) return;
    // The caught value kept in a register first (past debug lines): when nothing else stores that
    // register in the block, the register is the catch variable there.
    const std::vector<uint8_t>& code = d.Code();
    size_t p = static_cast<size_t>(handler);
    const auto marks = [](uint8_t op) { return op == 0xEF || op == 0xF0 || op == 0xF1 || op == 0x02; };
    for (int steps = 0; p != 0 && p < code.size() && steps < 4 && marks(code[p]); ++steps) p = NextInstruction(code, p);
    uint32_t n = 0;
    if (p == 0 || p >= code.size() || RegisterUseAt(code, p, n) != RegisterUse::kSet) return;
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(catches.back().end), code.size());
    auto store = std::lower_bound(c.stores.begin(), c.stores.end(), std::make_pair(n, static_cast<uint32_t>(handler)));
    if (store == c.stores.end() || store->first != n || store->second != p) return;
    ++store;
    if (store != c.stores.end() && store->first == n && store->second < end) return;
    caughtStoreAt = static_cast<int64_t>(p);
    caughtStoreRegister = n;
}

void AS3MethodRun::MakeCatchBlock(const AS3ExceptionInfo& e, int32_t opening) {
    // The try's exit jump (or the end of the try a further catch follows) stands at the record's
    // end, after the ends of blocks closed there.
    size_t toIndex = Find(0, e.to);
    while (toIndex < statements.size() && statements[toIndex]->kind != 0x95 &&
           CSWFStatement::IsCloser(statements[toIndex]->kind)) {
        ++toIndex;
    }
    // A range may end inside the statement its last instruction belongs to (a class made by
    // newclass, stored into its name after the range): the exit jump is then the first jump
    // after it, right before the handler, with only plain statements on the way.
    for (size_t k = toIndex, steps = 0; k < statements.size() && steps < 64; ++k, ++steps) {
        const CSWFStatement& s = *statements[k];
        if (s.kind != 1 || s.offset >= static_cast<int64_t>(e.target) || s.IsConditionalBranch()) break;
        if (s.actionCode != 0x10) continue;
        if (s.endOffset > static_cast<int64_t>(e.target) && static_cast<int64_t>(s.offset) + 4 == e.target) toIndex = k;
        break;
    }
    // A range may also take in its exit jump (a class made and dropped, the scopes dropped and
    // the jump past the handler all inside it): the exit jump is then the range's last
    // instruction, right before the handler.
    if (e.to >= e.target && e.target >= 4 && e.target - 4 >= e.from &&
        (toIndex >= statements.size() || statements[toIndex]->kind != 1 || statements[toIndex]->actionCode != 0x10)) {
        const int64_t jumpAt = static_cast<int64_t>(e.target) - 4;
        for (size_t k = Find(0, jumpAt); k < statements.size() && statements[k]->offset == jumpAt; ++k) {
            const CSWFStatement& s = *statements[k];
            if (s.kind == 1 && s.actionCode == 0x10 && s.endOffset > static_cast<int64_t>(e.target)) {
                toIndex = k;
                break;
            }
        }
    }
    CSWFStatement* atTo = toIndex < statements.size() ? statements[toIndex].get() : nullptr;
    if (e.varName == 0) {
        // A finally that follows no catch of its try (try ... finally) opens that try as well.
        size_t before = toIndex;
        while (before > 0 && statements[before - 1]->kind == 0) --before;
        bool afterCatch = before > 0 && statements[before - 1]->kind == 0x96;
        if (afterCatch && body != nullptr) {
            // The catch that ends there is one of this try's only when its record starts where
            // this one does: otherwise it is the catch of a try at the end of this one's body.
            // (Past the scans' budget the finally stays with that catch's try, as read before.)
            int depth = 0;
            size_t opener = before - 1;
            bool scanned = true;
            for (size_t j = before - 1; j-- > 0;) {
                if (!finallyScans.Spend(1)) {
                    scanned = false;
                    break;
                }
                const uint16_t k = statements[j]->kind;
                if (k == 0x96) {
                    ++depth;
                } else if ((k == 0x93 || k == 0x94) && depth-- == 0) {
                    opener = j;
                    break;
                }
            }
            bool sameTry = false;
            if (opener < before - 1 && statements[opener]->kind == 0x93) {
                // (The catch opens at its handler or a little past it, where the handler's own
                // instructions end: its records are those of the last handler at or before it.)
                const int64_t at = statements[opener]->offset;
                auto r = std::upper_bound(handlerRecords.begin(), handlerRecords.end(), std::make_pair(at, UINT32_MAX));
                const int64_t handler = r != handlerRecords.begin() ? std::prev(r)->first : -1;
                for (int looked = 0; r != handlerRecords.begin() && std::prev(r)->first == handler && looked < 64 && !sameTry;
                     --r, ++looked) {
                    const AS3ExceptionInfo& x = body->exceptions[std::prev(r)->second];
                    sameTry = x.varName != 0 && x.from == e.from;
                }
            }
            afterCatch = sameTry || !scanned;
        }
        if (!afterCatch && atTo != nullptr && atTo->kind == 1 && atTo->actionCode == 0x10) {
            size_t fromIndex = Find(0, e.from);
            while (fromIndex < toIndex && CSWFStatement::IsCloser(statements[fromIndex]->kind)) ++fromIndex;
            Insert(toIndex, std::make_unique<CSWFStatement>(0x95, 0x5A, atTo->offset, "// end try", 0));
            Insert(std::min(fromIndex, toIndex),
                   std::make_unique<CSWFStatement>(0x92, 0x5A, static_cast<int32_t>(e.from), KeywordToken("try"), 0));
        }
        AddStatement(0x94, 0x5A, opening, KeywordToken("finally"), 0);
        int32_t end = INT32_MAX;
        if (atTo != nullptr && atTo->kind != 0) {
            atTo->kind = 0;
            if (atTo->endOffset > opOffset) end = atTo->endOffset;
        }
        catches.push_back({&e, end});
        return;
    }
    std::string head = KeywordToken("catch") + " (" + NameOf(e.varName);
    if (e.excType != 0) {
        const std::string type = NameOf(e.excType);
        if (!type.empty()) head += ":" + type;
    }
    head += ")";
    if (atTo == nullptr) return;
    if (atTo->kind == 1 && atTo->actionCode == 0x10) {
        // The try opens after the ends of blocks closed where it starts (a catch just before it).
        size_t fromIndex = Find(0, e.from);
        while (fromIndex < toIndex && CSWFStatement::IsCloser(statements[fromIndex]->kind)) ++fromIndex;
        auto tryOpen = std::make_unique<CSWFStatement>(0x92, 0x5A, static_cast<int32_t>(e.from), KeywordToken("try"), 0);
        auto tryClose = std::make_unique<CSWFStatement>(0x95, 0x5A, atTo->offset, "// end try", 0);
        const int32_t end = atTo->endOffset;
        atTo->kind = 0;
        // The closer goes before the exit jump, the opener before the first statement of the try.
        statements.insert(statements.begin() + static_cast<std::ptrdiff_t>(toIndex), std::move(tryClose));
        statements.insert(statements.begin() + static_cast<std::ptrdiff_t>(std::min(fromIndex, toIndex)),
                          std::move(tryOpen));
        AddStatement(0x93, 0x5A, opening, std::move(head), 0);
        catches.push_back({&e, end > opOffset ? end : INT32_MAX});
    } else if (atTo->kind == 0x95 && !catches.empty() && catches.back().record->from == e.from &&
               catches.back().record->to == e.to) {
        // A further catch of the same try: the open catch ends here and this one runs to its end.
        const int32_t end = catches.back().end;
        CloseCatch(opening);
        AddStatement(0x93, 0x5A, opening, std::move(head), 0);
        catches.push_back({&e, end});
    }
}

// ---------------------------------------------------------------------------------------------
// The decompiler's entry points.

void CAS3Decompiler::RunDeleter::operator()(AS3MethodRun* run) const noexcept { delete run; }

CAS3Decompiler::~CAS3Decompiler() = default;

void CAS3Decompiler::RunInstruction() { m_run->Instruction(m_op); }

void CAS3Decompiler::InitLocals(AS3ClassInfo* cls, const AS3MethodInfo& method) {
    if (!m_run) m_run.reset(new AS3MethodRun(*this));
    m_class = cls;
    m_methodInfo = &method;
    const CNodeTextArena::Scope open(m_run->texts);
    m_run->InitLocals(cls, method);
}

void CAS3Decompiler::Decompile() {
    if (!m_run) m_run.reset(new AS3MethodRun(*this));
    {
        const CNodeTextArena::Scope open(m_run->texts);
        m_run->Run();
    }
    // Flow left unwritten may be blocks in an order no compiler writes: read again with the
    // blocks in graph order, that text kept if it writes all of the flow.
    if (m_relaid || m_methodInfo == nullptr || m_run->body == nullptr) return;
    if (!m_run->stackCarriedOver && !m_run->LeavesFlowUnwritten()) return;
    std::optional<AS3Relaid> relaid = AS3RelayBlocks(m_code, m_run->body->exceptions);
    if (!relaid) return;
    auto body = std::make_unique<AS3MethodBody>(*m_run->body);
    body->exceptions = std::move(relaid->exceptions);
    body->code = relaid->code;
    std::vector<uint8_t> kept = std::move(m_code);
    m_code = std::move(relaid->code);
    m_relaid = std::move(body);
    auto first = std::move(m_run);
    m_run.reset(new AS3MethodRun(*this));
    m_run->structureAll = first->structureAll;
    {
        const CNodeTextArena::Scope open(m_run->texts);
        m_run->InitLocals(m_class, *m_methodInfo);
        m_run->Run();
    }
    if (!m_run->LeavesFlowUnwritten()) return;
    m_run = std::move(first);
    m_code = std::move(kept);
    m_relaid.reset();
}

bool AS3MethodRun::EnteredByJump(int64_t at) {
    const CodeScan& c = Scan();
    const auto it = std::lower_bound(c.targets.begin(), c.targets.end(), std::make_pair(at, INT64_MIN));
    return it != c.targets.end() && it->first == at;
}

bool AS3MethodRun::LeavesFlowUnwritten() const {
    for (const auto& s : statements) {
        if (s->kind == 0 || (s->kind == 1 && s->actionCode == 0)) continue;  // prints nothing
        const std::string_view t = s->text.view();
        if (t.find("goto ") != std::string_view::npos || t.starts_with("// Jump") ||
            t.find("unstructured") != std::string_view::npos || t.find("branch count is") != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::vector<std::unique_ptr<CSWFStatement>>& CAS3Decompiler::GetStatements() {
    if (!m_run) m_run.reset(new AS3MethodRun(*this));
    return m_run->statements;
}

void CAS3Decompiler::SetStructureAll(bool all) {
    if (!m_run) m_run.reset(new AS3MethodRun(*this));
    m_run->structureAll = all;
}

void CAS3Decompiler::MergeShortCircuit() {
    if (!m_run) return;
    const CNodeTextArena::Scope open(m_run->texts);
    m_run->MergeShortCircuit();
}
