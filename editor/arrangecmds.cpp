/*
 * Carries out the undoable arrange edits: restacking, transforming and recolouring keys, resizing
 * the stage, grouping and breaking apart. The z-order commands record key positions per frame clip
 * when they are constructed and replay them in either direction. The commands with a Swap method
 * hold the value the document does not have at the moment, so one exchange both does and undoes
 * the change, and the calls have to alternate or be guarded by IsDone. The auto-size command
 * measures once and shifts the keys by a distance and later by its opposite. GroupSelection and
 * UngroupSelection work from copies of the content and hand a series of smaller commands to one
 * bracketed edit.
 */
#include "editor/arrangecmds.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "timeline/docsettings.h"
#include "editor/saturate.h"
#include "editor/instancecmds.h"
#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

// The undo names of grouping and of breaking a group apart.
constexpr std::uint32_t kGroupNameId = 187;       // "Group"
constexpr std::uint32_t kBreakApartNameId = 152;  // "Break Apart"

void SelectionChanged() { TShapeEditor::GetInstance()->OnSelectionChanged(); }

using KeyList = std::vector<std::unique_ptr<kepCharacterKey>>;

// Guards the unchecked indexing in TakeAt and in the single-step swaps. One position outside the
// list rejects the whole set, so a clip is never restacked in part.
bool ValidPositions(const KeyList& keys, const std::vector<int32_t>& positions)
{
    for (int32_t p : positions)
        if (p < 0 || static_cast<size_t>(p) >= keys.size())
            return false;
    return true;
}

// Takes the keys at the ascending positions out of the list, in ascending order.
std::vector<std::unique_ptr<kepCharacterKey>> TakeAt(KeyList& keys, const std::vector<int32_t>& positions)
{
    std::vector<std::unique_ptr<kepCharacterKey>> taken;
    for (int32_t p : positions)
        taken.push_back(std::move(keys[static_cast<size_t>(p)]));
    // Moved-out keys leave null slots, which keep the later positions valid during the loop. The
    // slots are closed up only here: positions {0, 2} of A B C give A C and leave B.
    keys.erase(std::remove(keys.begin(), keys.end(), nullptr), keys.end());
    return taken;
}

// Puts the keys back at the ascending positions, the first at the lowest.
void PutAt(KeyList& keys, std::vector<std::unique_ptr<kepCharacterKey>> taken, const std::vector<int32_t>& positions)
{
    for (size_t i = 0; i < taken.size(); ++i) {
        // Ascending order makes each position right at its turn, because the keys below it are
        // already back. With B left, A goes in at 0 and C at 2, giving A B C again. A position
        // past the end is cut to the end.
        const size_t at = std::min(static_cast<size_t>(positions[i]), keys.size());
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), std::move(taken[i]));
    }
}

// Moves the keys at the ascending positions of one clip up (toward the top of the list) or down:
// the whole way (they keep their order) or one place each, the one furthest that way first; undo
// puts them back. A list the positions no longer fit is left alone.
void Restack(KeyList& keys, const std::vector<int32_t>& positions, bool up, bool whole, bool undo)
{
    if (!ValidPositions(keys, positions))
        return;
    if (whole) {
        if (!undo) {
            auto taken = TakeAt(keys, positions);
            // The end of the list is the top of the stack. Inserting the taken keys as one block
            // keeps their order among themselves.
            keys.insert(up ? keys.end() : keys.begin(), std::make_move_iterator(taken.begin()),
                        std::make_move_iterator(taken.end()));
            return;
        }
        // After a whole move the moved keys lie together, as the last k keys when moved up or the
        // first k when moved down, so the undo finds them by count alone. Moving {0, 2} of A B C D
        // up gives B D A C; the last two are taken off and put back at 0 and 2.
        const auto k = static_cast<std::ptrdiff_t>(positions.size());
        const auto from = up ? keys.end() - k : keys.begin();
        std::vector<std::unique_ptr<kepCharacterKey>> taken(std::make_move_iterator(from),
                                                            std::make_move_iterator(from + k));
        keys.erase(from, from + k);
        PutAt(keys, std::move(taken), positions);
        return;
    }
    // Swaps a key with its neighbour in the chosen direction; a key already at that end of the
    // list has no neighbour and stays.
    const auto step = [&keys, up](int32_t p) {
        const size_t i = static_cast<size_t>(p);
        if (up ? i + 1 < keys.size() : i > 0)
            std::swap(keys[i], keys[up ? i + 1 : i - 1]);
    };
    // Each swap is its own inverse, so undo repeats the same swaps in the opposite order. Moving
    // {1, 2} of A B C D up swaps 2 with 3, then 1 with 2, giving A D B C; undo swaps 1 with 2,
    // then 2 with 3. Starting at the far end also keeps adjacent keys from swapping with one
    // another again and again.
    if (up != undo)
        std::for_each(positions.rbegin(), positions.rend(), step);
    else
        std::for_each(positions.begin(), positions.end(), step);
}

// Every clip's keys restacked; undo goes through the clips in reverse.
void RestackGroups(TZOrderGroups& groups, bool up, bool whole, bool undo)
{
    if (undo) {
        for (auto g = groups.rbegin(); g != groups.rend(); ++g)
            Restack(g->first->keys, g->second, up, whole, true);
    } else {
        for (auto& [clip, positions] : groups)
            Restack(clip->keys, positions, up, whole, false);
    }
}

}  // namespace

// Turns a selection into one entry per frame clip, in the order the clips are first met, each with
// its key positions in ascending order. Characters that are not keys, and keys without a clip or
// not found in their clip's list, are left out. The positions describe the lists as they are now,
// so a command built on them must find the same order when it executes.
TZOrderGroups BuildZOrderGroups(const kepCharacterList& characters)
{
    TZOrderGroups groups;
    for (size_t i = 0; i < characters.size(); ++i) {
        const kepCharacter* c = characters[i];
        if (c->kind != kepCharacter::kKey || c->key == nullptr || c->key->clip == nullptr)
            continue;
        kepFrameClip* clip = c->key->clip;
        const auto& keys = clip->keys;
        auto k = std::find_if(keys.begin(), keys.end(), [c](const auto& p) { return p.get() == c->key; });
        if (k == keys.end())
            continue;
        const int32_t position = static_cast<int32_t>(k - keys.begin());
        auto g = std::find_if(groups.begin(), groups.end(), [clip](const auto& e) { return e.first == clip; });
        if (g == groups.end()) {
            groups.emplace_back(clip, std::vector<int32_t>{});
            g = groups.end() - 1;
        }
        auto& list = g->second;
        // A position listed twice would be taken out twice, the second time as a null key, or
        // would move two places in a single-step command.
        if (std::find(list.begin(), list.end(), position) != list.end())
            continue;  // the same key twice
        // Inserting in sorted place keeps the list ascending whatever order the keys were selected
        // in; TakeAt, PutAt and the step order of Restack depend on that.
        list.insert(std::upper_bound(list.begin(), list.end(), position), position);
    }
    return groups;
}

// ---- z-order ----

CCmdBringToFront::CCmdBringToFront(const kepCharacterList& characters, std::int32_t toFront)
    : CCmdUpdateObj<TCommand>(toFront != 0 ? kToFrontNameId : kForwardNameId), groups_(BuildZOrderGroups(characters)), toFront_(toFront)
{
}

bool CCmdBringToFront::Execute()
{
    // With no key to move the command reports failure before anything has changed, so neither the
    // selection is refreshed nor the done flag set.
    if (groups_.empty())
        return false;
    RestackGroups(groups_, true, toFront_ != 0, false);
    SelectionChanged();
    SwapUniqueId();
    SetDone(true);
    return true;
}

bool CCmdBringToFront::Unexecute()
{
    // Passes the same direction and distance as Execute; only the last argument differs. Restack
    // needs the original direction to know at which end the moved keys lie.
    RestackGroups(groups_, true, toFront_ != 0, true);
    SelectionChanged();
    SwapUniqueId();
    SetDone(false);
    return true;
}

CCmdSendToBack::CCmdSendToBack(const kepCharacterList& characters, std::int32_t toBack)
    : CCmdUpdateObj<TCommand>(toBack != 0 ? kToBackNameId : kBackwardNameId), groups_(BuildZOrderGroups(characters)), toBack_(toBack)
{
}

// The mirror of CCmdBringToFront: the keys move toward the start of the list, the whole way when
// toBack_ is not zero and one place otherwise.
bool CCmdSendToBack::Execute()
{
    if (groups_.empty())
        return false;
    RestackGroups(groups_, false, toBack_ != 0, false);
    SelectionChanged();
    SwapUniqueId();
    SetDone(true);
    return true;
}

bool CCmdSendToBack::Unexecute()
{
    RestackGroups(groups_, false, toBack_ != 0, true);
    SelectionChanged();
    SwapUniqueId();
    SetDone(false);
    return true;
}

// ---- swaps ----

void CCmdTransformCharacterKey::Swap()
{
    // After the exchange matrix_ holds the matrix the key had before, which is what the next call
    // needs to go back.
    std::swap(key_->matrix, matrix_);
    SelectionChanged();
    NotifySubject(kSubjectTransform, 0);
}

bool CCmdTransformCharacterKey::Execute()
{
    if (key_ == nullptr)
        return false;
    // Swap is a toggle, so running it on a command already marked done would bring the old matrix
    // back. Such a command leaves the key as it is and goes straight to the base class.
    if (!IsDone())
        Swap();
    return TCommand::Execute();
}

bool CCmdTransformCharacterKey::Unexecute()
{
    Swap();
    return TCommand::Unexecute();
}

void CCmdTransformShape::Swap()
{
    // The exchange comes first so that the tween refresh, the notification and the repaint take
    // place with the new transform already in the shape.
    std::swap(shape_->transform, matrix_);
    RefreshShapeTweens(shape_);
    NotifySubject(kSubjectTransform, 0);
    TShapeEditor* ed = TShapeEditor::GetInstance();
    ed->InvalidateView();
    ed->UpdateView();
}

bool CCmdTransformShape::Execute()
{
    if (shape_ == nullptr)
        return false;
    if (!IsDone())
        Swap();
    return TCommand::Execute();
}

bool CCmdTransformShape::Unexecute()
{
    Swap();
    return TCommand::Unexecute();
}

CCmdChangeTransformOrigin::CCmdChangeTransformOrigin(kepCharacterKey* key, POINT origin)
    : CCmdUpdateObj<TCommand>(kNameId), key_(key), origin_(origin)
{
}

void CCmdChangeTransformOrigin::Swap()
{
    // The two coordinates are exchanged one by one, after which origin_ holds the previous centre
    // for the way back.
    std::swap(key_->centreX, origin_.x);
    std::swap(key_->centreY, origin_.y);
    SelectionChanged();
    NotifySubject(kSubjectTransform, 0);
    SwapUniqueId();
}

bool CCmdChangeTransformOrigin::Execute()
{
    if (key_ == nullptr)
        return false;
    // There is no IsDone test before this exchange, so a second Execute without an Unexecute
    // between them would put the old origin back.
    Swap();
    SetDone(true);
    return true;
}

bool CCmdChangeTransformOrigin::Unexecute()
{
    Swap();
    SetDone(false);
    return true;
}

void CCmdChangeCxform::Swap()
{
    // Mode and colour transform change hands together, so the key never keeps the mode of one
    // setting with the transform of the other.
    std::swap(key_->colorMode, colorMode_);
    std::swap(key_->cxform, cxform_);
    SelectionChanged();
    NotifySubject(kSubjectTransform, 0);
}

bool CCmdChangeCxform::Execute()
{
    if (key_ == nullptr)
        return false;
    if (!IsDone())
        Swap();
    return TCommand::Execute();
}

bool CCmdChangeCxform::Unexecute()
{
    Swap();
    return TCommand::Unexecute();
}

// ---- stage ----

CCmdMovieAutoSize::CCmdMovieAutoSize(DocSettings& settings, std::int32_t margin)
    : settings_(settings), margin_(std::clamp(margin, -100000, 100000)), oldWidth_(settings.canvasWidth),
      oldHeight_(settings.canvasHeight)
{
    // The content is measured once, here. Execute and Unexecute both compute their shift from
    // these stored bounds, which is what makes the two shifts opposite. Without a scene the bounds
    // keep their initial value.
    kepScene* scene = settings.scene.get();
    if (scene == nullptr)
        return;
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    bool first = true;
    for (auto layer = scene->layers.rbegin(); layer != scene->layers.rend(); ++layer)
        for (const auto& clip : (*layer)->clips)
            for (const auto& key : clip->keys) {
                RECT b{};
                key->GetBounds(b, spec);
                // The edges are put in order because the tests below take a rectangle whose right
                // or bottom edge is not beyond the other one as empty.
                if (b.left > b.right)
                    std::swap(b.left, b.right);
                if (b.top > b.bottom)
                    std::swap(b.top, b.bottom);
                // The first rectangle is taken even when empty. Later empty ones are skipped, and
                // an empty start is replaced instead of united, so it cannot stretch the result: a
                // point at 0, 0 followed by 100..300 gives 100..300, not 0..300.
                if (first) {
                    bounds_ = b;
                    first = false;
                } else if (b.right > b.left && b.bottom > b.top) {
                    bounds_ = (bounds_.right > bounds_.left && bounds_.bottom > bounds_.top) ? UnionRects(bounds_, b) : b;
                }
            }
}

void CCmdMovieAutoSize::MoveKeys(std::int32_t dx, std::int32_t dy)
{
    kepScene* scene = settings_.scene.get();
    if (scene == nullptr)
        return;
    for (const auto& layer : scene->layers)
        for (const auto& clip : layer->clips)
            for (const auto& key : clip->keys) {
                // The sum is formed in 64 bits and then limited to the 32-bit range, so a key far
                // out stops at the limit and does not wrap to the other side.
                key->matrix.TranslateX = SaturateI32(int64_t{key->matrix.TranslateX} + dx);
                key->matrix.TranslateY = SaturateI32(int64_t{key->matrix.TranslateY} + dy);
            }
}

void CCmdMovieAutoSize::Apply(std::int32_t width, std::int32_t height)
{
    // The settings get the new size before the editor and the observers hear of it, and the
    // notification carries the settings object itself.
    settings_.canvasWidth = width;
    settings_.canvasHeight = height;
    TShapeEditor* ed = TShapeEditor::GetInstance();
    ed->SetStageSize(width, height, true);
    ed->OnSelectionChanged();
    NotifySubject(kSubjectChangeMainMovie, reinterpret_cast<NotifyArg>(&settings_));
}

bool CCmdMovieAutoSize::Execute()
{
    // Positions count 20 units to a pixel and the margin is in pixels. With margin 10 and content
    // from 400 to 4400, the keys shift by 200 - 400 = -200 and the width becomes 4000 / 20 + 2 *
    // 10 = 220. The 64-bit arithmetic keeps the differences from overflowing.
    const int64_t m = int64_t{margin_} * 20;
    MoveKeys(SaturateI32(m - bounds_.left), SaturateI32(m - bounds_.top));
    // The stage holds 10 to 2880 pixels each way; the settings keep what the stage shows.
    const int64_t w = (int64_t{bounds_.right} - bounds_.left) / 20 + 2 * int64_t{margin_};
    const int64_t h = (int64_t{bounds_.bottom} - bounds_.top) / 20 + 2 * int64_t{margin_};
    const auto fit = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, TShapeEditor::kMinStageSize, TShapeEditor::kMaxStageSize));
    };
    Apply(fit(w), fit(h));
    return TCommand::Execute();
}

bool CCmdMovieAutoSize::Unexecute()
{
    const int64_t m = int64_t{margin_} * 20;
    // The exact opposite of the shift in Execute: in that example 400 - 200 = 200. The old size
    // comes from the constructor, not from the clamped new one.
    MoveKeys(SaturateI32(bounds_.left - m), SaturateI32(bounds_.top - m));
    Apply(oldWidth_, oldHeight_);
    return TCommand::Unexecute();
}

void CCmdChangeMovieProp::Swap()
{
    std::swap(settings_.background, background_);
    std::swap(settings_.canvasWidth, width_);
    std::swap(settings_.canvasHeight, height_);
    TShapeEditor* ed = TShapeEditor::GetInstance();
    // The editor is fed from settings_ after the exchange, so these calls show the right values
    // both when doing and when undoing.
    ed->SetBackgroundColor(static_cast<COLORREF>(settings_.background), true);
    ed->SetStageSize(settings_.canvasWidth, settings_.canvasHeight, true);
    NotifySubject(kSubjectChangeMainMovie, reinterpret_cast<NotifyArg>(&settings_));
}

bool CCmdChangeMovieProp::Execute()
{
    // The exchange is unconditional, so Execute and Unexecute have to take turns.
    Swap();
    return TCommand::Execute();
}

bool CCmdChangeMovieProp::Unexecute()
{
    Swap();
    return TCommand::Unexecute();
}

// ---- group and ungroup ----

bool GroupSelection()
{
    TShapeEditor* ed = TShapeEditor::GetInstance();
    const kepCharacterList& selection = ed->GetSelection();
    if (selection.size() < 2)
        return false;
    kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    kepFrameClip* target = kepDataKeeper::GetInstance()->GetCurrentFrameClip();
    if (lib == nullptr || target == nullptr)
        return false;
    // The selection is a reference to the editor's own list, which the edit below can change; the
    // copy fixes which instances are cloned and later removed.
    kepCharacterList copy(selection);
    RECT b{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    copy.GetBounds(&b, &spec);
    // The centre of the selection becomes the origin of the group. With bounds from 100 to 300 the
    // centre is 200, so a key at 250 is stored at 50, and the group's own key at 200 brings it
    // back to 250 on the stage.
    const int32_t cx = MidI32(b.left, b.right), cy = MidI32(b.top, b.bottom);

    // Objects the key copies read anew, declared before the group whose keys point at them.
    std::vector<std::unique_ptr<kepObj>> newObjects;
    auto group = std::make_unique<kepMCObj>(kepObjGroup);
    kepMovieClip* movie = group->GetMovieClip();
    if (movie == nullptr || movie->layers.empty())
        return false;
    kepFrameClip* f = movie->layers[0]->GetFrameClip(0);
    if (f == nullptr)
        return false;
    for (size_t i = 0; i < copy.size(); ++i) {
        const kepCharacter* c = copy[i];
        if (c->kind == kepCharacter::kKey && c->key != nullptr) {
            kepCharacterKey::Copy made = c->key->Clone(lib);
            if (made.key == nullptr)
                continue;
            std::unique_ptr<kepCharacterKey> clone = std::move(made.key);
            for (std::unique_ptr<kepObj>& object : made.newObjects)
                newObjects.push_back(std::move(object));
            // The clone now belongs to the group's frame, so its clip pointer has to name that
            // frame and not the one it was copied from.
            clone->clip = f;
            clone->SetSelected(false);
            clone->matrix.TranslateX = SaturateI32(int64_t{clone->matrix.TranslateX} - cx);
            clone->matrix.TranslateY = SaturateI32(int64_t{clone->matrix.TranslateY} - cy);
            f->keys.push_back(std::move(clone));
        } else if (c->kind == kepCharacter::kShape && c->shape != nullptr) {
            std::unique_ptr<kepShape> part = std::make_unique<kepShape>();
            part->CopyFrom(*c->shape);
            part->transform.TranslateX = SaturateI32(int64_t{part->transform.TranslateX} - cx);
            part->transform.TranslateY = SaturateI32(int64_t{part->transform.TranslateY} - cy);
            part->ApplyMatrix();
            // The first drawing becomes the frame's shape and further ones are merged into it. A
            // merge alters that shape in place, so the frame's shape tweens are marked stale
            // afterwards.
            if (f->GetShape() == nullptr) {
                f->SetShape(std::move(part));
            } else {
                f->GetShape()->Merge(*part);
                f->MarkShapeTweensStale();
            }
        }
    }
    std::string name;
    // The counter is read on both sides of the naming so that the edit can record the change as a
    // command, and so that it can be put back if the edit fails.
    const std::uint32_t counterBefore = lib->GetSymbolCounter();
    lib->NewSymbolName(name, true);
    const std::uint32_t counterAfter = lib->GetSymbolCounter();
    group->name = name;
    // The key refers to the group by plain pointer. Ownership later moves into the insert command,
    // but the object stays at the same address.
    kepObj* g = group.get();
    {
        RECT r{};
        group->GetBounds(&r);  // bounds follow the clip's new content
    }

    auto key = std::make_unique<kepCharacterKey>();
    key->SetObject(g);
    key->matrix = kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, cx, cy);
    key->SetCharacters(std::make_unique<kepCharacter>(key.get(), key->matrix, key->cxform), target->length, false);

    const bool done = ed->RunBracketedEdit(kGroupNameId, [&](TCommandGroup& edit) {
        edit.Add(std::make_unique<CCmdSymbolCounter>(counterBefore, counterAfter));
        // Objects the key copies read anew (a text is never shared) enter the library here.
        for (std::unique_ptr<kepObj>& object : newObjects)
            edit.Add(std::make_unique<CCmdInsertObj>(std::move(object)));
        // The group is added before the key that shows it, and the selected instances are removed
        // before that key goes into the frame.
        edit.Add(std::make_unique<CCmdInsertObj>(std::move(group)));
        edit.Add(std::make_unique<CCmdRemoveInstance>(copy));
        edit.Add(std::make_unique<CCmdInsertCharacterKey>(target, std::move(key)));
    });
    // The name was drawn before the edit began, so a failed edit must give the counter its old
    // value here.
    if (!done)
        lib->SetSymbolCounter(counterBefore);
    return done;
}

bool UngroupSelection()
{
    TShapeEditor* ed = TShapeEditor::GetInstance();
    const kepCharacterList& selection = ed->GetSelection();
    if (selection.size() != 1)
        return false;
    const kepCharacter* c = selection[0];
    if (c->kind != kepCharacter::kKey || c->key == nullptr || c->key->GetObject() == nullptr)
        return false;
    // A group gives back what its first layer holds; a shape clip (a drawn object) gives its
    // drawing, which lives on its last layer, to the frame's drawing as a selected part.
    const bool group = c->key->GetObject()->IsKindOf(kepObjGroup);
    if (!group && !c->key->GetObject()->IsKindOf(kepObjShapeClip))
        return false;
    // The cast gives null for an object of another class, which the next line turns into a null
    // movie and so into a refusal.
    auto* object = dynamic_cast<kepMCObj*>(c->key->GetObject());
    kepMovieClip* movie = object != nullptr ? object->GetMovieClip() : nullptr;
    if (movie == nullptr || movie->layers.empty())
        return false;
    kepLayer* layer = group ? movie->layers.front().get() : movie->layers.back().get();
    kepFrameClip* f = layer != nullptr ? layer->GetFrameClip(0) : nullptr;
    if (f == nullptr || !f->HasContent())
        return false;
    kepFrameClip* t0 = kepDataKeeper::GetInstance()->GetCurrentFrameClip();
    kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    if (t0 == nullptr || lib == nullptr)
        return false;
    // Matrix and selection are copied because the edit works on the instance they come from and
    // finally removes it.
    const kepMatrix m = c->key->matrix;
    kepCharacterList copy(selection);

    return ed->RunBracketedEdit(kBreakApartNameId, [&](TCommandGroup& edit) {
        for (const auto& child : f->keys) {
            kepCharacterKey::Copy made = child->Clone(lib);
            if (made.key == nullptr)
                continue;
            std::unique_ptr<kepCharacterKey> clone = std::move(made.key);
            for (std::unique_ptr<kepObj>& object : made.newObjects)
                edit.Add(std::make_unique<CCmdInsertObj>(std::move(object)));
            // Joining both matrices keeps the child where it was seen: at 50 inside an unscaled
            // group placed at 200, it lands at 250. The objects its copy needs were added just
            // before, so they precede the key that uses them.
            clone->matrix = child->matrix.Concat(m);
            clone->SetCharacters(std::make_unique<kepCharacter>(clone.get(), clone->matrix, clone->cxform), t0->length,
                                 false);
            edit.Add(std::make_unique<CCmdInsertCharacterKey>(t0, std::move(clone)));
        }
        if (std::unique_ptr<kepShape> s = f->GetMergedShape()) {
            auto n = std::make_unique<kepShape>();
            n->CopyFrom(*s);
            n->transform = s->transform.Concat(m);
            n->ApplyMatrix();
            kepShape* t = t0->GetShape();
            // The drawing can only be added to an existing shape, so a frame without one first
            // gets an empty shape. Its pointer is taken before the ownership moves into the insert
            // command.
            if (t == nullptr) {
                auto fresh = std::make_unique<kepShape>();
                t = fresh.get();
                edit.Add(std::make_unique<CCmdInsertShape>(t0, std::move(fresh)));
            }
            edit.Add(std::make_unique<CCmdSelectShape>(t, std::move(n), CCmdSelectKey::kNameId));
        }
        // The instance is removed last, after its keys and drawing have been read and copied.
        edit.Add(std::make_unique<CCmdRemoveInstance>(copy));
    });
}
