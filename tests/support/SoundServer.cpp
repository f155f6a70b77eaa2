#include "support/SoundServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>

#include "platform/kernel/Environment.h"

namespace testsupport {

namespace {

using SoundClock = std::chrono::steady_clock;

// A server is given long enough that a busy machine, not a broken server,
// never runs out its start.
constexpr auto kSoundStartTime = std::chrono::seconds(30);
constexpr auto kSoundClientTime = std::chrono::seconds(10);
constexpr auto kSoundGrace = std::chrono::seconds(2);

// The program's path on this process's PATH; empty when it is not there.
std::string FindSoundProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// Starts `program` with exactly `env` as its environment and the given
// descriptors as its standard input, output and error (/dev/null for -1).
// The child dies with the thread that started it. Its pid, or -1.
pid_t SpawnSoundChild(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, int in, int out, int err) {
  // All the child needs is made before the fork: between fork and exec a
  // child of a threaded process may only make plain system calls.
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = env;
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid < 0 ? -1 : pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) _exit(127);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD})
    ::sigaction(signal, &plain, nullptr);
  // Above the three standard descriptors first, so none is overwritten
  // before it is moved.
  int fds[3] = {in, out, err};
  for (int i = 0; i < 3; ++i) {
    if (fds[i] < 0) fds[i] = ::open("/dev/null", i == 0 ? O_RDONLY : O_WRONLY);
    fds[i] = ::fcntl(fds[i], F_DUPFD, 3);
    if (fds[i] < 0) _exit(127);
  }
  for (int i = 0; i < 3; ++i)
    if (::dup2(fds[i], i) != i) _exit(127);
  ::close_range(3, ~0u, 0);
  ::execve(program.c_str(), argv.data(), envp.data());
  _exit(127);
}

// Whether the child still runs; a child that has ended is reaped, its pid
// set to -1 and its wait status put in *status.
bool SoundChildRuns(pid_t& pid, int* status = nullptr) {
  if (pid <= 0) return false;
  int ended_status = 0;
  const pid_t ended = ::waitpid(pid, &ended_status, WNOHANG);
  if (ended == 0) return true;
  if (ended == pid && status != nullptr) *status = ended_status;
  pid = -1;
  return false;
}

// Ends the children: asked to (SIGTERM) and killed once `grace` has passed,
// or killed at once for a grace of 0. Returns once all are reaped.
void EndSoundChildren(const std::vector<pid_t*>& pids, SoundClock::duration grace) {
  const bool ask = grace > SoundClock::duration::zero();
  for (pid_t* pid : pids) {
    if (*pid <= 0) continue;
    ::kill(*pid, ask ? SIGTERM : SIGKILL);
    ::kill(*pid, SIGCONT);  // a stopped one takes its SIGTERM
  }
  const auto deadline = SoundClock::now() + grace;
  for (;;) {
    bool running = false;
    for (pid_t* pid : pids) running = SoundChildRuns(*pid) || running;
    if (!running) return;
    if (SoundClock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (pid_t* pid : pids) {
    if (*pid <= 0) continue;
    ::kill(*pid, SIGKILL);
    ::waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

// The last lines of a log, about `limit` characters of them.
std::string SoundLogTail(const std::string& path, size_t limit = 1500) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > limit) {
    text.erase(0, text.size() - limit);
    const size_t line = text.find('\n');
    if (line != std::string::npos) text.erase(0, line + 1);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

int OpenSoundLog(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

// A client run to its end: its exit status (-1 when it did not exit by
// itself, or by its deadline) and its output and error.
struct SoundClientRun {
  int status = -1;
  std::string out;
  std::string err;
};

SoundClientRun RunSoundClient(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& env) {
  SoundClientRun run;
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  pid_t pid = SpawnSoundChild(program, args, env, -1, out[1], err[1]);
  ::close(out[1]);
  ::close(err[1]);
  const auto deadline = SoundClock::now() + kSoundClientTime;
  pollfd watch[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&run.out, &run.err};
  while (pid > 0 && (watch[0].fd >= 0 || watch[1].fd >= 0)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SoundClock::now()).count();
    if (left <= 0 || ::poll(watch, 2, static_cast<int>(left)) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (watch[i].fd < 0 || watch[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(watch[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        into[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(watch[i].fd);
        watch[i].fd = -1;
      }
    }
  }
  for (const pollfd& p : watch)
    if (p.fd >= 0) ::close(p.fd);
  if (pid <= 0) return run;
  // Both pipes closed: the client has ended or is about to.
  int status = -1;
  while (SoundChildRuns(pid, &status) && SoundClock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (pid > 0)
    EndSoundChildren({&pid}, SoundClock::duration::zero());
  else if (WIFEXITED(status))
    run.status = WEXITSTATUS(status);
  return run;
}

// Whether something listens on the socket at `path`.
bool SoundSocketAnswers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

std::vector<std::string> SoundMissingPrograms(SoundServerKind kind) {
  std::vector<std::string> names{"pactl", "pacat", "parec"};
  if (kind == SoundServerKind::kPulseAudio)
    names.push_back("pulseaudio");
  else
    names.insert(names.end(), {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse"});
  std::vector<std::string> missing;
  for (const std::string& name : names)
    if (FindSoundProgram(name).empty()) missing.push_back(name);
  return missing;
}

void WriteSoundFile(const std::string& path, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream(path) << text;
}

// True when the processor says it runs under a hypervisor.
bool OnVirtualMachine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("flags", 0) == 0) return (line + " ").find(" hypervisor ") != std::string::npos;
  return false;
}

}  // namespace

const char* SoundServerName(SoundServerKind kind) {
  return kind == SoundServerKind::kPulseAudio ? "PulseAudio" : "PipeWire";
}

bool SoundServerInstalled(SoundServerKind kind) { return SoundMissingPrograms(kind).empty(); }

std::string SoundServer::Description(const char* what, const std::string& name) {
  std::string out;
  if (Pactl({"list", what}, &out) != 0) return {};
  std::istringstream lines(out);
  std::string line;
  bool in_device = false;
  while (std::getline(lines, line)) {
    const std::string text = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    if (text.rfind("Name: ", 0) == 0) in_device = text.substr(6) == name;
    if (!in_device || text.rfind("Description: ", 0) != 0) continue;
    std::string description = text.substr(13);
    if (description.size() > 31) {
      size_t end = 31;
      while (end > 0 && (static_cast<unsigned char>(description[end]) & 0xC0) == 0x80) --end;
      description.resize(end);
    }
    while (!description.empty() && description.back() == ' ') description.pop_back();
    return description;
  }
  return {};
}

SoundServer::SoundServer(SoundServerKind kind, std::string folder)
    : kind_(kind), folder_(std::move(folder)), socket_(folder_ + "/pulse/native") {}

std::unique_ptr<SoundServer> SoundServer::Start(SoundServerKind kind, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  const std::vector<std::string> missing = SoundMissingPrograms(kind);
  if (!missing.empty()) {
    *why = std::string(SoundServerName(kind)) + ": not installed:";
    for (const std::string& name : missing) *why += " " + name;
    return nullptr;
  }
  // The sockets' paths must fit an AF_UNIX address.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
  const std::string name = "/quellix-sound-XXXXXX";
  if ((base + name + "/pulse/native").size() >= sizeof(sockaddr_un{}.sun_path)) base = "/tmp";
  std::string folder = base + name;
  if (::mkdtemp(folder.data()) == nullptr) {
    *why = "cannot make a folder in " + base + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<SoundServer> server(new SoundServer(kind, folder));
  // This process's client settings, empty: the user's own, or a default
  // sink in them, have no say.
  WriteSoundFile(folder + "/client.conf", "");
  if (kind == SoundServerKind::kPipeWire) {
    // The session manager leaves the machine's devices alone: it would
    // otherwise open the sound cards (beside the user's own server, with no
    // reservation on a bus of ours to keep them apart) and make one of them
    // the default.
    const std::string config = folder + "/home/.config/wireplumber/";
    WriteSoundFile(config + "main.lua.d/51-private-server.lua",
                   "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\n"
                   "libcamera_monitor.enabled = false\n");
    WriteSoundFile(config + "bluetooth.lua.d/51-private-server.lua", "bluez_monitor.enabled = false\n");
    // In a virtual machine the server's own settings raise its shortest
    // cycle to 1024 frames: a virtual processor can wake several ms late,
    // and a shorter cycle then drops whole cycles for every stream at once.
    // It knows a virtual machine by the firmware's tables, which some do not
    // have; the processor's own flag says it here as well.
    if (OnVirtualMachine()) {
      WriteSoundFile(folder + "/home/.config/pipewire/pipewire.conf.d/51-virtual-machine.conf",
                     "context.properties = { default.clock.min-quantum = 1024 }\n");
      WriteSoundFile(folder + "/home/.config/pipewire/pipewire-pulse.conf.d/51-virtual-machine.conf",
                     "pulse.properties = { pulse.min.quantum = 1024/48000 }\n");
    }
    // No service is ever started on the bus: none would end with it.
    WriteSoundFile(folder + "/bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:path=" +
                       folder +
                       "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n");
  } else {
    std::error_code ignored_error;
    std::filesystem::create_directories(folder + "/home", ignored_error);
  }
  if (!server->Launch(why)) return nullptr;
  server->Point();
  return server;
}

void SetSoundEnvironment(const char* name, const char* value) {
  std::lock_guard lock(plat::EnvironmentMutex());
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

SoundServer::~SoundServer() {
  EndSoundChildren({&pulseaudio_, &pipewire_pulse_, &wireplumber_, &pipewire_, &bus_}, kSoundGrace);
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
    SetSoundEnvironment(it->name.c_str(), it->value ? it->value->c_str() : nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void SoundServer::Point() {
  const std::pair<const char*, std::optional<std::string>> settings[] = {
      {"PULSE_SERVER", "unix:" + socket_},   {"XDG_RUNTIME_DIR", folder_},
      {"PULSE_COOKIE", folder_ + "/cookie"}, {"PULSE_CLIENTCONFIG", folder_ + "/client.conf"},
      {"PULSE_SINK", std::nullopt},          {"PULSE_SOURCE", std::nullopt},
  };
  for (const auto& [name, value] : settings) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    SetSoundEnvironment(name, value ? value->c_str() : nullptr);
  }
}

std::vector<std::string> SoundServer::ServerEnvironment() const {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env{
      std::string("PATH=") + (path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin"),
      "HOME=" + folder_ + "/home",
      "XDG_RUNTIME_DIR=" + folder_,
      "LC_ALL=C",
  };
  if (kind_ == SoundServerKind::kPipeWire)
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder_ + "/bus");
  return env;
}

std::vector<std::string> SoundServer::ClientEnvironment() const {
  std::vector<std::string> env = ServerEnvironment();
  env.push_back("PULSE_SERVER=unix:" + socket_);
  return env;
}

std::string SoundServer::Failure(const std::string& what) const {
  std::string text = std::string(SoundServerName(kind_)) + ": " + what;
  for (const char* log : {"dbus-daemon", "pulseaudio", "pipewire", "wireplumber", "pipewire-pulse"}) {
    const std::string tail = SoundLogTail(folder_ + "/" + log + ".log");
    if (!tail.empty()) text += "\n--- the end of " + std::string(log) + "'s log:\n" + tail;
  }
  return text;
}

bool SoundServer::LaunchBus(std::string* why) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    *why = Failure("no pipe for the session bus");
    return false;
  }
  const int log = OpenSoundLog(folder_ + "/dbus-daemon.log");
  bus_ = SpawnSoundChild(FindSoundProgram("dbus-daemon"),
                         {"--config-file=" + folder_ + "/bus.conf", "--nofork", "--print-address"},
                         ServerEnvironment(), -1, out[1], log);
  ::close(out[1]);
  if (log >= 0) ::close(log);
  // The bus listens once it has told its address.
  std::string address;
  const auto deadline = SoundClock::now() + kSoundStartTime;
  while (bus_ > 0 && address.find('\n') == std::string::npos) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SoundClock::now()).count();
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    address.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (address.find('\n') == std::string::npos) {
    *why = Failure("the session bus (dbus-daemon) did not start");
    return false;
  }
  return true;
}

bool SoundServer::Launch(std::string* why) {
  const auto deadline = SoundClock::now() + kSoundStartTime;
  const std::vector<std::string> env = ServerEnvironment();
  if (kind_ == SoundServerKind::kPulseAudio) {
    const int log = OpenSoundLog(folder_ + "/pulseaudio.log");
    // No configuration script, no pid file, no scheduling of its own; the
    // protocol module last, so its socket answers once the devices are there.
    pulseaudio_ =
        SpawnSoundChild(FindSoundProgram("pulseaudio"),
                        {"-n", "--daemonize=no", "--system=no", "--use-pid-file=no", "--exit-idle-time=-1",
                         "--disallow-exit", "--realtime=no", "--high-priority=no", "--log-target=stderr",
                         "-L", "module-null-sink sink_name=qsink", "-L",
                         "module-remap-source master=qsink.monitor source_name=qmic", "-L",
                         "module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
                        env, -1, log, log);
    if (log >= 0) ::close(log);
    return AwaitAnswer(deadline, false, why);
  }
  if (!SoundChildRuns(bus_) && !LaunchBus(why)) return false;
  const int log = OpenSoundLog(folder_ + "/pipewire.log");
  pipewire_ = SpawnSoundChild(FindSoundProgram("pipewire"), {}, env, -1, log, log);
  if (log >= 0) ::close(log);
  // The session manager and the protocol server give up on a PipeWire that
  // is not listening yet.
  while (!SoundSocketAnswers(folder_ + "/pipewire-0")) {
    if (!SoundChildRuns(pipewire_)) {
      *why = Failure("pipewire ended as it started");
      return false;
    }
    if (SoundClock::now() >= deadline) {
      *why = Failure("pipewire did not listen within 30 s");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto [name, pid] :
       {std::pair{"wireplumber", &wireplumber_}, std::pair{"pipewire-pulse", &pipewire_pulse_}}) {
    const int program_log = OpenSoundLog(folder_ + "/" + name + ".log");
    *pid = SpawnSoundChild(FindSoundProgram(name), {}, env, -1, program_log, program_log);
    if (program_log >= 0) ::close(program_log);
  }
  return AwaitAnswer(deadline, true, why);
}

bool SoundServer::AwaitAnswer(SoundClock::time_point deadline, bool load_modules, std::string* why) {
  // PipeWire's protocol server makes the two when asked; PulseAudio has
  // them from its command line.
  const std::vector<std::vector<std::string>> loads{
      {"load-module", "module-null-sink", "sink_name=qsink"},
      {"load-module", "module-remap-source", "master=qsink.monitor", "source_name=qmic"}};
  size_t loaded = load_modules ? 0 : loads.size();
  std::string info;
  std::string refusal;
  for (;;) {
    for (auto [name, pid] :
         {std::pair{"pulseaudio", &pulseaudio_}, std::pair{"pipewire", &pipewire_},
          std::pair{"wireplumber", &wireplumber_}, std::pair{"pipewire-pulse", &pipewire_pulse_}}) {
      const bool ours = (kind_ == SoundServerKind::kPulseAudio) == (std::string(name) == "pulseaudio");
      if (ours && !SoundChildRuns(*pid)) {
        *why = Failure(std::string(name) + " ended as it started");
        return false;
      }
    }
    info.clear();
    if (SoundSocketAnswers(socket_) && Pactl({"info"}, &info) == 0) {
      while (loaded < loads.size() && Pactl(loads[loaded], &refusal) == 0) ++loaded;
      // Defaults that name the two say the session manager has taken them in.
      std::string sources;
      if (loaded == loads.size() && info.find("Default Sink: qsink\n") != std::string::npos &&
          info.find("Default Source: qmic\n") != std::string::npos &&
          Pactl({"list", "short", "sources"}, &sources) == 0 &&
          sources.find("\tqsink.monitor\t") != std::string::npos &&
          sources.find("\tqmic\t") != std::string::npos)
        return true;
    }
    if (SoundClock::now() >= deadline) {
      std::string what = "no answer with qsink and qmic within 30 s; ";
      if (loaded < loads.size())
        what += "pactl " + loads[loaded][0] + " " + loads[loaded][1] + " said:\n" + refusal;
      else
        what += "pactl info said:\n" + info;
      *why = Failure(what);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void SoundServer::Kill() {
  EndSoundChildren({&pulseaudio_, &pipewire_pulse_, &pipewire_, &wireplumber_}, SoundClock::duration::zero());
}

void SoundServer::Stop() {
  for (pid_t pid : {pulseaudio_, pipewire_pulse_, pipewire_, wireplumber_})
    if (pid > 0) ::kill(pid, SIGSTOP);
}

void SoundServer::Continue() {
  for (pid_t pid : {pulseaudio_, pipewire_pulse_, pipewire_, wireplumber_})
    if (pid > 0) ::kill(pid, SIGCONT);
}

bool SoundServer::Restart(std::string* why) {
  std::string ignored;
  Kill();
  return Launch(why != nullptr ? why : &ignored);
}

int SoundServer::Pactl(const std::vector<std::string>& args, std::string* out) {
  SoundClientRun run = RunSoundClient(FindSoundProgram("pactl"), args, ClientEnvironment());
  if (out != nullptr) *out = run.out + run.err;
  return run.status;
}

int SoundServer::LoadModule(const std::string& module, const std::vector<std::string>& args) {
  std::vector<std::string> command{"load-module", module};
  command.insert(command.end(), args.begin(), args.end());
  std::string out;
  if (Pactl(command, &out) != 0) return -1;
  char* end = nullptr;
  errno = 0;
  const long index = std::strtol(out.c_str(), &end, 10);
  if (end == out.c_str() || errno != 0 || index < 0 || index > INT32_MAX) return -1;
  return static_cast<int>(index);
}

bool SoundServer::UnloadModule(int index) { return Pactl({"unload-module", std::to_string(index)}) == 0; }

TonePlayer::TonePlayer(int rate, double hz, double dbfs) : rate_(rate), hz_(hz), dbfs_(dbfs) {}

std::unique_ptr<TonePlayer> TonePlayer::Start(const SoundServer& server, const std::string& sink, int rate,
                                              double hz, double dbfs, std::string* why, int latency_ms) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  const std::string pacat = FindSoundProgram("pacat");
  if (pacat.empty()) {
    *why = "pacat is not installed";
    return nullptr;
  }
  std::unique_ptr<TonePlayer> player(new TonePlayer(rate, hz, dbfs));
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *why = std::string("no pipe for pacat: ") + std::strerror(errno);
    return nullptr;
  }
  // As small as the kernel allows (a page): what is written runs no further
  // ahead of pacat than that.
  ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
  const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
  static std::atomic<int> players{0};
  player->log_ = server.folder() + "/pacat-" + std::to_string(++players) + ".log";
  const int log = OpenSoundLog(player->log_);
  player->pid_ = SpawnSoundChild(pacat,
                                 {"--raw", "--format=s16le", "--rate=" + std::to_string(rate), "--channels=2",
                                  "--latency-msec=" + std::to_string(latency_ms), "-d", sink},
                                 server.ClientEnvironment(), fds[0], log, log);
  ::close(fds[0]);
  if (log >= 0) ::close(log);
  player->pipe_ = fds[1];
  if (player->pid_ <= 0) {
    *why = "pacat did not start";
    return nullptr;
  }
  player->thread_ = std::thread(&TonePlayer::Write, player.get());
  // pacat reads nothing until its stream is up, and then only as fast as
  // the server takes the sound: 100 ms of it past the pipe say it flows.
  const uint64_t flowing =
      static_cast<uint64_t>(std::max(capacity, 0)) + static_cast<uint64_t>(rate) * 4 / 10;
  bool broken = false;
  {
    std::unique_lock lock(player->mutex_);
    if (player->changed_.wait_for(lock, kSoundStartTime,
                                  [&] { return player->bytes_ >= flowing || player->broken_; }) &&
        !player->broken_)
      return player;
    broken = player->broken_;
  }
  *why = "pacat into " + sink + (broken ? " ended" : " took no sound within 10 s") +
         "; the end of its log:\n" + SoundLogTail(player->log_);
  return nullptr;
}

TonePlayer::~TonePlayer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // pacat's end closes the pipe's other end, which ends a write that waits.
  EndSoundChildren({&pid_}, kSoundGrace);
  if (thread_.joinable()) thread_.join();
  if (pipe_ >= 0) ::close(pipe_);
}

void TonePlayer::Write() {
  // A write to a pipe pacat no longer reads fails instead of ending the
  // test program.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  constexpr int kFrames = 256;
  constexpr double kTurn = 2 * std::numbers::pi;
  int16_t block[kFrames * 2];
  double phase = 0;
  // White noise through three first-order filters whose sum falls 3 dB an
  // octave over the audible range; scaled to about unit RMS.
  std::minstd_rand random(94);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  std::array<double, 3> pink{};
  for (;;) {
    double hz;
    double dbfs;
    double noise_dbfs;
    uint64_t tone;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      hz = hz_;
      dbfs = dbfs_;
      noise_dbfs = noise_dbfs_;
      tone = tone_;
    }
    const double amplitude = std::min(32767.0, 32767.0 * std::pow(10.0, dbfs / 20.0));
    const double noise = noise_dbfs > -150 ? 32767.0 * std::pow(10.0, noise_dbfs / 20.0) : 0.0;
    const double step = hz > 0 ? kTurn * hz / rate_ : 0;
    for (int i = 0; i < kFrames; ++i) {
      double sample = hz > 0 ? amplitude * std::sin(phase) : 0.0;
      if (noise > 0) {
        const double w = white(random);
        pink[0] = 0.99765 * pink[0] + w * 0.0990460;
        pink[1] = 0.96300 * pink[1] + w * 0.2965164;
        pink[2] = 0.57000 * pink[2] + w * 1.0526913;
        sample += noise * (pink[0] + pink[1] + pink[2] + w * 0.1848) / 1.7;
      }
      const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -32768.0, 32767.0)));
      block[2 * i] = value;
      block[2 * i + 1] = value;
      phase = std::fmod(phase + step, kTurn);
    }
    // A change follows within the block still in the pipe: the pipe is
    // filled only as pacat empties it.
    for (int queued = 0;
         ::ioctl(pipe_, FIONREAD, &queued) == 0 && queued >= static_cast<int>(sizeof block);) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    const char* data = reinterpret_cast<const char*>(block);
    size_t left = sizeof block;
    while (left > 0) {
      const ssize_t n = ::write(pipe_, data, left);
      if (n > 0) {
        data += n;
        left -= static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    const auto now = SoundClock::now();
    std::lock_guard lock(mutex_);
    if (left > 0) {
      // The signal the failed write raised, taken so it is never delivered.
      const timespec none{};
      ::sigtimedwait(&pipe_signal, nullptr, &none);
      broken_ = true;
      changed_.notify_all();
      return;
    }
    bytes_ += sizeof block;
    if (tone != handed_tone_) {
      handed_tone_ = tone;
      handed_at_ = now;
    }
    changed_.notify_all();
  }
}

std::chrono::steady_clock::time_point TonePlayer::ChangeTone(double hz, double dbfs) {
  std::unique_lock lock(mutex_);
  hz_ = hz;
  dbfs_ = dbfs;
  const uint64_t tone = ++tone_;
  changed_.wait_for(lock, std::chrono::seconds(5), [&] { return handed_tone_ >= tone || broken_; });
  return handed_tone_ >= tone ? handed_at_ : SoundClock::time_point{};
}

void TonePlayer::SetNoise(double dbfs) {
  std::lock_guard lock(mutex_);
  noise_dbfs_ = dbfs;
}

std::unique_ptr<FilePlayer> FilePlayer::Start(const SoundServer& server, const std::string& sink,
                                              const std::string& file, int rate, int latency_ms,
                                              std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  const std::string paplay = FindSoundProgram("paplay");
  if (paplay.empty()) {
    *why = "paplay is not installed";
    return nullptr;
  }
  std::unique_ptr<FilePlayer> player(new FilePlayer);
  const int log = OpenSoundLog(server.folder() + "/paplay.log");
  std::vector<std::string> args{
      "--raw", "--format=s16le", "--rate=" + std::to_string(rate), "--channels=2", "-d", sink};
  if (latency_ms > 0) args.push_back("--latency-msec=" + std::to_string(latency_ms));
  args.push_back(file);
  player->pid_ = SpawnSoundChild(paplay, args, server.ClientEnvironment(), -1, log, log);
  if (log >= 0) ::close(log);
  if (player->pid_ <= 0) {
    *why = "paplay did not start";
    return nullptr;
  }
  return player;
}

FilePlayer::~FilePlayer() { EndSoundChildren({&pid_}, kSoundGrace); }

std::unique_ptr<Recording> Recording::Start(const SoundServer& server, const std::string& device, int rate,
                                            double seconds, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  const std::string parec = FindSoundProgram("parec");
  if (parec.empty()) {
    *why = "parec is not installed";
    return nullptr;
  }
  std::unique_ptr<Recording> recording(new Recording);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *why = std::string("no pipe for parec: ") + std::strerror(errno);
    return nullptr;
  }
  static std::atomic<int> recordings{0};
  recording->log_ = server.folder() + "/parec-" + std::to_string(++recordings) + ".log";
  const int log = OpenSoundLog(recording->log_);
  // Fragments of a second: by default the server hands a recording over in
  // pieces of seconds, and with fragments of 20 ms PipeWire leaves gaps of a
  // period in what it records from a monitor.
  recording->pid_ = SpawnSoundChild(parec,
                                    {"--raw", "--format=s16le", "--rate=" + std::to_string(rate),
                                     "--channels=2", "--latency-msec=1000", "-d", device},
                                    server.ClientEnvironment(), -1, fds[1], log);
  ::close(fds[1]);
  if (log >= 0) ::close(log);
  recording->pipe_ = fds[0];
  if (recording->pid_ <= 0) {
    *why = "parec did not start";
    return nullptr;
  }
  const size_t wanted = static_cast<size_t>(std::max(0L, std::lround(seconds * rate))) * 4;
  // The first sound, here: the recording has begun when Start returns.
  pollfd p{recording->pipe_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kSoundStartTime).count()));
  std::vector<char> first(std::min<size_t>(wanted, 65536));
  const ssize_t n = ready == 1 && !first.empty() ? ::read(recording->pipe_, first.data(), first.size()) : 0;
  if (wanted > 0 && n <= 0) {
    *why = "parec of " + device + (ready == 1 ? " ended" : " got no sound within 10 s") +
           "; the end of its log:\n" + SoundLogTail(recording->log_);
    return nullptr;
  }
  recording->bytes_.assign(first.begin(), first.begin() + std::max<ssize_t>(n, 0));
  recording->thread_ = std::thread(
      &Recording::Read, recording.get(), wanted,
      SoundClock::now() +
          std::chrono::duration_cast<SoundClock::duration>(std::chrono::duration<double>(seconds)) +
          kSoundStartTime);
  return recording;
}

void Recording::Read(size_t wanted, SoundClock::time_point deadline) {
  std::vector<char> buffer(65536);
  while (bytes_.size() < wanted && !stop_) {
    if (SoundClock::now() >= deadline) {
      failure_ = "parec was still short of sound 10 s after the recording's end";
      return;
    }
    pollfd p{pipe_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = ::read(pipe_, buffer.data(), std::min(buffer.size(), wanted - bytes_.size()));
    if (n > 0) {
      bytes_.insert(bytes_.end(), buffer.begin(), buffer.begin() + n);
    } else if (n == 0 || errno != EINTR) {
      failure_ =
          "parec ended after " + std::to_string(bytes_.size()) + " of " + std::to_string(wanted) + " bytes";
      return;
    }
  }
}

void Recording::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  EndSoundChildren({&pid_}, kSoundGrace);
  if (pipe_ >= 0) ::close(pipe_);
  pipe_ = -1;
}

Recording::~Recording() { Stop(); }

std::vector<int16_t> Recording::Finish(std::string* why) {
  if (thread_.joinable()) thread_.join();
  Stop();
  if (!failure_.empty()) {
    if (why != nullptr) *why = failure_ + "; the end of its log:\n" + SoundLogTail(log_);
    return {};
  }
  std::vector<int16_t> samples(bytes_.size() / sizeof(int16_t));
  std::memcpy(samples.data(), bytes_.data(), samples.size() * sizeof(int16_t));
  return samples;
}

}  // namespace testsupport
