#include "platform/ui/qtuiservices.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/ui/uiutils.h"

QWidget* CQtUiServices::Owner() const {
    if (m_owner) return m_owner;
    return QApplication::activeWindow();
}

int CQtUiServices::MessageBox(const std::string& text, const std::string& caption, int type) {
    QMessageBox box(Owner());
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(caption));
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

std::string CQtUiServices::GetOpenFileName(const std::string& caption, const std::string& filter,
                                           const std::string& initialPath) {
    return QFileDialog::getOpenFileName(Owner(), QString::fromStdString(caption), QString::fromStdString(initialPath),
                                        QString::fromStdString(filter))
        .toStdString();
}

std::string CQtUiServices::GetSaveFileName(const std::string& caption, const std::string& filter,
                                           const std::string& initialPath) {
    return QFileDialog::getSaveFileName(Owner(), QString::fromStdString(caption), QString::fromStdString(initialPath),
                                        QString::fromStdString(filter))
        .toStdString();
}

std::optional<uint32_t> CQtUiServices::ChooseColor(uint32_t initial) {
    const QColor chosen = QColorDialog::getColor(ColorFromRef(initial), Owner());
    if (!chosen.isValid()) return std::nullopt;
    return RefFromColor(chosen);
}

bool CQtUiServices::PrintDialog() {
    QPrinter printer;
    QPrintDialog dialog(&printer, Owner());
    return dialog.exec() == QDialog::Accepted;
}

bool CQtUiServices::StartDetached(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const auto& a : args) list << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), list);
}

bool CQtUiServices::OpenWebAddress(const std::string& url) {
    // OpenUrl has let only http and https addresses through.
    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return address.isValid() && QDesktopServices::openUrl(address);
}
