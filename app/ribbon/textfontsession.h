#pragma once
// The text font dialog's changes to the first selected text. Every change (face, size, spacing,
// bold, italic) is shown on the text at once; the text shows the format it started with plus
// every field changed so far, built as one step by MakeTextFormatCommand (so a font copy the new
// content needs is inside the step, at the front of the document's library). Commit hands that
// step to the history (one undo takes back all changes and the copy); Cancel takes it back and
// leaves the document as it was.
//
// Thread safety: user-interface thread only (the editor and the data keeper belong to it).

#include <cstdint>

#include "editor/command.h"
#include "text/charformat.h"

class TShapeEditor;
class kepLibrary;

class CTextFontSession {
public:
    // start: the selection's format, as far as mask (its uniform fields) says. fontLibrary: the
    // application's font library faces are looked up in (not owned; null: the library in use).
    CTextFontSession(TShapeEditor& editor, kepLibrary* fontLibrary, const TECharFormat& start);
    // Takes back a change still shown.
    ~CTextFontSession() noexcept;
    CTextFontSession(const CTextFontSession&) = delete;
    CTextFontSession& operator=(const CTextFontSession&) = delete;

    // Sets the field (one kTEMask* bit) of the current format from value and shows the result.
    // False when no change could be shown (nothing selected, the first item no text).
    bool Change(uint32_t field, const TECharFormat& value);
    const TECharFormat& Current() const { return m_current; }
    uint32_t Changed() const { return m_changed; }
    bool HasPending() const { return m_pending != nullptr; }

    // Hands the shown change to the history as one step; false when none is shown. Call it with
    // the document's library in use: the text's faces are looked up there within the step.
    bool Commit();
    // Takes the shown change back.
    void Cancel();

private:
    TShapeEditor& m_editor;
    kepLibrary* m_fontLibrary;  // non-owning: the application's, owned by the program
    TECharFormat m_start;
    TECharFormat m_current;
    uint32_t m_changed = 0;
    TCommandPtr m_pending;  // executed, not yet in the history
};
