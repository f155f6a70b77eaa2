#pragma once
// Counters of what the running program does (frames presented, refresh
// passes), for measuring the program as a user runs it. Where QUELLIX_STATS
// names a file, the counts are written there about once a second as
// "name=value" lines; otherwise counting costs one relaxed increment.
#include <cstdint>

namespace plat::counters {

void CountPresent();
void CountRefreshPass();
uint64_t Presents();
uint64_t RefreshPasses();

// Writes the counts to QUELLIX_STATS's file when a second has passed since the
// last write; called from the main thread's event loop.
void WriteWhenDue();

}  // namespace plat::counters
