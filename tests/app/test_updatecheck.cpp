// The update check's engine half: the due test, network settings, the request address and the
// reply's checks (size cap, byte-order mark, element order, product id, safe download address).
#include <gtest/gtest.h>

#include <string>

#include "app/update/updatecheck.h"
#include "platform/profile.h"

namespace {

constexpr int64_t kDay = 86400;
constexpr int64_t kNow = int64_t{5'000'000'000};  // past 2038: "Last check" needs 64 bits

// An update is due once the time since the last check reaches the interval, so 7.0 days counts and
// 6.9 does not. A last check that lies in the future also counts as due, so a clock set back
// cannot silence the check.
TEST(UpdateCheck, DueTest) {
    struct Case {
        const char* autoCheck;  // null: missing (on)
        const char* interval;
        int64_t lastCheck;  // 0: never
        int64_t now;
        bool due;
    };
    // Multiplying before dividing keeps the fraction: 86400 * 69 / 10 is 596160 seconds, 8640
    // short of the 604800 in seven days. With 69 / 10 worked out first it would shrink to 6 days.
    const Case cases[] = {
        {nullptr, "7", kNow - kDay * 69 / 10, kNow, false},  // 6.9 days
        {nullptr, "7", kNow - 7 * kDay, kNow, true},         // 7.0 days
        {nullptr, "7", kNow + 10, kNow, true},               // clock set back
        {nullptr, "0", kNow - kDay, kNow, true},             // 0 is read as 1 day
        {nullptr, "0", kNow - kDay + 1, kNow, false},
        {nullptr, "-5", kNow - kDay + 1, kNow, false},       // below 1 too
        {nullptr, nullptr, kNow - 6 * kDay, kNow, false},    // default 7
        {"0", "1", kNow - 100 * kDay, kNow, false},          // automatic check off
        {"1", "7", 0, kNow, true},                           // first run
    };
    // A fresh profile per case leaves the null fields as missing keys, so the defaults get tested
    // and no stored time leaks into the next case.
    for (const Case& c : cases) {
        CMemoryProfile profile;
        if (c.autoCheck) profile.WriteString(kUpdateSection, "Auto check", c.autoCheck);
        if (c.interval) profile.WriteString(kUpdateSection, "Interval", c.interval);
        if (c.lastCheck) WriteLastCheck(profile, c.lastCheck);
        EXPECT_EQ(IsUpdateDue(profile, c.now), c.due) << c.interval << " " << c.lastCheck;
        // A first check stores the time, so the next start is not due again.
        if (c.lastCheck == 0 && c.due) {
            // Asking is not a pure read: on a first run IsUpdateDue itself writes the current
            // time, so calling it twice gives different answers.
            EXPECT_EQ(ReadLastCheck(profile), kNow);
            EXPECT_FALSE(IsUpdateDue(profile, kNow + 10));
        }
    }
    // Digits followed by other text make the whole value unreadable. It reads as 0, the same as
    // never checked, and not as 12.
    CMemoryProfile damaged;
    damaged.WriteString(kUpdateSection, "Last check", "12x");
    EXPECT_EQ(ReadLastCheck(damaged), 0);
}

// Each call stores the raised count and returns it. At INT32_MAX it stays put, because one more
// would overflow the signed 32-bit value.
TEST(UpdateCheck, CheckCountGrowsAndSaturates) {
    CMemoryProfile profile;
    EXPECT_EQ(NextCheckCount(profile), 1);
    EXPECT_EQ(NextCheckCount(profile), 2);
    profile.WriteInt(kUpdateSection, "Check count", INT32_MAX);
    EXPECT_EQ(NextCheckCount(profile), INT32_MAX);
}

TEST(UpdateCheck, NetworkSettings) {
    // Stored seconds are clamped to 15 to 600: 5 and -1 become 15, 1000 becomes 600, and both
    // limits pass unchanged.
    const std::pair<int32_t, int32_t> timeouts[] = {{5, 15}, {15, 15}, {60, 60}, {600, 600}, {1000, 600}, {-1, 15}};
    for (auto [stored, used] : timeouts) {
        CMemoryProfile profile;
        profile.WriteInt(kNetworkSection, "Connection timeout", stored);
        EXPECT_EQ(ReadConnectionTimeout(profile), used) << stored;
    }
    // A missing value takes the default of 60, not the lower limit that a stored 0 or negative
    // number would suggest.
    EXPECT_EQ(ReadConnectionTimeout(CMemoryProfile{}), 60);

    // The second number is libcurl's own proxy type: 0 for HTTP, 4 for SOCKS4, 5 for SOCKS5.
    // Stored values outside 0 to 2 are treated like 2.
    const std::pair<int32_t, long> kinds[] = {{0, 0}, {1, 4}, {2, 5}, {7, 5}, {-1, 5}};
    for (auto [stored, curl] : kinds) EXPECT_EQ(CurlProxyType(ProxyKindFromStored(stored)), curl) << stored;

    struct Case {
        int32_t use;
        const char* address;
        int32_t port;
        bool inUse;
    };
    // A proxy is used only when it is switched on, its address is more than blanks and its port
    // lies in 1 to 65535. Failing one of these means a direct connection, not an error.
    const Case proxies[] = {
        {1, " proxy.local\t", 8080, true}, {0, "proxy.local", 8080, false}, {1, "   ", 8080, false},
        {1, "proxy.local", 0, false},      {1, "proxy.local", 65536, false}, {1, "proxy.local", 65535, true},
    };
    for (const Case& c : proxies) {
        CMemoryProfile profile;
        profile.WriteInt(kNetworkSection, "Use proxy", c.use);
        profile.WriteString(kNetworkSection, "Proxy address", c.address);
        profile.WriteInt(kNetworkSection, "Proxy port", c.port);
        const ProxySettings p = ReadProxySettings(profile);
        EXPECT_EQ(p.InUse(), c.inUse) << c.address << ":" << c.port;
    }
    CMemoryProfile profile;
    // The blanks around the address are gone after one save and read; the test does not fix which
    // of the two trims them.
    SaveProxySettings(profile, ProxySettings{true, ProxyKind::Socks4, "  10.0.0.1 ", 1080});
    const ProxySettings back = ReadProxySettings(profile);
    EXPECT_TRUE(back.use);
    EXPECT_EQ(back.kind, ProxyKind::Socks4);
    EXPECT_EQ(back.address, "10.0.0.1");
    EXPECT_EQ(back.port, 1080);
}

TEST(UpdateCheck, QueryEncodesEveryValue) {
    // The values are given by position, so they must follow the order of the fields in
    // ProductIdentity. The title takes no part in the address.
    ProductIdentity p{"Plindoria", "P&1=2", "T 1", "2.0", "100", "en-US", "ab/cd+ef?"};
    EXPECT_TRUE(p.IsValid());
    // Encoding keeps a value from breaking up the query: the & and = inside P&1=2 become %26 and
    // %3D, so the server sees one id and no extra parameter.
    EXPECT_EQ(BuildUpdateQueryUrl("update.example", p, 3),
              "https://update.example/update.php?p=1&id=P%261%3D2&ver=2.0&build=100&tid=T%201&lang=en-US"
              "&fp=ab%2Fcd%2Bef%3F&count=3");
    // Encoding works on bytes, so the two UTF-8 bytes of one letter give two escapes, while ~ _ .
    // - stay as they are.
    EXPECT_EQ(UrlEncode("K\xC3\xB6ln#~_.-"), "K%C3%B6ln%23~_.-");
    p.machineId.clear();  // not allowed by the user: sent empty
    EXPECT_NE(BuildUpdateQueryUrl("h", p, 1).find("&fp=&count=1"), std::string::npos);
    p.build.clear();
    EXPECT_FALSE(p.IsValid());
}

TEST(UpdateCheck, ReplyBufferCapsAt64K) {
    UpdateReplyBuffer buffer;
    const std::string chunk(16 * 1024, 'x');
    // Four chunks of 16 KB make exactly 65536 bytes: filling the buffer to the brim is still
    // accepted, and the next byte is refused.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(buffer.Append(chunk.data(), chunk.size()));
    EXPECT_EQ(buffer.Bytes().size(), UpdateReplyBuffer::kMaxBytes);
    EXPECT_FALSE(buffer.Append("y", 1));
    EXPECT_TRUE(buffer.Overflowed());
    EXPECT_FALSE(buffer.Append("", 0));  // stays refused
    EXPECT_EQ(buffer.Bytes().size(), UpdateReplyBuffer::kMaxBytes);
    UpdateReplyBuffer other;
    // The chunk really holds 16 KB, so the refusal has to come before a byte is copied.
    EXPECT_FALSE(other.Append(chunk.data(), SIZE_MAX));  // no wrap-around in the size check
}

// The byte-order mark comes first because the parser demands it. The root element's name is
// arbitrary.
std::string Reply(const std::string& inner) { return "\xEF\xBB\xBF<r>" + inner + "</r>"; }

const std::string kGood = "<error>0</error><id>PLD</id><version>2.1</version><build>77</build>"
                          "<url>https://update.example/download?v=2.1</url>";

TEST(UpdateCheck, ReplyChecks) {
    struct Case {
        std::string bytes;
        UpdateReplyStatus status;
    };
    // The checks have an order, and the first that fails names the status: an error other than 0
    // is reported even when later elements are missing. Cutting at 40 bytes ends inside the
    // version tag. Unknown elements around the wanted ones are skipped, but the wanted ones must
    // keep their order.
    const Case cases[] = {
        {Reply(kGood), UpdateReplyStatus::Ok},
        {Reply("<note/>" + kGood + "<more/>"), UpdateReplyStatus::Ok},
        {"<r>" + kGood + "</r>", UpdateReplyStatus::NoByteOrderMark},
        {"\xEF\xBB\xBF", UpdateReplyStatus::NoByteOrderMark},
        {"", UpdateReplyStatus::NoByteOrderMark},
        {Reply(kGood).substr(0, 40), UpdateReplyStatus::BadXml},
        {"\xEF\xBB\xBF<r>\xC3(</r>", UpdateReplyStatus::BadXml},
        {"\xEF\xBB\xBF   ", UpdateReplyStatus::BadXml},
        {Reply("<error>1</error><id>PLD</id><version>2</version><build>1</build><url>https://update.example/</url>"),
         UpdateReplyStatus::ServerError},
        {Reply("<error></error><id>PLD</id>"), UpdateReplyStatus::ServerError},
        {Reply("<error>0</error><id>pld</id><version>2</version><build>1</build><url>https://update.example/</url>"),
         UpdateReplyStatus::OtherProduct},
        {Reply("<error>0</error><id>PLD</id><build>1</build><version>2</version><url>https://update.example/</url>"),
         UpdateReplyStatus::MissingElement},  // out of order
        {Reply("<error>0</error><id>PLD</id><version>2</version><build>1</build>"), UpdateReplyStatus::MissingElement},
        {Reply("<id>PLD</id>"), UpdateReplyStatus::MissingElement},
        {Reply("<error>0</error><id>PLD</id><version>2</version><build>1</build><url>http://update.example/</url>"),
         UpdateReplyStatus::UnsafeUrl},
        {Reply("<error>0</error><id>PLD</id><version>2</version><build>1</build><url>https://evil.example/</url>"),
         UpdateReplyStatus::UnsafeUrl},
        {"\xEF\xBB\xBF<r>" + kGood + std::string(70 * 1024, ' ') + "</r>", UpdateReplyStatus::TooLarge},
    };
    for (const Case& c : cases) {
        UpdateReply reply;
        // Only the start of the reply is printed, so a failure of the 70 KB case does not flood
        // the log.
        EXPECT_EQ(ParseUpdateReply(c.bytes, "PLD", "update.example", reply), c.status) << c.bytes.substr(0, 120);
    }
    UpdateReply reply;
    ASSERT_EQ(ParseUpdateReply(Reply(kGood), "PLD", "update.example", reply), UpdateReplyStatus::Ok);
    EXPECT_EQ(reply.version, "2.1");
    EXPECT_EQ(reply.build, "77");
    EXPECT_EQ(reply.url, "https://update.example/download?v=2.1");
}

TEST(UpdateCheck, DownloadAddressMustBeHttpsOnTheHost) {
    struct Case {
        const char* url;
        bool ok;
    };
    // The host has to match as a whole, ignoring case, and it ends at a slash, a question mark, a
    // port or the end of the text. Port 443 may be spelled out. A user name before the host is
    // refused even when the host is right, and so are blanks and line breaks after it.
    const Case cases[] = {
        {"https://update.example/", true},
        {"HTTPS://Update.Example/get", true},
        {"https://update.example", true},
        {"https://update.example:443/x", true},
        {"https://update.example?x=1", true},
        {"http://update.example/", false},
        {"https://update.example:8443/", false},
        {"https://update.example.evil.org/", false},
        {"https://evil.org/update.example/", false},
        {"https://update.example@evil.org/", false},
        {"https://user@update.example/", false},
        {"https://evil.org\\@update.example/", false},
        {"https://update.example/ --flag", false},
        {"https://update.example/\n", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsHttpsUrlOnHost(c.url, "update.example"), c.ok) << c.url;
    // An empty expected host matches nothing; it does not mean that every host will do.
    EXPECT_FALSE(IsHttpsUrlOnHost("https://x/", ""));
}

// The test is for a difference, not for a higher number: 1.9 is offered over an installed 2.0, so
// the server can also lead users back.
TEST(UpdateCheck, OfferedWhenVersionOrBuildDiffers) {
    struct Case {
        const char* version;
        const char* build;
        bool offered;
    };
    // Installed: 2.0 build 50.
    const Case cases[] = {{"2.0", "50", false}, {"2.0", "51", true}, {"2.1", "50", true}, {"1.9", "50", true}};
    for (const Case& c : cases) {
        UpdateReply r;
        r.version = c.version;
        r.build = c.build;
        EXPECT_EQ(IsUpdateOffered(r, "2.0", "50"), c.offered) << c.version << " " << c.build;
    }
}

}  // namespace
