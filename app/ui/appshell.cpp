#include "app/ui/appshell.h"

#include <QCursor>
#include <QGuiApplication>
#include <QApplication>
#include <QDockWidget>
#include <QFileInfo>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <limits>

#include "app/base/command_ids.h"
#include "app/commands/documentcommands.h"
#include "app/base/fileutils.h"
#include "app/base/formatstr.h"
#include "app/ribbon/fontcontrols.h"
#include "app/ribbon/ribbonpreview.h"
#include "app/ribbon/textformatcmd.h"
#include "app/ribbon/ui/fontcombos.h"
#include "app/base/strings.h"
#include "app/commands/ui/commands.h"
#include "app/commands/ui/dlgautofit.h"
#include "app/update/ui/dlgupdate.h"
#include "app/base/ui/languagemanager.h"
#include "app/ui/mainframe.h"
#include "geometry/keptmemory.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/onlinehelp.h"
#include "app/ui/plindoriaview.h"
#include "app/ribbon/ui/ribbonbar.h"
#include "app/ribbon/fontcontrols.h"
#include "app/ribbon/ribbonpreview.h"
#include "app/ui/splashwnd.h"
#include "app/commands/ui/uikitcommands.h"
#include "app/base/ui/uistrings.h"
#include "app/ribbon/ui/fontcombos.h"
#include "text/ui/textfontdlg.h"
#include "app/document/templatefile.h"
#include "library/ui/dlgtemplates.h"
#include "app/base/ui/panecolors.h"
#include "canvas/align.h"
#include "canvas/formatpainter.h"
#include "canvas/toolfactory.h"
#include "canvas/tooltext.h"
#include "export/svgwriter.h"
#include "export/ui/exportpages.h"
#include "export/ui/printdlg.h"
#include "library/ui/respane.h"
#include "editor/tooltable.h"
#include "canvas/ui/canvasqtinput.h"
#include "canvas/ui/designwnd.h"
#include "editor/arrangecmds.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "model/layernames.h"
#include "panels/colorapply.h"
#include "panels/colorscheme.h"
#include "panels/pickermaps.h"
#include "panels/ui/colorspane.h"
#include "panels/ui/effectspage.h"
#include "panels/ui/texteffectsdlg.h"
#include "panels/ui/flatbuttons.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/numdialog.h"
#include "panels/ui/popdialog.h"
#include "panels/ui/propgrid.h"
#include "text/text.h"
#include "timeline/timeline.h"
#include "platform/profile.h"
#include "platform/ui/qtprofile.h"
#include "platform/ui/waitcursor.h"
#include "platform/ui/qtuiservices.h"
#include "platform/uikitcore.h"
#include "platform/uiservices.h"

namespace {

// A recent-file entry longer than this is not a path we wrote.
constexpr size_t kMaxRecentPathBytes = 4096;

// Field i of the document template string (fields separated by "\n").
std::string TemplateField(size_t index) {
    std::vector<std::string> fields = SplitComboText(LoadString(kStrDocumentStrings));
    return index < fields.size() ? std::move(fields[index]) : std::string();
}

std::string FileFilter() {
    return TemplateField(3) + ";;" + Str(kStrAllFilesFilter).toStdString();
}

const CommandEntry<CPlindoriaAppUi> kDocumentCommands[] = {
    {ID_FILE_SAVE, ID_FILE_SAVE, &CPlindoriaAppUi::OnFileSave, nullptr},
    {ID_FILE_SAVE_AS, ID_FILE_SAVE_AS, &CPlindoriaAppUi::OnFileSaveAs, nullptr},
};

const CommandEntry<CPlindoriaAppUi> kApplicationCommands[] = {
    {ID_FILE_NEW, ID_FILE_NEW, &CPlindoriaAppUi::OnFileNew, nullptr},
    {ID_FILE_OPEN, ID_FILE_OPEN, &CPlindoriaAppUi::OnFileOpen, nullptr},
    {ID_FILE_MRU_FIRST, ID_FILE_MRU_LAST, &CPlindoriaAppUi::OnRecentFile, &CPlindoriaAppUi::OnUpdateRecentFile},
    {ID_APP_EXIT, ID_APP_EXIT, &CPlindoriaAppUi::OnAppExit, nullptr},
    {ID_FILE_PRINT_SETUP, ID_FILE_PRINT_SETUP, &CPlindoriaAppUi::OnFilePrintSetup, nullptr},
    {ID_HELP_HOMEPAGE, ID_HELP_HOMEPAGE, &CPlindoriaAppUi::OnHelpPage, nullptr},
    {ID_HELP_QUICKSTART, ID_HELP_QUICKSTART, &CPlindoriaAppUi::OnHelpPage, nullptr},
};

// The text tool while it edits a text in place, else null.
CToolText* EditingTextTool() {
    TShapeEditor* editor = TShapeEditor::GetInstance();
    auto* tool = editor != nullptr ? dynamic_cast<CToolText*>(editor->GetTools().GetAt(kToolText)) : nullptr;
    return tool != nullptr && tool->IsEditing() ? tool : nullptr;
}

// Targets asked in order, as one.
class CTargetChain final : public ICommandTarget {
public:
    explicit CTargetChain(std::vector<ICommandTarget*> targets) : m_targets(std::move(targets)) {}
    bool OnCommand(int id) override {
        for (ICommandTarget* t : m_targets) {
            if (t != nullptr && t->OnCommand(id)) return true;
        }
        return false;
    }
    bool OnUpdateCommand(CCmdUI& ui) override {
        for (ICommandTarget* t : m_targets) {
            if (t != nullptr && t->OnUpdateCommand(ui)) return true;
        }
        return false;
    }
    bool HasCommand(int id) const override {
        for (ICommandTarget* t : m_targets) {
            if (t != nullptr && t->HasCommand(id)) return true;
        }
        return false;
    }

private:
    std::vector<ICommandTarget*> m_targets;  // non-owning
};

}  // namespace

// ---- the editor as the document sees it ----

void CEditorBridge::InitDocument() { m_editor.InitDocument(); }
bool CEditorBridge::IsDocumentOpen() const { return m_editor.IsDocumentOpen(); }
void CEditorBridge::SaveSettings() { m_editor.SaveSettings(); }
void CEditorBridge::InvalidateSelection() { m_editor.InvalidateSelection(); }
void CEditorBridge::InvalidateView() { m_editor.InvalidateView(); }
void CEditorBridge::UpdateView() { m_editor.UpdateView(); }
void CEditorBridge::SetStageSize(int32_t width, int32_t height, bool redraw) {
    m_editor.SetStageSize(width, height, redraw);
}
void CEditorBridge::SetBackgroundColor(int32_t colour, bool redraw) {
    m_editor.SetBackgroundColor(static_cast<COLORREF>(colour), redraw);
}
void CEditorBridge::SwitchTool(int32_t tool) { m_editor.SwitchTool(tool); }
void CEditorBridge::CenterStage() { m_editor.CenterStage(); }
void CEditorBridge::ShowStageBorder(bool show) { m_editor.ShowStageBorder(show); }
void CEditorBridge::SetOnionSkin(int32_t mode) { m_editor.SetOnionSkin(mode); }
TCommands& CEditorBridge::GetCommands() { return m_editor.GetCommands(); }

kepCharacterList* CEditorBridge::GetFrameCharacters() {
    return IsDocumentOpen() ? &m_editor.GetFrameCharacters() : nullptr;
}

// ---- start-up and shutdown ----

CPlindoriaAppUi::CPlindoriaAppUi() {
    // The shape operations' kept memory goes once no command has run for a while: a quick run of
    // commands (a merge undone and done again) reuses it warm. A timer of this object: it never
    // fires after the shell is gone.
    m_keptMemoryTimer.setSingleShot(true);
    m_keptMemoryTimer.setInterval(2000);
    connect(&m_keptMemoryTimer, &QTimer::timeout, this, [] { v2::ReleaseKeptShapeMemory(); });
}

CPlindoriaAppUi::~CPlindoriaAppUi() { ExitInstance(); }

TShapeEditor& CPlindoriaAppUi::Editor() const { return *TShapeEditor::GetInstance(); }

bool CPlindoriaAppUi::InitInstance(const QString& fileArgument) {
    m_started = true;
    // 1. The settings file of company "Orvessa", profile "Zarvek Plindoria".
    m_profile = std::make_unique<CQtProfile>();
    SetProfile(m_profile.get());
    if (!HasUiServices()) {
        m_services = std::make_unique<CQtUiServices>();
        // The engine's texts in its message boxes and file dialogs, in the language in effect.
        m_services->SetTextLookup([](const std::string& text) { return TrText(text); });
        SetUiServices(m_services.get());
    }
    // 2. The recent-file list of 10 entries.
    LoadRecentFileList();
    //    The file dialogs open in the document's folder, else in the one last used.
    GetUiServices().SetDocumentFolderSource([this] {
        const std::string path = m_document ? m_document->GetPathName() : std::string();
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos) return std::string();
        return slash == 0 ? std::string("/") : path.substr(0, slash);
    });
    if (const auto last = GetProfile().ReadString(kFileDialogSection, kLastFolderEntry);
        last && !last->empty() && last->front() == '/' && last->size() <= kMaxRecentPathBytes &&
        last->find('\0') == std::string::npos)
        GetUiServices().SetLastFolder(*last);
    // 3. The user-interface language: the remembered one, else the system's, else English.
    CLanguageManager::GetInstance().InitStartupLanguage(DefaultLanguageFolders());
    // 4. The ten layer-type names in the language in effect.
    std::array<std::string, kLayerTypeNameCount> names;
    for (int i = 0; i < kLayerTypeNameCount; ++i) names[static_cast<size_t>(i)] = Str(kFirstLayerTypeName + i).toStdString();
    LoadLayerTypeNames(names);
    // 5. The named subjects, "Select" first.
    if (CMySubjectManager::GetExisting() == nullptr) RegisterStandardSubjects(*CMySubjectManager::GetInstance());
    // The object types, hooks and tools of the engine were installed by main() (RegisterEngine).
    // 6. Common controls: nothing to do with Qt widgets.
    // 7. The framework's start-up and OLE: nothing to do here.
    // 8. Context-menu and tooltip managers: Qt's own. The icons of the commands come from the
    // desktop's icon theme, with the one the program ships with standing in.
    InstallFallbackIconTheme();
    // 9. Control containers: not used.
    // 10. The font catalogue. The text tool's remembered style takes its catalogue font into
    //     each document's library as the tool reads its settings.
    m_engine.ScanFontFolder();
    CToolText::Services().settingsRead = [this](const std::u16string& face, bool bold, bool italic) {
        m_engine.LoadFont(face, bold, italic);
    };
    // 11. GDI+: not used; pictures go through the codec glue.
    // 12. The colour-scheme catalogue of the Colors pane; a missing or damaged file leaves it
    //     empty (the pane then offers nothing), without a message.
    ColorSchemeLibrary::Create()->Load(GetAppFolder() + "/Effects/color.scheme");
    //     The user's custom colours of the swatch palette, from the profile.
    LoadCustomColors(GetProfile());
    // 13. The document, its frame and view.
    TShapeEditor& editor = Editor();
    InstallHistoryReporting();
    // The ribbon's font state and command previewer, bound to this editor, before the ribbon
    // that uses them; deleted once, at shutdown.
    CZvFontHolder::Create(editor);
    CZvCmdPreViewer::Hooks previewHooks;
    previewHooks.makeRotate = [&editor](int32_t degrees) { return MakeRotateCommand(editor, degrees); };
    previewHooks.makeOpacity = [&editor](int32_t percent) { return MakeOpacityCommand(editor, percent); };
    previewHooks.makeAutoFit = [this](int32_t padding) -> TCommandPtr {
        DocSettings* settings = m_document ? m_document->GetSettings() : nullptr;
        if (settings == nullptr) return nullptr;
        auto cmd = std::make_unique<CCmdMovieAutoSize>(*settings, padding);
        if (!cmd->Execute()) return nullptr;
        return cmd;
    };
    // The canvas's coalesced deferred update (the canvas input is made with the frame below).
    previewHooks.postDeferredUpdate = [this, &editor] {
        if (m_canvasInput)
            m_canvasInput->PostDeferredUpdate();
        else
            editor.InvalidateView();
    };
    CZvCmdPreViewer::Create(editor, std::move(previewHooks));
    m_bridge = std::make_unique<CEditorBridge>(editor);
    m_frame = std::make_unique<CMainFrame>(editor);
    m_frame->GetRibbonBar()->FillFaceList(m_engine.faceNames);
    // The Font command's dialog: the selection's format as the text tool reports it, the
    // program's fonts and the system's families.
    m_frame->SetTextFontContext([this, &editor] {
        CTextFontDlg::Context context;
        context.editor = &editor;
        context.fontLibrary = m_engine.fontLibrary.get();
        context.catalogueFaces = m_engine.faceNames;
        context.systemFamilies = CZvFontFaceComboBox::SystemFamilies();
        context.loadStyle = [this](const std::u16string& face, bool bold, bool italic) {
            m_engine.LoadFont(face, bold, italic);
        };
        context.previewRenderer = &CTextFontDlg::FacePreview;
        if (auto* tool = dynamic_cast<CToolText*>(editor.GetTools().GetAt(kToolText)))
            context.mask = tool->GetSelectionCharFormat(context.format);
        // A text edited in place takes the dialog's format on its selected characters, the way
        // the Format tab's controls give it theirs.
        if (EditingTextTool() != nullptr)
            context.applyToEdit = [](const TECharFormat& format, uint32_t mask) {
                CZvFontHolder* holder = CZvFontHolder::Existing();
                return holder != nullptr && holder->FormatEditedText(format, mask);
            };
        return context;
    });
    // The Colors pane's page in place of the frame's placeholder.
    if (QDockWidget* colors = m_frame->ColorsPane()) {
        QWidget* placeholder = colors->widget();
        colors->setWidget(new CColorProperBar(colors));
        delete placeholder;
    }
    // The Resources pane's page in place of the frame's placeholder, repainted with the look.
    if (QDockWidget* resources = m_frame->ResourcesPane()) {
        QWidget* placeholder = resources->widget();
        m_resourcePage = new CResourcePage(CResourcePage::DefaultFolder(), resources);
        // A previewed or replacing element takes the format of the shape clip it stands in for.
        m_resourcePage->Placement().GetHooks().captureFormat = &CaptureResourceFormat;
        resources->setWidget(m_resourcePage);
        delete placeholder;
        CResourcePage* page = m_resourcePage;
        QObject::connect(m_frame.get(), &CMainFrame::lookChanged, page, [page] {
            QPalette pal = page->palette();
            pal.setColor(QPalette::Window, CPaneColors::GetInstance().Color(2));
            page->setPalette(pal);
            page->List()->SetBackgroundColor(CPaneColors::GetInstance().GetColor(2), false);
            page->update();
            page->List()->viewport()->update();
        });
    }
    // The Effects pane's page in place of the frame's placeholder; it follows the selection from
    // the start, then the application's activation.
    if (QDockWidget* effects = m_frame->EffectsPane()) {
        QWidget* placeholder = effects->widget();
        // In a window shorter than its rows (the smallest main window is) the page scrolls.
        auto* scroll = new QScrollArea(effects);
        scroll->setObjectName(QStringLiteral("EffectsScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        auto* page = new CPropEffctPage(scroll);
        page->setMinimumHeight(page->sizeHint().height());
        scroll->setWidget(page);
        effects->setWidget(scroll);
        delete placeholder;
        CEffectsPopDialog::Hooks hooks;
        hooks.refreshCanvas = [this, &editor] {
            if (m_canvasInput) m_canvasInput->PostDeferredUpdate();
            else editor.InvalidateView();
        };
        page->SetPopupHooks(std::move(hooks));
        // The text row runs the Text Effect pop-up beside it (not while a preview shows).
        page->SetTextEffectsOpener([this, &editor](const QRect& row) {
            if (m_frame == nullptr || editor.IsPreviewRunning()) return;
            CTextEffectsDlg popup(editor, m_frame.get(), [this, &editor] {
                if (m_canvasInput) m_canvasInput->PostDeferredUpdate();
                else editor.InvalidateView();
            });
            if (!popup.Init()) return;
            popup.Run(row, PopupSide::kRight);
        });
        page->SetActive(true);
    }
    // The splash while the rest is built (none without its picture).
    CSplashWnd::GetInstance().Show(m_frame.get());
    editor.SetClientSize(m_frame->View()->DesignWnd()->viewport()->width(),
                         m_frame->View()->DesignWnd()->viewport()->height());
    m_frame->View()->DesignWnd()->SetEditor(&editor);
    // The canvas's input: its keys, menus, drops and commands, first in the frame's routing.
    m_canvasInput = std::make_unique<CCanvasQtInput>(*m_frame->View()->DesignWnd(), editor, *this);
    m_canvasInput->SetCommandRouter([this](int id) { return m_frame != nullptr && m_frame->RouteCommand(id); });
    // While a text is edited in place, the file, print and help keys still act (and Duplicate,
    // which copies and pastes the text's selection then), as do F10 and F6; the text takes every
    // other key.
    {
        QList<QKeySequence> kept;
        for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT1, ID_APP_EXIT,
                       ID_HELP_ONLINE, ID_EDIT_DUPLICATE})
            kept += KeysOfCommand(id).keys;
        // The keyboard's ways out of the canvas: the application menu and the next or previous part.
        kept += {QKeySequence(Qt::Key_F10), QKeySequence(Qt::Key_F6), QKeySequence(Qt::SHIFT | Qt::Key_F6)};
        m_canvasInput->SetKeysKeptWhileEditing(std::move(kept));
    }
    m_canvasInput->SetOpenDocument([this](const std::string& path) { return OpenDocumentFile(path); });
    // Resource drags carry a token of the Resources pane's registry.
    m_canvasInput->SetResourceResolver([this](uint64_t token) -> const kepObj* {
        return m_resourcePage != nullptr ? m_resourcePage->Registry().Resolve(token) : nullptr;
    });
    m_frame->SetCanvasTarget(m_canvasInput.get());
    // A press on the canvas that closes a pop-up reaches no tool.
    CPopDialog::SetOutsidePressHook(*m_frame, [this](QWidget* target) {
        if (m_frame == nullptr || m_canvasInput == nullptr) return;
        QWidget* canvas = m_frame->View()->DesignWnd();
        for (QWidget* w = target; w != nullptr; w = w->parentWidget())
            if (w == canvas) {
                m_canvasInput->Input().SetSwallowPress(true);
                return;
            }
    });
    m_document = std::make_unique<CPlindoriaDoc>(*m_bridge, *this);
    using CShellTarget = CTableCommandTarget<CPlindoriaAppUi>;
    m_documentTarget = std::make_unique<CShellTarget>(*this, kDocumentCommands, std::size(kDocumentCommands));
    m_applicationTarget = std::make_unique<CShellTarget>(*this, kApplicationCommands, std::size(kApplicationCommands));
    m_docCommands = std::make_unique<CDocumentCommands>(
        editor, *this, [this] { return m_document ? m_document->GetSettings() : nullptr; });
    InstallDocumentCommandHooks();
    m_documentChain = std::make_unique<CTargetChain>(
        std::vector<ICommandTarget*>{&m_docCommands->Target(), m_documentTarget.get()});
    m_frame->SetDocumentTarget(m_documentChain.get());
    m_frame->SetApplicationTarget(m_applicationTarget.get());
    m_frame->SetCloseGuard([this] { return SaveModified(); });
    RegisterUiKitCommands(&m_frame->Commands());
    RefreshRecentMenu();
    // 14. The first document: the named file, or a new one. A file that cannot be read has
    //     shown why; the program goes on with a new document and leaves the file alone.
    bool opened = false;
    if (!fileArgument.isEmpty()) {
        const std::string path = QFileInfo(fileArgument).absoluteFilePath().toStdString();
        opened = m_document->OnOpenDocument(path);
        if (opened) AddToRecentFileList(path);
    }
    if (!opened && !m_document->OnNewDocument()) return false;
    UpdateFrameTitle(true);
    // 15. The stored placement ("MainWnd"); maximised at the very first start.
    m_frame->RestorePlacement();
    // 16. The stage in the middle, painted at once (and kept there when a window manager gives
    //     the window its final size later).
    m_frame->View()->DesignWnd()->CenterStage();
    editor.InvalidateView();
    // 17. The automatic update check comes with its own window.
    InstallUpdateCheck(m_frame.get());
    // 18. The template chooser, for a new document, when it is there and wanted.
    if (fileArgument.isEmpty() && GetProfile().GetInt(kTemplatesSection, kShowAtStartupEntry, 1) != 0 &&
        m_frame->HasRoute(ID_FILE_NEW_FROM_TEMPLATE)) {
        QTimer::singleShot(0, m_frame.get(), [this] {
            if (m_frame) m_frame->RouteCommand(ID_FILE_NEW_FROM_TEMPLATE);
        });
    }
    // 19. The splash fades out.
    CSplashWnd::GetInstance().FadeOut();
    CSplashWnd::Release();
    m_frame->Commands().ScheduleUpdate();
    return true;
}

int CPlindoriaAppUi::ExitInstance() {
    if (!m_started) return 0;
    m_started = false;
    // Previews still in effect are taken back while the document they changed is there; then the
    // document's commands go. The holders themselves live on to their own step below.
    if (QDockWidget* colors = m_frame ? m_frame->ColorsPane() : nullptr)
        if (auto* bar = dynamic_cast<CColorProperBar*>(colors->widget())) bar->Page()->Preview().End();
    if (CZvCmdPreViewer* previewer = CZvCmdPreViewer::Existing()) previewer->CancelAll();
    if (CZvFontHolder* holder = CZvFontHolder::Existing()) holder->CancelPreview();
    if (m_frame) m_frame->SetDocumentTarget(nullptr);
    m_documentChain.reset();
    m_docCommands.reset();
    // The document closes first (its clearing saves the editor's settings), then the frame.
    if (m_document) {
        m_document->OnCloseDocument();
        m_document->DeleteContents();
        m_document.reset();
    }
    if (m_frame) CPopDialog::SetOutsidePressHook(*m_frame, {});
    if (m_frame) {
        m_frame->SetCanvasTarget(nullptr);
        m_canvasInput.reset();
        m_frame->View()->DesignWnd()->SetEditor(nullptr);
        m_frame.reset();
    }
    m_documentTarget.reset();
    m_applicationTarget.reset();
    m_bridge.reset();
    // The ribbon's font state and command previewer (their step of the closing order, moved before
    // the editor they are bound to; nothing is left to preview), then the editor.
    CZvFontHolder::Release();
    CZvCmdPreViewer::Release();
    TShapeEditor::ReleaseInstance();
    // 1. The layer-type names go back to English.
    LoadLayerTypeNames(EnglishLayerTypeNames());
    // 2. The font catalogue (the ribbon's loader of its style files went with the font state).
    CToolText::Services().settingsRead = nullptr;
    m_engine.ExitInstance();
    // 3. GDI+: none. 4. The colour-scheme catalogue. 5. The update manager: none here.
    ColorSchemeLibrary::Destroy();
    CDlgColorSwatch::DestroyInstance();
    // 6. The subjects.
    CMySubjectManager::ReleaseInstance();
    // 7. The pane colours.
    CPaneColors::DestroyInstance();
    // 8. The ribbon font state and previewer: released with the editor above.
    // 9. The language manager.
    CLanguageManager::DestroyInstance();
    SaveRecentFileList();
    if (m_profile && !GetUiServices().LastFolder().empty())
        GetProfile().WriteString(kFileDialogSection, kLastFolderEntry, GetUiServices().LastFolder());
    GetUiServices().SetDocumentFolderSource(nullptr);
    if (m_services) {
        SetUiServices(nullptr);
        m_services.reset();
    }
    if (m_profile) {
        m_profile->Sync();
        SetProfile(nullptr);
        m_profile.reset();
    }
    return 0;
}

void CPlindoriaAppUi::InstallHistoryReporting() {
    TCommands& history = Editor().GetCommands();
    // The names and the message in the language in effect; a translated format whose conversions
    // are not the English text's is not used.
    history.SetStringLookup([](uint32_t id) -> std::string {
        if (id > static_cast<uint32_t>(std::numeric_limits<int>::max())) return {};
        const std::string english = LoadString(static_cast<int>(id));
        const std::string translated = Str(static_cast<int>(id)).toStdString();
        if (translated.empty() || ParseFormatConversions(translated) != ParseFormatConversions(english))
            return english;
        return translated;
    });
    history.SetFatalErrorReporter(
        [](const std::string& message) { ShowMessageBox(MB_OK | MB_ICONERROR, QString::fromStdString(message)); });
    // The log goes where the program writes its other files (the user's resource packages).
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) history.SetDataFolder(data.toStdString());
}

// ---- the document's windows ----

void CPlindoriaAppUi::ShowMessage(uint32_t stringId, const std::string& argument, Icon icon) {
    const std::string text = FormatOneArgument(Str(static_cast<int>(stringId)).toStdString(), argument);
    ShowMessageBox(MB_OK | (icon == Icon::kError ? MB_ICONERROR : MB_ICONWARNING), QString::fromStdString(text));
}

void CPlindoriaAppUi::BeginWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void CPlindoriaAppUi::EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }

void CPlindoriaAppUi::UpdateFrameTitle(bool now) {
    if (!m_frame || !m_document) return;
    if (now) {
        m_titlePending = false;
        m_frame->SetDocumentTitle(m_document->GetPathName(), m_document->GetTitle(), m_document->IsModified());
        return;
    }
    if (m_titlePending) return;
    m_titlePending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_titlePending) UpdateFrameTitle(true);
    });
}

void CPlindoriaAppUi::ReleaseWhenIdle() {
    // The document a new or opened one replaced is freed once the event loop is idle again, after
    // the new one is shown (a timer of this object: none fires after the shell is gone).
    if (m_releasePending) return;
    m_releasePending = true;
    QTimer::singleShot(0, this, [this] {
        m_releasePending = false;
        if (m_document) m_document->ReleaseReplacedDocument();
    });
}

void CPlindoriaAppUi::ReleaseKeptMemoryWhenIdle() { m_keptMemoryTimer.start(); }

void CPlindoriaAppUi::InitCanvasView() {
    if (!m_frame) return;
    CDesignWnd* canvas = m_frame->View()->DesignWnd();
    if (canvas->Editor() != &Editor()) canvas->SetEditor(&Editor());
    canvas->InitView();
}

// ---- file commands ----

void CPlindoriaAppUi::CommitTextEdit() {
    if (!m_started) return;
    if (CToolText* tool = CurrentTextTool()) tool->CommitIfEditing();
}

bool CPlindoriaAppUi::SaveModified() {
    // Text typed into a running edit counts: the question is asked about what the user sees.
    CommitTextEdit();
    if (!m_document || !m_document->IsModified()) return true;
    const std::string name =
        m_document->GetPathName().empty() ? Str(kStrUntitled).toStdString() : m_document->GetPathName();
    const int answer = MessageBoxResF(MB_YESNOCANCEL | MB_ICONWARNING, kStrSavePrompt, name);
    if (answer == IDYES) return DoSave(false);
    return answer == IDNO;
}

bool CPlindoriaAppUi::DoSave(bool replace) {
    if (!m_document) return false;
    CommitTextEdit();
    std::string path = m_document->GetPathName();
    if (replace || path.empty()) {
        // A document without a file proposes its name (a template's, or "Untitled"); the services
        // place it in the folder the dialogs open in.
        const std::string initial = path.empty() ? m_document->ProposedName() + TemplateField(4) : path;
        path = GetUiServices().GetSaveFileName(Str(kStrSaveAsCaption).toStdString(), FileFilter(), initial);
        if (path.empty()) return false;
        if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += TemplateField(4);
    }
    if (!m_document->OnSaveDocument(path)) return false;
    m_document->SetPathName(path);
    AddToRecentFileList(path);
    UpdateFrameTitle(true);
    return true;
}

bool CPlindoriaAppUi::OpenDocumentFile(const std::string& path) {
    if (!m_document || !SaveModified()) return false;
    if (!m_document->OnOpenDocument(path)) return false;
    AddToRecentFileList(path);
    UpdateFrameTitle(true);
    return true;
}

void CPlindoriaAppUi::OnFileNew(int) {
    if (!m_document || !SaveModified()) return;
    m_document->OnNewDocument();
    UpdateFrameTitle(true);
}

void CPlindoriaAppUi::OnFileOpen(int) {
    const std::string initial = m_document ? m_document->GetPathName() : std::string();
    const std::string path = GetUiServices().GetOpenFileName(Str(kStrOpenCaption).toStdString(), FileFilter(), initial);
    if (!path.empty()) OpenDocumentFile(path);
}

void CPlindoriaAppUi::OnFileSave(int) { DoSave(false); }

void CPlindoriaAppUi::OnFileSaveAs(int) { DoSave(true); }

void CPlindoriaAppUi::OnRecentFile(int id) {
    const size_t index = static_cast<size_t>(id - ID_FILE_MRU_FIRST);
    if (index >= m_recent.size()) return;
    const std::string path = m_recent[index];
    if (!m_document || !SaveModified()) return;
    if (!m_document->OnOpenDocument(path)) {
        // A file that cannot be opened any more leaves the list.
        m_recent.erase(m_recent.begin() + static_cast<std::ptrdiff_t>(index));
        SaveRecentFileList();
        RefreshRecentMenu();
        return;
    }
    AddToRecentFileList(path);
    UpdateFrameTitle(true);
}

void CPlindoriaAppUi::OnUpdateRecentFile(CCmdUI& ui) {
    ui.Enable(static_cast<size_t>(ui.Id() - ID_FILE_MRU_FIRST) < m_recent.size());
}

void CPlindoriaAppUi::OnAppExit(int) {
    if (m_frame) m_frame->close();
}

void CPlindoriaAppUi::OnFilePrintSetup(int) { PrintSetup(); }

void CPlindoriaAppUi::OnHelpPage(int id) {
    OpenUrlThroughServices(Str(id == ID_HELP_HOMEPAGE ? kStrHomePageUrl : kStrQuickStartUrl));
}

// ---- the document's commands ----

CResourcePage* CPlindoriaAppUi::ResourcePage() const { return m_resourcePage; }
CDlgExResource* CPlindoriaAppUi::SwfResources() const { return m_swfResources; }

void CPlindoriaAppUi::InstallDocumentCommandHooks() {
    CDocumentCommands::Hooks& hooks = m_docCommands->GetHooks();
    hooks.align = [](const kepCharacterList& selection, int32_t operation) {
        return AlignObjects(selection, operation);
    };
    hooks.askNumber = [this](const NumberQuestion& q) {
        return CNumDialog::Ask(q.stringId, q.low, q.high, q.initial, m_frame.get(), QString::fromUtf8(q.text));
    };
    // A value typed into one of the program's edits is taken before Undo.
    hooks.commitFocusedEdit = [] { CommitFocusedSmartEdit(); };
    hooks.windows[ID_VIEW_GRIDSETTING] = [this] {
        CPropGrid dialog(Editor(), m_frame.get());
        dialog.exec();
    };
    hooks.askAutoFitPadding = [this](DocSettings&) -> std::optional<int32_t> {
        const std::optional<int> padding = RunAutoFitDialog(m_frame.get());
        if (!padding) return std::nullopt;
        return static_cast<int32_t>(*padding);
    };
    hooks.focusCanvas = [this] {
        if (m_frame) m_frame->View()->DesignWnd()->setFocus();
    };
    hooks.proposedName = [this] { return m_document ? m_document->ProposedName() : std::string(); };
    hooks.writeSvg = [this](DocSettings& settings, const std::string& path) {
        CommitTextEdit();
        const CQtWaitCursor wait;
        SvgWriter writer(&settings, path);
        if (!writer.Write()) {
            ShowMessage(kStrSaveFailed, path, Icon::kError);
            return false;
        }
        if (writer.EffectsLeftOut() > 0) ShowMessage(kStrEffectsLeftOutOfSvg, path, Icon::kWarning);
        if (writer.PartsLeftOut()) ShowMessage(kStrPartsLeftOutOfSvg, path, Icon::kWarning);
        return true;
    };
    // The user's SWF resources: one window, made on first use and shown again later.
    hooks.windows[ID_RESOURCE_SWFRESOURCE] = [this] {
        if (!m_frame || m_resourcePage == nullptr) return;
        if (m_swfResources == nullptr)
            m_swfResources = new CDlgExResource(CDlgExResource::UserFolder(), &m_resourcePage->Registry(),
                                                &m_resourcePage->Placement(), m_frame.get());
        m_swfResources->show();
        m_swfResources->raise();
        // The keyboard goes to the window (without a window manager nothing else gives it), so
        // that Esc closes it.
        m_swfResources->activateWindow();
    };
    // The keyword editor, modal.
    hooks.windows[ID_RESOURCE_KEYWORDS] = [this] {
        if (!m_frame || m_resourcePage == nullptr) return;
        CSearchKeyDlg dialog(&m_resourcePage->Registry(), &m_resourcePage->Placement(), m_frame.get());
        m_keywordEditor = &dialog;
        dialog.exec();
        m_keywordEditor = nullptr;
    };
    // The export, mail and print windows, on the current canvas size.
    hooks.windows[ID_FILE_EXPORTLOGO] = [this] {
        if (!m_document || !m_document->GetSettings()) return;
        CommitTextEdit();
        const DocSettings& s = *m_document->GetSettings();
        CDlgExport dialog(s.canvasWidth, s.canvasHeight, m_frame.get());
        dialog.exec();
    };
    hooks.windows[ID_FILE_EMAIL] = [this] {
        if (!m_document || !m_document->GetSettings()) return;
        CommitTextEdit();
        const DocSettings& s = *m_document->GetSettings();
        CSendMailDlg dialog(s.canvasWidth, s.canvasHeight, m_frame.get());
        dialog.exec();
    };
    hooks.windows[ID_FILE_PAGE_SETUP] = [this] {
        if (!m_document || !m_document->GetSettings()) return;
        CommitTextEdit();
        CDlgPrint::Run(*m_document, &m_document->GetPrintSettings(), m_frame.get());
    };
    hooks.windows[ID_FILE_PRINT1] = [this] {
        if (!m_document) return;
        CommitTextEdit();
        PrintDocument(*m_document);
    };
    // New From Template: the chooser, then the save prompt, then the template as a new, untitled
    // and modified document.
    hooks.windows[ID_FILE_NEW_FROM_TEMPLATE] = [this] {
        if (!m_document) return;
        std::string chosen;
        {
            CDlgTemplates chooser(TemplatesFolder(), m_frame.get());
            if (chooser.exec() != QDialog::Accepted) return;
            chosen = chooser.ChosenPath();
        }
        if (chosen.empty() || !SaveModified()) return;
        if (m_document->NewFromTemplate(chosen)) UpdateFrameTitle(true);
    };
    hooks.resetDocument = [this] {
        if (!m_document || !SaveModified() || !m_document->OnNewDocument()) return false;
        UpdateFrameTitle(true);
        return true;
    };
    // The preset commands commit the ribbon's preview: one previewer for both.
    hooks.previewer = []() -> CZvCmdPreViewer& { return CZvCmdPreViewer::GetInstance(); };
    // The font commands apply the font controls' values through the text-format command, with
    // the catalogue's fonts.
    CZvFontHolder::Hooks& fontHooks = CZvFontHolder::GetInstance().GetHooks();
    fontHooks.loadStyleFont = [this](const std::u16string& face, bool bold, bool italic) {
        m_engine.LoadFont(face, bold, italic);
    };
    fontHooks.makeFormatCommand = [this](const TECharFormat& now, const TECharFormat& old, uint32_t mask) {
        TShapeEditor* editor = TShapeEditor::GetInstance();
        if (editor == nullptr) return TCommandPtr();
        return MakeTextFormatCommand(*editor, m_engine.fontLibrary.get(), &now, &old, mask);
    };
    // While the text tool edits, the controls show and change the characters of the edit (the
    // holder then builds no text-format command).
    fontHooks.editedTextFormat = [](TECharFormat& format, uint32_t& mask) {
        CToolText* tool = EditingTextTool();
        if (tool == nullptr) return false;
        mask = tool->GetSelectionCharFormat(format);
        return true;
    };
    fontHooks.formatEditedText = [this](const TECharFormat& format, uint32_t mask) {
        CToolText* tool = EditingTextTool();
        if (tool == nullptr) return false;
        // A catalogue face draws with its own outlines from the first character; the font joins
        // the document's library within the edit, so its commit keeps it or it goes again.
        if ((mask & kTEMaskFace) != 0) m_engine.LoadFont(format.face, format.bold == 1, format.italic == 1);
        return tool->ApplyCharFormat(format, mask);
    };
    hooks.fontEnabled = [] { return CZvFontHolder::GetInstance().IsEnabled(); };
    hooks.fontBold = [] { return CZvFontHolder::GetInstance().IsBold() != 0; };
    hooks.fontItalic = [] { return CZvFontHolder::GetInstance().IsItalic() != 0; };
    hooks.applyFont = [this](int id) {
        CZvFontHolder& holder = CZvFontHolder::GetInstance();
        switch (id) {
        case ID_COMBO_FONT: holder.ApplyFace(holder.Faces().Selected()); break;
        case ID_COMBO_FONTSIZE: {
            CZvFontSizeComboBox* combo = m_frame ? m_frame->GetRibbonBar()->SizeCombo() : nullptr;
            if (combo != nullptr && combo->TypedSize() > 0) holder.ApplySize(combo->TypedSize());
            break;
        }
        case ID_FONT_BOLD: holder.ApplyBold(holder.IsBold() == 0); break;
        case ID_FONT_ITALIC: holder.ApplyItalic(holder.IsItalic() == 0); break;
        case ID_FONT_LETTERSPACE: {
            DropItemTable& table = holder.LetterSpace();
            if (table.selected < 0 || static_cast<size_t>(table.selected) >= table.items.size()) break;
            DropItem& item = table.items[static_cast<size_t>(table.selected)];
            if (item.isMore) {
                // "More..." asks for the spacing first; Cancel ends the apply.
                const std::optional<int32_t> points = CNumDialog::Ask(
                    kStrLetterSpaceSetting, kMinLetterSpace, kMaxLetterSpace, item.value, m_frame.get(),
                    QString::fromUtf8(kLetterSpaceSettingText));
                if (!points) break;
                item.value = *points;
            }
            holder.ApplyLetterSpace(item.value);
            break;
        }
        default: break;
        }
    };
}

// ---- recent files ----

void CPlindoriaAppUi::LoadRecentFileList() {
    m_recent.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const auto entry = GetProfile().ReadString(kRecentFileSection, "File" + std::to_string(i));
        if (!entry || entry->empty() || entry->size() > kMaxRecentPathBytes) continue;
        if (entry->find('\0') != std::string::npos) continue;
        if (std::find(m_recent.begin(), m_recent.end(), *entry) == m_recent.end()) m_recent.push_back(*entry);
    }
}

void CPlindoriaAppUi::SaveRecentFileList() {
    if (!m_profile) return;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const size_t index = static_cast<size_t>(i - 1);
        const std::string key = "File" + std::to_string(i);
        if (index < m_recent.size()) {
            GetProfile().WriteString(kRecentFileSection, key, m_recent[index]);
        } else if (GetProfile().ReadString(kRecentFileSection, key)) {
            GetProfile().WriteString(kRecentFileSection, key, "");
        }
    }
}

void CPlindoriaAppUi::AddToRecentFileList(const std::string& path) {
    if (path.empty() || path.size() > kMaxRecentPathBytes) return;
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), path), m_recent.end());
    m_recent.insert(m_recent.begin(), path);
    if (m_recent.size() > static_cast<size_t>(kRecentFileCount)) m_recent.resize(kRecentFileCount);
    SaveRecentFileList();
    RefreshRecentMenu();
}

void CPlindoriaAppUi::RefreshRecentMenu() {
    if (!m_frame) return;
    std::vector<QString> paths;
    for (const auto& p : m_recent) paths.push_back(QString::fromStdString(p));
    m_frame->GetRibbonBar()->SetRecentFiles(paths);
}
