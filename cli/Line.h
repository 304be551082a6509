// ondrik-cli line: a production line's database, with no reader. `init`
// makes its tables and loads the template, its base image and the records,
// checked first as a batch checks them; `status` counts the records free,
// bound and done and tells each station's last tag; `export` writes the
// journal in the CSV journal's form; `release` gives a bound, unfinished
// record back. The database shows as its connection string without the
// password.
#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"

#include <optional>

namespace cli {

// Runs `line`; the problem that stopped it, if one did.
std::optional<Problem> runLineCommand(const command::Line& line, Output& output);

} // namespace cli
