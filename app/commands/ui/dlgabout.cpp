/*
 * Builds the About dialog in its constructor and shows it modally. From top to bottom it has a
 * header with icon, product, build line and ownership, a box with links and contact rows, the
 * notice and an OK button. The texts are fetched through Str during construction, and
 * ShowAboutDialog makes a new dialog for each call, so nothing is kept between two showings.
 */
#include "app/commands/ui/dlgabout.h"

#include <utility>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/base/ui/onlinehelp.h"
#include "app/base/ui/uistrings.h"
#include "panels/ui/statictext.h"

#ifndef PLINDORIA_BUILD_LINE
// Must expand to a string literal, which BuildLine reads as UTF-8. The empty default leaves the
// label alone.
#define PLINDORIA_BUILD_LINE ""
#endif

namespace {

// A link showing its address, which a click opens through the services.
CStaticLink* AddressLink(const QString& url, const QString& name, QWidget* parent) {
    // The address is both the shown text and the target. The lambda holds its own copy, and with
    // the link as context the connection ends when the parent deletes the link.
    auto* link = new CStaticLink(url, parent);
    link->setObjectName(name);
    link->SetHoverCursor(QCursor(Qt::PointingHandCursor));
    QObject::connect(link, &CStaticLink::clicked, link, [url] { OpenUrlThroughServices(url); });
    return link;
}

}  // namespace

QString CDlgAbout::BuildLine() {
    const QString build = QString::fromUtf8(PLINDORIA_BUILD_LINE);
    // A build text of "7" gives the label, a space and "7"; an empty one gives the label without a
    // trailing space.
    return build.isEmpty() ? Str(kStrBuild) : Str(kStrBuild) + QLatin1Char(' ') + build;
}

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setProperty(kHelpIdProperty, kDialogId);
    setWindowTitle(Str(kStrAboutTitle));

    auto* icon = new QLabel(this);
    // The dialog sets no icon of its own, so Qt supplies an inherited one; without any, the pixmap
    // is null and the label stays empty.
    icon->setPixmap(windowIcon().pixmap(32, 32));
    auto* title = new CStaticText(Str(kStrAboutProduct), this);
    title->setObjectName(QStringLiteral("1059"));
    title->SetFontSize(12);
    title->SetBold(true);
    auto* build = new QLabel(BuildLine(), this);
    build->setObjectName(QStringLiteral("1460"));
    auto* owner = new QLabel(Str(kStrAboutOwnership), this);

    auto* contact = new QGroupBox(this);
    auto* grid = new QGridLayout(contact);
    CStaticLink* web = AddressLink(Str(kStrWebSiteUrl), QStringLiteral("1055"), contact);
    CStaticLink* support = AddressLink(Str(kStrSupportUrl), QStringLiteral("1053"), contact);
    grid->addWidget(new QLabel(Str(kStrAboutWebsite), contact), 0, 0);
    grid->addWidget(web, 0, 1);
    grid->addWidget(new QLabel(Str(kStrAboutSupport), contact), 1, 0);
    grid->addWidget(support, 1, 1);
    // The other ways to reach the maker, under the links.
    const std::pair<int, int> rows[] = {
        {kStrAboutTel, kStrAboutTelNumber}, {kStrAboutFax, kStrAboutFaxNumber}, {kStrAboutPostal, kStrAboutPostalAddress}};
    // The two links occupy rows 0 and 1, so the three pairs land in rows 2, 3 and 4. A further
    // link above means raising this start value.
    int row = 2;
    for (const auto& [label, value] : rows) {
        grid->addWidget(new QLabel(Str(label), contact), row, 0);
        auto* text = new QLabel(Str(value), contact);
        // These values are not links, so they can be marked with the mouse for copying.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(text, row, 1);
        ++row;
    }
    // Spare width goes to the values, and the labels keep their natural width.
    grid->setColumnStretch(1, 1);

    // The notice wraps at the dialog's width.
    auto* notice = new CStaticText(Str(kStrAboutNotice), this);
    notice->setObjectName(QStringLiteral("1060"));
    notice->ModifyTextStyle(STS_AUTOSIZE, 0);
    // With the width hint ignored, a long notice cannot stretch the dialog to the length of its
    // text.
    notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* header = new QHBoxLayout;
    header->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->addWidget(title);
    titles->addWidget(build);
    titles->addWidget(owner);
    header->addLayout(titles, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addWidget(contact);
    layout->addWidget(notice);
    layout->addWidget(buttons);
    // A floor is needed because the notice asks for no width itself.
    setMinimumWidth(380);
}

void ShowAboutDialog(QWidget* parent) {
    // Lives on the stack: exec returns when the dialog closes, and its child widgets go with it.
    // The result is dropped, as there is nothing to apply.
    CDlgAbout dialog(parent);
    dialog.exec();
}
