/*
 * Runs one open wave device: client calls such as Queue, Start, Halt, Reset and Close take the
 * shared wait mutex, bring the stream up to the clock through UpdateHeld, change the port's queue
 * and run state, then Kick the worker so it replans. Under the same lock the stream moves data
 * with Capture or Play, which fill or drain headers in order and turn finished ones into notices
 * through Complete. A worker thread, started suspended by Run, delivers those notices without the
 * lock, otherwise advances the stream and sleeps until its next deadline or a wake. Close needs an
 * empty queue, stops the worker and drops the stream.
 */
#include "platform/mm/WaveDriver.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/RunCounters.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/Threads.h"
#include "platform/user/Messages.h"

namespace plat::wave {

// Accepts only integer PCM within fixed ranges; for example 2 channels of 16 bits at 44100 Hz must
// carry nBlockAlign 4 and nAvgBytesPerSec 176400, or the format is refused.
MMRESULT WaveDevice::CheckFormat(const WAVEFORMATEX& f) const {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return WAVERR_BADFORMAT;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return WAVERR_BADFORMAT;
  if (f.nChannels < 1 || f.nChannels > 8) return WAVERR_BADFORMAT;
  if (f.nSamplesPerSec < 1000 || f.nSamplesPerSec > 192000) return WAVERR_BADFORMAT;
  // Drivers trust the derived fields, so an inconsistent record is refused.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return WAVERR_BADFORMAT;
  if (f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}

// running_ begins true only for outputs; an input stays stopped until Start.
WavePort::WavePort(Direction direction, std::shared_ptr<WaveDevice> device, UINT device_id,
                   const WAVEFORMATEX& format, const Callback& callback, uintptr_t handle, bool mapped)
    : direction_(direction),
      device_(std::move(device)),
      device_id_(device_id),
      format_(format),
      callback_(callback),
      handle_(handle),
      mapped_(mapped),
      running_(direction == Direction::kOut) {}

WavePort::~WavePort() {
  // A device's thread may reach the port until its stream is gone.
  stream_.reset();
}

// The heap-held shared_ptr keeps the port alive for as long as the worker runs; WorkerMain takes
// ownership of it and frees it when Worker returns.
void WavePort::Run(const std::shared_ptr<WavePort>& self, std::unique_ptr<WaveStream> stream) {
  self->stream_ = std::move(stream);
  auto* holder = new std::shared_ptr<WavePort>(self);
  DWORD id = 0;
  // The thread is created suspended so that thread_ and worker_id_ are recorded under the lock
  // before the worker can compare thread ids or wait on anything.
  HANDLE thread = CreateThread(nullptr, 0, &WavePort::WorkerMain, holder, CREATE_SUSPENDED, &id);
  {
    std::lock_guard lock(waitcore::Mutex());
    self->thread_ = thread;
    self->worker_id_ = id;
    // An output plays from its open on.
    self->stream_->RunChanged(*self, waitcore::NowHeld());
  }
  // The worker may run only now, after the stream has been told the port's starting run state.
  ResumeThread(thread);
}

DWORD WavePort::WorkerMain(void* parameter) {
  counters::NameThisThread("wave worker");
  // It hands each buffer on as it fills: no busy program is to hold it up.
  RequestShortSlices();
  // Owning the holder here drops the worker's reference to the port when the thread returns.
  std::unique_ptr<std::shared_ptr<WavePort>> holder(static_cast<std::shared_ptr<WavePort>*>(parameter));
  (*holder)->Worker();
  return 0;
}

// Notices come first, each delivered with the lock released so a callback may call back into the
// port; exit_ is honoured only once none are queued, so pending notices still go out before a
// Close from another thread returns.
void WavePort::Worker() {
  std::unique_lock lock(waitcore::Mutex());
  for (;;) {
    if (!notices_.empty()) {
      auto [message, header] = notices_.front();
      notices_.pop_front();
      // While the worker runs client code it cannot acknowledge a generation, so delivering_ lets
      // a waiting Kick give up its wait.
      delivering_ = true;
      if (kickers_ > 0) waitcore::NotifyAll();
      lock.unlock();
      Deliver(message, header);
      lock.lock();
      delivering_ = false;
      continue;
    }
    if (exit_) break;
    // Advancing the stream may complete buffers; any notices it queued are delivered before the
    // worker sleeps.
    stream_->Update(*this, waitcore::NowHeld());
    if (!notices_.empty()) continue;
    const int64_t deadline = stream_->NextDeadline(*this);
    // Recording the seen generation as acknowledged releases Kick callers: their change was taken
    // into account before this deadline was computed.
    const uint64_t seen = generation_;
    acknowledged_ = seen;
    if (kickers_ > 0) waitcore::NotifyAll();
    // A new buffer or a notice wakes the worker between advances as well;
    // the clock must not run on before it has played or delivered them.
    // Whoever changes what it waits for names its thread.
    waitcore::WaitUntilFollowed(
        lock, deadline,
        [&] { return !notices_.empty() || generation_ != seen || exit_ || stream_->HasWork(*this); },
        waitcore::Wakes::kOwnThread);
  }
  // worker_done_ releases any Kick still waiting once the worker has stopped.
  worker_done_ = true;
  waitcore::NotifyAll();
  // When Close ran on this thread it could not wait for the thread or close its handle, so the
  // worker closes it itself.
  const bool self_close = self_close_;
  HANDLE thread = thread_;
  lock.unlock();
  if (self_close) CloseHandle(thread);
}

// Bumps the generation and wakes the worker. A caller before the thread exists, or on the worker's
// own thread (inside a notice), returns at once, since the worker could never acknowledge it.
void WavePort::Kick(std::unique_lock<std::mutex>& lock) {
  ++generation_;
  waitcore::NotifyThread(worker_id_);
  if (!thread_ || GetCurrentThreadId() == worker_id_) return;
  // kickers_ tells the worker that someone is waiting, so it broadcasts only when that is needed.
  ++kickers_;
  waitcore::WaitUntil(lock, waitcore::kNoDeadline,
                      [&] { return acknowledged_ >= generation_ || delivering_ || worker_done_; });
  --kickers_;
}

// Brings the stream up to the current clock before a client call changes state, so data due under
// the old state is moved first; skipped once closed or when there is no stream.
void WavePort::UpdateHeld(std::unique_lock<std::mutex>&) {
  if (stream_ && !closed_) stream_->Update(*this, waitcore::NowHeld());
}

// Sends one notice by the client's callback type, with the header as the message parameter (null
// for the open and close notices); messages the device withholds are dropped.
void WavePort::Deliver(UINT message, WAVEHDR* header) {
  if (device_->Withholds(message)) return;
  const auto param = reinterpret_cast<DWORD_PTR>(header);
  switch (callback_.type) {
    case CALLBACK_FUNCTION:
      if (direction_ == Direction::kIn)
        reinterpret_cast<LPWAVEINCALLBACK>(callback_.target)(reinterpret_cast<HWAVEIN>(handle_), message,
                                                             callback_.instance, param, 0);
      else
        reinterpret_cast<LPWAVEOUTCALLBACK>(callback_.target)(reinterpret_cast<HWAVEOUT>(handle_), message,
                                                              callback_.instance, param, 0);
      break;
    case CALLBACK_EVENT:
      SetEvent(reinterpret_cast<HANDLE>(callback_.target));
      break;
    case CALLBACK_THREAD:
      // Thread and window callbacks only post, so the worker does not wait for the client to
      // handle them.
      PostThreadMessageA(static_cast<DWORD>(callback_.target), message, handle_, static_cast<LPARAM>(param));
      break;
    case CALLBACK_WINDOW:
      PostMessageA(reinterpret_cast<HWND>(callback_.target), message, handle_, static_cast<LPARAM>(param));
      break;
    default:
      break;
  }
}

void WavePort::DeliverNow(UINT message) { Deliver(message, nullptr); }

// The header's flags change at once; its notice, WIM_DATA for input and WOM_DONE for output, is
// delivered later by the worker.
void WavePort::Complete(WAVEHDR* header) {
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  notices_.emplace_back(direction_ == Direction::kIn ? WIM_DATA : WOM_DONE, header);
  waitcore::NotifyThread(worker_id_);
}

// With deferral on, the header waits in played_ with its end position until the device reports
// having played that far.
void WavePort::Played(WAVEHDR* header, uint64_t end) {
  if (defer_played_)
    played_.emplace_back(end, header);
  else
    Complete(header);
}

// Due once the position less the unplayed bytes reaches the front header's end; e.g. end 4000,
// position_ 6000, unplayed 1500 gives 4000 + 1500 <= 6000, so it is due. min keeps unplayed from
// counting past the position.
bool WavePort::HasPlayed(uint64_t unplayed) const {
  return !played_.empty() && played_.front().first + std::min(position_, unplayed) <= position_;
}

void WavePort::ReleasePlayed(uint64_t unplayed) {
  while (HasPlayed(unplayed)) {
    Complete(played_.front().second);
    played_.pop_front();
  }
}

MMRESULT WavePort::Prepare(WAVEHDR* header) {
  std::lock_guard lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT WavePort::Unprepare(WAVEHDR* header) {
  std::lock_guard lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

// Played headers go back before queued ones, keeping the order in which they were queued; the
// cursor and loop state are cleared because the headers they pointed into are gone.
void WavePort::ReturnAll() {
  for (const auto& [end, header] : played_) Complete(header);
  played_.clear();
  while (!queue_.empty()) {
    Complete(queue_.front());
    queue_.pop_front();
  }
  cursor_ = 0;
  offset_ = 0;
  in_loop_ = false;
}

// Only the first loss counts; the stored result is what later Queue, Start and Restart return.
void WavePort::Lose(MMRESULT result) {
  if (gone_) return;
  gone_ = result;
  if (running_) {
    running_ = false;
    stream_->RunChanged(*this, waitcore::NowHeld());
  }
  ReturnAll();
}

// Checks run in order: closed, unprepared, already queued; only then is the stream updated and a
// lost device refused.
MMRESULT WavePort::Queue(WAVEHDR* header) {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  UpdateHeld(lock);
  if (gone_) return gone_;
  // An input fills its first buffer until it completes, whatever waits
  // behind it: a buffer queued behind another leaves the worker's plan as it
  // is, and the worker is not woken for it (nor the caller for its answer).
  const bool plan_unchanged = direction_ == Direction::kIn && !queue_.empty();
  // An input header starts empty, and recording accumulates into dwBytesRecorded from zero.
  if (direction_ == Direction::kIn) header->dwBytesRecorded = 0;
  // INQUEUE makes Prepare, Unprepare and a second Queue refuse the header until it completes and
  // Complete clears the flag.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  queue_.push_back(header);
  if (!plan_unchanged) Kick(lock);
  return MMSYSERR_NOERROR;
}

// Starting a port that already runs returns at once, without updating the stream or waking the
// worker.
MMRESULT WavePort::Start() {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  if (running_) return MMSYSERR_NOERROR;
  UpdateHeld(lock);
  if (gone_) return gone_;
  running_ = true;
  stream_->RunChanged(*this, waitcore::NowHeld());
  Kick(lock);
  return MMSYSERR_NOERROR;
}

MMRESULT WavePort::Stop() { return Halt(true); }

MMRESULT WavePort::Pause() { return Halt(false); }

// Unlike Start and Restart, a halt works on a lost device.
MMRESULT WavePort::Halt(bool return_partial) {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  UpdateHeld(lock);
  if (running_) {
    running_ = false;
    stream_->RunChanged(*this, waitcore::NowHeld());
  }
  // The buffer being filled comes back with what it holds.
  if (return_partial && !queue_.empty() && queue_.front()->dwBytesRecorded > 0) {
    Complete(queue_.front());
    queue_.pop_front();
  }
  // The worker is kicked even when the port was already stopped, so it replans for a queue that
  // may have changed.
  Kick(lock);
  return MMSYSERR_NOERROR;
}

MMRESULT WavePort::Restart() {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  UpdateHeld(lock);
  if (gone_) return gone_;
  if (!running_) {
    running_ = true;
    stream_->RunChanged(*this, waitcore::NowHeld());
  }
  Kick(lock);
  return MMSYSERR_NOERROR;
}

MMRESULT WavePort::Reset() {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  UpdateHeld(lock);
  // An input stops; an output keeps its pause state, as callers restart or
  // pause it explicitly after a reset.
  if (direction_ == Direction::kIn && running_) {
    running_ = false;
    stream_->RunChanged(*this, waitcore::NowHeld());
  }
  // Discard comes before ReturnAll so the stream lets go of the data it took from headers that are
  // about to be returned.
  stream_->Discard(*this);
  ReturnAll();
  // Position counts from zero again after a reset.
  position_ = 0;
  Kick(lock);
  return MMSYSERR_NOERROR;
}

// With loops_left_ at 1, the decrement at the ENDLOOP header reaches 0, so the loop ends after the
// pass in progress.
MMRESULT WavePort::BreakLoop() {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  UpdateHeld(lock);
  if (in_loop_) loops_left_ = 1;
  Kick(lock);
  return MMSYSERR_NOERROR;
}

// Reports the bytes the device has actually played: position_ counts what Play handed over, less
// what the stream still holds; e.g. 10000 taken with 2500 unplayed gives 7500, and min keeps the
// result from going below zero.
MMRESULT WavePort::Position(uint64_t* bytes) {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  UpdateHeld(lock);
  *bytes = position_ - std::min(position_, stream_->Unplayed(*this));
  return MMSYSERR_NOERROR;
}

MMRESULT WavePort::Close() {
  std::unique_lock lock(waitcore::Mutex());
  if (closed_) return MMSYSERR_INVALHANDLE;
  if (!queue_.empty() || !played_.empty()) return WAVERR_STILLPLAYING;
  closed_ = true;
  exit_ = true;
  // From inside a notice the current thread is the worker, which cannot wait for itself.
  const bool on_worker = GetCurrentThreadId() == worker_id_;
  // From inside a notice the rest cannot be delivered before the close notice.
  if (on_worker) notices_.clear();
  self_close_ = on_worker;
  HANDLE thread = thread_;
  // The wake makes the worker see exit_ once its remaining notices are out.
  waitcore::NotifyThread(worker_id_);
  lock.unlock();
  // Waiting for the thread lets the remaining notices be delivered before Close returns.
  if (!on_worker && thread) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  // The stream is destroyed without the lock held.
  stream_.reset();
  return MMSYSERR_NOERROR;
}

// Stops summing once room reaches enough; e.g. headers with 1000 and 4000 bytes free and enough
// 500 give 1000 without looking at the second. A stopped port reports no room.
size_t WavePort::CaptureRoom(size_t enough) const {
  if (!running()) return 0;
  size_t room = 0;
  for (const WAVEHDR* h : queue_) {
    if (room >= enough) break;
    room += h->dwBufferLength - h->dwBytesRecorded;
  }
  return room;
}

// position_ counts every captured byte, including those left over once the queue runs out, which
// are dropped.
void WavePort::Capture(const BYTE* data, size_t bytes) {
  if (!running()) return;
  position_ += bytes;
  while (bytes > 0 && !queue_.empty()) {
    WAVEHDR* h = queue_.front();
    const size_t take = std::min<size_t>(bytes, h->dwBufferLength - h->dwBytesRecorded);
    std::memcpy(h->lpData + h->dwBytesRecorded, data, take);
    h->dwBytesRecorded += static_cast<DWORD>(take);
    data += take;
    bytes -= take;
    // A full header leaves the queue before its notice is queued.
    if (h->dwBytesRecorded >= h->dwBufferLength) {
      queue_.pop_front();
      Complete(h);
    }
  }
}

void WavePort::CaptureLost(size_t bytes) {
  if (!running()) return;
  position_ += bytes;
  lost_ += bytes;
}

// Walks the queue from cursor_, copying from each header. Outside a loop each finished header is
// popped; inside a loop headers stay queued while the cursor moves on, and the ENDLOOP header
// either starts another pass or pops the whole loop. Returns fewer bytes than asked when the queue
// runs dry.
size_t WavePort::Play(BYTE* out, size_t bytes) {
  if (!running()) return 0;
  size_t done = 0;
  while (cursor_ < queue_.size()) {
    WAVEHDR* h = queue_[cursor_];
    // A loop begins only when its BEGINLOOP header is reached at its start; a dwLoops of 0 still
    // plays once.
    if (offset_ == 0 && !in_loop_ && (h->dwFlags & WHDR_BEGINLOOP)) {
      in_loop_ = true;
      loops_left_ = std::max<DWORD>(1, h->dwLoops);
      loop_pass_bytes_ = 0;
    }
    const size_t take = std::min<size_t>(bytes - done, h->dwBufferLength - offset_);
    if (take > 0) {
      std::memcpy(out + done, h->lpData + offset_, take);
      offset_ += static_cast<DWORD>(take);
      done += take;
      loop_pass_bytes_ += take;
    }
    // A header copied only in part ends the walk; the next Play resumes at offset_.
    if (offset_ < h->dwBufferLength) break;
    offset_ = 0;
    if (!in_loop_) {
      // Outside a loop the cursor is always the head of the queue.
      queue_.pop_front();
      // position_ is advanced only after the walk, so the header's end is position_ plus the bytes
      // copied so far.
      Played(h, position_ + done);
      continue;
    }
    if (h->dwFlags & WHDR_ENDLOOP) {
      // A loop that holds no data would spin for ever; it plays once.
      if (--loops_left_ > 0 && loop_pass_bytes_ > 0) {
        // The BEGINLOOP header sits at index 0, because outside a loop the cursor is the head of
        // the queue.
        cursor_ = 0;
        loop_pass_bytes_ = 0;
        continue;
      }
      // Pops indexes 0 through cursor_, the whole loop, each completed with the same end position.
      for (size_t i = 0; i <= cursor_; ++i) {
        WAVEHDR* done_header = queue_.front();
        queue_.pop_front();
        Played(done_header, position_ + done);
      }
      cursor_ = 0;
      in_loop_ = false;
      continue;
    }
    ++cursor_;
  }
  // Volume is applied only to the bytes that came from headers.
  ApplyVolume(out, done);
  position_ += done;
  return done;
}

// For input, the free room of the head header; for output, what remains of the header at the
// cursor, e.g. 3096 for a 4096-byte header at offset 1000; -1 when stopped or when nothing is left
// to play.
int64_t WavePort::BytesToCompletion() const {
  if (!running() || queue_.empty()) return -1;
  if (direction_ == Direction::kIn) return queue_.front()->dwBufferLength - queue_.front()->dwBytesRecorded;
  if (cursor_ >= queue_.size()) return -1;
  return static_cast<int64_t>(queue_[cursor_]->dwBufferLength) - offset_;
}

// Scales each sample by its channel's gain out of 0xFFFF, even channels using the low word and odd
// channels the high word; 0xFFFFFFFF skips the work. 8-bit samples are centred on 128 first:
// sample 192 at gain 0x8000 gives 64 * 32768 / 65535 = 32, stored as 160.
void WavePort::ApplyVolume(BYTE* data, size_t bytes) const {
  const DWORD volume = device_->volume();
  if (volume == 0xFFFFFFFF || bytes == 0) return;
  const uint32_t gain[2] = {LOWORD(volume), HIWORD(volume)};
  const size_t channels = format_.nChannels;
  if (format_.wBitsPerSample == 8) {
    for (size_t i = 0; i < bytes; ++i) {
      const int v = (static_cast<int>(data[i]) - 128) * static_cast<int>(gain[(i % channels) & 1]) / 0xFFFF;
      data[i] = static_cast<BYTE>(v + 128);
    }
  } else {
    // A trailing odd byte of 16-bit data is left as it is.
    for (size_t i = 0; i + 1 < bytes; i += 2) {
      int16_t s;
      std::memcpy(&s, data + i, 2);
      s = static_cast<int16_t>(s * static_cast<int>(gain[((i / 2) % channels) & 1]) / 0xFFFF);
      std::memcpy(data + i, &s, 2);
    }
  }
}

}  // namespace plat::wave
