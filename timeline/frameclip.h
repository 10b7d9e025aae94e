#pragma once
// A frame clip covers a run of consecutive frames of a layer and holds what they show: character
// keys placing library objects, an optional drawing shape with attached parts, an optional frame
// action, a placed sound, a label, and the tween that leads to the next clip of the layer.
//
// Record (current layout): u32 tween kind; u16 start; u16 length; u32 key count and the keys;
// label; u8 content flags (bit 0 action, bit 1 sound); the action; the sound instance; four u8
// and five i32 motion settings and two bools; the shape-tween hints (u32 count, four doubles
// each); the image-tween record; bool has shape; the shape; i32 attached-part count and parts.
// Older layouts (1.0, up to 2.60, up to 2.91) are read.
//
// In-between frames of a motion tween show each key's tweened state (timeline/motiontween.h),
// and a range written or copied from inside the tween starts from it. In-between frames of an
// image tween show a picture made by the clip's CImageMorph from each image key and its partner.
// Not yet here: shape tweens (their engine is not built yet); their frames show the clip's own
// shape (see GetCharactersAt).
//
// The placed sound and the image-tween engine are made on first use (GetSound, GetImageMorph):
// a clip without them writes the records of a placed sound naming none and of an engine without
// feature points, so reading the many clips that hold neither builds neither.
//
// Thread safety: a clip is used by one thread at a time; const functions may run on several
// threads at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry/shape.h"
#include "model/sound.h"
#include "timeline/action.h"
#include "timeline/charkey.h"
#include "tween/imagemorph.h"

class kepLayer;

// True when the frame lies in the clip: start <= frame < start + length.
bool kepFrameClipContains(const kepFrameClip& clip, int32_t frame);

struct kepTweenHint {
    double startX = 0, startY = 0, endX = 0, endY = 0;
    bool operator==(const kepTweenHint&) const = default;
};

struct kepMotionSettings {
    uint8_t tweenPosition = 1;
    uint8_t tweenScale = 1;
    uint8_t rotationMode = 1;  // 0 none, 1 shortest, 2 increasing angle, 3 decreasing angle
    uint8_t tweenColor = 1;
    int32_t extraTurns = 0;
    int32_t positionEase = 0;
    int32_t scaleEase = 0;
    int32_t rotationEase = 0;
    int32_t colorEase = 0;
    bool orientToPath = false;
    bool followGuide = true;
    bool operator==(const kepMotionSettings&) const = default;
};

class kepFrameClip {
public:
    enum TweenKind : uint32_t { kNoTween = 0x100, kMotionTween = 0x200, kShapeTween = 0x800, kImageTween = 0x1000 };

    explicit kepFrameClip(uint16_t start = 0, uint16_t length = 1);
    virtual ~kepFrameClip();
    kepFrameClip(const kepFrameClip&) = delete;
    kepFrameClip& operator=(const kepFrameClip&) = delete;

    // The record for the frames first .. first + count - 1 (count clamped to the clip). Keys
    // whose object has died are left out.
    virtual void WriteRange(oBinStream& out, uint16_t first, uint16_t count);
    virtual void Write(oBinStream& out) { WriteRange(out, start, length); }
    // The record of the stream's document version. Raises DamagedDataError on damaged data.
    virtual void Read(iBinStream& in);

    kepCharacterKey* PlaceObject(kepObj* object, const kepMatrix& m, const kepCxform& c, uint16_t ratio,
                                 const SwfFilterList* filters, bool append);
    kepCharacterKey* AddInstance(kepObj* object, const kepMatrix& m, const kepCxform& c, uint16_t ratio,
                                 const SwfFilterList* filters) {
        return PlaceObject(object, m, c, ratio, filters, true);
    }
    kepCharacterKey* InsertInstance(kepObj* object, const kepMatrix& m, const kepCxform& c, uint16_t ratio) {
        return PlaceObject(object, m, c, ratio, nullptr, false);
    }

    // Appends the characters the frame shows (nothing outside the clip).
    void GetCharactersAt(kepCharacterList& out, uint16_t frame);
    // The placed sound, made (naming no sound) when the clip has none yet.
    kepSoundInstance& GetSound();
    // The image-tween engine with its feature points, made when first asked for; a clip without
    // one writes the record of an engine without points.
    CImageMorph& GetImageMorph();
    const CImageMorph* FindImageMorph() const { return m_imageMorph.get(); }
    void GetBoundsAt(RECT& out, uint16_t frame);

    kepShape* GetShape() const { return m_shape.get(); }
    // A new shape merging the stored shape and its attached parts, transforms baked in; null
    // without a shape.
    std::unique_ptr<kepShape> GetMergedShape() const;
    void SetShape(std::unique_ptr<kepShape> shape) { m_shape = std::move(shape); }
    std::unique_ptr<kepShape> TakeShape() { return std::move(m_shape); }
    bool IsShapeEmpty() const;
    bool HasContent() const;
    // True when the clip holds nothing: no key, action, label, shape with records or sound.
    bool IsEmpty() const;

    // Moves the clips after this one on the layer by the change, then sets the length.
    void SetLength(uint16_t n);
    kepFrameClip* GetNextFrameClip() const;
    bool CanTween(uint32_t kind) const;
    // A detached copy of the frames first .. first + count - 1; keys are deep copies.
    std::unique_ptr<kepFrameClip> CopyRange(uint16_t first, uint16_t count);
    std::unique_ptr<kepFrameClip> Clone() { return CopyRange(start, length); }
    void CollectUsedObjects(std::vector<kepObj*>& used) const;

    // Old documents (up to 2.90): a clip whose one key places a morph shape draws the morph's
    // start shape, and when longer than one frame becomes a shape tween whose last frame, split
    // off, draws the end shape. The key goes.
    void ConvertLegacyMorph();
    // Old documents: when the key places a symbol that replaced a morph shape of the library
    // being read, that symbol's tween is fitted to this clip's frames.
    void FixLegacyMorphLength(const kepCharacterKey* key);

    uint16_t start = 0;
    uint16_t length = 1;
    std::vector<std::unique_ptr<kepCharacterKey>> keys;
    kepLayer* layer = nullptr;  // non-owning: the layer that holds the clip
    std::string label;
    std::unique_ptr<kepAction> action;
    std::unique_ptr<kepSoundInstance> sound;  // null: a placed sound naming none
    kepMotionSettings motion;
    std::vector<kepTweenHint> hints;
    uint32_t tweenKind = kNoTween;

private:
    void AppendImageTweenCharacters(kepCharacterList& out, kepFrameClip& next, uint16_t offset);

    std::unique_ptr<kepShape> m_shape;
    std::unique_ptr<CImageMorph> m_imageMorph;
};
