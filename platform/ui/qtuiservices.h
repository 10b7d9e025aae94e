#pragma once
// The real CUiServices: Qt's message boxes and dialogs, the desktop's browser, QProcess.
// Dialogs are owned by the active window (or the window given by SetDialogOwner). The texts they
// are given (messages, captions, file filters) are shown through the text lookup when one is set:
// the language in effect, for the English texts the engine hands over.
// Thread safety: user-interface thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

#include "platform/uiservices.h"

class CQtUiServices final : public CUiServices {
public:
    // The fallback start folder of the file dialogs is the user's documents folder (the home
    // folder when there is none).
    CQtUiServices();

    // The window that owns the dialogs; null: the application's active window.
    void SetDialogOwner(QWidget* owner) { m_owner = owner; }
    // The text shown for a text given (none: the text itself).
    using TextLookup = std::function<QString(const std::string& text)>;
    void SetTextLookup(TextLookup lookup) { m_lookup = std::move(lookup); }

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
    QString Text(const std::string& text) const;
    QPointer<QWidget> m_owner;
    TextLookup m_lookup;
};
