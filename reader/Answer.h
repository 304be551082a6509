// The answer texts of the reader library's operations (Velmar_dll.h): the
// status codes an answer carries, and one decoder of an answer text.
//
// An answer text is the answer frame, every byte from the length byte to
// the CRC, as upper-case hexadecimal digit pairs:
//
//     Len | Adr | Status | Data ... | CRC-L | CRC-H
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reader {

namespace status {
inline constexpr std::uint8_t kSuccess = 0x00;
inline constexpr std::uint8_t kNoTag = 0x0E;    // no tag answered (none in the field, or RF off)
inline constexpr std::uint8_t kTagError = 0x1E; // the tag refused; its error code is the data
inline constexpr std::uint8_t kLocked = 0x0F;   // the item is locked; the tag's error code follows
// Written by the library itself in place of an answer.
inline constexpr std::uint8_t kNoAnswer = 0x2E; // no answer from the reader
inline constexpr std::uint8_t kDamaged = 0x3E;  // the answer was damaged or too long
// From a reader that does not accept the command or a parameter, or from
// the library when a parameter does not fit its byte and nothing was sent.
inline constexpr std::uint8_t kRejected = 0x4E;
} // namespace status

struct Answer {
    // Whether the text is a whole frame: digit pairs up to the NUL (or the
    // end of the buffer), at least five bytes, and a length byte that counts
    // the bytes after it. The CRC is the library's to check, not this one's.
    bool wellFormed = false;
    std::uint8_t length = 0;
    std::uint8_t address = 0;
    std::uint8_t status = 0;
    std::vector<std::uint8_t> data; // between the status and the CRC

    // A well-formed answer with status success.
    bool succeeded() const { return wellFormed && status == status::kSuccess; }
};

// Decodes the answer text in `text`, a buffer of `capacity` characters. Reads
// nothing past the first NUL or past the buffer's end. A text that is not
// well formed gives an Answer with wellFormed false and nothing else set.
Answer decodeAnswer(const char* text, std::size_t capacity);

} // namespace reader
