// The decompiler behind the reader's action segments: registration, the one mapping of a
// segment onto the decompiler, and the text laid out for each kind of segment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "tests/decompiler/abc_source_fixture.h"
#include "../swf/swf_fixtures.h"
#include "as2_builder.h"
#include "flow_source.h"
#include "decompiler/segmentfront.h"
#include "abc_blocks.h"
#include "swf_action_blocks.h"

namespace {

using as2test::As2;
using as2test::PushValues;
using swftest::Body;

swftest::Bytes Cat(std::initializer_list<swftest::Bytes> parts) {
    swftest::Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// DoAction: function h(a, b) { trace (x); } then stop (); a sprite 3 with a DoInitAction
// (gotoAndStop(5);).
swftest::Bytes MovieWithActions() {
    const swftest::Bytes body = As2().Var("x").Op(0x26).bytes();
    const swftest::Bytes doAction =
        Cat({As2().DefineFunction("h", {"a", "b"}, static_cast<uint16_t>(body.size())).bytes(), body, {0x07, 0x00}});
    const swftest::Bytes init = Cat({As2().Rec(0x81, {4, 0}).bytes(), {0x00}});
    return swftest::Movie({{12, doAction},
                           {39, Body().U16(3).U16(1).Raw({0x40, 0x00, 0x00, 0x00}).Get()},
                           {59, Body().U16(3).Raw(init).Get()},
                           {1, {}}});
}

}  // namespace

TEST(SegmentFront, ReaderSegmentsDecompileOnlyOnceRegistered) {
    const swftest::Bytes file = MovieWithActions();
    CSWFParse p;
    ASSERT_TRUE(swftest::Parse(p, file));
    ASSERT_EQ(p.Root().frames.size(), 1u);
    ASSERT_EQ(p.Root().frames[0]->actions.size(), 1u);
    CSWFActionSegment& frame = *p.Root().frames[0]->actions[0];
    CSWFTag* spriteTag = p.FindCharacter(3);
    auto* sprite = dynamic_cast<CSWFSpriteTag*>(spriteTag);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(sprite->actions.size(), 1u);
    CSWFActionSegment& init = *sprite->actions[0];

    // The mapping carries every field the decompiler reads.
    const ActionBytes b = ActionBytesOf(init);
    EXPECT_EQ(b.data, init.Bytes());
    EXPECT_EQ(b.size, init.Length());
    EXPECT_EQ(b.version, 10u);
    EXPECT_EQ(b.kind, CSWFActionSegment::kInitAction);
    EXPECT_EQ(b.option, 0);

    SetActionDecompiler(nullptr);
    EXPECT_EQ(frame.Decompile(1, 0, 4), "");
    RegisterActionDecompiler();
    RegisterActionDecompiler();  // again: harmless
    EXPECT_EQ(frame.Decompile(1, 0, 4),
              "function h(a, b)\r\n{\r\n    trace (x);\r\n} // End of the function\r\nstop ();\r\n");
    EXPECT_EQ(frame.Decompile(0, 1, 2), "function h(a, b) {\r\n  trace (x);\r\n}\r\nstop ();\r\n");
    EXPECT_EQ(init.Decompile(1, 0, 4),
              "// [Initial MovieClip Action of sprite 3]\r\n#initclip 1\r\ngotoAndStop(5);\r\n#endinitclip\r\n");
    frame.skip = true;
    EXPECT_EQ(frame.Decompile(1, 0, 4), "");
    frame.skip = false;
    EXPECT_NE(ListSegment(frame, false).find("\t_stop\r\n"), std::string::npos);
    EXPECT_GT(ListSegment(frame, true).size(), ListSegment(frame, false).size());  // with the record bytes
}

TEST(SegmentFront, HandlerHeadersByKind) {
    RegisterActionDecompiler();
    const uint8_t stop[] = {0x07, 0x00};
    const struct {
        uint8_t kind;
        uint32_t flags;
        uint8_t option;
        int32_t sprite;
        const char* want;
    } cases[] = {
        {CSWFActionSegment::kButtonCondition, 0, 0, -1, "on (release)\r\n{\r\n    stop ();\r\n}\r\n"},
        {CSWFActionSegment::kButtonCondition, 0x1A0C, 0, -1,
         "on (press, release, keyPress \"<Enter>\")\r\n{\r\n    stop ();\r\n}\r\n"},
        {CSWFActionSegment::kClipEvent, 0x40000, 0, -1, "onClipEvent (construct)\r\n{\r\n    stop ();\r\n}\r\n"},
        {CSWFActionSegment::kClipEvent, 0x3, 0, 4,
         "// [onClipEvent of sprite 4 in frame 3]\r\nonClipEvent (load, enterFrame)\r\n{\r\n    stop ();\r\n}\r\n"},
        {CSWFActionSegment::kClipEvent, 0x20400, 65, -1, "on (press, keyPress \"A\")\r\n{\r\n    stop ();\r\n}\r\n"},
        {CSWFActionSegment::kInitAction, 0, 2, -1, "#initclip 3\r\nstop ();\r\n#endinitclip\r\n"},
        {CSWFActionSegment::kFrameAction, 0, 0, -1, "stop ();\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        CSWFActionSegment s(stop, sizeof stop, 8, c.kind, c.flags, nullptr, 0, c.option);
        if (c.sprite >= 0) s.SetSpriteAndFrame(static_cast<uint16_t>(c.sprite), 2);
        EXPECT_EQ(s.Decompile(1, 0, 4), c.want);
    }
    // No bytes: no header either.
    CSWFActionSegment empty(nullptr, 0, 8, CSWFActionSegment::kButtonCondition, 0, nullptr, 0, 0);
    EXPECT_EQ(empty.Decompile(1, 0, 4), "");
}

namespace {

bool IdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The names a script source declares with "function name (" (also "function get name (").
std::vector<std::string> DeclaredFunctions(const std::string& as) {
    std::vector<std::string> out;
    auto space = [&](size_t& i) {
        while (i < as.size() && (as[i] == ' ' || as[i] == '\t' || as[i] == '\r' || as[i] == '\n')) ++i;
    };
    auto word = [&](size_t& i) {
        const size_t from = i;
        while (i < as.size() && IdChar(as[i])) ++i;
        return as.substr(from, i - from);
    };
    for (size_t at = as.find("function"); at != std::string::npos; at = as.find("function", at + 8)) {
        if ((at > 0 && IdChar(as[at - 1])) || (at + 8 < as.size() && IdChar(as[at + 8]))) continue;
        size_t i = at + 8;
        space(i);
        std::string name = word(i);
        if (name == "get" || name == "set") {
            size_t j = i;
            space(j);
            if (j > i) {
                const std::string accessor = word(j);
                if (!accessor.empty()) {
                    name = accessor;
                    i = j;
                }
            }
        }
        space(i);
        if (!name.empty() && !(name[0] >= '0' && name[0] <= '9') && i < as.size() && as[i] == '(') out.push_back(name);
    }
    return out;
}

// The string literals of a script source that are plain ASCII without escapes (quoted with " or
// '), outside comments; empty ones are left out.
std::vector<std::string> PlainStringLiterals(const std::string& as) {
    std::vector<std::string> out;
    for (size_t i = 0; i < as.size(); ++i) {
        const char c = as[i];
        if (c == '/' && i + 1 < as.size() && as[i + 1] == '/') {
            while (i < as.size() && as[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < as.size() && as[i + 1] == '*') {
            const size_t end = as.find("*/", i + 2);
            i = end == std::string::npos ? as.size() : end + 1;
        } else if (c == '"' || c == '\'') {
            size_t j = i + 1;
            bool plain = true;
            for (; j < as.size() && as[j] != c && as[j] != '\n'; ++j) {
                if (as[j] == '\\') {
                    plain = false;
                    ++j;
                } else if (static_cast<unsigned char>(as[j]) < 0x20 || static_cast<unsigned char>(as[j]) > 0x7E) {
                    plain = false;
                }
            }
            if (j < as.size() && as[j] == c && plain && j > i + 1) out.push_back(as.substr(i + 1, j - i - 1));
            i = j;
        }
    }
    return out;
}

}  // namespace

TEST(SegmentFront, PlainStringLiteralsOfASource) {
    EXPECT_EQ(PlainStringLiterals("trace(\"a b\"); // \"not\"\n/* 'no' */ x = 'it\\'s'; y = '\"q\"' + \"\" + \"caf\xc3\xa9\";"),
              (std::vector<std::string>{"a b", "\"q\""}));
}

TEST(SegmentFront, DumpsThroughTheSegmentAndNamesKeys) {
    const uint8_t stop[] = {0x96, 0x04, 0x00, 0x00, 'h', 'i', 0x00, 0x26, 0x07, 0x00};
    CSWFActionSegment s(stop, sizeof stop, 8, CSWFActionSegment::kFrameAction, 0, nullptr, 0, 0);
    SetActionLister(nullptr);
    EXPECT_EQ(s.DumpActions(), "");
    RegisterActionDecompiler();
    const std::string listing = s.DumpActions();
    EXPECT_NE(listing.find("\t_trace\r\n\t_stop\r\n"), std::string::npos) << listing;
    EXPECT_EQ(listing, ListSegment(s, false));
    const std::string bytes = s.DumpActionBytes();
    EXPECT_EQ(bytes, ListSegment(s, true));
    EXPECT_GT(bytes.size(), listing.size());
    s.skip = true;
    EXPECT_EQ(s.DumpActionBytes(), "");
    s.skip = false;
    // Decompile after a dump starts from an empty text.
    EXPECT_EQ(s.Decompile(1, 0, 4), "trace (\"hi\");\r\nstop ();\r\n");

    // An ABC block handed over as a segment: its dump, one tab-led line per section.
    const std::vector<uint8_t> abc = {16, 0, 46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    CSWFActionSegment a(abc.data(), static_cast<uint32_t>(abc.size()), 72, CSWFActionSegment::kFrameAction, 0,
                        nullptr, 0, 0, 2);
    const std::string dump = a.DumpActions();
    EXPECT_EQ(dump.rfind("\t\r\n///////////////////\r\n// Action Info   //", 0), 0u) << dump;
    EXPECT_NE(dump.find("// Constant Pool //"), std::string::npos);
    // Its source: the writer's text led by a tab, the block being whole and empty.
    EXPECT_EQ(a.Decompile(1, 0, 4), "\t//script count: 0\r\n\r\n\r\n");

    const struct {
        uint32_t code;
        const char* name;
    } keys[] = {{1, "<Left>"}, {2, "<Right>"}, {3, "<Home>"}, {4, "<End>"}, {5, "<Insert>"}, {6, "<Delete>"},
                {8, "<Backspace>"}, {13, "<Enter>"}, {14, "<Up>"}, {15, "<Down>"}, {16, "<PageUp>"},
                {17, "<PageDown>"}, {18, "<Tab>"}, {19, "<Escape>"}, {32, "<Space>"}, {34, "\\\""},
                {92, "\\\\"}, {65, "A"}, {7, "\x07"}, {0, ""}, {0xE9, "\xC3\xA9"}, {0x80, "\xE2\x82\xAC"}};
    for (const auto& k : keys) {
        EXPECT_EQ(CSWFActionSegment::KeyName(k.code), k.name) << k.code;
        EXPECT_EQ(CSWFActionSegment::KeyName(k.code), k.name);
    }

    const struct {
        const char* text;
        int32_t occurrence;
        int32_t want;
    } markers[] = {
        {"x = @%@function ()@%@12@%@;", 0, 12},
        {"f(@%@function ()@%@0@%@, @%@function (a)@%@3@%@)", 1, 3},
        {"f(@%@function ()@%@0@%@)", 1, -1},
        {"@%@function ()@%@@%@", 0, -1},
        {"@%@function ()@%@1x@%@", 0, -1},
        {"@%@function ()@%@7", 0, -1},
        {"no marker", 0, -1},
        {"@%@h@%@2@%@", -1, -1},
    };
    for (const auto& m : markers) {
        EXPECT_EQ(CSWFActionSegment::MarkerIndex(m.text, m.occurrence), m.want) << m.text;
    }
}

TEST(SegmentFront, DeepNestingIndentsToABoundAndBalances) {
    // depth nested if blocks: if (v) { if (v) { ... stop (); } }. Past 32 levels lines indent
    // no further (the text stays linear in the lines it prints), and the braces still balance
    // however deep (levels are not counted in a byte).
    RegisterActionDecompiler();
    for (const int depth : {20, 300, 1100}) {
        swftest::Bytes code;
        for (int i = 0; i < depth; ++i) {
            // The body after this if is the rest: (depth - i - 1) more ifs and the stop.
            const int rest = (depth - i - 1) * 13 + 1;
            const swftest::Bytes head = As2().Var("v").Op(0x12).If(static_cast<int16_t>(rest)).bytes();
            code.insert(code.end(), head.begin(), head.end());
        }
        code.push_back(0x07);
        code.push_back(0x00);
        CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0,
                            nullptr, 0, 0);
        const size_t indent = 2 * static_cast<size_t>(std::min(depth, 32));
        for (const uint32_t brace : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(depth) + " " + std::to_string(brace));
            const std::string text = s.Decompile(1, brace, 2);
            EXPECT_TRUE(abcsrc::BalancedBraces(text));
            EXPECT_NE(text.find("\r\n" + std::string(indent, ' ') + "stop ();\r\n"), std::string::npos)
                << text.substr(0, 400);
            EXPECT_EQ(text.find(std::string(indent + 1, ' ')), std::string::npos);
            EXPECT_EQ(text.rfind("} // end if\r\n"), text.size() - 13) << text.substr(text.size() - 200);
        }
    }
}

TEST(SegmentFront, AnonymousFunctionMarkersInStringsEnd) {
    // Function 0 traces a string naming function 1 four times and function 1 one naming function 0:
    // each body is written once, a marker met again prints as it stands.
    RegisterActionDecompiler();
    std::string m0, m1;
    for (int i = 0; i < 4; ++i) {
        m0 += "@%@function ()@%@0@%@";
        m1 += "@%@function ()@%@1@%@";
    }
    const swftest::Bytes f0 = As2().PushStr(m1).Op(0x26).bytes();
    const swftest::Bytes f1 = As2().PushStr(m0).Op(0x26).bytes();
    swftest::Bytes code = Cat({As2().PushStr("a").DefineFunction("", {}, static_cast<uint16_t>(f0.size())).bytes(), f0,
                               As2().Op(0x1D).PushStr("b").DefineFunction("", {}, static_cast<uint16_t>(f1.size())).bytes(),
                               f1, As2().Op(0x1D).bytes(), {0x00}});
    CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0,
                        nullptr, 0, 0);
    const std::string text = s.Decompile(1, 0, 4);
    EXPECT_LT(text.size(), 2000u) << text;
    size_t traces = 0;
    for (size_t at = text.find("trace ("); at != std::string::npos; at = text.find("trace (", at + 1)) ++traces;
    EXPECT_EQ(traces, 2u) << text;
    EXPECT_NE(text.find("a = function ()"), std::string::npos) << text;
}

TEST(SegmentFront, FunctionKeptInARegisterIsNamedWhereItIsUsedAgain) {
    // A class as one compiler writes it: the constructor goes to _global.Test through register 0,
    // which then gives the prototype, the static method main and an alias. A second function is
    // kept in register 2 and stored twice.
    RegisterActionDecompiler();
    const swftest::Bytes mainBody = As2().PushStr("hi").Op(0x26).bytes();
    const swftest::Bytes fBody = As2().PushStr("f").Op(0x26).bytes();
    As2 a;
    a.Var("_global").PushStr("Test").DefineFunction2("", {}, 0, 0).StoreRegister(0).Op(0x4F);
    a.Push(PushValues().Reg(0).Str("prototype")).Op(0x4E).StoreRegister(1).Op(0x17);
    a.Push(PushValues().Reg(0).Str("main")).DefineFunction2("", {}, 0, static_cast<uint16_t>(mainBody.size()));
    a.Raw(mainBody).Op(0x4F);
    a.Var("_global").PushStr("Alias").Push(PushValues().Reg(0)).Op(0x4F);
    a.Var("a").PushStr("f").DefineFunction("", {}, static_cast<uint16_t>(fBody.size())).Raw(fBody);
    a.StoreRegister(2).Op(0x4F);
    a.Var("b").PushStr("f").Push(PushValues().Reg(2)).Op(0x4F).Op(0x00);
    const swftest::Bytes code = a.bytes();
    CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0,
                        nullptr, 0, 0);
    EXPECT_EQ(s.Decompile(1, 0, 4),
              "_global.Test = function ()\r\n{\r\n};\r\n"
              "var _loc1 = _global.Test.prototype;\r\n"
              "_global.Test.main = function ()\r\n{\r\n    trace (\"hi\");\r\n};\r\n"
              "_global.Alias = _global.Test;\r\n"
              "var _loc2 = function ()\r\n{\r\n    trace (\"f\");\r\n};\r\n"
              "a.f = _loc2;\r\n"
              "b.f = _loc2;\r\n");
}

TEST(SegmentFront, AJumpNoStructureTakesStaysVisible) {
    // stop (); a jump over play () that no loop or if takes; nextFrame (). The code the jump skips
    // must not read as if it ran: the block is a loop over a state variable, the jump a store of
    // the state, and play () a case that no state names.
    RegisterActionDecompiler();
    const swftest::Bytes code = Cat({As2().Op(0x07).Jump(1).Op(0x06).Op(0x04).bytes(), {0x00}});
    CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0,
                        nullptr, 0, 0);
    EXPECT_EQ(s.Decompile(1, 0, 4),
              "var _loc_state = 0;\r\nwhile (true)\r\n{\r\n    switch (_loc_state)\r\n    {\r\n"
              "        case 0:\r\n        {\r\n            stop ();\r\n            _loc_state = 2;\r\n            continue;\r\n"
              "        } \r\n        case 1:\r\n        {\r\n            play ();\r\n        } \r\n"
              "        case 2:\r\n        {\r\n            nextFrame ();\r\n        } \r\n    } // End of switch\r\n"
              "    break;\r\n} // end while\r\n");
}

// Flow no pass places, written as a loop over a state variable: the printed text, run with the
// variables it reads set, traces what the code does.
TEST(SegmentFront, FlowNoPassPlacesRunsAsTheCodeDoes) {
    RegisterActionDecompiler();
    using as2test::Labels;
    struct Case {
        const char* name;
        as2test::Program program;
        // The variables set before the text runs, and what it must trace then.
        std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    };
    auto trace = [](As2& a, int v) { a.PushInt(v).Op(0x26); };
    const Case cases[] = {
        {"a jump out of two ifs past the code after them",
         [&](As2& a, Labels& l) {
             // if (a) goto E; if (b) goto E2; trace(1); goto X; E2: trace(2); E: trace(3); X: trace(4);
             a.Var("a").If(l.To("E", a)).Var("b").If(l.To("E2", a));
             trace(a, 1);
             a.Jump(l.To("X", a));
             l.Mark("E2", a);
             trace(a, 2);
             l.Mark("E", a);
             trace(a, 3);
             l.Mark("X", a);
             trace(a, 4);
         },
         {{"a = 0; b = 0;", {"1", "4"}}, {"a = 0; b = 1;", {"2", "3", "4"}}, {"a = 1; b = 0;", {"3", "4"}}}},
        {"a loop entered at two places",
         [&](As2& a, Labels& l) {
             // i = 0; if (a) goto MID; TOP: trace(1); MID: trace(2); i = i + 1; if (i < 3) goto TOP;
             a.PushStr("i").PushInt(0).Op(0x1D);
             a.Var("a").If(l.To("MID", a));
             l.Mark("TOP", a);
             trace(a, 1);
             l.Mark("MID", a);
             trace(a, 2);
             a.PushStr("i").Var("i").PushInt(1).Op(0x47).Op(0x1D);
             a.Var("i").PushInt(3).Op(0x48).If(l.To("TOP", a));
         },
         {{"a = 0;", {"1", "2", "1", "2", "1", "2"}}, {"a = 1;", {"2", "1", "2", "1", "2"}}}},
    };
    for (const Case& c : cases) {
        const swftest::Bytes code = Cat({as2test::Assemble(c.program), {0x00}});
        CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, CSWFActionSegment::kFrameAction, 0,
                            nullptr, 0, 0);
        const std::string text = s.Decompile(1, 0, 4);
        EXPECT_EQ(text.find("unstructured"), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.find("goto"), std::string::npos) << c.name << "\n" << text;
        for (const auto& [prelude, traced] : c.runs) {
            std::string error;
            const auto program = flow::ParseSource(prelude + "\n" + text, error);
            ASSERT_TRUE(program) << c.name << ": " << error << "\n" << text;
            const flow::Run run = flow::RunSource(*program, flow::Value(), flow::Value());
            EXPECT_EQ(run.traced, traced) << c.name << " with " << prelude << "\n" << text;
            EXPECT_EQ(run.ended, "return undefined") << c.name << " with " << prelude << "\n" << text;
        }
    }
}

TEST(SegmentFront, CorpusTextsBalanceAndHoldTheSourceNamesAndStrings) {
    const auto files = swfblocks::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "no SWF corpus";
    RegisterActionDecompiler();
    const std::map<std::string, uint8_t> kinds = {{"DoAction", CSWFActionSegment::kFrameAction},
                                                  {"DoInitAction", CSWFActionSegment::kInitAction},
                                                  {"Button", CSWFActionSegment::kButtonCondition},
                                                  {"ClipEvent", CSWFActionSegment::kClipEvent}};
    size_t blocks = 0, sources = 0, names = 0, literals = 0;
    std::vector<std::string> missing, missingLiterals;
    for (const auto& path : files) {
        std::string all;
        const auto actionBlocks = swfblocks::FromFile(path);
        for (const swfblocks::ActionBlock& block : actionBlocks) {
            CSWFActionSegment s(block.bytes.data(), static_cast<uint32_t>(block.bytes.size()), block.version,
                                kinds.at(block.kind), 0, nullptr, 0, 0);
            for (const uint32_t brace : {0u, 1u}) {
                const std::string& text = s.Decompile(1, brace, 4);
                EXPECT_TRUE(abcsrc::BalancedBraces(text)) << path.filename() << " " << block.kind << "\n" << text;
                if (brace == 0) all += text;
            }
            ++blocks;
        }
        // Sources of ActionScript 3 movies, and of movies whose code sits in other files, are not
        // compared.
        if (actionBlocks.empty() || !abcblocks::FromFile(path).empty()) continue;
        std::filesystem::path source = path;
        source.replace_extension(".as");
        std::ifstream in(source, std::ios::binary);
        if (!in) continue;
        ++sources;
        const std::string as((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // These sources also hold the code of other movies (the children they load, or a build
        // of a different file), so some of their names and strings are in no block of this one.
        static const std::set<std::string> sharedSources = {
            "avm1__global_swf5_6_7_8_9__child9.swf",
            "avm1__interface_implements_op__shim.swf",
            "avm1__movieclip_invalid_get_bounds_1__8L8LParent7L7.swf",
            "avm1__movieclip_invalid_get_bounds_1__8LParent7L7.swf",
            "avm1__movieclip_invalid_get_bounds_1__Child7.swf",
            "avm1__movieclip_invalid_get_bounds_6__Parent7LB8.swf",
            "avm1__movieclip_invalid_get_bounds_7__BoundsChild8TestingThis.swf",
        };
        if (sharedSources.count(path.filename().string()) != 0) continue;
        for (const std::string& name : DeclaredFunctions(as)) {
            ++names;
            if (all.find(name) == std::string::npos) missing.push_back(path.filename().string() + ": " + name);
        }
        for (const std::string& literal : PlainStringLiterals(as)) {
            ++literals;
            // The text writes a quote inside a string after a backslash.
            std::string printed;
            for (const char c : literal) {
                if (c == '"' || c == '\'') printed += '\\';
                printed += c;
            }
            if (all.find(printed) == std::string::npos) {
                missingLiterals.push_back(path.filename().string() + ": \"" + literal + "\"");
            }
        }
    }
    std::printf("%zu blocks, %zu sources, %zu declared names, %zu missing; %zu literals, %zu missing\n", blocks,
                sources, names, missing.size(), literals, missingLiterals.size());
    for (const auto& m : missing) std::printf("  missing %s\n", m.c_str());
    for (const auto& m : missingLiterals) std::printf("  missing literal %s\n", m.c_str());
    EXPECT_GT(blocks, 0u);
    EXPECT_TRUE(missing.empty());
    EXPECT_TRUE(missingLiterals.empty());
}

namespace {

// A hostile block decompiled through a segment (a button condition: header, footer and a first
// level) with both option sets: the text stays within a bound, and its braces balance. (The fuzz
// target runs every kind.)
void DecompileHostile(const std::string& name, const as2test::Bytes& code, size_t maxText) {
    RegisterActionDecompiler();
    for (const uint8_t kind : {2}) {
        CSWFActionSegment s(code.data(), static_cast<uint32_t>(code.size()), 8, kind, kind == 3 ? 0x1 : 0, nullptr, 0, 0);
        for (const auto& [endComment, brace, indent] : {std::tuple{1, 0u, 4u}, std::tuple{0, 1u, 2u}}) {
            SCOPED_TRACE(name + " kind " + std::to_string(kind) + " brace " + std::to_string(brace));
            const std::string& text = s.Decompile(static_cast<uint8_t>(endComment), brace, indent);
            EXPECT_FALSE(text.empty());
            EXPECT_LE(text.size(), maxText);
            EXPECT_TRUE(abcsrc::BalancedBraces(text)) << text.substr(0, 2000);
        }
    }
}

}  // namespace

// Nesting deeper than any real block: 10,000 blocks each claiming more bytes than are left, of
// every block-opening kind that carries a size. Lines indent at most 32 levels, so the text
// stays within a few hundred bytes a line.
TEST(SegmentFront, TenThousandNestedBlocksEnd) {
    const int depth = 10000;
    As2 with, functions, functions2, ifs;
    for (int i = 0; i < depth; ++i) {
        with.Var("o").Rec(0x94, {0xFF, 0xFF});
        functions.DefineFunction("f", {}, 0xFFFF);
        functions2.DefineFunction2("g", {}, 0, 0xFFFF);
        ifs.Var("v").If(32767);  // each body reaches past the next one's end
    }
    for (As2* a : {&with, &functions, &functions2, &ifs}) a->Op(0x07).Op(0x00);
    DecompileHostile("with", with.bytes(), 128u << 20);
    DecompileHostile("function", functions.bytes(), 128u << 20);
    DecompileHostile("function2", functions2.bytes(), 128u << 20);
    DecompileHostile("if", ifs.bytes(), 128u << 20);
}

// One function bound to a name of each length around the limit and read back from its register
// 10,000 times: it is written once, each later use prints the name (or, past the limit, its
// head), and the text grows by the use, not by the body.
TEST(SegmentFront, FunctionReadBackTenThousandTimesStaysBounded) {
    for (const size_t nameLength : {CSWFActionDecompiler::kMaxBoundName, CSWFActionDecompiler::kMaxBoundName + 1}) {
        const swftest::Bytes body = As2().PushStr(std::string(2000, 'b')).Op(0x26).bytes();
        As2 a;
        a.PushStr(std::string(nameLength, 'n')).DefineFunction("", {"p"}, static_cast<uint16_t>(body.size()));
        a.Raw(body).StoreRegister(0).Op(0x1D);
        // Each use pushes the register with a number it pops again (a lone register push right
        // after the assignment would read as the assignment itself).
        for (int i = 0; i < 10000; ++i) a.Push(PushValues().Reg(0).Int(1)).Op(0x17).Op(0x26);
        a.Op(0x00);
        DecompileHostile("bound name " + std::to_string(nameLength), a.bytes(), (nameLength + 32) * 10000 + 64000);
        CSWFActionSegment s(a.bytes().data(), static_cast<uint32_t>(a.size()), 8, CSWFActionSegment::kFrameAction, 0,
                            nullptr, 0, 0);
        const std::string& text = s.Decompile(1, 0, 4);
        EXPECT_EQ(text.find("@%@"), std::string::npos);
        EXPECT_EQ(text.find(std::string(2000, 'b')), text.rfind(std::string(2000, 'b')));
        const std::string use = nameLength <= CSWFActionDecompiler::kMaxBoundName ? "trace (" + std::string(nameLength, 'n') + ");"
                                                                                   : std::string("trace (function (p));");
        EXPECT_NE(text.find(use), std::string::npos) << text.substr(0, 3000);
    }
}

// A switch of 65,535 cases, and the same chain with every test jumping to one far body.
TEST(SegmentFront, SixtyFiveThousandCaseChainsEnd) {
    const int cases = 65535;
    As2 next, far;
    next.Var("x").StoreRegister(0).Op(0x17);
    far.Var("x").StoreRegister(0).Op(0x17);
    for (int i = 0; i < cases; ++i) {
        next.Push(PushValues().Reg(0)).PushInt(i).Op(0x66).If(0);
        far.Push(PushValues().Reg(0)).PushInt(i).Op(0x66).If(32767);
    }
    next.Jump(0).Op(0x07).Op(0x00);
    far.Jump(0).Op(0x07).Op(0x00);
    DecompileHostile("next", next.bytes(), 256u << 20);
    DecompileHostile("far", far.bytes(), 256u << 20);
}

namespace {

// The blocks the layout opens and closes, line by line: a line ending in "{" opens one, a line
// starting with "}" closes one. Names read from hostile bytes can hold quotes, braces and "//"
// anywhere, which a check of every character would take for strings, blocks and comments.
bool BalancedBlockLines(const std::string& text) {
    long depth = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        if (!line.empty() && line.front() == '}' && --depth < 0) return false;
        if (!line.empty() && line.back() == '{') ++depth;
        at = end + 2;
    }
    return depth == 0;
}

}  // namespace

// Every seed of the decompiler's fuzz target, through a segment of every kind with both option
// sets: the blocks of the text balance.
TEST(SegmentFront, FuzzSeedTextsBalance) {
    RegisterActionDecompiler();
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz/corpus/as2";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() < 2) continue;
        ++seeds;
        for (const uint8_t kind : {1, 2, 3, 4}) {
            CSWFActionSegment s(data.data() + 1, static_cast<uint32_t>(data.size() - 1), data[0], kind, 0x1A0C,
                                nullptr, 0, 65);
            for (const auto& [endComment, brace, indent] : {std::tuple{1, 0u, 4u}, std::tuple{0, 1u, 2u}}) {
                const std::string& text = s.Decompile(static_cast<uint8_t>(endComment), brace, indent);
                EXPECT_TRUE(BalancedBlockLines(text)) << entry.path().filename() << " kind " << int{kind} << "\n"
                                                      << text.substr(0, 4000);
            }
        }
    }
    EXPECT_GT(seeds, 50u);
}

// The fuzz findings whose jumps nest blocks a thousand levels deep: their text balances and no
// line indents past 32 levels, so the text grows with its lines, not with lines times depth (it
// was 40 MB for a block of 46 KB at 4 spaces a level).
TEST(SegmentFront, DeepFuzzFindingsIndentToTheBound) {
    RegisterActionDecompiler();
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_CORPUS_DIR).parent_path() / "fuzz-findings";
    size_t found = 0;
    for (const char* name : {"7/as2-slow-1", "2/as2-1"}) {
        std::ifstream in(dir / name, std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (data.size() < 2) continue;
        ++found;
        CSWFActionSegment s(data.data() + 1, static_cast<uint32_t>(data.size() - 1), data[0],
                            CSWFActionSegment::kFrameAction, 0, nullptr, 0, 0);
        for (const auto& [endComment, brace, indent] : {std::tuple{1, 0u, 4u}, std::tuple{0, 1u, 2u}}) {
            const std::string& text = s.Decompile(static_cast<uint8_t>(endComment), brace, indent);
            EXPECT_TRUE(BalancedBlockLines(text)) << name;
            size_t lines = 0, deepest = 0;
            for (size_t at = 0; at < text.size();) {
                size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                const size_t spaces = text.find_first_not_of(' ', at) - at;
                deepest = std::max(deepest, std::min(spaces, end - at));
                ++lines;
                at = end + 1;
            }
            EXPECT_EQ(deepest, 32 * indent) << name;  // they reach the bound
            EXPECT_LT(text.size(), lines * (32 * indent + 256)) << name;
        }
    }
    if (found == 0) GTEST_SKIP() << "no fuzz findings";
}
