/*
 * Turns picture bytes into a kepImage and puts it into the document as one undoable edit. The
 * bytes are told apart by signature, checked for damage and brought to PNG or JPEG data before an
 * image object is made; a failure on that way shows up as a null image. The import functions hand
 * this result, null or not, to Finish, which alone chooses between inserting the image and showing
 * the message, so the loading helpers need no host. The two centre forms only work out the point
 * first and then take the same path.
 */
#include "app/document/imageimport.h"

#include <cstring>
#include <new>

#include "app/document/document.h"
#include "app/base/fileutils.h"
#include "codec/gif_glue.h"
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "editor/instancecmds.h"
#include "editor/saturate.h"
#include "editor/shapeeditor.h"
#include "model/datakeeper.h"
#include "model/image.h"
#include "model/library.h"

namespace {

// SetData's outcome is read back from the image itself: a stored format other than the one asked
// for, or a side of zero, counts as a failed load and gives null.
std::unique_ptr<kepImage> ImageOfData(std::vector<uint8_t> data, int32_t format) {
    auto image = std::make_unique<kepImage>();
    image->SetData(std::move(data), format);
    if (image->GetFormat() != format || image->GetWidth() == 0 || image->GetHeight() == 0) return nullptr;
    image->outputFormat = format;
    return image;
}

std::unique_ptr<kepImage> GifImage(const uint8_t* data, size_t size) {
    std::vector<uint8_t> png;
    // The first frame is the picture, but a file cut short after it is damaged all the same.
    if (!GifReadsToItsEnd(data, size) || !ConvertGifToPng(data, size, png)) return nullptr;
    return ImageOfData(std::move(png), kepImage::kPng);
}

// Puts the image into the library and, with place, an instance of it at the point: the unselect
// goes into the same group, so one undo step holds the whole import.
bool AddImage(TShapeEditor& editor, std::unique_ptr<kepImage> image, POINT at, bool place) {
    kepDataKeeper* keeper = kepDataKeeper::GetInstance();
    if (keeper == nullptr || keeper->GetDocumentLibrary() == nullptr) return false;
    // The address is taken before ownership moves into the insert command, because the instance
    // command still has to name the object.
    kepImage* raw = image.get();
    bool inserted = false;
    const bool recorded = editor.RunBracketedEdit(kStrUndoAddImage, [&](TCommandGroup& g) {
        editor.AddUnselectAll(g, nullptr, nullptr);
        inserted = g.Add(std::make_unique<CCmdInsertObj>(std::move(image)));
        // Comes after the insertion, as the instance refers to the inserted image. It is skipped
        // when the insertion was refused, since the image went with that command and raw may no
        // longer point at a live object.
        if (inserted && place) g.Add(std::make_unique<CCmdCreateInstance>(raw, at));
    });
    // Both results count: a group that took the unselect but not the image must not pass for an
    // import.
    return recorded && inserted;
}

// Returns false in every case, so a caller can show the message and leave in one statement.
bool Fail(IDocumentHost& host, const std::string& what) {
    host.ShowMessage(kStrImportFailed, what, IDocumentHost::Icon::kWarning);
    return false;
}

bool Finish(TShapeEditor& editor, IDocumentHost& host, std::unique_ptr<kepImage> image, const std::string& name,
            const std::string& path, const std::string& what, POINT at, bool place) {
    if (image == nullptr) return Fail(host, what);
    // Name and path are set while the image is still owned here; the next call gives it away.
    image->name = name;
    image->text = path;
    if (!AddImage(editor, std::move(image), at, place)) return Fail(host, what);
    return true;
}

}  // namespace

// Each signature compared here has its size tested before its bytes are read, so short data such
// as the two bytes FF D8 falls through to kNone. Null data is kNone too, which lets
// LoadImageFromMemory take it without a test of its own.
PictureKind SniffPicture(const uint8_t* data, size_t size) {
    if (data == nullptr) return PictureKind::kNone;
    static constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return PictureKind::kPng;
    if (IsGifData(data, size)) return PictureKind::kGif;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureKind::kJpeg;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureKind::kBmp;
    return PictureKind::kNone;
}

std::unique_ptr<kepImage> LoadImageFromMemory(const uint8_t* data, size_t size) {
    // Running out of memory while decoding or copying ends in the same null as a damaged picture.
    try {
        switch (SniffPicture(data, size)) {
        case PictureKind::kPng: {
            // The file is kept as it is; it must decode to its end first (a file cut short would
            // otherwise show made-up pixels, and be saved so).
            DecodedImage32 whole;
            if (!DecodePngFromMemory(data, size, whole)) return nullptr;
            return ImageOfData(std::vector<uint8_t>(data, data + size), kepImage::kPng);
        }
        case PictureKind::kGif:
            return GifImage(data, size);
        case PictureKind::kBmp: {
            std::vector<uint8_t> png;
            if (!ConvertDibToPng(data, size, false, png)) return nullptr;
            return ImageOfData(std::move(png), kepImage::kPng);
        }
        case PictureKind::kJpeg: {
            if (!JpegReadsToItsEnd(data, size)) return nullptr;
            std::vector<uint8_t> jpeg;
            // A failed rewrite does not lose the picture: the input, already found to read to its
            // end, is stored unchanged in place of whatever the rewrite left.
            if (!RewriteJpegLossless(data, size, jpeg)) jpeg.assign(data, data + size);
            uint32_t w = 0, h = 0;
            // The size is read from the bytes about to be stored, not from the input. A side of
            // 65535 passes, 65536 gives null.
            if (!ReadJpegMemorySize(jpeg.data(), jpeg.size(), w, h) || w > 65535 || h > 65535) return nullptr;
            return ImageOfData(std::move(jpeg), kepImage::kJpeg);
        }
        case PictureKind::kNone:
            break;
        }
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

// The bytes go straight to the GIF reader without a look at the signature, so a picture of another
// kind fails here even though ImportImageFile would accept it.
bool ImportGifFile(TShapeEditor& editor, IDocumentHost& host, const std::string& path, POINT at, bool place) {
    const CHostWaitCursor wait(host);
    std::vector<uint8_t> file;
    std::unique_ptr<kepImage> image;
    if (ReadWholeFile(path, file)) image = GifImage(file.data(), file.size());
    return Finish(editor, host, std::move(image), GetFileNameOfPath(path), path, path, at, place);
}

bool ImportImageFile(TShapeEditor& editor, IDocumentHost& host, const std::string& path, POINT at, bool place) {
    const CHostWaitCursor wait(host);
    std::vector<uint8_t> file;
    std::unique_ptr<kepImage> image;
    // An unreadable file leaves the image null, and Finish reports it just like a damaged picture.
    if (ReadWholeFile(path, file)) image = LoadImageFromMemory(file.data(), file.size());
    return Finish(editor, host, std::move(image), GetFileNameOfPath(path), path, path, at, place);
}

bool ImportImageFromMemory(TShapeEditor& editor, IDocumentHost& host, const std::vector<uint8_t>& bytes,
                           const std::string& name, POINT at, bool place) {
    return Finish(editor, host, LoadImageFromMemory(bytes.data(), bytes.size()), name, std::string(), name, at,
                  place);
}

POINT CanvasCentreToLogical(const TShapeEditor& editor, int32_t clientWidth, int32_t clientHeight) {
    const auto half = [](int32_t pixels) {
        // A pixel is 20 twips, so a width of 801 pixels has its middle at 801 * 20 / 2 = 8010
        // twips; multiplying first keeps the half pixel of an odd size. The product is formed in
        // 64 bits and then limited to the int32_t range.
        return SaturateI32(int64_t{pixels} * 20 / 2);
    };
    const POINT screen{half(clientWidth), half(clientHeight)};
    return editor.ScreenToLogical(screen);
}

bool ImportImageAtCenter(TShapeEditor& editor, IDocumentHost& host, const std::string& path, int32_t clientWidth,
                         int32_t clientHeight, bool place) {
    return ImportImageFile(editor, host, path, CanvasCentreToLogical(editor, clientWidth, clientHeight), place);
}

bool ImportGifAtCenter(TShapeEditor& editor, IDocumentHost& host, const std::string& path, int32_t clientWidth,
                       int32_t clientHeight, bool place) {
    return ImportGifFile(editor, host, path, CanvasCentreToLogical(editor, clientWidth, clientHeight), place);
}
