// A start where no session bus is to be found (over SSH, a bare X session):
// the program runs and ends without starting a bus of its own, which would
// outlive it, one more at every start.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "desktop/DesktopFixture.h"

namespace desktop {
namespace {

using SessionBus = DesktopTest;

std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bus launchers and buses started for `display`: the library starts them
// with the program's environment, which names the display.
std::vector<pid_t> BusesFor(const std::string& display) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  const std::string named = std::string("DISPLAY=") + display + '\0';
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string base = "/proc/" + std::string(entry->d_name);
    std::string command = ReadProcFile(base + "/comm");
    if (command != "dbus-launch\n" && command != "dbus-daemon\n") continue;
    if (('\0' + ReadProcFile(base + "/environ")).find('\0' + named) != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

TEST_P(SessionBus, AStartWithoutABusLeavesNoBusBehind) {
  // The launcher the bus library runs; without it the case could not fail.
  ASSERT_EQ(access("/usr/bin/dbus-launch", X_OK), 0) << "dbus-launch is not installed";
  ASSERT_TRUE(Launch(Registry(true, false), {"-DBUS_SESSION_BUS_ADDRESS"}));
  const auto main = Desk().WaitWindow(kMainTitle, std::chrono::seconds(40));
  ASSERT_TRUE(main) << "no main window; windows:" << Windows() << "\n" << Desk().ProgramErrors();
  Check(Desk().WaitGone(kStartupTitle), "the start-up window closes once start-up is done");
  const std::string display = Desk().DisplayName();
  EXPECT_EQ(Desk().CloseProgram(Desk().FindWindow(kMainTitle).value_or(*main).id, std::chrono::seconds(30)),
            "exit 0")
      << Desk().ProgramErrors();
  launched_ = false;
  const std::vector<pid_t> left = BusesFor(display);
  EXPECT_TRUE(left.empty()) << left.size() << " bus processes were left behind";
  // Ended here, so they do not pile up across runs.
  for (pid_t pid : left) kill(pid, SIGTERM);
}

// Without a window manager only: xfwm4 runs a bus of its own on the display.
INSTANTIATE_TEST_SUITE_P(NoWm, SessionBus, ::testing::Values(::desktop::WindowManager::kNone), ModeParamName);

}  // namespace
}  // namespace desktop
