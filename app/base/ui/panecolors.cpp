/*
 * Keeps one lazily created set of pane colours and hands it out as raw values, QColor objects,
 * brushes or a whole Qt palette. The readers answer a bad index differently: Color falls back to
 * colour 0, GetColor to a fixed value and GetBrush to the application's palette. MakePalette
 * copies the colours, so a palette made before a SetColors call keeps the old ones.
 */
#include "app/base/ui/panecolors.h"

#include <QApplication>

#include <memory>

#include "platform/ui/uiutils.h"

namespace {
std::unique_ptr<CPaneColors> g_instance;
}

CPaneColors& CPaneColors::GetInstance() {
    if (!g_instance) g_instance = std::make_unique<CPaneColors>();
    return *g_instance;
}

// References from GetInstance dangle after this; the next GetInstance starts again with the
// default colours.
void CPaneColors::DestroyInstance() { g_instance.reset(); }

QColor CPaneColors::Color(int index) const {
    if (index < 0 || index >= static_cast<int>(m_colors.size())) index = 0;
    return ColorFromRef(m_colors[static_cast<size_t>(index)]);
}

uint32_t CPaneColors::GetColor(int slot) const {
    if (slot < 0 || slot >= static_cast<int>(m_colors.size())) return kOtherSlotColor;
    return m_colors[static_cast<size_t>(slot)];
}

std::optional<QBrush> CPaneColors::GetBrush(int slot) const {
    if (slot >= 0 && slot <= 2) return QBrush(ColorFromRef(m_colors[static_cast<size_t>(slot)]));
    // The caller must test for this: slot 4 has no brush, while slot 6 or -1 still gets one.
    if (slot >= 3 && slot <= 5) return std::nullopt;
    return QApplication::palette().brush(QPalette::Active, QPalette::Base);
}

QPalette CPaneColors::MakePalette(const QPalette& base) const {
    QPalette p = base;
    const QColor pane = Color(0);
    const QColor accent = Color(3);
    const QColor field = Color(4);
    const QColor border = Color(5);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, pane);
        p.setColor(group, QPalette::Button, pane);
        p.setColor(group, QPalette::Base, field);
        p.setColor(group, QPalette::AlternateBase, pane);
        p.setColor(group, QPalette::Highlight, accent);
        p.setColor(group, QPalette::HighlightedText, field);
        p.setColor(group, QPalette::Mid, border);
        p.setColor(group, QPalette::Midlight, pane.lighter(105));
        p.setColor(group, QPalette::Dark, border.darker(130));
        p.setColor(group, QPalette::Light, field);
    }
    // The other disabled roles stay as base has them.
    p.setColor(QPalette::Disabled, QPalette::Window, pane);
    p.setColor(QPalette::Disabled, QPalette::Button, pane);
    p.setColor(QPalette::Disabled, QPalette::Base, pane);
    return p;
}
