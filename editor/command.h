#pragma once
// Undoable commands. Every change the user interface makes to a document is a command handed to
// the undo history (TCommands), which executes it, keeps it for undo and redo, and deletes it when
// it falls out of the history.
//
// Every change to a document goes through the history; the history checks it (TCommands::
// SetGenerationSource). Keys, shapes and frame clips may be held by pointer: the history replays
// exact states, and a command that removes one holds it until undone or destroyed.
//
// Objects and commands: a command never keeps a bare pointer to a library object across calls. A
// command that takes an object out of the library holds it in a std::unique_ptr until it is undone
// or destroyed (CCmdRemoveLibraryObject); a command that edits an object looks it up by unique id
// in the document library each time (CCmdUpdateObj), so an object another path deleted meanwhile is
// simply not found.
// Thread safety: every class here is for the user-interface thread only, const functions included.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/subject.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "model/obj.h"

class TCommand;
using TCommandPtr = std::unique_ptr<TCommand>;

class TCommand {
public:
    explicit TCommand(std::uint32_t nameId = 0) : nameId_(nameId) {}
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;
    virtual ~TCommand() = default;

    // Applies the change. The base marks the command done and succeeds. False: nothing changed
    // and the command is discarded.
    virtual bool Execute();
    // Reverts the change. The base marks the command not done and succeeds.
    virtual bool Unexecute();
    // A question about the command by number; the base answers false.
    virtual bool Query(std::uint32_t what) const;
    // Offers the command that follows this one for merging. Null declines. Otherwise the result
    // replaces this command: either this command itself or another command, which the caller then
    // owns (this command is then deleted by the caller). A merge that keeps `next` moves it out of
    // the pointer; whatever is left in `next` afterwards is deleted by the caller. The base declines.
    virtual TCommand* Merge(TCommandPtr& next);
    // Whether the command changes only what is selected (and the bookkeeping around it: the
    // redraw and notification locks, the cut and merge of selected shape parts), not what the
    // document is: the history's save point looks past such steps, so selecting does not make the
    // document modified. The base answers false.
    virtual bool IsSelectionOnly() const;
    // Whether the command goes into the history already undone: doing it leaves the document as
    // it was (it makes a change and takes it back), and undoing it makes the change (an edit the
    // user cancelled, which Undo brings back). Recording one gives the history's earlier states
    // the change too, so the history's saved state moves on to the state after the command,
    // which is the document as it was. The base answers false.
    virtual bool IsRecordedUndone() const;

    bool IsDone() const { return done_; }
    // The string-table id of the display name; 0 for none.
    std::uint32_t GetNameId() const { return nameId_; }

protected:
    void SetDone(bool done) { done_ = done; }

private:
    friend class TCommandGroup;
    friend class TCommands;

    bool done_ = false;
    std::uint32_t nameId_;
};

// command.Merge(next), taking care of a result that is `next` itself: its ownership then goes with
// the result (next is left empty). Every caller of Merge goes through this.
TCommand* MergeInto(TCommand& command, TCommandPtr& next);

// An ordered list of owned child commands that execute and undo as one.
class TCommandGroup : public TCommand {
public:
    explicit TCommandGroup(std::uint32_t nameId = 0) : TCommand(nameId) {}
    // Deletes the children from the last to the first.
    ~TCommandGroup() override;

    // Empty: false. Already done: true at once. Otherwise executes every child in order (their
    // results are ignored) and is done. When a child throws, the children already executed are
    // undone again, last first, before the exception goes on, so the group is not left half done.
    bool Execute() override;
    // Undoes every child, last first, and is no longer done. When a child throws, the children
    // already undone are executed again before the exception goes on.
    bool Unexecute() override;
    // The last child's answer; false when empty.
    bool Query(std::uint32_t what) const override;
    // Offers `next` to the last child; when that merges, its result takes the last child's place
    // and the group itself is the result. Null when empty or when the last child declines.
    TCommand* Merge(TCommandPtr& next) override;
    // True when it has children and every one of them changes only the selection.
    bool IsSelectionOnly() const override;

    // Executes the child and keeps it. A child whose Execute fails is deleted and Add returns
    // false; the group keeps what it has. Otherwise the last child is offered the new one for
    // merging (a merge result takes the last child's place), and the group is done.
    bool Add(TCommandPtr child);

    std::size_t GetCount() const { return children_.size(); }
    TCommand* GetChild(std::size_t index) const { return children_[index].get(); }

protected:
    // TCommandGroupX marks a merge result done as well.
    bool markMergeResultDone_ = false;

private:
    // Puts the merge result m in the place of the last child.
    void ReplaceLast(TCommand* m);

    std::vector<TCommandPtr> children_;
};

// The group that compound edits are built with: children are executed as they are added, and the
// finished, done group is handed to the history.
class TCommandGroupX : public TCommandGroup {
public:
    explicit TCommandGroupX(std::uint32_t nameId) : TCommandGroup(nameId) { markMergeResultDone_ = true; }
};

// A change recorded already undone (CToolText's cancelled edit): doing it runs the change and takes
// it back again, so the document stays as it was; undoing it runs the change, and redoing takes it
// back (a change already done is only taken back, never made twice). Execute fails, changing
// nothing, when the change's Execute fails.
class CCmdRecordedUndone final : public TCommand {
public:
    explicit CCmdRecordedUndone(TCommandPtr change);
    bool Execute() override;
    bool Unexecute() override;
    bool IsRecordedUndone() const override { return true; }

private:
    TCommandPtr change_;
};

// Locks (lock true) or releases (lock false) the editor's redraw and repaint; undo does the
// opposite. Opens and closes every compound edit so that it redraws once.
class CCmdLockEditorUpdate : public TCommand {
public:
    explicit CCmdLockEditorUpdate(bool lock) : lock_(lock) {}
    bool Execute() override;
    bool Unexecute() override;
    bool IsSelectionOnly() const override { return true; }

private:
    void Apply(bool lock);
    bool lock_;
};

// Locks (lock non-zero) or releases (lock 0) the named subject, so that a compound edit sends one
// notification; undo does the opposite. The subject is looked up each time.
class CCmdLockSubjectNotify : public TCommand {
public:
    // Checks the name (editor/subject.h).
    CCmdLockSubjectNotify(std::string subjectName, std::int32_t lock)
        : subjectName_(std::move(subjectName)), lock_(lock)
    {
        CheckSubjectName(subjectName_);
    }
    bool Execute() override;
    bool Unexecute() override;
    bool IsSelectionOnly() const override { return true; }

private:
    void Apply(bool lock);
    std::string subjectName_;
    std::int32_t lock_;
};

// The object with the unique id in the data keeper's document library, or null (no keeper library,
// or no such object: another path deleted it or took it out).
kepObj* FindDocumentObject(std::uint64_t uniqueId);

// Base of the commands that change the object being edited: while such a command is done, the
// edited object carries the command's fresh unique id, after undo its former one. The id comes from
// the same process-wide counter as the ids of library objects. A derived command that overrides
// Execute and Unexecute calls SwapUniqueId in both itself.
//
// The edited object is not held by pointer: the command keeps the unique id the object carries
// and looks it up by that id in the document library (FindDocumentObject) whenever it needs it.
// An object that another path deleted is not found, and the command then leaves ids alone.
template <class Base>
class CCmdUpdateObj : public Base {
public:
    template <class... Args>
    explicit CCmdUpdateObj(Args&&... args)
        : Base(std::forward<Args>(args)...), uniqueId_(NewUniqueIdValue())
    {
        if (const kepObj* edited = kepDataKeeper::GetInstance()->GetEditedObject()) {
            hasObject_ = true;
            objectId_ = edited->GetUniqueId();
        }
    }

    // With an edited object still in the document library: exchanges the ids and notifies
    // "EditSymbol" with the object.
    void SwapUniqueId()
    {
        kepObj* edited = GetEditedObject();
        if (edited == nullptr)
            return;
        edited->SetUniqueId(uniqueId_);
        std::swap(objectId_, uniqueId_);
        NotifySubject(kSubjectEditSymbol, reinterpret_cast<NotifyArg>(edited));
    }

    bool Execute() override
    {
        SwapUniqueId();
        bool ok = false;
        try {
            ok = Base::Execute();
        } catch (...) {
            SwapUniqueId();
            throw;
        }
        if (!ok)
            SwapUniqueId();  // nothing changed: the object keeps its id
        return ok;
    }

    bool Unexecute() override
    {
        SwapUniqueId();
        try {
            return Base::Unexecute();
        } catch (...) {
            SwapUniqueId();
            throw;
        }
    }

    // The id the command holds: its fresh one while not done, the object's former one while done.
    std::uint64_t GetUniqueId() const { return uniqueId_; }
    // Makes the command renew the ids of this object (null: none) in place of the edited object.
    void TrackObject(const kepObj* object)
    {
        hasObject_ = object != nullptr;
        objectId_ = object != nullptr ? object->GetUniqueId() : 0;
    }
    // The edited object, looked up now (a non-owning link, owned by the document library); null
    // for the root timeline or when the object is no longer in the document library.
    kepObj* GetEditedObject() const { return hasObject_ ? FindDocumentObject(objectId_) : nullptr; }

private:
    std::uint64_t uniqueId_;
    std::uint64_t objectId_ = 0;  // the id the edited object carries now
    bool hasObject_ = false;
};

// Puts an object into the document library; undo takes it out again. The command owns the object
// (std::unique_ptr) while it is not done; while done the library owns it and the command finds it
// again by its unique id. Execute fails when there is no document library.
class CCmdAddLibraryObject : public TCommand {
public:
    explicit CCmdAddLibraryObject(std::unique_ptr<kepObj> obj, std::uint32_t nameId = 0);
    bool Execute() override;
    bool Unexecute() override;
    // The object while the command holds it; null while done.
    const kepObj* GetHeld() const { return held_.get(); }

private:
    std::unique_ptr<kepObj> held_;
    std::uint64_t uniqueId_;
};

// Sets the document library's symbol counter to `after`; undo puts `before` back. Naming a new
// library object (a pasted one, a group, a text) uses a number up, and an undone step gives it back.
class CCmdSymbolCounter final : public TCommand {
public:
    CCmdSymbolCounter(std::uint32_t before, std::uint32_t after) : before_(before), after_(after) {}
    bool Execute() override;
    bool Unexecute() override;

private:
    std::uint32_t before_;
    std::uint32_t after_;
};

// Takes an object out of the document library; undo puts it back where it was. The object is named
// by its unique id; Execute fails (and changes nothing) when no object of the document library has
// it. While done the command owns the object (std::unique_ptr), so the object lives exactly until
// the command is undone or destroyed.
class CCmdRemoveLibraryObject : public TCommand {
public:
    explicit CCmdRemoveLibraryObject(std::uint64_t uniqueId, std::uint32_t nameId = 0)
        : TCommand(nameId), uniqueId_(uniqueId) {}
    bool Execute() override;
    bool Unexecute() override;
    // The object while the command holds it; null while not done.
    const kepObj* GetHeld() const { return held_.get(); }

private:
    std::unique_ptr<kepObj> held_;
    std::uint64_t uniqueId_;
    std::size_t index_ = 0;
};
