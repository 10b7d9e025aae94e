#pragma once
// The screen colour picker over Qt: a point inside one of our visible windows is read from that
// window's own drawing (QWidget::grab of the widget under the point, one pixel); a point outside
// them is read from the screen (QScreen::grabWindow) only on X11, where that works without asking
// the user; elsewhere it gives nothing.
// Thread safety: user-interface thread only.

#include "platform/screenpicker.h"

class QWidget;

class CQtScreenColorPicker final : public IScreenColorPicker {
public:
    std::optional<uint32_t> PixelAt(int32_t x, int32_t y) override;

    // The visible top-level widget of ours under the global point (the active one first); null
    // when none.
    static QWidget* OurWindowAt(int32_t x, int32_t y);
};
