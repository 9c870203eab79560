// The crash report record: its exact JSON form and the small rules its builders use.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "crash/backend_death.hpp"
#include "crash/crash_report.hpp"
#include "crash/panic_hook.hpp"

namespace {

using namespace quelda::crash;
using namespace std::chrono_literals;

std::string envelope_text(const CrashReport& report) {
    // A serialisation failure is recorded by the EXPECT, and value_or gives "" so the caller's
    // comparison fails plainly.
    auto text = serialize_envelope(CrashReportEnvelope{.attempts = 0, .report = report});
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// The expected text has no spaces and sorts keys alphabetically inside the envelope, the report
// and each nested object. The Windows path is cleaned to src/lib.rs. The arch and os values are
// fixed in the text, so this test expects an x86_64 Linux build.
TEST(CrashReportJson, PanicReportIsCompactWithSortedKeysAtEveryLevel) {
    auto report = panic_report("C:\\build\\quelda\\src\\lib.rs", 42, "main", "1.0.3", 1700000040);
    EXPECT_EQ(envelope_text(report),
              R"({"attempts":0,"report":{"app_version":"1.0.3","arch":"x86_64","context":{"thread":"main"},)"
              R"("created_at":1700000040,"error_type":"panic","frames":[{"file":"src/lib.rs","function":"panic",)"
              R"("line":42}],"os":"linux","schema":"quelda-crash-report/1","source":"host"}})");
}

TEST(CrashReportJson, BackendDeathReportHoldsTheExitCodeSignalAndUptime) {
    // A missing signal serialises as null, and a backend death carries an empty frames array.
    auto report = backend_death_report("1.0.3", -1073741819, std::nullopt, 2, 1700000040);
    EXPECT_EQ(envelope_text(report),
              R"({"attempts":0,"report":{"app_version":"1.0.3","arch":"x86_64","context":{"exit_code":)"
              R"(-1073741819,"signal":null,"uptime_secs":2},"created_at":1700000040,"error_type":"sidecar_died",)"
              R"("frames":[],"os":"linux","schema":"quelda-crash-report/1","source":"host"}})");
    auto killed = backend_death_report("1.0.3", 137, 9, 0, 0);
    // The context alone converts to JSON with the same sorted keys, and a present signal appears
    // as a number.
    EXPECT_EQ(nlohmann::json(killed.context).dump(), R"({"exit_code":137,"signal":9,"uptime_secs":0})");
}

TEST(CrashReportJson, NonAsciiTextStaysUtf8AndControlCharactersAreEscaped) {
    auto report = panic_report("src/a.cpp", 1, "wätcher\t\"x\"", "1.0.3", 0);
    auto text = envelope_text(report);
    // ä stays as raw UTF-8 bytes, while the tab and the quotes come out escaped as \t and \".
    EXPECT_NE(text.find(R"("thread":"wätcher\t\"x\"")"), std::string::npos) << text;
}

TEST(CrashReportJson, TextThatIsNotUtf8FailsToSerialise) {
    auto report = panic_report("src/a.cpp", 1, "bad\xff", "1.0.3", 0);
    // An invalid UTF-8 byte makes serialize_envelope return no value; the writer tests show that
    // nothing is written then.
    EXPECT_FALSE(serialize_envelope(CrashReportEnvelope{.attempts = 0, .report = report}).has_value());
}

TEST(CrashReportFields, AppVersionIsCutToThirtyTwoCharacters) {
    struct Case {
        std::string version;
        std::string stored;
    };
    const std::string forty_ascii = "1.0.3-0123456789012345678901234567890123";
    // The second case is 8 v plus 32 é, 40 characters in all; cutting to 32 characters keeps 8 v
    // and 24 é, which is 56 bytes. Both report builders apply the same cut.
    const Case cases[] = {
        {forty_ascii, forty_ascii.substr(0, 32)},
        {std::string(8, 'v') + [] { std::string s; for (int i = 0; i < 32; ++i) s += "é"; return s; }(),
         std::string(8, 'v') + [] { std::string s; for (int i = 0; i < 24; ++i) s += "é"; return s; }()},
        {"1.0.3", "1.0.3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panic_report("src/a.cpp", 1, "main", c.version, 0).app_version, c.stored) << c.version;
        EXPECT_EQ(backend_death_report(c.version, 0, std::nullopt, 0, 0).app_version, c.stored) << c.version;
    }
}

TEST(CrashReportFields, TruncateCharsCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t n;
        std::string expected;
    };
    // n counts code points: € is three bytes and 😀 four, yet each counts as one; an n past the end
    // returns the whole text.
    const Case cases[] = {
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 3, "abc"},
        {"abc", 10, "abc"},
        {"", 5, ""},
        {"äöü", 2, "äö"},
        {"a€b", 2, "a€"},
        {"😀😀x", 1, "😀"},
    };
    for (const auto& c : cases) EXPECT_EQ(truncate_chars(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(CrashReportFields, CreatedAtDropsTheSecondsOfTheMinute) {
    // 1700000059 lies 19 seconds past the whole minute 1700000040, so those 19 seconds are
    // dropped.
    EXPECT_EQ(whole_minute(1700000059), 1700000040u);
    EXPECT_EQ(whole_minute(1700000040), 1700000040u);
    EXPECT_EQ(whole_minute(59), 0u);
}

TEST(CrashReportFields, AClockBefore1970GivesZero) {
    auto epoch = std::chrono::system_clock::time_point{};
    // Any instant before the epoch, even 1 ms before, gives 0, and fractions of a second are
    // dropped, as the 999 ms shows.
    EXPECT_EQ(unix_secs(epoch - 5s), 0u);
    EXPECT_EQ(unix_secs(epoch - 1ms), 0u);
    EXPECT_EQ(unix_secs(epoch + 1700000000s + 999ms), 1700000000u);
    // A zero time pads to ten zeros, and the name takes the first eight characters of the uuid.
    EXPECT_EQ(crash_report_file_name(unix_secs(epoch - 5s), "0000beef-1234-4567-89ab-cdef01234567"),
              "0000000000-host-0000beef.json");
    EXPECT_EQ(whole_minute(unix_secs(epoch - 5s)), 0u);
}

TEST(CrashReportFields, FileNamePadsTheSecondsToAtLeastTenDigitsAndTakesTheUuidsFirstEightDigits) {
    EXPECT_EQ(crash_report_file_name(1700000000, "deadbeef-0000-4000-8000-000000000000"),
              "1700000000-host-deadbeef.json");
    // 42 is padded to ten digits, while an eleven-digit time is kept whole rather than cut.
    EXPECT_EQ(crash_report_file_name(42, "00000001-ffff-4fff-bfff-ffffffffffff"), "0000000042-host-00000001.json");
    EXPECT_EQ(crash_report_file_name(12345678901, "abcdef12-3456-4789-abcd-ef0123456789"),
              "12345678901-host-abcdef12.json");
}

}  // namespace
