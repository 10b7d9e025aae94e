#pragma once
// The format painter and the style helpers: capture "all related formats" of one object (colour
// transform, filters, line and fill style; for texts also the text effect and character format)
// and apply them to others as undoable steps; set a shape's line or fill style keeping gradient
// and bitmap placements sensible.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "model/valuetypes.h"
#include "timeline/filterentry.h"

class CDesignInput;
class IResourceFormat;
class TCommandGroup;
class kepCharacterKey;
class kepFillStyle;
class kepLineStyle;
class kepShape;

// The solid colour that stands for "no fill" on shapes.
inline constexpr uint8_t kNoFillRed = 1, kNoFillGreen = 2, kNoFillBlue = 3, kNoFillAlpha = 0;

struct TObjectFormat {
    TObjectFormat();
    ~TObjectFormat();
    TObjectFormat(const TObjectFormat&) = delete;
    TObjectFormat& operator=(const TObjectFormat&) = delete;

    // Fills the record from the key; false for an object that is neither a text nor a shape clip
    // (only the filters are then copied).
    static bool Capture(kepCharacterKey* source, TObjectFormat& out);
    void Clear();

    int32_t colourEffect = 0;
    kepCxform cxform;
    std::unique_ptr<kepLineStyle> lineStyle;
    std::unique_ptr<kepFillStyle> fillStyle;
    std::vector<std::unique_ptr<kepFilterEntry>> filters;
};

// A text's effect and character format, carried for the text engine (opaque here).
struct TTextFormat {
    std::shared_ptr<void> data;
};
// Seams the text tool fills: capture a text key's format; add its application to a group.
extern bool (*g_captureTextFormat)(kepCharacterKey* key, TTextFormat& out);
extern bool (*g_applyTextFormat)(TCommandGroup& group, kepCharacterKey* key, const TTextFormat& format);

// The drawing shape of a shape clip: its last layer's frame clip at frame 0; null when none.
kepShape* ShapeClipDrawing(kepCharacterKey* key);

// Adds to the group (which executes it) the format applied to each text or shape-clip key.
// True when the group received a command.
bool ApplyFormatToObjects(TCommandGroup& group, const std::vector<kepCharacterKey*>& keys, const TObjectFormat& format);
bool ApplyFormat(TCommandGroup& group, kepCharacterKey* target, const TObjectFormat& format);

// The shape's only line style becomes a copy of the style (every path stroked with it), or with
// null every path loses its stroke.
void SetShapeLineStyle(const kepLineStyle* style, kepShape* shape, TCommandGroup& group);
// The shape's fills become a copy of the style (null: the no-fill colour); a shape without fills
// is left alone. With one old fill, gradients and bitmaps keep their old placement when the kind
// matches; with several, the new fill becomes the only one.
void SetShapeFillStyle(const kepFillStyle* style, TCommandGroup& group, kepShape* shape);
// The same for any key: texts get a text command, shape clips their drawing changed.
void AddLineStyleCommand(TCommandGroup& group, kepCharacterKey* key, const kepLineStyle* style);
void AddFillStyleCommand(TCommandGroup& group, kepCharacterKey* key, const kepFillStyle* style);

// Applies the source's format to the target as one undo step (format, then the source
// unselected and the target selected). A source whose format cannot be captured applies
// nothing but still hands the selection on.
bool PaintFormat(kepCharacterKey* source, const TObjectFormat* format, bool captured, const TTextFormat* text,
                 kepCharacterKey* target);

// The format painter of the canvas: captures the one selected key's format and runs the window's
// modal loop until the next click applies it (or Esc, a right click, a click elsewhere or the end
// of the application ends it).
void RunFormatPainter(CDesignInput& canvas);

// The format capture of resource previews and replacements (CResourcePlacement::Hooks,
// app/document/resourceplace.h): a replaced shape clip's format (outline, fill, colour transform, effects)
// goes on to the element. Null without a key or when its format cannot be captured.
std::unique_ptr<IResourceFormat> CaptureResourceFormat(kepCharacterKey* key);
