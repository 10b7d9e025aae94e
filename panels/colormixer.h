#pragma once
// The engine side of the "Color" page of the effect settings: the page's fields (fill kind,
// colour in RGB and HSV, alpha percent, outline width, gradient angle and stops), the fill and
// line they make, and the live style replacement of the one selected shape clip or text through
// two pending command groups (fill and line) that the sheet withdraws on close and, on OK, hands
// to the history in one step.
//
// While a pending group exists the editor's preview flag is set (Undo, Redo and canvas commands
// wait); the flag found before is given back when the groups are withdrawn or taken.
//
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/gradient.h"

class TCommandGroupX;
class TShapeEditor;
class kepCharacterKey;
class kepFillStyle;
class kepLineStyle;

// The page's modes and fill kinds (kinds are the fill types 0 none, 1 solid, 2 linear, 3 radial).
inline constexpr int32_t kMixerLineMode = 1;
inline constexpr int32_t kMixerFillMode = 2;
inline constexpr int32_t kTwipsPerPixel = 20;

struct TMixerFields {
    int32_t mode = kMixerFillMode;
    int32_t kind = 0;          // fill kind shown (the type list in fill mode)
    bool outline = false;      // line mode: the "Outline" box
    int32_t hue = 0, saturation = 0, value = 0;
    int32_t red = 0, green = 0, blue = 0;
    int32_t alphaPercent = 100;
    int32_t outlineWidth = 1;  // pixels, 1..10
    int32_t angle = 0;         // degrees, -179..180
    std::vector<kepGradientRecord> stops;  // the gradient stop bar's stops
    int32_t selectedStop = 0;
};

class CColorMixerCore {
public:
    // editor: non-owning, the application's editor; it outlives the core.
    explicit CColorMixerCore(TShapeEditor* editor);
    // Deletes pending groups without undoing them (the sheet withdraws them first).
    ~CColorMixerCore();
    CColorMixerCore(const CColorMixerCore&) = delete;
    CColorMixerCore& operator=(const CColorMixerCore&) = delete;

    // The target (the one selected shape clip or text) and the copies of its fill (the no-fill
    // marker counts as none) and line; fill mode is shown.
    void Begin();
    kepCharacterKey* Target() const { return m_target; }
    const kepFillStyle* FillCopy() const { return m_fill.get(); }
    const kepLineStyle* LineCopy() const { return m_line.get(); }

    TMixerFields& Fields() { return m_fields; }
    const TMixerFields& Fields() const { return m_fields; }

    // Kind 0: none; 1: solid (red, green, blue, alpha% * 255 / 100); 2, 3: gradient of the stops.
    std::unique_ptr<kepFillStyle> CreateFillFromControls() const;
    // None without a fill; else a copy of the editor's current line (a 1-pixel black one when it
    // has none) with the fill, the solid fill's colour and width = outline width * 20 twips.
    std::unique_ptr<kepLineStyle> CreateLineFromControls() const;

    // Fields from a colour (ColorRef) and alpha 0..255; the selected stop takes it too.
    void SetColor(uint32_t colour, uint8_t alpha);
    // Fields from the RGB fields (hue, saturation, value) and back (red, green, blue).
    void HsvFromRgb();
    void RgbFromHsv();
    void ShowFill(const kepFillStyle* fill);
    void ShowLine(const kepLineStyle* line);
    void SetMode(int32_t mode);

    // After every accepted change: fill mode replaces the fill copy and applies it; line mode the
    // line copy.
    void ApplyToSelection();
    // Replace the pending group of the kind by one that applies the style (none: no fill / no line).
    void ApplyFill(const kepFillStyle* fill);
    void ApplyLine(const kepLineStyle* line);
    // The line button's new colour: a solid line of the line copy's width (else 20 twips).
    void ApplyLineColor(uint32_t colour, uint8_t alpha);

    TCommandGroupX* GetPendingFillGroup() const { return m_pendingFill.get(); }
    TCommandGroupX* GetPendingLineGroup() const { return m_pendingLine.get(); }
    // Undoes both pending groups (they stay, undone, for the sheet to take or drop).
    void WithdrawPending();
    std::unique_ptr<TCommandGroupX> TakePendingFillGroup();
    std::unique_ptr<TCommandGroupX> TakePendingLineGroup();

private:
    void Replace(std::unique_ptr<TCommandGroupX>& pending, std::unique_ptr<TCommandGroupX> group);
    void HoldFlag();
    void ReleaseFlag();

    TShapeEditor* m_editor;               // non-owning
    kepCharacterKey* m_target = nullptr;  // non-owning: a key of the document
    std::unique_ptr<kepFillStyle> m_fill;
    std::unique_ptr<kepLineStyle> m_line;
    std::unique_ptr<TCommandGroupX> m_pendingFill;
    std::unique_ptr<TCommandGroupX> m_pendingLine;
    TMixerFields m_fields;
    bool m_holdsFlag = false;
    bool m_flagBefore = false;
};
