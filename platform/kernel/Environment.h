#pragma once
// The process's environment: the lock its readers and writers share, where
// the user's folders are and which session bus there is, read as the
// desktop's rules say, with the system's own answers where the environment
// gives none that can be used.
#include <mutex>
#include <string>
#include <vector>

namespace plat {

// The process's environment is one array that setenv may move or free
// while another thread reads it. A thread other than the main one reads it
// only under this lock, and a change made while such threads run is made
// under it too.
std::mutex& EnvironmentMutex();

// $HOME when it is an absolute path; otherwise the home folder the password
// database gives the user (a service, `env -i` or a display manager may
// start the program with no HOME, and a relative one would put the user's
// files wherever the program happens to be). "/" when neither has one.
std::string HomeFolder();

// An XDG base folder: `variable` when it holds an absolute path (relative
// ones are ignored, as the base-directory rules say), else HomeFolder() and
// `below_home` ("/.config").
std::string XdgBaseFolder(const char* variable, const char* below_home);

// With no session bus named and none in the runtime folder, the bus library
// would start a bus of its own for the first connection to the session bus
// (the program's and any library's it uses), and leave it running after the
// program ends. This names an address that connects nowhere instead; call it
// at the start, while the process has one thread.
void TurnOffSessionBusAutoLaunch();

// The environment for programs this one starts: as this process's, without
// what TurnOffSessionBusAutoLaunch set, so they find a bus as they would have.
std::vector<std::string> ChildEnvironment();

}  // namespace plat
