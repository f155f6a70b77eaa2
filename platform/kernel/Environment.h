#pragma once

#include <mutex>

namespace plat {

// The process's environment is one array that setenv may move or free
// while another thread reads it. A thread other than the main one reads it
// only under this lock, and a change made while such threads run is made
// under it too.
std::mutex& EnvironmentMutex();

}  // namespace plat
