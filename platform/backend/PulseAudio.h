#pragma once
// The desktop's sound server through its own client library (served by
// PulseAudio, and by PipeWire through its PulseAudio protocol). The list
// follows the server: sources and sinks that come and go, each output's
// monitor as an input under the server's description, and the server itself
// lost and back (tried again every second). Capture drains all the server has
// each time it wakes, so the picture never falls behind the sound.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/Audio.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;
struct pa_mainloop_api;

namespace plat::backend {

class PulseAudio : public Audio {
 public:
  PulseAudio();
  ~PulseAudio() override;
  AudioDeviceList Scan() override;
  std::unique_ptr<AudioStream> Open(const std::string& id, bool capture, const AudioFormat& format,
                                    AudioCallback callback, void* context, std::string* why,
                                    bool* gone) override;
  void Listen(AudioChangeListener listener) override;
  // True when the server is connected (connecting first when it was not); a
  // server that takes the connection and does not answer within a quarter of
  // a second counts as none.
  bool Connected();
  // True once a server has answered in this process.
  bool EverConnected() const { return ever_ready_.load(); }

  struct Device {
    std::string name;
    std::string description;
    int channels = 2;
    bool operator==(const Device&) const = default;
  };
  struct Lists {
    std::vector<Device> sources;
    std::vector<Device> sinks;
    std::string default_source;
    std::string default_sink;
    bool operator==(const Lists&) const = default;
  };

 private:
  friend class PulseStream;
  // All below run with the main loop's lock held (its own thread, or a caller
  // that took the lock).
  void StartLoop();
  // Connects unless connected or connecting.
  void ConnectLocked();
  // True when there is no connection and none is being made.
  bool Refused() const;
  void Connect();
  void Disconnect();
  void Refresh();
  // One of the three answers a refresh waits for came.
  void Answered();
  void RefreshDone();
  template <class Info, std::vector<Device> Lists::*list>
  static void OnDevice(pa_context* context, const Info* info, int last, void* self);
  // Wakes the threads waiting for the loop (WaitLocked).
  void Wake();
  void ScheduleRetry();
  void Changed();
  bool Ready() const;
  // Waits, lock held, until `done` holds or `ms` passed; true when it holds.
  template <class Done>
  bool WaitLocked(Done done, int ms);

  static void OnContextState(pa_context* context, void* self);
  static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);

  std::mutex start_mutex_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* retry_ = nullptr;
  bool ready_ = false;
  bool lists_ready_ = false;
  bool refreshing_ = false;
  bool refresh_again_ = false;
  // Refreshes started, and the last that ended, so a scan waits for its own.
  uint64_t refreshes_ = 0;
  uint64_t refreshed_ = 0;
  // A scan went unanswered: the next answer is a change, whatever it holds.
  bool unanswered_ = false;
  int pending_ = 0;
  Lists lists_;
  Lists next_;
  std::string error_;
  std::atomic<AudioChangeListener> listener_{nullptr};
  std::atomic<bool> ever_ready_{false};
};

}  // namespace plat::backend
