#pragma once
// The application object's engine half: the font catalogue. The program ships its fonts as SWF
// files of one DefineFont3 each, a family in four files of one name in the folders "normal",
// "bold", "italic" and "bold_italic" under the program folder's "fonts" folder. The scan reads
// the "normal" folder once at start-up; a text that needs a face in a style loads the matching
// file into the document's library.
//
// Paths are UTF-8. Files already loaded are remembered by their canonical path (realpath), so two
// spellings of one file count as one.
//
// Thread safety: one object is used by one thread at a time (the user-interface thread); LoadFont
// also touches the data keeper's library, which belongs to that thread.

#include <map>
#include <memory>
#include <string>
#include <vector>

class kepFont;
class kepLibrary;

// The style folder of a face under "<program folder>/fonts/": "bold_italic", "bold", "italic" or
// "normal".
const char* FontStyleFolder(bool bold, bool italic);

class CPlindoriaApp {
public:
    CPlindoriaApp();
    ~CPlindoriaApp() noexcept;
    CPlindoriaApp(const CPlindoriaApp&) = delete;
    CPlindoriaApp& operator=(const CPlindoriaApp&) = delete;

    // Builds the catalogue from every ".swf" file under "<program folder>/fonts/normal" (a folder's
    // own files first, in name order, then its subfolders'). Each file whose first font reads goes
    // into the catalogue library; its face joins faceNames (once, at its first place) and maps to
    // the file's name below "normal" (with its subfolders, if any; a face found twice maps to the
    // later file). Files that do not parse or hold no font are passed over silently.
    void ScanFontFolder();

    // Loads the first font of an SWF file into the catalogue library (created on first need).
    // Null when the file does not exist, was loaded before in this run, does not parse or holds
    // no font.
    kepFont* LoadFontFile(const std::string& path);

    // The font of a catalogued face in a style, in the document's library (the data keeper's
    // library in use). A font of that face and style already there is reused; else the file of the
    // same name below the style's folder is read and its font added. Null for a face not in the catalogue, a style file that is
    // missing or unreadable.
    kepFont* LoadFont(const std::u16string& face, bool bold, bool italic);
    // The same into a given library (null: null).
    kepFont* LoadFontInto(kepLibrary* library, const std::u16string& face, bool bold, bool italic);

    // Destroys the catalogue library with its fonts and clears the tables.
    void ExitInstance();

    // The bold, italic or bold italic font of a catalogued face read from its style folder; null
    // for the normal style, a face not in the catalogue, or a style file that is missing,
    // unreadable or of another face or style.
    std::unique_ptr<kepFont> ReadStyleFont(const std::u16string& face, bool bold, bool italic) const;
    // While started (ScanFontFolder starts it; ExitInstance and the destructor stop it), a font a
    // library makes for a catalogued face in bold or italic is that style's file (ReadStyleFont),
    // else the system font as before. One application at a time; process-wide.
    void StartStyleFonts();
    void StopStyleFonts();

    std::unique_ptr<kepLibrary> fontLibrary;             // every font of the scan and of LoadFontFile
    std::vector<std::u16string> faceNames;               // in the order the scan found them
    std::map<std::u16string, std::string> faceToFile;    // face -> file name below the style folder
    std::map<std::string, bool> loadedFontFiles;         // canonical path -> true

private:
    kepLibrary* CatalogueLibrary();
    // Reads the file's path into the catalogue; null on any failure.
    kepFont* AddFileToCatalogue(const std::string& canonicalPath);
};

// Reads the first DefineFont3 of an SWF file; null when the file does not parse or holds none.
std::unique_ptr<kepFont> ReadFirstFontOfFile(const std::string& path);
