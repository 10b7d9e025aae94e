#pragma once
// The About dialog: the product title with its version, the build line, the maker's contact
// lines with the web-site and support links (opened through the services' OpenUrl) and the legal
// notice. The build line's text is fixed when the program is compiled (PLINDORIA_BUILD_LINE).
//
// Thread safety: GUI thread only.

#include <QDialog>
#include <QLabel>

// A label showing a link that opens its address through the services when clicked.
class CStaticLinkLabel : public QLabel {
    Q_OBJECT
public:
    CStaticLinkLabel(const QString& url, QWidget* parent = nullptr);
    QString Url() const { return m_url; }
    // Opens the address (as a click does).
    void Open() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_url;
};

class CDlgAbout : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 4127;
    explicit CDlgAbout(QWidget* parent = nullptr);

    // "Build", a blank and the compiled build text; "Build" alone when there is none.
    static QString BuildLine();
};

// The About command: shows the dialog modally.
void ShowAboutDialog(QWidget* parent);
