#pragma once
// The platform's process services for the backend: start a program with piped output, test it
// without waiting, terminate and reap it. One interface; the POSIX implementation is in
// child_process_posix.cpp.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/unique_fd.hpp"

namespace quelda::platform {

// How a process ended: with an exit code of its own, or by a signal.
class ExitStatus {
public:
    static ExitStatus exited(std::uint32_t code) { return ExitStatus(code, std::nullopt); }
    static ExitStatus killed_by(int signal) { return ExitStatus(0, signal); }

    // "exit code: {code}" (hexadecimal "0x…" with 8 digits when the code's top bit is set), or
    // "signal: {N}".
    std::string text() const;
    // The code read as a signed 32-bit number; 128 + N for a death by signal N, as shells report it.
    std::int32_t reported_code() const;
    std::optional<int> signal() const { return signal_; }

private:
    ExitStatus(std::uint32_t code, std::optional<int> signal) : code_(code), signal_(signal) {}
    std::uint32_t code_;
    std::optional<int> signal_;
};

struct SpawnOptions {
    std::filesystem::path program;
    std::vector<std::string> arguments;
    // Added to the shell's own environment, replacing variables of the same name.
    std::vector<std::pair<std::string, std::string>> environment;
};

// A started child process with its standard output and standard error piped to the shell;
// standard input and the working folder are the shell's own.
//
// The child leads a process group of its own, and whatever ends it ends the whole group, so that
// workers it starts (a launcher with a server process, a server with workers) never outlive it.
// A shell that is killed outright cannot end the group itself: a small guard process (/bin/sh)
// sits in the group and waits for the end of a pipe whose writing end only the shell holds. The
// kernel closes that end when the shell dies, however it dies, and the guard then kills the group
// and with it itself. The child itself also gets a parent-death signal, which ends it at once.
class ChildProcess {
public:
    // A program that cannot be started (missing, not executable) is a failure with the system's
    // error text, never a started child.
    static std::expected<std::unique_ptr<ChildProcess>, std::string> spawn(const SpawnOptions& options);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Releasing the record of a child that still runs ends it with its group.
    ~ChildProcess();

    std::uint32_t pid() const { return pid_; }
    UniqueFd take_stdout() { return std::move(stdout_); }
    UniqueFd take_stderr() { return std::move(stderr_); }

    // Nothing while the process runs; how it ended once it has (it is then reaped, and what was
    // left of its group is killed).
    std::expected<std::optional<ExitStatus>, std::string> try_wait();
    // Kills the process with its whole group and waits for it to end; failures are ignored.
    void kill_and_reap();

private:
    ChildProcess(std::uint32_t pid, UniqueFd out, UniqueFd err);
    void start_guard();
    // Kills the group while its leader, not yet reaped, still holds the group's number.
    void end_group_and_guard();

    std::uint32_t pid_;
    UniqueFd stdout_;
    UniqueFd stderr_;
    std::optional<ExitStatus> ended_;
    std::optional<pid_t> guard_;
    UniqueFd guard_pipe_;
};

// The image name under which the system lists a running process, or nothing when there is no
// such process or it cannot be read.
std::optional<std::string> process_image_name(std::uint32_t pid);
// Kills the process at once, and with it the process group it leads (a backend started by
// spawn() leads one); a number that names no single process (0, or beyond the system's range) is
// refused, as are all failures.
void force_kill(std::uint32_t pid);
// The process's parent, or nothing when there is no such process.
std::optional<std::uint32_t> parent_of(std::uint32_t pid);

}  // namespace quelda::platform
