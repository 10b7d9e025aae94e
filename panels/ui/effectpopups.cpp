/*
 * Runs the effect pop-ups: a grid of preset cells with a folding value panel, previewing on the
 * selected object. CEffectsPopDialog drives showing, hovering, clicking, editing and closing;
 * m_pending holds the undoable preview, m_applied the cell to write again at commit, and m_changed
 * tells whether there is anything to commit. Filter and reflection pop-ups write the key's filter
 * directly and cover the change with one property command. Style pop-ups keep each preview as a
 * command group, undo it before building the next and build a fresh group for the commit. The
 * preview flag on the editor must be off before DoCommand.
 */
#include "panels/ui/effectpopups.h"

#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/base/ui/panecolors.h"
#include "app/base/ui/uistrings.h"
#include "canvas/formatpainter.h"
#include "canvas/tool.h"
#include "editor/editorlock.h"
#include "editor/filtercmds.h"
#include "editor/shapeeditor.h"
#include "geometry/styles.h"
#include "panels/colorapply.h"
#include "panels/ui/effectpictures.h"
#include "panels/ui/gradientcustomdlg.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"
#include "timeline/charkey.h"
#include "timeline/filterentry.h"

namespace {

constexpr int kBorder = 2;
constexpr int kPanelWidth = 150;
constexpr int kSeparatorWidth = 9;

QColor FromColorRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

uint32_t PaneColor0()
{
    return CPaneColors::GetInstance().GetColor(0);
}

// Takes the first item of the selection and ignores the others. Null comes back without an editor,
// with an empty selection or when that item is not a key; the pop-up then opens but previews
// nothing.
kepCharacterKey* SelectedKey()
{
    TShapeEditor* ed = ToolEditor();
    if (ed == nullptr) return nullptr;
    kepCharacterList& selection = ed->GetSelection();
    if (selection.size() == 0) return nullptr;
    const kepCharacter* c = selection[0];
    if (c == nullptr || c->kind != kepCharacter::kKey) return nullptr;
    return c->key;
}

// right and bottom are exclusive. The top and left lines stop one pixel short, so the top-right
// and bottom-left corners take the second colour. An empty rectangle draws nothing, which covers a
// grid that has no custom cell and so no frame line.
void Draw3dRect(QPainter& p, const RECT& r, uint32_t topLeft, uint32_t bottomRight)
{
    if (r.right <= r.left || r.bottom <= r.top) return;
    p.fillRect(QRect(r.left, r.top, r.right - r.left - 1, 1), FromColorRef(topLeft));
    p.fillRect(QRect(r.left, r.top, 1, r.bottom - r.top - 1), FromColorRef(topLeft));
    p.fillRect(QRect(r.right - 1, r.top, 1, r.bottom - r.top), FromColorRef(bottomRight));
    p.fillRect(QRect(r.left, r.bottom - 1, r.right - r.left, 1), FromColorRef(bottomRight));
}

// Lets the grid cells draw through a QPainter. It holds a reference, so it must not outlive the
// painter in paintEvent.
class QtCellPainter : public CGridPainter {
public:
    explicit QtCellPainter(QPainter& p) : m_p(p) {}
    void FillRect(const RECT& r, uint32_t c) override { m_p.fillRect(ToQRect(r), FromColorRef(c)); }
    QPainter& m_p;
};

std::unique_ptr<kepFillStyle> SolidFill(uint32_t packed)
{
    auto fill = std::make_unique<kepFillStyle>(kepFillSolid);
    fill->color = kepColor(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
    return fill;
}

// The width is clamped before it becomes unsigned, as -1 would otherwise turn into a huge line. 3
// pixels give 60 twips. The colour is set on both the line and its fill.
std::unique_ptr<kepLineStyle> SolidLine(int widthPixels, uint32_t packed)
{
    const kepColor c(uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24));
    auto line = std::make_unique<kepLineStyle>(uint32_t(std::max(widthPixels, 0)) * 20u, c);
    line->fill = SolidFill(packed);
    return line;
}

// Reverses the byte order used by SolidFill: red 1, green 2, blue 3, alpha 0 give 0x00030201.
uint32_t PackKepColor(const kepColor& c)
{
    return uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16 | uint32_t(c.alpha) << 24;
}

}  // namespace

// ---- colour button ------------------------------------------------------------------------------

CEffectColorButton::CEffectColorButton(QWidget* parent) : CFlatColorButton(parent) {}

// The button keeps colour and alpha apart, so 0xFF40C8FF is split into 0x40C8FF and alpha 255;
// Packed joins them again.
void CEffectColorButton::SetPacked(uint32_t colour)
{
    SetColor(colour & 0xFFFFFF, int32_t(colour >> 24));
}

uint32_t CEffectColorButton::Packed() const
{
    return (GetColor() & 0xFFFFFF) | uint32_t(GetAlpha() & 0xFF) << 24;
}

// ---- the machinery -----------------------------------------------------------------------------

CEffectsPopDialog::CEffectsPopDialog(int templateId, int filterId, QWidget* parent)
    : CPopDialog(templateId, parent), m_filterId(filterId)
{
    // Hover previews need mouse moves while no button is held, which Qt sends only with tracking
    // on.
    setMouseTracking(true);
    // Qt no longer clears the widget before painting, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_separator = new CSeparator(this);
    m_separator->setProperty("controlId", 1203);
    m_separator->SetExpanded(true);
    connect(m_separator, &CSeparator::clicked, this, [this] { UpdateLayout(); });
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("EffectValuePanel"));
    m_panel->setProperty("controlId", 1000);
    QPalette pal = m_panel->palette();
    // This background shows once LayoutPopup turns on the panel's automatic fill.
    pal.setColor(QPalette::Window, FromColorRef(PaneColor0()));
    pal.setColor(QPalette::WindowText, FromColorRef(0x67452E));
    m_panel->setPalette(pal);
}

// A virtual call here reaches this class's CancelPreview, as the derived part is already gone.
// CStylePopDlg therefore undoes its own group in its destructor and leaves m_pending null for this
// one.
CEffectsPopDialog::~CEffectsPopDialog()
{
    // A pop-up destroyed while previewing puts the object back (closing always settles the
    // pending command; this covers a window torn down with the program).
    if (m_pending && ToolEditor() != nullptr) CancelPreview();
    if (m_previewSet && ToolEditor() != nullptr) ToolEditor()->SetPreviewRunning(false);
    m_target = nullptr;
    m_customCell = nullptr;
    // Plain pointers to cells that m_ownedCells is about to free, so they are dropped first.
    cells_.clear();
}

// m_ownedCells owns the cell, while the lists hold plain pointers to it; the move comes last
// because cell is read until then. The order of adding is the order in which Layout places the
// cells.
void CEffectsPopDialog::AddEffectCell(std::unique_ptr<EffectCell> cell)
{
    if (cell->IsCustom()) m_customCell = cell.get();
    AddCell(cell.get());
    m_cellList.push_back(cell.get());
    m_ownedCells.push_back(std::move(cell));
}

namespace {

// The value panel's rows: a label on the left (no control id), the control named after its kind
// and id and tagged with the id (ValueControl finds it by the tag).
void AddRowLabel(QWidget* panel, int rowY, const QString& label)
{
    auto* text = new QLabel(label, panel);
    // The id -1 is among those KeepsEnabled accepts, so labels are not greyed along with the
    // values.
    text->setProperty("controlId", -1);
    text->setGeometry(6, rowY + 2, 62, 18);
}

void TagValueControl(QWidget* control, const char* kind, int controlId)
{
    control->setObjectName(QLatin1String(kind) + QString::number(controlId));
    control->setProperty("controlId", controlId);
}

}  // namespace

// Each row is placed at m_panelY and moves it down. LayoutPopup takes the panel's height from
// m_panelY, so all rows must be added before it is called.
CNumberEdit* CEffectsPopDialog::AddNumber(int controlId, const QString& label, const EffectRange& range)
{
    AddRowLabel(m_panel, m_panelY, label);
    auto* edit = new CNumberEdit(m_panel);
    TagValueControl(edit, "edit", controlId);
    edit->SetIntRange(range.low, range.high, range.low, false, true);
    edit->setGeometry(70, m_panelY, 46, 20);
    auto* spin = new CStaticSpinButton(m_panel);
    // Offset by 10000 (1001 becomes 11001), so ValueControl(1001) finds the edit and not its spin
    // button, while EnableValueControls still greys both.
    spin->setProperty("controlId", controlId + 10000);
    spin->SetRange(range.low, range.high);
    spin->SetBuddy(edit);
    spin->SetPopupStyle(1);
    spin->setGeometry(118, m_panelY, 14, 20);
    // QLineEdit sends textChanged for setText as well as for typing. Code that fills the edits
    // must therefore set m_quiet, or its own writes would count as edits by the user.
    connect(edit, &QLineEdit::textChanged, this, [this] { OnValueEdited(); });
    m_panelY += 26;
    return edit;
}

QCheckBox* CEffectsPopDialog::AddCheck(int controlId, const QString& label)
{
    auto* box = new QCheckBox(label, m_panel);
    TagValueControl(box, "check", controlId);
    box->setGeometry(6, m_panelY, 130, 20);
    // clicked is not sent by setChecked, so filling the box from code does not reach
    // OnValueEdited.
    connect(box, &QCheckBox::clicked, this, [this] { OnValueEdited(); });
    m_panelY += 24;
    return box;
}

CEffectColorButton* CEffectsPopDialog::AddColor(int controlId, const QString& label)
{
    AddRowLabel(m_panel, m_panelY, label);
    auto* button = new CEffectColorButton(m_panel);
    TagValueControl(button, "color", controlId);
    button->SetOwnerPopup(this);
    button->setGeometry(70, m_panelY, 62, 22);
    // The button reports other codes too; just a change of colour counts as an edit.
    connect(button, &CFlatColorButton::notify, this, [this](int code) {
        if (code == FCN_COLORCHANGE) OnValueEdited();
    });
    m_panelY += 28;
    return button;
}

// Searches the panel's children at all depths and gives the first match, or null. A widget without
// the property reads as 0, so 0 cannot serve as a control id.
QWidget* CEffectsPopDialog::ValueControl(int controlId) const
{
    for (QWidget* w : m_panel->findChildren<QWidget*>())
        if (w->property("controlId").toInt() == controlId) return w;
    return nullptr;
}

void CEffectsPopDialog::SetNumber(int controlId, int value)
{
    if (auto* edit = qobject_cast<CNumberEdit*>(ValueControl(controlId))) edit->setText(QString::number(value));
}

// Gives 0 when the pop-up has no such control, which looks the same as a real 0. Callers ask just
// for rows their kind of pop-up has.
int CEffectsPopDialog::Number(int controlId) const
{
    auto* edit = qobject_cast<CNumberEdit*>(ValueControl(controlId));
    return edit != nullptr ? edit->GetInt() : 0;
}

bool CEffectsPopDialog::Checked(int controlId) const
{
    auto* box = qobject_cast<QCheckBox*>(ValueControl(controlId));
    return box != nullptr && box->checkState() == Qt::Checked;
}

void CEffectsPopDialog::SetChecked(int controlId, bool on)
{
    if (auto* box = qobject_cast<QCheckBox*>(ValueControl(controlId))) box->setChecked(on);
}

// The stretch of the left border that is left open towards the anchor: at the top, or at the
// bottom when the pop-up is flipped above it. With a height of 200 and an anchor of 22, a flipped
// strip starts at 178. It is cut to the pop-up's height.
QRect CEffectsPopDialog::AnchorStrip() const
{
    const int open = std::min(AnchorHeight(), height());
    if (open <= 0) return QRect();
    return QRect(0, IsFlippedAbove() ? height() - open : 0, kBorder, open);
}

QPoint CEffectsPopDialog::CellCentre(const EffectCell* cell) const
{
    return cell != nullptr ? ToQRect(cell->rect).center() : QPoint();
}

// A hook that has been set replaces the editor's redraw altogether.
void CEffectsPopDialog::RefreshCanvas()
{
    if (m_hooks.refreshCanvas) {
        m_hooks.refreshCanvas();
    } else if (TShapeEditor* ed = ToolEditor()) {
        ed->InvalidateView();
    }
}

// Brings the editor's preview flag in line with m_pending and is to be called after m_pending
// changes. m_previewSet remembers that this pop-up raised the flag, so it lowers no flag that it
// did not raise.
void CEffectsPopDialog::SyncPreviewFlag()
{
    TShapeEditor* ed = ToolEditor();
    if (ed == nullptr) return;
    const bool want = m_pending != nullptr;
    if (want && !m_previewSet) {
        ed->SetPreviewRunning(true);
        m_previewSet = true;
    } else if (!want && m_previewSet) {
        ed->SetPreviewRunning(false);
        m_previewSet = false;
    }
}

// Style pop-ups pass -1 as filter id and always get null here, which is why they have their own
// UpdateValueControls. index is set to -1 first, so it is defined on the early return as well.
kepFilterEntry* CEffectsPopDialog::GetCurrentFilter(int* index) const
{
    if (index != nullptr) *index = -1;
    if (m_target == nullptr || m_filterId < 0) return nullptr;
    return FindEffectFilter(m_target, m_filterId, index);
}

// Children without a control id are left alone; labels and the panel itself are spared by
// KeepsEnabled.
void CEffectsPopDialog::EnableValueControls(bool enable)
{
    for (QWidget* w : m_panel->findChildren<QWidget*>()) {
        const QVariant id = w->property("controlId");
        if (!id.isValid() || KeepsEnabled(id.toInt())) continue;
        w->setEnabled(enable);
    }
}

bool CEffectsPopDialog::KeepsEnabled(int controlId) const
{
    return controlId == -1 || controlId == 1000 || controlId == 1203;
}

EffectCell* CEffectsPopDialog::GetSelectedCell() const
{
    return GetSelectedEffectCell(m_cellList, m_customCell);
}

// The leading :: is needed, as this method's own name hides the free function. Just the cells
// which that function hands back are redrawn.
void CEffectsPopDialog::SelectCellForValues(const EffectCell* current)
{
    for (EffectCell* cell : ::SelectCellForValues(m_cellList, current)) RedrawCell(cell);
}

void CEffectsPopDialog::NotifyRefresh()
{
    m_refreshFlag = true;
    emit refreshRequested();
}

// ---- showing -----------------------------------------------------------------------------------

void CEffectsPopDialog::OnInitDialog()
{
    // The same object is shown again and again, so what the last showing left behind is cleared
    // here.
    m_changed = false;
    m_applied = nullptr;
    m_refreshFlag = false;
    SetBackgroundColor(PaneColor0());
    SetAllSelected(false);
    // The target is taken once for each showing; hovers, edits and the commit work on this key
    // without looking at the selection again.
    m_target = SelectedKey();
    m_separator->SetExpanded(true);
}

// Places the grid, the separator and the value panel from left to right, the tallest part setting
// the height. With the grid ending at 100, the separator starts at 103 and is 9 wide, the panel
// starts at 112, and the pop-up is 112 + 150 + 2 = 264 wide.
void CEffectsPopDialog::LayoutPopup(unsigned rows, unsigned cols, int areaWidth, int areaHeight)
{
    Layout(rows, cols, kEffectGridGapX, kEffectGridGapY, kEffectGridMarginLeft, kEffectGridMarginTop, 0, 0,
           RECT{kBorder, kBorder, kBorder + areaWidth, kBorder + areaHeight});
    const int gridRight = std::max<int>(bounds_.right, kBorder + areaWidth);
    const int height = std::max<int>(bounds_.bottom, m_panelY + 4) + kBorder;
    m_separator->setGeometry(gridRight + 3, kBorder, kSeparatorWidth, height - 2 * kBorder);
    const int panelLeft = m_separator->geometry().right() + 1;
    m_panel->setGeometry(panelLeft, kBorder, kPanelWidth, height - 2 * kBorder);
    m_panel->setAutoFillBackground(true);
    resize(panelLeft + kPanelWidth + kBorder, height);
}

// Toggles: a call while the pop-up is open closes it with Cancel. OnInitDialog runs before the
// base class shows the window, because it picks the target and settles the size.
void CEffectsPopDialog::ShowPopup(int x, int y, int anchorHeight)
{
    if (IsShown() && isVisible()) {
        ClosePopup(IDCANCEL);
        return;
    }
    // Filling the controls raises textChanged, which m_quiet keeps out of OnValueEdited.
    m_quiet = true;
    OnInitDialog();
    m_quiet = false;
    CPopDialog::ShowPopup(x, y, anchorHeight);
    if (!IsShown()) return;
    // Taken while the panel is still unfolded; UpdateLayout returns to this rectangle when it
    // unfolds the panel again.
    m_fullRect = geometry();
    m_quiet = true;
    UpdateValueControls();
    m_quiet = false;
    // UpdateLayout toggles, and the separator was just set to expanded, so a difference here means
    // the owner's row wants the panel folded.
    if (m_ownerRow != nullptr && m_ownerRow->PanelExpanded() != m_separator->IsExpanded()) UpdateLayout();
    m_applied = GetSelectedCell();
    update();
}

// Folds or unfolds the value panel, whichever the separator does not show now. Folding cuts the
// window just after the separator: if that ends at pixel 111, the width is 111 + 1 + 2 = 114.
void CEffectsPopDialog::UpdateLayout()
{
    if (m_separator == nullptr) return;
    if (m_separator->IsExpanded()) {
        const QRect full = m_fullRect.isValid() ? m_fullRect : geometry();
        setGeometry(full.left(), full.top(), m_separator->geometry().right() + 1 + kBorder, full.height());
        m_separator->SetExpanded(false);
        m_panel->hide();
    } else {
        if (m_fullRect.isValid()) setGeometry(m_fullRect);
        m_separator->SetExpanded(true);
        m_panel->show();
    }
    update();
}

// Refuses while locked, so the pop-up cannot go away under the modal gradient dialog. The preview
// is settled only after the base class has agreed to close. OK without any click or edit counts as
// Cancel, so a mere hover is undone.
bool CEffectsPopDialog::ClosePopup(int code)
{
    if (!IsShown()) return false;
    if (IsLocked()) return false;
    // Handed to the row so that the next showing opens with the panel in the same state.
    if (m_ownerRow != nullptr) m_ownerRow->SetPanelExpanded(m_separator->IsExpanded());
    if (!CPopDialog::ClosePopup(code)) return false;
    // The chosen cell is written once more by the commit, whatever was hovered last.
    if (m_changed && code == IDOK) {
        CommitPreview();
    } else {
        m_applied = nullptr;
        CancelPreview();
    }
    m_applied = nullptr;
    SyncPreviewFlag();
    SetHotCell(nullptr);
    if (m_ownerRow != nullptr) m_ownerRow->OnPopupClosed();
    return true;
}

// ---- hover, click, edit ------------------------------------------------------------------------

void CEffectsPopDialog::OnCellHover(GridCell* left, GridCell* entered)
{
    (void)left;
    // Three outcomes follow: a cell under the pointer is previewed; with none, the chosen cell is
    // put back if something was clicked or edited; otherwise the object returns to its state
    // before the preview.
    if (!IsShown() || IsLocked() || m_target == nullptr) return;
    m_applied = GetSelectedCell();
    // The command is made before the object is first touched, and one command then serves all the
    // hovers that follow.
    if (!m_pending) m_pending = CreatePreviewCommand();
    auto* cell = static_cast<EffectCell*>(entered);
    if (cell != nullptr) {
        if (cell->IsNoEffect()) RemoveEffect();
        else ApplyAndRefresh(cell);
    } else if (m_changed && m_applied != nullptr) {
        if (m_applied->IsNoEffect()) RemoveEffect();
        else ApplyAndRefresh(m_applied);
    } else {
        CancelPreview();
    }
    SyncPreviewFlag();
}

// The cell is already selected and its values are in the controls when this runs. A click previews
// like a hover, but also sets m_changed, so that closing with OK commits.
void CEffectsPopDialog::OnCellClicked(EffectCell* cell)
{
    m_changed = true;
    m_applied = cell;
    if (!m_pending) m_pending = CreatePreviewCommand();
    if (cell->IsNoEffect()) {
        // Without an effect there are no custom values in force, so the custom cell must not stay
        // marked.
        if (m_customCell != nullptr && m_customCell->SetSelected(false)) RedrawCell(m_customCell);
        RemoveEffect();
        EnableValueControls(false);
        SyncPreviewFlag();
        return;
    }
    EnableValueControls(true);
    if (cell->IsCustom()) {
        ShowCustomDialog();
        // The custom values are set in the panel, so a folded panel is opened.
        if (!m_separator->IsExpanded()) UpdateLayout();
    }
    ApplyCell(cell);
    RefreshCanvas();
    SyncPreviewFlag();
}

int CEffectsPopDialog::ShowCustomDialog()
{
    return 0;
}

// Values changed by hand belong to the custom cell, which takes over from the cell applied so far.
// If m_applied is null it stays null, and CommitPreview then commits the object as edited, without
// writing a cell again.
void CEffectsPopDialog::BeginPreview()
{
    m_changed = true;
    if (!m_pending) m_pending = CreatePreviewCommand();
    if (m_applied != nullptr) m_applied = m_customCell;
}

// BeginPreview goes first: in the derived classes it copies the controls into the custom cell,
// which ApplyCell then writes to the object. UpdateValueControls comes after that, as it marks the
// cell matching what the object now has.
void CEffectsPopDialog::OnValueEdited()
{
    if (m_quiet || !IsShown() || m_target == nullptr) return;
    BeginPreview();
    ApplyCell(m_customCell);
    m_quiet = true;
    UpdateValueControls();
    m_quiet = false;
    AfterValueEdit();
    RefreshCanvas();
    SyncPreviewFlag();
}

void CEffectsPopDialog::ShowCellValues(EffectCell*) {}

void CEffectsPopDialog::ApplyCell(EffectCell*) {}

void CEffectsPopDialog::ApplyAndRefresh(EffectCell* cell)
{
    ApplyCell(cell);
    RefreshCanvas();
}

void CEffectsPopDialog::CommitPreview()
{
    if (m_applied != nullptr) {
        if (m_applied->IsNoEffect()) RemoveEffect();
        else ApplyAndRefresh(m_applied);
    }
    // The pending command may be null, for instance without a target; there is then no step for
    // the history.
    if (!m_pending) return;
    TShapeEditor* ed = ToolEditor();
    // The history takes the step only once nothing previews any more.
    if (m_previewSet && ed != nullptr) {
        ed->SetPreviewRunning(false);
        m_previewSet = false;
    }
    auto group = std::make_unique<TCommandGroupX>(0);
    // The group takes the command over and leaves m_pending null, so a later cancel or the
    // destructor finds nothing to undo.
    group->Add(std::move(m_pending));
    if (ed != nullptr) ed->DoCommand(std::move(group));
    RefreshCanvas();
}

// The previews wrote to the object without running the command. It is therefore executed once, so
// that Unexecute undoes a command that has run. The lock ends with the inner block, before the
// canvas is redrawn.
void CEffectsPopDialog::CancelPreview()
{
    if (!m_pending) return;
    {
        TEditorLock lock;
        m_pending->Execute();
        m_pending->Unexecute();
        m_pending.reset();
    }
    RefreshCanvas();
}

void CEffectsPopDialog::RemoveEffect()
{
    if (m_target == nullptr) return;
    RemoveEffectFilter(m_target, m_filterId);
    RefreshCanvas();
}

// With no filter on the object the value controls are greyed: there is nothing for them to change.
void CEffectsPopDialog::UpdateValueControls()
{
    if (GetCurrentFilter() == nullptr) EnableValueControls(false);
    else EnableValueControls(true);
}

TCommandPtr CEffectsPopDialog::CreatePreviewCommand()
{
    if (m_target == nullptr) return nullptr;
    return std::make_unique<CCmdChangeFilterProperty>(m_target, -1);
}

// The cells are 40-pixel squares without gaps between them; the custom cell ends the walk, below
// a thin frame line.
void CEffectsPopDialog::Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft,
                               int32_t marginTop, int32_t, int32_t, RECT area)
{
    gapX_ = gapX;
    gapY_ = gapY;
    if (rows == 0 || cols == 0) return;
    // The grid's places plus one for the custom cell: 3 rows of 2 walk at most 7 cells, and
    // further ones get no rectangle.
    const size_t walk = std::min(cells_.size(), size_t(rows) * cols + 1);
    int32_t right = area.left, lastBottom = area.top + marginTop + gapY;
    bool first = true;
    m_customFrame = RECT{};
    int32_t bottom = area.top;
    for (size_t i = 0; i < walk; ++i) {
        auto* cell = static_cast<EffectCell*>(cells_[i]);
        if (cell == nullptr) continue;
        if (cell->IsCustom()) {
            m_customFrame = RECT{m_customFrame.left, lastBottom + 3, right - 3, lastBottom + 5};
            const int32_t w = m_customFrame.right - m_customFrame.left;
            cell->imageId = kCustomCellImage;
            cell->rect.left = m_customFrame.left + w / 2 - 30;
            cell->rect.right = cell->rect.left + 61;
            cell->rect.top = m_customFrame.bottom + 3;
            cell->rect.bottom = cell->rect.top + 20;
            bottom = m_customFrame.bottom + 26;
            break;
        }
        // Places go by index, so with 2 columns cell 3 lands in column 1 of row 1. A null cell
        // still uses up its place.
        const int32_t x = area.left + marginLeft + gapX + int32_t(i % cols) * kEffectCellSize;
        const int32_t y = area.top + marginTop + gapY + int32_t(i / cols) * kEffectCellSize;
        cell->rect = RECT{x, y, x + kEffectCellSize, y + kEffectCellSize};
        if (first) m_customFrame.left = x + 3;
        first = false;
        right = std::max(right, cell->rect.right);
        lastBottom = cell->rect.bottom;
        bottom = std::max(bottom, lastBottom);
    }
    // LayoutPopup sizes the window from these bounds, so they must take in the custom cell as
    // well.
    bounds_ = RECT{area.left, area.top, right, bottom};
}

void CEffectsPopDialog::RedrawCell(GridCell* cell)
{
    if (cell != nullptr) update(ToQRect(cell->rect));
}

void CEffectsPopDialog::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    HoverAt(p.x(), p.y());
}

void CEffectsPopDialog::leaveEvent(QEvent* event)
{
    CPopDialog::leaveEvent(event);
    SetHotCell(nullptr);
}

// Accepts the press for all buttons but acts on the left one. The values are shown before
// OnCellClicked, which may go on to enable the controls or open a dialog.
void CEffectsPopDialog::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    const QPoint p = event->position().toPoint();
    EffectCell* before = GetSelectedCell();
    auto* cell = static_cast<EffectCell*>(SelectAt(p.x(), p.y(), false, false));
    if (cell == nullptr || !cell->IsEnabled()) return;
    (void)before;
    if (!cell->SetSelected(true)) return;  // already the chosen cell
    RedrawCell(cell);
    // Writing a preset's numbers into the edits would otherwise look like typing and turn the
    // choice into the custom cell.
    m_quiet = true;
    ShowCellValues(cell);
    m_quiet = false;
    OnCellClicked(cell);
}

void CEffectsPopDialog::OnHookKey(int key)
{
    CPopDialog::OnHookKey(key);
}

// Leaving the program keeps a clicked or edited effect. With neither, ClosePopup treats this OK as
// a cancel.
void CEffectsPopDialog::OnDeactivateApp()
{
    ClosePopup(IDOK);
}

// ---- drawing -----------------------------------------------------------------------------------

void CEffectsPopDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor pane = FromColorRef(PaneColor0());
    p.fillRect(rect(), pane);
    QtCellPainter gp(p);
    for (EffectCell* cell : m_cellList) {
        // Cells that Layout gave no rectangle are not drawn.
        if (cell == nullptr || cell->rect.right <= cell->rect.left) continue;
        cell->Draw(&gp, this);
        // Selected wins over hot, so the chosen cell does not change its frame under the pointer.
        const int frame = cell->IsSelected() ? 2 : (cell->IsHot() ? 1 : 0);
        if (cell->IsCustom()) {
            const QRect r = ToQRect(cell->rect);
            p.drawImage(r, EffectCellFrame(*cell, frame, r.size()));
            p.setPen(FromColorRef(0x674430));
            p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(Str(kStrCustom), Qt::ElideRight, r.width()));
        } else {
            p.drawImage(ToQRect(cell->rect), EffectCellFrame(*cell, frame, ToQRect(cell->rect).size()));
        }
    }
    Draw3dRect(p, m_customFrame, 0xDEB091, 0xF0DCCA);
    // The 2-pixel border, open on the left where the pop-up joins its anchor.
    const int w = width(), h = height();
    p.fillRect(0, 0, w, 1, QColor(0xFF, 0xFF, 0xFF));
    p.fillRect(1, 1, w - 2, 1, FromColorRef(0xFDF4EE));
    p.fillRect(0, 0, 1, h, QColor(0xFF, 0xFF, 0xFF));
    p.fillRect(1, 1, 1, h - 2, FromColorRef(0xFDF4EE));
    p.fillRect(w - 1, 0, 1, h, FromColorRef(0xDDC8B9));
    p.fillRect(w - 2, 1, 1, h - 2, FromColorRef(0xB39B89));
    p.fillRect(0, h - 1, w, 1, FromColorRef(0xDDC8B9));
    p.fillRect(1, h - 2, w - 2, 1, FromColorRef(0xB39B89));
    const QRect strip = AnchorStrip();
    // Painted last, over the left border, to make the opening.
    if (!strip.isEmpty()) p.fillRect(strip, pane);
}

// ---- filter pop-ups ----------------------------------------------------------------------------

CFilterPopDlg::CFilterPopDlg(EffectPopupKind kind, QWidget* parent)
    : CEffectsPopDialog(GetEffectPopupSpec(kind).dialogId, GetEffectPopupSpec(kind).filterId, parent), m_kind(kind)
{
    for (auto& cell : MakeEffectCells(kind)) AddEffectCell(std::move(cell));
    // A glow has no direction, so it gets no angle or distance row. ShowCellValues and
    // ControlValues make the same test and have to stay in step with this one.
    if (kind != EffectPopupKind::Glow) {
        AddNumber(1001, Str(kStrAngleLabel), kEffectAngleRange);
        AddNumber(1147, Str(kStrDistanceLabel), kEffectDistanceRange);
    }
    AddNumber(1144, Str(kStrStrengthLabel), kEffectStrengthRange);
    AddNumber(1142, Str(kStrBlurLabel), kEffectBlurRange);
    AddCheck(1139, Str(kStrKnockout));
    AddCheck(1140, Str(kStrInner));
    if (kind == EffectPopupKind::Bevel) {
        // Highlight first, then shadow: the order of the buttons must be that of the colour lists
        // in m_current and m_custom.
        m_colorButtons.push_back(AddColor(1149, Str(kStrHighlightLabel)));
        m_colorButtons.push_back(AddColor(1150, Str(kStrShadowLabel)));
    } else {
        m_colorButtons.push_back(AddColor(1005, kind == EffectPopupKind::Glow ? Str(kStrGlowLabel)
                                                                             : Str(kStrShadowLabel)));
    }
    const EffectPopupSpec& spec = GetEffectPopupSpec(kind);
    LayoutPopup(spec.rows, spec.cols, spec.areaWidth, spec.areaHeight);
}

// Resets the custom cell and settles the colours for this showing. An effect already on the object
// supplies its own colours; otherwise they are derived from the object's base colour, with the
// editor's reference colour as fallback, or white without an editor.
void CFilterPopDlg::OnInitDialog()
{
    CEffectsPopDialog::OnInitDialog();
    auto* custom = static_cast<EffectFilterCell*>(m_customCell);
    custom->values = m_kind == EffectPopupKind::Bevel   ? kBevelCustomDefaults
                     : m_kind == EffectPopupKind::Glow  ? kGlowCustomDefaults
                                                        : kShadowCustomDefaults;
    const kepFilterEntry* entry = GetCurrentFilter();
    if (entry != nullptr && entry->filter != nullptr) {
        m_current = EffectFilterColors(*entry->filter);
    } else {
        TShapeEditor* ed = ToolEditor();
        const uint32_t base = EffectBaseColor(m_target, ed != nullptr ? ed->GetReferenceColor() : 0xFFFFFF);
        if (m_kind == EffectPopupKind::Bevel) {
            const BevelColors c = DeriveBevelColors(base);
            m_current = {c.highlight, c.shadow};
        } else {
            m_current = {m_kind == EffectPopupKind::Glow ? DeriveGlowColor(base) : DeriveShadowColor(base)};
        }
    }
    // Gives one colour for each button, opaque black where the list was too short, so that
    // m_custom can be filled button by button.
    m_current.resize(m_colorButtons.size(), 0xFF000000);
    m_custom = m_current;
    ShowCellValues(nullptr);
    const EffectPopupSpec& spec = GetEffectPopupSpec(m_kind);
    LayoutPopup(spec.rows, spec.cols, spec.areaWidth, spec.areaHeight);
}

void CFilterPopDlg::SetColorButtons(const std::vector<uint32_t>& colors)
{
    for (size_t i = 0; i < m_colorButtons.size() && i < colors.size(); ++i) m_colorButtons[i]->SetPacked(colors[i]);
}

// A null cell means the filter now on the object; without one just the colour buttons are set. 'No
// effect' leaves the controls as they are. The numbers raise textChanged, so callers have m_quiet
// set.
void CFilterPopDlg::ShowCellValues(EffectCell* cell)
{
    EffectValues v;
    if (cell == nullptr) {
        SetColorButtons(m_current);
        const kepFilterEntry* entry = GetCurrentFilter();
        if (entry == nullptr || entry->filter == nullptr) return;
        v = ReadEffectValues(*entry->filter, EffectRounding::Popup);
    } else {
        if (cell->IsNoEffect()) return;
        v = static_cast<EffectFilterCell*>(cell)->values;
        SetColorButtons(cell->IsCustom() ? m_custom : m_current);
    }
    if (m_kind != EffectPopupKind::Glow) {
        SetNumber(1001, v.angle);
        SetNumber(1147, v.distance);
    }
    SetNumber(1144, v.strength);
    SetNumber(1142, v.blur);
    SetChecked(1139, v.knockout);
    SetChecked(1140, v.inner);
}

EffectValues CFilterPopDlg::ControlValues() const
{
    EffectValues v;
    if (m_kind != EffectPopupKind::Glow) {
        v.angle = Number(1001);
        v.distance = Number(1147);
    }
    v.strength = Number(1144);
    v.blur = Number(1142);
    v.knockout = Checked(1139);
    v.inner = Checked(1140);
    return v;
}

// Copies the panel into the custom cell and m_custom, from which ApplyCell and the later commit
// take the edited effect.
void CFilterPopDlg::BeginPreview()
{
    CEffectsPopDialog::BeginPreview();
    static_cast<EffectFilterCell*>(m_customCell)->values = ControlValues();
    for (size_t i = 0; i < m_colorButtons.size() && i < m_custom.size(); ++i) m_custom[i] = m_colorButtons[i]->Packed();
}

void CFilterPopDlg::ApplyCell(EffectCell* cell)
{
    if (m_target == nullptr || cell == nullptr || cell->IsNoEffect()) return;
    // Presets keep the colours found or derived at opening; colours picked by hand go with the
    // custom cell alone.
    const std::vector<uint32_t>& colors = cell->IsCustom() ? m_custom : m_current;
    WriteEffectFilter(m_target, m_filterId, static_cast<EffectFilterCell*>(cell)->values, colors);
}

void CFilterPopDlg::UpdateValueControls()
{
    CEffectsPopDialog::UpdateValueControls();
    const kepFilterEntry* entry = GetCurrentFilter();
    // A temporary cell that describes what the object has, used to find its match in the grid.
    // Colours that differ from those at opening make it custom, so a preset with equal numbers is
    // not taken for it.
    EffectFilterCell current(EffectCell::kNoEffect, 0);
    if (entry != nullptr && entry->filter != nullptr) {
        current.values = ReadEffectValues(*entry->filter, EffectRounding::Popup);
        current.cellKind = EffectFilterColors(*entry->filter) != m_current ? EffectCell::kCustom : EffectCell::kPreset;
    }
    SelectCellForValues(&current);
}

// ---- reflection --------------------------------------------------------------------------------

CReflectionPopDlg::CReflectionPopDlg(QWidget* parent)
    : CEffectsPopDialog(GetEffectPopupSpec(EffectPopupKind::Reflection).dialogId, 8, parent)
{
    for (auto& cell : MakeEffectCells(EffectPopupKind::Reflection)) AddEffectCell(std::move(cell));
    // Control ids are local to each pop-up: 1001 is the height here but the angle in the filter
    // pop-ups.
    AddNumber(1001, Str(kStrHeightLabel), kReflectionHeightRange);
    AddNumber(1002, Str(kStrOpacityLabel), kReflectionOpacityRange);
    AddNumber(1147, Str(kStrDistanceLabel), kReflectionDistanceRange);
    LayoutPopup(3, 2, 88, 100);
}

void CReflectionPopDlg::OnInitDialog()
{
    CEffectsPopDialog::OnInitDialog();
    static_cast<EffectReflectionCell*>(m_customCell)->values = kReflectionCustomDefaults;
    ShowCellValues(nullptr);
    LayoutPopup(3, 2, 88, 100);
}

// Unlike the base version, this one takes each cell's own width and height and sets the cells side
// by side.
void CReflectionPopDlg::Layout(unsigned rows, unsigned cols, int32_t gapX, int32_t gapY, int32_t marginLeft,
                               int32_t marginTop, int32_t, int32_t, RECT area)
{
    gapX_ = gapX;
    gapY_ = gapY;
    if (rows == 0 || cols == 0) return;
    const int32_t left = area.left + marginLeft + gapX;
    int32_t x = left, y = area.top + marginTop + gapY, rowBottom = y, right = area.left, bottom = y;
    unsigned inRow = 0;
    m_customFrame = RECT{left + 3, 0, 0, 0};
    for (GridCell* g : cells_) {
        auto* cell = static_cast<EffectReflectionCell*>(g);
        if (cell == nullptr) continue;
        if (cell->IsCustom()) {
            m_customFrame = RECT{m_customFrame.left, bottom + 3, right - 3, bottom + 5};
            const int32_t w = m_customFrame.right - m_customFrame.left;
            cell->rect.left = m_customFrame.left + w / 2 - 30;
            cell->rect.right = cell->rect.left + 61;
            cell->rect.top = m_customFrame.bottom + 3;
            cell->rect.bottom = cell->rect.top + 20;
            bottom = m_customFrame.bottom + 26;
            break;
        }
        cell->rect = RECT{x, y, x + cell->width, y + cell->height};
        right = std::max(right, cell->rect.right);
        rowBottom = cell->rect.bottom;
        bottom = std::max(bottom, rowBottom);
        x = cell->rect.right;
        // After cols cells x goes back to the left edge and y to the bottom of the row's last
        // cell, so the cells of a row are expected to be equally high.
        if (++inRow == cols) {
            inRow = 0;
            x = left;
            y = rowBottom;
        }
    }
    bounds_ = RECT{area.left, area.top, right, bottom};
}

void CReflectionPopDlg::ShowCellValues(EffectCell* cell)
{
    ReflectionValues v;
    if (cell == nullptr) {
        const kepFilterEntry* entry = GetCurrentFilter();
        // The cast gives null both for another filter class and for an empty entry, and the
        // controls then keep their values.
        const auto* r = entry != nullptr ? dynamic_cast<const CSWFFilterReflection*>(entry->filter.get()) : nullptr;
        if (r == nullptr) return;
        v = ReadReflectionValues(*r);
    } else {
        if (cell->IsNoEffect()) return;
        v = static_cast<EffectReflectionCell*>(cell)->values;
    }
    SetNumber(1001, v.height);
    SetNumber(1002, v.opacity);
    SetNumber(1147, v.distance);
}

void CReflectionPopDlg::BeginPreview()
{
    CEffectsPopDialog::BeginPreview();
    // The order has to follow the fields of ReflectionValues: height, opacity, distance.
    static_cast<EffectReflectionCell*>(m_customCell)->values = ReflectionValues{Number(1001), Number(1002), Number(1147)};
}

void CReflectionPopDlg::ApplyCell(EffectCell* cell)
{
    if (m_target == nullptr || cell == nullptr || cell->IsNoEffect()) return;
    WriteReflectionFilter(m_target, static_cast<EffectReflectionCell*>(cell)->values);
}

void CReflectionPopDlg::UpdateValueControls()
{
    CEffectsPopDialog::UpdateValueControls();
    const kepFilterEntry* entry = GetCurrentFilter();
    const auto* r = entry != nullptr ? dynamic_cast<const CSWFFilterReflection*>(entry->filter.get()) : nullptr;
    // Describes the object's own reflection, or 'no effect', so that the matching cell is marked.
    EffectReflectionCell current(r != nullptr ? EffectCell::kPreset : EffectCell::kNoEffect, 0,
                                 r != nullptr ? ReadReflectionValues(*r) : ReflectionValues{}, 0, 0);
    SelectCellForValues(&current);
}

// ---- style pop-ups -----------------------------------------------------------------------------

CStylePopDlg::CStylePopDlg(EffectPopupKind kind, QWidget* parent)
    : CEffectsPopDialog(GetEffectPopupSpec(kind).dialogId, -1, parent), m_kind(kind)
{
    // Just the gradient cells need a colour to be built from; CGradientPopDlg::OnInitDialog
    // replaces their values once the object's colour is known.
    const uint32_t base = kind == EffectPopupKind::Gradient ? 0xFF000000u : 0u;
    for (auto& cell : MakeEffectCells(kind, base)) AddEffectCell(std::move(cell));
    if (kind == EffectPopupKind::Outline) {
        AddNumber(1011, Str(kStrWidthLabel), kOutlineWidthRange);
        AddColor(1005, Str(kStrColorLabel));
    } else if (kind == EffectPopupKind::KnockOut) {
        AddNumber(1011, Str(kStrWidthLabel), kOutlineWidthRange);
    }
    const EffectPopupSpec& spec = GetEffectPopupSpec(kind);
    LayoutPopup(spec.rows, spec.cols, spec.areaWidth, spec.areaHeight);
    // Gradients have no value rows, so separator and panel are hidden and the window ends 4 pixels
    // after the grid.
    if (kind == EffectPopupKind::Gradient) {
        m_separator->hide();
        m_panel->hide();
        resize(bounds_.right + 2 + 2, height());
    }
}

// Undone here, while this class still exists; the base destructor would execute the group before
// undoing it.
CStylePopDlg::~CStylePopDlg()
{
    if (m_pending && ToolEditor() != nullptr) RevertPreview();
}

// Undoes the pending group without executing it first, unlike the base CancelPreview. With nothing
// pending it does nothing, so callers may call it freely.
void CStylePopDlg::RevertPreview()
{
    if (!m_pending) return;
    TEditorLock lock;
    m_pending->Unexecute();
    m_pending.reset();
}

// Makes the group the pending preview without executing it here. An older preview is undone first,
// though the callers have normally done that before building. A null or empty group leaves nothing
// pending, and the preview flag goes off.
void CStylePopDlg::RunGroup(std::unique_ptr<TCommandGroupX> group)
{
    {
        TEditorLock lock;
        RevertPreview();
        if (group && group->GetCount() > 0) m_pending = std::move(group);
    }
    SyncPreviewFlag();
}

void CStylePopDlg::CancelPreview()
{
    RevertPreview();
    RefreshCanvas();
}

void CStylePopDlg::ApplyAndRefresh(EffectCell* cell)
{
    ApplyCell(cell);
    RefreshCanvas();
}

// StoreResult comes after the base class has applied the cell, because it reads the result back
// from the object.
void CStylePopDlg::OnCellClicked(EffectCell* cell)
{
    m_customChosen = cell->IsCustom();
    CEffectsPopDialog::OnCellClicked(cell);
    StoreResult();
}

// Goes further than the base class: the custom cell becomes the applied one even if no cell was
// applied before.
void CStylePopDlg::BeginPreview()
{
    CEffectsPopDialog::BeginPreview();
    m_customChosen = true;
    m_applied = m_customCell;
}

// An edit comes without a click, so the result for the commit has to be stored here as well.
void CStylePopDlg::AfterValueEdit()
{
    StoreResult();
}

// Puts the object back first and then builds a new group from the stored result, so the history
// gets a single step from the original state to the chosen one. Neither a null nor an empty group
// reaches the editor.
void CStylePopDlg::CommitPreview()
{
    RevertPreview();
    std::unique_ptr<TCommandGroupX> group = MakeCommitGroup();
    TShapeEditor* ed = ToolEditor();
    if (m_previewSet && ed != nullptr) {
        ed->SetPreviewRunning(false);
        m_previewSet = false;
    }
    if (group && group->GetCount() > 0 && ed != nullptr) ed->DoCommand(std::move(group));
    RefreshCanvas();
}

// Clears up any preview still pending once the base class has committed or cancelled. If the base
// class refuses to close, the preview stays.
bool CStylePopDlg::ClosePopup(int code)
{
    if (!CEffectsPopDialog::ClosePopup(code)) return false;
    RevertPreview();
    SyncPreviewFlag();
    return true;
}

// A gradient or other fill has no single colour to give, so the object's base colour is used, with
// alpha forced to 255.
uint32_t CStylePopDlg::FillColorOf(const kepFillStyle& fill) const
{
    if (fill.type == kepFillSolid) return PackKepColor(fill.color);
    TShapeEditor* ed = ToolEditor();
    return EffectBaseColor(m_target, ed != nullptr ? ed->GetReferenceColor() : 0xFFFFFF) | 0xFF000000u;
}

// An object that had no fill at opening gets a solid one, so that taking away or replacing its
// outline does not leave it empty. A fill that was there is not touched.
void CStylePopDlg::AddFillGivenBack(TCommandGroupX& group) const
{
    if (m_hadFill) return;
    const auto fill = SolidFill(m_fillColor);
    AddFillStyleCommand(group, m_target, fill.get());
}

void CStylePopDlg::RemoveOutline()
{
    if (m_target == nullptr) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    {
        TEditorLock lock;
        // The old preview must be gone before the new commands are added; otherwise RunGroup would
        // undo it after the new group had been built on top of it.
        RevertPreview();
        AddLineStyleCommand(*group, m_target, nullptr);
        AddFillGivenBack(*group);
    }
    RunGroup(std::move(group));
    RefreshCanvas();
}

void CStylePopDlg::ShowCellWidth(EffectCell* cell)
{
    SetNumber(1011, static_cast<EffectWidthCell*>(cell)->values.width);
}

void CStylePopDlg::TakeCustomWidth()
{
    static_cast<EffectWidthCell*>(m_customCell)->values = WidthValues{Number(1011)};
}

// Line widths are in twips and the cells' in pixels: 60 becomes 3, and 50 is cut to 2. Without a
// line, or when shown is false, 'no effect' is looked for.
void CStylePopDlg::SelectWidthCell(const kepLineStyle* line, bool shown)
{
    EffectWidthCell current(EffectCell::kNoEffect, 0);
    if (line != nullptr && shown) {
        current.cellKind = m_customChosen ? EffectCell::kCustom : EffectCell::kPreset;
        current.values.width = int(line->width / 20);
    }
    SelectCellForValues(&current);
}

// ---- outline ----

void COutlinePopDlg::OnInitDialog()
{
    CEffectsPopDialog::OnInitDialog();
    m_stored = false;
    m_storedLine.reset();
    m_customChosen = false;
    static_cast<EffectWidthCell*>(m_customCell)->values = WidthValues{kOutlineCustomWidth};
    const kepLineStyle* line = EffectTargetLine(m_target);
    // Presets draw in the object's own line colour, or opaque black without one. The custom colour
    // starts out equal and changes with the button.
    m_current = line != nullptr ? LineColor(*line) : 0xFF000000u;
    m_custom = m_current;
    const kepFillStyle* fill = EffectTargetFill(m_target);
    m_hadFill = fill != nullptr;
    // Used just when the object has no fill: AddFillGivenBack then fills it in the outline's
    // colour.
    m_fillColor = fill != nullptr ? FillColorOf(*fill) : m_current;
    if (auto* b = qobject_cast<CEffectColorButton*>(ValueControl(1005))) b->SetPacked(m_current);
    const kepLineStyle* l = EffectTargetLine(m_target);
    SetNumber(1011, l != nullptr ? int(l->width / 20) : kOutlineCustomWidth);
    const EffectPopupSpec& spec = GetEffectPopupSpec(m_kind);
    LayoutPopup(spec.rows, spec.cols, spec.areaWidth, spec.areaHeight);
}

void COutlinePopDlg::ShowCellValues(EffectCell* cell)
{
    if (cell == nullptr || cell->IsNoEffect()) return;
    ShowCellWidth(cell);
    if (auto* b = qobject_cast<CEffectColorButton*>(ValueControl(1005))) b->SetPacked(cell->IsCustom() ? m_custom : m_current);
}

void COutlinePopDlg::ApplyCell(EffectCell* cell)
{
    if (m_target == nullptr || cell == nullptr || cell->IsNoEffect()) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    {
        TEditorLock lock;
        RevertPreview();
        const auto line = SolidLine(static_cast<EffectWidthCell*>(cell)->values.width, cell->IsCustom() ? m_custom : m_current);
        AddLineStyleCommand(*group, m_target, line.get());
        AddFillGivenBack(*group);
    }
    RunGroup(std::move(group));
}

void COutlinePopDlg::RemoveEffect() { RemoveOutline(); }

// Takes the width and the colour from the panel, so the custom cell holds both when ApplyCell
// reads it.
void COutlinePopDlg::BeginPreview()
{
    CStylePopDlg::BeginPreview();
    TakeCustomWidth();
    if (auto* b = qobject_cast<CEffectColorButton*>(ValueControl(1005))) m_custom = b->Packed();
}

// Clones the line, because the commit undoes the preview before it uses the result. A null
// m_storedLine means that the outline was removed; m_stored tells this from no choice at all.
void COutlinePopDlg::StoreResult()
{
    m_stored = true;
    const kepLineStyle* line = EffectTargetLine(m_target);
    m_storedLine = line != nullptr ? line->Clone() : nullptr;
}

std::unique_ptr<TCommandGroupX> COutlinePopDlg::MakeCommitGroup()
{
    if (!m_stored || m_target == nullptr) return nullptr;
    auto group = std::make_unique<TCommandGroupX>(0);
    AddLineStyleCommand(*group, m_target, m_storedLine.get());
    AddFillGivenBack(*group);
    return group;
}

void COutlinePopDlg::UpdateValueControls()
{
    const kepLineStyle* line = EffectTargetLine(m_target);
    // A line without a fill is what the knock-out pop-up produces, so it is not shown here as an
    // outline: the controls are greyed and 'no effect' is looked for.
    const bool enabled = line != nullptr && EffectTargetFill(m_target) != nullptr;
    EnableValueControls(enabled);
    SelectWidthCell(line, enabled);
}

// ---- knock-out ----

void CKnockOutPopDlg::OnInitDialog()
{
    CEffectsPopDialog::OnInitDialog();
    m_stored = false;
    m_storedLine.reset();
    m_customChosen = false;
    static_cast<EffectWidthCell*>(m_customCell)->values = WidthValues{kKnockOutCustomWidth};
    const kepFillStyle* fill = EffectTargetFill(m_target);
    const kepLineStyle* line = EffectTargetLine(m_target);
    m_hadFill = fill != nullptr;
    // The hollow outline takes the colour of the fill it replaces, then that of an existing line,
    // then opaque black.
    m_color = fill != nullptr ? FillColorOf(*fill) : line != nullptr ? LineColor(*line) : 0xFF000000u;
    m_fillColor = m_color;
    SetNumber(1011, line != nullptr ? int(line->width / 20) : kKnockOutCustomWidth);
    const EffectPopupSpec& spec = GetEffectPopupSpec(m_kind);
    LayoutPopup(spec.rows, spec.cols, spec.areaWidth, spec.areaHeight);
}

void CKnockOutPopDlg::ShowCellValues(EffectCell* cell)
{
    if (cell == nullptr || cell->IsNoEffect()) return;
    ShowCellWidth(cell);
}

// Sets an outline in the former fill's colour and removes the fill in the same group, so both come
// back together when it is undone.
void CKnockOutPopDlg::ApplyCell(EffectCell* cell)
{
    if (m_target == nullptr || cell == nullptr || cell->IsNoEffect()) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    {
        TEditorLock lock;
        RevertPreview();
        const auto line = SolidLine(static_cast<EffectWidthCell*>(cell)->values.width, m_color);
        AddLineStyleCommand(*group, m_target, line.get());
        AddFillStyleCommand(*group, m_target, nullptr);
    }
    RunGroup(std::move(group));
}

void CKnockOutPopDlg::RemoveEffect() { RemoveOutline(); }

void CKnockOutPopDlg::BeginPreview()
{
    CStylePopDlg::BeginPreview();
    TakeCustomWidth();
}

void CKnockOutPopDlg::StoreResult()
{
    m_stored = true;
    const kepLineStyle* line = EffectTargetLine(m_target);
    // A line counts as a knock-out only if the applied cell is a real effect; otherwise null is
    // stored and the commit takes the outline away.
    m_storedLine = line != nullptr && m_applied != nullptr && !m_applied->IsNoEffect() ? line->Clone() : nullptr;
}

std::unique_ptr<TCommandGroupX> CKnockOutPopDlg::MakeCommitGroup()
{
    if (!m_stored || m_target == nullptr) return nullptr;
    auto group = std::make_unique<TCommandGroupX>(0);
    // Two results are possible: the stored line with the fill removed, or no line and, where the
    // object had no fill, a solid one given back.
    if (m_storedLine) {
        AddLineStyleCommand(*group, m_target, m_storedLine.get());
        AddFillStyleCommand(*group, m_target, nullptr);
    } else {
        AddLineStyleCommand(*group, m_target, nullptr);
        AddFillGivenBack(*group);
    }
    return group;
}

void CKnockOutPopDlg::UpdateValueControls()
{
    const kepLineStyle* line = EffectTargetLine(m_target);
    EnableValueControls(line != nullptr);
    // Marked as knocked out only when the object has a line and no fill. The width can be edited
    // as soon as there is a line.
    SelectWidthCell(line, EffectTargetFill(m_target) == nullptr);
}

// ---- gradient ----

void CGradientPopDlg::OnInitDialog()
{
    CEffectsPopDialog::OnInitDialog();
    m_stored = false;
    m_storedFill.reset();
    m_hadGradient = false;
    // Later sources win: black, then the line's colour, then that of a real fill.
    m_base = 0xFF000000u;
    if (const kepLineStyle* line = EffectTargetLine(m_target)) m_base = LineColor(*line);
    const kepFillStyle* raw = GetCharacterFillStyle(m_target);
    if (raw != nullptr && raw->type != kepFillNone && !IsNoFillMarker(raw)) {
        m_base = PackKepColor(raw->color);
        if (raw->IsGradient()) {
            m_hadGradient = true;
            // A gradient whose own colour is the marker: the pop-up's colour stands in. The fill
            // itself is left alone here; every fill the pop-up sets carries this colour, inside
            // the pending command, so Esc gives the object back unchanged.
            if (raw->color.red == 1 && raw->color.green == 2 && raw->color.blue == 3 && raw->color.alpha == 0) {
                m_base = kGradientFallbackColor;
                m_hadGradient = false;
            }
        }
    }
    m_fillColor = m_base;
    m_hadFill = EffectTargetFill(m_target) != nullptr;
    const std::vector<GradientPreset> presets = MakeGradientPresets(m_base);
    size_t p = 0;
    // The presets are dealt out in order to the preset cells; 'no effect' and the custom cell are
    // passed over and do not use up an index.
    for (EffectCell* cell : m_cellList) {
        if (cell->cellKind != EffectCell::kPreset || p >= presets.size()) continue;
        auto* g = static_cast<EffectGradientCell*>(cell);
        g->values = GradientValues{presets[p].angle, presets[p].linear, presets[p].stops};
        ++p;
    }
    const EffectPopupSpec& spec = GetEffectPopupSpec(m_kind);
    LayoutPopup(spec.rows, spec.cols, spec.areaWidth, spec.areaHeight);
    m_separator->hide();
    m_panel->hide();
    resize(bounds_.right + 4, height());
}

void CGradientPopDlg::ApplyCell(EffectCell* cell)
{
    if (m_target == nullptr || cell == nullptr || cell->IsNoEffect() || cell->IsCustom()) return;
    const GradientValues& v = static_cast<EffectGradientCell*>(cell)->values;
    auto fill = std::make_unique<kepFillStyle>(v.linear ? kepFillLinearGradient : kepFillRadialGradient);
    // The fill carries the base colour next to its stops, so the next opening finds it in
    // raw->color and builds the same presets.
    fill->color = kepColor(uint8_t(m_base), uint8_t(m_base >> 8), uint8_t(m_base >> 16), uint8_t(m_base >> 24));
    for (const kepGradientRecord& stop : v.stops) fill->gradient->AddRecord(stop);
    if (v.linear) {
        const kepFillStyle* current = GetCharacterFillStyle(m_target);
        const kepMatrix& m = current != nullptr && current->type != kepFillNone ? current->gradientMatrix : fill->gradientMatrix;
        // The length of the first matrix column is the scale, whatever the rotation: 0.03 and 0.04
        // give 0.05. The preset's angle thus replaces the old one without changing the gradient's
        // size.
        const float s = float(std::hypot(double(m.ScaleX), double(m.RotateSkew0)));
        fill->gradientMatrix.SetScaleSkewAt(s, s, float(v.angle), float(v.angle), 0, 0);
    }
    auto group = std::make_unique<TCommandGroupX>(0);
    {
        TEditorLock lock;
        RevertPreview();
        AddFillStyleCommand(*group, m_target, fill.get());
    }
    RunGroup(std::move(group));
}

void CGradientPopDlg::OnCellHover(GridCell* left, GridCell* entered)
{
    auto* cell = static_cast<EffectCell*>(entered);
    if (cell != nullptr && cell->IsCustom() && IsShown() && !IsLocked()) {
        // The custom cell previews nothing: the chosen cell stays on the object.
        m_applied = GetSelectedCell();
        if (m_applied != nullptr && !m_applied->IsNoEffect() && !m_applied->IsCustom()) ApplyAndRefresh(m_applied);
        else CancelPreview();
        SyncPreviewFlag();
        return;
    }
    CEffectsPopDialog::OnCellHover(left, entered);
}

// A gradient gives way to a solid fill in the base colour. Without one the group stays empty, so
// RunGroup just drops the previous preview and the object keeps its fill.
void CGradientPopDlg::RemoveEffect()
{
    if (m_target == nullptr) return;
    auto group = std::make_unique<TCommandGroupX>(0);
    {
        TEditorLock lock;
        RevertPreview();
        if (m_hadGradient) {
            const auto fill = SolidFill(m_base);
            AddFillStyleCommand(*group, m_target, fill.get());
        }
    }
    RunGroup(std::move(group));
    RefreshCanvas();
}

// Keeps a copy of the object's fill with its colour set to m_base, since the original goes when
// the commit undoes the preview.
void CGradientPopDlg::StoreResult()
{
    m_stored = true;
    const kepFillStyle* fill = EffectTargetFill(m_target);
    m_storedFill = fill != nullptr ? fill->Clone() : nullptr;
    if (m_storedFill)
        m_storedFill->color = kepColor(uint8_t(m_base), uint8_t(m_base >> 8), uint8_t(m_base >> 16), uint8_t(m_base >> 24));
}

std::unique_ptr<TCommandGroupX> CGradientPopDlg::MakeCommitGroup()
{
    if (!m_stored || m_target == nullptr) return nullptr;
    // 'No effect' on an object without a gradient changes nothing.
    if (!m_storedFill && !m_hadGradient) return nullptr;
    auto group = std::make_unique<TCommandGroupX>(0);
    // Without a stored fill, the gradient the object had at opening is replaced by the solid base
    // colour.
    if (m_storedFill) {
        AddFillStyleCommand(*group, m_target, m_storedFill.get());
    } else {
        const auto fill = SolidFill(m_base);
        AddFillStyleCommand(*group, m_target, fill.get());
    }
    return group;
}

void CGradientPopDlg::UpdateValueControls()
{
    const kepFillStyle* fill = EffectTargetFill(m_target);
    if (fill != nullptr && fill->IsGradient() && fill->gradient != nullptr) {
        // With more than four stops the marks on the cells are left as they are.
        if (fill->gradient->GetCount() > 4) return;
        EffectGradientCell current(EffectCell::kPreset, 0);
        current.values.linear = fill->type == kepFillLinearGradient;
        for (size_t i = 0; i < fill->gradient->GetCount(); ++i) current.values.stops.push_back(*fill->gradient->GetRecord(i));
        // The angle is read back from the matrix; equal RotateSkew0 and ScaleX, for example, give
        // pi/4. A radial gradient keeps the default angle.
        if (current.values.linear)
            current.values.angle = GradientAngleDegrees(std::atan2(double(fill->gradientMatrix.RotateSkew0),
                                                                   double(fill->gradientMatrix.ScaleX)));
        SelectCellForValues(&current);
        return;
    }
    EffectGradientCell none(EffectCell::kNoEffect, 0);
    SelectCellForValues(&none);
}

// Locks the pop-up while the dialog runs, so hovers are ignored and ClosePopup refuses. The lock
// must be off again before the ClosePopup at the end, or an accepted gradient would not be
// committed.
int CGradientPopDlg::ShowCustomDialog()
{
    if (m_target == nullptr) return 0;
    SetLocked(true);
    bool previewed = false;
    std::unique_ptr<kepFillStyle> edited;
    int result = IDCANCEL;
    // A hook that has been set takes the dialog's place and reports the same three things: the
    // result, whether it previewed, and the edited fill.
    if (m_hooks.editGradient) {
        result = m_hooks.editGradient(EffectTargetFill(m_target), previewed, edited);
    } else {
        CGradientCustomDlg dialog(window());
        result = dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
        previewed = dialog.Previewed();
        if (result == IDOK && dialog.GetFill() != nullptr) edited = dialog.GetFill()->Clone();
    }
    bool close = false;
    // If the dialog previewed nothing, the object was not changed and an edited fill is not taken
    // over.
    if (previewed) {
        TEditorLock lock;
        if (result == IDOK && edited) {
            // The accepted fill becomes the stored result, which MakeCommitGroup uses when the
            // pop-up closes with OK below.
            m_stored = true;
            m_storedFill = std::move(edited);
            m_storedFill->color = kepColor(uint8_t(m_base), uint8_t(m_base >> 8), uint8_t(m_base >> 16), uint8_t(m_base >> 24));
            close = true;
        } else if (m_stored && m_storedFill) {
            // Cancelled after an earlier choice: that choice is set on the object again. The group
            // is local and gets into neither m_pending nor the history.
            TCommandGroupX putBack(0);
            AddFillStyleCommand(putBack, m_target, m_storedFill.get());
        } else {
            RevertPreview();
        }
    }
    SetLocked(false);
    if (close) {
        m_changed = true;
        ClosePopup(IDOK);
        return result;
    }
    // The dialog left no new result, so the cell matching the object is marked again and the
    // custom cell, which here just opens the dialog, is released.
    UpdateValueControls();
    if (m_customCell != nullptr && m_customCell->SetSelected(false)) RedrawCell(m_customCell);
    return result;
}

// ---- runtime classes ---------------------------------------------------------------------------

CEffectsPopDialog* CreateEffectPopup(EffectPopupKind kind, QWidget* parent)
{
    // With a parent, Qt deletes the pop-up together with it; without one the caller has to. A
    // value outside the enumeration gives null.
    switch (kind) {
    case EffectPopupKind::Shadow: return new CShadowPopDlg(parent);
    case EffectPopupKind::Bevel: return new CBevelPopDlg(parent);
    case EffectPopupKind::Glow: return new CGlowPopDlg(parent);
    case EffectPopupKind::Reflection: return new CReflectionPopDlg(parent);
    case EffectPopupKind::Outline: return new COutlinePopDlg(parent);
    case EffectPopupKind::KnockOut: return new CKnockOutPopDlg(parent);
    case EffectPopupKind::Gradient: return new CGradientPopDlg(parent);
    }
    return nullptr;
}
