/*
 * Runs the emulator as a child process and talks to it over two pipes. The constructor waits for
 * the first output line, the device path, and publishes it in an environment variable for the
 * chosen port. After that, readLine is the one place that cuts output into lines; command,
 * waitForLine and takeLines share its queue m_lines, so what one of them removes the others do not
 * see. stop puts the variable back, then ends and reaps the child.
 */
#include "tests/support/EmulatorProcess.h"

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
constexpr std::chrono::milliseconds kStopWait{3000};

// Rounded up, so a wait does not end just before the deadline. A deadline already past gives 0,
// which makes poll return at once; a negative value would make it wait without limit.
int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes the script to a file of its own; returns its path, empty on failure.
std::string writeScriptFile(const std::string& script)
{
    // A writable array, because mkstemp replaces the X characters in place with the name it chose.
    char path[] = "/tmp/ondrik-emulator-script-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0)
        return {};
    // A short write counts as a failure, so a truncated script is never reported as written.
    const bool written =
        ::write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
    ::close(fd);
    return written ? path : std::string{};
}

} // namespace

std::optional<std::chrono::milliseconds> EmulatorProcess::Options::pacingFromEnvironment()
{
    // Unset and empty both mean no pacing. Otherwise atoi reads the leading number: "50" gives 50
    // ms, and text without one gives 0 ms, which is still a value and not nullopt.
    const char* value = std::getenv("ONDRIK_TEST_EMULATOR_PACE");
    if (!value || !*value)
        return std::nullopt;
    return std::chrono::milliseconds{std::atoi(value)};
}

EmulatorProcess::EmulatorProcess(Options options)
{
    std::vector<std::string> arguments{ONDRIK_EMULATOR_PATH};
    std::string scriptPath;
    if (!options.script.empty()) {
        scriptPath = writeScriptFile(options.script);
        arguments.insert(arguments.end(), {"--script", scriptPath});
    }
    if (options.trace)
        arguments.push_back("--trace");
    if (!options.link.empty())
        arguments.insert(arguments.end(), {"--link", options.link});
    if (options.answerDelay)
        arguments.insert(arguments.end(),
                         {"--pace", "--answer-delay", std::to_string(options.answerDelay->count()),
                          "--seed", std::to_string(options.seed)});
    // A gap limit has effect only together with an answer delay, since the delay is what brings in
    // --pace.
    if (options.answerDelay && options.maxGap)
        arguments.insert(arguments.end(), {"--max-gap", std::to_string(options.maxGap->count())});
    // These pointers lead into the strings of arguments, so that vector must not change from here
    // until the spawn. The list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps the original pipe ends out of the child. The copies made by dup2 lack the
    // flag, so the child holds just its standard input and output.
    if (::pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    // The child's ends are closed here by now, so reading m_output meets end of file when the
    // child exits. Both descriptors are stored before the spawn result is checked, so that the
    // destructor closes them even after a failed spawn.
    m_input = toChild[1];
    m_output = fromChild[0];
    if (spawned != 0)
        return;
    m_pid = pid;

    // The device path comes once the script has run and the device is ready.
    const bool ready = readLine(Clock::now() + kDefaultWait) && !m_lines.empty();
    // The first line shows that the script has run, so its file can go; it goes after a failed
    // start too.
    if (!scriptPath.empty())
        ::unlink(scriptPath.c_str());
    if (!ready) {
        stop(SIGKILL);
        return;
    }
    m_devicePath = m_lines.front();
    m_lines.pop_front();

    // Port 4 gives ONDRIK_COM4. The old value is copied before setenv, which may invalidate the
    // pointer from getenv.
    m_variable = "ONDRIK_COM" + std::to_string(options.port);
    if (const char* previous = std::getenv(m_variable.c_str())) {
        m_hadPreviousValue = true;
        m_previousValue = previous;
    }
    ::setenv(m_variable.c_str(), m_devicePath.c_str(), 1);
}

EmulatorProcess::~EmulatorProcess()
{
    // Stopping comes before closing, because stop reads m_output to learn when the child has
    // ended.
    stop(SIGTERM);
    if (m_input >= 0)
        ::close(m_input);
    if (m_output >= 0)
        ::close(m_output);
}

void EmulatorProcess::restoreEnvironment()
{
    // An empty name means there is nothing to restore. It is cleared at the end, so a second call
    // cannot overwrite a value set since.
    if (m_variable.empty())
        return;
    if (m_hadPreviousValue)
        ::setenv(m_variable.c_str(), m_previousValue.c_str(), 1);
    else
        ::unsetenv(m_variable.c_str());
    m_variable.clear();
}

bool EmulatorProcess::readLine(Clock::time_point deadline)
{
    for (;;) {
        // Buffered text is tried before the pipe, so a complete line is returned even when the
        // deadline is past. From "ab\ncd", "ab" is queued and "cd" waits for its line end.
        if (const std::size_t end = m_partialLine.find('\n'); end != std::string::npos) {
            m_lines.push_back(m_partialLine.substr(0, end));
            m_partialLine.erase(0, end + 1);
            return true;
        }
        pollfd fd{m_output, POLLIN, 0};
        if (::poll(&fd, 1, millisecondsUntil(deadline)) <= 0)
            return false;
        char buffer[4096];
        const ssize_t size = ::read(m_output, buffer, sizeof buffer);
        // Zero is end of file and a negative size an error. Either way an unfinished line stays in
        // m_partialLine.
        if (size <= 0)
            return false;
        m_partialLine.append(buffer, static_cast<std::size_t>(size));
    }
}

std::string EmulatorProcess::command(const std::string& line, std::chrono::milliseconds wait)
{
    if (!running())
        return {};
    const std::string text = line + "\n";
    if (::write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return {};
    const Clock::time_point deadline = Clock::now() + wait;
    // Counts the queued lines already examined, so each new line is checked once. Lines that are
    // not acknowledgements stay queued in their order for waitForLine and takeLines.
    std::size_t seen = 0;
    for (;;) {
        for (; seen < m_lines.size(); ++seen) {
            const std::string& candidate = m_lines[seen];
            if (candidate.starts_with("ok ") || candidate.starts_with("error ")) {
                std::string ack = candidate;
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(seen));
                return ack;
            }
        }
        if (!readLine(deadline))
            return {};
    }
}

std::string EmulatorProcess::waitForLine(std::string_view prefix, std::chrono::milliseconds wait)
{
    const Clock::time_point deadline = Clock::now() + wait;
    for (;;) {
        // Unlike command, this discards each line before the match, so wait for lines in the order
        // they are expected.
        while (!m_lines.empty()) {
            std::string line = std::move(m_lines.front());
            m_lines.pop_front();
            if (line.starts_with(prefix))
                return line;
        }
        if (!running() || !readLine(deadline))
            return {};
    }
}

// Does not wait for new output: it gathers what has arrived so far and empties the queue. Once the
// process is no longer running, it returns just the lines already queued.
std::vector<std::string> EmulatorProcess::takeLines()
{
    while (running()) {
        // Lines already read whole come first; then whatever the pipe holds.
        const bool lineWaiting = m_partialLine.find('\n') != std::string::npos;
        pollfd fd{m_output, POLLIN, 0};
        if ((!lineWaiting && ::poll(&fd, 1, 0) <= 0) || !readLine(Clock::now()))
            break;
    }
    std::vector<std::string> lines(m_lines.begin(), m_lines.end());
    m_lines.clear();
    return lines;
}

// Gives the text after "rx " from each such line. The other waiting lines are dropped, because
// takeLines has emptied the queue.
std::vector<std::string> EmulatorProcess::takeReceivedFrames()
{
    std::vector<std::string> frames;
    for (const std::string& line : takeLines())
        if (line.starts_with("rx "))
            frames.push_back(line.substr(3));
    return frames;
}

// Returns the exit code, or -1 if there was no process or a signal ended it.
int EmulatorProcess::stop(int signal)
{
    restoreEnvironment();
    // Besides making a second stop harmless, this keeps -1 from reaching ::kill, where it would
    // address every process the user may signal.
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, signal);
    // The emulator's output ends when it exits; wait for that, bounded.
    const Clock::time_point deadline = Clock::now() + kStopWait;
    bool ended = false;
    // Reading on, not just waiting, lets a child blocked on a full pipe finish. The text is kept
    // in m_partialLine.
    while (!ended) {
        pollfd fd{m_output, POLLIN, 0};
        if (::poll(&fd, 1, millisecondsUntil(deadline)) <= 0)
            break;
        char buffer[4096];
        const ssize_t size = ::read(m_output, buffer, sizeof buffer);
        ended = size <= 0;
        if (size > 0)
            m_partialLine.append(buffer, static_cast<std::size_t>(size));
    }
    // Without this, waitpid could block for good on a child that ignored the first signal.
    if (!ended)
        ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void EmulatorProcess::kill()
{
    stop(SIGKILL);
}
