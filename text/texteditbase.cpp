/*
 * Carries out in-place editing of a text: key, mouse and clipboard input becomes changes to the
 * text's paragraphs, and the result is drawn through the attached views. Input handlers move the
 * caret and selection or hand a command to the history; the editing routines lower down
 * (ReplaceSelection, ApplyFormat, SplitParagraph and the inserts) change runs and lines. Those end
 * in RelayoutRange, which measures the touched lines, refreshes running totals and tops, and grows
 * the region. The caret holds raw pointers into lines and runs, so it is reset before they are
 * destroyed and set again afterwards. Alongside the totals, a range of changed lines is kept for
 * the next saved state.
 */
#include "text/texteditbase.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "model/binstream.h"
#include "model/codepage.h"
#include "model/datakeeper.h"
#include "platform/check.h"
#include "platform/errors.h"
#include "model/library.h"
#include "text/fontglue.h"
#include "text/tecommands.h"
#include "text/textobj.h"

// Sizes are in twips, so 480 stands for 24 points.
CTextEditBase::CTextEditBase() {
    defaultFormat.face = u"Arial";
    defaultFormat.size = 480;
}

// The range of changed lines is measured against the last capture, so dropping the capture has to
// reset the range with it.
void CTextEditBase::ClearHistory() {
    CTEInvoker::ClearHistory();
    lastCapture.reset();
    NoteAllLinesChanged();
}

std::vector<std::unique_ptr<CParagraph>>* CTextEditBase::GetLines() const {
    return m_text ? &m_text->paragraphs : nullptr;
}

// A null view or one already attached is ignored, so a view is drawn once however often it is
// attached. The timer callback captures this editor and the window, not the view, so the timer has
// to be stopped with DetachView before the editor goes away.
void CTextEditBase::AttachView(TextEditView* view) {
    if (view == nullptr || std::find(m_views.begin(), m_views.end(), view) != m_views.end()) return;
    m_views.push_back(view);
    void* window = view->GetWindow();
    m_caret.StartBlink(window);
    view->StartCaretTimer([this, window] { m_caret.Tick(window); });
}

void CTextEditBase::DetachView(TextEditView* view) {
    const auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    m_views.erase(it);
    view->StopCaretTimer();
    // The caret was told of the window the view had when it was attached, so the view must still
    // report the same window here for its blinking to be taken off the caret's list.
    m_caret.StopBlink(view->GetWindow());
}

RECT CTextEditBase::GetRegion() const { return m_text ? m_text->layoutRect : RECT{}; }

void CTextEditBase::SetRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (m_text) m_text->layoutRect = RECT{left, top, right, bottom};
}

int32_t CTextEditBase::GetLineIndex(const CParagraph* line) const {
    auto* lines = GetLines();
    if (lines == nullptr) return -1;
    for (size_t i = 0; i < lines->size(); ++i) {
        if ((*lines)[i].get() == line) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CTextEditBase::GetTotalHeight() const {
    int64_t sum = 0;
    if (auto* lines = GetLines()) {
        // Summed in 64 bits and clamped only at the end, so many tall lines give INT32_MAX and not
        // a wrapped negative height.
        for (const auto& l : *lines) sum += l->height;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

int32_t CTextEditBase::GetMinContentWidth() const {
    int32_t widest = 0;
    if (auto* lines = GetLines()) {
        for (const auto& l : *lines) widest = std::max(widest, l->GetWidestChar());
    }
    return widest + 1;
}

// A text with no lines, or an editor with no text, counts as blank too.
bool CTextEditBase::IsBlank() const {
    if (auto* lines = GetLines()) {
        for (const auto& l : *lines) {
            for (const auto& r : l->runs) {
                for (char16_t c : r->text) {
                    if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ') return false;
                }
            }
        }
    }
    return true;
}

kepLibrary* CTextEditBase::GetFontLibrary() const {
    if (m_text) return m_text->GetFontLibrary();
    return kepDataKeeper::GetInstance()->GetLibrary();
}

kepFont* CTextEditBase::GetFormatFont(const TECharFormat& format) const {
    // Bold and italic count only when exactly 1; another non-zero value picks the upright or
    // regular face.
    if (m_text) return m_text->GetLibraryFont(format.face, format.bold == 1, format.italic == 1);
    return TextLibraryFont(GetFontLibrary(), format.face, format.bold == 1, format.italic == 1);
}

int32_t CTextEditBase::GetCharAdvance(char16_t c, char16_t next, const TECharFormat& format) const {
    kepFont* font = GetFormatFont(format);
    if (font == nullptr) return 0;
    const int64_t a = TextFontAdvance(font, c, next);
    // Font units are 1024 to the em: an advance of 512 at size 480 gives 512 * 480 / 1024 = 240
    // twips, and a run off the baseline takes half of that, 120. A format without a font advances
    // by 0.
    int64_t w = a * format.size / 1024;  // truncates toward zero
    if (format.baseline != 0) w /= 2;
    return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

// Scales as GetCharAdvance does, but a shifted baseline does not halve the result. Both outputs
// are zeroed first, so a format without a font yields 0 and 0.
void CTextEditBase::GetFontMetrics(const TECharFormat& format, int32_t& height, int32_t& ascent) const {
    height = 0;
    ascent = 0;
    kepFont* font = GetFormatFont(format);
    if (font == nullptr) return;
    int32_t h = 0, a = 0;
    TextFontMetrics(font, h, a);
    height = static_cast<int32_t>(std::clamp<int64_t>(int64_t(h) * format.size / 1024, INT32_MIN, INT32_MAX));
    ascent = static_cast<int32_t>(std::clamp<int64_t>(int64_t(a) * format.size / 1024, INT32_MIN, INT32_MAX));
}

TEPosition CTextEditBase::ClampPosition(TEPosition p) const {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return {0, 0};
    if (p.line < 0) p.line = 0;
    if (static_cast<size_t>(p.line) >= lines->size()) {
        p.line = static_cast<int32_t>(lines->size() - 1);
        p.ch = (*lines)[static_cast<size_t>(p.line)]->GetLength();
        return p;
    }
    const int32_t len = (*lines)[static_cast<size_t>(p.line)]->GetLength();
    p.ch = std::clamp(p.ch, 0, len);
    return p;
}

void CTextEditBase::SetSelection(int32_t startChar, int32_t startLine, int32_t endChar, int32_t endLine,
                                 int32_t /*flag*/) {
    TEPosition a = ClampPosition({startChar, startLine});
    TEPosition b = ClampPosition({endChar, endLine});
    // The ends are stored in text order, so a selection dragged backwards still starts at its
    // earlier end. Which end stays fixed during a drag is kept apart, in m_selAnchor.
    if (b.line < a.line || (b.line == a.line && b.ch < a.ch)) std::swap(a, b);
    CompleteImeComposition();
    m_selStart = a;
    m_selEnd = b;
    Redraw();
    // Inside a running command the views are not told, since the selection may be set several
    // times before the command is done.
    if (m_commandDepth == 0) OnSelChange();
}

// Sets the caret from a character and line: finds the run under it, takes over that run's format
// for the next typed text, and places and sizes the drawn caret. The selection is left alone, so
// callers that want it to follow call SetSelection or CollapseSelection afterwards. With no lines,
// everything about the position becomes null or zero.
void CTextEditBase::SetCaret(int32_t ch, int32_t line, int32_t noScroll) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) {
        m_caretLine = nullptr;
        m_caretRun = nullptr;
        m_caretChar = m_caretRunOffset = m_caretLineIndex = 0;
        m_caretX = m_caretY = m_caretHeight = 0;
        return;
    }
    const int32_t n = static_cast<int32_t>(lines->size());
    line = std::clamp(line, 0, n - 1);
    CParagraph* l = (*lines)[static_cast<size_t>(line)].get();
    const CParagraph::RunAt at = l->FindRunAt(ch);
    m_caretLine = l;
    m_caretLineIndex = line;
    m_caretChar = at.run ? at.position : 0;
    m_caretRun = at.run;
    m_caretRunOffset = at.offset;
    if (at.run != nullptr) {
        insertionFormat = at.run->format;
        // At the very start of a wrapped line the text before the caret is the end of the line
        // above, in the same paragraph, so typing takes the format found there and not that of the
        // run that follows.
        if (m_caretChar == 0 && line > 0 && l->startsParagraph == 0 && at.index == 0) {
            if (const TERun* last = (*lines)[static_cast<size_t>(line) - 1]->GetLastRun()) insertionFormat = last->format;
        }
    }
    m_caretX = l->GetPositionX(m_caretChar);
    m_caretY = l->topY;
    const int32_t advance = at.run ? at.run->GetCharWidth(at.offset) : 0;
    const int32_t bottom = static_cast<int32_t>(std::clamp<int64_t>(int64_t(l->topY) + l->height, INT32_MIN, INT32_MAX));
    m_caretHeight = static_cast<int32_t>(std::clamp<int64_t>(int64_t(bottom) - l->leading - l->topY + 1, INT32_MIN, INT32_MAX));
    // Scrolling is held back while the update lock is on, so an operation that moves the caret
    // many times does not make the views jump.
    m_caret.SetPos(m_caretX, m_caretY, (!noScroll && m_updateLock == 0) ? 1 : 0);
    m_caret.SetHeight(m_caretHeight);
    // When inserting, or with no character under it, the caret is a bar 2 pixels wide. When
    // overwriting it covers the character, with 20 twips to the pixel: an advance of 199 gives
    // (199 + 1) / 20 = 10 pixels.
    m_caret.SetWidth((advance == 0 || insertMode != 0) ? 2 : (advance + 1) / 20);
    m_caret.shown = 1;  // a moved caret shows at once
    UpdateCaret();
}

void CTextEditBase::RefreshCaret(int32_t noScroll) { SetCaret(m_caretChar, m_caretLineIndex, noScroll); }

// The caret keeps raw pointers to its line and run, so this must come before lines or runs are
// destroyed or moved to another line. Character and line index go back to 0 as well, so a caller
// that still needs the old position has to save it first.
void CTextEditBase::ResetCaretLine() {
    m_caretLine = nullptr;
    m_caretRun = nullptr;
    m_caretChar = m_caretRunOffset = m_caretLineIndex = 0;
}

void CTextEditBase::DecCommandDepth() {
    // When the outermost command ends, the caret is brought into view once for everything it did.
    // The mapped rectangle is not used here.
    if (--m_commandDepth == 0) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MapCaretRect(m_caretX, m_caretY, &x1, &y1, &x2, &y2, 1);
    }
}

void CTextEditBase::DrawLine(CParagraph* line, int32_t redraw) {
    if (m_drawLock != 0 || line == nullptr) return;
    DrawLineAt(*line, GetLineIndex(line));
    if (redraw) Redraw();
}

void CTextEditBase::DrawLineAt(const CParagraph& line, int32_t index) {
    FillLineGround(line);
    DrawLineGlyphs(line, index);
}

void CTextEditBase::FillLineGround(const CParagraph& line) {
    const RECT region = GetRegion();
    // The width is taken without its sign, so a region whose right lies left of its left still has
    // its ground filled.
    const int64_t w = std::llabs(int64_t(region.right) - region.left) + 1;
    FillRect(0, line.topY, static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)), line.height, 0xFFFFFF, 0);
}

void CTextEditBase::DrawLineGlyphs(const CParagraph& line, int32_t index) {
    int64_t runX = line.GetLineStartX();
    int32_t ch = 0;
    for (const auto& r : line.runs) {
        int64_t x = runX;
        for (int32_t i = 0; i < r->GetLength(); ++i) {
            const int32_t advance = r->GetCharWidth(i);
            DrawChar(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), line.topY, advance, r->height,
                     r->ascent, line.ascent, line.height, r->text[static_cast<size_t>(i)], r.get(), {ch, index}, 0);
            x += advance;
            ++ch;
        }
        // The next run starts at this run's measured width, not at the x where its last character
        // ended, so drawing agrees with the widths kept in the runs.
        runX += r->width;
    }
}

void CTextEditBase::DrawLines(int32_t first, int32_t last, int32_t redraw) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    const int32_t n = static_cast<int32_t>(lines->size());
    // A range that outruns the text is clamped, so a caller may pass line indexes found before a
    // relayout changed the number of lines.
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, 0, n - 1);
    if (m_drawLock == 0) {
        // Every line's ground first: a glyph reaching into the next line (an underscore under the
        // baseline) is not painted over by that line's ground.
        for (int32_t i = first; i <= last; ++i) FillLineGround(*(*lines)[static_cast<size_t>(i)]);
        for (int32_t i = first; i <= last; ++i) DrawLineGlyphs(*(*lines)[static_cast<size_t>(i)], i);
    }
    if (redraw) Redraw();
}

void CTextEditBase::DrawLinesInBand(int64_t top, int64_t bottom, int32_t redraw) {
    auto* lines = GetLines();
    if (lines == nullptr) return;
    if (m_drawLock == 0) {
        std::vector<size_t> shown;
        for (size_t i = 0; i < lines->size(); ++i) {
            const CParagraph& l = *(*lines)[i];
            // A glyph may reach outside its line, so lines up to one line height away from the
            // band are drawn too. A line with top 1000 and height 300 is drawn for bands that
            // touch 700 to 1600.
            const int64_t reach = std::llabs(int64_t(l.height));
            if (int64_t(l.topY) + l.height + reach < top || int64_t(l.topY) - reach > bottom) continue;
            shown.push_back(i);
        }
        // Every line's ground first, then the glyphs: a glyph reaching into the next line (an
        // underscore under the baseline) is not painted over by that line's ground.
        for (size_t i : shown) FillLineGround(*(*lines)[i]);
        for (size_t i : shown) DrawLineGlyphs(*(*lines)[i], static_cast<int32_t>(i));
    }
    if (redraw) Redraw();
}

void CTextEditBase::ShrinkRegionWidth() {
    auto* lines = GetLines();
    if (lines == nullptr) return;
    int64_t sum = 0;
    // The sum is the width that would hold the lines side by side, with 100 spare for each, and
    // the region is only ever narrowed to it. Lines of 1000 and 500 give 1700: a region 3000 wide
    // shrinks to that, one 1500 wide stays.
    for (const auto& l : *lines) sum += int64_t(l->GetLineWidth()) + 100;
    const RECT r = GetRegion();
    if (sum < std::llabs(int64_t(r.right) - r.left)) SetRegion(r.left, r.top, static_cast<int32_t>(r.left + sum), r.bottom);
}

// This and the calls below pass on to the attached views in the order they were attached, and do
// nothing when there are none. A view must not attach or detach from inside such a call, because
// that changes the list being walked.
void CTextEditBase::DrawChar(int32_t x, int32_t y, int32_t advance, int32_t runHeight, int32_t runAscent,
                             int32_t lineAscent, int32_t lineHeight, char16_t code, const TERun* run,
                             TEPosition position, int32_t redraw) {
    for (TextEditView* v : m_views)
        v->DrawChar(x, y, advance, runHeight, runAscent, lineAscent, lineHeight, code, run, position, redraw);
}
void CTextEditBase::FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t redraw) {
    for (TextEditView* v : m_views) v->FillRect(x, y, width, height, colour, redraw);
}
void CTextEditBase::Redraw() {
    for (TextEditView* v : m_views) v->Redraw();
}
void CTextEditBase::DrawParagraphs(int32_t unused) {
    for (TextEditView* v : m_views) v->DrawParagraphs(unused);
}
void CTextEditBase::UpdateCaret() {
    for (TextEditView* v : m_views) v->UpdateCaret();
}
void CTextEditBase::Nothing(int32_t unused) {
    for (TextEditView* v : m_views) v->Nothing(unused);
}
void CTextEditBase::OnSelChange() {
    for (TextEditView* v : m_views) v->OnSelChange();
}
void CTextEditBase::OnSelChangeAgain() {
    for (TextEditView* v : m_views) v->OnSelChangeAgain();
}
void CTextEditBase::CompleteImeComposition() {
    for (TextEditView* v : m_views) v->CompleteImeComposition();
}
void CTextEditBase::MapCaretRect(int32_t x, int32_t y, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                                 int32_t ensureVisible) {
    // The views are handed the same output pointers in turn, so with several of them the last one
    // to write decides; with none, the caller's values stay as they were.
    for (TextEditView* v : m_views) v->MapCaretRect(x, y, x1, y1, x2, y2, ensureVisible);
}
void CTextEditBase::OnRegionChanged(int32_t unused) {
    for (TextEditView* v : m_views) v->OnRegionChanged(unused);
}
void CTextEditBase::WillChange() {
    for (TextEditView* v : m_views) v->WillChange();
}

// ---------------------------------------------------------------------------------------------
// Editing.

namespace {

int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Makes a run boundary at pos of the line (a run holding pos strictly inside is split in two).
void SplitRunAt(CParagraph& line, int32_t pos) {
    const CParagraph::RunAt at = line.FindRunAtStrict(pos);
    if (at.run == nullptr || at.offset <= 0 || at.offset >= at.run->GetLength()) return;
    TERun* r = at.run;
    // The tail is copied before the head is cut short, or its text would be lost. "abcdef" split
    // at offset 2 leaves "ab" in the old run and puts "cdef", with the same format, right after
    // it. A position on an existing boundary makes no new run.
    auto tail = std::make_unique<TERun>(r->format, r->text.substr(static_cast<size_t>(at.offset)));
    r->text.resize(static_cast<size_t>(at.offset));
    r->Measure();
    TERun* raw = tail.get();
    line.runs.insert(line.runs.begin() + at.index + 1, std::move(tail));
    raw->SetParagraph(&line);
}

bool IsBlankChar(char16_t c) { return c == u' ' || c == u'\t'; }

}  // namespace

// Collapses to the caret, not to the selection's start or end, so callers move the caret first.
void CTextEditBase::CollapseSelection(int32_t flag) {
    const TEPosition c = GetCaret();
    SetSelection(c.ch, c.line, c.ch, c.line, flag);
}

// Widens a range of lines to whole paragraphs. A paragraph is a line that starts one and the
// wrapped lines after it, whose startsParagraph is 0: with flags 1, 0, 0, 1 the range 1 to 1
// becomes 0 to 2. Out-of-range input is clamped, and no lines give 0 and 0.
void CTextEditBase::GetParagraphRange(int32_t& first, int32_t& last) const {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) {
        first = last = 0;
        return;
    }
    const int32_t n = static_cast<int32_t>(lines->size());
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    while (first > 0 && (*lines)[static_cast<size_t>(first)]->startsParagraph == 0) --first;
    while (last + 1 < n && (*lines)[static_cast<size_t>(last) + 1]->startsParagraph == 0) ++last;
}

int32_t CTextEditBase::GetParagraphStart(int32_t line) const {
    int32_t first = line, last = line;
    GetParagraphRange(first, last);
    return first;
}

// Gives the format of the first selected run in f, and a mask that is passed through MergeMask for
// each further run. With an empty selection, f is the format that typed text would get and the
// mask is full.
uint32_t CTextEditBase::GetSelectionCharFormat(TECharFormat& f) const {
    if (IsSelectionEmpty()) {
        f = insertionFormat;
        return kTEMaskAll;
    }
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) {
        f = insertionFormat;
        return kTEMaskAll;
    }
    const TEPosition s = ClampPosition(m_selStart);
    const TEPosition e = ClampPosition(m_selEnd);
    uint32_t mask = kTEMaskAll;
    bool first = true;
    // Every run holding at least one selected character takes part.
    for (int32_t li = s.line; li <= e.line; ++li) {
        const CParagraph& l = *(*lines)[static_cast<size_t>(li)];
        const int32_t a = li == s.line ? s.ch : 0;
        const int32_t b = li == e.line ? e.ch : l.GetLength();
        int32_t pos = 0;
        for (const auto& r : l.runs) {
            const int32_t rs = pos, re = pos + r->GetLength();
            pos = re;
            // Runs that merely touch the selection are left out: for characters 3 to 5, neither a
            // run over 0 to 3 nor one over 5 to 8 takes part.
            if (re <= a || rs >= b) continue;
            if (first) {
                f = r->format;
                first = false;
            } else {
                mask = f.MergeMask(r->format, mask);
            }
        }
    }
    // A selection may hold no character, for instance one from the end of a line to the start of
    // the next; the insertion format then answers for it.
    if (first) f = insertionFormat;
    return mask;
}

// Lays out a range of lines after a change and brings everything that depends on them up to date:
// totals, tops, the region's width and height, and the text's bounds. Lines outside the range are
// not measured again, so the caller must pass a range that takes in what it changed. A last of
// INT32_MAX means up to the end.
void CTextEditBase::RelayoutRange(int32_t first, int32_t last) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    const int32_t n = static_cast<int32_t>(lines->size());
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, first, n - 1);
    // With the whole text in range the lines are not counted one by one, because the recount after
    // the loop does it in one go.
    const bool all = first == 0 && last == n - 1;
    NoteLinesChanged(first, last);
    // Uncount and Count adjust existing totals, so these must first belong to this list of lines.
    if (!all && m_totals.lines != lines) RecountLineTotals();
    for (int32_t i = first; i <= last; ++i) {
        CParagraph& l = *(*lines)[static_cast<size_t>(i)];
        l.Normalize();
        l.UpdateMetrics();
        if (!all) {
            // A new line or a new height moves the lines below.
            if (l.counted.round != m_totals.round || l.counted.height != l.height)
                m_totals.topsFrom = std::min(m_totals.topsFrom, static_cast<size_t>(i));
            // Uncount takes off what was counted before the change, Count adds what the line is
            // now; counting without uncounting would enter the line twice.
            Uncount(l);
            Count(l);
        }
    }
    if (all || m_totals.counted != lines->size()) {
        // Every line laid out, or lines came or went that the totals did not see.
        CParagraph::UpdateTopYs(*lines, 0);
        RecountLineTotals();
    } else if (!m_totals.topsConsistent) {
        UpdateTops(0);
    } else if (m_totals.topsFrom != SIZE_MAX) {
        UpdateTops(m_totals.topsFrom);
    }
    const RECT before = GetRegion();
    // The region's width follows every line, measured once for the whole range.
    const int64_t width = CountedWidestLine();
    for (int32_t i = first; i <= last; ++i) (*lines)[static_cast<size_t>(i)]->FitRegion(0, width);
    // Lines grown taller or added (a larger size, pasted or split lines) move the bottom down.
    const bool grown = GrowRegionToLines();
    // The text's bounds are its region while it is edited, whichever way the region changed.
    if (!(GetRegion() == before)) m_text->bounds = GetRegion();
    CheckLineTotals();
    // The views are told last, when region, bounds and totals already agree, so whatever they ask
    // for is up to date.
    if (grown) OnRegionChanged(0);
}

// The lines fit when the region's height less 40 is at least their total. A region from 0 to 500
// just holds 460; with 600 its bottom moves to 0 + 600 + 80 = 680, which leaves 40 to spare, so a
// second call changes nothing. The region is never made smaller here.
bool CTextEditBase::GrowRegionToLines() {
    if (m_text == nullptr) return false;
    const RECT r = GetRegion();
    const int64_t total = CountedTotalHeight();
    // A grown region fits by FitRegionToText's measure too; a region whose bottom lies above its
    // top holds no line.
    if (int64_t(r.bottom) - r.top - 40 >= total) return false;
    SetRegion(r.left, r.top, r.right, Clamp32(int64_t(r.top) + total + 80));
    return true;
}

// Compares just the list and the number of lines, so a line whose height or span changed in place
// goes unnoticed; such a change has to pass through RelayoutRange.
bool CTextEditBase::TotalsStand() const {
    const auto* lines = GetLines();
    return lines != nullptr && m_totals.lines == lines && m_totals.counted == lines->size();
}

// Works from the values noted when the line was counted, not from its present ones, which may have
// changed since. A line whose round is not the current one is not in the totals and is left alone.
void CTextEditBase::Uncount(CParagraph& line) {
    if (line.counted.round != m_totals.round) return;
    line.counted.round = 0;
    --m_totals.counted;
    m_totals.height -= line.counted.height;
    const auto it = m_totals.spans.find(line.counted.span);
    // Spans are kept as a tally for each width, and an entry that falls to zero is erased, so the
    // last key of the map is the widest line that still exists.
    if (it != m_totals.spans.end() && --it->second <= 0) m_totals.spans.erase(it);
}

void CTextEditBase::Count(CParagraph& line) {
    line.counted = {m_totals.round, line.height, line.GetSpan()};
    ++m_totals.counted;
    m_totals.height += line.height;
    ++m_totals.spans[line.counted.span];
}

void CTextEditBase::RecountLineTotals() {
    auto* lines = GetLines();
    m_totals.lines = lines;
    // A new round makes the marks of earlier counts stale at once, without visiting lines that may
    // no longer be in the list.
    ++m_totals.round;
    m_totals.counted = 0;
    m_totals.height = 0;
    m_totals.spans.clear();
    m_totals.topsFrom = SIZE_MAX;
    m_totals.topsConsistent = true;
    if (lines == nullptr) return;
    int64_t y = 40;
    for (const auto& l : *lines) {
        Count(*l);
        // The tops are compared here, not set: lines of height 300 should have tops of 40, 340,
        // 640 and so on. One that differs clears topsConsistent, and RelayoutRange then sets them
        // all.
        if (l->topY != Clamp32(y)) m_totals.topsConsistent = false;
        y += l->height;
    }
}

// Takes the lines from first up to, but not including, end out of the totals and the changed
// range. It has to run while they are still in the list, just before they are erased, because it
// reads what was counted for each.
void CTextEditBase::ForgetLines(int32_t first, int32_t end) {
    auto* lines = GetLines();
    if (lines == nullptr) return;
    const int32_t n = static_cast<int32_t>(lines->size());
    first = std::clamp(first, 0, n);
    end = std::clamp(end, first, n);
    // The lines after them move up to `first`.
    m_changed.front = std::min(m_changed.front, static_cast<size_t>(first));
    m_changed.back = std::min(m_changed.back, static_cast<size_t>(n - end));
    if (m_totals.lines != lines) return;
    for (int32_t i = first; i < end; ++i) Uncount(*(*lines)[static_cast<size_t>(i)]);
    m_totals.topsFrom = std::min(m_totals.topsFrom, static_cast<size_t>(first));
}

// Swaps the lines from first up to end for others and moves the tops below. The order matters: the
// caret lets go of its line, the totals are made to stand, and the old lines are uncounted before
// they are destroyed. The new ones are counted with the height they have, and the caller sets the
// caret again.
void CTextEditBase::ReplaceLines(int32_t first, int32_t end, std::vector<std::unique_ptr<CParagraph>> replacement) {
    auto* lines = GetLines();
    if (lines == nullptr) return;
    const int32_t n = static_cast<int32_t>(lines->size());
    first = std::clamp(first, 0, n);
    end = std::clamp(end, first, n);
    ResetCaretLine();
    if (m_totals.lines != lines) RecountLineTotals();
    ForgetLines(first, end);
    lines->erase(lines->begin() + first, lines->begin() + end);
    const int32_t count = static_cast<int32_t>(replacement.size());
    for (auto& l : replacement) {
        l->SetEditor(this);
        Count(*l);
    }
    lines->insert(lines->begin() + first, std::make_move_iterator(replacement.begin()),
                  std::make_move_iterator(replacement.end()));
    NoteLinesInserted(first, count);
    if (m_totals.counted != lines->size()) {
        CParagraph::UpdateTopYs(*lines, 0);
        RecountLineTotals();
    } else {
        UpdateTops(static_cast<size_t>(first));
    }
    CheckLineTotals();
}

void CTextEditBase::NoteLinesSaved() {
    const auto* lines = GetLines();
    m_changed.known = lines != nullptr;
    // Front and back both equal to the number of lines mean that nothing differs from the state
    // just saved; the notes below only lower them.
    m_changed.front = m_changed.back = lines != nullptr ? lines->size() : 0;
}

void CTextEditBase::NoteLinesChanged(int32_t first, int32_t last) {
    const auto* lines = GetLines();
    if (lines == nullptr || first > last) return;
    const int64_t n = static_cast<int64_t>(lines->size());
    m_changed.front = std::min<size_t>(m_changed.front, static_cast<size_t>(std::clamp<int64_t>(first, 0, n)));
    m_changed.back = std::min<size_t>(m_changed.back, static_cast<size_t>(std::clamp<int64_t>(n - 1 - last, 0, n)));
}

// To be called after the insertion, since the number of lines is taken with the new ones in it: 10
// lines, two of them just inserted at 3, leave at most 3 in front and 5 behind.
void CTextEditBase::NoteLinesInserted(int32_t at, int32_t count) {
    const auto* lines = GetLines();
    if (lines == nullptr || count <= 0) return;
    const int64_t n = static_cast<int64_t>(lines->size());
    m_changed.front = std::min<size_t>(m_changed.front, static_cast<size_t>(std::clamp<int64_t>(at, 0, n)));
    m_changed.back = std::min<size_t>(m_changed.back, static_cast<size_t>(std::clamp<int64_t>(n - at - count, 0, n)));
}

int32_t CTextEditBase::CountedTotalHeight() {
    if (!TotalsStand()) RecountLineTotals();
    return Clamp32(m_totals.height);
}

bool CTextEditBase::TopsAreLineSums() {
    if (!TotalsStand()) RecountLineTotals();
    return m_totals.topsConsistent && m_totals.topsFrom == SIZE_MAX;
}

// The width comes from the tally of spans, so it costs no walk over the lines while the totals
// stand. A single line is measured directly, and the result for several lines is not below 0.
int64_t CTextEditBase::CountedWidestLine() {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return 0;
    if (lines->size() == 1) return lines->front()->GetLineWidth();
    if (!TotalsStand()) RecountLineTotals();
    return m_totals.spans.empty() ? 0 : std::max<int64_t>(0, m_totals.spans.rbegin()->first);
}

// Sets the tops from a line down, each being 40 plus the heights above it, so the cost is that of
// the lines below the change. The pending mark topsFrom is cleared first, as this call settles it.
void CTextEditBase::UpdateTops(size_t first) {
    auto* lines = GetLines();
    m_totals.topsFrom = SIZE_MAX;
    if (lines == nullptr || first >= lines->size()) return;
    // From the line above when the tops above are its sums (a top held at the 32-bit bounds no
    // longer tells the sum); else from the first line.
    int64_t y = 40;
    if (first > 0) {
        const CParagraph& above = *(*lines)[first - 1];
        if (!m_totals.topsConsistent || above.topY == INT32_MAX || above.topY == INT32_MIN) first = 0;
        else y = int64_t(above.topY) + above.height;
    }
    for (size_t i = first; i < lines->size(); ++i) {
        CParagraph& l = *(*lines)[i];
        l.topY = Clamp32(y);
        // The running sum stays in 64 bits and only the stored top is clamped, so one top held at
        // the limit does not distort the sum for the lines after it.
        y += l.height;
    }
    m_totals.topsConsistent = true;
}

void CTextEditBase::CheckLineTotals() const {
    if (!ConsistencyChecksEnabled()) return;
    const auto* lines = GetLines();
    if (lines == nullptr) return;
    PL_CHECK(m_totals.lines == lines && m_totals.counted == lines->size(), "the line totals count every line");
    int64_t height = 0, y = 40;
    bool tops = true;
    std::map<int64_t, int32_t> spans;
    for (const auto& l : *lines) {
        PL_CHECK(l->counted.round == m_totals.round && l->counted.height == l->height && l->counted.span == l->GetSpan(),
                 "every line is counted as it is");
        height += l->height;
        ++spans[l->GetSpan()];
        if (l->topY != Clamp32(y)) tops = false;
        y += l->height;
    }
    PL_CHECK(height == m_totals.height && spans == m_totals.spans, "the line totals hold what the lines give");
    // Tops may be known to be inconsistent, which passes; claiming that they are consistent while
    // one is off, or while an update is still pending, does not.
    PL_CHECK(!m_totals.topsConsistent || (tops && m_totals.topsFrom == SIZE_MAX), "the tops are the heights above");
}

void CTextEditBase::RelayoutFrom(int32_t first) { RelayoutRange(first, INT32_MAX); }

// Starts an edit from a clean state: no selection, no locks and no command depth left over from an
// earlier one. An empty text gets a placeholder line first, since most of the editing routines
// return at once when there is no line. The history and totals are set up after that, and the
// caret goes to the start.
void CTextEditBase::BeginEdit() {
    m_selStart = m_selEnd = m_selAnchor = TEPosition{};
    m_caretChar = m_caretRunOffset = m_caretLineIndex = 0;
    m_caretLine = nullptr;
    m_caretRun = nullptr;
    m_updateLock = m_drawLock = m_commandDepth = 0;
    m_caret.Init(this, 0, 0, 2, 0);
    auto* lines = GetLines();
    if (lines != nullptr && lines->empty()) {
        // The placeholder line changes the text before any step of the history does.
        WillChange();
        auto line = std::make_unique<CParagraph>(this, 1, paragraphDefaults.alignment, paragraphDefaults.leading, 0, 0, 0);
        CParagraph* raw = line.get();
        lines->push_back(std::move(line));
        raw->AppendRun(std::make_unique<TERun>(insertionFormat, u"Input text here"));
        RelayoutFrom(0);
        SelectAll();
        // The placeholder line was made with no margins or indent, so the defaults are applied to
        // it while it is selected.
        Execute(std::make_unique<CTECommand_Indent>(this, paragraphDefaults.indent));
        Execute(std::make_unique<CTECommand_MarginLeft>(this, paragraphDefaults.leftMargin));
        Execute(std::make_unique<CTECommand_MarginRight>(this, paragraphDefaults.rightMargin));
        // The placeholder stays selected, since the SetCaret at the end does not touch the
        // selection; the first character typed therefore replaces it.
        SelectAll();
    }
    // Clearing the history here keeps the placeholder and its margins from being steps that could
    // be undone.
    ClearHistory();
    // Counted once here, the totals let each edit cost the lines it changes.
    RecountLineTotals();
    DrawParagraphs(0);
    SetCaret(0, 0, 0);
}

bool CTextEditBase::ReplaceWithCommand(const std::u16string& text) {
    Execute(std::make_unique<CTECommand_Replace>(this, text));
    return true;
}

void CTextEditBase::OnChar(char16_t c, bool mouseDown) {
    if (c == 13) {
        InsertParagraphBreak();
        return;
    }
    InsertChar(c, 1, mouseDown);
}

void CTextEditBase::InsertChar(uint32_t c, int32_t isUnicode, bool mouseDown) {
    if (mouseDown || GetLines() == nullptr) return;
    char16_t ch;
    if (isUnicode) {
        // One UTF-16 unit is inserted for each call, so a value that needs a surrogate pair is
        // ignored.
        if (c > 0xFFFF) return;
        ch = static_cast<char16_t>(c);
    } else {
        // Windows-1252 has no lead bytes: every byte is one character.
        if (c < 0x20 || c > 0xFF) return;
        pendingLeadByte = -1;
        const char b = static_cast<char>(c);
        const std::u16string u = Cp1252ToUtf16(std::string_view(&b, 1));
        if (u.empty()) return;
        ch = u[0];
    }
    if (ch < 0x20) return;  // tabs and other control characters are never typed into a text
    if (insertMode == 0 && IsSelectionEmpty()) {
        // Overwriting works by selecting the next character, so that the replacement takes its
        // place. At the end of a line of 5, character 6 is clamped back to 5, the selection stays
        // empty and the typed character is added.
        const TEPosition e = ClampPosition({m_selEnd.ch + 1, m_selEnd.line});
        SetSelection(m_selStart.ch, m_selStart.line, e.ch, e.line, 0);
    }
    ReplaceWithCommand(std::u16string(1, ch));
    CollapseSelection(0);
}

// Tells how far the right arrow goes on the caret's line. Where a paragraph wraps, the end of one
// line and the start of the next are the same place in the text, so the line counts as ending one
// character early and the place is visited once. Before a new paragraph, a leading space or the
// end of the text, the full length counts.
TEPosition CTextEditBase::LineEndPosition() const {
    auto* lines = GetLines();
    if (lines == nullptr || m_caretLine == nullptr) return {0, 0};
    const int32_t len = m_caretLine->GetLength();
    const size_t next = static_cast<size_t>(m_caretLineIndex) + 1;
    if (next >= lines->size()) return {len, m_caretLineIndex};
    const CParagraph& n = *(*lines)[next];
    if (n.startsParagraph != 0) return {len, m_caretLineIndex};
    const std::u16string t = n.GetText();
    if (!t.empty() && t[0] == u' ') return {len, m_caretLineIndex};
    return {std::max(len - 1, 0), m_caretLineIndex};
}

void CTextEditBase::MoveCaretForKey(int32_t key) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty() || m_caretLine == nullptr) return;
    const int32_t n = static_cast<int32_t>(lines->size());
    const int32_t li = m_caretLineIndex;
    const int32_t len = m_caretLine->GetLength();
    auto lineAt = [&](int32_t i) -> CParagraph& { return *(*lines)[static_cast<size_t>(i)]; };
    switch (key) {
        case kTEKeyEnd:
            SetCaret(len, li, 0);
            break;
        case kTEKeyHome:
            SetCaret(0, li, 0);
            break;
        case kTEKeyLeft:
            if (m_caretChar == 0) {
                if (li > 0) SetCaret(lineAt(li - 1).GetLength(), li - 1, 0);
            } else {
                SetCaret(m_caretChar - 1, li, 0);
            }
            break;
        case kTEKeyRight: {
            const TEPosition endPos = LineEndPosition();
            if (m_caretChar < endPos.ch) {
                SetCaret(m_caretChar + 1, li, 0);
            } else if (li + 1 < n) {
                const bool cont = lineAt(li + 1).startsParagraph == 0;
                // On a line of 10 that wraps, the arrow goes from 9 to character 0 of the next
                // line. A caret already at 10, as the End key leaves it, stands at that same place
                // in the text, so it goes to character 1 and the key visibly moves it.
                SetCaret(cont && m_caretChar == len ? 1 : 0, li + 1, 0);
            }
            break;
        }
        case kTEKeyUp:
        case kTEKeyDown: {
            const int32_t target = key == kTEKeyUp ? li - 1 : li + 1;
            if (target < 0 || target >= n) break;
            CParagraph& t = lineAt(target);
            // Up and down look for the character under the caret's present x, measured from where
            // the target line starts, so lines with other margins or alignment are handled. An x
            // left of that start means character 0.
            const int64_t x = int64_t(m_caretX) - t.GetLineStartX();
            SetCaret(x <= 0 ? 0 : t.GetPositionAtX(Clamp32(x)), target, 0);
            break;
        }
        default:
            break;
    }
}

// Lets the selection follow a caret that has already moved. With shift, the position before the
// move becomes the fixed end if nothing was selected; otherwise the earlier anchor stays. Without
// shift, the anchor and both ends go to the caret.
void CTextEditBase::AfterMove(TEPosition before, bool shift) {
    const TEPosition c = GetCaret();
    if (shift) {
        if (IsSelectionEmpty()) m_selAnchor = before;
        SetSelection(m_selAnchor.ch, m_selAnchor.line, c.ch, c.line, 0);
    } else {
        m_selAnchor = c;
        SetSelection(c.ch, c.line, c.ch, c.line, 0);
    }
    m_caret.DrawIfWindow();
    m_caret.Show();
}

void CTextEditBase::OnKeyDown(int32_t key, bool shift) {
    // The accepted keys are tested as one range, so the codes from kTEKeyEnd to kTEKeyDown must
    // stay contiguous.
    if (key < kTEKeyEnd || key > kTEKeyDown || GetLines() == nullptr || GetLines()->empty()) return;
    if ((key == kTEKeyLeft || key == kTEKeyRight) && !IsSelectionEmpty() && !shift) {
        // The ends are copied because SetSelection overwrites them, and the old last line is still
        // needed to redraw the lines that were highlighted.
        const TEPosition s = m_selStart, e = m_selEnd;
        SetCaret(s.ch, s.line, 0);
        m_selAnchor = s;
        SetSelection(s.ch, s.line, s.ch, s.line, 0);
        DrawLines(s.line, e.line, 1);
        m_caret.Show();
        return;
    }
    const TEPosition before = GetCaret();
    MoveCaretForKey(key);
    Redraw();
    AfterMove(before, shift);
}

void CTextEditBase::MoveToStart(bool shift) {
    if (GetLines() == nullptr || GetLines()->empty()) return;
    const TEPosition before = GetCaret();
    SetCaret(0, 0, 0);
    Redraw();
    AfterMove(before, shift);
}

void CTextEditBase::MoveToEnd(bool shift) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    const TEPosition before = GetCaret();
    const int32_t last = static_cast<int32_t>(lines->size()) - 1;
    SetCaret(lines->back()->GetLength(), last, 0);
    Redraw();
    AfterMove(before, shift);
}

void CTextEditBase::SelectAll() {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    // The caret is put at the end first, because that move also puts the anchor there; the anchor
    // is then set to the start.
    MoveToEnd(false);
    const int32_t last = static_cast<int32_t>(lines->size()) - 1;
    m_selAnchor = {0, 0};
    SetSelection(0, 0, lines->back()->GetLength(), last, 0);
}

void CTextEditBase::Backspace() {
    if (GetLines() == nullptr || GetLines()->empty()) return;
    if (IsSelectionEmpty()) {
        // At the start of a line there is nothing to remove: no empty step goes into the history.
        if (m_caretChar == 0) return;
        // The character before the caret is selected and then replaced by nothing, so a single
        // deletion takes the same path as deleting a selection.
        SetSelection(m_caretChar - 1, m_caretLineIndex, m_caretChar, m_caretLineIndex, 0);
    }
    ReplaceWithCommand(u"");
}

// Deletes a selection as a whole; otherwise the caret steps over the next character and Backspace
// removes it. In "abc" with the caret at 1, it moves to 2 and "b" goes. At the end of the text
// nothing happens and no command is made.
void CTextEditBase::DeleteForward() {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    if (!IsSelectionEmpty()) {
        ReplaceWithCommand(u"");
        return;
    }
    const int32_t last = static_cast<int32_t>(lines->size()) - 1;
    if (m_caretLineIndex >= last && m_caretChar >= lines->back()->GetLength()) return;
    const TEPosition before = GetCaret();
    MoveCaretForKey(kTEKeyRight);
    if (GetCaret() == before) return;
    if (m_caretChar == 0) {
        CollapseSelection(0);
        return;  // landed at the start of the next line: nothing to remove
    }
    CollapseSelection(0);
    Backspace();
}

// Finds the position under a point given relative to the region. The line is the first whose
// bottom lies below y, so a point above the text meets the first line and one beneath it the last.
// With a line starting at 0 and two characters 100 wide, x = 99 gives 0, x = 100 gives 1 and x =
// 200 gives 2, the end.
TEPosition CTextEditBase::HitTest(int32_t x, int32_t y) const {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return {0, 0};
    int32_t li = static_cast<int32_t>(lines->size()) - 1;
    for (size_t i = 0; i < lines->size(); ++i) {
        const CParagraph& l = *(*lines)[i];
        if (int64_t(y) < int64_t(l.topY) + l.height) {
            li = static_cast<int32_t>(i);
            break;
        }
    }
    const CParagraph& l = *(*lines)[static_cast<size_t>(li)];
    int64_t left = l.GetLineStartX();
    if (x < left) return {0, li};
    int32_t ch = 0;
    for (const auto& r : l.runs) {
        for (int32_t i = 0; i < r->GetLength(); ++i) {
            const int32_t adv = r->GetCharWidth(i);
            if (x >= left && x < left + adv) return {ch, li};
            left += adv;
            ++ch;
        }
    }
    return {l.GetLength(), li};
}

namespace {
// Canvas twips to region-relative text space; false when the matrix cannot be inverted.
bool MapToText(const kepMatrix& placement, const RECT& region, POINT p, POINT& out) {
    kepMatrix inv;
    // On failure out is left unset, so callers must return without using it.
    if (!placement.Invert(inv)) return false;
    inv.TransformPoint(p);
    out = {Clamp32(int64_t(p.x) - region.left), Clamp32(int64_t(p.y) - region.top)};
    return true;
}
// The right and bottom edges lie outside: a region 100 wide takes x from 0 to 99, and one with no
// width takes no point.
bool InRegion(const RECT& r, POINT p) {
    // p is relative to the region's top-left.
    return p.x >= 0 && p.y >= 0 && int64_t(p.x) < int64_t(r.right) - r.left && int64_t(p.y) < int64_t(r.bottom) - r.top;
}
}  // namespace

// Returns false, with nothing changed, when the point misses the region, so the caller can tell
// that the click was not for the text. A click exactly on the caret with nothing selected just
// renews the anchor for a drag.
bool CTextEditBase::OnLButtonDown(POINT canvasPoint, bool shift) {
    const RECT region = GetRegion();
    POINT p;
    if (!MapToText(placementMatrix, region, canvasPoint, p) || !InRegion(region, p)) return false;
    const TEPosition hit = HitTest(p.x, p.y);
    if (!shift) {
        if (hit == GetCaret() && IsSelectionEmpty()) {
            m_selAnchor = hit;
            return true;
        }
        Redraw();
        SetCaret(hit.ch, hit.line, 0);
        m_selAnchor = GetCaret();
        SetSelection(m_selAnchor.ch, m_selAnchor.line, m_selAnchor.ch, m_selAnchor.line, 0);
    } else {
        Redraw();
        SetCaret(hit.ch, hit.line, 0);
        SetSelection(m_selStart.ch, m_selStart.line, hit.ch, hit.line, 0);
    }
    return true;
}

// There is no test against the region, so a drag that leaves it goes on selecting, up to the
// nearest line. Each call moves the caret, so it is meant for moves with the button held.
void CTextEditBase::OnMouseMove(POINT canvasPoint) {
    POINT p;
    if (!MapToText(placementMatrix, GetRegion(), canvasPoint, p)) return;
    const TEPosition hit = HitTest(p.x, p.y);
    SetCaret(hit.ch, hit.line, 0);
    SetSelection(m_selAnchor.ch, m_selAnchor.line, hit.ch, hit.line, 0);
}

void CTextEditBase::OnLButtonDblClk(POINT canvasPoint) {
    const RECT region = GetRegion();
    POINT p;
    if (!MapToText(placementMatrix, region, canvasPoint, p) || !InRegion(region, p)) return;
    const TEPosition hit = HitTest(p.x, p.y);
    SelectWord(hit.ch, hit.line);
}

// Selects the stretch between blanks around a character, walking one iterator back and one forward
// across runs and wrapped lines. In "one two three", character 5 gives 4 to 7, "two". On the blank
// after a word the backward walk still goes on, so that word is selected.
void CTextEditBase::SelectWord(int32_t ch, int32_t line) {
    auto* lines = GetLines();
    if (lines == nullptr || line < 0 || static_cast<size_t>(line) >= lines->size()) return;
    CParagraph* l = (*lines)[static_cast<size_t>(line)].get();
    CCharIterator a(l, ch), b(l, ch);
    if (a.AtEnd()) return;
    for (;;) {
        CCharIterator p = a;
        p.Prev();
        // An iterator that does not move on Prev has reached the start of the paragraph, which
        // ends the walk as a blank does.
        if (!p.Differs(a) || IsBlankChar(p.GetChar())) break;
        a = p;
    }
    while (!b.AtEnd() && !IsBlankChar(b.GetChar())) b.Next();
    TEPosition s = a.GetPosition();
    // GetPosition answers with the place after the current character, so 1 is taken off to get the
    // place before it, at both ends.
    s.ch -= 1;
    TEPosition e = b.GetPosition();
    e.ch -= 1;
    SetSelection(s.ch, s.line, e.ch, e.line, 0);
    SetCaret(e.ch, e.line, 0);
}

// The mask says which fields of f are meant. The setters below fill one field and pass its bit, so
// the default values in the rest of f do not count.
void CTextEditBase::ChangeCharFormat(const TECharFormat& f, uint32_t mask) {
    Execute(std::make_unique<CTECommand_ChangeFmt>(this, mask, f));
}
void CTextEditBase::SetFontFace(const std::u16string& face) {
    TECharFormat f;
    f.face = face;
    ChangeCharFormat(f, kTEMaskFace);
}
void CTextEditBase::SetFontSize(int32_t twips) {
    TECharFormat f;
    f.size = twips;
    ChangeCharFormat(f, kTEMaskSize);
}
void CTextEditBase::SetBold(int32_t on) {
    TECharFormat f;
    f.bold = on;
    ChangeCharFormat(f, kTEMaskBold);
}
void CTextEditBase::SetItalic(int32_t on) {
    TECharFormat f;
    f.italic = on;
    ChangeCharFormat(f, kTEMaskItalic);
}
void CTextEditBase::SetCharSpacing(int32_t twips) {
    TECharFormat f;
    f.spacing = twips;
    ChangeCharFormat(f, kTEMaskSpacing);
}
void CTextEditBase::SetMarginLeft(int32_t twips) { Execute(std::make_unique<CTECommand_MarginLeft>(this, twips)); }
void CTextEditBase::SetMarginRight(int32_t twips) { Execute(std::make_unique<CTECommand_MarginRight>(this, twips)); }
void CTextEditBase::SetIndent(int32_t twips) { Execute(std::make_unique<CTECommand_Indent>(this, twips)); }
void CTextEditBase::ChangeRegion(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    Execute(std::make_unique<CTECommand_ChangeRegion>(this, left, top, right, bottom, false));
}

// Removing the selection and breaking the paragraph go into one group, so they form a single step
// of the history. Each command is run before the next is made, because the break happens where the
// removal leaves the caret. The raw pointers are needed because the group owns the commands once
// they are appended.
void CTextEditBase::InsertParagraphBreak() {
    if (GetLines() == nullptr || GetLines()->empty()) return;
    auto group = std::make_unique<CCommandGroup>();
    CCommandGroup* g = group.get();
    Record(std::move(group));
    auto rep = std::make_unique<CTECommand_Replace>(this, u"");
    CProtoCommand* r = rep.get();
    g->Append(std::move(rep));
    r->Do();
    auto ret = std::make_unique<CTECommand_Return>(this);
    CProtoCommand* t = ret.get();
    g->Append(std::move(ret));
    t->Do();
}

void CTextEditBase::PasteData(const std::vector<uint8_t>& bytes, TEClipFormat format) {
    if (GetLines() == nullptr || GetLines()->empty()) return;
    auto group = std::make_unique<CCommandGroup>();
    CCommandGroup* g = group.get();
    Record(std::move(group));
    // As with a paragraph break, the selection is removed first and the paste then works at a
    // collapsed caret, within the same group.
    auto rep = std::make_unique<CTECommand_Replace>(this, u"");
    CProtoCommand* r = rep.get();
    g->Append(std::move(rep));
    r->Do();
    auto paste = std::make_unique<CTECommand_Paste>(this, bytes, format);
    CProtoCommand* p = paste.get();
    g->Append(std::move(paste));
    p->Do();
}

// Breaks the caret's line in two at the caret, the second part starting a paragraph of its own,
// and leaves the caret at its start. Only the two lines are measured here; the caller's relayout
// does the rest.
void CTextEditBase::SplitParagraph() {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    const int32_t li = std::clamp(m_caretLineIndex, 0, static_cast<int32_t>(lines->size()) - 1);
    CParagraph& l = *(*lines)[static_cast<size_t>(li)];
    const int32_t ch = std::clamp(m_caretChar, 0, l.GetLength());
    SplitRunAt(l, ch);
    // The new paragraph takes its alignment, leading and margins from the line that starts the
    // present one, not from the wrapped line the caret is on.
    const CParagraph& ps = *(*lines)[static_cast<size_t>(GetParagraphStart(li))];
    auto line = std::make_unique<CParagraph>(this, 1, ps.alignment, ps.leading, ps.leftMargin, ps.rightMargin, ps.indent);
    const CParagraph::RunAt at = l.FindRunAt(ch);
    const TECharFormat f = at.run ? at.run->format : insertionFormat;
    // Runs from the caret on move to the new line.
    int32_t pos = 0;
    // The cut is the first run with text that begins at or after the caret: "abcdef" with the
    // caret at 2 was split into "ab" and "cdef", so the cut is 1. Empty runs before it stay with
    // the old line, and with the caret at the end nothing moves.
    size_t cut = l.runs.size();
    for (size_t i = 0; i < l.runs.size(); ++i) {
        if (pos >= ch && l.runs[i]->GetLength() > 0) {
            cut = i;
            break;
        }
        pos += l.runs[i]->GetLength();
    }
    for (size_t i = cut; i < l.runs.size(); ++i) {
        l.runs[i]->SetParagraphOnly(line.get());
        line->runs.push_back(std::move(l.runs[i]));
    }
    l.runs.resize(cut);
    // A line must keep at least one run, because the run carries the format for typing; whichever
    // side came out empty gets an empty run.
    if (line->runs.empty()) line->AppendRun(std::make_unique<TERun>(f, std::u16string()));
    if (l.runs.empty()) l.AppendRun(std::make_unique<TERun>(line->runs.front()->format, std::u16string()));
    CParagraph* raw = line.get();
    ResetCaretLine();
    // Wrapped lines that followed the split line need no change: their startsParagraph is 0, so
    // they now continue the new paragraph. The line totals learn of the new line when
    // RelayoutRange counts it.
    lines->insert(lines->begin() + li + 1, std::move(line));
    NoteLinesChanged(li, li);
    NoteLinesInserted(li + 1, 1);
    l.Normalize();
    l.UpdateMetrics();
    raw->Normalize();
    raw->UpdateMetrics();
    // The new line stands under the split one; the lines below move when the caller lays the
    // two out again (RelayoutRange), which every caller does.
    raw->topY = Clamp32(int64_t(l.topY) + l.height);
    SetCaret(0, li + 1, 1);
}

// Returns true when the lines already fit. Otherwise it adds a command that moves the region's
// bottom and returns false, so the caller knows that the region was changed.
bool CTextEditBase::FitRegionToText() {
    const RECT r = GetRegion();
    const int64_t total = GetTotalHeight();
    if (std::llabs(int64_t(r.bottom) - r.top - 40) < total) {
        AddCommand(std::make_unique<CTECommand_ChangeRegion>(this, r.left, r.top, r.right, Clamp32(int64_t(r.top) + total + 80), true));
        return false;
    }
    return true;
}

// Puts text in place of the selection, which is also how deleting works (empty text) and how
// typing works (empty selection). The run at the selection's start takes the new text, so this
// gets the format found there; the other selected runs and whole lines go. The paragraph is then
// laid out again, with the caret after the new text.
void CTextEditBase::ReplaceSelection(const std::u16string& text, int32_t redraw) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    TEPosition s = ClampPosition(m_selStart), e = ClampPosition(m_selEnd);
    // Region growth over the lines the selection crosses.
    int64_t w = -1;
    for (char16_t c : text) w = std::max<int64_t>(w, int64_t(GetCharAdvance(c, 0, insertionFormat)) + insertionFormat.spacing);
    if (!text.empty() && s.line < e.line) {
        const CParagraph* narrow = nullptr;
        for (int32_t i = s.line; i < e.line; ++i) {
            const CParagraph* l = (*lines)[static_cast<size_t>(i)].get();
            if (narrow == nullptr || l->GetAvailableWidth() < narrow->GetAvailableWidth()) narrow = l;
        }
        if (narrow != nullptr && w > narrow->GetAvailableWidth()) {
            const RECT r = GetRegion();
            AddCommand(std::make_unique<CTECommand_ChangeRegion>(this, r.left, r.top, narrow->GetRequiredRight(Clamp32(w)), r.bottom, true));
            // The region command may have laid the lines out anew, so the ends are clamped again
            // before they index the list, and the references to the lines are taken only after it.
            s = ClampPosition(s);
            e = ClampPosition(e);
        }
    }
    ResetCaretLine();
    CParagraph& S = *(*lines)[static_cast<size_t>(s.line)];
    CParagraph& E = *(*lines)[static_cast<size_t>(e.line)];
    // Boundaries at both ends, then the start run keeps prefix + text and everything selected goes.
    SplitRunAt(E, e.ch);
    SplitRunAt(S, s.ch);
    const CParagraph::RunAt at = S.FindRunAt(s.ch);
    TERun* startRun = at.run;
    if (s.line == e.line) {
        int32_t pos = 0;
        std::vector<std::unique_ptr<TERun>> kept;
        for (auto& r : S.runs) {
            const int32_t rs = pos, re = pos + r->GetLength();
            pos = re;
            // Dropping "cd" from "abcdef" leaves "ab" and "ef": after the splits, selected text
            // makes up whole runs. The start run is spared even if selected, since it is about to
            // receive the new text, and empty runs are kept.
            if (r.get() != startRun && rs >= s.ch && re <= e.ch && re > rs) continue;  // selected
            kept.push_back(std::move(r));
        }
        S.runs = std::move(kept);
    } else {
        int32_t pos = 0;
        std::vector<std::unique_ptr<TERun>> kept;
        for (auto& r : S.runs) {
            const int32_t rs = pos;
            pos += r->GetLength();
            if (r.get() != startRun && rs >= s.ch && r->GetLength() > 0) continue;
            kept.push_back(std::move(r));
        }
        S.runs = std::move(kept);
        pos = 0;
        kept.clear();
        for (auto& r : E.runs) {
            const int32_t re = pos + r->GetLength();
            pos = re;
            if (re <= e.ch && r->GetLength() > 0) continue;
            kept.push_back(std::move(r));
        }
        E.runs = std::move(kept);
        // When the whole end line was selected it still needs a run, so it gets an empty one in
        // the start run's format.
        if (E.runs.empty()) E.runs.push_back(std::make_unique<TERun>(startRun ? startRun->format : insertionFormat, u""));
        for (auto& r : E.runs) r->SetParagraphOnly(&E);
        E.startsParagraph = 0;  // the end line continues the start line's paragraph
    }
    if (startRun != nullptr) {
        // The start run ends at the selection start after the split, except at char 0 of a line,
        // where it is the first run: what follows the selection in it stays.
        const int32_t len = startRun->GetLength();
        const int32_t off = std::clamp(s.ch - S.GetRunOffset(startRun), 0, len);
        // Inserting at character 0 of "abcdef" with nothing selected gives keepFrom = 0, so the
        // whole run is kept as the suffix behind the new text. With characters 0 to 2 selected,
        // the run is "ab", keepFrom is 2 and nothing is left of it.
        const int64_t keepFrom = s.line == e.line ? std::min<int64_t>(len, int64_t(off) + (e.ch - s.ch)) : len;
        const std::u16string suffix = startRun->text.substr(static_cast<size_t>(keepFrom));
        startRun->text.resize(static_cast<size_t>(off));
        startRun->text += text;
        startRun->text += suffix;
        startRun->Measure();
    } else {
        S.AppendRun(std::make_unique<TERun>(insertionFormat, text));
    }
    if (e.line > s.line + 1) {
        ForgetLines(s.line + 1, e.line);
        lines->erase(lines->begin() + s.line + 1, lines->begin() + e.line);
    }
    int32_t first = s.line, last = s.line;
    // The whole paragraph is laid out, since a change in one line can move words across its other
    // lines. The end line was marked as a continuation above, so it is in the range.
    GetParagraphRange(first, last);
    RelayoutRange(first, last);
    SetCaret(Clamp32(int64_t(s.ch) + static_cast<int64_t>(text.size())), s.line, 1);
    CollapseSelection(0);
    if (redraw) Redraw();
}

// Applies the masked fields of f to the selected characters, widening the region first if a
// character would no longer fit. With an empty selection no run changes, and only the format for
// the next typed text does.
void CTextEditBase::ApplyFormat(const TECharFormat& f, uint32_t mask) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) {
        insertionFormat.ApplyMasked(f, mask);
        return;
    }
    const int32_t totalBefore = CountedTotalHeight();
    IncUpdateLock();
    const TEPosition s = ClampPosition(m_selStart), e = ClampPosition(m_selEnd);
    // Region growth, decided before anything changes.
    auto widest = [&](const CParagraph& l, int32_t a, int32_t b) {
        int64_t m = 0;
        int32_t pos = 0;
        for (const auto& r : l.runs) {
            const int32_t rs = pos, re = pos + r->GetLength();
            pos = re;
            if (re <= a || rs >= b) continue;
            m = std::max<int64_t>(m, r->GetWidestCharIfFormatted(f, mask));
        }
        return m;
    };
    if (!(s == e)) {
        int64_t required = -1;
        const CParagraph& S = *(*lines)[static_cast<size_t>(s.line)];
        if (s.line == e.line) {
            const int64_t m = widest(S, s.ch, e.ch);
            if (m > S.GetAvailableWidth()) required = S.GetRequiredRight(Clamp32(m));
        } else {
            const CParagraph& E = *(*lines)[static_cast<size_t>(e.line)];
            if (S.GetAvailableWidth() < 0) required = std::max<int64_t>(required, S.GetRequiredRight(0));
            int64_t m = widest(S, s.ch, S.GetLength());
            if (m > E.GetAvailableWidth()) required = std::max<int64_t>(required, S.GetRequiredRight(Clamp32(m)));
            m = std::max(m, widest(E, 0, e.ch));
            for (int32_t i = s.line + 1; i < e.line; ++i) {
                const CParagraph& L = *(*lines)[static_cast<size_t>(i)];
                if (m > L.GetAvailableWidth()) required = std::max<int64_t>(required, S.GetRequiredRight(Clamp32(m)));
                m = std::max(m, widest(L, 0, L.GetLength()));
            }
        }
        // A value of -1 means the present width is enough; otherwise it is the right edge that the
        // widest reformatted character needs.
        if (required != -1) {
            const RECT r = GetRegion();
            AddCommand(std::make_unique<CTECommand_ChangeRegion>(this, r.left, r.top, Clamp32(required), r.bottom, true));
        }
        ResetCaretLine();
        for (int32_t li = s.line; li <= e.line; ++li) {
            CParagraph& l = *(*lines)[static_cast<size_t>(li)];
            const int32_t a = li == s.line ? s.ch : 0;
            const int32_t b = li == e.line ? e.ch : l.GetLength();
            // After a split at both ends, a run lies either wholly inside the selection or wholly
            // outside it, so formats can be set on whole runs. For characters 2 to 4 of "abcdef",
            // only the run "cd" changes.
            SplitRunAt(l, b);
            SplitRunAt(l, a);
            int32_t pos = 0;
            for (auto& r : l.runs) {
                const int32_t rs = pos, re = pos + r->GetLength();
                pos = re;
                if (rs >= a && re <= b && re > rs) r->SetFormat(f, mask);
            }
        }
        RelayoutRange(s.line, e.line);
    }
    DecUpdateLock();
    // A different total height means that lines below the selection moved, so everything is drawn
    // again; otherwise the selected lines are enough.
    if (CountedTotalHeight() != totalBefore) {
        DrawParagraphs(0);
    } else {
        DrawLines(s.line, e.line, 1);
    }
    RefreshCaret(1);
    // This must come after RefreshCaret, because SetCaret overwrites the insertion format with
    // that of the run at the caret.
    insertionFormat.ApplyMasked(f, mask);
    OnSelChangeAgain();
}

// Writes the number of paragraphs, then for each its number of runs, then each run's format and
// text; ReadRichData reads the same order back. An empty selection writes nothing, which the
// reader takes as no paragraphs.
void CTextEditBase::SerializeSelection(oBinStream& out) const {
    auto* lines = GetLines();
    if (IsSelectionEmpty() || lines == nullptr || lines->empty()) return;
    const TEPosition s = ClampPosition(m_selStart), e = ClampPosition(m_selEnd);
    struct Piece {
        const TECharFormat* format;
        std::u16string text;
    };
    std::vector<std::vector<Piece>> paragraphs;
    for (int32_t li = s.line; li <= e.line; ++li) {
        const CParagraph& l = *(*lines)[static_cast<size_t>(li)];
        // A wrapped line adds its pieces to the paragraph already open. The first selected line
        // opens one even when it is itself a continuation, so there is always a last paragraph to
        // add to.
        if (li == s.line || l.startsParagraph != 0) paragraphs.emplace_back();
        const int32_t a = li == s.line ? s.ch : 0;
        const int32_t b = li == e.line ? e.ch : l.GetLength();
        int32_t pos = 0;
        for (const auto& r : l.runs) {
            const int32_t rs = pos, re = pos + r->GetLength();
            pos = re;
            const int32_t from = std::max(a, rs), to = std::min(b, re);
            // Runs outside the selection, and empty ones, are left out; a paragraph may therefore
            // be written with 0 runs, which keeps blank lines between paragraphs.
            if (to <= from) continue;
            paragraphs.back().push_back({&r->format, r->text.substr(static_cast<size_t>(from - rs), static_cast<size_t>(to - from))});
        }
    }
    out.WriteU32(static_cast<uint32_t>(paragraphs.size()));
    for (const auto& p : paragraphs) {
        out.WriteU32(static_cast<uint32_t>(p.size()));
        for (const auto& piece : p) {
            piece.format->Write(out);
            out.WriteWString(piece.text);
        }
    }
}

std::vector<uint8_t> CTextEditBase::SerializeSelection() const {
    oBinStream out;
    SerializeSelection(out);
    return out.ToVector();
}

namespace {

using RichParagraphs = std::vector<std::vector<std::unique_ptr<TERun>>>;

// The paragraphs of a serialised selection; nothing for damaged bytes. Counts are capped by the
// bytes present (a paragraph takes at least 4, a run at least 36).
std::optional<RichParagraphs> ReadRichData(const uint8_t* data, size_t length) {
    RichParagraphs paragraphs;
    if (length == 0) return paragraphs;
    if (data == nullptr || length > UINT32_MAX) return std::nullopt;
    try {
        iBinStream in;
        in.SetBuffer(static_cast<uint32_t>(length), data);
        const uint32_t count = in.ReadCount(4);
        paragraphs.resize(count);
        for (auto& p : paragraphs) {
            const uint32_t runs = in.ReadCount(36);
            p.reserve(runs);
            for (uint32_t i = 0; i < runs; ++i) {
                auto r = std::make_unique<TERun>();
                r->Read(in);
                p.push_back(std::move(r));
            }
        }
    } catch (const DamagedDataError&) {
        // Paragraphs read before the damage was met are dropped with the rest, so the caller gets
        // the whole selection or nothing.
        return std::nullopt;
    }
    return paragraphs;
}

}  // namespace

// Runs the full reader and throws the result away, so the answer matches what InsertRichData will
// accept as readable.
bool CTextEditBase::CanReadRichData(const uint8_t* data, size_t length) {
    return ReadRichData(data, length).has_value();
}

bool CTextEditBase::InsertRichData(const uint8_t* data, size_t length) {
    auto* lines = GetLines();
    // All bytes are read before the text is touched, so damaged data returns false with the text
    // unchanged.
    std::optional<RichParagraphs> read = ReadRichData(data, length);
    if (!read) return false;
    if (length == 0) return true;
    if (lines == nullptr || lines->empty()) return false;  // nowhere to insert
    RichParagraphs& paragraphs = *read;
    IncUpdateLock();
    CollapseSelection(0);
    int32_t first = m_caretLineIndex;
    for (size_t pi = 0; pi < paragraphs.size(); ++pi) {
        // The first paragraph goes into the caret's line and each later one begins with a split.
        // Pasting "X" and "Y" into "abcd" at 2 gives "abX" and "Ycd": the text after the caret
        // ends up behind the last paragraph.
        if (pi > 0) SplitParagraph();
        for (auto& r : paragraphs[pi]) {
            if (r->text.empty()) continue;
            // The length is read before the run is moved into the line, as r is empty afterwards.
            const int32_t len = r->GetLength();
            const int32_t ch = m_caretChar, li = m_caretLineIndex;
            CParagraph& l = *(*lines)[static_cast<size_t>(li)];
            l.InsertRunAtNoFit(ch, std::move(r));
            SetCaret(Clamp32(int64_t(ch) + len), li, 1);
        }
    }
    // The lines from the caret's first line to its last are new or changed.
    RelayoutRange(std::max(first, 0), m_caretLineIndex);
    DecUpdateLock();
    RefreshCaret(1);
    DrawParagraphs(0);
    OnSelChangeAgain();
    return true;
}

// Inserts plain text at the caret, a line feed starting a new paragraph and carriage returns being
// dropped, so "a\r\nb" and "a\nb" give the same two paragraphs. Text that ends in a line feed
// leaves an empty paragraph with the caret in it. Layout is done once, over the lines from the
// first to the caret's.
void CTextEditBase::InsertUnicodeText(std::u16string_view text) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    IncUpdateLock();
    CollapseSelection(0);
    const int32_t first = m_caretLineIndex;
    size_t start = 0;
    bool firstLine = true;
    for (;;) {
        const size_t nl = text.find(u'\n', start);
        std::u16string piece;
        for (char16_t c : text.substr(start, nl == std::u16string_view::npos ? std::u16string_view::npos : nl - start))
            if (c != u'\r') piece.push_back(c);
        if (!firstLine) SplitParagraph();
        firstLine = false;
        if (!piece.empty()) {
            const int32_t ch = m_caretChar, li = m_caretLineIndex;
            (*lines)[static_cast<size_t>(li)]->InsertTextAt(ch, piece);
            SetCaret(Clamp32(int64_t(ch) + static_cast<int64_t>(piece.size())), li, 1);
        }
        if (nl == std::u16string_view::npos) break;
        start = nl + 1;
    }
    RelayoutRange(std::max(first, 0), m_caretLineIndex);
    DecUpdateLock();
    RefreshCaret(1);
    DrawParagraphs(0);
    OnSelChangeAgain();
}

void CTextEditBase::InsertAnsiText(std::string_view bytes) { InsertUnicodeText(Cp1252ToUtf16(bytes)); }

std::u16string CTextEditBase::GetSelectionUnicodeText() const {
    std::u16string out;
    auto* lines = GetLines();
    if (IsSelectionEmpty() || lines == nullptr || lines->empty()) return out;
    const TEPosition s = ClampPosition(m_selStart), e = ClampPosition(m_selEnd);
    for (int32_t li = s.line; li <= e.line; ++li) {
        const CParagraph& l = *(*lines)[static_cast<size_t>(li)];
        // A line break is written only where a paragraph starts, so text wrapped by the region's
        // width is copied as one line, and InsertUnicodeText splits it into the same paragraphs
        // again.
        if (li > s.line && l.startsParagraph != 0) out += u"\r\n";
        const std::u16string t = l.GetText();
        const int32_t a = li == s.line ? s.ch : 0;
        const int32_t b = li == e.line ? e.ch : static_cast<int32_t>(t.size());
        if (b > a) out.append(t, static_cast<size_t>(a), static_cast<size_t>(b - a));
    }
    return out;
}

std::string CTextEditBase::GetSelectionAnsiText() const {
    const std::u16string text = GetSelectionUnicodeText();
    std::string out;
    // The whole text is converted at once when it can be; the loop below is for text with at least
    // one character that has no byte.
    if (Utf16ToCp1252(text, out)) return out;
    // Characters without a Windows-1252 byte (a surrogate pair counts as one) become '?'.
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back('?');
            ++i;
            continue;
        }
        std::string one;
        if (Utf16ToCp1252(std::u16string_view(&text[i], 1), one) && one.size() == 1) {
            out += one;
        } else {
            out.push_back('?');
        }
    }
    return out;
}

// Gives the same selection in three forms: with formats, as Unicode text and as Windows-1252
// bytes.
CTextEditBase::ClipData CTextEditBase::CopySelection() const {
    ClipData d;
    d.rich = SerializeSelection();
    d.unicode = GetSelectionUnicodeText();
    d.ansi = GetSelectionAnsiText();
    return d;
}

// Only removes the selection; a caller that wants it on the clipboard has to call CopySelection
// first.
void CTextEditBase::CutSelection() {
    if (IsSelectionEmpty()) return;
    ReplaceWithCommand(u"");
}
