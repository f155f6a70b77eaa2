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
// temporary is gone and `error` (when given) holds the errno. A link to a
// regular file, or to no file yet, is written through: the file it leads to
// is replaced (or made) in its own folder and the link stays. A file with
// other names (hard links) is written in place once the whole text is on the
// disk beside it, so they keep leading to it; a kill in the middle leaves that
// text there for FinishInterruptedSave. A regular file that is replaced keeps its
// mode; anything else (no file, a link to no regular file, a pipe, a device)
// gives way to a file of `mode` less the process's file-creation mask, as a
// plain create would. Either way the user may read and write the new file.
bool WriteFileWhole(const std::string& path, std::string_view text, unsigned mode = 0666,
                    int* error = nullptr);

// Finishes a save in place of the file at `path` that a kill or a crash cut
// off, from the whole new text it left beside the file, and then removes
// that text; waits (bounded) for a writer still at it. Callers read a file
// that may have other names after this; WriteFileWhole does it first.
void FinishInterruptedSave(const std::string& path);

// The file at `path` was given a second name as a kept copy of it (a damaged
// store or project): a save replaces it by a new file rather than writing
// into it, so the copy keeps what it held.
void NoteKeptCopy(const std::string& path);

// Every file the program writes is written first under a temporary name
// beside its target, one rule for all: ".<target name>.<pid>.<n>.part.tmp",
// or without ".part" for a recording, which a crash must not take from the
// user: the start offers those back and removes the rest.
enum class TemporaryKind { kPart, kRecording };

// A name beside `target` that no file has yet, of this process. Its folder
// goes into the list of folders the start-up sweep visits.
std::string TemporaryNameBeside(const std::string& target, TemporaryKind kind = TemporaryKind::kPart);

// What a file name says when it follows the rule (owner 0 when it does not).
struct TemporaryName {
  long owner = 0;      // the writer's process id
  std::string target;  // the target's file name
  TemporaryKind kind = TemporaryKind::kPart;
};
TemporaryName ParseTemporaryName(const std::string& file_name);

// The file that lists the folders temporaries were made in (kept beside the
// settings store); empty lists none. Folders noted before it is set are
// added then.
void SetTemporaryFolderList(const std::string& path);
// The folders the list holds, as noted, without repeats.
std::vector<std::string> TemporaryFolders();

// Removes from `folder` the temporaries of processes no longer running,
// recordings excepted (wave files named as recordings, which the start
// offers back): the rule's, the names saves used before it
// (".quellix-save-<pid>-XXXXXX"), and "<stem>.tmp.<pid>.<n>" for each of
// `stems`. Temporaries of running processes are left alone. Returns the
// names removed.
std::vector<std::string> SweepInterruptedSaves(const std::string& folder,
                                               const std::vector<std::string>& stems = {});

// The same, once per folder and process: for the start of whatever reads
// the folder first.
void SweepInterruptedSavesOnce(const std::string& folder, const std::vector<std::string>& stems = {});

}  // namespace plat
