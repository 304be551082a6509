#include "tagops/PgConnection.h"

#include <libpq-fe.h>

#include <memory>
#include <utility>

namespace tagops {
namespace {

// libpq's message as one line: its line breaks and the indents after them
// become one blank each, the last one dropped.
std::string oneLine(const char* message)
{
    std::string text;
    for (const char* c = message ? message : ""; *c; ++c) {
        const bool blank = *c == '\n' || *c == '\t';
        if (!blank)
            text += *c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// A value as a connection string quotes it: bare when it holds no blank,
// quote or backslash, else in single quotes with those escaped.
std::string quotedValue(const std::string& value)
{
    if (!value.empty() && value.find_first_of(" \t\n'\\") == std::string::npos)
        return value;
    std::string quoted = "'";
    for (const char c : value) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// Notices (a table that exists already, ...) are not the user's business.
void dropNotice(void*, const char*) {}

// Whether a statement's failure says the server or the way to it went away,
// not that it refused the statement: no SQLSTATE at all (libpq's own fault,
// as a server killed under an idle connection leaves it, the connection still
// reading as good), a connection exception (class 08), or the server shutting
// down or starting (57P01 to 57P03).
bool serverWentAway(const char* state)
{
    if (!state)
        return true;
    const std::string_view code(state);
    return code.starts_with("08") || code == "57P01" || code == "57P02" || code == "57P03";
}

} // namespace

std::optional<std::string> connectionText(const std::string& connection)
{
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
    // libpq's message quotes the string's text, which may be the password.
    PQfreemem(error);
    if (!options)
        return std::nullopt;
    std::string text;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val || std::string_view(option->keyword) == "password")
            continue;
        if (!text.empty())
            text += ' ';
        text += option->keyword;
        text += '=';
        text += quotedValue(option->val);
    }
    PQconninfoFree(options);
    return text;
}

std::string databaseName(const std::string& connection)
{
    return "the line's database " +
           connectionText(connection).value_or("(a connection string libpq cannot read)");
}

PgRows::PgRows(pg_result* result) : m_result(result, PQclear) {}

int PgRows::count() const
{
    return PQntuples(m_result.get());
}

std::optional<std::string> PgRows::at(int row, int column) const
{
    if (PQgetisnull(m_result.get(), row, column))
        return std::nullopt;
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

std::string PgRows::text(int row, int column) const
{
    return at(row, column).value_or("");
}

PgConnection::PgConnection(std::string connection)
    : m_connection(std::move(connection)), m_name(databaseName(m_connection))
{
}

PgConnection::~PgConnection()
{
    drop();
}

void PgConnection::drop()
{
    if (m_handle)
        PQfinish(m_handle);
    m_handle = nullptr;
}

std::optional<PgFault> PgConnection::connect()
{
    if (m_handle && PQstatus(m_handle) == CONNECTION_OK)
        return std::nullopt;
    drop();
    if (!connectionText(m_connection))
        return PgFault{{LedgerFailure::Kind::Failed,
                        "the line's database: the connection string is not one libpq reads "
                        "(it is not shown, as it may hold a password)"},
                       {}};
    m_handle = PQconnectdb(m_connection.c_str());
    if (!m_handle)
        return PgFault{{LedgerFailure::Kind::Unavailable, "cannot reach " + m_name + ": no memory"},
                       {}};
    if (PQstatus(m_handle) != CONNECTION_OK) {
        PgFault fault{{LedgerFailure::Kind::Unavailable,
                       "cannot reach " + m_name + ": " + oneLine(PQerrorMessage(m_handle))},
                      {}};
        drop();
        return fault;
    }
    PQsetNoticeProcessor(m_handle, dropNotice, nullptr);
    if (PQsetClientEncoding(m_handle, "UTF8") != 0) {
        PgFault fault{
            {LedgerFailure::Kind::Failed, m_name + ": " + oneLine(PQerrorMessage(m_handle))}, {}};
        drop();
        return fault;
    }
    return std::nullopt;
}

protocol::Expected<PgRows, PgFault> PgConnection::run(std::string_view sql,
                                                      const PgParameters& parameters)
{
    const bool idle = m_handle && PQtransactionStatus(m_handle) == PQTRANS_IDLE;
    protocol::Expected<PgRows, PgFault> rows = runOnce(sql, parameters);
    if (!rows && idle && rows.error().failure.kind == LedgerFailure::Kind::Unavailable)
        return runOnce(sql, parameters);
    return rows;
}

protocol::Expected<PgRows, PgFault> PgConnection::runOnce(std::string_view sql,
                                                          const PgParameters& parameters)
{
    if (std::optional<PgFault> fault = connect())
        return protocol::unexpected(std::move(*fault));
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const std::optional<std::string>& parameter : parameters)
        values.push_back(parameter ? parameter->c_str() : nullptr);
    pg_result* result =
        PQexecParams(m_handle, std::string(sql).c_str(), static_cast<int>(values.size()), nullptr,
                     values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return PgRows(result);
    PgFault fault = faultOf(result);
    PQclear(result);
    return protocol::unexpected(std::move(fault));
}

PgFault PgConnection::faultOf(pg_result* result)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string message = oneLine(primary ? primary : PQerrorMessage(m_handle));
    if (PQstatus(m_handle) != CONNECTION_OK || serverWentAway(state)) {
        drop();
        return {{LedgerFailure::Kind::Unavailable, m_name + " went away: " + message},
                state ? state : ""};
    }
    return {{LedgerFailure::Kind::Failed, m_name + ": " + message}, state ? state : ""};
}

} // namespace tagops
