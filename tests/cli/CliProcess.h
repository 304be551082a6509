// Runs ondrik-cli for a test, as a script or a person would: with its
// arguments, standard input from nowhere or from a terminal, and its output
// and exit status taken whole. It inherits this process's environment, where
// EmulatorProcess names the emulator's device as ONDRIK_COM<n>.
//
// Every wait is bounded: a run that has not ended in time is killed, by its
// process id, and counts as failed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct CliRun {
    int exitCode = -1; // -1: killed, or never started
    std::string out;   // standard output
    std::string err;   // standard error
};

// `terminalInput`: with a value, standard input is a terminal on which that
// text has been typed; without, it is /dev/null. `interruptWhen`, when
// given, is asked every few milliseconds while the program runs; each time
// it says so, the program gets SIGINT, as from Ctrl+C, `interrupts` times
// in all.
CliRun runCli(const std::vector<std::string>& arguments,
              const std::optional<std::string>& terminalInput = std::nullopt,
              const std::function<bool()>& interruptWhen = {}, int interrupts = 1);
