#include "tween/imagemorph.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/binstream.h"
#include "model/image.h"
#include "platform/errors.h"

namespace {

// Floor division for a positive divisor.
int64_t FloorDiv(__int128 num, int64_t den) {
    __int128 q = num / den;
    if (num % den != 0 && num < 0) --q;
    return static_cast<int64_t>(q);
}

int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

uint64_t Key(ImagePoint p) {
    return (uint64_t{static_cast<uint32_t>(p.x)} << 32) | static_cast<uint32_t>(p.y);
}

bool ValidOutputSize(int32_t w, int32_t h) {
    if (w < 0 || h < 0 || w > kMaxMorphOutputSide || h > kMaxMorphOutputSide) return false;
    return uint64_t(w) * uint64_t(h) <= kMaxMorphOutputPixels;
}

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

// The pixel of a picture at (x, y) in pixels, bilinear between the four pixels around it; the
// last row and column take their neighbours from the edge. The four weights are 12-bit fractions
// whose products add up to exactly 2^24, so four equal pixels give exactly their value; two
// channels share one 64-bit multiply (32-bit lanes that cannot carry into each other).
inline uint32_t Sample(const uint32_t* pixels, int32_t w, int32_t h, double maxX, double maxY, double x, double y) {
    if (!(x > 0)) x = 0;  // also NaN
    if (!(y > 0)) y = 0;
    if (x > maxX) x = maxX;
    if (y > maxY) y = maxY;
    const int32_t x0 = static_cast<int32_t>(x);
    const int32_t y0 = static_cast<int32_t>(y);
    const uint64_t fx = static_cast<uint64_t>((x - x0) * 4096.0);
    const uint64_t fy = static_cast<uint64_t>((y - y0) * 4096.0);
    const int32_t x1 = x0 + 1 < w ? x0 + 1 : x0;
    const int32_t y1 = y0 + 1 < h ? y0 + 1 : y0;
    const uint32_t* r0 = pixels + static_cast<size_t>(y0) * static_cast<size_t>(w);
    const uint32_t* r1 = pixels + static_cast<size_t>(y1) * static_cast<size_t>(w);
    const uint32_t p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];
    if (fx == 0 && fy == 0) return p00;
    const uint64_t gx = 4096 - fx, gy = 4096 - fy;
    const uint64_t w00 = gx * gy, w10 = fx * gy, w01 = gx * fy, w11 = fx * fy;
    auto low = [](uint32_t p) { return uint64_t{p & 0xFFu} | uint64_t{p & 0xFF0000u} << 16; };         // B, R
    auto high = [](uint32_t p) { return uint64_t{(p >> 8) & 0xFFu} | uint64_t{p >> 24} << 32; };      // G, A
    const uint64_t br = low(p00) * w00 + low(p10) * w10 + low(p01) * w01 + low(p11) * w11;
    const uint64_t ga = high(p00) * w00 + high(p10) * w10 + high(p01) * w01 + high(p11) * w11;
    return static_cast<uint32_t>(((br >> 24) & 0xFFu) | ((br >> 56) & 0xFFu) << 16 | ((ga >> 24) & 0xFFu) << 8 |
                                 ((ga >> 56) & 0xFFu) << 24);
}

// Every channel c turned into (c * w) >> 8, two channels a multiply.
inline uint32_t Weigh(uint32_t px, uint32_t w) {
    if (w >= 256) return px;
    const uint32_t br = (((px & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t ga = (((px >> 8) & 0x00FF00FFu) * w) & 0xFF00FF00u;
    return br | ga;
}

}  // namespace

CImageMorph::CImageMorph() = default;
CImageMorph::~CImageMorph() = default;

void CImageMorph::Initialise() {
    if (screenWidth_ <= 0 || screenHeight_ <= 0) {
        screenWidth_ = kMorphScreenWidth;
        screenHeight_ = kMorphScreenHeight;
    }
    meshWidth_ = static_cast<int32_t>(Clamp64(int64_t{screenWidth_} * 568 / 1280, 1, kMaxMeshPixels));
    meshHeight_ = static_cast<int32_t>(Clamp64(int64_t{screenHeight_} * 427 / 1024, 1, kMaxMeshPixels));
    for (int s = 0; s < 2; ++s) {
        if (!sources_[s].bitmap) {
            sources_[s].width = meshWidth_;
            sources_[s].height = meshHeight_;
        }
    }
    initialised_ = true;
    meshed_ = false;
}

ImagePoint CImageMorph::SideCorner(int side) const {
    return ImagePoint{sources_[side].width * 32, sources_[side].height * 32};
}

bool CImageMorph::SetSource(const kepImage* image, bool isStart) {
    if (!initialised_) Initialise();
    Source& src = sources_[isStart ? 0 : 1];
    // The clip hands over the same pictures for every frame: decode only what changed.
    single_ = false;
    if (image && src.bitmap && image->GetFormat() == src.format && image->GetImageData() == src.encoded)
        return true;
    src.bitmap.reset();
    src.encoded.clear();
    std::unique_ptr<kepBitmap32> bitmap = image ? image->DecodeBitmap(false) : nullptr;
    // Pictures past the mesh's coordinate range or the output limit count as not decodable.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->width > kMaxMeshPixels ||
        bitmap->height > kMaxMeshPixels ||
        uint64_t(bitmap->width) * uint64_t(bitmap->height) > kMaxMorphOutputPixels ||
        bitmap->pixels.size() < size_t(bitmap->width) * size_t(bitmap->height)) {
        // The side keeps its rectangle, so the pairs stay meshed for when the picture returns.
        return false;
    }
    if (bitmap->width != src.width || bitmap->height != src.height) meshed_ = false;
    src.width = bitmap->width;
    src.height = bitmap->height;
    src.bitmap = std::move(bitmap);
    src.encoded = image->GetImageData();
    src.format = image->GetFormat();
    return true;
}

void CImageMorph::SetKind(int32_t kind) {
    kind_ = (kind >= kMorph && kind <= kWarpEnd) ? kind : kMorph;
    blend_ = kind_ == kMorph;
}

void CImageMorph::SetOutputSize(int32_t width, int32_t height) {
    if (ValidOutputSize(width, height)) {
        outputWidth_ = width;
        outputHeight_ = height;
    } else {
        outputWidth_ = outputHeight_ = 0;
    }
}

void CImageMorph::Remesh() {
    if (!initialised_) Initialise();
    ImagePairList pending = std::move(pairs_);
    pairs_.clear();
    ImagePairList parked = std::move(parked_);
    parked_.clear();
    size_t first = 0;
    if (hasCorners_) {
        first = 4;
    } else if (pending.size() >= 4 && pending[0]->start == ImagePoint{} && pending[1]->start.x == 0 &&
               pending[3]->start.y == 0) {
        // A stored list starts with the corners of the pictures it was made for (a pair made
        // by hand never lies on the border); the corners of the current pictures replace them.
        first = 4;
    }
    const ImagePoint cs = SideCorner(0), ce = SideCorner(1);
    const ImagePoint starts[4] = {{0, 0}, {0, cs.y}, {cs.x, cs.y}, {cs.x, 0}};
    const ImagePoint ends[4] = {{0, 0}, {0, ce.y}, {ce.x, ce.y}, {ce.x, 0}};
    for (int k = 0; k < 4; ++k) {
        auto corner = std::make_unique<CImageFeaturePair>();
        corner->start = starts[k];
        corner->end = ends[k];
        pairs_.push_back(std::move(corner));
    }
    meshes_.Build(&pairs_);
    endKeys_.clear();
    for (const auto& c : pairs_) endKeys_.insert(Key(c->end));
    hasCorners_ = true;
    meshed_ = true;
    // A pair the current pictures cannot hold is kept aside, written with the record, and
    // offered again when the pictures change.
    auto offer = [this](std::unique_ptr<CImageFeaturePair>& pair) {
        if (!Offer(pair, nullptr, false)) parked_.push_back(std::move(pair));
    };
    for (size_t i = first; i < pending.size(); ++i) offer(pending[i]);
    for (auto& pair : parked) offer(pair);
}

CImageFeaturePair* CImageMorph::AddFeaturePair(std::unique_ptr<CImageFeaturePair> pair, int32_t* index,
                                               bool ignoreEnd) {
    if (!initialised_) Initialise();
    if (!meshed_) Remesh();
    return Offer(pair, index, ignoreEnd);  // a refused pair is deleted here
}

CImageFeaturePair* CImageMorph::Offer(std::unique_ptr<CImageFeaturePair>& pair, int32_t* index, bool ignoreEnd) {
    if (index) *index = -1;
    if (!pair || pairs_.size() >= size_t{kMaxImagePairs}) return nullptr;
    // Strictly inside the picture: 0 < x < w x 32 - 1 and the same for y.
    auto onBorderOrOutside = [](ImagePoint p, ImagePoint corner) {
        return p.x <= 0 || p.y <= 0 || p.x >= corner.x - 1 || p.y >= corner.y - 1;
    };
    if (onBorderOrOutside(pair->start, SideCorner(0))) return nullptr;
    if (!ignoreEnd && onBorderOrOutside(pair->end, SideCorner(1))) return nullptr;
    // Duplicates: the start mesh refuses a start point that is already a vertex; end points are
    // looked up here.
    if (!ignoreEnd && endKeys_.count(Key(pair->end)) != 0) return nullptr;
    pair->kind = 2;
    pairs_.push_back(std::move(pair));
    const int32_t at = static_cast<int32_t>(pairs_.size() - 1);
    if (!meshes_.Insert(at)) {
        pair = std::move(pairs_.back());
        pairs_.pop_back();
        return nullptr;
    }
    endKeys_.insert(Key(pairs_.back()->end));
    if (index) *index = at;
    return pairs_.back().get();
}

void CImageMorph::Interpolate(int32_t i, int32_t n) {
    for (auto& p : pairs_) {
        const int32_t s[2] = {p->start.x, p->start.y};
        const int32_t e[2] = {p->end.x, p->end.y};
        int32_t whole[2];
        float exact[2];
        for (int c = 0; c < 2; ++c) {
            // In 1/32 pixel first, then to pixels: frame 0 is the start position, frame n the end.
            const int64_t m = s[c] + FloorDiv(static_cast<__int128>(int64_t{e[c]} - s[c]) * i, n);
            whole[c] = static_cast<int32_t>(m >> 5);
            exact[c] = static_cast<float>(static_cast<double>(m) / 32.0);
        }
        p->mid = ImagePoint{whole[0], whole[1]};
        p->midX = exact[0];
        p->midY = exact[1];
    }
}

bool CImageMorph::GenerateMidFrame(int32_t i) {
    const int32_t n = frameCount_;
    if (n <= 0 || i < 0 || i > n) return false;
    if (!sources_[0].bitmap || !sources_[1].bitmap) return false;
    if (!meshed_) Remesh();
    // A morph blends both sides; a warp, or a morph with one picture standing in for a missing
    // one, draws the start side alone.
    const bool blend = blend_ && !single_;
    int32_t outW = outputWidth_, outH = outputHeight_;
    if (outW <= 0 || outH <= 0 || !ValidOutputSize(outW, outH)) {
        outW = sources_[0].width;
        outH = sources_[0].height;
    }
    frameIndex_ = i;
    Interpolate(i, n);

    const size_t count = size_t(outW) * size_t(outH);
    for (int s = 0; s < 2; ++s) {
        if (s == 0 || blend) {
            sideBuf_[s].assign(count, 0);
        } else {
            sideBuf_[s].clear();
            sideBuf_[s].shrink_to_fit();
        }
    }
    const int32_t wA = static_cast<int32_t>((int64_t{n - i} * 256) / n);
    const int32_t wB = static_cast<int32_t>((int64_t{i} * 256) / n);
    if (blend) {
        DrawSide(0, wA, i, n, sideBuf_[0].data(), outW, outH);
        DrawSide(1, wB, i, n, sideBuf_[1].data(), outW, outH);
        // The two weights add up to at most 256: no channel carries into the next.
        uint32_t* d = sideBuf_[0].data();
        const uint32_t* e = sideBuf_[1].data();
        for (size_t k = 0; k < count; ++k) d[k] += e[k];
    } else {
        DrawSide(0, 255, i, n, sideBuf_[0].data(), outW, outH);
    }

    // The BMP file image, bottom row first.
    const size_t rowBytes = size_t(outW) * 4;
    frame_.assign(54 + count * 4, 0);
    uint8_t* h = frame_.data();
    h[0] = 'B';
    h[1] = 'M';
    PutU32(h + 2, static_cast<uint32_t>(54 + count * 4));
    PutU32(h + 10, 54);
    PutU32(h + 14, 40);
    PutU32(h + 18, static_cast<uint32_t>(outW));
    PutU32(h + 22, static_cast<uint32_t>(outH));
    PutU16(h + 26, 1);
    PutU16(h + 28, 32);
    const uint32_t* src = sideBuf_[0].data();
    for (int32_t y = 0; y < outH; ++y) {
        uint8_t* row = h + 54 + size_t(outH - 1 - y) * rowBytes;
        const uint32_t* s = src + size_t(y) * size_t(outW);
        for (int32_t x = 0; x < outW; ++x) PutU32(row + 4 * size_t(x), s[x]);
    }
    return true;
}

void CImageMorph::DrawSide(int side, int32_t weight, int32_t i, int32_t n, uint32_t* buffer, int32_t outW,
                           int32_t outH) const {
    const Source& src = sources_[side];
    if (!src.bitmap) return;
    const uint32_t* pixels = src.bitmap->pixels.data();
    const int32_t pw = src.bitmap->width, ph = src.bitmap->height;
    const double maxX = pw - 1, maxY = ph - 1;
    // The in-between picture's size (the middle corners' position) and its scale to the output.
    const ImagePoint cs = SideCorner(0), ce = SideCorner(1);
    const int64_t midW = std::max<int64_t>(
        1, (cs.x + FloorDiv(static_cast<__int128>(int64_t{ce.x} - cs.x) * i, n)) >> 5);
    const int64_t midH = std::max<int64_t>(
        1, (cs.y + FloorDiv(static_cast<__int128>(int64_t{ce.y} - cs.y) * i, n)) >> 5);
    // Far-off points are held within a range whose products stay exact in 64 bits.
    constexpr int64_t kLimit = int64_t{1} << 24;
    auto toOutput = [&](ImagePoint m, int64_t o[2]) {
        o[0] = Clamp64(FloorDiv(static_cast<__int128>(2 * int64_t{m.x} * outW + midW), 2 * midW), -kLimit, kLimit);
        o[1] = Clamp64(FloorDiv(static_cast<__int128>(2 * int64_t{m.y} * outH + midH), 2 * midH), -kLimit, kLimit);
    };
    const CImageMesh& mesh = meshes_.Mesh(side == 0 ? ImageMeshSide::kStart : ImageMeshSide::kEnd);
    const CImageMesh& middle = meshes_.Mesh(ImageMeshSide::kMiddle);
    const uint32_t w = static_cast<uint32_t>(weight);
    // A mesh that folds over itself (pairs that cross on their way) draws some pixels several
    // times; the work is capped at a fixed multiple of the frame, so a scrambled record cannot
    // stall the frame. A sound mesh covers every pixel once and stays far below the cap.
    int64_t budget = int64_t{kDrawBudgetPerPixel} * outW * outH + (int64_t{1} << 20);
    for (size_t t = 0; t < middle.triangles.size() && budget > 0; ++t) {
        const CImageTriangle& tri = middle.triangles[t];
        if (!tri.alive) continue;
        int64_t o[3][2], q[3][2];
        for (int k = 0; k < 3; ++k) {
            toOutput(middle.Position(pairs_, tri.v[k]), o[k]);
            const ImagePoint sp = mesh.Position(pairs_, mesh.triangles[t].v[k]);
            q[k][0] = Clamp64(sp.x >> 5, -kLimit, kLimit);
            q[k][1] = Clamp64(sp.y >> 5, -kLimit, kLimit);
        }
        // The affine map from output pixels to source pixels, relative to vertex 0.
        const int64_t d1x = o[1][0] - o[0][0], d1y = o[1][1] - o[0][1];
        const int64_t d2x = o[2][0] - o[0][0], d2y = o[2][1] - o[0][1];
        const int64_t det = d1x * d2y - d2x * d1y;
        if (det == 0) continue;
        const int64_t e1x = q[1][0] - q[0][0], e1y = q[1][1] - q[0][1];
        const int64_t e2x = q[2][0] - q[0][0], e2y = q[2][1] - q[0][1];
        // Quotients, not products with 1 / det: a map that keeps the triangle is exactly 1, 0, 0, 1.
        const double den = static_cast<double>(det);
        const double a = static_cast<double>(e1x * d2y - e2x * d1y) / den;
        const double b = static_cast<double>(e2x * d1x - e1x * d2x) / den;
        const double d = static_cast<double>(e1y * d2y - e2y * d1y) / den;
        const double e = static_cast<double>(e2y * d1x - e1y * d2x) / den;
        // Rows from the top vertex (inclusive) to the bottom one (exclusive).
        const int64_t top = std::max<int64_t>(0, std::min({o[0][1], o[1][1], o[2][1]}));
        const int64_t bottom = std::min<int64_t>(outH, std::max({o[0][1], o[1][1], o[2][1]}));
        for (int64_t y = top; y < bottom && budget > 0; ++y) {
            --budget;
            int64_t xl = INT64_MAX, xr = INT64_MIN;
            for (int k = 0; k < 3; ++k) {
                const int64_t* u = o[k];
                const int64_t* v = o[(k + 1) % 3];
                if (u[1] == v[1]) continue;
                if (u[1] > v[1]) std::swap(u, v);  // upper end first: both triangles agree
                if (y < u[1] || y >= v[1]) continue;
                // Rounded up: pixel x is drawn when the edges enclose the point (x, y) itself.
                const int64_t x = u[0] - FloorDiv(-static_cast<__int128>(v[0] - u[0]) * (y - u[1]), v[1] - u[1]);
                xl = std::min(xl, x);
                xr = std::max(xr, x);
            }
            if (xl == INT64_MAX) continue;
            xl = std::max<int64_t>(xl, 0);
            xr = std::min<int64_t>(xr, outW);
            if (xl >= xr) continue;
            const double ry = static_cast<double>(y - o[0][1]);
            const double rowX = static_cast<double>(q[0][0]) + b * ry;
            const double rowY = static_cast<double>(q[0][1]) + e * ry;
            uint32_t* out = buffer + static_cast<size_t>(y) * static_cast<size_t>(outW);
            // Steps of a and d along the row: exact for a map that keeps the triangle, and
            // within far less than a 4096th of a pixel otherwise.
            const double rx = static_cast<double>(xl - o[0][0]);
            double sx = rowX + a * rx, sy = rowY + d * rx;
            budget -= xr - xl;
            for (int64_t x = xl; x < xr; ++x, sx += a, sy += d)
                out[x] = Weigh(Sample(pixels, pw, ph, maxX, maxY, sx, sy), w);
        }
    }
}

std::unique_ptr<kepImage> CImageMorph::MakeFrameImage(const kepImage* start, const kepImage* end) {
    if (!initialised_) Initialise();
    // The pictures by kind: a morph takes both, a warp its one picture on both sides. A picture
    // that does not decode leaves the other one to stand on both sides.
    const kepImage* first = kind_ == kWarpEnd ? end : start;
    const kepImage* second = kind_ == kWarpStart ? start : end;
    bool ok0 = SetSource(first, true);
    bool ok1 = SetSource(second, false);
    const bool single = !(ok0 && ok1);
    if (ok0 && !ok1) ok1 = SetSource(first, false);
    if (!ok0 && ok1) ok0 = SetSource(second, true);
    single_ = single;
    if (!ok0 || !ok1) return nullptr;
    if (!GenerateMidFrame(frameIndex_)) return nullptr;
    auto image = std::make_unique<kepImage>();
    image->SetData(std::move(frame_), kepImage::kBmp);
    frame_.clear();
    return image;
}

void CImageMorph::Write(oBinStream& out) const {
    const uint32_t count = static_cast<uint32_t>(pairs_.size() + parked_.size());
    out.WriteU32(count);
    if (count == 0) return;
    out.WriteInt(screenWidth_).WriteInt(screenHeight_);
    out.WriteInt(outputWidth_).WriteInt(outputHeight_).WriteInt(kind_);
    for (const ImagePairList* list : {&pairs_, &parked_})
        for (const auto& p : *list) out.WriteInt(p->start.x).WriteInt(p->start.y).WriteInt(p->end.x).WriteInt(p->end.y);
}

void CImageMorph::Read(iBinStream& in) {
    uint32_t count = 0;
    in.ReadU32(count);
    int32_t screenW = screenWidth_, screenH = screenHeight_;
    int32_t outW = outputWidth_, outH = outputHeight_, kind = kind_;
    ImagePairList pairs;
    if (count != 0) {
        in.ReadInt(screenW).ReadInt(screenH).ReadInt(outW).ReadInt(outH).ReadInt(kind);
        // Each pair takes 16 bytes: a count the rest of the stream cannot hold is damaged.
        in.Require(uint64_t{count} * 16);
        pairs.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            auto p = std::make_unique<CImageFeaturePair>();
            in.ReadInt(p->start.x).ReadInt(p->start.y).ReadInt(p->end.x).ReadInt(p->end.y);
            p->mid.x = static_cast<int32_t>((int64_t{p->start.x} + p->end.x) >> 1);
            p->mid.y = static_cast<int32_t>((int64_t{p->start.y} + p->end.y) >> 1);
            p->midX = static_cast<float>(p->mid.x);
            p->midY = static_cast<float>(p->mid.y);
            pairs.push_back(std::move(p));
        }
    }
    // Everything read: the morph changes now.
    sources_[0] = Source{};
    sources_[1] = Source{};
    meshes_.Clear();
    endKeys_.clear();
    parked_.clear();
    pairs_ = std::move(pairs);
    meshed_ = false;
    hasCorners_ = false;
    if (count != 0) {
        screenWidth_ = screenW;
        screenHeight_ = screenH;
        initialised_ = false;  // the next build takes the stored screen size
        SetOutputSize(outW, outH);
        SetKind(kind);
    } else {
        initialised_ = false;
    }
}
