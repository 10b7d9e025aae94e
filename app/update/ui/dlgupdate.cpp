/*
 * Asks the update server whether another version is offered and tells the user the result. A
 * command or a start-up timer enters StartUpdateCheck, which gathers the product identity, makes
 * the dialog and starts the transfer. The transfer's callbacks are posted back as queued calls to
 * OnProgress and OnFinished, and OnFinished closes the dialog before it reports. m_running bars a
 * second check meanwhile, so m_product stays the one the request was made from, and m_automatic
 * decides at report time whether failures are spoken of.
 */
#include "app/update/ui/dlgupdate.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "app/base/command_ids.h"
#include "app/base/fileutils.h"
#include "app/commands/ui/commands.h"
#include "app/update/ui/dlgupdatesettings.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/uistrings.h"
#include "platform/profile.h"

// ---- progress dialog ----------------------------------------------------------------------------

CDlgCheckForUpdatesProgress::CDlgCheckForUpdatesProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CheckForUpdatesProgress"));
    setWindowTitle(Str(kStrCheckForUpdatesTitle));
    // The dialog offers no way to cancel, so the title bar gets no close button that would suggest
    // one.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint & ~Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(Str(kStrCheckingForUpdates), this);
    m_bar = new QProgressBar(this);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(280);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    // Starts as the busy bar, since no size is known before the first progress report.
    OnDownloadProgress(0, 0);
}

void CDlgCheckForUpdatesProgress::OnDownloadProgress(int position, int range) {
    if (range > 0) {
        m_bar->setRange(0, range);
        // The value is clamped because QProgressBar ignores one outside its range: position 120 of
        // 100 shows as full instead of leaving the bar where it was.
        m_bar->setValue(std::clamp(position, 0, range));
    } else {
        m_bar->setRange(0, 0);  // busy
    }
    // Paints at once instead of waiting for the next paint event.
    m_bar->repaint();
}

// ---- the check ----------------------------------------------------------------------------------

namespace {

// The title is the text before the first line break: "A\nB" gives "A".
QString ProductTitle() { return Str(kStrDocumentStrings).section(QLatin1Char('\n'), 0, 0); }

}  // namespace

// The paths, host and clock set here are defaults that the setters replace. Set them before a
// check starts: the host is read again when the reply is judged and before its address is opened.
CUpdateCheck::CUpdateCheck(std::unique_ptr<IUpdateTransfer> transfer, QWidget* owner)
    : QObject(owner), m_transfer(std::move(transfer)), m_owner(owner),
      m_productFile(GetAppFolder() + "/" + kProductFileName), m_machineIdFile("/etc/machine-id"), m_host(kUpdateHost),
      m_now([] { return static_cast<int64_t>(std::time(nullptr)); }) {}

CUpdateCheck::~CUpdateCheck() {
    // First the transfer: it stops and its thread ends before anything it reports to goes away.
    m_transfer.reset();
    // The dialog's parent is the owner's window, not this object, so it is deleted here. If the
    // window went first, the QPointer is null and the delete does nothing.
    delete m_dialog.data();
}

void CUpdateCheck::StartUpdateCheck(bool automatic) {
    IProfile& profile = GetProfile();
    // Asked before the running test; on a very first check IsUpdateDue also stores the time.
    if (automatic && !IsUpdateDue(profile, m_now())) return;
    if (m_running) {
        if (!automatic) {
            // Only the flag changes; the transfer goes on, and Report reads the flag when the
            // result comes.
            m_automatic = false;
            if (m_dialog) {
                m_dialog->show();
                m_dialog->raise();
                m_dialog->activateWindow();
            }
        }
        return;
    }
    m_product = LoadProductIdentity(m_productFile, ProductTitle().toStdString());
    if (!m_product.IsValid()) {
        if (!automatic) MessageBoxResF(MB_OK | MB_ICONERROR, kStrIncorrectProductInfo);
        return;
    }
    if (IsMachineIdAllowed(profile)) {
        m_product.machineId = HashedMachineId(m_machineIdFile);
        // With the id allowed but not obtainable, the check ends here instead of going on without
        // it.
        if (m_product.machineId.empty()) {
            if (!automatic) MessageBoxResF(MB_OK | MB_ICONERROR, kStrNoMachineId);
            return;
        }
    }
    m_automatic = automatic;
    const UpdateRequest request = MakeUpdateRequest(profile, m_host, m_product);
    // Stored before the transfer starts, so a check that fails later still counts: with an
    // interval of 7 the next automatic one is due 7 days on, not at the next program start.
    WriteLastCheck(profile, m_now());

    // Made for an automatic check too, though left hidden, so that a manual request during the run
    // has a window to show.
    m_dialog = new CDlgCheckForUpdatesProgress(m_owner ? m_owner->window() : nullptr);
    m_dialog->setModal(false);
    if (!automatic) m_dialog->show();

    m_running = m_transfer->Start(
        request,
        [this](int64_t received, int64_t total) {
            // Queued with this object as context: the call runs on its thread, and Qt drops it if
            // the object is destroyed first.
            QMetaObject::invokeMethod(this, [this, received, total] { OnProgress(received, total); },
                                      Qt::QueuedConnection);
        },
        [this](UpdateTransferResult result) {
            // The lambda is mutable so that the stored result can be moved on to OnFinished rather
            // than copied.
            QMetaObject::invokeMethod(
                this, [this, result = std::move(result)]() mutable { OnFinished(std::move(result)); },
                Qt::QueuedConnection);
        });
    // OnFinished is queued and so cannot run before Start's return value is in m_running; a direct
    // call could clear the flag and then have it set again for good.
    if (!m_running) {
        // The previous transfer is still winding down; the user can ask again.
        CloseDialog();
        if (!automatic) MessageBoxResF(MB_OK | MB_ICONWARNING, kStrUpdateInfoFailed);
    }
}

void CUpdateCheck::OnProgress(int64_t received, int64_t total) {
    // An unknown total keeps the busy bar.
    if (!m_dialog || total <= 0) return;
    // Worked in double so that the product by 100 cannot overflow 64 bits. 1 of 3 bytes gives 33;
    // 150 of 100 gives 150, which the clamp cuts to 100.
    const double percent = std::round(static_cast<double>(received) * 100.0 / static_cast<double>(total));
    m_dialog->OnDownloadProgress(static_cast<int>(std::clamp(percent, 0.0, 100.0)), 100);
}

void CUpdateCheck::CloseDialog() {
    if (!m_dialog) return;
    m_dialog->hide();
    m_dialog->deleteLater();
    // deleteLater leaves the object alive for now, so the pointer is cleared here to keep later
    // calls off a closing dialog.
    m_dialog = nullptr;
}

void CUpdateCheck::OnFinished(UpdateTransferResult result) {
    // Cleared before the report, so IsRunning is already false while a message box is up.
    m_running = false;
    CloseDialog();
    Report(EvaluateUpdateTransfer(result, m_product, m_host));
}

void CUpdateCheck::Report(const UpdateOutcome& outcome) {
    switch (outcome.kind) {
    case UpdateOutcomeKind::Cancelled:
        return;
    case UpdateOutcomeKind::NoConnection:
        if (!m_automatic) {
            // Eight hex digits, zero-padded.
            const QString code =
                QStringLiteral("%1").arg(static_cast<uint32_t>(outcome.curlCode), 8, 16, QLatin1Char('0'));
            // A curl code of 28 shows as 0000001c.
            MessageBoxResF(MB_OK | MB_ICONWARNING, kStrNoUpdateConnection, code);
        }
        return;
    case UpdateOutcomeKind::InvalidReply:
        if (!m_automatic) MessageBoxResF(MB_OK | MB_ICONWARNING, kStrUpdateInfoFailed);
        return;
    case UpdateOutcomeKind::UpToDate:
        if (!m_automatic) MessageBoxResF(MB_OK | MB_ICONINFORMATION, kStrMostRecentVersion, m_product.title);
        return;
    case UpdateOutcomeKind::Offered:
        break;
    }
    const UpdateReply& reply = outcome.reply;
    // Asked for automatic checks as well. Any answer but Yes ends here and stores nothing.
    if (MessageBoxResF(MB_YESNO | MB_ICONINFORMATION, kStrNewVersionAvailable, m_product.title, m_product.version,
                       m_product.build, reply.version, reply.build) != IDYES) {
        return;
    }
    // The reply's checks passed this already; asked again right where the address leaves us.
    if (!IsHttpsUrlOnHost(reply.url, m_host)) {
        MessageBoxResF(MB_OK | MB_ICONWARNING, kStrUpdateInfoFailed);
        return;
    }
    GetUiServices().OpenUrl(reply.url);
}

CUpdateCheck* InstallUpdateCheck(QWidget* frame) {
    auto* check = new CUpdateCheck(std::make_unique<CCurlUpdateTransfer>(), frame);
    // The registered command may be called after frame has deleted the check; the QPointer then
    // turns it into a no-op.
    QPointer<CUpdateCheck> guarded(check);
    RegisterUiCommand(ID_HELP_CHECKUPDATE, [guarded] {
        if (guarded) guarded->StartUpdateCheck(false);
    });
    RegisterUiCommand(ID_HELP_UPDATESETTING, [] {
        CDlgCheckForUpdatesSettings settings(QApplication::activeWindow());
        settings.exec();
    });
    const char* off = std::getenv("PLINDORIA_NO_UPDATE_CHECK");
    // An empty value counts as not set; any other text, even "0", turns the automatic check off.
    if (off == nullptr || *off == '\0') {
        // With check as the context object the timer does not fire once it is destroyed, so the
        // plain pointer is enough here.
        QTimer::singleShot(0, check, [check] { check->StartUpdateCheck(true); });
    }
    return check;
}
