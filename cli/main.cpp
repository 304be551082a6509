// ondrik-cli: the reader's and the tag's operations from a command line, on
// the window program's port map, settings file and serial log.
#include "cli/Arguments.h"
#include "cli/Batch.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/Line.h"
#include "cli/Output.h"
#include "cli/StopSignals.h"

#include "platform/readerlib/ProgramSetup.h"
#include "platform/readerlib/SerialLog.h"
#include "platform/readerlib/Session.h"
#include "reader/ReaderClient.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>
#include <variant>

namespace {

int exitStatus(cli::ExitCode code)
{
    return static_cast<int>(code);
}

// Opens the port and runs the command; the problem that stopped it, if one
// did.
std::optional<cli::Problem> run(const cli::Invocation& invocation, cli::Output& output)
{
    readerlib::Session& session = readerlib::currentSession();
    readerlib::configureSession(session, invocation.ports, invocation.trace);
    // A port that does not open is reported below, with its reason, once.
    session.setLogSink(readerlib::serialTrace());
    reader::ReaderClient client(session, invocation.address);
    const readerlib::OpenResult opened = client.open(invocation.port);
    if (opened != readerlib::OpenResult::Opened)
        return cli::Problem{
            cli::ExitCode::PortNotOpened,
            "cannot open COM" + std::to_string(invocation.port) + ": " +
                readerlib::describeOpenFailure(invocation.port, session.devicePath(), opened),
            {}};
    std::optional<cli::Problem> problem;
    try {
        cli::runCommand(invocation, client, output);
    } catch (const cli::CommandFailed& failure) {
        problem = failure.problem();
    }
    client.close();
    return problem;
}

// The exit status after `problem`, reported, or after none.
int finish(const std::optional<cli::Problem>& problem, cli::Output& output)
{
    if (!problem)
        return exitStatus(cli::ExitCode::Done);
    output.problem(*problem);
    return exitStatus(problem->code);
}

// Runs a batch that opens ports of its own (its stations), or none; the
// problem that stopped it, if one did.
std::optional<cli::Problem> runOnItsOwnPorts(const cli::Invocation& invocation,
                                             const cli::command::Batch& batch, cli::Output& output)
{
    try {
        cli::runBatchOnItsOwnPorts(invocation, batch, cli::stopOnSignals(),
                                   ::isatty(STDOUT_FILENO) == 1 ? stdout : nullptr, output);
    } catch (const cli::CommandFailed& failure) {
        return failure.problem();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    const cli::ArgumentsOutcome arguments = cli::parseArguments(argc, argv);
    if (!arguments.invocation) {
        std::fputs(arguments.output.c_str(), arguments.exitCode == 0 ? stdout : stderr);
        return arguments.exitCode;
    }
    const cli::Invocation& invocation = *arguments.invocation;
    cli::Output output(invocation.json, stdout, stderr);
    if (const std::optional<cli::Problem> refusal = cli::refusalBeforeSending(invocation)) {
        output.problem(*refusal);
        return exitStatus(refusal->code);
    }
    // A line's database needs no reader.
    if (invocation.line)
        return finish(cli::runLineCommand(*invocation.line, output), output);
    // The serial port is a Qt I/O device; no event loop runs.
    QCoreApplication application(argc, argv);
    const auto* batch = std::get_if<cli::command::Batch>(&invocation.command);
    return finish(batch && cli::batchOnItsOwnPorts(*batch)
                      ? runOnItsOwnPorts(invocation, *batch, output)
                      : run(invocation, output),
                  output);
}
