#pragma once
// What the shell fixes of the backend program, which is a separate program outside the shell:
// its name, how it is started, the environment it is given, and the paths the shell and the
// front end call without the API token. Everything else about the backend is its own business.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace quelda::backend_contract {

// The platform's executable suffix (".exe" on Windows).
#ifdef _WIN32
inline constexpr std::string_view executable_suffix = ".exe";
#else
inline constexpr std::string_view executable_suffix = "";
#endif

// The backend's process must carry this in its image name (any letter case), or a leftover of an
// earlier run is not killed at the next start.
inline constexpr std::string_view program_stem = "quelda-backend";

inline std::string program_name() { return fmt::format("{}{}", program_stem, executable_suffix); }

// The backend listens for HTTP on 127.0.0.1 at the port it is given.
inline std::vector<std::string> arguments(std::uint16_t port) {
    return {"serve", "--host", "127.0.0.1", "--port", std::to_string(port)};
}

inline constexpr std::string_view api_token_variable = "QUELDA_API_TOKEN";
inline constexpr std::string_view frontend_origin_variable = "QUELDA_FRONTEND_ORIGIN";

// Added to (or replacing in) the shell's own environment. The origin is empty when the shell
// serves no front end.
inline std::vector<std::pair<std::string, std::string>> environment(std::string_view api_token,
                                                                    std::string_view frontend_origin) {
    return {
        {"HF_HUB_OFFLINE", "1"},
        {"TRANSFORMERS_OFFLINE", "1"},
        {"PYTHONUTF8", "1"},
        {std::string(api_token_variable), std::string(api_token)},
        {std::string(frontend_origin_variable), std::string(frontend_origin)},
        {"HF_HUB_DISABLE_SYMLINKS_WARNING", "1"},
    };
}

// Answers 2xx once the API is served; the shell asks it while it waits for the backend.
inline constexpr std::string_view readiness_path = "/api/readiness";
// Answers 2xx while the backend is up; the front end polls it while it waits.
inline constexpr std::string_view health_path = "/api/health";
// Every API request of the front end carries the token in this header.
inline constexpr std::string_view token_header = "X-Quelda-Token";

}  // namespace quelda::backend_contract
