/*
 * Handles web-view downloads through GObject signals. attach_web_context hooks download-started on
 * a WebKit context, and that handler connects decide-destination, failed and finished on each
 * download. decide-destination picks the user's download folder, cleans the suggested name and
 * reserves a new file by exclusive creation, then points WebKit at it with overwriting allowed, or
 * cancels. failed deletes that file and emits "download-failed"; finished emits
 * "download-finished" unless the failed mark is set. The App travels as signal user data.
 */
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

// Number 0 leaves the name unchanged; otherwise " (n)" goes between stem and last extension, so
// "report.tar.gz" with 2 becomes "report.tar (2).gz".
std::string numbered(const std::string& name, int number) {
    if (number == 0) return name;
    fsys::path path(name);
    return fmt::format("{} ({}){}", path.stem().string(), number, path.extension().string());
}

// The precision form prints exactly the view's bytes, since a string_view need not end in a null
// byte.
void report(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
}

// Set on a download once it failed: WebKit reports "finished" after "failed" as well.
constexpr const char* failed_mark = "fw-download-failed";

std::string source_url(WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

// The special-directory cache is reloaded before each download. Both branches return TRUE, which
// stops further handlers of this signal from choosing a destination.
gboolean decide_destination(WebKitDownload* download, const gchar* suggested, gpointer) {
    // The user may have changed the folder since the last download.
    g_reload_user_special_dirs_cache();
    auto folder = download_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), home_dir());
    auto name = download_file_name(suggested ? suggested : "");
    auto reserved = reserve_download(folder, name);
    gchar* uri = reserved ? g_filename_to_uri(reserved->c_str(), nullptr, nullptr) : nullptr;
    if (!uri) {
        // The message reads "no file URI" when the reservation worked and only the URI conversion
        // failed; otherwise it carries the reservation's error.
        report(fmt::format("download of {} refused: {}", name, reserved ? "no file URI" : reserved.error()));
        // Cancelling reports the download as failed, which tells the page.
        webkit_download_cancel(download);
        return TRUE;
    }
    // The reserved file is ours to fill.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

// The mark is set first because WebKit still emits "finished" afterwards. The destination file,
// including the empty one that was reserved, is removed with errors ignored. A null GError is
// reported as "unknown error".
void download_failed(WebKitDownload* download, GError* error, gpointer data) {
    g_object_set_data(G_OBJECT(download), failed_mark, GINT_TO_POINTER(1));
    const gchar* uri = webkit_download_get_destination(download);
    if (gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr) {
        std::error_code ignored;
        fsys::remove(path, ignored);
        g_free(path);
    }
    std::string reason = error ? error->message : "unknown error";
    report(fmt::format("download failed: {}", reason));
    static_cast<App*>(data)->emit("download-failed", json{{"url", source_url(download)}, {"error", reason}});
}

void download_finished(WebKitDownload* download, gpointer data) {
    // Only the saved file's name, not its full path, goes to the page; it is empty when WebKit
    // reports no destination.
    if (g_object_get_data(G_OBJECT(download), failed_mark)) return;
    std::string name;
    const gchar* uri = webkit_download_get_destination(download);
    if (gchar* path = uri ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr) {
        name = fsys::path(path).filename().string();
        g_free(path);
    }
    static_cast<App*>(data)->emit("download-finished", json{{"url", source_url(download)}, {"name", name}});
}

// decide-destination gets no user data; failed and finished receive the App pointer passed to
// attach_web_context.
void download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(download_failed), data);
    g_signal_connect(download, "finished", G_CALLBACK(download_finished), data);
}

// C0 controls (below 0x20) and DEL.
bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// The C1 controls U+0080..U+009F, as UTF-8 (0xC2 0x80..0xC2 0x9F).
bool is_c1_control(std::string_view text, std::size_t at) {
    // The length check makes sure a second byte exists before it is read.
    return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xc2 &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 && static_cast<unsigned char>(text[at + 1]) <= 0x9f;
}

}  // namespace

std::string download_file_name(std::string_view suggested) {
    auto separator = suggested.find_last_of("/\\");
    std::string_view last = separator == std::string_view::npos ? suggested : suggested.substr(separator + 1);
    std::string name;
    for (std::size_t at = 0; at < last.size(); ++at) {
        if (is_c1_control(last, at)) {
            // Together with the loop's own increment, this skips both bytes of the C1 character.
            ++at;
            continue;
        }
        char c = last[at];
        if (is_control(static_cast<unsigned char>(c))) continue;
        // ".." anywhere collapses to one dot.
        if (c == '.' && !name.empty() && name.back() == '.') continue;
        name.push_back(c);
    }
    // No hidden file and no name that ends in a dot or a blank.
    auto first = name.find_first_not_of(". ");
    // A name made only of dots and blanks, or an empty one, becomes "download".
    if (first == std::string::npos) return "download";
    auto last_kept = name.find_last_not_of(". ");
    return name.substr(first, last_kept - first + 1);
}

fsys::path download_folder(const char* xdg_download_dir, const fsys::path& home) {
    // An empty XDG value counts as unset.
    if (xdg_download_dir && *xdg_download_dir) return xdg_download_dir;
    return home / "Downloads";
}

// O_EXCL makes creation fail with EEXIST when a name is taken, and the loop then tries the next
// number, from 0 up to 9999. Any other errno stops at once. The descriptor is closed straight away
// because the file only reserves the name and WebKit writes it later. The mode 0644 is still
// narrowed by the process's file-creation mask.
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

// The App is handed to every download's failed and finished handlers as a raw pointer.
void attach_web_context(App& app, WebKitWebContext* context) {
    // The app outlives every web context it makes.
    g_signal_connect(context, "download-started", G_CALLBACK(download_started), &app);
}

}  // namespace fw::plugins::detail
