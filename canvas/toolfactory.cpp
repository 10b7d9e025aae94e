#include "canvas/toolfactory.h"

#include <array>

#include "canvas/filltransform.h"
#include "canvas/freetransform.h"
#include "canvas/tool.h"

namespace {

// Holds a tool id that has no tool of its own yet.
class CToolIdle final : public CTool {};

using ToolMaker = std::unique_ptr<IEditorTool> (*)();

template <class T>
std::unique_ptr<IEditorTool> Make()
{
    return std::make_unique<T>();
}

// One maker per id, in id order; null: the idle tool.
constexpr std::array<ToolMaker, kStandardToolCount> kMakers = {
    nullptr,  // kToolSelection
    nullptr,  // kToolSubselection
    nullptr,  // kToolLasso
    &Make<CToolFreeTransform>,  // kToolFreeTransform
    nullptr,  // kToolLine
    nullptr,  // kToolOval
    nullptr,  // kToolRect
    nullptr,  // kToolPencil
    nullptr,  // kToolPen
    nullptr,  // kToolBrush
    nullptr,  // kToolEraser
    nullptr,  // kToolInkBottle
    nullptr,  // kToolPaintBucket
    &Make<CToolGradientTransform>,  // kToolGradientTransform
    nullptr,  // kToolLine2
    nullptr,  // kToolZoomIn
    nullptr,  // kToolZoomOut
    nullptr,  // kToolHand
    nullptr,  // kToolPolygon
    nullptr,  // kToolRoundRect
    nullptr,  // kToolStar
    nullptr,  // kToolEyedropper
    nullptr,  // kToolText
};

}  // namespace

std::vector<std::unique_ptr<IEditorTool>> MakeStandardTools()
{
    std::vector<std::unique_ptr<IEditorTool>> tools;
    tools.reserve(kMakers.size());
    for (const ToolMaker make : kMakers)
        tools.push_back(make != nullptr ? make() : std::make_unique<CToolIdle>());
    return tools;
}

void InstallStandardTools() { SetToolFactory(&MakeStandardTools); }

bool IsStandardToolAvailable(int32_t id)
{
    return id >= 0 && id < kStandardToolCount && kMakers[static_cast<size_t>(id)] != nullptr;
}
