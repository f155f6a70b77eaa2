#pragma once
// MP3 streams the tests encode for themselves with the linked encoder
// library, layer I and II streams built bit by bit, the wrappers around them
// (ID3 tags, a RIFF WAVE file), and the whole decode straight from the
// decoding library to compare with.
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace filestest {

struct Mp3Spec {
  int rate = 44100;
  int channels = 2;
  double seconds = 1.0;
  double left_hz = 1000.0;
  double right_hz = 1000.0;  // 0: the right channel is silent
  int kbps = 128;
  MPEG_mode mode = JOINT_STEREO;
  bool info_tag = true;  // the encoder's info frame, written over the first frame
  bool vbr = false;
  bool free_format = false;  // bit rate index 0 in every header
  bool crc = false;          // a CRC word after every header
};

// The encoded stream; with the info tag its frames decode to the input's
// length rounded up to whole frames (1 s at 44.1 kHz: 40 frames).
inline std::vector<uint8_t> EncodeMp3(const Mp3Spec& s) {
  lame_global_flags* gf = lame_init();
  lame_set_in_samplerate(gf, s.rate);
  lame_set_out_samplerate(gf, s.rate);
  lame_set_num_channels(gf, s.channels);
  lame_set_mode(gf, s.channels == 1 ? MONO : s.mode);
  lame_set_brate(gf, s.kbps);
  lame_set_bWriteVbrTag(gf, s.info_tag ? 1 : 0);
  if (s.vbr) {
    lame_set_VBR(gf, vbr_mtrh);
    lame_set_VBR_q(gf, 4);
  }
  lame_set_quality(gf, 7);
  lame_set_free_format(gf, s.free_format ? 1 : 0);
  lame_set_error_protection(gf, s.crc ? 1 : 0);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    return {};
  }
  const int n = static_cast<int>(s.rate * s.seconds);
  std::vector<int16_t> pcm;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / s.rate;
    pcm.push_back(static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * s.left_hz * t))));
    if (s.channels == 2)
      pcm.push_back(s.right_hz > 0
                        ? static_cast<int16_t>(std::lround(12000 * std::sin(2 * M_PI * s.right_hz * t)))
                        : int16_t{0});
  }
  std::vector<uint8_t> out(static_cast<size_t>(1.25 * n + 7200) + 16384);
  int written =
      s.channels == 2
          ? lame_encode_buffer_interleaved(gf, pcm.data(), n, out.data(), static_cast<int>(out.size()))
          : lame_encode_buffer(gf, pcm.data(), pcm.data(), n, out.data(), static_cast<int>(out.size()));
  written += lame_encode_flush(gf, out.data() + written, static_cast<int>(out.size()) - written);
  out.resize(static_cast<size_t>(written));
  if (s.info_tag) {
    uint8_t tag[4096];
    const size_t tag_size = lame_get_lametag_frame(gf, tag, sizeof tag);
    if (tag_size > 0 && tag_size <= out.size()) std::memcpy(out.data(), tag, tag_size);
  }
  lame_close(gf);
  return out;
}

inline void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void PutLe32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The stream inside a RIFF WAVE file with format tag 0x55, followed by a list
// chunk that must not reach the decoder.
inline std::vector<uint8_t> WrapInRiff(const std::vector<uint8_t>& mp3, int rate, int channels) {
  std::vector<uint8_t> fmt = {0x55, 0x00, static_cast<uint8_t>(channels), 0};
  PutLe32(fmt, static_cast<uint32_t>(rate));
  PutLe32(fmt, 16000);
  fmt.insert(fmt.end(), {1, 0, 0, 0, 12, 0, 1, 0, 2, 0, 0, 0, 0x20, 0x02, 1, 0, 0x71, 0x05});
  std::vector<uint8_t> list = {'L', 'I', 'S', 'T'};
  PutLe32(list, 24);
  for (int i = 0; i < 24; ++i) list.push_back(static_cast<uint8_t>(0xFF - (i & 1) * 0x0E));  // sync-like junk
  std::vector<uint8_t> body = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  PutLe32(body, static_cast<uint32_t>(fmt.size()));
  body.insert(body.end(), fmt.begin(), fmt.end());
  body.insert(body.end(), {'d', 'a', 't', 'a'});
  PutLe32(body, static_cast<uint32_t>(mp3.size()));
  body.insert(body.end(), mp3.begin(), mp3.end());
  if (mp3.size() & 1) body.push_back(0);
  body.insert(body.end(), list.begin(), list.end());
  std::vector<uint8_t> riff = {'R', 'I', 'F', 'F'};
  PutLe32(riff, static_cast<uint32_t>(body.size()));
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

struct Id3Fields {
  std::string title, artist, album, year, comment;
  int track = 0;  // -1: an older tag whose comment fills 30 bytes
  uint8_t genre = 255;
};

inline std::vector<uint8_t> Id3v1(const Id3Fields& f) {
  std::vector<uint8_t> t(128, 0);
  std::memcpy(t.data(), "TAG", 3);
  auto put = [&](int at, const std::string& s, size_t width) {
    std::memcpy(t.data() + at, s.data(), std::min(s.size(), width));
  };
  put(3, f.title, 30);
  put(33, f.artist, 30);
  put(63, f.album, 30);
  put(93, f.year, 4);
  put(97, f.comment, f.track < 0 ? 30 : 28);
  if (f.track >= 0) t[126] = static_cast<uint8_t>(f.track);
  t[127] = f.genre;
  return t;
}

// Writes bits, most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) out_.push_back(0);
      if ((value >> i) & 1) out_.back() |= static_cast<uint8_t>(0x80 >> used_);
      used_ = (used_ + 1) & 7;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  int used_ = 0;
};

struct Layer12Spec {
  int layer = 2;     // 1 or 2
  int rate = 24000;  // MPEG-2: 16000, 22050, 24000; MPEG-2.5: 8000, 11025, 12000
  int kbps = 32;     // layer I: 32..256, layer II: 8..160
  int frames = 100;
};

// A mono MPEG-2 or 2.5 layer I or II stream, built without an encoder: each
// frame codes twelve sample values in the lowest subband at a scale that
// changes from frame to frame, so where a frame sits shows in what it
// decodes to; the other subbands get no bits. No padding: every frame has
// the same size.
inline std::vector<uint8_t> MakeLayer12(const Layer12Spec& s) {
  const bool v25 = s.rate < 16000;
  const int base = s.rate * (v25 ? 4 : 2);
  const int rate_index = base == 44100 ? 0 : base == 48000 ? 1 : 2;
  static const int kRatesI[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
  static const int kRatesII[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  const int* table = s.layer == 1 ? kRatesI : kRatesII;
  uint32_t bit_index = 0;
  for (uint32_t i = 1; i < 15; ++i)
    if (table[i] == s.kbps) bit_index = i;
  const int length = s.layer == 1 ? 12 * s.kbps * 1000 / s.rate * 4 : 144 * s.kbps * 1000 / s.rate;
  std::vector<uint8_t> out;
  for (int f = 0; f < s.frames; ++f) {
    const size_t start = out.size();
    BitWriter w(out);
    w.Put(0x7FF, 11);
    w.Put(v25 ? 0 : 2, 2);
    w.Put(s.layer == 1 ? 3 : 2, 2);
    w.Put(1, 1);  // no CRC
    w.Put(bit_index, 4);
    w.Put(static_cast<uint32_t>(rate_index), 2);
    w.Put(0, 2);  // padding, private
    w.Put(3, 2);  // mono
    w.Put(0, 4);  // mode extension, copyright, original
    w.Put(0, 2);  // emphasis
    const auto scale = static_cast<uint32_t>(4 + (f * 7) % 24);
    if (s.layer == 1) {
      w.Put(2, 4);  // subband 0: 3-bit samples
      for (int sb = 1; sb < 32; ++sb) w.Put(0, 4);
      w.Put(scale, 6);
      for (int i = 0; i < 12; ++i) w.Put(static_cast<uint32_t>((f + i) % 7), 3);
    } else {
      // The lower rates' table: 30 subbands with 4, 3, then 2 bits of allocation.
      w.Put(1, 4);  // subband 0: three levels, three samples grouped in 5 bits
      for (int sb = 1; sb < 30; ++sb) w.Put(0, sb < 4 ? 4 : sb < 11 ? 3 : 2);
      w.Put(2, 2);  // one scale factor for all three parts
      w.Put(scale, 6);
      for (int g = 0; g < 12; ++g) w.Put(static_cast<uint32_t>((f + g * 5) % 27), 5);
    }
    out.resize(start + static_cast<size_t>(length), 0);
  }
  return out;
}

// The whole file decoded straight by the library, frame after frame from the
// start, as 16-bit samples at the first frame's rate (later frames at other
// rates resampled to it) and with its channel count; gapless decoding off.
// `flags` are further library flags (MPG123_NO_READAHEAD for a stream of
// whole frames).
inline std::vector<int16_t> LibraryDecode(const std::string& path, long flags = 0) {
  std::vector<int16_t> out;
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh) return out;
  mpg123_param(mh, MPG123_FLAGS, MPG123_QUIET | flags, 0);
  mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_open(mh, path.c_str()) == MPG123_OK &&
      mpg123_getformat(mh, &rate, &channels, &encoding) == MPG123_OK) {
    mpg123_close(mh);
    mpg123_param(mh, MPG123_FORCE_RATE, rate, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
      off_t num = 0;
      unsigned char* audio = nullptr;
      size_t bytes = 0;
      int rc = MPG123_OK;
      while ((rc = mpg123_decode_frame(mh, &num, &audio, &bytes)) == MPG123_OK || rc == MPG123_NEW_FORMAT) {
        const auto* p = reinterpret_cast<const int16_t*>(audio);
        out.insert(out.end(), p, p + bytes / 2);
      }
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return out;
}

}  // namespace filestest
