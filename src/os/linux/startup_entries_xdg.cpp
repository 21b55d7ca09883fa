// Launch at login on XDG desktops: a desktop entry in an "autostart" folder.
// The machine's list is the one below the first system configuration folder,
// the user's the one below the user's configuration folder; a user's entry of
// the same name hides the machine's, and "Hidden" or the desktop's own
// "X-GNOME-Autostart-enabled" switch one off.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "os/desktop_entry.hpp"
#include "os/os_error.hpp"
#include "os/startup_entries.hpp"
#include "os/whole_file.hpp"

namespace zarnu::os {

namespace {

StartupError startup_error(int error_code) {
  return {os_error_text(error_code), error_code == EACCES || error_code == EPERM || error_code == EROFS};
}

bool is_absent(int error_code) { return error_code == ENOENT || error_code == ENOTDIR; }

// Creates `folder` and every missing folder above it with `mode`; 0 or the
// failing call's code.
int make_folders(const std::filesystem::path& folder, mode_t mode) {
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (::mkdir(made.c_str(), mode) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

class XdgStartupEntries final : public StartupEntries {
 public:
  XdgStartupEntries(StartupProgram program, std::filesystem::path machine,
                    std::optional<std::filesystem::path> user)
      : program_(std::move(program)), machine_(std::move(machine)), user_(std::move(user)) {}

  StartupResult<void> write(StartupScope scope) override {
    auto folder = folder_of(scope);
    if (!folder) return std::unexpected(startup_error(ENOENT));
    auto exec = desktop_exec_value(program_.executable.native(), program_.arguments);
    if (!exec) return std::unexpected(StartupError{exec.error(), false});
    const std::string entry =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=" + program_.name + "\n"
        "Exec=" + *exec + "\n"
        "X-GNOME-Autostart-enabled=true\n";
    // Every user's session reads the machine's folder; the user's own stays private.
    if (int error = make_folders(*folder, scope == StartupScope::Machine ? 0755 : 0700); error != 0) {
      return std::unexpected(startup_error(error));
    }
    auto written = write_whole_file_with_code(*folder / file_name(), entry);
    if (!written) return std::unexpected(startup_error(written.error().code));
    return {};
  }

  StartupResult<void> remove(StartupScope scope) override {
    auto folder = folder_of(scope);
    if (!folder) return {};
    if (::unlink((*folder / file_name()).c_str()) != 0 && !is_absent(errno)) {
      return std::unexpected(startup_error(errno));
    }
    return {};
  }

  StartupResult<bool> exists(StartupScope scope) override {
    auto folder = folder_of(scope);
    if (!folder) return false;
    struct stat info {};
    if (::stat((*folder / file_name()).c_str(), &info) == 0) return true;
    if (is_absent(errno)) return false;
    return std::unexpected(startup_error(errno));
  }

  StartupResult<bool> switched_off(StartupScope scope) override {
    auto there = exists(scope);
    if (!there || !*there) return there;
    auto entry = read_whole_file(*folder_of(scope) / file_name());
    if (!entry) return std::unexpected(StartupError{entry.error(), false});
    return desktop_entry_switched_off(*entry);
  }

 private:
  std::optional<std::filesystem::path> folder_of(StartupScope scope) const {
    return scope == StartupScope::Machine ? std::optional(machine_) : user_;
  }
  std::string file_name() const { return program_.identifier + ".desktop"; }

  StartupProgram program_;
  std::filesystem::path machine_;
  std::optional<std::filesystem::path> user_;
};

}  // namespace

std::unique_ptr<StartupEntries> startup_entries(StartupProgram program, const EnvLookup& env) {
  auto user = user_config_home(env);
  return std::make_unique<XdgStartupEntries>(std::move(program), first_config_dir(env) / "autostart",
                                             user ? std::optional(*user / "autostart") : std::nullopt);
}

}  // namespace zarnu::os
