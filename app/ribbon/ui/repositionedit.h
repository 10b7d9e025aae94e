#pragma once
// The Canvas Size panel's width and height edits: a finished entry (Return or leaving the edit)
// sends the edit's command; the value is read with ParseStageSizeText (digits only, saturating,
// 10 .. 2880) and shown back as the number it became.
// Thread safety: user-interface thread only.

#include <QLineEdit>

#include <functional>

class CZvRePositionEdit : public QLineEdit {
    Q_OBJECT
public:
    // commandId: IDC_VIEW_WIDTH or IDC_VIEW_HEIGHT. send(commandId) on a finished entry.
    CZvRePositionEdit(int commandId, std::function<void(int)> send, QWidget* parent = nullptr);
    ~CZvRePositionEdit() override;

    int CommandId() const { return m_commandId; }
    // The size the edit's text stands for (10 .. 2880).
    int32_t Value() const;
    // Shows a size ("%d").
    void SetValue(int32_t value);

private:
    int m_commandId;
    std::function<void(int)> m_send;
};
