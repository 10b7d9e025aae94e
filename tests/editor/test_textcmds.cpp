// Text commands: adding a text, changing texts' content (recentring every key that shows them),
// setting the outline and fill style.

#include <gtest/gtest.h>

#include "editor/textcmds.h"
#include "tests/editor/command_fixture.h"
#include "text/text.h"
#include "text/textobj.h"

namespace {

class TextCmdTest : public CommandTest {
public:
    void SetUp() override
    {
        CommandTest::SetUp();
        RegisterTextTypes();
    }
    static std::unique_ptr<kepText> TextWithBounds(const RECT& r)
    {
        auto t = std::make_unique<kepText>();
        t->bounds = r;
        return t;
    }
};

TEST_F(TextCmdTest, AddTextSwitchesToFreeTransformAlsoOnRedo)
{
    std::vector<int32_t> tools;
    ed->GetViewHooks().switchTool = [&](int32_t tool) { tools.push_back(tool); };
    auto text = TextWithBounds(RECT{0, 0, 400, 200});
    text->textMatrix = Translate(100, 50);
    const uint32_t counter = lib->GetSymbolCounter();
    auto cmd = std::make_unique<CCmdAddText>(std::move(text));
    kepText* t = cmd->GetText();
    EXPECT_EQ(t->name, "Symbol " + std::to_string(counter + 1));
    const auto bytes = Bytes();
    ASSERT_TRUE(Do(std::move(cmd)));
    EXPECT_EQ(lib->GetAt(lib->GetCount() - 1), t);
    ASSERT_EQ(Clip(0)->keys.size(), 1u);
    EXPECT_EQ(Clip(0)->keys[0]->GetObject(), t);
    EXPECT_EQ(Clip(0)->keys[0]->matrix, Translate(100, 50));
    EXPECT_TRUE(Selected(Clip(0)->keys[0].get()));
    EXPECT_EQ(movieHeard.Kinds(), (std::vector<int32_t>{1, 7}));
    const auto after = Bytes();
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(Clip(0)->keys.empty());
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);
    EXPECT_EQ(tools, (std::vector<int32_t>{3, 3}));

    // Without a frame clip nothing is recorded and the library keeps nothing.
    const size_t objects = lib->GetCount();
    scene->SetCurrentLayerIndex(9);
    EXPECT_FALSE(Do(std::make_unique<CCmdAddText>(TextWithBounds(RECT{0, 0, 10, 10}))));
    EXPECT_EQ(lib->GetCount(), objects);
}

TEST_F(TextCmdTest, ChangingATextRecentresItsThreeKeysAndUndoRestoresThem)
{
    kepText* text = lib->Add(TextWithBounds(RECT{0, 0, 100, 100}));
    text->name = "caption";
    kepCharacterKey* keys[3];
    for (int i = 0; i < 3; ++i) {
        keys[i] = Clip(0)->AddInstance(text, Translate(i * 1000, 0), kepCxform(), 0, nullptr);
        keys[i]->centreX = 10 * i;
        keys[i]->centreY = -5 * i;
    }
    const auto bytes = Bytes();
    Recorder heard;
    FindSubject(kSubjectEditSymbol)->Attach(&heard);
    ASSERT_TRUE(Do(std::make_unique<CCmdChangeText>(text, TextWithBounds(RECT{200, 100, 600, 301}))));
    EXPECT_EQ(text->bounds.right, 600);
    EXPECT_EQ(text->name, "caption");
    for (kepCharacterKey* k : keys) {
        EXPECT_EQ(k->centreX, 400);
        EXPECT_EQ(k->centreY, 200);
    }
    ASSERT_EQ(heard.heard.size(), 1u);  // the text's id renewed
    EXPECT_EQ(heard.heard[0], reinterpret_cast<NotifyArg>(text));
    const auto after = Bytes();
    ASSERT_TRUE(Undo());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(keys[i]->centreX, 10 * i);
        EXPECT_EQ(keys[i]->centreY, -5 * i);
    }
    EXPECT_EQ(Bytes(), bytes);
    ASSERT_TRUE(Redo());
    EXPECT_EQ(Bytes(), after);
}

TEST_F(TextCmdTest, TwoTextsChangeInOneRedraw)
{
    kepText* a = lib->Add(TextWithBounds(RECT{0, 0, 100, 100}));
    kepText* b = lib->Add(TextWithBounds(RECT{0, 0, 100, 100}));
    Clip(0)->AddInstance(a, kepMatrix(), kepCxform(), 0, nullptr);
    Clip(0)->AddInstance(b, kepMatrix(), kepCxform(), 0, nullptr);
    ed->OnSelectionChanged();
    ClearAll();
    std::vector<std::unique_ptr<kepText>> next;
    next.push_back(TextWithBounds(RECT{0, 0, 50, 50}));
    next.push_back(TextWithBounds(RECT{0, 0, 70, 70}));
    ASSERT_TRUE(Do(std::make_unique<CCmdChangeText>(std::vector<kepText*>{a, b}, std::move(next))));
    EXPECT_EQ(a->bounds.right, 50);
    EXPECT_EQ(b->bounds.right, 70);
    EXPECT_EQ(paints, 1);
}

TEST_F(TextCmdTest, LineAndFillStylesComeAndGo)
{
    kepText* text = lib->Add(TextWithBounds(RECT{0, 0, 100, 100}));
    ASSERT_EQ(text->lineStyle, nullptr);
    kepLineStyle line(40, kepColor(0, 255, 0, 255));
    ASSERT_TRUE(Do(std::make_unique<CCmdSetTextLineStyle>(text, &line)));
    ASSERT_NE(text->lineStyle, nullptr);
    EXPECT_EQ(text->lineStyle->width, 40u);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(text->lineStyle, nullptr);

    kepFillStyle fill(kepFillSolid);
    fill.color = kepColor(1, 2, 3, 255);
    ASSERT_TRUE(Do(std::make_unique<CCmdSetTextFillStyle>(text, nullptr)));
    EXPECT_EQ(text->fillStyle, nullptr);
    ASSERT_TRUE(Do(std::make_unique<CCmdSetTextFillStyle>(text, &fill)));
    EXPECT_EQ(text->fillStyle->color, fill.color);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(text->fillStyle, nullptr);
    ASSERT_TRUE(Undo());
    ASSERT_NE(text->fillStyle, nullptr);
    EXPECT_EQ(text->fillStyle->color, kepColor(0, 0, 0, 255));
}

}  // namespace
