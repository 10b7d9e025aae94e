/*
 * Lets the user move, reshape, copy or marquee-select objects on the canvas by dragging. A press
 * is turned into a drag code, which decides whether the drag previews objects, shifts the
 * transform origin or draws a marquee. During a preview the document's keys are dimmed and clones
 * are drawn over a saved picture, and the document is changed through commands at the end. Handles
 * live in their own coordinate space and are carried to the canvas by one matrix, so the two must
 * be updated together. Selection and transform notices rebuild both.
 */
#include "canvas/freetransform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/pastenames.h"
#include "editor/arrangecmds.h"
#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/instancecmds.h"
#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "render/device.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

constexpr std::uint32_t kSelectName = 131;
constexpr std::uint32_t kTransformName = 132;
constexpr std::uint32_t kInsertInstanceName = 141;
constexpr std::uint32_t kMoveShapeName = 142;
constexpr int32_t kDragSnapMask = 0x38;
// Alpha multiplier joined to a dragged key's colour transform, so the original stays faintly
// visible under its moving clone.
constexpr float kDimAlpha = 0.25f;

const EventMapEntry kFreeTransformEntries[] = {
    EVENT_ENTRY(CM_LBUTTONDOWN, &CToolFreeTransform::OnLButtonDown),
    EVENT_ENTRY(CM_SETCURSOR, &CToolFreeTransform::OnSetCursor),
    EVENT_ENTRY(CM_ACTIVATE, &CToolFreeTransform::OnActivate),
    EVENT_ENTRY(CM_PAINT, &CToolFreeTransform::OnPaint),
    EVENT_ENTRY(CM_LBUTTONUP, &CToolFreeTransform::OnLButtonUp),
    EVENT_ENTRY(CM_LBUTTONDBLCLK, &CToolFreeTransform::OnLButtonDblClk),
    REGISTERED_ENTRY(&DragRectMessage, &CToolFreeTransform::OnDragRect),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &CToolFreeTransform::OnCapabilityQuery),
    EVENT_ENTRY(CM_DRAGMOVE, &CToolFreeTransform::OnDragMove),
    EVENT_ENTRY(CM_DRAGBEGIN, &CToolFreeTransform::OnDragBegin),
    EVENT_ENTRY(CM_DRAGEND, &CToolFreeTransform::OnDragEnd),
    EVENT_ENTRY(CM_DRAGCANCEL, &CToolFreeTransform::OnDragCancel),
};

// The editor's repaint lock for one scope.
class RepaintLock {
public:
    // The matching LockRepaint(true) comes from the destructor, so it is made even when a commit
    // inside EndDrag throws.
    explicit RepaintLock(TShapeEditor* ed) : ed_(ed) { ed_->LockRepaint(false); }
    ~RepaintLock() { ed_->LockRepaint(true); }
    RepaintLock(const RepaintLock&) = delete;
    RepaintLock& operator=(const RepaintLock&) = delete;

private:
    TShapeEditor* ed_;
};

// Accepts the corners in either order: (50, 10) and (20, 40) give left 20, top 10, right 50,
// bottom 40. Drags towards the upper left depend on this.
RECT Normalised(const POINT& a, const POINT& b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// The inverse itself is thrown away; what counts is whether it exists, because CommitOrigin has to
// map points back through the handle matrix.
bool Invertible(const kepMatrix& m)
{
    kepMatrix inverse;
    return m.Invert(inverse);
}

}  // namespace

const EventMap CToolFreeTransform::s_eventMap{&CToolDragDrop::s_eventMap, kFreeTransformEntries};

// ---- observers --------------------------------------------------------------------------------

class CToolFreeTransform::CObserverSelect final : public CObserver {
public:
    explicit CObserverSelect(CToolFreeTransform& owner) : owner_(owner) {}
    void Update(NotifyArg) override { owner_.OnSelectionChanged(); }

private:
    CToolFreeTransform& owner_;
};

class CToolFreeTransform::CObserverTransform final : public CObserver {
public:
    explicit CObserverTransform(CToolFreeTransform& owner) : owner_(owner) {}
    void Update(NotifyArg) override { owner_.OnSelectionChanged(); }

private:
    CToolFreeTransform& owner_;
};

// ---- the live preview ---------------------------------------------------------------------------

// The preview of one drag: clones of the selected characters, the dimmed keys' own matrices and
// colour transforms, and the copy of the back buffer. Destroying it gives every dimmed key its
// colour transform back, whatever ended the drag.
class CToolFreeTransform::CPreview {
public:
    // A record describes either a key or a shape part, so one of the two pointers is set and the
    // other stays null. Matrix and colour transform are copies taken before the drag changes
    // anything.
    struct Record {
        kepCharacterKey* key = nullptr;      // non-owning: a key of the document (dimmed)
        kepShape* part = nullptr;            // non-owning: a selected shape part of the document
        kepCharacter* clone = nullptr;       // non-owning: its clone in `clones`
        kepMatrix matrix;
        kepCxform cxform;
    };
    CPreview() = default;
    CPreview(const CPreview&) = delete;
    CPreview& operator=(const CPreview&) = delete;
    ~CPreview() { Restore(); }

    // Clearing the key pointer makes a second call harmless. The keys belong to the document, so
    // they must still exist when this runs.
    void Restore() noexcept
    {
        for (Record& r : records)
            if (r.key != nullptr) {
                r.key->cxform = r.cxform;
                r.key = nullptr;
            }
    }

    // Owns the clones; the records point into it, so the two must be dropped together.
    kepCharacterList clones;
    std::vector<Record> records;
    // One 32-bit value per pixel, width times height of them. It stays empty when the device had
    // no bitmap, and DrawPreview then skips the copy back.
    std::vector<uint32_t> snapshot;
    int32_t width = 0;
    int32_t height = 0;
};

// ---- the tool -------------------------------------------------------------------------------------

CToolFreeTransform::CToolFreeTransform()
    : selectObserver_(std::make_unique<CObserverSelect>(*this)),
      transformObserver_(std::make_unique<CObserverTransform>(*this))
{
    if (CSubject* s = FindSubject(kSubjectSelect)) s->Attach(selectObserver_.get());
    if (CSubject* s = FindSubject(kSubjectTransform)) s->Attach(transformObserver_.get());
}

// The preview goes first so that dimmed keys recover their colours. The observers must be detached
// before their owning pointers are destroyed, or the subjects would keep dangling pointers.
CToolFreeTransform::~CToolFreeTransform()
{
    preview_.reset();
    if (CSubject* s = FindSubject(kSubjectSelect)) s->Detach(selectObserver_.get());
    if (CSubject* s = FindSubject(kSubjectTransform)) s->Detach(transformObserver_.get());
}

// A pixel is 20 twips: pixel 12 becomes 240 in screen twips before the editor maps it to logical
// coordinates.
POINT CToolFreeTransform::ToLogical(const POINT& pixel) const
{
    return ToolEditor()->ScreenToLogical(POINT{pixel.x * 20, pixel.y * 20});
}

// The division truncates towards zero, so 59 screen twips give pixel 2. A point sent through here
// and back through ToLogical can therefore lose part of a pixel.
POINT CToolFreeTransform::ToPixel(const POINT& logical) const
{
    const POINT s = ToolEditor()->LogicalToScreen(logical);
    return POINT{s.x / 20, s.y / 20};
}

// Element 8 of the handles is the origin and is stored in handle space, so it needs the handle
// matrix before it can be compared with canvas points.
POINT CToolFreeTransform::GetTransformOrigin() const
{
    POINT p = handles_[8];
    handleMatrix_.TransformPoint(p);
    return p;
}

void CToolFreeTransform::OnSelectionChanged()
{
    RecomputeHandles();
    ToolEditor()->UpdateView();
}

// Rebuilds handles and matrix from the selection. One shape or key uses its own matrix with
// handles in its local space, so the box turns with the object; other selections use an upright
// box and the identity matrix. An origin or turned box that was kept just in the tool is lost
// here.
void CToolFreeTransform::RecomputeHandles()
{
    TShapeEditor* ed = ToolEditor();
    kepCharacterList& sel = ed->GetSelection();
    single_ = false;
    singleKey_ = nullptr;
    if (sel.empty()) {
        hasHandles_ = false;
        return;
    }
    kepTransformSpec spec;
    if (sel.size() == 1 && sel[0]->kind == kepCharacter::kShape && sel[0]->shape != nullptr) {
        RECT b{};
        sel[0]->shape->GetBounds(b, spec);
        handles_ = MakeFreeTransformHandles(b);
        handleMatrix_ = sel[0]->shape->transform;
        single_ = true;
    } else if (sel.size() == 1 && sel[0]->kind == kepCharacter::kKey && sel[0]->key != nullptr) {
        kepCharacterKey* key = sel[0]->key;
        RECT b{};
        key->GetBounds(b, spec);
        // The key's stored centre becomes the origin handle, which is how an origin set through
        // CommitOrigin reappears after the handles are rebuilt.
        handles_ = MakeFreeTransformHandles(b, POINT{key->centreX, key->centreY});
        handleMatrix_ = key->matrix;
        single_ = true;
        singleKey_ = key;
    } else {
        RECT b{};
        spec.mode = BoundsMode::Exact;
        sel.GetBounds(&b, &spec);
        handles_ = MakeFreeTransformHandles(b);
        handleMatrix_ = kepMatrix();
    }
    // A matrix from a document that cannot be inverted offers no handles.
    hasHandles_ = Invertible(handleMatrix_);
}

int32_t CToolFreeTransform::HitTestHandle(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    if (!hasHandles_ || ed->GetSelection().empty()) return 0;
    const int32_t zoom = std::max(ed->GetZoomPercent(), 1);
    // The radius shrinks as the zoom grows, so the target keeps its size on screen: 60 logical
    // twips at 100 percent, 30 at 200. It never drops below 1, and the zoom is held at 1 or more
    // to avoid dividing by zero.
    const int32_t r = std::max(60 * 100 / zoom, 1);
    return HitTestFreeTransform(handles_, handleMatrix_, ToLogical(pixel), r);
}

bool CToolFreeTransform::SelectedCharacterAt(const POINT& pixel)
{
    TShapeEditor* ed = ToolEditor();
    if (ed->HitTestKind(pixel) == 3) return true;
    const kepCharacterKey* key = ed->HitTestKeys(pixel);
    return key != nullptr && key->IsSelected();
}

// Chooses what a press starts, in order of priority. Handles win over the objects beneath them,
// then a selected object is moved as it is. Otherwise the press first changes the selection, and
// the test is repeated, so an unselected object can be selected and dragged in one gesture. With
// Shift the selection step comes before the move test. If nothing selected lies under the press, a
// marquee starts.
int32_t CToolFreeTransform::CanStartDrag(const POINT& press)
{
    TShapeEditor* ed = ToolEditor();
    const bool shift = (GetKeyFlags() & MK_SHIFT) != 0;
    copying_ = false;
    if (!ed->GetSelection().empty()) {
        if (const int32_t code = HitTestHandle(press)) return code;
    }
    if (!shift && SelectedCharacterAt(press)) return kFtCodeMove;
    ed->SelectAtPoint(press, shift);
    if (!ed->GetSelection().empty() && SelectedCharacterAt(press)) return kFtCodeMove;
    return kFtCodeMarquee;
}

// Snaps the transform origin rather than the grabbed point. The origin's pixel position is moved
// by the drag so far, a target is found for it, and the same correction is applied to the pointer.
// With the pointer at x 110, the origin at 203 and a target at 200, the result is 107. Other kinds
// of drag get their point back unchanged.
POINT CToolFreeTransform::AdjustPoint(uintptr_t, const POINT& in)
{
    const int32_t kind = FreeTransformKindOf(dragMode_);
    if (kind != kFtMove && kind != kFtOrigin) return in;
    TShapeEditor* ed = ToolEditor();
    POINT ref = ToPixel(GetTransformOrigin());
    ref.x += in.x - start_.x;
    ref.y += in.y - start_.y;
    const auto shifted = [&](const POINT& target) { return POINT{in.x + target.x - ref.x, in.y + target.y - ref.y}; };
    // Both axes must be less than 3 pixels away: 2 pixels give 40 and match, 3 give 60 and do not.
    const auto close = [&](const POINT& p) {
        return std::llabs((int64_t{p.x} - ref.x) * 20) < 60 && std::llabs((int64_t{p.y} - ref.y) * 20) < 60;
    };
    if (kind == kFtOrigin) {
        // A dragged origin tries the eight box handles first, then the centre of the selection's
        // bounds, then the editor's general snapping. The first match wins, so an earlier handle
        // hides a later one that is just as near.
        const FreeTransformHandles mapped = MapHandles(handles_, handleMatrix_);
        for (size_t i = 0; i < 8; ++i) {
            const POINT p = ToPixel(mapped[i]);
            if (close(p)) return shifted(p);
        }
        RECT b{};
        kepTransformSpec spec;
        spec.mode = BoundsMode::Exact;
        ed->GetSelection().GetBounds(&b, &spec);
        // The sum is made in 64 bits because two large coordinates could overflow 32 bits before
        // being halved.
        const POINT centre = ToPixel(POINT{static_cast<int32_t>((int64_t{b.left} + b.right) >> 1),
                                           static_cast<int32_t>((int64_t{b.top} + b.bottom) >> 1)});
        if (close(centre)) return shifted(centre);
        return shifted(ed->SnapPoint(ref, 6));
    }
    return shifted(ed->SnapPoint(ref, singleKey_ != nullptr ? 7 : 6));
}

// ---- drag events ----------------------------------------------------------------------------------

void CToolFreeTransform::StartPreview()
{
    // Builds the preview in a local pointer, so if something throws before it is handed over, its
    // destructor still restores keys that were already dimmed.
    TShapeEditor* ed = ToolEditor();
    auto preview = std::make_unique<CPreview>();
    kepCharacterList& sel = ed->GetSelection();
    for (size_t i = 0; i < sel.size(); ++i) {
        const kepCharacter& c = *sel[i];
        CPreview::Record r;
        if (c.kind == kepCharacter::kShape && c.shape != nullptr) {
            // A shape part takes part through a free-standing clone whose own transform moves.
            auto clone = std::make_unique<kepCharacter>(c.shape->Clone());
            r.part = c.shape;
            r.matrix = c.shape->transform;
            r.clone = clone.get();
            preview->clones.push_back(std::move(clone));
        } else if (c.kind == kepCharacter::kKey && c.key != nullptr) {
            // The clone is taken while the key still has its own colour transform, ahead of the
            // dimming below.
            std::unique_ptr<kepCharacter> clone = c.Clone();
            r.key = c.key;
            r.matrix = c.key->matrix;
            r.cxform = c.key->cxform;
            r.clone = clone.get();
            preview->clones.push_back(std::move(clone));
        } else {
            continue;
        }
        preview->records.push_back(r);
    }
    // Dim the keys only once every record is safely kept.
    kepCxform dim;
    dim.AlphaMult = kDimAlpha;
    // Dims the document's own key, while the record keeps the undimmed value for Restore.
    for (CPreview::Record& r : preview->records)
        if (r.key != nullptr) r.key->cxform = r.cxform.Concat(dim);
    preview_ = std::move(preview);
    // The frame's characters are rebuilt with the dimmed keys and the view redrawn.
    ed->SetOnionSkin(0);
    // The picture must be copied after SetOnionSkin, so that it holds the dimmed originals and no
    // clones. DrawPreview uses it as the background of each step.
    if (CVGDevice* device = ed->GetDevice(); device != nullptr && device->HasBitmap()) {
        const auto* bits = reinterpret_cast<const uint32_t*>(device->Bits());
        preview_->width = device->Width();
        preview_->height = device->Height();
        preview_->snapshot.assign(bits, bits + size_t(device->Width()) * size_t(device->Height()));
    }
}

// Does nothing without a preview, so the end, cancel and exception paths can all call it. The
// colours are restored before the frame is rebuilt; in the other order the dimmed look would
// remain.
void CToolFreeTransform::EndPreview()
{
    if (preview_ == nullptr) return;
    preview_.reset();  // restores the keys' colour transforms
    ToolEditor()->SetOnionSkin(0);
}

// Works from the press point and the current point, not from the previous step, so rounding does
// not build up during a drag. Preview and commit both use it, which keeps the result equal to what
// was shown. No value means that the drag gives no usable transform.
std::optional<kepMatrix> CToolFreeTransform::DraggedHandleMatrix() const
{
    const std::optional<kepMatrixParts> delta =
        ComputeDragParts(dragMode_, ToLogical(start_), ToLogical(current_), handleMatrix_, handles_);
    if (!delta) return std::nullopt;
    return ApplyDragParts(handleMatrix_, *delta, handles_[8]);
}

void CToolFreeTransform::DrawPreview()
{
    TShapeEditor* ed = ToolEditor();
    CVGDevice* device = ed->GetDevice();
    if (preview_ == nullptr || device == nullptr || !device->HasBitmap()) return;
    // Copying the saved picture back wipes out the clones of the previous step. If the device has
    // changed size since the snapshot, the copy is skipped, because the pixel counts would no
    // longer agree.
    if (device->Width() == preview_->width && device->Height() == preview_->height && !preview_->snapshot.empty())
        std::memcpy(device->Bits(), preview_->snapshot.data(), preview_->snapshot.size() * sizeof(uint32_t));
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    if (FreeTransformKindOf(dragMode_) == kFtMove) {
        const POINT a = ToLogical(start_), b = ToLogical(current_);
        // A move needs no new matrix per object: one translation ahead of the view shifts the
        // whole list. From logical x 100 to 340 the clones appear 240 twips to the right.
        const kepMatrix move(1.0f, 1.0f, 0.0f, 0.0f, b.x - a.x, b.y - a.y);
        device->DrawCharacterList(preview_->clones, move.Concat(view), kepCxform());
        return;
    }
    const std::optional<kepMatrix> next = DraggedHandleMatrix();
    if (next) {
        for (CPreview::Record& r : preview_->records) {
            // Starts from the matrix recorded at the beginning of the drag, since the clone's
            // matrix already contains the previous step.
            const std::optional<kepMatrix> m = ObjectMatrixAfterDrag(r.matrix, handleMatrix_, *next, single_);
            if (!m) continue;
            // A part is placed by its shape's transform and a key by the character's matrix,
            // matching the two commands in CommitTransform.
            if (r.part != nullptr && r.clone->shape != nullptr)
                r.clone->shape->transform = *m;
            else
                r.clone->matrix = *m;
        }
    }
    device->DrawCharacterList(preview_->clones, view, kepCxform());
}

int32_t CToolFreeTransform::OnDragBegin(uintptr_t keys, int32_t x, int32_t y)
{
    const int32_t kind = FreeTransformKindOf(dragMode_);
    copying_ = (GetKeyFlags() & MK_CONTROL) != 0;
    start_ = POINT{x, y};  // the reference of AdjustPoint
    // Marquee and origin drags leave the objects where they are, so nothing is dimmed or cloned
    // for them.
    if (kind != kFtMarquee && kind != kFtOrigin) StartPreview();
    return CToolDragDrop::OnDragBegin(keys, x, y);
}

// Marquee and origin drags are left to the base class. For the rest, the pointer is snapped, the
// clones are redrawn and the window is invalidated.
int32_t CToolFreeTransform::OnDragMove(uintptr_t keys, int32_t x, int32_t y)
{
    const int32_t kind = FreeTransformKindOf(dragMode_);
    if (kind == kFtMarquee || kind == kFtOrigin) return CToolDragDrop::OnDragMove(keys, x, y);
    TShapeEditor* ed = ToolEditor();
    copying_ = (keys & MK_CONTROL) != 0;
    ed->GetSnapInfo().Clear();
    // Two snaps follow each other: AdjustPoint first corrects a move by its origin, then the
    // editor snaps the resulting pointer. The old snap information is cleared beforehand so that
    // it describes this step alone.
    current_ = AdjustPoint(keys, POINT{x, y});
    current_ = ed->SnapPoint(current_, kDragSnapMask);
    DrawPreview();
    ed->UpdateView();
    if (GetWindow() != nullptr) {
        GetWindow()->Invalidate(nullptr);
        RECT r = Normalised(start_, current_);
        // The message carries the address of a local rectangle, which a handler may overwrite, as
        // OnDragRect does for moves. It must not be kept after the call.
        Dispatch(DragRectMessage(), 0, reinterpret_cast<intptr_t>(&r));
    }
    return 1;
}

// The preview ends before the base class finishes the drag, so whatever the base does next meets
// keys with their own colours. Ctrl is read again here, so its state at release decides between
// move and copy.
int32_t CToolFreeTransform::OnDragEnd(uintptr_t keys, int32_t x, int32_t y)
{
    EndPreview();
    copying_ = (keys & MK_CONTROL) != 0;
    return CToolDragDrop::OnDragEnd(keys, x, y);
}

int32_t CToolFreeTransform::OnDragCancel(uintptr_t keys, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    {
        // The inner scope releases the editor lock before OnSelectionChanged is called below, once
        // the colours are back and the drag flag is cleared.
        TEditorLock lock(ed);
        CToolDragDrop::OnDragCancel(keys, x, y);
        EndPreview();
        dragging_ = false;
    }
    ed->OnSelectionChanged();
    return 1;
}

// A cancelled drag changes nothing here; OnDragCancel takes down the preview and resets the flag.
void CToolFreeTransform::EndDrag(bool cancelled)
{
    if (cancelled) return;
    TShapeEditor* ed = ToolEditor();
    RepaintLock lock(ed);
    const int32_t kind = FreeTransformKindOf(dragMode_);
    if (kind == kFtMarquee) {
        ed->NetSelect(Normalised(ToLogical(start_), ToLogical(current_)), (GetKeyFlags() & MK_SHIFT) != 0);
    } else if (kind == kFtMove) {
        CommitMove(copying_);
    } else if (kind == kFtOrigin) {
        CommitOrigin();
    } else {
        CommitTransform();
    }
    dragging_ = false;
    ed->UpdateView();
}

// Gathers one transform command per selected part or key into a single group, so one undo reverts
// the whole drag. A drag without a usable matrix leaves no entry in the history.
void CToolFreeTransform::CommitTransform()
{
    TShapeEditor* ed = ToolEditor();
    if (!hasHandles_) return;
    const std::optional<kepMatrix> next = DraggedHandleMatrix();
    if (!next) return;
    auto group = std::make_unique<TCommandGroupX>(kTransformName);
    // Locks editor updates ahead of the transforms; the matching unlock must stay last in the
    // group, after the final transform.
    group->Add(std::make_unique<CCmdLockEditorUpdate>(true));
    kepCharacterList& sel = ed->GetSelection();
    for (size_t i = 0; i < sel.size(); ++i) {
        const kepCharacter& c = *sel[i];
        if (c.kind == kepCharacter::kShape && c.shape != nullptr) {
            if (const auto m = ObjectMatrixAfterDrag(c.shape->transform, handleMatrix_, *next, single_))
                group->Add(std::make_unique<CCmdTransformShape>(c.shape, *m));
        } else if (c.kind == kepCharacter::kKey && c.key != nullptr) {
            if (const auto m = ObjectMatrixAfterDrag(c.key->matrix, handleMatrix_, *next, single_))
                group->Add(std::make_unique<CCmdTransformCharacterKey>(c.key, *m));
        }
    }
    group->Add(std::make_unique<CCmdLockEditorUpdate>(false));
    // Running the group can trigger the transform observer, which rebuilds the handles as an
    // upright box, so they are saved first and put back afterwards.
    const FreeTransformHandles before = handles_;
    ed->DoCommand(std::move(group));
    // A multiple selection keeps its turned box: the same handles under the new matrix.
    handles_ = before;
    handleMatrix_ = *next;
    hasHandles_ = Invertible(handleMatrix_) && !ed->GetSelection().empty();
}

void CToolFreeTransform::CommitMove(bool copy)
{
    TShapeEditor* ed = ToolEditor();
    const POINT a = ToLogical(start_), b = ToLogical(current_);
    const int32_t dx = b.x - a.x, dy = b.y - a.y;
    if (!copy) {
        // A plain move of zero distance makes no command, but a copy-move goes ahead even then and
        // leaves the duplicate on top of its source.
        if (dx != 0 || dy != 0) ed->MoveSelection(dx, dy, false);
        return;
    }
    // A copy-move gives each duplicate its own copy of the library object, so editing the copy's
    // object leaves the source untouched; each copy takes a name no object of the library uses
    // ("X copy", "X copy 1", ...; a nameless source first takes the next symbol name).
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    if (library == nullptr) return;
    CCopyNamer namer(*library);
    ed->CopyMoveSelection(dx, dy, TShapeEditor::TKeyObjectCopy::kOwn, [&](const std::string& source) {
        std::string name = source;
        if (name.empty()) library->NewSymbolName(name, true);
        return namer.Name(name);
    });
}

// Moves the origin in logical coordinates and then maps it back into handle space. With a matrix
// that just doubles sizes, a stored 50 lies at 100; dragging it by 40 gives 140, which is stored
// as 70.
void CToolFreeTransform::CommitOrigin()
{
    TShapeEditor* ed = ToolEditor();
    kepMatrix inverse;
    if (!handleMatrix_.Invert(inverse)) return;
    const POINT a = ToLogical(start_), b = ToLogical(current_);
    POINT origin = GetTransformOrigin();
    origin.x += b.x - a.x;
    origin.y += b.y - a.y;
    inverse.TransformPoint(origin);
    if (singleKey_ != nullptr) {
        ed->DoCommand(std::make_unique<CCmdChangeTransformOrigin>(singleKey_, origin));
        return;
    }
    handles_[8] = origin;  // a part's or a multiple selection's origin: tool state, not undoable
}

// ---- other events ---------------------------------------------------------------------------------

void CToolFreeTransform::DrawFeedback(IOverlayPainter& painter)
{
    TShapeEditor* ed = ToolEditor();
    const int32_t kind = FreeTransformKindOf(dragMode_);
    if (kind == kFtMarquee) {
        painter.SetPen(ed->GetPen(kPenFeedbackDotted));
        painter.SetBrush(nullptr);
        const RECT r = Normalised(start_, current_);
        const POINT box[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        painter.Polygon(box, 4);
    } else if (kind == kFtOrigin) {
        painter.SetPen(ed->GetPen(kPenFeedbackBlack));
        painter.SetBrush(ed->GetBrush(2));
        // The stored origin does not change until the commit, so the distance travelled is added
        // for display.
        POINT p = ToPixel(GetTransformOrigin());
        p.x += current_.x - start_.x;
        p.y += current_.y - start_.y;
        painter.Ellipse(RECT{p.x - 3, p.y - 3, p.x + 4, p.y + 4});
    }
}

// Returns 1 when either the handles or the stage feedback was painted. The cast yields null if no
// resize handler is set, and the comparison with this keeps the tool from painting itself again.
int32_t CToolFreeTransform::OnPaint(IOverlayPainter* painter)
{
    if (painter == nullptr) return 0;
    const int32_t handles = PaintHandles(*painter);
    // A press on the stage handle runs the stage-resize handler's drag while this tool stays
    // current, so its feedback lines are painted here, over the handles.
    auto* stage = dynamic_cast<CToolDragDrop*>(CToolDispatch::s_resizeMovie);
    if (stage == nullptr || stage == this || !stage->IsDragging()) return handles;
    stage->Paint(*painter);
    return 1;
}

int32_t CToolFreeTransform::PaintHandles(IOverlayPainter& paint)
{
    IOverlayPainter* painter = &paint;
    TShapeEditor* ed = ToolEditor();
    // Handles are hidden during a drag because they still describe the position before it.
    if (dragging_ || !hasHandles_ || ed->IsPreviewRunning() || ed->GetSelection().empty()) return 0;
    const FreeTransformHandles mapped = MapHandles(handles_, handleMatrix_);
    std::array<POINT, 9> px{};
    for (size_t i = 0; i < 9; ++i) px[i] = ToPixel(mapped[i]);
    // The box at the handles' exact places: a turned box's sides lie on a turned shape's edges,
    // and drawn through whole pixels they would notch them.
    POINT box[4];
    // Even entries 0, 2, 4 and 6 are the corners of the box, the odd ones lie between them. These
    // points stay in screen twips, unlike the whole pixels used for the squares below.
    for (size_t i = 0; i < 4; ++i) box[i] = ed->LogicalToScreen(mapped[2 * i]);
    painter->SetBrush(nullptr);
    painter->Outline(box, 4);
    painter->SetBrush(ed->GetBrush(1));
    for (size_t i = 0; i < 8; ++i) {
        const POINT& p = px[i];
        const POINT square[4] = {{p.x - 3, p.y - 3}, {p.x + 4, p.y - 3}, {p.x + 4, p.y + 4}, {p.x - 3, p.y + 4}};
        painter->Polygon(square, 4);
    }
    painter->SetPen(ed->GetPen(kPenFeedbackBlack));
    painter->SetBrush(ed->GetBrush(2));
    painter->Ellipse(RECT{px[8].x - 3, px[8].y - 3, px[8].x + 4, px[8].y + 4});
    return 1;
}

// During a drag the cursor follows the drag's own code. Otherwise it shows what a press here would
// start, testing handles before objects, as CanStartDrag does.
int32_t CToolFreeTransform::OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t)
{
    ICanvasInputWindow* w = window != nullptr ? window : GetWindow();
    if (w == nullptr || hitCode != HT_CLIENT) return 0;
    TShapeEditor* ed = ToolEditor();
    int32_t code = dragMode_;
    if (!dragging_) {
        const POINT p = w->GetCursorPos();
        code = HitTestHandle(p);
        // An object need not be selected to show the move cursor, since pressing on it selects it
        // first.
        if (code == 0) code = ed->HitTestKind(p) != 0 ? kFtCodeMove : kFtCodeMarquee;
    }
    // The handles go along as pixels in their turned positions, so the choice of cursor can take
    // the box's real direction into account.
    FreeTransformHandles mapped = MapHandles(handles_, handleMatrix_);
    for (POINT& p : mapped) p = ToPixel(p);
    const bool copy = dragging_ && (GetKeyFlags() & MK_CONTROL) != 0;
    const int32_t cursor = FreeTransformCursorForCode(code, mapped, copy);
    if (cursor == 0) return 0;
    w->SetCursorId(cursor);
    return 1;
}

int32_t CToolFreeTransform::OnActivate(uintptr_t active)
{
    if (active == 0) {
        preview_.reset();  // a tool switch mid-drag leaves no key dimmed
        return 0;
    }
    // Becoming current lays out the handles afresh from the selection.
    RecomputeHandles();
    ToolEditor()->UpdateView();
    return 0;
}

int32_t CToolFreeTransform::OnLButtonUp(uintptr_t, int32_t, int32_t) { return 0; }

int32_t CToolFreeTransform::OnLButtonDown(uintptr_t keys, int32_t x, int32_t y)
{
    // The drag loop of CToolDragDrop, with the preview taken down when anything inside it throws.
    try {
        return CToolDragDrop::OnLButtonDown(keys, x, y);
    } catch (...) {
        // Puts the colours back before the mouse is released, then passes the exception on.
        // Capture is given back only if the loop is still marked as running.
        EndPreview();
        dragging_ = false;
        // The loop did not get to its own ending: give the mouse back.
        if (IsInDragLoop() && GetWindow() != nullptr) GetWindow()->ReleaseCapture();
        SetInDragLoop(false);
        throw;
    }
}

int32_t CToolFreeTransform::OnLButtonDblClk(uintptr_t, int32_t x, int32_t y)
{
    TShapeEditor* ed = ToolEditor();
    const POINT pixel{x, y};
    const kepMatrix view = ed->GetLogicalToScreenMatrix();
    kepCharacterList& frame = ed->GetFrameCharacters();
    kepShape* container = nullptr;
    // The topmost drawing under the point, its own edges or one of its selected parts.
    for (size_t i = frame.size(); i-- > 0 && container == nullptr;) {
        const kepCharacter& c = *frame[i];
        if (c.kind != kepCharacter::kShape || c.shape == nullptr || c.excluded) continue;
        const kepMatrix m = c.matrix.Concat(view);
        if (c.shape->HitTest(THitPoint(pixel, m))) container = c.shape;
        for (const auto& part : c.shape->Attached())
            if (container == nullptr && part->HitTest(THitPoint(pixel, m))) container = c.shape;
    }
    if (container == nullptr) return 0;
    // The whole drawing becomes one selected part.
    ed->RunBracketedEdit(kSelectName, [&](TCommandGroup& g) {
        if (!ed->GetSelection().empty()) ed->AddUnselectAll(g, nullptr, nullptr);
        std::unique_ptr<kepShape> whole = container->Clone();
        g.Add(ChangeWithMemo(kSelectName, container, [&] { container->Subtract(*whole); }));
        g.Add(std::make_unique<CCmdSelectShape>(container, std::move(whole), kSelectName));
    });
    return 1;
}

// Replaces the rectangle just for moves; in other modes the sender's own rectangle stands. The
// selection has not moved in the document yet, so the pixel distance is added: a left edge at 400
// screen twips with 15 pixels of travel gives 35.
int32_t CToolFreeTransform::OnDragRect(uintptr_t, intptr_t lParam)
{
    if (dragMode_ != kFtCodeMove || lParam == 0) return 0;
    TShapeEditor* ed = ToolEditor();
    RECT b{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::ExactWithStrokes;
    ed->GetSelection().GetBounds(&b, &spec);
    const RECT s = ed->LogicalToScreen(b);
    RECT& out = *reinterpret_cast<RECT*>(lParam);
    const int32_t dx = current_.x - start_.x, dy = current_.y - start_.y;
    out = RECT{s.left / 20 + dx, s.top / 20 + dy, s.right / 20 + dx, s.bottom / 20 + dy};
    return 1;
}

int32_t CToolFreeTransform::OnCapabilityQuery(uintptr_t, intptr_t lParam)
{
    // Overwrites the flags instead of adding to them, so bits set earlier are dropped too. A
    // request to clear the selection on a press would remove the very objects whose handles are
    // being grabbed.
    if (lParam != 0) *reinterpret_cast<uint32_t*>(lParam) = 0;
    return 0;
}
