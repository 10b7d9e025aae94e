/*
 * Carries an update check from stored identity and settings to a verdict. MakeUpdateRequest packs
 * identity, query address, time-out and proxy into an UpdateRequest, CCurlUpdateTransfer runs
 * RunUpdateTransfer with it on a worker thread, and EvaluateUpdateTransfer turns the result into
 * an outcome. The libcurl callbacks reach the running transfer through one TransferState on the
 * worker's stack. Owner and worker signal each other through two atomic flags, one to cancel and
 * one for running, and the old thread is joined before the next one starts.
 */
#include "app/update/updatetransfer.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "app/base/inifile.h"
#include "model/codepage.h"
#include "platform/profile.h"

// ---- Product identity ---------------------------------------------------------------------------

namespace {

// Longest identity value taken from the file; a longer one counts as unreadable.
constexpr size_t kMaxIdentityValue = 255;

std::string IdentityValue(const IniSection* section, std::u16string_view key) {
    const std::u16string* value = CIniFile::GetValue(section, key, false);
    if (value == nullptr) return {};
    std::string text = TrimBlanks(Utf16ToUtf8(*value));
    // The limit counts UTF-8 bytes after trimming, not characters: 100 characters of three bytes
    // each make 300 and give an empty value.
    if (text.size() > kMaxIdentityValue) return {};
    return text;
}

}  // namespace

ProductIdentity LoadProductIdentity(const std::string& path, std::string title) {
    ProductIdentity product;
    product.title = std::move(title);
    CIniFile file(path);
    // The title is already set here, so each early return still hands it back.
    if (!file.Load()) return product;
    const IniSection* section = file.FindSection(std::u16string_view(u"Product"), true);
    if (section == nullptr) return product;
    product.productId = IdentityValue(section, u"Product ID");
    product.templateId = IdentityValue(section, u"Template ID");
    product.version = IdentityValue(section, u"Version");
    product.build = IdentityValue(section, u"Build");
    product.languageId = IdentityValue(section, u"Language ID");
    return product;
}

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    // Two digits per byte, high half first: the 32 bytes of a SHA-256 give 64 characters, and a
    // byte 0xA7 gives "a7".
    out.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string HashedMachineId(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return {};
    // The id is 32 hex digits and a line feed; anything longer is not one.
    char buffer[80];
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    // A full buffer means the file may go on past it, so its content can't be judged; a valid file
    // fills only 33 of the 80 bytes.
    if (got == sizeof buffer) return {};
    const std::string id = TrimBlanks(std::string_view(buffer, got));
    if (id.size() != 32 || !std::all_of(id.begin(), id.end(), IsHexDigit)) return {};
    // Tagged with the program, so the value matches no other program's hash of the same id.
    return Sha256Hex("plindoria-update-check:" + id);
}

// Any value other than 0 counts as consent, and a profile without the entry reads as 0.
bool IsMachineIdAllowed(const IProfile& profile) { return profile.GetInt(kUpdateSection, kSendMachineIdEntry, 0) != 0; }

void SetMachineIdAllowed(IProfile& profile, bool allowed) {
    profile.WriteInt(kUpdateSection, kSendMachineIdEntry, allowed ? 1 : 0);
}

// ---- Transfer -----------------------------------------------------------------------------------

UpdateRequest MakeUpdateRequest(IProfile& profile, std::string_view host, ProductIdentity product) {
    // Must come before the URL is built, since the id would travel in the query. product is a
    // by-value copy, so the caller's identity keeps its id.
    if (!IsMachineIdAllowed(profile)) product.machineId.clear();
    UpdateRequest request;
    // Each call uses up a check count, even if the request is never sent.
    request.url = BuildUpdateQueryUrl(host, product, NextCheckCount(profile));
    // Widened to 64 bits before multiplying, so the step from seconds to milliseconds can't
    // overflow: 60 becomes 60,000.
    request.timeoutMs = int64_t{ReadConnectionTimeout(profile)} * 1000;
    request.proxy = ReadProxySettings(profile);
    return request;
}

namespace {

// What the two callbacks share with RunUpdateTransfer. cancel and progress point at the caller's
// objects and must be set before the transfer starts, as ReportProgress dereferences both without
// a check.
struct TransferState {
    UpdateReplyBuffer buffer;
    const std::atomic<bool>* cancel = nullptr;
    const IUpdateTransfer::Progress* progress = nullptr;
    bool cancelled = false;
};

// libcurl calls these from C: nothing may throw through them.
size_t WriteToBuffer(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<TransferState*>(user);
    // Guards the product below against wrapping; count is tested first because it is the divisor.
    if (count != 0 && size > std::numeric_limits<size_t>::max() / count) return 0;
    const size_t bytes = size * count;
    try {
        if (!state->buffer.Append(data, bytes)) return 0;  // libcurl then fails with a write error
    } catch (...) {
        return 0;
    }
    // libcurl takes any number other than the bytes it handed over as a write error, so a partial
    // count would end the transfer.
    return bytes;
}

int ReportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* state = static_cast<TransferState*>(user);
    if (state->cancel->load()) {
        // Noted before aborting, because libcurl reports the abort as an error code that would
        // otherwise be classed as Failed.
        state->cancelled = true;
        return 1;  // aborts the transfer
    }
    // total is 0 until the server has declared a length, so a reply without one reports no
    // progress.
    if (total > 0 && *state->progress) {
        try {
            (*state->progress)(static_cast<int64_t>(received), static_cast<int64_t>(total));
        } catch (...) {
        }
    }
    return 0;
}

// Safe start-up needs a single call before other libcurl use; call_once makes transfers on several
// threads wait for the first one's initialisation.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

struct EasyDeleter {
    void operator()(CURL* easy) const noexcept { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};

UpdateTransferResult Failure(int32_t code) {
    UpdateTransferResult result;
    result.status = UpdateTransferStatus::Failed;
    result.curlCode = code;
    return result;
}

}  // namespace

UpdateTransferResult RunUpdateTransfer(const UpdateRequest& request, const std::atomic<bool>& cancel,
                                       const IUpdateTransfer::Progress& progress) {
    InitCurlOnce();
    // Declared before the handles, so it is destroyed after them and the pointers given to libcurl
    // stay valid for the handles' whole life.
    TransferState state;
    state.cancel = &cancel;
    state.progress = &progress;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) return Failure(CURLE_FAILED_INIT);
    CURL* e = easy.get();
    // The lower bound matters because libcurl reads 0 as "use the default", not as "at once". The
    // upper bound of one hour keeps the doubled value below, 7,200,000, within a 32-bit long.
    const long timeoutMs = static_cast<long>(std::clamp<int64_t>(request.timeoutMs, 1, 3'600'000));
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    if (request.proxy.InUse()) {
        curl_easy_setopt(e, CURLOPT_PROXY, request.proxy.address.c_str());
        // curl_easy_setopt is variadic and converts nothing, so numbers must be passed as exactly
        // long, or curl_off_t for the _LARGE options.
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(request.proxy.port));
        curl_easy_setopt(e, CURLOPT_PROXYTYPE, CurlProxyType(request.proxy.kind));
    }
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteToBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &state);
    // Progress is off by default; without this line ReportProgress would never be called.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &ReportProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // A server that accepts the connection and then stays silent must not hold the check forever.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs * 2);
    // A worker thread must not use signals; a declared length above the cap is refused at once.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // This catches only a declared length. A reply that declares none, or sends more, is stopped
    // by the buffer's own cap in WriteToBuffer.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(UpdateReplyBuffer::kMaxBytes));
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
#if LIBCURL_VERSION_NUM >= 0x075700
    // Stopping must not wait for a name lookup that hangs (no network): the lookup thread is left
    // to finish on its own.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
#endif

    if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return Failure(CURLE_FAILED_INIT);
    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!finished) {
        // Looked at before the first step too, so a transfer cancelled early opens no connection.
        if (cancel.load()) {
            state.cancelled = true;
            break;
        }
        int running = 0;
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg == CURLMSG_DONE) {
                // Copied out at once: the message belongs to the multi handle and is no longer
                // valid after the easy handle is removed.
                code = message->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) break;
        // Wakes at least every 50 ms to look at the cancel flag.
        if (curl_multi_poll(multi.get(), nullptr, 0, 50, nullptr) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
    }
    // The handles must be separated before the unique_ptrs clean them up; every way out of the
    // loop passes here.
    curl_multi_remove_handle(multi.get(), e);

    UpdateTransferResult result;
    result.curlCode = static_cast<int32_t>(code);
    // The order decides: cancelling and overflowing both also leave an error code, so they are
    // tested before the general failure. An HTTP error page such as a 404 still ends with
    // CURLE_OK, and its body is left to the reply's checks.
    if (state.cancelled) {
        result.status = UpdateTransferStatus::Cancelled;
    } else if (state.buffer.Overflowed() || code == CURLE_FILESIZE_EXCEEDED) {
        result.status = UpdateTransferStatus::TooLarge;
    } else if (code != CURLE_OK) {
        result.status = UpdateTransferStatus::Failed;
    } else {
        result.status = UpdateTransferStatus::Ok;
        result.body = state.buffer.Bytes();
    }
    return result;
}

CCurlUpdateTransfer::~CCurlUpdateTransfer() noexcept { Join(); }

bool CCurlUpdateTransfer::Start(UpdateRequest request, Progress progress, Done done) {
    if (m_running.load()) return false;
    // The last worker may have cleared m_running and still be inside done, and assigning to a
    // joinable std::thread would terminate the program. The wait lasts until that done returns.
    if (m_thread.joinable()) m_thread.join();
    // Cleared only after the join, or a flag left by an earlier Cancel or Join would stop the new
    // transfer at once.
    m_cancel = false;
    // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
    // had already finished.
    m_running = true;
    try {
        // The closure owns the request and callbacks, but uses the object through this, which is
        // why the destructor has to join.
        m_thread = std::thread([this, request = std::move(request), progress = std::move(progress),
                                done = std::move(done)] {
            UpdateTransferResult result;
            try {
                result = RunUpdateTransfer(request, m_cancel, progress);
            } catch (...) {
                // An exception leaving the thread function would terminate the program, so it
                // becomes an ordinary failure and done still gets a result.
                result = Failure(CURLE_OUT_OF_MEMORY);
            }
            // Not running any more before done: a check started from done's report may start the
            // next transfer at once (Start then waits for this thread's last steps).
            m_running = false;
            try {
                if (done) done(std::move(result));
            } catch (...) {
            }
        });
    } catch (...) {
        // The thread could not be created: the flag is taken back so a later Start can try again,
        // and done is not called.
        m_running = false;
        return false;
    }
    return true;
}

void CCurlUpdateTransfer::Cancel() { m_cancel = true; }

void CCurlUpdateTransfer::Join() {
    m_cancel = true;
    if (m_thread.joinable()) m_thread.join();
}

// ---- Outcome ------------------------------------------------------------------------------------

UpdateOutcome EvaluateUpdateTransfer(const UpdateTransferResult& result, const ProductIdentity& product,
                                     std::string_view host) {
    UpdateOutcome outcome;
    outcome.curlCode = result.curlCode;
    switch (result.status) {
    case UpdateTransferStatus::Cancelled:
        outcome.kind = UpdateOutcomeKind::Cancelled;
        return outcome;
    case UpdateTransferStatus::Failed:
        // Covers every libcurl failure, time-outs included; curlCode tells them apart.
        outcome.kind = UpdateOutcomeKind::NoConnection;
        return outcome;
    case UpdateTransferStatus::TooLarge:
        outcome.kind = UpdateOutcomeKind::InvalidReply;
        outcome.replyStatus = UpdateReplyStatus::TooLarge;
        return outcome;
    case UpdateTransferStatus::Ok:
        break;
    }
    // A completed transfer proves nothing about its content, so the bytes are checked against the
    // product id and host before the version is compared.
    outcome.replyStatus = ParseUpdateReply(result.body, product.productId, host, outcome.reply);
    if (outcome.replyStatus != UpdateReplyStatus::Ok) {
        outcome.kind = UpdateOutcomeKind::InvalidReply;
    } else {
        outcome.kind = IsUpdateOffered(outcome.reply, product.version, product.build) ? UpdateOutcomeKind::Offered
                                                                                     : UpdateOutcomeKind::UpToDate;
    }
    return outcome;
}
