#pragma once
// The small modal "Input" dialog that asks for one integer: caption, label and unit from one
// prompt text ("caption\nlabel\nunit"), a CNumEdit that refuses anything outside the range and
// shows the hint "Enter an integer between <minimum> and <maximum>." as a tooltip, OK and Cancel.
// Thread safety: user-interface thread only.

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class CNumEdit;
class QLabel;
class QPushButton;

class CNumDialog : public QDialog {
    Q_OBJECT
public:
    // promptId: the string id of the prompt; fallback: the prompt when the table has no text.
    CNumDialog(int promptId, int32_t minimum, int32_t maximum, int32_t value, QWidget* parent = nullptr,
               const QString& fallback = QString());

    // The value taken on OK (the edit's text read, 0 when it does not read).
    int32_t GetValue() const { return m_value; }
    CNumEdit* Edit() const { return m_edit; }
    QLabel* Label() const { return m_label; }
    QLabel* Unit() const { return m_unit; }
    QPushButton* OkButton() const { return m_ok; }
    // The hint shown last (empty once it was hidden).
    const QString& ShownHint() const { return m_hint; }

    void accept() override;

    // Runs the dialog: the value on OK, nothing on Cancel.
    static std::optional<int32_t> Ask(int promptId, int32_t minimum, int32_t maximum, int32_t value,
                                      QWidget* parent, const QString& fallback = QString());

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowHint(const QString& text);

    CNumEdit* m_edit = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_unit = nullptr;
    QPushButton* m_ok = nullptr;
    int32_t m_value = 0;
    QString m_hint;
};
