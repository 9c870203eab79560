/*
 * Makes the backend's API token as a fresh random version-4 UUID string.
 */
#include "startup/token.hpp"

#include "platform/uuid.hpp"

namespace quelda {

std::optional<std::string> make_api_token() { return platform::random_uuid_v4(); }

}  // namespace quelda
