// Captures what the reader library writes to its logging category
// ("ondrik.serial") while it lives, through Qt's message handler, and hands
// out the lines without their leading time of day, which it checks.
#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

class LogCapture {
public:
    struct Line {
        QtMsgType type;
        std::string text; // without the time of day; the whole line if it had none
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Takes the lines captured so far.
    std::vector<Line> take();
    // Takes them, and returns the texts of those of `type`.
    std::vector<std::string> take(QtMsgType type);

private:
    QtMessageHandler m_previous;
};
