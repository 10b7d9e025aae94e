/*
 * Attaches the undo router and status sink of a window to the window itself, in one named child
 * object that both installers share. The child is made at the first install and deleted by Qt with
 * its window. The finders go from a widget to its window() and return null at the first missing
 * link.
 */
#include "app/base/ui/windowhooks.h"

#include <QObject>
#include <QWidget>

namespace {

// The installed interfaces, a child of the window so that they go with it.
class CWindowHooks : public QObject {
public:
    explicit CWindowHooks(QWidget* window) : QObject(window) { setObjectName(Name()); }
    static QString Name() { return QStringLiteral("PlindoriaWindowHooks"); }

    IUndoRouter* undo = nullptr;
    IStatusSink* status = nullptr;
};

CWindowHooks* Hooks(const QWidget* window) {
    if (window == nullptr) return nullptr;
    // The class has no Q_OBJECT, so findChild cannot select it by type: it is found by name and
    // then cast.
    return dynamic_cast<CWindowHooks*>(window->findChild<QObject*>(CWindowHooks::Name(), Qt::FindDirectChildrenOnly));
}

CWindowHooks* MakeHooks(QWidget* window) {
    CWindowHooks* hooks = Hooks(window);
    return hooks != nullptr ? hooks : new CWindowHooks(window);
}

}  // namespace

void InstallUndoRouter(QWidget* window, IUndoRouter* router) {
    if (window != nullptr) MakeHooks(window)->undo = router;
}

void InstallStatusSink(QWidget* window, IStatusSink* sink) {
    if (window != nullptr) MakeHooks(window)->status = sink;
}

IUndoRouter* FindUndoRouter(const QWidget* widget) {
    const CWindowHooks* hooks = widget != nullptr ? Hooks(widget->window()) : nullptr;
    return hooks != nullptr ? hooks->undo : nullptr;
}

IStatusSink* FindStatusSink(const QWidget* widget) {
    const CWindowHooks* hooks = widget != nullptr ? Hooks(widget->window()) : nullptr;
    return hooks != nullptr ? hooks->status : nullptr;
}
