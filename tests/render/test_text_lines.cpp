// Multiline edit texts break their lines at LF, CR and CR LF, and HTML ones also at BR, P and the
// line breaks of their text, each line drawn in a band of rows of its own; single-line fields
// break only at CR (plain) or P (HTML).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/render/text_movies.h"

namespace {

using textmovie::DrawnMovie;
using textmovie::EditText;
using textmovie::MovieWithText;

constexpr uint16_t kPlainEdit = kEditHasText | kEditHasFont | kEditHasTextColor | kEditUseOutlines | kEditReadOnly;

// The vertical bands of rows that hold ink (pixels other than the white stage).
std::vector<std::pair<int32_t, int32_t>> InkBands(const CVGDevice& d) {
    std::vector<std::pair<int32_t, int32_t>> bands;
    bool inBand = false;
    for (int32_t y = 0; y < d.Height(); ++y) {
        bool ink = false;
        for (int32_t x = 0; x < d.Width() && !ink; ++x) ink = (d.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
        if (ink && !inBand) bands.emplace_back(y, y);
        if (ink) bands.back().second = y;
        inBand = ink;
    }
    return bands;
}

struct LineCase {
    const char* name;
    bool html;
    bool multiline;
    std::string text;
    std::vector<std::u16string> lines;
};

}  // namespace

TEST(RenderTextLines, LineBreaksStackTheLinesOfMultilineFields) {
    const std::vector<std::u16string> three = {u"Test text", u"Line 2", u"Line 3"};
    const std::vector<LineCase> cases = {
        {"LF", false, true, "Test text\nLine 2\nLine 3", three},
        {"CR", false, true, "Test text\rLine 2\rLine 3", three},
        {"CR LF", false, true, "Test text\r\nLine 2\r\nLine 3", three},
        {"an empty line between LFs", false, true, "Test text\n\nLine 3", {u"Test text", u"", u"Line 3"}},
        {"a break first", false, true, "\nLine 2", {u"", u"Line 2"}},
        {"HTML BR first", true, true, "<br />Line 2", {u"", u"Line 2"}},
        {"HTML BR", true, true, "Test text<br>Line 2<BR/>Line 3", three},
        {"HTML P", true, true, "<p>Test text</p><p>Line 2</p><p align=\"LEFT\">Line 3</p>", three},
        {"HTML text with LF and CR LF", true, true, "<p>Test text\nLine 2\r\nLine 3</p>", three},
        // A single-line field breaks only at CR (plain) or P (HTML).
        {"single line, LF", false, false, "Test text\nLine 2", {u"Test text\nLine 2"}},
        {"single line, CR", false, false, "Test text\rLine 2", {u"Test text", u"Line 2"}},
        {"single line, HTML BR", true, false, "Test text<br>Line 2", {u"Test textLine 2"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t flags = kPlainEdit | kEditWordWrap;
        if (c.multiline) flags |= kEditMultiline;
        if (c.html) flags |= kEditHtml;
        DrawnMovie m(MovieWithText(37, EditText(flags, c.text, kepColor(0, 0, 0, 255), 400, 6000, 600)),
                     kepColor(255, 255, 255, 255), 320, 160);
        ASSERT_NE(m.text, nullptr);
        std::vector<std::u16string> lines;
        for (const auto& p : m.text->paragraphs) lines.push_back(p->GetText());
        EXPECT_EQ(lines, c.lines);
        // Each line with text draws in a band of rows of its own, top to bottom.
        size_t inked = 0;
        for (const std::u16string& l : c.lines) inked += l.empty() ? 0 : 1;
        const auto bands = InkBands(m.device);
        EXPECT_EQ(bands.size(), inked);
        for (size_t i = 1; i < bands.size(); ++i) EXPECT_GT(bands[i].first, bands[i - 1].second + 1);
    }
}
