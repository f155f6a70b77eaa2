#include "platform/backend/Audio.h"

#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/backend/PulseAudio.h"
#include "platform/backend/SdlAudio.h"

namespace plat::backend {

namespace {

constexpr size_t kLongestName = 31;  // what device capabilities hold

// Cuts a name to `bytes` at a character boundary.
std::string Cut(const std::string& name, size_t bytes) {
  if (name.size() <= bytes) return name;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  std::string cut = name.substr(0, end);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut;
}

// Names fit the capabilities and stay apart: a repeat gets " 2", " 3", ...
void FitNames(std::vector<AudioDeviceInfo>& devices) {
  std::set<std::string> taken;
  for (AudioDeviceInfo& device : devices) {
    std::string name = Cut(device.name, kLongestName);
    for (int n = 2; taken.count(name); ++n) {
      const std::string suffix = " " + std::to_string(n);
      name = Cut(device.name, kLongestName - suffix.size()) + suffix;
    }
    taken.insert(name);
    device.name = name;
  }
}

constexpr char kPulse[] = "pulse:";
constexpr char kSdl[] = "sdl:";

void Mark(std::vector<AudioDeviceInfo>& devices, const char* prefix) {
  for (AudioDeviceInfo& device : devices) device.id = prefix + device.id;
  FitNames(devices);
}

// The sound server where one answers, else SDL's audio (ALSA on a machine
// with no server); SDL alone where SDL_AUDIODRIVER names one of its drivers.
// Once a server has answered, its absence is told as such: the sound card is
// the server's, and the program waits for it to come back rather than
// taking the card from under it.
class DesktopAudio : public Audio {
 public:
  DesktopAudio() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    sdl_only_ =
        driver && *driver && std::strcmp(driver, "pulseaudio") != 0 && std::strcmp(driver, "pipewire") != 0;
  }

  AudioDeviceList Scan() override {
    std::string absent;
    if (!sdl_only_) {
      AudioDeviceList list = pulse_.Scan();
      if (list.absent.empty() || pulse_.EverConnected()) {
        Mark(list.capture, kPulse);
        Mark(list.playback, kPulse);
        return list;
      }
      absent = list.absent;
    }
    AudioDeviceList list = sdl_.Scan();
    Mark(list.capture, kSdl);
    Mark(list.playback, kSdl);
    if (list.capture.empty() && list.playback.empty()) list.absent = absent;
    return list;
  }

  std::unique_ptr<AudioStream> Open(const std::string& id, bool capture, const AudioFormat& format,
                                    AudioCallback callback, void* context, std::string* why,
                                    bool* gone) override {
    if (id.rfind(kPulse, 0) == 0)
      return pulse_.Open(id.substr(sizeof kPulse - 1), capture, format, callback, context, why, gone);
    if (id.rfind(kSdl, 0) == 0)
      return sdl_.Open(id.substr(sizeof kSdl - 1), capture, format, callback, context, why, gone);
    *gone = true;
    *why = "no audio system has it";
    return nullptr;
  }

  void Listen(AudioChangeListener listener) override { pulse_.Listen(listener); }

 private:
  bool sdl_only_ = false;
  PulseAudio pulse_;
  SdlAudio sdl_;
};

}  // namespace

std::string DefaultDeviceId(const std::string& id) {
  // The audio system's prefix, naming no device of it.
  for (const char* prefix : {kPulse, kSdl})
    if (id.rfind(prefix, 0) == 0) return prefix;
  return {};
}

Audio& HostAudio() {
  // Never destroyed: device threads may outlive static destruction.
  static Audio* audio = new DesktopAudio;
  return *audio;
}

}  // namespace plat::backend
