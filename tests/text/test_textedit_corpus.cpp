// Real texts: every text tag of the shared SWF corpus, read and laid out by the text model, is
// drawn through a view without losing its colours, then takes select-all, bold and typing, and
// undo brings back its own bytes while redo brings back the edited ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "model/binstream.h"
#include "tests/support/swf_tags.h"
#include "tests/text/text_fixture.h"
#include "tests/text/text_state.h"
#include "text/textobj.h"

namespace {

std::vector<uint8_t> Dump(const kepText& t) { return texttest::EditStateBytes(t); }

// Counts the characters drawn in each colour.
struct ColourView : TextEditView {
    std::map<uint32_t, size_t> colours;
    void DrawChar(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, char16_t, const TERun* run, TEPosition,
                  int32_t) override {
        ++colours[run->format.color];
    }
};

using TextEditCorpus = texttest::TextFixture;

TEST_F(TextEditCorpus, EveryTextDrawsInItsColoursAndUndoesToItsOwnBytes) {
    const auto files = swftest::CorpusFiles(std::filesystem::path(PLINDORIA_CORPUS_DIR) / "swf");
    if (files.empty()) GTEST_SKIP() << "no corpus";
    size_t texts = 0, coloured = 0;
    for (const auto& path : files) {
        std::ifstream f(path, std::ios::binary);
        const swftest::Bytes file((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (file.size() < 4) continue;
        const bool utf8 = file[3] >= 6;
        for (const auto& tag : swftest::ReadFileTags(file)) {
            if (tag.code != 11 && tag.code != 33 && tag.code != 37) continue;
            SCOPED_TRACE(path.filename().string());
            kepLibrary local;
            kepText* text = local.Add(std::make_unique<kepText>());
            text->SetData(tag.whole);
            if (!text->ReadSwfText(utf8)) continue;
            text->UpdateLayout();
            if (text->paragraphs.empty()) continue;
            ++texts;
            CTextEditBase& e = text->GetEditor();
            ColourView view;
            e.AttachView(&view);
            e.ClearHistory();
            const std::vector<uint8_t> start = Dump(*text);

            // Drawing shows each run in its own colour and changes nothing.
            std::map<uint32_t, size_t> expected;
            for (const auto& l : text->paragraphs)
                for (const auto& r : l->runs)
                    if (r->GetLength() > 0) expected[r->format.color] += static_cast<size_t>(r->GetLength());
            e.DrawLines(0, static_cast<int32_t>(text->paragraphs.size()) - 1, 1);
            EXPECT_EQ(view.colours, expected);
            if (expected.size() > 1 || (expected.size() == 1 && expected.begin()->first != 0)) ++coloured;
            ASSERT_EQ(Dump(*text), start);

            e.SelectAll();
            e.SetBold(1);
            e.OnChar(u'W');
            e.OnChar(u'i');
            e.SetCaret(0, 0, 0);
            e.CollapseSelection(0);
            e.OnChar(u'>');
            ASSERT_EQ(e.GetUndoCount(), 4u);
            const std::vector<uint8_t> end = Dump(*text);
            while (e.Undo()) {
            }
            ASSERT_EQ(Dump(*text), start);
            while (e.Redo()) {
            }
            ASSERT_EQ(Dump(*text), end);
            e.DetachView(&view);
        }
    }
    EXPECT_GT(texts, 0u);
    EXPECT_GT(coloured, 0u);
}

}  // namespace
