#pragma once
// Test fixtures of the update tests: a test certificate authority, minisign key pairs and loopback
// HTTP(S) servers, all made at test time; the shared temporary folders, files and environment
// overrides beside them.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/test_system.hpp"

namespace quelda::update::testing {

using quelda::testing::free_loopback_port;
using quelda::testing::read_text;
using quelda::testing::ScopedEnv;
using quelda::testing::TempDir;
using quelda::testing::write_text;

// Runs a shell command; a non-zero exit throws with the command in the message.
void run_command(const std::string& command);
std::string quoted(const std::filesystem::path& path);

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

}  // namespace quelda::update::testing
