#pragma once
// The in-place editing engine embedded in every text object, as far as the text model needs it:
// the text it edits, its region (the text's layout rectangle), the character measuring through
// the fonts of the text's library, the caret and selection positions, the update, draw and
// command-depth lock counters, the attached views and the drawing of lines through them.
// The keyboard, mouse, clipboard and undo parts of the editor are built on top of this class.
//
// Thread safety: one thread at a time (the user-interface thread, or a worker reading and drawing
// a document of its own); no const function may run concurrently with a change of the text.

#include <cstdint>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"
#include "text/charformat.h"
#include "text/paragraph.h"

class kepText;
class kepFont;
class kepLibrary;

// What an editor draws through and notifies. Every operation does nothing unless a view
// overrides it.
class TextEditView {
public:
    virtual ~TextEditView() = default;
    virtual void* GetWindow() { return nullptr; }
    virtual void DrawChar(int32_t /*x*/, int32_t /*y*/, int32_t /*advance*/, int32_t /*runHeight*/,
                          int32_t /*runAscent*/, int32_t /*lineAscent*/, int32_t /*lineHeight*/, char16_t /*code*/,
                          const TERun* /*run*/, TEPosition /*position*/, int32_t /*redraw*/) {}
    virtual void FillRect(int32_t /*x*/, int32_t /*y*/, int32_t /*width*/, int32_t /*height*/, uint32_t /*colour*/,
                          int32_t /*redraw*/) {}
    virtual void Redraw() {}
    virtual void DrawParagraphs(int32_t /*unused*/) {}
    virtual void UpdateCaret() {}
    virtual void Nothing(int32_t /*unused*/) {}
    virtual void OnSelChange() {}
    virtual void OnSelChangeAgain() {}
    virtual void CompleteImeComposition() {}
    virtual void MapCaretRect(int32_t /*x*/, int32_t /*y*/, int32_t* /*x1*/, int32_t* /*y1*/, int32_t* /*x2*/,
                              int32_t* /*y2*/, int32_t /*ensureVisible*/) {}
    virtual void OnRegionChanged(int32_t /*unused*/) {}
};

class CTextEditBase {
public:
    CTextEditBase();
    CTextEditBase(const CTextEditBase&) = delete;
    CTextEditBase& operator=(const CTextEditBase&) = delete;
    virtual ~CTextEditBase() = default;

    void Bind(kepText* text) { m_text = text; }
    kepText* GetText() const { return m_text; }
    // The text's lines; empty when no text is bound.
    std::vector<std::unique_ptr<CParagraph>>* GetLines() const;

    void AttachView(TextEditView* view);
    void DetachView(TextEditView* view);
    const std::vector<TextEditView*>& GetViews() const { return m_views; }

    // The text's layout rectangle (empty without a text; setting does nothing then).
    RECT GetRegion() const;
    void SetRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);

    int32_t GetLineIndex(const CParagraph* line) const;
    int32_t GetTotalHeight() const;
    int32_t GetMinContentWidth() const;
    bool IsBlank() const;

    // The library whose fonts measure this editor's text: the text's own library, else the one
    // the data keeper has in use.
    kepLibrary* GetFontLibrary() const;
    kepFont* GetFormatFont(const TECharFormat& format) const;
    // Advance of c followed by next (0: no kerning) in twips at the format's size, halved for a
    // shifted baseline.
    int32_t GetCharAdvance(char16_t c, char16_t next, const TECharFormat& format) const;
    // The font's cell height and ascent at the format's size, in twips.
    void GetFontMetrics(const TECharFormat& format, int32_t& height, int32_t& ascent) const;

    // Caret.
    void SetCaret(int32_t ch, int32_t line, int32_t noScroll);
    void RefreshCaret(int32_t noScroll);
    // Forgets the caret line (it is being removed).
    void ResetCaretLine();
    CParagraph* GetCaretLine() const { return m_caretLine; }
    TEPosition GetCaret() const { return {m_caretChar, m_caretLineIndex}; }
    POINT GetCaretPoint() const { return {m_caretX, m_caretY}; }
    int32_t GetCaretHeight() const { return m_caretHeight; }

    // Selection.
    void GetSelection(TEPosition& start, TEPosition& end) const {
        start = m_selStart;
        end = m_selEnd;
    }
    void SetSelection(int32_t startChar, int32_t startLine, int32_t endChar, int32_t endLine, int32_t flag);
    bool IsSelectionEmpty() const { return m_selStart == m_selEnd; }
    TEPosition ClampPosition(TEPosition p) const;

    // Lock counters.
    void IncUpdateLock() { ++m_updateLock; }
    void DecUpdateLock() { --m_updateLock; }
    void IncDrawLock() { ++m_drawLock; }
    void DecDrawLock() { --m_drawLock; }
    void IncCommandDepth() { ++m_commandDepth; }
    void DecCommandDepth();
    int32_t GetUpdateLock() const { return m_updateLock; }
    int32_t GetDrawLock() const { return m_drawLock; }
    int32_t GetCommandDepth() const { return m_commandDepth; }

    // Drawing through the views.
    void DrawLine(CParagraph* line, int32_t redraw);
    void DrawLines(int32_t first, int32_t last, int32_t redraw);
    void ShrinkRegionWidth();

    // Broadcasts to every view in attachment order.
    virtual void DrawChar(int32_t x, int32_t y, int32_t advance, int32_t runHeight, int32_t runAscent,
                          int32_t lineAscent, int32_t lineHeight, char16_t code, const TERun* run, TEPosition position,
                          int32_t redraw);
    virtual void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t redraw);
    virtual void Redraw();
    virtual void DrawParagraphs(int32_t unused);
    virtual void UpdateCaret();
    virtual void Nothing(int32_t unused);
    virtual void OnSelChange();
    virtual void OnSelChangeAgain();
    virtual void CompleteImeComposition();
    virtual void MapCaretRect(int32_t x, int32_t y, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                              int32_t ensureVisible);
    void OnRegionChanged(int32_t unused);

    TECharFormat insertionFormat;
    TECharFormat defaultFormat;
    TEParaFormat paragraphDefaults;
    kepMatrix placementMatrix;
    int32_t insertMode = 1;

protected:
    kepText* m_text = nullptr;  // non-owning: the text owns this editor
    std::vector<TextEditView*> m_views;  // non-owning: views attach and detach themselves
    TERun* m_caretRun = nullptr;          // non-owning: a run of the caret line
    CParagraph* m_caretLine = nullptr;    // non-owning: a line of the text
    int32_t m_caretChar = 0;
    int32_t m_caretRunOffset = 0;
    int32_t m_caretLineIndex = 0;
    int32_t m_caretX = 0;
    int32_t m_caretY = 0;
    int32_t m_caretHeight = 0;
    TEPosition m_selStart;
    TEPosition m_selEnd;
    TEPosition m_selAnchor;
    int32_t m_updateLock = 0;
    int32_t m_drawLock = 0;
    int32_t m_commandDepth = 0;
};
