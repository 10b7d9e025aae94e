#include "app/ribbon/textfontsession.h"

#include <algorithm>
#include <climits>
#include <vector>
#include <utility>

#include "app/ribbon/ribbonpreview.h"
#include "app/ribbon/textformatcmd.h"
#include "editor/editorlock.h"
#include "editor/shapeeditor.h"
#include "editor/textcmds.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "text/text.h"
#include "timeline/charkey.h"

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

kepText* FirstSelectedText(TShapeEditor& editor) {
    kepCharacterList& selection = editor.GetSelection();
    if (selection.empty()) return nullptr;
    const kepCharacter* first = selection[0];
    if (first->kind != kepCharacter::kKey || first->key == nullptr) return nullptr;
    kepObj* object = first->key->GetObject();
    if (object == nullptr || object->GetType() != kepObjText) return nullptr;
    return static_cast<kepText*>(object);
}

std::vector<kepObj*> ObjectsOf(const kepLibrary* lib) {
    std::vector<kepObj*> out;
    if (lib != nullptr)
        for (size_t i = 0; i < lib->GetCount(); ++i) out.push_back(lib->GetAt(i));
    return out;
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
    // The kept text looks its faces up in the document's library now, inside the step: a font the
    // lookup adds (a system face the library did not have) goes again with the undo, instead of
    // being added by the next drawing outside the history.
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    const std::vector<kepObj*> before = ObjectsOf(library);
    if (kepText* text = FirstSelectedText(m_editor); text != nullptr && library == kepDataKeeper::GetInstance()->GetLibrary()) {
        for (const auto& line : text->paragraphs)
            for (const auto& run : line->runs) text->GetEditor().GetFormatFont(run->format);
    }
    auto step = std::make_unique<TCommandGroupX>(CCmdChangeText::kNameId);
    step->Add(std::make_unique<CCmdAlreadyDone>(std::move(m_pending)));
    for (kepObj* object : ObjectsOf(library))
        if (std::find(before.begin(), before.end(), object) == before.end())
            step->Add(std::make_unique<CCmdAdoptObject>(object));
    return m_editor.DoCommand(std::make_unique<CCmdAlreadyDone>(std::move(step)));
}

void CTextFontSession::Cancel() {
    if (m_pending == nullptr) return;
    TEditorLock lock(&m_editor);
    TCommandPtr pending = std::move(m_pending);
    pending->Unexecute();
    m_editor.InvalidateView();
}
