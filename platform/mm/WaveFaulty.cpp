/*
 * Provides one faulty output and one faulty input whose behaviour comes from a per-direction
 * configuration: refused formats, per-call failure codes, withheld notices and byte-only
 * positions. Both configurations live in one process-wide record guarded by its own mutex; device
 * methods read it under that mutex, while the setters replace a side's configuration whole. An
 * opened faulty device plays and records through a clock-driven stream. The environment parser
 * turns a comma list of call names, each optionally followed by =code, into the failure map for
 * each side.
 */
#include "platform/mm/WaveFaulty.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/mm/WaveClock.h"

namespace plat::wave {

namespace {

// in and out hold each direction's configuration; listed makes FaultyDevicesListed report true
// without consulting the environment.
struct Configs {
  std::mutex mutex;
  wavedev::FaultyConfig in;
  wavedev::FaultyConfig out;
  bool listed = false;
};

Configs& TheConfigs() {
  static Configs* configs = new Configs;  // read by device threads that may outlive statics
  return *configs;
}

class FaultyDevice : public WaveDevice {
 public:
  using WaveDevice::WaveDevice;

  DeviceCaps Caps() const override {
    DeviceCaps caps;
    caps.name = direction() == Direction::kOut ? "Faulty Output" : "Faulty Input";
    caps.pid = direction() == Direction::kOut ? 0x20 : 0x21;
    caps.formats = Config().formats;
    return caps;
  }
  // The configuration's own refusal is checked first, then the default PCM ranges.
  MMRESULT CheckFormat(const WAVEFORMATEX& format) const override {
    // A copy is taken so that refuse_format runs without the configuration mutex held.
    const wavedev::FaultyConfig config = Config();
    if (config.refuse_format && config.refuse_format(format)) return WAVERR_BADFORMAT;
    return WaveDevice::CheckFormat(format);
  }
  MMRESULT Open(const WAVEFORMATEX& format, WavePort&, std::unique_ptr<WaveStream>* stream) override {
    *stream = std::make_unique<ClockStream>(format);
    return MMSYSERR_NOERROR;
  }
  // Returns the configured code for the call, or no error when the call is not listed.
  MMRESULT Fault(Call call) const override {
    std::lock_guard lock(TheConfigs().mutex);
    const auto& fail = Own().fail;
    auto it = fail.find(call);
    return it == fail.end() ? MMSYSERR_NOERROR : it->second;
  }
  bool Withholds(UINT message) const override {
    std::lock_guard lock(TheConfigs().mutex);
    return Own().withhold.count(message) > 0;
  }
  bool PositionInBytesOnly() const override {
    std::lock_guard lock(TheConfigs().mutex);
    return Own().position_in_bytes_only;
  }

 private:
  // Callers hold the configuration mutex, since the setters may replace the record at any time.
  const wavedev::FaultyConfig& Own() const {
    return direction() == Direction::kIn ? TheConfigs().in : TheConfigs().out;
  }
  wavedev::FaultyConfig Config() const {
    std::lock_guard lock(TheConfigs().mutex);
    return Own();
  }
};

}  // namespace

std::vector<std::shared_ptr<WaveDevice>> MakeFaultyDevices() {
  return {std::make_shared<FaultyDevice>(Direction::kOut), std::make_shared<FaultyDevice>(Direction::kIn)};
}

}  // namespace plat::wave

namespace plat::wavedev {

void ListFaultyDevices(bool listed) {
  std::lock_guard lock(wave::TheConfigs().mutex);
  wave::TheConfigs().listed = listed;
}

// An explicit listing wins; otherwise either environment variable being set at all lists them,
// even with an empty value.
bool FaultyDevicesListed() {
  {
    std::lock_guard lock(wave::TheConfigs().mutex);
    if (wave::TheConfigs().listed) return true;
  }
  return std::getenv("QUELLIX_FAULTY_INPUT") || std::getenv("QUELLIX_FAULTY_OUTPUT");
}

void SetFaultyInput(const FaultyConfig& config) {
  std::lock_guard lock(wave::TheConfigs().mutex);
  wave::TheConfigs().in = config;
}

void SetFaultyOutput(const FaultyConfig& config) {
  std::lock_guard lock(wave::TheConfigs().mutex);
  wave::TheConfigs().out = config;
}

// The listed flag is left as it is.
void ResetFaulty() {
  std::lock_guard lock(wave::TheConfigs().mutex);
  wave::TheConfigs().in = {};
  wave::TheConfigs().out = {};
}

}  // namespace plat::wavedev

namespace plat::wavedev {

// Parses entries such as "queue" or "start=7", skipping empty entries between commas; an entry
// without a code fails with MMSYSERR_ALLOCATED. Returns false if any entry has an unknown name or
// a bad code, though every other entry is still recorded.
bool ParseFaultyCalls(const std::string& list, std::map<wave::Call, MMRESULT>* fail) {
  using wave::Call;
  static const std::pair<std::string_view, Call> kNames[] = {
      {"open", Call::kOpen},           {"close", Call::kClose},         {"prepare", Call::kPrepare},
      {"unprepare", Call::kUnprepare}, {"queue", Call::kQueue},         {"start", Call::kStart},
      {"stop", Call::kStop},           {"reset", Call::kReset},         {"pause", Call::kPause},
      {"restart", Call::kRestart},     {"breakloop", Call::kBreakLoop}, {"position", Call::kGetPosition},
      {"caps", Call::kGetDevCaps},     {"getvolume", Call::kGetVolume}, {"setvolume", Call::kSetVolume},
  };
  bool understood = true;
  std::string_view rest = list;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (item.empty()) continue;
    MMRESULT code = MMSYSERR_ALLOCATED;
    if (const size_t equals = item.find('='); equals != std::string_view::npos) {
      const std::string digits(item.substr(equals + 1));
      char* end = nullptr;
      const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
      item = item.substr(0, equals);
      // A code of 0 would be no fault at all.
      if (digits.empty() || *end != '\0' || value == 0 || value > 0xFFFF) {
        // Skipping the name lookup means an entry with a bad code records nothing.
        understood = false;
        continue;
      }
      code = static_cast<MMRESULT>(value);
    }
    bool known = false;
    for (const auto& [name, call] : kNames) {
      if (item != name) continue;
      (*fail)[call] = code;
      known = true;
    }
    understood = understood && known;
  }
  return understood;
}

// A side whose variable is set gets a configuration holding only the parsed failures; a side whose
// variable is unset keeps what it had.
void ConfigureFaultyFromEnvironment() {
  struct Side {
    const char* variable;
    void (*set)(const FaultyConfig&);
  };
  for (const Side& side :
       {Side{"QUELLIX_FAULTY_INPUT", SetFaultyInput}, Side{"QUELLIX_FAULTY_OUTPUT", SetFaultyOutput}}) {
    const char* list = std::getenv(side.variable);
    if (!list) continue;
    FaultyConfig config;
    // A misspelt list would make a test pass for the wrong reason: say so.
    if (!ParseFaultyCalls(list, &config.fail))
      std::fprintf(stderr, "quellix: %s: not all of \"%s\" is understood\n", side.variable, list);
    // The configuration is applied even when parsing fell short, so the understood entries still
    // take effect.
    side.set(config);
  }
}

}  // namespace plat::wavedev
