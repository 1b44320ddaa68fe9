#include "platform/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/streams.h"
#include "support/error_of.h"
#include "support/file_size_limit.h"
#include "support/paths.h"

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::ptrdiff_t FilesIn(const fs::path& folder) { return std::distance(fs::directory_iterator(folder), {}); }

void Put(const std::string& target, const std::string& text)
{
    ReplaceFile(target, [&](TStream& s) { s.WriteBuffer(text.data(), std::int64_t(text.size())); });
}

} // namespace

// The C library keeps a small write in its buffer: a full disk shows only when the buffer goes
// out, at the close, and the close says so, naming the file and the reason.
TEST(FileStream, AWriteThatFailsAtTheCloseIsRaisedThere)
{
    TFileStream small("/dev/full", fmCreate);
    small.WriteBuffer("hello", 5);
    EXPECT_EQ(ErrorOf<EWriteError>([&] { small.Close(); }),
              "Stream write error in file \"/dev/full\". No space left on device");

    TFileStream large("/dev/full", fmCreate);
    const std::string block(1 << 20, 'x');
    EXPECT_EQ(ErrorOf<EWriteError>([&] { large.WriteBuffer(block.data(), std::int64_t(block.size())); }),
              "Stream write error in file \"/dev/full\". No space left on device");
    // Left to its destructor, a failed stream closes without a word.
}

// Whatever goes wrong, the earlier file is as it was, no other file is left beside it, and
// the message names the file asked for.
TEST(ReplaceFile, AFailureLeavesTheEarlierFileAndNothingElse)
{
    kelvo::test::TTempDir dir;
    const std::string target = (dir / "keep.gif").string();
    WriteText(target, "earlier");

    {
        const kelvo::test::TFileSizeLimit fullDisk(4);
        EXPECT_EQ(ErrorOf<EWriteError>([&] { Put(target, "the new content"); }),
                  "Stream write error in file \"" + target + "\". File too large");
    }
    EXPECT_EQ(ErrorOf<EInvalidGraphic>([&] {
                  ReplaceFile(target, [](TStream& s) {
                      s.WriteBuffer("half", 4);
                      throw EInvalidGraphic("the encoder gave up");
                  });
              }),
              "the encoder gave up");
    EXPECT_EQ(ReadText(target), "earlier");
    EXPECT_EQ(FilesIn(dir.Path()), 1);

    const std::string nowhere = (dir / "gone" / "new.gif").string();
    EXPECT_EQ(ErrorOf<EFCreateError>([&] { Put(nowhere, "x"); }),
              "Cannot create file \"" + nowhere + "\". No such file or directory");
    EXPECT_EQ(ReplaceFileContents(nowhere, "x"), false);

    // A file its owner made read-only is not replaced; root may write any file.
    if (::geteuid() != 0) {
        fs::permissions(target, fs::perms::owner_read);
        EXPECT_EQ(ErrorOf<EFCreateError>([&] { Put(target, "new"); }),
                  "Cannot create file \"" + target + "\". Permission denied");
        EXPECT_EQ(ReadText(target), "earlier");
        EXPECT_EQ(FilesIn(dir.Path()), 1);
    }
}

// A name near the file system's limit saves; a link keeps pointing at the file that gets the
// content; the earlier file's permissions stay; a target that is no plain file stays what it is.
TEST(ReplaceFile, ReplacesWhatTheUserHasAsItIs)
{
    kelvo::test::TTempDir dir;
    std::string longName;
    while (longName.size() < 246)
        longName += "ё";
    longName += ".gif";
    ASSERT_EQ(longName.size(), 250u);
    Put((dir / longName).string(), "long");
    EXPECT_EQ(ReadText(dir / longName), "long");

    WriteText(dir / "real.png", "old");
    fs::permissions(dir / "real.png", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.png", dir / "link.png");
    Put((dir / "link.png").string(), "new");
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_EQ(ReadText(dir / "real.png"), "new");
    EXPECT_EQ(fs::status(dir / "real.png").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const fs::path pipe = dir / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(ReplaceFileContents(pipe.string(), "through"));
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(FilesIn(dir.Path()), 4);
}
