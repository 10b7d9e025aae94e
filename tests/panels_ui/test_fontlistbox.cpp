// The text dialogs' font list: which faces it lists, which item a face selects, the previews it
// keeps, and what a selected item looks like.

#include <gtest/gtest.h>

#include <QPainter>

#include "text/ui/fontlistbox.h"
#include "panels_ui_support.h"
#include "tests/support/screenshots.h"

namespace {

std::vector<std::u16string> Listed(const CFontListBox& list) {
    std::vector<std::u16string> out;
    for (const ZvFontData& d : list.Faces().Items()) out.push_back(d.name);
    return out;
}

TEST(FontListBox, ListsCatalogueFacesAndSystemFamiliesOnce) {
    CFontListBox list;
    list.SetFaces({u"Zeta", u"DejaVu Sans", u""}, {u"dejavu sans", u"@Vertical", u"Alpha", u"", u"Zeta"});
    EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"Alpha", u"DejaVu Sans", u"Zeta"}));
    EXPECT_TRUE(list.IsCatalogueFace(1));  // the catalogue face, not the family of the same name
    EXPECT_TRUE(list.IsCatalogueFace(2));
    EXPECT_FALSE(list.IsCatalogueFace(0));
    EXPECT_EQ(list.count(), 3);

    list.ShowSystemFonts(false);
    EXPECT_EQ(Listed(list), (std::vector<std::u16string>{u"DejaVu Sans", u"Zeta"}));
    EXPECT_FALSE(list.SystemFontsShown());
    EXPECT_EQ(list.SelectedFace(), u"");
}

TEST(FontListBox, AFaceSelectsItsOwnItemBeforeALongerOne) {
    struct Case {
        std::u16string face;
        std::u16string selected;  // empty: nothing
    };
    const Case cases[] = {
        {u"DejaVu Sans", u"DejaVu Sans"},   // exact, though a longer name begins with it
        {u"dejavu SANS", u"DejaVu Sans"},   // without regard to case
        {u"DejaVu Sans Mono", u"DejaVu Sans Mono"},
        {u"DejaVu", u"DejaVu Sans"},        // no exact item: the first that begins with it
        {u"Liberation", u""},
        {u"", u""},
        {u"Ünïcödé", u"Ünïcödé Face"},
    };
    // Listed in both orders: the catalogue's order must not matter.
    for (bool monoFirst : {true, false}) {
        CFontListBox list;
        std::vector<std::u16string> faces = {u"DejaVu Sans Mono", u"DejaVu Sans", u"Ünïcödé Face"};
        if (!monoFirst) std::swap(faces[0], faces[1]);
        list.SetFaces(faces, {u"DejaVu Sans Condensed"});
        for (const Case& c : cases) {
            const int index = list.SelectFace(c.face);
            EXPECT_EQ(list.SelectedFace(), c.selected) << std::string(c.face.begin(), c.face.end());
            EXPECT_EQ(index < 0, c.selected.empty());
        }
    }
}

TEST(FontListBox, PreviewsAreMadeOncePerFaceAndState) {
    auto top = ShownTopLevel(260, 120);
    auto* list = new CFontListBox(top.get());
    list->setGeometry(0, 0, 260, 120);
    int made = 0;
    list->SetPreviewRenderer([&](const std::u16string&, QRgb ink, QRgb back, QSize size) {
        ++made;
        QImage image(size, QImage::Format_RGB32);
        image.fill(back);
        image.setPixel(0, 0, ink);
        return image;
    });
    list->SetFaces({u"One", u"Two"}, {});
    list->show();
    list->SelectFace(u"One");
    list->repaint();
    list->repaint();
    EXPECT_EQ(made, 2);  // "One" selected, "Two" not
    list->SelectFace(u"Two");
    list->repaint();
    EXPECT_EQ(made, 4);  // "One" unselected, "Two" selected
    list->SelectFace(u"One");
    list->repaint();
    EXPECT_EQ(made, 4);
    EXPECT_EQ(list->PreviewCount(), 4u);
}

// A selected catalogue item and a selected system item, against the same items painted here.
TEST(FontListBox, SelectedItemsLookAsDrawn) {
    auto top = ShownTopLevel(240, 80);
    auto* list = new CFontListBox(top.get());
    list->setGeometry(0, 0, 240, 80);
    list->setFrameShape(QFrame::NoFrame);
    const auto renderer = [](const std::u16string&, QRgb ink, QRgb back, QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(back);
        QPainter p(&image);
        p.fillRect(QRect(2, 6, 40, 12), QColor::fromRgb(ink));
        return image;
    };
    list->SetPreviewRenderer(renderer);
    list->SetFaces({u"Catalogue"}, {u"DejaVu Serif"});
    list->show();

    for (const std::u16string face : {u"Catalogue", u"DejaVu Serif"}) {
        const int index = list->SelectFace(face);
        ASSERT_GE(index, 0);
        QCoreApplication::processEvents();
        const QImage window = list->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect cell = list->visualItemRect(list->item(index));
        ASSERT_EQ(cell.height(), CFontListBox::kItemHeight);

        QImage expected(cell.size(), QImage::Format_RGB32);
        expected.fill(CFontListBox::kSelectedBack);
        if (list->IsCatalogueFace(index)) {
            const QImage preview =
                renderer(face, CFontListBox::kSelectedText, CFontListBox::kSelectedBack,
                         QSize(cell.width() - CFontListBox::kPreviewLeft, CFontListBox::kItemHeight));
            QPainter(&expected).drawImage(CFontListBox::kPreviewLeft, 0, preview);
            EXPECT_EQ(window.copy(cell), expected);
        } else {
            // The tag and the name are text: the background and where the name starts are checked.
            const QImage shown = window.copy(cell);
            EXPECT_EQ(shown.pixel(cell.width() - 1, 0), CFontListBox::kSelectedBack);
            bool tagInk = false;
            for (int y = 0; y < cell.height(); ++y)
                for (int x = 0; x < CFontListBox::kPreviewLeft; ++x) tagInk |= shown.pixel(x, y) != CFontListBox::kSelectedBack;
            EXPECT_TRUE(tagInk);
        }
        SaveScreenshot(*list, list->IsCatalogueFace(index) ? "fontlist_selected_catalogue" : "fontlist_selected_system");
    }
}

}  // namespace
