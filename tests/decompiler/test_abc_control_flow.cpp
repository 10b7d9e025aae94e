// Control flow as the compiler lays it out, and the source it must read back as: labelled break
// and continue, for each and for-in over variables kept outside registers, conditions joined by
// && and ||, switches whose default comes before other cases, and switches over strings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decompiler/abcdecompiler.h"
#include "decompiler/abcsource.h"
#include "tests/decompiler/abc_source_fixture.h"

namespace {

using abcsrc::Asm;
using abcsrc::BodyText;
using abcsrc::Trait;

// What printed source must never hold, whatever the code: unbalanced brackets, a goto, an empty
// if block, a case without its value, a catch without its variable.
void ExpectSource(const std::string& out) { EXPECT_EQ(abcsrc::StructureProblem(out), "") << out; }

// The lines of the text, trimmed, without the "// label" comments.
std::vector<std::string> Lines(const std::string& text) {
    // Only spaces and carriage returns are trimmed, so indentation and the \r of a \r\n ending do
    // not matter to a comparison, while spaces inside a line still do. Blank lines are dropped as
    // well. A text like "a\r\n\r\n    b" gives {"a", "b"}, so expected lists hold neither blank
    // lines nor nesting depth; nesting shows through the bracket lines.
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        // The last line may have no newline after it. Its end is then the end of the text, and at
        // = end + 1 goes one past the size, which stops the loop.
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        const size_t a = line.find_first_not_of(" \r");
        const size_t b = line.find_last_not_of(" \r");
        // A line of nothing but blanks has no first character, and substr from npos would throw,
        // so it becomes an empty string and the next test drops it.
        line = a == std::string::npos ? std::string() : line.substr(a, b - a + 1);
        if (!line.empty() && line != "// label") out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Appends one statement, trace("what"): find the object that holds trace, push the string, call
// with one argument and discard the result. It leaves the operand stack as it found it and holds
// no branch or label, so it can stand between any two labels. The tests use it as a marker: where
// its line is printed shows which block the code was put in.
void Trace(abcsrc::Tables& t, Asm& a, const std::string& what) {
    const uint32_t trace = t.Public("trace");
    a.op(0x5D).u30(trace).op(0x2C).u30(t.String(what)).op(0x4F).u30(trace).u30(1);
}

// A method body written by `code` and ended with returnvoid, and the lines it must print as.
struct CodeCase {
    // In most cases this is the source the bytecode stands for. It is used just as the message of
    // a failed check, so it has no effect on the result.
    const char* name;
    // Writes the instructions without the closing returnvoid, which the runner appends. The
    // branches name labels, which may be used before they are placed, and each case gets its own
    // assembler, so names such as "L" and "END" can be used again from case to case.
    std::function<void(abcsrc::Tables&, Asm&)> code;
    // The whole body in order, compared for equality and not searched for. It ends in "return;"
    // because the appended returnvoid is printed too.
    std::vector<std::string> expected;
};

// Prints each case's body with the given stack and local counts and checks its lines; with
// `structured`, no line may be an unstructured-branch comment.
void ExpectCodeCases(const std::vector<CodeCase>& cases, int maxStack, int locals, bool structured = false) {
    for (const CodeCase& c : cases) {
        // New tables and a new assembler for each case keep label names and interned strings of
        // one case out of the next.
        abcsrc::Tables t;
        Asm a;
        c.code(t, a);
        // Appended here so that a label a case places at its very end, such as "END", still has an
        // instruction to land on.
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), maxStack, locals);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
        // An unstructured branch is reported in a comment line. The exact comparison above would
        // already fail on such a line, and this check says so by name.
        if (structured) {
            EXPECT_EQ(out.find("unstructured"), std::string::npos) << c.name;
        }
    }
}

// OUTER: for (i = 0; i < 10; i++) { while (param1) { while (param2) { if (param3) continue OUTER;
// if (param4) break OUTER; trace("x"); } trace("y"); } trace("z"); } trace("after");
// The continue from two loops deep goes to the increment of the loop it names.
TEST(AbcControlFlow, ContinueOfALoopTwoLevelsOutGoesToItsIncrement) {
    abcsrc::Tables t;
    Asm a;
    // Register 5 is the counter i, set to 0 ahead of the loop. The two instructions are a push of
    // a byte and a store to a register; the printer is expected to turn them into the declaration
    // of _loc_5.
    a.op(0x24).u8(0).op(0x63).u30(5);
    // Each of the three loops is entered by a jump to its test (C1, C2, C3), and the test branches
    // back to the top of the body (L1, L2, L3). The instruction 0x09 after each of those labels is
    // the bytecode's own label instruction, which marks a target of backward branches. The bodies
    // nest because each outer body begins with the jump into the next loop's test.
    a.br(0x10, "C1").label("L1").op(0x09);
    a.br(0x10, "C2").label("L2").op(0x09);
    a.br(0x10, "C3").label("L3").op(0x09);
    // An if whose body is a single jump: when param3 is false the branch skips to S1, otherwise
    // the jump to INC is taken. INC lies beyond the tests of both inner loops, which is why the
    // expected continue has to name the outer loop.
    a.op(0xD3).br(0x12, "S1").br(0x10, "INC").label("S1");
    a.op(0x62).u30(4).br(0x12, "S2").br(0x10, "OUT").label("S2");
    Trace(t, a, "x");
    a.label("C3").op(0xD2).br(0x11, "L3");
    Trace(t, a, "y");
    a.label("C2").op(0xD1).br(0x11, "L2");
    Trace(t, a, "z");
    // INC is the place a continue of the outer loop must reach. A jump to C1 would go straight to
    // the test and leave i as it was. With the increment reached from the end of the body and from
    // the continue alike, it can move into the head of a for.
    a.label("INC").op(0xC2).u30(5);
    // The test compares i with 10 and branches back while it is less, so the body runs for i = 0
    // to 9. OUT comes right after it, which makes a jump there a break of this loop.
    a.label("C1").op(0x62).u30(5).op(0x24).u8(10).br(0x15, "L1");
    a.label("OUT");
    Trace(t, a, "after");
    a.op(0x47);
    // Registers 1 to 4 are expected as param1 to param4 and register 5 as _loc_5, in line with the
    // 4 and the 6 passed here. The same pairing holds in the other tests: registers up to the
    // first number print as parameters, the ones above it as locals.
    const std::string out = BodyText(t, a.Build(), 4, 6);
    ExpectSource(out);
    // The bytecode holds no statement names, so the label is expected under a generated one,
    // label1, and it stands in front of the loop that both jumps refer to.
    EXPECT_EQ(Lines(out),
              (std::vector<std::string>{"var _loc_5:int = 0;", "label1: for (; _loc_5 < 10; _loc_5++)", "{", "while (param1)",
                                        "{", "while (param2)", "{", "if (param3)", "{", "continue label1;", "}// end if",
                                        "if (param4)", "{", "break label1;", "}// end if", "trace(\"x\");", "}// end while",
                                        "trace(\"y\");", "}// end while", "trace(\"z\");", "}// end for", "trace(\"after\");",
                                        "return;"}))
        << out;
}

TEST(AbcControlFlow, JumpsOutOfMoreThanTheInnermostLoopNameTheirStatement) {
    // outer: while (param1) { do { if (param2) break outer; trace("in"); } while (param2);
    //     trace("after inner"); }  trace("done");
    {
        abcsrc::Tables t;
        Asm a;
        a.br(0x10, "C1").label("L1").op(0x09);
        // This is how a do loop is entered: the jump skips just the label instruction and lands on
        // the body, so the first round runs before any test. A while loop jumps to its test
        // instead, and that is the difference that decides between the two forms.
        a.br(0x10, "B2").label("L2").op(0x09).label("B2");
        // END is past the test of the outer loop, so a plain break, which leaves the inner loop
        // alone, would wrongly run trace("after inner") and the outer test.
        a.op(0xD2).br(0x12, "N").br(0x10, "END").label("N");
        Trace(t, a, "in");
        a.op(0xD2).br(0x11, "L2");
        Trace(t, a, "after inner");
        a.label("C1").op(0xD1).br(0x11, "L1");
        a.label("END");
        Trace(t, a, "done");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 2, 3);
        ExpectSource(out);
        const std::vector<std::string> lines = Lines(out);
        const std::vector<std::string> expected = {
            "label1: while (param1)", "{", "do", "{", "if (param2)", "{", "break label1;", "}// end if",
            "trace(\"in\");", "}while (param2)", "trace(\"after inner\");", "}// end while", "trace(\"done\");",
            "return;"};
        EXPECT_EQ(lines, expected) << out;
    }
    // outer: while (param1) { while (param2) { if (param3) continue outer; trace("in"); }
    //     trace("after inner"); }
    {
        abcsrc::Tables t;
        Asm a;
        a.br(0x10, "C1").label("L1").op(0x09);
        a.br(0x10, "C2").label("L2").op(0x09);
        // The jump goes to C1, the outer loop's test, from inside the inner loop. In a while loop
        // the test is where a continue lands, so this is a continue of the outer loop and skips
        // trace("after inner").
        a.op(0xD3).br(0x12, "N").br(0x10, "C1").label("N");
        Trace(t, a, "in");
        a.label("C2").op(0xD2).br(0x11, "L2");
        Trace(t, a, "after inner");
        a.label("C1").op(0xD1).br(0x11, "L1");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 3, 4);
        ExpectSource(out);
        EXPECT_NE(out.find("label1: while (param1)"), std::string::npos) << out;
        EXPECT_NE(out.find("continue label1;"), std::string::npos) << out;
        // "continue;" with the semicolon right after the word is not part of "continue label1;",
        // so this finds an unlabelled continue alone. One here would go on with the inner loop
        // instead of the outer.
        EXPECT_EQ(out.find("continue;"), std::string::npos) << out;
    }
    // The innermost loop's own break and continue keep no label.
    {
        abcsrc::Tables t;
        Asm a;
        a.br(0x10, "C1").label("L1").op(0x09);
        // Both jumps belong to the loop they stand in: END comes right after its test and C1 is
        // the test itself. No label is needed, and the last check of this block makes sure none is
        // printed.
        a.op(0xD2).br(0x12, "N").br(0x10, "END").label("N");
        a.op(0xD3).br(0x12, "M").br(0x10, "C1").label("M");
        Trace(t, a, "in");
        a.label("C1").op(0xD1).br(0x11, "L1");
        a.label("END").op(0x47);
        const std::string out = BodyText(t, a.Build(), 3, 4);
        ExpectSource(out);
        EXPECT_NE(out.find("break;"), std::string::npos) << out;
        EXPECT_NE(out.find("continue;"), std::string::npos) << out;
        EXPECT_EQ(out.find("label1"), std::string::npos) << out;
    }
}

TEST(AbcControlFlow, JumpPastTheLoopsCodeAfterThemLeavesALabelledBlock) {
    // done: { while (true) { if (param1) break done; trace("loop"); } trace("skipped"); }
    // trace("after");
    {
        abcsrc::Tables t;
        Asm a;
        a.br(0x10, "C").label("L").op(0x09);
        a.op(0xD1).br(0x12, "N").br(0x10, "DONE").label("N");
        Trace(t, a, "loop");
        // The test of while (true) is a plain jump back to L. The loop can therefore be left by
        // the jump to DONE alone, and nothing reaches trace("skipped"). That statement must be
        // printed all the same, and it forces the labelled block, since a bare break would run it.
        a.label("C").br(0x10, "L");
        Trace(t, a, "skipped");
        a.label("DONE");
        Trace(t, a, "after");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 1, 2);
        ExpectSource(out);
        const std::vector<std::string> expected = {
            "label1:", "{", "while (true)", "{", "if (param1)", "{", "break label1;", "}// end if",
            "trace(\"loop\");", "}// end while", "trace(\"skipped\");", "}// end label", "trace(\"after\");",
            "return;"};
        EXPECT_EQ(Lines(out), expected) << out;
    }
    // The code after the loop an if of its own, ending where the block ends: it closes inside.
    // done: { while (true) { if (param1) break done; } if (param2) trace("skipped"); }
    {
        abcsrc::Tables t;
        Asm a;
        a.br(0x10, "C").label("L").op(0x09);
        a.op(0xD1).br(0x12, "N").br(0x10, "DONE").label("N");
        a.label("C").br(0x10, "L");
        // When param2 is false this branch goes to DONE too, the same place the break of the block
        // goes to. The if and the labelled block then end at one address, and the expected order
        // of brackets is the if first, the block around it second.
        a.op(0xD2).br(0x12, "DONE");
        Trace(t, a, "skipped");
        a.label("DONE").op(0x47);
        const std::string out = BodyText(t, a.Build(), 2, 3);
        ExpectSource(out);
        const std::vector<std::string> expected = {
            "label1:", "{", "while (true)", "{", "if (param1)", "{", "break label1;", "}// end if", "}// end while",
            "if (param2)", "{", "trace(\"skipped\");", "}// end if", "}// end label", "return;"};
        EXPECT_EQ(Lines(out), expected) << out;
    }
}

// A break out of a loop whose if and jump the compiler folded into one branch on the
// condition: the branch goes to the end of the labelled statement around the loop, past code
// after the loop. It is a break of that label, and the loop stays whole.
TEST(AbcControlFlow, ABranchOutOfALoopToTheEndOfItsLabelIsALabelledBreak) {
    const std::vector<CodeCase> cases = {
        {"outer: { do { if (param1) break outer; trace(\"x\"); } while (param2); trace(\"skipped\"); } "
         "trace(\"after\");",
         [](abcsrc::Tables& t, Asm& a) {
             a.br(0x10, "B").label("L").op(0x09).label("B");
             // One branch on param1 straight to END, with no skipped jump behind it. END lies past
             // trace("skipped"), so the branch has to be printed as an if around a labelled break.
             a.op(0xD1).br(0x11, "END");
             Trace(t, a, "x");
             a.op(0xD2).br(0x11, "L");
             Trace(t, a, "skipped");
             a.label("END");
             Trace(t, a, "after");
         },
         {"label1:", "{", "do", "{", "if (param1)", "{", "break label1;", "}// end if", "trace(\"x\");",
          "}while (param2)", "trace(\"skipped\");", "}// end label", "trace(\"after\");", "return;"}},
        {"outer: { do { trace(\"x\"); if (param1) break outer; } while (param2); trace(\"skipped\"); }",
         [](abcsrc::Tables& t, Asm& a) {
             a.br(0x10, "B").label("L").op(0x09).label("B");
             Trace(t, a, "x");
             // Two conditional branches follow each other here, one out to END and one back to L.
             // They go to different places, so they must not be joined into one condition: the
             // first stays an if with a break, the second becomes the test of the do loop.
             a.op(0xD1).br(0x11, "END");
             a.op(0xD2).br(0x11, "L");
             Trace(t, a, "skipped");
             a.label("END");
         },
         {"label1:", "{", "do", "{", "trace(\"x\");", "if (param1)", "{", "break label1;", "}// end if",
          "}while (param2)", "trace(\"skipped\");", "}// end label", "return;"}},
        {"outer: { do { if (param1 == param2) break outer; trace(\"x\"); } while (param3); trace(\"skipped\"); }",
         [](abcsrc::Tables& t, Asm& a) {
             a.br(0x10, "B").label("L").op(0x09).label("B");
             // The comparison is part of the branch itself, which takes two operands and jumps
             // when they are equal. The condition of the if is therefore read from the kind of
             // branch: param1 == param2.
             a.op(0xD1).op(0xD2).br(0x13, "END");
             Trace(t, a, "x");
             a.op(0xD3).br(0x11, "L");
             Trace(t, a, "skipped");
             a.label("END");
         },
         {"label1:", "{", "do", "{", "if (param1 == param2)", "{", "break label1;", "}// end if", "trace(\"x\");",
          "}while (param3)", "trace(\"skipped\");", "}// end label", "return;"}},
        {"outer: { while (param2) { if (param1) break outer; trace(\"x\"); } trace(\"skipped\"); }",
         [](abcsrc::Tables& t, Asm& a) {
             // The same exit from a loop entered at its test. The while form must survive it: the
             // branch to END stands in the body, and the test at C remains the loop's own
             // condition.
             a.br(0x10, "C").label("L").op(0x09);
             a.op(0xD1).br(0x11, "END");
             Trace(t, a, "x");
             a.label("C").op(0xD2).br(0x11, "L");
             Trace(t, a, "skipped");
             a.label("END");
         },
         {"label1:", "{", "while (param2)", "{", "if (param1)", "{", "break label1;", "}// end if", "trace(\"x\");",
          "}// end while", "trace(\"skipped\");", "}// end label", "return;"}},
        {"outer: do { do { if (param1) continue outer; trace(\"x\"); } while (param2); trace(\"y\"); } "
         "while (param3);",
         [](abcsrc::Tables& t, Asm& a) {
             // Here the branch goes to OC, the test of the outer do loop, and not past a statement
             // after the loop. Reaching a loop's test is a continue, so the label goes on the
             // outer do itself and no separate labelled block is made around the inner one.
             a.br(0x10, "OB").label("O").op(0x09).label("OB");
             a.br(0x10, "B").label("L").op(0x09).label("B");
             a.op(0xD1).br(0x11, "OC");
             Trace(t, a, "x");
             a.op(0xD2).br(0x11, "L");
             Trace(t, a, "y");
             a.label("OC").op(0xD3).br(0x11, "O");
         },
         {"label1: do", "{", "do", "{", "if (param1)", "{", "continue label1;", "}// end if", "trace(\"x\");",
          "}while (param2)", "trace(\"y\");", "}while (param3)", "return;"}},
    };
    ExpectCodeCases(cases, 4, 5);
}

// for each (x in param1) / for (x in param1) with x kept as the given store: the object in
// register 3, the index in register 2, as the compiler keeps them.
std::vector<uint8_t> IterationLoop(abcsrc::Tables& t, uint8_t next, const std::vector<uint8_t>& storePrefix,
                                   const std::vector<uint8_t>& storeOp, bool convert) {
    Asm a;
    a.op(0x24).u8(0).op(0xD6);                 // index = 0
    a.op(0xD1).op(0x82).op(0xD7);              // object = param1
    // The loop is entered at C, so an object with nothing to iterate over runs no round. L is
    // where the test branches back to.
    a.br(0x10, "C").label("L").op(0x09);
    // The instructions that push the object holding the variable come before the value is fetched,
    // since a store to a property or slot takes the object below the value on the stack. The
    // matching store itself is written after the optional conversion.
    for (const uint8_t b : storePrefix) a.op(b);
    // Fetches the value or the name at the current index from the object. The instruction given as
    // next is what separates the two loop kinds: 0x23 gives the value, for each, and 0x1E gives
    // the name, for-in.
    a.op(0xD3).op(0xD2).op(next);
    if (convert) a.op(0x77);                   // convert_o
    for (const uint8_t b : storeOp) a.op(b);
    Trace(t, a, "body");
    // The test advances the iteration: it updates the object and index registers in place and
    // pushes whether there is another entry. It names the object register first, then the index.
    a.label("C").op(0x32).u30(3).u30(2).br(0x11, "L");
    // The two helper registers are killed once the loop is over. They are bookkeeping that has no
    // counterpart in the source, and none of it may show in the printed head.
    a.op(0x08).u30(3).op(0x08).u30(2).op(0x47);
    return a.Build();
}

TEST(AbcControlFlow, ForEachAndForInKeepTheirKindWhateverHoldsTheVariable) {
    struct Case {
        const char* name;
        bool slot;  // the variable is a slot of the activation (else a property of the script)
        // The instruction that fetches the entry, which alone decides whether the expected head
        // says "for each" or "for".
        uint8_t next;
        // Adds a conversion between the fetch and the store. The head must come out the same as
        // without it.
        bool convert;
        const char* head;
    };
    const Case cases[] = {
        {"for each into a script variable", false, 0x23, false, "for each (item in param1)"},
        {"for-in into a script variable", false, 0x1E, false, "for (item in param1)"},
        {"for each into an activation slot", true, 0x23, false, "for each (item in param1)"},
        {"for-in into an activation slot", true, 0x1E, false, "for (item in param1)"},
        {"for each of values converted to objects", false, 0x23, true, "for each (item in param1)"},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        // The name is interned first, before the loop code asks for others. Its index is written
        // below as a single byte, which is a complete variable-length number just while it stays
        // under 128.
        const uint32_t item = t.Public("item");
        std::vector<uint8_t> prefix, store;
        std::vector<AS3Trait> slots;
        if (c.slot) {
            // The activation in register 1 of a method without parameters is scope 0 here: its
            // slot 1 is the variable.
            prefix = {0x65, 0x00};
            // The 1 is the slot number and must agree with the slotId of the trait below, which is
            // how the store to an unnamed slot gets the name item in the printed head.
            store = {0x6D, 0x01};
            AS3Trait s = Trait(item, 0);
            s.slotId = 1;
            slots.push_back(s);
        } else {
            prefix = {0x5E, static_cast<uint8_t>(item)};
            store = {0x61, static_cast<uint8_t>(item)};
        }
        // The loop is built before the activation setup is put in front of it. That works because
        // branches in this bytecode hold distances, not addresses: moving the whole code up by
        // five bytes changes none of them.
        std::vector<uint8_t> code = IterationLoop(t, c.next, prefix, store, c.convert);
        if (c.slot) {
            // newactivation, dup, setlocal 4, pushscope in front.
            code.insert(code.begin(), {0x57, 0x2A, 0x63, 0x04, 0x30});
        }
        const std::string out = BodyText(t, code, 1, 5, slots);
        ExpectSource(out);
        EXPECT_NE(out.find(c.head), std::string::npos) << c.name << "\n" << out;
        // An iteration that is not recognised would show as a while over the helper registers, so
        // the word must be absent altogether.
        EXPECT_EQ(out.find("while"), std::string::npos) << c.name << "\n" << out;
        EXPECT_NE(out.find("trace(\"body\");"), std::string::npos) << c.name << "\n" << out;
    }
}

TEST(AbcControlFlow, ForEachWhoseBodyEndsInATryStaysAForEach) {
    // for each (item in param1) { try { trace("body"); } catch (e:Error) { trace("caught"); } }
    // The catch ends where the loop's condition starts.
    abcsrc::Tables t;
    const uint32_t item = t.Public("item");
    Asm a;
    a.op(0x24).u8(0).op(0xD6).op(0xD1).op(0x82).op(0xD7);
    a.br(0x10, "C").label("L").op(0x09);
    // Stores the next value in item: find the object for the name, fetch the value with registers
    // 3 and 2, set the property. It stands in front of the protected range, so the store belongs
    // to the loop head and not to the try.
    a.op(0x5E).u30(item).op(0xD3).op(0xD2).op(0x23).op(0x61).u30(item);
    // from, to and target are code positions and have to be read while the code is being written:
    // from before the first protected instruction, to right after the last one and before the jump
    // over the handler, target at the handler's first instruction.
    const size_t from = a.pos();
    Trace(t, a, "body");
    const size_t to = a.pos();
    // The end of the try jumps over the handler to C, while the handler runs into C by itself.
    // Both ways reach the loop's test, and neither may be printed as a continue, as the expected
    // lines show.
    a.br(0x10, "C");
    const size_t target = a.pos();
    // The usual start of a handler: push this as a scope again, make the catch scope for exception
    // record 0, keep it in register 4, push it, and store the caught value in its slot 1. None of
    // this is printed; it becomes the head catch (e:Error).
    a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0x63).u30(4).op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
    Trace(t, a, "caught");
    // Pops the catch scope and kills the register that held it, the counterpart of the handler's
    // start. After it the scope stack is as deep as on the path that did not throw.
    a.op(0x1D).op(0x08).u30(4);
    a.label("C").op(0x32).u30(3).u30(2).br(0x11, "L");
    a.op(0x47);
    const AS3ExceptionInfo e = abcsrc::CatchRecord(t, from, to, target, "e");
    const std::string out = BodyText(t, a.Build(), 1, 5, {}, {e});
    ExpectSource(out);
    const std::vector<std::string> expected = {
        "for each (item in param1)", "{", "try", "{", "trace(\"body\");", "}// end try", "catch (e:Error)", "{",
        "trace(\"caught\");", "}// end catch", "}// end of for each ... in", "return;"};
    EXPECT_EQ(Lines(out), expected) << out;
}

TEST(AbcControlFlow, ConditionsJoinedByAndOrOrStayOneCondition) {
    struct Case {
        const char* name;
        // A plain function pointer is enough here because the lambdas in the table capture nothing
        // and build their own assembler.
        std::vector<uint8_t> (*code)(abcsrc::Tables& t);
        const char* head;
    };
    const Case cases[] = {
        {"&& with the copy converted to a boolean before its test",
         [](abcsrc::Tables& t) {
             // if (param1 != null && param2 != null) trace("both");
             Asm a;
             // The first test's result is copied before the branch. If param1 is null the copy,
             // false, stays on the stack and control goes to J; otherwise the copy is popped and
             // the second test pushes its own result. Either way exactly one value waits at J,
             // where the single branch to E tests it.
             a.op(0xD1).op(0x20).op(0xAB).op(0x96).op(0x76).op(0x2A).op(0x76).br(0x12, "J").op(0x29);
             a.op(0xD2).op(0x20).op(0xAB).op(0x96).op(0x76).label("J").br(0x12, "E");
             Trace(t, a, "both");
             a.label("E").op(0x47);
             return a.Build();
         },
         "if (param1 != null && param2 != null)"},
        {"|| with the copy converted to a boolean before its test",
         [](abcsrc::Tables& t) {
             Asm a;
             // The mirror image of the && form: the branch to J is taken when the first value is
             // true. J then finds true on the stack and enters the block without looking at
             // param2.
             a.op(0xD1).op(0x76).op(0x2A).op(0x76).br(0x11, "J").op(0x29);
             a.op(0xD2).op(0x76).label("J").br(0x12, "E");
             Trace(t, a, "either");
             a.label("E").op(0x47);
             return a.Build();
         },
         "if (param1 || param2)"},
        {"two branches to the same place",
         [](abcsrc::Tables& t) {
             Asm a;
             // The second branch is taken when param2 is not greater than 3, so the condition for
             // entering the block is the opposite of the branch: param2 > 3. Both branches go to
             // E, which makes the two tests one &&.
             a.op(0xD1).br(0x12, "E").op(0xD2).op(0x24).u8(3).br(0x0E, "E");
             Trace(t, a, "both");
             a.label("E").op(0x47);
             return a.Build();
         },
         "if (param1 && param2 > 3)"},
        {"a branch past the next one to the block",
         [](abcsrc::Tables& t) {
             Asm a;
             // The first branch goes forward into the block when param1 is true, and the second
             // goes past it when param2 is false. Different targets with opposite senses make an
             // ||. For param1 true, param2 is not read at all.
             a.op(0xD1).br(0x11, "B").op(0xD2).br(0x12, "E").label("B");
             Trace(t, a, "either");
             a.label("E").op(0x47);
             return a.Build();
         },
         "if (param1 || param2)"},
        {"three branches to the same place with an else",
         [](abcsrc::Tables& t) {
             Asm a;
             // Three skips to one place, which here is the start of an else and not the end of the
             // statement. The jump to END after the first trace is what shows that the code at E
             // is an else.
             a.op(0xD1).br(0x12, "E").op(0xD2).br(0x12, "E").op(0xD3).br(0x12, "E");
             Trace(t, a, "all");
             a.br(0x10, "END").label("E");
             Trace(t, a, "not all");
             a.label("END").op(0x47);
             return a.Build();
         },
         "if (param1 && param2 && param3)"},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, c.code(t), 3, 4);
        ExpectSource(out);
        // The head must be followed directly by its bracket and a trace one level in, with \r\n
        // line ends. This rules out a second test left as a nested if between the head and the
        // body.
        EXPECT_NE(out.find(std::string(c.head) + "\r\n{\r\n    trace("), std::string::npos) << c.name << "\n" << out;
        // Looks for another "if (" after the first one. A condition that was split would need two.
        EXPECT_EQ(out.find("if (", out.find("if (") + 1), std::string::npos) << c.name << "\n" << out;
    }
    // A second branch that a jump from before also reaches is not joined: the way in would be lost.
    abcsrc::Tables t;
    Asm a;
    // if (!param3) { trace("first"); if (!param1) goto E; } if (!param2) goto E; trace("both");
    a.op(0xD3).br(0x11, "SECOND");
    Trace(t, a, "first");
    // SECOND lies between the two tests. When param3 is true the code enters there and param1 is
    // never tested, so with param1 false and param2 true "both" is still traced on that path. A
    // joined param1 && param2 would skip it.
    a.op(0xD1).br(0x12, "E").label("SECOND").op(0xD2).br(0x12, "E");
    Trace(t, a, "both");
    a.label("E").op(0x47);
    const std::string out = BodyText(t, a.Build(), 3, 4);
    EXPECT_EQ(out.find("param1 && param2"), std::string::npos) << out;
}


// switch (param1) with the cases in the given order ("default" for the default), each body a
// trace of its value and a break, compiled with the case table built by comparisons after the
// bodies and a lookupswitch, as the compiler does.
std::vector<uint8_t> NumberSwitch(abcsrc::Tables& t, const std::vector<std::string>& order, bool strings) {
    Asm a;
    // The bodies come first and are jumped over, since the table that picks one of them is written
    // after the comparisons.
    a.br(0x10, "CMP");
    for (size_t i = 0; i < order.size(); ++i) {
        a.label("B" + std::to_string(i)).op(0x09);
        Trace(t, a, "body " + order[i]);
        a.br(0x10, "END");
    }
    // Without a default, values no case names come to the switch's own jump to its end.
    a.label("NONE").br(0x10, "END");
    // The value is kept in register 2 so that each comparison can read it again. Evaluating param1
    // once is also what lets the printed switch name it once.
    a.label("CMP").op(0xD1).op(0x63).u30(2);
    // order.size() stands for "no default in the list". It is also the number of the extra table
    // entry added at the end in that case, the one that leads to NONE.
    size_t def = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string n = std::to_string(i);
        if (order[i] == "default") {
            def = i;
            // The default's entry is skipped over: no comparison leads to it.
            a.br(0x10, "S" + n).op(0x24).u8(static_cast<uint8_t>(i)).br(0x10, "LS").label("S" + n);
            // A default gives no comparison. Its number is still pushed when nothing matches,
            // further down.
            continue;
        }
        if (strings) {
            a.op(0x2C).u30(t.String(order[i]));
        } else {
            a.op(0x24).u8(static_cast<uint8_t>(std::stoi(order[i])));
        }
        // On a mismatch the code goes on with the next comparison; on a match it pushes the
        // position of the case and jumps to the table. For {"0", "default", "1", "5"} a value of 5
        // pushes 3, and entry 3 is B3. The position is not the case's value, so the printer has to
        // take the value from the comparison.
        a.op(0x62).u30(2).br(0x1A, "N" + n).op(0x24).u8(static_cast<uint8_t>(i)).br(0x10, "LS").label("N" + n);
    }
    // Reached when no comparison matched. With {"0", "default", "1", "5"} this pushes 1, the
    // default's position; with {"1", "2", "3"} it pushes 3, which selects the NONE entry.
    a.op(0x24).u8(static_cast<uint8_t>(def));
    // Every path arrives here with one number on the stack, the table index. The register with the
    // value is no longer needed and is killed.
    a.label("LS").op(0x08).u30(2);
    // Offsets of a lookupswitch count from the start of the instruction itself, so the position
    // has to be taken before its opcode is written.
    const size_t base = a.pos();
    a.op(0x1B).rel(base, def < order.size() ? "B" + std::to_string(def) : "NONE");
    // The format stores the number of entries less one. A list with a default has one entry per
    // item: four items give 3. A list without one gets the NONE entry on top, so three items give
    // 3 as well, for four entries.
    a.u30(static_cast<uint32_t>(order.size() - (def < order.size() ? 1 : 0)));
    for (size_t i = 0; i < order.size(); ++i) a.rel(base, "B" + std::to_string(i));
    if (def == order.size()) a.rel(base, "NONE");
    a.label("END");
    Trace(t, a, "after");
    a.op(0x47);
    return a.Build();
}

TEST(AbcControlFlow, SwitchCasesKeepTheirValuesWhereverTheDefaultStands) {
    struct Case {
        std::vector<std::string> order;
        bool strings;
    };
    const Case cases[] = {
        {{"0", "default", "1", "5"}, false},
        {{"default", "2", "4", "7"}, false},
        {{"3", "4", "default"}, false},
        {{"1", "2", "3"}, false},
        {{"alpha", "default", "beta"}, true},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, NumberSwitch(t, c.order, c.strings), 1, 3);
        ExpectSource(out);
        EXPECT_NE(out.find("switch(param1)"), std::string::npos) << out;
        // Each label stands right before its own body.
        for (const std::string& v : c.order) {
            // The expected value is the one that was compared. For {"3", "4", "default"} the table
            // indexes are 0, 1 and 2, but the labels must read case 3, case 4 and default.
            const std::string label =
                v == "default" ? "default:" : "case " + (c.strings ? "\"" + v + "\"" : v) + ":";
            const size_t at = out.find(label);
            ASSERT_NE(at, std::string::npos) << label << "\n" << out;
            // The first trace after a label has to be that case's own. The length 14 is the 12
            // characters of trace("body and a space, plus the closing quote and bracket, to which
            // the length of the value is added.
            const size_t body = out.find("trace(", at);
            EXPECT_EQ(out.substr(body, 14 + v.size()), "trace(\"body " + v + "\")") << label << "\n" << out;
        }
        // The bodies lie before the comparisons, so the table branches backward, as the end of a
        // loop does. None of it may be printed as one.
        EXPECT_EQ(out.find("while"), std::string::npos) << out;
    }
}

// switch (param1) as EmitStringSwitch lays it out, each body a trace of its group's number.
std::vector<uint8_t> StringSwitch(abcsrc::Tables& t, const std::vector<std::vector<std::string>>& groups,
                                  int defaultGroup, bool viaIfTrue) {
    // The groups say which values share a body; a group with no values is the default's, and
    // defaultGroup gives its position, or -1 for none. The callback writes into the same assembler
    // as the switch around it, so it must add the body and nothing that leaves a value on the
    // stack.
    Asm a;
    abcsrc::EmitStringSwitch(a, t, "", 0xD1, 2, groups, defaultGroup, viaIfTrue,
                     [&](size_t g) { Trace(t, a, "body " + std::to_string(g)); });
    Trace(t, a, "after");
    a.op(0x47);
    return a.Build();
}

TEST(AbcControlFlow, StringSwitchFoundByComparisonsIsASwitch) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> groups;
        // A position in groups, not a value. The default keeps its place among the bodies, which
        // the case with the default first checks.
        int defaultGroup;
        bool viaIfTrue;
        // Values that share a group are expected as case lines directly below each other with a
        // single body after them.
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"three cases and a default after them", {{"alpha"}, {"beta"}, {"gamma"}, {}}, 3, false,
         {"switch(param1)", "{", "case \"alpha\":", "{", "trace(\"body 0\");", "break;", "}// end case",
          "case \"beta\":", "{", "trace(\"body 1\");", "break;", "}// end case", "case \"gamma\":", "{",
          "trace(\"body 2\");", "break;", "}// end case", "default:", "{", "trace(\"body 3\");", "break;",
          "}// end default", "}// end switch", "trace(\"after\");", "return;"}},
        {"two values sharing a body, no default, tested with strictequals and iftrue",
         {{"a", "b"}, {"c"}}, -1, true,
         {"switch(param1)", "{", "case \"a\":", "case \"b\":", "{", "trace(\"body 0\");", "break;",
          "}// end case", "case \"c\":", "{", "trace(\"body 1\");", "break;", "}// end case", "}// end switch",
          "trace(\"after\");", "return;"}},
        {"the default first", {{}, {"x"}}, 0, false,
         {"switch(param1)", "{", "default:", "{", "trace(\"body 0\");", "break;", "}// end default", "case \"x\":",
          "{", "trace(\"body 1\");", "break;", "}// end case", "}// end switch", "trace(\"after\");", "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, StringSwitch(t, c.groups, c.defaultGroup, c.viaIfTrue), 1, 3);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
    }
}

TEST(AbcControlFlow, TryInsideAWithKeepsItsTry) {
    // The handler puts back the scopes the try ran in, the with among them: no with of its own.
    // with (param1) { try { trace("body"); } catch (e:Error) { trace("caught"); } }
    abcsrc::Tables t;
    Asm a;
    // Pushes this as a scope, then param1 as a with scope. The copy kept in register 2 is for the
    // handler, which has to push the same object again, and it is why the expected text starts
    // with a declaration of _loc_2.
    a.op(0xD0).op(0x30).op(0xD1).op(0x2A).op(0xD6).op(0x1C);
    const size_t from = a.pos();
    Trace(t, a, "body");
    const size_t to = a.pos();
    a.br(0x10, "END");
    const size_t target = a.pos();
    // A caught exception clears the scope stack, so the handler first pushes this and then the
    // with object from register 2. That second push looks like the start of a with statement, but
    // it restores the one the try stands in, and nothing is printed for it.
    a.op(0xD0).op(0x30).op(0xD2).op(0x1C);
    a.op(0x5A).u30(0).op(0x2A).op(0x63).u30(3).op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
    Trace(t, a, "caught");
    a.op(0x1D).op(0x08).u30(3);
    // The pop that ends the with comes after the point where the try and its handler meet. It
    // closes the scope on both paths, so the with ends after the catch.
    a.label("END").op(0x1D).op(0x47);
    const AS3ExceptionInfo e = abcsrc::CatchRecord(t, from, to, target, "e");
    const std::string out = BodyText(t, a.Build(), 1, 4, {}, {e});
    ExpectSource(out);
    const std::vector<std::string> expected = {
        "var _loc_2:* = param1;", "with (param1)", "{", "try", "{", "trace(\"body\");", "}// end try",
        "catch (e:Error)", "{", "trace(\"caught\");", "}// end catch", "}// end with", "return;"};
    EXPECT_EQ(Lines(out), expected) << out;
}

// for (var i:int = 0; i < param1; i++) { body } as the compiler lays it out: i in register 4, the
// increment at INC right before the condition at C, a continue a jump to INC.
std::vector<uint8_t> CountingLoop(const std::function<void(Asm&)>& body) {
    // The body is written between the head and INC. It may jump to INC, which counts, or to C,
    // which does not, and has to avoid L, INC and C as names for labels of its own.
    Asm a;
    a.op(0x24).u8(0).op(0x63).u30(4);
    a.br(0x10, "C").label("L").op(0x09);
    body(a);
    // The end of the body runs on into the increment and from there into the test. Whether it
    // prints as the third part of a for or as the last statement of a while depends on how the
    // body gets here.
    a.label("INC").op(0xC2).u30(4);
    a.label("C").op(0x62).u30(4).op(0xD1).br(0x15, "L");
    a.op(0x47);
    return a.Build();
}

// if (a) { if (b) { trace("x"); continue; } trace("y"); } trace("z"); in a loop whose continue
// goes to the label next, a and b read by the one-byte opcodes given.
void NestedContinue(abcsrc::Tables& t, Asm& a, uint8_t first = 0xD2, uint8_t second = 0xD3,
                    const std::string& next = "INC") {
    // A false first value skips to N1 and traces "z" alone; a false second value skips to N2 and
    // traces "y" and "z". With both true, "x" is traced and the jump to next leaves from two ifs
    // deep, past both other traces. N1 and N2 are fixed names, so it can be used once per
    // assembler.
    a.op(first).br(0x12, "N1").op(second).br(0x12, "N2");
    Trace(t, a, "x");
    a.br(0x10, next).label("N2");
    Trace(t, a, "y");
    a.label("N1");
    Trace(t, a, "z");
}

TEST(AbcControlFlow, AJumpToAForLoopsIncrementIsAContinue) {
    struct Case {
        const char* name;
        std::function<void(abcsrc::Tables&, Asm&)> body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"for (...) { if (param2) { if (param3) { trace(\"x\"); continue; } trace(\"y\"); } trace(\"z\"); }",
         [](abcsrc::Tables& t, Asm& a) { NestedContinue(t, a); },
         {"var _loc_4:int = 0;", "for (; _loc_4 < param1; _loc_4++)", "{", "if (param2)", "{", "if (param3)", "{",
          "trace(\"x\");", "continue;", "}// end if", "trace(\"y\");", "}// end if", "trace(\"z\");", "}// end for",
          "return;"}},
        {"for (...) { if (param2) trace(\"x\"); else { trace(\"y\"); continue; } trace(\"z\"); }",
         [](abcsrc::Tables& t, Asm& a) {
             // An if with an else in which the else leaves. The then part jumps to AFTER and so
             // goes on to trace("z"), while the else part jumps to INC and skips it. Both jumps go
             // forward, and just the second is a continue.
             a.op(0xD2).br(0x12, "E");
             Trace(t, a, "x");
             a.br(0x10, "AFTER").label("E");
             Trace(t, a, "y");
             a.br(0x10, "INC").label("AFTER");
             Trace(t, a, "z");
         },
         {"var _loc_4:int = 0;", "for (; _loc_4 < param1; _loc_4++)", "{", "if (param2)", "{", "trace(\"x\");", "}",
          "else", "{", "trace(\"y\");", "continue;", "}// end else if", "trace(\"z\");", "}// end for", "return;"}},
        {"for (...) { if (param2) { if (param3) continue; trace(\"x\"); } trace(\"z\"); }: a branch to the increment",
         [](abcsrc::Tables& t, Asm& a) {
             // The second branch goes straight to INC when param3 is true. It has to become an if
             // holding a continue, and must not be joined with the test before it, which goes to
             // N1.
             a.op(0xD2).br(0x12, "N1").op(0xD3).br(0x11, "INC");
             Trace(t, a, "x");
             a.label("N1");
             Trace(t, a, "z");
         },
         {"var _loc_4:int = 0;", "for (; _loc_4 < param1; _loc_4++)", "{", "if (param2)", "{", "if (param3)", "{",
          "continue;", "}// end if", "trace(\"x\");", "}// end if", "trace(\"z\");", "}// end for", "return;"}},
        {"a loop with a continue to its condition too keeps its increment at its end: a labelled block",
         [](abcsrc::Tables& t, Asm& a) {
             // This jump goes to C and skips the increment, which a continue in a for cannot do.
             // The loop therefore stays a while with _loc_4++ as its last statement, and there a
             // plain continue has the right meaning. The jumps to INC then need another form: a
             // break out of a labelled block that ends just before the increment.
             a.op(0xD2).br(0x12, "N0").br(0x10, "C").label("N0");
             NestedContinue(t, a);
         },
         {"var _loc_4:int = 0;", "while (_loc_4 < param1)", "{", "if (param2)", "{", "continue;", "}// end if",
          "label1:", "{", "if (param2)", "{", "if (param3)", "{", "trace(\"x\");", "break label1;", "}// end if",
          "trace(\"y\");", "}// end if", "trace(\"z\");", "}// end label", "_loc_4++;", "}// end while", "return;"}},
        {"an if and its else ending the body stay an if and an else of a while loop",
         [](abcsrc::Tables& t, Asm& a) {
             // The jump to INC after "x" merely steps over the else, which itself ends at INC.
             // Since nothing is skipped but the else, it reads as the end of the then part and not
             // as a continue, and the loop is expected as a while.
             a.op(0xD2).br(0x12, "E");
             Trace(t, a, "x");
             a.br(0x10, "INC").label("E");
             Trace(t, a, "y");
         },
         {"var _loc_4:int = 0;", "while (_loc_4 < param1)", "{", "if (param2)", "{", "trace(\"x\");", "}", "else", "{",
          "trace(\"y\");", "}// end else if", "_loc_4++;", "}// end while", "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, CountingLoop([&](Asm& a) { c.body(t, a); }), 3, 5);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
    }
}

TEST(AbcControlFlow, LongStringSwitchesAreSwitches) {
    // A character switch of a few hundred cases, alone and with a switch of its own in each case
    // (as a parser's switch over its state holds one over the next character).
    constexpr size_t kCases = 300;
    for (const bool nested : {false, true}) {
        abcsrc::Tables t;
        std::vector<std::vector<std::string>> groups;
        for (size_t i = 0; i < kCases; ++i) groups.push_back({"c" + std::to_string(i)});
        // The group without values is the default's and sits at position 300, the number passed as
        // defaultGroup. There are 301 bodies in all, which the counts below rely on.
        groups.push_back({});
        Asm a;
        abcsrc::EmitStringSwitch(a, t, "", 0xD1, 3, groups, static_cast<int>(kCases), false, [&](size_t g) {
            if (!nested) {
                Trace(t, a, "body " + std::to_string(g));
                return;
            }
            // Labels share one namespace per assembler. The group's number in the prefix keeps the
            // labels of 301 inner switches apart from each other and from the outer one, whose
            // prefix is empty.
            const std::string id = "S" + std::to_string(g) + "_";
            abcsrc::EmitStringSwitch(a, t, id, 0xD2, 4, {{"a"}, {"b"}}, -1, true,
                             [&](size_t k) { Trace(t, a, "body " + std::to_string(g) + "." + std::to_string(k)); });
        });
        Trace(t, a, "after");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 2, 5);
        ExpectSource(out);
        auto count = [&](const std::string& what) {
            size_t n = 0;
            for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("switch(param1)"), 1u) << (nested ? "nested" : "alone");
        // The default's body holds an inner switch too, so the nested form has 301 of them and not
        // 300.
        EXPECT_EQ(count("switch(param2)"), nested ? kCases + 1 : 0u);
        // The outer values begin with c and the inner ones are "a" and "b", so this counts outer
        // cases alone. The inner switches have no default either, which leaves one "default:" in
        // the whole text.
        EXPECT_EQ(count("case \"c"), kCases);
        EXPECT_EQ(count("default:"), 1u);
        EXPECT_EQ(count("while"), 0u);
        // The last case keeps its body.
        const size_t last = out.find("case \"c" + std::to_string(kCases - 1) + "\":");
        // Without the last case the position would be npos and the search from it would say
        // nothing useful, so the test stops here.
        ASSERT_NE(last, std::string::npos);
        EXPECT_NE(out.find(nested ? "body 299.1" : "body 299", last), std::string::npos);
    }
}

// switch (param1) over strings with the comparisons first: each equal value branches forward to
// its body (ifstricteq), then a jump goes to the default's body (or past the bodies when there is
// none), then the bodies in the order of the cases. groups: the values of each body; a body
// returns its number (returns) or traces it and breaks; defaultBody: the default's body traces
// "default" after the others.
std::vector<uint8_t> ForwardStringSwitch(abcsrc::Tables& t, const std::vector<std::vector<std::string>>& groups,
                                         bool defaultBody, bool returns) {
    Asm a;
    a.op(0xD1).op(0x63).u30(2);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& v : groups[g]) {
            // A match branches forward to the body. Several values of one group branch to the same
            // label, and that shared target is what makes them cases with one body.
            a.op(0x2C).u30(t.String(v)).op(0x62).u30(2).br(0x19, "B" + std::to_string(g));
        }
    }
    // Taken when no comparison matched. Its target tells whether there is a default: DEF, or END
    // when there is none.
    a.br(0x10, defaultBody ? "DEF" : "END");
    for (size_t g = 0; g < groups.size(); ++g) {
        a.label("B" + std::to_string(g)).op(0x09);
        if (returns) {
            // A body that returns has no jump to END. With no default, END is then reached by the
            // jump after the comparisons alone, and that jump is what shows where the switch
            // stops.
            a.op(0x2C).u30(t.String("r" + std::to_string(g))).op(0x48);
        } else {
            Trace(t, a, "body " + std::to_string(g));
            a.br(0x10, "END");
        }
    }
    if (defaultBody) {
        // The default's body is last and runs on into END without a jump. That is why the expected
        // lines have a break in the other bodies but none in the default.
        a.label("DEF").op(0x09);
        Trace(t, a, "default");
    }
    a.label("END");
    Trace(t, a, "after");
    a.op(0x47);
    return a.Build();
}

TEST(AbcControlFlow, StringSwitchWithItsComparisonsFirstIsASwitch) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> groups;
        bool defaultBody, returns;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"two cases and a default", {{"a"}, {"b"}}, true, false,
         {"switch(param1)", "{", "case \"a\":", "{", "trace(\"body 0\");", "break;", "}// end case", "case \"b\":", "{",
          "trace(\"body 1\");", "break;", "}// end case", "default:", "{", "trace(\"default\");", "}// end default",
          "}// end switch", "trace(\"after\");", "return;"}},
        {"values sharing a body, no default, each body a return", {{"a", "b"}, {"c"}}, false, true,
         {"switch(param1)", "{", "case \"a\":", "case \"b\":", "{", "return \"r0\";", "}// end case", "case \"c\":", "{",
          "return \"r1\";", "}// end case", "}// end switch", "trace(\"after\");", "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, ForwardStringSwitch(t, c.groups, c.defaultBody, c.returns), 1, 3);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
    }
    // A long one (a character escaper's): every case a case, no jump left as a comment.
    constexpr size_t kCases = 300;
    std::vector<std::vector<std::string>> groups;
    for (size_t i = 0; i < kCases; ++i) groups.push_back({"c" + std::to_string(i)});
    // Run with bodies that break and with bodies that return, because the end of the switch is
    // found by different means: by 300 jumps to END in one, by the jump after the comparisons in
    // the other.
    for (const bool returns : {false, true}) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, ForwardStringSwitch(t, groups, true, returns), 1, 3);
        ExpectSource(out);
        auto count = [&](const std::string& what) {
            size_t n = 0;
            for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("switch(param1)"), 1u);
        EXPECT_EQ(count("case \"c"), kCases);
        EXPECT_EQ(count("unstructured"), 0u);
        // A forward jump out of a block could also be written as a labelled block. That would be
        // correct source, but not the switch this layout came from.
        EXPECT_EQ(count("label1:"), 0u);
        EXPECT_NE(out.find(returns ? "return \"r299\";" : "trace(\"body 299\");"), std::string::npos);
    }
    // A switch in each case of another (a parser's over its state, then over the next
    // character): the inner switch of the last case ends where the outer one does.
    for (const bool breakAfter : {true, false}) {
        abcsrc::Tables t;
        Asm a;
        // Writes a two-case switch with its comparisons first. The prefix id serves twice: it
        // keeps the labels apart and gives the values, so prefix "c0_" has cases "c0_0" and
        // "c0_1". The result of each comparison goes to a label with that same prefix.
        auto forward = [&](const std::string& id, uint8_t value, uint32_t temp, bool breaks,
                           const std::function<void(size_t)>& body) {
            a.op(value).op(0x63).u30(temp);
            for (size_t g = 0; g < 2; ++g) {
                a.op(0x2C).u30(t.String(id + std::to_string(g))).op(0x62).u30(temp).br(0x19, id + "B" + std::to_string(g));
            }
            a.br(0x10, id + "END");
            for (size_t g = 0; g < 2; ++g) {
                a.label(id + "B" + std::to_string(g)).op(0x09);
                body(g);
                // Without the break the body runs on. For the inner switch of the first outer case
                // that means falling into the second case; for the last one, its end and the outer
                // end are the same address, and each switch must still get its own closing
                // bracket.
                if (breaks) a.br(0x10, id + "END");
            }
            a.label(id + "END");
        };
        forward("s", 0xD1, 3, breakAfter, [&](size_t g) {
            // The inner switch reads param2 into register 4, while the outer value stays in
            // register 3. Its own bodies do break, whatever the outer setting is.
            forward("c" + std::to_string(g) + "_", 0xD2, 4, true,
                    [&](size_t k) { Trace(t, a, "body " + std::to_string(g) + "." + std::to_string(k)); });
        });
        Trace(t, a, "after");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 2, 5);
        ExpectSource(out);
        std::vector<std::string> expected = {"switch(param1)", "{", "case \"s0\":", "{", "switch(param2)", "{",
                                             "case \"c0_0\":", "{", "trace(\"body 0.0\");", "break;", "}// end case",
                                             "case \"c0_1\":", "{", "trace(\"body 0.1\");", "break;", "}// end case",
                                             "}// end switch"};
        // The outer break is expected just where a jump was written. In the other run the case
        // closes directly after the inner switch, as a case that falls through.
        if (breakAfter) expected.push_back("break;");
        for (const char* line : {"}// end case", "case \"s1\":", "{", "switch(param2)", "{", "case \"c1_0\":", "{",
                                 "trace(\"body 1.0\");", "break;", "}// end case", "case \"c1_1\":", "{",
                                 "trace(\"body 1.1\");", "break;", "}// end case", "}// end switch"}) {
            expected.push_back(line);
        }
        if (breakAfter) expected.push_back("break;");
        for (const char* line : {"}// end case", "}// end switch", "trace(\"after\");", "return;"}) expected.push_back(line);
        EXPECT_EQ(Lines(out), expected) << out;
    }
}

// switch (param1) over whole numbers compiled as a table: the index (param1 less the lowest
// case when lowest is not 0), a lookupswitch whose entries name the bodies that follow it (by
// number, "DEF" for the default's place), the bodies in order, each tracing its number and
// breaking, then the default's body when there is one.
std::vector<uint8_t> TableSwitch(abcsrc::Tables& t, int lowest, const std::vector<std::string>& entries, size_t bodies,
                                 bool defaultBody) {
    Asm a;
    a.op(0xD1);
    // Shifts the value so that the lowest case selects entry 0. With lowest = 1 a value of 3 gives
    // index 2, so the printer must add the 1 back to get case 3. For 0 no subtraction is written
    // and indexes are case values.
    if (lowest != 0) a.op(0x24).u8(static_cast<uint8_t>(lowest)).op(0xA1);
    a.op(0x73);
    const size_t base = a.pos();
    // The table is followed by the number of its entries less one, so entries must not be empty.
    // The first offset is where values outside the table go.
    a.op(0x1B).rel(base, defaultBody ? "DEF" : "END").u30(static_cast<uint32_t>(entries.size() - 1));
    // "DEF" in the list stands for a value that has no case of its own. With {"0", "0", "DEF",
    // "1"} and no default, values 0 and 1 go to B0, 3 goes to B1, and 2 goes to END just like a
    // value outside the table, so no case 2 is expected.
    for (const std::string& e : entries) a.rel(base, e == "DEF" ? (defaultBody ? "DEF" : "END") : "B" + e);
    for (size_t g = 0; g < bodies; ++g) {
        a.label("B" + std::to_string(g)).op(0x09);
        Trace(t, a, "body " + std::to_string(g));
        a.br(0x10, "END");
    }
    if (defaultBody) {
        a.label("DEF").op(0x09);
        Trace(t, a, "default");
    }
    a.label("END");
    Trace(t, a, "after");
    a.op(0x47);
    return a.Build();
}

TEST(AbcControlFlow, TableSwitchWithItsBodiesAfterTheTableIsASwitch) {
    struct Case {
        const char* name;
        int lowest;
        // Entry i belongs to the value lowest + i and names a body by number. Two entries with the
        // same number are two cases sharing a body.
        std::vector<std::string> entries;
        size_t bodies;
        bool defaultBody;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"cases 1 to 3 and a default", 1, {"0", "1", "2"}, 3, true,
         {"switch(param1)", "{", "case 1:", "{", "trace(\"body 0\");", "break;", "}// end case", "case 2:", "{",
          "trace(\"body 1\");", "break;", "}// end case", "case 3:", "{", "trace(\"body 2\");", "break;", "}// end case",
          "default:", "{", "trace(\"default\");", "}// end default", "}// end switch", "trace(\"after\");", "return;"}},
        {"cases 0, 1 sharing a body and 3, no default (2 goes past the bodies)", 0, {"0", "0", "DEF", "1"}, 2, false,
         {"switch(param1)", "{", "case 0:", "case 1:", "{", "trace(\"body 0\");", "break;", "}// end case", "case 3:", "{",
          "trace(\"body 1\");", "break;", "}// end case", "}// end switch", "trace(\"after\");", "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, TableSwitch(t, c.lowest, c.entries, c.bodies, c.defaultBody), 1, 3);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
        EXPECT_EQ(out.find("branch count"), std::string::npos) << out;
    }
}

// A switch over strings with its bodies first and its comparisons after them, each equal value
// branching back to its body, as the compiler lays it out: the value (pushed by the caller) kept
// in register temp, a jump to the comparisons, the bodies (body(g) writes group g's; each ends in
// a jump to `exit`, where END stands for the end of the switch, unless fallsThrough(g)), then
// the comparisons (the string, then the register, ifstricteq) and a jump to the default's body,
// or past the comparisons when there is none. END: right after them.
void EmitBackBranchingSwitch(abcsrc::Tables& t, Asm& a, const std::string& id, uint32_t temp,
                             const std::vector<std::vector<std::string>>& groups, int defaultGroup,
                             const std::string& exit, const std::function<bool(size_t)>& fallsThrough,
                             const std::function<void(size_t)>& body) {
    // Takes the value from the top of the stack into temp, then jumps over the bodies. The caller
    // must have pushed exactly that value, and temp must not be a register the bodies write.
    a.op(0x63).u30(temp).br(0x10, id + "CMP");
    for (size_t g = 0; g < groups.size(); ++g) {
        a.label(id + "B" + std::to_string(g)).op(0x09);
        body(g);
        // "END" is replaced by this switch's own end with its prefix, while other names are taken
        // as they are, so bodies can jump to a label of the code around. A last group that falls
        // through would run into the comparisons.
        if (!fallsThrough(g)) a.br(0x10, exit == "END" ? id + "END" : exit);
    }
    a.label(id + "CMP");
    for (size_t g = 0; g < groups.size(); ++g) {
        for (const std::string& v : groups[g]) {
            // A match branches backward, the way a loop's test does. What tells the two apart is
            // that the bodies do not run on into these comparisons but jump past them.
            a.op(0x2C).u30(t.String(v)).op(0x62).u30(temp).br(0x19, id + "B" + std::to_string(g));
        }
    }
    // The way out when nothing matched. With a default it goes backward to that body, wherever it
    // stands in the list; without one it goes to END, the very next instruction.
    a.br(0x10, defaultGroup >= 0 ? id + "B" + std::to_string(defaultGroup) : id + "END");
    a.label(id + "END");
}

TEST(AbcControlFlow, StringSwitchWithItsComparisonsAfterItsBodiesIsASwitch) {
    const auto never = [](size_t) { return false; };
    const auto traceGroup = [](abcsrc::Tables& t, Asm& a, const std::string& prefix) {
        // The prefix is captured by value because the returned function outlives this call. The
        // tables and the assembler are captured by reference and belong to the caller.
        return [&t, &a, prefix](size_t g) { Trace(t, a, prefix + std::to_string(g)); };
    };
    const std::vector<CodeCase> cases = {
        {"an escaper: for (...) { switch (param1.charAt(i)) { case \"\\\\\": s += \"\\\\\\\\\"; break; case \"\\\"\": "
         "s += \"\\\\\\\"\"; break; default: s += c; } }, each break a jump to the loop's increment",
         [never](abcsrc::Tables& t, Asm& a) {
             const uint32_t charAt = t.Public("charAt"), length = t.Public("length");
             // Register 3 is the result string, starting empty, and register 4 the counter.
             a.op(0x2C).u30(t.String("")).op(0x85).op(0xD7).op(0x24).u8(0).op(0x63).u30(4);
             a.br(0x10, "COND").label("LOOP").op(0x09);
             // Reads one character into register 5, converted to a string, and pushes it again as
             // the value of the switch. The switch copies it to register 6, but the expected head
             // is switch(_loc_5): the copy must vanish from the text.
             a.op(0xD1).op(0x62).u30(4).op(0x46).u30(charAt).u30(1).op(0x85).op(0x63).u30(5);
             a.op(0x62).u30(5);
             // The breaks jump to INC, and INC is placed right after the switch, so it is the same
             // address as the switch's end. They must be printed as break and not as continue, and
             // the loop keeps its increment as the last statement of a while.
             EmitBackBranchingSwitch(t, a, "", 6, {{"\\"}, {"\""}, {}}, 2, "INC", never, [&](size_t g) {
                 // Each body appends to the result: push the string so far, push the character or
                 // its escaped form, add, store. Group 2 is the default and appends the character
                 // unchanged.
                 a.op(0xD3);
                 if (g == 2) {
                     a.op(0x62).u30(5);
                 } else {
                     a.op(0x2C).u30(t.String(g == 0 ? "\\\\" : "\\\""));
                 }
                 a.op(0xA0).op(0x85).op(0xD7);
             });
             a.label("INC").op(0xC2).u30(4);
             a.label("COND").op(0x62).u30(4).op(0xD1).op(0x66).u30(length).br(0x15, "LOOP");
         },
         {"var _loc_3:String = \"\";", "var _loc_4:int = 0;", "while (_loc_4 < param1.length)", "{",
          "var _loc_5:String = param1.charAt(_loc_4);", "switch(_loc_5)", "{", "case \"\\\\\":", "{",
          "_loc_3 = _loc_3 + \"\\\\\\\\\";", "break;", "}// end case", "case \"\\\"\":", "{",
          "_loc_3 = _loc_3 + \"\\\\\\\"\";", "break;", "}// end case", "default:", "{", "_loc_3 = _loc_3 + _loc_5;",
          "break;", "}// end default", "}// end switch", "_loc_4++;", "}// end while", "return;"}},
        {"not in a loop, the default first, two values sharing a body; the breaks go past the comparisons",
         [never, traceGroup](abcsrc::Tables& t, Asm& a) {
             a.op(0xD1);
             // The jump after the comparisons goes back to body 0, which is how the first body is
             // known to be the default. Its group has no values, so no comparison names it.
             EmitBackBranchingSwitch(t, a, "", 2, {{}, {"a"}, {"b", "c"}}, 0, "END", never, traceGroup(t, a, "body "));
             Trace(t, a, "after");
         },
         {"switch(param1)", "{", "default:", "{", "trace(\"body 0\");", "break;", "}// end default", "case \"a\":", "{",
          "trace(\"body 1\");", "break;", "}// end case", "case \"b\":", "case \"c\":", "{", "trace(\"body 2\");", "break;",
          "}// end case", "}// end switch", "trace(\"after\");", "return;"}},
        {"a body that runs on into the next, no default",
         [traceGroup](abcsrc::Tables& t, Asm& a) {
             a.op(0xD1);
             // Group 0 ends without a jump and continues in group 1. The expected text shows that
             // as a first case without a break.
             EmitBackBranchingSwitch(t, a, "", 2, {{"a"}, {"b"}}, -1, "END", [](size_t g) { return g == 0; },
                                     traceGroup(t, a, "body "));
             Trace(t, a, "after");
         },
         {"switch(param1)", "{", "case \"a\":", "{", "trace(\"body 0\");", "}// end case", "case \"b\":", "{",
          "trace(\"body 1\");", "break;", "}// end case", "}// end switch", "trace(\"after\");", "return;"}},
        {"a switch in each case of another (a parser's over its state, then over the next character)",
         [never](abcsrc::Tables& t, Asm& a) {
             a.op(0xD1);
             EmitBackBranchingSwitch(t, a, "", 3, {{"s0"}, {"s1"}}, -1, "END", never, [&](size_t g) {
                 a.op(0xD2);
                 // The inner labels get the prefix c0 or c1, and the inner value goes to register
                 // 4, leaving the outer one in register 3. Each inner end is followed by the outer
                 // body's own jump, hence the two breaks in a row around the inner closing
                 // bracket.
                 EmitBackBranchingSwitch(t, a, "c" + std::to_string(g), 4, {{"a"}, {"b"}}, -1, "END", never,
                                         [&](size_t k) { Trace(t, a, std::to_string(g) + "." + std::to_string(k)); });
             });
             Trace(t, a, "after");
         },
         {"switch(param1)", "{", "case \"s0\":", "{", "switch(param2)", "{", "case \"a\":", "{", "trace(\"0.0\");", "break;",
          "}// end case", "case \"b\":", "{", "trace(\"0.1\");", "break;", "}// end case", "}// end switch", "break;",
          "}// end case", "case \"s1\":", "{", "switch(param2)", "{", "case \"a\":", "{", "trace(\"1.0\");", "break;",
          "}// end case", "case \"b\":", "{", "trace(\"1.1\");", "break;", "}// end case", "}// end switch", "break;",
          "}// end case", "}// end switch", "trace(\"after\");", "return;"}},
        {"no switch: x = param1; while (x === \"a\") trace(\"x\"); runs its body into its test",
         [](abcsrc::Tables& t, Asm& a) {
             // Built from the same pieces as a switch with one case: a stored value, a jump to a
             // strict comparison, and a branch back. But here the body runs on into the comparison
             // and so is tested again after each round, which makes it a loop.
             a.op(0xD1).op(0x63).u30(3).br(0x10, "C").label("L").op(0x09);
             Trace(t, a, "x");
             a.label("C").op(0x2C).u30(t.String("a")).op(0x62).u30(3).br(0x19, "L");
         },
         {"var _loc_3:* = param1;", "while (_loc_3 === \"a\")", "{", "trace(\"x\");", "}// end while", "return;"}},
    };
    ExpectCodeCases(cases, 2, 7, true);
}

// while (param2) { [if (param3) {] switch (...) {...} [}] trace("after"); } with a switch whose
// bodies follow its table or its comparisons (written by the switch code; a case's continue is a
// jump to COND, its break one to END, the end of the switch), in a parser's way: some cases go on
// with the loop, some break.
TEST(AbcControlFlow, ASwitchWhoseCasesGoOnWithTheLoopAroundEndsAtItsBreaks) {
    // The table of `switch (param1) { case 48: trace("0"); continue; case 50: trace("2"); break;
    // default: trace("d"); }`, indexed by param1 - 48 over 161 entries, most going to the default.
    const auto table = [](abcsrc::Tables& t, Asm& a, bool breaks, bool defaultBody) {
        // The index is param1 - 48, so case 48 is entry 0 and case 50 is entry 2.
        a.op(0xD1).op(0x24).u8(48).op(0xA1).op(0x73);
        const size_t base = a.pos();
        const std::string def = defaultBody ? "DEF" : "END";
        // 160 stands for 161 entries, 0 to 160. Those that do not lead to B0 or B2 go where values
        // outside the table go, and must not be printed as cases: 159 of them when there is a case
        // that breaks, 160 when there is none.
        a.op(0x1B).rel(base, def).u30(160);
        for (int i = 0; i <= 160; ++i) a.rel(base, i == 0 ? "B0" : i == 2 && breaks ? "B2" : def);
        a.label("B0").op(0x09);
        Trace(t, a, "0");
        // This case goes to the loop's test and not to the end of the switch, so it is a continue.
        // The end of the switch has to be taken from the other cases: taking it from this jump
        // would draw trace("after") into the switch.
        a.br(0x10, "COND");
        if (breaks) {
            a.label("B2").op(0x09);
            Trace(t, a, "2");
            a.br(0x10, "END");
        }
        if (defaultBody) {
            // The default has no jump and runs on into END, so no break is expected in it.
            a.label("DEF").op(0x09);
            Trace(t, a, "d");
        }
    };
    // The same over strings with the comparisons first.
    const auto comparisons = [](abcsrc::Tables& t, Asm& a, bool, bool) {
        a.op(0xD1).op(0x63).u30(4);
        a.op(0x2C).u30(t.String("0")).op(0x62).u30(4).br(0x19, "B0");
        a.op(0x2C).u30(t.String("2")).op(0x62).u30(4).br(0x19, "B2");
        a.br(0x10, "DEF");
        a.label("B0").op(0x09);
        Trace(t, a, "0");
        a.br(0x10, "COND");
        a.label("B2").op(0x09);
        Trace(t, a, "2");
        a.br(0x10, "END");
        a.label("DEF").op(0x09);
        Trace(t, a, "d");
    };
    struct Case {
        const char* name;
        std::function<void(abcsrc::Tables&, Asm&, bool, bool)> emit;
        // inIf puts the switch in an if on param3; breaks adds the case that ends in a jump to
        // END; defaultBody adds code for the default.
        bool inIf, breaks, defaultBody;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> numberCases = {"switch(param1)", "{", "case 48:", "{", "trace(\"0\");", "continue;",
                                                  "}// end case", "case 50:", "{", "trace(\"2\");", "break;",
                                                  "}// end case", "default:", "{", "trace(\"d\");", "}// end default",
                                                  "}// end switch"};
    // head is taken by value and serves as the result, so the shared lists loop, numberCases and
    // after are left unchanged and can be used for several cases.
    const auto join = [](std::vector<std::string> head, const std::vector<std::string>& body,
                         const std::vector<std::string>& tail) {
        head.insert(head.end(), body.begin(), body.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<std::string> loop = {"while (param2)", "{"};
    const std::vector<std::string> after = {"trace(\"after\");", "}// end while", "return;"};
    const Case cases[] = {
        {"a table", table, false, true, true, join(loop, numberCases, after)},
        {"a table inside an if", table, true, true, true,
         join(join(loop, {"if (param3)", "{"}, numberCases), {"}// end if"}, after)},
        {"a table without a default", table, false, true, false,
         join(loop,
              {"switch(param1)", "{", "case 48:", "{", "trace(\"0\");", "continue;", "}// end case", "case 50:", "{",
               "trace(\"2\");", "break;", "}// end case", "}// end switch"},
              after)},
        {"a table whose cases only go on with the loop, inside an if: the switch ends where the if does", table, true,
         false, true,
         join(loop,
              {"if (param3)", "{", "switch(param1)", "{", "case 48:", "{", "trace(\"0\");", "continue;", "}// end case",
               "default:", "{", "trace(\"d\");", "}// end default", "}// end switch", "}// end if"},
              after)},
        {"strings compared first", comparisons, false, true, true,
         join(loop,
              {"switch(param1)", "{", "case \"0\":", "{", "trace(\"0\");", "continue;", "}// end case", "case \"2\":", "{",
               "trace(\"2\");", "break;", "}// end case", "default:", "{", "trace(\"d\");", "}// end default",
               "}// end switch"},
              after)},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        Asm a;
        a.br(0x10, "COND").label("LOOP").op(0x09);
        // A false param3 goes to END, which is also where the switch ends. The if and the switch
        // close at one address, the switch first. In the case without breaks this branch and the
        // default running on are the only ways to END.
        if (c.inIf) a.op(0xD3).br(0x12, "END");
        c.emit(t, a, c.breaks, c.defaultBody);
        a.label("END");
        Trace(t, a, "after");
        // The loop's test, where the continues land. It lies after trace("after"), which is
        // exactly what a continue skips and a break does not.
        a.label("COND").op(0xD2).br(0x11, "LOOP");
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 3, 5);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
        EXPECT_EQ(out.find("branch count"), std::string::npos) << c.name;
        EXPECT_EQ(out.find("unstructured"), std::string::npos) << c.name;
    }
}

// The last case of a switch ends in a return or a throw, and the compiler's break after it is
// never reached: it says nothing, even when it goes past the end of the code.
TEST(AbcControlFlow, AJumpNothingReachesAfterAReturnOrThrowPrintsNothing) {
    for (const bool tableLayout : {false, true}) {
        // The two ways of leaving with a value: 0x48 returns the top of the stack and 0x03 throws
        // it. Neither lets control reach the instruction behind it.
        for (const uint8_t leave : {uint8_t{0x48}, uint8_t{0x03}}) {
            abcsrc::Tables t;
            Asm a;
            if (tableLayout) {
                a.op(0xD1).op(0x73);
                const size_t base = a.pos();
                // The 1 stands for two entries, and other values go to END. With no subtraction in
                // front, the entries are cases 0 and 1.
                a.op(0x1B).rel(base, "END").u30(1).rel(base, "B0").rel(base, "B1");
            } else {
                a.op(0xD1).op(0x63).u30(2);
                a.op(0x2C).u30(t.String("x")).op(0x62).u30(2).br(0x19, "B0");
                a.op(0x2C).u30(t.String("y")).op(0x62).u30(2).br(0x19, "B1");
                a.br(0x10, "END");
            }
            a.label("B0").op(0x09);
            Trace(t, a, "b0");
            a.br(0x10, "END");
            a.label("B1").op(0x09).op(0x2C).u30(t.String("r")).op(leave);
            // Written as a raw distance because there is no label to name. 64 bytes is far more
            // than the few bytes that remain, so the target does not exist. As nothing reaches the
            // jump, it must neither be printed nor disturb the search for the end of the switch.
            a.op(0x10).s24(64);  // past the end of the code
            // END returns a value of its own. It is reached by the first body's break and by
            // values that match no case, and it must stay outside the switch.
            a.label("END").op(0x2C).u30(t.String("z")).op(0x48);
            const std::string out = BodyText(t, a.Build(), 1, 3);
            ExpectSource(out);
            const std::string last = leave == 0x48 ? "return \"r\";" : "throw \"r\";";
            const std::vector<std::string> expected = {
                "switch(param1)", "{", tableLayout ? "case 0:" : "case \"x\":", "{", "trace(\"b0\");", "break;",
                "}// end case", tableLayout ? "case 1:" : "case \"y\":", "{", last, "}// end case", "}// end switch",
                "return \"z\";"};
            EXPECT_EQ(Lines(out), expected) << out;
        }
    }
}

// A jump right after a return that a case of a lookupswitch lands at is reached: the switch no
// pass reads is written with that case going where the jump goes.
TEST(AbcControlFlow, AJumpACaseLandsAtAfterAReturnStays) {
    abcsrc::Tables t;
    Asm a;
    a.br(0x10, "S");
    a.label("A").op(0x09).op(0x24).u8(1).op(0x48);
    // The jump stands right behind a return, so nothing runs into it, but entry 1 of the table
    // points at it. Whether it counts as reachable has to be judged from the table too.
    a.label("J").br(0x10, "END");
    a.label("S").op(0xD1);
    const size_t base = a.pos();
    // Entry 0 goes to A and entry 1 to J, which leads on to END. Values outside the table go to
    // END as well. Case 1 therefore does what no case at all does, and the expected text has case
    // 0 alone.
    a.op(0x1B).rel(base, "END").u30(1).rel(base, "A").rel(base, "J");
    a.label("END").op(0x47);
    const std::vector<uint8_t> code = a.Build();
    const std::string out = BodyText(t, code, 1, 3);
    ExpectSource(out);
    const std::vector<std::string> expected = {"switch(param1)", "{", "case 0:", "{", "return 1;", "}// end case",
                                               "}// end switch", "return;"};
    EXPECT_EQ(Lines(out), expected) << out;
}

TEST(AbcControlFlow, AJumpWithinALoopBodyLeavesALabelledBlock) {
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>(abcsrc::Tables&)> code;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"outer: { do { inner: { break inner; result1 = \"fail\"; } result2 = \"pass\"; break outer; "
         "print(i); } while (i < 100); } result3 = \"done\";",
         [](abcsrc::Tables& t) {
             const uint32_t result1 = t.Public("result1"), result2 = t.Public("result2"), result3 = t.Public("result3");
             const uint32_t i = t.Public("i"), print = t.Public("print");
             Asm a;
             a.br(0x10, "B").label("L").op(0x09).label("B");
             // Jumps over the store to result1, which nothing else reaches. The jump stays inside
             // the loop body and goes neither to the test nor to the end, so a labelled block
             // around the skipped store is the form that fits it.
             a.br(0x10, "INNER");
             a.op(0x5E).u30(result1).op(0x2C).u30(t.String("fail")).op(0x61).u30(result1);
             a.label("INNER").op(0x5E).u30(result2).op(0x2C).u30(t.String("pass")).op(0x61).u30(result2);
             // OUTER comes right after the loop, so this is a plain break. What follows, the call
             // of print and the loop's test, cannot be reached, yet the backward branch at its end
             // is what makes this a do loop, and both are expected in the text.
             a.br(0x10, "OUTER");
             a.op(0x5D).u30(print).op(0x60).u30(i).op(0x4F).u30(print).u30(1);
             a.op(0x60).u30(i).op(0x24).u8(100).br(0x15, "L");
             a.label("OUTER").op(0x5E).u30(result3).op(0x2C).u30(t.String("done")).op(0x61).u30(result3);
             a.op(0x47);
             return a.Build();
         },
         {"do", "{", "label1:", "{", "break label1;", "result1 = \"fail\";", "}// end label", "result2 = \"pass\";",
          "break;", "print(i);", "}while (i < 100)", "result3 = \"done\";", "return;"}},
        {"if (!true) { trace(\"never\"); } trace(\"after\"); as a jump over code nothing else reaches",
         [](abcsrc::Tables& t) {
             Asm a;
             Trace(t, a, "before");
             // The same kind of jump outside any loop. The skipped trace is kept in the output
             // although nothing runs it.
             a.br(0x10, "SKIP");
             Trace(t, a, "never");
             a.label("SKIP");
             Trace(t, a, "after");
             a.op(0x47);
             return a.Build();
         },
         {"trace(\"before\");", "label1:", "{", "break label1;", "trace(\"never\");", "}// end label",
          "trace(\"after\");", "return;"}},
        {"do { if (param1) { if (param2) { trace(\"x\"); continue; } trace(\"y\"); } trace(\"z\"); } "
         "while (this.foo(), param3)",
         [](abcsrc::Tables& t) {
             const uint32_t foo = t.Public("foo");
             Asm a;
             a.br(0x10, "B").label("L").op(0x09).label("B");
             // The jump goes to COND, where a call stands in front of the test. The call is
             // printed as the last statement of the body, and a continue would go past it to
             // param3. A break of a block ending before the call keeps the call on this path.
             NestedContinue(t, a, 0xD1, 0xD2, "COND");
             a.label("COND").op(0xD0).op(0x4F).u30(foo).u30(0).op(0xD3).br(0x11, "L");
             a.op(0x47);
             return a.Build();
         },
         {"do", "{", "label1:", "{", "if (param1)", "{", "if (param2)", "{", "trace(\"x\");", "break label1;",
          "}// end if", "trace(\"y\");", "}// end if", "trace(\"z\");", "}// end label", "this.foo();",
          "}while (param3)", "return;"}},
        {"a jump out of a loop into the middle of an if after it: labelled blocks go there",
         [](abcsrc::Tables& t) {
             Asm a;
             a.br(0x10, "C").label("L").op(0x09);
             // X lies in the middle of an if that comes after the loop, a place no single block
             // can be entered at. With param2 true the expected text breaks out of label2 and goes
             // on with trace("b"), skipping the test of param3.
             a.op(0xD2).br(0x12, "N").br(0x10, "X").label("N");
             Trace(t, a, "loop");
             a.label("C").op(0xD1).br(0x11, "L");
             // This if cannot keep its bracket, because X inside it is entered from the loop. It
             // is turned round: with param3 false, break label1 skips both traces; otherwise "a"
             // and then "b" run in order.
             a.op(0xD3).br(0x12, "E");
             Trace(t, a, "a");
             a.label("X");
             Trace(t, a, "b");
             a.label("E").op(0x47);
             return a.Build();
         },
         {"label1:", "{", "label2:", "{", "while (param1)", "{", "if (param2)", "{", "break label2;", "}// end if",
          "trace(\"loop\");", "}// end while", "if (!param3)", "{", "break label1;", "}// end if", "trace(\"a\");",
          "}// end label", "trace(\"b\");", "}// end label", "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        const std::string out = BodyText(t, c.code(t), 3, 4);
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
    }
}

// A loop entered at its test (jump C; L: label; body; C: test; branch back to L), whose test
// stores a value or counts a variable before the branch. The test runs before the first round,
// and stores and counts once a round.
TEST(AbcControlFlow, ALoopEnteredAtItsTestStoresInItsCondition) {
    const std::vector<CodeCase> cases = {
        {"precedence = 0; while ((precedence = nextBinaryOperatorPrecedence()) >= minPrecedence) trace(\"x\");",
         [](abcsrc::Tables& t, Asm& a) {
             const uint32_t next = t.Public("nextBinaryOperatorPrecedence");
             a.op(0x24).u8(0).op(0xD7);
             a.br(0x10, "C").label("L").op(0x09);
             Trace(t, a, "x");
             // The result of the call is copied, one copy stored in register 3 and the other
             // compared with param2. Store and comparison share one evaluation, so the store has
             // to be printed inside the condition. As a separate statement before the loop and
             // another in it, the call would appear twice.
             a.label("C").op(0xD0).op(0x46).u30(next).u30(0).op(0x2A).op(0xD7).op(0xD2).br(0x18, "L");
         },
         {"var _loc_3:int = 0;", "while ((_loc_3 = this.nextBinaryOperatorPrecedence()) >= param2)", "{",
          "trace(\"x\");", "}// end while", "return;"}},
        {"r = line; while ((r = r.next) != null && !r.isConditionalOperation()) trace(\"x\");",
         [](abcsrc::Tables& t, Asm& a) {
             const uint32_t next = t.Public("next"), cond = t.Public("isConditionalOperation");
             a.op(0xD1).op(0xD7);
             a.br(0x10, "C").label("L").op(0x09);
             Trace(t, a, "x");
             // The value is stored first and then compared with null; the second half reads
             // register 3 again. That works as && because the second half runs only when the first
             // was true, so isConditionalOperation is not called on null.
             a.label("C").op(0xD3).op(0x66).u30(next).op(0x2A).op(0xD7).op(0x20).op(0xAB).op(0x96);
             a.op(0x2A).br(0x12, "E").op(0x29).op(0xD3).op(0x46).u30(cond).u30(0).op(0x96).label("E").br(0x11, "L");
         },
         {"var _loc_3:* = param1;", "while ((_loc_3 = _loc_3.next) != null && !_loc_3.isConditionalOperation())", "{",
          "trace(\"x\");", "}// end while", "return;"}},
        {"a variable first stored in the test is declared before the loop",
         [](abcsrc::Tables& t, Asm& a) {
             const uint32_t next = t.Public("next");
             a.br(0x10, "C").label("L").op(0x09);
             Trace(t, a, "x");
             // Nothing stores register 3 before the loop, so there is no statement to hang its
             // declaration on. It gets one of its own in front of the loop, without a value, and
             // the condition then assigns to it.
             a.label("C").op(0xD1).op(0x66).u30(next).op(0x2A).op(0xD7).op(0x20).br(0x14, "L");
         },
         {"var _loc_3:*;", "while ((_loc_3 = param1.next) != null)", "{", "trace(\"x\");", "}// end while", "return;"}},
        {"n = 3; while (--n > 0) trace(\"x\");",
         [](abcsrc::Tables& t, Asm& a) {
             a.op(0x24).u8(3).op(0xD7);
             a.br(0x10, "C").label("L").op(0x09);
             Trace(t, a, "x");
             // Counts down, copies the new value, stores it and compares the copy with 0. The copy
             // is taken after the count, so this is the prefix form. Starting from 3 the tests see
             // 2, 1 and 0, and the body runs twice.
             a.label("C").op(0xD3).op(0xC1).op(0x2A).op(0x73).op(0xD7).op(0x24).u8(0).br(0x17, "L");
         },
         {"var _loc_3:int = 3;", "while (--_loc_3 > 0)", "{", "trace(\"x\");", "}// end while", "return;"}},
        {"a call before the test runs before it on every round: while (this.step(), param1)",
         [](abcsrc::Tables& t, Asm& a) {
             const uint32_t step = t.Public("step");
             a.br(0x10, "C").label("L").op(0x09);
             Trace(t, a, "x");
             // The call leaves no value and stands between C and the test, so it runs before the
             // first round too. The comma keeps it in the condition; as a statement at the end of
             // the body it would be missing before the first test.
             a.label("C").op(0xD0).op(0x4F).u30(step).u30(0).op(0xD1).br(0x11, "L");
         },
         {"while (this.step(), param1)", "{", "trace(\"x\");", "}// end while", "return;"}},
    };
    ExpectCodeCases(cases, 2, 4);
}

// A prefix count whose value is used: the value is the variable after the count, read once.
TEST(AbcControlFlow, APrefixCountUsedAsAValueReadsTheCountedVariable) {
    const std::vector<CodeCase> cases = {
        {"n = 0; if (++n > 1) trace(\"x\");",
         [](abcsrc::Tables& t, Asm& a) {
             a.op(0x24).u8(0).op(0xD7);
             // The count, the copy and the store come before the comparison. Outside a loop the
             // count can be a statement of its own in front of the if, and the condition then
             // reads the variable: from 0 it becomes 1, and 1 > 1 is false.
             a.op(0xD3).op(0xC0).op(0x2A).op(0x73).op(0xD7).op(0x24).u8(1).br(0x0E, "E");
             Trace(t, a, "x");
             a.label("E");
         },
         {"var _loc_3:int = 0;", "_loc_3++;", "if (_loc_3 > 1)", "{", "trace(\"x\");", "}// end if", "return;"}},
        {"trace(getCharCodeAtPosition(--param1)) with param1:uint",
         [](abcsrc::Tables& t, Asm& a) {
             const uint32_t trace = t.Public("trace"), get = t.Public("getCharCodeAtPosition");
             // The count happens while two calls are already being set up on the stack. Moving it
             // in front of the whole statement keeps the meaning here because nothing before it on
             // the stack reads param1; the argument is then the variable after the count.
             a.op(0x5D).u30(trace).op(0x5D).u30(get).op(0xD1).op(0xC1).op(0x2A).op(0x74).op(0xD5);
             a.op(0x46).u30(get).u30(1).op(0x4F).u30(trace).u30(1);
         },
         {"param1--;", "trace(getCharCodeAtPosition(param1));", "return;"}},
    };
    ExpectCodeCases(cases, 2, 4);
}


// for (var k:String in param1) / for each (var v in param1) as compilers write them: the index in
// register 3, the object in register 4, the variable in register 5. `body` writes the loop's body
// after the variable is stored (labels "L" at the body's label, "C" at the test, "E" after the
// loop); `topTest` puts the test in front of the body and jumps back to it at the end.
struct IterationShape {
    // Chooses between fetching the value of an entry and fetching its name, and so between for
    // each and for-in.
    bool each = false;
    // Both layouts run the same rounds; what differs is whether the branch on the test leaves the
    // loop or goes back into it.
    bool topTest = false;
    uint8_t coerce = 0x85;  // the conversion in front of the variable's store (0 for none)
    bool kill = true;       // kills of the object and the index after the loop
};

void EmitIteration(abcsrc::Tables& t, Asm& a, const IterationShape& s, const std::function<void(Asm&)>& body) {
    // The registers are the other way round from the loops above: the index is in 3 and the object
    // in 4. The printer has to take their roles from the instructions that use them.
    a.op(0x24).u8(0).op(0xD7);              // index = 0
    a.op(0xD1).op(0x82).op(0x63).u30(4);    // object = param1
    auto head = [&] {
        a.op(0x62).u30(4).op(0xD3).op(s.each ? 0x23 : 0x1E);
        // Sets the type in the expected head: 0x85, the conversion to a string, gives String,
        // while 0x82 and no conversion at all give an untyped variable. 0 is skipped, not written
        // as an instruction.
        if (s.coerce) a.op(s.coerce);
        a.op(0x63).u30(5);
        Trace(t, a, "body");
        body(a);
    };
    if (s.topTest) {
        // Here the test leaves to E when nothing is left, and the end of the body jumps back to C.
        // The labels L, C and E mean the same in both layouts, so one body with a break to E or a
        // continue to C serves for either.
        a.label("C").op(0x32).u30(4).u30(3).br(0x12, "E").label("L").op(0x09);
        head();
        a.br(0x10, "C");
    } else {
        a.br(0x10, "C").label("L").op(0x09);
        head();
        a.label("C").op(0x32).u30(4).u30(3).br(0x11, "L");
    }
    // E stands in front of the kills, so a break also runs through them, as the normal end of the
    // loop does.
    a.label("E");
    if (s.kill) a.op(0x08).u30(4).op(0x08).u30(3);
}

TEST(AbcControlFlow, IterationOverRegistersPrintsAsForInInEveryLayout) {
    struct Case {
        const char* name;
        IterationShape shape;
        // The last parameter is filled by the case: one that has a try adds its catch record
        // there, and the runner hands the list to the printer.
        std::function<void(abcsrc::Tables&, Asm&, const IterationShape&, std::vector<AS3ExceptionInfo>&)> code;
        std::vector<std::string> expected;  // lines that must appear, in order
    };
    auto plain = [](abcsrc::Tables& t, Asm& a, const IterationShape& s, std::vector<AS3ExceptionInfo>&) { EmitIteration(t, a, s, [](Asm&) {}); };
    // if (param2) break; / if (param2) continue; at the end of the body.
    auto leave = [](const char* to) {
        // Only the label to jump to differs between a break and a continue, so it is captured by
        // value and the rest is shared.
        return [to](abcsrc::Tables& t, Asm& a, const IterationShape& s, std::vector<AS3ExceptionInfo>&) {
            EmitIteration(t, a, s, [&](Asm& b) {
                b.op(0xD2).br(0x12, "N").br(0x10, to).label("N");
                Trace(t, b, "after");
            });
        };
    };
    const Case cases[] = {
        {"for-in, test at the bottom", {}, plain,
         {"for (var _loc_5:String in param1)", "{", "trace(\"body\");", "}// end of for ... in", "return;"}},
        {"for each, test at the bottom", {true, false, 0x82, true}, plain,
         {"for each (var _loc_5:* in param1)", "{", "trace(\"body\");", "}// end of for each ... in", "return;"}},
        {"for-in, no conversion, no kills", {false, false, 0, false}, plain,
         {"for (var _loc_5:* in param1)", "{", "trace(\"body\");", "}// end of for ... in", "return;"}},
        {"for-in, test at the top", {false, true, 0x85, true}, plain,
         {"for (var _loc_5:String in param1)", "{", "trace(\"body\");", "}// end of for ... in", "return;"}},
        {"for each, test at the top", {true, true, 0x82, true}, plain,
         {"for each (var _loc_5:* in param1)", "{", "trace(\"body\");", "}// end of for each ... in", "return;"}},
        {"for-in with a break", {}, leave("E"),
         {"for (var _loc_5:String in param1)", "{", "trace(\"body\");", "if (param2)", "{", "break;", "}// end if",
          "trace(\"after\");", "}// end of for ... in", "return;"}},
        {"for-in with a continue", {}, leave("C"),
         {"for (var _loc_5:String in param1)", "{", "trace(\"body\");", "if (param2)", "{", "continue;", "}// end if",
          "trace(\"after\");", "}// end of for ... in", "return;"}},
        {"for-in with a break, test at the top", {false, true, 0x85, true}, leave("E"),
         {"for (var _loc_5:String in param1)", "{", "trace(\"body\");", "if (param2)", "{", "break;", "}// end if",
          "trace(\"after\");", "}// end of for ... in", "return;"}},
        {"for-in inside a while", {},
         [](abcsrc::Tables& t, Asm& a, const IterationShape& s, std::vector<AS3ExceptionInfo>&) {
             // An outer loop on param2 around the iteration. The index is set to 0 inside the
             // outer body, so each outer round starts the iteration again. OC comes after the
             // kills, which then lie in the outer body and must still not be printed.
             a.br(0x10, "OC").label("OL").op(0x09);
             EmitIteration(t, a, s, [](Asm&) {});
             a.label("OC").op(0xD2).br(0x11, "OL");
         },
         {"while (param2)", "{", "for (var _loc_5:String in param1)", "{", "trace(\"body\");",
          "}// end of for ... in", "}// end while", "return;"}},
        {"for-in inside a try", {},
         [](abcsrc::Tables& t, Asm& a, const IterationShape& s, std::vector<AS3ExceptionInfo>& catches) {
             // The protected range opens before the index is set and closes after the kills, so
             // the whole iteration, its setup included, belongs to the try.
             const size_t from = a.pos();
             EmitIteration(t, a, s, [](Asm&) {});
             const size_t to = a.pos();
             a.br(0x10, "X");
             const size_t target = a.pos();
             // The handler keeps its catch scope in register 6, since 3 to 5 are in use by the
             // iteration.
             a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0x63).u30(6).op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
             Trace(t, a, "caught");
             a.op(0x1D).op(0x08).u30(6);
             a.label("X");
             catches.push_back(abcsrc::CatchRecord(t, from, to, target, "e"));
         },
         {"try", "{", "for (var _loc_5:String in param1)", "{", "trace(\"body\");", "}// end of for ... in",
          "}// end try", "catch (e:Error)", "{", "trace(\"caught\");", "}// end catch", "return;"}},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        Asm a;
        std::vector<AS3ExceptionInfo> catches;
        c.code(t, a, c.shape, catches);
        a.op(0x47);
        const std::string out = BodyText(t, a.Build(), 2, 7, {}, catches);
        ExpectSource(out);
        // An iteration read as an ordinary loop would test the helper registers and print as while
        // (_loc... The outer while (param2) of one case is allowed, hence the longer search text.
        EXPECT_EQ(out.find("while (_loc"), std::string::npos) << c.name << "\n" << out;
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
    }
}


// try { trace("body"); } catch (e:Error) { trace("caught"); } inside a block, with the handler's
// code laid out after the method's return and jumping back to the statement after the try.
TEST(AbcControlFlow, ACatchLaidOutAtTheEndStaysInTheBlockOfItsTry) {
    struct Case {
        const char* name;
        // Writes the code around the try: calls tryHere() where the try stands, jumps to "AFTER"
        // when the try is done, and ends in the method's return.
        std::function<void(abcsrc::Tables&, Asm&, const std::function<void()>&)> around;
        std::vector<std::string> expected;
    };
    const std::vector<std::string> tryLines = {"try", "{", "trace(\"body\");", "}// end try", "catch (e:Error)", "{",
                                               "trace(\"caught\");", "}// end catch"};
    // Puts the lines of the try and catch between the lines around them. It is for the cases where
    // the catch holds nothing but its trace; the two whose handler goes on with a loop list their
    // lines in full.
    auto with = [&](std::vector<std::string> before, std::vector<std::string> after) {
        before.insert(before.end(), tryLines.begin(), tryLines.end());
        before.insert(before.end(), after.begin(), after.end());
        return before;
    };
    const Case cases[] = {
        {"inside an if",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             // A false param1 skips to ENDIF, past the statement after the try. The handler jumps
             // back to AFTER, which lies inside the if, so the catch has to be printed there
             // although its code is behind the return.
             a.op(0xD1).br(0x12, "ENDIF");
             tryHere();
             a.label("AFTER");
             Trace(t, a, "after");
             a.label("ENDIF");
             Trace(t, a, "end");
             a.op(0x47);
         },
         with({"if (param1)", "{"}, {"trace(\"after\");", "}// end if", "trace(\"end\");", "return;"})},
        {"inside an if with an else",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             // The expected text has the condition turned round, with trace("else") in the first
             // branch and the try in the other. Both orders mean the same; what is checked is that
             // the try, its catch and trace("after") stay together in one branch.
             a.op(0xD1).br(0x12, "ELSE");
             tryHere();
             a.label("AFTER");
             Trace(t, a, "after");
             a.br(0x10, "ENDIF").label("ELSE");
             Trace(t, a, "else");
             a.label("ENDIF");
             Trace(t, a, "end");
             a.op(0x47);
         },
         with({"if (!param1)", "{", "trace(\"else\");", "}", "else", "{"},
              {"trace(\"after\");", "}// end else if", "trace(\"end\");", "return;"})},
        {"ending an if",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             Trace(t, a, "start");
             // The branch past the if and the end of the try go to the same label. The handler's
             // jump back then lands at the end of the if, and the catch must still be placed
             // before the closing bracket.
             a.op(0xD1).br(0x12, "AFTER");
             tryHere();
             a.label("AFTER");
             Trace(t, a, "end");
             a.op(0x47);
         },
         with({"trace(\"start\");", "if (param1)", "{"}, {"}// end if", "trace(\"end\");", "return;"})},
        {"ending a while's body",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             // AFTER is the loop's test here, so the handler's jump to it goes backward into the
             // next round.
             a.br(0x10, "AFTER").label("L").op(0x09);
             tryHere();
             a.label("AFTER").op(0xD1).br(0x11, "L");
             Trace(t, a, "end");
             a.op(0x47);
         },
         // (The handler's way back to the test is the loop's next round.)
         {"while (param1)", "{", "try", "{", "trace(\"body\");", "}// end try", "catch (e:Error)", "{",
          "trace(\"caught\");", "continue;", "}// end catch", "}// end while", "trace(\"end\");", "return;"}},
        {"ending an if inside a while",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             a.br(0x10, "AFTER").label("L").op(0x09);
             // With the if ending at the loop's test, a false param2 goes straight there. The
             // expected text writes this as an early continue on !param2, after which the try no
             // longer needs an if around it.
             a.op(0xD2).br(0x12, "AFTER");
             tryHere();
             a.label("AFTER").op(0xD1).br(0x11, "L");
             Trace(t, a, "end");
             a.op(0x47);
         },
         {"while (param1)", "{", "if (!param2)", "{", "continue;", "}// end if", "try", "{", "trace(\"body\");",
          "}// end try", "catch (e:Error)", "{", "trace(\"caught\");", "continue;", "}// end catch", "}// end while",
          "trace(\"end\");", "return;"}},
        {"in a case of a chain of tests",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             // The bodies come first and the strict comparisons with 1 and 2 after them, each
             // branching back on a match. It is expected as an if and an else if on _loc_3, with
             // the try, its catch and trace("after") in the first.
             a.op(0xD1).op(0x73).op(0xD7);  // the value, as an int, in register 3
             a.br(0x10, "CMP").label("C1").op(0x09);
             tryHere();
             a.label("AFTER");
             Trace(t, a, "after");
             a.br(0x10, "END").label("C2").op(0x09);
             Trace(t, a, "two");
             a.br(0x10, "END").label("CMP");
             a.op(0x24).u8(1).op(0xD3).br(0x19, "C1");
             a.op(0x24).u8(2).op(0xD3).br(0x19, "C2");
             a.label("END");
             Trace(t, a, "end");
             a.op(0x47);
         },
         with({"var _loc_3:int = param1;", "if (_loc_3 === 1)", "{"},
              {"trace(\"after\");", "}", "else if (_loc_3 === 2)", "{", "trace(\"two\");", "}// end else if",
               "trace(\"end\");", "return;"})},
        {"ending an if before the return",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             Trace(t, a, "start");
             // AFTER holds nothing but the return. The if ends right before it, and the return has
             // to be printed once, after the bracket, rather than again in the catch or in the if.
             a.op(0xD1).br(0x12, "AFTER");
             Trace(t, a, "then");
             tryHere();
             a.label("AFTER").op(0x47);
         },
         with({"trace(\"start\");", "if (param1)", "{", "trace(\"then\");"}, {"}// end if", "return;"})},
        {"inside a while",
         [](abcsrc::Tables& t, Asm& a, const std::function<void()>& tryHere) {
             // Unlike the loops above, AFTER and the test C are different places with a trace
             // between them. The handler's way back leads to that trace and not to the test, so no
             // continue is expected in the catch.
             a.br(0x10, "C").label("L").op(0x09);
             tryHere();
             a.label("AFTER");
             Trace(t, a, "after");
             a.label("C").op(0xD1).br(0x11, "L");
             Trace(t, a, "end");
             a.op(0x47);
         },
         with({"while (param1)", "{"}, {"trace(\"after\");", "}// end while", "trace(\"end\");", "return;"})},
    };
    for (const Case& c : cases) {
        abcsrc::Tables t;
        Asm a;
        size_t from = 0, to = 0;
        // The callback marks the protected range while the case writes the code around it, so from
        // and to have their values once around returns. It must be called exactly once: a second
        // call would overwrite them, and no call would leave both at 0.
        c.around(t, a, [&] {
            from = a.pos();
            Trace(t, a, "body");
            to = a.pos();
            a.br(0x10, "AFTER");
        });
        // The handler starts right where the surrounding code stopped. Each case has ended in a
        // return, so nothing runs into the handler; it is entered by an exception alone.
        const size_t target = a.pos();
        a.op(0xD0).op(0x30).op(0x5A).u30(0).op(0x2A).op(0x63).u30(3).op(0x2A).op(0x30).op(0x2B).op(0x6D).u30(1);
        Trace(t, a, "caught");
        // After the scope is popped and register 3 killed, the handler jumps back to AFTER, the
        // same place the end of the try jumps to. That common target is what ties the handler to
        // the block of its try.
        a.op(0x1D).op(0x08).u30(3).br(0x10, "AFTER");
        const std::string out =
            BodyText(t, a.Build(), 2, 4, {}, {abcsrc::CatchRecord(t, from, to, target, "e")});
        ExpectSource(out);
        EXPECT_EQ(Lines(out), c.expected) << c.name << "\n" << out;
    }
}

}  // namespace
