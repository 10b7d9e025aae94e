#pragma once
// The end of an in-place edit of a text as the document's history keeps it (kepTextChange): the
// text as the edit found it, taken when the edit first changes it (kepTextSnapshot), and the text
// after the edit, the two sharing the lines the edit left alone. Ending the edit builds the glyph
// records of the lines it changed only (of every line when the text's records are not known to be
// built from its lines, kepTextRecordLines, keeping those that come out the same), and taking the
// change back or making it again puts back only the lines and records that differ: each costs
// what the edit changed rather than what the text holds. What the text becomes is what a rebuild
// of all its records followed by a write and read of the text would make of it, and taken back it
// is the text the edit found.
//
// Ownership: a change owns the records of the side the text is not in; the line states are
// shared with the editor's history and the text's record lines.
//
// Thread safety: one thread at a time (the user-interface thread).

#include <cstdint>
#include <memory>
#include <vector>

#include "text/textobj.h"

struct TETextState;

// A text as an edit found it: its lines as a saved state of its editor (sharing the lines its
// records were built from that it still holds), its edit-text properties, and what its records
// were built from.
struct kepTextSnapshot {
    std::shared_ptr<const TETextState> state;
    kepDynaTextInfo editInfo;
    std::shared_ptr<const kepTextRecordLines> recordLines;
};

// The text's snapshot, before its edit first changes it: its state also becomes its editor's
// latest saved state, from which the edit's history goes on.
kepTextSnapshot TakeTextSnapshot(kepText& text);
// Puts every line of the text back as the snapshot holds it, and its edit-text properties.
void RestoreTextSnapshot(kepText& text, const kepTextSnapshot& snapshot);

class kepTextChange {
public:
    // Ends the edit of the text that began at `start` (its lines are what its editor made of
    // them): the records of the changed lines are built, a static text's lines take their rises
    // from their records (as reading the text does), an edit text's properties follow its lines,
    // and the groups of its glyphs that hold no changed record stay. The text is then in its
    // state after the change.
    kepTextChange(kepText& text, kepTextSnapshot start);
    kepTextChange(const kepTextChange&) = delete;
    kepTextChange& operator=(const kepTextChange&) = delete;
    ~kepTextChange();

    // Whether the text is in its state after the change.
    bool IsApplied() const { return applied_; }
    // Puts the text in its state after the change (after true) or before it. The text is in the
    // other state, as the history leaves it; nothing happens when it is in the one asked for.
    void Apply(kepText& text, bool after);

private:
    struct Side {
        std::shared_ptr<const TETextState> state;
        kepDynaTextInfo editInfo;
        std::shared_ptr<const kepTextRecordLines> recordLines;
    };
    Side before_;
    Side after_;
    std::vector<kepTextSplice> lineSplices_;    // from the lines before to those after
    std::vector<kepTextSplice> recordSplices_;  // from the records before to those after
    // For each record splice, its records of the side the text is not in.
    std::vector<std::vector<std::unique_ptr<kepTextGlyphRecord>>> held_;
    bool applied_ = true;
};
