#pragma once
// The commands of the About, Auto Fit, language and help windows, hooked into the frame's
// routing through RegisterUiCommand. The frame calls RegisterUiKitCommands once.
// Two seams stay for later windows: the ribbon's language button tells which language is
// selected (SetLanguageSelection), and the preview engine applies an Auto Fit padding
// (SetAutoFitApply). Without them Choose Language does nothing and Auto Fit only stores the
// padding.
//
// Thread safety: GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>

class CCommandRegistry;
class QMenu;

// Registers About (57664), Online Help (57670, with F1 on the registry's action when a registry is
// given), Auto Fit's "More..." (33062), Choose Language (33110) and the Languages button (33109,
// enabled while there are languages; its click opens the ribbon's menu).
void RegisterUiKitCommands(CCommandRegistry* registry = nullptr);

// The language the ribbon's language button has selected, or nothing.
void SetLanguageSelection(std::function<std::optional<uint16_t>()> selected);
// Fills menu (cleared first) with the offered languages, the running one checked, each item's data
// its LANGID; one item is checked at a time. Picking one checks and selects it (what Choose Language reads when no SetLanguageSelection hook is installed) and then
// runs choose, normally the trigger of the Choose Language action.
void FillLanguageMenu(QMenu* menu, std::function<void()> choose);

// Applies an Auto Fit padding chosen in the dialog.
void SetAutoFitApply(std::function<void(int padding)> apply);
