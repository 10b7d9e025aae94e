#pragma once
// The image tween of a frame clip: the start picture and the end picture warped towards each
// other along feature pairs (triangle meshes of tween/imagemesh.h) and blended by the frame's
// position. The clip owns one CImageMorph, sets the frame index and count, asks MakeFrameImage
// for each in-between frame (a new image holding a bottom-up 32-bit BMP) and stores the morph's
// record inside its own record through Write and Read.
//
// Thread safety: a morph is used by one thread at a time; its const functions may run on several
// threads at once.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "tween/imagemesh.h"

class kepImage;
class kepBitmap32;
class oBinStream;
class iBinStream;

// Largest output side and output picture the morph makes; a stored size outside these reads as
// 0, the start picture's size.
inline constexpr int32_t kMaxMorphOutputSide = 16384;
inline constexpr uint64_t kMaxMorphOutputPixels = uint64_t{1} << 26;

// The screen size a morph without a stored one builds its meshes over, written with its record.
// It is the same on every machine, never the screen's own: a tween drawn from a document (in the
// editor, by the command-line exporter, on another screen) must come out the same everywhere.
// The rectangle is width x 568 / 1280 by height x 427 / 1024 pixels.
inline constexpr int32_t kMorphScreenWidth = 1280;
inline constexpr int32_t kMorphScreenHeight = 1024;

// Most pairs a morph meshes (the four corners included); further pairs of a record are kept
// aside. Hand-placed pairs number in the dozens; the cap bounds the meshing work of a record.
inline constexpr int32_t kMaxImagePairs = 16384;
// Pixel writes a frame may spend per output pixel before a folded mesh stops drawing.
inline constexpr int32_t kDrawBudgetPerPixel = 64;

class CImageMorph {
public:
    enum Kind : int32_t { kMorph = 0, kWarpStart = 1, kWarpEnd = 2 };

    CImageMorph();
    ~CImageMorph();
    CImageMorph(const CImageMorph&) = delete;
    CImageMorph& operator=(const CImageMorph&) = delete;

    // Set by the clip before each request.
    void SetFrameIndex(int32_t index) { frameIndex_ = index; }
    void SetFrameCount(int32_t count) { frameCount_ = count; }
    int32_t GetFrameIndex() const { return frameIndex_; }
    int32_t GetFrameCount() const { return frameCount_; }

    // The frame at the frame index as a new image (format 3: a bottom-up 32-bit BMP of
    // width x height x 4 + 54 bytes). A morph attaches the start and the end picture, a warp of
    // the start (end) picture that picture on both sides. A picture that does not decode counts
    // as absent: a morph then warps the other one alone. Null when no picture is left, the frame
    // index lies outside 0 ... frame count, or the frame count is not positive.
    std::unique_ptr<kepImage> MakeFrameImage(const kepImage* start, const kepImage* end);

    // Attaches a picture to one side; false (side left empty) when it does not decode.
    bool SetSource(const kepImage* image, bool isStart);
    // 0 morph, 1 warp the start picture, 2 warp the end picture; anything else is taken as 0.
    void SetKind(int32_t kind);
    int32_t GetKind() const { return kind_; }
    // 0 (or a size past the limits above) means the start picture's size.
    void SetOutputSize(int32_t width, int32_t height);
    int32_t GetOutputWidth() const { return outputWidth_; }
    int32_t GetOutputHeight() const { return outputHeight_; }

    // Takes the pair over. Returns it (and its index) when accepted, null (index -1, the pair
    // deleted) when its start point (and unless ignoreEnd its end point) lies on or outside the
    // border of its picture or equals a point already present, or the meshes refuse it.
    CImageFeaturePair* AddFeaturePair(std::unique_ptr<CImageFeaturePair> pair, int32_t* index,
                                      bool ignoreEnd = false);

    // Renders frame i into the start side's frame buffer. False (buffers untouched) unless both
    // sides are attached and 0 <= i <= frame count with a positive frame count.
    bool GenerateMidFrame(int32_t i);

    // The image-tween record (little-endian): u32 count; when count is not 0: i32 screen width,
    // screen height, output width, output height, kind; count x (i32 start x, start y, end x,
    // end y) in 1/32 pixel. Read raises DamagedDataError on a record the stream cannot hold and
    // then leaves the morph as it was.
    void Write(oBinStream& out) const;
    void Read(iBinStream& in);

    const ImagePairList& Pairs() const { return pairs_; }
    // Stored pairs that lie outside the current pictures (or repeat a point): kept out of the
    // meshes, written with the record, offered again whenever the pictures change.
    const ImagePairList& Parked() const { return parked_; }
    const CImageMeshSet& Meshes() const { return meshes_; }
    bool IsMeshed() const { return meshed_; }
    int32_t GetScreenWidth() const { return screenWidth_; }
    int32_t GetScreenHeight() const { return screenHeight_; }
    // The start side's frame buffer: the BMP bytes of the last frame (empty once handed over).
    const std::vector<uint8_t>& FrameBuffer() const { return frame_; }

private:
    struct Source {
        std::unique_ptr<kepBitmap32> bitmap;  // top row first
        std::vector<uint8_t> encoded;         // the picture's data the bitmap was decoded from
        int32_t format = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    void Initialise();
    // The side's rectangle in 1/32 pixel: the attached picture's size, else the initial one.
    ImagePoint SideCorner(int side) const;
    // Corner pairs at the current rectangles, fresh meshes, every other pair offered again.
    void Remesh();
    // Takes the pair when accepted; a refused one stays with the caller.
    CImageFeaturePair* Offer(std::unique_ptr<CImageFeaturePair>& pair, int32_t* index, bool ignoreEnd);
    void Interpolate(int32_t i, int32_t n);
    void DrawSide(int side, int32_t weight, int32_t i, int32_t n, uint32_t* buffer, int32_t width,
                  int32_t height) const;

    int32_t frameIndex_ = 0;
    int32_t frameCount_ = 0;
    int32_t screenWidth_ = 0;   // 0 until initialised or read
    int32_t screenHeight_ = 0;
    int32_t outputWidth_ = 0;
    int32_t outputHeight_ = 0;
    int32_t kind_ = kMorph;
    bool blend_ = true;
    bool initialised_ = false;
    bool meshed_ = false;       // every pair is in the meshes and pairs 0..3 are the corners
    bool hasCorners_ = false;   // pairs 0..3 are the corner pairs made here
    int32_t meshWidth_ = 0;     // the initial rectangle (pixels)
    int32_t meshHeight_ = 0;
    Source sources_[2];
    ImagePairList pairs_;
    ImagePairList parked_;      // stored pairs the current pictures cannot hold
    bool single_ = false;       // one picture stands on both sides for a missing one
    CImageMeshSet meshes_;
    std::unordered_set<uint64_t> endKeys_;  // end points of the pairs, for the duplicate check
    std::vector<uint8_t> frame_;       // start side: BMP file image handed to the next image
    std::vector<uint32_t> sideBuf_[2]; // the two sides' pixels, top row first
};
