/*
 * Checks the download helpers: the file name kept from a page's suggested name, the folder chosen
 * from the XDG value or the home folder, and the reservation of a free name in that folder.
 * Reserving creates the file, so each later reservation of the same name finds it taken and
 * numbers the next one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "downloads.hpp"

namespace fw::plugins::detail {
namespace {

namespace fsys = std::filesystem;

// Only the last component counts, whatever the separator kind; control characters are dropped,
// surrounding spaces and dots are trimmed, a run of dots becomes one, and a name left empty
// becomes "download".
TEST(DownloadName, KeepsOnlyAPlainLastComponentOfTheSuggestion) {
    struct Case {
        const char* suggested;
        const char* name;
    };
    const Case cases[] = {
        {"report_anonymized.docx", "report_anonymized.docx"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\u\\evil.exe", "evil.exe"},
        {"folder/", "download"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"Bericht März.txt", "Bericht März.txt"},
        {"...", "download"},
        {"a..b.txt", "a.b.txt"},
        {"tab\there\x01.txt", "tabhere.txt"},
        {"line\r\nbreak.csv", "linebreak.csv"},
        {"\xc2\x85next\x7f.txt", "next.txt"},
        {" .hidden. ", "hidden"},
    };
    for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

// A null or empty XDG value falls back to "Downloads" in the home folder.
TEST(DownloadFolder, TheXdgFolderElseDownloadsInHome) {
    EXPECT_EQ(download_folder("/home/u/Téléchargements", "/home/u"), "/home/u/Téléchargements");
    EXPECT_EQ(download_folder(nullptr, "/home/u"), "/home/u/Downloads");
    EXPECT_EQ(download_folder("", "/home/u"), "/home/u/Downloads");
}

class ReserveDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named from the process id and the test name so parallel runs stay apart,
        // and it is removed first in case an earlier run left it.
        root_ = fsys::temp_directory_path() / ("fw-downloads-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fsys::remove_all(root_);
    }
    void TearDown() override { fsys::remove_all(root_); }

    static void write(const fsys::path& path, const std::string& text) { std::ofstream(path) << text; }

    fsys::path root_;
};

TEST_F(ReserveDownload, MakesTheMissingFolderAndNumbersTakenNames) {
    auto folder = root_ / "Downloads";
    struct Case {
        const char* name;
        std::vector<const char*> expected;  // three downloads of the same name, in order
    };
    // The number goes before the last extension only: "archive.tar.gz" gives "archive.tar (1).gz".
    // A leading dot is no extension, so ".profile" gives ".profile (1)". The folder is missing at
    // first and is made by the first reservation.
    const Case cases[] = {
        {"result.txt", {"result.txt", "result (1).txt", "result (2).txt"}},
        {"archive.tar.gz", {"archive.tar.gz", "archive.tar (1).gz", "archive.tar (2).gz"}},
        {"README", {"README", "README (1)", "README (2)"}},
        {".profile", {".profile", ".profile (1)", ".profile (2)"}},
    };
    for (const auto& c : cases) {
        for (const char* expected : c.expected) {
            auto reserved = reserve_download(folder, c.name);
            ASSERT_TRUE(reserved) << reserved.error();
            EXPECT_EQ(*reserved, folder / expected);
            EXPECT_TRUE(fsys::is_regular_file(*reserved));
        }
    }
}

// The taken name is skipped and the existing file keeps its contents.
TEST_F(ReserveDownload, NeverTouchesAnExistingFile) {
    fsys::create_directories(root_);
    write(root_ / "notes.txt", "mine");
    auto reserved = reserve_download(root_, "notes.txt");
    ASSERT_TRUE(reserved) << reserved.error();
    EXPECT_EQ(*reserved, root_ / "notes (1).txt");
    std::ifstream in(root_ / "notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "mine");
}

// A regular file stands where the folder must go, so creating the folder fails.
TEST_F(ReserveDownload, AFolderThatCannotBeMadeIsAnError) {
    fsys::create_directories(root_);
    write(root_ / "file", "x");
    auto reserved = reserve_download(root_ / "file" / "Downloads", "a.txt");
    ASSERT_FALSE(reserved);
    EXPECT_NE(reserved.error().find("cannot create"), std::string::npos) << reserved.error();
}

}  // namespace
}  // namespace fw::plugins::detail
