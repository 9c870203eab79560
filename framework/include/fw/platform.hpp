#pragma once
// Small process-level facts the framework and the app share.
#include <filesystem>

namespace fw {

// The running executable's path, links resolved.
std::filesystem::path executable_path();

}  // namespace fw
