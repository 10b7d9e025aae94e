#pragma once
// Video objects: an embedded video stream kept as separate frame blocks, with the picture size
// and an optional sound that belongs to the video alone. Videos are stored, copied and persisted,
// never decoded.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/obj.h"
#include "model/sound.h"

// Thread safety: not even the const functions may run on several threads at once (GetBounds keeps
// the stored bounds in step with the picture size).
class kepVideo : public kepComponent {
public:
    kepVideo();
    ~kepVideo() override;

    void Write(oBinStream& out) override;
    void Read(iBinStream& in) override;
    // Copies the stream values and every frame; the sound is not copied.
    int32_t CopyTo(kepObj* other) const override;
    std::unique_ptr<kepObj> Clone() const override;
    void GetBounds(RECT* rect) const override;
    void GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const override;

    // Gives the video a sound of its own (the video owns both); null removes it.
    void SetSound(std::unique_ptr<kepSound> sound, std::unique_ptr<kepSoundInstance> instance);
    kepSoundInstance* GetSoundInstance() const { return soundInstance_.get(); }
    kepSound* GetSound() const { return sound_.get(); }

    uint32_t format = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t streamValue = 0;
    uint8_t streamFlags = 0;
    std::vector<std::vector<uint8_t>> frames;

private:
    std::unique_ptr<kepSound> sound_;
    std::unique_ptr<kepSoundInstance> soundInstance_;
};
