/*
 * Registers a handler for a URL scheme the XDG way. url_scheme_desktop_entry builds a .desktop
 * file whose Exec line passes the link as %u, and register_url_scheme writes that file under the
 * data home's applications folder. It then edits mimeapps.list in the config home through
 * with_default_application, which works line by line and maps the x-scheme-handler MIME type to
 * the entry's file name under [Default Applications]. Writes to mimeapps.list go to the final
 * target of any symlinks, and the file is not rewritten when its text would stay the same.
 */
#include "os/url_scheme.hpp"

#include <cerrno>
#include <vector>

#include "os/desktop_entry.hpp"
#include "os/os_error.hpp"
#include "os/whole_file.hpp"

namespace zarnu::os {

namespace {

constexpr std::string_view kDefaultSection = "[Default Applications]";

// Splits on '\n' only, and a final newline adds no empty line: "a\n\nb\n" gives "a", "", "b", and
// empty text gives no lines at all.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_section_header(std::string_view line) { return trim_key_file_text(line).starts_with('['); }

// The file that `path` finally names. Users keep mimeapps.list as a link into
// their own dotfiles; writing goes to the link's target so the link stays.
Result<std::filesystem::path> through_links(std::filesystem::path path) {
  // The same bound as the kernel's own for a chain of links.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // A missing file also ends the walk, so a dangling link yields its target and the later write
    // creates the file there.
    if (status.type() == std::filesystem::file_type::not_found) return path;
    if (error) return std::unexpected(os_error_text(error.value()));
    if (status.type() != std::filesystem::file_type::symlink) return path;
    auto target = std::filesystem::read_symlink(path, error);
    if (error) return std::unexpected(os_error_text(error.value()));
    // A relative target is read against the link's own folder, so link /c/mimeapps.list pointing
    // at dots/m gives /c/dots/m.
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return std::unexpected(os_error_text(ELOOP));
}

}  // namespace

Result<UrlSchemeFolders> url_scheme_folders(const EnvLookup& env) {
  auto data = user_data_home(env);
  auto config = user_config_home(env);
  if (!data || !config) return std::unexpected(std::string("no home folder"));
  return UrlSchemeFolders{*data, *config};
}

std::string url_scheme_desktop_id(const UrlSchemeHandler& handler) {
  // For identifier "app" and scheme "zarnu-tiv" this gives "app-zarnu-tiv-handler.desktop", the
  // same name that with_default_application stores in mimeapps.list.
  return handler.identifier + "-" + handler.scheme + "-handler.desktop";
}

Result<std::string> url_scheme_desktop_entry(const UrlSchemeHandler& handler) {
  auto program = desktop_exec_argument(handler.executable.native());
  if (!program) return std::unexpected(program.error());
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=URL:" + handler.identifier + " protocol\n"
         "Exec=" + *program + " %u\n"
         "MimeType=x-scheme-handler/" + handler.scheme + ";\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

std::string with_default_application(std::string_view mimeapps, std::string_view mime_type,
                                     std::string_view desktop_id) {
  const std::string entry = std::string(mime_type) + "=" + std::string(desktop_id);
  auto lines = split_lines(mimeapps);
  bool in_section = false;
  bool replaced = false;
  std::optional<std::size_t> first_header;
  // Every line whose trimmed key matches, inside any [Default Applications] section, is replaced,
  // so duplicate keys all end up naming desktop_id.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (is_section_header(lines[i])) {
      in_section = trim_key_file_text(lines[i]) == kDefaultSection;
      if (in_section && !first_header) first_header = i;
      continue;
    }
    if (!in_section) continue;
    auto equals = lines[i].find('=');
    if (equals != std::string::npos && trim_key_file_text(std::string_view(lines[i]).substr(0, equals)) == mime_type) {
      lines[i] = entry;
      replaced = true;
    }
  }
  if (!replaced) {
    if (first_header) {
      // With no match, the entry goes right under the first such header, e.g. "[Default
      // Applications]" followed by "x-scheme-handler/s=app.desktop".
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*first_header + 1), entry);
    } else {
      // A blank line separates the new section from non-blank text before it; empty input starts
      // straight with the header.
      if (!lines.empty() && !trim_key_file_text(lines.back()).empty()) lines.emplace_back();
      lines.emplace_back(kDefaultSection);
      lines.push_back(entry);
    }
  }
  std::string out;
  // Every line, the last one included, ends in '\n', so input without a final newline gains one.
  for (const auto& line : lines) out += line + "\n";
  return out;
}

Status register_url_scheme(const UrlSchemeHandler& handler,
                                                     const UrlSchemeFolders& folders) {
  auto entry = url_scheme_desktop_entry(handler);
  if (!entry) return std::unexpected(entry.error());
  const auto applications = folders.data_home / "applications";
  std::error_code error;
  std::filesystem::create_directories(applications, error);
  if (error) return std::unexpected(error.message());
  // The desktop entry is written first; if that fails, the function returns before mimeapps.list
  // is read or changed.
  if (auto written = write_whole_file(applications / url_scheme_desktop_id(handler), *entry); !written) {
    return written;
  }

  std::filesystem::create_directories(folders.config_home, error);
  if (error) return std::unexpected(error.message());
  const auto mimeapps_path = through_links(folders.config_home / "mimeapps.list");
  if (!mimeapps_path) return std::unexpected(mimeapps_path.error());
  std::string mimeapps;
  if (std::filesystem::exists(*mimeapps_path, error)) {
    auto current = read_whole_file(*mimeapps_path);
    if (!current) return std::unexpected(current.error());
    mimeapps = std::move(*current);
  }
  auto renewed = with_default_application(mimeapps, "x-scheme-handler/" + handler.scheme,
                                          url_scheme_desktop_id(handler));
  // Equal text means the mapping is already there, and skipping the write leaves the file as it
  // was.
  if (renewed == mimeapps) return {};
  return write_whole_file(*mimeapps_path, renewed);
}

}  // namespace zarnu::os
