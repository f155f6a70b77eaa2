#pragma once
// No output destroys an input: readers note the files they read, writers
// refuse those as targets, and every written file goes to a temporary name in
// its target's folder that replaces the target only once it is complete. A
// crash leaves the old file or the new one, never a torn one.
#include <string>
#include <vector>

namespace files {

// `reader` reads `name` until ForgetFileReader(reader).
void NoteFileReader(const void* reader, const std::string& name);
void ForgetFileReader(const void* reader);
// True when a reader other than `except` reads the file `name` names (the
// same file under any spelling or link).
bool IsFileOpenForReading(const std::string& name, const void* except = nullptr);

// A name that exists nowhere yet, in the folder of `target`, by the
// program's one rule for temporaries; a recording's is offered back after a
// crash, any other is swept.
std::string TemporaryFileName(const std::string& target, bool recording = false);
// Renames `temporary` over `target` in one step; false, and `temporary`
// left, when that fails.
bool ReplaceFileWith(const std::string& temporary, const std::string& target);

// Writes a wave file's RIFF size, and a data size of 0 or past the end, as
// what the file holds, so every program reads what it holds whole.
void WriteWaveSizesAsHeld(const std::string& path);

// Wave files a writer of another process (one no longer running) left under
// a temporary name in `folder`: a recording cut off by a crash. Sorted.
std::vector<std::string> FindLeftoverRecordings(const std::string& folder);
// The target a temporary name was made for ("take.wav" for
// ".take.wav.123.4.tmp" or ".take.wav.123.5.part.tmp"); empty for any other name.
std::string LeftoverTarget(const std::string& temporary);
// Keeps a leftover under a visible name beside its target ("take
// (recovered).wav", numbered when that exists), never over an existing file,
// with its RIFF and data sizes written; the new name, or empty on failure.
std::string KeepLeftoverRecording(const std::string& temporary);

}  // namespace files
