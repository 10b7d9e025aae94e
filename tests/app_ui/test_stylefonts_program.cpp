// The text tool's remembered style in the real program, offscreen: with Bold remembered, the
// catalogue's bold font of the new texts' face is in the document's library from the start of
// every document (read from its bold file), and a new text is drawn with it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/document/plindoriaapp.h"
#include "canvas/tooltext.h"
#include "model/codepage.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/ui/qtprofile.h"
#include "shell_fixture.h"
#include "tests/support/ui_services_double.h"
#include "tests/swf/swf_fixtures.h"
#include "tests/text/font_fixtures.h"
#include "text/font.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

// An SWF file of one DefineFont3 of the face and style whose 'A' advances by `advance`.
std::string FontFile(const std::string& face, bool bold, int16_t advance) {
    fonttest::Font3Spec spec;
    spec.name = face;
    spec.flags = uint8_t(0x80 | 0x04 | (bold ? 0x01 : 0));
    spec.glyphs.push_back({'A', fonttest::SquareGlyphShape(), advance});
    const swftest::Bytes tag = fonttest::BuildDefineFont3(spec);
    const swftest::Bytes movie = swftest::Movie({{75, swftest::Bytes(tag.begin() + 6, tag.end())}, {1, {}}});
    return std::string(movie.begin(), movie.end());
}

class StyleFontProgramTest : public ProgramOnHomeTest {
protected:
    void SetUp() override {
        ProgramOnHomeTest::SetUp();
        // A catalogue whose face is the one new texts start with, its bold file told apart by the
        // advance of its 'A'.
        PutFont("normal/sans.swf", FontFile(Utf16ToUtf8(DefaultTextFace()), false, 400));
        PutFont("bold/sans.swf", FontFile(Utf16ToUtf8(DefaultTextFace()), true, 777));
        SetAppFolder(Path("prog"));
    }
    void TearDown() override {
        ProgramOnHomeTest::TearDown();
        SetAppFolder(std::string());
    }
    void PutFont(const std::string& relative, const std::string& bytes) {
        const std::string path = Path("prog/fonts/" + relative);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        Put(path, bytes);
    }
    // The document library's fonts of the face and style.
    std::vector<kepFont*> Fonts(bool bold) {
        std::vector<kepFont*> out;
        for (const auto& obj : Library()->GetObjects())
            if (auto* f = dynamic_cast<kepFont*>(obj.get()); f != nullptr && f->IsSameFace(DefaultTextFace(), bold, false))
                out.push_back(f);
        return out;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(frame->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
    CUiServicesDouble services;
    ScopedUiServices scope{services};
};

TEST_F(StyleFontProgramTest, ARememberedBoldBringsTheCataloguesBoldFontIntoEveryDocument) {
    {
        CQtProfile profile;
        profile.WriteInt(CToolText::kSection, "Bold", 1);
        profile.Sync();
    }
    Start();
    if (HasFailure()) return;
    // The document starts with the catalogue's bold font, read from the bold file.
    std::vector<kepFont*> bold = Fonts(true);
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_TRUE(bold[0]->IsStored());
    EXPECT_EQ(bold[0]->GetAdvance('A'), 777 / 20);  // the bold file's (the normal one's is 400 / 20)

    // A new text is bold and drawn with that font.
    frame->Commands().UpdateAll();
    frame->Commands().Action(ID_TOOL_TEXT)->trigger();
    QApplication::processEvents();
    CToolText* tool = CurrentTextTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->IsEditing());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("AA"));
    Key(Qt::Key_Return);
    ASSERT_FALSE(tool->IsEditing());
    const kepText* text = nullptr;
    for (const auto& key : Clip()->keys)
        if (auto* t = dynamic_cast<const kepText*>(key->GetObject())) text = t;
    ASSERT_NE(text, nullptr);
    ASSERT_FALSE(text->glyphRecords.empty());
    for (const auto& g : text->glyphRecords) EXPECT_EQ(g->font, bold[0]);
    EXPECT_EQ(Fonts(true).size(), 1u);

    // The next document starts with it too.
    services.messageAnswers.push_back(IDNO);  // the save prompt: do not save
    frame->Commands().Action(ID_FILE_NEW)->trigger();
    QApplication::processEvents();
    bold = Fonts(true);
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_EQ(bold[0]->GetAdvance('A'), 777 / 20);  // the bold file's (the normal one's is 400 / 20)
}

}  // namespace
