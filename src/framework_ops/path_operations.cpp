/*
 * Serves the path module's operations with `std::filesystem` lexical handling.
 * `serve_path_operation` first handles the three operations with their own arguments:
 * `resolve_directory`, `join` and `resolve`. Every other name reads a required "path" argument
 * before choosing its operation. `normal_text` is the shared normaliser behind most answers.
 */
#include <filesystem>
#include <system_error>

#include "platform/commands/command_args.hpp"
#include "framework_ops/module_operations.hpp"
#include "framework_ops/operation_args.hpp"
#include "os/folders.hpp"

namespace zarnu::framework_ops {
namespace {

namespace fs = std::filesystem;

// Lexically normal, without the trailing separator that normalising a path
// ending in "." or "/" leaves.
std::string normal_text(const fs::path& path) {
  // Example: "a/./b/../c/" normalises to "a/c/" and is trimmed to "a/c"; "/" is kept by the size
  // guard, and an empty result becomes ".".
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? std::string(".") : text;
}

Result<Json> joined(const CommandCall& call, bool absolute) {
  auto parts = command_argument(call, "paths", &decode_texts);
  if (!parts) return std::unexpected(parts.error());
  fs::path path;
  if (absolute) {
    std::error_code error;
    // `resolve` starts from the process's working directory; a failure to read it is returned as
    // the system's message.
    path = fs::current_path(error);
    if (error) return std::unexpected(error.message());
  }
  // `/=` with an absolute part replaces what came before, so joining "a", "/b" and "c" gives
  // "/b/c".
  for (const std::string& part : *parts) path /= part;
  return Json(normal_text(path));
}

// The folders whose place the system itself defines.
Result<Json> resolve_directory(const CommandCall& call) {
  auto directory = command_text_argument(call, "directory");
  if (!directory) return std::unexpected(directory.error());
  auto relative = command_optional_text_argument(call, "path");
  if (!relative) return std::unexpected(relative.error());
  std::optional<fs::path> folder;
  // Only "appData" and "appLog" are known; any other name fails before a folder is looked up.
  if (*directory == "appData") {
    folder = app_data_folder();
  } else if (*directory == "appLog") {
    folder = app_log_folder();
  } else {
    return std::unexpected("unknown directory " + *directory);
  }
  // The folder helpers may know no folder, which is reported as an error rather than an empty
  // path.
  if (!folder) return std::unexpected("the folder " + *directory + " is not known");
  if (*relative) *folder /= **relative;
  return Json(normal_text(*folder));
}

}  // namespace

Result<Json> serve_path_operation(const CommandCall& call, std::string_view name) {
  if (name == "resolve_directory") return resolve_directory(call);
  if (name == "join") return joined(call, false);
  if (name == "resolve") return joined(call, true);

  // Every remaining name, including an unknown one, needs "path"; a missing argument fails before
  // the unsupported answer.
  auto text = command_text_argument(call, "path");
  if (!text) return std::unexpected(text.error());
  const fs::path path(*text);
  if (name == "normalize") return Json(normal_text(path));
  if (name == "is_absolute") return Json(path.is_absolute());
  if (name == "dirname") {
    // Normalising first makes "a/b/" give "a" rather than "a/b"; a bare "file" has no parent and
    // fails.
    fs::path parent = fs::path(normal_text(path)).parent_path();
    if (parent.empty()) return std::unexpected("path " + *text + " has no parent folder");
    return Json(parent.string());
  }
  if (name == "extname") {
    // "x.tar.gz" answers "gz" without the dot; ".bashrc" and "a.txt/" have no extension under
    // filesystem rules and fail.
    std::string extension = path.extension().string();
    if (extension.empty()) return std::unexpected("path " + *text + " has no extension");
    return Json(extension.substr(1));
  }
  if (name == "basename") {
    std::string base = fs::path(normal_text(path)).filename().string();
    auto strip = command_optional_text_argument(call, "ext");
    if (!strip) return std::unexpected(strip.error());
    // The size test keeps the base from becoming empty: "a.txt" with ext ".txt" gives "a", while
    // ".txt" stays ".txt".
    if (*strip && base.size() > (*strip)->size() && base.ends_with(**strip)) {
      base.resize(base.size() - (*strip)->size());
    }
    return Json(base);
  }
  return std::unexpected(unsupported(call.name));
}

}  // namespace zarnu::framework_ops
