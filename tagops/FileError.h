#pragma once

#include <string>

namespace tagops {

// Why a file could not be read or written, as one line for people: the
// file, the field when there is one, and what is wrong.
//
//     tag.json: blocks[3].data: 6 hex digits, expected 8 (block size 4)
//     out/tag.json: cannot create a file in out: No such file or directory
struct FileError {
    std::string message;

    bool operator==(const FileError&) const = default;
};

} // namespace tagops
