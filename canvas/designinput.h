#pragma once
// The input half of the canvas window, free of any toolkit: the handler list (the dispatcher
// first, then the current tool) with its queue of changes requested during a dispatch, the
// swallow-press flag, and what reaches the canvas when no handler consumed a message: keyboard
// nudging with its acceleration, the wheel, the scroll bars, the right button and the context
// menus, double-click to edit a text, the canvas commands (clipboard, delete, select all,
// duplicate, undo and redo, copy format) and dropped files. The window's toolkit side forwards its
// events here as CanvasMsg and supplies the outside world through TCanvasHooks.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/base/command_ids.h"
#include "canvas/canvaswindow.h"
#include "canvas/clipboard.h"
#include "editor/subject.h"
#include "model/wintypes.h"

class CMessageHandler;
class kepCharacter;
class kepCharacterKey;
class kepObj;

// Scroll-bar action codes.
enum TScrollCode : int32_t {
    kSbLineUp = 0, kSbLineDown = 1, kSbPageUp = 2, kSbPageDown = 3,
    kSbThumbPosition = 4, kSbThumbTrack = 5, kSbTop = 6, kSbBottom = 7,
};

// The nudge step of held arrow keys: 20 twips at first; while key-downs keep coming within
// 200 ms the step grows by 4 twips per 100 ms since the run began, up to 160.
class TAccelerator {
public:
    static constexpr int32_t kStart = 20;
    static constexpr int32_t kMaximum = 160;
    static constexpr int32_t kIncreasePer100Ms = 4;
    static constexpr uint32_t kWindowMs = 200;
    // The step for a key-down at `now` (milliseconds).
    int32_t Step(uint32_t now);

private:
    bool started_ = false;
    uint32_t last_ = 0;
    uint32_t runStart_ = 0;
};

// One item of a context menu: a command id, or 0 for a separator; a pop-up holds sub-items. Its
// text is a string of the string table (app/base/strings.h), shown in the language in effect.
struct TMenuItem {
    int32_t id = 0;
    int32_t textId = 0;  // 0: a separator
    std::vector<TMenuItem> items;
};
// Menu 134 (objects) and 133 (while editing a text), as shown: leading, trailing and doubled
// separators removed.
std::vector<TMenuItem> CanvasContextMenu(int32_t menuId);

// What the canvas needs from the program around it. Empty members do nothing (or answer no).
struct TCanvasHooks {
    // Sends a command to the main window (undo and redo of the document).
    std::function<void(int32_t id)> mainWindowCommand;
    // Shows a context menu at a client point.
    std::function<void(int32_t menuId, const std::vector<TMenuItem>& items, const POINT& at)> showContextMenu;
    // A message box with a string-table message (kStrIncorrectClipboardFormat ...) and an optional
    // detail.
    std::function<void(int32_t stringId, const std::string& detail)> message;
    // The ribbon's typed font size, applied before a press reaches the handlers.
    std::function<void()> applyFontSize;
    // The text tool: whether it edits a text in place, and its commands while it does.
    std::function<bool()> isEditingText;
    std::function<bool(int32_t id)> textCommandEnabled;
    std::function<void(int32_t id)> runTextCommand;
    // Starts editing the text of the key at the logical point.
    std::function<void(kepCharacterKey* key, const POINT& logical)> beginEditText;
    // Dropped files: open a document here, start a new program for one, import a picture at a
    // logical point (false: not imported; the importer has told the user why).
    std::function<bool(const std::string& path)> openDocument;
    std::function<bool(const std::string& path)> startProcess;
    std::function<bool(const std::string& path, const POINT& logical)> importImageAt;
    std::function<bool(const std::string& path, const POINT& logical)> importGifAt;
    // Pastes a clipboard picture at the centre of the canvas.
    TImportImageFromMemory importImageFromMemory;
    // The format painter (canvas/formatpainter.h installs its runner).
    std::function<void()> runFormatPainter;
};

class CDesignInput {
public:
    // window: non-owning, the canvas window, which outlives this object. The dispatcher becomes
    // the first handler.
    CDesignInput(ICanvasInputWindow& window, IClipboardPort& clipboard);
    ~CDesignInput();
    CDesignInput(const CDesignInput&) = delete;
    CDesignInput& operator=(const CDesignInput&) = delete;

    TCanvasHooks& Hooks() { return hooks_; }
    ICanvasInputWindow& Window() { return window_; }

    // ---- the handler list ----
    // Lists the handler once (a second add of a listed handler is ignored).
    void AddHandler(CMessageHandler* handler, bool atEnd);
    void RemoveHandler(CMessageHandler* handler);
    void ApplyQueuedChanges();
    // Takes the tool of the previous id out of the list and appends the editor's current tool.
    void SwitchTool(int32_t previousToolId);
    const std::vector<CMessageHandler*>& Handlers() const { return handlers_; }

    // ---- messages ----
    // The whole processing of one message; true when something handled it.
    bool OnWndMsg(const CanvasMsg& msg);
    // The swallow-press flag: while set, left presses and releases reach no handler; the release
    // clears it.
    void SetSwallowPress(bool on) { swallowPress_ = on; }
    bool GetSwallowPress() const { return swallowPress_; }

    // ---- the canvas's own processing ----
    void OnKeyDown(uint32_t key, uint32_t repeat);
    // delta: the wheel's angle in 1/8 degree (120 a notch); small deltas add up to notches.
    bool OnMouseWheel(int32_t delta);
    void OnScroll(bool vertical, int32_t code, int32_t thumb);
    bool OnRButtonDown(const POINT& pixel);
    // The menu shown (133 or 134), or 0.
    int32_t OnContextMenu(const POINT& pixel);
    bool OnLButtonDblClk(const POINT& pixel);
    void EditTextAt(kepCharacter* hit, const POINT* pixel);

    // ---- commands ----
    // True when the canvas has an entry for the id (it then ran it, if enabled).
    bool RunCommand(int32_t id);
    struct TCommandState {
        bool handled = false;
        bool enabled = false;
        bool checked = false;
    };
    TCommandState QueryCommand(int32_t id);

    // ---- drops ----
    // Files dropped at a client point: the first document opens here, at most 8 more start new
    // programs, pictures import at the point, other kinds are ignored.
    void OnDropFiles(const std::vector<std::string>& paths, const POINT& pixel);
    // A resource element dropped at a client point: a copy is placed there as one undo step.
    void OnDropResource(const kepObj* object, const POINT& pixel);

    // The format painter's source while it runs (for the cursor), or null.
    void SetFormatSource(kepCharacterKey* key) { formatSource_ = key; }
    kepCharacterKey* GetFormatSource() const { return formatSource_; }

    void OnEditCopy();
    void OnEditCut();
    void OnEditPaste();
    void OnDuplicate();
    void OnEditDelete();
    void OnSelectAll();

private:
    bool IsEditing() const;
    bool OwnMessage(const CanvasMsg& msg);
    void DeleteSelection();
    // Tells the user of a paste that was refused or could not read the clipboard.
    void ReportPaste(PasteResult result);

    // Follows the editor's tool switches for the handler list.
    class CObserverSwitchTool : public CObserver {
    public:
        explicit CObserverSwitchTool(CDesignInput& owner) : owner_(owner) {}
        void Update(NotifyArg arg) override;

    private:
        CDesignInput& owner_;
    };

    ICanvasInputWindow& window_;
    IClipboardPort& clipboard_;
    CObserverSwitchTool switchObserver_{*this};
    CSubject* switchSubject_ = nullptr;  // non-owning: the registry's "SwitchTool" subject
    TCanvasHooks hooks_;
    std::vector<CMessageHandler*> handlers_;  // non-owning: the dispatcher and the editor's tools
    struct Change {
        CMessageHandler* handler;
        uint8_t op;  // 0 front, 1 end, 0xFF remove
    };
    std::vector<Change> queued_;
    bool dispatching_ = false;
    int32_t dispatchDepth_ = 0;
    bool swallowPress_ = false;
    bool contextMenuAllowed_ = true;
    int32_t wheelRest_ = 0;
    TAccelerator accelerator_;
    kepCharacterKey* formatSource_ = nullptr;  // non-owning: a key of the document while painting
};
