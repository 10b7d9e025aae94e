// The effect pop-up and the Effects column as pictures: the pop-up's border open toward its anchor
// (at the top, and at the bottom when it opens upwards), the custom cell's frame line, and the
// column's separator between the text rows and the fill rows, compared with pictures painted here
// (the preset and row pictures, the custom cell's caption and the value panel masked). Kept in the
// screenshot folder (with "_xcb" under the X11 path).

#include <gtest/gtest.h>

#include <QPainter>

#include <string>
#include <vector>

#include "app/base/ui/panecolors.h"
#include "panels/ui/effectpopups.h"
#include "panels/ui/effectspage.h"
#include "panels/ui/popupslider.h"
#include "panels_ui_support.h"
#include "tests/support/screenshots.h"

namespace {

QColor Ref(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

int Differences(const QImage& actualIn, const QImage& expectedIn, const std::string& name, const std::vector<QRect>& masks) {
    const QImage actual = actualIn.convertToFormat(QImage::Format_RGB32);
    const QImage expected = expectedIn.convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(SaveScreenshot(actual, "panels_" + name));
    if (actual.size() != expected.size()) return actual.width() * actual.height() + 1;
    int differences = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            bool masked = false;
            for (const QRect& m : masks) masked = masked || m.contains(x, y);
            if (!masked && actual.pixel(x, y) != expected.pixel(x, y)) {
                if (differences < 6)
                    ADD_FAILURE() << name << " differs at " << x << "," << y << ": " << std::hex << actual.pixel(x, y)
                                  << " for " << expected.pixel(x, y);
                ++differences;
            }
        }
    return differences;
}

// The pop-up's frame as it should look: pane colour, the 2-pixel border, the open strip and the
// custom cell's frame line.
QImage ExpectedPopup(const CEffectsPopDialog& popup)
{
    const int w = popup.width(), h = popup.height();
    const QColor pane = Ref(CPaneColors::GetInstance().GetColor(0));
    QImage e(w, h, QImage::Format_RGB32);
    e.fill(pane);
    QPainter p(&e);
    p.fillRect(0, 0, w, 1, Ref(0xFFFFFF));
    p.fillRect(1, 1, w - 2, 1, Ref(0xFDF4EE));
    p.fillRect(0, 0, 1, h, Ref(0xFFFFFF));
    p.fillRect(1, 1, 1, h - 2, Ref(0xFDF4EE));
    p.fillRect(w - 1, 0, 1, h, Ref(0xDDC8B9));
    p.fillRect(w - 2, 1, 1, h - 2, Ref(0xB39B89));
    p.fillRect(0, h - 1, w, 1, Ref(0xDDC8B9));
    p.fillRect(1, h - 2, w - 2, 1, Ref(0xB39B89));
    const int open = std::min(popup.AnchorHeight(), h);
    p.fillRect(0, popup.IsFlippedAbove() ? h - open : 0, 2, open, pane);
    const RECT f = popup.CustomFrame();
    p.fillRect(f.left, f.top, f.right - f.left - 1, 1, Ref(0xDEB091));
    p.fillRect(f.left, f.top, 1, f.bottom - f.top - 1, Ref(0xDEB091));
    p.fillRect(f.right - 1, f.top, 1, f.bottom - f.top, Ref(0xF0DCCA));
    p.fillRect(f.left, f.bottom - 1, f.right - f.left, 1, Ref(0xF0DCCA));
    return e;
}

std::vector<QRect> PopupMasks(const CEffectsPopDialog& popup)
{
    std::vector<QRect> masks;
    for (const EffectCell* cell : popup.EffectCells()) masks.push_back(ToQRect(cell->rect));
    masks.push_back(popup.ValuePanel()->geometry());
    masks.push_back(popup.Separator()->geometry());
    return masks;
}

TEST(EffectsScreens, PopupBorderOpensTowardItsAnchorAboveAndBelow)
{
    auto top = ShownTopLevel(420, 420);
    CGlowPopDlg popup(top.get());
    // Below: the anchor's top at the pop-up's top.
    popup.ShowPopup(top->mapToGlobal(QPoint(20, 10)).x(), top->mapToGlobal(QPoint(20, 10)).y(), 48);
    ASSERT_TRUE(popup.IsShown());
    ASSERT_FALSE(popup.IsFlippedAbove());
    EXPECT_EQ(popup.AnchorStrip(), QRect(0, 0, 2, 48));
    EXPECT_GT(popup.CustomFrame().right, popup.CustomFrame().left);
    const EffectCell* custom = popup.CustomCell();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->rect.top, popup.CustomFrame().bottom + 3);
    EXPECT_EQ(custom->rect.right - custom->rect.left, 61);
    EXPECT_EQ(Differences(popup.grab().toImage(), ExpectedPopup(popup), "effect_popup_below", PopupMasks(popup)), 0);
    popup.ClosePopup(IDCANCEL);

    // Near the bottom it opens upwards, and the opening is at the bottom of the left edge.
    popup.ShowPopup(top->mapToGlobal(QPoint(20, 380)).x(), top->mapToGlobal(QPoint(20, 380)).y(), 48);
    ASSERT_TRUE(popup.IsFlippedAbove());
    EXPECT_EQ(popup.AnchorStrip(), QRect(0, popup.height() - 48, 2, 48));
    EXPECT_EQ(Differences(popup.grab().toImage(), ExpectedPopup(popup), "effect_popup_above", PopupMasks(popup)), 0);
    popup.ClosePopup(IDCANCEL);
}

TEST(EffectsScreens, EffectsColumnWithItsSeparator)
{
    auto top = ShownTopLevel(80, 440);
    CPropEffctPage page(top.get());
    page.setGeometry(0, 0, 64, 420);
    page.show();
    ASSERT_EQ(page.RowCount(), 8);
    // Six rows, the separator, then two rows 2 pixels lower.
    const RECT sep = page.SeparatorRect();
    EXPECT_EQ(sep.bottom - sep.top, 2);
    EXPECT_EQ(sep.top, page.Row(5)->rect.bottom);
    EXPECT_EQ(page.Row(6)->rect.top, sep.bottom);
    EXPECT_EQ(page.Row(0)->rect.right - page.Row(0)->rect.left, 48);
    const QColor pane = Ref(CPaneColors::GetInstance().GetColor(0));
    QImage expected(page.size(), QImage::Format_RGB32);
    expected.fill(pane);
    {
        QPainter p(&expected);
        p.fillRect(sep.left, sep.top, sep.right - sep.left, 1, Ref(0xDEB091));
        p.fillRect(sep.left, sep.top + 1, sep.right - sep.left, 1, Ref(0xF0DCCA));
    }
    std::vector<QRect> masks;
    for (int i = 0; i < page.RowCount(); ++i) masks.push_back(ToQRect(page.Row(i)->rect));
    EXPECT_EQ(Differences(page.grab().toImage(), expected, "effects_column", masks), 0);
}

}  // namespace

namespace {

struct FakeRow : IEffectPopupOwner {
    bool expanded = true;
    int closes = 0;
    bool PanelExpanded() const override { return expanded; }
    void SetPanelExpanded(bool e) override { expanded = e; }
    void OnPopupClosed() override { ++closes; }
};

TEST(EffectsPopup, SeparatorCollapsesThePanelAndTheRowRemembersIt)
{
    auto top = ShownTopLevel(420, 420);
    CBevelPopDlg popup(top.get());
    FakeRow row;
    popup.SetOwnerRow(&row);
    const QPoint anchor = top->mapToGlobal(QPoint(20, 10));
    popup.ShowPopup(anchor.x(), anchor.y(), 48);
    const int full = popup.width();
    EXPECT_TRUE(popup.ValuePanel()->isVisible());
    Click(popup.Separator(), QPoint(3, 20));
    EXPECT_FALSE(popup.Separator()->IsExpanded());
    EXPECT_FALSE(popup.ValuePanel()->isVisible());
    EXPECT_EQ(popup.width(), popup.Separator()->geometry().right() + 1 + 2);
    EXPECT_LT(popup.width(), full);
    EXPECT_TRUE(popup.ClosePopup(IDCANCEL));
    EXPECT_FALSE(row.expanded);
    EXPECT_EQ(row.closes, 1);
    // The next showing starts collapsed, as the row remembers.
    popup.ShowPopup(anchor.x(), anchor.y(), 48);
    EXPECT_FALSE(popup.Separator()->IsExpanded());
    Click(popup.Separator(), QPoint(3, 20));
    EXPECT_EQ(popup.width(), full);
    popup.ClosePopup(IDOK);
    EXPECT_TRUE(row.expanded);
    // Without a selected object the pop-up changes nothing and its panel is disabled.
    EXPECT_EQ(popup.Target(), nullptr);
    EXPECT_FALSE(popup.HasPending());
}

}  // namespace
