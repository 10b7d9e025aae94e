/*
 * Lets the user set margins, centring and scale on a miniature of the sheet, and prints the
 * current frame. In the dialog a change passes from the controls through ControlSettings to a
 * computed sheet, which the miniature draws; the caller's record is written only by accept.
 * Printing takes its settings from the document instead, and reads the paper after the print
 * dialog has closed. Both work on the one application printer, so a printer chosen in either place
 * holds for the other, unless the page setup is cancelled.
 */
#include "export/ui/printdlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "app/document/printlayout.h"
#include "app/base/strings.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/uistrings.h"
#include "timeline/docsettings.h"
#include "editor/shapeeditor.h"
#include "export/ui/exportpages.h"
#include "export/ui/exportpreviewwnd.h"
#include "app/base/ui/numberedit.h"
#include "platform/ui/appprinter.h"
#include "platform/ui/waitcursor.h"
#include "platform/uiservices.h"
#include "render/device.h"

namespace {

// RECT's right and bottom are exclusive, so the differences are the sizes. QRect's own right() is
// one less: 0 to 10 gives width 10 and right() 9.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The frame of the current document at w × h over the stage colour (alpha 0) or transparent black.
QImage RenderLogo(int32_t w, int32_t h, bool printBackground) {
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    TShapeEditor* editor = TShapeEditor::GetInstance();
    // A null image leaves the miniature with an empty sheet.
    if (doc == nullptr || doc->GetSettings() == nullptr || editor == nullptr) return QImage();
    const DocSettings& s = *doc->GetSettings();
    return CExportPreviewWnd::RenderDesign(editor->GetFrameCharacters(), s.canvasWidth, s.background & 0xFFFFFF,
                                           !printBackground, w, h);
}

}  // namespace

// The offsets are the unprintable strips at the left and top, measured from the paper's corner in
// millimetres; PrintDocument subtracts them again when drawing. The orientation is 2 for landscape
// and 1 otherwise, never 0, which ReadPaperInfo treats as having nothing to compare with.
PrinterReading ReadApplicationPrinter() {
    QPrinter& printer = ApplicationPrinter();
    PrinterReading r;
    const QRectF paper = printer.paperRect(QPrinter::Millimeter);
    const QRectF page = printer.pageRect(QPrinter::Millimeter);
    r.paper.widthMm = paper.width();
    r.paper.heightMm = paper.height();
    r.paper.offsetXMm = page.left() - paper.left();
    r.paper.offsetYMm = page.top() - paper.top();
    r.paper.dpi = printer.resolution();
    r.orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
    return r;
}

// ---- the miniature ----

CPrintPreviewWnd::CPrintPreviewWnd(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("1186"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Everything is cleared first, so a call without a sheet leaves an empty page and paintEvent draws
// only the plain background. The rectangles are fitted to the control's size at the time of the
// call.
void CPrintPreviewWnd::SetPage(const std::optional<PageSetupSheet>& sheet, bool noBackground) {
    m_noBackground = noBackground;
    m_page = m_margin = m_logo = RECT{};
    m_logoImage = QImage();
    if (!sheet) return;
    m_page = PreviewPageRect(RECT{0, 0, width(), height()}, sheet->paperWidth, sheet->paperHeight);
    // The right and bottom margins count inwards from the far edges and are turned into sheet
    // coordinates here: on a sheet 2100 wide, a right margin of 200 puts the edge at 1900.
    m_margin = MapSheetRect(m_page, sheet->paperWidth, sheet->paperHeight,
                            RECT{sheet->left, sheet->top, sheet->paperWidth - sheet->right,
                                 sheet->paperHeight - sheet->bottom});
    const PrintLayout& l = sheet->layout;
    // The far edges are added in 64 bits and held to half the 32-bit range, which leaves room for
    // later arithmetic. An x of 2000000000 with an equal width would give 4000000000, and becomes
    // 1073741823.
    const auto clampInt = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    m_logo = MapSheetRect(m_page, sheet->paperWidth, sheet->paperHeight,
                          RECT{l.x, l.y, clampInt(int64_t{l.x} + l.pictureWidth),
                               clampInt(int64_t{l.y} + l.pictureHeight)});
    // Rendered at its size in the miniature, so painting needs no scaling. A logo that maps to
    // less than one pixel either way gives a null image and is not drawn.
    m_logoImage = RenderLogo(m_logo.right - m_logo.left, m_logo.bottom - m_logo.top, !noBackground);
}

void CPrintPreviewWnd::paintEvent(QPaintEvent*) {
    QImage buffer(size(), QImage::Format_RGB32);
    {
        QPainter p(&buffer);
        p.fillRect(buffer.rect(), palette().color(QPalette::Button));
        const QRect page = ToQRect(m_page);
        if (!page.isEmpty()) {
            // The two-tone checker of the sheet: white where x + y is even, else 0xEBEBEB.
            static const QImage tile = [] {
                QImage t(2, 2, QImage::Format_RGB32);
                t.setPixel(0, 0, qRgb(255, 255, 255));
                t.setPixel(1, 1, qRgb(255, 255, 255));
                t.setPixel(1, 0, qRgb(0xEB, 0xEB, 0xEB));
                t.setPixel(0, 1, qRgb(0xEB, 0xEB, 0xEB));
                return t;
            }();
            // Ties the checker to the control's own x + y, not to the corner of the page.
            p.setBrushOrigin(0, 0);
            p.fillRect(page, QBrush(tile));
            // The border lies one pixel outside the page, so it covers none of the sheet. Dark
            // lines at the top and left with light ones at the bottom and right make the sheet
            // look sunken.
            const QRect frame = page.adjusted(-1, -1, 1, 1);
            p.setPen(palette().color(QPalette::Shadow));
            p.drawLine(frame.topLeft(), frame.topRight());
            p.drawLine(frame.topLeft(), frame.bottomLeft());
            p.setPen(palette().color(QPalette::Light));
            p.drawLine(frame.bottomLeft(), frame.bottomRight());
            p.drawLine(frame.topRight(), frame.bottomRight());
            // The margins, one pixel outside their rectangle, dotted (every other pixel).
            p.setClipRect(page);
            // Where a margin coincides with the page's edge, its line falls outside the page and
            // the clip drops it, so the border stays whole.
            const QRect m = ToQRect(m_margin).adjusted(-1, -1, 1, 1);
            const QColor dot(0xC0, 0xC0, 0xC0);
            for (int x = m.left(); x <= m.right(); x += 2) {
                p.fillRect(QRect(x, m.top(), 1, 1), dot);
                p.fillRect(QRect(x, m.bottom(), 1, 1), dot);
            }
            for (int y = m.top(); y <= m.bottom(); y += 2) {
                p.fillRect(QRect(m.left(), y, 1, 1), dot);
                p.fillRect(QRect(m.right(), y, 1, 1), dot);
            }
            // The logo is drawn without the clip, so a picture reaching past the sheet is seen to
            // do so.
            p.setClipping(false);
            if (!m_logoImage.isNull()) p.drawImage(QPoint(m_logo.left, m_logo.top), m_logoImage);
        }
    }
    QPainter out(this);
    out.drawImage(0, 0, buffer);
}

// ---- the dialog ----

// The application printer's choices when the dialog opened, put back on Cancel.
struct CDlgPrint::SavedPrinter {
    QString name;
    QPrinter::OutputFormat format;
    QString file;
    QPageLayout layout;
    int resolution;
};

// The settings record is borrowed: it must not be null and must outlive the dialog. An empty
// reader means the application printer is read. The controls are filled before the paper is read,
// because the scale's range is worked out from the margins they hold.
CDlgPrint::CDlgPrint(CPlindoriaDoc& doc, PrintSettings* settings, QWidget* parent, PrinterReader reader)
    : QDialog(parent), m_doc(doc), m_settings(settings), m_reader(std::move(reader)), m_scale(new CNumberEdit(this)), m_spin(new CUpDown(this)),
      m_percent(new QLabel(Str(kStrPercentSign), this)), m_adjust(new QRadioButton(Str(kStrAdjustTo), this)),
      m_fit(new QRadioButton(Str(kStrFitToPaper), this)), m_horizontal(new QCheckBox(Str(kStrHorizontal), this)),
      m_vertical(new QCheckBox(Str(kStrVertical), this)), m_background(new QCheckBox(Str(kStrPrintBackground), this)),
      m_preview(new CPrintPreviewWnd(this)) {
    setWindowTitle(Str(kStrPageSetup));
    setObjectName(QStringLiteral("DlgPrint"));
    QPrinter& printer = ApplicationPrinter();
    m_saved = std::make_unique<SavedPrinter>(SavedPrinter{printer.printerName(), printer.outputFormat(),
                                                          printer.outputFileName(), printer.pageLayout(),
                                                          printer.resolution()});
    auto* marginsBox = new QGroupBox(Str(kStrMargins), this);
    auto* marginsGrid = new QGridLayout(marginsBox);
    // The index order is left, top, right, bottom throughout the dialog, so even indexes are the
    // horizontal margins. The labels rely on four consecutive string ids in that order. Index 2,
    // the right margin, lands in row 1 with its label in column 0 and its field in column 1.
    for (int i = 0; i < 4; ++i) {
        m_margins[i] = new CNumberEdit(marginsBox);
        m_margins[i]->setObjectName(QString::number(1001 + i));
        marginsGrid->addWidget(new QLabel(Str(kStrLeft + i), marginsBox), i / 2, (i % 2) * 2);
        marginsGrid->addWidget(m_margins[i], i / 2, (i % 2) * 2 + 1);
        connect(m_margins[i], &CSmartEdit::committed, this, [this] {
            // The margins limit the scale, so its range is renewed before the preview reads it.
            ReadPaperInfo(false);
            UpdatePreview(true);
        });
    }
    auto* centreBox = new QGroupBox(Str(kStrCenter), this);
    auto* centreRow = new QHBoxLayout(centreBox);
    centreRow->addWidget(m_horizontal);
    centreRow->addWidget(m_vertical);
    auto* scaleBox = new QGroupBox(Str(kStrScaling), this);
    auto* scaleGrid = new QGridLayout(scaleBox);
    scaleGrid->addWidget(m_adjust, 0, 0);
    scaleGrid->addWidget(m_scale, 0, 1);
    scaleGrid->addWidget(m_spin, 0, 2);
    scaleGrid->addWidget(m_percent, 0, 3);
    scaleGrid->addWidget(m_fit, 1, 0, 1, 4);
    m_horizontal->setObjectName(QStringLiteral("1009"));
    m_vertical->setObjectName(QStringLiteral("1010"));
    m_adjust->setObjectName(QStringLiteral("1042"));
    m_fit->setObjectName(QStringLiteral("1043"));
    m_scale->setObjectName(QStringLiteral("1197"));
    m_spin->setObjectName(QStringLiteral("1198"));
    m_percent->setObjectName(QStringLiteral("1201"));
    m_background->setObjectName(QStringLiteral("1199"));
    // Must come before the first UpdatePreview, since SetPage fits the sheet into the control's
    // size. As the size is fixed, the rectangles stay valid afterwards.
    m_preview->setFixedSize(200, 240);

    auto* printerButton = new QPushButton(Str(kStrPrinterButton), this);
    printerButton->setObjectName(QStringLiteral("3"));
    printerButton->setAutoDefault(false);
    auto* ok = new QPushButton(Str(kStrOk), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(Str(kStrCancel), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setAutoDefault(false);
    connect(printerButton, &QPushButton::clicked, this, &CDlgPrint::OnPrinter);
    connect(ok, &QPushButton::clicked, this, &CDlgPrint::accept);
    connect(cancel, &QPushButton::clicked, this, &CDlgPrint::reject);

    auto* left = new QVBoxLayout;
    left->addWidget(marginsBox);
    left->addWidget(centreBox);
    left->addWidget(scaleBox);
    left->addWidget(m_background);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Str(kStrPreview), this));
    right->addWidget(m_preview);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printerButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    connect(m_scale, &CSmartEdit::committed, this, [this] { UpdatePreview(true); });
    // Only the sign of the step counts: from 100, a step of -3 gives 99.
    connect(m_spin, &CUpDown::stepped, this, [this](int d) {
        m_scale->SetText(QString::number(m_scale->GetInt() + (d > 0 ? 1 : -1)));
        m_scale->UpdateTextSilently();
        UpdatePreview(true);
    });
    connect(m_adjust, &QRadioButton::clicked, this, [this] {
        EnableScale(true);
        UpdatePreview(true);
    });
    connect(m_fit, &QRadioButton::clicked, this, [this] {
        EnableScale(false);
        UpdatePreview(true);
    });
    // The clicked signal is not sent by setChecked, so filling the boxes below or swapping them in
    // ReadPaperInfo does not set off a preview of half-changed controls.
    for (QCheckBox* c : {m_horizontal, m_vertical, m_background})
        connect(c, &QCheckBox::clicked, this, [this] { UpdatePreview(true); });

    // The record into the controls, then the paper.
    const PrintSettings& s = *m_settings;
    const double values[4] = {s.left, s.top, s.right, s.bottom};
    // The fields hold two decimals, and accept reads the margins back from them: 12.348 is shown
    // as 12.35, and the record then takes the rounded value.
    for (int i = 0; i < 4; ++i) m_margins[i]->SetText(QString::number(values[i], 'f', 2));
    m_scale->SetText(QString::number(s.ratio));
    m_horizontal->setChecked(s.horizontal != 0);
    m_vertical->setChecked(s.vertical != 0);
    (s.fit != 0 ? m_fit : m_adjust)->setChecked(true);
    m_background->setChecked(s.printBackground != 0);
    EnableScale(s.fit == 0);
    // Needs the controls filled, as the scale limits come from ControlSettings. The preview that
    // follows asks for no repaint, because the dialog is not on screen yet.
    ReadPaperInfo(true);
    UpdatePreview(false);
}

// Defined here because the unique_ptr can delete a SavedPrinter only where that type is complete.
CDlgPrint::~CDlgPrint() = default;

int CDlgPrint::Run(CPlindoriaDoc& doc, PrintSettings* settings, QWidget* parent) {
    CDlgPrint dialog(doc, settings, parent);
    // Without a paper there is nothing to lay out, so the user gets the message and the dialog is
    // never shown; the caller sees the same result as for Cancel.
    if (!dialog.HasPaper()) {
        MessageBoxResF(MB_OK | MB_ICONWARNING, kStrNoPrinter);
        return QDialog::Rejected;
    }
    return dialog.exec();
}

void CDlgPrint::EnableScale(bool on) {
    m_scale->setEnabled(on);
    m_spin->setEnabled(on);
    m_percent->setEnabled(on);
}

// With full, the printer is read again and the margin ranges follow its paper; without it only the
// scale range is renewed from the present margins. The result is false when no usable paper is
// known or when a new reading was refused. In the second case the old paper stays in force and the
// scale range is still renewed from it.
bool CDlgPrint::ReadPaperInfo(bool full) {
    bool taken = true;
    if (full) {
        const PrinterReading reading = m_reader ? m_reader() : ReadApplicationPrinter();
        if (!reading.paper.IsUsable()) {
            taken = false;  // a printer without a resolution or paper: the previous paper stays
        } else {
            // When the paper is turned, each margin moves to the other axis, and the two centring
            // boxes change places as well. Left 10, top 20, right 30, bottom 40 become 20, 10, 40,
            // 30. All four texts are read before the first is overwritten, and the swap comes
            // before the new ranges, so each text meets the range of its new side.
            if (m_orientation != 0 && reading.orientation != m_orientation) {
                const QString l = m_margins[0]->text(), t = m_margins[1]->text();
                const QString r = m_margins[2]->text(), b = m_margins[3]->text();
                m_margins[0]->SetText(t);
                m_margins[1]->SetText(l);
                m_margins[2]->SetText(b);
                m_margins[3]->SetText(r);
                const bool h = m_horizontal->isChecked();
                m_horizontal->setChecked(m_vertical->isChecked());
                m_vertical->setChecked(h);
            }
            m_paper = reading.paper;
            m_orientation = reading.orientation;
            const DocSettings* doc = m_doc.GetSettings();
            // The margin ranges are computed from default settings, so they depend on the paper
            // and canvas and not on what the fields hold now.
            const PageSetupLimits l =
                ComputePageSetupLimits(m_paper, PrintSettings{}, doc ? doc->canvasWidth : 0, doc ? doc->canvasHeight : 0);
            for (int i = 0; i < 4; ++i) {
                const ExportDoubleRange& r = (i % 2 == 0) ? l.leftRight : l.topBottom;
                m_margins[i]->SetDoubleRange(2, r.low, r.high, 0.0, false, true);
                m_margins[i]->UpdateTextSilently();
            }
        }
    }
    if (!m_paper.IsUsable()) return false;
    const DocSettings* doc = m_doc.GetSettings();
    // Here the controls' settings are used, because the scale allowed depends on the margins. It
    // therefore comes after the margins have their new ranges and texts.
    const PageSetupLimits l =
        ComputePageSetupLimits(m_paper, ControlSettings(), doc ? doc->canvasWidth : 0, doc ? doc->canvasHeight : 0);
    m_scale->SetIntRange(l.scale.low, l.scale.high, 100, false, true);
    m_scale->UpdateTextSilently();
    return taken;
}

PrintSettings CDlgPrint::ControlSettings() const {
    // Starting from the record keeps the value of a field that has no control here. The record
    // itself is not changed.
    PrintSettings s = *m_settings;
    s.left = m_margins[0]->GetDouble();
    s.top = m_margins[1]->GetDouble();
    s.right = m_margins[2]->GetDouble();
    s.bottom = m_margins[3]->GetDouble();
    s.horizontal = m_horizontal->isChecked() ? 1 : 0;
    s.vertical = m_vertical->isChecked() ? 1 : 0;
    s.fit = m_fit->isChecked() ? 1 : 0;
    s.ratio = m_scale->GetInt();
    s.printBackground = m_background->isChecked() ? 1 : 0;
    return s;
}

void CDlgPrint::UpdatePreview(bool redraw) {
    const DocSettings* doc = m_doc.GetSettings();
    std::optional<PageSetupSheet> sheet;
    // Without document settings the sheet stays empty and the miniature shows no page.
    if (doc != nullptr) sheet = ComputePageSetupSheet(m_paper, doc->canvasWidth, doc->canvasHeight, ControlSettings());
    m_preview->SetPage(sheet, !m_background->isChecked());
    if (redraw) m_preview->update();
}

void CDlgPrint::OnPrinter() {
    if (!GetUiServices().PrintSetupDialog()) return;
    // Set only after the printer dialog was accepted; it tells reject that there is something to
    // put back. If the new printer has no usable paper, the preview goes on with the previous one.
    m_printerChanged = true;
    ReadPaperInfo(true);
    UpdatePreview(true);
}

void CDlgPrint::accept() {
    // A field that is not a number keeps the dialog open.
    for (CNumberEdit* e : {m_margins[0], m_margins[1], m_margins[2], m_margins[3], m_scale}) {
        // The scale is checked even while Fit to paper has it disabled. The first bad field gets
        // the focus, and the record is still untouched, as it is written only once all five have
        // passed.
        if (!GetEditDouble(*e)) {
            MessageBoxResF(MB_OK | MB_ICONWARNING, kStrNotANumber, e->text().toStdString());
            e->setFocus();
            return;
        }
    }
    // Done before ControlSettings reads the fields, so the record is written from their updated
    // texts.
    for (CNumberEdit* e : {m_margins[0], m_margins[1], m_margins[2], m_margins[3], m_scale}) e->UpdateTextSilently();
    *m_settings = ControlSettings();
    QDialog::accept();
}

void CDlgPrint::reject() {
    // The printer is shared by the whole program, so a choice made through the Printer button
    // would outlive Cancel without this.
    if (m_printerChanged && m_saved) {
        QPrinter& printer = ApplicationPrinter();
        printer.setOutputFormat(m_saved->format);
        // Naming a printer switches QPrinter to native output, so the name is put back only if
        // that was the saved format; a saved PDF output would be lost otherwise.
        if (m_saved->format == QPrinter::NativeFormat) printer.setPrinterName(m_saved->name);
        printer.setOutputFileName(m_saved->file);
        // Layout and resolution come after the format and name, since changing the printer can
        // alter them.
        printer.setPageLayout(m_saved->layout);
        printer.setResolution(m_saved->resolution);
    }
    QDialog::reject();
}

// ---- Print and Print Setup ----

bool PrintDocument(CPlindoriaDoc& doc) {
    // The result is true only once the page has been drawn and the painter has ended without
    // error. A cancelled dialog, an unusable paper and a failed layout or rendering all give
    // false, and only the unusable paper is reported here.
    const DocSettings* settings = doc.GetSettings();
    TShapeEditor* editor = TShapeEditor::GetInstance();
    if (settings == nullptr || editor == nullptr) return false;
    QPrinter& printer = ApplicationPrinter();
    // Printed to a file, the picture takes the document's name, in the folder the file dialogs
    // open in. A system printer cannot be given a file without printing to it: its dialog names
    // the file after the job, which is the document for as long as the dialog shows.
    const std::string name = doc.ProposedName();
    if (printer.outputFormat() == QPrinter::PdfFormat)
        printer.setOutputFileName(QString::fromStdString(GetUiServices().DialogStartPath(name + ".pdf")));
    else
        printer.setDocName(QString::fromStdString(name));
    const bool accepted = GetUiServices().PrintDialog();
    // Comes before the answer is tested, so a cancelled dialog does not leave the document's name
    // on the shared printer either.
    printer.setDocName(Str(kStrJobName));
    if (!accepted) return false;
    // The format is asked again because the user may have changed the output in the dialog.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        GetUiServices().NoteChosenPath(printer.outputFileName().toStdString());
    // From the dialog's answer to the last page sent: the picture is drawn and printed.
    const CQtWaitCursor wait;
    // Read only now, since the dialog may have changed the printer, paper or orientation, and the
    // layout has to match the final choice.
    const PrinterReading reading = ReadApplicationPrinter();
    if (!reading.paper.IsUsable()) {
        MessageBoxResF(MB_OK | MB_ICONWARNING, kStrNoPrinter);
        return false;
    }
    PrintLayout layout;
    if (!ComputePrintLayout(reading.paper.ToPrintPaper(), settings->canvasWidth, settings->canvasHeight,
                            doc.GetPrintSettings(), layout))
        return false;
    const bool background = doc.GetPrintSettings().printBackground != 0;
    CVGDevice device;
    if (!RenderPrintPicture(editor->GetFrameCharacters(), settings->canvasWidth, settings->background & 0xFFFFFF,
                            background, layout, device))
        return false;
    // The rendered size may differ from the size on paper; drawImage below stretches the one to
    // the other. With the background, RGB32 makes the picture opaque whatever its alpha bytes
    // hold; without it, the premultiplied format lets the paper show through.
    const QImage picture =
        QImage(device.Bits(), layout.renderWidth, layout.renderHeight, layout.renderWidth * 4,
               background ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied)
            .copy();
    // Puts the painter's origin at the printable area, which the offsets subtracted below depend
    // on.
    printer.setFullPage(false);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // The painter starts at the printable area; the layout counts from the paper's corner.
    const double dotsPerMm = layout.dpi / 25.4;
    // At 600 dpi an offset of 4.2 mm is 99.2 dots, rounded to 99, so a layout x of 500 is drawn at
    // 401 and still lies 500 dots from the paper's edge.
    const int offX = int(std::lround(reading.paper.offsetXMm * dotsPerMm));
    const int offY = int(std::lround(reading.paper.offsetYMm * dotsPerMm));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(layout.x - offX, layout.y - offY, layout.pictureWidth, layout.pictureHeight), picture);
    // Ending the painter finishes the job, so an error at that point still counts as a failed
    // print.
    if (!painter.end()) return false;
    // These notices wait until the job is closed, so an open message box does not hold it up. The
    // page has been printed without the parts named, and the result is still true.
    if (device.FrameFilters().LeftOut()) MessageBoxResF(MB_OK | MB_ICONWARNING, kStrEffectsLeftOutOfPrint);
    if (device.FrameWalk().LeftOut()) MessageBoxResF(MB_OK | MB_ICONWARNING, kStrPartsLeftOutOfPrint);
    return true;
}

// The answer is not needed: an accepted choice stays on the application printer, where the next
// print or page setup reads it.
void PrintSetup() { GetUiServices().PrintSetupDialog(); }
