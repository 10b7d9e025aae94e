#pragma once
// The Tools panel of the ribbon's Home category: one checkable command per drawing tool
// (ID_TOOL_FIRST + tool id), checked while that tool is current and disabled while the tool is
// still an idle stand-in; choosing one makes it the editor's current tool. Each tool with options
// gets a drop menu that sets them: the corner count of Polygon and Star, the corner radius of
// RoundRect, tip size, shape and smoothing of Brush and Eraser, and the Pencil's mode. Icons are
// drawn in code.
// Thread safety: user-interface thread only.

#include <QIcon>
#include <QObject>

#include <cstdint>
#include <memory>
#include <string_view>

#include "editor/editorsettings.h"

class CCommandRegistry;
class QMenu;
class QWidget;
class TShapeEditor;

// The Pencil's mode in the profile: 0 recognise shapes, 1 smooth (the default), 2 ink.
inline constexpr std::string_view kPencilSection = "Tools\\Pencil";
inline constexpr std::string_view kPencilModeEntry = "Mode";
inline constexpr int32_t kPencilModeRecognise = 0;
inline constexpr int32_t kPencilModeSmooth = 1;
inline constexpr int32_t kPencilModeInk = 2;

// Registers the 23 tool commands with the registry's run-time handlers (RegisterUiCommand).
void RegisterToolCommands();
// The tool of a command id, or -1 outside the range.
int32_t ToolOfCommand(int commandId);
// The tool's icon (16 × 16, drawn in code).
QIcon ToolIcon(int32_t tool);
// The drop menu of the tool's options, owned by parent; null for a tool without options.
QMenu* MakeToolOptionsMenu(int32_t tool, QWidget* parent);

// The remembered options as the editor's tools hold them now.
TToolSettings CurrentToolSettings(TShapeEditor& editor);
// Gives the options (held to their bounds) to the editor and every tool.
void ApplyToolSettings(TShapeEditor& editor, const TToolSettings& settings);

// Refreshes the registry's command states whenever the current tool changes.
class CToolSwitchWatcher final : public QObject {
public:
    CToolSwitchWatcher(CCommandRegistry& commands, QObject* parent);
    ~CToolSwitchWatcher() override;

private:
    class Observer;
    std::unique_ptr<Observer> m_observer;
};
