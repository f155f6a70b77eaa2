#pragma once
// Recordings a crash cut off: at start-up each one found in the recording
// folders is offered to the user, to keep under a visible name or to delete.
// Nothing is lost silently: one the user leaves is offered again next time.
#include <string>
#include <vector>

namespace app {

// Asks about every leftover recording in `folders` (empty names skipped).
void OfferLeftoverRecordings(const std::vector<std::string>& folders);

}  // namespace app
