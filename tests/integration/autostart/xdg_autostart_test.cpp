// Launch at login on a real XDG tree. The machine's folder and the user's are
// temporary folders named through XDG_CONFIG_DIRS and XDG_CONFIG_HOME, so no
// test touches /etc/xdg or a home, even as root.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/commands/dispatch_command.hpp"
#include "autostart/autostart_commands.hpp"
#include "autostart/launch_at_login.hpp"
#include "os/current_executable.hpp"
#include "support/command_fixture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::read_file;
using testing::write_file;

// Used as both the user and the group id of the child that as_unprivileged_user runs when the test
// itself runs as root.
constexpr uid_t kNobody = 65534;

// Each test gets its own temporary root: xdg stands for the machine's folder, config for the
// user's and home for HOME, and the commands read them through env_.
class XdgAutostart : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = {{"XDG_CONFIG_DIRS", (root_.path() / "xdg").string() + ":/etc/xdg"},
            {"XDG_CONFIG_HOME", (root_.path() / "config").string()},
            {"HOME", (root_.path() / "home").string()}};
    // Only config exists from the start; xdg stays absent so a test can check whether enabling or
    // disabling creates it.
    std::filesystem::create_directories(root_.path() / "config");
    // The "--hidden" argument reappears at the end of the Exec line of expected_entry(); the
    // lookup reads env_ each time it is called.
    register_launch_at_login(*fixture_.app, launch_at_login_entries(fixture_.app->context().config, {"--hidden"},
                                                                    [this](const char* name) { return lookup(name); }));
  }

  // A name missing from env_ reads as unset, never as the real environment's value.
  std::optional<std::string> lookup(const char* name) const {
    auto found = env_.find(name);
    if (found == env_.end()) return std::nullopt;
    return found->second;
  }

  std::filesystem::path machine_entry() const { return root_.path() / "xdg/autostart/app.zarnu.tiv.desktop.desktop"; }
  std::filesystem::path user_entry() const { return root_.path() / "config/autostart/app.zarnu.tiv.desktop.desktop"; }

  // Runs a command through the app's dispatcher and blocks until its reply arrives; a false return
  // from dispatch_command is recorded as a failure naming the command.
  CommandReply dispatch(const std::string& name, Json args = Json::object()) {
    auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
    EXPECT_TRUE(dispatch_command(fixture_.call(name, std::move(args), outcome))) << name;
    return outcome->future.get();
  }

  // The exact bytes enabling should write; the Exec path is quoted and followed by the argument
  // given in SetUp.
  static std::string expected_entry() {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Zarnu Tiv\n"
           "Exec=\"" + os::current_executable()->string() + "\" --hidden\n"
           "X-GNOME-Autostart-enabled=true\n";
  }

  // Runs `steps` in a child process of a user who may not write the machine's
  // folder: as root, the child becomes nobody, who owns the user's folder. The
  // answer is the child's exit code.
  int as_unprivileged_user(const std::function<int()>& steps) {
    // The machine folder becomes read-only to its owner too; root ignores such modes, which is why
    // the child drops root below.
    std::filesystem::create_directories(root_.path() / "xdg");
    std::filesystem::permissions(root_.path() / "xdg", std::filesystem::perms(0555));
    const bool root = ::geteuid() == 0;
    if (root) {
      std::filesystem::permissions(root_.path(), std::filesystem::perms(0755));
      for (const auto& folder : {root_.path() / "config", root_.path() / "home"}) {
        std::filesystem::create_directories(folder);
        // Everything below each folder is handed to nobody; lchown changes a link itself rather
        // than its target.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
          EXPECT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        EXPECT_EQ(::chown(folder.c_str(), kNobody, kNobody), 0);
      }
    }
    const pid_t child = ::fork();
    if (child == 0) {
      // Groups go first, since after setuid to nobody they could no longer be changed; exit code
      // 100 marks a failed drop, and _exit skips the exit handlers inherited from the test.
      if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(100);
      ::_exit(steps());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Write access is restored so the test body and the folder's removal can change xdg again.
    std::filesystem::permissions(root_.path() / "xdg", std::filesystem::perms(0755));
    // 200 stands for a child that did not exit normally, such as one killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  }

  testing::TempFolder root_;
  std::map<std::string, std::string> env_;
  testing::CommandFixture fixture_;
};

// What a desktop's own check says of the entry; empty when it passes.
std::string validation_errors(const std::filesystem::path& entry) {
  const std::string command = "desktop-file-validate '" + entry.string() + "' 2>&1";
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  // This text makes the comparison with an empty string fail.
  if (!pipe) return "cannot run desktop-file-validate";
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  const int status = ::pclose(pipe);
  // pclose gives a wait status; a validator that fails without output still yields non-empty text.
  if (status != 0 && out.empty()) out = "exit status " + std::to_string(status);
  return out;
}

// An entry that a real session starts: the distribution's validator passes it.
void expect_valid(const std::filesystem::path& entry) {
  // A missing validator counts as a failure, not a skip.
  if (::access("/usr/bin/desktop-file-validate", X_OK) != 0) {
    ADD_FAILURE() << "desktop-file-validate is missing (package desktop-file-utils)";
    return;
  }
  EXPECT_EQ(validation_errors(entry), "") << entry;
}

TEST_F(XdgAutostart, AFreshAccountIsOffAndDisablingCreatesNothing) {
  EXPECT_EQ(dispatch("get_autostart").json, "false");
  EXPECT_EQ(dispatch("set_autostart", {{"enabled", false}}).json, "false");
  // "yes" is not a boolean, so the reply is not ok.
  EXPECT_EQ(dispatch("set_autostart", {{"enabled", "yes"}}).ok, false);
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "xdg"));
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "config/autostart"));
}

TEST_F(XdgAutostart, WhoMayWriteTheMachineFolderStartsTheAppForEveryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to write a machine-wide folder it does not own";
  EXPECT_EQ(dispatch("set_autostart", {{"enabled", true}}).json, "true");
  EXPECT_EQ(read_file(machine_entry()), expected_entry());
  // The machine autostart folder is expected with mode 0755, readable by every user.
  EXPECT_EQ(std::filesystem::status(root_.path() / "xdg/autostart").permissions(), std::filesystem::perms(0755));
  EXPECT_FALSE(std::filesystem::exists(user_entry()));
  expect_valid(machine_entry());
  EXPECT_EQ(dispatch("get_autostart").json, "true");
  EXPECT_EQ(dispatch("set_autostart", {{"enabled", false}}).json, "false");
  EXPECT_FALSE(std::filesystem::exists(machine_entry()));
}

TEST_F(XdgAutostart, AUserRefusedTheMachineFolderGetsTheirOwnEntryAndItsSwitch) {
  const auto user_entry_path = user_entry();
  const auto on = [this] { return set_autostart(*fixture_.app, true); };
  const auto off = [this] { return set_autostart(*fixture_.app, false); };
  const auto state = [this] { return get_autostart(*fixture_.app); };
  // The child cannot write the read-only machine folder, so enabling is expected to fall back to
  // the user's folder.
  int code = as_unprivileged_user([&] {
    if (on() != true) return 1;
    if (state() != true) return 2;
    // The desktop switches it off in the user's own copy.
    std::string entry = read_file(user_entry_path);
    // A desktop marks the user's copy switched off with Hidden=true; state must then read false,
    // and enabling again must rewrite the entry without that line, as checked below.
    write_file(user_entry_path, entry + "Hidden=true\n");
    if (state() != false) return 3;
    if (on() != true) return 4;
    return 0;
  });
  ASSERT_EQ(code, 0);
  EXPECT_FALSE(std::filesystem::exists(machine_entry()));
  EXPECT_EQ(read_file(user_entry()), expected_entry());
  // The user's autostart folder is created private to its owner.
  EXPECT_EQ(std::filesystem::status(root_.path() / "config/autostart").permissions(), std::filesystem::perms(0700));
  expect_valid(user_entry());

  // A machine-wide entry the user may not delete outlives their switching off.
  std::filesystem::permissions(root_.path() / "xdg", std::filesystem::perms(0755));
  std::filesystem::create_directories(root_.path() / "xdg/autostart");
  write_file(machine_entry(), expected_entry());
  // The machine entry sits in a folder the child may not change, so switching off can only remove
  // the user entry, and the answer stays true.
  std::filesystem::permissions(root_.path() / "xdg/autostart", std::filesystem::perms(0555));
  code = as_unprivileged_user([&] { return off() == true ? 0 : 1; });
  std::filesystem::permissions(root_.path() / "xdg/autostart", std::filesystem::perms(0755));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(std::filesystem::exists(machine_entry()));
  EXPECT_FALSE(std::filesystem::exists(user_entry()));
}

TEST_F(XdgAutostart, AFailureOtherThanPermissionIsTheAnswerAndTheUserIsNotTried) {
  // A file where the machine folder should be makes the write fail with Not a directory, which is
  // no permission error, so its OS message is the reply.
  write_file(root_.path() / "xdg", "not a folder");
  auto reply = dispatch("set_autostart", {{"enabled", true}});
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.json, Json("Not a directory (os error 20)").dump());
  EXPECT_FALSE(std::filesystem::exists(root_.path() / "config/autostart"));
  // An entry cannot be below a file: it is absent, so disabling succeeds.
  EXPECT_EQ(dispatch("set_autostart", {{"enabled", false}}).json, "false");
}

TEST_F(XdgAutostart, AnUnreadableEntryIsAnError) {
  std::filesystem::create_directories(root_.path() / "config/autostart");
  write_file(user_entry(), expected_entry());
  std::filesystem::permissions(user_entry(), std::filesystem::perms::none);
  const auto denied = std::unexpected(std::string("Permission denied (os error 13)"));
  // Run unprivileged because root reads files whatever their mode; the mode is none, so even
  // nobody, the owner after the chown, cannot read it.
  EXPECT_EQ(as_unprivileged_user([&] { return get_autostart(*fixture_.app) == denied ? 0 : 1; }), 0);
}

}  // namespace
}  // namespace zarnu
