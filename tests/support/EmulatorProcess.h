// Starts the reader emulator (ondrik-emulator) for a test, on its own
// pseudo-terminal, and ends it again by its process id.
//
// While it runs, ONDRIK_COM<port> in this process's environment names the
// emulator's device, so OpenCom(port) opens it; the destructor stops the
// emulator (SIGTERM, SIGKILL if it does not end) and restores the variable.
//
//   EmulatorProcess emulator(
//       EmulatorProcess::Options().withScript("tag tagit\naddress 05\n").withTrace());
//   ASSERT_TRUE(emulator.running());
//   OpenCom(4);
//   emulator.waitForLine("port opened");
//   emulator.command("silent");                       // "ok silent"
//
// All waits are bounded; none sleeps.
//
// With ONDRIK_TEST_EMULATOR_PACE=MS in the environment, every emulator
// started with default pacing options answers at the line's speed after MS
// milliseconds (--pace --answer-delay MS): the paced runs of the tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class EmulatorProcess {
public:
    struct Options {
        // Control commands run before the emulator serves (its --script);
        // empty: the default reader with its one tag.
        std::string script;
        // Print every frame received and sent ("rx HEX", "tx HEX").
        bool trace = false;
        // A symbolic link to the device (--link), empty for none.
        std::string link;
        // The port number whose ONDRIK_COM<n> names the device.
        int port = 4;
        // Answers at the line's speed after this delay (--pace --answer-delay),
        // with the seed of its chunks and gaps; unpaced without a delay.
        std::optional<std::chrono::milliseconds> answerDelay = pacingFromEnvironment();
        std::uint32_t seed = 1;
        // The longest gap between chunks of a paced answer (--max-gap); the
        // emulator's default without one.
        std::optional<std::chrono::milliseconds> maxGap;

        Options& withScript(std::string text)
        {
            script = std::move(text);
            return *this;
        }
        Options& withTrace()
        {
            trace = true;
            return *this;
        }
        Options& withLink(std::string path)
        {
            link = std::move(path);
            return *this;
        }
        Options& onPort(int number)
        {
            port = number;
            return *this;
        }
        Options& paced(std::chrono::milliseconds delay, std::uint32_t chunkSeed = 1)
        {
            answerDelay = delay;
            seed = chunkSeed;
            return *this;
        }
        Options& withMaxGap(std::chrono::milliseconds gap)
        {
            maxGap = gap;
            return *this;
        }
        Options& unpaced()
        {
            answerDelay.reset();
            return *this;
        }

        // The delay ONDRIK_TEST_EMULATOR_PACE sets, if any.
        static std::optional<std::chrono::milliseconds> pacingFromEnvironment();
    };

    static constexpr std::chrono::milliseconds kDefaultWait{3000};

    explicit EmulatorProcess(Options options);
    EmulatorProcess() : EmulatorProcess(Options{}) {}
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // True from a successful start (device path printed) until stopped.
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }
    const std::string& devicePath() const { return m_devicePath; }

    // Sends one control line and returns its acknowledgement ("ok ..." or
    // "error ..."), empty when none came in time. Other lines that arrive
    // meanwhile stay queued.
    std::string command(const std::string& line, std::chrono::milliseconds wait = kDefaultWait);

    // The next output line that starts with `prefix`; the queued lines before
    // it are dropped. Empty when none came in time.
    std::string waitForLine(std::string_view prefix, std::chrono::milliseconds wait = kDefaultWait);

    // Takes every output line that has arrived so far (events, trace lines).
    std::vector<std::string> takeLines();
    // Takes them too, and returns the frames the emulator received among them
    // (its "rx HEX" trace lines), as hex.
    std::vector<std::string> takeReceivedFrames();

    // Ends the emulator with `signal` and returns its exit status (-1 when it
    // was killed by a signal or did not run).
    int stop(int signal);
    // Ends it at once with SIGKILL.
    void kill();

private:
    bool readLine(std::chrono::steady_clock::time_point deadline);
    void restoreEnvironment();

    pid_t m_pid = -1;
    int m_input = -1;  // the emulator's standard input
    int m_output = -1; // its standard output
    std::string m_devicePath;
    std::string m_variable;
    std::string m_previousValue;
    bool m_hadPreviousValue = false;
    std::string m_partialLine;
    std::deque<std::string> m_lines;
};
