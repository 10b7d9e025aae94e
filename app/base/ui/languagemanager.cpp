/*
 * Connects the language list to Qt: converts between identifiers and locales, and serves the
 * chosen dictionary as a translator. At start InitStartupLanguage scans the folders, reads the
 * remembered id and passes SwitchLanguage to ChooseStartupLanguage as the step to try, so the
 * first dictionary that loads is installed at once. A later choice goes through RunChooseLanguage
 * and SwitchAndRemember, which load the dictionary as a test and store the id without changing the
 * running texts. SwitchLanguage depends on a filled m_set: with an empty list it accepts nothing
 * but English.
 */
#include "app/base/ui/languagemanager.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include "app/base/fileutils.h"
#include "app/base/ui/messagebox.h"
#include "app/base/ui/uistrings.h"
#include "platform/profile.h"

namespace {

// name has the form that QLocale::name() returns, language_TERRITORY, because LangIdFromLocale
// compares the two as strings.
struct LocaleName {
    uint16_t langId;
    const char* name;
};

// The LANGIDs language files may name, with their locales. The first entry of a language is the
// one a locale of that language without an exact entry maps to.
constexpr LocaleName kLocales[] = {
    {0x0409, "en_US"}, {0x0809, "en_GB"}, {0x0C09, "en_AU"}, {0x1009, "en_CA"}, {0x1409, "en_NZ"},
    {0x1809, "en_IE"}, {0x0401, "ar_SA"}, {0x0402, "bg_BG"}, {0x0403, "ca_ES"}, {0x0404, "zh_TW"},
    {0x0804, "zh_CN"}, {0x0C04, "zh_HK"}, {0x1004, "zh_SG"}, {0x1404, "zh_MO"}, {0x0405, "cs_CZ"},
    {0x0406, "da_DK"}, {0x0407, "de_DE"}, {0x0807, "de_CH"}, {0x0C07, "de_AT"}, {0x0408, "el_GR"},
    {0x0C0A, "es_ES"}, {0x080A, "es_MX"}, {0x040B, "fi_FI"}, {0x040C, "fr_FR"}, {0x080C, "fr_BE"},
    {0x0C0C, "fr_CA"}, {0x100C, "fr_CH"}, {0x040D, "he_IL"}, {0x040E, "hu_HU"}, {0x040F, "is_IS"},
    {0x0410, "it_IT"}, {0x0810, "it_CH"}, {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0413, "nl_NL"},
    {0x0813, "nl_BE"}, {0x0414, "nb_NO"}, {0x0814, "nn_NO"}, {0x0415, "pl_PL"}, {0x0416, "pt_BR"},
    {0x0816, "pt_PT"}, {0x0418, "ro_RO"}, {0x0419, "ru_RU"}, {0x041A, "hr_HR"}, {0x041B, "sk_SK"},
    {0x041D, "sv_SE"}, {0x041E, "th_TH"}, {0x041F, "tr_TR"}, {0x0421, "id_ID"}, {0x0422, "uk_UA"},
    {0x0424, "sl_SI"}, {0x0425, "et_EE"}, {0x0426, "lv_LV"}, {0x0427, "lt_LT"}, {0x0429, "fa_IR"},
    {0x042A, "vi_VN"}, {0x0436, "af_ZA"}, {0x043E, "ms_MY"}, {0x0439, "hi_IN"},
};

CLanguageManager* g_manager = nullptr;  // owned here; made by GetInstance, deleted by DestroyInstance

}  // namespace

std::optional<QLocale> LocaleFromLangId(uint16_t langId) {
    for (const LocaleName& entry : kLocales) {
        if (entry.langId == langId) return QLocale(QString::fromLatin1(entry.name));
    }
    return std::nullopt;
}

uint16_t LangIdFromLocale(const QLocale& locale) {
    const QString name = locale.name();
    uint16_t sameLanguage = kLangNone;
    for (const LocaleName& entry : kLocales) {
        if (name == QLatin1String(entry.name)) return entry.langId;
        // Only the first row of the language is kept while the search for an exact name goes on,
        // so row order matters: de_LU has no row and gets 0x0407 from de_DE, the first German one.
        if (sameLanguage == kLangNone && QLocale(QString::fromLatin1(entry.name)).language() == locale.language()) {
            sameLanguage = entry.langId;
        }
    }
    return sameLanguage == kLangNone ? kLangEnglish : sameLanguage;
}

QString GetLanguageDisplayName(uint16_t langId) {
    // Treated apart because QLocale's native name for en_US is "American English"; every English
    // variant of the table shows plain "English".
    if (PrimaryLanguage(langId) == PrimaryLanguage(kLangEnglish) && LocaleFromLangId(langId)) {
        return QStringLiteral("English");
    }
    const std::optional<QLocale> locale = LocaleFromLangId(langId);
    if (!locale) return {};
    QString name = locale->nativeLanguageName();
    // Some native names start in lower case: "français" becomes "Français".
    if (!name.isEmpty()) name[0] = name[0].toUpper();
    return name;
}

CDictTranslator::CDictTranslator(const std::map<std::string, std::string>& dictionary, QObject* parent)
    : QTranslator(parent) {
    for (const auto& [source, translation] : dictionary) {
        // Left out, so that translate finds nothing and the English text is shown instead of a
        // blank.
        if (translation.empty()) continue;
        // The source is unescaped too, because Qt passes texts with real line feeds and tabs and
        // the lookup compares them exactly.
        m_dictionary.emplace(UnescapeDictText(source), QString::fromStdString(UnescapeDictText(translation)));
    }
}

QString CDictTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    // The lookup builds a std::string from sourceText, which must not be done from null.
    if (!sourceText) return {};
    const auto found = m_dictionary.find(sourceText);
    // A null QString tells Qt that this translator has no text, so it goes on to other translators
    // or the source text.
    return found == m_dictionary.end() ? QString() : found->second;
}

std::vector<std::string> DefaultLanguageFolders() {
    std::vector<std::string> folders{GetAppFolder() + "/Languages"};
    const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Without this check an empty location would give "/Languages" at the root of the file system.
    if (!user.isEmpty()) folders.push_back(user.toStdString() + "/Languages");
    return folders;
}

CLanguageManager& CLanguageManager::GetInstance() {
    if (!g_manager) g_manager = new CLanguageManager;
    return *g_manager;
}

void CLanguageManager::DestroyInstance() {
    // References from GetInstance are invalid after this. The next GetInstance makes a new manager
    // with an empty list and no current language.
    delete g_manager;
    g_manager = nullptr;
}

CLanguageManager::CLanguageManager() : m_systemLangId(LangIdFromLocale(QLocale::system())) {}

CLanguageManager::~CLanguageManager() { Install(nullptr); }

void CLanguageManager::Install(std::unique_ptr<CDictTranslator> translator) {
    // The application does not own the translator, so the old one is taken out before the
    // assignment below deletes it.
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
    m_translator = std::move(translator);
    if (m_translator) QCoreApplication::installTranslator(m_translator.get());
}

void CLanguageManager::ScanLanguages(const std::vector<std::string>& folders) {
    m_set.Scan(
        folders, [](uint16_t id) { return LocaleFromLangId(id).has_value(); },
        [](uint16_t id) { return GetLanguageDisplayName(id).toStdString(); });
}

bool CLanguageManager::InitStartupLanguage(const std::vector<std::string>& folders) {
    bool any = false;
    for (const std::string& folder : folders) any = any || IsDirectory(folder);
    // Without any folder nothing is scanned and the stored setting is not read; the list stays
    // empty, even without its English entry.
    if (!any) {
        m_currentLangId = kLangEnglish;
        return false;
    }
    ScanLanguages(folders);
    const int32_t stored = GetProfile().GetInt("Language", "Language", kLangNone);
    // Values that do not fit an identifier count as none stored. A plain cast would turn 70000
    // into 4464, a different identifier.
    const uint16_t remembered = stored >= 0 && stored <= 0xFFFF ? static_cast<uint16_t>(stored) : kLangNone;
    const std::optional<uint16_t> chosen =
        ChooseStartupLanguage(remembered, m_systemLangId, m_set, [this](uint16_t id) { return SwitchLanguage(id, true); });
    // This is the identifier that was tried, not the one it mapped to: a stored 0x0807 served by a
    // 0x0407 file leaves 0x0807 here.
    m_currentLangId = chosen ? *chosen : kLangEnglish;
    return chosen.has_value();
}

bool CLanguageManager::SwitchLanguage(uint16_t langId, bool apply) {
    const uint16_t id = m_set.MapLanguageId(langId);
    if (id == kLangEnglish) return true;  // the program's own texts; nothing to install or remove
    // A language that is not offered fails without a message; the warning below is for a listed
    // one whose file does not load.
    if (id == kLangNone || !LocaleFromLangId(id)) return false;
    const LanguageEntry* entry = m_set.FindEntry(id);
    std::map<std::string, std::string> dictionary;
    // The dictionary is loaded even when apply is false, since loading it is the test that the
    // language can be used.
    if (!entry || !LoadDictionary(entry->iniPath, dictionary)) {
        MessageBoxResF(MB_ICONWARNING, kStrFailedChangeLanguage, GetLanguageDisplayName(id));
        return false;
    }
    if (apply) Install(std::make_unique<CDictTranslator>(dictionary));
    return true;
}

bool CLanguageManager::SwitchAndRemember(uint16_t langId) {
    if (!SwitchLanguage(langId, false)) return false;
    // Stores the identifier as chosen, not the mapped one; it is mapped afresh at the next start.
    GetProfile().WriteInt("Language", "Language", langId);
    return true;
}

void RunChooseLanguage(QWidget*, uint16_t langId) {
    CLanguageManager& manager = CLanguageManager::GetInstance();
    // The choice is stored before the comparison, so picking the running language again replaces
    // an earlier choice without announcing a restart.
    if (manager.SwitchAndRemember(langId) && langId != manager.GetCurrentLanguage()) {
        MessageBoxResF(MB_ICONINFORMATION, kStrRestartToApplyLanguage, Str(kStrAppName));
    }
}
