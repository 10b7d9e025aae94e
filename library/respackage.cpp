/*
 * Builds resource packages from SWF data and reads them back into lists of items. Writing imports
 * the SWF, collects its shape clips, lays out a payload and compresses it behind a short header.
 * The payload holds the item count and thumbnail size, the thumbnails, a table of record offsets
 * counted from the payload's start, and the records. Reading checks the stated lengths before
 * inflating, then copies the chosen thumbnails into one strip and makes items that share the
 * payload. An item's record is parsed only at its first GetObject call.
 */
#include "library/respackage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "codec/zinflate.h"
#include "editor/saturate.h"
#include "import/swfimporter.h"
#include "library/reslibrary.h"
#include "model/binstream.h"
#include "model/codepage.h"
#include "model/image.h"
#include "model/library.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "render/device.h"
#include "swf/swfparse.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

constexpr uint32_t kThumbBytes = uint32_t(kResThumbSide) * uint32_t(kResThumbSide) * 4;
// Deepest nesting of symbols the item walk follows.
constexpr int kMaxCollectDepth = 64;

// Little-endian, put together byte by byte, so neither the host's byte order nor the alignment of
// p matters.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// trunc(s · v) in 64 bits, saturated.
int64_t TruncProduct(float s, int64_t v) {
    const double p = double(s) * double(v);
    // NaN and values beyond 64 bits are caught first because converting them to an integer is
    // undefined. The saturated results are a quarter of the range, which leaves room for the sums
    // in ComputeThumbPlacement.
    if (!(p == p)) return 0;
    if (p >= 9.2e18) return std::numeric_limits<int64_t>::max() / 4;
    if (p <= -9.2e18) return std::numeric_limits<int64_t>::min() / 4;
    return int64_t(p);
}

// State shared by the whole recursion. items is the caller's vector, filled in the order of
// discovery; taken keeps a shape clip placed several times from being listed twice.
struct CollectState {
    std::vector<kepMCObj*>& items;
    std::unordered_set<const kepObj*> taken;
    std::unordered_set<const kepObj*> walked;  // symbols whose clips were walked (or are being walked)
};

void CollectFrom(kepMovieClip* clip, CollectState& state, int depth) {
    if (clip == nullptr || depth > kMaxCollectDepth) return;
    // The frame count: the largest end of each layer's last frame clip.
    int64_t frames = 0;
    for (const auto& layer : clip->layers)
        if (layer && !layer->clips.empty() && layer->clips.back())
            frames = std::max<int64_t>(frames, int64_t(layer->clips.back()->start) + layer->clips.back()->length);
    // Each layer's first frame clip per start frame, visited frame by frame, the last layer first.
    struct Visit {
        uint16_t start;
        // The layer index counted from the back, so that an ascending sort puts the last layer
        // first: of three layers, index 2 gets 0.
        size_t layerOrder;
        kepFrameClip* frameClip;
    };
    std::vector<Visit> visits;
    const size_t layerCount = clip->layers.size();
    for (size_t li = 0; li < layerCount; ++li) {
        const auto& layer = clip->layers[li];
        if (!layer) continue;
        // Kept per layer: a second frame clip with the same start in one layer is left out, while
        // other layers may still start on that frame.
        std::unordered_set<uint16_t> starts;
        for (const auto& fc : layer->clips)
            if (fc && fc->start < frames && starts.insert(fc->start).second)
                visits.push_back({fc->start, layerCount - 1 - li, fc.get()});
    }
    // This order fixes the item indexes of the package. Keyword lines are matched to items by
    // index, so a change here would shift them against existing keyword files.
    std::stable_sort(visits.begin(), visits.end(), [](const Visit& a, const Visit& b) {
        return a.start != b.start ? a.start < b.start : a.layerOrder < b.layerOrder;
    });
    for (const Visit& v : visits) {
        for (const auto& key : v.frameClip->keys) {
            kepObj* obj = key ? key->GetObject() : nullptr;
            if (obj == nullptr) continue;
            if (obj->GetType() == kepObjShapeClip) {
                if (state.taken.count(obj) != 0) continue;
                std::vector<kepObj*> used;
                obj->CollectUsedObjects(used);
                // Shape clips that use other objects are left out, since GetObject refuses such
                // records when the package is read.
                if (!used.empty()) continue;
                auto* shapeClip = static_cast<kepMCObj*>(obj);
                shapeClip->FreeData();
                state.taken.insert(obj);
                state.items.push_back(shapeClip);
            } else if (obj->IsKindOf(kepObjSymbol)) {
                // A symbol walked once has given all it can: later placements (and cycles) add nothing.
                if (!state.walked.insert(obj).second) continue;
                if (auto* symbol = dynamic_cast<kepMCObj*>(obj)) CollectFrom(symbol->GetMovieClip(), state, depth + 1);
            }
        }
    }
}

}  // namespace

// ---- writing ----

void CollectShapeClips(kepMovieClip* clip, std::vector<kepMCObj*>& items) {
    CollectState state{items, {}, {}};
    // Clips already in the caller's list count as taken, so collecting into a filled list adds no
    // duplicates.
    for (const kepMCObj* item : items) state.taken.insert(item);
    CollectFrom(clip, state, 0);
}

ResThumbPlacement ComputeThumbPlacement(const RECT& bounds, int32_t width, int32_t height) {
    // Widened before subtracting, as the difference of two 32-bit edges may not fit in 32 bits.
    const int64_t bw = int64_t(bounds.right) - bounds.left;
    const int64_t bh = int64_t(bounds.bottom) - bounds.top;
    ResThumbPlacement p;
    if (bw > 0 && bh > 0) {
        const double sx = double(width) * 20 * 0.75 / double(bw);
        const double sy = double(height) * 20 * 0.75 / double(bh);
        p.scale = float(std::min(sx, sy));
    }
    // An item without width or height keeps scale 1 and is centred all the same.
    const int64_t w = int64_t(width) * 20, h = int64_t(height) * 20;
    // The first part centres the scaled box; the second takes away its scaled left edge, so bounds
    // that do not start at 0 land in the same place.
    p.translateX = SaturateI32((w - TruncProduct(p.scale, bw)) / 2 - TruncProduct(p.scale, bounds.left));
    p.translateY = SaturateI32((h - TruncProduct(p.scale, bh)) / 2 - TruncProduct(p.scale, bounds.top));
    return p;
}

void DrawResourceThumbnail(CVGDevice& device, kepMCObj& item, std::vector<uint8_t>& out) {
    RECT bounds{0, 0, 0, 0};
    kepTransformSpec spec;
    spec.mode = BoundsMode::BoxWithStrokes;
    item.GetBoundsWith(&bounds, &spec);
    const ResThumbPlacement p = ComputeThumbPlacement(bounds, device.Width(), device.Height());
    device.background = kepColor(0, 0, 0, 0);
    // BuildResourcePayload draws all its items on one device, so each drawing has to start from a
    // cleared one.
    device.Clear();
    device.DrawObject(&item, 0, kepMatrix(p.scale, p.scale, 0, 0, p.translateX, p.translateY), kepCxform());
    const uint8_t* bits = device.Bits();
    const size_t pitch = size_t(device.Pitch());
    // Rows are appended from the largest y to the smallest, at full pitch. BuildResourcePayload
    // counts kThumbBytes per item, so the pitch has to be exactly four bytes per pixel or the
    // record offsets would be off.
    for (int32_t y = device.Height() - 1; y >= 0; --y) {
        const uint8_t* row = bits + size_t(y) * pitch;
        out.insert(out.end(), row, row + pitch);
    }
}

// Thumbnails and records are gathered apart from head because the offset table stands before the
// records, yet each offset is known only once the records before it are written. An empty list
// needs no device and gives just the header with a count of 0.
std::vector<uint8_t> BuildResourcePayload(const std::vector<kepMCObj*>& items) {
    const uint32_t n = uint32_t(items.size());
    oBinStream head;
    head.WriteU32(n).WriteInt(kResThumbSide).WriteInt(kResThumbSide);
    CVGDevice device;
    if (n != 0 && !device.Create(kResThumbSide, kResThumbSide)) throw std::bad_alloc();
    std::vector<uint8_t> thumbs;
    thumbs.reserve(size_t(n) * kThumbBytes);
    for (kepMCObj* item : items) DrawResourceThumbnail(device, *item, thumbs);
    head.WriteBytes(thumbs.data(), uint32_t(thumbs.size()));
    oBinStream records;
    // Twelve bytes of header, then a thumbnail and a four-byte table entry per item: for two
    // items, 12 + 2 * kThumbBytes + 8.
    const uint64_t recordStart = 12 + uint64_t(kThumbBytes + 4) * n;
    for (kepMCObj* item : items) {
        // Taken before the item is written, so it is the start of this record; the check keeps it
        // from being cut to 32 bits.
        const uint64_t offset = recordStart + records.GetSize();
        if (offset > UINT32_MAX) throw std::length_error("resource package too large");
        head.WriteU32(uint32_t(offset));
        item->Write(records);
    }
    head.Append(records);
    return head.ToVector();
}

bool PackResourcePayload(const std::vector<uint8_t>& payload, std::vector<uint8_t>& file) {
    file.clear();
    // The reader refuses a larger raw length, so such a package is not made in the first place.
    if (payload.size() > kResMaxRawLength) return false;
    std::vector<uint8_t> packed;
    if (!CompressZlib(payload.data(), payload.size(), packed) || packed.size() > UINT32_MAX) return false;
    file.reserve(kResPackageHeaderSize + packed.size());
    file.insert(file.end(), kResPackageMagic, kResPackageMagic + 7);
    PutU32(file, uint32_t(payload.size()));
    PutU32(file, uint32_t(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    return true;
}

bool BuildResourcePackage(const uint8_t* swf, size_t size, std::vector<uint8_t>& file) {
    file.clear();
    try {
        CSWFParse parser;
        parser.dumpEnabled = parser.listingEnabled = false;
        if (swf == nullptr || !parser.ParseMemory(swf, size)) return false;
        kepLibrary library;
        kepMovieClip clip;
        SWFImporter importer(&parser, &library);
        if (!importer.ImportSWF(&parser.Root(), &clip)) return false;
        // Raw pointers to objects reached through clip: the library and the clip have to live
        // until the payload is built.
        std::vector<kepMCObj*> items;
        CollectShapeClips(&clip, items);
        return PackResourcePayload(BuildResourcePayload(items), file);
    } catch (const std::exception&) {
        file.clear();
        return false;
    }
}

bool WriteResourcePackageFromMemory(const uint8_t* swf, size_t size, const std::string& packagePath) {
    std::vector<uint8_t> file;
    // The package is complete in memory before the target is touched, so a failed build leaves an
    // existing package as it was.
    if (!BuildResourcePackage(swf, size, file)) return false;
    return WriteFileAtomically(packagePath, file.data(), file.size());
}

bool WriteResourcePackage(const std::string& swfPath, const std::string& packagePath) {
    std::vector<uint8_t> swf;
    try {
        if (!ReadWholeFile(swfPath, swf)) return false;
    } catch (const std::exception&) {
        return false;
    }
    return WriteResourcePackageFromMemory(swf.data(), swf.size(), packagePath);
}

// ---- reading ----

namespace {

// The header's magic and its own limits on the lengths (the packed bytes not yet looked at).
bool HeaderFits(const uint8_t* head) {
    if (std::memcmp(head, kResPackageMagic, 7) != 0) return false;
    const uint32_t raw = GetU32(head + 7);
    const uint32_t packed = GetU32(head + 11);
    return packed != 0 && raw <= kResMaxRawLength && uint64_t(raw) <= kResMaxInflateRatio * packed;
}

}  // namespace

bool ReadResourcePayload(const uint8_t* data, size_t size, std::vector<uint8_t>& payload) {
    payload.clear();
    if (data == nullptr || size < kResPackageHeaderSize || !HeaderFits(data)) return false;
    const uint32_t raw = GetU32(data + 7);
    const uint32_t packed = GetU32(data + 11);
    // The size was checked against the header above, so the subtraction cannot wrap. Bytes after
    // the packed part are ignored.
    if (packed > size - kResPackageHeaderSize) return false;
    try {
        // One byte more than the raw length: a stream that goes on past it is caught.
        payload.resize(size_t(raw) + 1);
        size_t produced = 0;
        // With a raw length of 100 the buffer holds 101 bytes: a shorter stream produces fewer
        // than 100, a longer one cannot stop at 100, and both are refused.
        if (!InflateZlib(data + kResPackageHeaderSize, packed, payload.data(), payload.size(), produced) ||
            produced != raw) {
            payload.clear();
            return false;
        }
        payload.resize(raw);
    } catch (const std::bad_alloc&) {
        payload.clear();
        return false;
    }
    return true;
}

bool ReadResourcePayloadFile(const std::string& path, std::vector<uint8_t>& payload) {
    payload.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    bool ok = false;
    try {
        uint8_t head[kResPackageHeaderSize];
        if (std::fread(head, 1, sizeof head, f) == sizeof head && HeaderFits(head)) {
            const uint32_t packed = GetU32(head + 11);
            // Only what the header names is read (and only as much as the file holds), and only
            // when the header's lengths are within the limits.
            std::vector<uint8_t> bytes(head, head + sizeof head);
            // Read piece by piece so that memory grows with the bytes really present, not with the
            // length the header claims. A file that ends early leaves want above 0 and fails.
            uint8_t chunk[65536];
            size_t want = packed;
            while (want > 0) {
                const size_t n = std::fread(chunk, 1, std::min(want, sizeof chunk), f);
                if (n == 0) break;
                bytes.insert(bytes.end(), chunk, chunk + n);
                want -= n;
            }
            ok = want == 0 && !std::ferror(f) && ReadResourcePayload(bytes.data(), bytes.size(), payload);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    // Closed outside the try block, so the handle is released after an exception too.
    std::fclose(f);
    if (!ok) payload.clear();
    return ok;
}

std::unique_ptr<iBinStream> OpenResourcePackage(const std::string& path) {
    std::vector<uint8_t> payload;
    if (!ReadResourcePayloadFile(path, payload)) return nullptr;
    auto in = std::make_unique<iBinStream>(nullptr, 0);
    // The payload's header carries no document version, so the records are read as the current
    // one.
    in->SetVersion(kDocVersionMajor, kDocVersionMinor);
    in->SetBuffer(uint32_t(payload.size()), payload.data());
    return in;
}

// ---- in-memory lists ----

CResBmpDC::CResBmpDC(int32_t width, int32_t height, uint32_t count)
    : width_(width), height_(height), count_(count),
      pixels_(size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4 * count) {}

// Rows count from the top. With three bands, row 0 starts at 2 * band and row 2 at the start of
// the memory; a row out of range gives nullptr.
const uint8_t* CResBmpDC::Band(int32_t row) const {
    if (row < 0 || uint32_t(row) >= count_) return nullptr;
    const size_t band = size_t(width_) * size_t(height_) * 4;
    // Bottom-up: band `row` from the top starts at band count − 1 − row in memory.
    return pixels_.data() + size_t(count_ - 1 - uint32_t(row)) * band;
}

// A record's length is not stored: it ends where the next larger offset begins, or at the
// payload's end. With offsets 100 and 250 in 400 bytes, the record at 100 ends at 250 and the one
// at 250 ends at 400.
uint32_t ResPackageStream::RecordEnd(uint32_t offset) const {
    auto it = std::upper_bound(sortedOffsets.begin(), sortedOffsets.end(), offset);
    return it != sortedOffsets.end() ? *it : uint32_t(payload.size());
}

// The items of one load share a strip and a payload, and each holds a reference, so both last as
// long as any of the items needs them.
ResListItem::ResListItem(int32_t row, std::shared_ptr<CResBmpDC> strip, uint32_t offset,
                         std::shared_ptr<ResPackageStream> stream)
    : row_(row), strip_(std::move(strip)), offset_(offset), stream_(std::move(stream)) {}

ResListItem::~ResListItem() = default;

kepMCObj* ResListItem::GetObject() {
    if (object_ || failed_ || !stream_) return object_.get();
    // Set before the attempt and cleared only on success, so every early return or exception marks
    // the item as failed and later calls return null without parsing again.
    failed_ = true;
    const std::vector<uint8_t>& payload = stream_->payload;
    if (offset_ < stream_->recordAreaStart || offset_ >= payload.size()) return nullptr;
    const uint32_t end = stream_->RecordEnd(offset_);
    try {
        // A fixed read context, whatever document is open: the current version, no library. The
        // stream outlives the object only for as long as this function runs.
        iBinStream in(nullptr, 0);
        in.SetVersion(kDocVersionMajor, kDocVersionMinor);
        // The stream gets only this record's bytes, not those of the records behind it.
        in.SetBuffer(end - offset_, payload.data() + offset_);
        auto obj = std::make_unique<kepMCObj>(kepObjShapeClip);
        obj->Read(in);
        std::vector<kepObj*> used;
        obj->CollectUsedObjects(used);
        // A packaged element stands alone: a record that reaches other objects is not one.
        if (obj->GetType() != kepObjShapeClip || !used.empty()) return nullptr;
        object_ = std::move(obj);
        failed_ = false;
    } catch (const std::exception&) {
        return nullptr;
    }
    return object_.get();
}

namespace {

// The derived sizes are 64-bit because the count comes from the file and its product with the
// thumbnail size may exceed 32 bits.
struct PayloadHeader {
    uint32_t n = 0;
    int32_t w = 0, h = 0;
    uint64_t thumbBytes = 0;
    uint64_t recordStart = 0;
};

bool ReadPayloadHeader(const std::vector<uint8_t>& payload, PayloadHeader& h) {
    if (payload.size() < 12) return false;
    h.n = GetU32(payload.data());
    h.w = int32_t(GetU32(payload.data() + 4));
    h.h = int32_t(GetU32(payload.data() + 8));
    // A stored side of 2^31 or more turns negative in the cast and fails here as well. Checking
    // both sides first also bounds their product.
    if (h.w < 1 || h.w > kResMaxThumbSide || h.h < 1 || h.h > kResMaxThumbSide) return false;
    h.thumbBytes = uint64_t(h.w) * uint64_t(h.h) * 4;
    // Two items of 10 by 10 pixels give thumbBytes 400 and recordStart 12 + 2 * 404 = 820. As this
    // must lie within the payload, the thumbnails and the offset table do too.
    h.recordStart = 12 + uint64_t(h.n) * (h.thumbBytes + 4);
    return h.recordStart <= payload.size();
}

// Needs a header accepted by ReadPayloadHeader and i below h.n; it makes no check of its own.
uint32_t OffsetOf(const std::vector<uint8_t>& payload, const PayloadHeader& h, uint32_t i) {
    return GetU32(payload.data() + 12 + uint64_t(h.n) * h.thumbBytes + uint64_t(i) * 4);
}

bool OffsetValid(const std::vector<uint8_t>& payload, const PayloadHeader& h, uint32_t offset) {
    return offset >= h.recordStart && offset < payload.size();
}

std::shared_ptr<ResPackageStream> MakeStream(std::vector<uint8_t> payload, const PayloadHeader& h) {
    auto stream = std::make_shared<ResPackageStream>();
    stream->recordAreaStart = uint32_t(h.recordStart);
    // Holds the valid offsets of all items, not just those being loaded: RecordEnd would otherwise
    // run past a neighbour that was not chosen.
    stream->sortedOffsets.reserve(h.n);
    for (uint32_t i = 0; i < h.n; ++i) {
        const uint32_t off = OffsetOf(payload, h, i);
        if (OffsetValid(payload, h, off)) stream->sortedOffsets.push_back(off);
    }
    std::sort(stream->sortedOffsets.begin(), stream->sortedOffsets.end());
    stream->sortedOffsets.erase(std::unique(stream->sortedOffsets.begin(), stream->sortedOffsets.end()),
                                stream->sortedOffsets.end());
    // Moved last, because the loop above still reads the offset table from it.
    stream->payload = std::move(payload);
    return stream;
}

}  // namespace

uint32_t ResItemList::LoadPackage(const std::string& path) {
    std::vector<uint8_t> payload;
    if (!ReadResourcePayloadFile(path, payload)) return 0;
    return LoadPackageFromPayload(std::move(payload));
}

uint32_t ResItemList::LoadPackageFromPayload(std::vector<uint8_t> payload) {
    PayloadHeader h;
    if (!ReadPayloadHeader(payload, h)) return 0;
    // The count is bounded by now: ReadPayloadHeader made sure that each item has at least eight
    // bytes in the payload.
    std::vector<uint32_t> all(h.n);
    for (uint32_t i = 0; i < h.n; ++i) all[i] = i;
    return LoadPackageItemsFromPayload(std::move(payload), all);
}

uint32_t ResItemList::LoadPackageItems(const std::string& path, const std::vector<uint32_t>& indexes) {
    if (indexes.empty()) return 0;
    std::vector<uint8_t> payload;
    if (!ReadResourcePayloadFile(path, payload)) return 0;
    return LoadPackageItemsFromPayload(std::move(payload), indexes);
}

uint32_t ResItemList::LoadPackageItemsFromPayload(std::vector<uint8_t> payload, const std::vector<uint32_t>& indexes) {
    PayloadHeader h;
    if (indexes.empty() || !ReadPayloadHeader(payload, h)) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> chosen;  // (item, offset)
    for (uint32_t k : indexes) {
        // Indexes come from keyword lines, and a keyword file may have more lines than the package
        // has items. Such an index, or an item with a bad offset, is skipped without failing the
        // rest.
        if (k >= h.n) continue;
        const uint32_t off = OffsetOf(payload, h, k);
        if (OffsetValid(payload, h, off)) chosen.emplace_back(k, off);
    }
    if (chosen.empty()) return 0;
    const uint32_t count = uint32_t(chosen.size());
    // Sized for the chosen items only, packed in the order of indexes. The copy has to happen
    // before MakeStream takes the payload away.
    auto strip = std::make_shared<CResBmpDC>(h.w, h.h, count);
    for (uint32_t j = 0; j < count; ++j)
        std::copy_n(payload.begin() + ptrdiff_t(12 + chosen[j].first * h.thumbBytes), size_t(h.thumbBytes),
                    strip->Pixels().begin() + ptrdiff_t(j * h.thumbBytes));
    auto stream = MakeStream(std::move(payload), h);
    std::vector<std::shared_ptr<ResListItem>> added;
    added.reserve(count);
    // Rows run against the memory order because Band counts from the top: of three items, j = 0
    // gets row 2, and Band(2) is the first block in memory, where its thumbnail was copied.
    for (uint32_t j = 0; j < count; ++j)
        added.push_back(std::make_shared<ResListItem>(int32_t(count - 1 - j), strip, chosen[j].second, stream));
    items.insert(items.begin(), added.begin(), added.end());
    return count;
}

// ---- keyword files ----

std::string KeywordFileOf(const std::string& packagePath) {
    if (packagePath.size() < 3) return packagePath + "txt";
    // Swaps the last three characters whatever they are: "a.pdv" becomes "a.txt".
    return packagePath.substr(0, packagePath.size() - 3) + "txt";
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

void SearchKeywordText(std::string_view bytes, const std::string& keyword, std::vector<uint32_t>& indexes) {
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0) bytes.remove_prefix(3);
    // Declared outside the branch because text is only a view and would otherwise outlive the
    // converted string.
    std::string converted;
    std::string_view text = bytes;
    if (!IsValidUtf8(bytes)) {
        converted = Cp1252ToUtf8(bytes);
        text = converted;
    }
    const std::string needle = FoldCaseUtf8(Trim(keyword));
    uint32_t k = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        // Lines are split at LF alone; the CR of a CR LF goes with the trim.
        const std::string_view line = Trim(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        // Lines without content do not advance k, as they stand for no item. In "cat", an empty
        // line and "Dog", the keyword "dog" gives index 1.
        if (line.empty()) continue;
        // An empty needle would match every line; SearchResourcePackages returns before it gets
        // here with one.
        if (FoldCaseUtf8(line).find(needle) != std::string::npos) indexes.push_back(k);
        ++k;
    }
}

void SearchKeywordFile(const std::string& path, const std::string& keyword, std::vector<uint32_t>& indexes) {
    std::string bytes;
    try {
        // A package without a readable keyword file simply has no matches. Found indexes are
        // appended, so the caller passes an empty vector for a fresh search.
        if (!ReadKeywordFileBytes(path, bytes)) return;
        SearchKeywordText(bytes, keyword, indexes);
    } catch (const std::exception&) {
    }
}
