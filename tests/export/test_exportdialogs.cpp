// The arithmetic behind the export, page setup and mail windows: the export preview's rectangles,
// the web and publish size rules, the stored choices, the page setup limits and sheet, and the
// mail request.
#include <gtest/gtest.h>

#include <cmath>

#include "app/document/document.h"
#include "export/exportpreview.h"
#include "export/exportsizes.h"
#include "export/pagesetup.h"
#include "export/sendmail.h"
#include "platform/profile.h"

namespace {

// Compares edge by edge with non-fatal checks, so one wrong rectangle reports each edge that
// differs. The arguments are edge coordinates, not a width and height. A failure is reported at
// the lines in here, so a caller that loops over cases needs a SCOPED_TRACE to show which case
// failed.
void ExpectRect(const RECT& r, int32_t l, int32_t t, int32_t rr, int32_t b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

// Without a reference picture, the output's aspect alone decides the rectangle; its absolute size
// drops out. 800 × 800 in a 400 × 300 client scales by min(400/800, 300/800) = 0.375 to 300 × 300,
// leaving (400 − 300) / 2 = 50 on each side. A small output is enlarged in the same way.
TEST(ExportPreviewRects, OutputFittedAndCentredInTheClient) {
    struct Case {
        int32_t cw, ch;
        double ow, oh;
        RECT design;
    };
    const Case cases[] = {
        {400, 300, 800, 800, {50, 0, 350, 300}},   // taller output: full height, centred
        {400, 300, 800, 200, {0, 100, 400, 200}},  // wider output: full width
        {400, 300, 400, 300, {0, 0, 400, 300}},    // same aspect
        {401, 300, 100, 100, {50, 0, 350, 300}},   // (401 − 300) / 2 = 50, (401 + 300) / 2 = 350
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cw << "x" << c.ch << " out " << c.ow << "x" << c.oh);
        const ExportPreviewRects r = ComputeExportPreviewRects(c.cw, c.ch, c.ow, c.oh, nullptr);
        ExpectRect(r.design, c.design.left, c.design.top, c.design.right, c.design.bottom);
        EXPECT_TRUE(r.HasDesign());
    }
}

// Each case breaks one input on the path to a scale: the output, the client, the picture, the
// reference size or the place. NaN needs its own cases because it compares false with everything,
// so a plain "<= 0" test lets it through.
TEST(ExportPreviewRects, ZeroOrBrokenSizesLeaveNoDesignWithoutDividing) {
    // The fields are the picture's width and height in pixels, the reference's real width and
    // height in the output's unit, and the design's centre as fractions of the picture.
    ExportPreviewReference ref{200, 100, 10, 10, 0.5, 0.5};
    struct Case {
        double ow, oh;
        const ExportPreviewReference* ref;
        int32_t cw, ch;
    };
    ExportPreviewReference noPicture{0, 0, 10, 10, 0.5, 0.5};
    ExportPreviewReference zeroRef{200, 100, 0, 10, 0.5, 0.5};
    ExportPreviewReference nanPlace{200, 100, 10, 10, NAN, 0.5};
    const Case cases[] = {
        {0, 0, nullptr, 400, 300},     {800, 0, nullptr, 400, 300},  {0, 800, nullptr, 400, 300},
        {NAN, 10, nullptr, 400, 300},  {800, 800, nullptr, 0, 300},  {5, 5, &noPicture, 400, 300},
        {5, 5, &zeroRef, 400, 300},    {0, 5, &ref, 400, 300},       {5, 5, &nanPlace, 400, 300},
        {-5, 5, &ref, 400, 300},
    };
    for (const Case& c : cases) {
        const ExportPreviewRects r = ComputeExportPreviewRects(c.cw, c.ch, c.ow, c.oh, c.ref);
        EXPECT_FALSE(r.HasDesign()) << c.ow << " " << c.oh;
    }
    // The picture is still placed when only the output is missing.
    const ExportPreviewRects r = ComputeExportPreviewRects(400, 300, 0, 0, &ref);
    // The 200 × 100 picture doubles to 400 × 200, so it starts at (300 − 200) / 2 = 50. It depends
    // on the client and the picture, not on the output size.
    ExpectRect(r.reference, 0, 50, 400, 250);
}

TEST(ExportPreviewRects, ReferencePictureFittedAndDesignCentredOnItsPlace) {
    // A 200 × 100 picture in a 400 × 300 client: 400 wide, 200 high, from y = 50.
    ExportPreviewReference ref{200, 100, 100, 50, 0.5, 0.5};
    ExportPreviewRects r = ComputeExportPreviewRects(400, 300, 50, 25, &ref);
    ExpectRect(r.reference, 0, 50, 400, 250);
    // Half of the reference size: 200 × 100, centred on (200, 150).
    ExpectRect(r.design, 100, 100, 300, 200);
    // A tall picture: full height, centred horizontally.
    ExportPreviewReference tall{100, 300, 10, 30, 0.25, 0.5};
    r = ComputeExportPreviewRects(400, 300, 2, 3, &tall);
    ExpectRect(r.reference, 150, 0, 250, 300);
    // 100 × 2 / 10 = 20 wide, 300 × 3 / 30 = 30 high, centre (150 + 25, 150).
    ExpectRect(r.design, 165, 135, 185, 165);
}

// The 10 limit binds the shorter side and the 2880 limit the longer one; the other side follows
// the aspect and is truncated. For 550 × 400 that is 10 × 550 / 400 = 13.75, so 13, and 2880 × 400
// / 550 = 2094.5, so 2094. For the sliver the width's low end exceeds its high end, so these
// ranges must not go straight into std::clamp, which requires low <= high.
TEST(WebSizeRules, RangesKeepTheAspectBetween10And2880) {
    struct Case {
        int32_t w, h;
        ExportIntRange width, height;
    };
    const Case cases[] = {
        {550, 400, {13, 2880}, {10, 2094}},
        {400, 550, {10, 2094}, {13, 2880}},
        {100, 100, {10, 2880}, {10, 2880}},
        {10000, 1, {100000, 2880}, {10, 10}},  // a sliver: the low end is what the aspect gives
        {0, 400, {1, 2880}, {1, 2880}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const WebSizeRanges r = ComputeWebSizeRanges(c.w, c.h);
        EXPECT_EQ(r.width.low, c.width.low);
        EXPECT_EQ(r.width.high, c.width.high);
        EXPECT_EQ(r.height.low, c.height.low);
        EXPECT_EQ(r.height.high, c.height.high);
    }
    // The arguments are the new length, the canvas side it belongs to and the side wanted: 1100 ×
    // 400 / 550 = 800. The result is truncated (13 × 400 / 550 = 9.45 gives 9), and a zero own
    // side gives 0 instead of a division.
    EXPECT_EQ(FollowAspect(1100, 550, 400), 800);
    EXPECT_EQ(FollowAspect(800, 400, 550), 1100);
    EXPECT_EQ(FollowAspect(13, 550, 400), 9);
    EXPECT_EQ(FollowAspect(100, 0, 400), 0);
}

TEST(PublishSizeRules, StartSizesLimitsAndPixels) {
    // Pixels over dpi, times 2.54 for centimetres, rounded to two decimals: 550 / 300 × 2.54 =
    // 4.657 becomes 4.66, where truncation would give 4.65.
    EXPECT_DOUBLE_EQ(CanvasSideInUnit(550, 300, kExportInch), 1.83);
    EXPECT_DOUBLE_EQ(CanvasSideInUnit(400, 300, kExportInch), 1.33);
    EXPECT_DOUBLE_EQ(CanvasSideInUnit(550, 300, kExportCm), 4.66);
    EXPECT_DOUBLE_EQ(CanvasSideInUnit(400, 300, kExportCm), 3.39);
    // Computed back from the two-decimal text the size loses a pixel; the dialog therefore uses
    // the exact canvas size while the fields are untouched.
    EXPECT_EQ(PublishPixels(1.83, 300, kExportInch), 549);
    EXPECT_EQ(PublishPixels(1.33, 300, kExportInch), 399);
    EXPECT_EQ(PublishPixels(4.66, 300, kExportCm), 550);
    EXPECT_EQ(PublishPixels(2.0, 600, kExportInch), 1200);
    // Converting a NaN or an out-of-range double to int32_t is undefined in C++, so these have to
    // be caught before the cast: NaN and negatives become 0, and huge values stop at INT32_MAX.
    EXPECT_EQ(PublishPixels(NAN, 600, kExportInch), 0);
    EXPECT_EQ(PublishPixels(-3, 600, kExportInch), 0);
    EXPECT_EQ(PublishPixels(1e300, 600, kExportInch), INT32_MAX);

    // The upper limit goes to the longer side and shrinks as the resolution grows: 40 inches at
    // 150 dpi, 20 at 300 and 10 at 600 are each 6000 pixels. The shorter side follows the aspect
    // and is not rounded, hence the comparison with a tolerance.
    const PublishLimits at150 = ComputePublishLimits(550, 400, 150, kExportInch);
    EXPECT_DOUBLE_EQ(at150.width.low, 0.1);
    EXPECT_DOUBLE_EQ(at150.width.high, 40.0);
    EXPECT_NEAR(at150.height.high, 400 * 40.0 / 550, 1e-12);
    EXPECT_NEAR(at150.height.low, 400 * 0.1 / 550, 1e-12);
    EXPECT_DOUBLE_EQ(at150.step, 0.5);
    const PublishLimits at600 = ComputePublishLimits(550, 400, 600, kExportInch);
    EXPECT_DOUBLE_EQ(at600.width.high, 10.0);
    // A width of 20 inches typed at 150 dpi is clamped to the new maximum at 600 dpi.
    EXPECT_DOUBLE_EQ(std::min(20.0, at600.width.high), 10.0);
    const PublishLimits cm = ComputePublishLimits(400, 550, 300, kExportCm);
    // On a portrait canvas the height takes the limit, 20 inches at 300 dpi, converted to
    // centimetres.
    EXPECT_NEAR(cm.height.high, 20 * 2.54, 1e-12);
    EXPECT_NEAR(cm.width.high, 400 * 20.0 / 550 * 2.54, 1e-12);
    EXPECT_DOUBLE_EQ(cm.step, 1.0);
    // The conversion starts from the rounded number and rounds again: 1.83 × 2.54 = 4.648 gives
    // 4.65, although the same 550 pixels give 4.66 when computed directly.
    EXPECT_DOUBLE_EQ(ConvertUnit(1.83, kExportInch, kExportCm), 4.65);
    EXPECT_DOUBLE_EQ(ConvertUnit(4.66, kExportCm, kExportInch), 1.83);
}

TEST(ExportSettings, DefaultsAndClampsOfTheStoredChoices) {
    CMemoryProfile profile;
    ExportWebSettings web;
    // An empty profile yields the defaults.
    web.Read(profile);
    EXPECT_EQ(web.format, 0);
    EXPECT_EQ(web.quality, 90);
    EXPECT_EQ(web.transparent, 1);
    ExportPrintSettings print;
    print.Read(profile);
    EXPECT_EQ(print.unit, 0);
    EXPECT_EQ(print.format, 0);
    EXPECT_EQ(print.resolution, 1);
    EXPECT_EQ(print.reference, 0);

    struct Case {
        const char* resolution;
        int32_t index;
    };
    // Numbers outside the list go to its nearest end, but text that is no number gives the default
    // 1. The order matters: "x" follows "9", so a Read that merely kept the old value would leave
    // 2 here.
    for (const Case& c : {Case{"-7", 0}, Case{"0", 0}, Case{"1", 1}, Case{"2", 2}, Case{"9", 2}, Case{"x", 1}}) {
        profile.WriteString(kExportPrintSection, "Resolution", c.resolution);
        print.Read(profile);
        EXPECT_EQ(print.resolution, c.index) << c.resolution;
    }
    EXPECT_EQ(PublishDpi(0), 150);
    EXPECT_EQ(PublishDpi(1), 300);
    EXPECT_EQ(PublishDpi(5), 600);

    // Both sections have "Format" and "Quality" keys with limits of their own: the web format
    // stops at index 1, the print format at 3.
    profile.WriteString(kExportWebSection, "Format", "7");
    profile.WriteString(kExportWebSection, "Quality", "5");
    profile.WriteString(kExportPrintSection, "Quality", "500");
    profile.WriteString(kExportPrintSection, "Format", "9");
    profile.WriteString(kExportPrintSection, "Unit", "4");
    web.Read(profile);
    print.Read(profile);
    EXPECT_EQ(web.format, 1);
    EXPECT_EQ(web.quality, 60);
    EXPECT_EQ(print.quality, 100);
    EXPECT_EQ(print.format, 3);
    EXPECT_EQ(print.unit, 1);

    // The reference index is kept under the old spelling and checked against the list.
    print.reference = 3;
    print.Write(profile);
    // Renaming this key would make choices already stored under it unreadable. A missing entry
    // becomes an empty string here, so it fails the comparison instead of being dereferenced.
    EXPECT_EQ(profile.ReadString(kExportPrintSection, "Refrence").value_or(""), "3");
    EXPECT_EQ(ClampReferenceIndex(3, 4), 3);
    // An index past the list falls back to the first entry, not to the last one as the other
    // choices do, since a list of 4 ends at index 3.
    EXPECT_EQ(ClampReferenceIndex(4, 4), 0);
    EXPECT_EQ(ClampReferenceIndex(-1, 4), 0);
}

TEST(ExportSettings, FormatCodesAndSaveDialogTypes) {
    EXPECT_EQ(WebFormatCode(0), 0);
    // The web list's second entry has code 2, so a web index must be translated before it is used
    // as a format code; the publish indexes equal their codes.
    EXPECT_EQ(WebFormatCode(1), 2);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(PublishFormatCode(i), i);
    EXPECT_EQ(PublishFormatCode(9), 3);
    EXPECT_EQ(ExportFileTypeOf(0).extension, "png");
    EXPECT_EQ(ExportFileTypeOf(1).extension, "bmp");
    EXPECT_EQ(ExportFileTypeOf(2).extension, "jpg");
    EXPECT_EQ(ExportFileTypeOf(2).filter, "JPG (*.jpg *.jpeg)");
    EXPECT_EQ(ExportFileTypeOf(3).extension, "tif");
    EXPECT_EQ(ProposedExportName("Logo1", 3), "Logo1.tif");
    // The extension is appended and nothing is stripped, so a dot in the document's name survives.
    EXPECT_EQ(ProposedExportName("a.b", 0), "a.b.png");
    EXPECT_EQ(ProposedExportName("Untitled", 2), "Untitled.jpg");
}

// The fields are width and height in millimetres, the horizontal and vertical physical offsets,
// and the dpi.
PageSetupPaper A4At600() { return PageSetupPaper{210, 297, 0, 0, 600}; }

TEST(PageSetup, DefaultsAt600DpiPlaceTheLogoAt451DotsAtItsSizeOnScreen) {
    const PrintSettings defaults;
    const auto sheet = ComputePageSetupSheet(A4At600(), 550, 400, defaults);
    // An ASSERT, because the lines below dereference the result, which is empty for unusable
    // paper.
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->layout.x, 451);
    EXPECT_EQ(sheet->layout.y, 451);
    EXPECT_EQ(sheet->left, 451);
    EXPECT_EQ(sheet->bottom, 451);
    // 100 %: a canvas pixel is 1/96 inch, 550 × 400 pixels 5.73 × 4.17 inches (3437.5, truncated).
    EXPECT_EQ(sheet->layout.pictureWidth, 3437);
    EXPECT_EQ(sheet->layout.pictureHeight, 2500);
    EXPECT_EQ(sheet->paperWidth, 4960);  // 210 mm at 600 dpi
    EXPECT_EQ(sheet->paperHeight, 7015);
}

TEST(PageSetup, FitCentringAndScaleRanges) {
    // 254 dpi: one dot is a tenth of a millimetre, so a 400 × 600 mm sheet without margins has a
    // printable area of 4000 × 6000 dots.
    PrintSettings fit;
    fit.left = fit.top = fit.right = fit.bottom = 0;
    fit.fit = 1;
    const auto sheet = ComputePageSetupSheet(PageSetupPaper{400, 600, 0, 0, 254}, 550, 400, fit);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->layout.pictureWidth, 4000);
    // The fit takes the smaller of 4000 / 550 and 6000 / 400, so the width binds and the height is
    // 400 × 4000 / 550 = 2909.09, truncated.
    EXPECT_EQ(sheet->layout.pictureHeight, 2909);

    struct Case {
        double paperWidthMm;
        int32_t low, high;
    };
    PrintSettings none;
    none.left = none.top = none.right = none.bottom = 0;
    // The canvas at 100 % is 550 × 254 / 96 = 1455.2 dots wide: 59 mm of paper hold 40 %, 262 mm
    // 180 %, 146 mm 100 %.
    for (const Case& c : {Case{59, 40, 40}, Case{262, 50, 180}, Case{146, 50, 100}, Case{1, 1, 1}}) {
        const PageSetupLimits l = ComputePageSetupLimits(PageSetupPaper{c.paperWidthMm, 1000, 0, 0, 254}, none, 550,
                                                         400);
        // The low end is normally 50 but drops with the high end, so the range does not invert on
        // small paper: 590 / 1455.2 gives 40 for both. One millimetre is 10 dots, under 1 %, and
        // is raised to 1. The 1000 mm height leaves the width to decide.
        EXPECT_EQ(l.scale.low, c.low) << c.paperWidthMm;
        EXPECT_EQ(l.scale.high, c.high) << c.paperWidthMm;
    }

    // Margins: from the physical offset to a quarter of the sheet.
    const PageSetupLimits l = ComputePageSetupLimits(PageSetupPaper{210, 297, 4.2, 5.5, 600}, PrintSettings{}, 550, 400);
    EXPECT_DOUBLE_EQ(l.leftRight.low, 4.2);
    EXPECT_DOUBLE_EQ(l.leftRight.high, 52.5);
    EXPECT_DOUBLE_EQ(l.topBottom.low, 5.5);
    EXPECT_DOUBLE_EQ(l.topBottom.high, 74.25);

    // Centring a logo wider than the space between the margins puts it left of the margin.
    PrintSettings wide;
    wide.horizontal = 1;
    wide.ratio = 1000;
    const auto centred = ComputePageSetupSheet(A4At600(), 550, 400, wide);
    ASSERT_TRUE(centred);
    // The ratio is applied as given, without the page setup limits, so a caller must clamp it
    // first. The sum is −30317 / 2 + 451; integer division truncates towards zero, giving −15158 +
    // 451 = −14707.
    EXPECT_EQ(centred->layout.x, (4960 - 451 - 451 - 34375) / 2 + 451);  // 1000 % of 3437.5 dots
    EXPECT_LT(centred->layout.x, 451);
}

// Left trades with top and right with bottom, as in a transposition; in a rotation the top margin
// would move to the right or left side. Turning twice therefore restores the settings. Four
// different margins make a wrong pairing visible.
TEST(PageSetup, TurningThePaperSwapsMarginsAndCentring) {
    PrintSettings s;
    s.left = 1;
    s.top = 2;
    s.right = 3;
    s.bottom = 4;
    s.horizontal = 1;
    s.vertical = 0;
    TurnPrintSettings(s);
    EXPECT_EQ(s.left, 2);
    EXPECT_EQ(s.top, 1);
    EXPECT_EQ(s.right, 4);
    EXPECT_EQ(s.bottom, 3);
    EXPECT_EQ(s.horizontal, 0);
    EXPECT_EQ(s.vertical, 1);
}

TEST(PageSetup, UnusablePaperIsRefused) {
    for (const PageSetupPaper& p : {PageSetupPaper{210, 297, 0, 0, 0}, PageSetupPaper{210, 297, 0, 0, -3},
                                    PageSetupPaper{0, 297, 0, 0, 600}, PageSetupPaper{NAN, 297, 0, 0, 600}}) {
        EXPECT_FALSE(p.IsUsable());
        EXPECT_FALSE(ComputePageSetupSheet(p, 550, 400, PrintSettings{}));
        // The limits have no empty state, so for unusable paper they still return a range, with
        // 100 % as its top.
        EXPECT_EQ(ComputePageSetupLimits(p, PrintSettings{}, 550, 400).scale.high, 100);
    }
}

TEST(PageSetup, MiniatureOfTheSheet) {
    // A sheet wider than the control fills its width and is centred vertically.
    RECT page = PreviewPageRect(RECT{0, 0, 202, 202}, 2000, 1000);
    // One pixel is kept free on each side, leaving 200 × 200. The sheet becomes 200 × 100 and
    // starts at 1 + (200 − 100) / 2 = 51.
    ExpectRect(page, 1, 51, 201, 151);
    // A tall sheet fills the height.
    page = PreviewPageRect(RECT{0, 0, 202, 102}, 1000, 2000);
    ExpectRect(page, 76, 1, 126, 101);
    // Sheet coordinates are scaled by the miniature's size over the sheet's, here 50 / 1000 =
    // 0.05, then moved to its corner: left 76 + 100 × 0.05 = 81, bottom 1 + 1800 × 0.05 = 91.
    ExpectRect(MapSheetRect(page, 1000, 2000, RECT{100, 200, 900, 1800}), 81, 11, 121, 91);
    ExpectRect(PreviewPageRect(RECT{0, 0, 100, 100}, 0, 10), 0, 0, 0, 0);
}

// Unlike the proposed export name, the attachment name replaces the document's extension. An empty
// stem becomes "Untitled", and a slash becomes an underscore so that the name stays a single path
// component.
TEST(SendMail, AttachmentNameSubjectAndArguments) {
    EXPECT_EQ(MailAttachmentName("Logo1.pdz", 0), "Logo1.png");
    EXPECT_EQ(MailAttachmentName("Logo1.pdz", 2), "Logo1.jpg");
    EXPECT_EQ(MailAttachmentName("Untitled", 0), "Untitled.png");
    EXPECT_EQ(MailAttachmentName(".pdz", 0), "Untitled.png");
    EXPECT_EQ(MailAttachmentName("a/b.pdz", 0), "a_b.png");
    EXPECT_EQ(MailSubject("Logo1.png"), "Send Attachment \"Logo1.png\"");
    EXPECT_NE(MailBody().find("attached logo"), std::string::npos);
    // Each option and its value are separate elements, so spaces or quotes in a subject or path do
    // not split an argument.
    const std::vector<std::string> args = MailArguments("S", "B", "/tmp/x/Logo1.png");
    EXPECT_EQ(args, (std::vector<std::string>{"--subject", "S", "--body", "B", "--attach", "/tmp/x/Logo1.png"}));
}

}  // namespace
