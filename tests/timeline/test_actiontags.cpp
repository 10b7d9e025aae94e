// The action-tag model of version-1.0 documents: stream forms, script text, copies, SWF records
// and hostile streams.
#include "timeline/actiontags.h"

#include <gtest/gtest.h>

#include "model/binstream.h"
#include "platform/errors.h"
#include "swf/actionrecords.h"
#include "swf/swfwriter.h"
#include "timeline_bytes.h"

using namespace timelinetest;

namespace {

// Serialises one tag on its own. The class code is not among these bytes: a composite writes it in
// front of each child, so a top-level tag starts straight with its own data.
std::vector<uint8_t> Written(const CSWFActionTag& tag) {
    oBinStream out;
    tag.Write(out);
    return out.ToVector();
}

// The caller has to supply the class code because the stream of a lone tag does not carry it. The
// end check matters as much as the values: a reader that leaves bytes behind would misplace
// whatever follows it in a real document.
std::unique_ptr<CSWFActionTag> ReadBack(uint8_t code, const std::vector<uint8_t>& bytes) {
    auto tag = CSWFActionTag::Create(code);
    auto in = Reader(bytes);
    tag->Read(in);
    EXPECT_TRUE(in.AtEnd());
    return tag;
}

// Takes the tag by non-const reference because ToSwfActions also stores the number of records it
// produced in the tag. That stored count has to agree with the list, since it is the first field
// some tags write to their document stream.
std::vector<uint8_t> SwfBytes(CSWFActionTag& tag) {
    ActionRecordList list;
    tag.ToSwfActions(list);
    EXPECT_EQ(tag.recordCount, list.size());
    FOutStream s;
    for (const auto& r : list) r->WriteToSWFStream(s);
    std::vector<uint8_t> out;
    s.CopyTo(out);
    return out;
}

// One tag of every class with every field set, inside one handler.
std::unique_ptr<CSWFActionList> FullTree() {
    auto list = std::make_unique<CSWFActionList>();
    list->eventKind = 2;
    list->keyCode = 'a';
    list->events = {1, 4};
    auto goto_ = std::make_unique<CActionGotoFrame>();
    goto_->mode = 1, goto_->frame = 7, goto_->play = true, goto_->label = "L", goto_->scene = "S", goto_->third = "x";
    list->InsertChild(std::move(goto_));
    auto drag = std::make_unique<CActionStartDrag>();
    drag->target = "/a", drag->constrain = true, drag->lockCentre = true;
    drag->left = 1, drag->right = 2, drag->top = 3, drag->bottom = 4;
    list->InsertChild(std::move(drag));
    auto tr = std::make_unique<CActionTransform>();
    tr->target = "t";
    tr->items = {{1, 2, 0.5}, {3, 1, -2.25}};
    list->InsertChild(std::move(tr));
    auto as = std::make_unique<CActionAssign>();
    // The accented letter puts a character outside ASCII into the text, so the round trip also
    // covers its encoding.
    as->valueType = 0, as->text = u"h\u00e9";
    list->InsertChild(std::move(as));
    auto mail = std::make_unique<CActionMailto>();
    mail->url = "u", mail->window = "w", mail->method = 2;
    mail->address = "a@b", mail->cc = "c", mail->subject = "s", mail->body = "b";
    list->InsertChild(std::move(mail));
    auto js = std::make_unique<CActionJavaScript>();
    js->code = "f()";
    list->InsertChild(std::move(js));
    auto load = std::make_unique<CActionLoadImgMovie>();
    load->url = "m.swf", load->level = 3, load->byLevel = true;
    list->InsertChild(std::move(load));
    auto fs = std::make_unique<CActionFSCommand>();
    fs->command = "quit", fs->arguments = "1";
    // Nests composites three deep (handler, target, frame-loaded test), so that fields written
    // after the children are checked at several levels.
    auto target = std::make_unique<CActionSetTarget>();
    target->target = "/clip";
    target->InsertChild(std::move(fs));
    auto loaded = std::make_unique<CActionIfFrameLoaded>();
    loaded->frame = 9, loaded->mode = 0, loaded->scene = "S2", loaded->label = "l", loaded->third = "t";
    loaded->InsertChild(std::make_unique<CActionPlay>());
    loaded->InsertChild(std::make_unique<CActionStopAllSounds>());
    target->InsertChild(std::move(loaded));
    list->InsertChild(std::move(target));
    list->InsertChild(std::make_unique<CActionStopDrag>(), true);
    list->InsertChild(std::make_unique<CActionStop>());
    list->InsertChild(std::make_unique<CCompositeActionTag>());
    return list;
}

}  // namespace

// Compares serialised bytes rather than fields, so a field that Write leaves out would go
// unnoticed here. The printed text is compared as a second view of the same tree.
TEST(ActionTags, WholeTreeWritesAndReadsBackAndClonesEqual) {
    auto tree = FullTree();
    const auto bytes = Written(*tree);
    auto back = ReadBack(CSWFActionTag::kActionList, bytes);
    EXPECT_EQ(Written(*back), bytes);
    EXPECT_EQ(PrettyPrintActionTag(back.get(), 0), PrettyPrintActionTag(tree.get(), 0));
    auto clone = tree->Clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(Written(*clone), bytes);
    // A deep copy: changing the copy's child leaves the original alone.
    auto* cl = static_cast<CSWFActionList*>(clone.get());
    cl->RemoveChild(cl->Children().front().get());
    EXPECT_NE(Written(*clone), bytes);
    EXPECT_EQ(Written(*tree), bytes);
}

TEST(ActionTags, StreamFormsByteForByte) {
    CActionGotoFrame g;
    g.recordCount = 2, g.play = true, g.frame = 5, g.mode = 0, g.scene = "S";
    // The order is record count, play flag, frame, mode and then three strings, with the scene in
    // the middle. Changing it would make stored documents unreadable.
    EXPECT_EQ(Written(g), Bytes().u32(2).u8(1).i32(5).i32(0).str("").str("S").str("").b);
    // A composite with no children: a zero count, then its own fields (no record count).
    CActionSetTarget t;
    t.target = "ab";
    EXPECT_EQ(Written(t), Bytes().u32(0).str("ab").b);
    CCompositeActionTag c;
    c.InsertChild(std::make_unique<CActionPlay>());
    // One child: the count 1, the class code 10 of the play action, then that child's own record
    // count of 0.
    EXPECT_EQ(Written(c), Bytes().u32(1).u8(10).u32(0).b);
    CActionTransform tr;
    tr.items = {{4, 2, 1.5}};
    tr.target = "z";
    // After the record count and the item count, the item {4, 2, 1.5} is stored back to front:
    // 1.5, then 2, then 4. The target comes after the items.
    EXPECT_EQ(Written(tr), Bytes().u32(0).u32(1).f64(1.5).i32(2).i32(4).str("z").b);
    CActionAssign a;
    // The name is set only to show that it does not survive the stream: it comes back empty, while
    // the integer selected by value type 7 is kept.
    a.name = "not stored";
    a.valueType = 7, a.integer = -3;
    auto back = ReadBack(CSWFActionTag::kAssign, Written(a));
    EXPECT_EQ(static_cast<CActionAssign&>(*back).integer, -3);
    EXPECT_EQ(static_cast<CActionAssign&>(*back).name, "");
}

TEST(ActionTags, ScriptText) {
    CSWFActionList buttons;
    buttons.eventKind = 2, buttons.keyCode = 'a', buttons.events = {1, 4};
    CSWFActionList clip;
    clip.eventKind = 3, clip.events = {10, 18, 99};
    // 99 is no known event. It prints as nothing but keeps its separator, which gives the trailing
    // comma in "on(data,load,)".
    CSWFActionList noKey;
    noKey.eventKind = 2, noKey.events = {4, 8};
    CSWFActionList accented;  // a Windows-1252 key code prints as UTF-8 text
    accented.eventKind = 2, accented.keyCode = 0xE9, accented.events = {4};
    // The mode picks the text: 0 uses the frame number, 1 the quoted label, and 2 ignores both.
    // Leaving play unset gives the gotoAndStop form.
    CActionGotoFrame g;
    g.mode = 0, g.frame = 5, g.play = true, g.scene = "S";
    CActionGotoFrame gl;
    gl.mode = 1, gl.label = "end";
    CActionGotoFrame gn;
    gn.mode = 2;
    // With byLevel set, the level number is the argument and the name takes the "Num" form.
    // Otherwise the window is printed as the target.
    CActionLoadImgMovie unloadLevel;
    unloadLevel.unload = true, unloadLevel.byLevel = true, unloadLevel.level = 3;
    CActionLoadImgMovie loadTarget;
    loadTarget.url = "a.swf", loadTarget.window = "_root.c";
    CActionIfFrameLoaded ifl;
    ifl.mode = 1, ifl.label = "x";
    CActionAssign fl;
    fl.name = "v", fl.valueType = 6, fl.number = 2.5;
    // The body stays empty, and an empty part adds no separator or keyword to the text.
    CActionMailto m;
    m.address = "a", m.cc = "b", m.subject = "c";
    struct Case {
        const CSWFActionTag* tag;
        const char* text;
    } cases[] = {
        {&buttons, "on(press,keyPress \"a\")"},
        {&clip, "on(data,load,)"},
        {&noKey, "on(keyPress \"\",dragOut)"},
        {&accented, "on(keyPress \"\xC3\xA9\")"},
        {&g, "gotoAndPlay(S,5)"},
        {&gl, "gotoAndStop(\"end\")"},
        {&gn, "nextFrame()"},
        {&unloadLevel, "unloadMovieNum(3)"},
        {&loadTarget, "loadMovie(\"a.swf\",\"_root.c\")"},
        {&ifl, "ifFrameLoaded(\"x\")"},
        {&fl, "v = 2.5"},
        {&m, "mailto:a;CC:b;subject:c"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.tag->GetText(), c.text);
}

// A composite puts its children one tab deeper than its braces, a single action is indented by the
// given depth, and null prints as an empty string.
TEST(ActionTags, PrettyPrintNestsWithTabs) {
    CCompositeActionTag c;
    c.InsertChild(std::make_unique<CActionPlay>());
    c.InsertChild(std::make_unique<CActionStop>());
    EXPECT_EQ(PrettyPrintActionTag(&c, 0), "\r\n{\r\n\tplay();\r\n\tstop();\r\n}\r\n");
    EXPECT_EQ(PrettyPrintActionTag(nullptr, 0), "");
    CActionPlay p;
    EXPECT_EQ(PrettyPrintActionTag(&p, 2), "\t\tplay();\r\n");
}

TEST(ActionTags, SwfRecords) {
    CActionGotoFrame g;
    // The frame is pushed as a float: 2.0f is 0x40000000, stored low byte first as 0, 0, 0, 0x40.
    // The push length 5 is one type byte plus these four.
    g.mode = 0, g.frame = 2, g.play = true;
    // push 2.0f, GotoFrame2 with play.
    EXPECT_EQ(SwfBytes(g), (std::vector<uint8_t>{0x96, 5, 0, 1, 0, 0, 0, 0x40, 0x9F, 1, 0, 1}));
    // Frame 0 produces no records at all, not even a stop or play.
    CActionGotoFrame none;
    none.mode = 0, none.frame = 0;
    EXPECT_TRUE(SwfBytes(none).empty());
    CActionGotoFrame prev;
    // Mode 3 is the single-byte previous-frame action 0x05. As play is not set, a stop (0x07)
    // follows it.
    prev.mode = 3;
    EXPECT_EQ(SwfBytes(prev), (std::vector<uint8_t>{0x05, 0x07}));
    CActionSetTarget self;
    // A target of "this" is the current clip, so the child is emitted bare, without SetTarget
    // records around it.
    self.target = "this";
    self.InsertChild(std::make_unique<CActionPlay>());
    EXPECT_EQ(SwfBytes(self), (std::vector<uint8_t>{0x06}));
    CActionSetTarget named;
    // The "this." prefix is dropped, leaving "a", whose length 2 includes the terminator. The
    // closing SetTarget with an empty name returns to the original timeline; without it later
    // actions would still address the clip.
    named.target = "this.a";
    named.InsertChild(std::make_unique<CActionStop>());
    EXPECT_EQ(SwfBytes(named), (std::vector<uint8_t>{0x8B, 2, 0, 'a', 0, 0x07, 0x8B, 1, 0, 0}));
    CActionGetURL u;
    u.url = "u", u.window = "w";
    EXPECT_EQ(SwfBytes(u), (std::vector<uint8_t>{0x83, 4, 0, 'u', 0, 'w', 0}));
    // Frame 1 is pushed as 1.0f (0x3F800000). The last byte of the 0x8D record is the number of
    // actions to skip if the frame is not loaded, here 2 for play and stop, so it must match what
    // the children emit.
    CActionIfFrameLoaded ifl;
    ifl.frame = 1;
    ifl.InsertChild(std::make_unique<CActionPlay>());
    ifl.InsertChild(std::make_unique<CActionStop>());
    EXPECT_EQ(SwfBytes(ifl), (std::vector<uint8_t>{0x96, 5, 0, 1, 0, 0, 0x80, 0x3F, 0x8D, 1, 0, 2, 0x06, 0x07}));
    CActionTransform tr;
    tr.target = "t";
    tr.items = {{1, 3, 1.0}, {2, 0, 5.0}};
    ActionRecordList list;
    tr.ToSwfActions(list);
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(tr.recordCount, 8u);
    // The handler yields nothing here even though it has a child.
    CSWFActionList handler;
    handler.InsertChild(std::make_unique<CActionPlay>());
    EXPECT_TRUE(SwfBytes(handler).empty());
}

// Mailto also carries the url, window and method fields of GetURL, so that pair is tried in both
// directions: sharing fields is not enough, the class has to match.
TEST(ActionTags, CopyToRefusesNullAndOtherClasses) {
    CActionPlay p;
    CActionStop s;
    CActionGetURL u;
    CActionMailto m;
    EXPECT_EQ(p.CopyTo(nullptr), -1);
    EXPECT_EQ(p.CopyTo(&s), -1);
    EXPECT_EQ(m.CopyTo(&u), -1);
    EXPECT_EQ(u.CopyTo(&m), -1);
}

TEST(ActionTags, HostileStreams) {
    // An unknown class code ends the children; the composite's own fields follow.
    auto unknown = Bytes().u32(3).u8(10).u32(0).u8(99).str("tgt").b;
    // The count promises 3 children, but only play is kept: code 99 stops the loop, and "tgt" is
    // then read as the target. ReadBack's end check confirms that nothing is left over.
    auto tag = ReadBack(CSWFActionTag::kSetTarget, unknown);
    EXPECT_EQ(static_cast<CActionSetTarget&>(*tag).Children().size(), 1u);
    EXPECT_EQ(static_cast<CActionSetTarget&>(*tag).target, "tgt");
    // A child count the stream cannot hold.
    auto huge = Bytes().u32(0x7FFFFFFF).b;
    auto in = Reader(huge);
    CCompositeActionTag c;
    EXPECT_THROW(c.Read(in), DamagedDataError);
    // Deep nesting fails as damaged instead of exhausting the stack.
    Bytes deep;
    // Each round adds a child count of 1 and a class code, so every level opens another inside it,
    // 100000 deep.
    for (int i = 0; i < 100000; ++i) deep.u32(1).u8(2);
    auto in2 = Reader(deep.b);
    CCompositeActionTag d;
    EXPECT_THROW(d.Read(in2), DamagedDataError);
    // Every truncation of a valid tree fails as damaged.
    const auto full = Written(*FullTree());
    // Cuts at 0, 7, 14 and so on, always at least one byte short of the full stream. The empty
    // stream is included and has to throw too.
    for (size_t n = 0; n < full.size(); n += 7) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n));
        auto cin = Reader(cut);
        CSWFActionList l;
        EXPECT_THROW(l.Read(cin), DamagedDataError) << n;
    }
}
