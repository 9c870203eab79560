// The process plugin: restarting the application. The restart goes through an exit request with
// the restart code, so the application's exit handling (stopping its helper processes) runs first;
// the runtime then calls restart_process instead of ending.
#include <glib.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fw/platform.hpp"
#include "fw/plugins.hpp"
#include "runtime_hooks.hpp"
#include "support.hpp"

namespace fw::plugins {
namespace {

std::vector<std::string> own_arguments() {
    gchar* contents = nullptr;
    gsize length = 0;
    std::vector<std::string> arguments;
    if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return arguments;
    for (std::string_view rest(contents, length); !rest.empty();) {
        auto end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    g_free(contents);
    return arguments;
}

class ProcessPlugin final : public Plugin {
public:
    std::string_view name() const override { return "process"; }

    bool handle(const AppHandle& app, const Invoke& call) override {
        if (detail::command_of(call) == "restart") {
            call.resolve(nullptr);
            app->request_exit(restart_exit_code);
        } else {
            call.reject(std::string(detail::not_available));
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> process() { return std::make_unique<ProcessPlugin>(); }

namespace detail {

[[noreturn]] void restart_process() {
    // The fresh start must become the single instance instead of handing over to this process.
    release_single_instance();
    // Nothing this process opened may live on in the fresh start.
    ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    auto arguments = own_arguments();
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    // The fresh start takes the mask it finds for the person's; it must not find this process's.
    ::umask(started_file_mask());
    ::execv("/proc/self/exe", argv.data());
    std::fprintf(stderr, "restart failed: %s\n", std::strerror(errno));
    std::fflush(stderr);
    ::_exit(1);
}

}  // namespace detail

}  // namespace fw::plugins
