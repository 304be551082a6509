// The program's command line:
//
//   ondrik [--port COM<n>=DEVICE]... [--trace] [--help] [--version]
//
// It is read before the window system starts, so that --help, --version and
// a mistake need no display.
#pragma once

#include <QStringList>

#include <map>
#include <optional>
#include <string>

struct CommandLine {
    std::map<int, std::string> ports; // port number to device, from --port
    bool trace = false;               // --trace
};

// What to do with a command line: run with `options`, or, without them,
// print `output` (to standard output when `exitCode` is 0, else to standard
// error) and end with `exitCode`: 0 after --help or --version, 2 after a
// wrong option or argument.
struct CommandLineOutcome {
    std::optional<CommandLine> options;
    int exitCode = 0;
    std::string output;
};

inline constexpr int kUsageErrorExitCode = 2;

// `arguments` as main() receives them, the program's name first.
CommandLineOutcome parseCommandLine(const QStringList& arguments);
