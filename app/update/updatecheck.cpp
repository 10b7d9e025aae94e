/*
 * Holds the rules of the update check that need neither a window nor a connection. The profile
 * functions turn stored entries into usable values, replacing missing or odd ones with defaults or
 * limits, and decide when a check is due. The request side encodes the product identity into a
 * query address. The reply side collects bytes up to a cap, then ParseUpdateReply checks them step
 * by step and stops at the first failure, and IsUpdateOffered compares the result with the
 * installed version.
 */
#include "app/update/updatecheck.h"

#include <tinyxml2.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "model/codepage.h"
#include "platform/asciitext.h"
#include "platform/profile.h"

int32_t ReadUpdateInterval(const IProfile& profile) {
    // A missing entry means 7 days; the lower limit keeps 0 or a negative number from making a
    // check due every time.
    return std::max<int32_t>(1, profile.GetInt(kUpdateSection, "Interval", 7));
}

int64_t ReadLastCheck(const IProfile& profile) {
    const auto text = profile.ReadString(kUpdateSection, "Last check");
    if (!text) return 0;
    const std::string t = TrimBlanks(*text);
    int64_t v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole trimmed text must be one number that fits 64 bits. "123x" stops early and
    // "99999999999999999999" is out of range; both give 0 and so count as never checked.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return 0;
    return v;
}

void WriteLastCheck(IProfile& profile, int64_t seconds) {
    profile.WriteString(kUpdateSection, "Last check", std::to_string(seconds));
}

// Not a pure query: the first call without a usable time writes one, so asking again straight
// afterwards gives false.
bool IsUpdateDue(IProfile& profile, int64_t now) {
    if (profile.GetInt(kUpdateSection, "Auto check", 1) == 0) return false;
    const int64_t last = ReadLastCheck(profile);
    if (last == 0) {
        WriteLastCheck(profile, now);
        return true;
    }
    // In double: no overflow for any pair of 64-bit times.
    const double days = (static_cast<double>(now) - static_cast<double>(last)) / 86400.0;
    // With an interval of 7, a difference of 604800 seconds is exactly 7.0 days and due; one
    // second less is not. A stored time in the future gives a negative number and is due, so a
    // clock once set wrong cannot hold checks back for years.
    return days < 0 || days >= ReadUpdateInterval(profile);
}

int32_t NextCheckCount(IProfile& profile) {
    const int32_t stored = profile.GetInt(kUpdateSection, "Check count", 0);
    // A negative stored count restarts at 1: -5 becomes 0, plus 1. The largest 32-bit value stays
    // as it is, since adding 1 would overflow.
    const int32_t count = stored < std::numeric_limits<int32_t>::max() ? std::max(stored, 0) + 1 : stored;
    profile.WriteInt(kUpdateSection, "Check count", count);
    return count;
}

int32_t ClampConnectionTimeout(int32_t seconds) {
    // 5 becomes 15 and 1000 becomes 600. Reading and saving both pass through here, so an entry
    // edited by hand is held to the limits too.
    return std::clamp(seconds, kMinConnectionTimeout, kMaxConnectionTimeout);
}

int32_t ReadConnectionTimeout(const IProfile& profile) {
    return ClampConnectionTimeout(profile.GetInt(kNetworkSection, "Connection timeout", 60));
}

void SaveConnectionTimeout(IProfile& profile, int32_t seconds) {
    profile.WriteInt(kNetworkSection, "Connection timeout", ClampConnectionTimeout(seconds));
}

ProxyKind ProxyKindFromStored(int32_t stored) {
    if (stored == 0) return ProxyKind::Http;
    if (stored == 1) return ProxyKind::Socks4;
    return ProxyKind::Socks5;
}

long CurlProxyType(ProxyKind kind) {
    switch (kind) {
    case ProxyKind::Http:
        return 0;
    case ProxyKind::Socks4:
        return 4;
    case ProxyKind::Socks5:
        return 5;
    }
    // Reached only by a value outside the enum, which a cast can produce; it is treated as SOCKS5,
    // as in ProxyKindFromStored.
    return 5;
}

// Trims again because the struct may be filled by other means than ReadProxySettings.
bool ProxySettings::InUse() const { return use && !TrimBlanks(address).empty() && port >= 1 && port <= 65535; }

std::string TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    // Text of blanks only leaves a equal to b and gives an empty string; blanks inside the text
    // stay.
    return std::string(text.substr(a, b - a));
}

ProxySettings ReadProxySettings(const IProfile& profile) {
    ProxySettings p;
    p.use = profile.GetInt(kNetworkSection, "Use proxy", 0) != 0;
    p.kind = ProxyKindFromStored(profile.GetInt(kNetworkSection, "Proxy type", 0));
    p.address = TrimBlanks(profile.ReadString(kNetworkSection, "Proxy address").value_or(""));
    // The port is taken unchecked; InUse rejects one outside the range.
    p.port = profile.GetInt(kNetworkSection, "Proxy port", 0);
    return p;
}

void SaveProxySettings(IProfile& profile, const ProxySettings& proxy) {
    profile.WriteInt(kNetworkSection, "Use proxy", proxy.use ? 1 : 0);
    // Stores the enum's own number, which ProxyKindFromStored reads back. A stored 7, read as
    // SOCKS5, is therefore saved as 2.
    profile.WriteInt(kNetworkSection, "Proxy type", static_cast<int32_t>(proxy.kind));
    profile.WriteString(kNetworkSection, "Proxy address", TrimBlanks(proxy.address));
    profile.WriteInt(kNetworkSection, "Proxy port", proxy.port);
}

bool ProductIdentity::IsValid() const {
    return !title.empty() && !productId.empty() && !templateId.empty() && !version.empty() && !build.empty() &&
           !languageId.empty();
}

std::string UrlEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // As a signed char a byte above 0x7F would be negative, and the shift below would index
        // before the digit table.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High half first, then low: "/" is 0x2F and becomes "%2F". A space becomes "%20", not
            // "+".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::string BuildUpdateQueryUrl(std::string_view host, const ProductIdentity& p, int32_t count) {
    std::string url = "https://";
    url += host;
    // The host above goes in as given, while each identity value is encoded so that an "&" or "="
    // in it cannot split the query. Without a machine id the parameter stays, empty:
    // "&fp=&count=3".
    url += "/update.php?p=1&id=" + UrlEncode(p.productId) + "&ver=" + UrlEncode(p.version) +
           "&build=" + UrlEncode(p.build) + "&tid=" + UrlEncode(p.templateId) + "&lang=" + UrlEncode(p.languageId) +
           "&fp=" + UrlEncode(p.machineId) + "&count=" + std::to_string(count);
    return url;
}

bool UpdateReplyBuffer::Append(const void* data, size_t size) {
    // A refusal is final: later pieces are turned away even if they would fit, so the buffer never
    // holds a reply with a gap.
    if (m_overflow) return false;
    // Compared by subtraction, which cannot wrap because the buffer never exceeds the cap, whereas
    // a sum with a huge size could. With 65000 bytes held, 536 more fit and 537 do not.
    if (size > kMaxBytes - m_bytes.size()) {
        m_overflow = true;
        return false;
    }
    if (size > 0) m_bytes.append(static_cast<const char*>(data), size);
    return true;
}

namespace {


std::string TextOf(const tinyxml2::XMLElement* e) {
    // GetText returns null for an element without text, and a std::string must not be built from
    // null.
    const char* t = e->GetText();
    return t ? std::string(t) : std::string();
}

}  // namespace

bool IsHttpsUrlOnHost(std::string_view url, std::string_view host) {
    if (host.empty()) return false;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return false;
    }
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size() || !EqualsIgnoringAsciiCase(url.substr(0, kScheme.size()), kScheme)) return false;
    const std::string_view rest = url.substr(kScheme.size());
    const size_t end = rest.find_first_of("/?#");
    // Without a "/", "?" or "#", end is npos and the whole rest is the authority.
    std::string_view authority = rest.substr(0, end);
    if (authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos) return false;
    const size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        // The port must be the text "443" exactly, so "host:" and "host:0443" are refused.
        if (authority.substr(colon + 1) != "443") return false;
        authority = authority.substr(0, colon);
    }
    // The whole name must match; a subdomain or a longer name with the same ending does not.
    return EqualsIgnoringAsciiCase(authority, host);
}

UpdateReplyStatus ParseUpdateReply(std::string_view bytes, std::string_view productId, std::string_view host,
                                   UpdateReply& reply) {
    // Clears what an earlier reply left, so fields not reached by this parse are empty.
    reply = UpdateReply{};
    if (bytes.size() > UpdateReplyBuffer::kMaxBytes) return UpdateReplyStatus::TooLarge;
    // The mark takes three bytes, so a length of 4 asks for at least one byte of content.
    if (bytes.size() < 4 || bytes.substr(0, 3) != "\xEF\xBB\xBF") return UpdateReplyStatus::NoByteOrderMark;
    const std::string_view body = bytes.substr(3);
    if (!IsValidUtf8(body)) return UpdateReplyStatus::BadXml;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(body.data(), body.size()) != tinyxml2::XML_SUCCESS) return UpdateReplyStatus::BadXml;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return UpdateReplyStatus::BadXml;

    const tinyxml2::XMLElement* e = root->FirstChildElement("error");
    if (!e) return UpdateReplyStatus::MissingElement;
    reply.error = TextOf(e);
    // Compared as text: "00" counts as an error too.
    if (reply.error != "0") return UpdateReplyStatus::ServerError;
    e = e->NextSiblingElement("id");
    if (!e) return UpdateReplyStatus::MissingElement;
    reply.id = TextOf(e);
    // Tested before the rest is read, so a reply for another product leaves version, build and url
    // empty.
    if (reply.id != productId) return UpdateReplyStatus::OtherProduct;
    std::string* const rest[] = {&reply.version, &reply.build, &reply.url};
    const char* const names[] = {"version", "build", "url"};
    for (int i = 0; i < 3; ++i) {
        // The search only moves forward from the last element found. Unknown elements in between
        // are skipped, but with "build" ahead of "version" the build is no longer found and the
        // reply is refused.
        e = e->NextSiblingElement(names[i]);
        if (!e) return UpdateReplyStatus::MissingElement;
        *rest[i] = TextOf(e);
    }
    if (!IsHttpsUrlOnHost(reply.url, host)) return UpdateReplyStatus::UnsafeUrl;
    return UpdateReplyStatus::Ok;
}

bool IsUpdateOffered(const UpdateReply& reply, std::string_view installedVersion, std::string_view installedBuild) {
    // With 5.1 build 200 installed, a reply of 5.1 build 199 is offered as well.
    return reply.version != installedVersion || reply.build != installedBuild;
}
