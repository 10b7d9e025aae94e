/*
 * Turns command ids into QActions and carries triggers and states between them and the command
 * routing. Two static tables give the keys and the icon names by id; the registry reads them when
 * an action is first asked for and then keeps that action in a map. A trigger goes to RouteCommand
 * and is followed by a deferred refresh, in which UpdateCommand fills a CCmdUI for each action.
 * The icon theme has to be set up before actions are made, because an icon that is null at that
 * moment is not looked up again. Handlers added at run time live in a separate process-wide
 * target.
 */
#include "app/commands/ui/commands.h"

#include <QAction>
#include <QIcon>
#include <QStandardPaths>
#include <QWidget>

#include <array>
#include <vector>

#include "app/base/strings.h"
#include "app/base/ui/uistrings.h"

namespace {

// One command's keys. The standard ones are looked up in the platform's bindings at run time and
// may yield no sequence or several; the own ones are fixed and come after them. Either list may be
// empty.
struct KeyDef {
    int id;
    std::vector<QKeySequence::StandardKey> standard;
    std::vector<QKeyCombination> own;
    bool canvas;
};

// Built on the first call and shared afterwards. Keep one row per id: KeysOfCommand would merge
// the keys of a second row but take the canvas flag from the last one, and CommandsWithKeys would
// list the id twice.
const std::vector<KeyDef>& KeyTable() {
    static const std::vector<KeyDef> table = {
        {ID_FILE_NEW, {QKeySequence::New}, {}, false},
        {ID_FILE_OPEN, {QKeySequence::Open}, {}, false},
        {ID_FILE_SAVE, {QKeySequence::Save}, {}, false},
        {ID_FILE_SAVE_AS, {QKeySequence::SaveAs}, {Qt::CTRL | Qt::SHIFT | Qt::Key_S}, false},
        {ID_APP_EXIT, {QKeySequence::Quit}, {Qt::CTRL | Qt::Key_Q}, false},
        {ID_FILE_PRINT1, {QKeySequence::Print}, {Qt::CTRL | Qt::Key_P}, false},
        {ID_HELP_ONLINE, {QKeySequence::HelpContents}, {QKeyCombination(Qt::Key_F1)}, false},
        {ID_EDIT_GROUP, {}, {Qt::CTRL | Qt::Key_G}, false},
        {ID_EDIT_UNGROUP, {}, {Qt::CTRL | Qt::SHIFT | Qt::Key_G}, false},
        {ID_EDIT_DUPLICATE, {}, {Qt::CTRL | Qt::Key_D}, false},
        {ID_EDIT_COPY, {}, {Qt::CTRL | Qt::Key_C}, true},
        {ID_EDIT_CUT, {}, {Qt::CTRL | Qt::Key_X}, true},
        {ID_EDIT_PASTE, {}, {Qt::CTRL | Qt::Key_V}, true},
        {ID_EDIT_DELETE, {}, {QKeyCombination(Qt::Key_Delete)}, true},
        {ID_EDIT_SELECT_ALL, {}, {Qt::CTRL | Qt::Key_A}, true},
        {ID_EDIT_UNDO, {}, {Qt::CTRL | Qt::Key_Z}, true},
        {ID_EDIT_REDO, {}, {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z}, true},
    };
    return table;
}

// Icon names of the freedesktop naming rules, the first the theme has is taken.
struct IconDef {
    int id;
    // In order of preference, three at most. A row with fewer names leaves the remaining pointers
    // null, which is where CommandIcon stops.
    std::array<const char*, 3> names;
};

const std::vector<IconDef>& IconTable() {
    static const std::vector<IconDef> table = {
        {ID_FILE_NEW, {"document-new"}},
        {ID_FILE_NEW_FROM_TEMPLATE, {"x-office-document-template", "document-new"}},
        {ID_FILE_OPEN, {"document-open"}},
        {ID_FILE_SAVE, {"document-save"}},
        {ID_FILE_SAVE_AS, {"document-save-as"}},
        {ID_RESOURCE_IMPORTIMAGE, {"insert-image", "image-x-generic"}},
        {ID_FILE_IMPORTSWF, {"insert-object", "document-open"}},
        {ID_RESOURCE_SWFRESOURCE, {"folder-new", "insert-object", "document-open"}},
        {ID_APP_EXIT, {"application-exit", "window-close"}},
        {ID_FILE_EXPORTLOGO, {"document-export", "image-x-generic"}},
        {ID_FILE_EXPORTSVG, {"document-export", "document-save-as"}},
        {ID_FILE_EMAIL, {"mail-send", "mail-message-new"}},
        {ID_FILE_PAGE_SETUP, {"document-page-setup", "document-properties"}},
        {ID_FILE_PRINT1, {"document-print"}},
        {ID_FILE_PRINT_SETUP, {"printer", "document-print"}},
        {ID_EDIT_PASTE, {"edit-paste"}},
        {ID_EDIT_CUT, {"edit-cut"}},
        {ID_EDIT_COPY, {"edit-copy"}},
        {ID_EDIT_DUPLICATE, {"edit-duplicate", "edit-copy"}},
        {ID_EDIT_UNDO, {"edit-undo"}},
        {ID_EDIT_REDO, {"edit-redo"}},
        {ID_EDIT_DELETE, {"edit-delete"}},
        {ID_EDIT_SELECT_ALL, {"edit-select-all"}},
        {ID_EDIT_BRINGTOFRONT, {"object-order-front", "go-top"}},
        {ID_EDIT_FORWARDONE, {"object-order-raise", "go-up"}},
        {ID_EDIT_BACKONE, {"object-order-lower", "go-down"}},
        {ID_EDIT_SENDTOBACK, {"object-order-back", "go-bottom"}},
        {ID_EDIT_GROUP, {"object-group", "list-add"}},
        {ID_EDIT_UNGROUP, {"object-ungroup", "list-remove"}},
        {IDC_GROUP_ROOT, {"object-group", "list-add"}},
        {ID_EDIT_ALIGN_LEFT, {"align-horizontal-left", "format-justify-left"}},
        {ID_EDIT_ALIGN_CENTER, {"align-horizontal-center", "format-justify-center"}},
        {ID_EDIT_ALIGN_RIGHT, {"align-horizontal-right", "format-justify-right"}},
        {ID_EDIT_ALIGN_TOP, {"align-vertical-top", "go-top"}},
        {ID_EDIT_ALIGN_MIDDLE, {"align-vertical-center", "format-justify-fill"}},
        {ID_EDIT_ALIGN_BOTTOM, {"align-vertical-bottom", "go-bottom"}},
        {ID_EDIT_ROTATE, {"object-rotate-right"}},
        {ID_EDIT_OPACITY, {"image-adjust", "preferences-desktop-display"}},
        {ID_EDIT_H_MIRROR, {"object-flip-horizontal"}},
        {ID_EDIT_V_MIRROR, {"object-flip-vertical"}},
        {ID_EDIT_ROTATE_CW, {"object-rotate-right"}},
        {ID_EDIT_ROTATE_CCW, {"object-rotate-left"}},
        {ID_COLOR_EFFECTS, {"color-management", "applications-graphics"}},
        {ID_FONT_LETTERSPACE, {"format-text-spacing", "format-indent-more"}},
        {ID_FONT_BOLD, {"format-text-bold"}},
        {ID_FONT_ITALIC, {"format-text-italic"}},
        {ID_TEXT_FONT, {"font-x-generic", "font-select-symbolic", "preferences-desktop-font"}},
        {ID_TOOL_TEXT, {"insert-text", "accessories-text-editor"}},
        {ID_TEXT_EFFECT, {"format-text-rich", "font-x-generic"}},
        {ID_VIEW_ZOOMIN, {"zoom-in"}},
        {ID_VIEW_ZOOMOUT, {"zoom-out"}},
        {ID_VIEW_ZOOM_100, {"zoom-original"}},
        {ID_VIEW_FIT, {"zoom-fit-best"}},
        {ID_VIEW_SHOWGRID, {"view-grid", "format-justify-fill"}},
        {ID_VIEW_GRIDSETTING, {"preferences-desktop", "document-properties"}},
        {ID_SNAPPING_SNAPTOGRID, {"snap-grid", "view-restore"}},
        {ID_SNAPTOOBJECT_EDGEALIGNMENT, {"snap-edge", "format-justify-left"}},
        {ID_SNAPTOOBJECT_CENTERALIGNMENT, {"snap-center", "format-justify-center"}},
        {ID_VIEW_APPLOOK_BLUE, {"preferences-desktop-theme"}},
        {ID_VIEW_APPLOOK_BLACK, {"preferences-desktop-theme"}},
        {ID_VIEW_APPLOOK_SILVER, {"preferences-desktop-theme"}},
        {ID_VIEW_APPLOOK_AQUA, {"preferences-desktop-theme"}},
        {ID_VIEW_BGCOLOR, {"color-fill", "preferences-desktop-wallpaper"}},
        {ID_VIEW_SIZE_AUTOFIT, {"transform-scale", "view-fullscreen"}},
        {ID_HELP_ONLINE, {"help-contents"}},
        {ID_HELP_QUICKSTART, {"help-faq", "help-browser"}},
        {ID_HELP_HOMEPAGE, {"go-home", "web-browser"}},
        {ID_APP_ABOUT, {"help-about"}},
        {ID_HELP_CHECKUPDATE, {"software-update-available", "system-software-update"}},
        {ID_HELP_UPDATESETTING, {"preferences-system"}},
        {ID_LANGUAGE_BUTTON, {"preferences-desktop-locale"}},
    };
    return table;
}

}  // namespace

// Walks the whole table and drops a sequence that is already there. Where the platform binds
// SaveAs to Ctrl+Shift+S, for example, the fixed Ctrl+Shift+S of ID_FILE_SAVE_AS is skipped and
// the key shows once in the tooltip. An id without a row gives an empty list with canvas false.
CommandKeys KeysOfCommand(int id) {
    CommandKeys out;
    for (const KeyDef& def : KeyTable()) {
        if (def.id != id) continue;
        out.canvas = def.canvas;
        // The platform's standard keys first, then the ones every Linux desktop knows.
        for (QKeySequence::StandardKey key : def.standard)
            for (const QKeySequence& k : QKeySequence::keyBindings(key))
                if (!out.keys.contains(k)) out.keys.push_back(k);
        for (QKeyCombination key : def.own)
            if (!out.keys.contains(QKeySequence(key))) out.keys.push_back(QKeySequence(key));
    }
    return out;
}

// Ids come in table order, canvas keys included. A row with standard keys only, such as
// ID_FILE_NEW, is listed even where the platform binds nothing to it, so KeysOfCommand may still
// return an empty list for an id from here.
QList<int> CommandsWithKeys() {
    QList<int> ids;
    for (const KeyDef& def : KeyTable()) ids.push_back(def.id);
    return ids;
}

QIcon CommandIcon(int id) {
    for (const IconDef& def : IconTable()) {
        if (def.id != id) continue;
        // ID_EDIT_DUPLICATE, for example, tries "edit-duplicate" and takes "edit-copy" only when
        // the first gives a null icon.
        for (const char* name : def.names) {
            if (name == nullptr) break;
            const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
            if (!icon.isNull()) return icon;
        }
    }
    // Reached for an id without a row and also when none of its names resolves, so callers test
    // isNull.
    return QIcon();
}

// Each step compares with the current value first, so a repeated call changes nothing. A desktop
// theme other than hicolor stays in force, and Adwaita only fills its gaps.
void InstallFallbackIconTheme() {
    // Without a desktop's platform theme (the offscreen platform, a bare X server) Qt looks only in
    // its resources: the system's icon folders are added.
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory)) {
        if (!paths.contains(dir)) paths.push_back(dir);
    }
    if (paths != QIcon::themeSearchPaths()) QIcon::setThemeSearchPaths(paths);
    // Set even when the desktop has a theme of its own: Qt asks the fallback for names the current
    // theme lacks.
    if (QIcon::fallbackThemeName() != QStringLiteral("Adwaita")) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Without a desktop theme (no desktop, the offscreen platform) the shipped one is the theme.
    if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
        QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// The routing is kept by reference and must outlive every trigger and refresh. A single-shot timer
// of 0 ms fires once control is back in the event loop, so UpdateAll sees the state after the
// running handler has finished.
CCommandRegistry::CCommandRegistry(ICommandRouting& routing, QObject* parent) : QObject(parent), m_routing(routing) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &CCommandRegistry::UpdateAll);
}

// The actions are children of the registry, so QObject's destructor deletes them; the map holds
// plain pointers and frees nothing.
CCommandRegistry::~CCommandRegistry() = default;

QAction* CCommandRegistry::Find(int id) const {
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Texts, keys and icon are read only here, on the first request; later calls return the same
// action, which the registry owns. The text is set before the tooltip, which is copied from it.
QAction* CCommandRegistry::Action(int id) {
    if (QAction* existing = Find(id)) return existing;
    const CommandTexts texts = StrCommand(id);
    auto* action = new QAction(this);
    action->setObjectName(QString::number(id));
    action->setText(texts.tooltip);
    action->setStatusTip(texts.status);
    action->setToolTip(action->text());
    const CommandKeys keys = KeysOfCommand(id);
    if (!keys.keys.isEmpty()) {
        // The keys show in menus and tooltips; the canvas binds its own, the rest are the action's.
        QStringList names;
        for (const QKeySequence& key : keys.keys) names.push_back(key.toString(QKeySequence::NativeText));
        // Redo gets its text followed by "(Ctrl+Y, Ctrl+Shift+Z)", in the platform's spelling. The
        // two-argument arg fills both places in one pass, so a percent sign in the command's text
        // is not taken for a place marker.
        action->setToolTip(QStringLiteral("%1 (%2)").arg(action->text(), names.join(QStringLiteral(", "))));
        // The routing object is added to as a window only if it is also a QWidget, which the cast
        // finds out at run time. With any other routing the keys are set but work only after some
        // widget is given the action.
        if (!keys.canvas) {
            action->setShortcuts(keys.keys);
            action->setShortcutContext(Qt::WindowShortcut);
            // A shortcut needs a widget of the window that holds the action.
            if (auto* window = dynamic_cast<QWidget*>(&m_routing)) window->addAction(action);
        }
    }
    if (const QIcon icon = CommandIcon(id); !icon.isNull()) action->setIcon(icon);
    connect(action, &QAction::triggered, this, [this, id] {
        // Tested at the time of the trigger, so blocking needs no change to the actions, which
        // keep their enabled look.
        if (m_blocked) return;
        m_routing.RouteCommand(id);
        // Runs whether or not a target took the command. Qt flips a checkable action's mark on a
        // click by itself, and the refresh brings it back in line with the state the update rule
        // reports.
        ScheduleUpdate();
    });
    // Must come before UpdateAction, which looks the action up in the map and returns without
    // doing anything if it is missing.
    m_actions.emplace(id, action);
    UpdateAction(id);
    return action;
}

void CCommandRegistry::ScheduleUpdate() {
    if (!m_timer.isActive()) m_timer.start();
}

// Asks with a fresh CCmdUI, so nothing carries over from the last refresh. The enabled state is
// written on each call, check mark and text only when a rule gives them; an id without an action
// is ignored.
void CCommandRegistry::UpdateAction(int id) {
    QAction* action = Find(id);
    if (!action) return;
    CCmdUI ui(id);
    m_routing.UpdateCommand(ui);
    action->setEnabled(ui.IsEnabled());
    // No check state given (a preview runs, say): the item keeps the one it shows.
    if (ui.Check()) {
        // The first state given makes the action checkable for good. Any value but 0 shows as
        // checked, so 1 and 2 look the same.
        action->setCheckable(true);
        action->setChecked(*ui.Check() != 0);
    }
    if (ui.Text()) action->setText(QString::fromStdString(*ui.Text()));
}

void CCommandRegistry::UpdateAll() {
    // An update rule may ask for a new action during this walk, since inserting into a std::map
    // keeps its iterators valid; erasing the current entry would not.
    for (const auto& [id, action] : m_actions) UpdateAction(id);
}

CDynamicCommandTarget& RegisteredUiCommands() {
    // Made on first use, so a registration during static initialization works whatever the order
    // of the source files.
    static CDynamicCommandTarget target;
    return target;
}

// Changes only the handler table: an action that already exists shows the new state at its next
// refresh, so a caller that needs it sooner has to schedule one.
void RegisterUiCommand(int id, std::function<void()> run, std::function<void(CCmdUI&)> update) {
    if (!run) {
        RegisteredUiCommands().Remove(id);
        return;
    }
    RegisteredUiCommands().Add(id, std::move(run), std::move(update));
}
