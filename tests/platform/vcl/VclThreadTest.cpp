/*
 * Tests the TThread wrapper and the synchronisation objects. TTestThread runs a body given by each
 * test as its Execute. Work that must run on the main thread, such as Synchronize, OnTerminate and
 * queued methods, is served by PumpUntil through ServeMainThread. Ended waits on the thread handle
 * without serving anything, so a test can see what stays pending until the main loop runs. The
 * fixture sets up the Application before each test and tears it down after. The SyncObjects tests
 * cover a recursive critical section, manual and automatic events, and events shared by name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/Threads.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/SyncObjs.h"
#include "platform/vcl/VclThread.h"
#include "support/PumpUntil.h"

using namespace vcl;

namespace {

// A thread whose Execute is given by the test.
class TTestThread : public TThread {
 public:
  using Body = std::function<void(TTestThread&)>;
  // destroyed, which may be null, points at a flag the destructor sets, so a test can tell when a
  // FreeOnTerminate thread deleted itself.
  TTestThread(bool create_suspended, Body body, std::atomic<bool>* destroyed = nullptr)
      : TThread(create_suspended), body_(std::move(body)), destroyed_(destroyed) {}
  ~TTestThread() override {
    // Execute uses body_, which goes before the base destructor runs.
    StopAndWait();
    // The flag is set only after StopAndWait has returned.
    if (destroyed_) *destroyed_ = true;
  }
  using TThread::Synchronize;
  using TThread::Terminated;

 protected:
  void Execute() override {
    // A null body, as in the priority test, makes Execute return at once.
    if (body_) body_(*this);
  }

 private:
  Body body_;
  std::atomic<bool>* destroyed_;
};

// One round of serving the main thread: its messages first, then CheckSynchronize for calls that
// worker threads handed over.
void ServeMainThread() {
  Application->ProcessMessages();
  CheckSynchronize();
}

// Serves the main thread's loop until `done` or a generous real-time bound.
bool PumpUntil(const std::function<bool()>& done) {
  // ServeMainThread runs on each polling round, so Synchronize, Queue and OnTerminate can all make
  // progress while the test waits.
  return testsupport::PumpUntil(done, {.serve = ServeMainThread});
}

// Waits, without serving anything, for a thread to have ended.
bool Ended(TThread& thread) {
  // The handle must be signalled within 5000 ms and Finished must be true. Nothing is served while
  // waiting, so queued methods stay queued.
  return plat::WaitForSingleObject(thread.Handle(), 5000) == plat::WAIT_OBJECT_0 && thread.Finished();
}

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { InitApplication(); }
  void TearDown() override { DoneApplication(); }
};

TEST_F(ThreadTest, SuspendedThreadRunsOnlyAfterResumeAndReportsItsEnd) {
  std::atomic<int> runs{0};
  TTestThread thread(true, [&](TTestThread& self) {
    ++runs;
    self.SetReturnValue(42);
  });
  EXPECT_TRUE(thread.Suspended());
  EXPECT_NE(thread.Handle(), nullptr);
  EXPECT_EQ(plat::GetThreadId(thread.Handle()), thread.ThreadID());
  // A second Suspend needs a second Resume.
  thread.Suspend();
  thread.Resume();
  EXPECT_TRUE(thread.Suspended());
  // 20 ms gives a wrongly started thread time to run, and runs must still be 0 afterwards.
  plat::Sleep(20);
  EXPECT_EQ(runs, 0);
  thread.Resume();
  EXPECT_FALSE(thread.Suspended());
  // WaitFor returns the value the body stored with SetReturnValue.
  EXPECT_EQ(thread.WaitFor(), 42);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(thread.Finished());
  // Once the thread has finished, both Suspend and Start raise EThread.
  EXPECT_THROW(thread.Suspend(), EThread);
  EXPECT_THROW(thread.Start(), EThread);
}

TEST_F(ThreadTest, TerminateEndsAPollingLoopAndWaitForReturnsItsValue) {
  std::atomic<bool> looping{false};
  std::unique_ptr<TTestThread> thread(NewThread<TTestThread>(false, [&](TTestThread& self) {
    looping = true;
    while (!self.Terminated()) plat::Sleep(1);
    self.SetReturnValue(7);
  }));
  EXPECT_FALSE(thread->Suspended());
  // Empty options: the loop only polls, which is enough because the body needs nothing from the
  // main thread.
  ASSERT_TRUE(testsupport::PumpUntil([&] { return looping.load(); }, {}));
  EXPECT_FALSE(thread->Finished());
  // Terminate only raises the flag; the body's loop sees it, stores 7 and returns.
  thread->Terminate();
  EXPECT_TRUE(thread->Terminated());
  EXPECT_EQ(thread->WaitFor(), 7);
}

TEST_F(ThreadTest, DestroyingAThreadThatNeverStartedSkipsExecute) {
  std::atomic<int> runs{0};
  // Deleted while still suspended, so Execute never runs.
  auto* thread = new TTestThread(true, [&](TTestThread&) { ++runs; });
  delete thread;
  // Not created suspended, but AfterConstruction never called.
  thread = new TTestThread(false, [&](TTestThread&) { ++runs; });
  delete thread;
  EXPECT_EQ(runs, 0);
}

TEST_F(ThreadTest, WaitForStartsAThreadThatWasNotCreatedSuspended) {
  std::atomic<int> runs{0};
  TTestThread thread(false, [&](TTestThread&) { ++runs; });
  // A thread made with false and never started is started by WaitFor, which then waits for it.
  thread.WaitFor();
  EXPECT_EQ(runs, 1);
}

TEST_F(ThreadTest, OnTerminateRunsOnTheMainThreadAfterExecute) {
  plat::DWORD execute_thread = 0, terminate_thread = 0;
  bool finished_at_terminate = false;
  TTestThread thread(true, [&](TTestThread&) { execute_thread = plat::GetCurrentThreadId(); });
  thread.OnTerminate = [&](TObject* sender) {
    EXPECT_EQ(sender, &thread);
    terminate_thread = plat::GetCurrentThreadId();
    finished_at_terminate = thread.Finished();
  };
  // Execute runs on the worker's own ThreadID. OnTerminate runs afterwards on the main thread,
  // where Finished is already true.
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(execute_thread, thread.ThreadID());
  EXPECT_EQ(terminate_thread, plat::GetMainThreadId());
  EXPECT_TRUE(finished_at_terminate);
}

TEST_F(ThreadTest, FreeOnTerminateDeletesTheThreadAfterOnTerminate) {
  std::atomic<bool> destroyed{false};
  std::vector<std::string> order;
  auto* thread = new TTestThread(
      true, [&](TTestThread&) {}, &destroyed);
  // The thread deletes itself after OnTerminate, so the test never deletes it and tracks the
  // deletion only through destroyed.
  thread->SetFreeOnTerminate(true);
  thread->OnTerminate = [&](TObject*) { order.push_back(destroyed ? "after" : "before"); };
  thread->Resume();
  // OnTerminate needs the main loop; the thread is gone afterwards.
  ASSERT_TRUE(PumpUntil([&] { return destroyed.load(); }));
  EXPECT_EQ(order, std::vector<std::string>{"before"});
}

TEST_F(ThreadTest, SynchronizeRunsOnTheMainThreadWhileItWaitsForTheWorker) {
  std::vector<plat::DWORD> ran_on;
  TTestThread thread(true, [&](TTestThread& self) {
    // Each Synchronize holds the worker until the main thread has run the call, so all three calls
    // run on the main thread in order.
    for (int i = 0; i < 3; ++i) self.Synchronize([&] { ran_on.push_back(plat::GetCurrentThreadId()); });
  });
  thread.Start();
  // The main thread is blocked in WaitFor while the worker synchronises.
  thread.WaitFor();
  EXPECT_EQ(ran_on, std::vector<plat::DWORD>(3, plat::GetMainThreadId()));
}

TEST_F(ThreadTest, SynchronizeIsServedByTheMessageLoop) {
  std::atomic<bool> synced{false}, worker_done{false};
  TTestThread thread(true, [&](TTestThread& self) {
    self.Synchronize([&] { synced = plat::IsMainThread(); });
    worker_done = true;
  });
  thread.Start();
  // Here the main thread serves the call through PumpUntil instead of WaitFor.
  ASSERT_TRUE(PumpUntil([&] { return worker_done.load(); }));
  EXPECT_TRUE(synced);
}

// A worker's Synchronize is pending from the call until the main thread
// takes it up; a queued method is not a call anyone waits on.
TEST_F(ThreadTest, ASynchronizeIsPendingUntilTheMainThreadTakesItUp) {
  std::atomic<bool> synced{false};
  TTestThread thread(true, [&](TTestThread& self) { self.Synchronize([&] { synced = true; }); });
  // Nothing is pending before the thread has started.
  EXPECT_FALSE(TThread::SynchronizePending(&thread));
  thread.Start();
  // Nothing serves the main thread meanwhile: the worker stays in its call.
  const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls for up to 5 s without serving, so the worker stays inside its Synchronize.
  while (!TThread::SynchronizePending(&thread) && std::chrono::steady_clock::now() < bound)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(TThread::SynchronizePending(&thread));
  // A null thread never counts as pending.
  EXPECT_FALSE(TThread::SynchronizePending(nullptr));
  EXPECT_FALSE(synced);
  ASSERT_TRUE(PumpUntil([&] { return thread.Finished(); }));
  EXPECT_TRUE(synced);
  EXPECT_FALSE(TThread::SynchronizePending(&thread));

  bool ran = false;
  // Queue returns without waiting, so the worker can end with nothing pending while its method
  // still waits for the main loop.
  TTestThread queuing(true, [&](TTestThread& self) { self.Queue([&] { ran = true; }); });
  queuing.Start();
  ASSERT_TRUE(Ended(queuing));
  EXPECT_FALSE(TThread::SynchronizePending(&queuing));
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
}

TEST_F(ThreadTest, SynchronizeRaisesTheMainThreadsExceptionInTheWorker) {
  std::string caught;
  bool went_on = false;
  TTestThread thread(true, [&](TTestThread& self) {
    try {
      // The exception raised on the main thread is rethrown in the worker. The worker catches it
      // and goes on, so FatalException stays empty.
      self.Synchronize([] { throw EConvertError("'x' is not a valid integer value"); });
    } catch (const EConvertError& e) {
      caught = e.Message();
    }
    went_on = true;
  });
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(caught, "'x' is not a valid integer value");
  EXPECT_TRUE(went_on);
  EXPECT_FALSE(thread.FatalException());
}

TEST_F(ThreadTest, SynchronizeOnTheMainThreadRunsAtOnce) {
  int runs = 0;
  // On the main thread with a null thread, both calls run before returning, so runs is already 2.
  TThread::Synchronize(nullptr, [&] { ++runs; });
  TThread::Queue(nullptr, [&] { ++runs; });
  EXPECT_EQ(runs, 2);
}

TEST_F(ThreadTest, QueuedMethodsRunInOrderOnTheMainThreadWithoutBlockingTheWorker) {
  std::vector<int> ran;
  std::vector<bool> on_main;
  TTestThread thread(true, [&](TTestThread& self) {
    for (int i = 0; i < 3; ++i)
      self.Queue([&, i] {
        ran.push_back(i);
        on_main.push_back(plat::IsMainThread());
      });
  });
  thread.Start();
  ASSERT_TRUE(Ended(thread));
  // The worker has ended, yet nothing has run, which shows queued calls wait for the main thread.
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(PumpUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(on_main, std::vector<bool>(3, true));
  thread.WaitFor();
}

TEST_F(ThreadTest, QueuedMethodsOfADestroyedThreadAreDropped) {
  int ran = 0;
  auto* thread = new TTestThread(true, [&](TTestThread& self) { self.Queue([&] { ++ran; }); });
  thread->Start();
  // Not WaitFor: it would serve the queue.
  ASSERT_TRUE(Ended(*thread));
  delete thread;
  // The deleted thread's +1 is dropped. The main thread's +10 runs at once, and a plain
  // std::thread's +100 runs on ProcessMessages, giving 110.
  TThread::Queue(nullptr, [&] { ran += 10; });  // main thread: at once
  std::thread([&] { TThread::Queue(nullptr, [&] { ran += 100; }); }).join();
  Application->ProcessMessages();
  EXPECT_EQ(ran, 110);
}

TEST_F(ThreadTest, ExceptionLeavingExecuteEndsTheThreadAndIsKept) {
  bool terminated_fired = false;
  TTestThread thread(true, [](TTestThread&) { throw EInOutError("disk gone"); });
  thread.OnTerminate = [&](TObject*) { terminated_fired = true; };
  thread.Start();
  thread.WaitFor();
  // An exception leaving Execute is kept as an exception_ptr that rethrows its original type, and
  // OnTerminate still runs.
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EInOutError);
  EXPECT_TRUE(terminated_fired);
}

TEST_F(ThreadTest, PrioritiesMapToTheKernelsValues) {
  TTestThread thread(true, nullptr);
  EXPECT_EQ(thread.Priority(), tpNormal);
  // Each level is paired with the value GetThreadPriority reports after SetPriority. The setting
  // is done on a suspended thread whose body is null.
  const std::pair<TThreadPriority, int> cases[] = {
      {tpIdle, -15}, {tpLowest, -2}, {tpLower, -1},        {tpNormal, 0},
      {tpHigher, 1}, {tpHighest, 2}, {tpTimeCritical, 15},
  };
  for (auto [priority, kernel] : cases) {
    thread.SetPriority(priority);
    EXPECT_EQ(plat::GetThreadPriority(thread.Handle()), kernel) << priority;
    EXPECT_EQ(thread.Priority(), priority);
  }
}

TEST(SyncObjects, CriticalSectionIsRecursiveAndExcludesOtherThreads) {
  TCriticalSection section;
  section.Enter();
  // Re-entry from the owning thread succeeds, so two Leave calls are needed before another thread
  // can enter.
  EXPECT_TRUE(section.TryEnter());
  std::atomic<int> other{-1};
  auto try_from_other = [&] {
    TTestThread probe(false, [&](TTestThread&) { other = section.TryEnter() ? 1 : 0; });
    // A probe made with false is started by WaitFor, which waits for it to finish before the
    // result is read.
    probe.WaitFor();  // starts it
  };
  try_from_other();
  EXPECT_EQ(other, 0);
  section.Leave();
  section.Leave();
  try_from_other();
  EXPECT_EQ(other, 1);
}

TEST(SyncObjects, EventsReportSignalAndTimeout) {
  TSimpleEvent manual;
  // TSimpleEvent starts unset and stays set after a wait until ResetEvent.
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);
  EXPECT_EQ(manual.WaitFor(10), wrTimeout);
  manual.SetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);
  EXPECT_EQ(manual.WaitFor(0), wrSignaled);  // manual reset: stays set
  manual.ResetEvent();
  EXPECT_EQ(manual.WaitFor(0), wrTimeout);

  TEvent automatic(nullptr, false, true, "");
  // This event starts signalled, and the first successful wait clears it, as the second wait
  // shows.
  EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(automatic.WaitFor(0), wrTimeout);  // the wait took the signal

  // An endless wait ends when another thread sets the event.
  std::atomic<int> result{-1};
  TTestThread waiter(true, [&](TTestThread&) { result = automatic.WaitFor(plat::INFINITE); });
  waiter.Start();
  plat::Sleep(10);
  // After 10 ms the waiter is still blocked, so result keeps -1 until SetEvent.
  EXPECT_EQ(result, -1);
  automatic.SetEvent();
  waiter.WaitFor();
  EXPECT_EQ(result, wrSignaled);
}

TEST(SyncObjects, NamedEventsAreShared) {
  TEvent a(nullptr, true, false, "QuellixTestEvent");
  TEvent b(nullptr, true, false, "QuellixTestEvent");
  a.SetEvent();
  // Both objects use one name, so setting a is seen through b.
  EXPECT_EQ(b.WaitFor(0), wrSignaled);
}

}  // namespace
