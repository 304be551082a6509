// What a page tells the user after a reader command. Every handler judges
// the answer text of its command here, through the answer decoder, and shows
// the message this gives it at its own step.
#pragma once

#include "reader/Answer.h"
#include "reader/Replies.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

// The handler's own texts for a command that failed.
struct FailureTexts {
    QString noTag;   // the tag no longer answers
    QString refused; // the tag or the reader refused the command
    QString locked;  // the item is locked; empty: the refusal text

    // One text for every refusal.
    static FailureTexts same(const QString& text) { return {text, text, {}}; }
};

// Shown by every handler when the reader gave no usable answer: it stayed
// silent or went away, or what came back was damaged or not an answer at all.
inline const QString kNoValidAnswer = QStringLiteral("No valid answer from the reader!");

// Shown by the handler whose command found the reader's device gone; the
// port is then closed.
inline const QString kPortGone =
    QStringLiteral("The reader's port is gone! Please open the port again.");

struct JudgedAnswer {
    reader::Answer answer;
    QString failure; // the message to show; empty when the command succeeded

    bool succeeded() const { return failure.isEmpty(); }
};

// Judges the answer text in a buffer of `capacity` characters. No answer
// because the reader's device has gone away gives kPortGone, and forgets the
// port (g_hPort -1), which the library has closed.
JudgedAnswer judgeAnswer(const char* text, std::size_t capacity, const FailureTexts& texts);

// What a handler reads from a successful answer (reader/Replies.h), or the
// message to show.
template <class T> struct JudgedReply {
    std::optional<T> value;
    QString failure;

    bool succeeded() const { return failure.isEmpty(); }
};

// Judges the answer, then parses a success's data with `parse` (one of
// reader/Replies.h). A success whose data does not hold the value counts as
// refused.
template <class Parse>
auto judgeReply(const char* text, std::size_t capacity, const FailureTexts& texts, Parse parse)
{
    using Value = typename std::invoke_result_t<Parse, reader::Data>::value_type;
    const JudgedAnswer judged = judgeAnswer(text, capacity, texts);
    JudgedReply<Value> reply{std::nullopt, judged.failure};
    if (judged.succeeded()) {
        reply.value = parse(reader::Data(judged.answer.data));
        if (!reply.value)
            reply.failure = texts.refused;
    }
    return reply;
}

// The message for the answer of a write, empty when the write succeeded. An
// answer that is missing or damaged (the library's 2E or 3E, or a text that
// is not a frame) tells nothing of the tag, which may have taken the data:
// `holdsWritten` then reads the item back once, and the write succeeded when
// the item holds what was written.
QString writeFailure(const char* text, std::size_t capacity, const FailureTexts& texts,
                     const std::function<bool()>& holdsWritten);
