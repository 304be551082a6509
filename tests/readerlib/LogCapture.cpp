/*
 * Collects the messages of one Qt logging category in a list shared by the whole file, since Qt's
 * handler is a plain function without an object. Construction installs the handler and empties the
 * list; destruction restores the previous handler and empties it again. Captures must therefore
 * not overlap, as a second one would clear the first one's lines.
 */
#include "tests/readerlib/LogCapture.h"

#include "platform/readerlib/SerialLog.h"

#include <QString>

#include <cstring>
#include <regex>

namespace {

std::vector<LogCapture::Line> g_lines;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Messages of other categories are dropped, not passed on to the previous handler.
    if (!context.category || std::strcmp(context.category, readerlib::kSerialCategory) != 0)
        return;
    static const std::regex timeOfDay(R"(^\d\d:\d\d:\d\d\.\d\d\d (.*)$)");
    const std::string line = message.toStdString();
    std::smatch match;
    // "12:34:56.789 closed /dev/x" is stored as "closed /dev/x". A line without the time stays
    // whole, so a comparison with the expected text then fails.
    g_lines.push_back({type, std::regex_match(line, match, timeOfDay) ? match[1].str() : line});
}

} // namespace

LogCapture::LogCapture() : m_previous(qInstallMessageHandler(capture))
{
    g_lines.clear();
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
    g_lines.clear();
}

std::vector<LogCapture::Line> LogCapture::take()
{
    return std::exchange(g_lines, {});
}

std::vector<std::string> LogCapture::take(QtMsgType type)
{
    std::vector<std::string> texts;
    // Empties the list of all types, so lines of other types are lost to later calls.
    for (const Line& line : take())
        if (line.type == type)
            texts.push_back(line.text);
    return texts;
}
