// How GoogleTest prints the reader's values (reader/Values.h) in a failed
// expectation: their fields by name, bytes in hexadecimal, a UID as ISO/IEC
// 15693 prints it.
#pragma once

#include "protocol/HexText.h"
#include "reader/Uid.h"
#include "reader/Values.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

namespace reader {

namespace printing {
// The span covers the parameter itself, which lives until the text has been built.
inline std::string hex(std::uint8_t byte)
{
    return protocol::hexText(std::span<const std::uint8_t>(&byte, 1));
}
// An absent byte prints as "none", so it can't be mistaken for a present zero. The dereferenced
// value picks the overload above.
inline std::string hex(const std::optional<std::uint8_t>& byte)
{
    return byte ? hex(*byte) : "none";
}
} // namespace printing

// These overloads must stay in the namespace of the value types, where GoogleTest finds them by
// argument-dependent lookup.
inline void PrintTo(const Uid& uid, std::ostream* out)
{
    *out << isoText(uid);
}

// Each field goes through hex() because a bare std::uint8_t would be streamed as a character. The
// version is hexadecimal too: a minor version of 16 prints as 10.
inline void PrintTo(const ReaderInfo& info, std::ostream* out)
{
    using printing::hex;
    *out << "{address " << hex(info.address) << ", version " << hex(info.versionMajor) << '.'
         << hex(info.versionMinor) << ", hardware " << hex(info.hardware) << ", type "
         << hex(info.type) << ", protocol " << hex(info.protocol) << ", scan time "
         << hex(info.scanTime) << '}';
}

inline void PrintTo(const TagSighting& tag, std::ostream* out)
{
    *out << "{DSFID " << printing::hex(tag.dsfid) << ", UID " << isoText(tag.uid) << '}';
}

// hex() takes plain and optional bytes alike, so a field the tag did not report shows as "none";
// blockCount alone is streamed as a number.
inline void PrintTo(const SystemInfo& info, std::ostream* out)
{
    using printing::hex;
    *out << "{flags " << hex(info.infoFlags) << ", UID " << isoText(info.uid) << ", DSFID "
         << hex(info.dsfid) << ", AFI " << hex(info.afi) << ", " << info.blockCount
         << " blocks, size byte " << hex(info.blockSizeByte) << ", IC reference "
         << hex(info.icReference) << '}';
}

inline void PrintTo(const BlockRecord& record, std::ostream* out)
{
    *out << "{security " << printing::hex(record.security) << ", data "
         << protocol::hexText(record.data) << '}';
}

} // namespace reader
