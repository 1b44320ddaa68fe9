/*
 * Tests WriteAviMovie against each way a write can end. A table of cases builds one TAviMovie per
 * run: three 4 x 3 frames at a frame time of 40, with a setup that breaks one thing. Fake message
 * boxes are installed around the write. Each run then checks the prefix and caption of at most one
 * message, and what is left at the target: a movi list with so many entries, the old bytes, or no
 * file. A second test checks that the cannot-create message ends with the path it was given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "avi_test_util.h"
#include "output/avi_movie.h"
#include "output/avifunction.h"
#include "platform/qt/services.h"
#include "support/file_size_limit.h"
#include "support/paths.h"
#include "support/qt/fake_dialogs.h"

using namespace kelvo::test;

namespace {

// Its Choose answers false, as a user closing the compressor choice would; the cancelled case
// expects AVIERR_USERABORT and a movi list with no entries.
class TCancelChoice : public TAviSaveOptionsChooser {
public:
    bool Choose(void*, PAVISTREAM, AVICOMPRESSOPTIONS&) override { return false; }
};

// Frames in the movi list, -1 when there is no file.
int FramesIn(const std::string& file)
{
    // Whether a missing file reads as empty depends on ReadBytes; an empty result is counted as no
    // file.
    const auto bytes = ReadBytes(file);
    if (bytes.empty())
        return -1;
    TChunk avi;
    ParseRiff(bytes);
    // Children start at 12, past the RIFF tag, the size and the form type, so the top-level lists
    // such as movi are found.
    ParseChildren(bytes, avi, 12, bytes.size());
    const TChunk* movi = avi.Find("movi");
    // A file with a movi list that holds nothing gives 0, which the table tells apart from -1.
    return movi ? int(movi->Children.size()) : -1;
}

TEST(WriteAviMovie, EveryWayItEndsAndWhatItLeaves)
{
    // Every case shares this one frame by pointer, so it outlives the movies that point at it.
    const TBitmap frame = PatternFrame(4, 3, 0);
    TCancelChoice cancel;
    std::unique_ptr<TFileSizeLimit> fullDisk;
    struct TCase {
        const char* Name;
        std::function<void(TAviMovie&, const std::string&)> Setup;
        std::string Text, Caption; // no message when empty
        int Frames; // -1 no movie in the file, -2 the old file, -3 no file at all
    };
    const std::string title = ApplicationTitle();
    // Each Setup runs on a fresh movie and target before the message boxes are installed, so it
    // may write files of its own.
    const std::vector<TCase> cases = {
        {"written whole over an old file",
         [](TAviMovie&, const std::string& f) { WriteBytes(f, {'o', 'l', 'd'}); }, "", "", 3},
        {"target that cannot be deleted",
         [](TAviMovie& m, const std::string& f) {
             WriteBytes(f, {'o', 'l', 'd'});
             // Refusing the delete must leave the earlier three bytes as they were; -2 checks them
             // byte for byte.
             m.DeleteFile = [](const std::string&) { return false; };
         },
         "Выберите другое имя для сохраняемого файла.", "Ошибка", -2},
        {"no frame rate", [](TAviMovie& m, const std::string&) { m.AviFrameTime = 0; },
         "Невозможно создать файл: ", "Ошибка", -1},
        {"disk full before the first byte",
         [&](TAviMovie&, const std::string&) { fullDisk = std::make_unique<TFileSizeLimit>(16); },
         "Невозможно создать файл: ", "Ошибка", -3},
        {"empty project frame", [](TAviMovie& m, const std::string&) { m.FrameWidth = 0; },
         "Проблема с Bitmap.", "Ошибка", 0},
        {"cancelled compressor choice",
         [&](TAviMovie& m, const std::string&) {
             m.ShowCodecDialog = true;
             // The chooser is process-wide, so it is cleared after the write before any later case
             // runs.
             SetAviSaveOptionsChooser(&cancel);
         },
         "AVIERR_USERABORT", title, 0},
        {"missing WAV file",
         [](TAviMovie& m, const std::string&) {
             m.AddSound = true;
             m.WavFile = "/nonexistent/sound.wav";
         },
         "Проверьте полный путь к WAV файлу! WAV файл не найден.", title, 3},
        {"WAV file that is no WAV",
         [](TAviMovie& m, const std::string& f) {
             m.AddSound = true;
             m.WavFile = f + ".wav";
             WriteBytes(m.WavFile, std::vector<std::uint8_t>(100, 'x'));
         },
         "Corrupt file or unrecognized format. Try to select another codec.", title, 3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir dir;
        const std::string file = (dir / "out.avi").string();
        TAviMovie movie;
        movie.FrameWidth = 4;
        movie.FrameHeight = 3;
        movie.AviFrameTime = 40;
        // Origins is sized to match Frames, one per frame.
        movie.Frames = {&frame, &frame, &frame};
        movie.Origins.resize(3);
        c.Setup(movie, file);
        TFakeMessageBoxes boxes;
        SetMessageBoxes(&boxes);
        WriteAviMovie(movie, file);
        // The limit and the global hooks are released before the checks, so the reads below are
        // not capped, and an ASSERT that returns from the test leaves nothing installed.
        fullDisk.reset();
        SetMessageBoxes(nullptr);
        SetAviSaveOptionsChooser(nullptr);
        if (c.Text.empty()) {
            EXPECT_TRUE(boxes.Asked.empty());
        } else {
            ASSERT_EQ(boxes.Asked.size(), 1u);
            // rfind at position 0 is a prefix test, so messages such as the cannot-create one may
            // carry the file name after the expected text.
            EXPECT_EQ(boxes.Asked[0].Text.rfind(c.Text, 0), 0u) << boxes.Asked[0].Text;
            EXPECT_EQ(boxes.Asked[0].Caption, c.Caption);
        }
        if (c.Frames == -2)
            EXPECT_EQ(ReadBytes(file), (std::vector<std::uint8_t>{'o', 'l', 'd'})) << "left as it was";
        else if (c.Frames == -3)
            EXPECT_FALSE(std::filesystem::exists(file));
        else
            EXPECT_EQ(FramesIn(file), c.Frames);
    }
}

// A movie with a frame time but no frames, written into a folder that does not exist, must fail to
// create the file and name the full path.
TEST(WriteAviMovie, TheFileNameFollowsTheCannotCreateMessage)
{
    TFakeMessageBoxes boxes;
    SetMessageBoxes(&boxes);
    TAviMovie movie;
    movie.AviFrameTime = 40;
    WriteAviMovie(movie, "/nonexistent/folder/out.avi");
    SetMessageBoxes(nullptr);
    ASSERT_EQ(boxes.Asked.size(), 1u);
    EXPECT_EQ(boxes.Asked[0].Text, "Невозможно создать файл: /nonexistent/folder/out.avi");
}

} // namespace
