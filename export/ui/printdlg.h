#pragma once
// Page Setup (CDlgPrint with its sheet miniature CPrintPreviewWnd), Print and Print Setup on the
// application's printer (platform/ui/appprinter.h). The miniature places the logo with
// ComputePrintLayout, as Print does, so what the dialog shows is what is printed.
// Thread safety: user-interface thread only.

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "export/pagesetup.h"

class CNumberEdit;
class CPlindoriaDoc;
class CUpDown;
class QCheckBox;
class QPushButton;
class QRadioButton;
struct PrintSettings;

// The paper of the application's printer: its sheet in millimetres as turned, the physical
// offsets of the printable area and the resolution; orientation 1 portrait, 2 landscape.
struct PrinterReading {
    PageSetupPaper paper;
    int orientation = 1;
};
PrinterReading ReadApplicationPrinter();
// Reads the paper of a printer (CDlgPrint's: the application's printer unless it is given another).
using PrinterReader = std::function<PrinterReading()>;

class CPrintPreviewWnd : public QWidget {
    Q_OBJECT
public:
    explicit CPrintPreviewWnd(QWidget* parent = nullptr);

    // Maps the sheet into the control and renders the logo at its miniature size (nothing: an
    // empty sheet). noBackground: the logo is drawn over the paper with its alpha.
    void SetPage(const std::optional<PageSetupSheet>& sheet, bool noBackground);

    const RECT& PageRect() const { return m_page; }
    const RECT& MarginRect() const { return m_margin; }
    const RECT& LogoRect() const { return m_logo; }
    const QImage& Logo() const { return m_logoImage; }

    QSize sizeHint() const override { return QSize(200, 240); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RECT m_page{};
    RECT m_margin{};
    RECT m_logo{};
    bool m_noBackground = true;
    QImage m_logoImage;
};

class CDlgPrint : public QDialog {
    Q_OBJECT
public:
    // doc and settings (the document's record) outlive the dialog. The paper is read through
    // reader (none: the application's printer, ReadApplicationPrinter).
    CDlgPrint(CPlindoriaDoc& doc, PrintSettings* settings, QWidget* parent = nullptr, PrinterReader reader = {});
    ~CDlgPrint() override;

    // Runs the dialog: message 242 and Cancel when the printer gives no usable paper.
    static int Run(CPlindoriaDoc& doc, PrintSettings* settings, QWidget* parent);

    // Re-reads the paper (full) or only the limits that follow the margins; a full reading of an
    // unusable paper keeps the previous one (false).
    bool ReadPaperInfo(bool full);
    void UpdatePreview(bool redraw);
    // "Printer...": the printer setup dialog; on OK the paper is read again.
    void OnPrinter();
    void accept() override;
    void reject() override;

    bool HasPaper() const { return m_paper.IsUsable(); }
    const PageSetupPaper& Paper() const { return m_paper; }
    // The record the controls show.
    PrintSettings ControlSettings() const;
    CPrintPreviewWnd* Preview() const { return m_preview; }
    CNumberEdit* MarginEdit(int index) const { return m_margins[index]; }  // 0 left, 1 top, 2 right, 3 bottom
    CNumberEdit* ScaleEdit() const { return m_scale; }
    QRadioButton* AdjustRadio() const { return m_adjust; }
    QRadioButton* FitRadio() const { return m_fit; }
    QCheckBox* HorizontalCheck() const { return m_horizontal; }
    QCheckBox* VerticalCheck() const { return m_vertical; }
    QCheckBox* BackgroundCheck() const { return m_background; }

private:
    void EnableScale(bool on);

    CPlindoriaDoc& m_doc;
    PrintSettings* m_settings;  // the document's record (owned by the document)
    PrinterReader m_reader;
    PageSetupPaper m_paper;
    int m_orientation = 0;
    bool m_printerChanged = false;
    struct SavedPrinter;
    std::unique_ptr<SavedPrinter> m_saved;
    CNumberEdit* m_margins[4];
    CNumberEdit* m_scale;
    CUpDown* m_spin;
    QWidget* m_percent;
    QRadioButton* m_adjust;
    QRadioButton* m_fit;
    QCheckBox* m_horizontal;
    QCheckBox* m_vertical;
    QCheckBox* m_background;
    CPrintPreviewWnd* m_preview;
};

// Print (the document's command): the print dialog on the application's printer, then one page
// with the logo placed by ComputePrintLayout; a page printed without some of the logo's effects
// (filters the bounds of work left out at the printer's resolution) is followed by a message
// saying so. False when nothing was printed.
bool PrintDocument(CPlindoriaDoc& doc);
// Print Setup: the printer setup dialog on the application's printer.
void PrintSetup();
