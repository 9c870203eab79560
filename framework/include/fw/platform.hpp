#pragma once
// Small process-level facts the framework and the app share.
#include <sys/types.h>

#include <filesystem>

namespace fw {

// The running executable's path, links resolved.
std::filesystem::path executable_path();

// Makes every file the process creates private to its owner (file-creation mask 077), including
// those of the processes it starts for itself, and remembers the mask it was started with. Call
// once, first thing, before any other thread exists.
void keep_created_files_private();
// The mask the process was started with: what the programs it opens for the person (a browser, a
// mail client, a file manager) and its own restart get back, so that they do not run with this
// process's private one. The current mask when keep_created_files_private was not called.
mode_t started_file_mask();

}  // namespace fw
