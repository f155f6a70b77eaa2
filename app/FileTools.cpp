/*
 * Holds the file work behind the tool windows: output names and size texts, progress percentages,
 * the two passes of normalising (finding the peak, then writing scaled samples), and splitting or
 * swapping the channels of 16-bit stereo waves. Every data pass goes through ReadBlocks, which
 * reads whole frames from the start of the source and hands each block to a callback that changes
 * it and appends it to the output. Each output wave is covered by a DiscardUnfinished declared
 * before its CreateFile, so a return or an exception before Complete discards what was written.
 * FindWavePeak feeds NormalizeGain, whose gain WriteScaledWave then applies.
 */
#include "app/FileTools.h"

#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "engine/MMPCMSup.h"
#include "engine/MMUtils.h"
#include "files/MMFileGuard.h"
#include "files/MMWave.h"
#include "platform/kernel/Files.h"
#include "platform/vcl/SysUtils.h"

namespace app {

const char* const kNotValidInputText = "This is not a valid input file!";
const char* const kSameFileText = "The output file would replace the input file; choose another name!";
const char* const kNormalizeBitsText = "Only wave files with 8 or 16 bits per sample can be normalized!";

namespace {

// Block sizes in bytes. ReadBlocks rounds them down to whole frames.
constexpr int32_t kNormalizeBlock = 4096;
constexpr int32_t kChannelBlock = 16384;
// Indexed by the bit-rate box entry: index 0 is 320 and index 13 is 32.
constexpr int32_t kBitrates[] = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};

bool Exists(const std::string& name) {
  std::error_code ec;
  // Any filesystem error makes the answer false rather than throwing.
  return std::filesystem::exists(plat::ResolvePath(name), ec);
}

// Reads the play data of `source` from its start in blocks of at most
// `block` whole frames; `each` gets every block. False when a read failed
// before the end.
template <class Each>
bool ReadBlocks(files::TMMWave& source, int32_t block, const TToolProgress& progress, Each each) {
  const plat::WAVEFORMATEX* f = source.GetPWaveFormat();
  if (!f) return false;
  // A zero nBlockAlign is treated as 1, so the division below cannot fail.
  const int32_t align = std::max<int32_t>(f->nBlockAlign, 1);
  // Rounds down to whole frames but keeps at least one. For example, block 4096 with align 6 gives
  // 682 * 6 = 4092, and block 4 with align 6 gives 6.
  const int32_t size = std::max(block / align * align, align);
  if (!source.Opened()) source.OpenFile();
  source.SetPosition(0);
  // Stops at the play length in bytes, not at the end of the file.
  const int64_t total = source.SamplesToBytes(source.LengthSamples());
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  int64_t done = 0;
  while (done < total) {
    const int32_t want = static_cast<int32_t>(std::min<int64_t>(size, total - done));
    const int32_t n = source.ReadData(buffer.data(), want);
    // A short read of zero or an error ends the pass as failed. The blocks already handed on stay
    // handled.
    if (n <= 0) return false;
    done += n;
    if (!each(buffer.data(), n)) return false;
    // Reported after each block, so the last call shows 100 once done reaches total.
    if (progress) progress(ProgressPercent(done, total));
  }
  return true;
}

// A tool's output that is still being written when the tool ends, however
// it ends, is let go of: its temporary goes and the target keeps what it was.
struct DiscardUnfinished {
  files::TMMWave* waves[2];
  // Runs at every exit from the scope, exceptions included. It only touches a wave that still
  // reports Writing(), so a null slot or a wave that has already been completed is left alone.
  ~DiscardUnfinished() {
    for (files::TMMWave* w : waves)
      if (w && w->Writing()) w->DiscardFile();
  }
};

bool Append(files::TMMWave& wave, const uint8_t* data, int32_t bytes) {
  // Writing zero bytes counts as success without calling WriteData. Any short write fails.
  return bytes == 0 || wave.WriteData(data, bytes) == bytes;
}

// Completes a written file under its target's name; false when that failed
// (the wave has then removed what it wrote).
bool Complete(files::TMMWave& wave) {
  try {
    // CloseFile reports failure by throwing EMMWaveError. This turns it into false, so the callers
    // can combine it with &&.
    wave.CloseFile();
  } catch (const files::EMMWaveError&) {
    return false;
  }
  return true;
}

// Removes what writers of this process left under temporary names made for
// `name`: a writer that failed to finish may keep its data there.
void RemoveTemporariesFor(const std::string& name) {
  const std::filesystem::path path = plat::ResolvePath(name);
  // Matches names of the form "." + file name + "." + this process id + "." … ".tmp". For example,
  // "out.wav" in process 42 gives the prefix ".out.wav.42.", so other processes' temporaries are
  // left alone.
  const std::string prefix = "." + path.filename().string() + "." + std::to_string(::getpid()) + ".";
  std::error_code ec;
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  std::vector<std::filesystem::path> found;
  // With an error the iterator is the end iterator, and nothing is removed.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(prefix) && file.ends_with(".tmp")) found.push_back(entry.path());
  }
  // Matches are collected first and removed afterwards, so the directory is not changed while it
  // is being iterated. Removal errors are ignored.
  for (const auto& file : found) std::filesystem::remove(file, ec);
}

}  // namespace

std::string MakeMp3FileName(const std::string& file_name) {
  std::string name = vcl::ExtractFileName(file_name);
  // Names shorter than three characters lose all of them; for example, "ab" becomes "Mp3".
  name.erase(name.size() - std::min<size_t>(3, name.size()));
  return name + "Mp3";
}

std::string FileSizeKbText(const std::string& file_name) {
  // A negative size, such as an error result, is shown as 0. 2047 bytes shows as "   1 kb",
  // because the division truncates.
  const int64_t size = std::max<int64_t>(engine::GetFileSizeByName(file_name), 0);
  return "   " + std::to_string(size / 1024) + " kb";
}

std::string DataSizeText(const std::string& name, int64_t bytes) {
  return name + "  " + std::to_string(std::max<int64_t>(bytes, 0) / 1024) + " kb";
}

std::string ChannelFileName(const std::string& source, const std::string& suffix) {
  const size_t folder_end = source.find_last_of("/\\");
  const size_t dot = source.rfind('.');
  // A dot before the last separator belongs to a folder, so "/r.d/take" with "_L" gives
  // "/r.d/take_L".
  if (dot == std::string::npos || (folder_end != std::string::npos && dot < folder_end))
    return source + suffix;
  return source.substr(0, dot) + suffix + source.substr(dot);
}

int32_t EncoderBitrate(int index, int32_t current) {
  // Any index outside the table, such as -1 for no selection, keeps the current rate.
  if (index < 0 || index >= static_cast<int>(std::size(kBitrates))) return current;
  return kBitrates[index];
}

int32_t ProgressPercent(int64_t done, int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  // The long double keeps done * 100 from overflowing int64. nearbyintl follows the current
  // rounding mode; for example, 1 of 3 gives 33.33, which rounds to 33.
  const long double percent = std::nearbyintl(static_cast<long double>(done) * 100 / total);
  // A done past total clamps to 100.
  return static_cast<int32_t>(std::clamp<long double>(percent, 0, 100));
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::filesystem::path pa = plat::ResolvePath(a), pb = plat::ResolvePath(b);
  std::error_code ec;
  if (std::filesystem::exists(pa, ec) && std::filesystem::exists(pb, ec))
    return std::filesystem::equivalent(pa, pb, ec);
  return std::filesystem::weakly_canonical(pa, ec) == std::filesystem::weakly_canonical(pb, ec);
}

// ---- outputs ----

void TToolOutput::Begin(const std::string& target) {
  // A temporary left over from an earlier target is removed first, so one object never holds two.
  Discard();
  target_ = target;
  temporary_ = files::TemporaryFileName(target);
}

bool TToolOutput::Commit() {
  if (temporary_.empty()) return false;
  // A missing temporary or a failed rename removes the temporary, and the target keeps its old
  // content.
  if (!Exists(temporary_) || !files::ReplaceFileWith(temporary_, target_)) {
    Discard();
    return false;
  }
  // Clearing the name makes the destructor's Discard a no-op for the file that now carries the
  // target's name.
  temporary_.clear();
  return true;
}

void TToolOutput::Discard() {
  if (temporary_.empty()) return;
  std::error_code ec;
  std::filesystem::remove(plat::ResolvePath(temporary_), ec);
  // Also sweeps this process's leftovers whose names were derived from the temporary's name.
  RemoveTemporariesFor(temporary_);
  temporary_.clear();
}

// ---- normalising ----

bool IsPcmFormat(const plat::WAVEFORMATEX* f) {
  if (!f) return false;
  if (f->wFormatTag == plat::WAVE_FORMAT_PCM) return true;
  // The extensible format names its coding by a sub-format after the
  // 18-byte record: valid bits (2), channel mask (4), then the sub-format's
  // 16 bytes, whose first two are the format tag it stands for.
  constexpr uint16_t kExtensible = 0xFFFE;
  constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // The 22 extra bytes cover the valid bits, the channel mask and the sub-format. Fewer bytes
  // cannot hold a sub-format, so the format is not treated as PCM.
  if (f->wFormatTag != kExtensible || f->cbSize < 22) return false;
  const auto* extra = reinterpret_cast<const uint8_t*>(f) + 18;
  return std::equal(std::begin(kPcmSubFormat), std::end(kPcmSubFormat), extra + 6);
}

TNormalizeCheck CheckNormalizable(const files::TMMWave& wave) {
  const plat::WAVEFORMATEX* f = wave.GetPWaveFormat();
  if (!IsPcmFormat(f)) return TNormalizeCheck::NotPcm;
  // Any other bit depth of PCM is reported separately, so the window can show kNormalizeBitsText.
  return f->wBitsPerSample == 8 || f->wBitsPerSample == 16 ? TNormalizeCheck::Pcm
                                                           : TNormalizeCheck::OtherBits;
}

TWavePeak FindWavePeak(files::TMMWave& source, const TToolProgress& progress) {
  const plat::WAVEFORMATEX* f = source.GetPWaveFormat();
  TWavePeak result;
  if (!f) return result;
  const bool eight = f->wBitsPerSample == 8;
  // 8-bit samples are unsigned with silence at 128; 16-bit samples are signed with silence at 0.
  const int32_t silence = eight ? 128 : 0;
  // Starting at silence leaves magnitude 0 when there is no data, which NormalizeGain treats as
  // silent.
  result.peak = silence;
  result.limit = eight ? 127 : 32767;
  // The result of the read is not checked, so a failed read keeps the peak of the blocks read
  // before it.
  ReadBlocks(source, kNormalizeBlock, progress, [&](const uint8_t* data, int32_t bytes) {
    int16_t left = 0, right = 0;
    engine::FindPeakSamples(f, data, bytes, left, right);
    for (const int32_t v : {int32_t{left}, int32_t{right}})
      if (std::abs(v - silence) > std::abs(result.peak - silence)) result.peak = v;
    return true;
  });
  // For an 8-bit peak of 20 this gives magnitude 108 and later a gain of 127 / 108 ≈ 1.1759.
  result.magnitude = std::abs(result.peak - silence);
  return result;
}

std::optional<long double> NormalizeGain(const TWavePeak& peak) {
  // A silent file has no gain that could bring it to full scale.
  if (peak.magnitude <= 0 || peak.limit <= peak.magnitude) return std::nullopt;
  return static_cast<long double>(peak.limit) / peak.magnitude;
}

std::string GainText(long double gain) {
  char text[64];
  // The width is 7 with 4 decimals, so 1.1759 becomes " 1.1759". The value is the ratio from
  // NormalizeGain.
  std::snprintf(text, sizeof text, "%7.4f", static_cast<double>(gain));
  return std::string(text) + " db";
}

int32_t ScaleSample16(int32_t sample, long double gain) {
  // The rounding uses the current mode, which WriteScaledWave sets to nearest. For example, 3 *
  // 1.5 = 4.5 rounds to 4, and -20000 * 2 clamps to -32768.
  const long double v = std::nearbyintl(sample * gain);
  return static_cast<int32_t>(std::clamp<long double>(v, -32768, 32767));
}

int32_t ScaleSample8(int32_t sample, long double gain) {
  // Scales the distance from 128, then shifts it back. For example, (200 - 128) * 1.5 = 108 gives
  // 236, and (0 - 128) * 1.5 clamps to 0.
  const long double v = std::nearbyintl((sample - 128) * gain) + 128;
  return static_cast<int32_t>(std::clamp<long double>(v, 0, 255));
}

bool WriteScaledWave(files::TMMWave& source, files::TMMWave& destination, const std::string& target,
                     long double gain, const TToolProgress& progress) {
  const plat::WAVEFORMATEX* f = source.GetPWaveFormat();
  if (!f || CheckNormalizable(source) != TNormalizeCheck::Pcm) return false;
  // The caller's rounding mode is saved so it can be restored once the pass is done.
  const int fe_round = std::fegetround();
  std::fesetround(FE_TONEAREST);
  // The guard is declared before CreateFile, so a throw from it or from the pass discards the
  // unfinished output.
  DiscardUnfinished unfinished{{&destination, nullptr}};
  destination.CreateFile(target, f);
  const bool eight = f->wBitsPerSample == 8;
  const bool read = ReadBlocks(source, kNormalizeBlock, progress, [&](uint8_t* data, int32_t bytes) {
    if (eight) {
      for (int32_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(ScaleSample8(data[i], gain));
    } else {
      // 16-bit samples are read and written little-endian. An odd last byte is passed on
      // unchanged.
      for (int32_t i = 0; i + 1 < bytes; i += 2) {
        const auto s = static_cast<int16_t>(data[i] | (data[i + 1] << 8));
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(ScaleSample16(s, gain)));
        data[i] = static_cast<uint8_t>(v & 0xFF);
        data[i + 1] = static_cast<uint8_t>(v >> 8);
      }
    }
    return Append(destination, data, bytes);
  });
  std::fesetround(fe_round);
  // Complete is reached only when the whole read succeeded. Otherwise the guard discards the
  // output.
  return read && Complete(destination);
}

// ---- channels ----

bool IsStereo16(const files::TMMWave& wave) {
  const plat::WAVEFORMATEX* f = wave.GetPWaveFormat();
  // Only the plain PCM tag counts here, unlike IsPcmFormat.
  return f && f->wFormatTag == plat::WAVE_FORMAT_PCM && f->wBitsPerSample == 16 && f->nChannels == 2;
}

TChannelFiles SplitWave(files::TMMWave& source, files::TMMWave& left, files::TMMWave& right,
                        const TConfirmReplace& confirm) {
  TChannelFiles result;
  if (!IsStereo16(source)) return result;
  // The names are filled in before the checks, so the caller can show them even when the split is
  // refused.
  result.left = ChannelFileName(source.FileName(), "_L");
  result.right = ChannelFileName(source.FileName(), "_R");
  for (const std::string& name : {result.left, result.right})
    if (Exists(name) && !(confirm && confirm(name))) return result;
  const plat::WAVEFORMATEX* f = source.GetPWaveFormat();
  plat::WAVEFORMATEX mono{};
  // Each output is mono with the source's bits and rate.
  engine::BuildPCMFormat(mono, f->wBitsPerSample, 1, static_cast<int32_t>(f->nSamplesPerSec));
  result.attempted = true;
  DiscardUnfinished unfinished{{&left, &right}};
  left.CreateFile(result.left, &mono);
  right.CreateFile(result.right, &mono);
  // Each buffer holds half a block. A block of at most 16384 bytes is at most 4096 frames, which
  // is 8192 bytes per channel.
  std::vector<uint8_t> l(kChannelBlock / 2), r(kChannelBlock / 2);
  const bool read = ReadBlocks(source, kChannelBlock, nullptr, [&](const uint8_t* data, int32_t bytes) {
    const int32_t frames = bytes / 4;
    for (int32_t i = 0; i < frames; ++i) {
      // Each frame holds the left value in bytes 0..1 and the right value in bytes 2..3. They are
      // copied as raw bytes without decoding.
      std::copy_n(data + 4 * i, 2, l.data() + 2 * i);
      std::copy_n(data + 4 * i + 2, 2, r.data() + 2 * i);
    }
    result.bytes += 2 * frames;
    return Append(left, l.data(), 2 * frames) && Append(right, r.data(), 2 * frames);
  });
  const bool left_done = read && Complete(left);
  // The right file is completed only after the left one. If the left fails, the guard discards the
  // right.
  result.written = left_done && Complete(right);
  return result;
}

TChannelFiles SwapWave(files::TMMWave& source, files::TMMWave& destination, const TConfirmReplace& confirm) {
  TChannelFiles result;
  // Only whole 16-bit stereo frames can be swapped; anything else would be scrambled.
  if (!IsStereo16(source)) return result;
  result.left = ChannelFileName(source.FileName(), "_Swap");
  if (Exists(result.left) && !(confirm && confirm(result.left))) return result;
  result.attempted = true;
  DiscardUnfinished unfinished{{&destination, nullptr}};
  destination.CreateFile(result.left, source.GetPWaveFormat());
  // The block is changed in place. Only whole 4-byte frames are appended, and any trailing bytes
  // are dropped.
  const bool read = ReadBlocks(source, kChannelBlock, nullptr, [&](uint8_t* data, int32_t bytes) {
    const int32_t frames = bytes / 4;
    for (int32_t i = 0; i < frames; ++i) {
      // The two values are read little-endian, passed to engine::SwapWord, and stored back in the
      // same byte order.
      plat::WORD a = static_cast<plat::WORD>(data[4 * i] | (data[4 * i + 1] << 8));
      plat::WORD b = static_cast<plat::WORD>(data[4 * i + 2] | (data[4 * i + 3] << 8));
      engine::SwapWord(a, b);
      data[4 * i] = static_cast<uint8_t>(a & 0xFF);
      data[4 * i + 1] = static_cast<uint8_t>(a >> 8);
      data[4 * i + 2] = static_cast<uint8_t>(b & 0xFF);
      data[4 * i + 3] = static_cast<uint8_t>(b >> 8);
    }
    // Counts the bytes actually appended, so it equals the output's data size.
    result.bytes += 4 * frames;
    return Append(destination, data, 4 * frames);
  });
  result.written = read && Complete(destination);
  return result;
}

}  // namespace app
