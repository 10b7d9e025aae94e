/*
 * Lets the user edit the grid's colour and cell size in whole pixels, while the editor stores them
 * in twips. The constructor fills the fields from the editor's settings before it connects any
 * signal, so filling them applies nothing. From then on a change to a field or the colour ends in
 * ApplyGrid, which rebuilds the whole settings from all the controls. Whether the two sizes are
 * linked is asked of the editor each time, not kept here.
 */
#include "panels/ui/propgrid.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/base/ui/uistrings.h"
#include "panels/ui/flatbuttons.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"

namespace {
// 1440 twips to the inch at 96 pixels to the inch gives 20, so the range 4 to 40 pixels is 80 to
// 800 twips.
constexpr int kTwipsPerPixel = 20;
constexpr int kMinimum = 4, kMaximum = 40, kDefault = 20;
}  // namespace

CPropGrid::CPropGrid(TShapeEditor& editor, QWidget* parent) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("GridDialog"));
    setWindowTitle(Str(kStrPanelGrid));
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Str(kStrGridColor), this), 0, 0);
    m_colour = new CFlatColorButton(this);
    m_colour->setFixedSize(40, 22);
    m_colour->SetAlphaEditing(false);
    grid->addWidget(m_colour, 0, 1);
    auto* widthLabel = new QLabel(Str(kStrGridWidth), this);
    grid->addWidget(widthLabel, 1, 0);
    m_width = new CNumberEdit(this);
    widthLabel->setBuddy(m_width);
    grid->addWidget(m_width, 1, 1);
    auto* widthSpin = new CStaticSpinButton(this);
    grid->addWidget(widthSpin, 1, 2);
    auto* heightLabel = new QLabel(Str(kStrGridHeight), this);
    grid->addWidget(heightLabel, 2, 0);
    m_height = new CNumberEdit(this);
    heightLabel->setBuddy(m_height);
    grid->addWidget(m_height, 2, 1);
    auto* heightSpin = new CStaticSpinButton(this);
    grid->addWidget(heightSpin, 2, 2);
    m_constrain = new CFlatButton(this);
    m_constrain->setObjectName(QStringLiteral("ConstrainProportions"));
    m_constrain->setToolTip(Str(kStrConstrain));
    m_constrain->ModifyFlags(0, CFlatButton::FBS_TOGGLE);
    grid->addWidget(m_constrain, 1, 3, 2, 1);
    m_show = new QCheckBox(Str(kStrShowGrid), this);
    m_snap = new QCheckBox(Str(kStrSnapToGrid), this);
    m_show->hide();
    m_snap->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    m_width->SetIntRange(kMinimum, kMaximum, kDefault, false, true);
    m_height->SetIntRange(kMinimum, kMaximum, kDefault, false, true);
    // The sliders get the same limits as the edits, so both ways of entry cover one range.
    widthSpin->SetRange(kMinimum, kMaximum);
    widthSpin->SetBuddy(m_width);
    heightSpin->SetRange(kMinimum, kMaximum);
    heightSpin->SetBuddy(m_height);
    m_constrain->SetCheck(m_editor.IsGridConstrained());

    // Kept in twips as read, since the fields below hold only whole pixels: 250 twips shows as 12,
    // which ApplyGrid would write as 240. Cancel gives back the exact 250.
    m_saved = m_editor.GetGridSettings();
    m_width->SetText(QString::number(m_saved.xDistance / kTwipsPerPixel));
    m_height->SetText(QString::number(m_saved.yDistance / kTwipsPerPixel));
    m_colour->SetColor(m_saved.color & 0xFFFFFF, 255);

    connect(m_colour, &CFlatColorButton::notify, this, [this](int code) {
        if (code == FCN_COLORCHANGE) ApplyGrid();
    });
    connect(m_width, &CSmartEdit::committed, this, &CPropGrid::OnWidthCommitted);
    connect(m_height, &CSmartEdit::committed, this, &CPropGrid::OnHeightCommitted);
    connect(m_constrain, &QAbstractButton::clicked, this, &CPropGrid::OnConstrainClicked);
    connect(m_show, &QCheckBox::clicked, this, [this](bool on) { m_editor.ShowGrid(on); });
    connect(m_snap, &QCheckBox::clicked, this, [this](bool on) { m_editor.SetSnapToGrid(on); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPropGrid::reject);
}

void CPropGrid::ApplyGrid()
{
    TGridSettings settings;
    settings.xDistance = m_width->GetInt() * kTwipsPerPixel;
    settings.yDistance = m_height->GetInt() * kTwipsPerPixel;
    settings.color = m_colour->GetColor() & 0xFFFFFF;
    m_editor.SetGrid(settings);
}

// With the link on, the height field must be overwritten before ApplyGrid, which reads both
// fields: width 10 beside height 20 becomes 10 and 10, stored as 200 twips each.
void CPropGrid::OnWidthCommitted()
{
    if (m_editor.IsGridConstrained()) m_height->SetText(QString::number(m_width->GetInt()));
    ApplyGrid();
}

void CPropGrid::OnHeightCommitted()
{
    if (m_editor.IsGridConstrained()) m_width->SetText(QString::number(m_height->GetInt()));
    ApplyGrid();
}

void CPropGrid::OnConstrainClicked()
{
    // The new state comes from the editor's flag, and SetCheck then brings the button into line
    // with it. Linking makes the height follow the width; unlinking leaves both sizes alone, so
    // nothing is applied.
    const bool on = !m_editor.IsGridConstrained();
    m_editor.SetGridConstrain(on);
    m_constrain->SetCheck(on);
    if (on) {
        m_height->SetText(QString::number(m_width->GetInt()));
        ApplyGrid();
    }
}

// Escape and the window's close button also arrive here through QDialog, so they undo the live
// changes just as Cancel does.
void CPropGrid::reject()
{
    m_editor.SetGrid(m_saved);
    QDialog::reject();
}
