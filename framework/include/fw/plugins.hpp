#pragma once
// The platform plugins, registered by the app in its own order.
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fw/app.hpp"

namespace fw::plugins {

// Called on the running instance when a second launch hands over its arguments and folder.
using SecondLaunch = std::function<void(const AppHandle& app, std::vector<std::string> arguments,
                                        std::string working_directory)>;

// Makes this process the one instance of the application for the signed-in user, or hands the
// launch over to the running instance and ends the process with exit code 0.
std::unique_ptr<Plugin> single_instance(std::string identifier, SecondLaunch on_second_launch);
// Gives up this process's single-instance claim, so that a fresh start of the program (a restart)
// can become the instance; nothing when the process holds no claim.
void release_single_instance();
// The exit code with which the process plugin asks the loop to end for a restart: the exit runs its
// run-loop events like any other, and then the process replaces itself with a fresh start of the
// same executable and arguments. No real exit status can be this value.
inline constexpr int restart_exit_code = std::numeric_limits<int>::max();

std::unique_ptr<Plugin> shell();
std::unique_ptr<Plugin> dialog();
std::unique_ptr<Plugin> clipboard();
std::unique_ptr<Plugin> opener();
std::unique_ptr<Plugin> process();
std::unique_ptr<Plugin> updater();
std::unique_ptr<Plugin> fs();

}  // namespace fw::plugins
