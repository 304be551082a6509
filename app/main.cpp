#include "app/CReaderApp.h"
#include "app/CommandLine.h"
#include "app/Startup.h"
#include "resources/Templates.h"

#include <cstdio>

// The one application object, constructed before main runs.
CReaderApp theApp;

namespace {

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    setApplicationIdentity();
    const CommandLineOutcome commandLine = parseCommandLine(argumentsOf(argc, argv));
    if (!commandLine.options) {
        std::fputs(commandLine.output.c_str(), commandLine.exitCode == 0 ? stdout : stderr);
        return commandLine.exitCode;
    }
    configureReaderLibrary(*commandLine.options);
    return AfxWinMain(argc, argv, resources::kApplicationTitle);
}
