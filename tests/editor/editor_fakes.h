#pragma once
// Small commands over a tiny document, a fake editor and a notification recorder, shared by the
// editor tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/subject.h"

// The document the test commands change: a list of items and a running total.
struct TinyDoc {
    std::vector<int> items;
    int total = 0;
    int selected = 0;  // what is selected: changing it leaves the document as it is
    bool operator==(const TinyDoc&) const = default;
};

// Observer recording every argument it hears.
class Recorder : public CObserver {
public:
    void Update(NotifyArg arg) override { heard.push_back(arg); }
    std::vector<NotifyArg> heard;
};

// Appends its value to the items; undo removes it again.
class AppendCmd : public TCommand {
public:
    AppendCmd(TinyDoc& doc, int value, std::uint32_t nameId = 0) : TCommand(nameId), doc_(doc), value_(value) {}
    bool Execute() override
    {
        doc_.items.push_back(value_);
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        doc_.items.pop_back();
        return TCommand::Unexecute();
    }

private:
    TinyDoc& doc_;
    int value_;
};

// Adds to the total. Two adds in a row merge into one that adds both.
class AddCmd : public TCommand {
public:
    AddCmd(TinyDoc& doc, int delta, std::uint32_t nameId = 0) : TCommand(nameId), doc_(doc), delta_(delta) {}
    bool Execute() override
    {
        doc_.total += delta_;
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        doc_.total -= delta_;
        return TCommand::Unexecute();
    }
    TCommand* Merge(TCommandPtr& next) override
    {
        auto* add = dynamic_cast<AddCmd*>(next.get());
        if (add == nullptr)
            return nullptr;
        delta_ += add->delta_;  // `next` has already been executed: this now stands for both
        return this;
    }
    int delta() const { return delta_; }

private:
    TinyDoc& doc_;
    int delta_;
};

// Selects an item: sets what is selected, undo puts back what was. A selection that follows
// another merges into it (it stands for both). Only a selection step.
class SelectCmd : public TCommand {
public:
    SelectCmd(TinyDoc& doc, int item) : doc_(doc), item_(item) {}
    bool Execute() override
    {
        before_ = doc_.selected;
        doc_.selected = item_;
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        doc_.selected = before_;
        return TCommand::Unexecute();
    }
    TCommand* Merge(TCommandPtr& next) override
    {
        auto* other = dynamic_cast<SelectCmd*>(next.get());
        if (other == nullptr)
            return nullptr;
        item_ = other->item_;  // already executed: this now goes from before_ to its selection
        return this;
    }
    bool IsSelectionOnly() const override { return true; }

private:
    TinyDoc& doc_;
    int item_;
    int before_ = 0;
};

// Writes "<tag>+" on execute and "<tag>-" on undo into a trace, "<tag>~" when deleted, and can be
// told to fail or throw.
class TraceCmd : public TCommand {
public:
    enum class Fault { None, FalseOnExecute, ThrowOnExecute, ThrowOnUnexecute };
    TraceCmd(std::vector<std::string>& trace, std::string tag, std::uint32_t nameId = 0)
        : TCommand(nameId), trace_(trace), tag_(std::move(tag))
    {
    }
    ~TraceCmd() override { trace_.push_back(tag_ + "~"); }
    bool Execute() override
    {
        if (fault == Fault::FalseOnExecute)
            return false;
        if (fault == Fault::ThrowOnExecute && armed)
            throw std::runtime_error("execute failed");
        trace_.push_back(tag_ + "+");
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        if (fault == Fault::ThrowOnUnexecute && armed)
            throw std::runtime_error("unexecute failed");
        trace_.push_back(tag_ + "-");
        return TCommand::Unexecute();
    }
    Fault fault = Fault::None;
    bool armed = true;

private:
    std::vector<std::string>& trace_;
    std::string tag_;
};

// Runs an action on execute and another on undo.
class LambdaCmd : public TCommand {
public:
    LambdaCmd(std::function<void()> onExecute, std::function<void()> onUnexecute, std::uint32_t nameId = 0)
        : TCommand(nameId), onExecute_(std::move(onExecute)), onUnexecute_(std::move(onUnexecute))
    {
    }
    bool Execute() override
    {
        if (onExecute_)
            onExecute_();
        return TCommand::Execute();
    }
    bool Unexecute() override
    {
        if (onUnexecute_)
            onUnexecute_();
        return TCommand::Unexecute();
    }

private:
    std::function<void()> onExecute_, onUnexecute_;
};

// Counts the editor's redraw and repaint locks and the flushes when the last one is released.
class FakeEditor : public IEditorRedraw {
public:
    void LockRedraw(bool unlock) override
    {
        if (!unlock) {
            ++redrawLocks;
            return;
        }
        if (redrawLocks > 0)
            --redrawLocks;
        if (redrawLocks == 0)
            ++redraws;
    }
    void LockRepaint(bool unlock) override
    {
        if (!unlock) {
            ++repaintLocks;
            return;
        }
        if (repaintLocks > 0)
            --repaintLocks;
        if (repaintLocks == 0)
            ++repaints;
    }
    int redrawLocks = 0, repaintLocks = 0, redraws = 0, repaints = 0;
};

// Installs a fresh subject registry with the standard subjects and a fake editor for one test and
// removes both afterwards.
class EditorEnvironment {
public:
    EditorEnvironment()
    {
        CMySubjectManager::ReleaseInstance();
        RegisterStandardSubjects(*CMySubjectManager::GetInstance());
        modify.reset(new Recorder);
        FindSubject("ModifyDocument")->Attach(modify.get());
        SetEditorRedraw(&editor);
    }
    ~EditorEnvironment()
    {
        SetEditorRedraw(nullptr);
        CMySubjectManager::ReleaseInstance();
    }
    EditorEnvironment(const EditorEnvironment&) = delete;
    EditorEnvironment& operator=(const EditorEnvironment&) = delete;

    FakeEditor editor;
    std::unique_ptr<Recorder> modify;  // hears "ModifyDocument"
};
