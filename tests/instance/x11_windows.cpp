/*
 * Reads, through one Xlib connection, what the X server shows of a program's windows for the
 * tests. The constructor installs a silent error handler and then opens the display, and every
 * query goes through that connection, so callers check connected() first. windows() walks the
 * root's direct children and keeps the viewable ones whose _NET_WM_PID and UTF-8 _NET_WM_NAME
 * match, reading them with cardinal() and title().
 */
#include "instance/x11_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quelda::testing {
namespace {

// A window may vanish between listing it and reading it; that is no failure of the test.
int ignore_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay() {
    // XSetErrorHandler is process-wide, so from here on errors on any Xlib connection in the test
    // process are ignored.
    XSetErrorHandler(ignore_error);
    display_ = XOpenDisplay(nullptr);
}

XDisplay::~XDisplay() {
    if (display_) XCloseDisplay(display_);
}

// Returns a value only for a 32-bit CARDINAL item. Xlib hands format-32 data back as an array of
// long, which is why the item is read as unsigned long.
std::optional<unsigned long> XDisplay::cardinal(XWindowId window, const char* property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom name = XInternAtom(display_, property, False);
    if (XGetWindowProperty(display_, window, name, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (data && count == 1 && format == 32) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

std::string XDisplay::title(XWindowId window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    // The length counts 32-bit units, so up to 4096 bytes of the title are read.
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) != Success) {
        return {};
    }
    std::string text = data ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data) XFree(data);
    return text;
}

std::vector<XWindowId> XDisplay::windows(pid_t pid, std::string_view wanted_title) {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<XWindowId> found;
    // XQueryTree writes the reported root back into root. Only the root's direct children are
    // examined.
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display_, children[i], &attributes) ||
            attributes.map_state != IsViewable) {
            continue;
        }
        if (cardinal(children[i], "_NET_WM_PID") == static_cast<unsigned long>(pid) &&
            title(children[i]) == wanted_title) {
            found.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return found;
}

std::optional<std::pair<int, int>> XDisplay::size(XWindowId window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes)) return std::nullopt;
    return std::pair{attributes.width, attributes.height};
}

XWindowId XDisplay::focus() {
    Window window = None;
    int revert = 0;
    XGetInputFocus(display_, &window, &revert);
    return window;
}

void XDisplay::clear_focus() {
    XSetInputFocus(display_, None, RevertToNone, CurrentTime);
    // Waits until the server has handled the focus change, so a focus() call that follows sees it.
    XSync(display_, False);
}

}  // namespace quelda::testing
