/*
 * Records audio from a wave input device through the driver_ function table, which TMMWaveIn binds
 * to the waveIn API. Open checks the format, opens the device with a window or function callback,
 * and allocates and prepares one header per buffer. Start queues them all and starts the device.
 * Each buffer the driver returns reaches BufferDone, either through the utility window, directly
 * in the callback, or as a message to the device thread. BufferDone passes the data down through
 * BufferReady and queues the header again. Stop stops and resets the device and waits for queued_
 * to drain, deferring the stop when a delivery is still running. Close unprepares and closes, and
 * quarantines any buffer the driver did not give back. State shared with the callback threads sits
 * under lock_ (queued_, with_driver_, and the stopping_, resetting_, stop_pending_ and failed_
 * flags), and wake_ is set whenever a wait might end.
 */
#include "engine/MMWavIn.h"

#include <algorithm>
#include <thread>

#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "engine/MMWaveIO.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/mm/WaveFileInput.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/UtilWindow.h"

namespace engine {

namespace {

// The timeout handed to WaitServingMessages and to the delivery wait in Stop.
constexpr uint32_t kWaitMs = 1000;
// How many times Close yields while waiting for one header to be marked done before treating it as
// kept by the driver.
constexpr int kDonePolls = 65000;
// Buffer sizes below this are raised to it by SetBufferSize.
constexpr int32_t kMinBufferSize = 32;
// SetSampleRate clamps to this range.
constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 100000;
// SetChannels clamps to 1 up to this value.
constexpr int32_t kMaxChannels = 8;
// The library message shown when the device thread cannot be started.
constexpr uint16_t kMsgNoThread = 88;

const char* const kOpenPrefix = "WaveInOpen:\n\r";
const char* const kClosePrefix = "WaveInClose:\n\r";

// Clamps only at the top, because the values passed in are non-negative byte or time counts.
int64_t Saturate(__int128 v) { return v > INT64_MAX ? INT64_MAX : static_cast<int64_t>(v); }

}  // namespace

VCL_IMPLEMENT_CLASS(TMMCustomWaveIn)

TMMCustomWaveIn::TMMCustomWaveIn(vcl::TComponent* owner) : TMMCustomSoundComponent(owner) {
  // The pool holds the header blocks; Close may hand it over to the quarantine and put a fresh one
  // in its place.
  pool_ = std::make_unique<TMMAllocator>();
  // An auto-reset event that starts unsignalled. Callbacks, delivery ends and failures set it to
  // wake whoever is waiting.
  wake_ = plat::CreateEventA(nullptr, plat::FALSE, plat::FALSE, nullptr);
  // Builds the format from the default properties. Its SetFormat call goes through Close, which
  // does nothing at this point.
  RebuildFormat();
  // The utility window exists only at run time; Open also creates it if it is missing.
  if (!DesignMode()) CreateWindowIfMissing();
}

void TMMCustomWaveIn::DriverBound() {
  // Called once a subclass has bound driver_. It counts the devices and then picks device 0, which
  // also fills the product name and identity.
  device_count_ = driver_.GetNumDevs ? static_cast<int32_t>(driver_.GetNumDevs()) : 0;
  device_id_ = 0;
  SetDeviceID(0);
}

TMMCustomWaveIn::~TMMCustomWaveIn() {
  // Marks the component as being destroyed, so CompleteStop and Close skip OnStop and OnClose.
  Destroying();
  // A stop still waiting for its message completes here.
  if (!deliveries_.Busy()) stop_pending_ = false;
  // Runs when there is a handle even if the open state was never reached, so a half-finished open
  // is still torn down.
  if (handle_.load() || DeviceOpened()) Close();
  // The window is freed only after Close, because Close may still serve messages through it while
  // waiting.
  if (wnd_) vcl::DeallocateUtilityWindow(wnd_);
  wnd_ = nullptr;
  if (wake_) plat::CloseHandle(wake_);
}

std::string TMMCustomWaveIn::LastErrorMessage() const {
  // Error can run on a callback or device thread, so the text is copied under its own lock.
  std::lock_guard guard(error_lock_);
  return last_error_;
}

void TMMCustomWaveIn::Notify(const vcl::TNotifyEvent& event) {
  if (event) event(this);
}

void TMMCustomWaveIn::Error(const std::string& msg) {
  {
    std::lock_guard guard(error_lock_);
    last_error_ = msg;
  }
  // OnError runs before the throw, and by then LastErrorMessage already returns msg.
  Notify(OnError);
  throw EMMWaveInError(msg);
}

void TMMCustomWaveIn::Report(const std::string& msg) {
  try {
    // Report gives OnError and last_error_ the message without unwinding, for paths that must
    // carry on.
    Error(msg);
  } catch (const EMMWaveInError&) {
    // Close never raises: OnError has seen it.
  }
}

std::string TMMCustomWaveIn::DriverErrorText(plat::MMRESULT result) const {
  char text[plat::MAXERRORLENGTH] = {};
  // Falls back to a library message when the driver has no text function or the call fails.
  if (driver_.GetErrorText && driver_.GetErrorText(result, text, sizeof text) == plat::MMSYSERR_NOERROR)
    return text;
  return LoadLibraryMessage(86);
}

void TMMCustomWaveIn::Check(plat::MMRESULT result, const char* prefix) {
  // Kept even on success, so last_result_ always reflects the latest driver call checked.
  last_result_ = result;
  if (result != plat::MMSYSERR_NOERROR) Error(prefix + DriverErrorText(result));
}

// ---- Window, callback and waits ----

void TMMCustomWaveIn::CreateWindowIfMissing() {
  if (wnd_) return;
  // Recorded so that MainThreadPumps can tell whether a waiting thread owns this window and may
  // serve its messages.
  window_thread_ = plat::GetCurrentThreadId();
  wnd_ = vcl::AllocateUtilityWindow(
      [this](plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
        return WndProc(hwnd, message, wparam, lparam);
      });
}

plat::LRESULT TMMCustomWaveIn::WndProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                       plat::LPARAM lparam) {
  // Handled whatever wParam holds, because the handle it names may already be gone.
  if (message == MM_WIM_DELIVERY_FAILED) {
    HandleDeliveryFailure();
    return 0;
  }
  const plat::HWAVEIN handle = handle_.load();
  // Only messages for the current handle are acted on; a late message from an earlier handle falls
  // through to DefWindowProcA.
  if (handle && wparam == reinterpret_cast<plat::WPARAM>(handle)) {
    try {
      switch (message) {
        case plat::MM_WIM_OPEN:
          // In window-callback mode this is what ends Open's wait on DeviceOpened.
          state_ = kOpened;
          return 0;
        case plat::MM_WIM_CLOSE:
          state_ = 0;
          return 0;
        case plat::MM_WIM_DATA:
          BufferDone(reinterpret_cast<plat::WAVEHDR*>(lparam));
          return 0;
        case MM_WIM_STOP:
          Stop();
          return 0;
        default:
          break;
      }
    } catch (...) {
      // An exception from a delivery or a deferred stop must not leave the window procedure, so
      // the device is closed and the error reported here.
      Close();
      vcl::ReportException(this);
      return 0;
    }
  }
  return plat::DefWindowProcA(hwnd, message, wparam, lparam);
}

void TMMCustomWaveIn::CALLBACK_Proc(plat::HWAVEIN handle, plat::UINT message, plat::DWORD_PTR instance,
                                    plat::DWORD_PTR param1, plat::DWORD_PTR) {
  // The instance value is the link's, not the device pointer. After Close unlinks, the lambda no
  // longer runs, so late driver calls do nothing.
  TCallbackLink::Reach(instance, [&](TMMCustomWaveIn& device) {
    TMMCustomWaveIn* self = &device;
    switch (message) {
      case plat::WIM_OPEN:
        self->state_ = kOpened;
        // Wakes Open's wait, which checks DeviceOpened.
        plat::SetEvent(self->wake_);
        break;
      case plat::WIM_CLOSE:
        self->state_ = 0;
        plat::SetEvent(self->wake_);
        break;
      case plat::WIM_DATA:
        // Function-callback deliveries are routed by mode: posted to the window, handled right
        // here in the driver's callback, or posted to the device thread.
        switch (self->callback_mode_) {
          case cmWindow:
            plat::PostMessageA(self->wnd_, plat::MM_WIM_DATA, reinterpret_cast<plat::WPARAM>(handle),
                               static_cast<plat::LPARAM>(param1));
            break;
          case cmCallback:
            try {
              self->BufferDone(reinterpret_cast<plat::WAVEHDR*>(param1));
            } catch (...) {
              // An exception cannot be thrown back into the driver's callback, so it is recorded
              // for the main thread.
              self->DeliveryFailed();
            }
            break;
          case cmThread:
            plat::PostThreadMessageA(self->thread_.ThreadID(), plat::MM_WIM_DATA,
                                     reinterpret_cast<plat::WPARAM>(handle),
                                     static_cast<plat::LPARAM>(param1));
            break;
        }
        break;
      default:
        break;
    }
  });
}

void TMMCustomWaveIn::DeliveryFailed() {
  {
    std::lock_guard guard(lock_);
    // Only the first failure is kept; later ones are dropped until Open clears failed_.
    if (failed_) return;
    failed_ = true;
    failure_ = std::current_exception();
  }
  // Closing and reporting touch the chain and windows: the main thread does it.
  plat::PostMessageA(wnd_, MM_WIM_DELIVERY_FAILED, reinterpret_cast<plat::WPARAM>(handle_.load()), 0);
  // Wakes a Stop or Close waiting on queued_ or on delivery ends.
  plat::SetEvent(wake_);
}

void TMMCustomWaveIn::HandleDeliveryFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard guard(lock_);
    failure = failure_;
    // Taken and cleared together, so a second message for the same failure finds nothing and
    // returns.
    failure_ = nullptr;
  }
  if (!failure) return;
  // The device is closed before the report, so no further buffers arrive while the message is
  // shown.
  Close();
  try {
    std::rethrow_exception(failure);
  } catch (...) {
    vcl::ReportException(this);
  }
}

bool TMMCustomWaveIn::MainThreadPumps() const {
  // A wait may serve messages only on the thread that owns the window, and only when device events
  // arrive as window messages.
  return (callback_mode_ == cmWindow || window_callback_) && plat::GetCurrentThreadId() == window_thread_;
}

bool TMMCustomWaveIn::WaitUntil(const std::function<bool()>& done, bool process_messages) {
  // Every callback, delivery end and failure sets wake_, which lets this wait recheck done before
  // its timeout.
  return WaitServingMessages(done, kWaitMs, wake_, process_messages);
}

// ---- Buffer cycle ----

int TMMCustomWaveIn::HeaderIndex(const plat::WAVEHDR* lpwh) const {
  // A linear scan over the allocated headers. It returns -1 for a header that is not one of ours,
  // for example after Close has cleared the table.
  for (int i = 0; i < used_headers_; ++i)
    if (headers_[static_cast<size_t>(i)] == lpwh) return i;
  return -1;
}

void TMMCustomWaveIn::QueueHeader(int index, bool requeue) {
  TMMWaveHdr* hdr = headers_[static_cast<size_t>(index)];
  plat::MMRESULT result;
  {
    // Under the lock a stop takes to tell the driver, so a header is never
    // added after the driver's reset: it would stay queued with a stopped
    // device and its count would never come down.
    std::lock_guard guard(lock_);
    // Only requeues are dropped during a stop or after a failure; the first queuing of a header
    // always reaches the driver.
    if (requeue && (stop_pending_ || stopping_ || failed_)) return;
    // Clearing WHDR_DONE is what Close's poll watches; the header stays marked as prepared.
    hdr->dwFlags = (hdr->dwFlags & ~plat::WHDR_DONE) | plat::WHDR_PREPARED;
    // Counted first: the driver may hand it back before AddBuffer returns.
    ++queued_;
    with_driver_[static_cast<size_t>(index)] = true;
    result = driver_.AddBuffer(handle_.load(), hdr, sizeof(plat::WAVEHDR));
    if (result != plat::MMSYSERR_NOERROR) {
      --queued_;
      with_driver_[static_cast<size_t>(index)] = false;
    }
  }
  // Raised only after the lock is released, because Check calls OnError and throws.
  if (result != plat::MMSYSERR_NOERROR) Check(result, "WaveInAddBuffer:\n\r");
}

void TMMCustomWaveIn::BufferDone(plat::WAVEHDR* lpwh) {
  // Buffers returned after the started state ends are ignored.
  if (!DeviceStarted()) return;
  bool pass_down = true;
  int index;
  {
    std::lock_guard guard(lock_);
    index = HeaderIndex(lpwh);
    if (index < 0) return;
    with_driver_[static_cast<size_t>(index)] = false;
    // While resetting, stopping or failed, the buffer is not passed down or requeued; it only
    // brings queued_ down.
    if (resetting_ || stopping_ || failed_) {
      pass_down = false;
    } else {
      deliveries_.Enter();
      --queued_;
    }
  }
  if (!pass_down) {
    // Data from a buffer returned during a stop is still passed down, unless the device is
    // resetting or has failed.
    if (!resetting_ && !failed_ && lpwh->dwBytesRecorded > 0) BufferReady(lpwh);
    {
      std::lock_guard guard(lock_);
      // The last buffer out ends the reset, and the count is held at 0 so it cannot go negative.
      if (--queued_ <= 0) {
        queued_ = 0;
        resetting_ = false;
      }
    }
    // Wakes Stop's wait for queued_ to reach 0.
    plat::SetEvent(wake_);
    return;
  }

  // The in-process count goes down however the delivery ends; the last one
  // out hands a stop asked for meanwhile to the main thread.
  struct Finally {
    TMMCustomWaveIn* self;
    ~Finally() {
      bool post = false;
      {
        std::lock_guard guard(self->lock_);
        // Leave reports the last delivery leaving; only that one hands on a stop that was deferred
        // while deliveries were running, and only once.
        if (self->deliveries_.Leave() && self->stop_pending_ && !self->stop_posted_) {
          self->stop_posted_ = true;
          // Set before the message is posted, so requeues stop and further returns take the
          // draining path straight away.
          self->stopping_ = true;
          post = true;
        }
      }
      if (post)
        plat::PostMessageA(self->wnd_, MM_WIM_STOP, reinterpret_cast<plat::WPARAM>(self->handle_.load()), 0);
      // Set however the delivery ended, so a Stop waiting in WaitForEnd or on queued_ rechecks.
      plat::SetEvent(self->wake_);
    }
  } finally{this};

  try {
    BufferReady(lpwh);
    {
      std::lock_guard guard(lock_);
      // A stop from another thread may have come during the delivery.
      if (!stop_pending_ && !stopping_ && !failed_) DevicePosition();
    }
    // The header goes back to the driver unless a stop or failure arrived meanwhile, which
    // QueueHeader checks again under the lock.
    QueueHeader(index, true);
  } catch (...) {
    Notify(OnError);
    // Rethrown to whoever delivered it: the window procedure closes and reports, the callback
    // records a failure, and the device thread has its own Failed.
    throw;
  }
}

void TMMCustomWaveIn::BufferReady(plat::WAVEHDR* lpwh) {
  int64_t recorded = bytes_recorded_.load() + lpwh->dwBytesRecorded;
  bool reached = false;
  const int64_t limit = byte_limit_.load();
  // Example: limit 1000, 900 bytes recorded before, buffer holding 256. The total is 1156 and the
  // excess 156, so the buffer is cut to 100 bytes and the total set to 1000.
  if (max_record_time_ > 0 && recorded >= limit) {
    const int64_t excess = recorded - limit;
    lpwh->dwBytesRecorded = static_cast<plat::DWORD>(std::max<int64_t>(0, lpwh->dwBytesRecorded - excess));
    recorded = limit;
    reached = true;
  }
  bytes_recorded_ = recorded;
  TMMDSPComponent::BufferReady(lpwh);
  // The stop comes after the last part has been passed down. Called from inside a delivery, Stop
  // defers itself to the end of that delivery.
  if (reached && !stopping_) Stop();
}

// ---- Position ----

void TMMCustomWaveIn::ClearWrap() {
  std::lock_guard guard(lock_);
  last_raw_position_ = 0;
  wrap_total_ = 0;
}

int64_t TMMCustomWaveIn::DevicePosition() {
  std::lock_guard guard(lock_);
  const plat::WAVEFORMATEX* format = GetFormat();
  const plat::HWAVEIN handle = handle_.load();
  // Returns 0 while closed, closing or without a format or handle.
  if (!DeviceOpened() || !format || closing_ || !handle) return 0;
  plat::MMTIME time;
  time.wType = plat::TIME_SAMPLES;
  Check(driver_.GetPosition(handle, &time, sizeof time), "WaveInGetPosition:\n\r");
  // The driver may change wType when it cannot report samples; the position is then in bytes.
  position_in_bytes_ = time.wType != plat::TIME_SAMPLES;
  const uint32_t raw = position_in_bytes_ ? time.u.cb : time.u.sample;
  // A counter that went back by a lot has wrapped: a 20-bit one at 2^20, a
  // 32-bit one at 2^32. The periods add up in 64 bits.
  if (last_raw_position_ >= raw && last_raw_position_ - raw >= 65535)
    wrap_total_ += (int64_t{last_raw_position_} | 0xFFFFF) + 1;
  last_raw_position_ = raw;
  const int64_t total = wrap_total_ + raw;
  if (!position_in_bytes_) return total;
  // A byte position becomes blocks, that is samples of all channels.
  return format->nBlockAlign > 0 ? total / format->nBlockAlign : 0;
}

int64_t TMMCustomWaveIn::GetPosition() {
  const plat::WAVEFORMATEX* format = GetFormat();
  // A close waiting on a deferred stop counts as closed.
  if (!DeviceOpened() || !format || close_pending_) return 0;
  const int64_t samples = DevicePosition();
  int64_t value = samples;
  switch (time_format_) {
    case tfMillisecond:
      value = format->nSamplesPerSec ? WaveSamplesToTime64(format, samples) : 0;
      break;
    case tfByte:
      value = format->nSamplesPerSec ? WaveSamplesToBytes64(format, samples) : 0;
      break;
    case tfSample:
      break;
  }
  // The reported position never passes the recording limit.
  if (max_record_time_ >= 1) value = std::min(value, max_record_time_);
  return value;
}

void TMMCustomWaveIn::UpdateByteLimit() {
  const plat::WAVEFORMATEX* format = GetFormat();
  // A negative MaxRecordTime means no limit, and a zero block size would divide by zero below.
  if (max_record_time_ < 0 || !format || format->nBlockAlign == 0) {
    byte_limit_ = INT64_MAX;
    return;
  }
  __int128 bytes = max_record_time_;
  switch (time_format_) {
    case tfMillisecond:
      // Past what 64 bits of bytes hold the limit is no limit.
      if (max_record_time_ > INT64_MAX / 1000 / std::max<plat::DWORD>(format->nAvgBytesPerSec, 1)) {
        byte_limit_ = INT64_MAX;
        return;
      }
      byte_limit_ = WaveTimeToBytes64(format, max_record_time_);
      return;
    case tfSample:
      bytes = bytes * format->nBlockAlign;
      break;
    case tfByte:
      break;
  }
  // Rounded down to whole blocks: 1001 bytes with a block of 4 give 1000.
  bytes = bytes / format->nBlockAlign * format->nBlockAlign;
  // 128-bit arithmetic lets a sample count times block size exceed 64 bits, and the result is then
  // clamped.
  byte_limit_ = Saturate(bytes);
}

// ---- Format check ----

bool TMMCustomWaveIn::CheckFormat() {
  // The mapper is allowed at the bottom of the range, and the device count is the top.
  if (device_id_ < MapperId || device_id_ >= device_count_) return false;
  const plat::WAVEFORMATEX* format = GetFormat();
  if (!format) return false;
  const auto id = static_cast<plat::UINT>(device_id_);
  // WAVE_FORMAT_QUERY only asks the driver whether the format would open; nothing is opened.
  if (driver_.Open(nullptr, id, format, 0, 0, plat::WAVE_FORMAT_QUERY) != plat::MMSYSERR_NOERROR)
    return false;
  // Formats other than PCM are accepted on the query alone.
  if (format->wFormatTag != plat::WAVE_FORMAT_PCM) return true;
  plat::WAVEINCAPSA caps;
  if (driver_.GetDevCaps(id, &caps, sizeof caps) != plat::MMSYSERR_NOERROR) return false;
  const int channels = format->nChannels;
  const int bits = format->wBitsPerSample;
  // Channel and bit combinations that the capability bits do not describe are accepted on the
  // query alone.
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return true;
  const plat::DWORD rate = format->nSamplesPerSec;
  int shift;
  // Each rate class owns four bits of dwFormats, starting at bit 0, 4 or 8. Rates outside 8000 to
  // 48000 are accepted on the query alone.
  if (rate >= 8000 && rate <= 11025)
    shift = 0;
  else if (rate >= 11026 && rate <= 22050)
    shift = 4;
  else if (rate >= 22051 && rate <= 48000)
    shift = 8;
  else
    return true;
  // Within a rate class: mono 8, stereo 8, mono 16, stereo 16.
  const int bit = (bits == 16 ? 2 : 0) + (channels == 2 ? 1 : 0);
  // Example: 44100 Hz, stereo, 16 bit: shift 8 plus bit 3 tests bit 11.
  return (caps.dwFormats & (plat::DWORD{1} << (shift + bit))) != 0;
}

// ---- Open, Start, Pause, Restart, Stop, Close ----

void TMMCustomWaveIn::FollowDeviceTable() {
  // Only while closed, and only with both driver functions bound.
  if (!driver_.GetNumDevs || !driver_.GetDevCaps || DeviceOpened()) return;
  device_count_ = static_cast<int32_t>(driver_.GetNumDevs());
  // The mapper has no place in the device table to follow.
  if (device_id_ == MapperId) return;
  auto name_of = [&](TMMDeviceId id) {
    plat::WAVEINCAPSA caps;
    return driver_.GetDevCaps(static_cast<plat::UINT>(id), &caps, sizeof caps) == plat::MMSYSERR_NOERROR
               ? std::string(caps.szPname)
               : std::string();
  };
  // A device with an identity is found by it, so one of the same name in
  // its place is not taken for it; others by their names.
  if (identity_.empty() && (device_id_ < 0 || product_name_ == LoadLibraryMessage(160))) return;
  const TMMDeviceId found =
      identity_.empty() ? FindChosenDevice(device_id_, product_name_, device_count_, name_of)
                        : FindChosenDevice(std::max(device_id_, TMMDeviceId{0}), identity_, device_count_,
                                           [&](TMMDeviceId id) { return DeviceIdentity(id); });
  // A chosen device that is no longer present stops the open.
  if (found == InvalidId)
    Error(std::string(kOpenPrefix) + "The device \"" + product_name_ + "\" is not present.");
  device_id_ = found;
  if (!identity_.empty())
    if (std::string name = name_of(found); !name.empty()) product_name_ = name;
}

void TMMCustomWaveIn::Open() {
  try {
    // The device table may have changed since the device was chosen.
    FollowDeviceTable();
    if (device_count_ <= 0) Error(LoadLibraryMessage(160));
    if (device_id_ == InvalidId) Error(LoadLibraryMessage(61));
    if (!GetFormat()) Error(LoadLibraryMessage(89));
    // Opening an open device closes it first and then opens it again.
    if (DeviceOpened()) Close();
    // While a close is still deferred behind a pending stop, nothing more is done.
    if (!DeviceOpened() && !closing_) {
      SweepWaveQuarantine();
      // Flags left from an earlier session are cleared before any callback can see them.
      stopping_ = false;
      closing_ = false;
      resetting_ = false;
      stop_posted_ = false;
      failed_ = false;
      failure_ = nullptr;
      if (!CheckFormat()) Error(kOpenPrefix + LoadLibraryMessage(87));
      CreateWindowIfMissing();
      handle_ = nullptr;
      close_pending_ = false;
      // The thread must exist before the open, because deliveries are posted to its thread ID.
      if (callback_mode_ == cmThread) StartThread();

      // A window callback is used only on systems that are neither Win9x nor NT4 or later;
      // otherwise the driver calls CALLBACK_Proc.
      window_callback_ = !(OSIsWin9x() || OSIsNT4OrLater());
      // A fresh link for each open; its instance value goes to the driver instead of the device
      // pointer.
      link_ = std::make_unique<TCallbackLink>(this);
      plat::HWAVEIN handle = nullptr;
      plat::wavedev::TakeFileInputProblem();  // a reason left by an earlier open is not this one's
      const plat::MMRESULT result =
          window_callback_ ? driver_.Open(&handle, static_cast<plat::UINT>(device_id_), GetFormat(),
                                          reinterpret_cast<plat::DWORD_PTR>(wnd_), 0, plat::CALLBACK_WINDOW)
                           : driver_.Open(&handle, static_cast<plat::UINT>(device_id_), GetFormat(),
                                          reinterpret_cast<plat::DWORD_PTR>(&CALLBACK_Proc),
                                          link_->Instance(), plat::CALLBACK_FUNCTION);
      if (result != plat::MMSYSERR_NOERROR) {
        link_.reset();
        // The file input says which file and why, as the player does.
        if (const std::string why = plat::wavedev::TakeFileInputProblem(); !why.empty()) {
          last_result_ = result;
          // The file input's reason replaces the driver's text; Error throws, so the Check below
          // is skipped.
          Error(kOpenPrefix + why);
        }
        Check(result, kOpenPrefix);
      }
      // Stored only after a successful open, so the window procedure and the device thread ignore
      // messages until then.
      handle_ = handle;

      {
        // The state is cleared for the walk and restored afterwards, so an open notice that has
        // already arrived is kept.
        const int saved = state_.exchange(0);
        plat::ScopeExit restore([this, saved] { state_ = saved; });
        Walk([this] { TMMCustomSoundComponent::Opened(); });
      }

      // Waits for the open notice, serving messages only in window-callback mode on the window's
      // thread.
      if (!WaitUntil([this] { return DeviceOpened(); }, window_callback_ && MainThreadPumps()))
        Error(kOpenPrefix + LoadLibraryMessage(162));

      const auto size = static_cast<uint32_t>(BufferSize());
      for (int i = 0; i < num_buffers_; ++i) {
        // One block holds the header and its data.
        void* block = pool_->GetBlock(plat::GHND, WaveHdrBlockSize(size));
        if (!block) Error(LoadLibraryMessage(64));
        headers_[static_cast<size_t>(i)] = InitWaveHdr(block, size);
        with_driver_[static_cast<size_t>(i)] = false;
        // Counted as each block is allocated, so a failure partway through frees only the blocks
        // already taken.
        used_headers_ = i + 1;
      }
      for (int i = 0; i < used_headers_; ++i)
        Check(driver_.PrepareHeader(handle, headers_[static_cast<size_t>(i)], sizeof(plat::WAVEHDR)),
              "WaveInPrepareHeader:\n\r");
      Notify(OnOpen);
    }
  } catch (...) {
    Notify(OnError);
    // kOpened is forced so that Close runs its full teardown even if the open notice never came;
    // the state is then cleared.
    state_ |= kOpened;
    Close();
    state_ = 0;
    throw;
  }
}

void TMMCustomWaveIn::Start() {
  try {
    if (!DeviceOpened()) Open();
    if (DeviceOpened() && !DeviceStarted()) {
      {
        std::lock_guard guard(lock_);
        // Session counters are reset under the lock, because callback threads read them.
        bytes_recorded_ = 0;
        deliveries_.Clear();
        queued_ = 0;
        stop_pending_ = false;
        stopping_ = false;
        resetting_ = false;
        stop_posted_ = false;
      }
      ClearWrap();
      UpdateByteLimit();
      // All buffers are queued before the device starts, so it has somewhere to record from its
      // first sample.
      for (int i = 0; i < used_headers_; ++i) QueueHeader(i);
      // Set before the driver starts, because BufferDone drops anything that arrives while the
      // device is not started.
      state_ |= kStarted;
      // A device paused before Start gets its buffers queued but does not run until Restart.
      if (!DevicePaused()) Check(driver_.Start(handle_.load()), "WaveInStart:\n\r");
      Walk([this] { TMMCustomSoundComponent::Started(); });
      Notify(OnStart);
    }
  } catch (...) {
    Notify(OnError);
    // Same as in Open: Close must see a started device to stop it before tearing down.
    state_ |= kStarted;
    Close();
    state_ = 0;
    throw;
  }
}

void TMMCustomWaveIn::Pause() {
  try {
    if (!DeviceOpened()) Open();
    if (DeviceOpened() && !DevicePaused()) {
      // Pausing an opened device that is not started only sets the flag, so a later Start queues
      // without starting.
      if (DeviceStarted()) Check(driver_.Stop(handle_.load()), "WaveInPause:\n\r");
      state_ |= kPaused;
      Walk([this] { TMMCustomSoundComponent::Paused(); });
      Notify(OnPause);
    }
  } catch (...) {
    Notify(OnError);
    Close();
    throw;
  }
}

void TMMCustomWaveIn::Restart() {
  try {
    // Does nothing unless the device is both started and paused.
    if (DeviceStarted() && DevicePaused()) {
      Check(driver_.Start(handle_.load()), "WaveInRestart:\n\r");
      state_ &= ~kPaused;
      Walk([this] { TMMCustomSoundComponent::Restarted(); });
      Notify(OnRestart);
    }
  } catch (...) {
    Notify(OnError);
    Close();
    throw;
  }
}

void TMMCustomWaveIn::Stop() {
  if (!(state_.load() & (kStarted | kPaused))) return;
  try {
    {
      std::lock_guard guard(lock_);
      // stopping_ is set under the same lock that QueueHeader takes, so no requeue can reach the
      // driver after the reset.
      stopping_ = true;
      Check(driver_.Stop(handle_.load()), "WaveInStop:\n\r");
      last_raw_position_ = 0;
      wrap_total_ = 0;
      // Set before the reset, so the buffers it returns are dropped rather than passed down.
      resetting_ = true;
      Check(driver_.Reset(handle_.load()), "WaveInReset:\n\r");
    }
    // A delivery under way on another thread ends first; only one that
    // asks for the stop itself defers it, and so does one that does not end
    // in time (its end then completes the stop).
    if (!deliveries_.Inside() && deliveries_.Busy()) {
      // Waits for a delivery running on another thread. A delivery on this thread shows as Inside
      // and is not waited for.
      deliveries_.WaitForEnd(kWaitMs, wake_, MainThreadPumps());
      // Messages served meanwhile may have stopped or closed the device.
      if (!(state_.load() & (kStarted | kPaused))) return;
    }
    // Waits for every queued buffer to come back, but only once no delivery is left running.
    if (!deliveries_.Busy() && !WaitUntil([this] { return queued_.load() <= 0; }, MainThreadPumps())) {
      // The driver kept buffers it was told to return: the device gives up
      // on them rather than wait without end.
      state_ &= ~(kStarted | kPaused);
      Error("WaveInStop:\n\r" + DriverErrorText(plat::WAVERR_STILLPLAYING));
    }
    bool deferred;
    {
      std::lock_guard guard(lock_);
      // A delivery still running, such as the one that called Stop, defers the stop; the end of
      // that delivery posts MM_WIM_STOP.
      deferred = deliveries_.Busy();
      if (deferred) stop_pending_ = true;
    }
    if (!deferred) CompleteStop();
  } catch (...) {
    Notify(OnError);
    Close();
    throw;
  }
}

void TMMCustomWaveIn::CompleteStop() {
  // The started and paused flags are cleared first, so buffers still arriving are ignored.
  state_ &= ~(kStarted | kPaused);
  {
    std::lock_guard guard(lock_);
    queued_ = 0;
    stop_pending_ = false;
  }
  Walk([this] { TMMCustomSoundComponent::Stopped(); });
  // OnStop is skipped while the component is being destroyed.
  if (!ComponentState().Contains(vcl::csDestroying)) Notify(OnStop);
  // A close that was deferred by the pending stop finishes now.
  if (close_pending_) Close();
}

void TMMCustomWaveIn::Stopped() {
  // From a walk of this device, or from a relink or format change while it runs.
  if (!walking_ && DeviceStarted())
    Stop();
  else
    TMMCustomSoundComponent::Stopped();
}

void TMMCustomWaveIn::Closed() {
  if (!walking_ && DeviceOpened())
    Close();
  else
    TMMCustomSoundComponent::Closed();
}

void TMMCustomWaveIn::Close() {
  if (!DeviceOpened() && !handle_.load()) return;
  // Guards against re-entry, but lets through the call from CompleteStop that finishes a deferred
  // close.
  if (closing_ && !close_pending_) return;
  closing_ = true;
  if (state_.load() & (kStarted | kPaused)) {
    try {
      Stop();
    } catch (...) {
      // Stop has reported it; the close goes on.
    }
  }
  // With the stop deferred, the close waits too; CompleteStop calls Close again.
  if (stop_pending_) {
    close_pending_ = true;
    return;
  }
  close_pending_ = false;

  // Marks the headers the driver may still write into; their blocks are not released.
  std::vector<bool> unsafe(static_cast<size_t>(used_headers_), false);
  const plat::HWAVEIN handle = handle_.load();
  bool driver_closed = true;
  if (handle) {
    // Reports driver errors without throwing, so the teardown always runs to the end.
    auto attempt = [this](plat::MMRESULT result, const char* prefix) {
      last_result_ = result;
      if (result != plat::MMSYSERR_NOERROR) Report(prefix + DriverErrorText(result));
      return result;
    };
    attempt(driver_.Stop(handle), "WaveInStop:\n\r");
    attempt(driver_.Reset(handle), "WaveInReset:\n\r");
    for (int i = 0; i < used_headers_; ++i) {
      TMMWaveHdr* hdr = headers_[static_cast<size_t>(i)];
      bool with_driver;
      {
        std::lock_guard guard(lock_);
        with_driver = with_driver_[static_cast<size_t>(i)];
      }
      // Up to kDonePolls yields per header for the driver to mark it done.
      for (int poll = 0; with_driver && !(hdr->dwFlags & plat::WHDR_DONE) && poll < kDonePolls; ++poll)
        std::this_thread::yield();
      // A header the driver never gave back may still be written into.
      if ((with_driver && !(hdr->dwFlags & plat::WHDR_DONE)) || (hdr->dwFlags & plat::WHDR_INQUEUE)) {
        unsafe[static_cast<size_t>(i)] = true;
        continue;
      }
      // A header the driver refuses to unprepare as still playing is kept as well.
      if (attempt(driver_.UnprepareHeader(handle, hdr, sizeof(plat::WAVEHDR)),
                  "WaveInUnprepareHeader:\n\r") == plat::WAVERR_STILLPLAYING)
        unsafe[static_cast<size_t>(i)] = true;
    }
    // When the driver will not close, the quarantine's release tries again later.
    if (attempt(driver_.Close(handle), kClosePrefix) != plat::MMSYSERR_NOERROR) {
      driver_closed = false;
    } else if (!WaitUntil([this] { return !DeviceOpened(); }, window_callback_ && MainThreadPumps())) {
      Report(kClosePrefix + LoadLibraryMessage(163));
    }
    ClearWrap();
  }
  // A driver that could not be closed still has the callback: it finds no
  // device from now on.
  if (link_) link_->Unlink();
  // State is cleared after the driver calls, whatever their outcome.
  state_ = 0;

  try {
    // Errors in the linked components are reported so that the close continues.
    Walk([this] { TMMCustomSoundComponent::Closed(); });
  } catch (...) {
    vcl::ReportException(this);
  }
  // The thread ends after the driver is closed, so no more deliveries are posted to it.
  EndThread();

  handle_ = nullptr;
  int kept = 0;
  for (int i = 0; i < used_headers_; ++i) {
    if (unsafe[static_cast<size_t>(i)]) {
      ++kept;
    } else {
      pool_->ReleaseBlock(headers_[static_cast<size_t>(i)]);
    }
    headers_[static_cast<size_t>(i)] = nullptr;
    with_driver_[static_cast<size_t>(i)] = false;
  }
  used_headers_ = 0;
  // Headers kept back or a driver left open go to the quarantine instead of being freed.
  if (kept > 0 || !driver_closed) {
    TWaveQuarantined q;
    q.device = this;
    q.buffers = kept;
    if (driver_closed)
      q.release = [] { return true; };
    else
      q.release = [reset = driver_.Reset, close = driver_.Close, handle] {
        reset(handle);
        const plat::MMRESULT r = close(handle);
        // An invalid handle counts as released, because the device is then already gone.
        return r == plat::MMSYSERR_NOERROR || r == plat::MMSYSERR_INVALHANDLE;
      };
    if (kept > 0) {
      // The whole pool is handed over, since the kept blocks live in it, and the device gets an
      // empty one.
      q.pool = std::move(pool_);
      pool_ = std::make_unique<TMMAllocator>();
    }
    // The link goes with them, so a driver still holding the callback keeps a valid instance
    // value.
    q.link = std::move(link_);
    QuarantineWaveBuffers(std::move(q));
  }
  link_.reset();
  // Reported only after cleanup, so the device is fully closed when OnError runs.
  if (kept > 0) Report(kClosePrefix + DriverErrorText(plat::WAVERR_STILLPLAYING));
  closing_ = false;
  // OnClose is skipped while the component is being destroyed.
  if (!ComponentState().Contains(vcl::csDestroying)) {
    try {
      Notify(OnClose);
    } catch (...) {
      vcl::ReportException(this);
    }
  }
}

// ---- Device thread ----

TMMWaveDeviceThread* TMMCustomWaveIn::NewDeviceThread() { return new TMMWaveInThread(this); }

void TMMCustomWaveIn::StartThread() {
  // The factory is called by thread_ when it starts the thread.
  if (!thread_.Start([this] { return NewDeviceThread(); }))
    Error("WaveIn:\n\r" + LoadLibraryMessage(kMsgNoThread));
}

void TMMCustomWaveIn::EndThread() { thread_.End(); }

VCL_IMPLEMENT_CLASS(TMMWaveInThread)

TMMWaveInThread::TMMWaveInThread(TMMCustomWaveIn* wave_in)
    : TMMWaveDeviceThread(wave_in, wave_in->Priority(), plat::MM_WIM_DATA), wave_in_(wave_in) {}

void TMMWaveInThread::Serve(const plat::MSG& msg) {
  const plat::HWAVEIN handle = wave_in_->handle_.load();
  // Messages for an earlier handle are dropped, as in the window procedure.
  if (handle && msg.wParam == reinterpret_cast<plat::WPARAM>(handle))
    wave_in_->BufferDone(reinterpret_cast<plat::WAVEHDR*>(msg.lParam));
}

// An exception in the device thread takes the same path as one in the callback.
void TMMWaveInThread::Failed() { wave_in_->DeliveryFailed(); }

// ---- Properties ----

void TMMCustomWaveIn::RebuildFormat() {
  plat::WAVEFORMATEX format{};
  // b8Bit and b16Bit give 8 and 16 bits per sample: (0 + 1) * 8 and (1 + 1) * 8.
  BuildPCMFormat(format, (bit_length_ + 1) * 8, channels_, sample_rate_);
  SetFormat(&format);
}

void TMMCustomWaveIn::SetFormat(const plat::WAVEFORMATEX* format) {
  // Any format change closes an open device first.
  Close();
  if (format && format->wFormatTag == plat::WAVE_FORMAT_PCM) {
    // Each setter that changes a value rebuilds the format and re-enters SetFormat; in the nested
    // call the values already match, so it ends.
    SetSampleRate(static_cast<int32_t>(format->nSamplesPerSec));
    // 16 bits give 16 / 8 - 1 = 1, which selects b16Bit; 8 bits give 0, which selects b8Bit.
    SetBitLength(format->wBitsPerSample / 8 - 1 > 0 ? b16Bit : b8Bit);
    SetChannels(format->nChannels);
  }
  TMMCustomSoundComponent::SetFormat(format);
}

int32_t TMMCustomWaveIn::BufferSize() const { return TMMCustomSoundComponent::BufferSize(); }

void TMMCustomWaveIn::SetBufferSize(int32_t value) {
  value = std::max(value, kMinBufferSize);
  if (value == RequestedBufferSize()) return;
  if (DeviceOpened()) Error(LoadLibraryMessage(60));
  TMMCustomSoundComponent::SetBufferSize(value);
  // Existing blocks have the old size, so the pool is emptied.
  pool_->FreeAll();
}

void TMMCustomWaveIn::SetNumBuffers(int32_t value) {
  // Fewer than two buffers are ignored, and the count is capped at kMaxWaveInBuffers.
  if (value < 2) return;
  value = std::min(value, kMaxWaveInBuffers);
  if (value == num_buffers_) return;
  if (DeviceOpened()) Error(LoadLibraryMessage(60));
  num_buffers_ = value;
}

void TMMCustomWaveIn::SetDeviceID(TMMDeviceId value) {
  if (DeviceOpened()) {
    if (value != device_id_) Error(LoadLibraryMessage(60));
    return;
  }
  if (driver_.GetNumDevs) device_count_ = static_cast<int32_t>(driver_.GetNumDevs());
  // An id out of range becomes InvalidId, and Open refuses it.
  device_id_ = (value >= MapperId && value < device_count_) ? value : InvalidId;
  plat::WAVEINCAPSA caps;
  if (device_id_ != InvalidId && driver_.GetDevCaps &&
      driver_.GetDevCaps(static_cast<plat::UINT>(device_id_), &caps, sizeof caps) == plat::MMSYSERR_NOERROR)
    product_name_ = caps.szPname;
  else
    product_name_ = LoadLibraryMessage(160);
  // Only real devices have an identity; the mapper and invalid ids get none.
  identity_ = device_id_ >= 0 ? DeviceIdentity(device_id_) : std::string();
}

void TMMCustomWaveIn::SetChosenDevice(const TMMChosenDevice& device) {
  if (device.identity.empty()) {
    SetDeviceID(device.id);
    return;
  }
  if (DeviceOpened()) {
    if (device.identity != identity_) Error(LoadLibraryMessage(60));
    return;
  }
  if (driver_.GetNumDevs) device_count_ = static_cast<int32_t>(driver_.GetNumDevs());
  const TMMDeviceId found =
      FindChosenDevice(std::max(device.id, TMMDeviceId{0}), device.identity, device_count_,
                       [&](TMMDeviceId id) { return DeviceIdentity(id); });
  if (found != InvalidId) {
    SetDeviceID(found);
    // A device found by identity but reporting another one falls through, so the requested choice
    // is still kept.
    if (identity_ == device.identity) return;
  }
  // Not present now: it stays the choice, and Open says it is missing.
  device_id_ = device.id >= 0 && device.id < device_count_ ? device.id : InvalidId;
  identity_ = device.identity;
  product_name_ = device.name;
}

// The product name is read-only; it follows the chosen device.
void TMMCustomWaveIn::SetProductName(const std::string&) {}

void TMMCustomWaveIn::SetCallBackMode(TMMCBMode value) {
  if (value == callback_mode_) return;
  if (DeviceOpened()) Error(LoadLibraryMessage(60));
  // Outside Windows 95 the callback mode is refused with a message box and the old mode stays.
  if (value == cmCallback && !OSIsWin95()) {
    const std::string text =
        "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95";
    vcl::ShowMessageBox(text, "TMMWaveIn", vcl::MB_OK);
    return;
  }
  callback_mode_ = value;
}

TMMMode TMMCustomWaveIn::Mode() const {
  if (channels_ == 2) return mStereo;
  return channels_ > 2 ? mMultiChannel : mMono;
}

void TMMCustomWaveIn::SetMode(TMMMode value) {
  // mMultiChannel is ignored here; multichannel comes from setting Channels.
  if (value == mMono)
    SetChannels(1);
  else if (value == mStereo)
    SetChannels(2);
}

void TMMCustomWaveIn::SetChannels(int32_t value) {
  value = std::clamp(value, 1, kMaxChannels);
  if (value == channels_) return;
  if (DeviceOpened()) Error(LoadLibraryMessage(60));
  channels_ = value;
  RebuildFormat();
}

void TMMCustomWaveIn::SetBitLength(TMMBits value) {
  if (value == bit_length_) return;
  if (DeviceOpened()) Error(LoadLibraryMessage(60));
  bit_length_ = value;
  RebuildFormat();
}

void TMMCustomWaveIn::SetSampleRate(int32_t value) {
  value = std::clamp(value, kMinRate, kMaxRate);
  if (value == sample_rate_) return;
  if (DeviceOpened()) Error(LoadLibraryMessage(60));
  sample_rate_ = value;
  RebuildFormat();
}

void TMMCustomWaveIn::SetTimeFormat(TMMTimeFormats value) {
  if (value == time_format_) return;
  const plat::WAVEFORMATEX* format = GetFormat();
  const int64_t limit = byte_limit_.load();
  time_format_ = value;
  // The current byte limit is converted to the new unit: 44100 bytes at 88200 bytes per second
  // give (44100000 + 44100) / 88200, which is 500 ms.
  if (max_record_time_ >= 0 && format && format->nBlockAlign > 0 && limit != INT64_MAX) {
    // The same limit in the new unit.
    switch (value) {
      case tfMillisecond:
        max_record_time_ = Saturate((static_cast<__int128>(limit) * 1000 + format->nAvgBytesPerSec / 2) /
                                    std::max<plat::DWORD>(format->nAvgBytesPerSec, 1));
        break;
      case tfByte:
        max_record_time_ = limit;
        break;
      case tfSample:
        max_record_time_ = limit / format->nBlockAlign;
        break;
    }
  }
  // The byte limit is recomputed from the converted value.
  UpdateByteLimit();
}

void TMMCustomWaveIn::SetMaxRecordTime(int64_t value) {
  if (value == max_record_time_) return;
  max_record_time_ = value;
  UpdateByteLimit();
}

void TMMCustomWaveIn::SetPriority(vcl::TThreadPriority value) {
  if (value == priority_) return;
  priority_ = value;
  // Also applied to a running device thread.
  thread_.SetPriority(value);
}

// ---- TMMWaveIn ----

VCL_IMPLEMENT_CLASS(
    TMMWaveIn, DSPOutputProp(), DSPBufferSizeProp(),
    IntProp("NumBuffers", &TMMWaveIn::NumBuffers, &TMMWaveIn::SetNumBuffers).Default(10),
    IntProp("DeviceID", &TMMWaveIn::DeviceID, &TMMWaveIn::SetDeviceID).Default(0).Idents(DeviceIdIdents()),
    StrProp("ProductName", &TMMWaveIn::ProductName, &TMMWaveIn::SetProductName).Stored(false),
    EnumProp("CallBackMode", &TMMWaveIn::CallBackMode, &TMMWaveIn::SetCallBackMode,
             {"cmWindow", "cmCallback", "cmThread"})
        .Default(cmWindow),
    EnumProp("Mode", &TMMWaveIn::Mode, &TMMWaveIn::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(mMono),
    IntProp("Channels", &TMMWaveIn::Channels, &TMMWaveIn::SetChannels).Default(1),
    EnumProp("BitLength", &TMMWaveIn::BitLength, &TMMWaveIn::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(b8Bit),
    IntProp("SampleRate", &TMMWaveIn::SampleRate, &TMMWaveIn::SetSampleRate).Default(11025),
    EnumProp("TimeFormat", &TMMWaveIn::TimeFormat, &TMMWaveIn::SetTimeFormat,
             {"tfMillisecond", "tfByte", "tfSample"})
        .Default(tfByte),
    IntProp("MaxRecordTime", &TMMWaveIn::MaxRecordTime, &TMMWaveIn::SetMaxRecordTime).Default(-1),
    EnumProp("Priority", &TMMWaveIn::Priority, &TMMWaveIn::SetPriority,
             {"tpIdle", "tpLowest", "tpLower", "tpNormal", "tpHigher", "tpHighest", "tpTimeCritical"})
        .Default(vcl::tpHigher),
    DSPOnBufferReadyProp(), EventProp("OnError", &TMMWaveIn::OnError),
    EventProp("OnOpen", &TMMWaveIn::OnOpen), EventProp("OnStart", &TMMWaveIn::OnStart),
    EventProp("OnPause", &TMMWaveIn::OnPause), EventProp("OnRestart", &TMMWaveIn::OnRestart),
    EventProp("OnStop", &TMMWaveIn::OnStop), EventProp("OnClose", &TMMWaveIn::OnClose))

TMMWaveIn::TMMWaveIn(vcl::TComponent* owner) : TMMCustomWaveIn(owner) {
  BindDriver();
  // The driver table must be filled before DriverBound counts the devices.
  DriverBound();
}

void TMMWaveIn::BindDriver() {
  driver_.GetNumDevs = plat::waveInGetNumDevs;
  driver_.GetDevCaps = plat::waveInGetDevCapsA;
  driver_.GetErrorText = plat::waveInGetErrorTextA;
  driver_.Open = plat::waveInOpen;
  driver_.Close = plat::waveInClose;
  driver_.PrepareHeader = plat::waveInPrepareHeader;
  driver_.UnprepareHeader = plat::waveInUnprepareHeader;
  driver_.AddBuffer = plat::waveInAddBuffer;
  driver_.Start = plat::waveInStart;
  driver_.Stop = plat::waveInStop;
  driver_.Reset = plat::waveInReset;
  driver_.GetPosition = plat::waveInGetPosition;
  driver_.GetID = plat::waveInGetID;
}

std::string TMMWaveIn::DeviceIdentity(TMMDeviceId id) const { return GetWaveInDeviceIdentity(id); }

std::string GetWaveInDeviceIdentity(TMMDeviceId id) {
  // The mapper and invalid ids have no identity.
  return id < 0 ? std::string() : plat::wavedev::WaveInDeviceIdentity(static_cast<plat::UINT>(id));
}

std::string GetWaveInDeviceName(TMMDeviceId id) {
  // The mapper is allowed; ids past the driver's count give an empty name.
  if (id < MapperId || id >= static_cast<TMMDeviceId>(plat::waveInGetNumDevs())) return {};
  plat::WAVEINCAPSA caps;
  if (plat::waveInGetDevCapsA(static_cast<plat::UINT>(id), &caps, sizeof caps) != plat::MMSYSERR_NOERROR)
    return {};
  return caps.szPname;
}

}  // namespace engine
