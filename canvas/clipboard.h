#pragma once
// The canvas's clipboard: the selected objects travel as an object stream of the model under our
// own MIME type; a paste reads those bytes as outside data (bounds-checked, in mode 1, so objects
// the document still holds are reused), clones every pasted instance's library object, names the
// copies uniquely and inserts everything as one undo step. Pictures from other programs come in
// through a separate hook (imported at the centre of the canvas from memory).
//
// Object stream: per selected character a tag byte (1: a character key follows, 2: a shape part
// follows) and the record; tag 0 ends it. Any other tag byte, a truncated record, a reference
// cycle or group nesting past 128 refuses the whole stream and nothing changes.
//
// Thread safety: user-interface thread only (the editor, the data keeper and the clipboard port
// are the process's).

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class kepCharacterList;

// The MIME type of a registered clipboard name: the GUID prefix up to the colon dropped,
// lower-cased, '_' and blanks as '-', after "application/x-".
std::string ClipboardMimeType(std::string_view registeredName);
// "application/x-cf-plindoria" and the guide line's type.
const std::string& PlindoriaObjectsMime();
const std::string& GuideLineMime();

// A picture on the clipboard, 32-bit 0xAARRGGBB pixels, rows top-down.
struct TClipboardImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

class IClipboardPort {
public:
    virtual ~IClipboardPort() = default;
    // Replaces the clipboard's content by the bytes under the type; false when the clipboard
    // could not be set.
    virtual bool SetData(const std::string& mime, const std::vector<uint8_t>& bytes) = 0;
    virtual std::optional<std::vector<uint8_t>> GetData(const std::string& mime) const = 0;
    virtual bool HasFormat(const std::string& mime) const = 0;
    virtual bool HasImage() const = 0;
    virtual std::optional<TClipboardImage> GetImage() const = 0;
};

// A clipboard in memory, for tests.
class CFakeClipboard final : public IClipboardPort {
public:
    bool SetData(const std::string& mime, const std::vector<uint8_t>& bytes) override;
    std::optional<std::vector<uint8_t>> GetData(const std::string& mime) const override;
    bool HasFormat(const std::string& mime) const override { return formats.count(mime) != 0; }
    bool HasImage() const override { return image.has_value() || imageUnreadable; }
    std::optional<TClipboardImage> GetImage() const override
    {
        return imageUnreadable ? std::nullopt : image;
    }

    std::map<std::string, std::vector<uint8_t>> formats;
    std::optional<TClipboardImage> image;
    bool imageUnreadable = false;  // offers a picture and does not give it
    bool refuseSet = false;
    int32_t sets = 0;
};

// The object stream of the characters (keys and selected shape parts, in list order), or empty
// when there is nothing to write.
std::vector<uint8_t> WriteObjectStream(const kepCharacterList& characters);

enum class PasteResult {
    Pasted,   // one undo step recorded
    Nothing,  // nothing to paste, or no frame to paste into: nothing changed, nothing recorded
    Refused,  // the bytes are damaged, or the picture could not be imported: nothing changed
              // (the caller says the clipboard's format is not right)
    Unreadable,  // the clipboard offered a picture and did not give it: nothing changed (the
                 // caller says the clipboard's data could not be had)
};

// Pastes an object stream into the current frame of the edited movie clip, 100 twips right and
// down unless in place, as one undo step ("Insert Instance(s)") of the process's editor.
PasteResult PasteObjectStream(const std::vector<uint8_t>& bytes, bool inPlace);

// Copies the editor's selection to the clipboard; false when nothing was copied.
bool CopySelection(IClipboardPort& clipboard);
// Whether Paste has something to take: our objects, or a picture.
bool CanPaste(const IClipboardPort& clipboard);
// Paste of the canvas: clears the selection, then our objects (PasteObjectStream), else a picture
// through `importImage` (empty: pictures are not taken). The result of the object paste, or of the
// picture import (Pasted / Refused), or Unreadable for a picture the clipboard did not give.
using TImportImageFromMemory = std::function<bool(const TClipboardImage& image)>;
PasteResult PasteFromClipboard(IClipboardPort& clipboard, bool inPlace, const TImportImageFromMemory& importImage);
