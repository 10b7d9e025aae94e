#pragma once
// Resource packages (".pdv"): one file holding ready-made shape clips with a 40 x 40 thumbnail of
// each, the category files of the Resources pane, and the keyword files beside them.
//
// File: the magic "ZVPDRF" and a zero byte, u32 raw length, u32 packed length, then the payload
// as one zlib stream. Payload: u32 N, i32 W, i32 H, N thumbnails of W x H bottom-up BGRA pixels,
// N u32 record offsets (from the payload start), then the N shape-clip records back to back, each
// as kepMCObj::Write puts it into a mode-0 stream.
//
// Every header field, count and offset of a package is checked against what the bytes can hold:
// a damaged package yields no stream (or no list), a damaged item yields no object.
//
// Thread safety: the free functions may run on several threads at once (on different files for
// the writer). A loaded list, its items and the shared strip and stream are used by one thread at
// a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/wintypes.h"

class iBinStream;
class kepLibrary;
class kepMCObj;
class kepMovieClip;
class CVGDevice;

inline constexpr char kResPackageMagic[7] = {'Z', 'V', 'P', 'D', 'R', 'F', '\0'};
inline constexpr size_t kResPackageHeaderSize = 15;
inline constexpr int32_t kResThumbSide = 40;
// Limits a package must keep: the payload at most 256 MiB and at most this many times its packed
// length (beyond zlib's best ratio); thumbnails 1 to 256 pixels a side.
inline constexpr uint32_t kResMaxRawLength = 256u << 20;
inline constexpr uint64_t kResMaxInflateRatio = 1040;
inline constexpr int32_t kResMaxThumbSide = 256;

// ---- writing ----

// The shape clips of a movie clip worth packaging, in walking order: frame by frame, within a
// frame the layers from the last to the first, each layer's frame clip that starts there, its keys
// in order. A self-contained shape clip (one that uses no other library object) is taken once;
// symbols and groups are walked into where they are placed; everything else is passed over. The
// data blob of every taken clip is freed.
void CollectShapeClips(kepMovieClip* clip, std::vector<kepMCObj*>& items);

// Where a thumbnail draws its item: scale s and translation (twips) that make the item fill 75 %
// of a W x H thumbnail in its longer direction, centred. An item without width or height is drawn
// at scale 1, centred.
struct ResThumbPlacement {
    float scale = 1.0f;
    int32_t translateX = 0;
    int32_t translateY = 0;
};
ResThumbPlacement ComputeThumbPlacement(const RECT& bounds, int32_t width, int32_t height);

// Draws the item at frame 0 into the device (already W x H) cleared to zero bytes and appends its
// pixels to out, bottom row first.
void DrawResourceThumbnail(CVGDevice& device, kepMCObj& item, std::vector<uint8_t>& out);

// The payload of a package of the items (N, W = H = 40, thumbnails, offsets, records).
std::vector<uint8_t> BuildResourcePayload(const std::vector<kepMCObj*>& items);

// The whole package file of a payload: header and the payload compressed. False when the payload
// does not fit the format or the compression fails.
bool PackResourcePayload(const std::vector<uint8_t>& payload, std::vector<uint8_t>& file);

// Builds a package from the shape clips of an SWF file (UTF-8 path) and writes it through the
// atomic writer. False when the SWF cannot be parsed or imported, or the package cannot be packed
// or written (the target is then untouched); true otherwise, also for a package without items.
bool WriteResourcePackage(const std::string& swfPath, const std::string& packagePath);
// The same from the SWF bytes.
bool WriteResourcePackageFromMemory(const uint8_t* swf, size_t size, const std::string& packagePath);
// The package bytes an SWF gives; false as for WriteResourcePackage (nothing written).
bool BuildResourcePackage(const uint8_t* swf, size_t size, std::vector<uint8_t>& file);

// ---- reading ----

// The payload of package bytes: header checked, lengths checked against the bytes and the limits,
// inflated exactly to the raw length. False (payload emptied) for anything else.
bool ReadResourcePayload(const uint8_t* data, size_t size, std::vector<uint8_t>& payload);
// The payload of a package file (UTF-8 path); false when it is missing, unreadable or damaged.
bool ReadResourcePayloadFile(const std::string& path, std::vector<uint8_t>& payload);

// A stream over the payload of the package at path, positioned at 0, read context version 3.2
// without a library; null when the package is missing or damaged.
std::unique_ptr<iBinStream> OpenResourcePackage(const std::string& path);

// The thumbnail strip of one load: W x (H·n) BGRA pixels, bottom-up as in the file, so band b
// counted from the top holds the rows of item n−1−b of the load. Shared by the items of the load.
class CResBmpDC {
public:
    CResBmpDC(int32_t width, int32_t height, uint32_t count);
    int32_t Width() const { return width_; }
    int32_t ThumbHeight() const { return height_; }
    uint32_t Count() const { return count_; }
    const std::vector<uint8_t>& Pixels() const { return pixels_; }
    std::vector<uint8_t>& Pixels() { return pixels_; }
    // The W x H pixels of band `row` (counted from the top), bottom row first, as the file has
    // them; null for a row outside the strip.
    const uint8_t* Band(int32_t row) const;

private:
    int32_t width_;
    int32_t height_;
    uint32_t count_;
    std::vector<uint8_t> pixels_;
};

// The decompressed payload of one load, shared by its items.
struct ResPackageStream {
    std::vector<uint8_t> payload;
    // Every item offset of the package, sorted: a record ends where the next one begins.
    std::vector<uint32_t> sortedOffsets;
    uint32_t recordAreaStart = 0;
    // The end of the record that starts at offset (the next larger offset, or the payload's end).
    uint32_t RecordEnd(uint32_t offset) const;
};

// One element of a resource list.
class ResListItem {
public:
    ResListItem(int32_t row, std::shared_ptr<CResBmpDC> strip, uint32_t offset,
                std::shared_ptr<ResPackageStream> stream);
    ~ResListItem();
    ResListItem(const ResListItem&) = delete;
    ResListItem& operator=(const ResListItem&) = delete;

    // The item's shape clip, read from the shared payload on first use and kept (owned by the
    // item). Null when the record is damaged or uses another library object; the item then stays
    // without object and later calls answer null at once.
    kepMCObj* GetObject();

    int32_t Row() const { return row_; }
    uint32_t Offset() const { return offset_; }
    const std::shared_ptr<CResBmpDC>& Strip() const { return strip_; }
    const std::shared_ptr<ResPackageStream>& Stream() const { return stream_; }
    // The item's thumbnail band (W x H, bottom-up), or null.
    const uint8_t* Thumbnail() const { return strip_ ? strip_->Band(row_) : nullptr; }

private:
    int32_t row_;
    std::shared_ptr<CResBmpDC> strip_;
    std::unique_ptr<kepMCObj> object_;
    bool failed_ = false;
    uint32_t offset_;
    std::shared_ptr<ResPackageStream> stream_;
};

// The engine side of a resource list: the items in list order. The pane's list control shows it.
class ResItemList {
public:
    // Inserts every item of the package, item i at list position i; returns the count inserted
    // (0 when the package cannot be opened or is damaged; the list is then unchanged). An item
    // whose offset lies outside the record area is left out.
    uint32_t LoadPackage(const std::string& path);
    uint32_t LoadPackageFromPayload(std::vector<uint8_t> payload);
    // The same for the chosen items, in the order given, at list positions 0, 1, ...; indexes at
    // or beyond the package's item count, and items with a bad offset, are skipped.
    uint32_t LoadPackageItems(const std::string& path, const std::vector<uint32_t>& indexes);
    uint32_t LoadPackageItemsFromPayload(std::vector<uint8_t> payload, const std::vector<uint32_t>& indexes);

    std::vector<std::shared_ptr<ResListItem>> items;
};

// ---- keyword files ----

// The keyword file beside a package: the path with its last three characters replaced by "txt".
std::string KeywordFileOf(const std::string& packagePath);

// Adds to indexes the item numbers whose keyword line contains the keyword: the k-th line that
// holds anything but blanks belongs to item k. Lines end in CR LF or LF; the file is read as UTF-8
// when it is valid UTF-8, else as Windows-1252; both sides are compared after trimming and simple
// case folding (FoldCaseUtf8, model/codepage.h). A missing file, and one larger than
// kKeywordFileMaxBytes (library/reslibrary.h), adds nothing.
void SearchKeywordFile(const std::string& path, const std::string& keyword, std::vector<uint32_t>& indexes);
// The same over the file's bytes.
void SearchKeywordText(std::string_view bytes, const std::string& keyword, std::vector<uint32_t>& indexes);
