#pragma once
// The text half of the format painter: a text's effect and character format captured from one
// text and applied to another inside the painter's step. InstallTextFormatSeams puts the two into
// the painter's seams (g_captureTextFormat, g_applyTextFormat); RegisterEngine calls it.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <memory>

#include "canvas/formatpainter.h"
#include "text/charformat.h"

class kepTextTrans;

// What TTextFormat carries for a text source.
struct TTextFormatData {
    std::unique_ptr<kepTextTrans> effect;  // a copy of the source's effect holder; null: none
    TECharFormat charFormat;              // the source editor's format at its selection or caret
    uint32_t mask = 0;                    // the attributes that format holds uniformly
};

// False unless the key shows a text; otherwise out carries its effect and character format.
bool CaptureTextFormat(kepCharacterKey* key, TTextFormat& out);
// Adds to the group (which executes them) the target text's effect replaced by the format's and
// its whole content set to the format's face, size, bold and italic. False when the key shows no
// text or the format carries nothing.
bool ApplyTextFormat(TCommandGroup& group, kepCharacterKey* key, const TTextFormat& format);

void InstallTextFormatSeams();
