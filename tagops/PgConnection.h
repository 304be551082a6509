// One connection to a PostgreSQL database through libpq, for the line's
// ledger: it connects when asked and again after the connection was lost,
// runs statements whose every value is a parameter, and says why one failed
// in a line that never holds the password.
#pragma once

#include "protocol/Expected.h"
#include "tagops/RecordLedger.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace tagops {

// The settings of a libpq connection string (key=value pairs or a
// postgresql:// URI) as key=value pairs in libpq's order, without the
// password: the way the connection is shown. Nothing when libpq cannot read the string.
std::optional<std::string> connectionText(const std::string& connection);
// "the line's database host=/run/db dbname=line": the database as messages
// name it.
std::string databaseName(const std::string& connection);

// The rows a statement gave, as text.
class PgRows {
public:
    explicit PgRows(pg_result* result);

    int count() const;
    // The value at `row`, `column`; nothing for NULL.
    std::optional<std::string> at(int row, int column) const;
    // The value, NULL read as "".
    std::string text(int row, int column) const;

private:
    std::shared_ptr<pg_result> m_result;
};

// Why a statement failed: the ledger's failure (Unavailable when the
// connection was lost) and the server's SQLSTATE, when it gave one.
struct PgFault {
    LedgerFailure failure;
    std::string sqlState;
};

// The SQLSTATE of a row that would break a unique index.
inline constexpr std::string_view kUniqueViolation = "23505";

// A statement's parameters, as text; nothing is NULL.
using PgParameters = std::vector<std::optional<std::string>>;

class PgConnection {
public:
    // Does not connect yet: connect() does, and every statement first.
    explicit PgConnection(std::string connection);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects, when not connected.
    std::optional<PgFault> connect();
    // Runs `sql`, its values in `parameters` ($1, $2, ...). Outside a
    // transaction, a connection found gone (a server restarted since the
    // last statement) is made again and the statement run on it once more.
    protocol::Expected<PgRows, PgFault> run(std::string_view sql,
                                            const PgParameters& parameters = {});

    // "the line's database host=/run/db dbname=line user=ondrik".
    const std::string& name() const { return m_name; }

private:
    protocol::Expected<PgRows, PgFault> runOnce(std::string_view sql,
                                                const PgParameters& parameters);
    PgFault faultOf(pg_result* result);
    void drop();

    std::string m_connection;
    std::string m_name;
    pg_conn* m_handle = nullptr;
};

// Runs `body` (a callable taking the connection and giving an Expected)
// between BEGIN and COMMIT, as one transaction: when it fails, nothing it did
// stays.
template <class Body>
auto inTransaction(PgConnection& connection, Body body) -> decltype(body(connection))
{
    if (auto begun = connection.run("BEGIN"); !begun)
        return protocol::unexpected(begun.error());
    auto done = body(connection);
    if (!done) {
        if (done.error().failure.kind != LedgerFailure::Kind::Unavailable)
            (void)connection.run("ROLLBACK");
        return done;
    }
    if (auto committed = connection.run("COMMIT"); !committed)
        return protocol::unexpected(committed.error());
    return done;
}

} // namespace tagops
