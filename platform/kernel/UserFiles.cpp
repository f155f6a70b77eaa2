#include "platform/kernel/UserFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

namespace plat {

const UserFileLimits kRegistryStoreLimits{64ull << 20, 2'000'000, false};
const UserFileLimits kIniFileLimits{16ull << 20, 500'000, false};
const UserFileLimits kWaveInputLimits{1ull << 30, 0, false};

namespace {

// What WriteFileWhole named its temporaries before the one rule: the
// writer's process id, then mkstemp's six.
constexpr const char* kSavePrefix = ".quellix-save-";
constexpr const char* kPartMark = ".part";
// What the INI writers named their temporaries before they said whose they
// were; swept once they are old enough that no save can still be writing one.
constexpr const char* kOldIniPrefix = ".quellix-ini-";
constexpr time_t kOldTemporaryAge = 10 * 60;

std::string Folder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Size(uint64_t bytes) {
  if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
  if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Digits only, the whole of `s`.
bool ParsePid(std::string_view s, long& pid) {
  if (s.empty() || s.size() > 9) return false;
  pid = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    pid = pid * 10 + (c - '0');
  }
  return pid > 0;
}

// The process's file-creation mask, read without setting it (setting it
// and back would give other threads' files a wrong mode meanwhile).
mode_t CreationMask() {
  FILE* status = std::fopen("/proc/self/status", "re");
  unsigned mask = 022;
  if (status) {
    char line[128];
    while (std::fgets(line, sizeof line, status))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
  }
  return static_cast<mode_t>(mask & 0777);
}

bool ProcessGone(long pid) {
  if (pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool EndsWithWav(std::string_view name) {
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".wav";
}

// The folders temporaries were made in, and the list they are noted in.
struct FolderList {
  std::mutex mutex;
  std::string path;
  std::vector<std::string> noted;  // by this process
};

// Never destroyed: files are written at exit too (what a settings batch
// still holds back), after the static objects made later are gone.
FolderList& Folders() {
  static auto* const list = new FolderList;
  return *list;
}

std::vector<std::string> ReadFolderList(const std::string& path) {
  std::vector<std::string> folders;
  const UserFile file = ReadUserFile(path, kIniFileLimits);
  size_t at = 0;
  while (at < file.text.size()) {
    size_t end = file.text.find('\n', at);
    // A line cut off by a crash has no end: it is not taken.
    if (end == std::string::npos) break;
    std::string line = file.text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '/' && std::find(folders.begin(), folders.end(), line) == folders.end())
      folders.push_back(std::move(line));
  }
  return folders;
}

// Adds `folder` to the list file unless it is there; appended, so several
// processes noting at once each add their lines whole.
void AppendToFolderList(const std::string& list, const std::string& folder) {
  if (list.empty()) return;
  const std::vector<std::string> listed = ReadFolderList(list);
  if (std::find(listed.begin(), listed.end(), folder) != listed.end()) return;
  const int fd = ::open(list.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string line = folder + "\n";
  [[maybe_unused]] const ssize_t put = ::write(fd, line.data(), line.size());
  ::close(fd);
}

void NoteTemporaryFolder(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return;
  const std::string absolute = resolved;
  std::free(resolved);
  if (absolute.find('\n') != std::string::npos) return;
  FolderList& list = Folders();
  std::lock_guard lock(list.mutex);
  if (std::find(list.noted.begin(), list.noted.end(), absolute) != list.noted.end()) return;
  list.noted.push_back(absolute);
  AppendToFolderList(list.path, absolute);
}

// Whose temporary `name` is, when it is one of ours; 0 when it is not.
long TemporaryOwner(const std::string& name, const std::vector<std::string>& stems) {
  if (const TemporaryName rule = ParseTemporaryName(name); rule.owner) return rule.owner;
  long pid = 0;
  std::string_view n(name);
  if (n.substr(0, std::strlen(kSavePrefix)) == kSavePrefix) {
    n.remove_prefix(std::strlen(kSavePrefix));
    const size_t dash = n.find('-');
    if (dash != std::string_view::npos && n.size() - dash - 1 == 6 && ParsePid(n.substr(0, dash), pid))
      return pid;
    return 0;
  }
  for (const std::string& stem : stems) {
    const std::string prefix = stem + ".tmp.";
    if (n.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = n.substr(prefix.size());
    const size_t dot = rest.find('.');
    const std::string_view counter = dot == std::string_view::npos ? "" : rest.substr(dot + 1);
    if (!counter.empty() && counter.find_first_not_of("0123456789") == std::string_view::npos &&
        ParsePid(rest.substr(0, dot), pid))
      return pid;
  }
  return 0;
}

// A link to a regular file (settings kept elsewhere, linked into place) is
// written through: the file it leads to is replaced in its own folder and the
// link stays. Anything else is replaced where it is.
std::string WrittenThrough(const std::string& path) {
  struct stat link;
  struct stat target;
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  if (::stat(path.c_str(), &target) != 0 && errno == ENOENT) {
    // A link to a file not made yet (a dotfiles folder set up before the
    // first start) makes that file, as a write through the link would.
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
      std::vector<char> buffer(4096);
      const ssize_t n = ::readlink(at.c_str(), buffer.data(), buffer.size() - 1);
      if (n <= 0) return path;
      std::string next(buffer.data(), static_cast<size_t>(n));
      if (next[0] != '/') next = Folder(at) + "/" + next;
      if (::lstat(next.c_str(), &link) != 0) return next;
      if (!S_ISLNK(link.st_mode)) return path;
      at = next;
    }
    return path;
  }
  if (!S_ISREG(target.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string through = resolved;
  std::free(resolved);
  return through;
}

// Files that have a second name as a kept copy, by device, inode and the
// time of their last change of names (the link made it), so a number the
// system gives again to a new file is not taken for one.
using FileKey = std::tuple<uint64_t, uint64_t, int64_t>;
FileKey KeyOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}
struct KeptCopies {
  std::mutex mutex;
  std::set<FileKey> files;
};

KeptCopies& Copies() {
  static auto* const copies = new KeptCopies;
  return *copies;
}

bool IsKeptCopy(const struct stat& st) {
  KeptCopies& copies = Copies();
  std::lock_guard lock(copies.mutex);
  return copies.files.count(KeyOf(st)) > 0;
}

// Writes all of `text` at the descriptor's place and syncs it; 0 or the errno.
int WriteAllAndSync(int fd, std::string_view text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : EIO;
    done += static_cast<size_t>(put);
  }
  return ::fsync(fd) != 0 ? errno : 0;
}

// A test names a point of a save in place where the writer stops itself, so
// that it can be killed exactly there.
void StopHereForTest(const char* point) {
  const char* at = std::getenv("QUELLIX_STOP_SAVE_AT");
  if (at && std::strcmp(at, point) == 0) ::raise(SIGSTOP);
}

// What one write in place hands the system at a time.
constexpr size_t kInPlaceBlock = 64 << 10;

// Replaces the content of the file at `path` itself; 0 or the errno.
int WriteInPlace(const std::string& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  int failure = 0;
  struct stat st;
  if (::fstat(fd, &st) != 0)
    failure = errno;
  else if (!S_ISREG(st.st_mode))
    failure = EINVAL;
  if (!failure && ::ftruncate(fd, 0) != 0) failure = errno;
  StopHereForTest("truncated");
  for (size_t done = 0; !failure && done < text.size(); done += kInPlaceBlock) {
    failure = WriteAllAndSync(fd, text.substr(done, kInPlaceBlock));
    if (done == 0) StopHereForTest("first block");
  }
  if (::close(fd) != 0 && !failure) failure = errno;
  return failure;
}

// While a file with other names is written in place, its whole new text is
// kept beside it under this name, locked by the writer: a writer killed in
// the middle leaves it for the next one to finish the save from.
std::string InPlaceCopyName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return Folder(path) + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".new.tmp";
}

void SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  ::fsync(dir);
  ::close(dir);
}

// Bounded wait for a writer still at its save in place.
constexpr auto kInPlaceWriterWait = std::chrono::seconds(10);

// The new text a writer killed in the middle of a save in place left beside
// the file at `path` (already written through its links), written into the
// file; where that cannot be done the text takes the file's name. A writer
// still at it is waited for. The kept text goes only once it is in the file.
void FinishSaveInPlace(const std::string& path) {
  const std::string copy = InPlaceCopyName(path);
  const int fd = ::open(copy.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + kInPlaceWriterWait;
  bool locked = false;
  while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && (errno == EWOULDBLOCK || errno == EINTR) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  struct stat opened;
  struct stat named;
  // A writer that finished has taken the name away; a name that leads
  // elsewhere now is another writer's.
  if (!locked || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      ::lstat(copy.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
    ::close(fd);
    return;
  }
  std::string text(static_cast<size_t>(std::max<off_t>(opened.st_size, 0)), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  struct stat target;
  const bool found = ::lstat(path.c_str(), &target) == 0;
  const bool missing = !found && errno == ENOENT;
  const bool regular = found && S_ISREG(target.st_mode);
  if (got == text.size() && regular && WriteInPlace(path, text) == 0) {
    ::unlink(copy.c_str());
  } else if (got == text.size() && (regular || missing) && ::rename(copy.c_str(), path.c_str()) == 0) {
    SyncFolder(Folder(path));
  }
  ::close(fd);
}

}  // namespace

void NoteKeptCopy(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return;
  KeptCopies& copies = Copies();
  std::lock_guard lock(copies.mutex);
  copies.files.insert(KeyOf(st));
}

std::string TemporaryNameBeside(const std::string& target, TemporaryKind kind) {
  static std::atomic<unsigned> counter{0};
  const std::string folder = Folder(target);
  const size_t slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  NoteTemporaryFolder(folder);
  for (;;) {
    const std::string candidate = folder + "/." + name + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(counter.fetch_add(1)) +
                                  (kind == TemporaryKind::kPart ? kPartMark : "") + ".tmp";
    // Taken names go on to the next; any other answer (no folder, no access)
    // is the writer's to meet.
    struct stat st;
    if (::lstat(candidate.c_str(), &st) != 0) return candidate;
  }
}

TemporaryName ParseTemporaryName(const std::string& file_name) {
  TemporaryName parsed;
  std::string_view n(file_name);
  if (n.size() < 2 || n[0] != '.' || !n.ends_with(".tmp")) return parsed;
  n = n.substr(1, n.size() - 5);  // "<target>.<pid>.<n>[.part]"
  TemporaryKind kind = TemporaryKind::kRecording;
  if (n.ends_with(kPartMark)) {
    n.remove_suffix(std::strlen(kPartMark));
    kind = TemporaryKind::kPart;
  }
  const size_t counter = n.rfind('.');
  if (counter == std::string_view::npos || counter == 0) return parsed;
  const std::string_view count = n.substr(counter + 1);
  if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos) return parsed;
  const size_t pid_at = n.rfind('.', counter - 1);
  long pid = 0;
  if (pid_at == std::string_view::npos || pid_at == 0 ||
      !ParsePid(n.substr(pid_at + 1, counter - pid_at - 1), pid))
    return parsed;
  parsed.owner = pid;
  parsed.target = std::string(n.substr(0, pid_at));
  parsed.kind = kind;
  return parsed;
}

void SetTemporaryFolderList(const std::string& path) {
  FolderList& list = Folders();
  std::lock_guard lock(list.mutex);
  if (list.path == path) return;
  list.path = path;
  for (const std::string& folder : list.noted) AppendToFolderList(path, folder);
}

std::vector<std::string> TemporaryFolders() {
  FolderList& list = Folders();
  std::lock_guard lock(list.mutex);
  return list.path.empty() ? std::vector<std::string>() : ReadFolderList(list.path);
}

UserFile ReadUserFile(const std::string& path, const UserFileLimits& limits) {
  UserFile file;
  // Without O_NONBLOCK a pipe with no writer would hold the open for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    file.result =
        (errno == ENOENT || errno == ENOTDIR) ? UserFileResult::kMissing : UserFileResult::kUnreadable;
    return file;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    file.error = errno;
    file.result = UserFileResult::kUnreadable;
    ::close(fd);
    return file;
  }
  file.exists = true;
  file.device = static_cast<uint64_t>(st.st_dev);
  file.inode = static_cast<uint64_t>(st.st_ino);
  file.size = static_cast<int64_t>(st.st_size);
  file.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (!S_ISREG(st.st_mode)) {
    file.result = UserFileResult::kNotRegular;
    ::close(fd);
    return file;
  }
  const uint64_t size = static_cast<uint64_t>(std::max<off_t>(st.st_size, 0));
  if (size > limits.max_bytes && !limits.prefix) {
    file.result = UserFileResult::kTooLarge;
    ::close(fd);
    return file;
  }
  // One byte past the limit tells a file that grew while it was read.
  const uint64_t want = std::min(size, limits.max_bytes) + 1;
  std::string text;
  text.resize(static_cast<size_t>(std::min<uint64_t>(want, 1 << 16)));
  size_t got = 0;
  while (got < want) {
    if (got == text.size()) text.resize(static_cast<size_t>(std::min<uint64_t>(want, text.size() * 2)));
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.error = errno;
      file.result = UserFileResult::kUnreadable;
      ::close(fd);
      return file;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  if (got > limits.max_bytes) {
    if (!limits.prefix) {
      file.result = UserFileResult::kTooLarge;
      return file;
    }
    text.resize(static_cast<size_t>(limits.max_bytes));
    file.more = true;
  }
  if (limits.max_lines) {
    uint64_t lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++lines;
    if (lines > limits.max_lines) {
      file.result = UserFileResult::kTooManyLines;
      return file;
    }
  }
  file.text = std::move(text);
  file.result = UserFileResult::kRead;
  return file;
}

std::string UserFileProblem(const UserFile& file, const UserFileLimits& limits) {
  switch (file.result) {
    case UserFileResult::kRead:
    case UserFileResult::kMissing:
      return {};
    case UserFileResult::kNotRegular:
      return "is not a regular file";
    case UserFileResult::kTooLarge:
      return "is larger than " + Size(limits.max_bytes);
    case UserFileResult::kTooManyLines:
      return "has more than " + std::to_string(limits.max_lines) + " lines";
    case UserFileResult::kUnreadable:
      return std::string("cannot be read (") + std::strerror(file.error) + ")";
  }
  return {};
}

bool WriteFileWhole(const std::string& given_path, std::string_view text, unsigned mode, int* error) {
  const std::string path = WrittenThrough(given_path);
  const std::string folder = Folder(path);
  // What a killed writer left to finish goes in first: written over later,
  // it would either be lost or put back over this newer text.
  FinishSaveInPlace(path);
  std::string temporary;
  int failure = 0;
  int fd = -1;
  // Another thread of ours may take the same name between the look and the create.
  do {
    temporary = TemporaryNameBeside(path);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EEXIST);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  // Held until the save is done: whoever finds the text kept beside a file
  // being written in place knows by it whether its writer still lives.
  ::flock(fd, LOCK_EX);
  // Only a regular file being replaced hands on its mode: a link, a pipe or a
  // device in its place (a link to /dev/zero is open to all) does not. The
  // user keeps the right to read and write what the program wrote for them:
  // a file at mode 000 replaced by another at 000 would never load again.
  struct stat st;
  const mode_t keep =
      (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                              : static_cast<mode_t>(mode) & ~CreationMask()) |
      S_IRUSR | S_IWUSR;
  if (::fchmod(fd, keep) != 0) failure = errno;
  if (!failure) failure = WriteAllAndSync(fd, text);
  // What reached the disk is what was meant to.
  if (!failure && (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) != text.size())) failure = EIO;
  // A file with other names (a hard link from a dotfiles folder) is written
  // in place, so every name keeps leading to it. Its whole new text is kept
  // beside it under a name of its own first, so a kill at any point leaves
  // the old text, or the new one in the file or beside it to finish from.
  struct stat existing;
  const bool linked = ::lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
                      existing.st_nlink > 1 && !IsKeptCopy(existing);
  if (!failure && linked) {
    StopHereForTest("beside");
    const std::string copy = InPlaceCopyName(path);
    if (::rename(temporary.c_str(), copy.c_str()) == 0) {
      temporary = copy;
      SyncFolder(folder);
      StopHereForTest("kept");
      if (WriteInPlace(path, text) == 0) {
        StopHereForTest("written");
        ::unlink(copy.c_str());
        ::close(fd);
        return true;
      }
    }
  }
  if (::close(fd) != 0 && !failure) failure = errno;
  // Where that failed (a disk that filled), the new text beside it takes its
  // name: the old or the new file, whatever the link.
  if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(temporary.c_str());
    if (error) *error = failure;
    return false;
  }
  SyncFolder(folder);
  return true;
}

void FinishInterruptedSave(const std::string& path) { FinishSaveInPlace(WrittenThrough(path)); }

std::vector<std::string> SweepInterruptedSaves(const std::string& folder,
                                               const std::vector<std::string>& stems) {
  std::vector<std::string> removed;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return removed;
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    bool sweep = false;
    if (const TemporaryName rule = ParseTemporaryName(name);
        rule.owner && rule.kind == TemporaryKind::kRecording && EndsWithWav(rule.target)) {
      // Offered back at the start, not swept.
    } else if (const long owner = TemporaryOwner(name, stems)) {
      sweep = ProcessGone(owner);
    } else if (name.size() == std::strlen(kOldIniPrefix) + 6 && name.rfind(kOldIniPrefix, 0) == 0) {
      sweep = now - st.st_mtim.tv_sec > kOldTemporaryAge;
    }
    if (sweep && ::unlink(path.c_str()) == 0) removed.push_back(name);
  }
  ::closedir(dir);
  std::sort(removed.begin(), removed.end());
  return removed;
}

void SweepInterruptedSavesOnce(const std::string& folder, const std::vector<std::string>& stems) {
  // Kept for the life of the process: the settings store's watcher thread
  // may sweep while the program's static objects are destroyed at its exit.
  static auto* const mutex = new std::mutex;
  static auto* const swept = new std::set<std::string>;
  std::lock_guard lock(*mutex);
  if (!swept->insert(folder).second) return;
  SweepInterruptedSaves(folder, stems);
}

}  // namespace plat
