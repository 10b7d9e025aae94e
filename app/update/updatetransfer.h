#pragma once
// The update check's transfer and the installed product's identity: one HTTP GET of the update
// query on a worker thread (libcurl), the reply capped at UpdateReplyBuffer::kMaxBytes, and the
// judgement of what came back. The dialogs drive a transfer through IUpdateTransfer, so tests can
// hand them a fake.
//
// Everything the request needs (address, time-out, proxy) is read from the profile on the
// user-interface thread and handed over in an UpdateRequest; the worker never touches the profile.
//
// Thread safety: CCurlUpdateTransfer's members are called from one thread (the owner's); its
// callbacks run on the worker thread. The free functions are pure or read files only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/update/updatecheck.h"

class IProfile;

// ---- Product identity ---------------------------------------------------------------------------

// The product identity file: "<data folder>/product.ini", section "[Product]" with the entries
// "Product ID", "Template ID", "Version", "Build" and "Language ID" (blanks around a value dropped).
inline constexpr const char* kProductFileName = "product.ini";
// "Check for Updates" entry: 1 when the user allowed the machine's hashed id to be sent; 0 (the
// default) sends none.
inline constexpr const char* kSendMachineIdEntry = "Send machine id";

// Reads the identity file; the values it lacks stay empty (the identity is then not valid). title
// is kept as given. A missing, unreadable or oversized file gives an identity with only the title.
ProductIdentity LoadProductIdentity(const std::string& path, std::string title);

// The machine's id for the update server: the SHA-256 (64 lower-case hex digits) of this program's
// tag and the machine id read from path (normally "/etc/machine-id", 32 hex digits and a line
// feed). The raw id never leaves this function. Empty when the file is missing or holds no valid id.
std::string HashedMachineId(const std::string& path = "/etc/machine-id");
// SHA-256 of the bytes, as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

// Whether the user allowed the machine id to be sent (kSendMachineIdEntry, off by default).
bool IsMachineIdAllowed(const IProfile& profile);
void SetMachineIdAllowed(IProfile& profile, bool allowed);

// ---- Transfer -----------------------------------------------------------------------------------

struct UpdateRequest {
    std::string url;
    // The connection may take this long; the whole transfer at most twice as long (a server that
    // accepts and never answers fails too). At least 1.
    int64_t timeoutMs = 60'000;
    ProxySettings proxy;  // used only when InUse()
};

// The request as the settings give it: the query for the host with the next check count (stored
// back), the machine id only when allowed, the clamped connection time-out and the proxy.
UpdateRequest MakeUpdateRequest(IProfile& profile, std::string_view host, ProductIdentity product);

enum class UpdateTransferStatus {
    Ok,         // the server answered; the bytes are in body
    Failed,     // libcurl failed (no connection, time-out, ...): curlCode says why
    TooLarge,   // the reply passed UpdateReplyBuffer::kMaxBytes
    Cancelled,  // Cancel() or the owner's destruction stopped it
};

struct UpdateTransferResult {
    UpdateTransferStatus status = UpdateTransferStatus::Failed;
    int32_t curlCode = 0;  // libcurl's CURLcode of the transfer (0 on success)
    std::string body;
};

// A transfer on its own thread. Start hands it the request; progress may be called any number of
// times, then done exactly once, both on the worker thread.
class IUpdateTransfer {
public:
    using Progress = std::function<void(int64_t received, int64_t total)>;
    using Done = std::function<void(UpdateTransferResult result)>;

    virtual ~IUpdateTransfer() = default;
    // Starts a transfer; false (nothing started) while the previous one has not finished.
    virtual bool Start(UpdateRequest request, Progress progress, Done done) = 0;
    // Asks the running transfer to stop; it then ends with Cancelled soon after.
    virtual void Cancel() = 0;
    // True from Start until the transfer has ended (done is called after).
    virtual bool IsRunning() const = 0;
};

// The libcurl transfer. The destructor cancels a running transfer and joins its thread, which ends
// within a fraction of a second (the transfer loop looks at the cancel flag every 50 ms).
class CCurlUpdateTransfer final : public IUpdateTransfer {
public:
    CCurlUpdateTransfer() = default;
    ~CCurlUpdateTransfer() noexcept override;
    CCurlUpdateTransfer(const CCurlUpdateTransfer&) = delete;
    CCurlUpdateTransfer& operator=(const CCurlUpdateTransfer&) = delete;

    bool Start(UpdateRequest request, Progress progress, Done done) override;
    void Cancel() override;
    bool IsRunning() const override { return m_running.load(); }
    // Cancels and waits for the worker thread to end.
    void Join();

private:
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
};

// Runs one transfer on the calling thread; cancel is polled while it runs.
UpdateTransferResult RunUpdateTransfer(const UpdateRequest& request, const std::atomic<bool>& cancel,
                                       const IUpdateTransfer::Progress& progress);

// ---- Outcome ------------------------------------------------------------------------------------

enum class UpdateOutcomeKind {
    Offered,        // a valid reply naming another version or build
    UpToDate,       // a valid reply naming the installed version and build
    NoConnection,   // the transfer failed (curlCode)
    InvalidReply,   // too large, or the reply failed its checks (replyStatus)
    Cancelled,
};

struct UpdateOutcome {
    UpdateOutcomeKind kind = UpdateOutcomeKind::Cancelled;
    int32_t curlCode = 0;
    UpdateReplyStatus replyStatus = UpdateReplyStatus::Ok;
    UpdateReply reply;
};

// Judges a finished transfer for the installed product; only https addresses on host are offered.
UpdateOutcome EvaluateUpdateTransfer(const UpdateTransferResult& result, const ProductIdentity& product,
                                     std::string_view host);
