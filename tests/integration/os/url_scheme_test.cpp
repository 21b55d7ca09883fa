/*
 * Tests registering a URL scheme handler under a temporary root split into data and config
 * folders. register_url_scheme writes a desktop entry into data/applications and makes it the
 * default for x-scheme-handler/<scheme> in config/mimeapps.list. url_scheme_desktop_entry builds
 * the entry text, and with_default_application edits mimeapps text. The tests check the exact file
 * contents, the quoting of Exec, and writing through symbolic links.
 */
#include "os/url_scheme.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace zarnu::os {
namespace {

using testing::read_file;
using testing::write_file;

class UrlSchemeRegistration : public ::testing::Test {
 protected:
  UrlSchemeFolders folders() const { return {root.path() / "data", root.path() / "config"}; }
  std::string desktop_file() const {
    // The file name is the application id, then the scheme, then -handler.desktop.
    return read_file(root.path() / "data/applications/app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop");
  }
  std::string mimeapps() const { return read_file(root.path() / "config/mimeapps.list"); }
  // The fields are scheme, application id and executable, in that order.
  static UrlSchemeHandler handler(std::filesystem::path executable) {
    return {"zarnu-tiv", "app.zarnu.tiv.desktop", std::move(executable)};
  }
  testing::TempFolder root;
};

// Neither folder exists beforehand, so registration has to create data/applications and config
// itself.
TEST_F(UrlSchemeRegistration, WritesTheHandlerAndMakesItTheDefaultInAnEmptyTree) {
  ASSERT_TRUE(register_url_scheme(handler("/opt/zarnu/zarnu-tiv"), folders()));
  EXPECT_EQ(desktop_file(),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=URL:app.zarnu.tiv.desktop protocol\n"
            "Exec=\"/opt/zarnu/zarnu-tiv\" %u\n"
            "MimeType=x-scheme-handler/zarnu-tiv;\n"
            "NoDisplay=true\n"
            "Terminal=false\n");
  EXPECT_EQ(mimeapps(),
            "[Default Applications]\n"
            "x-scheme-handler/zarnu-tiv=app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop\n");
}

// The second registration rewrites Exec. In mimeapps.list, the comment, the other sections and the
// line order stay as they were. Our key in Default Applications, even written with spaces around
// =, is replaced in place, and Added Associations is left alone.
TEST_F(UrlSchemeRegistration, EveryStartRenewsItAndKeepsTheOtherEntries) {
  std::filesystem::create_directories(root.path() / "config");
  write_file(root.path() / "config/mimeapps.list",
             "# mine\n"
             "[Added Associations]\n"
             "x-scheme-handler/zarnu-tiv=other.desktop;\n"
             "\n"
             "[Default Applications]\n"
             "text/html=browser.desktop\n"
             "x-scheme-handler/zarnu-tiv = old.desktop\n"
             "x-scheme-handler/mailto=mail.desktop\n");
  ASSERT_TRUE(register_url_scheme(handler("/old/place/zarnu-tiv"), folders()));
  ASSERT_TRUE(register_url_scheme(handler("/new/place/zarnu-tiv"), folders()));
  EXPECT_NE(desktop_file().find("Exec=\"/new/place/zarnu-tiv\" %u\n"), std::string::npos);
  EXPECT_EQ(mimeapps(),
            "# mine\n"
            "[Added Associations]\n"
            "x-scheme-handler/zarnu-tiv=other.desktop;\n"
            "\n"
            "[Default Applications]\n"
            "text/html=browser.desktop\n"
            "x-scheme-handler/zarnu-tiv=app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop\n"
            "x-scheme-handler/mailto=mail.desktop\n");
}

TEST_F(UrlSchemeRegistration, ExecQuotesAnyPathAndRefusesLineBreaks) {
  struct Case {
    std::string path;
    std::string exec;
  };
  // Inside the quoted Exec path, a quote, dollar sign or backtick gets two backslashes before it,
  // a backslash becomes four, and % becomes %%.
  for (const auto& [path, exec] : std::vector<Case>{
           {"/home/a b/zarnu-tiv", R"(Exec="/home/a b/zarnu-tiv" %u)"},
           {"/x/\"q\"/$HOME/`c`/100%/z", R"(Exec="/x/\\"q\\"/\\$HOME/\\`c\\`/100%%/z" %u)"},
           {"/x\\y/z", R"(Exec="/x\\\\y/z" %u)"},
       }) {
    auto entry = url_scheme_desktop_entry(handler(path));
    ASSERT_TRUE(entry) << path;
    EXPECT_NE(entry->find(exec + "\n"), std::string::npos) << *entry;
  }
  // A path with a line break is refused before anything is written, so mimeapps.list is never
  // created.
  EXPECT_FALSE(register_url_scheme(handler("/x\nExec=evil"), folders()));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "config/mimeapps.list"));
}

TEST_F(UrlSchemeRegistration, ALinkedListIsWrittenThroughItsLinks) {
  const auto config = root.path() / "config";
  const auto dotfiles = root.path() / "dotfiles";
  std::filesystem::create_directories(config);
  std::filesystem::create_directories(dotfiles);
  const std::string mine = "[Default Applications]\ntext/html=browser.desktop\n";
  write_file(dotfiles / "mimeapps.list", mine);
  // A relative link to a link with an absolute target.
  std::filesystem::create_symlink(dotfiles / "mimeapps.list", dotfiles / "current.list");
  // config/mimeapps.list is a relative link to dotfiles/current.list, which links by absolute path
  // to dotfiles/mimeapps.list.
  std::filesystem::create_symlink("../dotfiles/current.list", config / "mimeapps.list");

  ASSERT_TRUE(register_url_scheme(handler("/opt/zarnu/zarnu-tiv"), folders()));
  // Both links stay links. The new content lands in the final target, with our entry first in the
  // existing section.
  EXPECT_EQ(std::filesystem::read_symlink(config / "mimeapps.list"), "../dotfiles/current.list");
  EXPECT_TRUE(std::filesystem::is_symlink(dotfiles / "current.list"));
  EXPECT_EQ(read_file(dotfiles / "mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/zarnu-tiv=app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop\n"
            "text/html=browser.desktop\n");

  // A link whose target is not there yet gets its target created.
  std::filesystem::remove(dotfiles / "mimeapps.list");
  // A dangling chain is followed to its end, and the missing final file is created there.
  ASSERT_TRUE(register_url_scheme(handler("/opt/zarnu/zarnu-tiv"), folders()));
  EXPECT_TRUE(std::filesystem::is_symlink(config / "mimeapps.list"));
  EXPECT_EQ(read_file(dotfiles / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/zarnu-tiv=app.zarnu.tiv.desktop-zarnu-tiv-handler.desktop\n");

  // A loop of links is an error, and nothing is replaced.
  std::filesystem::remove(dotfiles / "current.list");
  std::filesystem::create_symlink("../config/mimeapps.list", dotfiles / "current.list");
  // The links now point at each other, so resolving them fails with the operating system's loop
  // error.
  auto looped = register_url_scheme(handler("/opt/zarnu/zarnu-tiv"), folders());
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error(), "Too many levels of symbolic links (os error 40)");
  // After the failed registration, the link in config is still in place rather than replaced by a
  // regular file.
  EXPECT_TRUE(std::filesystem::is_symlink(config / "mimeapps.list"));
}

TEST(DefaultApplication, AddsTheSectionWhereItIsMissing) {
  // A missing section is appended after a blank line, and the unterminated last line first gets
  // its newline.
  EXPECT_EQ(with_default_application("[Added Associations]\na/b=c.desktop", "x/y", "z.desktop"),
            "[Added Associations]\na/b=c.desktop\n\n[Default Applications]\nx/y=z.desktop\n");
  // Existing CRLF lines are kept, and the new line, written with a plain newline, goes right after
  // the section header.
  EXPECT_EQ(with_default_application("[Default Applications]\r\na/b=c.desktop\r\n", "x/y", "z.desktop"),
            "[Default Applications]\r\nx/y=z.desktop\na/b=c.desktop\r\n");
}

}  // namespace
}  // namespace zarnu::os
