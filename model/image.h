#pragma once
// Image objects: the encoded bytes of a JPEG, PNG or BMP picture kept in the library, and the
// 32-bit bitmap decoded from them on first use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/obj.h"

class kepBitmap32;

// A picture decoder: fills a bitmap, bottom row first. Thread safety: one thread at a time per
// decoder; different decoders are independent.
class kepBitmapDecoder {
public:
    virtual ~kepBitmapDecoder() = default;
    virtual bool Decode(kepBitmap32* target, bool premultiply) = 0;
};

// Decoded picture: width x height words 0xAARRGGBB (bytes B, G, R, A in memory). After Decode
// the first row is the top of the picture. Thread safety: const functions may run on several
// threads at once.
class kepBitmap32 {
public:
    virtual ~kepBitmap32() = default;

    bool Decode(kepBitmapDecoder& decoder, bool premultiply);
    void Free();
    void FlipVertical();
    uint32_t Pixel(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }

    int32_t height = 0;
    int32_t width = 0;
    std::vector<uint32_t> pixels;
    bool premultiplied = false;
};

// Largest picture a decoder of the model makes (pixels).
inline constexpr uint64_t kMaxBitmapPixels = uint64_t{1} << 27;

// JPEG from memory (optionally with a zlib alpha plane of width x height bytes) or from a file.
// The memory source is not copied: the caller keeps the bytes alive while the filter decodes.
// Thread safety: one thread at a time per filter.
class kepJPEGFilter : public kepBitmapDecoder {
public:
    ~kepJPEGFilter() override = default;
    bool Decode(kepBitmap32* target, bool premultiply) override;
    void SetMemorySource(const uint8_t* data, uint32_t size, const uint8_t* alpha = nullptr,
                         uint32_t alphaSize = 0);
    void SetFileSource(const std::string& path);  // UTF-8

private:
    int kind_ = 0;  // 0 none, 1 file, 2 memory
    std::string path_;
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    const uint8_t* alpha_ = nullptr;
    uint32_t alphaSize_ = 0;
};

// PNG from memory the caller keeps alive. Thread safety: one thread at a time per filter.
class kepPNGFilter : public kepBitmapDecoder {
public:
    kepPNGFilter(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    ~kepPNGFilter() override = default;
    bool Decode(kepBitmap32* target, bool premultiply) override;

private:
    const uint8_t* data_;
    uint32_t size_;
};

// A device-independent bitmap: a 40-byte info header (no file header), optional masks and colour
// table, pixel rows, read by the codec's bitmap decoder (bottom-up, top-down and run-length rows).
// Stored alpha is kept; an index past the colour table gives a transparent black pixel. The bytes
// are the caller's and must outlive the filter. Thread safety: one thread at a time per filter.
class kepWinBitmapFilter : public kepBitmapDecoder {
public:
    kepWinBitmapFilter(const uint8_t* data, uint32_t size) : data_(data), size_(size) {}
    bool Decode(kepBitmap32* target, bool premultiply) override;

private:
    const uint8_t* data_;
    uint32_t size_;
};

// Thread safety: not even the const functions may run on several threads at once (GetBounds keeps
// the stored bounds in step with the picture size; GetBitmap fills a cache).
class kepImage : public kepComponent {
public:
    enum Format : int32_t { kNone = 0, kJpeg = 1, kPng = 2, kBmp = 3 };

    kepImage();
    ~kepImage() override;

    void Write(oBinStream& out) override;
    void Read(iBinStream& in) override;
    int32_t CopyTo(kepObj* other) const override;
    std::unique_ptr<kepObj> Clone() const override;
    // A placed picture is drawn centred on its placement's origin (the rectangle shape of
    // kepShape::MakeImageRect). Both bounds queries, and so the hit test, the selection's marks and
    // the bounds of a clip holding the picture, take that one rectangle: its own bounds are
    // (-10 w, -10 h, 10 w, 10 h) twips, never a rectangle from (0, 0).
    void GetBounds(RECT* rect) const override;
    void GetBoundsWith(RECT* rect, const kepTransformSpec* spec) const override;
    RECT DrawnRect() const;

    using kepSWFTagReader::SetData;
    // Takes the encoded picture over; reads its size from its header. BMP data (with its file
    // header) that does not read, or PNG data that does not read, leaves format 0.
    void SetData(std::vector<uint8_t> data, int32_t format);
    const std::vector<uint8_t>& GetImageData() const { return data_; }
    int32_t GetFormat() const { return format_; }
    uint16_t GetWidth() const { return width_; }
    uint16_t GetHeight() const { return height_; }
    uint8_t GetBitDepth() const { return bitDepth_; }

    // The decoded picture, owned by the image: decoded on the first request for each of the two
    // forms (straight or premultiplied colours) and again after the data changed. Null when the
    // data does not decode.
    kepBitmap32* GetBitmap(bool premultiply);
    // A newly decoded picture for the caller; the cache is not touched.
    std::unique_ptr<kepBitmap32> DecodeBitmap(bool premultiply) const;

    // Loads a JPEG, PNG or BMP file (UTF-8 path). BMP files are kept as PNG, JPEG files are
    // rewritten losslessly. False for a file that cannot be read or is none of the three.
    bool LoadFromFile(const std::string& path);
    int32_t LoadJpegFile(const std::string& path);
    int32_t LoadPngFile(const std::string& path);
    int32_t LoadBmpFile(const std::string& path);

    std::string text;
    int32_t outputFormat = 1;
    uint8_t outputFlag = 0;
    uint8_t outputLevel = 75;

private:
    void FreeImageData();
    void DataChanged() { ++generation_; }
    // Turns the picture data of old documents into the current form.
    void ConvertLegacy(std::vector<uint8_t> picture, uint16_t width, uint16_t height,
                       const std::vector<uint8_t>& alphaPlane);

    int32_t format_ = kNone;
    std::vector<uint8_t> data_;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    uint8_t bitDepth_ = 0;

    uint64_t generation_ = 1;
    struct Cache {
        std::unique_ptr<kepBitmap32> bitmap;
        uint64_t generation = 0;  // data generation the entry belongs to (0: none)
        bool failed = false;
    };
    Cache cache_[2];  // [0] straight colours, [1] premultiplied
};

// Reads a whole file (UTF-8 path); false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);
