// The built program, started as a user would: offscreen, in an empty working folder, with its
// settings, data and caches in temporary places.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/temp_folder.h"

namespace {

std::vector<std::string> FilesUnder(const std::filesystem::path& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
        if (e.is_regular_file(ec)) files.push_back(std::filesystem::relative(e.path(), dir).string());
    }
    return files;
}

class ProgramTest : public test_files::TempFolder {
protected:
    // Starts the program offscreen with its folders under the test's own; returns when it ended.
    void Run(QProcess& program, const QStringList& arguments) {
        const std::filesystem::path root = Path("");
        std::filesystem::create_directories(root / "work");
        for (const char* name : {"config", "data", "cache", "tmp"}) std::filesystem::create_directories(root / name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((root / "config").string()));
        env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString((root / "data").string()));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString((root / "cache").string()));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((root / "tmp").string()));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QString::fromStdString((root / "work").string()));
        program.start(QStringLiteral(PLINDORIA_PROGRAM), arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
        // A message box at start-up would wait for a click: the program would not end.
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(10000);
            FAIL() << "the program did not end";
        }
    }
};

TEST_F(ProgramTest, ADocumentNamedOnTheCommandLineOpensWithoutAMessage) {
    const std::string document = std::string(PLINDORIA_SOURCE_DIR) + "/tests/export/data/gradients.pdz";
    QProcess program;
    Run(program, {QStringLiteral("--quit-after=1500"), QString::fromStdString(document)});
    if (HasFailure()) return;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // An opened document joins the recent files.
    QSettings settings(QString::fromStdString((std::filesystem::path(Path("")) / "config" / "Orvessa" / "Zarvek Plindoria.ini").string()),
                       QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Recent File List/File1")).toString().toStdString(), document);
}

TEST_F(ProgramTest, QuitAfterShowsTheWindowAndWritesOnlyTheSettings) {
    const std::filesystem::path root = Path("");
    QProcess program;
    Run(program, {QStringLiteral("--quit-after=1500")});
    if (HasFailure()) return;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();

    EXPECT_TRUE(FilesUnder(root / "work").empty());
    EXPECT_TRUE(FilesUnder(root / "data").empty());
    EXPECT_TRUE(FilesUnder(root / "tmp").empty());
    const std::vector<std::string> config = FilesUnder(root / "config");
    ASSERT_EQ(config, std::vector<std::string>{"Orvessa/Zarvek Plindoria.ini"});
    QSettings settings(QString::fromStdString((root / "config" / config[0]).string()), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Windows/MainWnd/showCmd")).toInt(), 3);
    EXPECT_TRUE(settings.contains(QStringLiteral("Windows/MainWnd/Left")));
    EXPECT_TRUE(settings.contains(QStringLiteral("Windows/MainWnd/DockState")));
}

// The templates the build ships lie beside the program, so a start without a file opens the
// template chooser (its setting is unset); --quit-after ends the program all the same.
TEST_F(ProgramTest, QuitAfterEndsTheStartupTemplateChooser) {
    const std::filesystem::path program(PLINDORIA_PROGRAM);
    ASSERT_TRUE(std::filesystem::is_directory(program.parent_path() / "Templates")) << "the shipped templates are not built";
    QProcess started;
    Run(started, {QStringLiteral("--quit-after=1500")});
    if (HasFailure()) return;
    EXPECT_EQ(started.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(started.exitCode(), 0) << started.readAllStandardError().toStdString();
    // The chooser writes its setting when it ends: it was open, and it ended.
    QSettings settings(QString::fromStdString((std::filesystem::path(Path("")) / "config" / "Orvessa" / "Zarvek Plindoria.ini").string()),
                       QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Templates/Show at Startup")).toInt(), 1);
    EXPECT_TRUE(FilesUnder(std::filesystem::path(Path("")) / "work").empty());
}

}  // namespace
