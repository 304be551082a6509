// What a handler tells the user of an answer text: each status, each kind of
// text that is no answer, a success too short for what the handler reads,
// and a reader whose port has gone.
#include "pages/AnswerJudgement.h"

#include "protocol/Protocol.h"
#include "shared/ReaderState.h"
#include "tests/support/AnswerTexts.h"
#include "tests/support/ScriptedReader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using namespace protocol::status;
using support::answerText;
using support::hexBytes;
using support::successText;

const FailureTexts kTexts{.noTag = QStringLiteral("No card in magnetic field!"),
                          .refused = QStringLiteral("Operate failed!"),
                          .locked = QStringLiteral("The block is locked!")};
const FailureTexts kWithoutLockedText{kTexts.noTag, kTexts.refused, {}};

const std::string kNoTagText = kTexts.noTag.toStdString();
const std::string kRefusedText = kTexts.refused.toStdString();
const std::string kLockedText = kTexts.locked.toStdString();
const std::string kNoValidAnswerText = kNoValidAnswer.toStdString();
const std::string kPortGoneText = kPortGone.toStdString();

constexpr int kOpenPort = 3;

class AnswerJudgementTest : public testing::Test {
protected:
    void SetUp() override
    {
        ScriptedReader::instance().reset();
        ResetReaderState();
        g_hPort = kOpenPort;
    }
    void TearDown() override { ScriptedReader::instance().reset(); }

    // The failure text for `text` in a buffer that ends with its NUL.
    static std::string judged(const std::string& text, const FailureTexts& texts = kTexts,
                              std::size_t dataBytes = 0)
    {
        // What a handler that reads `dataBytes` bytes of data makes of it.
        const auto holdsData = [dataBytes](reader::Data data) {
            return data.size() >= dataBytes ? std::optional<std::size_t>(data.size())
                                            : std::nullopt;
        };
        return judgeReply(text.c_str(), text.size() + 1, texts, holdsData).failure.toStdString();
    }
};

TEST_F(AnswerJudgementTest, GivesEachStatusItsText)
{
    const std::string nineBytes = successText(0x00, hexBytes("0078563412000104E0"));
    const struct {
        const char* name;
        std::string text;
        FailureTexts texts;
        std::size_t dataBytes;
        std::string failure; // empty: a success
    } cases[] = {
        {"success", successText(0x00), kTexts, 0, ""},
        {"success with the data read", nineBytes, kTexts, 9, ""},
        {"success a byte short of the data read", nineBytes, kTexts, 10, kRefusedText},
        {"no tag", answerText(0x00, kNoTag), kTexts, 0, kNoTagText},
        {"tag error", answerText(0x00, kTagError, {0x10}), kTexts, 0, kRefusedText},
        {"locked", answerText(0x00, kLocked, {0x11}), kTexts, 0, kLockedText},
        {"locked, no text for it", answerText(0x00, kLocked, {0x12}), kWithoutLockedText, 0,
         kRefusedText},
        {"rejected", answerText(0x00, kRejected), kTexts, 0, kRefusedText},
        {"no answer", answerText(0x00, kNoAnswer), kTexts, 0, kNoValidAnswerText},
        {"damaged", answerText(0x00, kDamaged), kTexts, 0, kNoValidAnswerText},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(judged(c.text, c.texts, c.dataBytes), c.failure) << c.name;
        EXPECT_EQ(g_hPort, kOpenPort) << c.name;
    }
}

TEST_F(AnswerJudgementTest, TakesATextThatIsNoAnswerForNoValidAnswer)
{
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"an odd digit", "04000E2CB"},
        {"not hexadecimal", "04000G2CB3"},
        {"a length byte beyond the bytes", "05000E2CB3"},
        {"a length byte short of the bytes", "04000E2CB300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judged(c.text), kNoValidAnswerText) << c.name;

    // Digits to the buffer's end and no NUL: what lies beyond is not read.
    const char noNul[] = {'0', '4', '0', '0', '0', '0', '5', '2', '5', 'A', '0', '0'};
    EXPECT_EQ(judgeAnswer(noNul, sizeof noNul, kTexts).failure, kNoValidAnswer);
    EXPECT_EQ(g_hPort, kOpenPort);
}

// No answer because the device went away: the port is gone, and forgotten.
// No answer from a device still there: the port stays.
TEST_F(AnswerJudgementTest, SaysThePortIsGoneOnlyWhenTheDeviceWentAway)
{
    const std::string noAnswer = answerText(0x00, kNoAnswer);
    EXPECT_EQ(judged(noAnswer), kNoValidAnswerText);
    EXPECT_EQ(g_hPort, kOpenPort);

    ScriptedReader::instance().setPortGone(true);
    EXPECT_EQ(judged(noAnswer), kPortGoneText);
    EXPECT_EQ(g_hPort, -1);
}

} // namespace
