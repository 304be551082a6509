/*
 * Defines the reader library's functions on top of one shared script. An operation that fills a
 * buffer records its name and arguments, then takes its text from the answer source if one is set,
 * otherwise from the front of the queue. Recording has to come first, since both the source and
 * the failure message look at the last recorded call. The script outlives each test, so what one
 * test leaves behind reaches the next until reset().
 */
#include "tests/support/ScriptedReader.h"

#include "protocol/HexText.h"
#include "reader/ReaderPort.h"
#include "reader/Velmar_dll.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>

ScriptedReader& ScriptedReader::instance()
{
    static ScriptedReader reader;
    return reader;
}

// Leftover answers are reported before the queue is emptied. An installed answer source is not
// touched and stays until setAnswerSource replaces it.
void ScriptedReader::reset()
{
    for (const std::string& text : m_answers)
        ADD_FAILURE() << "the scripted reader library was left the answer \"" << text
                      << "\", which no call took";
    m_calls.clear();
    m_answers.clear();
    m_openComResult = 1;
    m_portGone = false;
    m_openComFailure = kDefaultOpenComFailure;
}

// Writes all `size` characters of the buffer, so `ans` must really be that long and `size` at
// least 1. With no answer queued the test fails but carries on, and the buffer is all NULs.
void ScriptedReader::answer(char* ans, int size)
{
    std::string text;
    if (m_source) {
        text = m_source(m_calls.back(), size);
    } else if (m_answers.empty()) {
        ADD_FAILURE() << "the scripted reader library had no answer queued for "
                      << (m_calls.empty() ? std::string("a call") : m_calls.back().name);
    } else {
        text = std::move(m_answers.front());
        m_answers.pop_front();
    }
    // One character is kept for the terminating NUL: with size 4 a text of six characters is cut
    // to three, and with size 10 a text of four is followed by six NULs.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(ans, text.data(), n);
    std::memset(ans + n, 0, static_cast<std::size_t>(size) - n);
}

std::ostream& operator<<(std::ostream& out, const ReaderCall& call)
{
    out << call.name << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << call.args[i];
    return out << ')';
}

namespace {
ScriptedReader& lib()
{
    return ScriptedReader::instance();
}

// Builds the argument list in call order: the leading values, the uid's elements, then the rest.
// `uid` must point to kUidSize readable elements.
std::vector<int> withUid(std::vector<int> head, const int* uid, std::vector<int> tail = {})
{
    head.insert(head.end(), uid, uid + reader::kUidSize);
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The common path of the operations that answer through a buffer; `size` must match the buffer
// that the operation's callers provide.
void tagCall(const char* name, std::vector<int> args, char* ans, int size = reader::kAnswerSize)
{
    lib().record({name, std::move(args)});
    lib().answer(ans, size);
}
} // namespace

// Takes nothing from the answer queue; its result is the handle set with setOpenComResult.
int OpenCom(int port)
{
    lib().record({"OpenCom", {port}});
    return lib().openComResult();
}

void CloseCom()
{
    lib().record({"CloseCom", {}});
}

void GetReaderInformation(int address, char* ans)
{
    tagCall("GetReaderInformation", {address}, ans);
}
void OpenRF(int address, char* ans)
{
    tagCall("OpenRF", {address}, ans);
}
void CloseRF(int address, char* ans)
{
    tagCall("CloseRF", {address}, ans);
}
void WriteCom_adr(int oldAddress, int newAddress, char* ans)
{
    tagCall("WriteCom_adr", {oldAddress, newAddress}, ans);
}
void WriteInventoryScanTime(int address, int scanTime, char* ans)
{
    tagCall("WriteInventoryScanTime", {address, scanTime}, ans);
}
void Inventory(int address, int mode, int afi, char* ans)
{
    tagCall("Inventory", {address, mode, afi}, ans);
}
void GetSystemInformation(int address, int flags, const int* uid, char* ans)
{
    tagCall("GetSystemInformation", withUid({address, flags}, uid), ans);
}
void ReadSingleBlock(int address, int flags, const int* uid, int block, char* ans)
{
    tagCall("ReadSingleBlock", withUid({address, flags}, uid, {block}), ans);
}
// The recorded arguments follow the flags: with bit 4 set, address, flags, eight uid values, block
// and eight data elements make 19; without it there are four data elements, making 15.
void WriteSingleBlock(int address, int flags, const int* uid, int block, const int* data, char* ans)
{
    // The library sends as many data elements as the flags' block size names.
    const int size = (flags & 4) ? 8 : 4;
    std::vector<int> tail{block};
    tail.insert(tail.end(), data, data + size);
    tagCall("WriteSingleBlock", withUid({address, flags}, uid, tail), ans);
}
// The larger answer size applies here, so callers must pass a buffer of kMultipleAnswerSize
// characters; all of it is overwritten.
void ReadMultipeBlock(int address, int flags, const int* uid, int firstBlock, int blockCount,
                      char* ans)
{
    tagCall("ReadMultipeBlock", withUid({address, flags}, uid, {firstBlock, blockCount}), ans,
            reader::kMultipleAnswerSize);
}
void WriteAFI(int address, int flags, const int* uid, int afi, char* ans)
{
    tagCall("WriteAFI", withUid({address, flags}, uid, {afi}), ans);
}
void LockAFI(int address, int flags, const int* uid, char* ans)
{
    tagCall("LockAFI", withUid({address, flags}, uid), ans);
}
void WriteDSFID(int address, int flags, const int* uid, int dsfid, char* ans)
{
    tagCall("WriteDSFID", withUid({address, flags}, uid, {dsfid}), ans);
}
void LockDSFID(int address, int flags, const int* uid, char* ans)
{
    tagCall("LockDSFID", withUid({address, flags}, uid), ans);
}

// The call is recorded before rendering, which overwrites the buffer, so the first argument is the
// original first byte. That byte is read even when n is 0. Three bytes give a result of 6, and a
// zero or negative n gives 0.
int HexTo2Str(unsigned char* buffer, int n)
{
    lib().record({"HexTo2Str", {buffer[0], n}});
    protocol::renderHexInPlace(buffer, n);
    return n > 0 ? 2 * n : 0;
}

// Not calls of an operation: the pages ask these after one, and no test
// counts them among the calls.
bool ReaderPortGone()
{
    return lib().portGone();
}

std::string OpenComFailureReason()
{
    return lib().openComFailure();
}
