#pragma once
// How the Colors pane recolours the one selected object: the hover preview (changes the model
// directly and is always taken back) and the lasting change (one undoable command group through
// the editor's history). Both set the object's fill (or, for a shape whose fill is the no-fill
// marker and for a text without fill, its outline) and make its shadow, glow and bevel filters
// follow the colour.
// A packed colour is r | g << 8 | b << 16 | a << 24.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <optional>

class TCommandGroupX;
class kepCharacterKey;
class kepFillStyle;
class kepLineStyle;

// Exactly one selected entry, a placed object whose library object is a shape clip or a text.
bool IsSelectionColorable();
// The key of that one entry; null when the selection is not colourable.
kepCharacterKey* ColorableSelectionKey();

// For a text its fill (outline) style; for a shape clip the style its drawing's first path refers
// to (fill: the first edge's fill0, else fill1; line: the path's line index). Null when none.
const kepFillStyle* GetCharacterFillStyle(kepCharacterKey* key);
const kepLineStyle* GetCharacterLineStyle(kepCharacterKey* key);

// True for the solid colour (1, 2, 3, alpha 0) that marks a shape without fill.
bool IsNoFillMarker(const kepFillStyle* fill);

// The preview of one Colors pane, which owns it: the previewed object, its styles as they were
// and the commands that show the colour (executed, never recorded).
class CColorPreview {
public:
    CColorPreview();
    // Takes a preview still in effect back.
    ~CColorPreview() noexcept;
    CColorPreview(const CColorPreview&) = delete;
    CColorPreview& operator=(const CColorPreview&) = delete;

    // A colour (packed) replaces any pending preview; none takes the preview back. Does nothing
    // unless the selection is colourable. While it runs the editor's preview flag is set. A solid
    // fill and an outline keep their alpha (a scheme hover); with exactAlpha the colour's own
    // alpha shows, as ApplyColorToSelection would apply it (the colour dialog).
    void Show(std::optional<uint32_t> colour, bool exactAlpha = false);
    void End() { Show(std::nullopt); }
    bool IsRunning() const { return m_pending != nullptr; }

private:
    void Restore();

    kepCharacterKey* m_key = nullptr;  // the previewed object (owned by the document)
    std::unique_ptr<kepFillStyle> m_savedFill;
    std::unique_ptr<kepLineStyle> m_savedLine;
    std::unique_ptr<TCommandGroupX> m_pending;
};

// The lasting change: recordUndo hands one group to the editor's history; otherwise the group
// runs and is dropped (nothing recorded). False when nothing could be changed.
bool ApplyColorToSelection(uint32_t packed, bool recordUndo);

// The alpha a scheme-circle click applies: 255; the solid fill's alpha; for the no-fill marker the
// outline's alpha, or 255 when the marker shape has no outline (the marker's own alpha 0 would add
// an invisible outline).
uint8_t SchemeClickAlpha(kepCharacterKey* key);
// A click on a scheme circle: ends the pane's preview, then applies colour (COLORREF) with that
// alpha as one undo step.
bool ApplySchemeColor(CColorPreview& preview, uint32_t colour);
