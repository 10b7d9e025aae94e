// The user interface's services: the web-address rule and the scripted double.

#include <gtest/gtest.h>

#include "../support/ui_services_double.h"
#include "platform/uiservices.h"

namespace {

TEST(UiServices, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"http://example.org/help", true},   {"https://example.org", true},
        {"HTTPS://EXAMPLE.ORG", true},       {"http://", false},
        {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
        {"ftp://example.org", false},        {"", false},
        {"/usr/bin/xterm", false},           {"https://example.org/\nrm", false},
        {" https://example.org", false},
    };
    for (const auto& c : cases) {
        CUiServicesDouble services;
        EXPECT_EQ(services.OpenUrl(c.url), c.opens) << c.url;
        EXPECT_EQ(services.CallsOf("OpenUrl").size(), c.opens ? 1u : 0u) << c.url;
    }
}

TEST(UiServices, QuietServicesAndTheScriptedDouble) {
    // Without installed services nothing is shown and questions are cancelled.
    EXPECT_EQ(GetUiServices().MessageBox("t", "c", MB_YESNOCANCEL | MB_ICONQUESTION), IDCANCEL);
    EXPECT_EQ(GetUiServices().MessageBox("t", "c", MB_OK), IDOK);
    EXPECT_EQ(GetUiServices().GetOpenFileName("Open", "*", ""), "");
    EXPECT_FALSE(GetUiServices().OpenUrl("https://example.org"));
    {
        CUiServicesDouble services;
        services.messageAnswers = {IDNO, IDYES};
        services.fileAnswers = {"/tmp/a.pdz"};
        ScopedUiServices scope(services);
        EXPECT_EQ(GetUiServices().MessageBox("Save?", "P", MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(GetUiServices().MessageBox("Save?", "P", MB_YESNOCANCEL), IDYES);
        EXPECT_EQ(GetUiServices().MessageBox("Save?", "P", MB_YESNOCANCEL), IDCANCEL);  // queue empty
        EXPECT_EQ(GetUiServices().GetSaveFileName("Save As", "*.pdz", ""), "/tmp/a.pdz");
        EXPECT_EQ(GetUiServices().GetSaveFileName("Save As", "*.pdz", ""), "");
        EXPECT_TRUE(GetUiServices().StartDetached("xdg-email", {"--attach", "/tmp/x y.png"}));
        ASSERT_EQ(services.calls.size(), 6u);
        EXPECT_EQ(services.calls[0].type, MB_YESNOCANCEL);
        EXPECT_EQ(services.calls[5].caption, "--attach /tmp/x y.png");
    }
    EXPECT_EQ(GetUiServices().MessageBox("t", "c", MB_YESNO), IDCANCEL);  // scope restored the quiet set
}

}  // namespace
