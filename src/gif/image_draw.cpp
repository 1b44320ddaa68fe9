// Drawing the picture and managing its painters.
#include <chrono>
#include <set>
#include <thread>

#include "gif/gif_image.h"
#include "gif/painter.h"
#include "platform/blit.h"
#include "platform/canvas.h"
#include "platform/dib.h"

namespace {

// Copies the whole bitmap into rect on the canvas's target. In tile mode it repeats at its own
// size and is clipped at the right and bottom edges; otherwise it is stretched to fill rect. With
// a bitmap 40 wide and a rect 100 wide, tiles start at offsets 0, 40 and 80, and the last is 20
// wide.
void DrawWholeBitmap(TCanvas& canvas, const TRect& rect, const TBitmap& bitmap, bool tile)
{
    TBitmap& target = canvas.Target();
    const int w = bitmap.Width(), h = bitmap.Height();
    // An empty bitmap or rect returns before the canvas is locked, so no Unlock is owed.
    if (w <= 0 || h <= 0 || rect.IsEmpty())
        return;
    canvas.Lock();
    if (tile) {
        for (int y = rect.Top; y < rect.Bottom; y += h)
            for (int x = rect.Left; x < rect.Right; x += w)
                BitBlt(target, x, y, std::min(w, rect.Right - x), std::min(h, rect.Bottom - y), bitmap, 0, 0, SRCCOPY);
    } else {
        StretchBlt(target, rect.Left, rect.Top, rect.Width(), rect.Height(), bitmap, 0, 0, w, h, SRCCOPY);
    }
    canvas.Unlock();
}

} // namespace

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) const
{
    // The picture slot is const; drawing keeps the image's caches and painter up to date.
    auto* self = const_cast<TGIFImage*>(this);
    // drawing_ makes a nested Draw of the same image, made while this one runs, return at once.
    if (self->drawing_ || GetEmpty())
        return;
    // Clears drawing_ on every way out of Draw, including a throw from the budget check or a
    // painter.
    struct TDrawingFlag {
        bool& Flag;
        explicit TDrawingFlag(bool& flag) : Flag(flag) { Flag = true; }
        ~TDrawingFlag() { Flag = false; }
    } flag(self->drawing_);

    const TGIFDrawOptions options = drawOptions_;
    const bool transparent = options.Contains(goTransparent);
    const bool tile = options.Contains(goTile);
    // A single frame, or animation switched off, is drawn straight onto the canvas with no painter
    // and no cached bitmap.
    if (images_->GetCount() == 1 || !options.Contains(goAnimate)) {
        images_->GetImage(0)->Draw(canvas, rect, transparent, tile);
        return;
    }
    const bool direct = options.Contains(goDirectDraw);
    // Once an off-screen bitmap is cached, a later Draw only copies it out, because the painter
    // draws into that bitmap.
    if (!direct && bitmap_) {
        DrawWholeBitmap(canvas, rect, *bitmap_, tile);
        return;
    }
    {
        TGIFPainterLock lock(painters_);
        // A painter already drawing onto this canvas and rect is left running. The lock keeps
        // drawPainter_ from changing during the test.
        if (drawPainter_ && &drawPainter_->Canvas() == &canvas && drawPainter_->Rect() == rect)
            return;
    }
    // An earlier draw painter is stopped and waited for before a new one is made.
    self->StopDraw();

    TCanvas* target = &canvas;
    TRect area = rect;
    if (!direct) {
        // The 24-bit bitmap's size, DIBBytesPerRow times height in 64 bits, is checked against the
        // budget before allocation, so an oversized image raises an error instead.
        self->budget_.Check(std::uint64_t(DIBBytesPerRow(GetWidth(), 24)) * std::uint64_t(GetHeight()));
        auto bitmap = std::make_unique<TBitmap>(GetWidth(), GetHeight(), pf24bit);
        bitmap->SetPalette(CopyPalette(self->GetPalette()));
        // The bitmap is filled, then given the canvas's current pixels under rect scaled to the
        // image's size. These pixels serve as the background the painter draws frames on.
        bitmap->Canvas().FillRect(Rect(0, 0, GetWidth(), GetHeight()));
        StretchBlt(*bitmap, 0, 0, GetWidth(), GetHeight(), canvas.Target(), rect.Left, rect.Top, rect.Width(),
                   rect.Height(), SRCCOPY);
        self->SetCachedBitmap(std::move(bitmap));
        // From here the painter works on the bitmap at the image's own size; rect matters again
        // only when the bitmap is copied out.
        target = &self->bitmap_->Canvas();
        area = Rect(0, 0, GetWidth(), GetHeight());
    }
    TGIFPainter* painter = self->InternalPaint(&self->drawPainter_, *target, area, options);
    if (painter) {
        painter->Start();
        if (!direct) {
            // The canvas gets the first frame now; later frames arrive as changes of the image.
            for (;;) {
                TGIFScheduler* scheduler = nullptr;
                {
                    TGIFPainterLock lock(painters_);
                    if (drawPainter_ != painter || painter->Painted())
                        break;
                    scheduler = &painter->scheduler_;
                }
                scheduler->ProcessPending();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    }
    if (!direct && bitmap_)
        DrawWholeBitmap(canvas, rect, *bitmap_, tile);
}

// Returns zero where Draw would draw a frame directly, and otherwise the cached 24-bit bitmap
// (none with goDirectDraw) plus the painter's buffers.
std::uint64_t TGIFImage::AnimationBytes() const
{
    const TGIFDrawOptions options = drawOptions_;
    if (GetEmpty() || images_->GetCount() == 1 || !options.Contains(goAnimate))
        return 0;
    const std::uint64_t bitmap =
        options.Contains(goDirectDraw) ? 0 : std::uint64_t(DIBBytesPerRow(GetWidth(), 24)) * std::uint64_t(GetHeight());
    return bitmap + TGIFPainter::BufferBytes(*this, options);
}

TGIFPainter* TGIFImage::InternalPaint(TGIFPainter** painterVar, TCanvas& canvas, const TRect& rect,
                                      TGIFDrawOptions options)
{
    // Returns null for an empty image or rect, as it also does after a synchronous paint.
    if (GetEmpty() || rect.IsEmpty())
        return nullptr;
    ReapPainters();
    auto* painter = new TGIFPainter(this, canvas, rect, options, painterVar);
    // notifyImage_ is set only for a painter drawing into the image's own cached bitmap.
    painter->notifyImage_ = bitmap_ && &canvas == &bitmap_->Canvas();
    // The handlers are copied now, so later changes to the image's handlers do not reach this
    // painter.
    painter->OnStartPaint = OnStartPaint;
    painter->OnPaint = OnPaint;
    painter->OnAfterPaint = OnAfterPaint;
    painter->OnLoop = OnLoop;
    painter->OnEndPaint = OnEndPaint;
    {
        // The painter is listed and stored in *painterVar before it runs, so stop and pause calls
        // made meanwhile reach it.
        TGIFPainterLock lock(painters_);
        painters_.Items().push_back(painter);
        if (painterVar)
            *painterVar = painter;
    }
    // Without goAsync the painter runs to its end in this thread. Its terminate handler then runs
    // and it is deleted; on a throw this also happens before the rethrow.
    if (!options.Contains(goAsync)) {
        try {
            painter->Execute();
        } catch (...) {
            painter->DoOnTerminate();
            delete painter;
            throw;
        }
        painter->DoOnTerminate();
        delete painter;
        return nullptr;
    }
    // The thread starts only after the painter is listed; the list keeps it until ReapPainters
    // deletes it.
    painter->thread_ = std::thread(&TGIFPainter::ThreadMain, painter);
    return painter;
}

TGIFPainter* TGIFImage::Paint(TCanvas& canvas, const TRect& rect, TGIFDrawOptions options)
{
    // No painterVar is passed, so this painter never becomes drawPainter_ and StopDraw leaves it
    // alone.
    return InternalPaint(nullptr, canvas, rect, options);
}

void TGIFImage::ReapPainters()
{
    std::vector<TGIFPainter*> finished;
    {
        TGIFPainterLock lock(painters_);
        // The finished list is swapped out under the lock, and the painters are deleted after the
        // lock is released, so the lock is not held while threads are joined.
        finished.swap(painters_.Finished());
    }
    for (TGIFPainter* painter : finished)
        delete painter; // joins its thread, which has nothing left to do
}

void TGIFImage::WaitForPainters(bool onlyDrawPainter)
{
    // Stopping from inside a painter's own drawing step (an event handler, say) cannot wait
    // for that painter: it is blocked until the step returns, and ends right after.
    TGIFPainter* const inStep = TGIFPainter::CurrentStepPainter();
    // Each round collects the schedulers of the listed async painters, runs their pending steps
    // and sleeps 200 microseconds. The loop ends only when ended painters have left the list.
    for (;;) {
        std::set<TGIFScheduler*> schedulers;
        {
            TGIFPainterLock lock(painters_);
            // A painter without goAsync runs in this very thread, further up the stack: it
            // ends by itself once it sees it was stopped.
            if (onlyDrawPainter) {
                if (drawPainter_ && drawPainter_->async_ && drawPainter_ != inStep)
                    schedulers.insert(&drawPainter_->scheduler_);
            } else {
                for (TGIFPainter* painter : painters_.Items())
                    if (painter->async_ && painter != inStep)
                        schedulers.insert(&painter->scheduler_);
            }
        }
        if (schedulers.empty())
            break;
        // A painter may be blocked handing us a drawing step; it must get through to end.
        for (TGIFScheduler* scheduler : schedulers)
            scheduler->ProcessPending();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ReapPainters();
}

void TGIFImage::PaintStop()
{
    {
        TGIFPainterLock lock(painters_);
        for (TGIFPainter* painter : painters_.Items())
            painter->Stop();
    }
    WaitForPainters(false);
    // The cached bitmap is dropped too, so the next animated Draw builds a new one.
    FreeBitmap();
}

void TGIFImage::StopDraw()
{
    {
        TGIFPainterLock lock(painters_);
        if (drawPainter_)
            drawPainter_->Stop();
    }
    // Only the draw painter is stopped; other painters and the cached bitmap are kept.
    WaitForPainters(true);
}

void TGIFImage::PaintStart()
{
    // Start, pause, resume and restart forward to every listed painter under the lock, so the list
    // cannot change mid-loop.
    TGIFPainterLock lock(painters_);
    for (TGIFPainter* painter : painters_.Items())
        painter->Start();
}

void TGIFImage::PaintPause()
{
    TGIFPainterLock lock(painters_);
    for (TGIFPainter* painter : painters_.Items())
        painter->Suspend();
}

void TGIFImage::PaintResume()
{
    TGIFPainterLock lock(painters_);
    for (TGIFPainter* painter : painters_.Items())
        painter->Resume();
}

void TGIFImage::PaintRestart()
{
    TGIFPainterLock lock(painters_);
    for (TGIFPainter* painter : painters_.Items())
        painter->Restart();
}
