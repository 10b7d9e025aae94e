// The user-interface language in the real program, offscreen. The program's own "Languages"
// folder comes with the build, so the Languages button offers English from the first start; a
// language file in the user's folder is offered beside it, a pick there is remembered and the next
// start shows the language everywhere, the canvas's context menus and the template chooser
// included. With a language whose dictionary marks every text of the string table, every window,
// dialog, pane, menu, context menu and tooltip shows marked texts only: no visible text is left
// outside the language's lookup.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/modal_watchdog.h"
#include "../support/ui_services_double.h"
#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/base/strings.h"
#include "app/base/ui/dlgprogress.h"
#include "app/base/ui/languagemanager.h"
#include "app/base/ui/uistrings.h"
#include "app/base/languages.h"
#include "app/commands/ui/commands.h"
#include "app/commands/documentcommands.h"
#include "app/ribbon/ui/fontcombos.h"
#include "app/update/ui/dlgupdate.h"
#include "app/update/ui/dlgupdatesettings.h"
#include "canvas/tool.h"
#include "canvas/ui/canvasqtinput.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "library/ui/dlgtemplates.h"
#include "library/ui/respane.h"
#include "model/library.h"
#include "panels/ui/coloradvanced.h"
#include "panels/ui/colorspane.h"
#include "panels/ui/effectpopups.h"
#include "panels/ui/effectspage.h"
#include "panels/ui/flatbuttons.h"
#include "text/ui/fontlistbox.h"
#include "panels/ui/gradientcustomdlg.h"
#include "panels/ui/popdialog.h"
#include "platform/ui/qtprofile.h"
#include "platform/ui/qtuiservices.h"
#include "shell_fixture.h"
#include "text/paragraph.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/mcobj.h"

namespace {

constexpr uint16_t kGerman = 0x407;
constexpr int kCatHelp = 4002;

// A dictionary text as a language file writes it.
std::string EscapeDictText(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

class LanguageProgramTest : public ProgramOnHomeTest {
protected:
    void SetUp() override {
        ProgramOnHomeTest::SetUp();
        // The program's folder as the build leaves it: its Languages folder, templates and packages.
        const std::filesystem::path program(PLINDORIA_PROGRAM);
        SetAppFolder(program.parent_path().string());
        // The user's folder (the data folder's own comes first).
        const std::vector<std::string> folders = DefaultLanguageFolders();
        ASSERT_EQ(folders.size(), 2u);
        userFolder = folders[1];
        std::filesystem::remove_all(userFolder);
    }
    void TearDown() override {
        ProgramOnHomeTest::TearDown();
        if (!userFolder.empty()) std::filesystem::remove_all(userFolder);
        SetAppFolder(std::string());
    }

    // A language file of the user's, offered beside the program's own.
    void WriteLanguage(const std::string& name, uint16_t langId,
                       const std::vector<std::pair<std::string, std::string>>& dictionary) {
        std::filesystem::create_directories(userFolder);
        std::ofstream out(userFolder + "/" + name + ".ini", std::ios::binary);
        out << "[main]\nenabled=1\nlangid=" << langId << "\n[dict]\n";
        for (const auto& [source, translation] : dictionary)
            out << EscapeDictText(source) << '=' << EscapeDictText(translation) << '\n';
    }

    void Restart() {
        if (shell) shell->ExitInstance();
        shell.reset();
        Start();
    }

    // The languages the Languages button's menu offers, as it shows them.
    QMenu* LanguageMenu() {
        QToolButton* button = ribbon->Button(kCatHelp, ID_LANGUAGE_BUTTON);
        EXPECT_NE(button, nullptr);
        if (button == nullptr) return nullptr;
        EXPECT_TRUE(button->isEnabled());
        QMenu* menu = button->menu();
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) emit menu->aboutToShow();
        return menu;
    }

    // A blue square on the canvas, selected.
    kepCharacterKey* SelectSquare() {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(0, 0, 255, 255);
        s->MakeRect(RECT{0, 0, 1000, 1000}, std::move(fill),
                    std::make_unique<kepLineStyle>(60, kepColor(9, 9, 9, 255)));
        kepObj* square = Library()->Add(std::make_unique<kepMCObj>(std::move(s)));
        kepCharacterKey* key =
            Clip()->AddInstance(square, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 2000, 2000), kepCxform(), 0, nullptr);
        Editor().UnselectAll();
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
        return key;
    }

    // A one-line text, selected.
    void SelectText() {
        kepText* text = static_cast<kepText*>(Library()->Add(std::make_unique<kepText>()));
        TECharFormat f;
        f.face = u"DejaVu Sans";
        f.size = 480;
        text->paragraphs.push_back(std::make_unique<CParagraph>(&text->GetEditor(), 1, 0, 0, 0, 0, 0));
        text->paragraphs.back()->AppendRun(std::make_unique<TERun>(f, u"Logo"));
        text->UpdateLayout();
        text->UpdateRecords();
        kepCharacterKey* key =
            Clip()->AddInstance(text, kepMatrix(1.0f, 1.0f, 0.0f, 0.0f, 4000, 1000), kepCxform(), 0, nullptr);
        Editor().UnselectAll();
        Editor().OnSelectionChanged();
        Editor().SelectKey(key, false);
        frame->Commands().UpdateAll();
    }

    // The canvas's context menu after a right press at the point (the menu stays open).
    QMenu* CanvasMenu(QPoint at) {
        Mouse(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
        Mouse(QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
        QApplication::processEvents();
        return shell->CanvasInput() != nullptr ? shell->CanvasInput()->OpenMenu() : nullptr;
    }

    // Runs the command; look(dialog) is given the modal window it opens, which is then closed.
    // False when none opened.
    bool WithModal(int id, const std::function<void(QWidget&)>& look) {
        bool seen = false;
        ModalWatchdog watchdog([] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        });
        watchdog.Start();
        QTimer::singleShot(0, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (window == nullptr) return;
            seen = true;
            look(*window);
            if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
            else window->close();
        });
        frame->RouteCommand(id);
        QApplication::processEvents();
        EXPECT_FALSE(watchdog.Fired()) << id;
        return seen;
    }

    CUiServicesDouble services;
    ScopedUiServices scope{services};
    std::string userFolder;
};

// ---- the switch ------------------------------------------------------------------------------

TEST_F(LanguageProgramTest, TheButtonOffersTheLanguagesAndAPickShowsAtTheNextStart) {
    // The program's own folder alone: English, running and checked.
    Start();
    QMenu* menu = LanguageMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "English");
    EXPECT_TRUE(menu->actions()[0]->isChecked());

    // A German file of the user's: offered after English; picking it asks for a restart.
    WriteLanguage("deutsch", kGerman,
                  {{"Home", "Start"},
                   {"New From Template", "Neu aus Vorlage"},
                   {"Show this window at startup", "Dieses Fenster beim Start zeigen"},
                   {"&Duplicate\tCtrl+D", "&Duplizieren\tStrg+D"},
                   {"&Paste\tCtrl+V", "&Einf\xC3\xBCgen\tStrg+V"}});
    Restart();
    // The tab shows its access key ("&Home"), which the dictionary's text does not hold.
    EXPECT_EQ(ribbon->findChild<QTabBar*>(QStringLiteral("RibbonCategories"))->tabText(0).remove(u'&'), "Home");
    menu = LanguageMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), "Deutsch");
    menu->actions()[1]->trigger();
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    EXPECT_EQ(services.CallsOf("MessageBox")[0].text, "Please restart Plindoria to apply the new language.");
    EXPECT_EQ(CQtProfile().GetInt("Language", "Language", 0), kGerman);

    // The next start: German in the ribbon, the canvas's menus and the template chooser.
    Restart();
    EXPECT_EQ(CLanguageManager::GetInstance().GetCurrentLanguage(), kGerman);
    EXPECT_EQ(ribbon->findChild<QTabBar*>(QStringLiteral("RibbonCategories"))->tabText(0).remove(u'&'), "Start");
    menu = LanguageMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_TRUE(menu->actions()[1]->isChecked());

    SelectSquare();
    QMenu* objects = CanvasMenu(QPoint(160, 160));
    ASSERT_NE(objects, nullptr);
    QStringList texts;
    for (QAction* a : objects->actions()) texts << a->text();
    EXPECT_TRUE(texts.contains("&Duplizieren\tStrg+D")) << texts.join(" | ").toStdString();
    objects->close();
    QApplication::processEvents();

    ChooseTool(kToolText);
    ClickCanvas(QPoint(300, 200));
    QMenu* text = CanvasMenu(QPoint(305, 205));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(shell->CanvasInput()->LastMenuId(), 133);
    texts.clear();
    for (QAction* a : text->actions()) texts << a->text();
    EXPECT_TRUE(texts.contains("&Einf\xC3\xBC" "gen\tStrg+V")) << texts.join(" | ").toStdString();
    text->close();
    QApplication::processEvents();

    const bool chooser = WithModal(ID_FILE_NEW_FROM_TEMPLATE, [](QWidget& window) {
        EXPECT_EQ(window.windowTitle(), "Neu aus Vorlage");
        auto* box = window.findChild<QAbstractButton*>(QStringLiteral("1038"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Dieses Fenster beim Start zeigen");
    });
    EXPECT_TRUE(chooser);
}

// ---- every text --------------------------------------------------------------------------------

// Collects the visible texts of windows that lack the marker. Names of things (fonts, packages,
// colour-scheme groups, template categories, the languages' own names) are data and stay as they
// are; the toolkit's own parts (object names "qt_...") carry the toolkit's texts.
class TextWalker {
public:
    static inline const QString kMarker = QStringLiteral("~#");

    void Check(const QString& where, const QString& text) {
        bool letters = false;
        for (QChar c : text) letters = letters || c.isLetter();
        if (!letters) return;
        ++texts;
        if (text.contains(kMarker)) return;
        misses.push_back((where + ": \"" + text + "\"").toStdString());
    }

    void Menu(QMenu* menu, const QString& where) {
        if (menu == nullptr || !walkedMenus.insert(menu).second) return;
        emit menu->aboutToShow();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            Check(where + " / menu item", action->text());
            if (action->menu() != nullptr) Menu(action->menu(), where + " / " + action->text());
        }
    }

    void Window(QWidget* root, const QString& where) {
        ASSERT_NE(root, nullptr) << where.toStdString();
        ++windows;
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets.prepend(root);
        for (QWidget* w : widgets) {
            if (Excluded(w, root)) continue;
            const QString at = where + " / " + Name(w);
            if (w->isWindow() || qobject_cast<QDockWidget*>(w) != nullptr) Check(at + " title", w->windowTitle());
            Check(at + " tooltip", w->toolTip());
            if (auto* label = qobject_cast<QLabel*>(w)) Check(at, label->text());
            if (auto* button = qobject_cast<QAbstractButton*>(w)) Check(at, button->text());
            if (auto* box = qobject_cast<QGroupBox*>(w)) Check(at, box->title());
            if (auto* edit = qobject_cast<QLineEdit*>(w)) Check(at + " placeholder", edit->placeholderText());
            if (auto* tabs = qobject_cast<QTabBar*>(w))
                for (int i = 0; i < tabs->count(); ++i) {
                    Check(at + " tab", tabs->tabText(i));
                    Check(at + " tab tooltip", tabs->tabToolTip(i));
                }
            if (auto* combo = qobject_cast<QComboBox*>(w)) {
                const int items = std::min(combo->count(), ProgramItems(combo));
                for (int i = 0; i < items; ++i) Check(at + " item", combo->itemText(i));
            }
            if (auto* tool = qobject_cast<QToolButton*>(w)) Menu(tool->menu(), at);
            if (auto* menu = qobject_cast<QMenu*>(w)) Menu(menu, at);
        }
    }

    std::vector<std::string> misses;
    int windows = 0;
    int texts = 0;
    // The menus walked; a menu put here first is left out (the languages' own names).
    std::set<QMenu*> walkedMenus;

private:
    static QString Name(QWidget* w) {
        return QString::fromLatin1(w->metaObject()->className()) +
               (w->objectName().isEmpty() ? QString() : "(" + w->objectName() + ")");
    }
    // Widgets whose texts are names of things, and the toolkit's own parts.
    static bool Excluded(QWidget* w, QWidget* root) {
        for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
            if (p->objectName().startsWith(QLatin1String("qt_"))) return true;
            if (qobject_cast<CZvFontFaceComboBox*>(p) != nullptr || qobject_cast<CFontListBox*>(p) != nullptr ||
                qobject_cast<CTemplateLabelStrip*>(p) != nullptr)
                return true;
            if (p == root) break;
        }
        return false;
    }
    // How many of a list's first items are the program's texts: the Resources pane's categories
    // are its packages' names, the colour-scheme groups after "All" the catalogue's, the export's
    // references after "None" the reference pictures' names.
    static int ProgramItems(QComboBox* combo) {
        if (qobject_cast<CResComboBox*>(combo) != nullptr) return 0;
        if (qobject_cast<CColorSchemePage*>(combo->parentWidget()) != nullptr) return 1;
        if (combo->objectName() == QLatin1String("1188")) return 1;
        return combo->count();
    }
};

TEST_F(LanguageProgramTest, EveryVisibleTextComesFromTheLanguage) {
    // A language that marks every text of the string table (each line of a text of several).
    std::vector<std::pair<std::string, std::string>> dictionary;
    for (int id : StringTableIds()) {
        const std::string english = LoadString(id);
        std::string marked;
        size_t start = 0;
        while (true) {
            const size_t end = english.find('\n', start);
            marked += TextWalker::kMarker.toStdString() + english.substr(start, end - start);
            if (end == std::string::npos) break;
            marked += '\n';
            start = end + 1;
        }
        dictionary.emplace_back(english, marked);
    }
    WriteLanguage("marked", kGerman, dictionary);
    {
        CQtProfile profile;
        profile.WriteInt("Language", "Language", kGerman);
        profile.Sync();
    }
    Start();
    ASSERT_EQ(CLanguageManager::GetInstance().GetCurrentLanguage(), kGerman);
    ASSERT_NE(CLanguageManager::GetInstance().Translator(), nullptr);

    TextWalker walker;
    walker.walkedMenus.insert(ribbon->LanguageMenu());  // the languages' own names
    // The main window: ribbon (every category, the application menu and the drop buttons' menus),
    // the three panes, the status bar, with a selection so that its texts show.
    SelectSquare();
    walker.Window(frame, "main window");
    walker.Menu(ribbon->ApplicationButton()->menu(), "application menu");

    // The canvas's two context menus.
    QMenu* objects = CanvasMenu(QPoint(160, 160));
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(shell->CanvasInput()->LastMenuId(), 134);
    walker.Menu(objects, "objects menu");
    objects->close();
    QApplication::processEvents();

    // The modal windows of the commands.
    SelectSquare();
    for (int id : {ID_FILE_NEW_FROM_TEMPLATE, ID_FILE_PAGE_SETUP, ID_FILE_EXPORTLOGO, ID_FILE_EMAIL,
                   ID_RESOURCE_KEYWORDS, ID_APP_ABOUT, ID_VIEW_FIT_OTHERS, ID_HELP_UPDATESETTING,
                   ID_VIEW_GRIDSETTING, ID_EDIT_ROTATE, ID_EDIT_OPACITY, ID_COLOR_EFFECTS}) {
        if (id == ID_VIEW_GRIDSETTING && !Editor().IsGridShown()) frame->RouteCommand(ID_VIEW_SHOWGRID);
        const bool seen = WithModal(id, [&](QWidget& window) { walker.Window(&window, QString::number(id)); });
        EXPECT_TRUE(seen) << id;
        SelectSquare();
    }
    // The user's SWF resources window (not modal).
    frame->RouteCommand(ID_RESOURCE_SWFRESOURCE);
    ASSERT_NE(shell->SwfResources(), nullptr);
    walker.Window(shell->SwfResources(), "SWF resources");
    shell->SwfResources()->close();

    // The Effects pane's pop-ups, on the square.
    auto* effects = frame->EffectsPane()->findChild<CPropEffctPage*>();
    ASSERT_NE(effects, nullptr);
    for (int row : {0, 1, 2, 3, 4, 6, 7}) {
        SelectSquare();
        effects->UpdateEffectRows();
        effects->OpenRow(effects->Row(row));
        CEffectsPopDialog* popup = effects->Row(row)->popup;
        ASSERT_NE(popup, nullptr) << row;
        walker.Window(popup, "effect pop-up " + QString::number(row));
        popup->ClosePopup(IDCANCEL);
        QApplication::processEvents();
    }

    // Windows opened from inside others, each as it is made there.
    SelectSquare();
    {
        CDlgColorAdvanced advanced(frame);
        walker.Window(&advanced, "advanced colour");
        CGradientCustomDlg gradient(frame);
        walker.Window(&gradient, "custom gradient");
        CDlgNetwork network(frame);
        walker.Window(&network, "network settings");
        CDlgCheckForUpdatesProgress checking(frame);
        walker.Window(&checking, "update check");
        CDlgProgress progress;
        walker.Window(&progress, "progress");
        walker.Window(CDlgColorSwatch::Instance(), "colour swatch");
    }

    // While a text is edited: its context menu, the Text Font dialog and the Text Effect pop-up.
    ChooseTool(kToolText);
    ClickCanvas(QPoint(300, 200));
    QMenu* text = CanvasMenu(QPoint(305, 205));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(shell->CanvasInput()->LastMenuId(), 133);
    walker.Menu(text, "text menu");
    text->close();
    QApplication::processEvents();
    ChooseTool(kToolSelection);
    SelectText();
    EXPECT_TRUE(WithModal(ID_TEXT_FONT, [&](QWidget& window) { walker.Window(&window, "text font"); }));
    SelectText();
    bool textEffects = false;
    QTimer::singleShot(0, frame, [&] {
        CPopDialog* popup = CPopDialog::GetActivePopup();
        if (popup == nullptr) return;
        textEffects = true;
        walker.Window(popup, "text effects");
        popup->ClosePopup(IDCANCEL);
    });
    {
        ModalWatchdog watchdog;
        watchdog.Start();
        frame->RouteCommand(ID_TEXT_EFFECT);
        EXPECT_FALSE(watchdog.Fired());
    }
    EXPECT_TRUE(textEffects);

    EXPECT_GT(walker.windows, 25);
    EXPECT_GT(walker.texts, 400);
    std::string list;
    for (const std::string& miss : walker.misses) list += miss + "\n";
    EXPECT_TRUE(walker.misses.empty()) << walker.misses.size() << " texts outside the language:\n" << list;
}

// The engine hands its message boxes' and file dialogs' texts over in English: the program's
// services show them in the language in effect.
TEST(LanguageServices, EngineTextsShowInTheLanguage) {
    CDictTranslator translator({{"Not a swf!", "Kein Film!"}, {"Import SWF", "Film laden"}});
    QCoreApplication::installTranslator(&translator);
    CQtUiServices services;
    services.SetTextLookup([](const std::string& text) { return TrText(text); });
    QString text, title;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text();
            title = box->windowTitle();
            box->done(QMessageBox::Ok);
        }
    });
    ModalWatchdog watchdog([] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    watchdog.Start();
    services.MessageBox(LoadString(kStrNotASwf), LoadString(kStrImportSwfCaption), MB_OK);
    EXPECT_FALSE(watchdog.Fired());
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(text, "Kein Film!");
    EXPECT_EQ(title, "Film laden");
}

// A command's string is "status text\ntooltip": a language file translates each part by a line of
// its own (the line of the caption also serves the windows that show the same English), and a
// line for the whole string still wins where a file has one.
class LanguageCommandTexts : public test_files::TempFolder {
protected:
    struct NoRouting : ICommandRouting {
        bool RouteCommand(int) override { return true; }
        void UpdateCommand(CCmdUI& ui) override { ui.Enable(true); }
    };
};

TEST_F(LanguageCommandTexts, ALineForEachPartTranslatesTheMenuTextAndTheStatusTip) {
    {
        std::ofstream out(Path("de.ini"), std::ios::binary);
        out << "[main]\nenabled=1\nlangid=1031\n[dict]\n"
               "New From Template=Neu aus Vorlage\n"
               "Create a new document from a template=Ein neues Dokument aus einer Vorlage\n"
               "Copy=Kopieren\n"
               "Save the document\\nSave=Das Dokument sichern\\nSichern\n";
    }
    std::map<std::string, std::string> dictionary;
    ASSERT_TRUE(LoadDictionary(Path("de.ini"), dictionary));
    CDictTranslator translator(dictionary);
    QCoreApplication::installTranslator(&translator);
    NoRouting routing;
    {
        CCommandRegistry registry(routing);
        struct Case {
            int id;
            const char* text;
            const char* status;
        } cases[] = {
            {ID_FILE_NEW_FROM_TEMPLATE, "Neu aus Vorlage", "Ein neues Dokument aus einer Vorlage"},
            {ID_EDIT_COPY, "Kopieren", "Copy the selection to the clipboard"},  // no line: English
            {ID_FILE_SAVE, "Sichern", "Das Dokument sichern"},                  // the whole string's line
        };
        for (const Case& c : cases) {
            QAction* action = registry.Action(c.id);
            ASSERT_NE(action, nullptr) << c.id;
            EXPECT_EQ(action->text(), QString::fromUtf8(c.text)) << c.id;
            EXPECT_EQ(action->statusTip(), QString::fromUtf8(c.status)) << c.id;
            EXPECT_TRUE(action->toolTip().startsWith(QString::fromUtf8(c.text))) << action->toolTip().toStdString();
        }
        // The chooser's title is the same English: the same line.
        EXPECT_EQ(Str(kStrNewFromTemplate), QStringLiteral("Neu aus Vorlage"));
    }
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace
