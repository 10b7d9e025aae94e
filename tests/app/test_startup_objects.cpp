// The ribbon's font state and command previewer exist from the program's start-up, which makes
// them for its editor, to its shutdown, which deletes them once. Asked for outside that span they
// stop the program instead of being made anew for whatever editor is there.

#include <gtest/gtest.h>

#include "app/ribbon/fontcontrols.h"
#include "app/ribbon/ribbonpreview.h"
#include "editor/shapeeditor.h"

TEST(StartupObjectsDeathTest, AskedForAfterShutdownStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TShapeEditor editor;
    CZvFontHolder& holder = CZvFontHolder::Create(editor);
    CZvCmdPreViewer& previewer = CZvCmdPreViewer::Create(editor, CZvCmdPreViewer::Hooks{});
    EXPECT_EQ(&CZvFontHolder::GetInstance(), &holder);
    EXPECT_EQ(&CZvCmdPreViewer::GetInstance(), &previewer);
    EXPECT_EQ(&previewer.Editor(), &editor);
    // Made once: a second start-up is a programming error too.
    EXPECT_DEATH(CZvFontHolder::Create(editor), "made once");
    EXPECT_DEATH(CZvCmdPreViewer::Create(editor, CZvCmdPreViewer::Hooks{}), "made once");

    CZvFontHolder::Release();
    CZvCmdPreViewer::Release();
    EXPECT_EQ(CZvFontHolder::Existing(), nullptr);
    EXPECT_EQ(CZvCmdPreViewer::Existing(), nullptr);
    EXPECT_DEATH(CZvFontHolder::GetInstance(), "outside start-up to shutdown");
    EXPECT_DEATH(CZvCmdPreViewer::GetInstance(), "outside start-up to shutdown");
    // Nothing was made by the asking.
    EXPECT_EQ(CZvFontHolder::Existing(), nullptr);
    EXPECT_EQ(CZvCmdPreViewer::Existing(), nullptr);
}
