/*
 * Answers a document's editing, view, import and export commands. One static table maps id ranges
 * to a handler, an update handler and an optional presence test, and the nested target looks every
 * id up there. Handlers work on the editor's selection, on the document settings or through hooks
 * that may be unset; property and stacking changes go to the editor as command objects. Handlers
 * that depend on a selection or a hook test for it again, so running an id without asking for its
 * state first does nothing.
 */
#include "app/commands/documentcommands.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "app/base/command_ids.h"
#include "app/document/document.h"
#include "app/document/documentpresets.h"
#include "app/document/imageimport.h"
#include "app/base/strings.h"
#include "editor/arrangecmds.h"
#include "timeline/docsettings.h"
#include "editor/editorlock.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "editor/tooltable.h"
#include "import/swfimporter.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "platform/uiservices.h"
#include "swf/swfparse.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/timeline.h"

namespace {

// The logical point where Add Text starts its text.
constexpr int32_t kNewTextLogical = 1000;

// Returns the extension with its dot in lower case: "x/Pic.JPG" gives ".jpg". A dot before the
// last slash belongs to a folder, so "a.b/file" gives an empty string. The cast to unsigned char
// is needed because tolower is undefined for negative values.
std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// A character placed by a key with a library object.
const kepCharacterKey* KeyOf(const kepCharacter* c) {
    // After a non-null result callers may use both the key and its object without testing again; a
    // key without an object counts as nothing placed.
    if (c == nullptr || c->kind != kepCharacter::kKey || c->key == nullptr || c->key->GetObject() == nullptr)
        return nullptr;
    return c->key;
}

}  // namespace

// Judges by the name alone and does not open the file. GIF is a kind of its own because
// OnImportImage hands it to a different import function.
ImageImportKind ImageImportKindOf(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".bmp" || ext == ".jpg" || ext == ".jpe" || ext == ".jpeg" || ext == ".png")
        return ImageImportKind::kPicture;
    if (ext == ".gif") return ImageImportKind::kGif;
    return ImageImportKind::kNone;
}

// ---- the table ----

class CDocumentCommands::CTarget final : public ICommandTarget {
public:
    // Adds a presence test to what CommandEntry offers, which is why this table has its own target
    // instead of CTableCommandTarget. Both ends of the range are inclusive.
    struct Row {
        int first;
        int last;
        void (CDocumentCommands::*run)(int id);
        void (CDocumentCommands::*update)(CCmdUI& ui);
        // Whether the row is there now (null: always).
        bool (CDocumentCommands::*present)(int id) const;
    };
    explicit CTarget(CDocumentCommands& owner) : m_owner(owner) {}

    // The run pointer is called untested, so each row must name a handler. Only update and present
    // may be null.
    bool OnCommand(int id) override {
        const Row* row = Find(id);
        if (row == nullptr) return false;
        (m_owner.*row->run)(id);
        return true;
    }
    // False for an absent row too; HasCommand then also says false, and a router shows the command
    // disabled unless another target takes it.
    bool OnUpdateCommand(CCmdUI& ui) override {
        const Row* row = Find(ui.Id());
        if (row == nullptr || row->update == nullptr) return false;
        (m_owner.*row->update)(ui);
        return true;
    }
    bool HasCommand(int id) const override { return Find(id) != nullptr; }

private:
    const Row* Find(int id) const;
    CDocumentCommands& m_owner;
};

namespace {

using D = CDocumentCommands;

// The first row whose range holds the id wins, so ranges must not overlap. A range also takes in
// each id numbered between its ends: giving a new command such an id would send it to that row's
// handler. Handlers that serve several ids tell them apart by the id they receive.
const D::CTarget::Row kRows[] = {
    {ID_EDIT_BACKONE, ID_EDIT_BRINGTOFRONT, &D::OnArrange, &D::OnUpdateAnySelection, nullptr},
    {ID_EDIT_GROUP, ID_EDIT_GROUP, &D::OnGroup, &D::OnUpdateMulti, nullptr},
    {ID_EDIT_UNGROUP, ID_EDIT_UNGROUP, &D::OnUngroup, &D::OnUpdateBreakApart, nullptr},
    {IDC_GROUP_ROOT, IDC_GROUP_ROOT, &D::OnGroupRoot, &D::OnUpdateGroupRoot, nullptr},
    {ID_EDIT_H_MIRROR, ID_EDIT_V_MIRROR, &D::OnMirrorRotate, &D::OnUpdateAnySelection, nullptr},
    {ID_EDIT_ROTATE_CW, ID_EDIT_ROTATE_CCW, &D::OnMirrorRotate, &D::OnUpdateAnySelection, nullptr},
    {ID_EDIT_ROTATE, ID_EDIT_ROTATE, &D::OnRotatePreset, &D::OnUpdateAnySelection, nullptr},
    {ID_EDIT_ROTATE_FIRST, ID_EDIT_ROTATE_LAST, &D::OnRotatePreset, &D::OnUpdateAnySelection, nullptr},
    {ID_EDIT_OPACITY, ID_EDIT_OPACITY, &D::OnOpacityPreset, &D::OnUpdateOpacity, nullptr},
    {ID_EDIT_OPACITY_FIRST, ID_EDIT_OPACITY_LAST, &D::OnOpacityPreset, &D::OnUpdateOpacity, nullptr},
    {ID_VIEW_FIT_FIRST, ID_VIEW_FIT_OTHERS, &D::OnAutoFitPreset, &D::OnUpdateAlways, nullptr},
    {ID_VIEW_SIZE_AUTOFIT, ID_VIEW_SIZE_AUTOFIT, &D::OnAutoFitMenu, &D::OnUpdateAlways, nullptr},
    {ID_EDIT_ALIGN_LEFT, ID_EDIT_ALIGN_LEFT, &D::OnAlign, &D::OnUpdateMulti, nullptr},
    {ID_EDIT_ALIGN_CENTER, ID_EDIT_ALIGN_BOTTOM, &D::OnAlign, &D::OnUpdateMulti, nullptr},
    {ID_SNAPPING_SNAPTOGRID, ID_SNAPPING_SNAPTOGRID, &D::OnSnapToGrid, &D::OnUpdateSnapToGrid, nullptr},
    {ID_SNAPTOOBJECT_EDGEALIGNMENT, ID_SNAPTOOBJECT_EDGEALIGNMENT, &D::OnSnapToEdge, &D::OnUpdateSnapToEdge, nullptr},
    {ID_SNAPTOOBJECT_CENTERALIGNMENT, ID_SNAPTOOBJECT_CENTERALIGNMENT, &D::OnSnapToCentre, &D::OnUpdateSnapToCentre,
     nullptr},
    {ID_VIEW_SHOWGRID, ID_VIEW_SHOWGRID, &D::OnShowGrid, &D::OnUpdateShowGrid, nullptr},
    {ID_VIEW_GRIDSETTING, ID_VIEW_GRIDSETTING, &D::OnWindow, &D::OnUpdateGridSetting, &D::HasWindow},
    {ID_EDIT_UNDO, ID_EDIT_UNDO, &D::OnUndo, &D::OnUpdateUndo, nullptr},
    {ID_EDIT_REDO, ID_EDIT_REDO, &D::OnRedo, &D::OnUpdateRedo, nullptr},
    {ID_TOOL_TEXT, ID_TOOL_TEXT, &D::OnAddText, &D::OnUpdateAddText, nullptr},
    {ID_COMBO_FONT, ID_COMBO_FONTSIZE, &D::OnFont, &D::OnUpdateFont, &D::HasFontHook},
    {ID_FONT_BOLD, ID_FONT_ITALIC, &D::OnFont, &D::OnUpdateFont, &D::HasFontHook},
    {ID_FONT_LETTERSPACE, ID_FONT_LETTERSPACE, &D::OnFont, &D::OnUpdateFont, &D::HasFontHook},
    {ID_VIEW_BGCOLOR, ID_VIEW_BGCOLOR, &D::OnBackgroundColour, &D::OnUpdateAlways, nullptr},
    {IDC_VIEW_WIDTH, IDC_VIEW_WIDTH, &D::OnStageSize, &D::OnUpdateAlways, nullptr},
    {IDC_VIEW_HEIGHT, IDC_VIEW_HEIGHT, &D::OnStageSize, &D::OnUpdateAlways, nullptr},
    {ID_FILE_NEW_FROM_TEMPLATE, ID_FILE_NEW_FROM_TEMPLATE, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
    {ID_RESOURCE_IMPORTIMAGE, ID_RESOURCE_IMPORTIMAGE, &D::OnImportImage, &D::OnUpdateAlways, nullptr},
    {ID_FILE_IMPORTSWF, ID_FILE_IMPORTSWF, &D::OnImportSwf, &D::OnUpdateAlways, nullptr},
    {ID_RESOURCE_SWFRESOURCE, ID_RESOURCE_SWFRESOURCE, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
    {ID_RESOURCE_KEYWORDS, ID_RESOURCE_KEYWORDS, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
    {ID_FILE_EXPORTLOGO, ID_FILE_EXPORTLOGO, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
    {ID_FILE_EXPORTSVG, ID_FILE_EXPORTSVG, &D::OnExportSvg, &D::OnUpdateAlways, &D::HasSvgHook},
    {ID_FILE_EMAIL, ID_FILE_EMAIL, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
    {ID_FILE_PAGE_SETUP, ID_FILE_PAGE_SETUP, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
    {ID_FILE_PRINT1, ID_FILE_PRINT1, &D::OnWindow, &D::OnUpdateAlways, &D::HasWindow},
};

}  // namespace

const CDocumentCommands::CTarget::Row* CDocumentCommands::CTarget::Find(int id) const {
    for (const Row& row : kRows) {
        if (id < row.first || id > row.last) continue;
        // An absent row ends the search, so a second row for the same id could not serve as a
        // fallback. The test runs at each lookup, so a command appears or goes as soon as its hook
        // is set or cleared.
        if (row.present != nullptr && !(m_owner.*row.present)(id)) return nullptr;
        return &row;
    }
    return nullptr;
}

// ---- life ----

CDocumentCommands::CDocumentCommands(TShapeEditor& editor, IDocumentHost& host,
                                     std::function<DocSettings*()> settings)
    : m_editor(editor), m_host(host), m_settings(std::move(settings)),
      m_target(std::make_unique<CTarget>(*this)) {}

// Defined here because destroying the unique_ptr needs the complete CTarget, which only this
// source file has.
CDocumentCommands::~CDocumentCommands() noexcept = default;

ICommandTarget& CDocumentCommands::Target() { return *m_target; }

// The hook's previewer is preferred and asked for at each call. Without the hook one is made at
// first use and kept, so later commands get the same object.
CZvCmdPreViewer& CDocumentCommands::Previewer()
{
    if (m_hooks.previewer) return m_hooks.previewer();
    if (!m_ownPreviewer) m_ownPreviewer = std::make_unique<CZvCmdPreViewer>(m_editor, m_settings);
    return *m_ownPreviewer;
}

size_t CDocumentCommands::SelectionCount() const { return m_editor.GetSelection().size(); }

bool CDocumentCommands::IsSingleGroup() const {
    kepCharacterList& selection = m_editor.GetSelection();
    if (selection.size() != 1) return false;
    const kepCharacterKey* key = KeyOf(selection[0]);
    return key != nullptr && key->GetObject() != nullptr && key->GetObject()->IsKindOf(kepObjGroup);
}

// Break Apart also takes a drawn object (a shape clip) apart into the frame's drawing.
bool CDocumentCommands::CanBreakApart() const {
    kepCharacterList& selection = m_editor.GetSelection();
    if (selection.size() != 1) return false;
    const kepCharacterKey* key = KeyOf(selection[0]);
    return key != nullptr && key->GetObject() != nullptr &&
           (key->GetObject()->IsKindOf(kepObjGroup) || key->GetObject()->IsKindOf(kepObjShapeClip));
}

bool CDocumentCommands::HasFontHook(int) const { return static_cast<bool>(m_hooks.applyFont); }
bool CDocumentCommands::HasSvgHook(int) const { return static_cast<bool>(m_hooks.writeSvg); }
// An entry holding an empty function counts as absent, just like a missing one, so OnWindow and
// the table agree on which windows exist.
bool CDocumentCommands::HasWindow(int id) const {
    const auto it = m_hooks.windows.find(id);
    return it != m_hooks.windows.end() && it->second;
}

// ---- enable rules ----

void CDocumentCommands::OnUpdateAnySelection(CCmdUI& ui) { ui.Enable(SelectionCount() >= 1); }
void CDocumentCommands::OnUpdateMulti(CCmdUI& ui) { ui.Enable(SelectionCount() >= 2); }
void CDocumentCommands::OnUpdateBreakApart(CCmdUI& ui) { ui.Enable(CanBreakApart()); }
// The condition joins the two branches of OnGroupRoot: two or more objects can be grouped, a
// single group can be taken apart.
void CDocumentCommands::OnUpdateGroupRoot(CCmdUI& ui) { ui.Enable(SelectionCount() >= 2 || IsSingleGroup()); }
void CDocumentCommands::OnUpdateAlways(CCmdUI& ui) { ui.Enable(true); }

// Serves the menu button and its items. Only the items get a check mark; for the button the check
// state stays unset, so that it does not turn into a check item.
void CDocumentCommands::OnUpdateOpacity(CCmdUI& ui) {
    kepCharacterList& selection = m_editor.GetSelection();
    const bool single = selection.size() == 1;
    const bool item = ui.Id() != ID_EDIT_OPACITY;
    // While a preview runs the menu keeps what it shows.
    if (m_editor.IsPreviewRunning()) {
        ui.Enable(single);
        return;
    }
    if (!single) {
        ui.Enable(false);
        if (item) ui.SetCheck(0);
        return;
    }
    ui.Enable(true);
    const kepCharacterKey* key = KeyOf(selection[0]);
    // A character without a usable key is read as 0 percent.
    const int32_t percent = key != nullptr ? OpacityPercentOf(key->cxform.AlphaMult) : 0;
    const int checked = CheckOpacityPreset(GetDocumentPresets(), percent);
    // The preset result is an index counted from the first item: a result of 2 checks the item
    // with id ID_EDIT_OPACITY_FIRST + 2 and unchecks the others.
    if (item) ui.SetCheck(ui.Id() - ID_EDIT_OPACITY_FIRST == checked ? 1 : 0);
}

void CDocumentCommands::OnUpdateSnapToGrid(CCmdUI& ui) {
    // Enable is not called here or in the other check-only rules, because CCmdUI starts out
    // enabled.
    ui.SetCheck((m_editor.GetSnapInfo().options & kSnapGrid) != 0 ? 1 : 0);
}
void CDocumentCommands::OnUpdateSnapToEdge(CCmdUI& ui) { ui.SetCheck(m_editor.GetSnapInfo().edge ? 1 : 0); }
void CDocumentCommands::OnUpdateSnapToCentre(CCmdUI& ui) {
    const TSnapInfo& s = m_editor.GetSnapInfo();
    // One command stands for two flags and shows checked only when both are on; a mixed state
    // reads as unchecked, and the next click then turns both on.
    ui.SetCheck(s.hcenter && s.vcenter ? 1 : 0);
}
void CDocumentCommands::OnUpdateShowGrid(CCmdUI& ui) { ui.SetCheck(m_editor.IsGridShown() ? 1 : 0); }
void CDocumentCommands::OnUpdateGridSetting(CCmdUI& ui) { ui.Enable(m_editor.IsGridShown()); }
void CDocumentCommands::OnUpdateUndo(CCmdUI& ui) {
    ui.Enable(m_editor.GetCommands().CanUndo() && !m_editor.IsPreviewRunning());
}
void CDocumentCommands::OnUpdateRedo(CCmdUI& ui) {
    ui.Enable(m_editor.GetCommands().CanRedo() && !m_editor.IsPreviewRunning());
}
void CDocumentCommands::OnUpdateAddText(CCmdUI& ui) { ui.SetCheck(m_editor.GetCurrentToolId() == kToolText ? 1 : 0); }

void CDocumentCommands::OnUpdateFont(CCmdUI& ui) {
    // A missing fontEnabled hook means disabled, the same reading as in OnFont. The check marks
    // below also need it, so bold and italic show unchecked while the font commands are off.
    const bool enabled = m_hooks.fontEnabled && m_hooks.fontEnabled();
    ui.Enable(enabled);
    if (ui.Id() == ID_FONT_BOLD) ui.SetCheck(enabled && m_hooks.fontBold && m_hooks.fontBold() ? 1 : 0);
    if (ui.Id() == ID_FONT_ITALIC) ui.SetCheck(enabled && m_hooks.fontItalic && m_hooks.fontItalic() ? 1 : 0);
}

// ---- handlers ----

void CDocumentCommands::OnArrange(int id) {
    kepCharacterList& selection = m_editor.GetSelection();
    if (selection.empty()) return;
    TCommandPtr command;
    switch (id) {
    case ID_EDIT_BACKONE:
        command = std::make_unique<CCmdSendToBack>(selection, 0);
        break;
    case ID_EDIT_FORWARDONE:
        command = std::make_unique<CCmdBringToFront>(selection, 0);
        break;
    case ID_EDIT_SENDTOBACK:
        command = std::make_unique<CCmdSendToBack>(selection, 1);
        break;
    // Takes ID_EDIT_BRINGTOFRONT, the end of this handler's table range. The commands that move by
    // one pass 0, those that go all the way pass 1.
    default:
        command = std::make_unique<CCmdBringToFront>(selection, 1);
        break;
    }
    m_editor.DoCommand(std::move(command));
}

void CDocumentCommands::OnGroup(int) {
    if (SelectionCount() >= 2) GroupSelection();
}

void CDocumentCommands::OnUngroup(int) {
    if (CanBreakApart()) UngroupSelection();
}

void CDocumentCommands::OnGroupRoot(int) {
    // The count is tested first, so several selected groups are grouped together and not taken
    // apart. A single drawn object does nothing here, though OnUngroup accepts it.
    if (SelectionCount() >= 2) {
        GroupSelection();
    } else if (IsSingleGroup()) {
        UngroupSelection();
    }
}

void CDocumentCommands::OnMirrorRotate(int id) {
    if (SelectionCount() == 0) return;
    float sx = 1, sy = 1, ay = 0, ax = 0;
    // The whole transform is read because the whole is written back: the scales pass through
    // unchanged and only the two angles go to MirrorRotateAngles. When that returns false the
    // selection is not touched.
    m_editor.GetSelectionTransform(sx, sy, ay, ax);
    if (!MirrorRotateAngles(id, ay, ax)) return;
    m_editor.SetSelectionTransform(sx, sy, ay, ax);
}

void CDocumentCommands::OnRotatePreset(int id) {
    if (SelectionCount() == 0) return;
    // Cleared before the number is asked for, so cancelling the dialog also leaves no preview
    // marked as running.
    m_editor.SetPreviewRunning(false);
    DocumentPresets& presets = GetDocumentPresets();
    // The button and the last item both ask for a number. The id then becomes the last item's, so
    // a typed angle passes through RotatePresetAngle like a preset does.
    if (id == ID_EDIT_ROTATE || id == ID_EDIT_ROTATE_LAST) {
        if (!m_hooks.askNumber) return;
        // The limits cover each whole degree of a turn exactly once: -180 is left out as it is the
        // same turn as 180.
        const std::optional<int32_t> v =
            m_hooks.askNumber({kStrRotateSetting, kRotateSettingText, -179, 180, presets.RememberedRotate()});
        // has_value tells a cancelled dialog from a typed 0; the 0 given by value_or is only a
        // filler.
        if (!TakeRotateDialogValue(presets, v.has_value(), v.value_or(0))) return;
        id = ID_EDIT_ROTATE_LAST;
    }
    int32_t degrees = 0;
    if (!RotatePresetAngle(presets, id, degrees)) return;
    Previewer().ApplyRotate(degrees);
}

void CDocumentCommands::OnOpacityPreset(int id) {
    // Opacity needs exactly one object, while rotation takes any selection that is not empty. This
    // matches OnUpdateOpacity, which disables the command for several objects.
    if (SelectionCount() != 1) return;
    m_editor.SetPreviewRunning(false);
    DocumentPresets& presets = GetDocumentPresets();
    // Same course as in OnRotatePreset: ask, let the presets take the value, then continue as the
    // last item.
    if (id == ID_EDIT_OPACITY || id == ID_EDIT_OPACITY_LAST) {
        if (!m_hooks.askNumber) return;
        const std::optional<int32_t> v =
            m_hooks.askNumber({kStrOpacitySetting, kOpacitySettingText, 0, 100, presets.RememberedOpacity()});
        if (!TakeOpacityDialogValue(presets, v.has_value(), v.value_or(0))) return;
        id = ID_EDIT_OPACITY_LAST;
    }
    int32_t percent = 0;
    if (!OpacityPresetPercent(presets, id, percent)) return;
    Previewer().ApplyOpacity(percent);
}

void CDocumentCommands::OnAutoFitPreset(int id) {
    DocSettings* settings = m_settings ? m_settings() : nullptr;
    if (settings == nullptr) return;
    int32_t padding = 0;
    if (id == ID_VIEW_FIT_OTHERS) {
        if (!m_hooks.askAutoFitPadding) return;
        const std::optional<int32_t> v = m_hooks.askAutoFitPadding(*settings);
        // Tests for a value, not for a nonzero one, so a padding of 0 is accepted and only a
        // cancelled dialog stops here.
        if (!v) return;
        padding = *v;
    } else if (!AutoFitPresetPadding(GetDocumentPresets(), id, padding)) {
        return;
    }
    Previewer().ApplyAutoFit(padding);
}

// The menu button's click asks for the padding as its "More..." item does (the last padding used
// is offered) and fits the stage with it; the presets are on its menu.
void CDocumentCommands::OnAutoFitMenu(int) { OnAutoFitPreset(ID_VIEW_FIT_OTHERS); }

void CDocumentCommands::OnAlign(int id) {
    if (SelectionCount() < 2 || !m_hooks.align) return;
    int32_t op = 0;
    // The align hook has its own numbering: the edges are 1 left, 2 top, 3 right and 4 bottom,
    // then come 5 for centre and 6 for middle. It does not follow the order of the commands, so
    // each id is mapped by hand.
    switch (id) {
    case ID_EDIT_ALIGN_LEFT: op = 1; break;
    case ID_EDIT_ALIGN_CENTER: op = 5; break;
    case ID_EDIT_ALIGN_RIGHT: op = 3; break;
    case ID_EDIT_ALIGN_TOP: op = 2; break;
    case ID_EDIT_ALIGN_MIDDLE: op = 6; break;
    case ID_EDIT_ALIGN_BOTTOM: op = 4; break;
    default: return;
    }
    m_hooks.align(m_editor.GetSelection(), op);
}

void CDocumentCommands::OnSnapToGrid(int) {
    m_editor.SetSnapToGrid((m_editor.GetSnapInfo().options & kSnapGrid) == 0);
}

void CDocumentCommands::OnSnapToEdge(int) {
    // Must be a reference: the flag is switched in the editor's own snap settings, and a copy
    // would lose the change.
    TSnapInfo& s = m_editor.GetSnapInfo();
    s.edge = !s.edge;
}

void CDocumentCommands::OnSnapToCentre(int) {
    TSnapInfo& s = m_editor.GetSnapInfo();
    // The flags always leave here equal. With hcenter on and vcenter off, both is false and both
    // are turned on; only when both were on are they turned off.
    const bool both = s.hcenter && s.vcenter;
    s.hcenter = !both;
    s.vcenter = !both;
}

void CDocumentCommands::OnShowGrid(int) { m_editor.ShowGrid(!m_editor.IsGridShown()); }

void CDocumentCommands::OnUndo(int) {
    // With nothing to undo the handler leaves before it ends any open edit, so the edit in
    // progress goes on.
    if (m_editor.IsPreviewRunning() || !m_editor.GetCommands().CanUndo()) return;
    // Open edits end before the history moves, so the undo does not change objects that a field or
    // tool is still working on. The focused field commits first, then the tool ends, through its
    // hook if there is one and by plain deactivation otherwise.
    if (m_hooks.commitFocusedEdit) m_hooks.commitFocusedEdit();
    if (m_hooks.endToolEdit) {
        m_hooks.endToolEdit();
    } else if (IEditorTool* tool = m_editor.GetCurrentTool()) {
        tool->Activate(false);
    }
    // Ending an edit may have recorded a step or emptied the history.
    if (!m_editor.GetCommands().CanUndo()) return;
    m_editor.GetCommands().SafeUndo();
}

void CDocumentCommands::OnRedo(int) {
    if (m_editor.IsPreviewRunning() || !m_editor.GetCommands().CanRedo()) return;
    m_editor.GetCommands().SafeRedo();
}

void CDocumentCommands::OnAddText(int) {
    m_editor.SwitchTool(kToolText);
    // Switching may leave no current tool, so it is tested before a text is started. The canvas
    // gets the focus in either case.
    if (m_editor.GetCurrentTool() != nullptr && m_hooks.startNewText) {
        const POINT screen = m_editor.LogicalToScreen(POINT{kNewTextLogical, kNewTextLogical});
        // The hook receives the converted point divided by 20 in whole numbers: a screen
        // coordinate of 1000 becomes 50, and 1019 does too.
        m_hooks.startNewText(screen.x / 20, screen.y / 20);
    }
    if (m_hooks.focusCanvas) m_hooks.focusCanvas();
}

void CDocumentCommands::OnFont(int id) {
    if (m_hooks.applyFont && m_hooks.fontEnabled && m_hooks.fontEnabled()) m_hooks.applyFont(id);
}

void CDocumentCommands::OnBackgroundColour(int) {
    DocSettings* settings = m_settings ? m_settings() : nullptr;
    if (settings == nullptr) return;
    // Keeps the low 24 bits, so 0xFF336699 reaches the colour chooser as 0x336699. The chosen
    // colour is masked the same way before it is stored.
    const uint32_t current = static_cast<uint32_t>(settings->background) & 0xFFFFFFu;
    const std::optional<uint32_t> colour = GetUiServices().ChooseColor(current);
    if (!colour) return;
    // The command sets colour, width and height together, so the current size is passed along to
    // keep it.
    m_editor.DoCommand(std::make_unique<CCmdChangeMovieProp>(*settings, static_cast<int32_t>(*colour & 0xFFFFFFu),
                                                             settings->canvasWidth, settings->canvasHeight));
}

void CDocumentCommands::OnStageSize(int id) {
    DocSettings* settings = m_settings ? m_settings() : nullptr;
    const RibbonSizeEdits& edits = GetRibbonSizeEdits();
    std::string text;
    // A false result from edits.text means there is no text to read for this id, and nothing
    // changes.
    if (settings == nullptr || !edits.text || !edits.text(id, text)) return;
    const int32_t value = ParseStageSizeText(text);
    const bool width = id == IDC_VIEW_WIDTH;
    const int32_t current = width ? settings->canvasWidth : settings->canvasHeight;
    // An unchanged value records no command, so confirming a field without editing it adds no undo
    // step.
    if (value != current) {
        // The lock lasts to the end of this block and so spans both the size change and the
        // centring of the stage.
        TEditorLock lock(&m_editor);
        m_editor.DoCommand(std::make_unique<CCmdChangeMovieProp>(*settings, settings->background,
                                                                 width ? value : settings->canvasWidth,
                                                                 width ? settings->canvasHeight : value));
        m_editor.CenterStage();
    } else if (edits.show) {
        // The size is the same, but the typed text may be written differently; showing the parsed
        // number brings the field back in line with the document.
        edits.show(id, value);
    }
}

void CDocumentCommands::OnImportImage(int) {
    const std::string path =
        GetUiServices().GetOpenFileName(LoadString(kStrImportImageCaption), LoadString(kStrImageFileFilter), {});
    // An empty path means that no file was chosen.
    if (path.empty()) return;
    const POINT client = m_editor.GetCanvasSize();
    bool done = false;
    switch (ImageImportKindOf(path)) {
    case ImageImportKind::kPicture:
        done = ImportImageAtCenter(m_editor, m_host, path, client.x, client.y, true);
        break;
    case ImageImportKind::kGif:
        done = ImportGifAtCenter(m_editor, m_host, path, client.x, client.y, true);
        break;
    case ImageImportKind::kNone:
        return;
    }
    // Only a finished import announces a selection change; after a failure there is nothing new to
    // show.
    if (done) NotifySubject(kSubjectSelect, 0);
}

void CDocumentCommands::OnImportSwf(int) {
    const std::string path =
        GetUiServices().GetOpenFileName(LoadString(kStrImportSwfCaption), LoadString(kStrSwfFileFilter), {});
    if (path.empty()) return;
    // The file is read before the document is touched: a file that is no movie leaves it alone.
    auto parser = std::make_unique<CSWFParse>();
    if (!parser->ParseFile(path, false)) {
        GetUiServices().MessageBox(LoadString(kStrNotASwf), LoadString(kStrImportSwfCaption), MB_OK | MB_ICONERROR);
        return;
    }
    // A missing hook or a refused reset ends the import here, before anything of the movie is
    // placed.
    if (!m_hooks.resetDocument || !m_hooks.resetDocument()) return;
    // Fetched only now, because the reset may replace the settings and the library; pointers taken
    // before it could dangle.
    DocSettings* settings = m_settings ? m_settings() : nullptr;
    kepLibrary* library = kepDataKeeper::GetInstance()->GetLibrary();
    if (settings == nullptr || library == nullptr) return;
    // The importer works on the parser through a raw pointer, so the parser has to outlive it.
    // Being declared first, it is destroyed last.
    SWFImporter importer(parser.get(), library);
    SetSwfGlyphSplitting(false);
    const bool imported = importer.ImportSWF(&parser->Root(), settings->scene.get());
    // The movie replaced the new document's content wholesale (what was read before a failure
    // stays placed): the history starts here, and no file holds the document, which reads as
    // modified until it is saved.
    const auto startHistory = [this] {
        m_editor.GetCommands().Clear();
        m_editor.GetCommands().SetSavedStateLost();
    };
    if (!imported) {
        // The failure path starts the history anew as well, since parts of the movie may already
        // be in the document and older steps would no longer fit it.
        startHistory();
        GetUiServices().MessageBox(LoadString(kStrImportError), LoadString(kStrImportSwfCaption),
                                   MB_OK | MB_ICONERROR);
        return;
    }
    // The texts are laid out again with this program's fonts.
    LayOutImportedTexts(*library);
    // Comes after the layout, so any step recorded while the texts were laid out is dropped too.
    startHistory();
    // Shapes left out give a warning only; the import counts as done and the view is still set up
    // below.
    if (importer.report().LeftOutForWork() > 0)
        GetUiServices().MessageBox(LoadString(kStrShapesLeftOutOfImport), LoadString(kStrImportSwfCaption),
                                   MB_OK | MB_ICONWARNING);
    m_editor.SetOnionSkin(0);
    m_editor.SwitchTool(kToolFreeTransform);
    m_editor.OnSelectionChanged();
    m_editor.InvalidateView();
}

void CDocumentCommands::OnExportSvg(int) {
    DocSettings* settings = m_settings ? m_settings() : nullptr;
    if (settings == nullptr || !m_hooks.writeSvg) return;
    // The name Save As proposes, as an SVG file, in the folder the file dialogs open in.
    const std::string name = m_hooks.proposedName ? m_hooks.proposedName() : std::string();
    // An empty name stays empty, as the dialog would otherwise propose a bare ".svg".
    const std::string proposed = name.empty() ? std::string() : name + ".svg";
    std::string path =
        GetUiServices().GetSaveFileName(LoadString(kStrExportSvgCaption), LoadString(kStrSvgFileFilter), proposed);
    if (path.empty()) return;
    // Added only when the name has no extension at all: "logo" becomes "logo.svg", while "logo.v2"
    // is kept because ".v2" counts as one.
    if (LowerExtension(path).empty()) path += ".svg";
    m_hooks.writeSvg(*settings, path);
}

void CDocumentCommands::OnWindow(int id) {
    // Repeats the rule of OnUpdateGridSetting, so the grid settings stay closed while the grid is
    // hidden, even when the command is run directly.
    if (id == ID_VIEW_GRIDSETTING && !m_editor.IsGridShown()) return;
    const auto it = m_hooks.windows.find(id);
    if (it != m_hooks.windows.end() && it->second) it->second();
}
