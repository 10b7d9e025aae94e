#pragma once
// The drawing tools' world: the selection tests' two-layer document (the top layer current, the
// view at 100 % with the origin at (0, 0), so the canvas pixel (x, y) is the logical point
// (20x, 20y)), the standard tools on a fake canvas window with the canvas input, fresh current
// styles (20-twip black line, solid red fill), Draw As 0 and an in-memory profile.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "canvas/clipboard.h"
#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/toolfactory.h"
#include "editor/shapeeditor.h"
#include "platform/profile.h"
#include "tests/editor/selection_fixture.h"

class DrawingToolsTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        SetProfile(&profile);
        SetToolFactory(&MakeStandardTools);
        ed->SetToolsWindow(&window);
        ed->CreateTools();
        ed->SetToolsWindow(&window);
        ed->NewDocumentStyles();
        ed->SetDrawAs(0);
        ed->UpdateToolMatrices();
        input = std::make_unique<CDesignInput>(window, clipboard);
        window.onSend = [this](const CanvasMsg& m) { input->OnWndMsg(m); };
    }
    void TearDown() override
    {
        input.reset();
        ed->GetTools().DeleteAll();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SetProfile(nullptr);
        SelectionTest::TearDown();
    }

    template <class T>
    T& Use(int32_t id)
    {
        ed->SwitchTool(id);
        T* tool = dynamic_cast<T*>(ed->GetTools().GetAt(id));
        EXPECT_NE(tool, nullptr);
        return *tool;
    }
    bool Send(uint32_t code, uintptr_t w = 0, intptr_t l = 0) { return input->OnWndMsg(CanvasMsg{code, w, l}); }
    // A press at the first point, moves through the others, the release at the last.
    void Drag(std::initializer_list<POINT> points) { Drag(std::vector<POINT>(points)); }
    void Drag(const std::vector<POINT>& points)
    {
        for (size_t i = 1; i < points.size(); ++i) window.QueueMove(points[i].x, points[i].y);
        window.Queue(CM_LBUTTONUP, 0, PointParam(points.back()));
        Send(CM_LBUTTONDOWN, MK_LBUTTON, PointParam(points.front()));
    }
    // A press and a release without movement.
    void Click(POINT p)
    {
        window.Queue(CM_LBUTTONUP, 0, PointParam(p));
        Send(CM_LBUTTONDOWN, MK_LBUTTON, PointParam(p));
        // A tool that ran no loop gets the release as the next message.
        if (!window.script.empty()) {
            window.script.clear();
            Send(CM_LBUTTONUP, 0, PointParam(p));
        }
    }
    // The shapes drawn into the current frame (Draw As 0 attaches each as a selected part).
    std::vector<kepShape*> DrawnParts()
    {
        std::vector<kepShape*> parts;
        if (kepShape* container = Clip(0)->GetShape())
            for (const auto& part : container->Attached()) parts.push_back(part.get());
        return parts;
    }
    bool Undo() { return ed->GetCommands().Undo(); }
    // The steps that undo can take back, and the name of the last of them.
    std::ptrdiff_t Steps() { return ed->GetCommands().GetCurrent() + 1; }
    uint32_t LastStepName()
    {
        const std::ptrdiff_t current = ed->GetCommands().GetCurrent();
        return current < 0 ? 0 : ed->GetCommands().GetCommand(static_cast<size_t>(current))->GetNameId();
    }
    static int32_t StraightEdges(const kepShape& s, int32_t* curved = nullptr)
    {
        int32_t straight = 0, curves = 0;
        for (const v2::Path* p = s.firstPath; p != nullptr; p = p->next)
            for (const v2::Edge* e = p->first; e != nullptr; e = e->next) (e->straight ? straight : curves)++;
        if (curved != nullptr) *curved = curves;
        return straight;
    }

    CMemoryProfile profile;
    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    std::unique_ptr<CDesignInput> input;
};
