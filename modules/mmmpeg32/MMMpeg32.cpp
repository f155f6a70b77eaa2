// The MPEG audio decoder module: the program's decoder entry points over
// libmpg123. One instance per handle, used by one thread at a time (only
// mpeg_AbortReadData may come from another); instances share nothing but
// the walks over whole files, which one may take from another.
#include <fcntl.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "files/MMMPType.h"
#include "modules/mmmpeg32/MpegProbe.h"

using files::TMpegInfoRecord;

namespace {

constexpr int32_t kModuleVersion = 27;

enum Error : int32_t {
  kOk = 0,
  kErrNoFile = 1,
  kErrOpen = 2,
  kErrNotMpeg = 3,
  kErrDecoder = 4,
  kErrArgument = 5,
  kErrNoMemory = 6,
  kErrRead = 7,
  kErrPosition = 8,
  kErrChannelMode = 9,
  kErrAborted = 10,
  kErrNoFrame = 11,  // frame headers are there, and the library decodes none of them
};

const char* ErrorText(int32_t code) {
  switch (code) {
    case kOk:
      return "No error";
    case kErrNoFile:
      return "No file";
    case kErrOpen:
      return "Unable to open file";
    case kErrNotMpeg:
      return "Not an MPEG audio file";
    case kErrDecoder:
      return "Decoder error";
    case kErrArgument:
      return "Invalid argument";
    case kErrNoMemory:
      return "Out of memory";
    case kErrRead:
      return "Read error";
    case kErrPosition:
      return "Invalid position";
    case kErrChannelMode:
      return "Invalid channel mode";
    case kErrAborted:
      return "Aborted";
    case kErrNoFrame:
      return "No frame of this MPEG file decodes";
    default:
      return nullptr;
  }
}

// From `at` (a position of the stream the library reads) on, the stream
// is read `delta` bytes further on in the data: past junk the library took
// for frames.
struct Jump {
  uint64_t at;
  int64_t delta;
};

// Bytes the library reads at `at` of its stream in place of the stream's own.
struct SideInfoPatch {
  uint64_t at;
  std::vector<uint8_t> bytes;
};

// What a walk over all frames of a stream finds.
struct WalkResult {
  int32_t frames = 0;
  double play_ms = 0;             // the sum of the frames' own durations
  bool rates_differ = false;      // the sample rate changes inside the stream
  int32_t smallest_body = 0;      // bytes after the header of the smallest frame
  mpg123_frameinfo first_info{};  // the first audio frame
  std::vector<off_t> index;       // the library's frame index
  off_t index_step = 0;
  // Where the rate changes: positions count frames of the first frame's
  // duration, and each run of frames at one rate maps them to its own.
  struct Run {
    int32_t first_frame;
    double start_ms;
    double frame_ms;
  };
  std::vector<Run> runs;
  // The library's numbers of the frames it found in junk and that are not
  // sound (see FrameOfStream), in order: a seek counts past them.
  std::vector<int32_t> junk_frames;
  std::vector<Jump> jumps;  // the stream the walk read (see Decoder::jumps)
};

// Which stream of which file a walk was made over: the same file unchanged
// (its identity, size, time of change, and its first and last bytes, as a
// file rewritten within one tick of the clock may keep the rest) and the
// same data window.
struct WalkKey {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t changed_ns = 0;
  uint64_t start = 0;
  uint64_t ends_hash = 0;
  bool operator==(const WalkKey&) const = default;
};

// The last walks of this process: the program opens a file in more than one
// decoder (the player and the page's information), and a long file's walk
// then counts once.
class WalkCache {
 public:
  bool Find(const WalkKey& key, WalkResult& out) {
    std::lock_guard guard(lock_);
    for (const auto& [k, result] : entries_) {
      if (k == key) {
        out = result;
        return true;
      }
    }
    return false;
  }
  void Keep(const WalkKey& key, const WalkResult& result) {
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
    if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(key, result);
  }

 private:
  static constexpr size_t kEntries = 4;
  std::mutex lock_;
  std::vector<std::pair<WalkKey, WalkResult>> entries_;
};

// FNV-1a over the first and the last 4 KB of the file.
uint64_t EndsHash(int fd, uint64_t size) {
  uint64_t hash = 1469598103934665603ull;
  uint8_t bytes[4096];
  for (const uint64_t at : {uint64_t{0}, size > sizeof bytes ? size - sizeof bytes : 0}) {
    const ssize_t n = pread(fd, bytes, sizeof bytes, static_cast<off_t>(at));
    for (ssize_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  }
  return hash;
}

WalkCache& Walks() {
  static WalkCache cache;
  return cache;
}

// Reads of the file through one block of it held in memory: the library asks
// for each frame's header and body apart and a parsed frame's header is read
// again, which straight from the file would be three system calls a frame.
class BlockReader {
 public:
  // A file just opened, or one that may have changed since the block was read.
  void Attach(int fd) {
    fd_ = fd;
    filled_ = 0;
  }
  // The bytes at `offset`, short at the end of the file; -1 for an error
  // before any byte.
  ssize_t Read(uint64_t offset, uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
      const uint64_t at = offset + done;
      if (at < start_ || at >= start_ + filled_) {
        // A read as large as the block goes straight to its reader.
        if (size - done >= kBlock) {
          const ssize_t n = pread(fd_, out + done, size - done, static_cast<off_t>(at));
          if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
          return static_cast<ssize_t>(done + static_cast<size_t>(n));
        }
        // The block starts a little before: the header of the frame being
        // read is looked at again.
        if (!block_) block_ = std::make_unique<uint8_t[]>(kBlock);
        const uint64_t block_at = at - std::min<uint64_t>(at, kBehind);
        const ssize_t n = pread(fd_, block_.get(), kBlock, static_cast<off_t>(block_at));
        filled_ = 0;
        if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        if (static_cast<uint64_t>(n) <= at - block_at) break;
        start_ = block_at;
        filled_ = static_cast<size_t>(n);
      }
      const auto from = static_cast<size_t>(at - start_);
      const size_t n = std::min(size - done, filled_ - from);
      std::memcpy(out + done, block_.get() + from, n);
      done += n;
    }
    return static_cast<ssize_t>(done);
  }

 private:
  static constexpr size_t kBlock = 128 * 1024;
  static constexpr uint64_t kBehind = 4096;  // more than the largest frame
  int fd_ = -1;
  std::unique_ptr<uint8_t[]> block_;
  uint64_t start_ = 0;
  size_t filled_ = 0;
};

struct Decoder {
  mpg123_handle* mh = nullptr;
  files::TMpegChangeCallback change = nullptr;
  void* user = nullptr;
  std::string name;
  int fd = -1;
  mutable BlockReader file;  // reads fd; its block is no state of the decoder
  mpegmod::MpegLayout layout;
  uint64_t read_pos = 0;  // within the data window
  TMpegInfoRecord info{};
  uint8_t channel_mode = files::cmBoth;
  int32_t trailing_header = 0;
  int32_t exact = 0;
  bool stream_open = false;  // the library has the stream
  bool opened = false;       // decoding (OpenFile)
  int out_channels = 2;
  int decode_channels = 2;       // what the library delivers
  int64_t resume_sample = 0;     // where decoding resumes while not opened, in output samples
  int64_t base_sample = 0;       // where the last seek landed
  int64_t delivered = 0;         // bytes handed out since
  std::vector<uint8_t> pending;  // decoded, not yet handed out
  size_t pending_pos = 0;
  bool at_end = false;         // the decoder has no more output
  int64_t next_frame_at = -1;  // where the stream's next frame begins; -1 after an open or a seek
  int64_t last_frame_at = -1;  // where the stream's last frame begins
  uint64_t search_from = 0;    // where the next search for the stream past junk starts, at the least
  // The stream the library reads leaves out junk where it took junk for a
  // frame; these jumps say where, in order. The walk's once walked, else
  // those found while decoding.
  std::vector<Jump> jumps;
  // Side information the library reads in place of the stream's, after a
  // seek (see PlanPreRoll).
  std::vector<SideInfoPatch> patches;
  bool variable_rate = false;  // frame bit rates differ (known without an info frame)
  std::atomic<bool> abort{false};
  WalkResult walk;  // what the last walk over the frames found, or the estimate
  WalkKey walk_key;
  bool walked = false;  // the frames have been walked since the file was named
  // No entry walks the frames on its own: the information holds the estimate
  // from the first frame until a walk is taken from another decoder.
  bool scan_deferred = false;
  files::TMpegScanCallback scan_progress = nullptr;  // during a scan, on its thread
  void* scan_user = nullptr;
};

// ---- the data window the library reads ----

// The library reads from the first frame the probe found: tags, padding and
// stray bytes before it never reach the decoder.
uint64_t StreamStart(const Decoder* d) { return d->layout.data_offset + d->layout.first_frame; }
uint64_t StreamLength(const Decoder* d) { return d->layout.data_length - d->layout.first_frame; }

// Where a position of the stream the library reads lies in the data, and
// up to where (exclusive) the data runs on from there without a jump.
uint64_t DataPosition(const Decoder* d, uint64_t at, uint64_t* run_end = nullptr) {
  int64_t delta = 0;
  uint64_t next = UINT64_MAX;
  for (const Jump& j : d->jumps) {
    if (j.at > at) {
      next = j.at;
      break;
    }
    delta = j.delta;
  }
  if (run_end) *run_end = next;
  return static_cast<uint64_t>(static_cast<int64_t>(at) + delta);
}

// The length of the stream the library reads.
uint64_t ReadLength(const Decoder* d) {
  const int64_t delta = d->jumps.empty() ? 0 : d->jumps.back().delta;
  return static_cast<uint64_t>(std::max<int64_t>(static_cast<int64_t>(StreamLength(d)) - delta, 0));
}

// Reads the library's stream from `pos` on, across the jumps; -1 for an
// error before any byte.
ssize_t StreamRead(const Decoder* d, uint64_t pos, uint8_t* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    uint64_t run_end = 0;
    const uint64_t at = DataPosition(d, pos + done, &run_end);
    const uint64_t left = StreamLength(d) - std::min(at, StreamLength(d));
    const auto want = static_cast<size_t>(std::min<uint64_t>({size - done, left, run_end - (pos + done)}));
    if (want == 0) break;
    const ssize_t n = d->file.Read(StreamStart(d) + at, out + done, want);
    if (n < 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

mpg123_ssize_t WindowRead(void* handle, void* buffer, size_t size) {
  auto* d = static_cast<Decoder*>(handle);
  auto* out = static_cast<uint8_t*>(buffer);
  const ssize_t n = StreamRead(d, d->read_pos, out, size);
  if (n <= 0) return n;
  const uint64_t from = d->read_pos, to = from + static_cast<uint64_t>(n);
  for (const SideInfoPatch& p : d->patches) {
    const uint64_t begin = std::max(from, p.at), end = std::min(to, p.at + p.bytes.size());
    if (begin < end) std::memcpy(out + (begin - from), p.bytes.data() + (begin - p.at), end - begin);
  }
  d->read_pos = to;
  return n;
}

off_t WindowSeek(void* handle, off_t offset, int whence) {
  auto* d = static_cast<Decoder*>(handle);
  int64_t target = offset;
  if (whence == SEEK_CUR) target += static_cast<int64_t>(d->read_pos);
  if (whence == SEEK_END) target += static_cast<int64_t>(ReadLength(d));
  if (target < 0 || static_cast<uint64_t>(target) > ReadLength(d)) return -1;
  d->read_pos = static_cast<uint64_t>(target);
  return static_cast<off_t>(target);
}

size_t FileReadAt(void* ctx, uint64_t offset, uint8_t* out, size_t size) {
  const ssize_t n = static_cast<BlockReader*>(ctx)->Read(offset, out, size);
  return n < 0 ? 0 : static_cast<size_t>(n);
}

// Whether the frame at `at` carries the stream's last frame's header but for
// its bit rate (read only where a gap asks: a walk reads a header a frame).
bool SameHeaderAsLast(const Decoder* d, uint64_t at) {
  uint8_t last[4] = {}, header[4] = {};
  return d->last_frame_at >= 0 && StreamRead(d, static_cast<uint64_t>(d->last_frame_at), last, 4) == 4 &&
         StreamRead(d, at, header, 4) == 4 && mpegmod::SameStreamHeader(last, header);
}

// Whether the frame the library has just parsed is the stream's: one right
// behind the last frame is; one the library found past a gap is where the
// stream goes on from it as a stream starts (or, past a gap the library
// itself reads through, as a short stream ends the data), and otherwise
// junk that looked like a header, which is neither heard nor counted. Such a
// frame may have swallowed the start of the frames after the junk: the
// library reads on where they start, wherever its read has come to. A
// decoder that has the walk's jumps reads the stream the walk read and adds
// none.
bool FrameOfStream(Decoder* d) {
  const off_t at = mpg123_framepos(d->mh);
  mpg123_frameinfo fi{};
  if (at < 0 || mpg123_info(d->mh, &fi) != MPG123_OK) return true;
  const uint64_t data_at = DataPosition(d, static_cast<uint64_t>(at));
  const uint64_t last_end = DataPosition(d, static_cast<uint64_t>(std::max<off_t>(d->next_frame_at, 0)));
  const uint64_t gap = data_at - std::min(last_end, data_at);
  // The first frame read from the start is the one the probe found, or the
  // one after it where that is an info frame, which the library reads and
  // does not play; the first after a seek over walked frames is the one the
  // walk found there, however damaged the frames after it; past a gap the
  // library reads through, one that carries the last frame's header (but
  // for its bit rate) goes on as the library goes on with it.
  const bool stream =
      d->next_frame_at < 0
          ? at == 0 || (d->layout.info_frame && at == d->layout.first.length) || d->walked ||
                mpegmod::StreamGoesOnAt(&FileReadAt, &d->file, StreamStart(d), data_at, StreamLength(d), 0)
          : at == d->next_frame_at ||
                (gap <= mpegmod::kLibraryResyncReach && SameHeaderAsLast(d, static_cast<uint64_t>(at))) ||
                mpegmod::StreamGoesOnAt(&FileReadAt, &d->file, StreamStart(d), data_at, StreamLength(d), gap);
  if (stream) {
    d->next_frame_at = at + fi.framesize;
    d->search_from = 0;
    d->last_frame_at = at;
    return true;
  }
  if (d->walked || d->next_frame_at < 0 || (!d->jumps.empty() && d->jumps.back().at > d->read_pos))
    return false;
  // Where the library was sent before and took no frame of the stream, the
  // search goes on past it.
  const uint64_t resume = mpegmod::FindStreamFrom(&FileReadAt, &d->file, StreamStart(d), last_end,
                                                  std::max(last_end, d->search_from), StreamLength(d));
  d->search_from = resume + 1;
  if (DataPosition(d, d->read_pos) != resume)
    d->jumps.push_back({d->read_pos, static_cast<int64_t>(resume) - static_cast<int64_t>(d->read_pos)});
  return false;
}

// The library's number of a frame of the stream: junk frames before it count there.
int32_t LibraryFrame(const Decoder* d, int32_t frame) {
  int32_t n = frame;
  for (const int32_t junk : d->walk.junk_frames)
    if (junk <= n) ++n;
  return n;
}

void CloseStream(Decoder* d) {
  if (d->stream_open) mpg123_close(d->mh);
  d->stream_open = false;
  d->opened = false;
  d->pending.clear();
  d->pending_pos = 0;
  d->at_end = false;
}

// A layer III frame may take its data from up to 511 bytes (255 at the
// lower rates) before its header: a seek decodes, unheard, as many frames
// ahead of its target as the stream's smallest frames need to hold that
// much. Layer I and II frames need their predecessors only for the filters.
int32_t PreFrames(const Decoder* d) {
  const auto& first = d->layout.first;
  if (first.layer != 3) return 2;
  const bool mpeg1 = first.version == 1;
  const int reservoir = mpeg1 ? 511 : 255;
  const int side = mpeg1 ? (first.channels == 1 ? 17 : 32) : (first.channels == 1 ? 9 : 17);
  const int body = d->walk.smallest_body > 0 ? d->walk.smallest_body : first.length - 4;
  // The CRC word may take two more bytes; a frame with (nearly) no room
  // for data counts as eight bytes, which bounds the count.
  const int main_data = std::max(body - side - 2, 8);
  return (reservoir + main_data - 1) / main_data + 1;
}

// Opens the stream with the output format locked to the first frame's rate
// and the chosen channel count, so a later change of format inside the
// stream never changes what the caller receives.
int32_t OpenStream(Decoder* d) {
  CloseStream(d);
  const auto& first = d->layout.first;
  d->out_channels = first.channels == 1 || d->channel_mode != files::cmBoth ? 1 : 2;
  // Gapless decoding off: positions count whole frames.
  long flags = 0;
  double unused = 0;
  mpg123_getparam(d->mh, MPG123_FLAGS, &flags, &unused);
  flags &= ~static_cast<long>(MPG123_GAPLESS | MPG123_FORCE_MONO | MPG123_FORCE_STEREO);
  flags |= MPG123_QUIET;
  // The probe has seen the header after the first frame, or that the first
  // frame ends the data: the library need not look ahead, and a stream of a
  // single frame decodes. A free-format stream's frame size is found by
  // that look.
  if (!first.free_format) flags |= MPG123_NO_READAHEAD;
  // The library's right-channel mode gives the left channel of layer III
  // streams, so the right channel is taken from stereo output here.
  d->decode_channels = d->out_channels;
  if (d->out_channels == 1 && first.channels == 2 && d->channel_mode == files::cmRight) {
    d->decode_channels = 2;
  } else if (d->out_channels == 1 && first.channels == 2) {
    flags |= d->channel_mode == files::cmLeft ? MPG123_MONO_LEFT : MPG123_MONO_MIX;
  }
  if (d->decode_channels == 2) flags |= MPG123_FORCE_STEREO;
  mpg123_param(d->mh, MPG123_FLAGS, flags, 0);
  // Frames at another rate further on are resampled to the first one's, so
  // all of a joined stream plays and its output time is its real time.
  mpg123_param(d->mh, MPG123_FORCE_RATE, first.sample_rate, 0);
  mpg123_param(d->mh, MPG123_PREFRAMES, 1, 0);
  // The stream begins on frames the probe has seen: a gap of junk or zeros
  // of any size further on (a damaged download, a joined recording) is
  // searched through for the frames after it.
  mpg123_param(d->mh, MPG123_RESYNC_LIMIT, -1, 0);
  mpg123_format_none(d->mh);
  if (mpg123_format(d->mh, first.sample_rate, d->decode_channels == 1 ? MPG123_MONO : MPG123_STEREO,
                    MPG123_ENC_SIGNED_16) != MPG123_OK)
    return kErrDecoder;
  d->file.Attach(d->fd);
  d->read_pos = 0;
  d->next_frame_at = -1;
  d->search_from = 0;
  d->jumps = d->walked ? d->walk.jumps : std::vector<Jump>{};
  d->patches.clear();
  if (mpg123_open_handle(d->mh, d) != MPG123_OK) return kErrDecoder;
  d->stream_open = true;
  // Where the frames lie, from the last walk: a seek goes there directly.
  if (!d->walk.index.empty())
    mpg123_set_index(d->mh, d->walk.index.data(), d->walk.index_step, d->walk.index.size());
  return kOk;
}

void Notify(Decoder* d) {
  if (d->change) d->change(d->user);
}

void ReadTagImage(Decoder* d, uint8_t* tag) {
  std::memset(tag, 0, files::kMpegId3Size);
  const auto& l = d->layout;
  if (l.data_length < files::kMpegId3Size) return;
  uint8_t image[files::kMpegId3Size];
  const uint64_t at = l.data_offset + l.data_length - files::kMpegId3Size;
  if (d->file.Read(at, image, sizeof image) == static_cast<ssize_t>(sizeof image) &&
      std::memcmp(image, "TAG", 3) == 0)
    std::memcpy(tag, image, sizeof image);
}

// Whether the first frames differ in bit rate: a variable-rate stream without
// an info frame, whose bit rate is only known after a scan.
bool VariableRate(const Decoder* d) {
  const auto& l = d->layout;
  if (l.first.free_format) return false;
  uint64_t offset = 0;
  for (int i = 0; i < 256 && offset + 4 <= StreamLength(d); ++i) {
    uint8_t raw[4];
    mpegmod::MpegFrameHeader h;
    if (d->file.Read(StreamStart(d) + offset, raw, 4) != 4 || !mpegmod::ParseFrameHeader(raw, h) ||
        h.free_format)
      break;
    if (h.bit_rate != l.first.bit_rate) return true;
    offset += static_cast<uint64_t>(h.length);
  }
  return false;
}

// Walks every frame of the open stream from its start, parsing headers and
// decoding nothing, and totals the frames and their own durations: a frame
// lasts its samples at its own rate, whatever the other frames have.
int32_t WalkFrames(Decoder* d) {
  d->walk = WalkResult{};
  int rc;
  int32_t percent = -1;
  for (int32_t parsed = 0; (rc = mpg123_framebyframe_next(d->mh)) == MPG123_OK || rc == MPG123_NEW_FORMAT;
       ++parsed) {
    // A walk over a long file is stopped from outside (the file is closed
    // meanwhile); it reports how far it is as the read moves on.
    if (d->abort) return kErrAborted;
    if (d->scan_progress) {
      const auto now = static_cast<int32_t>(d->read_pos * 100 / std::max<uint64_t>(StreamLength(d), 1));
      if (now != percent) d->scan_progress(d->scan_user, percent = now);
    }
    if (!FrameOfStream(d)) {
      d->walk.junk_frames.push_back(parsed);
      continue;
    }
    mpg123_frameinfo fi{};
    const int spf = mpg123_spf(d->mh);
    if (mpg123_info(d->mh, &fi) != MPG123_OK || spf <= 0 || fi.rate <= 0) break;
    if (d->walk.frames == 0) d->walk.first_info = fi;
    if (fi.rate != d->walk.first_info.rate) d->walk.rates_differ = true;
    const double frame_ms = 1000.0 * spf / static_cast<double>(fi.rate);
    if (d->walk.runs.empty() || d->walk.runs.back().frame_ms != frame_ms)
      d->walk.runs.push_back({d->walk.frames, d->walk.play_ms, frame_ms});
    unsigned long header = 0;
    unsigned char* body = nullptr;
    size_t body_bytes = 0;
    if (mpg123_framedata(d->mh, &header, &body, &body_bytes) == MPG123_OK && body_bytes > 0 &&
        (d->walk.smallest_body == 0 || static_cast<int32_t>(body_bytes) < d->walk.smallest_body))
      d->walk.smallest_body = static_cast<int32_t>(body_bytes);
    d->walk.play_ms += frame_ms;
    if (++d->walk.frames == INT32_MAX) break;
  }
  off_t* offsets = nullptr;
  off_t step = 0;
  size_t fill = 0;
  if (mpg123_index(d->mh, &offsets, &step, &fill) == MPG123_OK && offsets && fill > 0) {
    d->walk.index.assign(offsets, offsets + fill);
    d->walk.index_step = step;
  }
  d->walk.jumps = d->jumps;
  return d->walk.frames > 0 ? kOk : kErrNoFrame;
}

// Until the frames are walked: the first frame, and as many frames as its
// info frame names, or as fit in the stream at the first frame's size.
void EstimateWalk(Decoder* d) {
  d->walk = WalkResult{};
  mpg123_frameinfo fi{};
  const int spf = mpg123_spf(d->mh);
  if (mpg123_info(d->mh, &fi) != MPG123_OK || spf <= 0 || fi.rate <= 0) return;
  d->walk.first_info = fi;
  const off_t counted = mpg123_framelength(d->mh);
  const uint64_t frame_bytes = std::max(d->layout.first.length, 1);
  const auto frames = counted > 0 ? static_cast<uint64_t>(counted) : StreamLength(d) / frame_bytes;
  d->walk.frames = static_cast<int32_t>(std::clamp<uint64_t>(frames, 1, INT32_MAX - 1));
  d->walk.play_ms = d->walk.frames * 1000.0 * spf / static_cast<double>(fi.rate);
}

// Fills the record from the last walk; `scanned` after a full scan.
int32_t FillInfo(Decoder* d, bool scanned) {
  const mpg123_frameinfo& fi = d->walk.first_info;
  TMpegInfoRecord& r = d->info;
  r = TMpegInfoRecord{};
  // The library counts MPEG-1 as 0, MPEG-2 as 1 and MPEG-2.5 as 2.
  r.Version = fi.version == MPG123_1_0 ? files::v1 : files::v2LSF;
  r.Layer = fi.layer;
  r.SampleRate = static_cast<int32_t>(fi.rate);
  r.Mode = static_cast<uint8_t>(fi.mode);
  r.PlayTime =
      static_cast<int32_t>(std::min(std::llround(d->walk.play_ms), static_cast<long long>(INT32_MAX)));
  // A frame lasts its samples at its own rate. Where the rate changes,
  // positions count spans of the first frame's duration, as many as the
  // whole stream lasts.
  r.FrameTime = 1000.0 * d->layout.first.samples / fi.rate;
  r.Frames = d->walk.rates_differ ? static_cast<int32_t>(std::min(std::llround(d->walk.play_ms / r.FrameTime),
                                                                  static_cast<long long>(INT32_MAX)))
                                  : d->walk.frames;
  const bool free_format = d->layout.first.free_format;
  if (fi.vbr == MPG123_CBR && !d->variable_rate && !free_format) {
    r.BitRate = fi.bitrate;
  } else if ((scanned || free_format) && d->walk.play_ms > 0) {
    r.BitRate = static_cast<int32_t>(std::llround(StreamLength(d) * 8.0 / d->walk.play_ms));
  }
  ReadTagImage(d, r.Tag);
  return kOk;
}

int32_t Clear(Decoder* d) {
  CloseStream(d);
  if (d->fd >= 0) close(d->fd);
  d->fd = -1;
  d->file.Attach(-1);
  d->name.clear();
  d->layout = mpegmod::MpegLayout{};
  d->info = TMpegInfoRecord{};
  d->resume_sample = 0;
  d->variable_rate = false;
  d->walk = WalkResult{};
  d->walked = false;
  return kOk;
}

// Decodes the next frame into `pending`; false at the end of the stream.
bool DecodeFrame(Decoder* d) {
  for (;;) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    const int rc = mpg123_decode_frame(d->mh, &num, &audio, &bytes);
    if ((rc == MPG123_OK || rc == MPG123_NEW_FORMAT) && !FrameOfStream(d)) continue;
    if (rc == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(d->mh, &rate, &channels, &encoding);
      // The format table allows one format only; anything else ends the stream.
      if (rate != d->layout.first.sample_rate || channels != d->decode_channels) return false;
      if (bytes == 0) continue;
    }
    if (rc != MPG123_OK && rc != MPG123_NEW_FORMAT) return false;
    if (bytes == 0) continue;
    if (d->pending_pos > 0) {
      d->pending.erase(d->pending.begin(), d->pending.begin() + static_cast<ptrdiff_t>(d->pending_pos));
      d->pending_pos = 0;
    }
    if (d->decode_channels == d->out_channels) {
      d->pending.insert(d->pending.end(), audio, audio + bytes);
    } else {
      for (size_t i = 2; i + 2 <= bytes; i += 4)
        d->pending.insert(d->pending.end(), audio + i, audio + i + 2);
    }
    return true;
  }
}

// ---- seeks ----

// Where the layer III frames of the library's stream lie from `first` on,
// `count` of them, read from their headers starting at the walk's index;
// empty where that is not known (no walk, junk the library took for frames,
// a header missing where one must be).
std::vector<uint64_t> FrameOffsets(const Decoder* d, int32_t first, int32_t count) {
  const auto& index = d->walk.index;
  if (!d->walked || index.empty() || d->walk.index_step <= 0 || !d->walk.junk_frames.empty()) return {};
  const auto step = static_cast<int32_t>(d->walk.index_step);
  const auto entry = std::min<size_t>(static_cast<size_t>(first / step), index.size() - 1);
  uint64_t at = static_cast<uint64_t>(index[entry]);
  std::vector<uint64_t> offsets;
  for (auto frame = static_cast<int32_t>(entry) * step; frame < first + count; ++frame) {
    uint8_t raw[4];
    mpegmod::MpegFrameHeader h;
    if (StreamRead(d, at, raw, sizeof raw) != 4 || !mpegmod::ParseFrameHeader(raw, h) || h.layer != 3)
      return {};
    if (h.free_format) h.length = d->layout.first.length - d->layout.first.padding + h.padding;
    if (h.length <= 4) return {};
    if (frame >= first) offsets.push_back(at);
    at += static_cast<uint64_t>(h.length);
  }
  return offsets;
}

// The CRC-16 of a protected layer III frame: over the header's last two
// bytes and the side information.
uint16_t ProtectionWord(const uint8_t* header, const uint8_t* side, int side_bytes) {
  uint32_t crc = 0xFFFF;
  const auto feed = [&crc](uint8_t byte) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool carry = (((crc >> 15) ^ (byte >> bit)) & 1) != 0;
      crc = (crc << 1) & 0xFFFF;
      if (carry) crc ^= 0x8005;
    }
  };
  feed(header[2]);
  feed(header[3]);
  for (int i = 0; i < side_bytes; ++i) feed(side[i]);
  return static_cast<uint16_t>(crc);
}

// A layer III frame takes its data from up to 511 bytes (255 at the lower
// rates) before it: after a seek the library has none of that for the first
// frames it decodes, and repairs each such frame to a silent one. At the
// lower rates its repair leaves bits of the old side information, which
// can fail the frame: it then skips the synthesis filter, and every frame
// after it decodes a step out of the filter's cycle, a few LSB off. The
// repair is made here instead, for the frames the library would repair: the
// data offset it would set, the rest of the side information zero.
// Returns the frame after the last one repaired, or -1 where the frames
// cannot be read.
int32_t PlanPreRoll(Decoder* d, int32_t start, int32_t frame) {
  d->patches.clear();
  if (d->layout.first.layer != 3 || start == 0) return start;
  // The library decodes one frame unheard before the one it seeks to.
  const std::vector<uint64_t> offsets = FrameOffsets(d, start - 1, frame - start + 2);
  if (offsets.empty()) return -1;
  int64_t reservoir = 0;  // the bytes the library counts as there
  for (size_t i = 0; i < offsets.size(); ++i) {
    uint8_t bytes[4 + 2 + 32];
    if (StreamRead(d, offsets[i], bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) return -1;
    mpegmod::MpegFrameHeader h;
    mpegmod::ParseFrameHeader(bytes, h);
    if (h.free_format) h.length = d->layout.first.length - d->layout.first.padding + h.padding;
    const int crc = (bytes[1] & 1) == 0 ? 2 : 0;  // a protection word after the header
    const bool mpeg1 = h.version == 1;
    const int side = mpeg1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
    const uint8_t* info = bytes + 4 + crc;
    const int data_begin = mpeg1 ? (info[0] << 1 | info[1] >> 7) : info[0];
    if (data_begin <= reservoir) return start - 1 + static_cast<int32_t>(i);
    SideInfoPatch patch{offsets[i] + 4, std::vector<uint8_t>(static_cast<size_t>(crc + side), 0)};
    uint8_t* repaired = patch.bytes.data() + crc;
    if (mpeg1) {
      repaired[0] = static_cast<uint8_t>(reservoir >> 1);
      repaired[1] = static_cast<uint8_t>((reservoir & 1) << 7);
    } else {
      repaired[0] = static_cast<uint8_t>(reservoir);
    }
    if (crc != 0) {
      const uint16_t word = ProtectionWord(bytes, repaired, side);
      patch.bytes[0] = static_cast<uint8_t>(word >> 8);
      patch.bytes[1] = static_cast<uint8_t>(word);
    }
    d->patches.push_back(std::move(patch));
    reservoir = std::min<int64_t>(reservoir + h.length - 4 - crc - side, mpeg1 ? 511 : 255);
  }
  return frame + 1;
}

// Lands on `frame` so that it and everything after decode exactly as in a
// run from the start. The decoder starts afresh (nothing of an earlier place
// remains in it) a few frames early, on a frame whose place in the synthesis
// filter's cycle is the one a run from the start has there: early enough for
// the bit reservoir, and for layer III two frames (one at the higher rates,
// whose frames hold two granules) after the last frame without its data, as
// a frame's output also holds the frame before it (the transform's overlap,
// the synthesis filter's memory).
int32_t SeekFrame(Decoder* d, int32_t frame) {
  const int32_t rc = OpenStream(d);
  if (rc != kOk) return rc;
  d->opened = true;
  // The library decodes one frame unheard before the one it seeks to. The
  // filter's cycle has 16 steps of 32 samples: a frame of 1152 or 384
  // samples comes back to the same step every 4 frames, one of 576 (layer
  // III at the lower rates) every 8.
  const int steps = std::max(d->layout.first.samples / 32, 1);
  const int32_t cycle = 16 / std::gcd(16, steps);
  const auto aligned = [&](int32_t f) { return f <= 1 ? 0 : (f - 1) / cycle * cycle + 1; };
  int32_t start = aligned(frame - PreFrames(d));
  const int32_t settle = d->layout.first.version == 1 ? 1 : 2;
  // The repairs planned last are for the start the seek goes to.
  for (int tries = 1;; ++tries) {
    const int32_t sound = PlanPreRoll(d, start, frame);
    if (sound < 0 || sound + settle <= frame || start == 0 || tries == 8) break;
    start = aligned(start - cycle);
  }
  if (mpg123_seek_frame(d->mh, LibraryFrame(d, start), SEEK_SET) < 0) return kErrPosition;
  for (int32_t f = start; f < frame; ++f) {
    if (!DecodeFrame(d)) break;
    d->pending.clear();
    d->pending_pos = 0;
  }
  d->pending.clear();
  d->pending_pos = 0;
  d->at_end = false;
  d->base_sample = int64_t{frame} * d->layout.first.samples;
  d->delivered = 0;
  return kOk;
}

// Lands on a sample of the output: the frame that holds it decodes as in a
// run from the start, and its samples before it are dropped. Where the rate
// changes, the output's samples count at the first frame's rate.
int32_t SeekSample(Decoder* d, int64_t sample) {
  const int64_t spf = std::max(d->layout.first.samples, 1);
  const int64_t rate = std::max(d->layout.first.sample_rate, 1);
  int32_t frame = 0;
  int64_t skip = 0;
  if (!d->walk.rates_differ || d->walk.runs.empty()) {
    frame = static_cast<int32_t>(std::min<int64_t>(sample / spf, INT32_MAX));
    skip = sample - frame * spf;
  } else {
    const double ms = sample * 1000.0 / static_cast<double>(rate);
    size_t r = 0;
    while (r + 1 < d->walk.runs.size() && d->walk.runs[r + 1].start_ms <= ms) ++r;
    const WalkResult::Run& run = d->walk.runs[r];
    const int32_t end = r + 1 < d->walk.runs.size() ? d->walk.runs[r + 1].first_frame : d->walk.frames;
    frame = static_cast<int32_t>(std::clamp<double>(
        run.first_frame + std::floor((ms - run.start_ms) / run.frame_ms), run.first_frame, end - 1));
    const double into_ms = ms - (run.start_ms + (frame - run.first_frame) * run.frame_ms);
    skip = std::max<int64_t>(std::llround(into_ms * static_cast<double>(rate) / 1000.0), 0);
  }
  const int32_t rc = SeekFrame(d, frame);
  if (rc != kOk) return rc;
  const size_t sample_bytes = static_cast<size_t>(d->out_channels) * 2;
  if (skip > 0 && DecodeFrame(d))
    d->pending_pos =
        std::min(static_cast<size_t>(skip) * sample_bytes, d->pending.size() / sample_bytes * sample_bytes);
  d->base_sample = sample;
  d->delivered = 0;
  return kOk;
}

// The output sample decoding has come to. Counted from what was handed out,
// at the output rate: where the rate changes, the later frames come
// resampled, and the count follows the time.
int64_t SamplePosition(const Decoder* d) {
  if (!d->opened) return d->resume_sample;
  const int64_t sample = d->base_sample + d->delivered / (d->out_channels * 2);
  // All of it handed out: the position is the end, whatever the resampling
  // of a later rate rounded away.
  if (d->at_end && d->pending_pos == d->pending.size())
    return std::max(sample, int64_t{d->info.Frames} * d->layout.first.samples);
  return sample;
}

// The frame decoding has come to.
int32_t Position(const Decoder* d) {
  const int64_t spf = std::max(d->layout.first.samples, 1);
  return static_cast<int32_t>(std::min<int64_t>(SamplePosition(d) / spf, INT32_MAX));
}

// The walk over the frames, once per file: the length comes from the frame
// headers themselves (without an info frame the library would guess it from
// the first frame's size, which for a variable rate is far off, and a cut
// file holds fewer frames than its info frame says). Decoding goes on where
// it was.
int32_t Walk(Decoder* d, bool scanned) {
  // Asked for a scan, the frames are walked again.
  if (!scanned && Walks().Find(d->walk_key, d->walk)) {
    d->walked = true;
    return FillInfo(d, false);
  }
  const bool was_opened = d->opened;
  const int64_t position = SamplePosition(d);
  int32_t rc = OpenStream(d);
  if (rc == kOk) rc = WalkFrames(d);
  if (rc == kOk) rc = FillInfo(d, scanned);
  if (rc == kOk) {
    d->walked = true;
    Walks().Keep(d->walk_key, d->walk);
  }
  if (was_opened && rc == kOk) {
    rc = SeekSample(d, position);
  } else {
    CloseStream(d);
  }
  return rc;
}

// A deferred decoder takes a walk this process made already, and otherwise
// goes on with the estimate.
int32_t EnsureWalked(Decoder* d) {
  if (d->walked) return kOk;
  if (!d->scan_deferred) return Walk(d, false);
  if (Walks().Find(d->walk_key, d->walk)) {
    d->walked = true;
    return FillInfo(d, false);
  }
  return kOk;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t mpeg_Version() { return kModuleVersion; }

__attribute__((visibility("default"))) files::TMpegHandle mpeg_Init(int32_t* error,
                                                                    files::TMpegChangeCallback callback,
                                                                    void* user) {
  int rc = MPG123_OK;
  mpg123_handle* mh = mpg123_new(nullptr, &rc);
  if (!mh) {
    if (error) *error = kErrDecoder;
    return nullptr;
  }
  if (mpg123_replace_reader_handle(mh, &WindowRead, &WindowSeek, nullptr) != MPG123_OK) {
    mpg123_delete(mh);
    if (error) *error = kErrDecoder;
    return nullptr;
  }
  auto* d = new Decoder;
  d->mh = mh;
  d->change = callback;
  d->user = user;
  if (error) *error = kOk;
  return d;
}

__attribute__((visibility("default"))) void mpeg_Done(files::TMpegHandle* handle) {
  if (!handle || !*handle) return;
  auto* d = static_cast<Decoder*>(*handle);
  Clear(d);
  mpg123_delete(d->mh);
  delete d;
  *handle = nullptr;
}

// Decryption is not offered: the settings are taken and have no effect.
__attribute__((visibility("default"))) int32_t mpeg_SetDecryptCallback(files::TMpegHandle h,
                                                                       files::TMpegDecryptCallback, void*) {
  return h ? kOk : kErrArgument;
}
__attribute__((visibility("default"))) int32_t mpeg_SetDecryptMode(files::TMpegHandle h, uint8_t) {
  return h ? kOk : kErrArgument;
}

__attribute__((visibility("default"))) int32_t mpeg_Clear(files::TMpegHandle h) {
  if (!h) return kErrArgument;
  return Clear(static_cast<Decoder*>(h));
}

__attribute__((visibility("default"))) int32_t mpeg_SetTrailingHeader(files::TMpegHandle h, int32_t value) {
  if (!h) return kErrArgument;
  static_cast<Decoder*>(h)->trailing_header = value;
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_SetFileOffset(files::TMpegHandle h, int32_t) {
  return h ? kOk : kErrArgument;
}

__attribute__((visibility("default"))) int32_t mpeg_SetExactPosition(files::TMpegHandle h, int32_t exact) {
  if (!h) return kErrArgument;
  static_cast<Decoder*>(h)->exact = exact;
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_SetFileName(files::TMpegHandle h, const char* name) {
  if (!h || !name) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  Clear(d);
  if (!*name) {
    Notify(d);
    return kOk;
  }
  d->fd = open(name, O_RDONLY | O_CLOEXEC);
  if (d->fd < 0) return kErrOpen;
  d->file.Attach(d->fd);
  struct stat st {};
  int32_t rc = kOk;
  if (fstat(d->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    rc = kErrOpen;
  } else if (!mpegmod::ProbeMpeg(static_cast<uint64_t>(st.st_size), &FileReadAt, &d->file, d->layout)) {
    rc = kErrNotMpeg;
  } else if ((rc = OpenStream(d)) == kOk) {
    d->walk_key =
        WalkKey{st.st_dev,      st.st_ino,
                st.st_size,     static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                StreamStart(d), EndsHash(d->fd, static_cast<uint64_t>(st.st_size))};
    d->variable_rate = VariableRate(d);
    // The library must read the first frame; the walk over all of them
    // waits until the stream's information is asked for, so a question
    // whether a file is MPEG costs no walk.
    const int first = mpg123_framebyframe_next(d->mh);
    if (first != MPG123_OK && first != MPG123_NEW_FORMAT) rc = kErrNoFrame;
    if (rc == kOk) {
      EstimateWalk(d);
      FillInfo(d, false);
    }
    CloseStream(d);
  }
  if (rc != kOk) {
    Clear(d);
    return rc;
  }
  d->name = name;
  Notify(d);
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_GetFileName(files::TMpegHandle h, char* buffer,
                                                                int32_t size) {
  if (!h || !buffer || size <= 0) return kErrArgument;
  const auto* d = static_cast<Decoder*>(h);
  const auto need = static_cast<int32_t>(d->name.size() + 1);
  if (need > size) return -need;
  std::memcpy(buffer, d->name.c_str(), static_cast<size_t>(need));
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_GetEmpty(files::TMpegHandle h) {
  return !h || static_cast<Decoder*>(h)->fd < 0 ? 1 : 0;
}

__attribute__((visibility("default"))) int32_t mpeg_GetFileInfo(files::TMpegHandle h, TMpegInfoRecord* info) {
  if (!h || !info) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (d->fd < 0) return kErrNoFile;
  const int32_t rc = EnsureWalked(d);
  if (rc != kOk) return rc;
  std::memcpy(info, &d->info, sizeof *info);
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_SetChannelMode(files::TMpegHandle h, uint8_t mode) {
  if (!h) return kErrArgument;
  if (mode > files::cmDownMix) return kErrChannelMode;
  static_cast<Decoder*>(h)->channel_mode = mode;
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_GetChannelMode(files::TMpegHandle h, uint8_t* mode) {
  if (!h || !mode) return kErrArgument;
  *mode = static_cast<Decoder*>(h)->channel_mode;
  return kOk;
}

// A sample of the output (at the first frame's rate, where the rate changes).
__attribute__((visibility("default"))) int32_t mpeg_SetSamplePosition(files::TMpegHandle h, int64_t sample) {
  if (!h) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (d->fd < 0) return kErrNoFile;
  if (sample < 0) return kErrPosition;
  if (const int32_t rc = EnsureWalked(d); rc != kOk) return rc;
  // Past the end is the last frame's start, as a player's seek to the end wants it.
  const int64_t spf = d->layout.first.samples;
  if (d->info.Frames > 0 && sample >= int64_t{d->info.Frames} * spf)
    sample = int64_t{d->info.Frames - 1} * spf;
  if (!d->opened) {
    d->resume_sample = sample;
    return kOk;
  }
  return SeekSample(d, sample);
}

__attribute__((visibility("default"))) int64_t mpeg_GetSamplePosition(files::TMpegHandle h) {
  return h ? SamplePosition(static_cast<Decoder*>(h)) : 0;
}

__attribute__((visibility("default"))) int32_t mpeg_SetPosition(files::TMpegHandle h, int32_t frame) {
  if (!h) return kErrArgument;
  if (frame < 0) return kErrPosition;
  return mpeg_SetSamplePosition(h, int64_t{frame} * static_cast<Decoder*>(h)->layout.first.samples);
}

__attribute__((visibility("default"))) int32_t mpeg_GetPosition(files::TMpegHandle h) {
  return h ? Position(static_cast<Decoder*>(h)) : 0;
}

__attribute__((visibility("default"))) int32_t mpeg_OpenFile(files::TMpegHandle h) {
  if (!h) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (d->fd < 0) return kErrNoFile;
  if (d->opened) return kOk;
  int32_t rc = EnsureWalked(d);
  if (rc == kOk) rc = SeekSample(d, d->resume_sample);
  if (rc != kOk) {
    CloseStream(d);
    return rc;
  }
  d->opened = true;
  d->abort = false;
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_CloseFile(files::TMpegHandle h) {
  if (!h) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (d->opened) d->resume_sample = SamplePosition(d);
  CloseStream(d);
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_ResetFile(files::TMpegHandle h) {
  if (!h) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (!d->opened) {
    d->resume_sample = 0;
    return d->fd < 0 ? kErrNoFile : kOk;
  }
  return SeekSample(d, 0);
}

__attribute__((visibility("default"))) int32_t mpeg_ReadDataBytes(files::TMpegHandle h, void* buffer,
                                                                  int32_t size) {
  if (!h || (!buffer && size > 0) || size < 0) return -kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (!d->opened) return -kErrNoFile;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t filled = 0;
  while (filled < size && !d->abort) {
    if (d->pending_pos == d->pending.size()) {
      if (d->at_end || !DecodeFrame(d)) {
        d->at_end = true;
        break;
      }
      continue;
    }
    const auto n = static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(size - filled), d->pending.size() - d->pending_pos));
    std::memcpy(out + filled, d->pending.data() + d->pending_pos, static_cast<size_t>(n));
    d->pending_pos += static_cast<size_t>(n);
    d->delivered += n;
    filled += n;
  }
  // Decode one frame ahead, so the end is known together with the last bytes.
  if (d->pending_pos == d->pending.size() && !d->at_end && !d->abort && !DecodeFrame(d)) d->at_end = true;
  d->abort = false;
  return filled;
}

__attribute__((visibility("default"))) int32_t mpeg_ReadDataBytesEx(files::TMpegHandle h, void* buffer,
                                                                    int32_t size, int32_t* frames) {
  const int32_t before = mpeg_GetPosition(h);
  const int32_t n = mpeg_ReadDataBytes(h, buffer, size);
  if (frames) *frames = mpeg_GetPosition(h) - before;
  return n;
}

__attribute__((visibility("default"))) int32_t mpeg_AbortReadData(files::TMpegHandle h) {
  if (!h) return kErrArgument;
  static_cast<Decoder*>(h)->abort = true;
  return kOk;
}

__attribute__((visibility("default"))) int32_t mpeg_GetDone(files::TMpegHandle h) {
  if (!h) return 1;
  const auto* d = static_cast<Decoder*>(h);
  return !d->opened || (d->at_end && d->pending_pos == d->pending.size()) ? 1 : 0;
}

// Mode 0 is the walk opening needs, taken from this process's walks over the
// file where one was made; any other walks the frames again and also finds
// the mean bit rate. The callback hears the percent read, on the
// calling thread; mpeg_AbortReadData from another thread stops the walk.
__attribute__((visibility("default"))) int32_t mpeg_ScanFile(files::TMpegHandle h, int32_t mode,
                                                             files::TMpegScanCallback callback, void* user) {
  if (!h) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  if (d->fd < 0) return kErrNoFile;
  if (mode == 0 && !d->walked && Walks().Find(d->walk_key, d->walk)) {
    d->walked = true;
    FillInfo(d, false);
  }
  int32_t rc = kOk;
  if (mode != 0 || !d->walked) {
    d->scan_progress = callback;
    d->scan_user = user;
    rc = Walk(d, mode != 0);
    d->scan_progress = nullptr;
    d->scan_user = nullptr;
  }
  if (rc == kOk) Notify(d);
  return rc;
}

// With 1, no entry walks the frames on its own (a caller walks them in a
// second decoder on a thread of its own and takes the result with
// mpeg_TakeScan); the information holds an estimate until then.
__attribute__((visibility("default"))) int32_t mpeg_SetScanDeferred(files::TMpegHandle h, int32_t deferred) {
  if (!h) return kErrArgument;
  static_cast<Decoder*>(h)->scan_deferred = deferred != 0;
  return kOk;
}

// 1 once the frames are walked (the information is exact), else 0.
__attribute__((visibility("default"))) int32_t mpeg_GetScanned(files::TMpegHandle h) {
  return h && static_cast<Decoder*>(h)->walked ? 1 : 0;
}

// Takes the walk `from` made over the same stream of the same file: the
// length, the frame index and the runs of rates. Decoding goes on where it is.
__attribute__((visibility("default"))) int32_t mpeg_TakeScan(files::TMpegHandle h, files::TMpegHandle from) {
  if (!h || !from || h == from) return kErrArgument;
  auto* d = static_cast<Decoder*>(h);
  const auto* s = static_cast<const Decoder*>(from);
  if (d->fd < 0) return kErrNoFile;
  if (!s->walked || !(s->walk_key == d->walk_key)) return kErrArgument;
  d->walk = s->walk;
  d->walked = true;
  return FillInfo(d, false);
}

__attribute__((visibility("default"))) int32_t mpeg_ScanFileEx(files::TMpegHandle h, int32_t, int32_t) {
  return h ? kOk : kErrArgument;
}

__attribute__((visibility("default"))) int32_t mpeg_EncryptFile(files::TMpegHandle h, const char*, int32_t,
                                                                int32_t, int32_t) {
  return h ? kOk : kErrArgument;
}

__attribute__((visibility("default"))) int32_t mpeg_ReadID3Tag(files::TMpegHandle h, uint8_t* tag) {
  if (!h || !tag) return 0;
  auto* d = static_cast<Decoder*>(h);
  if (d->fd < 0 || EnsureWalked(d) != kOk || d->info.Tag[0] != 'T') return 0;
  std::memcpy(tag, d->info.Tag, files::kMpegId3Size);
  return 1;
}

__attribute__((visibility("default"))) int32_t mpeg_GetErrorText(int32_t code, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 1;
  const char* text = ErrorText(code < 0 ? -code : code);
  if (!text) return 1;
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
  return 0;
}
}
