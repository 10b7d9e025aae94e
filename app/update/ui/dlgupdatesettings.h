#pragma once
// The update check's settings windows: "Settings" (the automatic check, its interval in days,
// whether the machine's hashed id may be sent, and "Network...") and "Network Settings" (the
// connection time-out and the proxy). Both read the profile when made and write it on OK.
//
// Thread safety: user-interface thread only.

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CDlgCheckForUpdatesSettings final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgCheckForUpdatesSettings(QWidget* parent = nullptr);
    void accept() override;

    QCheckBox* AutoCheck() const { return m_auto; }
    QSpinBox* Interval() const { return m_interval; }
    QCheckBox* SendMachineId() const { return m_sendId; }
    QPushButton* NetworkButton() const { return m_network; }

private:
    QCheckBox* m_auto = nullptr;
    QSpinBox* m_interval = nullptr;
    QCheckBox* m_sendId = nullptr;
    QPushButton* m_network = nullptr;
};

class CDlgNetwork final : public QDialog {
    Q_OBJECT
public:
    explicit CDlgNetwork(QWidget* parent = nullptr);
    // Refuses a used proxy without an address or a port in 1 .. 65535 (says so, focus on the
    // field, the window stays); otherwise saves and closes.
    void accept() override;

    QSpinBox* Timeout() const { return m_timeout; }
    QCheckBox* UseProxy() const { return m_use; }
    QRadioButton* Kind(int index) const { return m_kinds[index]; }
    QLineEdit* Address() const { return m_address; }
    QLineEdit* Port() const { return m_port; }

private:
    void EnableProxyFields();

    QSpinBox* m_timeout = nullptr;
    QCheckBox* m_use = nullptr;
    QRadioButton* m_kinds[3] = {};
    QButtonGroup* m_kindGroup = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_portLabel = nullptr;
    QLineEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
};
