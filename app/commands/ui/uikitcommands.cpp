/*
 * Binds command ids to handlers that read process-wide slots when they run, so the hooks may be
 * installed before or after registration. A language menu item stores its id in one slot and then
 * calls its callback, through which Choose Language can read the id back.
 */
#include "app/commands/ui/uikitcommands.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>

#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "app/commands/ui/dlgabout.h"
#include "app/commands/ui/dlgautofit.h"
#include "app/base/ui/languagemanager.h"
#include "app/base/ui/onlinehelp.h"

namespace {

std::function<std::optional<uint16_t>()>& LanguageSelection() {
    static std::function<std::optional<uint16_t>()> hook;
    return hook;
}

// Empty until a menu item is triggered; refilling the menu does not reset it.
std::optional<uint16_t>& PickedLanguage() {
    static std::optional<uint16_t> picked;
    return picked;
}

std::function<void(int)>& AutoFitApply() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

void SetLanguageSelection(std::function<std::optional<uint16_t>()> selected) {
    LanguageSelection() = std::move(selected);
}

void FillLanguageMenu(QMenu* menu, std::function<void()> choose) {
    if (!menu) return;
    menu->clear();
    // clear() removes the menu's actions but not the group, a separate child, so without this each
    // refill would leave another group behind.
    for (QActionGroup* old : menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete old;
    const CLanguageManager& manager = CLanguageManager::GetInstance();
    // One checked item at a time: the running language until another is picked.
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (const LanguageEntry& entry : manager.Entries()) {
        QAction* item = menu->addAction(QString::fromStdString(entry.displayName));
        item->setCheckable(true);
        item->setActionGroup(group);
        // When the running language is not among the entries, no item starts checked.
        item->setChecked(entry.langId == manager.GetCurrentLanguage());
        item->setData(static_cast<uint>(entry.langId));
        const uint16_t id = entry.langId;
        QObject::connect(item, &QAction::triggered, menu, [id, choose] {
            // Stored before choose runs, because choose may trigger the command that reads it.
            PickedLanguage() = id;
            if (choose) choose();
        });
    }
}

void SetAutoFitApply(std::function<void(int)> apply) { AutoFitApply() = std::move(apply); }

void RegisterUiKitCommands(CCommandRegistry* registry) {
    // The parent is looked up when the command runs, so it is the window active then, or none.
    RegisterUiCommand(ID_APP_ABOUT, [] { ShowAboutDialog(QApplication::activeWindow()); });
    RegisterUiCommand(ID_HELP_ONLINE, [] { RunOnlineHelp(); });
    RegisterUiCommand(ID_VIEW_FIT_OTHERS, [] {
        const std::optional<int> padding = RunAutoFitDialog(QApplication::activeWindow());
        // The first test is for presence, not value, so a padding of 0 is applied too.
        if (padding && AutoFitApply()) AutoFitApply()(*padding);
    });
    RegisterUiCommand(
        ID_LANGUAGE_CHOOSE,
        [] {
            // An installed hook decides alone: when it returns nothing, the menu's pick is not
            // used instead.
            const std::optional<uint16_t> id = LanguageSelection() ? LanguageSelection()() : PickedLanguage();
            if (id) {
                RunChooseLanguage(QApplication::activeWindow(), *id);
            }
        },
        [](CCmdUI& ui) { ui.Enable(CLanguageManager::GetInstance().Entries().size() > 0); });
    // The ribbon's Languages button opens its menu on a click; it is there while languages are.
    RegisterUiCommand(
        ID_LANGUAGE_BUTTON, [] {}, [](CCmdUI& ui) { ui.Enable(!CLanguageManager::GetInstance().Entries().empty()); });
    // Without a registry the commands above are still registered; only the shortcut is left out.
    if (registry) {
        if (QAction* help = registry->Action(ID_HELP_ONLINE)) {
            help->setShortcut(QKeySequence::HelpContents);
            help->setShortcutContext(Qt::ApplicationShortcut);
        }
    }
}
