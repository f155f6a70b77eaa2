/*
 * Tests for the user-layer message queue: posting across threads, cross-thread sends, the order of
 * sent, posted and quit messages, filtering in PeekMessageA, and failures on destroyed windows.
 * Each test creates windows through the Messages fixture, drives them with the Win32-style calls,
 * and checks either what the fixture's Log recorded or what the retrieval calls returned. Tests
 * that wait on a worker do not block in join; they pump the main thread with PumpUntil, so sends
 * addressed to main-thread windows get served while it waits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "UserTestSupport.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Messages.h"
#include "support/PumpUntil.h"

using namespace plat;

namespace {

class Messages : public usertest::RecordingClass {
 protected:
  // Removes and dispatches every message already queued and returns once PeekMessageA finds none,
  // so it never blocks.
  static void DispatchAll() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // Pumps the calling thread until `done` holds (bounded in real time).
  static bool PumpUntil(const std::function<bool()>& done) {
    // DispatchAll is given as the serving step, so messages reaching this thread are handled
    // between checks of done.
    return testsupport::PumpUntil(done, {.serve = DispatchAll});
  }
};

TEST_F(Messages, PostsFromAWorkerArriveOnTheOwnerInOrder) {
  // The window must belong to the main thread, because both the receiving loop and the thread
  // check below use GetMainThreadId.
  ASSERT_TRUE(IsMainThread());
  HWND hwnd = Make();
  // The worker posts 200 WM_USER messages numbered 0 to 199 in wparam, then a thread message
  // WM_USER + 1 that marks the end.
  std::thread worker([hwnd] {
    for (WPARAM i = 0; i < 200; ++i) PostMessageA(hwnd, WM_USER, i, 0);
    PostThreadMessageA(GetMainThreadId(), WM_USER + 1, 0, 0);
  });
  // The loop stops at the marker without dispatching it; if posts from one thread keep their
  // order, all 200 window posts have been dispatched before it.
  MSG msg;
  std::vector<WPARAM> seen;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_USER + 1) DispatchMessageA(&msg);
  worker.join();
  // Every record must come from the owner thread, and the wparams must read 0 to 199 in order.
  for (auto& r : Log(WM_USER)) {
    seen.push_back(r.wparam);
    EXPECT_EQ(r.thread, GetMainThreadId());
  }
  ASSERT_EQ(seen.size(), 200u);
  for (WPARAM i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST_F(Messages, CrossThreadSendRunsOnTheOwnerAndCanSendBack) {
  HWND main_window = Make();
  std::atomic<HWND> worker_window{nullptr};
  std::atomic<bool> sent_back_served{false};
  // The main window answers by sending to the worker's window while the
  // worker is still waiting in its own send: that must be served, not deadlock.
  on_message_ = [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
    // Runs on the main thread; with wparam 20 it answers 20 * 2 plus the worker window's reply of
    // 1, the 41 checked below.
    if (message == WM_USER && hwnd == main_window) {
      *result = wparam * 2 + SendMessageA(worker_window.load(), WM_USER + 1, 0, 0);
      return true;
    }
    if (message == WM_USER + 1) {
      // True only if the reply to the main window ran on the worker, which needs the worker's
      // pending SendMessageA to serve incoming sends.
      sent_back_served = GetCurrentThreadId() != GetMainThreadId();
      *result = 1;
      return true;
    }
    return false;
  };
  LRESULT answer = 0;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // Created on the worker so the worker owns it and must serve the main thread's send to it.
    worker_window = CreateWindowExA(0, kClass, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    answer = SendMessageA(main_window, WM_USER, 20, 0);
    DestroyWindow(worker_window.load());
    done = true;
  });
  // Pumping rather than joining lets the main thread dispatch the worker's send; a plain join
  // would wait forever.
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, 41);
  EXPECT_TRUE(sent_back_served.load());
  auto handled = Log(WM_USER);
  ASSERT_EQ(handled.size(), 1u);
  EXPECT_EQ(handled[0].thread, GetMainThreadId());
}

TEST_F(Messages, ExceptionInTheReceiverReachesTheSender) {
  HWND hwnd = Make();
  on_message_ = [](HWND, UINT message, WPARAM, LPARAM, LRESULT*) -> bool {
    if (message == WM_USER) throw std::runtime_error("from the owner");
    return false;
  };
  std::atomic<bool> done{false};
  std::string caught;
  // The exception thrown by the handler on the main thread is expected to come out of the worker's
  // SendMessageA with the same text.
  std::thread worker([&] {
    try {
      SendMessageA(hwnd, WM_USER, 0, 0);
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(caught, "from the owner");
  EXPECT_THROW(SendMessageA(hwnd, WM_USER, 0, 0), std::runtime_error);  // same thread: direct
}

TEST_F(Messages, SentMessagesGoBeforePostedOnes) {
  HWND hwnd = Make();
  ClearLog();
  // The post is queued before the send exists, so plain arrival order would deliver the send
  // second.
  PostMessageA(hwnd, WM_USER + 2, 0, 0);
  // The yield loop below spins until the high word of GetQueueStatus shows the worker's send
  // waiting; only then is the queue checked.
  std::thread worker([hwnd] { SendMessageA(hwnd, WM_USER + 1, 0, 0); });
  while (!(GetQueueStatus(QS_SENDMESSAGE) >> 16)) std::this_thread::yield();
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  worker.join();
  // The send was handled while the queue was checked, before the post came out.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log().back().message, WM_USER + 1);
}

TEST_F(Messages, QueuedMessagesOfADestroyedWindowAreDropped) {
  HWND doomed = Make();
  HWND other = Make();
  PostMessageA(doomed, WM_USER, 1, 0);
  PostMessageA(other, WM_USER, 2, 0);
  PostMessageA(doomed, WM_USER, 3, 0);
  // Destroying doomed drops its posts 1 and 3, so only the post to other is left to retrieve.
  DestroyWindow(doomed);
  EXPECT_FALSE(PostMessageA(doomed, WM_USER, 4, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  std::vector<HWND> retrieved;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) retrieved.push_back(msg.hwnd);
  EXPECT_EQ(retrieved, std::vector<HWND>{other});
}

TEST_F(Messages, PeekFiltersByWindowAndRange) {
  HWND a = Make();
  HWND child = Make(a, WS_CHILD);
  HWND b = Make();
  struct Queued {
    HWND hwnd;
    UINT message;
  };
  // One post per target: b, the thread itself through a null window, a's child, and a itself, in
  // that queue order.
  const Queued queued[] = {{b, WM_USER + 1}, {nullptr, WM_USER + 2}, {child, WM_USER + 3}, {a, WM_APP}};
  struct Case {
    const char* what;
    HWND filter;
    UINT min, max;
    UINT expected;  // 0: nothing
  };
  // In the second case the filter a also matches its child, whose WM_USER + 3 is queued before a's
  // WM_APP; in the last, b's only message is below the range.
  const Case cases[] = {
      {"everything", nullptr, 0, 0, WM_USER + 1},
      {"a window and its children", a, 0, 0, WM_USER + 3},
      {"thread messages only", HWND_THREAD_MESSAGES, 0, 0, WM_USER + 2},
      {"range", nullptr, WM_USER + 2, WM_APP, WM_USER + 2},
      {"window and range", a, WM_APP, WM_APP, WM_APP},
      {"range with nothing in it", nullptr, WM_USER + 10, WM_USER + 20, 0},
      {"window without messages", b, WM_USER + 2, WM_APP, 0},
  };
  // Each case reposts all four and drains the queue at the end, so no case sees another's
  // leftovers.
  for (const Case& c : cases) {
    for (const Queued& q : queued) PostMessageA(q.hwnd, q.message, 0, 0);
    MSG msg;
    if (c.expected == 0) {
      EXPECT_FALSE(PeekMessageA(&msg, c.filter, c.min, c.max, PM_REMOVE)) << c.what;
    } else {
      // PM_NOREMOVE leaves it; PM_REMOVE takes that very message.
      ASSERT_TRUE(PeekMessageA(&msg, c.filter, c.min, c.max, PM_NOREMOVE)) << c.what;
      EXPECT_EQ(msg.message, c.expected) << c.what;
      ASSERT_TRUE(PeekMessageA(&msg, c.filter, c.min, c.max, PM_REMOVE | PM_NOYIELD)) << c.what;
      EXPECT_EQ(msg.message, c.expected) << c.what;
      // Another match may remain, as a's WM_APP does after the child's message in the second case,
      // but never the one just removed.
      if (PeekMessageA(&msg, c.filter, c.min, c.max, PM_NOREMOVE)) {
        EXPECT_NE(msg.message, c.expected) << c.what;
      }
    }
    int left = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ++left;
    // A matching case took one of the four posts, leaving 3; an empty case took none, leaving 4.
    EXPECT_EQ(left, c.expected ? 3 : 4) << c.what;
  }
}

TEST_F(Messages, QuitComesAfterEverythingPosted) {
  HWND hwnd = Make();
  // WM_QUIT is requested before the two posts, yet both are expected to come out before it.
  PostQuitMessage(7);
  PostMessageA(hwnd, WM_USER, 0, 0);
  PostMessageA(nullptr, WM_USER + 1, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER);
  // A range filter does not hold WM_QUIT back.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, WM_USER + 1);
  // GetMessageA returns FALSE for WM_QUIT and carries the exit code 7 in wParam; after that the
  // queue is empty.
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, InvalidTargetsFail) {
  MSG msg;
  HWND gone = Make();
  DestroyWindow(gone);
  // A destroyed window as filter makes GetMessageA fail with -1 instead of waiting.
  EXPECT_EQ(GetMessageA(&msg, gone, 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(SendMessageA(gone, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  DWORD_PTR result = 1;
  EXPECT_EQ(SendMessageTimeoutA(gone, WM_USER, 0, 0, SMTO_NORMAL, 10, &result), 0);
  EXPECT_FALSE(TranslateMessage(&msg));
}

TEST_F(Messages, WaitMessageWaitsForNewInput) {
  HWND hwnd = Make();
  PostMessageA(hwnd, WM_USER, 0, 0);
  MSG msg;
  // The caller looked and left the message queued: only something new wakes it.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
  std::atomic<bool> posted{false};
  // Read on the main thread before the worker starts, so the worker knows which thread to wait
  // for.
  const DWORD waiter = GetCurrentThreadId();
  std::thread worker([&] {
    // Posted once the caller waits: a wait that the queued message ended
    // would have come back before.
    clock::WaitForWaitingThread(waiter);
    posted = true;
    PostMessageA(hwnd, WM_APP, 0, 0);
  });
  // WaitMessage must only return after the worker posted WM_APP; posted being true shows the
  // already queued WM_USER did not end the wait.
  EXPECT_TRUE(WaitMessage());
  EXPECT_TRUE(posted.load());
  worker.join();
}

}  // namespace
