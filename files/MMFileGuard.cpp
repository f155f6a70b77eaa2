/*
 * Keeps a process-wide registry of which reader objects hold which files, matching files by device
 * and inode when they exist and by normalised absolute path otherwise, so a writer can ask whether
 * anyone else reads a file. It also names temporaries beside a target and replaces the target by
 * renaming. Recording temporaries whose owning process no longer runs are recovered:
 * FindLeftoverRecordings lists them, LeftoverTarget gives each one's intended name, and
 * KeepLeftoverRecording moves one to a free "(recovered)" name and rewrites its RIFF sizes to the
 * bytes on disk.
 */
#include "files/MMFileGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/kernel/ByteOrder.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/UserFiles.h"

namespace files {

namespace {

struct FileId {
  std::string path;  // resolved and made absolute
  dev_t device = 0;
  ino_t inode = 0;
  bool has_inode = false;
};

// weakly_canonical resolves links along the existing part of the path; when it fails, the absolute
// path is normalised lexically. A successful stat adds device and inode, so two spellings or hard
// links of one file compare equal.
FileId Identify(const std::string& name) {
  FileId id;
  std::error_code ec;
  const std::filesystem::path resolved = plat::ResolvePath(name);
  std::filesystem::path full = std::filesystem::weakly_canonical(resolved, ec);
  if (ec) full = std::filesystem::absolute(resolved, ec).lexically_normal();
  id.path = full.string();
  struct stat st {};
  if (::stat(id.path.c_str(), &st) == 0) {
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.has_inode = true;
  }
  return id;
}

bool SameFile(const FileId& a, const FileId& b) {
  // The path string decides only when a side has no inode, e.g. a file not yet created.
  if (a.has_inode && b.has_inode) return a.device == b.device && a.inode == b.inode;
  return a.path == b.path;
}

// Readers live on the main thread and on device threads alike.
std::mutex readers_lock;
// A multimap, so one reader can note several files and ForgetFileReader drops them all at once.
std::multimap<const void*, FileId>& Readers() {
  static std::multimap<const void*, FileId> readers;
  return readers;
}

}  // namespace

void NoteFileReader(const void* reader, const std::string& name) {
  // Identify touches the file system, so it runs before the lock is taken.
  FileId id = Identify(name);
  std::lock_guard lock(readers_lock);
  Readers().emplace(reader, std::move(id));
}

void ForgetFileReader(const void* reader) {
  std::lock_guard lock(readers_lock);
  Readers().erase(reader);
}

// Entries of `except` are skipped, letting a reader ask whether anyone else holds the file.
bool IsFileOpenForReading(const std::string& name, const void* except) {
  const FileId target = Identify(name);
  std::lock_guard lock(readers_lock);
  for (const auto& [reader, id] : Readers())
    if (reader != except && SameFile(id, target)) return true;
  return false;
}

std::string TemporaryFileName(const std::string& target, bool recording) {
  std::string resolved = plat::ResolvePath(target);
  // A bare name gets "./" so it carries a folder for the temporary to sit in.
  if (resolved.find('/') == std::string::npos) resolved = "./" + resolved;
  return plat::TemporaryNameBeside(resolved,
                                   recording ? plat::TemporaryKind::kRecording : plat::TemporaryKind::kPart);
}

bool ReplaceFileWith(const std::string& temporary, const std::string& target) {
  // On POSIX, rename replaces an existing target in one step; false when it fails.
  return std::rename(plat::ResolvePath(temporary).c_str(), plat::ResolvePath(target).c_str()) == 0;
}

namespace {

// The process id of a recording's temporary name, 0 for any other name.
pid_t RecordingOwner(const std::string& file_name) {
  const plat::TemporaryName parsed = plat::ParseTemporaryName(file_name);
  return parsed.kind == plat::TemporaryKind::kRecording ? static_cast<pid_t>(parsed.owner) : 0;
}

// Signal 0 only probes: EPERM means the process exists under another user, so it counts as
// running, as does this process itself.
bool ProcessRuns(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void WriteWaveSizesAsHeld(const std::string& path) {
  std::error_code ec;
  uint64_t size = 0;
  uint64_t data_at = 0;
  uint32_t block_align = 1;
  {
    std::ifstream in(path, std::ios::binary);
    size = static_cast<uint64_t>(std::filesystem::file_size(path, ec));
    // Files under 12 bytes, or too large for 32-bit RIFF sizes, are left alone.
    if (!in || ec || size < 12 || size > 0xFFFFFFFFull) return;
    uint8_t head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
      return;
    for (uint64_t at = 12; at + 8 <= size;) {
      uint8_t chunk[8];
      in.seekg(static_cast<std::streamoff>(at));
      if (!in.read(reinterpret_cast<char*>(chunk), 8)) return;
      const uint64_t claimed = plat::Le32(chunk + 4);
      uint8_t format[14];
      if (std::memcmp(chunk, "fmt ", 4) == 0 && claimed >= 14 && in.read(reinterpret_cast<char*>(format), 14))
        block_align = std::max<uint32_t>(format[12] | format[13] << 8, 1);
      if (std::memcmp(chunk, "data", 4) == 0) {
        // A data chunk with a nonzero size that fits the file keeps it, and only the RIFF size is
        // rewritten, as also happens when no data chunk is found.
        if (claimed != 0 && at + 8 + claimed <= size)
          data_at = 0;  // whole: only the RIFF size
        else
          data_at = at;
        break;
      }
      // Chunk bodies of odd size are followed by one pad byte.
      at += 8 + claimed + (claimed & 1);
    }
  }
  uint8_t value[4];
  if (data_at) {
    // Whole frames only: a frame cut by the end is not part of the recording.
    const uint64_t bytes = (size - data_at - 8) / block_align * block_align;
    size = data_at + 8 + bytes;
    std::filesystem::resize_file(path, size, ec);
    if (ec) return;
  }
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!io) return;
  plat::PutLe32(value, static_cast<uint32_t>(size - 8));
  io.seekp(4);
  io.write(reinterpret_cast<const char*>(value), 4);
  if (data_at) {
    plat::PutLe32(value, static_cast<uint32_t>(size - data_at - 8));
    io.seekp(static_cast<std::streamoff>(data_at + 4));
    io.write(reinterpret_cast<const char*>(value), 4);
  }
}

std::vector<std::string> FindLeftoverRecordings(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // An unreadable folder yields an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(plat::ResolvePath(folder), ec)) {
    const std::string name = entry.path().filename().string();
    const pid_t owner = RecordingOwner(name);
    if (owner <= 0 || ProcessRuns(owner) || !entry.is_regular_file(ec)) continue;
    const std::string target = LeftoverTarget(name);
    // The intended name must end in ".wav" in any letter case, with at least one character before
    // it.
    if (target.size() < 5 || strcasecmp(target.c_str() + target.size() - 4, ".wav") != 0) continue;
    found.push_back(entry.path().string());
  }
  // Sorted so callers see the leftovers in a fixed order.
  std::sort(found.begin(), found.end());
  return found;
}

std::string LeftoverTarget(const std::string& temporary) {
  return plat::ParseTemporaryName(std::filesystem::path(temporary).filename().string()).target;
}

std::string KeepLeftoverRecording(const std::string& temporary) {
  const std::string target = LeftoverTarget(temporary);
  if (target.empty()) return {};
  const std::filesystem::path folder = std::filesystem::path(plat::ResolvePath(temporary)).parent_path();
  const std::filesystem::path stem = std::filesystem::path(target).stem();
  const std::string ext = std::filesystem::path(target).extension().string();
  // Tries " (recovered)", then " (recovered 2)" up to 999, and gives an empty name when all are
  // taken.
  for (int n = 1; n < 1000; ++n) {
    const std::string suffix = n == 1 ? " (recovered)" : " (recovered " + std::to_string(n) + ")";
    const std::filesystem::path candidate = folder / (stem.string() + suffix + ext);
    // Never over an existing file: the rename refuses one, or, where the
    // file system cannot say so, the name is checked first.
    std::error_code ec;
    const std::string from = plat::ResolvePath(temporary);
    int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE);
    if (rc != 0 && errno == EEXIST) continue;
    // EINVAL means the file system does not support the no-replace flag, so existence is checked
    // by hand before a plain rename.
    if (rc != 0 && errno == EINVAL) {
      if (std::filesystem::exists(candidate, ec)) continue;
      rc = std::rename(from.c_str(), candidate.c_str());
    }
    // Any other rename failure gives an empty name and leaves the temporary in place.
    if (rc != 0) return {};
    // The sizes are fixed under the new name, after the move has succeeded.
    WriteWaveSizesAsHeld(candidate.string());
    return candidate.string();
  }
  return {};
}

}  // namespace files
