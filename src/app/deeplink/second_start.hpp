#pragma once
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "os/single_instance.hpp"
#include "platform/app.hpp"

namespace zarnu {

// What the running process does with a second start's arguments: the
// deep-link feature's pass-through of a lone link first, then the own scan,
// which hands the first link argument on or else brings "main" forward.
// Runs on the main thread. The working folder is not used.
void handle_second_instance(const AppHandle& app, std::vector<std::string> args, std::string cwd);

// The single-instance step of start-up. Gives back the running instance's
// listener, or nullptr when this start handed its arguments to a running one
// and must end with 0. The error is the fatal start-up message.
Result<std::unique_ptr<os::SingleInstance>> start_single_instance(
    const std::vector<std::string>& args);

// From now on second starts reach handle_second_instance on the main thread.
void forward_second_starts(os::SingleInstance& instance, AppHandle app);

}  // namespace zarnu
