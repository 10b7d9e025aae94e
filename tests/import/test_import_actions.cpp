// Actions of imported movies through the installed decompiler: button actions cloned onto every
// placed key of the button, and an init action that registers a class naming the sprite's class.
#include <gtest/gtest.h>

#include "import_fixtures.h"
#include "timeline/action.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"

using namespace importtest;
using namespace swftest;

namespace {

class SwfImportActions : public ::testing::Test {
protected:
    // GoogleTest runs this once, before the suite's first test, so the types are registered before
    // either test imports a movie.
    static void SetUpTestSuite() { RegisterTypes(); }
};

// ActionPush of strings and one integer.
Bytes PushStrings(std::initializer_list<std::string> items) {
    Bytes payload;
    for (const std::string& s : items) {
        // Each item is a type byte 0 (string), the characters and a closing zero, so "B" gives 00
        // 42 00. An item with a zero inside would end early.
        payload.push_back(0);
        payload.insert(payload.end(), s.begin(), s.end());
        payload.push_back(0);
    }
    Bytes out;
    out.reserve(3 + payload.size());
    out.push_back(0x96);
    // The length is 16 bits, low byte first, and leaves out the three header bytes: "B" alone
    // gives 96 03 00 00 42 00. A payload over 65,535 bytes would not fit.
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.push_back(static_cast<uint8_t>(payload.size() >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Object.registerClass(<id>, <cls>);
Bytes RegisterClass(const std::string& id, const std::string& cls) {
    Body b;
    // Arguments go on the stack last first, so the class comes before the id. 0x1C replaces the
    // pushed name with the variable's value.
    b.Raw(PushStrings({cls})).U8(0x1C);
    // The raw bytes push the integer 2 (type 7, four bytes), the argument count that the method
    // call takes from the stack after the object.
    b.Raw(PushStrings({id})).Raw({0x96, 0x05, 0x00, 0x07, 0x02, 0x00, 0x00, 0x00}).Raw(PushStrings({"Object"})).U8(0x1C);
    // 0x52 calls the method, 0x17 drops its result and 0x00 ends the code. The end byte must stay
    // last, as a test below removes it to append more.
    b.Raw(PushStrings({"registerClass"})).U8(0x52).U8(0x17).U8(0x00);
    return b.Get();
}

// A tag header is the code shifted left by 6 plus the length, low byte first: ShowFrame, code 1
// with no body, is 0x0040.
const Bytes kEmptySprite = {0x40, 0x00, 0x00, 0x00};  // ShowFrame, End

}  // namespace

TEST_F(SwfImportActions, ButtonActionsGoToEachPlacedKey) {
    FMatrix m(false, 0, 0, false, 0, 0, 0, 0);
    FCXFormWAlpha c(false, false, 0, 0, 0, 0, 0, 0, 0, 0);
    // 0x0F shows character 1 at depth 1 in all four button states; the last zero ends the record
    // list.
    const Bytes records = Body().U8(0x0F).U16(1).U16(1).Matrix(m).Cxform(c).U8(0).Get();
    // On release: stop(); on the Enter key (code 13 in bits 9 to 15): play().
    const Bytes actions = Body().U16(6).U16(0x0008).U8(0x07).U8(0x00).U16(0).U16(13u << 9).U8(0x06).U8(0x00).Get();
    // The offset to the actions is counted from the offset field itself, hence the 2 for its own
    // bytes.
    const Bytes button = Body().U16(5).U8(0).U16(static_cast<uint32_t>(2 + records.size())).Raw(records).Raw(actions).Get();
    Imported m2(Movie({{2, Shape(1)}, {34, button}, {26, Place(1, 5)}, {26, Place(2, 5)}, {1, {}}}));
    ASSERT_TRUE(m2.imported) << m2.report.Describe();
    auto* obj = dynamic_cast<kepMCObj*>(m2.library.FindById(5));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->buttonActions, nullptr);  // the keys hold their own copies
    const kepAction* seen = nullptr;
    for (const char* name : {"Layer 1", "Layer 2"}) {
        kepLayer* layer = m2.Layer(name);
        ASSERT_NE(layer, nullptr) << name;
        const kepCharacterKey& key = *layer->clips.at(0)->keys.at(0);
        ASSERT_NE(key.clipActions, nullptr) << name;
        const kepAction& a = *key.clipActions;
        // The first pass compares with null; the second proves that the two keys don't share one
        // action.
        EXPECT_NE(&a, seen);
        seen = &a;
        EXPECT_EQ(a.kind, kepAction::kButton);
        // The first record's size of 6 covers the size, the condition and two code bytes; the
        // second's size of 0 marks it as the last.
        ASSERT_EQ(a.records.size(), 2u);
        EXPECT_EQ(a.records[0].condition, 0x0008u);
        EXPECT_EQ(a.records[0].bytes, (Bytes{0x07, 0x00}));
        EXPECT_EQ(a.records[1].condition, 13u << 9);
        EXPECT_NE(a.source.find("release"), std::string::npos) << a.source;
        EXPECT_NE(a.source.find("stop ()"), std::string::npos) << a.source;
        EXPECT_NE(a.source.find("on (keyPress \"<Enter>\")\r\n{\r\n    play ();"), std::string::npos) << a.source;
    }
}

TEST_F(SwfImportActions, InitActionRegisteringAClassNamesTheSymbol) {
    struct Case {
        const char* what;
        Bytes code;
        const char* cls;  // null: the init action stays
    } cases[] = {
        {"registration", RegisterClass("id", "B"), "B"},
        {"a registration and more", [] {
             Bytes b = RegisterClass("id", "B");
             // The end byte makes way for a stop action and a new end, so the registration is no
             // longer the only code.
             b.pop_back();
             b.push_back(0x07);
             b.push_back(0x00);
             return b;
         }(), nullptr},
        {"other code", Bytes{0x07, 0x00}, nullptr},
    };
    for (const Case& c : cases) {
        // The tag's body is the sprite's id, then the code.
        const Bytes init = Body().U16(2).Raw(c.code).Get();
        Imported m(Movie({{39, Body().U16(2).U16(1).Raw(kEmptySprite).Get()}, {59, init}, {1, {}}}, 6));
        ASSERT_TRUE(m.imported) << c.what << "\n" << m.report.Describe();
        auto* symbol = dynamic_cast<kepMCObj*>(m.library.FindById(2));
        ASSERT_NE(symbol, nullptr) << c.what;
        const kepMovieClip* clip = symbol->GetMovieClip();
        if (c.cls != nullptr) {
            EXPECT_EQ(symbol->className, c.cls) << c.what;
            EXPECT_EQ(clip->action, nullptr) << c.what;
        } else {
            EXPECT_TRUE(symbol->className.empty()) << c.what;
            ASSERT_NE(clip->action, nullptr) << c.what;
            EXPECT_EQ(clip->action->kind, kepAction::kInit);
            EXPECT_FALSE(clip->action->fromModel);
            EXPECT_NE(clip->action->source.find("#endinitclip"), std::string::npos) << clip->action->source;
        }
    }
}
