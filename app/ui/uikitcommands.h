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

// Registers About (57664), Online Help (57670, with F1 on the registry's action when a registry is
// given), Auto Fit's "More..." (33062) and Choose Language (33110).
void RegisterUiKitCommands(CCommandRegistry* registry = nullptr);

// The language the ribbon's language button has selected, or nothing.
void SetLanguageSelection(std::function<std::optional<uint16_t>()> selected);
// Applies an Auto Fit padding chosen in the dialog.
void SetAutoFitApply(std::function<void(int padding)> apply);
