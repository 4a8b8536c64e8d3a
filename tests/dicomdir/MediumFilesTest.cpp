/*
 * Tests MediumFiles, which turns a DICOMDIR file ID, split into components by SplitFileID, into a
 * path under a medium folder. It matches names on disk ignoring case, a ";1" suffix, a trailing
 * dot and, on the file only, ".dcm". Find returns an empty string when no file matches, while
 * Resolve falls back to the ID's own spelling joined with "/". "." and ".." components and leading
 * separators are dropped. Links leading out, pipes and folders are never found. Each folder's
 * listing is read once and kept until Forget.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "dicomdir/MediumFiles.h"

namespace {

namespace fs = std::filesystem;

// A medium as it looks once mounted: names in other cases and with ISO 9660 decorations.
class MediumFilesTest : public testing::Test {
protected:
    // The process ID in the folder name keeps test processes running at the same time apart.
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("velka-medium-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "images" / "sub.");
        for (const char* name : {"images/im0001", "images/IM0002;1", "images/IM0003.dcm", "images/sub./FILE.;1"})
            std::ofstream(root_ / name) << "x";
        // With the trailing slash, expected paths are just folder_ plus the relative part.
        folder_ = std::u16string(root_.u16string()) + u"/";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Gives the path in the exact spelling the file has on disk.
    std::u16string Under(const char* relative) const
    {
        return std::u16string(root_.u16string()) + u"/" + fs::path(relative).u16string();
    }

    fs::path root_;
    std::u16string folder_;
};

TEST_F(MediumFilesTest, FindsTheFileAsTheMediumNamesIt)
{
    MediumFiles files;
    struct Case {
        const char16_t* fileID;
        const char* expected;
    };
    // Covers a lower-case name on disk, a version suffix, a ".dcm" extension, a folder with a
    // trailing dot holding "FILE.;1", and an ID written in lower case.
    for (const Case& c : {Case{u"IMAGES\\IM0001", "images/im0001"}, Case{u"IMAGES\\IM0002", "images/IM0002;1"},
             Case{u"IMAGES\\IM0003", "images/IM0003.dcm"}, Case{u"IMAGES\\SUB\\FILE", "images/sub./FILE.;1"},
             Case{u"images\\im0001", "images/im0001"}})
        EXPECT_EQ(files.Resolve(folder_, SplitFileID(c.fileID)), Under(c.expected)) << c.expected;
}

TEST_F(MediumFilesTest, MissingFileKeepsTheDirectPath)
{
    MediumFiles files;
    // No match, so the direct path keeps the ID's own spelling under the folder.
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES\\IM9999")), folder_ + u"IMAGES/IM9999");
    // ".dcm" is accepted on the file only, not on a folder.
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES.DCM\\IM0001")), folder_ + u"IMAGES.DCM/IM0001");
}

TEST_F(MediumFilesTest, ReferencesCannotLeaveTheMedium)
{
    MediumFiles files;
    // ".." components are dropped, not followed, so the path stays under the folder.
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"..\\..\\etc\\passwd")), folder_ + u"etc/passwd");
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"\\IMAGES\\.\\IM0001")), Under("images/im0001"));
}

// Every way out of the medium that an ID or the medium itself may offer: the secret beside
// the medium's folder and /etc/passwd must never be found.
TEST_F(MediumFilesTest, NothingOutsideTheMediumIsFound)
{
    // The secret sits beside the medium with a name that starts with the medium folder's name.
    // folder_ ends in "/", so the prefix check below still tells the two apart.
    const fs::path outside = root_.parent_path() / (root_.filename().string() + "-secret.dcm");
    std::ofstream(outside) << "secret";
    fs::create_directory_symlink("/etc", root_ / "LINK");
    fs::create_symlink(outside, root_ / "images" / "SECRET");
    // Only this link leads back inside; it must still be found below.
    fs::create_directory_symlink(root_ / "images", root_ / "ALIAS"); // stays inside
    ASSERT_EQ(mkfifo((root_ / "images" / "FIFO").c_str(), 0600), 0);
    const std::u16string secret = u"..\\" + fs::path(outside.filename()).u16string();

    MediumFiles files;
    for (const std::u16string& fileID : {u"IMAGES/../../" + fs::path(outside.filename()).u16string(), secret,
             std::u16string(u"/../../../../etc/passwd"), std::u16string(u"/etc/passwd"), std::u16string(u"LINK\\passwd"),
             std::u16string(u"link\\PASSWD"), std::u16string(u"IMAGES\\SECRET"), std::u16string(u"IMAGES\\FIFO"),
             std::u16string(u"IMAGES"), std::u16string(u".."), std::u16string(u"")}) {
        const std::string id = fs::path(fileID).string();
        // Find yields nothing for each of these IDs: ways up and out, an absolute path, links out,
        // a pipe, a folder, "..", and an empty ID.
        EXPECT_EQ(files.Find(folder_, SplitFileID(fileID)), u"") << id;
        const std::u16string resolved = files.Resolve(folder_, SplitFileID(fileID));
        // Either nothing, or a path inside the folder where nothing is.
        if (!resolved.empty()) {
            // rfind from position 0 tests that the resolved path starts with the folder.
            EXPECT_EQ(resolved.rfind(folder_, 0), 0u) << id;
            // symlink_status makes even a dangling link at the resolved path count as something
            // being there.
            EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(resolved)))) << id;
        }
    }
    // A link that stays inside is followed, and the file keeps its on-disk case behind the link's
    // spelling.
    EXPECT_EQ(files.Find(folder_, SplitFileID(u"ALIAS\\IM0001")), Under("ALIAS/im0001"));
    fs::remove(outside);
}

TEST_F(MediumFilesTest, ForwardSlashesSeparateComponentsToo)
{
    // Both backslash and slash split components.
    EXPECT_EQ(SplitFileID(u"A\\B/C"), (std::vector<std::u16string>{u"A", u"B", u"C"}));
    EXPECT_EQ(MediumFiles().Find(folder_, SplitFileID(u"IMAGES/IM0001")), Under("images/im0001"));
}

TEST_F(MediumFilesTest, ListingsAreReadOncePerFolder)
{
    MediumFiles files;
    // This reads and keeps the listing of "images"; a file created afterwards stays unseen until
    // Forget.
    files.Resolve(folder_, SplitFileID(u"IMAGES\\IM0001"));
    std::ofstream(root_ / "images" / "IM0005;1") << "x"; // the kept listing does not see it
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES\\IM0005")), folder_ + u"IMAGES/IM0005");
    files.Forget();
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES\\IM0005")), Under("images/IM0005;1"));
}

} // namespace
