// The ribbon's live preview: the highlight/timer protocol and the previewer's pending commands,
// which a click commits only when they were made for the clicked value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/ribbon/ribbonpreview.h"
#include "editor/shapeeditor.h"

namespace {

using Timer = CRibbonPreviewProtocol::TimerAction;

TEST(RibbonPreview, ClassifiesPresetItems) {
    struct Case {
        int id;
        PreviewKind kind;
        int index;
        bool ends;
        bool hasValue;
        int32_t value;
    };
    const Case cases[] = {
        {ID_EDIT_ROTATE_FIRST + 4, PreviewKind::Rotate, 4, false, true, 45},
        {ID_EDIT_ROTATE_FIRST + 8, PreviewKind::Rotate, 8, false, true, -90},
        {ID_EDIT_ROTATE_LAST, PreviewKind::Rotate, 16, true, false, 0},
        {ID_EDIT_OPACITY_FIRST + 10, PreviewKind::Opacity, 10, false, true, 0},
        {ID_EDIT_OPACITY_LAST, PreviewKind::Opacity, 11, true, false, 0},
        {ID_VIEW_FIT_FIRST + 11, PreviewKind::AutoFit, 11, false, true, 100},
        {ID_VIEW_FIT_OTHERS, PreviewKind::AutoFit, 12, true, false, 0},
        {ID_VIEW_ZOOM_FIRST, PreviewKind::Zoom, 0, false, true, 10},
        {ID_VIEW_ZOOM_LAST, PreviewKind::Zoom, 19, false, true, 1000},
        {ID_EDIT_ROTATE, PreviewKind::None, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        const PreviewItem item = ClassifyPresetItem(c.id);
        EXPECT_EQ(item.kind, c.kind) << c.id;
        EXPECT_EQ(item.index, c.index) << c.id;
        EXPECT_EQ(item.ends, c.ends) << c.id;
        int32_t v = -1;
        EXPECT_EQ(PresetPreviewValue(item.kind, item.index, v), c.hasValue) << c.id;
        if (c.hasValue) {
            EXPECT_EQ(v, c.value) << c.id;
        }
    }
    int32_t v = 0;
    EXPECT_FALSE(PresetPreviewValue(PreviewKind::Zoom, 20, v));
    EXPECT_FALSE(PresetPreviewValue(PreviewKind::Rotate, -1, v));
}

struct ProtocolLog {
    std::vector<std::string> events;
    CRibbonPreviewProtocol protocol{{
        [this](PreviewKind k, int i) { events.push_back("preview " + std::to_string(int(k)) + ":" + std::to_string(i)); },
        [this](PreviewKind k) { events.push_back("cancel " + std::to_string(int(k))); },
        [this] { events.push_back("flag off"); },
    }};
};

TEST(RibbonPreview, ProtocolPreviewsOnlyTheItemRestedOn) {
    ProtocolLog log;
    auto& p = log.protocol;
    // Passing over 45 and 60 faster than the timer: only 90, the last, is previewed.
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_ROTATE_FIRST + 4), true), Timer::Start);
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_ROTATE_FIRST + 5), true), Timer::Start);
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_ROTATE_FIRST + 7), true), Timer::Start);
    EXPECT_EQ(p.PendingKind(), PreviewKind::Rotate);
    p.OnTimer();
    p.OnTimer();  // a stray second tick runs nothing
    EXPECT_EQ(log.events, (std::vector<std::string>{"preview 5:7"}));
    EXPECT_EQ(p.PendingKind(), PreviewKind::None);

    // Leaving the item cancels its kind; "More..." does the same when highlighted.
    log.events.clear();
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_ROTATE_FIRST + 7), false), Timer::Kill);
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_OPACITY_FIRST + 1), true), Timer::Start);
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_OPACITY_LAST), true), Timer::Kill);
    p.OnTimer();
    EXPECT_EQ(log.events, (std::vector<std::string>{"cancel 5", "flag off", "cancel 6", "flag off"}));

    // A font control applying its value drops the pending preview; an unknown item only clears.
    log.events.clear();
    p.OnHighlight({PreviewKind::FontFace, 3, false}, true);
    EXPECT_EQ(p.OnEndFontPreview(), Timer::Kill);
    p.OnTimer();
    EXPECT_EQ(p.OnHighlight(ClassifyPresetItem(ID_EDIT_GROUP), true), Timer::Kill);
    EXPECT_EQ(log.events, (std::vector<std::string>{"flag off"}));
}

// A model of one number that commands add to, with the builders' calls counted.
struct Model {
    int32_t angle = 0;
    int builds = 0;
};

class AddCommand final : public TCommand {
public:
    AddCommand(Model& m, int32_t v) : TCommand(132), m_model(m), m_value(v) {}
    bool Execute() override {
        m_model.angle += m_value;
        return TCommand::Execute();
    }
    bool Unexecute() override {
        m_model.angle -= m_value;
        return TCommand::Unexecute();
    }

private:
    Model& m_model;
    int32_t m_value;
};

struct PreviewFixture : ::testing::Test {
    TShapeEditor editor;
    Model model;
    int updates = 0;
    std::unique_ptr<CZvCmdPreViewer> previewer;

    void SetUp() override {
        CZvCmdPreViewer::Hooks hooks;
        const auto build = [this](int32_t v) -> TCommandPtr {
            ++model.builds;
            if (v == 0) return nullptr;  // nothing to change
            auto cmd = std::make_unique<AddCommand>(model, v);
            cmd->Execute();
            return cmd;
        };
        hooks.makeRotate = build;
        hooks.makeOpacity = build;
        hooks.postDeferredUpdate = [this] { ++updates; };
        previewer = std::make_unique<CZvCmdPreViewer>(editor, hooks);
    }
    size_t Steps() { return editor.GetCommands().GetCount(); }
};

TEST_F(PreviewFixture, PreviewCancelAndApplyOfTheSameValue) {
    previewer->PreviewRotate(45);
    EXPECT_EQ(model.angle, 45);
    EXPECT_TRUE(editor.IsPreviewRunning());
    previewer->PreviewRotate(90);  // 45 taken back first
    EXPECT_EQ(model.angle, 90);
    previewer->CancelRotate();
    EXPECT_EQ(model.angle, 0);
    EXPECT_EQ(Steps(), 0u);

    previewer->PreviewRotate(45);
    const int builds = model.builds;
    previewer->ApplyRotate(45);  // the preview itself becomes the step, not built again
    EXPECT_EQ(model.builds, builds);
    EXPECT_EQ(model.angle, 45);
    EXPECT_EQ(Steps(), 1u);
    int32_t pending = 0;
    EXPECT_FALSE(previewer->PendingValue(PreviewKind::Rotate, pending));
    ASSERT_TRUE(editor.GetCommands().Undo());
    EXPECT_EQ(model.angle, 0);
    ASSERT_TRUE(editor.GetCommands().Redo());
    EXPECT_EQ(model.angle, 45);
    EXPECT_GT(updates, 0);
}

TEST_F(PreviewFixture, ClickOnAnotherItemUndoesThePreviewAndAppliesTheClickedValue) {
    // Resting on 45 long enough, then clicking 90 before the timer previewed it.
    previewer->PreviewRotate(45);
    int32_t pending = 0;
    ASSERT_TRUE(previewer->PendingValue(PreviewKind::Rotate, pending));
    EXPECT_EQ(pending, 45);
    previewer->ApplyRotate(90);
    EXPECT_EQ(model.angle, 90);  // not 45, not 135
    EXPECT_EQ(Steps(), 1u);
    ASSERT_TRUE(editor.GetCommands().Undo());
    EXPECT_EQ(model.angle, 0);  // one step gives back the state before the menu opened

    // The same for opacity, whose "no change" builder records nothing and leaves no preview.
    previewer->PreviewOpacity(30);
    previewer->ApplyOpacity(0);
    EXPECT_EQ(model.angle, 0);
    EXPECT_FALSE(previewer->PendingValue(PreviewKind::Opacity, pending));
    EXPECT_EQ(editor.GetCommands().GetCurrent(), TCommands::kEnd);
}

TEST_F(PreviewFixture, DestroyingThePreviewerTakesAPendingPreviewBack) {
    previewer->PreviewOpacity(40);
    EXPECT_EQ(model.angle, 40);
    previewer.reset();
    EXPECT_EQ(model.angle, 0);
}

TEST_F(PreviewFixture, PendingPreviewCommitsOnlyForItsKindAndValue) {
    // The font controls keep their preview the same way: a face preview of list item 3 is not a
    // size preview of item 3.
    struct Case {
        PreviewKind kind;
        int32_t value;
        bool committed;
    };
    const Case cases[] = {{PreviewKind::FontFace, 3, true},
                          {PreviewKind::FontSize, 3, false},
                          {PreviewKind::FontFace, 4, false}};
    for (const Case& c : cases) {
        model.angle = 0;
        CPendingPreview pending;
        auto cmd = std::make_unique<AddCommand>(model, 7);
        cmd->Execute();
        pending.Show(PreviewKind::FontFace, 3, std::move(cmd));
        TCommandPtr taken = pending.TakeFor(c.kind, c.value);
        EXPECT_EQ(taken != nullptr, c.committed) << int(c.kind) << " " << c.value;
        EXPECT_FALSE(pending.Has());
        EXPECT_EQ(model.angle, c.committed ? 7 : 0);
        if (taken) {
            ASSERT_TRUE(editor.GetCommands().Do(std::move(taken)));  // recorded without running twice
            EXPECT_EQ(model.angle, 7);
            ASSERT_TRUE(editor.GetCommands().Undo());
            EXPECT_EQ(model.angle, 0);
        }
    }
    // Drop forgets without undoing: the next preview starts from what the last one left.
    CPendingPreview pending;
    auto cmd = std::make_unique<AddCommand>(model, 5);
    cmd->Execute();
    pending.Show(PreviewKind::Bold, 1, std::move(cmd));
    pending.Drop();
    EXPECT_EQ(model.angle, 5);
}

TEST_F(PreviewFixture, ZoomPreviewRestoresTheExactZoom) {
    TViewState state = editor.GetViewState();
    state.zoom = 1.3749;  // not a whole percent
    editor.SetViewState(&state, false);
    const double before = editor.GetZoom();
    previewer->PreviewZoom(2.0);
    EXPECT_DOUBLE_EQ(editor.GetZoom(), 2.0);
    previewer->PreviewZoom(5.0);
    EXPECT_TRUE(editor.IsPreviewRunning());
    previewer->CancelZoom();
    EXPECT_EQ(editor.GetZoom(), before);
    EXPECT_FALSE(editor.IsPreviewRunning());
    previewer->CancelZoom();  // leaving without a preview changes nothing
    EXPECT_EQ(editor.GetZoom(), before);
    previewer->PreviewZoom(3.0);
    previewer->ApplyZoom(4.0);
    EXPECT_DOUBLE_EQ(editor.GetZoom(), 4.0);
    previewer->CancelZoom();
    EXPECT_DOUBLE_EQ(editor.GetZoom(), 4.0);
}

}  // namespace
