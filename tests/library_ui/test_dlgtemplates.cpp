// The template chooser on a folder of test templates: labels in order, thumbnails that arrive from
// the worker, choosing, an unreadable template, the start-up setting, fast switches.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "library/ui/dlgtemplates.h"
#include "platform/profile.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_folder.h"
#include "tests/support/template_fixtures.h"

namespace {

// Runs the chooser dialog against template folders built afresh for each test, with settings kept
// in an in-memory profile. Set-up installs the profile and writes three categories before a test
// constructs a dialog; tear-down withdraws the profile again. The tests drive the dialog through
// its own calls and through simulated clicks, then read back grids, labels, result and stored
// settings. Thumbnails come from a worker, so checks on drawn or unreadable items first call
// WaitForThumbnails, while item counts can be read at once.
class TemplateChooser : public test_files::TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        SetProfile(&profile);
        namespace fs = std::filesystem;
        // Created out of name order, so the order the tests expect has to come from the chooser.
        // Making "01_Logo/more" also makes its parent.
        for (const char* name : {"Templates/02_Text", "Templates/01_Logo/more", "Templates/Misc"})
            fs::create_directories(Path(name));
        // Logo: a red and a blue square, a third in a sub-folder, and a file that is no document.
        templatetest::WriteBytes(Path("Templates/01_Logo/a_red.pdz"),
                                 templatetest::TemplateBytes(400, 300, 0xFFFFFF, 0, 0, 300, kepColor(255, 0, 0, 255)));
        templatetest::WriteBytes(Path("Templates/01_Logo/b_blue.pdz"),
                                 templatetest::TemplateBytes(400, 300, 0xFFFFFF, 0, 0, 300, kepColor(0, 0, 255, 255)));
        templatetest::WriteBytes(Path("Templates/01_Logo/more/c_green.pdz"),
                                 templatetest::TemplateBytes(400, 300, 0x00FFFF, 0, 0, 100, kepColor(0, 160, 0, 255)));
        // The .pdz ending gets this file listed like the others; only its content makes it
        // unreadable.
        std::ofstream(Path("Templates/01_Logo/broken.pdz")) << std::string(64, 'x');
        // Numbering from 10 gives t10 to t21, all two digits, so name order and number order
        // agree.
        for (int i = 0; i < 12; ++i)
            templatetest::WriteBytes(Path("Templates/02_Text/t" + std::to_string(10 + i) + ".pdz"),
                                     templatetest::TemplateBytes(600, 400, 0xEEEEEE, 10 * i, 10, 80, kepColor(0, 0, 0, 255)));
    }
    void TearDown() override {
        // The profile is a member of this fixture, so the pointer is withdrawn before the fixture
        // is destroyed.
        SetProfile(nullptr);
        TempFolder::TearDown();
    }
    // Finds the first item whose path ends in the given name, or returns nullptr. The size check
    // comes first because subtracting a longer name's size would wrap round and make compare
    // throw.
    static QListWidgetItem* ItemNamed(QListWidget* grid, const std::string& name) {
        for (int i = 0; i < grid->count(); ++i) {
            const std::string path = CDlgTemplates::PathOf(grid->item(i));
            if (path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0)
                return grid->item(i);
        }
        return nullptr;
    }

    CMemoryProfile profile;
};

TEST_F(TemplateChooser, LabelsInNameOrderAndThumbnailsArrive) {
    CDlgTemplates chooser(Path("Templates"));
    ASSERT_EQ(chooser.CategoryCount(), 3);
    EXPECT_EQ(chooser.Labels(), (QStringList{"Logo", "Text", "Misc"}));
    // Integer division, then one pixel of overlap: an area 600 wide would give 600 / 3 + 1 = 201.
    EXPECT_EQ(chooser.LabelStrip()->CellWidth(), CDlgTemplates::kArea.width() / 3 + 1);
    EXPECT_EQ(chooser.CurrentCategory(), 0);
    QListWidget* grid = chooser.Grid(0);
    // Three files directly in 01_Logo, the broken one among them, plus one from its sub-folder.
    ASSERT_EQ(grid->count(), 4);
    // The search lists the folder's own files, then the sub-folder's; the grid shows that reversed.
    EXPECT_EQ(CDlgTemplates::PathOf(grid->item(0)), Path("Templates/01_Logo/more/c_green.pdz"));
    EXPECT_EQ(CDlgTemplates::PathOf(grid->item(3)), Path("Templates/01_Logo/a_red.pdz"));
    EXPECT_EQ(chooser.Grid(1)->count(), 0);  // listed when first shown

    // The items exist already, but their drawn and unreadable states are settled only once the
    // worker has gone through them.
    chooser.WaitForThumbnails();
    QListWidgetItem* red = ItemNamed(grid, "a_red.pdz");
    QListWidgetItem* broken = ItemNamed(grid, "broken.pdz");
    ASSERT_TRUE(CDlgTemplates::IsDrawn(red));
    EXPECT_FALSE(CDlgTemplates::IsDrawn(broken));
    EXPECT_TRUE(CDlgTemplates::IsUnreadable(broken));
    // The red square fills the left of the red template's thumbnail.
    const QImage thumb = red->data(Qt::UserRole + 1).value<QImage>();
    // Asserted rather than expected, since the pixel reads below need an image of the right size.
    ASSERT_EQ(thumb.size(), chooser.CellSize());
    // A quarter across and halfway down lies well inside the red part, away from its edges.
    EXPECT_EQ(thumb.pixel(thumb.width() / 4, thumb.height() / 2), qRgb(255, 0, 0));
    EXPECT_EQ(thumb.pixel(0, 0), qRgb(0xE7, 0xE8, 0xEC));
}

TEST_F(TemplateChooser, AClickChoosesADrawnTemplateButNeverAnUnreadableOne) {
    CDlgTemplates chooser(Path("Templates"));
    // Both states are needed below: broken.pdz has to be known as unreadable and b_blue.pdz has to
    // be drawn.
    chooser.WaitForThumbnails();
    QListWidget* grid = chooser.Grid(0);
    chooser.Choose(ItemNamed(grid, "broken.pdz"));
    EXPECT_TRUE(chooser.ChosenPath().empty());
    // QDialog::Rejected is also 0, so this shows only that the dialog was not accepted.
    EXPECT_EQ(chooser.result(), 0);

    chooser.show();
    QListWidgetItem* blue = ItemNamed(grid, "b_blue.pdz");
    ASSERT_NE(blue, nullptr);
    // Item views take mouse events on their viewport, and visualItemRect is in viewport
    // coordinates, so the two match.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(blue).center());
    EXPECT_EQ(chooser.ChosenPath(), Path("Templates/01_Logo/b_blue.pdz"));
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_FALSE(chooser.WorkerRunning());
}

TEST_F(TemplateChooser, ShowCategoryAndALabelClickShowTheSameGrid) {
    CDlgTemplates chooser(Path("Templates"));
    // isVisible is false for children of a hidden window, so the grid checks below need the dialog
    // shown.
    chooser.show();
    // Checks the index, the strip's selection and every grid together, so a switch that updates
    // just one of them fails. The text says which step failed.
    const auto expectShown = [&](int index, const char* how) {
        EXPECT_EQ(chooser.CurrentCategory(), index) << how;
        EXPECT_EQ(chooser.LabelStrip()->Selected(), index) << how;
        for (int i = 0; i < chooser.CategoryCount(); ++i)
            EXPECT_EQ(chooser.Grid(i)->isVisible(), i == index) << how << ": grid " << i;
    };
    expectShown(0, "at the start");
    chooser.ShowCategory(1);
    expectShown(1, "ShowCategory(1)");
    // Read without waiting: switching fills the list itself, and only the thumbnails come later.
    EXPECT_EQ(chooser.Grid(1)->count(), 12);
    CTemplateLabelStrip* strip = chooser.LabelStrip();
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->CellRect(2).center());
    expectShown(2, "a click on the third label");
    chooser.ShowCategory(0);
    expectShown(0, "ShowCategory(0)");
    chooser.ShowCategory(7);  // out of range: nothing changes
    expectShown(0, "ShowCategory(7)");
    chooser.reject();
}

TEST_F(TemplateChooser, NoCategoryEndsAtOnce) {
    std::filesystem::create_directories(Path("Empty"));
    // One folder exists without subfolders, the other does not exist. Nothing here would close a
    // dialog, so exec has to return by itself.
    for (const std::string& folder : {Path("Empty"), Path("None")}) {
        CDlgTemplates chooser(folder);
        EXPECT_EQ(chooser.exec(), QDialog::Rejected);
        EXPECT_TRUE(chooser.ChosenPath().empty());
    }
    // Ending without a category leaves the start-up setting unwritten.
    EXPECT_EQ(profile.WriteCount(), 0u);
}

TEST_F(TemplateChooser, ShowAtStartupIsStoredWhenTheChooserEnds) {
    // The last argument is the value returned when nothing is stored. Later reads pass the
    // opposite of what they expect, so 0 with a default of 1, and 1 with a default of 0, prove a
    // stored value.
    EXPECT_EQ(profile.GetInt(kTemplatesSection, kShowAtStartupEntry, 1), 1);
    {
        CDlgTemplates chooser(Path("Templates"));
        EXPECT_TRUE(chooser.ShowAtStartup()->isChecked());
        chooser.ShowAtStartup()->click();
        chooser.reject();
    }
    EXPECT_EQ(profile.GetInt(kTemplatesSection, kShowAtStartupEntry, 1), 0);
    CDlgTemplates again(Path("Templates"));
    EXPECT_FALSE(again.ShowAtStartup()->isChecked());
    again.ShowAtStartup()->click();
    again.reject();
    EXPECT_EQ(profile.GetInt(kTemplatesSection, kShowAtStartupEntry, 0), 1);
}

TEST_F(TemplateChooser, FastSwitchesLeaveOneWorkerAndTheRestIsDrawnLater) {
    CDlgTemplates chooser(Path("Templates"));
    // Three switches follow each other with no event handling between them; events run only at the
    // end of a round.
    for (int round = 0; round < 6; ++round) {
        chooser.ShowCategory(1);
        chooser.ShowCategory(0);
        chooser.ShowCategory(2);
        QCoreApplication::processEvents();
    }
    EXPECT_LE(chooser.MaxWorkersSeen(), 1);
    chooser.ShowCategory(1);
    chooser.WaitForThumbnails();
    QListWidget* text = chooser.Grid(1);
    ASSERT_EQ(text->count(), 12);
    for (int i = 0; i < text->count(); ++i) EXPECT_TRUE(CDlgTemplates::IsDrawn(text->item(i))) << i;
    // Returns to a category that was left repeatedly during the rounds, to show that its remaining
    // thumbnails still get drawn.
    chooser.ShowCategory(0);
    chooser.WaitForThumbnails();
    EXPECT_TRUE(CDlgTemplates::IsDrawn(ItemNamed(chooser.Grid(0), "c_green.pdz")));
    EXPECT_LE(chooser.MaxWorkersSeen(), 1);
    // Closing while a worker draws waits for it.
    chooser.ShowCategory(1);
    chooser.reject();
    EXPECT_FALSE(chooser.WorkerRunning());
}

TEST_F(TemplateChooser, LabelsLookAsDrawn) {
    CDlgTemplates chooser(Path("Templates"));
    chooser.show();
    CTemplateLabelStrip* strip = chooser.LabelStrip();
    // Converted to the format of the reference image below, so that the two can be compared pixel
    // by pixel.
    const QImage shown = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Each label cell: the frame colour on its edge, its own background inside.
    for (int i = 0; i < 3; ++i) {
        const QRect cell = strip->CellRect(i);
        EXPECT_EQ(shown.pixel(cell.left() + cell.width() / 2, 0), CTemplateLabelStrip::kFrame) << i;
        // Three pixels in from the corner is past the frame and clear of the centred text.
        const QRgb inside = shown.pixel(cell.left() + 3, 3);
        EXPECT_EQ(inside, i == 0 ? CTemplateLabelStrip::kSelectedBack : CTemplateLabelStrip::kBack) << i;
    }
    // The selected label's text is drawn in its colour, the others' in theirs.
    QImage expected(strip->size(), QImage::Format_RGB32);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.fillRect(expected.rect(), shown.pixel(shown.width() - 1, shown.height() / 2));
        for (int i = 0; i < 3; ++i) {
            const QRect cell = strip->CellRect(i);
            p.fillRect(cell.adjusted(1, 1, -1, -1), QColor::fromRgb(i == 0 ? CTemplateLabelStrip::kSelectedBack : CTemplateLabelStrip::kBack));
            p.setPen(QColor::fromRgb(CTemplateLabelStrip::kFrame));
            // A one-pixel outline from drawRect covers one pixel more than the rectangle's size,
            // so a cell 201 wide is drawn as 200 to stay inside it.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            p.setPen(QColor::fromRgb(i == 0 ? CTemplateLabelStrip::kSelectedText : CTemplateLabelStrip::kText));
            // Without the strip's own font the glyphs would differ and the exact comparison would
            // fail.
            p.setFont(strip->font());
            p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, chooser.Labels()[i]);
        }
    }
    // QRect::right() is the last column inside the rectangle, so the width needs one more.
    // Whatever lies right of the labels is left out of the comparison.
    const QRect labels(0, 0, strip->CellRect(2).right() + 1, strip->height());
    EXPECT_EQ(shown.copy(labels), expected.copy(labels));
    // Lets the thumbnails finish so that the screenshot includes them.
    chooser.WaitForThumbnails();
    SaveScreenshot(chooser, "template_chooser");
    chooser.reject();
}

}  // namespace
