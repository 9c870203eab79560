#pragma once
// The events a window's web view sends when files are dragged over it from outside (a window
// whose configuration has drag_drop set). Every page of the application hears them, like any event;
// text and other drags that carry no files reach the page's own drag and drop instead.
//
//   "drag-enter"  {"paths": [absolute paths]}   files entered the window
//   "drag-over"   null                          the pointer moved while over the window
//   "drag-drop"   {"paths": [absolute paths]}   the files were dropped
//   "drag-leave"  null                          the drag left the window without a drop
//
// The dropped paths are admitted for reading before "drag-drop" is sent: a dropped file as that
// file, a dropped folder with everything below it.
#include <string_view>

namespace fw::plugins {

inline constexpr std::string_view drag_enter_event = "drag-enter";
inline constexpr std::string_view drag_over_event = "drag-over";
inline constexpr std::string_view drag_drop_event = "drag-drop";
inline constexpr std::string_view drag_leave_event = "drag-leave";

}  // namespace fw::plugins
