/*
 * Draws the pictures shown in the effect cells. EffectCellSample looks at the cell's dynamic type,
 * turns its values into a fill, a line style or a filter entry, and hands these to RenderSample,
 * which builds a small symbol from local objects and has the thumbnail renderer rasterise it.
 * EffectCellFrame pads that sample and paints the strike and the hot or selected frame over it.
 * The bare samples stay in a static map shared by the callers; the decoration is painted afresh at
 * each call.
 */
#include "panels/ui/effectpictures.h"

#include <QPainter>

#include <map>
#include <memory>
#include <tuple>

#include "app/base/ui/panecolors.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "panels/effectpresets.h"
#include "render/objects.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

constexpr uint32_t kSampleColor = 0xFF3F8FD8;  // packed: a mid blue
// Side of the sample square: 1000 twips, which is 50 pixels at 20 twips to the pixel.
constexpr int32_t kSampleTwips = 1000;

// Red sits in the low byte, so 0x67452E gives red 0x2E, green 0x45 and blue 0x67. The top byte is
// dropped and the result is opaque.
QColor FromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Lowest byte first, alpha in the top byte: 0x00030201 gives the components 1, 2, 3 and alpha 0.
kepColor Unpack(uint32_t c)
{
    return kepColor(uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24));
}

std::unique_ptr<kepFillStyle> Solid(uint32_t c)
{
    auto f = std::make_unique<kepFillStyle>(kepFillSolid);
    f->color = Unpack(c);
    return f;
}

// The sample: a shape clip placed once in a symbol, the key carrying the filter; drawn by the
// renderer into the picture over the pane colour.
QImage RenderSample(std::unique_ptr<kepFillStyle> fill, std::unique_ptr<kepLineStyle> line,
                    std::unique_ptr<kepFilterEntry> filter, QSize size)
{
    const uint32_t background = CPaneColors::GetInstance().GetColor(0);
    auto shape = std::make_unique<kepShape>();
    shape->MakeRect(RECT{0, 0, kSampleTwips, kSampleTwips}, std::move(fill), std::move(line));
    kepMCObj inner(std::move(shape));
    kepMCObj outer(kepObjSymbol);
    outer.SetMovieClip(nullptr);
    kepMovieClip* clip = outer.GetMovieClip();
    kepFrameClip* frame = clip != nullptr && !clip->layers.empty() ? clip->layers[0]->GetFrameClip(0) : nullptr;
    // A margin around the square leaves room for shadows and glows.
    RECT area{-kSampleTwips / 2, -kSampleTwips / 2, kSampleTwips * 3 / 2, kSampleTwips * 3 / 2};
    // With no clip, an empty layer list or no frame, frame is null and the caller gets a plain
    // pane-coloured image instead of a sample.
    if (frame != nullptr) {
        kepCharacterKey* key = frame->AddInstance(&inner, kepMatrix(), kepCxform(), 0, nullptr);
        if (key != nullptr && filter) key->filterEntries.push_back(std::move(filter));
        // Two invisible corners fix the bounds, so every preset is drawn at one scale.
        auto corners = std::make_unique<kepShape>();
        // area runs from -500 to 1500 both ways, 2000 twips against the square's 1000, so the
        // square takes half the width and height of the bounds.
        corners->MakeRect(area, Solid(0x00000000), nullptr);
        kepMCObj frameObj(std::move(corners));
        frame->AddInstance(&frameObj, kepMatrix(), kepCxform(), 0, nullptr);
        RECT r{};
        outer.GetBounds(&r);
        const ObjectThumbnail t = CreateObjectThumbnail(RECT{0, 0, size.width(), size.height()}, &outer, background, false);
        // The keys point at the local objects: take them out before those go.
        frame->keys.clear();
        // A thumbnail of another size would be indexed wrongly by the loop below, so it is given
        // up for the plain background. Alpha is forced to 255 on each copied pixel.
        if (t.width == size.width() && t.height == size.height() && !t.pixels.empty()) {
            QImage image(size, QImage::Format_ARGB32);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    image.setPixel(x, y, t.pixels[size_t(y) * size_t(t.width) + size_t(x)] | 0xFF000000u);
            return image;
        }
    }
    QImage image(size, QImage::Format_ARGB32);
    image.fill(FromColorRef(background));
    return image;
}

// Gives null for a type without a case here, -1 included; RenderSample then draws the square
// without a filter. The type is stored after the switch, so it agrees with the class created.
std::unique_ptr<kepFilterEntry> FilterFor(int type)
{
    auto e = std::make_unique<kepFilterEntry>();
    switch (type) {
    case 0: e->filter = std::make_unique<CSWFFilterShadow>(); break;
    case 2: e->filter = std::make_unique<CSWFFilterGlow>(); break;
    case 3: e->filter = std::make_unique<CSWFFilterBevel>(); break;
    case 8: e->filter = std::make_unique<CSWFFilterReflection>(); break;
    default: return nullptr;
    }
    e->type = uint8_t(type);
    return e;
}

// The filter type a preset picture shows, by its image id.
int FilterTypeOfImage(int id)
{
    // The ranges do not overlap, so the order of the tests is free. An id between them, such as
    // 305, ends at -1.
    if (id >= 291 && id <= 300) return 3;
    if (id >= 307 && id <= 311) return 2;
    if (id >= 301 && id <= 304) return 8;
    if ((id >= 267 && id <= 276) || (id >= 333 && id <= 335)) return 0;
    return -1;
}

}  // namespace

QImage EffectCellSample(const EffectCell& cell, QSize size)
{
    // These two kinds have no effect to show and are settled before the casts, since they may be
    // objects of the same classes as the presets.
    if (cell.IsNoEffect() || cell.IsCustom()) return RenderSample(Solid(kSampleColor), nullptr, nullptr, size);
    if (const auto* f = dynamic_cast<const EffectFilterCell*>(&cell)) {
        auto entry = FilterFor(FilterTypeOfImage(cell.imageId));
        if (entry) {
            WriteEffectValues(*entry->filter, f->values, EffectRounding::Popup);
            // The written values carry no colours, so a glow gets a fixed one here and a bevel a
            // pair derived from the sample colour.
            if (auto* glow = dynamic_cast<CSWFFilterGlow*>(entry->filter.get())) glow->color = 0xFF40C8FF;
            if (auto* bevel = dynamic_cast<CSWFFilterBevel*>(entry->filter.get())) {
                const BevelColors c = DeriveBevelColors(kSampleColor);
                bevel->highlightColor = c.highlight;
                bevel->shadowColor = c.shadow;
            }
        }
        return RenderSample(Solid(kSampleColor), nullptr, std::move(entry), size);
    }
    if (const auto* r = dynamic_cast<const EffectReflectionCell*>(&cell)) {
        auto entry = FilterFor(8);
        // The static cast holds because FilterFor(8) creates exactly this class.
        WriteReflectionValues(static_cast<CSWFFilterReflection&>(*entry->filter), r->values);
        return RenderSample(Solid(kSampleColor), nullptr, std::move(entry), size);
    }
    if (const auto* w = dynamic_cast<const EffectWidthCell*>(&cell)) {
        const bool hollow = cell.imageId >= 321 && cell.imageId <= 323;
        // Pixels become twips (20 each) and are then drawn four times as wide: a width of 2 gives
        // 160 twips on the 1000-twip square.
        auto line = std::make_unique<kepLineStyle>(uint32_t(w->values.width) * 20u * 4u, Unpack(0xFF1F3F7F));
        line->fill = Solid(0xFF1F3F7F);
        return RenderSample(hollow ? Solid(0x00030201) : Solid(kSampleColor), std::move(line), nullptr, size);
    }
    if (const auto* g = dynamic_cast<const EffectGradientCell*>(&cell)) {
        auto fill = std::make_unique<kepFillStyle>(g->values.linear ? kepFillLinearGradient : kepFillRadialGradient);
        const uint32_t base = kSampleColor;
        // The presets' stops are made from the pop-up's colour; the picture uses the sample's.
        const std::vector<GradientPreset> presets = MakeGradientPresets(base);
        const GradientPreset* preset = nullptr;
        for (const GradientPreset& p : presets)
            if (p.imageId == cell.imageId) preset = &p;
        // When no preset has the cell's image id, the cell's own stops are used.
        for (const kepGradientRecord& stop : preset != nullptr ? preset->stops : g->values.stops)
            fill->gradient->AddRecord(stop);
        // A gradient square is 32768 twips wide, so this scale shrinks it to the sample's 1000.
        // The translation then moves its centre from the origin to 500, 500, the middle of the
        // square.
        fill->gradientMatrix.SetScaleSkewAt(float(kSampleTwips) / 32768.0f, float(kSampleTwips) / 32768.0f,
                                            float(g->values.angle), float(g->values.angle), 0, 0);
        fill->gradientMatrix.TranslateX = kSampleTwips / 2;
        fill->gradientMatrix.TranslateY = kSampleTwips / 2;
        return RenderSample(std::move(fill), nullptr, nullptr, size);
    }
    return RenderSample(Solid(kSampleColor), nullptr, nullptr, size);
}

QImage EffectCellFrame(const EffectCell& cell, int frame, QSize size)
{
    // One map serves all the pop-ups, so an image id must stand for the same preset in each of
    // them.
    static std::map<std::tuple<int, int, int>, QImage> cache;
    if (size.isEmpty()) return QImage();
    if (cell.IsCustom()) {
        QImage face(size, QImage::Format_ARGB32);
        face.fill(QColor(0xF4, 0xE8, 0xDC));
        QPainter p(&face);
        p.setPen(frame == 2 ? QColor(0x8A, 0x6A, 0x4A) : (frame == 1 ? QColor(0xE0, 0xB0, 0x70) : QColor(0xC9, 0xB4, 0xA0)));
        // A 1-pixel outline reaches one pixel past the given width and height, hence the minus
        // one.
        p.drawRect(0, 0, size.width() - 1, size.height() - 1);
        return face;
    }
    // A picture depends on the preset alone (the gradient presets are drawn in the sample colour,
    // whatever the pop-up's base colour), so it is kept by image id and size.
    const auto key = std::make_tuple(cell.imageId, size.width(), size.height());
    auto it = cache.find(key);
    // The sample is 4 pixels smaller each way than the cell: a 40 by 40 cell gets a 36 by 36
    // picture drawn at 2, 2. The key holds the full cell size.
    if (it == cache.end()) it = cache.emplace(key, EffectCellSample(cell, size - QSize(4, 4))).first;
    QImage out(size, QImage::Format_ARGB32);
    out.fill(FromColorRef(CPaneColors::GetInstance().GetColor(0)));
    QPainter p(&out);
    p.drawImage(2, 2, it->second);
    if (cell.IsNoEffect()) {
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
        p.drawLine(6, size.height() - 6, size.width() - 6, 6);
    }
    if (frame > 0) {
        // The pen is 2 wide and centred on the rectangle, so it fills just the 2-pixel margin
        // round the sample.
        p.setPen(QPen(frame == 2 ? QColor(0xD0, 0x80, 0x30) : QColor(0xF0, 0xC0, 0x80), 2));
        p.drawRect(1, 1, size.width() - 2, size.height() - 2);
    }
    return out;
}
