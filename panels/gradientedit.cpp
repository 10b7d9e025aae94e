/*
 * Converts between the numbers of a gradient editor's controls and the engine's matrix and alpha
 * values, and runs one edit of the selected key's fill. Begin picks the key and the starting fill,
 * Rebuild replaces the fill from the controls, and UpdatePreview shows it through a command group.
 * WithdrawPreview unexecutes that group before a new one is built and when the session is
 * accepted, cancelled or destroyed, so previews do not pile up on the document.
 */
#include "panels/gradientedit.h"

#include <algorithm>
#include <cmath>

#include "canvas/formatpainter.h"
#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/shapeeditor.h"
#include "geometry/styles.h"
#include "model/gradient.h"
#include "panels/colorapply.h"
#include "timeline/charkey.h"

namespace {
constexpr double kPi = 3.1415926;  // as the angle edits have always shown it

kepCharacterKey* FirstSelectedKey(TShapeEditor* editor)
{
    if (editor == nullptr) return nullptr;
    kepCharacterList& selection = editor->GetSelection();
    if (selection.empty() || selection[0] == nullptr || selection[0]->kind != kepCharacter::kKey) return nullptr;
    return selection[0]->key;
}
}  // namespace

int32_t GradientAngleOf(const kepMatrix& m)
{
    const double degrees = std::atan2(double(m.RotateSkew0), double(m.ScaleX)) * 180.0 / kPi;
    int32_t angle = int32_t(std::lround(degrees));
    // atan2 can give -180, the same direction as 180; adding 360 keeps the result inside
    // -179..180.
    if (angle < -179) angle += 360;
    return std::min(angle, 180);
}

// Alpha 127 gives 12700 / 255 = 49 remainder 205, so 50 percent, and AlphaFromOpacity(50) gives
// 127 again.
int32_t OpacityFromAlpha(uint8_t alpha)
{
    const int32_t scaled = int32_t(alpha) * 100;
    return scaled / 255 + (scaled % 255 > 127 ? 1 : 0);
}

uint8_t AlphaFromOpacity(int32_t percent)
{
    return uint8_t(std::clamp(percent, 0, 100) * 255 / 100);
}

float MatrixScaleX(const kepMatrix& m) { return float(std::hypot(double(m.ScaleX), double(m.RotateSkew0))); }

CGradientEditSession::CGradientEditSession(TShapeEditor* editor) : m_editor(editor) {}

CGradientEditSession::~CGradientEditSession()
{
    try {
        WithdrawPreview();
    } catch (...) {
        // A failing undo of the preview must not leave the destructor; the editor's checks report it.
    }
}

bool CGradientEditSession::PreviewPending() const { return m_preview != nullptr; }

void CGradientEditSession::Begin()
{
    m_target = FirstSelectedKey(m_editor);
    const kepFillStyle* current = m_target != nullptr ? GetCharacterFillStyle(m_target) : nullptr;
    // A gradient is already on the canvas, so a copy is enough and no preview is started.
    if (current != nullptr && current->IsGradient()) {
        m_fill = current->Clone();
        return;
    }
    kepColor first(255, 255, 255, 255);
    // The no-fill marker is no colour to start from: its stop would be invisible.
    if (current != nullptr && current->type == kepFillSolid && !IsNoFillMarker(current)) first = current->color;
    auto fill = std::make_unique<kepFillStyle>(kepFillLinearGradient);
    fill->gradient->AddRecord(kepGradientRecord(0, first));
    fill->gradient->AddRecord(kepGradientRecord(255, kepColor(255, 255, 255, 255)));
    m_fill = std::move(fill);
    UpdatePreview();
}

void CGradientEditSession::Rebuild(bool linear, const kepGradient& stops, int32_t angle)
{
    auto fill = std::make_unique<kepFillStyle>(linear ? kepFillLinearGradient : kepFillRadialGradient);
    // The stops are copied before m_fill is replaced, so they may come from the current fill's own
    // gradient.
    for (size_t i = 0; i < stops.GetCount(); ++i) fill->gradient->AddRecord(*stops.GetRecord(i));
    if (m_fill != nullptr && linear) {
        const float s = MatrixScaleX(m_fill->gradientMatrix);
        kepMatrix m;
        m.SetScaleSkewAt(s, s, float(angle), float(angle), 0, 0);
        fill->gradientMatrix = m;
    }
    m_fill = std::move(fill);
    UpdatePreview();
}

void CGradientEditSession::UpdatePreview()
{
    if (m_target == nullptr || m_editor == nullptr) return;
    TEditorLock lock;
    // The old preview goes first, so that the new commands start from the document's own fill and
    // m_flagBefore takes the flag from outside the preview.
    WithdrawPreview();
    auto group = std::make_unique<TCommandGroupX>(0);
    AddFillStyleCommand(*group, m_target, m_fill.get());
    if (group->GetCount() == 0) return;
    m_flagBefore = m_editor->IsPreviewRunning();
    m_editor->SetPreviewRunning(true);
    m_preview = std::move(group);
    m_previewed = true;
}

void CGradientEditSession::WithdrawPreview()
{
    if (!m_preview) return;
    // Emptying m_preview first keeps the destructor from unexecuting the same group again when
    // Unexecute throws.
    std::unique_ptr<TCommandGroupX> group = std::move(m_preview);
    group->Unexecute();
    if (m_editor != nullptr) m_editor->SetPreviewRunning(m_flagBefore);
}

// The document goes back to its state before the preview; Fill() still holds the edited result.
void CGradientEditSession::Accept()
{
    TEditorLock lock;
    WithdrawPreview();
}

void CGradientEditSession::Cancel()
{
    {
        TEditorLock lock;
        WithdrawPreview();
    }
    m_fill.reset();
}
