// Drawing frames and whole images onto canvases.
#include <gtest/gtest.h>

#include <string>

#include "gif/gifimage.h"
#include "gif_test_util.h"
#include "platform/canvas.h"

namespace {

// Grey is the fill of every target canvas and differs from the three frame colours and from White,
// so a pixel a draw left alone can be told from one it painted.
constexpr TColor Red = RGB(255, 0, 0);
constexpr TColor Green = RGB(0, 255, 0);
constexpr TColor Blue = RGB(0, 0, 255);
constexpr TColor Grey = RGB(90, 90, 90);
constexpr TColor White = RGB(255, 255, 255);

// Red, green, blue; index 2 transparent when asked.
TGIFSubImage* AddRgbFrame(TGIFImage& image, int w, int h, const std::vector<BYTE>& pixels, int left, int top,
                          bool transparent)
{
    TGIFSubImage* frame = giftest::AddFrame(image, w, h, pixels, left, top);
    // Added in this order, so pixel value 0 is Red, 1 is Green and 2 is Blue.
    frame->ColorMap().Add(Red);
    frame->ColorMap().Add(Green);
    frame->ColorMap().Add(Blue);
    if (transparent) {
        // Transparency comes from a graphic control extension on the frame, here naming index 2
        // (Blue) as the transparent colour.
        auto* gce = new TGIFGraphicControlExtension(frame);
        frame->Extensions().Add(gce);
        gce->SetTransparentColorIndex(2);
        gce->SetTransparent(true);
    }
    return frame;
}

// Fills the whole bitmap, so any Grey pixel left after a draw was not touched by it.
TBitmap GreyCanvas(int w, int h, TPixelFormat format = pf24bit)
{
    TBitmap bitmap(w, h, format);
    bitmap.Canvas().Brush().Color = Grey;
    bitmap.Canvas().FillRect(Rect(0, 0, w, h));
    return bitmap;
}

// Reads one row left to right, so whole rows compare in one EXPECT_EQ and a mismatch prints every
// pixel.
std::vector<TColor> Row(const TBitmap& bitmap, int y)
{
    std::vector<TColor> row;
    for (int x = 0; x < bitmap.Width(); ++x)
        row.push_back(bitmap.GetPixel(x, y));
    return row;
}

} // namespace

TEST(GifDraw, SmallFirstFrameSitsOnWhiteAtItsPosition)
{
    TGIFImage image;
    // Dithering is taken out of the draw options so each drawn pixel is expected to be exactly its
    // map colour.
    image.SetDrawOptions(image.DrawOptions() - TGIFDrawOptions{goDither});
    image.SetWidth(5);
    image.SetHeight(3);
    // A 2 x 2 frame at (2, 1) with pixels {0, 1, 1, 0} gives Red, Green at x 2 and 3 of row 1 and
    // Green, Red on row 2; every pixel outside it is expected White.
    AddRgbFrame(image, 2, 2, {0, 1, 1, 0}, 2, 1, false);
    TBitmap* bitmap = image.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 5);
    ASSERT_EQ(bitmap->Height(), 3);
    EXPECT_EQ(Row(*bitmap, 0), (std::vector<TColor>{White, White, White, White, White}));
    EXPECT_EQ(Row(*bitmap, 1), (std::vector<TColor>{White, White, Red, Green, White}));
    EXPECT_EQ(Row(*bitmap, 2), (std::vector<TColor>{White, White, Green, Red, White}));

    // With no frames there is nothing to draw, and GetBitmap gives null.
    TGIFImage empty;
    EXPECT_EQ(empty.GetBitmap(), nullptr);
}

TEST(GifDraw, FrameDrawKeepsTheCanvasUnderTransparentPixels)
{
    TGIFImage image;
    image.SetDrawOptions(image.DrawOptions() - TGIFDrawOptions{goDither});
    // Pixels {0, 2} are Red and then Blue, the transparent index.
    TGIFSubImage* frame = AddRgbFrame(image, 2, 1, {0, 2}, 0, 0, true);
    struct TCase {
        const char* Name;
        bool Transparent;
        bool Tile;
        std::vector<TColor> Expected;
    };
    // Rect(1, 0, 5, 1) is four wide, so stretching doubles each pixel (Red, Red, Blue, Blue at x 1
    // to 4) and the mask turns the Blues back to Grey; tiling repeats the two pixels at their own
    // size, and x 5 lies outside the rectangle.
    const TCase cases[] = {
        {"stretched through the mask", true, false, {Grey, Red, Red, Grey, Grey, Grey}},
        {"stretched, opaque", false, false, {Grey, Red, Red, Blue, Blue, Grey}},
        {"tiled and cut at the edge", true, true, {Grey, Red, Grey, Red, Grey, Grey}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap target = GreyCanvas(6, 1);
        frame->StretchDraw(target.Canvas(), Rect(1, 0, 5, 1), c.Transparent, c.Tile);
        EXPECT_EQ(Row(target, 0), c.Expected);
    }
}

// A frame is drawn as the bitmap made from it would draw, at its own size or stretched, through
// its transparent colour or not, with its own colours or the image's, on 24- and 32-bit
// targets; but no bitmap or mask of the frame stays once it is drawn, so that an animation
// shown over and over holds each frame's pixels and nothing more.
TEST(GifDraw, AFrameDrawsAsItsBitmapWouldAndKeepsNoneOfIt)
{
    TGIFImage image;
    // The image's map orders the colours differently from the local frame's, so one index gives
    // different colours in the two frames.
    image.GetColorMap().Add(Blue);
    image.GetColorMap().Add(Red);
    image.GetColorMap().Add(Green);
    TGIFSubImage* local = AddRgbFrame(image, 3, 2, {0, 1, 2, 2, 1, 0}, 0, 0, true);
    // This frame has no colour map or extension of its own, so it takes the image's colours and
    // has no transparency.
    TGIFSubImage* global = giftest::AddFrame(image, 3, 2, {2, 2, 1, 0, 1, 2});
    struct TCase {
        const char* Name;
        TPixelFormat Format;
        TRect Dest;
        bool Transparent;
        bool Tile;
        bool Dither;
    };
    const TCase cases[] = {
        {"own size, partly outside", pf24bit, Rect(5, 4, 8, 6), false, false, false},
        {"stretched by odd steps", pf24bit, Rect(0, 0, 7, 5), false, false, false},
        {"shrunk", pf32bit, Rect(1, 1, 3, 2), false, false, false},
        {"stretched through the mask", pf24bit, Rect(1, 0, 6, 5), true, false, false},
        {"tiled through the mask", pf32bit, Rect(0, 0, 7, 5), true, true, false},
        {"dithered for a palette screen", pf24bit, Rect(0, 0, 7, 5), true, false, true},
    };
    for (const TCase& c : cases)
        for (TGIFSubImage* frame : {local, global}) {
            SCOPED_TRACE(std::string(c.Name) + (frame == local ? ", own colours" : ", the image's colours"));
            image.SetDrawOptions(c.Dither ? TGIFDrawOptions{goDither} : TGIFDrawOptions{});
            TBitmap drawn = GreyCanvas(7, 5, c.Format);
            frame->StretchDraw(drawn.Canvas(), c.Dest, c.Transparent, c.Tile);
            // Drawing alone must leave neither a cached bitmap nor a cached mask on the frame.
            EXPECT_EQ(frame->CachedBitmap(), nullptr);
            EXPECT_EQ(frame->CachedMask(), nullptr);

            // Building the bitmap first makes the second draw go through it, which gives the
            // expected result; FreeBitmap then drops it so the next case starts without one.
            frame->GetBitmap();
            TBitmap expected = GreyCanvas(7, 5, c.Format);
            frame->StretchDraw(expected.Canvas(), c.Dest, c.Transparent, c.Tile);
            frame->FreeBitmap();
            for (int y = 0; y < 5; ++y)
                EXPECT_EQ(Row(drawn, y), Row(expected, y)) << "row " << y;
        }
}

TEST(GifDraw, StillImageDrawsItsFirstFrameOnly)
{
    TGIFImage image;
    // Without goAnimate the image is drawn as a still picture.
    image.SetDrawOptions(TGIFDrawOptions{goTransparent});
    // The first frame is Green and then transparent Blue; the second frame's Red never appears in
    // the expected rows.
    AddRgbFrame(image, 2, 1, {1, 2}, 0, 0, true);
    AddRgbFrame(image, 2, 1, {0, 0}, 0, 0, false);
    TBitmap target = GreyCanvas(4, 2);
    image.Draw(target.Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(Row(target, 0), (std::vector<TColor>{Green, Green, Grey, Grey}));
    EXPECT_EQ(Row(target, 1), (std::vector<TColor>{Green, Green, Grey, Grey}));
    // A still draw is expected to leave no painter behind.
    EXPECT_EQ(image.Painters().Count(), 0);

    TGIFImage empty;
    // Drawing an image with no frames only has to return; the target is not checked afterward.
    empty.Draw(target.Canvas(), Rect(0, 0, 4, 2));
}
