#pragma once
// The update check's engine half: when an automatic check is due, the network settings as the
// transfer uses them, the request's address and the checks of the server's reply. The transfer
// itself (a worker thread with libcurl) is app/update/updatetransfer.h; the dialogs live in app/ui.
// Texts are UTF-8.
// Thread safety: pure functions, except those taking an IProfile, which belong to the thread that
// owns the profile; UpdateReplyBuffer is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class IProfile;

inline constexpr const char* kUpdateSection = "Check for Updates";
inline constexpr const char* kNetworkSection = "Network Settings";
// The update server; only https addresses on it are opened from a reply.
inline constexpr const char* kUpdateHost = "update.plindoria.org";

// ---- Schedule -----------------------------------------------------------------------------------

// "Interval" in days; a stored value below 1 is read as 1.
int32_t ReadUpdateInterval(const IProfile& profile);
// "Last check" in seconds since 1970 (64 bits); 0 = never, also for an unreadable entry.
int64_t ReadLastCheck(const IProfile& profile);
void WriteLastCheck(IProfile& profile, int64_t seconds);
// Whether the automatic check runs at `now` (seconds since 1970): never with "Auto check" 0; a
// first check (no "Last check") stores now and is due; otherwise due when the days since the last
// check are negative (the clock was set back) or at least the interval.
bool IsUpdateDue(IProfile& profile, int64_t now);
// The request counter: the stored "Check count" + 1, stored back (saturating).
int32_t NextCheckCount(IProfile& profile);

// ---- Network settings ---------------------------------------------------------------------------

inline constexpr int32_t kMinConnectionTimeout = 15;
inline constexpr int32_t kMaxConnectionTimeout = 600;
int32_t ClampConnectionTimeout(int32_t seconds);
// "Connection timeout", default 60, clamped.
int32_t ReadConnectionTimeout(const IProfile& profile);
void SaveConnectionTimeout(IProfile& profile, int32_t seconds);

enum class ProxyKind : int32_t { Http = 0, Socks4 = 1, Socks5 = 2 };
// A stored "Proxy type": 0 and 1 as they are, anything else SOCKS5.
ProxyKind ProxyKindFromStored(int32_t stored);
// libcurl's proxy type numbers: HTTP 0, SOCKS4 4, SOCKS5 5.
long CurlProxyType(ProxyKind kind);

struct ProxySettings {
    bool use = false;
    ProxyKind kind = ProxyKind::Http;
    std::string address;  // blanks trimmed at both ends
    int32_t port = 0;
    // Used only when switched on, with an address and a port in 1 .. 65535.
    bool InUse() const;
};
ProxySettings ReadProxySettings(const IProfile& profile);
void SaveProxySettings(IProfile& profile, const ProxySettings& proxy);
// Blanks (space, tab, CR, LF) removed from both ends.
std::string TrimBlanks(std::string_view text);

// ---- Request ------------------------------------------------------------------------------------

struct ProductIdentity {
    std::string title, productId, templateId, version, build, languageId;
    std::string machineId;  // may be empty; sent only when the user allowed it
    // Title and the five identity values are all non-empty.
    bool IsValid() const;
};

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~"), in capitals.
std::string UrlEncode(std::string_view text);
// "https://<host>/update.php?p=1&id=…&ver=…&build=…&tid=…&lang=…&fp=…&count=N", each value encoded.
std::string BuildUpdateQueryUrl(std::string_view host, const ProductIdentity& product, int32_t count);

// The reply's bytes as they arrive, refused beyond kMaxBytes (the transfer is then aborted).
class UpdateReplyBuffer {
public:
    static constexpr size_t kMaxBytes = 64 * 1024;
    // Appends the bytes; false (nothing kept of them) when they would pass the cap.
    bool Append(const void* data, size_t size);
    const std::string& Bytes() const { return m_bytes; }
    bool Overflowed() const { return m_overflow; }

private:
    std::string m_bytes;
    bool m_overflow = false;
};

// ---- Reply --------------------------------------------------------------------------------------

struct UpdateReply {
    std::string error, id, version, build, url;
};

enum class UpdateReplyStatus {
    Ok,
    TooLarge,      // more than UpdateReplyBuffer::kMaxBytes
    NoByteOrderMark,  // shorter than 4 bytes, or without EF BB BF first
    BadXml,        // not well-formed UTF-8 XML
    MissingElement,  // error, id, version, build, url not all there in this order
    ServerError,   // "error" is not "0"
    OtherProduct,  // "id" is not the installed product's
    UnsafeUrl,     // "url" is not an https address on the update host
};

// Reads and checks a reply. The fields read so far are stored even when a check fails.
UpdateReplyStatus ParseUpdateReply(std::string_view bytes, std::string_view productId, std::string_view host,
                                   UpdateReply& reply);
// An absolute https URL whose host is `host` (any case; no user part; no port but 443), without
// blanks or control characters.
bool IsHttpsUrlOnHost(std::string_view url, std::string_view host);
// The reply offers a new version when its version or build differs from the installed one (plain
// inequality, not an ordering).
bool IsUpdateOffered(const UpdateReply& reply, std::string_view installedVersion, std::string_view installedBuild);
