/*
 * Tests the save-frame command and the per-format savers of the output form against the files they
 * write. The fixture paints an 8 x 6 frame, shows it, and turns every format's options dialog off.
 * Save then plays a user typing into the fake file dialog before ActionSaveFrame runs. The tests
 * check that the extension or filter picks the format and that options dialogs appear by their
 * flags. They check the written bytes of PNG, BMP, GIF and JPEG files, often read back and
 * compared with ExpectFrame, and they check errors and a full disk. The cursor and preview must be
 * restored, earlier files left alone, and the project's modified state unchanged.
 */
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QGuiApplication>

#include <cstring>
#include <filesystem>

#include "avi_test_util.h"
#include "editing/gifoptions.h"
#include "gif/gifimage.h"
#include "output/bmpoptions.h"
#include "output/jpgoptions.h"
#include "output/pngoptions.h"
#include "gif_test_util.h"
#include "output_fixture.h"
#include "platform/clipboard.h"
#include "png/pngimage.h"
#include "support/error_of.h"
#include "support/file_size_limit.h"

#ifdef KELVO_HAVE_GIFLIB
#include <gif_lib.h>
#endif

using namespace kelvo::test;

namespace {

// Gives at most the first n bytes, fewer when the file is shorter.
std::string Head(const std::filesystem::path& file, std::size_t n)
{
    const auto bytes = ReadBytes(file);
    return std::string(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(n, bytes.size())));
}

// One PNG chunk without its length and CRC fields: the four-letter type and the payload.
struct TPngChunk {
    std::string Type;
    std::vector<std::uint8_t> Data;
};

// Splits a PNG into chunks without checking CRCs, for tests that look at chunk order and fields.
std::vector<TPngChunk> PngChunks(const std::vector<std::uint8_t>& bytes)
{
    std::vector<TPngChunk> chunks;
    // Skips the 8-byte PNG signature.
    std::size_t at = 8;
    // Each chunk takes 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the
    // CRC; e.g. an IHDR of 13 data bytes moves at on by 25.
    while (at + 12 <= bytes.size()) {
        // The length is big-endian, highest byte first.
        const std::size_t length = std::size_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        // A chunk that claims more bytes than remain ends the walk instead of reading past the
        // end.
        if (at + 12 + length > bytes.size())
            break;
        TPngChunk chunk;
        chunk.Type.assign(bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 8));
        chunk.Data.assign(bytes.begin() + std::ptrdiff_t(at + 8), bytes.begin() + std::ptrdiff_t(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

} // namespace

// A shown frame of 8 x 6: black on the left, white on the right, the top two rows of the
// right half red.
class SaveFrame : public TOutputTest {
protected:
    // Saving should go straight to writing, so every format's options dialog is turned off here
    // and turned on only by the tests that want it.
    void SetUp() override
    {
        TOutputTest::SetUp();
        TOutputForm& form = Form();
        form.ShowBmpOptions = form.ShowGifOptions = form.ShowJpegOptions = form.ShowPngOptions = false;
        AddFrame(clWhite, 100);
        // White first, then black over the left half and red over the top two rows of the right
        // half, giving the pixels ExpectFrame samples.
        TCanvas& canvas = form.FrameBitmaps[0]->Canvas();
        canvas.Brush().Color = clBlack;
        canvas.FillRect(TRect{0, 0, 4, 6});
        canvas.Brush().Color = clRed;
        canvas.FillRect(TRect{4, 0, 8, 2});
        // The frame is selected and shown so PreviewBitmap holds it; the savers write that, as the
        // preview checks below rely on.
        form.SelectFrame(0);
        form.ShowFrame(0);
        form.UpdateFrameActions(true);
    }

    // Types the name into the frame dialog and saves, as the user would.
    void Save(const std::filesystem::path& typed)
    {
        // The answer is queued before the action runs, since the action opens the save dialog
        // itself.
        dialogs_.Next().Type(typed.string()).ChooseTyped();
        Form().FindAction("ActionSaveFrame")->trigger();
    }

    // Samples one pixel of each colour region, plus the red one only when withRed is set, so 1-bit
    // output, which cannot hold red, can be checked too.
    static void ExpectFrame(const TBitmap& bitmap, bool withRed = true)
    {
        ASSERT_EQ(bitmap.Width(), 8);
        ASSERT_EQ(bitmap.Height(), 6);
        EXPECT_EQ(bitmap.Canvas().Pixels(0, 0), clBlack);
        EXPECT_EQ(bitmap.Canvas().Pixels(3, 5), clBlack);
        EXPECT_EQ(bitmap.Canvas().Pixels(7, 5), clWhite);
        if (withRed) {
            EXPECT_EQ(bitmap.Canvas().Pixels(5, 1), clRed);
        }
    }
};

TEST_F(SaveFrame, TheExtensionPicksTheFormatAndTheProjectStaysAsItWas)
{
    struct TCase {
        const char* Typed;
        const char* Written;  // the file that appears
        const char* Head;     // its first bytes; nothing written when empty
    };
    // A bare name gets .bmp, the first filter's format; an unknown extension such as .txt is
    // written in no format.
    const TCase cases[] = {
        {"a.JPEG", "a.JPEG", "\xFF\xD8\xFF"},
        {"b.jpg", "b.jpg", "\xFF\xD8\xFF"},
        {"c.Png", "c.Png", "\x89PNG"},
        {"d.gif", "d.gif", "GIF89a"},
        {"e.BMP", "e.BMP", "BM"},
        {"f", "f.bmp", "BM"},
        {"g.txt", "g.txt", ""},
    };
    // Every case runs once with the project unmodified and once modified, so a save that set or
    // cleared either flag would show up.
    for (const bool modified : {false, true}) {
        Form().SetProjectModified(modified);
        Form().OptionsChanged = modified;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Typed);
            const auto file = temp_ / c.Written;
            // Removed first, so the second pass sees a new write rather than the first pass's
            // file.
            std::filesystem::remove(file);
            Save(temp_ / c.Typed);
            EXPECT_EQ(Form().OutputFileName, c.Written);
            if (*c.Head)
                EXPECT_EQ(Head(file, std::strlen(c.Head)), c.Head);
            else
                EXPECT_FALSE(std::filesystem::exists(file));
            EXPECT_EQ(Form().ProjectModified(), modified);
            EXPECT_EQ(Form().OptionsChanged, modified);
        }
    }
    ASSERT_FALSE(dialogs_.Shown.empty());
    EXPECT_EQ(dialogs_.Shown.back().Title, "Сохранить кадр");
    EXPECT_EQ(dialogs_.Shown.back().Filter, "Bitmaps(*.bmp)|*.bmp|GIF Image(*.gif)|*.gif|JPEG Image(*.jpg)|*.jpg|"
                                            "Portable Network Graphics(*.png)|*.png");
    EXPECT_TRUE(boxes_.Asked.empty());

    dialogs_.Cancel();
    Form().FindAction("ActionSaveFrame")->trigger();
    // The six files are a.JPEG, b.jpg, c.Png, d.gif, e.BMP and f.bmp; g.txt made none and the
    // cancelled dialog adds none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.Path()), {}), 6);
}

TEST_F(SaveFrame, OptionsDialogShowsByItsFlagAndOnlyOkSaves)
{
    TOutputForm& form = Form();
    form.ShowBmpOptions = form.ShowGifOptions = form.ShowJpegOptions = form.ShowPngOptions = true;
    struct TCase {
        const char* Name;
        const char* Dialog;
    };
    // Each extension opens its own options dialog class, given by name.
    const TCase cases[] = {{"a.bmp", "TBMPForm"}, {"b.jpg", "TJPGForm"}, {"c.png", "TPNGForm"}, {"d.gif", "TGifOptionForm"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string caption;
        QWidget* owner = nullptr;
        // The dialog is rejected after its title and parent are taken, so nothing may be written.
        desktop_.ModalDialogs.Answers.push_back([&](QDialog& dialog) {
            caption = dialog.windowTitle().toStdString();
            owner = dialog.parentWidget();
            dialog.reject();
        });
        Save(temp_ / c.Name);
        ASSERT_FALSE(desktop_.ModalDialogs.Shown.empty());
        EXPECT_EQ(desktop_.ModalDialogs.Shown.back().ClassName, c.Dialog);
        // The dialog's title is the chosen file's name.
        EXPECT_EQ(caption, c.Name);
        EXPECT_EQ(owner, &form) << "it opens over the window";
        EXPECT_FALSE(std::filesystem::exists(temp_ / c.Name));
    }

    // What the dialog's OK stores is what the file gets.
    desktop_.ModalDialogs.Answer<TBMPForm>([](TBMPForm& dialog) {
        // Item 0 is the 1-bit depth.
        dialog.RadioGroup1->SetItemIndex(0); // 1 bit
        dialog.Button1->click();
    });
    Save(temp_ / "a.bmp");
    // Offset 28 of a BMP is the bits-per-pixel field of the info header, little-endian.
    EXPECT_EQ(Le16(&ReadBytes(temp_ / "a.bmp").at(28)), 1);
    desktop_.ModalDialogs.Answer<TPNGForm>([](TPNGForm& dialog) {
        dialog.CheckBox1->setChecked(true); // interlaced
        dialog.Button1->click();
    });
    Save(temp_ / "c.png");
    const auto png = ReadBytes(temp_ / "c.png");
    ASSERT_GT(png.size(), 28u);
    // Byte 28 is the interlace method in IHDR: 8 signature bytes, 8 of length and type, then 12
    // bytes of width, height, depth, colour type, compression and filter.
    EXPECT_EQ(png[28], 1);
    desktop_.ModalDialogs.Answer<TGifOptionForm>([](TGifOptionForm& dialog) {
        dialog.WorkOptions.GIFTransparent = true;
        dialog.WorkOptions.TransparentColor = clRed;
        dialog.Button1->click();
    });
    Save(temp_ / "d.gif");
    // The frame's GIF options go to the single-frame settings, not to per-frame options.
    EXPECT_FALSE(form.GifOptionsForFrames);
    EXPECT_TRUE(form.GifSaveTransparent);
    const auto images = WalkGif(ReadBytes(temp_ / "d.gif"));
    ASSERT_EQ(images.size(), 1u);
    ASSERT_EQ(images[0].Extensions.size(), 1u);
    // 0xF9 is the graphic control extension, which carries the transparent index.
    EXPECT_EQ(images[0].Extensions[0].Label, 0xF9);
    EXPECT_FALSE(form.ProjectModified());
}

TEST_F(SaveFrame, TypedNameFollowsTheFilterInBothSaveDialogs)
{
    // The frame dialog: the name gets the filter's extension and is saved in that format.
    dialogs_.Next().Type((temp_ / "name").string()).SwitchToFilter(2).ChooseTyped();
    // Filter 2 is GIF, so the bare name is saved as name.gif while the remembered text keeps what
    // was typed.
    Form().FindAction("ActionSaveFrame")->trigger();
    EXPECT_EQ(Head(temp_ / "name.gif", 6), "GIF89a");
    EXPECT_EQ(Form().FrameDialogFileText, (temp_ / "name").string());

    // Filters are counted from 1 in the order of the filter string: bmp, gif, jpg, png.
    dialogs_.Next().Type("a.jpeg").SwitchToFilter(1).SwitchToFilter(4).Cancel();
    Form().FindAction("ActionSaveFrame")->trigger();
    // The shown name takes the last filter's extension even over a typed .jpeg.
    EXPECT_EQ(dialogs_.Shown.back().TypedName, "a.png");
    EXPECT_EQ(Form().FrameDialogFileText, "a.bmp");

    // An empty field stays empty, and the text of an earlier showing is forgotten.
    dialogs_.Next().Type("").SwitchToFilter(2).Cancel();
    Form().FindAction("ActionSaveFrame")->trigger();
    EXPECT_EQ(dialogs_.Shown.back().TypedName, "");
    EXPECT_EQ(Form().FrameDialogFileText, "");

    // The output dialog: AVI for its first filter, GIF for any other.
    Form().OutputDialogFileText = "stale";
    dialogs_.Next().Type("x.gif").SwitchToFilter(1).Cancel();
    // Execute answers false on cancel, as with any file dialog, and the stale text is replaced by
    // what was typed.
    EXPECT_FALSE(Form().SaveDialog1->Execute());
    EXPECT_EQ(dialogs_.Shown.back().TypedName, "x.avi");
    EXPECT_EQ(Form().OutputDialogFileText, "x.gif");
    dialogs_.Next().Type("x").SwitchToFilter(2).Cancel();
    EXPECT_FALSE(Form().SaveDialog1->Execute());
    EXPECT_EQ(dialogs_.Shown.back().TypedName, "x.gif");
}

// A name typed after the switch, without extension, is saved in the format of the filter
// chosen, through that format's options dialog.
TEST_F(SaveFrame, ABareNameTypedAfterTheSwitchTakesTheChosenFiltersFormat)
{
    // Both dialogs are enabled so the one that shows proves which format was chosen; AnswerOk
    // accepts it.
    Form().ShowPngOptions = Form().ShowBmpOptions = true;
    desktop_.ModalDialogs.AnswerOk();
    dialogs_.Next().SwitchToFilter(4).Type((temp_ / "shot").string()).ChooseTyped();
    Form().FindAction("ActionSaveFrame")->trigger();
    ASSERT_EQ(desktop_.ModalDialogs.Shown.size(), 1u);
    EXPECT_EQ(desktop_.ModalDialogs.Shown[0].ClassName, "TPNGForm");
    EXPECT_EQ(Head(temp_ / "shot.png", 4), "\x89PNG");
    EXPECT_FALSE(std::filesystem::exists(temp_ / "shot.bmp"));

    // The create dialog alike: an AVI project's dialog switched to its GIF filter.
    Form().ProjectType = 0;
    // An AVI project's create dialog, whose first filter is AVI; choosing filter 2 must still give
    // a GIF.
    Form().ShowProjectType(true);
    Form().ShowAniGifOptions = false;
    dialogs_.Next().SwitchToFilter(2).Type((temp_ / "anim").string()).ChooseTyped();
    Form().FindAction("ActionCreate")->trigger();
    EXPECT_EQ(Head(temp_ / "anim.gif", 6), "GIF89a");
    EXPECT_FALSE(std::filesystem::exists(temp_ / "anim.avi"));

    // A new project's create dialog has no default extension of its own; the filter still names it.
    Form().SaveDialog1->DefaultExt.clear();
    dialogs_.Next().SwitchToFilter(2).Type((temp_ / "new").string()).ChooseTyped();
    Form().FindAction("ActionCreate")->trigger();
    EXPECT_EQ(Head(temp_ / "new.gif", 6), "GIF89a");
}

TEST_F(SaveFrame, PngNamesItsTransparentColourAndFollowsInterlaceAndLevel)
{
    struct TCase {
        bool Interlaced;
        int Level;
        TColor Transparent;
        std::uint8_t InterlaceByte;
        // zlib maps levels 0 and 1 to FLEVEL 0, 2 to 5 to 1, 6 to 2 and 7 to 9 to 3; so 9 gives 3,
        // 0 gives 0 and 5 gives 1.
        std::uint8_t ZlibLevelBits; // FLEVEL of the zlib header: 0 fastest .. 3 smallest
        // Each 8-bit channel is stored in two big-endian bytes, so white is 0, 255 three times.
        std::vector<std::uint8_t> Trns; // 16-bit red, green, blue
    };
    const TCase cases[] = {
        {false, 9, clWhite, 0, 3, {0, 255, 0, 255, 0, 255}}, // the window's defaults
        {true, 0, clRed, 1, 0, {0, 255, 0, 0, 0, 0}},
        {false, 0x105, clBlack, 0, 1, {0, 0, 0, 0, 0, 0}}, // only the low byte counts: 5
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(n);
        Form().PngInterlaced = c.Interlaced;
        Form().PngCompressionLevel = c.Level;
        Form().PngTransparentColor = c.Transparent;
        const auto file = temp_ / ("f" + std::to_string(n++) + ".png");
        Form().SaveFramePng(file.string());

        const auto chunks = PngChunks(ReadBytes(file));
        std::vector<std::string> types;
        // A run of IDAT chunks is kept as one entry, so the order checks see IDAT once.
        for (const auto& chunk : chunks)
            if (chunk.Type != "IDAT" || types.empty() || types.back() != "IDAT")
                types.push_back(chunk.Type);
        // Nothing else is asked for; the order is the one readers require.
        auto position = [&](const char* type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
        ASSERT_EQ(types.front(), "IHDR");
        EXPECT_LT(position("tRNS"), position("IDAT"));
        EXPECT_LT(position("IDAT"), position("IEND"));
        EXPECT_EQ(types.back(), "IEND");
        for (const auto& chunk : chunks) {
            if (chunk.Type == "IHDR") {
                // Colour type 2 is RGB without a palette or alpha.
                EXPECT_EQ(chunk.Data[9], 2) << "truecolour";
                EXPECT_EQ(chunk.Data[12], c.InterlaceByte);
            } else if (chunk.Type == "tRNS") {
                EXPECT_EQ(chunk.Data, c.Trns);
            }
        }
        const auto idat = std::find_if(chunks.begin(), chunks.end(), [](const auto& k) { return k.Type == "IDAT"; });
        ASSERT_NE(idat, chunks.end());
        // The second zlib header byte holds FLEVEL in its top two bits.
        EXPECT_EQ(idat->Data[1] >> 6, c.ZlibLevelBits);

        TPNGObject back;
        back.LoadFromFile(file.string());
        TBitmap pixels;
        pixels.Assign(back);
        // Transparency is turned off before the pixels are compared, so ExpectFrame reads plain
        // colours.
        pixels.SetTransparent(false);
        ExpectFrame(pixels);
    }
    // The external check runs only after every in-process check, and is skipped where the tool is
    // missing.
    if (!HaveTool("pngcheck"))
        GTEST_SKIP() << "pngcheck not available";
    int code = -1;
    // With -q pngcheck prints only problems; a zero exit code means every PNG in the folder
    // passed.
    const std::string report = RunCommand("pngcheck -q " + temp_.Path().string() + "/*.png 2>&1", &code);
    EXPECT_EQ(code, 0) << report;
}

TEST_F(SaveFrame, BmpIsWrittenAtTheChosenDepth)
{
    const std::pair<TPixelFormat, int> depths[] = {{pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},
                                                   {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32}};
    for (const auto& [format, bits] : depths) {
        SCOPED_TRACE(bits);
        Form().BmpPixelFormat = format;
        const auto file = temp_ / ("f" + std::to_string(bits) + ".bmp");
        Form().SaveFrameBmp(file.string());
        const auto bytes = ReadBytes(file);
        ASSERT_GT(bytes.size(), 30u);
        // Offset 28 is the bit count in the info header; e.g. pf4bit must write 4.
        EXPECT_EQ(Le16(&bytes[28]), bits);
        TBitmap back;
        back.LoadFromFile(file.string());
        // Two colours cannot hold the red, which the other depths keep.
        ExpectFrame(back, bits > 1);
    }
    // The shown frame itself is not converted.
    EXPECT_NE(Form().PreviewBitmap->PixelFormat(), pf1bit);
    ExpectFrame(*Form().PreviewBitmap);
}

TEST_F(SaveFrame, GifWithAndWithoutTransparency)
{
    for (const bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        Form().GifSaveTransparent = transparent;
        Form().GifSaveTransparentColor = clRed;
        const auto file = temp_ / (transparent ? "t.gif" : "o.gif");
        Form().SaveFrameGif(file.string());
        // The preview must not be left transparent by the transparent save.
        EXPECT_FALSE(Form().PreviewBitmap->Transparent());

        const auto images = WalkGif(ReadBytes(file));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].Width, 8);
        EXPECT_EQ(images[0].Height, 6);
        int controls = 0;
        for (const auto& extension : images[0].Extensions) {
            // 0xFF is the application extension that holds the loop count, which a single picture
            // does not need.
            EXPECT_NE(extension.Label, 0xFF) << "a single picture has no loop extension";
            if (extension.Label == 0xF9) {
                ++controls;
                ASSERT_EQ(extension.Data.size(), 4u);
                // Bit 0 of the packed field says the transparent index is in use; bytes 1 and 2
                // are the delay.
                EXPECT_EQ(extension.Data[0] & 1, 1) << "transparent index in use";
                EXPECT_EQ(Le16(&extension.Data[1]), 0) << "no delay";
            }
        }
        // Only the transparent save writes a graphic control extension.
        EXPECT_EQ(controls, transparent ? 1 : 0);
#ifdef KELVO_HAVE_GIFLIB
        int error = 0;
        GifFileType* gif = DGifOpenFileName(file.string().c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        GraphicsControlBlock gcb;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        // The transparent colour starts as none, so for the opaque file no pixel can match it.
        DGifSavedExtensionToGCB(gif, 0, &gcb);
        const SavedImage& image = gif->SavedImages[0];
        // A local colour map takes precedence over the global one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const int index = image.RasterBits[y * 8 + x];
                const bool red = x >= 4 && y < 2;
                // Exactly the red pixels use the transparent index, and only when transparency was
                // asked for.
                EXPECT_EQ(index == gcb.TransparentColor, transparent && red) << x << "," << y;
                if (index != gcb.TransparentColor) {
                    const GifColorType rgb = map->Colors[index];
                    // Packed as 0xRRGGBB: black on the left, red in the top-right rows, white
                    // elsewhere.
                    const int expected = x < 4 ? 0 : red ? 0xFF0000 : 0xFFFFFF;
                    EXPECT_EQ(rgb.Red << 16 | rgb.Green << 8 | rgb.Blue, expected) << x << "," << y;
                }
            }
        DGifCloseFile(gif, &error);
#endif
    }
}

// A colour the picture does not have leaves it opaque; it is no reason to refuse the save.
TEST_F(SaveFrame, GifTransparentColourMissingFromThePicture)
{
    Form().GifSaveTransparent = true;
    Form().GifSaveTransparentColor = clLime;
    // Each reduction is tried, so the missing colour is checked with and without a palette of its
    // own.
    for (const int reduction : {0, 6, 7}) { // none, the fixed palette, a quantized one
        SCOPED_TRACE(reduction);
        Form().GifSaveReduction = std::int8_t(reduction);
        const auto file = temp_ / "m.gif";
        // ErrorOf yields "(no error)" when the call throws nothing.
        EXPECT_EQ(ErrorOf([&] { Form().SaveFrameGif(file.string()); }), "(no error)");
        const auto images = WalkGif(ReadBytes(file));
        ASSERT_EQ(images.size(), 1u);
        for (const auto& extension : images[0].Extensions)
            if (extension.Label == 0xF9) {
                // A graphic control extension may still be written, but its transparent flag must
                // be clear.
                EXPECT_EQ(extension.Data.at(0) & 1, 0) << "no transparent index";
            }
        TGIFImage back;
        back.LoadFromFile(file.string());
        TBitmap pixels;
        pixels.Assign(back);
        ExpectFrame(pixels);
    }
}

TEST_F(SaveFrame, JpegQualityDecidesTheSize)
{
    // Detail to lose: a 64 x 64 pattern.
    Form().PreviewBitmap = std::make_unique<TBitmap>(PatternFrame(64, 64, 3));
    for (const int quality : {10, 100}) {
        Form().JpegQuality = quality;
        Form().SaveFrameJpeg((temp_ / (std::to_string(quality) + ".jpg")).string());
    }
    // The smaller file at quality 10 shows the setting reaches the encoder.
    EXPECT_LT(std::filesystem::file_size(temp_ / "10.jpg"), std::filesystem::file_size(temp_ / "100.jpg"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SaveFrame, ErrorsReachTheCallerWithCursorAndPreviewRestored)
{
    // Transparency is on so the GIF saver's error path is checked with its transparent output.
    Form().GifSaveTransparent = true;
    const auto missing = temp_ / "no" / "such";
    using TSaver = void (TAVIForm::*)(const std::string&);
    for (const TSaver saver : {&TAVIForm::SaveFrameBmp, &TAVIForm::SaveFrameJpeg, &TAVIForm::SaveFramePng,
                               &TAVIForm::SaveFrameGif}) {
        // The folder does not exist, so each saver must fail and pass the error on to the caller.
        EXPECT_NE(ErrorOf([&] { (Form().*saver)((missing / "f").string()); }), "(no error)");
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(Form().PreviewBitmap->Transparent());
    }

    // The GIF library refuses the colour bits; an earlier file is left as it was.
    const auto file = temp_ / "old.gif";
    WriteBytes(file, {'o', 'l', 'd'});
    // 9 colour bits are refused by the GIF library before the file is written.
    Form().GifSaveReductionBits = 9;
    EXPECT_EQ(ErrorOf<GIFException>([&] { Form().SaveFrameGif(file.string()); }), "Invalid Bits Per Pixel value");
    EXPECT_FALSE(Form().PreviewBitmap->Transparent());
    // The earlier three bytes must survive the refused save.
    EXPECT_EQ(Head(file, 10), "old");
}

// A disk that fills while the picture is written: an earlier file is left byte for byte, a new
// one is not left at all, nor is the file written first, and the message names the file the
// user chose and the system's reason.
TEST_F(SaveFrame, AFullDiskKeepsTheEarlierFileAndSaysWhy)
{
    // Transparency is on so the GIF written under the limit follows the same path as in
    // GifWithAndWithoutTransparency.
    Form().GifSaveTransparent = true;
    using TSaver = void (TAVIForm::*)(const std::string&);
    const std::pair<const char*, TSaver> savers[] = {{".bmp", &TAVIForm::SaveFrameBmp},
                                                     {".gif", &TAVIForm::SaveFrameGif},
                                                     {".jpg", &TAVIForm::SaveFrameJpeg},
                                                     {".png", &TAVIForm::SaveFramePng}};
    const std::vector<std::uint8_t> old(100, 'o');
    for (const auto& [extension, saver] : savers) {
        SCOPED_TRACE(extension);
        const auto older = temp_ / (std::string("keep") + extension);
        WriteBytes(older, old);
        // A Cyrillic name checks that the message carries the chosen name unchanged.
        const auto fresh = temp_ / (std::string("кадр") + extension);
        for (const auto& target : {older, fresh}) {
            std::string error;
            {
                // The limit lasts only for this block, so the checks after it read files without a
                // cap.
                const TFileSizeLimit fullDisk(16);
                error = ErrorOf([&] { (Form().*saver)(target.string()); });
            }
            // The message names the file the user chose, not any file written first.
            EXPECT_EQ(error, "Stream write error in file \"" + target.string() + "\". File too large");
        }
        EXPECT_EQ(ReadBytes(older), old);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_FALSE(Form().PreviewBitmap->Transparent());
    }
    // keep.bmp, keep.gif, keep.jpg and keep.png, and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.Path()), {}), 4) << "only the earlier files";

    // With room again each is written whole over the earlier one.
    Form().GifSaveTransparent = false;
    for (const auto& [extension, saver] : savers) {
        const auto older = temp_ / (std::string("keep") + extension);
        (Form().*saver)(older.string());
        TPicture picture;
        picture.LoadFromFile(older.string());
        // JPEG is lossy, so its exact pixels are not compared, only its size.
        if (std::string(extension) == ".jpg") {
            EXPECT_EQ(picture.Width(), 8);
            EXPECT_EQ(picture.Height(), 6);
        } else {
            TBitmap bitmap;
            bitmap.Assign(*picture.Graphic());
            ExpectFrame(bitmap);
        }
    }
}

TEST_F(SaveFrame, CopyPutsTheShownFrameOnTheClipboard)
{
    // Not the system's clipboard, whatever the platform installed first.
    SetClipboard(&desktop_.Clipboard);
    Form().FindAction("ActionCopy")->trigger();
    TBitmap pasted;
    ASSERT_TRUE(desktop_.Clipboard.GetBitmap(pasted));
    // The pasted bitmap keeps the preview's pixel format.
    EXPECT_EQ(pasted.PixelFormat(), Form().PreviewBitmap->PixelFormat());
    ExpectFrame(pasted);
    EXPECT_FALSE(Form().ProjectModified());
}

