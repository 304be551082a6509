// Writing a file whole or not at all. The contents go to a new file of a
// temporary name in the target's folder, are synced to the disk, and that
// file is renamed over the target; then the folder is synced, so that the
// rename lasts too. On any failure before the rename the temporary file is
// removed and a file already at the target stays as it was.
#pragma once

#include "tagops/FileError.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tagops {

// The system calls a write makes, so that a test can fail any of them. Each
// returns what its system call returns: -1 with errno set on failure.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // A new file, open for writing; EEXIST when the name is taken.
    virtual int createNew(const std::string& path) = 0;
    virtual long write(int fd, const std::uint8_t* data, std::size_t size) = 0;
    virtual int sync(int fd) = 0;
    virtual int close(int fd) = 0;
    virtual int rename(const std::string& from, const std::string& to) = 0;
    virtual int remove(const std::string& path) = 0;
    virtual int openFolder(const std::string& path) = 0;
};

// The machine's own file system.
FileSystem& systemFileSystem();

// Writes `contents` to `path` as told above; nothing on success. A new file
// gets the mode the process creates files with (0666 less the umask).
std::optional<FileError> writeAtomically(const std::filesystem::path& path,
                                         std::span<const std::uint8_t> contents,
                                         FileSystem& fileSystem = systemFileSystem());

} // namespace tagops
