/*
 * Gives each thread an id and a message queue, and implements the waits that watch kernel objects
 * and that queue together. A queue is made on the thread's first CurrentThreadQueue call,
 * registered by id, and closed and removed by a thread-local owner when the thread ends; queue
 * fields are touched only under waitcore's mutex. A sender queues its message and blocks, serving
 * messages sent to itself, until the receiver delivers it through the registered dispatcher;
 * posted messages are only queued. WaitForObjectsAndQueue loops on waitcore::WaitUntil, rechecking
 * objects, queue input and due timers.
 */
#include "platform/kernel/ThreadQueue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>

#include "platform/kernel/Errors.h"
#include "platform/kernel/RunCounters.h"
#include "platform/kernel/WaitCore.h"

namespace plat {

namespace {

constexpr DWORD kMainThreadId = 1;
constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

std::atomic<DWORD> next_thread_id{2};

DWORD AssignThreadId() {
  // The thread whose kernel id equals the process id gets 1; every other thread takes the next
  // number from 2 up, never reused.
  if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) return kMainThreadId;
  return next_thread_id.fetch_add(1);
}

std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>& Queues() {
  static auto* queues = new std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>>;
  return *queues;
}

std::atomic<SentMessageDispatcher> sent_dispatcher{nullptr};

// Set once the thread's queue has been closed at thread end; a plain flag, so
// it stays readable while other thread-local objects are being destroyed.
thread_local bool queue_ended = false;

// Closes the thread's queue when the thread ends: nothing more is queued for
// it, and senders waiting on it are released.
struct QueueOwner {
  std::shared_ptr<ThreadQueue> queue;
  // Pending sent messages become dropped and done, so their senders return false at once; they are
  // woken after the lock is released.
  ~QueueOwner() {
    queue_ended = true;
    if (!queue) return;
    std::vector<DWORD> senders;
    {
      std::lock_guard lock(waitcore::Mutex());
      queue->closed = true;
      for (auto& sent : queue->sent) {
        sent->dropped = true;
        sent->done = true;
        senders.push_back(sent->sender);
      }
      queue->sent.clear();
      queue->posted.clear();
      Queues().erase(queue->thread_id);
    }
    for (DWORD sender : senders) waitcore::NotifyThread(sender);
    waitcore::NotifyAll();
  }
};
thread_local QueueOwner queue_owner;

bool HasSentLocked(const ThreadQueue& queue) { return !queue.sent.empty(); }

}  // namespace

bool ThreadQueue::HasInput(DWORD wake_mask, int64_t now) const {
  if ((wake_mask & QS_SENDMESSAGE) && !sent.empty()) return true;
  // QS_INPUT and QS_HOTKEY also accept posted messages or a pending quit.
  if ((wake_mask & (QS_POSTMESSAGE | QS_INPUT | QS_HOTKEY)) && (!posted.empty() || quit_posted)) return true;
  if ((wake_mask & QS_INPUT) && input_pending) return true;
  if ((wake_mask & QS_PAINT) && paint_pending) return true;
  if ((wake_mask & QS_TIMER) && NextTimerDue() <= now) return true;
  return false;
}

int64_t ThreadQueue::NextTimerDue() const {
  int64_t due = waitcore::kNoDeadline;
  for (const auto& timer : timers) due = std::min(due, timer.next_due);
  return due;
}

DWORD GetCurrentThreadId() {
  thread_local DWORD id = AssignThreadId();
  return id;
}

DWORD GetMainThreadId() { return kMainThreadId; }
bool IsMainThread() { return GetCurrentThreadId() == kMainThreadId; }

void CountMainThreadWakeLocked(const ThreadQueue& queue, int64_t until, size_t first_posted,
                               const char* ran_out) {
  // Causes are tried in a fixed order, so a wake with both a sent message and input counts as
  // "sent"; among due timers the last in the list names it, e.g. "timer.16ms".
  if (!IsMainThread()) return;
  const int64_t now = waitcore::NowHeld();
  std::string cause;
  if (!queue.sent.empty()) {
    cause = "sent";
  } else if (queue.quit_posted) {
    cause = "quit";
  } else if (queue.input_pending) {
    cause = "input";
  } else if (first_posted < queue.posted.size()) {
    char name[24];
    std::snprintf(name, sizeof name, "posted.0x%04x", queue.posted[first_posted].message);
    cause = name;
  } else if (queue.paint_pending) {
    cause = "paint";
  } else {
    for (const auto& timer : queue.timers)
      if (timer.next_due <= now) cause = "timer." + std::to_string(timer.elapse_ms) + "ms";
    if (cause.empty()) cause = now >= until ? ran_out : "nothing";
  }
  counters::CountWake(cause);
}

int64_t LatestWaitForTimers() {
  auto queue = CurrentThreadQueue();
  std::lock_guard lock(waitcore::Mutex());
  int64_t latest = waitcore::kNoDeadline;
  for (const QueueTimer& timer : queue->timers)
    latest = std::min(latest, timer.next_due + int64_t{timer.elapse_ms} * 750);
  return latest;
}

std::shared_ptr<ThreadQueue> CurrentThreadQueue() {
  if (queue_ended) {
    // Late callers at thread end (other thread-local cleanups) get a closed
    // queue of their own that nothing can post to.
    auto closed = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    closed->closed = true;
    return closed;
  }
  if (!queue_owner.queue) {
    auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
    // Registered under the lock so other threads can find the queue; queue_owner holds it until
    // the thread ends.
    std::lock_guard lock(waitcore::Mutex());
    Queues()[queue->thread_id] = queue;
    queue_owner.queue = queue;
  }
  return queue_owner.queue;
}

std::shared_ptr<ThreadQueue> FindThreadQueue(DWORD thread_id) {
  if (thread_id == GetCurrentThreadId()) return queue_ended ? nullptr : CurrentThreadQueue();
  std::lock_guard lock(waitcore::Mutex());
  auto it = Queues().find(thread_id);
  return it == Queues().end() ? nullptr : it->second;
}

void SetSentMessageDispatcher(SentMessageDispatcher dispatcher) { sent_dispatcher.store(dispatcher); }

namespace {

void Deliver(SentMessage& message) {
  SentMessageDispatcher dispatcher = sent_dispatcher.load();
  if (!dispatcher) return;
  try {
    dispatcher(message);
  } catch (...) {
    // A throwing handler's exception is kept in the message and copied back to the sender.
    message.error = std::current_exception();
  }
}

}  // namespace

// Delivers one message at a time outside the lock, so a handler may itself send or wait; done is
// set under the lock before the sender is woken. Returns how many were served.
int ServeSentMessages() {
  auto queue = CurrentThreadQueue();
  int served = 0;
  for (;;) {
    std::shared_ptr<SentMessage> message;
    {
      std::lock_guard lock(waitcore::Mutex());
      if (queue->sent.empty()) break;
      message = queue->sent.front();
      queue->sent.pop_front();
    }
    Deliver(*message);
    {
      std::lock_guard lock(waitcore::Mutex());
      message->done = true;
    }
    waitcore::NotifyThread(message->sender);
    ++served;
  }
  return served;
}

bool SendToThread(DWORD thread_id, SentMessage& message, DWORD timeout_ms) {
  if (thread_id == GetCurrentThreadId()) {
    Deliver(message);
    message.done = true;
    return true;
  }
  auto receiver = FindThreadQueue(thread_id);
  if (!receiver) return false;
  auto own = CurrentThreadQueue();
  // The receiver works on a shared copy, which stays valid if the sender times out while the
  // handler runs.
  auto shared = std::make_shared<SentMessage>(message);
  shared->sender = GetCurrentThreadId();
  const int64_t deadline = waitcore::DeadlineAfterMs(timeout_ms);
  std::unique_lock lock(waitcore::Mutex());
  // Closed or unknown receivers give false with the last error untouched.
  if (receiver->closed) return false;
  receiver->sent.push_back(shared);
  waitcore::NotifyThread(thread_id);
  for (;;) {
    // The receiver, or the end of its queue, names this thread when it is done.
    bool ready = waitcore::WaitUntil(
        lock, deadline, [&] { return shared->done || HasSentLocked(*own); }, waitcore::Wakes::kOwnThread);
    if (shared->done) break;
    if (!ready) {
      // Timed out: withdraw the message if the receiver has not taken it yet.
      auto& pending = receiver->sent;
      // If the receiver already took the message, nothing is removed and its handler may still run
      // after this returns.
      pending.erase(std::remove(pending.begin(), pending.end(), shared), pending.end());
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    // Serving messages sent to this thread while it waits lets two threads that send to each other
    // both go on.
    lock.unlock();
    ServeSentMessages();
    lock.lock();
  }
  // A message dropped at the receiver's thread end gives false; the result and any caught
  // exception return in the caller's copy.
  bool handled = !shared->dropped;
  message.result = shared->result;
  message.error = shared->error;
  message.done = true;
  return handled;
}

bool PostToThread(DWORD thread_id, const MSG& message) {
  auto queue = FindThreadQueue(thread_id);
  if (!queue) return false;
  {
    std::lock_guard lock(waitcore::Mutex());
    if (queue->closed) return false;
    MSG copy = message;
    if (copy.time == 0) copy.time = static_cast<DWORD>(static_cast<uint64_t>(waitcore::NowHeld() / 1000));
    queue->posted.push_back(copy);
    if (copy.message == WM_QUIT) ++queue->quits_posted;
  }
  // Only the receiver waits for its queue; a thread posting to itself wakes nobody.
  waitcore::NotifyThread(thread_id);
  return true;
}

void SignalQueueInput(DWORD thread_id) {
  auto queue = FindThreadQueue(thread_id);
  if (!queue) return;
  {
    std::lock_guard lock(waitcore::Mutex());
    queue->input_pending = true;
  }
  waitcore::NotifyThread(thread_id);
}

BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam) {
  MSG msg;
  msg.message = message;
  msg.wParam = wparam;
  msg.lParam = lparam;
  if (!PostToThread(thread_id, msg)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForObjectsAndQueue(DWORD count, const HANDLE* handles, bool wait_all, int64_t deadline,
                             DWORD wake_mask) {
  // Zero handles is allowed and waits on the queue alone.
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // On the stack: a thread waits between all its work, and a wait takes no memory.
  std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS> held;
  const std::span objects(held.data(), count);
  for (DWORD i = 0; i < count; ++i) {
    // Holding the objects keeps them alive for the whole wait even if their handles close; one
    // unknown handle fails the call.
    objects[i] = LookupHandle(handles[i]);
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  auto queue = CurrentThreadQueue();
  constexpr DWORD kServe = 0xFFFFFFFE;
  // Taken once per call, so a name from NameNextDeadline labels only this wait.
  const char* ran_out = counters::TakeDeadlineName("expired");
  std::unique_lock lock(waitcore::Mutex());
  for (;;) {
    DWORD result = WAIT_TIMEOUT;
    // Runs under the lock on each wake. With wait_all, the objects are acquired together in one
    // check or not at all; otherwise the lowest signaled index wins, e.g. handles 1 and 2 both
    // signaled give WAIT_OBJECT_0 + 1.
    auto ready = [&] {
      if (count > 0) {
        if (wait_all) {
          bool all =
              std::all_of(objects.begin(), objects.end(), [](const auto& o) { return o->IsSignaled(); });
          if (all) {
            for (auto& o : objects) o->Acquire();
            result = WAIT_OBJECT_0;
            return true;
          }
        } else {
          for (DWORD i = 0; i < count; ++i) {
            if (objects[i]->IsSignaled()) {
              objects[i]->Acquire();
              result = WAIT_OBJECT_0 + i;
              return true;
            }
          }
        }
      }
      if (wake_mask && queue->HasInput(wake_mask, waitcore::NowHeld())) {
        result = WAIT_OBJECT_0 + count;
        return true;
      }
      // Sent messages end the wait even with wake mask 0, as kServe, which the loop serves and
      // never returns.
      if (!queue->sent.empty()) {
        result = kServe;
        return true;
      }
      return false;
    };
    int64_t until = deadline;
    if (wake_mask & QS_TIMER) until = std::min(until, queue->NextTimerDue());
    // Objects are shared state; a wait for the queue alone hears only of its own.
    const auto wakes = count > 0 ? waitcore::Wakes::kAnyChange : waitcore::Wakes::kOwnThread;
    // The wake-up count changes only if the thread really blocked, so waits met at once are not
    // counted.
    const uint64_t blocked = waitcore::WakeUpsOfThisThread();
    bool woke = waitcore::WaitUntil(lock, until, ready, wakes);
    if (waitcore::WakeUpsOfThisThread() != blocked) {
      if (woke && result < WAIT_OBJECT_0 + count) {
        if (IsMainThread()) counters::CountWake("object");
      } else {
        CountMainThreadWakeLocked(*queue, until, 0, ran_out);
      }
    }
    if (woke && result == kServe) {
      lock.unlock();
      ServeSentMessages();
      lock.lock();
      continue;
    }
    if (woke) return result;
    // Example: with deadline 500 and a timer due at 200, a sleep that ends at 200 with nothing
    // ready has 200 < 500, so the loop runs again and finds the timer due as queue input.
    if (until >= deadline) return WAIT_TIMEOUT;
    // A timer came due: the next pass reports queue input.
  }
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask) {
  return WaitForObjectsAndQueue(count, handles, wait_all != 0, waitcore::DeadlineAfterMs(milliseconds),
                                wake_mask);
}

}  // namespace plat
