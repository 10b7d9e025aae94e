/*
 * Two modal forms over the profile: one for the schedule and the machine id permission, one for
 * the time-out and proxy. Each constructor fills its fields through the same read functions the
 * update check uses, so defaults and limits agree. Each accept override writes the fields back and
 * then calls QDialog::accept to close; cancelling writes nothing. The network window opens from
 * the first one but saves on its own.
 */
#include "app/update/ui/dlgupdatesettings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/base/ui/messagebox.h"
#include "app/base/ui/uistrings.h"
#include "app/update/updatetransfer.h"
#include "platform/profile.h"

namespace {

// The longest interval in days the spin box offers; ReadUpdateInterval itself has no upper limit.
constexpr int kMaxInterval = 365;

}  // namespace

// ---- Settings -----------------------------------------------------------------------------------

CDlgCheckForUpdatesSettings::CDlgCheckForUpdatesSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CheckForUpdatesSettings"));
    setWindowTitle(Str(kStrSettingsTitle));
    const IProfile& profile = GetProfile();
    m_auto = new QCheckBox(Str(kStrAutoCheckEvery), this);
    // A missing entry counts as on, the same default IsUpdateDue uses.
    m_auto->setChecked(profile.GetInt(kUpdateSection, "Auto check", 1) != 0);
    m_interval = new QSpinBox(this);
    m_interval->setRange(1, kMaxInterval);
    // ReadUpdateInterval gives at least 1 and the minimum caps the top, so the value fits the
    // range. A stored 1000 shows as 365, and OK then writes 365.
    m_interval->setValue(std::min(ReadUpdateInterval(profile), kMaxInterval));
    // Set by hand once, because the check box got its state before the connection below existed
    // and its signal reached nobody.
    m_interval->setEnabled(m_auto->isChecked());
    connect(m_auto, &QCheckBox::toggled, m_interval, &QWidget::setEnabled);
    m_sendId = new QCheckBox(Str(kStrSendMachineId), this);
    m_sendId->setChecked(IsMachineIdAllowed(profile));
    m_network = new QPushButton(Str(kStrNetworkButton), this);
    connect(m_network, &QPushButton::clicked, this, [this] {
        // The network window writes the profile on its own OK, so cancelling this window
        // afterwards does not undo what was saved there.
        CDlgNetwork network(this);
        network.exec();
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so the connection through QDialog still reaches the override below, which
    // does the saving.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* every = new QHBoxLayout;
    every->addWidget(m_auto);
    every->addWidget(m_interval);
    every->addWidget(new QLabel(Str(kStrDays), this));
    every->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_network);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(every);
    layout->addWidget(m_sendId);
    layout->addLayout(bottom);
}

void CDlgCheckForUpdatesSettings::accept() {
    IProfile& profile = GetProfile();
    profile.WriteInt(kUpdateSection, "Auto check", m_auto->isChecked() ? 1 : 0);
    // Written even when the automatic check is off, so the chosen number is still there when it is
    // turned on again.
    profile.WriteInt(kUpdateSection, "Interval", m_interval->value());
    SetMachineIdAllowed(profile, m_sendId->isChecked());
    // The base call closes the window with the accepted result; without it OK would save and leave
    // the window open.
    QDialog::accept();
}

// ---- Network ------------------------------------------------------------------------------------

CDlgNetwork::CDlgNetwork(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NetworkSettings"));
    setWindowTitle(Str(kStrNetworkTitle));
    const IProfile& profile = GetProfile();
    const ProxySettings proxy = ReadProxySettings(profile);

    m_timeout = new QSpinBox(this);
    // The same limits ClampConnectionTimeout applies, so a value chosen here is saved unchanged.
    m_timeout->setRange(kMinConnectionTimeout, kMaxConnectionTimeout);
    m_timeout->setValue(ReadConnectionTimeout(profile));
    auto* timeoutLabel = new QLabel(Str(kStrConnectionTimeout), this);
    timeoutLabel->setBuddy(m_timeout);

    auto* group = new QGroupBox(Str(kStrProxyGroup), this);
    m_use = new QCheckBox(Str(kStrUseProxy), group);
    m_use->setChecked(proxy.use);
    m_kindGroup = new QButtonGroup(this);
    // The order must follow ProxyKind's numbers: the index becomes the button's id, and accept
    // casts that id back to a ProxyKind.
    const int kindIds[3] = {kStrHttpProxy, kStrSocks4Proxy, kStrSocks5Proxy};
    for (int i = 0; i < 3; ++i) {
        m_kinds[i] = new QRadioButton(Str(kindIds[i]), group);
        m_kindGroup->addButton(m_kinds[i], i);
    }
    // The index stays within the three buttons because ProxyKindFromStored turns any stored number
    // into 0, 1 or 2.
    m_kinds[static_cast<int>(proxy.kind)]->setChecked(true);
    m_address = new QLineEdit(QString::fromStdString(proxy.address), group);
    // Port 0, the default for a missing entry, shows as an empty field rather than as "0".
    m_port = new QLineEdit(proxy.port > 0 ? QString::number(proxy.port) : QString(), group);
    // The validator only limits typing. It lets the field be empty, and text set by code is not
    // checked, so accept tests the port again.
    m_port->setValidator(new QIntValidator(1, 65535, m_port));
    m_addressLabel = new QLabel(Str(kStrProxyAddress), group);
    m_addressLabel->setBuddy(m_address);
    m_portLabel = new QLabel(Str(kStrProxyPort), group);
    m_portLabel->setBuddy(m_port);
    connect(m_use, &QCheckBox::toggled, this, [this] { EnableProxyFields(); });
    // Called once directly, since m_use was set before its signal was connected.
    EnableProxyFields();

    auto* grid = new QGridLayout(group);
    // Three grid columns, one for each proxy kind; the check box spans them all and the address
    // takes the last two.
    grid->addWidget(m_use, 0, 0, 1, 3);
    for (int i = 0; i < 3; ++i) grid->addWidget(m_kinds[i], 1, i);
    grid->addWidget(m_addressLabel, 2, 0);
    grid->addWidget(m_address, 2, 1, 1, 2);
    grid->addWidget(m_portLabel, 3, 0);
    grid->addWidget(m_port, 3, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* top = new QHBoxLayout;
    top->addWidget(timeoutLabel);
    top->addWidget(m_timeout);
    top->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

// Switches the fields one by one instead of disabling the group box, because m_use sits in that
// box and would be disabled with them.
void CDlgNetwork::EnableProxyFields() {
    const bool on = m_use->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(m_kinds[0]), static_cast<QWidget*>(m_kinds[1]),
                       static_cast<QWidget*>(m_kinds[2]), static_cast<QWidget*>(m_address),
                       static_cast<QWidget*>(m_port), static_cast<QWidget*>(m_addressLabel),
                       static_cast<QWidget*>(m_portLabel)}) {
        w->setEnabled(on);
    }
}

void CDlgNetwork::accept() {
    IProfile& profile = GetProfile();
    // Type, address and port are taken from the fields only while the proxy is used; otherwise
    // the stored ones stay.
    ProxySettings proxy = ReadProxySettings(profile);
    // With the box cleared only this flag changes. A stored SOCKS5 proxy on port 1080 keeps its
    // kind, address and port for the next time it is switched on, even if the fields were edited.
    proxy.use = m_use->isChecked();
    if (proxy.use) {
        // checkedId is -1 when no button is checked; the maximum turns that into 0, HTTP.
        proxy.kind = static_cast<ProxyKind>(std::max(0, m_kindGroup->checkedId()));
        proxy.address = TrimBlanks(m_address->text().toStdString());
        // Tested after trimming, so an address of blanks alone is refused too.
        if (proxy.address.empty()) {
            MessageBoxResF(MB_OK | MB_ICONWARNING, kStrProxyAddressInvalid);
            m_address->setFocus();
            return;
        }
        bool ok = false;
        const int port = m_port->text().trimmed().toInt(&ok);
        // Empty or non-numeric text leaves ok false; " 8080 " passes because it was trimmed first.
        if (!ok || port < 1 || port > 65535) {
            MessageBoxResF(MB_OK | MB_ICONWARNING, kStrProxyPortInvalid);
            m_port->setFocus();
            return;
        }
        proxy.port = port;
    }
    // Saving starts only after the checks, so a refused proxy leaves the stored time-out untouched
    // as well.
    SaveConnectionTimeout(profile, m_timeout->value());
    SaveProxySettings(profile, proxy);
    QDialog::accept();
}
