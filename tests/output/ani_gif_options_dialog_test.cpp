/*
 * Tests for the animated-GIF options dialog, with the window's GIF builder replaced by a lambda
 * that makes a small image from a list of colours and records each call. Every test shows a fresh
 * dialog over the fixture's window values, works its boxes and buttons, then checks what was
 * built, which values were written back, and which message boxes were asked. Building must go
 * through WriteGifAnimation, which drops the window's previous OutputGif before making a new one,
 * so the preview always points at the window's current image. The preview's timing and memory use
 * are checked with a stepped clock and a memory guard.
 */
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

#include <array>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "gif/gifimage.h"
#include "gif/painter.h"
#include "option_dialog_fixture.h"
#include "output/anigifoptions.h"
#include "output/gif_animation.h"
#include "platform/memory_guard.h"
#include "platform/qt/controls.h"
#include "support/memory_left.h"

namespace {

// Stands in for the window's builder: makes a small two-frame animation and remembers what it
// was asked for and which loop count the window held at that moment.
struct TBuild {
    // Kept in the order the builder receives its arguments, which is not the order of the dialog's
    // boxes.
    std::array<bool, 4> Options; // optimize, crop, merge, interlaced
    int LoopCount;
    bool PreviewShown; // the dialog still showed an image while this one was built
};

class TAniGifDialogTest : public TOptionDialogTest {
protected:
    // ResetWindow runs after the base setup so that every test starts from the same window values.
    void SetUp() override
    {
        TOptionDialogTest::SetUp();
        ResetWindow();
    }
    // OkReportsChangesOfTheFourOptionsOnly calls this again before each case, so one case's saved
    // options cannot leak into the next.
    void ResetWindow()
    {
        form_->OptionsChanged = false;
        form_->FrameWidth = 16;
        form_->FrameHeight = 12;
        form_->ShowAniGifOptions = true;
        form_->GifOptimize = true;
        form_->GifMerge = false;
        form_->GifCrop = false;
        form_->GifInterlaced = false;
        // A nonzero count opens the dialog with the endless box unchecked and the count spin box
        // enabled.
        form_->GifLoopCount = 5;
    }

    void Attach(TAniGIFForm& dialog)
    {
        dialog.WriteGifAnimation = [this, &dialog](bool optimize, bool crop, bool merge, bool interlaced) {
            // The loop count is read from the window at the moment of the build, which shows
            // whether OK stored the spin box value before building.
            Builds.push_back({{optimize, crop, merge, interlaced}, AVIForm->GifLoopCount,
                              dialog.Image1->Picture.Graphic() != nullptr});
            // This text is the one the failure tests expect to find in the message box.
            if (FailBuild)
                throw std::runtime_error("Invalid Bits Per Pixel value");
            // The old image is deleted before the new one is made, so the dialog must already have
            // let go of it; PreviewShown above records whether it did.
            delete AVIForm->OutputGif;
            AVIForm->OutputGif = nullptr;
            auto gif = std::make_unique<TGIFImage>();
            for (TColor colour : Colours) {
                TBitmap frame(16, 12, pf24bit);
                frame.Canvas().Brush().Color = colour;
                frame.Canvas().FillRect(TRect{0, 0, 16, 12});
                TGIFSubImage* image = gif->Images().GetImage(gif->Add(&frame));
                // With Delay at 0 no control extension is added, so the frames carry no delay of
                // their own.
                if (Delay > 0) {
                    auto* gce = new TGIFGraphicControlExtension(image);
                    image->Extensions().Add(gce);
                    gce->SetDelay(Delay);
                }
            }
            AVIForm->OutputGif = gif.release();
        };
    }

    // Yields null both when nothing is shown and when the shown graphic is not a GIF.
    TGIFImage* Preview(TAniGIFForm& dialog) { return dynamic_cast<TGIFImage*>(dialog.Image1->Picture.Graphic()); }

    std::vector<TBuild> Builds;
    bool FailBuild = false;
    std::vector<TColor> Colours{clRed, clBlue};
    WORD Delay = 0; // hundredths of a second; none without
};

// Time passes only while the painter waits and while a frame is drawn, which takes 6 ms; the
// clock notes when each frame comes.
class TDrawingClock : public TGIFClock {
public:
    std::int64_t NowMs() override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return now_;
    }
    // The gap between two recorded frames is the 6 ms of drawing plus the next wait, so a 40 ms
    // frame means the painter asked for 34 ms.
    bool Wait(TGIFEvent& event, std::int64_t ms) override
    {
        // A negative wait blocks on the event for real and records nothing.
        if (ms < 0)
            return event.WaitFor(-1);
        if (event.TryConsume())
            return true;
        std::lock_guard<std::mutex> guard(mutex_);
        now_ += ms;
        shown_.push_back(now_);
        now_ += 6;
        return false;
    }
    std::vector<std::int64_t> Shown()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return shown_;
    }

private:
    std::mutex mutex_;
    std::int64_t now_ = 1000;
    std::vector<std::int64_t> shown_;
};

TEST_F(TAniGifDialogTest, ShowsTheWindowsValuesAndAnimatesTheBuildItself)
{
    TAniGIFForm dialog;
    Attach(dialog);
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "frame.out");
    EXPECT_TRUE(dialog.CheckBox5->isChecked());
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CheckBox7->isChecked());
    EXPECT_TRUE(dialog.CSpinEdit1->isEnabled());
    EXPECT_EQ(dialog.CSpinEdit1->value(), 5);
    EXPECT_EQ(dialog.Image1->size(), QSize(16, 12));
    EXPECT_TRUE(dialog.Button2->isDefault());

    // Showing the dialog builds once for the preview, using the window's options: optimize on, the
    // rest off.
    ASSERT_EQ(Builds.size(), 1u);
    EXPECT_EQ(Builds[0].Options, (std::array<bool, 4>{true, false, false, false}));
    // The preview only reads: it shows the window's image rather than a copy of its pixels.
    TGIFImage* preview = Preview(dialog);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview, AVIForm->OutputGif);
    EXPECT_TRUE(dialog.Image1->Picture.SharesGraphic());
    EXPECT_EQ(preview->Images().GetCount(), 2);
    EXPECT_TRUE(preview->DrawOptions().Contains(goAnimate));
    EXPECT_TRUE(GIFImageDefaultDrawOptions.Contains(goAnimate));

    // Repainting the image box is what starts the draw painter; Cancel must stop it again.
    dialog.Image1->repaint();
    EXPECT_NE(preview->DrawPainter(), nullptr);
    dialog.Button1->click(); // Cancel
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(preview->DrawPainter(), nullptr);
    EXPECT_EQ(dialog.Image1->Picture.Graphic(), nullptr) << "the window's image is let go of";
    EXPECT_EQ(AVIForm->OutputGif, preview) << "and stays the window's";
    EXPECT_FALSE(preview->OnChange) << "with no event left pointing at the dialog";
    EXPECT_EQ(Builds.size(), 1u);
    EXPECT_EQ(form_->GifLoopCount, 5);
    EXPECT_TRUE(form_->GifOptimize);
}

TEST_F(TAniGifDialogTest, FiniteCountChangedAloneIsStoredButIsNoProjectChange)
{
    TAniGIFForm dialog;
    Attach(dialog);
    Show(dialog);
    // A finite count differs from the saved 5 but is not one of the four build options, so
    // OptionsChanged stays false.
    dialog.CSpinEdit1->setValue(3);
    dialog.Button2->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(form_->GifLoopCount, 3);
    EXPECT_FALSE(form_->OptionsChanged);
    // OK builds the image to be saved, with the count already in the window.
    ASSERT_EQ(Builds.size(), 2u);
    EXPECT_EQ(Builds[1].LoopCount, 3);
}

// The count can be set whenever the animation is not endless, for as long as the dialog is
// open, whichever way it was opened.
TEST_F(TAniGifDialogTest, TheCountFollowsTheEndlessBox)
{
    // A count of 0 opens with the endless box checked. The XOR below flips on each click: opened
    // at 0, click 1 unchecks it and click 3 leaves it unchecked.
    for (const int opened : {0, 5}) {
        SCOPED_TRACE(opened);
        form_->GifLoopCount = opened;
        TAniGIFForm dialog;
        Attach(dialog);
        Show(dialog);
        EXPECT_EQ(dialog.CheckBox7->isChecked(), opened == 0);
        EXPECT_EQ(dialog.CSpinEdit1->isEnabled(), opened != 0);
        for (int click = 1; click <= 3; ++click) {
            dialog.CheckBox7->click();
            const bool endless = (opened == 0) == (click % 2 == 0);
            ASSERT_EQ(dialog.CheckBox7->isChecked(), endless);
            EXPECT_EQ(dialog.CSpinEdit1->isEnabled(), !endless) << "click " << click;
        }
        // After three clicks a dialog opened at 0 is finite and takes 3; one opened at 5 is
        // endless and stores 0.
        if (opened == 0)
            dialog.CSpinEdit1->setValue(3);
        dialog.Button2->click();
        EXPECT_EQ(form_->GifLoopCount, opened == 0 ? 3 : 0);
    }
}

TEST_F(TAniGifDialogTest, OkReportsChangesOfTheFourOptionsOnly)
{
    struct TCase {
        const char* Name;
        QCheckBox* TAniGIFForm::*Box;
        bool Changed;
    };
    const TCase cases[] = {
        {"global table", &TAniGIFForm::CheckBox1, true},
        {"transparent areas", &TAniGIFForm::CheckBox2, true},
        {"unused colours", &TAniGIFForm::CheckBox3, true},
        {"interlaced", &TAniGIFForm::CheckBox6, true},
        {"show always", &TAniGIFForm::CheckBox5, false},
        {"endless", &TAniGIFForm::CheckBox7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetWindow();
        TAniGIFForm dialog;
        Attach(dialog);
        Show(dialog);
        (dialog.*c.Box)->toggle();
        dialog.Button2->click();
        EXPECT_EQ(form_->OptionsChanged, c.Changed);
        EXPECT_EQ(form_->GifOptimize, dialog.CheckBox1->isChecked());
        EXPECT_EQ(form_->GifMerge, dialog.CheckBox2->isChecked());
        EXPECT_EQ(form_->GifCrop, dialog.CheckBox3->isChecked());
        EXPECT_EQ(form_->GifInterlaced, dialog.CheckBox6->isChecked());
        EXPECT_EQ(form_->ShowAniGifOptions, dialog.CheckBox5->isChecked());
        // The final build takes the boxes: optimize, crop, merge, interlaced.
        EXPECT_EQ(Builds.back().Options,
                  (std::array<bool, 4>{dialog.CheckBox1->isChecked(), dialog.CheckBox3->isChecked(),
                                       dialog.CheckBox2->isChecked(), dialog.CheckBox6->isChecked()}));
        // Emptied so that the next case's records start afresh.
        Builds.clear();
    }
}

TEST_F(TAniGifDialogTest, OnlyTheGlobalTableBoxAndTheDefaultsRebuildThePreview)
{
    form_->GifLoopCount = 0;
    TAniGIFForm dialog;
    Attach(dialog);
    Show(dialog);
    // The merge and interlaced boxes change the saved options but do not rebuild the preview.
    dialog.CheckBox2->click();
    dialog.CheckBox6->click();
    EXPECT_EQ(Builds.size(), 1u);
    dialog.CheckBox1->click();
    ASSERT_EQ(Builds.size(), 2u);
    // Optimize is off after its click, crop is still off, and merge and interlaced are on from the
    // earlier clicks.
    EXPECT_EQ(Builds[1].Options, (std::array<bool, 4>{false, false, true, true}));

    dialog.CheckBox5->setChecked(false);
    // The defaults button turns all four build options off, checks the show-always and endless
    // boxes, sets the count to 1 and rebuilds.
    dialog.SpeedButton1->click();
    ASSERT_EQ(Builds.size(), 3u);
    EXPECT_EQ(Builds[2].Options, (std::array<bool, 4>{false, false, false, false}));
    EXPECT_TRUE(dialog.CheckBox5->isChecked());
    EXPECT_TRUE(dialog.CheckBox7->isChecked());
    EXPECT_EQ(dialog.CSpinEdit1->value(), 1);
    EXPECT_EQ(Preview(dialog), AVIForm->OutputGif);

    // Every build, OK's too, starts with the image shown let go of: two built images are
    // never held at once.
    dialog.Button2->click();
    ASSERT_EQ(Builds.size(), 4u);
    for (const TBuild& build : Builds)
        EXPECT_FALSE(build.PreviewShown);
}

// The window writes a frame of 40 ms as a delay of 4 hundredths, and the preview plays it for
// 40 ms, however long drawing it takes.
TEST_F(TAniGifDialogTest, ThePreviewPlaysEveryFrameForItsOwnTime)
{
    TDrawingClock clock;
    // The destructor puts the previous clock back even when an ASSERT ends the test early.
    struct TRestore {
        TGIFClock* Previous = &GIFClock();
        ~TRestore() { SetGIFClock(Previous); }
    } restore;
    SetGIFClock(&clock);
    Colours = {clRed, clBlue, clLime, clYellow, clAqua};
    Delay = GifDelayOf(40);
    TAniGIFForm dialog;
    Attach(dialog);
    Show(dialog);
    dialog.Image1->repaint();
    QElapsedTimer elapsed;
    elapsed.start();
    // Qt events are pumped until five frames are recorded, with a 10 s real-time limit so that a
    // stalled painter fails the test instead of hanging it.
    while (clock.Shown().size() < 5 && elapsed.elapsed() < 10000)
        QApplication::processEvents();
    const std::vector<std::int64_t> shown = clock.Shown();
    ASSERT_GE(shown.size(), 5u);
    // The first frame is skipped because it has no earlier frame to measure from.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_EQ(shown[i] - shown[i - 1], 40) << "frame " << i;
    dialog.Button1->click();
}

// Playing the preview makes the image's own bitmap of the whole picture and the box's copy of
// it, however many frames there are: the guard is asked for them before it starts, and where
// they do not fit the dialog says so and shows nothing.
TEST_F(TAniGifDialogTest, ThePreviewAsksTheGuardForWhatPlayingMakes)
{
    // Playing needs two bitmaps of the whole 16x12 24-bit picture, so 2 * picture is the amount to
    // allow.
    const std::uint64_t picture = BitmapMemoryBytes(16, 12, 24);
    TAniGIFForm dialog;
    Attach(dialog);
    {
        // One byte short of two pictures; the limit holds only inside this block.
        const kelvo::test::TMemoryLeft memory(std::int64_t(2 * picture) - 1);
        Show(dialog);
    }
    ASSERT_EQ(boxes_.Asked.size(), 1u);
    EXPECT_EQ(boxes_.Asked[0].Text, "Out of memory");
    EXPECT_EQ(dialog.Image1->Picture.Graphic(), nullptr);

    // Measured from here, so that only the rebuild and the play count against the amount let
    // through.
    const std::uint64_t before = MemoryLetThrough();
    {
        const kelvo::test::TMemoryLeft memory(std::int64_t(2 * picture));
        dialog.CheckBox1->click();
    }
    // Exactly two pictures get through, with no further allocation that depends on the frame
    // count.
    EXPECT_EQ(MemoryLetThrough() - before, 2 * picture);
    ASSERT_NE(Preview(dialog), nullptr);
    dialog.Image1->repaint();
    EXPECT_NE(Preview(dialog)->DrawPainter(), nullptr) << "and plays";
    // Only the earlier out-of-memory box was ever asked.
    EXPECT_EQ(boxes_.Asked.size(), 1u);
}

TEST_F(TAniGifDialogTest, FailedPreviewIsShownAndTheDialogStaysUp)
{
    FailBuild = true;
    TAniGIFForm dialog;
    Attach(dialog);
    Show(dialog);
    ASSERT_EQ(boxes_.Asked.size(), 1u);
    EXPECT_EQ(boxes_.Asked[0].Text, "Invalid Bits Per Pixel value");
    EXPECT_TRUE(dialog.isVisible());
    // The failed build leaves nothing in the image box, yet the dialog still takes clicks, and a
    // later click rebuilds it.
    EXPECT_EQ(dialog.Image1->Picture.Graphic(), nullptr);
    FailBuild = false;
    dialog.CheckBox1->click();
    EXPECT_NE(Preview(dialog), nullptr);
}

TEST_F(TAniGifDialogTest, FailedBuildAtOkKeepsTheDialogOpenAndPutsEverythingBack)
{
    TAniGIFForm dialog;
    Attach(dialog);
    Show(dialog);
    dialog.CheckBox2->setChecked(true);
    dialog.CheckBox5->setChecked(false);
    dialog.CSpinEdit1->setValue(9);
    FailBuild = true;
    dialog.Button2->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // never ended with OK
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes_.Asked.size(), 1u);
    EXPECT_EQ(boxes_.Asked[0].Text, "Invalid Bits Per Pixel value");
    // None of the edits reached the window: merge, show-always and the count of 9 all keep their
    // earlier values.
    EXPECT_FALSE(form_->OptionsChanged);
    EXPECT_FALSE(form_->GifMerge);
    EXPECT_TRUE(form_->ShowAniGifOptions);
    EXPECT_EQ(form_->GifLoopCount, 5);

    FailBuild = false;
    dialog.Button2->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The merge box changed, so the second, successful OK reports a change and stores the count.
    EXPECT_TRUE(form_->OptionsChanged);
    EXPECT_EQ(form_->GifLoopCount, 9);
}

TEST_F(TAniGifDialogTest, ShownModallyAFailedBuildNeverEndsWithOk)
{
    // The answer runs while the dialog is shown modally and makes OK's build throw.
    desktop_.ModalDialogs.Answer<TAniGIFForm>([this](TAniGIFForm& dialog) {
        FailBuild = true;
        dialog.Button2->click();
    });
    TAniGIFForm dialog;
    Attach(dialog);
    // Since OK never succeeded, the modal result is cancel and one error box was shown.
    EXPECT_EQ(ShowModal(dialog), mrCancel);
    EXPECT_EQ(boxes_.Asked.size(), 1u);
    EXPECT_FALSE(form_->OptionsChanged);
}

} // namespace
