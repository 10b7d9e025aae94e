#pragma once
// The ribbon font controls' text change: a character format applied to the whole of the first
// selected text as one undoable step. The step holds everything the change makes: the text's new
// content and, when the new content uses a font read from a font file, that font's copy at the
// front of the document's library, so one undo gives back the text and takes the copy away.
//
// While the change is built the data keeper lends out the application's font library, so that
// faces are looked up there; a scope guard gives the document's library back on every way out,
// an exception included.
//
// Thread safety: user-interface thread only (the editor and the data keeper belong to it).

#include <cstdint>
#include <functional>
#include <memory>

#include "editor/command.h"
#include "text/charformat.h"

class TShapeEditor;
class kepLibrary;
class kepObj;
class kepText;

// Lends a library to the data keeper for a scope and puts the one in use before back at its end,
// also when the scope is left by an exception. Null lends nothing.
class CLentLibraryScope {
public:
    explicit CLentLibraryScope(kepLibrary* lent);
    ~CLentLibraryScope() noexcept;
    CLentLibraryScope(const CLentLibraryScope&) = delete;
    CLentLibraryScope& operator=(const CLentLibraryScope&) = delete;

private:
    kepLibrary* m_previous = nullptr;  // non-owning: the library lent before, or null
    bool m_active = false;
};

// The format of the text tool's current selection and the mask of its uniform attributes (the
// canvas's text tool answers it); empty when there is no text tool.
using SelectionFormatQuery = std::function<uint32_t(TECharFormat& format)>;

// An object that joined the document's library while a step was built: the first Execute finds
// it there and changes nothing; Unexecute takes it out, a later Execute puts it back at its place.
class CCmdAdoptObject final : public TCommand {
public:
    explicit CCmdAdoptObject(kepObj* object) : m_object(object) {}
    ~CCmdAdoptObject() override;
    bool Execute() override;
    bool Unexecute() override;

private:
    kepObj* m_object;                // non-owning: the object, wherever it is
    std::unique_ptr<kepObj> m_held;  // the object while it is out of the library
    size_t m_index = 0;
};

// Builds and executes the change of the first selected text from oldFormat to newFormat. A field
// is set when mask names exactly it or when the two formats differ in it (faces compared exactly).
// When the text tool's selection format differs from oldFormat (a change shown on the text
// outside the history), the text is first set back to oldFormat within the same step.
// fontLibrary is the application's font library (null: the library in use stays).
// Null when a format is missing, both are one object, nothing is selected, or the first selected
// item is no placed text. An exception while building leaves the document as it was (the part
// done is taken back) and goes on to the caller.
TCommandPtr MakeTextFormatCommand(TShapeEditor& editor, kepLibrary* fontLibrary, const TECharFormat* newFormat,
                                  const TECharFormat* oldFormat, uint32_t mask,
                                  const SelectionFormatQuery& selectionFormat = {});

// The whole of the text set to format's attributes named by mask (of face, size, bold and
// italic; the colour comes with the fill style, the rest stays), built on a copy and put in place as one executed step together with any font the
// change added to the document's library. Null when the step could not be made (nothing changed).
TCommandPtr MakeWholeTextFormatStep(kepText& text, const TECharFormat& format, uint32_t mask);
