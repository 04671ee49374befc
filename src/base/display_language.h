#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

class QTranslator;

// The language of the windows. English is the program's own: its texts are
// the source every translation is made from, and need no translator.
enum class UiLanguage { English, Chinese };

// "en" or "zh_CN": how the language is written on the command line and in
// QMV_PORTS.INI.
QString UiLanguageCode(UiLanguage language);
// The reverse; also takes "zh", "zh-CN" and any case. nullopt for anything
// else.
std::optional<UiLanguage> UiLanguageFromCode(QStringView code);
// Chinese for a locale whose first user-interface language is Chinese (zh,
// zh_CN, zh_TW, ...), English for every other.
UiLanguage UiLanguageOfLocale(const QLocale &locale);

// "--lang CODE" or "--lang=CODE" from a command line. language stays nullopt
// when there is none; ok is false, with error filled, for one without a code
// or with a code the program has no texts for.
struct LanguageArgument
{
    bool ok = true;
    std::optional<UiLanguage> language;
    QString error;
};
LanguageArgument LanguageFromCommandLine(const QStringList &arguments);

// The command line first, then the choice kept from the menu, then the
// system's locale.
UiLanguage ChooseUiLanguage(std::optional<UiLanguage> commandLine, std::optional<UiLanguage> kept,
                            const QLocale &system);

// The translators of one language, installed on the application for as long
// as the object lives: the program's texts, compiled into it, and Qt's own
// (standard buttons, file dialogs) from the Qt installation, and the
// language's names of days and months as the default locale, for date
// fields and dates written out. Install before
// the first window and before the text set is first used: both take their
// texts once.
class UiTranslation
{
public:
    UiTranslation();
    ~UiTranslation();
    UiTranslation(const UiTranslation &) = delete;
    UiTranslation &operator=(const UiTranslation &) = delete;

    // false when the program's own texts of the language are missing (Qt's
    // missing only leaves its dialogs in English). English always succeeds.
    bool install(UiLanguage language);
    UiLanguage language() const { return m_language; }
    // What install found missing, for the log: empty when all was there.
    QStringList missing() const { return m_missing; }

private:
    void removeAll();

    UiLanguage m_language = UiLanguage::English;
    // The default locale before the first install, given back at the end.
    QLocale m_localeBefore;
    std::vector<std::unique_ptr<QTranslator>> m_installed;
    QStringList m_missing;
};
