#pragma once
// Kept pictures of filtered placements: a placement drawn with its filters is made once into a
// straight-colour picture of its whole area (the object with every effect) and kept, so that a
// later drawing of any part of it (the strip a scroll uncovers, the area around an edited
// neighbour) composes the kept picture instead of making the effects again.
//
// A picture is found by a stamp of everything that decides its pixels: the drawing scale, the
// placement's filters and colour transform, the scale, rotation and skew of its matrix and the
// part of its translation below a whole pixel, the frame's filter bounds, and the whole content
// the placement shows as the renderer walks it (every shape's records and styles, every nested
// placement's object, matrix, colour transform and filters, the glyphs of texts, the in-between
// of morphs, the pictures shown). A placement moved by whole device pixels finds its picture
// again; any other change makes a new one. Nothing has to be told to the kept pictures when a
// document changes: a changed placement simply no longer finds the old picture, which ages out.
//
// The memory is bounded by a budget in bytes; the least recently used pictures are dropped past
// it, and a picture larger than half the budget is never kept (it is drawn as it always was).
//
// Only the device a kept-picture store is given to uses it (the editor's canvas); exports, print
// and thumbnails draw without one.
//
// Thread safety: a store belongs to the one device (and thread) that draws with it.

#include <cstdint>
#include <list>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "model/valuetypes.h"
#include "swf/swffilter.h"

class kepCharacterList;
class kepWalkMeter;

// What decides a kept picture's pixels, as two independent 64-bit hashes (a match of both is
// taken as the same picture).
struct KeptPictureKey {
    uint64_t a = 0, b = 0;
    friend bool operator==(const KeptPictureKey&, const KeptPictureKey&) = default;
};

// Builds a key from the values mixed in, in order.
class KeptPictureStamp {
public:
    void Bytes(const void* data, size_t size);
    template <class T>
    void Mix(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        Bytes(&v, sizeof(T));
    }
    // The filter records as stored (type and every field); false for a record of a kind the
    // stamp does not know (the placement is then not kept).
    bool Filters(const SwfFilterList& filters);
    // The content a clip's characters show under the matrix and colour transform, walked as the
    // renderer walks it (nested clips, texts' glyphs, morphs' in-betweens, pictures). The walk
    // counts into `meter`; false when it was left unfinished (the placement is then not kept).
    bool Content(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform, kepWalkMeter& meter);
    KeptPictureKey Key() const { return KeptPictureKey{a_, b_}; }

private:
    uint64_t a_ = 0xCBF29CE484222325ull;  // FNV-1a
    uint64_t b_ = 0x9E3779B97F4A7C15ull;  // a multiply-rotate mix
};

class KeptPictures {
public:
    // A placement's picture: straight colour, rows top-down, its pixel (0, 0) at (x, y) of the
    // device's grid less the whole pixels of the placement's translation.
    struct Picture {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0;
        int64_t x = 0, y = 0;
        // The filter work the picture cost when it was made (pixel passes), charged to a frame
        // that composes it as a frame that made it would have been.
        int64_t work = 0;
        size_t Bytes() const { return pixels.size(); }
    };

    // Smallest budget a store keeps to, whatever the view's size.
    static constexpr int64_t kMinBudget = int64_t{64} << 20;
    // The budget for a view of width x height pixels: eight such views of 4-byte pixels, at least
    // kMinBudget.
    static int64_t BudgetForView(int32_t width, int32_t height);

    explicit KeptPictures(int64_t budget = kMinBudget) : budget_(budget) {}
    KeptPictures(const KeptPictures&) = delete;
    KeptPictures& operator=(const KeptPictures&) = delete;

    // The picture of the key, made the most recently used; null when none is kept.
    const Picture* Find(const KeptPictureKey& key);
    // Keeps the picture under the key (replacing one kept there), dropping the least recently
    // used past the budget; a picture larger than half the budget is not kept. The kept one, or
    // null.
    const Picture* Keep(const KeptPictureKey& key, Picture picture);
    bool Fits(int64_t bytes) const { return bytes <= budget_ / 2; }
    void SetBudget(int64_t bytes);
    void Clear();

    int64_t Budget() const { return budget_; }
    int64_t Bytes() const { return bytes_; }
    size_t Count() const { return entries_.size(); }
    // Pictures made (kept) and found again since the store was made.
    uint64_t Made() const { return made_; }
    uint64_t Reused() const { return reused_; }

private:
    struct KeyHash {
        size_t operator()(const KeptPictureKey& k) const { return size_t(k.a ^ (k.b * 0x9E3779B97F4A7C15ull)); }
    };
    struct Entry {
        KeptPictureKey key;
        Picture picture;
    };
    void DropPast(int64_t budget);

    int64_t budget_;
    int64_t bytes_ = 0;
    uint64_t made_ = 0, reused_ = 0;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<KeptPictureKey, std::list<Entry>::iterator, KeyHash> entries_;
};
