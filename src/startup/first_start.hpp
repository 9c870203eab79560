#pragma once
// Whether the app's first start is still under way. It ends when the page has settled the first
// start's interface language with the backend, not when a window first opens: a first start left
// before the backend answered (its models can take minutes to load) is still a first start next time.

namespace quelda {

// Whether the first start had ended before this start (a mark in the data folder says so).
bool first_start_ended_before();

// Puts the mark in the data folder; false when it could not be written.
bool end_first_start();

}  // namespace quelda
