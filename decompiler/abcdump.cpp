#include "decompiler/abcdump.h"

#include <algorithm>
#include <cstdio>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcnames.h"
#include "decompiler/textformatter.h"
#include "swf/actionsegment.h"

namespace {

// Nested functions deeper than this print as "[nesting too deep]".
constexpr size_t kMaxNestedFunctions = 16;

const std::string kEol = "\r\n";


std::string Banner(const char* title, size_t slashes) {
    const std::string line(slashes, '/');
    return kEol + line + kEol + title + kEol + line + kEol + kEol;
}

std::string Hex32(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

std::string DoubleField(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    std::string s = buf;
    if (s.size() < 8) s.insert(0, 8 - s.size(), '0');
    return s;
}

template <typename T>
std::string Num(T v) {
    return std::to_string(v);
}

std::string IndexList(const std::vector<uint32_t>& v) {
    std::string out;
    for (const uint32_t x : v) out += Num(x) + "\t";
    return out;
}

}  // namespace

AS3AbcWriter::AS3AbcWriter(AS3AbcTables& abc, int32_t mode, Options options)
    : m_abc(abc), m_mode(mode), m_options(options), m_indents(256) {
    if (m_options.indentWidth < 0 || m_options.indentWidth > 64) m_options.indentWidth = 4;
    m_nestedBudget = 4 * static_cast<uint64_t>(abc.Length()) + 65536;
    // Listings of hostile blocks could grow with the square of the block (every instruction
    // spelling a long name): their text stays within a multiple of the block.
    m_textBudget = 64 * static_cast<uint64_t>(abc.Length()) + (16u << 20);
    m_dumpBudget = m_textBudget;
}

const std::string& AS3AbcWriter::GetIndent(uint8_t level) {
    std::string& s = m_indents[level];
    if (s.empty() && level != 0) s.assign(static_cast<size_t>(level) * static_cast<size_t>(m_options.indentWidth), ' ');
    return s;
}

std::string AS3AbcWriter::OpenBrace(uint8_t level) {
    return m_options.braceStyle == 0 ? kEol + GetIndent(level) + "{" : std::string(" {");
}

std::string AS3AbcWriter::DumpConstantPool() const {
    const AS3ConstantPool& p = m_abc.pool;
    std::string o = Banner("// Constant Pool //", 19);
    o += "//integer table size: " + Num(p.integers.size()) + kEol + "\t//[";
    for (size_t i = 1; i < p.integers.size(); ++i) o += Hex32(static_cast<uint32_t>(p.integers[i])) + "\t";
    o += "]" + kEol + kEol;
    o += "//unsigned integer table size: " + Num(p.uintegers.size()) + kEol + "\t//[";
    for (size_t i = 1; i < p.uintegers.size(); ++i) o += Hex32(p.uintegers[i]) + "\t";
    o += "]" + kEol + kEol;
    o += "//double table size: " + Num(p.doubles.size()) + kEol + "\t//[";
    for (size_t i = 1; i < p.doubles.size(); ++i) o += DoubleField(p.doubles[i]) + "\t";
    o += "]" + kEol + kEol;
    o += "//string table size: " + Num(p.strings.size()) + kEol + "//{" + kEol;
    for (size_t i = 1; i < p.strings.size(); ++i) o += "\t//\t" + p.strings[i] + kEol;
    o += "//}" + kEol + kEol;
    o += "//namespace table size: " + Num(p.namespaces.size()) + kEol + "//{" + kEol;
    for (size_t i = 1; i < p.namespaces.size(); ++i) {
        const AS3Namespace& ns = p.namespaces[i];
        o += "\t//\t" + Num(int{ns.kind}) + ":\t" + Num(ns.name) + "[" + m_abc.StringAt(ns.name) + "]" + kEol;
    }
    o += "//}" + kEol + kEol;
    o += "//namespace set table size: " + Num(p.nsSets.size()) + kEol + "//{" + kEol;
    for (size_t i = 1; i < p.nsSets.size(); ++i) {
        o += "\t//count: " + Num(p.nsSets[i].size()) + "\t[" + IndexList(p.nsSets[i]) + "]" + kEol;
    }
    o += "//}" + kEol + kEol;
    o += "//multi name table size: " + Num(p.multinames.size()) + kEol + "//{" + kEol;
    for (size_t i = 1; i < p.multinames.size(); ++i) {
        const AS3Multiname& m = p.multinames[i];
        std::string fields;
        switch (m.kind) {
            case 0x07:
            case 0x0D: fields = Num(m.ns) + ",\t" + Num(m.name); break;
            case 0x09:
            case 0x0E: fields = Num(m.name) + ",\t" + Num(m.nsSet); break;
            case 0x0F:
            case 0x10: fields = Num(m.name); break;
            case 0x11: fields = "CONSTANT_RTQnameL"; break;
            case 0x12: fields = "CONSTANT_RTQnameLA"; break;
            case 0x1B:
            case 0x1C: fields = Num(m.nsSet); break;
            default: break;
        }
        o += "\t//kind: " + Num(int{m.kind}) + "\t[" + fields + "]" + kEol;
    }
    o += "//}" + kEol + kEol;
    return o;
}

std::string AS3AbcWriter::DumpMethodInfo(const AS3MethodInfo& m) const {
    std::string o = "//Method " + Num(m.index) + ":" + kEol;
    o += "\t//method name:" + Num(m.name) + "(" + m_abc.StringAt(m.name) + ")" + kEol;
    o += "\t//return type:" + Num(m.returnType) + kEol;
    o += "\t//method flag:" + Num(int{m.flags}) + kEol;
    o += "\t//param count:" + Num(m.paramTypes.size()) + kEol;
    o += "\t//param type:[" + IndexList(m.paramTypes) + "]" + kEol;
    if (m.flags & kMethodHasParamNames) {
        o += "\t//param name:[";
        for (const uint32_t n : m.paramNames) o += Num(n) + "(" + m_abc.StringAt(n) + ")\t";
        o += "]" + kEol;
    }
    if (m.flags & kMethodHasOptional) {
        o += "\t//option count:" + Num(m.options.size()) + kEol + "\t//option value:[";
        for (const AS3OptionValue& v : m.options) o += "<" + Num(int{v.kind}) + Num(v.value) + ">\t";
        o += "]" + kEol;
    }
    return o + kEol;
}

std::string AS3AbcWriter::DumpMetadataItems(const AS3MetadataInfo& md) const {
    std::string o;
    for (size_t i = 0; i < md.keys.size() && i < md.values.size(); ++i) {
        o += "\t//" + Num(md.keys[i]) + "(" + m_abc.StringAt(md.keys[i]) + ") = " + Num(md.values[i]) + "(" +
             m_abc.StringAt(md.values[i]) + ")" + kEol;
    }
    return o;
}

std::string AS3AbcWriter::DumpInstance(const AS3ClassInfo& c) const {
    std::string o = "\t//class name:" + Num(c.name) + kEol;
    o += "\t//super class name:" + Num(c.superName) + kEol;
    o += "\t//flag: " + Num(int{c.flags}) + kEol;
    if (c.flags & 0x08) o += "\t//protected namespace: " + Num(c.protectedNs) + kEol;
    o += "\t//interface: [" + IndexList(c.interfaces) + "]" + kEol;
    o += "\t//iinit index: " + Num(c.iinit) + kEol;
    o += "\t//instance traits:" + kEol + DumpTraits(c.instanceTraits);
    return o;
}

std::string AS3AbcWriter::DumpClass(const AS3ClassInfo& c) const {
    return "\t//cinit index: " + Num(c.cinit) + kEol + "\t//class traits:" + kEol + DumpTraits(c.classTraits);
}

std::string AS3AbcWriter::DumpScripts() const {
    std::string o = Banner("// Script Info    //", 20);
    o += "//script info count: " + Num(m_abc.scripts.size()) + kEol;
    for (size_t i = 0; i < m_abc.scripts.size(); ++i) {
        const AS3ScriptInfo& s = m_abc.scripts[i];
        o += "//Script Info " + Num(i) + ": " + kEol + "\t//init index: " + Num(s.init) + kEol + "\t//traits:" + kEol;
        o += DumpTraits(s.traits);
    }
    return o;
}

std::string AS3AbcWriter::DumpBodies() const {
    std::string o = Banner("// Method Body    //", 20);
    o += "//method body count: " + Num(m_abc.bodies.size()) + kEol;
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < m_abc.bodies.size(); ++i) {
        const AS3MethodBody& b = m_abc.bodies[i];
        o += "//method body " + Num(i) + ":" + kEol;
        o += "\t//method info index: " + Num(b.method) + kEol;
        o += "\t//max stack: " + Num(b.maxStack) + kEol;
        o += "\t//max regs: " + Num(b.localCount) + kEol;
        o += "\t//scpe depth: " + Num(b.initScopeDepth) + kEol;
        o += "\t//max scope: " + Num(b.maxScopeDepth) + kEol;
        o += "\t//byte code length: " + Num(b.code.size()) + kEol;
        o += "\t//[";
        o.reserve(o.size() + b.code.size() * 5 + 8);
        for (const uint8_t byte : b.code) {
            o += "0x";
            o += kHex[byte >> 4];
            o += kHex[byte & 0xF];
            o += '\t';
        }
        o += "]" + kEol;
        o += DumpTraits(b.traits);
    }
    return o;
}

std::string AS3AbcWriter::DumpTraits(const std::vector<AS3Trait>& traits) const {
    std::string o = "\t//traits count: " + Num(traits.size()) + kEol;
    for (size_t i = 0; i < traits.size(); ++i) {
        if (o.size() > m_dumpBudget) {
            o += "\t\t//... output limit reached" + kEol;
            break;
        }
        const AS3Trait& t = traits[i];
        o += "\t\t//trait " + Num(i) + ":" + kEol + "\t\t//{" + kEol;
        o += "\t\t//trait name: " + Num(t.name) + FullName(m_abc, t.name) + kEol;
        o += "\t\t//trait kind: " + Num(int{t.kind}) + kEol;
        switch (t.kind & 0x0F) {
            case 0:
            case 6:
                o += "\t\t\t//slot index: " + Num(t.slotId) + kEol;
                o += "\t\t\t//type index: " + Num(t.typeName) + kEol;
                o += "\t\t\t//value index: " + Num(t.valueIndex) + kEol;
                if (t.valueIndex != 0) o += "\t\t//value kind: " + Num(int{t.valueKind}) + kEol;
                break;
            case 1:
            case 2:
            case 3:
                o += "\t\t\t//disp index: " + Num(t.dispId) + kEol;
                o += "\t\t\t//method index: " + Num(t.method) + kEol;
                break;
            case 4:
                o += "\t\t\t//slot index: " + Num(t.slotId) + kEol;
                o += "\t\t\t//class index: " + Num(t.classIndex) + kEol;
                break;
            case 5:
                o += "\t\t\t//slot index: " + Num(t.slotId) + kEol;
                o += "\t\t\t//method index: " + Num(t.method) + kEol;
                break;
            default: break;
        }
        if ((t.kind & 0x40) && !t.metadata.empty()) {
            o += "\t\t\t//meta data index count: " + Num(t.metadata.size()) + kEol;
            o += "\t\t\t//[" + IndexList(t.metadata) + "]" + kEol;
        }
        o += "\t\t//}" + kEol;
    }
    m_dumpBudget -= std::min<uint64_t>(m_dumpBudget, o.size());
    return o;
}

std::vector<std::string> AS3AbcWriter::Dump() {
    std::vector<std::string> out;
    out.push_back(Banner("// Action Info   //", 19) + "// info: " + m_abc.doabcName + kEol + "// major version" +
                  Num(m_abc.majorVersion) + kEol + "// minor version" + Num(m_abc.minorVersion) + kEol + kEol);
    out.push_back(DumpConstantPool());
    std::string o = Banner("// Method Info   //", 19) + "//method info count: " + Num(m_abc.methods.size()) + kEol;
    for (const AS3MethodInfo& m : m_abc.methods) o += DumpMethodInfo(m);
    out.push_back(std::move(o));
    o = Banner("// Meta Data Info //", 20) + "//meta data info count: " + Num(m_abc.metadata.size()) + kEol;
    for (size_t i = 0; i < m_abc.metadata.size(); ++i) {
        const AS3MetadataInfo& md = m_abc.metadata[i];
        o += "//Meta Data " + Num(i) + ": " + Num(md.name) + "(" + m_abc.StringAt(md.name) + ")" + kEol;
        o += DumpMetadataItems(md);
    }
    out.push_back(std::move(o));
    o = Banner("// Class Table    //", 20) + "//class count: " + Num(m_abc.classes.size()) + kEol;
    for (size_t i = 0; i < m_abc.classes.size(); ++i) {
        o += "//Class " + Num(i) + ":" + kEol + DumpInstance(m_abc.classes[i]) + DumpClass(m_abc.classes[i]);
    }
    out.push_back(std::move(o));
    out.push_back(DumpScripts());
    out.push_back(DumpBodies());
    if (!m_abc.Complete()) {
        out.push_back("// damaged block: reading stopped at byte " + Num(m_abc.StopOffset()) + " of " +
                      Num(m_abc.Length()) + kEol);
    }
    return out;
}

std::string AS3AbcWriter::WriteMethod(uint8_t level, const AS3MethodInfo& method, const std::string& name,
                                      const std::string& prefix, bool newlineFirst) {
    std::string o;
    if (newlineFirst) o += kEol + GetIndent(level);
    o += WriteSignature(m_abc, method, prefix, name);
    const AS3MethodBody* body = m_abc.GetBody(&method);
    if (body == nullptr) return o + ";" + kEol;
    o += OpenBrace(level) + kEol;
    m_writing.push_back(method.index);
    CAS3Decompiler d(m_abc, body->code, method.index);
    d.List(m_mode != 2, [this](uint32_t index) -> std::string {
        for (const uint32_t w : m_writing) {
            if (w == index) return "[self]";
        }
        const AS3MethodInfo* nested = m_abc.MethodAt(index);
        const AS3MethodBody* nestedBody = m_abc.GetBody(nested);
        const uint64_t cost = nestedBody != nullptr ? nestedBody->code.size() + 1 : 1;
        if (m_writing.size() >= kMaxNestedFunctions || cost > m_nestedBudget) return "[nesting too deep]";
        m_nestedBudget -= cost;
        const uint32_t traitName =
            nested->traitName >= 0 ? static_cast<uint32_t>(nested->traitName) : 0xFFFFFFFFu;
        return WriteMethod(4, *nested, TypeName(m_abc, traitName), std::string(), true);
    }, static_cast<size_t>(m_textBudget));
    m_textBudget -= std::min<uint64_t>(m_textBudget, d.TextSize());
    m_writing.pop_back();
    if (m_mode == 2) {
        AppendLabelledListing(o, d);
    } else {
        AppendListing(o, d);
    }
    o += GetIndent(level) + "}";
    if (m_options.comments) o += " " + CommentToken("// end function");
    return o + kEol;
}

std::string AS3AbcWriter::ListBodies() {
    std::string o;
    for (const AS3MethodBody& b : m_abc.bodies) {
        const AS3MethodInfo* m = m_abc.MethodAt(b.method);
        if (m == nullptr) continue;
        const std::string name = m->traitName >= 0 ? TypeName(m_abc, static_cast<uint32_t>(m->traitName))
                                                   : "method" + Num(m->index);
        o += WriteMethod(0, *m, name, std::string(), false);
        o += kEol;
    }
    return o;
}

namespace {

AS3AbcWriter::Options OptionsOf(const AS3AbcFile& file) {
    AS3AbcWriter::Options o;
    o.comments = file.Comments();
    o.braceStyle = file.BraceStyle();
    o.indentWidth = file.IndentWidth();
    return o;
}

}  // namespace

std::vector<std::string> DumpAbcFile(AS3AbcFile& file, bool withBytes) {
    AS3AbcTables abc;
    abc.Parse(file);
    file.writerMode = withBytes ? 3 : 2;
    file.majorVersion = abc.majorVersion;
    file.minorVersion = abc.minorVersion;
    file.parsed = true;
    AS3AbcWriter w(abc, file.writerMode, OptionsOf(file));
    return w.Dump();
}

std::string ListAbcFile(AS3AbcFile& file, bool withBytes) {
    AS3AbcTables abc;
    abc.Parse(file);
    file.writerMode = withBytes ? 3 : 2;
    AS3AbcWriter w(abc, file.writerMode, OptionsOf(file));
    return w.ListBodies();
}
