/*
 * Reads and writes text settings through one QSettings object, either the per-user ini file or a
 * file at a given path. Key turns a section and entry into the single slash-separated key that
 * both ReadString and WriteString use, so a value is found again under the same pair. Writes stay
 * pending in QSettings until it saves them itself or Sync is called.
 */
#include "platform/ui/qtprofile.h"

#include <QStringList>

CQtProfile::CQtProfile()
    : m_settings(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Orvessa"),
                                             QStringLiteral("Zarvek Plindoria"))) {}

CQtProfile::CQtProfile(const QString& iniPath) : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

CQtProfile::~CQtProfile() = default;

QString CQtProfile::Key(std::string_view section, std::string_view entry) {
    QString key = QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size()));
    key.replace(u'\\', u'/');
    while (key.endsWith(u'/')) key.chop(1);
    // Trailing slashes are gone by now, so "Windows\MainWnd\" with entry "Pos" gives
    // "Windows/MainWnd/Pos" without an empty group; an empty section leaves the bare entry name.
    if (!key.isEmpty()) key += u'/';
    key += QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size()));
    return key;
}

std::optional<std::string> CQtProfile::ReadString(std::string_view section, std::string_view entry) const {
    const QVariant value = m_settings->value(Key(section, entry));
    if (!value.isValid()) return std::nullopt;
    QString text;
    if (value.metaType().id() == QMetaType::QStringList) {
        // An unquoted comma in a hand-edited file makes a list; the profile knows only texts.
        text = value.toStringList().join(u',');
    } else if (value.canConvert<QString>()) {
        text = value.toString();
    } else {
        return std::nullopt;
    }
    QByteArray bytes = text.toUtf8();
    // The limit counts UTF-8 bytes, not characters: 65536 bytes still pass, 65537 read as missing.
    if (bytes.size() > kMaxValueBytes) return std::nullopt;
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void CQtProfile::WriteString(std::string_view section, std::string_view entry, std::string_view value) {
    m_settings->setValue(Key(section, entry), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

void CQtProfile::Sync() { m_settings->sync(); }

QString CQtProfile::FileName() const { return m_settings->fileName(); }
