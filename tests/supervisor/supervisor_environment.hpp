#pragma once
#include <cstdlib>

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace quelda::testing {

// Set once before any thread starts, because the supervisor's threads read the environment: one
// home folder for the whole run, a readiness probe cut to 8 attempts in on_setup, and proxies that
// would swallow every request if the probe used them.
class SupervisorEnvironment : public ::testing::Environment {
public:
    static fs::path home() { return fs::temp_directory_path() / ("quelda-sup-home-" + std::to_string(::getpid())); }

    void SetUp() override {
        fs::remove_all(home());
        fs::create_directories(home());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("QUELDA_TEST_READINESS_ATTEMPTS", "8", 1);
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            ::setenv(proxy, "http://127.0.0.1:9", 1);
        }
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        for (const char* unset : {"APPDIR", "QUELDA_DATA_DIR", "QUELDA_CRASH_REPORTING_SURFACE"}) ::unsetenv(unset);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(home(), ignored);
    }
};

// Starts each test with an empty data folder.
class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ignored;
        fs::remove_all(SupervisorEnvironment::home() / ".quelda", ignored);
    }
    static fs::path logs() { return SupervisorEnvironment::home() / ".quelda/logs"; }
    static std::string log(const char* name) { return read_text(logs() / name); }
};

}  // namespace quelda::testing
