#pragma once
// The rich-text model of a text object: a line (CParagraph) is a list of runs (TERun), each a
// piece of UTF-16 text in one character format. A line either starts a paragraph or continues
// the one before it. Runs measure their characters with the fonts of the text's library (advances
// with pair kerning and character spacing, in twips); lines know their metrics, their horizontal
// positions inside the text's layout rectangle, and the editing primitives the in-place editor
// builds on (find, insert, normalize, fit the region, remove). Lines are never broken or joined
// by width: the layout rectangle follows the content.
//
// Records: run = format record (text/charformat.h) then wide string text; line = i32 starts-
// paragraph flag, i32 height, i32 ascent, i32 top y, u32 alignment, i32 leading, i32 left margin,
// i32 right margin, i32 indent, i32 run count, then the runs. A stored leading beyond
// ±kMaxLeading is read as that bound.
//
// Ownership: a line owns its runs; the text object owns its lines. A run's line pointer and a
// line's editor pointer are non-owning links.
//
// Thread safety: one thread at a time per text; const functions may run on several threads at
// once only while nothing measures or edits the text.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "text/charformat.h"

class oBinStream;
class iBinStream;
class CParagraph;
class CTextEditBase;

// Alignment of a line.
enum TEParaAlign : uint32_t { kTEAlignLeft = 0, kTEAlignCenter = 1, kTEAlignRight = 2 };

// A position in the text: character index within a line, and line index.
struct TEPosition {
    int32_t ch = 0;
    int32_t line = 0;
    friend bool operator==(const TEPosition&, const TEPosition&) = default;
};

// The paragraph settings of a line.
struct TEParaFormat {
    uint32_t alignment = kTEAlignLeft;
    int32_t leading = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
};

class TERun {
public:
    TERun() = default;
    TERun(const TECharFormat& format, std::u16string text) : format(format), text(std::move(text)) {}
    TERun(const TERun&) = delete;
    TERun& operator=(const TERun&) = delete;
    virtual ~TERun() = default;

    // Binds the run to its line, then measures it and refreshes its font metrics.
    void SetParagraph(CParagraph* line);
    CParagraph* GetParagraph() const { return m_line; }
    // Binds without measuring: for a copy that carries its measures over.
    void SetParagraphOnly(CParagraph* line) { m_line = line; }
    // Character widths with kerning and spacing (nothing for an unbound run).
    void Measure();
    // Ascent and cell height of the run's font at its size (bound runs only).
    void UpdateFontMetrics();
    void RecomputeWidth();
    // 0 outside 0 .. length - 1.
    int32_t GetCharWidth(int32_t i) const;
    int32_t GetLength() const { return static_cast<int32_t>(text.size()); }
    // Copies the masked attributes, then measures and refreshes the metrics.
    void SetFormat(const TECharFormat& f, uint32_t mask);
    // The widest single character (no kerning, no spacing) in the format with the masked
    // attributes of f; -1 for an empty run.
    int32_t GetWidestCharIfFormatted(const TECharFormat& f, uint32_t mask) const;
    // The text before and from offset, each in this run's format; an empty part is null.
    std::pair<std::unique_ptr<TERun>, std::unique_ptr<TERun>> Split(int32_t offset) const;
    // Text [from, to), from clamped to 0 and to to the length; null when from equals to.
    std::unique_ptr<TERun> CopyRange(int32_t from, int32_t to) const;

    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    TECharFormat format;
    std::u16string text;
    int32_t width = 0;
    int32_t ascent = 0;
    int32_t height = 0;
    std::vector<int32_t> widths;

private:
    CTextEditBase* Editor() const;
    CParagraph* m_line = nullptr;  // non-owning: the line that owns this run
};

// The largest leading a line keeps, in twips either way (an edit text stores it in 16 bits).
inline constexpr int32_t kMaxLeading = 0xFFFF;

class CParagraph {
public:
    CParagraph(CTextEditBase* editor, int32_t startsParagraph, uint32_t alignment, int32_t leading, int32_t leftMargin,
               int32_t rightMargin, int32_t indent);
    CParagraph(const CParagraph&) = delete;
    CParagraph& operator=(const CParagraph&) = delete;
    virtual ~CParagraph() = default;

    CTextEditBase* GetEditor() const { return m_editor; }
    void SetEditor(CTextEditBase* editor) { m_editor = editor; }

    void AppendRun(std::unique_ptr<TERun> run);
    // Appends and binds every run, then refreshes the metrics once (the same result as appending
    // them one by one).
    void AppendRuns(std::vector<std::unique_ptr<TERun>> more);
    void PrependRun(std::unique_ptr<TERun> run);
    TERun* GetFirstRun() const { return runs.empty() ? nullptr : runs.front().get(); }
    TERun* GetLastRun() const { return runs.empty() ? nullptr : runs.back().get(); }
    int32_t GetLength() const;
    std::u16string GetText() const;
    // Characters before the run; the total when the run is not in this line.
    int32_t GetRunOffset(const TERun* run) const;
    int32_t IndexOfRun(const TERun* run) const;

    struct RunAt {
        TERun* run = nullptr;   // null only for a line without runs
        int32_t index = -1;     // index of run in the line
        int32_t offset = 0;     // position within the run
        int32_t position = 0;   // the position, clamped to the line length
    };
    RunAt FindRunAt(int32_t position) const;
    RunAt FindRunAtStrict(int32_t position) const;

    void UpdateMetrics();
    // The top is 40 plus the heights of the lines before this one in its editor's text.
    void UpdateTopY();
    // UpdateTopY for this line and every later one, in one pass.
    void UpdateTopYFromHere();
    // UpdateTopY for lines[first] and every later line, in one pass over the lines (a running
    // sum of the heights); a line whose editor holds other lines is measured on its own.
    static void UpdateTopYs(std::vector<std::unique_ptr<CParagraph>>& lines, size_t first);
    void RedrawLine(int32_t redraw);
    void RedrawFromHere(int32_t redraw);

    int32_t GetRunsWidth() const;
    int32_t GetLineWidth() const { return GetRunsWidth() + 100; }
    // The width the line asks of a region of several lines: its margins, indent and width.
    int64_t GetSpan() const { return int64_t(leftMargin) + indent + rightMargin + GetLineWidth(); }
    int32_t GetLineStartX() const;
    int32_t GetAvailableWidth() const;
    int32_t GetRequiredRight(int32_t contentWidth) const;
    int32_t GetRunX(const TERun* run) const;
    int32_t GetPositionX(int32_t position) const;
    int32_t GetPositionAtX(int32_t x) const;
    int32_t GetWidestChar() const;

    void Normalize();
    void InsertRunAt(int32_t position, std::unique_ptr<TERun> run, int32_t redraw);
    void InsertRunAtNoFit(int32_t position, std::unique_ptr<TERun> run);
    void InsertTextAt(int32_t position, const std::u16string& text);
    // Fits the editor's region to this line; true when the region changed.
    bool FitRegion(int32_t redraw);
    // As FitRegion, to a width worked out beforehand (WidestLine over the editor's lines).
    bool FitRegion(int32_t redraw, int64_t width);
    // The width the region takes for these lines: a lone line's own width; of several, the
    // widest with its margins, so that no line of a text of several sizes the region to itself.
    static int64_t WidestLine(const std::vector<std::unique_ptr<CParagraph>>& lines);
    // Takes this line out of its text and destroys it; the object is gone afterwards.
    void RemoveFromText();

    TEPosition GetStartPosition() const;
    TEPosition MoveToParagraphEnd() const;
    TEParaFormat GetFormat() const;

    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    int32_t startsParagraph = 1;
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t topY = 0;
    uint32_t alignment = kTEAlignLeft;
    int32_t leading = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    std::vector<std::unique_ptr<TERun>> runs;

    // What the editor's running totals of its lines hold of this line (CTextEditBase keeps them
    // from edit to edit): the height and span counted, in the totals' round `round` (0: never
    // counted; a copy of a line starts uncounted).
    struct Counted {
        uint64_t round = 0;
        int32_t height = 0;
        int64_t span = 0;
    };
    Counted counted;

private:
    void Bind(TERun& run);
    int32_t LineIndex() const;
    CTextEditBase* m_editor = nullptr;  // non-owning: the editor of the text that owns the line
    // What the last UpdateMetrics took in: the number of runs and the leading (AppendRun folds a
    // new run into metrics that cover the runs before it).
    size_t m_metricsRuns = 0;
    int32_t m_metricsLeading = 0;
    int64_t m_metricsAscent = 0;  // the unclamped sums of the last UpdateMetrics, carried on by AppendRun
    int64_t m_metricsBelow = 0;
    bool m_metricsRisen = false;
};
