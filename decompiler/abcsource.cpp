#include "decompiler/abcsource.h"

#include <algorithm>
#include <charconv>

#include "decompiler/abcmethod.h"
#include "decompiler/abcnames.h"
#include "decompiler/textformatter.h"
#include "model/texthelpers.h"
#include "swf/actionsegment.h"

namespace {

const std::string kEol = "\r\n";

// Deeper levels indent no further: hostile nesting cannot make the text grow with the square of
// its depth.
constexpr uint32_t kMaxIndentLevel = 128;

// The longest 64-bit value takes 20 characters, so 24 are enough. to_chars writes no terminating
// zero, which is why the string is built from the end pointer it returns.
template <typename T>
std::string Num(T v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// An indent width outside 0 to 64 falls back to 4: 65 and -1 both become 4, while 0 stays and
// gives unindented text. Indent multiplies by this width after a cast to size_t, so a negative
// value must not get through.
AS3AbcWriter::Options Checked(AS3AbcWriter::Options o) {
    if (o.indentWidth < 0 || o.indentWidth > 64) o.indentWidth = 4;
    return o;
}

// Statement text carries a mark wherever a function expression belongs; PrintText replaces it with
// the written function.
bool HasNestedMark(std::string_view text) { return text.find(kAS3MarkHead) != std::string_view::npos; }

// The constant kinds whose value is a namespace.
bool IsNamespaceKind(uint8_t kind) { return kind == 0x05 || kind == 0x08 || (kind >= 0x16 && kind <= 0x1A); }

}  // namespace

AS3SourceWriter::AS3SourceWriter(AS3AbcTables& abc, int32_t mode, Options options)
    : m_abc(abc), m_mode(mode), m_options(Checked(options)) {
    // Both budgets grow with the block and are set once for the life of the writer. For a block of
    // 1000 bytes, nested functions may use 4 * 1000 + 65536 = 69536 units of code, and bodies stop
    // being written once the output passes 64 * 1000 + 16777216 = 16841216 bytes.
    m_nestedBudget = 4 * static_cast<uint64_t>(abc.Length()) + 65536;
    m_outputBudget = 64 * static_cast<uint64_t>(abc.Length()) + (16u << 20);
    m_lister = std::make_unique<AS3AbcWriter>(abc, mode, m_options);
}

AS3SourceWriter::~AS3SourceWriter() = default;

// The cached indents were built with the old width and the lister with the old mode and options,
// so both are renewed here. The budgets and the exhausted flag carry over.
void AS3SourceWriter::SetMode(int32_t mode, Options options) {
    m_mode = mode;
    m_options = Checked(options);
    m_indents.clear();
    m_lister = std::make_unique<AS3AbcWriter>(m_abc, mode, m_options);
}

// Fills the cache up to the level asked for, entry n holding n times the indent width in spaces:
// with width 4, asking for level 3 first adds strings of 0, 4, 8 and 12 spaces. Levels above the
// limit share the last entry.
const std::string& AS3SourceWriter::Indent(uint32_t level) {
    level = std::min(level, kMaxIndentLevel);
    while (m_indents.size() <= level) {
        m_indents.emplace_back(m_indents.size() * static_cast<size_t>(m_options.indentWidth), ' ');
    }
    return m_indents[level];
}

std::string AS3SourceWriter::OpenBrace(uint32_t level) {
    std::string out;
    AppendOpenBrace(out, level);
    return out;
}

// Style 0 puts the brace on a line of its own at the given level; every other style keeps it on
// the current line after a space. No line end follows the brace, so the caller adds one.
void AS3SourceWriter::AppendOpenBrace(std::string& out, uint32_t level) {
    if (m_options.braceStyle == 0) {
        out.append(kEol).append(Indent(level)).append("{");
    } else {
        out.append(" {");
    }
}

std::string AS3SourceWriter::WriteSource() {
    std::string out;
    WriteSource(out);
    return out;
}

// Appends to the text already in out. The set of written classes is emptied first; otherwise a
// second run on the same writer would print only the "written elsewhere" line for each class.
void AS3SourceWriter::WriteSource(std::string& out) {
    m_writtenClasses.clear();
    // Source runs to about seven times the block: one allocation instead of a run of doublings.
    out.reserve(out.size() + 8 * static_cast<size_t>(m_abc.Length()) + 4096);
    out += "//script count: " + Num(m_abc.scripts.size()) + kEol;
    for (size_t i = 0; i < m_abc.scripts.size(); ++i) {
        out += "//Script " + Num(i) + ":" + kEol;
        WriteScript(out, static_cast<uint32_t>(i), 0);
        out += kEol;
    }
    out += kEol;
    if (!m_abc.Complete()) {
        out += "// damaged block: reading stopped at byte " + Num(m_abc.StopOffset()) + " of " + Num(m_abc.Length()) + kEol;
    }
    // The flag is set by WriteMethod during the loop above, so this can only be decided after the
    // last script.
    if (m_exhausted) out += "// output limit reached: later bodies are left empty" + kEol;
}

void AS3SourceWriter::WriteScript(std::string& out, uint32_t script, uint8_t level) {
    if (script >= m_abc.scripts.size()) return;
    const AS3ScriptInfo& s = m_abc.scripts[script];
    // The script's functions and classes reach its global object.
    const AS3ScriptInfo* previous = m_abc.currentScript;
    // Restored at the end, so a caller that had another script current finds it unchanged.
    m_abc.currentScript = &s;
    if (const AS3MethodInfo* init = m_abc.MethodAt(s.init)) {
        WriteMethod(out, level, *init, "script" + Num(script) + "$init", std::string(), true);
    }
    out += kEol;
    // Script traits get no initialiser statements, so a script variable shows a value only if its
    // trait holds one; stores made by the script's code stay in the init method printed above.
    for (const AS3Trait& t : s.traits) WriteTrait(out, level, t, nullptr);
    m_abc.currentScript = previous;
}

void AS3SourceWriter::WriteTrait(std::string& out, uint8_t level, const AS3Trait& t, StatementList* init) {
    const uint8_t kind = t.Kind();
    // A constant whose value is a namespace is the declaration of that namespace (in a class it
    // belongs to the class, with no "static" of its own).
    const bool isNamespace = kind == 6 && t.valueIndex != 0 && IsNamespaceKind(t.valueKind);
    std::string prefix = AccessKeyword(m_abc, t.name);
    // A member of a namespace the source declares is declared with that namespace in front.
    const std::string qualifier = NamespaceQualifier(m_abc, t.name);
    // The namespace replaces the access keyword instead of joining it, since a member is declared
    // with one or the other.
    if (!qualifier.empty()) prefix = qualifier + " ";
    if (t.isStatic && !isNamespace) prefix += KeywordToken("static") + " ";
    // Words are added in front one after another, so the order matters: a public method with both
    // bits 0x10 and 0x20 reads "final override public". Final is left off static members.
    if (t.kind & 0x20) prefix = KeywordToken("override") + " " + prefix;
    if ((t.kind & 0x10) && !t.isStatic) prefix = KeywordToken("final") + " " + prefix;
    switch (kind) {
        case 0:
        case 6: {
            const std::string name = DeclaredName(t);
            out += Indent(level);
            out += prefix;
            if (isNamespace) {
                out += KeywordToken("namespace") + " " + name + " = " +
                       StringToken(EscapeScriptString(NamespaceName(m_abc, t.valueIndex), true));
            } else {
                out += KeywordToken(kind == 0 ? "var" : "const");
                out += " " + name + ":" + (t.typeName != 0 ? DeclaredType(t.typeName, 0) : std::string("Object"));
            }
            // The class initialiser's first store into the name gives (or repeats) the value.
            CSWFStatement* store = nullptr;
            // (The code names a member of a declared namespace with that namespace.)
            const std::string stored = qualifier.empty() ? name : qualifier + "::" + name;
            if (init != nullptr) {
                for (auto& s : *init) {
                    // Action 0x61 is the setproperty instruction, with the name as first operand
                    // and the value as second. Statements of kind 0 are already used up and are
                    // skipped, so a store cannot serve two declarations.
                    if (s->kind != 0 && s->actionCode == 0x61 && s->operands.size() == 2 && s->operands[0]->text == stored) {
                        store = s.get();
                        break;
                    }
                }
            }
            if (isNamespace) {
                if (store != nullptr) store->kind = 0;
            } else if (t.valueIndex != 0) {
                // The constant in the trait wins; a matching store only repeats it and is dropped.
                out += " = " + StringToken(ConstantText(m_abc, t.valueKind, t.valueIndex));
                if (store != nullptr) store->kind = 0;
            } else if (store != nullptr) {
                out += " = ";
                // PrintText may leave its text in m_lines or write straight to out. Moving the
                // lines before the call keeps earlier text in front, and moving them after it puts
                // the value ahead of the semicolon appended below.
                m_lines.MoveTo(out);
                PrintText(out, store->operands[1]->text, std::string_view(), level);
                m_lines.MoveTo(out);
                store->kind = 0;
            }
            out += ";" + kEol;
            return;
        }
        case 1:
        case 2:
        case 3:
        case 5: {
            AS3MethodInfo* m = m_abc.MethodAt(t.method);
            if (m == nullptr) return;
            m->isStatic = t.isStatic;
            std::string name = DeclaredName(t);
            if (kind == 2) name = KeywordToken("get") + " " + name;
            if (kind == 3) name = KeywordToken("set") + " " + name;
            WriteMethod(out, level, *m, name, prefix, true);
            return;
        }
        case 4:
            if (AS3ClassInfo* c = m_abc.ClassAt(t.classIndex)) WriteClass(out, level, *c);
            return;
        default: return;
    }
}

// TypeName is called even when ShortName supplies the result, because the call itself registers
// imports for the current class; moving it below the early return would lose them.
std::string AS3SourceWriter::DeclaredName(const AS3Trait& t) {
    // Spelled as every name is (inside a class that spelling settles its imports), but a name
    // that only its file sees (a private namespace) or that a declared namespace qualifies
    // (written in front) is declared by its own name: the namespace's URI is no part of it.
    std::string name = TypeName(m_abc, t.name);
    const AS3Multiname& m = m_abc.MultinameAt(t.name);
    if ((m.kind == 0x07 || m.kind == 0x0D) &&
        (m_abc.NamespaceAt(m.ns).kind == 0x05 || !NamespaceQualifier(m_abc, t.name).empty())) {
        return ShortName(m_abc, t.name);
    }
    return name;
}

std::string AS3SourceWriter::DeclaredType(uint32_t multiname, int depth) {
    // Outside a class a type is spelled in full; a class of the file's private namespace (alone
    // or as a vector's element type) is named as the file declares it, by its own name.
    const AS3Multiname& m = m_abc.MultinameAt(multiname);
    // The depth limit ends the recursion on type parameters that refer back to themselves; from
    // the eighth level on, the ordinary spelling is used.
    if (m_abc.currentClass != nullptr || depth >= 8) return TypeName(m_abc, multiname);
    if ((m.kind == 0x07 || m.kind == 0x0D) && m_abc.NamespaceAt(m.ns).kind == 0x05) return ShortName(m_abc, multiname);
    if (m.kind == 0x1D) {
        const std::string param = DeclaredType(m.typeParam, depth + 1);
        const std::string full = TypeName(m_abc, multiname);
        // Only a spelling that holds a private class is rebuilt; every other stays as it was.
        if (param == FullName(m_abc, m.typeParam)) return full;
        // Base and parameter are joined again by hand: a vector whose element is the private class
        // Foo ends in ".<Foo>".
        return DeclaredType(m.typeBase, depth + 1) + ".<" + param + ">";
    }
    return TypeName(m_abc, multiname);
}

// Writes the declaration and then the members in a fixed order: fields, constructor, methods,
// nested classes, and last what remains of the class initialiser. The insert into m_writtenClasses
// is the final test of the condition, so a class refused for nesting depth is not recorded as
// written and can still be printed from another place.
void AS3SourceWriter::WriteClass(std::string& out, uint8_t level, AS3ClassInfo& c) {
    // A class names itself (or a cycle of classes) through its class traits: each is written once
    // on the way down, and nesting stops at the nested-function depth.
    if (std::find(m_writingClasses.begin(), m_writingClasses.end(), c.index) != m_writingClasses.end() ||
        m_writingClasses.size() >= kAS3MaxNestedFunctions || !m_writtenClasses.insert(c.index).second) {
        out += Indent(level) + CommentToken("// class " + FullName(m_abc, c.name) + " is written elsewhere") + kEol;
        return;
    }
    m_writingClasses.push_back(c.index);
    AS3ClassInfo* previous = m_abc.currentClass;
    // Set before the first name of the declaration is spelled, since DeclaredType and the import
    // handling behind TypeName depend on the current class. The early return above happens before
    // this, so it has nothing to restore.
    m_abc.currentClass = &c;
    const bool isInterface = (c.flags & 0x04) != 0;
    std::string mods = (c.filePrivate ? std::string() : AccessKeyword(m_abc, c.name)) +
                       KeywordToken(isInterface ? "interface" : "class") + " ";
    // Flag 0x01 marks a sealed class, so its absence is what gives "dynamic". Flags 0x03 read
    // "final class" and flags 0x02 read "final dynamic class", with any access keyword before
    // "class".
    if (!(c.flags & 0x01)) mods = KeywordToken("dynamic") + " " + mods;
    if (c.flags & 0x02) mods = KeywordToken("final") + " " + mods;
    out += Indent(level) + mods + TypeName(m_abc, c.name);
    if (c.superName != 0)
        out.append(" ").append(KeywordToken("extends")).append(" ").append(TypeName(m_abc, c.superName));
    if (!c.interfaces.empty()) {
        out.append(" ").append(KeywordToken(isInterface ? "extends" : "implements")).append(" ");
        for (size_t i = 0; i < c.interfaces.size(); ++i) {
            if (i) out += ", ";
            // Only a qualified name (kinds 0x07 and 0x0D) has a single namespace that can be
            // imported; other kinds are just spelled out.
            const AS3Multiname& mn = m_abc.MultinameAt(c.interfaces[i]);
            if (mn.kind == 0x07 || mn.kind == 0x0D) {
                const std::string ns = NamespaceOf(m_abc, c.interfaces[i]);
                if (!ns.empty()) c.imports.insert(ns);
            }
            out += TypeName(m_abc, c.interfaces[i]);
        }
    }
    out += OpenBrace(level) + kEol;

    std::unique_ptr<CAS3Decompiler> cinit;
    AS3MethodInfo* cinitMethod = m_abc.MethodAt(c.cinit);
    const AS3MethodBody* cinitBody = m_abc.GetBody(cinitMethod);
    if (cinitBody != nullptr && m_mode == 1 && !m_exhausted) {
        cinitMethod->isStatic = true;
        cinit = std::make_unique<CAS3Decompiler>(m_abc, cinitBody->code, cinitMethod->index);
        cinit->InitLocals(&c, *cinitMethod);
        cinit->Decompile();
    }
    StatementList* init = cinit ? &cinit->GetStatements() : nullptr;
    // The level is a single byte, so it stops at 255 instead of wrapping round to 0.
    const uint8_t inner = level < 255 ? static_cast<uint8_t>(level + 1) : level;
    for (const AS3Trait& t : c.classTraits) {
        if (t.Kind() == 0 || t.Kind() == 6) WriteTrait(out, inner, t, init);
    }
    for (const AS3Trait& t : c.instanceTraits) {
        if (t.Kind() == 0 || t.Kind() == 6) WriteTrait(out, inner, t, init);
    }
    // An interface has no constructor to declare, so its instance initialiser is not written.
    if (!isInterface) {
        if (const AS3MethodInfo* ctor = m_abc.MethodAt(c.iinit)) {
            WriteMethod(out, inner, *ctor, TypeName(m_abc, c.name),
                        c.filePrivate ? std::string() : AccessKeyword(m_abc, c.name), true);
        }
    }
    auto methodKind = [](const AS3Trait& t) {
        const uint8_t k = t.Kind();
        return k == 1 || k == 2 || k == 3 || k == 5;
    };
    for (const AS3Trait& t : c.classTraits) {
        if (methodKind(t)) WriteTrait(out, inner, t, nullptr);
    }
    for (const AS3Trait& t : c.instanceTraits) {
        if (methodKind(t)) WriteTrait(out, inner, t, nullptr);
    }
    for (const AS3Trait& t : c.classTraits) {
        if (t.Kind() == 4) WriteTrait(out, inner, t, nullptr);
    }
    for (const AS3Trait& t : c.instanceTraits) {
        if (t.Kind() == 4) WriteTrait(out, inner, t, nullptr);
    }
    if (cinit) {
        for (auto& s : cinit->GetStatements()) {
            // Action 0x47 is returnvoid. A return has no place directly inside a class body, where
            // these statements are printed.
            if (s->actionCode == 0x47 && s->kind == 1) s->kind = 0;
        }
        out += kEol;
        PrintStatements(out, *cinit, inner);
    } else if (cinitBody != nullptr) {
        out += kEol;
    }
    out += Indent(level) + "}" + kEol;
    m_abc.currentClass = previous;
    m_writingClasses.pop_back();
}

// With newlineFirst the method starts on a fresh indented line; function expressions pass false
// because their signature continues the line being written. The text ends with a line end after
// the closing brace, or after the semicolon when there is no body.
void AS3SourceWriter::WriteMethod(std::string& out, uint8_t level, const AS3MethodInfo& method,
                                  const std::string& name, const std::string& prefix, bool newlineFirst) {
    // Outside mode 1 the whole method, signature included, comes from the lister and none of the
    // steps below apply.
    if (m_mode != 1) {
        out += m_lister->WriteMethod(level, method, name, prefix, newlineFirst);
        return;
    }
    if (newlineFirst) out.append(kEol).append(Indent(level));
    out += WriteSignature(m_abc, method, prefix, name);
    const AS3MethodBody* body = m_abc.GetBody(&method);
    if (body == nullptr) {
        out += ";" + kEol;
        return;
    }
    AppendOpenBrace(out, level);
    out += kEol;
    if (out.size() > m_outputBudget) m_exhausted = true;
    if (!m_exhausted) {
        // The stack lets PrintText recognise a function that contains itself, directly or through
        // others, and also measures how deep the nesting is.
        m_writingMethods.push_back(method.index);
        CAS3Decompiler d(m_abc, body->code, method.index);
        d.InitLocals(m_abc.currentClass, method);
        d.Decompile();
        PrintStatements(out, d, static_cast<uint8_t>(std::min<uint32_t>(level + 1u, 255u)));
        m_writingMethods.pop_back();
    }
    out.append(Indent(level)).append("}");
    if (m_options.comments) out.append(" ").append(CommentToken("// end function"));
    out += kEol;
}

// Prints text and then suffix, writing out each function named by a mark. A mark is the head, a
// method index, optionally a colon and a name, and the separator: "12" refers to method 12,
// "12:walk" to method 12 written as a function called walk. Text without marks goes to m_lines;
// with marks, everything goes straight to out.
void AS3SourceWriter::PrintText(std::string& out, std::string_view text, std::string_view suffix, uint32_t level) {
    // Most texts hold no nested function: they go out as they are.
    if (!HasNestedMark(text)) {
        m_lines.Put(text, suffix);
        return;
    }
    // The lines so far go out first: the nested functions are written straight into the output
    // (and print their own bodies through m_lines).
    m_lines.MoveTo(out);
    size_t at = 0;
    bool afterMethod = false;
    while (true) {
        const size_t a = text.find(kAS3MarkHead, at);
        if (a == std::string_view::npos) break;
        const size_t b = a + kAS3MarkHead.size();
        const size_t c = text.find(kAS3MarkSeparator, b);
        if (c == std::string_view::npos) break;
        const size_t after = c + kAS3MarkSeparator.size();
        uint32_t index = 0;
        const auto r = std::from_chars(text.data() + b, text.data() + c, index);
        // A function expression that names itself: its name after the method.
        std::string_view ownName;
        if (r.ec == std::errc() && r.ptr < text.data() + c && *r.ptr == ':') {
            ownName = text.substr(static_cast<size_t>(r.ptr - text.data()) + 1, c - static_cast<size_t>(r.ptr - text.data()) - 1);
        }
        // A mark that does not parse is copied unchanged and the scan goes on after it. This
        // covers a missing index, other characters after the digits, and a colon with no name
        // behind it.
        if (r.ec != std::errc() || (r.ptr != text.data() + c && ownName.empty())) {
            out.append(text.substr(at, after - at));
            at = after;
            continue;
        }
        // WriteMethod ended with a line end, so text after a nested function begins a new line and
        // needs its own indent.
        if (afterMethod) out += Indent(level);
        out.append(text.substr(at, a - at));
        at = after;
        const AS3MethodInfo* m = m_abc.MethodAt(index);
        const AS3MethodBody* body = m_abc.GetBody(m);
        // Charged for every occurrence, not once per method: a 99-byte body named ten times costs
        // 1000. The extra 1 makes even an empty or absent body count, so many marks in a small
        // block still use up the budget.
        const uint64_t cost = body != nullptr ? body->code.size() + 1 : 1;
        // The cost is compared before it is subtracted, so the unsigned budget cannot wrap. A
        // refused function is printed as a bare "function ()" and the rest of the line continues
        // after it.
        const bool refused = m == nullptr || m_exhausted || cost > m_nestedBudget ||
                             m_writingMethods.size() >= kAS3MaxNestedFunctions ||
                             std::find(m_writingMethods.begin(), m_writingMethods.end(), index) != m_writingMethods.end();
        if (refused) {
            out += KeywordToken("function") + " ()";
            afterMethod = false;
            continue;
        }
        m_nestedBudget -= cost;
        std::string name(ownName);
        // A negative traitName means the method belongs to no trait, and the function then stays
        // anonymous.
        if (name.empty() && m->traitName >= 0) {
            const uint32_t traitName = static_cast<uint32_t>(m->traitName);
            name = m_abc.currentClass != nullptr ? ClassRefName(m_abc, *m_abc.currentClass, traitName)
                                                 : FullName(m_abc, traitName);
        }
        WriteMethod(out, static_cast<uint8_t>(std::min<uint32_t>(level, 255u)), *m, name, std::string(), false);
        afterMethod = true;
    }
    // Indents only if something is still to come. With the text used up and ";" as suffix, the
    // semicolon gets an indented line of its own; with an empty suffix nothing is added.
    if (afterMethod && at < text.size() + suffix.size()) out += Indent(level);
    out.append(text.substr(at)).append(suffix);
}

// Turns the flat statement list into indented text. The kind of a statement tells whether it is a
// plain line, opens a block, closes one, or does both; level follows the open blocks, never drops
// below base, and is back at base at the end.
void AS3SourceWriter::PrintStatements(std::string& out, CAS3Decompiler& d, uint8_t base) {
    uint32_t level = base;
    const bool comments = m_options.comments;
    const CSWFTextFormatter& formatter = CSWFTextFormatter::Instance();
    const bool html = formatter.IsHtml();
    // Built with KeywordToken because statement text holds keywords in the same form, which in
    // HTML is more than the bare word.
    const std::string caseWord = KeywordToken("case");
    const std::string_view eol = kEol;
    // Each line goes into m_lines (one room check and a copy of each piece), and the lines go to
    // the output in one append at the end (or before a nested function is written).
    CTextSink& sink = m_lines;
    // The buffer is a member shared with outer calls, so lines they left waiting go out before the
    // first line of this body.
    sink.MoveTo(out);
    // Comments go out as they are in plain text, in a span in HTML.
    auto comment = [&](std::string_view text) {
        if (html) {
            sink.Put(formatter.ColorToken(text, CSWFTextFormatter::kComment));
        } else {
            sink.Put(text);
        }
    };
    // The open brace of a block as AppendOpenBrace writes it, then the end of the line.
    auto openBrace = [&]() {
        if (m_options.braceStyle == 0) {
            sink.Put(eol, Indent(level), "{", eol);
        } else {
            sink.Put(" {", eol);
        }
    };
    for (const auto& sp : d.GetStatements()) {
        const CSWFStatement& s = *sp;
        const uint16_t k = s.kind;
        if (k == 1) {
            if (s.actionCode == 0) continue;
            // Must come before the general comment test below, which would also match this text
            // and print a semicolon for it.
            if (s.actionCode == 0x09 && s.text == "// label") {
                if (comments) {
                    sink.Put(Indent(level));
                    comment("// label");
                    sink.Put(eol);
                }
                continue;
            }
            // A statement that is nothing but a comment becomes an empty statement.
            if (s.text.starts_with("//")) {
                sink.Put(Indent(level), ";", eol);
                continue;
            }
            // A case line ends in its own punctuation and takes no semicolon.
            const std::string_view suffix = s.text.starts_with(caseWord) ? std::string_view() : ";";
            if (!HasNestedMark(s.text)) {
                // The usual line: one room check, four copies.
                sink.Put(Indent(level), s.text, suffix, eol);
                continue;
            }
            sink.Put(Indent(level));
            PrintText(out, s.text, suffix, level);
            sink.Put(eol);
        } else if (CSWFStatement::IsPrintedOpener(k)) {
            sink.Put(Indent(level));
            PrintText(out, s.text, std::string_view(), level);
            openBrace();
            ++level;
        } else if (CSWFStatement::IsPrintedCloser(k) && k != 0x83) {
            // A closer with no open block would unbalance the text: it is left out.
            if (level <= base) continue;
            --level;
            // A closer's text is a comment placed after the brace. In plain text without
            // colouring, the whole line can go out in one call.
            if (comments && !html) {
                sink.Put(Indent(level), "}", s.text, eol);
                continue;
            }
            sink.Put(Indent(level), "}");
            if (comments) comment(s.text);
            sink.Put(eol);
        } else if (k == 0x83) {
            // This closer carries code after its brace, so its text is printed even when comments
            // are off. With no block open, the text is kept as an ordinary statement with a
            // semicolon.
            if (level <= base) {
                sink.Put(Indent(level));
                PrintText(out, s.text, ";", level);
                sink.Put(eol);
                continue;
            }
            --level;
            sink.Put(Indent(level), "}");
            PrintText(out, s.text, std::string_view(), level);
            sink.Put(eol);
        } else if (k == 0x89 || k == 0x8A) {
            sink.Put(Indent(level), s.text, eol);
        } else if (k == 0x8C || k == 0x8D) {
            // These kinds end one block and start the next: from level 3, the brace and the text
            // go out at level 2 and the following lines return to level 3. With no block open,
            // only the new one is started.
            if (level > base) {
                --level;
                sink.Put(Indent(level), "}", eol);
            }
            sink.Put(Indent(level));
            PrintText(out, s.text, std::string_view(), level);
            openBrace();
            ++level;
        }
    }
    // Blocks left open (a pattern only half recognised) are closed here.
    while (level > base) {
        --level;
        sink.Put(Indent(level), "}", eol);
    }
    sink.MoveTo(out);
}

std::string AS3SourceWriter::PackageOf(const AS3ClassInfo& cls) { return NamespaceOf(m_abc, cls.name); }

// Gives the right result only after WriteClass has run on cls, which fills the import set. A
// package flash.display becomes "import flash.display.*;"; empty names and names containing a
// colon or "as$" are skipped.
std::string AS3SourceWriter::ImportLines(const AS3ClassInfo& cls, uint32_t level, bool keywordToken) {
    std::string out;
    for (const std::string& package : cls.imports) {
        if (package.empty() || package.find("as$") != std::string::npos || package.find(':') != std::string::npos) {
            continue;
        }
        out += Indent(level) + (keywordToken ? KeywordToken("import") : std::string("import")) + " " + package + ".*;" + kEol;
    }
    return out;
}

std::string AS3SourceWriter::WriteImports(AS3ClassInfo& cls, uint8_t level, int32_t mode, Options options) {
    std::string scratch;
    m_writtenClasses.clear();
    // The class is written only for its effect on the import set; the text is thrown away.
    WriteClass(scratch, level, cls);
    SetMode(mode, options);
    return ImportLines(cls, level, false);
}

std::string AS3SourceWriter::WritePackageFile(AS3ClassInfo& cls, uint8_t level, int32_t mode, Options options) {
    SetMode(mode, options);
    // The class goes into its own string first, because the import lines that stand above it are
    // known only once it has been written.
    std::string body;
    m_writtenClasses.clear();
    WriteClass(body, level, cls);
    std::string text = KeywordToken("package") + " " + PackageOf(cls) + kEol + "{" + kEol;
    text += ImportLines(cls, 1, true);
    text += kEol + body + "}" + kEol;
    // Looping over a copy means a reference added to cls during these writes cannot disturb the
    // iteration. The classes follow the closing brace of the package at level 0, and one already
    // printed inside the body gives only its "written elsewhere" line.
    const std::set<uint32_t> refs = cls.privateClassRefs;
    for (const uint32_t index : refs) {
        AS3ClassInfo* other = m_abc.ClassAt(index);
        if (other == nullptr) continue;
        text += kEol;
        WriteClass(text, 0, *other);
        text += kEol;
    }
    return CSWFTextFormatter::Instance().WrapPage(text);
}

// Places extra after the imports, behind four spaces whatever the indent width, and writes no
// further classes after the package.
std::string AS3SourceWriter::WritePackageFile(AS3ClassInfo& cls, uint8_t level, int32_t mode, Options options,
                                              const std::string& extra) {
    SetMode(mode, options);
    std::string body;
    m_writtenClasses.clear();
    WriteClass(body, level, cls);
    std::string text = KeywordToken("package") + " " + PackageOf(cls) + kEol + "{" + kEol;
    text += ImportLines(cls, 1, true);
    text += "    " + extra;
    text += kEol + body + "}" + kEol;
    return CSWFTextFormatter::Instance().WrapPage(text);
}

std::vector<std::string> WriteAbcSource(AS3AbcFile& file) {
    std::vector<std::string> out(1);
    WriteAbcSource(file, out[0]);
    return out;
}

void WriteAbcSource(AS3AbcFile& file, std::string& out) {
    AS3AbcTables abc;
    abc.Parse(file);
    file.writerMode = 1;
    file.majorVersion = abc.majorVersion;
    file.minorVersion = abc.minorVersion;
    file.parsed = true;
    AS3AbcWriter::Options o;
    o.comments = file.Comments();
    o.braceStyle = file.BraceStyle();
    o.indentWidth = file.IndentWidth();
    AS3SourceWriter w(abc, 1, o);
    w.WriteSource(out);
}
