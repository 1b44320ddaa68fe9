#include "platform/file_replace.h"

#include <atomic>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/streams.h"

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> tempCounter{0};

// A name of its own, short whatever the target's: a name near the file system's limit must
// still leave room for it.
fs::path TempPathBeside(const fs::path& target)
{
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = ".kelvo-";
    name.append(std::to_string(::getpid())).append("-").append(std::to_string(tempCounter++)).append(".tmp");
    return folder / name;
}

void SyncFolder(const fs::path& file)
{
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void WriteInPlace(const std::string& target, const std::function<void(TStream&)>& write)
{
    TFileStream stream(target, fmCreate);
    write(stream);
    stream.Close();
}

} // namespace

void ReplaceFile(const std::string& target, const std::function<void(TStream&)>& write)
{
    // A link is followed, so that the file it names gets the new content and the link stays.
    fs::path destination(target);
    std::error_code ec;
    if (fs::is_symlink(destination, ec)) {
        const fs::path resolved = fs::weakly_canonical(destination, ec);
        if (!ec)
            destination = resolved;
    }
    struct stat old {};
    const bool exists = ::stat(destination.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        WriteInPlace(target, write);
        return;
    }
    // A file the user may not write stays so: a rename would replace it all the same.
    if (exists && ::access(destination.c_str(), W_OK) != 0)
        RaiseFileCreateError(target, errno);

    // The temporary file sits in the target's folder: a rename only replaces atomically
    // within one file system.
    const fs::path temp = TempPathBeside(destination);
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        RaiseFileCreateError(target, errno);
    // The file the user had keeps its permissions.
    if (exists)
        ::fchmod(fd, old.st_mode & 07777);
    try {
        TFileStream stream(fd, target);
        write(stream);
        stream.Close(true);
        if (::rename(temp.c_str(), destination.c_str()) != 0)
            RaiseFileCreateError(target, errno);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    SyncFolder(destination);
}

bool ReplaceFileContents(const std::string& target, std::string_view data)
{
    try {
        ReplaceFile(target, [data](TStream& stream) { stream.WriteBuffer(data.data(), std::int64_t(data.size())); });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
