#pragma once
// The in-place editing engine embedded in every text object, as far as the text model needs it:
// the text it edits, its region (the text's layout rectangle), the character measuring through
// the fonts of the text's library, the caret and selection positions, the update, draw and
// command-depth lock counters, the attached views and the drawing of lines through them.
// On top of that: keys, typed characters, mouse hits, word selection, the private edit history
// (text/teinvoker.h, commands in text/tecommands.h), content and format operations, and the
// serialised selection that undo and the clipboard share. The clipboard itself is the caller's:
// the editor gives and takes bytes.
//
// Thread safety: one thread at a time (the user-interface thread, or a worker reading and drawing
// a document of its own); no const function may run concurrently with a change of the text.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"
#include "text/charformat.h"
#include "text/paragraph.h"
#include "text/teinvoker.h"
#include "text/textcaret.h"

class kepText;
class kepFont;
class kepLibrary;
class oBinStream;
struct TETextState;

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
    // The text is about to change: a step of the editor's history runs for the first time, or the
    // start of an edit gives a text without lines its placeholder line.
    virtual void WillChange() {}
    // The caret's blink: from the view's attachment to an editor until it is detached, the view's
    // window calls tick at the desktop's caret blink rate (each call shows or hides the caret).
    // A view whose window has no clock for it never ticks. A view detaches itself before the
    // editor goes (its timer calls into the editor).
    virtual void StartCaretTimer(std::function<void()> /*tick*/) {}
    virtual void StopCaretTimer() {}
};

// Where clipboard bytes came from.
enum TEClipFormat : int32_t { kTEClipNone = 0, kTEClipRich = 1, kTEClipUnicode = 2, kTEClipAnsi = 3 };

// Virtual key codes the editor handles.
enum TEKey : int32_t { kTEKeyEnd = 0x23, kTEKeyHome = 0x24, kTEKeyLeft = 0x25, kTEKeyUp = 0x26, kTEKeyRight = 0x27,
                       kTEKeyDown = 0x28 };

class CTextEditBase : public CTEInvoker {
public:
    CTextEditBase();
    CTextEditBase(const CTextEditBase&) = delete;
    CTextEditBase& operator=(const CTextEditBase&) = delete;
    ~CTextEditBase() noexcept override = default;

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

    void CollapseSelection(int32_t flag);
    TEPosition GetAnchor() const { return m_selAnchor; }
    CTextCaret& GetCaretObject() { return m_caret; }
    int32_t GetCaretWidth() const { return m_caret.width; }
    // Widens [first, last] to whole paragraphs.
    void GetParagraphRange(int32_t& first, int32_t& last) const;
    int32_t GetParagraphStart(int32_t line) const;
    // The format of the selection and the mask of the attributes uniform over it.
    uint32_t GetSelectionCharFormat(TECharFormat& f) const;

    // Edit lifecycle.
    void BeginEdit();

    // Input. Shift and mouse-button state come from the caller.
    void OnChar(char16_t c, bool mouseDown = false);
    void InsertChar(uint32_t c, int32_t isUnicode, bool mouseDown = false);
    void OnKeyDown(int32_t key, bool shift);
    void Backspace();
    void DeleteForward();
    void SelectAll();
    void MoveToStart(bool shift = false);
    void MoveToEnd(bool shift = false);
    bool OnLButtonDown(POINT canvasPoint, bool shift);
    void OnMouseMove(POINT canvasPoint);
    void OnLButtonDblClk(POINT canvasPoint);
    // Position hit by a point relative to the region's top-left.
    TEPosition HitTest(int32_t x, int32_t y) const;
    void SelectWord(int32_t ch, int32_t line);

    void SetFontFace(const std::u16string& face);
    void SetFontSize(int32_t twips);
    void SetBold(int32_t on);
    void SetItalic(int32_t on);
    void SetCharSpacing(int32_t twips);
    void ChangeCharFormat(const TECharFormat& f, uint32_t mask);
    void SetMarginLeft(int32_t twips);
    void SetMarginRight(int32_t twips);
    void SetIndent(int32_t twips);
    void ChangeRegion(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void InsertParagraphBreak();

    // Content operations (the commands call these).
    void ReplaceSelection(const std::u16string& text, int32_t redraw);
    void ApplyFormat(const TECharFormat& f, uint32_t mask);
    void SerializeSelection(oBinStream& out) const;
    std::vector<uint8_t> SerializeSelection() const;
    // False (and nothing inserted) for damaged data.
    bool InsertRichData(const uint8_t* data, size_t length);
    // Whether InsertRichData would read the bytes (true for none).
    static bool CanReadRichData(const uint8_t* data, size_t length);
    void InsertAnsiText(std::string_view bytes);
    void InsertUnicodeText(std::u16string_view text);
    // Windows-1252; characters it lacks become "?".
    std::string GetSelectionAnsiText() const;
    std::u16string GetSelectionUnicodeText() const;
    // Splits the caret line at the caret into two paragraphs; the caret goes to the new one.
    void SplitParagraph();
    bool FitRegionToText();
    // Moves the region's bottom down, when the lines do not fit, to hold them all with 40 twips
    // above and below (what FitRegionToText asks of a region), set directly: the command running
    // keeps the region in its saved states. True when the region grew.
    bool GrowRegionToLines();
    // Re-lays out lines [first, end).
    void RelayoutFrom(int32_t first);
    // Lays lines [first, last] out again (normalised runs, metrics, the region's width and
    // growth, the tops of the lines from there on where heights or lines changed). The other
    // lines are taken as they are: what it costs follows the lines laid out, through the running
    // totals below; a range of every line counts the totals afresh.
    void RelayoutRange(int32_t first, int32_t last);

    // The running totals of the text's lines that relaying out keeps up to date from edit to
    // edit: their summed height, the spans the region's width follows (CParagraph::WidestLine),
    // and whether every line's top is 40 plus the heights above it. Each line remembers what the
    // totals hold of it (CParagraph::counted). Counts them afresh from every line.
    void RecountLineTotals();
    // Forgets the totals (the text's lines were replaced wholesale); the next relayout or
    // question counts them afresh.
    void InvalidateLineTotals() {
        m_totals.lines = nullptr;
        NoteAllLinesChanged();
    }
    // Takes lines [first, end) out of the totals before they leave the text.
    void ForgetLines(int32_t first, int32_t end);
    // Puts `lines`, laid out already (their metrics are kept), in place of lines [first, end),
    // with the totals and the tops below them brought up to date (every top the heights' sum).
    void ReplaceLines(int32_t first, int32_t end, std::vector<std::unique_ptr<CParagraph>> lines);

    // Which lines changed since the latest saved state (lastCapture): the first `front` lines and
    // the last `back` are still what it holds, tops aside (a saved state keeps the tops apart);
    // both are every line while nothing changed. The editing operations note what they change; a
    // state saved next compares only the lines between (CaptureTextState). Not known: every line
    // is compared.
    struct ChangedLines {
        bool known = false;
        size_t front = 0;
        size_t back = 0;
    };
    const ChangedLines& GetChangedLines() const { return m_changed; }
    // The lines are what lastCapture holds.
    void NoteLinesSaved();
    void NoteAllLinesChanged() { m_changed.known = false; }
    void NoteLinesChanged(int32_t first, int32_t last);
    // count lines now stand at `at` that were not there.
    void NoteLinesInserted(int32_t at, int32_t count);
    // GetTotalHeight and CParagraph::WidestLine of the lines, from the totals.
    int32_t CountedTotalHeight();
    int64_t CountedWidestLine();
    // Whether every line's top is 40 plus the heights above it, from the totals.
    bool TopsAreLineSums();

    // Clipboard data: what to put on a clipboard for the selection, and pasting given bytes.
    struct ClipData {
        std::vector<uint8_t> rich;
        std::u16string unicode;
        std::string ansi;
    };
    ClipData CopySelection() const;
    void CutSelection();
    void PasteData(const std::vector<uint8_t>& bytes, TEClipFormat format);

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
    // Draws the lines that reach into the band [top, bottom] of the region's space (y down from
    // the region's top): a line reaches its own height above and below its box, where its glyphs
    // may still draw. What a view shows of a long text costs the lines it shows.
    void DrawLinesInBand(int64_t top, int64_t bottom, int32_t redraw);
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
    void WillChange();

    // Also forgets the latest saved state.
    void ClearHistory() override;

    // The latest text state the history saved; the next one shares its unchanged lines.
    std::shared_ptr<const TETextState> lastCapture;

    TECharFormat insertionFormat;
    TECharFormat defaultFormat;
    TEParaFormat paragraphDefaults;
    kepMatrix placementMatrix;
    int32_t insertMode = 1;

    // The Windows-1252 lead byte slot of InsertChar with bytes (always empty for that code page).
    int32_t pendingLeadByte = -1;

protected:
    // See RecountLineTotals.
    struct LineTotals {
        const void* lines = nullptr;  // non-owning: the lines they were counted for; null: none
        uint64_t round = 0;           // what the lines counted in them carry (CParagraph::Counted)
        size_t counted = 0;           // lines counted
        int64_t height = 0;
        std::map<int64_t, int32_t> spans;  // span -> number of lines of that span
        bool topsConsistent = false;
        size_t topsFrom = SIZE_MAX;   // the first line whose top may be out of date
    };
    bool TotalsStand() const;
    void Uncount(CParagraph& line);
    void Count(CParagraph& line);
    // Sets the tops of lines [first, end): from the line above when the tops above stand.
    void UpdateTops(size_t first);
    // With the consistency checks on: the totals equal what every line gives.
    void CheckLineTotals() const;
    void DrawLineAt(const CParagraph& line, int32_t index);
    // A line's white ground over the region's width, and its glyphs.
    void FillLineGround(const CParagraph& line);
    void DrawLineGlyphs(const CParagraph& line, int32_t index);
    void MoveCaretForKey(int32_t key);
    void AfterMove(TEPosition before, bool shift);
    TEPosition LineEndPosition() const;
    bool ReplaceWithCommand(const std::u16string& text);
    CTextCaret m_caret;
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
    LineTotals m_totals;
    ChangedLines m_changed;
};
