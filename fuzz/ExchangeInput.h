// The reader library target's input, read by the target and written by the
// seed generator: operations in turn, each with its arguments and what the
// line does meanwhile.
//
//   operation      inRange(0, kLast)
//   HexTo2Str:     n inRange(-1, 40), then n bytes
//   the others:    address inRange(-2, 257), the line (below), then
//     OpenCom:     port inRange(-1, 10)
//     CloseCom:    nothing
//     the rest:    uid[8] and data[8] inRange(-32768, 32767); flags, value
//                  and count inRange(-2, 257)
//   the line:      a byte of choices (kLine...), then a sound frame
//                  (its address when kLineOtherAddress, its status, sized
//                  data up to kMaxData) or sized raw bytes up to 300
#pragma once

#include <cstdint>

namespace exchange_input {

enum class Operation : std::uint8_t {
    OpenCom,
    CloseCom,
    GetReaderInformation,
    OpenRF,
    CloseRF,
    WriteComAdr,
    WriteInventoryScanTime,
    Inventory,
    GetSystemInformation,
    ReadSingleBlock,
    WriteSingleBlock,
    ReadMultipeBlock,
    WriteAFI,
    LockAFI,
    WriteDSFID,
    LockDSFID,
    HexTo2Str,
    kLast = HexTo2Str,
};

inline constexpr std::uint8_t kLineOpenMask = 0x03;    // Opened, Missing, PermissionDenied, Busy
inline constexpr std::uint8_t kLineWriteMask = 0x1C;   // 0x04 Timeout, 0x08 IoError, else Ok
inline constexpr std::uint8_t kLineEndsInError = 0x20; // else silence once the bytes run out
inline constexpr std::uint8_t kLineSoundFrame = 0x40;
inline constexpr std::uint8_t kLineOtherAddress = 0x80;
inline constexpr int kMostRawBytes = 300;

} // namespace exchange_input
