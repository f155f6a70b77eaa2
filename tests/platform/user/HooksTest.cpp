/*
 * Tests the hook chains: the order in which hooks run, a hook that answers and stops the chain,
 * hooks removed while the chain runs, CBT creation and destruction hooks, the call and get-message
 * hooks around sent and posted messages, thread versus process-wide hooks, and failed installs.
 * Hook procedures are free functions, so they talk to the tests through globals. calls records
 * which of A, B and C ran, removed_by_a and answer_of_b steer A and B, and the CBT and message
 * hooks fill their own vectors. The Hooks fixture resets the A/B globals in SetUp and installs
 * through Install so that TearDown can unhook everything. InstallABC builds a three-hook chain
 * with A as the newest.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "UserTestSupport.h"
#include "platform/kernel/Errors.h"
#include "platform/user/Hooks.h"

using namespace plat;

namespace {

// Hook procedures are plain functions; they find the test through these.
std::vector<std::string> calls;
HHOOK hook_a = nullptr;
HHOOK hook_b = nullptr;
HHOOK hook_c = nullptr;
HHOOK removed_by_a = nullptr;  // A unhooks this before passing on
LRESULT answer_of_b = 0;

LRESULT HookA(int code, WPARAM wparam, LPARAM lparam) {
  calls.push_back("A");
  // The unhook happens before CallNextHookEx, so the chain has to cope with a link removed in the
  // middle of a call.
  if (removed_by_a) UnhookWindowsHookEx(removed_by_a);
  return CallNextHookEx(hook_a, code, wparam, lparam);
}
LRESULT HookB(int code, WPARAM wparam, LPARAM lparam) {
  calls.push_back("B");
  // A nonzero answer returns at once without calling the next hook.
  if (answer_of_b) return answer_of_b;
  return CallNextHookEx(hook_b, code, wparam, lparam);
}
LRESULT HookC(int code, WPARAM wparam, LPARAM lparam) {
  calls.push_back("C");
  return CallNextHookEx(hook_c, code, wparam, lparam);
}

class Hooks : public usertest::RecordingClass {
 protected:
  void SetUp() override {
    RecordingClass::SetUp();
    calls.clear();
    removed_by_a = nullptr;
    answer_of_b = 0;
  }
  void TearDown() override {
    // Handles that a test already removed just make UnhookWindowsHookEx return false, as
    // ChainRunsNewestFirstAndAnAnswerStopsIt shows.
    for (HHOOK hook : installed_) UnhookWindowsHookEx(hook);
    RecordingClass::TearDown();
  }
  HHOOK Install(int id, HOOKPROC proc, DWORD thread_id = GetCurrentThreadId()) {
    HHOOK hook = SetWindowsHookExA(id, proc, nullptr, thread_id);
    // A failed install is reported but still stored for TearDown.
    EXPECT_NE(hook, nullptr);
    installed_.push_back(hook);
    return hook;
  }
  // C first, so A is the newest.
  void InstallABC(int id) {
    hook_c = Install(id, HookC);
    hook_b = Install(id, HookB);
    hook_a = Install(id, HookA);
  }

 private:
  std::vector<HHOOK> installed_;
};

TEST_F(Hooks, ChainRunsNewestFirstAndAnAnswerStopsIt) {
  InstallABC(WH_MSGFILTER);
  MSG msg;
  // With no hook answering, the chain yields 0 and CallMsgFilterA returns false.
  EXPECT_FALSE(CallMsgFilterA(&msg, MSGF_MENU));
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B", "C"}));

  calls.clear();
  answer_of_b = 1;  // B swallows the message; C never sees it
  EXPECT_TRUE(CallMsgFilterA(&msg, MSGF_DIALOGBOX));
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));

  calls.clear();
  answer_of_b = 0;
  EXPECT_TRUE(UnhookWindowsHookEx(hook_b));
  // A second unhook of the same handle fails with ERROR_INVALID_HOOK_HANDLE.
  EXPECT_FALSE(UnhookWindowsHookEx(hook_b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
  CallMsgFilterA(&msg, MSGF_MENU);
  EXPECT_EQ(calls, (std::vector<std::string>{"A", "C"}));
}

TEST_F(Hooks, AHookRemovedWhileTheChainRunsIsSkipped) {
  struct Case {
    const char* name;
    HHOOK* removed;
    std::vector<std::string> expected;
  };
  // A removes itself, B or C. Removing itself lets the chain continue, removing B skips it, and
  // removing C ends the chain after B.
  const Case cases[] = {
      {"itself", &hook_a, {"A", "B", "C"}},
      {"the next", &hook_b, {"A", "C"}},
      {"the last", &hook_c, {"A", "B"}},
  };
  for (const Case& c : cases) {
    InstallABC(WH_MSGFILTER);
    calls.clear();
    removed_by_a = *c.removed;
    MSG msg;
    CallMsgFilterA(&msg, MSGF_MENU);
    EXPECT_EQ(calls, c.expected) << "A removes " << c.name;
    // All three are unhooked so the next case builds a fresh chain; the one that A already removed
    // just fails to unhook.
    removed_by_a = nullptr;
    for (HHOOK hook : {hook_a, hook_b, hook_c}) UnhookWindowsHookEx(hook);
  }
}

// What the CBT hook saw at each creation: the handle, window name and style.
struct CreationSeen {
  HWND hwnd;
  std::string name;
  LONG style;
};
std::vector<CreationSeen> created;
std::vector<HWND> destroyed;
std::string refused_name;
int widened_to = 0;

// Returning 1 on HCBT_CREATEWND refuses the window named refused_name. Otherwise, with widened_to
// set, the hook rewrites the width and adds WS_DISABLED in the CREATESTRUCT that the window is
// created from.
LRESULT CreationHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    auto* cbt = reinterpret_cast<CBT_CREATEWNDA*>(lparam);
    std::string name = cbt->lpcs->lpszName ? cbt->lpcs->lpszName : "";
    created.push_back({reinterpret_cast<HWND>(wparam), name, cbt->lpcs->style});
    if (name == refused_name) return 1;
    if (widened_to) {
      cbt->lpcs->cx = widened_to;
      cbt->lpcs->style |= static_cast<LONG>(WS_DISABLED);
    }
  }
  if (code == HCBT_DESTROYWND) {
    destroyed.push_back(reinterpret_cast<HWND>(wparam));
    // refused_name doubles as a switch: the value "destroy" refuses every destruction while it is
    // set.
    if (!refused_name.empty() && refused_name == "destroy") return 1;
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(Hooks, CreationHookSeesEveryWindowAndCanRefuseOne) {
  created.clear();
  destroyed.clear();
  refused_name = "refused";
  widened_to = 0;
  Install(WH_CBT, CreationHook);

  // Both creations succeed because neither name matches "refused".
  HWND top = CreateWindowExA(0, kClass, "top", 0, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, kClass, "child", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  // The log is cleared so the check below sees only what the refused creation caused.
  ClearLog();
  HWND refused = CreateWindowExA(0, kClass, "refused", WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(refused, nullptr);
  ASSERT_EQ(created.size(), 3u);
  EXPECT_EQ(created[0].hwnd, top);
  EXPECT_EQ(created[1].hwnd, child);
  EXPECT_EQ(created[1].style & static_cast<LONG>(WS_CHILD), static_cast<LONG>(WS_CHILD));
  // The refused window got no message at all and is not the parent's child.
  EXPECT_TRUE(Log().empty());
  // The hook was still handed a handle for the refused window, but that handle is no window
  // afterward.
  EXPECT_FALSE(IsWindow(created[2].hwnd));
  EXPECT_FALSE(IsChild(top, created[2].hwnd));

  // What the hook changes is what the window gets.
  widened_to = 77;
  // WM_CREATE must see the width set by the hook, 77, not the 5 passed to CreateWindowExA.
  on_message_ = [&](HWND, UINT message, WPARAM, LPARAM lparam, LRESULT*) {
    if (message == WM_CREATE) {
      EXPECT_EQ(reinterpret_cast<CREATESTRUCTA*>(lparam)->cx, 77);
    }
    return false;
  };
  HWND changed = CreateWindowExA(0, kClass, "changed", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(Log(WM_CREATE).size(), 1u);
  EXPECT_TRUE(GetWindowLongA(changed, GWL_STYLE) & static_cast<LONG>(WS_DISABLED));

  // Destruction: refused once, then allowed.
  refused_name = "destroy";
  EXPECT_FALSE(DestroyWindow(changed));
  EXPECT_TRUE(IsWindow(changed));
  refused_name.clear();
  EXPECT_TRUE(DestroyWindow(changed));
  // Both attempts reached the hook, so the handle is recorded twice.
  EXPECT_EQ(destroyed, (std::vector<HWND>{changed, changed}));
  DestroyWindow(top);
  widened_to = 0;
}

std::vector<std::string> around;

// A nonzero wparam means the message was sent by the current thread; such calls are marked "
// here".
LRESULT CallWndProcHook(int code, WPARAM wparam, LPARAM lparam) {
  auto* cwp = reinterpret_cast<CWPSTRUCT*>(lparam);
  if (cwp->message == WM_USER)
    around.push_back("before " + std::to_string(cwp->wParam) + (wparam ? " here" : ""));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
LRESULT CallWndRetHook(int code, WPARAM wparam, LPARAM lparam) {
  auto* ret = reinterpret_cast<CWPRETSTRUCT*>(lparam);
  if (ret->message == WM_USER) around.push_back("after " + std::to_string(ret->lResult));
  return CallNextHookEx(nullptr, code, wparam, lparam);
}
LRESULT GetMessageHook(int code, WPARAM wparam, LPARAM lparam) {
  auto* msg = reinterpret_cast<MSG*>(lparam);
  if (msg->message == WM_USER + 1) {
    // wparam tells whether the message is being removed or only peeked; the hook runs in both
    // cases.
    around.push_back(wparam == PM_REMOVE ? "got removed" : "got peeked");
    msg->wParam = 99;  // the hook may change what the caller retrieves
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(Hooks, SentMessagesPassTheCallHooksAndRetrievedOnesTheGetMessageHook) {
  around.clear();
  HWND hwnd = Make();
  // The window answers WM_USER with twice its wparam, so 21 gives 42.
  on_message_ = [&](HWND, UINT message, WPARAM wparam, LPARAM, LRESULT* result) {
    if (message != WM_USER) return false;
    around.push_back("proc");
    *result = static_cast<LRESULT>(wparam) * 2;
    return true;
  };
  Install(WH_CALLWNDPROC, CallWndProcHook);
  Install(WH_CALLWNDPROCRET, CallWndRetHook);
  Install(WH_GETMESSAGE, GetMessageHook);

  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 21, 0), 42);
  EXPECT_EQ(around, (std::vector<std::string>{"before 21 here", "proc", "after 42"}));

  // From another thread: the hooks run on the window's thread, not marked as sent from here.
  around.clear();
  // This thread keeps waiting on messages until the three entries appear, and only then joins the
  // sender.
  std::thread sender([hwnd] { SendMessageA(hwnd, WM_USER, 5, 0); });
  while (around.size() < 3) WaitMessage();
  sender.join();
  EXPECT_EQ(around, (std::vector<std::string>{"before 5", "proc", "after 10"}));

  // Posted messages are dispatched without the call hooks.
  around.clear();
  // The posted WM_USER reaches the procedure through DispatchMessageA, and only "proc" is recorded
  // for it.
  PostMessageA(hwnd, WM_USER, 3, 0);
  PostMessageA(hwnd, WM_USER + 1, 1, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_USER, WM_USER, PM_REMOVE));
  DispatchMessageA(&msg);
  // A peek without removal already runs the get-message hook, and the caller sees its change to
  // wparam, 99. The later GetMessageA runs the hook again with PM_REMOVE.
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_USER + 1, WM_USER + 1, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 99u);
  ASSERT_GT(GetMessageA(&msg, hwnd, WM_USER + 1, WM_USER + 1), 0);
  EXPECT_EQ(msg.wParam, 99u);
  EXPECT_EQ(around, (std::vector<std::string>{"proc", "got peeked", "got removed"}));
}

TEST_F(Hooks, ThreadHooksRunOnlyOnTheirThread) {
  InstallABC(WH_MSGFILTER);
  // Hooks installed for this thread do not run for CallMsgFilterA on another thread.
  std::thread other([] {
    MSG msg;
    CallMsgFilterA(&msg, MSGF_MENU);
  });
  other.join();
  EXPECT_TRUE(calls.empty());

  // A process-wide hook runs on every thread.
  HHOOK everywhere = SetWindowsHookExA(WH_MSGFILTER, HookC, nullptr, 0);
  ASSERT_NE(everywhere, nullptr);
  std::thread again([] {
    MSG msg;
    CallMsgFilterA(&msg, MSGF_MENU);
  });
  again.join();
  // Only the process-wide C runs on the new thread; the A, B and C installed for this thread do
  // not.
  EXPECT_EQ(calls, (std::vector<std::string>{"C"}));
  UnhookWindowsHookEx(everywhere);
}

TEST_F(Hooks, BadInstallationsFail) {
  struct Case {
    int id;
    HOOKPROC proc;
    LONG error;
  };
  // A null procedure and the unknown hook id 99 each fail with their own error code.
  const Case cases[] = {
      {WH_CBT, nullptr, ERROR_INVALID_FILTER_PROC},
      {99, HookA, ERROR_INVALID_HOOK_FILTER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookExA(c.id, c.proc, nullptr, GetCurrentThreadId()), nullptr) << c.id;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.id;
  }
  EXPECT_EQ(CallNextHookEx(nullptr, 0, 0, 0), 0);  // outside any chain
  // A null message makes CallMsgFilterA return false.
  EXPECT_FALSE(CallMsgFilterA(nullptr, MSGF_MENU));
}

}  // namespace
