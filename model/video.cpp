/*
 * Stores, loads, copies and measures a video whose frames are kept as undecoded byte blocks. Write
 * and Read must agree on the field order: the base part, the stream values, the frame count and
 * blocks, then an integer that is 0 for no sound or else leads the sound's data. The instance
 * holds a raw pointer to the sound, so it is released before the sound and pointed at the new one
 * when that is set.
 */
#include "model/video.h"

#include "model/binstream.h"

kepVideo::kepVideo() : kepComponent(kepObjVideo) {}

kepVideo::~kepVideo() {
    // The instance points at the sound: let it go first.
    soundInstance_.reset();
    sound_.reset();
}

// Without a sound the given instance is discarded; with a sound but no instance, a fresh one is
// made.
void kepVideo::SetSound(std::unique_ptr<kepSound> sound, std::unique_ptr<kepSoundInstance> instance) {
    soundInstance_.reset();
    sound_ = std::move(sound);
    if (sound_) {
        soundInstance_ = instance ? std::move(instance) : std::make_unique<kepSoundInstance>(sound_.get());
        soundInstance_->sound = sound_.get();
        if (!soundInstance_->hasSound) soundInstance_->hasSound = 1;
    }
}

void kepVideo::Write(oBinStream& out) {
    kepComponent::Write(out);
    out.WriteU32(format).WriteU16(width).WriteU16(height).WriteU16(streamValue).WriteByte(streamFlags);
    out.WriteU32(static_cast<uint32_t>(frames.size()));
    for (const std::vector<uint8_t>& f : frames) out.WriteBlock(f.data(), static_cast<uint32_t>(f.size()));
    if (sound_ && soundInstance_) {
        // Read takes 0 as no sound and stops there, so an unset hasSound is stored as 1.
        out.WriteInt(soundInstance_->hasSound ? soundInstance_->hasSound : 1);
        sound_->Write(out);
        soundInstance_->info.Write(out);
        out.WriteByte(soundInstance_->loop ? 1 : 0);
        out.WriteInt(soundInstance_->loopCount);
    } else {
        out.WriteInt(0);
    }
}

void kepVideo::Read(iBinStream& in) {
    kepComponent::Read(in);
    in.ReadU32(format).ReadU16(width).ReadU16(height).ReadU16(streamValue).ReadByte(streamFlags);
    const uint32_t count = in.ReadCount(4);
    frames.assign(count, {});
    for (std::vector<uint8_t>& f : frames) in.ReadBlock(f);
    soundInstance_.reset();
    sound_.reset();
    if (in.CompareVersion(2, 4) < 0) return;
    int32_t has = 0;
    in.ReadInt(has);
    if (has == 0) return;
    // Both objects are completed in locals before the members take them. The raw pointer survives
    // the moves, because moving a unique_ptr leaves the object it owns in place.
    auto sound = std::make_unique<kepSound>();
    sound->Read(in);
    auto instance = std::make_unique<kepSoundInstance>();
    instance->hasSound = has;
    instance->sound = sound.get();
    instance->info.Read(in);
    uint8_t loop = 0;
    in.ReadByte(loop);
    instance->loop = loop != 0;
    in.ReadInt(instance->loopCount);
    instance->ApplyLoopToInfo();
    sound_ = std::move(sound);
    soundInstance_ = std::move(instance);
}

int32_t kepVideo::CopyTo(kepObj* other) const {
    auto* video = dynamic_cast<kepVideo*>(other);
    if (!video) return -1;
    if (video == this) return 1;
    // The base part goes first, so if it fails the target's stream values and frames are still
    // untouched.
    if (kepComponent::CopyTo(other) != 1) return -1;
    video->format = format;
    video->width = width;
    video->height = height;
    video->streamValue = streamValue;
    video->streamFlags = streamFlags;
    video->frames = frames;
    return 1;
}

std::unique_ptr<kepObj> kepVideo::Clone() const {
    auto copy = std::make_unique<kepVideo>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// One unit of width or height is 20 twips: 320 by 240 gives 6400 by 4800. The largest size, 65535,
// gives 1310700 and fits an int32_t.
void kepVideo::GetBounds(RECT* rect) const {
    *rect = RECT{0, 0, int32_t{width} * 20, int32_t{height} * 20};
    // The bounds query keeps the object's stored bounds in step with its size.
    const_cast<kepVideo*>(this)->bounds = *rect;
}

void kepVideo::GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const {
    const RECT r{0, 0, int32_t{width} * 20, int32_t{height} * 20};
    *rect = spec && UsesMatrix(spec->mode) ? spec->matrix.TransformRect(r) : r;
}
