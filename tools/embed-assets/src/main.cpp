// embed-assets --namespace <ns> <dist folder> <output .cpp> <output blob>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <sodium.h>

#include "embed_assets.hpp"

namespace {

// Writes to a sibling ".tmp" file and then renames it over the target, so the target changes only
// once every byte has flushed; returns false if the open, write, flush or rename fails.
bool write_file(const std::filesystem::path& file, std::span<const char> bytes) {
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The flush result reflects the stream state, so an earlier failure to open or write also
        // lands here.
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, file, error);
    return !error;
}

// Prints the prefixed message to stderr and returns exit status 1, so main can return it directly.
int fail(std::string_view message) {
    fmt::print(stderr, "embed-assets: {}\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 || std::string_view(argv[1]) != "--namespace")
        return fail("usage: embed-assets --namespace <ns> <dist folder> <output .cpp> <output blob>");
    // sodium_init returns a negative value on failure, and this check runs before any table is
    // built.
    if (sodium_init() < 0) return fail("libsodium cannot start");
    std::string ns = argv[2];
    std::filesystem::path dist = argv[3], source = argv[4];
    // The emitted source names this path for the assembler, so making it absolute lets that
    // compile find the blob from any working directory.
    auto blob_file = std::filesystem::absolute(argv[5]);

    auto table = embed::build_table(dist);
    if (!table) return fail(table.error());
    auto blob = embed::blob_of(*table);
    auto code = embed::emit_source(*table, ns, blob_file);
    // The blob first: the source names it, and its compile must see the new bytes.
    if (!write_file(blob_file, {reinterpret_cast<const char*>(blob.data()), blob.size()}))
        return fail(fmt::format("cannot write {}", blob_file.string()));
    if (!write_file(source, code)) return fail(fmt::format("cannot write {}", source.string()));
    return 0;
}
