/*
 * Test doubles for the editor's tool table: a test sets a tool's public fields, the editor reads
 * them back through the IEditorTool interface, and activation and painting leave text lines in a
 * log. Tools from the factory share that one log, so the order of entries shows the order of calls
 * across tools.
 */
#pragma once
// Fake tools for the editor tests: a factory of the 23 tool slots whose tools log activation and
// painting, answer the capability query as told, report a drag, and remember the options of the
// RoundRect, Polygon, Star, Brush and Eraser tools.

#include <memory>
#include <string>
#include <vector>

#include "editor/canvasports.h"
#include "editor/tooltable.h"

class FakeTool : public IEditorTool {
public:
    explicit FakeTool(int32_t id, std::vector<std::string>* log) : id(id), log(log) {}

    // Clearing comes before setting, so a bit in both masks ends up set: flags 6 with clearFlags 2
    // and setFlags 1 give 5. With both masks zero the flags pass through unchanged.
    void QueryCapabilities(uint32_t& flags) override { flags = (flags & ~clearFlags) | setFlags; }
    void Activate(bool active) override { log->push_back((active ? "on " : "off ") + std::to_string(id)); }
    void Paint(IOverlayPainter& painter) override
    {
        log->push_back("paint " + std::to_string(id));
        painter.Line(POINT{1, 1}, POINT{2, 2});
    }
    bool IsEditingInPlace() const override { return editingInPlace; }
    int32_t GetDragMode() const override { return dragMode; }
    POINT GetDragVector() const override { return dragVector; }
    bool IsMovingSelection() const override { return movingSelection; }

    std::optional<TToolSettings> GetRememberedOptions(const TToolSettings& others) const override
    {
        // Starts from the caller's settings, so fields that belong to other tools come back
        // unchanged.
        TToolSettings s = others;
        switch (id) {
        case kToolRoundRect: s.roundRectRadius = own.roundRectRadius; break;
        case kToolPolygon: s.polygonVertices = own.polygonVertices; break;
        case kToolStar: s.starVertices = own.starVertices; break;
        case kToolBrush:
            s.brushSize = own.brushSize;
            s.brushStyle = own.brushStyle;
            s.brushSmoothing = own.brushSmoothing;
            break;
        case kToolEraser:
            s.eraserSize = own.eraserSize;
            s.eraserStyle = own.eraserStyle;
            break;
        default: return std::nullopt;
        }
        return s;
    }
    void SetRememberedOptions(const TToolSettings& s) override
    {
        // Stores all eight fields whatever the id; the choice by tool happens in
        // GetRememberedOptions.
        own.roundRectRadius = s.roundRectRadius;
        own.polygonVertices = s.polygonVertices;
        own.starVertices = s.starVertices;
        own.brushSize = s.brushSize;
        own.brushStyle = s.brushStyle;
        own.brushSmoothing = s.brushSmoothing;
        own.eraserSize = s.eraserSize;
        own.eraserStyle = s.eraserStyle;
    }

    int32_t id;
    // Not owned; must outlive the tool.
    std::vector<std::string>* log;
    uint32_t clearFlags = 0;
    uint32_t setFlags = 0;
    bool editingInPlace = false;
    int32_t dragMode = 0;
    POINT dragVector{};
    bool movingSelection = false;
    TToolSettings own;  // the tools' initial values
};

// The log every fake tool writes to.
inline std::vector<std::string>& FakeToolLog()
{
    // Lives until the program ends, so entries carry over between tests unless the caller clears
    // them.
    static std::vector<std::string> log;
    return log;
}

inline std::vector<std::unique_ptr<IEditorTool>> MakeFakeTools()
{
    std::vector<std::unique_ptr<IEditorTool>> tools;
    // The id equals the slot index, so "on 3" in the log means the tool at index 3.
    for (int32_t i = 0; i < kStandardToolCount; ++i)
        tools.push_back(std::make_unique<FakeTool>(i, &FakeToolLog()));
    return tools;
}
