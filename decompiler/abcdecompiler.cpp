#include "decompiler/abcdecompiler.h"

#include <cmath>
#include <cstdio>
#include <algorithm>

#include "decompiler/abcnames.h"
#include "decompiler/nametables.h"

namespace {

using Form = AS3OperandForm;

std::array<AS3DispatchEntry, 256> MakeDispatchTable() {
    std::array<AS3DispatchEntry, 256> t{};
    for (size_t i = 0; i < 256; ++i) {
        t[i].name = &AS3OpcodeTable[i].name;
        t[i].flag = AS3OpcodeTable[i].flag;
        t[i].handler = &CAS3Decompiler::OpSkip;
    }
    // The opcodes the method decompiler turns into source.
    static const uint8_t kDecompiled[] = {
        0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
        0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x23, 0x24, 0x25, 0x26, 0x27,
        0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
        0x46, 0x47, 0x48, 0x49, 0x4A, 0x4C, 0x4E, 0x4F, 0x53, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5D, 0x5E,
        0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x68, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x73, 0x74,
        0x75, 0x76, 0x77, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x90, 0x91, 0x92, 0x93,
        0x94, 0x95, 0x96, 0x97, 0x9B, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB,
        0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
        0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    };
    for (const uint8_t op : kDecompiled) {
        t[op].handler = &CAS3Decompiler::OpDecompile;
        t[op].decompiles = true;
    }
    static const uint8_t kU30[] = {0x04, 0x05, 0x06, 0x08, 0x22, 0x25, 0x2C, 0x2D, 0x2E, 0x2F, 0x31, 0x40, 0x41,
                                   0x42, 0x49, 0x53, 0x55, 0x56, 0x58, 0x59, 0x5A, 0x5D, 0x5E, 0x5F, 0x60, 0x61,
                                   0x62, 0x63, 0x66, 0x67, 0x68, 0x6A, 0x6C, 0x6D, 0x6E, 0x6F, 0x80, 0x86, 0x92,
                                   0x94, 0xB2, 0xC2, 0xC3, 0xEE, 0xF0, 0xF1, 0xF2};
    for (const uint8_t op : kU30) t[op].form = Form::kU30;
    for (const uint8_t op : {0x32, 0x43, 0x44, 0x45, 0x46, 0x4A, 0x4C, 0x4E, 0x4F}) t[op].form = Form::kU30U30;
    t[0x24].form = Form::kU8;
    t[0x65].form = Form::kU8;
    for (int op = 0x0C; op <= 0x1A; ++op) t[static_cast<size_t>(op)].form = Form::kS24;
    t[0x1B].form = Form::kSwitch;
    t[0xEF].form = Form::kDebug;
    return t;
}

const std::array<AS3DispatchEntry, 256> kDispatch = MakeDispatchTable();

// A nested function is written at this level.
constexpr uint8_t kNestedLevel = 4;

}  // namespace

const std::array<AS3DispatchEntry, 256>& AS3DispatchTable() { return kDispatch; }
const std::string& OpcodeName(uint8_t opcode) { return *kDispatch[opcode].name; }

std::string AS3DoubleText(double value) {
    char buf[400];
    if (value == std::floor(value)) {
        std::snprintf(buf, sizeof buf, "%.0f", value);
    } else {
        std::snprintf(buf, sizeof buf, "%g", value);
    }
    return buf;
}

CAS3Decompiler::CAS3Decompiler(AS3AbcTables& abc, std::vector<uint8_t> code, uint32_t methodIndex)
    : m_abc(abc), m_code(std::move(code)), m_method(methodIndex) {}

uint8_t CAS3Decompiler::ReadU8() {
    if (m_pc >= m_code.size()) {
        m_overrun = true;
        return 0;
    }
    return m_code[m_pc++];
}

uint32_t CAS3Decompiler::ReadU30() {
    uint32_t v = 0;
    const size_t used = ReadAbcVarInt(m_code.data() + m_pc, m_code.size() - m_pc, v);
    if (used == 0) {
        m_overrun = true;
        m_pc = m_code.size();
        return v;
    }
    m_pc += used;
    return v;
}

int32_t CAS3Decompiler::ReadS24() {
    if (m_code.size() - m_pc < 3) {
        m_overrun = true;
        m_pc = m_code.size();
        return 0;
    }
    uint32_t v = m_code[m_pc] | m_code[m_pc + 1] << 8 | static_cast<uint32_t>(m_code[m_pc + 2]) << 16;
    m_pc += 3;
    if (v & 0x800000) v |= 0xFF000000u;
    return static_cast<int32_t>(v);
}

void CAS3Decompiler::Dispatch(uint8_t opcode) {
    m_op = opcode;
    (this->*kDispatch[opcode].handler)();
}

void CAS3Decompiler::OpDecompile() { SkipOperands(kDispatch[m_op].form); }

void CAS3Decompiler::OpSkip() { SkipOperands(kDispatch[m_op].form); }

void CAS3Decompiler::SkipOperands(AS3OperandForm form) {
    switch (form) {
        case Form::kNone: break;
        case Form::kU30: ReadU30(); break;
        case Form::kU30U30:
            ReadU30();
            ReadU30();
            break;
        case Form::kU8: ReadU8(); break;
        case Form::kS24: ReadS24(); break;
        case Form::kSwitch: {
            ReadS24();
            const uint32_t count = ReadU30();
            // Each case takes three bytes: a count the code cannot hold ends at the code's end.
            const uint64_t need = (static_cast<uint64_t>(count) + 1) * 3;
            if (need > m_code.size() - m_pc) {
                m_overrun = true;
                m_pc = m_code.size();
            } else {
                m_pc += static_cast<size_t>(need);
            }
            break;
        }
        case Form::kDebug:
            ReadU8();
            ReadU30();
            ReadU8();
            ReadU30();
            break;
    }
}

std::string CAS3Decompiler::OperandText(uint8_t op, int32_t& target, const NestedWriter& nested) {
    auto num = [](auto v) { return std::to_string(v); };
    switch (op) {
        case 0x04: case 0x05: case 0x59: case 0x5D: case 0x5E: case 0x5F: case 0x60: case 0x61:
        case 0x66: case 0x68: case 0x6A: case 0x80: case 0x86: case 0xB2:
            return FullName(m_abc, ReadU30());
        case 0x08: case 0x5A: case 0x62: case 0x63: case 0x6C: case 0x6D: case 0x6E: case 0x6F:
        case 0x92: case 0x94: case 0xC2: case 0xC3:
            return "<" + num(ReadU30()) + ">";
        case 0x24: return num(static_cast<int8_t>(ReadU8()));
        case 0x25: return num(ReadU30());
        case 0x2D: return num(m_abc.IntegerAt(ReadU30()));
        case 0x2E: return num(m_abc.UintAt(ReadU30()));
        case 0x2F: return AS3DoubleText(m_abc.DoubleAt(ReadU30()));
        case 0x2C:
        case 0xF1: return m_abc.StringAt(ReadU30());
        case 0x31: return NamespaceName(m_abc, ReadU30());
        case 0x32: {
            const uint32_t a = ReadU30();
            return num(a) + ", " + num(ReadU30());
        }
        case 0x40: {
            const uint32_t index = ReadU30();
            if (m_abc.MethodAt(index) == nullptr) return "function ()";
            if (index == m_method) return "[self]";
            return nested ? nested(index) : std::string("function ()");
        }
        case 0x43:
        case 0x44: {
            const AS3MethodInfo* m = m_abc.MethodAt(ReadU30());
            const uint32_t count = ReadU30();
            std::string name;
            if (m != nullptr && m->traitName >= 0) name = FullName(m_abc, static_cast<uint32_t>(m->traitName));
            return name + "(param count:" + num(count) + ")";
        }
        case 0x45: case 0x46: case 0x4A: case 0x4C: case 0x4E: case 0x4F: {
            const std::string name = FullName(m_abc, ReadU30());
            return name + "(param count:" + num(ReadU30()) + ")";
        }
        case 0x41: case 0x42: case 0x49: return "(param count:" + num(ReadU30()) + ")";
        case 0x53: return "{param count:" + num(ReadU30()) + "}";
        case 0x55: return "{object count:" + num(ReadU30()) + "}";
        case 0x56: return "[array size:" + num(ReadU30()) + "]";
        case 0x58: {
            const AS3ClassInfo* c = m_abc.ClassAt(ReadU30());
            return c != nullptr ? FullName(m_abc, c->name) : std::string();
        }
        case 0x65: return num(ReadU8());
        case 0xEF: {
            const uint32_t type = ReadU8();
            const uint32_t name = ReadU30();
            const uint32_t reg = ReadU8();
            return num(type) + ", " + num(name) + ", " + num(reg) + ", " + num(ReadU30());
        }
        case 0xF0:
        case 0xF2: return "line number: " + num(ReadU30());
        case 0xEE: {
            const uint32_t offset = ReadU30();
            target = static_cast<int32_t>(static_cast<int64_t>(m_pc) + offset);
            return "offset: " + num(offset);
        }
        case 0x1B: {
            const int32_t def = ReadS24();
            const uint32_t count = ReadU30();
            std::string out = num(def) + "(" + num(count) + ")[";
            const uint64_t cases = static_cast<uint64_t>(count) + 1;
            // A count the code cannot hold lists the cases it holds and ends at the code's end.
            const bool cut = cases * 3 > m_code.size() - m_pc;
            if (cut) m_overrun = true;
            for (uint64_t i = 0; i < cases && m_code.size() - m_pc >= 3; ++i) {
                if (i) out += ", ";
                out += num(ReadS24());
            }
            if (cut) m_pc = m_code.size();
            return out + "]";
        }
        default: break;
    }
    if (op >= 0x0C && op <= 0x1A) {
        const int32_t offset = ReadS24();
        target = static_cast<int32_t>(static_cast<int64_t>(m_pc) + offset);
        return "offset: " + num(offset);
    }
    SkipOperands(kDispatch[op].form);  // dxns, 0x22, getouterscope: read, not printed
    return std::string();
}

void CAS3Decompiler::List(bool withBytes, const NestedWriter& nested, size_t maxText) {
    m_lines.clear();
    m_labels.assign(m_code.size(), 0);
    m_pc = 0;
    m_textSize = 0;
    while (m_pc < m_code.size()) {
        if (m_textSize > maxText) {
            m_lines.push_back(std::make_unique<CSWFStatement>(0, 0, static_cast<int32_t>(m_pc),
                                                              "// listing stopped: output limit reached", 0));
            break;
        }
        const size_t start = m_pc;
        const uint8_t op = m_code[m_pc++];
        int32_t target = 0;
        const std::string operands = OperandText(op, target, nested);
        std::string text;
        text.reserve(OpcodeName(op).size() + 1 + operands.size());
        text += OpcodeName(op);
        text += ' ';
        text += operands;
        if (target > 0 && static_cast<size_t>(target) < m_labels.size()) m_labels[static_cast<size_t>(target)] = 1;
        if (withBytes) {
            std::string comment = "//";
            size_t wrapAt = 1024;
            static const char kHex[] = "0123456789abcdef";
            for (size_t i = start; i < m_pc; ++i) {
                comment += kHex[m_code[i] >> 4];
                comment += kHex[m_code[i] & 0xF];
                comment += ' ';
                if (comment.size() > wrapAt) {
                    comment += "\r\n\t//";
                    wrapAt += 1024;
                }
            }
            text = comment + "\r\n" + text;
        }
        m_textSize += text.size() + 2;
        m_lines.push_back(std::make_unique<CSWFStatement>(0, op, static_cast<int32_t>(start), std::string_view(), target));
        m_lines.back()->text = std::move(text);
    }
}

std::string PrintListing(const CAS3Decompiler& d) {
    std::string out;
    AppendListing(out, d);
    return out;
}

std::string PrintLabelledListing(const CAS3Decompiler& d) {
    std::string out;
    AppendLabelledListing(out, d);
    return out;
}

void AppendListing(std::string& out, const CAS3Decompiler& d) {
    out.reserve(out.size() + d.TextSize());
    for (const auto& line : d.Lines()) {
        out += line->text;
        out += "\r\n";
    }
}

void AppendLabelledListing(std::string& out, const CAS3Decompiler& d) {
    // The lines run in offset order: the line at a target is found by binary search.
    const auto& lines = d.Lines();
    std::vector<int32_t> offsets;
    offsets.reserve(lines.size());
    for (const auto& line : lines) offsets.push_back(line->offset);
    out.reserve(out.size() + d.TextSize() + lines.size() * 6);
    char buf[32];
    for (size_t i = 0; i < lines.size(); ++i) {
        const CSWFStatement& line = *lines[i];
        if (d.IsLabel(line.offset)) {
            std::snprintf(buf, sizeof buf, "#%zu", i + 1);
            out += buf;
        }
        out += "\t\t\t";
        out += line.text;
        if (line.endOffset != 0) {
            const auto it = std::lower_bound(offsets.begin(), offsets.end(), line.endOffset);
            if (it != offsets.end() && *it == line.endOffset) {
                std::snprintf(buf, sizeof buf, "[#%zu]", static_cast<size_t>(it - offsets.begin()) + 1);
            } else {
                std::snprintf(buf, sizeof buf, "[offset %d]", line.endOffset);
            }
            out += buf;
        }
        out += "\r\n";
    }
}
