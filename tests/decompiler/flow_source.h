/*
 * Turns source text into a statement tree and runs it, giving a Run with the traced values and how
 * the program ended. Lex cuts the text into tokens, Parser builds SStmt and SExpr nodes from them,
 * and Machine walks that tree directly. ParseSource covers the first two stages and RunSource the
 * last, so one parsed program can be run with several parameter pairs. Parser and Machine each
 * keep the first problem they record. Break, continue, return and throw travel up the tree as Flow
 * values, and each enclosing statement decides whether the flow ends there.
 */
#pragma once
// An interpreter of the ActionScript 3 the decompiler prints for the programs of flow_programs.h:
// var declarations, assignments and counts, calls of trace, if/else, while, do-while and for
// loops, labelled statements with break and continue, switch, return, throw and try/catch, and
// the expressions of numbers, comparisons, &&, ||, !, ?: and the comma. Anything else is a parse
// error, which the tests report with the text.

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flow_programs.h"

namespace flow {

// Keywords have no type of their own: if, while and true arrive as kName, and Parser tells them
// apart by their text.
struct Token {
    enum Type : uint8_t { kEnd, kName, kNumber, kPunct };
    Type type = kEnd;
    std::string text;
    size_t line = 0;
};

// On success the list ends with a kEnd token, so it is not empty even for empty text, and
// Parser::Peek relies on that. On a character that starts no token, error is set and the tokens so
// far come back without kEnd, so check error before parsing.
inline std::vector<Token> Lex(std::string_view s, std::string& error) {
    std::vector<Token> out;
    size_t line = 1;
    // The first match wins, so an operator must stand before its own prefixes. With == ahead of
    // ===, the text a === b would be cut into == and =.
    static const char* const puncts[] = {"===", "!==", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=",
                                         "{", "}", "(", ")", ";", ":", ",", "=", "<", ">", "+", "-", "!", "?", "*"};
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        // The comment branch below stops at the newline and not past it, so the line after a
        // comment is counted here too.
        if (c == '\n') ++line;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
            continue;
        }
        Token t;
        t.line = line;
        // The cast is needed because std::isalpha is undefined for negative values other than EOF,
        // and a plain char may be negative.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$') {
            size_t j = i;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '$')) ++j;
            t.type = Token::kName;
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number token has no sign: -2 becomes the tokens - and 2, which Parser::Unary joins
            // again.
            size_t j = i;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
            t.type = Token::kNumber;
            t.text = std::string(s.substr(i, j - i));
            i = j;
        } else {
            bool found = false;
            for (const char* p : puncts) {
                const std::string_view pv(p);
                // substr clips at the end of the text, so an operator longer than what is left
                // compares unequal and nothing is read past the end.
                if (p[0] == c && s.substr(i, pv.size()) == pv) {
                    t.type = Token::kPunct;
                    t.text = std::string(pv);
                    i += pv.size();
                    found = true;
                    break;
                }
            }
            if (!found) {
                // Quotes and a single / end up here, so string literals and division are refused
                // before parsing starts.
                error = "line " + std::to_string(line) + ": unexpected character '" + std::string(1, c) + "'";
                return out;
            }
        }
        out.push_back(std::move(t));
    }
    Token end;
    // Gives an error at the end of the text the number of the last line.
    end.line = line;
    out.push_back(end);
    return out;
}

// The parsed source.
struct SExpr {
    enum Type : uint8_t { kNumber, kName, kBinary, kUnary, kPostfix, kPrefix, kAssign, kCall, kConditional, kComma };
    Type type = kNumber;
    std::string op;  // the operator; kName: the name; kCall: the callee
    // true and false are stored as 1 and 0 with the word kept in op, from which Eval knows to
    // return a Boolean and not a Number.
    double number = 0;
    // Operands in source order: kAssign holds target and value, kConditional the test and both
    // arms, kCall its arguments. Eval indexes them without checking, so a node must be built with
    // its full set.
    std::vector<std::unique_ptr<SExpr>> kids;
};

// One node type serves all statements, and type decides which fields mean something. A null expr
// is allowed in kVar, kFor and kReturn, where Machine tests for it. Children are owned through
// unique_ptr, so a tree can be moved but not copied.
struct SStmt {
    enum Type : uint8_t { kExpr, kVar, kIf, kWhile, kDo, kFor, kBlock, kSwitch, kBreak, kContinue, kReturn, kThrow, kTry, kEmpty };
    Type type = kEmpty;
    std::string name;  // kVar: the variable; kBreak, kContinue: the label; kTry: the catch variable
    std::vector<std::string> labels;  // the labels it carries
    std::unique_ptr<SExpr> expr, step;  // kFor: expr the test, step the step
    std::unique_ptr<SStmt> init;  // kFor
    std::vector<std::unique_ptr<SStmt>> body, other;  // kIf: then, else; kTry: try, catch
    std::vector<std::unique_ptr<SStmt>> fin;           // kTry: the finally block
    bool caught = false, final = false;                // kTry: whether it has a catch, a finally
    // Labels only mark positions in the shared body. For case 1: case 2: trace(7); break; default:
    // trace(8); the positions are 0, 0 and 2. Falling through therefore needs no extra work, as
    // running simply carries on past the next position.
    struct Case {
        std::unique_ptr<SExpr> value;  // null: default
        size_t at = 0;                 // where its statements start in body
    };
    std::vector<Case> cases;  // kSwitch (body: the statements of every case in order)
};

// Recursive descent, with the expression methods going from the loosest binding in Expression to
// the tightest in Primary. After a failure nothing is skipped to recover: the loops test error,
// Statement returns an empty node and the expression methods still return a non-null one, so the
// recursion unwinds by itself.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : t(std::move(tokens)) {}
    // Empty means success. Check it after Program, whose list is only partial after a failure.
    std::string error;

    std::vector<std::unique_ptr<SStmt>> Program() {
        std::vector<std::unique_ptr<SStmt>> out;
        while (error.empty() && Peek().type != Token::kEnd) out.push_back(Statement());
        return out;
    }

private:
    std::vector<Token> t;
    size_t at = 0;

    // Clamps to the last token, so looking ahead at the end keeps giving kEnd. The token list must
    // not be empty.
    const Token& Peek(size_t ahead = 0) const { return t[std::min(at + ahead, t.size() - 1)]; }
    bool Is(std::string_view text, size_t ahead = 0) const {
        const Token& k = Peek(ahead);
        return k.type != Token::kEnd && k.type != Token::kNumber && k.text == text;
    }
    void Fail(const std::string& what) {
        // Only the first failure is kept, because callers that unwind run into more missing tokens
        // that merely follow from it.
        if (error.empty()) error = "line " + std::to_string(Peek().line) + ": " + what + " at '" + Peek().text + "'";
    }
    // For a token that must be there; TakeIf is for an optional one. Neither moves forward on a
    // mismatch.
    bool Take(std::string_view text) {
        if (!Is(text)) {
            Fail("expected " + std::string(text));
            return false;
        }
        ++at;
        return true;
    }
    bool TakeIf(std::string_view text) {
        if (!Is(text)) return false;
        ++at;
        return true;
    }
    std::string Name() {
        if (Peek().type != Token::kName) {
            Fail("expected a name");
            return std::string();
        }
        return t[at++].text;
    }
    std::vector<std::unique_ptr<SStmt>> Block() {
        std::vector<std::unique_ptr<SStmt>> out;
        if (!Take("{")) return out;
        while (error.empty() && !Is("}") && Peek().type != Token::kEnd) out.push_back(Statement());
        Take("}");
        return out;
    }
    std::unique_ptr<SStmt> Statement() {
        auto s = std::make_unique<SStmt>();
        if (!error.empty()) return s;
        // label: statement
        if (Peek().type == Token::kName && Is(":", 1) && !Is("default") && !Is("case")) {
            const std::string label = Name();
            ++at;
            s = Statement();
            // The recursion has already read the rest, so this label goes in front: for a: b:
            // while the inner call returns {b} and the result is {a, b}. One node thus carries all
            // the labels that Ends searches.
            s->labels.insert(s->labels.begin(), label);
            return s;
        }
        if (TakeIf(";")) return s;
        if (Is("{")) {
            s->type = SStmt::kBlock;
            s->body = Block();
            return s;
        }
        if (TakeIf("var")) {
            s->type = SStmt::kVar;
            s->name = Name();
            if (TakeIf(":")) {
                // The type, either * or a single name, is read and dropped, since Machine does not
                // use declared types.
                if (!TakeIf("*")) Name();
            }
            if (TakeIf("=")) s->expr = Expression();
            TakeIf(";");
            return s;
        }
        if (TakeIf("if")) {
            s->type = SStmt::kIf;
            Take("(");
            s->expr = Expression();
            Take(")");
            s->body = Body();
            if (TakeIf("else")) s->other = Body();
            return s;
        }
        if (TakeIf("while")) {
            s->type = SStmt::kWhile;
            Take("(");
            s->expr = Expression();
            Take(")");
            s->body = Body();
            return s;
        }
        if (TakeIf("do")) {
            s->type = SStmt::kDo;
            s->body = Body();
            Take("while");
            Take("(");
            s->expr = Expression();
            Take(")");
            TakeIf(";");
            return s;
        }
        if (TakeIf("for")) {
            s->type = SStmt::kFor;
            Take("(");
            // Each of the three clauses may be missing and then stays null; Machine takes a null
            // test as true.
            if (!Is(";")) {
                s->init = std::make_unique<SStmt>();
                s->init->type = SStmt::kExpr;
                s->init->expr = Expression();
            }
            Take(";");
            if (!Is(";")) s->expr = Expression();
            Take(";");
            if (!Is(")")) s->step = Expression();
            Take(")");
            s->body = Body();
            return s;
        }
        if (TakeIf("switch")) {
            s->type = SStmt::kSwitch;
            Take("(");
            s->expr = Expression();
            Take(")");
            Take("{");
            while (error.empty() && !Is("}") && Peek().type != Token::kEnd) {
                if (TakeIf("case")) {
                    SStmt::Case c;
                    c.value = Expression();
                    c.at = s->body.size();
                    Take(":");
                    s->cases.push_back(std::move(c));
                    continue;
                }
                if (TakeIf("default")) {
                    SStmt::Case c;
                    c.at = s->body.size();
                    Take(":");
                    s->cases.push_back(std::move(c));
                    continue;
                }
                // The failure also makes the Statement call below return at once, because it looks
                // at error first.
                if (s->cases.empty()) Fail("a statement before the first case");
                s->body.push_back(Statement());
            }
            Take("}");
            return s;
        }
        // The comma operator sets the type before the word is consumed; once TakeIf has moved on,
        // nothing else tells continue from break.
        if (TakeIf("break") || (Is("continue") && (s->type = SStmt::kContinue, TakeIf("continue")))) {
            if (s->type != SStmt::kContinue) s->type = SStmt::kBreak;
            // A name here is read as the label even on the next line, so the printed text must end
            // a plain break with a semicolon.
            if (Peek().type == Token::kName) s->name = Name();
            Take(";");
            return s;
        }
        if (TakeIf("return")) {
            s->type = SStmt::kReturn;
            if (!Is(";")) s->expr = Expression();
            Take(";");
            return s;
        }
        if (TakeIf("throw")) {
            s->type = SStmt::kThrow;
            s->expr = Expression();
            Take(";");
            return s;
        }
        if (TakeIf("try")) {
            s->type = SStmt::kTry;
            s->body = Block();
            if (TakeIf("catch")) {
                s->caught = true;
                Take("(");
                s->name = Name();
                if (TakeIf(":")) {
                    if (!TakeIf("*")) Name();
                }
                Take(")");
                s->other = Block();
            }
            if (TakeIf("finally")) {
                s->final = true;
                s->fin = Block();
            }
            // Neither clause was found, so this Take cannot succeed; it is there to record the
            // failure.
            if (!s->caught && !s->final) Take("catch");
            return s;
        }
        s->type = SStmt::kExpr;
        s->expr = Expression();
        Take(";");
        return s;
    }
    // Gives a braced body and a single statement the same shape, so both forms of an if or loop
    // run alike. Braces read here add no kBlock node.
    std::vector<std::unique_ptr<SStmt>> Body() {
        if (Is("{")) return Block();
        std::vector<std::unique_ptr<SStmt>> out;
        out.push_back(Statement());
        return out;
    }

    std::unique_ptr<SExpr> Make(SExpr::Type type, std::string op) {
        auto e = std::make_unique<SExpr>();
        e->type = type;
        e->op = std::move(op);
        return e;
    }
    // The only level where the comma is an operator. Call arguments and the arms of ?: start at
    // Assignment, so trace(1, 2) has two arguments while trace((1, 2)) has one.
    std::unique_ptr<SExpr> Expression() {
        auto e = Assignment();
        if (!Is(",")) return e;
        auto comma = Make(SExpr::kComma, ",");
        comma->kids.push_back(std::move(e));
        while (error.empty() && TakeIf(",")) comma->kids.push_back(Assignment());
        return comma;
    }
    // Recursing for the right side groups from the right: a = b = 3 stores 3 in b and then in a.
    // The left side is not checked here; Machine records a store into anything but a name when it
    // runs.
    std::unique_ptr<SExpr> Assignment() {
        auto left = Conditional();
        for (const char* op : {"=", "+=", "-="}) {
            if (TakeIf(op)) {
                auto e = Make(SExpr::kAssign, op);
                e->kids.push_back(std::move(left));
                e->kids.push_back(Assignment());
                return e;
            }
        }
        return left;
    }
    std::unique_ptr<SExpr> Conditional() {
        auto c = Binary(0);
        if (!TakeIf("?")) return c;
        auto e = Make(SExpr::kConditional, "?");
        e->kids.push_back(std::move(c));
        e->kids.push_back(Assignment());
        Take(":");
        e->kids.push_back(Assignment());
        return e;
    }
    // Level 0 binds loosest and level 5 tightest, with Unary beneath. The loop groups from the
    // left, so 5 - 2 - 1 is (5 - 2) - 1 = 2. In 1 + 2 * 3, level 4 reads 1 and its right operand,
    // read at level 5, takes 2 * 3, which gives 7.
    std::unique_ptr<SExpr> Binary(int level) {
        static const std::vector<std::vector<std::string>> levels = {
            {"||"}, {"&&"}, {"==", "!=", "===", "!=="}, {"<", "<=", ">", ">="}, {"+", "-"}, {"*"}};
        if (level >= static_cast<int>(levels.size())) return Unary();
        auto left = Binary(level + 1);
        for (;;) {
            std::string found;
            for (const std::string& op : levels[static_cast<size_t>(level)]) {
                if (Is(op)) found = op;
            }
            if (found.empty() || !error.empty()) return left;
            ++at;
            auto e = Make(SExpr::kBinary, found);
            e->kids.push_back(std::move(left));
            e->kids.push_back(Binary(level + 1));
            left = std::move(e);
        }
    }
    std::unique_ptr<SExpr> Unary() {
        for (const char* op : {"!", "-", "++", "--"}) {
            if (TakeIf(op)) {
                // The length tells the two kinds apart: ++ and -- store back into their operand, !
                // and - only compute a value.
                auto e = Make(std::string_view(op).size() == 2 ? SExpr::kPrefix : SExpr::kUnary, op);
                e->kids.push_back(Unary());
                return e;
            }
        }
        auto e = Primary();
        for (const char* op : {"++", "--"}) {
            if (TakeIf(op)) {
                auto p = Make(SExpr::kPostfix, op);
                p->kids.push_back(std::move(e));
                return p;
            }
        }
        return e;
    }
    std::unique_ptr<SExpr> Primary() {
        if (Peek().type == Token::kNumber) {
            auto e = Make(SExpr::kNumber, std::string());
            e->number = std::stod(t[at++].text);
            return e;
        }
        if (TakeIf("(")) {
            auto e = Expression();
            Take(")");
            return e;
        }
        if (Peek().type == Token::kName) {
            const std::string name = Name();
            if (TakeIf("(")) {
                auto call = Make(SExpr::kCall, name);
                while (error.empty() && !Is(")")) {
                    call->kids.push_back(Assignment());
                    // Without a comma the list must be over, so a missing ) is reported by the
                    // Take below.
                    if (!TakeIf(",")) break;
                }
                Take(")");
                return call;
            }
            if (name == "true" || name == "false") {
                auto e = Make(SExpr::kNumber, name);
                e->number = name == "true" ? 1 : 0;
                return e;
            }
            return Make(SExpr::kName, name);
        }
        Fail("expected an expression");
        // A placeholder node, so that callers which store the result never hold a null child.
        return Make(SExpr::kNumber, std::string());
    }
};

// Runs parsed source with this and two parameters.
class Machine {
public:
    Machine(Value p1, Value p2) {
        vars["this"] = {Value::kObject, 0, 0};
        vars["param1"] = p1;
        vars["param2"] = p2;
    }
    // The result, to be read after Execute. While running, a non-empty ended means that a problem
    // has been recorded.
    Run run;

    void Execute(const std::vector<std::unique_ptr<SStmt>>& program) {
        const Flow f = Statements(program, 0, program.size());
        // A problem recorded while running outranks the final flow. kStop is covered as well,
        // because Tick fills ended before it returns false, so the last branch sees only a break
        // or continue that no statement ended.
        if (run.ended.empty()) {
            if (f.type == Flow::kReturn) {
                run.ended = "return " + f.value.Text();
            } else if (f.type == Flow::kThrow) {
                run.ended = "throw " + f.value.Text();
            } else if (f.type == Flow::kNormal) {
                run.ended = "return undefined";
            } else {
                run.ended = "a break or continue with nothing to leave";
            }
        }
    }

private:
    // One flat map without block scope: a variable declared in a loop body can still be read after
    // the loop.
    std::map<std::string, Value> vars;
    // One budget for the whole run, spent by each statement and each loop pass, so that a program
    // that does not end still gives a result.
    long steps = 200000;

    // How a statement was left. label matters for break and continue, value for return and throw.
    // kStop means the budget is gone and passes up through everything, catch and finally included.
    struct Flow {
        enum Type : uint8_t { kNormal, kBreak, kContinue, kReturn, kThrow, kStop };
        Type type = kNormal;
        std::string label{};
        Value value{};
    };

    bool Tick() {
        // steps only falls, so after the first failure each later Tick fails too, and a caller
        // that ignored one kStop is caught at the next.
        if (--steps > 0) return true;
        if (run.ended.empty()) run.ended = "ran too long";
        return false;
    }

    // Returns the value and carries out the side effects on vars and run. A problem found here
    // goes into run.ended but does not stop the run, so later traces are still collected.
    Value Eval(const SExpr& e, Flow& thrown) {
        switch (e.type) {
            case SExpr::kNumber:
                if (e.op == "true" || e.op == "false") return Value::Boolean(e.number != 0);
                return Value::Number(e.number);
            case SExpr::kName: {
                const auto it = vars.find(e.op);
                // undefined is tested before the map is used, so a store into that name does not
                // change what it reads as. A name that was never stored reads the same way.
                if (e.op == "undefined" || it == vars.end()) return Value();
                return it->second;
            }
            case SExpr::kComma: {
                Value v;
                for (const auto& k : e.kids) v = Eval(*k, thrown);
                return v;
            }
            case SExpr::kConditional:
                // Only the chosen arm is evaluated, so the side effects of the other do not
                // happen.
                return Eval(*e.kids[0], thrown).Truthy() ? Eval(*e.kids[1], thrown) : Eval(*e.kids[2], thrown);
            case SExpr::kCall: {
                std::vector<Value> args;
                for (const auto& k : e.kids) args.push_back(Eval(*k, thrown));
                if (e.op == "trace") {
                    // Each argument becomes its own entry: trace(1, 2) adds two.
                    for (const Value& v : args) run.traced.push_back(v.Text());
                } else if (run.ended.empty()) {
                    run.ended = "a call of " + e.op;
                }
                return Value();
            }
            case SExpr::kAssign: {
                Value v = Eval(*e.kids[1], thrown);
                if (e.kids[0]->type != SExpr::kName) {
                    if (run.ended.empty()) run.ended = "a store into no variable";
                    return v;
                }
                if (e.op != "=") {
                    const double old = Eval(*e.kids[0], thrown).ToNumber();
                    v = Value::Number(e.op == "+=" ? old + v.ToNumber() : old - v.ToNumber());
                }
                vars[e.kids[0]->op] = v;
                return v;
            }
            case SExpr::kPrefix:
            case SExpr::kPostfix: {
                const SExpr& target = *e.kids[0];
                const double old = Eval(target, thrown).ToNumber();
                const double now = e.op == "++" ? old + 1 : old - 1;
                if (target.type == SExpr::kName) vars[target.op] = Value::Number(now);
                // With x at 5, both forms store 6; ++x yields 6 and x++ yields 5.
                return Value::Number(e.type == SExpr::kPrefix ? now : old);
            }
            case SExpr::kUnary: {
                const Value v = Eval(*e.kids[0], thrown);
                if (e.op == "!") return Value::Boolean(!v.Truthy());
                return Value::Number(-v.ToNumber());
            }
            case SExpr::kBinary: {
                if (e.op == "&&" || e.op == "||") {
                    const Value l = Eval(*e.kids[0], thrown);
                    // The result is the deciding operand itself, not a Boolean. A truthy left side
                    // settles || and a falsy one settles &&: 0 || 7 gives 7, and 0 && 7 gives 0
                    // without evaluating the right side.
                    if (l.Truthy() == (e.op == "||")) return l;
                    return Eval(*e.kids[1], thrown);
                }
                const Value l = Eval(*e.kids[0], thrown);
                const Value r = Eval(*e.kids[1], thrown);
                // Arithmetic and ordering work on these numbers, so + does not join text. The
                // equality operators get l and r unconverted.
                const double a = l.ToNumber(), b = r.ToNumber();
                if (e.op == "+") return Value::Number(a + b);
                if (e.op == "-") return Value::Number(a - b);
                if (e.op == "*") return Value::Number(a * b);
                if (e.op == "<") return Value::Boolean(a < b);
                if (e.op == "<=") return Value::Boolean(a <= b);
                if (e.op == ">") return Value::Boolean(a > b);
                if (e.op == ">=") return Value::Boolean(a >= b);
                if (e.op == "==") return Value::Boolean(LooseEquals(l, r));
                if (e.op == "!=") return Value::Boolean(!LooseEquals(l, r));
                if (e.op == "===") return Value::Boolean(StrictEquals(l, r));
                return Value::Boolean(!StrictEquals(l, r));
            }
        }
        return Value();
    }

    // Whether a flow that leaves a statement carrying these labels ends there.
    static bool Ends(const Flow& f, const SStmt& s, bool loop, bool breakable) {
        const bool named = std::find(s.labels.begin(), s.labels.end(), f.label) != s.labels.end();
        // A plain break ends at the nearest loop or switch, a labelled one at whichever statement
        // carries the label.
        if (f.type == Flow::kBreak) return f.label.empty() ? breakable : named;
        // Only loops end a continue, so one inside a switch passes through it to the loop around
        // it.
        if (f.type == Flow::kContinue) return loop && (f.label.empty() || named);
        return false;
    }

    // Runs the half-open range from..to and stops at the first statement that does not finish
    // normally. An empty range, such as a missing else, counts as normal.
    Flow Statements(const std::vector<std::unique_ptr<SStmt>>& list, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Flow f = Statement(*list[i]);
            if (f.type != Flow::kNormal) return f;
        }
        return {};
    }

    Flow Statement(const SStmt& s) {
        if (!Tick()) return {Flow::kStop};
        Flow thrown;
        switch (s.type) {
            case SStmt::kEmpty: return {};
            case SStmt::kExpr:
                Eval(*s.expr, thrown);
                return {};
            case SStmt::kVar:
                vars[s.name] = s.expr ? Eval(*s.expr, thrown) : Value();
                return {};
            case SStmt::kBlock: {
                Flow f = Statements(s.body, 0, s.body.size());
                // Only a labelled break can end at a plain block: a: { break a; trace(1); } skips
                // the trace and goes on after the block.
                if (f.type == Flow::kBreak && !f.label.empty() && Ends(f, s, false, false)) return {};
                return f;
            }
            case SStmt::kIf: {
                const bool c = Eval(*s.expr, thrown).Truthy();
                Flow f = c ? Statements(s.body, 0, s.body.size()) : Statements(s.other, 0, s.other.size());
                if (f.type == Flow::kBreak && !f.label.empty() && Ends(f, s, false, false)) return {};
                return f;
            }
            case SStmt::kWhile:
            case SStmt::kDo:
            case SStmt::kFor: {
                // The flow can be ignored: init is an expression statement, and if it ran out of
                // steps the Tick below fails as well.
                if (s.init) Statement(*s.init);
                bool first = s.type == SStmt::kDo;
                for (;;) {
                    // Needed besides the Tick in Statement, since while (true) {} has no inner
                    // statement to count and would not end.
                    if (!Tick()) return {Flow::kStop};
                    // A do loop skips the test on its first pass only.
                    if (!first && s.expr && !Eval(*s.expr, thrown).Truthy()) return {};
                    first = false;
                    Flow f = Statements(s.body, 0, s.body.size());
                    if (f.type == Flow::kStop || f.type == Flow::kReturn || f.type == Flow::kThrow) return f;
                    if (f.type == Flow::kBreak) return Ends(f, s, true, true) ? Flow{} : f;
                    // A continue meant for this loop goes on to the step, as the end of the body
                    // does; one labelled for an outer loop leaves this one without running the
                    // step.
                    if (f.type == Flow::kContinue && !Ends(f, s, true, true)) return f;
                    if (s.step) Eval(*s.step, thrown);
                }
            }
            case SStmt::kSwitch: {
                const Value v = Eval(*s.expr, thrown);
                // Starting at the end means that nothing runs when no case matches and there is no
                // default.
                size_t start = s.body.size();
                bool found = false;
                for (const SStmt::Case& c : s.cases) {
                    // Case values are evaluated in order and only up to the first strict match.
                    if (c.value && StrictEquals(v, Eval(*c.value, thrown))) {
                        start = c.at;
                        found = true;
                        break;
                    }
                }
                if (!found) {
                    for (const SStmt::Case& c : s.cases) {
                        // default is looked up only after every case has failed, so it may stand
                        // before or between them.
                        if (!c.value) start = c.at;
                    }
                }
                Flow f = Statements(s.body, start, s.body.size());
                if (f.type == Flow::kBreak && Ends(f, s, false, true)) return {};
                return f;
            }
            case SStmt::kBreak: return {Flow::kBreak, s.name};
            case SStmt::kContinue: return {Flow::kContinue, s.name};
            case SStmt::kReturn: return {Flow::kReturn, std::string(), s.expr ? Eval(*s.expr, thrown) : Value()};
            case SStmt::kThrow: return {Flow::kThrow, std::string(), Eval(*s.expr, thrown)};
            case SStmt::kTry: {
                Flow f = Statements(s.body, 0, s.body.size());
                if (f.type == Flow::kThrow && s.caught) {
                    // The catch variable goes into the shared map: it replaces a variable of the
                    // same name and stays after the catch.
                    vars[s.name] = f.value;
                    // Replacing f means that a throw or return from the catch block is what the
                    // finally block then sees.
                    f = Statements(s.other, 0, s.other.size());
                }
                if (s.final && f.type != Flow::kStop) {
                    // The block runs whatever way the try left; a way out of the block itself
                    // takes the place of that one.
                    Flow g = Statements(s.fin, 0, s.fin.size());
                    if (g.type != Flow::kNormal) return g;
                }
                return f;
            }
        }
        return {};
    }
};

// Parses and runs printed source; error: why it could not.
inline std::optional<std::vector<std::unique_ptr<SStmt>>> ParseSource(const std::string& text, std::string& error) {
    // error must be empty on entry, because Lex writes it only on failure and old text would count
    // as one. Empty source gives an empty program, not nullopt.
    std::vector<Token> tokens = Lex(text, error);
    if (!error.empty()) return std::nullopt;
    Parser parser(std::move(tokens));
    auto program = parser.Program();
    if (!parser.error.empty()) {
        error = parser.error;
        return std::nullopt;
    }
    return program;
}

// The tree is only read and each call has its own Machine, so no variable or step count carries
// over between runs.
inline Run RunSource(const std::vector<std::unique_ptr<SStmt>>& program, Value p1, Value p2) {
    Machine m(p1, p2);
    m.Execute(program);
    return m.run;
}

}  // namespace flow
