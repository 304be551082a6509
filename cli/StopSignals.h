// Ctrl+C (SIGINT) and SIGTERM as a request to stop between two exchanges
// with the reader, for the commands that work on the whole tag: the engine
// ends cleanly and says what it did. A second such signal ends the program
// at once, as it would without this.
#pragma once

#include <atomic>

namespace cli {

// Installs the handlers; the flag they set.
const std::atomic<bool>& stopOnSignals();

} // namespace cli
