// Decoding a 2048 × 2048 picture through the codec glue beside the same work done with libpng
// and libjpeg called directly. The glue should cost at most a few percent over the library.
#include "codec/jpeg_glue.h"
#include "codec/png_glue.h"
#include "tests/support/image_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Sets the picture size for both codecs and also the byte counts behind the reported rates, so
// changing it keeps the two consistent.
constexpr uint32_t kSide = 2048;

// A photo-like test picture: smooth gradients with some noise, so neither codec has it easy.
std::vector<uint8_t> TestRgb() {
    std::vector<uint8_t> rgb(size_t{kSide} * kSide * 3);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < kSide; ++y) {
        for (uint32_t x = 0; x < kSide; ++x) {
            // The fixed seed and unsigned wraparound give the same noise on each run, so the glue
            // and the direct decoder get identical bytes.
            seed = seed * 1103515245u + 12345u;
            const uint8_t noise = static_cast<uint8_t>((seed >> 16) & 15);
            uint8_t* p = &rgb[(size_t{y} * kSide + x) * 3];
            // The gradient plus noise may pass 255 and wraps: at x = 2047, 255 + 15 = 270 is
            // stored as 14. Blue has no noise and peaks at 4094 / 16 = 255.
            p[0] = static_cast<uint8_t>((x / 8 + noise) & 255);
            p[1] = static_cast<uint8_t>((y / 8 + noise) & 255);
            p[2] = static_cast<uint8_t>(((x + y) / 16) & 255);
        }
    }
    return rgb;
}

const std::vector<uint8_t>& TestPng() {
    // Encoded once, on the first call. The benchmarks call this ahead of their loops, so encoding
    // is never timed.
    static const std::vector<uint8_t> png = test_images::EncodePng(TestRgb().data(), kSide, kSide, PNG_FORMAT_RGB);
    return png;
}

const std::vector<uint8_t>& TestJpeg() {
    static const std::vector<uint8_t> jpeg = test_images::EncodeJpeg(TestRgb().data(), kSide, kSide, 3, false);
    return jpeg;
}

// A read cursor over borrowed bytes, which must outlive it; pos never exceeds size.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Comparing with the remainder avoids the overflow that pos + n could have. png_error does not
    // return, so the copy runs only when n bytes are left.
    if (n > r->size - r->pos) png_error(png, "short");
    std::copy(r->data + r->pos, r->data + r->pos + n, out);
    r->pos += n;
}

// libpng directly: the same 32-bit B, G, R, A output.
void DirectPng(const std::vector<uint8_t>& data, std::vector<uint32_t>& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader r{data.data(), data.size(), 0};
    png_set_read_fn(png, &r, ReadFromMemory);
    png_read_info(png, info);
    const uint32_t w = png_get_image_width(png, info);
    const uint32_t h = png_get_image_height(png, info);
    // These requests reduce any PNG layout to four 8-bit channels and must precede
    // png_read_update_info. The filler is added only where there is no alpha: R, G, B of 10, 20,
    // 30 becomes the bytes 30, 20, 10, 255.
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // The returned pass count can be ignored because png_read_image runs all the passes itself.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    pixels.resize(size_t{w} * h);
    // libpng writes through these row pointers straight into pixels, so pixels must not be resized
    // until reading ends.
    std::vector<png_bytep> rows(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(&pixels[size_t{y} * w]);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
}

// libjpeg directly: the same 3-byte R, G, B output.
void DirectJpeg(const std::vector<uint8_t>& data, std::vector<uint8_t>& rgb) {
    rgb = test_images::DecodeJpeg(data.data(), data.size(), true).samples;
}

void BM_PngGlue(benchmark::State& state) {
    const auto& png = TestPng();
    for (auto _ : state) {
        // A fresh result per iteration keeps the output allocation inside the timing, as in the
        // direct benchmark.
        DecodedImage32 img;
        // SkipWithError marks the run as failed but does not leave the function, so the rest of
        // the body still runs.
        if (!DecodePngFromMemory(png.data(), png.size(), img)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(img.pixels.data());
    }
    // Counts decoded bytes, not compressed ones: 2048 * 2048 * 4 = 16,777,216 per iteration. The
    // cast makes the product 64-bit.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void BM_PngDirect(benchmark::State& state) {
    const auto& png = TestPng();
    for (auto _ : state) {
        std::vector<uint32_t> pixels;
        DirectPng(png, pixels);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void BM_JpegGlue(benchmark::State& state) {
    const auto& jpeg = TestJpeg();
    for (auto _ : state) {
        std::vector<uint8_t> rgb;
        uint32_t w = 0, h = 0;
        if (!DecodeJpegFromMemory(jpeg.data(), jpeg.size(), rgb, w, h)) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(rgb.data());
    }
    // Three bytes per pixel here against four for PNG, so compare rates only within one codec.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

void BM_JpegDirect(benchmark::State& state) {
    const auto& jpeg = TestJpeg();
    for (auto _ : state) {
        std::vector<uint8_t> rgb;
        DirectJpeg(jpeg, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 3);
}

}  // namespace

BENCHMARK(BM_PngGlue)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PngDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegGlue)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_JpegDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
