#include "app/document/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/base/fileutils.h"
#include "editor/editorlock.h"
#include "editor/history.h"
#include "geometry/keptmemory.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "platform/profile.h"
#include "timeline/movieclip.h"

namespace {

// A file name without its extension (the text from its last '.'); a name that is only an
// extension stays whole.
std::string WithoutExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

CPlindoriaDoc* g_document = nullptr;  // non-owning: the document registers itself while it lives

constexpr std::string_view kPrintSection = "Print Settings";

// Reads the whole regular file; errno tells why when it fails.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return false;
    }
    if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > UINT32_MAX) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? EFBIG : EINVAL);
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    ::close(fd);
    return true;
}

std::string SystemErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

// A margin from the profile: C-locale decimal text (leading blanks and trailing text ignored)
// within 0 .. kMaxMargin, else the default.
double ReadMargin(const IProfile& profile, std::string_view entry, double fallback) {
    const std::optional<std::string> text = profile.ReadString(kPrintSection, entry);
    if (!text) return fallback;
    const char* first = text->data();
    const char* last = first + text->size();
    while (first != last && (*first == ' ' || *first == '\t')) ++first;
    if (first != last && *first == '+') ++first;
    double v = 0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v) || v < 0 || v > PrintSettings::kMaxMargin) return fallback;
    return v;
}

int32_t ReadBounded(const IProfile& profile, std::string_view entry, int32_t fallback, int32_t low, int32_t high) {
    const int32_t v = profile.GetInt(kPrintSection, entry, fallback);
    return v < low || v > high ? fallback : v;
}

void WriteMargin(IProfile& profile, std::string_view entry, double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    profile.WriteString(kPrintSection, entry, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

}  // namespace

void PrintSettings::Read(const IProfile& profile) {
    const PrintSettings d{};
    left = ReadMargin(profile, "Left", d.left);
    top = ReadMargin(profile, "Top", d.top);
    right = ReadMargin(profile, "Right", d.right);
    bottom = ReadMargin(profile, "Bottom", d.bottom);
    horizontal = ReadBounded(profile, "Horizontal", d.horizontal, 0, 1);
    vertical = ReadBounded(profile, "Vertical", d.vertical, 0, 1);
    fit = ReadBounded(profile, "Fit", d.fit, 0, 1);
    ratio = ReadBounded(profile, "Ratio", d.ratio, kMinRatio, kMaxRatio);
    printBackground = ReadBounded(profile, "Print Background", d.printBackground, 0, 1);
}

void PrintSettings::Write(IProfile& profile) const {
    WriteMargin(profile, "Left", left);
    WriteMargin(profile, "Top", top);
    WriteMargin(profile, "Right", right);
    WriteMargin(profile, "Bottom", bottom);
    profile.WriteInt(kPrintSection, "Horizontal", horizontal);
    profile.WriteInt(kPrintSection, "Vertical", vertical);
    profile.WriteInt(kPrintSection, "Fit", fit);
    profile.WriteInt(kPrintSection, "Ratio", ratio);
    profile.WriteInt(kPrintSection, "Print Background", printBackground);
}

CPlindoriaDoc::CPlindoriaDoc(IDocumentEditor& editor, IDocumentHost& host) : m_editor(editor), m_host(host) {
    g_document = this;
    kepDataKeeper::GetInstance()->SetVersion(kDocVersionMajor, kDocVersionMinor);
    m_print.Read(GetProfile());
}

CPlindoriaDoc::~CPlindoriaDoc() {
    try {
        m_print.Write(GetProfile());
    } catch (const std::exception&) {
        // The print options stay as they were stored; nothing else depends on them.
    }
    if (m_settings) {
        kepDataKeeper* keeper = kepDataKeeper::GetInstance();
        if (keeper->GetCurrentClip() == m_settings->scene.get()) keeper->SetCurrentClip(nullptr);
    }
    ReleaseReplacedDocument();
    if (g_document == this) g_document = nullptr;
}

CPlindoriaDoc* CPlindoriaDoc::GetDocument() { return g_document; }

void CPlindoriaDoc::SetModifiedFlag(bool modified) {
    if (modified == m_modified) return;
    m_modified = modified;
    m_host.UpdateFrameTitle(true);
}

void CPlindoriaDoc::OnModifyDocument(bool modified) {
    SetModifiedFlag(modified);
    m_host.ReleaseKeptMemoryWhenIdle();
}

void CPlindoriaDoc::SetSettings(std::unique_ptr<DocSettings> settings) {
    m_settings = std::move(settings);
    NotifySubject(kSubjectChangeMainMovie, reinterpret_cast<NotifyArg>(m_settings.get()));
}

void CPlindoriaDoc::DeleteContents() {
    ClearForReplacement();
    ReleaseReplacedDocument();
}

void CPlindoriaDoc::ClearForReplacement() {
    // One document at most waits to be freed: an earlier one not yet freed goes now.
    ReleaseReplacedDocument();
    // The history's commands belong to the document that goes: cleared before it goes (new, open,
    // template and SWF import all come through here).
    m_editor.GetCommands().Clear();
    if (m_editor.IsDocumentOpen()) {
        m_editor.InvalidateSelection();
        m_editor.SaveSettings();
    }
    // The scene and the library are kept aside; the keeper starts afresh.
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    keeper->SetCurrentClip(nullptr);
    keeper->SetEditedObject(nullptr);
    m_replaced.settings = std::move(m_settings);
    m_replaced.library = keeper->TakeDocumentLibrary();
    kepDataKeeper::Release();
    kepDataKeeper::GetInstance()->SetVersion(kDocVersionMajor, kDocVersionMinor);
    m_path.clear();
    m_title = kUntitled;
    m_templateName.clear();
}

void CPlindoriaDoc::ReleaseReplacedDocument() {
    // The scene's keys go before the library objects they place.
    m_replaced.settings.reset();
    m_replaced.library.reset();
    // The blocks and arrays the shape operations keep for the next one go with the document.
    v2::ReleaseKeptShapeMemory();
}

bool CPlindoriaDoc::OnNewDocument() {
    ClearForReplacement();
    SetModifiedFlag(false);

    auto settings = std::make_unique<DocSettings>();
    kepScene& scene = *settings->scene;
    auto layer = std::make_unique<kepLayer>(std::string(), 1);
    scene.NewLayerName(layer->name);
    scene.AddLayer(std::move(layer));
    scene.SetCurrentLayerIndex(0);

    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    keeper->SetVersion(kDocVersionMajor, kDocVersionMinor);
    keeper->SetEditedObject(nullptr);
    keeper->SetCurrentClip(&scene);

    m_editor.InitDocument();
    m_host.InitCanvasView();
    const int32_t width = settings->canvasWidth;
    const int32_t height = settings->canvasHeight;
    const int32_t background = settings->background;
    SetSettings(std::move(settings));
    {
        TEditorLock lock;
        m_host.InitCanvasView();
        m_editor.ShowStageBorder(true);
        m_editor.SetStageSize(width, height, false);
        m_editor.SetBackgroundColor(background, false);
        m_editor.SwitchTool(kToolFreeTransform);
        m_editor.CenterStage();
        NotifySubject(kSubjectSelect, 0);
        m_editor.SetOnionSkin(0);
    }
    // A new document is its own saved state, whatever the history said of the last one.
    m_editor.GetCommands().SetSavePoint();
    if (HasReplacedDocument()) m_host.ReleaseWhenIdle();
    return true;
}

bool CPlindoriaDoc::ReadDocument(const std::string& path, bool reattachKeys) {
    // A document replaced earlier and not yet freed goes before another is read beside the
    // current one.
    ReleaseReplacedDocument();
    std::vector<uint8_t> bytes;
    errno = 0;
    if (!ReadWholeFile(path, bytes)) {
        m_host.ShowMessage(kMsgOpenFailed, SystemErrorText(errno), IDocumentHost::Icon::kError);
        return false;
    }
    DocumentReadResult read = ReadDocumentBytes(bytes.data(), bytes.size(), reattachKeys);
    bytes = std::vector<uint8_t>();
    if (!read.ok()) {
        m_host.ShowMessage(kMsgNotADocument, path, IDocumentHost::Icon::kWarning);
        return false;
    }
    const uint32_t shapesLeftEmpty = read.shapesLeftEmpty;
    ClearForReplacement();
    InstallDocument(std::move(read));
    if (HasReplacedDocument()) m_host.ReleaseWhenIdle();
    if (shapesLeftEmpty > 0) m_host.ShowMessage(kMsgShapesLeftEmpty, path, IDocumentHost::Icon::kWarning);
    return true;
}

void CPlindoriaDoc::InstallDocument(DocumentReadResult read) {
    // The library comes in before the editor starts the document: the tools it makes may look
    // fonts up in it (the text tool's remembered style) and must find the document's own.
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    kepLibrary* library = keeper->GetDocumentLibrary();
    library->MergeFrom(*read.library);
    library->SetCounter2(read.library->GetCounter2());
    library->SetCounter3(read.library->GetCounter3());
    m_editor.InitDocument();
    {
        TEditorLock lock;
        m_host.InitCanvasView();

        keeper->SetEditedObject(nullptr);
        keeper->SetCurrentClip(read.settings->scene.get());

        const int32_t width = read.settings->canvasWidth;
        const int32_t height = read.settings->canvasHeight;
        const int32_t background = read.settings->background;
        SetSettings(std::move(read.settings));
        m_editor.SetStageSize(width, height, false);
        m_editor.SetBackgroundColor(background, false);
        m_editor.SwitchTool(kToolFreeTransform);
        m_editor.CenterStage();
        keeper->SetVersion(kDocVersionMajor, kDocVersionMinor);
        m_editor.InvalidateSelection();
        m_editor.InvalidateView();
        m_editor.UpdateView();
        NotifySubject(kSubjectSelect, 0);
    }
    // The file just read is the saved state.
    m_editor.GetCommands().SetSavePoint();
    SetModifiedFlag(false);
    m_host.UpdateFrameTitle(false);
}

bool CPlindoriaDoc::OnOpenDocument(const std::string& path) {
    if (!ReadDocument(path, false)) return false;
    m_path = path;
    m_title = GetFileNameOfPath(path);
    return true;
}

void CPlindoriaDoc::SetPathName(const std::string& path) {
    m_path = path;
    m_title = GetFileNameOfPath(path);
}

bool CPlindoriaDoc::OnSaveDocument(const std::string& path) {
    if (!m_settings) {
        m_host.ShowMessage(kMsgSaveFailed, SystemErrorText(EINVAL), IDocumentHost::Icon::kError);
        return false;
    }
    // The whole file is built in memory, then handed to the writer: large pieces as they are, the
    // small ones (around the stream's deferred blocks) gathered into chunks of up to kChunk bytes,
    // which would otherwise each cost a system call.
    oBinStream out;
    WriteDocumentFile(out, *m_settings, *kepDataKeeper::GetInstance()->GetDocumentLibrary());
    constexpr size_t kChunk = size_t{1} << 20;
    constexpr size_t kDirect = size_t{64} << 10;
    std::vector<uint8_t> chunk;
    errno = 0;
    const bool ok = WriteFileAtomically(
        path,
        [&](AtomicFileOutput& file) {
            const bool all = out.WriteTo([&](const uint8_t* data, size_t size) {
                if (size >= kDirect || chunk.size() + size > kChunk) {
                    if (!chunk.empty() && !file.Put(chunk.data(), chunk.size())) return false;
                    chunk.clear();
                }
                if (size >= kDirect) return file.Put(data, size);
                if (chunk.empty()) chunk.reserve(kChunk);
                chunk.insert(chunk.end(), data, data + size);
                return true;
            });
            return all && (chunk.empty() || file.Put(chunk.data(), chunk.size()));
        },
        m_write);
    if (!ok) {
        m_host.ShowMessage(kMsgSaveFailed, SystemErrorText(errno), IDocumentHost::Icon::kError);
        return false;
    }
    SetModifiedFlag(false);
    m_editor.GetCommands().SetSavePoint();
    return true;
}

void CPlindoriaDoc::OnCloseDocument() {
    m_editor.InvalidateSelection();
    DeleteContents();
}

bool CPlindoriaDoc::NewFromTemplate(const std::string& templatePath) {
    if (!ReadDocument(templatePath, true)) return false;
    m_templateName = WithoutExtension(GetFileNameOfPath(templatePath));
    // Nothing on disk holds this document: it stays modified, selecting or undoing included,
    // until it is saved.
    m_editor.GetCommands().SetSavedStateLost();
    SetModifiedFlag(true);
    return true;
}

std::string CPlindoriaDoc::ProposedName() const {
    if (!m_path.empty()) return WithoutExtension(GetFileNameOfPath(m_path));
    if (!m_templateName.empty()) return m_templateName;
    return m_title;
}
