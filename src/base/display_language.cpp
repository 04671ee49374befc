/*
 * Settles which language the windows use and installs the texts for it. The choice is made from
 * plain values: a command-line code, a kept code or the system locale, each reduced to a
 * UiLanguage. UiTranslation then puts that language into effect through state shared by the whole
 * application, its translators and the default locale, and undoes both when it is replaced or
 * destroyed.
 */
#include "display_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString kOption = QStringLiteral("--lang");
// Where the build puts the compiled translation among the resources.
const QString kProgramTranslations = QStringLiteral(":/i18n");

} // namespace

QString UiLanguageCode(UiLanguage language)
{
    return language == UiLanguage::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

std::optional<UiLanguage> UiLanguageFromCode(QStringView code)
{
    // Trimmed, lowered and with hyphens made underscores, " ZH-cn " compares as "zh_cn". Codes
    // such as "zh_TW" are refused here, though a locale of that name counts as Chinese below.
    const QString c = code.trimmed().toString().toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    if (c == QLatin1String("en"))
        return UiLanguage::English;
    if (c == QLatin1String("zh_cn") || c == QLatin1String("zh"))
        return UiLanguage::Chinese;
    return std::nullopt;
}

UiLanguage UiLanguageOfLocale(const QLocale &locale)
{
    // The first of the user's languages (LANGUAGE before LANG on Unix), so
    // that a Chinese desktop with an English fallback list still counts.
    const QStringList languages = locale.uiLanguages();
    const QString first = languages.isEmpty() ? locale.name() : languages.first();
    return first.startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ? UiLanguage::Chinese : UiLanguage::English;
}

LanguageArgument LanguageFromCommandLine(const QStringList &arguments)
{
    LanguageArgument result;
    // Other arguments are passed over. With several valid options the last one wins; the first bad
    // one ends the scan.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString code;
        if (arguments.at(i) == kOption) {
            if (i + 1 >= arguments.size()) {
                result.ok = false;
                result.error = QStringLiteral("--lang needs en or zh_CN");
                return result;
            }
            // Stepping i consumes the code, so it is not examined as an argument itself.
            code = arguments.at(++i);
        } else if (arguments.at(i).startsWith(kOption + QLatin1Char('='))) {
            // Skips the option and its equals sign: "--lang=zh_CN" leaves "zh_CN". "--lang="
            // leaves an empty code, which is refused below.
            code = arguments.at(i).mid(kOption.size() + 1);
        } else {
            continue;
        }
        result.language = UiLanguageFromCode(code);
        if (!result.language) {
            result.ok = false;
            result.error = QStringLiteral("--lang expects en or zh_CN, got \"%1\"").arg(code);
            return result;
        }
    }
    return result;
}

UiLanguage ChooseUiLanguage(std::optional<UiLanguage> commandLine, std::optional<UiLanguage> kept,
                            const QLocale &system)
{
    if (commandLine)
        return *commandLine;
    if (kept)
        return *kept;
    return UiLanguageOfLocale(system);
}

UiTranslation::UiTranslation() = default;

UiTranslation::~UiTranslation()
{
    removeAll();
}

void UiTranslation::removeAll()
{
    // The application keeps bare pointers to the translators, so they are taken out before clear()
    // destroys them.
    for (const std::unique_ptr<QTranslator> &translator : m_installed)
        QCoreApplication::removeTranslator(translator.get());
    m_installed.clear();
    m_missing.clear();
    QLocale::setDefault(m_localeBefore);
}

bool UiTranslation::install(UiLanguage language)
{
    // Starting from a bare state keeps repeated calls from stacking translators, and a failed load
    // leaves the language reported as English.
    removeAll();
    m_language = UiLanguage::English;
    if (language == UiLanguage::English) {
        // English days and months, on a Chinese desktop as well.
        if (m_localeBefore.language() != QLocale::C)
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        return true;
    }

    const QString code = UiLanguageCode(language);
    auto own = std::make_unique<QTranslator>();
    // The program's own texts are loaded before anything is installed, so a failure here leaves no
    // Qt translator behind on its own.
    if (!own->load(QStringLiteral("qmv_user_") + code, kProgramTranslations)) {
        m_missing << QStringLiteral("%1/qmv_user_%2.qm").arg(kProgramTranslations, code);
        return false;
    }
    // Qt's texts first, so that the program's own, installed last, are
    // searched first.
    auto qt = std::make_unique<QTranslator>();
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (qt->load(QStringLiteral("qtbase_") + code, qtFolder)) {
        QCoreApplication::installTranslator(qt.get());
        m_installed.push_back(std::move(qt));
    } else {
        // Only noted: the install still succeeds without Qt's texts.
        m_missing << QStringLiteral("%1/qtbase_%2.qm").arg(qtFolder, code);
    }
    QCoreApplication::installTranslator(own.get());
    m_installed.push_back(std::move(own));
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    m_language = language;
    return true;
}
