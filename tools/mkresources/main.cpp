// mkresources FOLDER
// Writes the movies of the resource packages the program ships, one "<Title>.swf" per category
// (one filled polygon per element, each placed in a frame of its own so that the package keeps
// the order written here), and the keyword file "<Title>.txt" of each (one line per element, in
// the same order). The build turns each movie into a package with pdvpack. Exit status 0 on
// success, 1 when a file cannot be written, 2 on wrong arguments.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "startup/registerengine.h"
#include "swf/swfwriter.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// The colour fields follow the points because the catalogue fills this aggregate by position:
// points, red, green, blue, keywords. The keywords become one line of the text file, so the string
// must hold no line break.
struct Element {
    Points points;  // twips
    uint8_t r, g, b;
    const char* keywords;
};

struct Category {
    const char* title;
    std::vector<Element> elements;
};

constexpr double kPi = 3.14159265358979323846;

// Corners are spaced evenly from the angle turn. As y grows downwards, the default of -90 degrees
// puts the first corner at the top and the rest follow clockwise: Regular(4, 600) gives (0,-600),
// (600,0), (0,600), (-600,0).
Points Regular(int corners, int32_t radius, double turn = -kPi / 2) {
    Points p;
    for (int i = 0; i < corners; ++i) {
        const double a = turn + 2 * kPi * i / corners;
        p.emplace_back(int32_t(std::lround(radius * std::cos(a))), int32_t(std::lround(radius * std::sin(a))));
    }
    return p;
}

// Walks 2 * spikes points at half the spike spacing, even ones on the outer radius and odd ones on
// the inner. Star(5, 600, 240) gives ten points 36 degrees apart, the first one straight up.
Points Star(int spikes, int32_t outer, int32_t inner) {
    Points p;
    for (int i = 0; i < 2 * spikes; ++i) {
        const double a = -kPi / 2 + kPi * i / spikes;
        const int32_t r = i % 2 == 0 ? outer : inner;
        p.emplace_back(int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a))));
    }
    return p;
}

// Lets a shape be listed on a small grid: with s = 50, a grid value of 10 becomes 500 twips, or 25
// pixels.
Points Scaled(const Points& unit, int32_t s) {
    Points p;
    for (const auto& [x, y] : unit) p.emplace_back(x * s, y * s);
    return p;
}

std::vector<Category> Catalogue() {
    const Points arrowRight = {{-10, -4}, {2, -4}, {2, -10}, {12, 0}, {2, 10}, {2, 4}, {-10, 4}};
    // Each quarter maps (x, y) to (-y, x), clockwise on screen, so the arrow's tip (12, 0) goes to
    // (0, 12) after one turn, (-12, 0) after two and (0, -12) after three. The pair is built from
    // the old values before either is assigned.
    auto turned = [](const Points& p, int quarter) {
        Points out;
        for (auto [x, y] : p) {
            for (int i = 0; i < quarter; ++i) std::tie(x, y) = std::make_pair(-y, x);
            out.emplace_back(x, y);
        }
        return out;
    };
    // The order of the elements here fixes both the frame order in the movie and the line order in
    // the keyword file. Each title also becomes a file name.
    return {
        {"Shape Basic",
         {{Scaled({{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}, 50), 230, 60, 50, "square box rectangle"},
          {Regular(3, 600), 250, 170, 30, "triangle"},
          {Regular(4, 600), 60, 140, 230, "diamond rhombus"},
          {Regular(5, 600), 90, 190, 90, "pentagon"},
          {Regular(6, 600), 160, 80, 200, "hexagon"},
          {Regular(8, 600), 240, 110, 160, "octagon"},
          {Regular(40, 600), 40, 180, 200, "circle round disc"}}},
        {"Shape Stars",
         {{Star(5, 600, 240), 250, 200, 40, "star five"},
          {Star(6, 600, 320), 80, 150, 240, "star six hexagram"},
          {Star(8, 600, 380), 230, 90, 60, "star eight burst"},
          {Star(4, 600, 180), 140, 200, 80, "star four sparkle"},
          {Star(12, 600, 470), 250, 140, 30, "star twelve sun seal"}}},
        {"Arrows",
         {{Scaled(arrowRight, 50), 50, 120, 220, "arrow right next"},
          {Scaled(turned(arrowRight, 2), 50), 50, 170, 90, "arrow left back"},
          {Scaled(turned(arrowRight, 3), 50), 230, 120, 40, "arrow up"},
          {Scaled(turned(arrowRight, 1), 50), 200, 60, 120, "arrow down"},
          {Scaled({{-12, 0}, {-4, -8}, {-4, -3}, {4, -3}, {4, -8}, {12, 0}, {4, 8}, {4, 3}, {-4, 3}, {-4, 8}}, 50),
           120, 120, 130, "arrow double both ways"}}},
        {"Others",
         {{Scaled({{-3, -10}, {3, -10}, {3, -3}, {10, -3}, {10, 3}, {3, 3}, {3, 10}, {-3, 10}, {-3, 3}, {-10, 3},
                   {-10, -3}, {-3, -3}},
                  50),
           220, 40, 40, "cross plus"},
          {Scaled({{0, -10}, {10, -1}, {7, -1}, {7, 10}, {-7, 10}, {-7, -1}, {-10, -1}}, 50), 170, 110, 60,
           "house home"},
          {Scaled({{-10, -10}, {2, -10}, {12, 0}, {2, 10}, {-10, 10}, {0, 0}}, 50), 90, 90, 200, "chevron"},
          {Scaled({{-6, -8}, {12, -8}, {6, 8}, {-12, 8}}, 50), 60, 160, 160, "parallelogram"}}},
    };
}

// Keeps the low bits of the two's complement form, so -1 in 17 bits is written as 0x1FFFF. The
// caller must pick a width that holds the value with its sign, as higher bits are dropped.
void SignedBits(FOutStream& s, int32_t v, uint32_t bits) {
    s.WriteBits(static_cast<int64_t>(static_cast<uint32_t>(v) & ((uint64_t{1} << bits) - 1)), bits);
}

// The header word holds the code above a six-bit length. A length of 63 is the mark for the long
// form, so a body of exactly 63 bytes already needs the extra double word. Code 2 with 10 bytes
// gives 2 * 64 + 10 = 138.
void Tag(FOutStream& out, uint32_t code, const std::vector<uint8_t>& body) {
    if (body.size() < 63) {
        out.WriteWord(code << 6 | uint32_t(body.size()));
    } else {
        out.WriteWord(code << 6 | 0x3F);
        out.WriteDWord(uint32_t(body.size()));
    }
    for (uint8_t b : body) out.WriteByte(b);
}

// The flush comes first so that a last, partly filled byte is part of the copy.
std::vector<uint8_t> Bytes(FOutStream& s) {
    s.FlushBits();
    std::vector<uint8_t> out;
    s.CopyTo(out);
    return out;
}

// DefineShape: one path around the points, filled with the colour inside (on the path's right).
std::vector<uint8_t> DefineShape(uint16_t id, Points points, uint8_t r, uint8_t g, uint8_t b) {
    // Sums the cross products of neighbouring points, which gives twice the signed area. With y
    // downwards, a positive sum means clockwise on screen: the square from (-10,-10) to (10,10),
    // listed from its top left corner rightwards, gives 800.
    int64_t twice = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& [x0, y0] = points[i];
        const auto& [x1, y1] = points[(i + 1) % points.size()];
        twice += int64_t(x0) * y1 - int64_t(x1) * y0;
    }
    // A counterclockwise outline is reversed, since the single fill is set for the right side of
    // the path and would otherwise lie outside it.
    if (twice < 0) points = Points(points.rbegin(), points.rend());
    int32_t x0 = points[0].first, x1 = x0, y0 = points[0].second, y1 = y0;
    for (const auto& [x, y] : points) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    FOutStream s;
    s.WriteWord(id);
    // The bounds are a five-bit field width and four values in the order left, right, top, bottom:
    // 5 + 4 * 20 = 85 bits, padded to 11 bytes by the flush.
    s.WriteBits(20, 5);
    for (int32_t v : {x0, x1, y0, y1}) SignedBits(s, v, 20);
    s.FlushBits();
    s.WriteByte(1);  // one fill style: solid
    s.WriteByte(0x00);
    s.WriteByte(r);
    s.WriteByte(g);
    s.WriteByte(b);
    s.WriteByte(0);  // no line style
    // Style indexes take one bit for fills and none for lines, which is why the fill index below
    // is a single bit.
    s.WriteBits(1, 4);
    s.WriteBits(0, 4);
    s.WriteBits(0b000101, 6);  // fill style 1, move to
    s.WriteBits(20, 5);
    SignedBits(s, points[0].first, 20);
    SignedBits(s, points[0].second, 20);
    s.WriteBits(1, 1);
    // Edges are stored as differences from the previous point. The modulo adds the last edge back
    // to the first point, so the lists need not repeat it.
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& [ax, ay] = points[i];
        const auto& [bx, by] = points[(i + 1) % points.size()];
        s.WriteBits(0b11, 2);  // straight edge
        s.WriteBits(17 - 2, 4);  // 17 bits per delta, the most the 4-bit field names
        s.WriteBits(1, 1);  // general line
        SignedBits(s, bx - ax, 17);
        SignedBits(s, by - ay, 17);
    }
    // Six zero bits end the shape records.
    s.WriteBits(0, 6);
    return Bytes(s);
}

std::vector<uint8_t> Movie(const Category& c) {
    FOutStream tags;
    uint16_t id = 1;
    for (const Element& e : c.elements) {
        Tag(tags, 2, DefineShape(id, e.points, e.r, e.g, e.b));
        FOutStream place;
        place.WriteByte(0x06);  // character and matrix
        place.WriteWord(id);    // depth
        place.WriteWord(id);
        place.WriteBits(0, 1);  // no scale
        place.WriteBits(0, 1);  // no rotation
        // Twelve signed bits reach 2047, enough for the offset of 1000 twips that puts the shape's
        // origin in the middle of the 2000-twip stage.
        place.WriteBits(12, 5);
        SignedBits(place, 1000, 12);
        SignedBits(place, 1000, 12);
        Tag(tags, 26, Bytes(place));
        Tag(tags, 1, {});  // a frame per element: the package keeps this order
        ++id;
    }
    Tag(tags, 0, {});
    const std::vector<uint8_t> body = Bytes(tags);
    FOutStream head;
    head.WriteBits(15, 5);
    for (int32_t v : {0, 2000, 0, 2000}) SignedBits(head, v, 15);
    head.FlushBits();
    // The frame rate is 8.8 fixed point, so this is 24 frames a second. The count after it must
    // match the number of show-frame tags, one per element.
    head.WriteWord(24 << 8);
    head.WriteWord(uint32_t(c.elements.size()));
    const std::vector<uint8_t> header = Bytes(head);
    std::vector<uint8_t> file = {'F', 'W', 'S', 8};
    // The length covers the whole file, including the 8 bytes of signature, version and length
    // itself, and is stored lowest byte first.
    const uint32_t length = uint32_t(8 + header.size() + body.size());
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(length >> (8 * i)));
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    if (argc != 2) {
        std::fprintf(stderr, "usage: mkresources FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const Category& c : Catalogue()) {
        const std::vector<uint8_t> movie = Movie(c);
        std::string keywords;
        // The break goes before every line but the first, so the file does not end with an empty
        // line.
        for (const Element& e : c.elements) keywords += std::string(keywords.empty() ? "" : "\r\n") + e.keywords;
        const std::string base = folder + "/" + c.title;
        if (!WriteBufferToFile(base + ".swf", movie.data(), movie.size(), false) ||
            !WriteTextFile(base + ".txt", keywords, false)) {
            std::fprintf(stderr, "mkresources: cannot write %s\n", base.c_str());
            return 1;
        }
    }
    return 0;
}
