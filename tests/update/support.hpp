#pragma once
// Test fixtures of the update tests: temporary folders, a test certificate authority, minisign key
// pairs and loopback HTTP(S) servers, all made at test time.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace quelda::update::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs a shell command; a non-zero exit throws with the command in the message.
void run_command(const std::string& command);
std::string quoted(const std::filesystem::path& path);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder);

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

// A ZIP archive holding the named entries.
std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries);

// A certificate authority and a server certificate for 127.0.0.1, made once per test process; the
// update code is pointed at the authority through QUELDA_TEST_CA_FILE.
struct TestCertificates {
    std::filesystem::path ca_certificate;
    std::filesystem::path server_certificate;
    std::filesystem::path server_key;
};
const TestCertificates& test_certificates();

// A minisign key pair made with the minisign tool.
class SigningKey {
public:
    SigningKey();
    // Base64 of the public-key file, as the updater configuration holds it.
    std::string public_key_base64() const;
    // Base64 of the signature file, as the update feed carries it.
    std::string sign(std::string_view data, bool prehashed = true, const std::string& trusted_comment = "test") const;

private:
    TempDir dir_;
};

// A loopback server on a port the system picks; routes are added before start().
class LocalServer {
public:
    explicit LocalServer(bool https);
    ~LocalServer();
    httplib::Server& routes() { return *server_; }
    void start();
    // "{scheme}://127.0.0.1:{port}{path}"
    std::string url(std::string_view path) const;
    int port() const { return port_; }

private:
    bool https_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

// A loopback port with nothing listening on it.
int closed_port();

// Sets an environment variable for the lifetime of the object, restoring the old state afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace quelda::update::testing
