// A tag's UID as the control language writes it: 16 hexadecimal digits, as
// ISO/IEC 15693 prints it, E0 first ("E004015012345678").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace emulator {

// Upper-case digits, most significant byte first.
std::string uidText(std::uint64_t uid);

// The UID that 16 hexadecimal digits (either case) whose first byte is E0
// name; nothing for any other text.
std::optional<std::uint64_t> parseUid(std::string_view text);

} // namespace emulator
