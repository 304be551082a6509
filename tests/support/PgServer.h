// A PostgreSQL server of a test's own: Debian's initdb and pg_ctl make and
// start it in a new temporary folder, listening on a Unix socket in that
// folder only (no TCP), as an unprivileged user (as root: nobody, the folder
// its own); its superuser "ondrik" logs in with a password. The destructor
// stops it (pg_ctl stop, which signals the server's own process id) and
// removes the folder.
//
//   PgServer server;
//   ASSERT_EQ(server.startFault(), "");
//   server.sql("CREATE SCHEMA line");            // "" or the server's message
//   PgLedger::open(server.connection("line"));
//   server.stop(); ... server.start();           // the same server again
//
// Every wait is pg_ctl's own (-w), bounded; none sleeps.
#pragma once

#include <string>
#include <vector>

class PgServer {
public:
    static constexpr const char* kUser = "ondrik";
    static constexpr const char* kPassword = "s3cret-Pa55";

    // `synced`: the server syncs every commit to the disk, as a real one does;
    // tests leave it off, for speed, and keep every other rule.
    explicit PgServer(bool synced = false);
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Why the server is not running, "" when it is.
    const std::string& startFault() const { return m_fault; }

    // "host=FOLDER dbname=postgres user=ondrik password=...", with the
    // search path set to `schema` when one is given.
    std::string connection(const std::string& schema = {}) const;
    // The same as a postgresql:// URI.
    std::string uri(const std::string& schema = {}) const;
    // The socket's folder.
    const std::string& folder() const { return m_folder; }

    // Runs `statement` as the superuser: "" when it succeeded, else the
    // server's message.
    std::string sql(const std::string& statement) const;
    // The first column of each row `query` gives, as text.
    std::vector<std::string> column(const std::string& query) const;

    // Stops the server and starts it again, its data kept: "" when done.
    // `mode` is pg_ctl's: "fast" ends the sessions first, "immediate" kills
    // the server as a crash would, its clients told nothing.
    std::string stop(const char* mode = "fast");
    std::string start();

private:
    // Runs a PostgreSQL program (initdb, pg_ctl) as the server's user;
    // "" when it ended with 0, else its output.
    std::string runProgram(const std::vector<std::string>& arguments) const;

    std::string m_bin;    // the folder of initdb and pg_ctl
    std::string m_folder; // the temporary folder, the socket's
    std::string m_fault;
    bool m_synced;
};
