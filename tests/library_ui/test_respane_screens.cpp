// The resource list on screen (offscreen, and on a virtual X display as xcb_library_ui): cells
// laid out 40 x 40 without gaps, and each cell grabbed from the window against the picture the
// test paints: a one-pixel frame of pane colour 5 around pane colour 2 (hovered: 3 around 4), the
// element's thumbnail over it, its stored rows turned the right way up.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "../support/screenshots.h"
#include "app/base/ui/panecolors.h"
#include "geometry/shape.h"
#include "geometry/styles.h"
#include "library/respackage.h"
#include "library/ui/respane.h"
#include "timeline/mcobj.h"

namespace {

constexpr int kCell = 40;

// Thumbnail rules of the test: element k is opaque in the top band of rows 0..9 (counted from
// the top of the picture) for x < 20 + 5k, transparent elsewhere; its colour is k's.
QRgb ElementColour(int k) { return k % 2 == 0 ? qRgb(220, 30, 40) : qRgb(20, 40, 200); }
bool Opaque(int k, int x, int y) { return y < 10 && x < 20 + 5 * k; }

// A payload of n elements with the test's thumbnails in place of the drawn ones.
std::vector<uint8_t> Payload(uint32_t n) {
    std::vector<std::unique_ptr<kepMCObj>> owned;
    std::vector<kepMCObj*> items;
    for (uint32_t i = 0; i < n; ++i) {
        auto s = std::make_unique<kepShape>();
        auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
        fill->color = kepColor(0, 200, 0, 255);
        s->MakeRect(RECT{0, 0, 400, 300}, std::move(fill), nullptr);
        std::vector<std::unique_ptr<kepShape>> shapes;
        shapes.push_back(std::move(s));
        auto clip = std::make_unique<kepMCObj>(kepObjShapeClip);
        clip->SetShapes(std::move(shapes));
        items.push_back(clip.get());
        owned.push_back(std::move(clip));
    }
    std::vector<uint8_t> payload = BuildResourcePayload(items);
    for (uint32_t k = 0; k < n; ++k)
        for (int row = 0; row < kCell; ++row)  // stored bottom row first
            for (int x = 0; x < kCell; ++x) {
                const int y = kCell - 1 - row;
                uint8_t* p = &payload[12 + size_t(k) * kCell * kCell * 4 + (size_t(row) * kCell + size_t(x)) * 4];
                const QRgb c = Opaque(int(k), x, y) ? ElementColour(int(k)) : 0;
                p[0] = uint8_t(qBlue(c));
                p[1] = uint8_t(qGreen(c));
                p[2] = uint8_t(qRed(c));
                p[3] = Opaque(int(k), x, y) ? 255 : 0;
            }
    return payload;
}

class ResListScreens : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        list = new CResListCtrl(nullptr, nullptr, window.get());
        window->resize(300, 200);
        list->setGeometry(0, 0, 300, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void Show(uint32_t n) {
        ResItemList items;
        ASSERT_EQ(items.LoadPackageFromPayload(Payload(n)), n);
        list->SetItems(std::move(items.items));
        QApplication::processEvents();
    }
    QImage Expected(int k, bool hovered) const {
        const QColor frame = CPaneColors::GetInstance().Color(hovered ? 3 : 5);
        const QColor inside = CPaneColors::GetInstance().Color(hovered ? 4 : 2);
        QImage image(kCell, kCell, QImage::Format_RGB32);
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                const bool edge = x == 0 || y == 0 || x == kCell - 1 || y == kCell - 1;
                image.setPixel(x, y, Opaque(k, x, y) ? ElementColour(k) : (edge ? frame : inside).rgb());
            }
        return image;
    }
    void Check(int index, bool hovered, const std::string& name) {
        QApplication::processEvents();
        const QRect cell = list->GetItemRect(index);
        const QImage shown = list->viewport()->grab(cell).toImage().convertToFormat(QImage::Format_RGB32);
        SaveScreenshot(shown, "rescell_" + name);
        const QImage expected = Expected(index, hovered);
        ASSERT_EQ(shown.size(), expected.size()) << name;
        int differing = 0;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) differing += shown.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << name;
    }

    std::unique_ptr<QWidget> window;
    CResListCtrl* list = nullptr;
};

}  // namespace

TEST_F(ResListScreens, CellsAreFortyPixelsInRowsWithoutGaps) {
    Show(7);
    struct Case {
        int width;
    } cases[] = {{40}, {80}, {119}, {160}, {235}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        list->setGeometry(0, 0, c.width + (list->width() - list->viewport()->width()), 400);
        QApplication::processEvents();
        const int columns = std::max(1, list->viewport()->width() / kCell);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(list->GetItemRect(i), QRect((i % columns) * kCell, (i / columns) * kCell, kCell, kCell)) << i;
        EXPECT_EQ(list->HitTest(QPoint(kCell / 2, kCell / 2)), 0);
    }
}

TEST_F(ResListScreens, CellsPlainAndHovered) {
    Show(3);
    Check(0, false, "plain0");
    Check(1, false, "plain1");
    Check(2, false, "plain2");
    QMouseEvent move(QEvent::MouseMove, QPointF(list->GetItemRect(1).center()),
                     QPointF(list->viewport()->mapToGlobal(list->GetItemRect(1).center())), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    ASSERT_EQ(list->GetHoverItem(), 1);
    Check(1, true, "hovered1");
    Check(0, false, "plain0_beside_hover");
    list->SetHighlight(2);
    Check(2, true, "highlighted2");
}
