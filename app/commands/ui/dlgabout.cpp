#include "app/commands/ui/dlgabout.h"

#include <utility>

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/base/ui/onlinehelp.h"
#include "app/base/ui/uistrings.h"

#ifndef PLINDORIA_BUILD_LINE
#define PLINDORIA_BUILD_LINE ""
#endif

CStaticLinkLabel::CStaticLinkLabel(const QString& url, QWidget* parent) : QLabel(parent), m_url(url) {
    setTextFormat(Qt::PlainText);
    setText(url);
    QFont linkFont = font();
    linkFont.setUnderline(true);
    setFont(linkFont);
    QPalette linkPalette = palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Link));
    setPalette(linkPalette);
    setCursor(Qt::PointingHandCursor);
}

void CStaticLinkLabel::Open() const { OpenUrlThroughServices(m_url); }

void CStaticLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Open();
    QLabel::mouseReleaseEvent(event);
}

QString CDlgAbout::BuildLine() {
    const QString build = QString::fromUtf8(PLINDORIA_BUILD_LINE);
    return build.isEmpty() ? Str(kStrBuild) : Str(kStrBuild) + QLatin1Char(' ') + build;
}

CDlgAbout::CDlgAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setProperty(kHelpIdProperty, kDialogId);
    setWindowTitle(Str(kStrAboutTitle));

    auto* icon = new QLabel(this);
    icon->setPixmap(windowIcon().pixmap(32, 32));
    auto* title = new QLabel(Str(kStrAboutProduct), this);
    title->setObjectName(QStringLiteral("1059"));
    QFont titleFont = title->font();
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* build = new QLabel(BuildLine(), this);
    build->setObjectName(QStringLiteral("1460"));
    auto* owner = new QLabel(Str(kStrAboutOwnership), this);

    auto* contact = new QGroupBox(this);
    auto* grid = new QGridLayout(contact);
    auto* web = new CStaticLinkLabel(Str(kStrWebSiteUrl), contact);
    web->setObjectName(QStringLiteral("1055"));
    auto* support = new CStaticLinkLabel(Str(kStrSupportUrl), contact);
    support->setObjectName(QStringLiteral("1053"));
    grid->addWidget(new QLabel(Str(kStrAboutWebsite), contact), 0, 0);
    grid->addWidget(web, 0, 1);
    grid->addWidget(new QLabel(Str(kStrAboutSupport), contact), 1, 0);
    grid->addWidget(support, 1, 1);
    // The other ways to reach the maker, under the links.
    const std::pair<int, int> rows[] = {
        {kStrAboutTel, kStrAboutTelNumber}, {kStrAboutFax, kStrAboutFaxNumber}, {kStrAboutPostal, kStrAboutPostalAddress}};
    int row = 2;
    for (const auto& [label, value] : rows) {
        grid->addWidget(new QLabel(Str(label), contact), row, 0);
        auto* text = new QLabel(Str(value), contact);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(text, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);

    auto* notice = new QLabel(Str(kStrAboutNotice), this);
    notice->setObjectName(QStringLiteral("1060"));
    notice->setWordWrap(true);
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
    setMinimumWidth(380);
}

void ShowAboutDialog(QWidget* parent) {
    CDlgAbout dialog(parent);
    dialog.exec();
}
