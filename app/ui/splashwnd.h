#pragma once
// The splash window: the program's picture (resource 194) shown while the main window is built,
// white parts see-through, centred on its owner or the screen, faded out over 300 ms at the end of
// start-up. Without the picture there is no window and start-up goes on as before.
// Thread safety: user-interface thread only.

#include <QImage>
#include <QPointer>
#include <QWidget>

class CSplashWnd {
public:
    // The process's splash (made on first use) and its release.
    static CSplashWnd& GetInstance();
    static void Release();

    // Creates the window over owner (may be null) from resource 194 and paints it at once; false
    // (no window) when the picture is missing.
    bool Show(QWidget* owner);
    // The same from a given picture; false for a null picture.
    bool ShowPicture(QWidget* owner, const QImage& picture);
    // Hides the window with a 300 ms blend, then destroys it; nothing without a window.
    void FadeOut();
    // The window while it exists, else null.
    QWidget* Window() const { return window_.data(); }

    // The picture with its white (0xFFFFFF) pixels made transparent.
    static QImage KeyOutWhite(const QImage& picture);

private:
    CSplashWnd() = default;
    QPointer<QWidget> window_;
};
