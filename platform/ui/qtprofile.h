#pragma once
// The per-user settings file behind the engine's profile interface: an ini file in the user's
// configuration folder ("Orvessa/Zarvek Plindoria.ini"). A section's "\" becomes "/", so
// "Windows\MainWnd" is the group "Windows/MainWnd". The file is the user's to edit: a value
// longer than kMaxValueBytes counts as missing.
// Thread safety: user-interface thread only.

#include <QSettings>

#include <memory>

#include "platform/profile.h"

class CQtProfile final : public IProfile {
public:
    static constexpr qsizetype kMaxValueBytes = 64 * 1024;

    // The program's settings file.
    CQtProfile();
    // A settings file at a path (tests).
    explicit CQtProfile(const QString& iniPath);
    ~CQtProfile() override;

    std::optional<std::string> ReadString(std::string_view section, std::string_view entry) const override;
    void WriteString(std::string_view section, std::string_view entry, std::string_view value) override;

    // Writes what is pending to the file.
    void Sync();
    QString FileName() const;

    // The key of an entry: "<section with / for \>/<entry>".
    static QString Key(std::string_view section, std::string_view entry);

private:
    std::unique_ptr<QSettings> m_settings;
};
