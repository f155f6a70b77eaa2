/*
 * Decodes LZSS data whose literals and match lengths come through an adaptive Huffman tree, and
 * whose match distances use a fixed prefix code for the upper six bits followed by six plain bits.
 * TLzhufTree keeps parallel frequency, child and parent arrays, where a child value at or above
 * kLzhTableSize marks a leaf. Update keeps the counts ascending by index after each symbol, so
 * decoding stays correct only if every symbol updates the tree in stream order. TLZH pulls input
 * through a read callback in blocks, feeds a 16-bit bit buffer, keeps the history in a ring and
 * writes output in blocks; the memory wrappers at the end drive it.
 */
#include "skin/SkinLzh.h"

#include <algorithm>
#include <cstring>

namespace skin {

// Every symbol starts as a leaf with count 1. Inner nodes are then built by pairing consecutive
// nodes, so node j's children are i and i + 1, and the last pair forms kLzhRoot.
void TLzhufTree::Start() {
  for (int i = 0; i < kLzhSymbols; ++i) {
    freq_[i] = 1;
    son_[i] = static_cast<int16_t>(i + kLzhTableSize);
    parent_[i + kLzhTableSize] = static_cast<int16_t>(i);
  }
  for (int i = 0, j = kLzhSymbols; j <= kLzhRoot; i += 2, ++j) {
    freq_[j] = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    son_[j] = static_cast<int16_t>(i);
    parent_[i] = parent_[i + 1] = static_cast<int16_t>(j);
  }
  // Sentinel that stops the climb in Update.
  freq_[kLzhTableSize] = 0xFFFF;
  // The root's parent is 0, the value that ends Update's climb.
  parent_[kLzhRoot] = 0;
}

void TLzhufTree::Rebuild() {
  // Leaves to the front with halved counts (rounded up), then the inner nodes
  // again in order of frequency.
  int j = 0;
  // Halving rounds up, so a count of 5 becomes 3 and a count of 1 stays 1: no leaf drops to zero.
  for (int i = 0; i < kLzhTableSize; ++i) {
    if (son_[i] >= kLzhTableSize) {
      freq_[j] = static_cast<uint16_t>((freq_[i] + 1) / 2);
      son_[j] = son_[i];
      ++j;
    }
  }
  // Each pair's sum is inserted after every node whose count is not above it, keeping the counts
  // ascending; freq_ and son_ shift together so each node keeps its children.
  for (int i = 0, n = kLzhSymbols; n < kLzhTableSize; i += 2, ++n) {
    uint16_t f = static_cast<uint16_t>(freq_[i] + freq_[i + 1]);
    freq_[n] = f;
    int k = n - 1;
    while (f < freq_[k]) --k;
    ++k;
    size_t moved = static_cast<size_t>(n - k);
    std::memmove(&freq_[k + 1], &freq_[k], moved * sizeof(freq_[0]));
    freq_[k] = f;
    std::memmove(&son_[k + 1], &son_[k], moved * sizeof(son_[0]));
    son_[k] = static_cast<int16_t>(i);
  }
  // Parents are rewritten from the children: a leaf has one parent entry, while an inner node's
  // children i and i + 1 both get one.
  for (int i = 0; i < kLzhTableSize; ++i) {
    int k = son_[i];
    if (k >= kLzhTableSize) {
      parent_[k] = static_cast<int16_t>(i);
    } else {
      parent_[k] = parent_[k + 1] = static_cast<int16_t>(i);
    }
  }
}

void TLzhufTree::Update(int symbol) {
  // When the root's count reaches kLzhMaxFreq, the counts are halved first, which keeps the 16-bit
  // counts from overflowing.
  if (freq_[kLzhRoot] == kLzhMaxFreq) Rebuild();
  int c = parent_[symbol + kLzhTableSize];
  do {
    uint16_t k = ++freq_[c];
    int l = c + 1;
    // When the raised count passes its right neighbour, the scan finds the last node still below
    // it, stopped at the latest by the sentinel. The two subtrees then swap places so the counts
    // stay ascending by index.
    if (k > freq_[l]) {
      while (k > freq_[++l]) {
      }
      --l;
      freq_[c] = freq_[l];
      freq_[l] = k;
      // Both moved nodes relink their children: a leaf has one parent entry, an inner node two.
      int i = son_[c];
      parent_[i] = static_cast<int16_t>(l);
      if (i < kLzhTableSize) parent_[i + 1] = static_cast<int16_t>(l);
      int j = son_[l];
      son_[l] = static_cast<int16_t>(i);
      parent_[j] = static_cast<int16_t>(c);
      if (j < kLzhTableSize) parent_[j + 1] = static_cast<int16_t>(c);
      son_[c] = static_cast<int16_t>(j);
      // The climb continues from the node's new place.
      c = l;
    }
    c = parent_[c];
  } while (c != 0);
}

std::vector<uint8_t> TLzhufTree::CodeOf(int symbol) const {
  std::vector<uint8_t> bits;
  int k = parent_[symbol + kLzhTableSize];
  // The second child of a node sits at the odd index and carries the 1.
  do {
    bits.push_back(static_cast<uint8_t>(k & 1));
    k = parent_[k];
  } while (k != kLzhRoot);
  // Bits are gathered from leaf to root, so reversing puts them in the order DecodeChar reads
  // them; the root itself adds none.
  std::reverse(bits.begin(), bits.end());
  return bits;
}

namespace {

// Code lengths 3..8 for 1, 3, 8, 12, 24 and 16 of the 64 upper values.
constexpr int kLengthCounts[6] = {1, 3, 8, 12, 24, 16};

// A canonical prefix code for the 64 upper distance values: codes count up within a length and
// shift left at each new length. The counts fill the code space exactly, since 1/8 + 3/16 + 8/32 +
// 12/64 + 24/128 + 16/256 = 1. upper and length are indexed by the next 8 input bits.
struct PositionTables {
  std::array<TLzhPositionCode, 64> codes{};
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> length{};
  PositionTables() {
    int value = 0;
    unsigned code = 0;
    for (int length_index = 0; length_index < 6; ++length_index) {
      int bits = length_index + 3;
      for (int n = 0; n < kLengthCounts[length_index]; ++n, ++value, ++code) {
        codes[value] = {static_cast<uint8_t>(code), static_cast<uint8_t>(bits)};
        unsigned first = code << (8 - bits);
        // A b-bit code fills 2^(8 - b) entries: value 0 is code 000 and fills bytes 0..31, and
        // value 1 is 0010 and fills bytes 32..47.
        for (unsigned b = first; b < first + (1u << (8 - bits)); ++b) {
          upper[b] = static_cast<uint8_t>(value);
          length[b] = static_cast<uint8_t>(bits);
        }
      }
      code <<= 1;
    }
  }
};

// Built once, on first use.
const PositionTables& Tables() {
  static const PositionTables tables;
  return tables;
}

}  // namespace

// The value is masked to 0..63, so any int picks a table entry.
TLzhPositionCode LzhPositionCode(int upper) { return Tables().codes[static_cast<size_t>(upper & 63)]; }
int LzhPositionUpper(uint8_t byte) { return Tables().upper[byte]; }
int LzhPositionLength(uint8_t byte) { return Tables().length[byte]; }

uint8_t TLZH::NextSourceByte() {
  if (in_position_ == in_length_) {
    in_position_ = 0;
    in_length_ = 0;
    // After the first empty read the callback is not called again; each further byte is a zero
    // counted in dry_bytes_.
    if (dry_bytes_ == 0) read_(read_target_, in_.data(), kLzhBlockSize, in_length_);
    // Clamping keeps a callback's reported count within the block, and a negative count reads as
    // empty.
    in_length_ = std::clamp(in_length_, 0, kLzhBlockSize);
    if (in_length_ == 0) {
      ++dry_bytes_;
      return 0;
    }
  }
  return in_[static_cast<size_t>(in_position_++)];
}

void TLZH::Fill() {
  // Keeps at least 9 bits in the 16-bit buffer: with 3 held, the new byte shifts left by 5 to sit
  // right after them, giving 11.
  while (bit_count_ <= 8) {
    bit_buffer_ = static_cast<uint16_t>(bit_buffer_ | (NextSourceByte() << (8 - bit_count_)));
    bit_count_ = static_cast<uint8_t>(bit_count_ + 8);
  }
}

int TLZH::GetBit() {
  Fill();
  // Bits leave from the top of the buffer, most significant first.
  int bit = (bit_buffer_ >> 15) & 1;
  bit_buffer_ = static_cast<uint16_t>(bit_buffer_ << 1);
  --bit_count_;
  return bit;
}

int TLZH::GetByte() {
  Fill();
  int byte = bit_buffer_ >> 8;
  bit_buffer_ = static_cast<uint16_t>(bit_buffer_ << 8);
  bit_count_ = static_cast<uint8_t>(bit_count_ - 8);
  return byte;
}

int TLZH::DecodeChar() {
  // Starting at the root, each bit picks the first child or the one after it until a leaf marker
  // appears; the tree then adapts before the next symbol is read.
  int c = tree_.Son(kLzhRoot);
  while (c < kLzhTableSize) c = tree_.Son(c + GetBit());
  c -= kLzhTableSize;
  tree_.Update(c);
  return c;
}

int TLZH::DecodePosition() {
  int i = GetByte();
  int upper = LzhPositionUpper(static_cast<uint8_t>(i));
  // The first byte holds the L-bit code of the upper value and 8 - L lower bits; L - 2 more bits
  // complete the six. For L = 3 one bit is read, for L = 8 six.
  for (int extra = LzhPositionLength(static_cast<uint8_t>(i)) - 2; extra > 0; --extra)
    i = (i << 1) + GetBit();
  return (upper << 6) | (i & 0x3F);
}

bool TLZH::Decode(uint32_t size, TLzhWriteProc write, void* write_target, TLzhReadProc read,
                  void* read_target) {
  read_ = read;
  read_target_ = read_target;
  in_position_ = 0;
  in_length_ = 0;
  dry_bytes_ = 0;
  bit_buffer_ = 0;
  bit_count_ = 0;
  tree_.Start();
  // All state is reset so one object can decode again. The ring starts as spaces up to the start
  // position and zeros after it, the history that matches may refer to before any output exists.
  std::fill(ring_.begin(), ring_.begin() + kLzhStartPosition, static_cast<uint8_t>(' '));
  std::fill(ring_.begin() + kLzhStartPosition, ring_.end(), static_cast<uint8_t>(0));
  int r = kLzhStartPosition;
  uint32_t count = 0;
  int out_length = 0;
  auto flush = [&] {
    int moved = 0;
    if (out_length > 0) write(write_target, out_.data(), out_length, moved);
    out_length = 0;
  };
  auto put = [&](uint8_t byte) {
    ring_[static_cast<size_t>(r)] = byte;
    r = (r + 1) & (kLzhRingSize - 1);
    ++count;
    out_[static_cast<size_t>(out_length++)] = byte;
    if (out_length == kLzhBlockSize) flush();
  };
  while (count < size) {
    int c = DecodeChar();
    if (c < 256) {
      put(static_cast<uint8_t>(c));
      continue;
    }
    // The distance counts back from the write position, plus one; the masking needs a power-of-two
    // ring. Bytes are copied one by one, so a match that overlaps the write position repeats bytes
    // it has just written.
    int from = (r - DecodePosition() - 1) & (kLzhRingSize - 1);
    // Symbols from 256 up are lengths, so symbol 256 gives kLzhThreshold + 1.
    int length = c - 255 + kLzhThreshold;
    // A match may run past the announced size; the output stops there.
    for (int k = 0; k < length && count < size; ++k)
      put(ring_[static_cast<size_t>((from + k) & (kLzhRingSize - 1))]);
  }
  // Any partial block is written out first. With one dry byte (8 zero bits) and 9 bits still
  // unread, those zeros were never decoded and the result is true; with two dry bytes (16 bits) it
  // is false.
  flush();
  // The bits still in the buffer are the last ones read; when the zero bytes
  // given for a dry source are more than those, some of them were decoded.
  return dry_bytes_ * 8 <= bit_count_;
}

namespace {

struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t position;
};

bool DecodeInto(uint32_t size, const uint8_t* body, size_t body_size, std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(size);
  MemorySource source{body, body_size, 0};
  TLZH lzh;
  return lzh.Decode(
      size,
      [](void* target, const uint8_t* buffer, int count, int& moved) {
        auto* v = static_cast<std::vector<uint8_t>*>(target);
        v->insert(v->end(), buffer, buffer + count);
        moved = count;
      },
      &out,
      [](void* target, uint8_t* buffer, int count, int& moved) {
        auto* s = static_cast<MemorySource*>(target);
        // A negative request reads as zero, and the copy never passes the body's end, so an
        // exhausted body reports 0 bytes moved.
        size_t n = std::min(static_cast<size_t>(std::max(count, 0)), s->size - s->position);
        if (n > 0) std::memcpy(buffer, s->data + s->position, n);
        s->position += n;
        moved = static_cast<int>(n);
      },
      &source);
}

}  // namespace

// The decoded bytes are returned whatever Decode reports, including any decoded from the zero
// padding.
std::vector<uint8_t> LzhDecode(uint32_t size, const uint8_t* body, size_t body_size) {
  std::vector<uint8_t> out;
  DecodeInto(size, body, body_size, out);
  return out;
}

bool LzhDecodeWhole(uint32_t size, const uint8_t* body, size_t body_size, std::vector<uint8_t>& out) {
  out.clear();
  // A size larger than the body could expand to is refused before DecodeInto reserves that much
  // memory.
  if (size > LzhMostDecodedBytes(body_size)) return false;
  if (DecodeInto(size, body, body_size, out)) return true;
  // On overrun the partial output is discarded, so out is empty whenever this returns false.
  out.clear();
  return false;
}

}  // namespace skin
