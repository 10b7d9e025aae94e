#include "app/ribbon/textformatcmd.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "editor/shapeeditor.h"
#include "editor/textcmds.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "text/font.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

// ---- lending the font library ----

CLentLibraryScope::CLentLibraryScope(kepLibrary* lent) {
    if (lent == nullptr) return;
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    kepLibrary* inUse = keeper->GetLibrary();
    m_previous = inUse == keeper->GetDocumentLibrary() ? nullptr : inUse;
    keeper->SetLibrary(lent);
    m_active = true;
}

CLentLibraryScope::~CLentLibraryScope() noexcept {
    if (m_active) kepDataKeeper::GetInstance()->SetLibrary(m_previous);
}

namespace {

// A font copy put at the front of the document's library; undo takes it out again. The library
// is looked up each time, so a document replaced meanwhile is never touched.
class CCmdInsertFontFront final : public TCommand {
public:
    explicit CCmdInsertFontFront(std::unique_ptr<kepObj> font) : m_held(std::move(font)), m_object(m_held.get()) {}
    bool Execute() override {
        kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
        if (lib == nullptr || m_held == nullptr) return false;
        lib->AddFront(std::move(m_held));
        return TCommand::Execute();
    }
    bool Unexecute() override {
        kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
        if (lib == nullptr || m_held != nullptr) return false;
        m_held = lib->Remove(m_object);
        return TCommand::Unexecute();
    }

private:
    std::unique_ptr<kepObj> m_held;  // the copy while it is not in the library
    kepObj* m_object;                // non-owning: the copy, wherever it is
};

std::vector<kepObj*> ObjectsOf(const kepLibrary* lib) {
    std::vector<kepObj*> out;
    if (lib == nullptr) return out;
    for (size_t i = 0; i < lib->GetCount(); ++i) out.push_back(lib->GetAt(i));
    return out;
}

// The objects of the library that were not among before, in library order.
std::vector<kepObj*> NewObjects(const kepLibrary* lib, const std::vector<kepObj*>& before) {
    std::vector<kepObj*> out;
    const std::set<kepObj*> known(before.begin(), before.end());
    for (kepObj* o : ObjectsOf(lib)) {
        if (known.count(o) == 0) out.push_back(o);
    }
    return out;
}

// The text's edit engine with its update and draw locks raised for a scope, everything selected.
class CWholeTextEdit {
public:
    explicit CWholeTextEdit(kepText& text) : m_text(text), m_engine(text.GetEditor()) {
        m_engine.IncUpdateLock();
        m_engine.IncDrawLock();
        m_engine.SelectAll();
    }
    ~CWholeTextEdit() noexcept {
        m_engine.DecDrawLock();
        m_engine.DecUpdateLock();
    }
    CWholeTextEdit(const CWholeTextEdit&) = delete;
    CWholeTextEdit& operator=(const CWholeTextEdit&) = delete;

    // Sets the attributes of mask to format's values, fits the region, rebuilds the glyph records
    // and forgets the engine's own history.
    void Apply(const TECharFormat& format, uint32_t mask) {
        if (mask != 0) m_engine.ChangeCharFormat(format, mask);
        m_engine.FitRegionToText();
        m_text.UpdateRecords();
        m_engine.ClearHistory();
    }

private:
    kepText& m_text;
    CTextEditBase& m_engine;
};

// The fields to set: each one that mask names alone or in which the two formats differ.
uint32_t FieldsToSet(const TECharFormat& next, const TECharFormat& old, uint32_t mask) {
    uint32_t fields = 0;
    if (mask == kTEMaskFace || next.face != old.face) fields |= kTEMaskFace;
    if (mask == kTEMaskSize || next.size != old.size) fields |= kTEMaskSize;
    if (mask == kTEMaskBold || next.bold != old.bold) fields |= kTEMaskBold;
    if (mask == kTEMaskItalic || next.italic != old.italic) fields |= kTEMaskItalic;
    if (mask == kTEMaskSpacing || next.spacing != old.spacing) fields |= kTEMaskSpacing;
    return fields;
}

// The fields of the five in which the captured selection format differs from old.
uint32_t DifferingFields(const TECharFormat& captured, const TECharFormat& old) {
    uint32_t fields = 0;
    if (captured.face != old.face) fields |= kTEMaskFace;
    if (captured.size != old.size) fields |= kTEMaskSize;
    if (captured.bold != old.bold) fields |= kTEMaskBold;
    if (captured.italic != old.italic) fields |= kTEMaskItalic;
    if (captured.spacing != old.spacing) fields |= kTEMaskSpacing;
    return fields;
}

std::unique_ptr<kepText> CloneText(const kepText& text) {
    std::unique_ptr<kepObj> copy = text.Clone();
    if (copy == nullptr) return nullptr;
    return std::unique_ptr<kepText>(static_cast<kepText*>(copy.release()));
}

}  // namespace

CCmdAdoptObject::~CCmdAdoptObject() = default;

namespace {

// Ends a format step once its text change was tried. Fonts the text's lookups added to the
// document's library since `before` belong to the step and go in before the change, so that a
// redo has them back before the text looks for them; the change (done already) goes last. A
// change that failed leaves nothing behind: it is undone, and so is the step with those fonts.
TCommandPtr FinishFormatStep(std::unique_ptr<TCommandGroupX>& step, std::unique_ptr<TCommandGroupX>& change,
                             bool changed, kepLibrary* documentLibrary, const std::vector<kepObj*>& before) {
    if (!changed && change->IsDone()) change->Unexecute();
    for (kepObj* added : NewObjects(documentLibrary, before)) step->Add(std::make_unique<CCmdAdoptObject>(added));
    if (!changed) {
        if (step->IsDone()) step->Unexecute();
        return nullptr;
    }
    step->Add(std::move(change));  // done already: kept as it is
    return std::move(step);
}

}  // namespace

bool CCmdAdoptObject::Execute() {
    if (m_held != nullptr) {
        kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
        if (lib == nullptr) return false;
        lib->Insert(std::min(m_index, lib->GetCount()), std::move(m_held));
    }
    return TCommand::Execute();
}

bool CCmdAdoptObject::Unexecute() {
    kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    if (lib == nullptr || m_held != nullptr) return false;
    for (size_t i = 0; i < lib->GetCount(); ++i) {
        if (lib->GetAt(i) != m_object) continue;
        m_index = i;
        m_held = lib->Remove(m_object);
        return TCommand::Unexecute();
    }
    return false;
}

TCommandPtr MakeTextFormatCommand(TShapeEditor& editor, kepLibrary* fontLibrary, const TECharFormat* newFormat,
                                  const TECharFormat* oldFormat, uint32_t mask,
                                  const SelectionFormatQuery& selectionFormat) {
    if (newFormat == nullptr || oldFormat == nullptr || newFormat == oldFormat) return nullptr;
    kepCharacterList& selection = editor.GetSelection();
    if (selection.empty()) return nullptr;
    CLentLibraryScope lent(fontLibrary);
    const kepCharacter* first = selection[0];
    if (first->kind != kepCharacter::kKey || first->key == nullptr) return nullptr;
    kepObj* object = first->key->GetObject();
    if (object == nullptr || object->GetType() != kepObjText) return nullptr;
    auto* text = static_cast<kepText*>(object);

    TECharFormat captured;
    const bool haveCaptured = static_cast<bool>(selectionFormat);
    if (haveCaptured) selectionFormat(captured);

    std::unique_ptr<kepText> content = CloneText(*text);
    if (content == nullptr) return nullptr;
    {
        CWholeTextEdit edit(*content);
        edit.Apply(*newFormat, FieldsToSet(*newFormat, *oldFormat, mask));
    }

    // The font of the new content's first run, when it was read from a font file, travels with
    // the document: a copy goes to the front of its library before the text changes, so the text
    // finds it there.
    std::unique_ptr<kepObj> fontCopy;
    if (fontLibrary != nullptr && !content->paragraphs.empty() && !content->paragraphs.front()->runs.empty()) {
        const TECharFormat& first = content->paragraphs.front()->runs.front()->format;
        const kepFont* font = fontLibrary->FindFont(first.face, first.bold == 1, first.italic == 1);
        if (font != nullptr && font->IsStored()) fontCopy = font->Clone();
    }

    kepLibrary* documentLibrary = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    auto step = std::make_unique<TCommandGroupX>(CCmdChangeText::kNameId);
    auto change = std::make_unique<TCommandGroupX>(0);
    try {
        if (fontCopy != nullptr) step->Add(std::make_unique<CCmdInsertFontFront>(std::move(fontCopy)));
        const std::vector<kepObj*> before = ObjectsOf(documentLibrary);
        // A change shown on the text outside the history goes back to the old format first,
        // inside this step, so the undo gives back the text as it was.
        if (haveCaptured) {
            const uint32_t back = DifferingFields(captured, *oldFormat);
            if (back != 0) {
                std::unique_ptr<kepText> reverted = CloneText(*text);
                if (reverted != nullptr) {
                    {
                        CWholeTextEdit edit(*reverted);
                        edit.Apply(*oldFormat, back);
                    }
                    change->Add(std::make_unique<CCmdChangeText>(text, std::move(reverted)));
                }
            }
        }
        const bool changed = change->Add(std::make_unique<CCmdChangeText>(text, std::move(content)));
        return FinishFormatStep(step, change, changed, documentLibrary, before);
    } catch (...) {
        if (change != nullptr && change->IsDone()) change->Unexecute();
        if (step != nullptr && step->IsDone()) step->Unexecute();
        throw;
    }
}

TCommandPtr MakeWholeTextFormatStep(kepText& text, const TECharFormat& format, uint32_t mask) {
    kepLibrary* documentLibrary = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    const std::vector<kepObj*> before = ObjectsOf(documentLibrary);
    std::unique_ptr<kepText> content = CloneText(text);
    if (content == nullptr) return nullptr;
    {
        CWholeTextEdit edit(*content);
        edit.Apply(format, mask & (kTEMaskFace | kTEMaskSize | kTEMaskBold | kTEMaskItalic));
    }
    auto step = std::make_unique<TCommandGroupX>(0);
    auto change = std::make_unique<TCommandGroupX>(0);
    try {
        const bool changed = change->Add(std::make_unique<CCmdChangeText>(&text, std::move(content)));
        return FinishFormatStep(step, change, changed, documentLibrary, before);
    } catch (...) {
        if (change != nullptr && change->IsDone()) change->Unexecute();
        if (step != nullptr && step->IsDone()) step->Unexecute();
        throw;
    }
}
