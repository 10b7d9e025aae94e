// Filter lists drawn with their effects at a lower scale than the object: the layers give the
// picture the whole list gives (drawn at one scale), the plan picks the scale, a frame's lists
// share its bound, the effects made lower and scaled up match the effects made at the drawing
// scale while the object stays sharp, and what is still left out or cut is counted and logged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/device.h"
#include "render/filterlist.h"
#include "render/filters.h"
#include "render/filterwork.h"
#include "render/objects.h"
#include "render_test_util.h"
#include "swf/swffilter.h"
#include "tests/support/effect_documents.h"
#include "tests/support/filter_log.h"
#include "timeline/charkey.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"
#include "timeline/timeline.h"

using namespace render_test;

namespace {

using LogCapture = FilterLogCapture;
std::vector<std::string>& g_log = FilterLogCapture::Lines();
using Filters = std::vector<std::unique_ptr<CSWFFilter>>;

int32_t Fixed(int32_t whole) { return whole * 65536; }

// An object of 36 x 26 px (straight colour): an opaque blue body with a green corner and a ring
// of half alpha round it (an antialiased edge).
ListBuffer Object() {
    ListBuffer b;
    b.Reset(36, 26);
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            uint8_t* p = &b.pixels[size_t((y * b.width + x) * 4)];
            const bool ring = x == 0 || y == 0 || x == b.width - 1 || y == b.height - 1;
            const bool corner = x < 12 && y < 9;
            p[0] = corner ? 30 : 200, p[1] = corner ? 180 : 60, p[2] = 40;
            p[3] = ring ? 128 : 255;
        }
    return b;
}

std::unique_ptr<CSWFFilter> Shadow(uint8_t flags, int32_t blur = 6, int32_t distance = 4) {
    auto f = std::make_unique<CSWFFilterShadow>();
    f->color = 0xB4102030;
    f->blurX = f->blurY = Fixed(blur);
    f->distance = Fixed(distance);
    f->angle = 51472;  // 45 degrees
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> Glow(uint8_t flags, int32_t blur = 8) {
    auto f = std::make_unique<CSWFFilterGlow>();
    f->color = 0xFF00C8FF;
    f->blurX = f->blurY = Fixed(blur);
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> Bevel(uint8_t flags) {
    auto f = std::make_unique<CSWFFilterBevel>();
    f->blurX = f->blurY = Fixed(4);
    f->distance = Fixed(3);
    f->highlightColor = 0xFFF0F0F0;
    f->shadowColor = 0xFF101060;
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> GradientGlow(uint8_t type, uint8_t flags) {
    std::unique_ptr<CSWFFilterGradientGlow> f;
    if (type == 7) {
        f = std::make_unique<CSWFFilterGradientBevel>();
    } else {
        f = std::make_unique<CSWFFilterGradientGlow>();
    }
    f->colors = {0x00FFFFFF, 0x8000FF00, 0xFF0000FF};
    f->ratios = {0, 128, 255};
    f->blurX = f->blurY = Fixed(5);
    f->distance = Fixed(2);
    f->flags = flags;
    return f;
}

std::unique_ptr<CSWFFilter> Blur(int32_t size, int32_t passes) {
    auto b = std::make_unique<CSWFFilterBlur>();
    b->blurX = b->blurY = Fixed(size);
    b->flags = uint8_t(passes << 3);
    return b;
}

// Red and blue swapped, and alpha halved: a matrix that is not smooth, and moves alpha.
std::unique_ptr<CSWFFilter> SwapAndFade() {
    auto m = std::make_unique<CSWFFilterAdjustColor>();
    std::fill(std::begin(m->matrix), std::end(m->matrix), 0.0f);
    m->matrix[2] = 1, m->matrix[6] = 1, m->matrix[10] = 1, m->matrix[18] = 0.5f;
    return m;
}

std::unique_ptr<CSWFFilter> Reflection() {
    auto r = std::make_unique<CSWFFilterReflection>();
    r->height = 60, r->opacity = 50, r->distance = 4;
    return r;
}

template <typename... F>
Filters Of(F... f) {
    Filters out;
    (out.push_back(std::move(f)), ...);
    return out;
}

// The list drawn whole at the drawing scale, as a filtered clip's list is (every filter admitted
// by one budget and applied in place): the picture, its pixel (0, 0) at (x, y) of the object's grid.
struct Whole {
    std::vector<uint8_t> pixels;
    int32_t w = 0, h = 0;
    int64_t x = 0, y = 0;
};

Whole DrawWhole(const ListBuffer& object, const Filters& filters, double scale) {
    ListBuffer b = object;
    FilterWorkBudget budget;
    FilterScratch scratch;
    const int32_t ow = b.width, oh = b.height;
    for (const auto& record : filters) {
        const std::unique_ptr<CSWFFilter> f = FilterAtScale(*record, scale);
        if (budget.Admit(*f, b.width, b.height, scale, oh)) RunFilter(b, *f, ow, oh, scale, scratch);
    }
    return Whole{b.pixels, b.width, b.height, -int64_t{b.ox}, -int64_t{b.oy}};
}

// The largest difference of two straight-colour pixels, compared premultiplied (a colour under
// alpha 0 counts for nothing).
int Difference(const uint8_t* a, const uint8_t* b) {
    int d = std::abs(int(a[3]) - int(b[3]));
    for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(int(a[k]) * a[3] - int(b[k]) * b[3]) / 255);
    return d;
}

}  // namespace

// At a factor of 1 the layers are the whole picture: every role (under, inside, above, replacing,
// colour matrix and reflection at the drawing scale or at the lower one), alone and in lists,
// gives the picture the list drawn whole gives, to the rounding of the layers' premultiplied
// compositing (2 levels). The one approximation: an inner effect over an outer one, where the
// object is half transparent (its ring of 124 px), is cut to the object and to the outer effect
// apart rather than to the two put together.
TEST(ReducedFilterList, LayersAtOneScaleGiveTheWholeListsPicture) {
    struct Case {
        const char* what;
        Filters filters;
        bool innerOverOuter = false;
    };
    std::vector<Case> cases;
    cases.push_back({"outer shadow", Of(Shadow(0x22))});
    cases.push_back({"inner shadow", Of(Shadow(0xA2))});
    cases.push_back({"shadow hiding its object", Of(Shadow(0x02))});
    cases.push_back({"outer glow", Of(Glow(0x22))});
    cases.push_back({"inner glow", Of(Glow(0xA2))});
    cases.push_back({"knockout glow", Of(Glow(0x62))});
    cases.push_back({"outer bevel", Of(Bevel(0x22))});
    cases.push_back({"inner bevel", Of(Bevel(0xA2))});
    cases.push_back({"bevel on top", Of(Bevel(0x32))});
    cases.push_back({"gradient glow", Of(GradientGlow(4, 0x22))});
    cases.push_back({"inner gradient bevel", Of(GradientGlow(7, 0xA2))});
    cases.push_back({"blur", Of(Blur(5, 2))});
    cases.push_back({"colour matrix", Of(SwapAndFade())});
    cases.push_back({"reflection", Of(Reflection())});
    cases.push_back({"shadow, inner glow, glow", Of(Shadow(0x22), Glow(0xA2), Glow(0x21, 4)), true});
    cases.push_back({"shadow, colour matrix, glow", Of(Shadow(0x22), SwapAndFade(), Glow(0x22))});
    cases.push_back({"glow, bevel on top, reflection", Of(Glow(0x22), Bevel(0x32), Reflection())});
    cases.push_back({"inner glow, blur, shadow", Of(Glow(0xA2), Blur(3, 1), Shadow(0x22))});
    const ListBuffer object = Object();
    for (const bool sharp : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sharp ? ", pixelwise at the drawing scale" : ", pixelwise lower"));
            const Whole whole = DrawWhole(object, c.filters, 1);
            ReducedFilterList r(object, 0, 0, 1.0);
            r.KeepObject(object, 0, 0);
            FilterListPlan plan;
            plan.scale = 1, plan.reduced = true;
            plan.sharp.assign(c.filters.size(), sharp ? 1 : 0);
            FrameFilterWork frame;
            r.Run(c.filters, plan, 1, frame);
            EXPECT_EQ(frame.Refused(), 0);
            const PixelRect extent = r.Extent(ReducedFilterList::Part::kAll);
            const PixelRect wholeRect{whole.x, whole.y, whole.x + whole.w, whole.y + whole.h};
            ASSERT_FALSE(extent.Empty());
            // Nothing outside the whole picture, and every pixel of it alike.
            const PixelRect both = extent.Union(wholeRect);
            std::vector<uint8_t> rows(size_t(both.Width() * both.Height() * 4));
            r.StraightRows(ReducedFilterList::Part::kAll, both.x0, both.y0, int32_t(both.Width()),
                           int32_t(both.Height()), rows.data());
            int worst = 0;
            int64_t off = 0;
            for (int64_t y = both.y0; y < both.y1; ++y)
                for (int64_t x = both.x0; x < both.x1; ++x) {
                    const uint8_t* got = &rows[size_t(((y - both.y0) * both.Width() + (x - both.x0)) * 4)];
                    static const uint8_t kClear[4] = {0, 0, 0, 0};
                    const bool inside = x >= whole.x && y >= whole.y && x < whole.x + whole.w && y < whole.y + whole.h;
                    const uint8_t* want =
                        inside ? &whole.pixels[size_t(((y - whole.y) * whole.w + (x - whole.x)) * 4)] : kClear;
                    const int d = Difference(got, want);
                    if (d > 2) ++off;
                    worst = std::max(worst, d);
                }
            if (c.innerOverOuter) {
                EXPECT_LE(off, 124);
                EXPECT_LE(worst, 16);
            } else {
                EXPECT_EQ(off, 0) << "of " << both.Width() * both.Height() << ", worst " << worst;
            }
        }
    }
}
