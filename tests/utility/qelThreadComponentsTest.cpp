// The thread component, the thread timer and the folder and registry
// monitors: when work runs and where, what its errors show, restarts, and
// one notice per change with none after a stop.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "ThreadTestSupport.h"
#include "platform/kernel/ChangeNotify.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/registry/RegistryFile.h"
#include "platform/user/MessageBox.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/FormWriter.h"
#include "platform/vcl/TypInfo.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "utility/UtilityUnits.h"
#include "utility/qelThreadComponents.h"

namespace utility {
namespace {

using namespace threadtest;
namespace fs = std::filesystem;

// A distinct exception class, so the report can be checked to carry the class name ETestError as
// well as the message.
class ETestError : public vcl::Exception {
 public:
  using Exception::Exception;
};

// Lets a test act as the form reader does: values written while loading,
// then Loaded.
template <class T>
class Reading : public T {
 public:
  using T::T;
  // Adds csLoading to the state, as the form reader does before it assigns stored values, so
  // setters called next see a component that is still loading.
  void BeginReading() {
    this->SetComponentState(this->ComponentState() + vcl::TComponentState{vcl::csLoading});
  }
  // The flag is cleared before Loaded runs, so Loaded sees a component out of the loading state
  // and can apply what was stored.
  void EndReading() {
    this->SetComponentState(this->ComponentState() - vcl::TComponentState{vcl::csLoading});
    this->Loaded();
  }
};

// Default and full filter sets must map to fixed platform masks, and every root key to a fixed
// handle value.
TEST(qelThreadComponentsValues, FiltersAndRootsAsThePlatformWantsThem) {
  // A fresh custom folder monitor's default filters must map to 0x3.
  EXPECT_EQ(FolderMonitorFilter(TqelCustomFolderMonitor(nullptr).NotifyFilters()), 0x3u);
  EXPECT_EQ(FolderMonitorFilter({fmfFileNameChange, fmfDirNameChange, fmfAttributeChange, fmfSizeChange,
                                 fmfWriteChange, fmfSecurityChange}),
            0x11Fu);
  EXPECT_EQ(RegistryMonitorFilter(TqelCustomRegistryMonitor(nullptr).NotifyFilters()), 0x5u);
  EXPECT_EQ(RegistryMonitorFilter({rmfSubTreeChange, rmfAttributeChange, rmfValueChange, rmfSecurityChange}),
            0xFu);
  // Six entries indexed by the enum value itself, so the loop relies on rrkClassesRoot being 0 and
  // rrkDynData being 5; the handle is compared as a number through reinterpret_cast.
  const uintptr_t roots[] = {0x80000000, 0x80000001, 0x80000002, 0x80000003, 0x80000005, 0x80000006};
  for (int r = rrkClassesRoot; r <= rrkDynData; ++r)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(RegistryMonitorRoot(static_cast<TqelRegistryRootKey>(r))),
              roots[r]);
}

// Four components with non-default values are written as form text and read into a second root;
// each copy must hold what was written, and unset values keep their defaults.
TEST(qelThreadComponentsValues, StoredComponentsReadBackAsWritten) {
  // The reader must find the classes by name, and the last check looks one up through GetClass.
  InitComponentsUnit();
  testsupport::TempDir temp;
  vcl::TComponent root(nullptr);
  // Made with root as owner and never deleted here, so root frees them with itself.
  auto* worker = new TqelThreadComponent(&root);
  worker->SetName("Worker");
  worker->SetPriority(vcl::tpLower);
  worker->SetReturnValue(7);
  worker->SetSynchronized(true);
  auto* timer = new TqelThreadTimer(&root);
  timer->SetName("Timer");
  timer->SetInterval(250);
  timer->SetPriority(vcl::tpHigher);
  auto* folders = new TqelFolderMonitor(&root);
  folders->SetName("Folders");
  folders->SetFolder(temp.path().string());
  folders->SetNotifyFilters({fmfWriteChange, fmfSecurityChange});
  folders->SetWatchSubTree(false);
  // Active while it has no OnChange: the copy keeps Active true yet has no thread.
  folders->SetActive(true);
  auto* keys = new TqelRegistryMonitor(&root);
  keys->SetName("Keys");
  keys->SetRegistryKey("Software\\QTest");
  keys->SetRootKey(rrkLocalMachine);
  keys->SetNotifyFilters({rmfAttributeChange});

  const std::string text = vcl::WriteFormText(&root);
  vcl::TComponent copy(nullptr);
  vcl::ReadFormText(&copy, text);
  auto* worker2 = dynamic_cast<TqelThreadComponent*>(copy.FindComponent("Worker"));
  auto* timer2 = dynamic_cast<TqelThreadTimer*>(copy.FindComponent("Timer"));
  auto* folders2 = dynamic_cast<TqelFolderMonitor*>(copy.FindComponent("Folders"));
  auto* keys2 = dynamic_cast<TqelRegistryMonitor*>(copy.FindComponent("Keys"));
  // The whole form text goes into the failure message, so a missing component shows what was
  // written.
  ASSERT_TRUE(worker2 && timer2 && folders2 && keys2) << text;
  EXPECT_EQ(worker2->Priority(), vcl::tpLower);
  EXPECT_EQ(worker2->ReturnValue(), 7);
  EXPECT_TRUE(worker2->Synchronized());
  // Suspended was never set on the original, so it reads back at its default, true.
  EXPECT_TRUE(worker2->Suspended());
  EXPECT_EQ(timer2->Interval(), 250u);
  EXPECT_EQ(timer2->Priority(), vcl::tpHigher);
  // Enabled was never set, so the copy keeps the default, false.
  EXPECT_FALSE(timer2->Enabled());
  EXPECT_EQ(folders2->Folder(), temp.path().string());
  EXPECT_EQ(folders2->NotifyFilters(), (TqelFolderMonitorFilters{fmfWriteChange, fmfSecurityChange}));
  EXPECT_FALSE(folders2->WatchSubTree());
  EXPECT_TRUE(folders2->Active());
  EXPECT_EQ(folders2->Thread(), nullptr);  // no OnChange
  EXPECT_EQ(keys2->RegistryKey(), "Software\\QTest");
  EXPECT_EQ(keys2->RootKey(), rrkLocalMachine);
  EXPECT_EQ(keys2->NotifyFilters(), TqelRegistryMonitorFilters{rmfAttributeChange});
  // WatchSubTree was not set on the registry monitor, so it keeps its default, true.
  EXPECT_TRUE(keys2->WatchSubTree());
  // The folder monitor base class must be registered under its name with TqelComponent as its
  // parent.
  EXPECT_EQ(vcl::GetClass("TqelCustomFolderMonitor")->ClassParent(), TqelComponent::StaticClass());
}

// ---- Thread component ----

class qelThreadComponent : public ThreadTest {
 protected:
  // The title is set so the message box caption is known; the sink stands in for real boxes,
  // records each one and answers IDOK so nothing waits for a user.
  void SetUp() override {
    ThreadTest::SetUp();
    vcl::Application->SetTitle("Quellix Test");
    vcl::SetMessageBoxSink([this](const std::string& text, const std::string& caption, unsigned flags) {
      boxes_.push_back({text, caption, flags});
      return vcl::IDOK;
    });
  }
  // The sink is removed before the base tear-down, so no later box can reach this fixture's
  // vector.
  void TearDown() override {
    vcl::SetMessageBoxSink(nullptr);
    ThreadTest::TearDown();
  }
  struct Box {
    std::string text, caption;
    unsigned flags;
  };
  std::vector<Box> boxes_;
};

// The same checks run with Synchronized off and then on.
TEST_F(qelThreadComponent, RunsOnceWhenResumedInTheWorkerOrOnTheMainThread) {
  for (bool synchronized : {false, true}) {
    SCOPED_TRACE(synchronized);
    TqelThreadComponent worker(nullptr);
    std::atomic<int> runs{0};
    // Atomic because the worker thread writes it while the test reads it.
    std::atomic<plat::DWORD> ran_on{0};
    worker.OnExecute = [&](vcl::TObject* sender) {
      EXPECT_EQ(sender, &worker);
      ran_on = plat::GetCurrentThreadId();
      ++runs;
    };
    worker.SetSynchronized(synchronized);
    // A fresh component is suspended, and the 150 ms of serving shows nothing runs until it is
    // resumed.
    EXPECT_TRUE(worker.Suspended());
    ServeFor(150);
    EXPECT_EQ(runs.load(), 0);
    worker.SetSuspended(false);
    // Once its thread has ended, and the main thread has served what it
    // left, no run can come any more.
    ASSERT_TRUE(Until([&] { return worker.Thread() && worker.Thread()->Finished(); }));
    // Serves what the thread left for the main thread, so a synchronized run has happened before
    // the count is read.
    Serve();
    EXPECT_EQ(runs.load(), 1);
    // Synchronized work runs on the main thread; otherwise it runs on the worker.
    EXPECT_EQ(ran_on.load() == plat::GetCurrentThreadId(), synchronized);
  }
}

// Values set between BeginReading and EndReading must take effect only when reading ends.
TEST_F(qelThreadComponent, StoredValuesApplyAfterReading) {
  Reading<TqelThreadComponent> worker(nullptr);
  std::atomic<plat::DWORD> ran_on{0};
  worker.OnExecute = [&](vcl::TObject*) { ran_on = plat::GetCurrentThreadId(); };
  worker.BeginReading();
  worker.SetSuspended(false);
  worker.SetSynchronized(true);
  ServeFor(150);
  EXPECT_EQ(ran_on.load(), 0u);  // nothing starts while the description is read
  // Loaded applies Suspended = false, so the work starts now, synchronized, on the main thread.
  worker.EndReading();
  EXPECT_TRUE(Until([&] { return ran_on != 0u; }));
  EXPECT_EQ(ran_on.load(), plat::GetCurrentThreadId());
}

// Without OnException, the error becomes a message box captioned with the application title; with
// OnException, the handler gets it on the main thread and no second box appears.
TEST_F(qelThreadComponent, WhatTheWorkRaisesIsReportedOnTheMainThread) {
  TqelThreadComponent worker(nullptr);
  worker.SetName("Worker1");
  worker.OnExecute = [](vcl::TObject*) { throw ETestError("boom"); };
  worker.SetSuspended(false);
  // Waits until the sink has recorded the first box.
  ASSERT_TRUE(Until([&] { return !boxes_.empty(); }));
  EXPECT_EQ(boxes_[0].text, "Thread Worker1 raised exception class ETestError with message \"boom\".");
  EXPECT_EQ(boxes_[0].caption, "Quellix Test");
  EXPECT_EQ(boxes_[0].flags, 0x12010u);

  std::string handled;
  vcl::TObject* handled_by = nullptr;
  worker.OnException = [&](vcl::TObject* sender, const vcl::Exception& e) {
    handled = e.Message();
    handled_by = sender;
    EXPECT_TRUE(plat::IsMainThread());
  };
  // Execute runs the work again, this time with a handler set.
  worker.Execute();
  ASSERT_TRUE(Until([&] { return !handled.empty(); }));
  EXPECT_EQ(handled, "boom");
  EXPECT_EQ(handled_by, &worker);
  // A handled exception shows no box, so the count stays at one.
  EXPECT_EQ(boxes_.size(), 1u);
}

// Each Execute must end the running work before the new run starts, so no two runs overlap.
TEST_F(qelThreadComponent, ExecuteEndsTheRunningWorkBeforeTheNewStarts) {
  TqelThreadComponent worker(nullptr);
  std::atomic<int> running{0}, most{0}, started{0};
  worker.OnExecute = [&](vcl::TObject*) {
    // most keeps the highest number of runs seen at once.
    most = std::max(most.load(), ++running);
    ++started;
    while (!worker.Terminated()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --running;
  };
  worker.SetSuspended(false);
  ASSERT_TRUE(Until([&] { return started == 1; }));
  // Three more Executes must each start a new run, bringing started to 4.
  for (int i = 2; i <= 4; ++i) {
    worker.Execute();
    ASSERT_TRUE(Until([&] { return started == i; }));
  }
  // Never two at once, and the last run is still going.
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(running.load(), 1);
}

// The default is tpNormal, and every priority from tpIdle to tpTimeCritical reads back as set.
TEST_F(qelThreadComponent, PrioritiesReadBackAsSet) {
  TqelThreadComponent worker(nullptr);
  EXPECT_EQ(worker.Priority(), vcl::tpNormal);
  for (int p = vcl::tpIdle; p <= vcl::tpTimeCritical; ++p) {
    worker.SetPriority(static_cast<vcl::TThreadPriority>(p));
    EXPECT_EQ(worker.Priority(), p);
  }
}

// ---- Thread timer ----

TEST_F(qelThreadComponent, TimerTicksOnlyWhileEnabledAndKeepsTickingAfterExecute) {
  // The timer waits on the layer's clock, which the test steps: every tick
  // due within a step has run when the step ends.
  plat::ScopedManualClock clock;
  // Held in a unique_ptr so that its destruction can be timed at the end.
  auto owned = std::make_unique<TqelThreadTimer>(nullptr);
  TqelThreadTimer& timer = *owned;
  std::atomic<int> ticks{0};
  timer.OnExecute = [&](vcl::TObject*) { ++ticks; };
  timer.SetInterval(50);
  // Setting an interval does not enable the timer.
  EXPECT_FALSE(timer.Enabled());
  ServeForOnClock(kQuiet);
  EXPECT_EQ(ticks.load(), 0);

  timer.SetEnabled(true);
  // The clock is stepped only once the timer thread is in a timed wait; a step made before that
  // would pass unseen.
  ASSERT_TRUE(plat::clock::WaitForTimedWaiters(1));  // the clock moves under a waiting timer
  // Five ticks of 50 ms must arrive within 2000 ms of the manual clock.
  EXPECT_TRUE(UntilOnClock([&] { return ticks >= 5; }, 2000));
  EXPECT_NO_THROW(timer.SetEnabled(false));
  // Snapshot after disabling; a quiet period must add no tick.
  int at = ticks;
  ServeForOnClock(kQuiet);
  EXPECT_EQ(ticks.load(), at);

  timer.SetEnabled(true);
  timer.Execute();  // a timer thread again, not a single run
  at = ticks;
  ASSERT_TRUE(plat::clock::WaitForTimedWaiters(1));
  EXPECT_TRUE(UntilOnClock([&] { return ticks >= at + 3; }, 2000));
  // After Execute, the thread is still a timer thread.
  EXPECT_NE(dynamic_cast<TqelTimerThread*>(timer.Thread()), nullptr);

  // The new interval applies to the wait under way.
  timer.SetInterval(1000);
  // 800 of the new 1000 ms pass without a tick, although the old 50 ms interval would have ticked
  // many times.
  at = ticks;
  ServeForOnClock(800);
  EXPECT_EQ(ticks.load(), at);
  // With an hour's wait under way, freeing the timer must still take under a second of real time,
  // so the wait has to be cut short.
  timer.SetInterval(3600000);
  // Measured on the real steady clock, not the manual one.
  const auto start = std::chrono::steady_clock::now();
  owned.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

// ---- Folder monitor ----

class qelFolderMonitor : public ThreadTest {
 protected:
  // Each test gets a fresh tree: watched with a sub folder and existing.txt.
  void SetUp() override {
    ThreadTest::SetUp();
    root_ = temp_.path() / "watched";
    fs::create_directories(root_ / "sub");
    std::ofstream(root_ / "existing.txt") << "x";
  }
  void TearDown() override {
    // Resets the watch cap that a test raises, so the next test does not inherit it.
    plat::SetChangeNotificationWatchLimit(0);
    ThreadTest::TearDown();
  }
  // Builds an active monitor on root_ whose handler checks that it runs on the main thread and
  // counts calls.
  std::unique_ptr<TqelFolderMonitor> Make(TqelFolderMonitorFilters filters, bool subtree) {
    auto monitor = std::make_unique<TqelFolderMonitor>(nullptr);
    monitor->SetFolder(root_.string());
    monitor->SetNotifyFilters(filters);
    monitor->SetWatchSubTree(subtree);
    monitor->SetOnChange([this] {
      EXPECT_TRUE(plat::IsMainThread());
      ++calls_;
    });
    // Active is set last, after the folder, filters, subtree flag and handler are in place.
    monitor->SetActive(true);
    return monitor;
  }
  testsupport::TempDir temp_;
  fs::path root_;
  int calls_ = 0;
};

TEST_F(qelFolderMonitor, OneChangeGivesOneNotice) {
  struct Case {
    const char* label;
    TqelFolderMonitorFilters filters;
    bool subtree;
    std::function<void(const fs::path&)> change;
    int notices;  // -1: at least one (a write is a change of content and one of its end)
  };
  // The file and folder name filters, used by most cases.
  const TqelFolderMonitorFilters names{fmfFileNameChange, fmfDirNameChange};
  const Case cases[] = {
      {"file made", names, true, [](const fs::path& r) { std::ofstream(r / "a.txt") << "a"; }, 1},
      {"file appended, names", names, true,
       [](const fs::path& r) { std::ofstream(r / "existing.txt", std::ios::app) << "y"; }, 0},
      {"file appended, writes",
       {fmfWriteChange},
       true,
       [](const fs::path& r) { std::ofstream(r / "existing.txt", std::ios::app) << "y"; },
       -1},
      {"made below, no subtree", names, false,
       [](const fs::path& r) { std::ofstream(r / "sub" / "b") << "b"; }, 0},
      {"made below, subtree", names, true, [](const fs::path& r) { std::ofstream(r / "sub" / "b") << "b"; },
       1},
      {"mode changed",
       {fmfAttributeChange},
       true,
       [](const fs::path& r) { ::chmod((r / "existing.txt").c_str(), 0600); },
       1},
  };
  // Each case rebuilds the tree, and its monitor is freed at the end of the iteration, so nothing
  // carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
    std::ofstream(root_ / "existing.txt") << "x";
    calls_ = 0;
    auto monitor = Make(c.filters, c.subtree);
    // Waits until the folder is watched, so the change is not made before the watch exists.
    ASSERT_TRUE(Watching(root_));
    c.change(root_);
    // Where a notice is expected, waits for the first; the quiet period that follows catches any
    // extra.
    if (c.notices != 0) {
      EXPECT_TRUE(Until([&] { return calls_ > 0; }));
    }
    ServeFor(kQuiet);
    // A case with -1 checks only that some notice came.
    if (c.notices >= 0) {
      EXPECT_EQ(calls_, c.notices);
    }
  }
}

// A burst of 50 files must be heard, then a folder made later inside the watched tree must itself
// be followed.
TEST_F(qelFolderMonitor, ABurstAndAFolderMadeLaterAreHeard) {
  auto monitor = Make({fmfFileNameChange}, true);
  ASSERT_TRUE(Watching(root_));
  for (int i = 0; i < 50; ++i) std::ofstream(root_ / ("f" + std::to_string(i))) << "x";
  EXPECT_TRUE(Until([&] { return calls_ > 0; }));
  ServeFor(kQuiet);
  // Reset after the quiet period, so the new folder's notice is counted apart from the burst's.
  calls_ = 0;
  fs::create_directory(root_ / "n");
  EXPECT_TRUE(Until([&] { return calls_ > 0; }));  // the new folder is followed
  ServeFor(kQuiet);
  calls_ = 0;
  std::ofstream(root_ / "n" / "x.txt") << "x";
  EXPECT_TRUE(Until([&] { return calls_ > 0; }));
}

TEST_F(qelFolderMonitor, StartsOnlyWithAHandlerAndRestartsOnANewFolder) {
  TqelFolderMonitor monitor(nullptr);
  monitor.SetFolder(root_.string());
  monitor.SetActive(true);
  EXPECT_EQ(monitor.Thread(), nullptr);  // no OnChange, no thread
  monitor.SetOnChange([this] { ++calls_; });
  // Giving a handler to an active monitor starts its thread.
  ASSERT_NE(monitor.Thread(), nullptr);

  const fs::path other = temp_.path() / "other";
  fs::create_directory(other);
  // A new folder restarts the monitor on that folder.
  monitor.SetFolder(other.string());
  // The restart lets go of the old folder before it watches the new one.
  ASSERT_TRUE(Watching(other));
  // No change notification is left open on the old folder.
  EXPECT_EQ(plat::ChangeNotificationsOnFolder(root_.c_str()), 0u);
  std::ofstream(root_ / "old.txt") << "x";
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 0);
  std::ofstream(other / "new.txt") << "x";
  EXPECT_TRUE(Until([&] { return calls_ > 0; }));
}

TEST_F(qelFolderMonitor, NoNoticeAfterStopFromOutsideOrFromItsOwnHandler) {
  auto monitor = Make({fmfFileNameChange}, false);
  ASSERT_TRUE(Watching(root_));
  // Stopping from outside frees the thread at once.
  monitor->SetActive(false);
  EXPECT_EQ(monitor->Thread(), nullptr);
  std::ofstream(root_ / "a.txt") << "x";
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 0);

  // Stopped from inside its handler: returns at once, no further call.
  monitor->SetOnChange([&] {
    ++calls_;
    monitor->SetActive(false);
  });
  monitor->SetActive(true);
  ASSERT_TRUE(Watching(root_));
  std::ofstream(root_ / "b.txt") << "x";
  EXPECT_TRUE(Until([&] { return calls_ > 0; }));
  // A change after that stop must not reach the handler again.
  std::ofstream(root_ / "c.txt") << "x";
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 1);

  // Freed with a notice on its way: nothing reaches the freed monitor.
  ASSERT_TRUE(Unwatched(root_)) << "the thread stopped from its handler lives on";
  monitor->SetOnChange([this] { ++calls_; });
  monitor->SetActive(true);
  ASSERT_TRUE(Watching(root_));
  std::ofstream(root_ / "d.txt") << "x";
  // The monitor is freed while its thread has a notice on the way to the main thread; that notice
  // must not be delivered, so calls_ stays at one.
  ASSERT_TRUE(CallOnItsWay(monitor->Thread()));
  monitor.reset();
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 1);
}

// Finalizing the utility units must stop the monitor's thread while the monitor object itself
// lives on.
TEST_F(qelFolderMonitor, TheUnitShutDownStopsItsThreadsBeforeTheFormsGo) {
  auto monitor = Make({fmfFileNameChange}, false);
  ASSERT_TRUE(Watching(root_));
  plat::UnitTable table;
  RegisterUtilityUnits(table);
  table.Initialize();
  table.Finalize();
  // The thread object is still there but finished, and a later change gives no notice.
  ASSERT_NE(monitor->Thread(), nullptr);
  EXPECT_TRUE(monitor->Thread()->Finished());
  std::ofstream(root_ / "late.txt") << "x";
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 0);
  monitor.reset();  // the form's turn comes later
}

// A missing folder and a whole-disk subtree each end the monitor's thread, and freeing the owner
// then goes through without any notice.
TEST_F(qelFolderMonitor, AFolderItCannotWatchEndsTheThreadAndLetsTheOwnerGo) {
  for (const std::string& folder : {(temp_.path() / "missing").string(), std::string("C:\\")}) {
    SCOPED_TRACE(folder);
    // The cap is the current number of watches plus 64, so a small folder fits but a whole disk
    // with its subtree does not.
    plat::SetChangeNotificationWatchLimit(plat::ChangeNotificationWatchCount() + 64);
    auto owner = std::make_unique<vcl::TComponent>(nullptr);
    auto* monitor = new TqelFolderMonitor(owner.get());
    monitor->SetFolder(folder);  // "C:\" is the whole disk with its subtree: past the cap
    monitor->SetOnChange([this] { ++calls_; });
    monitor->SetActive(true);
    ASSERT_NE(monitor->Thread(), nullptr);
    EXPECT_TRUE(Until([&] { return monitor->Thread()->Finished(); }));
    // Freeing the owner frees the monitor along with its finished thread.
    owner.reset();
  }
  EXPECT_EQ(calls_, 0);
}

// ---- Registry monitor ----

class qelRegistryMonitor : public ThreadTest {
 protected:
  // Points the layer's registry at a file in the temp folder, so the test changes no shared store.
  void SetUp() override {
    ThreadTest::SetUp();
    store_ = temp_.File("registry.reg");
    plat::RegistrySetStorePath(store_);
  }
  void TearDown() override {
    // The monitor is freed before the store path is cleared, so its thread no longer watches the
    // store that goes away.
    monitor_.reset();
    plat::RegistrySetStorePath("");
    ThreadTest::TearDown();
  }
  // Makes a new monitor on Software\QTest; extra runs inside the handler after the count, and the
  // 100 ms of serving gives the thread time to start watching before any change.
  void Watch(std::function<void()> extra = {}) {
    monitor_ = std::make_unique<TqelRegistryMonitor>(nullptr);
    monitor_->SetRegistryKey("Software\\QTest");
    monitor_->SetOnChange([this, extra] {
      ++calls_;
      if (extra) extra();
    });
    monitor_->SetActive(true);
    ServeFor(100);
  }
  // ASSERT_EQ in a void helper returns from the helper only, but it still fails the test.
  static void CreateKey(const char* path) {
    plat::HKEY key = nullptr;
    ASSERT_EQ(plat::RegCreateKeyA(plat::HKEY_CURRENT_USER, path, &key), plat::ERROR_SUCCESS);
    plat::RegCloseKey(key);
  }
  // Creates the key if it is missing and writes a 4-byte DWORD named v.
  static void SetValue(const char* path, plat::DWORD v) {
    plat::HKEY key = nullptr;
    ASSERT_EQ(plat::RegCreateKeyA(plat::HKEY_CURRENT_USER, path, &key), plat::ERROR_SUCCESS);
    plat::RegSetValueExA(key, "v", 0, plat::REG_DWORD, reinterpret_cast<const plat::BYTE*>(&v), 4);
    plat::RegCloseKey(key);
  }
  // One notice arrives for the change, and no second one follows.
  void ExpectOneNotice(int line = __builtin_LINE()) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(Until([&] { return calls_ > 0; }));
    ServeFor(kQuiet);
    EXPECT_EQ(calls_, 1);
    // Reset so the next check starts from zero.
    calls_ = 0;
  }

  testsupport::TempDir temp_;
  std::string store_;
  std::unique_ptr<TqelRegistryMonitor> monitor_;
  int calls_ = 0;
};

// Each change to the key, its values or its subkeys, including the key's own deletion, gives
// exactly one notice; a change elsewhere or after stopping gives none.
TEST_F(qelRegistryMonitor, ValuesKeysAndTheKeyComingAndGoing) {
  Watch();  // the key does not exist yet
  CreateKey("Software\\QTest");
  ExpectOneNotice();
  SetValue("Software\\QTest", 2);
  ExpectOneNotice();
  CreateKey("Software\\QTest\\Sub");
  ExpectOneNotice();
  ASSERT_EQ(plat::RegDeleteKeyA(plat::HKEY_CURRENT_USER, "Software\\QTest\\Sub"), plat::ERROR_SUCCESS);
  ExpectOneNotice();
  ASSERT_EQ(plat::RegDeleteKeyA(plat::HKEY_CURRENT_USER, "Software\\QTest"), plat::ERROR_SUCCESS);
  ExpectOneNotice();
  // A key outside the watched one.
  SetValue("Software\\Other", 1);
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 0);

  monitor_->SetActive(false);
  SetValue("Software\\QTest", 3);
  ServeFor(kQuiet);
  EXPECT_EQ(calls_, 0);
}

// On its first call the handler deletes the key and makes it again; the monitor must go on
// watching the new key.
TEST_F(qelRegistryMonitor, AKeyDeletedAndMadeAgainInsideTheHandlerIsStillWatched) {
  SetValue("Software\\QTest", 1);
  bool recreate = true;
  Watch([&] {
    // std::exchange lets the remake happen only once; otherwise the remake's own notice would
    // start it again.
    if (!std::exchange(recreate, false)) return;
    plat::RegDeleteKeyA(plat::HKEY_CURRENT_USER, "Software\\QTest");
    SetValue("Software\\QTest", 5);
  });
  SetValue("Software\\QTest", 2);
  // Waits until the handler has done the remake.
  EXPECT_TRUE(Until([&] { return calls_ > 0 && !recreate; }));
  ServeFor(kQuiet);
  // Notices caused by the remake are absorbed before counting starts again.
  calls_ = 0;
  SetValue("Software\\QTest", 6);
  EXPECT_TRUE(Until([&] { return calls_ > 0; }));
}

// The store file is read, value v of Software\QTest is set to a one-byte binary 7 in the parsed
// tree, and the text is written back by a child process, so the change comes from outside this
// process.
TEST_F(qelRegistryMonitor, AChangeWrittenByAChildProcessIsHeard) {
  SetValue("Software\\QTest", 1);
  Watch();
  std::string text;
  {
    std::ifstream in(store_, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  plat::RegistryParseResult parsed = plat::RegistryParseText(text);
  parsed.tree.roots[1]->FindSubkey("Software")->FindSubkey("QTest")->values.Set({"v", plat::REG_BINARY, {7}});
  text = plat::RegistryFormatText(parsed.tree);
  // The child writes the file, so the monitor must notice a store changed by another process.
  ASSERT_TRUE(testsupport::ReplaceFileInChild(store_, text));
  ExpectOneNotice();
}

}  // namespace
}  // namespace utility
