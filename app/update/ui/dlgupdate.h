#pragma once
// The update check's windows: the small progress dialog shown while the server is asked, and the
// check itself (CUpdateCheck), which starts a transfer (app/update/updatetransfer.h), reports its
// outcome (a new version offered, up to date, a failure with its reason) and opens the download
// page only when it is an https address on the update host.
//
// An automatic check runs with the dialog hidden and says something only when a new version is
// offered; a manual one shows the dialog and every outcome. A manual request while a check runs
// brings the dialog forward and makes that check report like a manual one.
//
// The product identity comes from "<data folder>/product.ini" (GetAppFolder); the machine's hashed
// id is sent only when the "Check for Updates" entry "Send machine id" is 1 (off by default; the
// settings window's check box sets it).
//
// Thread safety: user-interface thread only; the transfer's callbacks are posted to it.

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/update/updatetransfer.h"

class QLabel;
class QProgressBar;

// The window of a manual check: a text and a bar, no buttons. Esc hides it (as a close would);
// the check goes on and still reports its result, and asking again shows the window again.
class CDlgCheckForUpdatesProgress final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCheckForUpdatesProgress(QWidget* parent = nullptr);
    // With a range: a bar from 0 to range at position. Range 0: the busy (marquee) bar.
    void OnDownloadProgress(int position, int range);
    QProgressBar* Bar() const { return m_bar; }
    QLabel* Text() const { return m_text; }


private:
    QLabel* m_text = nullptr;
    QProgressBar* m_bar = nullptr;
};

class CUpdateCheck final : public QObject {
    Q_OBJECT
public:
    // owner: the window the dialog centres on (may be null). The check owns the transfer; its
    // destruction cancels a running one and waits for its thread.
    CUpdateCheck(std::unique_ptr<IUpdateTransfer> transfer, QWidget* owner = nullptr);
    ~CUpdateCheck() override;

    // Where the identity and the machine id come from, the server, and the clock (seconds since
    // 1970); the defaults are the installed ones.
    void SetProductFile(std::string path) { m_productFile = std::move(path); }
    void SetMachineIdFile(std::string path) { m_machineIdFile = std::move(path); }
    void SetHost(std::string host) { m_host = std::move(host); }
    void SetClock(std::function<int64_t()> now) { m_now = std::move(now); }

    // Starts a check (automatic: only when due, and silent unless a version is offered).
    void StartUpdateCheck(bool automatic);
    bool IsRunning() const { return m_running; }
    bool IsAutomatic() const { return m_automatic; }
    CDlgCheckForUpdatesProgress* ProgressDialog() const { return m_dialog.data(); }

private:
    void OnProgress(int64_t received, int64_t total);
    void OnFinished(UpdateTransferResult result);
    void Report(const UpdateOutcome& outcome);
    void CloseDialog();

    std::unique_ptr<IUpdateTransfer> m_transfer;
    QPointer<QWidget> m_owner;
    QPointer<CDlgCheckForUpdatesProgress> m_dialog;
    std::string m_productFile, m_machineIdFile, m_host;
    std::function<int64_t()> m_now;
    ProductIdentity m_product;
    bool m_automatic = false;
    bool m_running = false;
};

// Makes the program's update check: a CUpdateCheck owned by frame (so it ends with it) that runs
// the Help tab's "Check for Update" command, the "Update Setting" command (the settings window),
// and the automatic check once the event loop runs
// (not when the environment sets PLINDORIA_NO_UPDATE_CHECK, as the tests do).
CUpdateCheck* InstallUpdateCheck(QWidget* frame);
