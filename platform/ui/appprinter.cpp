/*
 * Creates the shared QPrinter lazily and sets it up for PDF output when no system printer is
 * available.
 */
#include "platform/ui/appprinter.h"

#include <QDir>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <memory>

namespace {

// Returned by reference so that ApplicationPrinter can fill the same pointer that
// ResetApplicationPrinter empties.
std::unique_ptr<QPrinter>& Holder() {
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

}  // namespace

bool HasSystemPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

QPrinter& ApplicationPrinter() {
    std::unique_ptr<QPrinter>& printer = Holder();
    if (!printer) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (!HasSystemPrinter() || printer->outputFormat() == QPrinter::PdfFormat) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            if (folder.isEmpty()) folder = QDir::homePath();
            printer->setOutputFileName(QDir(folder).filePath(QStringLiteral("Plindoria.pdf")));
        }
    }
    return *printer;
}

// Destroys the printer, so references obtained earlier from ApplicationPrinter must not be used
// afterwards; the next call there builds a new one.
void ResetApplicationPrinter() { Holder().reset(); }
