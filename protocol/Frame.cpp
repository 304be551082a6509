/*
 * Builds frames from their fields and takes them apart again, with the same length and CRC rules
 * in both directions.
 */
#include "protocol/Frame.h"

#include "protocol/Crc16.h"
#include "protocol/Protocol.h"

#include <cassert>

namespace protocol {

Bytes encodeFrame(const Frame& frame)
{
    assert(frame.data.size() <= kMaxData);
    Bytes bytes;
    bytes.reserve(frame.data.size() + 5);
    // Len leaves itself out: 2 data bytes give 6 (address, code, data, CRC) in a frame of 7 bytes.
    bytes.push_back(static_cast<std::uint8_t>(frame.data.size() + 4));
    bytes.push_back(frame.address);
    bytes.push_back(frame.code);
    bytes.insert(bytes.end(), frame.data.begin(), frame.data.end());
    // Taken before the CRC bytes are appended, so it covers Len to the last data byte.
    const std::uint16_t crc = crc16(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

FrameCheck decodeFrame(std::span<const std::uint8_t> bytes, Frame& frame)
{
    // The size is tested first, so bytes[0] is never read from an empty span.
    if (bytes.size() < kMinLength + 1 || bytes[0] < kMinLength || bytes[0] != bytes.size() - 1)
        return FrameCheck::BadLength;
    const std::size_t crcAt = bytes.size() - 2;
    const std::uint16_t crc = crc16(bytes.first(crcAt));
    if (bytes[crcAt] != (crc & 0xFF) || bytes[crcAt + 1] != (crc >> 8))
        return FrameCheck::BadCrc;
    // Reached only by a sound frame; on a failed check the caller's `frame` keeps its old
    // contents.
    frame.address = bytes[1];
    frame.code = bytes[2];
    frame.data.assign(bytes.begin() + 3, bytes.begin() + static_cast<std::ptrdiff_t>(crcAt));
    return FrameCheck::Ok;
}

} // namespace protocol
