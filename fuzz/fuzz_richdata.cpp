// Pastes arbitrary bytes into the in-place text editor. Input: a mode byte, a selection byte,
// then the data. Mode 0 inserts the data as a serialised selection (the private clipboard
// format), 1 as Windows-1252 text, 2 as UTF-16 text, 3 types each byte. A rejected serialised
// selection leaves the text's bytes unchanged; an accepted one copied back out and pasted into an
// empty text gives the same characters. Every paste is one undo step that undoes to the exact
// start and redoes to the exact end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "model/binstream.h"
#include "model/library.h"
#include "tests/text/text_state.h"
#include "text/text.h"
#include "text/textobj.h"
#include "timeline/timeline.h"

namespace {

std::vector<uint8_t> Dump(const kepText& t) { return texttest::EditStateBytes(t); }

kepText* MakeText(kepLibrary& lib) {
    kepText* t = lib.Add(std::make_unique<kepText>());
    t->layoutRect = {0, 0, 4000, 1000};
    TECharFormat f;
    f.face = u"DejaVu Sans";
    f.size = 240;
    for (const char16_t* s : {u"one two", u"three"}) {
        t->paragraphs.push_back(std::make_unique<CParagraph>(&t->GetEditor(), 1, 0, 0, 0, 0, 0));
        t->paragraphs.back()->AppendRun(std::make_unique<TERun>(f, s));
    }
    t->GetEditor().RelayoutFrom(0);
    t->GetEditor().ClearHistory();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Layout is linear in the characters per line; keep inputs small enough to stay fast.
    if (size < 2 || size - 2 > (1u << 14)) return 0;
    const uint8_t mode = data[0] & 3;
    const uint8_t sel = data[1];
    const uint8_t* bytes = data + 2;
    const size_t length = size - 2;

    kepLibrary lib;
    kepText* t = MakeText(lib);
    CTextEditBase& e = t->GetEditor();
    e.SetSelection(sel & 7, (sel >> 3) & 1, (sel >> 4) & 7, (sel >> 7) & 1, 0);
    e.SetCaret(e.GetCaret().ch, e.GetCaret().line, 0);
    const std::vector<uint8_t> start = Dump(*t);

    if (mode == 0) {
        // Straight into the editor: damage changes nothing.
        if (!e.InsertRichData(bytes, length)) {
            if (Dump(*t) != start) std::abort();
            if (CTextEditBase::CanReadRichData(bytes, length)) std::abort();
        } else {
            if (!CTextEditBase::CanReadRichData(bytes, length)) std::abort();
        }
        // The same bytes pasted as one step over a fresh copy.
        kepText* u = MakeText(lib);
        CTextEditBase& p = u->GetEditor();
        const std::vector<uint8_t> before = Dump(*u);
        p.PasteData(std::vector<uint8_t>(bytes, bytes + length), kTEClipRich);
        if (p.GetUndoCount() != 1) std::abort();
        const std::vector<uint8_t> after = Dump(*u);
        // What was pasted copies back out and pastes into an empty text as the same characters.
        p.SelectAll();
        const std::u16string all = p.GetSelectionUnicodeText();
        const std::vector<uint8_t> clip = p.SerializeSelection();
        kepText* w = lib.Add(std::make_unique<kepText>());
        w->layoutRect = {0, 0, 4000, 1000};
        w->paragraphs.push_back(std::make_unique<CParagraph>(&w->GetEditor(), 1, 0, 0, 0, 0, 0));
        w->paragraphs.back()->AppendRun(std::make_unique<TERun>(TECharFormat(), u""));
        w->GetEditor().RelayoutFrom(0);
        if (!w->GetEditor().InsertRichData(clip.data(), clip.size())) std::abort();
        w->GetEditor().SelectAll();
        if (w->GetEditor().GetSelectionUnicodeText() != all) std::abort();
        if (!p.Undo() || Dump(*u) != before) std::abort();
        if (!p.Redo() || Dump(*u) != after) std::abort();
        return 0;
    }

    if (mode == 3) {
        for (size_t i = 0; i < length && i < 256; ++i) e.InsertChar(bytes[i], (i & 1) != 0);
    } else {
        e.PasteData(std::vector<uint8_t>(bytes, bytes + length), mode == 1 ? kTEClipAnsi : kTEClipUnicode);
    }
    const std::vector<uint8_t> end = Dump(*t);
    while (e.Undo()) {
    }
    if (Dump(*t) != start) std::abort();
    while (e.Redo()) {
    }
    if (Dump(*t) != end) std::abort();
    return 0;
}
