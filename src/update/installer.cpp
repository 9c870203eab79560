/*
 * Turns a downloaded, already verified update into an installer on disk and the command line that
 * runs it. stage_installer recognises the kind by the first bytes and creates a fresh temporary
 * folder. It then either writes the bytes there as one .exe or .msi file, or extracts a ZIP
 * archive and picks its first .exe or .msi. extract_zip checks every entry name before any file is
 * written. installer_command builds an NSIS or an msiexec command line, escaping the relaunch
 * arguments with the matching quoting rules.
 */
#include "update/installer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "platform/unique_fd.hpp"

namespace quelda::update {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must be called right after the failing system call; the result looks like
// "cannot create /tmp/x: Permission denied".
std::string system_error(std::string_view what, const fs::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

// A download shorter than the prefix never matches.
bool starts_with_bytes(std::span<const unsigned char> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                       [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

bool is_zip(std::span<const unsigned char> bytes) {
    using namespace std::string_view_literals;
    return starts_with_bytes(bytes, "PK\x03\x04"sv) || starts_with_bytes(bytes, "PK\x05\x06"sv) ||
           starts_with_bytes(bytes, "PK\x07\x08"sv) || starts_with_bytes(bytes, "PK00PK\x03\x04"sv);
}

// mkdtemp rewrites the pattern's buffer in place, so after success the pattern holds the created
// folder's name. The folder gets owner-only permissions.
std::expected<fs::path, std::string> make_update_folder(std::string_view product_name, std::string_view version) {
    std::error_code error;
    auto temp = fs::temp_directory_path(error);
    if (error) return std::unexpected(error.message());
    // mkdtemp draws six random letters or digits until the name is free, and creates the folder atomically.
    auto pattern = (temp / fmt::format("{}-{}-updater-XXXXXX", product_name, version)).string();
    if (!::mkdtemp(pattern.data())) return std::unexpected(system_error("cannot create the update folder", pattern));
    return fs::path(pattern);
}

// Loops because write may take fewer bytes than asked: 100 bytes written as 60 and then 40 take
// two rounds. An interrupted write (EINTR) is retried, and any other error ends with the path in
// the message.
std::expected<void, std::string> write_all(int fd, std::span<const unsigned char> bytes, const fs::path& path) {
    while (!bytes.empty()) {
        auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(system_error("cannot write", path));
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// O_TRUNC empties an existing file, and O_CLOEXEC keeps the descriptor out of programs started
// later. New files get mode 0644 minus the umask.
platform::UniqueFd create_file(const fs::path& path) {
    return platform::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

std::expected<void, std::string> write_file(const fs::path& path, std::span<const unsigned char> bytes) {
    auto file = create_file(path);
    if (!file) return std::unexpected(system_error("cannot create", path));
    return write_all(file.get(), bytes, path);
}

// Absolute names, drive prefixes and ".." parts would place a file outside the update folder.
bool escapes_folder(std::string_view name) {
    // An empty name is refused as well.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    // A ':' as the second character counts as a drive prefix, as in "C:x.exe".
    if (name.size() >= 2 && name[1] == ':') return true;
    // Splits on both '/' and '\\'. The <= bound visits a trailing empty part. "a/../b" gives the
    // parts "a", "..", "b" and is refused, while "a..b" and "..x" pass.
    for (std::size_t start = 0; start <= name.size();) {
        auto end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// zip_discard closes without writing anything back, which suits an archive opened read-only.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// The archive reads straight from the download's memory; with freep 0, libzip never frees those
// bytes, so the span must outlive the returned Archive. On failure the source is freed here
// because no archive took it over.
std::expected<Archive, std::string> open_archive(std::span<const unsigned char> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        return std::unexpected(message);
    }
    return Archive(archive);
}

// Every name is checked before anything is extracted, so one bad entry stops the whole archive
// with nothing written. Positions in the returned vector equal libzip's entry indices.
std::expected<std::vector<std::string>, std::string> entry_names(zip_t* archive) {
    std::vector<std::string> names;
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
        if (!name) return std::unexpected(zip_strerror(archive));
        if (escapes_folder(name)) return std::unexpected(fmt::format("archive entry escapes the update folder: {}", name));
        names.emplace_back(name);
    }
    return names;
}

// Copies in 64 KiB pieces until zip_fread returns 0; a negative read gives libzip's message for
// that entry.
std::expected<void, std::string> extract_entry(zip_t* archive, zip_uint64_t index, const fs::path& target) {
    std::unique_ptr<zip_file_t, EntryClose> entry(zip_fopen_index(archive, index, 0));
    if (!entry) return std::unexpected(zip_strerror(archive));
    auto file = create_file(target);
    if (!file) return std::unexpected(system_error("cannot create", target));
    std::array<unsigned char, 64 * 1024> buffer;
    for (;;) {
        auto read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) return std::unexpected(zip_file_strerror(entry.get()));
        if (read == 0) return {};
        if (auto written = write_all(file.get(), {buffer.data(), static_cast<std::size_t>(read)}, target); !written) {
            return written;
        }
    }
}

// Creates every missing parent; a folder that already exists is not an error.
std::expected<void, std::string> create_folders(const fs::path& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    return {};
}

// Searches only the folder's top level, in whatever order the filesystem lists it, and compares
// extensions case-sensitively, so "SETUP.EXE" or a nested installer is not found.
std::optional<StagedInstaller> first_installer_in(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        auto extension = entry.path().extension();
        if (extension == ".exe") return StagedInstaller{InstallerKind::Nsis, entry.path()};
        if (extension == ".msi") return StagedInstaller{InstallerKind::Msi, entry.path()};
    }
    return {};
}

// Extracts the whole archive into the folder, and then uses whatever first_installer_in finds as
// the installer.
std::expected<StagedInstaller, std::string> stage_archive(std::span<const unsigned char> download, const fs::path& folder) {
    if (auto extracted = extract_zip(download, folder); !extracted) return std::unexpected(extracted.error());
    auto installer = first_installer_in(folder);
    if (!installer) return std::unexpected("binary for the current target not found in the archive");
    return *installer;
}

// With product "App", version "1.2.0" and kind Msi, the file is "App-1.2.0-installer.msi" inside
// the folder.
std::expected<StagedInstaller, std::string> stage_file(std::span<const unsigned char> download, InstallerKind kind,
                                                       const fs::path& folder, std::string_view product_name,
                                                       std::string_view version) {
    auto extension = kind == InstallerKind::Nsis ? "exe" : "msi";
    auto path = folder / fmt::format("{}-{}-installer.{}", product_name, version, extension);
    if (auto written = write_file(path, download); !written) return std::unexpected(written.error());
    return StagedInstaller{kind, path};
}

// BasicUi adds no switches, so the setup program shows its normal pages.
std::vector<std::string_view> nsis_mode_arguments(InstallMode mode) {
    switch (mode) {
        case InstallMode::Passive: return {"/P", "/R"};
        case InstallMode::Quiet: return {"/S", "/R"};
        case InstallMode::BasicUi: return {};
    }
    return {};
}

// A value outside the enum falls back to /passive.
std::string_view msi_mode_argument(InstallMode mode) {
    switch (mode) {
        case InstallMode::Passive: return "/passive";
        case InstallMode::Quiet: return "/quiet";
        case InstallMode::BasicUi: return "/qb+";
    }
    return "/passive";
}

std::string replace_all(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

// Parameter order is the mode switches, /UPDATE, /ARGS, the escaped relaunch arguments, and then
// installer_args unescaped. Quiet with relaunch {"--x"} gives "/S /R /UPDATE /ARGS --x".
InstallerCommand nsis_command(const StagedInstaller& installer, InstallMode mode,
                              std::span<const std::string> relaunch_args, std::span<const std::string> installer_args) {
    std::vector<std::string> parameters;
    for (auto argument : nsis_mode_arguments(mode)) parameters.emplace_back(argument);
    parameters.emplace_back("/UPDATE");
    parameters.emplace_back("/ARGS");
    for (const auto& argument : relaunch_args) parameters.push_back(escape_nsis_argument(argument));
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    return {installer.path.string(), fmt::format("{}", fmt::join(parameters, " "))};
}

// Parameter order is /i, the quoted package path, the UI level, /promptrestart, installer_args
// unescaped, and then AUTOLAUNCHAPP and LAUNCHAPPARGS. The escaped relaunch arguments all sit
// inside the single pair of quotes of LAUNCHAPPARGS, which is LAUNCHAPPARGS="" when there are
// none.
InstallerCommand msi_command(const StagedInstaller& installer, InstallMode mode,
                             std::span<const std::string> relaunch_args, std::span<const std::string> installer_args,
                             const std::optional<std::string>& systemroot) {
    std::vector<std::string> escaped;
    for (const auto& argument : relaunch_args) escaped.push_back(escape_msi_argument(argument));
    std::vector<std::string> parameters{"/i", fmt::format("\"{}\"", installer.path.string()),
                                        std::string(msi_mode_argument(mode)), "/promptrestart"};
    parameters.insert(parameters.end(), installer_args.begin(), installer_args.end());
    parameters.emplace_back("AUTOLAUNCHAPP=True");
    parameters.push_back(fmt::format("LAUNCHAPPARGS=\"{}\"", fmt::join(escaped, " ")));
    auto program = systemroot ? *systemroot + "\\System32\\msiexec.exe" : std::string("msiexec.exe");
    return {program, fmt::format("{}", fmt::join(parameters, " "))};
}

}  // namespace

std::string_view installer_kind_text(InstallerKind kind) {
    switch (kind) {
        case InstallerKind::Nsis: return "an NSIS setup program";
        case InstallerKind::Msi: return "an MSI package";
        case InstallerKind::Zip: return "a ZIP archive";
    }
    return "an installer";
}

// The signatures are tried in this order; anything else, an empty download included, gives
// nothing.
std::optional<InstallerKind> recognise_installer(std::span<const unsigned char> bytes) {
    using namespace std::string_view_literals;
    if (starts_with_bytes(bytes, "MZ"sv)) return InstallerKind::Nsis;
    if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerKind::Msi;
    if (is_zip(bytes)) return InstallerKind::Zip;
    return {};
}

// The kind is decided before a folder is created, so an unrecognised download leaves nothing on
// disk. For a recognised one the folder exists even if staging then fails.
std::expected<StagedInstaller, std::string> stage_installer(std::span<const unsigned char> download,
                                                            std::string_view product_name, std::string_view version) {
    auto kind = recognise_installer(download);
    if (!kind) return std::unexpected("invalid updater binary format");
    auto folder = make_update_folder(product_name, version);
    if (!folder) return std::unexpected(folder.error());
    if (*kind == InstallerKind::Zip) return stage_archive(download, *folder);
    return stage_file(download, *kind, *folder, product_name, version);
}

std::expected<void, std::string> extract_zip(std::span<const unsigned char> archive_bytes, const fs::path& folder) {
    auto archive = open_archive(archive_bytes);
    if (!archive) return std::unexpected(archive.error());
    auto names = entry_names(archive->get());
    if (!names) return std::unexpected(names.error());
    for (std::size_t index = 0; index < names->size(); ++index) {
        const auto& name = (*names)[index];
        auto target = folder / name;
        // A name ending in '/' is a folder entry. For a file, its parent folders are created
        // first, since an archive need not list them.
        if (name.ends_with('/')) {
            if (auto created = create_folders(target); !created) return created;
            continue;
        }
        if (auto created = create_folders(target.parent_path()); !created) return created;
        if (auto extracted = extract_entry(archive->get(), index, target); !extracted) return extracted;
    }
    return {};
}

// Backslashes stay literal unless they precede a quote or the closing quote. 'C:\a b\' becomes
// '"C:\a b\\"', 'say "hi"' becomes '"say \"hi\""', a '/' alone also causes wrapping, and an empty
// argument becomes '""'.
std::string escape_nsis_argument(std::string_view argument) {
    bool wrap = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
    std::string out = wrap ? "\"" : "";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and the quote itself gets one more.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing quote, trailing backslashes are doubled so they do not escape it.
    out.append(wrap ? backslashes * 2 : backslashes, '\\');
    if (wrap) out += '"';
    return out;
}

// An empty argument becomes four quotes, and one with no space or quote is kept unchanged.
// Otherwise each quote turns into four, and the text is wrapped in doubled quotes: 'a b' gives
// '""a b""'. For '-k=v w' only the value is wrapped, giving '-k=""v w""'.
std::string escape_msi_argument(std::string_view argument) {
    if (argument.empty()) return "\"\"\"\"";
    if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
    auto quoted = replace_all(argument, '"', "\"\"\"\"");
    auto equals = quoted.find('=');
    if (argument.starts_with('-') && equals != std::string::npos) {
        return fmt::format("{}=\"\"{}\"\"", quoted.substr(0, equals), quoted.substr(equals + 1));
    }
    return fmt::format("\"\"{}\"\"", quoted);
}

// Every kind other than Msi takes the NSIS form. stage_installer only ever reports Nsis or Msi, so
// Zip does not arrive here from it.
InstallerCommand installer_command(const StagedInstaller& installer, InstallMode mode,
                                   std::span<const std::string> relaunch_args,
                                   std::span<const std::string> installer_args,
                                   const std::optional<std::string>& systemroot) {
    if (installer.kind == InstallerKind::Msi) {
        return msi_command(installer, mode, relaunch_args, installer_args, systemroot);
    }
    return nsis_command(installer, mode, relaunch_args, installer_args);
}

}  // namespace quelda::update
