#include "text/texteditbase.h"

#include <algorithm>
#include <cstdlib>

#include "model/datakeeper.h"
#include "model/library.h"
#include "text/fontglue.h"
#include "text/textobj.h"

CTextEditBase::CTextEditBase() {
    defaultFormat.face = u"Arial";
    defaultFormat.size = 480;
}

std::vector<std::unique_ptr<CParagraph>>* CTextEditBase::GetLines() const {
    return m_text ? &m_text->paragraphs : nullptr;
}

void CTextEditBase::AttachView(TextEditView* view) {
    if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CTextEditBase::DetachView(TextEditView* view) {
    m_views.erase(std::remove(m_views.begin(), m_views.end(), view), m_views.end());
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
    return TextLibraryFont(GetFontLibrary(), format.face, format.bold == 1, format.italic == 1);
}

int32_t CTextEditBase::GetCharAdvance(char16_t c, char16_t next, const TECharFormat& format) const {
    kepFont* font = GetFormatFont(format);
    if (font == nullptr) return 0;
    const int64_t a = TextFontAdvance(font, c, next);
    int64_t w = a * format.size / 1024;  // truncates toward zero
    if (format.baseline != 0) w /= 2;
    return static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
}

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
    if (b.line < a.line || (b.line == a.line && b.ch < a.ch)) std::swap(a, b);
    m_selStart = a;
    m_selEnd = b;
    if (m_commandDepth == 0) OnSelChange();
}

void CTextEditBase::SetCaret(int32_t ch, int32_t line, int32_t noScroll) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) {
        m_caretLine = nullptr;
        m_caretRun = nullptr;
        m_caretChar = m_caretRunOffset = m_caretLineIndex = 0;
        m_caretX = m_caretY = m_caretHeight = 0;
        return;
    }
    const TEPosition p = ClampPosition({ch, line});
    CParagraph* l = (*lines)[static_cast<size_t>(p.line)].get();
    const CParagraph::RunAt at = l->FindRunAt(p.ch);
    m_caretLine = l;
    m_caretLineIndex = p.line;
    m_caretChar = p.ch;
    m_caretRun = at.run;
    m_caretRunOffset = at.offset;
    m_caretX = l->GetPositionX(p.ch);
    m_caretY = l->topY;
    m_caretHeight = l->height;
    UpdateCaret();
    if (!noScroll && m_updateLock == 0) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MapCaretRect(m_caretX, m_caretY, &x1, &y1, &x2, &y2, 1);
    }
}

void CTextEditBase::RefreshCaret(int32_t noScroll) { SetCaret(m_caretChar, m_caretLineIndex, noScroll); }

void CTextEditBase::ResetCaretLine() {
    m_caretLine = nullptr;
    m_caretRun = nullptr;
    m_caretChar = m_caretRunOffset = m_caretLineIndex = 0;
}

void CTextEditBase::DecCommandDepth() {
    if (--m_commandDepth == 0) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        MapCaretRect(m_caretX, m_caretY, &x1, &y1, &x2, &y2, 1);
    }
}

void CTextEditBase::DrawLine(CParagraph* line, int32_t redraw) {
    if (m_drawLock != 0 || line == nullptr) return;
    const RECT region = GetRegion();
    const int64_t w = std::llabs(int64_t(region.right) - region.left) + 1;
    FillRect(0, line->topY, static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX)), line->height, 0xFFFFFF, 0);
    const int32_t index = GetLineIndex(line);
    int64_t runX = line->GetLineStartX();
    int32_t ch = 0;
    for (const auto& r : line->runs) {
        int64_t x = runX;
        for (int32_t i = 0; i < r->GetLength(); ++i) {
            const int32_t advance = r->GetCharWidth(i);
            DrawChar(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), line->topY, advance, r->height,
                     r->ascent, line->ascent, line->height, r->text[static_cast<size_t>(i)], r.get(), {ch, index}, 0);
            x += advance;
            ++ch;
        }
        runX += r->width;
    }
    if (redraw) Redraw();
}

void CTextEditBase::DrawLines(int32_t first, int32_t last, int32_t redraw) {
    auto* lines = GetLines();
    if (lines == nullptr || lines->empty()) return;
    const int32_t n = static_cast<int32_t>(lines->size());
    first = std::clamp(first, 0, n - 1);
    last = std::clamp(last, 0, n - 1);
    for (int32_t i = first; i <= last; ++i) DrawLine((*lines)[static_cast<size_t>(i)].get(), 0);
    if (redraw) Redraw();
}

void CTextEditBase::ShrinkRegionWidth() {
    auto* lines = GetLines();
    if (lines == nullptr) return;
    int64_t sum = 0;
    for (const auto& l : *lines) sum += int64_t(l->GetLineWidth()) + 100;
    const RECT r = GetRegion();
    if (sum < std::llabs(int64_t(r.right) - r.left)) SetRegion(r.left, r.top, static_cast<int32_t>(r.left + sum), r.bottom);
}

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
    for (TextEditView* v : m_views) v->MapCaretRect(x, y, x1, y1, x2, y2, ensureVisible);
}
void CTextEditBase::OnRegionChanged(int32_t unused) {
    for (TextEditView* v : m_views) v->OnRegionChanged(unused);
}
