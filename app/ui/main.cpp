// The program: plindoria [file.pdz] [--quit-after=MS]
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <clocale>

#include "app/ui/mainframe.h"
#include "app/ui/uistrings.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The document to open."), QStringLiteral("[file]"));
    QCommandLineOption quitAfter(QStringLiteral("quit-after"), QStringLiteral("Close the window after MS milliseconds."),
                                 QStringLiteral("MS"));
    parser.addOption(quitAfter);
    parser.process(app);
    CMainFrame frame;
    frame.show();
    if (parser.isSet(quitAfter)) {
        QTimer::singleShot(parser.value(quitAfter).toInt(), &frame, [&frame] { frame.close(); });
    }
    return app.exec();
}
