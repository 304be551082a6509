#include "CliProcess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kRunLimit{20};
constexpr std::chrono::milliseconds kInterruptCheck{5};

// A pseudo-terminal's two ends; both -1 when it could not be made.
struct Terminal {
    int master = -1;
    int slave = -1;
};

Terminal openTerminal()
{
    Terminal terminal;
    terminal.master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || ::grantpt(terminal.master) != 0 || ::unlockpt(terminal.master) != 0)
        return terminal;
    terminal.slave = ::open(::ptsname(terminal.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return terminal;
}

// Reads both pipes to their end, or until the deadline; interrupts `pid`
// each time `interruptWhen` says so, `interrupts` times.
bool readToEnd(int out, int err, CliRun& run, Clock::time_point deadline, pid_t pid,
               std::function<bool()> interruptWhen, int interrupts)
{
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (interruptWhen) {
            if (interruptWhen()) {
                ::kill(pid, SIGINT);
                if (--interrupts == 0)
                    interruptWhen = {};
            }
            left = std::min(left, kInterruptCheck);
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0)
            return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t size = ::read(fds[i].fd, buffer, sizeof buffer);
            if (size > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(size));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

} // namespace

CliRun runCli(const std::vector<std::string>& arguments,
              const std::optional<std::string>& terminalInput,
              const std::function<bool()>& interruptWhen, int interrupts)
{
    CliRun run;
    std::vector<std::string> words{ONDRIK_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    Terminal terminal;
    int input = -1;
    if (terminalInput) {
        terminal = openTerminal();
        input = terminal.slave;
    } else {
        input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    int out[2];
    int err[2];
    if (input < 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return run;
    if (terminalInput && ::write(terminal.master, terminalInput->data(), terminalInput->size()) < 0)
        return run;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input);
    ::close(out[1]);
    ::close(err[1]);

    const bool ended = spawned == 0 && readToEnd(out[0], err[0], run, Clock::now() + kRunLimit, pid,
                                                 interruptWhen, interrupts);
    ::close(out[0]);
    ::close(err[0]);
    if (terminal.master >= 0)
        ::close(terminal.master);
    if (spawned != 0)
        return run;
    if (!ended)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
