#pragma once
// Character keys and characters. A key (kepCharacterKey) places one library object inside a
// frame clip: which object, where (matrix), how coloured (colour transform and colour mode),
// under which name and clip depth, with which clip actions and bitmap filters, and whether it is
// selected. A character (kepCharacter) is the state of one placed thing on one frame: it refers
// to a key, or holds a drawing shape, or holds another object (an in-between image).
//
// Key record (current layout): object reference; u16 ratio; name; u16 clip depth; bool has
// clip actions and the action's record; i32 centre x, y; i32 colour mode; u32 tint colour; u16
// flags; matrix; colour transform; u32 filter-entry count and the entries. Older layouts (up to
// 2.92) are read: up to 2.60 they carry per-frame character records in place of flags, matrix
// and colour transform; up to 2.92 they carry no filter entries.
//
// Tweened characters: on the frames of a motion-tweened clip a key shows its in-between state
// towards its partner, the key at the same position in the next clip (timeline/motiontween.h).
// Hit tests: a character hit-tests its image or video by its untransformed bounds (for an image the
// rectangle it is drawn as, centred on the placement's origin), its clip object
// through the characters of the clip's first non-empty state (hit when any of them is, tested in
// drawing order), its drawing shape by the shape's own test; other objects (texts) through a hook
// their folder installs.
//
// Thread safety: keys and characters are used by one thread at a time; const functions may run
// on several threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/obj.h"
#include "model/valuetypes.h"
#include "swf/swffilter.h"
#include "timeline/action.h"
#include "timeline/filterentry.h"

// Grows out to hold r. A rectangle with neither width nor height (the empty result, or a point)
// is skipped; a flat one, the bounds of a horizontal or vertical line, counts with its length.
// The first one that is not skipped sets out, and any tells whether one has.
void UniteBounds(RECT& out, const RECT& r, bool& any);

// Hit boxes (kepCharacter::GetHitBox): the rectangle holding every point of r mapped through m,
// grown before and after the mapping by the room a hit point's mapping may be off by: a few
// twips for the truncation to whole twips and a ten-thousandth of the coordinates for the float
// arithmetic, far above its real error. An empty r stays empty; a matrix that cannot be inverted,
// under which nothing is hit but whose products with others may still invert in float, gives the
// whole plane.
RECT MapHitBox(const kepMatrix& m, const RECT& r);
// Whether r holds no point (a rectangle with neither width nor height, or turned inside out).
inline bool IsEmptyHitBox(const RECT& r) { return !(r.left < r.right && r.top < r.bottom); }

class kepCharacterKey;
class kepFrameClip;
#include "geometry/hitpoint.h"
#include "geometry/shape.h"

class kepCharacter {
public:
    enum Kind : int32_t { kKey = 0, kShape = 1, kObject = 2 };

    kepCharacter() = default;
    explicit kepCharacter(kepCharacterKey* key) : key(key) {}
    kepCharacter(kepCharacterKey* key, const kepMatrix& m, const kepCxform& c) : matrix(m), cxform(c), key(key) {}
    // Kind 1; with owns set the character deletes the shape with itself.
    kepCharacter(kepShape* shape, bool owns);
    kepCharacter(std::unique_ptr<kepShape> shape);
    // Kind 2.
    kepCharacter(kepObj* object, bool owns);
    kepCharacter(std::unique_ptr<kepObj> object);
    virtual ~kepCharacter();
    kepCharacter(const kepCharacter&) = delete;
    kepCharacter& operator=(const kepCharacter&) = delete;

    // Matrix, colour transform, u16 ratio.
    virtual void Write(oBinStream& out) const;
    virtual void Read(iBinStream& in);
    // Same kind, values and filter clones; an owned target is deep-copied, a shared one shared.
    std::unique_ptr<kepCharacter> Clone() const;

    bool IsSelected() const;
    bool IsMarked() const;
    void GetBounds(RECT& out, const kepTransformSpec& spec) const;
    // True when the point hits the character; the hit's matrix is the enclosing transform, to
    // which the character's matrix is prepended.
    bool HitTest(const THitPoint& hit) const;
    // The same, but a clip's characters are all tested (nested clips' too) rather than up to the
    // first hit, so that the meter counts what a drawing of the character counts: for a walk that
    // goes on past this character and must stop where a drawing stops.
    bool HitTestWhole(const THitPoint& hit) const;
    // Hit test of a placed object that is not a picture or a clip (a text): installed by the
    // object's folder; null answers no hit. hit carries the combined matrix.
    static bool (*s_objectHitTest)(kepObj* object, const THitPoint& hit);
    // HitTest, or (whole) HitTestWhole.
    bool HitTestWalk(const THitPoint& hit, bool whole) const;
    // A rectangle, in the space the character is placed in (its matrix applied), outside which
    // HitTest never answers yes for a hit whose point maps there; it leaves room for the
    // truncations and float errors of the mapped point (see MapHitBox). Empty where HitTest
    // answers no everywhere. Nothing for what no such rectangle is known of: an object tested
    // through s_objectHitTest, or a clip met inside itself.
    std::optional<RECT> GetHitBox() const;
    // The same for an object placed without a transform.
    static std::optional<RECT> GetObjectHitBox(kepObj* object);
    void CopyFilters(const SwfFilterList& source);
    void ClearFilters() { filters.clear(); }
    bool OwnsTarget() const { return m_ownedShape || m_ownedObject || m_ownedKey; }

    kepMatrix matrix;
    kepCxform cxform;
    uint16_t ratio = 0;
    SwfFilterList filters;
    int32_t kind = kKey;
    bool excluded = false;
    // The target, by kind (non-owning links unless the character owns its target).
    kepCharacterKey* key = nullptr;
    kepShape* shape = nullptr;
    kepObj* object = nullptr;

private:
    std::unique_ptr<kepShape> m_ownedShape;
    std::unique_ptr<kepObj> m_ownedObject;
    std::unique_ptr<kepCharacterKey> m_ownedKey;
};

// A list of characters, in drawing order; it owns them.
class kepCharacterList {
public:
    kepCharacterList() = default;
    kepCharacterList(const kepCharacterList& other);  // clones every character
    kepCharacterList& operator=(const kepCharacterList&) = delete;
    kepCharacterList(kepCharacterList&&) = default;
    virtual ~kepCharacterList() = default;

    void push_back(std::unique_ptr<kepCharacter> c) { m_items.push_back(std::move(c)); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    kepCharacter* operator[](size_t i) const { return m_items[i].get(); }
    void DeleteAll() { m_items.clear(); }
    // The union of the characters' bounds; (0, 0, 0, 0) for an empty list.
    // This and HitTest are walks of the calling thread's meter (timeline/walkmeter.h; one of their
    // own where none is current): each character measured or tested, at any depth, is a visit, and
    // past the bound the rest is left out (the union of what was measured; no hit).
    void GetBounds(RECT* out, const kepTransformSpec* spec) const;
    // The first selected character, or null.
    kepCharacter* FindFirstSelected() const;
    // The top-most character that the point hits, as drawn; null when none. The characters are
    // tested in drawing order, nested clips' too, all but the last whole (HitTestWhole): past the
    // meter's bound, where a drawing of the list is cut, nothing is hit, so that a click answers
    // for what the picture shows.
    kepCharacter* HitTest(const THitPoint& hit) const;
    // The same test, a flag per character: whether the point hits it as drawn (for the callers
    // that pick among the characters hit).
    std::vector<bool> HitEach(const THitPoint& hit) const;
    std::vector<std::unique_ptr<kepCharacter>>& Items() { return m_items; }

private:
    std::vector<std::unique_ptr<kepCharacter>> m_items;
};

class kepCharacterKey : public kepObjUser {
public:
    enum ColorMode : int32_t { kColorNone = 0, kColorAlpha = 1, kColorTint = 2, kColorAdvanced = 3 };

    kepCharacterKey();
    virtual ~kepCharacterKey();
    kepCharacterKey(const kepCharacterKey&) = delete;
    kepCharacterKey& operator=(const kepCharacterKey&) = delete;

    // The current record with the key's state at the frame offset of its clip (count unused).
    // The key must have an object: the reference protocol has no empty reference.
    virtual void WriteRange(oBinStream& out, uint16_t offset, uint16_t count);
    virtual void Write(oBinStream& out) { WriteRange(out, 0, static_cast<uint16_t>(GetCharacterCount())); }
    // The record of the stream's document version; the stored centre is kept.
    virtual void Read(iBinStream& in);

    kepObj* GetObject() const { return m_object; }
    // Leaves the previous object's users, enters the new one's and centres on its bounds.
    void SetObject(kepObj* object);
    // Called when the object dies: forgets it without touching it.
    void ObjectDestroyed(kepObj*) noexcept override { m_object = nullptr; }

    void GetBounds(RECT& out, const kepTransformSpec& spec) const;
    void SetColorFromCxform(const kepCxform& c);
    bool IsImage() const;
    // The cached character mirroring the key's state, ratio included (owned by the key).
    kepCharacter* GetKeyCharacter();
    // The key's state at the frame offset of its clip: the in-between state of the motion tween
    // towards partner, or the key's own state without a partner, at offset 0, outside the clip
    // or when the clip is not motion-tweened.
    std::unique_ptr<kepCharacter> GetTweenedCharacter(const kepCharacterKey* partner, uint16_t offset);
    // The key at the same position in the next clip of the layer when the key's clip is
    // motion-tweened and the next clip follows it directly; null otherwise.
    const kepCharacterKey* FindMotionPartner() const;
    // A deep copy through a mode-1 stream: objects of the document library (check library) are
    // shared; the others (a text is never shared, objects of another library) are read anew and
    // handed back with the copy, which points at them. The library is left as it was: the caller
    // puts the new objects into it (through a command, so that undo takes them out) or drops them
    // after pointing the copy elsewhere. No key when the copy cannot be read back.
    struct Copy {
        std::vector<std::unique_ptr<kepObj>> newObjects;  // in the order the copy read them
        std::unique_ptr<kepCharacterKey> key;              // declared last: goes before its objects
    };
    Copy Clone(kepLibrary* documentLibrary);
    // Clone for copies that stay beside their library (a frame range, a character list): objects
    // read anew are added to that library at once. No key without a library to keep them in.
    std::unique_ptr<kepCharacterKey> CloneBeside(kepLibrary* library);
    // The part of the key from the frame offset on; this key keeps the characters before it.
    std::unique_ptr<kepCharacterKey> SplitAt(uint16_t offset);

    // Per-frame characters (not persisted).
    uint32_t GetCharacterCount() const { return m_count; }
    kepCharacter* GetCharacter(uint32_t i) const;
    bool IsIndividual() const { return m_individual; }
    void SetCharacters(std::unique_ptr<kepCharacter> c, uint32_t n, bool individual);
    void SetCharacterCount(uint32_t n);
    void AppendCharacter(std::unique_ptr<kepCharacter> c);
    void ShareFirstCharacter();
    void SplitCharacters();
    void DeleteCharacters();
    void ClearFilterEntries() { filterEntries.clear(); }

    // The placement's ratio (how far a morph shape is drawn towards its end: 0 the start, 65535
    // the end), which the key's characters carry; 0 unless imported. It is written in the u16
    // after the object reference, which older files hold as 0, so they draw their morphs at the
    // start as before.
    uint16_t ratio = 0;
    std::string name;
    uint16_t clipDepth = 0;
    std::unique_ptr<kepAction> clipActions;
    int32_t centreX = 0, centreY = 0;
    kepFrameClip* clip = nullptr;  // non-owning: the clip that holds the key
    int32_t colorMode = kColorNone;
    uint32_t tintColor = 0x80FFFFFF;
    uint8_t placement[2] = {0, 0};
    kepMatrix matrix;
    kepCxform cxform;
    uint16_t flags = 0;  // kKeySelected, kKeyMarked; other bits are kept as stored
    std::vector<std::unique_ptr<kepFilterEntry>> filterEntries;

    // Bits of flags: selected on the stage (set and cleared by the selection commands); marked
    // as the reference of the align commands (only read).
    static constexpr uint16_t kKeySelected = 0x0001;
    static constexpr uint16_t kKeyMarked = 0x0002;
    bool IsSelected() const { return (flags & kKeySelected) != 0; }
    void SetSelected(bool on) {
        flags = on ? static_cast<uint16_t>(flags | kKeySelected) : static_cast<uint16_t>(flags & ~kKeySelected);
    }
    bool IsMarked() const { return (flags & kKeyMarked) != 0; }

private:
    void AttachObject(kepObj* object);

    kepObj* m_object = nullptr;  // non-owning: a library object
    bool m_individual = true;
    uint32_t m_count = 0;
    // Individual: one character per entry; shared: the one character all entries show.
    std::vector<std::unique_ptr<kepCharacter>> m_chars;
    std::unique_ptr<kepCharacter> m_keyCharacter;
};

// The keys placing the object (its users list: only character keys enter it), oldest first.
std::vector<kepCharacterKey*> KeysPlacing(const kepObj& object);
