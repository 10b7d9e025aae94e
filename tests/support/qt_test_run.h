#pragma once
// The body of the Qt layer's test mains, after their registrations: the consistency checks on,
// offscreen unless a platform is asked for, settings and caches in a fresh temporary folder, Fusion,
// C locale for numbers, device pixel ratio 1, then GoogleTest.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/check.h"

inline int RunQtTests(int argc, char** argv) {
    SetConsistencyChecks(true);
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "1", 1);
    setenv("PLINDORIA_NO_UPDATE_CHECK", "1", 1);  // tests never reach the network
    std::string base = (std::filesystem::temp_directory_path() / "plindoria-uitest-XXXXXX").string();
    if (mkdtemp(base.data()) == nullptr) return 2;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"}) {
        const std::filesystem::path dir = std::filesystem::path(base) / name;
        std::filesystem::create_directories(dir);
        setenv(name, dir.c_str(), 1);
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setStyle(QStyleFactory::create("Fusion"));
        QApplication::setFont(QFont("DejaVu Sans", 9));
        testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    return result;
}
