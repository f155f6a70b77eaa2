#include "platform/kernel/Environment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace plat {

namespace {

constexpr const char* kBusVariable = "DBUS_SESSION_BUS_ADDRESS";
// An address of no transport the bus library knows: a connection to it fails
// at once, where an unset one would start a bus.
constexpr const char* kNoBusAddress = "disabled:";

bool SetTo(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::mutex& EnvironmentMutex() {
  // Never destroyed: threads may outlive static destruction.
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found && found->pw_dir && found->pw_dir[0] == '/') return found->pw_dir;
  return "/";
}

std::string XdgBaseFolder(const char* variable, const char* below_home) {
  if (const char* value = std::getenv(variable); value && value[0] == '/') return value;
  const std::string home = HomeFolder();
  return (home == "/" ? std::string() : home) + below_home;
}

void TurnOffSessionBusAutoLaunch() {
  if (SetTo(kBusVariable)) return;
  // A session started by the service manager keeps its bus here, and the
  // library finds it there by itself.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    struct stat st;
    if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  }
  std::lock_guard lock(EnvironmentMutex());
  ::setenv(kBusVariable, kNoBusAddress, 1);
}

std::vector<std::string> ChildEnvironment() {
  const std::string ours = std::string(kBusVariable) + "=" + kNoBusAddress;
  std::vector<std::string> variables;
  std::lock_guard lock(EnvironmentMutex());
  for (char** at = environ; at && *at; ++at)
    if (ours != *at) variables.emplace_back(*at);
  return variables;
}

}  // namespace plat
