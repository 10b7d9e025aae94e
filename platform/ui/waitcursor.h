#pragma once
// The wait cursor over every window of the program while long work runs on the user-interface
// thread: shown from construction to destruction, however the scope is left (an early return, an
// exception). Guards nest; each takes back exactly the cursor it put up. The program's own
// questions and messages asked meanwhile show the normal pointer (CQtUiServices).
// Thread safety: GUI thread only.

class CQtWaitCursor {
public:
    CQtWaitCursor();
    ~CQtWaitCursor() noexcept;
    CQtWaitCursor(const CQtWaitCursor&) = delete;
    CQtWaitCursor& operator=(const CQtWaitCursor&) = delete;
};

// The normal pointer over a question or message the program shows while a wait cursor is up
// (nothing while none is); the wait cursor comes back with its destruction.
class CQtNormalCursorWhileAsking {
public:
    CQtNormalCursorWhileAsking();
    ~CQtNormalCursorWhileAsking() noexcept;
    CQtNormalCursorWhileAsking(const CQtNormalCursorWhileAsking&) = delete;
    CQtNormalCursorWhileAsking& operator=(const CQtNormalCursorWhileAsking&) = delete;

private:
    bool m_pushed = false;
};

// Whether the wait cursor is the cursor now shown over the program's windows.
bool IsWaitCursorShown();
