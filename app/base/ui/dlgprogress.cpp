/*
 * Shows progress for work that occupies the user-interface thread. The operation calls SetPos,
 * StepIt and CheckCancel, and each of them runs PumpMessages first, so painting and clicks get
 * through between pieces of work. Cancelling just sets m_cancelRequested; the dialog stays up
 * until the operation reads the flag and calls DestroyWindow. Create and EnableOwner form a pair
 * around the owner window, with m_ownerDisabled recording whether there is anything to undo.
 */
#include "app/base/ui/dlgprogress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/ui/uistrings.h"
#include "platform/uikitcore.h"

#include <algorithm>
#include <cstdint>

namespace {

// Qt's bar refuses an empty range; the bar shows 0 of 1 then.
void ApplyRange(QProgressBar* bar, int lower, int upper) {
    if (upper > lower) bar->setRange(lower, upper);
    else bar->setRange(0, 1);
}

}  // namespace

CDlgProgress::CDlgProgress(int captionId) : m_captionId(captionId == 0 ? kDefaultCaptionId : captionId) {
    setObjectName(QString::number(kDialogId));
    setModal(false);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("1055"));
    m_bar->setTextVisible(false);
    m_percent = new QLabel(QStringLiteral("100%"), this);
    m_percent->setObjectName(QStringLiteral("1056"));
    // Reserves room for the widest text, so the bar does not change its width as the percentage
    // grows.
    m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("100%")) + 8);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_cancel = box->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("2"));
    connect(box, &QDialogButtonBox::rejected, this, &CDlgProgress::reject);

    auto* row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_percent);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(box);
    setMinimumWidth(320);
}

// Gives the owner back even when the operation leaves early without calling DestroyWindow.
CDlgProgress::~CDlgProgress() { EnableOwner(); }

bool CDlgProgress::Create(QWidget* parent) {
    QWidget* owner = parent ? parent->window() : nullptr;
    m_owner = owner;
    // An owner that was already disabled is left alone, so EnableOwner will not enable a window
    // that something else disabled.
    if (owner && owner->isEnabled()) {
        owner->setEnabled(false);
        m_ownerDisabled = true;
    }
    // The Dialog flag keeps this a window of its own instead of a child drawn inside the owner.
    // setParent hides the widget, so show has to come later.
    if (owner && parentWidget() != owner) setParent(owner, windowFlags() | Qt::Dialog);
    // A window under a disabled owner is disabled with it; the dialog must stay usable.
    setEnabled(true);
    ApplyRange(m_bar, m_lower, m_upper);
    m_bar->setValue(m_lower);
    m_pos = m_lower;
    setWindowTitle(Str(m_captionId));
    show();
    return true;
}

void CDlgProgress::EnableOwner() {
    // m_owner is a QPointer and turns null if the owner is destroyed first. Clearing the flag
    // afterwards makes a second call, as from the destructor after DestroyWindow, do nothing.
    if (m_ownerDisabled && m_owner) m_owner->setEnabled(true);
    m_ownerDisabled = false;
}

void CDlgProgress::DestroyWindow() {
    EnableOwner();
    hide();
}

void CDlgProgress::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    ApplyRange(m_bar, lower, upper);
}

void CDlgProgress::SetStep(int step) { m_step = step; }

void CDlgProgress::SetPos(int pos) {
    PumpMessages();
    m_pos = pos;
    m_bar->setValue(pos);
    UpdatePercent(pos);
}

int CDlgProgress::StepIt() {
    PumpMessages();
    const int previous = m_pos;
    // The sum is made in 64 bits and then clamped, so a large step cannot overflow int.
    const int64_t next = static_cast<int64_t>(previous) + m_step;
    m_pos = next > INT32_MAX ? INT32_MAX : next < INT32_MIN ? INT32_MIN : static_cast<int>(next);
    // Past the end the bar starts again from its beginning, as a classic step does.
    const int64_t span = static_cast<int64_t>(m_upper) - m_lower;
    const int64_t done = static_cast<int64_t>(m_pos) - m_lower;
    // With range 0..100, position 100 shows a full bar and 110 shows 110 % 100 = 10. Only the bar
    // wraps: m_pos keeps growing, and the percentage is worked out from it.
    m_bar->setValue(span > 0 && done > span ? static_cast<int>(m_lower + done % span) : m_pos);
    UpdatePercent(m_pos);
    return previous;
}

bool CDlgProgress::CheckCancel() {
    // Events run before the flag is read, so a click already waiting counts in this call.
    PumpMessages();
    const bool cancelled = m_cancelRequested;
    m_cancelRequested = false;
    return cancelled;
}

QString CDlgProgress::PercentText() const { return m_percent->text(); }

// Does not call QDialog::reject, which would hide the dialog while the operation is still running.
void CDlgProgress::reject() { m_cancelRequested = true; }

void CDlgProgress::closeEvent(QCloseEvent* event) {
    // The close box asks to cancel; the operation closes the dialog.
    m_cancelRequested = true;
    event->ignore();
}

// Runs handlers of every kind of pending event, user input and timers included, so other code may
// run inside each progress call.
void CDlgProgress::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void CDlgProgress::UpdatePercent(int pos) {
    const QString text = QString::fromStdString(ProgressPercentText(m_lower, m_upper, pos));
    // Many small steps give the same text; the label is then left alone and need not be repainted.
    if (m_percent->text() != text) m_percent->setText(text);
}
