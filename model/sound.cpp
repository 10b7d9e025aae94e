/*
 * Holds a sound's MP3 or WAV bytes, reads their format, derives 8-bit previews and stores the
 * sound and its placement in a versioned binary stream. New bytes enter through SetData, which
 * runs ParseHeader to set kind, sample count and rate code, then BuildPreview, which picks its
 * path by that kind; the header must therefore be parsed first. A placed sound points at a sound
 * it does not own and adds loops and an envelope, and its info points back at it to learn the
 * length. Read takes fields in the order Write puts them and skips those an older version lacks.
 */
#include "model/sound.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "model/binstream.h"
#include "platform/errors.h"

// The file goes when this object goes, so a path must belong to one kepTempFile only. Copies of a
// sound share that object through a shared_ptr instead of making a second one.
kepTempFile::~kepTempFile() {
    if (!path_.empty()) std::remove(path_.c_str());
}

// ---------------------------------------------------------------------------------------------
// Envelope and sound-info records

void kepSoundEnvelope::Write(oBinStream& out) const {
    out.WriteU32(position).WriteU16(leftLevel).WriteU16(rightLevel);
}

void kepSoundEnvelope::Read(iBinStream& in) {
    in.ReadU32(position).ReadU16(leftLevel).ReadU16(rightLevel);
    leftSlope = rightSlope = 0.0f;
}

void kepSoundInfo::Write(oBinStream& out) const {
    // The count is stored in one byte, so points after the 255th are not written.
    const uint8_t n = static_cast<uint8_t>(std::min<size_t>(points.size(), 255));
    out.WriteByte(flags).WriteU32(inPoint).WriteU32(outPoint).WriteU16(loopCount);
    out.WriteByte(effect).WriteByte(n);
    for (uint8_t i = 0; i < n; ++i) points[i].Write(out);
}

void kepSoundInfo::Read(iBinStream& in) {
    in.ReadByte(flags).ReadU32(inPoint).ReadU32(outPoint).ReadU16(loopCount);
    const bool hasEffect = in.CompareVersion(1, 61) > 0;
    if (hasEffect) in.ReadByte(effect);
    uint8_t n = 0;
    in.ReadByte(n);
    // A point takes 8 bytes (4 + 2 + 2), so n = 3 asks for 24 before the vector is sized.
    in.Require(uint64_t{n} * 8);
    points.assign(n, kepSoundEnvelope{});
    for (kepSoundEnvelope& p : points) p.Read(in);
    // Versions up to 1.61 have no effect byte, so stored points mean a custom envelope and no
    // points mean none.
    if (!hasEffect) effect = n > 0 ? kCustom : kNone;
    // Prepared points are derived and not stored. With the count at 0, ApplyEnvelope returns
    // samples unchanged until PrepareEnvelope runs again.
    preparedCount = 0;
}

// The owner is the placed sound, so this length includes its loops.
uint32_t kepSoundInfo::GetLength44k() const { return owner ? owner->GetLength44k() : 0; }

void kepSoundInfo::PrepareEnvelope() { PrepareEnvelope(GetLength44k()); }

// ---------------------------------------------------------------------------------------------
// kepSound

kepSound::kepSound() : kepComponent(kepObjSound) {}
kepSound::~kepSound() = default;

const std::string& kepSound::GetTemporaryPath() const {
    static const std::string none;
    return tempFile_ ? tempFile_->Path() : none;
}

// Passing a path hands the file over: it is deleted when the last sound sharing it lets go. The
// file held before is released in the same way.
void kepSound::SetTemporaryPath(const std::string& path) {
    if (path.empty()) tempFile_.reset();
    else tempFile_ = std::make_shared<const kepTempFile>(path);
}

bool kepSound::SaveDataToTemporaryFile() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) return false;
    std::string name = (folder / "snd-XXXXXX").string();
    // mkstemp writes the chosen name over the X characters, so it needs the string's own mutable
    // buffer.
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < data_.size()) {
        // write may take fewer bytes than asked for, so the loop goes on from done until all are
        // out.
        const ssize_t n = ::write(fd, data_.data() + done, data_.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    // close stands first in the condition so that the descriptor is closed even after a failed
    // write. A failing close also counts as failure, because it can report a late write error.
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::remove(name.c_str());
        return false;
    }
    // Ownership changes only after a complete write; on the failure paths the sound keeps its
    // earlier temporary file.
    SetTemporaryPath(name);
    return true;
}

void kepSound::ClearFormat() {
    duration_ = 0.0;
    kind_ = kUnknown;
    sampleCount_ = 0;
    is16_ = stereo_ = rateCode_ = 0;
    bitRate_ = 0;
}

bool kepSound::ParseHeader() {
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(data_.size(), 0xFFFFFFFFu));
    uint32_t samples = 0;
    uint8_t is16 = 0, stereo = 0, rateCode = 0;
    uint16_t bitRate = 0;
    // The WAV reader gets only bytes that the MP3 reader rejects. Either branch sets all the
    // format fields, and a double failure clears them, so no value of earlier data survives.
    if (ParseMp3(data_.data(), size, samples, is16, stereo, rateCode, bitRate)) {
        kind_ = kMp3;
        sampleCount_ = samples;
        is16_ = is16;
        stereo_ = stereo;
        rateCode_ = rateCode;
        bitRate_ = bitRate;
    } else {
        WavHeader h;
        uint32_t offset = 0;
        if (!ParseWav(data_.data(), data_.size(), h, offset)) {
            ClearFormat();
            return false;
        }
        kind_ = kWav;
        sampleCount_ = h.samples;
        is16_ = h.is16;
        stereo_ = h.channelsMinus1;
        rateCode_ = h.rateCode;
        bitRate_ = 0;
    }
    // Seconds per channel: 22050 samples at rate code 2 (22050 Hz) give 1.0.
    duration_ = static_cast<double>(sampleCount_) / RateFromCode(rateCode_);
    return true;
}

bool kepSound::SetData(std::vector<uint8_t> data) {
    data_ = std::move(data);
    // Both previews belong to the old bytes and are dropped before parsing, so rejected data has
    // none. The result of BuildPreview is not passed on: true means only that the header was read.
    preview_.clear();
    resampledPreview_.clear();
    if (!ParseHeader()) return false;
    BuildPreview();
    return true;
}

kepSoundSource kepSound::GetSource() const {
    kepSoundSource s;
    // The source borrows the bytes, so it is valid only until data_ changes or the sound is
    // destroyed.
    s.data = data_.data();
    s.size = static_cast<uint32_t>(std::min<size_t>(data_.size(), 0xFFFFFFFFu));
    s.kind = kind_;
    s.sampleCount = sampleCount_;
    s.stereo = stereo_;
    s.rateCode = rateCode_;
    return s;
}

bool kepSoundConverter::Init(const kepSound& sound, const kepSoundInstance* instance, int32_t outputRate,
                             uint8_t outputChannelShift, int32_t windowSamples, uint8_t quality) {
    // An instance that loops plays at least one pass, even with a count of 0 or less. Without an
    // instance there is one pass and no envelope.
    const int32_t loops = instance && instance->loop ? std::max(instance->loopCount, 1) : 1;
    return Init(sound.GetSource(), instance ? &instance->info : nullptr, loops, outputRate, outputChannelShift,
                windowSamples, quality);
}

bool kepSound::BuildPreview() {
    if (kind_ == kMp3) {
        preview_.clear();
        return BuildMp3Preview(data_.data(), static_cast<uint32_t>(std::min<size_t>(data_.size(), 0xFFFFFFFFu)),
                               sampleCount_, callback_, callbackContext_, preview_);
    }
    if (kind_ != kWav) return false;
    preview_.clear();
    resampledPreview_.clear();
    kepSoundConverter converter;
    const uint8_t shift = stereo_ ? 1 : 0;
    kepSoundInstance once(this);
    // The constructor sets loop to true; the preview covers a single pass.
    once.loop = false;
    if (!converter.Init(*this, &once, 5512, shift, 115200, 1)) return false;
    const uint32_t total = converter.TotalSamples();
    resampledPreview_.reserve(static_cast<size_t>(total) << shift);
    std::vector<int16_t> block(static_cast<size_t>(115200) << shift);
    for (uint32_t first = 0; first < total;) {
        // Counts are per channel, while block holds both channels interleaved, hence the shift in
        // its size and in the loop below.
        const int32_t want = static_cast<int32_t>(std::min<uint32_t>(total - first, 115200));
        const int32_t got = converter.Read(block.data(), static_cast<int32_t>(first), want);
        if (got <= 0) break;
        // The high byte of each sample, moved to unsigned: -32768 becomes 0, 0 becomes 128 and
        // 32767 becomes 255.
        for (size_t i = 0; i < (static_cast<size_t>(got) << shift); ++i)
            resampledPreview_.push_back(static_cast<uint8_t>((block[i] >> 8) + 128));
        first += static_cast<uint32_t>(got);
    }
    return true;
}

uint32_t kepSound::GetLength44k() const {
    const int32_t rate = RateFromCode(rateCode_);
    if (rate <= 0) return 0;
    // For example, 1000 samples at 22050 Hz give 2000. The double is capped before the cast so
    // that it fits 32 bits.
    const double length = std::trunc(static_cast<double>(sampleCount_) * (44100.0 / rate));
    return static_cast<uint32_t>(std::min(length, 4294967295.0));
}

// Writes the newest layout. Any change of order or width here needs the same change in Read, under
// a version test.
void kepSound::Write(oBinStream& out) {
    kepComponent::Write(out);
    out.WriteBlock(data_.data(), static_cast<uint32_t>(data_.size()));
    out.WriteByte(kind_).WriteDouble(duration_);
    out.WriteU32(sampleCount_).WriteByte(is16_).WriteByte(stereo_).WriteByte(rateCode_);
    out.WriteU16(bitRate_);
    out.WriteByte(outputCode).WriteByte(outputBytes[0]).WriteByte(outputBytes[1]);
    out.WriteU16(outputRate);
    out.WriteBlock(preview_.data(), static_cast<uint32_t>(preview_.size()));
    out.WriteString(text);
    out.WriteByte(flag);
}

void kepSound::Read(iBinStream& in) {
    kepComponent::Read(in);
    const bool v10 = in.CompareVersion(1, 0) == 0;
    const bool after160 = in.CompareVersion(1, 60) > 0;
    const bool after161 = in.CompareVersion(1, 61) > 0;
    const bool after21 = in.CompareVersion(2, 1) > 0;
    in.ReadBlock(data_);
    in.ReadByte(kind_).ReadDouble(duration_);
    // Version 1.0 stores no sample count; the 0 makes the code below take the format from the
    // sound bytes.
    sampleCount_ = 0;
    if (!v10) in.ReadU32(sampleCount_).ReadByte(is16_).ReadByte(stereo_).ReadByte(rateCode_);
    if (after161) in.ReadU16(bitRate_);
    if (after160) in.ReadByte(outputCode).ReadByte(outputBytes[0]).ReadByte(outputBytes[1]);
    if (after21) in.ReadU16(outputRate);
    preview_.clear();
    resampledPreview_.clear();
    if (after160) in.ReadBlock(preview_);
    if (after161) {
        in.ReadString(text);
        in.ReadByte(flag);
    }
    // This has to come before BuildPreview, which needs the kind and sample count that the header
    // gives.
    if (v10 || sampleCount_ == 0) ParseHeader();
    if (!after160) BuildPreview();
}

// Returns 1 on success, also for a copy onto itself, and -1 when other is no kepSound or the base
// copy fails. The progress callback is not copied, so the target keeps its own.
int32_t kepSound::CopyTo(kepObj* other) const {
    auto* sound = dynamic_cast<kepSound*>(other);
    if (!sound) return -1;
    if (sound == this) return 1;
    if (kepComponent::CopyTo(other) != 1) return -1;
    // The copy owns its own bytes; a temporary file is shared and outlives every copy using it.
    sound->tempFile_ = tempFile_;
    sound->text = text;
    sound->data_ = data_;
    sound->kind_ = kind_;
    sound->duration_ = duration_;
    sound->sampleCount_ = sampleCount_;
    sound->is16_ = is16_;
    sound->stereo_ = stereo_;
    sound->rateCode_ = rateCode_;
    sound->bitRate_ = bitRate_;
    sound->outputCode = outputCode;
    sound->outputBytes[0] = outputBytes[0];
    sound->outputBytes[1] = outputBytes[1];
    sound->outputRate = outputRate;
    sound->preview_ = preview_;
    sound->resampledPreview_ = resampledPreview_;
    sound->flag = flag;
    return 1;
}

std::unique_ptr<kepObj> kepSound::Clone() const {
    auto copy = std::make_unique<kepSound>();
    if (CopyTo(copy.get()) != 1) return nullptr;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// kepSoundInstance

kepSoundInstance::kepSoundInstance() { info.owner = this; }

kepSoundInstance::kepSoundInstance(kepSound* s) : hasSound(1), sound(s), loop(true) { info.owner = this; }

std::unique_ptr<kepSoundInstance> kepSoundInstance::Clone() const {
    auto copy = std::make_unique<kepSoundInstance>();
    copy->hasSound = hasSound;
    copy->sound = sound;
    // CopyTo leaves out the owner, so the copy's info still points at the copy, as its constructor
    // set it. The sound itself is shared and not cloned.
    info.CopyTo(copy->info);
    copy->loop = loop;
    copy->loopCount = loopCount;
    return copy;
}

void kepSoundInstance::Write(oBinStream& out) const {
    // A placed sound whose sound is gone is written as having none.
    const int32_t has = sound ? hasSound : 0;
    out.WriteInt(has);
    // The reference is present only when the number before it is not 0; Read relies on this to
    // stay in step.
    if (has) WriteObjectRef(out, sound);
    info.Write(out);
    out.WriteByte(loop ? 1 : 0);
    out.WriteInt(loopCount);
}

void kepSoundInstance::Read(iBinStream& in) {
    in.ReadInt(hasSound);
    sound = nullptr;
    if (hasSound) {
        kepObj* obj = ReadObjectRef(in);
        sound = dynamic_cast<kepSound*>(obj);
        if (obj && !sound) throw DamagedDataError("a placed sound refers to an object that is not a sound");
    }
    info.Read(in);
    uint8_t l = 0;
    in.ReadByte(l);
    loop = l != 0;
    in.ReadInt(loopCount);
    // loop and loopCount take precedence over the flag and count just read with the info, so the
    // two cannot disagree.
    ApplyLoopToInfo();
}

void kepSoundInstance::ApplyLoopToInfo() {
    if (loop) {
        info.flags |= kepSoundInfo::kHasLoops;
        // The info keeps only the low 16 bits: a loopCount of 70000 becomes 4464.
        info.loopCount = static_cast<uint16_t>(loopCount & 0xFFFF);
    } else {
        info.flags &= static_cast<uint8_t>(~kepSoundInfo::kHasLoops);
    }
}

uint32_t kepSoundInstance::GetLength44k() const {
    if (!sound) return 0;
    uint64_t length = sound->GetLength44k();
    // The product is formed in 64 bits and capped at the 32-bit maximum on return. A looping
    // instance with a count of 0 or less has length 0.
    if (loop) length *= static_cast<uint64_t>(std::max(loopCount, 0));
    return static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFFu));
}
