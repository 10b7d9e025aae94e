#include "decompiler/actiondecompiler.h"

#include "decompiler/as2text.h"
#include "decompiler/nametables.h"
#include "decompiler/textformatter.h"
#include "model/codepage.h"
#include "model/texthelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Generous for real code; hostile code that expands every byte into long texts stops here.
size_t WalkBudget(uint32_t length) { return (size_t{64} << 20) + size_t{64} * length; }
}  // namespace

// A null pointer counts as an empty block whatever length comes with it, so later code can go by
// length_ alone. The budget grows with the input: 1000 bytes give 67108864 + 64000, that is
// 67172864.
CSWFActionDecompiler::CSWFActionDecompiler(const uint8_t* bytes, uint32_t length, uint32_t version)
    : texts_(WalkBudget(bytes ? length : 0)), length_(bytes ? length : 0), version_(version) {
    if (length_ > 0) original_.assign(bytes, bytes + length_);
    // bytes_ is the working copy and original_ stays as given, so that Reset and ListActions can
    // each start from the bytes as they came in.
    bytes_ = original_;
    // Registers are blank operands rather than null pointers, because code such as CatchVariable
    // and CloseFunctions dereferences them without a test.
    for (auto& r : registers_) r = std::make_unique<CSWFOperand>();
    budget_ = WalkBudget(length_);
}

CSWFActionDecompiler::CSWFActionDecompiler(const ActionBytes& block)
    : CSWFActionDecompiler(block.data, block.size, block.version) {}

CSWFActionDecompiler::~CSWFActionDecompiler() = default;

void CSWFActionDecompiler::Reset() {
    bytes_ = original_;
    pos_ = payloadStart_ = payloadLength_ = offset_ = extraSkip_ = 0;
    statements_.clear();
    walkedAgain_.reset();
    dropped_.clear();
    anonStatements_.clear();
    anonEnds_.clear();
    anonNames_.clear();
    anonCounter_ = 0;
    parameterNames_.clear();
    scopes_.clear();
    withEnds_.clear();
    condCandidates_.clear();
    forwardTargets_.clear();
    condExpressions_.clear();
    tries_.clear();
    shortCircuitEnds_.clear();
    shortCircuitOps_.clear();
    shortCircuitMarks_.clear();
    operandStatements_.clear();
    // Minus one means that no ifFrameLoaded block is open. Zero would make the next CloseEnds
    // write an end for a block that never began.
    frameLoadedCountdown_ = -1;
    tellTargetDepth_ = 0;
    actionCounter_ = 0;
    instanceRegister_ = classRegister_ = 0;
    ResetClass();
    constantPool_.clear();
    for (auto& r : registers_) r = std::make_unique<CSWFOperand>();
    stack_.clear();
    temporaries_.clear();
    spent_ = 0;
    stopped_ = false;
}

// ---- primitive readers ------------------------------------------------------------------------

uint8_t CSWFActionDecompiler::ReadU8() {
    // Reading past the end gives 0 and leaves pos_ where it is, so wider reads of a cut-off value
    // get zeros for the missing bytes: with only 0x34 left, ReadU16 returns 0x0034.
    if (pos_ >= length_) return 0;
    return bytes_[pos_++];
}

uint16_t CSWFActionDecompiler::ReadU16() {
    // Two statements fix the order of the reads. Inside one expression the language would not say
    // which ReadU8 call runs first. The bytes 34 12 give 0x1234.
    const uint16_t lo = ReadU8();
    const uint16_t hi = ReadU8();
    return static_cast<uint16_t>(lo | hi << 8);
}

uint32_t CSWFActionDecompiler::ReadU32() {
    const uint32_t lo = ReadU16();
    const uint32_t hi = ReadU16();
    return lo | hi << 16;
}

std::string CSWFActionDecompiler::ReadString() {
    // pos_ can lie beyond the block after a skip, and without the clamp the view below would start
    // outside the bytes.
    const uint32_t start = std::min(pos_, length_);
    uint32_t end = start;
    while (end < length_ && bytes_[end] != 0) ++end;
    // Steps over the zero byte if there is one. Otherwise the rest of the block was taken and pos_
    // stands at length_, which also ends the loops that read strings until the payload is used up.
    pos_ = end < length_ ? end + 1 : length_;
    std::string_view raw(reinterpret_cast<const char*>(bytes_.data()) + start, end - start);
    // Decoded once, here, by the movie's encoding, as the movie parser decodes its strings: the
    // text that leaves the decompiler is valid UTF-8, which a document stores and reads back as
    // it is. (Bytes that are not UTF-8, kept raw, turned into U+FFFD on the first save.)
    if (version_ < 6) return Cp1252ToUtf8(raw);
    return AnsiToUtf8(raw);
}

std::string CSWFActionDecompiler::QuoteString(std::string_view text) const { return EscapeScriptString(text, true); }

// ---- operand stack ----------------------------------------------------------------------------

void CSWFActionDecompiler::Charge(size_t bytes) {
    spent_ += bytes;
    if (spent_ > budget_) stopped_ = true;
}

// The depth below which the current function may not reach. Operands pushed by the enclosing code
// stay under it, so a body that pops too much gets placeholders and leaves the outer operands
// intact.
size_t CSWFActionDecompiler::StackFloor() const { return scopes_.empty() ? 0 : scopes_.back().stackSize; }

// Limits a count taken from the bytecode to what the stack can supply, where per is the number of
// operands each item uses and must not be zero. A count of 1000000 with 6 operands above the floor
// and per 2 becomes 3; zero and negative counts become 0.
int32_t CSWFActionDecompiler::CapCount(int32_t count, int32_t per) const {
    if (count <= 0) return 0;
    const size_t floor = StackFloor();
    const size_t above = stack_.size() > floor ? stack_.size() - floor : 0;
    const size_t most = above / static_cast<size_t>(per);
    return static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), most));
}

CSWFStatement* CSWFActionDecompiler::AddStatement(uint16_t kind, uint16_t actionCode, uint32_t offset,
                                                  std::string_view text, uint32_t endOffset) {
    Charge(sizeof(CSWFStatement) + text.size());
    statements_.push_back(std::make_unique<CSWFStatement>(kind, actionCode, static_cast<int32_t>(offset), text,
                                                          static_cast<int32_t>(endOffset)));
    // While a short-circuit or conditional expression is open, a new statement may be a side
    // effect of one of its operands. It is therefore noted here as well, so that it can later be
    // folded into that operand.
    if (!shortCircuitEnds_.empty() || !condCandidates_.empty() || !condExpressions_.empty()) {
        operandStatements_.push_back(statements_.back().get());
    } else if (!operandStatements_.empty()) {
        operandStatements_.clear();  // no operand is open to take them
    }
    return statements_.back().get();
}

// Hands over the statements noted since the mark and forgets them, which lets nested expressions
// each take their own: with 5 noted and a mark of 3, the last two are returned and three stay for
// the outer one. The statements themselves remain in statements_.
std::vector<CSWFStatement*> CSWFActionDecompiler::TakeOperandStatements(size_t mark) {
    // AddStatement may have emptied the list after the mark was taken, so the mark can be larger
    // than the list.
    mark = std::min(mark, operandStatements_.size());
    std::vector<CSWFStatement*> made(operandStatements_.begin() + static_cast<std::ptrdiff_t>(mark),
                                     operandStatements_.end());
    operandStatements_.resize(mark);
    return made;
}

namespace {
std::unique_ptr<CSWFOperand> TooLong() {
    auto op = std::make_unique<CSWFOperand>();
    // The type must not be a string, or LiteralText would treat the placeholder as a literal of
    // the script.
    op->type = kTypeExpression;
    op->flags = kFlagComplete;
    op->text = CSWFActionDecompiler::kTooLongText;
    return op;
}
}  // namespace

// Expression texts are built from other texts and can double at each step: duplicating an operand
// and adding it to itself 20 times makes one character grow past a million. The cap stops this,
// and literal exempts an operand from it. The charge comes after the replacement, so it counts the
// text that is really kept.
void CSWFActionDecompiler::PushOperand(std::unique_ptr<CSWFOperand> operand, bool literal) {
    if (!literal && operand->text.size() > kMaxExpressionText) operand = TooLong();
    Charge(sizeof(CSWFOperand) + operand->text.size());
    stack_.push_back(std::move(operand));
}

// Applies the same cap to the operand that is already on top, for text that became long after its
// push. An operand below the floor belongs to the enclosing code and is not touched.
void CSWFActionDecompiler::LimitTop() {
    if (stack_.size() > StackFloor() && stack_.back()->text.size() > kMaxExpressionText) stack_.back() = TooLong();
}

// The result is never a null pointer: at the floor the caller gets a new operand with the text
// "null". Dispatch depends on this when it asks the popped operand for its value at once.
std::unique_ptr<CSWFOperand> CSWFActionDecompiler::PopOperand() {
    if (stack_.size() > StackFloor()) {
        std::unique_ptr<CSWFOperand> top = std::move(stack_.back());
        stack_.pop_back();
        return top;
    }
    auto null = std::make_unique<CSWFOperand>();
    null->text = "null";
    return null;
}

// On an empty stack the reference goes to a blank operand kept in temporaries_, so it stays valid
// after the return. Changes made to it do not reach the stack. It is charged too, because each
// such call uses memory until the next Reset.
CSWFOperand& CSWFActionDecompiler::PeekOperand() {
    if (stack_.size() > StackFloor()) return *stack_.back();
    Charge(sizeof(CSWFOperand));
    temporaries_.push_back(std::make_unique<CSWFOperand>());
    return *temporaries_.back();
}

std::string CSWFActionDecompiler::LiteralText(const CSWFOperand& operand) {
    // Only a string operand without flags is still raw text that has to be turned into a literal;
    // the text of other operands is already in script form.
    if (operand.type == kTypeString && operand.flags == 0) return StringToken(operand.text);
    return operand.text;
}

// ---- records and the junk test ----------------------------------------------------------------

bool CSWFActionDecompiler::IsRealAction(uint32_t p, uint32_t& n, bool hideStatement) {
    // n is both input and output. These two lines cut it so that the payload ends within the
    // block, however long the record claims to be.
    if (p > length_) p = length_;
    if (n > length_ - p) n = length_ - p;
    // Looks at the five bytes in front of this record's three-byte header for a jump (0x99) or an
    // if (0x9D) with a two-byte payload. That branch starts at p - 8, which is why p must be above
    // 7. Single-byte actions have n at 0 and are not tested.
    if (n > 0 && p > 7) {
        const uint8_t code = bytes_[p - 8];
        if ((code == 0x99 || code == 0x9D) && bytes_[p - 7] == 2 && bytes_[p - 6] == 0) {
            const int32_t d = static_cast<int16_t>(bytes_[p - 5] | bytes_[p - 4] << 8);
            // The distance counts from the start of this record, which is n + 3 bytes long, so a
            // smaller positive one lands inside it. With n = 10 a distance of 8 lands 5 bytes into
            // the payload: n becomes 5 and the walk goes on there. A distance of 13 lands on the
            // next record and leaves this one real.
            if (d > 0 && static_cast<uint32_t>(d) < n + 3) {
                if (code == 0x9D && hideStatement) {
                    // Searches backwards for the first statement made at or after the offset of
                    // the if. It is blanked in place and not erased, since operandStatements_ may
                    // still point to it.
                    CSWFStatement* found = nullptr;
                    for (auto it = statements_.rbegin(); it != statements_.rend(); ++it) {
                        if ((*it)->offset < static_cast<int32_t>(p - 8)) break;
                        found = it->get();
                    }
                    if (found) {
                        found->kind = 0;
                        found->actionCode = 1;
                        found->text.clear();
                    }
                }
                // The branch lands inside this action: skip to the landing point, never backwards.
                n = d > 3 ? static_cast<uint32_t>(d - 3) : 0;
                return false;
            }
        }
    }
    return true;
}

// Codes from 0x80 up carry a 16-bit payload length; lower ones are a single byte. The junk test
// may shorten the length, so payload + length is where the next record starts and not always what
// the header says.
CSWFActionDecompiler::Record CSWFActionDecompiler::ReadHeader(uint32_t at) {
    Record r{};
    r.offset = at;
    pos_ = at;
    r.code = ReadU8();
    r.length = r.code >= 0x80 ? ReadU16() : 0;
    r.payload = pos_;
    r.real = IsRealAction(r.payload, r.length, false);
    return r;
}

// ---- the walk ---------------------------------------------------------------------------------

void CSWFActionDecompiler::Decompile(bool skipPasses) {
    const CNodeTextArena::Scope open(texts_);
    Reset();
    while (pos_ < length_) {
        // Ends are closed before the record is read, so the end of a block is written ahead of the
        // first statement that follows it. Closing adds statements and may use up the budget,
        // hence the check right after.
        CloseEnds();
        if (stopped_) break;
        offset_ = pos_;
        const uint8_t code = ReadU8();
        uint32_t n = code >= 0x80 ? ReadU16() : 0;
        const uint32_t payload = pos_;
        const bool real = IsRealAction(payload, n, true);
        payloadStart_ = payload;
        payloadLength_ = n;
        if (real) Dispatch(code);
        ++actionCounter_;
        // The next position comes from the record's length and not from where the handler stopped
        // reading, so a handler may leave part of its payload unread. Bodies of functions and with
        // blocks lie after the payload, and this same loop walks them.
        pos_ = payload + n;
        // A handler asks with extraSkip_ for further bytes to be passed over. It holds for one
        // record only and has to be cleared, or each later record would skip as well.
        if (extraSkip_ != 0) {
            pos_ = payload + n + extraSkip_;
            extraSkip_ = 0;
        }
        // A block that ends with the bytes is closed too.
        if (pos_ >= length_ && frameLoadedCountdown_ >= 0) {
            AddStatement(0x99, 0, pos_, CommentToken("// End of ifFrameLoaded"), pos_);
            frameLoadedCountdown_ = -1;
        }
        if (stopped_) break;
    }
    // The loop closes ends only in front of a record, so a block whose end is the last byte needs
    // one more call. A function that ends at 120 in a block of 120 bytes is closed here.
    if (!stopped_ && pos_ == length_ && length_ > 0) CloseEnds();
    for (const auto& x : stack_) KeepUnusedDeletion(*x);
    // Tells the reader that the output is incomplete. It follows the leftover operands, so it is
    // the last statement before the passes run.
    if (stopped_) {
        AddStatement(1, 1, pos_, CommentToken("// The rest of this block expands beyond the output limit"),
                     pos_);
    }
    if (!skipPasses) RunPasses();
}

void CSWFActionDecompiler::CloseEnds() {
    // The count goes down once before each record. Set to 2, it becomes 1 before the first record,
    // 0 before the second, and the end is written before the third, so the block covers two
    // records.
    if (frameLoadedCountdown_ > 0) {
        --frameLoadedCountdown_;
    } else if (frameLoadedCountdown_ == 0) {
        AddStatement(0x99, 0, pos_, CommentToken("// End of ifFrameLoaded"), pos_);
        frameLoadedCountdown_ = -1;
    }
    if (pos_ == 0) return;
    CloseFunctions();
    CloseConditionalExpressions();
    // Each stage ends once the walk reaches or passes its end (an end inside a record closes
    // where the record ends), so every opened block is closed.
    while (!tries_.empty()) {
        TryRecord& t = tries_.back();
        // Equal ends mean that the part is absent. With ends 50, 50 and 70 there is no catch: at
        // 50 the try closes and finally opens, and at 70 the stage becomes 3 and the entry is
        // removed. The stages are 0 for try, 1 for catch, 2 for finally and 3 for done. The tests
        // are separate ifs, so one call can pass through several stages.
        const bool hasCatch = t.catchEnd != t.tryEnd;
        const bool hasFinally = t.finallyEnd != t.catchEnd;
        if (t.stage == 0 && pos_ >= t.tryEnd) {
            // A jump that ends the body of a try normally leaps over the catch code. With its
            // action code cleared, code that looks for 0x99 no longer takes it for a jump of the
            // script.
            if (!statements_.empty() && statements_.back()->actionCode == 0x99) statements_.back()->actionCode = 0;
            AddStatement(0x95, 0x8F, pos_, CommentToken("// End of try"), pos_);
            if (hasCatch) {
                AddStatement(0x93, 0x8F, pos_, KeywordToken("catch") + " (" + CatchVariable(t) + ")", pos_);
            } else if (hasFinally) {
                AddStatement(0x94, 0x8F, pos_, KeywordToken("finally"), pos_);
            }
            t.stage = hasCatch ? 1 : 2;
            t.catchStack = stack_.size();
        }
        if (t.stage == 1 && pos_ >= t.catchEnd) {
            AddStatement(0x96, 0x8F, pos_, CommentToken("// End of catch"), pos_);
            if (hasFinally) AddStatement(0x94, 0x8F, pos_, KeywordToken("finally"), pos_);
            t.stage = 2;
        }
        if (t.stage == 2 && pos_ >= t.finallyEnd) {
            if (hasFinally) AddStatement(0x97, 0x8F, pos_, CommentToken("// End of finally"), pos_);
            t.stage = 3;
        }
        // Only the innermost try is looked at. While it is open the outer ones wait, even if the
        // walk has passed their ends, so the end comments stay properly nested.
        if (t.stage != 3) break;
        tries_.pop_back();
    }
    // An end inside a record (a size that does not fall on a record) closes where the record ends.
    while (!withEnds_.empty() && withEnds_.back() <= pos_) {
        AddStatement(0x9B, 0x94, pos_, CommentToken("// End of with"), pos_);
        withEnds_.pop_back();
    }
    // Several operators can end at the same offset, and the innermost closes first: in a && (b ||
    // c) the "or" is built before the "and" that uses it as its right operand. The three lists run
    // in parallel and must be pushed and popped together.
    while (!shortCircuitEnds_.empty() && shortCircuitEnds_.back() == pos_) {
        // What the right operand did runs only when the left one lets it: it goes into the operand.
        const std::vector<CSWFStatement*> made = TakeOperandStatements(shortCircuitMarks_.back());
        if (!made.empty() && stack_.size() > StackFloor()) stack_.back() = RunFirst(made, std::move(stack_.back()));
        BuildBinary(shortCircuitOps_.back(), false);
        shortCircuitEnds_.pop_back();
        shortCircuitOps_.pop_back();
        shortCircuitMarks_.pop_back();
    }
}

// The name the catch block gives the caught value: its variable, or the register it is kept in,
// named as the function names that register elsewhere (a parameter's name, or _loc and its
// number), so the block's uses of the register name what the catch binds.
std::string CSWFActionDecompiler::CatchVariable(const TryRecord& t) {
    if (!t.inRegister) return t.catchName;
    CSWFOperand& reg = *registers_[t.catchRegister];
    // A register that carries no name yet gets one such as _loc3 for register 3. Register 0 is
    // given its name anew each time, whatever it held.
    if (t.catchRegister == 0 || !(reg.flags & (kFlagRegister | kFlagDeclaredRegister))) {
        auto named = std::make_unique<CSWFOperand>();
        named->text = std::string("_loc") + std::to_string(t.catchRegister);
        named->flags = kFlagRegister;
        registers_[t.catchRegister] = std::move(named);
    }
    // From here on the register stands for the caught value, so an operand that was already named
    // is marked as a register too and takes its own number.
    registers_[t.catchRegister]->type = kTypeRegister;
    registers_[t.catchRegister]->number = t.catchRegister;
    return registers_[t.catchRegister]->text;
}

void CSWFActionDecompiler::CloseFunctions() {
    // An end inside a record closes where the record ends.
    while (!scopes_.empty() && scopes_.back().end <= pos_) {
        FunctionScope& s = scopes_.back();
        // TellTarget blocks opened in the body and still open at its end are closed first, so that
        // they do not reach into the enclosing code.
        while (tellTargetDepth_ > s.tellTargetDepth) {
            AddStatement(0x9D, 0x8B, pos_, CommentToken("// End of TellTarget"), pos_);
            --tellTargetDepth_;
        }
        AddStatement(0x91, 0x9B, pos_, CommentToken("// End of the function"), pos_);
        // Operands left over by the body are removed down to the depth of the enclosing code,
        // which would otherwise use them as its own.
        while (stack_.size() > s.stackSize) {
            KeepUnusedDeletion(*stack_.back());
            stack_.pop_back();
        }
        instanceRegister_ = s.instanceRegister;
        classRegister_ = s.classRegister;
        // The parameter names of all open functions share one list, with the innermost at the end.
        // With 2 outer and 3 inner names, closing the inner function leaves the first 2.
        const size_t drop = std::min<size_t>(s.parameterCount, parameterNames_.size());
        parameterNames_.resize(parameterNames_.size() - drop);
        // Register values of the body must not leak out, so all are blanked first and the saved
        // ones put back after. The other order would wipe the restored values.
        for (auto& r : registers_) {
            if (!IsBlank(*r)) r = std::make_unique<CSWFOperand>();
        }
        for (auto& [index, value] : s.savedRegisters) registers_[index] = std::move(value);
        if (classFound_ && functionCount_ > 0) --functionCount_;
        scopes_.pop_back();
    }
}

void CSWFActionDecompiler::Dispatch(uint8_t code) {
    switch (static_cast<As2Op>(code)) {
        case As2Op::End: OnEnd(); break;
        case As2Op::Nop: OnNop(); break;
        case As2Op::NextFrame: EmitCallStatement(code, "nextFrame", 0); break;
        case As2Op::PrevFrame: EmitCallStatement(code, "prevFrame", 0); break;
        case As2Op::Play: EmitCallStatement(code, "play", 0); break;
        case As2Op::Stop: EmitCallStatement(code, "stop", 0); break;
        case As2Op::ToggleQuality: EmitCallStatement(code, "toggleHighQuality", 0); break;
        case As2Op::StopSounds: EmitCallStatement(code, "stopAllSounds", 0); break;
        case As2Op::Add: BuildBinary(kOpAdd, true); break;
        case As2Op::Subtract: BuildBinary(kOpSubtract, true); break;
        case As2Op::Multiply: BuildBinary(kOpMultiply, true); break;
        case As2Op::Divide: BuildBinary(kOpDivide, true); break;
        case As2Op::Equals: BuildBinary(kOpEqual, true); break;
        case As2Op::Less: BuildBinary(kOpLess, true); break;
        case As2Op::And: BuildBinary(kOpLogicalAnd, true); break;
        case As2Op::Or: BuildBinary(kOpLogicalOr, true); break;
        case As2Op::Not: BuildUnary(kOpNot, true); break;
        case As2Op::StringEquals: BuildBinary(kOpStringEq, false); break;
        case As2Op::StringLength: PushCallExpression("length", 1, true); break;
        case As2Op::StringExtract: PushCallExpression("substring", 3, false); break;
        case As2Op::Pop: OnPop(); break;
        case As2Op::ToInteger: PushCallExpression("int", 1, true); break;
        case As2Op::GetVariable: OnGetVariable(); break;
        case As2Op::SetVariable: OnSetVariable(); break;
        case As2Op::SetTarget2: OnSetTarget2(); break;
        case As2Op::StringAdd: BuildBinary(kOpStringAdd, false); break;
        case As2Op::GetProperty: OnGetProperty(); break;
        case As2Op::SetProperty: OnSetProperty(); break;
        case As2Op::CloneSprite: OnCloneSprite(); break;
        case As2Op::RemoveSprite: EmitCallStatement(code, "removeMovieClip", 1); break;
        case As2Op::Trace: EmitCallStatement(code, "trace", 1); break;
        case As2Op::StartDrag: OnStartDrag(); break;
        case As2Op::EndDrag: EmitCallStatement(code, "stopDrag", 0); break;
        case As2Op::StringLess: BuildBinary(kOpStringLt, false); break;
        case As2Op::Throw: OnThrow(); break;
        case As2Op::CastOp: OnCastOp(); break;
        case As2Op::FSCommand2: {
            // The top operand says how many arguments follow. It comes from the script and may be
            // any number, so it is capped: 500 with 3 operands above the floor becomes 3.
            const int32_t n = CapCount(PopOperand()->IntValue());
            PushCallExpression("FLCmd", n, true);
            break;
        }
        case As2Op::RandomNumber: PushCallExpression("random", 1, true); break;
        case As2Op::MBStringLength: PushCallExpression("mblength", 1, true); break;
        case As2Op::CharToAscii: PushCallExpression("ord", 1, true); break;
        case As2Op::AsciiToChar: PushCallExpression("chr", 1, true); break;
        case As2Op::GetTime: PushCallExpression("getTimer", 0, true); break;
        case As2Op::MBStringExtract: PushCallExpression("mbsubstring", 3, false); break;
        case As2Op::MBCharToAscii: PushCallExpression("mbord", 1, true); break;
        case As2Op::MBAsciiToChar: PushCallExpression("mbchr", 1, true); break;
        case As2Op::Delete: OnDelete(); break;
        case As2Op::Delete2: OnDelete2(); break;
        case As2Op::DefineLocal: OnDefineLocal(); break;
        case As2Op::CallFunction: OnCallFunction(); break;
        case As2Op::Return: OnReturn(); break;
        case As2Op::Modulo: BuildBinary(kOpModulo, false); break;
        case As2Op::NewObject: OnNewObject(); break;
        case As2Op::DefineLocal2: OnDefineLocal2(); break;
        case As2Op::InitArray: OnInitArray(); break;
        case As2Op::InitObject: OnInitObject(); break;
        case As2Op::TypeOf: PushCallExpression("typeof", 1, true); break;
        case As2Op::TargetPath: PushCallExpression("targetPath", 1, true); break;
        case As2Op::Enumerate: OnEnumerate(); break;
        case As2Op::Add2: BuildBinary(kOpAdd, false); break;
        case As2Op::Less2: BuildBinary(kOpLess, false); break;
        case As2Op::Equals2: BuildBinary(kOpEqual, false); break;
        case As2Op::ToNumber: PushCallExpression("Number", 1, true); break;
        case As2Op::ToString: PushCallExpression("String", 1, true); break;
        case As2Op::PushDuplicate: OnPushDuplicate(); break;
        case As2Op::StackSwap: OnStackSwap(); break;
        case As2Op::GetMember: OnGetMember(); break;
        case As2Op::SetMember: OnSetMember(); break;
        case As2Op::Increment: BuildUnary(kOpIncrement, true); break;
        case As2Op::Decrement: BuildUnary(kOpDecrement, true); break;
        case As2Op::CallMethod: OnCallMethod(); break;
        case As2Op::NewMethod: OnNewMethod(); break;
        case As2Op::InstanceOf: BuildBinary(kOpInstanceOf, false); break;
        case As2Op::Enumerate2: OnEnumerate2(); break;
        case As2Op::BitAnd: BuildBinary(kOpBitAnd, false); break;
        case As2Op::BitOr: BuildBinary(kOpBitOr, false); break;
        case As2Op::BitXor: BuildBinary(kOpBitXor, false); break;
        case As2Op::BitLShift: BuildBinary(kOpShiftLeft, false); break;
        case As2Op::BitRShift: BuildBinary(kOpShiftRight, false); break;
        case As2Op::BitURShift: BuildBinary(kOpShiftRightUnsigned, false); break;
        case As2Op::StrictEquals: BuildBinary(kOpStrictEqual, false); break;
        case As2Op::Greater: BuildBinary(kOpGreater, false); break;
        case As2Op::StringGreater: BuildBinary(kOpStringGt, false); break;
        case As2Op::GotoFrame: OnGotoFrame(); break;
        case As2Op::GetURL: OnGetURL(); break;
        case As2Op::StoreRegister: OnStoreRegister(); break;
        case As2Op::ConstantPool: OnConstantPool(); break;
        case As2Op::WaitForFrame: OnWaitForFrame(); break;
        case As2Op::SetTarget: OnSetTarget(); break;
        case As2Op::GoToLabel: OnGoToLabel(); break;
        case As2Op::WaitForFrame2: OnWaitForFrame2(); break;
        case As2Op::DefineFunction2: OnDefineFunction2(); break;
        case As2Op::Try: OnTry(); break;
        case As2Op::With: OnWith(); break;
        case As2Op::Push: OnPush(); break;
        case As2Op::Jump: OnJump(); break;
        case As2Op::GetURL2: OnGetURL2(); break;
        case As2Op::DefineFunction: OnDefineFunction(); break;
        case As2Op::If: OnIf(); break;
        case As2Op::Call: OnCall(); break;
        case As2Op::GotoFrame2: OnGotoFrame2(); break;
        case As2Op::Extends: OnExtends(); break;
        case As2Op::ImplementsOp: OnImplementsOp(); break;
        default: break;
    }
}

// ---- the listing ------------------------------------------------------------------------------

namespace {
std::string Hex(uint32_t v) {
    // A 32-bit value has at most 8 digits, so the buffer is large enough. The 0x prefix is left to
    // the caller.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%X", v);
    return buf;
}
}  // namespace

void CSWFActionDecompiler::ListActions(bool withBytes) {
    const CNodeTextArena::Scope open(texts_);
    listing_.clear();
    labels_.clear();
    const std::vector<uint8_t> saved = bytes_;
    bytes_ = original_;
    const uint32_t savedPos = pos_;

    // First the record boundaries, so that every branch target (backward ones included) gets the
    // number of the action it lands on before any line is written.
    std::vector<Record> records;
    std::vector<uint32_t> startAt;  // ascending: the record numbered k + 1 starts at startAt[k]
    // The loop always ends, because each header uses at least one byte.
    for (uint32_t at = 0; at < length_;) {
        Record r = ReadHeader(at);
        records.push_back(r);
        startAt.push_back(at);
        at = r.payload + r.length;
    }
    // Minus one stands for no target. Records found to be junk keep it, since their payload is not
    // read as a branch.
    std::vector<int64_t> targets(records.size(), -1);
    std::vector<bool> hasTarget(records.size(), false);
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (!r.real || r.length == 0) continue;
        hasTarget[i] = r.code == 0x99 || r.code == 0x9D || r.code == 0x8A || r.code == 0x8D;
        if (r.code == 0x99 || r.code == 0x9D) {
            pos_ = r.payload;
            const int32_t d = ReadS16();
            // The distance is signed and counts from the end of the record. With the payload at
            // 13, a length of 2 and a distance of -15, the target is 0. The sum is made in 64 bits
            // so that a result below zero or above the 32-bit range is seen as such.
            targets[i] = int64_t{r.payload} + r.length + d;
        } else if (r.code == 0x8A || r.code == 0x8D) {
            // The wait actions skip a number of actions, not bytes, and 0x8A has a two-byte frame
            // number before that count. At i = 4 a skip of 2 gives records[7]; a skip beyond the
            // last record gives the end of the block.
            pos_ = r.payload + (r.code == 0x8A ? 2 : 0);
            const size_t skip = ReadU8();
            targets[i] = i + 1 + skip < records.size() ? records[i + 1 + skip].offset : length_;
        }
        if (targets[i] >= 0 && targets[i] <= UINT32_MAX) {
            const auto t = static_cast<uint32_t>(targets[i]);
            const auto found = std::lower_bound(startAt.begin(), startAt.end(), t);
            // Numbers start at 1, so a target equal to startAt[4] gets 5. One that falls inside a
            // record or at the end of the block gets 0.
            labels_[t] = found != startAt.end() && *found == t ? static_cast<int32_t>(found - startAt.begin()) + 1 : 0;
        }
    }

    // Holds the latest constant pool in the order of the listing, which is not always the order in
    // which the code would run. Each pool record replaces it.
    std::vector<std::string> pool;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const uint32_t end = std::min(r.payload + r.length, length_);
        std::string line;
        if (withBytes) {
            line = "//";
            // A byte takes three characters, so the first break comes after 341 bytes (2 + 341 * 3
            // = 1025). Each new line begins with the comment sign again, which keeps the whole
            // dump a comment.
            size_t nextBreak = 1024;
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (uint32_t b = r.offset; b < end; ++b) {
                const char hex[3] = {' ', kHex[bytes_[b] >> 4], kHex[bytes_[b] & 15]};
                line.append(hex, 3);
                if (line.size() > nextBreak) {
                    line += "\r\n\t//";
                    nextBreak += 1024;
                }
            }
            line += "\r\n\t";
        }
        std::string text = AS2ActionNames[r.code];
        pos_ = r.payload;
        // A junk record, or one without a payload, is listed with its name only.
        if (r.real && r.code >= 0x80 && r.length > 0) {
            switch (static_cast<As2Op>(r.code)) {
                // Frames are stored from zero and shown from one, here and in WaitForFrame.
                case As2Op::GotoFrame: text += std::string(" ") + std::to_string(ReadU16() + 1); break;
                case As2Op::GetURL: {
                    const std::string url = ReadString();
                    const std::string target = ReadString();
                    text += " '" + url + "' '" + target + "'";
                    break;
                }
                case As2Op::StoreRegister: text += std::string(" ") + std::to_string(ReadU8()); break;
                case As2Op::ConstantPool: {
                    pool.clear();
                    ReadU16();  // the count: the strings are read up to the payload's end instead
                    size_t nextBreak = text.size() + 1024;
                    while (pos_ < end) {
                        pool.push_back(ReadString());
                        text.append(" ").append(QuoteString(pool.back()));
                        if (text.size() > nextBreak) {
                            text += "\r\n\t              ";
                            nextBreak = text.size() + 1024;
                        }
                    }
                    break;
                }
                // The text is left open on purpose: ListingText adds the sign # and the number of
                // the target. The same goes for WaitForFrame2, Jump and If.
                case As2Op::WaitForFrame: text += std::string(" ") + std::to_string(ReadU16() + 1) + " else goto "; break;
                case As2Op::WaitForFrame2: text += " else goto "; break;
                case As2Op::SetTarget:
                case As2Op::GoToLabel: text += " '" + ReadString() + "'"; break;
                case As2Op::DefineFunction: {
                    const std::string name = ReadString();
                    const uint32_t count = ReadU16();
                    text += " '" + name + std::string("' [") + std::to_string(count) + " params](";
                    // The count comes from the bytes and may be far too large, so the end of the
                    // payload stops the loop as well.
                    for (uint32_t k = 0; k < count && pos_ < end; ++k) text.append("<").append(ReadString()).append(">");
                    const uint32_t size = ReadU16();
                    // The body lies directly after the record, so its end is the end of the record
                    // plus the size.
                    text += std::string(") //end offset is: ") + std::to_string(end + size);
                    break;
                }
                case As2Op::DefineFunction2: {
                    const std::string name = ReadString();
                    const uint32_t count = ReadU16();
                    const uint32_t regs = ReadU8();
                    const uint32_t flags = ReadU16();
                    text += " '" + name + std::string("' [") + std::to_string(count) + " params](";
                    for (uint32_t k = 0; k < count && pos_ < end; ++k) {
                        const uint32_t reg = ReadU8();
                        text += std::string("<reg") + std::to_string(reg) + ">" + ReadString();
                    }
                    const uint32_t size = ReadU16();
                    text += ") //regCount[0x" + Hex(regs) + "], flag[0x" + Hex(flags) + ", end offset is: " +
                            Hex(end + size) + "]";
                    break;
                }
                case As2Op::Try: {
                    const uint32_t flags = ReadU8();
                    const uint32_t t = ReadU16(), c = ReadU16(), f = ReadU16();
                    text += " (flag[0x" + Hex(flags) + "], " + std::string(" block size[") + std::to_string(t) + ", " +
                            std::to_string(c) + std::string(", ") + std::to_string(f) + "],";
                    // This bit decides how the next field is read: as a one-byte register number
                    // or as the name of a variable. Its length differs, so p below can only be
                    // taken afterwards.
                    if (flags & 4) {
                        text += std::string("catch reg index[") + std::to_string(ReadU8()) + "])";
                    } else {
                        text += "catch var[" + ReadString() + "])";
                    }
                    // The three blocks follow each other from here. With p = 100 and sizes 10, 5
                    // and 0 the ends are 110, 115 and 115.
                    const uint32_t p = std::min(pos_, length_);
                    text += std::string(" end offset is: ") + std::to_string(p + t) + std::string(", ") + std::to_string(p + t + c) + ", " +
                            std::to_string(p + t + c + f);
                    break;
                }
                case As2Op::With: text += std::string(" end offset is ") + std::to_string(end + ReadU16()); break;
                case As2Op::Push:
                    // One push can hold many values, each with its type byte in front, so they are
                    // read until the payload is used up.
                    while (pos_ < end) {
                        const uint8_t type = ReadU8();
                        text += " ";
                        switch (type) {
                            case 0: text += QuoteString(ReadString()); break;
                            case 1: {
                                const uint32_t bits = ReadU32();
                                float f;
                                std::memcpy(&f, &bits, sizeof f);
                                text += as2text::FormatShortest(f);
                                break;
                            }
                            case 2: text += "NULL"; break;
                            case 3: text += "undefined"; break;
                            case 4: text += std::string("register") + std::to_string(ReadU8()); break;
                            case 5: text += ReadU8() ? "true" : "false"; break;
                            case 6: {
                                // A double is stored with its high half first, while each half is
                                // little-endian. The bytes 00 00 F0 3F 00 00 00 00 give
                                // 0x3FF0000000000000, which is 1.
                                const uint64_t hi = ReadU32();
                                const uint64_t lo = ReadU32();
                                const uint64_t bits = hi << 32 | lo;
                                double v;
                                std::memcpy(&v, &bits, sizeof v);
                                text += as2text::FormatShortest(v);
                                break;
                            }
                            case 7: text += std::to_string(static_cast<int32_t>(ReadU32())); break;
                            case 8:
                            case 9: {
                                // Type 8 has a one-byte index and type 9 a two-byte one, for pools
                                // with more than 256 entries. An index outside the pool is written
                                // as NULL.
                                const uint32_t index = type == 8 ? ReadU8() : ReadU16();
                                text += index < pool.size() ? QuoteString(pool[index]) : "NULL";
                                break;
                            }
                            default: break;
                        }
                    }
                    break;
                case As2Op::Jump: text += " to "; break;
                case As2Op::If: text += " goto "; break;
                case As2Op::GetURL2: text += std::string(" flag ") + std::to_string(ReadU8()); break;
                case As2Op::GotoFrame2: {
                    const uint32_t flags = ReadU8();
                    text += std::string(" flag is: ") + std::to_string(flags);
                    // The scene field is present only when this bit is set, so it must not be read
                    // otherwise.
                    if (flags & 2) text += std::string(" _scene offset is:") + std::to_string(ReadU16());
                    break;
                }
                default: break;
            }
        }
        const int64_t target = targets[i];
        // For the listing, endOffset carries the branch target, or -1 if there is none or it does
        // not fit.
        listing_.push_back(std::make_unique<CSWFStatement>(
            0, r.code, static_cast<int32_t>(r.offset), line + text,
            target >= INT32_MIN && target <= INT32_MAX ? static_cast<int32_t>(target) : -1));
        listing_.back()->blockEnd = hasTarget[i] ? 1 : 0;  // marks a line that names a target
    }
    bytes_ = saved;
    pos_ = savedPos;
}

// Needs a listing made by ListActions. The line at index i has the number i + 1, the same count
// that labels_ uses, so the two agree. Only lines that some branch lands on are given their number
// in front.
std::string CSWFActionDecompiler::ListingText() const {
    std::string out;
    for (size_t i = 0; i < listing_.size(); ++i) {
        const CSWFStatement& s = *listing_[i];
        auto label = labels_.find(static_cast<uint32_t>(s.offset));
        if (label != labels_.end()) out.append("#").append(std::to_string(i + 1));
        out += "\t";
        out += s.text;
        if (s.blockEnd != 0) {
            auto t = labels_.find(static_cast<uint32_t>(s.endOffset));
            // A target without a label, such as one before the start of the block, is written as
            // #0, like one that does not fall on a record.
            out.append("#").append(std::to_string(t != labels_.end() ? t->second : 0));
        }
        out += "\r\n";
    }
    return out;
}
