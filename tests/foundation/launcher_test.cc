#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/my_application.h"

namespace fs = std::filesystem;

namespace {

struct HeaderBarCase {
  const char* name;
  MyApplicationScreenKind screen;
  const char* window_manager;
  bool header_bar;
};

TEST(LauncherTest, HeaderBarChoice) {
  const HeaderBarCase cases[] = {
      {"no screen", MY_APPLICATION_SCREEN_NONE, nullptr, true},
      {"Wayland", MY_APPLICATION_SCREEN_OTHER, nullptr, true},
      {"X11 under GNOME Shell", MY_APPLICATION_SCREEN_X11, "GNOME Shell", true},
      {"X11 under another window manager", MY_APPLICATION_SCREEN_X11, "Mutter (Budgie)", false},
      {"X11 without a window manager name", MY_APPLICATION_SCREEN_X11, nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(my_application_use_header_bar(c.screen, c.window_manager), c.header_bar) << c.name;
  }
}

// A copy of the real launcher whose lib/ links the real runtime and plug-ins but
// a probe in place of the application library. The copy is a real file, since
// the launcher finds lib/ beside the executable it was started as.
class LauncherRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (g_getenv("DISPLAY") == nullptr)
      GTEST_SKIP() << "needs a display (run under Xvfb)";
    g_autofree gchar* dir = g_dir_make_tmp("kivo-launcher-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    const fs::path bundle = KIVO_TEST_BUNDLE_DIR;
    fs::copy_file(bundle / "kivo_ui", root_ / "kivo_ui");
    fs::create_directory(root_ / "lib");
    for (const auto& entry : fs::directory_iterator(bundle / "lib")) {
      if (entry.path().filename() != "libkivo_app.so")
        fs::create_symlink(entry.path(), root_ / "lib" / entry.path().filename());
    }
    fs::create_symlink(KIVO_TEST_PROBE_LIBRARY, root_ / "lib" / "libkivo_app.so");
  }

  void TearDown() override {
    if (!root_.empty())
      fs::remove_all(root_);
  }

  // Runs the copy with `arguments` and returns the probe's lines. `before`:
  // a command line the copy is run through (its program and arguments).
  std::vector<std::string> run(const std::vector<std::string>& arguments, int* status,
                               const std::vector<std::string>& before = {},
                               const fs::path& folder = {}, std::string* errors = nullptr) {
    const fs::path output = root_ / "probe.txt";
    std::vector<const char*> argv = {"timeout", "20"};
    for (const auto& part : before)
      argv.push_back(part.c_str());
    const std::string program = (root_ / "kivo_ui").string();
    argv.push_back(program.c_str());
    for (const auto& argument : arguments)
      argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    g_autoptr(GSubprocessLauncher) launcher = g_subprocess_launcher_new(
        errors != nullptr ? G_SUBPROCESS_FLAGS_STDERR_PIPE : G_SUBPROCESS_FLAGS_NONE);
    if (!folder.empty())
      g_subprocess_launcher_set_cwd(launcher, folder.c_str());
    g_subprocess_launcher_setenv(launcher, "KIVO_PROBE_OUTPUT", output.c_str(), TRUE);
    // The probe types through the display as the tests do: as core X events.
    g_subprocess_launcher_setenv(launcher, "GDK_CORE_DEVICE_EVENTS", "1", TRUE);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GSubprocess) process = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    EXPECT_NE(process, nullptr) << (error ? error->message : "");
    if (process == nullptr)
      return {};
    if (errors != nullptr) {
      g_autofree gchar* text = nullptr;
      g_subprocess_communicate_utf8(process, nullptr, nullptr, nullptr, &text, &error);
      *errors = text != nullptr ? text : "";
    }
    g_subprocess_wait(process, nullptr, &error);
    *status = g_subprocess_get_exit_status(process);
    std::vector<std::string> lines;
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  fs::path root_;
};

std::vector<std::string> argument_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> result;
  for (const auto& line : lines) {
    if (line.starts_with("arg="))
      result.push_back(line.substr(4));
  }
  return result;
}

TEST_F(LauncherRunTest, EntryGetsTheArgumentsAfterTheProgramName) {
  const std::vector<std::vector<std::string>> cases = {{}, {"a", "b"}, {"", "--flag", "x y"}};
  for (const auto& arguments : cases) {
    int status = -1;
    const auto lines = run(arguments, &status);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(lines.empty()) << "the entry did not run";
    EXPECT_EQ(argument_lines(lines), arguments);
  }
}

// Without /proc (a private mount of an empty one), the launcher cannot tell
// where it lives: it stops and says so, and never loads the library of the
// folder it was started from. (The dynamic linker, which reads /proc/self/exe
// too, is told the launcher's folder.)
TEST_F(LauncherRunTest, WithoutItsOwnPathItLoadsNothingAndSaysWhy) {
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere / "lib");
  fs::create_symlink(KIVO_TEST_PROBE_LIBRARY, elsewhere / "lib" / "libkivo_app.so");
  gint unshared = -1;
  if (!g_spawn_command_line_sync("unshare --mount true", nullptr, nullptr, &unshared, nullptr) ||
      unshared != 0)
    GTEST_SKIP() << "needs to mount a private /proc (root)";
  int status = -1;
  std::string errors;
  const auto lines =
      run({}, &status,
          {"unshare", "--mount", "--propagation", "private", "sh", "-c",
           "mount -t tmpfs none /proc && LD_ORIGIN_PATH=\"${0%/*}\" exec \"$0\" \"$@\""},
          elsewhere, &errors);
  EXPECT_TRUE(lines.empty()) << "the library of the current folder ran";
  EXPECT_EQ(status, 1);
  EXPECT_NE(errors.find("/proc/self/exe cannot be read"), std::string::npos) << errors;
}

TEST_F(LauncherRunTest, WindowAroundTheView) {
  int status = -1;
  const auto lines = run({}, &status);
  // Xvfb has no window manager, so the screen is X11 without a GNOME Shell.
  const std::vector<std::string> expected = {
      "title=Velmora", "titlebar=0", "default_size=1280x720", "view_focusable=0", "url_launcher=1",
      "rlottie_before_use=0", "animation_player=1", "rlottie_after_use=1", "rsvg_before_use=0",
      "datasheet_printer=1", "rsvg_after_use=1",
      // Asked for the focus, the view hands it to the screen's first control;
      // Tab then walks the screen in visual order and wraps around.
      "grab_focus=edit", "tab=delete", "tab=field", "tab=edit", "shift_tab=field"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
