/*
 * Turns the selected keys and shapes into a tagged byte stream for the clipboard, and turns such a
 * stream back into objects in the current frame clip. Copying runs from CopySelection through
 * WriteObjectStream to the clipboard port. Pasting works in two stages: ReadContents first builds
 * everything in a temporary library apart from the document, then PasteObjectStream moves the
 * results into one command group and hands it to the editor. A damaged stream is therefore refused
 * before the document is touched. When the clipboard holds no object stream, PasteFromClipboard
 * passes a picture to the caller's import function instead.
 */
#include "canvas/clipboard.h"

#include <cctype>
#include <cstdint>
#include <memory>

#include "app/document/documentfile.h"
#include "canvas/pastenames.h"
#include "canvas/tool.h"
#include "editor/command.h"
#include "editor/instancecmds.h"
#include "editor/saturate.h"
#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "model/binstream.h"
#include "model/datakeeper.h"
#include "model/library.h"
#include "model/objfactory.h"
#include "platform/errors.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"

namespace {
// A tag byte stands before each item and kTagEnd closes the stream, so one key and one shape give
// 1, key, 2, shape, 0. WriteObjectStream and ReadContents must agree on these values, or a paste
// is refused as damaged.
constexpr uint8_t kTagEnd = 0;
constexpr uint8_t kTagKey = 1;
constexpr uint8_t kTagShape = 2;
constexpr uint32_t kInsertInstancesName = 141;
constexpr uint32_t kSelectName = 131;
constexpr int32_t kPasteOffset = 100;
}  // namespace

std::string ClipboardMimeType(std::string_view registeredName)
{
    // Only the part after the first colon counts, and a name without a colon is used whole:
    // "abc:CF_My Format" becomes "application/x-cf-my-format".
    const size_t colon = registeredName.find(':');
    std::string_view rest = colon == std::string_view::npos ? registeredName : registeredName.substr(colon + 1);
    std::string out = "application/x-";
    for (char c : rest) {
        if (c == '_' || c == ' ') out.push_back('-');
        else out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

const std::string& PlindoriaObjectsMime()
{
    static const std::string mime = ClipboardMimeType("9CAF76A6-1449-11d4-BC50-00400533C4C1:CF_PLINDORIA");
    return mime;
}

const std::string& GuideLineMime()
{
    static const std::string mime = ClipboardMimeType("9CAF76A6-1449-11d4-BC50-00400533C4C1:CF_KMOVIE_GUIDLINE2");
    return mime;
}

bool CFakeClipboard::SetData(const std::string& mime, const std::vector<uint8_t>& bytes)
{
    if (refuseSet) return false;
    // A successful set replaces the whole contents, picture included, while a refused one leaves
    // the old contents in place.
    formats.clear();
    image.reset();
    formats[mime] = bytes;
    ++sets;
    return true;
}

std::optional<std::vector<uint8_t>> CFakeClipboard::GetData(const std::string& mime) const
{
    auto it = formats.find(mime);
    if (it == formats.end()) return std::nullopt;
    return it->second;
}

std::vector<uint8_t> WriteObjectStream(const kepCharacterList& characters)
{
    oBinStream out(1);
    bool any = false;
    for (size_t i = 0; i < characters.size(); ++i) {
        const kepCharacter& c = *characters[i];
        // A key without an object is skipped, tag included, because ReadContents expects a
        // complete body after each tag.
        if (c.kind == kepCharacter::kKey && c.key != nullptr && c.key->GetObject() != nullptr) {
            out.WriteByte(kTagKey);
            c.key->Write(out);
            any = true;
        } else if (c.kind == kepCharacter::kShape && c.shape != nullptr) {
            out.WriteByte(kTagShape);
            c.shape->Write(out);
            any = true;
        }
    }
    // Returns no bytes rather than a lone end tag, which lets CopySelection leave the clipboard as
    // it was.
    if (!any) return {};
    out.WriteByte(kTagEnd);
    return out.ToVector();
}

namespace {

// What a stream holds once read: new objects in the temporary library, keys and shape parts in
// reading order, and the clones of the keys' objects. Nothing of it is in the document yet.
struct TPasteContents {
    kepLibrary temp;
    struct Item {
        std::unique_ptr<kepCharacterKey> key;
        std::unique_ptr<kepShape> shape;
    };
    std::vector<Item> items;
    // Owns the copies that the keys in items point to, until PasteObjectStream moves them into its
    // commands.
    std::vector<std::unique_ptr<kepObj>> clones;
};

// Reads the whole stream; throws DamagedDataError on anything wrong. The document library is
// only looked at.
void ReadContents(const std::vector<uint8_t>& bytes, kepLibrary* document, TPasteContents& out)
{
    iBinStream in(&out.temp, 1);
    in.SetCheckLibrary(document);
    in.SetFreshIdsForAliases(true);
    in.SetBuffer(static_cast<uint32_t>(bytes.size()), bytes.data());
    // The shapes a paste planarizes (stored non-planar by another writer) share one total, as a
    // document read does.
    in.SetShapeWorkLeft(kMaxDocumentPlanarizeWork);
    try {
        for (;;) {
            uint8_t tag = 0;
            in.ReadByte(tag);
            if (tag == kTagEnd) break;
            // Local to one pass, so an item whose reading throws is already destroyed when the
            // catch block below clears the rest.
            TPasteContents::Item item;
            if (tag == kTagKey) {
                item.key = std::make_unique<kepCharacterKey>();
                item.key->Read(in);
                if (kepObj* source = item.key->GetObject()) {
                    std::unique_ptr<kepObj> copy = source->Clone();
                    if (!copy) throw DamagedDataError("an object that cannot be copied");
                    // The name is carried over because PasteObjectStream derives the pasted
                    // object's name from it.
                    copy->name = source->name;
                    // Appended to all the copies of this paste, so the cap holds for the paste.
                    if (copy->IsKindOf(kepObjGroup)) CloneGroupContents(*copy, out.clones);
                    // From here the key refers to the copy, not to the object it was read with.
                    // The pointer stays good when the owning unique_ptr moves, first into clones
                    // and later into a command.
                    item.key->SetObject(copy.get());
                    out.clones.push_back(std::move(copy));
                }
            } else if (tag == kTagShape) {
                item.shape = std::make_unique<kepShape>();
                item.shape->Read(in);
            } else {
                throw DamagedDataError("an unknown tag in the object stream");
            }
            out.items.push_back(std::move(item));
        }
    } catch (...) {
        // Keys first: they leave the objects' user lists before the objects go.
        out.items.clear();
        out.clones.clear();
        in.DiscardCreatedObjects();
        throw;
    }
}

}  // namespace

PasteResult PasteObjectStream(const std::vector<uint8_t>& bytes, bool inPlace)
{
    if (bytes.empty()) return PasteResult::Nothing;
    // The stream reader counts in 32 bits: a larger buffer is no stream of ours.
    if (bytes.size() > UINT32_MAX) return PasteResult::Refused;
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    kepLibrary* document = keeper->GetDocumentLibrary();
    kepFrameClip* clip = keeper->GetCurrentFrameClip();
    // Checked before reading, as the reader needs the document library and the new keys need a
    // clip to go into.
    if (document == nullptr || clip == nullptr) return PasteResult::Nothing;

    auto contents = std::make_unique<TPasteContents>();
    try {
        ReadContents(bytes, document, *contents);
    } catch (const DamagedDataError&) {
        return PasteResult::Refused;
    } catch (const std::bad_alloc&) {
        return PasteResult::Refused;
    }
    if (contents->items.empty()) return PasteResult::Nothing;

    const int32_t offset = inPlace ? 0 : kPasteOffset;
    auto group = std::make_unique<TCommandGroupX>(kInsertInstancesName);
    // This lock and the matching unlock added last enclose the group's other commands, so a new
    // command belongs between the two.
    group->Add(std::make_unique<CCmdLockEditorUpdate>(true));
    // Taken before the naming loop, which may advance the counter through NewSymbolName. If the
    // value differs afterwards, a command in the group records both the old and the new one.
    const uint32_t counterBefore = document->GetSymbolCounter();
    // The objects the stream brought, then the copies: each into the library under a fresh name.
    std::vector<std::unique_ptr<kepObj>> objects;
    // Remove shortens the library, so index 0 is taken until nothing is left.
    while (contents->temp.GetCount() > 0)
        objects.push_back(contents->temp.Remove(contents->temp.GetAt(0)));
    for (auto& c : contents->clones) objects.push_back(std::move(c));
    CCopyNamer namer(*document);
    // The insert commands for objects are added ahead of those for the keys that refer to them. An
    // unnamed object first gets a new symbol name, so the namer has something to work from.
    for (auto& obj : objects) {
        if (obj->name.empty()) document->NewSymbolName(obj->name, true);
        obj->name = namer.Name(obj->name);
        group->Add(std::make_unique<CCmdInsertObj>(std::move(obj)));
    }
    if (document->GetSymbolCounter() != counterBefore)
        group->Add(std::make_unique<CCmdSymbolCounter>(counterBefore, document->GetSymbolCounter()));
    for (auto& item : contents->items) {
        if (item.key) {
            // The sum is formed in 64 bits and then limited to the int32 range: 250 becomes 350,
            // while 2147483600 stops at 2147483647 instead of wrapping to a negative position. An
            // in-place paste adds 0.
            item.key->matrix.TranslateX = SaturateI32(int64_t{item.key->matrix.TranslateX} + offset);
            item.key->matrix.TranslateY = SaturateI32(int64_t{item.key->matrix.TranslateY} + offset);
            group->Add(std::make_unique<CCmdInsertCharacterKey>(clip, std::move(item.key)));
        } else if (item.shape) {
            // The offset has to be in the transform before ApplyMatrix runs.
            item.shape->transform.TranslateX = SaturateI32(int64_t{item.shape->transform.TranslateX} + offset);
            item.shape->transform.TranslateY = SaturateI32(int64_t{item.shape->transform.TranslateY} + offset);
            item.shape->ApplyMatrix();
            if (clip->GetShape() == nullptr)
                group->Add(std::make_unique<CCmdInsertShape>(clip, std::make_unique<kepShape>()));
            if (kepShape* drawing = clip->GetShape())
                group->Add(std::make_unique<CCmdSelectShape>(drawing, std::move(item.shape), kSelectName));
        }
    }
    group->Add(std::make_unique<CCmdLockEditorUpdate>(false));
    return ToolEditor()->DoCommand(std::move(group)) ? PasteResult::Pasted : PasteResult::Nothing;
}

bool CopySelection(IClipboardPort& clipboard)
{
    const kepCharacterList selection(ToolEditor()->GetSelection());
    if (selection.empty()) return false;
    const std::vector<uint8_t> bytes = WriteObjectStream(selection);
    // A selection with nothing writable in it counts as a failed copy, and the clipboard keeps its
    // earlier contents.
    if (bytes.empty()) return false;
    return clipboard.SetData(PlindoriaObjectsMime(), bytes);
}

bool CanPaste(const IClipboardPort& clipboard)
{
    return clipboard.HasFormat(PlindoriaObjectsMime()) || clipboard.HasImage();
}

PasteResult PasteFromClipboard(IClipboardPort& clipboard, bool inPlace, const TImportImageFromMemory& importImage)
{
    // The selection is dropped first, even when the paste then brings nothing.
    ToolEditor()->UnselectAll();
    // Objects take precedence over a picture. If the format is announced but its data cannot be
    // fetched, the result is Nothing, with no fallback to the picture.
    if (clipboard.HasFormat(PlindoriaObjectsMime())) {
        const std::optional<std::vector<uint8_t>> bytes = clipboard.GetData(PlindoriaObjectsMime());
        return bytes ? PasteObjectStream(*bytes, inPlace) : PasteResult::Nothing;
    }
    // An empty importImage skips the picture. Otherwise Unreadable means the announced picture
    // could not be fetched, and Refused that the import function turned it down.
    if (importImage && clipboard.HasImage()) {
        const std::optional<TClipboardImage> image = clipboard.GetImage();
        if (!image) return PasteResult::Unreadable;
        return importImage(*image) ? PasteResult::Pasted : PasteResult::Refused;
    }
    return PasteResult::Nothing;
}
