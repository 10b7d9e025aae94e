#pragma once
// The canvas world of canvas_fixture.h (process editor over the two-layer selection document, fake
// window and clipboard, the canvas input with the dispatcher) with the factory's real tools, so
// presses travel the whole road: canvas input, dispatcher, current tool. The stage-resize seam
// is left empty afterwards.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "canvas/clipboard.h"
#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/tool.h"
#include "canvas/toolfactory.h"
#include "canvas/viewtools.h"
#include "editor/shapeeditor.h"
#include "platform/vk.h"
#include "tests/editor/selection_fixture.h"

class StandardToolsTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        SetToolFactory(&MakeStandardTools);
        ed->SetToolsWindow(&window);
        ed->CreateTools();
        ed->SetToolsWindow(&window);
        input = std::make_unique<CDesignInput>(window, clipboard);
        window.onSend = [this](const CanvasMsg& m) { input->OnWndMsg(m); };
    }
    void TearDown() override
    {
        CToolDispatch::s_resizeMovie = nullptr;
        CToolDispatch::s_resizeMovieHitTest = nullptr;
        GetStageResizeHandler().SetWindow(nullptr);
        input.reset();
        ed->GetTools().DeleteAll();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SelectionTest::TearDown();
    }

    bool Send(uint32_t code, uintptr_t w = 0, intptr_t l = 0) { return input->OnWndMsg(CanvasMsg{code, w, l}); }
    bool Press(const POINT& p, uintptr_t keys = 0) { return Send(CM_LBUTTONDOWN, MK_LBUTTON | keys, PointParam(p)); }
    bool Release(const POINT& p) { return Send(CM_LBUTTONUP, 0, PointParam(p)); }
    // A press whose drag loop plays the moves, then lets go at the last point (or at the press
    // when there are none).
    bool Drag(const POINT& from, const std::vector<POINT>& moves, uintptr_t keys = 0)
    {
        for (const POINT& p : moves) window.QueueMove(p.x, p.y, MK_LBUTTON | keys);
        const POINT end = moves.empty() ? from : moves.back();
        window.Queue(CM_LBUTTONUP, keys, PointParam(end));
        return Press(from, keys);
    }
    // A press whose drag loop plays the moves and then Esc.
    bool DragThenEscape(const POINT& from, const std::vector<POINT>& moves)
    {
        for (const POINT& p : moves) window.QueueMove(p.x, p.y);
        window.Queue(CM_KEYDOWN, VK_ESCAPE);
        return Press(from);
    }
    // The canvas pixel of a logical point in the current view.
    POINT PixelOf(const POINT& logical) const
    {
        const POINT s = ed->LogicalToScreen(logical);
        return POINT{s.x / 20, s.y / 20};
    }

    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    std::unique_ptr<CDesignInput> input;
};
