#pragma once
// What every test suite needs of the system around it: temporary folders, whole files, bounded
// waits, environment variables set for a scope, whether a process lives, and a free loopback port.
// Nothing here depends on GTK or on the shell's own code.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelda::testing {

using namespace std::chrono_literals;

// Polls the condition every interval until it holds or the bound passes; true when it held.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds bound,
                std::chrono::milliseconds interval = 20ms);

// The file's bytes; empty when it cannot be read.
std::string read_text(const std::filesystem::path& path);
// Creates or truncates the file, and the folders above it, and writes the bytes.
void write_text(const std::filesystem::path& path, std::string_view bytes);

// A fresh folder "quelda-{label}-XXXXXX" in the system's temporary folder, removed with everything
// in it at the end.
class TempDir {
public:
    explicit TempDir(std::string_view label = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or, with no value, unsets) an environment variable for the life of the object and puts the
// old state back afterwards.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Whether a process with the pid exists and has not ended (a zombie has ended).
bool process_alive(pid_t pid);

// A loopback port that nothing listened on at the moment of asking, kept from other tests and from
// loopback connections until this process ends, for a program the test starts to bind.
std::uint16_t free_loopback_port();

}  // namespace quelda::testing
