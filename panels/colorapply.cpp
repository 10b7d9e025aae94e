/*
 * Recolours the single selected shape clip or text, either as a hover preview that is taken back
 * or as a change that stays. Both paths find the object through ColorableSelectionKey, choose
 * between fill and outline in the same way, and let AddColourCommands build a group whose commands
 * run while they are added. CColorPreview keeps copies of the styles from before its first colour
 * and undoes its group before it builds the next, so colours do not stack. A lasting change has to
 * start from the object without preview, which is why ApplySchemeColor ends the preview first.
 */
#include "panels/colorapply.h"

#include <memory>

#include "canvas/formatpainter.h"
#include "canvas/tool.h"
#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/filtercmds.h"
#include "editor/shapeeditor.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "model/obj.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {
// Used when the object has no outline to take a width from; 40 twips are 2 points.
constexpr uint32_t kLineWidthWithoutLine = 40;  // twips

uint32_t TypeOf(kepCharacterKey* key)
{
    const kepObj* obj = key != nullptr ? key->GetObject() : nullptr;
    return obj != nullptr ? obj->GetType() : 0;
}

kepText* TextOf(kepCharacterKey* key)
{
    return TypeOf(key) == kepObjText ? dynamic_cast<kepText*>(key->GetObject()) : nullptr;
}

std::unique_ptr<kepFillStyle> SolidFill(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(r, g, b, a);
    return fill;
}

// The colour goes into the line and into its fill, because readers differ: SchemeClickAlpha takes
// the line's colour, while the mixer's ShowLine prefers the fill.
std::unique_ptr<kepLineStyle> SolidLine(uint32_t width, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    auto line = std::make_unique<kepLineStyle>(width, kepColor(r, g, b, a));
    line->fill = SolidFill(r, g, b, a);
    return line;
}

// Adds to the group the filter colour, the fill and, when asked, the outline.
void AddColourCommands(TCommandGroup& group, kepCharacterKey* key, uint32_t packed, const kepFillStyle* newFill,
                       bool changeLine, uint32_t lineWidth, uint8_t lineAlpha)
{
    const uint8_t r = uint8_t(packed), g = uint8_t(packed >> 8), b = uint8_t(packed >> 16);
    group.Add(std::make_unique<CCmdChangeFilterColor>(key, packed));
    if (newFill != nullptr) AddFillStyleCommand(group, key, newFill);
    if (changeLine) {
        auto line = SolidLine(lineWidth, r, g, b, lineAlpha);
        AddLineStyleCommand(group, key, line.get());
    }
}
}  // namespace

kepCharacterKey* ColorableSelectionKey()
{
    TShapeEditor* ed = ToolEditor();
    if (ed == nullptr) return nullptr;
    kepCharacterList& selection = ed->GetSelection();
    if (selection.size() != 1) return nullptr;
    const kepCharacter* c = selection[0];
    if (c == nullptr || c->kind != kepCharacter::kKey || c->key == nullptr) return nullptr;
    const uint32_t type = TypeOf(c->key);
    return type == kepObjShapeClip || type == kepObjText ? c->key : nullptr;
}

bool IsSelectionColorable() { return ColorableSelectionKey() != nullptr; }

const kepFillStyle* GetCharacterFillStyle(kepCharacterKey* key)
{
    if (kepText* text = TextOf(key)) return text->fillStyle.get();
    if (TypeOf(key) != kepObjShapeClip) return nullptr;
    const kepShape* shape = ShapeClipDrawing(key);
    if (shape == nullptr || shape->firstPath == nullptr || shape->firstPath->first == nullptr) return nullptr;
    const v2::Edge* edge = shape->firstPath->first;
    // Style indexes count from 1, and 0 means none: index 1 is fills[0], and with two fills an
    // index of 3 is refused below. Only the first edge of the first path is looked at, so in a
    // drawing with several fills this one stands for all.
    const int32_t index = edge->fill0 != 0 ? edge->fill0 : edge->fill1;
    const auto& fills = shape->FillStyles();
    if (index <= 0 || size_t(index) > fills.size()) return nullptr;
    return fills[size_t(index) - 1].get();
}

const kepLineStyle* GetCharacterLineStyle(kepCharacterKey* key)
{
    if (kepText* text = TextOf(key)) return text->lineStyle.get();
    if (TypeOf(key) != kepObjShapeClip) return nullptr;
    const kepShape* shape = ShapeClipDrawing(key);
    if (shape == nullptr || shape->firstPath == nullptr) return nullptr;
    const int32_t index = shape->firstPath->lineIndex;
    const auto& lines = shape->LineStyles();
    if (index <= 0 || size_t(index) > lines.size()) return nullptr;
    return lines[size_t(index) - 1].get();
}

bool IsNoFillMarker(const kepFillStyle* fill)
{
    return fill != nullptr && fill->type == kepFillSolid && fill->color.red == kNoFillRed &&
           fill->color.green == kNoFillGreen && fill->color.blue == kNoFillBlue && fill->color.alpha == kNoFillAlpha;
}

CColorPreview::CColorPreview() = default;

CColorPreview::~CColorPreview() noexcept
{
    if (m_pending) {
        TEditorLock lock;
        Restore();
    }
}

void CColorPreview::Restore()
{
    if (m_pending) {
        if (TShapeEditor* ed = ToolEditor()) ed->SetPreviewRunning(false);
        // The undo has to come before the reset: dropping a group leaves its changes in the model.
        m_pending->Unexecute();
        m_pending.reset();
    }
    m_savedFill.reset();
    m_savedLine.reset();
    m_key = nullptr;
}

void CColorPreview::Show(std::optional<uint32_t> colour, bool exactAlpha)
{
    kepCharacterKey* selected = ColorableSelectionKey();
    // A pending preview gets past this test even without a colourable selection, so that End can
    // still take it back after the selection has changed.
    if (selected == nullptr && !m_pending) return;
    TEditorLock lock;
    if (!colour) {
        Restore();
        return;
    }
    if (selected == nullptr) return;
    // A different object than the one previewed: take the old preview back first.
    if (m_key != nullptr && m_key != selected) Restore();
    TShapeEditor* ed = ToolEditor();
    // Copies are taken only for the first colour on an object, while the model still holds the
    // object's own styles. Later the model holds the preview, and reading it would give the
    // preview's alpha and width.
    if (m_key == nullptr) {
        m_key = selected;
        if (const kepFillStyle* f = GetCharacterFillStyle(selected)) m_savedFill = f->Clone();
        if (const kepLineStyle* l = GetCharacterLineStyle(selected)) m_savedLine = l->Clone();
        ed->SetPreviewRunning(true);
    }
    const uint8_t r = uint8_t(*colour), g = uint8_t(*colour >> 8), b = uint8_t(*colour >> 16), a = uint8_t(*colour >> 24);
    const kepFillStyle* saved = m_savedFill.get();
    // A saved solid fill with alpha 128, hovered with 0xFF0000FF, shows red at alpha 128. With
    // exactAlpha, or over a gradient, the colour's own 255 is used.
    const uint8_t fillAlpha = !exactAlpha && saved != nullptr && saved->type == kepFillSolid ? saved->color.alpha : a;
    bool changeLine = false;
    std::unique_ptr<kepFillStyle> newFill;
    switch (TypeOf(selected)) {
    case kepObjShapeClip:
        if (IsNoFillMarker(saved)) {
            // Applying the marker again keeps the shape without fill; the colour goes to the
            // outline instead.
            newFill = saved->Clone();
            changeLine = true;
        } else {
            newFill = SolidFill(r, g, b, fillAlpha);
        }
        break;
    case kepObjText:
        if (saved != nullptr)
            newFill = SolidFill(r, g, b, fillAlpha);
        else
            changeLine = true;
        break;
    default:
        break;
    }
    // The old group is undone before the new one is built, since building runs the commands.
    // Undoing it afterwards would put the original styles over the new colour.
    if (m_pending) {
        m_pending->Unexecute();
        m_pending.reset();
    }
    uint8_t lineAlpha = a;
    uint32_t width = kLineWidthWithoutLine;
    if (const kepLineStyle* line = m_savedLine.get()) {
        if (!exactAlpha) lineAlpha = line->color.alpha;
        width = line->width;
    }
    m_pending = std::make_unique<TCommandGroupX>(0);
    AddColourCommands(*m_pending, selected, *colour, newFill.get(), changeLine, width, lineAlpha);
}

bool ApplyColorToSelection(uint32_t packed, bool recordUndo)
{
    kepCharacterKey* key = ColorableSelectionKey();
    if (key == nullptr) return false;
    const uint8_t r = uint8_t(packed), g = uint8_t(packed >> 8), b = uint8_t(packed >> 16), a = uint8_t(packed >> 24);
    // Chooses like CColorPreview::Show but reads the styles from the object itself. With a preview
    // still running these would be the previewed styles, and the undo step would go back to them.
    const kepFillStyle* current = GetCharacterFillStyle(key);
    bool changeLine = false;
    std::unique_ptr<kepFillStyle> newFill;
    switch (TypeOf(key)) {
    case kepObjShapeClip:
        if (IsNoFillMarker(current)) {
            newFill = current->Clone();
            changeLine = true;
        } else {
            newFill = SolidFill(r, g, b, a);
        }
        break;
    case kepObjText:
        if (current != nullptr)
            newFill = SolidFill(r, g, b, a);
        else
            changeLine = true;
        break;
    default:
        break;
    }
    const kepLineStyle* line = GetCharacterLineStyle(key);
    const uint32_t width = line != nullptr ? line->width : kLineWidthWithoutLine;
    auto group = std::make_unique<TCommandGroupX>(0);
    AddColourCommands(*group, key, packed, newFill.get(), changeLine, width, a);
    if (group->GetCount() == 0) return false;
    if (recordUndo) return ToolEditor()->DoCommand(std::move(group));
    return true;  // executed while it was built; dropped without a record
}

uint8_t SchemeClickAlpha(kepCharacterKey* key)
{
    const kepFillStyle* fill = GetCharacterFillStyle(key);
    if (fill == nullptr || fill->type != kepFillSolid) return 0xFF;
    // The marker is itself a solid fill, so without this test its alpha 0 would be returned.
    if (IsNoFillMarker(fill)) {
        const kepLineStyle* line = GetCharacterLineStyle(key);
        return line != nullptr ? line->color.alpha : 0xFF;
    }
    return fill->color.alpha;
}

bool ApplySchemeColor(CColorPreview& preview, uint32_t colour)
{
    TEditorLock lock;
    preview.End();
    kepCharacterKey* key = ColorableSelectionKey();
    if (key == nullptr) return false;
    // The mask clears the top byte before the alpha goes in: 0x00336699 with alpha 0x80 becomes
    // 0x80336699. The alpha is read after the preview has ended, so it is the object's own.
    return ApplyColorToSelection((colour & 0xFFFFFF) | uint32_t(SchemeClickAlpha(key)) << 24, true);
}
