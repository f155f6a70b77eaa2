#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/ChangeNotify.h"
#include "platform/kernel/Environment.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/UserFiles.h"
#include "platform/registry/RegistryFile.h"

namespace plat {

namespace {

constexpr uintptr_t kRootBase = 0x80000000u;
// Bounded wait for another process's save to finish.
constexpr auto kLockTimeout = std::chrono::seconds(10);

// Batches the calling thread has open (RegistryBatch).
thread_local int t_batch_depth = 0;

uint64_t NowFileTime() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<uint64_t>(ns.count() / 100) + 116444736000000000ull;
}

void PutFileTime(FILETIME* out, uint64_t t) {
  if (!out) return;
  out->dwLowDateTime = static_cast<DWORD>(t);
  out->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

int RootIndexOf(HKEY key) {
  auto v = reinterpret_cast<uintptr_t>(key);
  if (v >= kRootBase && v < kRootBase + kRegRootCount) return static_cast<int>(v - kRootBase);
  return -1;
}

std::string DefaultStorePath() {
  if (const char* p = std::getenv("QUELLIX_REGISTRY"); p && *p) return p;
  return XdgBaseFolder("XDG_CONFIG_HOME", "/.config") + "/quellix/registry.reg";
}

// Splits a key path; a leading backslash and empty parts are ignored. False
// for names that cannot be stored (a line break would split the store's line).
bool SplitPath(const char* sub_key, std::vector<std::string>& parts) {
  parts.clear();
  if (!sub_key) return true;
  std::string_view s(sub_key);
  if (s.find('\n') != std::string_view::npos) return false;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t slash = s.find('\\', pos);
    if (slash == std::string_view::npos) slash = s.size();
    if (slash > pos) parts.emplace_back(s.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return true;
}

// What a file looked like when we last read or wrote it.
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

FileIdentity StatIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return IdentityOf(st);
}

bool MakeDirs(const std::string& dir) {
  if (dir.empty()) return true;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(dir.substr(0, slash))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the link at `path` leads, as a path; empty when it is no link.
std::string LinkTarget(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    std::string target = resolved;
    std::free(resolved);
    return target;
  }
  char buffer[4096];
  const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string target(buffer, static_cast<size_t>(n));
  return target[0] == '/' ? target : DirOf(path) + "/" + target;
}

// Exclusive lock on the file beside the store, held while a change is
// applied, so processes take turns and see each other's writes.
class StoreLock {
 public:
  explicit StoreLock(const std::string& store_path) {
    if (!MakeDirs(DirOf(store_path))) return;
    fd_ = ::open((store_path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    locked_ = true;
  }
  ~StoreLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

struct OpenKey {
  int root = 0;
  std::vector<std::string> path;
  uint64_t node_id = 0;
  DWORD access = 0;
};

// A registered interest in changes. Callback listeners are persistent; event
// and wait registrations fire once.
struct Listener {
  uint64_t token = 0;
  uint64_t node_id = 0;
  bool subtree = false;
  DWORD filter = 0;
  uintptr_t handle = 0;  // owning key handle for one-shot registrations
  std::function<void()> callback;
  bool one_shot = false;
  bool wake_on_close = false;       // a caller blocked until the change
  std::recursive_mutex call_mutex;  // held while the callback runs
  bool removed = false;             // under call_mutex
};

// One change to report: the chain of key ids from the root down to the key
// that changed, and what kind of change it was.
struct ChangeNote {
  std::vector<uint64_t> chain;
  DWORD kind = 0;
  uint64_t deleted_id = 0;
};

struct Resolved {
  LONG error = ERROR_SUCCESS;
  RegKeyNode* node = nullptr;
  int root = 0;
  std::vector<std::string> path;
  std::vector<uint64_t> chain;
  DWORD access = 0;
};

class Store {
 public:
  // ---- State and locking ----

  std::mutex mutex_;
  RegistryTree tree_;
  std::string explicit_path_;
  std::string path_;
  bool loaded_ = false;
  FileIdentity disk_;
  size_t skipped_ = 0;
  std::string unreadable_text_;  // the raw file when it had junk, kept for a backup
  bool backup_pending_ = false;
  int write_errno_ = 0;        // why the last write of the store failed; 0 after one that succeeded
  std::string write_problem_;  // said instead of write_errno_'s text when set
  // The text the tree stands for on disk: as read, or as last written. A
  // write that fails puts the tree back from it, which costs a parse only
  // then rather than a copy of the whole tree before every change.
  std::string written_text_;
  // The store as read lost lines that are kept in a copy now: the next
  // change writes it anew even when it changes nothing, so the damage is
  // not met again at the next start.
  bool repair_due_ = false;
  // Said once after a read: the store is close to what the reader takes.
  std::string near_limit_;
  // The file was not read at all (too large, unreadable): the backup is the
  // file itself, kept under the backup's name by a second link.
  bool backup_by_link_ = false;
  // What reads found damaged, until the user is told.
  std::optional<RegistryDamage> damage_;
  bool damage_keepable_ = false;
  // The copy the last backup made, named in the damage told.
  std::string kept_as_;
  // The store is there but could not be read (no right to, an I/O error):
  // the session runs on what it has in memory and the file stays as it is.
  bool left_alone_ = false;
  uint64_t next_node_id_ = 100;
  uint64_t next_handle_ = 0x1000;
  uint64_t next_token_ = 1;
  std::map<uintptr_t, OpenKey> handles_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  // ---- Batches: changes held back and written once ----
  // Batches open on any thread; the store lock is held from a batch's first
  // held-back change until the last batch ends, so no other process writes
  // the store under what is held back.
  int open_batches_ = 0;
  std::unique_ptr<StoreLock> held_lock_;
  bool pending_ = false;  // the tree holds changes the file lacks
  std::vector<ChangeNote> pending_notes_;
  size_t pending_changes_ = 0;
  std::vector<std::shared_ptr<Listener>> pending_hit_;  // heard of by a write, told at the batch's end

  Store() { AssignRootIds(tree_); }

  static void AssignRootIds(RegistryTree& tree) {
    for (int i = 0; i < kRegRootCount; ++i) tree.roots[i]->id = static_cast<uint64_t>(i + 1);
  }

  void AssignIds(RegKeyNode& node, uint64_t when) {
    node.id = next_node_id_++;
    node.last_write = when;
    for (auto& sub : node.subkeys) AssignIds(*sub, when);
  }

  // Keeps the ids of keys that are still there, so open handles survive a reload.
  void CarryIds(const RegKeyNode* old_node, RegKeyNode& new_node, uint64_t when) {
    new_node.last_write = when;
    if (old_node) new_node.last_write = std::max(when, old_node->last_write);
    for (auto& sub : new_node.subkeys) {
      const RegKeyNode* old_sub = old_node ? old_node->FindSubkey(sub->name) : nullptr;
      if (old_sub) {
        sub->id = old_sub->id;
        CarryIds(old_sub, *sub, when);
      } else {
        AssignIds(*sub, when);
      }
    }
  }

  // Follows the environment unless a path was set explicitly.
  void CheckPath(std::vector<ChangeNote>* notes = nullptr) {
    std::string want = explicit_path_.empty() ? DefaultStorePath() : explicit_path_;
    if (want != path_ || !loaded_) {
      // What is held back belongs to the store it was made in.
      if (pending_) WritePending();
      if (want != path_) held_lock_.reset();
      bool same_store = want == path_;
      path_ = want;
      if (!same_store) {
        // What was found of another store is no news about this one.
        damage_.reset();
        // The folders this process writes temporaries into are listed beside the store.
        SetTemporaryFolderList(DirOf(path_) + "/temporary-folders");
        SweepTemporaries();
      }
      LoadFromDisk(same_store, notes);
    }
  }

  static bool SameValues(const RegValueList& a, const RegValueList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].data != b[i].data) return false;
    return true;
  }

  // Every key below `node` (itself included) as deleted.
  static void NoteDeleted(const RegKeyNode& node, std::vector<uint64_t> chain,
                          std::vector<ChangeNote>& notes) {
    notes.push_back({chain, REG_NOTIFY_CHANGE_NAME, node.id});
    chain.push_back(node.id);
    for (const auto& sub : node.subkeys) NoteDeleted(*sub, chain, notes);
  }

  // What another process changed, as the changes this process would have
  // noted had it made them: values of a key, and keys made or deleted.
  static void Diff(const RegKeyNode& old_node, const RegKeyNode& new_node, std::vector<uint64_t>& chain,
                   std::vector<ChangeNote>& notes) {
    if (!SameValues(old_node.values, new_node.values))
      notes.push_back({chain, REG_NOTIFY_CHANGE_LAST_SET, 0});
    bool names_changed = false;
    for (const auto& old_sub : old_node.subkeys) {
      if (!new_node.FindSubkey(old_sub->name)) {
        NoteDeleted(*old_sub, chain, notes);
        names_changed = true;
      }
    }
    for (const auto& sub : new_node.subkeys) {
      const RegKeyNode* old_sub = old_node.FindSubkey(sub->name);
      if (!old_sub) {
        names_changed = true;
        continue;
      }
      chain.push_back(sub->id);
      Diff(*old_sub, *sub, chain, notes);
      chain.pop_back();
    }
    if (names_changed) notes.push_back({chain, REG_NOTIFY_CHANGE_NAME, 0});
  }

  std::string BaseName() const {
    size_t slash = path_.find_last_of('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
  }

  // Saves that a kill or a crash cut off leave their temporaries beside the
  // store; the first use of a store in a process clears away those of
  // processes that are gone.
  void SweepTemporaries() { SweepInterruptedSavesOnce(DirOf(path_), {BaseName(), BaseName() + ".bak"}); }

  // With `notes`, what the read changed against the tree in memory goes there.
  void LoadFromDisk(bool keep_ids, std::vector<ChangeNote>* notes = nullptr) {
    loaded_ = true;
    // A store with other names that a kill cut off in its save holds the
    // old text, a part of the new or none: the whole new text beside it is
    // put in before it is read.
    FinishInterruptedSave(path_);
    // A pipe, a device or a file past the limits is not read: the store then
    // starts empty, and a regular file is kept as the backup before the
    // first save replaces it.
    UserFile file = ReadUserFile(path_, kRegistryStoreLimits);
    FileIdentity id;
    if (file.exists) {
      id.exists = true;
      id.dev = static_cast<dev_t>(file.device);
      id.ino = static_cast<ino_t>(file.inode);
      id.size = static_cast<off_t>(file.size);
      id.mtime_ns = file.mtime_ns;
    }
    // A file that could not even be opened still has an identity: without it
    // every call would read it again, and tell it again.
    if (!file.exists && file.result == UserFileResult::kUnreadable) id = StatIdentity(path_);
    const bool refused = file.result != UserFileResult::kRead && file.result != UserFileResult::kMissing;
    // What cannot be read, or is no file to write over (a pipe, a device), is
    // left as it is. A folder is never replaced, so a save there fails and
    // says so.
    struct stat st;
    const bool folder = ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    left_alone_ =
        file.result == UserFileResult::kUnreadable || (file.result == UserFileResult::kNotRegular && !folder);
    std::string text = std::move(file.text);
    RegistryParseResult parsed = RegistryParseText(text);
    written_text_ = text;
    near_limit_ = NearLimit(text);
    repair_due_ = false;
    AssignRootIds(parsed.tree);
    uint64_t when =
        id.exists ? static_cast<uint64_t>(id.mtime_ns / 100) + 116444736000000000ull : NowFileTime();
    for (int i = 0; i < kRegRootCount; ++i)
      CarryIds(keep_ids ? tree_.roots[i].get() : nullptr, *parsed.tree.roots[i], when);
    if (keep_ids && notes) {
      for (int i = 0; i < kRegRootCount; ++i) {
        std::vector<uint64_t> chain{parsed.tree.roots[i]->id};
        Diff(*tree_.roots[i], *parsed.tree.roots[i], chain, *notes);
      }
    }
    tree_ = std::move(parsed.tree);
    disk_ = id;
    skipped_ = parsed.skipped_lines + ((id.exists && !parsed.header_ok && !text.empty()) ? 1 : 0);
    backup_by_link_ = refused && file.result != UserFileResult::kNotRegular && !left_alone_;
    if (refused) {
      std::fprintf(stderr, "quellix: registry store %s %s; it was not read%s\n", path_.c_str(),
                   UserFileProblem(file, kRegistryStoreLimits).c_str(),
                   left_alone_ ? ", the settings start from their defaults for this session and the file "
                                 "is left as it is"
                   : backup_by_link_ ? (", and is kept as " + NextBackupName() +
                                        " before the store is next "
                                        "written")
                                           .c_str()
                                     : ", and the store starts empty");
    }
    // Left out silently, those keys and values would be lost at the next save.
    if (std::string problem = RegistryLimitProblem(parsed); !problem.empty())
      std::fprintf(stderr,
                   "quellix: registry store %s: %s; the file as read is kept as %s before the store is "
                   "next written\n",
                   path_.c_str(), problem.c_str(), NextBackupName().c_str());
    // A store we could not read in full is kept beside the new one before
    // the first save replaces it.
    backup_pending_ = skipped_ > 0 || backup_by_link_;
    if (refused || skipped_ > 0) {
      RegistryDamage damage;
      damage.store = path_;
      damage.lost = refused ? UserFileProblem(file, kRegistryStoreLimits) + ", so none of it was read"
                            : LostLines(text, parsed);
      damage.settings_lost = refused || parsed.skipped_settings > 0 || (!text.empty() && text.back() != '\n');
      damage.left_alone = left_alone_;
      damage_ = damage;
      kept_as_.clear();
      // A pipe or a device holds nothing to keep.
      damage_keepable_ = backup_pending_;
    }
    unreadable_text_ = backup_pending_ && !backup_by_link_ ? std::move(text) : std::string();
  }

  // Says which lines a read could not take, naming the first.
  static std::string LostLines(std::string_view text, const RegistryParseResult& parsed) {
    std::string lost = parsed.header_ok ? "" : "does not begin as a settings store does";
    if (const size_t n = parsed.skipped_lines) {
      size_t at = 0;
      for (size_t line = 1; line < parsed.first_skipped && at != std::string_view::npos; ++line) {
        at = text.find('\n', at);
        if (at != std::string_view::npos) ++at;
      }
      std::string shown;
      if (at != std::string_view::npos) {
        const std::string_view line = text.substr(at, text.find('\n', at) - at);
        for (char c : line.substr(0, 60))
          shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
        if (line.size() > 60) shown += "...";
      }
      lost += std::string(lost.empty() ? "" : ", and ") + "has " + std::to_string(n) +
              (n == 1 ? " line that could not be read: line "
                      : " lines that could not be read, the first being line ") +
              std::to_string(parsed.first_skipped) + " (" + shown + ")";
    }
    if (!text.empty() && text.back() != '\n')
      lost += "; it ends in the middle of a line, as a file cut short does, so what came after is lost";
    return lost;
  }

  // The damage found since the last call, with the file as it was kept
  // now, so the user can be told where it is.
  std::optional<RegistryDamage> TakeDamage() {
    std::optional<RegistryDamage> damage = std::move(damage_);
    damage_.reset();
    if (!damage) return damage;
    if (!damage_keepable_) return damage;
    // Kept already by a save since the read, or now.
    if (backup_pending_) {
      if (!KeepBackup()) return damage;
      backup_pending_ = false;
      backup_by_link_ = false;
      unreadable_text_.clear();
      repair_due_ = !left_alone_;
    }
    damage->kept_as = kept_as_;
    return damage;
  }

  // The first of "<store>.bak", "<store>.bak.2", ... that is not there: a
  // kept copy may hold the user's only settings, so none is written over.
  // A name that cannot even be looked up (too long) is where the search
  // ends: making the copy there fails and says why.
  std::string BackupName(int n) const { return path_ + ".bak" + (n == 1 ? "" : "." + std::to_string(n)); }
  std::string NextBackupName() const {
    for (int n = 1;; ++n) {
      struct stat st;
      if (::lstat(BackupName(n).c_str(), &st) != 0) return BackupName(n);
    }
  }

  // The kept copy that holds `text` byte for byte; empty when none does.
  std::string BackupHolding(const std::string& text) const {
    for (int n = 1;; ++n) {
      struct stat st;
      const std::string name = BackupName(n);
      if (::lstat(name.c_str(), &st) != 0) return {};
      if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != text.size()) continue;
      const UserFile copy = ReadUserFile(name, kRegistryStoreLimits);
      if (copy.result == UserFileResult::kRead && copy.text == text) return name;
    }
  }

  // Gives `file` the first free backup name without replacing anything, by
  // a second link; kept_as_ names it. False with errno set when it cannot.
  // A store linked into place is kept as the file it leads to: a copy of
  // the link would lead to what the save writes through it.
  bool LinkAsBackup(const std::string& file) {
    for (int n = 1;; ++n) {
      const std::string name = BackupName(n);
      if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        NoteKeptCopy(name);
        kept_as_ = name;
        return true;
      }
      if (errno != EEXIST) return false;
    }
  }

  // Keeps what the store held before a save replaces it: written whole and
  // flushed, or linked when it was not read. False when that could not be
  // done; the save is then not made, so the damaged store stays on disk.
  bool KeepBackup() {
    const std::string backup = NextBackupName();
    if (!backup_by_link_) {
      // The same damage met again (a copy of the store put back, a store
      // that was never written since) is kept once.
      if (std::string same = BackupHolding(unreadable_text_); !same.empty()) {
        NoteKeptCopy(same);
        kept_as_ = same;
        return true;
      }
      // Written whole under a temporary name, then linked to a free name.
      const std::string temporary = TemporaryNameBeside(backup);
      int error = 0;
      if (WriteFileWhole(temporary, unreadable_text_, 0600, &error)) {
        const bool kept = LinkAsBackup(temporary);
        error = errno;
        ::unlink(temporary.c_str());
        if (kept) return true;
      }
      std::fprintf(
          stderr,
          "quellix: registry store %s: the backup %s cannot be written (%s); the store is not saved\n",
          path_.c_str(), backup.c_str(), std::strerror(error));
      return false;
    }
    // Another process has replaced the file since: nothing of ours to keep.
    if (!(StatIdentity(path_) == disk_)) return true;
    if (LinkAsBackup(path_)) return true;
    std::fprintf(stderr,
                 "quellix: registry store %s: the backup %s cannot be made (%s); the store is not saved\n",
                 path_.c_str(), backup.c_str(), std::strerror(errno));
    return false;
  }

  void RefreshIfChanged(std::vector<ChangeNote>* notes = nullptr) {
    CheckPath(notes);
    if (!(StatIdentity(path_) == disk_)) LoadFromDisk(true, notes);
  }

  bool Save() {
    // Kept in memory only: the file that could not be read may hold what
    // the user cannot afford to lose.
    if (left_alone_) return true;
    write_problem_.clear();
    if (!MakeDirs(DirOf(path_))) return false;
    if (backup_pending_) {
      if (!KeepBackup()) return false;
      backup_pending_ = false;
      backup_by_link_ = false;
      unreadable_text_.clear();
    }
    std::string text = RegistryFormatText(tree_);
    // What the program writes it must be able to read again: a store past
    // the reader's limits would lose every setting at the next start.
    if (std::string over = OverLimit(text); !over.empty()) {
      write_problem_ = over;
      errno = EFBIG;
      return false;
    }
    int error = 0;
    if (!WriteFileWhole(path_, text, 0600, &error)) {
      // Through a link, the folder that refused is the one it leads to.
      if (const std::string target = LinkTarget(path_); !target.empty())
        write_problem_ =
            "the folder \"" + DirOf(target) + "\" that it leads to refused it (" + std::strerror(error) + ")";
      errno = error;
      return false;
    }
    // The store lock keeps other writers out: what is there is what was written.
    disk_ = StatIdentity(path_);
    skipped_ = 0;
    repair_due_ = false;
    written_text_ = std::move(text);
    return true;
  }

  static uint64_t LinesOf(std::string_view text) {
    uint64_t lines = static_cast<uint64_t>(std::count(text.begin(), text.end(), '\n'));
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
  }

  // Why `text` may not be written as the store; empty when it may.
  static std::string OverLimit(std::string_view text) {
    const UserFileLimits& limits = kRegistryStoreLimits;
    if (text.size() > limits.max_bytes)
      return "the store would be larger than " + std::to_string(limits.max_bytes >> 20) +
             " MiB, the most it may hold";
    if (LinesOf(text) > limits.max_lines)
      return "the store would have more than " + std::to_string(limits.max_lines) +
             " lines, the most it may hold";
    return {};
  }

  // A sentence for a store read at more than nine tenths of a limit; empty
  // for any other.
  static std::string NearLimit(std::string_view text) {
    const UserFileLimits& limits = kRegistryStoreLimits;
    const uint64_t lines = LinesOf(text);
    if (text.size() * 10 <= limits.max_bytes * 9 && lines * 10 <= limits.max_lines * 9) return {};
    return "holds " + std::to_string(lines) + " lines in " + std::to_string(text.size()) +
           " bytes, close to the most it may hold (" + std::to_string(limits.max_lines) + " lines, " +
           std::to_string(limits.max_bytes >> 20) +
           " MiB); settings that do not fit when it is saved are not stored";
  }

  // After a failed write: the tree as the store on disk has it.
  void PutBackWritten() {
    RegistryParseResult parsed = RegistryParseText(written_text_);
    AssignRootIds(parsed.tree);
    const uint64_t when = NowFileTime();
    for (int i = 0; i < kRegRootCount; ++i) CarryIds(tree_.roots[i].get(), *parsed.tree.roots[i], when);
    tree_ = std::move(parsed.tree);
  }

  // Under mutex_ and the store lock: writes what batches held back; a failed
  // write puts the tree back as it was last written. Listeners of what was
  // written are told when the last batch ends.
  bool WritePending() {
    if (!pending_) return true;
    errno = 0;
    const bool written = Save();
    if (written) {
      write_errno_ = 0;
      for (auto& l : Collect(pending_notes_))
        if (std::find(pending_hit_.begin(), pending_hit_.end(), l) == pending_hit_.end())
          pending_hit_.push_back(std::move(l));
    } else {
      write_errno_ = errno ? errno : EIO;
      PutBackWritten();
    }
    ClearPending();
    return written;
  }

  void ClearPending() {
    pending_ = false;
    pending_notes_.clear();
    pending_changes_ = 0;
  }

  // ---- Handles ----

  Resolved Resolve(HKEY key) {
    Resolved r;
    int root = RootIndexOf(key);
    if (root >= 0) {
      r.root = root;
      r.node = tree_.roots[root].get();
      r.chain = {r.node->id};
      r.access = KEY_ALL_ACCESS;
      return r;
    }
    auto it = handles_.find(reinterpret_cast<uintptr_t>(key));
    if (it == handles_.end()) {
      r.error = ERROR_INVALID_HANDLE;
      return r;
    }
    const OpenKey& open = it->second;
    r.root = open.root;
    r.path = open.path;
    r.access = open.access;
    RegKeyNode* node = tree_.roots[open.root].get();
    r.chain.push_back(node->id);
    for (const std::string& part : open.path) {
      node = node->FindSubkey(part);
      if (!node) break;
      r.chain.push_back(node->id);
    }
    if (!node || node->id != open.node_id) {
      r.error = ERROR_KEY_DELETED;
      return r;
    }
    r.node = node;
    return r;
  }

  HKEY NewHandle(const Resolved& at, DWORD access) {
    uintptr_t value;
    do {
      value = static_cast<uintptr_t>(next_handle_++);
    } while (value >= kRootBase && value < kRootBase + kRegRootCount);
    OpenKey open;
    open.root = at.root;
    open.path = at.path;
    open.node_id = at.node->id;
    open.access = (access & MAXIMUM_ALLOWED) ? KEY_ALL_ACCESS : access;
    handles_[value] = std::move(open);
    return reinterpret_cast<HKEY>(value);
  }

  // ---- Notification ----

  static bool Matches(const Listener& l, const ChangeNote& note) {
    if (note.deleted_id && l.node_id == note.deleted_id) return true;
    if (!(l.filter & note.kind) || note.chain.empty()) return false;
    if (note.chain.back() == l.node_id) return true;
    if (!l.subtree) return false;
    for (uint64_t id : note.chain)
      if (id == l.node_id) return true;
    return false;
  }

  std::vector<std::shared_ptr<Listener>> Collect(const std::vector<ChangeNote>& notes) {
    std::vector<std::shared_ptr<Listener>> hit;
    for (auto it = listeners_.begin(); it != listeners_.end();) {
      bool match = false;
      for (const ChangeNote& n : notes) match = match || Matches(**it, n);
      if (match) {
        hit.push_back(*it);
        if ((*it)->one_shot) {
          it = listeners_.erase(it);
          continue;
        }
      }
      ++it;
    }
    return hit;
  }

  static void Fire(const std::vector<std::shared_ptr<Listener>>& hit) {
    for (const auto& l : hit) {
      std::lock_guard<std::recursive_mutex> guard(l->call_mutex);
      if (!l->removed && l->callback) l->callback();
    }
  }

  // Runs `apply` on the tree under both locks and writes the store when it
  // reports a change. A failed write puts the tree back as it was.
  template <class Apply>
  LONG Change(Apply&& apply) {
    std::vector<std::shared_ptr<Listener>> hit;
    LONG result;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      CheckPath();
      // A batch holds the store lock already.
      std::unique_ptr<StoreLock> file_lock;
      if (!held_lock_) {
        file_lock = std::make_unique<StoreLock>(path_);
        if (!file_lock->locked()) {
          write_errno_ = errno ? errno : EIO;
          return ERROR_WRITE_FAULT;
        }
      }
      std::vector<ChangeNote> reloaded;
      RefreshIfChanged(&reloaded);
      hit = Collect(reloaded);
      // A failed write puts back the tree as written; only a change outside
      // any batch that writes what batches hold back keeps theirs.
      std::optional<RegistryTree> before;
      if (t_batch_depth == 0 && pending_) before = tree_.Clone();
      std::vector<ChangeNote> notes;
      result = apply(notes);
      // Nothing to write (a value set to what it holds) is a write that worked.
      const bool write = !notes.empty() || repair_due_;
      if (!write && !pending_) write_errno_ = 0;
      if (write && t_batch_depth > 0) {
        // Held back until the last batch ends, under the store lock.
        pending_ = true;
        ++pending_changes_;
        pending_notes_.insert(pending_notes_.end(), notes.begin(), notes.end());
        if (file_lock) held_lock_ = std::move(file_lock);
      } else if (write) {
        errno = 0;
        // Written whole, so what batches held back goes with it.
        if (Save()) {
          write_errno_ = 0;
          if (pending_) {
            notes.insert(notes.end(), pending_notes_.begin(), pending_notes_.end());
            ClearPending();
          }
          std::vector<std::shared_ptr<Listener>> more = Collect(notes);
          for (auto& l : more)
            if (std::find(hit.begin(), hit.end(), l) == hit.end()) hit.push_back(std::move(l));
        } else {
          write_errno_ = errno ? errno : EIO;
          if (before)
            tree_ = std::move(*before);
          else
            PutBackWritten();
          result = ERROR_WRITE_FAULT;
        }
      }
    }
    Fire(hit);
    return result;
  }

  // Opens a batch on the calling thread.
  void BeginBatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++open_batches_;
    ++t_batch_depth;
  }

  // Ends a batch; the last one open writes what they held back and lets the
  // store lock go. ERROR_WRITE_FAULT, with the count of changes taken back,
  // when that write failed.
  LONG EndBatch(size_t* lost) {
    std::vector<std::shared_ptr<Listener>> hit;
    LONG result = ERROR_SUCCESS;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (t_batch_depth == 0 || open_batches_ == 0) return ERROR_SUCCESS;  // begun before a fork
      --t_batch_depth;
      if (--open_batches_ > 0) return ERROR_SUCCESS;
      const size_t changes = pending_changes_;
      if (!WritePending()) {
        result = ERROR_WRITE_FAULT;
        if (lost) *lost = changes;
      }
      held_lock_.reset();
      hit = std::move(pending_hit_);
      pending_hit_.clear();
    }
    Fire(hit);
    return result;
  }

  // In a forked child: the parent's batches, its lock and what they hold
  // back are the parent's to write; the child reads the store anew.
  void ForgetBatches() {
    // Closing the child's copy of the lock leaves the parent's held.
    held_lock_.reset();
    if (pending_) {
      ClearPending();
      loaded_ = false;
    }
    pending_hit_.clear();
    open_batches_ = 0;
    t_batch_depth = 0;
  }

  // At a normal exit, what a batch still holds back is written.
  void WriteAtExit() {
    std::lock_guard<std::mutex> lock(mutex_);
    WritePending();
    held_lock_.reset();
  }

  // Runs `read` after picking up what other processes wrote; listeners of
  // what they changed are told after the lock is left.
  template <class Read>
  LONG Query(Read&& read) {
    std::vector<std::shared_ptr<Listener>> hit;
    LONG result;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<ChangeNote> notes;
      RefreshIfChanged(&notes);
      hit = Collect(notes);
      result = read();
    }
    Fire(hit);
    return result;
  }

  // ---- Watching the store for other processes ----

  bool watcher_running_ = false;  // under mutex_
  HANDLE watcher_wake_ = nullptr;

  // Under mutex_: starts the thread that hears other processes' saves while
  // anyone listens. It ends by itself when nobody does.
  void EnsureWatcher() {
    if (!watcher_wake_) watcher_wake_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (watcher_running_) {
      SetEvent(watcher_wake_);  // the store may have moved
      return;
    }
    watcher_running_ = true;
    std::thread([this] { Watch(); }).detach();
  }

  void WakeWatcher() {
    if (watcher_wake_) SetEvent(watcher_wake_);
  }

  void Watch() {
    // The store is replaced by a rename, so its folder is watched.
    constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE;
    HANDLE change = INVALID_HANDLE_VALUE;
    std::string watched;
    for (;;) {
      std::string dir;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (listeners_.empty()) {
          watcher_running_ = false;
          break;
        }
        dir = DirOf(explicit_path_.empty() ? DefaultStorePath() : explicit_path_);
      }
      if (dir != watched || change == INVALID_HANDLE_VALUE) {
        if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
        change = FindFirstChangeNotificationA(dir.c_str(), FALSE, kFilter);
        watched = dir;
      }
      // Without a folder to watch yet, look again now and then.
      const HANDLE handles[2] = {watcher_wake_, change};
      DWORD r = WaitForMultipleObjects(change == INVALID_HANDLE_VALUE ? 1 : 2, handles, FALSE,
                                       change == INVALID_HANDLE_VALUE ? 500 : INFINITE);
      if (r == WAIT_OBJECT_0 + 1 && !FindNextChangeNotification(change)) {
        FindCloseChangeNotification(change);
        change = INVALID_HANDLE_VALUE;
      }
      std::vector<std::shared_ptr<Listener>> hit;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<ChangeNote> notes;
        RefreshIfChanged(&notes);
        hit = Collect(notes);
      }
      Fire(hit);
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
  }
};

Store& TheStore();
void WriteStoreAtExit() { TheStore().WriteAtExit(); }

Store& TheStore() {
  // Never destroyed: callers may use it during exit. A child forked while
  // another thread holds the store's lock would find it held for ever.
  static Store* store = [] {
    auto* s = new Store;
    ::pthread_atfork([] { TheStore().mutex_.lock(); }, [] { TheStore().mutex_.unlock(); },
                     [] {
                       TheStore().watcher_running_ = false;  // threads are not forked
                       TheStore().ForgetBatches();
                       TheStore().mutex_.unlock();
                     });
    std::atexit(WriteStoreAtExit);
    return s;
  }();
  return *store;
}

// Copies `name` into a caller's buffer of `*size` characters (terminator
// included); on success `*size` becomes the length without it.
LONG CopyName(const std::string& name, char* out, DWORD* size) {
  if (!out || !size) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *size) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

LONG CopyData(const RegValue& value, DWORD* type, BYTE* data, DWORD* size) {
  if (type) *type = value.type;
  auto needed = static_cast<DWORD>(value.data.size());
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG OpenOrCreate(HKEY key, const char* sub_key, REGSAM desired, HKEY* result, DWORD* disposition,
                  bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::vector<std::string> parts;
  if (!SplitPath(sub_key, parts)) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  auto open = [&](std::vector<ChangeNote>* notes) -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    // Deeper keys could not be read back from the store.
    if (at.path.size() + parts.size() > kRegMaxDepth)
      return notes ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND;
    bool made_any = false;
    uint64_t now = NowFileTime();
    for (const std::string& part : parts) {
      RegKeyNode* next = at.node->FindSubkey(part);
      if (!next) {
        if (!notes) return ERROR_FILE_NOT_FOUND;
        if (!made_any && !(at.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        if (!made_any && at.node->subkeys.size() >= kRegMaxSubkeysPerKey) return ERROR_OUTOFMEMORY;
        if (!made_any) notes->push_back({at.chain, REG_NOTIFY_CHANGE_NAME, 0});
        at.node->last_write = now;
        next = &at.node->AddSubkey(part);
        s.AssignIds(*next, now);
        made_any = true;
      }
      at.node = next;
      at.path.push_back(next->name);
      at.chain.push_back(next->id);
    }
    if (disposition) *disposition = made_any ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = s.NewHandle(at, desired);
    return ERROR_SUCCESS;
  };
  LONG r;
  if (create) {
    r = s.Change([&](std::vector<ChangeNote>& notes) { return open(&notes); });
    // A failed write took the new key back out of the tree.
    if (r != ERROR_SUCCESS && *result) {
      std::lock_guard<std::mutex> lock(s.mutex_);
      s.handles_.erase(reinterpret_cast<uintptr_t>(*result));
      *result = nullptr;
    }
  } else {
    r = s.Query([&] { return open(nullptr); });
  }
  return r;
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD, char*, DWORD, REGSAM desired, const void*,
                     HKEY* result, DWORD* disposition) {
  return OpenOrCreate(key, sub_key, desired, result, disposition, true);
}

LONG RegCreateKeyA(HKEY key, const char* sub_key, HKEY* result) {
  return OpenOrCreate(key, sub_key, KEY_ALL_ACCESS, result, nullptr, true);
}

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD, REGSAM desired, HKEY* result) {
  return OpenOrCreate(key, sub_key, desired, result, nullptr, false);
}

LONG RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  if (!sub_key || !*sub_key) {
    Store& s = TheStore();
    LONG r = s.Query([&] { return s.Resolve(key).error; });
    *result = r == ERROR_SUCCESS ? key : nullptr;
    return r;
  }
  return OpenOrCreate(key, sub_key, KEY_ALL_ACCESS, result, nullptr, false);
}

LONG RegCloseKey(HKEY key) {
  if (RootIndexOf(key) >= 0) return ERROR_SUCCESS;
  Store& s = TheStore();
  std::vector<std::shared_ptr<Listener>> waiters;
  {
    std::lock_guard<std::mutex> lock(s.mutex_);
    auto value = reinterpret_cast<uintptr_t>(key);
    if (s.handles_.erase(value) == 0) return ERROR_INVALID_HANDLE;
    for (auto it = s.listeners_.begin(); it != s.listeners_.end();) {
      if ((*it)->handle == value) {
        if ((*it)->wake_on_close) waiters.push_back(*it);
        it = s.listeners_.erase(it);
      } else {
        ++it;
      }
    }
  }
  Store::Fire(waiters);
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* value_name, DWORD, DWORD type, const BYTE* data, DWORD data_size) {
  if (!data && data_size) return ERROR_INVALID_PARAMETER;
  std::string name = value_name ? value_name : "";
  if (name.find('\n') != std::string::npos) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> bytes(data, data + (data ? data_size : 0));
  if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != 0)) bytes.push_back(0);
  Store& s = TheStore();
  return s.Change([&](std::vector<ChangeNote>& notes) -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (RegValue* v = at.node->FindValue(name)) {
      if (v->type == type && v->data == bytes) return ERROR_SUCCESS;
      v->type = type;
      v->data = std::move(bytes);
    } else {
      if (at.node->values.size() >= kRegMaxValuesPerKey) return ERROR_OUTOFMEMORY;
      at.node->values.Set({name, type, std::move(bytes)});
    }
    at.node->last_write = NowFileTime();
    notes.push_back({at.chain, REG_NOTIFY_CHANGE_LAST_SET, 0});
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD*, DWORD* type, BYTE* data, DWORD* data_size) {
  Store& s = TheStore();
  return s.Query([&]() -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const RegValue* v = at.node->FindValue(value_name ? value_name : "");
    if (!v) return ERROR_FILE_NOT_FOUND;
    return CopyData(*v, type, data, data_size);
  });
}

LONG RegDeleteValueA(HKEY key, const char* value_name) {
  std::string name = value_name ? value_name : "";
  Store& s = TheStore();
  return s.Change([&](std::vector<ChangeNote>& notes) -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (!at.node->values.Erase(name)) return ERROR_FILE_NOT_FOUND;
    at.node->last_write = NowFileTime();
    notes.push_back({at.chain, REG_NOTIFY_CHANGE_LAST_SET, 0});
    return ERROR_SUCCESS;
  });
}

namespace {
LONG DeleteKey(HKEY key, const char* sub_key, bool with_subkeys) {
  std::vector<std::string> parts;
  if (!SplitPath(sub_key, parts)) return ERROR_INVALID_PARAMETER;
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  Store& s = TheStore();
  return s.Change([&](std::vector<ChangeNote>& notes) -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    RegKeyNode* parent = at.node;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      parent = parent->FindSubkey(parts[i]);
      if (!parent) return ERROR_FILE_NOT_FOUND;
      at.chain.push_back(parent->id);
    }
    RegKeyNode* victim = parent->FindSubkey(parts.back());
    if (!victim) return ERROR_FILE_NOT_FOUND;
    if (!with_subkeys && !victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
    uint64_t victim_id = victim->id;
    parent->RemoveSubkey(parts.back());
    parent->last_write = NowFileTime();
    notes.push_back({at.chain, REG_NOTIFY_CHANGE_NAME, victim_id});
    return ERROR_SUCCESS;
  });
}
}  // namespace

LONG RegDeleteKeyA(HKEY key, const char* sub_key) { return DeleteKey(key, sub_key, false); }

LONG RegDeleteTreeA(HKEY key, const char* sub_key) { return DeleteKey(key, sub_key, true); }

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD*, char* key_class,
                   DWORD* class_size, FILETIME* last_write) {
  Store& s = TheStore();
  return s.Query([&]() -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (index >= at.node->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const RegKeyNode& sub = *at.node->subkeys[index];
    LONG r = CopyName(sub.name, name, name_size);
    if (r != ERROR_SUCCESS) return r;
    if (key_class && class_size && *class_size) key_class[0] = 0;
    if (class_size) *class_size = 0;
    PutFileTime(last_write, sub.last_write);
    return ERROR_SUCCESS;
  });
}

LONG RegEnumValueA(HKEY key, DWORD index, char* value_name, DWORD* value_name_size, DWORD*, DWORD* type,
                   BYTE* data, DWORD* data_size) {
  Store& s = TheStore();
  return s.Query([&]() -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (index >= at.node->values.size()) return ERROR_NO_MORE_ITEMS;
    const RegValue& v = at.node->values[index];
    LONG r = CopyName(v.name, value_name, value_name_size);
    if (r != ERROR_SUCCESS) return r;
    return CopyData(v, type, data, data_size);
  });
}

LONG RegQueryInfoKeyA(HKEY key, char* key_class, DWORD* class_size, DWORD*, DWORD* sub_keys,
                      DWORD* max_sub_key_len, DWORD* max_class_len, DWORD* values, DWORD* max_value_name_len,
                      DWORD* max_value_len, DWORD* security_descriptor_size, FILETIME* last_write) {
  Store& s = TheStore();
  return s.Query([&]() -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const RegKeyNode& n = *at.node;
    size_t longest_key = 0, longest_name = 0, largest = 0;
    for (const auto& sub : n.subkeys) longest_key = std::max(longest_key, sub->name.size());
    for (const RegValue& v : n.values) {
      longest_name = std::max(longest_name, v.name.size());
      largest = std::max(largest, v.data.size());
    }
    if (key_class && class_size && *class_size) key_class[0] = 0;
    if (class_size) *class_size = 0;
    if (sub_keys) *sub_keys = static_cast<DWORD>(n.subkeys.size());
    if (max_sub_key_len) *max_sub_key_len = static_cast<DWORD>(longest_key);
    if (max_class_len) *max_class_len = 0;
    if (values) *values = static_cast<DWORD>(n.values.size());
    if (max_value_name_len) *max_value_name_len = static_cast<DWORD>(longest_name);
    if (max_value_len) *max_value_len = static_cast<DWORD>(largest);
    if (security_descriptor_size) *security_descriptor_size = 0;
    PutFileTime(last_write, n.last_write);
    return ERROR_SUCCESS;
  });
}

LONG RegFlushKey(HKEY key) {
  // Every change outside a batch is on disk already; a batch's are written now.
  Store& s = TheStore();
  std::vector<std::shared_ptr<Listener>> hit;
  LONG r;
  {
    std::lock_guard<std::mutex> lock(s.mutex_);
    std::vector<ChangeNote> notes;
    s.RefreshIfChanged(&notes);
    hit = s.Collect(notes);
    r = s.Resolve(key).error;
    if (r == ERROR_SUCCESS && !s.WritePending()) r = ERROR_WRITE_FAULT;
  }
  Store::Fire(hit);
  return r;
}

LONG RegNotifyChangeKeyValue(HKEY key, BOOL watch_subtree, DWORD filter, HANDLE event, BOOL asynchronous) {
  constexpr DWORD kKnown = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_ATTRIBUTES |
                           REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_SECURITY;
  if (!(filter & kKnown)) return ERROR_INVALID_PARAMETER;
  if (asynchronous && !LookupHandle(event)) return ERROR_INVALID_HANDLE;

  struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto waiter = std::make_shared<Waiter>();
  auto l = std::make_shared<Listener>();
  l->subtree = watch_subtree != FALSE;
  l->filter = filter;
  l->one_shot = true;
  if (asynchronous) {
    l->callback = [event] { SetEvent(event); };
  } else {
    l->wake_on_close = true;
    l->callback = [waiter] {
      std::lock_guard<std::mutex> g(waiter->m);
      waiter->done = true;
      waiter->cv.notify_all();
    };
  }
  Store& s = TheStore();
  LONG r = s.Query([&]() -> LONG {
    Resolved at = s.Resolve(key);
    if (at.error != ERROR_SUCCESS) return at.error;
    if (!(at.access & KEY_NOTIFY)) return ERROR_ACCESS_DENIED;
    l->token = s.next_token_++;
    l->node_id = at.node->id;
    if (RootIndexOf(key) < 0) l->handle = reinterpret_cast<uintptr_t>(key);
    s.listeners_.push_back(l);
    s.EnsureWatcher();
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS || asynchronous) return r;
  // The caller asked to be held until the change (or until the key closes).
  std::unique_lock<std::mutex> g(waiter->m);
  waiter->cv.wait(g, [&] { return waiter->done; });
  return ERROR_SUCCESS;
}

void RegistrySetStorePath(const std::string& path) {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex_);
  s.explicit_path_ = path;
  s.loaded_ = false;  // read on the next use, not now
  s.WakeWatcher();
}

std::string RegistryStorePath() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex_);
  s.CheckPath();
  return s.path_;
}

void RegistryReload() {
  Store& s = TheStore();
  std::vector<std::shared_ptr<Listener>> hit;
  {
    std::lock_guard<std::mutex> lock(s.mutex_);
    std::vector<ChangeNote> notes;
    s.CheckPath(&notes);
    // What batches hold back is not dropped with the tree.
    s.WritePending();
    s.LoadFromDisk(true, &notes);
    hit = s.Collect(notes);
  }
  Store::Fire(hit);
}

RegistryBatch::RegistryBatch() { TheStore().BeginBatch(); }

RegistryBatch::~RegistryBatch() {
  if (open_) TheStore().EndBatch(nullptr);
}

LONG RegistryBatch::End(size_t* lost) {
  if (lost) *lost = 0;
  if (!open_) return ERROR_SUCCESS;
  open_ = false;
  return TheStore().EndBatch(lost);
}

std::string RegistryWriteProblem() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex_);
  if (!s.write_errno_) return {};
  return s.write_problem_.empty() ? std::strerror(s.write_errno_) : s.write_problem_;
}

std::string RegistryTakeNearLimit() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex_);
  s.CheckPath();
  return std::exchange(s.near_limit_, std::string());
}

std::optional<RegistryFolderProblem> RegistryCheckFolder() {
  Store& s = TheStore();
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(s.mutex_);
    s.CheckPath();
    folder = DirOf(s.path_);
  }
  if (!MakeDirs(folder)) return RegistryFolderProblem{folder, std::strerror(errno)};
  // A file of no name, gone when closed: nothing is left behind in the folder.
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return std::nullopt;
  }
  int error = errno;
  // File systems without such files are asked by the modes.
  if ((error == EOPNOTSUPP || error == EISDIR) && ::access(folder.c_str(), W_OK | X_OK) == 0)
    return std::nullopt;
  if (error == EOPNOTSUPP || error == EISDIR) error = errno;
  return RegistryFolderProblem{folder, std::strerror(error)};
}

std::optional<RegistryDamage> RegistryTakeDamage() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex_);
  s.CheckPath();
  return s.TakeDamage();
}

size_t RegistrySkippedLines() {
  Store& s = TheStore();
  std::lock_guard<std::mutex> lock(s.mutex_);
  s.CheckPath();
  return s.skipped_;
}

RegistryListenerToken RegistryAddChangeListener(HKEY key, bool watch_subtree, std::function<void()> callback,
                                                DWORD filter) {
  Store& s = TheStore();
  std::vector<std::shared_ptr<Listener>> hit;
  RegistryListenerToken token = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex_);
    std::vector<ChangeNote> notes;
    s.RefreshIfChanged(&notes);
    hit = s.Collect(notes);
    Resolved at = s.Resolve(key);
    if (at.error == ERROR_SUCCESS && callback) {
      auto l = std::make_shared<Listener>();
      l->token = token = s.next_token_++;
      l->node_id = at.node->id;
      l->subtree = watch_subtree;
      l->filter = filter;
      l->callback = std::move(callback);
      s.listeners_.push_back(l);
      s.EnsureWatcher();
    }
  }
  Store::Fire(hit);
  return token;
}

bool RegistryRemoveChangeListener(RegistryListenerToken token) {
  Store& s = TheStore();
  std::shared_ptr<Listener> found;
  {
    std::lock_guard<std::mutex> lock(s.mutex_);
    for (auto it = s.listeners_.begin(); it != s.listeners_.end(); ++it) {
      if ((*it)->token == token && !(*it)->one_shot) {
        found = *it;
        s.listeners_.erase(it);
        s.WakeWatcher();  // it ends when nobody listens
        break;
      }
    }
  }
  if (!found) return false;
  // Waits for a call in progress on another thread.
  std::lock_guard<std::recursive_mutex> guard(found->call_mutex);
  found->removed = true;
  return true;
}

}  // namespace plat
