// Asking the user on the terminal before a step that cannot be undone.
#pragma once

#include <cstdio>
#include <string_view>

namespace cli {

// Whether standard input is a terminal that a question can be asked on.
bool canAsk();

// Asks `question` on `prompt` with " [y/N] " after it, and reads one line of
// answer from `answers`: true for "y" or "yes" in any case, false for anything
// else, an empty line and the end of input among it.
bool confirmed(std::string_view question, std::FILE* answers = stdin, std::FILE* prompt = stderr);

} // namespace cli
