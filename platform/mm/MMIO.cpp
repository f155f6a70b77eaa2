/*
 * Serves buffered file I/O and RIFF chunk handling over either a file descriptor or a memory
 * image. Handles are counters in a global table that maps them to shared MmioFile objects; each
 * call looks its file up under the table's mutex and then works on it with the lock released.
 * Every operation reads and moves the one position `pos` kept in MmioFile. Direct access lends a
 * buffer through mmioGetInfo, and mmioAdvance or mmioSetInfo settle it back. mmioCreateChunk
 * writes a header and marks the chunk dirty so that mmioAscend later patches the real size and the
 * pad byte.
 */
#include "platform/mm/MMIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/kernel/Files.h"

namespace plat {

namespace {

// RIFF sizes and offsets are unsigned 32-bit: a position reaches up to 4 GiB.
constexpr int64_t kMaxPosition = kMmioMaxPosition;

// One open mmio file: a file descriptor or a memory image, a position, and
// the buffer lent out for direct access.
class MmioFile {
 public:
  // Only a file-backed object holds a descriptor; a memory image keeps fd_ at -1.
  ~MmioFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The low two flag bits choose the access. MMIO_CREATE truncates and, when read-only is asked
  // for, opens read-write so the new file can be written. errno is mapped to the mmio error codes.
  bool OpenFile(const std::string& path, DWORD flags, MMRESULT* error) {
    int mode = O_RDONLY;
    if ((flags & 3) == MMIO_WRITE) mode = O_WRONLY;
    if ((flags & 3) == MMIO_READWRITE) mode = O_RDWR;
    if (flags & MMIO_CREATE) mode |= O_CREAT | O_TRUNC | ((flags & 3) == MMIO_READ ? O_RDWR : 0);
    fd_ = ::open(path.c_str(), mode | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      *error = errno == ENOENT   ? MMIOERR_FILENOTFOUND
               : errno == EACCES ? MMIOERR_ACCESSDENIED
                                 : MMIOERR_CANNOTOPEN;
      return false;
    }
    struct stat st {};
    // Opening a directory read-only can succeed, so it is refused here. The descriptor stays in
    // fd_ and the destructor closes it.
    if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      *error = MMIOERR_CANNOTOPEN;
      return false;
    }
    return true;
  }

  // A caller's buffer with `allocate` false is used in place at a fixed size. Otherwise the image
  // is a zeroed vector that the object owns, grown later in steps of `grow`. A negative size
  // counts as 0.
  void OpenMemory(char* buffer, LONG size, DWORD grow, bool allocate) {
    memory_ = true;
    grow_ = grow;
    if (buffer && !allocate) {
      external_ = buffer;
      external_size_ = std::max<LONG>(size, 0);
    } else {
      owned_.assign(static_cast<size_t>(std::max<LONG>(size, 0)), 0);
      if (buffer) std::memcpy(owned_.data(), buffer, owned_.size());
    }
  }

  int64_t Size() const {
    if (memory_) return external_ ? external_size_ : static_cast<int64_t>(owned_.size());
    struct stat st {};
    // A failed fstat reports size 0.
    return fstat(fd_, &st) == 0 ? st.st_size : 0;
  }

  // Reads at most `bytes` at `pos`; -1 on an I/O error.
  LONG ReadAt(int64_t pos, char* out, LONG bytes) {
    if (bytes <= 0) return 0;
    if (memory_) {
      int64_t size = Size();
      if (pos >= size) return 0;
      LONG n = static_cast<LONG>(std::min<int64_t>(bytes, size - pos));
      std::memcpy(out, Data() + pos, static_cast<size_t>(n));
      return n;
    }
    LONG total = 0;
    while (total < bytes) {
      ssize_t n = ::pread(fd_, out + total, static_cast<size_t>(bytes - total), pos + total);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      total += static_cast<LONG>(n);
    }
    return total;
  }

  // Writes all bytes at `pos`; -1 on an error (a fixed memory image that is too small).
  LONG WriteAt(int64_t pos, const char* data, LONG bytes) {
    if (bytes <= 0) return 0;
    // Writing past kMaxPosition is refused, so every offset still fits a RIFF DWORD.
    if (pos + bytes > kMaxPosition) return -1;
    if (memory_) {
      int64_t end = pos + bytes;
      if (end > Size()) {
        if (external_ || grow_ == 0) return -1;
        int64_t size = static_cast<int64_t>(owned_.size());
        while (size < end) size += grow_;
        owned_.resize(static_cast<size_t>(size), 0);
      }
      std::memcpy(Data() + pos, data, static_cast<size_t>(bytes));
      return bytes;
    }
    LONG total = 0;
    while (total < bytes) {
      ssize_t n = ::pwrite(fd_, data + total, static_cast<size_t>(bytes - total), pos + total);
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      total += static_cast<LONG>(n);
    }
    return total;
  }

  // A memory image has nothing to sync, and EINVAL from fsync (a descriptor that cannot be synced)
  // is taken as success.
  bool Sync() { return memory_ || ::fsync(fd_) == 0 || errno == EINVAL; }

  // The one current position, moved by reads, writes, seeks and the chunk calls.
  int64_t pos = 0;
  DWORD flags = 0;
  std::vector<char> buffer;  // the direct-access buffer
  // A caller's buffer set with mmioSetBuffer takes precedence over `buffer`; the two accessors
  // below choose between them.
  char* user_buffer = nullptr;
  LONG user_buffer_size = 0;

  char* BufferData() { return user_buffer ? user_buffer : buffer.data(); }
  LONG BufferSize() const { return user_buffer ? user_buffer_size : static_cast<LONG>(buffer.size()); }

 private:
  char* Data() { return external_ ? external_ : owned_.data(); }

  int fd_ = -1;
  bool memory_ = false;
  char* external_ = nullptr;
  int64_t external_size_ = 0;
  std::vector<char> owned_;
  DWORD grow_ = 0;
};

// Handles start at 0x10 and only count up, so they are never reused and never equal the value 1
// that mmioOpenA returns for MMIO_PARSE, MMIO_EXIST and MMIO_DELETE.
struct MmioTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<MmioFile>> files;
  uintptr_t next = 0x10;
};

MmioTable& MmioFiles() {
  static MmioTable table;
  return table;
}

// The shared_ptr copy keeps the file alive after the lock is released, even when mmioClose removes
// it meanwhile.
std::shared_ptr<MmioFile> Find(HMMIO handle) {
  MmioTable& t = MmioFiles();
  std::lock_guard lock(t.mutex);
  auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.files.end() ? nullptr : it->second;
}

HMMIO Register(std::shared_ptr<MmioFile> file) {
  MmioTable& t = MmioFiles();
  std::lock_guard lock(t.mutex);
  uintptr_t value = t.next++;
  t.files.emplace(value, std::move(file));
  return reinterpret_cast<HMMIO>(value);
}

HMMIO Fail(MMIOINFO* info, MMRESULT error) {
  if (info) info->wErrorRet = error;
  return nullptr;
}

bool ReadDword(MmioFile& file, int64_t pos, DWORD* value) {
  uint8_t bytes[4];
  // A short read fails; the bytes are then assembled little-endian.
  if (file.ReadAt(pos, reinterpret_cast<char*>(bytes), 4) != 4) return false;
  *value = static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
           (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
  return true;
}

bool WriteDword(MmioFile& file, int64_t pos, DWORD value) {
  char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
                   static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
  return file.WriteAt(pos, bytes, 4) == 4;
}

}  // namespace

HMMIO mmioOpenA(char* file_name, MMIOINFO* info, DWORD flags) {
  if (info) info->wErrorRet = MMSYSERR_NOERROR;
  // A memory image needs `info` naming FOURCC_MEM, and then `file_name` is ignored.
  const bool memory = info && info->fccIOProc == FOURCC_MEM;
  if (!memory && !file_name) return Fail(info, MMIOERR_CANNOTOPEN);
  std::string path = memory ? std::string() : ResolvePath(file_name);
  // MMIO_PARSE writes the absolute, normalized name back into `file_name`, terminator included, so
  // that buffer must hold MAX_PATH bytes; nothing is opened.
  if (flags & MMIO_PARSE) {
    std::error_code ec;
    std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec || full.size() >= MAX_PATH) return Fail(info, MMIOERR_PATHNOTFOUND);
    std::memcpy(file_name, full.c_str(), full.size() + 1);
    return reinterpret_cast<HMMIO>(static_cast<uintptr_t>(1));
  }
  if (flags & MMIO_EXIST) {
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES
               ? Fail(info, MMIOERR_FILENOTFOUND)
               : reinterpret_cast<HMMIO>(uintptr_t{1});
  }
  if (flags & MMIO_DELETE) {
    return ::unlink(path.c_str()) == 0 ? reinterpret_cast<HMMIO>(uintptr_t{1})
                                       : Fail(info, MMIOERR_FILENOTFOUND);
  }
  auto file = std::make_shared<MmioFile>();
  file->flags = flags;
  if (memory) {
    if (info->cchBuffer < 0) return Fail(info, MMSYSERR_INVALPARAM);
    // adwInfo[0] is the growth step, 0 for a fixed image. A null pchBuffer gives an owned, zeroed
    // image of cchBuffer bytes.
    file->OpenMemory(info->pchBuffer, info->cchBuffer, info->adwInfo[0], info->pchBuffer == nullptr);
  } else {
    MMRESULT error = MMSYSERR_NOERROR;
    if (!file->OpenFile(path, flags, &error)) return Fail(info, error);
    if (flags & MMIO_ALLOCBUF) {
      // Without a positive cchBuffer the buffer is MMIO_DEFAULTBUFFER bytes.
      LONG size = info && info->cchBuffer > 0 ? info->cchBuffer : static_cast<LONG>(MMIO_DEFAULTBUFFER);
      file->buffer.assign(static_cast<size_t>(size), 0);
    }
  }
  return Register(file);
}

// The handle leaves the table under the lock before the sync, so no later call finds it; the
// descriptor closes when the last shared_ptr is released.
MMRESULT mmioClose(HMMIO handle, UINT) {
  std::shared_ptr<MmioFile> file;
  {
    MmioTable& t = MmioFiles();
    std::lock_guard lock(t.mutex);
    auto it = t.files.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.files.end()) return MMSYSERR_INVALHANDLE;
    file = std::move(it->second);
    t.files.erase(it);
  }
  return file->Sync() ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

LONG mmioRead(HMMIO handle, char* buffer, LONG bytes) {
  auto file = Find(handle);
  // A count of 0 needs no buffer and returns 0. On -1 the position is unchanged; otherwise it
  // moves by the bytes read.
  if (!file || bytes < 0 || (bytes > 0 && !buffer)) return -1;
  LONG n = file->ReadAt(file->pos, buffer, bytes);
  if (n > 0) file->pos += n;
  return n;
}

LONG mmioWrite(HMMIO handle, const char* buffer, LONG bytes) {
  auto file = Find(handle);
  if (!file || bytes < 0 || (bytes > 0 && !buffer)) return -1;
  LONG n = file->WriteAt(file->pos, buffer, bytes);
  if (n > 0) file->pos += n;
  return n;
}

// An unknown origin or a target outside 0..kMaxPosition gives -1 and leaves the position. Example:
// size 100 with SEEK_END_ and -10 gives 90.
int64_t mmioSeek64(HMMIO handle, int64_t offset, int origin) {
  auto file = Find(handle);
  if (!file) return -1;
  int64_t base = origin == SEEK_SET_   ? 0
                 : origin == SEEK_CUR_ ? file->pos
                 : origin == SEEK_END_ ? file->Size()
                                       : -1;
  if (base < 0) return -1;
  int64_t target = base + offset;
  if (target < 0 || target > kMaxPosition) return -1;
  file->pos = target;
  return target;
}

// A position a LONG cannot give back is refused, and the position stays.
LONG mmioSeek(HMMIO handle, LONG offset, int origin) {
  auto file = Find(handle);
  if (!file) return -1;
  const int64_t before = file->pos;
  const int64_t target = mmioSeek64(handle, offset, origin);
  // A failed mmioSeek64 returns -1, which passes this test and is returned as is.
  if (target > 0x7FFFFFFF) {
    file->pos = before;
    return -1;
  }
  return static_cast<LONG>(target);
}

// Writes go straight through WriteAt and nothing is held back, so only the handle is checked.
MMRESULT mmioFlush(HMMIO handle, UINT) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  return MMSYSERR_NOERROR;
}

// A caller's buffer replaces the owned one. A null buffer allocates an owned one of `size`, and
// size 0 leaves the file unbuffered, which mmioAdvance refuses.
MMRESULT mmioSetBuffer(HMMIO handle, char* buffer, LONG size, UINT) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (size < 0) return MMSYSERR_INVALPARAM;
  if (buffer) {
    file->user_buffer = buffer;
    file->user_buffer_size = size;
    file->buffer.clear();
  } else {
    file->user_buffer = nullptr;
    file->user_buffer_size = 0;
    file->buffer.assign(static_cast<size_t>(size), 0);
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mmioGetInfo(HMMIO handle, MMIOINFO* info, UINT) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!info) return MMSYSERR_INVALPARAM;
  *info = MMIOINFO{};
  info->dwFlags = file->flags & ~MMIO_DIRTY;
  info->fccIOProc = FOURCC_DOS;
  info->hmmio = handle;
  info->cchBuffer = file->BufferSize();
  info->pchBuffer = file->BufferSize() > 0 ? file->BufferData() : nullptr;
  info->pchNext = info->pchBuffer;
  info->pchEndRead = info->pchBuffer;
  info->pchEndWrite = info->pchBuffer ? info->pchBuffer + info->cchBuffer : nullptr;
  info->lBufOffset = static_cast<LONG>(file->pos);
  info->lDiskOffset = static_cast<LONG>(file->pos);
  return MMSYSERR_NOERROR;
}

namespace {

// Writes back what the caller wrote into the lent buffer and moves the
// position to where the caller's pchNext stands.
MMRESULT Settle(MmioFile& file, const MMIOINFO& info) {
  // The info must lend this file's own buffer, with pchNext inside it. Example: lBufOffset 1000
  // and pchNext 200 bytes in write 200 bytes at 1000 when dirty, and pos becomes 1200. lBufOffset
  // goes through DWORD, so offsets past 2 GiB that were stored as negative LONGs come back right.
  if (!info.pchBuffer || info.pchBuffer != file.BufferData() || info.pchNext < info.pchBuffer ||
      info.pchNext > info.pchBuffer + file.BufferSize())
    return MMSYSERR_INVALPARAM;
  LONG used = static_cast<LONG>(info.pchNext - info.pchBuffer);
  if (info.dwFlags & MMIO_DIRTY) {
    if (file.WriteAt(static_cast<DWORD>(info.lBufOffset), info.pchBuffer, used) != used)
      return MMIOERR_CANNOTWRITE;
  }
  file.pos = static_cast<int64_t>(static_cast<DWORD>(info.lBufOffset)) + used;
  return MMSYSERR_NOERROR;
}

}  // namespace

MMRESULT mmioSetInfo(HMMIO handle, const MMIOINFO* info, UINT) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!info) return MMSYSERR_INVALPARAM;
  // An unbuffered file has nothing to settle.
  if (!info->pchBuffer) return MMSYSERR_NOERROR;
  return Settle(*file, *info);
}

// Settles the buffer, then starts a fresh one at the new position: with MMIO_WRITE it is left
// empty, otherwise it is filled from the file. `pos` stays at the buffer's start; only the
// caller's pchNext moves through it.
MMRESULT mmioAdvance(HMMIO handle, MMIOINFO* info, UINT flags) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!info) return MMSYSERR_INVALPARAM;
  if (file->BufferSize() == 0 || !info->pchBuffer) return MMIOERR_UNBUFFERED;
  MMRESULT result = Settle(*file, *info);
  if (result != MMSYSERR_NOERROR) return result;
  info->dwFlags &= ~MMIO_DIRTY;
  info->lBufOffset = static_cast<LONG>(file->pos);
  info->lDiskOffset = info->lBufOffset;
  info->pchNext = info->pchBuffer;
  info->pchEndWrite = info->pchBuffer + info->cchBuffer;
  if (flags & MMIO_WRITE) {
    info->pchEndRead = info->pchBuffer;
    return MMSYSERR_NOERROR;
  }
  LONG n = file->ReadAt(file->pos, info->pchBuffer, info->cchBuffer);
  if (n < 0) return MMIOERR_CANNOTREAD;
  // A short read at end of file leaves pchEndRead before the buffer's end.
  info->pchEndRead = info->pchBuffer + n;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioDescend(HMMIO handle, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  // The search ends at the parent's data end, or at the file's end without a parent, and starts
  // from the current position.
  const int64_t limit = parent ? static_cast<int64_t>(parent->dwDataOffset) + parent->cksize : file->Size();
  int64_t pos = file->pos;
  for (;;) {
    if (pos + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
    DWORD id = 0, size = 0, type = 0;
    if (!ReadDword(*file, pos, &id) || !ReadDword(*file, pos + 4, &size)) return MMIOERR_CHUNKNOTFOUND;
    const int64_t data = pos + 8;
    const bool has_type = id == FOURCC_RIFF || id == FOURCC_LIST;
    if (has_type && !ReadDword(*file, data, &type)) return MMIOERR_CANNOTREAD;
    bool match = true;
    // With no search flag `match` stays true, so the first chunk found is taken.
    if (flags & MMIO_FINDRIFF)
      match = id == FOURCC_RIFF && type == chunk->fccType;
    else if (flags & MMIO_FINDLIST)
      match = id == FOURCC_LIST && type == chunk->fccType;
    else if (flags & MMIO_FINDCHUNK)
      match = id == chunk->ckid;
    if (match) {
      // dwDataOffset is a DWORD, so a chunk whose data starts beyond 32 bits cannot be described.
      if (data > kMaxPosition) return MMIOERR_CHUNKNOTFOUND;
      chunk->ckid = id;
      chunk->cksize = size;
      chunk->fccType = has_type ? type : 0;
      chunk->dwDataOffset = static_cast<DWORD>(data);
      chunk->dwFlags = 0;
      // For RIFF and LIST the position moves past the form type, while dwDataOffset still points
      // at it.
      file->pos = data + (has_type ? 4 : 0);
      return MMSYSERR_NOERROR;
    }
    // Chunks are padded to an even length; every step moves forward.
    pos = data + size + (size & 1);
  }
}

MMRESULT mmioAscend(HMMIO handle, MMCKINFO* chunk, UINT) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  // The size field sits 4 bytes before the data, so a data offset below 8 cannot have a header.
  if (!chunk || chunk->dwDataOffset < 8) return MMSYSERR_INVALPARAM;
  if (chunk->dwFlags & MMIO_DIRTY) {
    // A dirty chunk from mmioCreateChunk takes its real size from how far the position moved.
    // Example: data at 12 and pos 17 give size 5, so a pad byte goes to 17 and the position ends
    // at 18.
    int64_t size = file->pos - chunk->dwDataOffset;
    if (size < 0) return MMIOERR_CANNOTSEEK;
    if (static_cast<DWORD>(size) != chunk->cksize) {
      if (!WriteDword(*file, chunk->dwDataOffset - 4, static_cast<DWORD>(size))) return MMIOERR_CANNOTWRITE;
      chunk->cksize = static_cast<DWORD>(size);
    }
    if (size & 1) {
      char pad = 0;
      if (file->WriteAt(file->pos, &pad, 1) != 1) return MMIOERR_CANNOTWRITE;
    }
    chunk->dwFlags &= ~MMIO_DIRTY;
  }
  int64_t end = static_cast<int64_t>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
  if (end > kMaxPosition) return MMIOERR_CANNOTSEEK;
  file->pos = end;
  return MMSYSERR_NOERROR;
}

// The header is written at the current position with the caller's cksize, often a placeholder, and
// marked dirty so mmioAscend corrects it. With both create flags set, LIST wins because it is
// applied last.
MMRESULT mmioCreateChunk(HMMIO handle, MMCKINFO* chunk, UINT flags) {
  auto file = Find(handle);
  if (!file) return MMSYSERR_INVALHANDLE;
  if (!chunk) return MMSYSERR_INVALPARAM;
  if (flags & MMIO_CREATERIFF) chunk->ckid = FOURCC_RIFF;
  if (flags & MMIO_CREATELIST) chunk->ckid = FOURCC_LIST;
  const bool has_type = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
  const int64_t pos = file->pos;
  if (!WriteDword(*file, pos, chunk->ckid) || !WriteDword(*file, pos + 4, chunk->cksize))
    return MMIOERR_CANNOTWRITE;
  if (has_type && !WriteDword(*file, pos + 8, chunk->fccType)) return MMIOERR_CANNOTWRITE;
  chunk->dwDataOffset = static_cast<DWORD>(pos + 8);
  chunk->dwFlags = MMIO_DIRTY;
  file->pos = pos + 8 + (has_type ? 4 : 0);
  return MMSYSERR_NOERROR;
}

// Up to four characters are copied, stopping at the terminator, and the rest is padded with
// spaces. Examples: "wav" gives "wav ", a null text gives four spaces, and MMIO_TOUPPER turns
// "wave" into "WAVE".
FOURCC mmioStringToFOURCCA(const char* text, UINT flags) {
  char c[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && text && text[i]; ++i)
    c[i] = (flags & MMIO_TOUPPER) ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])))
                                  : text[i];
  return mmioFOURCC(c[0], c[1], c[2], c[3]);
}

}  // namespace plat
