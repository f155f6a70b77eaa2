/*
 * Plays audio through a wave-out driver reached through a shared table of driver functions. A
 * component opens a device, keeps a ring of prepared headers that it fills from its input through
 * BufferLoad, writes them to the driver and refills each one as its done notice comes back. Done
 * notices reach BufferDone by one of three routes, chosen by the callback mode: the utility
 * window, the driver's callback context itself, or a device thread. The counters queued_ and
 * in_flight_ and the flags stopping_, rewinding_ and stop_pending_ are shared across these
 * threads, with lock_ guarding most reads and writes; they let stop, pause and rewind work safely
 * against deliveries still under way. Calls run Open, then Start (which opens if needed), then
 * Pause, Restart, Rewind or Stop, and finally Close; Close stops first, and a stop that meets a
 * delivery under way is deferred until that delivery ends.
 */
#include "engine/MMWavOut.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/MMUtils.h"
#include "engine/MMWaveIO.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Cursor.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/UtilWindow.h"

namespace engine {

namespace {

// Each prefix heads the text of an error raised from the matching driver call, followed by the
// driver's own error text or a library message.
constexpr const char* kWaveOutOpenPrefix = "WaveOutOpen:\n\r";
constexpr const char* kWaveOutClosePrefix = "WaveOutClose:\n\r";
constexpr const char* kWritePrefix = "WaveOutWrite:\n\r";
constexpr const char* kPausePrefix = "WaveOutPause:\n\r";
constexpr const char* kRestartPrefix = "WaveOutRestart:\n\r";
constexpr const char* kResetPrefix = "WaveOutReset:\n\r";
constexpr const char* kStartPrefix = "WaveOutStart:\n\r";
constexpr const char* kPositionPrefix = "WaveOutGetPosition:\n\r";
constexpr const char* kThreadPrefix = "WaveOut:\n\r";

// Ids of library messages, looked up with LoadLibraryMessage for the errors raised below.
constexpr uint16_t kMsgPropertyWhileOpen = 60;
constexpr uint16_t kMsgInvalidDeviceId = 61;
constexpr uint16_t kMsgNoHeaderMemory = 64;
constexpr uint16_t kMsgCannotPlayFormat = 70;
constexpr uint16_t kMsgUnableToStart = 80;
constexpr uint16_t kMsgFillError = 81;
constexpr uint16_t kMsgUnknownError = 86;
constexpr uint16_t kMsgNoPlayThread = 88;
constexpr uint16_t kMsgInvalidFormat = 89;
constexpr uint16_t kMsgNoDevice = 161;
constexpr uint16_t kMsgUnableToOpen = 162;
constexpr uint16_t kMsgUnableToClose = 163;

// Size passed with every header to prepare, unprepare and write; it is the plain WAVEHDR size,
// though the headers in use are TMMWaveHdr blocks built on top of it.
constexpr plat::UINT kHeaderSize = sizeof(plat::WAVEHDR);
// Buffers larger than this in all are worth a wait cursor while the ring fills.
constexpr int64_t kHourGlassBytes = 100000;
// The driver marks a header done before its notice, so the flag is there at
// once; a short poll only covers a driver that is late with it.
constexpr int kDoneFlagPolls = 64;
// How long a stop waits for a delivery under way on another thread.
constexpr uint32_t kPlayStopWaitMs = 1000;
// lParam of the stop message when the device is to be closed as well.
constexpr plat::LPARAM kStopAndClose = 1;

}  // namespace

// ---- Driver table ----

const TWaveOutDriver& WaveOutDriver() {
  // Built once on first use and returned by reference; each component keeps it in driver_ and
  // makes every driver call through it.
  static const TWaveOutDriver driver{
      plat::waveOutGetNumDevs,      plat::waveOutGetDevCapsA,
      plat::waveOutGetErrorTextA,   plat::waveOutOpen,
      plat::waveOutClose,           plat::waveOutPrepareHeader,
      plat::waveOutUnprepareHeader, plat::waveOutWrite,
      plat::waveOutPause,           plat::waveOutRestart,
      plat::waveOutReset,           plat::waveOutGetPosition,
  };
  return driver;
}

// A negative id, such as the mapper or InvalidId, gets an empty identity, so such ids can never be
// found by identity.
std::string GetWaveOutDeviceIdentity(TMMDeviceId device_id) {
  return device_id < 0 ? std::string()
                       : plat::wavedev::WaveOutDeviceIdentity(static_cast<plat::UINT>(device_id));
}

// Valid ids run from MapperId up to the device count minus one; an id outside that range, or a
// failed caps query, gives an empty name. The name stops at the first NUL or at the end of the
// field, so it is never read past szPname.
std::string GetWaveOutDeviceName(TMMDeviceId device_id) {
  const TWaveOutDriver& d = WaveOutDriver();
  const auto count = static_cast<TMMDeviceId>(d.GetNumDevs());
  if (device_id < MapperId || device_id >= count) return std::string();
  plat::WAVEOUTCAPSA caps;
  if (d.GetDevCaps(static_cast<plat::UINT>(device_id), &caps, sizeof caps) != 0) return std::string();
  return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

size_t QuarantinedWaveOutDevices() { return QuarantinedWaveDevices(true); }

// ---- Device thread ----

VCL_IMPLEMENT_CLASS(TMMWaveOutThread)

TMMWaveOutThread::TMMWaveOutThread(TMMWaveOut* wave_out)
    : TMMWaveDeviceThread(wave_out, wave_out->priority_, plat::MM_WOM_DONE), wave_out_(wave_out) {}

// Only notices for the handle that is open now are served; a notice left over from a handle
// already closed is dropped.
void TMMWaveOutThread::Serve(const plat::MSG& msg) {
  if (msg.wParam == reinterpret_cast<plat::WPARAM>(wave_out_->handle_))
    wave_out_->ThreadDone(reinterpret_cast<plat::WAVEHDR*>(msg.lParam));
}

// A delivery that failed on the device thread asks the main thread to stop and close, and then
// reports the exception.
void TMMWaveOutThread::Failed() {
  wave_out_->DeliveryFailed();
  vcl::ReportException(wave_out_);
}

// Wakes anyone waiting on wake_ once the thread has emptied its queue, such as the Drain call in
// Rewind.
void TMMWaveOutThread::Drained() { wave_out_->Wake(); }

// ---- TMMWaveOut ----

VCL_IMPLEMENT_CLASS(
    TMMWaveOut, DSPInputProp(), DSPOutputProp(), DSPBufferSizeProp(),
    IntProp("NumBuffers", &TMMWaveOut::NumBuffers, &TMMWaveOut::SetNumBuffers).Default(10),
    IntProp("DeviceID", &TMMWaveOut::DeviceID, &TMMWaveOut::SetDeviceID).Default(0).Idents(DeviceIdIdents()),
    StrProp("ProductName", &TMMWaveOut::ProductName, &TMMWaveOut::SetProductName).Stored(false),
    EnumProp("CallBackMode", &TMMWaveOut::CallBackMode, &TMMWaveOut::SetCallBackMode,
             {"cmWindow", "cmCallback", "cmThread"})
        .Default(cmWindow),
    EnumProp("TimeFormat", &TMMWaveOut::TimeFormat, &TMMWaveOut::SetTimeFormat,
             {"tfMillisecond", "tfByte", "tfSample"})
        .Default(tfByte),
    BoolProp("Looping", &TMMWaveOut::Looping, &TMMWaveOut::SetLooping).Default(false),
    IntProp("LoopCount", &TMMWaveOut::LoopCount, &TMMWaveOut::SetLoopCount).Default(0),
    BoolProp("ShowHourGlass", &TMMWaveOut::ShowHourGlass, &TMMWaveOut::SetShowHourGlass).Default(true),
    BoolProp("Mapped", &TMMWaveOut::Mapped, &TMMWaveOut::SetMapped).Default(false),
    EnumProp("Priority", &TMMWaveOut::Priority, &TMMWaveOut::SetPriority,
             {"tpIdle", "tpLowest", "tpLower", "tpNormal", "tpHigher", "tpHighest", "tpTimeCritical"})
        .Default(vcl::tpHigher),
    DSPOnBufferLoadProp(), DSPOnBufferReadyProp(), EventProp("OnBufferFilled", &TMMWaveOut::OnBufferFilled),
    EventProp("OnLooping", &TMMWaveOut::OnLooping), EventProp("OnError", &TMMWaveOut::OnError),
    EventProp("OnOpen", &TMMWaveOut::OnOpen), EventProp("OnStart", &TMMWaveOut::OnStart),
    EventProp("OnPause", &TMMWaveOut::OnPause), EventProp("OnRestart", &TMMWaveOut::OnRestart),
    EventProp("OnStop", &TMMWaveOut::OnStop), EventProp("OnClose", &TMMWaveOut::OnClose))

TMMWaveOut::TMMWaveOut(vcl::TComponent* owner)
    : TMMCustomWaveOutComponent(owner), driver_(WaveOutDriver()), pool_(std::make_unique<TMMAllocator>()) {
  // The device count is read once here; SetDeviceID then sets device_id_, product_name_ and
  // identity_ for device 0.
  num_devs_ = static_cast<int32_t>(driver_.GetNumDevs());
  device_id_ = InvalidId;  // so the write below takes effect
  SetDeviceID(0);
  // Auto-reset event, created unsignalled. Wake sets it on every notice and at the end of every
  // delivery, and the waits below sleep on it between checks of their condition.
  wake_ = plat::CreateEventA(nullptr, plat::FALSE, plat::FALSE, nullptr);
}

// destroying_ keeps Close and CompleteStop from firing OnClose and OnStop during teardown. The
// device is closed before the window is freed and before the pool goes, because headers live in
// pool blocks.
TMMWaveOut::~TMMWaveOut() {
  destroying_ = true;
  if (handle_ || Is(kOpened)) Close();
  if (window_) vcl::DeallocateUtilityWindow(window_);
  window_ = nullptr;
  pool_.reset();
  plat::CloseHandle(wake_);
}

std::string TMMWaveOut::DeviceName(TMMDeviceId id) const { return GetWaveOutDeviceName(id); }

// Every error path goes through here, so OnError always fires before the exception is thrown.
void TMMWaveOut::Error(const std::string& msg) {
  FireError();
  throw EMMWaveOutError(msg);
}

// Fires OnError but swallows the exception, for close paths that must carry on after a failure.
void TMMWaveOut::ReportError(const std::string& msg) {
  try {
    Error(msg);
  } catch (const EMMWaveOutError&) {
  }
}

// Stores the driver result in last_result_ and raises with the driver's text, or with the
// unknown-error message when the lookup fails or gives empty text.
void TMMWaveOut::DriverError(const char* prefix, plat::MMRESULT result) {
  last_result_ = result;
  char text[plat::MAXERRORLENGTH] = {};
  std::string message;
  if (driver_.GetErrorText(result, text, sizeof text) == 0 && text[0] != '\0')
    message = text;
  else
    message = LoadLibraryMessage(kMsgUnknownError);
  Error(prefix + message);
  std::terminate();  // Error always raises
}

// Asks the driver, with WAVE_FORMAT_QUERY and without opening a device, whether it can play the
// format. An id out of range or a null format answers false without any driver call.
bool TMMWaveOut::QueryFormat(TMMDeviceId device_id, const plat::WAVEFORMATEX* format) const {
  if (device_id < MapperId || device_id >= num_devs_ || !format) return false;
  return driver_.Open(nullptr, static_cast<plat::UINT>(device_id), format, 0, 0, plat::WAVE_FORMAT_QUERY) ==
         0;
}

// ---- Properties ----

void TMMWaveOut::SetNumBuffers(int32_t value) {
  // Clamped down to kMaxWaveOutBuffers. Values under 2 are ignored without error, so writing 1
  // leaves the count as it was; a real change while open raises.
  value = std::min(value, kMaxWaveOutBuffers);
  if (value < 2 || value == num_buffers_) return;
  if (Is(kOpened)) Error(LoadLibraryMessage(kMsgPropertyWhileOpen));
  num_buffers_ = value;
}

void TMMWaveOut::SetDeviceID(TMMDeviceId value) {
  // The count is refreshed only while closed, so an open device's id is checked against the table
  // it was opened with. An id out of range becomes InvalidId rather than raising, and Open rejects
  // it later.
  if (driver_.GetNumDevs && !Is(kOpened)) num_devs_ = static_cast<int32_t>(driver_.GetNumDevs());
  if (value < MapperId || value >= num_devs_) value = InvalidId;
  if (Is(kOpened)) {
    // While open, only the current id may be written: open on 2, writing 2 returns quietly, while
    // writing 3 raises.
    if (value != device_id_) Error(LoadLibraryMessage(kMsgPropertyWhileOpen));
    return;
  }
  // Written again, the same id may stand for another device: the table moved.
  device_id_ = value;
  product_name_ = DeviceName(value);
  if (product_name_.empty()) product_name_ = LoadLibraryMessage(kMsgNoDevice);
  identity_ = GetWaveOutDeviceIdentity(value);
}

// A choice with no identity falls back to plain selection by id.
void TMMWaveOut::SetChosenDevice(const TMMChosenDevice& device) {
  if (device.identity.empty()) {
    SetDeviceID(device.id);
    return;
  }
  if (Is(kOpened)) {
    if (device.identity != identity_) Error(LoadLibraryMessage(kMsgPropertyWhileOpen));
    return;
  }
  if (driver_.GetNumDevs) num_devs_ = static_cast<int32_t>(driver_.GetNumDevs());
  // The remembered id, raised to at least 0, is passed along with the identity; InvalidId comes
  // back when no device in the table has that identity.
  const TMMDeviceId found = FindChosenDevice(std::max(device.id, TMMDeviceId{0}), device.identity, num_devs_,
                                             GetWaveOutDeviceIdentity);
  if (found != InvalidId) {
    SetDeviceID(found);
    // SetDeviceID recomputes identity_ from the id it was given; only a match settles the choice,
    // otherwise the code falls through and keeps the identity that was asked for.
    if (identity_ == device.identity) return;
  }
  // Not present now: it stays the choice, and Open says it is missing.
  device_id_ = device.id >= 0 && device.id < num_devs_ ? device.id : InvalidId;
  identity_ = device.identity;
  product_name_ = device.name;
}

void TMMWaveOut::SetCallBackMode(TMMCBMode value) {
  if (value == callback_mode_) return;
  if (Is(kOpened)) Error(LoadLibraryMessage(kMsgPropertyWhileOpen));
  // Callback mode is refused, with a message box and no change to the setting, unless OSIsWin95
  // holds.
  if (value == cmCallback && !OSIsWin95()) {
    vcl::ShowMessageBox(
        "\"CallBacks\" are called at interrupt time !\n\rThis is currently only supported under Windows 95",
        "TMMWaveOut", vcl::MB_OK);
    return;
  }
  callback_mode_ = value;
}

void TMMWaveOut::SetBufferSize(int32_t value) {
  // Sizes below kMinWaveOutBufferSize are raised to it; the new value is compared with the
  // requested size, not the effective BufferSize.
  value = std::max(value, kMinWaveOutBufferSize);
  if (value == RequestedBufferSize()) return;
  if (Is(kOpened)) Error(LoadLibraryMessage(kMsgPropertyWhileOpen));
  inherited::SetBufferSize(value);
  // Blocks of the old size would only be lent whole for the new one.
  pool_->FreeAll();
}

void TMMWaveOut::SetFormat(const plat::WAVEFORMATEX* format) {
  // The device was opened for the old format, so it is closed first; Close returns at once when
  // the device is not open.
  Close();
  inherited::SetFormat(format);
}

void TMMWaveOut::SetTimeFormat(TMMTimeFormats value) { time_format_ = value; }

void TMMWaveOut::SetLooping(bool value) {
  if (value == looping_) return;
  looping_ = value;
  // Switching looping on or off restarts the loop counter from loop_count_.
  loop_counter_ = loop_count_;
}

void TMMWaveOut::SetLoopCount(uint16_t value) {
  if (value == loop_count_) return;
  loop_count_ = value;
  loop_counter_ = loop_count_;
}

void TMMWaveOut::SetPriority(vcl::TThreadPriority value) {
  if (value == priority_) return;
  priority_ = value;
  // Passed on to the device thread, which may already be running.
  thread_.SetPriority(value);
}

// ---- Waits ----

void TMMWaveOut::Wake() {
  if (wake_) plat::SetEvent(wake_);
}

bool TMMWaveOut::MainThreadPumps() const {
  // True when the caller is the thread that created the utility window and notices come through
  // that window; a wait on that thread must pump messages, or no notice could ever arrive.
  return (callback_mode_ == cmWindow || WindowIsCallback()) && plat::GetCurrentThreadId() == window_thread_;
}

// Callers take the result to mean whether done held before span_ms ran out.
bool TMMWaveOut::WaitFor(const std::function<bool()>& done, uint32_t span_ms, bool pump) {
  return WaitServingMessages(done, span_ms, wake_, pump);
}

// ---- Position ----

int64_t TMMWaveOut::DevicePosition() {
  // A closed device, or one with no handle, reports position 0 without calling the driver.
  if (!handle_ || !Is(kOpened)) return 0;
  plat::MMTIME time;
  // Samples are asked for, but the driver may answer in bytes; wType is checked afterwards.
  time.wType = plat::TIME_SAMPLES;
  Check(kPositionPrefix, driver_.GetPosition(handle_, &time, sizeof time));
  const bool in_bytes = time.wType == plat::TIME_BYTES;
  const uint32_t raw = in_bytes ? time.u.cb : time.u.sample;
  // The driver's counter is 32 bits; a jump far backwards is a turn of it.
  if (raw_last_ >= raw && raw_last_ - raw >= 65535) ++raw_wraps_;
  raw_last_ = raw;
  const int64_t total = (raw_wraps_ << 32) + raw;
  const plat::WAVEFORMATEX* f = GetFormat();
  if (!in_bytes) return total;
  // Bytes are turned into samples by nBlockAlign: for 16-bit stereo (block align 4), 40000 bytes
  // give 10000 samples. A missing format or a zero block align gives 0.
  return f && f->nBlockAlign > 0 ? total / f->nBlockAlign : 0;
}

int64_t TMMWaveOut::GetPosition() {
  const plat::WAVEFORMATEX* f = GetFormat();
  // A closed device, a missing format or a close waiting on a pending stop all read as position 0.
  if (!Is(kOpened) || !f || close_pending_) return 0;
  int64_t samples;
  {
    std::lock_guard guard(lock_);
    // position_offset_ keeps what was played before a slave pause reset the driver. loop_base_ is
    // moved to the device position at each loop point, so the reported position starts again from
    // 0 on every loop.
    samples = position_offset_ + DevicePosition() - loop_base_;
  }
  // The default case covers tfSample, which is returned as samples unchanged.
  switch (time_format_) {
    case tfByte:
      return WaveSamplesToBytes64(f, samples);
    case tfMillisecond:
      return WaveSamplesToTime64(f, samples);
    default:
      return samples;
  }
}

// ---- Open and close ----

void TMMWaveOut::FollowDeviceTable() {
  // The table is re-read only while closed; the mapper needs no search.
  if (!driver_.GetNumDevs || Is(kOpened)) return;
  num_devs_ = static_cast<int32_t>(driver_.GetNumDevs());
  if (device_id_ == MapperId) return;
  // A device with an identity is found by it, so one of the same name in
  // its place is not taken for it; others by their names.
  if (identity_.empty() && (device_id_ < 0 || product_name_ == LoadLibraryMessage(kMsgNoDevice))) return;
  const TMMDeviceId found = identity_.empty()
                                ? FindChosenDevice(device_id_, product_name_, num_devs_,
                                                   [&](TMMDeviceId id) { return DeviceName(id); })
                                : FindChosenDevice(std::max(device_id_, TMMDeviceId{0}), identity_, num_devs_,
                                                   GetWaveOutDeviceIdentity);
  if (found == InvalidId)
    Error(std::string(kWaveOutOpenPrefix) + "The device \"" + product_name_ + "\" is not present.");
  device_id_ = found;
  // The name is refreshed only when the device was found by identity, since a search by name
  // already matched the stored name.
  if (!identity_.empty())
    if (std::string name = DeviceName(found); !name.empty()) product_name_ = name;
}

void TMMWaveOut::Open() {
  try {
    FollowDeviceTable();
    if (num_devs_ <= 0) Error(LoadLibraryMessage(kMsgNoDevice));
    if (device_id_ == InvalidId) Error(LoadLibraryMessage(kMsgInvalidDeviceId));
    if (!GetFormat()) Error(kWaveOutOpenPrefix + LoadLibraryMessage(kMsgInvalidFormat));
    // If Close is deferred behind a pending stop, the device stays open and closing_ stays set, so
    // the block below is skipped and this call does nothing more.
    if (Is(kOpened)) Close();
    if (!Is(kOpened) && !closing_) {
      SweepWaveQuarantine();
      stopping_ = false;
      closing_ = false;
      rewinding_ = false;
      stop_posted_ = false;
      stop_pending_ = false;
      if (!QueryFormat(device_id_, GetFormat()))
        Error(kWaveOutOpenPrefix + LoadLibraryMessage(kMsgCannotPlayFormat));
      // The window is created once, by the thread of the first Open, and kept until destruction;
      // window_thread_ records that thread for MainThreadPumps.
      if (!window_) {
        window_thread_ = plat::GetCurrentThreadId();
        window_ = vcl::AllocateUtilityWindow(
            [this](plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
              return WindowProc(hwnd, message, wparam, lparam);
            });
      }
      handle_ = nullptr;
      close_pending_ = false;
      TMMCustomSoundComponent::Opened();
      if (callback_mode_ == cmThread) StartThread();

      // With a callback function the driver calls DriverCallback directly; otherwise it posts its
      // notices to the utility window.
      callback_function_ = OSIsWin9x() || OSIsNT4OrLater();
      // The driver is given link_'s instance value rather than this; DriverCallback passes it to
      // TLink::Reach to find the component, and both Close and Abandon unlink it.
      link_ = std::make_unique<TLink>(this);
      plat::DWORD flags = callback_function_ ? plat::CALLBACK_FUNCTION : plat::CALLBACK_WINDOW;
      // WAVE_MAPPED is added only for a real device id, never for the mapper.
      if (mapped_ && device_id_ >= 0) flags |= plat::WAVE_MAPPED;
      const auto callback = callback_function_
                                ? reinterpret_cast<plat::DWORD_PTR>(&TMMWaveOut::DriverCallback)
                                : reinterpret_cast<plat::DWORD_PTR>(window_);
      plat::HWAVEOUT handle = nullptr;
      Check(kWaveOutOpenPrefix, driver_.Open(&handle, static_cast<plat::UINT>(device_id_), GetFormat(),
                                             callback, link_->Instance(), flags));
      handle_ = handle;
      // kOpened is set only by the driver's open notice, through DriverNotice or WindowProc, so
      // this waits up to 5 s for it, pumping messages when notices come through the window.
      if (!WaitFor([this] { return Is(kOpened); }, 5000, WindowIsCallback()))
        Error(kWaveOutOpenPrefix + LoadLibraryMessage(kMsgUnableToOpen));
      if (OnOpen) OnOpen(this);
    }
  } catch (...) {
    // state_ is forced to kOpened so that Close does its full cleanup even when no open notice
    // came; it is then cleared and the exception passes on to the caller.
    FireError();
    state_ = kOpened;
    Close();
    state_ = 0;
    throw;
  }
}

void TMMWaveOut::Close() {
  if (!Is(kOpened)) return;
  // A second Close while one is under way returns at once, unless the first was deferred behind a
  // pending stop; in that case this call carries the close out.
  if (closing_ && !close_pending_) return;
  closing_ = true;
  if (Is(kStarted) || Is(kPaused)) {
    try {
      Stop();
    } catch (...) {
      // Reported through OnError; the driver is closed (or let go) below all the same.
    }
    // A stop that failed to drain has closed the device already.
    if (!Is(kOpened)) return;
  }
  // A stop deferred behind a delivery finishes later in CompleteStop, which calls Close again
  // because close_pending_ is set.
  if (stop_pending_) {
    close_pending_ = true;
    return;
  }
  CloseDriver();
}

void TMMWaveOut::CloseDriver() {
  if (handle_) {
    // Headers the driver still holds cannot be unprepared, so the handle is handed to quarantine
    // instead of being closed here.
    if (!headers_.empty() && !ReleaseHeaders()) {
      ReportError(kWaveOutClosePrefix + LoadLibraryMessage(kMsgUnableToClose));
      Abandon();
    } else {
      const plat::MMRESULT r = driver_.Close(handle_);
      if (r != 0) {
        char text[plat::MAXERRORLENGTH] = {};
        driver_.GetErrorText(r, text, sizeof text);
        ReportError(kWaveOutClosePrefix +
                    (text[0] ? std::string(text) : LoadLibraryMessage(kMsgUnknownError)));
        Abandon();
      } else if (!WaitFor([this] { return !Is(kOpened); }, 5000, WindowIsCallback())) {
        ReportError(kWaveOutClosePrefix + LoadLibraryMessage(kMsgUnableToClose));
      }
    }
  }
  // State, wrap count, thread and link are cleared whether or not the driver closed cleanly.
  state_ = 0;
  {
    std::lock_guard guard(lock_);
    ClearWrap();
  }
  try {
    TMMCustomSoundComponent::Closed();
  } catch (...) {
    vcl::ReportException(this);
  }
  thread_.End();
  if (link_) link_->Unlink();
  link_.reset();
  handle_ = nullptr;
  closing_ = false;
  close_pending_ = false;
  stop_pending_ = false;
  // OnClose is skipped during destruction, and its exceptions are only reported so that the close
  // itself completes.
  if (!destroying_ && OnClose) {
    try {
      OnClose(this);
    } catch (...) {
      vcl::ReportException(this);
    }
  }
}

// Hands the open handle, its pool and its link to quarantine, whose release later resets and
// closes the handle and also counts an already invalid handle as released. The component gets a
// fresh pool and forgets its headers, so nothing it uses afterwards points into blocks the driver
// may still read.
void TMMWaveOut::Abandon() {
  if (link_) link_->Unlink();
  TWaveQuarantined q;
  q.device = this;
  q.output = true;
  q.buffers = static_cast<int>(headers_.size());
  q.release = [handle = handle_, reset = driver_.Reset, close = driver_.Close] {
    reset(handle);
    const plat::MMRESULT r = close(handle);
    return r == plat::MMSYSERR_NOERROR || r == plat::MMSYSERR_INVALHANDLE;
  };
  q.pool = std::move(pool_);
  q.link = std::move(link_);
  QuarantineWaveBuffers(std::move(q));
  pool_ = std::make_unique<TMMAllocator>();
  headers_.clear();
  ring_count_ = 0;
  handle_ = nullptr;
  std::lock_guard guard(lock_);
  queued_ = 0;
}

// ---- Device thread ----

void TMMWaveOut::StartThread() {
  // Failing to start the thread raises, and the caller, Open, then closes again.
  if (!thread_.Start([this] { return new TMMWaveOutThread(this); }))
    Error(kThreadPrefix + LoadLibraryMessage(kMsgNoPlayThread));
}

// ---- Start and the ring ----

TMMWaveHdr* TMMWaveOut::Header(size_t index) {
  // Headers are created lazily in index order, so an index equal to the current size appends one.
  // Each block is sized for the current BufferSize, which is why SetBufferSize frees the pool; a
  // header stays prepared across refills until ReleaseHeaders.
  if (index < headers_.size()) return headers_[index];
  const auto size = static_cast<uint32_t>(BufferSize());
  void* block = pool_->GetBlock(plat::GPTR, WaveHdrBlockSize(size));
  if (!block) Error(LoadLibraryMessage(kMsgNoHeaderMemory));
  TMMWaveHdr* h = InitWaveHdr(block, size);
  headers_.push_back(h);
  Check(kWritePrefix, driver_.PrepareHeader(handle_, h, kHeaderSize));
  return h;
}

// Example: with 10 buffers and a source that runs dry after its third buffer, this writes 3
// headers and returns 3, and the ring then holds only those 3.
int32_t TMMWaveOut::FillRing() {
  more_buffers_ = true;
  int32_t written = 0;
  for (int32_t i = 0; i < num_buffers_ && more_buffers_; ++i) {
    TMMWaveHdr* h = Header(static_cast<size_t>(i));
    if (!Pull(h)) break;
    Write(h);
    ++written;
  }
  return written;
}

void TMMWaveOut::Start() {
  plat::HCURSOR old_cursor = nullptr;
  bool cursor_set = false;
  // The wait cursor is put back both on success and on the error path.
  auto restore_cursor = [&] {
    if (cursor_set) plat::SetCursor(old_cursor);
    cursor_set = false;
  };
  try {
    if (!Is(kOpened)) Open();
    if (Is(kOpened) && !Is(kStarted)) {
      {
        std::lock_guard guard(lock_);
        position_offset_ = 0;
        ClearWrap();
        loop_base_ = 0;
        queued_ = 0;
      }
      deliveries_.Clear();
      in_flight_ = 0;
      ring_index_ = 0;
      stop_pending_ = false;
      close_pending_ = false;
      stopping_ = false;
      rewinding_ = false;
      stop_posted_ = false;
      ring_dropped_ = false;
      loop_counter_ = loop_count_;
      // Example: 10 buffers of 16384 bytes make 163840 bytes, which is more than 100000, so the
      // wait cursor is shown.
      if (show_hourglass_ && static_cast<int64_t>(BufferSize()) * num_buffers_ > kHourGlassBytes) {
        old_cursor = plat::SetCursor(plat::LoadCursorA(nullptr, plat::IDC_WAIT));
        cursor_set = true;
      }
      // The driver is paused before filling so the whole ring is queued and plays from the Restart
      // below. A Start made while kPaused is set stays paused.
      Check(kPausePrefix, driver_.Pause(handle_));
      TMMCustomSoundComponent::Started();
      ring_count_ = FillRing();
      // BufferDone ignores notices until kStarted is set, which happens only after the ring is
      // filled.
      AddState(kStarted);
      restore_cursor();
      // A source with nothing to give undoes Started and raises.
      if (ring_count_ == 0) {
        TMMCustomSoundComponent::Stopped();
        Error(kStartPrefix + LoadLibraryMessage(kMsgUnableToStart));
      }
      if (!Is(kPaused)) Check(kRestartPrefix, driver_.Restart(handle_));
      if (OnStart) OnStart(this);
    }
  } catch (...) {
    restore_cursor();
    FireError();
    // kStarted is added so that Close goes through Stop, which resets the driver and releases any
    // headers already written.
    AddState(kStarted);
    Close();
    state_ = 0;
    throw;
  }
}

// Returns whether the header holds data. An empty buffer also ends the source, and the cast to
// int32_t means a count with its top bit set counts as empty.
bool TMMWaveOut::Pull(TMMWaveHdr* header) {
  more_buffers_ = false;
  BufferLoad(header, more_buffers_);
  if (static_cast<int32_t>(header->dwBytesRecorded) <= 0) more_buffers_ = false;
  return header->dwBytesRecorded > 0;
}

// Offers the input the whole block, then trims dwBufferLength to what it gave, so the driver plays
// only filled bytes. Looping travels in the header: the input sees LoopCount and LoopsLeft and may
// change LoopsLeft, which is carried back into loop_counter_, or set LoopMark, which BufferDone
// acts on.
void TMMWaveOut::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  auto* h = static_cast<TMMWaveHdr*>(lpwh);
  const auto size = static_cast<plat::DWORD>(BufferSize());
  h->dwBufferLength = size;
  h->dwBytesRecorded = 0;
  h->Looping = looping_ ? -1 : 0;
  h->LoopMark = 0;
  if (looping_) {
    h->LoopCount = loop_count_;
    h->LoopsLeft = loop_counter_;
  }
  inherited::BufferLoad(h, more_buffers);
  // The driver plays dwBufferLength bytes: never more than the block holds.
  if (h->dwBytesRecorded > size) h->dwBytesRecorded = size;
  h->dwBufferLength = h->dwBytesRecorded;
  if (looping_) loop_counter_ = h->LoopsLeft;
}

void TMMWaveOut::Write(TMMWaveHdr* header) {
  // The OnBufferFilled event runs before the lock is taken.
  if (OnBufferFilled) OnBufferFilled(this, header);
  plat::MMRESULT r;
  {
    // Under the lock a stop sets stopping_ with before it resets the driver:
    // a header written after the reset would stay queued with the driver.
    std::lock_guard guard(lock_);
    if (stopping_) return;
    // WHDR_DONE is cleared so that the poll in BufferDone waits for this write to complete, not
    // the previous one.
    header->dwFlags = (header->dwFlags & ~plat::WHDR_DONE) | plat::WHDR_PREPARED;
    // The filled length is saved here and restored after the write and again at delivery, so
    // dwBytesRecorded shows it afterwards.
    header->SavedBytes = static_cast<int32_t>(header->dwBytesRecorded);
    // Counted before the driver has it, so its done notice never finds the count short.
    ++queued_;
    ++in_flight_;
    r = driver_.Write(handle_, header, kHeaderSize);
    if (r != 0) {
      --queued_;
      --in_flight_;
    }
  }
  // Raised only after the lock is released, since DriverError fires OnError and throws.
  if (r != 0) DriverError(kWritePrefix, r);
  header->dwBytesRecorded = static_cast<plat::DWORD>(header->SavedBytes);
}

// ---- Notices and deliveries ----

void TMMWaveOut::DriverCallback(plat::HWAVEOUT, plat::UINT message, plat::DWORD_PTR instance,
                                plat::DWORD_PTR param1, plat::DWORD_PTR) {
  // Runs in the driver's callback context and reaches the component only through its link.
  TLink::Reach(instance, [&](TMMWaveOut& device) {
    device.DriverNotice(message, reinterpret_cast<plat::WAVEHDR*>(param1));
  });
}

// Every done notice lowers queued_ exactly once, whatever route it takes. During a rewind or a
// stop, notices are only counted, and rewinding_ clears when the count reaches 0; the result says
// whether the notice should be delivered.
bool TMMWaveOut::CountDone() {
  std::lock_guard guard(lock_);
  --queued_;
  if (rewinding_) {
    if (queued_ <= 0) rewinding_ = false;
    Wake();
    return false;
  }
  Wake();
  return true;
}

void TMMWaveOut::DriverNotice(plat::UINT message, plat::WAVEHDR* header) {
  switch (message) {
    case plat::WOM_OPEN:
      state_ = kOpened;
      Wake();
      return;
    case plat::WOM_CLOSE:
      state_ = 0;
      Wake();
      return;
    case plat::WOM_DONE:
      break;
    default:
      return;
  }
  // The notice is counted even while stopping, so CompleteStop's wait for queued_ to reach 0 can
  // end.
  if (!CountDone() || stopping_) return;
  switch (callback_mode_) {
    case cmWindow:
      // In window mode the notice is posted, so BufferDone runs on the window thread.
      plat::PostMessageA(window_, plat::MM_WOM_DONE, reinterpret_cast<plat::WPARAM>(handle_),
                         reinterpret_cast<plat::LPARAM>(header));
      break;
    case cmCallback:
      try {
        // BufferDone runs right in the driver's callback. A failure becomes a stop-and-close
        // request posted to the window.
        BufferDone();
      } catch (...) {
        DeliveryFailed();
        vcl::ReportException(this);
      }
      break;
    case cmThread:
      // With no thread running, the notice is counted but never delivered.
      if (const plat::DWORD thread = thread_.ThreadID())
        plat::PostThreadMessageA(thread, plat::MM_WOM_DONE, reinterpret_cast<plat::WPARAM>(handle_),
                                 reinterpret_cast<plat::LPARAM>(header));
      break;
  }
}

void TMMWaveOut::ThreadDone(plat::WAVEHDR*) {
  if (!stopping_) BufferDone();
}

void TMMWaveOut::DeliveryFailed() {
  // Stopping waits for the driver's notices, which this thread may be the one
  // to deliver; the main thread does it.
  stop_posted_ = true;
  // stop_posted_ being set keeps EndOfDelivery from posting a second stop.
  if (window_)
    plat::PostMessageA(window_, MM_WOM_STOP, reinterpret_cast<plat::WPARAM>(handle_), kStopAndClose);
}

plat::LRESULT TMMWaveOut::WindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                     plat::LPARAM lparam) {
  // Messages carrying another handle, or arriving when there is no handle, get default handling.
  if (!handle_ || wparam != reinterpret_cast<plat::WPARAM>(handle_))
    return plat::DefWindowProcA(hwnd, message, wparam, lparam);
  try {
    switch (message) {
      case plat::MM_WOM_OPEN:
        state_ = kOpened;
        return 0;
      case plat::MM_WOM_CLOSE:
        state_ = 0;
        return 0;
      case plat::MM_WOM_DONE:
        // When the window is the driver's callback, done notices arrive here uncounted and are
        // counted now; with a callback function, DriverNotice counted them before posting.
        if (WindowIsCallback() && !CountDone()) return 0;
        if (!stopping_) BufferDone();
        return 0;
      case MM_WOM_STOP:
        // lParam is 0 when EndOfDelivery posts the stop, and kStopAndClose when DeliveryFailed
        // posts it.
        Stop();
        if (lparam == kStopAndClose) Close();
        return 0;
      default:
        return plat::DefWindowProcA(hwnd, message, wparam, lparam);
    }
  } catch (...) {
    FireError();
    Close();
    vcl::ReportException(this);
  }
  return 0;
}

void TMMWaveOut::BufferDone() {
  {
    // Under the lock a stop sets stopping_ with: once a stop has looked for
    // deliveries under way, no new one begins.
    std::lock_guard guard(lock_);
    if (!Is(kStarted) || rewinding_ || stopping_) return;
    // Registering the delivery under the same lock as the checks lets Stop see that it is busy and
    // wait for it.
    deliveries_.Enter();
  }
  --in_flight_;
  std::exception_ptr failure;
  try {
    // Notices arrive in write order, so the ring index picks the buffer, not the header the notice
    // named: with ring_count_ at 4 the index runs 0, 1, 2, 3, 0.
    TMMWaveHdr* h = headers_[static_cast<size_t>(ring_index_)];
    ring_index_ = (ring_index_ + 1) % ring_count_;
    h->dwBytesRecorded = static_cast<plat::DWORD>(h->SavedBytes);
    // The next header is linked and its length restored, so BufferReady can see what follows.
    TMMWaveHdr* next = headers_[static_cast<size_t>(ring_index_)];
    h->NextHeader = next;
    next->dwBytesRecorded = static_cast<plat::DWORD>(next->SavedBytes);
    TMMDSPComponent::BufferReady(h);
    {
      std::lock_guard guard(lock_);
      // Reading the position here keeps the wrap count current between calls to GetPosition.
      DevicePosition();
    }
    // A loop point counts even in the last buffers, after the source has run dry.
    if (looping_ && h->LoopMark != 0 && !stop_pending_) {
      {
        std::lock_guard guard(lock_);
        loop_base_ = position_offset_ + DevicePosition();
        h->LoopMark = 0;
      }
      TMMCustomSoundComponent::Looped();
      if (OnLooping) OnLooping(this);
    }
    // Once a stop has begun, from here or from another thread, nothing more is pulled.
    if (more_buffers_ && !stopping_) {
      // A header the driver has not marked done may still be read by it:
      // refilling it would corrupt what is being played.
      for (int i = 0; i < kDoneFlagPolls && !(h->dwFlags & plat::WHDR_DONE); ++i) plat::Sleep(0);
      if (!(h->dwFlags & plat::WHDR_DONE)) Error(LoadLibraryMessage(kMsgFillError));
      if (!Pull(h) && !stop_pending_) Error(LoadLibraryMessage(kMsgFillError));
      // A refilled header is written only when there is data and no stop is pending.
      if (!stop_pending_ && h->dwBytesRecorded > 0) Write(h);
    }
  } catch (...) {
    // The failure is held so that EndOfDelivery still runs before it is rethrown.
    failure = std::current_exception();
    FireError();
  }
  try {
    EndOfDelivery();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

void TMMWaveOut::EndOfDelivery() {
  {
    std::lock_guard guard(lock_);
    // Leave reports whether this was the last delivery under way.
    const bool last = deliveries_.Leave();
    Wake();  // a stop on another thread waits for this
    if (!last) return;
    // Buffers written and not yet delivered keep playing going, even when the
    // driver has already counted them back.
    if (!stop_pending_ && in_flight_ > 0) return;
    // A stop on another thread completes itself once this delivery is over.
    if (!stop_pending_ && stopping_) return;
    // The exchange lets only one stop request be posted, whether it comes from here or from
    // DeliveryFailed.
    if (stop_posted_.exchange(true)) return;
    stopping_ = true;
  }
  // The driver is paused at once, but the stop itself is posted to the window thread, because Stop
  // waits on driver notices; the pause result is checked only after posting, so the stop is
  // requested even if the pause failed.
  const plat::MMRESULT r = driver_.Pause(handle_);
  plat::PostMessageA(window_, MM_WOM_STOP, reinterpret_cast<plat::WPARAM>(handle_), 0);
  Check(kPausePrefix, r);
}

// ---- Stop, pause, restart, rewind ----

void TMMWaveOut::Stop() {
  if (!Is(kStarted) && !Is(kPaused)) return;
  try {
    {
      std::lock_guard guard(lock_);
      // Both flags are set together: Write refuses new headers, and notices after the reset are
      // only counted.
      stopping_ = true;
      rewinding_ = true;
      ClearWrap();
    }
    // The reset hands every queued buffer back to the component as done.
    const plat::MMRESULT r = driver_.Reset(handle_);
    if (r != 0) DriverError(kResetPrefix, r);
    // A delivery under way on another thread ends first; only one that
    // asks for the stop itself defers it, and so does one that does not end
    // in time (its end then completes the stop).
    if (!deliveries_.Inside() && deliveries_.Busy()) {
      deliveries_.WaitForEnd(kPlayStopWaitMs, wake_, MainThreadPumps());
      // Messages served meanwhile may have stopped or closed the device.
      if (!Is(kStarted) && !Is(kPaused)) return;
    }
    {
      std::lock_guard guard(lock_);
      // A delivery still under way gets stop_pending_, and its EndOfDelivery posts the stop that
      // finishes the job.
      if (deliveries_.Busy()) {
        stop_pending_ = true;
        return;
      }
    }
    CompleteStop();
  } catch (...) {
    FireError();
    Close();
    throw;
  }
}

void TMMWaveOut::CompleteStop() {
  RemoveState(kStarted | kPaused);
  // Waits up to 5 s for every queued buffer to be counted back.
  const bool drained = WaitFor(
      [this] {
        std::lock_guard guard(lock_);
        return queued_ <= 0;
      },
      5000, WindowIsCallback());
  TMMCustomSoundComponent::Stopped();
  const bool released = ReleaseHeaders();
  ring_count_ = 0;
  ring_index_ = 0;
  {
    std::lock_guard guard(lock_);
    queued_ = 0;
  }
  stop_pending_ = false;
  if (!drained || !released) {
    // The driver did not give every buffer back: what it still has must not
    // be reused or freed, and the device cannot go on.
    if (!released) Abandon();
    ReportError(kWaveOutClosePrefix + LoadLibraryMessage(kMsgUnableToClose));
    if (!destroying_ && OnStop) OnStop(this);
    close_pending_ = true;
    Close();
    return;
  }
  if (!destroying_ && OnStop) OnStop(this);
  // A Close deferred behind this stop is carried out now.
  if (close_pending_) Close();
}

// Each header is unprepared, retrying briefly while the driver reports it still playing. One that
// stays playing makes the result false and keeps headers_ from being cleared.
bool TMMWaveOut::ReleaseHeaders() {
  bool all = true;
  for (TMMWaveHdr*& h : headers_) {
    if (!h) continue;
    plat::MMRESULT r = driver_.UnprepareHeader(handle_, h, kHeaderSize);
    for (int i = 0; i < kDoneFlagPolls && r == plat::WAVERR_STILLPLAYING; ++i) {
      plat::Sleep(0);
      r = driver_.UnprepareHeader(handle_, h, kHeaderSize);
    }
    if (r == plat::WAVERR_STILLPLAYING) {
      all = false;
      continue;
    }
    pool_->ReleaseBlock(h);
  }
  if (all) headers_.clear();
  return all;
}

void TMMWaveOut::Pause() {
  try {
    if (!Is(kOpened)) Open();
    if (Is(kOpened) && !Is(kPaused)) {
      if (Is(kStarted)) {
        std::lock_guard guard(lock_);
        // Pausing and setting kPaused under the lock keeps deliveries from seeing a half-paused
        // state.
        Check(kPausePrefix, driver_.Pause(handle_));
        AddState(kPaused);
        // In slave mode the queued buffers are given up, and the position played so far is moved
        // into position_offset_ so it carries on from there.
        if (Slave()) {
          // What is queued is given up; the position goes on from here.
          position_offset_ += DevicePosition();
          ClearWrap();
          rewinding_ = true;
          const plat::MMRESULT r = driver_.Reset(handle_);
          if (r != 0) DriverError(kResetPrefix, r);
          ring_index_ = 0;
          ring_dropped_ = true;
        }
      }
      // After a drop, waits up to 1 s for the reset notices, then zeroes the counters so that
      // Restart starts from an empty ring.
      if (ring_dropped_) {
        WaitFor(
            [this] {
              std::lock_guard guard(lock_);
              return queued_ <= 0;
            },
            1000, WindowIsCallback());
        std::lock_guard guard(lock_);
        queued_ = 0;
        rewinding_ = false;
        in_flight_ = 0;
      }
      // Pausing a device that is open but not yet started also sets kPaused, so a later Start
      // fills the ring without restarting the driver.
      AddState(kPaused);
      TMMCustomSoundComponent::Paused();
      if (OnPause) OnPause(this);
    }
  } catch (...) {
    FireError();
    Close();
    throw;
  }
}

void TMMWaveOut::Restart() {
  // Works only when the device is both started and paused.
  if (!Is(kStarted) || !Is(kPaused)) return;
  try {
    rewinding_ = false;
    TMMCustomSoundComponent::Restarted();
    // After a slave pause the ring is refilled from the source; a source with nothing left stops
    // playback instead.
    if (ring_dropped_) {
      ring_dropped_ = false;
      ring_index_ = 0;
      ring_count_ = FillRing();
      if (ring_count_ == 0) {
        RemoveState(kPaused);
        Stop();
        return;
      }
    }
    Check(kRestartPrefix, driver_.Restart(handle_));
    RemoveState(kPaused);
    if (OnRestart) OnRestart(this);
  } catch (...) {
    FireError();
    Close();
    throw;
  }
}

void TMMWaveOut::Rewind() {
  if ((!Is(kStarted) && !Is(kPaused)) || rewinding_) return;
  try {
    rewinding_ = true;
    Check(kPausePrefix, driver_.Pause(handle_));
    // Pending done messages are drained or discarded so that none is delivered after the rewind.
    if (callback_mode_ == cmThread && thread_.Running()) {
      thread_.Drain(wake_);
    } else if (window_) {
      plat::MSG msg;
      while (plat::PeekMessageA(&msg, window_, plat::MM_WOM_DONE, plat::MM_WOM_DONE, plat::PM_REMOVE)) {
        // Discarded window-callback notices are still counted; with a callback function they were
        // counted already.
        if (WindowIsCallback() && msg.wParam == reinterpret_cast<plat::WPARAM>(handle_)) CountDone();
      }
    }
    // The reset returns all queued buffers, and the wait below lets their notices bring queued_
    // back to 0.
    const plat::MMRESULT r = driver_.Reset(handle_);
    if (r != 0) DriverError(kResetPrefix, r);
    WaitFor(
        [this] {
          std::lock_guard guard(lock_);
          return queued_ <= 0;
        },
        1000, WindowIsCallback());
    Check(kRestartPrefix, driver_.Restart(handle_));
    Check(kPausePrefix, driver_.Pause(handle_));
    {
      // The position, loop base and ring all start again from zero.
      std::lock_guard guard(lock_);
      ring_index_ = 0;
      queued_ = 0;
      position_offset_ = 0;
      ClearWrap();
      loop_base_ = 0;
      rewinding_ = false;
    }
    in_flight_ = 0;
    TMMCustomSoundComponent::Reset();
    // The ring is refilled from the reset source. The driver restarts unless the device is paused,
    // and an empty source stops playback.
    ring_count_ = FillRing();
    if (!Is(kPaused)) Check(kRestartPrefix, driver_.Restart(handle_));
    if (ring_count_ == 0) Stop();
  } catch (...) {
    FireError();
    Close();
    throw;
  }
}

}  // namespace engine
