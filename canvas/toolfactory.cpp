#include "canvas/toolfactory.h"

#include <array>

#include "canvas/brushtools.h"
#include "canvas/colourtools.h"
#include "canvas/filltransform.h"
#include "canvas/freetransform.h"
#include "canvas/lassotool.h"
#include "canvas/pentools.h"
#include "canvas/selectiontool.h"
#include "canvas/shapetools.h"
#include "canvas/subselectiontool.h"
#include "canvas/tool.h"
#include "canvas/tooltext.h"
#include "canvas/viewtools.h"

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
    &Make<CToolSelection>,  // kToolSelection
    &Make<CToolSubselection>,  // kToolSubselection
    &Make<CToolLasso>,  // kToolLasso
    &Make<CToolFreeTransform>,  // kToolFreeTransform
    &Make<CToolLine>,  // kToolLine
    &Make<CToolOval>,  // kToolOval
    &Make<CToolRect>,  // kToolRect
    &Make<CToolPencil>,  // kToolPencil
    &Make<CToolPen>,  // kToolPen
    &Make<CToolBrush>,  // kToolBrush
    &Make<CToolEraser>,  // kToolEraser
    &Make<CToolInkBottle>,  // kToolInkBottle
    &Make<CToolPaintBucket>,  // kToolPaintBucket
    &Make<CToolGradientTransform>,  // kToolGradientTransform
    &Make<CToolLine>,  // kToolLine2
    &Make<CToolZoom>,  // kToolZoomIn
    &Make<CToolZoomOut>,  // kToolZoomOut
    &Make<CToolHand>,  // kToolHand
    &Make<CToolPolygon>,  // kToolPolygon
    &Make<CToolRoundRect>,  // kToolRoundRect
    &Make<CToolStar>,  // kToolStar
    &Make<CToolEyedropper>,  // kToolEyedropper
    &Make<CToolText>,  // kToolText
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

void InstallStandardTools()
{
    SetToolFactory(&MakeStandardTools);
    InstallStageResizeHandler();
}

bool IsStandardToolAvailable(int32_t id)
{
    return id >= 0 && id < kStandardToolCount && kMakers[static_cast<size_t>(id)] != nullptr;
}
