// The program: plindoria [file.pdz] [--quit-after=MS]
//
// --quit-after=MS shows the main window, runs for MS milliseconds, closes the window as its close
// box does (a save prompt is answered No) and exits.

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>
#include <QTimer>

#include <clocale>
#include <cstdio>

#include "app/ui/appshell.h"
#include "app/ui/mainframe.h"
#include "startup/registerengine.h"

int main(int argc, char** argv) {
    RegisterEngine();
    QApplication app(argc, argv);
    // Numbers in files and settings are read and written in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setOrganizationName(QStringLiteral("Orvessa"));
    QApplication::setApplicationName(QStringLiteral("Zarvek Plindoria"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A logo designer."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The document to open."),
                                 QStringLiteral("[file.pdz]"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after"),
                                       QStringLiteral("Close the window after MS milliseconds and exit."),
                                       QStringLiteral("MS"));
    parser.addOption(quitAfter);
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fprintf(stderr, "plindoria: one document at a time\n");
        return 1;
    }
    int quitMs = -1;
    if (parser.isSet(quitAfter)) {
        bool ok = false;
        quitMs = parser.value(quitAfter).toInt(&ok);
        if (!ok || quitMs < 0) {
            std::fprintf(stderr, "plindoria: --quit-after needs a number of milliseconds\n");
            return 1;
        }
    }

    CPlindoriaAppUi shell;
    if (!shell.InitInstance(files.isEmpty() ? QString() : files.first())) return 1;
    if (quitMs >= 0) {
        shell.MainFrame()->SetCloseWithoutAsking(true);
        QTimer::singleShot(quitMs, shell.MainFrame(), [&shell] { shell.MainFrame()->close(); });
    }
    const int result = app.exec();
    const int exitCode = shell.ExitInstance();
    return result != 0 ? result : exitCode;
}
