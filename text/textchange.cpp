#include "text/textchange.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/check.h"
#include "text/tecommands.h"
#include "text/texteditbase.h"

namespace {

using Records = std::vector<std::unique_ptr<kepTextGlyphRecord>>;
constexpr size_t kNone = SIZE_MAX;

bool SameRecord(const kepTextGlyphRecord& a, const kepTextGlyphRecord& b) {
    return a.kind == b.kind && a.color == b.color && a.height == b.height && a.x == b.x && a.y == b.y &&
           a.font == b.font && a.extra == b.extra && a.code == b.code;
}

// The splices that make the lines of `to` of those of `from`, a line that stayed being the same
// shared copy in both: between their common first and last lines, one splice, or, when the two
// hold as many lines, one for each stretch of lines that differ at the same index.
std::vector<kepTextSplice> LineSplices(const TETextState& from, const TETextState& to) {
    const auto& a = from.lines;
    const auto& b = to.lines;
    const size_t n = a.size(), m = b.size();
    size_t front = 0;
    while (front < n && front < m && a[front] == b[front]) ++front;
    size_t back = 0;
    while (back < n - front && back < m - front && a[n - 1 - back] == b[m - 1 - back]) ++back;
    std::vector<kepTextSplice> out;
    if (n == m) {
        for (size_t i = front; i < n - back;) {
            if (a[i] == b[i]) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n - back && a[j] != b[j]) ++j;
            out.push_back(kepTextSplice{i, j - i, i, j - i});
            i = j;
        }
    } else {
        out.push_back(kepTextSplice{front, n - back - front, front, m - back - front});
    }
    return out;
}

// Sets every run of the line on the line; true when one was raised or lowered.
bool ClearRises(CParagraph& line) {
    bool changed = false;
    for (const auto& r : line.runs) {
        changed = changed || r->format.rise != 0;
        r->format.rise = 0;
    }
    return changed;
}

// The splices read the other way: from the list after them to the list before.
kepTextSplice Reversed(const kepTextSplice& s) { return kepTextSplice{s.after, s.added, s.before, s.removed}; }

// Whether what the records were built from can tell which of them the lines of `lines` still
// have: the same lines, the same fonts and kind of text, and as many records as it counted.
bool RecordLinesHold(const kepTextRecordLines* built, const TETextState& lines, const kepText& text) {
    return built != nullptr && built->state != nullptr && built->fonts == text.GetFontLibrary() &&
           built->textType == text.textType && built->state->lines.size() == lines.lines.size() &&
           built->starts.size() == lines.lines.size() + 1 && built->xs.size() == lines.lines.size() &&
           built->ys.size() == lines.lines.size() && built->reusable.size() == lines.lines.size() &&
           built->starts.back() == text.glyphRecords.size();
}

// With the consistency checks on: the records are those a full build from the lines makes.
void CheckRecordsOfLines(const kepText& text, const Records& records) {
    if (!ConsistencyChecksEnabled()) return;
    Records full;
    int64_t y = int64_t(text.layoutRect.top) + 40;
    for (const auto& p : text.paragraphs) {
        text.AppendLineRecords(*p, text.LineRecordsX(*p), y, full);
        y += p->height;
    }
    PL_CHECK(full.size() == records.size(), "the records of the changed lines are a full build's");
    for (size_t i = 0; i < full.size() && i < records.size(); ++i)
        PL_CHECK(SameRecord(*full[i], *records[i]), "the records of the changed lines are a full build's");
}

}  // namespace

kepTextSnapshot TakeTextSnapshot(kepText& text) {
    CTextEditBase& editor = text.GetEditor();
    kepTextSnapshot s;
    // Compared with the lines the records were built from, the lines still the same are shared.
    std::shared_ptr<const TETextState> previous = editor.lastCapture;
    if (!previous && text.recordLines) previous = text.recordLines->state;
    s.state = CaptureTextState(editor, previous);
    editor.lastCapture = s.state;
    editor.NoteLinesSaved();
    s.editInfo = text.editInfo;
    s.recordLines = text.recordLines;
    return s;
}

void RestoreTextSnapshot(kepText& text, const kepTextSnapshot& snapshot) {
    if (snapshot.state) RestoreTextState(text.GetEditor(), *snapshot.state);
    text.editInfo = snapshot.editInfo;
}

kepTextChange::~kepTextChange() = default;

kepTextChange::kepTextChange(kepText& text, kepTextSnapshot start) {
    CTextEditBase& editor = text.GetEditor();
    before_.state = start.state ? std::move(start.state) : std::make_shared<TETextState>();
    before_.editInfo = std::move(start.editInfo);
    before_.recordLines = std::move(start.recordLines);

    // The lines as the edit's history saved them last, with those changed since compared.
    std::shared_ptr<const TETextState> after =
        CaptureTextState(editor, editor.lastCapture ? editor.lastCapture : before_.state);
    std::vector<kepTextSplice> lines = LineSplices(*before_.state, *after);

    // The records: those of a line that is still the line they were built from, at the same
    // place, are kept; the others are built.
    const kepTextRecordLines* built = before_.recordLines.get();
    // (The text's records are still those the edit found: nothing built others since.)
    const bool known = text.recordLines == before_.recordLines && RecordLinesHold(built, *before_.state, text);
    Records old = std::move(text.glyphRecords);
    text.glyphRecords.clear();
    // Otherwise, where the records of each line before would begin had they been built from the
    // lines: a line left as it was keeps its records when they are the ones a build makes.
    std::vector<size_t> guessed;
    if (!known) {
        guessed.reserve(before_.state->lines.size() + 1);
        size_t at = 0;
        for (const auto& line : before_.state->lines) {
            guessed.push_back(at);
            at += kepText::ShownCharacters(*line);
        }
        guessed.push_back(at);
        if (at != old.size()) guessed.clear();
    }
    const std::vector<size_t>* oldStarts = known ? &built->starts : guessed.empty() ? nullptr : &guessed;
    std::vector<kepTextGlyphRecord> scratch;
    auto madeAlike = [&](const CParagraph& line, int64_t x, int64_t y, size_t j) {
        text.MakeLineRecords(line, x, y, scratch);
        if (scratch.size() != guessed[j + 1] - guessed[j]) return false;
        for (size_t k = 0; k < scratch.size(); ++k)
            if (!SameRecord(scratch[k], *old[guessed[j] + k])) return false;
        return true;
    };
    const size_t n = text.paragraphs.size();
    auto made = std::make_shared<kepTextRecordLines>();
    made->fonts = text.GetFontLibrary();
    made->textType = text.textType;
    made->starts.reserve(n + 1);
    made->xs.reserve(n);
    made->ys.reserve(n);
    made->reusable.assign(n, true);
    Records records;
    records.reserve(old.size() + 64);
    std::vector<std::pair<size_t, size_t>> kept;  // (line after, line before) whose records stay
    int64_t y = int64_t(text.layoutRect.top) + 40;
    size_t s = 0;
    int64_t shift = 0;
    for (size_t i = 0; i < n; ++i) {
        const CParagraph& line = *text.paragraphs[i];
        while (s < lines.size() && i >= lines[s].after + lines[s].added) {
            shift += int64_t(lines[s].added) - int64_t(lines[s].removed);
            ++s;
        }
        const size_t j = s < lines.size() && i >= lines[s].after ? kNone : size_t(int64_t(i) - shift);
        const int64_t x = text.LineRecordsX(line);
        made->starts.push_back(records.size());
        made->xs.push_back(x);
        made->ys.push_back(y);
        const bool stays =
            j != kNone &&
            (known ? built->reusable[j] && built->xs[j] == x && built->ys[j] == y &&
                         before_.state->lines[j] == built->state->lines[j]
                   : oldStarts != nullptr && madeAlike(line, x, y, j));
        if (stays) {
            PL_CHECK(after->lines[i] == before_.state->lines[j], "a kept line is the line it was");
            for (size_t r = (*oldStarts)[j]; r < (*oldStarts)[j + 1]; ++r) records.push_back(std::move(old[r]));
            kept.emplace_back(i, j);
        } else {
            text.AppendLineRecords(line, x, y, records);
        }
        y += line.height;
    }
    made->starts.push_back(records.size());
    CheckRecordsOfLines(text, records);

    // What changed of the records, and the records before the change that it replaced.
    std::vector<kepTextSplice> recordSplices;
    if (oldStarts != nullptr) {
        size_t oldAt = 0, newAt = 0;
        auto close = [&](size_t oldEnd, size_t newEnd) {
            if (oldEnd > oldAt || newEnd > newAt)
                recordSplices.push_back(kepTextSplice{oldAt, oldEnd - oldAt, newAt, newEnd - newAt});
        };
        for (const auto& [i, j] : kept) {
            close((*oldStarts)[j], made->starts[i]);
            oldAt = (*oldStarts)[j + 1];
            newAt = made->starts[i + 1];
        }
        close(old.size(), records.size());
    } else {
        // Records of no line: those that come out the same at the start and the end stay.
        size_t front = 0;
        while (front < old.size() && front < records.size() && SameRecord(*old[front], *records[front])) ++front;
        size_t back = 0;
        while (back < old.size() - front && back < records.size() - front &&
               SameRecord(*old[old.size() - 1 - back], *records[records.size() - 1 - back]))
            ++back;
        for (size_t i = 0; i < front; ++i) records[i] = std::move(old[i]);
        for (size_t i = 0; i < back; ++i) records[records.size() - 1 - i] = std::move(old[old.size() - 1 - i]);
        if (front + back < old.size() || front + back < records.size())
            recordSplices.push_back(
                kepTextSplice{front, old.size() - back - front, front, records.size() - back - front});
    }
    held_.reserve(recordSplices.size());
    for (const kepTextSplice& r : recordSplices)
        held_.emplace_back(std::make_move_iterator(old.begin() + std::ptrdiff_t(r.before)),
                           std::make_move_iterator(old.begin() + std::ptrdiff_t(r.before + r.removed)));
    text.glyphRecords = std::move(records);

    // As reading the text back leaves its lines: a static text's runs take their rises from their
    // records, relative to each line's first; an edit text's lie on their lines. A line whose
    // rises that changes is a changed line, and its records, laid out from the rises it had, are
    // not its own for a later change.
    const bool risesFromRecords = text.textType != kepTextEdit && !text.glyphRecords.empty();
    bool raised = false;
    for (size_t i = 0; i < n; ++i) {
        CParagraph& line = *text.paragraphs[i];
        if (!(risesFromRecords ? text.TakeLineRisesFromRecords(line, made->starts[i]) : ClearRises(line))) continue;
        if (!raised) {
            editor.lastCapture = after;
            editor.NoteLinesSaved();
            raised = true;
        }
        editor.NoteLinesChanged(int32_t(i), int32_t(i));
        made->reusable[i] = false;
    }
    if (raised) {
        after = CaptureTextState(editor, after);
        lines = LineSplices(*before_.state, *after);
    }
    made->state = after;
    text.UpdateEditInfoFromLines();
    text.layoutDirty = 0;
    // As reading the text leaves it.
    if (text.fillStyle || text.textTrans) text.effectDirty = 1;
    if (text.textTrans) text.effectRect = text.bounds;
    text.recordLines = made;

    after_.state = std::move(after);
    after_.editInfo = text.editInfo;
    after_.recordLines = std::move(made);
    lineSplices_ = std::move(lines);
    recordSplices_ = std::move(recordSplices);
    applied_ = true;
    text.GlyphRecordsReplaced(recordSplices_);
}

void kepTextChange::Apply(kepText& text, bool after) {
    if (after == applied_) return;
    const Side& to = after ? after_ : before_;
    CTextEditBase& editor = text.GetEditor();

    // The lines: those of the splices copied from the state, the others kept.
    editor.ResetCaretLine();
    {
        auto& current = text.paragraphs;
        std::vector<std::unique_ptr<CParagraph>> lines;
        lines.reserve(to.state->lines.size());
        size_t at = 0;
        for (const kepTextSplice& forward : lineSplices_) {
            const kepTextSplice s = after ? forward : Reversed(forward);
            for (; at < s.before && at < current.size(); ++at) lines.push_back(std::move(current[at]));
            for (size_t k = s.after; k < s.after + s.added && k < to.state->lines.size(); ++k)
                lines.push_back(CloneLine(*to.state->lines[k], &editor));
            at = s.before + s.removed;
        }
        for (; at < current.size(); ++at) lines.push_back(std::move(current[at]));
        current = std::move(lines);
    }
    if (ConsistencyChecksEnabled()) {
        PL_CHECK(text.paragraphs.size() == to.state->lines.size(), "the change's lines are its state's");
        for (size_t i = 0; i < text.paragraphs.size() && i < to.state->lines.size(); ++i)
            PL_CHECK(SameLineApartFromTop(*text.paragraphs[i], *to.state->lines[i]), "the change's lines are its state's");
    }
    if (to.state->tops.size() == text.paragraphs.size() && !to.state->tops.empty()) {
        for (size_t i = 0; i < text.paragraphs.size(); ++i) text.paragraphs[i]->topY = to.state->tops[i];
    } else {
        CParagraph::UpdateTopYs(text.paragraphs, 0);
    }
    editor.InvalidateLineTotals();
    // The rectangles as reading the text leaves them: the layout rectangle is the stored region.
    text.layoutRect = text.textTrans ? to.state->storedRegion : to.state->region;
    text.storedRegion = text.layoutRect;
    text.bounds = to.state->bounds;
    text.editInfo = to.editInfo;
    text.layoutDirty = 0;
    if (text.fillStyle || text.textTrans) text.effectDirty = 1;
    if (text.textTrans) text.effectRect = text.bounds;

    // The records: those of the splices swapped with the ones held, the others kept.
    std::vector<kepTextSplice> splices;
    splices.reserve(recordSplices_.size());
    {
        Records& current = text.glyphRecords;
        Records records;
        size_t at = 0;
        for (size_t k = 0; k < recordSplices_.size(); ++k) {
            const kepTextSplice s = after ? recordSplices_[k] : Reversed(recordSplices_[k]);
            splices.push_back(s);
            for (; at < s.before && at < current.size(); ++at) records.push_back(std::move(current[at]));
            const size_t end = std::min(current.size(), s.before + s.removed);
            Records out(std::make_move_iterator(current.begin() + std::ptrdiff_t(std::min(s.before, end))),
                        std::make_move_iterator(current.begin() + std::ptrdiff_t(end)));
            for (auto& r : held_[k]) records.push_back(std::move(r));
            held_[k] = std::move(out);
            at = end;
        }
        for (; at < current.size(); ++at) records.push_back(std::move(current[at]));
        current = std::move(records);
    }
    text.recordLines = to.recordLines;
    applied_ = after;
    text.GlyphRecordsReplaced(splices);
}
