#include "app/document/resourceplace.h"

#include <algorithm>
#include <string>

#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/instancecmds.h"
#include "editor/saturate.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/keeper.h"

// The preview in progress (one at a time). The key and the objects are named by unique id as
// well, so that a preview whose document went away meanwhile is forgotten rather than touched.
struct CResourcePlacement::PreviewState {
    bool active = false;
    kepCharacterKey* key = nullptr;  // non-owning: the previewed key of the document
    kepObj* remembered = nullptr;    // non-owning: its object before the preview (document library)
    uint64_t rememberedId = 0;
    kepMatrix matrix;
    kepCxform cxform;
    int32_t centreX = 0, centreY = 0;
    std::unique_ptr<IResourceFormat> format;
    // The format's commands on the shown element, taken back before the next element or the end
    // (they change the key's colour transform and effects too).
    std::unique_ptr<TCommandGroupX> applied;
};

namespace {

using PreviewState = CResourcePlacement::PreviewState;

kepLibrary* DocumentLibrary() { return kepDataKeeper::GetInstance()->GetDocumentLibrary(); }

RECT ObjectBounds(const kepObj& object) {
    RECT r{0, 0, 0, 0};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    object.GetBoundsWith(&r, &spec);
    return r;
}

int32_t Half(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); }

// The one selected key when exactly one item is selected and it places a shape clip.
kepCharacterKey* SingleSelectedShapeClip() {
    kepCharacterList& sel = TShapeEditor::GetInstance()->GetSelection();
    if (sel.size() != 1) return nullptr;
    kepCharacter* c = sel[0];
    if (c == nullptr || c->kind != kepCharacter::kKey || c->key == nullptr) return nullptr;
    kepObj* obj = c->key->GetObject();
    return obj != nullptr && obj->GetType() == kepObjShapeClip ? c->key : nullptr;
}

// A copy of the object under the library's next symbol name; null when it cannot be copied.
// A preview clone does not use the name up: the stored symbol counter stays as it was.
std::unique_ptr<kepObj> NamedClone(const kepObj& object, kepLibrary& lib, bool consume) {
    std::unique_ptr<kepObj> clone = object.Clone();
    if (!clone) return nullptr;
    std::string name;
    lib.NewSymbolName(name, consume);
    clone->name = name;
    return clone;
}

// The key still lives with the remembered object in the document: the remembered object is still
// in the document library, and the key is among the users of its current object.
bool PreviewStillValid(const PreviewState& p) {
    kepLibrary* lib = DocumentLibrary();
    if (lib == nullptr || p.key == nullptr) return false;
    if (p.remembered != nullptr && FindDocumentObject(p.rememberedId) != p.remembered) return false;
    TShapeEditor* ed = TShapeEditor::GetInstance();
    for (size_t i = 0; i < ed->GetFrameCharacters().size(); ++i) {
        kepCharacter* c = ed->GetFrameCharacters()[i];
        if (c != nullptr && c->kind == kepCharacter::kKey && c->key == p.key) return true;
    }
    return false;
}

// Takes a preview clone out of the library and destroys it (never the remembered object).
void DropClone(kepObj* clone, const PreviewState& p) {
    if (clone == nullptr || clone == p.remembered) return;
    kepLibrary* lib = DocumentLibrary();
    if (lib != nullptr && clone->GetLibrary() == lib) lib->Remove(clone);  // the result destroys it
}

void EndPreview(PreviewState& p, bool notify) {
    if (!p.active) return;
    TShapeEditor* ed = TShapeEditor::GetInstance();
    if (PreviewStillValid(p)) {
        if (p.applied) p.applied->Unexecute();
        kepObj* clone = p.key->GetObject();
        p.key->SetObject(p.remembered);
        DropClone(clone, p);
        p.key->matrix = p.matrix;
        p.key->cxform = p.cxform;
        p.key->centreX = p.centreX;
        p.key->centreY = p.centreY;
    }
    ed->SetPreviewRunning(false);
    if (notify) ed->OnSelectionChanged();
    p = PreviewState{};
}

}  // namespace

CResourcePlacement::CResourcePlacement() : m_preview(std::make_unique<PreviewState>()) {}
CResourcePlacement::~CResourcePlacement() = default;

bool CResourcePlacement::CanReplaceSelection() const { return SingleSelectedShapeClip() != nullptr; }

bool CResourcePlacement::IsPreviewActive() const { return m_preview->active; }

void InsertLibraryObjectAt(const kepObj* object, int32_t x, int32_t y) {
    kepLibrary* lib = DocumentLibrary();
    kepFrameClip* clip = kepDataKeeper::GetInstance()->GetCurrentFrameClip();
    if (object == nullptr || lib == nullptr || clip == nullptr) return;
    TShapeEditor* ed = TShapeEditor::GetInstance();
    std::unique_ptr<kepObj> clone = NamedClone(*object, *lib, true);
    if (!clone) return;
    const RECT b = ObjectBounds(*clone);
    auto key = kepSWFLibFactory::Instance().CreateCharacterKey();
    key->SetObject(clone.get());
    key->cxform = kepCxform();
    key->matrix = kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, SaturateI32(int64_t{x} - Half(b.left, b.right)),
                            SaturateI32(int64_t{y} - Half(b.top, b.bottom)));
    key->SetCharacters(std::make_unique<kepCharacter>(key.get(), key->matrix, key->cxform), clip->length, false);
    auto group = std::make_unique<TCommandGroupX>(0);
    if (!ed->GetSelection().empty()) {
        group->Add(std::make_unique<CCmdLockEditorUpdate>(true));
        group->Add(std::make_unique<CCmdLockSubjectNotify>(std::string(kSubjectSelect), 1));
        ed->AddUnselectAll(*group, nullptr, nullptr);
        group->Add(std::make_unique<CCmdLockSubjectNotify>(std::string(kSubjectSelect), 0));
        group->Add(std::make_unique<CCmdLockEditorUpdate>(false));
    }
    group->Add(std::make_unique<CCmdInsertObj>(std::move(clone)));
    group->Add(std::make_unique<CCmdInsertCharacterKey>(clip, std::move(key)));
    ed->DoCommand(std::move(group));
    ed->SwitchTool(3);
}

void CResourcePlacement::PreviewInSelection(const kepObj* object, bool notify) {
    PreviewState& p = *m_preview;
    if (object == nullptr) {
        TEditorLock lock;
        EndPreview(p, notify);
        return;
    }
    if (p.active && !PreviewStillValid(p)) {
        TShapeEditor::GetInstance()->SetPreviewRunning(false);
        p = PreviewState{};
    }
    kepCharacterKey* key = SingleSelectedShapeClip();
    kepLibrary* lib = DocumentLibrary();
    if (key == nullptr || lib == nullptr) return;
    if (p.active && key != p.key) return;  // another key is selected while a preview runs
    TEditorLock lock;
    TShapeEditor* ed = TShapeEditor::GetInstance();
    std::unique_ptr<kepObj> clone = NamedClone(*object, *lib, false);
    if (!clone) return;
    if (!p.active) {
        p.active = true;
        p.key = key;
        p.remembered = key->GetObject();
        p.rememberedId = p.remembered != nullptr ? p.remembered->GetUniqueId() : 0;
        p.matrix = key->matrix;
        p.cxform = key->cxform;
        p.centreX = key->centreX;
        p.centreY = key->centreY;
        p.format = m_hooks.captureFormat != nullptr ? m_hooks.captureFormat(key) : nullptr;
        ed->SetPreviewRunning(true);
    }
    if (p.applied) {
        p.applied->Unexecute();
        p.applied.reset();
    }
    kepObj* previous = key->GetObject();
    kepObj* added = lib->Add(std::move(clone));
    key->SetObject(added);
    DropClone(previous, p);
    const RECT oldBounds = p.remembered != nullptr ? ObjectBounds(*p.remembered) : RECT{0, 0, 0, 0};
    key->matrix = FitReplacementMatrix(p.matrix, oldBounds, ObjectBounds(*added));
    key->cxform = p.cxform;
    if (p.format) {
        // The format goes on through commands kept by the preview, not the history: the preview
        // leaves no undo entry, and its end takes them back.
        p.applied = std::make_unique<TCommandGroupX>(0);
        p.format->Apply(key, *p.applied);
    }
    ed->OnSelectionChanged();
}

void CResourcePlacement::ReplaceSelection(const kepObj* object) {
    TEditorLock lock;
    EndPreview(*m_preview, false);
    kepCharacterKey* key = SingleSelectedShapeClip();
    kepLibrary* lib = DocumentLibrary();
    if (object == nullptr || key == nullptr || lib == nullptr) return;
    std::unique_ptr<IResourceFormat> format = m_hooks.captureFormat != nullptr ? m_hooks.captureFormat(key) : nullptr;
    std::unique_ptr<kepObj> clone = NamedClone(*object, *lib, true);
    if (!clone) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    group->Add(std::make_unique<CCmdReplaceObj>(key, std::move(clone)));
    if (format) format->Apply(key, *group);
    TShapeEditor::GetInstance()->DoCommand(std::move(group));
}
