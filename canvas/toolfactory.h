#pragma once
// The factory of the editor's 23 tools: one maker per tool id. A tool that the canvas does not
// offer yet is an idle tool (it answers every message with the base's default), so ids and table
// indexes always agree.
// Thread safety: user-interface thread only.

#include <memory>
#include <vector>

#include "editor/tooltable.h"

// The 23 tools in id order.
std::vector<std::unique_ptr<IEditorTool>> MakeStandardTools();
// Installs MakeStandardTools as the editor's tool factory.
void InstallStandardTools();
// True when the tool at id is a working tool rather than the idle stand-in.
bool IsStandardToolAvailable(int32_t id);
