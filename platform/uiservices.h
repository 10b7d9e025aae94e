#pragma once
// The outside world as the user interface meets it: message boxes, the file, colour and print
// dialogs, web addresses and other programs. The Qt layer installs the real services
// (platform/ui/qtuiservices.h); tests install a scripted double that answers from a queue and
// records every call. Texts and paths are UTF-8.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Message box types and answers, with the classic numbers.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_OKCANCEL = 0x01;
inline constexpr int MB_YESNOCANCEL = 0x03;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int MB_TYPEMASK = 0x0F;
inline constexpr int MB_ICONMASK = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// True for an "http://" or "https://" address (scheme in any case) with something after it.
bool IsWebAddress(std::string_view url);

class CUiServices {
public:
    virtual ~CUiServices() = default;

    // Shows text with caption; type is one of the MB_ button sets with an MB_ICON flag. Returns
    // the button pressed (IDOK, IDYES, IDNO, IDCANCEL); closing the box counts as Cancel (or OK
    // for MB_OK).
    virtual int MessageBox(const std::string& text, const std::string& caption, int type) = 0;
    // File dialogs; filter is "Name (*.ext *.ext2);;Other (*)". The chosen path, or "" when the
    // user cancelled.
    virtual std::string GetOpenFileName(const std::string& caption, const std::string& filter,
                                        const std::string& initialPath) = 0;
    virtual std::string GetSaveFileName(const std::string& caption, const std::string& filter,
                                        const std::string& initialPath) = 0;
    // The open dialog for several existing files: the chosen paths in the dialog's order, none
    // when the user cancelled. By default the one-file dialog.
    virtual std::vector<std::string> GetOpenFileNames(const std::string& caption, const std::string& filter,
                                                      const std::string& initialPath) {
        std::string one = GetOpenFileName(caption, filter, initialPath);
        if (one.empty()) return {};
        return {std::move(one)};
    }
    // Where the file dialogs open. An initial path that names no folder (a bare file name to
    // propose, or nothing) is placed in the start folder: the folder the document-folder source
    // gives (the open document's, while it has a path), else the folder of the file last chosen
    // in a file dialog, else the fallback folder (the user's documents folder in the program),
    // else it stays as it is. An absolute initial path is kept. Never the working folder.
    using FolderSource = std::function<std::string()>;
    void SetDocumentFolderSource(FolderSource source) { m_documentFolder = std::move(source); }
    void SetFallbackFolder(std::string folder) { m_fallbackFolder = std::move(folder); }
    void SetLastFolder(std::string folder) { m_lastFolder = std::move(folder); }
    const std::string& LastFolder() const { return m_lastFolder; }
    std::string StartFolder() const;
    std::string DialogStartPath(const std::string& initialPath) const;
    // Remembers the folder of a file the user chose (an empty or relative path: nothing).
    void NoteChosenPath(const std::string& path);

    // The colour dialog with a 0x00BBGGRR colour; nothing when cancelled.
    virtual std::optional<uint32_t> ChooseColor(uint32_t initial) = 0;
    // The print dialog on the application's printer (platform/ui/appprinter.h); true when the
    // user asked to print.
    virtual bool PrintDialog() = 0;
    // The printer setup dialog on the same printer (printer and paper only); true on OK. By
    // default the print dialog.
    virtual bool PrintSetupDialog() { return PrintDialog(); }

    // Opens a web address in the user's browser. Anything but http and https is refused (false)
    // without reaching the desktop.
    bool OpenUrl(const std::string& url);
    // Starts program with args (no shell), not waiting for it; false when it could not start.
    virtual bool StartDetached(const std::string& program, const std::vector<std::string>& args) = 0;
    // How a program run by RunProcess ended: started is false when it could not be found or
    // started; then exitCode is -1. crashed: it ended by a signal.
    struct ProcessOutcome {
        bool started = false;
        bool crashed = false;
        int exitCode = -1;
    };
    // Starts program with args (no shell) and returns at once; done is called on the user
    // interface thread once the program has ended or failed to start (never before RunProcess
    // returns in the real services; a double may call it at once).
    virtual void RunProcess(const std::string& program, const std::vector<std::string>& args,
                            std::function<void(const ProcessOutcome&)> done) = 0;

protected:
    virtual bool OpenWebAddress(const std::string& url) = 0;

private:
    FolderSource m_documentFolder;
    std::string m_fallbackFolder;
    std::string m_lastFolder;
};

// The process's services. Until SetUiServices installs some, a quiet set serves that shows
// nothing and answers every question with its cancel (OK for MB_OK boxes).
CUiServices& GetUiServices();
// Installs services (not owned; null restores the quiet set).
void SetUiServices(CUiServices* services);
// Whether services other than the quiet set are installed.
bool HasUiServices();

// Installs services for a scope and restores the previous ones.
class ScopedUiServices {
public:
    explicit ScopedUiServices(CUiServices& services);
    ~ScopedUiServices() noexcept;
    ScopedUiServices(const ScopedUiServices&) = delete;
    ScopedUiServices& operator=(const ScopedUiServices&) = delete;

private:
    CUiServices* m_previous;
};
