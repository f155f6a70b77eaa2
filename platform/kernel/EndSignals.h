#pragma once
// The signals that ask a program to end: SIGTERM (a logout, a service
// manager, kill), SIGINT (Ctrl+C in the terminal it was started from) and
// SIGHUP (that terminal closed). A hangup ignored when the program started
// (nohup) stays ignored.
// The first of them is handed to the program, which ends as its own Exit
// would; a second one, or a program that has not ended `grace` after the
// first, ends the process at once.
#include <chrono>
#include <functional>

namespace plat {

// Installs the handlers once per process. `on_request` runs on a thread of
// its own with the signal's number, once, for the first signal.
void CatchEndSignals(std::function<void(int signal)> on_request,
                     std::chrono::milliseconds grace = std::chrono::seconds(10));

}  // namespace plat
