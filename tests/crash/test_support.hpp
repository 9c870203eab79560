#pragma once
// The shared temporary folders, environment overrides and file helpers, and the crash tests' own
// listings of a folder.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_system.hpp"

namespace crash_test {

using quelda::testing::read_text;
using quelda::testing::ScopedEnv;
using quelda::testing::TempDir;
using quelda::testing::write_text;

inline std::set<std::string> file_names(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

// The ".json" files of the folder.
inline std::vector<std::filesystem::path> report_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> reports;
    if (!std::filesystem::exists(dir)) return reports;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == ".json") reports.push_back(entry.path());
    }
    return reports;
}

}  // namespace crash_test
