/*
 * Undoable commands that add a text, replace its content, set its line or fill style, or bend it
 * with an effect. Adding and changing are groups whose children wait in a pending list until the
 * first Execute; later runs go through the group itself. Content changes keep either serialized
 * copies of the text or a change object that applies both ways, and they also move the centres of
 * the keys that place the text. The effect command works from two snapshots, one taken at
 * construction and one at the first Execute.
 */
#include "editor/textcmds.h"

#include <algorithm>

#include "editor/editorlock.h"
#include "editor/instancecmds.h"
#include "editor/saturate.h"
#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/errors.h"
#include "text/effects.h"
#include "text/textchange.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

void SelectionChanged() { TShapeEditor::GetInstance()->OnSelectionChanged(); }

// Runs the pending children through Add on the first call (each executes as it is added), or
// the group's own Execute later. When a child fails on the first run, the ones before it are
// undone and the result is false.
bool RunPending(TCommandGroup& group, std::vector<TCommandPtr>& pending, bool needAll)
{
    // Nothing pending means a redo, or a group that never had children. The qualified call
    // matters: a virtual one would re-enter the group's own Execute, which calls this function.
    if (pending.empty())
        return group.TCommandGroup::Execute();
    // Emptied before any child runs, so that a later call takes the redo path even when this one
    // fails.
    std::vector<TCommandPtr> children = std::move(pending);
    pending.clear();
    for (auto& child : children) {
        const size_t before = group.GetCount();
        group.Add(std::move(child));
        // An unchanged count is the sign that the child failed and was not added. With three
        // children of which the second fails, the count goes 0, 1, 1: needAll then undoes the
        // first and returns false. Without needAll the third still runs, and the result is true
        // with two children in the group.
        if (needAll && group.GetCount() == before) {
            if (group.GetCount() > 0)
                group.TCommandGroup::Unexecute();
            return false;
        }
    }
    return group.GetCount() > 0;
}

}  // namespace

// ---- CCmdAddText ----

CCmdAddText::CCmdAddText(std::unique_ptr<kepText> text) : TCommandGroup(kNameId), text_(text.get())
{
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    if (kepLibrary* lib = keeper->GetDocumentLibrary()) {
        std::string name;
        lib->NewSymbolName(name, true);
        text->name = name;
    }
    // Copied before the text is moved into the first child. The raw text_ taken in the initializer
    // list stays usable for the second child, which places the same object and therefore has to
    // run after the first.
    const kepMatrix m = text->textMatrix;
    pending_.push_back(std::make_unique<CCmdInsertObj>(std::move(text)));
    pending_.push_back(std::make_unique<CCmdInsertInstance>(keeper->GetCurrentFrameClip(), text_, m, kepCxform()));
}

bool CCmdAddText::Execute()
{
    if (IsDone())
        return true;
    TShapeEditor* ed = TShapeEditor::GetInstance();
    // The tool is switched before the text goes in, on redo as well as on the first run. An
    // installed view hook takes precedence over the editor's own switch.
    if (ed->GetViewHooks().switchTool)
        ed->GetViewHooks().switchTool(kFreeTransformTool);
    else
        ed->SwitchTool(kFreeTransformTool);
    if (!RunPending(*this, pending_, true))
        return false;
    SetDone(true);
    return true;
}

// ---- CCmdChangeTextBase ----

CCmdChangeTextBase::CCmdChangeTextBase(kepText* text, std::unique_ptr<kepText> newText)
{
    TrackObject(text);
    if (text == nullptr)
        return;
    // The whole content is serialized now, so the command must be built while the text still holds
    // the state that undo should bring back.
    oldContent_ = SaveObjectToBuffer(*text);
    if (newText != nullptr) {
        // The text stays the same library object: its id and name go with the new content.
        newText->SetObjectId(text->GetObjectId());
        newText->name = text->name;
        newContent_ = SaveObjectToBuffer(*newText);
    } else {
        // Without a new text both directions load the same content, though Execute still recentres
        // the keys.
        newContent_ = oldContent_;
    }
}

CCmdChangeTextBase::CCmdChangeTextBase(kepText* text, std::unique_ptr<kepTextChange> change) : change_(std::move(change))
{
    TrackObject(text);
}

CCmdChangeTextBase::~CCmdChangeTextBase() = default;

kepText* CCmdChangeTextBase::Text() const { return dynamic_cast<kepText*>(GetEditedObject()); }

bool CCmdChangeTextBase::Load(kepText& text, const std::vector<std::uint8_t>& content)
{
    // The content was written in the current layout; fonts are looked up in the document's library.
    iBinStream in(kepDataKeeper::GetInstance()->GetLibrary());
    in.SetBuffer(static_cast<uint32_t>(content.size()), content.data());
    try {
        // The text is cleared before reading, so a failed read leaves it incomplete. Execute
        // reacts by loading the old content again.
        text.ClearContent();
        text.Read(in);
    } catch (const DamagedDataError&) {
        return false;
    }
    text.InvalidateEffectClip();
    return true;
}

bool CCmdChangeTextBase::Execute()
{
    kepText* text = Text();
    if (text == nullptr)
        return false;
    TEditorLock lock;
    // Called here for the instances as they stand and again below, once content and centres have
    // changed.
    InvalidateAllInstances();
    if (change_) {
        change_->Apply(*text, true);  // nothing the first time: the edit left the text so
    } else if (!Load(*text, newContent_)) {
        Load(*text, oldContent_);
        return false;
    }
    RECT b{};
    text->GetBounds(&b);
    // Keys that place the text get the centre of its new bounds: a box from 100 to 300 across and
    // 40 to 80 down gives (200, 60).
    const POINT centre{MidI32(b.left, b.right), MidI32(b.top, b.bottom)};
    const std::vector<kepCharacterKey*> users = KeysPlacing(*text);
    // Recorded afresh on each run, in the order KeysPlacing returns, because undo pairs keys and
    // origins by index alone.
    origins_.resize(users.size());
    for (size_t i = 0; i < users.size(); ++i) {
        origins_[i] = POINT{users[i]->centreX, users[i]->centreY};
        users[i]->centreX = centre.x;
        users[i]->centreY = centre.y;
    }
    SelectionChanged();
    InvalidateAllInstances();
    // Runs once in each direction and only on success; the failing returns above leave the id as
    // it was.
    SwapUniqueId();
    SetDone(true);
    return true;
}

bool CCmdChangeTextBase::Unexecute()
{
    kepText* text = Text();
    if (text == nullptr) {
        SetDone(false);
        return false;  // another path deleted the text: nothing to give back
    }
    TEditorLock lock;
    InvalidateAllInstances();
    if (change_)
        change_->Apply(*text, false);
    else
        Load(*text, oldContent_);
    const std::vector<kepCharacterKey*> users = KeysPlacing(*text);
    // The number of keys may differ from the one Execute saw, so the loop stops at the shorter
    // list: with three origins and two keys, the third origin is ignored.
    for (size_t i = 0; i < users.size() && i < origins_.size(); ++i) {
        users[i]->centreX = origins_[i].x;
        users[i]->centreY = origins_[i].y;
    }
    SelectionChanged();
    InvalidateAllInstances();
    SwapUniqueId();
    SetDone(false);
    return true;
}

// ---- CCmdChangeText ----

CCmdChangeText::CCmdChangeText(kepText* text, std::unique_ptr<kepText> newText) : TCommandGroup(kNameId)
{
    if (text != nullptr)
        pending_.push_back(std::make_unique<CCmdChangeTextBase>(text, std::move(newText)));
}

CCmdChangeText::CCmdChangeText(kepText* text, std::unique_ptr<kepTextChange> change) : TCommandGroup(kNameId)
{
    if (text != nullptr && change != nullptr)
        pending_.push_back(std::make_unique<CCmdChangeTextBase>(text, std::move(change)));
}

CCmdChangeText::CCmdChangeText(const std::vector<kepText*>& texts, std::vector<std::unique_ptr<kepText>> newTexts)
    : TCommandGroup(kNameId)
{
    // Pairs by position and ignores the surplus of the longer list. Null texts are skipped without
    // shifting the pairs after them.
    for (size_t i = 0; i < texts.size() && i < newTexts.size(); ++i)
        if (texts[i] != nullptr)
            pending_.push_back(std::make_unique<CCmdChangeTextBase>(texts[i], std::move(newTexts[i])));
}

bool CCmdChangeText::Execute()
{
    TEditorLock lock;
    // Passing false lets the texts that can be changed keep their change when another one fails.
    return RunPending(*this, pending_, false);
}

bool CCmdChangeText::Unexecute()
{
    TEditorLock lock;
    return TCommandGroup::Unexecute();
}

// ---- styles ----

CCmdSetTextLineStyle::CCmdSetTextLineStyle(kepText* text, const kepLineStyle* style)
    : textId_(text != nullptr ? text->GetUniqueId() : 0),
      old_(text != nullptr && text->lineStyle ? text->lineStyle->Clone() : nullptr),
      new_(style != nullptr ? style->Clone() : nullptr)
{
}

bool CCmdSetTextLineStyle::Execute()
{
    // Looked up by id on each run instead of through a kept pointer, since the text may have been
    // deleted in the meantime.
    auto* text = dynamic_cast<kepText*>(FindDocumentObject(textId_));
    if (text == nullptr)
        return false;
    text->SetLineStyle(new_.get());
    SelectionChanged();
    return TCommand::Execute();
}

bool CCmdSetTextLineStyle::Unexecute()
{
    auto* text = dynamic_cast<kepText*>(FindDocumentObject(textId_));
    if (text == nullptr)
        return false;  // another path deleted the text
    text->SetLineStyle(old_.get());
    SelectionChanged();
    return TCommand::Unexecute();
}

CCmdSetTextFillStyle::CCmdSetTextFillStyle(kepText* text, const kepFillStyle* style)
    : textId_(text != nullptr ? text->GetUniqueId() : 0),
      old_(text != nullptr && text->fillStyle ? text->fillStyle->Clone() : nullptr),
      new_(style != nullptr ? style->Clone() : nullptr),
      oldRunColours_(text != nullptr && text->DrawsRunColours())
{
}

bool CCmdSetTextFillStyle::Execute()
{
    auto* text = dynamic_cast<kepText*>(FindDocumentObject(textId_));
    if (text == nullptr)
        return false;
    text->SetFillStyle(new_.get());
    SelectionChanged();
    return TCommand::Execute();
}

bool CCmdSetTextFillStyle::Unexecute()
{
    auto* text = dynamic_cast<kepText*>(FindDocumentObject(textId_));
    if (text == nullptr)
        return false;  // another path deleted the text
    text->SetFillStyle(old_.get());
    // Set after the fill style, so that the recorded flag has the last word whatever SetFillStyle
    // does to it.
    text->SetDrawsRunColours(oldRunColours_);
    SelectionChanged();
    return TCommand::Unexecute();
}

// ---- CCmdTransformText ----

namespace {

std::unique_ptr<kepTextTrans> CopyTrans(const kepTextTrans* trans)
{
    return trans != nullptr ? trans->Clone() : nullptr;
}

// The centre of the key's bounds as drawn (ExactWithStrokes, identity), halves truncated.
POINT KeyCentre(const kepCharacterKey& key)
{
    RECT r{};
    key.GetBounds(r, kepTransformSpec{BoundsMode::ExactWithStrokes, kepMatrix()});
    return POINT{MidI32(r.left, r.right), MidI32(r.top, r.bottom)};
}

}  // namespace

CCmdTransformText::CCmdTransformText(kepCharacterKey* key) : key_(key)
{
    // The old state is captured here, so construct the command before changing the text; the first
    // Execute treats whatever it finds as the new state.
    if (kepText* text = Text())
        old_ = Capture(*text, *key_);
}

CCmdTransformText::~CCmdTransformText() = default;

kepText* CCmdTransformText::Text() const
{
    return key_ != nullptr ? dynamic_cast<kepText*>(key_->GetObject()) : nullptr;
}

CCmdTransformText::State CCmdTransformText::Capture(const kepText& text, const kepCharacterKey& key)
{
    State s;
    // Cloned so that later edits to the live effect cannot alter the snapshot.
    s.trans = CopyTrans(text.textTrans.get());
    // Without an effect the text's box is its layout rectangle.
    s.effectRect = text.textTrans ? text.effectRect : text.layoutRect;
    s.bounds = text.bounds;
    s.baseRect = text.layoutRect;
    s.storedRegion = text.storedRegion;
    s.origin = POINT{key.centreX, key.centreY};
    return s;
}

// Expects a key that still has a text, which both callers check first. The effect and layout
// rectangle go in before the rebuild, and the recorded rectangles and region after it.
void CCmdTransformText::Apply(const State& state)
{
    kepText* text = Text();
    text->SetTextTrans(state.trans.get());
    text->layoutRect = state.baseRect;
    // Rebuilding bends the glyphs again and may set the rectangles; the recorded ones hold.
    text->RebuildEffectClip();
    text->effectRect = state.effectRect;
    text->bounds = state.bounds;
    text->storedRegion = state.storedRegion;
    key_->centreX = state.origin.x;
    key_->centreY = state.origin.y;
}

void CCmdTransformText::Finish()
{
    SelectionChanged();
    NotifySubject(kSubjectTransform, 0);
}

bool CCmdTransformText::Execute()
{
    kepText* text = Text();
    if (text == nullptr)
        return false;
    TEditorLock lock;
    if (first_) {
        // What the caller made of the text is the new state; the key's origin moves to the
        // centre of the text as it is now.
        first_ = false;
        // The order matters: rebuild first so the bounds are current, then move the centre, then
        // capture, so that new_ holds the moved origin for redo. Drawn bounds of 10 to 110 across
        // and 20 to 60 down give (60, 40).
        text->RebuildEffectClip();
        const POINT centre = KeyCentre(*key_);
        key_->centreX = centre.x;
        key_->centreY = centre.y;
        new_ = Capture(*text, *key_);
    } else {
        Apply(new_);
    }
    Finish();
    SetDone(true);
    return true;
}

bool CCmdTransformText::Unexecute()
{
    if (Text() == nullptr)
        return false;
    TEditorLock lock;
    // Also returns the key's centre to where it was at construction, undoing the move made by the
    // first Execute.
    Apply(old_);
    Finish();
    SetDone(false);
    return true;
}
