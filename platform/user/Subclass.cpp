/*
 * Lets several handlers, each keyed by a procedure and an id, see a window's messages before the
 * window's own procedure does. SetWindowSubclass, GetWindowSubclass and RemoveWindowSubclass edit
 * a per-window list under WindowLock(), with the newest entry first. CallSubclassChain delivers a
 * message by copying that list into a SubclassRun, pushing the run on a thread-local stack and
 * calling the first live handler. When that handler calls DefSubclassProc, the run is found on the
 * stack and the next entry is called; after the last entry comes the window procedure.
 * WM_NCDESTROY empties the list once the whole chain has handled it.
 */
#include "platform/user/Subclass.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/kernel/Errors.h"
#include "platform/user/WindowRecord.h"

namespace plat {

namespace {

using user::LookupWindowLocked;
using user::SubclassEntry;
using user::WindowLock;

// One pass of a message through a window's chain; DefSubclassProc continues after `at`.
struct SubclassRun {
  HWND hwnd = nullptr;
  std::vector<std::shared_ptr<SubclassEntry>> chain;  // newest first, as it was when the message came
  // Index of the handler now running; DefSubclassProc resumes at at + 1.
  size_t at = 0;
};
// Runs in progress on this thread, innermost last. Nested sends to other windows push their own
// entries, so DefSubclassProc searches from the back for the run of its own window.
thread_local std::vector<SubclassRun*> subclass_runs;

// The record of a window of the calling thread, or null with the error set. Caller holds WindowLock().
std::shared_ptr<user::WindowRecord> OwnWindowLocked(HWND hwnd) {
  auto record = LookupWindowLocked(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (record->thread_id != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return record;
}

// Reads the window procedure under the lock but calls it after the lock is released; returns 0 if
// the window is gone.
LRESULT CallWindowItself(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return 0;
    proc = record->proc;
  }
  return CallWindowProcA(proc, hwnd, message, wparam, lparam);
}

LRESULT CallSubclassFrom(SubclassRun& run, size_t start, UINT message, WPARAM wparam, LPARAM lparam) {
  for (size_t i = start; i < run.chain.size(); ++i) {
    SubclassEntry& entry = *run.chain[i];
    DWORD_PTR ref_data = 0;
    {
      // A handler removed after the chain was copied is marked not alive and is skipped here; the
      // shared_ptr in the copy keeps the entry itself in memory.
      std::lock_guard lock(WindowLock());
      if (!entry.alive) continue;
      ref_data = entry.ref_data;
    }
    // Puts back the previous index when the handler returns, so a handler that calls
    // DefSubclassProc twice resumes at the same next entry both times.
    struct Restore {
      SubclassRun& run;
      size_t saved;
      ~Restore() { run.at = saved; }
    } restore{run, run.at};
    run.at = i;
    // The lock is not held while the handler runs, so a handler can call back into these
    // functions, which take the lock again.
    return entry.proc(run.hwnd, message, wparam, lparam, entry.id, ref_data);
  }
  // Past the last live handler, the message reaches the window procedure.
  return CallWindowItself(run.hwnd, message, wparam, lparam);
}

}  // namespace

BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref_data) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(WindowLock());
  auto record = OwnWindowLocked(hwnd);
  if (!record) return FALSE;
  // A proc and id that are already installed only get the new ref_data and keep their place in the
  // chain.
  for (auto& entry : record->subclasses) {
    if (entry->proc == proc && entry->id == id) {
      entry->ref_data = ref_data;
      return TRUE;
    }
  }
  auto entry = std::make_shared<SubclassEntry>();
  entry->proc = proc;
  entry->id = id;
  entry->ref_data = ref_data;
  // Newest first: the handler installed last sees messages first.
  record->subclasses.insert(record->subclasses.begin(), std::move(entry));
  return TRUE;
}

// Unlike set and remove, any thread may query; when nothing is found, *ref_data is set to 0.
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* ref_data) {
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (record) {
    for (auto& entry : record->subclasses) {
      if (entry->proc == proc && entry->id == id) {
        if (ref_data) *ref_data = entry->ref_data;
        return TRUE;
      }
    }
  }
  if (ref_data) *ref_data = 0;
  return FALSE;
}

BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) {
  std::lock_guard lock(WindowLock());
  auto record = OwnWindowLocked(hwnd);
  if (!record) return FALSE;
  auto& chain = record->subclasses;
  auto found = std::find_if(chain.begin(), chain.end(), [&](const std::shared_ptr<SubclassEntry>& entry) {
    return entry->proc == proc && entry->id == id;
  });
  if (found == chain.end()) return FALSE;
  // Chains already running skip it from now on.
  (*found)->alive = false;
  chain.erase(found);
  return TRUE;
}

LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The innermost run for this window wins, so a nested send to the same window continues its own
  // chain, not the outer one.
  for (auto it = subclass_runs.rbegin(); it != subclass_runs.rend(); ++it)
    if ((*it)->hwnd == hwnd) return CallSubclassFrom(**it, (*it)->at + 1, message, wparam, lparam);
  // Not called from a handler: straight to the window procedure.
  return CallWindowItself(hwnd, message, wparam, lparam);
}

namespace user {

LRESULT CallSubclassChain(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  SubclassRun run;
  run.hwnd = hwnd;
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return 0;
    // A snapshot: handlers added while this message is being handled first see the next message.
    run.chain = record->subclasses;
    proc = record->proc;
  }
  LRESULT result = 0;
  if (run.chain.empty()) {
    result = CallWindowProcA(proc, hwnd, message, wparam, lparam);
  } else {
    // Pop runs however CallSubclassFrom exits, which keeps the stack matched to the nesting of
    // calls.
    subclass_runs.push_back(&run);
    struct Pop {
      ~Pop() { subclass_runs.pop_back(); }
    } pop;
    result = CallSubclassFrom(run, 0, message, wparam, lparam);
  }
  if (message == WM_NCDESTROY) {
    // Every handler has seen the window's end; none may outlive it.
    std::lock_guard lock(WindowLock());
    if (auto record = LookupWindowLocked(hwnd)) {
      for (auto& entry : record->subclasses) entry->alive = false;
      record->subclasses.clear();
    }
  }
  return result;
}

}  // namespace user

}  // namespace plat
