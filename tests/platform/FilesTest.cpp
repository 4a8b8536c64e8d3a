// Reading only regular files, and writing only the one file the user chose.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/OutputFile.h"
#include "platform/ReadOnlyFile.h"

namespace {

namespace fs = std::filesystem;

// Each test works in its own folder in the temporary directory, named after the process id so that
// two test processes running at once do not share files; TearDown removes it with everything made
// inside, FIFOs and links included.
class FilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("velka-files-" + std::to_string(getpid()));
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // At gives the native path for the helpers and the POSIX calls; At16 gives the same path in
    // UTF-16, the form ReadOnlyFile takes.
    std::string At(const char* name) const { return (root_ / name).string(); }
    std::u16string At16(const char* name) const { return (root_ / name).u16string(); }
    // Reads the whole file in binary mode so no bytes are translated; a file that cannot be opened
    // reads as an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    fs::path root_;
};

// A FIFO without a writer would block an open for reading for ever.
TEST_F(FilesTest, OnlyRegularFilesAreOpenedForReading)
{
    std::ofstream(At("file")) << "abc";
    fs::create_directory(At("folder"));
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    fs::create_symlink(At("file"), At("link"));
    for (const char* name : {"folder", "fifo", "missing"})
        EXPECT_FALSE(platform::ReadOnlyFile(At16(name)).IsOpen()) << name;
    // A symbolic link to a regular file is followed and opened like the file itself, reporting its
    // three bytes.
    for (const char* name : {"file", "link"}) {
        const platform::ReadOnlyFile file(At16(name));
        EXPECT_TRUE(file.IsOpen()) << name;
        EXPECT_EQ(file.Size(), 3u) << name;
    }
    EXPECT_FALSE(platform::ReadOnlyFile(u"/dev/null").IsOpen());
}

TEST_F(FilesTest, HolesAreSkippedWithoutReading)
{
    {
        std::ofstream(At("sparse")) << "data";
    }
    // Extending four bytes to 1 GiB (1 << 30) leaves everything after them as a hole on file
    // systems that keep sparse files.
    ASSERT_EQ(truncate(At("sparse").c_str(), off_t(1) << 30), 0);
    const platform::ReadOnlyFile file(At16("sparse"));
    ASSERT_TRUE(file.IsOpen());
    // Data starts at offset 0, so the next data from 0 is 0 itself; from 1 MiB on there is only
    // hole, so NextData answers with the size, the end of the file.
    EXPECT_EQ(file.NextData(0), 0u);
    EXPECT_EQ(file.NextData(1 << 20), file.Size()); // nothing but a hole follows
}

TEST_F(FilesTest, OutputRefusesWhatIsNotTheUsersFile)
{
    std::ofstream(At("input")) << "input";
    fs::create_directory(At("folder"));
    ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(At("folder"), At("tofolder"));
    fs::create_symlink(At("missing"), At("dangling"));
    // A hard link reaches the input's contents under another name, so refusing it takes more than
    // comparing path text; the folder/../input spelling below tests the same.
    fs::create_hard_link(At("input"), At("samefile"));
    struct Case {
        std::string path;
        const char* reason;
    };
    for (const Case& c : {Case{At("folder"), "is a folder"}, Case{At("tofolder"), "is a folder"},
             Case{At("fifo"), "is not a regular file"}, Case{"/dev/null", "is not a regular file"},
             Case{At("dangling"), "leads nowhere"}, Case{At("input"), "is the file being read"},
             Case{At("samefile"), "is the file being read"}, Case{At("folder") + "/../input", "is the file being read"},
             Case{At("nofolder/out"), "cannot write in the folder"}}) {
        // A fresh OutputFile for each case; after a failed Open, Write and Commit must fail too
        // and Reason must name why.
        platform::OutputFile out;
        EXPECT_FALSE(out.Open(c.path, {At("input")})) << c.path;
        EXPECT_NE(out.Reason().find(c.reason), std::string::npos) << c.path << ": " << out.Reason();
        EXPECT_FALSE(out.Write("x", 1));
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(Read(At("input")), "input");
    EXPECT_TRUE(fs::is_fifo(At("fifo")));
    EXPECT_TRUE(fs::is_empty(At("folder")));
}

// The chosen file changes only when everything is written, and keeps its permissions.
TEST_F(FilesTest, OutputReplacesARegularFileWhole)
{
    std::ofstream(At("out")) << "old contents";
    ASSERT_EQ(chmod(At("out").c_str(), 0640), 0);
    {
        // Opened and written, but destroyed without Commit, so the old contents must still be in
        // place.
        platform::OutputFile abandoned;
        ASSERT_TRUE(abandoned.Open(At("out"), {}));
        ASSERT_TRUE(abandoned.Write("new", 3));
    } // never committed
    EXPECT_EQ(Read(At("out")), "old contents");

    platform::OutputFile out;
    ASSERT_TRUE(out.Open(At("out"), {}));
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_TRUE(out.Commit()) << out.Reason();
    EXPECT_EQ(Read(At("out")), "new");
    struct stat status { };
    ASSERT_EQ(stat(At("out").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    // The folder holds only the chosen file, so the commit leaves no temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);

    // Set-ID bits are not carried over to the new file.
    ASSERT_EQ(chmod(At("out").c_str(), 04755), 0);
    platform::OutputFile again;
    ASSERT_TRUE(again.Open(At("out"), {}));
    ASSERT_TRUE(again.Commit());
    ASSERT_EQ(stat(At("out").c_str(), &status), 0);
    // 04755 carries the set-user-ID bit; after a commit without writes, the mode masked with 07777
    // must be 0755: permission bits kept, set-ID bit dropped.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

} // namespace

// Names from the file system survive the way to UTF-16 and back byte for byte, whatever
// they hold; valid UTF-8 reads as its characters.
TEST(NativePaths, EveryNameRoundTripsAndUtf8ReadsAsText)
{
    struct Case {
        std::string native;
        std::u16string path;
    };
    // Bytes that are not valid UTF-8 become U+DC00 plus the byte, one unit per byte, so 0xE9 turns
    // into U+DCE9; overlong forms, encoded surrogates, values past U+10FFFF and cut-off sequences
    // are escaped byte by byte, while C3 A9 reads as U+00E9.
    for (const Case& c : {Case{"IMG\xE9", u"IMG\xDCE9"}, Case{"S\xC3\xA9RIE", u"S\u00E9RIE"},
             Case{"\xF0\x9F\x98\x80", u"\U0001F600"}, Case{"\xC0\xAF", u"\xDCC0\xDCAF"}, // overlong '/'
             Case{"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"}, // a surrogate written as UTF-8
             Case{"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"}, // past U+10FFFF
             Case{"a\xE2\x82", u"a\xDCE2\xDC82"}, Case{"", u""}}) {
        EXPECT_EQ(platform::PathFromNative(c.native), c.path) << c.native;
        EXPECT_EQ(platform::NativePath(c.path), c.native) << c.native;
    }
    std::string every;
    for (int b = 1; b < 256; ++b)
        every += char(b);
    EXPECT_EQ(platform::NativePath(platform::PathFromNative(every)), every);
    // A lone surrogate that stands for no byte is no character either.
    EXPECT_EQ(platform::NativePath(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
}
