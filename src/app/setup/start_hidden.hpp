#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnu {

inline constexpr std::string_view kHiddenArgument = "--hidden";

// Decides, once per start, whether the main window starts hidden. The marker
// is deleted whenever its path is known, so one marker hides one start; when
// it existed the command line is not looked at. Otherwise an argument that is
// exactly "--hidden" (the program path included) hides the start.
bool decide_hidden_start(const std::optional<std::filesystem::path>& marker, const std::vector<std::string>& args);

}  // namespace zarnu
