#pragma once
// The application looks (commands 377 .. 380): the six pane colours each sets. Colours are
// 0x00BBGGRR.
// Thread safety: pure functions.

#include <array>
#include <cstdint>

#include "app/base/command_ids.h"

using PaneColors = std::array<uint32_t, 6>;

// The look a stored or chosen id stands for: 378, 379 and 380 are themselves, anything else 377.
int NormalizeLook(int id);
// The pane colours of a look (normalised first).
const PaneColors& LookPaneColors(int id);
