#pragma once
// The six colours of the panes of the current application look, and the palette derived from
// them for the Fusion style. Colour 0 .. 2 are pane backgrounds, 3 the accent (captions, frames),
// 4 the field background, 5 borders and separators.
// Thread safety: user-interface thread only.

#include <QBrush>
#include <QColor>
#include <QPalette>

#include <cstdint>
#include <optional>

#include "app/base/looks.h"

class CPaneColors {
public:
    static CPaneColors& GetInstance();
    static void DestroyInstance();

    void SetColors(const PaneColors& colors) { m_colors = colors; }
    // Colour index 0 .. 5 (others: colour 0).
    QColor Color(int index) const;
    const PaneColors& Colors() const { return m_colors; }
    // The COLORREF of slot 0 .. 5; any other slot gives kOtherSlotColor.
    static constexpr uint32_t kOtherSlotColor = 0xFAE9DC;
    uint32_t GetColor(int slot) const;
    // The brush of slot 0 .. 2, none for 3 .. 5, the application's window (base) brush for any
    // other slot.
    std::optional<QBrush> GetBrush(int slot) const;
    // The palette of the look: windows and buttons in colour 0, fields in colour 4, highlight in
    // colour 3, mid and dark shades from colour 5.
    QPalette MakePalette(const QPalette& base) const;

private:
    PaneColors m_colors = LookPaneColors(ID_VIEW_APPLOOK_BLUE);
};
