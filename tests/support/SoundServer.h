#pragma once
// A sound server of the test's own, for the program's sound client to talk
// to: a PulseAudio daemon, or PipeWire with its session manager and its
// PulseAudio protocol server (on a session bus of its own), started in a
// fresh runtime folder with a null sink "qsink" and a source "qmic" that
// remaps the sink's monitor. Nothing here reaches the desktop's own server:
// every process it starts gets an environment built here, with its HOME and
// XDG_RUNTIME_DIR inside that folder.
//
// The processes are killed with the test program however that ends: each is
// told to die with the thread that started it, so start the server, a player
// and a recording from a thread that outlives them (the test's own).
//
// Beside them: a tone player into a sink and a recording of a device, both
// through the server's own command-line clients.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

enum class SoundServerKind { kPulseAudio, kPipeWire };
// "PulseAudio", "PipeWire".
const char* SoundServerName(SoundServerKind kind);
// True when the programs of this server and its clients are on the PATH.
bool SoundServerInstalled(SoundServerKind kind);

class SoundServer {
 public:
  // Starts a private server of this kind, waits until it answers with qsink
  // as its default sink and qmic as its default source, and points this
  // process at it while it lives: PULSE_SERVER=unix:<socket>,
  // XDG_RUNTIME_DIR=<folder>, PULSE_COOKIE and PULSE_CLIENTCONFIG inside the
  // folder (so neither the user's client settings nor their home are used),
  // PULSE_SINK and PULSE_SOURCE unset. The destructor puts them back. Null,
  // with *why, when a program of the server is missing or it does not answer
  // within 30 s (*why then quotes the end of the server's log).
  static std::unique_ptr<SoundServer> Start(SoundServerKind kind, std::string* why);
  // Kills every process it started (SIGTERM, SIGKILL after 2 s) and removes
  // the folder.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  SoundServerKind kind() const { return kind_; }
  // The native protocol socket, "<folder>/pulse/native".
  const std::string& socket() const { return socket_; }
  // The runtime folder; the servers' logs are there too.
  const std::string& folder() const { return folder_; }

  // Ends the server at once, as a crash would: SIGKILL to pulseaudio, or to
  // pipewire-pulse, pipewire and wireplumber (PipeWire's session bus stays).
  // Returns once they are reaped.
  void Kill();
  // Stops the server's processes (SIGSTOP), as a server that hangs does: its
  // socket still takes connections and nothing answers on them. Continue
  // lets them go on (SIGCONT); so does ending the server.
  void Stop();
  void Continue();
  // Starts the server again in the same folder, with qsink and qmic again
  // (killing it first if it still runs). True once it answers as Start
  // requires; *why otherwise.
  bool Restart(std::string* why);

  // Runs pactl against this server: its exit status (-1 when it could not
  // run or took longer than 10 s), its standard output followed by its
  // standard error in *out.
  int Pactl(const std::vector<std::string>& args, std::string* out = nullptr);
  // pactl load-module: the new module's index, or -1.
  int LoadModule(const std::string& module, const std::vector<std::string>& args);
  // The description the server gives its device of this name (`what` is
  // "sources" or "sinks"), cut as device capabilities hold names (31 bytes,
  // at a character's start, no trailing space); empty when it has none.
  std::string Description(const char* what, const std::string& name);
  bool UnloadModule(int index);

 private:
  friend class TonePlayer;
  friend class Recording;
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };

  friend class FilePlayer;
  SoundServer(SoundServerKind kind, std::string folder);
  bool Launch(std::string* why);
  bool LaunchBus(std::string* why);
  bool AwaitAnswer(std::chrono::steady_clock::time_point deadline, bool load_modules, std::string* why);
  std::string Failure(const std::string& what) const;
  // The environment of a client of this server.
  std::vector<std::string> ClientEnvironment() const;
  std::vector<std::string> ServerEnvironment() const;
  void Point();

  SoundServerKind kind_;
  std::string folder_;
  std::string socket_;
  pid_t bus_ = -1;
  pid_t pulseaudio_ = -1;
  pid_t pipewire_ = -1;
  pid_t wireplumber_ = -1;
  pid_t pipewire_pulse_ = -1;
  std::vector<Saved> saved_;
};

// Sets (or, given null, removes) a variable of this process's environment
// under the lock that the program's sound server client, which reads it as
// it connects on a thread of its own, takes.
void SetSoundEnvironment(const char* name, const char* value);

// A tone into a sink: pacat playing raw 16-bit stereo at `rate`, fed through
// a pipe by a thread of its own that writes blocks of 256 frames of a sine
// whenever the pipe holds less than a block, so pacat paces it and a new tone
// follows a change within a block (6 ms) and pacat's 20 ms.
class TonePlayer {
 public:
  // Plays `hz` (0 for silence) at `dbfs` into `sink`, and returns once the
  // server is taking the sound (100 ms of it past the pipe); null, with
  // *why, when pacat is missing or ends or the sound does not flow in 10 s.
  // `latency_ms` is what pacat asks the server to keep ahead: a benchmark
  // timing the program takes little, a test timing a change of tone 20 ms,
  // a test reading a steady tone on a busy machine more.
  static std::unique_ptr<TonePlayer> Start(const SoundServer& server, const std::string& sink, int rate,
                                           double hz, double dbfs, std::string* why, int latency_ms = 20);
  // Stops the thread and pacat.
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Changes the tone, keeping its phase. Returns the time at which the first
  // block of the new tone was in the pipe (its write returned), or the zero
  // time point when pacat has ended or stopped taking sound for 5 s.
  std::chrono::steady_clock::time_point ChangeTone(double hz, double dbfs);
  // Pink noise of this RMS level (against a full-scale peak) mixed under the tone from the next block on
  // (the same on both channels); silence below -150 dBFS, as at the start.
  void SetNoise(double dbfs);

 private:
  TonePlayer(int rate, double hz, double dbfs);
  void Write();

  const int rate_;
  pid_t pid_ = -1;
  int pipe_ = -1;
  std::string log_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  double hz_;
  double dbfs_;
  double noise_dbfs_ = -200;
  uint64_t tone_ = 0;         // counts the changes
  uint64_t handed_tone_ = 0;  // the last change that reached the pipe
  std::chrono::steady_clock::time_point handed_at_{};
  uint64_t bytes_ = 0;  // written into the pipe
  bool stop_ = false;
  bool broken_ = false;
};

// A file of raw 16-bit stereo samples at `rate` played into a sink by paplay,
// as a desktop player plays one: a control for the program's playback on the
// same path. `latency_ms` is what paplay asks the server to keep ahead (0:
// paplay's own choice).
class FilePlayer {
 public:
  // Null, with *why, when paplay is missing or does not start.
  static std::unique_ptr<FilePlayer> Start(const SoundServer& server, const std::string& sink,
                                           const std::string& file, int rate, int latency_ms,
                                           std::string* why);
  // Ends paplay.
  ~FilePlayer();
  FilePlayer(const FilePlayer&) = delete;
  FilePlayer& operator=(const FilePlayer&) = delete;

 private:
  FilePlayer() = default;
  pid_t pid_ = -1;
};

// A recording of a device (e.g. "qsink.monitor") with parec: 16-bit stereo
// samples, interleaved, at `rate`.
class Recording {
 public:
  // Starts parec and returns once its first sound has arrived; `seconds` of
  // sound are kept from there. Null, with *why, when parec is missing or
  // ends, or no sound comes in 10 s.
  static std::unique_ptr<Recording> Start(const SoundServer& server, const std::string& device, int rate,
                                          double seconds, std::string* why);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Waits until the whole length has arrived (at most 10 s more than it
  // lasts) and returns the samples; empty, with *why, when parec ended first.
  std::vector<int16_t> Finish(std::string* why);

 private:
  Recording() = default;
  void Read(size_t wanted, std::chrono::steady_clock::time_point deadline);
  void Stop();

  pid_t pid_ = -1;
  int pipe_ = -1;
  std::string log_;
  std::thread thread_;
  std::vector<char> bytes_;
  std::string failure_;
  std::atomic<bool> stop_{false};
};

}  // namespace testsupport
