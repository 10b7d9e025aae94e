#pragma once
// The status bar: a stretching message area (the idle text, or the status text of the command
// under the pointer) and a permanent pane with the selection's position, size and skew, as wide
// as its text plus 8 pixels.
// Thread safety: user-interface thread only.

#include <QStatusBar>

#include <string>

#include "editor/subject.h"
#include "editor/subjectnames.h"

class QLabel;
class TShapeEditor;

class CZvStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // editor: the process's editor (not owned; outlives the bar).
    CZvStatusBar(TShapeEditor& editor, QWidget* parent = nullptr);
    ~CZvStatusBar() override;

    // Pane 0 is the message area, pane 1 the selection pane. Equal text: true at once. Otherwise
    // stores the text; the selection pane takes its text width + 8. With update, repaints now.
    bool SetPaneText(int index, const QString& text, bool update);
    QString PaneText(int index) const;
    QLabel* SelectionPane() const { return m_selection; }

    // Shows the selection's position, size and skew when exactly one object is selected, else
    // empties the pane; nothing while a ribbon preview runs.
    void ShowSelectionInfo();

private:
    class CObserverSelect : public CNamedObserver {
    public:
        explicit CObserverSelect(CZvStatusBar& owner)
            : CNamedObserver(std::string(kSubjectSelect)), m_owner(owner) {}
        void Update(NotifyArg) override { m_owner.ShowSelectionInfo(); }

    private:
        CZvStatusBar& m_owner;
    };

    TShapeEditor& m_editor;
    QLabel* m_message;
    QLabel* m_selection;
    CObserverSelect m_observer{*this};
};
