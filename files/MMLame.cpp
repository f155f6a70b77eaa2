/*
 * Runs the encoder module as a sink in a DSP chain. Opened loads and checks the module, checks the
 * 16-bit PCM input, the output rate and any constant bit rate, creates the output under a
 * temporary name and opens a stream. BufferReady cuts the pushed PCM into chunks of the size the
 * module asked for, carrying a partial chunk across buffers in input_. Each encoded block is
 * written to the file and passed downstream. Stopped encodes the whole sample frames still held
 * and flushes the stream. Closed finishes the file, writes the info tag, then renames the
 * temporary over the target or reports where the data was kept.
 */
#include "files/MMLame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/MMObj.h"
#include "engine/MMUtils.h"
#include "files/MMFileGuard.h"
#include "files/ModuleLoader.h"
#include "platform/kernel/Files.h"
#include "platform/vcl/TypInfo.h"

namespace files {

using plat::WAVEFORMATEX;
using vcl::Exception;

namespace {

// Message number passed to engine::LoadLibraryMessage when FileName or FileType is changed while
// the encoder is open.
constexpr uint16_t kChangeWhileOpenMessage = 60;
// A write needs its bytes and this much more free on the disk.
constexpr int64_t kDiskReserve = 10240;

// The record's preset numbers, in the order of TMMPreset.
constexpr int32_t kPresetNumbers[] = {-1, 0,  1,    2,    3,    4,    5,    6,    7,    8,    9,    10,
                                      11, 12, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};
// BuildConfig indexes this table by preset_, so it needs exactly one entry for each TMMPreset
// value up to prStudio; adding a preset without a number fails to compile here.
static_assert(std::size(kPresetNumbers) == prStudio + 1);

// The rates an MPEG layer 3 stream can have.
constexpr uint32_t kMpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Booleans in the stream configuration are written as -1 for true and 0 for false.
int32_t Flag(bool value) { return value ? -1 : 0; }

// The constant bit rates of layer 3 at a sample rate: MPEG-1 from 32 kHz,
// MPEG-2 from 16 kHz, MPEG-2.5 below.
std::vector<int32_t> Bitrates(uint32_t rate) {
  // For example, 44100 Hz takes this first list, 22050 Hz the second and 11025 Hz the third.
  if (rate >= 32000) return {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  if (rate >= 16000) return {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  return {8, 16, 24, 32, 40, 48, 56, 64};
}

// Only an exact match fits: at 22050 Hz, 128 fits but 192 does not, because the second list ends
// at 160.
bool BitrateFits(uint32_t rate, int32_t bitrate) {
  const std::vector<int32_t> rates = Bitrates(rate);
  return std::find(rates.begin(), rates.end(), bitrate) != rates.end();
}

// Range text for the error message, such as "8 to 160" at 22050 Hz; front() and back() rely on
// Bitrates never returning an empty list.
std::string BitratesText(uint32_t rate) {
  const std::vector<int32_t> rates = Bitrates(rate);
  return std::to_string(rates.front()) + " to " + std::to_string(rates.back());
}

}  // namespace

// The defaults given here repeat the member initialisers in the header, so the two must change
// together. Each enum's name list follows its declaration order.
VCL_IMPLEMENT_CLASS(
    TMMMP3Encoder, engine::DSPInputProp(), engine::DSPOnBufferReadyProp(),
    vcl::published::EnumProp("MpegVersion", &TMMMP3Encoder::MpegVersion, &TMMMP3Encoder::SetMpegVersion,
                             {"v1", "v2", "v25"})
        .Default(TMMMpegVersion::v1),
    vcl::published::EnumProp("ChannelMode", &TMMMP3Encoder::ChannelMode, &TMMMP3Encoder::SetChannelMode,
                             {"cmAuto", "cmStereo", "cmJointStereo", "cmDualChannel", "cmMono"})
        .Default(cmAuto),
    vcl::published::IntProp("Bitrate", &TMMMP3Encoder::Bitrate, &TMMMP3Encoder::SetBitrate).Default(160),
    vcl::published::IntProp("BitrateMax", &TMMMP3Encoder::BitrateMax, &TMMMP3Encoder::SetBitrateMax)
        .Default(320),
    vcl::published::IntProp("SampleRate", &TMMMP3Encoder::SampleRate, &TMMMP3Encoder::SetSampleRate)
        .Default(0),
    vcl::published::IntProp("Quality", &TMMMP3Encoder::Quality, &TMMMP3Encoder::SetQuality).Default(2),
    vcl::published::BoolProp("Copyright", &TMMMP3Encoder::Copyright, &TMMMP3Encoder::SetCopyright)
        .Default(false),
    vcl::published::BoolProp("Privat", &TMMMP3Encoder::Privat, &TMMMP3Encoder::SetPrivat).Default(false),
    vcl::published::BoolProp("CRC", &TMMMP3Encoder::CRC, &TMMMP3Encoder::SetCRC).Default(false),
    vcl::published::BoolProp("Original", &TMMMP3Encoder::Original, &TMMMP3Encoder::SetOriginal)
        .Default(false),
    vcl::published::EnumProp("Preset", &TMMMP3Encoder::Preset, &TMMMP3Encoder::SetPreset,
                             {"prNoPreset",
                              "prNormalQuality",
                              "prLowQuality",
                              "prHighQuality",
                              "prVoiceQuality",
                              "prR3Mix",
                              "prVeryHighQuality",
                              "prStandard",
                              "prFastStandard",
                              "prExtreme",
                              "prFastExtreme",
                              "prInsane",
                              "prABR",
                              "prCBR",
                              "prPhone",
                              "prSW",
                              "prAM",
                              "prFM",
                              "prVoice",
                              "prRadio",
                              "prTape",
                              "prHifi",
                              "prCD",
                              "prStudio"})
        .Default(prNoPreset),
    vcl::published::BoolProp("VBREnabled", &TMMMP3Encoder::VBREnabled, &TMMMP3Encoder::SetVBREnabled)
        .Default(false),
    vcl::published::BoolProp("WriteVBRHeader", &TMMMP3Encoder::WriteVBRHeader,
                             &TMMMP3Encoder::SetWriteVBRHeader)
        .Default(true),
    vcl::published::IntProp("VBRQuality", &TMMMP3Encoder::VBRQuality, &TMMMP3Encoder::SetVBRQuality)
        .Default(5),
    vcl::published::EnumProp("VBRMethod", &TMMMP3Encoder::VBRMethod, &TMMMP3Encoder::SetVBRMethod,
                             {"vbrNone", "vbrDefault", "vbrOld", "vbrNew", "vbrMTRH", "vbrABR"})
        .Default(vbrDefault),
    vcl::published::BoolProp("StrictISO", &TMMMP3Encoder::StrictISO, &TMMMP3Encoder::SetStrictISO)
        .Default(false),
    vcl::published::BoolProp("NoBitRes", &TMMMP3Encoder::NoBitRes, &TMMMP3Encoder::SetNoBitRes)
        .Default(false),
    vcl::published::StrProp("FileName", &TMMMP3Encoder::FileName, &TMMMP3Encoder::SetFileName),
    vcl::published::EnumProp("FileType", &TMMMP3Encoder::FileType, &TMMMP3Encoder::SetFileType,
                             {"ftWAV", "ftRAW"})
        .Default(ftRAW))

TMMMP3Encoder::TMMMP3Encoder(vcl::TComponent* owner)
    : engine::TMMDSPComponent(owner), wave_(std::make_unique<TMMWave>()) {}

TMMMP3Encoder::~TMMMP3Encoder() {
  // A file that cannot be completed here keeps its temporary name; nobody is
  // left to tell.
  try {
    Closed();
  } catch (const std::exception&) {
  }
}

// Setting the same name is a no-op, so reassigning the current value while open does not raise. A
// different name while open raises, because Opened has already fixed the output file and its
// temporary name.
void TMMMP3Encoder::SetFileName(const std::string& value) {
  if (value == file_name_) return;
  if (encoder_open_) throw Exception(engine::LoadLibraryMessage(kChangeWhileOpenMessage));
  file_name_ = value;
}

// Same rule as SetFileName: the file type cannot change once Opened has created the output.
void TMMMP3Encoder::SetFileType(TMMFileType value) {
  if (value == file_type_) return;
  if (encoder_open_) throw Exception(engine::LoadLibraryMessage(kChangeWhileOpenMessage));
  file_type_ = value;
}

// Fills the module's configuration from the properties; the input contributes only its rate and
// its channel count.
TBEConfig TMMMP3Encoder::BuildConfig(const WAVEFORMATEX& input) const {
  TBEConfig c{};
  c.dwConfig = BE_CONFIG_LAME;
  c.dwStructVersion = BE_CONFIG_VERSION;
  c.dwStructSize = BE_CONFIG_SIZE;
  c.dwSampleRate = input.nSamplesPerSec;
  c.dwReSampleRate = sample_rate_;
  // A mono input is always encoded as mono, whatever ChannelMode says.
  if (input.nChannels == 1) {
    c.nMode = BE_MP3_MODE_MONO;
  } else {
    static constexpr int32_t kModes[] = {0, BE_MP3_MODE_STEREO, BE_MP3_MODE_JSTEREO, BE_MP3_MODE_DUALCHANNEL,
                                         BE_MP3_MODE_STEREO};
    // With cmAuto, 128 kbit/s and below chooses joint stereo and higher rates plain stereo, so the
    // default 160 gives stereo. Any other mode indexes kModes by its enum value, so cmStereo (1)
    // gives stereo.
    c.nMode = channel_mode_ == cmAuto ? (bitrate_ <= 128 ? BE_MP3_MODE_JSTEREO : BE_MP3_MODE_STEREO)
                                      : kModes[channel_mode_];
  }
  c.dwBitrate = static_cast<uint32_t>(bitrate_);
  c.dwMaxBitrate = static_cast<uint32_t>(bitrate_max_);
  c.nPreset = kPresetNumbers[preset_];
  // v1, v2 and v25 map to 1, 0 and 2 respectively.
  static constexpr uint32_t kVersions[] = {1, 0, 2};
  c.dwMpegVersion = kVersions[static_cast<int>(mpeg_version_)];
  c.bPrivate = Flag(privat_);
  c.bCRC = Flag(crc_);
  c.bCopyright = Flag(copyright_);
  c.bOriginal = Flag(original_);
  c.bWriteVBRHeader = Flag(write_vbr_header_);
  c.bEnableVBR = Flag(vbr_enabled_);
  c.nVBRQuality = vbr_quality_;
  // The average bit rate is passed only for the ABR preset or the ABR method; otherwise it is 0.
  c.dwVbrAbr_bps = preset_ == prABR || vbr_method_ == vbrABR ? static_cast<uint32_t>(bitrate_) : 0;
  // Each method is passed as one below its enum value: vbrNone becomes -1, vbrDefault 0, vbrABR 4.
  c.nVbrMethod = static_cast<int32_t>(vbr_method_) - 1;
  c.bNoRes = Flag(no_bit_res_);
  c.bStrictIso = Flag(strict_iso_);
  c.nQuality = static_cast<uint16_t>(quality_);
  return c;
}

// Describes the stream for the RIFF header; only CreateOutput uses it, and only for ftWAV.
plat::MPEGLAYER3WAVEFORMAT TMMMP3Encoder::BuildWaveFormat(const WAVEFORMATEX& input) const {
  plat::MPEGLAYER3WAVEFORMAT f{};
  // The rate the stream is written at, which is the input's unless asked otherwise.
  const uint32_t rate = sample_rate_ ? sample_rate_ : input.nSamplesPerSec;
  f.wfx.wFormatTag = plat::WAVE_FORMAT_MPEGLAYER3;
  f.wfx.nChannels = input.nChannels;
  f.wfx.nSamplesPerSec = rate;
  // Bytes per second from kbit/s: 160 gives 160 * 1000 / 8 = 20000.
  f.wfx.nAvgBytesPerSec = static_cast<uint32_t>(bitrate_) * 1000 / 8;
  f.wfx.nBlockAlign = 1;
  f.wfx.wBitsPerSample = 0;
  f.wfx.cbSize = plat::MPEGLAYER3_WFX_EXTRA_BYTES;
  f.wID = plat::MPEGLAYER3_ID_MPEG;
  f.fdwFlags = vbr_enabled_ ? plat::MPEGLAYER3_FLAG_PADDING_ISO : plat::MPEGLAYER3_FLAG_PADDING_OFF;
  const uint64_t samples_per_frame = rate >= 32000 ? 1152 : 576;
  // Bytes per frame: at 44100 Hz and 160 kbit/s, 1152 * 20000 / 44100 = 522 after truncation. A
  // rate of 0 gives 0 instead of dividing by zero.
  f.nBlockSize = rate ? static_cast<uint16_t>(samples_per_frame * f.wfx.nAvgBytesPerSec / rate) : 0;
  f.nFramesPerBlock = 1;
  f.nCodecDelay = 0;
  return f;
}

// The base Opened runs first. A second call, a missing format or a missing input returns quietly,
// so a running stream is left alone.
void TMMMP3Encoder::Opened() {
  engine::TMMDSPComponent::Opened();
  const WAVEFORMATEX* format = GetFormat();
  if (encoder_open_ || !format || !Input()) return;
  TModuleLoader& loader = LameEncoderLoader();
  // Each load failure is raised with its own message; only a loaded module goes on.
  switch (loader.Load()) {
    case TModuleLoader::TLoadResult::notFound:
      throw Exception("Unable to load Lame Encoder DLL (Lame_Enc.dll): " + loader.ModulePath() +
                      " is missing");
    case TModuleLoader::TLoadResult::refused:
      // Calling an entry the module lacks would crash the pushing thread.
      throw Exception("Unable to load Lame Encoder DLL (Lame_Enc.dll): it has no entry " +
                      loader.MissingEntry());
    case TModuleLoader::TLoadResult::loaded:
      break;
  }
  // Only 16-bit PCM with one or two channels is accepted; the two-byte sample arithmetic in
  // chunk_bytes_, block_align_ and Stopped depends on it.
  if (format->wFormatTag != plat::WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels < 1 ||
      format->nChannels > 2)
    throw Exception("Unsupported Input Format");
  // The rate checked is the output rate, so SampleRate can make an otherwise unusable input
  // acceptable, or the reverse.
  const uint32_t rate = sample_rate_ ? sample_rate_ : format->nSamplesPerSec;
  if (std::find(std::begin(kMpegRates), std::end(kMpegRates), rate) == std::end(kMpegRates))
    throw Exception("Unsupported Input Format: MP3 cannot keep a sample rate of " + std::to_string(rate) +
                    " Hz");

  // A constant bit rate the stream's MPEG version does not have would be
  // replaced by the nearest one without a word: it is refused, saying so.
  if (!vbr_enabled_ && preset_ == prNoPreset && !BitrateFits(rate, bitrate_))
    throw Exception("Unsupported bit rate: MP3 at " + std::to_string(rate) + " Hz cannot have " +
                    std::to_string(bitrate_) + " kbit/s (it takes " + BitratesText(rate) + " kbit/s)");

  TBEConfig config = BuildConfig(*format);
  // Bytes per sample frame: 4 for stereo, 2 for mono. Stopped uses it to drop a trailing partial
  // frame.
  block_align_ = 2u * format->nChannels;
  // Cleared for each run, because Closed decides from these two fields whether the file is kept.
  bytes_written_ = 0;
  write_failure_.clear();
  // The file is created before the stream, so a file that cannot be made fails before the module's
  // stream is taken. An empty FileName encodes only to OnBufferReady.
  if (!file_name_.empty()) CreateOutput(*format);
  uint32_t buffer_size = 0;
  // The module reports how many samples it wants per chunk and how large the output buffer must
  // be.
  if (LameEncoder().beInitStream(&config, &chunk_samples_, &buffer_size, &stream_) != BE_ERR_SUCCESSFUL) {
    // The failed handle is dropped before Release, so CloseStream skips it and no loader user is
    // released that was never added; Release also deletes the temporary file.
    stream_ = nullptr;
    Release();
    throw Exception("Unable to initialize stream");
  }
  // One loader user for each open stream; CloseStream gives it back.
  loader.AddUser();
  // chunk_samples_ counts 16-bit values across all channels, so each takes two bytes.
  chunk_bytes_ = chunk_samples_ * 2;
  output_.assign(buffer_size, 0);
  input_.assign(chunk_bytes_, 0);
  fill_ = 0;
  encoder_open_ = true;
}

void TMMMP3Encoder::CreateOutput(const WAVEFORMATEX& input) {
  // The target is replaced only when the new file is complete, and never
  // while something reads it.
  if (IsFileOpenForReading(file_name_)) throw Exception("Unable to create file: it is open for reading");
  // The temporary name is in the target's folder, which ReplaceFileWith needs to rename it over
  // the target in one step.
  temp_name_ = TemporaryFileName(file_name_);
  if (file_type_ == ftRAW) {
    raw_file_ = std::fopen(plat::ResolvePath(temp_name_).c_str(), "wb");
    if (!raw_file_) {
      // temp_name_ is cleared on failure so that Release and Closed neither remove nor rename a
      // file that was never made.
      temp_name_.clear();
      throw Exception("Unable to create file");
    }
    return;
  }
  // The WAV form puts the stream in a RIFF file whose format is the layer 3 descriptor built from
  // the input.
  const plat::MPEGLAYER3WAVEFORMAT format = BuildWaveFormat(input);
  try {
    wave_->CreateFile(temp_name_, &format.wfx);
  } catch (const std::exception& e) {
    temp_name_.clear();
    throw Exception(std::string("Unable to create file: ") + e.what());
  }
}

// Encoding starts once per run. fill_ is emptied so that samples left from an earlier run are not
// joined to the new one.
void TMMMP3Encoder::Started() {
  engine::TMMDSPComponent::Started();
  if (encoder_open_ && !encoding_) {
    encoding_ = true;
    fill_ = 0;
  }
}

// Encodes into output_, which Opened sized to the module's maximum; a module failure throws rather
// than returning 0.
uint32_t TMMMP3Encoder::EncodeChunk(const uint8_t* data, uint32_t samples) {
  uint32_t bytes = 0;
  if (LameEncoder().beEncodeChunk(stream_, samples, reinterpret_cast<const int16_t*>(data), output_.data(),
                                  &bytes) != BE_ERR_SUCCESSFUL)
    throw Exception("Unable to encode data");
  return bytes;
}

// For example, with chunk_bytes_ 4608, fill_ 1000 and a 10000-byte buffer: 3608 bytes complete the
// carried chunk, one whole chunk of 4608 is encoded straight from the buffer, and the last 1784
// bytes are kept in input_ for the next call.
void TMMMP3Encoder::BufferReady(plat::WAVEHDR* lpwh) {
  if (!encoding_ || !Input() || !lpwh) return;
  uint32_t bytes = static_cast<uint32_t>(engine::ValidBytes(lpwh));
  const auto* data = reinterpret_cast<const uint8_t*>(lpwh->lpData);
  if (fill_ > 0) {
    // The carried partial chunk is topped up first so the samples stay in order.
    const uint32_t take = std::min(chunk_bytes_ - fill_, bytes);
    std::memcpy(input_.data() + fill_, data, take);
    fill_ += take;
    data += take;
    bytes -= take;
    if (fill_ == chunk_bytes_) {
      fill_ = 0;
      // A refused write ends encoding and closes; the rest of this buffer is dropped.
      if (!WriteOutput(EncodeChunk(input_.data(), chunk_samples_))) return Abort();
    }
  }
  // Whole chunks are encoded in place from the caller's buffer without copying.
  while (bytes >= chunk_bytes_) {
    if (!WriteOutput(EncodeChunk(data, chunk_samples_))) return Abort();
    data += chunk_bytes_;
    bytes -= chunk_bytes_;
  }
  // fill_ is 0 here unless the carried chunk stayed short, and in that case bytes is already 0, so
  // the remainder always lands right after what is held.
  if (bytes > 0) {
    std::memcpy(input_.data() + fill_, data, bytes);
    fill_ += bytes;
  }
}

// With no file name the block only goes downstream, and bytes_written_ stays 0.
bool TMMMP3Encoder::WriteOutput(uint32_t bytes) {
  if (bytes == 0) return true;
  if (!file_name_.empty()) {
    // Checked before each write: the block plus kDiskReserve must be free. A shortage is kept in
    // write_failure_ for Closed to report.
    if (!engine::HasDiskFreeSpace(file_name_, static_cast<int64_t>(bytes) + kDiskReserve)) {
      write_failure_ = "Unable to write " + file_name_ + ": the disk is full";
      return false;
    }
    const bool written =
        file_type_ == ftRAW
            ? std::fwrite(output_.data(), 1, bytes, raw_file_) == bytes && std::fflush(raw_file_) == 0
            : wave_->WriteData(output_.data(), static_cast<int32_t>(bytes)) == static_cast<int32_t>(bytes);
    if (!written) {
      write_failure_ = "Unable to write " + file_name_;
      return false;
    }
    // Counts only bytes the file took; Closed treats 0 as an output with nothing in it.
    bytes_written_ += bytes;
  }
  // header_ is rebuilt for each block and points into output_, so downstream must be done with it
  // before the next encode overwrites that buffer.
  header_ = {};
  header_.lpData = reinterpret_cast<char*>(output_.data());
  header_.dwBufferLength = static_cast<plat::DWORD>(output_.size());
  header_.dwBytesRecorded = bytes;
  engine::TMMDSPComponent::BufferReady(&header_);
  return true;
}

void TMMMP3Encoder::Stopped() {
  if (encoder_open_ && encoding_) {
    encoding_ = false;
    // A trailing part of a sample frame cannot be encoded.
    const uint32_t whole = fill_ / block_align_ * block_align_;
    fill_ = 0;
    if (whole > 0 && !WriteOutput(EncodeChunk(input_.data(), whole / 2))) return Abort();
    uint32_t out = 0;
    // Deinit puts whatever the module still holds into output_, and WriteOutput then writes it.
    if (LameEncoder().beDeinitStream(stream_, output_.data(), &out) != BE_ERR_SUCCESSFUL)
      throw Exception("Unable to deinitialize stream");
    if (!WriteOutput(out)) return Abort();
  }
  engine::TMMDSPComponent::Stopped();
}

// CreateOutput opens only one of the raw file and the wave file, so at most one failure text is
// set.
std::string TMMMP3Encoder::FinishOutput() {
  std::string failure;
  if (raw_file_) {
    if (std::fclose(raw_file_) != 0) failure = "Unable to write file";
    raw_file_ = nullptr;
  }
  // This also runs when the wave holds only a file name, so its state is freed either way.
  if (wave_->Opened() || !wave_->FileName().empty()) {
    try {
      wave_->CloseFile();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    wave_->FreeWave();
  }
  return failure;
}

void TMMMP3Encoder::Abort() {
  // Nothing more is written; the file keeps what it has.
  encoding_ = false;
  // Closed runs Stopped, and with encoding_ now false Stopped skips encoding and flushing and only
  // calls the base.
  Closed();
}

void TMMMP3Encoder::CloseStream() {
  if (!stream_) return;
  LameEncoder().beCloseStream(stream_);
  stream_ = nullptr;
  // Paired with the AddUser in Opened; because stream_ is nulled first, a second call releases
  // nothing.
  LameEncoderLoader().ReleaseUser();
}

// Undoes a half-done Opened: the temporary file is deleted, not renamed, since nothing was encoded
// into it.
void TMMMP3Encoder::Release() {
  FinishOutput();
  CloseStream();
  if (!temp_name_.empty()) std::remove(plat::ResolvePath(temp_name_).c_str());
  temp_name_.clear();
  input_.clear();
  output_.clear();
}

void TMMMP3Encoder::Closed() {
  if (encoder_open_) {
    // Flushes the stream while it is still encoding. If a flush write fails, Abort runs a nested
    // Closed that completes the whole close before this one goes on.
    Stopped();
    std::string failure = FinishOutput();
    if (stream_) {
      // The tag is taken while the stream is still open, and written over
      // the first frame of the finished file before it takes the target's place.
      if (!temp_name_.empty() && failure.empty()) {
        const std::string path = plat::ResolvePath(temp_name_);
        const TLameEncoder& lame = LameEncoder();
        // beWriteInfoTag is preferred, beWriteVBRHeader is the fallback, and nothing is written
        // when the module has neither. Only a failing beWriteInfoTag counts as a failure.
        const uint32_t result = lame.beWriteInfoTag     ? lame.beWriteInfoTag(stream_, path.c_str())
                                : lame.beWriteVBRHeader ? lame.beWriteVBRHeader(path.c_str())
                                                        : BE_ERR_SUCCESSFUL;
        if (result != BE_ERR_SUCCESSFUL && lame.beWriteInfoTag) failure = "Unable to write the info tag";
      }
      // The stream is closed only after the tag, which is read from the open stream.
      CloseStream();
    }
    // Nothing could be written at all (a full disk): no empty file takes the
    // target's place, and the failure is said. What was written before the
    // disk filled up does take it.
    if (failure.empty() && bytes_written_ == 0 && !write_failure_.empty()) failure = write_failure_;
    // A failed file with no encoded bytes in it is deleted rather than kept.
    if (!failure.empty() && bytes_written_ == 0 && !temp_name_.empty()) {
      std::remove(plat::ResolvePath(temp_name_).c_str());
      temp_name_.clear();
    }
    // For example, a disk that fills after some blocks leaves failure empty, so the partial file
    // replaces the target. If the rename fails, temp_name_ stays set and its name goes into the
    // message.
    if (!temp_name_.empty()) {
      if (failure.empty() && !ReplaceFileWith(temp_name_, file_name_))
        failure = "Unable to replace " + file_name_ + " with the encoded file";
      else if (failure.empty())
        temp_name_.clear();
    }
    // All state is reset before throwing, so the object can be opened again after a failure.
    const std::string kept = temp_name_;
    temp_name_.clear();
    input_.clear();
    output_.clear();
    fill_ = 0;
    encoder_open_ = false;
    engine::TMMDSPComponent::Closed();
    if (!failure.empty()) {
      throw Exception(failure + (kept.empty() ? "" : " (the encoded data is in " + kept + ")"));
    }
    return;
  }
  engine::TMMDSPComponent::Closed();
}

}  // namespace files
