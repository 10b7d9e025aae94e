// The action object: its record in the current and the version-1.0 layout, source text built
// from old action-tag lists, copies, and damaged records.
#include "timeline/action.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "model/binstream.h"
#include "model/codepage.h"
#include "platform/errors.h"
#include "swf/actionsegment.h"
#include "timeline/timeline.h"
#include "../decompiler/as2_builder.h"
#include "timeline_bytes.h"

using namespace timelinetest;

namespace {

std::vector<uint8_t> Written(kepAction& a) {
    oBinStream out;
    a.Write(out);
    return out.ToVector();
}

// A stand-in decompiler: the text names the record's first byte, and a byte 0xC1 reports a class.
void FakeDecompiler(CSWFActionSegment& s) {
    s.Text() = "T" + std::to_string(s.Length() ? s.Bytes()[0] : 0) + ";";
    if (s.Length() && s.Bytes()[0] == 0xC1) s.SetClass(true, "Foo");
}
void ThrowingDecompiler(CSWFActionSegment&) { throw std::runtime_error("bad byte code"); }

struct ScopedDecompiler {
    explicit ScopedDecompiler(ActionDecompileHook h) { SetActionDecompiler(h); }
    ~ScopedDecompiler() { SetActionDecompiler(nullptr); }
};

// The version-1.0 record of an action: base record, kind, version, records, model lists.
Bytes Record10(const std::vector<std::vector<uint8_t>>& records, bool withPlayList, uint32_t swfVersion = 6) {
    Bytes b;
    b.baseRecord10().u8(1).u32(swfVersion).u32(uint32_t(records.size()));
    for (const auto& r : records) b.block(r).u32(0).u8(0).u8(0);
    if (withPlayList) {
        b.u32(1);
        b.u32(1).u8(CSWFActionTag::kPlay).u32(0);  // one child: play
        b.i32(1).u8(0).u32(0);                     // frame handler, no key, no events
    } else {
        b.u32(0);
    }
    return b;
}

}  // namespace

TEST(Action, NewActionRecordTail) {
    kepAction a;
    const auto bytes = Written(a);
    // kind 1, version 6, no records, no lists, from-model 1, defines-class 0, empty source.
    const auto tail = Bytes().u8(1).u32(6).u32(0).u32(0).u8(1).u8(0).u32(0).b;
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - static_cast<long>(tail.size())));
}

TEST(Action, FullActionRoundTripsAndCopies) {
    kepAction a;
    a.kind = kepAction::kButton;
    a.swfVersion = 8;
    a.records = {{{0x96, 0x00, 0x07, 0x00}, 0x0008, 0, false}, {{}, 0x4000, 65, true}};
    auto list = std::make_unique<CSWFActionList>();
    list->eventKind = 2;
    list->events = {2};
    list->InsertChild(std::make_unique<CActionStop>());
    a.modelLists.push_back(std::move(list));
    a.source = "on (release) {\n  stop();\n}\n\u00e9";
    a.fromModel = false;
    a.definesClass = true;
    a.name = "act";
    const auto bytes = Written(a);

    kepAction b;
    auto in = Reader(bytes);
    b.Read(in);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.swfVersion, 8u);
    EXPECT_EQ(b.records, a.records);
    EXPECT_EQ(b.source, a.source);
    EXPECT_FALSE(b.fromModel);
    EXPECT_TRUE(b.definesClass);
    EXPECT_EQ(Written(b), bytes);

    a.lastClassFound = true;
    a.lastClassName = "C";
    auto c = a.CloneAction();
    ASSERT_TRUE(c);
    EXPECT_EQ(Written(*c), bytes);
    EXPECT_EQ(c->lastClassName, "C");
    EXPECT_NE(c->modelLists[0].get(), a.modelLists[0].get());
    EXPECT_EQ(a.CopyTo(nullptr), -1);
}

TEST(Action, Version10SourceFromModelLists) {
    const std::string header = "//The action code from version 1.0\r\n";
    const std::string model = "//on(showFrame)\r\n{\r\n\tplay();\r\n}\r\n";
    {
        kepAction a;
        auto in = Reader(Record10({}, true).b, 1, 0);
        a.Read(in);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(a.source, header + model);
        EXPECT_TRUE(a.fromModel);
    }
    {
        ScopedDecompiler d(&FakeDecompiler);
        kepAction a;
        auto in = Reader(Record10({{0xC1}}, true).b, 1, 0);
        a.Read(in);
        EXPECT_EQ(a.source, "T193;\r\n\r\n" + header + model);
        EXPECT_TRUE(a.lastClassFound);
        EXPECT_EQ(a.lastClassName, "Foo");
        // Saved again in the current layout, it reads back the same.
        const auto bytes = Written(a);
        kepAction b;
        auto in2 = Reader(bytes);
        b.Read(in2);
        EXPECT_EQ(b.source, a.source);
    }
    {
        // No model text: the source is the decompiled records only and from-model is cleared.
        ScopedDecompiler d(&FakeDecompiler);
        kepAction a;
        auto in = Reader(Record10({{7}, {8}}, false).b, 1, 0);
        a.Read(in);
        EXPECT_EQ(a.source, "T7;T8;");
        EXPECT_FALSE(a.fromModel);
    }
}

TEST(Action, DamagedRecordsFailAsDamaged) {
    kepAction a;
    a.records = {{{1, 2, 3}, 0, 0, false}};
    a.source = "x";
    const auto bytes = Written(a);
    for (size_t n = 0; n + 1 < bytes.size(); n += 3) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        kepAction b;
        auto in = Reader(cut);
        EXPECT_THROW(b.Read(in), DamagedDataError) << n;
    }
    // A decompiler failure while an old action is read is no damage: the record's text says
    // where decompiling stopped and the rest of the record reads.
    ScopedDecompiler d(&ThrowingDecompiler);
    kepAction c;
    auto in = Reader(Record10({{1}}, true).b, 1, 0);
    EXPECT_NO_THROW(c.Read(in));
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(c.source.rfind("// Decompiling stopped here: bad byte code\r\n\r\n\r\n//The action code from version 1.0\r\n", 0), 0u)
        << c.source;
}

namespace {

// Writes a line, then fails on a record starting with 0xEE (after reporting a class) or with
// 0xEF (a failure that is no std::exception).
void PartlyFailingDecompiler(CSWFActionSegment& s) {
    const uint8_t first = s.Length() ? s.Bytes()[0] : 0;
    s.Text() = "line" + std::to_string(first);
    if (first == 0xEE) {
        s.SetClass(true, "Half");
        throw std::length_error("too long");
    }
    if (first == 0xEF) throw 7;
    s.Text() += "\r\n";
    if (first == 0xC1) s.SetClass(true, "Foo");
}

}  // namespace

TEST(Action, DecompilingFailuresStayInTheirRecord) {
    ScopedDecompiler d(&PartlyFailingDecompiler);
    const struct {
        std::vector<uint8_t> firsts;
        std::string source;
        const char* className;
    } cases[] = {
        {{0x01, 0xEE, 0x02}, "line1\r\nline238\r\n// Decompiling stopped here: too long\r\nline2\r\n", ""},
        {{0xC1, 0xEE}, "line193\r\nline238\r\n// Decompiling stopped here: too long\r\n", ""},
        {{0xEE, 0xC1}, "line238\r\n// Decompiling stopped here: too long\r\nline193\r\n", "Foo"},
        {{0xEF}, "line239\r\n// Decompiling stopped here: unknown failure\r\n", ""},
    };
    for (const auto& c : cases) {
        kepAction a;
        for (const uint8_t b : c.firsts) a.records.push_back({{b, 0x00}, 0, 0, false});
        a.lastClassFound = true;
        a.lastClassName = "Old";
        EXPECT_NO_THROW(a.DecompileActions());
        EXPECT_EQ(a.source, c.source);
        EXPECT_EQ(a.lastClassName, c.className);
        EXPECT_EQ(a.lastClassFound, *c.className != '\0');
    }
}

// With the timeline's types registered the real decompiler writes the source, and the class an
// init action defines reaches the action object (the last record's class is the one kept).
TEST(Action, RegisteredDecompilerNamesTheClass) {
    RegisterTimelineTypes();
    using as2test::As2;
    As2 ctor;
    ctor.Var("_global").PushStr("Shape2").DefineFunction("", {"a"}, 0).Op(0x4F);
    ctor.PushStr("made").Op(0x26);
    As2 cls;
    cls.ConstantPool({}).Var("_global").PushStr("Shape2").Op(0x4E).Op(0x12).Op(0x12);
    cls.If(static_cast<int16_t>(ctor.size())).Raw(ctor.bytes()).Push(as2test::PushValues().Null()).Op(0x17).Op(0x00);
    const std::vector<uint8_t> stop = {0x07, 0x00};

    kepAction a;
    a.kind = kepAction::kInit;
    a.swfVersion = 8;
    a.records = {{stop, 0, 0, true}, {cls.bytes(), 0, 1, true}};
    a.DecompileActions();
    EXPECT_TRUE(a.lastClassFound);
    EXPECT_EQ(a.lastClassName, "Shape2");
    EXPECT_EQ(a.source.rfind("#initclip 1\r\nstop ();\r\n#endinitclip\r\n#initclip 2\r\nclass Shape2", 0), 0u) << a.source;
    EXPECT_NE(a.source.find("trace (\"made\");"), std::string::npos) << a.source;
    EXPECT_EQ(a.source.find("Decompiling stopped"), std::string::npos);

    std::swap(a.records[0], a.records[1]);
    a.DecompileActions();
    EXPECT_FALSE(a.lastClassFound);
    EXPECT_EQ(a.lastClassName, "");
    EXPECT_NE(a.source.find("class Shape2"), std::string::npos);
    SetActionDecompiler(nullptr);
}

// A version-1.0 record's names reach the source as UTF-8, decoded once as the record is read by
// the encoding of its movie (Windows-1252 below SWF 6, UTF-8 from 6 on, where bytes that are not
// UTF-8 become U+FFFD): saving and reading the action again gives the same source, byte for byte.
// The fuzzer's record names a function by one raw byte 0xF8.
TEST(Action, Version10NamesAreDecodedOnceIntoUtf8) {
    RegisterTimelineTypes();
    struct Case {
        uint32_t swfVersion;
        std::vector<uint8_t> record;  // DefineFunction with a length past the end: only its name
        std::string name;
    };
    const Case cases[] = {
        {6, {0x9B, 0xF9, 0x69, 0xF8}, "\xEF\xBF\xBD"},
        {5, {0x9B, 0xF9, 0x69, 0xF8}, "\xC3\xB8"},
        {6, {0x9B, 0xF9, 0x69, 0xC3, 0xA9}, "\xC3\xA9"},
        {4, {0x9B, 0xF9, 0x69, 0xC3, 0xA9}, "\xC3\x83\xC2\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swfVersion);
        const std::vector<uint8_t> record10 = Record10({c.record}, false, c.swfVersion).b;
        auto in = Reader(record10, 1, 0);
        kepAction a;
        ASSERT_NO_THROW(a.Read(in));
        EXPECT_TRUE(IsValidUtf8(a.source)) << a.source;
        EXPECT_NE(a.source.find("function " + c.name + "()"), std::string::npos) << a.source;
        const std::vector<uint8_t> saved = Written(a);
        auto again = Reader(saved);
        kepAction b;
        ASSERT_NO_THROW(b.Read(again));
        EXPECT_EQ(b.source, a.source);
        EXPECT_EQ(Written(b), saved);
    }
    SetActionDecompiler(nullptr);
}

// A clip event's key-press byte names its key in the source as UTF-8 text: 0 names none, bytes
// from 0x80 on are Windows-1252 characters. Before, 0 put a zero byte into the source, which the
// save cut the source at, and bytes from 0x80 on stood there raw.
TEST(Action, KeyPressBytesNameTheirKeyInUtf8) {
    RegisterTimelineTypes();
    const struct {
        uint8_t key;
        const char* condition;
    } cases[] = {{0, "on (keyPress \"\")"}, {0xE9, "on (keyPress \"\xC3\xA9\")"}, {'a', "on (keyPress \"a\")"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.key});
        kepAction a;
        a.kind = kepAction::kClipEvent;
        a.records = {{{0x07, 0x00}, 0x20000, c.key, false}};
        a.DecompileActions();
        EXPECT_TRUE(IsValidUtf8(a.source));
        EXPECT_EQ(a.source.find('\0'), std::string::npos);
        EXPECT_EQ(a.source.rfind(c.condition, 0), 0u) << a.source;
        const std::vector<uint8_t> saved = Written(a);
        auto in = Reader(saved);
        kepAction b;
        ASSERT_NO_THROW(b.Read(in));
        EXPECT_EQ(b.source, a.source);
    }
    SetActionDecompiler(nullptr);
}

// The fuzz seeds are valid records of their layouts (the first byte chooses the layout).
TEST(Action, FuzzSeedsRead) {
    const std::filesystem::path dir = std::filesystem::path(PLINDORIA_SOURCE_DIR) / "fuzz/corpus/action";
    size_t n = 0;
    for (const char* name : {"new_action", "button_with_list", "version10_lists"}) {
        std::ifstream f(dir / name, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << name;
        const std::vector<uint8_t> body(bytes.begin() + 1, bytes.end());
        auto in = (bytes[0] & 1) ? Reader(body, 1, 0) : Reader(body);
        kepAction a;
        EXPECT_NO_THROW(a.Read(in)) << name;
        EXPECT_TRUE(in.AtEnd()) << name;
        ++n;
    }
    EXPECT_EQ(n, 3u);
}
