// The reader library's operations, as the pages call them.
//
// Every operation but OpenCom and HexTo2Str writes the reader's answer into
// the caller's buffer `ans` as a zero-terminated text of upper-case
// hexadecimal digit pairs (the whole answer frame, length byte to CRC), and
// fills the rest of the buffer with NULs. `ans` holds kAnswerSize
// characters, kMultipleAnswerSize for ReadMultipeBlock; nothing is written
// past it. When the reader gives no usable answer, a failure frame of the
// library's own takes the answer's place (see docs/protocol.md and
// reader/Answer.h): 2E when no port is open or no answer came, 3E when the
// answer was damaged or too long for the buffer, and 4E when a parameter does
// not fit its byte, so that nothing was sent.
//
// Integer arguments that name a byte (address, AFI, DSFID, UID and data
// elements) travel as their low 8 bits, so 255 and -1 name the same byte.
#pragma once

#include "protocol/Protocol.h"

namespace reader {
inline constexpr int kAnswerSize = 60;
inline constexpr int kMultipleAnswerSize = 400;
inline constexpr int kUidSize = static_cast<int>(protocol::kUidSize);
} // namespace reader

// Opens serial port `port` (1 to 9) and returns a handle, -1 on failure.
int OpenCom(int port);
// Closes the port that OpenCom opened; does nothing when none is open.
void CloseCom();

void GetReaderInformation(int address, char* ans);
void OpenRF(int address, char* ans);
void CloseRF(int address, char* ans);
void WriteCom_adr(int oldAddress, int newAddress, char* ans);
void WriteInventoryScanTime(int address, int scanTime, char* ans);

void Inventory(int address, int mode, int afi, char* ans);
void GetSystemInformation(int address, int flags, const int* uid, char* ans);
void ReadSingleBlock(int address, int flags, const int* uid, int block, char* ans);
void WriteSingleBlock(int address, int flags, const int* uid, int block, const int* data,
                      char* ans);
void ReadMultipeBlock(int address, int flags, const int* uid, int firstBlock, int blockCount,
                      char* ans);
void WriteAFI(int address, int flags, const int* uid, int afi, char* ans);
void LockAFI(int address, int flags, const int* uid, char* ans);
void WriteDSFID(int address, int flags, const int* uid, int dsfid, char* ans);
void LockDSFID(int address, int flags, const int* uid, char* ans);

// Rewrites the first `n` bytes of `buffer` in place as 2n upper-case
// hexadecimal digits, high digit first; writes nothing past index 2n - 1.
// Returns the number of digits written.
int HexTo2Str(unsigned char* buffer, int n);
