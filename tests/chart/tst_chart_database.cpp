// Loading bars from an ODBC data source, against a real driver: SQLite's
// ODBC driver (libsqliteodbc) with a data source written into a temporary
// odbc.ini. SQLite has no stored procedures, so a procedure call is seen to
// fail the way a missing one fails on any server.

#include "barchart.h"
#include "chart_export.h"
#include "chart_gcalc.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <memory>

using G = CChartGCalc;

namespace {

// Must not be 0, since a load takes colour 0 as a request for random colours.
constexpr PackedColor kGreen = G::Rgb(0, 200, 80);
// Used as the section name in odbc.ini and as the name to connect to; the two have to agree.
const QString kDataSource = QStringLiteral("charts");

// SQLite's ODBC driver where the system's package put it.
QString sqliteDriver()
{
    QStringList folders{QStringLiteral("/usr/lib/odbc"), QStringLiteral("/usr/lib64"),
                        QStringLiteral("/usr/local/lib"), QStringLiteral("/usr/local/lib/odbc"),
                        QStringLiteral("/opt/homebrew/lib")};
    // Distributions with one library folder per architecture keep drivers a level deeper, for
    // example in /usr/lib/x86_64-linux-gnu/odbc. These folders come after the fixed ones, and the
    // first match wins.
    for (const QString &multiarch : QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << QStringLiteral("/usr/lib/%1/odbc").arg(multiarch);
    for (const QString &folder : folders)
        for (const char *name : {"libsqlite3odbc.so", "libsqlite3odbc.dylib"})
            if (QFile::exists(QDir(folder).filePath(QLatin1String(name))))
                return QDir(folder).filePath(QLatin1String(name));
    // An empty path tells initTestCase() to skip the tests.
    return {};
}

// False when the file cannot be opened or written. The QFile closes on return, which flushes the
// text before the ODBC driver manager reads it.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

// Runs statements on the data source through the ODBC API itself, apart
// from the chart's reader.
bool runStatements(const QStringList &statements)
{
    // The handles start as null so that the release code at the end can tell which of them were
    // really allocated, wherever the chain below stopped.
    SQLHENV environment = SQL_NULL_HENV;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    // The order is ODBC's own: the version must be set on the environment before a connection can
    // be allocated from it. The first failure stops the chain.
    bool ok = SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))
              && SQL_SUCCEEDED(SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                                             reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))
              && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection));
    // SQLConnect takes a pointer to non-const characters, so the name needs a writable buffer that
    // outlives the call.
    QByteArray name = kDataSource.toUtf8();
    // Kept apart from ok, which a failing statement may clear later: whether to disconnect depends
    // on this alone.
    const bool connected =
        ok && SQL_SUCCEEDED(SQLConnect(connection, reinterpret_cast<SQLCHAR *>(name.data()), SQL_NTS, nullptr, 0,
                                       nullptr, 0));
    ok = connected && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement));
    // After one failure ok stays false and the remaining statements are not executed, so the
    // result is true just when all of them succeeded.
    for (const QString &text : statements) {
        QByteArray bytes = text.toUtf8();
        ok = ok && SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR *>(bytes.data()), SQL_NTS));
        // Closes any cursor the statement left open, so the same handle can execute the next one.
        SQLFreeStmt(statement, SQL_CLOSE);
    }
    // Released in the reverse order of allocation. ODBC refuses to free a connection that is still
    // open, or an environment that still has connections.
    if (statement != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (connected)
        SQLDisconnect(connection);
    if (connection != SQL_NULL_HDBC)
        SQLFreeHandle(SQL_HANDLE_DBC, connection);
    if (environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, environment);
    return ok;
}

// Gives every load the same user and password. The failure test looks for this password in the
// error text, so it should stay a word that no error message would contain by chance.
ChartDataSource source(const QString &name = kDataSource)
{
    return {name, QStringLiteral("operator"), QStringLiteral("s3cret")};
}

// Reads through the chart's public accessors in index order, so comparing the list also checks the
// number and the order of the bars.
QStringList labelsOf(const CBarChart &chart)
{
    QStringList labels;
    for (int i = 0; i < chart.BarCount(); ++i)
        labels << chart.BarLabel(i);
    return labels;
}

QList<double> valuesOf(const CBarChart &chart)
{
    QList<double> values;
    for (int i = 0; i < chart.BarCount(); ++i)
        values << chart.BarValue(i);
    return values;
}

} // namespace

// The database is built once and shared by the tests, while each test and data row gets a new
// chart. Tests must leave the tables unchanged, because later ones count on the same rows.
class TestChartDatabase : public QObject
{
    Q_OBJECT

private:
    // Holds both ini files and the database, and removes them when the test object is destroyed.
    // The environment variables point here, so it has to outlive every connection.
    QTemporaryDir m_dir;
    std::unique_ptr<CBarChart> m_chart;

    // With the defaults this appends all four rows of readings in green. It does not clear the
    // chart, so calling it twice gives eight bars.
    bool loadReadings(const QString &filter = {}, PackedColor colour = kGreen)
    {
        return m_chart->LoadFromTable(source(), QStringLiteral("readings"), filter, QStringLiteral("site"),
                                      QStringLiteral("power"), colour);
    }

private slots:
    void initTestCase()
    {
        const QString driver = sqliteDriver();
        // A skip in initTestCase() skips every test of the class, including those that need no
        // database.
        if (driver.isEmpty())
            QSKIP("SQLite's ODBC driver (libsqliteodbc) is not installed");
        QVERIFY(m_dir.isValid());
        // The section name SQLite3 is what the Driver line in odbc.ini refers to; this file maps
        // it to the library's path.
        QVERIFY(writeText(m_dir.filePath(QStringLiteral("odbcinst.ini")),
                          QStringLiteral("[SQLite3]\nDescription=SQLite3\nDriver=%1\n").arg(driver)));
        // The database file need not exist yet: SQLite creates it when runStatements() first uses
        // it.
        QVERIFY(writeText(m_dir.filePath(QStringLiteral("odbc.ini")),
                          QStringLiteral("[%1]\nDriver=SQLite3\nDatabase=%2\n")
                              .arg(kDataSource, m_dir.filePath(QStringLiteral("charts.db")))));
        // unixODBC reads its driver list and the data sources from here on.
        qputenv("ODBCSYSINI", QFile::encodeName(m_dir.path()));
        qputenv("ODBCINI", QFile::encodeName(m_dir.filePath(QStringLiteral("odbc.ini"))));

        // Ten bytes over the limit of 50, in characters of one byte each, so exactly 50 of them
        // remain after the cut.
        const QString longLabel(60, QLatin1Char('x'));
        // One byte over the limit: 50 bytes hold 16 whole characters (48 bytes) and two bytes of
        // the 17th, which has to be dropped rather than shown broken.
        const QString chinese17 = QString(17, QChar(0x4E2D)); // 51 bytes in UTF-8
        QVERIFY(runStatements({
            "CREATE TABLE readings (position INTEGER, site TEXT, power REAL)",
            "INSERT INTO readings VALUES (1, 'Barn', 1200.5), (2, 'Roof', 800), (3, 'Shed', 0), (4, 'Pump', 350.25)",
            "CREATE TABLE gaps (position INTEGER, site TEXT, power REAL)",
            "INSERT INTO gaps VALUES (1, NULL, NULL), (2, 'Barn', 100), (3, NULL, 200), (4, 'Shed', NULL),"
            " (5, '', 400)",
            "CREATE TABLE long_labels (site TEXT, power REAL)",
            QStringLiteral("INSERT INTO long_labels VALUES ('%1', 1), ('%2', 2), ('Pump', 3)").arg(longLabel, chinese17),
        }));
    }

    // CreateChart is not called here, so most tests load bars into a chart that has no window or
    // image.
    void init() { m_chart = std::make_unique<CBarChart>(); }
    void cleanup() { m_chart.reset(); }

    // --- Rows into bars ------------------------------------------------------------

    void loadsRowsAsBars_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<double>>("values");
        QTest::newRow("in row order") << "readings" << "" << QStringList{"Barn", "Roof", "Shed", "Pump"}
                                      << QList<double>{1200.5, 800, 0, 350.25};
        // main is SQLite's own name for the database file that was opened, so the dotted name
        // reaches the same table.
        QTest::newRow("a qualified table name") << "main.readings" << "" << QStringList{"Barn", "Roof", "Shed", "Pump"}
                                                << QList<double>{1200.5, 800, 0, 350.25};
        QTest::newRow("filter clause: WHERE") << "readings" << "WHERE power > 500" << QStringList{"Barn", "Roof"}
                                              << QList<double>{1200.5, 800};
        // The clause is passed with spaces around it and sorts by value, which gives an order
        // different from that of the rows in the table.
        QTest::newRow("filter clause: ORDER BY") << "readings" << "  ORDER BY power  "
                                                 << QStringList{"Shed", "Pump", "Roof", "Barn"}
                                                 << QList<double>{0, 350.25, 800, 1200.5};
        // An empty result is a success without bars, not an error.
        QTest::newRow("no rows") << "readings" << "WHERE power < 0" << QStringList() << QList<double>();
        // A NULL or empty label and a NULL value keep the previous row's;
        // before the first row they are empty and 0.
        QTest::newRow("NULL and empty keep the previous row's")
            << "gaps" << "ORDER BY position" << QStringList{"", "Barn", "Barn", "Shed", "Shed"}
            << QList<double>{0, 100, 200, 200, 400};
        // Cut to 50 bytes, a character cut in two dropped; the rows after
        // still load.
        QTest::newRow("labels longer than 50 bytes")
            << "long_labels" << "" << QStringList{QString(50, QLatin1Char('x')), QString(16, QChar(0x4E2D)), "Pump"}
            << QList<double>{1, 2, 3};
    }
    void loadsRowsAsBars()
    {
        QFETCH(QString, table);
        QFETCH(QString, filter);
        QFETCH(QStringList, labels);
        QFETCH(QList<double>, values);
        // On failure the chart's own error text is printed, which tells a connection problem from
        // a rejected statement.
        QVERIFY2(m_chart->LoadFromTable(source(), table, filter, QStringLiteral("site"), QStringLiteral("power"), kGreen),
                 qPrintable(m_chart->GetErrorText()));
        // The gaps table traced: row 1 has nothing before it and gives an empty label and 0; row 3
        // keeps Barn and brings 200; row 4 brings Shed and keeps 200; row 5 keeps Shed and brings
        // 400.
        QCOMPARE(labelsOf(*m_chart), labels);
        QCOMPARE(valuesOf(*m_chart), values);
        for (int i = 0; i < m_chart->BarCount(); ++i) {
            QCOMPARE(m_chart->BarColour(i), kGreen);
            // Loaded bars have no reference value of their own.
            QCOMPARE(m_chart->Reference(i), 0);
        }
    }

    // Colour 0: each bar its own random colour, every channel below 255.
    void randomColours()
    {
        QVERIFY(loadReadings({}, 0));
        // The second load adds to the first, giving 4 + 4 = 8 bars and so more colours to compare.
        QVERIFY(loadReadings({}, 0));
        QCOMPARE(m_chart->BarCount(), 8);
        QSet<PackedColor> colours;
        for (int i = 0; i < m_chart->BarCount(); ++i) {
            const PackedColor colour = m_chart->BarColour(i);
            QVERIFY(G::Red(colour) < 255 && G::Green(colour) < 255 && G::Blue(colour) < 255);
            colours << colour;
        }
        // Random colours may repeat, so the test asks for at least two different ones among the
        // eight and not for eight.
        QVERIFY(colours.size() > 1);
    }

    // The bars are appended to those there and drawn once at the end, as if
    // appended by hand.
    void loadAppendsAndDraws()
    {
        // Both charts go before their parent.
        QWidget parent;
        CBarChart loaded;
        CBarChart byHand;
        const QRect rectangle(0, 0, 400, 200);
        QVERIFY(loaded.CreateChart(rectangle, &parent, 1050, QStringLiteral("Power")));
        loaded.ResetChart();
        // Drawn before the load, so the image is already out of date when the rows arrive, and the
        // comparison fails unless the load itself redraws. The reference of 100 must survive the
        // load as well.
        loaded.AppendBar(5, QStringLiteral("Mine"), kGreen, true, 100);
        QVERIFY(loaded.LoadFromTable(source(), QStringLiteral("readings"), QStringLiteral("WHERE power > 500"),
                                     QStringLiteral("site"), QStringLiteral("power"), kGreen));

        // The same rectangle and caption as the other chart, because both affect the picture; the
        // control id differs.
        QVERIFY(byHand.CreateChart(rectangle, &parent, 1051, QStringLiteral("Power")));
        byHand.ResetChart();
        byHand.AppendBar(5, QStringLiteral("Mine"), kGreen, false, 100);
        byHand.AppendBar(1200.5, QStringLiteral("Barn"), kGreen, false, 0);
        byHand.AppendBar(800, QStringLiteral("Roof"), kGreen, false, 0);
        byHand.DrawImage();
        // Comparing whole images covers the order, values, labels, colours and scale of the bars
        // in one check.
        QCOMPARE(loaded.Image(), byHand.Image());
    }

    // --- Failures -----------------------------------------------------------------

    void failures_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("labelColumn");
        QTest::addColumn<QString>("valueColumn");
        QTest::addColumn<QString>("error");
        // The column holds QString while the error constants are QLatin1String, so the lambda
        // converts them. Its arguments follow the order of the columns.
        const auto row = [](const char *name, const QString &dataSource, const QString &table, const QString &filter,
                            const QString &label, const QString &value, QLatin1String error) {
            QTest::newRow(name) << dataSource << table << filter << label << value << QString(error);
        };
        using namespace ChartErrors;
        const QString ds = kDataSource;
        // No section of odbc.ini has this name, so the driver manager cannot connect.
        row("wrong data source", "nowhere", "readings", "", "site", "power", kConnecting);
        // This row and the next two have names that pass the identifier check, so it is the
        // database that rejects the statement.
        row("missing table", ds, "missing", "", "site", "power", kExecutingStatement);
        row("missing column", ds, "readings", "", "town", "power", kExecutingStatement);
        row("filter that is not SQL", ds, "readings", "WHERE", "site", "power", kExecutingStatement);
        // From here on the names contain characters that could change the statement's meaning. The
        // error says which of the three names was refused.
        row("table with a quote", ds, "readings'", "", "site", "power", kTableNotIdentifier);
        row("table with a semicolon", ds, "readings; DROP TABLE readings", "", "site", "power",
            kTableNotIdentifier);
        row("label column with a comment", ds, "readings", "", "site --", "power", kLabelColumnNotIdentifier);
        row("value column with a bracket", ds, "readings", "", "site", "power)", kValueColumnNotIdentifier);
        row("value column with a quote", ds, "readings", "", "site", "\"power\"", kValueColumnNotIdentifier);
        // Refused before the data source is even asked.
        row("refused before connecting", "nowhere", "readings;", "", "site", "power", kTableNotIdentifier);
    }
    void failures()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, table);
        QFETCH(QString, filter);
        QFETCH(QString, labelColumn);
        QFETCH(QString, valueColumn);
        QFETCH(QString, error);
        QVERIFY(!m_chart->LoadFromTable(source(dataSource), table, filter, labelColumn, valueColumn, kGreen));
        QCOMPARE(m_chart->GetErrorText(), error);
        // Error text may be shown to users, so the password must not appear in it on any of these
        // paths.
        QVERIFY(!m_chart->GetErrorText().contains(source().password));
        QCOMPARE(m_chart->BarCount(), 0);
        // The table is as it was.
        QVERIFY(loadReadings());
        QCOMPARE(m_chart->BarCount(), 4);
    }

    void procedureFailures_data()
    {
        QTest::addColumn<QString>("dataSource");
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("error");
        QTest::newRow("SQLite has no procedures")
            << kDataSource << "site_powers" << QString(ChartErrors::kExecutingStatement);
        QTest::newRow("wrong data source") << "nowhere" << "site_powers" << QString(ChartErrors::kConnecting);
        QTest::newRow("name with a semicolon")
            << kDataSource << "site_powers; DROP TABLE readings" << QString(ChartErrors::kProcedureNotIdentifier);
        // ODBC writes a procedure call as {call name(...)}, so a closing brace in the name would
        // end the call early.
        QTest::newRow("name that closes the call")
            << kDataSource << "site_powers}" << QString(ChartErrors::kProcedureNotIdentifier);
    }
    void procedureFailures()
    {
        QFETCH(QString, dataSource);
        QFETCH(QString, procedure);
        QFETCH(QString, error);
        // The arguments contain a comma and quotes and are not held to the rule for names: with a
        // plain procedure name the call still gets as far as being executed.
        QVERIFY(!m_chart->LoadFromProcedure(source(dataSource), procedure, QStringLiteral("1, 'day'"), kGreen));
        QCOMPARE(m_chart->GetErrorText(), error);
        QCOMPARE(m_chart->BarCount(), 0);
    }

    // --- The names that may go into a statement -----------------------------------------

    void plainIdentifiers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // Digits may come first or stand alone, and a dot may join parts as long as each part has
        // at least one character.
        for (const char *name : {"readings", "site_2", "_power", "2024", "main.readings", "db.main.readings"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        // Letters are judged by Unicode, not by ASCII, since tables may be named in any language.
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Zähler") << true;
        QTest::newRow("Chinese") << QString(2, QChar(0x4E2D)) << true;
        // Covers empty parts, white space, quotes of each kind, comment openers, brackets and
        // separators. Percent encoding keeps the row names printable: the name ending in a newline
        // becomes readings%0A.
        for (const char *name : {"", ".", "main.", ".readings", "main..readings", "read ings", "readings'",
                                 "readings\"", "a;b", "a--", "a/*", "[readings]", "`readings`", "a(b)", "a,b",
                                 "a=b", "readings\n", "readings\t", "{readings}"})
            QTest::newRow(QByteArray(name).toPercentEncoding().constData()) << QString::fromLatin1(name) << false;
    }
    void plainIdentifiers()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        // Calls the check on its own, without a chart or connection. LoadFromTable and
        // LoadFromProcedure refuse names of this kind before they connect.
        QCOMPARE(IsPlainIdentifier(name), plain);
    }
};

// CBarChart is a widget, so the program needs the QApplication that QTEST_MAIN sets up in a build
// with Qt Widgets.
QTEST_MAIN(TestChartDatabase)
#include "tst_chart_database.moc"
