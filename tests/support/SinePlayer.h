#pragma once
// A 1 kHz tone at 44.1 kHz, 16-bit stereo, played through an output of the
// device table on the left channel (the right stays silent), fed as the
// program feeds it: from a thread that refills each buffer as it comes back,
// whatever the caller's own thread waits for. A buffer is known to be back by
// the device layer's notice of it (its header's flags are the layer's to
// change under its own lock). A caller may have each notice do more on the
// layer's thread before it returns (hand the buffer to a window, say).
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/Sync.h"
#include "platform/mm/WaveDevices.h"

namespace testsupport {

class SinePlayer {
 public:
  static constexpr int kRate = 44100;
  static constexpr size_t kFrameBytes = 4;

  // Its format: 44.1 kHz, 16-bit stereo.
  static plat::WAVEFORMATEX Format() {
    plat::WAVEFORMATEX format{};
    format.wFormatTag = plat::WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kFrameBytes;
    format.nAvgBytesPerSec = kRate * kFrameBytes;
    return format;
  }

  // `buffers` of 2048 frames (46 ms) each; `on_done` runs in each buffer's notice.
  explicit SinePlayer(plat::UINT id, size_t buffers = 4, std::function<void()> on_done = {})
      : on_done_(std::move(on_done)) {
    const plat::WAVEFORMATEX format = Format();
    for (size_t i = 0; i < buffers; ++i) buffers_.push_back(std::make_unique<Buffer>());
    done_ = plat::CreateEventA(nullptr, plat::FALSE, plat::FALSE, nullptr);
    opened_ = plat::waveOutOpen(&out_, id, &format, reinterpret_cast<plat::DWORD_PTR>(&SinePlayer::Done),
                                reinterpret_cast<plat::DWORD_PTR>(this), plat::CALLBACK_FUNCTION);
    if (opened_ != plat::MMSYSERR_NOERROR) {
      out_ = nullptr;
      return;
    }
    for (size_t i = 0; i < buffers_.size(); ++i) {
      Buffer& b = *buffers_[i];
      b.header.dwUser = i;
      b.data.resize(2048 * kFrameBytes);
      b.header.lpData = b.data.data();
      b.header.dwBufferLength = static_cast<plat::DWORD>(b.data.size());
      Fill(b);
      plat::waveOutPrepareHeader(out_, &b.header, sizeof(plat::WAVEHDR));
      plat::waveOutWrite(out_, &b.header, sizeof(plat::WAVEHDR));
    }
    feeder_ = std::thread([this] {
      while (!stop_) {
        plat::WaitForSingleObject(done_, 100);
        for (auto& b : buffers_) {
          if (stop_ || !b->back.exchange(false)) continue;
          Fill(*b);
          if (const plat::MMRESULT r = plat::waveOutWrite(out_, &b->header, sizeof(plat::WAVEHDR)))
            refused_ = r;
        }
      }
    });
  }
  ~SinePlayer() {
    stop_ = true;
    if (feeder_.joinable()) feeder_.join();
    if (out_) {
      plat::waveOutReset(out_);
      for (auto& b : buffers_) plat::waveOutUnprepareHeader(out_, &b->header, sizeof(plat::WAVEHDR));
      plat::waveOutClose(out_);
    }
    plat::CloseHandle(done_);
  }
  SinePlayer(const SinePlayer&) = delete;
  SinePlayer& operator=(const SinePlayer&) = delete;

  plat::MMRESULT opened() const { return opened_; }
  bool open() const { return out_ != nullptr; }
  plat::MMRESULT refused() const { return refused_; }
  plat::HWAVEOUT handle() const { return out_; }

 private:
  struct Buffer {
    std::vector<char> data;
    plat::WAVEHDR header{};
    std::atomic<bool> back{false};  // the device layer handed it back
  };
  // On the device layer's worker, once a buffer's flags say it is done.
  static void Done(plat::HWAVEOUT, plat::UINT message, plat::DWORD_PTR instance, plat::DWORD_PTR header,
                   plat::DWORD_PTR) {
    if (message != plat::WOM_DONE) return;
    auto* self = reinterpret_cast<SinePlayer*>(instance);
    self->buffers_[reinterpret_cast<plat::WAVEHDR*>(header)->dwUser]->back.store(true);
    plat::SetEvent(self->done_);
    if (self->on_done_) self->on_done_();
  }
  // The sine's phase runs on through the buffers as they are played again.
  void Fill(Buffer& b) {
    auto* s = reinterpret_cast<int16_t*>(b.data.data());
    for (size_t i = 0; i < b.data.size() / kFrameBytes; ++i) {
      s[2 * i] = static_cast<int16_t>(std::lround(8000 * std::sin(phase_)));
      s[2 * i + 1] = 0;
      phase_ = std::fmod(phase_ + 2 * M_PI * 1000 / kRate, 2 * M_PI);
    }
  }

  plat::HANDLE done_ = nullptr;
  plat::HWAVEOUT out_ = nullptr;
  plat::MMRESULT opened_ = plat::MMSYSERR_ERROR;
  const std::function<void()> on_done_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  double phase_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<plat::MMRESULT> refused_{plat::MMSYSERR_NOERROR};
  std::thread feeder_;
};

}  // namespace testsupport
