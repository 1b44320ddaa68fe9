// The item base, the owning lists (with the frame-level reading loop), the header and the
// trailer.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <stdexcept>

#include "gif/gif_image.h"
#include "gif/gif_items.h"
#include "gif/gif_stream_util.h"
#include "platform/file_replace.h"
#include "platform/dib.h"

using namespace gif_io;

// ---- TGIFMemoryBudget --------------------------------------------------------------------

std::uint64_t TGIFMemoryBudget::ForStreamSize(std::int64_t bytes)
{
    // A KiB a file byte keeps a file under a megabyte under a gibibyte with every frame drawn.
    // Animations of 300 frames of 640 x 480 (photographic, cartoon and screen-recording
    // content, whole frames or optimised) hold 4 to 190 bytes a file byte then; the file that
    // held over 8,000 was one of frames whose data stop early. The floor is the bound the
    // pixels of any file had before; a frame its data describe whole is given room to be
    // drawn whatever the file's size (ForWholeFrame), as reading finds it.
    constexpr std::uint64_t perByte = 1024;
    // The floor is 2^28 bytes, 256 MiB.
    constexpr std::uint64_t floor = std::uint64_t(1) << 28;
    // A negative stream size counts as zero, which yields the floor.
    const std::uint64_t size = std::uint64_t(std::max<std::int64_t>(bytes, 0));
    // A size whose product with 1024 would pass NoLimit returns NoLimit instead of wrapping.
    if (size > NoLimit / perByte)
        return NoLimit;
    // A 100,000-byte file gives 102,400,000, which is below the floor, so the result is
    // 268,435,456. A 1,000,000-byte file gives 1,024,000,000.
    return std::max(floor, size * perByte);
}

std::uint64_t TGIFMemoryBudget::ForWholeFrame(int width, int height)
{
    // The frame's own pixels, its 8-bit bitmap and its mask, as GetBitmap makes them.
    const std::uint64_t rows = std::uint64_t(std::max(height, 0));
    // Negative dimensions count as zero, leaving only GIFKeptPixelBytes.
    const std::uint64_t pixels = std::uint64_t(std::max(width, 0)) * rows;
    // The sum is one byte a pixel, plus 8-bit rows and 1-bit rows as DIBBytesPerRow sizes them,
    // plus the fixed GIFKeptPixelBytes.
    return GIFKeptPixelBytes + pixels + std::uint64_t(DIBBytesPerRow(width, 8)) * rows +
           std::uint64_t(DIBBytesPerRow(width, 1)) * rows;
}

// Raises the limit to bytes when it is lower and never lowers it. A failed compare-exchange
// reloads the current limit, so concurrent callers leave the largest value.
void TGIFMemoryBudget::AllowAtLeast(std::uint64_t bytes)
{
    std::uint64_t limit = limit_;
    while (limit < bytes && !limit_.compare_exchange_weak(limit, bytes)) {
    }
}

namespace {

bool Fits(std::int64_t held, std::uint64_t bytes, std::uint64_t limit)
{
    // A negative held counts as zero. Comparing bytes with limit - used, after checking used <=
    // limit, avoids overflowing used + bytes.
    const std::uint64_t used = std::uint64_t(std::max<std::int64_t>(held, 0));
    return used <= limit && bytes <= limit - used;
}

} // namespace

void TGIFMemoryBudget::Check(std::uint64_t bytes) const
{
    // Zero bytes always pass. Check only tests and leaves held_ unchanged.
    if (bytes != 0 && !Fits(held_, bytes, limit_))
        RaiseGIFError(sOutOfMemDIB);
}

void TGIFMemoryBudget::Claim(std::uint64_t bytes)
{
    std::int64_t held = held_;
    // Each retry rechecks the fit against the held_ value that the failed compare-exchange
    // reloaded, so two concurrent claims cannot both pass on a stale total.
    do {
        if (bytes != 0 && !Fits(held, bytes, limit_))
            RaiseGIFError(sOutOfMemDIB);
    } while (!held_.compare_exchange_weak(held, held + std::int64_t(bytes)));
}

std::vector<BYTE> gif_io::AllocatePixels(std::size_t n, BYTE value)
{
    // Both a failed allocation and an oversized request become the same out-of-memory GIF error.
    try {
        return std::vector<BYTE>(n, value);
    } catch (const std::bad_alloc&) {
        RaiseGIFError(sOutOfMemDIB);
    } catch (const std::length_error&) {
        RaiseGIFError(sOutOfMemDIB);
    }
}

// Entry i is the image row that the i-th stored row of an interlaced frame belongs to. Height 10
// gives 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. A height of zero or less gives an empty list.
std::vector<int> gif_io::InterlacedRowOrder(int height)
{
    static const int startRow[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    std::vector<int> rows;
    rows.reserve(std::size_t(std::max(height, 0)));
    for (int pass = 0; pass < 4; ++pass)
        for (int r = startRow[pass]; r < height; r += step[pass])
            rows.push_back(r);
    return rows;
}

void gif_io::DeinterlaceRows(BYTE* pixels, int width, int height)
{
    // The rows are moved in place along the cycles of the permutation, so that a large
    // frame needs no second buffer.
    const std::vector<int> rowOf = InterlacedRowOrder(height);
    const std::size_t w = std::size_t(width);
    std::vector<BYTE> carry(w), spare(w);
    std::vector<bool> done(std::size_t(height), false);
    auto row = [&](int r) { return pixels + std::size_t(r) * w; };
    // Each cycle starts at the lowest row not yet placed, and carry holds the stored row being
    // moved to its image row.
    for (int s = 0; s < height; ++s) {
        if (done[std::size_t(s)])
            continue;
        std::memcpy(carry.data(), row(s), w);
        for (int i = s;;) {
            // Stored row i belongs at image row d. The old contents of d are saved in spare and
            // become the next carry. Height 4 gives the order 0, 2, 1, 3: rows 0 and 3 stay put,
            // and the cycle from 1 puts stored row 1 at row 2 and stored row 2 at row 1.
            const int d = rowOf[std::size_t(i)];
            done[std::size_t(i)] = true;
            // Back at the cycle's start, the carried row fills the first emptied slot.
            if (d == s) {
                std::memcpy(row(s), carry.data(), w);
                break;
            }
            std::memcpy(spare.data(), row(d), w);
            std::memcpy(row(d), carry.data(), w);
            // Swapping the vectors exchanges their buffers without copying row bytes.
            std::swap(carry, spare);
            i = d;
        }
    }
}

// ---- TGIFItem ----------------------------------------------------------------------------

void TGIFItem::Warning(TGIFSeverity severity, const std::string& message)
{
    // An item with no owning image drops its warnings.
    if (image_)
        image_->Warning(this, severity, message);
}

void TGIFItem::SaveToFile(const std::string& fileName)
{
    ReplaceFile(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TGIFItem::LoadFromFile(const std::string& fileName)
{
    // The file is opened for reading only, and open and read errors propagate.
    TFileStream stream(fileName, fmOpenRead);
    LoadFromStream(stream);
}

// ---- TGIFList ----------------------------------------------------------------------------

TGIFList::~TGIFList()
{
    // Items may look at the list while they go (a frame's extensions unlink themselves), so
    // free them one by one from the end.
    while (!items_.empty()) {
        // Each item leaves the vector before it is destroyed, so while its destructor runs the
        // list no longer holds it.
        std::unique_ptr<TGIFItem> item = std::move(items_.back());
        items_.pop_back();
    }
}

void TGIFList::CheckIndex(int index) const
{
    // Valid indexes run from 0 to GetCount() - 1; any other index throws with the index in the
    // message.
    if (index < 0 || index >= GetCount())
        throw EInvalidOperation("List index out of bounds (" + std::to_string(index) + ")");
}

TGIFItem* TGIFList::GetItem(int index) const
{
    CheckIndex(index);
    return items_[std::size_t(index)].get();
}

void TGIFList::SetItem(int index, TGIFItem* item)
{
    CheckIndex(index);
    // SetItem takes ownership of item. The old item is destroyed when this scope ends, after the
    // slot already owns the new one.
    std::unique_ptr<TGIFItem> old = std::move(items_[std::size_t(index)]);
    items_[std::size_t(index)].reset(item);
}

int TGIFList::Add(TGIFItem* item)
{
    // Takes ownership of item and returns its index, which is the last one.
    items_.emplace_back(item);
    return GetCount() - 1;
}

void TGIFList::Clear()
{
    while (!items_.empty()) {
        std::unique_ptr<TGIFItem> item = std::move(items_.back());
        items_.pop_back();
    }
}

void TGIFList::Delete(int index)
{
    CheckIndex(index);
    // As in the destructor, the item is out of the vector before it is destroyed.
    std::unique_ptr<TGIFItem> item = std::move(items_[std::size_t(index)]);
    items_.erase(items_.begin() + index);
}

void TGIFList::Exchange(int index1, int index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(items_[std::size_t(index1)], items_[std::size_t(index2)]);
}

TGIFItem* TGIFList::First() const
{
    return GetItem(0);
}

TGIFItem* TGIFList::Last() const
{
    // On an empty list both First and Last throw, Last through the index -1.
    return GetItem(GetCount() - 1);
}

int TGIFList::IndexOf(const TGIFItem* item) const
{
    // A linear search that returns the first match, or -1.
    for (int i = 0; i < GetCount(); ++i)
        if (items_[std::size_t(i)].get() == item)
            return i;
    return -1;
}

void TGIFList::Insert(int index, TGIFItem* item)
{
    // index may equal GetCount(), which appends. On a bad index the item is deleted before
    // CheckIndex throws, so the list takes ownership even when insertion fails.
    if (index < 0 || index > GetCount()) {
        delete item;
        CheckIndex(index);
    }
    items_.emplace(items_.begin() + index, item);
}

void TGIFList::Move(int curIndex, int newIndex)
{
    if (curIndex == newIndex)
        return;
    // Both indexes must be existing positions, and newIndex is where the item ends up. For A, B,
    // C, Move(0, 2) erases A and inserts it at 2, giving B, C, A.
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    std::unique_ptr<TGIFItem> item = std::move(items_[std::size_t(curIndex)]);
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, std::move(item));
}

std::unique_ptr<TGIFItem> TGIFList::Remove(TGIFItem* item)
{
    // Hands ownership back to the caller. An item not in the list gives null and leaves the list
    // unchanged.
    const int index = IndexOf(item);
    if (index < 0)
        return nullptr;
    std::unique_ptr<TGIFItem> result = std::move(items_[std::size_t(index)]);
    items_.erase(items_.begin() + index);
    return result;
}

void TGIFList::Warning(TGIFSeverity severity, const std::string& message)
{
    if (image_)
        image_->Warning(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream)
{
    for (auto& item : items_)
        item->SaveToStream(stream);
}

// ---- TGIFExtensionList -------------------------------------------------------------------

TGIFExtension* TGIFExtensionList::GetExtension(int index) const
{
    return static_cast<TGIFExtension*>(GetItem(index));
}

void TGIFExtensionList::SetExtension(int index, TGIFExtension* extension)
{
    SetItem(index, extension);
}

void TGIFExtensionList::LoadFromStream(TStream& stream, TPersistent* parent)
{
    // frame is null when parent is not a frame.
    auto* frame = dynamic_cast<TGIFSubImage*>(parent);
    BYTE b = 0;
    // Reads extension blocks until an image descriptor (0x2C) or the trailer (0x3B), and leaves
    // the stream on that byte for the caller.
    while (ReadByte(stream, b)) {
        // Stray zero bytes between blocks are padding, here as between frames.
        if (b == 0)
            continue;
        if (b == 0x2C || b == 0x3B) {
            stream.Seek(-1, soCurrent);
            return;
        }
        // Any byte other than the extension introducer 0x21 warns and ends the list, again leaving
        // the byte unread.
        if (b != 0x21) {
            Warning(gsWarning, LoadGIFString(sBadExtensionLabel));
            stream.Seek(-1, soCurrent);
            return;
        }
        const TGIFExtensionClass* cls = TGIFExtension::FindExtension(stream);
        // An unrecognised label raises an error instead of being skipped.
        if (!cls)
            RaiseGIFError(sUnknownExtension);
        stream.Seek(-1, soCurrent);
        std::unique_ptr<TGIFExtension> extension = cls->Create(frame);
        TGIFExtension* raw = extension.get();
        // The extension is listed before it loads, so the list frees it if its load throws.
        Add(extension.release());
        raw->LoadFromStream(stream);
    }
}

// ---- TGIFImageList -----------------------------------------------------------------------

TGIFSubImage* TGIFImageList::GetImage(int index) const
{
    return static_cast<TGIFSubImage*>(GetItem(index));
}

void TGIFImageList::SetImage(int index, TGIFSubImage* image)
{
    SetItem(index, image);
}

void TGIFImageList::SaveToStream(TStream& stream)
{
    TGIFImage* image = Image();
    const int count = GetCount();
    // Progress after each frame is (i + 1) * 100 / count, which gives 33, 66 and 100 for three
    // frames. With no frames the loop never divides.
    for (int i = 0; i < count; ++i) {
        GetItem(i)->SaveToStream(stream);
        if (image)
            image->Progress(psRunning, BYTE((i + 1) * 100 / count), false, TRect{},
                            LoadGIFString(sProgressSaving));
    }
}

void TGIFImageList::LoadFromStream(TStream& stream, TPersistent* parent)
{
    auto* image = dynamic_cast<TGIFImage*>(parent);
    BYTE b = 0;
    while (ReadByte(stream, b)) {
        if (b == 0)
            continue;
        // The byte is put back so the frame or trailer reader sees its own introducer. 0x3B ends
        // the frames; any byte other than 0x21 or 0x2C ends them with a warning.
        stream.Seek(-1, soCurrent);
        if (b == 0x3B)
            break;
        if (b != 0x21 && b != 0x2C) {
            Warning(gsWarning, LoadGIFString(sBadBlock));
            break;
        }
        auto frame = std::make_unique<TGIFSubImage>(image);
        // The frame loads before it is added; if its load throws, the unique_ptr frees it.
        frame->LoadFromStream(stream);
        Add(frame.release());
        if (image) {
            // The size is at least 1, so a zero or negative size cannot divide by zero, and the
            // percentage is capped at 100.
            const std::int64_t size = std::max<std::int64_t>(1, stream.Size());
            image->Progress(psRunning, BYTE(std::min<std::int64_t>(100, stream.Position() * 100 / size)),
                            GIFImageRenderOnLoad, TRect{}, LoadGIFString(sProgressLoading));
        }
    }
}

// ---- TGIFHeader --------------------------------------------------------------------------

TGIFHeader::TGIFHeader(TGIFImage* image)
    : TGIFItem(image), colorMap_(std::make_unique<TGIFGlobalColorMap>(this))
{
}

TGIFHeader::~TGIFHeader() = default;

void TGIFHeader::Assign(const TPersistent& source)
{
    if (const auto* header = dynamic_cast<const TGIFHeader*>(&source)) {
        // Assigning a header to itself does nothing. Otherwise the screen descriptor and global
        // table are copied, and other sources go to the base class.
        if (header == this)
            return;
        lsd_ = header->lsd_;
        colorMap_->Assign(*header->colorMap_);
        return;
    }
    TGIFItem::Assign(source);
}

void TGIFHeader::Clear()
{
    colorMap_->Clear();
    lsd_.ScreenWidth = 0;
    lsd_.ScreenHeight = 0;
    lsd_.BackgroundColorIndex = 0;
    lsd_.AspectRatio = 0;
    // Prepare rebuilds the packed fields to match the now empty table.
    Prepare();
}

void TGIFHeader::Prepare()
{
    // The packed fields hold 0x80 for a global table, 0x08 for a sorted one, the color resolution
    // in bits 4 to 6, and size bits minus one in bits 0 to 2. A 4-bit table with resolution 3
    // gives 0x80 | 0x30 | 0x03 = 0xB3.
    BYTE packed = 0;
    const int tableBits = colorMap_->GetBitsPerPixel();
    if (colorMap_->Count() > 0)
        packed |= 0x80;
    if (colorMap_->Optimized())
        packed |= 0x08;
    TGIFImage* image = Image();
    // The owning image's resolution is used when there is one.
    const int resolution = image ? image->GetColorResolution() : GetColorResolution();
    packed |= BYTE((std::clamp(resolution, 0, 7) & 7) << 4);
    // The size bits must describe the table that follows, whatever the frames need.
    const int sizeBits = colorMap_->Count() > 0 ? tableBits
                                                : (image ? image->GetBitsPerPixel() : tableBits);
    packed |= BYTE(std::clamp(sizeBits - 1, 0, 7));
    lsd_.PackedFields = packed;
}

TGIFVersion TGIFHeader::GetVersion() const
{
    // Reports 89a when the table is marked sorted or an aspect ratio is set, and 87a otherwise.
    return (colorMap_->Optimized() || lsd_.AspectRatio != 0) ? gv89a : gv87a;
}

void TGIFHeader::SetBackgroundColorIndex(BYTE index)
{
    // With a table present, an index past its end warns and falls back to 0. With no table, any
    // index is kept.
    if (colorMap_->Count() > 0 && index >= colorMap_->Count()) {
        Warning(gsWarning, LoadGIFString(sBadColorIndex));
        index = 0;
    }
    lsd_.BackgroundColorIndex = index;
}

TColor TGIFHeader::GetBackgroundColor()
{
    return colorMap_->GetColor(lsd_.BackgroundColorIndex);
}

void TGIFHeader::SetBackgroundColor(TColor color)
{
    // The color's index in the table, added if missing, becomes the background index.
    SetBackgroundColorIndex(BYTE(colorMap_->AddUnique(color)));
}

int TGIFHeader::GetBitsPerPixel() const
{
    return colorMap_->GetBitsPerPixel();
}

int TGIFHeader::GetColorResolution() const
{
    // One less than the table's bits per pixel, so 7 for an 8-bit table.
    return GetBitsPerPixel() - 1;
}

void gif_io::ReadColorTable(TStream& stream, TGIFColorMap& map, int count)
{
    // colors holds 256 entries, so count must not exceed 256; the header's reader passes only 2 to
    // 256.
    TGIFColor colors[256];
    ReadCheck(stream, colors, std::int64_t(count) * 3);
    map.ImportColorMap(colors, count);
}

void gif_io::WriteColorTable(TStream& stream, const TGIFColorMap& map)
{
    if (map.Count() == 0)
        return;
    TGIFColor colors[256] = {};
    std::copy(map.Data(), map.Data() + map.Count(), colors);
    // Pads the table with zero entries to the power of two its bits give, at least 2. A map
    // reporting 3 bits writes 8 entries, 24 bytes.
    const int entries = 1 << std::max(1, map.GetBitsPerPixel());
    stream.WriteBuffer(colors, std::int64_t(entries) * 3);
}

void TGIFHeader::LoadFromStream(TStream& stream)
{
    const std::int64_t start = stream.Position();
    char signature[6];
    // Only the letters GIF are checked, case-insensitively; the version bytes are read but not
    // compared.
    auto matches = [&] {
        return std::toupper(static_cast<unsigned char>(signature[0])) == 'G' &&
               std::toupper(static_cast<unsigned char>(signature[1])) == 'I' &&
               std::toupper(static_cast<unsigned char>(signature[2])) == 'F';
    };
    if (stream.Read(signature, 6) != 6 || !matches()) {
        // Some writers put a few bytes in front of the signature.
        stream.SetPosition(start + 4);
        if (stream.Read(signature, 6) != 6 || !matches())
            RaiseGIFError(sBadSignature);
    }
    ReadCheck(stream, &lsd_, sizeof lsd_);
    // The product is taken in 64 bits, so it cannot wrap before the GIFMaxPixels check.
    if (std::uint64_t(lsd_.ScreenWidth) * lsd_.ScreenHeight > GIFMaxPixels)
        RaiseGIFError(sBadDimension);
    if (lsd_.PackedFields & 0x80) {
        // The low three bits give the entry count as a power of two: 0 gives 2, 3 gives 16 and 7
        // gives 256.
        const int count = 2 << (lsd_.PackedFields & 7);
        if (count < 2 || count > 256)
            RaiseGIFError(sScreenBadColorSize);
        ReadColorTable(stream, *colorMap_, count);
        colorMap_->SetOptimized((lsd_.PackedFields & 0x08) != 0);
    } else {
        // Without the global-table flag the map is emptied, so a reused header keeps no old
        // colors.
        colorMap_->Clear();
    }
}

void TGIFHeader::SaveToStream(TStream& stream)
{
    TGIFImage* image = Image();
    const TGIFVersion version = image ? image->GetVersion() : GetVersion();
    // An unknown version raises an error before anything is written.
    if (version == gvUnknown)
        RaiseGIFError(sBadVersion);
    stream.WriteBuffer("GIF", 3);
    // GIFVersions is indexed by version - 1.
    stream.WriteBuffer(GIFVersions[int(version) - 1], 3);
    // Prepare runs first so the packed fields match the table. The table is written only when the
    // flag says it is present.
    Prepare();
    stream.WriteBuffer(&lsd_, sizeof lsd_);
    if (lsd_.PackedFields & 0x80)
        WriteColorTable(stream, *colorMap_);
}

// ---- TGIFTrailer -------------------------------------------------------------------------

void TGIFTrailer::SaveToStream(TStream& stream)
{
    WriteByte(stream, 0x3B);
}

void TGIFTrailer::LoadFromStream(TStream& stream)
{
    BYTE b = 0;
    // A stream that ends without a trailer is accepted silently; any other byte only warns.
    if (!ReadByte(stream, b))
        return;
    if (b != 0x3B)
        Warning(gsWarning, LoadGIFString(sBadTrailer));
}
