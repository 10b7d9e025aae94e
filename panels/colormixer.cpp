/*
 * Holds the working state of a colour mixer page and shows its edits on the selected object before
 * they are committed. Begin copies the object's fill and outline, ShowFill and ShowLine turn the
 * copies into control values, and the Create functions build styles back from the controls.
 * ApplyFill and ApplyLine each run a command group and keep it pending, so that the next edit,
 * WithdrawPending or the destructor can undo it; the Take functions hand it to the caller instead.
 * The editor's preview flag is raised for pending changes and afterwards gets its earlier value
 * back.
 */
#include "panels/colormixer.h"

#include <algorithm>

#include "canvas/formatpainter.h"
#include "editor/colorhsv.h"
#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/shapeeditor.h"
#include "geometry/styles.h"
#include "panels/colorapply.h"
#include "panels/gradientedit.h"
#include "timeline/charkey.h"

CColorMixerCore::CColorMixerCore(TShapeEditor* editor) : m_editor(editor) {}

CColorMixerCore::~CColorMixerCore()
{
    try {
        // A change still shown is never left in the document outside the history.
        WithdrawPending();
    } catch (...) {
        // The editor's consistency checks report a failed undo; the destructor must not throw.
    }
}

void CColorMixerCore::Begin()
{
    m_target = ColorableSelectionKey();
    m_fill.reset();
    m_line.reset();
    if (m_target != nullptr) {
        const kepFillStyle* fill = GetCharacterFillStyle(m_target);
        // The marker is not copied, so the page shows such a shape as having no fill instead of
        // the colour 1, 2, 3.
        if (fill != nullptr && !IsNoFillMarker(fill)) m_fill = fill->Clone();
        if (const kepLineStyle* line = GetCharacterLineStyle(m_target)) m_line = line->Clone();
    }
    m_fields = TMixerFields{};
    SetMode(kMixerFillMode);
}

std::unique_ptr<kepFillStyle> CColorMixerCore::CreateFillFromControls() const
{
    int32_t kind = m_fields.kind;
    // With the outline on, a kind of 0 is raised to 1, so that an object without an outline can be
    // given one; with it off, 0 leads to a null style.
    if (m_fields.mode == kMixerLineMode) kind = m_fields.outline ? std::max(kind, 1) : 0;
    switch (kind) {
    case kepFillSolid: {
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(uint8_t(std::clamp(m_fields.red, 0, 255)), uint8_t(std::clamp(m_fields.green, 0, 255)),
                               uint8_t(std::clamp(m_fields.blue, 0, 255)), AlphaFromOpacity(m_fields.alphaPercent));
        return fill;
    }
    case kepFillLinearGradient:
    case kepFillRadialGradient: {
        auto fill = std::make_unique<kepFillStyle>(uint32_t(kind));
        for (const kepGradientRecord& r : m_fields.stops) fill->gradient->AddRecord(r);
        return fill;
    }
    default:
        return nullptr;
    }
}

std::unique_ptr<kepLineStyle> CColorMixerCore::CreateLineFromControls() const
{
    std::unique_ptr<kepFillStyle> fill = CreateFillFromControls();
    if (fill == nullptr) return nullptr;
    const kepLineStyle* current = m_editor != nullptr ? m_editor->GetCurrentLineStyle() : nullptr;
    if (current == nullptr && m_editor != nullptr) current = m_editor->GetEditorLineStyle();
    // Cloning the editor's line keeps the settings that are not replaced below. Its colour changes
    // only for a solid fill; with a gradient the cloned colour stays.
    std::unique_ptr<kepLineStyle> line =
        current != nullptr ? current->Clone() : std::make_unique<kepLineStyle>(kTwipsPerPixel, kepColor(0, 0, 0, 255));
    if (fill->type == kepFillSolid) line->color = fill->color;
    line->fill = std::move(fill);
    line->width = uint32_t(std::clamp(m_fields.outlineWidth, 1, 10) * kTwipsPerPixel);
    return line;
}

void CColorMixerCore::HsvFromRgb()
{
    const HsvColor hsv = RgbToHsv(RgbTriple{m_fields.red, m_fields.green, m_fields.blue});
    m_fields.hue = hsv.hue;
    m_fields.saturation = hsv.saturation;
    m_fields.value = hsv.value;
}

void CColorMixerCore::RgbFromHsv()
{
    // HSV leads here and red, green and blue are overwritten, so after an RGB edit HsvFromRgb must
    // run first or the edit is lost.
    const RgbTriple rgb = HsvToRgb(HsvColor{m_fields.hue, m_fields.saturation, m_fields.value});
    m_fields.red = rgb.red;
    m_fields.green = rgb.green;
    m_fields.blue = rgb.blue;
}

void CColorMixerCore::SetColor(uint32_t colour, uint8_t alpha)
{
    m_fields.red = int32_t(colour & 0xFF);
    m_fields.green = int32_t((colour >> 8) & 0xFF);
    m_fields.blue = int32_t((colour >> 16) & 0xFF);
    // The field holds a percentage, while the selected stop below gets the alpha byte itself, free
    // of that rounding.
    m_fields.alphaPercent = OpacityFromAlpha(alpha);
    HsvFromRgb();
    const int32_t s = m_fields.selectedStop;
    if (s >= 0 && size_t(s) < m_fields.stops.size())
        m_fields.stops[size_t(s)].color = kepColor(uint8_t(m_fields.red), uint8_t(m_fields.green), uint8_t(m_fields.blue), alpha);
}

void CColorMixerCore::ShowFill(const kepFillStyle* fill)
{
    if (fill == nullptr) {
        m_fields.kind = 0;
        return;
    }
    m_fields.kind = int32_t(fill->type);
    if (fill->type == kepFillSolid) {
        SetColor(uint32_t(fill->color.red) | uint32_t(fill->color.green) << 8 | uint32_t(fill->color.blue) << 16,
                 fill->color.alpha);
    } else if (fill->IsGradient() && fill->gradient != nullptr) {
        m_fields.stops.clear();
        for (size_t i = 0; i < fill->gradient->GetCount(); ++i) m_fields.stops.push_back(*fill->gradient->GetRecord(i));
        // Must come before SetColor, which writes into the selected stop: with an old index of 2,
        // the first stop's colour would overwrite the third.
        m_fields.selectedStop = 0;
        if (!m_fields.stops.empty()) {
            const kepColor c = m_fields.stops[0].color;
            SetColor(uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16, c.alpha);
        }
        if (fill->type == kepFillLinearGradient) m_fields.angle = GradientAngleOf(fill->gradientMatrix);
    }
}

void CColorMixerCore::ShowLine(const kepLineStyle* line)
{
    m_fields.outline = line != nullptr;
    if (line == nullptr) {
        m_fields.kind = 0;
        return;
    }
    if (line->fill != nullptr) {
        ShowFill(line->fill.get());
    } else {
        kepFillStyle solid(kepFillSolid);
        solid.color = line->color;
        ShowFill(&solid);
    }
    // Whole pixels from 1 to 10: a width of 2.5 pixels shows as 2, one of 12 pixels as 10.
    m_fields.outlineWidth = std::clamp(int32_t(line->width / kTwipsPerPixel), 1, 10);
}

void CColorMixerCore::SetMode(int32_t mode)
{
    // Both modes share the same colour fields, so a switch reloads them from the stored copy, and
    // edits not yet applied are lost.
    m_fields.mode = mode;
    if (mode == kMixerLineMode)
        ShowLine(m_line.get());
    else
        ShowFill(m_fill.get());
}

void CColorMixerCore::ApplyToSelection()
{
    if (m_fields.mode == kMixerFillMode) {
        std::unique_ptr<kepFillStyle> fill = CreateFillFromControls();
        // A style built from the controls carries no matrix of the object, so one linear gradient
        // following another takes over the old copy's matrix.
        if (fill != nullptr && m_fill != nullptr && fill->type == kepFillLinearGradient &&
            m_fill->type == kepFillLinearGradient)
            fill->gradientMatrix = m_fill->gradientMatrix;
        m_fill = std::move(fill);
        ApplyFill(m_fill.get());
    } else {
        m_line = CreateLineFromControls();
        ApplyLine(m_line.get());
    }
}

void CColorMixerCore::Replace(std::unique_ptr<TCommandGroupX>& pending, std::unique_ptr<TCommandGroupX> group)
{
    if (pending != nullptr) {
        // WithdrawPending undoes a group but keeps it, so the test prevents a second undo.
        if (pending->IsDone()) pending->Unexecute();
        pending.reset();
    }
    // The group has already run when it arrives here; an empty one is dropped. The flag is given
    // back only when neither a fill nor an outline is pending.
    if (group != nullptr && group->GetCount() > 0) {
        pending = std::move(group);
        HoldFlag();
    } else if (m_pendingFill == nullptr && m_pendingLine == nullptr) {
        ReleaseFlag();
    }
}

void CColorMixerCore::ApplyFill(const kepFillStyle* fill)
{
    TEditorLock lock;
    // Undone before the new group is built, so that the new commands start from the object's own
    // fill and not from the previous edit.
    Replace(m_pendingFill, nullptr);
    if (m_target == nullptr) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    std::unique_ptr<kepFillStyle> applied = fill != nullptr ? fill->Clone() : nullptr;
    // A linear gradient turns by the page's angle (a shape keeps its own scale and place).
    if (applied != nullptr && applied->type == kepFillLinearGradient)
        applied->gradientMatrix.SetScaleSkewAt(1, 1, float(m_fields.angle), float(m_fields.angle), 0, 0);
    AddFillStyleCommand(*group, m_target, applied.get());
    Replace(m_pendingFill, std::move(group));
    // The page's copy follows the placement the object got.
    const kepFillStyle* now = GetCharacterFillStyle(m_target);
    // Comparing the addresses limits this to calls that pass the page's own copy; another style
    // passed in leaves m_fill as it is.
    if (m_fill != nullptr && fill == m_fill.get() && m_fill->IsGradient() && now != nullptr && now->IsGradient())
        m_fill->gradientMatrix = now->gradientMatrix;
}

void CColorMixerCore::ApplyLine(const kepLineStyle* line)
{
    TEditorLock lock;
    Replace(m_pendingLine, nullptr);
    if (m_target == nullptr) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    AddLineStyleCommand(*group, m_target, line);
    Replace(m_pendingLine, std::move(group));
}

void CColorMixerCore::ApplyLineColor(uint32_t colour, uint8_t alpha)
{
    // Only the old outline's width carries over, or one pixel without one. It has to be read
    // before m_line is replaced.
    const uint32_t width = m_line != nullptr ? m_line->width : uint32_t(kTwipsPerPixel);
    const kepColor c(uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), alpha);
    auto line = std::make_unique<kepLineStyle>(width, c);
    m_line = std::move(line);
    ApplyLine(m_line.get());
    m_fields.mode = kMixerLineMode;
    ShowLine(m_line.get());
}

void CColorMixerCore::WithdrawPending()
{
    if (m_pendingFill == nullptr && m_pendingLine == nullptr) return;
    {
        TEditorLock lock;
        if (m_pendingLine != nullptr && m_pendingLine->IsDone()) m_pendingLine->Unexecute();
        if (m_pendingFill != nullptr && m_pendingFill->IsDone()) m_pendingFill->Unexecute();
    }
    // Both groups stay in their members after the undo, so the Take functions can still hand them
    // over. The flag goes back because neither change shows any more.
    ReleaseFlag();
}

std::unique_ptr<TCommandGroupX> CColorMixerCore::TakePendingFillGroup()
{
    // Nothing is undone here: the caller gets the group as it is, run or withdrawn, and owns it. A
    // pending outline keeps the flag raised.
    std::unique_ptr<TCommandGroupX> g = std::move(m_pendingFill);
    if (m_pendingLine == nullptr) ReleaseFlag();
    return g;
}

std::unique_ptr<TCommandGroupX> CColorMixerCore::TakePendingLineGroup()
{
    std::unique_ptr<TCommandGroupX> g = std::move(m_pendingLine);
    if (m_pendingFill == nullptr) ReleaseFlag();
    return g;
}

void CColorMixerCore::HoldFlag()
{
    // A second hold would save the value the first one set, and ReleaseFlag would then leave the
    // flag on.
    if (m_holdsFlag || m_editor == nullptr) return;
    m_flagBefore = m_editor->IsPreviewRunning();
    m_editor->SetPreviewRunning(true);
    m_holdsFlag = true;
}

void CColorMixerCore::ReleaseFlag()
{
    if (!m_holdsFlag) return;
    m_holdsFlag = false;
    // Puts back the saved value and not false, so a flag that was already set before the hold
    // stays set.
    if (m_editor != nullptr) m_editor->SetPreviewRunning(m_flagBefore);
}
