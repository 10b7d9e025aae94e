#pragma once
// The Auto Fit dialog: the padding (0 to 100) the Auto Fit command leaves around the content.
// The padding starts from the profile's "MovieSize"/"Padding" (default 20) and is stored there
// only after OK; Cancel stores nothing.
//
// Thread safety: GUI thread only.

#include <QDialog>

#include <optional>

class QSpinBox;

class CDlgAutoFitMovieSize : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 359;
    static constexpr int kDefaultPadding = 20;
    static constexpr int kMaxPadding = 100;

    explicit CDlgAutoFitMovieSize(QWidget* parent = nullptr);

    // The stored padding: "MovieSize"/"Padding" when within 0..100, else 20.
    static int StoredPadding();
    int Padding() const;
    QSpinBox* PaddingBox() const { return m_padding; }

    void accept() override;

private:
    QSpinBox* m_padding = nullptr;  // owned by the dialog (child): edit 1005 with its spin 1215
};

// Shows the dialog modally: the padding after OK (also stored), nothing after Cancel.
std::optional<int> RunAutoFitDialog(QWidget* parent);
