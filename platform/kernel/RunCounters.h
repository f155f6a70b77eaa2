#pragma once
// Counters of what the running program does (frames presented, refresh
// passes per source), for measuring the program as a user runs it. Where
// QUELLIX_STATS names a file, a snapshot is written there about once a second
// as "name=value" lines: the counts and the process's CPU time, read at the
// same instant (what a thread costs, the measurer reads from the system
// itself, so the snapshot stays one small write); otherwise counting costs one
// relaxed increment.
#include <cstdint>
#include <string_view>

namespace plat::counters {

void CountPresent();
// Refresh passes of one source (a connector, by its name).
void CountRefreshPass(std::string_view source, uint64_t passes = 1);
// A wake-up of the main thread from its wait, by what woke it ("input",
// "posted.0x03c0", "timer.1", "frame", "expired" for a wait that ran out
// with nothing to do, ...), written as "wakes.<cause>=<count>".
void CountWake(std::string_view cause);
// What the deadline of the calling thread's next wait for objects and its
// queue stands for, when the wait runs out: "frame" for work due then,
// "expired.<why>" for a bound that brings no work of its own.
void NameNextDeadline(const char* cause);
// The name given for the next wait's deadline, or `otherwise`; clears it.
const char* TakeDeadlineName(const char* otherwise);
uint64_t Presents();
uint64_t RefreshPasses();
// A reading the program shows (by name), written as "reading.<name>=<value>"
// with the snapshot: what a measurement of the running program checks it
// measured, as the peak frequency it hears.
void SetReading(std::string_view name, double value);

// Names the calling thread as the snapshot and the system's tools show it
// (at most 15 characters are kept).
void NameThisThread(const char* name);

// Writes a snapshot to QUELLIX_STATS's file when a second has passed since
// the last write; called from the main thread's event loop.
void WriteWhenDue();
// Writes a snapshot now: the file is replaced whole.
void WriteSnapshot();

}  // namespace plat::counters
