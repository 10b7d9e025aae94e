// mkreference FOLDER
// Writes the reference pictures the program ships into FOLDER/Reference: each a picture of a real
// object drawn here (a business card, a letterhead, a T-shirt, a shop sign) with the object's size
// in millimetres and the place a printed logo takes on it, as the export's "For Publish" page reads
// them. Exit status 0 on success, 1 when a file cannot be made, 2 on wrong arguments.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "codec/png_glue.h"
#include "export/refpicture.h"
#include "platform/files.h"
#include "startup/registerengine.h"

namespace {

struct Rgb {
    int r, g, b;
};

uint32_t Argb(Rgb c)
{
    auto clamp = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
    return 0xFF000000u | (clamp(c.r) << 16) | (clamp(c.g) << 8) | clamp(c.b);
}

Rgb Mix(Rgb a, Rgb b, double t)
{
    return {int(std::lround(a.r + (b.r - a.r) * t)), int(std::lround(a.g + (b.g - a.g) * t)),
            int(std::lround(a.b + (b.b - a.b) * t))};
}

class Picture {
public:
    Picture(uint32_t w, uint32_t h) : w_(w), h_(h), px_(size_t(w) * h, 0xFFFFFFFFu) {}
    uint32_t Width() const { return w_; }
    uint32_t Height() const { return h_; }
    void Set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && uint32_t(x) < w_ && uint32_t(y) < h_) px_[size_t(y) * w_ + size_t(x)] = Argb(c);
    }
    // Every pixel whose centre the test takes, coloured by the colour function.
    void Fill(const std::function<bool(double, double)>& inside, const std::function<Rgb(int, int)>& colour)
    {
        for (uint32_t y = 0; y < h_; ++y)
            for (uint32_t x = 0; x < w_; ++x)
                if (inside(x + 0.5, y + 0.5)) Set(int(x), int(y), colour(int(x), int(y)));
    }
    void Rect(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) Set(x, y, c);
    }
    // Grey bars standing for lines of printed text.
    void TextLines(int x, int y, int width, int lines, int pitch, Rgb c)
    {
        for (int i = 0; i < lines; ++i) {
            const int w = width - (i * 37 % 5) * width / 9;
            Rect(x, y + i * pitch, x + w, y + i * pitch + std::max(pitch / 3, 2), c);
        }
    }
    std::vector<uint8_t> Png() const
    {
        std::vector<uint8_t> png;
        if (!EncodePngArgb(px_.data(), w_, h_, png)) png.clear();
        return png;
    }

private:
    uint32_t w_, h_;
    std::vector<uint32_t> px_;
};

struct Reference {
    const char* name;
    uint32_t widthMm, heightMm;
    float left, top, size;  // the logo's place
    Picture picture;
};

Picture BusinessCard()
{
    Picture p(450, 270);
    p.Fill([](double, double) { return true; },
           [](int, int y) { return Mix({252, 251, 246}, {236, 234, 226}, y / 270.0); });
    // A thin coloured band along the bottom edge and the card's printed lines on the right.
    p.Rect(0, 252, 450, 270, {30, 72, 120});
    p.TextLines(250, 150, 170, 4, 18, {120, 120, 120});
    return p;
}

Picture Letterhead()
{
    Picture p(420, 594);
    p.Fill([](double, double) { return true; }, [](int, int) { return Rgb{255, 255, 255}; });
    p.Rect(0, 0, 420, 6, {150, 30, 40});
    p.TextLines(260, 40, 120, 3, 14, {140, 140, 140});
    p.TextLines(34, 200, 352, 18, 16, {170, 170, 170});
    p.Rect(0, 570, 420, 594, {240, 240, 240});
    return p;
}

Picture TShirt()
{
    Picture p(448, 560);
    const double w = 448, h = 560;
    auto body = [&](double x, double y) {
        const double u = x / w, v = y / h;
        const bool torso = u > 0.2 && u < 0.8 && v > 0.1 && v < 0.97;
        const bool sleeves = v > 0.1 && v < 0.36 && u > 0.02 && u < 0.98 && (v - 0.1) > (0.2 - std::min(u, 1 - u)) * 0.9;
        const double nx = (u - 0.5) / 0.12, ny = (v - 0.06) / 0.09;
        const bool neck = nx * nx + ny * ny < 1;
        return (torso || sleeves) && !neck;
    };
    p.Fill([](double, double) { return true; }, [&](int, int y) { return Mix({228, 230, 234}, {206, 208, 214}, y / h); });
    p.Fill(body, [&](int x, int) { return Mix({36, 84, 160}, {24, 62, 126}, std::abs(x / w - 0.5) * 2); });
    return p;
}

Picture ShopSign()
{
    Picture p(600, 200);
    p.Fill([](double, double) { return true; }, [](int, int y) { return Mix({70, 52, 38}, {48, 34, 24}, y / 200.0); });
    p.Fill([](double x, double y) { return x > 8 && x < 592 && y > 8 && y < 192; },
           [](int, int y) { return Mix({246, 240, 226}, {226, 218, 200}, y / 200.0); });
    p.TextLines(220, 70, 330, 3, 26, {90, 70, 60});
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    RegisterEngine();
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkreference FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/Reference";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "mkreference: cannot make %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    const Reference refs[] = {
        {"Business Card", 90, 54, 0.07f, 0.12f, 0.32f, BusinessCard()},
        {"Letterhead", 210, 297, 0.08f, 0.04f, 0.3f, Letterhead()},
        {"T-Shirt", 560, 700, 0.37f, 0.27f, 0.26f, TShirt()},
        {"Shop Sign", 1200, 400, 0.05f, 0.14f, 0.28f, ShopSign()},
    };
    for (const Reference& r : refs) {
        const std::vector<uint8_t> file =
            EncodeReferenceFile(r.picture.Png(), r.widthMm, r.heightMm, r.left, r.top, r.size);
        const std::string path = folder + "/" + r.name + ".ref";
        if (file.empty() || !WriteBufferToFile(path, file.data(), file.size(), false)) {
            std::fprintf(stderr, "mkreference: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
