#pragma once
// The application's user-interface half: start-up and shutdown in their fixed order, the one
// document with its window, the file commands (New, Open, Save, Save As, the recent files, Exit),
// the save prompt, the messages the document asks for, and the help pages.
// Thread safety: user-interface thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

#include "app/commands/commandrouting.h"
#include "app/document/document.h"
#include "app/document/plindoriaapp.h"

class CCanvasQtInput;
class CDlgExResource;
class CResourcePage;
class CSearchKeyDlg;
class CDocumentCommands;
class CMainFrame;
class CQtProfile;
class CQtUiServices;
class TShapeEditor;

// The document's view of the editor: the process's TShapeEditor.
class CEditorBridge final : public IDocumentEditor {
public:
    explicit CEditorBridge(TShapeEditor& editor) : m_editor(editor) {}
    void InitDocument() override;
    bool IsDocumentOpen() const override;
    void SaveSettings() override;
    void InvalidateSelection() override;
    void InvalidateView() override;
    void UpdateView() override;
    void SetStageSize(int32_t width, int32_t height, bool redraw) override;
    void SetBackgroundColor(int32_t colour, bool redraw) override;
    void SwitchTool(int32_t tool) override;
    void CenterStage() override;
    void ShowStageBorder(bool show) override;
    void SetOnionSkin(int32_t mode) override;
    TCommands& GetCommands() override;
    kepCharacterList* GetFrameCharacters() override;

private:
    TShapeEditor& m_editor;
};

// The profile section of the recent-file list and its entries "File1" .. "File10".
inline constexpr const char* kRecentFileSection = "Recent File List";
// The folder of the file last chosen in a file dialog, where the next one opens while the document
// has no folder of its own.
inline constexpr const char* kFileDialogSection = "File Dialogs";
inline constexpr const char* kLastFolderEntry = "Last Folder";

class CPlindoriaAppUi final : public QObject, public IDocumentHost {
    Q_OBJECT
public:
    CPlindoriaAppUi();
    ~CPlindoriaAppUi() override;

    // Start-up: services, language, names, subjects, fonts, the frame with its first document
    // (the file, or a new one when there is none or it cannot be read), placement. False ends
    // the program.
    bool InitInstance(const QString& fileArgument);
    // Shutdown: the document and frame first, then the services in their fixed order. Returns
    // the exit code. Safe to call twice.
    int ExitInstance();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CCanvasQtInput* CanvasInput() const { return m_canvasInput.get(); }
    CPlindoriaDoc* Document() const { return m_document.get(); }
    // The document's commands (arrange, align, presets, stage, imports ...) with their previewer.
    CDocumentCommands* DocumentCommands() const { return m_docCommands.get(); }
    // The Resources pane's page; the SWF resources window once made; the keyword editor while it
    // runs.
    CResourcePage* ResourcePage() const;
    CDlgExResource* SwfResources() const;
    CSearchKeyDlg* KeywordEditor() const { return m_keywordEditor; }
    TShapeEditor& Editor() const;
    CPlindoriaApp& EngineApp() { return m_engine; }
    const std::vector<std::string>& RecentFiles() const { return m_recent; }

    // The save prompt: true when the document may be replaced or closed (it was saved, or the
    // user said No); false on Cancel or a failed save.
    bool SaveModified();
    // Saves to the document's path, or asks for one first (Save As when replace or there is none).
    bool DoSave(bool replace);
    // Opens a file as the document; false leaves the current one.
    bool OpenDocumentFile(const std::string& path);
    void AddToRecentFileList(const std::string& path);

    // Command handlers.
    void OnFileNew(int id);
    void OnFileOpen(int id);
    void OnFileSave(int id);
    void OnFileSaveAs(int id);
    void OnRecentFile(int id);
    void OnAppExit(int id);
    void OnFilePrintSetup(int id);
    void OnHelpPage(int id);
    void OnUpdateRecentFile(CCmdUI& ui);

    // IDocumentHost
    void ShowMessage(uint32_t stringId, const std::string& argument, Icon icon) override;
    void UpdateFrameTitle(bool now) override;
    void InitCanvasView() override;
    void ReleaseWhenIdle() override;
    void ReleaseKeptMemoryWhenIdle() override;
    // The application's override cursor (platform/ui/waitcursor.h).
    void BeginWaitCursor() override;
    void EndWaitCursor() override;

private:
    void LoadRecentFileList();
    void SaveRecentFileList();
    void RefreshRecentMenu();
    void InstallDocumentCommandHooks();
    // A text still being edited in place becomes part of the document, as Enter ends its edit
    // (one undo step), before the document is saved, printed, exported, mailed or closed, so that
    // what is written is what the user sees.
    void CommitTextEdit();
    // The edit history reports a failing command in a message box and names commands in its
    // error log with the string table's texts.
    void InstallHistoryReporting();

    std::unique_ptr<CQtProfile> m_profile;
    std::unique_ptr<CQtUiServices> m_services;
    CPlindoriaApp m_engine;
    std::unique_ptr<CEditorBridge> m_bridge;
    std::unique_ptr<CMainFrame> m_frame;
    QPointer<CResourcePage> m_resourcePage;  // owned by the Resources pane
    QPointer<CDlgExResource> m_swfResources;  // owned by the frame
    CSearchKeyDlg* m_keywordEditor = nullptr;
    std::unique_ptr<CCanvasQtInput> m_canvasInput;  // the canvas's input glue; goes before the frame
    std::unique_ptr<CPlindoriaDoc> m_document;
    std::unique_ptr<ICommandTarget> m_documentTarget;
    std::unique_ptr<CDocumentCommands> m_docCommands;
    std::unique_ptr<ICommandTarget> m_documentChain;  // the document's commands, then the file commands
    std::unique_ptr<ICommandTarget> m_applicationTarget;
    std::vector<std::string> m_recent;
    bool m_started = false;
    bool m_releasePending = false;  // a freeing of the replaced document is scheduled
    QTimer m_keptMemoryTimer;       // gives the shape operations' kept memory back when it fires
    bool m_titlePending = false;
};
