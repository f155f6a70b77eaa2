#pragma once
// The sound card as the backend offers it: the capture and playback devices
// and streams of raw PCM frames. The multimedia layer builds its wave devices
// on this; nothing above platform/backend knows which audio system serves it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat::backend {

struct AudioDeviceInfo {
  // What the user reads: the audio system's own description, unique in its
  // list and at most 31 bytes, so device capabilities keep it whole.
  std::string name;
  // What Open takes.
  std::string id;
  int channels = 2;
};

struct AudioDeviceList {
  std::vector<AudioDeviceInfo> capture;
  std::vector<AudioDeviceInfo> playback;
  // The devices the system prefers (0 when it names none).
  size_t default_capture = 0;
  size_t default_playback = 0;
  // Why there are no devices, in plain words, when the audio system could
  // not be reached ("No sound server answered: Connection refused."); empty otherwise.
  std::string absent;
};

struct AudioFormat {
  int rate = 44100;
  int bits = 16;  // 8: unsigned; 16: signed little-endian
  int channels = 2;
};

// Runs on the device's own thread: capture hands over what was recorded (any
// number of whole frames); playback fills `data` (at most one period) with
// what it has and returns how many bytes that is: the audio system plays
// silence for the rest only when it would otherwise run dry. It must not
// block or allocate. Once the device is lost it runs one last time with no
// data (null, 0); Lost then says why.
using AudioCallback = size_t (*)(void* context, uint8_t* data, size_t bytes);

// An open device, running from its opening on. Destroying it stops the device
// and waits for a callback in progress.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Bytes the device moves per callback (playback), or about so (capture).
  virtual size_t PeriodBytes() const = 0;
  // Playback: what was handed over and not played yet is dropped, before
  // anything handed over after. Any thread; it does not wait.
  virtual void Discard() {}
  // Playback: held, what was handed over waits unplayed until released.
  // Any thread; it does not wait.
  virtual void Hold(bool held) { (void)held; }
  // True once the device or its server went away; the stream moves no more
  // data and `why` says what happened, in plain words. Any thread.
  virtual bool Lost(std::string* why) const {
    (void)why;
    return false;
  }
};

// Called on the audio system's own thread when devices came or went or the
// server was lost or came back. It must not block.
using AudioChangeListener = void (*)();

class Audio {
 public:
  virtual ~Audio() = default;
  // The devices of both directions as the audio system has them now.
  virtual AudioDeviceList Scan() = 0;
  // The id DefaultDeviceId gives opens the system's default device and
  // follows the default as it changes; a named device stays that device.
  // Null when the device cannot be opened in this format; `why` then says
  // why in plain words, and `gone` is set when the device is not there. A
  // stream the audio system has not answered for yet comes back connecting:
  // it moves data once answered, and a refusal then ends it as a loss.
  virtual std::unique_ptr<AudioStream> Open(const std::string& id, bool capture, const AudioFormat& format,
                                            AudioCallback callback, void* context, std::string* why,
                                            bool* gone) = 0;
  // The one listener of device changes (none by default).
  virtual void Listen(AudioChangeListener listener) { (void)listener; }
};

// The id that stands for the default device of the audio system that has
// the device `id`.
std::string DefaultDeviceId(const std::string& id);

// The sound card of the process, made on first use: the desktop's sound
// server through its own client library, or SDL's audio where no server
// answers or SDL_AUDIODRIVER names one of SDL's drivers.
Audio& HostAudio();

}  // namespace plat::backend
