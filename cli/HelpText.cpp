#include "cli/HelpText.h"

#include "cli/Arguments.h"
#include "cli/ExitCode.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// "-h, --help", "--com N".
std::string optionText(const CLI::Option& option)
{
    std::string names;
    for (const std::string& name : option.get_snames())
        names += "-" + name + ", ";
    for (const std::string& name : option.get_lnames())
        names += "--" + name + ", ";
    names.resize(names.size() - 2);
    if (!option.get_type_name().empty())
        names += " " + option.get_type_name();
    return names;
}

std::vector<const CLI::Option*> optionsOf(const CLI::App& app)
{
    return app.get_options([&app](const CLI::Option* option) {
        return option->nonpositional() && option != app.get_help_ptr();
    });
}

// The commands that run, "afi write" among them, with their synopses.
void addCommands(const CLI::App& app, const std::string& prefix, Rows& commands,
                 std::vector<const CLI::Option*>& options)
{
    for (const CLI::App* command : app.get_subcommands({})) {
        const std::string path = prefix + command->get_name();
        if (!command->get_subcommands({}).empty()) {
            addCommands(*command, path + " ", commands, options);
            continue;
        }
        std::string synopsis = path;
        for (const CLI::Option* positional : command->get_options(
                 [](const CLI::Option* option) { return option->get_positional(); }))
            synopsis += positional->get_required() ? " " + positional->get_name()
                                                   : " [" + positional->get_name() + "]";
        for (const CLI::Option* option : optionsOf(*command)) {
            if (option->get_group() != kTagCommandsGroup)
                synopsis += option->get_required() ? " " + optionText(*option)
                                                   : " [" + optionText(*option) + "]";
            options.push_back(option);
        }
        commands.emplace_back(synopsis, command->get_description());
    }
}

// An option that several commands take is one row, in the place of its
// first; where they describe it differently, each description in turn.
Rows rowsOf(const std::vector<const CLI::Option*>& options)
{
    Rows rows;
    std::vector<std::vector<std::string>> names;        // of each row's option
    std::vector<std::vector<std::string>> descriptions; // of each row's option
    for (const CLI::Option* option : options) {
        const auto row = std::find(names.begin(), names.end(), option->get_lnames());
        if (row == names.end()) {
            names.push_back(option->get_lnames());
            descriptions.push_back({option->get_description()});
            rows.emplace_back(optionText(*option), option->get_description());
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(row - names.begin());
        std::vector<std::string>& said = descriptions[index];
        if (std::find(said.begin(), said.end(), option->get_description()) != said.end())
            continue;
        said.push_back(option->get_description());
        rows[index].second += "; " + option->get_description();
    }
    return rows;
}

// The rows' right sides line up after the left ones; a left side longer
// than kWideLeft has its right side on the next line, in that column.
constexpr std::size_t kWideLeft = 34;

std::string section(std::string_view title, const Rows& rows)
{
    std::size_t width = 0;
    for (const auto& row : rows)
        if (row.first.size() <= kWideLeft)
            width = std::max(width, row.first.size());
    std::string text = std::string(title) + ":\n";
    for (const auto& [left, right] : rows) {
        const std::string indent(width + 4, ' ');
        if (left.size() > width)
            text += "  " + left + "\n" + indent + right + "\n";
        else
            text += "  " + left + std::string(width + 2 - left.size(), ' ') + right + "\n";
    }
    return text;
}

} // namespace

std::string helpText(const CLI::App& app)
{
    std::vector<const CLI::Option*> options = optionsOf(app);
    std::string usage = std::string("Usage: ") + kProgram;
    for (const CLI::Option* option : options)
        if (option->get_lnames().front() != "version")
            usage += " [" + optionText(*option) + "]" +
                     (option->get_items_expected_max() > 1 ? "..." : "");
    usage += " COMMAND ...\n";

    if (const CLI::Option* help = app.get_help_ptr())
        options.push_back(help);
    Rows commands;
    std::vector<const CLI::Option*> commandOptions;
    addCommands(app, "", commands, commandOptions);
    Rows exitStatus;
    for (const ExitCodeMeaning& entry : exitCodeMeanings())
        exitStatus.emplace_back(std::to_string(static_cast<int>(entry.code)), entry.meaning);

    return usage + "\n" + app.get_description() + "\n\n" + section("Options", rowsOf(options)) +
           "\n" +
           section(
               "Commands (all but reader, inventory, batch and line work on a tag, and take --uid "
               "UID)",
               commands) +
           "\n" + section("Options of the commands", rowsOf(commandOptions)) + "\n" +
           section("Exit status", exitStatus);
}

} // namespace cli
