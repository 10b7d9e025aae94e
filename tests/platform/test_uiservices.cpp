// The user interface's services: the web-address rule and the scripted double.

#include <gtest/gtest.h>

#include "../support/ui_services_double.h"
#include "platform/uiservices.h"

namespace {

// The scheme matches in either letter case, but something must follow the slashes, and a leading
// blank or an embedded newline is refused.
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
        // A new double for each address keeps the recorded count at 0 or 1.
        CUiServicesDouble services;
        EXPECT_EQ(services.OpenUrl(c.url), c.opens) << c.url;
        // A refused address is not recorded at all, so the call list shows only what would have
        // been opened.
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
        // Answers are taken from the front, one per message box; the file answers below are a
        // separate queue, which gives an empty path once used up.
        services.messageAnswers = {IDNO, IDYES};
        services.fileAnswers = {"/tmp/a.pdz"};
        // Declared after the double, so it is destroyed first and the global services stop
        // referring to the double while it still exists.
        ScopedUiServices scope(services);
        EXPECT_EQ(GetUiServices().MessageBox("Save?", "P", MB_YESNOCANCEL), IDNO);
        EXPECT_EQ(GetUiServices().MessageBox("Save?", "P", MB_YESNOCANCEL), IDYES);
        EXPECT_EQ(GetUiServices().MessageBox("Save?", "P", MB_YESNOCANCEL), IDCANCEL);  // queue empty
        EXPECT_EQ(GetUiServices().GetSaveFileName("Save As", "*.pdz", ""), "/tmp/a.pdz");
        EXPECT_EQ(GetUiServices().GetSaveFileName("Save As", "*.pdz", ""), "");
        EXPECT_TRUE(GetUiServices().StartDetached("xdg-email", {"--attach", "/tmp/x y.png"}));
        // Three message boxes, two file dialogs and one program start make six; calls made after
        // the answers ran out count too. ASSERT guards the indexing below.
        ASSERT_EQ(services.calls.size(), 6u);
        EXPECT_EQ(services.calls[0].type, MB_YESNOCANCEL);
        // The arguments are joined with single blanks and no quotes, so the blank inside the path
        // looks like a separator here.
        EXPECT_EQ(services.calls[5].caption, "--attach /tmp/x y.png");
    }
    // MB_YESNO offers no Cancel button, yet the quiet set still answers IDCANCEL, so callers must
    // expect it as a third result.
    EXPECT_EQ(GetUiServices().MessageBox("t", "c", MB_YESNO), IDCANCEL);  // scope restored the quiet set
}

// A file dialog opens in the document's folder, else the folder last chosen in one, else the
// fallback (the documents folder); a bare name to propose is placed there, an absolute path kept.
TEST(UiServices, FileDialogsStartInTheDocumentsOrTheLastFolder) {
    struct Case {
        const char* what;
        const char* document;  // what the document-folder source gives
        const char* last;
        const char* fallback;
        const char* initial;
        const char* opens;
    };
    // Folders are tried in the order document, last, fallback, skipping empty or relative ones:
    // "logos" is passed over, the last folder is empty, and "/d" wins. The root joins without a
    // doubled slash.
    const Case cases[] = {
        {"the document's folder first", "/home/u/logos", "/tmp/x", "/home/u/Documents", "logo.pdz",
         "/home/u/logos/logo.pdz"},
        {"then the last folder", "", "/tmp/x", "/home/u/Documents", "Untitled.pdz", "/tmp/x/Untitled.pdz"},
        {"then the fallback", "", "", "/home/u/Documents", "Untitled.pdz", "/home/u/Documents/Untitled.pdz"},
        {"no name: the folder itself", "", "/tmp/x", "", "", "/tmp/x"},
        {"an absolute path stays", "/home/u/logos", "/tmp/x", "", "/srv/a.pdz", "/srv/a.pdz"},
        {"a relative folder counts for nothing", "logos", "", "/d", "a.svg", "/d/a.svg"},
        {"the root", "/", "", "", "a.png", "/a.png"},
        {"nothing known: as given", "", "", "", "a.png", "a.png"},
    };
    for (const Case& c : cases) {
        CUiServicesDouble services;
        const std::string document = c.document;
        // Captured by value so that the source owns its text: the local string is destroyed before
        // the services object that holds the source.
        services.SetDocumentFolderSource([document] { return document; });
        services.SetLastFolder(c.last);
        services.SetFallbackFolder(c.fallback);
        EXPECT_EQ(services.DialogStartPath(c.initial), c.opens) << c.what;
        // No answer is queued, so the dialog counts as cancelled; what matters is that the
        // recorded start path is already the resolved one.
        services.GetSaveFileName("Save As", "*.pdz", c.initial);
        EXPECT_EQ(services.CallsOf("GetSaveFileName").back().initial, c.opens) << c.what;
    }
    // The folder of a chosen file becomes the last folder; a cancelled dialog changes nothing.
    CUiServicesDouble services;
    // One answer for each of the three dialogs below; the empty one stands for a cancelled dialog.
    services.fileAnswers = {"/home/u/work/shop.pdz", "", "/top.pdz"};
    services.GetOpenFileName("Open", "*.pdz", "");
    EXPECT_EQ(services.LastFolder(), "/home/u/work");
    services.GetOpenFileName("Open", "*.pdz", "");
    EXPECT_EQ(services.LastFolder(), "/home/u/work");
    EXPECT_EQ(services.CallsOf("GetOpenFileName").back().initial, "/home/u/work");
    services.GetSaveFileName("Save As", "*.pdz", "a.pdz");
    // The folder of "/top.pdz" must be "/" and not an empty string, which would count as no last
    // folder.
    EXPECT_EQ(services.LastFolder(), "/");
    // Each inner list answers one multiple-choice dialog; both files lie in /pics, which becomes
    // the last folder.
    services.filesAnswers = {{"/pics/a.swf", "/pics/b.swf"}};
    services.GetOpenFileNames("Add", "*.swf", "");
    EXPECT_EQ(services.LastFolder(), "/pics");
}

}  // namespace
