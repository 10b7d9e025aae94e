// The editor's selection model: the two character caches of the current frame and the
// selection operations, each an undoable command group.

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "platform/errors.h"
#include "timeline/frameclip.h"
#include "timeline/movieclip.h"

namespace {

// Characters every selection operation skips: ghosts and locked layers' characters (excluded),
// and characters holding a private copy of their target.
bool IsSkipped(const kepCharacter& c) { return c.excluded || c.OwnsTarget(); }

constexpr std::uint32_t kSelectName = 131;
constexpr std::uint32_t kUnselectAllName = 137;
constexpr std::uint32_t kNetSelectName = 140;
// The group of the opening and closing bracket alone.
constexpr std::size_t kBracketCount = 4;
// Tweened clips whose in-between instances are not picked.
constexpr uint32_t kTweenFlags = kepFrameClip::kMotionTween | kepFrameClip::kShapeTween | kepFrameClip::kImageTween;

bool IsContainer(const kepCharacter& c) { return c.kind == kepCharacter::kShape && c.shape != nullptr; }
bool IsInstance(const kepCharacter& c) { return c.kind == kepCharacter::kKey && c.key != nullptr; }
bool IsKeySelected(const kepCharacterKey& key) { return key.IsSelected(); }

// A path can be present without a single edge, so the paths are walked until one has a first edge.
// Callers use this to drop a piece that came out empty from Intersect or ExtractPartAt.
bool HasEdges(const kepShape& shape)
{
    for (const v2::Path* p = shape.firstPath; p != nullptr; p = p->next)
        if (p->first != nullptr)
            return true;
    return false;
}

// A key without a frame clip counts as not tweened, so a true result also tells the caller that
// key.clip can be dereferenced.
bool IsTweened(const kepCharacterKey& key, uint32_t flags)
{
    return key.clip != nullptr && (key.clip->tweenKind & flags) != 0;
}

void AddOpenBracket(TCommandGroup& g)
{
    g.Add(std::make_unique<CCmdLockEditorUpdate>(true));
    g.Add(std::make_unique<CCmdLockSubjectNotify>(std::string(kSubjectSelect), 1));
}

// Mirrors the opening bracket in reverse: the notification lock, taken last, is released first,
// while the editor update lock is still in force.
void AddCloseBracket(TCommandGroup& g)
{
    g.Add(std::make_unique<CCmdLockSubjectNotify>(std::string(kSubjectSelect), 0));
    g.Add(std::make_unique<CCmdLockEditorUpdate>(false));
}

// A copy of the part with its matrix baked in, merged into its container.
void MergePartBack(kepShape& container, const kepShape& part)
{
    // The copy takes the baked matrix, so the part itself keeps its own. The select command still
    // holds that part for undo and must be able to attach it again unchanged.
    std::unique_ptr<kepShape> copy = part.Clone();
    copy->ApplyMatrix();
    container.Merge(*copy);
}

// The hit request for a shape under the enclosing transform (the shape maps the point through
// its own matrix itself).
THitPoint ShapeHit(const POINT& pixel, const kepShape& /*shape*/, const kepMatrix& enclosing)
{
    return THitPoint(pixel, enclosing);
}

}  // namespace

// Rebuilds the cached list only when it is dirty and returns the editor's own list by reference.
// The next call after a change may rebuild it and delete its characters, so code that builds
// commands while looping takes a copy first. Without a current movie clip the list and the guides
// stay empty, and the cache still counts as up to date.
kepCharacterList& TShapeEditor::GetFrameCharacters()
{
    if (!frameDirty_)
        return frameCharacters_;
    horizontalGuides_.clear();
    verticalGuides_.clear();
    highlight_ = nullptr;  // it pointed into the list being rebuilt
    frameCharacters_.DeleteAll();
    if (kepMovieClip* clip = kepDataKeeper::GetInstance()->GetCurrentClip()) {
        // The frame number has to fit 16 bits. Clamping turns 70000 into 65535 and -1 into 0,
        // where a bare cast would wrap 70000 round to 4464.
        const auto frame = static_cast<uint16_t>(std::clamp<int32_t>(clip->currentFrame, 0, 0xFFFF));
        clip->CollectCharacters(frameCharacters_, kepFrameRange{frame, 1, frame, false});
        if (keyEditedInPlace_ != nullptr)
            std::erase_if(frameCharacters_.Items(), [this](const std::unique_ptr<kepCharacter>& c) {
                return c->kind == kepCharacter::kKey && c->key == keyEditedInPlace_;
            });
        horizontalGuides_ = clip->horizontalGuides;
        verticalGuides_ = clip->verticalGuides;
    }
    frameDirty_ = false;
    return frameCharacters_;
}

void TShapeEditor::SetKeyEditedInPlace(const kepCharacterKey* key)
{
    if (key == keyEditedInPlace_)
        return;
    keyEditedInPlace_ = key;
    frameDirty_ = true;
    // GetSelection looks at its own flag alone, so a dirty frame list would not by itself make it
    // drop the key that is now hidden, or bring back the one shown again.
    selectionDirty_ = true;
    InvalidateView();
}

// Derives the selection from the frame list instead of storing it: a part is selected by being
// attached to a drawing, a key by its own selected bit. The entries point at the document's parts
// and keys, so after one of them is attached, detached or flagged the cache has to be marked
// dirty.
kepCharacterList& TShapeEditor::GetSelection()
{
    if (!selectionDirty_)
        return selection_;
    selection_.DeleteAll();
    kepCharacterList& frame = GetFrameCharacters();
    for (size_t i = 0; i < frame.size(); ++i) {
        const kepCharacter& c = *frame[i];
        if (IsSkipped(c))
            continue;
        if (c.kind == kepCharacter::kShape && c.shape != nullptr) {
            for (const auto& part : c.shape->Attached())
                selection_.push_back(std::make_unique<kepCharacter>(part.get(), false));
        } else if (c.kind == kepCharacter::kKey && c.key != nullptr && c.key->IsSelected()) {
            selection_.push_back(c.Clone());
        }
    }
    selectionDirty_ = false;
    return selection_;
}

void TShapeEditor::OnSelectionChanged()
{
    frameDirty_ = true;
    InvalidateView();
    UpdateView();
    // Set before the notification, so an observer that asks for the selection gets a freshly built
    // list.
    selectionDirty_ = true;
    NotifySubject(kSubjectSelect, 0);
}

void TShapeEditor::SetOnionSkin(int32_t /*mode*/)
{
    frameDirty_ = true;
    InvalidateView();
    UpdateView();
}

// ---- selection operations ----

bool TShapeEditor::RunSelectGroup(std::uint32_t nameId, const std::function<void(TCommandGroup&)>& build)
{
    // The build callback fills the group between the brackets. Shape changes made through
    // ChangeWithMemo happen during that callback, not in SafeDo, which is why a failure here needs
    // undoing even though the group was never handed to the command list.
    auto group = std::make_unique<TCommandGroupX>(nameId);
    std::uint32_t code = 0;
    try {
        AddOpenBracket(*group);
        build(*group);
        // Added before the count is tested, so a group with nothing to do holds exactly the four
        // bracket commands. Selecting keys that are all selected already gives 4 and leaves no
        // undo entry; one key more gives 5 and is run.
        AddCloseBracket(*group);
    } catch (const std::bad_alloc&) {
        code = kFaultOutOfMemory;
    } catch (const DamagedDataError&) {
        // The two specific handlers must stand before the std::exception one, which would
        // otherwise catch std::bad_alloc first and log it under the general code.
        code = kFaultDamagedData;
    } catch (const std::exception&) {
        code = kFaultException;
    }
    if (code != 0) {
        // Undo what was built, the opening locks with it, so the editor is not left locked.
        try {
            group->Unexecute();
        } catch (...) {
        }
        commands_.WriteErrorLog(code, group.get(), true);
        return false;
    }
    if (group->GetCount() <= kBracketCount)
        return false;  // nothing but the bracket: no undo entry, the document is not modified
    return commands_.SafeDo(std::move(group));
}

// Adds the commands that clear the selection, apart from keepKey and keepPart; passing null for
// both clears everything. A selected part goes back into its drawing, while a key only loses its
// bit.
void TShapeEditor::AddUnselectAll(TCommandGroup& group, kepCharacterKey* keepKey, kepShape* keepPart)
{
    // Works on a copy, because the select commands mark the cache dirty and a later GetSelection
    // would delete the characters this loop is reading.
    const kepCharacterList selected(GetSelection());
    for (size_t i = 0; i < selected.size(); ++i) {
        const kepCharacter& c = *selected[i];
        if (c.kind == kepCharacter::kShape && c.shape != nullptr) {
            kepShape* part = c.shape;
            kepShape* container = part->GetOwner();
            if (part == keepPart || container == nullptr)
                continue;
            // The merge is done first, but its memo enters the group after the detach command.
            // Redo therefore detaches the part and then restores the merged outline, and the part
            // is never both attached and merged once the group is through.
            auto memo = ChangeWithMemo(kUnselectAllName, container, [&] { MergePartBack(*container, *part); });
            group.Add(std::make_unique<CCmdSelectShape>(container, part, kSelectName));
            group.Add(std::move(memo));
        } else if (IsInstance(c) && c.key != keepKey) {
            group.Add(std::make_unique<CCmdSelectKey>(c.key, false));
        }
    }
}

void TShapeEditor::UnselectAll()
{
    if (GetSelection().empty())
        return;
    RunSelectGroup(kUnselectAllName, [this](TCommandGroup& g) { AddUnselectAll(g, nullptr, nullptr); });
}

// Extends the selection and never clears it. Selected keys are passed over, so a list with nothing
// new makes no undo entry.
void TShapeEditor::SelectKeys(const kepCharacterList& list)
{
    RunSelectGroup(kSelectName, [&list](TCommandGroup& g) {
        for (size_t i = 0; i < list.size(); ++i) {
            const kepCharacter& c = *list[i];
            if (IsInstance(c) && !IsKeySelected(*c.key))
                g.Add(std::make_unique<CCmdSelectKey>(c.key, true));
        }
    });
}

// Without add, a key that is already selected is first unselected with the rest and then selected
// again, so it always ends up selected.
void TShapeEditor::SelectKey(kepCharacterKey* key, bool add)
{
    if (key == nullptr)
        return;
    RunSelectGroup(kSelectName, [&](TCommandGroup& g) {
        if (!add)
            AddUnselectAll(g, nullptr, nullptr);
        g.Add(std::make_unique<CCmdSelectKey>(key, true));
    });
}

// With cut, the part's area is taken out of the drawing, so it is not present both in the
// container and as a selected part. The cut has to come before the part is moved into its command,
// since the callback still reads it.
void TShapeEditor::SelectShapePart(kepShape* container, std::unique_ptr<kepShape> part, bool cut, bool add)
{
    if (container == nullptr || !part)
        return;
    RunSelectGroup(kSelectName, [&](TCommandGroup& g) {
        if (!add)
            AddUnselectAll(g, nullptr, nullptr);
        if (cut)
            g.Add(ChangeWithMemo(kSelectName, container, [&] { container->Subtract(*part); }));
        g.Add(std::make_unique<CCmdSelectShape>(container, std::move(part), kSelectName));
    });
}

void TShapeEditor::NetSelect(const RECT& rect, bool add)
{
    // A net without width or height leaves everything alone, including the present selection, even
    // when add is false.
    if (rect.left == rect.right || rect.top == rect.bottom)
        return;
    // The drag direction picks the rule. Dragging from left 50 to right 200 takes only keys wholly
    // inside, borders included; dragging from 200 to 50 also takes keys that merely overlap. A key
    // spanning 150 to 250 is thus taken only by the second drag, given that it fits vertically.
    // Bounds that just meet the net's border do not count as overlapping.
    const bool touching = rect.right < rect.left || rect.bottom < rect.top;
    const RECT r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
                 std::max(rect.top, rect.bottom)};
    RunSelectGroup(kNetSelectName, [&](TCommandGroup& g) {
        if (!add)
            AddUnselectAll(g, nullptr, nullptr);
        // Fetched after the unselect commands are added, and copied because the commands below
        // mark the editor's caches dirty.
        const kepCharacterList frame(GetFrameCharacters());
        const kepTransformSpec spec{BoundsMode::BoxWithStrokes, kepMatrix()};
        for (size_t i = frame.size(); i-- > 0;) {
            const kepCharacter& c = *frame[i];
            if (IsSkipped(c))
                continue;
            if (IsContainer(c)) {
                kepShape* container = c.shape;
                auto area = std::make_unique<kepShape>();
                area->MakeRect(r, std::make_unique<kepFillStyle>(kepFillSolid), nullptr);
                std::unique_ptr<kepShape> piece = container->Clone();
                piece->Intersect(*area);
                if (!HasEdges(*piece))
                    continue;
                // The drawing is cut while piece still owns its shape; the next line moves it into
                // the select command, after which the callback would dereference null.
                g.Add(ChangeWithMemo(kSelectName, container, [&] { container->Subtract(*piece); }));
                g.Add(std::make_unique<CCmdSelectShape>(container, std::move(piece), kSelectName));
            } else if (IsInstance(c)) {
                // Skipped on every frame of the tween, unlike a click, which can pick the key on
                // the clip's first frame.
                if (IsTweened(*c.key, kTweenFlags))
                    continue;
                RECT b{};
                c.GetBounds(b, spec);
                const bool take = touching ? (b.left < r.right && r.left < b.right && b.top < r.bottom && r.top < b.bottom)
                                           : (r.left <= b.left && b.right <= r.right && r.top <= b.top && b.bottom <= r.bottom);
                if (take)
                    g.Add(std::make_unique<CCmdSelectKey>(c.key, true));
            }
        }
    });
}

// Selects only what lies inside the area in drawings; keys are not picked. Both Intersect and
// Subtract get a clone, so the caller's area stays as it was.
void TShapeEditor::SelectByArea(kepShape& area, bool add)
{
    RunSelectGroup(kSelectName, [&](TCommandGroup& g) {
        if (!add)
            AddUnselectAll(g, nullptr, nullptr);
        const kepCharacterList frame(GetFrameCharacters());
        for (size_t i = frame.size(); i-- > 0;) {
            const kepCharacter& c = *frame[i];
            if (IsSkipped(c) || !IsContainer(c))
                continue;
            kepShape* container = c.shape;
            std::unique_ptr<kepShape> piece = container->Clone();
            std::unique_ptr<kepShape> a = area.Clone();
            piece->Intersect(*a);
            if (!HasEdges(*piece))
                continue;
            g.Add(ChangeWithMemo(kSelectName, container, [&] {
                std::unique_ptr<kepShape> cutter = area.Clone();
                container->Subtract(*cutter);
            }));
            g.Add(std::make_unique<CCmdSelectShape>(container, std::move(piece), kSelectName));
        }
    });
}

// Walks from the last character to the first and acts on the first hit. Clicking a selected item
// without add keeps it and unselects the others; with add it is unselected. An unselected item
// replaces the selection or, with add, joins it.
void TShapeEditor::SelectAtPoint(const POINT& pixel, bool add)
{
    const kepMatrix view = GetLogicalToScreenMatrix();
    const kepCharacterList frame(GetFrameCharacters());
    kepMovieClip* clip = kepDataKeeper::GetInstance()->GetCurrentClip();
    const int32_t currentFrame = clip != nullptr ? clip->currentFrame : 0;
    // The instances the point hits as the frame is drawn (past a cut walk: none).
    const std::vector<bool> hits = frame.HitEach(THitPoint(pixel, view));
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (IsSkipped(c))
            continue;
        if (IsContainer(c)) {
            kepShape* container = c.shape;
            kepShape* hitPart = nullptr;
            // There is no early exit, so where attached parts overlap, the last one in the list
            // wins.
            for (const auto& part : container->Attached())
                if (part->HitTest(ShapeHit(pixel, *part, c.matrix.Concat(view))))
                    hitPart = part.get();
            if (hitPart != nullptr) {
                RunSelectGroup(kSelectName, [&](TCommandGroup& g) {
                    if (!add) {
                        AddUnselectAll(g, nullptr, hitPart);
                        return;
                    }
                    g.Add(ChangeWithMemo(kSelectName, container, [&] { MergePartBack(*container, *hitPart); }));
                    g.Add(std::make_unique<CCmdSelectShape>(container, hitPart, kSelectName));
                });
                return;
            }
            auto piece = std::make_unique<kepShape>();
            container->ExtractPartAt(ShapeHit(pixel, *container, c.matrix.Concat(view)), *piece);
            // The point met nothing in this drawing, so the walk goes on to the characters before
            // it.
            if (!HasEdges(*piece))
                continue;
            RunSelectGroup(kSelectName, [&](TCommandGroup& g) {
                if (!add && !GetSelection().empty())
                    AddUnselectAll(g, nullptr, nullptr);
                g.Add(ChangeWithMemo(kSelectName, container, [&] { container->Subtract(*piece); }));
                g.Add(std::make_unique<CCmdSelectShape>(container, std::move(piece), kSelectName));
            });
            return;
        }
        if (IsInstance(c) && hits[i]) {
            kepCharacterKey* key = c.key;
            if (IsTweened(*key, kTweenFlags) && currentFrame != key->clip->start)
                return;  // an in-between frame of a tween: nothing is picked
            RunSelectGroup(kSelectName, [&](TCommandGroup& g) {
                if (!IsKeySelected(*key)) {
                    if (!add && !GetSelection().empty())
                        AddUnselectAll(g, nullptr, nullptr);
                    g.Add(std::make_unique<CCmdSelectKey>(key, true));
                } else if (!add) {
                    AddUnselectAll(g, key, nullptr);
                } else {
                    g.Add(std::make_unique<CCmdSelectKey>(key, false));
                }
            });
            return;
        }
    }
    // Reached only when nothing was hit: a plain click on empty space clears the selection, one
    // with add keeps it.
    if (!add)
        UnselectAll();
}

// Picks the next candidate after a selected key, in list order or backwards, and wraps round. The
// first round looks for the selected key, and the second starts with found set. With keys A, B and
// C and only C selected, a forward walk passes A and B, finds C, then picks A in the second round.
// With nothing selected, the second round picks the first candidate. If the only candidate is
// already selected, nothing changes.
void TShapeEditor::SelectionWalk(bool forward)
{
    const kepCharacterList frame(GetFrameCharacters());
    const size_t n = frame.size();
    bool found = false;
    for (int round = 0; round < 2; ++round, found = true) {
        for (size_t k = 0; k < n; ++k) {
            const kepCharacter& c = *frame[forward ? k : n - 1 - k];
            if (IsSkipped(c))
                continue;
            if (IsInstance(c)) {
                if (IsKeySelected(*c.key)) {
                    found = true;
                } else if (found) {
                    SelectKey(c.key, false);
                    return;
                }
            } else if (IsContainer(c) && found && HasEdges(*c.shape)) {
                // A clone of the whole drawing is selected and cut out of it, so the walk picks a
                // drawing as one part.
                SelectShapePart(c.shape, c.shape->Clone(), true, false);
                return;
            }
        }
    }
}

void TShapeEditor::SelectNext() { SelectionWalk(true); }

void TShapeEditor::SelectPrevious() { SelectionWalk(false); }

// Asks the list directly, so the IsSkipped filter of the two tests below is not applied here.
kepCharacter* TShapeEditor::HitTestFrame(const POINT& pixel)
{
    return GetFrameCharacters().HitTest(THitPoint(pixel, GetLogicalToScreenMatrix()));
}

// Drawings are passed over and do not hide a key listed before them. No copy of the list is
// needed, since nothing here changes the model.
kepCharacterKey* TShapeEditor::HitTestKeys(const POINT& pixel)
{
    const kepMatrix view = GetLogicalToScreenMatrix();
    const kepCharacterList& frame = GetFrameCharacters();
    const std::vector<bool> hits = frame.HitEach(THitPoint(pixel, view));
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (!IsSkipped(c) && IsInstance(c) && hits[i])
            return c.key;
    }
    return nullptr;
}

// Returns 3 for a selected part, 2 for the rest of a drawing, 1 for a key and 0 for no hit. Parts
// are tested before their drawing, so 3 wins over 2. A key in a shape or image tween also gives 0,
// while one in a motion tween gives 1.
int32_t TShapeEditor::HitTestKind(const POINT& pixel)
{
    const kepMatrix view = GetLogicalToScreenMatrix();
    const kepCharacterList& frame = GetFrameCharacters();
    const std::vector<bool> hits = frame.HitEach(THitPoint(pixel, view));
    for (size_t i = frame.size(); i-- > 0;) {
        const kepCharacter& c = *frame[i];
        if (IsSkipped(c))
            continue;
        if (IsContainer(c)) {
            const kepMatrix m = c.matrix.Concat(view);
            for (const auto& part : c.shape->Attached())
                if (part->HitTest(ShapeHit(pixel, *part, m)))
                    return 3;
            if (c.shape->HitTest(ShapeHit(pixel, *c.shape, m)))
                return 2;
        } else if (IsInstance(c) && hits[i]) {
            return IsTweened(*c.key, kepFrameClip::kShapeTween | kepFrameClip::kImageTween) ? 0 : 1;
        }
    }
    return 0;
}
