#pragma once
// Shared setup of the text model tests: a library with the text types registered, texts and
// lines built in it, and expected widths computed from the library's fonts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/library.h"
#include "text/text.h"
#include "timeline/timeline.h"

namespace texttest {

class TextFixture : public ::testing::Test {
protected:
    TextFixture() {
        RegisterTimelineTypes();
        RegisterTextTypes();
    }

    kepText* NewText(uint32_t type = kepTextStatic) {
        kepText* t = lib.Add(std::make_unique<kepText>());
        t->textType = type;
        return t;
    }

    kepFont* Font(const std::u16string& face = u"Arial", bool bold = false, bool italic = false) {
        return lib.GetFont(face, bold, italic);
    }

    // The width one character takes in a format: the font's advance scaled to the size.
    int32_t Advance(const TECharFormat& f, char16_t c, char16_t next = 0) {
        const int64_t a = Font(f.face, f.bold == 1, f.italic == 1)->GetAdvance(c, next);
        int64_t w = a * f.size / 1024;
        if (f.baseline != 0) w /= 2;
        return static_cast<int32_t>(w);
    }
    int32_t CellHeight(const TECharFormat& f) {
        return static_cast<int32_t>(int64_t(Font(f.face, f.bold == 1, f.italic == 1)->GetCellHeight()) * f.size / 1024);
    }
    int32_t Ascent(const TECharFormat& f) {
        return static_cast<int32_t>(int64_t(Font(f.face, f.bold == 1, f.italic == 1)->GetAscent()) * f.size / 1024);
    }

    static TECharFormat Format(std::u16string face = u"Arial", int32_t size = 240) {
        TECharFormat f;
        f.face = std::move(face);
        f.size = size;
        return f;
    }

    // A line appended to the text, bound to its editor.
    CParagraph* AddLine(kepText* t, int32_t starts = 1, uint32_t align = 0, int32_t indent = 0) {
        t->paragraphs.push_back(std::make_unique<CParagraph>(&t->GetEditor(), starts, align, 0, 0, 0, indent));
        return t->paragraphs.back().get();
    }

    kepLibrary lib;
};

// An edit text of plain lines in the font at the height (twips), in the box, added to the library,
// laid out and turned into glyph records.
inline kepText* AddLaidOutEditText(kepLibrary& library, kepFont* font, const std::u16string& content,
                                   uint16_t height, const RECT& box) {
    kepText* text = library.Add(std::make_unique<kepText>());
    text->textType = kepTextEdit;
    text->editInfo.font = font;
    text->editInfo.height = height;
    text->editInfo.initialText = content;
    text->bounds = box;
    text->UpdateLayout();
    text->UpdateRecords();
    return text;
}

}  // namespace texttest
