#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dicomdir/MediumFiles.h"

namespace {

namespace fs = std::filesystem;

// A medium as it looks once mounted: names in other cases and with ISO 9660 decorations.
class MediumFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("velka-medium-" + std::to_string(::getpid()));
        fs::create_directories(root_ / "images" / "sub.");
        for (const char* name : {"images/im0001", "images/IM0002;1", "images/IM0003.dcm", "images/sub./FILE.;1"})
            std::ofstream(root_ / name) << "x";
        folder_ = std::u16string(root_.u16string()) + u"/";
    }
    void TearDown() override { fs::remove_all(root_); }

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
    for (const Case& c : {Case{u"IMAGES\\IM0001", "images/im0001"}, Case{u"IMAGES\\IM0002", "images/IM0002;1"},
             Case{u"IMAGES\\IM0003", "images/IM0003.dcm"}, Case{u"IMAGES\\SUB\\FILE", "images/sub./FILE.;1"},
             Case{u"images\\im0001", "images/im0001"}})
        EXPECT_EQ(files.Resolve(folder_, SplitFileID(c.fileID)), Under(c.expected)) << c.expected;
}

TEST_F(MediumFilesTest, MissingFileKeepsTheDirectPath)
{
    MediumFiles files;
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES\\IM9999")), folder_ + u"IMAGES/IM9999");
    // ".dcm" is accepted on the file only, not on a folder.
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES.DCM\\IM0001")), folder_ + u"IMAGES.DCM/IM0001");
}

TEST_F(MediumFilesTest, ReferencesCannotLeaveTheMedium)
{
    MediumFiles files;
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"..\\..\\etc\\passwd")), folder_ + u"etc/passwd");
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"\\IMAGES\\.\\IM0001")), Under("images/im0001"));
}

TEST_F(MediumFilesTest, ListingsAreReadOncePerFolder)
{
    MediumFiles files;
    files.Resolve(folder_, SplitFileID(u"IMAGES\\IM0001"));
    fs::remove(root_ / "images" / "IM0002;1"); // a second scan would no longer see it
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES\\IM0002")), Under("images/IM0002;1"));
    files.Forget();
    EXPECT_EQ(files.Resolve(folder_, SplitFileID(u"IMAGES\\IM0002")), folder_ + u"IMAGES/IM0002");
}

} // namespace
