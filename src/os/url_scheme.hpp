#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "os/current_executable.hpp"
#include "os/folders.hpp"

namespace zarnu::os {

// Who opens links of a URL scheme.
struct UrlSchemeHandler {
  std::string scheme;      // "zarnu-tiv"
  std::string identifier;  // the application identifier; names the handler's file
  std::filesystem::path executable;
};

// The two folders that a registration writes below.
struct UrlSchemeFolders {
  std::filesystem::path data_home;    // the handler's .desktop file goes to its "applications"
  std::filesystem::path config_home;  // holds "mimeapps.list"
};

// The XDG data and config homes; an error when either is unknown.
Result<UrlSchemeFolders> url_scheme_folders(const EnvLookup& env = process_env);

// Writes (or renews) the handler's desktop entry and makes it the default
// application for "x-scheme-handler/<scheme>" in mimeapps.list, keeping every
// other line of that file. The error is os_error_text's or names what is wrong.
Status register_url_scheme(const UrlSchemeHandler& handler,
                                                     const UrlSchemeFolders& folders);

// The file name of the handler's desktop entry.
std::string url_scheme_desktop_id(const UrlSchemeHandler& handler);

// The desktop entry's text; an error for a path that no Exec line can carry.
Result<std::string> url_scheme_desktop_entry(const UrlSchemeHandler& handler);

// `mimeapps` with `mime_type` mapped to `desktop_id` under [Default Applications].
std::string with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_id);

}  // namespace zarnu::os
