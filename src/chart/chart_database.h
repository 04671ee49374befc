// CBarChart::CChartDatabase: the ODBC reader behind the chart's loading
// operations. It connects to a data source, runs one statement whose first
// column is a bar's label and whose second is its value, and hands out the
// rows one at a time. Every handle it allocated is freed when it goes.
#pragma once

#include "barchart.h"

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>

#include <QString>

#include <array>

class CBarChart::CChartDatabase
{
public:
    // Up to 50 bytes of a label and a terminator.
    static constexpr int kLabelBufferSize = 51;
    static constexpr int kLoginTimeoutSeconds = 15;

    CChartDatabase() = default;
    ~CChartDatabase();
    CChartDatabase(const CChartDatabase &) = delete;
    CChartDatabase &operator=(const CChartDatabase &) = delete;

    // ODBC 3, a 15-second login timeout, then the data source with the user
    // and password. The password goes to the driver and is kept nowhere.
    bool Connect(const ChartDataSource &source);
    // Runs the statement and binds its first column as text, its second as
    // a double.
    bool Query(const QString &statement);
    // The next row into Label and Value; false at the end of the data. A
    // NULL or empty label keeps the previous row's label, a NULL value the
    // previous row's value (an empty label and 0 before the first row).
    bool Fetch();

    QString Label() const { return m_label; }
    double Value() const { return m_value; }
    // Why Connect or Query failed.
    QString ErrorText() const { return m_errorText; }

private:
    bool fail(QLatin1String text);

    SQLRETURN m_lastResult = SQL_SUCCESS;
    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    bool m_connected = false;
    SQLHSTMT m_statement = SQL_NULL_HSTMT;
    bool m_endOfData = false;
    QString m_errorText;

    // The bound columns of the current row and their length indicators.
    std::array<char, kLabelBufferSize> m_labelBuffer{};
    double m_boundValue = 0;
    SQLLEN m_labelLength = 0;
    SQLLEN m_valueLength = 0;

    QString m_label;
    double m_value = 0;
};
