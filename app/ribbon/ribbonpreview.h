#pragma once
// The ribbon's live preview without a window system.
//
// CRibbonPreviewProtocol is the ribbon's side: a highlighted menu item of a preset menu or font
// control arms the one-shot preview timer for its kind and index; the timer runs the preview; an
// un-highlight, an ending item ("More...", an index outside the list) cancels the preview of its
// kind. The user interface owns the timer and does what the returned TimerAction says.
//
// CZvCmdPreViewer is the document's side for rotate, opacity, auto-fit and zoom: a preview
// builds and executes a command that it keeps; a cancel takes it back; an apply hands it to the
// history only when it was made for the applied value, and otherwise takes it back and applies the
// value afresh (so a click on an item the timer never previewed does what the item says).
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/command.h"

class TShapeEditor;
struct DocSettings;

enum class PreviewKind : int {
    None = -1,
    FontFace = 0,
    FontSize = 1,
    Bold = 2,
    Italic = 3,
    LetterSpace = 4,
    Rotate = 5,
    Opacity = 6,
    AutoFit = 7,
    Zoom = 8,
};

// A highlighted item as the protocol sees it.
struct PreviewItem {
    PreviewKind kind = PreviewKind::None;
    int index = 0;      // the list index or table index of the item
    bool ends = false;  // the item has no preview and ends the running one
};

// A preset menu item by its command id: rotate, opacity, auto-fit or zoom; "More..." ends its
// kind's preview; another id has no kind.
PreviewItem ClassifyPresetItem(int commandId);
// The value a preset item previews (degrees, percent, padding, zoom percent); false for an index
// without a preview.
bool PresetPreviewValue(PreviewKind kind, int index, int32_t& value);

class CRibbonPreviewProtocol {
public:
    enum class TimerAction { None, Start, Kill };
    struct Handlers {
        std::function<void(PreviewKind kind, int index)> preview;  // the timer fired
        std::function<void(PreviewKind kind)> cancel;               // the kind's cancel
        std::function<void()> clearPreviewFlag;                     // the editor's preview-running flag
    };
    explicit CRibbonPreviewProtocol(Handlers handlers) : m_handlers(std::move(handlers)) {}

    // A highlight change: highlighted item → Start (the timer restarts for it); an un-highlight,
    // an ending item or no kind → the kind's cancel, the flag cleared, Kill.
    TimerAction OnHighlight(const PreviewItem& item, bool highlighted);
    // The preview timer fired: runs the pending preview, if any.
    void OnTimer();
    // A font control applied a value: the pending preview is dropped (Kill).
    TimerAction OnEndFontPreview();

    PreviewKind PendingKind() const { return m_pendingKind; }
    int PendingIndex() const { return m_pendingIndex; }

private:
    Handlers m_handlers;
    PreviewKind m_pendingKind = PreviewKind::None;
    int m_pendingIndex = -1;
};

// A command that was executed already, handed to the history: the history's own first Execute
// does nothing; redo and undo reach the command.
class CCmdAlreadyDone final : public TCommand {
public:
    explicit CCmdAlreadyDone(TCommandPtr done);
    bool Execute() override;
    bool Unexecute() override;
    bool Query(std::uint32_t what) const override { return m_inner->Query(what); }
    TCommand* Inner() const { return m_inner.get(); }

private:
    TCommandPtr m_inner;
    bool m_first = true;
};

// One preview in effect: the executed command and the kind and value it was made for. A click
// commits it only when it was made for the clicked kind and value.
class CPendingPreview {
public:
    CPendingPreview() = default;
    CPendingPreview(const CPendingPreview&) = delete;
    CPendingPreview& operator=(const CPendingPreview&) = delete;
    // Takes a preview still in effect back.
    ~CPendingPreview() noexcept;

    // Takes back any preview in effect, then keeps command (executed already; null: none).
    void Show(PreviewKind kind, int32_t value, TCommandPtr command);
    // Unexecutes and deletes the preview in effect, if any.
    void Cancel();
    // The preview, wrapped for the history, when it was made for exactly this kind and value;
    // otherwise it is taken back and the result is null (the caller then applies afresh).
    TCommandPtr TakeFor(PreviewKind kind, int32_t value);
    // Forgets the preview without undoing it.
    void Drop() { m_command.reset(); }

    bool Has() const { return m_command != nullptr; }
    PreviewKind Kind() const { return m_kind; }
    int32_t Value() const { return m_value; }

private:
    TCommandPtr m_command;
    PreviewKind m_kind = PreviewKind::None;
    int32_t m_value = 0;
};

class CZvCmdPreViewer {
public:
    // Builds and executes the command for a value; null when there is nothing to change.
    using Builder = std::function<TCommandPtr(int32_t value)>;
    struct Hooks {
        Builder makeRotate;
        Builder makeOpacity;
        Builder makeAutoFit;
        std::function<void()> postDeferredUpdate;  // the canvas's coalesced refresh
    };

    // The builders default to MakeRotateCommand, MakeOpacityCommand and the auto-fit command on
    // the settings that settings() gives (null: no auto-fit).
    CZvCmdPreViewer(TShapeEditor& editor, std::function<DocSettings*()> settings);
    CZvCmdPreViewer(TShapeEditor& editor, Hooks hooks);
    ~CZvCmdPreViewer() noexcept;

    // The process's previewer, made by the program's start-up for its editor (Create, once) and
    // deleted by its shutdown (Release, once). The ribbon previews through it and the document's
    // preset commands apply through it, so a click can commit the preview the pointer made.
    // GetInstance outside that span is a programming error and stops the program.
    static CZvCmdPreViewer& Create(TShapeEditor& editor, Hooks hooks);
    static CZvCmdPreViewer& GetInstance();
    // Takes back any preview in effect and destroys the process's previewer.
    static void Release();
    // Takes back every preview in effect (before the document they changed closes).
    void CancelAll();
    // The process's previewer when it was made, else null.
    static CZvCmdPreViewer* Existing();
    TShapeEditor& Editor() const { return m_editor; }
    CZvCmdPreViewer(const CZvCmdPreViewer&) = delete;
    CZvCmdPreViewer& operator=(const CZvCmdPreViewer&) = delete;

    void PreviewRotate(int32_t degrees);
    void CancelRotate();
    void ApplyRotate(int32_t degrees);
    void PreviewOpacity(int32_t percent);
    void CancelOpacity();
    void ApplyOpacity(int32_t percent);
    void PreviewAutoFit(int32_t padding);
    void CancelAutoFit();
    void ApplyAutoFit(int32_t padding);
    // Zoom factors (1.0 = 100 %); the first preview remembers the zoom that a cancel restores.
    void PreviewZoom(double factor);
    void CancelZoom();
    void ApplyZoom(double factor);

    // The value the pending preview of a kind was made for; false when none is pending.
    bool PendingValue(PreviewKind kind, int32_t& value) const;
    // The hooks in use (tests replace the builders).
    Hooks& GetHooks() { return m_hooks; }

private:
    void Preview(CPendingPreview& pending, PreviewKind kind, const Builder& build, int32_t value);
    void Cancel(CPendingPreview& pending);
    void Apply(CPendingPreview& pending, PreviewKind kind, const Builder& build, int32_t value);
    void PostUpdate();

    TShapeEditor& m_editor;
    Hooks m_hooks;
    CPendingPreview m_autoFit;
    double m_savedZoom = 0;
    CPendingPreview m_rotate;
    CPendingPreview m_opacity;
};

// The selection turned by degrees (added to both axis angles), built and executed: one selected
// item about its own anchor, several about the current tool's transform origin (the centre of
// their keys' bounds without a tool) as one "Transform" group. Null for an empty selection.
TCommandPtr MakeRotateCommand(TShapeEditor& editor, int32_t degrees);
// The first selected placed character's colour transform with the alpha multiplier percent / 100,
// built and executed; null when the first selected item is no placed character or the alpha
// multiplier already has that value.
TCommandPtr MakeOpacityCommand(TShapeEditor& editor, int32_t percent);

// The ribbon's canvas size edits as the document's width and height commands reach them
// (IDC_VIEW_WIDTH, IDC_VIEW_HEIGHT): the edit's text (false: no such edit), and showing a value
// in it. The ribbon installs them while it lives; without them the commands find no edit.
struct RibbonSizeEdits {
    std::function<bool(int commandId, std::string& text)> text;
    std::function<void(int commandId, int32_t value)> show;
};
void SetRibbonSizeEdits(RibbonSizeEdits edits);
const RibbonSizeEdits& GetRibbonSizeEdits();
