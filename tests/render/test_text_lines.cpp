// Multiline edit texts break their lines at LF, CR and CR LF, and HTML ones also at BR, P and the
// line breaks of their text, each line drawn in a band of rows of its own; single-line fields
// break only at CR (plain) or P (HTML). A multiline field with word wrap also breaks its lines at
// its box.
#include <gtest/gtest.h>

#include <algorithm>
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

namespace {

// A DefineFont2 (id 1) that only names a font of the system: no glyphs.
textmovie::Bytes DeviceFont2(const std::string& name) {
    return swftest::Body().U16(1).U8(0).U8(0).U8(uint8_t(name.size())).Raw(textmovie::Bytes(name.begin(), name.end()))
        .U16(0).U16(0).Get();
}

// A DefineEditText (id 2) of black text in font 1 at 240 twips, in a box `width` twips wide and
// 4000 high; a layout record with the margins when asked.
textmovie::Bytes FieldInBox(uint16_t flags, const std::string& text, int32_t width, bool layout, uint16_t left,
                            uint16_t right) {
    flags = uint16_t(flags | kEditHasText | kEditHasFont | kEditHasTextColor | (layout ? kEditHasLayout : 0));
    swftest::Body b;
    b.U16(2).Rect(0, width, 0, 4000).U8(flags & 0xFF).U8(flags >> 8).U16(1).U16(240).U8(0).U8(0).U8(0).U8(255);
    if (layout) b.U8(0).U16(left).U16(right).U16(0).U16(0);
    b.Str("").Str(text);
    return b.Get();
}

}  // namespace

// A multiline field with word wrap, in a font the movie only names, wraps at its box whether or not
// the movie gives margins (without a layout record they are 0): no ink right of the box, or of its
// right margin, and the text goes on in lines below. Without word wrap it runs on past the box.
TEST(RenderTextLines, AWordWrapFieldInADeviceFontWrapsAtItsBox) {
    std::string text;
    while (text.size() < 300) text += "ab ";
    text.resize(300);
    struct Case {
        const char* name;
        uint16_t flags;
        bool layout;
        uint16_t left, right;  // twips
        bool wraps;
    } cases[] = {
        {"no layout record", kEditWordWrap | kEditMultiline, false, 0, 0, true},
        {"margins", kEditWordWrap | kEditMultiline, true, 200, 400, true},
        {"no word wrap", kEditMultiline, false, 0, 0, false},
    };
    const int32_t boxWidth = 2000;  // 100 pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const textmovie::Bytes movie = swftest::Movie({{48, DeviceFont2("Arial")},
                                                       {37, FieldInBox(c.flags, text, boxWidth, c.layout, c.left, c.right)},
                                                       {26, importtest::Place(1, 2)},
                                                       {1, {}}});
        DrawnMovie m(movie, kepColor(255, 255, 255, 255), 550, 400);
        ASSERT_NE(m.text, nullptr);
        int32_t leftmost = m.device.Width(), rightmost = -1;
        for (int32_t y = 0; y < m.device.Height(); ++y)
            for (int32_t x = 0; x < m.device.Width(); ++x)
                if ((m.device.PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF) {
                    leftmost = std::min(leftmost, x);
                    rightmost = std::max(rightmost, x);
                }
        ASSERT_GE(rightmost, 0) << "the text draws";
        const size_t lines = InkBands(m.device).size();
        if (c.wraps) {
            EXPECT_LT(rightmost, (boxWidth - c.right) / 20) << "ink right of the box";
            EXPECT_GE(leftmost, c.left / 20);
            EXPECT_GT(lines, 5u);
        } else {
            EXPECT_GT(rightmost, 400);
            EXPECT_EQ(lines, 1u);
        }
    }
}
