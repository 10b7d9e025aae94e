// The decompiled text of every movie of the corpus, both decompilers as the program shows them
// (action blocks through their segments, ABC blocks through the source writer), holds none of
// the forms that only a lost operand or a lost statement makes: a nested-function marker, a line
// beginning with "= ", an empty condition, a construction through the activation object or of a
// catch scope, an "instanceof" without its right operand, a catch without its variable; the ABC
// texts read as source, with no empty try closed as a catch, no regular expression or XML literal
// escaped as a string, no lookupswitch left as its table line, and every catch handler of a body
// written as a catch; and every ImplementsOp action of an ActionScript 1/2 block is written, in a
// class head or as a comment saying what it does (never as a call of a function the language lacks).
// Beside that, against the ActionScript sources kept beside the movies, the outputs hold no fewer
// delete statements, for-each and for-in loops and extends clauses than the sources, and no output
// holds a form that only lost structure makes: a goto, an empty case label, a for-in printed as
// `while (x in y)`, a loop whose step runs before its first test (`while (++i, i < n)`), a with
// over an empty object, an empty if followed by an if; nor, in ActionScript 3, a jump left
// unplaced (a lone ";" or a comment where a break or continue would stand) or a form that only a
// value evaluated twice (a construction or call written again right after its store), a postfix
// count printed as a statement before the line that reads its old value, or a lost loop variable
// makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "abc_blocks.h"
#include "abc_source_fixture.h"
#include "decompiler/abcdecompiler.h"
#include "decompiler/abcfile.h"
#include "decompiler/abcmethod.h"
#include "decompiler/abcsource.h"
#include "decompiler/actiondecompiler.h"
#include "decompiler/segmentfront.h"
#include "swf/actionsegment.h"
#include "swf_action_blocks.h"

namespace {

// The broken form a line holds, or null.
const char* BrokenForm(std::string_view line) {
    if (line.find("@%@") != std::string_view::npos) return "nested-function marker";
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line.substr(first).starts_with("= ")) return "empty left side";
    if (line.find("if ()") != std::string_view::npos || line.find("while ()") != std::string_view::npos) {
        return "empty condition";
    }
    if (line.find("new activation.") != std::string_view::npos) return "call through the activation";
    if (line.find("new catch") != std::string_view::npos) return "catch scope as a construction";
    if (line.find("catch ()") != std::string_view::npos) return "catch without its variable";
    if (line.find("\x01") != std::string_view::npos) return "nested-function marker";
    // ImplementsOp outside a class is said in a comment: the language has no such function.
    if (line.find("implementsOp(") != std::string_view::npos) return "a call of implementsOp";
    if (line.find("branch count is:") != std::string_view::npos) return "a lookupswitch left as its table";
    for (size_t at = line.find("instanceof"); at != std::string_view::npos; at = line.find("instanceof", at + 1)) {
        const size_t next = line.find_first_not_of(' ', at + 10);
        if (next == std::string_view::npos || line[next] == ')' || line.substr(next).starts_with("&&") ||
            line.substr(next).starts_with("||") || line[next] == ';') {
            return "instanceof without its right operand";
        }
    }
    return nullptr;
}

// The broken form of a whole ABC text, or null: one that does not read as source, and literals
// written with a string's escapes (a regular expression's class escapes doubled, an XML literal's
// quotes escaped).
const char* BrokenSourceForm(const std::string& text, std::string& detail) {
    std::vector<std::string> regexps, xmls;
    detail = abcsrc::SourceProblem(text, &regexps, &xmls);
    if (!detail.empty()) return "text that does not read as source";
    for (const std::string& r : regexps) {
        for (size_t at = r.find("\\\\"); at != std::string::npos; at = r.find("\\\\", at + 1)) {
            if (at + 2 < r.size() && std::string_view("sdwSDWbB").find(r[at + 2]) != std::string_view::npos) {
                detail = r;
                return "regular expression with doubled escapes";
            }
        }
    }
    for (const std::string& x : xmls) {
        if (x.find("\\\"") != std::string::npos) {
            detail = x.substr(0, 80);
            return "XML literal with escaped quotes";
        }
    }
    return nullptr;
}

// Checks every line of text; the first few faults are kept for the report.
void CheckLines(const std::string& text, const std::string& where, std::map<std::string, size_t>& counts,
                std::vector<std::string>& examples) {
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (const char* form = BrokenForm(line)) {
            ++counts[form];
            if (examples.size() < 20) examples.push_back(where + " (" + form + "): " + std::string(line));
        }
        at = end + 1;
    }
}

// The code of a text without its comments and with every string literal emptied, so that words
// inside them count for nothing. Line breaks stay where they were.
std::string CodeOnly(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\r') continue;
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i + 1 < s.size() && s[i + 1] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            const size_t stop = end == std::string_view::npos ? s.size() : end + 2;
            out.append(static_cast<size_t>(std::count(s.begin() + static_cast<std::ptrdiff_t>(i),
                                                      s.begin() + static_cast<std::ptrdiff_t>(stop), '\n')),
                       '\n');
            i = stop - 1;
            continue;
        }
        if (c == '"' || c == '\'') {
            size_t j = i + 1;
            for (; j < s.size() && s[j] != c && s[j] != '\n'; ++j) {
                if (s[j] == '\\') ++j;
            }
            out += c;
            out += c;
            i = j < s.size() && s[j] == c ? j : j - 1;
            continue;
        }
        out += c;
    }
    return out;
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Where the word w stands in code (not as part of a longer name or a member name).
std::vector<size_t> Words(std::string_view code, std::string_view w) {
    std::vector<size_t> at;
    for (size_t p = code.find(w); p != std::string_view::npos; p = code.find(w, p + 1)) {
        const bool startOk = p == 0 || (!IsWordChar(code[p - 1]) && code[p - 1] != '.');
        const bool endOk = p + w.size() >= code.size() || !IsWordChar(code[p + w.size()]);
        if (startOk && endOk) at.push_back(p);
    }
    return at;
}

size_t SkipBlanks(std::string_view code, size_t p) {
    while (p < code.size() && std::isspace(static_cast<unsigned char>(code[p]))) ++p;
    return p;
}

// The text between the parenthesis at open and its match, or nothing when it does not close.
std::string_view Parenthesized(std::string_view code, size_t open) {
    int depth = 0;
    for (size_t p = open; p < code.size(); ++p) {
        if (code[p] == '(' || code[p] == '[' || code[p] == '{') ++depth;
        if ((code[p] == ')' || code[p] == ']' || code[p] == '}') && --depth == 0) return code.substr(open + 1, p - open - 1);
    }
    return {};
}

// A loop head's parenthesized text enumerates (holds the word `in` and no `;` outside brackets).
bool Enumerates(std::string_view head) {
    int depth = 0;
    bool in = false;
    for (size_t p = 0; p < head.size(); ++p) {
        const char c = head[p];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (depth != 0) continue;
        if (c == ';') return false;
        if (c == 'i' && head.substr(p).starts_with("in") && (p == 0 || !IsWordChar(head[p - 1])) &&
            (p + 2 >= head.size() || !IsWordChar(head[p + 2]))) {
            in = true;
        }
    }
    return in;
}

// Statements and clauses a decompiled text must keep from its source.
struct FormCounts {
    size_t deletes = 0;  // delete statements (a delete whose value is used is an expression)
    size_t forEach = 0;  // for each (x in y)
    size_t forIn = 0;    // for (x in y)
    size_t extends = 0;  // extends clauses
};
constexpr std::array<const char*, 4> kFormNames = {"delete statements", "for each loops", "for-in loops", "extends"};
size_t FormCount(const FormCounts& c, size_t k) {
    const size_t v[] = {c.deletes, c.forEach, c.forIn, c.extends};
    return v[k];
}

FormCounts CountForms(std::string_view code) {
    FormCounts c;
    for (const size_t p : Words(code, "delete")) {
        size_t q = p;
        while (q > 0 && std::isspace(static_cast<unsigned char>(code[q - 1]))) --q;
        const bool statement = q == 0 || std::string_view(";{})").find(code[q - 1]) != std::string_view::npos ||
                               (q >= 4 && code.substr(q - 4, 4) == "else" && (q == 4 || !IsWordChar(code[q - 5])));
        if (statement) ++c.deletes;
    }
    for (const size_t p : Words(code, "for")) {
        const size_t q = SkipBlanks(code, p + 3);
        if (code.substr(q).starts_with("each") && (q + 4 >= code.size() || !IsWordChar(code[q + 4]))) {
            ++c.forEach;
        } else if (q < code.size() && code[q] == '(' && Enumerates(Parenthesized(code, q))) {
            ++c.forIn;
        }
    }
    c.extends = Words(code, "extends").size();
    return c;
}

// The parts of a parenthesized text separated by commas outside brackets, each trimmed.
std::vector<std::string_view> CommaParts(std::string_view head) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    const auto add = [&](size_t end) {
        std::string_view part = head.substr(start, end - start);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front()))) part.remove_prefix(1);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back()))) part.remove_suffix(1);
        parts.push_back(part);
    };
    for (size_t p = 0; p < head.size(); ++p) {
        const char c = head[p];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if (c == ')' || c == ']' || c == '}') --depth;
        if (c == ',' && depth == 0) {
            add(p);
            start = p + 1;
        }
    }
    add(head.size());
    return parts;
}

// A loop head that steps a variable before the test that reads it: `++i, i < n`, `i = i + 1, ...`,
// or reads a copy of it made before the step: `t = i, i--, a && t != 0`. A for loop entered at its
// test runs its test first; printed so, the step would run first.
bool StepsBeforeItsTest(std::string_view head) {
    const std::vector<std::string_view> parts = CommaParts(head);
    if (parts.size() < 2) return false;
    const auto name = [](std::string_view v) {
        return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return IsWordChar(c) || c == '.'; });
    };
    // The variable a part steps, or none.
    const auto stepped = [&](std::string_view step) {
        std::string_view v;
        if (step.starts_with("++") || step.starts_with("--")) {
            v = step.substr(2);
        } else if (step.ends_with("++") || step.ends_with("--")) {
            v = step.substr(0, step.size() - 2);
        } else {
            for (const char* op : {" += ", " -= ", " = "}) {
                const size_t at = step.find(op);
                if (at == std::string_view::npos) continue;
                v = step.substr(0, at);
                const std::string_view value = step.substr(at + std::string_view(op).size());
                if (std::string_view(op) == " = " && !(value.starts_with(v) && value.size() > v.size() + 2 &&
                                                       (value.substr(v.size()).starts_with(" + ") ||
                                                        value.substr(v.size()).starts_with(" - ")))) {
                    v = {};
                }
                break;
            }
        }
        return name(v) ? v : std::string_view();
    };
    const std::string_view test = parts.back();
    // Copies of a variable made by the parts before the step: `t = i`.
    std::vector<std::pair<std::string_view, std::string_view>> copies;
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        const std::string_view v = stepped(parts[k]);
        if (!v.empty()) {
            if (!Words(test, v).empty()) return true;
            for (const auto& [copy, of] : copies) {
                if (of == v && !Words(test, copy).empty()) return true;
            }
            continue;
        }
        const size_t at = parts[k].find(" = ");
        if (at == std::string_view::npos) continue;
        const std::string_view target = parts[k].substr(0, at);
        const std::string_view value = parts[k].substr(at + 3);
        if (name(target) && name(value)) copies.emplace_back(target, value);
    }
    return false;
}

// A loop head that stores a value and tests the value again instead of what it stored:
// `while (_loc2 = a.shift(), !(a.shift() == undefined))` calls shift twice a round.
bool StoresAndEvaluatesAgain(std::string_view head) {
    const std::vector<std::string_view> parts = CommaParts(head);
    if (parts.size() < 2) return false;
    const std::string_view store = parts.front();
    const size_t at = store.find(" = ");
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view value = store.substr(at + 3);
    // Only a value that does something when it is evaluated (a call, a count, an element read).
    if (value.find_first_of("([") == std::string_view::npos && value.find("++") == std::string_view::npos &&
        value.find("--") == std::string_view::npos) {
        return false;
    }
    return parts.back().find(value) != std::string_view::npos;
}

// A form that only a statement taken out of an operand that runs only sometimes (the right
// operand of && or ||, an arm of ?:) makes, at a line of code, or null: a declaration inside an
// expression (`c ? (var _loc2 = f(), f()) : (0)`), or a register stored right before a line
// that works the stored value out again after a && or || or inside a ?: (`var _loc2 = f();`
// then `if (g() && f() != undefined)`: f runs before g, whatever g gives, and twice). A call
// taken out alone (`f();` then `if (g() && x)`) reads as the source would write a call before
// an if: it cannot be told from the text.
const char* OperandStatementForm(const std::vector<std::string>& lines, size_t i) {
    const std::string& l = lines[i];
    for (size_t at = l.find("var "); at != std::string::npos; at = l.find("var ", at + 1)) {
        if (at > 0 && IsWordChar(l[at - 1])) continue;
        size_t b = at;
        while (b > 0 && l[b - 1] == ' ') --b;
        if (b == 0 || (l[b - 1] != '(' && l[b - 1] != ',')) continue;
        size_t w = b - 1;
        while (w > 0 && l[w - 1] == ' ') --w;
        const std::string_view head = std::string_view(l).substr(0, w);
        if (l[b - 1] == '(' && (head.ends_with("for") || head.ends_with("each"))) continue;
        return "a declaration inside an expression";
    }
    // "[var ]_locN[:type] = value;" with a value that does something when it is worked out.
    std::string_view rest = l;
    if (rest.starts_with("var ")) rest.remove_prefix(4);
    if (!rest.starts_with("_loc") || i + 1 >= lines.size()) return nullptr;
    size_t n = 4;
    if (n < rest.size() && rest[n] == '_') ++n;
    const size_t digits = n;
    while (n < rest.size() && std::isdigit(static_cast<unsigned char>(rest[n]))) ++n;
    if (n == digits) return nullptr;
    const size_t eq = rest.find(" = ");
    if (eq == std::string_view::npos || !rest.ends_with(";") ||
        (eq != n && rest[n] != ':') || rest.substr(n, eq - n).find(' ') != std::string_view::npos) {
        return nullptr;
    }
    const std::string_view value = rest.substr(eq + 3, rest.size() - eq - 4);
    if (value.find('(') == std::string_view::npos && value.find("++") == std::string_view::npos &&
        value.find("--") == std::string_view::npos) {
        return nullptr;
    }
    const std::string& next = lines[i + 1];
    size_t from = std::string::npos;
    for (const char* op : {"&&", "||", " ? "}) from = std::min(from, next.find(op));
    if (from == std::string::npos) return nullptr;
    for (size_t at = next.find(value, from); at != std::string::npos; at = next.find(value, at + 1)) {
        if (at == 0 || (!IsWordChar(next[at - 1]) && next[at - 1] != '.')) {
            return "a store taken out of an operand that runs sometimes";
        }
    }
    return nullptr;
}

// The lost-structure form a decompiled text shows at a line (of its code only), or null.
const char* LostStructure(const std::vector<std::string>& lines, size_t i) {
    const std::string& l = lines[i];
    if (const char* form = OperandStatementForm(lines, i)) return form;
    if (!Words(l, "goto").empty()) return "goto";
    if (l.find("case :") != std::string::npos) return "case without a value";
    if (l.find("with ({})") != std::string::npos || l.find("with({})") != std::string::npos) return "with ({})";
    for (const size_t p : Words(l, "while")) {
        const size_t q = SkipBlanks(l, p + 5);
        if (q < l.size() && l[q] == '(' && Enumerates(Parenthesized(l, q))) return "while (x in y)";
        if (q < l.size() && l[q] == '(' && StepsBeforeItsTest(Parenthesized(l, q))) return "while (step, test)";
        if (q < l.size() && l[q] == '(' && StoresAndEvaluatesAgain(Parenthesized(l, q))) {
            return "while (x = value, test of the value again)";
        }
    }
    if (l.starts_with("if (") || l.starts_with("if(")) {
        size_t close = 0;
        if (l.ends_with("{") && i + 1 < lines.size() && lines[i + 1].starts_with("}")) close = i + 1;
        if (l.find('{') == std::string::npos && i + 2 < lines.size() && lines[i + 1] == "{" &&
            lines[i + 2].starts_with("}")) {
            close = i + 2;
        }
        if (close != 0 && lines[close].find("else") == std::string::npos && close + 1 < lines.size() &&
            (lines[close + 1].starts_with("if (") || lines[close + 1].starts_with("if("))) {
            return "empty if followed by an if";
        }
    }
    return nullptr;
}

// The register names (_loc_N) a text of ActionScript 3 gives a value somewhere: stores, counts,
// declarations and loop heads.
std::set<std::string> SetRegisters(const std::vector<std::string>& lines) {
    std::set<std::string> set;
    for (const std::string& l : lines) {
        for (size_t p = l.find("_loc_"); p != std::string::npos; p = l.find("_loc_", p + 1)) {
            if (p > 0 && (IsWordChar(l[p - 1]) || l[p - 1] == '.')) continue;
            size_t e = p + 5;
            while (e < l.size() && std::isdigit(static_cast<unsigned char>(l[e]))) ++e;
            if (e == p + 5) continue;
            const std::string name = l.substr(p, e - p);
            const std::string_view before = std::string_view(l).substr(0, p);
            size_t after = e;
            if (after < l.size() && l[after] == ':') {  // a declaration's type
                while (after < l.size() && l[after] != ' ') ++after;
            }
            const std::string_view rest = std::string_view(l).substr(after);
            const bool stored = (rest.starts_with(" = ") || rest.starts_with("++") || rest.starts_with("--") ||
                                 (rest.size() >= 4 && rest[0] == ' ' && rest[2] == '=' && rest[3] == ' ' &&
                                  std::string_view("+-*/%|&^").find(rest[1]) != std::string_view::npos));
            const bool declared = before.ends_with("var ") || before.ends_with("for (") || before.ends_with("each (") ||
                                  before.ends_with("++") || before.ends_with("--");
            if (stored || declared) set.insert(name);
        }
    }
    return set;
}

// The form a line of ActionScript 3 code (with the lines after it) shows that only a value
// evaluated twice or a loop variable lost makes, or null: a construction written again right
// after it was stored ("x = new A(b);" then "new A(b).p = ..."), a count going to a property of a
// copy of the counted variable's value ("_loc_1 = tc;" then "_loc_1.tc = ..."), a count printed
// as a statement right before a line that reads the counted variable ("x = (x + 1);" then
// "return x;": the old value was read there), a for-in whose body reads registers nothing sets
// (the loop's own object and index, left behind).
const char* ValueForm(const std::vector<std::string>& lines, size_t i, const std::set<std::string>& setRegisters) {
    const std::string& l = lines[i];
    // "[var ]name[:type] = value;"
    std::string_view stored, value;
    {
        std::string_view rest = l;
        if (rest.starts_with("var ")) rest.remove_prefix(4);
        size_t n = 0;
        while (n < rest.size() && IsWordChar(rest[n])) ++n;
        const size_t eq = rest.find(" = ");
        if (n > 0 && eq != std::string_view::npos && (eq == n || rest[n] == ':') && rest.ends_with(";") &&
            rest.substr(n, eq - n).find_first_of(".[( ") == std::string_view::npos) {
            stored = rest.substr(0, n);
            value = rest.substr(eq + 3, rest.size() - eq - 4);
        }
    }
    if (value.ends_with(")") && value.find('(') != std::string_view::npos && i + 1 < lines.size()) {
        const std::string& next = lines[i + 1];
        if (next.size() > value.size() && next.starts_with(value) && (next[value.size()] == '.' || next[value.size()] == '[')) {
            return value.starts_with("new ") ? "construction written again after its store"
                                             : "call written again after its store";
        }
    }
    if (stored.starts_with("_loc_") && !value.empty() && value != "this" &&
        std::all_of(value.begin(), value.end(), IsWordChar) && !std::isdigit(static_cast<unsigned char>(value[0]))) {
        const std::string through = std::string(stored) + "." + std::string(value) + " = ";
        for (size_t k = i + 1; k < lines.size() && k <= i + 2; ++k) {
            if (lines[k].starts_with(through)) return "count through a copy of the variable's value";
        }
    }
    // "x++;" then a read of "(x + 1)": the count's value worked out again from the counted variable.
    if ((l.ends_with("++;") || l.ends_with("--;")) && l.size() > 3 &&
        std::all_of(l.begin(), l.end() - 3, [](char c) { return IsWordChar(c) || c == '.'; })) {
        const std::string counted = l.substr(0, l.size() - 3);
        const std::string again = "(" + counted + (l.ends_with("++;") ? " + 1)" : " - 1)");
        for (size_t k = i + 1; k < lines.size() && k <= i + 3; ++k) {
            for (size_t at = lines[k].find(again); at != std::string::npos; at = lines[k].find(again, at + 1)) {
                if (at == 0 || (!IsWordChar(lines[k][at - 1]) && lines[k][at - 1] != '.')) {
                    return "count worked out again after it counted";
                }
            }
        }
    }
    // "x = (x + 1);" (a count printed as a store of its operand worked out) then a line that reads
    // x: a postfix count whose old value the code goes on with, which that line reads counted.
    {
        size_t n = 0;
        while (n < l.size() && (IsWordChar(l[n]) || l[n] == '.')) ++n;
        const std::string name = l.substr(0, n);
        if (n > 0 && i + 1 < lines.size() &&
            (l == name + " = (" + name + " + 1);" || l == name + " = (" + name + " - 1);")) {
            const std::string& next = lines[i + 1];
            for (const size_t at : Words(next, name)) {
                const bool stored = at == 0 && next.compare(name.size(), 3, " = ") == 0;
                if (!stored) return "a count as a statement before a read of what it counted";
            }
        }
    }
    const size_t head = l.starts_with("for (") ? 4 : l.starts_with("for each (") ? 9 : 0;
    if (head != 0 && Enumerates(Parenthesized(l, head))) {
        for (size_t k = i + 1; k < lines.size() && k <= i + 4; ++k) {
            const std::string& b = lines[k];
            for (size_t p = b.find("_loc_"); p != std::string::npos; p = b.find("_loc_", p + 1)) {
                size_t e = p + 5;
                while (e < b.size() && std::isdigit(static_cast<unsigned char>(b[e]))) ++e;
                if (e == p + 5 || e >= b.size() || b[e] != '[' || !b.substr(e + 1).starts_with("_loc_")) continue;
                size_t f = e + 6;
                while (f < b.size() && std::isdigit(static_cast<unsigned char>(b[f]))) ++f;
                if (f == e + 6 || f >= b.size() || b[f] != ']') continue;
                if (setRegisters.count(b.substr(p, e - p)) == 0 && setRegisters.count(b.substr(e + 1, f - e - 1)) == 0) {
                    return "for-in reading registers nothing sets";
                }
            }
        }
    }
    return nullptr;
}

// The jump an ActionScript 3 text shows unplaced at a line (its trimmed, non-empty lines, comments
// kept), or null: a jump printed as a lone ";" (a lone ";" after a function written out in full
// ends the statement that holds it), or one left as a comment because no statement says where it
// goes. Either way the code after it reads as if it ran.
const char* UnplacedJump(const std::vector<std::string>& lines, size_t i) {
    const std::string& l = lines[i];
    if (l == ";" && !(i > 0 && lines[i - 1].ends_with("// end function"))) return "a jump as a lone ;";
    if (l.starts_with("// unstructured ")) return "an unstructured jump";
    return nullptr;
}

// The trimmed, non-empty lines of a text, comments kept.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find_first_not_of(" \t\r");
        if (a == std::string::npos) continue;
        const size_t b = line.find_last_not_of(" \t\r");
        lines.push_back(line.substr(a, b - a + 1));
    }
    return lines;
}

// The trimmed, non-empty lines of a text's code.
std::vector<std::string> CodeLines(const std::string& text) { return TextLines(CodeOnly(text)); }

// Every movie of the corpus decompiled once, both decompilers as the program shows them.
struct BlockText {
    std::string where;
    std::string text;
    bool abc;
    size_t implementsOps = 0;  // ImplementsOp actions of an action block
    size_t lostHandlers = 0;   // catch handlers of an ABC block's method bodies printed as no catch
};

// ImplementsOp actions written in a text: class heads that name interfaces and the comments that
// say what an ImplementsOp outside a class does ("// C implements I").
size_t ImplementsWritten(const std::string& text) {
    const std::string code = CodeOnly(text);
    size_t comments = 0;
    for (const std::string& line : TextLines(text)) {
        if (line.starts_with("// ") && !Words(line, "implements").empty()) ++comments;
    }
    return Words(code, "implements").size() + comments;
}
// Whether the handler at target makes its catch scope (newcatch) among its first instructions, as
// a compiler's handler does (a record whose handler only returns is no catch clause).
bool MakesItsCatchScope(const std::vector<uint8_t>& code, size_t target) {
    for (size_t at = target, steps = 0; at != 0 && at < code.size() && steps < 32; at = AS3NextInstruction(code, at), ++steps) {
        if (code[at] == 0x5A) return true;
    }
    return false;
}

struct MovieText {
    std::filesystem::path path;
    std::vector<BlockText> blocks;
};

const std::vector<MovieText>& DecompiledCorpus() {
    static const std::vector<MovieText> movies = [] {
        std::vector<MovieText> out;
        const auto files = swfblocks::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
        if (files.empty()) return out;
        RegisterActionDecompiler();
        const std::map<std::string, uint8_t> kinds = {{"DoAction", CSWFActionSegment::kFrameAction},
                                                      {"DoInitAction", CSWFActionSegment::kInitAction},
                                                      {"Button", CSWFActionSegment::kButtonCondition},
                                                      {"ClipEvent", CSWFActionSegment::kClipEvent}};
        for (const auto& path : files) {
            MovieText movie{path, {}};
            const std::string name = path.filename().string();
            for (const swfblocks::ActionBlock& block : swfblocks::FromFile(path)) {
                CSWFActionSegment s(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), block.version,
                                    kinds.at(block.kind), 0, nullptr, 0, 0);
                CSWFActionDecompiler listing(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), block.version);
                listing.ListActions(false);
                const auto implementsOps = static_cast<size_t>(
                    std::count_if(listing.ListingLines().begin(), listing.ListingLines().end(),
                                  [](const auto& line) { return line->actionCode == 0x2C; }));
                movie.blocks.push_back({name + " " + block.kind, s.Decompile(1, 0, 4), false, implementsOps});
            }
            for (const auto& blk : abcblocks::FromFile(path)) {
                AS3AbcFile file(blk.bytes.data(), static_cast<uint32_t>(blk.bytes.size()), blk.tagCode);
                std::string text;
                WriteAbcSource(file, text);
                // Each handler that catches into a variable is a catch clause of its own: every
                // body with handlers, decompiled alone, prints as many.
                size_t lostHandlers = 0;
                AS3AbcTables tables;
                if (tables.Parse(file)) {
                    for (const AS3MethodBody& body : tables.bodies) {
                        std::set<uint32_t> targets;
                        for (const AS3ExceptionInfo& e : body.exceptions) {
                            if (e.varName != 0 && MakesItsCatchScope(body.code, e.target)) targets.insert(e.target);
                        }
                        if (targets.empty() || body.method >= tables.methods.size()) continue;
                        CAS3Decompiler d(tables, body.code, body.method);
                        d.InitLocals(nullptr, tables.methods[body.method]);
                        d.Decompile();
                        AS3SourceWriter w(tables, 1, {});
                        std::string out;
                        w.PrintStatements(out, d, 0);
                        const size_t catches = Words(CodeOnly(out), "catch").size();
                        if (catches < targets.size()) lostHandlers += targets.size() - catches;
                    }
                }
                movie.blocks.push_back({name + " ABC", std::move(text), true, 0, lostHandlers});
            }
            out.push_back(std::move(movie));
        }
        return out;
    }();
    return movies;
}

TEST(DecompiledCorpusForms, BrokenFormsAreRecognised) {
    for (const char* line : {"    x = @%@function ()@%@3@%@;", "        = foo();", "if ()", "    while ()",
                             "new activation.f();", "if (a instanceof )", "b = a instanceof  && c;",
                             "trace(new catch0.e);", "x = \x01@%@function ()\x01@%@2\x01@%@;", "catch ()",
                             "implementsOp(C, I1, I2);", "switch(_loc_2) branch count is:<1>[3, 9] default offset is:<12>;",
                             // A table over whole numbers with its bodies after it, a finally's dispatch.
                             "switch(src.charCodeAt(curIndex) - 48) branch count is:<7>[29, 128, 29, 29, 29, 29, 29, 29] "
                             "default offset is:<163>;",
                             "    switch(_loc_3) branch count is:<0>[-74] default offset is:<8>;"}) {
        EXPECT_NE(BrokenForm(line), nullptr) << line;
    }
    std::string detail;
    for (const char* text : {"try\r\n{\r\n}// end catch\r\n", "try\r\n{\r\n} // end try\r\ncatch ()\r\n{\r\n}\r\n",
                             "x = /\\\\s+/;\r\n",
                             "x = <a b=\\\"c\\\"/>;\r\n", "f(;\r\n", "catch (e)\r\n{\r\n}\r\n",
                             "do\r\n{\r\nif (!a)\r\n{\r\nf();\r\n}while (b)\r\ng();\r\n}// end if\r\n"}) {
        EXPECT_NE(BrokenSourceForm(text, detail), nullptr) << text;
    }
    for (const char* text : {"x = /\\s+/;\r\n", "x = /\\\\/;\r\n", "x = <a b=\"c\"/>;\r\n", "x = a / b / c;\r\n"}) {
        EXPECT_EQ(BrokenSourceForm(text, detail), nullptr) << text << " " << detail;
    }
    for (const char* line : {"x = y;", "if (a == b)", "a instanceof B && c", "// x = 1", "x == 1;", "// C implements I1, I2"}) {
        EXPECT_EQ(BrokenForm(line), nullptr) << line;
    }
}

TEST(DecompiledCorpusForms, EveryMovieDecompilesWithoutBrokenForms) {
    const std::vector<MovieText>& movies = DecompiledCorpus();
    if (movies.empty()) GTEST_SKIP() << "no SWF corpus";
    std::map<std::string, size_t> counts;
    std::vector<std::string> examples;
    size_t actionBlocks = 0, abcBlocks = 0, lines = 0;
    for (const MovieText& movie : movies) {
        for (const BlockText& block : movie.blocks) {
            CheckLines(block.text, block.where, counts, examples);
            if (const size_t written = ImplementsWritten(block.text); !block.abc && written < block.implementsOps) {
                counts["dropped ImplementsOp"] += block.implementsOps - written;
                if (examples.size() < 20) examples.push_back(block.where + ": an ImplementsOp not written");
            }
            if (block.lostHandlers != 0) {
                counts["catch handlers not written"] += block.lostHandlers;
                if (examples.size() < 20) examples.push_back(block.where + ": a catch handler not written");
            }
            if (block.abc) {
                std::string detail;
                if (const char* form = BrokenSourceForm(block.text, detail)) {
                    ++counts[form];
                    if (examples.size() < 20) examples.push_back(block.where + " (" + form + "): " + detail);
                }
            }
            lines += static_cast<size_t>(std::count(block.text.begin(), block.text.end(), '\n'));
            ++(block.abc ? abcBlocks : actionBlocks);
        }
    }
    std::printf("%zu action blocks, %zu ABC blocks, %zu lines\n", actionBlocks, abcBlocks, lines);
    for (const auto& [form, n] : counts) std::printf("  %s: %zu lines\n", form.c_str(), n);
    EXPECT_GT(actionBlocks, 300u);
    EXPECT_GT(abcBlocks, 300u);
    EXPECT_TRUE(counts.empty());
    for (const std::string& e : examples) ADD_FAILURE() << e;
}

TEST(DecompiledCorpusForms, CountersReadCodeOnly) {
    const struct {
        const char* code;
        FormCounts want;
    } cases[] = {
        {"delete a.b;\n", {1, 0, 0, 0}},
        {"if (x) delete a[5]; else delete b;\n{ delete c }", {3, 0, 0, 0}},
        {"trace(delete a.b);\nx = delete c;\n", {0, 0, 0, 0}},
        {"trace(\"delete a; for (x in y) class A extends B\"); // delete b; extends\n/* for each (v in o) */", {}},
        {"for (var k in o) {}\nfor each (var v in o) {}\nfor (i = 0; i < n; ++i) {}\nfor (k in f(a, b)) {}", {0, 1, 2, 0}},
        {"for (i = (\"a\" in o) ? 1 : 0; i < 2; i++) {}\nfor(x in y){}", {0, 0, 1, 0}},
        {"class A extends B {}\ninterface I extends J, K {}\nx.extends = 1; extendsX = 2;", {0, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        const FormCounts got = CountForms(CodeOnly(c.code));
        for (size_t k = 0; k < kFormNames.size(); ++k) {
            EXPECT_EQ(FormCount(got, k), FormCount(c.want, k)) << kFormNames[k] << " in: " << c.code;
        }
    }
    struct FormCase {
        const char* text;
        const char* form;
    };
    // The first form the finder sees in the lines.
    auto first = [](const std::vector<std::string>& lines, const char* (*finder)(const std::vector<std::string>&, size_t)) {
        const char* found = nullptr;
        for (size_t i = 0; i < lines.size() && !found; ++i) found = finder(lines, i);
        return found;
    };
    const FormCase lost[] = {
        {"if (a) goto 12;", "goto"},
        {"switch (x)\n{\ncase :\n}", "case without a value"},
        {"while (k in o)\n{\n}", "while (x in y)"},
        {"with ({})\n{\n}", "with ({})"},
        {"if (a)\n{\n} // end if\nif (b)\n{\nf();\n}", "empty if followed by an if"},
        {"if (a) {\n}\nif (b) {\nf();\n}", "empty if followed by an if"},
        {"gotoAndPlay(2);\ntrace(\"goto\");\ncase 1:\nwhile (i < n)\nwith (o)\nx = (k in o);", nullptr},
        {"while (++_loc3, !(_loc3 >= _loc2.length))\n{\n}", "while (step, test)"},
        {"while (_loc5 = _loc5 + 1, !(_loc5 >= 5))\n{\n}", "while (step, test)"},
        {"while (i--, i > 0)\n{\n}", "while (step, test)"},
        {"while (_loc2 = _loc3.shift(), !(_loc3.shift() == undefined))\n{\n}", "while (x = value, test of the value again)"},
        {"while (_loc2 = flvCuePoints[_loc9++], !(flvCuePoints[_loc9++] == null))\n{\n}",
         "while (x = value, test of the value again)"},
        {"while (x = f(), x < n)\n{\n}\nwhile (n = n + 1, i < 5)\n{\n}\nwhile (f(a, b))\n{\n}", nullptr},
        {"while ((_loc2 = _loc3.shift()) != undefined)\n{\n}\nwhile (x = a[i], f(x))\n{\n}", nullptr},
        {"if (a)\n{\n}\nelse\n{\n}\nif (b)\n{\n}", nullptr},
        {"if (a)\n{\nf();\n}\nif (b)\n{\n}", nullptr},
        // Statements of an operand that runs only sometimes, taken out of it.
        {"r = c ? (var _loc2 = f(), f()) : (0);", "a declaration inside an expression"},
        {"x = (a, var b = 1);", "a declaration inside an expression"},
        {"var _loc2 = f();\nif (g() && f() != undefined)\n{\n}", "a store taken out of an operand that runs sometimes"},
        {"_loc3 = o.next();\nr = a || o.next();", "a store taken out of an operand that runs sometimes"},
        {"var _loc_4:int = n++;\nx = c ? n++ : 0;", "a store taken out of an operand that runs sometimes"},
        {"var _loc2;\nif (g() && (_loc2 = f()) != undefined)\n{\n}\nr = c ? (_loc2 = f()) : (0);", nullptr},
        {"for (var i = 0; i < n; i++)\n{\n}\nfor each (var v in o)\n{\n}\nfor(var k in o)\n{\n}", nullptr},
        {"var _loc2 = f();\nif (f() != undefined && g())\n{\n}\n_loc3 = a.b;\nif (c && a.b)\n{\n}", nullptr},
        {"var _loc2 = f();\nif (g() && my.f() != undefined)\n{\n}\nvariable = 1;", nullptr},
    };
    for (const FormCase& c : lost) EXPECT_STREQ(first(CodeLines(c.text), LostStructure), c.form) << c.text;
    const FormCase unplaced[] = {
        {"while (a)\r\n{\r\n    ;\r\n    f();\r\n}\r\n", "a jump as a lone ;"},
        {"    // unstructured jump to 12\r\n    f();\r\n", "an unstructured jump"},
        {"    // unstructured branch to 12 when a\r\n", "an unstructured jump"},
        // The comparisons of a string switch after its bodies, a jump after a case's return.
        {"    while (_loc_5 === \"\\\\\")\r\n    {\r\n    }\r\n    // unstructured branch to 84 when \"\\\"\" === _loc_5\r\n",
         "an unstructured jump"},
        {"            return _loc_2;\r\n            // unstructured jump out of the code\r\n        }// end case\r\n",
         "an unstructured jump"},
        {"    x = function ()\r\n    {\r\n    } // end function\r\n    ;\r\n", nullptr},
        {"    for (; i < n; i++)\r\n    {\r\n        continue;\r\n    }// end for\r\n", nullptr},
    };
    for (const FormCase& c : unplaced) EXPECT_STREQ(first(TextLines(c.text), UnplacedJump), c.form) << c.text;
}

TEST(DecompiledCorpusForms, ValueFormsAreRecognised) {
    const struct {
        const char* text;
        const char* form;
    } cases[] = {
        {"var _loc_5:* = new Bitmap(_loc_3);\nnew Bitmap(_loc_3).smoothing = false;", "construction written again after its store"},
        {"_loc_14 = new Vector.<InstanceInfo>(1);\nnew Vector.<InstanceInfo>(1)[0] = _loc_12;",
         "construction written again after its store"},
        {"var _loc_1:* = tc;\nvar _loc_2:* = (tc + 1);\n_loc_1.tc = _loc_2;", "count through a copy of the variable's value"},
        {"_loc_13 = this.getChildAt(param1++);\nthis.getChildAt(param1++).setParentRelativeStart(_loc_13.x + 1);",
         "call written again after its store"},
        {"_loc_12 = _loc_12.clone();\n_loc_12.clone().x = _loc_12.x + _loc_11.x;", "call written again after its store"},
        {"for (var _loc_9:Number in param1)\n{\n_loc_6[_loc_9] = _loc_8[_loc_7];\n}", "for-in reading registers nothing sets"},
        {"_loc_11--;\n}while ((_loc_11 - 1) > 0)", "count worked out again after it counted"},
        {"_loc_3++;\nif ((_loc_3 + 1) > 1)", "count worked out again after it counted"},
        {"nextTemp = (nextTemp + 1);\nvar _loc_1:Number = nextTemp;\nreturn _loc_1;",
         "a count as a statement before a read of what it counted"},
        {"curIndex = (curIndex + 1);\nreturn src.charCodeAt(curIndex);", "a count as a statement before a read of what it counted"},
        {"this.left = (this.left - 1);\nreturn this.left;", "a count as a statement before a read of what it counted"},
        {"n = (n + 1);\nn = n * 2;", "a count as a statement before a read of what it counted"},
        {"year = (year - 1);\n}\nx = year;\nn = (n + 1);\nn = 0;\nnextTemp++;\nreturn nextTemp;", nullptr},
        {"o.n = (o.n + 1);\nf(o.next);\nn = (n + 1);\ntrace(o.n);", nullptr},
        {"param1--;\n_loc_2 = getCharCodeAtPosition((param1 - 1));", "count worked out again after it counted"},
        {"_loc_3++;\nif (_loc_3 > 1)\n{\n_loc_4 = (_loc_3 - 1);\nx = (my_loc_3 + 1);\n}", nullptr},
        // What a source writes itself.
        {"var _loc_1:* = new Point(0, 0);\nvar _loc_2:* = new Point(0, 0);\n_loc_1.x = 1;", nullptr},
        {"_loc_5 = new Bitmap(_loc_3);\n_loc_5.smoothing = false;", nullptr},
        {"_loc_5 = this.getChildAt(_loc_3);\n_loc_5.x = 1;\nf(a).x = 2;", nullptr},
        {"var _loc_2:* = this;\n_loc_2.count = 1;", nullptr},
        {"var _loc_1:* = tc;\n_loc_1.count = 2;", nullptr},
        {"var _loc_7:* = 0;\nvar _loc_8:* = {};\nfor (_loc_3 in param1)\n{\n_loc_6[_loc_3] = _loc_8[_loc_7];\n}", nullptr},
        {"for (param2[_loc_3++] in param1)\n{\ntrace(_loc_3);\n}", nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = CodeLines(c.text);
        const std::set<std::string> set = SetRegisters(lines);
        const char* found = nullptr;
        for (size_t i = 0; i < lines.size() && !found; ++i) found = ValueForm(lines, i, set);
        EXPECT_STREQ(found, c.form) << c.text;
    }
}

// The sources beside a movie are every source file of its test's folder, joined: some belong to
// another movie of that folder (a movie it loads), some are not compiled at all (a class nothing
// uses), and a shared file may stand there twice. A movie's output can so hold fewer of a form than
// its sources without losing any, while a decompiler that drops a form drops it in every movie
// that has it. So the counts are compared over the whole corpus, for each language apart, and the
// movies whose output holds fewer than their sources are listed for the reader.
TEST(DecompiledCorpusForms, OutputsKeepTheSourcesStatements) {
    const std::vector<MovieText>& movies = DecompiledCorpus();
    if (movies.empty()) GTEST_SKIP() << "no SWF corpus";
    struct Totals {
        std::array<size_t, 4> source{}, output{};
        size_t movies = 0;
    };
    std::map<std::string, Totals> totals;  // by language
    std::vector<std::string> shortMovies;
    for (const MovieText& movie : movies) {
        std::filesystem::path sourcePath = movie.path;
        sourcePath.replace_extension(".as");
        std::ifstream in(sourcePath, std::ios::binary);
        if (!in) continue;
        std::stringstream source;
        source << in.rdbuf();
        const FormCounts fromSource = CountForms(CodeOnly(source.str()));
        const bool as2 = movie.path.filename().string().starts_with("avm1");
        FormCounts fromOutput;
        for (const BlockText& block : movie.blocks) {
            if (block.abc == as2) continue;  // the other language's blocks (a stray one) are not the source's
            const FormCounts c = CountForms(CodeOnly(block.text));
            fromOutput.deletes += c.deletes;
            fromOutput.forEach += c.forEach;
            fromOutput.forIn += c.forIn;
            fromOutput.extends += c.extends;
        }
        Totals& t = totals[as2 ? "ActionScript 1/2" : "ActionScript 3"];
        ++t.movies;
        for (size_t k = 0; k < kFormNames.size(); ++k) {
            t.source[k] += FormCount(fromSource, k);
            t.output[k] += FormCount(fromOutput, k);
            if (FormCount(fromOutput, k) < FormCount(fromSource, k)) {
                shortMovies.push_back(movie.path.filename().string() + ": " + kFormNames[k] + " " +
                                      std::to_string(FormCount(fromOutput, k)) + " of " +
                                      std::to_string(FormCount(fromSource, k)));
            }
        }
    }
    for (const auto& [language, t] : totals) {
        std::printf("%s, %zu movies with sources:\n", language.c_str(), t.movies);
        for (size_t k = 0; k < kFormNames.size(); ++k) {
            std::printf("  %s: %zu in the outputs, %zu in the sources\n", kFormNames[k], t.output[k], t.source[k]);
        }
    }
    std::printf("%zu counts of a movie below its sources:\n", shortMovies.size());
    for (const std::string& m : shortMovies) std::printf("  %s\n", m.c_str());
    EXPECT_GE(totals["ActionScript 1/2"].movies, 40u);
    EXPECT_GE(totals["ActionScript 3"].movies, 100u);
    for (const auto& [language, t] : totals) {
        for (size_t k = 0; k < kFormNames.size(); ++k) {
            EXPECT_GE(t.output[k], t.source[k]) << language << ": " << kFormNames[k];
        }
    }
}

TEST(DecompiledCorpusForms, NoOutputEvaluatesAStoredValueAgainOrLosesALoopVariable) {
    const std::vector<MovieText>& movies = DecompiledCorpus();
    if (movies.empty()) GTEST_SKIP() << "no SWF corpus";
    std::map<std::string, size_t> counts;
    std::vector<std::string> examples;
    for (const MovieText& movie : movies) {
        for (const BlockText& block : movie.blocks) {
            if (!block.abc) continue;
            const std::vector<std::string> lines = CodeLines(block.text);
            const std::set<std::string> set = SetRegisters(lines);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (const char* form = ValueForm(lines, i, set)) {
                    ++counts[form];
                    if (examples.size() < 30) examples.push_back(block.where + " (" + form + "): " + lines[i]);
                }
            }
        }
    }
    std::printf("value forms:%s\n", counts.empty() ? " none" : "");
    for (const auto& [form, n] : counts) std::printf("  %s: %zu\n", form.c_str(), n);
    for (const auto& [form, n] : counts) EXPECT_EQ(n, 0u) << form;
    for (const std::string& e : examples) ADD_FAILURE() << e;
}

TEST(DecompiledCorpusForms, NoOutputShowsLostStructure) {
    const std::vector<MovieText>& movies = DecompiledCorpus();
    if (movies.empty()) GTEST_SKIP() << "no SWF corpus";
    std::map<std::string, size_t> counts;  // "language: form"
    std::vector<std::string> examples;
    for (const MovieText& movie : movies) {
        for (const BlockText& block : movie.blocks) {
            const std::vector<std::string> lines = CodeLines(block.text);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (const char* form = LostStructure(lines, i)) {
                    ++counts[std::string(block.abc ? "ActionScript 3" : "ActionScript 1/2") + ": " + form];
                    if (examples.size() < 30) examples.push_back(block.where + " (" + form + "): " + lines[i]);
                }
            }
        }
    }
    // In ActionScript 3 texts, every jump is a statement of its own: none is left unplaced. In
    // ActionScript 1/2 texts a jump no structure took shows as a comment line: there is none.
    for (const MovieText& movie : movies) {
        for (const BlockText& block : movie.blocks) {
            const std::vector<std::string> lines = TextLines(block.text);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (!block.abc && !lines[i].starts_with("// unstructured ")) continue;
                if (const char* form = UnplacedJump(lines, i)) {
                    ++counts[std::string(block.abc ? "ActionScript 3: " : "ActionScript 1/2: ") + form];
                    if (examples.size() < 30) examples.push_back(block.where + " (" + form + "): " + lines[i]);
                }
            }
        }
    }
    std::printf("lost-structure forms:%s\n", counts.empty() ? " none" : "");
    for (const auto& [form, n] : counts) std::printf("  %s: %zu\n", form.c_str(), n);
    for (const auto& [form, n] : counts) EXPECT_EQ(n, 0u) << form;
    for (const std::string& e : examples) ADD_FAILURE() << e;
}

}  // namespace

namespace {

// A loop entered at its test and printed as a do-while runs its body once before the first test:
// over the corpus, the outputs hold no more do-while loops than the sources beside them.
TEST(DecompiledCorpusForms, OutputsHoldNoMoreDoLoopsThanTheSources) {
    const std::vector<MovieText>& movies = DecompiledCorpus();
    if (movies.empty()) GTEST_SKIP() << "no SWF corpus";
    std::map<std::string, std::pair<size_t, size_t>> totals;  // by language: (outputs, sources)
    std::vector<std::string> over;
    for (const MovieText& movie : movies) {
        std::filesystem::path sourcePath = movie.path;
        sourcePath.replace_extension(".as");
        std::ifstream in(sourcePath, std::ios::binary);
        if (!in) continue;
        std::stringstream source;
        source << in.rdbuf();
        const size_t fromSource = Words(CodeOnly(source.str()), "do").size();
        const bool as2 = movie.path.filename().string().starts_with("avm1");
        size_t fromOutput = 0;
        for (const BlockText& block : movie.blocks) {
            if (block.abc != as2) fromOutput += Words(CodeOnly(block.text), "do").size();
        }
        auto& t = totals[as2 ? "ActionScript 1/2" : "ActionScript 3"];
        t.first += fromOutput;
        t.second += fromSource;
        if (fromOutput > fromSource) {
            over.push_back(movie.path.filename().string() + ": " + std::to_string(fromOutput) + " of " +
                           std::to_string(fromSource));
        }
    }
    for (const auto& [language, t] : totals) {
        std::printf("%s: %zu do loops in the outputs, %zu in the sources\n", language.c_str(), t.first, t.second);
    }
    for (const std::string& m : over) std::printf("  %s\n", m.c_str());
    for (const auto& [language, t] : totals) EXPECT_LE(t.first, t.second) << language;
}

}  // namespace

namespace {

// The names a text of ActionScript 3 code binds: declared (var, const, function, class, a catch's
// variable, a function's parameters, a label) or given a value at the start of a line.
std::set<std::string> BoundNames(const std::vector<std::string>& lines) {
    std::set<std::string> bound;
    const auto nameAt = [](std::string_view l, size_t p) {
        while (p < l.size() && l[p] == ' ') ++p;
        size_t e = p;
        while (e < l.size() && IsWordChar(l[e])) ++e;
        return std::string(l.substr(p, e - p));
    };
    for (const std::string& l : lines) {
        for (const char* word : {"var", "const", "class", "interface", "function"}) {
            for (const size_t p : Words(l, word)) {
                std::string name = nameAt(l, p + std::strlen(word));
                if ((name == "get" || name == "set") && std::string_view(word) == "function") {
                    name = nameAt(l, l.find(name, p) + 3);
                }
                if (!name.empty()) bound.insert(name);
            }
        }
        for (const char* opener : {"catch (", "for (", "each ("}) {
            for (size_t p = l.find(opener); p != std::string::npos; p = l.find(opener, p + 1)) {
                const std::string name = nameAt(l, p + std::strlen(opener));
                if (!name.empty()) bound.insert(name);
            }
        }
        // A function's parameters: the names before ":" or "," or ")" in its parenthesis.
        for (const size_t p : Words(l, "function")) {
            const size_t open = l.find('(', p);
            if (open == std::string::npos) continue;
            for (std::string_view part : CommaParts(Parenthesized(l, open))) {
                if (part.starts_with("...")) part.remove_prefix(3);
                const std::string name = nameAt(part, 0);
                if (!name.empty()) bound.insert(name);
            }
        }
        // "name = ...", "name:" (a label) at the start of the line.
        const std::string first = nameAt(l, 0);
        const std::string_view rest = std::string_view(l).substr(first.size());
        if (!first.empty() && (rest.starts_with(" = ") || rest == ":")) bound.insert(first);
    }
    return bound;
}

// A catch body printed after a break out of a labelled block (at line i of a text's code lines):
// the handler's code, reached only by a throw, reads there as code the break skips, and reads
// the caught value by the catch's variable, a name nothing in the text binds. Code a source
// itself skips (`if (false) {...}`, printed as such a block too) reads only names it binds.
const char* CatchBodyAfterBreak(const std::vector<std::string>& lines, size_t i, const std::set<std::string>& bound) {
    const std::string& l = lines[i];
    if (!l.starts_with("break label") || !l.ends_with(";")) return nullptr;
    static const std::set<std::string> kWords = {
        "var", "const", "new", "this", "true", "false", "null", "undefined", "typeof", "in", "instanceof",
        "return", "break", "continue", "if", "else", "while", "do", "for", "each", "switch", "case", "default",
        "try", "catch", "finally", "throw", "delete", "void", "function", "class", "is", "as", "super", "with",
        "get", "set", "arguments"};
    int depth = 0;
    for (size_t k = i + 1; k < lines.size(); ++k) {
        const std::string& x = lines[k];
        if (x.starts_with("}") && depth == 0) break;
        depth += static_cast<int>(std::count(x.begin(), x.end(), '{'));
        depth -= static_cast<int>(std::count(x.begin(), x.end(), '}'));
        for (size_t p = 0; p < x.size();) {
            if (!IsWordChar(x[p]) || std::isdigit(static_cast<unsigned char>(x[p])) ||
                (p > 0 && (IsWordChar(x[p - 1]) || x[p - 1] == '.' || x[p - 1] == ':'))) {
                ++p;
                continue;
            }
            size_t e = p;
            while (e < x.size() && IsWordChar(x[e])) ++e;
            const std::string w = x.substr(p, e - p);
            const size_t after = SkipBlanks(x, e);
            const bool call = after < x.size() && x[after] == '(';
            if (std::islower(static_cast<unsigned char>(w[0])) && !call && kWords.count(w) == 0 && bound.count(w) == 0 &&
                !w.starts_with("label")) {
                return "a catch body after a break";
            }
            p = e;
        }
    }
    return nullptr;
}

TEST(DecompiledCorpusForms, CatchBodyAfterABreakAndACountBeforeItsTestAreRecognised) {
    const struct {
        const char* text;
        const char* form;
    } cases[] = {
        {"label1:\n{\nbreak label1;\nvar _loc_1:* = e;\ntrace(\"#1: \" + _loc_1.errorID);\n}// end label",
         "a catch body after a break"},
        {"label1:\n{\nbreak label1;\ntrace(\"#0: \" + e.errorID);\n}// end label", "a catch body after a break"},
        // Code the source skips itself reads what the text binds.
        {"var thisError:* = undefined;\nvar item:* = 0;\nlabel1:\n{\nbreak label1;\nthisError = \"no error\";\n"
         "try\n{\nDateCase.toString = Object.prototype.toString;\n}// end try\ncatch (e)\n{\nthisError = e.toString();\n"
         "}// end catch\nvar _loc_24:Number = item++;\n}// end label",
         nullptr},
        {"function f(param1:int, ...rest) : void\n{\nlabel1:\n{\nbreak label1;\ntrace(param1, rest.length);\n}\n}", nullptr},
        {"try\n{\nnew C();\n}// end try\ncatch (e)\n{\ntrace(\"#0: \" + e.errorID);\n}// end catch", nullptr},
        {"while (a)\n{\nif (b)\n{\nbreak label1;\n}\nx = 1;\n}", nullptr},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = CodeLines(c.text);
        const std::set<std::string> bound = BoundNames(lines);
        const char* found = nullptr;
        for (size_t i = 0; i < lines.size() && !found; ++i) found = CatchBodyAfterBreak(lines, i, bound);
        EXPECT_STREQ(found, c.form) << c.text;
    }
    // A postfix count joined before a loop's test that reads the counted variable: the count runs
    // before the test's first operand and the test reads the counted value.
    for (const char* text : {"while (param1--, this.a() && param2 && param1 != 0)\n{\n}",
                             "while (_loc_3++, _loc_2.hasNext() && _loc_3 < 10)\n{\n}",
                             "while (_loc_10 = param1, param1--, this.a() && param2 && _loc_10 != 0)\n{\n}"}) {
        EXPECT_STREQ(LostStructure(CodeLines(text), 0), "while (step, test)") << text;
    }
    for (const char* text : {"while (this.a() && param2 && param1-- != 0)\n{\n}",
                             "while (this.a() && param2 && (_loc_10 = param1--) != 0)\n{\n}",
                             "while (_loc_10 = param1, this.a() && _loc_10 != 0)\n{\n}"}) {
        EXPECT_STREQ(LostStructure(CodeLines(text), 0), nullptr) << text;
    }
}

TEST(DecompiledCorpusForms, NoOutputHoldsACatchBodyAfterABreak) {
    const std::vector<MovieText>& movies = DecompiledCorpus();
    if (movies.empty()) GTEST_SKIP() << "no SWF corpus";
    size_t found = 0;
    for (const MovieText& movie : movies) {
        for (const BlockText& block : movie.blocks) {
            if (!block.abc) continue;
            const std::vector<std::string> lines = CodeLines(block.text);
            const std::set<std::string> bound = BoundNames(lines);
            for (size_t i = 0; i < lines.size(); ++i) {
                if (CatchBodyAfterBreak(lines, i, bound) == nullptr) continue;
                if (++found <= 10) ADD_FAILURE() << block.where << ": a catch body after " << lines[i];
            }
        }
    }
    std::printf("catch bodies after a break: %zu\n", found);
    EXPECT_EQ(found, 0u);
}

}  // namespace
