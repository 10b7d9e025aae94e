#pragma once
// The real CUiServices: Qt's message boxes and dialogs, the desktop's browser, QProcess.
// Dialogs are owned by the active window (or the window given by SetDialogOwner).
// Thread safety: user-interface thread only.

#include <QPointer>
#include <QWidget>

#include "platform/uiservices.h"

class CQtUiServices final : public CUiServices {
public:
    // The fallback start folder of the file dialogs is the user's documents folder (the home
    // folder when there is none).
    CQtUiServices();

    // The window that owns the dialogs; null: the application's active window.
    void SetDialogOwner(QWidget* owner) { m_owner = owner; }

    int MessageBox(const std::string& text, const std::string& caption, int type) override;
    std::vector<std::string> GetOpenFileNames(const std::string& caption, const std::string& filter,
                                              const std::string& initialPath) override;
    std::string GetOpenFileName(const std::string& caption, const std::string& filter,
                                const std::string& initialPath) override;
    std::string GetSaveFileName(const std::string& caption, const std::string& filter,
                                const std::string& initialPath) override;
    std::optional<uint32_t> ChooseColor(uint32_t initial) override;
    bool PrintDialog() override;
    bool PrintSetupDialog() override;
    bool StartDetached(const std::string& program, const std::vector<std::string>& args) override;
    void RunProcess(const std::string& program, const std::vector<std::string>& args,
                    std::function<void(const ProcessOutcome&)> done) override;

protected:
    bool OpenWebAddress(const std::string& url) override;

private:
    QWidget* Owner() const;
    QPointer<QWidget> m_owner;
};
