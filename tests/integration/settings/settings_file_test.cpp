// The settings store against the real file system: loading, the temporary
// fallback folder, a read-only file and a full disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "os/private_folder.hpp"
#include "os/whole_file.hpp"
#include "platform/fake/fake_platform.hpp"
#include "settings/settings_codec.hpp"
#include "settings/settings_commands.hpp"
#include "settings/settings_store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Lookups in a fixed map; a name that is not in the map answers nullopt, as an unset variable
// would. The map is moved into the lambda, so it lives as long as the lookup.
os::EnvLookup env_of(std::map<std::string, std::string> table) {
  return [table = std::move(table)](const char* name) -> std::optional<std::string> {
    auto found = table.find(name);
    if (found == table.end()) return std::nullopt;
    return found->second;
  };
}

// The exact file content the store writes for a settings value; the tests compare files against
// it.
std::string pretty(const Settings& settings) {
  std::string out;
  write_settings_pretty(settings, out);
  return out;
}

// Counts the entries of a folder; a count of one after a write shows that no temporary file stayed
// behind.
std::size_t entries_in(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

// The store is placed in the app's state, where the settings commands look for it; no app context
// is needed.
AppHandle app_with(std::shared_ptr<SettingsStore> store) {
  auto app = std::make_shared<App>(std::make_shared<testing::FakePlatform>(), nullptr, std::vector<std::string>{});
  app->state().manage(std::move(store));
  return app;
}

// Any call fails the test, so none of these writes may restart caller ID.
CallerIdStarter no_restart() {
  return [](const AppHandle&, CallerIdSettings) { ADD_FAILURE() << "caller ID restarted"; };
}

TEST(SettingsLoad, MissingFileGivesDefaultsAndCreatesOnlyTheFolder) {
  TempFolder home;
  testing::LogCapture log;
  // XDG_DATA_HOME points at a/b, which does not exist yet; loading must create the whole folder
  // chain but not the file.
  auto store = load_settings(env_of({{"XDG_DATA_HOME", (home.path() / "a/b").string()}}));
  const auto folder = home.path() / "a/b/app.zarnu.tiv.desktop";

  EXPECT_EQ(store->file(), folder / "settings.json");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(folder / "settings.json"));
  EXPECT_EQ(store->snapshot(), Settings{});
  EXPECT_TRUE(log.lines().empty());

  auto app = app_with(store);
  // Even an empty patch writes the file, creating it with the full default settings.
  ASSERT_TRUE(set_settings(app, Json::object(), no_restart()).has_value());
  EXPECT_EQ(read_file(folder / "settings.json"), pretty(Settings{}));
}

// A file nested far beyond any real one, with one more member after the deep
// value: once the end of every start.
std::string hugely_nested_settings() {
  // 200,000 opening brackets are far past the 256-level limit, and the member after them checks
  // that parsing does not stop early and accept the start.
  return R"({"display":)" + std::string(200'000, '[') + std::string(200'000, ']') + R"(,"sound":false})";
}

TEST(SettingsLoad, UndecodableFilesGiveDefaultsAWarningAndStayUntilTheNextWrite) {
  const std::string deep = hugely_nested_settings();
  // In order: a byte-order mark, a duplicate key, a null value, an empty file, text after the
  // object, a byte that is not valid UTF-8, and the deep nesting.
  const std::string_view bad_files[] = {
      "\xEF\xBB\xBF{\"sound\":false}", R"({"sound":false,"sound":false})", R"({"sound":null})",
      "", "{\"sound\":false} x", "{\"printer\":{\"name\":\"\xFF\"}}", deep,
  };
  const std::string warning = "[zarnu_desktop_lib][WARN] settings.json cannot be used, starting with the default settings: ";
  for (std::string_view bad : bad_files) {
    // Only the first 40 characters are traced, so the 400,000-character case does not flood the
    // failure output.
    SCOPED_TRACE(bad.substr(0, 40));
    TempFolder data;
    const auto file = data.path() / "settings.json";
    write_file(file, std::string(bad));
    testing::LogCapture log;

    auto store = load_settings_from(file);

    EXPECT_EQ(store->snapshot(), Settings{});
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(warning), std::string::npos) << lines[0];
    if (bad == deep) {
      EXPECT_TRUE(lines[0].ends_with(warning + "JSON nested deeper than 256 levels\n")) << lines[0];
    }
    // Loading leaves the unusable file untouched.
    EXPECT_EQ(read_file(file), bad);
    // The first successful patch replaces the bad file with complete settings: defaults plus only
    // the patched change.
    ASSERT_TRUE(apply_settings_patch(*store, Json::parse(R"({"display":{"openOnStart":true}})")).has_value());
    Settings expected;
    expected.display.open_on_start = true;
    EXPECT_EQ(read_file(file), pretty(expected));
  }

  // One that cannot be read at all says so too.
  TempFolder data;
  // A directory at the file's path makes reading fail, and the warning then carries the system's
  // error text.
  std::filesystem::create_directory(data.path() / "settings.json");
  testing::LogCapture log;
  EXPECT_EQ(load_settings_from(data.path() / "settings.json")->snapshot(), Settings{});
  EXPECT_EQ(log.count(kLogLib, "WARN",
                      "settings.json cannot be used, starting with the default settings: Is a directory (os error 21)"),
            1u);
}

TEST(SettingsLoad, ReadsAWrittenFile) {
  TempFolder data;
  // The unknown member "x" is ignored while the known caller ID fields are read.
  write_file(data.path() / "settings.json", R"({"callerId":{"source":"http","httpPort":8080},"x":1})");
  auto settings = load_settings_from(data.path() / "settings.json")->snapshot();
  EXPECT_EQ(settings.caller_id.source, "http");
  EXPECT_EQ(settings.caller_id.http_port, 8080);
}

TEST(SettingsLoad, UnknownDataFolderFallsBackToAPrivateTemporaryFolder) {
  TempFolder tmp;
  // Only TMPDIR is set, so the settings location falls back to a folder under it.
  auto env = env_of({{"TMPDIR", tmp.path().string()}});
  const auto fallback = tmp.path() / "zarnu-desktop";

  EXPECT_EQ(settings_file_for(env), fallback / "settings.json");
  struct stat info {};
  ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
  // Masking with 07777 keeps the special bits too, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_EQ(info.st_uid, ::geteuid());

  // An existing folder of ours is narrowed to 0700 and used.
  ::chmod(fallback.c_str(), 0777);
  // An existing folder owned by this user and opened to 0777 is narrowed back to 0700 and then
  // used.
  EXPECT_EQ(settings_file_for(env), fallback / "settings.json");
  ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(SettingsLoad, ForeignOrLinkedFallbackFolderIsNotUsed) {
  TempFolder tmp, elsewhere;
  auto env = env_of({{"TMPDIR", tmp.path().string()}});
  const auto fallback = tmp.path() / "zarnu-desktop";
  // A symlink at the fallback path, even to a folder of ours, is refused.
  std::filesystem::create_directory_symlink(elsewhere.path(), fallback);
  EXPECT_EQ(settings_file_for(env), std::nullopt);

  auto store = load_settings(env);
  EXPECT_EQ(store->snapshot(), Settings{});
  auto app = app_with(store);
  // Loading still yields defaults, but every write fails with EACCES and nothing lands in the
  // link's target.
  EXPECT_EQ(set_settings(app, Json::object(), no_restart()), std::unexpected(std::string("Permission denied (os error 13)")));
  EXPECT_EQ(entries_in(elsewhere.path()), 0u);

  if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
  std::filesystem::remove(fallback);
  ASSERT_EQ(::mkdir(fallback.c_str(), 0700), 0);
  // A real folder owned by a different uid is refused as well.
  ASSERT_EQ(::chown(fallback.c_str(), 65534, 65534), 0);
  EXPECT_EQ(settings_file_for(env), std::nullopt);
}

TEST(SettingsWrite, ReadOnlyFileFailsAndChangesNothing) {
  TempFolder data;
  const auto file = data.path() / "settings.json";
  Settings initial;
  initial.sound = false;
  write_file(file, pretty(initial));
  // A read-only file: the write must fail and leave everything as it was.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  auto app = app_with(load_settings_from(file));

  auto reply = set_settings(app, Json::parse(R"({"sound":true,"callerId":{"source":"http"}})"), no_restart());

  EXPECT_EQ(reply, std::unexpected(std::string("Permission denied (os error 13)")));
  // The in-memory settings, the get_settings reply, the file and the folder all stay as before, so
  // a failed write leaves no partial state or temporary file.
  EXPECT_EQ(settings_snapshot(app), initial);
  EXPECT_EQ(get_settings(app).dump(), settings_reply_text(initial));
  EXPECT_EQ(read_file(file), pretty(initial));
  EXPECT_EQ(entries_in(data.path()), 1u);
}

TEST(SettingsWrite, MissingFolderFailsWithTheSystemsError) {
  TempFolder data;
  auto app = app_with(load_settings_from(data.path() / "gone" / "settings.json"));
  // The system's error text is passed through as the reply when the parent folder is missing.
  EXPECT_EQ(set_settings(app, Json::object(), no_restart()),
            std::unexpected(std::string("No such file or directory (os error 2)")));
}

TEST(SettingsWrite, ReplacesTheFileKeepingItsMode) {
  TempFolder data;
  const auto file = data.path() / "settings.json";
  // 5,000 leading spaces followed by {} is a valid file longer than the one written next, so a
  // replacement that only overwrote the start would leave trailing bytes.
  write_file(file, std::string(5000, ' ') + "{}");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  auto store = load_settings_from(file);

  ASSERT_TRUE(apply_settings_patch(*store, Json::object()).has_value());

  EXPECT_EQ(read_file(file), pretty(Settings{}));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The replacement keeps the old file's 0640 mode.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entries_in(data.path()), 1u);
}

// A file-size limit makes the disk "full" for one forked process only; the
// old file must survive whole and no temporary file may stay behind.
TEST(SettingsWrite, FullDiskKeepsTheOldFile) {
  TempFolder data;
  const auto file = data.path() / "settings.json";
  Settings initial;
  initial.printer.name = "old";
  write_file(file, pretty(initial));

  // Only the child gets the file-size limit, so the parent can still read and check the file
  // afterwards.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Writes that reach past 64 bytes fail.
    const rlimit limit{64, 64};
    // Exit codes 10 to 13 name the check that failed; _exit skips the test framework's exit
    // handling in the forked copy.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
    auto store = load_settings_from(file);
    auto result = apply_settings_patch(*store, Json::parse(R"({"printer":{"name":"new"}})"));
    if (result.has_value()) ::_exit(11);
    if (result.error() != "File too large (os error 27)") ::_exit(12);
    if (store->snapshot() != initial) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // Zero means every check in the child passed.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file), pretty(initial));
  // The old file survives whole, and the failed write left no temporary file.
  EXPECT_EQ(entries_in(data.path()), 1u);
}

}  // namespace
}  // namespace zarnu
