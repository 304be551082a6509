/*
 * Turns the answer text of a reader command into the message a page shows, which is empty for
 * success. judgeAnswer decodes the text, picks the message and forgets the port when its device is
 * gone; writeFailure builds on it and settles an unclear write by reading the item back.
 */
#include "pages/AnswerJudgement.h"

#include "reader/ReaderPort.h"
#include "shared/ReaderState.h"

namespace {

QString failureMessage(const reader::Answer& answer, const FailureTexts& texts)
{
    // Tested before the status, which is judged only for a well-formed answer.
    if (!answer.wellFormed)
        return kNoValidAnswer;
    switch (answer.status) {
    case reader::status::kNoAnswer:
    case reader::status::kDamaged:
        return kNoValidAnswer;
    case reader::status::kNoTag:
        return texts.noTag;
    case reader::status::kLocked:
        return texts.locked.isEmpty() ? texts.refused : texts.locked;
    default:
        return texts.refused;
    }
}

// Whether the answer leaves open what the command did.
bool outcomeUnknown(const reader::Answer& answer)
{
    return !answer.wellFormed || answer.status == reader::status::kNoAnswer ||
           answer.status == reader::status::kDamaged;
}

} // namespace

JudgedAnswer judgeAnswer(const char* text, std::size_t capacity, const FailureTexts& texts)
{
    JudgedAnswer judged{reader::decodeAnswer(text, capacity), {}};
    // The port is checked only after a well-formed "no answer"; other failures leave g_hPort as it
    // is.
    if (judged.answer.wellFormed && judged.answer.status == reader::status::kNoAnswer &&
        ReaderPortGone()) {
        judged.failure = kPortGone;
        g_hPort = -1;
    } else if (!judged.answer.succeeded()) {
        judged.failure = failureMessage(judged.answer, texts);
    }
    return judged;
}

QString writeFailure(const char* text, std::size_t capacity, const FailureTexts& texts,
                     const std::function<bool()>& holdsWritten)
{
    // The gone port shows only in the failure text, hence the comparison with kPortGone.
    // holdsWritten stands last, so the read-back runs only for an unclear outcome on a port still
    // there.
    const JudgedAnswer judged = judgeAnswer(text, capacity, texts);
    // A port that is gone has nothing to read back from.
    if (!judged.succeeded() && judged.failure != kPortGone && outcomeUnknown(judged.answer) &&
        holdsWritten())
        return {};
    return judged.failure;
}
