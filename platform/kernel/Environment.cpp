#include "platform/kernel/Environment.h"

namespace plat {

std::mutex& EnvironmentMutex() {
  // Never destroyed: threads may outlive static destruction.
  static auto* mutex = new std::mutex;
  return *mutex;
}

}  // namespace plat
