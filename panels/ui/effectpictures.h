#pragma once
// The pictures of the effect cells: each preset drawn by the program's renderer on a sample shape
// (a rounded square in the sample colour, or the sample's outline and fill for the style presets),
// in three frames: normal, hot (a light frame) and selected (a dark frame). The 'no effect' cell
// shows the plain sample, struck through; the custom cell a flat button face. Pictures are kept
// for the process, by image id and size.
// Thread safety: user-interface thread only.

#include <QImage>
#include <QSize>

class EffectCell;

// The frame (0 normal, 1 hot, 2 selected) of the cell's picture at the size.
QImage EffectCellFrame(const EffectCell& cell, int frame, QSize size);
// The picture of a sample drawn with the cell's effect, without any frame (for tests).
QImage EffectCellSample(const EffectCell& cell, QSize size);
