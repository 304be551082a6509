// The emulator's output lines on a pipe: a reader that falls behind holds up
// nothing and still gets every line, in order; one that has gone gets none.
#include "emulator/LineOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using emulator::LineOutput;

class LineOutputOnAPipe : public ::testing::Test {
protected:
    LineOutputOnAPipe()
    {
        std::signal(SIGPIPE, SIG_IGN); // as the emulator has it
        EXPECT_EQ(::pipe(m_pipe), 0);
    }
    ~LineOutputOnAPipe() override
    {
        for (const int fd : m_pipe)
            if (fd >= 0)
                ::close(fd);
    }

    // Lines of 100 characters, numbered, more than the pipe holds twice over.
    std::string sayMoreThanThePipeHolds(LineOutput& output) const
    {
        const int capacity = ::fcntl(m_pipe[1], F_GETPIPE_SZ);
        EXPECT_GT(capacity, 0);
        std::string said;
        for (int number = 0; said.size() < 2 * static_cast<std::size_t>(capacity); ++number) {
            std::string line = "line " + std::to_string(number) + " ";
            line.resize(99, '.');
            output.say(line);
            said += line + '\n';
        }
        return said;
    }

    // Everything the pipe holds now.
    std::string readWhatWaits() const
    {
        std::string text;
        char buffer[4096];
        for (pollfd ready{m_pipe[0], POLLIN, 0}; ::poll(&ready, 1, 0) == 1;) {
            const ssize_t size = ::read(m_pipe[0], buffer, sizeof buffer);
            if (size <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(size));
        }
        return text;
    }

    int m_pipe[2] = {-1, -1};
};

// Without a reader the lines wait, and say() returns at once; as the reader
// takes them, the rest follows whenever the pipe has room.
TEST_F(LineOutputOnAPipe, ALateReaderHoldsUpNothingAndGetsEveryLineInOrder)
{
    const int flags = ::fcntl(m_pipe[1], F_GETFL);
    std::string said;
    std::string received;
    {
        LineOutput output(m_pipe[1]);
        said = sayMoreThanThePipeHolds(output);
        EXPECT_TRUE(output.waiting());
        while (output.waiting()) {
            received += readWhatWaits();
            output.writeWhatFits();
        }
        output.say("last");
        said += "last\n";
    }
    received += readWhatWaits();
    EXPECT_EQ(received, said);
    EXPECT_EQ(::fcntl(m_pipe[1], F_GETFL), flags); // blocking again
}

// At the end the lines waiting go to a reader that takes them.
TEST_F(LineOutputOnAPipe, FinishHandsTheRestToAReaderThatTakesIt)
{
    std::string said;
    std::string received;
    std::thread reader;
    {
        LineOutput output(m_pipe[1]);
        said = sayMoreThanThePipeHolds(output);
        reader = std::thread([this, &received] {
            char buffer[4096];
            for (ssize_t got; (got = ::read(m_pipe[0], buffer, sizeof buffer)) > 0;)
                received.append(buffer, static_cast<std::size_t>(got));
        });
        output.finish();
        EXPECT_FALSE(output.waiting());
    }
    ::close(m_pipe[1]); // the reader's end of input
    m_pipe[1] = -1;
    reader.join();
    EXPECT_EQ(received, said);
}

// A reader that has gone gets nothing more, and nothing waits for it.
TEST_F(LineOutputOnAPipe, DropsTheLinesOfAReaderThatHasGone)
{
    LineOutput output(m_pipe[1]);
    sayMoreThanThePipeHolds(output);
    ::close(m_pipe[0]);
    m_pipe[0] = -1;
    output.finish();
    EXPECT_FALSE(output.waiting());
    output.say("after");
    EXPECT_FALSE(output.waiting());
}

} // namespace
