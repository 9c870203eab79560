#pragma once

namespace quelda {

// The whole start of the shell; hands the main thread to the event loop and never returns.
[[noreturn]] void run();

}  // namespace quelda
