/*
 * Opens its own connection to the X server and polls the root window's direct children until one
 * is viewable and carries a _NET_WM_PID equal to the given process. It then sends that window a
 * WM_PROTOCOLS client message naming WM_DELETE_WINDOW. The connection is closed before returning,
 * whether or not a window was found.
 */
#include "window_close.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "support/shell_harness.hpp"

namespace quelda::testing {

bool close_window_of(pid_t pid, std::chrono::milliseconds bound) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    Atom wm_pid = XInternAtom(display, "_NET_WM_PID", False);
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    auto owned_visible = [&](Window window) {
        XWindowAttributes attributes;
        // Windows that are not mapped yet, or are unmapped again, are skipped, so only a window on
        // screen counts.
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // Asks for one 32-bit item, which Xlib hands back as a long, hence the unsigned long read.
        // A count other than one, or no data, means no usable property, so the window counts as
        // not owned.
        bool owned = XGetWindowProperty(display, window, wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                        &after, &data) == Success &&
                     data != nullptr && count == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid);
        if (data) XFree(data);
        return owned;
    };
    Window target = 0;
    wait_until(
        [&] {
            Window root, parent, *children = nullptr;
            unsigned int count = 0;
            XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
            for (unsigned int i = 0; i < count && target == 0; ++i) {
                // Only the first match is kept, and the lambda's true result ends the wait.
                if (owned_visible(children[i])) target = children[i];
            }
            if (children) XFree(children);
            return target != 0;
        },
        bound);
    if (target != 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        // With an empty event mask, the event goes to the client that created the window.
        XSendEvent(display, target, False, NoEventMask, &event);
        XFlush(display);
    }
    XCloseDisplay(display);
    return target != 0;
}

}  // namespace quelda::testing
