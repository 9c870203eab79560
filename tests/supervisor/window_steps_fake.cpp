// The window steps of the set-up hook belong to the window module; here they only record that the
// supervisor took them, and when.
#include "test_support.hpp"
#include "window/navigate.hpp"
#include "window/self_heal.hpp"

namespace quelda {

void navigate_main_window(const fw::AppHandle& app, std::optional<std::uint16_t> frontend_port) {
    static_cast<testing::FakeApp&>(*app).record("navigate_main_window", frontend_port ? nlohmann::json(*frontend_port) : nullptr);
}

void start_self_heal(const fw::AppHandle& app, std::optional<std::string> frontend_origin) {
    static_cast<testing::FakeApp&>(*app).record("start_self_heal", frontend_origin ? nlohmann::json(*frontend_origin) : nullptr);
}

}  // namespace quelda
