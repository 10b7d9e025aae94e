/*
 * Carries out the program's requests to the desktop with Qt: message boxes, file, colour and print
 * dialogs, starting other programs and opening web addresses. The dialogs are modal: each takes
 * its parent from Owner, most pass their wording through Text, and the call returns only when the
 * user has answered. The file dialogs also share a remembered location, read with DialogStartPath
 * and updated with NoteChosenPath. RunProcess is the exception, returning at once and reporting
 * later through a callback.
 */
#include "platform/ui/qtuiservices.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QStringList>
#include <QUrl>

#include "platform/ui/appprinter.h"
#include "platform/ui/uiutils.h"
#include "platform/ui/waitcursor.h"

#include <memory>

// Without a set owner the active window becomes the parent; when there is none either, the result
// is null and the dialog opens without a parent.
QWidget* CQtUiServices::Owner() const {
    if (m_owner) return m_owner;
    return QApplication::activeWindow();
}

// Empty text never reaches the lookup, and without a lookup the text is shown as it stands, read
// as UTF-8.
QString CQtUiServices::Text(const std::string& text) const {
    if (text.empty() || !m_lookup) return QString::fromStdString(text);
    return m_lookup(text);
}

int CQtUiServices::MessageBox(const std::string& text, const std::string& caption, int type) {
    const CQtNormalCursorWhileAsking asking;
    QMessageBox box(Owner());
    box.setText(Text(text));
    box.setWindowTitle(Text(caption));
    // The type packs the icon and the button set into one number, so each is masked out
    // separately: MB_YESNO | MB_ICONQUESTION picks the question icon here and the Yes and No
    // buttons below.
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNOCANCEL:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        case MB_YESNO:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // Esc or closing the box counts as No, since this set has no Cancel; the caller then
            // gets IDNO.
            box.setEscapeButton(QMessageBox::No);
            break;
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    switch (box.exec()) {
        case QMessageBox::Ok: return IDOK;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Cancel: return IDCANCEL;
        default: return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
}

CQtUiServices::CQtUiServices() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents folder that is unknown or does not exist on disk is replaced by the home folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    SetFallbackFolder(folder.toStdString());
}

std::string CQtUiServices::GetOpenFileName(const std::string& caption, const std::string& filter,
                                           const std::string& initialPath) {
    const CQtNormalCursorWhileAsking asking;
    const std::string chosen = QFileDialog::getOpenFileName(Owner(), Text(caption),
                                                            QString::fromStdString(DialogStartPath(initialPath)),
                                                            Text(filter))
                                   .toStdString();
    // Cancelling gives an empty string, which is both passed on here and returned, so callers must
    // test for empty.
    NoteChosenPath(chosen);
    return chosen;
}

std::vector<std::string> CQtUiServices::GetOpenFileNames(const std::string& caption, const std::string& filter,
                                                        const std::string& initialPath) {
    const CQtNormalCursorWhileAsking asking;
    std::vector<std::string> out;
    for (const QString& path : QFileDialog::getOpenFileNames(Owner(), Text(caption),
                                                             QString::fromStdString(DialogStartPath(initialPath)),
                                                             Text(filter)))
        out.push_back(path.toStdString());
    // Only the first of several chosen files is noted, and a cancelled dialog notes nothing.
    if (!out.empty()) NoteChosenPath(out.front());
    return out;
}

std::string CQtUiServices::GetSaveFileName(const std::string& caption, const std::string& filter,
                                           const std::string& initialPath) {
    const CQtNormalCursorWhileAsking asking;
    const std::string chosen = QFileDialog::getSaveFileName(Owner(), Text(caption),
                                                            QString::fromStdString(DialogStartPath(initialPath)),
                                                            Text(filter))
                                   .toStdString();
    NoteChosenPath(chosen);
    return chosen;
}

std::optional<uint32_t> CQtUiServices::ChooseColor(uint32_t initial) {
    const CQtNormalCursorWhileAsking asking;
    const QColor chosen = QColorDialog::getColor(ColorFromRef(initial), Owner());
    // An invalid colour is how Qt reports a cancelled dialog; it becomes nullopt, so black remains
    // a valid choice.
    if (!chosen.isValid()) return std::nullopt;
    return RefFromColor(chosen);
}

bool CQtUiServices::PrintDialog() {
    const CQtNormalCursorWhileAsking asking;
    // The dialog edits the printer object that ApplicationPrinter returns, so accepted settings
    // stay in it for later use.
    QPrintDialog dialog(&ApplicationPrinter(), Owner());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool CQtUiServices::PrintSetupDialog() {
    const CQtNormalCursorWhileAsking asking;
    QPrintDialog dialog(&ApplicationPrinter(), Owner());
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, false);
    dialog.setWindowTitle(Text("Print Setup"));
    return dialog.exec() == QDialog::Accepted;
}

bool CQtUiServices::StartDetached(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    // True means only that the program was started; its exit code is never seen here.
    return QProcess::startDetached(QString::fromStdString(program), list);
}

// Starts a program without waiting and hands the outcome to `done`, which may be empty and is
// called at most once.
void CQtUiServices::RunProcess(const std::string& program, const std::vector<std::string>& args,
                               std::function<void(const ProcessOutcome&)> done) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    // A program that is not on PATH never starts; say so without trying.
    const QString name = QString::fromStdString(program);
    // A name with a slash is taken as a path and used unchanged; a bare name is searched for on
    // PATH.
    const QString found = name.contains(QLatin1Char('/')) ? name : QStandardPaths::findExecutable(name);
    if (found.isEmpty()) {
        // The failure is reported from the event loop, so `done` does not run before this call has
        // returned to its caller.
        QTimer::singleShot(0, qApp, [done] {
            if (done) done(ProcessOutcome{});
        });
        return;
    }
    auto* process = new QProcess(qApp);
    process->setProgram(found);
    process->setArguments(list);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // The flag is shared because `report` is copied into both handlers below; a plain captured
    // bool would give each copy its own, and `done` could run twice.
    auto reported = std::make_shared<bool>(false);
    auto report = [process, done, reported](const ProcessOutcome& outcome) {
        if (*reported) return;
        *reported = true;
        // This runs inside a signal of the process object, so deletion has to wait for the event
        // loop.
        process->deleteLater();
        if (done) done(outcome);
    };
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
        (void)process;
        // A normal exit with code 3 gives {true, false, 3}; a crash gives {true, true, -1}, as its
        // code has no meaning.
        report(ProcessOutcome{true, status == QProcess::CrashExit, status == QProcess::CrashExit ? -1 : code});
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [report](QProcess::ProcessError error) {
        // A failed start is never followed by `finished`, so it is reported here; a crash does
        // emit `finished` and is left to the handler above.
        if (error == QProcess::FailedToStart) report(ProcessOutcome{});
    });
    // Started only after both handlers are connected, so that even an immediate failure is
    // reported.
    process->start();
}

bool CQtUiServices::OpenWebAddress(const std::string& url) {
    // OpenUrl has let only http and https addresses through.
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    // True means the desktop accepted the address, not that a page loaded; an address that fails
    // strict parsing is never handed over.
    return address.isValid() && QDesktopServices::openUrl(address);
}
