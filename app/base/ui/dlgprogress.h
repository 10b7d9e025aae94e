#pragma once
// The progress dialog of long operations that run on the user-interface thread: a modeless
// window with a bar, a percentage and Cancel. While it is up its owner (the parent's top-level
// window) is disabled; every call that reports progress lets pending events run, so the program
// keeps painting. Cancel (or Escape, or the close box) only raises a flag that CheckCancel reads.
//
//     CDlgProgress progress(215);
//     progress.Create(mainWindow);
//     progress.SetRange(0, count);
//     for (...) { ...; progress.StepIt(); if (progress.CheckCancel() && ...) break; }
//     progress.DestroyWindow();   // also done by the destructor
//
// Thread safety: GUI thread only.

#include <QDialog>
#include <QPointer>

#include "app/base/stringids.h"

class QLabel;
class QProgressBar;
class QPushButton;

class CDlgProgress : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultCaptionId = kStrImportingSwfResources;
    static constexpr int kDialogId = 193;

    // captionId 0 means kDefaultCaptionId. Range 0..100, step 10.
    explicit CDlgProgress(int captionId = 0);
    ~CDlgProgress() override;

    // Disables the top-level window of parent (when enabled; remembered) and shows the dialog
    // over it. Returns true.
    bool Create(QWidget* parent);
    // Enables the owner again when the dialog disabled it, then hides the dialog.
    void DestroyWindow();

    void SetRange(int lower, int upper);
    void SetStep(int step);
    // Lets pending events run, then moves the bar and the percentage.
    void SetPos(int pos);
    // Lets pending events run, advances by one step; returns the position before.
    int StepIt();
    // Lets pending events run; whether Cancel was pressed since the last call (clears it).
    bool CheckCancel();

    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    int Step() const { return m_step; }
    int Pos() const { return m_pos; }
    QString PercentText() const;
    QPushButton* CancelButton() const { return m_cancel; }
    QProgressBar* Bar() const { return m_bar; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void PumpMessages();
    void UpdatePercent(int pos);
    void EnableOwner();

    QProgressBar* m_bar = nullptr;   // owned by the dialog (child)
    QLabel* m_percent = nullptr;     // owned by the dialog (child)
    QPushButton* m_cancel = nullptr; // owned by the dialog (child)
    int m_captionId = kDefaultCaptionId;
    int m_lower = 0;
    int m_upper = 100;
    int m_step = 10;
    int m_pos = 0;
    bool m_cancelRequested = false;
    bool m_ownerDisabled = false;
    QPointer<QWidget> m_owner;
};
