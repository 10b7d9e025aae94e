#pragma once
// The document's commands: arrange, group, mirror and rotate, the rotate, opacity and auto-fit
// presets, align, snapping and grid, undo and redo, Add Text, the font controls, the stage
// colour and size, picture and SWF import, and the export, mail and print windows. Each handler
// reads the selection or the settings, asks for a value where it must, and hands the change to
// the undo history; each enable rule reads the same state, so a command that would do nothing is
// shown disabled.
//
// The handlers need no window system: questions go through the process's CUiServices (file and
// colour dialogs, message boxes) or through Hooks (the number dialog, the ribbon's edits, the
// windows of later folders); the canvas's align routine is a hook too, installed by the shell.
// A command whose window hook is not installed is not claimed, so the router offers it further.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/base/stringids.h"
#include "app/commands/commandrouting.h"
#include "app/ribbon/ribbonpreview.h"

class IDocumentHost;
class TShapeEditor;
class kepCharacterList;
struct DocSettings;

// The number dialog's question: the string id with its text ("caption\nlabel\nunit"), the range
// and the starting value.
struct NumberQuestion {
    int stringId = 0;
    const char* text = "";
    int32_t low = 0;
    int32_t high = 0;
    int32_t initial = 0;
};

inline constexpr const char* kRotateSettingText = "Rotate Setting\nAngle\nDeg";
inline constexpr const char* kOpacitySettingText = "Opacity Setting\nOpacity\n%";
// The import and export dialogs' texts (kStrImportSwfCaption, kStrImageFileFilter, ...) go to
// CUiServices in English (the user interface shows them in the language in effect); the file
// filters as its file dialogs take them.

// Which importer an image file's extension (case-insensitive) goes to.
enum class ImageImportKind { kNone, kPicture, kGif };
ImageImportKind ImageImportKindOf(const std::string& path);

class CDocumentCommands {
public:
    struct Hooks {
        // The number dialog; nothing on Cancel.
        // The previewer the ribbon previews with.
        std::function<CZvCmdPreViewer&()> previewer;
        std::function<std::optional<int32_t>(const NumberQuestion&)> askNumber;
        // The auto-fit dialog on the settings: its padding, nothing on Cancel.
        std::function<std::optional<int32_t>(DocSettings&)> askAutoFitPadding;
        // The canvas's align routine (selection, operation 1 .. 6); true when a step was recorded.
        std::function<bool(const kepCharacterList&, int32_t)> align;
        // Undo's first steps: a value typed into one of the program's edits is committed, and
        // the current tool ends an edit in progress (by default: its deactivation).
        std::function<void()> commitFocusedEdit;
        std::function<void()> endToolEdit;
        // Add Text: a new text at the canvas pixel with the current tool; the canvas takes the
        // keyboard focus.
        std::function<void(int32_t x, int32_t y)> startNewText;
        std::function<void()> focusCanvas;
        // The font controls (ID_COMBO_FONT, ID_COMBO_FONTSIZE, ID_FONT_BOLD, ID_FONT_ITALIC,
        // ID_FONT_LETTERSPACE): apply, and their state. Not claimed without apply.
        std::function<void(int id)> applyFont;
        std::function<bool()> fontEnabled;
        std::function<bool()> fontBold;
        std::function<bool()> fontItalic;
        // Writes the settings as SVG to the path; not claimed without it.
        std::function<bool(DocSettings&, const std::string& path)> writeSvg;
        // The name, without extension, the document's files propose (Export SVG adds ".svg").
        std::function<std::string()> proposedName;
        // Import SWF: the save prompt and a fresh document; false leaves the document alone.
        std::function<bool()> resetDocument;
        // Windows of later folders by command id: the grid setting, New From Template, SWF
        // resources, Export Image, Send As Email, Page Setup, Print. A command without one is
        // not claimed.
        std::map<int, std::function<void()>> windows;
    };

    // editor, host: not owned, outlive the commands; settings gives the document's settings
    // (null between documents).
    CDocumentCommands(TShapeEditor& editor, IDocumentHost& host, std::function<DocSettings*()> settings);
    ~CDocumentCommands() noexcept;
    CDocumentCommands(const CDocumentCommands&) = delete;
    CDocumentCommands& operator=(const CDocumentCommands&) = delete;

    // The command target over the table (the frame's document target).
    ICommandTarget& Target();
    // The previewer the preset commands apply through: Hooks::previewer's when set (the program
    // gives the ribbon's, so a click commits the preview made for it), else one of their own.
    CZvCmdPreViewer& Previewer();
    Hooks& GetHooks() { return m_hooks; }

    // The table's target (defined with the table).
    class CTarget;

    // ---- handlers (the table's rows) ----
    void OnArrange(int id);
    void OnGroup(int id);
    void OnUngroup(int id);
    void OnGroupRoot(int id);
    void OnMirrorRotate(int id);
    void OnRotatePreset(int id);
    void OnOpacityPreset(int id);
    void OnAutoFitPreset(int id);
    void OnAutoFitMenu(int id);
    void OnAlign(int id);
    void OnSnapToGrid(int id);
    void OnSnapToEdge(int id);
    void OnSnapToCentre(int id);
    void OnShowGrid(int id);
    void OnUndo(int id);
    void OnRedo(int id);
    void OnAddText(int id);
    void OnFont(int id);
    void OnBackgroundColour(int id);
    void OnStageSize(int id);
    void OnImportImage(int id);
    void OnImportSwf(int id);
    void OnExportSvg(int id);
    void OnWindow(int id);

    // ---- enable rules ----
    void OnUpdateAnySelection(CCmdUI& ui);
    void OnUpdateMulti(CCmdUI& ui);
    void OnUpdateBreakApart(CCmdUI& ui);
    void OnUpdateGroupRoot(CCmdUI& ui);
    void OnUpdateOpacity(CCmdUI& ui);
    void OnUpdateAlways(CCmdUI& ui);
    void OnUpdateSnapToGrid(CCmdUI& ui);
    void OnUpdateSnapToEdge(CCmdUI& ui);
    void OnUpdateSnapToCentre(CCmdUI& ui);
    void OnUpdateShowGrid(CCmdUI& ui);
    void OnUpdateGridSetting(CCmdUI& ui);
    void OnUpdateUndo(CCmdUI& ui);
    void OnUpdateRedo(CCmdUI& ui);
    void OnUpdateAddText(CCmdUI& ui);
    void OnUpdateFont(CCmdUI& ui);

    // ---- whether an optional row is there ----
    bool HasFontHook(int id) const;
    bool HasSvgHook(int id) const;
    bool HasWindow(int id) const;

private:
    size_t SelectionCount() const;
    bool IsSingleGroup() const;
    bool CanBreakApart() const;

    TShapeEditor& m_editor;
    IDocumentHost& m_host;
    std::function<DocSettings*()> m_settings;
    Hooks m_hooks;
    std::unique_ptr<CZvCmdPreViewer> m_ownPreviewer;
    std::unique_ptr<CTarget> m_target;
};
