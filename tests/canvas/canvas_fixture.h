/*
 * Builds a canvas on which tests send messages through the real input path and read back what the
 * tools heard. CanvasTest sets the process-wide tool factory to MakeRecordingTools, creates the
 * tools, then ties the fake window's onSend to the CDesignInput, so a message the window sends
 * takes the same road as one from Send. RecordingTool's event map leads messages to handlers that
 * append to its log and rects. The factory setting outlives a test, so TearDown has to put the
 * standard tools back.
 */
#pragma once
// The canvas tests' world: the process's editor over the small two-layer document of the
// selection tests, a fake canvas window, a fake clipboard, the canvas input with the dispatcher,
// and 23 recording drag tools from the tool factory.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/toolfactory.h"
#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/tool.h"
#include "editor/shapeeditor.h"
#include "tests/editor/selection_fixture.h"

// A drag tool that logs what it hears; it drags when `dragMode` is non-zero.
class RecordingTool : public CToolDragDrop {
    DECLARE_EVENT_MAP()
public:
    int32_t CanStartDrag(const POINT&) override { return dragMode; }
    void DrawFeedback(IOverlayPainter& painter) override { painter.Line(start_, current_); }
    void EndDrag(bool cancelled) override { log.push_back(cancelled ? "end cancelled" : "end"); }
    int32_t OnSetCursor(ICanvasInputWindow*, uint32_t hit, uint32_t)
    {
        log.push_back("cursor " + std::to_string(hit));
        return 0;
    }
    int32_t OnDragRect(uintptr_t, intptr_t l)
    {
        // l carries the address of a RECT; a copy is stored, so a test can read the rectangle
        // after the message has returned.
        const RECT& r = *reinterpret_cast<const RECT*>(l);
        rects.push_back(r);
        return 1;
    }
    // The bits are added by OR, so whatever the asker preset in the word stays set.
    int32_t OnCapabilities(uintptr_t, intptr_t l)
    {
        *reinterpret_cast<uint32_t*>(l) |= capabilities;
        return 0;
    }
    int32_t OnLButtonUp(uintptr_t, int32_t x, int32_t y)
    {
        log.push_back("up " + std::to_string(x) + "," + std::to_string(y));
        return 0;
    }

    int32_t dragMode = 1;
    uint32_t capabilities = 0;
    std::vector<std::string> log;
    std::vector<RECT> rects;
};

inline const EventMapEntry kRecordingToolEntries[] = {
    EVENT_ENTRY(CM_SETCURSOR, &RecordingTool::OnSetCursor),
    EVENT_ENTRY(CM_LBUTTONUP, &RecordingTool::OnLButtonUp),
    REGISTERED_ENTRY(&DragRectMessage, &RecordingTool::OnDragRect),
    REGISTERED_ENTRY(&CapabilityQueryMessage, &RecordingTool::OnCapabilities),
};
inline const EventMap RecordingTool::s_eventMap{&CToolDragDrop::s_eventMap, kRecordingToolEntries};

inline std::vector<std::unique_ptr<IEditorTool>> MakeRecordingTools()
{
    std::vector<std::unique_ptr<IEditorTool>> tools;
    for (int32_t i = 0; i < kStandardToolCount; ++i) tools.push_back(std::make_unique<RecordingTool>());
    return tools;
}

class CanvasTest : public SelectionTest {
public:
    void SetUp() override
    {
        SelectionTest::SetUp();
        // The factory has to be in place before CreateTools, or the editor would get whichever
        // tools were installed before.
        SetToolFactory(&MakeRecordingTools);
        ed->SetToolsWindow(&window);
        ed->CreateTools();
        ed->SetToolsWindow(&window);
        input = std::make_unique<CDesignInput>(window, clipboard);
        window.onSend = [this](const CanvasMsg& m) { input->OnWndMsg(m); };
        ed->SwitchTool(kToolFreeTransform);
    }
    void TearDown() override
    {
        input.reset();
        ed->GetTools().DeleteAll();
        InstallStandardTools();  // back to the test program's own (RegisterEngine)
        SelectionTest::TearDown();
    }
    // The cast is not checked: id must name a tool made by MakeRecordingTools, so a test that
    // installs another factory cannot use this.
    RecordingTool& Tool(int32_t id) { return *dynamic_cast<RecordingTool*>(ed->GetTools().GetAt(id)); }
    RecordingTool& Current() { return *dynamic_cast<RecordingTool*>(ed->GetCurrentTool()); }
    void Select(kepCharacterKey* key) { ed->SelectKey(key, true); }
    bool Send(uint32_t code, uintptr_t w = 0, intptr_t l = 0) { return input->OnWndMsg(CanvasMsg{code, w, l}); }

    CFakeCanvasWindow window;
    CFakeClipboard clipboard;
    std::unique_ptr<CDesignInput> input;
};
