// Benchmark: peak resident memory and time of downloading and verifying a 100 MiB update from a
// loopback server. Run by hand: update_download_bench [http|https]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

#include <fmt/format.h>

#include "support.hpp"
#include "update/download.hpp"
#include "update/minisign.hpp"

namespace {

using namespace quelda::update;
namespace fs = std::filesystem;

// 104857600 bytes.
constexpr std::size_t update_size = 100 * 1024 * 1024;

// A kibibyte figure from /proc/self/status ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
    // A line reads like "VmRSS:   1234 kB". stol skips the spaces and stops at " kB". -1 means the
    // field was not found.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

// Resets the peak resident size to the current one, so the peak measured is the download's.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A fixed seed makes the file the same on every run. Each block is 65536 words, or 512 KiB, and
// 200 blocks fill exactly update_size.
void write_update(const fs::path& path) {
    std::ofstream file(path, std::ios::binary);
    std::mt19937_64 random(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::size_t written = 0; written < update_size; written += block.size() * 8) {
        for (auto& word : block) word = random();
        if (written == 0) std::memcpy(block.data(), "MZ", 2);
        file.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

// Serves the file from disk piece by piece so that the server does not hold it in memory.
void serve_file(httplib::Server& server, const fs::path& path) {
    // Each request opens its own stream, which the provider shares. Each provider call reads at
    // most 256 KiB at the requested offset and writes what was read, so the server holds one piece
    // at a time until update_size bytes have gone out.
    server.Get("/update.exe", [path](const httplib::Request&, httplib::Response& response) {
        auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
        response.set_content_provider(update_size, "application/octet-stream",
                                      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          std::vector<char> buffer(std::min<std::size_t>(length, 256 * 1024));
                                          file->seekg(static_cast<std::streamoff>(offset));
                                          file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                                          sink.write(buffer.data(), static_cast<std::size_t>(file->gcount()));
                                          return true;
                                      });
    });
}

}  // namespace

int main(int argc, char** argv) {
    // Any argument other than "https" runs over plain http.
    bool https = argc > 1 && std::string_view(argv[1]) == "https";
    testing::TempDir dir;
    auto path = dir.path() / "update.exe";
    write_update(path);
    testing::SigningKey key;
    auto signature = key.sign(testing::read_text(path));

    testing::LocalServer server(https);
    serve_file(server.routes(), path);
    server.start();

    // The baseline is taken after writing and signing, and the peak is reset just before the
    // download, so VmHWM covers only downloading and verifying.
    long baseline = status_kib("VmRSS");
    reset_peak();
    auto started = std::chrono::steady_clock::now();
    std::size_t events = 0;
    // events counts the progress callbacks for the report.
    auto download = download_update(server.url("/update.exe"), "quelda-updater/bench",
                                     [&events](const DownloadProgress&) { ++events; });
    auto downloaded = std::chrono::steady_clock::now();
    if (!download) {
        fmt::print(stderr, "download failed: {}\n", download.error());
        return 1;
    }
    // Verifies the downloaded bytes against the signature made over the file on disk, timed apart
    // from the download.
    auto verified = verify_minisign(key.public_key_base64(), signature, *download);
    auto finished = std::chrono::steady_clock::now();
    if (!verified) {
        fmt::print(stderr, "verification failed: {}\n", verified.error());
        return 1;
    }
    auto ms = [](auto duration) { return std::chrono::duration<double, std::milli>(duration).count(); };
    fmt::print("{} loopback, {} MiB, {} progress events\n", https ? "https" : "http", update_size >> 20, events);
    fmt::print("download {:.0f} ms, verify {:.0f} ms, total {:.0f} ms\n", ms(downloaded - started),
               ms(finished - downloaded), ms(finished - started));
    // Kibibytes divided by 1024 give whole mebibytes, rounded down.
    fmt::print("resident before {} MiB, peak during {} MiB\n", baseline / 1024, status_kib("VmHWM") / 1024);
    return 0;
}
