#pragma once
// The About dialog: the product title with its version, the build line, the maker's contact
// lines with the web-site and support links (CStaticLink, opened through the services' OpenUrl)
// and the legal notice; title and notice are CStaticText. The build line's text is fixed when the
// program is compiled (PLINDORIA_BUILD_LINE).
//
// Thread safety: GUI thread only.

#include <QDialog>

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
