// The text of ondrik-cli --help, written from the parser's own options and
// commands, so that it names each one the program takes, and no other.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace cli {

// The usage line, the options, each command with its arguments, the
// commands' options and the exit status.
std::string helpText(const CLI::App& app);

} // namespace cli
