#pragma once
// The editor's redraw locks as the command framework sees them. The editor object implements
// IEditorRedraw and installs itself with SetEditorRedraw; until then (and in tests without one)
// the locks do nothing.

#include <exception>

class IEditorRedraw {
public:
    virtual ~IEditorRedraw() = default;
    // unlock false: one redraw lock more. unlock true: one less (never below 0); when none is left
    // and a rectangle was deferred meanwhile, it is redrawn into the back buffer.
    virtual void LockRedraw(bool unlock) = 0;
    // The same for repainting the canvas window from the back buffer.
    virtual void LockRepaint(bool unlock) = 0;
};

// The editor that lock commands and TEditorLock act on; null when there is none.
IEditorRedraw* GetEditorRedraw();
void SetEditorRedraw(IEditorRedraw* editor);

// Scoped redraw and repaint lock: both counters +1 now, −1 at the end of the scope, which flushes
// what was deferred when the outermost guard ends. When the scope is left by an exception the
// counters are still released, and a failure while releasing them is dropped in favour of the
// exception already under way.
class TEditorLock {
public:
    TEditorLock() : TEditorLock(GetEditorRedraw()) {}
    explicit TEditorLock(IEditorRedraw* editor);
    ~TEditorLock() noexcept(false);
    TEditorLock(const TEditorLock&) = delete;
    TEditorLock& operator=(const TEditorLock&) = delete;

private:
    IEditorRedraw* editor_;
    int exceptionsAtStart_;
};
