#pragma once
// The user-interface languages on Qt: LANGID numbers (kept as data in language files and the
// settings) mapped onto QLocale, the dictionary of the chosen language file installed as a
// QTranslator, and the process-wide manager that picks the start-up language. A language chosen
// later is remembered and applies at the next start. The toolkit-free rules are in
// app/base/languages.h.
//
// Thread safety: GUI thread only.

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/languages.h"

class QWidget;

// The locale of a LANGID of the table, or nothing for one outside it.
std::optional<QLocale> LocaleFromLangId(uint16_t langId);
// The LANGID of a locale: its exact language and territory in the table, else the first entry of
// its language, else English (0x409).
uint16_t LangIdFromLocale(const QLocale& locale);
// The language's own name ("Deutsch"); English is "English". Empty outside the table.
QString GetLanguageDisplayName(uint16_t langId);

// Translates every text whose English source is a key of the dictionary, whatever its context.
class CDictTranslator : public QTranslator {
    Q_OBJECT
public:
    // dictionary: English text to translation, UTF-8, escapes as language files write them.
    explicit CDictTranslator(const std::map<std::string, std::string>& dictionary, QObject* parent = nullptr);
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return m_dictionary.empty(); }
    size_t Size() const { return m_dictionary.size(); }

private:
    std::map<std::string, QString> m_dictionary;
};

// The "Languages" folders searched, in order: the installed data folder's, then the user's
// (AppDataLocation).
std::vector<std::string> DefaultLanguageFolders();

class CLanguageManager {
public:
    // The manager, made on first use.
    static CLanguageManager& GetInstance();
    // Deletes the manager (at exit; tests), removing its translator.
    static void DestroyInstance();

    CLanguageManager();
    ~CLanguageManager();
    CLanguageManager(const CLanguageManager&) = delete;
    CLanguageManager& operator=(const CLanguageManager&) = delete;

    // The language in effect for this run (0xFFFF until chosen).
    uint16_t GetCurrentLanguage() const { return m_currentLangId; }
    // Chooses and installs the start-up language: the remembered "Language"/"Language", else the
    // system's language mapped onto the offered ones; falling back on the system's language, then
    // English. False (and English) when no folder exists or every step failed.
    bool InitStartupLanguage(const std::vector<std::string>& folders);
    // Fills the offered list once.
    void ScanLanguages(const std::vector<std::string>& folders);
    uint16_t MapLanguageId(uint16_t langId) const { return m_set.MapLanguageId(langId); }
    const LanguageEntry* FindEntry(uint16_t langId) const { return m_set.FindEntry(langId); }
    const std::vector<LanguageEntry>& Entries() const { return m_set.Entries(); }

    // Makes sure the language can be used (English always can; another needs its file's
    // dictionary); with apply installs it. A failure shows "Failed to change language to '%s'."
    // and returns false.
    bool SwitchLanguage(uint16_t langId, bool apply);
    // SwitchLanguage(langId, false); on success remembers langId as "Language"/"Language".
    bool SwitchAndRemember(uint16_t langId);

    // The system's language (from QLocale::system() unless set, for tests).
    uint16_t SystemLanguage() const { return m_systemLangId; }
    void SetSystemLanguage(uint16_t langId) { m_systemLangId = langId; }
    // The translator installed for this run, or null (English).
    const CDictTranslator* Translator() const { return m_translator.get(); }

private:
    void Install(std::unique_ptr<CDictTranslator> translator);

    CLanguageSet m_set;
    uint16_t m_systemLangId;
    uint16_t m_currentLangId = kLangNone;
    std::unique_ptr<CDictTranslator> m_translator;  // installed in the application while set
};

// The Choose Language command: switches to langId and remembers it; when that works and langId
// is not the running language, says that a restart applies it (string 264).
void RunChooseLanguage(QWidget* parent, uint16_t langId);
