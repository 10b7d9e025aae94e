#include "decompiler/abcdump.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <type_traits>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcnames.h"
#include "decompiler/textformatter.h"
#include "swf/actionsegment.h"

namespace {

// Nested functions deeper than this print as "[nesting too deep]".
constexpr size_t kMaxNestedFunctions = 16;

const std::string kEol = "\r\n";

// Text is appended piece by piece into one string: views as they are, integers in decimal.
void PutOne(std::string& o, std::string_view s) { o.append(s); }
// A char is an integral type too, so without this overload a tab would be printed as the number 9.
void PutOne(std::string& o, char c) { o += c; }
template <typename T>
    requires std::is_integral_v<T>
void PutOne(std::string& o, T v) {
    // The longest 64-bit value takes 20 characters, so the conversion cannot run out of room and
    // its error code is not looked at.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    o.append(buf, r.ptr);
}
// The comma fold appends the arguments strictly from left to right, each through the PutOne
// overload that its type selects.
template <typename... A>
void Put(std::string& o, const A&... a) {
    (PutOne(o, a), ...);
}

// The rule's width is not taken from the title, so the caller passes the title's own length, such
// as 19 for "// Constant Pool //".
void PutBanner(std::string& o, const char* title, size_t slashes) {
    Put(o, kEol);
    o.append(slashes, '/');
    Put(o, kEol, title, kEol);
    o.append(slashes, '/');
    Put(o, kEol, kEol);
}

void PutHex32(std::string& o, uint32_t v) {
    static const char kHex[] = "0123456789abcdef";
    char buf[10] = {'0', 'x'};
    // The highest four bits come first: i = 0 shifts by 28 and i = 7 by 0, so 255 gives
    // 0x000000ff. All eight digits are written, whatever the value.
    for (int i = 0; i < 8; ++i) buf[2 + i] = kHex[(v >> (28 - 4 * i)) & 0xF];
    o.append(buf, sizeof buf);
}

void PutDoubleField(std::string& o, double v) {
    char buf[64];
    // printf's "%g" in the C locale, whatever the process's locale
    const size_t len = static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr - buf);
    // Short texts are filled with zeros on the left up to eight characters, so 1.5 becomes
    // 000001.5. Longer ones such as 1.23457e+10 stay as they are.
    if (len < 8) o.append(8 - len, '0');
    o.append(buf, len);
}

template <typename T>
std::string Num(T v) {
    std::string o;
    PutOne(o, v);
    return o;
}

// A tab follows each index, the last one included, and an empty list adds nothing between the
// caller's brackets.
void PutIndexList(std::string& o, const std::vector<uint32_t>& v) {
    for (const uint32_t x : v) Put(o, x, '\t');
}

}  // namespace

// The tables are held by reference and must outlive the writer. The 256 indent slots match the
// range of the uint8_t level, which is why GetIndent indexes them without a bounds check.
AS3AbcWriter::AS3AbcWriter(AS3AbcTables& abc, int32_t mode, Options options)
    : m_abc(abc), m_mode(mode), m_options(options), m_indents(256), m_names(abc) {
    // A width outside 0 to 64 falls back to 4. This also bounds GetIndent, whose longest string is
    // 255 * 64 = 16320 spaces.
    if (m_options.indentWidth < 0 || m_options.indentWidth > 64) m_options.indentWidth = 4;
    // One function can be referred to from many places and is listed again at each, so nested
    // listings are limited by the code bytes they cover. A block of 1024 bytes allows 4096 + 65536
    // = 69632.
    m_nestedBudget = 4 * static_cast<uint64_t>(abc.Length()) + 65536;
    // Listings of hostile blocks could grow with the square of the block (every instruction
    // spelling a long name): their text stays within a multiple of the block.
    m_textBudget = 64 * static_cast<uint64_t>(abc.Length()) + (16u << 20);
    // The structural dump draws on a separate allowance of the same size, so listing bodies does
    // not use up the dump's share. For a block of 1 MiB each is 64 + 16 = 80 MiB.
    m_dumpBudget = m_textBudget;
}

// Each string is built on first use and then kept. The returned reference stays valid for the
// writer's life because m_indents is never resized. With an indent width of 0 the strings stay
// empty and are assigned again on each call, with the same result.
const std::string& AS3AbcWriter::GetIndent(uint8_t level) {
    std::string& s = m_indents[level];
    if (s.empty() && level != 0) s.assign(static_cast<size_t>(level) * static_cast<size_t>(m_options.indentWidth), ' ');
    return s;
}

// Style 0 ends the signature's line and puts the brace on the next one at the given level; other
// values keep it on the signature's line after a space. The line end after the brace is left to
// the caller.
std::string AS3AbcWriter::OpenBrace(uint8_t level) {
    return m_options.braceStyle == 0 ? kEol + GetIndent(level) + "{" : std::string(" {");
}

// The loops start at 1 because entry 0 is the default that the block does not store, while the
// printed sizes are those of the tables in memory.
std::string AS3AbcWriter::DumpConstantPool() const {
    const AS3ConstantPool& p = m_abc.pool;
    std::string o;
    PutBanner(o, "// Constant Pool //", 19);
    Put(o, "//integer table size: ", p.integers.size(), kEol, "\t//[");
    for (size_t i = 1; i < p.integers.size(); ++i) {
        // The cast keeps the bit pattern, so -1 prints as 0xffffffff.
        PutHex32(o, static_cast<uint32_t>(p.integers[i]));
        o += '\t';
    }
    Put(o, "]", kEol, kEol);
    Put(o, "//unsigned integer table size: ", p.uintegers.size(), kEol, "\t//[");
    for (size_t i = 1; i < p.uintegers.size(); ++i) {
        PutHex32(o, p.uintegers[i]);
        o += '\t';
    }
    Put(o, "]", kEol, kEol);
    Put(o, "//double table size: ", p.doubles.size(), kEol, "\t//[");
    for (size_t i = 1; i < p.doubles.size(); ++i) {
        PutDoubleField(o, p.doubles[i]);
        o += '\t';
    }
    Put(o, "]", kEol, kEol);
    Put(o, "//string table size: ", p.strings.size(), kEol, "//{", kEol);
    for (size_t i = 1; i < p.strings.size(); ++i) Put(o, "\t//\t", p.strings[i], kEol);
    Put(o, "//}", kEol, kEol);
    Put(o, "//namespace table size: ", p.namespaces.size(), kEol, "//{", kEol);
    for (size_t i = 1; i < p.namespaces.size(); ++i) {
        const AS3Namespace& ns = p.namespaces[i];
        Put(o, "\t//\t", int{ns.kind}, ":\t", ns.name, "[", m_abc.StringAt(ns.name), "]", kEol);
    }
    Put(o, "//}", kEol, kEol);
    Put(o, "//namespace set table size: ", p.nsSets.size(), kEol, "//{", kEol);
    for (size_t i = 1; i < p.nsSets.size(); ++i) {
        Put(o, "\t//count: ", p.nsSets[i].size(), "\t[");
        PutIndexList(o, p.nsSets[i]);
        Put(o, "]", kEol);
    }
    Put(o, "//}", kEol, kEol);
    Put(o, "//multi name table size: ", p.multinames.size(), kEol, "//{", kEol);
    for (size_t i = 1; i < p.multinames.size(); ++i) {
        const AS3Multiname& m = p.multinames[i];
        Put(o, "\t//kind: ", int{m.kind}, "\t[");
        // The cases print the indices that ReadPool reads for the kind, in stored order: namespace
        // before name for 0x07, but name before namespace set for 0x09. Kinds 0x11 and 0x12 store
        // no index, so a label stands in the brackets.
        switch (m.kind) {
            case 0x07:
            case 0x0D: Put(o, m.ns, ",\t", m.name); break;
            case 0x09:
            case 0x0E: Put(o, m.name, ",\t", m.nsSet); break;
            case 0x0F:
            case 0x10: Put(o, m.name); break;
            case 0x11: Put(o, "CONSTANT_RTQnameL"); break;
            case 0x12: Put(o, "CONSTANT_RTQnameLA"); break;
            case 0x1B:
            case 0x1C: Put(o, m.nsSet); break;
            default: break;
        }
        Put(o, "]", kEol);
    }
    Put(o, "//}", kEol, kEol);
    return o;
}

void AS3AbcWriter::PutMethodInfo(std::string& o, const AS3MethodInfo& m) const {
    Put(o, "//Method ", m.index, ":", kEol);
    Put(o, "\t//method name:", m.name, "(", m_abc.StringAt(m.name), ")", kEol);
    Put(o, "\t//return type:", m.returnType, kEol);
    Put(o, "\t//method flag:", int{m.flags}, kEol);
    Put(o, "\t//param count:", m.paramTypes.size(), kEol);
    Put(o, "\t//param type:[");
    PutIndexList(o, m.paramTypes);
    Put(o, "]", kEol);
    // The flag decides whether the line appears, just as it decided in ReadMethods whether the
    // names were read.
    if (m.flags & kMethodHasParamNames) {
        Put(o, "\t//param name:[");
        for (const uint32_t n : m.paramNames) Put(o, n, "(", m_abc.StringAt(n), ")\t");
        Put(o, "]", kEol);
    }
    if (m.flags & kMethodHasOptional) {
        Put(o, "\t//option count:", m.options.size(), kEol, "\t//option value:[");
        for (const AS3OptionValue& v : m.options) Put(o, "<", int{v.kind}, v.value, ">\t");
        Put(o, "]", kEol);
    }
    Put(o, kEol);
}

std::string AS3AbcWriter::DumpMethodInfo(const AS3MethodInfo& m) const {
    std::string o;
    PutMethodInfo(o, m);
    return o;
}

void AS3AbcWriter::PutMetadataItems(std::string& o, const AS3MetadataInfo& md) const {
    // ReadMetadata fills both lists to the same length; testing both sizes keeps a record built
    // elsewhere from being read past its shorter list.
    for (size_t i = 0; i < md.keys.size() && i < md.values.size(); ++i) {
        Put(o, "\t//", md.keys[i], "(", m_abc.StringAt(md.keys[i]), ") = ", md.values[i], "(",
            m_abc.StringAt(md.values[i]), ")", kEol);
    }
}

std::string AS3AbcWriter::DumpMetadataItems(const AS3MetadataInfo& md) const {
    std::string o;
    PutMetadataItems(o, md);
    return o;
}

void AS3AbcWriter::PutInstance(std::string& o, const AS3ClassInfo& c) const {
    Put(o, "\t//class name:", c.name, kEol);
    Put(o, "\t//super class name:", c.superName, kEol);
    Put(o, "\t//flag: ", int{c.flags}, kEol);
    // ReadClasses reads this index only when bit 0x08 is set, so without the bit there is no
    // stored value to show.
    if (c.flags & 0x08) Put(o, "\t//protected namespace: ", c.protectedNs, kEol);
    Put(o, "\t//interface: [");
    PutIndexList(o, c.interfaces);
    Put(o, "]", kEol);
    Put(o, "\t//iinit index: ", c.iinit, kEol);
    Put(o, "\t//instance traits:", kEol);
    PutTraits(o, c.instanceTraits);
}

std::string AS3AbcWriter::DumpInstance(const AS3ClassInfo& c) const {
    std::string o;
    PutInstance(o, c);
    return o;
}

void AS3AbcWriter::PutClass(std::string& o, const AS3ClassInfo& c) const {
    Put(o, "\t//cinit index: ", c.cinit, kEol, "\t//class traits:", kEol);
    PutTraits(o, c.classTraits);
}

std::string AS3AbcWriter::DumpClass(const AS3ClassInfo& c) const {
    std::string o;
    PutClass(o, c);
    return o;
}

std::string AS3AbcWriter::DumpScripts() const {
    std::string o;
    PutBanner(o, "// Script Info    //", 20);
    Put(o, "//script info count: ", m_abc.scripts.size(), kEol);
    for (size_t i = 0; i < m_abc.scripts.size(); ++i) {
        const AS3ScriptInfo& s = m_abc.scripts[i];
        Put(o, "//Script Info ", i, ": ", kEol, "\t//init index: ", s.init, kEol, "\t//traits:", kEol);
        PutTraits(o, s.traits);
    }
    return o;
}

std::string AS3AbcWriter::DumpBodies() const {
    std::string o;
    PutBanner(o, "// Method Body    //", 20);
    Put(o, "//method body count: ", m_abc.bodies.size(), kEol);
    static const char kHex[] = "0123456789abcdef";
    for (size_t i = 0; i < m_abc.bodies.size(); ++i) {
        const AS3MethodBody& b = m_abc.bodies[i];
        Put(o, "//method body ", i, ":", kEol);
        Put(o, "\t//method info index: ", b.method, kEol);
        Put(o, "\t//max stack: ", b.maxStack, kEol);
        Put(o, "\t//max regs: ", b.localCount, kEol);
        Put(o, "\t//scpe depth: ", b.initScopeDepth, kEol);
        Put(o, "\t//max scope: ", b.maxScopeDepth, kEol);
        Put(o, "\t//byte code length: ", b.code.size(), kEol);
        Put(o, "\t//[");
        // Five characters a byte, written in place.
        const size_t at = o.size();
        o.resize(at + b.code.size() * 5);
        // The pointer is taken after the resize and is good only until o grows again, so nothing
        // may be appended to o inside the loop. Each byte moves it by five: 0x2A is written as
        // 0x2a and a tab.
        char* out = o.data() + at;
        for (const uint8_t byte : b.code) {
            out[0] = '0';
            out[1] = 'x';
            out[2] = kHex[byte >> 4];
            out[3] = kHex[byte & 0xF];
            out[4] = '\t';
            out += 5;
        }
        Put(o, "]", kEol);
        PutTraits(o, b.traits);
    }
    return o;
}

std::string AS3AbcWriter::DumpTraits(const std::vector<AS3Trait>& traits) const {
    std::string o;
    PutTraits(o, traits);
    return o;
}

// All trait lists of a writer, whether of instances, classes, scripts or bodies, draw on
// m_dumpBudget. The amount is deducted once at the end, so within a call the text is measured from
// start.
void AS3AbcWriter::PutTraits(std::string& o, const std::vector<AS3Trait>& traits) const {
    const size_t start = o.size();
    Put(o, "\t//traits count: ", traits.size(), kEol);
    for (size_t i = 0; i < traits.size(); ++i) {
        // The test comes before a trait is written, so a list can pass the limit by the text of
        // one trait. When nothing is left, the count line alone exceeds the limit, and a list that
        // has traits prints just its count and this notice.
        if (o.size() - start > m_dumpBudget) {
            Put(o, "\t\t//... output limit reached", kEol);
            break;
        }
        const AS3Trait& t = traits[i];
        Put(o, "\t\t//trait ", i, ":", kEol, "\t\t//{", kEol);
        Put(o, "\t\t//trait name: ", t.name, m_names.Get(t.name), kEol);
        Put(o, "\t\t//trait kind: ", int{t.kind}, kEol);
        // The low four bits select the layout and the upper bits are flags, the same split that
        // ReadTraits uses. A field from another layout would show only its default.
        switch (t.kind & 0x0F) {
            case 0:
            case 6:
                Put(o, "\t\t\t//slot index: ", t.slotId, kEol);
                Put(o, "\t\t\t//type index: ", t.typeName, kEol);
                Put(o, "\t\t\t//value index: ", t.valueIndex, kEol);
                // The block stores a value kind only beside a nonzero value index.
                if (t.valueIndex != 0) Put(o, "\t\t//value kind: ", int{t.valueKind}, kEol);
                break;
            case 1:
            case 2:
            case 3:
                Put(o, "\t\t\t//disp index: ", t.dispId, kEol);
                Put(o, "\t\t\t//method index: ", t.method, kEol);
                break;
            case 4:
                Put(o, "\t\t\t//slot index: ", t.slotId, kEol);
                Put(o, "\t\t\t//class index: ", t.classIndex, kEol);
                break;
            case 5:
                Put(o, "\t\t\t//slot index: ", t.slotId, kEol);
                Put(o, "\t\t\t//method index: ", t.method, kEol);
                break;
            default: break;
        }
        if ((t.kind & 0x40) && !t.metadata.empty()) {
            Put(o, "\t\t\t//meta data index count: ", t.metadata.size(), kEol);
            Put(o, "\t\t\t//[");
            PutIndexList(o, t.metadata);
            Put(o, "]", kEol);
        }
        Put(o, "\t\t//}", kEol);
    }
    // The minimum keeps the unsigned budget from wrapping round to a huge value when the last
    // trait went past it.
    m_dumpBudget -= std::min<uint64_t>(m_dumpBudget, o.size() - start);
}

std::vector<std::string> AS3AbcWriter::Dump() {
    std::vector<std::string> out;
    std::string o;
    PutBanner(o, "// Action Info   //", 19);
    Put(o, "// info: ", m_abc.doabcName, kEol, "// major version", m_abc.majorVersion, kEol, "// minor version",
        m_abc.minorVersion, kEol, kEol);
    out.push_back(std::move(o));
    out.push_back(DumpConstantPool());
    // A moved-from string is valid but its content is unspecified, so it is cleared before the
    // next section is built in it.
    o.clear();
    PutBanner(o, "// Method Info   //", 19);
    Put(o, "//method info count: ", m_abc.methods.size(), kEol);
    for (const AS3MethodInfo& m : m_abc.methods) PutMethodInfo(o, m);
    out.push_back(std::move(o));
    o.clear();
    PutBanner(o, "// Meta Data Info //", 20);
    Put(o, "//meta data info count: ", m_abc.metadata.size(), kEol);
    for (size_t i = 0; i < m_abc.metadata.size(); ++i) {
        const AS3MetadataInfo& md = m_abc.metadata[i];
        Put(o, "//Meta Data ", i, ": ", md.name, "(", m_abc.StringAt(md.name), ")", kEol);
        PutMetadataItems(o, md);
    }
    out.push_back(std::move(o));
    o.clear();
    PutBanner(o, "// Class Table    //", 20);
    Put(o, "//class count: ", m_abc.classes.size(), kEol);
    for (size_t i = 0; i < m_abc.classes.size(); ++i) {
        Put(o, "//Class ", i, ":", kEol);
        PutInstance(o, m_abc.classes[i]);
        PutClass(o, m_abc.classes[i]);
    }
    out.push_back(std::move(o));
    out.push_back(DumpScripts());
    out.push_back(DumpBodies());
    // The sections above show what was read before the damage, so this entry is what tells a short
    // table from a cut one.
    if (!m_abc.Complete()) {
        o.clear();
        Put(o, "// damaged block: reading stopped at byte ", m_abc.StopOffset(), " of ", m_abc.Length(), kEol);
        out.push_back(std::move(o));
    }
    return out;
}

std::string AS3AbcWriter::WriteMethod(uint8_t level, const AS3MethodInfo& method, const std::string& name,
                                      const std::string& prefix, bool newlineFirst) {
    std::string o;
    PutMethod(o, level, method, name, prefix, newlineFirst);
    return o;
}

// Writes the signature, the brace, the listing and the closing brace. The listing is produced in
// full by List before any of it is appended to o, and functions nested in it come back through the
// callback as finished strings.
void AS3AbcWriter::PutMethod(std::string& o, uint8_t level, const AS3MethodInfo& method, const std::string& name,
                             const std::string& prefix, bool newlineFirst) {
    if (newlineFirst) Put(o, kEol, GetIndent(level));
    o += WriteSignature(m_abc, method, prefix, name);
    // A method without a body ends after its signature with a semicolon and costs no budget.
    const AS3MethodBody* body = m_abc.GetBody(&method);
    if (body == nullptr) {
        Put(o, ";", kEol);
        return;
    }
    o += OpenBrace(level);
    o += kEol;
    // The index has to be on the stack while List runs, because the callback searches the stack
    // for recursion and uses its size as the nesting depth. Each push is matched by the pop below.
    m_writing.push_back(method.index);
    CAS3Decompiler d(m_abc, body->code, method.index);
    // Nested functions get the same cache, as does the trait dump, so all names of the writer go
    // through one place.
    d.SetNameCache(&m_names);
    d.List(m_mode != 2, [this](uint32_t index) -> std::string {
        // The whole chain is searched and not just its top, so a function that reaches itself
        // through another one also ends in "[self]" instead of recursing without end.
        for (const uint32_t w : m_writing) {
            if (w == index) return "[self]";
        }
        const AS3MethodInfo* nested = m_abc.MethodAt(index);
        const AS3MethodBody* nestedBody = m_abc.GetBody(nested);
        // The added 1 makes an empty body cost something too, so a long run of references to it
        // still uses up the budget. A body of 300 bytes costs 301.
        const uint64_t cost = nestedBody != nullptr ? nestedBody->code.size() + 1 : 1;
        // The outermost function counts as well, so a chain holds at most 16 functions and the
        // next one prints the marker. The same marker is used when the budget is too small for
        // this body, though a smaller one may still fit later.
        if (m_writing.size() >= kMaxNestedFunctions || cost > m_nestedBudget) return "[nesting too deep]";
        // The cost is taken before the nested function is written, so functions inside it already
        // see the reduced amount.
        m_nestedBudget -= cost;
        const uint32_t traitName =
            nested->traitName >= 0 ? static_cast<uint32_t>(nested->traitName) : 0xFFFFFFFFu;
        // Nested functions are written at level 4 however deep they are, and start on a line of
        // their own.
        return WriteMethod(4, *nested, TypeName(m_abc, traitName), std::string(), true);
    }, static_cast<size_t>(m_textBudget));
    // Functions listed through the callback take from m_textBudget as well, so less may be left
    // here than was passed to List; the minimum keeps the subtraction from wrapping.
    m_textBudget -= std::min<uint64_t>(m_textBudget, d.TextSize());
    m_writing.pop_back();
    // Mode 2 needs the labelled form; every other mode takes the plain one. This must agree with
    // the first argument given to List above.
    if (m_mode == 2) {
        AppendLabelledListing(o, d);
    } else {
        AppendListing(o, d);
    }
    Put(o, GetIndent(level), "}");
    if (m_options.comments) Put(o, " ", CommentToken("// end function"));
    Put(o, kEol);
}

std::string AS3AbcWriter::ListBodies() {
    std::string o;
    uint64_t expected = 0;
    // This is a rough guess of 12 characters a code byte plus 64 for the frame, so a body of 100
    // bytes counts as 1264. It only sizes the reserve, and a wrong guess costs time or memory but
    // does not change the text.
    for (const AS3MethodBody& b : m_abc.bodies) expected += 12 * static_cast<uint64_t>(b.code.size()) + 64;
    o.reserve(static_cast<size_t>(std::min(expected, m_textBudget)));
    for (const AS3MethodBody& b : m_abc.bodies) {
        const AS3MethodInfo* m = m_abc.MethodAt(b.method);
        // A body whose method index lies outside the method table has no signature to print and is
        // left out.
        if (m == nullptr) continue;
        // A method that no trait refers to is named after its index, so index 7 gives method7.
        const std::string name = m->traitName >= 0 ? TypeName(m_abc, static_cast<uint32_t>(m->traitName))
                                                   : "method" + Num(m->index);
        PutMethod(o, 0, *m, name, std::string(), false);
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
    // The result is not tested: after damage the tables read so far are still dumped, and Dump
    // adds the place where reading stopped.
    abc.Parse(file);
    file.writerMode = withBytes ? 3 : 2;
    file.majorVersion = abc.majorVersion;
    file.minorVersion = abc.minorVersion;
    file.parsed = true;
    AS3AbcWriter w(abc, file.writerMode, OptionsOf(file));
    return w.Dump();
}

// Unlike DumpAbcFile this sets only the writer mode and leaves the file's version numbers and
// parsed flag as they were.
std::string ListAbcFile(AS3AbcFile& file, bool withBytes) {
    AS3AbcTables abc;
    abc.Parse(file);
    file.writerMode = withBytes ? 3 : 2;
    AS3AbcWriter w(abc, file.writerMode, OptionsOf(file));
    return w.ListBodies();
}
