/*
 * Moves library objects and character keys between the document and undoable commands by handing
 * over a unique_ptr, while a raw pointer or a unique id keeps naming the thing across the move.
 * Execute checks its preconditions first, changes the document, then tells the selection or the
 * "ChangeMovie" observers, and Unexecute takes the change back and tells them again. TCommands::Do
 * deletes a command whose Execute fails or throws, so the insert and remove commands first undo
 * their partial work when an observer throws. Keys and clips are held by plain pointer and must
 * outlive the commands that name them.
 */
#include "editor/instancecmds.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "editor/editorlock.h"
#include "editor/saturate.h"
#include "editor/selectcmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/frameclip.h"
#include "timeline/keeper.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

void SelectionChanged() { TShapeEditor::GetInstance()->OnSelectionChanged(); }

kepLibrary* DocumentLibrary() { return kepDataKeeper::GetInstance()->GetDocumentLibrary(); }

// "ChangeMovie" carries its arguments as integers, so pointers travel as their numeric value and a
// null pointer arrives as 0.
NotifyArg Arg(const void* p) { return reinterpret_cast<NotifyArg>(p); }

// Each KeyMatrix function below calls this afresh, so reading all four parts decomposes the matrix
// four times.
kepMatrixParts PartsOf(const kepMatrix& m)
{
    kepMatrixParts parts;
    parts.FromMatrix(m);
    return parts;
}

// Puts the held key on top of the clip, selected.
void PutOnTop(kepFrameClip& clip, std::unique_ptr<kepCharacterKey>& held)
{
    // The push leaves `held` empty, which is how the commands know that the document now owns the
    // key.
    held->SetSelected(true);
    clip.keys.push_back(std::move(held));
}

// Takes the key out of the clip back into `held`, unselected; nothing when the clip lacks it.
void TakeOut(kepFrameClip& clip, kepCharacterKey* key, std::unique_ptr<kepCharacterKey>& held)
{
    // PutOnTop appends, so searching from the back normally finds the key at once. When the key is
    // missing, `held` and the selected flag stay as they were.
    auto& keys = clip.keys;
    auto it = std::find_if(keys.rbegin(), keys.rend(), [key](const auto& k) { return k.get() == key; });
    if (it == keys.rend())
        return;
    held = std::move(*it);
    // The slot is already empty after the move, so erasing it does not delete the key. Stepping
    // the reverse iterator once and taking base() names the same element: for B in {A, B, C},
    // next(it) is A and its base() is B.
    keys.erase(std::next(it).base());
    key->SetSelected(false);
}

RECT ObjectBounds(const kepObj& object)
{
    // Starts empty, so bounds that are not filled in have no extent and FitReplacementMatrix then
    // keeps the scale.
    RECT r{0, 0, 0, 0};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    object.GetBoundsWith(&r, &spec);
    return r;
}

}  // namespace

void NotifyChangeMovie(std::int32_t kind, NotifyArg first, NotifyArg second, NotifyArg third, NotifyArg fourth,
                       NotifyArg fifth)
{
    // The cast also gives null for a subject of another type registered under this id, and the
    // change is then dropped.
    auto* subject = dynamic_cast<CSubjectChangeMovie*>(FindSubject(kSubjectChangeMovie));
    if (subject == nullptr)
        return;
    subject->SetChange(kind, first, second, third, fourth, fifth);
    subject->Notify(Arg(subject));
}

// Walks up from the key to the object that owns the movie clip. The first missing link makes it
// and everything above it 0, and the notice is still sent; the key itself must not be null.
void NotifyKeyChange(std::int32_t kind, kepCharacterKey* key)
{
    kepFrameClip* clip = key->clip;
    kepLayer* layer = clip != nullptr ? clip->layer : nullptr;
    kepMovieClip* movie = layer != nullptr ? layer->owner : nullptr;
    kepObj* owner = movie != nullptr ? movie->owner : nullptr;
    NotifyChangeMovie(kind, Arg(owner), Arg(layer), Arg(clip), Arg(key), 0);
}

double KeyMatrixScaleX(const kepMatrix& m) { return PartsOf(m).scaleX; }
double KeyMatrixScaleY(const kepMatrix& m) { return PartsOf(m).scaleY; }
double KeyMatrixRotateX(const kepMatrix& m) { return PartsOf(m).angle0; }
double KeyMatrixRotateY(const kepMatrix& m) { return PartsOf(m).angle1; }

// Example: k scales by 2 without rotation and translates by (10, 20), the old bounds are 100 x 50
// and the new 40 x 40, both starting at 0. The extents are 200 and 80, so the factor is 2.5 and
// the new scale 5. The old centre (50, 25) lands on (110, 70); the new centre (20, 20) scales to
// (100, 100), so the translation becomes (10, -30).
kepMatrix FitReplacementMatrix(const kepMatrix& k, const RECT& bO, const RECT& bN)
{
    const double sx = KeyMatrixScaleX(k), sy = KeyMatrixScaleY(k);
    // Only the scales enter here, not the angles, so this is the larger side before rotation or
    // skew.
    const double oldExtent = std::max(sx * (double(bO.right) - bO.left), sy * (double(bO.bottom) - bO.top));
    const double newExtent = std::max(sx * (double(bN.right) - bN.left), sy * (double(bN.bottom) - bN.top));
    double factor = 1.0;
    // The factor stays 1 when an extent is zero or negative, or when a tiny new extent makes the
    // quotient overflow to infinity.
    if (newExtent > 0 && oldExtent > 0 && std::isfinite(oldExtent / newExtent))
        factor = oldExtent / newExtent;
    const int32_t cx = MidI32(bO.left, bO.right), cy = MidI32(bO.top, bO.bottom);
    const int32_t px = TruncI32(double(cx) * k.ScaleX + double(cy) * k.RotateSkew1 + k.TranslateX);
    const int32_t py = TruncI32(double(cx) * k.RotateSkew0 + double(cy) * k.ScaleY + k.TranslateY);
    // The parts are in radians, while SetScaleSkewAt is given degrees.
    const double ax = KeyMatrixRotateX(k) * 180.0 / 3.1415927;
    const double ay = KeyMatrixRotateY(k) * 180.0 / 3.1415927;
    kepMatrix m;
    m.SetScaleSkewAt(float(factor * sx), float(factor * sy), float(ax), float(ay), 0, 0);
    const int32_t nx = MidI32(bN.left, bN.right), ny = MidI32(bN.top, bN.bottom);
    // The translation comes last because it needs the finished scale and skew entries: it is what
    // remains of the target point after the new centre has gone through them.
    m.TranslateX = TruncI32(double(px) - (double(m.ScaleX) * nx + double(m.RotateSkew1) * ny));
    m.TranslateY = TruncI32(double(py) - (double(m.RotateSkew0) * nx + double(m.ScaleY) * ny));
    return m;
}

// ---- CCmdInsertObj ----

CCmdInsertObj::CCmdInsertObj(std::unique_ptr<kepObj> object)
    : TCommand(kNameId), held_(std::move(object)), object_(held_.get())
{
}

// Needs the object still in held_, so a second Execute without an Unexecute between them returns
// false. object_ stays usable after the move because the library then owns the same object.
bool CCmdInsertObj::Execute()
{
    kepLibrary* lib = DocumentLibrary();
    if (lib == nullptr || held_ == nullptr)
        return false;
    lib->Add(std::move(held_));
    try {
        NotifyChangeMovie(CSubjectChangeMovie::kObjectAdded, Arg(object_), 0, 0, 0, 0);
    } catch (...) {
        held_ = lib->Remove(object_);  // a failing observer: the command is dropped unchanged
        throw;
    }
    return TCommand::Execute();
}

bool CCmdInsertObj::Unexecute()
{
    kepLibrary* lib = DocumentLibrary();
    // Taking the object back only when held_ is empty keeps one the command already owns from
    // being overwritten. The notice follows the removal, and held_ keeps the object alive for the
    // observers.
    if (lib != nullptr && held_ == nullptr)
        held_ = lib->Remove(object_);
    NotifyChangeMovie(CSubjectChangeMovie::kObjectRemoved, Arg(object_), 0, 0, 0, 0);
    return TCommand::Unexecute();
}

// ---- CCmdInsertCharacterKey ----

CCmdInsertCharacterKey::CCmdInsertCharacterKey(kepFrameClip* clip, std::unique_ptr<kepCharacterKey> key)
    : TCommand(kNameId), clip_(clip), held_(std::move(key)), key_(held_.get())
{
}

// The base Execute is reached only once the selection and key observers have returned normally;
// until then the catch block can put the key back into held_.
bool CCmdInsertCharacterKey::Execute()
{
    if (clip_ == nullptr || held_ == nullptr)
        return false;
    key_->clip = clip_;
    PutOnTop(*clip_, held_);
    try {
        SelectionChanged();
        NotifyKeyChange(CSubjectChangeMovie::kKeyInserted, key_);
    } catch (...) {
        TakeOut(*clip_, key_, held_);  // a failing observer: the key goes back
        TShapeEditor::GetInstance()->InvalidateSelection();
        throw;
    }
    return TCommand::Execute();
}

// The key leaves the clip before anyone is told, so observers see the clip without it, while held_
// keeps the pointer in the notice valid.
bool CCmdInsertCharacterKey::Unexecute()
{
    TakeOut(*clip_, key_, held_);
    SelectionChanged();
    NotifyKeyChange(CSubjectChangeMovie::kKeyRemoved, key_);
    return TCommand::Unexecute();
}

// ---- CCmdInsertInstanceBase ----

CCmdInsertInstanceBase::CCmdInsertInstanceBase(kepFrameClip* clip, kepObj* object, const kepMatrix& m,
                                               const kepCxform& c)
    : CCmdUpdateObj<TCommand>(kNameId), held_(NewCharacterKey(clip, object, m, c)), key_(held_.get())
{
    key_->SetColorFromCxform(c);
    // Without a clip a length of 1 lets the key be built all the same; Execute then refuses it.
    key_->SetCharacters(std::make_unique<kepCharacter>(key_, m, c), clip != nullptr ? clip->length : 1, false);
}

// The clip is read from the key, not stored separately. SwapUniqueId has to stay paired: one call
// here is matched by one in Unexecute, or by the one in the catch block.
bool CCmdInsertInstanceBase::Execute()
{
    kepFrameClip* clip = key_->clip;
    if (clip == nullptr || key_->GetObject() == nullptr || held_ == nullptr)
        return false;
    SwapUniqueId();
    PutOnTop(*clip, held_);
    try {
        // The selection is reported only when the clip covers the current frame; a key placed on
        // another frame does not touch what is selected on the canvas.
        if (kepFrameClipContains(*clip, kepDataKeeper::GetInstance()->GetCurrentFrame()))
            SelectionChanged();
        NotifyKeyChange(CSubjectChangeMovie::kKeyInserted, key_);
    } catch (...) {
        TakeOut(*clip, key_, held_);  // a failing observer: the key goes back
        TShapeEditor::GetInstance()->InvalidateSelection();
        SwapUniqueId();
        throw;
    }
    return TCommand::Execute();
}

bool CCmdInsertInstanceBase::Unexecute()
{
    kepFrameClip* clip = key_->clip;
    TakeOut(*clip, key_, held_);
    if (kepFrameClipContains(*clip, kepDataKeeper::GetInstance()->GetCurrentFrame()))
        SelectionChanged();
    NotifyKeyChange(CSubjectChangeMovie::kKeyRemoved, key_);
    // Swapped last, the reverse of Execute, which swaps before placing the key.
    SwapUniqueId();
    return TCommand::Unexecute();
}

// ---- CCmdInsertInstance ----

CCmdInsertInstance::CCmdInsertInstance(kepFrameClip* clip, kepObj* object, const kepMatrix& m, const kepCxform& c)
    : TCommandGroup(kNameId), clip_(clip), objectId_(object != nullptr ? object->GetUniqueId() : 0), matrix_(m),
      cxform_(c)
{
}

// Adding the child already places the key, so the first run marks the group done itself and does
// not go on to TCommandGroup::Execute, which serves redo. If no child was kept, the count stays 0
// and the run reports failure.
bool CCmdInsertInstance::Execute()
{
    if (GetCount() == 0) {
        kepObj* object = objectId_ != 0 ? FindDocumentObject(objectId_) : nullptr;
        if (clip_ == nullptr || object == nullptr)
            return false;
        Add(std::make_unique<CCmdInsertInstanceBase>(clip_, object, matrix_, cxform_));
        SetDone(GetCount() > 0);
        return GetCount() > 0;
    }
    return TCommandGroup::Execute();
}

kepCharacterKey* CCmdInsertInstance::GetKey() const
{
    // The cast holds because the only child this class adds is a CCmdInsertInstanceBase.
    return GetCount() > 0 ? static_cast<CCmdInsertInstanceBase*>(GetChild(0))->GetKey() : nullptr;
}

// ---- CCmdCreateInstance ----

CCmdCreateInstance::CCmdCreateInstance(kepObj* object, POINT position)
    : TCommand(kNameId),
      child_(std::make_unique<CCmdInsertInstance>(kepDataKeeper::GetInstance()->GetCurrentFrameClip(), object,
                                                  kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, position.x, position.y),
                                                  kepCxform()))
{
}

// The child was given the frame clip that was current at construction, so a redo places the key
// there even if the user has since moved to another frame.
bool CCmdCreateInstance::Execute()
{
    if (!child_->Execute())
        return false;
    return TCommand::Execute();
}

bool CCmdCreateInstance::Unexecute()
{
    child_->Unexecute();
    return TCommand::Unexecute();
}

// ---- CCmdRemoveInstance ----

CCmdRemoveInstance::CCmdRemoveInstance(const kepCharacterList& characters)
    : CCmdUpdateObj<TCommandGroup>(kNameId), characters_(characters)
{
}

// Works in two stages: selected shapes are handled by CCmdSelectShape children, then keys are
// pulled out of their clips directly. The list itself is not changed, so a redo goes through the
// same entries again.
bool CCmdRemoveInstance::Execute()
{
    // Is there anything to take away?
    bool any = false;
    for (size_t i = 0; i < characters_.size() && !any; ++i) {
        const kepCharacter* c = characters_[i];
        if (c->kind == kepCharacter::kKey && c->key != nullptr && c->key->clip != nullptr)
            any = true;
        if (c->kind == kepCharacter::kShape && c->shape != nullptr && c->shape->GetOwner() != nullptr)
            any = true;
    }
    // A group that already has children is let through, because its redo has work to do even when
    // no entry qualifies now.
    if (!any && !IsDone() && GetCount() == 0)
        return false;

    TEditorLock lock;
    // The three vectors run in parallel: index i gives the place, the key and the clip of one
    // removal.
    positions_.clear();
    removed_.clear();
    removedFrom_.clear();
    // A list without attached shapes leaves no children, so its redo comes through this branch
    // again.
    if (GetCount() == 0 && !IsDone()) {
        for (size_t i = 0; i < characters_.size(); ++i) {
            kepCharacter* c = characters_[i];
            if (c->kind == kepCharacter::kShape && c->shape != nullptr && c->shape->GetOwner() != nullptr)
                Add(std::make_unique<CCmdSelectShape>(c->shape->GetOwner(), c->shape, CCmdSelectKey::kNameId));
        }
        SwapUniqueId();
    } else {
        SwapUniqueId();
        if (GetCount() > 0)
            TCommandGroup::Execute();
    }
    try {
        for (size_t i = 0; i < characters_.size(); ++i) {
            kepCharacter* c = characters_[i];
            if (c->kind != kepCharacter::kKey || c->key == nullptr || c->key->clip == nullptr)
                continue;
            kepFrameClip* clip = c->key->clip;
            auto& keys = clip->keys;
            auto it = std::find_if(keys.begin(), keys.end(), [c](const auto& k) { return k.get() == c->key; });
            // A key listed twice is skipped the second time: its clip pointer is still set, but
            // the clip no longer holds it.
            if (it == keys.end())
                continue;
            // The index is taken after the earlier removals. Removing A and then B from {A, B, C}
            // records 0 and 0, not 0 and 1.
            positions_.push_back(static_cast<int32_t>(it - keys.begin()));
            removed_.push_back(std::move(*it));
            removedFrom_.push_back(clip);
            keys.erase(it);
            // Sent only when the removal is fully recorded, so PutKeysBack can restore this key
            // too if an observer throws.
            NotifyKeyChange(CSubjectChangeMovie::kKeyRemoved, c->key);
        }
        SelectionChanged();
    } catch (...) {
        // A failing observer: everything goes back as it was and the command is dropped.
        PutKeysBack(false);
        if (GetCount() > 0)
            TCommandGroup::Unexecute();
        SwapUniqueId();
        TShapeEditor::GetInstance()->InvalidateSelection();
        throw;
    }
    // Sets the flag directly, since calling TCommandGroup::Execute here would run the children
    // again.
    SetDone(true);
    return true;
}

void CCmdRemoveInstance::PutKeysBack(bool notify)
{
    // Going backwards makes each recorded index fit the clip as it was at that removal: with 0 and
    // 0 from {A, B, C}, B goes in before C, then A before B.
    for (size_t i = removed_.size(); i-- > 0;) {
        kepFrameClip* clip = removedFrom_[i];
        auto& keys = clip->keys;
        // If the clip has become shorter in the meantime, the key goes to the end instead of past
        // it.
        const size_t at = std::min(static_cast<size_t>(positions_[i]), keys.size());
        kepCharacterKey* key = removed_[i].get();
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(removed_[i]));
        if (notify)
            NotifyKeyChange(CSubjectChangeMovie::kKeyInserted, key);
    }
    removed_.clear();
    removedFrom_.clear();
    positions_.clear();
}

// The lock covers the whole undo. The shape children are undone before the keys return, and the
// selection is reported once, after the last key is back.
bool CCmdRemoveInstance::Unexecute()
{
    TEditorLock lock;
    SwapUniqueId();
    if (GetCount() > 0)
        TCommandGroup::Unexecute();
    PutKeysBack(true);
    SelectionChanged();
    SetDone(false);
    return true;
}

// ---- CCmdReplaceObj ----

CCmdReplaceObj::CCmdReplaceObj(kepCharacterKey* key, std::unique_ptr<kepObj> object)
    : key_(key), held_(std::move(object))
{
    const kepObj* oldObject = key != nullptr ? key->GetObject() : nullptr;
    oldObjectId_ = oldObject != nullptr ? oldObject->GetUniqueId() : 0;
    newObjectId_ = held_ != nullptr ? held_->GetUniqueId() : 0;
    if (key_ == nullptr)
        return;
    // Old and new start equal, so the key's matrix is kept when there is no object to fit, and its
    // colour transform is kept in every case.
    oldMatrix_ = newMatrix_ = key->matrix;
    oldCxform_ = newCxform_ = key->cxform;
    oldCentreX_ = key->centreX;
    oldCentreY_ = key->centreY;
    if (held_ == nullptr || oldObject == nullptr)
        return;
    // Fitted once, here, while the command still owns the new object; each Execute applies the
    // stored result.
    newMatrix_ = FitReplacementMatrix(key->matrix, ObjectBounds(*oldObject), ObjectBounds(*held_));
}

// Refuses when the old object has left the library, because undo could not bring it back.
bool CCmdReplaceObj::Execute()
{
    kepLibrary* lib = DocumentLibrary();
    if (lib == nullptr || held_ == nullptr || key_ == nullptr || oldObjectId_ == 0 ||
        FindDocumentObject(oldObjectId_) == nullptr)
        return false;
    kepObj* added = lib->Add(std::move(held_));
    // Read from the object the library returned, since Unexecute finds the new object by this id.
    newObjectId_ = added->GetUniqueId();
    key_->SetObject(added);
    key_->matrix = newMatrix_;
    key_->cxform = newCxform_;
    SelectionChanged();
    return TCommand::Execute();
}

bool CCmdReplaceObj::Unexecute()
{
    kepLibrary* lib = DocumentLibrary();
    // An old object another path deleted meanwhile cannot come back: the key keeps the new one.
    kepObj* oldObject = FindDocumentObject(oldObjectId_);
    if (oldObject == nullptr)
        return false;
    key_->SetObject(oldObject);
    // Set after SetObject, so the recorded origin stands whatever that call does to it.
    key_->centreX = oldCentreX_;
    key_->centreY = oldCentreY_;
    // The key already shows the old object by now, so it does not point at the new one while that
    // leaves the library.
    if (lib != nullptr && held_ == nullptr)
        held_ = lib->Remove(FindDocumentObject(newObjectId_));
    key_->matrix = oldMatrix_;
    key_->cxform = oldCxform_;
    SelectionChanged();
    return TCommand::Unexecute();
}
