#include "support.hpp"

#include <cstdlib>
#include <stdexcept>

#include <sodium.h>
#include <zip.h>

namespace quelda::update::testing {
namespace fs = std::filesystem;

void run_command(const std::string& command) {
    // Output is discarded and stdin closed, so a tool that prompts cannot block a test; any
    // non-zero status, including a shell that fails to start, throws.
    if (std::system((command + " >/dev/null 2>&1 </dev/null").c_str()) != 0) {
        throw std::runtime_error("command failed: " + command);
    }
}

std::string quoted(const fs::path& path) {
    // Single quotes let paths with spaces pass through the shell as one word.
    std::string text = "'";
    text += path.string();
    text += "'";
    return text;
}

std::vector<fs::path> list_folder(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
    return entries;
}

std::string base64_encode(std::string_view bytes) {
    // The encoded length includes a terminating NUL, which the resize below drops; for example 3
    // bytes give 4 characters plus NUL, and 4 characters are returned.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::string base64_decode(std::string_view text) {
    // Decoded bytes are never more than the text's characters, so this buffer is always large
    // enough. With no ignore set and no end pointer, any character outside the alphabet, a newline
    // included, makes the call fail.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("bad base64");
    }
    bytes.resize(length);
    return bytes;
}

std::string zip_archive(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The archive is built in a temporary file and returned as its bytes.
    TempDir dir;
    auto path = dir.path() / "archive.zip";
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create a test archive");
    for (const auto& [name, content] : entries) {
        // With freep 0, libzip neither copies nor frees the content; the data is read at
        // zip_close, while the caller's entries are still alive.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        if (zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A source that was not added still belongs to the caller, so it is freed here; once
            // added, the archive owns it.
            zip_source_free(source);
            throw std::runtime_error("cannot add " + name + " to a test archive");
        }
    }
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write a test archive");
    return read_text(path);
}

const TestCertificates& test_certificates() {
    // The folder is static too, so the certificate files live as long as the process; the lambda
    // runs once, on first call.
    static TempDir dir;
    static const TestCertificates certificates = [] {
        auto d = dir.path();
        TestCertificates made{d / "ca.pem", d / "server.pem", d / "server.key"};
        run_command("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
                    "'/CN=Quelda Test CA' -keyout " + quoted(d / "ca.key") + " -out " + quoted(made.ca_certificate));
        run_command("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=127.0.0.1' "
                    "-keyout " + quoted(made.server_key) + " -out " + quoted(d / "server.csr"));
        write_text(d / "ext.cnf", "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        run_command("openssl x509 -req -days 2 -in " + quoted(d / "server.csr") + " -CA " +
                    quoted(made.ca_certificate) + " -CAkey " + quoted(d / "ca.key") +
                    " -CAcreateserial -extfile " + quoted(d / "ext.cnf") + " -out " + quoted(made.server_certificate));
        ::setenv("QUELDA_TEST_CA_FILE", made.ca_certificate.c_str(), 1);
        return made;
    }();
    return certificates;
}

SigningKey::SigningKey() {
    // "-W" makes an unencrypted secret key, so sign later runs without a password prompt.
    run_command("minisign -G -W -p " + quoted(dir_.path() / "key.pub") + " -s " + quoted(dir_.path() / "key.sec"));
}

std::string SigningKey::public_key_base64() const { return base64_encode(read_text(dir_.path() / "key.pub")); }

// Every call writes the same "data" and "data.minisig" files in the key's folder, so signatures
// from one key are made one at a time.
std::string SigningKey::sign(std::string_view data, bool prehashed, const std::string& trusted_comment) const {
    auto file = dir_.path() / "data";
    auto signature = dir_.path() / "data.minisig";
    write_text(file, data);
    run_command(std::string("minisign -S ") + (prehashed ? "" : "-l ") + "-s " + quoted(dir_.path() / "key.sec") +
                " -m " + quoted(file) + " -x " + quoted(signature) + " -t '" + trusted_comment + "'");
    return base64_encode(read_text(signature));
}

LocalServer::LocalServer(bool https) : https_(https) {
    // The first https server triggers certificate creation and the QUELDA_TEST_CA_FILE export.
    if (https) {
        const auto& certificates = test_certificates();
        server_ = std::make_unique<httplib::SSLServer>(certificates.server_certificate.c_str(),
                                                       certificates.server_key.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
}

LocalServer::~LocalServer() {
    // stop ends listen_after_bind, so the join below returns; a server that was never started has
    // no thread to join.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void LocalServer::start() {
    // The socket listens once bound, so clients can connect before the accept loop runs.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    // The thread uses this object through `this`, which is why the destructor must join it.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

std::string LocalServer::url(std::string_view path) const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace quelda::update::testing
