/*
 * Shows a picture in a frameless window and later fades it out. One CSplashWnd serves the process
 * and tracks the window through a QPointer, which turns null by itself when the window is
 * destroyed. ShowPicture makes the window; FadeOut lets go of it and leaves its destruction to the
 * end of the animation.
 */
#include "app/ui/splashwnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

#include <memory>

#include "platform/ui/uiutils.h"

namespace {

constexpr int kSplashPicture = 194;
constexpr int kFadeMilliseconds = 300;

std::unique_ptr<CSplashWnd>& Instance() {
    static std::unique_ptr<CSplashWnd> instance;
    return instance;
}

// A frameless tool window that paints its picture at (0, 0).
class SplashWidget final : public QWidget {
public:
    SplashWidget(QWidget* owner, QImage picture)
        : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::Tool), picture_(std::move(picture)) {
        setAttribute(Qt::WA_TranslucentBackground);
        // FadeOut relies on this: its close() is what gets the window destroyed.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setCursor(Qt::ArrowCursor);
        setFixedSize(picture_.size());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Source mode writes the picture's alpha straight into the window instead of blending, so
        // the cleared pixels come out see-through.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, picture_);
    }

private:
    QImage picture_;
};

}  // namespace

CSplashWnd& CSplashWnd::GetInstance() {
    std::unique_ptr<CSplashWnd>& instance = Instance();
    if (!instance) instance.reset(new CSplashWnd());
    return *instance;
}

void CSplashWnd::Release() {
    std::unique_ptr<CSplashWnd>& instance = Instance();
    // The QPointer does not own the window, so it is deleted explicitly. A window already fading
    // is no longer held here.
    if (instance && instance->window_) delete instance->window_.data();
    instance.reset();
}

QImage CSplashWnd::KeyOutWhite(const QImage& picture) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    // The mask leaves out alpha, so only the colour counts: 0xFFFFFFFF becomes 0, while the
    // near-white 0xFFFEFEFE stays.
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0x00FFFFFFu) == 0x00FFFFFFu) row[x] = 0;
    }
    return out;
}

bool CSplashWnd::Show(QWidget* owner) { return ShowPicture(owner, LoadPngResource(kSplashPicture)); }

bool CSplashWnd::ShowPicture(QWidget* owner, const QImage& picture) {
    if (picture.isNull()) return false;
    if (window_) delete window_.data();
    auto* window = new SplashWidget(owner, KeyOutWhite(picture));
    // Centred on the owner, else on the screen.
    QRect area;
    if (owner != nullptr && owner->isVisible())
        area = owner->frameGeometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) window->move(area.center() - QPoint(picture.width() / 2, picture.height() / 2));
    window_ = window;
    window->show();
    // Paints at once, without waiting for the event loop, which may not run during start-up.
    window->repaint();
    return true;
}

void CSplashWnd::FadeOut() {
    if (!window_) return;
    QWidget* window = window_.data();
    // Cleared before the fade starts, so a second call does nothing and a new Show leaves the
    // fading window alone.
    window_ = nullptr;
    auto* fade = new QPropertyAnimation(window, "windowOpacity", window);
    fade->setDuration(kFadeMilliseconds);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, window, [window] {
        QWidget* owner = window->parentWidget();
        window->close();
        if (owner != nullptr) owner->repaint();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
