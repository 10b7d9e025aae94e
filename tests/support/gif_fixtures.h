#pragma once
// GIF fixtures shared by the test programs: files written by giflib's own encoder from a small
// description, and giflib's own whole-file reader as the independent decoder the tests compare
// with. Never goes through the code under test.

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace test_gifs {

using Bytes = std::vector<uint8_t>;

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    Bytes localPalette;     // R, G, B triplets (a power of two of them), empty: the global one
    int transparent = -1;   // index made transparent by a graphic control block
    Bytes indices;          // width × height palette indices, top row first
};

struct Spec {
    int width = 0, height = 0;
    bool gif89 = true;
    Bytes globalPalette;    // R, G, B triplets (a power of two of them), may be empty
    std::vector<Frame> frames;
};

inline int AppendToBytes(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

inline ColorMapObject* MakeMap(const Bytes& rgb) {
    if (rgb.empty()) return nullptr;
    const int count = int(rgb.size() / 3);
    ColorMapObject* map = GifMakeMapObject(count, nullptr);
    if (map == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        map->Colors[i].Red = rgb[size_t(i) * 3];
        map->Colors[i].Green = rgb[size_t(i) * 3 + 1];
        map->Colors[i].Blue = rgb[size_t(i) * 3 + 2];
    }
    return map;
}

// Writes the file; empty bytes when giflib refuses the description.
inline Bytes Write(const Spec& spec) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, AppendToBytes, &error);
    if (gif == nullptr) return {};
    EGifSetGifVersion(gif, spec.gif89);
    ColorMapObject* global = MakeMap(spec.globalPalette);
    bool ok = EGifPutScreenDesc(gif, spec.width, spec.height, 8, 0, global) == GIF_OK;
    GifFreeMapObject(global);
    for (const Frame& f : spec.frames) {
        if (!ok) break;
        if (f.transparent >= 0) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.DelayTime = 10;
            gcb.TransparentColor = f.transparent;
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
        }
        ColorMapObject* local = MakeMap(f.localPalette);
        ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, local) == GIF_OK;
        GifFreeMapObject(local);
        static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; ok && pass < (f.interlace ? 4 : 1); ++pass) {
            const int start = f.interlace ? kStart[pass] : 0, step = f.interlace ? kStep[pass] : 1;
            for (int y = start; ok && y < f.height; y += step) {
                Bytes row(f.indices.begin() + ptrdiff_t(y) * f.width,
                          f.indices.begin() + ptrdiff_t(y + 1) * f.width);
                ok = EGifPutLine(gif, row.data(), f.width) == GIF_OK;
            }
        }
        // giflib drops (without freeing) the copy of a local palette when the next frame has none.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    return ok ? out : Bytes{};
}

struct Source {
    const Bytes* bytes;
    size_t pos = 0;
};

inline int ReadFromBytes(GifFileType* gif, GifByteType* buf, int size) {
    auto* s = static_cast<Source*>(gif->UserData);
    const size_t n = std::min(size_t(size), s->bytes->size() - s->pos);
    std::memcpy(buf, s->bytes->data() + s->pos, n);
    s->pos += n;
    return int(n);
}

// giflib's whole-file reader: the first frame on a screen-sized canvas of 0xAARRGGBB pixels,
// transparent black where the frame does not reach. False when giflib refuses the file.
inline bool ReferenceDecode(const Bytes& bytes, uint32_t& width, uint32_t& height, std::vector<uint32_t>& px) {
    Source src{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&src, ReadFromBytes, &error);
    if (gif == nullptr) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
    if (ok) {
        const SavedImage& img = gif->SavedImages[0];
        const GifImageDesc& d = img.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, 0, &gcb);
        width = uint32_t(gif->SWidth);
        height = uint32_t(gif->SHeight);
        px.assign(size_t(width) * height, 0u);
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const uint32_t cx = uint32_t(d.Left + x), cy = uint32_t(d.Top + y);
                if (cx >= width || cy >= height) continue;
                const int index = img.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
                uint32_t c = 0xFF000000u;
                if (index < map->ColorCount) {
                    c |= uint32_t{map->Colors[index].Red} << 16 | uint32_t{map->Colors[index].Green} << 8 |
                         map->Colors[index].Blue;
                }
                if (index == gcb.TransparentColor) c = 0;
                px[size_t(cy) * width + cx] = c;
            }
        }
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// A palette of count colours, each channel a different function of the index.
inline Bytes Palette(int count, int seed) {
    Bytes rgb;
    for (int i = 0; i < count; ++i) {
        rgb.push_back(uint8_t(i * 37 + seed));
        rgb.push_back(uint8_t(i * 91 + seed * 3));
        rgb.push_back(uint8_t(255 - i * 13 - seed));
    }
    return rgb;
}

// width × height indices below count, varying along both axes.
inline Bytes Indices(int width, int height, int count, int seed) {
    Bytes idx;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) idx.push_back(uint8_t((x * 3 + y * 7 + seed) % count));
    }
    return idx;
}

inline Frame FullFrame(int width, int height, int count, int seed) {
    Frame f;
    f.width = width;
    f.height = height;
    f.indices = Indices(width, height, count, seed);
    return f;
}

struct NamedSpec {
    const char* name;
    Spec spec;
};

// The kinds of file an importer meets: both versions, interlaced, a local palette, a transparent
// index, an animation (whose first frame is the picture), and a frame smaller than the screen.
inline std::vector<NamedSpec> Kinds() {
    std::vector<NamedSpec> kinds;
    Spec base;
    base.width = 13;
    base.height = 11;
    base.globalPalette = Palette(16, 1);
    base.frames = {FullFrame(13, 11, 16, 0)};

    Spec v87 = base;
    v87.gif89 = false;
    kinds.push_back({"87a", v87});
    kinds.push_back({"89a", base});

    Spec interlaced = base;
    interlaced.frames[0].interlace = true;
    kinds.push_back({"interlaced", interlaced});

    Spec local = base;
    local.frames[0].localPalette = Palette(8, 60);
    local.frames[0].indices = Indices(13, 11, 8, 2);
    kinds.push_back({"local palette", local});

    Spec transparent = base;
    transparent.frames[0].transparent = 3;
    kinds.push_back({"transparent", transparent});

    Spec animated = base;
    Frame second = FullFrame(13, 11, 16, 5);
    second.localPalette = Palette(16, 90);
    animated.frames.push_back(second);
    animated.frames.push_back(FullFrame(13, 11, 16, 9));
    kinds.push_back({"animated", animated});

    Spec inset = base;
    inset.frames[0] = FullFrame(6, 4, 16, 3);
    inset.frames[0].left = 4;
    inset.frames[0].top = 5;
    inset.frames[0].interlace = true;
    kinds.push_back({"inset interlaced frame", inset});
    return kinds;
}

}  // namespace test_gifs
