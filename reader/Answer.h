// The answer texts of the reader library's operations (Velmar_dll.h): the
// status codes an answer carries, and one decoder of an answer text.
//
// An answer text is the answer frame, every byte from the length byte to
// the CRC, as upper-case hexadecimal digit pairs:
//
//     Len | Adr | Status | Data ... | CRC-L | CRC-H
#pragma once

#include "protocol/Protocol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace reader {

// The status codes, as the protocol defines them: kSuccess, kNoTag (no tag
// answered), kTagError (the tag refused; its error code is the data),
// kLocked (the item is locked; the tag's error code follows), and those the
// library writes itself in place of an answer: kNoAnswer, kDamaged, and
// kRejected (also from a reader that does not accept a command or a
// parameter).
namespace status = protocol::status;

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
