// The shared Qt services: combo boxes, menu separators, placements kept on screen, PNG pictures,
// brightened pictures, and the three small controls (flat button, tray frame, underlined check box).

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "platform/profile.h"
#include "platform/ui/transparentbtn.h"
#include "platform/ui/traywnd.h"
#include "platform/ui/underlinecheckbox.h"
#include "platform/ui/uiutils.h"
#include "../support/screenshots.h"

namespace {

// Filling the combo splits at every newline, so the text after the last one counts as an item too:
// "10%\n50%\n" gives "10%", "50%" and an empty third entry.
TEST(UiUtils, FillComboAndTrimMenu) {
    QComboBox combo;
    FillComboFromString(&combo, QStringLiteral("10%\n50%\n"));
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "10%");
    EXPECT_EQ(combo.itemText(2), "");

    // separator, A, separator, separator, B, separator becomes A, separator, B; a separator the
    // menu owns is deleted, one owned elsewhere is only taken out.
    QMenu menu;
    // Being declared after the menu, this owner is destroyed before it and takes the foreign
    // action along, so the action must survive the trimming.
    QObject outside;
    auto* foreign = new QAction(&outside);
    foreign->setSeparator(true);
    menu.addAction(foreign);
    QAction* a = menu.addAction(QStringLiteral("A"));
    // The pointer clears itself when its action is deleted. Since surplus owned separators are
    // deleted, finding it still set at the end shows that the first of two neighbouring separators
    // is the one kept.
    QPointer<QAction> owned = menu.addSeparator();
    menu.addSeparator();
    QAction* b = menu.addAction(QStringLiteral("B"));
    menu.addSeparator();
    TrimMenuSeparators(&menu);
    const QList<QAction*> left = menu.actions();
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left[0], a);
    EXPECT_TRUE(left[1]->isSeparator());
    EXPECT_EQ(left[2], b);
    EXPECT_FALSE(owned.isNull());  // the kept one
    // Reading the parent relies on the action still existing: it was removed from the menu, but
    // neither deleted nor given a new owner.
    EXPECT_EQ(foreign->parent(), &outside);
}

// In a colour ref red is bits 0 to 7, green 8 to 15 and blue 16 to 23, the reverse of QRgb.
// 0x00336699 therefore has red 0x99, green 0x66 and blue 0x33.
TEST(UiUtils, ColorRefsKeepRedInTheLowByte) {
    EXPECT_EQ(ColorFromRef(0x00336699u), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(ColorFromRef(0xFF000000u), QColor(0, 0, 0));  // the high byte is no channel
    // Alpha 0x78 is dropped and the high byte comes out 0; red 0x12 lands lowest, giving
    // 0x00563412.
    EXPECT_EQ(RefFromColor(QColor(0x12, 0x34, 0x56, 0x78)), 0x00563412u);
    // The round trip holds only for refs whose high byte is 0, because that byte is lost on the
    // way to QColor.
    for (const uint32_t ref : {0x00000000u, 0x00FFFFFFu, 0x000000FFu, 0x00FF0000u, 0x00ABCDEFu}) {
        EXPECT_EQ(RefFromColor(ColorFromRef(ref)), ref) << std::hex << ref;
    }
}

TEST(UiUtils, PlacementComesBackOnScreen) {
    CMemoryProfile profile;
    // The placement functions read and write through this installed profile, so the test removes
    // it again before the local object goes out of scope.
    SetProfile(&profile);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Stored on a monitor that is gone: far right and below the screen.
    profile.WriteInt("Windows\\Test", "showCmd", 1);
    profile.WriteInt("Windows\\Test", "Left", screen.right() + 2000);
    profile.WriteInt("Windows\\Test", "Top", screen.bottom() + 1000);
    profile.WriteInt("Windows\\Test", "Right", screen.right() + 2300);
    profile.WriteInt("Windows\\Test", "Bottom", screen.bottom() + 1200);
    QWidget window;
    RestoreWindowPlacement(&window, "Test");
    // The whole window has to fit in the available area, not just its corner, so both the right
    // and bottom overshoot must be corrected.
    EXPECT_TRUE(screen.contains(window.geometry())) << window.geometry().x() << "," << window.geometry().y();
    // Moving the window must not shrink it. Width is Right minus Left, 2300 - 2000 = 300, and
    // height is 1200 - 1000 = 200.
    EXPECT_EQ(window.geometry().size(), QSize(300, 200));
    EXPECT_FALSE(window.windowState() & Qt::WindowMaximized);

    // Nothing stored: a main window starts maximised, a dialog does not.
    QWidget fresh;
    RestoreWindowPlacement(&fresh, "Fresh");
    EXPECT_TRUE(fresh.windowState() & Qt::WindowMaximized);
    // Only the window type differs from the previous case; the Qt::Dialog flag is what keeps it
    // from starting maximised.
    QWidget dialog(nullptr, Qt::Dialog);
    RestoreWindowPlacement(&dialog, "FreshDialog");
    EXPECT_FALSE(dialog.windowState() & Qt::WindowMaximized);

    // Saved and read back.
    QWidget moved;
    moved.setGeometry(40, 50, 200, 100);
    SaveWindowPlacement(&moved, "Moved");
    // The stored right edge is exclusive: 40 + 200 = 240, whereas QRect::right() would say 239.
    // Mixing the two would lose a pixel with each save and restore.
    EXPECT_EQ(profile.GetInt("Windows\\Moved", "Right", 0), 240);
    QWidget again;
    RestoreWindowPlacement(&again, "Moved");
    EXPECT_EQ(again.geometry(), QRect(40, 50, 200, 100));
    SetProfile(nullptr);
}

// A dialog whose position was never stored opens where Qt puts a new dialog, over its parent,
// not at the screen's corner; a stored position is kept.
TEST(UiUtils, ADialogWithoutAStoredPositionOpensOverItsParent) {
    CMemoryProfile profile;
    SetProfile(&profile);
    QWidget parent;
    parent.setGeometry(300, 250, 700, 500);
    // The parent has to be on screen before the dialog opens, since the expected position is
    // measured against its real frame.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    {
        QDialog dialog(&parent);
        dialog.resize(200, 100);
        RestoreWindowPosition(&dialog, "NeverStored");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Only the dialog's centre is tested, which leaves the exact offset and the title bar
        // height to the platform.
        EXPECT_TRUE(parent.frameGeometry().contains(dialog.geometry().center()))
            << dialog.geometry().x() << "," << dialog.geometry().y();
    }
    // Left and Top alone are enough for a position; the size stays as the caller set it.
    profile.WriteInt("Windows\\Stored", "Left", 40);
    profile.WriteInt("Windows\\Stored", "Top", 50);
    QDialog stored(&parent);
    stored.resize(200, 100);
    RestoreWindowPosition(&stored, "Stored");
    EXPECT_EQ(stored.geometry().topLeft(), QPoint(40, 50));
    SetProfile(nullptr);
}

TEST(UiUtils, PngPicturesPremultipliedAndCut) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This format stores colours unmultiplied, so the file holds these exact values and any
    // multiplication seen later comes from loading.
    QImage rgba(4, 1, QImage::Format_ARGB32);
    rgba.setPixel(0, 0, qRgba(255, 255, 255, 128));
    rgba.setPixel(1, 0, qRgba(200, 100, 3, 255));
    rgba.setPixel(2, 0, qRgba(255, 0, 77, 0));
    rgba.setPixel(3, 0, qRgba(101, 101, 101, 101));
    ASSERT_TRUE(rgba.save(dir.filePath("rgba.png")));
    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(rgb.save(dir.filePath("rgb.png")));

    const QImage p = LoadPngImageFile(dir.filePath("rgba.png"));
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.format(), QImage::Format_ARGB32_Premultiplied);
    // The stored words are read directly, because the premultiplied bytes themselves are under
    // test.
    const auto* px = reinterpret_cast<const QRgb*>(p.constScanLine(0));
    EXPECT_EQ(px[0], qRgba(128, 128, 128, 128));  // 255 at alpha 128 becomes 128
    EXPECT_EQ(px[1], qRgba(200, 100, 3, 255));
    // At alpha 0 the colour must vanish completely; leftover 255 and 77 would add light when the
    // picture is blended.
    EXPECT_EQ(px[2], qRgba(0, 0, 0, 0));
    EXPECT_EQ(px[3], qRgba(40, 40, 40, 101));     // 101 * 101 / 255 = 40.0 truncated
    EXPECT_TRUE(LoadPngImageFile(dir.filePath("rgb.png")).isNull());  // no alpha: refused
    EXPECT_TRUE(LoadPngImageFile(dir.filePath("missing.png")).isNull());
    QFile damaged(dir.filePath("damaged.png"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given explicitly because the data contains zero bytes, where a plain C string
    // would end. The file breaks off inside its header, so loading has to fail without a picture.
    damaged.write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff", 24);
    damaged.close();
    EXPECT_TRUE(LoadPngImageFile(dir.filePath("damaged.png")).isNull());
    EXPECT_TRUE(LoadPngResource(999999).isNull());

    CxImageList list;
    EXPECT_TRUE(list.LoadFrom(rgba, 2, 1, 2));
    ASSERT_EQ(list.Count(), 2);
    // Cut i starts at x = i * 2, so the first pixel of cut 1 is source pixel 2. Its colour is kept
    // although its alpha is 0.
    EXPECT_EQ(list.At(1).pixel(0, 0), rgba.pixel(2, 0));
    CxImageList tooMany;
    EXPECT_FALSE(tooMany.LoadFrom(rgba, 2, 1, 3));  // the third cut falls outside
    EXPECT_EQ(tooMany.Count(), 2);                  // the cuts made before stay
    QImage target(4, 4, QImage::Format_ARGB32);
    target.fill(0);
    QPainter painter(&target);
    list.Draw(painter, 5, 0, 0);  // invalid index: nothing
    list.Draw(painter, -1, 0, 0);
    painter.end();
    EXPECT_EQ(target.pixel(0, 0), 0u);
}

TEST(UiUtils, LightenBitmapKeepsFormatAndPaddedRows) {
    // 3 pixels of 24 bits: 9 bytes a row, stored in rows of 12.
    QImage rgb(3, 2, QImage::Format_RGB888);
    // The three padding bytes are the point of the test: code that steps through the data as if
    // rows were 9 bytes long would misplace the second row.
    ASSERT_EQ(rgb.bytesPerLine(), 12);
    rgb.fill(QColor(240, 100, 0));
    rgb.setPixel(2, 1, qRgb(10, 250, 236));
    const QImage light = LightenBitmap(rgb, 20);
    ASSERT_EQ(light.format(), QImage::Format_RGB888);
    ASSERT_EQ(light.size(), rgb.size());
    EXPECT_EQ(light.pixel(0, 0), qRgb(255, 120, 20));
    // Each channel is raised by 20 and capped: 10 becomes 30, 250 would be 270 and stops at 255.
    // 236 gives exactly 256, the smallest overflow, which would wrap to 0 without the cap.
    EXPECT_EQ(light.pixel(2, 1), qRgb(30, 255, 255));
    EXPECT_EQ(light.pixel(1, 1), qRgb(255, 120, 20));

    QImage argb(1, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(100, 0, 250, 77));
    // Alpha stays at 77; only the colour channels are raised, with 250 + 15 capped at 255.
    EXPECT_EQ(LightenBitmap(argb, 15).pixel(0, 0), qRgba(115, 15, 255, 77));
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3)});
    indexed.fill(0);
    // Both pixels use table entry 0. The check goes through pixel(), so it compares the resulting
    // colour and not the index.
    EXPECT_EQ(LightenBitmap(indexed, 10).pixel(1, 0), qRgb(11, 12, 13));
}

// A parent with a solid background, so the button's captured background is known.
struct ButtonFixture {
    QWidget parent;
    CTransparentBtn* button;
    ButtonFixture() {
        parent.resize(120, 60);
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, QColor(100, 110, 120));
        parent.setPalette(pal);
        parent.setAutoFillBackground(true);
        // The parent owns the button and deletes it, so the fixture keeps a plain pointer and
        // needs no destructor.
        button = new CTransparentBtn(&parent);
        button->setGeometry(10, 10, 60, 30);
    }
    // Each call renders the button afresh in its current state. The sampled point is near the left
    // edge, clear of a small centred picture.
    QRgb Background() { return button->grab().toImage().pixel(2, 15); }
};

TEST(TransparentBtn, BackgroundBrightensWithState) {
    // With several flags set the highest index wins: all four give 3, the third alone 2, the
    // fourth alone 1.
    EXPECT_EQ(CTransparentBtn::StateIndex(true, true, true, true), 3);
    EXPECT_EQ(CTransparentBtn::StateIndex(false, false, true, false), 2);
    EXPECT_EQ(CTransparentBtn::StateIndex(false, false, false, true), 1);
    EXPECT_EQ(CTransparentBtn::StateIndex(false, false, false, false), 0);
    // Picture buttons brighten only in toggle mode.
    EXPECT_EQ(CTransparentBtn::BackgroundIndex(false, CTransparentBtn::kBitmap, false, true, false, false), 0);
    EXPECT_EQ(CTransparentBtn::BackgroundIndex(false, CTransparentBtn::kBitmap, true, true, false, false), 2);

    ButtonFixture f;
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    EXPECT_EQ(f.Background(), qRgb(100, 110, 120));
    QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
    // Sending the event directly delivers it at once and makes the test independent of where the
    // real mouse pointer is.
    QApplication::sendEvent(f.button, &enter);
    EXPECT_TRUE(f.button->IsHover());
    EXPECT_EQ(f.Background(), qRgb(115, 125, 135));  // hover: +15
    f.button->setDown(true);
    EXPECT_EQ(f.Background(), qRgb(125, 135, 145));  // hover and pressed: +25
    // Pressed and hover are both cleared before the checked state is tested, because they lead to
    // the same +25 and would hide a missing effect.
    f.button->setDown(false);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(f.button, &leave);
    EXPECT_FALSE(f.button->IsHover());
    f.button->SetChecked(true);
    EXPECT_EQ(f.Background(), qRgb(125, 135, 145));  // checked: +25
    // The button is still checked here, so this also shows that disabled takes precedence over
    // checked.
    f.button->setEnabled(false);
    EXPECT_EQ(f.Background(), qRgb(100, 110, 120));  // disabled: plain
    SaveScreenshot(f.button->grab().toImage(), "transparentbtn_disabled");
}

TEST(TransparentBtn, ToggleModeAndStrip) {
    ButtonFixture f;
    // A strip of four 6 x 4 states in red, green, blue and grey, with a magenta hole in each.
    QImage strip(24, 4, QImage::Format_RGB32);
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(90, 90, 90)};
    for (int s = 0; s < 4; ++s) {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) strip.setPixel(s * 6 + x, y, colours[s]);
        strip.setPixel(s * 6, 0, qRgb(255, 0, 255));
    }
    f.button->SetBitmapImage(strip);
    f.button->SetToggleMode(true);
    f.parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    const QPoint centre(30, 15), corner(27, 13);  // the strip sits centred: x 27..32, y 13..16
    QImage shot = f.button->grab().toImage();
    EXPECT_EQ(shot.pixel(centre), colours[0]);
    EXPECT_EQ(shot.pixel(corner), qRgb(100, 110, 120));  // magenta shows the background

    // The click is inside the button but well away from the picture at its centre: the whole area
    // reacts.
    QTest::mouseClick(f.button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f.button->IsChecked());
    shot = f.button->grab().toImage();
    EXPECT_EQ(shot.pixel(centre), colours[2]);
    // Released outside the button: unchecked.
    QTest::mousePress(f.button, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(f.button, Qt::LeftButton, {}, QPoint(200, 5));
    EXPECT_FALSE(f.button->IsChecked());
    f.button->setEnabled(false);
    EXPECT_EQ(f.button->grab().toImage().pixel(centre), colours[3]);
}

TEST(TrayWnd, FramesItsChildWithTheInset) {
    // The guarded pointer tells whether destroying the frame also destroyed the child, without
    // touching freed memory.
    QPointer<QWidget> child = new QWidget;
    child->resize(50, 40);
    {
        CTrayWnd tray(nullptr, 3);
        tray.SetChild(child);
        // The margin of 5 is the inset of 3 plus 2 more, so 50 x 40 grows by 10 each way to 60 x
        // 50.
        EXPECT_EQ(tray.size(), QSize(60, 50));  // 5 pixels each side
        EXPECT_EQ(child->pos(), QPoint(5, 5));
        tray.show();
        EXPECT_TRUE(child->isVisible());
        tray.hide();
        // In Qt isHidden() is true only for a widget that was hidden itself, so this asks for more
        // than the child vanishing along with its frame.
        EXPECT_TRUE(child->isHidden());
        child->resize(20, 10);
        tray.show();  // showing lays out again
        EXPECT_EQ(tray.size(), QSize(30, 20));
        EXPECT_TRUE(tray.windowFlags() & Qt::Tool);
    }
    // The frame does not own the child.
    ASSERT_FALSE(child.isNull());
    // A remaining parent link would have deleted the child together with the frame, so the frame
    // must let go of it first. The test then deletes it itself.
    EXPECT_EQ(child->parentWidget(), nullptr);
    delete child;
}

TEST(UnderLineCheckBox, OnlyTheBoxToggles) {
    QWidget parent;
    auto* box = new CUnderLineCheckBox(QStringLiteral("Show grid"), &parent);
    // The signal's second argument is this object name read as a number.
    box->setObjectName(QStringLiteral("1234"));
    box->setGeometry(0, 0, 120, 20);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy spy(box, &CUnderLineCheckBox::underlineCheck);

    // A click on the caption still sends the signal, but with the unchanged state, so receivers
    // cannot take every signal for a toggle.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(60, 10));  // the caption
    EXPECT_FALSE(box->IsChecked());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toBool(), false);
    EXPECT_EQ(spy[0][1].toInt(), 1234);

    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(14, 10));  // the box (leftmost 15 pixels)
    EXPECT_TRUE(box->IsChecked());
    EXPECT_TRUE(box->HitBox());
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toBool(), true);

    // x = 14 is the last column of the box and x = 15 the first of the caption. HitBox() describes
    // the latest click, so it falls back to false while the check mark stays.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(15, 10));  // just right of it
    EXPECT_TRUE(box->IsChecked());
    EXPECT_FALSE(box->HitBox());

    // The box picture of the state is drawn at x 0, centred vertically.
    QImage strip(39, 13, QImage::Format_ARGB32);
    strip.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 13; ++y)
        for (int x = 13; x < 26; ++x) strip.setPixel(x, y, qRgb(0, 200, 0));
    CxImageList images;
    ASSERT_TRUE(images.LoadFrom(strip, 13, 13, 3));
    box->SetBoxImages(std::move(images));
    // The box is still checked from the earlier click, which selects picture 1, the green one. At
    // (20 - 13) / 2 = 3 from the top it covers y 3 to 15, so the sampled point lies well inside.
    EXPECT_EQ(box->grab().toImage().pixel(6, 10), qRgb(0, 200, 0));
    box->SetChecked(false);
    EXPECT_EQ(box->grab().toImage().pixel(6, 10), qRgb(255, 0, 0));
    SaveScreenshot(box->grab().toImage(), "underlinecheckbox");
}

}  // namespace
