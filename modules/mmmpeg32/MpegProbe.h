#pragma once
// Finds where the MPEG audio of a file lies, without decoding: a RIFF WAVE
// wrapper gives its data chunk (only for the MPEG format tags; no other file
// of the RIFF family is searched at all), ID3v2 tags at the start are
// skipped, and then, within a bounded window, the data must show several
// frame headers in a row that agree on version, layer, rate and channels.
// Raw PCM and text rarely show even two such headers, so a single chance
// sync word is not taken for MPEG. A free-format stream's frame size is the
// distance from its first header to the next one of the same stream.
#include <cstddef>
#include <cstdint>

namespace mpegmod {

struct MpegFrameHeader {
  int version = 0;  // 1 = MPEG-1, 2 = MPEG-2, 25 = MPEG-2.5
  int layer = 0;
  int bit_rate = 0;  // kbit/s
  int sample_rate = 0;
  int channels = 0;
  int mode = 0;              // 0 stereo, 1 joint, 2 dual, 3 mono
  int length = 0;            // bytes of the whole frame; 0 for free format until found
  int samples = 0;           // per channel
  bool free_format = false;  // bit rate index 0: the size is the distance to the next header
  int padding = 0;           // bytes the padding bit adds
};

// The header at `p` (4 bytes), or false for no valid header.
bool ParseFrameHeader(const uint8_t* p, MpegFrameHeader& header);

// Whether the header at `q` may follow the one at `p` in one stream: the
// same in all but the bit rate, the padding, the private bit and the mode
// extension.
bool SameStreamHeader(const uint8_t* p, const uint8_t* q);

constexpr int kHeadersRequired = 4;
// How far past the tags the first frame is looked for: past a megabyte of
// zeros or junk that damaged or carelessly joined files carry before it.
constexpr uint64_t kSearchWindow = 2 * 1024 * 1024;

enum class Container { kNone, kRaw, kRiffMpeg };

struct MpegLayout {
  Container container = Container::kNone;
  uint64_t data_offset = 0;  // the MPEG data (for RIFF the data chunk's body)
  uint64_t data_length = 0;
  uint64_t first_frame = 0;  // offset of the first frame from data_offset; the stream starts there
  MpegFrameHeader first;
  // The first frame is an encoder's Xing or Info frame: the library reads
  // its length estimate and plays from the frame after it.
  bool info_frame = false;
};

// `head` holds the first bytes of a file of `file_size` bytes; `read_at` reads
// further bytes when the header chain runs past it (null: only `head`).
using ReadAt = size_t (*)(void* ctx, uint64_t offset, uint8_t* out, size_t size);
bool ProbeMpeg(uint64_t file_size, ReadAt read_at, void* ctx, MpegLayout& layout);

// The same over a block of memory.
bool ProbeMpegMemory(const uint8_t* data, size_t size, MpegLayout& layout);

// How many bytes that are no frame the decoding library reads through, by
// default, before it takes its stream for ended.
constexpr uint64_t kLibraryResyncReach = 1024;

// Whether a stream goes on at `offset` of the data at `base` that ends at
// `end`, `gap` bytes past where the last frame ended: the chain of agreeing
// headers a stream's start must show, or, past a gap the library itself
// reads through, a short one that ends the data on a frame. A few frames at
// the end of a file past a longer gap are what is left of a damaged stream,
// which the library ends before the gap. A decoder that finds a frame past
// junk asks this before it takes the frame for sound.
bool StreamGoesOnAt(ReadAt read_at, void* ctx, uint64_t base, uint64_t offset, uint64_t end, uint64_t gap);
// The first offset from `from` on where the stream whose last frame ended at
// `last_end` (at most `from`) goes on; `end` for none.
uint64_t FindStreamFrom(ReadAt read_at, void* ctx, uint64_t base, uint64_t last_end, uint64_t from,
                        uint64_t end);

}  // namespace mpegmod
