#pragma once
// Reading the colour of one pixel on the screen, for the eyedroppers. The user interface gives
// the implementation (platform/ui/screenpicker.h): our own windows are always readable; the rest
// of the screen only where the window system lets a program read it.
// Thread safety: user-interface thread only.

#include <cstdint>
#include <optional>

class IScreenColorPicker {
public:
    virtual ~IScreenColorPicker() = default;
    // The colour (COLORREF, 0x00BBGGRR) at the global screen point; nothing when that pixel
    // cannot be read.
    virtual std::optional<uint32_t> PixelAt(int32_t x, int32_t y) = 0;
};
