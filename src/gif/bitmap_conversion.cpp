// Frames to bitmaps and back, the palettes that go with them, and drawing a frame onto a
// canvas through its transparency mask.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "gif/color_reduction.h"
#include "gif/dither.h"
#include "gif/gif_image.h"
#include "gif/gif_subimage.h"
#include "platform/blit.h"
#include "platform/canvas.h"
#include "platform/dib.h"

namespace {

// Progress is reported once every 32 rows, not every row: a frame of 100 rows reports at rows 32,
// 64 and 96, with 32, 64 and 96 percent.
constexpr int ProgressRows = 32;

// Reports a stage of a long conversion through the owning image's progress event.
class TFrameProgress {
public:
    // The row count is raised to at least 1, so that Row never divides by zero. With no owning
    // image (a frame made on its own) nothing is reported at all.
    TFrameProgress(TGIFImage* image, int textId, int rows)
        : image_(image), text_(LoadGIFString(textId)), rows_(std::max(rows, 1))
    {
        if (image_)
            image_->Progress(psStarting, 0, false, TRect{}, text_);
    }
    // Reports the end at 100 percent whenever the object goes, including when the conversion
    // throws part-way, so a started stage is always closed.
    ~TFrameProgress()
    {
        if (image_)
            image_->Progress(psEnding, 100, false, TRect{}, text_);
    }
    TFrameProgress(const TFrameProgress&) = delete;
    TFrameProgress& operator=(const TFrameProgress&) = delete;
    // The percentage is worked out in 64 bits, so a very tall frame cannot overflow row * 100.
    // With 1000 rows, row 320 reports 32.
    void Row(int row)
    {
        if (image_ && row > 0 && row % ProgressRows == 0)
            image_->Progress(psRunning, BYTE(std::int64_t(row) * 100 / rows_), false, TRect{}, text_);
    }

private:
    TGIFImage* image_;
    const std::string& text_;
    int rows_;
};

// The palette's colours as a bitmap's colour table, padded with black up to `needed`
// entries: a frame's pixels may point past its table, and a bitmap's may not.
std::vector<TRGBQuad> BitmapTable(HPALETTE palette, int needed)
{
    // With a null buffer the call returns the palette's entry count; that count is clamped to
    // 0..256. The table has at least one entry even when both the palette and `needed` are empty.
    const int n = std::clamp(GetPaletteEntries(palette, 0, 0, nullptr), 0, 256);
    std::vector<TRGBQuad> table(std::size_t(std::clamp(std::max(n, needed), 1, 256)));
    std::vector<TPaletteEntry> entries(static_cast<std::size_t>(n));
    if (n > 0)
        GetPaletteEntries(palette, 0, n, entries.data());
    // TRGBQuad stores blue, green, red and a reserved byte, so the entries' colours are put in
    // that order. Entries past the palette stay zero, which is black: a palette of 3 asked for 10
    // gives 7 black entries.
    for (int i = 0; i < n; ++i)
        table[std::size_t(i)] = TRGBQuad{entries[std::size_t(i)].peBlue, entries[std::size_t(i)].peGreen,
                                         entries[std::size_t(i)].peRed, 0};
    return table;
}

// Stops as soon as 255 is met, since no index can be higher. An empty buffer gives 0.
int HighestIndex(const BYTE* pixels, std::size_t count)
{
    BYTE highest = 0;
    for (std::size_t i = 0; i < count && highest != 255; ++i)
        highest = std::max(highest, pixels[i]);
    return highest;
}

// Mask rows hold one bit per pixel, the leftmost in the high bit. For x = 10 this reads byte 1
// with bit 0x20.
bool IsMaskBitSet(const TBitmap& mask, int x, int y)
{
    return (mask.ScanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// The bytes of a width x height bitmap of that depth.
std::uint64_t BitmapBytes(int width, int height, int bits)
{
    // Counts each row with the padding DIBBytesPerRow gives it, and treats a negative height as
    // zero. The product is taken in 64 bits so that large frames cannot overflow.
    return std::uint64_t(DIBBytesPerRow(width, bits)) * std::uint64_t(std::max(height, 0));
}

} // namespace

// ---- bitmap to frame -----------------------------------------------------------------------

void TGIFSubImage::Assign(const TPersistent& source)
{
    // Assigning a frame to itself would clear the very data it is about to copy.
    if (&source == this)
        return;
    // The more specific kinds are tried first; anything else goes to the base class.
    if (const auto* frame = dynamic_cast<const TGIFSubImage*>(&source))
        AssignFrame(*frame);
    else if (const auto* bitmap = dynamic_cast<const TBitmap*>(&source))
        AssignBitmap(*bitmap);
    else if (const auto* graphic = dynamic_cast<const TGraphic*>(&source))
        AssignGraphic(*graphic);
    else
        TGIFItem::Assign(source);
}

void TGIFSubImage::AssignFrame(const TGIFSubImage& source)
{
    const TRecharge recharge(*this);
    Clear();
    // The size first, so that placing the frame makes no buffer: what the copy holds is
    // decided below.
    desc_.Width = source.desc_.Width;
    desc_.Height = source.desc_.Height;
    // The width and height in the descriptor are set before the bounds, so the bounds call finds
    // the size already in place.
    DoSetBounds(source.desc_.Left, source.desc_.Top, source.desc_.Width, source.desc_.Height);
    desc_.PackedFields = source.desc_.PackedFields;
    // Only one form of the pixels is copied: coded data first, then pending pixels, then plain
    // data. CheckRoom comes before each copy, so a refused copy throws before any memory is taken
    // for it.
    if (source.coded_) {
        // A frame read from a stream is copied as its data, decoded when the copy's pixels
        // are needed: the copy of a large frame costs what its data cost.
        coded_ = source.coded_;
    } else if (source.pending_) {
        CheckRoom(source.pending_->Decoded.size());
        pending_ = std::make_unique<TPendingPixels>(*source.pending_);
    } else if (!source.GetEmpty()) {
        CheckRoom(source.data_.size());
        data_ = source.data_;
    }
    colorMap_->Assign(*source.colorMap_);
    // The optimised flag is copied on its own after the colours.
    colorMap_->SetOptimized(source.colorMap_->Optimized());
    // The blocks are copied through their file form, which every extension class knows.
    TMemoryStream stream;
    // SaveToStream is not const, hence the cast; the reloaded blocks get this frame as their
    // owner.
    const_cast<TGIFExtensionList&>(*source.extensions_).SaveToStream(stream);
    stream.SetPosition(0);
    extensions_->LoadFromStream(stream, this);
    // A cached bitmap is copied last, after every other part of the frame is in place.
    if (source.bitmap_) {
        Recharge();
        CheckRoom(source.bitmap_->BitsSize());
        bitmap_ = std::make_unique<TBitmap>(*source.bitmap_);
    }
}

void TGIFSubImage::AssignBitmap(const TBitmap& source)
{
    TGIFImage* image = Image();
    const TGIFConversionSettings settings =
        image ? TGIFConversionSettings{image->ColorReduction, image->DitherMode, image->ReductionBits()}
              : TGIFConversionSettings{GIFImageDefaultColorReduction, GIFImageDefaultDitherMode,
                                       GIFImageDefaultColorReductionBits};
    AssignBitmap(source, settings);
}

void TGIFSubImage::AssignBitmap(const TBitmap& source, const TGIFConversionSettings& settings)
{
    const TRecharge recharge(*this);
    Clear();
    // The descriptor stores each dimension in 16 bits, as the GIF format does, so anything wider
    // or taller than 65535 cannot be written.
    if (source.Width() > 0xFFFF || source.Height() > 0xFFFF)
        RaiseGIFError(sBadDimension);
    DoSetBounds(0, 0, source.Width(), source.Height());
    std::unique_ptr<TBitmap> cached;
    // Device-format bitmaps and those above 8 bits go through colour reduction with the given
    // settings. Indexed bitmaps are copied as they are.
    if (source.PixelFormat() == pfDevice || source.BitsPerPixel() > 8) {
        cached = ReduceColors(source, settings.ColorReduction, settings.DitherMode, settings.ReductionBits);
    } else {
        cached = std::make_unique<TBitmap>(source);
    }
    NewImage();
    ImportRows(*cached);
    // The reduced bitmap is kept as the frame's bitmap, so GetBitmap need not build it again from
    // the pixels.
    bitmap_ = std::move(cached);
}

void TGIFSubImage::ImportRows(const TBitmap& source)
{
    const int width = desc_.Width;
    const int height = desc_.Height;
    std::unique_ptr<TBitmap> converted;
    const TBitmap* bitmap = &source;
    const int bits = source.BitsPerPixel();
    // Any depth other than 1, 4, 8 or 24 (for example 16 or 32), and any device-format bitmap, is
    // copied to 24 bits first. Only that case claims budget: the source plus its 24-bit copy. For
    // a 100 x 10 source at 32 bits that is 4000 + 3000 bytes.
    const bool convert = source.PixelFormat() == pfDevice || (bits != 1 && bits != 4 && bits != 8 && bits != 24);
    const TGIFBudgetClaim claim(convert ? Budget() : nullptr,
                                source.BitsSize() + BitmapBytes(source.Width(), source.Height(), 24));
    if (convert) {
        converted = std::make_unique<TBitmap>(source);
        converted->SetPixelFormat(pf24bit);
        bitmap = converted.get();
    }
    const int depth = bitmap->BitsPerPixel();

    TFrameProgress progress(Image(), sProgressConverting, height);
    // Indexed pixels are copied as indices, so their colours must come in with them. The bitmap's
    // colour table is preferred; its palette is used only when it has no table.
    if (depth <= 8) {
        const std::vector<TRGBQuad>& table = bitmap->ColorTableRef();
        if (!table.empty()) {
            colorMap_->ImportColorTable(table.data(), int(table.size()));
        } else if (HPALETTE palette = bitmap->Palette()) {
            colorMap_->ImportPalette(palette);
        }
    }
    // The last eight colours met and their indices: photographs repeat colours in runs, and a
    // table search per pixel would dominate the conversion.
    struct TRecent {
        TColor Color;
        int Index;
    };
    // A ring of eight recent colours: recentNext wraps round, and recentCount stops at 8, so the
    // ninth new colour overwrites the first.
    TRecent recent[8];
    int recentCount = 0;
    int recentNext = 0;
    int highest = -1;

    for (int y = 0; y < height; ++y) {
        const BYTE* in = bitmap->ScanLine(y);
        // Frame pixels are one byte each, and rows follow each other with no padding.
        BYTE* out = data_.data() + std::size_t(y) * std::size_t(width);
        switch (depth) {
        case 8:
            std::memcpy(out, in, std::size_t(width));
            break;
        case 4:
            for (int x = 0; x < width; ++x)
                out[x] = BYTE((x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4));
            break;
        case 1:
            for (int x = 0; x < width; ++x)
                out[x] = BYTE((in[x >> 3] >> (7 - (x & 7))) & 1);
            break;
        default:
            for (int x = 0; x < width; ++x) {
                // A 24-bit row stores blue, green and red, so the colour is built from the bytes
                // in reverse order.
                const BYTE* p = in + std::size_t(x) * 3;
                const TColor color = RGB(p[2], p[1], p[0]);
                int index = -1;
                for (int i = 0; i < recentCount; ++i)
                    if (recent[i].Color == color) {
                        index = recent[i].Index;
                        break;
                    }
                if (index < 0) {
                    // A colour not among the recent ones gets its index from the colour map, and
                    // takes the place of the oldest remembered colour.
                    index = colorMap_->AddUnique(color);
                    recent[recentNext] = TRecent{color, index};
                    recentNext = (recentNext + 1) % 8;
                    recentCount = std::min(recentCount + 1, 8);
                }
                out[x] = BYTE(index);
            }
            break;
        }
        // The highest index is tracked only for indexed sources; in the 24-bit case every index
        // comes from the colour map itself.
        if (depth <= 8)
            for (int x = 0; x < width; ++x)
                highest = std::max(highest, int(out[x]));
        progress.Row(y + 1);
    }
    // A colour table shorter than the indices its pixels use would make a file whose pixels
    // point past its table; the missing entries become black.
    while (depth <= 8 && colorMap_->Count() <= highest)
        colorMap_->Add(RGB(0, 0, 0));
}

void TGIFSubImage::AssignGraphic(const TGraphic& source)
{
    const int width = source.Width();
    const int height = source.Height();
    // Drawn on white first, so that the pixels the graphic leaves uncovered are white in the
    // bitmap that is converted.
    TBitmap onWhite(width, height, pf24bit);
    onWhite.Canvas().Brush().Color = clWhite;
    onWhite.Canvas().FillRect(Rect(0, 0, width, height));
    source.Draw(onWhite.Canvas(), Rect(0, 0, width, height));

    // What the graphic leaves uncovered shows the background: drawn once on white and once
    // on black, those pixels differ.
    std::vector<bool> marked;
    bool anyMarked = false;
    if (source.Transparent() && width > 0 && height > 0) {
        TBitmap onBlack(width, height, pf24bit);
        onBlack.Canvas().Brush().Color = clBlack;
        onBlack.Canvas().FillRect(Rect(0, 0, width, height));
        source.Draw(onBlack.Canvas(), Rect(0, 0, width, height));
        marked.assign(std::size_t(width) * std::size_t(height), false);
        for (int y = 0; y < height; ++y) {
            const BYTE* w = onWhite.ScanLine(y);
            const BYTE* b = onBlack.ScanLine(y);
            for (int x = 0; x < width; ++x)
                if ((w[x * 3] ^ b[x * 3]) | (w[x * 3 + 1] ^ b[x * 3 + 1]) | (w[x * 3 + 2] ^ b[x * 3 + 2])) {
                    marked[std::size_t(y) * std::size_t(width) + std::size_t(x)] = true;
                    anyMarked = true;
                }
        }
    }

    // The frame is built from the white drawing; transparency is added only when some pixel was
    // uncovered.
    AssignBitmap(onWhite);
    if (!anyMarked)
        return;
    colorMap_->Optimize();
    // After optimising there must be room for one more colour, so the table must hold between 1
    // and 255 entries; otherwise the frame stays opaque and white where it was uncovered.
    if (colorMap_->Count() < 1 || colorMap_->Count() >= 256)
        return;
    // The uncovered pixels are white already, so giving them a new white entry keeps their colour
    // while making them the only pixels that use the transparent index. `marked` has the same
    // row-by-row layout as data_, so the same position is used in both.
    const int index = colorMap_->Add(clWhite);
    for (std::size_t i = 0; i < marked.size(); ++i)
        if (marked[i])
            data_[i] = BYTE(index);
    // The transparency is recorded in a graphic control extension that is added to the frame's
    // extension list.
    auto* gce = new TGIFGraphicControlExtension(this);
    extensions_->Add(gce);
    gce->SetTransparentColorIndex(BYTE(index));
    gce->SetTransparent(true);
    // The bitmap kept from the conversion knows nothing of the transparency.
    FreeBitmap();
}

// ---- frame to bitmap -----------------------------------------------------------------------

void TGIFSubImage::AssignTo(TPersistent& dest) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // Building the bitmap fills the frame's cache, which a const method cannot do, hence the
        // cast.
        bitmap->Assign(const_cast<TGIFSubImage*>(this)->GetBitmap());
        return;
    }
    TGIFItem::AssignTo(dest);
}

TBitmap& TGIFSubImage::GetBitmap()
{
    // The bitmap is built on first use and kept. Which builder runs depends on the owning image's
    // dither setting, and running out of memory is raised as a GIF error rather than bad_alloc. A
    // mask still owed is built once the bitmap exists.
    if (!bitmap_) {
        const TRecharge recharge(*this);
        TGIFImage* image = Image();
        try {
            bitmap_ = (image && image->GetDoDither()) ? DoGetDitherBitmap() : DoGetBitmap();
            Recharge();
            if (needMask_)
                BuildMask();
        } catch (const std::bad_alloc&) {
            RaiseGIFError(sOutOfMemDIB);
        }
    }
    return *bitmap_;
}

TBitmap* TGIFSubImage::GetMask()
{
    // Returns null when the frame is not transparent, is empty, or never uses its transparent
    // index.
    if (needMask_)
        BuildMask();
    return mask_.get();
}

void TGIFSubImage::BuildMask()
{
    const TRecharge recharge(*this);
    mask_.reset();
    // A mask that cannot exist is not asked for again: needMask_ is cleared on each early way out.
    if (!transparent_ || GetEmpty()) {
        needMask_ = false;
        return;
    }
    const BYTE index = FillIndex();
    const int width = desc_.Width;
    const int height = desc_.Height;
    NeedPixels();
    // A frame that never uses its transparent index needs no mask, and is then drawn opaque.
    if (std::find(data_.begin(), data_.end(), index) == data_.end()) {
        needMask_ = false;
        return;
    }
    // Checked before the mask counts as built, so that a refused mask is asked for again.
    Recharge();
    CheckRoom(BitmapBytes(width, height, 1));
    needMask_ = false;
    auto mask = std::make_unique<TBitmap>();
    mask->SetPixelFormat(pf1bit);
    mask->SetSize(width, height);
    // Bit 0 is black and bit 1 is white; transparent pixels set their bit. Each row is zeroed
    // first, padding included, because only set bits are written.
    std::vector<TRGBQuad> table{TRGBQuad{0, 0, 0, 0}, TRGBQuad{255, 255, 255, 0}};
    mask->SetColorTable(table);
    for (int y = 0; y < height; ++y) {
        BYTE* row = mask->ScanLine(y);
        std::memset(row, 0, std::size_t(mask->BytesPerScanLine()));
        const BYTE* in = data_.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            if (in[x] == index)
                row[x >> 3] = BYTE(row[x >> 3] | (0x80 >> (x & 7)));
    }
    mask_ = std::move(mask);
}

std::unique_ptr<TBitmap> TGIFSubImage::DoGetBitmap()
{
    const int width = desc_.Width;
    const int height = desc_.Height;
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf8bit);
    // An empty frame gives a bitmap of the right size with the palette, and no pixels copied.
    if (GetEmpty()) {
        CheckRoom(BitmapBytes(width, height, 8));
        bitmap->SetColorTable(BitmapTable(GetPalette(), 0));
        bitmap->SetSize(width, height);
        return bitmap;
    }
    NeedPixels();
    CheckRoom(BitmapBytes(width, height, 8));
    // The table is made long enough for the highest index used, so that an index past the palette
    // reads black. A palette of 16 with pixels up to 40 gets 41 entries.
    bitmap->SetColorTable(BitmapTable(GetPalette(), HighestIndex(data_.data(), data_.size()) + 1));
    TFrameProgress progress(Image(), sProgressRendering, height);
    bitmap->SetSize(width, height);
    for (int y = 0; y < height; ++y) {
        // Bitmap rows are padded and the frame's rows are not, so the rows are copied one at a
        // time.
        std::memcpy(bitmap->ScanLine(y), data_.data() + std::size_t(y) * std::size_t(width), std::size_t(width));
        progress.Row(y + 1);
    }
    return bitmap;
}

std::unique_ptr<TBitmap> TGIFSubImage::DoGetDitherBitmap()
{
    const int width = desc_.Width;
    const int height = desc_.Height;
    TPaletteHolder web(WebPalette());
    NeedPixels();
    // Room is checked before the bitmap is sized; an empty frame returns this sized bitmap with
    // the web palette.
    CheckRoom(BitmapBytes(width, height, 8));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(pf8bit);
    bitmap->SetColorTable(BitmapTable(web.Get(), 0));
    bitmap->SetSize(width, height);
    if (GetEmpty())
        return bitmap;
    TFrameProgress progress(Image(), sProgressRendering, height);
    TGIFColorMap& map = GetActiveColorMap();
    // Colours past the map stay zero, so an index beyond the table dithers as black.
    TGIFColor colors[256] = {};
    for (int i = 0; i < map.Count(); ++i)
        colors[i] = map.Entry(i);
    TNetscapeColorLookup lookup(web.Get());
    TFloydSteinbergDitherer engine(width, &lookup);
    for (int y = 0; y < height; ++y) {
        const BYTE* in = data_.data() + std::size_t(y) * std::size_t(width);
        BYTE* out = bitmap->ScanLine(y);
        for (int i = 0; i < width; ++i) {
            // Each step writes the column the ditherer is at, not column i: it is the ditherer
            // that sets the order of the columns. The loop still makes one step per pixel in the
            // row, and NextLine moves it on to the next row.
            const int x = engine.Column;
            const TGIFColor& c = colors[in[x]];
            BYTE red = c.Red, green = c.Green, blue = c.Blue;
            out[x] = BYTE(engine.Dither(red, green, blue));
        }
        engine.NextLine();
        progress.Row(y + 1);
    }
    return bitmap;
}

// ---- palettes --------------------------------------------------------------------------------

HPALETTE TGIFSubImage::GetPalette()
{
    // An indexed bitmap carries its own palette, which is returned first. Otherwise a palette is
    // built once and cached in palette_: the web palette when dithering, a copy of the image's
    // palette when the frame has no colours (which needs an owning image), and otherwise the
    // frame's colour map.
    if (bitmap_ && bitmap_->PixelFormat() != pfDevice && bitmap_->BitsPerPixel() <= 8)
        return bitmap_->Palette();
    if (!palette_) {
        TGIFImage* image = Image();
        if (image && image->GetDoDither())
            palette_ = WebPalette();
        else if (colorMap_->Count() == 0) {
            if (!image)
                RaiseGIFError(sNoColorTable);
            palette_ = CopyPalette(image->GetPalette());
        } else
            palette_ = colorMap_->ExportPalette();
    }
    return palette_;
}

bool TGIFImage::GetDoDither() const
{
    // Dithering is on when goDither is set, unless goAutoDither is also set and DoAutoDither is
    // false.
    return drawOptions_.Contains(goDither) && (!drawOptions_.Contains(goAutoDither) || DoAutoDither);
}

HPALETTE TGIFImage::GetPalette()
{
    // The first frame without a local table asks the image again: neither has colours.
    if (paletteGuard_)
        RaiseGIFError(sNoColorTable);
    // A cached bitmap's palette wins.
    if (bitmap_ && bitmap_->Palette())
        return bitmap_->Palette();
    if (!palette_) {
        // The guard is cleared on every way out, both on success and when a step throws, so a
        // failed attempt does not block the next one.
        paletteGuard_ = true;
        try {
            if (GetDoDither())
                palette_ = WebPalette();
            else if (GetColorMap().Count() > 0)
                palette_ = GetColorMap().ExportPalette();
            else if (images_->GetCount() > 0)
                palette_ = CopyPalette(images_->GetImage(0)->GetPalette());
        } catch (...) {
            paletteGuard_ = false;
            throw;
        }
        paletteGuard_ = false;
    }
    return palette_;
}

// ---- drawing a frame -------------------------------------------------------------------------

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile)
{
    StretchDraw(canvas, rect, transparent, tile);
}

void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile)
{
    // An empty target or a frame of zero size draws nothing.
    if (rect.IsEmpty() || desc_.Width == 0 || desc_.Height == 0)
        return;
    if (!tile) {
        DrawScaled(canvas, rect, rect, transparent);
        return;
    }
    const int w = desc_.Width, h = desc_.Height;
    // Tiling steps across the rectangle one frame size at a time. Every copy is clipped to the
    // whole rectangle, so the last row and column of copies may be cut short.
    for (int y = rect.Top; y < rect.Bottom; y += h)
        for (int x = rect.Left; x < rect.Right; x += w)
            DrawScaled(canvas, Bounds(x, y, w, h), rect, transparent);
}

namespace {

// The frame's colours as B,G,R words for every index a pixel can hold, black past the table,
// as a bitmap made from the frame would give them.
std::array<DWORD, 256> ColourWords(HPALETTE palette, const TGIFColorMap* map)
{
    // Every index starts at zero, which is black. Blue goes in the low byte and red in the third,
    // the order in which 24- and 32-bit pixels store them.
    std::array<DWORD, 256> words{};
    const auto put = [&words](int index, BYTE red, BYTE green, BYTE blue) {
        words[std::size_t(index)] = DWORD(blue) | (DWORD(green) << 8) | (DWORD(red) << 16);
    };
    // A colour map, when given, is used instead of the palette; the palette is padded with black
    // to all 256 indices.
    if (map) {
        for (int i = 0; i < std::min(map->Count(), 256); ++i)
            put(i, map->Entry(i).Red, map->Entry(i).Green, map->Entry(i).Blue);
        return words;
    }
    const std::vector<TRGBQuad> table = BitmapTable(palette, 256);
    for (std::size_t i = 0; i < std::min<std::size_t>(table.size(), 256); ++i)
        put(int(i), table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    return words;
}

// Source positions for the target positions from..to of an extent of `target` showing
// `source` pixels: one to one, or picked as a stretching blit picks them, or (for a frame
// drawn through its mask) as the masked drawing picks them.
std::vector<int> SourcePositions(int from, int to, int origin, int target, int source, bool masked)
{
    // Positions are measured from the extent's origin. When the sizes differ, the stretching rule
    // samples pixel centres while the masked rule truncates. For a target of 4 showing 3 pixels, t
    // = 1 gives 1 with the first rule and 0 with the second.
    std::vector<int> positions(std::size_t(std::max(to - from, 0)));
    for (int p = from; p < to; ++p) {
        const std::int64_t t = p - origin;
        std::int64_t s;
        if (target == source)
            s = t;
        else if (masked)
            s = t * source / target;
        else
            s = ((2 * t + 1) * source) / (2 * std::int64_t(target));
        positions[std::size_t(p - from)] = int(s);
    }
    return positions;
}

} // namespace

void TGIFSubImage::DrawScaled(TCanvas& canvas, const TRect& dest, const TRect& clip, bool transparent)
{
    const int bits = canvas.Target().BitsPerPixel();
    TGIFImage* image = Image();
    // Frames with no cached bitmap take the direct path when they have pixels, the target is 24 or
    // 32 bits, and no dithering is asked for. That path writes the pixels straight from the
    // frame's indices, with no bitmap made.
    if (!bitmap_ && !GetEmpty() && (bits == 24 || bits == 32) && !(image && image->GetDoDither())) {
        DrawPixels(canvas, dest, clip, transparent);
        return;
    }
    // A bitmap made only to be drawn goes once it is: an animation shows each of its frames
    // over and over, and keeping them would hold every frame a second time.
    struct TMadeForDrawing {
        TGIFSubImage& Frame;
        bool Made;
        ~TMadeForDrawing()
        {
            if (Made)
                Frame.FreeBitmap();
        }
    } made{*this, !bitmap_};
    TBitmap& bitmap = GetBitmap();
    TBitmap& target = canvas.Target();
    TBitmap* mask = transparent ? GetMask() : nullptr;
    const int sw = bitmap.Width(), sh = bitmap.Height();
    const int dw = dest.Width(), dh = dest.Height();
    // The area drawn is the destination cut to the clip and to the target's own bounds.
    const int x0 = std::max({dest.Left, clip.Left, 0}), x1 = std::min({dest.Right, clip.Right, target.Width()});
    const int y0 = std::max({dest.Top, clip.Top, 0}), y1 = std::min({dest.Bottom, clip.Bottom, target.Height()});
    // When y0 < y1, the destination's top lies above its bottom, so dh is at least 1 and the
    // divisions below cannot divide by zero; the same holds for dw.
    if (x0 >= x1 || y0 >= y1 || sw <= 0 || sh <= 0)
        return;
    canvas.Lock();
    if (!mask) {
        // At the same size the clipped area is copied, offset into the frame. Otherwise the whole
        // destination is stretched from the whole frame.
        if (dw == sw && dh == sh)
            BitBlt(target, x0, y0, x1 - x0, y1 - y0, bitmap, x0 - dest.Left, y0 - dest.Top, SRCCOPY);
        else
            StretchBlt(target, dest.Left, dest.Top, dw, dh, bitmap, 0, 0, sw, sh, SRCCOPY);
        canvas.Unlock();
        return;
    }
    // Nearest-neighbour like the blits: every target pixel takes one frame pixel, and the
    // transparent ones leave the target as it is. Only the pixels drawn are looked at, so a
    // large frame shown through a small window costs no more than the window.
    for (int y = y0; y < y1; ++y) {
        const int sy = int(std::int64_t(y - dest.Top) * sh / dh);
        for (int x = x0; x < x1; ++x) {
            const int sx = int(std::int64_t(x - dest.Left) * sw / dw);
            // A set mask bit marks a transparent pixel.
            if (!IsMaskBitSet(*mask, sx, sy))
                target.SetPixel(x, y, bitmap.GetPixel(sx, sy));
        }
    }
    canvas.Unlock();
}

void TGIFSubImage::DrawPixels(TCanvas& canvas, const TRect& dest, const TRect& clip, bool transparent)
{
    TBitmap& target = canvas.Target();
    const int sw = desc_.Width, sh = desc_.Height;
    const int dw = dest.Width(), dh = dest.Height();
    const int x0 = std::max({dest.Left, clip.Left, 0}), x1 = std::min({dest.Right, clip.Right, target.Width()});
    const int y0 = std::max({dest.Top, clip.Top, 0}), y1 = std::min({dest.Bottom, clip.Bottom, target.Height()});
    if (x0 >= x1 || y0 >= y1)
        return;
    NeedPixels();
    // The cached palette is used first, then the colour map; only when the frame has neither does
    // the owning image give its palette.
    HPALETTE palette = palette_;
    if (!palette && colorMap_->Count() == 0) {
        TGIFImage* image = Image();
        if (!image)
            RaiseGIFError(sNoColorTable);
        palette = image->GetPalette();
    }
    const std::array<DWORD, 256> colours = ColourWords(palette, palette ? nullptr : colorMap_.get());
    // The pixels of the transparent index leave the target as it is, as the mask they would
    // make does; a frame that never uses that index has no mask and is drawn opaque.
    const BYTE key = FillIndex();
    // Masked only when transparency is asked for, the frame is transparent and its key index
    // occurs somewhere in its pixels. This matches when BuildMask would make a mask, so both paths
    // choose the same pixels.
    const bool masked = transparent && transparent_ && std::memchr(data_.data(), key, data_.size()) != nullptr;
    const std::vector<int> columns = SourcePositions(x0, x1, dest.Left, dw, sw, masked);
    const std::vector<int> rows = SourcePositions(y0, y1, dest.Top, dh, sh, masked);
    // DrawScaled sends only 24- and 32-bit targets here, so this is 3 or 4; with 4, the fourth
    // byte is set to zero.
    const int bytes = target.BitsPerPixel() / 8;
    canvas.Lock();
    for (int y = y0; y < y1; ++y) {
        const BYTE* in = data_.data() + std::size_t(rows[std::size_t(y - y0)]) * std::size_t(sw);
        BYTE* out = target.ScanLine(y) + std::ptrdiff_t(x0) * bytes;
        for (std::size_t i = 0; i < columns.size(); ++i, out += bytes) {
            const BYTE index = in[columns[i]];
            if (masked && index == key)
                continue;
            const DWORD colour = colours[index];
            out[0] = BYTE(colour);
            out[1] = BYTE(colour >> 8);
            out[2] = BYTE(colour >> 16);
            if (bytes == 4)
                out[3] = 0;
        }
    }
    canvas.Unlock();
}

// ---- the image as a bitmap -------------------------------------------------------------------

TBitmap* TGIFImage::GetBitmap()
{
    // Returns the cached bitmap, or null when there is no frame.
    if (bitmap_ || images_->GetCount() == 0)
        return bitmap_.get();
    TGIFSubImage* first = images_->GetImage(0);
    // A first frame covering the whole image is copied from its own bitmap, after the budget
    // check. Otherwise a 24-bit bitmap of the image's size is filled and the first frame is drawn
    // onto it at its bounds, transparent when goTransparent is set.
    if (first->Left() == 0 && first->Top() == 0 && first->Width() == GetWidth() && first->Height() == GetHeight()) {
        const TBitmap& frame = first->GetBitmap();
        budget_.Check(frame.BitsSize());
        SetCachedBitmap(std::make_unique<TBitmap>(frame));
    } else {
        // Counted from before it is made, so that drawing the first frame sees it.
        const TGIFBudgetClaim claim(&budget_, BitmapBytes(GetWidth(), GetHeight(), 24));
        auto bitmap = std::make_unique<TBitmap>(GetWidth(), GetHeight(), pf24bit);
        bitmap->SetPalette(CopyPalette(GetPalette()));
        bitmap->Canvas().FillRect(Rect(0, 0, GetWidth(), GetHeight()));
        first->Draw(bitmap->Canvas(), first->GetBoundsRect(), drawOptions_.Contains(goTransparent), false);
        SetCachedBitmap(std::move(bitmap));
    }
    return bitmap_.get();
}

void TGIFImage::SetCachedBitmap(std::unique_ptr<TBitmap> bitmap)
{
    bitmap_ = std::move(bitmap);
    // Only the change in size is charged. A cache of 3000 bytes replaced by one of 5000 holds 2000
    // more; clearing it gives back all 5000.
    const std::int64_t held = bitmap_ ? std::int64_t(bitmap_->BitsSize()) : 0;
    budget_.Hold(held - bitmapCharged_);
    bitmapCharged_ = held;
}

void TGIFImage::AssignTo(TPersistent& dest) const
{
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // An image with no frames clears the target bitmap.
        if (TBitmap* own = const_cast<TGIFImage*>(this)->GetBitmap())
            bitmap->Assign(*own);
        else
            bitmap->Clear();
        return;
    }
    TGraphic::AssignTo(dest);
}

void TGIFImage::Assign(const TPersistent& source)
{
    if (&source == this)
        return;
    // A failure part-way still ends the progress stage, at 0, and the error is passed on. Changed
    // is called only once the copy is complete.
    if (const auto* other = dynamic_cast<const TGIFImage*>(&source)) {
        const std::string& text = LoadGIFString(sProgressCopying);
        Progress(psStarting, 0, false, TRect{}, text);
        try {
            Clear();
            // A copy of an image read from a file is held to the same bound.
            budget_.SetLimit(other->budget_.Limit());
            header_->Assign(*other->header_);
            const int count = other->images_->GetCount();
            for (int i = 0; i < count; ++i) {
                // The new frame stays in a unique_ptr until the list takes it, so a frame whose
                // Assign throws is freed.
                auto frame = std::make_unique<TGIFSubImage>(this);
                frame->Assign(*other->images_->GetImage(i));
                images_->Add(frame.release());
                // With no frames the loop never runs, so the division never sees a count of zero.
                Progress(psRunning, BYTE((i + 1) * 100 / count), false, TRect{}, text);
            }
        } catch (...) {
            Progress(psEnding, 0, false, TRect{}, text);
            throw;
        }
        Progress(psEnding, 100, false, TRect{}, text);
        Changed();
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(&source)) {
        Clear();
        // Any other graphic replaces the whole content and is added as the new frame; Add takes a
        // non-const pointer, hence the cast.
        Add(const_cast<TGraphic*>(graphic));
        return;
    }
    TGraphic::Assign(source);
}

void TGIFImage::Assign(const TPicture& picture)
{
    // A picture holding no graphic clears the image.
    if (picture.Graphic())
        Assign(*picture.Graphic());
    else
        Clear();
}

int TGIFImage::Add(const TPicture& picture)
{
    // A picture holding no graphic cannot be added, and raises an unsupported-class error.
    if (!picture.Graphic())
        RaiseGIFError(sUnsupportedClass);
    return Add(picture.Graphic());
}
