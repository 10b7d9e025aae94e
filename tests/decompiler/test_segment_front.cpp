// The decompiler behind the reader's action segments: registration, the one mapping of a
// segment onto the decompiler, and the text laid out for each kind of segment.
#include <gtest/gtest.h>

#include "../swf/swf_fixtures.h"
#include "as2_builder.h"
#include "decompiler/segmentfront.h"

namespace {

using as2test::As2;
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
