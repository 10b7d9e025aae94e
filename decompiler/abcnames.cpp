/*
 * Turns indices into the constant pools of an ActionScript 3 block into source text, from single
 * names up to whole method heads. Full, Short and NsOf choose a spelling by multiname kind, and
 * the public functions over them replace control bytes and spaces once the whole text is built.
 * ClassRefName joins a namespace with a short name and records its choice in the class's imports
 * and usedNames, so its answers depend on the order in which names are spelled. TypeName goes
 * through it whenever a current class is set, which means that writing a parameter or a signature
 * can add imports too.
 */
#include "decompiler/abcnames.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "decompiler/statement.h"
#include "decompiler/textformatter.h"
#include "model/texthelpers.h"

// Takes two lookups, as a namespace entry holds only the string index of its name. The text comes
// back raw, without the cleaning that NamespaceOf adds.
std::string NamespaceName(const AS3AbcTables& abc, uint32_t index) {
    return abc.StringAt(abc.NamespaceAt(index).name);
}

// The first call walks the traits of every script and class to map namespace strings to declared
// names; later calls only search that map. Traits added after the first call are therefore not
// seen.
std::string NamespaceDeclaredName(AS3AbcTables& abc, uint32_t index) {
    if (!abc.declaredNamespacesMade) {
        abc.declaredNamespacesMade = true;
        auto note = [&abc](const AS3Trait& t) {
            if (!t.IsSlotLike() || t.valueIndex == 0) return;
            const uint8_t k = t.valueKind;
            // valueIndex points into the namespace pool only for these kinds, the same ones
            // ConstantText spells with NamespaceName. For another kind the number would pick an
            // unrelated namespace.
            if (k != 0x05 && k != 0x08 && (k < 0x16 || k > 0x1A)) return;
            const std::string uri = NamespaceName(abc, t.valueIndex);
            const std::string name = ShortName(abc, t.name);
            // An empty string would stand for every unnamed namespace, and a name that is no
            // identifier could not be written as a qualifier.
            if (uri.empty() || !CSWFOperand::StartsLikeIdentifier(name)) return;
            abc.declaredNamespaces.emplace(uri, name);
        };
        for (const AS3ScriptInfo& s : abc.scripts) {
            for (const AS3Trait& t : s.traits) note(t);
        }
        for (const AS3ClassInfo& c : abc.classes) {
            for (const AS3Trait& t : c.classTraits) note(t);
            for (const AS3Trait& t : c.instanceTraits) note(t);
        }
    }
    const std::string uri = NamespaceName(abc, index);
    const auto it = abc.declaredNamespaces.find(uri);
    // A name declared in the block wins over the fixed table below.
    if (it != abc.declaredNamespaces.end()) return it->second;
    static constexpr std::pair<std::string_view, std::string_view> kPlayers[] = {
        {"http://www.adobe.com/2006/actionscript/flash/proxy", "flash_proxy"},
        {"http://adobe.com/AS3/2006/builtin", "AS3"},
        {"http://www.adobe.com/2006/flex/mx/internal", "mx_internal"},
        {"http://www.adobe.com/2006/actionscript/flash/objectproxy", "object_proxy"},
    };
    for (const auto& [known, name] : kPlayers) {
        if (uri == known) return std::string(name);
    }
    return std::string();
}

std::string NamespaceQualifier(AS3AbcTables& abc, uint32_t multiname) {
    const AS3Multiname& m = abc.MultinameAt(multiname);
    // Only these two kinds carry a single namespace in ns; the others have a set, a type base or
    // no namespace of their own.
    if (m.kind != 0x07 && m.kind != 0x0D) return std::string();
    if (abc.NamespaceAt(m.ns).kind != 0x08) return std::string();
    // The compiler opens the built-in AS3 namespace by default, and resolves names of the core
    // classes' methods into it: unqualified, such a name reads back as the same member.
    if (NamespaceName(abc, m.ns) == "http://adobe.com/AS3/2006/builtin") return std::string();
    return NamespaceDeclaredName(abc, m.ns);
}

std::string NamespaceSetText(const AS3AbcTables& abc, uint32_t index) {
    // A set is spelled for every reference to it: a set larger than any real one is cut short,
    // so hostile blocks cannot multiply their size through it.
    constexpr size_t kMaxMembers = 256;
    std::string out;
    const std::vector<uint32_t>& set = abc.NsSetAt(index);
    for (size_t i = 0; i < set.size(); ++i) {
        if (i) out += ", ";
        // The check runs after the separator is added: 256 members are spelled in full, while 257
        // or more give 256 names followed by ", ...".
        if (i == kMaxMembers) {
            out += "...";
            break;
        }
        out += NamespaceName(abc, set[i]);
    }
    return out;
}

namespace {

bool IsClean(std::string_view text) {
    for (const char ch : text) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would turn negative and
        // be taken for control characters.
        if (static_cast<uint8_t>(ch) < 0x21) return false;
    }
    return true;
}

// SanitizeName for a string the caller owns: a clean name is handed back as it is.
std::string Sanitized(std::string&& text) {
    if (IsClean(text)) return std::move(text);
    return SanitizeName(text);
}

}  // namespace

std::string SanitizeName(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    // The hexadecimal code may begin with a digit, which cannot start an identifier.
    if (!text.empty() && static_cast<uint8_t>(text[0]) < 0x21) out += '_';
    for (const char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        if (c < 0x21) {
            // The high digit is left out when zero: a tab (0x09) becomes "9", and the space in "a
            // b" (0x20) gives "a20b".
            if (c >= 0x10) out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

namespace {

// Names nest through TypeName; a cycle of type names stops at this depth, and a spelling that
// has grown past the length limit takes no further parts.
constexpr int kMaxNameDepth = 8;
constexpr size_t kMaxNameLength = 1 << 16;

// Returns the raw spelling. FullName cleans the finished text once, so the recursive calls must
// not do it themselves.
std::string Full(const AS3AbcTables& abc, uint32_t index, int depth) {
    const AS3Multiname& m = abc.MultinameAt(index);
    const std::string at = (m.flags & kMnAttribute) ? "@" : "";
    switch (m.kind) {
        case 0x07:
        case 0x0D: {
            const std::string ns = NamespaceName(abc, m.ns);
            const std::string name = at + abc.StringAt(m.name);
            // Name "Event" in namespace "flash.events" gives "flash.events::Event".
            return ns.empty() ? name : ns + "::" + name;
        }
        case 0x09:
        case 0x0E:
            return std::string("{").append(NamespaceSetText(abc, m.nsSet)).append("}::").append(at).append(
                abc.StringAt(m.name));
        // These kinds take their name from the stack at run time, so only the namespace set can be
        // spelled.
        case 0x1B:
        case 0x1C: return std::string("{").append(NamespaceSetText(abc, m.nsSet)).append("}");
        // The namespace of these kinds comes from the stack at run time, which leaves the name
        // alone.
        case 0x0F:
        case 0x10: return abc.StringAt(m.name);
        case 0x1D:
        {
            // Depth is tested only for parameterized types, the one kind that recurses. A plain
            // name reached at depth 8 is still spelled.
            if (depth >= kMaxNameDepth) return std::string();
            std::string base = Full(abc, m.typeBase, depth + 1);
            if (base.size() > kMaxNameLength) return base;
            // Base "Vector" with parameter "int" gives "Vector.<int>".
            return base + ".<" + Full(abc, m.typeParam, depth + 1) + ">";
        }
        default: return std::string();
    }
}

std::string Short(const AS3AbcTables& abc, uint32_t index, int depth) {
    const AS3Multiname& m = abc.MultinameAt(index);
    if (m.kind == 0x1D) {
        if (depth >= kMaxNameDepth) return std::string();
        std::string base = Short(abc, m.typeBase, depth + 1);
        if (base.size() > kMaxNameLength) return base;
        return base + ".<" + Short(abc, m.typeParam, depth + 1) + ">";
    }
    return ((m.flags & kMnAttribute) ? "@" : "") + abc.StringAt(m.name);
}

std::string NsOf(const AS3AbcTables& abc, uint32_t index, int depth) {
    const AS3Multiname& m = abc.MultinameAt(index);
    switch (m.kind) {
        case 0x07:
        case 0x0D: return NamespaceName(abc, m.ns);
        case 0x09:
        case 0x0E:
        case 0x1B:
        case 0x1C: return NamespaceSetText(abc, m.nsSet);
        // A parameterized type belongs to the namespace of its base; the parameter's namespace
        // plays no part.
        case 0x1D: return depth >= kMaxNameDepth ? std::string() : NsOf(abc, m.typeBase, depth + 1);
        default: return std::string();
    }
}

}  // namespace

std::string FullName(const AS3AbcTables& abc, uint32_t multiname) {
    // A plain name in the unnamed namespace (the common case) is its pool string.
    const AS3Multiname& m = abc.MultinameAt(multiname);
    // Gives the same text as the general path below without building temporary strings. Attributes
    // are excluded because they need the "@" in front.
    if ((m.kind == 0x07 || m.kind == 0x0D) && (m.flags & kMnAttribute) == 0 &&
        abc.StringAt(abc.NamespaceAt(m.ns).name).empty()) {
        const std::string& name = abc.StringAt(m.name);
        if (IsClean(name)) return name;
    }
    return Sanitized(Full(abc, multiname, 0));
}
const std::string& AS3FullNameCache::Get(uint32_t multiname) {
    const size_t count = m_abc.pool.multinames.size();
    if (count == 0) {
        // There is no slot to keep the name in, so the next call overwrites the string this
        // reference points to.
        m_scratch = FullName(m_abc, multiname);
        return m_scratch;
    }
    // A bad index spells entry 0, as the lookups do.
    const size_t i = multiname < count ? multiname : 0;
    if (m_names.size() != count) {
        // Runs on first use, or when the pool size has changed. It drops the stored names, so
        // references handed out earlier are no longer valid.
        m_names.assign(count, std::string());
        m_done.assign(count, 0);
    }
    // A separate flag is needed because an empty string can be a finished spelling.
    if (!m_done[i]) {
        m_names[i] = FullName(m_abc, static_cast<uint32_t>(i));
        m_done[i] = 1;
    }
    return m_names[i];
}

std::string ShortName(const AS3AbcTables& abc, uint32_t multiname) {
    std::string scratch;
    const std::string_view name = ShortNameView(abc, multiname, scratch);
    // Equal pointers mean the view lies in the local scratch, which can be returned directly;
    // otherwise it views the pool string and must be copied.
    if (name.data() == scratch.data()) return scratch;
    return std::string(name);
}
std::string_view ShortNameView(const AS3AbcTables& abc, uint32_t multiname, std::string& scratch) {
    // A plain name that needs no cleaning is the pool string itself.
    const AS3Multiname& m = abc.MultinameAt(multiname);
    if (m.kind != 0x1D && (m.flags & kMnAttribute) == 0) {
        const std::string& name = abc.StringAt(m.name);
        if (IsClean(name)) return name;
    }
    scratch = Sanitized(Short(abc, multiname, 0));
    return scratch;
}
std::string NamespaceOf(const AS3AbcTables& abc, uint32_t multiname) { return Sanitized(NsOf(abc, multiname, 0)); }

namespace {

// NamespaceOf as a view: of the pool string itself when it needs no cleaning (the usual case),
// else of the spelling made in scratch.
std::string_view NamespaceView(const AS3AbcTables& abc, uint32_t multiname, std::string& scratch) {
    const AS3Multiname& m = abc.MultinameAt(multiname);
    if (m.kind == 0x07 || m.kind == 0x0D) {
        const std::string& ns = abc.StringAt(abc.NamespaceAt(m.ns).name);
        if (IsClean(ns)) return ns;
    }
    scratch = NamespaceOf(abc, multiname);
    return scratch;
}

}  // namespace

std::string ClassRefName(const AS3AbcTables& abc, AS3ClassInfo& cls, uint32_t multiname) {
    // Each spelling is made only when the answer needs it.
    std::string nsScratch, shortScratch;
    const std::string_view ns = NamespaceView(abc, multiname, nsScratch);
    if (ns.empty()) {
        // A qualified name in the unnamed namespace spells as its short name.
        const uint8_t kind = abc.MultinameAt(multiname).kind;
        if (kind == 0x07 || kind == 0x0D) return std::string(ShortNameView(abc, multiname, shortScratch));
        return FullName(abc, multiname);
    }
    const std::string_view shortName = ShortNameView(abc, multiname, shortScratch);
    // Such a namespace is a URI and not a package, so it returns before the import bookkeeping.
    if (ns.starts_with("http://")) return std::string(shortName);
    std::string nsKey(ns);
    std::string ownScratch;
    // No new import is needed here, but the short name is still recorded so that a package met
    // later cannot claim it.
    if (cls.imports.count(nsKey) != 0 || ns == NamespaceView(abc, cls.name, ownScratch)) {
        std::string name(shortName);
        cls.usedNames.insert(name);
        return name;
    }
    std::string name(shortName);
    // The first package to use a short name gets it. With nothing recorded, "a::Foo" imports a and
    // gives "Foo"; a following "b::Foo" finds "Foo" taken and, with b not imported, stays
    // "b::Foo".
    if (cls.usedNames.count(name) == 0) {
        cls.imports.insert(std::move(nsKey));
        cls.usedNames.insert(name);
        return name;
    }
    return FullName(abc, multiname);
}

// Spelling a type can add an import to the current class, so its import list is complete only
// after its types have been spelled.
std::string TypeName(AS3AbcTables& abc, uint32_t multiname) {
    if (abc.currentClass != nullptr) return ClassRefName(abc, *abc.currentClass, multiname);
    return FullName(abc, multiname);
}

std::string AccessKeyword(const AS3AbcTables& abc, uint32_t multiname) {
    const AS3Multiname& m = abc.MultinameAt(multiname);
    if ((m.flags & kMnQualified) == 0) return std::string();
    switch (abc.NamespaceAt(m.ns).kind) {
        case 0x05: return KeywordToken("private") + " ";
        case 0x16: return KeywordToken("public") + " ";
        case 0x18: return KeywordToken("protected") + " ";
        // Package-internal names end up here as well: in ActionScript 3 internal is the default
        // access and needs no keyword.
        default: return std::string();
    }
}

// The kind decides which pool the index refers to. For false, true and null the index is ignored.
std::string ConstantText(const AS3AbcTables& abc, uint8_t kind, uint32_t index) {
    switch (kind) {
        case 0x01: return StringToken(EscapeScriptString(abc.StringAt(index), true));
        case 0x03: return std::to_string(abc.IntegerAt(index));
        case 0x04: return std::to_string(abc.UintAt(index));
        case 0x06: {
            const double d = abc.DoubleAt(index);
            // to_chars would write "nan", which is not how ActionScript spells the value.
            if (std::isnan(d)) return "NaN";
            // Six significant digits are kept: 0.1 gives "0.1" and 1234567 gives "1.23457e+06".
            // The longest result, such as "-1.23457e-308", has 13 characters, so the buffer cannot
            // run out.
            char buf[32];
            // printf's "%g" in the C locale, whatever the process's locale
            return std::string(buf, std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 6).ptr);
        }
        case 0x0A: return KeywordToken("false");
        case 0x0B: return KeywordToken("true");
        case 0x0C: return KeywordToken("null");
        case 0x05:
        case 0x08:
        case 0x16:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1A: return NamespaceName(abc, index);
        case 0x15: return NamespaceSetText(abc, index);
        case 0x07:
        case 0x09:
        case 0x0D:
        case 0x0E:
        case 0x0F:
        case 0x10:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x1B:
        case 0x1C:
        case 0x1D: return FullName(abc, index);
        default: return std::string();
    }
}

std::string ParamName(AS3AbcTables& abc, const AS3MethodInfo& method, uint32_t i) {
    if (i >= method.paramTypes.size()) return std::string();
    if (i == 0) {
        const std::string type = TypeName(abc, method.paramTypes[0]);
        // Matches both "MouseEvent" and "flash.events::MouseEvent", but not "Vector.<MouseEvent>",
        // which ends in ">". The size test keeps the subtraction from wrapping on short names.
        if (type.size() >= 5 && type.compare(type.size() - 5, 5, "Event") == 0) return "event";
    }
    // Numbers start at one and count the first parameter even when it is called "event", so the
    // second is "param2" either way.
    return "param" + std::to_string(i + 1);
}

std::string ParamNames(AS3AbcTables& abc, const AS3MethodInfo& method, bool usesArguments) {
    std::string out;
    for (uint32_t i = 0; i < method.paramTypes.size(); ++i) {
        if (i) out += ", ";
        out += ParamName(abc, method, i);
    }
    auto add = [&](const char* name) {
        // Tests the text and not the parameter count, because "args" or "arguments" may be the
        // first entry.
        if (!out.empty()) out += ", ";
        out += name;
    };
    if (method.flags & kMethodNeedRest) add("args");
    if (usesArguments) add("arguments");
    return out;
}

std::string WriteSignature(AS3AbcTables& abc, const AS3MethodInfo& method, std::string_view prefix,
                           std::string_view name) {
    std::string out(prefix);
    out += KeywordToken("function");
    out += ' ';
    out += name;
    out += '(';
    const size_t params = method.paramTypes.size();
    const size_t options = method.options.size();
    for (size_t i = 0; i < params; ++i) {
        if (i) out += ", ";
        out += ParamName(abc, method, static_cast<uint32_t>(i));
        // Type index 0 stands for the untyped "*", so no annotation is written.
        if (method.paramTypes[i] != 0) out.append(":").append(TypeName(abc, method.paramTypes[i]));
        // Default values belong to the last parameters. With 3 parameters and 2 options, i = 0 has
        // none, i = 1 takes option 0 and i = 2 takes option 1. Comparing before subtracting keeps
        // the unsigned index from wrapping.
        if (options != 0 && i + options >= params) {
            const size_t o = i + options - params;
            if (o < options) out += " = " + ConstantText(abc, method.options[o].kind, method.options[o].value);
        }
    }
    if (method.flags & kMethodNeedRest) {
        if (params) out += ", ";
        // The name must stay the one ParamNames uses for the rest parameter.
        out += "... args";
    }
    out += ')';
    // Spelled after the parameters, so within a class their types claim short names first.
    if (method.returnType != 0) out += " : " + TypeName(abc, method.returnType);
    return out;
}
