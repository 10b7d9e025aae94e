#pragma once
// The ribbon: the application button with its menu (New, Open, Save, Save As, the recent files,
// Exit), a tab bar of categories over a stack of pages, each page a row of captioned panels of
// buttons. Every button shows a command of the registry (setDefaultAction), so its state follows
// the command routing. The layout is the table in ribbonbar.cpp; with every label shown the Home
// page wants about 1110 pixels, Format and View about 930. A page wider than the ribbon gives
// way as ribbons do: the small buttons drop their labels, panel by panel from the right, then the
// large ones; a label is shown whole or not at all, and the tooltip still names the button.
// The Format page holds the Transform panel (the rotate and opacity presets, mirrors) and the Text
// Style panel (the font controls).
//
// Keyboard: F10 and Alt with the application button's underlined letter open its menu; Alt with a
// category's underlined letter shows that page.
//
// Live preview: the preset buttons (Rotate, Opacity, Auto Fit, Zoom In, Zoom Out) and the font
// controls report the item under the pointer; one single-shot 100 ms timer runs the preview of
// the item last rested on (the previewer for presets, the font holder for the font controls),
// and the end of a highlight takes the preview of its kind back. The take-back of a closing menu
// runs at the next turn of the event loop, after a click on an item has sent its command (which
// commits the preview when it was made for that item).
// Thread safety: user-interface thread only.

#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "app/ribbon/ribbonpreview.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"

class CCommandRegistry;
class CZvDropButton;
class CZvFontFaceComboBox;
class CZvFontSizeComboBox;
class CZvPrevButton;
class CZvRePositionEdit;
class TShapeEditor;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

class CZvRibbonBar : public QWidget {
    Q_OBJECT
public:
    // How long the pointer rests on a control of the ribbon before its tooltip shows.
    static constexpr int kToolTipDelayMs = 500;

    // editor: the process's editor (not owned; outlives the ribbon).
    CZvRibbonBar(CCommandRegistry& commands, TShapeEditor& editor, QWidget* parent = nullptr);
    ~CZvRibbonBar() override;

    QTabBar* Categories() const { return m_tabs; }
    // The index of the category with the caption string id, or -1.
    int CategoryIndex(int captionId) const;
    void SetCategory(int index);
    QToolButton* ApplicationButton() const { return m_appButton; }
    QMenu* ApplicationMenu() const { return m_appMenu; }
    // Opens the application menu below its button with its first item highlighted: F10 and the
    // button's access key (Alt+F) anywhere in the window. Returns when the menu closes.
    void ShowApplicationMenu();
    // The button of a command on the page of a category, or null.
    QToolButton* Button(int captionId, int commandId) const;
    // Puts the recent files (their full paths, newest first) into the application menu.
    void SetRecentFiles(const std::vector<QString>& paths);
    // The Languages button's menu (filled each time it is about to show).
    QMenu* LanguageMenu() const { return m_languageMenu; }

    // The program's own controls, or null.
    CZvPrevButton* PrevButton(int commandId) const;
    CZvFontFaceComboBox* FaceCombo() const { return m_faceCombo; }
    CZvFontSizeComboBox* SizeCombo() const { return m_sizeCombo; }
    CZvDropButton* LetterSpaceButton() const { return m_letterSpace; }
    CZvRePositionEdit* SizeEdit(int commandId) const;

    // The preview protocol: a highlight change of an item; the timer's slot (tests call it
    // instead of waiting); a font control applied a value.
    void OnHighlightItem(const PreviewItem& item, bool highlighted);
    void OnPreviewTimer();
    void EndFontPreview();
    QTimer& PreviewTimer() { return m_previewTimer; }
    // Lists the catalogue's faces and the system's families in the face combo.
    void FillFaceList(const std::vector<std::u16string>& catalogueFaces);
    // The font controls show the font holder's state (after a selection change).
    void RefreshFontControls();
    // The canvas size edits show the stage size.
    void ShowStageSize(int32_t width, int32_t height);

protected:
    // Bold and Italic preview while the pointer rests on them.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The page shown gives way to the ribbon's new width.
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* MakePage(int category);
    // Shows the page of a category, fitted to the ribbon's width.
    void ShowPage(int index);
    // Fits the page to the ribbon's width (once per width): labels give way whole, see above.
    void FitPage(int index);
    QToolButton* MakeButton(int commandId, bool large, QWidget* parent);
    QWidget* MakeFontControl(int commandId, QWidget* parent);
    void SendCommand(int commandId);
    void CancelKind(PreviewKind kind);
    // Makes the button the Languages drop button: its menu lists the languages, and the ribbon
    // tells Choose Language which one is selected (SetLanguageSelection) while it lives.
    void AttachLanguageMenu(QToolButton* button);

    CCommandRegistry& m_commands;
    QToolButton* m_appButton;
    QMenu* m_appMenu;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    std::vector<int> m_categoryIds;
    std::vector<int> m_fittedWidth;  // per page, the width it was fitted to (-1: not fitted)
    std::vector<QAction*> m_recentActions;
    QAction* m_recentSeparator = nullptr;
    QMenu* m_languageMenu = nullptr;
    bool m_menuByKeyboard = false;  // the application menu is being opened from the keyboard

    class CObserverSelect : public CNamedObserver {
    public:
        explicit CObserverSelect(CZvRibbonBar& owner, std::string_view name = kSubjectSelect)
            : CNamedObserver(std::string(name)), m_owner(owner) {}
        void Update(NotifyArg) override;

    private:
        CZvRibbonBar& m_owner;
    };
    class CObserverMovie : public CNamedObserver {
    public:
        CObserverMovie(CZvRibbonBar& owner, std::string_view name) : CNamedObserver(std::string(name)), m_owner(owner) {}
        void Update(NotifyArg) override;

    private:
        CZvRibbonBar& m_owner;
    };

    TShapeEditor& m_editor;
    CRibbonPreviewProtocol m_preview;
    QTimer m_previewTimer;
    CZvFontFaceComboBox* m_faceCombo = nullptr;
    CZvFontSizeComboBox* m_sizeCombo = nullptr;
    CZvDropButton* m_letterSpace = nullptr;
    CObserverSelect m_onSelect{*this};
    // An undone or redone text change changes the selected text's format too.
    CObserverSelect m_onModify{*this, kSubjectModifyDocument};
    // A text's edit in place begins or ends, or its caret or selection moves.
    CObserverSelect m_onTextEdit{*this, kSubjectTextInplaceEdit};
    CObserverSelect m_onTextSelection{*this, kSubjectTextSelChange};
    CObserverMovie m_onMovie{*this, kSubjectChangeMainMovie};
    CObserverMovie m_onMovieSize{*this, kSubjectChangeMovieSize};
};
