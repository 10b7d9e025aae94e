/*
 * Bends the selected text with an effect picked from a grid of painted samples and tuned on a page
 * below it. The pop-up owns one settings record; a page writes into it through a pointer, applies
 * it to the text, and reports back through OnPageWillApply and refreshRequested. Hovers, clicks
 * and page edits change the real text, so EnsurePending makes the command that can restore it
 * before the first change. ClosePopup then either passes that command to the editor or unexecutes
 * it. Init has to find a text before Run, because hover and click do nothing without one.
 */
#include "panels/ui/texteffectsdlg.h"

#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "app/base/ui/panecolors.h"
#include "app/base/ui/uistrings.h"
#include "editor/command.h"
#include "editor/editorlock.h"
#include "editor/shapeeditor.h"
#include "editor/textcmds.h"
#include "app/base/ui/numberedit.h"
#include "panels/ui/popupslider.h"
#include "text/effects.h"
#include "text/textobj.h"
#include "timeline/charkey.h"

namespace {

// The page's dialog, its controls' ids and its label.
struct PageDef {
    // Doubles as the effect kind: the same number picks the value, range and reverse flag in the
    // record.
    int dialogId;
    int editId;
    int spinId;
    int reverseId;  // 0: none
    int label;  // string id
};

// The ids become object names and repeat between pages: 1038 is the arc's spin button but the
// trapezium's reverse box, so a lookup by name has to start from one page.
const PageDef kPages[] = {
    {kTextEffectArc, 1031, 1038, 1039, kStrBendRadius},
    {kTextEffectTrapezia, 1032, 1039, 1038, kStrSlope},
    {kTextEffectRotation, 1248, 1050, 0, kStrRotationAngle},
    {kTextEffectSymmetry, 1248, 1050, 1038, kStrSlopeAngle},
    {kTextEffectWave, 1052, 1054, 1038, kStrSwing},
    {kTextEffectRadiation, 1057, 1059, 1038, kStrStep},
};
// Indexed by trapeziaMode and kept in step with kModeNames; BuildControls reads entries 0 to 2 of
// both.
constexpr int kModeIds[] = {1042, 1043, 1044};
constexpr int kModeNames[] = {kStrModeIsoceles, kStrModeTopSquare, kStrModeBottomSquare};

const PageDef* FindPage(int dialogId)
{
    for (const PageDef& d : kPages)
        if (d.dialogId == dialogId) return &d;
    return nullptr;
}

// The selected key showing a text (the first selected character's); null otherwise.
kepCharacterKey* SelectedTextKey(TShapeEditor& editor)
{
    // Later characters of the selection are not looked at: when the first is no text, the result
    // is null even if the second is one.
    kepCharacterList& selection = editor.GetSelection();
    if (selection.empty()) return nullptr;
    const kepCharacter* first = selection[0];
    if (first->kind != kepCharacter::kKey || first->key == nullptr) return nullptr;
    kepObj* object = first->key->GetObject();
    if (object == nullptr || !object->IsKindOf(kepObjText)) return nullptr;
    return first->key;
}

// Accepts null, so callers can chain it onto SelectedTextKey and test the result once: a non-null
// text also proves that the key is non-null.
kepText* TextOf(kepCharacterKey* key) { return key != nullptr ? dynamic_cast<kepText*>(key->GetObject()) : nullptr; }

// The cell's picture: "Abc" bent by the kind's effect with its default settings (straight for the
// no-effect cell), fitted into the rectangle.
void DrawEffectSample(QPainter& p, const QRect& area, int kind)
{
    static const char16_t kSample[] = u"Abc";
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(1024);  // font units: the effects' em square
    std::vector<kepEffectGlyph> glyphs;
    std::vector<QPainterPath> outlines;
    int32_t pen = 0;
    // The view ends at the terminator and gives three letters; looping over the array itself would
    // add a fourth glyph for the null.
    for (char16_t c : std::u16string_view(kSample)) {
        QPainterPath path;
        path.addText(0, 0, font, QString(QChar(c)));
        const QRectF b = path.boundingRect();
        kepEffectGlyph g;
        // Positions count in the small units, 0, 260 and 520 for the three letters, while the
        // outline keeps its 1024 size.
        g.x = pen;
        g.y = 0;
        g.height = 400;
        g.advance = 260;
        g.outline = RECT{int32_t(b.left()), int32_t(b.top()), int32_t(b.right()), int32_t(b.bottom())};
        glyphs.push_back(g);
        outlines.push_back(path);
        pen += g.advance;
    }
    std::vector<kepMatrix> matrices;
    TextEffectParams defaults;
    // When no effect is created for the kind, matrices stays empty and the letters take the plain
    // placement further down.
    if (std::unique_ptr<kepTextEff> effect = CreateTextEffect(kind)) {
        // Value is dereferenced unchecked, so a kind that CreateTextEffect accepts must also have
        // a value in the record.
        effect->parameter = *defaults.Value(kind);
        matrices = effect->Apply(glyphs).matrices;
    }
    QPainterPath all;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        QTransform t;
        if (i < matrices.size()) {
            const kepMatrix& m = matrices[i];
            // QTransform takes m11, m12, m21, m22, dx, dy: RotateSkew0 carries x into y, and
            // RotateSkew1 carries y into x.
            t = QTransform(m.ScaleX, m.RotateSkew0, m.RotateSkew1, m.ScaleY, m.TranslateX, m.TranslateY);
        } else {
            // Without a matrix a letter is scaled by 400 / 1024 = 0.390625 and moved to its pen
            // position, x = 260 for the "b".
            const double s = glyphs[i].height / 1024.0;
            t = QTransform(s, 0, 0, s, glyphs[i].x, glyphs[i].y);
        }
        all.addPath(t.map(outlines[i]));
    }
    const QRectF b = all.boundingRect();
    // An empty outline would make the divisions below divide by zero.
    if (b.isEmpty()) return;
    const QRectF room = QRectF(area).adjusted(4, 4, -4, -4);
    // The smaller ratio keeps the proportions and fits both ways: a 600 by 200 sample in a 60 by
    // 30 room takes min(0.1, 0.15) = 0.1 and becomes 60 by 20.
    const double scale = std::min(room.width() / b.width(), room.height() / b.height());
    QTransform fit;
    // The calls act on a point in reverse order: the sample's centre goes to the origin, is scaled
    // there, then moves to the middle of the cell.
    fit.translate(room.center().x(), room.center().y());
    fit.scale(scale, scale);
    fit.translate(-b.center().x(), -b.center().y());
    // The grid goes on using this painter for the next cell's frame, so the antialiasing hint must
    // not outlast the sample.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(fit.map(all), kind == CTextEffectsDlg::kNoEffectCell ? QColor(110, 110, 110) : QColor(40, 80, 150));
    p.restore();
}

}  // namespace

// ---- the setting pages ----

CPropTextSetDlg::CPropTextSetDlg(int dialogId, QWidget* parent) : QWidget(parent), m_dialogId(dialogId)
{
    setObjectName(QString::number(dialogId));
    // Starting a running timer begins its interval again, so a burst of edits ends in one apply
    // after the last of them.
    m_timer.setSingleShot(true);
    m_timer.setInterval(kApplyTimerMs);
    connect(&m_timer, &QTimer::timeout, this, &CPropTextSetDlg::OnTimer);
    // Never early: the hint waits its whole delay.
    m_hintTimer.setSingleShot(true);
    // Qt's coarse timers may be 5% off, which at 500 ms could be 25 ms early.
    m_hintTimer.setTimerType(Qt::PreciseTimer);
    m_hintTimer.setInterval(kHintDelayMs);
    connect(&m_hintTimer, &QTimer::timeout, this, &CPropTextSetDlg::ShowHintNow);
}

CPropTextSetDlg::~CPropTextSetDlg() = default;

void CPropTextSetDlg::SetOwner(CTextEffectsDlg* owner)
{
    // An owner once set stays; passing null does not detach the page.
    if (owner != nullptr) m_owner = owner;
}

QRadioButton* CPropTextSetDlg::ModeButton(int mode) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. Pages other than
    // the trapezium have an empty list and give null.
    return mode >= 0 && size_t(mode) < m_modes.size() ? m_modes[size_t(mode)] : nullptr;
}

void CPropTextSetDlg::Init(TextEffectParams* params, TShapeEditor* editor)
{
    // Set before BuildControls, which gives up without a record and takes the controls' first
    // values from it.
    m_params = params;
    m_editor = editor;
    m_suppress = true;
    BuildControls();
    m_suppress = false;
}

void CPropTextSetDlg::BuildControls()
{
    const PageDef* def = FindPage(m_dialogId);
    // Controls are built once: a second Init replaces the two pointers but leaves existing
    // controls as they are.
    if (def == nullptr || m_params == nullptr || m_edit != nullptr) return;
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CPaneColors::GetInstance().Color(0));
    setPalette(pal);
    // Dereferenced unchecked, so a kind listed in kPages needs a range too.
    const TextEffectRange range = *TextEffectValueRange(m_dialogId);
    // Runs down the page as rows are added: with a 16-pixel label the edit sits at 22 and the
    // reverse box at 46.
    int y = 4;
    m_label = new QLabel(Str(def->label), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_label->setAttribute(Qt::WA_TranslucentBackground);
    // A caption longer than the column (a larger interface font) wraps rather than being cut.
    m_label->setWordWrap(true);
    const int labelHeight = std::max(16, m_label->heightForWidth(84));
    m_label->setGeometry(4, y, 84, labelHeight);
    y += labelHeight + 2;
    m_edit = new CNumEdit(this);
    m_edit->setObjectName(QString::number(def->editId));
    m_edit->SetRange(range.minimum, range.maximum);
    m_edit->setGeometry(4, y, 50, 20);
    m_label->setBuddy(m_edit);
    m_spin = new CStaticSpinButton(this);
    m_spin->setObjectName(QString::number(def->spinId));
    m_spin->SetRange(range.minimum, range.maximum);
    m_spin->SetBuddy(m_edit);
    m_spin->SetPopupStyle(1);
    m_spin->setGeometry(56, y, 16, 20);
    m_edit->SetText(QString::number(*m_params->Value(m_dialogId)));
    // Connected after the starting text is in, so loading the value is not taken for an edit.
    // Nothing of the spin button's is connected: a value counts once it reaches this edit's text.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { OnValueChanged(); });
    connect(m_edit, &CNumEdit::hintRequested, this, &CPropTextSetDlg::ShowHint);
    y += 24;
    if (def->reverseId != 0) {
        m_reverse = new QCheckBox(Str(kStrReverse), this);
        m_reverse->setObjectName(QString::number(def->reverseId));
        // A virtual call, and the reason the controls are built from Init: in the base constructor
        // the arc's override would not be in force yet.
        m_reverse->setChecked(ReverseShownChecked(*m_params->Reverse(m_dialogId)));
        const QSize hint = m_reverse->sizeHint();
        m_reverse->setGeometry(4, y, std::max(84, hint.width()), std::max(18, hint.height()));
        // clicked is not emitted by setChecked, so the handler can correct the box without calling
        // itself again.
        connect(m_reverse, &QCheckBox::clicked, this, [this] { OnReverseClicked(); });
        y += m_reverse->height() + 2;
    }
    if (m_dialogId == kTextEffectTrapezia) {
        for (int mode = 0; mode < 3; ++mode) {
            auto* b = new QRadioButton(Str(kModeNames[mode]), this);
            b->setObjectName(QString::number(kModeIds[mode]));
            b->setAutoExclusive(true);
            const QSize hint = b->sizeHint();
            b->setGeometry(4, y, std::max(88, hint.width()), std::max(18, hint.height()));
            y += b->height() + 2;
            connect(b, &QRadioButton::clicked, this, [this, mode] { OnModeClicked(mode); });
            m_modes.push_back(b);
        }
        // An out-of-range mode still ticks a button, 7 the last one, while the record keeps its
        // number.
        if (QRadioButton* checked = ModeButton(std::clamp(m_params->trapeziaMode, 0, 2))) checked->setChecked(true);
    }
    // As wide as the column, or as its widest caption.
    int right = 92;
    // QRect::right() is left + width - 1, so 5 leaves a 4-pixel margin: a child at 4 that is 84
    // wide ends at 87 and gives 92. Deeper children are skipped because their coordinates belong
    // to another widget.
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        right = std::max(right, child->geometry().right() + 5);
    resize(right, y + 2);
}

void CPropTextSetDlg::EnableControls(bool enable)
{
    // Pointers may be null: the rotation page has no reverse box, and before Init no control
    // exists.
    for (QWidget* w : std::initializer_list<QWidget*>{m_edit, m_spin, m_reverse})
        if (w != nullptr) w->setEnabled(enable);
    // The trapezium page leaves its label as it is; its mode buttons go along.
    if (m_label != nullptr && m_dialogId != kTextEffectTrapezia) m_label->setEnabled(enable);
    for (QRadioButton* b : m_modes) b->setEnabled(enable);
}

void CPropTextSetDlg::FillEffect(kepText& text)
{
    if (m_params == nullptr) return;
    // A copy, so that forcing this page's kind leaves the shared record alone.
    TextEffectParams p = *m_params;
    p.kind = m_dialogId;
    ApplyTextEffectParams(text, p);
}

void CPropTextSetDlg::ApplyEffect()
{
    if (m_editor == nullptr || m_params == nullptr) return;
    // Looked up afresh from the selection on each apply; the page keeps no key of its own.
    kepCharacterKey* key = SelectedTextKey(*m_editor);
    kepText* text = TextOf(key);
    if (text == nullptr) return;
    // Must come before the text changes: the owner makes its pending command here, and one made
    // later would restore the already edited text.
    if (m_owner != nullptr) m_owner->OnPageWillApply();
    {
        TEditorLock lock;
        FillEffect(*text);
        RecentreTextKey(*key);
    }
    ++m_applied;
}

void CPropTextSetDlg::OnValueChanged()
{
    if (m_suppress || m_params == nullptr || m_edit == nullptr) return;
    const std::optional<int32_t> v = m_edit->GetValue();
    int32_t* stored = m_params->Value(m_dialogId);
    // Unreadable input leaves the last good value in the record, and retyping the same number
    // starts no apply.
    if (!v || stored == nullptr || *v == *stored) return;
    *stored = *v;
    // The record already holds the new value; only the change to the text waits. ClosePopup relies
    // on this when it applies early.
    m_timer.start();
}

void CPropTextSetDlg::OnTimer()
{
    m_timer.stop();
    ApplyEffect();
    // Sent after ApplyEffect has released its editor lock, so the redraw does not run inside it.
    emit refreshRequested();
}

void CPropTextSetDlg::OnReverseClicked()
{
    uint8_t* stored = m_params != nullptr ? m_params->Reverse(m_dialogId) : nullptr;
    if (stored == nullptr) return;
    *stored = *stored != 0 ? 0 : 1;
    // The record decides, not the tick Qt has just flipped. On the arc page a stored 0 shows
    // ticked; a click stores 1 and the box goes clear.
    m_reverse->setChecked(ReverseShownChecked(*stored));
    ApplyEffect();
    emit refreshRequested();
}

void CPropTextSetDlg::OnModeClicked(int mode)
{
    // Clicking the button already in force applies nothing, so it does not make the pop-up commit.
    if (m_params == nullptr || m_params->trapeziaMode == mode) return;
    m_params->trapeziaMode = mode;
    ApplyEffect();
    emit refreshRequested();
}

void CPropTextSetDlg::ShowHint(const QString& text)
{
    if (text.isEmpty()) {
        m_hintTimer.stop();
        m_hint.clear();
        QToolTip::hideText();
        return;
    }
    // Has to be worked out before m_hint is overwritten: comparing the texts tells this page's
    // hint from a tooltip of another widget.
    const bool shown = QToolTip::isVisible() && !m_hint.isEmpty() && QToolTip::text() == m_hint;
    m_hint = text;
    if (shown) {
        ShowHintNow();  // the hint on show takes the new text at once
        return;
    }
    // A running delay is not restarted: a refusal at 0 ms and another at 300 ms show the second
    // text at 500 ms.
    if (!m_hintTimer.isActive()) m_hintTimer.start();
}

void CPropTextSetDlg::ShowHintNow()
{
    m_hintTimer.stop();
    // The edit may have been hidden during the delay, and a hint must not appear without it.
    if (m_hint.isEmpty() || m_edit == nullptr || !m_edit->isVisible()) return;
    QWidget* control = m_edit;
    QPalette tip = QToolTip::palette();
    tip.setColor(QPalette::ToolTipBase, QColor(220, 233, 250));
    tip.setColor(QPalette::ToolTipText, QColor(145, 176, 222));
    QToolTip::setPalette(tip);
    QToolTip::showText(control->mapToGlobal(QPoint(0, control->height())), m_hint, control);
}

// These constructors differ in the dialog id alone; rows, ranges and extra controls follow from it
// in BuildControls.
CPropTextSetArc::CPropTextSetArc(QWidget* parent) : CPropTextSetDlg(kTextEffectArc, parent) {}
CPropTextSetTrapezia::CPropTextSetTrapezia(QWidget* parent) : CPropTextSetDlg(kTextEffectTrapezia, parent) {}
CPropTextSetRotate::CPropTextSetRotate(QWidget* parent) : CPropTextSetDlg(kTextEffectRotation, parent) {}
CPropTextSetSymmetry::CPropTextSetSymmetry(QWidget* parent) : CPropTextSetDlg(kTextEffectSymmetry, parent) {}
CPropTextSetWave::CPropTextSetWave(QWidget* parent) : CPropTextSetDlg(kTextEffectWave, parent) {}
CPropTextSetRadiation::CPropTextSetRadiation(QWidget* parent) : CPropTextSetDlg(kTextEffectRadiation, parent) {}

// The page comes back without controls, and Init has to follow. A null result makes ShowPage
// shrink the pop-up to the grid.
std::unique_ptr<CPropTextSetDlg> MakeTextSetPage(int kind, QWidget* parent)
{
    switch (kind) {
    case kTextEffectArc: return std::make_unique<CPropTextSetArc>(parent);
    case kTextEffectTrapezia: return std::make_unique<CPropTextSetTrapezia>(parent);
    case kTextEffectRotation: return std::make_unique<CPropTextSetRotate>(parent);
    case kTextEffectSymmetry: return std::make_unique<CPropTextSetSymmetry>(parent);
    case kTextEffectWave: return std::make_unique<CPropTextSetWave>(parent);
    case kTextEffectRadiation: return std::make_unique<CPropTextSetRadiation>(parent);
    default: return nullptr;
    }
}

// ---- the grid ----

class CTextEffectsDlg::CellGrid final : public QWidget, public CGridCtrl {
public:
    struct EffectCell final : CGridCtrl::GridCell {
        int kind = 0;
        // Empty because paintEvent draws the cells itself; CGridCtrl is used for layout, hit
        // testing and the hot and selected states.
        void Draw(CGridPainter*, CGridCtrl*) override {}
    };

    explicit CellGrid(CTextEffectsDlg& owner) : QWidget(&owner), m_owner(owner)
    {
        setObjectName(QStringLiteral("TextEffectGrid"));
        // Without tracking, Qt sends moves only while a button is down and hovering would preview
        // nothing.
        setMouseTracking(true);
        for (int kind : CellKinds()) {
            auto cell = std::make_unique<EffectCell>();
            cell->kind = kind;
            // The grid base gets a bare pointer; m_cells is what keeps the cell alive.
            AddCell(cell.get());
            m_cells.push_back(std::move(cell));
        }
        SetBackgroundColor(CPaneColors::GetInstance().GetColor(0));
        setGeometry(0, 0, kGridWidth, kGridHeight);
        // Comes after the cells are added, so that they are there to be placed.
        Layout(4, 2, 5, 1, 1, 2, 0, 0, RECT{0, 0, kGridWidth, kGridHeight});
    }

    EffectCell* Cell(int kind) const
    {
        for (const auto& c : m_cells)
            if (c->kind == kind) return c.get();
        return nullptr;
    }
    // The cast holds because the constructor adds nothing but EffectCells. 0 stands for no cell,
    // which OnCellHover reads as the pointer having left.
    static int KindOf(GridCell* cell) { return cell != nullptr ? static_cast<EffectCell*>(cell)->kind : 0; }
    GridCell* HotCell() const
    {
        for (const auto& c : m_cells)
            if (c->IsHot()) return c.get();
        return nullptr;
    }

    void RedrawCell(GridCell* cell) override
    {
        // Only schedules a repaint; the drawing happens later in paintEvent.
        if (cell != nullptr) update(QRect(cell->rect.left, cell->rect.top, cell->rect.right - cell->rect.left, cell->rect.bottom - cell->rect.top));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), CPaneColors::GetInstance().Color(0));
        for (const auto& c : m_cells) {
            const QRect r(c->rect.left, c->rect.top, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
            // Selected wins over hot when a cell is both.
            if (c->IsSelected() || c->IsHot()) {
                p.fillRect(r, c->IsSelected() ? QColor(255, 226, 148) : QColor(255, 244, 204));
                p.setPen(QColor(194, 155, 41));
                // drawRect's outline reaches one pixel past the rectangle's width and height,
                // hence the -1s that keep the frame inside the cell.
                p.drawRect(r.adjusted(0, 0, -1, -1));
            } else {
                p.fillRect(r, Qt::white);
            }
            DrawEffectSample(p, r, c->kind);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const QPoint at = event->position().toPoint();
        GridCell* before = HotCell();
        // HoverAt answers only a cell the pointer has just entered: a move inside the hot cell
        // keeps it hot, and its preview.
        HoverAt(at.x(), at.y());
        GridCell* now = HotCell();
        if (now != before) m_owner.OnCellHover(KindOf(now));
    }
    void leaveEvent(QEvent*) override
    {
        SetHotCell(nullptr);
        // No further move arrives once the pointer is outside, so without this the last preview
        // would stay on the text.
        m_owner.OnCellHover(0);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Accepted before the button test, so other buttons' presses stop here too instead of
        // going on to the parent.
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        if (GridCell* cell = HitTest(at.x(), at.y())) m_owner.OnCellClick(KindOf(cell));
    }

private:
    CTextEffectsDlg& m_owner;
    std::vector<std::unique_ptr<EffectCell>> m_cells;
};

// ---- the pop-up ----

CTextEffectsDlg::CTextEffectsDlg(TShapeEditor& editor, QWidget* parent, std::function<void()> refreshCanvas)
    : CPopDialog(kDialogId, parent), m_editor(editor), m_refresh(std::move(refreshCanvas))
{
    setObjectName(QStringLiteral("TextEffectsPopup"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, CPaneColors::GetInstance().Color(0));
    setPalette(pal);
    m_grid = std::make_unique<CellGrid>(*this);
    resize(kGridWidth + 4, kGridHeight + 2);
}

CTextEffectsDlg::~CTextEffectsDlg()
{
    // Closed without a code (the window went away): what is pending is taken back.
    if (m_pending) {
        RestoreOriginal();
        DropPending();
    }
    // Page and grid are also Qt children of this widget; deleting them here takes them off its
    // child list before the QWidget base deletes what remains there.
    m_page.reset();
    m_grid.reset();
}

const std::vector<int>& CTextEffectsDlg::CellKinds()
{
    static const std::vector<int> kinds = {kNoEffectCell,       kTextEffectArc,  kTextEffectTrapezia,
                                           kTextEffectRotation, kTextEffectSymmetry, kTextEffectWave,
                                           kTextEffectRadiation};
    return kinds;
}

QWidget* CTextEffectsDlg::Grid() const { return m_grid.get(); }

QRect CTextEffectsDlg::CellRect(int kind) const
{
    const auto* c = m_grid->Cell(kind);
    if (c == nullptr) return QRect();
    return QRect(c->rect.left, c->rect.top, c->rect.right - c->rect.left, c->rect.bottom - c->rect.top);
}

int CTextEffectsDlg::SelectedKind() const
{
    // Cell is not tested for null because the grid was filled from this same list.
    for (int kind : CellKinds())
        if (m_grid->Cell(kind)->IsSelected()) return kind;
    return kNoEffectCell;
}

int CTextEffectsDlg::HotKind() const
{
    for (int kind : CellKinds())
        if (m_grid->Cell(kind)->IsHot()) return kind;
    return 0;
}

bool CTextEffectsDlg::Init()
{
    m_key = SelectedTextKey(m_editor);
    m_text = TextOf(m_key);
    m_params = TextEffectParams();
    m_chosen = false;
    m_previewKind = 0;
    if (m_text == nullptr) return false;
    // A text without an effect keeps the defaults just set.
    if (m_text->textTrans) LoadTextEffectParams(m_params, *m_text->textTrans);
    // A kind with no value in the record selects the no-effect cell.
    const int kind = m_params.Value(m_params.kind) != nullptr ? m_params.kind : kNoEffectCell;
    SelectCell(kind);
    ShowPage(kind);
    return true;
}

int CTextEffectsDlg::Run(const QRect& anchor, PopupSide side)
{
    // right() is the anchor's last pixel, so one more starts beside it: an anchor at 100 that is
    // 50 wide ends at 149 and the pop-up opens at 150.
    if (side == PopupSide::kBelow)
        ShowUnder(anchor);
    else
        ShowPopup(anchor.right() + 1, anchor.top(), anchor.height());
    return RunModalLoop();
}

void CTextEffectsDlg::SelectCell(int kind)
{
    // Cleared first so that one cell at most stays selected; an unknown kind leaves none, which
    // SelectedKind reports as kNoEffectCell.
    m_grid->SetAllSelected(false);
    if (auto* c = m_grid->Cell(kind)) c->SetSelected(true);
    m_grid->update();
}

void CTextEffectsDlg::ShowPage(int kind)
{
    // The old page is deleted at once, so this must not run from one of that page's own signals.
    // An apply still waiting on its timer goes with it, but its value is already in the record.
    if (m_page) {
        m_page->hide();
        m_page.reset();
    }
    // A kind without a value is kept as 0, which ShowChosen turns back into kNoEffectCell.
    m_params.kind = m_params.Value(kind) != nullptr ? kind : 0;
    m_page = MakeTextSetPage(kind, this);
    if (m_page) {
        m_page->SetOwner(this);
        m_page->Init(&m_params, &m_editor);
        connect(m_page.get(), &CPropTextSetDlg::refreshRequested, this, &CTextEffectsDlg::OnPageRefresh);
        m_page->move(0, kGridHeight + 4);
        m_page->show();
        // Read after the move: a page 100 high at y = 312 has its bottom at 411 and makes the
        // pop-up 412 high.
        resize(std::max(kGridWidth + 4, m_page->width()), m_page->geometry().bottom() + 1);
    } else {
        resize(kGridWidth + 4, kGridHeight + 2);
    }
}

void CTextEffectsDlg::EnsurePending()
{
    // Later calls keep the first command, so what it restores stays the text from before the first
    // preview or edit.
    if (m_pending || m_key == nullptr) return;
    m_pending = std::make_unique<CCmdTransformText>(m_key);
    m_editor.SetPreviewRunning(true);
}

void CTextEffectsDlg::RestoreOriginal()
{
    // The command survives its Unexecute, so this can run again for every cell hovered.
    if (m_pending) m_pending->Unexecute();
}

void CTextEffectsDlg::DropPending()
{
    // Does not restore the text: a caller that wants the old state back calls RestoreOriginal
    // first.
    m_pending.reset();
    m_chosen = false;
    m_editor.SetPreviewRunning(false);
}

void CTextEffectsDlg::RefreshCanvas()
{
    if (m_refresh) m_refresh();
}

void CTextEffectsDlg::ShowKind(int kind)
{
    if (m_text == nullptr) return;
    EnsurePending();
    {
        TEditorLock lock;
        // Starting from the original keeps effects from piling up as the pointer crosses cells.
        // That original may carry an effect of its own, which the next call removes.
        RestoreOriginal();
        RemoveTextEffect(*m_text);
        // A copy, so a hover does not change which kind the record holds as chosen.
        TextEffectParams p = m_params;
        p.kind = kind;
        ApplyTextEffectParams(*m_text, p);
        RecentreTextKey(*m_key);
    }
    RefreshCanvas();
}

void CTextEffectsDlg::ShowChosen()
{
    m_previewKind = 0;
    if (!m_pending) return;
    // Nothing chosen yet: dropping the command as well as the preview clears the editor's preview
    // flag, so a mere hover leaves nothing behind.
    if (!m_chosen) {
        {
            TEditorLock lock;
            RestoreOriginal();
        }
        DropPending();
        RefreshCanvas();
        return;
    }
    ShowKind(m_params.kind != 0 ? m_params.kind : kNoEffectCell);
}

void CTextEffectsDlg::OnCellHover(int kind)
{
    if (m_text == nullptr || kind == m_previewKind) return;
    if (kind == 0) {
        ShowChosen();
        return;
    }
    m_previewKind = kind;
    ShowKind(kind);
}

void CTextEffectsDlg::OnCellClick(int kind)
{
    if (m_text == nullptr || m_grid->Cell(kind) == nullptr) return;
    m_previewKind = 0;
    // The kind is passed in because m_params.kind is still the previous choice until ShowPage sets
    // it.
    ShowKind(kind);
    m_chosen = true;
    SelectCell(kind);
    ShowPage(kind);
}

void CTextEffectsDlg::OnPageWillApply()
{
    EnsurePending();
    m_chosen = true;
}

void CTextEffectsDlg::OnPageRefresh()
{
    m_chosen = true;
    RefreshCanvas();
}

bool CTextEffectsDlg::ClosePopup(int code)
{
    // A refused close leaves the pending command and the text untouched.
    if (!CPopDialog::ClosePopup(code)) return false;
    if (code == IDOK && m_page && m_page->ApplyPending()) {
        // A value typed just before an accepting close still counts.
        m_page->ApplyEffect();
        m_chosen = true;
    }
    // Stopped before the command is settled: a late tick would change the text after it was
    // committed or restored.
    if (m_page) m_page->StopPendingApply();
    if (m_pending) {
        if (code == IDOK && m_chosen) {
            // The text may be showing a hovered kind. With arc clicked and wave under the pointer,
            // the arc is put back before the step is handed over.
            if (m_previewKind != 0) ShowChosen();
            // Moved out first, because DropPending would destroy it; that call then clears the
            // preview flag before DoCommand runs.
            std::unique_ptr<TCommand> step = std::move(m_pending);
            DropPending();
            m_editor.DoCommand(std::move(step));
        } else {
            {
                TEditorLock lock;
                RestoreOriginal();
            }
            DropPending();
        }
        RefreshCanvas();
    }
    return true;
}

// Counts as accepting, yet with nothing chosen ClosePopup still takes the previews back.
void CTextEffectsDlg::OnDeactivateApp() { ClosePopup(IDOK); }
