#include "files/MMAudioFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>

#include "engine/MMACMSup.h"
#include "engine/MMPCMSup.h"
#include "engine/MMWaveHdr.h"
#include "engine/MMWaveIO.h"
#include "files/MMWave.h"
#include "platform/kernel/Files.h"
#include "platform/mm/MMIO.h"
#include "platform/mm/RiffFamily.h"
#include "platform/vcl/TypInfo.h"

namespace files {

namespace {

using engine::kMaxGain;
using engine::kUnityGain;

constexpr int32_t kTailBytes = 4;
// A handled error silences its buffer; this many in a row end the play
// instead of reporting an error for every buffer the output asks for.
constexpr int kMaxConsecutiveErrors = 3;
// The lowest rate the devices and displays take.
constexpr uint32_t kMinPlayableRate = 4000;

bool NameExists(const std::string& name) {
  std::error_code ec;
  // The platform knows files the file system does not hold (CD tracks).
  if (std::filesystem::exists(name, ec) ||
      plat::GetFileAttributesA(name.c_str()) != plat::INVALID_FILE_ATTRIBUTES)
    return true;
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  return upper.find("RESOURCE://") != std::string::npos || upper.find("POINTER://") != std::string::npos;
}

// A RIFF file past 4 GiB: its 32-bit sizes cannot describe it.
bool RiffPastLimit(const std::string& name) {
  std::error_code ec;
  const std::string path = plat::ResolvePath(name);
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size <= static_cast<uintmax_t>(plat::kMmioMaxPosition) + 1) return false;
  char head[4] = {};
  std::ifstream(path, std::ios::binary).read(head, 4);
  return std::memcmp(head, "RIFF", 4) == 0;
}

// The file's name as the user knows it, without its folder.
std::string ShownName(const std::string& name) { return std::filesystem::path(name).filename().string(); }

// What a file no class takes is, in words for the user.
std::string UnreadableText(const std::string& name) {
  if (RiffPastLimit(name)) return "This wave file is larger than 4 GB, which a wave file cannot hold";
  const std::string shown = ShownName(name);
  uint8_t head[16] = {};
  std::ifstream file(plat::ResolvePath(name), std::ios::binary);
  file.read(reinterpret_cast<char*>(head), sizeof head);
  const auto head_size = static_cast<size_t>(file.gcount());
  // A wave file behind an ID3v2 tag: its offsets count from its own header.
  if (const uint64_t tag = plat::Id3v2TagSize(head, head_size); tag > 0) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(tag));
    uint8_t behind[16] = {};
    file.read(reinterpret_cast<char*>(behind), sizeof behind);
    if (plat::RiffFamilyOf(behind, static_cast<size_t>(file.gcount())) != plat::RiffFamily::kNone)
      return shown + " is a wave file behind an ID3v2 tag, which the player cannot read.";
  }
  switch (plat::RiffFamilyOf(head, head_size)) {
    case plat::RiffFamily::kRf64:
      return shown + " is an RF64 file, which the player cannot read.";
    case plat::RiffFamily::kBw64:
      return shown + " is a BW64 file, which the player cannot read.";
    case plat::RiffFamily::kWave64:
      return shown + " is a Wave64 file, which the player cannot read.";
    case plat::RiffFamily::kRifx:
      return shown + " is a big-endian (RIFX) wave file, which the player cannot read.";
    case plat::RiffFamily::kRiff:
    case plat::RiffFamily::kNone:
      break;
  }
  constexpr plat::FOURCC kWave = engine::MakeFOURCC('W', 'A', 'V', 'E');
  engine::TWaveIORec* rec = nullptr;
  if (engine::WaveReadInfo(rec, name.c_str(), kWave, 0) == engine::WIOERR_CONTAINER &&
      engine::WaveReadInfo(rec, name.c_str(), kWave, engine::RIFF_INFO_ONLY) == engine::WIOERR_NOERROR) {
    const plat::WAVEFORMATEX f = rec->wfx;
    engine::WaveFreeInfo(rec);
    return shown + " has " + std::to_string(f.wBitsPerSample) + "-bit samples for " +
           std::to_string(f.nChannels) + (f.nChannels == 1 ? " channel" : " channels") + " in blocks of " +
           std::to_string(f.nBlockAlign) + " bytes, which fit no sample container.";
  }
  if (rec) engine::WaveFreeInfo(rec);
  return "This is not a valid Audiofile";
}

constexpr plat::WORD kTagExtensible = 0xFFFE;
constexpr plat::WORD kTagIeeeFloat = 0x0003;

// The tag a format's samples are coded by: its own, or an extensible
// format's sub-format where the GUID carries a tag. Nothing for any other GUID.
std::optional<plat::WORD> CodingTag(const plat::WAVEFORMATEX* f) {
  if (f->wFormatTag != kTagExtensible || f->cbSize < 22) return f->wFormatTag;
  const auto* guid = reinterpret_cast<const uint8_t*>(f + 1) + 6;
  static constexpr uint8_t kTagGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                               0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  if (guid[2] != 0 || guid[3] != 0 || std::memcmp(guid + 4, kTagGuidTail, sizeof kTagGuidTail) != 0)
    return std::nullopt;
  return static_cast<plat::WORD>(guid[0] | (guid[1] << 8));
}

// Every frame of the format is a block of its own, so a position in samples
// is a place in the stream, under a plain header as under an extensible one.
bool CodedFrameByFrame(const plat::WAVEFORMATEX* f) {
  const std::optional<plat::WORD> tag = CodingTag(f);
  return tag == plat::WAVE_FORMAT_PCM || tag == kTagIeeeFloat || tag == plat::WAVE_FORMAT_ALAW ||
         tag == plat::WAVE_FORMAT_MULAW;
}

// The coding of a format in words: its tag's name, or its number; an
// extensible format's sub-format the same where its GUID carries a tag,
// else the GUID.
std::string CodingName(const plat::WAVEFORMATEX* f) {
  auto tag_name = [](plat::WORD tag) {
    plat::WAVEFORMATEX only{};
    only.wFormatTag = tag;
    const std::string name = engine::GetFormatTagName(&only);
    if (name != "Unknown") return name;
    char text[24];
    std::snprintf(text, sizeof text, "format 0x%04X", tag);
    return std::string(text);
  };
  if (f->wFormatTag != kTagExtensible || f->cbSize < 22) return tag_name(f->wFormatTag);
  if (const std::optional<plat::WORD> tag = CodingTag(f)) return tag_name(*tag) + " (extensible)";
  const auto* guid = reinterpret_cast<const uint8_t*>(f + 1) + 6;
  char text[64];
  std::snprintf(
      text, sizeof text,
      "extensible sub-format {%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid[3],
      guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10], guid[11],
      guid[12], guid[13], guid[14], guid[15]);
  return text;
}

}  // namespace

VCL_IMPLEMENT_CLASS(TMMBaseAudioFile)
VCL_IMPLEMENT_CLASS(TMMCustomAudioFile)

using vcl::published::BoolProp;
using vcl::published::EnumProp;
using vcl::published::EventProp;
using vcl::published::IntProp;
using vcl::published::StrProp;

VCL_IMPLEMENT_CLASS(TMMAudioFile, EventProp("OnFileLoading", &TMMAudioFile::OnFileLoading),
                    EventProp("OnFileLoaded", &TMMAudioFile::OnFileLoaded),
                    EventProp("OnChange", &TMMAudioFile::OnChange),
                    EventProp("OnError", &TMMAudioFile::OnError), engine::DSPOutputProp(),
                    StrProp("FileName", &TMMAudioFile::FileName, &TMMAudioFile::SetFileName),
                    BoolProp("Enabled", &TMMAudioFile::Enabled, &TMMAudioFile::SetEnabled).Default(true),
                    IntProp("MpegTrailingHeader", &TMMAudioFile::MpegTrailingHeader,
                            &TMMAudioFile::SetMpegTrailingHeader),
                    EnumProp("FileType", &TMMAudioFile::GetFileType, &TMMAudioFile::SetFileType,
                             {"ftNone", "ftWave", "ftMpeg", "ftWMA", "ftVorbis", "ftCDA"}),
                    IntProp("Volume", &TMMAudioFile::Volume, &TMMAudioFile::SetVolume).Default(kUnityGain),
                    IntProp("Panning", &TMMAudioFile::Panning, &TMMAudioFile::SetPanning).Default(0))

TMMCustomAudioFile::TMMCustomAudioFile(vcl::TComponent* owner) : TMMBaseAudioFile(owner) {
  pcm_ = new TMMPCMConverter(this);
  // This component publishes no Input; it may be linked below for this once.
  SetConnectableAsInput(true);
  pcm_->SetOutput(this);
  SetConnectableAsInput(false);
  adpcm_ = new TMMADPCMConverter(this);
  adpcm_->SetOutput(pcm_);
}

TMMCustomAudioFile::~TMMCustomAudioFile() {
  std::lock_guard guard(lock_);
  Closed();
  delete handler_;
  handler_ = nullptr;
  delete adpcm_;
  adpcm_ = nullptr;
  delete pcm_;
  pcm_ = nullptr;
}

// ---- File ----

std::string TMMCustomAudioFile::GetFileName() const {
  std::lock_guard guard(lock_);
  return IsEmpty() ? std::string() : handler_->GetFileName();
}

std::string TMMCustomAudioFile::GetFilter() const { return BuildAudioFileFilter(true); }

TMMAudioFileType TMMCustomAudioFile::GetFileType() const {
  std::lock_guard guard(lock_);
  if (IsEmpty()) return ftNone;
  for (const TMMFileClass* cls : RegisteredFileClasses())
    if (cls->Class == handler_->ClassType()) return cls->FileTypeId();
  return ftNone;
}

bool TMMCustomAudioFile::IsEmpty() const {
  std::lock_guard guard(lock_);
  return handler_ == nullptr || handler_->IsEmpty();
}

int32_t TMMCustomAudioFile::GetBlockSize() const {
  std::lock_guard guard(lock_);
  return IsEmpty() ? 0 : handler_->GetBlockSize();
}

int32_t TMMCustomAudioFile::GetSampleRate() const {
  std::lock_guard guard(lock_);
  return IsEmpty() ? 0 : handler_->GetSampleRate();
}

int32_t TMMCustomAudioFile::GetBitRate() const {
  std::lock_guard guard(lock_);
  return IsEmpty() ? 0 : handler_->GetBitRate();
}

void TMMCustomAudioFile::SetEnabled(bool value) {
  std::lock_guard guard(lock_);
  if (value == enabled_) return;
  enabled_ = value;
  if (handler_) handler_->SetEnabled(value);
}

int32_t TMMCustomAudioFile::MpegTrailingHeader() const {
  std::lock_guard guard(lock_);
  return GetFileType() == ftMpeg ? handler_->GetTrailingHeader() : 0;
}

void TMMCustomAudioFile::SetMpegTrailingHeader(int32_t value) {
  std::lock_guard guard(lock_);
  if (GetFileType() == ftMpeg) handler_->SetTrailingHeader(value);
}

void TMMCustomAudioFile::OpenFile(const std::string& name, TMMAudioFileType file_type) {
  if (ComponentState().Contains(vcl::csDestroying)) return;
  std::lock_guard guard(lock_);
  if (handler_ && name == GetFileName()) return;
  if (name.empty()) {
    CloseFile();
    return;
  }
  // From here on a file that cannot be opened leaves the open one as it was.
  if (!NameExists(name)) throw EMMAudioError(name + " was not found.");
  const TMMFileClass* chosen = file_type != ftNone ? FindFileClass(file_type) : nullptr;
  for (const TMMFileClass* cls : RegisteredFileClasses()) {
    if (chosen) break;
    if (cls->CanOpenFile && cls->CanOpenFile(name, TMMDecryptCallback(), nullptr, 0)) chosen = cls;
  }
  if (!chosen) throw EMMAudioError(UnreadableText(name));
  CreateHandler(*chosen, name);
}

void TMMCustomAudioFile::CreateHandler(const TMMFileClass& cls, const std::string& name) {
  std::unique_ptr<TMMCustomFile> next(cls.Create(this));
  next->SetEnabled(enabled_);
  next->OnChanged = [this](vcl::TObject*) { DoChange(); };
  next->SetScanInBackground(scan_in_background_);
  next->OnScanProgress = [this](vcl::TObject*) {
    if (OnScanProgress) OnScanProgress(this);
  };
  next->OnScanEnded = [this](vcl::TObject* sender) { HandlerScanEnded(static_cast<TMMCustomFile*>(sender)); };
  DoFileLoading();
  next->SetFileName(name);
  if (next->IsEmpty()) throw EMMAudioError(ShownName(name) + " holds no samples.");
  if (const std::string why = UnplayableText(name, next->GetFormat()); !why.empty()) throw EMMAudioError(why);
  TMMCustomFile* previous = handler_;
  try {
    LinkHandler(next.get());
  } catch (...) {
    LinkHandler(previous);
    throw;
  }
  handler_ = next.release();
  ReleaseHandler(previous);
  ResetRunState();
  fade_out_start_ = handler_->GetTime();
  ResetPosition();
  DoFileLoaded();
}

// Whether the ADPCM converter decodes is decided from the new file's own
// format before it reaches the chain: the switch left from the file before
// would pass a format down that the chain refuses. It decodes only what it
// knows; anything else passes it untouched for the PCM converter to take.
void TMMCustomAudioFile::LinkHandler(TMMCustomFile* handler) {
  adpcm_->SetInput(nullptr);
  adpcm_->SetEnabled(handler != nullptr && adpcm_->CanConvert(handler->GetFormat()));
  adpcm_->SetInput(handler);
}

void TMMCustomAudioFile::ReleaseHandler(TMMCustomFile* handler) {
  if (!handler) return;
  handler->SetFileName(std::string());
  delete handler;
}

// The reason a file that opened cannot be played here; empty when it can.
std::string TMMCustomAudioFile::UnplayableText(const std::string& name, const plat::WAVEFORMATEX* f) const {
  if (f == nullptr) return {};
  const std::string shown = ShownName(name);
  if (f->nChannels != 1 && f->nChannels != 2 && f->nChannels != 4)
    return shown + " has " + std::to_string(f->nChannels) + " channels; the player plays 1, 2 or 4 channels.";
  if (f->nSamplesPerSec < kMinPlayableRate)
    return shown + " has a sample rate of " + std::to_string(f->nSamplesPerSec) +
           " Hz; the player plays rates from " + std::to_string(kMinPlayableRate) + " Hz up.";
  if (adpcm_->CanConvert(f)) return {};
  plat::WAVEFORMATEX pcm{};
  engine::SuggestPCMFormat(f, pcm);
  if (pcm.wFormatTag != 0) return {};
  return shown + " holds " + CodingName(f) + " audio, which the player cannot decode.";
}

int32_t TMMCustomAudioFile::ScanProgress() const {
  std::lock_guard guard(lock_);
  return IsEmpty() ? -1 : handler_->ScanProgress();
}

// The pass over the whole file ended: the end, the fade-out and the bytes
// left to play follow the true length, whatever the estimate said and
// however far the play has come.
void TMMCustomAudioFile::HandlerScanEnded(TMMCustomFile* sender) {
  {
    std::lock_guard guard(lock_);
    sender->TakeScanResult();
    if (sender == handler_) {
      data_end_ = play_end_ = handler_->GetTime();
      end_passed_ = false;
      fade_out_start_ = std::max(play_end_ - fade_out_, fade_in_);
      if (started_) bytes_to_end_ = BytesToEnd(run_start_);
      UpdateFadeList();
    }
  }
  if (OnScanProgress) OnScanProgress(this);
}

void TMMCustomAudioFile::ResetConverters() {
  adpcm_->Reset();
  pcm_->Reset();
}

// A rate changer starts cold: at a place other than the start it is given
// the input from a while before the place, and what it makes of that is
// dropped, so the sound from the place on is what a run from the start
// gives there. The place moves to where the two rates' samples meet (less
// than one output sample earlier). Wave files coded frame by frame only,
// whatever their header: their positions are samples.
void TMMCustomAudioFile::PrimeConverter() {
  constexpr int64_t kPrimeOutputFrames = 2048;
  const plat::WAVEFORMATEX* in = handler_ ? handler_->GetFormat() : nullptr;
  const plat::WAVEFORMATEX* out = pcm_->GetFormat();
  if (!in || !out || !pcm_->Converting() || !CodedFrameByFrame(in) ||
      !dynamic_cast<TMMCustomWaveFile*>(handler_) || in->nSamplesPerSec == out->nSamplesPerSec ||
      in->nSamplesPerSec == 0 || out->nSamplesPerSec == 0)
    return;
  const int64_t in_rate = in->nSamplesPerSec, out_rate = out->nSamplesPerSec;
  const int64_t step = in_rate / std::gcd(in_rate, out_rate);  // input samples between meeting points
  const int64_t at = handler_->GetPosition() / step * step;
  if (at <= 0) return;
  const int64_t want = (kPrimeOutputFrames * in_rate / out_rate + step - 1) / step * step;
  const int64_t before = std::min(at, want);
  handler_->SetPosition(at - before);
  pcm_->Reset();
  pcm_->SkipOutput(before * out_rate / in_rate * out->nBlockAlign);
}

void TMMCustomAudioFile::CloseFile() {
  std::lock_guard guard(lock_);
  if (handler_) {
    LinkHandler(nullptr);
    ReleaseHandler(std::exchange(handler_, nullptr));
  }
  ResetRunState();
}

void TMMCustomAudioFile::ResetRunState() {
  bytes_delivered_ = 0;
  seek_while_stopped_.reset();
  fade_in_ = fade_out_ = fade_out_start_ = data_end_ = play_end_ = 0;
  fade_out_at_end_ = true;
  end_passed_ = false;
}

// ---- Position and fades ----

int64_t TMMCustomAudioFile::MsToBytes(int64_t ms) const {
  const plat::WAVEFORMATEX* f = GetFormat();
  if (!f || f->nAvgBytesPerSec == 0 || f->nBlockAlign == 0) return 0;
  return ms < 0 ? -engine::WaveTimeToBytes64(f, -ms) : engine::WaveTimeToBytes64(f, ms);
}

int32_t TMMCustomAudioFile::BytesToEnd(int32_t from_ms) const {
  return static_cast<int32_t>(std::clamp<int64_t>(MsToBytes(int64_t{play_end_} - from_ms), 0, INT32_MAX));
}

int32_t TMMCustomAudioFile::GetPosition() {
  std::lock_guard guard(lock_);
  const plat::WAVEFORMATEX* f = GetFormat();
  if (started_ && f && f->nAvgBytesPerSec > 0)
    return run_start_ +
           static_cast<int32_t>((bytes_delivered_ * 1000 + f->nAvgBytesPerSec / 2) / f->nAvgBytesPerSec);
  return IsEmpty() ? 0 : static_cast<int32_t>(handler_->GetTimePosition());
}

void TMMCustomAudioFile::SetPosition(int32_t ms) {
  std::lock_guard guard(lock_);
  ms = std::min(ms, play_end_);
  if (!IsEmpty()) handler_->SetTimePosition(ms);
  if (!started_) seek_while_stopped_ = ms;
  if (started_) {
    end_of_data_ = tail_given_ = false;
    bytes_delivered_ = 0;
    // The file goes on from where its seek landed: the start of the block
    // holding the time in a block-coded file, the sample asked for in an
    // MPEG file. The position counts from there, so it is where the sound is.
    run_start_ = IsEmpty() ? ms : static_cast<int32_t>(handler_->GetTimePosition());
    bytes_to_end_ = BytesToEnd(run_start_);
    ResetConverters();
    PrimeConverter();
    UpdateFadeList();
  }
}

void TMMCustomAudioFile::ResetPosition() {
  std::lock_guard guard(lock_);
  run_start_ = 0;
  data_end_ = play_end_ = fade_out_start_;
}

int32_t TMMCustomAudioFile::DataEnd() const {
  std::lock_guard guard(lock_);
  return data_end_;
}

void TMMCustomAudioFile::SetVolume(int32_t value) {
  std::lock_guard guard(lock_);
  if (value == volume_) return;
  volume_ = std::clamp(value, 0, kMaxGain);
  if (started_) UpdateFadeList();
}

void TMMCustomAudioFile::SetPanning(int32_t value) {
  std::lock_guard guard(lock_);
  if (value == panning_) return;
  panning_ = std::clamp(value, -kMaxGain, kMaxGain);
  if (started_) UpdateFadeList();
}

void TMMCustomAudioFile::SetFadeTimes(int32_t fade_in, int32_t fade_out, int32_t fade_out_start) {
  std::lock_guard guard(lock_);
  fade_in_ = fade_in;
  fade_out_ = fade_out;
  if (fade_out_at_end_)
    fade_out_start_ = std::max(play_end_ - fade_out, fade_in);
  else
    fade_out_start_ = std::max(std::min(fade_out_start, play_end_ - 1), fade_in);
  UpdateFadeList();
}

void TMMCustomAudioFile::FadeOutFrom(int32_t duration) {
  std::lock_guard guard(lock_);
  if (!started_) return;
  const plat::WAVEFORMATEX* f = GetFormat();
  silence_byte_ = f && f->wBitsPerSample == 8 ? 128 : 0;
  fading_out_ = true;
  saved_fade_out_start_ = fade_out_start_;
  saved_fade_out_ = fade_out_;
  const int32_t pos = GetPosition();
  fade_out_start_ = pos;
  fade_out_ = std::min(duration, play_end_ - pos);
  UpdateFadeList();
}

void TMMCustomAudioFile::UndoFadeOutFrom() {
  if (fading_out_) {
    fade_out_start_ = saved_fade_out_start_;
    fade_out_ = saved_fade_out_;
  }
  fading_out_ = false;
  fade_out_inside_ = false;
}

void TMMCustomAudioFile::PanGains(int32_t gain, int32_t& left, int32_t& right) const {
  left = right = gain;
  if (panning_ > 0)
    left = static_cast<int32_t>(int64_t{kMaxGain - panning_} * left / kMaxGain);
  else
    right = static_cast<int32_t>(int64_t{kMaxGain + panning_} * right / kMaxGain);
}

void TMMCustomAudioFile::UpdateFadeList() {
  std::lock_guard guard(lock_);
  if (IsEmpty() || !GetFormat() || !fades_on_) return;
  fades_.Clear();
  const int32_t s = std::max(std::min(fade_out_start_, play_end_ - 1), 1);
  const int32_t fi = std::max(std::min(fade_in_, s - 1), 0);
  fade_out_inside_ = s < play_end_ - 1 && !end_passed_;
  int32_t l = 0;
  int32_t r = 0;
  PanGains(volume_, l, r);
  auto add = [this](int64_t ms, int32_t gain, int32_t left, int32_t right) {
    TMMFadeRecord p;
    p.Position = MsToBytes(ms);
    p.Gain = gain;
    p.LeftGain = left;
    p.RightGain = right;
    fades_.AddPoint(p);
  };
  add(0, 0, 0, 0);
  if (run_start_ > 0) add(run_start_, 0, 0, 0);
  add(int64_t{run_start_} + fi + 1, volume_, l, r);
  if (!end_passed_ || fading_out_) {
    add(s, volume_, l, r);
    add(int64_t{s} + fade_out_, 0, 0, 0);
  }
  if (!end_passed_) add(int64_t{data_end_} + 10000, 0, 0, 0);
  fades_.SortPoints();
  const int64_t pos = MsToBytes(GetPosition());
  PanGains(fades_.GainAt(pos), l, r);
  fades_.SetWalk(pos, l, r);
}

// ---- Chain ----

engine::TMMDSPComponent* TMMCustomAudioFile::ChainTop() {
  engine::TMMDSPComponent* top = this;
  while (top->Input()) top = top->Input();
  return top;
}

void TMMCustomAudioFile::WalkChain(TNotify notify) {
  for (engine::TMMDSPComponent* c = ChainTop(); c; c = c == this ? nullptr : c->Output()) (c->*notify)();
}

void TMMCustomAudioFile::OpenChain(int32_t buffer_size) {
  std::lock_guard guard(lock_);
  if (opened_ || Output()) return;
  for (engine::TMMDSPComponent* c = ChainTop(); c; c = c == this ? nullptr : c->Output()) {
    c->SetBufferSize(buffer_size);
    c->Opened();
  }
}

void TMMCustomAudioFile::StartChain() {
  std::lock_guard guard(lock_);
  if (!started_) WalkChain(&engine::TMMDSPComponent::Started);
}

void TMMCustomAudioFile::StopChain() {
  std::lock_guard guard(lock_);
  if (started_) WalkChain(&engine::TMMDSPComponent::Stopped);
}

void TMMCustomAudioFile::ResetChain() {
  std::lock_guard guard(lock_);
  if (opened_ && started_) WalkChain(&engine::TMMDSPComponent::Reset);
}

void TMMCustomAudioFile::CloseChain() {
  std::lock_guard guard(lock_);
  if (opened_) WalkChain(&engine::TMMDSPComponent::Closed);
}

int32_t TMMCustomAudioFile::ReadBuffer(void* buffer, int32_t size, bool& more_buffers) {
  std::lock_guard guard(lock_);
  more_buffers = false;
  if (!opened_ || !started_ || size <= 0) return 0;
  engine::TMMWaveHdr hdr{};
  hdr.lpData = static_cast<char*>(buffer);
  hdr.dwBufferLength = static_cast<plat::DWORD>(size);
  BufferLoad(&hdr, more_buffers);
  return static_cast<int32_t>(hdr.dwBytesRecorded);
}

void TMMCustomAudioFile::AbortRead() {
  std::lock_guard guard(lock_);
  if (opened_ && started_ && handler_) handler_->AbortRead();
}

void TMMCustomAudioFile::Opened() {
  std::lock_guard guard(lock_);
  if (!opened_) {
    end_of_data_ = tail_given_ = false;
    opened_ = true;
  }
  inherited::Opened();
}

void TMMCustomAudioFile::Closed() {
  std::lock_guard guard(lock_);
  if (opened_) {
    end_of_data_ = tail_given_ = true;
    opened_ = false;
  }
  inherited::Closed();
}

void TMMCustomAudioFile::Started() {
  std::lock_guard guard(lock_);
  if (!started_ && !IsEmpty()) {
    end_of_data_ = tail_given_ = false;
    bytes_delivered_ = 0;
    consecutive_errors_ = 0;
    if (seek_while_stopped_) handler_->SetTimePosition(*seek_while_stopped_);
    seek_while_stopped_.reset();
    run_start_ = GetPosition();
    PrimeConverter();
    bytes_to_end_ = BytesToEnd(run_start_);
    UpdateFadeList();
    started_ = true;
  }
  inherited::Started();
}

void TMMCustomAudioFile::Reset() {
  std::lock_guard guard(lock_);
  if (opened_) {
    end_of_data_ = tail_given_ = false;
    run_start_ = GetPosition();
    bytes_delivered_ = 0;
    bytes_to_end_ = BytesToEnd(run_start_);
    UndoFadeOutFrom();
    UpdateFadeList();
  }
  inherited::Reset();
}

void TMMCustomAudioFile::Stopped() {
  std::lock_guard guard(lock_);
  if (started_) {
    end_of_data_ = tail_given_ = true;
    UndoFadeOutFrom();
    started_ = false;
  }
  inherited::Stopped();
}

void TMMCustomAudioFile::PullLocked(engine::TMMWaveHdr* hdr, bool& more_buffers) {
  const int32_t want = static_cast<int32_t>(std::min<plat::DWORD>(hdr->dwBufferLength, INT32_MAX));
  if (want > 0 && !end_of_data_) {
    const bool looping = hdr->Looping != 0;
    hdr->Looping = 0;
    inherited::BufferLoad(hdr, more_buffers);
    hdr->Looping = looping ? -1 : 0;
    const int32_t got = engine::ValidBytes(hdr);
    hdr->dwBytesRecorded = static_cast<plat::DWORD>(got);
    bytes_delivered_ += got;
    if (more_buffers && got > 0) FollowDataPastEnd();
    if (fades_on_) fades_.ApplyFade(GetFormat(), hdr->lpData, got);
  } else {
    hdr->dwBytesRecorded = 0;
  }
  if (hdr->dwBytesRecorded == 0 || !more_buffers ||
      (fade_out_inside_ && GetPosition() >= fade_out_start_ + fade_out_)) {
    more_buffers = false;
    end_of_data_ = true;
    if (!fading_out_ && hdr->Looping != 0) {
      bool loop = true;
      if (hdr->LoopCount > 0) {
        --hdr->LoopsLeft;
        loop = hdr->LoopsLeft >= 0;
      }
      if (loop) {
        SetPosition(0);
        run_start_ = 0;
        ResetConverters();
        more_buffers = true;
        hdr->LoopMark = -1;
        end_of_data_ = false;
      }
    }
    if (hdr->dwBytesRecorded == 0 && end_of_data_ && !tail_given_ && hdr->dwBufferLength >= kTailBytes) {
      std::memset(hdr->lpData, silence_byte_, kTailBytes);
      hdr->dwBytesRecorded = kTailBytes;
      tail_given_ = true;
    }
  }
}

// A file that plays on past the length it reported (a length guessed from
// its first frames, a file still growing) must not be faded out or muted at
// that end: the end follows the data, and the fade-out at the end is dropped.
void TMMCustomAudioFile::FollowDataPastEnd() {
  const int32_t pos = GetPosition();
  if (pos <= data_end_ || !handler_) return;
  const bool was_passed = end_passed_;
  end_passed_ = true;
  data_end_ = play_end_ = std::max(pos, handler_->GetTime());
  if (!was_passed) UpdateFadeList();
}

void TMMCustomAudioFile::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  std::lock_guard guard(lock_);
  if (!opened_ || !started_) return;
  auto* hdr = static_cast<engine::TMMWaveHdr*>(lpwh);
  try {
    PullLocked(hdr, more_buffers);
    consecutive_errors_ = 0;
  } catch (...) {
    bool handled = false;
    DoError(handled);
    if (!handled) throw;
    // Never what the buffer happened to hold: silence, and a persistent
    // error ends the play.
    const plat::WAVEFORMATEX* f = GetFormat();
    std::memset(hdr->lpData, f && f->wBitsPerSample == 8 ? 128 : 0, hdr->dwBufferLength);
    hdr->dwBytesRecorded = hdr->dwBufferLength;
    more_buffers = true;
    if (++consecutive_errors_ >= kMaxConsecutiveErrors) {
      end_of_data_ = tail_given_ = true;
      more_buffers = false;
    }
  }
}

// ---- Events ----

void TMMCustomAudioFile::DoFileLoading() {
  if (OnFileLoading) OnFileLoading(this);
}

void TMMCustomAudioFile::DoFileLoaded() {
  if (OnFileLoaded) OnFileLoaded(this);
}

void TMMCustomAudioFile::DoChange() {
  if (OnChange) OnChange(this);
}

void TMMCustomAudioFile::DoError(bool& handled) {
  if (OnError) OnError(this, handled);
}

}  // namespace files
