#pragma once
// What the X server shows of a program's windows: the test run's display, read through Xlib.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _XDisplay;

namespace quelda::testing {

using XWindowId = unsigned long;

class XDisplay {
public:
    // The display named by DISPLAY; check connected() before use.
    XDisplay();
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The shown top-level windows of the process with the title.
    std::vector<XWindowId> windows(pid_t pid, std::string_view title);
    std::optional<std::pair<int, int>> size(XWindowId window);
    // The window that has the keyboard focus (0 for none, 1 for the pointer's root).
    XWindowId focus();
    // Gives the focus to no window, so that a later focus is observable.
    void clear_focus();

private:
    std::optional<unsigned long> cardinal(XWindowId window, const char* property);
    std::string title(XWindowId window);

    ::_XDisplay* display_ = nullptr;
};

}  // namespace quelda::testing
