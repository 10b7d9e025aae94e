#include "app/document/plindoriaapp.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <exception>
#include <utility>

#include "app/base/fileutils.h"
#include "import/swfimporter.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "swf/swfparse.h"
#include "text/font.h"

namespace {

// The canonical form of an existing regular file's path; empty when there is no such file.
std::string CanonicalFile(const std::string& path) {
    if (path.empty()) return {};
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    ::free(real);
    struct stat st {};
    if (::stat(out.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return out;
}

std::string FontsFolder(bool bold, bool italic) {
    return GetAppFolder() + "/fonts/" + FontStyleFolder(bold, italic);
}

}  // namespace

const char* FontStyleFolder(bool bold, bool italic) {
    if (bold && italic) return "bold_italic";
    if (bold) return "bold";
    if (italic) return "italic";
    return "normal";
}

std::unique_ptr<kepFont> ReadFirstFontOfFile(const std::string& path) {
    try {
        CSWFParse parser;
        if (!parser.ParseFile(path)) return nullptr;
        // The importer's library only serves id look-ups; the font goes to the caller.
        kepLibrary scratch;
        SWFImporter importer(&parser, &scratch);
        return importer.ImportFirstFont(&parser.Root());
    } catch (const std::exception&) {
        return nullptr;
    }
}

namespace {

// The application whose catalogue gives the style variants of its faces, and the font maker it
// stands in front of.
CPlindoriaApp* g_styleSource = nullptr;
std::unique_ptr<kepObj> (*g_nextMaker)(const std::u16string&, bool, bool) = nullptr;

std::unique_ptr<kepObj> MakeCatalogueFont(const std::u16string& face, bool bold, bool italic) {
    if (g_styleSource != nullptr)
        if (std::unique_ptr<kepFont> font = g_styleSource->ReadStyleFont(face, bold, italic)) return font;
    return g_nextMaker ? g_nextMaker(face, bold, italic) : nullptr;
}

}  // namespace

CPlindoriaApp::CPlindoriaApp() = default;
CPlindoriaApp::~CPlindoriaApp() noexcept { StopStyleFonts(); }

std::unique_ptr<kepFont> CPlindoriaApp::ReadStyleFont(const std::u16string& face, bool bold, bool italic) const {
    if (!bold && !italic) return nullptr;
    const auto it = faceToFile.find(face);
    if (it == faceToFile.end()) return nullptr;
    const std::string path = CanonicalFile(FontsFolder(bold, italic) + "/" + it->second);
    if (path.empty()) return nullptr;
    std::unique_ptr<kepFont> font = ReadFirstFontOfFile(path);
    // Only a file of the face and style asked for stands in for it.
    if (!font || !font->IsSameFace(face, bold, italic)) return nullptr;
    return font;
}

void CPlindoriaApp::StartStyleFonts() {
    if (g_styleSource == this) return;
    if (g_styleSource == nullptr) g_nextMaker = kepLibrary::s_fontHooks.create;
    g_styleSource = this;
    kepLibrary::s_fontHooks.create = &MakeCatalogueFont;
}

void CPlindoriaApp::StopStyleFonts() {
    if (g_styleSource != this) return;
    g_styleSource = nullptr;
    kepLibrary::s_fontHooks.create = g_nextMaker;
    g_nextMaker = nullptr;
}

kepLibrary* CPlindoriaApp::CatalogueLibrary() {
    if (!fontLibrary) fontLibrary = std::make_unique<kepLibrary>();
    return fontLibrary.get();
}

kepFont* CPlindoriaApp::AddFileToCatalogue(const std::string& canonicalPath) {
    std::unique_ptr<kepFont> font = ReadFirstFontOfFile(canonicalPath);
    if (!font) return nullptr;
    kepFont* added = CatalogueLibrary()->Add(std::move(font));
    loadedFontFiles[canonicalPath] = true;
    return added;
}

void CPlindoriaApp::ScanFontFolder() {
    std::vector<std::string> files;
    const std::string folder = FontsFolder(false, false);
    FindFilesRecursive(folder, "swf", files);
    CatalogueLibrary();
    for (const std::string& file : files) {
        const std::string path = CanonicalFile(file);
        if (path.empty() || loadedFontFiles.count(path) != 0) continue;
        kepFont* font = AddFileToCatalogue(path);
        if (font == nullptr) continue;
        const std::u16string& face = font->GetFaceName();
        if (faceToFile.find(face) == faceToFile.end()) faceNames.push_back(face);
        // The name below the folder: the file's own name, with its subfolders for a face kept in
        // one, so that the style folders can mirror them.
        const bool below = file.size() > folder.size() + 1 && file.compare(0, folder.size(), folder) == 0 &&
                           file[folder.size()] == '/';
        faceToFile[face] = below ? file.substr(folder.size() + 1) : GetFileNameOfPath(file);
    }
    StartStyleFonts();
}

kepFont* CPlindoriaApp::LoadFontFile(const std::string& path) {
    const std::string canonical = CanonicalFile(path);
    if (canonical.empty() || loadedFontFiles.count(canonical) != 0) return nullptr;
    return AddFileToCatalogue(canonical);
}

kepFont* CPlindoriaApp::LoadFont(const std::u16string& face, bool bold, bool italic) {
    return LoadFontInto(kepDataKeeper::GetInstance()->GetLibrary(), face, bold, italic);
}

kepFont* CPlindoriaApp::LoadFontInto(kepLibrary* library, const std::u16string& face, bool bold, bool italic) {
    if (library == nullptr) return nullptr;
    const auto it = faceToFile.find(face);
    if (it == faceToFile.end()) return nullptr;
    if (kepFont* present = library->FindFont(face, bold, italic)) return present;
    const std::string path = CanonicalFile(FontsFolder(bold, italic) + "/" + it->second);
    if (path.empty()) return nullptr;
    std::unique_ptr<kepFont> font = ReadFirstFontOfFile(path);
    if (!font) return nullptr;
    // The file's own face or style may differ from what was asked: reuse its match as well.
    if (kepFont* present = library->FindFont(font->GetFaceName(), font->IsBold(), font->IsItalic())) return present;
    return library->Add(std::move(font));
}

void CPlindoriaApp::ExitInstance() {
    StopStyleFonts();
    fontLibrary.reset();
    faceNames.clear();
    faceToFile.clear();
    loadedFontFiles.clear();
}
