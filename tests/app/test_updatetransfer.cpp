// The update check's transfer against a tiny HTTP server on 127.0.0.1 in this process (canned
// replies, a silent one, a closed port), quitting during a transfer, and the installed identity
// (product.ini, the hashed machine id, the request the settings give).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "../support/temp_folder.h"
#include "app/update/updatetransfer.h"
#include "platform/profile.h"

namespace {

using namespace std::chrono_literals;

// One listening socket on a free port of 127.0.0.1, served by a thread: each connection's request
// head is recorded, then the canned response is sent and the connection closed, or (silent) the
// connection is held open until the server stops.
class LocalHttpServer {
public:
    // The socket is listening before the constructor returns, so a client may connect at once and
    // the system queues it until the thread accepts. If the set-up fails, the test is marked as
    // failed, no thread runs and the port stays 0.
    explicit LocalHttpServer(std::string response, bool silent = false)
        : m_response(std::move(response)), m_silent(silent) {
        // A proxy named in the environment must not stand between the transfer and this server.
        setenv("no_proxy", "127.0.0.1", 1);
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so test runs side by side do not collide;
        // getsockname then tells which one it was.
        addr.sin_port = 0;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(m_listen, 4) != 0) {
            ADD_FAILURE() << "no local socket";
            return;
        }
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The thread must have ended before the socket is closed, since it still polls that
    // descriptor. Stopping takes one short poll or sleep, even while a silent connection is held.
    ~LocalHttpServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_listen >= 0) ::close(m_listen);
    }

    int Port() const { return m_port; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/update.php?p=1"; }
    // Returns a copy made under the lock, because the server thread may be storing a new request
    // meanwhile.
    std::string Request() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_request;
    }
    // Polls for up to 500 times 10 ms, about five seconds, then looks once more, so a request that
    // arrives during the last sleep still counts.
    bool WaitForRequest() const {
        for (int i = 0; i < 500 && Request().empty(); ++i) std::this_thread::sleep_for(10ms);
        return !Request().empty();
    }

private:
    // Waits in steps of 20 ms so that a stop is noticed even when nothing arrives. False therefore
    // means that the server is stopping, not that a time-out passed.
    bool WaitReadable(int fd) {
        while (!m_stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }
    // Connections are served one after the other, and a later request replaces the recorded one.
    void Serve() {
        while (WaitReadable(m_listen)) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            std::string head;
            char buf[4096];
            // The blank line that ends the head may be split over two reads, so the search covers
            // everything received so far and not just the last piece.
            while (head.find("\r\n\r\n") == std::string::npos && WaitReadable(fd)) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            {
                // The request is stored before the reply goes out, so a test whose transfer has
                // received its reply can read the request without waiting.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_request = head;
            }
            if (m_silent) {
                while (!m_stop) std::this_thread::sleep_for(10ms);
            } else {
                size_t sent = 0;
                while (sent < m_response.size()) {
                    // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                    // connection closed by the client into an error result; otherwise SIGPIPE
                    // would end the whole test program.
                    const ssize_t n = ::send(fd, m_response.data() + sent, m_response.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;  // the client gave up (a capped reply)
                    sent += static_cast<size_t>(n);
                }
            }
            ::close(fd);
        }
    }

    std::string m_response;
    bool m_silent;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    // Mutable, so that the const Request can lock it.
    mutable std::mutex m_mutex;
    std::string m_request;
    std::thread m_thread;
};

// Without a length the body ends only where the connection closes, so the client cannot know its
// size beforehand and has to count while receiving.
std::string HttpResponse(const std::string& body, bool withLength = true) {
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
    if (withLength) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

// The product id and build equal those of Installed, so the version alone decides whether an
// update is offered. The address goes in unescaped and must not contain & or <.
std::string ReplyXml(const std::string& version, const std::string& url) {
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><update><error>0</error><id>PLD-1</id><version>" +
           version + "</version><build>100</build><url>" + url + "</url></update>";
}

// The machine id is left empty; a test that needs one sets it itself.
ProductIdentity Installed() {
    ProductIdentity p;
    p.title = "Plindoria";
    p.productId = "PLD-1";
    p.templateId = "T1";
    p.version = "1.0";
    p.build = "100";
    p.languageId = "1033";
    return p;
}

// Runs one transfer through the threaded transfer and waits for its result.
UpdateTransferResult Transfer(const UpdateRequest& request) {
    CCurlUpdateTransfer transfer;
    std::promise<UpdateTransferResult> promise;
    auto future = promise.get_future();
    EXPECT_TRUE(transfer.Start(request, {}, [&promise](UpdateTransferResult r) { promise.set_value(std::move(r)); }));
    // 20 seconds is more than the default time-out of RequestFor, so a transfer that runs into its
    // own time-out still delivers its result here.
    EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
    return future.get();
}

// The remaining fields keep their defaults, so no proxy is used unless the test sets one.
UpdateRequest RequestFor(const std::string& url, int64_t timeoutMs = 10'000) {
    UpdateRequest r;
    r.url = url;
    r.timeoutMs = timeoutMs;
    return r;
}

// This host is never contacted: the transfers go to the local server, and the name serves to judge
// the download address inside the reply.
constexpr const char* kHost = "update.plindoria.org";

TEST(UpdateTransfer, CannedReplies) {
    // 1048576 bytes, sixteen times the 64 KB cap. The text has no byte-order mark either, so a
    // result of TooLarge shows that the size is judged first.
    const std::string big(1 << 20, 'x');
    struct Case {
        const char* what;
        std::string response;
        UpdateOutcomeKind kind;
        UpdateReplyStatus status;
    };
    // The error page shows that an HTTP status of 404 is no lost connection: its body is judged
    // like any other reply and fails for want of a byte-order mark.
    const Case cases[] = {
        {"newer version", HttpResponse(ReplyXml("1.1", "https://update.plindoria.org/get")), UpdateOutcomeKind::Offered,
         UpdateReplyStatus::Ok},
        {"same version", HttpResponse(ReplyXml("1.0", "https://update.plindoria.org/get")),
         UpdateOutcomeKind::UpToDate, UpdateReplyStatus::Ok},
        {"1 MB with its length", HttpResponse(big), UpdateOutcomeKind::InvalidReply, UpdateReplyStatus::TooLarge},
        {"1 MB until close", HttpResponse(big, false), UpdateOutcomeKind::InvalidReply, UpdateReplyStatus::TooLarge},
        {"http address", HttpResponse(ReplyXml("1.1", "http://update.plindoria.org/get")),
         UpdateOutcomeKind::InvalidReply, UpdateReplyStatus::UnsafeUrl},
        {"foreign host", HttpResponse(ReplyXml("1.1", "https://update.plindoria.org.evil.example/get")),
         UpdateOutcomeKind::InvalidReply, UpdateReplyStatus::UnsafeUrl},
        {"error page", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found",
         UpdateOutcomeKind::InvalidReply, UpdateReplyStatus::NoByteOrderMark},
    };
    for (const Case& c : cases) {
        LocalHttpServer server(c.response);
        const UpdateTransferResult result = Transfer(RequestFor(server.Url()));
        // Transfer and judgement are separate steps: the first only fetches bytes, the second
        // compares them with the installed product and the expected host.
        const UpdateOutcome outcome = EvaluateUpdateTransfer(result, Installed(), kHost);
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
        EXPECT_EQ(outcome.replyStatus, c.status) << c.what;
        if (c.kind == UpdateOutcomeKind::Offered) {
            EXPECT_EQ(outcome.reply.version, "1.1");
            EXPECT_EQ(outcome.reply.url, "https://update.plindoria.org/get");
        }
        // A reply over the cap leaves no partial body behind that could be parsed by mistake.
        if (c.status == UpdateReplyStatus::TooLarge) {
            EXPECT_TRUE(result.body.empty()) << c.what;
        }
    }
}

TEST(UpdateTransfer, RequestCarriesTheQueryAndUsesTheProxy) {
    {
        LocalHttpServer server(HttpResponse(ReplyXml("1.0", "https://update.plindoria.org/")));
        Transfer(RequestFor(server.Url() + "&id=PLD-1"));
        const std::string head = server.Request();
        // rfind with position 0 tests whether the head starts with this text. The line end is
        // included, so nothing may follow the query.
        EXPECT_EQ(head.rfind("GET /update.php?p=1&id=PLD-1 HTTP/1.1\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)\r\n"), std::string::npos);
    }
    {
        // The local server stands in for an HTTP proxy: the request names the whole address.
        LocalHttpServer proxy(HttpResponse(ReplyXml("1.0", "https://update.plindoria.org/")));
        // Names under .invalid are reserved and never resolve, so a result of Ok proves that the
        // request went through the proxy. The no_proxy setting does not interfere, as it is
        // compared with the target's host and not with the proxy's address.
        UpdateRequest request = RequestFor("http://update.plindoria.invalid/update.php?p=1");
        request.proxy = {true, ProxyKind::Http, "127.0.0.1", proxy.Port()};
        const UpdateTransferResult result = Transfer(request);
        EXPECT_EQ(result.status, UpdateTransferStatus::Ok);
        EXPECT_EQ(proxy.Request().rfind("GET http://update.plindoria.invalid/update.php?p=1 HTTP/1.1\r\n", 0), 0u)
            << proxy.Request();
    }
}

TEST(UpdateTransfer, NoReplyOrNoServerFails) {
    {
        // Accepts and never answers: the short time-out ends it.
        LocalHttpServer server("", true);
        // 300 ms keeps the test quick; the server would hold the connection until its destructor
        // runs.
        const UpdateTransferResult result = Transfer(RequestFor(server.Url(), 300));
        EXPECT_EQ(result.status, UpdateTransferStatus::Failed);
        EXPECT_NE(result.curlCode, 0);
        EXPECT_EQ(EvaluateUpdateTransfer(result, Installed(), kHost).kind, UpdateOutcomeKind::NoConnection);
    }
    {
        // A port nobody listens on (taken from a server that has stopped).
        int port = 0;
        {
            // The inner block destroys the server, which closes its socket, before the request is
            // made. Only the port number is kept.
            LocalHttpServer gone("");
            port = gone.Port();
        }
        const UpdateTransferResult result = Transfer(RequestFor("http://127.0.0.1:" + std::to_string(port) + "/"));
        EXPECT_EQ(result.status, UpdateTransferStatus::Failed);
        EXPECT_NE(result.curlCode, 0);
    }
}

TEST(UpdateTransfer, QuittingDuringTransferEndsPromptly) {
    LocalHttpServer server("", true);
    // Atomic because the callback can run on the transfer's thread. The plain status is read only
    // after the transfer is destroyed, when no callback can still be writing it.
    std::atomic<int> doneCalls{0};
    UpdateTransferStatus status = UpdateTransferStatus::Ok;
    // Held by pointer so that the test can choose the moment of destruction. The server is
    // declared earlier and so outlives it.
    auto transfer = std::make_unique<CCurlUpdateTransfer>();
    ASSERT_TRUE(transfer->Start(RequestFor(server.Url(), 60'000), {}, [&](UpdateTransferResult r) {
        status = r.status;
        ++doneCalls;
    }));
    // Waiting for the request makes sure that the transfer is under way, past connecting, when it
    // is cancelled.
    ASSERT_TRUE(server.WaitForRequest());
    EXPECT_TRUE(transfer->IsRunning());
    // The refused start leaves the running transfer alone, and its empty callback is not needed.
    EXPECT_FALSE(transfer->Start(RequestFor(server.Url()), {}, {}));  // one at a time
    // What the program's exit does. The server never answers and the transfer's own timeout is a
    // minute away: only a cancelled transfer reports Cancelled here.
    transfer.reset();
    // The destructor returns only after the callback has run, so exactly one call is visible here
    // without waiting.
    EXPECT_EQ(doneCalls.load(), 1);
    EXPECT_EQ(status, UpdateTransferStatus::Cancelled);
}

// ---- identity -------------------------------------------------------------------------------------

class UpdateIdentity : public test_files::TempFolder {};

TEST_F(UpdateIdentity, ProductFile) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Line ends may be CRLF or LF, the section name ignores case and blanks around a value are
    // dropped. One missing entry, or the right entries under another section, make the identity
    // invalid.
    const Case cases[] = {
        {"[Product]\r\nProduct ID=PLD-1\r\nTemplate ID=T1\r\nVersion= 1.0 \r\nBuild=100\r\nLanguage ID=1033\r\n", true},
        {"[product]\nProduct ID=PLD-1\nTemplate ID=T1\nVersion=1.0\nBuild=100\nLanguage ID=1033\n", true},
        {"[Product]\nProduct ID=PLD-1\nTemplate ID=T1\nVersion=1.0\nLanguage ID=1033\n", false},  // no build
        {"[Other]\nProduct ID=PLD-1\nTemplate ID=T1\nVersion=1.0\nBuild=100\nLanguage ID=1033\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Put(Path("product.ini"), c.text);
        const ProductIdentity p = LoadProductIdentity(Path("product.ini"), "Plindoria");
        EXPECT_EQ(p.IsValid(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(p.version, "1.0");
            EXPECT_EQ(p.languageId, "1033");
        }
    }
    EXPECT_FALSE(LoadProductIdentity(Path("missing.ini"), "Plindoria").IsValid());
    // The title comes from the caller and not from the file, so it is set even when there is no
    // file to read.
    EXPECT_EQ(LoadProductIdentity(Path("missing.ini"), "Plindoria").title, "Plindoria");
}

TEST_F(UpdateIdentity, MachineIdIsHashedNeverRaw) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // 56 bytes: the length needs a second padding block.
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // A longer text of 16 blocks; only the form is checked, 32 bytes written as 64 hex digits.
    EXPECT_EQ(Sha256Hex(std::string(1000, 'a')).size(), 64u);

    const std::string raw = "0123456789abcdef0123456789abcdef";
    // The line break at the end is accepted and does not make the id too long.
    Put(Path("machine-id"), raw + "\n");
    const std::string hashed = HashedMachineId(Path("machine-id"));
    EXPECT_EQ(hashed.size(), 64u);
    EXPECT_EQ(hashed.find(raw), std::string::npos);
    EXPECT_NE(hashed, Sha256Hex(raw));  // tagged: not the bare hash other programs may send
    // The last two consist of hex digits only, so it is their length, 64 and 100 instead of 32,
    // that gets them refused.
    for (const std::string& bad : {std::string(), std::string("not-an-id\n"), raw + raw, std::string(100, 'a')}) {
        Put(Path("machine-id"), bad);
        EXPECT_EQ(HashedMachineId(Path("machine-id")), "") << bad;
    }
    EXPECT_EQ(HashedMachineId(Path("none")), "");
}

TEST(UpdateRequestFromSettings, MachineIdOnlyWhenAllowed) {
    CMemoryProfile profile;
    profile.WriteInt(kNetworkSection, "Connection timeout", 5);
    ProductIdentity product = Installed();
    product.machineId = "feed";
    // The product carries a machine id in both requests, so the user's setting alone decides
    // whether it is sent. Each request also raises the count stored in the profile, from 1 to 2.
    UpdateRequest request = MakeUpdateRequest(profile, kHost, product);
    EXPECT_NE(request.url.find("&fp=&count=1"), std::string::npos) << request.url;  // off by default
    // The stored 5 seconds are raised to the lower limit of 15 and then given in milliseconds.
    EXPECT_EQ(request.timeoutMs, 15'000);
    SetMachineIdAllowed(profile, true);
    request = MakeUpdateRequest(profile, kHost, product);
    EXPECT_NE(request.url.find("&fp=feed&count=2"), std::string::npos) << request.url;
}

}  // namespace
