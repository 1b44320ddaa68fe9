// The memory guard: what it lets through, what it refuses, how seldom it reads the figure, and
// how the system's figure is made from the machine's memory and the memory cgroup's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "platform/memory_guard.h"
#include "support/error_of.h"
#include "support/memory_left.h"
#include "support/paths.h"

namespace {

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kGiB = kMiB << 10;
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();

class SourceScope {
public:
    explicit SourceScope(TMemoryLeftSource source) : previous_(SetMemoryLeftSource(std::move(source))) {}
    ~SourceScope() { SetMemoryLeftSource(std::move(previous_)); }

private:
    TMemoryLeftSource previous_;
};

TEST(MemoryGuard, LetsThroughWhatIsLeftAndRefusesTheRequestPastIt)
{
    constexpr std::uint64_t mib = 1 << 20;
    const kelvo::test::TMemoryLeft left(std::int64_t(10 * mib));
    const std::uint64_t before = MemoryLetThrough();
    for (int i = 0; i < 10; ++i)
        ReserveMemory(mib);
    try {
        ReserveMemory(1);
        ADD_FAILURE() << "nothing is left";
    } catch (const EOutOfMemory& error) {
        EXPECT_EQ(error.Message, "Out of memory");
    }
    EXPECT_EQ(MemoryLetThrough() - before, 10 * mib) << "a refused request takes nothing";
    EXPECT_NO_THROW(ReserveMemory(0));
}

TEST(MemoryGuard, ReadsTheFigureSeldomButAlwaysBeforeItRefuses)
{
    std::atomic<int> reads{0};
    std::atomic<std::int64_t> figure{std::int64_t(1) << 30};
    const SourceScope scope([&] {
        ++reads;
        return figure.load();
    });
    // Frames of a few kilobytes come by the thousand.
    for (int i = 0; i < 10000; ++i)
        ReserveMemory(1024);
    EXPECT_LE(reads.load(), 3);

    // The rest of the system took memory meanwhile: the guard reads that once some tens of
    // megabytes went through (or a moment passed), and refuses from then on.
    figure = 4096;
    int granted = 0;
    try {
        for (; granted < 100; ++granted)
            ReserveMemory(1 << 20);
    } catch (const EOutOfMemory&) {
    }
    EXPECT_LE(granted, 32);
    // And gave it back: a request the last figure would refuse reads it again first.
    figure = std::int64_t(1) << 30;
    EXPECT_NO_THROW(ReserveMemory(1 << 20));

    // A figure that says the system is short already.
    figure = -1;
    for (granted = 0; granted < 100; ++granted)
        if (ErrorOf<EOutOfMemory>([] { ReserveMemory(1 << 20); }) != "(no error)")
            break;
    EXPECT_LE(granted, 32);
    EXPECT_NO_THROW(ReserveMemory(0)) << "a request of nothing is never refused";
}

TEST(MemoryGuard, AMomentLaterTheFigureIsReadAgainThoughFewBytesWentThrough)
{
    using Clock = std::chrono::steady_clock;
    std::atomic<int> reads{0};
    std::atomic<std::int64_t> figure{kGiB};
    const SourceScope scope([&] {
        ++reads;
        return figure.load();
    });
    const Clock::time_point start = Clock::now();
    ReserveMemory(1024);
    figure = kMiB;
    ReserveMemory(1024);
    // Only a machine slow enough to let the moment pass meanwhile may have read it again.
    if (Clock::now() - start < std::chrono::milliseconds(100)) {
        EXPECT_EQ(reads.load(), 1) << "a few bytes within the moment read the figure again";
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // The figure in hand would let 2 MiB through; the one read now does not.
    EXPECT_EQ(ErrorOf<EOutOfMemory>([] { ReserveMemory(2 * kMiB); }), "Out of memory");
}

// Under ThreadSanitizer too: a guard whose figure were not kept under one lock lets more
// through than is left, or races there.
TEST(MemoryGuard, ThreadsShareWhatIsLeft)
{
    const kelvo::test::TMemoryLeft left(1000 * 4096);
    const std::uint64_t before = MemoryLetThrough();
    std::atomic<int> granted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                try {
                    ReserveMemory(4096);
                    ++granted;
                } catch (const EOutOfMemory&) {
                    ++refused;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(granted.load(), 1000);
    EXPECT_EQ(refused.load(), 1000);
    EXPECT_EQ(MemoryLetThrough() - before, 1000u * 4096);
}

TEST(MemoryGuard, BitmapsAskForTheirPaddedRows)
{
    EXPECT_EQ(BitmapMemoryBytes(1, 1, 24), 4u);
    EXPECT_EQ(BitmapMemoryBytes(1920, 1080, 24), 1920u * 3 * 1080);
    EXPECT_EQ(BitmapMemoryBytes(3, 2, 8), 8u);
    EXPECT_EQ(BitmapMemoryBytes(0, 100, 24), 0u);
    EXPECT_EQ(BitmapMemoryBytes(65535, 65535, 32), 65535ull * 4 * 65535);
}

// Writes `text` to the file `name` (relative, '/' between folders) under `dir`, creating the
// folders one at a time: a path longer than one open call takes can be laid out too.
void WriteUnder(const std::filesystem::path& dir, std::string_view name, const std::string& text)
{
    int folder = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t slash; (slash = name.find('/')) != name.npos; name.remove_prefix(slash + 1)) {
        const std::string part(name.substr(0, slash));
        ::mkdirat(folder, part.c_str(), 0755);
        const int next = ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(folder);
        folder = next;
    }
    const int fd = ::openat(folder, std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(folder);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
}

// A folder that stands for the file system's root, holding only the files a case names (paths
// relative to it) with their text.
using TFiles = std::vector<std::pair<std::string, std::string>>;

class TRoot {
public:
    explicit TRoot(const TFiles& files)
    {
        for (const auto& [name, text] : files)
            Write(name, text);
    }
    void Write(const std::string& name, const std::string& text) const { WriteUnder(dir_.Path(), name, text); }
    std::int64_t Left() const { return SystemMemoryLeft(dir_.Path().string()); }

private:
    kelvo::test::TTempDir dir_;
};

std::string Meminfo(std::int64_t total, std::int64_t available)
{
    std::string text = "MemTotal:       ";
    text += std::to_string(total / 1024);
    text += " kB\nMemFree:          123456 kB\nMemAvailable:   ";
    text += std::to_string(available / 1024);
    text += " kB\nBuffers:           2048 kB\n";
    return text;
}

// memory.stat: a "name value" line each.
std::string Stat(std::initializer_list<std::pair<const char*, std::int64_t>> values)
{
    std::string text;
    for (const auto& [name, value] : values) {
        text += name;
        text += ' ';
        text += std::to_string(value);
        text += '\n';
    }
    return text;
}

// memory.stat as cgroup v2 writes it: the file pages are the inactive then the active ones, and
// other lines name file pages counted otherwise.
std::string StatV2(std::int64_t inactiveFile, std::int64_t activeFile)
{
    return Stat({{"anon", 100 * kMiB},
                 {"file", inactiveFile + activeFile + 12 * kMiB},
                 {"kernel", 8 * kMiB},
                 {"kernel_stack", 294912},
                 {"pagetables", 1142784},
                 {"sec_pagetables", 0},
                 {"percpu", 0},
                 {"sock", 0},
                 {"vmalloc", 0},
                 {"shmem", 12 * kMiB},
                 {"zswap", 0},
                 {"zswapped", 0},
                 {"file_mapped", 70 * kMiB},
                 {"file_dirty", 135168},
                 {"file_writeback", 4096},
                 {"swapcached", 0},
                 {"anon_thp", 0},
                 {"file_thp", 2 * kMiB},
                 {"shmem_thp", 0},
                 {"inactive_anon", 95 * kMiB},
                 {"active_anon", 5 * kMiB},
                 {"inactive_file", inactiveFile},
                 {"active_file", activeFile},
                 {"unevictable", 0},
                 {"slab_reclaimable", 2621440},
                 {"slab_unreclaimable", 1310720},
                 {"slab", 3932160},
                 {"workingset_refault_anon", 0},
                 {"workingset_refault_file", 1152},
                 {"workingset_activate_anon", 0},
                 {"workingset_activate_file", 96},
                 {"workingset_restore_anon", 0},
                 {"workingset_restore_file", 48},
                 {"workingset_nodereclaim", 0},
                 {"pgfault", 123456},
                 {"pgmajfault", 12}});
}

// "No limit" in v1's files: the largest page-aligned value.
constexpr std::int64_t kV1NoLimit = 9223372036854771712;

// memory.stat as cgroup v1 writes it: the level's own figures, the least limit over it and its
// ancestors, then the totals over the level and its children. totalInactiveFile < 0 leaves the
// totals out.
std::string StatV1(std::int64_t inactiveFile, std::int64_t totalInactiveFile,
                   std::int64_t hierarchicalLimit = kV1NoLimit)
{
    std::string text = Stat({{"cache", 300 * kMiB},
                             {"rss", 400 * kMiB},
                             {"rss_huge", 0},
                             {"shmem", 12 * kMiB},
                             {"mapped_file", 70 * kMiB},
                             {"dirty", 77824},
                             {"writeback", 0},
                             {"workingset_refault_anon", 0},
                             {"workingset_refault_file", 215},
                             {"swap", 0},
                             {"swapcached", 0},
                             {"pgpgin", 19574},
                             {"pgpgout", 14830},
                             {"pgfault", 29870},
                             {"pgmajfault", 0},
                             {"inactive_anon", 390 * kMiB},
                             {"active_anon", 10 * kMiB},
                             {"inactive_file", inactiveFile},
                             {"active_file", 250 * kMiB},
                             {"unevictable", 0},
                             {"hierarchical_memory_limit", hierarchicalLimit},
                             {"hierarchical_memsw_limit", kV1NoLimit}});
    if (totalInactiveFile >= 0)
        text += Stat({{"total_cache", 3000 * kMiB},
                      {"total_rss", 4000 * kMiB},
                      {"total_rss_huge", 0},
                      {"total_shmem", 12 * kMiB},
                      {"total_mapped_file", 130 * kMiB},
                      {"total_dirty", 466284544},
                      {"total_writeback", 0},
                      {"total_workingset_refault_anon", 0},
                      {"total_workingset_refault_file", 68581},
                      {"total_swap", 0},
                      {"total_swapcached", 0},
                      {"total_pgpgin", 70449126},
                      {"total_pgpgout", 68856781},
                      {"total_pgfault", 73098430},
                      {"total_pgmajfault", 1219},
                      {"total_inactive_anon", 4000 * kMiB},
                      {"total_active_anon", 200 * kMiB},
                      {"total_inactive_file", totalInactiveFile},
                      {"total_active_file", 1700 * kMiB},
                      {"total_unevictable", 0}});
    return text;
}

// /proc/self/cgroup where v1 holds the controllers (the memory one at `memory`) and v2 is
// mounted beside them: the kernel writes v1's hierarchies first, from the last numbered, and
// v2's line last.
std::string CgroupLinesV1(const std::string& memory, const std::string& others = "/")
{
    return "12:pids:" + others + "\n11:cpu,cpuacct:" + others + "\n10:net_cls,net_prio:" + others +
           "\n9:perf_event:" + others + "\n8:hugetlb:" + others + "\n7:blkio:" + others +
           "\n6:freezer:" + others + "\n5:devices:" + others + "\n4:memory:" + memory +
           "\n3:cpuset:" + others + "\n2:misc:" + others + "\n1:name=systemd:" + others + "\n0::" +
           others + "\n";
}

std::string MiB(std::int64_t count) { return std::to_string(count * kMiB) + "\n"; }

TEST(MemoryGuard, TheMachineKeepsAReserveJustAboveItsOwnOutOfMemoryLine)
{
    const struct {
        const char* name;
        std::string meminfo; // empty: no such file
        std::int64_t left;
    } cases[] = {
        {"1 GiB: the floor of 256 MiB", Meminfo(kGiB, 800 * kMiB), 544 * kMiB},
        {"4 GiB: an eighth", Meminfo(4 * kGiB, 2 * kGiB), 1536 * kMiB},
        // An 8 GB laptop whose browser holds 5.5 GB: 2.5 GiB less 819.2 + 128 MiB.
        {"8 GiB: a tenth and 128 MiB", Meminfo(8 * kGiB, 2560 * kMiB), 1'691'143'373},
        // 15% available: 3686 MiB less 2457.6 + 128 MiB.
        {"24 GiB: a tenth and 128 MiB", Meminfo(24 * kGiB, 3686 * kMiB), 1'153'853'031},
        {"short already", Meminfo(8 * kGiB, 512 * kMiB), -456'340'275},
        {"no MemTotal: 256 MiB", "MemFree: 1000 kB\nMemAvailable:    1048576 kB\n", 768 * kMiB},
        {"no MemAvailable: no limit", "MemTotal:       8388608 kB\nMemFree:         2000000 kB\n", kNoLimit},
        {"no /proc/meminfo: no limit", "", kNoLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFiles files;
        if (!c.meminfo.empty())
            files.emplace_back("proc/meminfo", c.meminfo);
        EXPECT_EQ(TRoot(files).Left(), c.left);
    }
}

// A cgroup path of `levels` folders whose names are as long as a name may be, nearly.
std::string LongCgroupPath(int levels)
{
    std::string path;
    for (int i = 0; i < levels; ++i)
        path += "/" + std::string(199, 'c');
    return path;
}

// Each case's files beside the process's /proc/self/cgroup. No /proc/meminfo unless a case
// writes one, so that what is left is the cgroup's alone.
TEST(MemoryGuard, AMemoryCgroupsLimitCountsLessATenth)
{
    const std::string v1 = "sys/fs/cgroup/memory/", v2 = "sys/fs/cgroup/";
    // Written whole by the kernel (it writes less than PATH_MAX), but past what one open call
    // takes after the mount's path.
    const std::string longPath = LongCgroupPath(20) + "/" + std::string(80, 'd');
    // Longer than any the kernel writes: what is kept of it ends in part of a folder's name,
    // which would name another level.
    const std::string tooLong = "/a" + LongCgroupPath(21);
    const std::string tooLongCut = tooLong.substr(1, PATH_MAX - 2);
    std::string deep;
    for (int i = 0; i < 70; ++i)
        deep += "/l";
    const struct {
        const char* name;
        TFiles files;
        std::int64_t left;
    } cases[] = {
        {"v2: the process's own level is the tighter",
         {{"proc/self/cgroup", "0::/a/b/c\n"},
          {v2 + "a/memory.max", MiB(3000)},
          {v2 + "a/memory.current", MiB(1000)},
          {v2 + "a/b/memory.max", "max\n"},
          {v2 + "a/b/memory.current", MiB(1000)},
          {v2 + "a/b/c/memory.max", MiB(1000)},
          {v2 + "a/b/c/memory.current", MiB(800)},
          {v2 + "a/b/c/memory.stat", StatV2(50 * kMiB, 150 * kMiB)}},
         300 * kMiB},
        {"v2: an ancestor is the tighter",
         {{"proc/self/cgroup", "0::/a/b/c\n"},
          {v2 + "a/memory.max", MiB(1000)},
          {v2 + "a/memory.current", MiB(900)},
          {v2 + "a/memory.stat", StatV2(100 * kMiB, 100 * kMiB)},
          {v2 + "a/b/c/memory.max", MiB(3000)},
          {v2 + "a/b/c/memory.current", MiB(100)}},
         200 * kMiB},
        {"v2: memory.high below memory.max",
         {{"proc/self/cgroup", "0::/app\n"},
          {v2 + "app/memory.max", MiB(2000)},
          {v2 + "app/memory.high", MiB(1000)},
          {v2 + "app/memory.current", MiB(500)}},
         400 * kMiB},
        {"v2: \"max\" is no limit",
         {{"proc/self/cgroup", "0::/app\n"},
          {v2 + "app/memory.max", "max\n"},
          {v2 + "app/memory.high", "max\n"},
          {v2 + "app/memory.current", MiB(500)}},
         kNoLimit},
        {"v2: used past the limit",
         {{"proc/self/cgroup", "0::/app\n"},
          {v2 + "app/memory.max", MiB(1000)},
          {v2 + "app/memory.current", MiB(950)}},
         -50 * kMiB},
        {"v2: the last line without its end",
         {{"proc/self/cgroup", "0::/app"}, {v2 + "app/memory.max", MiB(1000)}, {v2 + "app/memory.current", MiB(500)}},
         400 * kMiB},
        {"v2: a limit whose use cannot be read",
         {{"proc/self/cgroup", "0::/app\n"}, {v2 + "app/memory.max", MiB(1000)}},
         kNoLimit},
        {"v2: a container's path that is not under the mount; the mount's own limit counts",
         {{"proc/self/cgroup", "0::/docker/0123abcd\n"},
          {v2 + "memory.max", MiB(2000)},
          {v2 + "memory.current", MiB(1000)}},
         800 * kMiB},
        {"v1: the largest value is no limit",
         {{"proc/self/cgroup", CgroupLinesV1("/job")},
          {v1 + "memory.limit_in_bytes", std::to_string(kV1NoLimit) + "\n"},
          {v1 + "memory.usage_in_bytes", MiB(5000)},
          {v1 + "memory.stat", StatV1(10 * kMiB, 200 * kMiB)},
          {v1 + "job/memory.limit_in_bytes", std::to_string(kV1NoLimit) + "\n"},
          {v1 + "job/memory.usage_in_bytes", MiB(500)}},
         kNoLimit},
        {"v1: a limit, less the inactive file pages below it",
         {{"proc/self/cgroup", CgroupLinesV1("/job")},
          {v1 + "job/memory.limit_in_bytes", MiB(1000)},
          {v1 + "job/memory.usage_in_bytes", MiB(800)},
          {v1 + "job/memory.stat", StatV1(10 * kMiB, 200 * kMiB)}},
         300 * kMiB},
        {"v1: the level's own inactive file pages where there are no totals",
         {{"proc/self/cgroup", CgroupLinesV1("/job")},
          {v1 + "job/memory.limit_in_bytes", MiB(1000)},
          {v1 + "job/memory.usage_in_bytes", MiB(800)},
          {v1 + "job/memory.stat", StatV1(100 * kMiB, -1)}},
         200 * kMiB},
        {"v1 holds the memory controller beside v2, with another controller",
         {{"proc/self/cgroup", "12:cpu,cpuacct:/x\n4:blkio,memory:/job\n1:name=systemd:/job\n0::/user.slice\n"},
          {v1 + "job/memory.limit_in_bytes", MiB(1000)},
          {v1 + "job/memory.usage_in_bytes", MiB(500)},
          {v2 + "user.slice/memory.max", MiB(100)},
          {v2 + "user.slice/memory.current", "0\n"}},
         400 * kMiB},
        // A container without a cgroup namespace sees its own cgroup as the mount's root, under
        // the slice it was started in, whose limit shows only in the root's memory.stat.
        {"v1: a limit set above the mount's root",
         {{"proc/self/cgroup",
           CgroupLinesV1("/limited.slice/docker-0123abcd.scope", "/limited.slice/docker-0123abcd.scope")},
          {v1 + "memory.limit_in_bytes", std::to_string(kV1NoLimit) + "\n"},
          {v1 + "memory.usage_in_bytes", MiB(700)},
          {v1 + "memory.stat", StatV1(10 * kMiB, 200 * kMiB, 1000 * kMiB)}},
         400 * kMiB},
        {"v1: a path the kernel writes, too long to open after the mount's",
         {{"proc/self/cgroup", CgroupLinesV1(longPath, longPath)},
          {v1 + longPath.substr(1) + "/memory.limit_in_bytes", MiB(1000)},
          {v1 + longPath.substr(1) + "/memory.usage_in_bytes", MiB(800)},
          {v1 + longPath.substr(1) + "/memory.stat", StatV1(10 * kMiB, 200 * kMiB)}},
         300 * kMiB},
        {"v1: a path longer than the kernel writes: the levels it names whole count",
         {{"proc/self/cgroup", CgroupLinesV1(tooLong)},
          {v1 + "a/memory.limit_in_bytes", MiB(1000)},
          {v1 + "a/memory.usage_in_bytes", MiB(500)},
          {v1 + tooLongCut + "/memory.limit_in_bytes", MiB(100)},
          {v1 + tooLongCut + "/memory.usage_in_bytes", "0\n"}},
         400 * kMiB},
        {"v1 without the memory controller",
         {{"proc/self/cgroup", "3:cpu:/job\n"},
          {v1 + "job/memory.limit_in_bytes", MiB(1000)},
          {v1 + "job/memory.usage_in_bytes", MiB(500)}},
         kNoLimit},
        {"a hierarchy deeper than the levels read: the mount's root counts",
         {{"proc/self/cgroup", "0::" + deep + "\n"},
          {v2 + "memory.max", MiB(1000)},
          {v2 + "memory.current", MiB(500)}},
         400 * kMiB},
        {"no /proc/self/cgroup",
         {{v2 + "memory.max", MiB(1000)}, {v2 + "memory.current", MiB(500)}},
         kNoLimit},
        {"a container on a large machine",
         {{"proc/meminfo", Meminfo(64 * kGiB, 60 * kGiB)},
          {"proc/self/cgroup", "0::/\n"},
          {v2 + "memory.max", MiB(2000)},
          {v2 + "memory.current", MiB(1500)}},
         300 * kMiB},
        {"a machine tighter than its cgroup",
         {{"proc/meminfo", Meminfo(kGiB, 500 * kMiB)},
          {"proc/self/cgroup", "0::/\n"},
          {v2 + "memory.max", MiB(2000)},
          {v2 + "memory.current", MiB(500)}},
         244 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TRoot(c.files).Left(), c.left);
    }
}

// memory.stat is read a chunk at a time, the chunk a power of two bytes: each line of interest
// is made to straddle 64 KiB at every one of its characters by lines before it that the kernel
// may add one day.
TEST(MemoryGuard, AMemoryStatOfAnyLengthCounts)
{
    constexpr std::size_t straddled = 64 << 10;
    const std::string v1 = "sys/fs/cgroup/memory/";
    const std::string stat = StatV1(10 * kMiB, 200 * kMiB, 1000 * kMiB);
    const TRoot root({{"proc/self/cgroup", CgroupLinesV1("/")},
                      {v1 + "memory.limit_in_bytes", std::to_string(kV1NoLimit) + "\n"},
                      {v1 + "memory.usage_in_bytes", MiB(700)}});
    for (const std::string name : {"hierarchical_memory_limit", "total_inactive_file"}) {
        const std::size_t at = stat.find("\n" + name + " ") + 1;
        const std::size_t length = stat.find('\n', at) - at;
        for (std::size_t before = 1; before <= length; ++before) {
            SCOPED_TRACE(name + " cut after " + std::to_string(before) + " characters");
            std::string text = stat.substr(0, at);
            for (int i = 0; text.size() + 40 < straddled - before; ++i)
                text += "unknown_" + std::to_string(i) + " 0\n";
            text += std::string(straddled - before - text.size() - 3, 'x') + " 0\n";
            text += stat.substr(at);
            root.Write(v1 + "memory.stat", text);
            EXPECT_EQ(root.Left(), 400 * kMiB);
        }
    }
}

TEST(MemoryGuard, TheGuardGoesByTheSystemsFigure)
{
    // No limit lets through what no figure could: more than 63 bits hold. (Twice, so that the
    // count of the bytes let through comes back where it was.)
    constexpr std::uint64_t pastAnyFigure = std::uint64_t(1) << 63;
    const TRoot unreadable(TFiles{{"proc/meminfo", "MemTotal:       8388608 kB\n"}});
    {
        const SourceScope scope([&] { return unreadable.Left(); });
        EXPECT_NO_THROW(ReserveMemory(pastAnyFigure));
        EXPECT_NO_THROW(ReserveMemory(pastAnyFigure));
    }
    {
        const SourceScope scope([] { return kNoLimit - 1; });
        EXPECT_EQ(ErrorOf<EOutOfMemory>([&] { ReserveMemory(pastAnyFigure); }), "Out of memory");
    }
    const TRoot container({{"proc/self/cgroup", "0::/\n"},
                           {"sys/fs/cgroup/memory.max", MiB(1000)},
                           {"sys/fs/cgroup/memory.current", MiB(500)}});
    const SourceScope scope([&] { return container.Left(); });
    EXPECT_EQ(ErrorOf<EOutOfMemory>([] { ReserveMemory(400 * kMiB + 1); }), "Out of memory");
    EXPECT_NO_THROW(ReserveMemory(400 * kMiB));
}

// Against the real system only what cannot change between two readings: MemAvailable never
// exceeds MemTotal, and the reserve and any cgroup only take from it.
TEST(MemoryGuard, TheRealSystemsFigureIsBelowTheMachinesMemory)
{
    std::int64_t total = -1;
    bool available = false;
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char name[64];
        long long kb = 0;
        while (std::fscanf(f, "%63s %lld kB", name, &kb) == 2) {
            if (std::string(name) == "MemTotal:")
                total = kb * 1024;
            if (std::string(name) == "MemAvailable:")
                available = true;
        }
        std::fclose(f);
    }
    if (total < 0 || !available)
        GTEST_SKIP() << "no MemTotal or MemAvailable here";
    EXPECT_LE(SystemMemoryLeft(), total - 256 * kMiB);
}

} // namespace
