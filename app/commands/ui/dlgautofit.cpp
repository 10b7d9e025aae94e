/*
 * Carries one padding value from the profile through a spin box to the caller. The constructor
 * seeds the box from StoredPadding, accept writes the box's value back before the dialog closes,
 * and RunAutoFitDialog reads it from the dialog, which is still alive after exec returns.
 */
#include "app/commands/ui/dlgautofit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/base/ui/onlinehelp.h"
#include "app/base/ui/uistrings.h"
#include "platform/profile.h"

CDlgAutoFitMovieSize::CDlgAutoFitMovieSize(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setProperty(kHelpIdProperty, kDialogId);
    setWindowTitle(Str(kStrAutoFitTitle));
    m_padding = new QSpinBox(this);
    m_padding->setObjectName(QStringLiteral("1005"));
    // The range comes before the value: a spin box starts with a maximum of 99, which would cut a
    // stored 100 to 99.
    m_padding->setRange(0, kMaxPadding);
    m_padding->setValue(StoredPadding());
    auto* form = new QFormLayout;
    form->addRow(Str(kStrAutoFitPadding), m_padding);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

int CDlgAutoFitMovieSize::StoredPadding() {
    const int32_t value = GetProfile().GetInt("MovieSize", "Padding", kDefaultPadding);
    // An out-of-range value is replaced, not clamped: 150 gives 20, not 100.
    return value >= 0 && value <= kMaxPadding ? value : kDefaultPadding;
}

int CDlgAutoFitMovieSize::Padding() const { return m_padding->value(); }

void CDlgAutoFitMovieSize::accept() {
    // A text still being typed is taken as the box reads it (within the range).
    m_padding->interpretText();
    GetProfile().WriteInt("MovieSize", "Padding", Padding());
    QDialog::accept();
}

std::optional<int> RunAutoFitDialog(QWidget* parent) {
    CDlgAutoFitMovieSize dialog(parent);
    // An empty result keeps Cancel apart from an accepted padding of 0.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Padding();
}
