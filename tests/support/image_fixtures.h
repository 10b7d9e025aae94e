#pragma once
// Picture fixtures shared by the test programs and the benchmarks: encoders driven straight through
// libjpeg, libpng and zlib, never through the code under test. Each gives empty bytes when the
// library refuses the input; callers check for that.

#include <cstdio>  // jpeglib.h needs FILE declared first

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace test_images {

using Bytes = std::vector<uint8_t>;

// A baseline or progressive JPEG of interleaved 8-bit samples, top row first: 1 component grey,
// 3 R, G, B, 4 C, M, Y, K.
inline Bytes EncodeJpeg(const uint8_t* samples, uint32_t width, uint32_t height, int components,
                        bool progressive, int quality = 90) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    const size_t stride = size_t{width} * static_cast<size_t>(components);
    while (c.next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(&samples[size_t{c.next_scanline} * stride]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buf, buf + size);
    std::free(buf);
    return out;
}

// A PNG of 8-bit samples laid out as the png_image format says (PNG_FORMAT_RGB, PNG_FORMAT_RGBA,
// ...), rows packed, top row first.
inline Bytes EncodePng(const uint8_t* samples, uint32_t width, uint32_t height, uint32_t format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, samples, 0, nullptr)) return {};
    Bytes png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, samples, 0, nullptr)) return {};
    png.resize(size);
    return png;
}

// A JPEG decoded straight through libjpeg into interleaved 8-bit samples, top row first: with rgb
// every stream comes out as 3-byte R, G, B; otherwise a colour (YCbCr) stream gives R, G, B and
// the others keep their own components (1 grey, 4 C, M, Y, K). adobe tells whether the stream
// carried an Adobe marker.
struct DecodedJpeg {
    Bytes samples;
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    bool adobe = false;
};

inline DecodedJpeg DecodeJpeg(const uint8_t* data, size_t size, bool rgb) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    if (rgb || d.jpeg_color_space == JCS_YCbCr) d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    DecodedJpeg out;
    out.width = d.output_width;
    out.height = d.output_height;
    out.components = d.output_components;
    out.adobe = d.saw_Adobe_marker;
    const size_t stride = size_t{out.width} * static_cast<size_t>(out.components);
    out.samples.assign(stride * out.height, 0);
    while (d.output_scanline < out.height) {
        JSAMPROW row = &out.samples[size_t{d.output_scanline} * stride];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// A PNG decoded by libpng to R, G, B, A rows, top row first, with its size; empty when libpng
// refuses it.
inline Bytes DecodePngRgba(std::string_view png, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
    image.format = PNG_FORMAT_RGBA;
    Bytes out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    return out;
}

// A zlib stream of the bytes.
inline Bytes Deflate(const Bytes& raw, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(raw.size());
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), raw.size(), level) != Z_OK) return {};
    out.resize(size);
    return out;
}

}  // namespace test_images
