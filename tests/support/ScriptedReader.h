// A scripted stand-in for the reader library: page tests link it in place of
// the real one. Every call is recorded with its arguments (the uid's eight
// values and the data elements included), and each call that fills an answer
// buffer gets the next answer text the test queued. Like the real library, the
// rest of the buffer is filled with NULs. A call that finds no answer queued
// fails the running test (and gets an empty text), and so do answers that no
// call took by the next reset(): fixtures reset the script in their SetUp and
// TearDown. A fuzz target answers every call itself instead (setAnswerSource).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct ReaderCall {
    std::string name;
    std::vector<int> args; // integer arguments in order; uid and data expanded in place

    bool operator==(const ReaderCall&) const = default;
};

class ScriptedReader {
public:
    static ScriptedReader& instance();

    // Forgets calls and answers (failing the test for each answer left);
    // OpenCom returns 1 again.
    void reset();
    void queueAnswer(std::string answerText) { m_answers.push_back(std::move(answerText)); }
    void setOpenComResult(int handle) { m_openComResult = handle; }
    // Answers every call that fills a buffer of `size` characters with the
    // text `source` gives for it, in place of the queued answers; nothing
    // fails for want of an answer. An empty source goes back to the queue.
    using AnswerSource = std::function<std::string(const ReaderCall& call, int size)>;
    void setAnswerSource(AnswerSource source) { m_source = std::move(source); }

    const std::vector<ReaderCall>& calls() const { return m_calls; }

    // What ReaderPortGone() says: set by the test, as the library would
    // after an operation that found the device gone; reset() clears it.
    void setPortGone(bool gone) { m_portGone = gone; }
    bool portGone() const { return m_portGone; }
    // What OpenComFailureReason() says.
    void setOpenComFailure(std::string reason) { m_openComFailure = std::move(reason); }
    const std::string& openComFailure() const { return m_openComFailure; }

    // Used by the stand-in operations.
    void record(ReaderCall call) { m_calls.push_back(std::move(call)); }
    void answer(char* ans, int size);
    int openComResult() const { return m_openComResult; }

private:
    std::vector<ReaderCall> m_calls;
    std::deque<std::string> m_answers;
    AnswerSource m_source;
    int m_openComResult = 1;
    bool m_portGone = false;
    std::string m_openComFailure = kDefaultOpenComFailure;

public:
    static constexpr const char* kDefaultOpenComFailure = "/dev/ttyS3: no such device";
};

std::ostream& operator<<(std::ostream& out, const ReaderCall& call);
