#include "platform/memory_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/dib.h"
#include "platform/exceptions.h"

namespace {

constexpr std::int64_t kUnlimited = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMiB = std::int64_t(1) << 20;

// The machine's reserve. A user-space out-of-memory daemon starts ending processes, by default,
// once less than a tenth of the memory is available (the kernel's own killer only near none):
// the reserve sits a little above that line, so that the program refuses before anything else
// is ended. On small machines a tenth is no room for the desktop, hence the floor; the ceiling
// of an eighth keeps the margin above the line in proportion on machines of a few gigabytes.
constexpr std::int64_t kLeastReserve = 256 * kMiB;
constexpr std::int64_t kReserveAboveTheLine = 128 * kMiB;

// cgroup v1 writes "no limit" as the largest page-aligned value; no machine has 2^60 bytes.
constexpr std::int64_t kNoCgroupLimit = std::int64_t(1) << 60;
// Bounds the reading however deep the hierarchy: the levels nearest the process, and the
// mount's root always.
constexpr int kMostCgroupLevels = 64;
// Files of any length are read through a buffer of this size, a line at a time.
constexpr std::size_t kChunkBytes = 4 << 10;
// The kernel writes no cgroup path of PATH_MAX bytes or more (it fails the read instead); the
// rest of a line of /proc/self/cgroup is a number and the names of the controllers. A line cut
// here names a path longer than the one kept of it.
constexpr std::size_t kCgroupLineBytes = PATH_MAX + 256;
// Any line of memory.stat whose value we read: a line cut here holds no name we read or a value
// past 63 bits.
constexpr std::size_t kStatLineBytes = 64;

// Reading the figure costs a system call and some parsing; between readings the requests let
// through are subtracted from it. Frames of a few kilobytes come by the thousand, so neither
// bound may be small, and what the rest of the desktop takes meanwhile must show soon enough.
constexpr std::uint64_t kReadAfterBytes = std::uint64_t(32) << 20;
constexpr auto kReadAfterTime = std::chrono::milliseconds(200);

// A path built in place: the figure is read often enough that it should not allocate. Too long
// a path reads as a missing file.
class TPath {
public:
    TPath() { text_[0] = '\0'; }
    TPath& operator<<(std::string_view part)
    {
        if (part.size() >= sizeof text_ - size_)
            overflow_ = true;
        // An empty part may have no characters at all to copy from (the real root's).
        if (!overflow_ && !part.empty()) {
            std::memcpy(text_ + size_, part.data(), part.size());
            size_ += part.size();
            text_[size_] = '\0';
        }
        return *this;
    }
    const char* Text() const { return overflow_ ? nullptr : text_; }

private:
    char text_[PATH_MAX];
    std::size_t size_ = 0;
    bool overflow_ = false;
};

// The start of a file, as text, into `text`. A longer file is cut after its last whole line,
// so that no number is read cut short. False when it cannot be read. `name` is relative to
// the folder `dir` is open on, or absolute.
bool ReadText(int dir, const char* name, char* text, std::size_t capacity)
{
    if (!name)
        return false;
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t size = 0;
    bool failed = false;
    while (size < capacity - 1) {
        const ssize_t got = ::read(fd, text + size, capacity - 1 - size);
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    ::close(fd);
    if (size == capacity - 1)
        while (size > 0 && text[size - 1] != '\n')
            --size;
    text[size] = '\0';
    return !failed;
}

// Hands each line of a file, without its end, to `onLine`; a line longer than LineBytes comes
// cut to them. The file is read a chunk at a time, so its length does not matter, and a line
// split between two chunks comes whole. False when the file cannot be read, also after some
// lines came.
template <std::size_t LineBytes, class OnLine>
bool ForEachLine(int dir, const char* name, OnLine&& onLine)
{
    if (!name)
        return false;
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char chunk[kChunkBytes];
    char line[LineBytes];
    std::size_t held = 0;
    bool open = false, failed = false;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        failed = got < 0;
        if (got <= 0)
            break;
        for (std::string_view rest(chunk, std::size_t(got)); !rest.empty();) {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            const std::size_t take = std::min(end, LineBytes - held);
            std::memcpy(line + held, rest.data(), take);
            held += take;
            open = end == rest.size();
            if (!open) {
                onLine(std::string_view(line, held));
                held = 0;
            }
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    }
    ::close(fd);
    if (failed)
        return false;
    if (open)
        onLine(std::string_view(line, held));
    return true;
}

// The count at the start of `text`, after any blanks; -1 when there is none or it is past what
// 63 bits hold.
std::int64_t CountOf(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || value < 0)
        return -1;
    return value;
}

// The value of a "name: value" line (/proc/meminfo); -1 when no line starts with `name`.
std::int64_t LineValue(const char* text, std::string_view name)
{
    for (const char* line = text; *line; ++line) {
        const char* end = std::strchr(line, '\n');
        const std::string_view whole(line, end ? std::size_t(end - line) : std::strlen(line));
        if (whole.size() > name.size() && whole.substr(0, name.size()) == name && whole[name.size()] == ':')
            return CountOf(whole.substr(name.size() + 1));
        if (!end)
            break;
        line = end;
    }
    return -1;
}

std::int64_t ReadCount(int dir, const char* name)
{
    char text[64];
    return ReadText(dir, name, text, sizeof text) ? CountOf(text) : -1;
}

// A cgroup limit: "max", a value past any machine's memory, or no value at all set none.
std::int64_t AsLimit(std::int64_t value) { return value < 0 || value >= kNoCgroupLimit ? kUnlimited : value; }

// The machine's room.
std::int64_t MachineMemoryLeft(std::string_view root)
{
    char text[1024]; // both lines are among the first few
    if (!ReadText(AT_FDCWD, (TPath() << root << "/proc/meminfo").Text(), text, sizeof text))
        return kUnlimited;
    const std::int64_t totalKiB = LineValue(text, "MemTotal");
    const std::int64_t availableKiB = LineValue(text, "MemAvailable");
    constexpr std::int64_t mostKiB = kNoCgroupLimit / 1024;
    if (availableKiB < 0 || availableKiB >= mostKiB)
        return kUnlimited;
    std::int64_t reserve = kLeastReserve;
    if (totalKiB > 0 && totalKiB < mostKiB) {
        const std::int64_t total = totalKiB * 1024;
        reserve = std::max(kLeastReserve, std::min(total / 10 + kReserveAboveTheLine, total / 8));
    }
    return availableKiB * 1024 - reserve;
}

// What is read of a level's memory.stat; -1 where a line is missing.
struct TCgroupStat {
    std::int64_t ActiveFile = -1;
    std::int64_t InactiveFile = -1;
    std::int64_t TotalInactiveFile = -1;
    std::int64_t HierarchicalMemoryLimit = -1;
};

bool ReadCgroupStat(int level, TCgroupStat& stat)
{
    return ForEachLine<kStatLineBytes>(level, "memory.stat", [&](std::string_view line) {
        const std::size_t space = line.find(' ');
        if (space == line.npos)
            return;
        const std::string_view name = line.substr(0, space);
        const std::int64_t value = CountOf(line.substr(space + 1));
        if (name == "active_file")
            stat.ActiveFile = value;
        else if (name == "inactive_file")
            stat.InactiveFile = value;
        else if (name == "total_inactive_file")
            stat.TotalInactiveFile = value;
        else if (name == "hierarchical_memory_limit")
            stat.HierarchicalMemoryLimit = value;
    });
}

// Where the two cgroup versions keep a level's limits and use.
struct TCgroupFiles {
    std::string_view Mount; // under <root>/sys/fs/cgroup
    const char* Limits[2];
    const char* Usage;
    // Page cache the kernel takes back before it ends anything, out of memory.stat.
    std::int64_t (*Reclaimable)(const TCgroupStat& stat);
    // memory.stat holds hierarchical_memory_limit: the least limit over the level and all its
    // ancestors, also those above the mount's root, which a container does not see.
    bool HierarchicalLimit;
};

constexpr TCgroupFiles kCgroupV2{
    "", {"memory.max", "memory.high"}, "memory.current", [](const TCgroupStat& stat) {
        return std::max<std::int64_t>(0, stat.ActiveFile) + std::max<std::int64_t>(0, stat.InactiveFile);
    }, false};
// v1's working set, as the tools that watch v1 containers count it, is the usage less the
// inactive file pages; the total covers the level's children, as the usage does.
constexpr TCgroupFiles kCgroupV1{
    "/memory", {"memory.limit_in_bytes", nullptr}, "memory.usage_in_bytes", [](const TCgroupStat& stat) {
        return std::max<std::int64_t>(0, stat.TotalInactiveFile >= 0 ? stat.TotalInactiveFile : stat.InactiveFile);
    }, true};

// One level's room; kUnlimited where it has no limit, or one whose use cannot be read. `level`
// is open on its folder.
std::int64_t CgroupLevelLeft(const TCgroupFiles& files, int level, bool mountRoot)
{
    std::int64_t limit = kUnlimited;
    for (const char* name : files.Limits)
        if (name)
            limit = std::min(limit, AsLimit(ReadCount(level, name)));
    // The hierarchical limit is read at the mount's root: there it comes with the most use of
    // any level that can be read, so no level below tells more of a limit set above the root,
    // and one set below is read where it is set. Elsewhere memory.stat is read for the use, and
    // only where the level has a limit of its own.
    TCgroupStat stat;
    const bool haveStat = (limit != kUnlimited || (mountRoot && files.HierarchicalLimit)) &&
                          ReadCgroupStat(level, stat);
    if (haveStat && files.HierarchicalLimit)
        limit = std::min(limit, AsLimit(stat.HierarchicalMemoryLimit));
    if (limit == kUnlimited)
        return kUnlimited;
    std::int64_t usage = ReadCount(level, files.Usage);
    if (usage < 0 || usage >= kNoCgroupLimit)
        return kUnlimited;
    if (haveStat)
        usage = std::max<std::int64_t>(0, usage - files.Reclaimable(stat));
    return limit - usage - limit / 10;
}

// The process's memory cgroup as /proc/self/cgroup names it: its files, and its path under the
// mount, held here since the file is read a line at a time.
struct TProcessCgroup {
    const TCgroupFiles* Files = nullptr;
    char Path[PATH_MAX];
    std::size_t Size = 0;

    void Choose(const TCgroupFiles& files, std::string_view path)
    {
        Files = &files;
        Size = std::min(path.size(), sizeof Path - 1);
        std::memcpy(Path, path.data(), Size);
        // Only the levels named whole are the process's ancestors: a cut name is another's.
        if (Size < path.size()) {
            const std::size_t slash = std::string_view(Path, Size).rfind('/');
            Size = slash == std::string_view::npos ? 0 : slash;
        }
        Path[Size] = '\0';
    }
};

// The memory cgroup's room: the least over the process's level and its ancestors, since any
// of them may be the one whose limit is reached. Inside a container the path named may not
// exist under the mount; its levels read as unlimited and the root of the mount still counts.
std::int64_t CgroupMemoryLeft(std::string_view root)
{
    TProcessCgroup cgroup;
    // "id:controllers:path" lines. A v1 hierarchy that holds the memory controller is the one
    // that limits memory, also where v2 is mounted beside it (its line comes last).
    const bool read = ForEachLine<kCgroupLineBytes>(
        AT_FDCWD, (TPath() << root << "/proc/self/cgroup").Text(), [&](std::string_view line) {
            const std::size_t first = line.find(':');
            const std::size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
            if (second == line.npos)
                return;
            const std::string_view id = line.substr(0, first);
            std::string_view controllers = line.substr(first + 1, second - first - 1);
            const std::string_view path = line.substr(second + 1);
            if (id == "0" && controllers.empty() && cgroup.Files != &kCgroupV1)
                cgroup.Choose(kCgroupV2, path);
            while (!controllers.empty()) {
                const std::size_t comma = std::min(controllers.find(','), controllers.size());
                if (controllers.substr(0, comma) == "memory")
                    cgroup.Choose(kCgroupV1, path);
                controllers.remove_prefix(std::min(comma + 1, controllers.size()));
            }
        });
    if (!read || !cgroup.Files)
        return kUnlimited;
    // The levels are opened from the mount's folder: a path the kernel writes fits an open
    // call by itself, but not always after the mount's.
    TPath mountPath;
    mountPath << root << "/sys/fs/cgroup" << cgroup.Files->Mount;
    const int mount = mountPath.Text() ? ::open(mountPath.Text(), O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
    if (mount < 0)
        return kUnlimited;
    std::int64_t left = kUnlimited;
    std::size_t size = cgroup.Size;
    for (int i = 1;; ++i) {
        while (size > 0 && cgroup.Path[size - 1] == '/')
            --size;
        if (i == kMostCgroupLevels)
            size = 0;
        cgroup.Path[size] = '\0';
        const char* relative = cgroup.Path;
        while (*relative == '/')
            ++relative;
        const int level = size == 0 ? mount : ::openat(mount, relative, O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (level >= 0)
            left = std::min(left, CgroupLevelLeft(*cgroup.Files, level, size == 0));
        if (level >= 0 && level != mount)
            ::close(level);
        if (size == 0)
            break;
        const std::size_t slash = std::string_view(cgroup.Path, size).rfind('/');
        size = slash == std::string_view::npos ? 0 : slash;
    }
    ::close(mount);
    return left;
}

std::int64_t SystemMemoryLeftUnder(std::string_view root)
{
    return std::min(MachineMemoryLeft(root), CgroupMemoryLeft(root));
}

struct TGuard {
    std::mutex Mutex;
    TMemoryLeftSource Source;
    bool Read = false;
    std::int64_t Left = 0; // at the last reading
    std::uint64_t TakenSince = 0;
    std::chrono::steady_clock::time_point ReadAt;
    std::atomic<std::uint64_t> LetThrough{0};

    std::int64_t ReadNow()
    {
        Left = Source ? Source() : SystemMemoryLeft();
        TakenSince = 0;
        ReadAt = std::chrono::steady_clock::now();
        Read = true;
        return Left;
    }
};

TGuard& Guard()
{
    static TGuard guard;
    return guard;
}

bool Fits(std::int64_t left, std::uint64_t taken, std::uint64_t bytes)
{
    if (left == kUnlimited)
        return true;
    if (left < 0)
        return false;
    const std::uint64_t room = std::uint64_t(left);
    return taken <= room && bytes <= room - taken;
}

} // namespace

std::int64_t SystemMemoryLeft() { return SystemMemoryLeftUnder({}); }

std::int64_t SystemMemoryLeft(const std::string& root) { return SystemMemoryLeftUnder(root); }

TMemoryLeftSource SetMemoryLeftSource(TMemoryLeftSource source)
{
    TGuard& guard = Guard();
    std::lock_guard<std::mutex> lock(guard.Mutex);
    std::swap(guard.Source, source);
    guard.Read = false;
    return source;
}

void ReserveMemory(std::uint64_t bytes)
{
    // Nothing asked for is nothing taken, however short the system is.
    if (bytes == 0)
        return;
    TGuard& guard = Guard();
    std::lock_guard<std::mutex> lock(guard.Mutex);
    const bool stale = !guard.Read || guard.TakenSince >= kReadAfterBytes ||
                       std::chrono::steady_clock::now() - guard.ReadAt >= kReadAfterTime;
    if (stale || !Fits(guard.Left, guard.TakenSince, bytes)) {
        if (!Fits(guard.ReadNow(), 0, bytes)) {
#if defined(__GLIBC__)
            // Memory this process freed may still sit in the C library's heap, where the
            // system does not count it as available: give it back and look again.
            malloc_trim(0);
#endif
            if (!Fits(guard.ReadNow(), 0, bytes))
                throw EOutOfMemory(SOutOfMemory);
        }
    }
    guard.TakenSince += bytes;
    guard.LetThrough.fetch_add(bytes, std::memory_order_relaxed);
}

std::uint64_t BitmapMemoryBytes(int width, int height, int bitsPerPixel)
{
    if (width <= 0 || height <= 0)
        return 0;
    return std::uint64_t(DIBBytesPerRow(width, bitsPerPixel)) * std::uint64_t(height);
}

void ReserveBitmapMemory(int width, int height, int bitsPerPixel)
{
    ReserveMemory(BitmapMemoryBytes(width, height, bitsPerPixel));
}

std::uint64_t MemoryLetThrough() { return Guard().LetThrough.load(std::memory_order_relaxed); }
