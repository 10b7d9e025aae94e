// The editor's document start and end (settings read and written through the profile), the tool
// factory and tool switching.

#include <algorithm>

#include "editor/shapeeditor.h"
#include "editor/subjectnames.h"
#include "platform/profile.h"

// Carries the editor's state from opening a document to closing it. InitDocument resets the
// per-document state, loads the view settings and calls CreateTools, which fills tools_ and hands
// each tool the remembered options; SaveSettings collects those options again, stores them and
// deletes the tools. documentOpen_ joins the two ends: it is set last on opening, and SaveSettings
// does nothing without it. A canvas window set here reaches the existing tools at once and later
// ones through canvasWindow_, so it may be set before or after the tools are made.
void TShapeEditor::SetToolsWindow(ICanvasWindow* window)
{
    for (int32_t i = 0; i < tools_.GetCount(); ++i)
        tools_.GetAt(i)->SetCanvasWindow(window);
    canvasWindow_ = window;
    InstallCanvasHooks();
}

void TShapeEditor::InitDocument()
{
    InstallCanvasHooks();
    NewDocumentStyles();
    highlight_ = nullptr;
    highlightGuide_ = nullptr;
    keyEditedInPlace_ = nullptr;
    frameCharacters_.DeleteAll();
    selection_.DeleteAll();
    commands_.Clear();
    mapMode_ = 1;

    const IProfile& profile = GetProfile();
    const TViewSettings view = ReadViewSettings(profile);
    grid_ = TGridSettings{view.gridColour, view.gridXDistance, view.gridYDistance};
    gridShown_ = view.gridShown;
    gridConstrain_ = view.gridConstrain;
    guidePathsShown_ = view.guidePathsShown;
    rulerShown_ = view.rulerShown;
    drawAs_ = view.drawAs;
    snap_.LoadSettings(profile);
    frameDirty_ = true;
    keptPictures_.Clear();

    // A client area of 0 by 0, as before the window has a size, still gives a device of 1 by 1.
    device_->Create(std::max(clientWidth_, 1), std::max(clientHeight_, 1));
    // Red is the lowest byte: 0x00C08040 becomes red 0x40, green 0x80, blue 0xC0, with alpha set
    // to 255.
    device_->background = kepColor(pasteboardColor_ & 0xFF, (pasteboardColor_ >> 8) & 0xFF,
                                   (pasteboardColor_ >> 16) & 0xFF, 255);
    device_->Clear();

    CreateTools();
    UpdateToolMatrices();
    selectionDirty_ = true;
    documentOpen_ = true;
}

void TShapeEditor::CreateTools()
{
    tools_.DeleteAll();
    // An edit in place ends with its tool.
    SetKeyEditedInPlace(nullptr);
    if (const ToolFactory factory = GetToolFactory()) {
        for (auto& tool : factory()) {
            // Null results are dropped here, so the loops over tools_ can use each entry
            // unchecked.
            if (tool == nullptr)
                continue;
            tool->SetCanvasWindow(canvasWindow_);
            tools_.Add(std::move(tool));
        }
    }
    // The tools' own values are the defaults of the entries; each tool answers its own fields.
    TToolSettings defaults;
    // Each answer is passed on to the next tool, so the fields add up in one value; a tool that
    // answers nothing leaves it as it was.
    for (int32_t i = 0; i < tools_.GetCount(); ++i)
        if (const auto own = tools_.GetAt(i)->GetRememberedOptions(defaults))
            defaults = *own;
    toolSettings_ = ReadToolSettings(GetProfile(), defaults);
    for (int32_t i = 0; i < tools_.GetCount(); ++i)
        tools_.GetAt(i)->SetRememberedOptions(toolSettings_);
}

void TShapeEditor::SaveSettings()
{
    if (!documentOpen_)
        return;
    // The current tool is deactivated while it still exists, before the options are collected and
    // the tools deleted.
    SwitchTool(kToolNone);

    // Starting from toolSettings_ keeps the loaded value of a field that no tool answers.
    for (int32_t i = 0; i < tools_.GetCount(); ++i)
        if (const auto own = tools_.GetAt(i)->GetRememberedOptions(toolSettings_))
            toolSettings_ = BoundToolSettings(*own);
    IProfile& profile = GetProfile();
    WriteToolSettings(profile, toolSettings_);
    TViewSettings view;
    view.gridColour = grid_.color;
    view.gridXDistance = grid_.xDistance;
    view.gridYDistance = grid_.yDistance;
    view.gridShown = gridShown_;
    view.gridConstrain = gridConstrain_;
    view.guidePathsShown = guidePathsShown_;
    view.rulerShown = rulerShown_;
    view.drawAs = drawAs_;
    WriteViewSettings(profile, BoundViewSettings(view));
    snap_.SaveSettings(profile);

    currentLineStyle_.reset();
    currentFillStyle_.reset();
    pageLineStyle_.reset();
    pageFillStyle_.reset();
    highlight_ = nullptr;
    highlightGuide_ = nullptr;
    keyEditedInPlace_ = nullptr;
    frameCharacters_.DeleteAll();
    selection_.DeleteAll();
    frameDirty_ = selectionDirty_ = true;
    tools_.DeleteAll();
    documentOpen_ = false;
}

void TShapeEditor::SwitchTool(int32_t id)
{
    // Both are read before SetCurrent, which replaces the current tool.
    IEditorTool* old = GetCurrentTool();
    const int32_t oldId = GetCurrentToolId();
    IEditorTool* tool = tools_.SetCurrent(id);
    if (tool != nullptr) {
        uint32_t flags = 0;
        // Also runs when the current tool is chosen again: with either flag set, the selection is
        // cleared although no Activate call follows.
        tool->QueryCapabilities(flags);
        if ((flags & (kCapClearOnActivate | kCapClearOnActivate2)) != 0)
            UnselectAll();
    }
    // Sent with the previous tool's id after the current tool has changed, but before either
    // Activate call.
    NotifySubject(kSubjectSwitchTool, static_cast<NotifyArg>(static_cast<intptr_t>(oldId)));
    if (id != oldId) {
        if (old != nullptr)
            old->Activate(false);
        if (tool != nullptr)
            tool->Activate(true);
    }
}
