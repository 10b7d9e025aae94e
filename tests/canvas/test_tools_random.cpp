// Every tool on the fake canvas over random documents: seeded presses, clicks, drags (with Shift,
// Ctrl and Alt), drags ended by Esc or by a lost capture, and double-clicks. The documents hold
// shape clips, a group, a text, a picture, a drawing with gradient and bitmap fills, a locked
// layer, and singular matrices on keys, gradients and bitmaps. After each gesture that made
// history, undo gives back the stored bytes from before it and redo those from after it; a
// gesture without history changes nothing stored; no matrix is ever NaN or infinite.
// A failure names its seed (the test's parameter) and step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canvas/clipboard.h"
#include "canvas/designinput.h"
#include "canvas/fakecanvas.h"
#include "canvas/filltransform.h"
#include "canvas/freetransform.h"
#include "canvas/toolfactory.h"
#include "canvas/tooltext.h"
#include "canvas/transformhandles.h"
#include "canvas/viewtools.h"
#include "timeline/docsettings.h"
#include "editor/shapeeditor.h"
#include "editor/subject.h"
#include "editor/subjectnames.h"
#include "model/binstream.h"
#include "model/image.h"
#include "platform/profile.h"
#include "platform/vk.h"
#include "tests/canvas/drawing_tools_fixture.h"
#include "tests/editor/selection_fixture.h"
#include "tests/support/image_fixtures.h"
#include "text/text.h"
#include "text/textobj.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"

namespace {

// Where two stored states part (for the failure message).
std::string Difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // Counts the bytes of the common prefix, so i ends as the index of the first byte that differs
    // or as the length of the shorter state.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "equal";
    // Also reached when one state is a prefix of the other: {1, 2, 3} against {1, 2} stops at i =
    // 2 and gives "sizes 3 and 2, first difference at byte 2".
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at byte " +
           std::to_string(i);
}

// Looks at the scale and skew coefficients only; the translation is not checked.
bool Finite(const kepMatrix& m)
{
    return std::isfinite(m.ScaleX) && std::isfinite(m.ScaleY) && std::isfinite(m.RotateSkew0) &&
           std::isfinite(m.RotateSkew1);
}

// Every random choice draws from the one rng, so a seed stands for a whole sequence of draws.
// Adding, removing or reordering a draw anywhere, even in a helper that only looks for points,
// changes what each listed seed does from there on.
class RandomToolsTest : public DrawingToolsTest, public ::testing::WithParamInterface<uint32_t> {
public:
    void SetUp() override
    {
        // The base fixture comes first: the lines below use the input, editor and window it sets
        // up.
        DrawingToolsTest::SetUp();
        RegisterTextTypes();
        InstallStageResizeHandler();
        InstallTextToolHooks(*input);
        settings.canvasWidth = 360;
        settings.canvasHeight = 260;
        s_current = &settings;
        savedSettings = CToolResizeMovie::s_settings;
        // s_settings is a plain function pointer, so the lambda can't capture the fixture; it
        // reaches this test's settings through the static s_current, which must be set before
        // anything calls it.
        CToolResizeMovie::s_settings = [] { return s_current; };
        // The editor's stage gets the same size as the settings, 360 x 260 pixels, which is 7200 x
        // 5200 in the logical units used below (20 to a pixel).
        ed->SetStageSize(settings.canvasWidth, settings.canvasHeight, false);
        GetStageResizeHandler().SetWindow(&window);
    }
    void TearDown() override
    {
        // These hooks are static and outlive the fixture, so they are put back or cleared before
        // the base class takes down what they point to.
        CToolResizeMovie::s_settings = savedSettings;
        s_current = nullptr;
        CToolDispatch::s_resizeMovie = nullptr;
        CToolDispatch::s_resizeMovieHitTest = nullptr;
        GetStageResizeHandler().SetWindow(nullptr);
        DrawingToolsTest::TearDown();
    }

    // Both ends are included, and lo must not exceed hi, as the distribution is undefined
    // otherwise; callers that index a list check first that it isn't empty. How raw numbers map to
    // the range is up to the standard library, so a seed repeats a run only with the same one.
    int32_t U(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); }
    // True with a chance of 1 in n; n must be at least 1.
    bool OneIn(int32_t n) { return U(0, n - 1) == 0; }
    float F(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

    // ---- the random document --------------------------------------------------------------

    // A scale, rotation and skew; one time in five singular (a zero scale, or both rows alike).
    kepMatrix RandomMatrix(float unit, int32_t x, int32_t y)
    {
        // Ten equally likely draws: 0, 1 and 2 each give a singular matrix, and the other seven
        // give a scaled and rotated one. The unit is the size a scale of 1 stands for, so the same
        // mix serves keys (1), bitmaps (20) and gradients (a small fraction).
        switch (U(0, 9)) {
        case 0: return kepMatrix(0.0f, unit, 0.0f, 0.0f, x, y);
        case 1: return kepMatrix(0.0f, 0.0f, 0.0f, 0.0f, x, y);
        // The determinant is unit * unit - unit * unit = 0, although no coefficient is zero, so a
        // test for zero scales alone would not find this one.
        case 2: return kepMatrix(unit, unit, unit, unit, x, y);  // rank one
        default: {
            kepMatrix m;
            // Each scale is 0.4 to 2 times the unit, and one time in five the horizontal one is
            // negative, which mirrors the content.
            m.SetScaleSkewAt(unit * F(0.4f, 2.0f) * (OneIn(5) ? -1.0f : 1.0f), unit * F(0.4f, 2.0f),
                             F(-180.0f, 180.0f), OneIn(3) ? F(-180.0f, 180.0f) : 0.0f, 0, 0);
            m.TranslateX = x;
            m.TranslateY = y;
            return m;
        }
        }
    }
    kepImage* Picture(uint32_t w, uint32_t h)
    {
        std::vector<uint8_t> rgba(4 * size_t{w} * h);
        // A repeating pattern instead of a flat colour: 0, 37, 74, 111 for the first pixel,
        // wrapping at 256. The fourth byte of each pixel is its alpha, so the picture is partly
        // transparent too.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37);
        auto image = std::make_unique<kepImage>();
        image->SetData(test_images::EncodePng(rgba.data(), w, h, PNG_FORMAT_RGBA), kepImage::kPng);
        // The library takes the image over; the pointer returned is only borrowed, by the picture
        // member and by the fills.
        return lib->Add(std::move(image));
    }
    // A fill of a random kind spanning r (gradients and bitmaps sometimes singular).
    std::unique_ptr<kepFillStyle> RandomFill(const RECT& r)
    {
        static const uint32_t kinds[] = {kepFillSolid, kepFillLinearGradient, kepFillRadialGradient,
                                         kepFillClippedBitmap, kepFillTiledBitmap};
        const uint32_t kind = kinds[U(0, 4)];
        auto fill = std::make_unique<kepFillStyle>(kind);
        fill->color = kepColor(uint8_t(U(0, 255)), uint8_t(U(0, 255)), uint8_t(U(0, 255)), OneIn(4) ? 128 : 255);
        const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        if (fill->IsGradient()) {
            // Gradient space runs from -16384 to 16384, so dividing the width by 32768 makes a
            // scale of 1 span the rectangle. A rectangle 1600 wide gives a unit of about 0.049,
            // and 32768 times that is 1600 again.
            fill->gradientMatrix = RandomMatrix(float(r.right - r.left) / 32768.0f, cx, cy);
        } else if (fill->IsBitmap()) {
            // The picture must exist before any fill is drawn at random, which is why
            // BuildDocument makes it first.
            fill->image = picture;
            // A bitmap's matrix maps its pixels to logical units, so a unit of 20 shows it at its
            // natural size, starting at the rectangle's top left corner.
            fill->bitmapMatrix = RandomMatrix(20.0f, r.left, r.top);
        }
        return fill;
    }
    RECT RandomRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        // The arguments bound the top left corner only. The size is drawn apart, at least 300 by
        // 300 (15 pixels), so the rectangle is never empty.
        const int32_t x = U(x0, x1), y = U(y0, y1);
        return RECT{x, y, x + U(300, 2500), y + U(300, 2000)};
    }
    std::unique_ptr<kepShape> RandomShape(const RECT& r)
    {
        auto s = std::make_unique<kepShape>();
        std::unique_ptr<kepLineStyle> line;
        // Two shapes in three get an outline, 20 to 120 units wide, that is 1 to 6 pixels.
        if (!OneIn(3)) line = std::make_unique<kepLineStyle>(U(1, 6) * 20, kepColor(0, 0, 0, 255));
        if (OneIn(2)) s->MakeRect(r, RandomFill(r), std::move(line));
        else s->MakeOval(r, RandomFill(r), std::move(line));
        return s;
    }
    // Several shapes merged into one drawing.
    std::unique_ptr<kepShape> RandomDrawing(int32_t count)
    {
        auto drawing = RandomShape(RandomRect(0, 0, 6000, 4500));
        for (int32_t i = 1; i < count; ++i) {
            // About one addition in four is a bare line, which has no fill of its own and may cut
            // across the areas merged so far.
            if (OneIn(4)) {
                auto s = std::make_unique<kepShape>();
                s->MakeLine(POINT{U(0, 7000), U(0, 5000)}, POINT{U(0, 7000), U(0, 5000)},
                            std::make_unique<kepLineStyle>(40, kepColor(0, 90, 0, 255)));
                drawing->Merge(*s);
            } else {
                auto s = RandomShape(RandomRect(0, 0, 6000, 4500));
                drawing->Merge(*s);
            }
        }
        return drawing;
    }
    kepCharacterKey* PlaceObject(kepFrameClip* clip, kepObj* obj)
    {
        // The origin falls on or near the stage (7000 x 5000 against 7200 x 5200), but the matrix
        // may be singular, so some placed objects collapse to a line or a point.
        return clip->AddInstance(obj, RandomMatrix(1.0f, U(0, 7000), U(0, 5000)), kepCxform(), 0, nullptr);
    }
    // Top: shape clips, a group, a text and a picture; below: a drawing; at the bottom, a
    // locked layer with a drawing and a clip.
    void BuildDocument()
    {
        picture = Picture(uint32_t(U(1, 12)), uint32_t(U(1, 9)));
        scene->AddLayer(std::make_unique<kepLayer>("locked", 1));
        // The layer just added is expected at index 2, so the scene must start with two layers;
        // Clip(2) and the random choices of a current layer count on it.
        scene->layers[2]->faded = true;
        for (int32_t i = U(2, 5); i > 0; --i) {
            // Left and top from -1000 to 500 put the clip's own origin sometimes inside its shape
            // and sometimes outside it.
            const RECT r = RandomRect(-1000, -1000, 500, 500);
            PlaceObject(Clip(0), lib->Add(std::make_unique<kepMCObj>(RandomShape(r))));
        }
        auto group = std::make_unique<kepMCObj>(kepObjGroup);
        kepFrameClip* inner = group->GetMovieClip()->layers[0]->GetFrameClip(0);
        // Keys inside the group get random matrices as well, so a singular one may sit a level
        // below the key that places the group.
        inner->AddInstance(square, RandomMatrix(1.0f, -500, -500), kepCxform(), 0, nullptr);
        inner->AddInstance(lib->Add(std::make_unique<kepMCObj>(RandomShape(RECT{0, 0, 800, 600}))),
                           Translate(300, 200), kepCxform(), 0, nullptr);
        RECT cached{};
        group->GetBounds(&cached);
        PlaceObject(Clip(0), lib->Add(std::move(group)));
        auto t = std::make_unique<kepText>();
        t->bounds = RECT{0, 0, 1600, 400};
        t->RebuildParagraphs();  // as a text read or typed has them
        PlaceObject(Clip(0), lib->Add(std::move(t)));
        auto image = std::make_unique<kepShape>();
        image->MakeImageRect(picture);
        // Half the pictures keep the matrix MakeImageRect gave them; the others get a random one
        // that may be singular.
        if (OneIn(2)) image->GetFillStyle(1)->bitmapMatrix = RandomMatrix(20.0f, 0, 0);
        PlaceObject(Clip(0), lib->Add(std::make_unique<kepMCObj>(std::move(image))));
        Clip(1)->SetShape(RandomDrawing(U(2, 5)));
        Clip(2)->SetShape(RandomDrawing(2));
        PlaceObject(Clip(2), square);
        // The locked layer is current one time in four, and each of the other two three times in
        // eight.
        scene->SetCurrentLayerIndex(OneIn(4) ? 2 : U(0, 1));
        // The document was filled directly and not through the editor's commands, so the editor is
        // told before the first gesture.
        ed->OnSelectionChanged();
    }

    // ---- the stored state ----------------------------------------------------------------

    std::vector<uint8_t> State() { return StoredState(settings); }
    // The first matrix that is not finite, in a shape's styles and parts.
    static std::string BadMatrixIn(const kepShape& s, const std::string& where)
    {
        // An empty string means that all is finite. Otherwise the text grows on the way down, so a
        // bad fill in an attached part of a frame's drawing reads "scene drawing part fill".
        if (!Finite(s.transform)) return where + " transform";
        // Both matrices are checked whatever the fill's type, so even the one a fill does not use
        // has to stay finite.
        for (const auto& f : s.FillStyles())
            if (!Finite(f->gradientMatrix) || !Finite(f->bitmapMatrix)) return where + " fill";
        for (const auto& part : s.Attached())
            if (auto bad = BadMatrixIn(*part, where + " part"); !bad.empty()) return bad;
        return {};
    }
    static std::string BadMatrixIn(const kepMovieClip& clip, const std::string& where)
    {
        for (const auto& layer : clip.layers)
            for (const auto& c : layer->clips) {
                if (const kepShape* s = c->GetShape())
                    if (auto bad = BadMatrixIn(*s, where + " drawing"); !bad.empty()) return bad;
                for (const auto& k : c->keys)
                    if (!Finite(k->matrix)) return where + " key";
            }
        return {};
    }
    std::string BadMatrix()
    {
        if (auto bad = BadMatrixIn(*scene, "scene"); !bad.empty()) return bad;
        // The walk over a clip doesn't follow its keys into the objects they place; clips and
        // groups are checked here, as entries of the library.
        for (size_t i = 0; i < lib->GetCount(); ++i)
            if (const auto* clip = dynamic_cast<const kepMCObj*>(lib->GetAt(i)))
                if (auto bad = BadMatrixIn(*clip->GetMovieClip(), "library object " + std::to_string(i)); !bad.empty())
                    return bad;
        return {};
    }

    // ---- where to press --------------------------------------------------------------------

    POINT PixelOf(POINT logical) const
    {
        // Screen coordinates are in twentieths of a pixel. The division drops the fraction towards
        // zero, so -19 and 19 both become pixel 0.
        const POINT s = ed->LogicalToScreen(logical);
        return POINT{s.x / 20, s.y / 20};
    }
    // Places worth pressing (pixels): corners, sides and centres of the keys and the drawing
    // parts, gradient and bitmap handles, the stage corner.
    std::vector<POINT> Targets()
    {
        std::vector<POINT> out;
        // Besides its result, Targets refills fillTargets, which Gesture reads after calling it.
        // It also draws from rng for the sample points, so a call made only to look still moves
        // the random sequence on.
        fillTargets.clear();
        auto box = [&](const RECT& r) {
            const int32_t mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
            for (const POINT& p : {POINT{r.left, r.top}, POINT{r.right, r.bottom}, POINT{r.right, r.top},
                                   POINT{r.left, r.bottom}, POINT{mx, my}, POINT{r.right, my}, POINT{mx, r.top}})
                out.push_back(PixelOf(p));
        };
        auto fills = [&](kepShape& s, const kepMatrix& outer, bool drawing) {
            for (const auto& f : s.FillStyles()) {
                const kepMatrix& m = f->IsGradient() ? f->gradientMatrix : f->bitmapMatrix;
                if (!f->IsGradient() && !f->IsBitmap()) continue;
                // The far corner in the fill's own space: 16384 for a gradient, the pixel size for
                // a bitmap. The sizes come from the one picture, which the document's bitmap fills
                // share.
                const int32_t ex = f->IsGradient() ? 16384 : picture->GetWidth();
                const int32_t ey = f->IsGradient() ? 16384 : picture->GetHeight();
                // Each point is copied, because TransformPoint changes it in place: first from
                // fill space to the shape, then by the outer matrix to the frame. The outer matrix
                // is a key's, or the identity for a drawing.
                for (POINT p : {POINT{0, 0}, POINT{ex, 0}, POINT{0, ey}, POINT{ex, ey}, POINT{-ex, 0}}) {
                    m.TransformPoint(p);
                    outer.TransformPoint(p);
                    out.push_back(PixelOf(p));
                }
            }
            if (!drawing) return;
            // Points of the drawing inside an area with a gradient or bitmap fill.
            RECT r{};
            s.GetBounds(r, kepTransformSpec{BoundsMode::Own, kepMatrix()});
            // Twelve tries, of which only hits on a gradient or bitmap area are kept, so a drawing
            // may add none. The bounds are tested because U needs a range that isn't reversed.
            for (int32_t i = 0; i < 12 && r.right > r.left && r.bottom > r.top; ++i) {
                const POINT p{U(r.left, r.right), U(r.top, r.bottom)};
                const kepFillStyle* f = s.GetFillStyle(s.GetFillAt(p));
                if (f != nullptr && (f->IsGradient() || f->IsBitmap())) fillTargets.push_back(PixelOf(p));
            }
        };
        for (const auto& layer : scene->layers)
            for (const auto& c : layer->clips) {
                for (const auto& k : c->keys) {
                    RECT r{};
                    // A key without an object keeps the empty rectangle at the origin, so its
                    // seven points fall together on the key's translation.
                    if (k->GetObject() != nullptr) k->GetObject()->GetBounds(&r);
                    box(k->matrix.TransformRect(r));
                    if (const auto* clip = dynamic_cast<const kepMCObj*>(k->GetObject()))
                        if (kepShape* s = clip->GetFirstShape()) fills(*s, k->matrix, false);
                }
                if (kepShape* s = c->GetShape()) {
                    RECT r{};
                    s->GetBounds(r, kepTransformSpec{BoundsMode::Own, kepMatrix()});
                    box(r);
                    fills(*s, kepMatrix(), true);
                    for (const auto& part : s->Attached()) {
                        part->GetBounds(r, kepTransformSpec{BoundsMode::Own, kepMatrix()});
                        box(r);
                        fills(*part, kepMatrix(), true);
                    }
                }
            }
        // The stage's bottom right corner, and below it the middle of its right side: places where
        // a drag can resize the stage.
        out.push_back(PixelOf(POINT{settings.canvasWidth * 20, settings.canvasHeight * 20}));
        out.push_back(PixelOf(POINT{settings.canvasWidth * 20, settings.canvasHeight * 10}));
        return out;
    }
    // The handles the current tool shows (pixels): Free Transform's, or those of the fill the
    // fill transform tool picked (when its shape is still one of the frame's).
    std::vector<POINT> ToolTargets()
    {
        std::vector<POINT> out;
        IEditorTool* tool = ed->GetCurrentTool();
        if (auto* ft = dynamic_cast<CToolFreeTransform*>(tool); ft != nullptr && ft->HasHandles()) {
            // The handles are kept in the object's space, so the matrix is applied before the
            // change to pixels.
            for (const POINT& p : MapHandles(ft->GetHandles(), ft->GetHandleMatrix())) out.push_back(PixelOf(p));
        } else if (auto* ftool = dynamic_cast<CToolGradientTransform*>(tool)) {
            CToolGradientTransformBase* sub = ftool->GetCurrent();
            if (auto* bitmap = dynamic_cast<CToolBitmapFillTransform*>(sub); bitmap != nullptr && bitmap->HasHandles()) {
                // These handles are in pixels already and must not go through PixelOf.
                for (const POINT& p : bitmap->GetHandles()) out.push_back(p);
            } else if (auto* gradient = dynamic_cast<CToolGradientHandles*>(sub); gradient != nullptr && gradient->HasHandles()) {
                out.push_back(PixelOf(gradient->Centre()));
                const FillTransformTarget& t = gradient->GetTarget();
                // The tool's target holds a plain pointer to a shape that an undo or an edit may
                // have removed. It is only compared with the shapes of the frame here, and
                // followed below only once it is found among them.
                bool live = false;
                kepCharacterList& frame = ed->GetFrameCharacters();
                for (size_t i = 0; i < frame.size(); ++i) {
                    const kepShape* shape = frame[i]->shape;
                    if (shape == nullptr) continue;
                    live = live || shape == t.shape;
                    for (const auto& part : shape->Attached()) live = live || part.get() == t.shape;
                }
                const kepFillStyle* fill = live && t.isFill ? t.shape->GetFillStyle(t.styleIndex) : nullptr;
                if (fill != nullptr && fill->type == kepFillLinearGradient) {
                    // The handles are optional; when none can be computed for the matrix, only the
                    // centre is added.
                    if (auto h = ComputeLinearGradientHandles(fill->gradientMatrix, t.bounds))
                        for (const POINT& p : {h->a, h->b}) out.push_back(PixelOf(p));
                } else if (fill != nullptr && fill->type == kepFillRadialGradient) {
                    if (auto h = ComputeRadialGradientHandles(fill->gradientMatrix))
                        for (int32_t i = 0; i < 4; ++i) out.push_back(PixelOf(h->Handle(i)));
                }
            }
        }
        return out;
    }
    POINT RandomPoint()
    {
        // With handles in reach, half the points land on one, a sixth anywhere and a third on a
        // target of the document. Without handles it is a third anywhere and two thirds on a
        // target.
        if (OneIn(2)) {
            std::vector<POINT> handles;
            for (const POINT& t : ToolTargets())
                if (t.x >= -8 && t.y >= -8 && t.x <= window.width + 8 && t.y <= window.height + 8) handles.push_back(t);
            if (!handles.empty()) {
                const POINT t = handles[size_t(U(0, int32_t(handles.size()) - 1))];
                // Half the time exactly on the handle, otherwise up to 5 pixels off, to try the
                // edge of its hit area.
                const int32_t d = OneIn(2) ? 0 : 5;
                return POINT{t.x + U(-d, d), t.y + U(-d, d)};
            }
        }
        if (OneIn(3)) return POINT{U(-10, window.width + 10), U(-10, window.height + 10)};
        std::vector<POINT> targets;
        for (const POINT& t : Targets())
            if (t.x >= -8 && t.y >= -8 && t.x <= window.width + 8 && t.y <= window.height + 8) targets.push_back(t);
        // Zoomed in, every target may lie off the window; this also keeps the index draw below
        // from getting the range 0 to -1.
        if (targets.empty()) return POINT{U(0, window.width), U(0, window.height)};
        const POINT t = targets[size_t(U(0, int32_t(targets.size()) - 1))];
        const int32_t d = OneIn(2) ? 1 : 8;
        return POINT{t.x + U(-d, d), t.y + U(-d, d)};
    }

    // ---- gestures --------------------------------------------------------------------------

    // What the tool's loop left of the script reaches the canvas as ordinary messages.
    void Drain()
    {
        // Handling a message may run a tool's loop that takes from the same script, so each one is
        // copied and popped before it is sent. The guard ends the loop after 64 messages if
        // handling them keeps adding more.
        for (int32_t guard = 0; !window.script.empty() && guard < 64; ++guard) {
            const TLoopMessage m = window.script.front();
            window.script.pop_front();
            // The low and high words are read as signed 16-bit numbers: x = -5 is packed as 0xFFFB
            // and must come back as -5, not 65531.
            if (m.msg.code == CM_MOUSEMOVE || m.msg.code == CM_LBUTTONUP || m.msg.code == CM_LBUTTONDBLCLK)
                window.cursor = POINT{int16_t(m.msg.lParam & 0xFFFF), int16_t((m.msg.lParam >> 16) & 0xFFFF)};
            if (m.forCanvas) Send(m.msg.code, m.msg.wParam, m.msg.lParam);
        }
        // Nothing left over may leak into the next gesture.
        window.script.clear();
    }
    void PressWith(const POINT& p, uintptr_t keys)
    {
        // The moves and the release must be queued before this call: a tool may run its own
        // message loop inside Send and read them from the script before Send returns.
        window.cursor = p;
        Send(CM_LBUTTONDOWN, MK_LBUTTON | keys, MakePointParam(p.x, p.y));
        Drain();
    }
    // One random gesture with the current tool; returns its name.
    std::string Gesture()
    {
        window.keysDown.clear();
        uintptr_t keys = 0;
        std::string name;
        // Shift and Ctrl are set both as held keys and as flags of the mouse message, since code
        // may ask either; Alt has no mouse flag, so it is only a held key.
        if (OneIn(4)) window.keysDown.insert(VK_SHIFT), keys |= MK_SHIFT, name += "shift ";
        if (OneIn(5)) window.keysDown.insert(VK_CONTROL), keys |= MK_CONTROL, name += "ctrl ";
        if (OneIn(6)) window.keysDown.insert(VK_MENU), name += "alt ";
        const int32_t id = ed->GetCurrentToolId();
        const bool picks = id == kToolGradientTransform || id == kToolFreeTransform || id == kToolSubselection;
        if (OneIn(picks ? 2 : 4)) {
            // A plain click first: it selects, or picks the fill whose handles the gesture may grab.
            POINT pick = RandomPoint();
            // Called only to refill fillTargets, as RandomPoint can return without having looked
            // at the targets.
            Targets();
            if (id == kToolGradientTransform && !fillTargets.empty() && OneIn(2)) pick = fillTargets[size_t(U(0, int32_t(fillTargets.size()) - 1))];
            window.Queue(CM_LBUTTONUP, 0, MakePointParam(pick.x, pick.y));
            PressWith(pick, 0);
            name += "after a click at " + std::to_string(pick.x) + "," + std::to_string(pick.y) + ", ";
        }
        const POINT from = RandomPoint();
        name += "at " + std::to_string(from.x) + "," + std::to_string(from.y) + " ";
        std::vector<POINT> moves;
        // The ten values share out as 0 a click, 1 a double-click, 2 and 3 a drag ended by Esc, 4
        // a drag that loses the capture, and 5 to 9 a plain drag.
        const int32_t kind = U(0, 9);
        if (kind >= 2) {
            POINT to = OneIn(3) ? RandomPoint() : POINT{from.x + U(-60, 60), from.y + U(-60, 60)};
            if (OneIn(8)) to = POINT{from.x + U(-2000, 2000), from.y + U(-2000, 2000)};  // far off the window
            const int32_t n = U(1, 4);
            // Evenly spaced steps, each shaken by up to 2 pixels: from x = 100 to 160 in three
            // moves gives about 120, 140 and 160. The release uses the last move, so it may lie
            // slightly off the end named in the message.
            for (int32_t i = 1; i <= n; ++i)
                moves.push_back(POINT{from.x + (to.x - from.x) * i / n + U(-2, 2), from.y + (to.y - from.y) * i / n + U(-2, 2)});
            name += "to " + std::to_string(to.x) + "," + std::to_string(to.y) + " ";
        }
        for (const POINT& m : moves) window.QueueMove(m.x, m.y, MK_LBUTTON | keys);
        const POINT end = moves.empty() ? from : moves.back();
        if (kind == 2 || kind == 3) {
            window.Queue(CM_KEYDOWN, VK_ESCAPE);
            // The button still comes up after Esc. If the tool's loop has ended by then, Drain
            // hands the release to the canvas as an ordinary message.
            window.Queue(CM_LBUTTONUP, keys, MakePointParam(end.x, end.y));
            name += "escape";
        } else if (kind == 4) {
            window.Queue(CM_CAPTURECHANGED);
            window.Queue(CM_LBUTTONUP, keys, MakePointParam(end.x, end.y));
            name += "capture lost";
        } else {
            window.Queue(CM_LBUTTONUP, keys, MakePointParam(end.x, end.y));
            name += moves.empty() ? "click" : "drag";
        }
        PressWith(from, keys);
        if (kind == 1) {  // the second click of a double-click
            window.Queue(CM_LBUTTONUP, keys, MakePointParam(from.x, from.y));
            window.cursor = from;
            // The first press and release have gone out already; the second press arrives as a
            // double-click message in place of another button-down, with its own release queued
            // beforehand.
            Send(CM_LBUTTONDBLCLK, MK_LBUTTON | keys, MakePointParam(from.x, from.y));
            Drain();
            name += " double";
        }
        window.keysDown.clear();
        return name;
    }

    std::ptrdiff_t Current() { return ed->GetCommands().GetCurrent(); }

    DocSettings settings;
    // Static so that the captureless settings hook can read it; set only between SetUp and
    // TearDown.
    static inline DocSettings* s_current = nullptr;
    DocSettings* (*savedSettings)() = nullptr;
    kepImage* picture = nullptr;
    std::vector<POINT> fillTargets;  // inside shapes with gradient or bitmap fills (pixels)
    std::mt19937 rng;
};

TEST_P(RandomToolsTest, UndoAndRedoGiveBackTheBytesOfEveryGesture)
{
    const uint32_t seed = GetParam();
    // Seeding comes before BuildDocument, so the seed fixes the document as well as the gestures.
    rng.seed(seed);
    BuildDocument();
    const TViewState home = ed->GetViewState();
    for (int32_t step = 0; step < 40; ++step) {
        // The view: mostly the whole document at 100 %, now and then zoomed about it.
        const POINT stage = PixelOf(POINT{settings.canvasWidth * 10, settings.canvasHeight * 10});
        // Back to the first view one time in three, and whenever the stage's centre has left the
        // window; otherwise hand drags and zooms could carry the document away and leave the
        // gestures on empty canvas.
        if (OneIn(3) || stage.x < 0 || stage.y < 0 || stage.x > window.width || stage.y > window.height)
            ed->SetViewState(&home, false);
        if (OneIn(6)) ed->SetZoom(std::vector<int32_t>{25, 200, 400, 1000}[size_t(U(0, 3))]);
        if (OneIn(10)) {
            scene->SetCurrentLayerIndex(U(0, 2));
            NotifySubject(kSubjectChangeCurLayer, 0);
        }
        if (OneIn(5)) {
            // A new current fill for the bucket (it also refills any selected parts).
            const auto fill = RandomFill(RECT{0, 0, 2000, 2000});
            ed->ApplyFillStyle(fill.get());
        }
        // Taken after the changes of view, layer and fill, so a step that ApplyFillStyle makes is
        // not counted as the gesture's. The tool switch below comes after it and is counted, so
        // work committed by leaving a tool is covered too.
        const std::vector<uint8_t> before = State();
        const std::ptrdiff_t at = Current();
        // Mostly the tools that edit what is there; the drawing tools give them more to edit.
        static const int32_t editing[] = {kToolSelection, kToolSubselection, kToolLasso, kToolFreeTransform,
                                          kToolInkBottle, kToolPaintBucket, kToolGradientTransform, kToolZoomIn,
                                          kToolZoomOut, kToolHand, kToolEyedropper};
        // A third of the steps take any standard tool, the rest one of the eleven listed; the
        // upper bound 10 must follow the length of that list.
        const int32_t tool = OneIn(3) ? U(0, kStandardToolCount - 1) : editing[U(0, 10)];
        if (tool != ed->GetCurrentToolId() || OneIn(4)) ed->SwitchTool(tool);
        std::string what = "seed " + std::to_string(seed) + " step " + std::to_string(step) + " tool " +
                           std::to_string(tool) + " zoom " + std::to_string(ed->GetZoomPercent()) + ": ";
        what += Gesture();
        // Work a tool holds open (a pen path, a text being typed) ends with the tool.
        if (tool == kToolPen || tool == kToolText || OneIn(5)) ed->SwitchTool(kToolSelection);
        SCOPED_TRACE(what);
        ASSERT_EQ(BadMatrix(), "");
        ASSERT_TRUE(faults.empty()) << faults.front();
        const std::vector<uint8_t> after = State();
        const std::ptrdiff_t done = Current();
        // The same position in the history means that no step was made, so the bytes must match
        // too. They are compared inside ASSERT_TRUE, so a failure prints the first difference
        // instead of two whole documents.
        if (done == at) {
            ASSERT_TRUE(after == before) << "changed without a step: " << Difference(after, before);
            continue;
        }
        // A gesture may make several steps, so undo and redo below run until the position is
        // reached instead of just once.
        ASSERT_GT(done, at);
        while (Current() > at) ASSERT_TRUE(ed->GetCommands().Undo());
        ASSERT_TRUE(State() == before) << "undo: " << Difference(State(), before);
        while (Current() < done) ASSERT_TRUE(ed->GetCommands().Redo());
        ASSERT_TRUE(State() == after) << "redo: " << Difference(State(), after);
        // Redo rebuilds matrices of its own accord, so they are checked once more.
        ASSERT_EQ(BadMatrix(), "");
        // Now and then the document goes back to where it was.
        if (OneIn(4)) {
            while (Current() > at) ASSERT_TRUE(ed->GetCommands().Undo());
        }
    }
}

// Seeds 38, 378 and 485 once found faults: a Shift-marquee over a selected key that undo left
// unselected, and Ctrl-copies (Selection, Free Transform) whose newly read objects stayed in the
// library after undo.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomToolsTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 38u, 378u, 485u));

}  // namespace
