// Labels with an access key ("&R:") name the field they lead to: with a buddy the key is shown
// underlined and moves the focus there; without one the ampersand is printed as it is.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>

#include "panels/ui/coloradvanced.h"
#include "panels/ui/colormixerpage.h"
#include "panels/ui/gradientcustomdlg.h"

namespace {

// True when the text holds an access key ("&&" is a plain ampersand).
bool HasAccessKey(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) return true;
        ++i;
    }
    return false;
}

TEST(AccessKeys, EveryLabelWithAnAccessKeyOfTheColourWindowsHasItsField) {
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>> windows = {
        {"colour mixer page", [] { return std::make_unique<CPropColorMixer>(nullptr); }},
        {"custom gradient", [] { return std::make_unique<CGradientCustomDlg>(); }},
        {"advanced colour", [] { return std::make_unique<CDlgColorAdvanced>(); }},
    };
    for (const auto& [name, make] : windows) {
        SCOPED_TRACE(name);
        std::unique_ptr<QWidget> window = make();
        int keyed = 0;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!HasAccessKey(label->text())) continue;
            ++keyed;
            EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        }
        EXPECT_GT(keyed, 0);
    }
}

}  // namespace
