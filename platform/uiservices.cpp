/*
 * Keeps one process-wide pointer to the installed services and answers with a quiet set while it
 * is null. The shared base code checks an address before a subclass gets to open it, and picks
 * where file dialogs start: NoteChosenPath records a folder that StartFolder and, through it,
 * DialogStartPath may use later.
 */
#include "platform/uiservices.h"

#include <cctype>

namespace {

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

class CQuietUiServices final : public CUiServices {
public:
    int MessageBox(const std::string&, const std::string&, int type) override {
        // The mask strips the icon flag: MB_OK with MB_ICONERROR is 0x10, leaves 0 and gives IDOK.
        // MB_YESNO gives IDCANCEL, not IDNO.
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
    }
    std::string GetOpenFileName(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::string GetSaveFileName(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<uint32_t> ChooseColor(uint32_t) override { return std::nullopt; }
    bool PrintDialog() override { return false; }
    void RunProcess(const std::string&, const std::vector<std::string>&,
                    std::function<void(const ProcessOutcome&)> done) override {
        // Reports a failed start (started false, exitCode -1) before RunProcess returns, so
        // callers must be ready for done at once.
        if (done) done(ProcessOutcome{});
    }
    bool StartDetached(const std::string&, const std::vector<std::string>&) override { return false; }

protected:
    bool OpenWebAddress(const std::string&) override { return false; }
};

CQuietUiServices g_quiet;
CUiServices* g_services = nullptr;

}  // namespace

bool IsWebAddress(std::string_view url) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size()) {
            for (char c : url) {
                // The cast keeps UTF-8 bytes from 0x80 up from looking negative and being refused.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
            }
            return true;
        }
    }
    return false;
}

bool CUiServices::OpenUrl(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    return OpenWebAddress(url);
}

std::string CUiServices::StartFolder() const {
    if (m_documentFolder) {
        std::string folder = m_documentFolder();
        // A relative folder is passed over like an empty one; the fallback folder below is
        // returned unchecked.
        if (!folder.empty() && folder.front() == '/') return folder;
    }
    if (!m_lastFolder.empty() && m_lastFolder.front() == '/') return m_lastFolder;
    return m_fallbackFolder;
}

std::string CUiServices::DialogStartPath(const std::string& initialPath) const {
    if (!initialPath.empty() && initialPath.front() == '/') return initialPath;
    std::string folder = StartFolder();
    if (folder.empty()) return initialPath;
    if (initialPath.empty()) return folder;
    if (folder.back() != '/') folder.push_back('/');
    return folder + initialPath;
}

void CUiServices::NoteChosenPath(const std::string& path) {
    if (path.empty() || path.front() != '/') return;
    const size_t slash = path.find_last_of('/');
    // "/docs/a.txt" gives "/docs"; for "/a.txt" the cut would leave nothing, so the root is kept.
    m_lastFolder = slash == 0 ? std::string("/") : path.substr(0, slash);
}

CUiServices& GetUiServices() { return g_services ? *g_services : g_quiet; }

void SetUiServices(CUiServices* services) { g_services = services; }

bool HasUiServices() { return g_services != nullptr; }

// Scopes must end in reverse order, or an older pointer is put back too early.
ScopedUiServices::ScopedUiServices(CUiServices& services) : m_previous(g_services) { g_services = &services; }

ScopedUiServices::~ScopedUiServices() noexcept { g_services = m_previous; }
