#pragma once
// The ActionScript 1/2 decompiler: reads a block of action records, lists it action by action, and
// walks it once over a simulated operand stack, turning every action into expressions and
// statements.
//
// Thread safety: not thread-safe; a decompiler belongs to one thread (decompiling changes it, and
// its spellings go through the process-wide token formatter).

#include "decompiler/statement.h"

#include <array>
#include <list>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// What the decompiler needs of one action block: its bytes (not owned) and where they came from.
// The SWF reader's action segment fills one of these.
struct ActionBytes {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t version = 0;  // SWF version of the file
    uint8_t kind = 1;      // 1 frame action, 2 button condition, 3 clip event, 4 initialisation action
    uint32_t flags = 0;    // button-condition or clip-event flags
    uint8_t option = 0;    // init order (kind 4) or key code (key-press clip event)
};

class CSWFActionDecompiler {
public:
    CSWFActionDecompiler(const uint8_t* bytes, uint32_t length, uint32_t version);
    explicit CSWFActionDecompiler(const ActionBytes& block);
    virtual ~CSWFActionDecompiler();
    CSWFActionDecompiler(const CSWFActionDecompiler&) = delete;
    CSWFActionDecompiler& operator=(const CSWFActionDecompiler&) = delete;

    // The walk. Every call starts from the original bytes and an empty state, so it can be repeated.
    void Decompile(bool skipPasses = false);
    // The listing pass: one line per action record, with its bytes when asked.
    void ListActions(bool withBytes);
    // The listing lines as text: label, tab, line, target label, "\r\n".
    std::string ListingText() const;

    const std::vector<std::unique_ptr<CSWFStatement>>& Statements() const { return statements_; }
    const std::vector<std::unique_ptr<CSWFStatement>>& ListingLines() const { return listing_; }
    const std::map<uint32_t, int32_t>& LabelMap() const { return labels_; }
    // Opening statement and end offset of anonymous function n (the number in its marker).
    const std::vector<CSWFStatement*>& AnonymousFunctions() const { return anonStatements_; }
    const std::vector<uint32_t>& AnonymousFunctionEnds() const { return anonEnds_; }
    // The name or register anonymous function n was first stored into (empty when none): where its
    // marker stands again, after its body was written, the function is named by it.
    const std::vector<std::string>& AnonymousFunctionNames() const { return anonNames_; }
    // Bound names longer than this are not used (a marker met again prints the function's head).
    static constexpr size_t kMaxBoundName = 256;

    uint32_t GetLength() const { return length_; }
    uint32_t Version() const { return version_; }
    bool OffsetAnnotation() const { return annotate_; }
    void SetOffsetAnnotation(bool on) { annotate_ = on; }
    // True when the walk stopped early because the block expanded beyond the output limit.
    bool Truncated() const { return stopped_; }
    // A class or interface definition recognised in the block (the class name is dotted, without
    // "_global").
    bool ClassFound() const { return classFound_; }
    bool IsInterface() const { return classFound_ && interface_; }
    std::string GetClassName() const { return classFound_ ? className_ : std::string(); }

    // Operand texts built from other operands are cut to this size (hostile code can nest
    // expressions without end); string literals keep their full length.
    static constexpr size_t kMaxExpressionText = 16 * 1024;
    static constexpr const char* kTooLongText = "/* expression too long */";

    CSWFStatement* AddStatement(uint16_t kind, uint16_t actionCode, uint32_t offset, std::string_view text,
                                uint32_t endOffset);
    void PushOperand(std::unique_ptr<CSWFOperand> operand, bool literal = false);
    std::unique_ptr<CSWFOperand> PopOperand();
    CSWFOperand& PeekOperand();
    size_t StackSize() const { return stack_.size(); }
    const CSWFOperand& Register(uint8_t r) const { return *registers_[r]; }

    std::string QuoteString(std::string_view text) const;
    void BuildBinary(uint8_t op, bool numericStrings);
    void BuildUnary(uint8_t op, bool prefix);
    void EmitCallStatement(uint16_t actionCode, const std::string& name, int32_t argumentCount);
    void PushCallExpression(const std::string& callee, int32_t argumentCount, bool argumentsInOrder);

private:
    // The texts of the walk's and the listing's operands and statements (open while they run);
    // the first member, so it goes after every member that holds nodes.
    CNodeTextArena texts_;
    // The walk made again without the passes for StructureUnplaced, whose statements (moved into
    // this list) keep their texts in its arena: it goes after this decompiler's statements.
    std::unique_ptr<CSWFActionDecompiler> walkedAgain_;

    struct FunctionScope {
        uint32_t bodyStart;
        uint32_t end;
        int32_t instanceRegister;
        int32_t classRegister;
        uint32_t parameterCount;
        int32_t tellTargetDepth;
        size_t stackSize;
        std::vector<std::pair<uint8_t, std::unique_ptr<CSWFOperand>>> savedRegisters;
    };
    struct TryRecord {
        uint32_t tryEnd, catchEnd, finallyEnd;
        std::string catchName;
        uint8_t catchRegister;
        bool inRegister;  // the caught value is kept in the register, not in the named variable
        size_t catchStack;  // operands on the stack where the catch block starts
        uint8_t stage;  // 0 in the try block, 1 in the catch block, 2 in the finally block, 3 done
    };
    struct Record {
        uint32_t offset;
        uint8_t code;
        uint32_t payload;  // start of the payload
        uint32_t length;   // payload length after the junk test
        bool real;
    };

    void Reset();
    Record ReadHeader(uint32_t at);
    bool IsRealAction(uint32_t p, uint32_t& n, bool hideStatement);
    void Dispatch(uint8_t code);
    void CloseEnds();
    void CloseFunctions();
    std::string CatchVariable(const TryRecord& t);
    void Charge(size_t bytes);
    size_t StackFloor() const;
    int32_t CapCount(int32_t count, int32_t per = 1) const;
    void LimitTop();
    static std::string LiteralText(const CSWFOperand& operand);

    // Primitive readers, bounded by the bytes; a value cut by the end reads as zero bytes.
    uint8_t ByteAt(uint32_t at) const { return at < length_ ? bytes_[at] : 0; }
    // Whether nothing but End and no-op bytes stand from `at` to the end of the code.
    bool ReachesEndThroughNoOps(int64_t at) {
        if (noOpTail_ < 0) {
            noOpTail_ = length_;
            while (noOpTail_ > 0 && bytes_[static_cast<size_t>(noOpTail_ - 1)] <= 1) --noOpTail_;
        }
        return at >= noOpTail_;
    }
    uint8_t ReadU8();
    uint16_t ReadU16();
    int16_t ReadS16() { return static_cast<int16_t>(ReadU16()); }
    uint32_t ReadU32();
    std::string ReadString();

    // Handlers.
    void OnPush();
    void OnGetVariable();
    void OnSetVariable();
    void OnDefineLocal();
    void OnDefineLocal2();
    void OnDelete();
    void OnDelete2();
    void PushDeletion(std::string text);
    static bool IsDeletion(const CSWFOperand& x);
    static void KeepUnusedDeletion(const CSWFOperand& x);
    void OnStoreRegister();
    void OnPop();
    void OnPushDuplicate();
    void OnStackSwap();
    void OnEnumerate();
    void OnEnumerate2();
    void OnInitArray();
    void OnInitObject();
    void OnCastOp();
    void OnThrow();
    void OnNewObject();
    void OnCallFunction();
    void OnReturn();
    void OnDefineFunction();
    void OnDefineFunction2();
    void OnGetMember();
    void OnSetMember();
    void OnCallMethod();
    void OnNewMethod();
    void OnConstantPool();
    void OnStartDrag();
    void OnGetProperty();
    void OnSetProperty();
    void OnCloneSprite();
    void OnGotoFrame();
    void OnGoToLabel();
    void OnGotoFrame2();
    void OnCall();
    void OnWaitForFrame();
    void OnWaitForFrame2();
    void OnGetURL();
    void OnGetURL2();
    void OnSetTarget();
    void OnSetTarget2();
    void OnWith();
    void OnTry();
    void OnIf();
    void OnJump();
    void OnEnd();
    void OnNop();

    // Structuring passes (as2passes.cpp). They run on a linked list taken from the statement
    // vector, so inserting and moving statements costs nothing, and every forward or backward
    // search draws on a step budget: hostile blocks leave their remaining shapes unrecognised
    // instead of taking quadratic time.
    using StatementList = std::list<std::unique_ptr<CSWFStatement>>;
    using StatementPos = StatementList::iterator;
    void RunPasses();
    // After the passes (as2structure.cpp): a function body (or a block without functions) where a
    // jump or branch is left that no pass placed, or one a pass dropped, is written as a loop over
    // a state variable with a switch: each basic block a case, each jump a store of the state and
    // a continue. (The language has no labelled statements for anything finer.) A body holding a
    // block of the walk's own (try, with, tellTarget, ifFrameLoaded) or a function stays as it is.
    void StructureUnplaced();
    // The jumps and branches a pass dropped though they went somewhere (overlapping ifs, jumps out
    // of them), for StructureUnplaced.
    std::vector<const CSWFStatement*> dropped_;
    void MergeConditionChains();
    // From the test at first: the tests of the chain it may start, the statements made before each
    // (none before the first), and the statement where the scan stopped.
    void ScanChain(StatementPos first, std::vector<StatementPos>& tests, std::vector<std::vector<StatementPos>>& before,
                   StatementPos& end);
    StatementPos FindStatementFrom(StatementPos from, int64_t x);
    StatementPos FindStatementBackFrom(StatementPos from, int64_t x);
    void SetStatementKind(CSWFStatement& s, uint16_t kind);
    StatementPos Insert(StatementPos before, uint16_t kind, uint16_t actionCode, int64_t offset, std::string text,
                        int64_t endOffset);
    // Every jump and branch still raw as (target, its own offset), sorted; and whether one from
    // outside [lo, hi] lands in (lo, hi], the jump at offset entry aside (yes once the scan budget
    // is spent).
    std::vector<std::pair<int64_t, int64_t>> BranchesByTarget() const;
    bool EnteredInside(const std::vector<std::pair<int64_t, int64_t>>& byTarget, int64_t lo, int64_t hi, int64_t entry);
    void BuildDoWhileLoops();
    void BuildWhileLoops();
    void BuildForInLoops();
    void BuildForLoops();
    void BuildSwitches();
    void MarkBreakContinue();
    void BuildIfElse();
    void MergeElseIf();
    void FoldIncrementsAndSequences();
    void MergeGotoAndPlay();
    void CloseOpenTargets();
    void RepairBlockOrder();
    static bool IsParenthesizedAssignment(const CSWFStatement& s);
    void CloseConditionalExpressions();

    // Statements made inside an operand that runs only sometimes (as2passes.cpp). A statement
    // such an operand makes runs only when the operand does, so it is written inside it.
    static bool IsDeclarationOnly(const CSWFStatement& s);
    static bool IsOperandEffect(const CSWFStatement& s);
    static bool PutStoreInCondition(CSWFOperand& condition, const CSWFStatement& store, const CNodeText* keptCopy);
    // A statement as an expression that goes into a condition, and the variable its `var` declares
    // (empty when none); TakeOut then hides the statement, or leaves the declaration alone.
    static std::string ExpressionOf(const CSWFStatement& s, std::string& declared);
    static void TakeOut(CSWFStatement& s, const std::string& declared);
    std::string TakeIntoOperand(const std::vector<CSWFStatement*>& made, std::unique_ptr<CSWFOperand>& value);
    std::unique_ptr<CSWFOperand> RunFirst(const std::vector<CSWFStatement*>& made, std::unique_ptr<CSWFOperand> value);
    std::vector<CSWFStatement*> TakeOperandStatements(size_t mark);

    // Class recognition (as2classes.cpp).
    class NameList {
    public:
        void Add(const std::string& name);
        bool Has(const std::string& name) const;
        void RemoveFirst(const std::string& name);
        void Clear();
        const std::vector<std::string>& Names() const { return names_; }

    private:
        std::vector<std::string> names_;
    };
    void ResetClass();
    bool ClassGetMember(CSWFOperand& object, const CSWFOperand& member);
    bool ClassSetMember(std::unique_ptr<CSWFOperand>& value, std::unique_ptr<CSWFOperand>& member,
                        std::unique_ptr<CSWFOperand>& object);
    void RecordMemberUse(const std::string& objectText, const CSWFOperand& member);
    std::string FunctionHead(const CSWFStatement& s) const;
    void OnExtends();
    void OnImplementsOp();
    void EmitClassDefinition();
    bool interface_ = false;
    bool extends_ = false;
    bool implements_ = false;
    std::vector<std::string> superNames_;
    std::vector<std::string> interfaceNames_;
    NameList instanceUsed_, instanceVars_, staticUsed_, staticVars_, methodNames_, accessorNames_;
    uint32_t classBodyOffset_ = 0;
    int32_t functionCount_ = 0;
    StatementList list_;
    size_t scanBudget_ = 0;
    // Offsets of the list in list order, used by the searches while a pass changes no positions
    // and the offsets never fall (as the walk leaves them); empty otherwise.
    std::vector<std::pair<int32_t, StatementPos>> offsetIndex_;
    void BuildOffsetIndex();

    static bool IsBlank(const CSWFOperand& r);
    void BindFunctionValue(const CSWFOperand& value, const std::string& name);
    void SaveRegisters(FunctionScope& scope);
    void OpenFunction(const std::string& name, const std::vector<std::string>& params, uint32_t codeSize);
    void RewritePrologue(uint32_t bodyStart, uint32_t codeSize);
    std::string MemberText(const CSWFOperand& object, const CSWFOperand& member, bool objectValueText,
                           bool bracketOwnText) const;

    std::vector<uint8_t> original_;
    std::vector<uint8_t> bytes_;
    uint32_t length_ = 0;
    int64_t noOpTail_ = -1;  // where the End and no-op bytes at the end start; -1 until asked
    uint32_t version_ = 0;
    uint32_t pos_ = 0;
    uint32_t payloadStart_ = 0;
    uint32_t payloadLength_ = 0;
    uint32_t offset_ = 0;
    uint32_t extraSkip_ = 0;
    bool annotate_ = true;

    std::vector<std::unique_ptr<CSWFStatement>> statements_;
    std::vector<std::unique_ptr<CSWFStatement>> listing_;
    std::map<uint32_t, int32_t> labels_;
    std::vector<CSWFStatement*> anonStatements_;
    std::vector<uint32_t> anonEnds_;
    std::vector<std::string> anonNames_;
    uint32_t anonCounter_ = 0;

    std::vector<std::string> parameterNames_;
    std::vector<FunctionScope> scopes_;
    std::vector<uint32_t> withEnds_;
    // Conditional-expression candidates (an If whose target follows a Jump) and the recognised
    // conditional expressions, closed at their end offsets.
    struct CondCandidate {
        size_t stackSize;
        uint32_t jumpOffset;
        CSWFStatement* statement;
        size_t mark;  // where its arms' statements start in operandStatements_
    };
    struct CondExpression {
        CSWFStatement* statement;
        uint32_t firstBranch, secondBranch, end;
        size_t mark;
    };
    std::vector<CondCandidate> condCandidates_;
    std::unordered_set<uint32_t> forwardTargets_;  // where the forward Ifs walked so far land
    std::vector<CondExpression> condExpressions_;
    std::vector<TryRecord> tries_;
    std::vector<uint32_t> shortCircuitEnds_;
    std::vector<uint8_t> shortCircuitOps_;
    // Where the statements of each open right operand of && or || start in operandStatements_.
    std::vector<size_t> shortCircuitMarks_;
    // The statements made while an operand that runs only sometimes (the right operand of && or
    // ||, an arm of ?:) is open, in their order. An operand that closes takes its own from the
    // end, so each statement is looked at once however deeply operands nest.
    std::vector<CSWFStatement*> operandStatements_;
    int32_t frameLoadedCountdown_ = -1;
    int32_t tellTargetDepth_ = 0;
    int32_t actionCounter_ = -1;
    int32_t instanceRegister_ = 0;
    int32_t classRegister_ = 0;
    bool classFound_ = false;
    std::string className_;

    std::vector<std::string> constantPool_;
    std::array<std::unique_ptr<CSWFOperand>, 256> registers_;
    std::vector<std::unique_ptr<CSWFOperand>> stack_;
    std::vector<std::unique_ptr<CSWFOperand>> temporaries_;

    size_t budget_ = 0;
    size_t spent_ = 0;
    bool stopped_ = false;
};
