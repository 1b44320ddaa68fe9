/*
 * Byte streams: TStream builds sized, exact and copying reads and writes on the Read, Write and
 * Seek of each kind of stream. TMemoryStream keeps its bytes in one growing block: heap memory
 * below 2 MiB, and from there on an anonymous mapping aligned to 2 MiB. TFileStream wraps a C
 * stdio file. It keeps the first error from its writes, seeks, truncation and close, and raises it
 * with its reason when a write fails or on Close, so a full disk shows even when buffered bytes
 * only reach it later.
 */
#include "platform/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/file_replace.h"

// Returns the end offset and puts the position back where it was; for a file stream whose Seek
// fails, the result is -1.
std::int64_t TStream::Size()
{
    const std::int64_t pos = Seek(0, soCurrent);
    const std::int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

void TStream::SetSize(std::int64_t)
{
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    // A zero count never calls Read, so a null buffer is allowed then; a short read is an error,
    // not a partial result.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        RaiseWriteError();
}

void TStream::RaiseWriteError() { throw EWriteError("Stream write error"); }

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    // A count of 0 means the whole source from its start, whatever its current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const std::int64_t total = count;
    // At most 64 KiB is held at once: copying 150000 bytes moves 65536, 65536 and then 18928.
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::int64_t>(count, 1 << 16)));
    while (count > 0) {
        const std::int64_t n = std::min<std::int64_t>(count, std::int64_t(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        count -= n;
    }
    return total;
}

namespace {

// 2 MiB, the huge page size that mapped blocks are aligned to and rounded up to.
constexpr std::size_t HugePage = std::size_t(2) << 20;
// Blocks from this size on are mapped on their own.
constexpr std::size_t MappedFrom = HugePage;

// Maps size bytes (a multiple of HugePage) at an address that is a multiple of HugePage, so
// that the whole block can be backed by huge pages and moved a huge page at a time.
std::uint8_t* MapAligned(std::size_t size)
{
    // One extra huge page leaves room for an aligned start anywhere in the mapping, and the slack
    // before and after is unmapped. Mapped at 3 MiB with size 4 MiB, the span is 6 MiB and aligned
    // is 4 MiB, so 1 MiB goes at the head and 1 MiB at the tail.
    const std::size_t span = size + HugePage;
    void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~std::uintptr_t(HugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (start + span > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), start + span - (aligned + size));
    auto* block = reinterpret_cast<std::uint8_t*>(aligned);
    // Only a hint: without huge pages the block works the same, only its first touches cost.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

} // namespace

TMemoryStream::~TMemoryStream()
{
    Release();
}

void TMemoryStream::Release() noexcept
{
    // How the block was obtained decides how it is returned; the fields are reset so that Reserve
    // can call this and then install a new block.
    if (mapped_)
        ::munmap(data_, capacity_);
    else
        std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    mapped_ = false;
}

TMemoryStream::TMemoryStream(const TMemoryStream& other) : TStream(other), position_(other.position_)
{
    // Only the used bytes are copied; the capacity is whatever Reserve picks for them.
    Reserve(other.size_);
    if (other.size_ > 0)
        std::memcpy(data_, other.data_, other.size_);
    size_ = other.size_;
}

TMemoryStream::TMemoryStream(TMemoryStream&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), mapped_(std::exchange(other.mapped_, false)),
      position_(std::exchange(other.position_, 0))
{
}

// Copy-and-swap: the argument is already a copy or a moved-from stream, and the old block is
// released when the argument is destroyed.
TMemoryStream& TMemoryStream::operator=(TMemoryStream other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(mapped_, other.mapped_);
    std::swap(position_, other.position_);
    return *this;
}

void TMemoryStream::Reserve(std::size_t size)
{
    if (size <= capacity_)
        return;
    // Doubling keeps a stream written in small pieces at a few reallocations.
    std::size_t capacity = std::max({size, capacity_ * 2, std::size_t(256)});
    // Growing a 1.5 MiB block to hold 1.6 MiB gives max(1.6 MiB, 3 MiB, 256 bytes) = 3 MiB, which
    // takes the mapped path and is rounded up to 4 MiB; a failed realloc leaves the old block in
    // place.
    if (capacity < MappedFrom) {
        void* grown = std::realloc(data_, capacity);
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = capacity;
        return;
    }
    capacity = (capacity + HugePage - 1) & ~(HugePage - 1);
    std::uint8_t* block = MapAligned(capacity);
    // A mapped block's pages move over to the start of the new one; a heap block is copied.
    const bool moved = mapped_ && ::mremap(data_, capacity_, capacity_, MREMAP_MAYMOVE | MREMAP_FIXED, block) != MAP_FAILED;
    // When mremap succeeds, the old range is already gone and must not be released; otherwise the
    // used bytes are copied and the old block, heap or mapped, is freed.
    if (!moved) {
        if (size_ > 0)
            std::memcpy(block, data_, size_);
        Release();
    }
    data_ = block;
    capacity_ = capacity;
    // Once mapped, a stream stays mapped, because every later capacity is at least double the
    // current one.
    mapped_ = true;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // A position past the end, which Seek allows, reads nothing.
    if (count <= 0 || position_ >= std::int64_t(size_))
        return 0;
    const std::int64_t n = std::min<std::int64_t>(count, std::int64_t(size_) - position_);
    std::memcpy(buffer, data_ + position_, std::size_t(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t end = position_ + count;
    // Writing 4 bytes at position 16 of a 10-byte stream reserves 20 bytes, zeroes bytes 10 to 15
    // and makes the size 20.
    if (end > std::int64_t(size_)) {
        Reserve(std::size_t(end));
        // A write past the end leaves zeros between, as a larger size does.
        if (position_ > std::int64_t(size_))
            std::memset(data_ + size_, 0, std::size_t(position_) - size_);
        size_ = std::size_t(end);
    }
    std::memcpy(data_ + position_, buffer, std::size_t(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == soCurrent)
        base = position_;
    else if (origin == soEnd)
        base = std::int64_t(size_);
    // Clamped at 0 only; a position past the end is kept, and the next Write fills the gap.
    position_ = std::max<std::int64_t>(0, base + offset);
    return position_;
}

void TMemoryStream::SetSize(std::int64_t newSize)
{
    const std::size_t size = std::size_t(std::max<std::int64_t>(0, newSize));
    // Growing zero-fills the new bytes; shrinking keeps the capacity, and the position is pulled
    // back to the new end.
    if (size > size_) {
        Reserve(size);
        std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
    position_ = std::min(position_, std::int64_t(size_));
}

void TMemoryStream::Clear()
{
    // The block stays allocated for reuse.
    size_ = 0;
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream)
{
    // The whole source is read from its start; SetSize zero-fills, the read then overwrites those
    // bytes, and a short read throws EReadError.
    stream.SetPosition(0);
    const std::int64_t n = stream.Size();
    Clear();
    SetSize(n);
    stream.ReadBuffer(data_, n);
}

void TMemoryStream::SaveToStream(TStream& stream)
{
    // Writes every byte from the start, regardless of the stream's position.
    stream.WriteBuffer(data_, std::int64_t(size_));
}

void TMemoryStream::LoadFromFile(const std::string& fileName)
{
    TFileStream file(fileName, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName)
{
    // The bytes are written through the stream that ReplaceFile hands to the callback.
    ReplaceFile(fileName, [this](TStream& file) { SaveToStream(file); });
}

namespace {

std::string Reason(int error) { return std::system_category().message(error); }

} // namespace

void RaiseFileCreateError(const std::string& fileName, int error)
{
    throw EFCreateError("Cannot create file \"" + fileName + "\". " + Reason(error));
}

TFileStream::TFileStream(const std::string& fileName, unsigned mode) : fileName_(fileName)
{
    // fmCreate creates or truncates a file for reading and writing. A write or read-write access
    // in the low two bits opens an existing file without truncating it. Anything else opens the
    // file for reading.
    const char* how = "rb";
    if (mode == fmCreate)
        how = "w+b";
    else if ((mode & 3) == fmOpenWrite || (mode & 3) == fmOpenReadWrite)
        how = "r+b";
    file_ = std::fopen(fileName.c_str(), how);
    if (!file_) {
        // errno is taken at once, before building the message can change it; RaiseFileCreateError
        // throws, so a failed create never reaches the open error.
        const int error = errno;
        if (mode == fmCreate)
            RaiseFileCreateError(fileName, error);
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + Reason(error));
    }
}

TFileStream::TFileStream(int handle, const std::string& shownName) : fileName_(shownName)
{
    // The stream owns the descriptor: fclose closes it later, and a failed fdopen closes it here.
    file_ = ::fdopen(handle, "w+b");
    if (!file_) {
        const int error = errno;
        ::close(handle);
        RaiseFileCreateError(shownName, error);
    }
}

TFileStream::~TFileStream()
{
    if (file_)
        std::fclose(file_);
}

void TFileStream::NoteError()
{
    // Only the first error is kept; an errno of 0 is recorded as EIO.
    if (!error_)
        error_ = errno ? errno : EIO;
}

void TFileStream::RaiseWriteError()
{
    throw EWriteError("Stream write error in file \"" + fileName_ + "\". " + Reason(error_ ? error_ : EIO));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || !file_)
        return 0;
    return std::int64_t(std::fread(buffer, 1, std::size_t(count), file_));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0 || !file_)
        return 0;
    // Marks that buffered data may exist, which lets Seek tell a failed flush from a bad offset;
    // errno is cleared so that a stale value is not noted.
    written_ = true;
    errno = 0;
    const std::size_t n = std::fwrite(buffer, 1, std::size_t(count), file_);
    // A short write returns its partial count, which WriteBuffer treats as a failure.
    if (n < std::size_t(count))
        NoteError();
    return std::int64_t(n);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    if (!file_)
        return -1;
    const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
    errno = 0;
    if (::fseeko(file_, off_t(offset), whence) != 0) {
        // Moving writes out what is buffered: a full disk may show here.
        if (written_ && std::ferror(file_))
            NoteError();
        return -1;
    }
    return std::int64_t(::ftello(file_));
}

void TFileStream::SetSize(std::int64_t newSize)
{
    if (!file_)
        RaiseWriteError();
    errno = 0;
    // Flushing first puts buffered bytes into the file before it is cut, so they cannot be written
    // past the new end later.
    if (std::fflush(file_) != 0 || ::ftruncate(::fileno(file_), off_t(newSize)) != 0) {
        NoteError();
        RaiseWriteError();
    }
    if (Position() > newSize)
        Seek(newSize, soBeginning);
}

void TFileStream::Close(bool sync)
{
    if (!file_)
        return;
    // file_ is cleared first, so the destructor does not close the file again even when this
    // throws.
    std::FILE* file = std::exchange(file_, nullptr);
    errno = 0;
    if (std::fflush(file) != 0)
        NoteError();
    // fsync runs only on request and only when nothing has failed yet. fclose runs regardless, and
    // any error noted so far, including one from an earlier write or seek, is raised last.
    if (sync && !error_ && ::fsync(::fileno(file)) != 0)
        NoteError();
    if (std::fclose(file) != 0)
        NoteError();
    if (error_)
        RaiseWriteError();
}
