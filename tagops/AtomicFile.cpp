#include "tagops/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tagops {
namespace {

class SystemFileSystem final : public FileSystem {
public:
    int createNew(const std::string& path) override
    {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    long write(int fd, const std::uint8_t* data, std::size_t size) override
    {
        return ::write(fd, data, size);
    }
    int sync(int fd) override { return ::fsync(fd); }
    int close(int fd) override { return ::close(fd); }
    int rename(const std::string& from, const std::string& to) override
    {
        return ::rename(from.c_str(), to.c_str());
    }
    int remove(const std::string& path) override { return ::unlink(path.c_str()); }
    int openFolder(const std::string& path) override
    {
        return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
};

// Names a stale temporary file may already hold are passed over; this many
// in a row means something else is wrong.
constexpr int kNameAttempts = 100;

std::atomic<unsigned> g_nextName{0};

FileError failure(const std::filesystem::path& path, const std::string& what, int error)
{
    return {path.string() + ": " + what + ": " + std::strerror(error)};
}

// Writes all of `contents`, through short writes and interruptions; 0 or
// the errno of the failure.
int writeAll(FileSystem& fileSystem, int fd, std::span<const std::uint8_t> contents)
{
    std::size_t done = 0;
    while (done < contents.size()) {
        const long written = fileSystem.write(fd, contents.data() + done, contents.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

// Syncs the folder, so that the rename into it survives a power loss; 0 or
// the errno of the failure.
int syncFolder(FileSystem& fileSystem, const std::string& folder)
{
    const int fd = fileSystem.openFolder(folder);
    if (fd < 0)
        return errno;
    const int error = fileSystem.sync(fd) < 0 ? errno : 0;
    fileSystem.close(fd);
    return error;
}

} // namespace

FileSystem& systemFileSystem()
{
    static SystemFileSystem fileSystem;
    return fileSystem;
}

std::optional<FileError> writeAtomically(const std::filesystem::path& path,
                                         std::span<const std::uint8_t> contents,
                                         FileSystem& fileSystem)
{
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..")
        return FileError{path.string() + ": not a file name"};
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < kNameAttempts; ++attempt) {
        temporary = (folder / ('.' + name.string() + "." + std::to_string(::getpid()) + "." +
                               std::to_string(g_nextName++) + ".tmp"))
                        .string();
        fd = fileSystem.createNew(temporary);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failure(path, "cannot create a file in " + folder.string(), errno);

    const auto abandon = [&](const std::string& what, int error) {
        if (fd >= 0)
            fileSystem.close(fd);
        fileSystem.remove(temporary);
        return failure(path, what, error);
    };
    if (const int error = writeAll(fileSystem, fd, contents))
        return abandon("cannot write", error);
    if (fileSystem.sync(fd) < 0)
        return abandon("cannot sync", errno);
    const int closed = fileSystem.close(fd);
    fd = -1;
    if (closed < 0)
        return abandon("cannot close", errno);
    if (fileSystem.rename(temporary, path.string()) < 0)
        return abandon("cannot put the file in place", errno);
    if (const int error = syncFolder(fileSystem, folder.string()))
        return failure(path, "written, but its folder could not be synced", error);
    return std::nullopt;
}

} // namespace tagops
