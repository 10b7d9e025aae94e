// Keys while a text is edited in place, in the real main window offscreen: the window-wide keys
// that act on objects (Group, Ungroup) never reach objects selected beside the edit; the keys go
// to the text, which types what it types and ignores the rest; Duplicate acts on the text.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/ui/mainframe.h"
#include "canvas/tooltext.h"
#include "editor/shapeeditor.h"
#include "editor/tooltable.h"
#include "geometry/shape.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "shell_fixture.h"
#include "tests/support/ui_services_double.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/mcobj.h"

namespace {

class InPlaceKeysTest : public ProgramOnHomeTest {
protected:
    // A red square shape clip placed at (x, y) twips.
    kepCharacterKey* PlaceSquare(int32_t x, int32_t y) {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(255, 0, 0, 255);
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill), nullptr);
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key =
            Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, x, y), kepCxform(), 0, nullptr);
        Editor().OnSelectionChanged();
        return key;
    }
    // The library's objects other than fonts (an edit's fonts join it when they are measured).
    size_t Objects() {
        size_t n = 0;
        for (const auto& obj : Library()->GetObjects()) n += obj->IsKindOf(kepObjFont) ? 0 : 1;
        return n;
    }
    static std::u16string TextOf(const kepObj* object) {
        std::u16string s;
        if (const auto* t = dynamic_cast<const kepText*>(object))
            for (const auto& p : t->paragraphs) s += p->GetText();
        return s;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(InPlaceKeysTest, ObjectKeysNeverReachObjectsWhileATextIsTypedIn) {
    Start();
    if (HasFailure()) return;
    // A text "Hi", then two squares away from it.
    ChooseTool(kToolText);
    Drag({150, 150}, {});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi"));
    Key(Qt::Key_Return);
    kepCharacterKey* text = Clip()->keys.back().get();
    ASSERT_EQ(TextOf(text->GetObject()), u"Hi");
    kepCharacterKey* a = PlaceSquare(8000, 8000);
    kepCharacterKey* b = PlaceSquare(10000, 8000);
    Editor().GetCommands().Clear();

    // The text edited in place again (a click on it with the Text tool), the caret at its end.
    ChooseTool(kToolText);
    Mouse(QEvent::MouseButtonPress, {155, 158}, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, {155, 158}, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    CToolText* tool = CurrentTextTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsEditing());
    Key(Qt::Key_End);
    // Whatever is selected beside the edit (a picture dropped on the canvas is placed and
    // selected while the edit goes on): both squares.
    Editor().SelectKey(a, false);
    Editor().SelectKey(b, true);
    frame->Commands().UpdateAll();
    ASSERT_EQ(Editor().GetSelection().size(), 2u);
    const size_t objects = Objects(), keys = Clip()->keys.size();

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* what;
    } cases[] = {
        {Qt::Key_G, Qt::ControlModifier, "Group"},
        {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, "Ungroup"},
        {Qt::Key_D, Qt::ControlModifier, "Duplicate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "Ungroup") {
            Editor().SelectKey(a, false);  // one shape clip: what Ungroup breaks apart
            frame->Commands().UpdateAll();
        }
        const size_t steps = History();
        Key(c.key, c.modifiers);
        EXPECT_TRUE(tool->IsEditing());
        EXPECT_EQ(Objects(), objects);
        EXPECT_EQ(Clip()->keys.size(), keys);
        EXPECT_EQ(History(), steps);
        EXPECT_EQ(a->GetObject()->GetType(), kepObjShapeClip);
    }
    // The typing goes on into the text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("!"));
    Key(Qt::Key_Return);
    EXPECT_FALSE(tool->IsEditing());
    EXPECT_EQ(TextOf(text->GetObject()), u"Hi!");
    EXPECT_EQ(Clip()->keys.size(), keys);
}

// The keyboard's ways out of the canvas (F10 to the application menu) stay the window's while a
// text is typed in: the edit goes on afterwards.
TEST_F(InPlaceKeysTest, F10OpensTheApplicationMenuWhileATextIsTypedIn) {
    Start();
    if (HasFailure()) return;
    ChooseTool(kToolText);
    Drag({150, 150}, {});
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hi"));
    CToolText* tool = CurrentTextTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsEditing());
    bool opened = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = opened || popup == ribbon->ApplicationMenu();
            popup->close();
        }
    });
    poll.start(5);
    Key(Qt::Key_F10);
    (void)QTest::qWaitFor([&] { return opened; }, 3000);
    poll.stop();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(tool->IsEditing());
}

}  // namespace
