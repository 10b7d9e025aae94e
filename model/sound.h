#pragma once
// Sound objects (MP3 or WAV bytes with their format values and 8-bit previews) and the placed
// sound of a frame clip or a video.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/obj.h"
#include "model/sounddecode.h"

// A temporary file that belongs to one or more copies of a sound; the file is deleted when the
// last copy lets go of it. Thread safety: const functions may run on several threads at once.
class kepTempFile {
public:
    explicit kepTempFile(std::string path) : path_(std::move(path)) {}
    ~kepTempFile();
    kepTempFile(const kepTempFile&) = delete;
    kepTempFile& operator=(const kepTempFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Thread safety: const functions may run on several threads at once while nothing changes the sound.
class kepSound : public kepComponent {
public:
    enum Kind : uint8_t { kUnknown = 0, kMp3 = 1, kWav = 2 };

    kepSound();
    ~kepSound() override;

    void Write(oBinStream& out) override;
    void Read(iBinStream& in) override;
    int32_t CopyTo(kepObj* other) const override;
    std::unique_ptr<kepObj> Clone() const override;

    // Takes the MP3 or WAV bytes over and reads their header; on success builds the preview.
    // False (the data stays) when neither reader accepts the bytes. (The object's data blob is
    // reached through kepSWFTagReader::SetData.)
    bool SetData(std::vector<uint8_t> data);
    bool ParseHeader();
    // Rebuilds the preview: the 8-bit preview of an MP3 sound, the 5512 Hz preview of a WAV sound.
    bool BuildPreview();

    // Sample count in 44.1 kHz units.
    uint32_t GetLength44k() const;
    kepSoundSource GetSource() const;

    const std::vector<uint8_t>& GetSoundData() const { return data_; }
    double GetDuration() const { return duration_; }
    uint8_t GetKind() const { return kind_; }
    uint32_t GetSampleCount() const { return sampleCount_; }
    uint8_t Is16Bit() const { return is16_; }
    uint8_t IsStereo() const { return stereo_; }
    uint8_t GetRateCode() const { return rateCode_; }
    uint16_t GetBitRate() const { return bitRate_; }
    const std::vector<uint8_t>& GetPreview() const { return preview_; }
    const std::vector<uint8_t>& GetResampledPreview() const { return resampledPreview_; }

    // The temporary file that belongs to this sound (shared with its copies); empty for none.
    const std::string& GetTemporaryPath() const;
    void SetTemporaryPath(const std::string& path);
    // Writes the sound's bytes to a new temporary file of an unpredictable name, which becomes
    // the sound's temporary file. False when it cannot be written.
    bool SaveDataToTemporaryFile();

    void SetProgressCallback(kepProgressCallback callback, uintptr_t context) {
        callback_ = callback;
        callbackContext_ = context;
    }

    uint8_t outputCode = 2;
    uint8_t outputBytes[2] = {0, 1};
    uint16_t outputRate = 32;
    std::string text;
    uint8_t flag = 0;

private:
    void ClearFormat();

    std::shared_ptr<const kepTempFile> tempFile_;
    kepProgressCallback callback_ = nullptr;
    uintptr_t callbackContext_ = 0;
    std::vector<uint8_t> data_;
    double duration_ = 0.0;
    uint8_t kind_ = kUnknown;
    uint32_t sampleCount_ = 0;
    uint8_t is16_ = 0;
    uint8_t stereo_ = 0;
    uint8_t rateCode_ = 0;
    uint16_t bitRate_ = 0;
    std::vector<uint8_t> preview_;
    std::vector<uint8_t> resampledPreview_;
};

// A sound placed on the timeline. It does not own its sound (a shared library object), except
// when a video owns it. Thread safety: const functions may run on several threads at once.
class kepSoundInstance {
public:
    kepSoundInstance();
    explicit kepSoundInstance(kepSound* sound);
    kepSoundInstance(const kepSoundInstance&) = delete;
    kepSoundInstance& operator=(const kepSoundInstance&) = delete;
    virtual ~kepSoundInstance() = default;

    std::unique_ptr<kepSoundInstance> Clone() const;
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);
    // Length in 44.1 kHz samples, times the loop count when the instance loops.
    uint32_t GetLength44k() const;
    // Sets the info's loop flag and count from loop and loopCount, as readers do.
    void ApplyLoopToInfo();

    int32_t hasSound = 0;
    kepSound* sound = nullptr;  // non-owning: owned by the library, or by the video that owns this
    kepSoundInfo info;
    bool loop = false;
    int32_t loopCount = 1;
};
