#pragma once
// The part of the text tool that needs nothing above the text engine: the properties a new text
// is given (TEEditTextProps, applied by ApplyEditTextProps), the region of a text created at a
// point, the formats an in-place edit starts with, the tool's keys (Escape cancels, Enter
// commits, Tab is ignored, anything else is typed) and the format query over the edited text or
// over a selection of texts. The canvas tool owns one CTextToolCore, is its view, and adds the
// events, the document history, input methods, painting and settings.
//
// Ownership: the core owns its default text (whose editor is in use while nothing is edited) and
// a new text until the caller takes it; an existing edited text and the view are non-owning.
//
// Thread safety: one thread at a time (the user-interface thread).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/wintypes.h"
#include "text/charformat.h"
#include "text/paragraph.h"
#include "text/textobj.h"

// The edit-text properties given to a new text.
struct TEEditTextProps {
    int32_t kind = 0;        // 0 static text; 1 edit text; 2 edit text with HTML
    int32_t border = 0;      // 1 draws a border
    int32_t canSelect = 0;   // 1 selectable
    int32_t canEdit = 0;     // 1 editable by the viewer
    std::u16string variableName;
    int32_t maxLength = 0;   // characters, 0 none; stored as u16
    int32_t lineType = 1;    // kepDynaTextInfo::SetLineType
};

// Kind 0 makes a static text; any other kind an edit text with the HTML flag exactly for kind 2,
// the border, the no-select and read-only flags, the line type, the maximum length and the
// variable name.
void ApplyEditTextProps(kepText& text, const TEEditTextProps& props);

// The region of a text created at canvas point (x, y) whose first line is lineHeight high:
// 3000 twips wide, ordered so that left <= right and top <= bottom (clamped to 32 bits).
RECT NewTextRegion(int32_t x, int32_t y, int32_t lineHeight);

// What a character typed into the tool does.
enum TEToolCharAction : int32_t {
    kTEToolCharNone = 0,  // not editing, or ignored (Tab)
    kTEToolCharTyped,     // handed to the editor
    kTEToolCharCommit,    // Enter: the caller commits the edit
    kTEToolCharCancel,    // Escape: the caller cancels the edit
};

class CTextToolCore {
public:
    // view: the tool's view of every edited text (non-owning, may be null).
    explicit CTextToolCore(TextEditView* view = nullptr);
    CTextToolCore(const CTextToolCore&) = delete;
    CTextToolCore& operator=(const CTextToolCore&) = delete;
    ~CTextToolCore() noexcept;

    // The edited text's editor while a text is edited, else the tool's own editor.
    CTextEditBase& GetEditor();
    kepText* GetEditedText() const { return m_edited; }
    bool IsEditing() const { return m_editing; }
    bool IsNewText() const { return m_newText != nullptr; }

    // Creates a new text at canvas point (x, y) and begins editing it: the region from the
    // default format's line height, the default format and paragraph defaults, the settings as
    // its properties, layout rectangle and stored region := the region. Nothing while editing.
    kepText* StartNewText(int32_t x, int32_t y);
    // Begins editing an existing text (null: the tool's own text). The first run's format and
    // the first line's paragraph format become the editor's defaults; a text without lines
    // takes the tool's defaults and the settings. A text with an effect starts changed.
    void BeginEditing(kepText* text);
    // Ends the edit: clears the editor's history, detaches the view; the edited text is
    // forgotten. A new text not taken stays owned until the next new text or destruction.
    void EndEditing();
    // Hands a new text to the caller (the document, at commit); null when there is none.
    std::unique_ptr<kepText> TakeNewText();

    // The tool's handling of a typed character; mouseDown: the left or right mouse button is held,
    // and a character typed then is ignored.
    TEToolCharAction OnChar(char16_t c, bool mouseDown = false);

    // The format and uniform-attribute mask: of the editor's selection while editing, else
    // merged over the given texts (each wholly selected); the default format and mask -1 when
    // none is given.
    uint32_t GetSelectionCharFormat(TECharFormat& out, const std::vector<kepText*>& selected);

    TECharFormat defaultFormat;   // for new texts: DefaultTextFace() (text/font.h), 480 twips
    TEParaFormat paragraphDefaults;
    TEEditTextProps settings;     // the user's choice for new texts
    TEEditTextProps editProps;    // the record applied to the text being created
    RECT newTextRegion{};

private:
    TextEditView* m_view;                 // non-owning: the tool that owns this core
    kepText m_defaultText;                // its editor is in use while nothing is edited
    std::unique_ptr<kepText> m_newText;   // a created text until the caller takes it
    kepText* m_edited = nullptr;          // non-owning: the document's text or m_newText
    bool m_editing = false;
};
