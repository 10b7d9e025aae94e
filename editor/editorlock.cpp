#include "editor/editorlock.h"

namespace {
IEditorRedraw* g_editorRedraw = nullptr;
}

IEditorRedraw* GetEditorRedraw()
{
    return g_editorRedraw;
}

void SetEditorRedraw(IEditorRedraw* editor)
{
    g_editorRedraw = editor;
}

TEditorLock::TEditorLock(IEditorRedraw* editor)
    : editor_(editor), exceptionsAtStart_(std::uncaught_exceptions())
{
    if (editor_ == nullptr)
        return;
    editor_->LockRedraw(false);
    try {
        editor_->LockRepaint(false);
    } catch (...) {
        editor_->LockRedraw(true);
        throw;
    }
}

TEditorLock::~TEditorLock() noexcept(false)
{
    if (editor_ == nullptr)
        return;
    if (std::uncaught_exceptions() > exceptionsAtStart_) {
        // Unwinding: release both counters, never throw a second exception.
        try {
            editor_->LockRedraw(true);
        } catch (...) {
        }
        try {
            editor_->LockRepaint(true);
        } catch (...) {
        }
        return;
    }
    // Normal end: a failing redraw reaches the caller (and the command guard). The repaint lock is
    // released even then.
    try {
        editor_->LockRedraw(true);
    } catch (...) {
        try {
            editor_->LockRepaint(true);
        } catch (...) {
        }
        throw;
    }
    editor_->LockRepaint(true);
}
