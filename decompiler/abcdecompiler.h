#pragma once
// The ActionScript 3 method decompiler's instruction layer: the 256-entry opcode table with each
// entry's handler, the operand reader over a copy of a body's code, and the instruction listing
// (one CSWFStatement per instruction, branch targets marked as labels) printed plain, with bytes,
// or numbered with labels.
//
// Thread safety: not thread-safe; a decompiler and the tables it reads belong to one thread (even
// its const listing functions build the listing on first use, and its spellings go through the
// process-wide token formatter).

#include <array>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/abcfile.h"
#include "decompiler/statement.h"

class CAS3Decompiler;
class AS3FullNameCache;
class AS3MethodRun;  // the decompiling run's state (abcmethod.cpp)

// Nested functions (newfunction marks, nested classes) are written at most this deep.
inline constexpr size_t kAS3MaxNestedFunctions = 16;

// How an instruction's operands are stored after its opcode byte.
enum class AS3OperandForm : uint8_t {
    kNone,
    kU30,        // one variable-length integer
    kU30U30,     // two
    kU8,         // one byte
    kS24,        // a signed 24-bit branch offset
    kSwitch,     // s24 default, u30 case count, count + 1 s24 offsets
    kDebug,      // u8, u30, u8, u30
};

struct AS3DispatchEntry {
    const std::string* name = nullptr;  // from AS3OpcodeTable
    int32_t flag = 0;
    void (CAS3Decompiler::*handler)() = nullptr;
    bool decompiles = false;  // false for the entries whose handler only keeps decoding aligned
    AS3OperandForm form = AS3OperandForm::kNone;
};

// The process-wide table, indexed by the opcode byte.
const std::array<AS3DispatchEntry, 256>& AS3DispatchTable();
const std::string& OpcodeName(uint8_t opcode);

class CAS3Decompiler {
public:
    // Works on its own copy of the code; methodIndex is the method the body belongs to.
    CAS3Decompiler(AS3AbcTables& abc, std::vector<uint8_t> code, uint32_t methodIndex);
    ~CAS3Decompiler();
    CAS3Decompiler(const CAS3Decompiler&) = delete;
    CAS3Decompiler& operator=(const CAS3Decompiler&) = delete;

    // Source decompiling (abcmethod.cpp). InitLocals names the registers of the body: "this" (the
    // class name in a static method), the parameters, "args" or "arguments", then "_loc_" + n;
    // cls is the class being written (null outside one). Decompile walks the code once into
    // statements and runs the structuring passes; GetStatements hands the list to the printer.
    void InitLocals(AS3ClassInfo* cls, const AS3MethodInfo& method);
    void Decompile();
    std::vector<std::unique_ptr<CSWFStatement>>& GetStatements();
    // Joins dup/iftrue|iffalse/pop chains into one condition (not part of Decompile's passes).
    void MergeShortCircuit();
    // A test's choice, before Decompile: the control flow of every body is written from its graph
    // by the step that otherwise writes only what the passes leave unplaced, none of the passes'
    // blocks kept (off by default).
    void SetStructureAll(bool all);
    const std::vector<uint8_t>& Code() const { return m_code; }
    uint32_t MethodIndex() const { return m_method; }
    AS3AbcTables& Tables() { return m_abc; }

    // Calls the handler of the opcode; its operands are read from the current position.
    void Dispatch(uint8_t opcode);

    // Writes the nested function a newfunction names (the listing asks its writer).
    using NestedWriter = std::function<std::string(uint32_t method)>;
    // One listing line per instruction; the targets of the branches become labels. Once the
    // lines' text passes maxText the listing ends with a line saying so.
    void List(bool withBytes, const NestedWriter& nested = nullptr, size_t maxText = SIZE_MAX);
    size_t TextSize() const { return m_textSize; }
    // Multiname spellings from a cache the caller keeps over the block (null: spelled each time).
    void SetNameCache(AS3FullNameCache* names) { m_names = names; }

    // The listing's lines as statements (made on first use).
    const std::vector<std::unique_ptr<CSWFStatement>>& Lines() const;
    // The same lines without statements: count, text (no line end), offset, branch target (0: none).
    size_t LineCount() const { return m_listed.size(); }
    std::string_view LineText(size_t i) const {
        return std::string_view(m_text).substr(m_listed[i].begin, m_listed[i].end - m_listed[i].begin);
    }
    // The line as the labelled listing prints it when it has no label and branches nowhere:
    // "\t\t\t", the text, "\r\n". The lines' frames follow each other in one buffer.
    std::string_view FramedLine(size_t i) const {
        return std::string_view(m_text).substr(m_listed[i].begin - 3, m_listed[i].end - m_listed[i].begin + 5);
    }
    int32_t LineOffset(size_t i) const { return m_listed[i].offset; }
    int32_t LineTarget(size_t i) const { return m_listed[i].target; }
    // Whether a branch of the listing targets the offset.
    bool IsLabel(int32_t offset) const {
        return offset >= 0 && static_cast<size_t>(offset) < m_labels.size() && m_labels[static_cast<size_t>(offset)];
    }
    size_t Position() const { return m_pc; }
    void Seek(size_t pc) { m_pc = pc < m_code.size() ? pc : m_code.size(); }
    size_t CodeSize() const { return m_code.size(); }
    // True when an operand ran past the end of the code (its missing bytes read as 0).
    bool Overran() const { return m_overrun; }

    // Operand readers; past the end they give 0 and stop at the end.
    uint8_t ReadU8();
    uint32_t ReadU30();
    int32_t ReadS24();

    // Handlers. OpDecompile turns the instruction into source during Decompile and only reads
    // its operands during List; OpSkip reads (and drops) the operands of the other opcodes.
    void OpDecompile();
    void OpSkip();

private:
    // The run walks the code a second time in a run of its own (abcstructure.cpp).
    friend class AS3MethodRun;
    struct RunDeleter {
        void operator()(AS3MethodRun* run) const noexcept;
    };
    void RunInstruction();  // the decompiling handler of m_op
    std::unique_ptr<AS3MethodRun, RunDeleter> m_run;

    void SkipOperands(AS3OperandForm form);
    void AppendOperands(std::string& out, uint8_t op, int32_t& target, const NestedWriter& nested);
    void AppendName(std::string& out, uint32_t multiname);

    AS3AbcTables& m_abc;
    std::vector<uint8_t> m_code;
    // What InitLocals was given, for a second run over the code with its blocks relaid.
    AS3ClassInfo* m_class = nullptr;
    const AS3MethodInfo* m_methodInfo = nullptr;
    // The body with its blocks in graph order, when the run reads that instead.
    std::unique_ptr<AS3MethodBody> m_relaid;
    uint32_t m_method;
    size_t m_pc = 0;
    uint8_t m_op = 0;
    bool m_overrun = false;
    size_t m_textSize = 0;
    AS3FullNameCache* m_names = nullptr;
    struct ListedLine {
        int32_t offset;
        int32_t target;
        uint8_t op;
        size_t begin, end;  // in m_text
    };
    std::vector<ListedLine> m_listed;
    std::string m_text;  // every line framed (see FramedLine), one after the other
    mutable std::vector<std::unique_ptr<CSWFStatement>> m_lines;
    mutable bool m_linesBuilt = false;
    std::vector<uint8_t> m_labels;  // one mark per code offset
};

// Listing printers: each line's text and "\r\n"; and the numbered listing with labels, where a
// branch whose target starts no line shows the target offset.
std::string PrintListing(const CAS3Decompiler& d);
std::string PrintLabelledListing(const CAS3Decompiler& d);
// The same, appended to out.
void AppendListing(std::string& out, const CAS3Decompiler& d);
void AppendLabelledListing(std::string& out, const CAS3Decompiler& d);
// The text of a pushdouble value: whole numbers without decimals, others with six digits.
std::string AS3DoubleText(double value);
