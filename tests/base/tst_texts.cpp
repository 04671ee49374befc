// The text set and its number-to-text helpers.
#include "texts.h"

#include <QTest>

// Checks the helpers that turn numbers into display text and pins the wording and order of the
// shared text set. The helper tests are table-driven: each _data slot supplies rows, and the slot
// of the same name runs once per row. The remaining slots read the set returned by Texts()
// directly, because its lists are used by position and a shifted entry would show the wrong text.
// Some rows also take their input from the set, so changing a text can fail a helper's test as
// well.
class TestTexts : public QObject
{
    Q_OBJECT

private slots:
    void formatValue_data();
    void formatValue();
    void faultCodeText_data();
    void faultCodeText();
    void powerClass_data();
    void powerClass();
    void fillNumbers_data();
    void fillNumbers();
    void exactCodePoints_data();
    void exactCodePoints();
    void faultTable();
    void listsInOrder();
    void sameInstanceEveryTime();
};

void TestTexts::formatValue_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QChar>("unit");
    QTest::addColumn<QString>("expected");

    // A default QChar is the null character and stands for "no unit": nothing may be appended for
    // it.
    const QChar none;
    QTest::newRow("volts one decimal") << 1234 << 1 << QChar(u'V') << QStringLiteral("123.4V");
    QTest::newRow("leading zeros in fraction") << 5 << 2 << none << QStringLiteral("0.05");
    QTest::newRow("zero fraction kept") << 50 << 1 << QChar(u'A') << QStringLiteral("5.0A");
    // The sign has to be handled apart from the whole part: -5 with one decimal has the whole part
    // 0, and integer division alone would lose the minus and give "0.5".
    QTest::newRow("negative below one") << -5 << 1 << none << QStringLiteral("-0.5");
    QTest::newRow("zero") << 0 << 0 << none << QStringLiteral("0");
    QTest::newRow("zero with unit") << 0 << 0 << QChar(u'V') << QStringLiteral("0V");
    QTest::newRow("zero one decimal") << 0 << 1 << none << QStringLiteral("0.0");
    QTest::newRow("integer with unit") << 230 << 0 << QChar(u'V') << QStringLiteral("230V");
    QTest::newRow("five digits") << 12345 << 0 << none << QStringLiteral("12345");
    QTest::newRow("9999 one decimal") << 9999 << 1 << none << QStringLiteral("999.9");
    QTest::newRow("max") << 32767 << 0 << none << QStringLiteral("32767");
    // The magnitude 32768 does not fit a qint16, so negating the value in that type would not
    // work; it has to be widened first.
    QTest::newRow("min, magnitude beyond 16 bits") << -32768 << 0 << none << QStringLiteral("-32768");
    QTest::newRow("min three decimals") << -32768 << 3 << none << QStringLiteral("-32.768");
    QTest::newRow("three decimals small") << 7 << 3 << QChar(u'k') << QStringLiteral("0.007k");
    QTest::newRow("negative whole with fraction") << -1234 << 2 << QChar(u'A') << QStringLiteral("-12.34A");
    QTest::newRow("celsius unit") << -5 << 0 << QChar(u'\u2103') << QStringLiteral("-5\u2103");
    // Decimals are limited to 0 to 3: asking for 7 gives 1234 as "1.234", and asking for -1 gives
    // it whole.
    QTest::newRow("decimals above range clamp to 3") << 1234 << 7 << none << QStringLiteral("1.234");
    QTest::newRow("negative decimals clamp to 0") << 1234 << -1 << none << QStringLiteral("1234");
}

void TestTexts::formatValue()
{
    QFETCH(int, value);
    QFETCH(int, decimals);
    QFETCH(QChar, unit);
    QFETCH(QString, expected);
    // The table holds plain ints, so its values must stay within -32768 to 32767 or the cast would
    // change them before the helper sees them.
    QCOMPARE(FormatValue(static_cast<qint16>(value), decimals, unit), expected);
}

void TestTexts::faultCodeText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0 first entry") << 0 << QStringLiteral("NONE");
    QTest::newRow("37 last entry") << 37 << QStringLiteral("Hardware Blockade");
    // The table ends at 37, so from here on the text is the prefix with the number after it.
    QTest::newRow("38 past the table") << 38 << QStringLiteral("Value\uFF1A38");
    QTest::newRow("45") << 45 << QStringLiteral("Value\uFF1A45");
    QTest::newRow("32767") << 32767 << QStringLiteral("Value\uFF1A32767");
    // Codes past the table are printed as signed 16-bit numbers although the parameter is
    // unsigned: 32768 becomes -32768, and 65535 becomes -1.
    QTest::newRow("32768 reads as minimum") << 32768 << QStringLiteral("Value\uFF1A-32768");
    QTest::newRow("65535 reads as -1") << 65535 << QStringLiteral("Value\uFF1A-1");
}

void TestTexts::faultCodeText()
{
    QFETCH(int, code);
    QFETCH(QString, expected);
    QCOMPARE(FaultCodeText(static_cast<quint16>(code)), expected);
}

void TestTexts::powerClass_data()
{
    QTest::addColumn<qint32>("watts");
    QTest::addColumn<int>("expected");

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("499") << 499 << 0;
    QTest::newRow("500") << 500 << 500;
    // Watts are rounded down to a step of 500, not to the nearest: 4999 / 500 is 9, and 9 * 500 is
    // 4500. From 8000 upwards the class stays at 8000, which also keeps the result within a
    // qint16.
    QTest::newRow("4999") << 4999 << 4500;
    QTest::newRow("7999") << 7999 << 7500;
    QTest::newRow("8000") << 8000 << 8000;
    QTest::newRow("20000") << 20000 << 8000;
    QTest::newRow("int32 max") << std::numeric_limits<qint32>::max() << 8000;
    QTest::newRow("-1") << -1 << 0;
    // Integer division would give -600 / 500 = -1 and so a class of -500; negative power has to
    // end at 0 instead.
    QTest::newRow("-600 not rounded toward zero to -500") << -600 << 0;
    QTest::newRow("int32 min") << std::numeric_limits<qint32>::min() << 0;
}

void TestTexts::powerClass()
{
    QFETCH(qint32, watts);
    QFETCH(int, expected);
    QCOMPARE(PowerClass(watts), static_cast<qint16>(expected));
}

void TestTexts::fillNumbers_data()
{
    QTest::addColumn<QString>("tmpl");
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QString>("expected");

    // The template comes from the live text set, so this row also pins that text's wording and its
    // lack of spaces around the number.
    QTest::newRow("no space around number")
        << Texts().duplicateDeviceName << QList<int>{3} << QStringLiteral("Repeat with3device name");
    QTest::newRow("three in order")
        << QStringLiteral("Writing %d data %d error, read as %d") << QList<int>{2, 1, -7}
        << QStringLiteral("Writing 2 data 1 error, read as -7");
    QTest::newRow("fewer numbers leave the rest")
        << QStringLiteral("a%db%dc") << QList<int>{1} << QStringLiteral("a1b%dc");
    QTest::newRow("extra numbers ignored") << QStringLiteral("a%d") << QList<int>{1, 2} << QStringLiteral("a1");
    // Only %d is a placeholder. A percent sign before a space or another letter is copied as it
    // stands and uses up no number, so the 5 lands in the last position.
    QTest::newRow("stray percent kept") << QStringLiteral("100% %x %d") << QList<int>{5} << QStringLiteral("100% %x 5");
}

void TestTexts::fillNumbers()
{
    QFETCH(QString, tmpl);
    QFETCH(QList<int>, numbers);
    QFETCH(QString, expected);
    QString actual;
    // The helper is called with a braced list, whose length is fixed when compiling, while a row's
    // list varies at run time; hence one call per length. A row with a fourth number needs a new
    // case. QFAIL returns from the test, so an unsupported length never reaches the comparison.
    switch (numbers.size()) {
    case 1: actual = FillNumbers(tmpl, {numbers[0]}); break;
    case 2: actual = FillNumbers(tmpl, {numbers[0], numbers[1]}); break;
    case 3: actual = FillNumbers(tmpl, {numbers[0], numbers[1], numbers[2]}); break;
    default: QFAIL("table row needs 1 to 3 numbers");
    }
    QCOMPARE(actual, expected);
}

// Spelled with escapes so that an editor or compiler that mangles the
// source encoding, or a well-meant "fix" of the wording, shows up here.
void TestTexts::exactCodePoints_data()
{
    const TextSet &t = Texts();
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");

    QTest::newRow("full-width exclamation") << t.finished << QStringLiteral("Finished\uFF01");
    QTest::newRow("two ellipses") << t.connecting << QStringLiteral("Connecting\u2026\u2026");
    QTest::newRow("full-width colon") << t.faultCodeValuePrefix << QStringLiteral("Value\uFF1A");
    QTest::newRow("communication failure")
        << t.communicationFailure << QStringLiteral("Communication failure, check the cable or device\uFF01");
    QTest::newRow("unchanged parameters typo")
        << t.parametersUnchanged
        << QStringLiteral("Parameter withour making any change, no need to write\uFF01");
    QTest::newRow("full-width quotes and semicolon")
        << t.addressChangeInstructionLines[0]
        << QStringLiteral("1:If the device station name has been set to %d, please click "
              "\uFF02Cancel\uFF02to exit\uFF1B\n");
    // The literal is split after the first \x22 because a hex escape takes in every hex digit that
    // follows, and the "add" of the next word would be read as part of it. The second \x22 ends at
    // the comma.
    QTest::newRow("ascii quotes in single-device message")
        << t.onlyOneDevice
        << QStringLiteral("Only one device, in the main interface window first, please click on "
              "\x22" "add/remove device\x22, and then add device");
    QTest::newRow("Seclet") << t.deviceSelectorGroup << QStringLiteral("Seclet Device");
    QTest::newRow("Devece") << t.scaleToRatedPower << QStringLiteral("Devece\nrated\npower");
    QTest::newRow("Inset Or") << t.insertRemoveDevice << QStringLiteral("Inset Or\nRemove\nDevice");
    QTest::newRow("space after line break") << t.addEditDevices << QStringLiteral("Add editing\x0A device");
    QTest::newRow("Reserver") << t.mpptRecordValueNames[2] << QStringLiteral("Reserver");
    QTest::newRow("Chinese") << t.screenLanguageNames[1] << QStringLiteral("\u4E2D\u6587");
    QTest::newRow("celsius") << t.celsiusUnit << QStringLiteral("\u2103");
    QTest::newRow("fahrenheit") << t.fahrenheitUnit << QStringLiteral("\u2109");
}

void TestTexts::exactCodePoints()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    // A button's caption carries its mnemonic as an '&', which is not shown.
    QCOMPARE(actual.remove(QLatin1Char('&')), expected);
}

void TestTexts::faultTable()
{
    const auto &faults = Texts().faultNames;
    // The expected count is a size_t because QCOMPARE wants both sides of the same type. It
    // matches faultCodeText_data(), where 37 is the last named code.
    QCOMPARE(faults.size(), size_t(38));
    QCOMPARE(faults[0], QStringLiteral("NONE"));
    QCOMPARE(faults[1], QStringLiteral("Behind Module Short - Circuit"));
    QCOMPARE(faults[10], QStringLiteral("Battery Low Voltage"));
    QCOMPARE(faults[23], QStringLiteral("Output Cable connect wrong"));
    QCOMPARE(faults[24], QStringLiteral("Unknow24"));
    QCOMPARE(faults[29], QStringLiteral("Unknow29"));
    QCOMPARE(faults[30], QStringLiteral("Module Short - Circuit"));
    // The same name as entry 10, so a fault's code cannot be found back from its text.
    QCOMPARE(faults[34], QStringLiteral("Battery Low Voltage"));
    QCOMPARE(faults[37], QStringLiteral("Hardware Blockade"));
    // Covers the entries not compared by name above; the message gives the index of an empty one.
    for (size_t i = 0; i < faults.size(); ++i)
        QVERIFY2(!faults[i].isEmpty(), qPrintable(QString::number(i)));
}

void TestTexts::listsInOrder()
{
    const TextSet &t = Texts();
    // Spot checks at the ends and at chosen positions catch an entry added, dropped or moved.
    QCOMPARE(t.recordNames.front(), QStringLiteral("Latest"));
    QCOMPARE(t.recordNames[1], QStringLiteral("Former 1"));
    QCOMPARE(t.recordNames.back(), QStringLiteral("Oldest"));
    QCOMPARE(t.inverterRecordValueNames.back(), QStringLiteral("Temperature"));
    QCOMPARE(t.transferPhaseNames[2], QStringLiteral("Reading Data"));
    QCOMPARE(t.transferPhaseNames[4], QStringLiteral("Timing"));
    QCOMPARE(t.batteryTypeNames.front(), QStringLiteral("Lead - acid Battery"));
    QCOMPARE(t.batteryTypeNames.back(), QStringLiteral("Lithium Battery"));
    // Each line brings its own line break, so the lines can be joined without a separator.
    for (const QString &line : t.addressChangeInstructionLines)
        QVERIFY2(line.endsWith(u'\n'), qPrintable(line));
    QVERIFY(t.addressChangeInstructionLines.back().startsWith(u"  6)"));
}

void TestTexts::sameInstanceEveryTime()
{
    // Compares addresses, not contents: callers such as exactCodePoints_data() hold a reference to
    // the set, which relies on there being a single object.
    QCOMPARE(&Texts(), &Texts());
}

// Runs without any application object, so the text set and its helpers have to work without one.
QTEST_APPLESS_MAIN(TestTexts)
#include "tst_texts.moc"
