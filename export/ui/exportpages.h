#pragma once
// The export windows: the "For Web" page (pixel sizes, PNG or JPEG), the "For Publish" page
// (inches or centimetres at 150, 300 or 600 dpi, PNG, BMP, JPEG or TIFF, optionally sized on a
// reference picture), the Export Logo dialog that holds both, and the Send as Email dialog, which
// is the web page with a Send button. The pages read their stored choices when made and write
// them when destroyed. Exports go through the document's ExportImage, which reports failures.
// Thread safety: user-interface thread only.

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/exportsizes.h"
#include "platform/ui/updown.h"
#include "platform/uiservices.h"

class CExportPreviewWnd;
class CNumberEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTemporaryDir;
class QToolButton;
struct ReferencePicture;


// The controls both pages share (object names are the control ids).
class CExportPageBase : public QWidget {
    Q_OBJECT
public:
    CExportPageBase(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent);

    CNumberEdit* WidthEdit() const { return m_width; }
    CNumberEdit* HeightEdit() const { return m_height; }
    QComboBox* UnitsCombo() const { return m_units; }
    QComboBox* FormatCombo() const { return m_format; }
    CNumberEdit* QualityEdit() const { return m_quality; }
    QComboBox* ResolutionCombo() const { return m_resolution; }
    QCheckBox* TransparentCheck() const { return m_transparent; }
    CExportPreviewWnd* Preview() const { return m_preview; }
    CUpDown* WidthUpDown() const { return m_widthUpDown; }
    CUpDown* HeightUpDown() const { return m_heightUpDown; }

    // What an export of the page's current state hands to the document.
    struct ExportRequest {
        int32_t format = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t option = 0;  // transparent flag (PNG) or quality (JPEG)
        int32_t dpi = 0;     // the resolution the file records
    };
    virtual ExportRequest Request() const = 0;

protected:
    // The format combo's state: quality and transparency shown, enabled or remembered.
    void ApplyFormatState(bool usesQuality, bool usesTransparency);
    void UpdatePreviewTransparency();

    int32_t m_canvasWidth;
    int32_t m_canvasHeight;
    CNumberEdit* m_width;
    CNumberEdit* m_height;
    CUpDown* m_widthUpDown;
    CUpDown* m_heightUpDown;
    QComboBox* m_units;
    QComboBox* m_format;
    QLabel* m_qualityLabel;
    CNumberEdit* m_quality;
    CUpDown* m_qualityUpDown;
    QComboBox* m_resolution;
    QCheckBox* m_transparent;
    CExportPreviewWnd* m_preview;
    QLabel* m_referenceLabel = nullptr;
    QComboBox* m_reference = nullptr;
    int32_t m_rememberedQuality = 90;
    bool m_rememberedTransparent = true;
    bool m_qualityShown = false;       // the quality edit shows the JPEG quality
    bool m_transparencyShown = false;  // the check box shows the PNG choice
};

class CPropExportWeb : public CExportPageBase {
    Q_OBJECT
public:
    CPropExportWeb(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent = nullptr);
    ~CPropExportWeb() override;

    ExportRequest Request() const override;
    const WebSizeRanges& Ranges() const { return m_ranges; }

private:
    void OnWidthCommitted();
    void OnHeightCommitted();
    void OnStep(bool width, int direction);
    void OnFormatChanged();

    WebSizeRanges m_ranges;
};

class CPropExportPrint : public CExportPageBase {
    Q_OBJECT
public:
    // Lists the ".ref" files of referenceFolder (empty: the program's "Reference" folder).
    CPropExportPrint(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent = nullptr,
                     const std::string& referenceFolder = {});
    ~CPropExportPrint() override;

    ExportRequest Request() const override;
    QComboBox* ReferenceCombo() const { return m_reference; }
    int32_t Dpi() const;
    int32_t Unit() const;
    PublishLimits Limits() const;
    // The reference pictures listed after "None" (entry 0 has no picture).
    const std::vector<std::unique_ptr<ReferencePicture>>& References() const { return m_refs; }

private:
    void OnSizeCommitted(bool width);
    void OnStep(bool width, int direction);
    void OnUnitChanged();
    void OnResolutionChanged();
    void OnFormatChanged();
    void OnReferenceChanged();
    void SetLimits();
    void ShowSizes(double width, double height);
    ReferencePicture& CurrentReference();

    std::vector<std::unique_ptr<ReferencePicture>> m_refs;
    int32_t m_shownUnit = kExportInch;
    int32_t m_shownDpi = 300;
    bool m_modified = false;
    // While the sizes are not typed, the exact size in inches (the text shows it rounded): the
    // export then takes its pixels from these, not from the two-decimal text.
    std::optional<std::pair<double, double>> m_exactInches;
};

class CDlgExport : public QDialog {
    Q_OBJECT
public:
    // referenceFolder: the publish page's (empty: the program's "Reference" folder).
    CDlgExport(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent = nullptr,
               const std::string& referenceFolder = {});

    QTabWidget* Tabs() const { return m_tabs; }
    CPropExportWeb* WebPage() const { return m_web; }
    CPropExportPrint* PrintPage() const { return m_print; }
    QPushButton* ExportButton() const { return m_export; }
    // Export (1195): asks for a file name and exports the current page's choice; the dialog stays
    // open. True when a file was written.
    bool OnExport();

private:
    QTabWidget* m_tabs;
    CPropExportWeb* m_web;
    CPropExportPrint* m_print;
    QPushButton* m_export;
};

class CSendMailDlg : public QDialog {
    Q_OBJECT
public:
    CSendMailDlg(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent = nullptr);

    CPropExportWeb* Page() const { return m_page; }
    QPushButton* SendButton() const { return m_send; }
    // Send (1195): exports into a fresh temporary folder and hands the file to the mail program;
    // false when the export failed (nothing started). The outcome of the program is reported when
    // it ends.
    bool OnSend();
    // The folders of the attachments sent so far; kept until the program ends, since the mail
    // program reads the file after its helper has returned.
    static size_t KeptAttachmentFolders();

private:
    CPropExportWeb* m_page;
    QPushButton* m_send;
};

// The mail program's outcome as the user is told: nothing for a clean exit, else the message.
std::optional<std::string> MailOutcomeMessage(const CUiServices::ProcessOutcome& outcome);
