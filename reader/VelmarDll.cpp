// The reader library's operations (Velmar_dll.h) and what ReaderPort.h tells,
// on the installed link's session and client (LibraryLink.h), else on the
// current session (readerlib::currentSession): each operation asks the
// client and writes what came back as its answer text, the answer frame
// itself whenever one came, else the library's failure frame:
//   0x2E  no port open, nothing arrived in time, the device failed or went
//         away, or a job of the window sends on the port meanwhile;
//   0x3E  the answer was damaged, or its text would not fit the buffer;
//   0x4E  a parameter does not fit its byte, so nothing was sent.
#include "reader/Velmar_dll.h"

#include "reader/LibraryLink.h"
#include "reader/ReaderClient.h"
#include "reader/ReaderPort.h"

#include "platform/readerlib/SerialLog.h"
#include "protocol/AnswerText.h"
#include "protocol/HexText.h"
#include "protocol/Protocol.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>

namespace {

using reader::ReaderClient;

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

reader::Uid uidOf(const int* uid)
{
    reader::Uid bytes;
    for (std::size_t i = 0; i < bytes.bytes.size(); ++i)
        bytes.bytes[i] = lowByte(uid[i]);
    return bytes;
}

reader::LibraryLink* g_link = nullptr;
// The client of an operation when no link is installed, made for each call.
std::optional<reader::ReaderClient> g_ownClient;

readerlib::Session& session()
{
    return g_link ? g_link->session() : readerlib::currentSession();
}

// Whether a job sends on the link's session: the operations then send nothing.
bool jobSends()
{
    return g_link && g_link->jobRunning();
}

// While a job sends, writes the answer of an operation that sends nothing
// and says so.
bool answeredWhileAJobSends(int address, char* ans, std::size_t size)
{
    if (!jobSends())
        return false;
    protocol::writeStatusText(lowByte(address), protocol::status::kNoAnswer, ans, size);
    return true;
}

// The client, set to `address`, whose answers must fit an answer buffer of
// `size` characters: two digits a byte and the terminating NUL.
reader::ReaderClient& clientFor(int address, std::size_t size)
{
    reader::ReaderClient& client =
        g_link ? g_link->client() : g_ownClient.emplace(readerlib::currentSession());
    client.setAddress(lowByte(address));
    client.setAnswerLimit((size - 1) / 2);
    return client;
}

// What came of an operation on `client` as its answer text: the answer
// frame whenever one came, else the status of the library's failure frame.
template <class T>
void writeAnswer(const ReaderClient& client, const reader::Expected<T>& result, int address,
                 char* ans, std::size_t size)
{
    if (!client.lastAnswerFrame().empty())
        protocol::writeAnswerText(client.lastAnswerFrame(), ans, size);
    else
        protocol::writeStatusText(lowByte(address), result.error().status, ans, size);
}

// Nothing is sent: a job sends meanwhile, or a parameter does not fit its byte.
void refuse(int address, char* ans, std::size_t size = reader::kAnswerSize)
{
    if (answeredWhileAJobSends(address, ans, size))
        return;
    session().refuse();
    protocol::writeStatusText(lowByte(address), protocol::status::kRejected, ans, size);
}

// Sends `operation` on the client for `address` and writes its answer, unless
// a job sends meanwhile. The answer buffer's limit goes with the operation:
// the program's one client is left taking any answer, as the views' engines
// that share it need (a Read Multiple of 50 blocks is longer than most of
// the pages' buffers hold).
template <class Operation>
void send(int address, char* ans, Operation operation, std::size_t size = reader::kAnswerSize)
{
    if (answeredWhileAJobSends(address, ans, size))
        return;
    ReaderClient& client = clientFor(address, size);
    writeAnswer(client, operation(client), address, ans, size);
    client.clearAnswerLimit();
}

} // namespace

int OpenCom(int port)
{
    if (g_link)
        g_link->endJob();
    return session().open(port);
}

void CloseCom()
{
    if (g_link)
        g_link->endJob();
    session().close();
}

void GetReaderInformation(int address, char* ans)
{
    send(address, ans, [](ReaderClient& client) { return client.readerInformation(); });
}

void OpenRF(int address, char* ans)
{
    send(address, ans, [](ReaderClient& client) { return client.openRf(); });
}

void CloseRF(int address, char* ans)
{
    send(address, ans, [](ReaderClient& client) { return client.closeRf(); });
}

void WriteCom_adr(int oldAddress, int newAddress, char* ans)
{
    send(oldAddress, ans,
         [&](ReaderClient& client) { return client.writeAddress(lowByte(newAddress)); });
}

void WriteInventoryScanTime(int address, int scanTime, char* ans)
{
    const std::optional<std::uint8_t> scanTimeByte = fittingByte(scanTime);
    if (!scanTimeByte)
        return refuse(address, ans);
    send(address, ans, [&](ReaderClient& client) { return client.writeScanTime(*scanTimeByte); });
}

void Inventory(int address, int mode, int afi, char* ans)
{
    // The reader knows two modes: 0, the tag that entered the field first,
    // and 1, every tag in the field.
    if (mode == 0)
        return send(address, ans,
                    [&](ReaderClient& client) { return client.inventory(lowByte(afi)); });
    if (mode == 1)
        return send(address, ans,
                    [&](ReaderClient& client) { return client.inventoryAll(lowByte(afi)); });
    refuse(address, ans);
}

void GetSystemInformation(int address, int flags, const int* uid, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    if (!options)
        return refuse(address, ans);
    send(address, ans,
         [&](ReaderClient& client) { return client.systemInformation(uidOf(uid), *options); });
}

void ReadSingleBlock(int address, int flags, const int* uid, int block, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    const std::optional<std::uint8_t> blockByte = fittingByte(block);
    if (!options || !blockByte)
        return refuse(address, ans);
    send(address, ans,
         [&](ReaderClient& client) { return client.readBlock(uidOf(uid), *options, *blockByte); });
}

void WriteSingleBlock(int address, int flags, const int* uid, int block, const int* data, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    const std::optional<std::uint8_t> blockByte = fittingByte(block);
    if (!options || !blockByte)
        return refuse(address, ans);
    const std::size_t blockSize = *options & protocol::options::kEightByteBlocks ? 8 : 4;
    protocol::Bytes bytes;
    bytes.reserve(blockSize);
    std::transform(data, data + blockSize, std::back_inserter(bytes), lowByte);
    send(address, ans, [&](ReaderClient& client) {
        return client.writeBlock(uidOf(uid), *options, *blockByte, bytes);
    });
}

void ReadMultipeBlock(int address, int flags, const int* uid, int firstBlock, int blockCount,
                      char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    const std::optional<std::uint8_t> first = fittingByte(firstBlock);
    if (!options || !first || !fittingByte(blockCount, 1))
        return refuse(address, ans, reader::kMultipleAnswerSize);
    send(
        address, ans,
        [&](ReaderClient& client) {
            return client.readBlocks(uidOf(uid), *options, *first, blockCount);
        },
        reader::kMultipleAnswerSize);
}

void WriteAFI(int address, int flags, const int* uid, int afi, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    if (!options)
        return refuse(address, ans);
    send(address, ans,
         [&](ReaderClient& client) { return client.writeAfi(uidOf(uid), *options, lowByte(afi)); });
}

void LockAFI(int address, int flags, const int* uid, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    if (!options)
        return refuse(address, ans);
    send(address, ans, [&](ReaderClient& client) { return client.lockAfi(uidOf(uid), *options); });
}

void WriteDSFID(int address, int flags, const int* uid, int dsfid, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    if (!options)
        return refuse(address, ans);
    send(address, ans, [&](ReaderClient& client) {
        return client.writeDsfid(uidOf(uid), *options, lowByte(dsfid));
    });
}

void LockDSFID(int address, int flags, const int* uid, char* ans)
{
    const std::optional<std::uint8_t> options = fittingByte(flags);
    if (!options)
        return refuse(address, ans);
    send(address, ans,
         [&](ReaderClient& client) { return client.lockDsfid(uidOf(uid), *options); });
}

int HexTo2Str(unsigned char* buffer, int n)
{
    protocol::renderHexInPlace(buffer, n);
    return n > 0 ? 2 * n : 0;
}

bool ReaderPortGone()
{
    // While a job runs, the session is the job's: what it found comes to the
    // pages once it has ended.
    return !jobSends() && session().deviceWentAway();
}

std::string OpenComFailureReason()
{
    const readerlib::Session& tried = session();
    return readerlib::describeOpenFailure(tried.lastPortTried(), tried.devicePath(),
                                          tried.lastOpenResult());
}

namespace reader {

ScopedLibraryLink::ScopedLibraryLink(LibraryLink& link) : m_previous(g_link)
{
    g_link = &link;
}

ScopedLibraryLink::~ScopedLibraryLink()
{
    g_link = m_previous;
}

} // namespace reader
