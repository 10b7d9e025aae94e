/*
 * Keeps the tools in the order they were added, so a tool's id is its index, and holds the factory
 * pointer, which stays null until set.
 */
#include "editor/tooltable.h"

namespace {
ToolFactory g_toolFactory = nullptr;
}

int32_t CToolTable::Add(std::unique_ptr<IEditorTool> tool)
{
    if (items_.size() == items_.capacity())
        items_.reserve(items_.capacity() + 10);
    items_.push_back(std::move(tool));
    return static_cast<int32_t>(items_.size()) - 1;
}

IEditorTool* CToolTable::GetAt(int32_t index) const
{
    return index >= 0 && index < GetCount() ? items_[size_t(index)].get() : nullptr;
}

IEditorTool* CToolTable::SetCurrent(int32_t index)
{
    // Stored unchecked, because GetAt answers null for kToolNone and other indexes out of range.
    current_ = index;
    return GetAt(index);
}

void CToolTable::DeleteAll()
{
    items_.clear();
    current_ = kToolNone;
}

void SetToolFactory(ToolFactory factory) { g_toolFactory = factory; }
ToolFactory GetToolFactory() { return g_toolFactory; }
