/*
 * Copies the look of one text object or shape clip (line, fill, filters and colour effect) onto
 * others. Capture clones that look into a TObjectFormat, and the apply functions turn it into
 * commands in a caller's group, so nothing here runs a group except PaintFormat. Text takes its
 * styles through text commands, while a shape clip has the style tables of its inner drawing
 * rewritten. RunFormatPainter drives this from the mouse in a message loop of its own, and
 * CaptureResourceFormat offers the same capture and apply behind an interface.
 */
#include "canvas/formatpainter.h"

#include <algorithm>
#include <cmath>

#include "app/document/resourceplace.h"
#include "canvas/designinput.h"
#include "canvas/tool.h"
#include "editor/arrangecmds.h"
#include "editor/command.h"
#include "editor/filtercmds.h"
#include "editor/selectcmds.h"
#include "editor/shapecmds.h"
#include "editor/shapeeditor.h"
#include "editor/textcmds.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "platform/vk.h"
#include "text/textobj.h"
#include "timeline/charkey.h"
#include "timeline/frameclip.h"
#include "timeline/layer.h"
#include "timeline/mcobj.h"
#include "timeline/movieclip.h"

// Both hooks start null and are tested before each call. While they are null, text still gets its
// line, fill, filters and colour effect, but no TTextFormat is carried over.
bool (*g_captureTextFormat)(kepCharacterKey* key, TTextFormat& out) = nullptr;
bool (*g_applyTextFormat)(TCommandGroup& group, kepCharacterKey* key, const TTextFormat& format) = nullptr;

namespace {
constexpr uint32_t kChangeFillStyleName = 134;

// Stands in for a null style, so that a fill table never ends up empty while edges still point at
// index 1.
std::unique_ptr<kepFillStyle> NoFill()
{
    auto f = std::make_unique<kepFillStyle>(kepFillSolid);
    f->color = kepColor(kNoFillRed, kNoFillGreen, kNoFillBlue, kNoFillAlpha);
    return f;
}

RECT ShapeBounds(kepShape& shape)
{
    RECT r{};
    kepTransformSpec spec;
    spec.mode = BoundsMode::Own;
    shape.GetBounds(r, spec);
    return r;
}

// Uses atan2, so a zero x is allowed and the sign picks the quadrant: (1, 0) gives 90, (0, -1)
// gives 180 and (0, 0) gives 0.
double Degrees(double y, double x) { return std::atan2(y, x) * 180.0 / 3.14159265358979323846; }

kepText* TextOf(kepCharacterKey* key)
{
    kepObj* obj = key != nullptr ? key->GetObject() : nullptr;
    return obj != nullptr && obj->IsKindOf(kepObjText) ? dynamic_cast<kepText*>(obj) : nullptr;
}

bool IsShapeClip(kepCharacterKey* key)
{
    kepObj* obj = key != nullptr ? key->GetObject() : nullptr;
    return obj != nullptr && obj->IsKindOf(kepObjShapeClip);
}
}  // namespace

TObjectFormat::TObjectFormat() = default;
TObjectFormat::~TObjectFormat() = default;

// Leaves the colour effect and cxform alone; Capture overwrites both when it succeeds.
void TObjectFormat::Clear()
{
    lineStyle.reset();
    fillStyle.reset();
    filters.clear();
}

// The drawing is taken from frame 0 of the last layer only. Any missing link on the way gives
// null, which the SetShape functions accept and ignore.
kepShape* ShapeClipDrawing(kepCharacterKey* key)
{
    if (!IsShapeClip(key)) return nullptr;
    auto* clip = dynamic_cast<kepMCObj*>(key->GetObject());
    kepMovieClip* mc = clip != nullptr ? clip->GetMovieClip() : nullptr;
    if (mc == nullptr || mc->layers.empty() || mc->layers.back() == nullptr) return nullptr;
    kepFrameClip* fc = mc->layers.back()->GetFrameClip(0);
    return fc != nullptr ? fc->GetShape() : nullptr;
}

// Returns false for a null key or one that is neither text nor a shape clip. The filters may
// already be filled in by then, so callers must go by the result and not by the contents of out. A
// style the source lacks stays null, which later means "remove it" on the target.
bool TObjectFormat::Capture(kepCharacterKey* source, TObjectFormat& out)
{
    out.Clear();
    if (source == nullptr) return false;
    for (const auto& e : source->filterEntries)
        if (e) out.filters.push_back(e->Clone());
    if (kepText* text = TextOf(source)) {
        if (text->lineStyle) out.lineStyle = text->lineStyle->Clone();
        if (text->fillStyle) out.fillStyle = text->fillStyle->Clone();
    } else if (IsShapeClip(source)) {
        if (kepShape* drawing = ShapeClipDrawing(source)) {
            if (const kepLineStyle* l = drawing->GetFirstLineStyle()) out.lineStyle = l->Clone();
            if (const kepFillStyle* f = drawing->GetFirstFillStyle()) out.fillStyle = f->Clone();
        }
    } else {
        return false;
    }
    out.colourEffect = source->colorMode;
    out.cxform = source->cxform;
    return true;
}

// Leaves the drawing with one line style at most. Every path is given it, including paths that had
// no line before; with a null style the index stays 0 and all paths lose their line.
void SetShapeLineStyle(const kepLineStyle* style, kepShape* shape, TCommandGroup& group)
{
    if (shape == nullptr) return;
    group.Add(ChangeWithMemo(0, shape, [&] {
        shape->ClearLineStyles();
        int32_t index = 0;
        if (style != nullptr) {
            std::unique_ptr<kepLineStyle> line = style->Clone();
            // A gradient or bitmap is fitted to this shape's bounds, since the cloned matrix was
            // placed for the source.
            if (line->fill && (line->fill->IsGradient() || line->fill->IsBitmap()))
                FitFillStyleToRect(*line->fill, ShapeBounds(*shape));
            index = shape->AddLineStyle(std::move(line));
        }
        for (v2::Path* p = shape->firstPath; p != nullptr; p = p->next) p->lineIndex = index;
        shape->UpdateMap(true);
        shape->Normalize();
    }));
}

// A drawing without fills is left as it is. With one fill, the old placement is kept where the
// kinds allow it; with several, they all collapse into one newly fitted fill.
void SetShapeFillStyle(const kepFillStyle* style, TCommandGroup& group, kepShape* shape)
{
    if (shape == nullptr || shape->FillStyles().empty()) return;
    if (shape->FillStyles().size() == 1) {
        group.Add(ChangeWithMemo(0, shape, [&] {
            // This refers to the entry in the shape's table, so everything needed from it must be
            // read before ClearFillStyles below.
            const kepFillStyle& old = *shape->FillStyles()[0];
            std::unique_ptr<kepFillStyle> fill = style != nullptr ? style->Clone() : NoFill();
            if (fill->IsGradient()) {
                // Any old gradient, linear or radial, passes on its matrix, whereas a bitmap
                // further down needs exactly the same type to do so.
                if (old.IsGradient())
                    fill->gradientMatrix = old.gradientMatrix;
                else
                    FitFillStyleToRect(*fill, ShapeBounds(*shape));
                if (fill->type == kepFillLinearGradient && style != nullptr) {
                    const kepMatrix& m = fill->gradientMatrix;
                    const kepMatrix& given = style->gradientMatrix;
                    // Size and position come from the target and the angles from the source. If
                    // the target has ScaleX 0.3 and RotateSkew0 0.4, s is 0.5; a source with
                    // ScaleX 0 and RotateSkew0 2 gives 90 degrees, so the result is scaled by 0.5
                    // and turned a quarter.
                    const float s = float(std::hypot(double(m.ScaleX), double(m.RotateSkew0)));
                    kepMatrix rebuilt;
                    rebuilt.SetScaleSkewAt(s, s, float(Degrees(given.RotateSkew0, given.ScaleX)),
                                           float(Degrees(-given.RotateSkew1, given.ScaleY)), 0, 0);
                    // The translation is copied before the assignment below, because m is a
                    // reference to the very matrix being replaced.
                    rebuilt.TranslateX = m.TranslateX;
                    rebuilt.TranslateY = m.TranslateY;
                    fill->gradientMatrix = rebuilt;
                }
            } else if (fill->IsBitmap()) {
                if (old.type == fill->type)
                    fill->bitmapMatrix = old.bitmapMatrix;
                else
                    FitFillStyleToRect(*fill, ShapeBounds(*shape));
            }
            shape->ClearFillStyles();
            shape->AddFillStyle(std::move(fill));
            // The edges keep index 1; the map is rebuilt so the drawing shows the new fill.
            shape->UpdateMap(true);
        }));
        return;
    }
    group.Add(ChangeWithMemo(kChangeFillStyleName, shape, [&] {
        std::unique_ptr<kepFillStyle> fill = style != nullptr ? style->Clone() : NoFill();
        if (fill->IsGradient() || fill->IsBitmap()) FitFillStyleToRect(*fill, ShapeBounds(*shape));
        shape->ClearFillStyles();
        shape->AddFillStyle(std::move(fill));
        for (v2::Path* p = shape->firstPath; p != nullptr; p = p->next)
            for (v2::Edge* e = p->first; e != nullptr; e = e->next) {
                // Index 0 means no fill on that side and must stay 0, or empty areas would become
                // filled. An edge with 3 and 0 becomes 1 and 0; one with 2 and 3 becomes 1 and 1.
                if (e->fill0 != 0) e->fill0 = 1;
                if (e->fill1 != 0) e->fill1 = 1;
            }
        shape->UpdateMap(true);
        shape->Normalize();
    }));
}

void AddLineStyleCommand(TCommandGroup& group, kepCharacterKey* key, const kepLineStyle* style)
{
    if (kepText* text = TextOf(key))
        group.Add(std::make_unique<CCmdSetTextLineStyle>(text, style));
    else if (IsShapeClip(key))
        SetShapeLineStyle(style, ShapeClipDrawing(key), group);
}

void AddFillStyleCommand(TCommandGroup& group, kepCharacterKey* key, const kepFillStyle* style)
{
    if (kepText* text = TextOf(key))
        group.Add(std::make_unique<CCmdSetTextFillStyle>(text, style));
    else if (IsShapeClip(key))
        SetShapeFillStyle(style, group, ShapeClipDrawing(key));
}

// Keys that are null or of another kind are skipped. The result tells whether any command was
// added, so a caller can see that there was nothing to do.
bool ApplyFormatToObjects(TCommandGroup& group, const std::vector<kepCharacterKey*>& keys, const TObjectFormat& format)
{
    const size_t before = group.GetCount();
    for (kepCharacterKey* key : keys) {
        kepText* text = TextOf(key);
        if (text == nullptr && !IsShapeClip(key)) continue;
        group.Add(std::make_unique<CCmdChangeCxform>(key, format.colourEffect, format.cxform));
        // The command is constructed while the key still holds its old filters and joins the group
        // only after the new list is in place. Keep this order, as the list is changed directly
        // here.
        auto filters = std::make_unique<CCmdChangeFilterProperty>(key, -1);
        key->filterEntries.clear();
        for (const auto& e : format.filters)
            if (e) key->filterEntries.push_back(e->Clone());
        group.Add(std::move(filters));
        if (text != nullptr) {
            group.Add(std::make_unique<CCmdSetTextLineStyle>(text, format.lineStyle.get()));
            group.Add(std::make_unique<CCmdSetTextFillStyle>(text, format.fillStyle.get()));
        } else {
            kepShape* drawing = ShapeClipDrawing(key);
            SetShapeLineStyle(format.lineStyle.get(), drawing, group);
            SetShapeFillStyle(format.fillStyle.get(), group, drawing);
        }
    }
    return group.GetCount() > before;
}

bool ApplyFormat(TCommandGroup& group, kepCharacterKey* target, const TObjectFormat& format)
{
    return ApplyFormatToObjects(group, std::vector<kepCharacterKey*>{target}, format);
}

// Formatting and selection change go into one group, so they run as a single command. Without a
// successful capture only the selection moves.
bool PaintFormat(kepCharacterKey* source, const TObjectFormat* format, bool captured, const TTextFormat* text,
                 kepCharacterKey* target)
{
    if (target == nullptr) return false;
    auto group = std::make_unique<TCommandGroupX>(0);
    if (captured && format != nullptr) {
        ApplyFormat(*group, target, *format);
        if (text != nullptr && g_applyTextFormat != nullptr && TextOf(target) != nullptr)
            g_applyTextFormat(*group, target, *text);
    }
    // The source is deselected before the target is selected, so a click on the source itself
    // still leaves it selected.
    if (source != nullptr) group->Add(std::make_unique<CCmdSelectKey>(source, false));
    group->Add(std::make_unique<CCmdSelectKey>(target, true));
    return ToolEditor()->DoCommand(std::move(group));
}

// Needs a selection whose first entry is a key with an object; otherwise it returns before the
// canvas is touched. The loop then handles messages until one left press on the canvas, hit or
// miss, or until it is cancelled.
void RunFormatPainter(CDesignInput& canvas)
{
    TShapeEditor* ed = ToolEditor();
    kepCharacterList& selection = ed->GetSelection();
    if (selection.empty() || selection[0]->kind != kepCharacter::kKey || selection[0]->key == nullptr ||
        selection[0]->key->GetObject() == nullptr)
        return;
    kepCharacterKey* source = selection[0]->key;
    TObjectFormat format;
    const bool captured = TObjectFormat::Capture(source, format);
    TTextFormat text;
    const bool hasText = TextOf(source) != nullptr && g_captureTextFormat != nullptr && g_captureTextFormat(source, text);
    canvas.SetFormatSource(source);

    ICanvasInputWindow& w = canvas.Window();
    TLoopMessage m;
    while (w.NextLoopMessage(m)) {
        const CanvasMsg& msg = m.msg;
        if (msg.code == CM_QUIT) {
            w.DispatchNormally(m);  // the quit goes on to the application
            break;
        }
        // Messages for other windows are passed on as usual, but a button press there also ends
        // the painting.
        if (!m.forCanvas) {
            w.DispatchNormally(m);
            if (msg.code == CM_LBUTTONDOWN || msg.code == CM_RBUTTONDOWN || msg.code == CM_NCLBUTTONDOWN ||
                msg.code == CM_NCRBUTTONDOWN)
                break;
            continue;
        }
        if (msg.code == CM_LBUTTONDOWN) {
            const POINT p = PointFromParam(msg.lParam);
            const kepMatrix view = ed->GetLogicalToScreenMatrix();
            kepCharacterList& frame = ed->GetFrameCharacters();
            const std::vector<bool> hits = frame.HitEach(THitPoint(p, view));  // as the frame is drawn
            // Goes from the last character to the first, so where several are hit the one with the
            // highest index wins. The loop stops there, so a press paints one object at most.
            for (size_t i = frame.size(); i-- > 0;) {
                kepCharacter& c = *frame[i];
                if (c.kind != kepCharacter::kKey || c.key == nullptr || c.OwnsTarget()) continue;
                if (!hits[i]) continue;
                PaintFormat(source, &format, captured, hasText ? &text : nullptr, c.key);
                break;
            }
            break;
        }
        // A right press or Escape cancels and is swallowed, while other canvas messages are
        // dispatched normally.
        if (msg.code == CM_RBUTTONDOWN || (msg.code == CM_KEYDOWN && msg.wParam == VK_ESCAPE)) break;
        w.DispatchNormally(m);
    }
    // Each way out of the loop arrives here, so the canvas does not keep the source key
    // afterwards.
    canvas.SetFormatSource(nullptr);
}

namespace {

// Holds its own clones of the styles and filters, so Apply can be called for several keys and does
// not go back to the source key.
class CPainterResourceFormat : public IResourceFormat {
public:
    void Apply(kepCharacterKey* key, TCommandGroup& group) override { ApplyFormat(group, key, format); }
    TObjectFormat format;
};

}  // namespace

// Gives null for a null key and for objects whose format cannot be captured, so a returned object
// always holds a complete capture.
std::unique_ptr<IResourceFormat> CaptureResourceFormat(kepCharacterKey* key)
{
    if (key == nullptr) return nullptr;
    auto captured = std::make_unique<CPainterResourceFormat>();
    if (!TObjectFormat::Capture(key, captured->format)) return nullptr;
    return captured;
}
