#pragma once
// The one document of the application: it owns the document's settings (stage, named numbers,
// root scene), keeps the print options, follows the undo history's modified state through
// "ModifyDocument", and runs the document's life cycle: new, open, New From Template, save, close
// and clear. The model data itself (library, current clip, version) lives in the data keeper.
//
// The document reaches the editor through IDocumentEditor and the windows through IDocumentHost;
// the application installs both (tests use recording fakes). Messages are shown by the host from a
// string id and its argument; the engine never builds the text.
//
// Thread safety: user-interface thread only, const functions included.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/base/stringids.h"
#include "app/document/documentfile.h"
#include "timeline/docsettings.h"
#include "editor/subject.h"
#include "editor/tooltable.h"
#include "platform/atomicfile.h"

class TCommands;
class IProfile;
class kepCharacterList;

// What the document needs of the editor object. Thread safety: user-interface thread only.
class IDocumentEditor {
public:
    virtual ~IDocumentEditor() = default;
    // Starts the editor for a document (clears the undo history, reads the editor's settings).
    virtual void InitDocument() = 0;
    // True between InitDocument and SaveSettings.
    virtual bool IsDocumentOpen() const = 0;
    // Writes the editor's settings to the profile and ends the document.
    virtual void SaveSettings() = 0;
    virtual void InvalidateSelection() = 0;
    virtual void InvalidateView() = 0;
    virtual void UpdateView() = 0;
    virtual void SetStageSize(int32_t width, int32_t height, bool redraw) = 0;
    virtual void SetBackgroundColor(int32_t colour, bool redraw) = 0;
    virtual void SwitchTool(int32_t tool) = 0;
    virtual void CenterStage() = 0;
    virtual void ShowStageBorder(bool show) = 0;
    virtual void SetOnionSkin(int32_t mode) = 0;
    // The undo history.
    virtual TCommands& GetCommands() = 0;
    // What the current frame shows (the export draws it); null when the editor has no frame.
    virtual kepCharacterList* GetFrameCharacters() { return nullptr; }
};

// What the document needs of the windows. Thread safety: user-interface thread only.
class IDocumentHost {
public:
    enum class Icon { kError, kWarning };
    virtual ~IDocumentHost() = default;
    // Shows the string with the id, its %s replaced by argument.
    virtual void ShowMessage(uint32_t stringId, const std::string& argument, Icon icon) = 0;
    // The main frame's title: refreshed at once (now) or at the next idle time.
    virtual void UpdateFrameTitle(bool now) = 0;
    // The canvas window (created on first use) sets up its view.
    virtual void InitCanvasView() = 0;
    // A new or opened document replaced one, which the document keeps until the host calls
    // CPlindoriaDoc::ReleaseReplacedDocument at its next idle turn (after the new one is shown).
    // A host that never does leaves it to the next replacement, DeleteContents or the document's end.
    virtual void ReleaseWhenIdle() {}
    // The document changed (a command done, undone or redone): once the user leaves the document
    // alone for a moment, the host gives back the memory the shape operations keep warm for the
    // next one (ReleaseKeptShapeMemory, geometry/keptmemory.h). A host that never does leaves it
    // to the next replacement, DeleteContents or the document's end.
    virtual void ReleaseKeptMemoryWhenIdle() {}
    // The wait cursor over the program's windows from BeginWaitCursor to the matching
    // EndWaitCursor (pairs nest; CHostWaitCursor makes them). A host without one shows nothing.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
};

// Shows the host's wait cursor for its lifetime, however the scope is left.
class CHostWaitCursor {
public:
    explicit CHostWaitCursor(IDocumentHost& host) : m_host(host) { m_host.BeginWaitCursor(); }
    ~CHostWaitCursor() noexcept { m_host.EndWaitCursor(); }
    CHostWaitCursor(const CHostWaitCursor&) = delete;
    CHostWaitCursor& operator=(const CHostWaitCursor&) = delete;

private:
    IDocumentHost& m_host;
};

// The print options, read from the profile section "Print Settings" when the document is made
// and written back when it goes. Margins are in millimetres.
struct PrintSettings {
    double left = 19.1;
    double top = 19.1;
    double right = 19.1;
    double bottom = 19.1;
    int32_t horizontal = 0;       // centre horizontally (0 or 1)
    int32_t vertical = 0;         // centre vertically (0 or 1)
    int32_t fit = 0;              // fit to the page (0 or 1)
    int32_t ratio = 100;          // scale in percent
    int32_t printBackground = 0;  // print the stage colour (0 or 1)

    // Bounds of what the profile may give; a value outside (or unreadable) takes the default.
    static constexpr double kMaxMargin = 1000.0;
    static constexpr int32_t kMinRatio = 1;
    static constexpr int32_t kMaxRatio = 1000;

    void Read(const IProfile& profile);
    // Margins as C-locale text with two decimals ("12.50"), the rest as integers.
    void Write(IProfile& profile) const;
};

// The tool that is current after every new and open document: kToolFreeTransform
// (editor/tooltable.h).
// The title of a document without a path, and its string id kStrUntitled (the window shows it in
// the language in effect).
inline constexpr const char* kUntitled = "Untitled";

class CPlindoriaDoc {
public:
    // Sets the process-wide document; the data keeper's version becomes 3.2; reads the print
    // options from the profile. editor and host are not owned and must outlive the document.
    CPlindoriaDoc(IDocumentEditor& editor, IDocumentHost& host);
    // Writes the print options back; the process-wide document is cleared.
    virtual ~CPlindoriaDoc();
    CPlindoriaDoc(const CPlindoriaDoc&) = delete;
    CPlindoriaDoc& operator=(const CPlindoriaDoc&) = delete;

    // The document made last and not yet destroyed, or null.
    static CPlindoriaDoc* GetDocument();

    // The modified flag. Setting a new value asks the host for the title at once; the same value
    // does nothing.
    bool IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(bool modified);
    // The undo history's notification: follows it, and asks the host to give the shape
    // operations' kept memory back when idle.
    virtual void OnModifyDocument(bool modified);

    // Takes the settings over and notifies "ChangeMainMovie" with them.
    void SetSettings(std::unique_ptr<DocSettings> settings);
    // Null between DeleteContents and the next new or open.
    DocSettings* GetSettings() const { return m_settings.get(); }

    // Ends the editor's document (saving its settings), releases the data keeper with its
    // library, deletes the settings, empties the path and sets the title "Untitled". A replaced
    // document still kept goes too: afterwards nothing of any document is left.
    virtual void DeleteContents();
    // New and open end the document they replace as DeleteContents does, except that its scene
    // and library are kept aside and freed later, so that the user does not wait for them: here
    // (the host's idle turn), at the next replacement, DeleteContents or the document's end.
    // Nothing points into the kept document: the keeper, the editor's history and the settings
    // are the new document's. Gives back the memory the shape operations keep warm too
    // (geometry/keptmemory.h), also when no document is kept.
    void ReleaseReplacedDocument();
    bool HasReplacedDocument() const { return m_replaced.settings || m_replaced.library; }
    // A new document: 550 x 400, background -1, one layer, tool 3, unmodified.
    virtual bool OnNewDocument();
    // Opens the file; on success the path is the file's and the title its name. On failure the
    // host shows message 199 (cannot read) or 198 (not a document, damaged) and the document,
    // path, title and flag stay as they were.
    virtual bool OnOpenDocument(const std::string& path);
    // Writes the document through the atomic writer. On failure the host shows message 194 and
    // the old file, the modified flag and the save point stay as they were; on success the flag
    // is cleared and the undo history's save point set.
    virtual bool OnSaveDocument(const std::string& path);
    // Ends the editor's selection; the application then destroys the frame.
    virtual void OnCloseDocument();
    // New From Template, after the chooser and the save prompt: reads the template (keys
    // re-attached), leaving the document untitled and marked modified. A template that cannot be
    // read leaves the current document and its flag as they were (the host has shown why).
    bool NewFromTemplate(const std::string& templatePath);

    // The current frame as a picture file (app/document/exportimage.h): format 0 PNG, 1 BMP, 2 JPEG, 3 TIFF,
    // width x height pixels, drawn at width / stage width over the stage colour; transparent
    // keeps PNG's alpha, quality is JPEG's; the file records the resolution dpi (the chosen one of
    // a picture sized for print, kCanvasDpi for one sized in pixels). On failure (no frame or
    // settings, a size outside 1 ... 16384, a stage width <= 0, an encoder or write error) the host
    // shows message 194 with the path, the old file stays, and the result is false. A picture
    // written without some of its effects (filters the bounds of work left out, render/filterwork.h)
    // is reported too (kStrEffectsLeftOutOfExport, with the path), and so is one whose walk over the
    // placed characters passed its bound of visits (timeline/walkmeter.h: kStrPartsLeftOutOfExport);
    // the result is then true.
    bool ExportImage(const std::string& path, int32_t format, int32_t width, int32_t height, bool transparent,
                     int32_t quality, int32_t dpi);

    // Reads the file into the document (see OnOpenDocument, which also sets the path).
    bool ReadDocument(const std::string& path, bool reattachKeys);

    const std::string& GetPathName() const { return m_path; }
    // The name, without extension, that the files made of the document propose (Save As, export,
    // print to a file): the file's name when the document has one, the template's name for a
    // document made from a template and not saved yet, else the title ("Untitled").
    std::string ProposedName() const;
    // After Save As: the path becomes path and the title its file-name part.
    void SetPathName(const std::string& path);
    const std::string& GetTitle() const { return m_title; }
    const PrintSettings& GetPrintSettings() const { return m_print; }
    PrintSettings& GetPrintSettings() { return m_print; }

    // The write() the saves use (tests put in one that fails); null restores the system's.
    void SetWriteFunction(AtomicWriteFunction write) { m_write = std::move(write); }

private:
    class CObserverModifyDocument : public CNamedObserver {
    public:
        explicit CObserverModifyDocument(CPlindoriaDoc& owner)
            : CNamedObserver(std::string(kSubjectModifyDocument)), m_owner(owner) {}
        void Update(NotifyArg arg) override { m_owner.OnModifyDocument(arg != 0); }

    private:
        CPlindoriaDoc& m_owner;
    };

    // Installs a read document: the library moves into the data keeper, the settings become the
    // document's, the editor is set up for them.
    void InstallDocument(DocumentReadResult read);
    // DeleteContents for a document about to be replaced: its scene and library are kept aside.
    void ClearForReplacement();

    // A replaced document waiting to be freed: its library and its settings (declared last, so
    // that the scene, whose keys place library objects, goes first).
    struct ReplacedDocument {
        std::unique_ptr<kepLibrary> library;
        std::unique_ptr<DocSettings> settings;
    };

    IDocumentEditor& m_editor;  // non-owning: the application's editor
    IDocumentHost& m_host;      // non-owning: the application's windows
    std::unique_ptr<DocSettings> m_settings;
    PrintSettings m_print;
    std::string m_path;
    std::string m_title = kUntitled;
    std::string m_templateName;  // the template's file name without extension; "" for others
    bool m_modified = false;
    AtomicWriteFunction m_write;
    CObserverModifyDocument m_observer{*this};
    ReplacedDocument m_replaced;
};
