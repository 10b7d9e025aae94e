/*
 * Runs the editor's commands and lets them be undone by saving whole text states instead of
 * reversing each edit. Do captures a state before and after DoWork, and Undo and Redo put one of
 * the two back. States share the line copies that did not change, so a capture clones only the
 * lines that differ from the editor's last state. Shared lines are never given to the text itself:
 * a restore clones them. The editor's notes of changed lines count from lastCapture, so the two
 * have to be updated together after each capture or restore.
 */
#include "text/tecommands.h"

#include <algorithm>

#include "platform/check.h"
#include "text/texteditbase.h"
#include "text/textobj.h"

// Deep copy of a line that carries over its metrics and each run's character widths, so nothing is
// measured with a font. The counted totals are left at their defaults, because no editor has
// counted the copy yet.
std::unique_ptr<CParagraph> CloneLine(const CParagraph& l, CTextEditBase* editor) {
    auto c = std::make_unique<CParagraph>(editor, l.startsParagraph, l.alignment, l.leading, l.leftMargin,
                                          l.rightMargin, l.indent);
    // The constructor drops a continuation line's indent; a copy keeps what the line holds, so
    // that restoring a saved state gives back the very same lines.
    c->indent = l.indent;
    c->height = l.height;
    c->ascent = l.ascent;
    c->topY = l.topY;
    c->runs.reserve(l.runs.size());
    for (const auto& r : l.runs) {
        auto n = std::make_unique<TERun>(r->format, r->text);
        n->width = r->width;
        n->ascent = r->ascent;
        n->height = r->height;
        n->widths = r->widths;
        // Binding with SetParagraph would measure the run again and overwrite the measures just
        // copied.
        n->SetParagraphOnly(c.get());
        c->runs.push_back(std::move(n));
    }
    return c;
}

// The top is left out because an edit higher up moves the lines below without changing them, and
// those should still be shared. Measures are compared too, so a line measured anew with other
// results counts as changed. So does the same text divided into different runs.
bool SameLineApartFromTop(const CParagraph& a, const CParagraph& b) {
    if (a.startsParagraph != b.startsParagraph || a.alignment != b.alignment || a.leading != b.leading ||
        a.leftMargin != b.leftMargin || a.rightMargin != b.rightMargin || a.indent != b.indent ||
        a.height != b.height || a.ascent != b.ascent || a.runs.size() != b.runs.size())
        return false;
    for (size_t i = 0; i < a.runs.size(); ++i) {
        const TERun& x = *a.runs[i];
        const TERun& y = *b.runs[i];
        if (x.width != y.width || x.ascent != y.ascent || x.height != y.height || x.text != y.text ||
            x.widths != y.widths || !x.format.Equals(y.format))
            return false;
    }
    return true;
}

bool SameLine(const CParagraph& a, const CParagraph& b) { return a.topY == b.topY && SameLineApartFromTop(a, b); }

namespace {

// Whether every line's top is 40 plus the heights above it.
bool TopsAreSums(const std::vector<std::unique_ptr<CParagraph>>& lines) {
    // Starts from the same 40 as UpdateTopY: lines of height 300 and 280 must have tops 40 and
    // 340. The sum stays in 64 bits and is clamped only for the comparison.
    int64_t y = 40;
    for (const auto& l : lines) {
        if (l->topY != static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))) return false;
        y += l->height;
    }
    return true;
}

}  // namespace

std::shared_ptr<const TETextState> CaptureTextState(CTextEditBase& editor,
                                                    const std::shared_ptr<const TETextState>& previous) {
    kepText* t = editor.GetText();
    const auto* lines = editor.GetLines();
    const size_t n = lines != nullptr ? lines->size() : 0;
    const size_t pn = previous != nullptr ? previous->lines.size() : 0;
    // What the editor noted since its latest state, when previous is that state: the lines before
    // `front` and the last `back` lines are previous's (the same index from the front, from the
    // back), the others are compared.
    const CTextEditBase::ChangedLines& changed = editor.GetChangedLines();
    size_t front = 0, back = 0;
    if (previous != nullptr && previous == editor.lastCapture && changed.known) {
        front = std::min(changed.front, n);
        back = std::min(changed.back, n);
        if (front + back > n) {  // nothing changed
            front = n;
            back = 0;
        }
        if (front + back > pn) front = back = 0;  // not what the editor noted: every line compared
    }
    const bool sums = lines == nullptr || editor.TopsAreLineSums();
    if (ConsistencyChecksEnabled()) {
        for (size_t i = 0; i < front; ++i)
            PL_CHECK(SameLineApartFromTop(*previous->lines[i], *(*lines)[i]), "a line noted unchanged is unchanged");
        for (size_t i = n - back; i < n; ++i)
            PL_CHECK(SameLineApartFromTop(*previous->lines[i + pn - n], *(*lines)[i]), "a line noted unchanged is unchanged");
        PL_CHECK(lines == nullptr || sums == TopsAreSums(*lines), "the tops are known to be sums or not");
    }
    const RECT region = editor.GetRegion();
    const RECT bounds = t != nullptr ? t->bounds : RECT{};
    const RECT stored = t != nullptr ? t->storedRegion : RECT{};
    // The same state object may be returned only when the rectangles match as well, since a state
    // covers them too. Stored tops rule it out, because the text's tops are now plain sums.
    if (previous != nullptr && front == n && n == pn && sums && previous->tops.empty() && previous->region == region &&
        previous->bounds == bounds && previous->storedRegion == stored)
        return previous;  // nothing changed since
    auto s = std::make_shared<TETextState>();
    s->region = region;
    s->bounds = bounds;
    s->storedRegion = stored;
    if (lines == nullptr) return s;
    s->lines.reserve(n);
    // An edit changes a few lines and may insert or remove some: a line is looked for in the
    // earlier copy at its own index and at its index shifted by the change in line count.
    auto find = [&](size_t i, const CParagraph& l) -> std::shared_ptr<const CParagraph> {
        if (i < pn && SameLineApartFromTop(*previous->lines[i], l)) return previous->lines[i];
        const int64_t j = int64_t(i) + int64_t(pn) - int64_t(n);
        if (j >= 0 && size_t(j) < pn && size_t(j) != i && SameLineApartFromTop(*previous->lines[size_t(j)], l))
            return previous->lines[size_t(j)];
        return nullptr;
    };
    for (size_t i = 0; i < n; ++i) {
        if (i < front) {
            s->lines.push_back(previous->lines[i]);
        } else if (i >= n - back) {
            s->lines.push_back(previous->lines[i + pn - n]);
        } else {
            const CParagraph& l = *(*lines)[i];
            std::shared_ptr<const CParagraph> shared = find(i, l);
            s->lines.push_back(shared ? std::move(shared) : std::shared_ptr<const CParagraph>(CloneLine(l, &editor)));
        }
    }
    // Empty tops mean that the tops are the sums of the heights and can be worked out on restore.
    // They are stored only when they are something else.
    if (!sums) {
        s->tops.reserve(n);
        for (const auto& l : *lines) s->tops.push_back(l->topY);
    }
    return s;
}

void RestoreTextState(CTextEditBase& editor, const TETextState& s) {
    kepText* t = editor.GetText();
    if (t == nullptr) return;
    // This has to come before paragraphs is cleared, which destroys every line the editor may
    // still refer to.
    editor.ResetCaretLine();
    t->layoutRect = s.region;
    t->bounds = s.bounds;
    t->storedRegion = s.storedRegion;
    t->paragraphs.clear();
    t->paragraphs.reserve(s.lines.size());
    for (const auto& l : s.lines) t->paragraphs.push_back(CloneLine(*l, &editor));
    // A shared line may hold the top of an earlier capture, since sharing ignores tops. Each
    // clone's top is therefore always set again here, from the stored tops or from the heights.
    if (s.tops.size() == t->paragraphs.size()) {
        for (size_t i = 0; i < s.tops.size(); ++i) t->paragraphs[i]->topY = s.tops[i];
    } else {
        CParagraph::UpdateTopYs(t->paragraphs, 0);
    }
    // The running totals were built from the destroyed lines, and the clones start uncounted.
    editor.InvalidateLineTotals();
}

// The selection and caret are taken when the command is created, not when it is done. DoWork and
// Undo go back to these positions, so the text should not change between creating a command and
// running it.
CTECommand::CTECommand(CTextEditBase* editor) : m_editor(editor) {
    editor->GetSelection(m_selStart, m_selEnd);
    m_caret = editor->GetCaret();
}

// Puts back the caret and selection the command was created with. Flag 0 does so inside an update
// lock and a raised command depth, while any other value leaves both counters alone.
void CTECommand::RestoreState(int32_t flag) {
    if (flag == 0) {
        m_editor->IncUpdateLock();
        m_editor->IncCommandDepth();
    }
    m_editor->SetCaret(m_caret.ch, m_caret.line, 0);
    m_editor->SetSelection(m_selStart.ch, m_selStart.line, m_selEnd.ch, m_selEnd.line, 0);
    if (flag == 0) {
        m_editor->DecUpdateLock();
        m_editor->DecCommandDepth();
    }
}

namespace {

// Saves the editor's state as its latest (what the next state shares lines with).
std::shared_ptr<const TETextState> Save(CTextEditBase& editor) {
    std::shared_ptr<const TETextState> s = CaptureTextState(editor, editor.lastCapture);
    editor.lastCapture = s;
    // Restarts the change notes from the state just stored. Without this, the next capture would
    // rely on notes that belong to an older state.
    editor.NoteLinesSaved();
    return s;
}

// Restores s over the editor's latest state when the text is still that state: only the lines
// the two states do not share are copied (those between their common first and last lines), and
// the tops, sums of the heights in both, follow. False when the text is not known to be the
// latest state.
bool RestoreChangedLines(CTextEditBase& editor, const TETextState& s) {
    kepText* t = editor.GetText();
    const std::shared_ptr<const TETextState>& now = editor.lastCapture;
    const auto* lines = editor.GetLines();
    if (t == nullptr || lines == nullptr || now == nullptr || !now->tops.empty() || !s.tops.empty()) return false;
    const size_t n = lines->size(), m = s.lines.size();
    const CTextEditBase::ChangedLines& changed = editor.GetChangedLines();
    // A noted front equal to the line count says that no line has changed since lastCapture. Only
    // then does comparing the two states also say something about the live text.
    if (!changed.known || changed.front != n || now->lines.size() != n || !editor.TopsAreLineSums()) return false;
    // Shared lines are the same object, so comparing pointers is enough. The back count stops at
    // what front left over, so no line is counted twice. Going from A B C to A C gives front 1 and
    // back 1: nothing is cloned, and range 1 to 2 is replaced by nothing.
    size_t front = 0, back = 0;
    while (front < std::min(n, m) && now->lines[front] == s.lines[front]) ++front;
    while (back < std::min(n, m) - front && now->lines[n - 1 - back] == s.lines[m - 1 - back]) ++back;
    if (ConsistencyChecksEnabled()) {
        for (size_t i = 0; i < front; ++i)
            PL_CHECK(SameLineApartFromTop(*(*lines)[i], *s.lines[i]), "a kept line is the restored state's");
        for (size_t i = 0; i < back; ++i)
            PL_CHECK(SameLineApartFromTop(*(*lines)[n - 1 - i], *s.lines[m - 1 - i]), "a kept line is the restored state's");
    }
    std::vector<std::unique_ptr<CParagraph>> copies;
    copies.reserve(m - back - front);
    for (size_t i = front; i < m - back; ++i) copies.push_back(CloneLine(*s.lines[i], &editor));
    t->layoutRect = s.region;
    t->bounds = s.bounds;
    t->storedRegion = s.storedRegion;
    editor.ReplaceLines(static_cast<int32_t>(front), static_cast<int32_t>(n - back), std::move(copies));
    return true;
}

void Restore(CTextEditBase& editor, const std::shared_ptr<const TETextState>& s) {
    if (!RestoreChangedLines(editor, *s)) RestoreTextState(editor, *s);
    // The text now equals s, so s becomes the base for the next capture, just as after Save. This
    // also lets a following undo or redo take the short way.
    editor.lastCapture = s;
    editor.NoteLinesSaved();
}

}  // namespace

// The second Save compares against the first, so m_after shares the lines DoWork left alone with
// m_before. The caret and selection are kept separately, because a text state does not hold them.
void CTECommand::Do() {
    m_editor->WillChange();
    m_before = Save(*m_editor);
    DoWork();
    m_after = Save(*m_editor);
    m_editor->GetSelection(m_afterSelStart, m_afterSelEnd);
    m_afterCaret = m_editor->GetCaret();
}

// Does nothing until Do has run. The lines are restored before the caret and selection, whose line
// and character indices refer to that text.
void CTECommand::Undo() {
    if (!m_before) return;
    Restore(*m_editor, m_before);
    RestoreState(1);
    m_editor->DrawParagraphs(0);
    m_editor->OnRegionChanged(0);
    m_editor->OnSelChangeAgain();
}

// Puts the saved result back instead of running DoWork again, so the outcome does not depend on
// the editor's present settings.
void CTECommand::Redo() {
    if (!m_after) return;
    Restore(*m_editor, m_after);
    m_editor->SetCaret(m_afterCaret.ch, m_afterCaret.line, 0);
    m_editor->SetSelection(m_afterSelStart.ch, m_afterSelStart.line, m_afterSelEnd.ch, m_afterSelEnd.line, 0);
    m_editor->DrawParagraphs(0);
    m_editor->OnRegionChanged(0);
    m_editor->OnSelChangeAgain();
}

CTECommand_Replace::CTECommand_Replace(CTextEditBase* editor, std::u16string text)
    : CTECommand(editor), m_textNew(std::move(text)) {}

void CTECommand_Replace::DoWork() {
    // Read before anything moves the caret or edits the text, since both the formatting below and
    // the final assignment need the value from the start.
    const TECharFormat format = m_editor->insertionFormat;
    RestoreState(0);
    m_editor->IncUpdateLock();
    m_editor->IncCommandDepth();
    m_editor->ReplaceSelection(m_textNew, 1);
    const TEPosition after = m_editor->GetCaret();
    // Text in the default format needs no second pass. Otherwise the stretch from the old
    // selection start to the new caret is selected and formatted: three characters typed at
    // position 4 make the range 4 to 7.
    if (!m_textNew.empty() && !format.Equals(m_editor->defaultFormat)) {
        m_editor->SetSelection(m_selStart.ch, m_selStart.line, after.ch, after.line, 0);
        m_editor->ApplyFormat(format, kTEMaskAll);
        m_editor->SetCaret(after.ch, after.line, 1);
    }
    m_editor->DecUpdateLock();
    m_editor->DecCommandDepth();
    m_editor->CollapseSelection(0);
    // The typed text keeps the format it was typed in.
    m_editor->insertionFormat = format;
}

CTECommand_ChangeFmt::CTECommand_ChangeFmt(CTextEditBase* editor, uint32_t mask, const TECharFormat& format)
    : CTECommand(editor), m_mask(mask), m_format(format) {}

void CTECommand_ChangeFmt::DoWork() {
    RestoreState(0);
    m_editor->ApplyFormat(m_format, m_mask);
}

CTECommand_Paste::CTECommand_Paste(CTextEditBase* editor, std::vector<uint8_t> bytes, int32_t format)
    : CTECommand(editor), m_bytes(std::move(bytes)), m_format(format) {}

void CTECommand_Paste::DoWork() {
    RestoreState(0);
    if (m_bytes.empty()) return;
    switch (m_format) {
        case kTEClipRich:
            m_editor->InsertRichData(m_bytes.data(), m_bytes.size());
            break;
        case kTEClipUnicode: {
            std::u16string s;
            s.reserve(m_bytes.size() / 2);
            // Takes little-endian pairs up to the first NUL and ignores an odd last byte: 41 00 42
            // 00 43 gives "AB".
            for (size_t i = 0; i + 1 < m_bytes.size(); i += 2) {
                const char16_t c = static_cast<char16_t>(m_bytes[i] | (m_bytes[i + 1] << 8));
                if (c == 0) break;
                s.push_back(c);
            }
            m_editor->InsertUnicodeText(s);
            break;
        }
        case kTEClipAnsi: {
            std::string_view v(reinterpret_cast<const char*>(m_bytes.data()), m_bytes.size());
            const size_t z = v.find('\0');
            // The text ends at the first NUL, so bytes that follow it in the buffer are not
            // inserted.
            if (z != std::string_view::npos) v = v.substr(0, z);
            m_editor->InsertAnsiText(v);
            break;
        }
        default:
            break;
    }
    m_editor->CollapseSelection(0);
}

void CTECommand_Return::DoWork() {
    RestoreState(0);
    m_editor->SplitParagraph();
    // The two halves are laid out again: the region holds the new line and follows the widest.
    const int32_t line = m_editor->GetCaret().line;
    // The split leaves the caret in the second half, so the two halves are the caret's line and
    // the one before it.
    m_editor->RelayoutRange(line - 1, line);
    m_editor->DrawParagraphs(0);
}

CTECommand_ChangeRegion::CTECommand_ChangeRegion(CTextEditBase* editor, int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, bool inner)
    : CTECommand(editor), m_old(editor->GetRegion()), m_new{left, top, right, bottom}, m_inner(inner) {}

void CTECommand_ChangeRegion::DoWork() {
    m_editor->IncUpdateLock();
    // The region is set first, because the relayout works against it. The bounds are then taken
    // from the editor and not from m_new, so they follow whatever region the relayout leaves.
    m_editor->SetRegion(m_new.left, m_new.top, m_new.right, m_new.bottom);
    m_editor->RelayoutFrom(0);
    if (kepText* t = m_editor->GetText()) t->bounds = m_editor->GetRegion();
    // Growth found while fitting is itself never fitted again: the lines cannot refit it forever.
    if (!m_inner) m_editor->FitRegionToText();
    m_editor->DecUpdateLock();
    m_editor->RefreshCaret(1);
    m_editor->OnRegionChanged(0);
}

// An inner change makes no undo step of its own. When it runs within another command's DoWork,
// that command's states already hold the region before and after it.
void CTECommand_ChangeRegion::Undo() {
    if (!m_inner) CTECommand::Undo();
}
void CTECommand_ChangeRegion::Redo() {
    if (!m_inner) CTECommand::Redo();
}

// Margins cannot be negative, but an indent can: the first line may then start left of the
// paragraph's margin.
CTECommand_Margin::CTECommand_Margin(CTextEditBase* editor, TEMarginKind kind, int32_t value)
    : CTECommand(editor), m_kind(kind), m_value(kind == kTEIndent ? value : std::max(value, 0)) {}

void CTECommand_Margin::DoWork() {
    RestoreState(1);
    auto* lines = m_editor->GetLines();
    if (lines == nullptr || lines->empty()) return;
    const RECT region = m_editor->GetRegion();
    const int64_t W = int64_t(region.right) - region.left - 79;
    const int64_t m = m_editor->GetMinContentWidth();
    int32_t first = m_selStart.line, last = m_selEnd.line;
    m_editor->GetParagraphRange(first, last);
    auto c32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Each line is limited on its own, as margins and indents may differ from line to line. The
    // setting being changed wins, and the opposite margin gives way so that the content keeps
    // about its minimum width m.
    for (int32_t k = first; k <= last; ++k) {
        CParagraph& l = *(*lines)[static_cast<size_t>(k)];
        const int64_t i = l.startsParagraph ? l.indent : 0;
        if (m_kind == kTEMarginLeft) {
            int64_t left = std::min<int64_t>(m_value, W - m - i);
            // With an indent of -200 the left margin may not fall below 200, or the line would
            // start left of zero.
            if (left <= -i) left = -i;
            int64_t right = l.rightMargin;
            // With W 2000, m 500, a right margin of 1200 and a new left margin of 600, 800 is less
            // than 1100. The right margin gives up 300 and becomes 900.
            if (W - right < left + m) right -= (left + m) - (W - right);
            l.rightMargin = c32(right);
            l.leftMargin = c32(left);
            // GetAvailableWidth works from the line's own fields, so both margins are stored
            // before it is asked. Whatever is still lacking comes off the margin being set.
            const int64_t shortfall = m - l.GetAvailableWidth();
            if (shortfall > 0) l.leftMargin = c32(int64_t(l.leftMargin) - shortfall);
        } else if (m_kind == kTEMarginRight) {
            const int64_t right = std::min<int64_t>(m_value, W - m + i);
            const int64_t left = l.leftMargin;
            // The left margin drops to W - right - m + 1: with W 2000, m 500 and a new right
            // margin of 900, a left margin of 800 becomes 601.
            if ((W - right) - m < left - 1) l.leftMargin = c32(left - ((left - 1) - ((W - right) - m)));
            l.rightMargin = c32(right);
            const int64_t shortfall = m - l.GetAvailableWidth();
            if (shortfall > 0) l.rightMargin = c32(int64_t(l.rightMargin) - shortfall);
        } else {
            // A negative indent can at most use up the left margin: -500 with a margin of 300
            // becomes -300. The upper limit is applied second, so it wins when the two conflict.
            int64_t indent = std::max<int64_t>(m_value, -int64_t(l.leftMargin));
            indent = std::min<int64_t>(indent, W - l.rightMargin - l.leftMargin - m);
            // Only a line that starts a paragraph has an indent; a continuation line is held at 0,
            // which the left and right cases above also assume.
            l.indent = l.startsParagraph ? c32(indent) : 0;
        }
    }
    m_editor->RelayoutRange(first, last);
    m_editor->DrawParagraphs(0);
    m_editor->RefreshCaret(0);
    m_editor->OnSelChangeAgain();
}
