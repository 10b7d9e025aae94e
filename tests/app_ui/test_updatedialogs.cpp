// The update check's windows offscreen with a scripted transfer, the services double and a memory
// profile: what a manual and an automatic check show for each outcome, the progress dialog, the
// identity checks, the settings windows, and the download address opened only after Yes and only on the update host.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "../support/ui_services_double.h"
#include "app/base/command_ids.h"
#include "app/commands/ui/commands.h"
#include "app/update/ui/dlgupdate.h"
#include "app/update/ui/dlgupdatesettings.h"
#include "platform/profile.h"

namespace {

// Runs the update check without a network. StartUpdateCheck hands a request to CFakeTransfer, the
// test decides through Finish when and how it ends, and the result returns through the stored
// callbacks as message boxes, OpenUrl calls and profile entries. The UpdateDialogs fixture
// connects the product file, clock, profile and services; the later tests build their own profile,
// which they install first and remove before it goes out of scope. The fixed clock is above
// 2,147,483,647, the largest signed 32-bit number, so a time cut to 32 bits would not compare
// equal.
constexpr int64_t kNow = int64_t{5'000'000'000};  // past 2038

// A transfer the test finishes by hand; its callbacks run on the test's thread.
class CFakeTransfer final : public IUpdateTransfer {
public:
    bool Start(UpdateRequest request, Progress progress, Done done) override {
        // A second start is refused, which keeps the callbacks of the running transfer from being
        // replaced.
        if (running) return false;
        requests.push_back(std::move(request));
        m_progress = std::move(progress);
        m_done = std::move(done);
        running = true;
        return true;
    }
    // Only records the wish. The transfer still counts as running until the test calls Finish, as
    // a real one would end some time after being asked.
    void Cancel() override { cancelled = true; }
    bool IsRunning() const override { return running; }

    // Needs an earlier Start, which supplies the callback. Processing events lets queued updates
    // reach the dialog before the test looks at it.
    void Progress(int64_t received, int64_t total) {
        m_progress(received, total);
        QCoreApplication::processEvents();
    }
    void Finish(UpdateTransferResult result) {
        // Cleared before the callback, so code called from it already sees the transfer as ended
        // and could start another.
        running = false;
        m_done(std::move(result));
        QCoreApplication::processEvents();
    }

    // Kept after a transfer ends, so the size counts all the starts accepted so far and back() is
    // the latest.
    std::vector<UpdateRequest> requests;
    bool running = false;
    bool cancelled = false;

private:
    // Qualified because the Progress method above hides the inherited type name inside this class.
    IUpdateTransfer::Progress m_progress;
    IUpdateTransfer::Done m_done;
};

std::string Reply(const std::string& version, const std::string& url) {
    return "\xEF\xBB\xBF<r><error>0</error><id>PLD-1</id><version>" + version + "</version><build>100</build><url>" +
           url + "</url></r>";
}

// Ok speaks only for the transfer; the check may still reject the body, as it does for one without
// a byte-order mark.
UpdateTransferResult Answered(const std::string& body) { return {UpdateTransferStatus::Ok, 0, body}; }
// A transfer that ended without a body.
UpdateTransferResult Unanswered(UpdateTransferStatus status, int32_t curlCode) { return {status, curlCode, {}}; }

// Owns the check and all it works with. The check owns the fake transfer, so the raw transfer
// pointer is valid only as long as the check lives. The services are declared before the scoped
// object that installs them, so they outlive it.
class UpdateDialogs : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        SetProfile(&profile);
        Put(Path("product.ini"),
            "[Product]\nProduct ID=PLD-1\nTemplate ID=T1\nVersion=1.0\nBuild=100\nLanguage ID=1033\n");
        auto fake = std::make_unique<CFakeTransfer>();
        // The pointer is taken before the move, which leaves fake empty.
        transfer = fake.get();
        check = std::make_unique<CUpdateCheck>(std::move(fake), &owner);
        check->SetProductFile(Path("product.ini"));
        // Only the path is set and no file is written, so the machine id is unreadable until a
        // test creates it.
        check->SetMachineIdFile(Path("machine-id"));
        check->SetClock([] { return kNow; });
    }
    void TearDown() override {
        // The check goes first, while the profile, services and owner it was given still exist.
        // The global profile pointer is then cleared because the profile is a member of this
        // fixture.
        check.reset();
        SetProfile(nullptr);
        TempFolder::TearDown();
    }
    std::vector<CUiServicesDouble::Call> Boxes() const { return services.CallsOf("MessageBox"); }

    CMemoryProfile profile;
    CUiServicesDouble services;
    ScopedUiServices scoped{services};
    QWidget owner;
    CFakeTransfer* transfer = nullptr;
    std::unique_ptr<CUpdateCheck> check;
};

TEST_F(UpdateDialogs, ManualCheckReportsEveryOutcome) {
    const std::string offered =
        "There is a new version of Zarvek Plindoria available.\r\n\r\nYour version: 1.0 (Build 100)\r\n"
        "Latest version: 1.1 (Build 100)\r\n\r\nWould you like to upgrade now?";
    const std::string failed =
        "Failed to get the update information. Please check if the software has been installed correctly.";
    // One scripted transfer result with the user's answer to the box and everything that must
    // follow: text, box type and opened address.
    struct Case {
        const char* what;
        UpdateTransferResult result;
        int answer;
        std::string text;
        int type;
        const char* opened;  // null: nothing opened
    };
    // The code in the connection message is the transfer's code as eight hex digits: 28 becomes
    // 0x0000001c. The last two cases offer a newer version at an address that is refused, and
    // script a Yes to show that even this opens nothing.
    const Case cases[] = {
        {"newer, Yes", Answered(Reply("1.1", "https://update.plindoria.org/get")), IDYES, offered,
         MB_YESNO | MB_ICONINFORMATION, "https://update.plindoria.org/get"},
        {"newer, No", Answered(Reply("1.1", "https://update.plindoria.org/get")), IDNO, offered,
         MB_YESNO | MB_ICONINFORMATION, nullptr},
        {"same", Answered(Reply("1.0", "https://update.plindoria.org/get")), IDOK,
         "You are using the most recent version of Zarvek Plindoria. There is no new version available at this time.",
         MB_OK | MB_ICONINFORMATION, nullptr},
        {"no connection", Unanswered(UpdateTransferStatus::Failed, 28), IDOK,
         "A connection to the update server could not be established [0x0000001c]. Check your Internet connection "
         "and then try again.",
         MB_OK | MB_ICONWARNING, nullptr},
        {"too large", Unanswered(UpdateTransferStatus::TooLarge, 23), IDOK, failed, MB_OK | MB_ICONWARNING, nullptr},
        {"plain http address", Answered(Reply("1.1", "http://update.plindoria.org/get")), IDYES, failed,
         MB_OK | MB_ICONWARNING, nullptr},
        {"other host", Answered(Reply("1.1", "https://evil.example/get")), IDYES, failed, MB_OK | MB_ICONWARNING,
         nullptr},
    };
    // The same check and profile serve all cases, so the number sent rises by one with each
    // request, whatever the outcome: the first sends 1, the seventh 7.
    int count = 0;
    for (const Case& c : cases) {
        services.calls.clear();
        services.messageAnswers = {c.answer};
        check->StartUpdateCheck(false);
        ASSERT_TRUE(check->IsRunning()) << c.what;
        ++count;
        // The request: the next count, no machine id (not allowed), the settings' time-out.
        const UpdateRequest& request = transfer->requests.back();
        // rfind with position 0 can match only at the start, so this tests a prefix.
        EXPECT_EQ(request.url.rfind("https://update.plindoria.org/update.php?p=1&id=PLD-1&ver=1.0&build=100", 0), 0u);
        // The fp value must be empty, since count follows it directly.
        EXPECT_NE(request.url.find("&fp=&count=" + std::to_string(count)), std::string::npos) << request.url;
        // Nothing is stored in the profile here, so this is the default of 60 seconds, in
        // milliseconds.
        EXPECT_EQ(request.timeoutMs, 60'000);
        CDlgCheckForUpdatesProgress* dialog = check->ProgressDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Check for Updates");
        EXPECT_EQ(dialog->Text()->text(), "Checking for updates, please wait...");

        transfer->Finish(c.result);
        EXPECT_FALSE(check->IsRunning());
        // The dialog ends with the check, so the dialog pointer taken above must not be used from
        // here on.
        EXPECT_EQ(check->ProgressDialog(), nullptr);
        const auto boxes = Boxes();
        // Exactly one box per case; after a Yes the address opens without a further message.
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].text, c.text) << c.what;
        EXPECT_EQ(boxes[0].type, c.type) << c.what;
        const auto opened = services.CallsOf("OpenUrl");
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u) << c.what;
            EXPECT_EQ(opened[0].text, c.opened);
        } else {
            EXPECT_TRUE(opened.empty()) << c.what;
        }
    }
    // The clock never moves, so this shows that a time was stored but not which of the outcomes
    // stored it.
    EXPECT_EQ(ReadLastCheck(profile), kNow);
}

TEST_F(UpdateDialogs, AutomaticCheckIsSilentUnlessOffered) {
    // Not due: nothing starts.
    WriteLastCheck(profile, kNow - 86400);
    // The last check was 86400 seconds ago, which is one day and less than the default interval.
    check->StartUpdateCheck(true);
    EXPECT_TRUE(transfer->requests.empty());

    WriteLastCheck(profile, kNow - 8 * 86400);
    struct Case {
        UpdateTransferResult result;
        size_t boxes;
    };
    const Case cases[] = {
        {Answered(Reply("1.0", "https://update.plindoria.org/get")), 0},
        {{UpdateTransferStatus::Failed, 7, {}}, 0},
        {Answered("no byte-order mark"), 0},
        {Answered(Reply("1.1", "https://update.plindoria.org/get")), 1},  // an offer is always shown
    };
    for (const Case& c : cases) {
        services.calls.clear();
        // Resets the time before each pass, since a check that has run may have stored the current
        // time and the next would not be due.
        profile.WriteString(kUpdateSection, "Last check", "0");  // due again
        check->StartUpdateCheck(true);
        ASSERT_TRUE(check->IsRunning());
        ASSERT_NE(check->ProgressDialog(), nullptr);
        // The dialog exists but stays hidden, which lets a manual request show it later.
        EXPECT_FALSE(check->ProgressDialog()->isVisible());
        transfer->Finish(c.result);
        EXPECT_EQ(Boxes().size(), c.boxes);
    }
}

TEST_F(UpdateDialogs, ManualRequestDuringAutomaticCheckShowsItsDialogAndResult) {
    check->StartUpdateCheck(true);  // first run: due
    ASSERT_TRUE(check->IsRunning());
    EXPECT_FALSE(check->ProgressDialog()->isVisible());
    // A manual request does not start a second transfer. It takes over the running check, shows
    // the hidden dialog and clears the automatic flag, so the failure below is reported although
    // an automatic check would have kept silent about it.
    check->StartUpdateCheck(false);
    EXPECT_EQ(transfer->requests.size(), 1u);  // the same check goes on
    EXPECT_FALSE(check->IsAutomatic());
    EXPECT_TRUE(check->ProgressDialog()->isVisible());
    transfer->Finish({UpdateTransferStatus::Failed, 6, {}});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].text.find("[0x00000006]"), std::string::npos);
}

TEST_F(UpdateDialogs, ProgressMovesTheBar) {
    check->StartUpdateCheck(false);
    QProgressBar* bar = check->ProgressDialog()->Bar();
    // A Qt progress bar with minimum and maximum both 0 shows a busy indicator.
    EXPECT_EQ(bar->maximum(), 0);  // busy until a length is known
    transfer->Progress(50, 200);
    EXPECT_EQ(bar->maximum(), 100);
    // The bar works in percent: 50 of 200 bytes is 25.
    EXPECT_EQ(bar->value(), 25);
    transfer->Progress(2, 3);  // 66.7 rounds to 67
    // Cutting off the fraction would give 66, so this tells rounding from truncation.
    EXPECT_EQ(bar->value(), 67);
    transfer->Finish({UpdateTransferStatus::Cancelled, 42, {}});
    EXPECT_TRUE(Boxes().empty());  // a stopped check says nothing
}

TEST_F(UpdateDialogs, IdentityProblemsStopTheCheck) {
    // No identity file: a manual check says so, an automatic one is silent.
    check->SetProductFile(Path("none.ini"));
    check->StartUpdateCheck(true);
    check->StartUpdateCheck(false);
    EXPECT_TRUE(transfer->requests.empty());
    // Both calls failed on the missing file, yet there is one box: the manual one's.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Incorrect product information. Please reinstall the program and try again.");
    EXPECT_EQ(Boxes()[0].type, MB_OK | MB_ICONERROR);

    // The machine id allowed but unreadable: stopped with its own message.
    services.calls.clear();
    check->SetProductFile(Path("product.ini"));
    // The file named by SetMachineIdFile does not exist yet, so permission is given but there is
    // nothing to read.
    SetMachineIdAllowed(profile, true);
    check->StartUpdateCheck(false);
    // Still empty since the start of the test, so neither problem led to a request.
    EXPECT_TRUE(transfer->requests.empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text.rfind("The identifier of this computer could not be read.", 0), 0u);

    // Allowed and readable: its hash is sent, never the raw id.
    const std::string raw = "00112233445566778899aabbccddeeff";
    Put(Path("machine-id"), raw + "\n");
    check->StartUpdateCheck(false);
    ASSERT_EQ(transfer->requests.size(), 1u);
    const std::string& url = transfer->requests[0].url;
    // The ampersands on both sides make sure the hash is the whole parameter value. The expected
    // hash comes from the program's own function, so this checks which value is sent and not how
    // it is computed.
    EXPECT_NE(url.find("&fp=" + HashedMachineId(Path("machine-id")) + "&"), std::string::npos) << url;
    EXPECT_EQ(url.find(raw), std::string::npos);
}

TEST(UpdateCheckCommand, HelpCommandRunsTheCheck) {
    CMemoryProfile profile;
    SetProfile(&profile);
    CUiServicesDouble services;
    ScopedUiServices scoped(services);
    auto frame = std::make_unique<QWidget>();
    // The check belongs to the frame, so this pointer is dead once the frame is reset below.
    CUpdateCheck* check = InstallUpdateCheck(frame.get());
    check->SetProductFile("/nonexistent/product.ini");  // stops before the network
    ASSERT_TRUE(RegisteredUiCommands().HasCommand(ID_HELP_CHECKUPDATE));
    EXPECT_TRUE(RegisteredUiCommands().OnCommand(ID_HELP_CHECKUPDATE));
    ASSERT_EQ(services.CallsOf("MessageBox").size(), 1u);
    // Gives a start that was queued during installation the chance to run; the count would then
    // change.
    QCoreApplication::processEvents();  // the automatic check is off in tests
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 1u);
    frame.reset();  // the check goes with its frame; the command then does nothing
    // The command stays registered after the frame is gone and still reports itself as handled,
    // but shows no new message.
    EXPECT_TRUE(RegisteredUiCommands().OnCommand(ID_HELP_CHECKUPDATE));
    EXPECT_EQ(services.CallsOf("MessageBox").size(), 1u);
    SetProfile(nullptr);
}

TEST(UpdateSettings, SettingsWindowLoadsAndSaves) {
    CMemoryProfile profile;
    SetProfile(&profile);
    profile.WriteString(kUpdateSection, "Interval", "0");  // read as 1
    {
        CDlgCheckForUpdatesSettings dialog;
        // Nothing is stored for this box, so checked is its default.
        EXPECT_TRUE(dialog.AutoCheck()->isChecked());
        EXPECT_EQ(dialog.Interval()->value(), 1);
        EXPECT_TRUE(dialog.Interval()->isEnabled());
        EXPECT_FALSE(dialog.SendMachineId()->isChecked());  // off by default
        dialog.AutoCheck()->setChecked(false);
        // The interval field follows the box, but a value set while it is disabled is saved all
        // the same, as the 30 below shows.
        EXPECT_FALSE(dialog.Interval()->isEnabled());
        dialog.Interval()->setValue(30);
        dialog.SendMachineId()->setChecked(true);
        dialog.accept();
    }
    // The fallback is 1, so a 0 can only come from a stored value.
    EXPECT_EQ(profile.GetInt(kUpdateSection, "Auto check", 1), 0);
    EXPECT_EQ(ReadUpdateInterval(profile), 30);
    EXPECT_TRUE(IsMachineIdAllowed(profile));
    SetProfile(nullptr);
}

TEST(UpdateSettings, NetworkWindowRefusesAProxyWithoutAddressOrPort) {
    CMemoryProfile profile;
    SetProfile(&profile);
    CUiServicesDouble services;
    ScopedUiServices scoped(services);
    // Stores a proxy that is switched off and has port 0, to show that its details are still
    // loaded into the window.
    SaveProxySettings(profile, {false, ProxyKind::Socks4, "old.example", 0});
    profile.WriteInt(kNetworkSection, "Connection timeout", 1000);
    CDlgNetwork dialog;
    dialog.show();
    // The stored 1000 is above the limit and is shown as 600.
    EXPECT_EQ(dialog.Timeout()->value(), 600);
    // The index follows the proxy kinds: 1 is Socks4 here, and choosing 2 is saved as Socks5
    // below.
    EXPECT_TRUE(dialog.Kind(1)->isChecked());
    EXPECT_EQ(dialog.Port()->text(), "");  // port 0 shows an empty field
    EXPECT_FALSE(dialog.Address()->isEnabled());
    dialog.UseProxy()->setChecked(true);
    EXPECT_TRUE(dialog.Address()->isEnabled());
    EXPECT_TRUE(dialog.Kind(2)->isEnabled());

    struct Case {
        const char* address;
        const char* port;
        const char* message;  // null: saved and closed
    };
    // An address of blanks counts as missing, while blanks around a real one are trimmed before
    // saving. The order matters: the saving case comes last because it closes the dialog that all
    // three share.
    const Case cases[] = {
        {"   ", "8080", "Please enter a valid proxy address."},
        {"proxy.example", "", "Please enter an integer between 1 and 65535."},
        {" proxy.example ", "3128", nullptr},
    };
    for (const Case& c : cases) {
        services.calls.clear();
        dialog.Address()->setText(c.address);
        dialog.Port()->setText(c.port);
        dialog.Kind(2)->setChecked(true);
        // Called directly, as OK would. With bad input it shows the message and returns with the
        // dialog still open, ready for the next case.
        dialog.accept();
        const auto boxes = services.CallsOf("MessageBox");
        if (c.message) {
            ASSERT_EQ(boxes.size(), 1u) << c.address;
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_TRUE(dialog.isVisible());
            // The box is checked in the dialog, but the profile still holds the false stored at
            // the start.
            EXPECT_FALSE(ReadProxySettings(profile).use);  // nothing saved
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_FALSE(dialog.isVisible());
        }
    }
    const ProxySettings saved = ReadProxySettings(profile);
    EXPECT_TRUE(saved.InUse());
    EXPECT_EQ(saved.kind, ProxyKind::Socks5);
    EXPECT_EQ(saved.address, "proxy.example");
    EXPECT_EQ(saved.port, 3128);
    // Reading the time-out gives 600 as well, so the limit holds outside the window too.
    EXPECT_EQ(ReadConnectionTimeout(profile), 600);
    SetProfile(nullptr);
}

}  // namespace
