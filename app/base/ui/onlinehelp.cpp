/*
 * Finds the help page for the place the user works in and opens it. RunOnlineHelp takes an id from
 * the focused widget's parents or the pop-up hook, OnlineHelpTopic turns it into a topic, and
 * HelpUrl joins that with the base address before the services open it. The hook is shared by the
 * whole process, and setting it again replaces the last one.
 */
#include "app/base/ui/onlinehelp.h"

#include <QApplication>
#include <QDialog>
#include <QVariant>
#include <QWidget>

#include "app/base/ui/messagebox.h"
#include "platform/profile.h"
#include "platform/uikitcore.h"
#include "platform/uiservices.h"

namespace {

std::function<std::optional<int>()>& PopupHook() {
    static std::function<std::optional<int>()> hook;
    return hook;
}

// A help id as the classic lookup takes it: ids beyond 16 bits count as none (0).
int BoundedHelpId(int id) { return id >= 0 && id < 65536 ? id : 0; }

constexpr size_t kMaxBaseLength = 2048;

}  // namespace

void SetActivePopupHelpId(std::function<std::optional<int>()> hook) { PopupHook() = std::move(hook); }

std::optional<int> HelpIdForFocus(QWidget* focusWidget) {
    // The property is read before the dialog test, so a dialog's own id counts, and any widget on
    // the way up can supply a closer one.
    for (QWidget* w = focusWidget; w; w = w->parentWidget()) {
        const QVariant id = w->property(kHelpIdProperty);
        if (id.isValid()) return BoundedHelpId(id.toInt());
        if (qobject_cast<QDialog*>(w)) return std::nullopt;  // a dialog that is not ours
    }
    if (PopupHook()) {
        if (const std::optional<int> id = PopupHook()()) return BoundedHelpId(*id);
    }
    // Zero still opens a page through OpenHelpTopic, unlike nullopt, which means no help.
    return 0;
}

QString HelpBaseUrl() {
    const std::optional<std::string> stored = GetProfile().ReadString("Help", "BaseURL");
    // HelpUrl with an empty topic serves as the validity test. A stored address that fails it or
    // exceeds 2048 bytes gives way to the built-in one.
    if (stored && stored->size() <= kMaxBaseLength && HelpUrl(*stored, "")) return QString::fromStdString(*stored);
    return QString::fromUtf8(kDefaultHelpBase.data(), static_cast<qsizetype>(kDefaultHelpBase.size()));
}

bool OpenHelpTopic(int helpId) {
    const std::optional<std::string> url = HelpUrl(HelpBaseUrl().toStdString(), OnlineHelpTopic(helpId));
    return url && OpenUrlThroughServices(QString::fromStdString(*url));
}

void RunOnlineHelp() {
    if (QWidget::mouseGrabber() || QApplication::mouseButtons() != Qt::NoButton) return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) focus = QApplication::activeWindow();
    const std::optional<int> id = HelpIdForFocus(focus);
    if (id) OpenHelpTopic(*id);
}

bool OpenUrlThroughServices(const QString& url) {
    if (GetUiServices().OpenUrl(url.toStdString())) return true;
    // Nothing opened the page: the user gets its address to open by hand.
    MessageBoxResF(MB_OK | MB_ICONWARNING, kStrNoBrowser, url);
    return false;
}
