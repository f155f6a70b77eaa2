#pragma once
// Files the user owns and may have put anything in the place of: the
// registry store, profiles and projects, spectrum value files, the file
// input's wave file. Every reader of such a file goes through ReadUserFile,
// so a pipe, a device, a link to one or a file far larger than any the
// program writes costs neither a hang nor unbounded memory. Every writer of
// such a file goes through WriteFileWhole, so a failed save leaves the old
// file as it was, and the temporaries of saves cut off by a crash or a kill
// are swept at the next start.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct UserFileLimits {
  uint64_t max_bytes = 0;
  // 0: not text, lines are not counted.
  uint64_t max_lines = 0;
  // A longer file gives its first max_bytes (and `more`) instead of being
  // refused: for readers that use only the start of a file.
  bool prefix = false;
};

// The limits of each kind of file. No file the program writes comes near them.
extern const UserFileLimits kRegistryStoreLimits;  // 64 MiB, 2,000,000 lines
extern const UserFileLimits kIniFileLimits;        // 16 MiB, 500,000 lines
extern const UserFileLimits kWaveInputLimits;      // 1 GiB

enum class UserFileResult {
  kRead,
  kMissing,     // no such file (or folder on the way)
  kNotRegular,  // a folder, pipe, device or socket
  kTooLarge,
  kTooManyLines,
  kUnreadable,  // refused or failed: `error` says why
};

struct UserFile {
  UserFileResult result = UserFileResult::kMissing;
  std::string text;   // only with kRead
  bool more = false;  // prefix reads: the file goes on past `text`
  int error = 0;      // errno of a failed open or read
  // What fstat said of the file that was opened (exists = false when none
  // was), so a caller can tell later whether it has changed.
  bool exists = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t mtime_ns = 0;
};

// Opens `path` without waiting for a writer, reads it only when it is a
// regular file within `limits`, and closes it. `path` is taken as given.
UserFile ReadUserFile(const std::string& path, const UserFileLimits& limits);

// Why a file was not read, as the end of a sentence ("is not a regular
// file", "is larger than 16 MiB"); empty for kRead and kMissing.
std::string UserFileProblem(const UserFile& file, const UserFileLimits& limits);

// Writes `text` to a temporary file in the folder of `path`, flushes it to
// the disk and renames it over `path`. On failure `path` is as it was, the
// temporary is gone and `error` (when given) holds the errno. A new file
// gets `mode` less the process's file-creation mask, as a plain create
// would; a file that exists keeps its own.
bool WriteFileWhole(const std::string& path, std::string_view text, unsigned mode = 0666,
                    int* error = nullptr);

// Removes from `folder` the temporaries that saves of processes no longer
// running left behind: WriteFileWhole's, and "<stem>.tmp.<pid>.<n>" for each
// of `stems`. Temporaries of running processes are left alone. Returns the
// names removed.
std::vector<std::string> SweepInterruptedSaves(const std::string& folder,
                                               const std::vector<std::string>& stems = {});

// The same, once per folder and process: for the start of whatever reads
// the folder first.
void SweepInterruptedSavesOnce(const std::string& folder, const std::vector<std::string>& stems = {});

}  // namespace plat
