#pragma once
// The engine side of the custom gradient editor: the number conversions of its controls (angle of
// a gradient matrix, stop alpha <-> opacity percent) and the edit session, which owns the fill
// being edited and shows it on the canvas through an executed command group.
//
// While the session shows a preview the editor's preview flag is set (Undo, Redo and canvas
// commands wait), and the flag it found is given back when the preview is withdrawn. The fill
// belongs to the session; after Cancel there is none.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>

#include "model/valuetypes.h"

class TCommandGroupX;
class TShapeEditor;
class kepCharacterKey;
class kepFillStyle;
class kepGradient;

// The x-axis angle of the matrix in whole degrees, halves away from zero, in -179..180.
int32_t GradientAngleOf(const kepMatrix& m);
// Opacity percent of a stop alpha: alpha * 100 / 255, one more when the remainder exceeds 127.
int32_t OpacityFromAlpha(uint8_t alpha);
// Stop alpha of an opacity percent (clamped to 0..100): percent * 255 / 100.
uint8_t AlphaFromOpacity(int32_t percent);
// The x scale of the matrix (length of its x axis).
float MatrixScaleX(const kepMatrix& m);

class CGradientEditSession {
public:
    // editor: non-owning, the application's editor; it outlives the session.
    explicit CGradientEditSession(TShapeEditor* editor);
    // Withdraws a preview still shown.
    ~CGradientEditSession();
    CGradientEditSession(const CGradientEditSession&) = delete;
    CGradientEditSession& operator=(const CGradientEditSession&) = delete;

    // Target = the key of the selection's first entry (none when that entry is no key). The fill
    // becomes a copy of the target's fill; anything but a gradient is replaced by a new linear one
    // from the solid colour (opaque white otherwise, also for the no-fill marker) to opaque white,
    // which is previewed at once.
    void Begin();
    kepCharacterKey* Target() const { return m_target; }

    // The fill being edited; null after Cancel (and before Begin when the target has none).
    const kepFillStyle* Fill() const { return m_fill.get(); }
    // Set once a preview was shown.
    bool Previewed() const { return m_previewed; }
    bool PreviewPending() const;

    // A new fill of the type (linear or radial) with the stops; a linear one placed by the old
    // fill's x scale and the angle. It replaces the fill and is previewed.
    void Rebuild(bool linear, const kepGradient& stops, int32_t angle);

    // OK: the preview is withdrawn, the fill kept for the caller.
    void Accept();
    // Cancel: the preview is withdrawn and the fill dropped.
    void Cancel();

private:
    void UpdatePreview();
    void WithdrawPreview();

    TShapeEditor* m_editor;  // non-owning
    kepCharacterKey* m_target = nullptr;  // non-owning: a key of the document
    std::unique_ptr<kepFillStyle> m_fill;
    std::unique_ptr<TCommandGroupX> m_preview;
    bool m_previewed = false;
    bool m_flagBefore = false;  // the editor's preview flag when the preview began
};
