#pragma once
// The memory drawing surface of the program: a 32-bit picture (bytes blue, green, red, alpha,
// premultiplied where the rasteriser wrote them), rows top-down with a pitch of width x 4 bytes,
// so that a toolkit image can wrap the same memory. Simple primitives (clear, filled rectangle,
// 1-pixel lines and outlines) write their colour with alpha 0, shapes go through the rasteriser.
// Thread safety: a device belongs to one thread at a time; different devices draw in parallel.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "model/valuetypes.h"
#include "model/wintypes.h"
#include "render/filterwork.h"
#include "timeline/walkmeter.h"

class kepShape;
class kepObj;
class kepCharacterList;
class CSWFFilter;
class KeptPictures;

// Largest surface: each side at most kMaxDeviceSide pixels and at most kMaxDevicePixels in all
// (512 MiB of pixels).
inline constexpr int32_t kMaxDeviceSide = 32768;
inline constexpr int64_t kMaxDevicePixels = int64_t{1} << 27;

class CVGDevice {
public:
    CVGDevice() = default;
    virtual ~CVGDevice() = default;
    CVGDevice(const CVGDevice&) = delete;
    CVGDevice& operator=(const CVGDevice&) = delete;

    // A new picture of the size (contents undefined: zero); the clip becomes the whole picture.
    // False, and no picture, for a size that is not positive or beyond the caps. While a
    // toolkit painter is open on the picture (SelectCount() > 0) the picture is kept as it is
    // and the answer is false: the painter still points into its memory.
    bool Create(int32_t width, int32_t height);
    bool SetSize(int32_t width, int32_t height) { return Create(width, height); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    bool HasBitmap() const { return !pixels_.empty(); }
    uint8_t* Bits() { return pixels_.empty() ? nullptr : reinterpret_cast<uint8_t*>(pixels_.data()); }
    const uint8_t* Bits() const { return pixels_.empty() ? nullptr : reinterpret_cast<const uint8_t*>(pixels_.data()); }
    int32_t Pitch() const { return width_ * 4; }
    // Pixel (x, y) of the picture as 0xAARRGGBB (y = 0 is the top row).
    uint32_t PixelAt(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * size_t(width_) + size_t(x)]; }

    // Clip = the rectangle intersected with the picture; returns it.
    RECT SetClipRect(const RECT& r);
    RECT GetClipRect() const { return clip_; }

    // Half-open rectangles, clipped; the colour is written with alpha 0.
    void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, const kepColor& colour);
    void Clear() { FillRect(0, 0, width_, height_, background); }
    void ClearRect(const RECT& r) { FillRect(r.left, r.top, r.right, r.bottom, background); }
    // A 1-pixel line that leaves out its end point. Only the part inside the clip is walked.
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const kepColor& colour);
    // Steps the lines drawn since the last Create walked (one per pixel written).
    uint64_t LineStepsWalked() const { return lineSteps_; }
    // The outline of the half-open rectangle.
    void DrawRect(const RECT& r, const kepColor& colour);

    // n > 0: the picture moves up by n rows; n <= 0: down by |n|. Vacated rows keep their pixels;
    // nothing when |n| >= height.
    void ScrollRows(int32_t n);
    // The whole pixel memory moves by n pixels: n > 0 towards the start (left), n <= 0 towards the
    // end; nothing when |n| >= width.
    void ScrollColumns(int32_t n);

    // The shape through the matrix (twips to screen twips) and colour transform, inside the clip.
    // selected: the selection highlight of parts.
    void DrawShape(const kepShape& shape, const kepCxform& cxform, const kepMatrix& matrix, bool selected);
    // The shape untransformed over the whole picture; the clip is kept.
    void DrawShapeFull(const kepShape& shape);

    // Each character in list order with its matrix and colour transform put before the given
    // ones: drawing shapes (then their selected parts in the selection pattern), library objects
    // through their keys (texts through their glyph clip), other objects as an image rectangle.
    void DrawCharacterList(const kepCharacterList& list, const kepMatrix& matrix, const kepCxform& cxform);
    // One library object: images, texts and clips (shape clips, buttons, symbols, groups) of the
    // given frame; anything else draws nothing.
    void DrawObject(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform);
    // The object with its bitmap filters: a clip is drawn into an offscreen picture of its bounds
    // (only the part whose filtered pixels can reach the clip), the filters run in list order
    // (type 8 is the reflection) and the result is composited, re-centred on the clip's place.
    // A list that would pass its bounds or the filter buffer cap at this scale has its effects
    // made at a lower one and scaled up, the object drawn sharp (render/filterlist.h). Images
    // draw without filters.
    // The outermost of these drawing calls (DrawCharacterList, DrawObject, DrawObjectWithFilters)
    // is one frame: before its first filtered list is drawn, the frame is measured at 100 % (what
    // each filter list it draws costs there, and how many it holds), which decides the filters
    // drawn at every scale (AdmitAtCanvas) and shares the frame's bound of work (filterBounds)
    // out among the lists; a filter left out is logged and counted (FrameFilters().LeftOut()), for
    // the caller to tell the user. A list the frame has no work left for is drawn without its
    // filters.
    // The frame's walk over the placed characters (nested clips and their bounds too) counts its
    // visits into one meter of the bound walkBound (timeline/walkmeter.h), each shape drawn charged
    // its edges and the pixels it covers at this picture's size: past either bound the rest of the
    // frame is left out, and FrameWalk().LeftOut() says so. A filtered clip whose drawing is
    // abandoned and done again without its filters counts once.
    void DrawObjectWithFilters(kepObj* object, uint16_t frame, const kepMatrix& matrix, const kepCxform& cxform,
                               const std::vector<std::unique_ptr<CSWFFilter>>& filters);
    // A straight-colour buffer (rows top-down) over the picture with its top-left at (x, y), only
    // inside the clip.
    void CompositeBuffer(const uint8_t* buffer, int32_t width, int32_t height, int32_t x, int32_t y);
    // Hands the picture over (0xAARRGGBB, rows top-down) and leaves the device without one.
    std::vector<uint32_t> Detach();

    // Nesting count of open toolkit painters on the picture (kept by the adapter of the user
    // interface, platform/ui/); Create refuses while it is above 0.
    int32_t SelectCount() const { return selectCount_; }
    void AddSelect() { ++selectCount_; }
    void RemoveSelect() {
        if (selectCount_ > 0) --selectCount_;
    }

    kepColor background{0, 0, 0, 255};
    double scale = 1.0;
    // The bounds of the filter work of one frame drawn on this device, of each of its lists and
    // each filter (render/filterwork.h).
    FilterWorkBounds filterBounds;
    // The filter work of the frame being drawn, or of the last one drawn.
    const FrameFilterWork& FrameFilters() const { return frameFilters_; }
    // The bound of the visits and work of one frame's walk over its characters.
    kepWalkBound walkBound{kWalkBaseVisits, kWalkVisitsPerCharacter, kWalkBaseWork, kWalkDrawWorkPerCharacter};
    // The visits of the frame being drawn, or of the last one drawn.
    const kepWalkMeter& FrameWalk() const { return *frameWalk_; }
    // Where filtered placements keep their drawn pictures (render/keptpictures.h), or null: each
    // is then made anew at every drawing. Non-owning: the owner of the device (the editor's
    // canvas) owns the store and outlives its use here.
    KeptPictures* keptPictures = nullptr;

private:
    // What the outermost drawing call of a frame draws, for the frame's measure at 100 %: a list,
    // or an object (with its filters, or none).
    struct FrameRoot {
        const kepCharacterList* list = nullptr;
        kepObj* object = nullptr;
        uint16_t frame = 0;
        const std::vector<std::unique_ptr<CSWFFilter>>* filters = nullptr;
        kepMatrix matrix;
    };
    // Opens a frame on the outermost drawing call: a new count of its filter work, what it draws,
    // and a new meter of its walk, current on the thread while the frame is drawn.
    class FrameScope {
    public:
        FrameScope(CVGDevice& device, const FrameRoot& root) : device_(device) {
            if (device_.drawDepth_++ == 0) {
                device_.frameFilters_ = FrameFilterWork(device_.filterBounds);
                device_.root_ = root;
                device_.frameWalk_.emplace(device_.walkBound);
                walk_.emplace(*device_.frameWalk_);
            }
        }
        ~FrameScope() {
            walk_.reset();
            --device_.drawDepth_;
        }
        FrameScope(const FrameScope&) = delete;
        FrameScope& operator=(const FrameScope&) = delete;

    private:
        CVGDevice& device_;
        std::optional<kepWalkScope> walk_;
    };
    // Measures the frame at 100 % (once, before its first filtered list is drawn).
    void MeasureFrame();
    FrameFilterWork frameFilters_;
    FrameRoot root_;
    std::optional<kepWalkMeter> frameWalk_{std::in_place};
    int32_t drawDepth_ = 0;
    int32_t selectCount_ = 0;
    uint64_t lineSteps_ = 0;
    std::vector<uint32_t> pixels_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    RECT clip_{};
};

// The shape into a caller's buffer of width x height pixels (4 bytes each, blue, green, red,
// alpha) whose rows run bottom-up; the clip is the whole buffer.
void RenderShapeToBuffer(const kepShape& shape, const kepCxform& cxform, const kepMatrix& matrix, uint8_t* pixels,
                         int32_t width, int32_t height, bool selected);
