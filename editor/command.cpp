/*
 * Implements the base of undoable commands, a group that runs several as one, and small commands
 * for update locks, library objects and the symbol counter. Execute applies a change, Unexecute
 * reverses it, and the done flag is updated once the work has succeeded. Ownership moves with that
 * state: a library object passes between the library and the command's held_. The library commands
 * find their object again by unique id instead of keeping a pointer to it.
 */
#include "editor/command.h"

#include "editor/editorlock.h"

bool TCommand::Execute()
{
    done_ = true;
    return true;
}

bool TCommand::Unexecute()
{
    done_ = false;
    return true;
}

bool TCommand::Query(std::uint32_t) const
{
    return false;
}

// Null means that no merge took place and next still belongs to the caller.
TCommand* TCommand::Merge(TCommandPtr&)
{
    return nullptr;
}

bool TCommand::IsSelectionOnly() const
{
    return false;
}

bool TCommand::IsRecordedUndone() const
{
    return false;
}

// The base is initialised before the member, so the name id is read before change is moved from.
// change must not be null.
CCmdRecordedUndone::CCmdRecordedUndone(TCommandPtr change) : TCommand(change->GetNameId()), change_(std::move(change)) {}

bool CCmdRecordedUndone::Execute()
{
    // Redone, the change is done (undoing this command made it): it is only taken back, never made
    // twice. A change built done (a group of children run as they were added) is taken back too.
    if (!change_->IsDone() && !change_->Execute())
        return false;
    change_->Unexecute();
    SetDone(true);
    return true;
}

bool CCmdRecordedUndone::Unexecute()
{
    change_->Execute();
    SetDone(false);
    return true;
}

// The result can also be command itself, which the caller already owns; ReplaceLast tells the
// cases apart.
TCommand* MergeInto(TCommand& command, TCommandPtr& next)
{
    TCommand* m = command.Merge(next);
    if (m != nullptr && m == next.get())
        next.release();  // the result is `next` itself: its ownership goes with the result
    return m;
}

TCommandGroup::~TCommandGroup()
{
    // Deletes newest first, mirroring undo order; the vector's own destruction promises no such
    // order.
    while (!children_.empty())
        children_.pop_back();
}

bool TCommandGroup::Execute()
{
    if (children_.empty())
        return false;
    // Add has already run each child, so executing a freshly built group must not run them twice.
    // After an undo the flag is clear and they run below.
    if (IsDone())
        return true;
    std::size_t i = 0;
    try {
        for (; i < children_.size(); ++i)
            children_[i]->Execute();
    } catch (...) {
        // Undo what ran, newest first. A second failure leaves the rest as it is.
        try {
            // i is the index of the child that threw. If the third of three throws, i is 2,
            // children 1 and 0 are undone, and the done flag stays false.
            while (i > 0)
                children_[--i]->Unexecute();
        } catch (...) {
        }
        throw;
    }
    SetDone(true);
    return true;
}

bool TCommandGroup::Unexecute()
{
    std::size_t i = children_.size();
    try {
        for (; i > 0; --i)
            children_[i - 1]->Unexecute();
    } catch (...) {
        // children_[i - 1] failed; redo those after it, oldest first.
        try {
            // If the middle of three throws, i is 2, so child 2, already undone, is run again. The
            // done flag is left as it was.
            for (std::size_t j = i; j < children_.size(); ++j)
                children_[j]->Execute();
        } catch (...) {
        }
        throw;
    }
    SetDone(false);
    return true;
}

bool TCommandGroup::Query(std::uint32_t what) const
{
    return !children_.empty() && children_.back()->Query(what);
}

bool TCommandGroup::IsSelectionOnly() const
{
    if (children_.empty())
        return false;
    for (const TCommandPtr& child : children_)
        if (!child->IsSelectionOnly())
            return false;
    return true;
}

void TCommandGroup::ReplaceLast(TCommand* m)
{
    if (markMergeResultDone_)
        m->SetDone(true);
    // When the last child absorbed the new command, m is that same child; resetting the pointer to
    // itself would delete it and leave it dangling.
    if (m != children_.back().get())
        children_.back().reset(m);  // the merge result replaces (and so deletes) the old last child
}

TCommand* TCommandGroup::Merge(TCommandPtr& next)
{
    if (children_.empty())
        return nullptr;
    TCommand* m = MergeInto(*children_.back(), next);
    if (m == nullptr)
        return nullptr;
    ReplaceLast(m);
    return this;
}

bool TCommandGroup::Add(TCommandPtr child)
{
    if (!child)
        return false;
    // The child runs before any merge, so Merge meets a command that is already applied. A child
    // that was absorbed but not released is deleted on return.
    if (!child->Execute())
        return false;  // child deleted here
    TCommand* m = children_.empty() ? nullptr : MergeInto(*children_.back(), child);
    if (m != nullptr)
        ReplaceLast(m);
    else
        children_.push_back(std::move(child));
    SetDone(true);
    return true;
}

void CCmdLockEditorUpdate::Apply(bool lock)
{
    IEditorRedraw* editor = GetEditorRedraw();
    if (editor == nullptr)
        return;
    editor->LockRedraw(!lock);
    editor->LockRepaint(!lock);
}

bool CCmdLockEditorUpdate::Execute()
{
    Apply(lock_);
    return TCommand::Execute();
}

bool CCmdLockEditorUpdate::Unexecute()
{
    Apply(!lock_);
    return TCommand::Unexecute();
}

void CCmdLockSubjectNotify::Apply(bool lock)
{
    // The subject is looked up by name on each call; if there is none, nothing is locked and the
    // command still succeeds.
    CSubject* subject = FindSubject(subjectName_);
    if (subject == nullptr)
        return;
    if (lock)
        subject->Lock();
    else
        subject->Unlock();
}

bool CCmdLockSubjectNotify::Execute()
{
    Apply(lock_ != 0);
    return TCommand::Execute();
}

bool CCmdLockSubjectNotify::Unexecute()
{
    Apply(lock_ == 0);
    return TCommand::Unexecute();
}

kepObj* FindDocumentObject(std::uint64_t uniqueId)
{
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    return library != nullptr ? library->FindByUniqueId(uniqueId) : nullptr;
}

// obj is already moved from when the id is read, so it comes from held_, which must be declared
// before uniqueId_.
CCmdAddLibraryObject::CCmdAddLibraryObject(std::unique_ptr<kepObj> obj, std::uint32_t nameId)
    : TCommand(nameId), held_(std::move(obj)), uniqueId_(held_ ? held_->GetUniqueId() : 0)
{
}

bool CCmdAddLibraryObject::Execute()
{
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    if (held_ == nullptr || library == nullptr)
        return false;
    uniqueId_ = held_->GetUniqueId();
    library->Add(std::move(held_));
    return TCommand::Execute();
}

bool CCmdAddLibraryObject::Unexecute()
{
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    kepObj* obj = library != nullptr ? library->FindByUniqueId(uniqueId_) : nullptr;
    if (obj == nullptr)
        return false;  // deleted by another path meanwhile: nothing to take back
    held_ = library->Remove(obj);
    return TCommand::Unexecute();
}

bool CCmdRemoveLibraryObject::Execute()
{
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    kepObj* obj = library != nullptr ? library->FindByUniqueId(uniqueId_) : nullptr;
    if (obj == nullptr)
        return false;
    // The position must be taken while the object is still listed. Undo inserts there, so an
    // object removed from index 3 returns to index 3.
    index_ = static_cast<std::size_t>(library->IndexOf(obj));
    held_ = library->Remove(obj);
    return TCommand::Execute();
}

bool CCmdRemoveLibraryObject::Unexecute()
{
    kepLibrary* library = kepDataKeeper::GetInstance()->GetDocumentLibrary();
    if (held_ == nullptr || library == nullptr)
        return false;
    uniqueId_ = held_->GetUniqueId();
    library->Insert(index_, std::move(held_));
    return TCommand::Unexecute();
}

namespace {
void SetDocumentSymbolCounter(std::uint32_t value)
{
    if (kepLibrary* lib = kepDataKeeper::GetInstance()->GetDocumentLibrary()) lib->SetSymbolCounter(value);
}
}  // namespace

bool CCmdSymbolCounter::Execute()
{
    // Stores an absolute value, not a step, so repeated undo and redo cannot drift. Without a
    // library nothing is set and the command still succeeds.
    SetDocumentSymbolCounter(after_);
    return TCommand::Execute();
}

bool CCmdSymbolCounter::Unexecute()
{
    SetDocumentSymbolCounter(before_);
    return TCommand::Unexecute();
}
