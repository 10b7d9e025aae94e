/*
 * Guards a scope with the editor's redraw and repaint locks, releasing redraw first so that the
 * back buffer is up to date before the window is repainted from it.
 */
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

TEditorLock::TEditorLock(IEditorRedraw* editor) : editor_(editor)
{
    if (editor_ == nullptr)
        return;
    editor_->LockRedraw(false);
    try {
        editor_->LockRepaint(false);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the first lock is given back here.
        editor_->LockRedraw(true);
        throw;
    }
}

void TEditorLock::Release()
{
    if (editor_ == nullptr || released_)
        return;
    // Set before the calls, so a throw cannot lead the destructor to release twice.
    released_ = true;
    try {
        editor_->LockRedraw(true);
    } catch (...) {
        // A second failure is dropped so that the first one reaches the caller.
        try {
            editor_->LockRepaint(true);
        } catch (...) {
        }
        throw;
    }
    editor_->LockRepaint(true);
}

TEditorLock::~TEditorLock() noexcept
{
    if (editor_ == nullptr || released_)
        return;
    // Both counters are released; a failure on the way cannot leave a destructor.
    try {
        editor_->LockRedraw(true);
    } catch (...) {
    }
    try {
        editor_->LockRepaint(true);
    } catch (...) {
    }
}
