/*
 * Shows the two pages that choose format, size and quality of an exported picture, and the dialogs
 * that act on them. A page reads its last choices from the profile when built, keeps its controls
 * and the preview in step, and writes the choices back when destroyed. CDlgExport takes an
 * ExportRequest from the page on the current tab, CSendMailDlg from its one web page, and both
 * hand it to the document's ExportImage. The publish page also keeps a scale for each reference
 * picture and stores the scales in the document on destruction. Constructors set values first and
 * connect signals afterwards, so they call the handlers they need themselves.
 */
#include "export/ui/exportpages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/document/document.h"
#include "app/document/exportimage.h"
#include "app/base/strings.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/uistrings.h"
#include "timeline/docsettings.h"
#include "export/refpicture.h"
#include "export/sendmail.h"
#include "export/ui/exportpreviewwnd.h"
#include "app/base/ui/numberedit.h"
#include "platform/profile.h"
#include "platform/ui/uiutils.h"

namespace {

// Web format indices and publish format indices.
constexpr int kWebPng = 0;
// These numbers are compared both with the index of the format combo and with the code
// PublishFormatCode gives, so the two numberings must agree on them.
constexpr int kPublishPng = 0;
constexpr int kPublishJpeg = 2;

// Holds the temporary folders of mailed pictures until the program ends. A QTemporaryDir deletes
// its folder when destroyed, and the mail program may still need the attachment after the dialog
// is gone.
std::vector<std::unique_ptr<QTemporaryDir>>& AttachmentFolders() {
    static std::vector<std::unique_ptr<QTemporaryDir>> folders;
    return folders;
}

// Two places always, so 2 is shown as "2.00". Fields filled this way hold a rounded size, which is
// why the publish page keeps the exact one beside them.
QString TwoDecimals(double v) { return QString::number(RoundTwoDecimals(v), 'f', 2); }

// Null when no document is open or it has no settings; the caller has to check.
DocSettings* CurrentSettings() {
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    return doc ? doc->GetSettings() : nullptr;
}

}  // namespace

// ---- the shared controls ----

CExportPageBase::CExportPageBase(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent)
    : QWidget(parent), m_canvasWidth(canvasWidth), m_canvasHeight(canvasHeight), m_width(new CNumberEdit(this)),
      m_height(new CNumberEdit(this)), m_widthUpDown(new CUpDown(this)), m_heightUpDown(new CUpDown(this)),
      m_units(new QComboBox(this)), m_format(new QComboBox(this)), m_qualityLabel(new QLabel(Str(kStrQuality), this)),
      m_quality(new CNumberEdit(this)), m_qualityUpDown(new CUpDown(this)), m_resolution(new QComboBox(this)),
      m_transparent(new QCheckBox(Str(kStrTransparent), this)), m_preview(new CExportPreviewWnd(this)) {
    // Both pages give their controls these same names, so inside CDlgExport a search by object
    // name must start from the wanted page.
    m_width->setObjectName(QStringLiteral("1001"));
    m_height->setObjectName(QStringLiteral("1002"));
    m_widthUpDown->setObjectName(QStringLiteral("5234"));
    m_heightUpDown->setObjectName(QStringLiteral("5235"));
    m_units->setObjectName(QStringLiteral("1184"));
    m_format->setObjectName(QStringLiteral("1185"));
    m_resolution->setObjectName(QStringLiteral("1187"));
    m_quality->setObjectName(QStringLiteral("1189"));
    m_qualityUpDown->setObjectName(QStringLiteral("1039"));
    m_qualityLabel->setObjectName(QStringLiteral("1193"));
    m_transparent->setObjectName(QStringLiteral("1038"));
    m_quality->SetIntRange(kMinJpegQuality, kMaxJpegQuality, 90, false, true);
    // A step is added to the number in the field and held within the JPEG range, so stepping up at
    // the maximum leaves it there.
    connect(m_qualityUpDown, &CUpDown::stepped, this, [this](int direction) {
        const int32_t q = std::clamp(m_quality->GetInt() + direction, kMinJpegQuality, kMaxJpegQuality);
        m_quality->SetText(QString::number(q));
    });
    m_preview->setFixedSize(280, 240);
}

// Turns quality and transparency on or off for a format and keeps their values over formats that
// lack them. With quality 80, a change to PNG remembers 80 and shows a disabled 100; changing back
// shows 80 again. If the setting stays in use, the remembered value replaces the one in the
// control, so call this on a change of format, not to refresh.
void CExportPageBase::ApplyFormatState(bool usesQuality, bool usesTransparency) {
    // The flags still describe the former format here. A value is saved only as it goes out of
    // use, before the lines below overwrite the control.
    if (m_qualityShown && !usesQuality) m_rememberedQuality = m_quality->GetInt();
    if (m_transparencyShown && !usesTransparency) m_rememberedTransparent = m_transparent->isChecked();
    m_quality->SetText(QString::number(usesQuality ? m_rememberedQuality : 100));
    for (QWidget* w : {static_cast<QWidget*>(m_qualityLabel), static_cast<QWidget*>(m_quality),
                       static_cast<QWidget*>(m_qualityUpDown)})
        w->setEnabled(usesQuality);
    m_transparent->setChecked(usesTransparency && m_rememberedTransparent);
    m_transparent->setEnabled(usesTransparency);
    // The flags must change after the saving above and before the preview update, which reads
    // m_transparencyShown.
    m_qualityShown = usesQuality;
    m_transparencyShown = usesTransparency;
    // setChecked does not emit clicked, the signal the pages listen to, so the preview has to be
    // told here.
    UpdatePreviewTransparency();
}

// Renders again only when SetTransparency returns true. The check box counts only while the format
// supports transparency.
void CExportPageBase::UpdatePreviewTransparency() {
    if (m_preview->SetTransparency(m_transparencyShown && m_transparent->isChecked(), true))
        m_preview->RenderPreview(true);
}

// ---- For Web ----

CPropExportWeb::CPropExportWeb(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent)
    : CExportPageBase(canvasWidth, canvasHeight, parent), m_ranges(ComputeWebSizeRanges(canvasWidth, canvasHeight)) {
    // CDlgExport uses this title as the label of the tab.
    setWindowTitle(Str(kStrForWeb));
    setObjectName(QStringLiteral("PropExportWeb"));
    m_units->addItem(Str(kStrPixel));
    FillComboFromString(m_format, Str(kStrWebFormats));
    // One pixel of the picture for each of the canvas: the resolution the file records.
    m_resolution->addItem(QString::number(kCanvasDpi));
    // Units and resolution have a single entry on this page, so they are shown but cannot be
    // changed.
    m_units->setEnabled(false);
    m_resolution->setEnabled(false);

    ExportWebSettings settings;
    settings.Read(GetProfile());
    m_format->setCurrentIndex(settings.format);
    // The remembered values must be set before ApplyFormatState below, which fills the controls
    // from them.
    m_rememberedQuality = settings.quality;
    m_rememberedTransparent = settings.transparent != 0;

    m_width->SetIntRange(m_ranges.width.low, m_ranges.width.high, canvasWidth, false, true);
    m_height->SetIntRange(m_ranges.height.low, m_ranges.height.high, canvasHeight, false, true);
    m_width->SetText(QString::number(canvasWidth));
    m_height->SetText(QString::number(canvasHeight));

    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](int label, QWidget* field, QWidget* extra) {
        grid->addWidget(new QLabel(Str(label), this), row, 0);
        grid->addWidget(field, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow(kStrWidthLabel, m_width, m_widthUpDown);
    addRow(kStrHeightLabel, m_height, m_heightUpDown);
    addRow(kStrUnits, m_units, nullptr);
    addRow(kStrFormat, m_format, nullptr);
    // Added by hand because addRow makes a new label, while ApplyFormatState has to enable and
    // disable this one.
    grid->addWidget(m_qualityLabel, row, 0);
    grid->addWidget(m_quality, row, 1);
    grid->addWidget(m_qualityUpDown, row++, 2);
    addRow(kStrResolution, m_resolution, nullptr);
    grid->addWidget(m_transparent, row++, 0, 1, 3);
    // The empty row after the last takes the spare height and keeps the controls together at the
    // top.
    grid->setRowStretch(row, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_preview, 0, Qt::AlignTop);

    // Connected only now, so that filling the fields and combos above does not run the handlers.
    connect(m_width, &CSmartEdit::committed, this, &CPropExportWeb::OnWidthCommitted);
    connect(m_height, &CSmartEdit::committed, this, &CPropExportWeb::OnHeightCommitted);
    connect(m_widthUpDown, &CUpDown::stepped, this, [this](int d) { OnStep(true, d); });
    connect(m_heightUpDown, &CUpDown::stepped, this, [this](int d) { OnStep(false, d); });
    connect(m_format, &QComboBox::currentIndexChanged, this, &CPropExportWeb::OnFormatChanged);
    connect(m_transparent, &QCheckBox::clicked, this, [this] { UpdatePreviewTransparency(); });

    m_preview->SetOutputSize(canvasWidth, canvasHeight);
    // The same value ApplyFormatState works out next from these settings, so the preview has it
    // before the first rendering.
    m_preview->SetTransparency(settings.format == kWebPng && settings.transparent != 0, true);
    ApplyFormatState(settings.format != kWebPng, settings.format == kWebPng);
    m_preview->RenderPreview(false);
}

// Saves the choices however the dialog was closed; the child controls still exist at this point.
// Values out of use come from the remembered ones, since a disabled quality field shows 100 and a
// disabled check box is clear.
CPropExportWeb::~CPropExportWeb() {
    ExportWebSettings s;
    s.format = m_format->currentIndex() == kWebPng ? 0 : 1;
    s.quality = m_qualityShown ? m_quality->GetInt() : m_rememberedQuality;
    s.transparent = (m_transparencyShown ? m_transparent->isChecked() : m_rememberedTransparent) ? 1 : 0;
    s.Write(GetProfile());
}

CExportPageBase::ExportRequest CPropExportWeb::Request() const {
    ExportRequest r;
    r.format = WebFormatCode(m_format->currentIndex());
    // One number with two meanings: 0 or 1 for transparency with format code 0, otherwise the JPEG
    // quality. The dialogs pass it to ExportImage twice, as a flag (not 0) and as the number.
    r.option = r.format == 0 ? (m_transparent->isChecked() ? 1 : 0) : m_quality->GetInt();
    r.width = m_width->GetInt();
    r.height = m_height->GetInt();
    r.dpi = kCanvasDpi;  // a picture sized in pixels: one pixel of the canvas each
    return r;
}

// The committed side leads and the other follows the canvas's proportions: on a 400 by 300 canvas
// a width of 200 gives a height of 150.
void CPropExportWeb::OnWidthCommitted() {
    m_height->SetText(QString::number(FollowAspect(m_width->GetInt(), m_canvasWidth, m_canvasHeight)));
}

void CPropExportWeb::OnHeightCommitted() {
    m_width->SetText(QString::number(FollowAspect(m_height->GetInt(), m_canvasHeight, m_canvasWidth)));
}

// Moves one side by one pixel; only the sign of direction counts. The committed handler is called
// directly so that the other side follows.
void CPropExportWeb::OnStep(bool width, int direction) {
    CNumberEdit* edit = width ? m_width : m_height;
    const ExportIntRange& range = width ? m_ranges.width : m_ranges.height;
    const int32_t v = std::clamp(edit->GetInt() + (direction > 0 ? 1 : -1), range.low, range.high);
    edit->SetText(QString::number(v));
    if (width)
        OnWidthCommitted();
    else
        OnHeightCommitted();
}

void CPropExportWeb::OnFormatChanged() {
    const bool png = m_format->currentIndex() == kWebPng;
    ApplyFormatState(!png, png);
}

// ---- For Publish ----

CPropExportPrint::CPropExportPrint(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent,
                                   const std::string& referenceFolder)
    : CExportPageBase(canvasWidth, canvasHeight, parent) {
    setWindowTitle(Str(kStrForPublish));
    setObjectName(QStringLiteral("PropExportPrint"));
    m_reference = new QComboBox(this);
    m_reference->setObjectName(QStringLiteral("1188"));
    m_referenceLabel = new QLabel(Str(kStrReference), this);
    FillComboFromString(m_units, Str(kStrInchCm));
    FillComboFromString(m_format, Str(kStrPublishFormats));
    // PublishDpi and the stored settings work with the index of an entry, not its text, so the
    // order of these entries matters.
    FillComboFromString(m_resolution, QStringLiteral("150\n300\n600"));

    ExportPrintSettings settings;
    settings.Read(GetProfile());
    m_units->setCurrentIndex(settings.unit);
    m_format->setCurrentIndex(settings.format);
    m_rememberedQuality = settings.quality;
    m_rememberedTransparent = settings.transparent != 0;
    m_resolution->setCurrentIndex(settings.resolution);
    // The unit the numbers in the fields are written in. OnUnitChanged needs it because the combo
    // already holds the new unit by then.
    m_shownUnit = settings.unit;
    m_shownDpi = PublishDpi(settings.resolution);

    // Reads unit and resolution back from the combos, so it has to follow their setCurrentIndex
    // calls.
    SetLimits();
    ShowSizes(CanvasSideInUnit(canvasWidth, m_shownDpi, m_shownUnit),
              CanvasSideInUnit(canvasHeight, m_shownDpi, m_shownUnit));

    // Entry 0 is "None"; then every reference file that reads.
    m_refs.push_back(std::make_unique<ReferencePicture>());
    m_refs.back()->name = Str(kStrNone).toStdString();
    m_reference->addItem(Str(kStrNone));
    DocSettings* doc = CurrentSettings();
    const std::string folder = referenceFolder.empty() ? ReferenceFolder() : referenceFolder;
    // Combo entries and m_refs grow in step, because CurrentReference uses the combo's index to
    // look into m_refs.
    for (auto& ref : ListReferencePictures(folder, doc ? &doc->properties : nullptr)) {
        m_reference->addItem(QString::fromStdString(ref->name));
        m_refs.push_back(std::move(ref));
    }
    // Clamped only after the list is filled: the stored index may lie past its end when there are
    // fewer reference files than last time.
    m_reference->setCurrentIndex(ClampReferenceIndex(settings.reference, m_reference->count()));

    auto* grid = new QGridLayout;
    int row = 0;
    // Takes a ready label, unlike the web page's addRow, since the quality and reference labels
    // are members.
    auto addRow = [&](QWidget* label, QWidget* field, QWidget* extra) {
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    addRow(new QLabel(Str(kStrWidthLabel), this), m_width, m_widthUpDown);
    addRow(new QLabel(Str(kStrHeightLabel), this), m_height, m_heightUpDown);
    addRow(new QLabel(Str(kStrUnits), this), m_units, nullptr);
    addRow(new QLabel(Str(kStrFormat), this), m_format, nullptr);
    addRow(m_qualityLabel, m_quality, m_qualityUpDown);
    addRow(new QLabel(Str(kStrResolution), this), m_resolution, nullptr);
    addRow(m_referenceLabel, m_reference, nullptr);
    grid->addWidget(m_transparent, row++, 0, 1, 3);
    grid->setRowStretch(row, 1);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_preview, 0, Qt::AlignTop);

    connect(m_width, &CSmartEdit::committed, this, [this] { OnSizeCommitted(true); });
    connect(m_height, &CSmartEdit::committed, this, [this] { OnSizeCommitted(false); });
    connect(m_widthUpDown, &CUpDown::stepped, this, [this](int d) { OnStep(true, d); });
    connect(m_heightUpDown, &CUpDown::stepped, this, [this](int d) { OnStep(false, d); });
    connect(m_units, &QComboBox::currentIndexChanged, this, &CPropExportPrint::OnUnitChanged);
    connect(m_resolution, &QComboBox::currentIndexChanged, this, &CPropExportPrint::OnResolutionChanged);
    connect(m_format, &QComboBox::currentIndexChanged, this, &CPropExportPrint::OnFormatChanged);
    connect(m_reference, &QComboBox::currentIndexChanged, this, &CPropExportPrint::OnReferenceChanged);
    connect(m_transparent, &QCheckBox::clicked, this, [this] { UpdatePreviewTransparency(); });

    // This page gives the preview millimetres: 300 pixels at 150 dpi are 2 inches, or 50.8 mm.
    m_preview->SetOutputSize(double(canvasWidth) / m_shownDpi * 25.4, double(canvasHeight) / m_shownDpi * 25.4);
    m_preview->SetTransparency(settings.format == kPublishPng && settings.transparent != 0, true);
    const int f = m_format->currentIndex();
    ApplyFormatState(f == kPublishJpeg, f == kPublishPng);
    // The combo's index was set before its signal was connected, so the handler is called here. It
    // replaces the sizes shown above with those from the reference's scale and renders the
    // preview.
    OnReferenceChanged();
}

CPropExportPrint::~CPropExportPrint() {
    ExportPrintSettings s;
    s.unit = m_units->currentIndex();
    s.format = m_format->currentIndex();
    s.quality = m_qualityShown ? m_quality->GetInt() : m_rememberedQuality;
    s.resolution = m_resolution->currentIndex();
    s.transparent = (m_transparencyShown ? m_transparent->isChecked() : m_rememberedTransparent) ? 1 : 0;
    s.reference = m_reference->currentIndex();
    s.Write(GetProfile());
    // The scales settled for the pictures travel with the document ("None" is no picture).
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    // m_modified is set by a committed size, so merely looking through the references leaves the
    // document alone. A size above 1 means there is a picture besides "None".
    if (m_modified && doc != nullptr && doc->GetSettings() != nullptr && m_refs.size() > 1) {
        // Moves the pictures out and leaves null pointers in m_refs, which is possible only
        // because the page is being destroyed.
        std::vector<std::unique_ptr<ReferencePicture>> pictures(std::make_move_iterator(m_refs.begin() + 1),
                                                                std::make_move_iterator(m_refs.end()));
        if (StoreReferenceScales(pictures, doc->GetSettings()->properties)) doc->SetModifiedFlag(true);
    }
}

int32_t CPropExportPrint::Dpi() const { return PublishDpi(m_resolution->currentIndex()); }

// Any index other than centimetres, including -1 for no selection, counts as inches.
int32_t CPropExportPrint::Unit() const { return m_units->currentIndex() == kExportCm ? kExportCm : kExportInch; }

PublishLimits CPropExportPrint::Limits() const {
    return ComputePublishLimits(m_canvasWidth, m_canvasHeight, Dpi(), Unit());
}

void CPropExportPrint::SetLimits() {
    const PublishLimits l = Limits();
    m_width->SetDoubleRange(2, l.width.low, l.width.high, 1.0, false, true);
    m_height->SetDoubleRange(2, l.height.low, l.height.high, 1.0, false, true);
}

// Changes the two fields only; the scale, m_exactInches and the preview are left to the caller.
void CPropExportPrint::ShowSizes(double width, double height) {
    m_width->SetText(TwoDecimals(width));
    m_height->SetText(TwoDecimals(height));
}

// Falls back to entry 0, "None", for an index outside the list, so m_refs must not be empty.
// Callers write the scale through the returned reference.
ReferencePicture& CPropExportPrint::CurrentReference() {
    const int i = m_reference->currentIndex();
    return *m_refs[static_cast<size_t>(i >= 0 && size_t(i) < m_refs.size() ? i : 0)];
}

CExportPageBase::ExportRequest CPropExportPrint::Request() const {
    ExportRequest r;
    r.format = PublishFormatCode(m_format->currentIndex());
    r.option = r.format == kPublishPng ? (m_transparent->isChecked() ? 1 : 0)
                                       : (r.format == kPublishJpeg ? m_quality->GetInt() : 0);
    const int32_t dpi = Dpi();
    r.dpi = dpi;
    // While the size comes from a reference's scale, pixels are counted from the exact inches and
    // not from the rounded fields. A 550 pixel canvas at 300 dpi is 1.8333 inches: the field shows
    // 1.83, which would give 549 pixels instead of 550.
    if (m_exactInches) {
        r.width = PublishPixels(m_exactInches->first, dpi, kExportInch);
        r.height = PublishPixels(m_exactInches->second, dpi, kExportInch);
    } else {
        r.width = PublishPixels(m_width->GetDouble(), dpi, Unit());
        r.height = PublishPixels(m_height->GetDouble(), dpi, Unit());
    }
    return r;
}

// Settles a size given by the user: the other side follows the canvas's proportions, and the
// result becomes the scale of the current reference. The early return guards the divisions by the
// canvas's sides.
void CPropExportPrint::OnSizeCommitted(bool width) {
    if (m_canvasWidth <= 0 || m_canvasHeight <= 0) return;
    double w = m_width->GetDouble(), h = m_height->GetDouble();
    if (width)
        h = w * m_canvasHeight / m_canvasWidth;
    else
        w = h * m_canvasWidth / m_canvasHeight;
    (width ? m_height : m_width)->SetText(TwoDecimals(width ? h : w));
    // Factor from the shown unit to centimetres, the reverse direction of k in OnReferenceChanged.
    const double k = Unit() == kExportCm ? 1.0 : 2.54;
    const double wCm = w * k, hCm = h * k;
    // The scale is in inches per canvas pixel. A 400 pixel canvas set to 4 inches gives 10.16 /
    // (400 * 2.54) = 0.01.
    CurrentReference().scale = wCm / (m_canvasWidth * 2.54);
    m_preview->SetOutputSize(wCm * 10, hCm * 10);
    m_preview->RenderPreview(true);
    m_modified = true;
    // From here on Request reads the fields, as the size no longer comes from the stored scale.
    m_exactInches.reset();
}

void CPropExportPrint::OnStep(bool width, int direction) {
    CNumberEdit* edit = width ? m_width : m_height;
    const PublishLimits l = Limits();
    // r refers into l, so the limits have to stay in a local variable while it is used.
    const ExportDoubleRange& r = width ? l.width : l.height;
    const double v = std::clamp(edit->GetDouble() + (direction > 0 ? l.step : -l.step), r.low, r.high);
    edit->SetText(TwoDecimals(v));
    OnSizeCommitted(width);
}

// Only the notation changes: 2.54 cm becomes 1.00 inch. The scale, the preview and m_exactInches
// describe the physical size and stay as they are.
void CPropExportPrint::OnUnitChanged() {
    const int32_t unit = Unit();
    const double w = ConvertUnit(m_width->GetDouble(), m_shownUnit, unit);
    const double h = ConvertUnit(m_height->GetDouble(), m_shownUnit, unit);
    // Must come after both conversions, which still need the old unit.
    m_shownUnit = unit;
    SetLimits();
    ShowSizes(w, h);
}

// Keeps the physical size, so the pixel count follows the resolution: 2 inches are 300 pixels at
// 150 dpi and 600 at 300. Only a size above the new upper limits is settled again, led by the
// width.
void CPropExportPrint::OnResolutionChanged() {
    m_shownDpi = Dpi();
    SetLimits();
    const PublishLimits l = Limits();
    if (m_width->GetDouble() > l.width.high || m_height->GetDouble() > l.height.high) {
        m_width->UpdateTextSilently();
        m_height->UpdateTextSilently();
        OnSizeCommitted(true);
    }
}

void CPropExportPrint::OnFormatChanged() {
    const int f = m_format->currentIndex();
    ApplyFormatState(f == kPublishJpeg, f == kPublishPng);
}

// Shows the size belonging to the chosen reference. A scale of 0 means none is settled yet; the
// one worked out here is kept in the entry, so coming back to it shows the same size again.
void CPropExportPrint::OnReferenceChanged() {
    ReferencePicture& ref = CurrentReference();
    const bool hasPicture = ref.picture.width > 0 && ref.picture.height > 0;
    if (!hasPicture) {
        m_preview->SetReferencePicture(nullptr, 0, 0, 0.5, 0.5);
        // Without a picture one canvas pixel becomes one dot at the current resolution. Later
        // changes of resolution do not alter this scale once it is set.
        if (ref.scale == 0) ref.scale = 1.0 / Dpi();
    } else {
        const ReferencePoint centre = ReferencePlacementCentre(ref);
        m_preview->SetReferencePicture(&ref, ref.objectWidth, ref.objectHeight, centre.x, centre.y);
        if (ref.scale == 0) ref.scale = ReferenceFittingScale(ref, m_canvasWidth, m_canvasHeight);
    }
    const double wIn = m_canvasWidth * ref.scale, hIn = m_canvasHeight * ref.scale;
    const double k = Unit() == kExportCm ? 2.54 : 1.0;
    ShowSizes(wIn * k, hIn * k);
    // Kept unrounded for Request until a size is committed.
    m_exactInches = std::make_pair(wIn, hIn);
    m_preview->SetOutputSize(wIn * 25.4, hIn * 25.4);
    // The returned value is not needed, since the preview is rendered next in any case.
    m_preview->SetTransparency(m_transparencyShown && m_transparent->isChecked(), true);
    m_preview->RenderPreview(true);
}

// ---- the dialogs ----

namespace {

// The caller creates the action button and connects it. The close button rejects the dialog; the
// row gets its owner when the caller adds it to a layout.
QHBoxLayout* ButtonRow(QDialog* dialog, QPushButton* action, int closeText) {
    auto* close = new QPushButton(Str(closeText), dialog);
    close->setObjectName(QStringLiteral("2"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(action);
    row->addWidget(close);
    return row;
}

// Adds the format's extension when the chosen name has none.
std::string WithExtension(const std::string& path, int32_t format) {
    // "logo" gets the extension of the format, while a name with any suffix is kept, even that of
    // another format. The format written is passed to ExportImage separately and does not depend
    // on the name.
    const QFileInfo info(QString::fromStdString(path));
    if (!info.suffix().isEmpty()) return path;
    return path + "." + ExportFileTypeOf(format).extension;
}

}  // namespace

CDlgExport::CDlgExport(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent, const std::string& referenceFolder)
    : QDialog(parent), m_tabs(new QTabWidget(this)), m_web(new CPropExportWeb(canvasWidth, canvasHeight)),
      m_print(new CPropExportPrint(canvasWidth, canvasHeight, nullptr, referenceFolder)), m_export(new QPushButton(Str(kStrExport), this)) {
    setWindowTitle(Str(kStrExportLogo));
    setObjectName(QStringLiteral("DlgExport"));
    m_tabs->setObjectName(QStringLiteral("1194"));
    // The pages are created without a parent; addTab gives them to the tab widget, which then owns
    // them.
    m_tabs->addTab(m_web, m_web->windowTitle());
    m_tabs->addTab(m_print, m_print->windowTitle());
    m_tabs->setCurrentIndex(0);
    m_export->setObjectName(QStringLiteral("1195"));
    // With autoDefault off, QDialog does not choose this button as the one Enter presses from
    // another control.
    m_export->setAutoDefault(false);
    connect(m_export, &QPushButton::clicked, this, [this] { OnExport(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(ButtonRow(this, m_export, kStrClose));
}

// False when there is no document, the file dialog is cancelled or the export fails. The dialog
// stays open in each case, also after success.
bool CDlgExport::OnExport() {
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    if (doc == nullptr) return false;
    const CExportPageBase* page = m_tabs->currentIndex() == 0 ? static_cast<CExportPageBase*>(m_web) : m_print;
    // Taken before the file dialog opens, as the filter and the proposed name depend on the
    // format.
    const CExportPageBase::ExportRequest r = page->Request();
    const std::string chosen =
        GetUiServices().GetSaveFileName(LoadString(kStrExportImage), ExportFileTypeOf(r.format).filter,
                                        ProposedExportName(doc->ProposedName(), r.format));
    if (chosen.empty()) return false;
    return doc->ExportImage(WithExtension(chosen, r.format), r.format, r.width, r.height, r.option != 0, r.option,
                            r.dpi);
}

// Uses the same page class as the web tab of CDlgExport, so the two dialogs share their stored
// choices.
CSendMailDlg::CSendMailDlg(int32_t canvasWidth, int32_t canvasHeight, QWidget* parent)
    : QDialog(parent), m_page(new CPropExportWeb(canvasWidth, canvasHeight, this)),
      m_send(new QPushButton(Str(kStrSend), this)) {
    setWindowTitle(Str(kStrSendAsEmail));
    setObjectName(QStringLiteral("SendMailDlg"));
    m_send->setObjectName(QStringLiteral("1195"));
    m_send->setAutoDefault(false);
    connect(m_send, &QPushButton::clicked, this, [this] { OnSend(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    layout->addLayout(ButtonRow(this, m_send, kStrClose));
}

size_t CSendMailDlg::KeptAttachmentFolders() { return AttachmentFolders().size(); }

// Exports the picture to a temporary folder of its own and starts the mail program with it
// attached. True means the program was asked to run, not that a mail was sent; later trouble is
// reported by the callback.
bool CSendMailDlg::OnSend() {
    CPlindoriaDoc* doc = CPlindoriaDoc::GetDocument();
    if (doc == nullptr) return false;
    const CExportPageBase::ExportRequest r = m_page->Request();
    const std::string name = MailAttachmentName(doc->GetTitle(), r.format);
    auto folder = std::make_unique<QTemporaryDir>();
    // Without a valid folder the bare name serves only for the message below.
    const std::string path =
        folder->isValid() ? QDir(folder->path()).filePath(QString::fromStdString(name)).toStdString() : name;
    if (!folder->isValid()) {
        ShowMessageBox(MB_OK | MB_ICONWARNING,
                       QString::fromStdString(FormatOneArgument(Str(kStrSaveFailed).toStdString(), path)));
        return false;
    }
    // ExportImage reports its own failure.
    if (!doc->ExportImage(path, r.format, r.width, r.height, r.option != 0, r.option, r.dpi)) return false;
    // Until here the folder belongs to this call, so a failed export deletes it on return. It is
    // handed over before the mail program is started, which needs the file.
    AttachmentFolders().push_back(std::move(folder));
    // The callback captures nothing of the dialog, so it does not matter whether the dialog still
    // exists when it runs.
    GetUiServices().RunProcess(kMailProgram, MailArguments(MailSubject(name), MailBody(), path),
                               [](const CUiServices::ProcessOutcome& outcome) {
                                   if (auto message = MailOutcomeMessage(outcome))
                                       ShowMessageBox(MB_OK | MB_ICONWARNING, QString::fromStdString(*message));
                               });
    return true;
}

// Gives the message for a failed run, or nullopt when there is nothing to tell. The start is
// checked first, since an exit code has a meaning only for a program that ran.
std::optional<std::string> MailOutcomeMessage(const CUiServices::ProcessOutcome& outcome) {
    if (!outcome.started) return Str(kStrMailNotStarted).toStdString();
    if (outcome.crashed || outcome.exitCode != 0)
        return FormatOneArgument(Str(kStrMailFailed).toStdString(), std::to_string(outcome.exitCode));
    return std::nullopt;
}
