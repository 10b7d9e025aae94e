/*
 * Fits one rectangle into the client by comparing aspects, touching two opposite sides and
 * centring it between the others. Without a reference the output size itself is fitted; with one,
 * the picture is fitted first and the design is then scaled and placed from the picture's fitted
 * pixels. Each early return hands back what has been computed so far.
 */
#include "export/exportpreview.h"

#include <cmath>
#include <limits>

namespace {

bool Positive(double v) { return std::isfinite(v) && v > 0; }

// A product of the preview kept within what an int32_t holds (the client is small; hostile
// sizes must not overflow).
int32_t ToInt(double v) {
    if (!std::isfinite(v)) return 0;
    if (v >= 1.0e9) return 1000000000;
    if (v <= -1.0e9) return -1000000000;
    return static_cast<int32_t>(v);
}

}  // namespace

ExportPreviewRects ComputeExportPreviewRects(int32_t clientWidth, int32_t clientHeight, double outWidth,
                                             double outHeight, const ExportPreviewReference* reference) {
    ExportPreviewRects r;
    if (clientWidth <= 0 || clientHeight <= 0) return r;
    const int64_t W = clientWidth, H = clientHeight;
    if (reference == nullptr) {
        if (!Positive(outWidth) || !Positive(outHeight)) return r;
        // Compares the aspects by cross-multiplying. Client 200 × 100 with output 50 × 50: 5000 <
        // 10000, so the height fills, dw is 100 and the design spans x 50 to 150.
        if (outWidth * H < outHeight * W) {
            const double dw = outWidth * H / outHeight;
            r.design = {ToInt(W - dw) / 2, 0, ToInt(W + dw) / 2, clientHeight};
        } else {
            const double dh = outHeight * W / outWidth;
            r.design = {0, ToInt(H - dh) / 2, clientWidth, ToInt(H + dh) / 2};
        }
        return r;
    }
    const int64_t w = reference->pictureWidth, h = reference->pictureHeight;
    if (w <= 0 || h <= 0) return r;
    if (W * h > H * w) {
        const int64_t width = H * w / h;
        r.reference = {int32_t((W - width) / 2), 0, int32_t((W + width) / 2), clientHeight};
    } else {
        const int64_t height = W * h / w;
        r.reference = {0, int32_t((H - height) / 2), clientWidth, int32_t((H + height) / 2)};
    }
    const int32_t rw = r.reference.right - r.reference.left, rh = r.reference.bottom - r.reference.top;
    // A very flat picture can round to nothing: 1000 × 1 in a 100 × 100 client gets height 0.
    if (rw <= 0 || rh <= 0) return r;
    if (!Positive(outWidth) || !Positive(outHeight) || !Positive(reference->referenceWidth) ||
        !Positive(reference->referenceHeight) || !std::isfinite(reference->relX) || !std::isfinite(reference->relY))
        return r;
    const int32_t dw = ToInt(rw * outWidth / reference->referenceWidth);
    const int32_t dh = ToInt(rh * outHeight / reference->referenceHeight);
    if (dw <= 0 || dh <= 0) return r;
    const int32_t cx = r.reference.left + ToInt(rw * reference->relX);
    const int32_t cy = r.reference.top + ToInt(rh * reference->relY);
    // The far edges are the near edges plus the full size, so an odd size loses no pixel: cx 100
    // and dw 25 give 88 to 113.
    r.design = {cx - dw / 2, cy - dh / 2, cx - dw / 2 + dw, cy - dh / 2 + dh};
    return r;
}
