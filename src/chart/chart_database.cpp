/*
 * Reads label and value rows through ODBC, with calls expected in the order Connect, Query, then
 * Fetch until it returns false. Query binds the two result columns to member buffers, and Fetch
 * has the driver fill them before copying the row into the label and value. Setup steps leave
 * their return code in m_lastResult and report failure through fail. The destructor releases
 * whatever handles exist, so a half-finished Connect does no clean-up itself.
 */
#include "chart_database.h"

#include "chart_export.h"

#include <sqlext.h>

#include <QByteArray>
#include <QStringDecoder>

namespace {

// The array must outlive the call that gets this pointer. QByteArray ends its data with a zero
// byte, which the SQL_NTS lengths below rely on.
SQLCHAR *sqlText(QByteArray &text)
{
    return reinterpret_cast<SQLCHAR *>(text.data());
}

} // namespace

CBarChart::CChartDatabase::~CChartDatabase()
{
    // Handles go from child to parent, since ODBC refuses to free a connection that is still open
    // or an environment that still has connections.
    if (m_statement != SQL_NULL_HSTMT)
        SQLFreeHandle(SQL_HANDLE_STMT, m_statement);
    if (m_connection != SQL_NULL_HDBC) {
        if (m_connected)
            SQLDisconnect(m_connection);
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
    }
    if (m_environment != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
}

bool CBarChart::CChartDatabase::fail(QLatin1String text)
{
    m_errorText = text;
    return false;
}

bool CBarChart::CChartDatabase::Connect(const ChartDataSource &source)
{
    m_lastResult = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment);
    if (!SQL_SUCCEEDED(m_lastResult)) {
        m_environment = SQL_NULL_HENV;
        return fail(ChartErrors::kAllocatingEnvironment);
    }
    // The driver manager needs the version before it will allocate a connection; the number itself
    // travels in the pointer argument.
    m_lastResult = SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(m_lastResult))
        return fail(ChartErrors::kSettingOdbcVersion);
    m_lastResult = SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection);
    if (!SQL_SUCCEEDED(m_lastResult)) {
        m_connection = SQL_NULL_HDBC;
        return fail(ChartErrors::kAllocatingConnection);
    }
    m_lastResult = SQLSetConnectAttr(m_connection, SQL_ATTR_LOGIN_TIMEOUT,
                                     reinterpret_cast<SQLPOINTER>(SQLULEN(kLoginTimeoutSeconds)), 0);
    if (!SQL_SUCCEEDED(m_lastResult))
        return fail(ChartErrors::kSettingLoginTimeout);

    QByteArray name = source.name.toLocal8Bit();
    QByteArray user = source.user.toLocal8Bit();
    QByteArray password = source.password.toLocal8Bit();
    m_lastResult = SQLConnect(m_connection, sqlText(name), SQL_NTS, sqlText(user), SQL_NTS, sqlText(password), SQL_NTS);
    // Overwrites the local 8-bit copy whether or not the connection succeeded, hence before the
    // result is tested.
    password.fill('\0');
    if (!SQL_SUCCEEDED(m_lastResult))
        return fail(ChartErrors::kConnecting);
    m_connected = true;
    return true;
}

bool CBarChart::CChartDatabase::Query(const QString &statement)
{
    m_lastResult = SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &m_statement);
    if (!SQL_SUCCEEDED(m_lastResult)) {
        m_statement = SQL_NULL_HSTMT;
        return fail(ChartErrors::kAllocatingStatement);
    }
    QByteArray text = statement.toLocal8Bit();
    m_lastResult = SQLExecDirect(m_statement, sqlText(text), SQL_NTS);
    if (!SQL_SUCCEEDED(m_lastResult))
        return fail(ChartErrors::kExecutingStatement);
    // The driver keeps these addresses and writes through them at each SQLFetch, so the targets
    // are members rather than locals.
    m_lastResult = SQLBindCol(m_statement, 1, SQL_C_CHAR, m_labelBuffer.data(), kLabelBufferSize, &m_labelLength);
    if (!SQL_SUCCEEDED(m_lastResult))
        return fail(ChartErrors::kBindingFirstColumn);
    m_lastResult = SQLBindCol(m_statement, 2, SQL_C_DOUBLE, &m_boundValue, 0, &m_valueLength);
    if (!SQL_SUCCEEDED(m_lastResult))
        return fail(ChartErrors::kBindingSecondColumn);
    return true;
}

bool CBarChart::CChartDatabase::Fetch()
{
    if (m_endOfData)
        return false;
    m_lastResult = SQLFetch(m_statement);
    // A label longer than the buffer comes with a warning and cut to 50
    // bytes; the row still counts. Anything but a row ends the data.
    if (!SQL_SUCCEEDED(m_lastResult)) {
        m_endOfData = true;
        return false;
    }
    if (m_labelLength != 0 && m_labelLength != SQL_NULL_DATA) {
        // A label cut in the middle of a character loses that character:
        // the decoder keeps an unfinished sequence to itself.
        QStringDecoder decoder(QStringDecoder::System);
        // The length is counted in the buffer because the indicator can exceed it: a 60-byte label
        // may report 60 while 50 bytes and a terminator are stored.
        const char *label = m_labelBuffer.data();
        m_label = decoder(QByteArrayView(label, qsizetype(qstrnlen(label, kLabelBufferSize))));
    }
    if (m_valueLength != SQL_NULL_DATA)
        m_value = m_boundValue;
    return true;
}
