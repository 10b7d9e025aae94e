/*
 * Binds the commands of several dialogs to the functions that run them. Two process-wide hooks,
 * empty until set, let other code supply the selected language and take the chosen padding. They
 * are looked up when a command runs, so they may be set or replaced after registration.
 */
#include "app/ui/uikitcommands.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>

#include "app/command_ids.h"
#include "app/ui/commands.h"
#include "app/ui/dlgabout.h"
#include "app/ui/dlgautofit.h"
#include "app/ui/languagemanager.h"
#include "app/ui/onlinehelp.h"

namespace {

// A static inside a function is made on first use, so the hook is ready however early it is set.
std::function<std::optional<uint16_t>()>& LanguageSelection() {
    static std::function<std::optional<uint16_t>()> hook;
    return hook;
}

std::function<void(int)>& AutoFitApply() {
    static std::function<void(int)> hook;
    return hook;
}

}  // namespace

void SetLanguageSelection(std::function<std::optional<uint16_t>()> selected) {
    LanguageSelection() = std::move(selected);
}

void SetAutoFitApply(std::function<void(int)> apply) { AutoFitApply() = std::move(apply); }

void RegisterUiKitCommands(CCommandRegistry* registry) {
    RegisterUiCommand(ID_APP_ABOUT, [] { ShowAboutDialog(QApplication::activeWindow()); });
    RegisterUiCommand(ID_HELP_ONLINE, [] { RunOnlineHelp(); });
    RegisterUiCommand(ID_VIEW_FIT_OTHERS, [] {
        const std::optional<int> padding = RunAutoFitDialog(QApplication::activeWindow());
        if (padding && AutoFitApply()) AutoFitApply()(*padding);
    });
    RegisterUiCommand(
        ID_LANGUAGE_CHOOSE,
        [] {
            // Calling an empty std::function throws, so the hook is tested first.
            if (!LanguageSelection()) return;
            if (const std::optional<uint16_t> id = LanguageSelection()()) {
                RunChooseLanguage(QApplication::activeWindow(), *id);
            }
        },
        [](CCmdUI& ui) { ui.Enable(CLanguageManager::GetInstance().Entries().size() > 0); });
    // Without a registry the commands are still registered; only the help shortcut is left out.
    if (registry) {
        if (QAction* help = registry->Action(ID_HELP_ONLINE)) {
            help->setShortcut(QKeySequence::HelpContents);
            help->setShortcutContext(Qt::ApplicationShortcut);
        }
    }
}
