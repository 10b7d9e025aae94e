#pragma once
// How the ActionScript 3 writers spell pool entries: multinames in full and short form, constant
// values, parameter names and method heads. Every lookup is bounded: a bad index spells entry 0.
//
// Thread safety: not thread-safe; use from one thread. The functions taking the tables non-const
// change them (namespace names made on first use, a class's imports), and the keyword spellings go
// through the process-wide token formatter (CSWFTextFormatter).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/abcfile.h"

// The string that names the namespace ("" for a bad index).
std::string NamespaceName(const AS3AbcTables& abc, uint32_t index);
// The name the source gives the namespace: a constant of the block that holds it, or the name of
// a namespace of the player's own packages (flash_proxy, AS3, ...); "" when it has none.
std::string NamespaceDeclaredName(AS3AbcTables& abc, uint32_t index);
// For a qualified name in a namespace the source declares ("ns1::name"): that namespace's declared
// name; "" for every other name (public, private, internal, protected, or a namespace the block
// does not name).
std::string NamespaceQualifier(AS3AbcTables& abc, uint32_t multiname);
// The names of a namespace set's members joined by ", ".
std::string NamespaceSetText(const AS3AbcTables& abc, uint32_t index);
// The text of a constant of the given ABC constant kind (optional values, slot values).
std::string ConstantText(const AS3AbcTables& abc, uint8_t kind, uint32_t index);

std::string FullName(const AS3AbcTables& abc, uint32_t multiname);
// FullName spelled once per multiname, for writers that spell the same names many times over one
// parsed block. The pool must not change while the cache is in use.
class AS3FullNameCache {
public:
    explicit AS3FullNameCache(const AS3AbcTables& abc) : m_abc(abc) {}
    const std::string& Get(uint32_t multiname);

private:
    const AS3AbcTables& m_abc;
    std::vector<std::string> m_names;
    std::vector<uint8_t> m_done;
    std::string m_scratch;  // for a pool without entries
};
std::string ShortName(const AS3AbcTables& abc, uint32_t multiname);
// ShortName as a view: of the pool string when it needs no cleaning, else of scratch (which then
// holds the spelling). Valid while both live and the pool is unchanged.
std::string_view ShortNameView(const AS3AbcTables& abc, uint32_t multiname, std::string& scratch);
std::string NamespaceOf(const AS3AbcTables& abc, uint32_t multiname);
// The spelling used inside a class: names of other packages are shortened and their packages
// collected as imports; a short name already taken by another package keeps its full form.
std::string ClassRefName(const AS3AbcTables& abc, AS3ClassInfo& cls, uint32_t multiname);
// ClassRefName with the current class when one is set, else FullName.
std::string TypeName(AS3AbcTables& abc, uint32_t multiname);
// "private ", "public " or "protected " (the word as a keyword token) for a qualified name, else "".
std::string AccessKeyword(const AS3AbcTables& abc, uint32_t multiname);
// Bytes below 0x21 become their hexadecimal code; a name starting with one gets "_" in front.
std::string SanitizeName(std::string_view text);

std::string ParamName(AS3AbcTables& abc, const AS3MethodInfo& method, uint32_t i);
std::string ParamNames(AS3AbcTables& abc, const AS3MethodInfo& method, bool usesArguments);
// prefix + "function " + name + "(" parameters ")" [" : " return type], with no line end.
std::string WriteSignature(AS3AbcTables& abc, const AS3MethodInfo& method, std::string_view prefix,
                           std::string_view name);
