#include "app/CommandLine.h"

#include "platform/readerlib/ProgramSetup.h"
#include "protocol/Line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <string>
#include <variant>
#include <vector>

namespace {

constexpr const char* kProgram = "ondrik";

CommandLineOutcome failure(const QString& message)
{
    return {std::nullopt, kUsageErrorExitCode,
            QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                .arg(QLatin1String(kProgram), message)
                .toStdString()};
}

} // namespace

CommandLineOutcome parseCommandLine(const QStringList& arguments)
{
    // The program's name alone asks for nothing: the program runs as it is.
    if (arguments.size() <= 1)
        return {CommandLine{}, 0, {}};
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Reads and writes ISO/IEC 15693 vicinity tags through a serial RFID "
                       "reader."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Use DEVICE for port COMn (n from %1 to %2), rather than what ONDRIK_COMn "
                       "or the settings file names; once for each port.")
            .arg(protocol::kFirstPort)
            .arg(protocol::kLastPort),
        QStringLiteral("COMn=DEVICE"));
    const QCommandLineOption trace(
        QStringLiteral("trace"),
        QStringLiteral("Log every frame sent to the reader and received from it on standard "
                       "error (the logging category ondrik.serial)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the program's version and exit."));
    parser.addOptions({port, trace, help, version});

    if (!parser.parse(arguments))
        return failure(parser.errorText());
    if (parser.isSet(help)) {
        // The usage line names the program, however it was started.
        QString text = parser.helpText();
        text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: %1").arg(QLatin1String(kProgram)));
        return {std::nullopt, 0, text.toStdString()};
    }
    if (parser.isSet(version))
        return {std::nullopt, 0, std::string(kProgram) + " " + ONDRIK_VERSION + "\n"};
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument '%1'")
                           .arg(parser.positionalArguments().constFirst()));

    CommandLine options;
    options.trace = parser.isSet(trace);
    std::vector<std::string> ports;
    for (const QString& value : parser.values(port))
        ports.push_back(value.toStdString());
    auto parsedPorts = readerlib::parsePortOptions(ports);
    if (!parsedPorts)
        return failure(QString::fromStdString(parsedPorts.error()));
    options.ports = std::move(*parsedPorts);
    return {std::move(options), 0, {}};
}
