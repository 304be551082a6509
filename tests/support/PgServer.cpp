/*
 * Runs a throwaway PostgreSQL server in a temporary folder that holds its data, password file, log
 * and socket. The constructor finds the installed programs, creates the folder, runs initdb and
 * then starts the server; the first step that fails leaves its message in m_fault and ends the
 * sequence. Server programs go through runProgram, which gives up root rights in the child, while
 * queries go through libpq with a new connection for each call. Methods that return a fault as a
 * string return an empty one on success.
 */
#include "tests/support/PgServer.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Serves as both user and group id when the tests run as root, because initdb and the server
// refuse to run as root.
constexpr uid_t kNobody = 65534;

// The newest of Debian's PostgreSQL versions installed: its programs' folder.
std::string serverPrograms()
{
    std::vector<fs::path> found;
    std::error_code error;
    // With the error code, a missing folder gives an empty loop instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator("/usr/lib/postgresql", error))
        if (fs::exists(entry.path() / "bin" / "pg_ctl"))
            found.push_back(entry.path() / "bin");
    if (found.empty())
        return {};
    // Compares the version folders as numbers: as text, "9" would sort after "15" and the older
    // server would be chosen.
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        return std::atoi(a.parent_path().filename().c_str()) <
               std::atoi(b.parent_path().filename().c_str());
    });
    return found.back().string();
}

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

} // namespace

PgServer::PgServer(bool synced) : m_bin(serverPrograms()), m_synced(synced)
{
    if (m_bin.empty()) {
        m_fault = "no PostgreSQL server programs in /usr/lib/postgresql (install postgresql)";
        return;
    }
    // A writable array, since mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/ondrik-pg-XXXXXX";
    if (!::mkdtemp(folder)) {
        m_fault = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    // Set only once the folder exists; the destructor takes an empty m_folder to mean that there
    // is nothing to stop or remove.
    m_folder = folder;
    if (::geteuid() == 0 && ::chown(folder, kNobody, kNobody) != 0) {
        m_fault = std::string("chown: ") + std::strerror(errno);
        return;
    }
    const std::string passwordFile = m_folder + "/password";
    // The temporary stream closes at the end of this statement, so the password is on file before
    // initdb reads it.
    std::ofstream(passwordFile) << kPassword << "\n";
    if (::geteuid() == 0 && ::chown(passwordFile.c_str(), kNobody, kNobody) != 0) {
        m_fault = std::string("chown: ") + std::strerror(errno);
        return;
    }
    m_fault = runProgram({m_bin + "/initdb", "-D", m_folder + "/data", "-U", kUser,
                          "--auth=scram-sha-256", "--pwfile=" + passwordFile, "-E", "UTF8",
                          "--locale=C", "--no-sync"});
    if (m_fault.empty())
        m_fault = start();
}

PgServer::~PgServer()
{
    if (m_folder.empty())
        return;
    // The server must end before its data and socket folder is removed.
    stop();
    std::error_code error;
    fs::remove_all(m_folder, error);
}

std::string PgServer::start()
{
    // The empty listen_addresses turns TCP off, so servers in different folders can run side by
    // side, each reached through the socket in its own folder. With -w, pg_ctl returns once the
    // server accepts connections or 60 seconds have passed.
    return runProgram(
        {m_bin + "/pg_ctl", "start", "-w", "-t", "60", "-D", m_folder + "/data", "-l",
         m_folder + "/server.log", "-o",
         "-c listen_addresses='' -c unix_socket_directories='" + m_folder + "' -c fsync=off"});
}

std::string PgServer::stop(const char* mode)
{
    // Without a pid file no server is running, which counts as success, so stopping twice is
    // harmless.
    if (!fs::exists(m_folder + "/data/postmaster.pid"))
        return {};
    return runProgram(
        {m_bin + "/pg_ctl", "stop", "-w", "-t", "60", "-m", mode, "-D", m_folder + "/data"});
}

std::string PgServer::runProgram(const std::vector<std::string>& arguments) const
{
    const std::string output = m_folder + "/program.out";
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (child == 0) {
        // Opened before the change of user, while the child still has the rights to create it. The
        // copies that dup2 makes do not inherit O_CLOEXEC, so they stay open in the program.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0)
            ::_exit(126);
        // The order matters: groups are dropped first and the user last, because after setuid the
        // process may no longer change its groups.
        if (::geteuid() == 0 &&
            (::fchown(fd, kNobody, kNobody) != 0 || ::setgroups(0, nullptr) != 0 ||
             ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv needs a null pointer after the last argument.
        argv.push_back(nullptr);
        ::setenv("LC_ALL", "C", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    std::ifstream in(output);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The number is the raw wait status, not the exit code: an exit with 1 shows as 256.
    return arguments.front() + " failed (status " + std::to_string(status) + "): " + text;
}

std::string PgServer::connection(const std::string& schema) const
{
    // A host that is a path makes libpq look for the server's Unix socket in that folder.
    std::string text =
        "host=" + m_folder + " dbname=postgres user=" + kUser + " password=" + kPassword;
    if (!schema.empty())
        text += " options=-csearch_path=" + schema;
    return text;
}

std::string PgServer::uri(const std::string& schema) const
{
    std::string text =
        std::string("postgresql://") + kUser + ":" + kPassword + "@/postgres?host=" + m_folder;
    // The equals sign inside the option's value must be written %3D, as the URI would otherwise
    // hold a second separator: schema "app" gives options=-csearch_path%3Dapp.
    if (!schema.empty())
        text += "&options=-csearch_path%3D" + schema;
    return text;
}

std::string PgServer::sql(const std::string& statement) const
{
    // Session settings and open transactions do not carry over to the next call, as the connection
    // closes on return.
    Connection connection(PQconnectdb(this->connection().c_str()), PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK)
        return PQerrorMessage(connection.get());
    const Result result(PQexec(connection.get(), statement.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return {};
    return PQresultErrorMessage(result.get());
}

std::vector<std::string> PgServer::column(const std::string& query) const
{
    Connection connection(PQconnectdb(this->connection().c_str()), PQfinish);
    const Result result(PQexec(connection.get(), query.c_str()), PQclear);
    std::vector<std::string> values;
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        return {std::string("error: ") + PQresultErrorMessage(result.get())};
    // Only the first column is read, and an SQL NULL comes out as an empty string.
    for (int row = 0; row < PQntuples(result.get()); ++row)
        values.emplace_back(PQgetvalue(result.get(), row, 0));
    return values;
}
