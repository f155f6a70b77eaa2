#include "platform/mm/WaveHost.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/backend/Audio.h"
#include "platform/mm/WaveRing.h"

namespace plat::wave {

namespace {

// Capture keeps a second or more for a worker held up by a busy lock;
// playback keeps a few periods ahead of the device.
constexpr size_t kPlaybackPeriodsAhead = 3;
constexpr size_t kRingPeriods = 8;
constexpr size_t kLongestPeriod = 4096;  // frames

// The device thread never waits for the lock: a capture only fills the ring
// and wakes the port's worker, which moves the data to the headers under the
// lock, once the ring holds what completes the buffer being filled, however
// small the pieces the device hands over. Playback takes what the device asks
// for straight from the queued headers whenever the lock is free, as a
// desktop player reads its file in the server's callback; the worker keeps
// the ring full for the times the lock is taken.
class HostStream : public WaveStream {
 public:
  HostStream(const WAVEFORMATEX& format, bool capture, std::string name, WavePort& port)
      : capture_(capture), block_(format.nBlockAlign), name_(std::move(name)), port_(port) {}
  ~HostStream() override {
    // The device goes first: its callback uses the ring.
    device_.reset();
  }

  // MMSYSERR_NOERROR, or the failure with its words set for the error text.
  MMRESULT Open(const std::string& id, const WAVEFORMATEX& format) {
    backend::AudioFormat f;
    f.rate = static_cast<int>(format.nSamplesPerSec);
    f.bits = format.wBitsPerSample;
    f.channels = format.nChannels;
    // Ready before the first callback; whole frames, so playback spans keep
    // their channels in place for the volume; a second or more.
    ring_ = std::make_unique<ByteRing>(
        std::max<size_t>(format.nSamplesPerSec, kRingPeriods * kLongestPeriod) * block_);
    std::string why;
    bool gone = false;
    device_ = backend::HostAudio().Open(id, capture_, f, &HostStream::OnPeriod, this, &why, &gone);
    if (!device_) {
      const MMRESULT result = gone ? MMSYSERR_NODRIVER : MMSYSERR_ERROR;
      SetHostTrouble(result, "The device \"" + name_ + "\" could not be opened: " + why + ".");
      return result;
    }
    const size_t period = std::max<size_t>(device_->PeriodBytes(), block_);
    held_ = std::max<size_t>(format.nSamplesPerSec / 4, 1) * block_;
    ahead_.store(std::min(ring_->capacity() / 2, kPlaybackPeriodsAhead * period) / block_ * block_);
    return MMSYSERR_NOERROR;
  }

  void Update(WavePort& port, int64_t) override {
    worker_.store(port.worker_id());
    if (capture_) Take(port);
    if (!port.gone() && device_->Lost(nullptr)) {
      std::string why = "it stopped";
      device_->Lost(&why);
      SetHostTrouble(MMSYSERR_NODRIVER, "The device \"" + name_ + "\" is gone: " + why + ".");
      port.Lose(MMSYSERR_NODRIVER);
      return;
    }
    if (capture_) return;
    Refill(port);
  }

  // held: the ring topped up from the headers, and the headers the device
  // has been given whole go back.
  void Refill(WavePort& port) {
    const size_t pending = ring_->Pending(), ahead = ahead_.load();
    if (pending < ahead && port.HasData())
      ring_->Produce(ahead - pending, [&](BYTE* out, size_t bytes) { return port.Play(out, bytes); });
    port.ReleasePlayed(ring_->Pending());
  }

  // Capture: what the device handed over goes to the headers as they have
  // room. What finds none waits in the ring for the program's next buffers,
  // a quarter of a second at most: older sound is dropped first, oldest
  // first, in whole frames, and counts as lost, so a program held up sees
  // the sound of now when it comes back.
  void Take(WavePort& port) {
    if (const size_t overflow = overflow_.exchange(0)) port.CaptureLost(overflow);
    size_t readable = ring_->Readable();
    if (!port.running()) {
      ring_->Consume(readable, [&](const BYTE*, size_t n) { port.CaptureLost(n); });
    } else {
      const size_t room = port.CaptureRoom();
      if (readable > held_ + room) {
        const size_t drop = std::min(readable, (readable - held_ - room + block_ - 1) / block_ * block_);
        readable -= ring_->Consume(drop, [&](const BYTE*, size_t n) { port.CaptureLost(n); });
      }
      ring_->Consume(std::min(readable, room),
                     [&](const BYTE* data, size_t bytes) { port.Capture(data, bytes); });
    }
    wake_at_.store(WakeAt(port));
    // Pairs with the device thread's: one of the two sees the other's change.
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }

  // held: the bytes in the ring worth the worker's waking: what completes
  // the buffer being filled; else, past the sound kept for the program, what
  // is to be dropped.
  size_t WakeAt(const WavePort& port) const {
    const int64_t completes = port.BytesToCompletion();
    if (port.running() && completes > 0)
      return std::min(static_cast<size_t>(completes), ring_->capacity() / 2);
    return held_ + block_;
  }

  bool HasWork(const WavePort& port) const override {
    if (!port.gone() && device_->Lost(nullptr)) return true;
    if (capture_) return overflow_.load() > 0 || ring_->Readable() >= WakeAt(port);
    const size_t pending = ring_->Pending();
    return (pending < ahead_.load() && ring_->Free() > 0 && port.HasData()) || port.HasPlayed(pending);
  }

  // Paused playback holds what the device has rather than letting it play out.
  void RunChanged(WavePort& port, int64_t) override {
    if (!capture_) device_->Hold(!port.running());
  }

  uint64_t Unplayed(const WavePort&) const override { return capture_ ? 0 : ring_->Pending(); }

  void Discard(WavePort&) override {
    if (capture_) return;
    ring_->DiscardWritten();
    device_->Discard();
  }

 private:
  // On the device's thread.
  static size_t OnPeriod(void* context, uint8_t* data, size_t bytes) {
    auto* self = static_cast<HostStream*>(context);
    // Without data the device is lost: the worker only needs waking, and
    // asks the device what happened.
    size_t given = bytes;
    if (data && self->capture_) {
      // Whole frames only, so what the headers get keeps its channels in place.
      const size_t fit = std::min(bytes, self->ring_->Free()) / self->block_ * self->block_;
      const size_t written = self->ring_->Write(data, fit);
      if (written < bytes) {
        self->overflow_.fetch_add(bytes - written);
      } else {
        // Pairs with the worker's reading of the ring after it set wake_at_.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (self->ring_->Readable() < self->wake_at_.load()) return given;
      }
    } else if (data) {
      given = 0;
      // What the ring holds was taken from the headers first and goes first.
      self->ring_->Consume(bytes, [&](const BYTE* from, size_t n) {
        std::memcpy(data + given, from, n);
        given += n;
      });
      // The rest, the ring's refill and the notices of the headers played
      // all come in one run under the lock, so a worker held up delivering a
      // notice (or waiting for the lock's holder) holds up no sound.
      std::unique_lock lock(waitcore::Mutex(), std::try_to_lock);
      if (lock.owns_lock()) {
        if (given < bytes) given += self->port_.Play(data + given, bytes - given);
        self->Refill(self->port_);
        return given;
      }
    }
    // Only the port's worker waits for the ring; it looks once before it first waits.
    if (const DWORD worker = self->worker_.load())
      waitcore::NotifyThread(worker);
    else
      waitcore::NotifyAll();
    return given;
  }

  const bool capture_;
  const size_t block_;
  const std::string name_;
  // Outlives the device: a port destroys its stream before anything else.
  WavePort& port_;
  // Set once the device is open, when its thread may already be playing.
  std::atomic<size_t> ahead_{0};
  size_t held_ = 0;
  std::atomic<size_t> overflow_{0};
  // Capture: the worker is woken once the ring holds this much (0 until it first looked).
  std::atomic<size_t> wake_at_{0};
  std::atomic<DWORD> worker_{0};
  std::unique_ptr<ByteRing> ring_;
  std::unique_ptr<backend::AudioStream> device_;
};

class HostDevice : public WaveDevice {
 public:
  HostDevice(Direction direction, const backend::AudioDeviceInfo& info, int index)
      : WaveDevice(direction), name_(info.name), id_(info.id), index_(index), channels_(info.channels) {}

  DeviceCaps Caps() const override {
    DeviceCaps caps;
    caps.name = name_.substr(0, MAXPNAMELEN - 1);
    caps.pid = static_cast<WORD>(0x100 + index_);
    caps.channels = static_cast<WORD>(std::clamp(channels_, 1, 8));
    return caps;
  }
  std::string Identity() const override { return id_; }
  bool IsReal() const override { return true; }
  MMRESULT Open(const WAVEFORMATEX& format, WavePort& port, std::unique_ptr<WaveStream>* stream) override {
    if (direction() == Direction::kOut) port.DeferPlayed();
    auto host = std::make_unique<HostStream>(format, direction() == Direction::kIn, name_, port);
    // The mapper's stream goes where the system's default goes; a device
    // chosen by name stays that device.
    const std::string id = port.mapped() ? backend::DefaultDeviceId(id_) : id_;
    if (const MMRESULT result = host->Open(id, format)) return result;
    *stream = std::move(host);
    return MMSYSERR_NOERROR;
  }

 private:
  const std::string name_;
  const std::string id_;
  const int index_;
  const int channels_;
};

std::vector<std::shared_ptr<WaveDevice>> Devices(Direction direction,
                                                 const std::vector<backend::AudioDeviceInfo>& infos) {
  std::vector<std::shared_ptr<WaveDevice>> devices;
  for (size_t i = 0; i < infos.size(); ++i)
    devices.push_back(std::make_shared<HostDevice>(direction, infos[i], static_cast<int>(i)));
  return devices;
}

std::mutex trouble_mutex;
MMRESULT trouble_result = MMSYSERR_NOERROR;
std::string trouble_text;

}  // namespace

void SetHostTrouble(MMRESULT result, const std::string& text) {
  std::lock_guard lock(trouble_mutex);
  trouble_result = result;
  trouble_text = text;
}

bool HostTroubleText(MMRESULT result, std::string* text) {
  std::lock_guard lock(trouble_mutex);
  if (result == MMSYSERR_NOERROR || result != trouble_result) return false;
  *text = trouble_text;
  return true;
}

void ListenToHostDevices(void (*listener)()) { backend::HostAudio().Listen(listener); }

HostDevices ScanHostDevices() {
  const backend::AudioDeviceList list = backend::HostAudio().Scan();
  HostDevices devices;
  devices.in = Devices(Direction::kIn, list.capture);
  devices.out = Devices(Direction::kOut, list.playback);
  devices.default_in = list.default_capture;
  devices.default_out = list.default_playback;
  devices.absent = list.absent;
  return devices;
}

}  // namespace plat::wave
