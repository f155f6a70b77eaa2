/*
 * Implements the wave-in and wave-out calls over one table of devices per direction: the sound
 * card's devices first, then the loopback pair, the file input (capture only) and, when listed,
 * the faulty devices. The table is built on first use by TableLocked and is refreshed later by a
 * detached scanner thread, which runs ScanLoop when the sound server reports a change or
 * RescanHostDevices asks. Every scan runs with the mutex let go, and the `scanning` flag keeps at
 * most one in flight. Open allocates a handle, wraps the device in a WavePort and registers it in
 * `ports`. Each later handle call finds that port by handle and direction, asks the device's Fault
 * hook for the call, then forwards to the port.
 */
#include "platform/mm/WaveDevices.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm/WaveDriver.h"
#include "platform/mm/WaveFaulty.h"
#include "platform/mm/WaveFileInput.h"
#include "platform/mm/WaveHost.h"
#include "platform/mm/WaveLoopback.h"
#include "platform/user/Messages.h"
#include "platform/user/Window.h"

namespace plat {

namespace {

using wave::Call;
using wave::Direction;
using wave::WaveDevice;
using wave::WavePort;

// Index 0 of each array is capture and index 1 playback, as Index maps them; `mapped` is the list
// index the mapper resolves to.
struct Table {
  std::vector<std::shared_ptr<WaveDevice>> devices[2];
  size_t mapped[2] = {0, 0};
  // The sound card's devices lead each list; the program's own follow.
  size_t host_count[2] = {0, 0};
  // Copied from the server's answer on every build and refresh; HostDevicesAbsent returns it.
  std::string absent;
  bool built = false;
  // Set when QUELLIX_AUDIO is "virtual"; while set, scan requests are dropped, so the list never
  // gains sound-card devices.
  bool virtual_only = false;
};

// The one mutex guards the table, the port map, the handle counter and the scan flags;
// `scan_changed` wakes both the scanner and builders waiting for a scan to end.
struct State {
  std::mutex mutex;
  Table table;
  std::map<uintptr_t, std::shared_ptr<WavePort>> ports;
  // Handle values are never reused, and stay clear of device ids.
  uintptr_t next_handle = 0x10000;
  // The sound server is asked with no lock held, one scan at a time, and its
  // answer swapped in: the table keeps the last lists while it is asked, so a
  // server that stalls never stalls the table's users.
  bool scanning = false;
  // Requests made while a scan is running set this again, so they lead to one more scan rather
  // than being lost, and many requests before the scanner wakes collapse into one.
  bool scan_wanted = false;
  bool scanner_started = false;
  std::condition_variable scan_changed;
};

State& TheState() {
  // Leaked on purpose of the code shown: the State is never destroyed, so a detached thread
  // touching it late still finds valid memory.
  static State* state = new State;  // device threads may outlive static destruction
  return *state;
}

int Index(Direction d) { return d == Direction::kIn ? 0 : 1; }

// Example: with 2 sound-card devices a default of 1 maps to 1, and a default of 5 maps to 2, the
// loopback device; with none the result is 0, the loopback again.
void SetMapped(Table& table, Direction d, size_t default_index) {
  const size_t hosts = table.host_count[Index(d)];
  // Without a sound card the mapper stands for the loopback device, first after them.
  table.mapped[Index(d)] = hosts > 0 && default_index < hosts ? default_index : hosts;
}

// What a user of the table sees of the sound card: a new scan that matches it
// changes nothing worth telling.
std::vector<std::string> HostView(const Table& table) {
  // The order is absent text, capture names, capture mapped index, playback names, playback mapped
  // index; only sound-card entries count, so the program's own devices never cause a notice.
  std::vector<std::string> view{table.absent};
  for (Direction d : {Direction::kIn, Direction::kOut}) {
    const auto& list = table.devices[Index(d)];
    for (size_t i = 0; i < table.host_count[Index(d)] && i < list.size(); ++i)
      view.push_back(list[i]->Caps().name);
    view.push_back(std::to_string(table.mapped[Index(d)]));
  }
  return view;
}

// The sound card's devices as the server gave them; the program's own
// devices stay the same objects, so an open loopback pair still meets.
void RefreshHostLocked(Table& table, wave::HostDevices host) {
  table.absent = host.absent;
  for (Direction d : {Direction::kIn, Direction::kOut}) {
    auto& list = table.devices[Index(d)];
    auto& fresh = d == Direction::kIn ? host.in : host.out;
    // Only the leading host_count entries are replaced; the loopback, file and faulty devices
    // behind them keep their objects, though their ids shift when the number of sound-card devices
    // changes.
    list.erase(list.begin(), list.begin() + static_cast<ptrdiff_t>(table.host_count[Index(d)]));
    list.insert(list.begin(), fresh.begin(), fresh.end());
    table.host_count[Index(d)] = fresh.size();
    // Recomputed because the server's default or the host count may have changed; a default past
    // the new list falls back to the loopback device.
    SetMapped(table, d, d == Direction::kIn ? host.default_in : host.default_out);
  }
}

void ScanLoop();

// Lock held. A scan is wanted; the scanner's thread makes it.
void WantScanLocked(State& s) {
  // The scanner thread is started on the first request only and then lives for the rest of the
  // process, waiting on `scan_changed`.
  s.scan_wanted = true;
  if (!s.scanner_started) {
    s.scanner_started = true;
    std::thread(&ScanLoop).detach();
  }
  s.scan_changed.notify_all();
}

// Called on the sound server's thread when its devices changed.
void HostDevicesChanged() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  WantScanLocked(s);
}

// Scans the sound card while wanted, with no lock held, and swaps each answer
// in; the windows hear of it when the table has the new devices.
void ScanLoop() {
  State& s = TheState();
  std::unique_lock lock(s.mutex);
  for (;;) {
    // Waits while a build's own scan is running too, since both share the `scanning` flag; the
    // request is cleared before scanning so one arriving during the scan brings another pass.
    s.scan_changed.wait(lock, [&] { return s.scan_wanted && !s.scanning; });
    s.scan_wanted = false;
    // Before the first build there is nothing to refresh, and a virtual-only table must stay
    // without sound-card devices.
    if (!s.table.built || s.table.virtual_only) continue;
    s.scanning = true;
    lock.unlock();
    wave::HostDevices host = wave::ScanHostDevices();
    lock.lock();
    s.scanning = false;
    // Wakes a BuildLocked waiting for the scan to end.
    s.scan_changed.notify_all();
    // A table built anew meanwhile, now without the sound card, keeps it so.
    if (!s.table.built || s.table.virtual_only) continue;
    const auto before = HostView(s.table);
    RefreshHostLocked(s.table, std::move(host));
    // Identical views mean the windows are not told, so repeated scans with no change stay silent.
    if (HostView(s.table) == before) continue;
    lock.unlock();
    // Posted with the lock let go, so a window procedure that calls back into the wave functions
    // cannot block on the mutex.
    PostMessageA(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
    lock.lock();
  }
}

// Builds the table, asking the sound server with the lock let go meanwhile
// (and after a scan in progress). False when `only_unused` and a device was
// open, or opened meanwhile.
bool BuildLocked(State& s, std::unique_lock<std::mutex>& lock, bool only_unused) {
  // Waiting here lets a scanner pass that is already running finish and swap its answer in first;
  // the scan below then replaces it with a newer one.
  s.scan_changed.wait(lock, [&] { return !s.scanning; });
  // Checked again after the scan, since a port may have been opened while the lock was let go.
  if (only_unused && !s.ports.empty()) return false;
  const char* audio = std::getenv("QUELLIX_AUDIO");
  const bool virtual_only = audio && std::strcmp(audio, "virtual") == 0;
  wave::HostDevices host;
  if (!virtual_only) {
    static std::once_flag listening;
    // The change listener is registered once, on the first build that uses the sound card; later
    // builds, virtual or not, leave it registered.
    std::call_once(listening, [] { wave::ListenToHostDevices(&HostDevicesChanged); });
    s.scanning = true;
    lock.unlock();
    host = wave::ScanHostDevices();
    lock.lock();
    s.scanning = false;
    s.scan_changed.notify_all();
    // A refused build leaves the old table as it was; `scanning` was already reset above.
    if (only_unused && !s.ports.empty()) return false;
  }
  Table& table = s.table;
  table.virtual_only = virtual_only;
  auto loopback = wave::MakeLoopbackDevices();
  std::vector<std::shared_ptr<WaveDevice>> faulty;
  if (wavedev::FaultyDevicesListed()) {
    faulty = wave::MakeFaultyDevices();
    wavedev::ConfigureFaultyFromEnvironment();
  }
  // Under virtual_only `host` stays default-constructed, so both host counts are 0 and the mapper
  // resolves to the loopback device.
  table.absent = host.absent;
  for (Direction d : {Direction::kIn, Direction::kOut}) {
    auto& list = table.devices[Index(d)];
    list = d == Direction::kIn ? std::move(host.in) : std::move(host.out);
    table.host_count[Index(d)] = list.size();
    // The pair is crossed: capture lists loopback[1] and playback loopback[0], so what one side
    // plays the other records.
    list.push_back(d == Direction::kIn ? loopback[1] : loopback[0]);
    if (d == Direction::kIn) list.push_back(wave::MakeFileInputDevice());
    if (!faulty.empty()) list.push_back(d == Direction::kIn ? faulty[1] : faulty[0]);
    SetMapped(table, d, d == Direction::kIn ? host.default_in : host.default_out);
  }
  table.built = true;
  return true;
}

// The table, built at its first use; the lock may be let go meanwhile.
Table& TableLocked(std::unique_lock<std::mutex>& lock) {
  State& s = TheState();
  while (!s.table.built) BuildLocked(s, lock, false);
  return s.table;
}

std::unique_lock<std::mutex> Lock() { return std::unique_lock(TheState().mutex); }

size_t DeviceCount(Direction d) {
  auto lock = Lock();
  return TableLocked(lock).devices[Index(d)].size();
}

// The device of an id (the mapper resolved), or null.
std::shared_ptr<WaveDevice> FindDevice(Direction d, UINT id, UINT* resolved) {
  auto lock = Lock();
  Table& table = TableLocked(lock);
  const auto& list = table.devices[Index(d)];
  // WAVE_MAPPER is replaced by the mapped index before the range check; `resolved` is written only
  // when a device is found.
  if (id == WAVE_MAPPER) id = static_cast<UINT>(table.mapped[Index(d)]);
  if (id >= list.size()) return nullptr;
  if (resolved) *resolved = id;
  return list[id];
}

std::shared_ptr<WavePort> FindPort(Direction d, uintptr_t handle) {
  std::lock_guard lock(TheState().mutex);
  auto& ports = TheState().ports;
  auto it = ports.find(handle);
  // A handle of the other direction is treated as unknown, so a capture handle passed to a
  // playback call fails as an invalid handle.
  if (it == ports.end() || it->second->direction() != d) return nullptr;
  return it->second;
}

wave::DeviceCaps CapsOf(Direction d, UINT id, MMRESULT* result) {
  auto device = FindDevice(d, id, nullptr);
  if (!device) {
    *result = MMSYSERR_BADDEVICEID;
    return {};
  }
  *result = device->Fault(Call::kGetDevCaps);
  wave::DeviceCaps caps = device->Caps();
  // The mapper reports the mapped device's caps under its own name.
  if (id == WAVE_MAPPER) caps.name = "Wave Mapper";
  return caps;
}

template <class CAPS>
void FillCaps(const wave::DeviceCaps& caps, CAPS* out) {
  out->wMid = caps.mid;
  out->wPid = caps.pid;
  out->vDriverVersion = caps.version;
  std::memset(out->szPname, 0, sizeof(out->szPname));
  // At most 31 characters of a 32-byte szPname are copied; the memset above leaves the rest, and
  // the terminator, zero.
  std::strncpy(out->szPname, caps.name.c_str(), sizeof(out->szPname) - 1);
  out->dwFormats = caps.formats;
  out->wChannels = caps.channels;
}

MMRESULT Open(Direction d, uintptr_t* handle_out, UINT id, const WAVEFORMATEX* format, DWORD_PTR callback,
              DWORD_PTR instance, DWORD flags) {
  constexpr DWORD kKnownFlags =
      CALLBACK_TYPEMASK | WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED | WAVE_FORMAT_DIRECT;
  if (flags & ~kKnownFlags) return MMSYSERR_INVALFLAG;
  const DWORD type = flags & CALLBACK_TYPEMASK;
  // CALLBACK_TASK passes as well, being the same value as CALLBACK_THREAD.
  if (type != CALLBACK_NULL && type != CALLBACK_FUNCTION && type != CALLBACK_EVENT &&
      type != CALLBACK_THREAD && type != CALLBACK_WINDOW)
    return MMSYSERR_INVALFLAG;
  const bool query = flags & WAVE_FORMAT_QUERY;
  if (!format || (!query && !handle_out)) return MMSYSERR_INVALPARAM;
  UINT resolved = 0;
  auto device = FindDevice(d, id, &resolved);
  if (!device) return MMSYSERR_BADDEVICEID;
  if (MMRESULT r = device->CheckFormat(*format)) return r;
  // A query returns before the callback checks and the Fault hook, so it needs neither a callback
  // nor a handle pointer.
  if (query) return MMSYSERR_NOERROR;
  if (type != CALLBACK_NULL && callback == 0) return MMSYSERR_INVALPARAM;
  if (type == CALLBACK_WINDOW && !IsWindow(reinterpret_cast<HWND>(callback))) return MMSYSERR_INVALPARAM;
  // The Fault hook comes after every argument check, so an injected failure only takes the place
  // of a successful open.
  if (MMRESULT r = device->Fault(Call::kOpen)) return r;

  uintptr_t handle;
  {
    std::lock_guard lock(TheState().mutex);
    handle = TheState().next_handle;
    // Handles step by 0x10: the first is 0x10000, the second 0x10010; a number taken by an open
    // that fails below is not handed out again.
    TheState().next_handle += 0x10;
  }
  auto port = std::make_shared<WavePort>(d, device, resolved, *format,
                                         wave::Callback{type, callback, instance}, handle, id == WAVE_MAPPER);
  std::unique_ptr<wave::WaveStream> stream;
  if (MMRESULT r = device->Open(*format, *port, &stream)) return r;
  // The stream starts before the handle is registered, so no handle call can reach the port before
  // it runs.
  WavePort::Run(port, std::move(stream));
  {
    std::lock_guard lock(TheState().mutex);
    TheState().ports[handle] = port;
  }
  *handle_out = handle;
  // The open notice follows registration and the caller's handle, so a callback that uses the
  // handle finds the port.
  port->DeliverNow(d == Direction::kIn ? WIM_OPEN : WOM_OPEN);
  return MMSYSERR_NOERROR;
}

MMRESULT Close(Direction d, uintptr_t handle) {
  auto port = FindPort(d, handle);
  if (!port) return MMSYSERR_INVALHANDLE;
  if (MMRESULT r = port->device().Fault(Call::kClose)) return r;
  // When the port refuses to close, it stays registered and its handle stays valid.
  if (MMRESULT r = port->Close()) return r;
  {
    std::lock_guard lock(TheState().mutex);
    TheState().ports.erase(handle);
  }
  // Delivered after removal from the map; the local `port` keeps the object alive for this last
  // notice.
  port->DeliverNow(d == Direction::kIn ? WIM_CLOSE : WOM_CLOSE);
  return MMSYSERR_NOERROR;
}

MMRESULT HeaderCall(Direction d, uintptr_t handle, WAVEHDR* header, UINT size, Call call) {
  auto port = FindPort(d, handle);
  if (!port) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = port->device().Fault(call)) return r;
  switch (call) {
    case Call::kPrepare:
      // Prepare needs a data pointer, while queueing accepts a null one for a buffer of zero
      // length.
      if (!header->lpData) return MMSYSERR_INVALPARAM;
      return port->Prepare(header);
    case Call::kUnprepare:
      return port->Unprepare(header);
    default:
      if (!header->lpData && header->dwBufferLength > 0) return MMSYSERR_INVALPARAM;
      return port->Queue(header);
  }
}

MMRESULT PortCall(Direction d, uintptr_t handle, Call call) {
  auto port = FindPort(d, handle);
  if (!port) return MMSYSERR_INVALHANDLE;
  // The Fault hook is asked before the switch, even for a call that then answers not supported.
  if (MMRESULT r = port->device().Fault(call)) return r;
  switch (call) {
    case Call::kStart:
      return port->Start();
    case Call::kStop:
      return port->Stop();
    case Call::kPause:
      return port->Pause();
    case Call::kRestart:
      return port->Restart();
    case Call::kReset:
      return port->Reset();
    case Call::kBreakLoop:
      return port->BreakLoop();
    default:
      return MMSYSERR_NOTSUPPORTED;
  }
}

MMRESULT GetPosition(Direction d, uintptr_t handle, MMTIME* time, UINT size) {
  auto port = FindPort(d, handle);
  if (!port) return MMSYSERR_INVALHANDLE;
  if (!time || size < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  if (MMRESULT r = port->device().Fault(Call::kGetPosition)) return r;
  uint64_t bytes = 0;
  // `bytes` is the port's position; the conversions below derive each unit from the open format.
  if (MMRESULT r = port->Position(&bytes)) return r;
  const WAVEFORMATEX& f = port->format();
  switch (time->wType) {
    case TIME_MS:
      // Example: 88200 bytes at 176400 bytes per second give 500 ms; the product is taken in 64
      // bits before dividing.
      time->u.ms = static_cast<DWORD>(bytes * 1000 / f.nAvgBytesPerSec);
      break;
    case TIME_SAMPLES:
      if (!port->device().PositionInBytesOnly()) {
        // Example: 88200 bytes with nBlockAlign 4 give 22050 samples.
        time->u.sample = static_cast<DWORD>(bytes / f.nBlockAlign);
        break;
      }
      [[fallthrough]];
    default:
      // Formats the devices do not keep come back in bytes, as callers expect.
      time->wType = TIME_BYTES;
      time->u.cb = static_cast<DWORD>(bytes);
      break;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT GetId(Direction d, uintptr_t handle, UINT* id) {
  auto port = FindPort(d, handle);
  if (!port) return MMSYSERR_INVALHANDLE;
  if (!id) return MMSYSERR_INVALPARAM;
  *id = port->device_id();
  return MMSYSERR_NOERROR;
}

const char* ErrorText(MMRESULT error) {
  switch (error) {
    case MMSYSERR_NOERROR:
      return "The operation completed successfully.";
    case MMSYSERR_ERROR:
      return "An unspecified error occurred.";
    case MMSYSERR_BADDEVICEID:
      return "The device identifier is out of range.";
    case MMSYSERR_NOTENABLED:
      return "The driver could not be enabled.";
    case MMSYSERR_ALLOCATED:
      return "The device is already in use by another client.";
    case MMSYSERR_INVALHANDLE:
      return "The device handle is not valid.";
    case MMSYSERR_NODRIVER:
      return "No driver is installed for the device.";
    case MMSYSERR_NOMEM:
      return "Not enough memory is available for the operation.";
    case MMSYSERR_NOTSUPPORTED:
      return "The device does not support this operation.";
    case MMSYSERR_BADERRNUM:
      return "The error number is out of range.";
    case MMSYSERR_INVALFLAG:
      return "An invalid flag was passed.";
    case MMSYSERR_INVALPARAM:
      return "An invalid parameter was passed.";
    case MMSYSERR_HANDLEBUSY:
      return "The handle is in use by another thread.";
    case MMSYSERR_INVALIDALIAS:
      return "The alias is not valid.";
    case MMSYSERR_BADDB:
      return "The driver settings are damaged.";
    case MMSYSERR_KEYNOTFOUND:
      return "A driver setting was not found.";
    case MMSYSERR_READERROR:
      return "The driver settings could not be read.";
    case MMSYSERR_WRITEERROR:
      return "The driver settings could not be written.";
    case MMSYSERR_DELETEERROR:
      return "A driver setting could not be deleted.";
    case MMSYSERR_VALNOTFOUND:
      return "A driver setting value was not found.";
    case MMSYSERR_NODRIVERCB:
      return "The driver did not answer its callback.";
    case WAVERR_BADFORMAT:
      return "The device cannot use this wave format.";
    case WAVERR_STILLPLAYING:
      return "Buffers are still queued with the device.";
    case WAVERR_UNPREPARED:
      return "The buffer header has not been prepared.";
    case WAVERR_SYNC:
      return "The device works synchronously only.";
    default:
      // Unknown codes give null, which GetErrorText turns into MMSYSERR_BADERRNUM.
      return nullptr;
  }
}

MMRESULT GetErrorText(MMRESULT error, char* text, UINT size) {
  if (!text || size == 0) return MMSYSERR_INVALPARAM;
  // A sound-card device that failed says in its own words what happened.
  std::string trouble;
  // The sound-card text, when HostTroubleText gives one, takes the place of the fixed text for
  // that code.
  const char* message = wave::HostTroubleText(error, &trouble) ? trouble.c_str() : ErrorText(error);
  // Cleared first so the caller's buffer holds an empty string even when the code is refused.
  text[0] = '\0';
  if (!message) return MMSYSERR_BADERRNUM;
  // Example: a size of 16 keeps the first 15 characters and the terminator.
  std::strncpy(text, message, size - 1);
  text[size - 1] = '\0';
  return MMSYSERR_NOERROR;
}

uintptr_t H(HWAVEIN h) { return reinterpret_cast<uintptr_t>(h); }
uintptr_t H(HWAVEOUT h) { return reinterpret_cast<uintptr_t>(h); }

// Volume calls name an open output or, as callers may, a device id.
std::shared_ptr<WaveDevice> VolumeDevice(HWAVEOUT handle, MMRESULT* result) {
  // The handle is tried first as an open playback port; failing that its numeric value is taken as
  // a device id, so WAVE_MAPPER cast to a handle reaches the mapped device.
  std::shared_ptr<WaveDevice> device;
  if (auto port = FindPort(Direction::kOut, H(handle))) {
    device = port->shared_device();
  } else {
    device = FindDevice(Direction::kOut, static_cast<UINT>(H(handle)), nullptr);
  }
  *result = device ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
  return device;
}

}  // namespace

UINT waveInGetNumDevs() { return static_cast<UINT>(DeviceCount(Direction::kIn)); }
UINT waveOutGetNumDevs() { return static_cast<UINT>(DeviceCount(Direction::kOut)); }

MMRESULT waveInGetDevCapsA(UINT device_id, WAVEINCAPSA* caps, UINT size) {
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  MMRESULT result;
  const auto info = CapsOf(Direction::kIn, device_id, &result);
  if (result) return result;
  WAVEINCAPSA full;
  FillCaps(info, &full);
  // A caller's record shorter than the full one receives only its leading fields; a longer one
  // gets nothing past the full record.
  std::memcpy(caps, &full, std::min<size_t>(size, sizeof(full)));
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetDevCapsA(UINT device_id, WAVEOUTCAPSA* caps, UINT size) {
  if (!caps || size == 0) return MMSYSERR_INVALPARAM;
  MMRESULT result;
  const auto info = CapsOf(Direction::kOut, device_id, &result);
  if (result) return result;
  WAVEOUTCAPSA full;
  FillCaps(info, &full);
  // Only the playback record carries the support flags.
  full.dwSupport = info.support;
  std::memcpy(caps, &full, std::min<size_t>(size, sizeof(full)));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInGetErrorTextA(MMRESULT error, char* text, UINT size) {
  return GetErrorText(error, text, size);
}
MMRESULT waveOutGetErrorTextA(MMRESULT error, char* text, UINT size) {
  return GetErrorText(error, text, size);
}

MMRESULT waveInOpen(HWAVEIN* handle, UINT device_id, const WAVEFORMATEX* format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
  uintptr_t h = 0;
  const MMRESULT r =
      Open(Direction::kIn, handle ? &h : nullptr, device_id, format, callback, instance, flags);
  // The caller's handle is written only on a real open, never for a query or a failure.
  if (r == MMSYSERR_NOERROR && handle && !(flags & WAVE_FORMAT_QUERY)) *handle = reinterpret_cast<HWAVEIN>(h);
  return r;
}

MMRESULT waveOutOpen(HWAVEOUT* handle, UINT device_id, const WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  uintptr_t h = 0;
  const MMRESULT r =
      Open(Direction::kOut, handle ? &h : nullptr, device_id, format, callback, instance, flags);
  if (r == MMSYSERR_NOERROR && handle && !(flags & WAVE_FORMAT_QUERY))
    *handle = reinterpret_cast<HWAVEOUT>(h);
  return r;
}

MMRESULT waveInClose(HWAVEIN handle) { return Close(Direction::kIn, H(handle)); }
MMRESULT waveOutClose(HWAVEOUT handle) { return Close(Direction::kOut, H(handle)); }

MMRESULT waveInPrepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return HeaderCall(Direction::kIn, H(handle), header, size, Call::kPrepare);
}
MMRESULT waveInUnprepareHeader(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return HeaderCall(Direction::kIn, H(handle), header, size, Call::kUnprepare);
}
MMRESULT waveInAddBuffer(HWAVEIN handle, WAVEHDR* header, UINT size) {
  return HeaderCall(Direction::kIn, H(handle), header, size, Call::kQueue);
}
MMRESULT waveOutPrepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size) {
  return HeaderCall(Direction::kOut, H(handle), header, size, Call::kPrepare);
}
MMRESULT waveOutUnprepareHeader(HWAVEOUT handle, WAVEHDR* header, UINT size) {
  return HeaderCall(Direction::kOut, H(handle), header, size, Call::kUnprepare);
}
MMRESULT waveOutWrite(HWAVEOUT handle, WAVEHDR* header, UINT size) {
  return HeaderCall(Direction::kOut, H(handle), header, size, Call::kQueue);
}

MMRESULT waveInStart(HWAVEIN handle) { return PortCall(Direction::kIn, H(handle), Call::kStart); }
MMRESULT waveInStop(HWAVEIN handle) { return PortCall(Direction::kIn, H(handle), Call::kStop); }
MMRESULT waveInReset(HWAVEIN handle) { return PortCall(Direction::kIn, H(handle), Call::kReset); }
MMRESULT waveOutPause(HWAVEOUT handle) { return PortCall(Direction::kOut, H(handle), Call::kPause); }
MMRESULT waveOutRestart(HWAVEOUT handle) { return PortCall(Direction::kOut, H(handle), Call::kRestart); }
MMRESULT waveOutReset(HWAVEOUT handle) { return PortCall(Direction::kOut, H(handle), Call::kReset); }
MMRESULT waveOutBreakLoop(HWAVEOUT handle) { return PortCall(Direction::kOut, H(handle), Call::kBreakLoop); }

MMRESULT waveInGetPosition(HWAVEIN handle, MMTIME* time, UINT size) {
  return GetPosition(Direction::kIn, H(handle), time, size);
}
MMRESULT waveOutGetPosition(HWAVEOUT handle, MMTIME* time, UINT size) {
  return GetPosition(Direction::kOut, H(handle), time, size);
}

MMRESULT waveInGetID(HWAVEIN handle, UINT* device_id) { return GetId(Direction::kIn, H(handle), device_id); }

MMRESULT waveOutGetVolume(HWAVEOUT handle, DWORD* volume) {
  if (!volume) return MMSYSERR_INVALPARAM;
  MMRESULT result;
  auto device = VolumeDevice(handle, &result);
  if (!device) return result;
  // The Fault hook for volume is the device's, as volume belongs to the device and not to one
  // port.
  if (MMRESULT r = device->Fault(Call::kGetVolume)) return r;
  *volume = device->volume();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutSetVolume(HWAVEOUT handle, DWORD volume) {
  MMRESULT result;
  auto device = VolumeDevice(handle, &result);
  if (!device) return result;
  if (MMRESULT r = device->Fault(Call::kSetVolume)) return r;
  device->set_volume(volume);
  return MMSYSERR_NOERROR;
}

namespace wavedev {

bool RebuildDeviceTable() {
  auto lock = Lock();
  // Refused while any port is open, checked both before and after the server is asked.
  return BuildLocked(TheState(), lock, true);
}

void RescanHostDevices() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // Returns at once; the scanner thread applies the answer later and posts WM_DEVICECHANGE only if
  // the view changed.
  WantScanLocked(s);
}

namespace {

UINT FindByName(Direction d, const std::string& name) {
  auto lock = Lock();
  const auto& list = TableLocked(lock).devices[Index(d)];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->Caps().name == name) return static_cast<UINT>(i);
  return WAVE_MAPPER;
}

UINT Mapped(Direction d) {
  auto lock = Lock();
  Table& table = TableLocked(lock);
  // An empty list gives WAVE_MAPPER instead of the index 0 that SetMapped would leave.
  return table.devices[Index(d)].empty() ? WAVE_MAPPER : static_cast<UINT>(table.mapped[Index(d)]);
}

bool IsReal(Direction d, UINT id) {
  auto device = FindDevice(d, id, nullptr);
  return device && device->IsReal();
}

// The devices of one direction at one moment: what the table holds is
// taken under the lock, their names and identities asked for after it.
std::vector<std::shared_ptr<WaveDevice>> DevicesNow(Direction d) {
  auto lock = Lock();
  // Copies the shared pointers under the lock; the devices stay alive after a refresh drops them
  // from the table.
  return TableLocked(lock).devices[Index(d)];
}

std::vector<WaveDeviceEntry> Entries(Direction d) {
  std::vector<WaveDeviceEntry> entries;
  // Caps and Identity are asked without the table's lock, so a slow device does not hold up other
  // table users.
  for (const auto& device : DevicesNow(d)) entries.push_back({device->Caps().name, device->Identity()});
  return entries;
}

std::string IdentityOf(Direction d, UINT id) {
  // The mapper has no identity of its own, since the device it stands for can change with the
  // server's default.
  if (id == WAVE_MAPPER) return {};
  auto device = FindDevice(d, id, nullptr);
  return device ? device->Identity() : std::string();
}

UINT FindByIdentity(Direction d, const std::string& identity) {
  if (identity.empty()) return WAVE_MAPPER;
  const auto devices = DevicesNow(d);
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i]->Identity() == identity) return static_cast<UINT>(i);
  return WAVE_MAPPER;
}

}  // namespace

std::vector<WaveDeviceEntry> WaveInDeviceEntries() { return Entries(Direction::kIn); }
std::vector<WaveDeviceEntry> WaveOutDeviceEntries() { return Entries(Direction::kOut); }
std::string WaveInDeviceIdentity(UINT device_id) { return IdentityOf(Direction::kIn, device_id); }
std::string WaveOutDeviceIdentity(UINT device_id) { return IdentityOf(Direction::kOut, device_id); }
UINT FindWaveInDeviceByIdentity(const std::string& identity) {
  return FindByIdentity(Direction::kIn, identity);
}
UINT FindWaveOutDeviceByIdentity(const std::string& identity) {
  return FindByIdentity(Direction::kOut, identity);
}

UINT FindWaveInDevice(const std::string& name) { return FindByName(Direction::kIn, name); }
uint64_t LostCaptureBytes(HWAVEIN handle) {
  auto port = FindPort(Direction::kIn, H(handle));
  if (!port) return 0;
  // The port is found under the table's mutex, which FindPort has let go by now; the count is then
  // read under waitcore::Mutex().
  std::lock_guard lock(waitcore::Mutex());
  return port->lost();
}
UINT FindWaveOutDevice(const std::string& name) { return FindByName(Direction::kOut, name); }
std::string HostDevicesAbsent() {
  auto lock = Lock();
  // Builds the table first when needed, so the answer reflects at least one server query unless
  // the table is virtual only.
  return TableLocked(lock).absent;
}
UINT MappedWaveInDevice() { return Mapped(Direction::kIn); }
UINT MappedWaveOutDevice() { return Mapped(Direction::kOut); }
bool IsRealWaveInDevice(UINT device_id) {
  // The mapper is never reported as real, even when it stands for a sound-card device.
  return device_id != WAVE_MAPPER && IsReal(Direction::kIn, device_id);
}
bool IsRealWaveOutDevice(UINT device_id) {
  return device_id != WAVE_MAPPER && IsReal(Direction::kOut, device_id);
}

}  // namespace wavedev

}  // namespace plat
