#pragma once
// Online help: F1 (the Online Help command) opens the page of the dialog the user works in, under
// the help site's address. Dialogs say which page is theirs by their "helpId" property (an int,
// normally the dialog's id); a dialog without one (a system dialog, a file dialog) gets no help.
// The site is the profile's "Help"/"BaseURL" when that is an http or https address, else the
// built-in one; pages open through the services' OpenUrl.
//
// Thread safety: GUI thread only.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The dynamic property that carries a window's help id.
inline constexpr const char* kHelpIdProperty = "helpId";

// Opens an address through the services (http and https only). False when refused or failed; a
// failure tells the user the address in a message.
bool OpenUrlThroughServices(const QString& url);

// The help id for the window with the focus: walks from focusWidget up its parents (across
// windows) to the first dialog; a dialog with a help id gives it, one without gives nothing (no
// help); no dialog gives the active pop-up's id (see SetActivePopupHelpId), else 0.
std::optional<int> HelpIdForFocus(QWidget* focusWidget);

// The hook the pop-up dialogs install: the help id of the pop-up shown now, or nothing.
void SetActivePopupHelpId(std::function<std::optional<int>()> hook);

// The address configured for the help site (validated), or the built-in one.
QString HelpBaseUrl();
// Opens the page of a help id. False when the address is refused or the services could not open it.
bool OpenHelpTopic(int helpId);
// The Online Help command: nothing while a mouse button is held or the mouse is grabbed (a
// drag), nothing for a dialog without help; else OpenHelpTopic of the focus's help id.
void RunOnlineHelp();
