// mktemplates PROGRAM_FOLDER
// Writes the templates the program ships into PROGRAM_FOLDER/Templates/<NN_Category>/<Name>.pdz:
// small logos built with the document model (shape clips with solid and gradient fills, texts in
// the fonts the build puts beside the program, effects on their keys) and saved with the
// program's document writer. Texts take the shipped SWF font of their face from
// PROGRAM_FOLDER/fonts (so a template draws alike on every machine); a face the build has not
// made falls back to the system font of that name. The folder is made anew: the templates go to
// "Templates.new" first, which then replaces "Templates". Exit status 0 on success, 1 when a
// template cannot be written, 2 on wrong arguments.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/document/documentfile.h"
#include "app/base/fileutils.h"
#include "app/document/plindoriaapp.h"
#include "canvas/shapetools.h"
#include "timeline/docsettings.h"
#include "editor/shapecmds.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/binstream.h"
#include "model/gradient.h"
#include "model/library.h"
#include "startup/registerengine.h"
#include "swf/swffilter.h"
#include "text/effects.h"
#include "text/paragraph.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Twips from pixels.
constexpr int32_t T(double pixels) { return int32_t(pixels * 20 + (pixels < 0 ? -0.5 : 0.5)); }

// 0xRRGGBB as a model colour.
kepColor Rgb(uint32_t rgb, uint8_t alpha = 255) {
    // Each cast keeps the low eight bits after the shift, so 0x1F3A68 splits into 0x1F, 0x3A and
    // 0x68.
    return kepColor(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), alpha);
}
// 0xRRGGBB as a COLORREF (0x00BBGGRR), the stage's and the text runs' layout.
int32_t ColorRef(uint32_t rgb) { return int32_t((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)); }

// ---- fills, lines and effects ----

using Fill = std::function<std::unique_ptr<kepFillStyle>(const RECT&)>;

// Returns a recipe, not a style: the colour is captured by value and each call makes a new style
// for one shape to own. That lets one Fill serve several shapes. A plain colour needs no box, so
// the argument is ignored.
Fill Solid(uint32_t rgb, uint8_t alpha = 255) {
    return [=](const RECT&) {
        auto f = std::make_unique<kepFillStyle>(kepFillSolid);
        f->color = Rgb(rgb, alpha);
        return f;
    };
}

// A gradient over the shape's box: linear from the first colour at the left (vertical: the top)
// to the last; radial from the centre outwards.
Fill Gradient(uint32_t type, std::vector<std::pair<uint8_t, uint32_t>> stops, bool vertical = false) {
    // The box is known only once an outline has been built, so fitting waits until this call. The
    // stops are captured by value and outlive the call to Gradient.
    return [=](const RECT& box) {
        auto f = std::make_unique<kepFillStyle>(type);
        for (const auto& [ratio, rgb] : stops) f->gradient->AddRecord(kepGradientRecord(ratio, Rgb(rgb)));
        FitFillStyleToRect(*f, box);
        // The fitted matrix has its scales on the diagonal. Moving ScaleY into the first skew
        // makes gradient x advance screen y by the box's height scale, while -ScaleX spreads
        // gradient y across the width. The translation stays, so the centre does not move.
        if (vertical) {
            const kepMatrix m = f->gradientMatrix;
            // The gradient's axis turned a quarter: its x runs down the box.
            f->gradientMatrix = kepMatrix(0, 0, m.ScaleY, -m.ScaleX, m.TranslateX, m.TranslateY);
        }
        return f;
    };
}
// Ratios run from 0 to 255, so the two colours sit at the very ends of the gradient.
Fill Linear(uint32_t from, uint32_t to, bool vertical = false) {
    return Gradient(kepFillLinearGradient, {{0, from}, {255, to}}, vertical);
}
Fill Radial(uint32_t inner, uint32_t outer) { return Gradient(kepFillRadialGradient, {{0, inner}, {255, outer}}); }

// A default Line has width 0, for which LineStyle returns null, so shapes built without a line
// argument get no outline.
struct Line {
    double width = 0;  // pixels; 0: none
    uint32_t rgb = 0;
};

using Effect = std::unique_ptr<kepFilterEntry>;
using Effects = std::vector<Effect>;

// Converts to 16.16 fixed point, as the filter fields expect: 1.5 becomes 98304. The magnitude
// must stay below 32768 to fit.
int32_t Fixed16(double v) { return int32_t(std::lround(v * 65536.0)); }

// The top byte of argb is the alpha, so 0x50000000 is black at 80 of 255. The angle is turned into
// radians before the fixed-point step (45 degrees gives 51472), and strength is 8.8 fixed point,
// where 1 is 256.
Effect Shadow(uint32_t argb, double distance, double blur, double angleDegrees = 45, double strength = 1) {
    CSWFFilterShadow s;
    s.color = argb;
    s.distance = Fixed16(distance);
    s.blurX = s.blurY = Fixed16(blur);
    s.angle = Fixed16(angleDegrees * kPi / 180);
    s.strength = int16_t(std::lround(strength * 256));
    return std::make_unique<kepFilterEntry>(s, 0);
}

// Strength uses the same 8.8 form as in Shadow: 1.4 is stored as 358. Both blur directions get the
// same value, so the glow spreads evenly.
Effect Glow(uint32_t argb, double blur, double strength = 1) {
    CSWFFilterGlow g;
    g.color = argb;
    g.blurX = g.blurY = Fixed16(blur);
    g.strength = int16_t(std::lround(strength * 256));
    return std::make_unique<kepFilterEntry>(g, 0);
}

// The colours are fixed: a white highlight at alpha 192 and a black shadow at alpha 160. Fields
// not set here keep the values the filter is constructed with.
Effect Bevel(double distance, double blur) {
    CSWFFilterBevel b;
    b.highlightColor = 0xC0FFFFFF;
    b.shadowColor = 0xA0000000;
    b.distance = Fixed16(distance);
    b.blurX = b.blurY = Fixed16(blur);
    return std::make_unique<kepFilterEntry>(b, 0);
}

// Effects own their entries through unique_ptr, and an initializer list would have to copy them.
// So the arguments are moved in one by one, which keeps the order they are written in.
template <typename... E>
Effects With(E... effects) {
    Effects out;
    (out.push_back(std::move(effects)), ...);
    return out;
}

// ---- shapes (pixels, about the shape's own centre) ----

struct Outline {
    // Owned here until Place moves it into a movie clip object, so an Outline can be placed only
    // once.
    std::unique_ptr<kepShape> shape;
    // The box that fills are fitted to. It is taken from the geometry alone and leaves out the
    // line's width.
    RECT box{};  // twips
};

// Returns null for a width of zero or less, which callers read as no line. A width of 3 pixels
// becomes 60 twips.
std::unique_ptr<kepLineStyle> LineStyle(const Line& line) {
    return line.width > 0 ? std::make_unique<kepLineStyle>(uint32_t(T(line.width)), Rgb(line.rgb)) : nullptr;
}

// Centres the box on the origin, so that the position given to Place is the middle of the shape. T
// rounds both signs alike, which keeps the two halves equal.
RECT Box(double w, double h) { return RECT{T(-w / 2), T(-h / 2), T(w / 2), T(h / 2)}; }

// An empty fill gives a null style, so only the line is drawn. The box is set first because the
// fill is fitted to it.
Outline Rect(double w, double h, const Fill& fill, Line line = {}) {
    Outline o{std::make_unique<kepShape>(), Box(w, h)};
    o.shape->MakeRect(o.box, fill ? fill(o.box) : nullptr, LineStyle(line));
    return o;
}

Outline Oval(double w, double h, const Fill& fill, Line line = {}) {
    Outline o{std::make_unique<kepShape>(), Box(w, h)};
    o.shape->MakeOval(o.box, fill ? fill(o.box) : nullptr, LineStyle(line));
    return o;
}

// Builds the outline from records, so the styles must be added first to get the indexes the
// records refer to. A radius of half the height gives a pill, as in RoundRect(200, 60, 30).
Outline RoundRect(double w, double h, double radius, const Fill& fill, Line line = {}) {
    Outline o{std::make_unique<kepShape>(), Box(w, h)};
    const std::array<POINT, 20> points =
        MakeRoundRectPoints(POINT{o.box.left, o.box.top}, POINT{o.box.right, o.box.bottom}, T(radius));
    // Index 0 stands for no style and remains when the fill is empty or the line has no width.
    uint16_t fillIndex = 0, lineIndex = 0;
    if (fill) fillIndex = uint16_t(o.shape->AddFillStyle(fill(o.box)));
    if (auto style = LineStyle(line)) lineIndex = uint16_t(o.shape->AddLineStyle(std::move(style)));
    o.shape->SetRecords(MakeRoundRectRecords(points, fillIndex, lineIndex), true);
    return o;
}

// Starts from the first point, so the list must not be empty. For Path the list includes curve
// control points, so the box holds the curve but can be larger: the leaf in GreenLeaf has controls
// at x = -75 and 75 while its edge reaches only about 37.
RECT BoxOf(const std::vector<POINT>& points) {
    RECT r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const POINT& p : points) {
        r.left = std::min(r.left, p.x), r.right = std::max(r.right, p.x);
        r.top = std::min(r.top, p.y), r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

// A polygon of pixel points.
Outline Polygon(const std::vector<std::pair<double, double>>& pixels, const Fill& fill, Line line = {}) {
    // Points are converted to twips but not recentred. Polygons drawn in one coordinate system
    // therefore line up when placed at the same position.
    std::vector<POINT> points;
    for (const auto& [x, y] : pixels) points.push_back(POINT{T(x), T(y)});
    Outline o{std::make_unique<kepShape>(), BoxOf(points)};
    o.shape->MakePolygon(points.data(), int32_t(points.size()), fill ? fill(o.box) : nullptr, LineStyle(line));
    return o;
}

// Without a turn the first corner points straight up. For six corners and radius 70 the points
// begin (0, -70), (60.6, -35), so the box is narrower than it is high.
Outline Regular(int corners, double radius, const Fill& fill, double turnDegrees = 0, Line line = {}) {
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < corners; ++i) {
        const double a = (turnDegrees - 90) * kPi / 180 + 2 * kPi * i / corners;
        p.emplace_back(radius * std::cos(a), radius * std::sin(a));
    }
    return Polygon(p, fill, line);
}

Outline Star(int spikes, double outer, double inner, const Fill& fill, Line line = {}) {
    // Both reference points lie straight above the centre, so the star stands upright with a spike
    // at the top.
    const TStarRings rings = MakeStarPoints(spikes, POINT{0, 0}, POINT{0, T(-outer)}, POINT{0, T(-inner)});
    // The joined list serves only to find the box. MakeStar takes the rings apart but receives one
    // count, so both must have the same length.
    std::vector<POINT> all(rings.a.begin(), rings.a.end());
    all.insert(all.end(), rings.b.begin(), rings.b.end());
    Outline o{std::make_unique<kepShape>(), BoxOf(all)};
    o.shape->MakeStar(rings.a.data(), rings.b.data(), int32_t(rings.a.size()), fill ? fill(o.box) : nullptr,
                      LineStyle(line));
    return o;
}

// A closed outline of straight and curved pieces (pixels): "M x y" starts, "L x y" draws a line,
// "Q cx cy x y" a curve; the path closes back to its start.
struct PathStep {
    char op;
    // For M and L, a and b are the point itself. For Q they are the control point, and c and d are
    // the end.
    double a, b, c = 0, d = 0;
};
Outline Path(const std::vector<PathStep>& steps, const Fill& fill, Line line = {}) {
    // This first pass collects the points for the box, which has to be known before the fill can
    // be made.
    std::vector<POINT> points;
    for (const PathStep& s : steps) {
        points.push_back(POINT{T(s.a), T(s.b)});
        if (s.op == 'Q') points.push_back(POINT{T(s.c), T(s.d)});
    }
    Outline o{std::make_unique<kepShape>(), BoxOf(points)};
    uint16_t fillIndex = 0, lineIndex = 0;
    if (fill) fillIndex = uint16_t(o.shape->AddFillStyle(fill(o.box)));
    if (auto style = LineStyle(line)) lineIndex = uint16_t(o.shape->AddLineStyle(std::move(style)));
    // The first record moves to the start and selects styles. A style flag is set only when its
    // index is not 0, so an unfilled path carries no fill change.
    uint32_t flags = kStyleMoveTo;
    if (fillIndex != 0) flags |= kStyleFill0;
    if (lineIndex != 0) flags |= kStyleLine;
    std::vector<kepShapeRecord> records;
    POINT at{T(steps[0].a), T(steps[0].b)};
    const POINT start = at;
    records.push_back(kepShapeRecord::StyleChange(flags, fillIndex, 0, lineIndex, at.x, at.y));
    // The first step is taken as the start whatever its op. After it, any op other than Q is drawn
    // as a straight line, so a second M would not lift the pen.
    for (size_t i = 1; i < steps.size(); ++i) {
        const PathStep& s = steps[i];
        if (s.op == 'Q') {
            const POINT c{T(s.a), T(s.b)}, e{T(s.c), T(s.d)};
            // The control point is relative to the current point and the end is relative to the
            // control point. In GreenLeaf, going from (0, 1400) by (-1500, 200) to (0, -1500) in
            // twips gives (-1500, -1200) and (1500, -1700).
            records.push_back(kepShapeRecord::Curve(c.x - at.x, c.y - at.y, e.x - c.x, e.y - c.y));
            at = e;
        } else {
            const POINT e{T(s.a), T(s.b)};
            records.push_back(kepShapeRecord::Straight(e.x - at.x, e.y - at.y));
            at = e;
        }
    }
    // Adds the closing edge only when the path has not come back by itself. Rounded absolute
    // points are compared, so no error builds up along the way. Thunder's shield ends at (-70,
    // -55) and gets an edge of (1400, -500) twips to its top.
    if (at.x != start.x || at.y != start.y) records.push_back(kepShapeRecord::Straight(start.x - at.x, start.y - at.y));
    o.shape->SetRecords(records, true);
    return o;
}

// ---- the document ----

class Logo {
public:
    // Sets up a scene with one layer, which Key relies on as layers[0]. The layer gets its name
    // from the scene before it is moved in, since the local pointer is empty afterwards. The fonts
    // are held by reference and must outlive the logo.
    Logo(CPlindoriaApp& fonts, uint32_t stage, int32_t width = 550, int32_t height = 400) : m_fonts(fonts) {
        m_settings.canvasWidth = width;
        m_settings.canvasHeight = height;
        m_settings.background = ColorRef(stage);
        auto layer = std::make_unique<kepLayer>(std::string(), 1);
        m_settings.scene->NewLayerName(layer->name);
        m_settings.scene->AddLayer(std::move(layer));
    }

    // Places a shape clip with its centre at (x, y) pixels, as the drawing tools leave one.
    kepCharacterKey* Place(Outline outline, double x, double y, Effects effects = {}, double turnDegrees = 0) {
        // The shape moves into a new object, and the object into the library, which keeps it. The
        // returned raw pointer is what the key refers to, so the symbol must be in the library
        // before Key is called.
        auto object = std::make_unique<kepMCObj>(std::move(outline.shape));
        std::string name;
        m_library.NewSymbolName(name, true);
        object->name = name;
        kepMCObj* clip = m_library.Add(std::move(object));
        return Key(clip, x, y, std::move(effects), turnDegrees);
    }

    // The catalogue fills this by position, so the field order is part of its use: face, size,
    // colour, bold, italic, spacing. The face is a borrowed pointer and must stay valid during the
    // call to Text.
    struct TextStyle {
        const char16_t* face = u"Liberation Sans";
        double size = 40;  // pixels
        uint32_t rgb = 0x202020;
        bool bold = false;
        bool italic = false;
        double spacing = 0;  // pixels after each character
    };
    // A one-line text centred on (x, y) pixels; an arc bends it (parameter 1 ... 100, 0: none).
    kepCharacterKey* Text(const std::u16string& content, const TextStyle& style, double x, double y,
                          Effects effects = {}, int32_t arc = 0) {
        // The font goes into the library before the text that names it.
        if (m_fonts.LoadFontInto(&m_library, style.face, style.bold, style.italic) == nullptr)
            m_library.GetFont(style.face, style.bold, style.italic);
        kepText* text = m_library.Add(std::make_unique<kepText>());
        std::string name;
        m_library.NewSymbolName(name, true);
        text->name = name;
        // The run wants twips and a COLORREF: 54 pixels become 1080, and 0x1F3A68 becomes
        // 0x683A1F.
        TECharFormat format;
        format.face = style.face;
        format.size = T(style.size);
        format.color = uint32_t(ColorRef(style.rgb));
        format.bold = style.bold ? 1 : 0;
        format.italic = style.italic ? 1 : 0;
        format.spacing = T(style.spacing);
        // The paragraph is tied to this text's own editor, and the run has to be in it before the
        // layout is worked out.
        text->paragraphs.push_back(std::make_unique<CParagraph>(&text->GetEditor(), 1, 0, 0, 0, 0, 0));
        text->paragraphs.back()->AppendRun(std::make_unique<TERun>(format, content));
        text->UpdateLayout();
        const RECT r = text->layoutRect;
        // Keeps the size of the laid-out text but moves its corner to the origin, leaving the
        // position to the matrix. The three rectangles are set alike before the records are
        // rebuilt.
        const RECT moved{0, 0, r.right - r.left, r.bottom - r.top};
        text->layoutRect = moved;
        text->storedRegion = moved;
        text->bounds = moved;
        text->UpdateRecords();
        // The text draws with its fill (the run colour is what the text tools show).
        text->SetFillStyle(Solid(style.rgb)(moved).get());
        // The effect is created first because the parameter belongs to it. The clip is rebuilt
        // last, when the text has the finished effect.
        if (arc != 0) {
            auto holder = std::make_unique<kepTextTrans>();
            holder->SetEffect(CreateTextEffect(kTextEffectArc));
            holder->effect->parameter = arc;
            text->SetTextTrans(holder.get());
            text->RebuildEffectClip();
        }
        // Bounds are read only now, after any arc, and their centre is moved onto (x, y). Bounds
        // of 4000 by 1200 twips from the origin, centred on (275, 250), give a translation of
        // (5500 - 2000, 5000 - 600) = (3500, 4400).
        RECT shown = text->bounds;
        const double w = double(shown.right) - shown.left, h = double(shown.bottom) - shown.top;
        text->textMatrix = kepMatrix(1, 1, 0, 0, int32_t(T(x) - shown.left - w / 2), int32_t(T(y) - shown.top - h / 2));
        // Passes the text's own matrix as the exact one, so key and text agree; the zeros for
        // position and turn are then not used.
        return Key(text, 0, 0, std::move(effects), 0, &text->textMatrix);
    }

    // The document is built up in memory first, and the result tells whether writing it to the
    // path succeeded.
    bool Save(const std::string& path) {
        oBinStream out;
        WriteDocumentFile(out, m_settings, m_library);
        return SaveStreamToFile(out, path);
    }

private:
    kepCharacterKey* Key(kepObj* object, double x, double y, Effects effects, double turnDegrees,
                         const kepMatrix* exact = nullptr) {
        // A positive angle turns clockwise on screen, because y grows downwards. With -25 degrees,
        // a tip at (0, -75) moves to about (-32, -68), so the shape leans left.
        const double a = turnDegrees * kPi / 180;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        const kepMatrix m = exact ? *exact : kepMatrix(c, c, s, -s, T(x), T(y));
        // All instances go into the first clip of the layer made by the constructor.
        kepFrameClip& frame = *m_settings.scene->layers[0]->clips[0];
        kepCharacterKey* key = frame.AddInstance(object, m, kepCxform(), 0, nullptr);
        // The effects keep the order given to With; the entries are moved, as the key takes them
        // over.
        for (Effect& e : effects) key->filterEntries.push_back(std::move(e));
        return key;
    }

    CPlindoriaApp& m_fonts;
    DocSettings m_settings;
    kepLibrary m_library;
};

using Style = Logo::TextStyle;

// Entries that leave out the stage get white. Category and name together form the file path, so a
// pair must not occur twice.
struct Template {
    const char* category;  // the folder: a numbering prefix orders the categories
    const char* name;
    std::function<void(Logo&)> build;
    uint32_t stage = 0xFFFFFF;
};

// ---- the catalogue ----

void Summit(Logo& l) {
    l.Place(RoundRect(120, 120, 22, Linear(0x1F3A68, 0x2E5C9A, true)), 275, 130, With(Shadow(0x50000000, 4, 6)));
    // The mountain and its lighter cap share the peak (-12, -25) and the same centre, so the cap
    // stays on the summit. Move both together.
    l.Place(Polygon({{-45, 30}, {-12, -25}, {5, 2}, {18, -14}, {45, 30}}, Solid(0xFFFFFF)), 275, 138);
    l.Place(Polygon({{-12, -25}, {-3, -10}, {-12, -4}, {-20, -11}}, Solid(0x9CC3F0)), 275, 138);
    l.Text(u"SUMMIT", Style{u"Liberation Sans", 54, 0x1F3A68, true, false, 6}, 275, 250);
    l.Text(u"PARTNERS", Style{u"Liberation Sans", 20, 0x7A8797, false, false, 9}, 275, 300);
}

void Apex(Logo& l) {
    const uint32_t tops[] = {0x5FB3F0, 0x3D8FDB, 0x1F6BC0};
    // The bars are 50, 85 and 120 pixels high. Subtracting half the height from 190 puts every
    // foot on the same line.
    for (int i = 0; i < 3; ++i) {
        const double h = 50 + 35 * i;
        l.Place(Rect(34, h, Linear(tops[i], 0x123F73, true)), 220 + 46 * i, 190 - h / 2);
    }
    l.Place(Path({{'M', -70, 20}, {'Q', 0, 10, 70, -40}, {'L', 74, -33}, {'Q', 4, 20, -70, 27}}, Solid(0xF2A33A)),
            270, 110);
    l.Text(u"Apex Consulting", Style{u"DejaVu Serif", 40, 0x1B2B44, true}, 275, 250);
    l.Text(u"STRATEGY  \u00B7  GROWTH  \u00B7  RESULTS", Style{u"Liberation Sans", 15, 0x8A94A3, false, false, 2}, 275,
           295);
}

void Northwind(Logo& l) {
    l.Place(Oval(130, 130, Radial(0xFFE18A, 0xC8901E)), 140, 200, With(Shadow(0x40000000, 3, 5)));
    l.Place(Oval(112, 112, nullptr, Line{3, 0xFFFFFF}), 140, 200);
    l.Place(Star(4, 52, 12, Solid(0x1E2F4D)), 140, 200, {}, 0);
    // The smaller star is turned by 45 degrees so that its spikes fall between those of the larger
    // one.
    l.Place(Star(4, 30, 8, Solid(0xFFFFFF)), 140, 200, {}, 45);
    l.Text(u"NORTHWIND", Style{u"Liberation Sans", 44, 0x1E2F4D, true, false, 2}, 355, 182);
    l.Text(u"Finance & Trust", Style{u"DejaVu Serif", 22, 0xB07C16, false, true}, 355, 228);
}

void BrightIdeas(Logo& l) {
    l.Place(Oval(100, 100, Radial(0xFFF6B0, 0xFFC21A)), 275, 115, With(Glow(0xC0FFD84A, 18, 1.4)));
    l.Place(RoundRect(44, 34, 6, Linear(0x9AA3AE, 0x5D6670, true)), 275, 178);
    // Steps round the bulb in 45-degree turns from the top, each ray turned to point outwards. For
    // i = 1 the centre is at about (330, 60). At radius 78 a ray of 22 pixels runs from 67 to 89,
    // clear of the bulb's radius of 50.
    for (int i = 0; i < 8; ++i) {
        const double a = (i * 45 - 90) * kPi / 180;
        if (i == 2 || i == 6) continue;  // no rays along the socket's sides
        l.Place(RoundRect(6, 22, 3, Solid(0xFFB400)), 275 + 78 * std::cos(a), 115 + 78 * std::sin(a), {}, i * 45);
    }
    l.Text(u"Bright Ideas", Style{u"Liberation Sans", 50, 0x333A44, true}, 275, 262);
    l.Text(u"creative studio", Style{u"DejaVu Serif", 22, 0xE39B00, false, true}, 275, 310);
}

void Thunder(Logo& l) {
    l.Place(Path({{'M', 0, -80}, {'L', 70, -55}, {'Q', 75, 40, 0, 85}, {'Q', -75, 40, -70, -55}},
                 Linear(0xE23A3A, 0x8E1111, true), Line{5, 0xFFFFFF}),
            275, 150, With(Bevel(3, 4), Shadow(0x60000000, 5, 6)));
    l.Place(Polygon({{8, -48}, {-22, 6}, {-2, 6}, {-10, 48}, {24, -10}, {3, -10}}, Solid(0xFFD23F)), 275, 150);
    l.Text(u"THUNDER FC", Style{u"Liberation Sans", 48, 0x8E1111, true, true, 3}, 275, 290,
           With(Shadow(0x40000000, 3, 3)));
    l.Text(u"EST. 1998", Style{u"Liberation Sans", 18, 0x555555, true, false, 6}, 275, 335);
}

void Eagles(Logo& l) {
    l.Place(Oval(250, 250, Radial(0x2F6FB8, 0x123C6E)), 275, 200, With(Shadow(0x50000000, 4, 6)));
    l.Place(Oval(230, 230, nullptr, Line{3, 0xF5C542}), 275, 200);
    l.Place(Star(5, 46, 19, Solid(0xF5C542)), 275, 200);
    // The empty effects argument is there only to reach the arc, which bends this line.
    l.Text(u"RIVERSIDE EAGLES", Style{u"Liberation Sans", 17, 0xFFFFFF, true, false, 1}, 275, 140, {}, 45);
    l.Text(u"SPORTS CLUB", Style{u"Liberation Sans", 18, 0xF5C542, true, false, 4}, 275, 262);
}

void Racing(Logo& l) {
    // The stripes get shorter by 20 and shift right by 12 pixels each. Their left ends step in by
    // 22, while their right ends stay within 4 pixels of each other.
    for (int i = 0; i < 3; ++i) {
        const double y = 150 + 22 * i, len = 110 - 20 * i;
        l.Place(Polygon({{-len / 2 + 12, -7}, {len / 2 + 12, -7}, {len / 2 - 12, 7}, {-len / 2 - 12, 7}},
                        Linear(0xFF7A00, 0xFFC400)),
                95 + 12 * i, y);
    }
    l.Text(u"VELOCITY", Style{u"Liberation Sans", 62, 0x111827, true, true}, 335, 172, With(Shadow(0x55000000, 4, 4)));
    l.Text(u"RACING TEAM", Style{u"Liberation Sans", 20, 0xFF7A00, true, true, 8}, 350, 228);
}

void Champions(Logo& l) {
    // One recipe for cup and stem. Each call fits the gradient to that shape's own box, so both
    // run through the full colour range.
    const Fill gold = Linear(0xFFE27A, 0xC9921A);
    l.Place(Path({{'M', -50, -45}, {'L', 50, -45}, {'Q', 50, 30, 0, 35}, {'Q', -50, 30, -50, -45}}, gold), 275, 120,
            With(Bevel(2, 3)));
    l.Place(Oval(110, 70, nullptr, Line{8, 0xD9A52B}), 275, 110);
    // The stem spans 153 to 187, overlapping the cup's bottom at 155 and the base's top at 186 so
    // that no gap shows.
    l.Place(Rect(16, 34, gold), 275, 170);
    l.Place(RoundRect(74, 18, 4, Linear(0x7B4A12, 0x4B2C08, true)), 275, 195);
    l.Place(Star(5, 14, 6, Solid(0xFFFFFF)), 275, 108);
    l.Text(u"CHAMPIONS", Style{u"DejaVu Serif", 46, 0x4B2C08, true, false, 3}, 275, 265);
    l.Text(u"LEAGUE  2026", Style{u"Liberation Sans", 18, 0xC9921A, true, false, 6}, 275, 310);
}

void PixelLabs(Logo& l) {
    const uint32_t colours[9] = {0xFF5F6D, 0xFFA35C, 0xFFD65C, 0xC65CFF, 0xFFFFFF, 0x5CE1A0,
                                 0x5C8DFF, 0x5CC8FF, 0x3FD0C9};
    // Column is i % 3 and row is i / 3; a step of 36 with 30-pixel tiles leaves gaps of 6. The
    // middle tile is skipped, and its colour entry keeps the later indexes in step.
    for (int i = 0; i < 9; ++i) {
        if (i == 4) continue;
        l.Place(RoundRect(30, 30, 7, Solid(colours[i])), 110 + 36 * (i % 3), 164 + 36 * (i / 3));
    }
    l.Text(u"pixel", Style{u"DejaVu Sans", 56, 0xFFFFFF, true}, 330, 180);
    l.Text(u"LABS", Style{u"DejaVu Sans", 24, 0x8FA3BF, false, false, 10}, 330, 232);
}

void CloudNet(Logo& l) {
    const Fill sky = Linear(0x6EC6FF, 0x1E88E5, true);
    l.Place(Oval(90, 90, sky), 240, 125);
    l.Place(Oval(120, 120, sky), 300, 110);
    l.Place(Oval(80, 80, sky), 355, 135);
    l.Place(RoundRect(200, 60, 30, Linear(0x4FB0F5, 0x1E88E5, true)), 298, 150);
    // The dots sit at 262, 298 and 334, and the bar from 258 to 338 joins them into one line.
    for (int i = 0; i < 3; ++i) l.Place(Oval(14, 14, Solid(0xFFFFFF)), 262 + 36 * i, 150);
    l.Place(Rect(80, 3, Solid(0xFFFFFF)), 298, 150);
    l.Text(u"CloudNet", Style{u"DejaVu Sans", 50, 0x0D47A1, true}, 275, 255);
    l.Text(u"secure hosting", Style{u"DejaVu Sans", 20, 0x5C7080, false, false, 3}, 275, 300);
}

void Hexacore(Logo& l) {
    l.Place(Regular(6, 70, Linear(0x00E5FF, 0x2962FF, true), 0), 275, 140, With(Glow(0xB000E5FF, 20, 1.2)));
    // This fill equals the stage colour given in the catalogue, so the hexagon looks like a hole
    // in the larger one. Change both together.
    l.Place(Regular(6, 44, Solid(0x0B1021), 0), 275, 140);
    l.Place(Regular(6, 22, Linear(0x00E5FF, 0x2962FF), 0), 275, 140);
    l.Text(u"HEXACORE", Style{u"DejaVu Sans Mono", 46, 0xE8F1FF, true, false, 4}, 275, 272,
           With(Glow(0x8000B8FF, 8, 1)));
    l.Text(u"computing systems", Style{u"DejaVu Sans Mono", 18, 0x6F87B5}, 275, 315);
}

void Circuit(Logo& l) {
    // These are the same corners as in the two traces below, about the same centre. The nodes are
    // placed after the traces to cover the joints, so a moved corner has to change in each list
    // that has it.
    const std::pair<double, double> nodes[] = {{-60, -40}, {0, -60}, {60, -30}, {-40, 40}, {40, 50}};
    const Line trace{4, 0x26A69A};
    l.Place(Path({{'M', -60, -40}, {'L', 0, -60}, {'L', 60, -30}, {'L', 40, 50}, {'L', -40, 40}}, nullptr, trace),
            275, 140);
    l.Place(Polygon({{0, -60}, {-40, 40}, {40, 50}}, nullptr, trace), 275, 140);
    for (const auto& [x, y] : nodes) l.Place(Oval(22, 22, Radial(0xB2FFF4, 0x00897B), Line{3, 0xFFFFFF}), 275 + x, 140 + y);
    l.Text(u"circuit", Style{u"DejaVu Sans", 54, 0x004D40, true}, 275, 265);
    l.Text(u"SMART ELECTRONICS", Style{u"DejaVu Sans", 16, 0x26A69A, false, false, 5}, 275, 310);
}

void GreenLeaf(Logo& l) {
    l.Place(Path({{'M', 0, 70}, {'Q', -75, 10, 0, -75}, {'Q', 75, 10, 0, 70}}, Linear(0x9BE15D, 0x2E8B3A, true)), 275,
            130, With(Shadow(0x30000000, 3, 5)), -25);
    // The vein has the leaf's centre and turn, which keeps it along the leaf's axis.
    l.Place(Path({{'M', -2, 60}, {'Q', -6, 0, 0, -60}, {'Q', 3, 0, 2, 60}}, Solid(0xE8F8D8)), 275, 130, {}, -25);
    l.Text(u"Green Leaf", Style{u"DejaVu Serif", 52, 0x2E6B30, true}, 275, 262);
    l.Text(u"ORGANIC GARDENS", Style{u"Liberation Sans", 18, 0x7FAF5A, true, false, 6}, 275, 310);
}

void Sunrise(Logo& l) {
    l.Place(Star(16, 95, 66, Solid(0xFFB74D)), 275, 175);
    l.Place(Oval(120, 120, Radial(0xFFF59D, 0xFF8F00)), 275, 175);
    l.Place(Rect(300, 90, Solid(0xFFF8EE)), 275, 245);  // the horizon hides the sun's lower half
    // The lower edge repeats the upper one 16 pixels further down, control points included, and
    // runs back from right to left. The band so keeps an even height, and the path closes itself
    // at the left end.
    l.Place(Path({{'M', -150, -8}, {'Q', -75, -24, 0, -8}, {'Q', 75, 8, 150, -8}, {'L', 150, 8}, {'Q', 75, 24, 0, 8},
                  {'Q', -75, -8, -150, 8}},
                 Linear(0x4FC3F7, 0x0277BD)),
            275, 208);
    l.Text(u"SUNRISE", Style{u"Liberation Sans", 48, 0xE65100, true, false, 8}, 275, 262);
    l.Text(u"yoga & wellness", Style{u"DejaVu Serif", 22, 0x8D6E63, false, true}, 275, 308);
}

void BlueWave(Logo& l) {
    l.Place(Oval(160, 160, Linear(0xE1F5FE, 0xB3E5FC, true)), 275, 140);
    l.Place(Path({{'M', -80, 10}, {'Q', -40, -60, 10, -20}, {'Q', -20, -30, -30, 0}, {'Q', 20, 30, 80, 10}, {'L', 80, 40},
                  {'L', -80, 40}},
                 Linear(0x29B6F6, 0x01579B, true)),
            275, 160);
    l.Text(u"Blue Wave", Style{u"DejaVu Sans", 52, 0x01579B, true}, 275, 272);
    l.Text(u"SURF SCHOOL", Style{u"DejaVu Sans", 18, 0x29B6F6, true, false, 8}, 275, 318);
}

void PineForest(Logo& l) {
    const struct {
        double x, scale;
        uint32_t top, bottom;
    } trees[] = {{-60, 0.75, 0x66BB6A, 0x2E7D32}, {60, 0.75, 0x66BB6A, 0x2E7D32}, {0, 1.0, 0x43A047, 0x1B5E20}};
    // The side trees come first and the large one last, in front of them. Subtracting half the
    // trunk's height puts each foot at 185, and the crown starts 20 * s above that, overlapping
    // the top of the trunk by 4 * s.
    for (const auto& t : trees) {
        const double s = t.scale;
        l.Place(Rect(12 * s, 24 * s, Solid(0x6D4C41)), 275 + t.x, 185 - 12 * s);
        l.Place(Polygon({{0, -110 * s}, {42 * s, -40 * s}, {24 * s, -40 * s}, {52 * s, 0}, {-52 * s, 0}, {-24 * s, -40 * s},
                         {-42 * s, -40 * s}},
                        Linear(t.top, t.bottom, true)),
                275 + t.x, 185 - 20 * s);
    }
    l.Place(RoundRect(220, 10, 5, Solid(0x8D6E63)), 275, 188);
    l.Text(u"PINE FOREST", Style{u"DejaVu Serif", 44, 0x1B5E20, true, false, 3}, 275, 250);
    l.Text(u"camp & lodge", Style{u"DejaVu Serif", 22, 0x6D4C41, false, true}, 275, 295);
}

// The name is also the file name, and the category the folder. A dark stage needs light text
// colours in its build function, as in PixelLabs and Hexacore.
std::vector<Template> Catalogue() {
    return {
        {"01_Business", "Summit Partners", Summit},
        {"01_Business", "Apex Consulting", Apex, 0xF7F9FC},
        {"01_Business", "Northwind Finance", Northwind},
        {"01_Business", "Bright Ideas", BrightIdeas, 0xFFFDF5},
        {"02_Sports", "Thunder FC", Thunder},
        {"02_Sports", "Riverside Eagles", Eagles, 0xF2F5FA},
        {"02_Sports", "Velocity Racing", Racing},
        {"02_Sports", "Champions League", Champions, 0xFFFBEF},
        {"03_Technology", "Pixel Labs", PixelLabs, 0x1E2433},
        {"03_Technology", "CloudNet", CloudNet},
        {"03_Technology", "Hexacore", Hexacore, 0x0B1021},
        {"03_Technology", "Circuit", Circuit, 0xF1FAF8},
        {"04_Nature", "Green Leaf", GreenLeaf, 0xFAFFF5},
        {"04_Nature", "Sunrise", Sunrise, 0xFFF8EE},
        {"04_Nature", "Blue Wave", BlueWave},
        {"04_Nature", "Pine Forest", PineForest, 0xF5F1EA},
    };
}

}  // namespace

int main(int argc, char** argv) {
    RegisterEngine();
    if (argc != 2) {
        std::fprintf(stderr, "usage: mktemplates PROGRAM_FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const std::string folder = argv[1];
    const fs::path made = fs::path(folder) / "Templates.new", shipped = fs::path(folder) / "Templates";
    std::error_code ec;
    // Clears what an earlier run may have left, so that no old template ends up in the new set.
    fs::remove_all(made, ec);
    // The shipped fonts beside the program.
    SetAppFolder(folder);
    // The folder has to be set before the scan. This object serves all logos and so lives outside
    // the loop.
    CPlindoriaApp fonts;
    fonts.ScanFontFolder();
    int status = 0;
    for (const Template& t : Catalogue()) {
        const fs::path category = made / t.category;
        fs::create_directories(category, ec);
        // Each template gets a fresh document and library; only the fonts are shared.
        Logo logo(fonts, t.stage);
        t.build(logo);
        const std::string path = (category / (std::string(t.name) + ".pdz")).string();
        // If the folder could not be made, ec is set and no save is tried. One failure ends the
        // loop.
        if (ec || !logo.Save(path)) {
            std::fprintf(stderr, "mktemplates: cannot write %s\n", path.c_str());
            status = 1;
            break;
        }
    }
    // Runs after success and failure alike, so it stands before the return.
    fonts.ExitInstance();
    // On failure the program stops before touching the shipped folder, which keeps its former
    // templates. The partly filled new folder stays until the next run clears it.
    if (status != 0) return status;
    // The old folder has to go first, because a rename onto a folder with content fails. A missing
    // one is no error, so a first run works too.
    fs::remove_all(shipped, ec);
    if (!ec) fs::rename(made, shipped, ec);
    // Covers both steps, since the rename is skipped when the removal has failed. The complete new
    // set is then still in Templates.new.
    if (ec) {
        std::fprintf(stderr, "mktemplates: cannot replace %s: %s\n", shipped.string().c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
