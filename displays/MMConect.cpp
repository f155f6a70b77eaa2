#include "displays/MMConect.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "displays/MMDIBDisp.h"
#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "engine/MMWaveHdr.h"
#include "engine/MMWaveIO.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/ClockSleepAdvance.h"
#include "platform/kernel/RunCounters.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/mm/MMTime.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/TypInfo.h"

namespace displays {

namespace {

constexpr uint16_t kChangeWhileOpenMessage = 60;
constexpr const char* kWindowClassName = "TMMConnectorWindow";
// Below this the pause feed follows the buffer's duration, else the timer's period.
constexpr int32_t kShortPauseBuffer = 8192;
// The frame of the idle step: at most one serving wake each, about what a
// screen shows.
constexpr int64_t kFrameUs = 20'000;
// What makes work due on the main thread wakes the idle step's wait (posts,
// input, timers, new data and the pause feed from other threads, and the
// screen's held pictures by their own deadline): this only bounds a wait
// that nothing ends.
constexpr int64_t kLongestIdleWaitUs = 1'000'000;
// How long the stretches of a group whose picture stands (a steady level, a
// triggered scope of a steady tone) wait for a wake that other work brings:
// such a group is fed less often while nothing of it changes on the screen,
// and at once again from the step in which it changes.
constexpr int64_t kStandingWaitUs = 5 * kFrameUs;
// How long after it was last seen standing such a picture stands on through
// steps that bring new blocks and change it, before its stretches are served on time again to see whether
// those between blocks change it (the new block's own change says nothing
// of them).
constexpr int64_t kStandingKeepUs = 15 * kFrameUs;
// Stretches one connector serves in one wake at most: far more than a block
// holds, only a bound on a loop.
constexpr int kMostPassesPerWake = 1 << 16;

// Keeps the application's idle processing from waiting for the next message
// while connectors run.
class TIdleHandler : public vcl::TObject {
 public:
  void Idle(vcl::TObject*, bool& done) { done = false; }
};

// What all connectors of the process share. Changed on the main thread only;
// the window handle is also read by Trigger on other threads.
struct TConnectorUnit {
  std::vector<TMMConnector*> list;
  std::atomic<plat::HWND> window{nullptr};
  int running = 0;
  int32_t max_speed = 0;
  bool enter_idle = false;
  // The connectors an idle step serves, and whether one is serving them.
  std::vector<TMMConnector*> step_list;
  bool stepping = false;
  std::unique_ptr<TIdleHandler> idle_handler;
  bool idle_installed = false;
  // One idle step for the whole unit: set while one is queued or being handled.
  bool idle_step_pending = false;
  // Counts connector windows, so an idle step of a destroyed window leaves
  // the state of a new one alone.
  int generation = 0;
  // Clock time before which no idle step serves stretches again.
  int64_t next_frame = 0;
  // Clock time before which a new block waits for the frame: a block is
  // served in the wake it arrives in when none was served in the last frame.
  int64_t next_fresh = 0;
  // Set while the idle step waits with no stretch due, or past the time a new
  // block would be served: only then does new data from another thread wake
  // it. Read by delivering threads.
  std::atomic<bool> waiting_for_data{false};
};

TConnectorUnit& Unit() {
  static TConnectorUnit unit;
  return unit;
}

bool Listed(const TMMConnector* connector) {
  const auto& list = Unit().list;
  return std::find(list.begin(), list.end(), connector) != list.end();
}

bool Terminating() { return vcl::Application && vcl::Application->Terminated(); }

// A display that is a control is on the screen when it and all its parents
// are visible; one that is no control (null here) counts as shown.
bool OnScreen(const vcl::TControl* control) {
  if (!control) return true;
  return control->Visible() && control->Parent() && control->Parent()->Showing();
}

void UpdateMaxSpeed() {
  auto& u = Unit();
  u.max_speed = 0;
  for (const TMMConnector* c : u.list) u.max_speed = std::max(u.max_speed, c->Speed());
}

void PostIdleStep() {
  auto& u = Unit();
  if (u.idle_step_pending || !u.window) return;
  if (plat::PostMessageA(u.window, MM_CONNECTOR_IDLESTEP, 0, 0)) u.idle_step_pending = true;
}

void RemoveIdleHandlerWhenIdle() {
  auto& u = Unit();
  if (u.running > 0 || !u.idle_installed) return;
  if (vcl::Application) vcl::Application->OnIdle = nullptr;
  u.idle_handler.reset();
  u.idle_installed = false;
}

bool Serves(const TMMConnector* c) {
  return c->AutoTrigger() && c->Enabled() && c->Running() && c->MessageDriven();
}

// Whether a connector the idle step serves holds a block no pass has served.
bool FreshBlock() {
  for (const TMMConnector* c : Unit().list)
    if (Serves(c) && c->FreshBlock()) return true;
  return false;
}

// Runs the passes of every message-driven connector once, after letting the
// application handle what waits.
void IdleStep() {
  auto& u = Unit();
  for (int32_t i = 0; vcl::Application && i < kMaxConnectorSpeed + 1 - u.max_speed; ++i) {
    try {
      vcl::Application->ProcessMessages();
    } catch (...) {
      vcl::ReportException(nullptr);
    }
  }
  // Every connector's passes draw together when the step ends, with what a
  // block stored since the last step left to it, whether or not one serves.
  TMMDrawBatch batch;
  if (u.running <= 0 || Terminating() || u.list.empty()) return;
  // One serving wake a frame; a wake before that only handles what woke it,
  // unless it brings the first block for a frame: a block waiting for the
  // frame would reach the screen up to a frame late, on top of its own
  // length. The frames then run on from the block.
  const int64_t now = engine::GetTimeMicroseconds();
  // A frame never lies further ahead than one frame (a clock that was switched).
  if (u.next_frame - now > kFrameUs) u.next_frame = now;
  if (u.next_fresh - now > kFrameUs) u.next_fresh = now;
  const bool fresh = FreshBlock();
  const bool early = now < u.next_frame;
  if (early && (!fresh || now < u.next_fresh)) return;
  bool served = false;
  // A pass may free connectors, or make new ones: the step serves those
  // listed as it began, copied into storage kept from step to step (a step
  // run inside a step, from a modal loop in a handler, takes its own).
  std::vector<TMMConnector*> nested;
  std::vector<TMMConnector*>& snapshot = u.stepping ? nested : u.step_list;
  snapshot.assign(u.list.begin(), u.list.end());
  const bool outer = !std::exchange(u.stepping, true);
  plat::ScopeExit stepped([&u, outer] {
    if (outer) u.stepping = false;
  });
  for (TMMConnector* c : snapshot) {
    if (!Listed(c) || !Serves(c)) continue;
    try {
      served |= c->IdlePass();
    } catch (...) {
      vcl::ReportException(c);
    }
  }
  if (!served) return;
  // On the frame grid while on time, else a frame from now.
  u.next_frame = !early && now - u.next_frame < kFrameUs ? u.next_frame + kFrameUs : now + kFrameUs;
  if (fresh) u.next_fresh = now + kFrameUs;
}

// Between idle steps: until the next frame in which a stretch of a display
// is due (a new block's frame may come sooner), woken at once by messages,
// input and new data from other threads that is to be served before then,
// and never longer than a short bound, so pause feeds and input are served
// on time.
void WaitForNextFrame() {
  auto& u = Unit();
  // Told before the connectors are asked: a block stored after they answer
  // then finds it set and wakes the wait, which a wake before it starts ends
  // at once.
  u.waiting_for_data = true;
  int64_t next = std::numeric_limits<int64_t>::max();
  for (const TMMConnector* c : u.list)
    if (Serves(c)) next = std::min(next, c->NextStretchDue());
  const bool nothing_due = next == std::numeric_limits<int64_t>::max();
  const int64_t now = engine::GetTimeMicroseconds();
  if (!nothing_due) {
    const int64_t frame = FreshBlock() ? std::min(u.next_frame, std::max(u.next_fresh, now)) : u.next_frame;
    next = std::max(next, frame);
  }
  if (next <= now) {
    u.waiting_for_data = false;
    return;
  }
  int64_t wait_us = next - now < kLongestIdleWaitUs ? next - now : kLongestIdleWaitUs;
  const char* deadline = next - now <= kLongestIdleWaitUs ? "frame" : "expired.idle-step";
  // A picture that the screen's frame rate held back goes out when it is
  // due, not with the next frame's: a block served between two frames is
  // on the screen a few milliseconds after it came.
  if (const int backend_ms = plat::user::MillisecondsToBackendWork(); backend_ms >= 0) {
    const int64_t backend_us = std::max(backend_ms, 1) * int64_t{1000};
    if (backend_us < wait_us) deadline = "backend";
    wait_us = std::min(wait_us, backend_us);
  }
  // A test whose thread moves the manual clock by its sleeps: nothing else
  // would end the wait, so it sleeps at most a frame, as long as a wait that
  // the work of other threads ends may be.
  if (plat::clock::SleepsOfThisThreadAdvance()) {
    u.waiting_for_data = false;
    return plat::Sleep(static_cast<plat::DWORD>((std::min(wait_us, kFrameUs) + 999) / 1000));
  }
  // The program's timers wait for what ends this wait (a frame, a block, a
  // message) as long as they may, and are served in that wake; the wait ends
  // for them where none comes by then.
  const int64_t timers_left = plat::LatestWaitForTimers() - plat::ClockNowMicroseconds();
  if (timers_left < wait_us) {
    wait_us = std::max<int64_t>(timers_left, 0);
    deadline = "timer";
  }
  const auto wait_ms = static_cast<plat::DWORD>((wait_us + 999) / 1000);
  u.waiting_for_data = nothing_due || u.next_fresh < now + wait_us;
  plat::counters::NameNextDeadline(deadline);
  plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, wait_ms,
                                  plat::QS_POSTMESSAGE | plat::QS_SENDMESSAGE | plat::QS_INPUT);
  u.waiting_for_data = false;
}

}  // namespace

void ConnectorIdleStep() {
  auto& u = Unit();
  const int generation = u.generation;
  IdleStep();
  if (generation != u.generation) return;
  if (u.running > 0 && !Terminating() && !u.list.empty() && u.window) {
    WaitForNextFrame();
    if (u.enter_idle && vcl::Application) {
      try {
        vcl::Application->HandleMessage();
      } catch (...) {
        vcl::ReportException(nullptr);
      }
    }
    if (generation != u.generation) return;
    if (u.window && plat::PostMessageA(u.window, MM_CONNECTOR_IDLESTEP, 0, 0)) return;
  }
  u.idle_step_pending = false;
}

plat::LRESULT ConnectorWindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                  plat::LPARAM lparam) {
  auto& u = Unit();
  if (u.list.empty() && message != MM_CONNECTOR_IDLESTEP)
    return plat::DefWindowProcA(hwnd, message, wparam, lparam);
  switch (message) {
    case MM_CONNECTOR_IDLESTEP:
      ConnectorIdleStep();
      return 0;
    case MM_CONNECTOR_START:
    case MM_CONNECTOR_PASS: {
      // The connector may have gone since the message was posted.
      auto* connector = reinterpret_cast<TMMConnector*>(lparam);
      if (!connector || !Listed(connector)) return plat::DefWindowProcA(hwnd, message, wparam, lparam);
      try {
        if (message == MM_CONNECTOR_START)
          connector->HandleStart();
        else
          connector->HandlePass();
      } catch (...) {
        vcl::ReportException(connector);
      }
      return 0;
    }
    default:
      return plat::DefWindowProcA(hwnd, message, wparam, lparam);
  }
}

namespace {

void CreateConnectorWindow() {
  auto& u = Unit();
  plat::WNDCLASSA existing;
  const bool registered = plat::GetClassInfoA(nullptr, kWindowClassName, &existing) != plat::FALSE;
  if (!registered || existing.lpfnWndProc != &ConnectorWindowProc) {
    if (registered) plat::UnregisterClassA(kWindowClassName, nullptr);
    plat::WNDCLASSA wc;
    wc.lpfnWndProc = &ConnectorWindowProc;
    wc.lpszClassName = kWindowClassName;
    plat::RegisterClassA(&wc);
  }
  u.window = plat::CreateWindowExA(0, kWindowClassName, "", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, nullptr,
                                   nullptr, nullptr);
  if (!u.window) throw vcl::EOutOfResources("Cannot create the connector window");
  u.next_frame = 0;
  u.next_fresh = 0;
}

void RegisterConnector(TMMConnector* connector) {
  auto& u = Unit();
  if (u.list.empty()) CreateConnectorWindow();
  u.list.push_back(connector);
  UpdateMaxSpeed();
}

void UnregisterConnector(TMMConnector* connector) {
  auto& u = Unit();
  if (!Listed(connector)) return;
  std::erase(u.list, connector);
  UpdateMaxSpeed();
  if (!u.list.empty()) return;
  if (plat::HWND window = u.window.exchange(nullptr)) plat::DestroyWindow(window);
  u.idle_step_pending = false;
  ++u.generation;
}

// Takes this connector's start and pass messages out of the queue and keeps
// every other message, the idle step included, that other connectors rely on.
void RemoveConnectorMessages(TMMConnector* connector) {
  const plat::HWND window = Unit().window;
  if (!window) return;
  std::vector<plat::MSG> others;
  plat::MSG msg;
  while (plat::PeekMessageA(&msg, window, MM_CONNECTOR_START, MM_CONNECTOR_PASS, plat::PM_REMOVE))
    if (reinterpret_cast<TMMConnector*>(msg.lParam) != connector) others.push_back(msg);
  for (const plat::MSG& m : others) plat::PostMessageA(window, m.message, m.wParam, m.lParam);
}

// Pacing and the pause interval work from the byte rate: derive it and the
// block align from rate, width and channels rather than trusting the header.
void DeriveRates(plat::WAVEFORMATEX& format) {
  const uint32_t frame = static_cast<uint32_t>(format.nChannels) * (format.wBitsPerSample / 8u);
  format.nBlockAlign = static_cast<plat::WORD>(std::min<uint32_t>(frame, 0xFFFF));
  format.nAvgBytesPerSec = static_cast<plat::DWORD>(
      std::min<uint64_t>(uint64_t{format.nSamplesPerSec} * frame, std::numeric_limits<plat::DWORD>::max()));
}

}  // namespace

VCL_IMPLEMENT_CLASS(
    TMMConnector, EventProp("OnTrigger", &TMMConnector::OnTrigger),
    BoolProp("Enabled", &TMMConnector::Enabled, &TMMConnector::SetEnabled).Default(true),
    BoolProp("AutoConvert", &TMMConnector::AutoConvert, &TMMConnector::SetAutoConvert).Default(true),
    BoolProp("AutoTrigger", &TMMConnector::AutoTrigger, &TMMConnector::SetAutoTrigger).Default(true),
    BoolProp("Synchronize", &TMMConnector::Synchronize, &TMMConnector::SetSynchronize).Default(true),
    IntProp("Speed", &TMMConnector::Speed, &TMMConnector::SetSpeed).Default(kMaxConnectorSpeed),
    EnumProp("TriggerMethod", &TMMConnector::TriggerMethod, &TMMConnector::SetTriggerMethod,
             {"tmMessage", "tmTimer"})
        .Default(tmMessage),
    EnumProp("TriggerMode", &TMMConnector::TriggerMode, &TMMConnector::SetTriggerMode,
             {"tmNone", "tmUpFlank", "tmDownFlank"})
        .Default(tmNone),
    IntProp("TriggerLevel", &TMMConnector::TriggerLevel, &TMMConnector::SetTriggerLevel).Default(0),
    BoolProp("RefreshOnStop", &TMMConnector::RefreshOnStop, &TMMConnector::SetRefreshOnStop).Default(true),
    BoolProp("RealTime", &TMMConnector::RealTime, &TMMConnector::SetRealTime).Default(true),
    // Shared by all connectors, so every form stores it.
    BoolProp("EnterIdle", &TMMConnector::EnterIdle, &TMMConnector::SetEnterIdle), engine::DSPInputProp(),
    engine::DSPOutputProp(), RefProp("Level1", &TMMConnector::Level1, &TMMConnector::SetLevel1),
    RefProp("Level2", &TMMConnector::Level2, &TMMConnector::SetLevel2),
    RefProp("Meter1", &TMMConnector::Meter1, &TMMConnector::SetMeter1),
    RefProp("Meter2", &TMMConnector::Meter2, &TMMConnector::SetMeter2),
    RefProp("Light1", &TMMConnector::Light1, &TMMConnector::SetLight1),
    RefProp("Light2", &TMMConnector::Light2, &TMMConnector::SetLight2),
    RefProp("Oscope1", &TMMConnector::Oscope1, &TMMConnector::SetOscope1),
    RefProp("Oscope2", &TMMConnector::Oscope2, &TMMConnector::SetOscope2),
    RefProp("Spectrogram1", &TMMConnector::Spectrogram1, &TMMConnector::SetSpectrogram1),
    RefProp("Spectrogram2", &TMMConnector::Spectrogram2, &TMMConnector::SetSpectrogram2),
    RefProp("Spectrum1", &TMMConnector::Spectrum1, &TMMConnector::SetSpectrum1),
    RefProp("Spectrum2", &TMMConnector::Spectrum2, &TMMConnector::SetSpectrum2),
    RefProp("Spectrum3", &TMMConnector::Spectrum3, &TMMConnector::SetSpectrum3),
    RefProp("Spectrum4", &TMMConnector::Spectrum4, &TMMConnector::SetSpectrum4))

TMMConnector::TMMConnector(vcl::TComponent* owner) : TMMDSPComponent(owner) {
  timer_ = std::make_unique<engine::TMMHiTimer>(nullptr);
  timer_->SetEnabled(false);
  timer_->SetInterval(20);
  timer_->SetOnTimer([this](vcl::TObject*) { Trigger(); });
  if (!DesignMode()) RegisterInList();
}

TMMConnector::~TMMConnector() {
  // No tick may reach the connector while it goes.
  timer_.reset();
  Stopped();
  StopRunning();
  if (registered_) {
    plat::timeEndPeriod(1);
    RemoveConnectorMessages(this);
    UnregisterConnector(this);
  }
}

void TMMConnector::RegisterInList() {
  if (registered_) return;
  plat::timeBeginPeriod(1);
  RegisterConnector(this);
  registered_ = true;
}

void TMMConnector::ChangeDesignMode(bool value) {
  inherited::ChangeDesignMode(value);
  if (!value) RegisterInList();
}

// ---- Slots ----

vcl::TComponent* TMMConnector::Display(TMMDisplayGroup group, int index) const {
  if (group >= kDisplayGroupCount || index < 0 || index >= GroupSlotCount(group))
    throw EMMConnectorError("List index out of bounds (" + std::to_string(index) + ")");
  return slots_[group][static_cast<size_t>(index)].component;
}

void TMMConnector::SetDisplay(TMMDisplayGroup group, int index, vcl::TComponent* component) {
  if (Display(group, index) == component) return;
  TMMDisplayProtocol* display = nullptr;
  if (component) {
    display = dynamic_cast<TMMDisplayProtocol*>(component);
    if (!display) throw EMMConnectorError(component->ClassName() + " is not a display");
  }
  {
    std::lock_guard lock(lock_);
    auto& slots = slots_[group];
    if (component && group != dgSpectrum && slots[static_cast<size_t>(1 - index)].component == component)
      return;
    slots[static_cast<size_t>(index)] = {component, display, dynamic_cast<const vcl::TControl*>(component)};
    due_[group] = false;
    standing_[group] = false;
  }
  if (component) {
    FreeNotification(component);
    PassFormatToDisplays();
  }
}

std::vector<TMMDisplayProtocol*> TMMConnector::LinkedDisplays() const {
  // A pass on another thread may drop a display that raised.
  std::lock_guard lock(lock_);
  std::vector<TMMDisplayProtocol*> displays;
  for (int g = 0; g < kDisplayGroupCount; ++g)
    for (int i = 0; i < GroupSlotCount(static_cast<TMMDisplayGroup>(g)); ++i)
      if (TMMDisplayProtocol* d = slots_[static_cast<size_t>(g)][static_cast<size_t>(i)].display)
        displays.push_back(d);
  return displays;
}

void TMMConnector::Notification(vcl::TComponent* component, vcl::TOperation operation) {
  inherited::Notification(component, operation);
  if (operation != vcl::opRemove || !component) return;
  std::lock_guard lock(lock_);
  for (auto& group : slots_)
    for (TSlot& slot : group)
      if (slot.component == component) slot = {};
}

void TMMConnector::DropDisplay(TMMDisplayProtocol* display) {
  for (auto& group : slots_)
    for (TSlot& slot : group)
      if (slot.display == display) slot = {};
}

bool TMMConnector::GroupLinked(int group) const {
  for (const TSlot& slot : slots_[static_cast<size_t>(group)])
    if (slot.display) return true;
  return false;
}

// ---- Properties ----

void TMMConnector::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (DesignMode()) return;
  if (!value) {
    StopRunning();
    ResetDisplays();
  } else if (started_ && real_time_) {
    PostStart();
  }
}

void TMMConnector::SetAutoTrigger(bool value) {
  if (value == auto_trigger_) return;
  auto_trigger_ = value;
  if (DesignMode()) return;
  if (!value)
    StopRunning();
  else if (started_ && enabled_ && real_time_)
    PostStart();
}

void TMMConnector::SetSpeed(int32_t value) {
  value = std::clamp(value, 1, kMaxConnectorSpeed);
  if (value == speed_) return;
  speed_ = value;
  if (registered_) UpdateMaxSpeed();
}

void TMMConnector::SetRealTime(bool value) {
  if (value == real_time_) return;
  if (IsOpened()) throw EMMConnectorError(engine::LoadLibraryMessage(kChangeWhileOpenMessage));
  real_time_ = value;
}

bool TMMConnector::EnterIdle() const { return Unit().enter_idle; }

void TMMConnector::SetEnterIdle(bool value) { Unit().enter_idle = value; }

// ---- Formats ----

bool TMMConnector::ChooseDisplayFormat(const plat::WAVEFORMATEX* format, plat::WAVEFORMATEX& chosen,
                                       bool& is_pcm, bool& converting) const {
  is_pcm = converting = false;
  chosen = {};
  if (format->wFormatTag == plat::WAVE_FORMAT_PCM) {
    is_pcm = true;
    std::memcpy(&chosen, format, sizeof(chosen));
  } else {
    if (!auto_convert_) return false;
    engine::SuggestPCMFormat(format, chosen);
    if (chosen.wFormatTag == 0) return false;
    converting = engine::CanConvertFormat(format, &chosen, true);
    if (!converting) return false;
  }
  chosen.cbSize = 0;
  DeriveRates(chosen);
  return true;
}

void TMMConnector::HandFormatToDisplays(const plat::WAVEFORMATEX& format) {
  // Each display gets its own copy: none can change what the next one sees.
  for (TMMDisplayProtocol* display : LinkedDisplays()) {
    plat::WAVEFORMATEX copy = format;
    display->SetWaveFormat(&copy);
  }
}

void TMMConnector::PassFormatToDisplays() {
  const plat::WAVEFORMATEX* format = GetFormat();
  if (!format) return;
  if (started_) {
    HandFormatToDisplays(display_format_);
    return;
  }
  plat::WAVEFORMATEX chosen;
  bool is_pcm = false;
  bool converting = false;
  if (ChooseDisplayFormat(format, chosen, is_pcm, converting)) HandFormatToDisplays(chosen);
}

void TMMConnector::SetFormat(const plat::WAVEFORMATEX* format) {
  inherited::SetFormat(format);
  PassFormatToDisplays();
}

void TMMConnector::ResetDisplays() {
  for (TMMDisplayProtocol* display : LinkedDisplays()) display->ResetData();
}

// ---- Chain notifications ----

void TMMConnector::Started() {
  inherited::Started();
  const plat::WAVEFORMATEX* format = GetFormat();
  if (DesignMode() || started_ || !format || BufferSize() <= 0) return;

  plat::WAVEFORMATEX chosen;
  bool is_pcm = false;
  bool converting = false;
  if (!ChooseDisplayFormat(format, chosen, is_pcm, converting)) return;

  {
    std::lock_guard lock(lock_);
    display_format_ = chosen;
    input_is_pcm_ = is_pcm;
    converting_ = false;
    input_size_ = BufferSize();
    input_buffer_ = engine::GlobalAllocZeroed(static_cast<size_t>(input_size_));
    if (is_pcm) {
      display_buffer_ = static_cast<uint8_t*>(input_buffer_);
      display_size_ = input_size_;
    } else {
      try {
        conversion_ = engine::CreateACMConversion(format, &display_format_, input_buffer_, input_size_, true);
      } catch (...) {
        conversion_ = nullptr;
        FreeBuffers();
        throw;
      }
      if (!conversion_) {
        FreeBuffers();
        return;
      }
      converting_ = true;
      display_buffer_ = static_cast<uint8_t*>(conversion_->DestBuffer);
      display_size_ = conversion_->DestSize;
    }
    fill_byte_ = display_format_.wBitsPerSample == 8 ? 128 : 0;
    due_.fill(false);
    standing_.fill(false);
    data_size_ = 0;
  }
  if (registered_) UpdateMaxSpeed();
  // The displays take the format before the connector counts as started, so
  // a display that refuses it leaves nothing half started.
  try {
    HandFormatToDisplays(display_format_);
  } catch (...) {
    std::lock_guard lock(lock_);
    FreeBuffers();
    throw;
  }
  started_ = true;
  if (enabled_ && real_time_) PostStart();
}

void TMMConnector::Paused() {
  if (!DesignMode() && started_ && !paused_) {
    paused_ = true;
    {
      std::lock_guard lock(lock_);
      if (display_buffer_) std::memset(display_buffer_, fill_byte_, static_cast<size_t>(display_size_));
    }
    if (real_time_) SetPauseTimer(true);
  }
  inherited::Paused();
}

void TMMConnector::Restarted() {
  if (!DesignMode() && started_ && paused_) {
    paused_ = false;
    if (real_time_) SetPauseTimer(false);
  }
  inherited::Restarted();
}

void TMMConnector::Stopped() {
  if (!DesignMode() && started_) {
    started_ = false;
    StopRunning();
    paused_ = false;
    SetPauseTimer(false);
    {
      std::lock_guard lock(lock_);
      FreeBuffers();
    }
    if (refresh_on_stop_) ResetDisplays();
  }
  inherited::Stopped();
}

void TMMConnector::Reset() {
  if (!DesignMode() && started_) {
    std::lock_guard lock(lock_);
    if (display_buffer_) std::memset(display_buffer_, fill_byte_, static_cast<size_t>(display_size_));
  }
  inherited::Reset();
}

void TMMConnector::FreeBuffers() {
  if (conversion_) engine::FreeACMConversion(conversion_);
  conversion_ = nullptr;
  converting_ = false;
  engine::GlobalFreeAndNil(input_buffer_);
  input_size_ = 0;
  display_buffer_ = nullptr;
  display_size_ = 0;
  data_size_ = 0;
  due_.fill(false);
}

// ---- Storing blocks ----

void TMMConnector::BufferReady(plat::WAVEHDR* lpwh) {
  if (lpwh) {
    // On the playback path the next header is the one playing now.
    const plat::WAVEHDR* stored = lpwh;
    auto* next = static_cast<engine::TMMWaveHdr*>(lpwh)->NextHeader;
    if (synchronize_ && next && lpwh->dwBytesRecorded > 0) stored = next;
    StoreData(stored->lpData, static_cast<uint32_t>(engine::ValidBytes(stored)));
  }
  inherited::BufferReady(lpwh);
}

void TMMConnector::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  inherited::BufferLoad(lpwh, more_buffers);
  if (lpwh) StoreData(lpwh->lpData, static_cast<uint32_t>(engine::ValidBytes(lpwh)));
}

void TMMConnector::StoreData(const void* data, uint32_t size) {
  if (!enabled_ || !started_ || paused_ || !data || size == 0) return;
  // The idle step serves a frame's stretches together, so the last block may
  // still have stretches due that this one would replace: delivered on the
  // main thread, they are served first and count with the next OnTrigger.
  if (counted_as_message_ && plat::IsMainThread()) {
    // Drawn with the passes of the idle step that follows (it serves this
    // block at once): one picture, not this one and that one a frame later.
    TMMDrawBatch batch(TMMDrawBatch::TEnd::kLeaveToNext);
    carried_passes_ += ServeDueStretches();
  }
  {
    std::lock_guard lock(lock_);
    if (!display_buffer_) return;
    const int64_t now = engine::GetTimeMicroseconds();
    int32_t bytes = static_cast<int32_t>(std::min<uint32_t>(size, static_cast<uint32_t>(input_size_)));
    std::memcpy(input_buffer_, data, static_cast<size_t>(bytes));
    if (converting_) {
      bytes = engine::ACMConvertBlock(conversion_, bytes);
      if (bytes < 1) return;
      bytes = std::min(bytes, display_size_);
    }
    data_size_ = bytes;
    time_stamp_ = now;
    stored_since_pass_ = true;
    MarkGroupsDue();
  }
  if (!real_time_ && auto_trigger_) Pump();
  // An idle step waiting for the next frame serves the new data then; one
  // with nothing due, or that would serve it sooner, is told.
  else if (counted_as_message_ && !plat::IsMainThread() && Unit().waiting_for_data)
    plat::SignalQueueInput(plat::GetMainThreadId());
}

void TMMConnector::MarkGroupsDue() {
  for (int g = 0; g < kDisplayGroupCount; ++g) {
    if (!GroupLinked(g)) continue;
    due_[static_cast<size_t>(g)] = true;
    positions_[static_cast<size_t>(g)] = 0;
  }
  positions_[kDisplayGroupCount] = 0;
}

// ---- Pause feed ----

void TMMConnector::SetPauseTimer(bool active) {
  {
    std::lock_guard lock(lock_);
    due_.fill(false);
  }
  // Never under the connector lock: a running tick holds the timer's lock
  // and takes the connector's.
  if (pause_client_) engine::RemoveTimerClient(std::exchange(pause_client_, nullptr));
  if (!active) return;
  int32_t interval = engine::kMMTimerPeriod;
  const plat::WAVEFORMATEX* format = input_is_pcm_ ? &display_format_ : GetFormat();
  if (BufferSize() < kShortPauseBuffer && format && format->nAvgBytesPerSec > 0)
    interval = engine::WaveBytesToTime(format, BufferSize());
  pause_client_ = engine::AddTimerClient(
      interval, false, [this](engine::TMMTimerClient*, void*) { PauseTimerTick(); }, this);
  if (!pause_client_) throw vcl::EOutOfResources("Not enough timers available");
}

void TMMConnector::PauseTimerTick() {
  if (!paused_) return;
  {
    std::lock_guard lock(lock_);
    time_stamp_ = engine::GetTimeMicroseconds();
    MarkGroupsDue();
  }
  // As new data from another thread: an idle step waiting is told.
  if (counted_as_message_ && Unit().waiting_for_data) plat::SignalQueueInput(plat::GetMainThreadId());
}

// ---- Driving the passes ----

void TMMConnector::PostStart() {
  if (plat::HWND window = Unit().window)
    plat::PostMessageA(window, MM_CONNECTOR_START, 0, reinterpret_cast<plat::LPARAM>(this));
}

void TMMConnector::HandleStart() {
  if (!started_ || !enabled_) return;
  pending_passes_ = 0;
  carried_passes_ = 0;
  running_ = true;
  // A second start message for a connector already driven counts it once.
  if (!auto_trigger_ || counted_as_message_ || timer_running_) return;
  if (trigger_method_ == tmMessage) {
    auto& u = Unit();
    counted_as_message_ = true;
    ++u.running;
    if (u.enter_idle && !u.idle_handler && vcl::Application && !vcl::Application->OnIdle) {
      u.idle_handler = std::make_unique<TIdleHandler>();
      vcl::Application->OnIdle = [handler = u.idle_handler.get()](vcl::TObject* sender, bool& done) {
        handler->Idle(sender, done);
      };
      u.idle_installed = true;
    }
    PostIdleStep();
  } else {
    timer_running_ = true;
    timer_->SetEnabled(true);
  }
}

void TMMConnector::StopRunning() {
  running_ = false;
  if (counted_as_message_) {
    counted_as_message_ = false;
    --Unit().running;
    RemoveIdleHandlerWhenIdle();
  }
  if (timer_running_) {
    timer_running_ = false;
    if (timer_) timer_->SetEnabled(false);
  }
}

void TMMConnector::HandlePass() {
  // Counted off whatever happens next, so a later Trigger can post again.
  int32_t pending = pending_passes_;
  while (pending > 0 && !pending_passes_.compare_exchange_weak(pending, pending - 1)) {
  }
  if (enabled_) Pump();
}

void TMMConnector::Trigger() {
  if (!enabled_) return;
  if (!running_ && !(!real_time_ && started_)) return;
  if (auto_trigger_ && trigger_method_ == tmMessage) return;
  if (pending_passes_ != 0) return;
  if (plat::IsMainThread()) {
    Pump();
    return;
  }
  int32_t expected = 0;
  if (!pending_passes_.compare_exchange_strong(expected, 1)) return;
  const plat::HWND window = Unit().window;
  if (!window || !plat::PostMessageA(window, MM_CONNECTOR_PASS, 0, reinterpret_cast<plat::LPARAM>(this)))
    pending_passes_ = 0;
}

// ---- The pass ----

int32_t TMMConnector::GroupStep(int group) const {
  int32_t step = 0;
  for (const TSlot& slot : slots_[static_cast<size_t>(group)])
    if (slot.display) step = std::max(step, slot.display->BytesPerRefresh());
  return step;
}

int32_t TMMConnector::OscopeAdvance(int32_t step) const {
  const auto& slots = slots_[dgOscope];
  const TMMDisplayProtocol* reference = slots[0].display ? slots[0].display : slots[1].display;
  if (!reference || !reference->Scroll() || !reference->Accelerate()) return step;
  // A quarter of the trace, but never less than one frame, or short traces
  // would be fed the same stretch every pass.
  const int32_t frames = std::max(reference->FFTLength() / 4, 1);
  return frames * FrameBytes();
}

int32_t TMMConnector::FrameBytes() const {
  const int32_t frame = display_format_.wBitsPerSample / 8 * display_format_.nChannels;
  return std::max(frame, 1);
}

bool TMMConnector::Due(int32_t position, int64_t now) const {
  const int64_t rate = display_format_.nAvgBytesPerSec;
  if (rate <= 0) return true;
  const int64_t due = int64_t{position} * 1'000'000 / rate;
  return now - time_stamp_ >= due;
}

int64_t TMMConnector::DueTime(int32_t position) const {
  const int64_t rate = display_format_.nAvgBytesPerSec;
  if (!synchronize_ || rate <= 0) return std::numeric_limits<int64_t>::min();
  return time_stamp_ + int64_t{position} * 1'000'000 / rate;
}

int64_t TMMConnector::NextStretchDue() const {
  std::lock_guard lock(lock_);
  int64_t next = std::numeric_limits<int64_t>::max();
  if (!display_buffer_ || !enabled_ || !running_) return next;
  auto due_time = [this](int group, int32_t position) {
    const int64_t due = DueTime(position);
    return standing_[static_cast<size_t>(group)] &&
                   due < std::numeric_limits<int64_t>::max() - kStandingWaitUs
               ? due + kStandingWaitUs
               : due;
  };
  for (int g = 0; g < dgSpectrogram; ++g)
    if (due_[static_cast<size_t>(g)]) next = std::min(next, due_time(g, positions_[static_cast<size_t>(g)]));
  if (due_[dgSpectrogram])
    for (int i = 0; i < 2; ++i)
      if (slots_[dgSpectrogram][static_cast<size_t>(i)].display)
        next = std::min(next, due_time(dgSpectrogram, positions_[static_cast<size_t>(dgSpectrogram + i)]));
  return next;
}

bool TMMConnector::ServeStretch(int group, int slot, int32_t step, int32_t& position, int32_t advance,
                                int32_t offset, bool shown_only, std::exception_ptr& error) {
  int64_t at = position;
  if (offset > 0) at += offset;
  position = static_cast<int32_t>(std::min<int64_t>(at + advance, std::numeric_limits<int32_t>::max()));
  if (at < 0 || at + step > data_size_) return false;
  const uint8_t* pointer = display_buffer_ + at;
  auto& slots = slots_[static_cast<size_t>(group)];
  const int first = slot < 0 ? 0 : slot;
  const int last = slot < 0 ? GroupSlotCount(static_cast<TMMDisplayGroup>(group)) - 1 : slot;
  for (int i = first; i <= last; ++i) {
    TMMDisplayProtocol* display = slots[static_cast<size_t>(i)].display;
    if (!display || (shown_only && !OnScreen(slots[static_cast<size_t>(i)].control))) continue;
    // A setting changed on another thread since the step was taken can make
    // the display's stretch longer than what the block holds from here: it
    // is asked again under its lock, which the refresh takes too.
    std::lock_guard display_lock(display->DisplayLock());
    if (at + display->BytesPerRefresh() > data_size_) continue;
    try {
      display->RefreshPCMData(pointer);
    } catch (...) {
      // One report per failing display, which leaves its slots; the others go on.
      if (!error) error = std::current_exception();
      DropDisplay(display);
    }
  }
  return true;
}

void TMMConnector::Pump() {
  if (!enabled_) return;
  if (!running_ && !(!real_time_ && started_)) return;
  bool refreshed = false;
  TRefreshErrors errors;
  bool ran = false;
  {
    std::lock_guard lock(lock_);
    const TPassState state = PassState();
    TMMPassClock clock(state.now);
    ran = RunPass(state, refreshed, errors);
    if (refreshed) plat::counters::CountRefreshPass(Name());
  }
  ReportRefreshErrors(errors);
  if (!ran) return;
  if (vcl::TNotifyEvent handler = OnTrigger) handler(this);
}

int32_t TMMConnector::ServeDueStretches() {
  int32_t passes = 0;
  TRefreshErrors errors;
  {
    // One lock for all the passes of a wake, not one a pass, and one
    // reading of the clock while stretches are due by it: the clock is read
    // again only to see whether more came due meanwhile.
    std::lock_guard lock(lock_);
    TPassState state = PassState();
    TMMPassClock clock(state.now);
    bool read_now = true;
    while (passes < kMostPassesPerWake) {
      bool refreshed = false;
      if (!RunPass(state, refreshed, errors)) break;
      if (refreshed) {
        ++passes;
        read_now = false;
        continue;
      }
      if (read_now || !synchronize_) break;
      state.now = engine::GetTimeMicroseconds();
      clock.Set(state.now);
      read_now = true;
    }
    plat::counters::CountRefreshPass(Name(), static_cast<uint64_t>(passes));
  }
  ReportRefreshErrors(errors);
  return passes;
}

bool TMMConnector::FreshBlock() const {
  std::lock_guard lock(lock_);
  return stored_since_pass_;
}

bool TMMConnector::IdlePass() {
  if (!enabled_ || !running_) return false;
  bool fresh = false;
  bool linked = false;
  {
    std::lock_guard lock(lock_);
    fresh = std::exchange(stored_since_pass_, false);
    for (int g = 0; g < kDisplayGroupCount && !linked; ++g) linked = GroupLinked(g);
  }
  // The displays draw what the last of these passes left, once.
  TMMDrawBatch batch;
  const int32_t passes = std::exchange(carried_passes_, 0) + ServeDueStretches();
  // Asked once OnTrigger has run: what it draws from the passes (a spectrum
  // whose values it sets) is part of the step's picture.
  plat::ScopeExit note([this, fresh] { NoteStandingGroups(fresh); });
  if (passes == 0 && (linked || !fresh)) return false;
  if (vcl::TNotifyEvent handler = OnTrigger) {
    trigger_passes_ = std::max(passes, 1);
    plat::ScopeExit reset([this] { trigger_passes_ = 1; });
    // A handler shows its values once for each pass the step stands for,
    // all as of one instant: the displays' held peaks read the clock once.
    TMMPassClock clock(engine::GetTimeMicroseconds());
    handler(this);
  }
  return passes > 0;
}

void TMMConnector::NoteStandingGroups(bool fresh) {
  std::lock_guard lock(lock_);
  const int64_t now = engine::GetTimeMicroseconds();
  for (size_t g = 0; g < fed_in_step_.size(); ++g) {
    if (!std::exchange(fed_in_step_[g], false)) continue;
    bool changes = false;
    for (const TSlot& slot : slots_[g])
      if (slot.display && slot.display->PictureChanges()) changes = true;
    if (!changes) {
      standing_[g] = true;
      stood_at_[g] = now;
    } else if (!fresh || now - stood_at_[g] >= kStandingKeepUs) {
      // A step that brought a new block changes what the last block left;
      // whether the stretches within a block change the picture, the steps
      // between blocks tell: a picture that stood there stands on through
      // new blocks a while, then is fed on time again to see.
      standing_[g] = false;
    }
  }
}

TMMConnector::TPassState TMMConnector::PassState() const {
  TPassState state;
  // Read unsynchronised too: the displays time their held peaks by it.
  state.now = engine::GetTimeMicroseconds();
  // Whether a control shows is the main thread's to read.
  state.shown_only = !feed_hidden_ && plat::IsMainThread();
  for (int g = 0; g < dgSpectrogram; ++g) state.steps[static_cast<size_t>(g)] = GroupStep(g);
  state.oscope_advance = OscopeAdvance(state.steps[dgOscope]);
  return state;
}

bool TMMConnector::RunPass(const TPassState& state, bool& refreshed, TRefreshErrors& errors) {
  std::exception_ptr error;
  refreshed = false;
  if (!display_buffer_) return false;
  const int64_t now = state.now;
  const bool shown_only = state.shown_only;
  for (int g = 0; g < dgSpectrogram; ++g) {
    const auto group = static_cast<size_t>(g);
    if (!due_[group]) continue;
    const int32_t step = state.steps[group];
    int32_t& position = positions_[group];
    if (synchronize_ && !Due(position, now)) continue;
    int32_t offset = -1;
    if (g == dgOscope && trigger_mode_ != tmNone && !paused_ && position >= 0 && position < data_size_) {
      offset = engine::FindLevelCrossing(&display_format_, display_buffer_ + position, data_size_ - position,
                                         0, trigger_mode_, trigger_level_);
      // The search names the sample that crossed, which in 8-bit stereo is
      // a right one; the scopes are fed from the start of its frame, or
      // every later stretch of the block would have its channels swapped.
      if (offset > 0) offset -= offset % FrameBytes();
    }
    const int32_t advance = g == dgOscope ? state.oscope_advance : step;
    if (ServeStretch(g, -1, step, position, advance, offset, shown_only, error)) {
      refreshed = true;
      fed_in_step_[group] = true;
    } else {
      due_[group] = false;
    }
  }
  if (due_[dgSpectrogram]) {
    bool served = false;
    bool left = false;
    for (int i = 0; i < 2; ++i) {
      const TMMDisplayProtocol* display = slots_[dgSpectrogram][static_cast<size_t>(i)].display;
      if (!display) continue;
      const int32_t step = display->BytesPerRefresh();
      int32_t& position = positions_[static_cast<size_t>(dgSpectrogram + i)];
      if (!synchronize_ || Due(position, now)) {
        const int32_t frame = std::max<int32_t>(display_format_.nBlockAlign, 1);
        const int32_t advance = display->Accelerate() ? std::max(step / 4, frame) : step;
        served |= ServeStretch(dgSpectrogram, i, step, position, advance, -1, shown_only, error);
      }
      left |= int64_t{position} + step <= data_size_;
    }
    // Nothing more of this block fits a stretch: the group waits for the
    // next, served or not, so the idle step does not find it due for ever.
    if (!left) due_[dgSpectrogram] = false;
    refreshed |= served;
    if (served) fed_in_step_[dgSpectrogram] = true;
  }
  if (error) errors.push_back(error);
  return true;
}

void TMMConnector::ReportRefreshErrors(const TRefreshErrors& errors) {
  for (const std::exception_ptr& error : errors) ReportRefreshError(error);
}

void TMMConnector::ReportRefreshError(const std::exception_ptr& error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (...) {
    vcl::ReportException(this);
  }
}

bool TMMConnector::RefreshNow(vcl::TComponent* component) {
  std::exception_ptr error;
  {
    std::lock_guard lock(lock_);
    if (!component || !enabled_ || !display_buffer_ || data_size_ <= 0) return false;
    TMMDisplayProtocol* display = nullptr;
    for (const auto& group : slots_)
      for (const TSlot& slot : group)
        if (slot.component == component) display = slot.display;
    if (!display) return false;
    std::lock_guard display_lock(display->DisplayLock());
    const int32_t step = display->BytesPerRefresh();
    if (step <= 0 || step > data_size_) return false;
    int64_t at = data_size_ - step;
    const int64_t rate = display_format_.nAvgBytesPerSec;
    if (synchronize_ && rate > 0) {
      // The stretch that starts where the block's sound has got to: what a
      // pass serving it now would show.
      const int64_t played = (engine::GetTimeMicroseconds() - time_stamp_) * rate / 1'000'000;
      at = std::clamp<int64_t>(played - played % FrameBytes(), 0, at);
    }
    try {
      display->RefreshPCMData(display_buffer_ + at);
    } catch (...) {
      error = std::current_exception();
      DropDisplay(display);
    }
  }
  ReportRefreshError(error);
  return !error;
}

bool TMMConnector::RefreshDue(TMMDisplayGroup group) const {
  std::lock_guard lock(lock_);
  return group < kDisplayGroupCount && due_[group];
}

// ---- Unit state for tests ----

plat::HWND ConnectorWindow() { return Unit().window; }
int ConnectorRunningCount() { return Unit().running; }
bool ConnectorIdleStepPending() { return Unit().idle_step_pending; }

}  // namespace displays
