// The choice of the windows' language: the codes, the command line, the
// system's locale, which of them wins, and the translators a choice installs
// (the program's own, compiled in, and Qt's for the standard buttons).

#include "display_language.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QTest>

using OptionalLanguage = std::optional<UiLanguage>;
// Test columns are looked up by meta-type, so the optional has to be declared before addColumn,
// the row's << and QFETCH use it. An empty optional can then stand in a row for "no language".
Q_DECLARE_METATYPE(OptionalLanguage)

class TestDisplayLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test fills this table first and then runs codes() once for each row, pairing the two by
    // the _data suffix. The accepted rows differ in case, separator and surrounding spaces; the
    // refused ones show that neither a language's full name nor another region's code is matched
    // loosely.
    void codes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<OptionalLanguage>("language");
        QTest::newRow("en") << QStringLiteral("en") << OptionalLanguage(UiLanguage::English);
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << OptionalLanguage(UiLanguage::Chinese);
        QTest::newRow("zh-CN") << QStringLiteral("zh-CN") << OptionalLanguage(UiLanguage::Chinese);
        QTest::newRow("ZH_cn, spaces") << QStringLiteral(" ZH_cn ") << OptionalLanguage(UiLanguage::Chinese);
        QTest::newRow("zh") << QStringLiteral("zh") << OptionalLanguage(UiLanguage::Chinese);
        QTest::newRow("empty") << QString() << OptionalLanguage();
        QTest::newRow("fr") << QStringLiteral("fr") << OptionalLanguage();
        // Refused as a code, although a system locale of the same name gives Chinese in
        // locale_data(). A typed code has to match, while a locale is only mapped to the nearest
        // choice.
        QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << OptionalLanguage();
        QTest::newRow("english") << QStringLiteral("english") << OptionalLanguage();
    }

    void codes()
    {
        QFETCH(QString, code);
        QFETCH(OptionalLanguage, language);
        // Comparing the optionals also checks the refused rows, where both sides must be empty.
        // The read-back below needs its guard because an empty optional must not be dereferenced.
        // It compares languages, not spellings: "zh" need not be written as "zh" again.
        QCOMPARE(UiLanguageFromCode(code), language);
        // What is written is read back as the same language.
        if (language)
            QCOMPARE(UiLanguageFromCode(UiLanguageCode(*language)), language);
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<OptionalLanguage>("language");
        QTest::newRow("none") << QStringList{} << true << OptionalLanguage();
        // Options that belong to others, with or without a value, are passed over without an
        // error.
        QTest::newRow("other options only") << QStringList{"--com", "1=/dev/ttyUSB0", "--data-folder"} << true
                                            << OptionalLanguage();
        QTest::newRow("--lang zh_CN") << QStringList{"--lang", "zh_CN"} << true << OptionalLanguage(UiLanguage::Chinese);
        QTest::newRow("--lang=en among others") << QStringList{"--com=1=/dev/x", "--lang=en", "--data-folder"} << true
                                                << OptionalLanguage(UiLanguage::English);
        QTest::newRow("the last one") << QStringList{"--lang", "en", "--lang", "zh_CN"} << true
                                      << OptionalLanguage(UiLanguage::Chinese);
        // With nothing after --lang there is no next argument to read; this has to end as an
        // error. Leaving the option out altogether, as in the first row, is fine and yields an
        // empty language.
        QTest::newRow("no code") << QStringList{"--lang"} << false << OptionalLanguage();
        QTest::newRow("unknown code") << QStringList{"--lang", "de"} << false << OptionalLanguage();
        QTest::newRow("empty code") << QStringList{"--lang="} << false << OptionalLanguage();
        // The code is the next argument, whatever it looks like.
        QTest::newRow("option as code") << QStringList{"--lang", "--data-folder"} << false << OptionalLanguage();
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        QFETCH(OptionalLanguage, language);
        const LanguageArgument found = LanguageFromCommandLine(arguments);
        QCOMPARE(found.ok, ok);
        // The error text is empty exactly when parsing succeeded, so a caller may test either. The
        // language is compared only on success; what it holds after a failure is not fixed here.
        QCOMPARE(found.error.isEmpty(), ok);
        if (ok)
            QCOMPARE(found.language, language);
    }

    void locale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<UiLanguage>("language");
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << UiLanguage::Chinese;
        // Every Chinese locale in the table gives Chinese whatever its region, and the others fall
        // back to English, even German and the neutral "C" locale.
        QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << UiLanguage::Chinese;
        QTest::newRow("zh_SG") << QStringLiteral("zh_SG") << UiLanguage::Chinese;
        QTest::newRow("en_US") << QStringLiteral("en_US") << UiLanguage::English;
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << UiLanguage::English;
        QTest::newRow("C") << QStringLiteral("C") << UiLanguage::English;
    }

    void locale()
    {
        QFETCH(QString, locale);
        QFETCH(UiLanguage, language);
        QCOMPARE(UiLanguageOfLocale(QLocale(locale)), language);
    }

    void whatWins_data()
    {
        QTest::addColumn<OptionalLanguage>("commandLine");
        QTest::addColumn<OptionalLanguage>("kept");
        QTest::addColumn<QString>("system");
        QTest::addColumn<UiLanguage>("chosen");
        const OptionalLanguage none;
        const OptionalLanguage en(UiLanguage::English);
        const OptionalLanguage zh(UiLanguage::Chinese);
        // The bare literal fits the QString column because Qt Test's << for const char* stores a
        // QString.
        QTest::newRow("system zh") << none << none << "zh_CN" << UiLanguage::Chinese;
        QTest::newRow("system en") << none << none << "en_GB" << UiLanguage::English;
        QTest::newRow("kept over system") << none << en << "zh_CN" << UiLanguage::English;
        QTest::newRow("kept zh over system") << none << zh << "en_GB" << UiLanguage::Chinese;
        // The winning source disagrees with both lower ones here, so a wrong order changes the
        // result: the command line says English while the kept choice and the system both say
        // Chinese. The next row is its mirror image.
        QTest::newRow("command line over kept") << en << zh << "zh_CN" << UiLanguage::English;
        QTest::newRow("command line zh") << zh << en << "en_GB" << UiLanguage::Chinese;
    }

    void whatWins()
    {
        QFETCH(OptionalLanguage, commandLine);
        QFETCH(OptionalLanguage, kept);
        QFETCH(QString, system);
        QFETCH(UiLanguage, chosen);
        QCOMPARE(ChooseUiLanguage(commandLine, kept, QLocale(system)), chosen);
    }

    // The translation compiled into the program, and Qt's found where Qt
    // keeps it; gone again with the object.
    void translatorsInstalledForTheirLifetime_data()
    {
        QTest::addColumn<UiLanguage>("language");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("wednesday");
        QTest::newRow("English") << UiLanguage::English << QStringLiteral("Status") << QStringLiteral("Cancel")
                                 << QStringLiteral("Wednesday");
        QTest::newRow("Chinese") << UiLanguage::Chinese << QStringLiteral("状态") << QStringLiteral("取消")
                                 << QStringLiteral("星期三");
    }

    void translatorsInstalledForTheirLifetime()
    {
        QFETCH(UiLanguage, language);
        QFETCH(QString, status);
        QFETCH(QString, cancel);
        QFETCH(QString, wednesday);
        // Has to fall on a Wednesday, since the third text column names that day in both
        // languages.
        const QDate aWednesday(2026, 12, 16);
        // The machine's own locale decides this name, so it is recorded rather than assumed to be
        // English, and compared again once the translation is gone.
        const QString before = QLocale().toString(aWednesday, QStringLiteral("dddd"));
        {
            // The inner block ends the object's life before the last three checks, which expect
            // the source texts and the earlier locale back.
            UiTranslation translation;
            QVERIFY(translation.install(language));
            // Joining the missing entries into the message makes a failure say which translation
            // was not found.
            QVERIFY2(translation.missing().isEmpty(), qPrintable(translation.missing().join(QLatin1Char(' '))));
            QCOMPARE(translation.language(), language);
            QCOMPARE(QCoreApplication::translate("TextSet", "Status"), status);
            // translate() returns the source text when no translator knows it, so in the English
            // row this would pass without any translator; the Chinese row proves that Qt's own is
            // loaded.
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
            // Date fields name the days in the language.
            QCOMPARE(QLocale().toString(aWednesday, QStringLiteral("dddd")), wednesday);
            // A second choice replaces the first.
            QVERIFY(translation.install(UiLanguage::English));
            QCOMPARE(QCoreApplication::translate("TextSet", "Status"), QStringLiteral("Status"));
            // Going back to the row's language shows that replacing works in both directions: in
            // the Chinese row the status reads Chinese, English, then Chinese again.
            QVERIFY(translation.install(language));
            QCOMPARE(QCoreApplication::translate("TextSet", "Status"), status);
        }
        QCOMPARE(QCoreApplication::translate("TextSet", "Status"), QStringLiteral("Status"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
        QCOMPARE(QLocale().toString(aWednesday, QStringLiteral("dddd")), before);
    }
};

// Creates a QCoreApplication without a GUI, which the translators need to be installed on. The
// .moc include after it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDisplayLanguage)
#include "tst_display_language.moc"
