#pragma once
// The two node types of decompiled source: a statement (one printed line, or one end of a block)
// and an operand (one expression, carrying its own rendered text). Both are allocated from a
// per-thread free list (a decompiling run makes and drops them by the thousand). Thread safety:
// a node belongs to one thread at a time; nodes may be made on one thread and freed on another.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/nodetext.h"

class CSWFStatement;

// Operator codes of CSWFOperand::op.
enum SWFOperator : uint8_t {
    kOpNone = 0, kOpIncrement = 1, kOpDecrement = 2, kOpNot = 3, kOpMultiply = 4, kOpDivide = 5,
    kOpModulo = 6, kOpAdd = 7, kOpSubtract = 8, kOpShiftLeft = 9, kOpShiftRight = 10,
    kOpShiftRightUnsigned = 11, kOpLess = 12, kOpLessEqual = 13, kOpGreater = 14, kOpGreaterEqual = 15,
    kOpEqual = 16, kOpNotEqual = 17, kOpBitAnd = 18, kOpBitXor = 19, kOpBitOr = 20, kOpLogicalAnd = 21,
    kOpLogicalOr = 22, kOpConditional = 23, kOpStrictEqual = 24, kOpStrictNotEqual = 25,
    kOpInstanceOf = 26, kOpAssign = 27, kOpStringAdd = 28, kOpStringEq = 29, kOpStringNe = 30,
    kOpStringGt = 31, kOpStringGe = 32, kOpStringLt = 33, kOpStringLe = 34, kOpIs = 35, kOpIn = 36,
    kOpBitNot = 37, kOpAs = 38, kOpTypeOf = 39, kOperatorCount = 40
};

// Operand value types (the Push value types, and the decompilers' own).
enum SWFOperandType : uint8_t {
    kTypeString = 0, kTypeFloat = 1, kTypeNull = 2, kTypeUndefined = 3, kTypeRegister = 4,
    kTypeBoolean = 5, kTypeDouble = 6, kTypeInteger = 7, kTypeExpression = 16
};

// Operand flag bits.
enum : uint16_t {
    kFlagName = 0x1, kFlagOperator = 0x2, kFlagComplete = 0x4, kFlagAnonymousFunction = 0x8,
    kFlagEnumerated = 0x10, kFlagRegister = 0x20, kFlagDeclaredRegister = 0x40, kFlagMemberTarget = 0x80,
    kFlagSuppressed = 0x8000
};

const char* OperatorText(uint8_t op);
// Precedence of an operator code; a larger number binds more loosely. 0 for codes outside the table.
int OperatorPrecedence(uint8_t op);

class CSWFOperand {
public:
    // User-provided: make_unique's value-initialisation then skips zero-filling the whole node
    // before the member initialisers run (operands are made by the thousand).
    CSWFOperand() {}  // NOLINT(modernize-use-equals-default)
    virtual ~CSWFOperand();
    CSWFOperand(const CSWFOperand&) = delete;
    CSWFOperand& operator=(const CSWFOperand&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    uint8_t type = kTypeNull;
    uint16_t flags = 0;
    uint8_t prefix = 1;
    double number = 0;
    CNodeText text;
    std::unique_ptr<CSWFOperand> child1;
    std::unique_ptr<CSWFOperand> child2;
    std::unique_ptr<CSWFOperand> child3;
    uint8_t op = kOpNone;
    const CSWFStatement* tag = nullptr;
    uint8_t unrewritten = 1;
    std::string typeName;
    std::vector<std::unique_ptr<CSWFOperand>> items;

    // Deep copies (items are not copied). Neither recurses, so any depth is safe.
    std::unique_ptr<CSWFOperand> Clone() const;
    void Assign(const CSWFOperand& other);
    bool Equals(const CSWFOperand& other) const;
    bool UsesRegister(int32_t r) const;

    std::string ValueText() const;
    int32_t IntValue() const;
    static bool StartsLikeIdentifier(std::string_view text);
    bool IsIdentifierLiteral() const;
    std::string NameText() const;
    void MakeNameReference();

    void Render();
    std::string WrapText(int parentPrecedence, bool rightSide) const;
    // Both hand back the operand that replaces `self` (which may be `self`).
    static std::unique_ptr<CSWFOperand> Negated(std::unique_ptr<CSWFOperand> self);
    static std::unique_ptr<CSWFOperand> Normalized(std::unique_ptr<CSWFOperand> self);
    uint8_t MirroredOperator() const { return MirrorOperator(op); }
    uint8_t NegatedOperator() const { return NegateOperator(op); }
    static uint8_t MirrorOperator(uint8_t op);
    static uint8_t NegateOperator(uint8_t op);
    std::string TypeName() const;

private:
    void CopyFieldsFrom(const CSWFOperand& other);
};

class CSWFStatement {
public:
    CSWFStatement(uint16_t kind, uint16_t actionCode, int32_t offset, std::string_view text, int32_t endOffset);
    CSWFStatement(uint16_t actionCode, int32_t offset, std::string_view text, int32_t endOffset);
    virtual ~CSWFStatement() = default;
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    uint16_t kind;
    uint16_t actionCode;
    int32_t offset;
    CNodeText text;
    int32_t endOffset;
    int32_t blockEnd = 0;
    CSWFStatement* closer = nullptr;
    std::vector<std::unique_ptr<CSWFOperand>> operands;

    std::string GetText() const { return text; }
    bool IsForwardJump() const { return offset < endOffset; }
    bool IsBackwardJump() const { return endOffset < offset; }
    bool IsConditionalBranch() const;
    bool IsEqualityBranch() const;

    static bool IsOpener(uint16_t kind);
    static bool IsCloser(uint16_t kind);
    static uint16_t CloserOf(uint16_t kind);
    // How the source printer nests a kind: the openers it indents after (not 0x8C and 0x8D, which
    // close one block and open the next, nor 0x90), the closers it outdents before (0x83 among
    // them, which the printer writes as a statement where nothing is open).
    static bool IsPrintedOpener(uint16_t kind);
    static bool IsPrintedCloser(uint16_t kind);
};
