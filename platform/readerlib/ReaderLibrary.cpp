// The reader library's operations (reader/Velmar_dll.h) on the current
// session (Session.h): each builds its command frame and has the session
// exchange it and write the answer text, or the library's own failure frame
// when there is no usable answer:
//   0x2E  no port open, nothing arrived in time, or the device failed;
//   0x3E  the answer was damaged, or its text would not fit the buffer;
//   0x4E  a parameter does not fit its byte, so nothing was sent.
#include "reader/Velmar_dll.h"

#include "reader/Answer.h"

#include "platform/readerlib/Session.h"
#include "protocol/HexText.h"
#include "protocol/Protocol.h"

#include <cstddef>
#include <optional>

// The status codes that callers see are the protocol's.
static_assert(reader::status::kSuccess == protocol::status::kSuccess);
static_assert(reader::status::kNoTag == protocol::status::kNoTag);
static_assert(reader::status::kTagError == protocol::status::kTagError);
static_assert(reader::status::kLocked == protocol::status::kLocked);
static_assert(reader::status::kNoAnswer == protocol::status::kNoAnswer);
static_assert(reader::status::kDamaged == protocol::status::kDamaged);
static_assert(reader::status::kRejected == protocol::status::kRejected);

namespace {

using protocol::Bytes;

// A byte given as an int: its low 8 bits travel.
std::uint8_t lowByte(int value)
{
    return static_cast<std::uint8_t>(value & 0xFF);
}

// A number that must fit its byte unchanged (scan time, block, count, flags).
std::optional<std::uint8_t> fittingByte(int value, int lowest = 0)
{
    if (value < lowest || value > 0xFF)
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

void send(int address, std::uint8_t code, Bytes data, char* ans,
          std::size_t size = reader::kAnswerSize)
{
    readerlib::currentSession().transact(protocol::Frame{lowByte(address), code, std::move(data)},
                                         ans, size);
}

void reject(int address, char* ans, std::size_t size = reader::kAnswerSize)
{
    readerlib::currentSession().refuse(lowByte(address), ans, size);
}

// Options and UID, the head of every tag command; nothing when the flags do
// not fit their byte.
std::optional<Bytes> tagHead(int flags, const int* uid)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    if (!options)
        return std::nullopt;
    Bytes head{*options};
    for (int i = 0; i < reader::kUidSize; ++i)
        head.push_back(lowByte(uid[i]));
    return head;
}

// Sends `head` followed by `parameters`, or nothing when a parameter does
// not fit its byte.
void sendChecked(int address, std::uint8_t code, Bytes head,
                 std::initializer_list<std::optional<std::uint8_t>> parameters, char* ans,
                 std::size_t size = reader::kAnswerSize)
{
    for (const std::optional<std::uint8_t>& parameter : parameters) {
        if (!parameter) {
            reject(address, ans, size);
            return;
        }
        head.push_back(*parameter);
    }
    send(address, code, std::move(head), ans, size);
}

void sendTagCommand(int address, std::uint8_t code, int flags, const int* uid,
                    std::initializer_list<std::optional<std::uint8_t>> parameters, char* ans,
                    std::size_t size = reader::kAnswerSize)
{
    std::optional<Bytes> head = tagHead(flags, uid);
    if (!head) {
        reject(address, ans, size);
        return;
    }
    sendChecked(address, code, std::move(*head), parameters, ans, size);
}

} // namespace

int OpenCom(int port)
{
    return readerlib::currentSession().open(port);
}

void CloseCom()
{
    readerlib::currentSession().close();
}

void GetReaderInformation(int address, char* ans)
{
    send(address, protocol::command::kGetReaderInformation, {}, ans);
}

void OpenRF(int address, char* ans)
{
    send(address, protocol::command::kOpenRf, {}, ans);
}

void CloseRF(int address, char* ans)
{
    send(address, protocol::command::kCloseRf, {}, ans);
}

void WriteCom_adr(int oldAddress, int newAddress, char* ans)
{
    send(oldAddress, protocol::command::kWriteAddress, {lowByte(newAddress)}, ans);
}

void WriteInventoryScanTime(int address, int scanTime, char* ans)
{
    sendChecked(address, protocol::command::kWriteScanTime, {}, {fittingByte(scanTime)}, ans);
}

void Inventory(int address, int mode, int afi, char* ans)
{
    sendChecked(address, protocol::command::kInventory, {}, {fittingByte(mode), lowByte(afi)}, ans);
}

void GetSystemInformation(int address, int flags, const int* uid, char* ans)
{
    sendTagCommand(address, protocol::command::kGetSystemInformation, flags, uid, {}, ans);
}

void ReadSingleBlock(int address, int flags, const int* uid, int block, char* ans)
{
    sendTagCommand(address, protocol::command::kReadSingleBlock, flags, uid, {fittingByte(block)},
                   ans);
}

void WriteSingleBlock(int address, int flags, const int* uid, int block, const int* data, char* ans)
{
    std::optional<Bytes> command = tagHead(flags, uid);
    const std::optional<std::uint8_t> blockByte = fittingByte(block);
    if (!command || !blockByte) {
        reject(address, ans);
        return;
    }
    command->push_back(*blockByte);
    const int size = (*command)[0] & protocol::options::kEightByteBlocks ? 8 : 4;
    for (int i = 0; i < size; ++i)
        command->push_back(lowByte(data[i]));
    send(address, protocol::command::kWriteSingleBlock, std::move(*command), ans);
}

void ReadMultipeBlock(int address, int flags, const int* uid, int firstBlock, int blockCount,
                      char* ans)
{
    sendTagCommand(address, protocol::command::kReadMultipleBlocks, flags, uid,
                   {fittingByte(firstBlock), fittingByte(blockCount, 1)}, ans,
                   reader::kMultipleAnswerSize);
}

void WriteAFI(int address, int flags, const int* uid, int afi, char* ans)
{
    sendTagCommand(address, protocol::command::kWriteAfi, flags, uid, {lowByte(afi)}, ans);
}

void LockAFI(int address, int flags, const int* uid, char* ans)
{
    sendTagCommand(address, protocol::command::kLockAfi, flags, uid, {}, ans);
}

void WriteDSFID(int address, int flags, const int* uid, int dsfid, char* ans)
{
    sendTagCommand(address, protocol::command::kWriteDsfid, flags, uid, {lowByte(dsfid)}, ans);
}

void LockDSFID(int address, int flags, const int* uid, char* ans)
{
    sendTagCommand(address, protocol::command::kLockDsfid, flags, uid, {}, ans);
}

int HexTo2Str(unsigned char* buffer, int n)
{
    protocol::renderHexInPlace(buffer, n);
    return n > 0 ? 2 * n : 0;
}
