#include "modules/mmmpeg32/MpegProbe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/kernel/ByteOrder.h"
#include "platform/mm/RiffFamily.h"

namespace mpegmod {

namespace {

constexpr int kBitRates[2][3][16] = {
    // MPEG-1: layer I, II, III
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    // MPEG-2 and 2.5
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}}};

constexpr int kSampleRates[3] = {44100, 48000, 32000};

size_t Read(ReadAt read_at, void* ctx, uint64_t offset, uint8_t* out, size_t size) {
  return read_at ? read_at(ctx, offset, out, size) : 0;
}

// Whether the header at `q` continues a stream whose first header is `p`:
// the same bytes but for the padding and private bits and the mode extension.
bool SameStream(const uint8_t* p, const uint8_t* q) {
  return p[0] == q[0] && p[1] == q[1] && (p[2] & 0xFC) == (q[2] & 0xFC) && (p[3] & 0xCF) == (q[3] & 0xCF);
}

// The size of a free-format stream's frames without padding: the distance
// from the header at `offset` to the next header of the same stream, within
// the largest frame a free-format stream may have.
int FreeFrameSize(ReadAt read_at, void* ctx, uint64_t base, uint64_t offset, uint64_t end,
                  const MpegFrameHeader& h) {
  constexpr int kLargest = 4096;
  std::vector<uint8_t> bytes(kLargest + 4);
  const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes.size(), end - offset));
  bytes.resize(Read(read_at, ctx, base + offset, bytes.data(), want));
  // A frame holds its side information and some data: at least the header and a few bytes.
  for (size_t at = 8; at + 4 <= bytes.size(); ++at) {
    if (SameStream(bytes.data(), bytes.data() + at)) return static_cast<int>(at) - h.padding;
  }
  return 0;
}

// How much of a stream a chain of headers from `offset` within [0, end) of
// the data must show.
enum class Chain {
  // kHeadersRequired agreeing headers, or fewer that end the data on a
  // frame (exactly or before an ID3v1 tag).
  kShortAtEnd,
  // kHeadersRequired agreeing headers and nothing less.
  kFull,
  // As the decoding library takes a stream's first frame: a whole frame
  // followed by a header that agrees with it (whether or not that frame is
  // whole), or a whole frame that ends the data.
  kFirstFrame,
  // As kShortAtEnd, but a short stream has two frames at least: as the
  // library takes a stream past bytes it skipped (a frame whose next header
  // agrees), where a lone chance sync word that happens to end the data is
  // not taken.
  kTwoAtEnd,
};

bool HeaderChain(ReadAt read_at, void* ctx, uint64_t base, uint64_t offset, uint64_t end, Chain chain,
                 MpegFrameHeader& first) {
  const bool short_ok = chain != Chain::kFull;
  const int short_least = chain == Chain::kTwoAtEnd ? 2 : 1;
  uint8_t raw[4];
  uint8_t first_raw[4];
  int count = 0;
  int free_size = 0;  // free format: bytes of a frame without padding
  MpegFrameHeader h;
  while (count < kHeadersRequired) {
    // A short stream that ends exactly on a frame.
    if (offset == end && count >= short_least && short_ok) return true;
    if (end - offset >= 3 && count >= short_least && short_ok) {
      // An ID3v1 tag right after the last frame also ends a short stream.
      uint8_t tag[3];
      if (Read(read_at, ctx, base + offset, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0 &&
          end - offset == 128)
        return true;
    }
    if (end < offset + 4 || Read(read_at, ctx, base + offset, raw, 4) != 4) return false;
    if (!ParseFrameHeader(raw, h)) return false;
    if (count == 0) {
      if (h.free_format) {
        free_size = FreeFrameSize(read_at, ctx, base, offset, end, h);
        if (free_size <= 0) return false;
      }
      first = h;
      std::memcpy(first_raw, raw, 4);
    } else if (h.version != first.version || h.layer != first.layer || h.sample_rate != first.sample_rate ||
               h.channels != first.channels || h.free_format != first.free_format ||
               (h.free_format && !SameStream(first_raw, raw))) {
      return false;
    }
    if (count == 1 && chain == Chain::kFirstFrame) return true;
    if (h.free_format) h.length = free_size + h.padding;
    if (count == 0) first.length = h.length;
    if (offset + static_cast<uint64_t>(h.length) > end) return false;
    offset += static_cast<uint64_t>(h.length);
    ++count;
  }
  return true;
}

// Whether the layer III frame at `offset` carries a Xing or Info tag where
// encoders write it: right after its side information.
bool HasInfoTag(ReadAt read_at, void* ctx, uint64_t offset, const MpegFrameHeader& h, bool protected_frame) {
  if (h.layer != 3) return false;
  const int side = h.version == 1 ? (h.channels == 1 ? 17 : 32) : (h.channels == 1 ? 9 : 17);
  const uint64_t at = offset + 4 + (protected_frame ? 2 : 0) + static_cast<uint64_t>(side);
  uint8_t tag[4];
  if (at + sizeof tag > offset + static_cast<uint64_t>(h.length) || Read(read_at, ctx, at, tag, 4) != 4)
    return false;
  return std::memcmp(tag, "Xing", 4) == 0 || std::memcmp(tag, "Info", 4) == 0;
}

struct Memory {
  const uint8_t* data;
  size_t size;
};

size_t ReadMemory(void* ctx, uint64_t offset, uint8_t* out, size_t size) {
  const auto* m = static_cast<const Memory*>(ctx);
  if (offset >= m->size) return 0;
  const size_t n =
      static_cast<size_t>(m->size - offset) < size ? static_cast<size_t>(m->size - offset) : size;
  std::memcpy(out, m->data + offset, n);
  return n;
}

}  // namespace

bool ParseFrameHeader(const uint8_t* p, MpegFrameHeader& header) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  const int version_bits = (p[1] >> 3) & 3;
  const int layer_bits = (p[1] >> 1) & 3;
  const int rate_index = (p[2] >> 2) & 3;
  const int bit_index = p[2] >> 4;
  if (version_bits == 1 || layer_bits == 0 || rate_index == 3 || bit_index == 15 || (p[3] & 3) == 2)
    return false;
  MpegFrameHeader h;
  h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
  h.layer = 4 - layer_bits;
  h.bit_rate = kBitRates[h.version == 1 ? 0 : 1][h.layer - 1][bit_index];
  h.sample_rate = kSampleRates[rate_index] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
  h.mode = p[3] >> 6;
  h.channels = h.mode == 3 ? 1 : 2;
  const int padding = (p[2] >> 1) & 1;
  h.padding = padding * (h.layer == 1 ? 4 : 1);
  if (h.layer == 1) {
    h.samples = 384;
    h.length = (12 * h.bit_rate * 1000 / h.sample_rate + padding) * 4;
  } else if (h.layer == 2 || h.version == 1) {
    h.samples = 1152;
    h.length = 144 * h.bit_rate * 1000 / h.sample_rate + padding;
  } else {
    h.samples = 576;
    h.length = 72 * h.bit_rate * 1000 / h.sample_rate + padding;
  }
  h.free_format = bit_index == 0;
  if (h.free_format) {
    h.length = 0;
  } else if (h.length < 4) {
    return false;
  }
  header = h;
  return true;
}

bool SameStreamHeader(const uint8_t* p, const uint8_t* q) {
  MpegFrameHeader unused;
  return p[0] == q[0] && p[1] == q[1] && (p[2] & 0x0C) == (q[2] & 0x0C) && (p[3] & 0xCF) == (q[3] & 0xCF) &&
         ParseFrameHeader(q, unused);
}

bool ProbeMpeg(uint64_t file_size, ReadAt read_at, void* ctx, MpegLayout& layout) {
  layout = MpegLayout{};
  // ID3v2 tags at the start, one or more in a row.
  uint64_t first = 0;
  uint8_t id3[10];
  while (file_size - first >= 10 && Read(read_at, ctx, first, id3, 10) == 10) {
    const uint64_t tag = plat::Id3v2TagSize(id3, sizeof id3);
    if (tag == 0) {
      if (std::memcmp(id3, "ID3", 3) == 0) return false;  // a tag whose size cannot be read
      break;
    }
    first += tag;
  }
  if (first >= file_size) return false;
  uint8_t head[16];
  const size_t got = Read(read_at, ctx, first, head,
                          static_cast<size_t>(std::min<uint64_t>(file_size - first, sizeof head)));
  uint64_t data_offset = 0;
  uint64_t data_length = file_size;
  Container container = Container::kRaw;
  // A wave file, also one behind an ID3v2 tag that a tagger put in front of
  // it, is a wave file: searched only where its format says MPEG, in its
  // data chunk. The samples of the others show frame syncs too.
  if (const plat::RiffFamily family = plat::RiffFamilyOf(head, got); family != plat::RiffFamily::kNone) {
    if (family != plat::RiffFamily::kRiff || got < 12 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;
    // Walk the chunks: the format must name MPEG data, and only the data
    // chunk's body is the stream.
    uint64_t offset = first + 12;
    int tag = -1;
    bool found_data = false;
    while (offset + 8 <= file_size) {
      uint8_t chunk[10];
      if (Read(read_at, ctx, offset, chunk, 8) != 8) return false;
      const uint64_t size = plat::Le32(chunk + 4);
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        if (size < 2 || Read(read_at, ctx, offset + 8, chunk + 8, 2) != 2) return false;
        tag = chunk[8] | chunk[9] << 8;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        data_offset = offset + 8;
        data_length = size < file_size - data_offset ? size : file_size - data_offset;
        found_data = true;
        break;
      }
      offset += 8 + size + (size & 1);
    }
    if (!found_data || (tag != 0x50 && tag != 0x55)) return false;
    container = Container::kRiffMpeg;
    first = 0;
  }
  if (first >= data_length) return false;
  // Writers leave padding, zeros or a few stray bytes before the first frame:
  // it is looked for within a bounded window. Right at the start a frame is
  // taken as the decoding library takes it (one header agreeing with it
  // after it, or a frame that ends the data, so a stream cut inside its
  // second frame plays what it holds); past skipped bytes only the full
  // chain of agreeing headers is, or a short stream of two frames or more
  // that ends the data. The window is read a piece at a time: a stream
  // nearly always starts in the first.
  MpegFrameHeader header;
  const uint64_t window_end = std::min(data_length, first + kSearchWindow + 4);
  constexpr uint64_t kPiece = 64 * 1024;
  std::vector<uint8_t> piece;
  bool found = false;
  for (uint64_t start = first; start + 4 <= window_end && !found; start += kPiece) {
    // Three bytes more, so that a sync word at the piece's end is seen whole.
    piece.resize(static_cast<size_t>(std::min(kPiece + 3, window_end - start)));
    piece.resize(Read(read_at, ctx, data_offset + start, piece.data(), piece.size()));
    if (piece.size() < 4) break;
    for (size_t i = 0; i + 4 <= piece.size() && i < kPiece && !found; ++i) {
      if (piece[i] != 0xFF || (piece[i + 1] & 0xE0) != 0xE0) continue;
      const uint64_t at = start + i;
      found = HeaderChain(read_at, ctx, data_offset, at, data_length,
                          at == first ? Chain::kFirstFrame : Chain::kTwoAtEnd, header);
      if (found) first = at;
    }
  }
  if (!found) return false;
  layout.container = container;
  layout.data_offset = data_offset;
  layout.data_length = data_length;
  layout.first_frame = first;
  layout.first = header;
  uint8_t raw[4];
  layout.info_frame = Read(read_at, ctx, data_offset + first, raw, 4) == 4 &&
                      HasInfoTag(read_at, ctx, data_offset + first, header, (raw[1] & 1) == 0);
  return true;
}

bool StreamGoesOnAt(ReadAt read_at, void* ctx, uint64_t base, uint64_t offset, uint64_t end, uint64_t gap) {
  MpegFrameHeader header;
  return offset < end && HeaderChain(read_at, ctx, base, offset, end,
                                     gap > kLibraryResyncReach ? Chain::kFull : Chain::kShortAtEnd, header);
}

uint64_t FindStreamFrom(ReadAt read_at, void* ctx, uint64_t base, uint64_t last_end, uint64_t from,
                        uint64_t end) {
  std::vector<uint8_t> block(64 * 1024);
  for (uint64_t at = from; at + 4 <= end;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), end - at));
    const size_t got = Read(read_at, ctx, base + at, block.data(), want);
    if (got < 4) break;
    for (size_t i = 0; i + 1 < got; ++i)
      if (block[i] == 0xFF && (block[i + 1] & 0xE0) == 0xE0 &&
          StreamGoesOnAt(read_at, ctx, base, at + i, end, at + i - last_end))
        return at + i;
    at += got - 1;  // a sync word across the blocks' border is seen in the next
  }
  return end;
}

bool ProbeMpegMemory(const uint8_t* data, size_t size, MpegLayout& layout) {
  Memory m{data, size};
  return ProbeMpeg(size, &ReadMemory, &m, layout);
}

}  // namespace mpegmod
