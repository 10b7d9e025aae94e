// The action handlers of the ActionScript 1/2 walk: literals, variables, registers, stack actions,
// operators, calls, functions, members, built-ins and the actions that open blocks or branch.
#include "decompiler/actiondecompiler.h"

#include "decompiler/as2text.h"
#include "decompiler/nametables.h"
#include "decompiler/textformatter.h"

#include <algorithm>
#include <cstring>

namespace {

// Sets only type and text; callers that need flags, a number or a tag set them on the returned
// operand.
std::unique_ptr<CSWFOperand> MakeOperand(uint8_t type, std::string text) {
    auto op = std::make_unique<CSWFOperand>();
    op->type = type;
    op->text = std::move(text);
    return op;
}

// Compares word with the characters of text that start at position at; whatever follows the match
// is ignored. Only text is folded to lower case, so word must be given in lower case. With at 1
// the check skips an opening quote, so "FSCommand:quit" in quotes matches fscommand:.
bool IEqualsPrefix(std::string_view text, size_t at, std::string_view word) {
    if (text.size() < at + word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// True when value is ++ or -- applied to exactly the expression that name spells. BuildUnary puts
// the operand it worked on in child1, and that is the text compared here.
bool IsIncrementOf(const CSWFOperand& value, const std::string& name) {
    return (value.flags & kFlagOperator) && (value.op == kOpIncrement || value.op == kOpDecrement) && value.child1 &&
           value.child1->text == name;
}

// Accepts an optional sign followed by decimal digits and nothing else: spaces, a decimal point, a
// lone sign and the empty string are refused. out is written only on success.
bool ParseVersion4Integer(const std::string& s, int32_t& out) {
    if (s.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-' || s[0] == '+') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // The bound is tested after each digit, so v cannot overflow however long the string is.
        // It lets 2147483648 through because -2147483648 is valid; the range check after the loop
        // refuses the positive form.
        if (v > (int64_t{1} << 31)) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

// ---- builders ---------------------------------------------------------------------------------

void CSWFActionDecompiler::BuildBinary(uint8_t op, bool numericStrings) {
    // The right operand was pushed last, so it comes off the stack first.
    std::unique_ptr<CSWFOperand> right = PopOperand();
    std::unique_ptr<CSWFOperand> left = PopOperand();
    // Turns quoted operands into their bare values for operators that work on numbers. The type
    // changes with the text, so the StringToken step below no longer takes the operand for a
    // string literal.
    if (numericStrings) {
        for (CSWFOperand* side : {right.get(), left.get()}) {
            std::string value = side->ValueText();
            if (value != side->text) {
                side->text = std::move(value);
                side->type = kTypeExpression;
            }
        }
    }
    // Both sides are wrapped before they are joined, so an operand that binds more loosely than op
    // keeps its meaning in the flat text. The second argument tells WrapText which side it is on,
    // since a - (b - c) needs parentheses where (a - b) - c does not.
    const int p = OperatorPrecedence(op);
    const std::string leftText = left->WrapText(p, false);
    const std::string rightText = right->WrapText(p, true);
    auto r = std::make_unique<CSWFOperand>();
    r->op = op;
    r->flags = kFlagOperator;
    // 0 - x is how a negation is compiled: printed -x, unless x starts with a sign of its own
    // (-x of -1 would read as a decrement).
    if (op == kOpSubtract && leftText == "0" && !rightText.empty() && rightText[0] != '-' && rightText[0] != '+') {
        r->text = "-" + rightText;
        // With the operator flag cleared, the checks for kFlagOperator in these handlers see a
        // plain operand, although op and the children stay set.
        r->flags = 0;
    } else {
        const std::string l = left->flags == 0 && left->type == kTypeString ? StringToken(leftText) : leftText;
        const std::string rt = right->flags == 0 && right->type == kTypeString ? StringToken(rightText) : rightText;
        r->text = l + " " + OperatorText(op) + " " + rt;
    }
    // child1 is the right operand and child2 the left, the reverse of reading order. OnCloneSprite
    // and OnGetURL2 look for a constant on the left in child2, so swapping these two breaks them.
    r->child1 = std::move(right);
    r->child2 = std::move(left);
    // Normalized may hand back another operand, so r is replaced by its result. It runs after the
    // children are attached, so it gets the complete expression.
    if (p == 6 || (p == 8 && op != kOpStrictEqual)) r = CSWFOperand::Normalized(std::move(r));
    PushOperand(std::move(r));
}

// Replaces the top of the stack with op applied to it. With prefix false the operator goes behind
// the operand, which is how OnSetVariable and OnStoreRegister turn an old value left on the stack
// into i++.
void CSWFActionDecompiler::BuildUnary(uint8_t op, bool prefix) {
    std::unique_ptr<CSWFOperand> x = PopOperand();
    auto r = std::make_unique<CSWFOperand>();
    r->op = op;
    r->flags = kFlagOperator;
    r->prefix = prefix ? 1 : 0;
    const std::string inner = x->WrapText(OperatorPrecedence(op), false);
    r->text = prefix ? OperatorText(op) + inner : inner + OperatorText(op);
    r->child1 = std::move(x);
    if (op == kOpNot) r = CSWFOperand::Normalized(std::move(r));
    PushOperand(std::move(r));
}

// Pops argumentCount operands, the last argument being on top, and writes name (a, b); as a
// statement. The text grows from the back: ");" becomes ", b);", then ", a, b);", and the leading
// comma and space are cut at the end. s->operands therefore lists the arguments last one first.
void CSWFActionDecompiler::EmitCallStatement(uint16_t actionCode, const std::string& name, int32_t argumentCount) {
    CSWFStatement* s = AddStatement(1, actionCode, offset_, "", pos_);
    std::string args = ");";
    for (int32_t i = 0; i < argumentCount; ++i) {
        std::unique_ptr<CSWFOperand> arg = PopOperand();
        args = ", " + LiteralText(*arg) + args;
        s->operands.push_back(std::move(arg));
    }
    if (argumentCount > 0) args.erase(0, 2);
    std::string text = KeywordToken(name) + " (" + args;
    const std::string ret = KeywordToken("return");
    // A return of nothing and a return of undefined both print as a bare return.
    if (text == ret + " ();" || text == ret + " (" + KeywordToken("undefined") + ");") text = ret + ";";
    // A return that goes through a generated accessor name is kept as a comment, with the marker
    // cut out. Both markers are 7 characters long, so one erase serves for either: return
    // (this.__get__width()); becomes //return (this.width());.
    if (text.rfind(ret, 0) == 0) {
        size_t at = text.find("__get__");
        if (at == std::string::npos) at = text.find("__set__");
        if (at != std::string::npos) text = "//" + text.erase(at, 7);
    }
    // The statement was added with an empty text, so the size of its real text is charged here,
    // once it is known.
    Charge(text.size());
    s->text = std::move(text);
}

// Pops argumentCount arguments and pushes the call as one value; the caller must already have
// taken the callee and the count off the stack. argumentsInOrder means the first argument is on
// top, so the text is appended as operands come off. Otherwise the last argument is on top and
// each one is put in front of those before it.
void CSWFActionDecompiler::PushCallExpression(const std::string& callee, int32_t argumentCount, bool argumentsInOrder) {
    std::string text;
    if (argumentsInOrder) {
        text = callee + "(";
        for (int32_t i = 0; i < argumentCount; ++i) {
            if (i > 0) text += ", ";
            text += LiteralText(*PopOperand());
        }
        text += ")";
    } else {
        std::string args = ")";
        for (int32_t i = 0; i < argumentCount; ++i) args = ", " + LiteralText(*PopOperand()) + args;
        if (argumentCount > 0) args.erase(0, 2);
        text = callee + "(" + args;
    }
    auto r = MakeOperand(kTypeNull, std::move(text));
    // The flag marks a finished expression, so the text is not handled as a bare name or a literal
    // later on.
    r->flags = kFlagComplete;
    PushOperand(std::move(r));
}

// ---- literals ---------------------------------------------------------------------------------

void CSWFActionDecompiler::OnPush() {
    // One Push action carries several values, each a type byte followed by its data. They are
    // pushed in order, so the last one ends on top. The end is capped at the length of the bytes,
    // and stopped_ ends the loop early.
    const uint32_t end = std::min(pos_ + payloadLength_, length_);
    CSWFTextFormatter& f = CSWFTextFormatter::Instance();
    while (pos_ < end && !stopped_) {
        const uint8_t type = ReadU8();
        auto op = std::make_unique<CSWFOperand>();
        op->type = type;
        switch (type) {
            case 0: {
                const std::string s = ReadString();
                int32_t v = 0;
                // In version 4 code a string that spells an integer is taken as a number. The text
                // keeps the spelling: "007" gives number 7 and prints 007.
                if (version_ == 4 && ParseVersion4Integer(s, v)) {
                    op->type = kTypeInteger;
                    op->number = v;
                    op->text = s;
                } else {
                    // Every literal is escaped in HTML mode, not only those that hold an anchor.
                    op->text = f.EscapeAngles(QuoteString(s));
                }
                break;
            }
            case 1: {
                const uint32_t bits = ReadU32();
                float value;
                // Copying the bytes reads the bit pattern as a float without an aliasing cast.
                std::memcpy(&value, &bits, sizeof value);
                op->number = value;
                op->text = as2text::FormatFixed6(value);
                break;
            }
            case 2: op->text = KeywordToken("null"); break;
            case 3: op->text = KeywordToken("undefined"); break;
            case 4: {
                const uint8_t r = ReadU8();
                // Reading a register pushes a copy of what it holds, flags and children included,
                // so the expression stays usable after the register changes. The register type
                // tells OnPop that dropping this value needs no statement.
                op = registers_[r]->Clone();
                op->type = kTypeRegister;
                op->number = r;
                break;
            }
            case 5: {
                const bool on = ReadU8() != 0;
                op->number = on ? 1 : 0;
                op->text = KeywordToken(on ? "true" : "false");
                break;
            }
            case 6: {
                // The high word is stored first, so the halves are joined by hand: 1.0 arrives as
                // hi 0x3FF00000 and lo 0.
                const uint32_t hi = ReadU32();
                const uint32_t lo = ReadU32();
                const uint64_t bits = uint64_t{hi} << 32 | lo;
                double value;
                std::memcpy(&value, &bits, sizeof value);
                op->number = value;
                struct Special {
                    uint32_t hi, lo;
                    const char* text;
                };
                static constexpr Special kSpecial[] = {
                    {0x7FEFFFFF, 0xFFFFFFFF, "Number.MAX_VALUE"}, {0xFFEFFFFF, 0xFFFFFFFF, "-Number.MAX_VALUE"},
                    {0, 1, "Number.MIN_VALUE"},                  {0x80000000, 1, "-Number.MIN_VALUE"},
                    {0x7FF80000, 0, "Number.NaN"},                {0xFFF80000, 0, "-Number.NaN"},
                    {0xFFF00000, 0, "Number.NEGATIVE_INFINITY"},  {0x7FF00000, 0, "Number.POSITIVE_INFINITY"},
                };
                const char* special = nullptr;
                // The constants are matched by their bits, because a NaN never compares equal to
                // itself.
                for (const Special& sp : kSpecial) {
                    if (sp.hi == hi && sp.lo == lo) special = sp.text;
                }
                // The table must be asked before the test for tiny values: Number.MIN_VALUE lies
                // far below 2.2e-16 and would print as 0. A value such as 1e-20 does print as 0,
                // while number keeps it exactly.
                if (special) {
                    op->text = special;
                } else if (value >= -2.220446049250313e-16 && value <= 2.220446049250313e-16) {
                    op->text = "0";
                } else {
                    op->text = as2text::FormatFixed6(value);
                }
                break;
            }
            case 7: {
                const auto v = static_cast<int32_t>(ReadU32());
                op->number = v;
                op->text = std::to_string(v);
                break;
            }
            case 8:
            case 9: {
                // Types 8 and 9 differ only in the width of the index, one byte or two. Both
                // become ordinary string operands, so later code need not know that the text came
                // from the pool. An index past the end of the pool prints NULL.
                const uint32_t index = type == 8 ? ReadU8() : ReadU16();
                op->text = index < constantPool_.size() ? f.EscapeAngles(QuoteString(constantPool_[index])) : "NULL";
                op->type = kTypeString;
                break;
            }
            default: break;
        }
        PushOperand(std::move(op), true);
    }
}

// ---- variables and registers ------------------------------------------------------------------

void CSWFActionDecompiler::OnGetVariable() {
    // Rewrites the top operand in place, from the name of a variable to the variable's value.
    CSWFOperand& x = PeekOperand();
    x.MakeNameReference();
    if (x.text == "/:$version") {
        x.text = "getVersion()";
        x.flags = kFlagComplete;
    } else if (!CSWFOperand::StartsLikeIdentifier(x.text)) {
        // A name that cannot be written as an identifier is read through eval, so a variable
        // called 1st prints as eval("1st").
        x.text = "eval(\"" + x.text + "\")";
    } else if (x.text == "true") {
        // A variable that is really called true would read as the boolean, so it goes through eval
        // too.
        x.text = "eval(" + x.text + ")";
    }
    // The operand was edited in place and not pushed, so LimitTop is called by hand. OnGetMember
    // and OnGetProperty do the same.
    LimitTop();
}

// Gives an anonymous function the name of the place it is stored in. The marker that OpenFunction
// put in its text holds the function's number, which is the index into anonNames_. For the text
// @%@function (a)@%@3@%@ the number is 3. Values that are not anonymous functions, empty names and
// overlong names are ignored.
void CSWFActionDecompiler::BindFunctionValue(const CSWFOperand& value, const std::string& name) {
    if (!(value.flags & kFlagAnonymousFunction) || name.empty() || name.size() > kMaxBoundName) return;
    // The marker's number: the digits between its last two "@%@".
    const std::string mark = value.text;  // value may be one of the operands renamed below
    const std::string& t = mark;
    // Seven characters are the least a marker can have: two delimiters of three and one digit. The
    // search for the opening delimiter starts at size - 4, so that it cannot find the closing one
    // again.
    if (t.size() < 7 || t.compare(t.size() - 3, 3, "@%@") != 0) return;
    const size_t open = t.rfind("@%@", t.size() - 4);
    if (open == std::string::npos || open + 3 >= t.size() - 3) return;
    uint64_t n = 0;
    for (size_t i = open + 3; i < t.size() - 3; ++i) {
        // Giving up once n exceeds the number of functions also keeps a long run of digits from
        // overflowing it.
        if (t[i] < '0' || t[i] > '9' || n > anonNames_.size()) return;
        n = n * 10 + static_cast<uint64_t>(t[i] - '0');
    }
    if (n >= anonNames_.size()) return;
    // The first name wins; storing the same function again elsewhere does not rename it.
    if (anonNames_[n].empty()) anonNames_[n] = name;
    // Registers and the copies near the top of the stack that still hold the function now name
    // where it was stored: its body is written once, where it was made.
    auto rename = [&](CSWFOperand& o) {
        // Once renamed, an operand is an ordinary name: it loses the function flag and the link to
        // the function's statement, so no second body is written for it.
        if (!(o.flags & kFlagAnonymousFunction) || o.text != mark) return;
        o.text = name;
        o.flags = kFlagName;
        o.tag = nullptr;
    };
    for (auto& r : registers_) {
        if (r->text == mark) rename(*r);
    }
    // Looking at no more than 16 entries keeps the cost of each store constant, however deep the
    // stack is.
    size_t looked = 0;
    for (auto it = stack_.rbegin(); it != stack_.rend() && looked < 16; ++it, ++looked) {
        if ((*it)->text == mark) rename(**it);
    }
}

// Pops the value and then the name. The outcome is a set() call, a value left on the stack, a
// value left in register 0, or a plain assignment statement. OnSetMember ends here too, with a
// member expression as the name.
void CSWFActionDecompiler::OnSetVariable() {
    std::unique_ptr<CSWFOperand> v = PopOperand();
    std::unique_ptr<CSWFOperand> n = PopOperand();
    // A name computed at run time cannot stand on the left of an assignment, so it is written as
    // set(name, value). Member expressions carry kFlagMemberTarget as well and are let through,
    // because o.m can be assigned to.
    if ((n->flags & kFlagOperator) || ((n->flags & kFlagName) && !(n->flags & kFlagMemberTarget))) {
        CSWFStatement* s = AddStatement(1, 0x1D, offset_, "set(" + n->text + ", " + v->text + ");", pos_);
        s->operands.push_back(std::move(n));
        s->operands.push_back(std::move(v));
        return;
    }
    if (!(n->flags & kFlagName)) n->MakeNameReference();
    // v has already left the stack, so it keeps its marker while the remaining copies are renamed.
    // The function's body thus belongs to this assignment.
    BindFunctionValue(*v, n->text);
    const bool increment = IsIncrementOf(*v, n->text);
    // A copy of the variable still on the stack means that the increment is used as a value.
    // BuildUnary turns that copy into the postfix form and no statement is written: for x = i++
    // the stack holds i, which becomes i++ and is then assigned to x. Entries below StackFloor()
    // are left alone.
    if (increment && stack_.size() > StackFloor() &&
        (stack_.back()->text == n->text || stack_.back()->text == v->text)) {
        BuildUnary(v->op, false);
        return;
    }
    // A StoreRegister 0 right before: the assignment is also a value that register 0 carries on.
    if (pos_ >= 5 && bytes_[pos_ - 5] == 0x87 && bytes_[pos_ - 2] == 0) {
        // The offsets count back from the byte after this one-byte action: StoreRegister fills
        // pos_ - 5 to pos_ - 2, with its register number last, and this action is at pos_ - 1.
        // SetMember is one byte long too, so the test also holds when OnSetMember calls.
        CSWFOperand& r0 = *registers_[0];
        // Looks for the bytes 96 02 00 04 00, a Push whose two bytes of data are type 4 and
        // register number 0. That Push takes the assigned value back from register 0, and a Pop
        // right behind it shows that nobody uses it.
        const bool pushR0 = pos_ + 5 <= length_ && bytes_[pos_] == 0x96 && bytes_[pos_ + 1] == 2 &&
                            bytes_[pos_ + 2] == 0 && bytes_[pos_ + 3] == 4 && bytes_[pos_ + 4] == 0;
        const bool thenPop = pushR0 && pos_ + 5 < length_ && bytes_[pos_ + 5] == 0x17;
        if (increment) {
            r0.flags = kFlagOperator;
            r0.text = OperatorText(v->op) + n->text;
            r0.type = kTypeRegister;
            // OnPop writes nothing for a value read from a register, so the statement has to be
            // written here when a Pop follows.
            if (thenPop) AddStatement(1, 0x17, offset_, "(" + r0.text + ");", pos_);
            return;
        }
        if (pushR0) {
            // Register 0 now holds the whole assignment as an expression, and the Push that
            // follows copies it. That is how a chain such as b = a = 5 keeps its inner part.
            // Marking it as an operator lets WrapText put parentheses around it where needed.
            r0.flags = kFlagOperator;
            r0.text = n->text + " = " + LiteralText(*v);
            r0.op = kOpAssign;
            r0.type = kTypeRegister;
            if (thenPop) {
                CSWFStatement* s =
                    AddStatement(1, 0x1D, offset_, "(" + n->text + " = " + LiteralText(*v) + ");", pos_);
                s->operands.push_back(std::move(n));
                s->operands.push_back(std::move(v));
            }
            return;
        }
    }
    const std::string text = increment ? n->text + OperatorText(v->op) + ";" : n->text + " = " + LiteralText(*v) + ";";
    CSWFStatement* s = AddStatement(1, 0x1D, offset_, text, pos_);
    s->operands.push_back(std::move(n));
    s->operands.push_back(std::move(v));
}

// Pops the value and then the name, and writes var name = value;. The value is off the stack when
// the function is bound, so this statement keeps the marker and with it the body.
void CSWFActionDecompiler::OnDefineLocal() {
    std::unique_ptr<CSWFOperand> value = PopOperand();
    std::unique_ptr<CSWFOperand> name = PopOperand();
    name->MakeNameReference();
    BindFunctionValue(*value, name->text);
    CSWFStatement* s = AddStatement(1, 0x3C, offset_,
                                    KeywordToken("var") + " " + name->text + " = " + LiteralText(*value) + ";", pos_);
    s->operands.push_back(std::move(name));
    s->operands.push_back(std::move(value));
}

void CSWFActionDecompiler::OnDefineLocal2() {
    std::unique_ptr<CSWFOperand> name = PopOperand();
    name->MakeNameReference();
    // Uses the same action code as OnDefineLocal, so both forms of var look alike to code that
    // reads the statements. This one has a single operand, the name.
    CSWFStatement* s = AddStatement(1, 0x3C, offset_, KeywordToken("var") + " " + name->text + ";", pos_);
    s->operands.push_back(std::move(name));
}

void CSWFActionDecompiler::OnDelete2() {
    std::unique_ptr<CSWFOperand> name = PopOperand();
    PushDeletion(KeywordToken("delete") + " " + name->ValueText());
}

// A deletion is a value (whether it succeeded) and an effect. Its statement is made here, hidden:
// a Pop prints it where the Pop stands, a use as a value leaves it hidden, and a value the code
// never takes (compilers that leave it on the stack) shows it here once the walk drops the value.
void CSWFActionDecompiler::PushDeletion(std::string text) {
    // Kind 0 keeps the statement hidden. The action code is read from the bytes at offset_, and
    // IsDeletion relies on finding 0x3A or 0x3B there.
    CSWFStatement* s = AddStatement(0, ByteAt(offset_), offset_, text + ";", pos_);
    auto r = MakeOperand(kTypeNull, std::move(text));
    r->flags = kFlagComplete;
    // The tag ties the value to its hidden statement, so the value can show it later.
    r->tag = s;
    PushOperand(std::move(r));
}

// The deletion as it was made (an operand rewritten since is another expression).
bool CSWFActionDecompiler::IsDeletion(const CSWFOperand& x) {
    // The flags must be exactly kFlagComplete, and the statement's text must be the operand's text
    // plus the closing semicolon. An operand whose text or flags have changed since fails one of
    // the two.
    if (x.flags != kFlagComplete || x.tag == nullptr) return false;
    const CSWFStatement& s = *x.tag;
    return (s.actionCode == 0x3A || s.actionCode == 0x3B) && s.text.size() == x.text.size() + 1 &&
           s.text.view().starts_with(x.text.view());
}

// Shows the hidden statement where the deletion was made. A statement whose kind is no longer 0 is
// left as it is.
void CSWFActionDecompiler::KeepUnusedDeletion(const CSWFOperand& x) {
    if (IsDeletion(x) && x.tag->kind == 0) const_cast<CSWFStatement*>(x.tag)->kind = 1;
}

// Stores the top value in a register and leaves it on the stack. After most stores the value is
// given the register type, so that the Pop which usually follows prints nothing.
void CSWFActionDecompiler::OnStoreRegister() {
    CSWFOperand& v = PeekOperand();
    const uint8_t r = ReadU8();
    CSWFOperand& reg = *registers_[r];
    // Register 0, and the register a for-in loop keeps each name it enumerates in before testing
    // it against null (register 0 for the outer loop, the next one for a loop inside it), carries
    // the value on without a statement.
    const bool enumeration = (v.flags & kFlagEnumerated) && ByteAt(pos_) == 0x96 && ByteAt(pos_ + 1) == 1 &&
                             ByteAt(pos_ + 2) == 0 && ByteAt(pos_ + 3) == 2;
    // The bytes 96 01 00 02 are a Push of a single null, the value that the loop compares each
    // name with. Assign copies the operand, so the register and the stack do not share it.
    if (r == 0 || enumeration) {
        reg.Assign(v);
        return;
    }
    // Inside a class the prototype and the constructor go to their registers silently.
    if (classFound_) {
        // The length test comes first, because compare would be given a wrapped position for a
        // text shorter than 9 characters.
        const std::string& t = v.text;
        if (r == instanceRegister_ && t.size() >= 9 && t.compare(t.size() - 9, 9, "prototype") == 0) return;
        if (r == 1 && functionCount_ == 0 && v.tag) return;
    }
    bool firstUse = false;
    // A register without a name gets one from its number, register 2 becoming _loc2, and its first
    // store is written with var. Parameters and preloaded registers already carry a name and
    // kFlagDeclaredRegister, so they are assigned without var.
    if (!(reg.flags & (kFlagRegister | kFlagDeclaredRegister))) {
        reg.text = std::string("_loc") + std::to_string(r);
        reg.flags = kFlagRegister;
        firstUse = true;
    }
    auto addStatement = [&](const std::string& text) {
        CSWFStatement* s = AddStatement(1, 0x87, offset_, text, pos_);
        // The statement takes copies, since both the register and the top of the stack go on
        // changing after it.
        s->operands.push_back(reg.Clone());
        s->operands.push_back(v.Clone());
    };
    if (v.text == "undefined" || v.text == KeywordToken("undefined")) {
        addStatement(firstUse ? "var " + reg.text + ";" : reg.text + " = " + v.text + ";");
        v.type = kTypeRegister;
        return;
    }
    const bool increment = (v.flags & kFlagOperator) && (v.op == kOpIncrement || v.op == kOpDecrement) && v.child1 &&
                           (v.child1->flags & (kFlagRegister | kFlagDeclaredRegister)) && v.child1->text == reg.text;
    if (increment) {
        // A Pop as the next action means that the value is not used, so the increment must stand
        // as a statement.
        bool wanted = ByteAt(pos_) == 0x17;
        if (stack_.size() > StackFloor() + 1) {
            // Takes the incremented value off for a moment to look at the entry below it. If that
            // is the old value, as in x = _loc2++, BuildUnary rewrites it to the postfix form and
            // no statement is needed. v stays valid throughout, because only the owning pointer
            // moves, not the operand.
            std::unique_ptr<CSWFOperand> top = std::move(stack_.back());
            stack_.pop_back();
            if (stack_.back()->text == top->child1->text) {
                BuildUnary(top->op, false);
                top->type = kTypeRegister;
                wanted = false;
            }
            stack_.push_back(std::move(top));
        }
        // A second StoreRegister takes the new value on to another register, so it is spelled in
        // prefix form and written by that store.
        if (ByteAt(pos_) == 0x87) {
            v.text = OperatorText(v.op) + reg.text;
            return;
        }
        if (wanted) {
            CSWFStatement* s = AddStatement(1, 0x87, offset_, (firstUse ? "var " : "") + v.text + ";", pos_);
            s->operands.push_back(reg.Clone());
            s->operands.push_back(v.Clone());
            v.type = kTypeRegister;
            if (v.UsesRegister(r)) v.text = reg.text;
        }
        return;
    }
    // This must come before the function is bound: v is still on the stack and would be renamed,
    // and the statement would lose the marker that stands for the body.
    addStatement((firstUse ? "var " : "") + reg.text + " = " + v.text + ";");
    // A function kept in a register is written here; its later uses name the register.
    BindFunctionValue(v, reg.text);
    v.type = kTypeRegister;
    // An expression that reads the register it was stored in would mean something else after the
    // store. After _loc1 = _loc1 + 1 the value left on the stack is therefore called _loc1.
    if (v.UsesRegister(r)) v.text = reg.text;
}

// ---- stack actions ----------------------------------------------------------------------------

void CSWFActionDecompiler::OnPop() {
    // A catch block's type tests duplicate the caught value, and each test that fails leaves the
    // copy for the next one to drop. The walk follows the path on which the test held, where the
    // copy was taken, so a Pop that reaches below what the catch block pushed drops that copy.
    // There the register holds the caught value again, whatever the branch before stored in it.
    if (!tries_.empty() && tries_.back().stage == 1 && stack_.size() <= tries_.back().catchStack) {
        if (tries_.back().inRegister) CatchVariable(tries_.back());
        return;
    }
    std::unique_ptr<CSWFOperand> x = PopOperand();
    // The view points into x->text, which lives until the handler returns.
    const std::string_view t = x->text;
    // A prototype read alone is a compiler's leftover; a deletion (of a prototype too) is an effect.
    if (x->type == kTypeRegister || (!IsDeletion(*x) && t.size() >= 9 && t.substr(t.size() - 9) == "prototype")) return;
    // A value that is dropped may still have had an effect, such as a call, so it is written as a
    // statement of its own. This is also where a deletion gets printed when a Pop follows it.
    AddStatement(1, 0x17, offset_, x->text + ";", pos_);
}

// Recognises the two shapes in which && and || are compiled, and otherwise duplicates the top. In
// both shapes the left operand just stays on the stack: the copy, the test and the Pop are
// skipped, and the operator waits in the shortCircuit lists until the walk reaches its end.
void CSWFActionDecompiler::OnPushDuplicate() {
    const uint32_t p = pos_;
    if (ByteAt(p) == 0x12 && ByteAt(p + 1) == 0x9D && ByteAt(p + 6) == 0x17 && p + 6 < length_) {
        shortCircuitOps_.push_back(kOpLogicalAnd);
        shortCircuitMarks_.push_back(operandStatements_.size());
        // Not takes one byte and If five, so the branch offset counts from p + 6. With p at 100
        // and an offset of 12 the right operand ends at 118. Three actions are skipped: Not, If
        // and Pop, 7 bytes in all.
        shortCircuitEnds_.push_back(p + 6 + (ByteAt(p + 4) | ByteAt(p + 5) << 8));
        actionCounter_ += 3;
        extraSkip_ = 7;
        return;
    }
    if (ByteAt(p) == 0x9D && ByteAt(p + 5) == 0x17 && p + 5 < length_) {
        shortCircuitOps_.push_back(kOpLogicalOr);
        shortCircuitMarks_.push_back(operandStatements_.size());
        // Without the Not, everything lies one byte earlier: the offset counts from p + 5, and two
        // actions of 6 bytes together are skipped.
        shortCircuitEnds_.push_back(p + 5 + (ByteAt(p + 3) | ByteAt(p + 4) << 8));
        actionCounter_ += 2;
        extraSkip_ = 6;
        return;
    }
    PushOperand(PeekOperand().Clone());
}

void CSWFActionDecompiler::OnStackSwap() {
    std::unique_ptr<CSWFOperand> a = PopOperand();
    std::unique_ptr<CSWFOperand> b = PopOperand();
    // Pushing the former top first leaves the entry that was below it on top.
    PushOperand(std::move(a), true);
    PushOperand(std::move(b), true);
}

void CSWFActionDecompiler::OnEnumerate() {
    // The variable named is the object enumerated (as Enumerate2's value is).
    CSWFOperand& top = PeekOperand();
    top.MakeNameReference();
    // OnStoreRegister looks for this flag to recognise the store that a for-in loop makes for each
    // name. It is added to the flags already there, so the operand remains a name.
    top.flags |= kFlagEnumerated;
    LimitTop();
}

// Enumerate2 is given the object itself and not a name, so nothing has to be resolved. The flag
// replaces the others the operand had.
void CSWFActionDecompiler::OnEnumerate2() { PeekOperand().flags = kFlagEnumerated; }

// The count is on top and the first element right below it, so elements are appended in the order
// they come off.
void CSWFActionDecompiler::OnInitArray() {
    const int32_t n = CapCount(PopOperand()->IntValue());
    std::string text = "[";
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0) text += ", ";
        text += LiteralText(*PopOperand());
    }
    text += "]";
    PushOperand(MakeOperand(kTypeNull, std::move(text)));
}

// The count is of pairs, and each pair takes two operands, the value above its name. The last pair
// comes off first, so each one is put in front: b: 2, then a: 1, gives {a: 1, b: 2}.
void CSWFActionDecompiler::OnInitObject() {
    const int32_t n = CapCount(PopOperand()->IntValue(), 2);
    std::string pairs;
    for (int32_t i = 0; i < n; ++i) {
        std::unique_ptr<CSWFOperand> value = PopOperand();
        std::unique_ptr<CSWFOperand> name = PopOperand();
        pairs = ", " + name->ValueText() + ": " + LiteralText(*value) + pairs;
    }
    if (n > 0) pairs.erase(0, 2);
    PushOperand(MakeOperand(kTypeNull, "{" + pairs + "}"));
}

void CSWFActionDecompiler::OnCastOp() {
    std::unique_ptr<CSWFOperand> object = PopOperand();
    std::unique_ptr<CSWFOperand> type = PopOperand();
    auto r = MakeOperand(kTypeString, "(" + type->text + ")(" + object->text + ")");
    // The flag set next makes flags non-zero, so BuildBinary does not take the cast for a string
    // literal in spite of its type.
    r->flags = kFlagName;
    PushOperand(std::move(r));
}

void CSWFActionDecompiler::OnThrow() {
    std::unique_ptr<CSWFOperand> x = PopOperand();
    AddStatement(1, 0x2A, offset_, KeywordToken("throw") + " " + x->text + ";", pos_);
}

// The stack holds the class name, the argument count and then the arguments, the first one
// uppermost. Reading them in any other order would take an argument for the count.
void CSWFActionDecompiler::OnNewObject() {
    std::unique_ptr<CSWFOperand> name = PopOperand();
    const int32_t n = CapCount(PopOperand()->IntValue());
    PushCallExpression(KeywordToken("new") + " " + name->ValueText(), n, true);
}

void CSWFActionDecompiler::OnCallFunction() {
    std::unique_ptr<CSWFOperand> name = PopOperand();
    std::string callee = name->ValueText();
    // A function name that is itself the result of an operator has to be evaluated first, so "f" +
    // i is called as eval("f" + i)(...).
    if (name->flags & kFlagOperator) callee = "eval(" + callee + ")";
    const int32_t n = CapCount(PopOperand()->IntValue());
    PushCallExpression(callee, n, true);
}

// Return takes one value. EmitCallStatement drops it from the text if it is undefined and comments
// out accessor returns; OnJump calls this as well.
void CSWFActionDecompiler::OnReturn() { EmitCallStatement(0x3E, "return", 1); }

// ---- functions --------------------------------------------------------------------------------

void CSWFActionDecompiler::OpenFunction(const std::string& name, const std::vector<std::string>& params,
                                        uint32_t codeSize) {
    // The caller must have put its FunctionScope on scopes_ and moved pos_ to the first byte of
    // the body. The second half of this method fills in that scope.
    const uint32_t bodyStart = pos_;
    // A body ends with the bytes at the latest, and inside the function around it, so the ends
    // close innermost first.
    uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{bodyStart} + codeSize, length_));
    // scopes_.back() is the function being opened, so the one around it is the entry before. If
    // that ends at 200, a body starting at 150 with a size of 80 ends at 200 and not at 230.
    if (scopes_.size() >= 2) end = std::min(end, scopes_[scopes_.size() - 2].end);
    std::string head = KeywordToken("function") + " " + name + "(";
    for (size_t i = 0; i < params.size(); ++i) head += (i ? ", " : "") + params[i];
    head += ")";
    if (!name.empty()) {
        AddStatement(0x8F, 0x9B, offset_, head, bodyStart);
    } else {
        // The number in the marker is also the position of this function in anonStatements_,
        // anonEnds_ and anonNames_. The three lists have to grow together, or BindFunctionValue
        // would name the wrong function.
        const uint32_t number = anonCounter_++;
        auto fn = MakeOperand(kTypeNull, "@%@" + head + std::string("@%@") + std::to_string(number) + "@%@");
        fn->flags = kFlagAnonymousFunction;
        CSWFStatement* s = AddStatement(0x90, 0x9B, offset_, fn->text, bodyStart);
        fn->tag = s;
        anonStatements_.push_back(s);
        anonEnds_.push_back(end);
        anonNames_.emplace_back();
        PushOperand(std::move(fn), true);
    }
    FunctionScope& scope = scopes_.back();
    scope.bodyStart = bodyStart;
    scope.end = end;
    // The settings of the surrounding code are kept in the scope before they are reset for the
    // body. The stack size is taken after the function's own value was pushed, so that value
    // counts as lying below the body.
    scope.instanceRegister = instanceRegister_;
    scope.classRegister = classRegister_;
    scope.tellTargetDepth = tellTargetDepth_;
    scope.stackSize = stack_.size();
    instanceRegister_ = classRegister_ = 0;
    // OnStoreRegister compares this count with 0 to recognise the constructor's store.
    if (classFound_) ++functionCount_;
}

// Looks at text, flags, type and children. A number, an operator or a tag alone does not make a
// register count as used.
bool CSWFActionDecompiler::IsBlank(const CSWFOperand& r) {
    return r.text.empty() && r.flags == 0 && r.type == kTypeNull && !r.child1 && !r.child2 && !r.child3;
}

void CSWFActionDecompiler::SaveRegisters(FunctionScope& scope) {
    // A scope saves only the registers in use; the function starts with all of them empty.
    size_t saved = 0;
    for (size_t i = 0; i < registers_.size(); ++i) {
        if (IsBlank(*registers_[i])) continue;
        // The text's size has to be read before the register is moved out. A fresh operand then
        // takes its place, so registers_ holds no null pointers.
        saved += sizeof(CSWFOperand) + registers_[i]->text.size();
        scope.savedRegisters.emplace_back(static_cast<uint8_t>(i), std::move(registers_[i]));
        registers_[i] = std::make_unique<CSWFOperand>();
    }
    Charge(saved + sizeof(FunctionScope));
}

// Saves the registers, reads the header, opens the scope and then cleans up the body that follows.
// RewritePrologue changes bytes ahead of the walk, so it must run before the first action of the
// body is read.
void CSWFActionDecompiler::OnDefineFunction() {
    FunctionScope scope{};
    SaveRegisters(scope);
    const uint32_t payloadEnd = std::min(payloadStart_ + payloadLength_, length_);
    const std::string name = ReadString();
    const uint32_t count = ReadU16();
    std::vector<std::string> params;
    // Each name takes at least its terminator, so the payload caps the count.
    for (uint32_t i = 0; i < count && pos_ < payloadEnd; ++i) params.push_back(ReadString());
    const uint32_t codeSize = ReadU16();
    // The position is set from the payload length and not from what was read, so the body starts
    // in the right place even if the header was cut short.
    pos_ = payloadStart_ + payloadLength_;
    scope.parameterCount = static_cast<uint32_t>(params.size());
    parameterNames_.insert(parameterNames_.end(), params.begin(), params.end());
    scopes_.push_back(std::move(scope));
    OpenFunction(name, params, codeSize);
    RewritePrologue(pos_, codeSize);
}

// Some compilers save registers by pushing them at the start of a function and restore them before
// its end. This blanks both parts with no-ops, so they do not show up as code. The body keeps its
// size, so branch offsets still lead to the same actions. A body that reaches the end of the bytes
// is left alone.
void CSWFActionDecompiler::RewritePrologue(uint32_t bodyStart, uint32_t codeSize) {
    if (codeSize <= 4 || uint64_t{bodyStart} + codeSize >= length_) return;
    uint8_t* body = bytes_.data() + bodyStart;
    const uint32_t size = codeSize;
    // Goes on only if the body starts with a Push (0x96) whose first value has type 4, a register.
    if (body[0] != 0x96 || size < 4 || body[3] != 4) return;
    const uint32_t pushLength = std::min<uint32_t>(body[1] | body[2] << 8, size - 3);
    const uint32_t valuesEnd = 3 + pushLength;
    uint32_t count = 0;
    uint32_t at = 3;
    // Counts the leading register values of two bytes each; the first value of another type ends
    // the run.
    while (at + 1 < valuesEnd && body[at] == 4) {
        ++count;
        at += 2;
    }
    if (count == 0) return;
    const uint32_t removed = 2 * count;
    const uint32_t newLength = pushLength - removed;
    body[1] = static_cast<uint8_t>(newLength);
    body[2] = static_cast<uint8_t>(newLength >> 8);
    // Values after the saved registers are real code and move up. For a length of 9 with two
    // registers and one integer, removed is 4, the new length is 5, five bytes move from body + 7
    // to body + 3, and the four bytes from body + 8 become no-ops.
    std::memmove(body + 3, body + 3 + removed, valuesEnd - 3 - removed);
    std::memset(body + valuesEnd - removed, 0x01, removed);

    static constexpr uint8_t kReturnR0[] = {0x96, 0x02, 0x00, 0x04, 0x00, 0x3E};
    // A function that returns values ends with a Push of register 0 and a Return, 6 bytes that lie
    // behind the restoring part.
    const bool endsWithReturn = size >= 6 && std::memcmp(body + size - 6, kReturnR0, 6) == 0;
    uint32_t e = endsWithReturn ? size - 6 : size;
    // Each restore is a StoreRegister of four bytes and a Pop, so 5 bytes go for each saved
    // register, working backwards. With a size of 60, a final return and two registers, the bytes
    // 44 to 53 are blanked.
    for (uint32_t k = 0; k < count; ++k) {
        if (e < 5 + valuesEnd) break;  // never reach back into the prologue or before the body
        e -= 5;
        std::memset(body + e, 0x01, 5);
    }
    static constexpr uint8_t kUndefinedR0[] = {0x96, 0x01, 0x00, 0x03, 0x87, 0x01, 0x00, 0x00, 0x17};
    if (endsWithReturn && e >= 9 && std::memcmp(body + e - 9, kUndefinedR0, 9) == 0) {
        // The nine bytes push undefined, store it in register 0 and pop it. Blanking the Push and
        // the Pop leaves four no-ops, the store and one more no-op, which is the very pattern
        // OnJump looks for to recognise a return with a value. A change to one of the two needs
        // the same change in the other.
        std::memset(body + e - 9, 0x01, 4);
        body[e - 1] = 0x01;
    }
}

// Like OnDefineFunction, but the header also assigns registers, to parameters and to preloaded
// variables. The old registers must be saved before the new names are written into them.
void CSWFActionDecompiler::OnDefineFunction2() {
    FunctionScope scope{};
    SaveRegisters(scope);
    const uint32_t payloadEnd = std::min(payloadStart_ + payloadLength_, length_);
    const std::string name = ReadString();
    const uint32_t count = ReadU16();
    ReadU8();  // register count
    const uint32_t flags = ReadU16();
    std::vector<std::string> params;
    for (uint32_t i = 0; i < count && pos_ < payloadEnd; ++i) {
        const uint8_t r = ReadU8();
        params.push_back(ReadString());
        registers_[r]->text = params.back();
        // The flag keeps OnStoreRegister from declaring the parameter again with var.
        registers_[r]->flags |= kFlagDeclaredRegister;
    }
    const uint32_t codeSize = ReadU16();
    pos_ = payloadStart_ + payloadLength_;
    static constexpr std::pair<uint32_t, const char*> kPreloads[] = {
        {0x1, "this"}, {0x4, "arguments"}, {0x10, "super"}, {0x40, "_root"}, {0x80, "_parent"}, {0x100, "_global"},
    };
    // Preloaded variables take consecutive registers from 1 in the order of the table, and those
    // not asked for leave no gap. Flags 0x1 and 0x40 give this in register 1 and _root in register
    // 2; with 0x4 added, _root moves to register 3.
    uint32_t next = 1;
    bool preloadsThis = false;
    for (const auto& [bit, word] : kPreloads) {
        if (!(flags & bit)) continue;
        CSWFOperand& reg = *registers_[next & 0xFF];
        reg.type = kTypeRegister;
        reg.flags = kFlagDeclaredRegister;
        reg.text = word;
        preloadsThis = preloadsThis || bit == 0x1;
        ++next;
    }
    scope.parameterCount = static_cast<uint32_t>(params.size());
    parameterNames_.insert(parameterNames_.end(), params.begin(), params.end());
    scopes_.push_back(std::move(scope));
    OpenFunction(name, params, codeSize);
    // this is first in the table, so it is in register 1 whenever it is preloaded. The assignment
    // has to follow OpenFunction, which resets instanceRegister_ to 0.
    if (preloadsThis) instanceRegister_ = 1;
}

// ---- members ----------------------------------------------------------------------------------

std::string CSWFActionDecompiler::MemberText(const CSWFOperand& object, const CSWFOperand& member,
                                             bool objectValueText, bool bracketOwnText) const {
    // Writes o.m if the member is a literal that can stand as an identifier, and o[m] otherwise.
    // objectValueText and bracketOwnText choose between an operand's text as it stands and its
    // ValueText(). An object that is an operator result gets parentheses, as in (a + b).length.
    std::string o = objectValueText ? object.ValueText() : object.text;
    if (object.flags & kFlagOperator) o = "(" + o + ")";
    if (member.IsIdentifierLiteral()) return o + "." + member.ValueText();
    return o + "[" + (bracketOwnText ? member.text : member.ValueText()) + "]";
}

// Replaces the object on top of the stack with the member expression, unless ClassGetMember has
// dealt with it.
void CSWFActionDecompiler::OnGetMember() {
    std::unique_ptr<CSWFOperand> m = PopOperand();
    CSWFOperand& o = PeekOperand();
    if (ClassGetMember(o, *m)) {
        LimitTop();
        return;
    }
    o.text = MemberText(o, *m, false, true);
    o.type = kTypeExpression;
    // Both flags together are what lets OnSetVariable accept this expression as the target of an
    // assignment.
    o.flags = kFlagName | kFlagMemberTarget;
    LimitTop();
}

// Turns the object and the member into a single target, pushes it back under the value and lets
// OnSetVariable do the rest. Increments, chained assignments and function names thus work for
// members as they do for variables.
void CSWFActionDecompiler::OnSetMember() {
    std::unique_ptr<CSWFOperand> v = PopOperand();
    std::unique_ptr<CSWFOperand> m = PopOperand();
    std::unique_ptr<CSWFOperand> o = PopOperand();
    if (ClassSetMember(v, m, o)) return;
    auto t = std::make_unique<CSWFOperand>();
    t->text = MemberText(*o, *m, true, true);
    // default is a reserved word and cannot follow a dot, so inside a class the member is written
    // in brackets.
    if (classFound_ && m->ValueText() == "default") t->text = (o->flags & kFlagOperator ? "(" + o->ValueText() + ")" : o->ValueText()) + "[" + m->text + "]";
    t->type = kTypeExpression;
    t->flags = kFlagName | kFlagMemberTarget;
    t->child1 = std::move(o);
    t->child2 = std::move(m);
    PushOperand(std::move(t));
    PushOperand(std::move(v), true);
    OnSetVariable();
}

void CSWFActionDecompiler::OnCallMethod() {
    std::unique_ptr<CSWFOperand> m = PopOperand();
    std::unique_ptr<CSWFOperand> o = PopOperand();
    std::string callee;
    // A null or undefined method name means that the object itself is called as a function, so no
    // member is written or recorded.
    if (m->flags == 0 && (m->type == kTypeNull || m->type == kTypeUndefined)) {
        callee = o->text;
    } else {
        callee = MemberText(*o, *m, false, false);
        RecordMemberUse(o->text, *m);
    }
    const int32_t n = CapCount(PopOperand()->IntValue());
    PushCallExpression(callee, n, true);
}

// Pops the member, the object, the count and the arguments, in that order, and pushes new
// o.m(...), or the bracket form if the member is not an identifier.
void CSWFActionDecompiler::OnNewMethod() {
    std::unique_ptr<CSWFOperand> m = PopOperand();
    std::unique_ptr<CSWFOperand> o = PopOperand();
    const std::string target = o->ValueText();
    RecordMemberUse(target, *m);
    const std::string callee = m->IsIdentifierLiteral() ? "new " + target + "." + m->ValueText()
                                                        : "new " + target + "[" + m->ValueText() + "]";
    const int32_t n = CapCount(PopOperand()->IntValue());
    PushCallExpression(callee, n, true);
}

void CSWFActionDecompiler::OnDelete() {
    std::unique_ptr<CSWFOperand> m = PopOperand();
    std::unique_ptr<CSWFOperand> o = PopOperand();
    // Recorded before the text is built, as for a method call, though here the member is being
    // removed.
    RecordMemberUse(o->text, *m);
    std::string text = KeywordToken("delete") + " " + o->text;
    text += m->IsIdentifierLiteral() ? "." + m->ValueText() : "[" + m->text + "]";
    PushDeletion(std::move(text));
}

void CSWFActionDecompiler::OnConstantPool() {
    // A new pool replaces the old one entirely, so later indexes refer to this action's strings.
    // The stored count is read only to get past it; the strings are taken until the payload ends.
    constantPool_.clear();
    const uint32_t end = std::min(pos_ + payloadLength_, length_);
    ReadU16();
    while (pos_ < end) {
        constantPool_.push_back(ReadString());
        Charge(constantPool_.back().size() + sizeof(std::string));
    }
}

// ---- built-ins --------------------------------------------------------------------------------

void CSWFActionDecompiler::OnStartDrag() {
    // The operands come off as target, lock and constrain, and the four bounds follow only if
    // constrain is not 0. Taking bounds without that test would remove values belonging to other
    // expressions.
    std::unique_ptr<CSWFOperand> target = PopOperand();
    std::unique_ptr<CSWFOperand> lock = PopOperand();
    const bool locked = lock->IntValue() != 0;
    lock = MakeOperand(kTypeBoolean, KeywordToken(locked ? "true" : "false"));
    lock->number = locked ? 1 : 0;
    std::unique_ptr<CSWFOperand> constrain = PopOperand();
    if (constrain->IntValue() == 0) {
        PushOperand(std::move(target), true);
        PushOperand(std::move(lock), true);
        EmitCallStatement(0x27, "startDrag", 2);
        return;
    }
    std::unique_ptr<CSWFOperand> y2 = PopOperand();
    std::unique_ptr<CSWFOperand> x2 = PopOperand();
    std::unique_ptr<CSWFOperand> y1 = PopOperand();
    std::unique_ptr<CSWFOperand> x1 = PopOperand();
    // EmitCallStatement expects the last argument on top, so the operands go back in the order in
    // which they are printed: target, lock, left, top, right, bottom.
    for (auto* p : {&target, &lock, &x1, &y1, &x2, &y2}) PushOperand(std::move(*p), true);
    EmitCallStatement(0x27, "startDrag", 6);
}

void CSWFActionDecompiler::OnGetProperty() {
    const int32_t index = PopOperand()->IntValue();
    const std::string name = MovieClipPropertyName(index);
    CSWFOperand& target = PeekOperand();
    // An empty target means the current clip, so the property's name stands alone. The target is
    // overwritten in place and becomes the result.
    target.text = target.text == "\"\"" ? name : "getProperty(" + target.text + ", " + name + ")";
    target.flags = kFlagComplete;
    LimitTop();
}

void CSWFActionDecompiler::OnSetProperty() {
    std::unique_ptr<CSWFOperand> value = PopOperand();
    std::unique_ptr<CSWFOperand> index = PopOperand();
    std::unique_ptr<CSWFOperand> target = PopOperand();
    const std::string name = MovieClipPropertyName(index->IntValue());
    CSWFStatement* s = AddStatement(
        1, 0x23, offset_, "setProperty(" + target->text + ", " + name + ", " + value->text + ");", pos_);
    s->operands.push_back(std::move(target));
    s->operands.push_back(std::move(index));
    s->operands.push_back(std::move(value));
}

void CSWFActionDecompiler::OnCloneSprite() {
    CSWFStatement* s = AddStatement(1, 0x24, offset_, "", pos_);
    std::unique_ptr<CSWFOperand> depth = PopOperand();
    std::unique_ptr<CSWFOperand> name = PopOperand();
    std::unique_ptr<CSWFOperand> source = PopOperand();
    std::string depthText = depth->text;
    // Depths in the bytes are 16384 higher than in the script. In a sum the constant is the left
    // operand, which BuildBinary keeps in child2, so child1 is the depth as written. A literal is
    // reduced by calculation, 16389 giving 5, and other expressions are printed unchanged.
    if ((depth->flags & kFlagOperator) && depth->op == kOpAdd && depth->child1 && depth->child2 &&
        depth->child2->type == kTypeInteger && depth->child2->number == 16384) {
        depthText = depth->child1->text;
    } else if (depth->type == kTypeInteger && depth->flags == 0) {
        depthText = std::to_string(static_cast<int64_t>(depth->number) - 16384);
    }
    s->text = "duplicateMovieClip(" + source->text + ", " + name->text + ", " + depthText + ");";
    s->operands.push_back(std::move(depth));
    s->operands.push_back(std::move(name));
    s->operands.push_back(std::move(source));
}

void CSWFActionDecompiler::OnGotoFrame() {
    // Frames are counted from 0 in the bytes and from 1 in scripts, so a stored 0 prints as
    // gotoAndStop(1).
    const int32_t frame = ReadU16() + 1;
    CSWFStatement* s = AddStatement(1, 0x81, offset_, std::string("gotoAndStop(") + std::to_string(frame) + ");", pos_);
    auto op = MakeOperand(kTypeInteger, std::to_string(frame));
    op->number = frame;
    s->operands.push_back(std::move(op));
}

void CSWFActionDecompiler::OnGoToLabel() {
    const std::string label = "\"" + ReadString() + "\"";
    CSWFStatement* s = AddStatement(1, 0x8C, offset_, "gotoAndStop(" + StringToken(label) + ");", pos_);
    s->operands.push_back(MakeOperand(kTypeString, label));
}

void CSWFActionDecompiler::OnGotoFrame2() {
    const uint8_t flags = ReadU8();
    std::unique_ptr<CSWFOperand> frame = PopOperand();
    // Bit 0 of the flags decides between playing on from the frame and stopping there.
    const std::string call = (flags & 1) ? "gotoAndPlay(" : "gotoAndStop(";
    CSWFStatement* s = AddStatement(1, 0x9F, offset_, call + frame->text + ");", pos_);
    s->operands.push_back(std::move(frame));
}

void CSWFActionDecompiler::OnCall() {
    std::unique_ptr<CSWFOperand> x = PopOperand();
    AddStatement(1, 0x9E, offset_, "call(" + x->text + ");", pos_);
}

void CSWFActionDecompiler::OnWaitForFrame() {
    const int32_t frame = ReadU16() + 1;
    const uint8_t skip = ReadU8();
    AddStatement(0x98, 0x8A, offset_, std::string("ifFrameLoaded(") + std::to_string(frame) + ")", pos_);
    // The block's extent is given as a number of actions, not as a byte offset, so it is counted
    // down and has no end position.
    frameLoadedCountdown_ = skip;
}

// The same as OnWaitForFrame, except that the frame comes from the stack and is printed as it
// stands, without adding 1.
void CSWFActionDecompiler::OnWaitForFrame2() {
    const uint8_t skip = ReadU8();
    std::unique_ptr<CSWFOperand> frame = PopOperand();
    AddStatement(0x98, 0x8D, offset_, "ifFrameLoaded(" + frame->text + ")", pos_);
    frameLoadedCountdown_ = skip;
}

// One action stands for several script functions, told apart by the form of the URL and the
// target. The prefix fscommand: is tested first, then an empty URL, which unloads, then a level
// target, which loads; what is left is getURL.
void CSWFActionDecompiler::OnGetURL() {
    const std::string url = ReadString();
    const std::string target = ReadString();
    std::string u = QuoteString(url);
    const std::string t = QuoteString(target);
    const bool levelTarget = t.rfind("\"_level", 0) == 0;
    // The opening quote and _level make 7 characters, and the closing quote is one more. For
    // "_level5" in quotes the size is 9, so one character is taken from position 7, giving 5. The
    // size test keeps the subtraction from wrapping.
    const std::string level = levelTarget && t.size() >= 8 ? t.substr(7, t.size() - 8) : std::string();
    std::string text;
    if (IEqualsPrefix(u, 1, "fscommand:")) {
        // Cuts the opening quote and the 10 characters of fscommand: and puts the quote back, so
        // "fscommand:quit" becomes "quit".
        u = "\"" + u.substr(11);
        text = "fscommand(" + StringToken(u) + (t == "\"\"" ? "" : ", " + StringToken(t)) + ");";
    } else if (u == "\"\"") {
        text = levelTarget ? "unloadMovieNum(" + level + ");" : "unloadMovie(" + StringToken(t) + ");";
    } else if (levelTarget) {
        text = "loadMovieNum(" + StringToken(u) + ", " + level + ");";
    } else {
        text = "getURL(" + StringToken(u) + (t == "\"\"" ? "" : ", " + StringToken(t)) + ");";
    }
    CSWFStatement* s = AddStatement(1, 0x83, offset_, text, pos_);
    s->operands.push_back(MakeOperand(kTypeString, u));
}

void CSWFActionDecompiler::OnGetURL2() {
    const uint8_t flags = ReadU8();
    std::unique_ptr<CSWFOperand> target = PopOperand();
    std::unique_ptr<CSWFOperand> url = PopOperand();
    bool clip = false, level = false, variables = false, unload = false;
    // The top two bits say what is loaded and where to; the low four bits, read further down,
    // choose GET or POST.
    switch (flags >> 6) {
        case 1: clip = true; break;
        case 2: level = variables = true; break;
        case 3: variables = true; break;
        default: break;
    }
    if (target->text.rfind("\"_level\"", 0) == 0) {
        clip = level = true;
        // The text starts with the complete literal "_level", so this is a sum such as "_level" +
        // n. Its right operand, child1, is the level number that the Num functions take.
        if (target->text.size() > 8 && target->child1) target->text = target->child1->text;
    } else if (target->text.rfind("\"_level", 0) == 0) {
        clip = level = true;
        target->text = target->text.size() >= 8 ? target->text.substr(7, target->text.size() - 8) : std::string();
    }
    // An empty URL means unloading, whatever the flags asked for, so unload is the first case
    // tested below.
    if (url->text == "\"\"") clip = unload = true;
    std::string name = "getURL";
    if (unload) {
        name = level ? "unloadMovieNum" : "unloadMovie";
    } else if (variables) {
        name = level ? "loadVariablesNum" : "loadVariables";
    } else if (level) {
        name = "loadMovieNum";
    } else if (clip) {
        name = "loadMovie";
    }
    // Recognises "fscommand:" + x. The left operand is in child2, and a size of 12, ten characters
    // and two quotes, makes sure that nothing follows the colon. The command is then x alone,
    // taken from child1.
    if (!clip && (url->flags & kFlagOperator) && url->op == kOpAdd && url->child2 && url->child1 &&
        IEqualsPrefix(url->child2->text, 0, "\"fscommand:\"") && url->child2->text.size() == 12) {
        name = "fscommand";
        url->text = url->child1->text;
    }
    std::string text;
    const uint8_t method = flags & 0x0F;
    if (method == 1 || method == 2) {
        text = name + "(" + LiteralText(*url) + ", " + LiteralText(*target) + ", " +
               StringToken(method == 1 ? "\"GET\"" : "\"POST\"") + ");";
    } else if (unload) {
        text = name + "(" + LiteralText(*target) + ");";
    } else {
        text = name + "(" + LiteralText(*url) + ", " + LiteralText(*target) + ");";
    }
    AddStatement(1, 0x9A, offset_, text, pos_);
}

// ---- targets, scopes and branches -------------------------------------------------------------

void CSWFActionDecompiler::OnSetTarget() {
    const std::string name = ReadString();
    // An empty name returns to the original target and so closes the block; any other name opens
    // one. The depth has to follow each opening and closing, because OpenFunction saves it for the
    // surrounding code.
    if (name.empty()) {
        AddStatement(0x9D, 0x8B, offset_, CommentToken("// End of TellTarget"), pos_);
        --tellTargetDepth_;
    } else {
        AddStatement(0x9C, 0x8B, offset_, "tellTarget(" + StringToken("\"" + name + "\"") + ")", pos_);
        ++tellTargetDepth_;
    }
}

void CSWFActionDecompiler::OnSetTarget2() {
    std::unique_ptr<CSWFOperand> target = PopOperand();
    if (target->text.empty() || target->text == "\"\"") {
        AddStatement(0x9D, 0x20, offset_, CommentToken("// End of TellTarget"), pos_);
        --tellTargetDepth_;
    } else if (target->text != "_target") {
        AddStatement(0x9C, 0x20, offset_, "tellTarget(" + target->text + ")", pos_);
        ++tellTargetDepth_;
    }
}

void CSWFActionDecompiler::OnWith() {
    const uint32_t size = ReadU16();
    std::unique_ptr<CSWFOperand> object = PopOperand();
    CSWFStatement* s =
        AddStatement(0x9A, 0x94, offset_, KeywordToken("with") + " (" + object->ValueText() + ")", pos_);
    s->operands.push_back(std::move(object));
    // A with block ends inside the one around it, so the ends close innermost first.
    // A block that reaches the end of the bytes closes there, after its last action.
    uint64_t end = uint64_t{pos_} + size;
    if (end > length_) end = length_;
    if (!withEnds_.empty() && end > withEnds_.back()) end = withEnds_.back();
    // The end is kept as a byte position. With pos_ at 100, a size of 40 and an outer block ending
    // at 130, this block ends at 130.
    withEnds_.push_back(static_cast<uint32_t>(end));
}

void CSWFActionDecompiler::OnTry() {
    const uint8_t flags = ReadU8();
    const uint32_t trySize = ReadU16();
    const uint32_t catchSize = ReadU16();
    const uint32_t finallySize = ReadU16();
    TryRecord t{};
    // Bit 2 tells how the caught value is kept: with it set one byte gives a register, otherwise a
    // string gives the variable's name. This field has to be read before pos_ is used, since the
    // try block starts right behind it.
    if (flags & 4) {
        t.inRegister = true;
        t.catchRegister = ReadU8();
    } else {
        t.catchName = ReadString();
    }
    // Blocks end with the bytes at the latest.
    const uint64_t p = pos_;
    // Each end is summed from the stored sizes and capped on its own. From 200 with sizes 30, 20
    // and 10 the ends are 230, 250 and 260; a size of 0 makes a block end where the one before it
    // does.
    t.tryEnd = static_cast<uint32_t>(std::min<uint64_t>(p + trySize, length_));
    t.catchEnd = static_cast<uint32_t>(std::min<uint64_t>(p + trySize + catchSize, length_));
    t.finallyEnd = static_cast<uint32_t>(std::min<uint64_t>(p + trySize + catchSize + finallySize, length_));
    tries_.push_back(std::move(t));
    AddStatement(0x92, 0x8F, offset_, KeywordToken("try"), pos_);
}

// Writes the branch as if (...) goto target and records what later steps need to recognise else
// branches and conditional expressions.
void CSWFActionDecompiler::OnIf() {
    const int32_t d = ReadS16();
    int64_t target = int64_t{pos_} + d;
    // Offsets count from the end of this action. A target before the start of the bytes is moved
    // up by 65536, and one still outside them is set to the last byte, so the target is a position
    // inside the code.
    if (target < 0) target += 0x10000;
    if (target < 0 || target >= length_) target = int64_t{length_} - 1;
    std::unique_ptr<CSWFOperand> condition = PopOperand();
    CSWFStatement* s = AddStatement(
        1, 0x9D, offset_,
        KeywordToken("if") + " (" + condition->text + ") " + KeywordToken("goto") + std::string(" ") + std::to_string(target),
        static_cast<uint32_t>(target));
    s->operands.push_back(std::move(condition));
    // OnJump asks this set whether some earlier branch leads to the action after the Jump, as
    // happens when an else branch follows.
    if (target > int64_t{offset_}) forwardTargets_.insert(static_cast<uint32_t>(target));
    // A Jump right before the target may close the first branch of `c ? a : b`.
    if (target >= 5 && ByteAt(static_cast<uint32_t>(target - 5)) == 0x99) {
        // A Jump action is 5 bytes long, hence target - 5. The stack size is taken after the
        // condition was popped, so a larger size at that Jump shows that the branch left a value.
        condCandidates_.push_back({stack_.size(), static_cast<uint32_t>(target - 5), s, operandStatements_.size()});
    }
}

// Decides what a Jump stands for: a return, the middle of a conditional expression, or a plain
// jump that is noted in a comment. A return jump that is also a candidate's Jump goes through both
// checks.
void CSWFActionDecompiler::OnJump() {
    const int32_t d = ReadS16();
    const int64_t target = int64_t{pos_} + d;
    bool isReturnJump = false;
    if (!scopes_.empty()) {
        const FunctionScope& scope = scopes_.back();
        // Everything read or patched here lies inside the function body and inside the bytes.
        const int64_t bodyStart = scope.bodyStart;
        const int64_t e = std::min<int64_t>(scope.end, length_);
        bool isReturn = false;
        bool flag = false;
        if (d >= 4 && target - 4 >= bodyStart && target + 5 <= e && target + 4 < scope.end) {
            const uint8_t* t = bytes_.data() + target;
            static constexpr uint8_t kStoreR0[] = {0x87, 0x01, 0x00, 0x00, 0x01};
            // Four no-ops, a store to register 0 and one more no-op are what RewritePrologue
            // leaves at the end of a function. A Jump to that store carries its value there, so it
            // is a return with the value on top of the stack.
            if (t[-4] == 1 && t[-3] == 1 && t[-2] == 1 && t[-1] == 1 && std::memcmp(t, kStoreR0, 5) == 0) {
                // Jumping over one byte more than the four no-ops means that a Pop lies in
                // between; it is blanked so that it does not appear after the return.
                if (d == 5 && pos_ < e && bytes_[pos_] == 0x17) {
                    flag = true;
                    bytes_[pos_] = 0x01;
                }
                // Looks for another Jump directly before the four no-ops. The high byte of its
                // offset is at t[-5], and 0x80 or more makes the offset negative, so it jumps
                // backwards, as the end of a loop does.
                if (d >= 9 && target - 9 >= bodyStart && t[-9] == 0x99 && t[-5] >= 0x80) flag = true;
                OnReturn();
                isReturn = true;
            }
        }
        // All bytes from the target to the end are no-ops: scanned from the end, so the cost is the
        // length of the no-op tail rather than the distance to the target.
        const auto onesFrom = [&](int64_t stop) {
            int64_t at = scope.end;
            while (at > stop && bytes_[static_cast<size_t>(at - 1)] == 1) --at;
            return at;
        };
        // The scan stops at the target only if all bytes from there to the end of the function are
        // no-ops, so that nothing more would run. Such a Jump is a return without a value.
        if (!isReturn && target >= bodyStart && target >= 0 && target < scope.end && scope.end <= length_ &&
            onesFrom(target) == target) {
            AddStatement(1, 0x3E, offset_, KeywordToken("return") + ";", static_cast<uint32_t>(target));
            isReturn = true;
        }
        if (isReturn) {
            if ((d == 4 || flag) && target + 5 < e) {
                // The Return has been written at the Jump already, so the one in the function's
                // tail is turned into a no-op and does not print again.
                std::replace(bytes_.begin() + target + 5, bytes_.begin() + e, uint8_t{0x3E}, uint8_t{0x01});
            }
            if (condCandidates_.empty() || condCandidates_.back().jumpOffset != offset_) return;
            isReturnJump = true;
        }
    } else if (d >= 0 && target <= length_ && ReachesEndThroughNoOps(target) && forwardTargets_.count(pos_) == 0) {
        // Outside a function the code's end returns too: a jump there (a return in the source) says
        // `return;` rather than standing for a break. A jump that ends the first branch of an if
        // whose other branch follows stays, for the if to become if-else. A jump to the next
        // action does nothing and says nothing.
        if (d > 0) AddStatement(1, 0x3E, offset_, KeywordToken("return") + ";", static_cast<uint32_t>(target));
        if (condCandidates_.empty() || condCandidates_.back().jumpOffset != offset_) return;
        isReturnJump = true;
    }
    if (!condCandidates_.empty() && condCandidates_.back().jumpOffset == offset_) {
        // Copied, not referenced, because the entry is removed from the list before its fields are
        // used.
        const CondCandidate c = condCandidates_.back();
        // The candidate's Jump is met once: whatever it turns out to be, it leaves the queue, so an
        // outer candidate is not hidden behind it.
        condCandidates_.pop_back();
        // The first branch of `c ? a : b` leaves its value: a branch that took a value instead
        // (a typed catch's test consumes the value it duplicated) is no conditional expression.
        if (stack_.size() > c.stackSize && target > int64_t{offset_} && target <= length_) {
            condExpressions_.push_back({c.statement, static_cast<uint32_t>(c.statement->offset), offset_,
                                        static_cast<uint32_t>(target), c.mark});
            // The condition becomes part of the expression, so its if statement is hidden. The
            // record in condExpressions_ still points to it.
            c.statement->kind = 0;
            c.statement->actionCode = 0;
            return;
        }
        if (isReturnJump) return;
    }
    // Limits the target to what 32 bits can show, so the printed number cannot wrap.
    const int32_t shown = static_cast<int32_t>(std::clamp<int64_t>(target, INT32_MIN, INT32_MAX));
    AddStatement(1, 0x99, offset_, CommentToken("// Jump to ") + std::to_string(shown), static_cast<uint32_t>(shown));
}

void CSWFActionDecompiler::OnEnd() { AddStatement(1, 0, offset_, CommentToken("// End of the action"), pos_); }

// Kind 0 hides the statement, so the bytes that RewritePrologue and OnJump overwrite with 0x01
// leave no trace in the output.
void CSWFActionDecompiler::OnNop() { AddStatement(0, 1, offset_, "// Nop", pos_); }
