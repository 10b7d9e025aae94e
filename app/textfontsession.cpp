#include "app/textfontsession.h"

#include <climits>
#include <utility>

#include "app/ribbonpreview.h"
#include "app/textformatcmd.h"
#include "editor/editorlock.h"
#include "editor/shapeeditor.h"

namespace {

// The start format with every changed field set to a value no format has, so that the format
// command sets exactly the changed fields (also one set back to its starting value, which a
// selection of mixed values needs).
TECharFormat Unlike(const TECharFormat& start, uint32_t changed) {
    TECharFormat f = start;
    if (changed & kTEMaskFace) f.face = std::u16string(1, u'\0');
    if (changed & kTEMaskSize) f.size = INT32_MIN;
    if (changed & kTEMaskBold) f.bold = -1;
    if (changed & kTEMaskItalic) f.italic = -1;
    if (changed & kTEMaskSpacing) f.spacing = INT32_MIN;
    return f;
}

}  // namespace

CTextFontSession::CTextFontSession(TShapeEditor& editor, kepLibrary* fontLibrary, const TECharFormat& start)
    : m_editor(editor), m_fontLibrary(fontLibrary), m_start(start), m_current(start) {}

CTextFontSession::~CTextFontSession() noexcept {
    try {
        Cancel();
    } catch (...) {
        // The document keeps the change it shows; nothing more can be done while closing.
    }
}

bool CTextFontSession::Change(uint32_t field, const TECharFormat& value) {
    switch (field) {
    case kTEMaskFace: m_current.face = value.face; break;
    case kTEMaskSize: m_current.size = value.size; break;
    case kTEMaskBold: m_current.bold = value.bold; break;
    case kTEMaskItalic: m_current.italic = value.italic; break;
    case kTEMaskSpacing: m_current.spacing = value.spacing; break;
    default: return false;
    }
    m_changed |= field;
    TEditorLock lock(&m_editor);
    if (m_pending != nullptr) {
        m_pending->Unexecute();
        m_pending.reset();
    }
    const TECharFormat old = Unlike(m_start, m_changed);
    m_pending = MakeTextFormatCommand(m_editor, m_fontLibrary, &m_current, &old, m_changed);
    m_editor.InvalidateView();
    return m_pending != nullptr;
}

bool CTextFontSession::Commit() {
    if (m_pending == nullptr) return false;
    return m_editor.DoCommand(std::make_unique<CCmdAlreadyDone>(std::move(m_pending)));
}

void CTextFontSession::Cancel() {
    if (m_pending == nullptr) return;
    TEditorLock lock(&m_editor);
    TCommandPtr pending = std::move(m_pending);
    pending->Unexecute();
    m_editor.InvalidateView();
}
