#include "cli/Confirm.h"

#include <cctype>
#include <string>
#include <unistd.h>

namespace cli {

bool canAsk()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool confirmed(std::string_view question, std::FILE* answers, std::FILE* prompt)
{
    std::fwrite(question.data(), 1, question.size(), prompt);
    std::fputs(" [y/N] ", prompt);
    std::fflush(prompt);
    std::string answer;
    for (int c = std::fgetc(answers); c != EOF && c != '\n'; c = std::fgetc(answers))
        answer += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!answer.empty() && std::isspace(static_cast<unsigned char>(answer.back())))
        answer.pop_back();
    return answer == "y" || answer == "yes";
}

} // namespace cli
