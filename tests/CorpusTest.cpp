// Every file under tests/corpus (inputs that once broke a load) and every fixture goes
// through all four loads; a failed load must leave the header reset.
#include <gtest/gtest.h>

#include <filesystem>

#include "dicom/DicomHeader.h"

namespace {

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {VELKA_CORPUS_DIR, VELKA_FIXTURES_DIR}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Corpus, EveryFileLoadsOrFailsCleanly)
{
    const auto files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const std::string native = path.string();
        const std::u16string file(native.begin(), native.end());
        CDicomHeader header;
        auto check = [&](bool ok, const char* load) {
            if (!ok) {
                EXPECT_EQ(header.TagCount(), 0u) << load << " " << native;
            }
        };
        check(header.LoadHeader(file), "header");
        check(header.LoadDicomDir(file), "dicomdir");
        check(header.LoadFull(file), "full");
        platform::ReadOnlyFile open(file);
        check(header.LoadFirstFrame(open), "first frame");
    }
}

} // namespace
