#include "downloads.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "runtime_hooks.hpp"
#include "support.hpp"

namespace fw::plugins::detail {

namespace {

namespace fsys = std::filesystem;

// Enough for any folder a person keeps; the bound only stops a loop over a full folder.
constexpr int max_numbered_names = 10000;

std::string numbered(const std::string& name, int number) {
    if (number == 0) return name;
    fsys::path path(name);
    return fmt::format("{} ({}){}", path.stem().string(), number, path.extension().string());
}

void report(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
    // The user may have changed the folder since the last download.
    g_reload_user_special_dirs_cache();
    auto folder = download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), home_dir());
    auto name = download_file_name(suggested ? suggested : "");
    auto reserved = reserve_download(folder, name);
    gchar* uri = reserved ? g_filename_to_uri(reserved->c_str(), nullptr, nullptr) : nullptr;
    if (!uri) {
        report(fmt::format("download of {} refused: {}", name, reserved ? "no file URI" : reserved.error()));
        webkit_download_cancel(download);
        return TRUE;
    }
    // The reserved file is ours to fill.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void download_failed(WebKitDownload* download, GError* error, gpointer) {
    const gchar* uri = webkit_download_get_destination(download);
    if (gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr) {
        std::error_code ignored;
        fsys::remove(path, ignored);
        g_free(path);
    }
    report(fmt::format("download failed: {}", error ? error->message : "unknown error"));
}

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), nullptr);
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
    auto separator = suggested.find_last_of("/\\");
    std::string_view name = separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);
    if (name.empty() || name == "." || name == "..") return "download";
    return std::string(name);
}

fsys::path download_folder(const char* xdg_download_dir, const fsys::path& home) {
    if (xdg_download_dir && *xdg_download_dir) return xdg_download_dir;
    return home / "Downloads";
}

std::expected<fsys::path, std::string> reserve_download(const fsys::path& folder, const std::string& name) {
    std::error_code error;
    fsys::create_directories(folder, error);
    if (error) return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), error.message()));
    for (int number = 0; number < max_numbered_names; ++number) {
        auto path = folder / numbered(name, number);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) {
            return std::unexpected(fmt::format("cannot create {}: {}", path.string(), std::strerror(errno)));
        }
    }
    return std::unexpected(fmt::format("no free name for {} in {}", name, folder.string()));
}

void attach_web_context(WebKitWebContext* context) {
    g_signal_connect(context, "download-started", G_CALLBACK(download_started), nullptr);
}

}  // namespace fw::plugins::detail
