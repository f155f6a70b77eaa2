// The single-instance component between real copies of this test program, and
// the autorun component's desktop entries.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "displays/ScreenTestSupport.h"
#include "platform/shell/Xdg.h"
#include "platform/user/Geometry.h"
#include "platform/vcl/FormReader.h"
#include "support/PrivateBus.h"
#include "support/PumpUntil.h"
#include "support/TempDir.h"
#include "utility/qelComponents.h"
#include "utility/qelInstance.h"

// Declared so that posix_spawn in RunCopy can hand the copy this process's own environment,
// including the two variables RunCopy sets just before spawning.
extern char** environ;

namespace utility {
namespace {

// Title shared by the fixture and the spawned copy. InstanceName starts from the title, so both
// processes must set the same one for the copy to find the parent's instance.
constexpr const char* kTitle = "Sonavex pro 4.6";

// A second copy: this program again, running only qelOneInstanceCopy.Start.
// It reports what its check did into the file QUELLIX_INSTANCE_REPORT names.
int RunCopy(const std::string& mode, const std::string& report) {
  // Set in this process before spawning so the child inherits both through environ. They hold only
  // for the lifetime of these objects in RunCopy.
  testsupport::ScopedEnv child("QUELLIX_INSTANCE_COPY", mode);
  testsupport::ScopedEnv file("QUELLIX_INSTANCE_REPORT", report);
  // /proc/self/exe names the running test binary, so the copy is this same program. The filter
  // limits it to the one test that acts as a copy.
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=qelOneInstanceCopy.Start";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // The copy's standard output goes to /dev/null so its test output does not mix into the
  // parent's. Its standard error is left as it is.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, exe.c_str(), &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  // posix_spawn returns nonzero when it fails. -1 then means that no copy ran, which Copy's check
  // against 0 reports.
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit gives its status. A copy ended by a signal also yields -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(qelOneInstanceCopy, Start) {
  const char* mode = std::getenv("QUELLIX_INSTANCE_COPY");
  // Only RunCopy's child has this variable set, so in an ordinary run the test skips and does
  // nothing.
  if (!mode) GTEST_SKIP() << "by design: runs only as a second copy";
  vcl::InitApplication();
  vcl::InitForms();
  vcl::Application->SetTitle(kTitle);
  std::string box;
  vcl::SetMessageBoxSink([&box](const std::string& text, const std::string& caption, unsigned flags) {
    box = text + "|" + caption + "|" + std::to_string(flags);
    return 1;
  });
  vcl::TForm* main = nullptr;
  vcl::ApplicationCreateForm(main);
  auto* one = new TqelOneInstance(main);
  std::string m = mode;
  // "activate" brings the first copy forward and shows no message. Every other mode shows the
  // message, and "stay" also has the handler clear terminate.
  one->SetShowMessage(m != "activate");
  one->SetActivatePrevInstance(m == "activate");
  if (m == "stay") one->OnShowMessage = [](vcl::TObject*, bool& terminate) { terminate = false; };
  // The report is four 0/1 digits (Check's result, ShowMainForm, Terminated and the main form's
  // visibility), then a space and any message box text. For example, "1010 " means already
  // running, main form not to be shown, terminated, never visible.
  bool running = one->Check();
  bool show = vcl::Application->ShowMainForm();
  // Queued messages are run before the state is read, so the report shows the state after anything
  // Check queued.
  vcl::Application->ProcessMessages();
  std::ofstream(std::getenv("QUELLIX_INSTANCE_REPORT"))
      << running << show << vcl::Application->Terminated() << main->Visible() << " " << box;
  // No shut-down here: the parent's instance files are not this copy's.
  std::fflush(nullptr);
  // _exit skips static destructors and the rest of the test run, so the exit status is 0 whatever
  // the copy saw. The fflush is needed first because _exit does not flush stdio buffers.
  _exit(0);
}

// Runs on a ScreenTest display, with the same title that the copies set.
class qelOneInstance : public displaytest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    vcl::Application->SetTitle(kTitle);
  }
  void TearDown() override {
    // Released here so that an instance held by a test does not carry over into the next test.
    ReleaseInstance();
    ScreenTest::TearDown();
  }
  std::string Copy(const std::string& mode) {
    std::string report = temp_.File("report-" + mode);
    EXPECT_EQ(RunCopy(mode, report), 0) << mode;
    // A copy that wrote no report yields "<no report>", so the comparison fails with a readable
    // value.
    return plat::ReadFileText(report).value_or("<no report>");
  }

  testsupport::TempDir temp_;
  // Declared after temp_ so the folder exists when this is built. The copies inherit
  // XDG_RUNTIME_DIR, so parent and copies use one runtime folder inside the temporary folder.
  testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", temp_.path().string()};
};

TEST_F(qelOneInstance, NamesFollowTitleIdentifierOrExecutable) {
  TqelOneInstance one(nullptr);
  // Default name: the title, then ".OneInstance.". An identifier is appended to the title with
  // backslashes turned to slashes. With ExeNameAsIdentifier and no identifier, the upper-cased
  // executable path replaces the title.
  EXPECT_EQ(one.InstanceName(), "Sonavex pro 4.6.OneInstance.");
  one.SetIdentifier("X\\Y");
  EXPECT_EQ(one.InstanceName(), "Sonavex pro 4.6X/Y.OneInstance.");
  one.SetIdentifier("");
  one.SetExeNameAsIdentifier(true);
  std::string exe = vcl::Application->ExeName();
  for (char& c : exe) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(one.InstanceName(), exe + ".OneInstance.");
}

TEST_F(qelOneInstance, ASecondCopyHandsOverAndEnds) {
  vcl::TForm* main = nullptr;
  vcl::ApplicationCreateForm(main);
  main->Show();
  // Minimized so that its restoring later proves the "activate" copy reached this process.
  plat::ShowWindow(main->Handle(), plat::SW_MINIMIZE);
  Pump();
  ASSERT_TRUE(plat::IsIconic(main->Handle()));
  TqelOneInstance one(nullptr);
  // No other copy holds the instance, so this first check answers false and this process becomes
  // the holder.
  EXPECT_FALSE(one.Check());
  EXPECT_FALSE(one.IsRunning());  // a second check in the holder is no second copy
  EXPECT_FALSE(vcl::Application->Terminated());

  // Running, main form not to be shown, ended, main form never visible.
  EXPECT_EQ(Copy("activate"), "1010 ");
  // Pump serves messages until the form is no longer iconic, meaning the activate request arrived
  // and was handled.
  EXPECT_TRUE(testsupport::PumpUntil([&] { return !plat::IsIconic(main->Handle()); }, {.serve = Pump}));

  EXPECT_EQ(Copy("stay"), "1100 ");  // the handler's "go on" keeps the main form setting
  // The message copy shows a single box, with the title as its caption, and still ends.
  EXPECT_EQ(Copy("message"), "1010 Application \"Sonavex pro 4.6\" is already running.|Sonavex pro 4.6|48");

  ReleaseInstance();
  // Only the four flag digits are compared: not running, main form to be shown, not ended, not
  // visible.
  EXPECT_EQ(Copy("activate").substr(0, 4), "0100");  // the first copy has gone: the next one runs
}

// XDG_CONFIG_HOME and XDG_CONFIG_DIRS point into the temporary folder. User entries land under
// config/autostart and machine entries under xdg/autostart. Only the machine folder is made in
// SetUp.
class qelAutoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    InitComponentsUnit();
    DetectVersion();  // the fixed NT profile: service kinds are refused
    std::filesystem::create_directories(temp_.File("xdg/autostart"));
  }
  std::string UserEntry() const { return temp_.File("config/autostart/quellix.desktop"); }
  std::string MachineEntry() const { return temp_.File("xdg/autostart/quellix.desktop"); }

  testsupport::TempDir temp_;
  testsupport::ScopedEnv config_home_{"XDG_CONFIG_HOME", temp_.File("config")};
  testsupport::ScopedEnv config_dirs_{"XDG_CONFIG_DIRS", temp_.File("xdg")};
};

TEST_F(qelAutoRun, WritersMoveTheEntry) {
  TqelAutoRun run(nullptr);
  // Machine is the default kind.
  EXPECT_EQ(run.Kind(), aekMachineRun);
  run.SetFileName("/opt/q/50%/quellix");
  run.SetKind(aekUserRun);
  EXPECT_FALSE(std::filesystem::exists(UserEntry()));
  run.SetAutoRun(true);
  std::string text = plat::ReadFileText(UserEntry()).value_or("");
  // The % in the path is doubled in Exec, because a single % starts a field code in desktop
  // entries.
  EXPECT_NE(text.find("\nExec=/opt/q/50%%/quellix\n"), std::string::npos) << text;

  // Changing the kind while AutoRun is on moves the entry: it leaves the user folder and is
  // written to the machine folder.
  run.SetKind(aekMachineRun);
  EXPECT_FALSE(std::filesystem::exists(UserEntry()));
  EXPECT_TRUE(std::filesystem::exists(MachineEntry()));

  run.SetKind(aekServiceRun);  // refused on this platform: nothing anywhere
  EXPECT_FALSE(std::filesystem::exists(MachineEntry()));
  // The free function refuses the service kind as well.
  EXPECT_FALSE(AddToAutoRun(aekServiceRun, run.FileName()));

  run.SetKind(aekUserRun);
  run.SetAutoRun(false);
  EXPECT_FALSE(std::filesystem::exists(UserEntry()));
}

// In the description, AutoRun comes before Kind. The entry is applied once, after loading, with
// the stored kind, so the user folder holds exactly one file.
TEST_F(qelAutoRun, AStoredEntryIsAppliedOnceWithItsOwnKind) {
  vcl::TComponent root(nullptr);
  std::string text =
      "object TComponent\n  object Run: TqelAutoRun\n    AutoRun = True\n"
      "    FileName = '/opt/q/quellix'\n    Kind = aekUserRun\n  end\nend\n";
  vcl::ReadFormText(&root, text);
  EXPECT_TRUE(std::filesystem::exists(UserEntry()));
  // The default kind never got a turn while the description was read.
  EXPECT_FALSE(std::filesystem::exists(MachineEntry()));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.File("config/autostart")), {}), 1);
}

TEST_F(qelAutoRun, AFolderThatCannotBeWrittenFailsApplyButNotLoading) {
  // The machine folder's parent is removed, so applying the default machine kind has nowhere to
  // write.
  std::filesystem::remove_all(temp_.File("xdg"));
  vcl::TComponent root(nullptr);
  std::string text =
      "object TComponent\n  object Run: TqelAutoRun\n    AutoRun = True\n"
      "    FileName = '/opt/q/quellix'\n  end\nend\n";
  EXPECT_NO_THROW(vcl::ReadFormText(&root, text));
  auto* run = static_cast<TqelAutoRun*>(root.FindComponent("Run"));
  ASSERT_NE(run, nullptr);
  // The failure surfaces as EqelRegistry only when Apply is called directly. Loading above
  // swallowed it.
  EXPECT_THROW(run->Apply(), EqelRegistry);
}

}  // namespace
}  // namespace utility

namespace utility {
namespace {

// A fake login manager on a private bus. answer_ is passed by address, so changing it later
// changes how the fake answers capability queries ("yes" allows, "na" refuses).
class qelShutdown : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus_.Ready());
    ASSERT_TRUE(testsupport::PlayLoginManager(login_, &answer_));
  }
  std::string Last() {
    // The most recent call the fake recorded, or an empty string when there was none.
    std::vector<std::string> calls = login_.Calls();
    return calls.empty() ? "" : calls.back();
  }

  testsupport::PrivateBus bus_;
  testsupport::FakeService login_{bus_.Address()};
  std::string answer_ = "yes";
  // Declared last, so it is built after the bus and the fake and destroyed before them.
  TqelShutdown shutdown_{nullptr};
};

TEST_F(qelShutdown, EachActionReachesTheLoginManager) {
  // Each action, the exact call the fake must receive last, and ExitFlags' value for it. Suspend,
  // hibernate and log off give 0.
  const std::tuple<TqelShutdownActionType, const char*, plat::UINT> cases[] = {
      {aatPowerOff, "PowerOff(true)", 8},   {aatShutdown, "Halt(true)", 1},
      {aatReboot, "Reboot(true)", 2},       {aatSuspend, "Suspend(true)", 0},
      {aatHibernate, "Hibernate(true)", 0}, {aatLogOff, "Terminate()", 0},
  };
  for (const auto& [action, call, flags] : cases) {
    shutdown_.SetActionType(action);
    EXPECT_TRUE(shutdown_.Execute()) << call;
    EXPECT_EQ(Last(), call);
    EXPECT_EQ(TqelShutdown::ExitFlags(action, false), flags) << call;
  }
  // The second argument of ExitFlags changes the power-off value from 8 to 12.
  EXPECT_EQ(TqelShutdown::ExitFlags(aatPowerOff, true), 12u);
}

TEST_F(qelShutdown, RefusalsMakeNoCall) {
  shutdown_.OnQueryShutdown = [](vcl::TObject*, bool& can) { can = false; };
  // A handler that clears can stops Execute before the bus is touched.
  EXPECT_FALSE(shutdown_.Execute());
  EXPECT_TRUE(login_.Calls().empty());
  shutdown_.OnQueryShutdown = nullptr;
  answer_ = "na";
  EXPECT_FALSE(shutdown_.Execute());
  // The refused capability query is the only call: the power-off itself is never asked for.
  EXPECT_EQ(login_.Calls(), (std::vector<std::string>{"CanPowerOff()"}));
  // With the name released, no service answers on the bus.
  login_.Release("org.freedesktop.login1");
  answer_ = "yes";
  EXPECT_FALSE(shutdown_.Execute());  // nobody answers
}

}  // namespace
}  // namespace utility
