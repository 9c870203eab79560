#include <exception>

#include "update/manifest.hpp"
#include "update/update_commands.hpp"

namespace quelda {

void check_for_update(const fw::AppHandle&, const fw::Invoke& call) {
    // The front end cannot tell a missing manifest from a failed fetch: every failure is null.
    try {
        auto manifest = update::fetch_update_manifest();
        call.resolve(manifest ? update::manifest_json(*manifest) : fw::json(nullptr));
    } catch (const std::exception&) {
        call.resolve(nullptr);
    }
}

}  // namespace quelda
