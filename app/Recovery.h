#pragma once
// What a crash or a kill left under temporary names: at start-up, in every
// folder the program wrote temporaries into, those of ended processes are
// removed, except recordings: each of those is offered to the user, to keep
// under a visible name or to delete. Nothing is lost silently: one the user
// leaves is offered again next time.
#include <string>
#include <vector>

namespace app {

// Removes the leftovers in `folders` (empty names skipped) and asks about
// every leftover recording among them.
void OfferLeftoverRecordings(const std::vector<std::string>& folders);

// The folders the start-up sweep visits: every folder noted as holding the
// program's temporaries, and `recordings`, the folder recordings last went to.
std::vector<std::string> LeftoverFolders(const std::string& recordings);

}  // namespace app
