// write_crash_report against real folders: the switch, the marker, the folder rule, pruning and
// the file it leaves.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>
#include <regex>
#include <string>

#include "crash/crash_report.hpp"
#include "crash/panic_hook.hpp"
#include "test_support.hpp"

namespace {

using namespace quelda::crash;
using namespace crash_test;
namespace fs = std::filesystem;

class CrashWriter : public testing::Test {
protected:
    fs::path reports_dir() const { return root_.path() / "crash-reports"; }

    void enable() const {
        fs::create_directories(reports_dir());
        write_text(reports_dir() / ".enabled", "");
    }

    static CrashReport sample() { return panic_report("src/main.cpp", 7, "main", "1.0.3", 1700000040); }

    // root_ is declared before the ScopedEnv members, so it exists when their initialisers read
    // root_.path().
    TempDir root_;
    ScopedEnv data_dir_{"QUELDA_DATA_DIR", root_.path().string()};
    // The switch starts unset, and HOME points inside root_, so the default data folder also lands
    // in the temporary tree.
    ScopedEnv switch_{"QUELDA_CRASH_REPORTING_SURFACE", std::nullopt};
    ScopedEnv home_{"HOME", (root_.path() / "home").string()};
};

TEST_F(CrashWriter, WithoutTheMarkerNothingIsWrittenAndNoFolderCreated) {
    write_crash_report(sample());
    // Without the marker, the writer does not even create the reports folder.
    EXPECT_FALSE(fs::exists(reports_dir()));

    fs::create_directories(reports_dir());
    write_crash_report(sample());
    // A folder that exists but has no marker still receives nothing.
    EXPECT_TRUE(file_names(reports_dir()).empty());
}

TEST_F(CrashWriter, AFolderNamedLikeTheMarkerDoesNotCount) {
    // The marker must be a file; a directory with that name leaves reporting off.
    fs::create_directories(reports_dir() / ".enabled");
    write_crash_report(sample());
    EXPECT_TRUE(report_files(reports_dir()).empty());
}

TEST_F(CrashWriter, AMarkerLinkToAFileCounts) {
    fs::create_directories(reports_dir());
    write_text(root_.path() / "real-marker", "");
    // A symlink whose target is a regular file is accepted as the marker.
    fs::create_symlink(root_.path() / "real-marker", reports_dir() / ".enabled");
    write_crash_report(sample());
    EXPECT_EQ(report_files(reports_dir()).size(), 1u);
}

TEST_F(CrashWriter, OnlyExactlyZeroSwitchesReportingOff) {
    struct Case {
        std::optional<std::string> value;
        bool written;
    };
    const Case cases[] = {
        {"0", false}, {"00", true}, {"0 ", true}, {" 0", true}, {"false", true}, {"", true}, {"\xff", true},
        {std::nullopt, true},
    };
    enable();
    for (const auto& c : cases) {
        ScopedEnv value("QUELDA_CRASH_REPORTING_SURFACE", c.value);
        // Each case counts the files before and after, so the reports of earlier cases do not
        // disturb the check.
        auto before = report_files(reports_dir()).size();
        write_crash_report(sample());
        EXPECT_EQ(report_files(reports_dir()).size(), before + (c.written ? 1 : 0)) << c.value.value_or("<unset>");
    }
}

TEST_F(CrashWriter, AnEmptyDataDirVariableMeansTheDefaultDataFolder) {
    auto default_dir = root_.path() / "home" / ".quelda" / "crash-reports";
    fs::create_directories(default_dir);
    write_text(default_dir / ".enabled", "");
    // The marker is also placed under the variable's own folder, to show that an empty value
    // ignores that path rather than using it.
    enable();

    ScopedEnv empty("QUELDA_DATA_DIR", "");
    write_crash_report(sample());
    EXPECT_EQ(report_files(default_dir).size(), 1u);
    EXPECT_TRUE(report_files(reports_dir()).empty());
}

TEST_F(CrashWriter, TheDataDirVariableReplacesTheWholeDataFolder) {
    enable();
    write_crash_report(sample());
    EXPECT_EQ(report_files(reports_dir()).size(), 1u);
    // The variable's folder is used as given: no .quelda or home folder is created beside it.
    EXPECT_FALSE(fs::exists(root_.path() / ".quelda"));
    EXPECT_FALSE(fs::exists(root_.path() / "home"));
}

TEST_F(CrashWriter, TheFileHoldsTheEnvelopeAsOneCompactLineUnderItsTimeAndRandomName) {
    enable();
    auto before = unix_now_secs();
    write_crash_report(sample());
    auto after = unix_now_secs();

    auto names = file_names(reports_dir());
    // Exactly two entries also show that no temporary file is left behind after the write.
    ASSERT_EQ(names.size(), 2u);  // the marker and the report; no temporary file stays
    names.erase(".enabled");
    const auto& name = *names.begin();
    std::smatch match;
    // The name is a time of at least ten digits, then "-host-", then eight lowercase hex digits;
    // the time must fall between the two readings.
    ASSERT_TRUE(std::regex_match(name, match, std::regex(R"((\d{10,})-host-[0-9a-f]{8}\.json)"))) << name;
    auto secs = std::stoull(match[1]);
    EXPECT_GE(secs, before);
    EXPECT_LE(secs, after);
    // The file holds exactly the serialised envelope, byte for byte.
    EXPECT_EQ(read_text(reports_dir() / name), serialize_envelope({.attempts = 0, .report = sample()}).value());
}

TEST_F(CrashWriter, KeepsTwentyFourOlderReportsAndIgnoresOtherFiles) {
    enable();
    // Thirty reports sort by their zero-padded times; after the new one is written, the six oldest
    // are pruned, leaving 24 older reports plus the new one, 25 in all.
    for (int i = 1; i <= 30; ++i) write_text(reports_dir() / fmt::format("{:010}-host-00000000.json", i), "{}");
    // Names ending .json.tmp or .JSON are neither counted nor pruned.
    write_text(reports_dir() / "0000000000-host-aaaaaaaa.json.tmp", "partial");
    write_text(reports_dir() / "0000000000-host-bbbbbbbb.JSON", "{}");

    write_crash_report(sample());

    auto names = file_names(reports_dir());
    for (int i = 1; i <= 6; ++i) EXPECT_FALSE(names.contains(fmt::format("{:010}-host-00000000.json", i))) << i;
    for (int i = 7; i <= 30; ++i) EXPECT_TRUE(names.contains(fmt::format("{:010}-host-00000000.json", i))) << i;
    EXPECT_EQ(report_files(reports_dir()).size(), 25u);
    EXPECT_TRUE(names.contains("0000000000-host-aaaaaaaa.json.tmp"));
    EXPECT_TRUE(names.contains("0000000000-host-bbbbbbbb.JSON"));
}

TEST_F(CrashWriter, AReportThatCannotBeSerialisedWritesNothing) {
    enable();
    write_crash_report(panic_report("src/a.cpp", 1, "bad\xff", "1.0.3", 0));
    EXPECT_TRUE(report_files(reports_dir()).empty());
    // A report that fails to serialise leaves the folder holding only the marker.
    EXPECT_TRUE(file_names(reports_dir()) == std::set<std::string>{".enabled"});
}

TEST(CrashReportListing, YieldsOnlyExactJsonExtensions) {
    TempDir dir;
    // Only a lowercase ".json" extension counts. A file named just ".json" has no extension to
    // std::filesystem, and "d.jsonx" does not match either.
    for (auto name : {"a.json", "b.JSON", "c.json.tmp", "d.jsonx", ".json", "e"}) write_text(dir.path() / name, "");
    auto listed = list_crash_report_files(fs::directory_iterator(dir.path()));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], dir.path() / "a.json");
}

}  // namespace
