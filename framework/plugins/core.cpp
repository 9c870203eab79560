// The framework's own modules as built-in plugins: the application's identity, path queries, and
// the modules whose commands this platform does not carry out. Event listening itself lives in the
// runtime, beside the pages it delivers to.
#include <fmt/format.h>

#include "runtime_hooks.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

// Always starts with major.minor.patch, then appends "-pre" and "+build" only when they are
// non-empty; for example 1.2.3 with pre "rc.1" and no build gives "1.2.3-rc.1".
std::string version_text(const SemVer& version) {
    auto text = fmt::format("{}.{}.{}", version.major, version.minor, version.patch);
    if (!version.pre.empty()) text += "-" + version.pre;
    if (!version.build.empty()) text += "+" + version.build;
    return text;
}

class AppModule final : public Plugin {
public:
    std::string_view name() const override { return "app"; }

    // The context is read on each call; every branch settles the call, and unknown commands are
    // rejected, so the method always returns true.
    bool handle(const AppHandle& app, const Invoke& call) override {
        const auto& context = app->context();
        auto command = detail::command_of(call);
        if (command == "version") {
            version(context, call);
        } else if (command == "name") {
            call.resolve(context.config.product_name);
        } else if (command == "identifier") {
            call.resolve(context.config.identifier);
        } else if (command == "bundle_type") {
            call.resolve(context.config.bundle_type);
        } else {
            call.reject(std::string(detail::not_available));
        }
        return true;
    }

private:
    // A version text in the configuration wins and is sent as written; the package version is
    // formatted only when the configuration has none, and the call is rejected only when both are
    // absent.
    static void version(const AppContext& context, const Invoke& call) {
        if (context.config.version) return call.resolve(*context.config.version);
        if (context.package_version) return call.resolve(version_text(*context.package_version));
        call.reject("the application has no version");
    }
};

class PathModule final : public Plugin {
public:
    std::string_view name() const override { return "path"; }

    // Both commands yield an expected, so one resolve or reject at the end settles the call
    // exactly once whichever branch ran.
    bool handle(const AppHandle&, const Invoke& call) override {
        auto command = detail::command_of(call);
        std::expected<std::string, std::string> answer;
        if (command == "resolve_directory") {
            answer = resolve_directory(call);
        } else if (command == "join") {
            answer = join(call);
        } else {
            answer = std::unexpected(std::string(detail::not_available));
        }
        if (answer) {
            call.resolve(*answer);
        } else {
            call.reject(answer.error());
        }
        return true;
    }

private:
    // Only "home" is served; any other directory name rejects with "the {name} directory is"
    // followed by the not-available text. With a "path" argument it is joined below home through
    // join_paths, so "/home/u" and "docs/" give "/home/u/docs"; without one the home folder itself
    // is returned.
    static std::expected<std::string, std::string> resolve_directory(const Invoke& call) {
        auto directory = detail::text_arg(call, "directory");
        if (!directory) return std::unexpected(directory.error());
        if (*directory != "home") {
            return std::unexpected(fmt::format("the {} directory is {}", *directory, detail::not_available));
        }
        auto below = detail::optional_text_arg(call, "path");
        if (!below) return std::unexpected(below.error());
        auto home = detail::home_dir();
        return *below ? detail::join_paths({home.string(), **below}) : home.string();
    }

    static std::expected<std::string, std::string> join(const Invoke& call) {
        const auto& args = call.args();
        // Arguments that are not an object count as having no "paths"; a value that is not a list,
        // or a list holding anything but strings, is rejected with invalid_args naming "paths".
        auto it = args.is_object() ? args.find("paths") : args.end();
        if (it == args.end() || !it->is_array() ||
            !std::ranges::all_of(*it, [](const json& part) { return part.is_string(); })) {
            return std::unexpected(detail::invalid_args(call, "paths", "expected a list of texts"));
        }
        return detail::join_paths(it->get<std::vector<std::string>>());
    }
};

// A module whose commands the page may be granted but which this platform does not offer.
class UnavailableModule final : public Plugin {
public:
    // The name is owned here, so the view returned by name() stays valid as long as the plugin
    // lives.
    explicit UnavailableModule(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    bool handle(const AppHandle&, const Invoke& call) override {
        call.reject(std::string(detail::not_available));
        return true;
    }

private:
    std::string name_;
};

}  // namespace

namespace detail {

// Empty parts are skipped and the rest joined with '/', then normalised lexically; no file system
// is touched. A later absolute part does not restart the path: {"a", "/b"} becomes "a//b" and then
// "a/b". A trailing separator is dropped unless the result is the root: {"/a", "b/../c/"} becomes
// "/a/c/" and then "/a/c", while "/" stays "/". All-empty input gives ".".
std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const auto& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    if (joined.empty()) return ".";
    auto normal = std::filesystem::path(joined).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal.empty() ? "." : normal.string();
}

// Order is app, then path, then seven modules that reject every command they receive.
std::vector<std::unique_ptr<Plugin>> builtin_plugins() {
    std::vector<std::unique_ptr<Plugin>> modules;
    modules.push_back(std::make_unique<AppModule>());
    modules.push_back(std::make_unique<PathModule>());
    for (const char* name : {"event", "image", "menu", "resources", "tray", "webview", "window"}) {
        modules.push_back(std::make_unique<UnavailableModule>(name));
    }
    return modules;
}

}  // namespace detail

}  // namespace fw::plugins
