/*
 * Converts wave data between formats inside a DSP chain through an ACM conversion, and picks PCM
 * targets for that conversion. TMMACMConverter owns three formats (input, requested, target):
 * after any change, UpdateConversionFormat advertises the target when it differs from the input
 * and can be converted, and the input otherwise. Opened creates the conversion and Closed frees
 * it; between Started and Stopped, buffers pushed through BufferReady are converted block by block
 * and passed on in pieces, while BufferLoad pulls source blocks from upstream until the caller's
 * buffer is full. With no conversion open, both paths pass buffers through untouched.
 * TMMPCMConverter derives the target from the input or from its own properties.
 */
#include "files/MMACMCvt.h"

#include <algorithm>
#include <cstring>

#include "engine/MMObj.h"
#include "engine/MMPCMSup.h"
#include "engine/MMWaveIO.h"
#include "platform/vcl/TypInfo.h"

namespace files {

namespace {

using engine::TMMWaveHdr;
using plat::WAVEFORMATEX;

// Since the request at Opened takes max(BufferSize(), 65536) before this cap, the requested block
// is 8192 bytes whatever the buffer size.
constexpr int32_t kMaxBlockSize = 8192;
constexpr int32_t kMinBlockRequest = 65536;
// Consecutive BufferLoad rounds whose input gives no output and counts as no progress; the fifth
// fails the stream.
constexpr int kMaxFailedTries = 5;
// A stream that takes more than a second of input without giving any is not
// a filter filling up: the conversion has failed.
constexpr int32_t kMinStallBytes = 65536;
// SetSampleRate clamps to this range: 96000 becomes 88200, 4000 becomes 8000.
constexpr int32_t kMinRate = 8000;
constexpr int32_t kMaxRate = 88200;
// The highest rate the devices take.
constexpr plat::DWORD kMaxDeviceRate = 100000;
// Inputs with more channels get no target and are refused at Opened.
constexpr int kMaxPlayableChannels = 4;

// An owned copy, for SetTargetFormat to take over.
WAVEFORMATEX* CopyOf(const WAVEFORMATEX& f) { return engine::CopyWaveFormat(&f); }

}  // namespace

// Keeps the channels, uses 8 bits for inputs of up to 8 bits and 16 otherwise, and halves the rate
// until it fits the devices: 384000 gives 192000, then 96000.
WAVEFORMATEX PlayablePCMFormat(const WAVEFORMATEX& input) {
  int32_t bits = input.wBitsPerSample <= 8 ? 8 : 16;
  plat::DWORD rate = input.nSamplesPerSec;
  while (rate > kMaxDeviceRate) rate /= 2;
  WAVEFORMATEX f{};
  engine::BuildPCMFormat(f, bits, input.nChannels, static_cast<int32_t>(rate));
  return f;
}

// ---- TMMACMConverter ----

VCL_IMPLEMENT_CLASS(TMMACMConverter, engine::DSPInputProp(), engine::DSPOutputProp(),
                    vcl::published::BoolProp("Enabled", &TMMACMConverter::Enabled,
                                             &TMMACMConverter::SetEnabled)
                        .Default(true),
                    vcl::published::EnumProp("Quality", &TMMACMConverter::Quality,
                                             &TMMACMConverter::SetQuality, {"cqHigh", "cqLow"})
                        .Default(cqLow))

TMMACMConverter::TMMACMConverter(vcl::TComponent* owner) : engine::TMMDSPComponent(owner) {}

// Closed runs first so the conversion is freed before the formats it was built from.
TMMACMConverter::~TMMACMConverter() {
  Closed();
  engine::GlobalFreeAndNil(input_format_);
  engine::GlobalFreeAndNil(requested_format_);
  engine::GlobalFreeAndNil(target_format_);
}

void TMMACMConverter::Loaded() {
  // The base would hand the own format back to SetFormat as a request.
  engine::TMMCustomDSPComponent::Loaded();
  // Settles the advertised format from the input and requested formats as loaded.
  UpdateConversionFormat();
}

// Takes ownership of `format`, which may be null, and frees the target held before.
void TMMACMConverter::SetTargetFormat(WAVEFORMATEX* format) {
  engine::GlobalFreeAndNil(target_format_);
  target_format_ = format;
}

// The base target is simply the requested format, and only while enabled.
void TMMACMConverter::SuggestFormat() {
  SetTargetFormat(nullptr);
  if (enabled_ && requested_format_) SetTargetFormat(engine::CopyWaveFormat(requested_format_));
}

// Both flags are recomputed from scratch, so a change that makes conversion impossible falls back
// to advertising the input format unchanged.
void TMMACMConverter::UpdateConversionFormat() {
  formats_differ_ = false;
  can_convert_ = false;
  if (input_format_ && enabled_) {
    SuggestFormat();
    if (engine::WaveFormatsDiffer(input_format_, target_format_)) {
      formats_differ_ = true;
      if (engine::CanConvertFormat(input_format_, target_format_, RealTime())) {
        can_convert_ = true;
        engine::TMMDSPComponent::SetFormat(target_format_);
        return;
      }
    }
  }
  engine::TMMDSPComponent::SetFormat(input_format_);
}

// The format is only a request; what is advertised still depends on the input and on whether the
// conversion is possible.
void TMMACMConverter::SetFormat(const WAVEFORMATEX* format) {
  if (!format || FormatFrozen()) return;
  // The own format may come back here from a descendant's writer.
  engine::ReplaceWaveFormat(requested_format_, format);
  UpdateConversionFormat();
}

// ReplaceWaveFormat would cope with the same pointer; the check spares the recomputation.
void TMMACMConverter::SetInputFormat(const WAVEFORMATEX* format) {
  if (format == input_format_) return;
  engine::ReplaceWaveFormat(input_format_, format);
  UpdateConversionFormat();
}

// Setting failed_ first makes BufferReady drop and BufferLoad end every later buffer until the
// next open.
void TMMACMConverter::Fail(const std::string& message) {
  failed_ = true;
  throw EMMConverterError(message);
}

// Only a stream that needs conversion sets opened_, and only once its conversion exists; otherwise
// both buffer paths pass data through.
void TMMACMConverter::Opened() {
  if (!opened_ && enabled_) {
    const std::string refusal = RefusalReason();
    if (!refusal.empty()) throw EMMConverterError(refusal);
  }
  if (!opened_ && enabled_ && formats_differ_) {
    if (can_convert_) {
      // The conversion may settle on another block; its SourceSize replaces this request below.
      block_size_ = std::min(kMaxBlockSize, std::max(BufferSize(), kMinBlockRequest));
      conversion_ = engine::CreateACMConversion(input_format_, GetFormat(), nullptr, block_size_, RealTime());
      if (!conversion_) can_convert_ = false;
    }
    if (!can_convert_) throw EMMConverterError(kUnableToConvert);
    // Whole source blocks.
    block_size_ = conversion_->SourceSize;
    opened_ = true;
    failed_ = false;
  }
  inherited::Opened();
}

// The base starts first; the end-of-input state is cleared only on the move from stopped to
// started.
void TMMACMConverter::Started() {
  inherited::Started();
  if (opened_ && !started_) {
    started_ = true;
    more_buffers_ = false;
    end_of_input_ = false;
  }
}

// Marks everything converted as read, so output left after a stop is never delivered later.
void TMMACMConverter::DropUnread() {
  if (conversion_) conversion_->DestRead = conversion_->DestLength;
}

void TMMACMConverter::Stopped() {
  if (started_) {
    started_ = false;
    DropUnread();
  }
  inherited::Stopped();
}

// Clearing end_of_input_ lets BufferLoad pull upstream input again after the conversion is reset.
void TMMACMConverter::Reset() {
  inherited::Reset();
  skip_bytes_ = 0;
  if (conversion_) {
    engine::ResetACMConversion(conversion_);
    end_of_input_ = false;
  }
}

// A started stream is stopped the same way as in Stopped before its conversion is freed.
void TMMACMConverter::Closed() {
  if (opened_) {
    if (started_) {
      started_ = false;
      DropUnread();
    }
    opened_ = false;
    failed_ = false;
    engine::FreeACMConversion(conversion_);
  }
  inherited::Closed();
}

// Hands converted bytes on in pieces of at most BufferSize (at least 1): 10000 bytes with a
// 4096-byte buffer go as 4096, 4096 and 1808. DestRead moves before each call, and the loop ends
// if a downstream call stops the component.
void TMMACMConverter::DeliverOutput() {
  while (started_ && conversion_->DestRead < conversion_->DestLength) {
    const int32_t n = std::min(conversion_->DestLength - conversion_->DestRead, std::max(BufferSize(), 1));
    own_header_ = TMMWaveHdr{};
    own_header_.lpData = static_cast<char*>(conversion_->DestBuffer) + conversion_->DestRead;
    own_header_.dwBufferLength = static_cast<plat::DWORD>(n);
    own_header_.dwBytesRecorded = static_cast<plat::DWORD>(n);
    conversion_->DestRead += n;
    inherited::BufferReady(&own_header_);
  }
}

// Pass-through while not opened; once opened, buffers are dropped while stopped, without output or
// after a failure.
void TMMACMConverter::BufferReady(plat::WAVEHDR* lpwh) {
  if (!opened_) {
    inherited::BufferReady(lpwh);
    return;
  }
  if (!started_ || !Output() || failed_) return;
  if (!formats_differ_ || !can_convert_ || !conversion_) {
    inherited::BufferReady(lpwh);
    return;
  }
  const int32_t total = engine::ValidBytes(lpwh);
  const auto* data = reinterpret_cast<const uint8_t*>(lpwh->lpData);
  // Each slice is at most one source block, copied into the conversion's source buffer.
  for (int32_t pos = 0; pos < total && started_;) {
    const int32_t n = std::min(total - pos, block_size_);
    std::memcpy(conversion_->SourceBuffer, data + pos, static_cast<size_t>(n));
    pos += n;
    int32_t result = 0;
    try {
      result = engine::ACMConvertBlock(conversion_, n);
    } catch (...) {
      failed_ = true;
      throw;
    }
    // No output is tolerated only while the conversion keeps leftover source or is still filling;
    // otherwise the stream fails.
    if (result <= 0 && !conversion_->SourceLeft && !conversion_->NoOutput) Fail(kUnableToConvert);
    if (result > 0) DeliverOutput();
  }
}

// Fills the caller's buffer past the bytes it already holds, first from converted output, then by
// pulling and converting upstream blocks, then by flushing at end of input.
void TMMACMConverter::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  if (!opened_) {
    inherited::BufferLoad(lpwh, more_buffers);
    return;
  }
  if (!started_ || !Input()) return;
  if (failed_) {
    // A failed stream has ended; its bytes never go on as if converted.
    more_buffers = false;
    return;
  }
  if (!formats_differ_ || !can_convert_ || !conversion_) {
    inherited::BufferLoad(lpwh, more_buffers);
    return;
  }
  auto* hdr = static_cast<TMMWaveHdr*>(lpwh);
  auto* data = reinterpret_cast<uint8_t*>(hdr->lpData);
  // Lengths are clamped to 32 bits, and bytes already recorded are kept and counted.
  const int32_t length = static_cast<int32_t>(std::min<plat::DWORD>(hdr->dwBufferLength, INT32_MAX));
  int32_t recorded = std::min(engine::ValidBytes(hdr), length);
  int32_t wanted = length - recorded;
  int tries = 0;
  int64_t stalled = 0;
  // About a second of input: 176400 bytes for 44100 Hz 16-bit stereo, and never below 65536.
  const int64_t max_stalled = std::max<int64_t>(input_format_->nAvgBytesPerSec, kMinStallBytes);
  for (;;) {
    // Output still owed to skipping is dropped from what the conversion holds before anything is
    // copied.
    if (skip_bytes_ > 0) {
      const int32_t drop = static_cast<int32_t>(
          std::min<int64_t>(skip_bytes_, conversion_->DestLength - conversion_->DestRead));
      conversion_->DestRead += drop;
      skip_bytes_ -= drop;
    }
    const int32_t n = std::min(conversion_->DestLength - conversion_->DestRead, wanted);
    if (n > 0) {
      std::memcpy(data + recorded,
                  static_cast<const uint8_t*>(conversion_->DestBuffer) + conversion_->DestRead,
                  static_cast<size_t>(n));
      conversion_->DestRead += n;
      recorded += n;
      wanted -= n;
      hdr->dwBytesRecorded = static_cast<plat::DWORD>(recorded);
    }
    // A loop mark on the header, a stop, or a full buffer ends this call.
    if (hdr->LoopMark != 0 || !started_ || wanted <= 0) break;

    int32_t got = 0;
    if (!end_of_input_) {
      // One source block is pulled into the conversion's source buffer; the loop fields go in and
      // back out so upstream sees and updates the caller's loop state.
      own_header_ = TMMWaveHdr{};
      own_header_.lpData = static_cast<char*>(conversion_->SourceBuffer);
      own_header_.dwBufferLength = static_cast<plat::DWORD>(block_size_);
      engine::CopyLoopFields(*hdr, own_header_);
      more_buffers_ = false;
      inherited::BufferLoad(&own_header_, more_buffers_);
      engine::CopyLoopFields(own_header_, *hdr);
      got = engine::ValidBytes(&own_header_);
      // Input ends when upstream has no more or gives zero bytes.
      if (!more_buffers_ || got == 0) end_of_input_ = true;
    }
    if (!started_) break;
    if (got > 0) {
      int32_t result = 0;
      try {
        result = engine::ACMConvertBlock(conversion_, got);
      } catch (...) {
        failed_ = true;
        throw;
      }
      // Any output resets both the failure and the stall counts.
      if (result > 0) {
        tries = 0;
        stalled = 0;
        continue;
      }
      // Input taken (or carried) without output yet: a resampler filling its
      // filter, or a partial block waiting for the rest. That is progress.
      if (result == 0 && (conversion_->NoOutput || conversion_->SourceLeft) &&
          (stalled += got) <= max_stalled)
        continue;
      // At end of input the conversion flushes; flushed output is copied on the next round.
      if (end_of_input_) {
        const int32_t flushed = engine::ACMConvertEnd(conversion_, 0);
        if (flushed > 0) continue;
        // A refused last block is lost data, not the end of the stream.
        if (flushed < 0 || result < 0) Fail(kUnableToConvert);
        break;
      }
      if (++tries >= kMaxFailedTries) Fail(kUnableToConvert);
      continue;
    }
    // Input over: the streams give out what they still hold.
    const int32_t flushed = engine::ACMConvertEnd(conversion_, 0);
    if (flushed > 0) continue;
    if (flushed < 0) Fail(kUnableToConvert);
    break;
  }
  // More follows while upstream has buffers, converted output is unread, or source bytes are
  // carried.
  more_buffers = more_buffers_ || conversion_->DestRead < conversion_->DestLength || conversion_->SourceLeft;
}

// ---- TMMPCMConverter ----

VCL_IMPLEMENT_CLASS(
    TMMPCMConverter,
    vcl::published::BoolProp("AutoConvert", &TMMPCMConverter::AutoConvert, &TMMPCMConverter::SetAutoConvert)
        .Default(true),
    vcl::published::IntProp("SampleRate", &TMMPCMConverter::SampleRate, &TMMPCMConverter::SetSampleRate)
        .Default(11025),
    vcl::published::EnumProp("BitLength", &TMMPCMConverter::BitLength, &TMMPCMConverter::SetBitLength,
                             {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    vcl::published::EnumProp("Mode", &TMMPCMConverter::Mode, &TMMPCMConverter::SetMode,
                             {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    vcl::published::SetOfProp("Required", &TMMPCMConverter::Required, &TMMPCMConverter::SetRequired,
                              {"rpBits", "rpChannels", "rpSampleRate"})
        .Default(TMMRequiredParams{rpBits, rpChannels, rpSampleRate}))

TMMPCMConverter::TMMPCMConverter(vcl::TComponent* owner) : TMMACMConverter(owner) {}

// Outside design mode a format that is not valid PCM raises before it becomes the request.
void TMMPCMConverter::SetFormat(const WAVEFORMATEX* format) {
  if (!format || FormatFrozen()) return;
  if (!DesignMode() && !engine::IsValidPCMFormat(format))
    throw EMMConverterError(engine::LoadLibraryMessage(engine::kInvalidWaveFormatMessage));
  TMMACMConverter::SetFormat(format);
}

// A non-empty reason makes Opened raise it for any enabled stream.
std::string TMMPCMConverter::RefusalReason() const {
  const WAVEFORMATEX* in = InputFormat();
  if (in && in->nChannels > kMaxPlayableChannels)
    return "Unable to convert to destination format: " + std::to_string(in->nChannels) +
           " channels (at most 4 can be played)";
  return {};
}

// With an input, the target is its suggested PCM form, made playable, and with AutoConvert off,
// Required parameters replace its bits, channels or rate. Without one, the properties alone give
// it: the defaults b8Bit, mMono and 11025 give 8-bit mono at 11025 Hz.
void TMMPCMConverter::SuggestFormat() {
  SetTargetFormat(nullptr);
  if (!Enabled()) return;
  const WAVEFORMATEX* in = InputFormat();
  WAVEFORMATEX f{};
  if (in) {
    // More channels than the chain plays: no target, Opened refuses the stream.
    if (in->nChannels > kMaxPlayableChannels) return;
    engine::SuggestPCMFormat(in, f);
    // A zero tag means no suggestion, and so no target.
    if (f.wFormatTag == 0) return;
    // PCM the devices cannot take (wide samples, high rates) goes to a form
    // they can, through the manager.
    if (!engine::IsValidPCMFormat(&f)) f = PlayablePCMFormat(f);
    if (!auto_convert_) {
      int32_t bits = f.wBitsPerSample;
      int32_t channels = f.nChannels;
      int32_t rate = static_cast<int32_t>(f.nSamplesPerSec);
      // The enum's index gives the bits: b16Bit (1) gives (1 + 1) * 8 = 16.
      if (required_.Contains(rpBits)) bits = (bit_length_ + 1) * 8;
      if (required_.Contains(rpChannels)) channels = mode_ + 1;
      if (required_.Contains(rpSampleRate)) rate = sample_rate_;
      engine::BuildPCMFormat(f, bits, channels, rate);
    }
  } else {
    engine::BuildPCMFormat(f, (bit_length_ + 1) * 8, mode_ + 1, sample_rate_);
  }
  if (f.wFormatTag != 0) SetTargetFormat(CopyOf(f));
}

// The new target, or the input without one, goes back through SetFormat as the request, so the
// advertised format follows the properties.
void TMMPCMConverter::Resuggest() {
  SuggestFormat();
  SetFormat(TargetFormat() ? TargetFormat() : InputFormat());
}

void TMMPCMConverter::SetAutoConvert(bool value) {
  if (value == auto_convert_) return;
  auto_convert_ = value;
  Resuggest();
}

void TMMPCMConverter::SetBitLength(engine::TMMBits value) {
  if (value == bit_length_) return;
  bit_length_ = value;
  Resuggest();
}

void TMMPCMConverter::SetMode(engine::TMMMode value) {
  // Only mono and stereo can be chosen; multi-channel is ignored.
  if (value == mode_ || value >= engine::mMultiChannel) return;
  mode_ = value;
  Resuggest();
}

void TMMPCMConverter::SetSampleRate(int32_t value) {
  value = std::clamp(value, kMinRate, kMaxRate);
  if (value == sample_rate_) return;
  sample_rate_ = value;
  Resuggest();
}

void TMMPCMConverter::SetRequired(TMMRequiredParams value) {
  if (value == required_) return;
  required_ = value;
  Resuggest();
}

}  // namespace files
