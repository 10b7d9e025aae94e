#pragma once
// The state of one source decompiling run of CAS3Decompiler: the registers, the operand and scope
// stacks, the statement list and the pending ?: and &&/|| folds. Internal to the decompiler
// (abcmethod.cpp runs the instructions, abchandlers.cpp holds each opcode's handler, abcpasses.cpp
// shapes the list into blocks); the writers reach it only through CAS3Decompiler.
// Thread safety: not thread-safe; one run belongs to one thread.

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/statement.h"

using OpPtr = std::unique_ptr<CSWFOperand>;

// Operand flags of the ActionScript 3 run.
enum : uint16_t {
    kAS3Compound = 0x02,
    kAS3CallResult = 0x04,
    kAS3Object = 0x10,
    kAS3Register = 0x20,
    kAS3Declared = 0x40,
    kAS3ScopeLookup = 0x100,  // found on the scope chain: members of it print without a receiver
    kAS3Global = 0x200,       // the global object (getglobalscope)
    kAS3Activation = 0x400,   // the method's activation object (newactivation)
    kAS3CatchScope = 0x800,   // a catch block's scope object (newcatch); number: its exception index
    kAS3Caught = 0x1000,      // the value a handler catches, as the handler finds it on the stack
    kAS3VectorFill = 0x2000,  // a new vector that the stores after it fill: number is its VectorFill
    kAS3VectorType = 0x4000,  // Vector.<T> (applytype): typeName is T
    kAS3Suppressed = 0x8000,
};
// Operand type for values of no known type.
inline constexpr uint8_t kAS3TypeAny = 11;

// The text a newfunction leaves in a statement: "@%@function ()@%@" + method + "@%@", each "@%@"
// led by a control byte that no printed text holds (string literals escape it, names spell it in
// hexadecimal), so a string whose text reads like a mark stays a string. A function expression
// that names itself ("function sum() {...}" as a value) carries its name after the method:
// method + ":" + name.
std::string AS3NestedMark(uint32_t method, std::string_view name = {});
inline constexpr std::string_view kAS3MarkHead = "\x01@%@function ()\x01@%@";
inline constexpr std::string_view kAS3MarkSeparator = "\x01@%@";
// Whether the text is one whole nested-function mark (a function value as newfunction left it).
bool AS3IsNestedMark(std::string_view text);
// The parts one after the other, sized once (expression and statement texts are built this way
// rather than by a chain of concatenations, each a string of its own); while the run's arena is
// open the text is made in it.
inline CNodeText AS3Concat(std::initializer_list<std::string_view> parts) { return CNodeText::Concat(parts); }
// setlocal and its short forms.
bool AS3IsRegisterStore(uint16_t opcode);
// The position after the instruction at `at`, or 0 when it cannot be decoded within the code.
size_t AS3NextInstruction(const std::vector<uint8_t>& code, size_t at);
// A whole number's decimal text, whatever the process's locale.
template <typename T>
std::string AS3NumberText(T v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
// A string literal of the text: in quotes, escaped where needed; in HTML its angle brackets
// escaped and the whole in a string span.
std::string AS3StringLiteral(std::string_view s);

// The work a structuring step may do in one body, in statements and branch entries read and
// statements moved: a share for each statement of the body, so that a body costs work in
// proportion to its size whatever its patterns. Past it, the step leaves the rest as it is.
class AS3WorkBudget {
public:
    static constexpr uint64_t kPerStatement = 64;
    static constexpr uint64_t kBase = uint64_t{1} << 16;
    explicit AS3WorkBudget(size_t statements) : left(kPerStatement * statements + kBase) {}
    // Takes n from what is left; false (and nothing left) when it does not suffice.
    bool Spend(uint64_t n) {
        if (n > left) {
            left = 0;
            return false;
        }
        left -= n;
        return true;
    }

private:
    uint64_t left;
};

// The branches and jumps of a statement list by target, to ask whether any lands in a range of
// code from elsewhere. Read from the list when first asked (most bodies never ask).
class AS3BranchEntries {
public:
    AS3BranchEntries(const std::vector<std::unique_ptr<CSWFStatement>>& statements,
                     const std::set<const CSWFStatement*>& outside)
        : statements(statements), outside(outside) {}
    // Whether a branch whose own offset lies outside [from, to) lands in (lo, hi); each entry read
    // is one unit of work, and a budget spent answers yes.
    bool EntersFromOutside(int64_t lo, int64_t hi, int64_t from, int64_t to, AS3WorkBudget& budget) const;
    // The first place in (lo, hi) a branch whose own offset lies outside [from, to) lands at; hi
    // when there is none (or the budget is spent).
    int64_t FirstEntryFromOutside(int64_t lo, int64_t hi, int64_t from, int64_t to, AS3WorkBudget& budget) const;

private:
    // Reads the list's branches when first asked; false when the budget does not cover it.
    bool Read(AS3WorkBudget& budget) const;
    const std::vector<std::unique_ptr<CSWFStatement>>& statements;
    const std::set<const CSWFStatement*>& outside;
    // (target, offset of the branch), sorted: every branch and jump of the list when first asked
    // (consumed ones and those out of the code aside).
    mutable std::vector<std::pair<int64_t, int64_t>> byTarget;
    mutable bool read = false;
};

class AS3MethodRun {
public:
    explicit AS3MethodRun(CAS3Decompiler& d);
    ~AS3MethodRun();

    void InitLocals(AS3ClassInfo* cls, const AS3MethodInfo& method);
    void Run();
    // The walk alone: every instruction in turn into statements, no passes after it.
    void Walk();
    // The handler of the opcode (abchandlers.cpp); its operands are read from the code.
    void Instruction(uint8_t opcode);
    void RunPasses();
    // After the passes (abcstructure.cpp): when a jump or branch is left that no pass placed, or a
    // lookupswitch left as its table, the control flow of what is left is written again from its
    // graph: labelled blocks and loops left by break and continue, and where no nesting reaches, a
    // loop over a state variable with a switch. The passes' blocks that no such flow crosses stay
    // as they are. (With structureAll, every body is written so, no block of the passes kept.)
    // False, with the list as the passes left it, when the body is one the step does not take
    // (flow out of the code, a finally it would have to open, budgets spent).
    bool StructureLeftovers();
    // Whether a statement still says a jump or a table the structuring did not write.
    bool LeavesFlowUnwritten() const;
    // Whether a branch, jump or case lands at the offset.
    bool EnteredByJump(int64_t at);
    // Whether the list's blocks close in the order they open, each with its own kind of end, and
    // no lookupswitch is left as its table.
    bool BlocksNest() const;
    // After the passes: a register whose declaring store a pass consumed (the compiler's copies
    // before a switch or a for-in loop) is declared by its first store still printed.
    void DeclareLostLocals();
    void MergeShortCircuit();

    struct Local {
        CNodeText name;
        bool declared = false;
        OpPtr value;  // a suppressed value stored into the register stands for it
    };
    struct Candidate {
        size_t depth;
        int32_t target;
        CSWFStatement* branch;
    };
    struct PendingFold {
        int32_t branchOffset, jumpOffset, merge;
        CSWFStatement* branch;
    };
    struct ShortCircuit {
        uint8_t op;
        int32_t target;
        size_t statementsAt;  // the statements made before its right operand
    };
    struct Scope {
        OpPtr value;
        bool with;
    };
    struct RuntimeParts {
        OpPtr name, ns;
    };
    // A compiler temporary: "dup, setlocal T" keeps a copy of a value that is stored next, read
    // back once and killed ("getlocal T, kill T"). It makes no statement of its own.
    // The old value of a count ("n++") kept in a copy the compiler does not give back (no kill)
    // is such a temporary too: when the register is read elsewhere as well, its read stores the
    // count into it, "(T = n++)".
    struct Temporary {
        int32_t storeOffset = -1;  // the setlocal right after the dup
        uint32_t reg = 0;
        bool bound = false;        // the register holds the value until the store that follows
        bool assigned = false;     // read elsewhere too: its read is a store of the count into it
    };

    // A value kept by "dup, setlocal N" (or a dup before a slot store: the compiler's short form of
    // a store followed by a read of what was stored): once the store is written, the copy left on
    // the stack reads as the variable, so the value (a construction, a call) is not written a
    // second time. The compiler's "dup, dup, setlocal N" (the variable read twice after its store)
    // leaves two copies: both read as the variable.
    struct KeptCopy {
        int32_t storeOffset = -1;  // the setlocal or setslot after the dup (and the coercions between)
        std::vector<const CSWFOperand*> values;  // the copies left below the stored one, the last topmost
    };

    // A vector initializer ("new <T>[a, b]") as the compiler makes it: the vector constructed with
    // its length, then for each element in order a dup of it and a store at the element's index.
    struct VectorFill {
        std::string type;
        uint32_t length = 0;
        std::vector<CNodeText> elements;
        bool done = false;  // every element taken: copies of the vector met later fill nothing
    };

    CAS3Decompiler& d;
    AS3AbcTables& abc;
    AS3ClassInfo* cls = nullptr;
    const AS3MethodInfo* method = nullptr;
    const AS3MethodBody* body = nullptr;
    const AS3ScriptInfo* script = nullptr;
    // The texts of the run's operands and statements (open while the run walks and shapes the
    // code); declared before every member that holds nodes, so it goes after them.
    CNodeTextArena texts;
    // The second walk of the code that StructureLeftovers reads (its statements, moved into this
    // run's list, keep their texts in its arena): it goes after this run's statements.
    std::unique_ptr<AS3MethodRun> walkedAgain;
    // The statements the walk made, in its order (before the passes add, consume and mark).
    std::vector<CSWFStatement*> walked;
    // The jumps and branches the passes left as comments (in list order), for the general step.
    std::vector<CSWFStatement*> unplaced;
    bool structureAll = false;  // a test's choice: the general step writes every body
    std::vector<int32_t> handlerStarts;  // exception handler targets, sorted
    // The exception records by handler start, (target, index) sorted; and per handler start the
    // first of its records that may not yet be made into a block.
    std::vector<std::pair<int64_t, uint32_t>> handlerRecords;
    std::map<int64_t, size_t> handlerCursor;
    std::vector<Local> locals;
    std::map<uint32_t, Local> extraLocals;
    std::set<uint32_t> declaredSlots;
    std::vector<OpPtr> stack;
    std::vector<Scope> scopes;
    // The scope stack as the first forward branch to an offset left it: code reached both by a
    // jump and by running on from code the walk followed on another path takes the jump's.
    std::map<int32_t, std::vector<Scope>> scopesAt;
    std::vector<std::unique_ptr<CSWFStatement>> statements;
    std::set<const CSWFStatement*> outside;  // branches whose target lies outside the code
    std::vector<Candidate> candidates;
    std::vector<PendingFold> pendingFolds;
    std::vector<ShortCircuit> shortCircuits;
    std::vector<std::pair<int32_t, size_t>> branchDepths;  // each branch's offset and the stack under it
    std::vector<VectorFill> vectorFills;
    // The catch (or finally) blocks open at the walk's position, innermost last: each ends at
    // its end offset (INT32_MAX: where the code ends).
    struct OpenCatch {
        const AS3ExceptionInfo* record;
        int32_t end;
        int64_t caughtRegister = -1;  // a register that stands for the catch variable in the block
    };
    std::vector<OpenCatch> catches;
    std::vector<uint8_t> usedRecords;  // exception records already made into blocks
    size_t depthAtLast = 0;
    // From a handler's start to its newcatch: the code puts back the scopes the try ran in, and a
    // with it puts back is the with the try statement stands in, no with of its own.
    bool handlerPrologue = false;
    int32_t opOffset = 0;
    uint8_t opcode = 0;
    // A value was on the stack where the code is entered only by jumps and no ?: was open: the
    // stack the walk carried there is not the one the code has (blocks in an order no compiler
    // writes).
    bool stackCarriedOver = false;
    int32_t skip = -1;
    Temporary temp;
    KeptCopy kept;
    // What the code holds, read once when first asked: every read and every store (a count,
    // hasnext2 and kill among them) of a register as (register, offset), the places the code's
    // branches, jumps and case tables go as (target, offset of the instruction), the case
    // tables' alone, and the exception records a newcatch names; each sorted. unreadable: the
    // code could not be read through to its end (every register counts as read and stored,
    // every place as a target).
    struct CodeScan {
        std::vector<std::pair<uint32_t, uint32_t>> reads, stores;
        std::vector<std::pair<int64_t, int64_t>> targets, caseTargets;
        std::vector<uint32_t> newcatches;
        bool unreadable = false;
    };
    std::optional<CodeScan> scan;
    const CodeScan& Scan();
    // Whether a branch, jump, case or handler lands in [lo, hi) (yes when the code is unreadable).
    bool BranchLandsIn(int64_t lo, int64_t hi);
    uint64_t textBudget = 0;  // text the run's operands and statements may still take
    OpPtr scratch;
    std::vector<std::pair<uint32_t, std::string>> privateClasses;  // file-private classes' short names
    bool privateClassesMade = false;
    const std::string kwIf, kwVar, kwReturn;
    // The statements the right operands of && and || may read in all (nested operands read
    // those of their inner ones again): past it, their statements stay where they are.
    AS3WorkBudget operandStatements;
    // The statements read back from finally blocks to the catch each follows, in all.
    AS3WorkBudget finallyScans;

    // Helpers.
    OpPtr Make(std::string_view text, uint16_t flags, uint8_t type);
    OpPtr Make(CNodeText text, uint16_t flags, uint8_t type);
    OpPtr Pop();
    CSWFOperand& Top();
    void Push(OpPtr o);
    OpPtr Copy(const CSWFOperand& o);
    bool Spend(size_t n);
    CSWFStatement* AddStatement(uint16_t kind, uint16_t opcode, int32_t offset, CNodeText text, int32_t target);
    CSWFStatement* AddStatement(uint16_t kind, uint16_t opcode, int32_t offset, std::string_view text, int32_t target) {
        return AddStatement(kind, opcode, offset, CNodeText(text), target);
    }
    CSWFStatement* Emit(CNodeText text);
    CSWFStatement* Emit(std::string_view text) { return Emit(CNodeText(text)); }
    // The first statement at or after offset from index from (with last: the last at that offset).
    size_t Find(size_t from, int64_t offset, bool last = false) const;
    size_t IndexOf(const CSWFStatement* s) const;
    const std::string& NameOf(uint32_t multiname);  // stays valid for the run
    std::string SpellName(uint32_t multiname);
    Local* LocalAt(uint32_t n);
    OpPtr GetLocal(uint32_t n);
    static std::string Join(std::vector<OpPtr>& items, const char* sep);
    std::vector<OpPtr> PopArgs(uint32_t count);
    // "(" the arguments' texts ")" appended to out ("(...)" once the text budget is spent).
    void AppendArgs(std::string& out, std::vector<OpPtr>& args);
    // head and its argument list as AppendArgs writes it, made in one piece.
    CNodeText CallText(std::string_view head, std::vector<OpPtr>& args);
    OpPtr Compound(uint8_t op, OpPtr left, OpPtr right);
    OpPtr Prefix(uint8_t op, const char* sign, OpPtr x);
    void Binary(uint8_t op);
    RuntimeParts PopRuntime(uint32_t multiname);
    CNodeText Member(uint32_t multiname, const CSWFOperand* receiver, RuntimeParts& rt, bool super);
    void SetLocal(uint32_t n);
    // When the stack's top is a plain read of register n, makes it "name++" (or "--") and says so.
    bool CountsRead(uint32_t n, bool increment);
    // When a compiler temporary holds the plain read of register n and is read right after the
    // count is stored (dup, setlocal T, increment, setlocal n, getlocal T), makes the temporary
    // "name++" (or "--") and says so: the count is made where its old value is read.
    bool CountsIntoTemporary(uint32_t n, bool increment);
    void Branch(uint8_t op);
    void Jump();
    void NoteScopesAt(int64_t target);
    // Whether the code at the offset is a lookupswitch (after the kills and line marks before it).
    bool LeadsToLookup(size_t at) const;
    void LookupSwitch();
    void Fold(const PendingFold& f);
    // The condition of a ?: whose first arm follows branch (its index) when the tests before it
    // branch to its arms as well ("a && b" compiled as jumps), or null when only branch decides.
    OpPtr ChainedCondition(const PendingFold& f, size_t branch);
    OpPtr NotOf(OpPtr x);
    std::string SlotName(uint32_t id);
    std::string InstanceSlotName(uint32_t id);
    // Whether the store at `at` (after a dup) keeps a compiler temporary (see Temporary); reg: its
    // register, assigned: Temporary::assigned.
    bool IsTemporaryStore(size_t at, uint32_t& reg, bool& assigned);
    // Whether the code at `at` (the store of a dup's copy into register reg, the copy a plain read
    // of a register n) counts n and stores it back, then reads reg at `read`: "n++" kept in reg.
    bool CountKeptAt(size_t at, uint32_t reg, size_t read);
    // Whether register reg is read (getlocal, a count of it, hasnext2) anywhere in the code but
    // by the instruction at `at`; yes when the code cannot be read through to its end.
    bool ReadElsewhere(uint32_t reg, size_t at);
    // Whether what the instruction at `store` stores into register reg may be read anywhere but in
    // (lo, hi] before the register is stored again: on every way from it, every branch taken and
    // not taken and every handler whose range the way crosses. Yes when the code cannot be read
    // through or the budget runs out.
    bool StoredValueReadOutside(uint32_t reg, int64_t store, int64_t lo, int64_t hi, AS3WorkBudget& budget);
    std::optional<std::vector<std::pair<int64_t, int64_t>>> branchesByPlace;  // (branch, target), read once
    // The setlocal (or the setslot into a scope object got for it) that stores the value a dup
    // copied (at: the position after the dup), past coercions that leave the value as it is
    // (numeric: the value is a count, which the numeric conversions leave as it is too) and further
    // dups of it; 0 when none follows.
    size_t KeptStoreAt(size_t at, bool numeric = false) const;
    // Whether the operand, written twice, reads the same value twice: a literal or a plain read.
    static bool ReadsTheSameAgain(const CSWFOperand& o);
    // Whether the value a dup copied (below the top) reads the register the store at the offset
    // sets, so that reading it again after the store would read another value.
    bool ReadsStoredRegister(size_t store);
    // After the store the dup's copy was kept for is written as a statement: the copy reads as the
    // variable stored (a register when reg is one, else by its name).
    void ReadKeptCopyAs(std::string_view name, const CSWFOperand& stored, std::optional<uint32_t> reg);
    // At a dup (at: the position after it) that starts the compiler's "obj.x++" used as a value:
    // pushes that count in place of the object and passes over the pattern.
    bool PropertyCount(size_t at);
    // At a pushwith (at: the position after it) of a fresh empty object: the compiler's named
    // function expression ("function sum() {...}" as a value), which stores the function into that
    // object under its name so that its body finds itself by that name. Pushes the function
    // expression with its name and passes over the pattern.
    bool NamedFunctionExpression(size_t at, const CSWFOperand& object);
    // At a dup (at: the position after it) of an object whose property the next instructions
    // count the way another compiler writes "x++" used as a value: getproperty x, conversions,
    // dup, setlocal T (the old value), increment or decrement, conversions, setproperty x,
    // getlocal T, kill T. Pushes the count in place of the object and passes over the pattern.
    bool PropertyCountKeptInTemporary(size_t at);
    // The same for a variable kept in a slot of the global object or of the activation.
    bool SlotCount(size_t at);
    // At a setlocal n whose value the next instructions read back at once and give back
    // ("getlocal n; kill n", nothing landing between): the value goes on as it is. Says whether it
    // passed over them.
    bool PassesThroughRegister(uint32_t n);
    void AfterStore(std::string_view target, const CSWFOperand& value);
    // Whether the statement is a declaration alone ("var x:T"): it does nothing where it runs.
    bool IsDeclarationOnly(const CSWFStatement& s) const;
    // Whether the statement is an expression run for its effect (a store, a count, a call) that
    // can stand in a comma expression.
    bool IsExpressionStatement(const CSWFStatement& s) const;
    // The expression statement's text as an expression: a store that declares its variable
    // ("var x:T = v") is "x = v", and its declaration ("var x:T") goes to declaration when asked.
    CNodeText ExpressionText(const CSWFStatement& s, CNodeText* declaration) const;
    // The right operand of && or || (value) as it closes: the statements made from index from on
    // ran while it was worked out, after its left operand held (or failed), so they go into it,
    // "(s1, s2, value)", in their order and each once; a declaration ("var x:T") stays where it
    // is, and a store that declares its variable leaves its declaration there. When one of them
    // is no expression (control flow, a function, a comment), the statements stay as they are.
    OpPtr TakeStatementsInto(size_t from, OpPtr value);
    // The value worked out after the expression statements effects (in their order):
    // "(s1, s2, value)"; the last one's store of a register the value reads first stands at that
    // read, "(x = f()) != null". The declarations of stores that declare their variable are added
    // to declarations. The statements are left as they are.
    OpPtr RunFirst(const std::vector<CSWFStatement*>& effects, OpPtr value, std::vector<CNodeText>& declarations);
    void FlushLeftovers();
    std::string GlobalSlotName(uint32_t n);
    std::string ScriptSlotName(uint32_t id);
    bool IsCatchScope(const CSWFOperand& o) const;
    // The catch variable of the catch scope operand (empty when its record is unknown).
    std::string CatchVariable(const CSWFOperand& scope);
    const AS3ExceptionInfo* CurrentCatch() const { return catches.empty() ? nullptr : catches.back().record; }
    // Ends the innermost open catch at the walk's position: its exit jump goes, "// end catch" comes.
    void CloseCatch(int32_t offset);
    // pushnamespace's value: the namespace's declared name, or a construction of it.
    std::string NamespaceValue(uint32_t ns);
    // The string a string literal operand stands for (none when the operand is no string literal).
    static std::optional<std::string> RawString(const CSWFOperand& o);
    void NotePrivateClass(uint32_t multiname);
    // operandText: classText is classOperand's own text.
    std::string Construct(const CSWFOperand& classOperand, std::string_view classText, bool operandText,
                          std::vector<OpPtr>& args);
    void NewCatch(uint32_t index);
    // At the start of a handler that makes no catch scope (no newcatch names any of its records):
    // the exception records alone say where its try and catch are, so the catch opens here.
    void ScopelessCatch(int32_t handler);
    // The store of the caught value into a register at the start of such a handler (its offset,
    // -1 when none is awaited): the register stands for the catch variable while the block is
    // open, as nothing else stores it there.
    int64_t caughtStoreAt = -1;
    uint32_t caughtStoreRegister = 0;
    // The try of the record (its opening and end around its range) and the opening of its catch
    // or finally (at the offset opening) at the end of the statements made so far.
    void MakeCatchBlock(const AS3ExceptionInfo& e, int32_t opening);

    // The instruction handlers by family (abchandlers.cpp); op: the opcode, where one handler
    // serves a few.
    void OnPushTrue();
    void OnPushByte();
    void OnPushShort();
    void OnPushInt();
    void OnPushUint();
    void OnPushDouble();
    void OnPushString();
    void OnPop();
    void OnDup();
    void OnSwap();
    void OnCountLocal(uint8_t op);
    void OnKill();
    void OnPushWith();
    void OnPopScope();
    void OnGetGlobalScope();
    void OnGetScopeObject();
    void OnGetProperty();
    void OnGetLex();
    void OnFindProperty();
    void OnSetProperty();
    // A store of the next element into a vector an initializer fills (obj: a copy of it, the
    // vector itself below on the stack): taken into the initializer, and no statement.
    bool FillsVector(const CSWFOperand& obj, const RuntimeParts& rt, const CSWFOperand& value);
    void OnDeleteProperty();
    void OnGetDescendants();
    void OnDelDescendants();
    void OnGetSuper();
    void OnSetSuper();
    void OnGetSlot();
    void OnSetSlot();
    void OnGetGlobalSlot();
    void OnSetGlobalSlot();
    void OnConvertObject();
    void OnCoerce();
    void OnIncrement(uint8_t op);
    void OnTypeOf();
    void OnTypeTest(uint8_t op);
    void OnCall();
    void OnCallMethod();
    void OnCallProperty(uint8_t op);
    void OnConstruct();
    void OnConstructProp();
    void OnConstructSuper();
    void OnApplyType();
    void OnNewObject();
    void OnNewArray();
    void OnNewClass();
    void OnNewFunction();
    void OnReturnVoid();
    void OnReturnValue();
    void OnThrow();
    void OnDxns();
    void OnDxnsLate();
    void OnHasNext2();
    void OnHasNext();
    void OnNextNameOrValue(uint8_t op);

    // Passes.
    void BranchSwitchPass();
    // A switch whose comparisons come first, each equal value branching forward to its body, then
    // a jump to the default's body (or past the bodies), then the bodies in order.
    void ForwardSwitchPass();
    // A switch laid out as a chain of tests: the value kept in a register, then for each case a
    // test that fails to the next case's test, the case's body, and a jump past that test to the
    // next case's body (the fall-through, there even after a return or a break); the last test
    // fails to the default's body or past the switch.
    void ChainSwitchPass();
    struct DeferredInsert;
    // The lookupswitch at si whose bodies follow it (targets: the case entries, then the
    // default; E: the end of the instruction) as a switch over whole numbers; the statements it
    // puts in go to out. branches: the list's branches by target; budget: the work all the
    // switches of the pass share.
    void ForwardTableSwitch(size_t si, const std::vector<int64_t>& targets, int32_t E, std::vector<DeferredInsert>& out,
                            const AS3BranchEntries& branches, AS3WorkBudget& budget);
    // The compiler's guard before the lookupswitch at si that its value is a whole number: the
    // branch right before it that goes to the default (def), or to a pop of the value just
    // before it, when the value differs from itself made whole. Null when there is none.
    CSWFStatement* IntegerGuard(size_t si, int64_t def);
    // Where the default's body of a switch that no case breaks out of ends: past the return or
    // throw that ends the statements from def on, when they are plain statements (no branch, no
    // block) that nothing but def leads into; def itself otherwise (the code there then reads as
    // code after the switch, which only the default reaches).
    int64_t DefaultBodyEnd(int64_t def, AS3WorkBudget& budget);
    // Where a switch whose bodies follow its table ends (the code its breaks go to): bodies starts
    // at statement index bodies, the last body starts at last, unmatched values go to def. The
    // jumps out of the bodies before the last one show it: the nearest place past the last body's
    // start they go to (further ones continue or leave loops around), or that start itself when
    // values no case names go there too. Code a branch from outside the switch lands at is past
    // its end. -1 once the budget is spent.
    int64_t ForwardSwitchEnd(size_t bodies, int64_t last, int64_t def, int64_t head, const AS3BranchEntries& branches,
                             AS3WorkBudget& budget) const;
    void LoopPass();
    // The statements of a loop's test from index from up to its branch, when they all can be
    // (stores, counts, calls): put into the condition, each once; declarations of registers they
    // store first, and declarations alone, go before the loop's entry jump. False (nothing
    // changed) otherwise.
    bool TakeIntoCondition(size_t entry, size_t from, size_t branch, CSWFOperand& cond);
    // The statements from index from up to to still printed, but the declarations alone among
    // them ("var x:T"), which go to declarations.
    std::vector<CSWFStatement*> TestStatements(size_t from, size_t to, std::vector<CSWFStatement*>& declarations);
    // The statements of a loop's test from index from up to its branch, when they are
    // conditional branches out of the loop (to exit) or into its body (to body), each taken in
    // turn before the loop's own branch (a test of && and || the compiler laid out as branches),
    // and the expressions worked out between them: folded into the condition cond, in their
    // order, and hidden; declarations go before the loop's entry jump (at index entry). targets:
    // every branch's and jump's target, sorted; none may land inside the test past its start
    // (testStart). False (nothing changed) otherwise.
    bool FoldTestBranches(size_t entry, size_t from, size_t branch, int64_t testStart, int64_t exit, int64_t body,
                          OpPtr& cond, const std::vector<int64_t>& targets);
    void ForInPass();
    // The statement of a for-in or for-each loop W (from its first statement, a) that stores the
    // loop variable whose parts statements before it work out, with the variable's text made
    // whole; the list's size when the variable's store is the first statement (or the text the
    // search may still read, budget, is spent).
    size_t LoopVariableStore(const CSWFStatement& W, size_t a, std::string& variable, uint64_t& budget) const;
    // Whether the code from `from` up to the instruction at `to` reads the iterated values
    // (nextvalue: true) or names (nextname: false); none when it holds neither or cannot be decoded.
    std::optional<bool> IteratesValues(int64_t from, int64_t to) const;
    void SwitchPass();
    // The targets of the lookupswitch statement S read again from the code: its case entries, then
    // its default; end: where the instruction ends. None when the code cannot hold it.
    struct LookupTable {
        std::vector<int64_t> targets;
        int32_t end = 0;
    };
    std::optional<LookupTable> ReadLookup(const CSWFStatement& S) const;
    // Each finally block's opener with the lookupswitch that leaves the block (the compiler's
    // dispatch back to where the block was entered from), blocks nested in others included. A
    // lookupswitch ends the innermost block open before it when one of its entries goes back to
    // before the block's own code (the rethrow in the block's handler, a return in its try), or
    // when every entry goes right past it (a dispatch that only goes on after the statement).
    std::vector<std::pair<CSWFStatement*, CSWFStatement*>> FinallyDispatches() const;
    // The integer the instruction at the offset pushes (pushbyte, pushshort, pushint), if it is one.
    std::optional<int64_t> PushedInteger(int64_t at) const;
    void FinallyPass();
    void BreakContinuePass();
    // Whether statements [from, to) can be one labelled block that a jump to target leaves (no
    // branch from outside lands inside, by `entries`); no, once the budget is spent.
    bool LabelledBlockFits(size_t from, size_t to, int64_t target, const AS3BranchEntries& entries,
                           AS3WorkBudget& budget) const;
    // Puts a labelled block around statements [from, to), closed at the code at target; its label.
    std::string MakeLabelledBlock(size_t from, size_t to, int64_t target);
    // The label of a loop or switch that a break or continue names ("labelN: " put before it).
    const std::string& LabelOf(CSWFStatement* block);
    void JoinConditions();
    void IfPass();
    void ElseIfPass();
    // The jumps and branches no step above placed: a jump to where the code goes on anyway goes,
    // one to a loop's increment is a continue (the loop gets a for head), one forward within its
    // statement leaves a labelled block; what is left is a comment line.
    void LeftoverJumpsPass();
    // Whether nothing reaches the jump at statement index i: it follows a return or throw right
    // away, and no branch, case or handler lands at it (entries: the list's branches; cases: every
    // lookupswitch's targets, sorted, read when first needed). Yes only when known.
    bool Unreached(size_t i, const AS3BranchEntries& entries, std::optional<std::vector<int64_t>>& cases,
                   AS3WorkBudget& budget) const;
    // Whether the loop can take the code from target up to its condition as the third part of a
    // for head, and every jump to target as a continue; no, once the budget is spent.
    bool TakesIncrement(const CSWFStatement& loop, int64_t target, const AS3BranchEntries& entries,
                        AS3WorkBudget& budget) const;
    // The loop as a for head: the statements of its increment go into the head.
    void MakeForHead(CSWFStatement& loop, int64_t target);
    // The statement (a jump or branch no pass placed) as a comment line saying where it went.
    void LeaveAsComment(CSWFStatement& s);
    void Insert(size_t at, std::unique_ptr<CSWFStatement> s);
    // Statements to put before the statement at index `at` of the list as it stands when
    // InsertDeferred runs; several at one place go in the order they were deferred.
    void Defer(size_t at, std::unique_ptr<CSWFStatement> s);
    void InsertDeferred();
    bool InCode(int32_t target) const;

    // The labelled blocks made in this body (a later jump to the same place inside one reuses it)
    // and the labels given to loops and switches.
    struct LabelledBlock {
        int64_t target;
        const CSWFStatement* opener;
        std::string label;
    };
    std::vector<LabelledBlock> labelled;
    std::map<const CSWFStatement*, std::string> blockLabels;
    uint32_t labelCount = 0;
    struct DeferredInsert {
        size_t at;
        std::unique_ptr<CSWFStatement> statement;
    };
    std::vector<DeferredInsert> deferred;
    // A case of a switch being built: its value (empty for the default) and where its body starts.
    struct SwitchCase {
        std::string value;
        int64_t target;
    };
    // The case labels and case ends of a switch whose bodies start at statement index from and
    // end before stop (at offset end), in the order of their bodies, added to out. Cases that share
    // a body get a label each; a "// label" statement at a body's start becomes its label.
    void PlaceSwitchCases(const std::vector<SwitchCase>& cases, size_t from, size_t stop, int64_t end,
                          std::vector<DeferredInsert>& out);
    // The loops that took an increment into a for head, with where the increment starts.
    std::map<const CSWFStatement*, int64_t> forIncrements;
};

// The stack and text-budget steps every handler takes, here so that the handlers
// (abchandlers.cpp) and the run (abcmethod.cpp) both inline them.
inline OpPtr AS3MethodRun::Make(std::string_view text, uint16_t flags, uint8_t type) {
    auto o = std::make_unique<CSWFOperand>();
    o->text = text;
    o->flags = flags;
    o->type = type;
    return o;
}

inline OpPtr AS3MethodRun::Make(CNodeText text, uint16_t flags, uint8_t type) {
    auto o = std::make_unique<CSWFOperand>();
    o->text = std::move(text);
    o->flags = flags;
    o->type = type;
    return o;
}

inline OpPtr AS3MethodRun::Pop() {
    if (stack.empty()) return Make("null", kAS3Compound, kAS3TypeAny);
    OpPtr o = std::move(stack.back());
    stack.pop_back();
    return o;
}

inline CSWFOperand& AS3MethodRun::Top() {
    if (stack.empty()) {
        scratch = Make(std::string(), 0, kAS3TypeAny);
        return *scratch;
    }
    return *stack.back();
}

inline void AS3MethodRun::Push(OpPtr o) { stack.push_back(std::move(o)); }

inline bool AS3MethodRun::Spend(size_t n) {
    if (n > textBudget) {
        textBudget = 0;
        return false;
    }
    textBudget -= n;
    return true;
}
