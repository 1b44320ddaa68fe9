// The animation painter: timing, loops, disposal buffers, and the GUI-thread hand-off.
#include "gif/painter.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/blit.h"
#include "platform/canvas.h"
#include "platform/dib.h"

// ---- events, clocks, schedulers --------------------------------------------------------------

void TGIFEvent::Set()
{
    {
        // The flag is raised under the lock, but the notify comes after the lock is released, so
        // woken waiters do not block at once on a mutex that is still held.
        std::lock_guard<std::mutex> guard(mutex_);
        set_ = true;
    }
    // Every waiter wakes, but only the first to take the lock sees set_ true and clears it. The
    // rest find it false and go back to waiting, which is what makes the event auto-reset.
    cv_.notify_all();
}

void TGIFEvent::Reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

bool TGIFEvent::WaitFor(std::int64_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A negative ms waits with no end. Any other value waits at most that long, and the predicate
    // is checked again at timeout.
    if (ms < 0)
        cv_.wait(lock, [this] { return set_; });
    else
        cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return set_; });
    // Reading and clearing under the same lock means a Set is consumed by exactly one WaitFor or
    // TryConsume.
    const bool was = set_;
    set_ = false;
    return was;
}

bool TGIFEvent::TryConsume()
{
    std::lock_guard<std::mutex> guard(mutex_);
    const bool was = set_;
    set_ = false;
    return was;
}

TGIFClock::~TGIFClock() = default;

std::int64_t TGIFSteadyClock::NowMs()
{
    using namespace std::chrono;
    // The steady clock is monotonic, so changes to the wall clock cannot stretch or shrink a
    // frame's wait.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool TGIFSteadyClock::Wait(TGIFEvent& event, std::int64_t ms) { return event.WaitFor(ms); }

namespace {

// Guards gClock, which is not owned. A null pointer selects the built-in steady clock.
std::mutex gClockLock;
TGIFClock* gClock = nullptr;

// The painter whose drawing step this thread is running, if any.
thread_local TGIFPainter* tStepPainter = nullptr;

// How many passes a loop count without end stands for.
constexpr int Unlimited = INT_MAX;

} // namespace

TGIFClock& GIFClock()
{
    // The function-local static is built once, and the first call builds it thread-safely.
    static TGIFSteadyClock steady;
    std::lock_guard<std::mutex> guard(gClockLock);
    // The reference is returned after the lock is dropped. Painters bind it in their constructor,
    // so SetGIFClock affects only painters made afterwards.
    return gClock ? *gClock : steady;
}

void SetGIFClock(TGIFClock* clock)
{
    std::lock_guard<std::mutex> guard(gClockLock);
    gClock = clock;
}

// Non-null only while DoSynchronize runs a painter's step on this thread.
TGIFPainter* TGIFPainter::CurrentStepPainter() { return tStepPainter; }

// ---- construction ----------------------------------------------------------------------------

TGIFPainter::TGIFPainter(TGIFImage* image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options)
    : TGIFPainter(image, canvas, rect, options, nullptr)
{
}

// The clock and the scheduler are fixed here for the painter's whole life.
TGIFPainter::TGIFPainter(TGIFImage* image, TCanvas& canvas, const TRect& rect, TGIFDrawOptions options,
                         TGIFPainter** painterVar)
    : image_(image), canvas_(canvas), rect_(rect), drawOptions_(options.Bits()), clock_(GIFClock()),
      scheduler_(GIFScheduler())
{
    Init(painterVar);
}

TGIFPainter::~TGIFPainter()
{
    // Gives back the budget taken in Init. bufferBytes_ stays 0 when no buffers were made.
    image_->MemoryBudget().Hold(-bufferBytes_);
    if (thread_.joinable()) {
        // Joining its own thread from inside that thread would fail with a deadlock error, so a
        // painter destroyed on its own thread detaches instead.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void TGIFPainter::Init(TGIFPainter** painterVar)
{
    painterVar_ = painterVar;
    const TGIFDrawOptions options = DrawOptions();
    async_ = options.Contains(goAsync);
    // An asynchronous painter starts parked in WaitWhileSuspended until Start or Resume. A
    // synchronous one runs at once.
    suspended_ = async_;
    animationSpeed_ = image_->AnimationSpeed();
    // Only an animating asynchronous painter with several frames waits on event_ between frames.
    // For such a painter, SetAnimationSpeed can wake that wait instead of restarting.
    hasEvent_ = async_ && options.Contains(goAnimate) && image_->Images().GetCount() > 1;

    if (image_->DrawBackgroundColor != clNone)
        backgroundColor_ = image_->DrawBackgroundColor;
    else if (image_->GetColorMap().Count() == 0)
        backgroundColor_ = clWindow;
    else
        backgroundColor_ = image_->GetBackgroundColor();
    // Converted so that later fills use a plain RGB value.
    backgroundColor_ = ColorToRGB(backgroundColor_);

    const TBufferUse use = BuffersOf(*image_, options);
    const int width = image_->GetWidth();
    const int height = image_->GetHeight();
    // With no frame asking for background or previous disposal, and no goClearOnLoop, no buffer is
    // made and DoPaint draws straight to the target.
    if (width <= 0 || height <= 0 || !(use.Background || use.Previous))
        return;
    // A saved copy of the target is needed only when cleared areas must show what lay behind a
    // transparent image.
    const bool saveBackground = use.Background && options.Contains(goTransparent);
    const std::int64_t bytes = std::int64_t(BufferBytes(*image_, options));
    // Checked before anything is allocated. The bytes are held only after every bitmap exists, so
    // a throw from make_unique leaves nothing held, even though the destructor does not run.
    image_->MemoryBudget().Check(std::uint64_t(bytes));
    TBitmap& target = canvas_.Target();
    if (saveBackground) {
        background_ = std::make_unique<TBitmap>(width, height, pf24bit);
        // Captures the target rectangle, scaled down to the image's logical size.
        StretchBlt(*background_, 0, 0, width, height, target, rect_.Left, rect_.Top, rect_.Width(), rect_.Height(),
                   SRCCOPY);
    }
    buffer_ = std::make_unique<TBitmap>(width, height, pf24bit);
    buffer_->Canvas().Brush().Color = backgroundColor_;
    buffer_->Canvas().FillRect(::Rect(0, 0, width, height));
    // The composite starts as the target's current picture at logical size.
    StretchBlt(*buffer_, 0, 0, width, height, target, rect_.Left, rect_.Top, rect_.Width(), rect_.Height(), SRCCOPY);
    secondBuffer_ = std::make_unique<TBitmap>(width, height, pf24bit);
    secondBuffer_->Canvas().Brush().Color = backgroundColor_;
    secondBuffer_->Canvas().FillRect(::Rect(0, 0, width, height));
    image_->MemoryBudget().Hold(bytes);
    bufferBytes_ = bytes;
}

TGIFPainter::TBufferUse TGIFPainter::BuffersOf(const TGIFImage& image, TGIFDrawOptions options)
{
    TBufferUse use;
    // goClearOnLoop wipes the composite at frame 0, so it needs a background source just as
    // dmBackground does.
    use.Background = options.Contains(goClearOnLoop);
    for (int i = 0; i < image.Images().GetCount(); ++i)
        if (const TGIFGraphicControlExtension* gce = image.Images().GetImage(i)->GraphicControlExtension()) {
            // Frames without a graphic control extension add nothing here.
            use.Background = use.Background || gce->GetDisposal() == dmBackground;
            use.Previous = use.Previous || gce->GetDisposal() == dmPrevious;
        }
    return use;
}

std::uint64_t TGIFPainter::BufferBytes(const TGIFImage& image, TGIFDrawOptions options)
{
    const TBufferUse use = BuffersOf(image, options);
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    if (width <= 0 || height <= 0 || !(use.Background || use.Previous))
        return 0;
    // The buffers are of the image's logical screen, which the file sets: the composite and
    // the second buffer, and the saved background when the target shows through.
    const bool saveBackground = use.Background && options.Contains(goTransparent);
    // Each bitmap costs one DIB row times the height. For example, if the row of width 100 takes
    // 300 bytes and the height is 50, each bitmap is 15000 bytes, so the total is 45000 with the
    // saved background and 30000 without it.
    return std::uint64_t(DIBBytesPerRow(width, 24)) * std::uint64_t(height) * (saveBackground ? 3 : 2);
}

// ---- control ---------------------------------------------------------------------------------

void TGIFPainter::Start() { Resume(); }

void TGIFPainter::Stop()
{
    // Set before waking the painter, so its loop sees the flag when it wakes. A synchronous
    // painter sees it between its 100 ms wait slices.
    terminated_ = true;
    if (async_) {
        // Wakes a frame wait, and Resume releases a suspended painter so it can leave.
        event_.Set();
        Resume();
    }
}

void TGIFPainter::Restart()
{
    restart_ = true;
    if (async_) {
        event_.Set();
        Resume();
    }
}

void TGIFPainter::Suspend()
{
    // A synchronous painter has no thread of its own to park.
    if (!async_)
        return;
    std::lock_guard<std::mutex> guard(stateMutex_);
    // Takes effect at the next WaitWhileSuspended, that is, before the next frame is drawn.
    suspended_ = true;
}

void TGIFPainter::Resume()
{
    {
        std::lock_guard<std::mutex> guard(stateMutex_);
        suspended_ = false;
    }
    stateCv_.notify_all();
}

void TGIFPainter::SetAnimationSpeed(int value)
{
    // Clamped to 0..1000. When the old value equals the new one, nothing is woken or restarted.
    value = std::clamp(value, 0, 1000);
    if (animationSpeed_.exchange(value) == value)
        return;
    // Waking the current wait makes the pending frame draw now, and the next wait uses the new
    // speed. Painters without that event restart the animation instead.
    if (hasEvent_)
        event_.Set();
    else
        restart_ = true;
}

void TGIFPainter::SetActiveImage(int value)
{
    // An out-of-range index is ignored.
    if (value < 0 || value >= image_->Images().GetCount())
        return;
    activeImage_ = value;
    // Tells Execute not to step past the chosen frame.
    activeChanged_ = true;
}

bool TGIFPainter::WaitWhileSuspended()
{
    std::unique_lock<std::mutex> lock(stateMutex_);
    // Including terminated_ lets Stop release a suspended painter.
    stateCv_.wait(lock, [this] { return !suspended_ || terminated_; });
    return !terminated_;
}

// ---- the loop --------------------------------------------------------------------------------

void TGIFPainter::ThreadMain()
{
    try {
        // A painter stopped while still suspended never runs Execute.
        if (WaitWhileSuspended())
            Execute();
    } catch (...) {
        // A failing frame ends this animation; the image and the program go on.
        terminated_ = true;
    }
    // Runs on every exit path, exceptions included.
    DoOnTerminate();
}

void TGIFPainter::DoOnTerminate()
{
    TGIFPainterLock lock(image_->Painters());
    // The caller's pointer is cleared only while it still names this painter. It may already point
    // to a newer one.
    if (painterVar_ && *painterVar_ == this)
        *painterVar_ = nullptr;
    auto& items = image_->Painters().Items();
    items.erase(std::remove(items.begin(), items.end(), this), items.end());
    // Asynchronous painters are handed to the Finished list rather than freed here.
    if (async_)
        image_->Painters().Finished().push_back(this);
    terminated_ = true;
}

void TGIFPainter::Fire(const TGIFPaintEvent& event)
{
    // Empty handlers are skipped. Asynchronous painters run handlers on the GUI thread.
    if (event)
        DoSynchronize([this, &event] { event(*this); });
}

void TGIFPainter::DoSynchronize(const std::function<void()>& call)
{
    if (terminated_)
        return;
    if (async_)
        scheduler_.RunOnGUIThread([this, &call] {
            // Checked again on the GUI thread, since Stop may have come while the call was queued.
            if (terminated_)
                return;
            // The outer value is saved and restored, also before a rethrow, so nested steps and
            // failing ones never leave the thread-local pointing at this painter.
            TGIFPainter* const outer = tStepPainter;
            tStepPainter = this;
            try {
                call();
            } catch (...) {
                tStepPainter = outer;
                throw;
            }
            tStepPainter = outer;
        });
    else
        call();
}

void TGIFPainter::WaitDelay(int delay)
{
    const std::int64_t now = clock_.NowMs();
    // The time the last frame took beyond its wait is taken off this one, so that every frame
    // comes at its own time after the one before however long drawing it took: taking off
    // half of it made each frame of a 40 ms animation last 40 ms and half a drawing.
    const std::int64_t correction = haveLast_ ? now - lastStart_ - lastWait_ : 0;
    const int speed = animationSpeed_;
    bool endless = false;
    std::int64_t wait = 0;
    // At speed 0, an asynchronous painter waits until its event is set. A synchronous one waits
    // the maximum delay instead.
    if (speed < 1) {
        if (async_)
            endless = true;
        else
            wait = std::int64_t(GIFMaximumDelay) * GIFDelayExp;
    } else {
        wait = (std::int64_t(delay) * GIFDelayExp - correction) * 100 / speed;
    }
    // A drawing that overran its frame time gives a wait of zero, not a negative one.
    wait = std::max<std::int64_t>(wait, 0);
    lastStart_ = now;
    lastWait_ = wait;
    haveLast_ = true;
    if (async_) {
        // After an early wake-up, the next frame takes no correction from this cut-short wait.
        if (clock_.Wait(event_, endless ? -1 : wait))
            haveLast_ = false;
        return;
    }
    std::int64_t remaining = wait;
    // Waits in slices of at most 100 ms, so 250 ms becomes 100, 100 and 50. Between slices,
    // pending scheduler work runs on the caller's thread and Stop or Restart is noticed.
    while (remaining > 0 && !terminated_ && !restart_) {
        const std::int64_t slice = std::min<std::int64_t>(remaining, 100);
        if (clock_.Wait(event_, slice)) {
            haveLast_ = false;
            break;
        }
        remaining -= slice;
        scheduler_.ProcessPending();
    }
}

void TGIFPainter::Execute()
{
    // Our canvases always draw into a live bitmap, so goValidateCanvas has nothing to check.
    do {
        // Each start, first or after Restart, resets the frame, the loop state and the timing.
        restart_ = false;
        activeImage_ = 0;
        int loopCount = 1;
        int loopStart = 0;
        bool loopSeen = false;
        haveLast_ = false;
        oldDisposal_ = dmNone;
        Fire(OnStartPaint);
        // An asynchronous painter draws its first frame without waiting. A synchronous one waits
        // one delay unit first.
        int delay = async_ ? 0 : 1;
        bool more = true;
        while (more && !terminated_ && !restart_) {
            // Every pass begins at the frame holding the loop extension, or at 0 when none was
            // seen.
            activeImage_ = loopStart;
            while (!terminated_ && !restart_) {
                if (!WaitWhileSuspended())
                    break;
                // Read once, since SetActiveImage may change it from another thread.
                const int index = activeImage_;
                if (index < 0 || index >= image_->Images().GetCount())
                    break;
                TGIFSubImage* frame = image_->Images().GetImage(index);
                if (frame->Empty())
                    break;
                // The wait before a frame uses the delay of the frame before it.
                WaitDelay(delay);
                if (terminated_ || restart_)
                    break;
                const TGIFDrawOptions options = DrawOptions();
                // Frames without a graphic control extension keep this disposal.
                disposal_ = dmNoDisposal;
                for (int e = 0; e < frame->Extensions().GetCount(); ++e) {
                    const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(frame->Extensions().GetExtension(e));
                    // Honoured once per start: coming back to this frame must not wind the
                    // count up again, or a finite loop would never run out.
                    if (!loop || loopSeen)
                        continue;
                    loopSeen = true;
                    loopStart = index;
                    if (loop->Loops == 0)
                        loopCount = async_ ? Unlimited : 0;
                    else if (async_ && options.Contains(goLoopContinously))
                        loopCount = Unlimited;
                    else
                        loopCount = loop->Loops;
                }
                const TGIFGraphicControlExtension* gce = frame->GraphicControlExtension();
                if (gce)
                    disposal_ = gce->GetDisposal();
                activeChanged_ = false;
                DoSynchronize([this] { DoPaint(); });
                // DoPaintFrame compares against it when the next frame uses dmPrevious.
                oldDisposal_ = disposal_;
                // A zero delay takes the default, then the minimum applies. Synchronous painters
                // are also capped at the maximum.
                delay = (gce && gce->GetDelay() != 0) ? gce->GetDelay() : GIFDefaultDelay;
                delay = std::max(delay, GIFMinimumDelay);
                if (!async_)
                    delay = std::min(delay, GIFMaximumDelay);
                Fire(OnAfterPaint);
                // Without goAnimate, only the first frame is drawn.
                if (!DrawOptions().Contains(goAnimate))
                    break;
                // A frame chosen by SetActiveImage is drawn next in place of the following one.
                if (!activeChanged_.exchange(false))
                    ++activeImage_;
            }
            if (terminated_ || restart_)
                break;
            // Unlimited never counts down. For example, Loops 3 runs passes that leave 2, 1 and 0,
            // so three passes in all.
            if (loopCount > 0 && loopCount != Unlimited)
                --loopCount;
            Fire(OnLoop);
            const TGIFDrawOptions options = DrawOptions();
            more = options.Contains(goAnimate) && options.Contains(goLoop) &&
                   (loopCount > 0 || options.Contains(goLoopContinously));
        }
    } while (restart_ && !terminated_);
    // -1 means that no frame is active.
    activeImage_ = -1;
    Fire(OnEndPaint);
}

// ---- painting (GUI thread) -------------------------------------------------------------------

TRect TGIFPainter::MapToTarget(const TRect& frame) const
{
    const int width = image_->GetWidth();
    const int height = image_->GetHeight();
    // A logical screen with no size cannot be scaled, so the frame fills the whole target.
    if (width <= 0 || height <= 0)
        return rect_;
    // For example, with width 100 and a rectangle 200 wide at Left 10, x 25 maps to 60. The 64-bit
    // product keeps large sizes from overflowing.
    const auto mapX = [&](int x) { return rect_.Left + int(std::int64_t(x) * rect_.Width() / width); };
    const auto mapY = [&](int y) { return rect_.Top + int(std::int64_t(y) * rect_.Height() / height); };
    return TRect{mapX(frame.Left), mapY(frame.Top), mapX(frame.Right), mapY(frame.Bottom)};
}

void TGIFPainter::DoPaint()
{
    const int index = activeImage_;
    // The index may have been moved out of range since Execute checked it.
    if (index < 0 || index >= image_->Images().GetCount())
        return;
    if (buffer_)
        DoPaintFrame();
    else
        DoDirectPaint();
    painted_ = true;
    // For the image's own painter, every drawn frame is reported as a change of the image.
    if (notifyImage_)
        image_->Changed();
    if (OnPaint)
        OnPaint(*this);
}

void TGIFPainter::DoDirectPaint()
{
    TGIFSubImage* frame = image_->Images().GetImage(activeImage_);
    const TGIFDrawOptions options = DrawOptions();
    frame->Draw(canvas_, MapToTarget(frame->GetBoundsRect()), options.Contains(goTransparent),
                options.Contains(goTile));
}

void TGIFPainter::RestoreBackground(const TRect& area)
{
    // Clipped to the buffer. An area outside it does nothing.
    const int x0 = std::max(area.Left, 0), y0 = std::max(area.Top, 0);
    const int x1 = std::min(area.Right, buffer_->Width()), y1 = std::min(area.Bottom, buffer_->Height());
    if (x0 >= x1 || y0 >= y1)
        return;
    // When transparent, the saved target shows through. Otherwise the area is filled with the
    // background colour.
    if (background_) {
        BitBlt(*buffer_, x0, y0, x1 - x0, y1 - y0, *background_, x0, y0, SRCCOPY);
        return;
    }
    buffer_->Canvas().Brush().Color = backgroundColor_;
    buffer_->Canvas().FillRect(TRect{x0, y0, x1, y1});
}

void TGIFPainter::DoPaintFrame()
{
    TGIFSubImage* frame = image_->Images().GetImage(activeImage_);
    const TGIFDrawOptions options = DrawOptions();
    const bool transparent = options.Contains(goTransparent);
    const bool tile = options.Contains(goTile);
    const int width = buffer_->Width();
    const int height = buffer_->Height();
    // Each pass starts with a clean composite when goClearOnLoop is set.
    if (options.Contains(goClearOnLoop) && activeImage_ == 0)
        RestoreBackground(::Rect(0, 0, width, height));

    TBitmap* surface = buffer_.get();
    // A frame with dmPrevious must not stay in the composite after it is shown.
    if (disposal_ == dmPrevious) {
        if (oldDisposal_ == dmNone || oldDisposal_ == dmNoDisposal) {
            // The target shows the composite already; this frame goes on top of it and the
            // composite keeps the picture from before it.
            frame->Draw(canvas_, MapToTarget(frame->GetBoundsRect()), transparent, tile);
            return;
        }
        // The frame is drawn on a copy, so buffer_ keeps the picture that should return after this
        // frame.
        BitBlt(*secondBuffer_, 0, 0, width, height, *buffer_, 0, 0, SRCCOPY);
        surface = secondBuffer_.get();
    }
    // Drawn at logical coordinates. The whole surface is then stretched onto the target.
    frame->Draw(surface->Canvas(), frame->GetBoundsRect(), transparent, tile);
    // The lock is held around the blit onto the canvas's bitmap.
    canvas_.Lock();
    StretchBlt(canvas_.Target(), rect_.Left, rect_.Top, rect_.Width(), rect_.Height(), *surface, 0, 0, width, height,
               SRCCOPY);
    canvas_.Unlock();
    // Cleared only after showing, so the next frame is drawn over the restored area.
    if (disposal_ == dmBackground)
        RestoreBackground(frame->GetBoundsRect());
}
