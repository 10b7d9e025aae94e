/*
 * Keeps the text editor's caret and walks its text character by character. A tick for a blinking
 * window flips the caret's shown state and has the owner update it. The iterator holds a line, a
 * run index and an offset in that run; it steps over empty runs and from line to line within one
 * paragraph, and GetPosition turns its place back into a caret position.
 */
#include "text/textcaret.h"

#include <algorithm>

#include "text/texteditbase.h"

// Takes effect once: while initialised is set, later calls change nothing, not even the owner. The
// window is that of the owner's first view, or null without one, which makes DrawIfWindow do
// nothing.
void CTextCaret::Init(CTextEditBase* o, int32_t cx, int32_t cy, int32_t w, int32_t h) {
    if (initialised) return;
    owner = o;
    window = (o != nullptr && !o->GetViews().empty()) ? o->GetViews().front()->GetWindow() : nullptr;
    x = cx;
    y = cy;
    width = w;
    height = h;
    initialised = 1;
    on = 1;
}

void CTextCaret::SetPos(int32_t cx, int32_t cy, int32_t scroll) {
    x = cx;
    y = cy;
    if (owner != nullptr) {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        owner->MapCaretRect(x, y, &x1, &y1, &x2, &y2, scroll);
    }
}

void CTextCaret::Draw() {
    if (!on || owner == nullptr) return;
    // Each call flips the state, so two ticks bring it back; Show sets it instead, and the next
    // Draw after Show hides the caret.
    shown = shown ? 0 : 1;
    owner->UpdateCaret();
}

void CTextCaret::DrawIfWindow() {
    if (window != nullptr) Draw();
}

void CTextCaret::Show() {
    if (!on || owner == nullptr) return;
    shown = 1;
    owner->UpdateCaret();
}

// A window started twice is listed twice and needs two StopBlink calls, yet one Tick still flips
// the caret only once.
void CTextCaret::StartBlink(void* win) { m_blinking.push_back(win); }

void CTextCaret::StopBlink(void* win) {
    auto it = std::find(m_blinking.begin(), m_blinking.end(), win);
    if (it != m_blinking.end()) m_blinking.erase(it);
}

bool CTextCaret::IsBlinking(void* win) const {
    return std::find(m_blinking.begin(), m_blinking.end(), win) != m_blinking.end();
}

void CTextCaret::Tick(void* win) {
    if (IsBlinking(win)) Draw();
}

CCharIterator::CCharIterator(CParagraph* line, int32_t ch) : m_line(line) {
    if (line == nullptr) return;
    const CParagraph::RunAt at = line->FindRunAt(ch);
    if (at.run == nullptr) {
        m_run = 0;
        m_offset = 0;
        return;
    }
    m_run = at.index;
    m_offset = at.offset;
}

int32_t CCharIterator::Differs(const CCharIterator& o) const {
    return (m_line == o.m_line && m_run == o.m_run && m_offset == o.m_offset) ? 0 : 1;
}

bool CCharIterator::AtEnd() const {
    if (m_line == nullptr || static_cast<size_t>(m_run) >= m_line->runs.size()) return true;
    // Also true just behind a run's last character, where GetChar gives 0.
    return m_offset == m_line->runs[static_cast<size_t>(m_run)]->GetLength();
}

char16_t CCharIterator::GetChar() const {
    if (m_line == nullptr || static_cast<size_t>(m_run) >= m_line->runs.size()) return 0;
    const TERun& r = *m_line->runs[static_cast<size_t>(m_run)];
    if (m_offset < 0 || m_offset >= r.GetLength()) return 0;
    return r.text[static_cast<size_t>(m_offset)];
}

// Gives the line dir places away, or null past either end of the text. m_line must not be null
// here; Next and Prev check it first.
CParagraph* CCharIterator::NextLine(int dir) const {
    CTextEditBase* ed = m_line->GetEditor();
    auto* lines = ed ? ed->GetLines() : nullptr;
    if (lines == nullptr) return nullptr;
    const int32_t i = ed->GetLineIndex(m_line) + dir;
    if (i < 0 || static_cast<size_t>(i) >= lines->size()) return nullptr;
    return (*lines)[static_cast<size_t>(i)].get();
}

void CCharIterator::Next() {
    if (m_line == nullptr || static_cast<size_t>(m_run) >= m_line->runs.size()) return;
    const int32_t len = m_line->runs[static_cast<size_t>(m_run)]->GetLength();
    if (m_offset < len - 1) {
        ++m_offset;
        return;
    }
    for (size_t j = static_cast<size_t>(m_run) + 1; j < m_line->runs.size(); ++j) {
        if (m_line->runs[j]->GetLength() > 0) {
            m_run = static_cast<int32_t>(j);
            m_offset = 0;
            return;
        }
    }
    // Continue on the continuation lines of the paragraph.
    CParagraph* line = m_line;
    for (;;) {
        // NextLine starts from its iterator's own line, so a copy is set to the line reached so
        // far; this iterator stays put until a character is found.
        CCharIterator probe(*this);
        probe.m_line = line;
        CParagraph* next = probe.NextLine(1);
        if (next == nullptr || next->startsParagraph != 0) break;
        for (size_t j = 0; j < next->runs.size(); ++j) {
            if (next->runs[j]->GetLength() > 0) {
                m_line = next;
                m_run = static_cast<int32_t>(j);
                m_offset = 0;
                return;
            }
        }
        line = next;
    }
    // At the paragraph's end the iterator stays on its line, one run past the last: AtEnd is then
    // true and a further Next does nothing. With runs of 3 and 2 characters GetPosition gives ch
    // 6.
    m_run = static_cast<int32_t>(m_line->runs.size());
    m_offset = 0;
}

void CCharIterator::Prev() {
    if (m_line == nullptr) return;
    if (m_offset >= 1) {
        --m_offset;
        return;
    }
    // From the end state m_run equals the number of runs, so the search begins at the last run:
    // with runs of 3 and 2 characters, (2, 0) becomes (1, 1).
    for (int32_t j = std::min<int32_t>(m_run, static_cast<int32_t>(m_line->runs.size())) - 1; j >= 0; --j) {
        const int32_t len = m_line->runs[static_cast<size_t>(j)]->GetLength();
        if (len > 0) {
            m_run = j;
            m_offset = len - 1;
            return;
        }
    }
    CParagraph* line = m_line;
    // Only a line that continues a paragraph leads back to the one before. At the paragraph's
    // first character nothing changes, which a caller can tell by comparing with Differs.
    while (line->startsParagraph == 0) {
        CCharIterator probe(*this);
        probe.m_line = line;
        CParagraph* prev = probe.NextLine(-1);
        if (prev == nullptr) break;
        for (int32_t j = static_cast<int32_t>(prev->runs.size()) - 1; j >= 0; --j) {
            const int32_t len = prev->runs[static_cast<size_t>(j)]->GetLength();
            if (len > 0) {
                m_line = prev;
                m_run = j;
                m_offset = len - 1;
                return;
            }
        }
        line = prev;
    }
}

TEPosition CCharIterator::GetPosition() const {
    TEPosition p;
    if (m_line == nullptr) return p;
    int32_t before = 0;
    for (int32_t j = 0; j < m_run && static_cast<size_t>(j) < m_line->runs.size(); ++j)
        before += m_line->runs[static_cast<size_t>(j)]->GetLength();
    // Characters count from 1, lines from 0: offset 2 in the second run, after a run of 3, is 3 +
    // 2 + 1 = 6.
    p.ch = before + m_offset + 1;
    CTextEditBase* ed = m_line->GetEditor();
    p.line = ed ? std::max(ed->GetLineIndex(m_line), 0) : 0;
    return p;
}
