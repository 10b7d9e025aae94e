#pragma once
// The text tool (tool 22): creates texts with a click and edits texts in place. While it edits,
// it is the only view of the edited text's embedded editor: mouse, keys, typed characters and
// input-method compositions go to that editor, the text is painted over the canvas from the
// editor's lines (white box, glyphs, inverted selection, frame, caret), and at the end the
// whole edit becomes one command of the document history: "Add Text" for a new text, a text
// change for an existing one, a text change plus the removal of its instance when the edit
// emptied it. Escape drops the edit and leaves the document as it was; an edit that changed
// anything is recorded as already undone, so Undo brings the typed text back. The defaults for new texts
// live in the profile section "Tools\TextEx".
//
// Input methods: the window's glue sends CM_IME_COMPOSITION with the composition's strings in a
// TImeComposition (wParam) and the flags kImeCompositionString / kImeResultString (lParam). The
// composition is shown inside the text, selected, and each composition step replaces the previous
// one inside one undo step of the editor; the result string replaces the composition and the
// message is consumed, so the glue does not type it again.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "canvas/tool.h"
#include "editor/subject.h"
#include "text/textchange.h"
#include "text/texttool.h"

class CDesignInput;
class kepCharacterKey;
class CVGDevice;
class TCommand;
class kepObj;

// The strings of one input-method event (the composition being typed, and the text it finished).
struct TImeComposition {
    std::u16string composition;
    std::u16string result;
};
inline constexpr intptr_t kImeCompositionString = 0x0008;
inline constexpr intptr_t kImeResultString = 0x0800;

// Where the text tool's clipboard commands and the input method's "finish now" go (the user
// interface installs them; empty members do nothing).
struct TTextToolServices {
    std::function<void(CTextEditBase&)> copy;
    std::function<void(CTextEditBase&)> cut;
    std::function<void(CTextEditBase&)> paste;
    std::function<bool()> canPaste;
    // Tells the input method to finish the running composition.
    std::function<void()> completeComposition;
    // The caret moved: the input method's windows follow it (GetCompositionPoint).
    std::function<void()> caretMoved;
    // The tool has read its settings: the face and style new texts start with. The application
    // loads that style's font of its catalogue into the document's library, so a new text
    // measures and draws with its outlines from the first character.
    std::function<void(const std::u16string& face, bool bold, bool italic)> settingsRead;
};

class CToolText : public CTool, public TextEditView {
    DECLARE_EVENT_MAP()
public:
    static constexpr const char* kSection = "Tools\\TextEx";
    // Cursor ids: over a text, elsewhere, where the frame cannot be edited.
    static constexpr int32_t kCursorOverText = 136;
    static constexpr int32_t kCursorNewText = 102;
    static constexpr int32_t kCursorNoEdit = 137;
    // The longest composition string taken from one event, in UTF-16 units.
    static constexpr size_t kMaxCompositionUnits = 511;

    // Reads the settings from the process's profile.
    CToolText();
    // Writes the settings; an edit still running is dropped (the document is not touched).
    ~CToolText() override;

    static TTextToolServices& Services();

    bool IsEditing() const { return editing_; }
    bool IsEditingInPlace() const override { return editing_; }
    kepText* GetEditedText() const { return core_.GetEditedText(); }
    kepCharacterKey* GetEditedKey() const { return editedKey_; }
    CTextEditBase& GetEditor() { return core_.GetEditor(); }
    CTextToolCore& Core() { return core_; }

    // A new text at the client pixel (Add Text, a click on an empty place). Nothing while editing.
    void StartNewText(int32_t x, int32_t y);
    // Starts editing the text the key shows; logical: a canvas point (twips) to put the caret at.
    void BeginEditInstance(kepCharacterKey* key, const POINT* logical);
    void CommitEdit();
    void CancelEdit();
    void CommitIfEditing();
    uint32_t GetSelectionCharFormat(TECharFormat& out);
    // While editing: sets mask's attributes to format's values on the selected characters (with
    // none selected, on what is typed next), one step of the edit's own history, so the canvas's
    // Undo takes it back; the commit makes it part of the edit's one document step. False when
    // no text is being edited.
    bool ApplyCharFormat(const TECharFormat& format, uint32_t mask);

    // The canvas's text commands while editing (undo, redo, clipboard, delete, backspace, select
    // all, Ctrl+Home, Ctrl+End), by the canvas's command ids.
    bool IsTextCommandEnabled(int32_t id);
    void RunTextCommand(int32_t id);

    // The settings read from and written to a profile; reading them tells Services().settingsRead
    // the face and style of new texts.
    void LoadSettings(const IProfile& profile);
    void SaveSettings(IProfile& profile) const;

    // The caret's top in client pixels (where the input method's window goes).
    POINT GetCompositionPoint() const { return compositionPoint_; }
    // The caret's box in client pixels, as tall as the caret's line (the input method's cursor).
    RECT GetCompositionRect() const { return compositionRect_; }
    // The font the input method composes in: the face, bold and italic of what is typed next,
    // its size in pixels (at least 1).
    struct TCompositionFont {
        std::u16string face;
        int32_t pixelSize = 1;
        bool bold = false;
        bool italic = false;
    };
    TCompositionFont GetCompositionFont();
    bool IsCompositionInserted() const { return compositionInserted_; }

    // ---- events ----
    int32_t OnSetFocus(ICanvasInputWindow* window);
    int32_t OnKillFocus(ICanvasInputWindow* window);
    int32_t OnLButtonDblClk(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnLButtonDown(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragBegin(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnDragMove(uintptr_t keys, int32_t x, int32_t y);
    int32_t OnKeyDown(uintptr_t key, uint32_t repeat, uint32_t flags);
    int32_t OnSetCursor(ICanvasInputWindow* window, uint32_t hitCode, uint32_t mouseMessage);
    int32_t OnPaint(IOverlayPainter* painter);
    int32_t OnChar(uintptr_t ch, uint32_t repeat, uint32_t flags);
    int32_t OnActivate(uintptr_t active);
    int32_t OnCapabilities(uintptr_t, intptr_t flags);
    int32_t OnImeComposition(uintptr_t strings, intptr_t flags);

    // ---- the view of the edited text ----
    void* GetWindow() override { return CanvasWindow(); }
    ICanvasInputWindow* CanvasWindow() const { return CMessageHandler::GetWindow(); }
    void DrawChar(int32_t x, int32_t y, int32_t advance, int32_t runHeight, int32_t runAscent, int32_t lineAscent,
                  int32_t lineHeight, char16_t code, const TERun* run, TEPosition position, int32_t redraw) override;
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, int32_t redraw) override;
    void Redraw() override;
    void DrawParagraphs(int32_t unused) override;
    void UpdateCaret() override;
    // The caret blinks on the canvas window's caret timer.
    void StartCaretTimer(std::function<void()> tick) override;
    void StopCaretTimer() override;
    void OnSelChange() override;
    void OnSelChangeAgain() override { OnSelChange(); }
    void CompleteImeComposition() override;
    void MapCaretRect(int32_t x, int32_t y, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2,
                      int32_t ensureVisible) override;
    void OnRegionChanged(int32_t unused) override;
    // Before the first change of an existing text's edit: the snapshot of the text as it was.
    void WillChange() override;

    // The colour a run colour (0x00BBGGRR) is drawn with while editing: near-white shows grey.
    static uint32_t EditingColour(uint32_t colour);

private:
    void BeginEditing(kepText* text);
    void OnToolSwitched();
    // Logical twips of a client pixel, and the matrix from text space to client pixels.
    POINT ToLogical(int32_t x, int32_t y) const;
    kepMatrix TextToPixels();
    kepCharacterKey* TextKeyAt(const POINT& pixel);
    void CreateTextAt(const POINT& logical);
    void ReplaceComposition(const std::u16string& text);
    void Invalidate();
    void ForgetEdit();
    // The document library's fonts when the edit began, and the fonts added since (taken out of
    // the library), which the edit's command puts back in its own undo step.
    void MarkFonts();
    std::vector<std::unique_ptr<kepObj>> TakeAddedFonts();
    void DoWithAddedFonts(std::unique_ptr<TCommand> command, uint32_t nameId,
                          std::unique_ptr<TCommand> first = nullptr);
    // Puts the text back as it was when its edit began: at once when the edit changed nothing
    // (it took no snapshot); false without a snapshot of it.
    bool RestoreSnapshot(kepText& text);

    class CObserverSwitchTool : public CObserver {
    public:
        explicit CObserverSwitchTool(CToolText& owner) : owner_(owner) {}
        void Update(NotifyArg) override { owner_.OnToolSwitched(); }

    private:
        CToolText& owner_;
    };

    CTextToolCore core_{this};
    // The edited text as its edit found it, taken before the edit first changes it (its lines
    // shared with the edit's history; an edit that changes nothing takes none).
    std::unique_ptr<kepTextSnapshot> snapshot_;
    kepText* snapshotOwner_ = nullptr;       // non-owning: the text the snapshot belongs to
    kepCharacterKey* editedKey_ = nullptr;   // non-owning: a key of the document's timeline
    std::unordered_set<const kepObj*> knownFonts_;  // identities only, never dereferenced
    bool fontsMarked_ = false;
    bool editing_ = false;
    // While set, an edit's command goes into the history already undone (a cancelled edit that
    // Undo brings back).
    bool recordUndone_ = false;
    bool compositionInserted_ = false;
    size_t compositionLength_ = 0;
    bool compositionCompleteAllowed_ = true;
    bool completing_ = false;  // the input method is being told to finish its composition
    POINT compositionPoint_{};
    RECT compositionRect_{};
    CObserverSwitchTool switchObserver_{*this};
    // Painting: the picture of the edited text and the glyphs collected for it.
    CVGDevice* paintDevice_ = nullptr;  // non-owning: set while OnPaint renders
    kepMatrix paintMatrix_;              // text space to the paint device's screen twips
    TPenSpec caretPen_;                  // the caret's pen while OnPaint draws it
};

// Gives the canvas input the text tool's answers: whether it edits, and its text commands and
// double-click editing. The tool is looked up at each call (tools are rebuilt per document).
void InstallTextToolHooks(CDesignInput& input);
// Add Text: makes the text tool current and starts a new text at logical (1000, 1000), with the
// keyboard focus on the canvas. False when the current frame cannot take a text.
bool RunAddTextCommand();
// The editor's text tool, or null when tool 22 is not a text tool.
CToolText* CurrentTextTool();
