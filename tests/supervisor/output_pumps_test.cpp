/*
 * Tests the backend output pumps, which copy a stream line by line to standard error with a tag
 * and to a sidecar log file. The helper feeds a real pipe from a second thread while the pump
 * reads the other end on the calling thread, so line breaks split across reads and an early stop
 * by the pump both get exercised. Each case starts from an empty logs folder.
 */
#include "supervisor/output_pumps.hpp"

#include <fcntl.h>

#include <thread>

#include "supervisor_environment.hpp"

namespace quelda::testing {
namespace {

using OutputPumps = SupervisorTest;

// Runs the pump on a real pipe fed with the bytes (in the given pieces) and closed; gives what it
// printed on standard error.
std::string pump(void (*pump_body)(platform::UniqueFd), std::vector<std::string> pieces) {
    int fds[2];
    // O_CLOEXEC keeps these pipe ends out of any program started by exec while the test runs.
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    platform::UniqueFd read_end(fds[0]);
    platform::UniqueFd write_end(fds[1]);
    ::testing::internal::CaptureStderr();
    // A closed read end (the pump stopped) turns further pieces into EPIPE, not SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    std::thread feeder([&write_end, pieces = std::move(pieces)] {
        for (const auto& piece : pieces) (void)!::write(write_end.get(), piece.data(), piece.size());
        // Closing the write end gives the pump end of file, which is how every case without
        // invalid input finishes.
        write_end.reset();
    });
    // The pump takes the read end by value, so that end is released when it returns, and the
    // feeder's later writes fail rather than wait on a full pipe.
    pump_body(std::move(read_end));
    feeder.join();
    return ::testing::internal::GetCapturedStderr();
}

struct LineCase {
    const char* label;
    std::vector<std::string> pieces;
    std::string printed;
    std::string logged;
};

TEST_F(OutputPumps, CopiesLinesToStandardErrorAndTheLog) {
    // A carriage return is stripped only when a line feed follows it directly, even across
    // separate reads; a last line without a line feed is still written; at invalid UTF-8 the pump
    // stops and keeps only the lines before it.
    const LineCase cases[] = {
        {"CRLF and LF", {"one\r\ntwo\n"}, "[backend] one\n[backend] two\n", "one\ntwo\n"},
        {"empty line", {"\n"}, "[backend] \n", "\n"},
        {"last line without LF", {"done\nlast"}, "[backend] done\n[backend] last\n", "done\nlast\n"},
        {"lone CR kept", {"a\rb\n", "end\r"}, "[backend] a\rb\n[backend] end\r\n", "a\rb\nend\r\n"},
        {"line split over reads", {"hal", "f\r", "\nnext\n"}, "[backend] half\n[backend] next\n", "half\nnext\n"},
        {"nothing at all", {}, "", ""},
        {"UTF-8 text", {"Grüße 😀\n"}, "[backend] Grüße 😀\n", "Grüße 😀\n"},
        {"invalid UTF-8 ends the pump", {"good\nbad \xff\nlater\n"}, "[backend] good\n", "good\n"},
        {"invalid UTF-8 in the last piece", {"good\n\xc3"}, "[backend] good\n", "good\n"},
        {"encoded surrogate is not UTF-8", {"good\n\xed\xa0\x80\n"}, "[backend] good\n", "good\n"},
        {"overlong encoding is not UTF-8", {"good\n\xc0\xaf\n"}, "[backend] good\n", "good\n"},
    };
    for (const auto& c : cases) {
        std::error_code ignored;
        // The error_code overload keeps a logs folder that does not exist yet from throwing.
        fs::remove_all(logs(), ignored);
        EXPECT_EQ(pump(&pump_backend_stdout, c.pieces), c.printed) << c.label;
        EXPECT_EQ(log("sidecar-stdout.log"), c.logged) << c.label;
    }
}

TEST_F(OutputPumps, ErrorStreamHasItsOwnPrefixAndFile) {
    // Standard error gets the "[backend:err]" tag, its own log file, and the same CRLF handling.
    EXPECT_EQ(pump(&pump_backend_stderr, {"Traceback\r\n"}), "[backend:err] Traceback\n");
    EXPECT_EQ(log("sidecar-stderr.log"), "Traceback\n");
    EXPECT_FALSE(fs::exists(logs() / "sidecar-stdout.log"));
}

TEST_F(OutputPumps, LongLinesAndMoreThanTwoMebibytesRotateTheLog) {
    const std::string long_line(20'000, 'x');
    std::vector<std::string> pieces;
    for (int i = 0; i < 110; ++i) pieces.push_back(long_line + "\n");
    pieces.push_back("after\n");
    pump(&pump_backend_stderr, pieces);

    // Each line is 20,001 bytes: after 104 lines the log holds 2,080,104 bytes, not over 2 MiB, so
    // the 105th still goes in, making 2,100,105; before the 106th the file is over the limit and
    // is rotated, leaving five long lines and "after" in the new file.
    auto rotated = log("sidecar-stderr.log.1");
    EXPECT_EQ(rotated.size(), 105u * 20'001u);  // the first line past 2 MiB still went to the big file
    std::string rest;
    for (int i = 105; i < 110; ++i) rest += long_line + "\n";
    EXPECT_EQ(log("sidecar-stderr.log"), rest + "after\n");
}

}  // namespace
}  // namespace quelda::testing
