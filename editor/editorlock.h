#pragma once
// The editor's redraw locks as the command framework sees them. The editor object implements
// IEditorRedraw and installs itself with SetEditorRedraw; until then (and in tests without one)
// the locks do nothing.

// IEditorRedraw: thread safety is the implementing editor's (user-interface thread only).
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

// Scoped redraw and repaint lock: both counters +1 now, −1 at Release or at the end of the scope,
// which flushes what was deferred when the outermost guard ends. Code that wants to hear of a
// failing redraw calls Release at its normal end; the destructor never throws: it releases both
// counters whatever happens and drops a failure while doing so.
// Thread safety: user-interface thread only, like the editor it locks.
class TEditorLock {
public:
    TEditorLock() : TEditorLock(GetEditorRedraw()) {}
    explicit TEditorLock(IEditorRedraw* editor);
    ~TEditorLock() noexcept;
    TEditorLock(const TEditorLock&) = delete;
    TEditorLock& operator=(const TEditorLock&) = delete;

    // Releases both counters now (once; later calls and the destructor do nothing more). A failure
    // of the redraw reaches the caller; the repaint counter is released even then.
    void Release();

private:
    IEditorRedraw* editor_;  // non-owning: the application's editor, which outlives the lock
    bool released_ = false;
};
