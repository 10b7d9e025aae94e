// The text-effect setting pages offscreen: each page's controls, ranges and shown values from
// the settings record (the arc page's Reverse box reads the other way round), the trapezium's
// mode buttons, values refused outside the range, and the controls enabled together.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"
#include "panels/ui/texteffectsdlg.h"
#include "text/effectparams.h"
#include "text/effects.h"

namespace {

struct PageRow {
    int kind;
    const char* edit;
    const char* spin;
    const char* reverse;  // null: none
    const char* label;
    const char* shown;
    int minimum, maximum;
    bool reverseTicked;  // with the stored flag clear
};

const PageRow kRows[] = {
    {kTextEffectArc, "1031", "1038", "1039", "&Bend Radius:", "20", 1, 100, true},
    {kTextEffectTrapezia, "1032", "1039", "1038", "&Slope:", "20", 1, 100, false},
    {kTextEffectRotation, "1248", "1050", nullptr, "&Rotation angle:", "30", 1, 360, false},
    {kTextEffectSymmetry, "1248", "1050", "1038", "&Slope angle:", "15", 0, 90, false},
    {kTextEffectWave, "1052", "1054", "1038", "&Swing:", "20", 1, 100, false},
    {kTextEffectRadiation, "1057", "1059", "1038", "Step:", "20", 1, 100, false},
};

TEST(TextEffectPages, EachPageShowsItsValueRangeAndReverseBox) {
    for (const PageRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        TextEffectParams params;
        std::unique_ptr<CPropTextSetDlg> page = MakeTextSetPage(row.kind, nullptr);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->DialogId(), row.kind);
        page->Init(&params, nullptr);
        CNumEdit* edit = page->ValueEdit();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->objectName(), QString::fromLatin1(row.edit));
        EXPECT_EQ(edit->Minimum(), row.minimum);
        EXPECT_EQ(edit->Maximum(), row.maximum);
        EXPECT_EQ(edit->text(), QString::fromLatin1(row.shown));
        ASSERT_NE(page->Spin(), nullptr);
        EXPECT_EQ(page->Spin()->objectName(), QString::fromLatin1(row.spin));
        EXPECT_EQ(page->ValueLabel()->text(), QString::fromUtf8(row.label));
        if (row.reverse == nullptr) {
            EXPECT_EQ(page->ReverseBox(), nullptr);
        } else {
            ASSERT_NE(page->ReverseBox(), nullptr);
            EXPECT_EQ(page->ReverseBox()->objectName(), QString::fromLatin1(row.reverse));
            EXPECT_EQ(page->ReverseBox()->isChecked(), row.reverseTicked);
            // Set in the record: every box but the arc's ticks.
            TextEffectParams reversed;
            *reversed.Reverse(row.kind) = 1;
            std::unique_ptr<CPropTextSetDlg> again = MakeTextSetPage(row.kind, nullptr);
            again->Init(&reversed, nullptr);
            EXPECT_EQ(again->ReverseBox()->isChecked(), !row.reverseTicked);
        }
        EXPECT_EQ(page->ModeButton(0) != nullptr, row.kind == kTextEffectTrapezia);
    }
    EXPECT_EQ(MakeTextSetPage(CTextEffectsDlg::kNoEffectCell, nullptr), nullptr);
    EXPECT_EQ(MakeTextSetPage(4213, nullptr), nullptr);
}

TEST(TextEffectPages, TrapeziumModeButtonsAndTheCheckedOneDoingNothing) {
    TextEffectParams params;
    params.trapeziaMode = 2;
    CPropTextSetTrapezia page;
    page.Init(&params, nullptr);
    const char* ids[] = {"1042", "1043", "1044"};
    for (int mode = 0; mode < 3; ++mode) EXPECT_EQ(page.ModeButton(mode)->objectName(), QString::fromLatin1(ids[mode]));
    EXPECT_TRUE(page.ModeButton(2)->isChecked());
    QSignalSpy refresh(&page, &CPropTextSetDlg::refreshRequested);
    page.ModeButton(2)->click();  // already checked
    EXPECT_EQ(refresh.count(), 0);
    EXPECT_EQ(params.trapeziaMode, 2);
    page.ModeButton(1)->click();
    EXPECT_EQ(params.trapeziaMode, 1);
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_TRUE(page.ModeButton(1)->isChecked());
    EXPECT_FALSE(page.ModeButton(2)->isChecked());
}

TEST(TextEffectPages, TypingStoresValuesInRangeAndMergesABurstIntoOneApply) {
    TextEffectParams params;
    CPropTextSetArc page;
    page.Init(&params, nullptr);
    QSignalSpy refresh(&page, &CPropTextSetDlg::refreshRequested);
    CNumEdit* edit = page.ValueEdit();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("50"));
    EXPECT_EQ(params.arcValue, 50);
    EXPECT_TRUE(page.ApplyPending());
    // A third digit would leave the range: refused, the value stays.
    QTest::keyClicks(edit, QStringLiteral("0"));
    EXPECT_EQ(edit->text(), QStringLiteral("50"));
    EXPECT_EQ(params.arcValue, 50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page.ApplyPending(); }, 20000));
    EXPECT_EQ(refresh.count(), 1);
    // The arc's Reverse box stores the opposite of what it shows.
    page.ReverseBox()->click();
    EXPECT_EQ(params.arcReverse, 1);
    EXPECT_FALSE(page.ReverseBox()->isChecked());
    EXPECT_EQ(refresh.count(), 2);
}

TEST(TextEffectPages, ControlsAreEnabledTogether) {
    TextEffectParams params;
    for (const PageRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        std::unique_ptr<CPropTextSetDlg> page = MakeTextSetPage(row.kind, nullptr);
        page->Init(&params, nullptr);
        page->EnableControls(false);
        EXPECT_FALSE(page->ValueEdit()->isEnabled());
        EXPECT_FALSE(page->Spin()->isEnabled());
        if (page->ReverseBox() != nullptr) {
            EXPECT_FALSE(page->ReverseBox()->isEnabled());
        }
        // The trapezium page leaves its label; its mode buttons go along.
        EXPECT_EQ(page->ValueLabel()->isEnabled(), row.kind == kTextEffectTrapezia);
        if (page->ModeButton(0) != nullptr) {
            EXPECT_FALSE(page->ModeButton(0)->isEnabled());
        }
        page->EnableControls(true);
        EXPECT_TRUE(page->ValueEdit()->isEnabled());
        EXPECT_TRUE(page->ValueLabel()->isEnabled());
    }
}

}  // namespace

namespace {

// Every caption of every page is whole, also with an interface font larger than the tests' own
// (the desktop's): a text wider than the pop-up's narrow column was cut off ("Rotation angl").
TEST(TextEffectPages, EveryCaptionFitsItsPlace) {
    for (const PageRow& row : kRows) {
        SCOPED_TRACE(row.kind);
        TextEffectParams params;
        std::unique_ptr<CPropTextSetDlg> page = MakeTextSetPage(row.kind, nullptr);
        ASSERT_NE(page, nullptr);
        QFont larger = page->font();
        larger.setPointSizeF(larger.pointSizeF() * 1.3);
        page->setFont(larger);
        page->Init(&params, nullptr);
        page->ensurePolished();
        std::vector<QWidget*> captions{page->ValueLabel()};
        if (page->ReverseBox() != nullptr) captions.push_back(page->ReverseBox());
        for (int mode = 0; page->ModeButton(mode) != nullptr; ++mode) captions.push_back(page->ModeButton(mode));
        for (QWidget* caption : captions) {
            SCOPED_TRACE(caption->objectName().toStdString());
            EXPECT_TRUE(page->rect().contains(caption->geometry()));
            const QSize hint = caption->sizeHint();
            if (hint.width() <= caption->width()) {
                EXPECT_LE(hint.height(), caption->height());
                continue;
            }
            // A wider text may only be wrapped, and then its lines must fit the height.
            auto* label = qobject_cast<QLabel*>(caption);
            ASSERT_TRUE(label != nullptr && label->wordWrap())
                << "needs " << hint.width() << " of " << caption->width();
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        }
    }
}

}  // namespace
