#pragma once
// Frames of filtered clips on a 550 x 400 stage, shared by the render and export tests and the
// filter benchmarks: a logo of nine squares of 120 px, one square of 450 px (each square with a
// drop shadow of blur 8 and a glow of blur 10, three passes each), and a hostile movie of sixteen
// squares of 60 px with 255 blurs each. Coordinates are stage pixels; the frame is drawn with the
// export's matrix (scale = picture width / 550).

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/shape.h"
#include "geometry/styles.h"
#include "swf/swffilter.h"
#include "timeline/charkey.h"
#include "timeline/mcobj.h"
#include "timeline/timeline.h"

namespace effect_docs {

inline constexpr int32_t kStageWidth = 550;
inline constexpr int32_t kStageHeight = 400;
inline constexpr uint32_t kSquareColour = 0xC85A28;  // blue 200, green 90, red 40 (the record's order)

struct Frame {
    std::vector<std::unique_ptr<kepMCObj>> clips;
    std::vector<std::unique_ptr<kepCharacterKey>> keys;
    kepCharacterList list;
    Frame() = default;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    ~Frame() {
        list.DeleteAll();
        for (auto& k : keys) k->SetObject(nullptr);
    }
};

// A clip of one solid width x height rectangle of stage pixels with its corner at the clip's
// origin.
inline kepCharacterKey& RectClip(Frame& frame, int32_t width, int32_t height) {
    RegisterTimelineTypes();
    auto shape = std::make_unique<kepShape>();
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(40, 90, 200, 255);
    shape->MakeRect(RECT{0, 0, width * 20, height * 20}, std::move(fill), nullptr);
    frame.clips.push_back(std::make_unique<kepMCObj>(std::move(shape)));
    frame.keys.push_back(std::make_unique<kepCharacterKey>());
    frame.keys.back()->SetObject(frame.clips.back().get());
    return *frame.keys.back();
}

// A clip of one solid square of `side` stage pixels with its corner at the clip's origin.
inline kepCharacterKey& SquareClip(Frame& frame, int32_t side) { return RectClip(frame, side, side); }

// The logo's two effects: a black drop shadow (blur 8, distance 4 at 45 degrees, 80 % alpha) and
// an orange glow (blur 10), three passes each.
inline std::vector<std::unique_ptr<CSWFFilter>> ShadowAndGlow() {
    std::vector<std::unique_ptr<CSWFFilter>> out;
    auto shadow = std::make_unique<CSWFFilterShadow>();
    shadow->color = 0xC8000000;
    shadow->blurX = shadow->blurY = 8 << 16;
    shadow->distance = 4 << 16;
    shadow->angle = 51472;  // 45 degrees, 16.16
    shadow->flags = 0x23;   // composite source, 3 passes
    out.push_back(std::move(shadow));
    auto glow = std::make_unique<CSWFFilterGlow>();
    glow->color = 0xFF00C8FF;  // red 255, green 200, blue 0
    glow->blurX = glow->blurY = 10 << 16;
    glow->flags = 0x23;
    out.push_back(std::move(glow));
    return out;
}

// The clip of `key` placed at (x, y) with the filters: a placement of its own (a key of its own,
// as each object placed on a document's stage has).
inline void Place(Frame& frame, kepCharacterKey& key, int32_t x, int32_t y,
                  std::vector<std::unique_ptr<CSWFFilter>> filters) {
    frame.keys.push_back(std::make_unique<kepCharacterKey>());
    frame.keys.back()->SetObject(key.GetObject());
    auto ch = std::make_unique<kepCharacter>(frame.keys.back().get(), kepMatrix(1, 1, 0, 0, x * 20, y * 20), kepCxform());
    ch->filters = std::move(filters);
    frame.list.push_back(std::move(ch));
}

// Nine squares of 120 px in three rows of three, 20 px apart.
inline std::unique_ptr<Frame> NineSquareLogo() {
    auto frame = std::make_unique<Frame>();
    kepCharacterKey& key = SquareClip(*frame, 120);
    for (int i = 0; i < 9; ++i) Place(*frame, key, 85 + 140 * (i % 3), 15 + 125 * (i / 3), ShadowAndGlow());
    return frame;
}

// One square of 450 px in the middle of the stage (it passes the stage's top and bottom).
inline std::unique_ptr<Frame> LargeSquare() {
    auto frame = std::make_unique<Frame>();
    Place(*frame, SquareClip(*frame, 450), 50, -25, ShadowAndGlow());
    return frame;
}

// Sixteen squares of 60 px in four rows, each with `blurs` blurs of 5 x 5 px, one pass each: every
// blur grows its picture by 4 px both ways.
inline std::unique_ptr<Frame> BlurMovie(int blurs = 255) {
    auto frame = std::make_unique<Frame>();
    kepCharacterKey& key = SquareClip(*frame, 60);
    for (int i = 0; i < 16; ++i) {
        std::vector<std::unique_ptr<CSWFFilter>> filters;
        for (int k = 0; k < blurs; ++k) {
            auto b = std::make_unique<CSWFFilterBlur>();
            b->blurX = b->blurY = 5 << 16;
            b->flags = 1 << 3;
            filters.push_back(std::move(b));
        }
        Place(*frame, key, 40 + 125 * (i % 4), 20 + 95 * (i / 4), std::move(filters));
    }
    return frame;
}

// A glow, a drop shadow and a bevel, all of blur 30 x 30 at strength 1 and 45 degrees, each of
// `passes` passes: the shadow at `shadowDistance` px, the bevel at `bevelDistance` px.
inline std::vector<std::unique_ptr<CSWFFilter>> GlowShadowBevel(int32_t passes, int32_t shadowDistance,
                                                                int32_t bevelDistance) {
    std::vector<std::unique_ptr<CSWFFilter>> out;
    auto glow = std::make_unique<CSWFFilterGlow>();
    glow->color = 0xFF00C8FF;
    glow->blurX = glow->blurY = 30 << 16;
    glow->strength = 0x100;
    glow->flags = uint8_t(0x20 | passes);
    out.push_back(std::move(glow));
    auto shadow = std::make_unique<CSWFFilterShadow>();
    shadow->color = 0xC8000000;
    shadow->blurX = shadow->blurY = 30 << 16;
    shadow->distance = shadowDistance << 16;
    shadow->angle = 51472;  // 45 degrees, 16.16
    shadow->strength = 0x100;
    shadow->flags = uint8_t(0x20 | passes);
    out.push_back(std::move(shadow));
    auto bevel = std::make_unique<CSWFFilterBevel>();
    bevel->blurX = bevel->blurY = 30 << 16;
    bevel->distance = bevelDistance << 16;
    bevel->angle = 51472;
    bevel->strength = 0x100;
    bevel->flags = uint8_t(0x20 | passes);
    out.push_back(std::move(bevel));
    return out;
}

// `count` rectangles of 511 x 366 px, each 5 px right of and below the one before (a rectangle
// duplicated again and again), each with a glow, a drop shadow and a bevel of blur 30. The
// logo a user makes with the Effects pane's largest blur (one pass, the shadow and the bevel at
// their 5 px): RectangleLogo(41). A movie's placements of three passes, the shadow at 6 px and the
// bevel at 4 px: RectangleLogo(16, 3, 6, 4).
inline std::unique_ptr<Frame> RectangleLogo(int count, int32_t passes = 1, int32_t shadowDistance = 5,
                                            int32_t bevelDistance = 5) {
    auto frame = std::make_unique<Frame>();
    kepCharacterKey& key = RectClip(*frame, 511, 366);
    for (int i = 0; i < count; ++i)
        Place(*frame, key, 15 + 5 * i, 12 + 5 * i, GlowShadowBevel(passes, shadowDistance, bevelDistance));
    return frame;
}

}  // namespace effect_docs
