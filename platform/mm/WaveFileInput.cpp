#include "platform/mm/WaveFileInput.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/kernel/ByteOrder.h"
#include "platform/kernel/UserFiles.h"
#include "platform/mm/MMIO.h"
#include "platform/mm/WaveClock.h"

namespace plat::wave {

namespace {

std::mutex path_mutex;
std::string path_override;
thread_local std::string open_problem;

std::string FilePath() {
  std::lock_guard lock(path_mutex);
  if (!path_override.empty()) return path_override;
  const char* env = std::getenv("QUELLIX_AUDIO_FILE");
  return env ? env : "";
}

constexpr WORD kTagExtensible = 0xFFFE;

// PCM samples in containers of block align / channels bytes, 1 to 4, as the
// engine's reader takes them: a plain PCM header's samples sit in the low
// bytes of a wider container (`low_bytes` above them), an extensible
// header's valid bits at its top. On success `format` says the container's
// bits, for the samples moved to the top of their containers.
bool PcmLayout(WAVEFORMATEX& format, const BYTE* chunk, size_t chunk_size, int* low_bytes) {
  *low_bytes = 0;
  if (format.nBlockAlign == 0) format.nBlockAlign = WaveFrameBytes(format.nChannels, format.wBitsPerSample);
  int bits = format.wBitsPerSample;
  const bool extensible = format.wFormatTag == kTagExtensible && chunk_size >= 40 && Le16(chunk + 16) >= 22 &&
                          Le16(chunk + 24) == WAVE_FORMAT_PCM;
  if (extensible && Le16(chunk + 18) != 0) bits = Le16(chunk + 18);
  if ((format.wFormatTag != WAVE_FORMAT_PCM && !extensible) || format.nChannels == 0 ||
      format.nSamplesPerSec == 0 || format.nBlockAlign % format.nChannels != 0 || bits == 0)
    return false;
  const int container = format.nBlockAlign / format.nChannels;
  const int bytes = (bits + 7) / 8;
  if (container < 1 || container > 4 || bytes > container || bits > format.wBitsPerSample) return false;
  // Unsigned 8-bit samples fill their byte; wider containers hold signed ones.
  if (bytes == 1 && container > 1 && !extensible) return false;
  if (!extensible) *low_bytes = container - bytes;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.wBitsPerSample = static_cast<WORD>(container * 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;
  return true;
}

// Moves samples from the low bytes of their containers to the top.
void RaiseSamples(const WAVEFORMATEX& format, int low_bytes, std::vector<BYTE>* data) {
  const size_t container = format.nBlockAlign / format.nChannels;
  const size_t shift = static_cast<size_t>(low_bytes);
  for (size_t at = 0; at + container <= data->size(); at += container) {
    BYTE* sample = data->data() + at;
    std::memmove(sample + shift, sample, container - shift);
    std::memset(sample, 0, shift);
  }
}

class FileInputStream : public ClockStream {
 public:
  FileInputStream(const WAVEFORMATEX& format, const WAVEFORMATEX& file_format, std::vector<BYTE> data)
      : ClockStream(format),
        file_format_(file_format),
        data_(std::move(data)),
        convert_(ConverterFor(file_format_, format_)) {}

 protected:
  void Produce(BYTE* out, int64_t frames, int64_t, int64_t passed) override {
    const int64_t file_frames = static_cast<int64_t>(data_.size()) / file_format_.nBlockAlign;
    const int64_t align = format_.nBlockAlign;
    const int64_t file_align = file_format_.nBlockAlign;
    if (file_frames == 0) {
      std::memset(out, SilenceByte(format_), static_cast<size_t>(frames * align));
    } else if (file_format_.nSamplesPerSec == format_.nSamplesPerSec) {
      // Frame for frame: runs of the file up to its end, and on from its start.
      int64_t at = cursor_ % file_frames;
      for (int64_t done = 0; done < frames;) {
        const int64_t run = std::min(frames - done, file_frames - at);
        convert_(data_.data() + at * file_align, file_format_, out + done * align, format_, run);
        done += run;
        at = 0;
      }
    } else {
      for (int64_t i = 0; i < frames; ++i) {
        const int64_t frame =
            (cursor_ + i) * file_format_.nSamplesPerSec / format_.nSamplesPerSec % file_frames;
        convert_(data_.data() + frame * file_align, file_format_, out + i * align, format_, 1);
      }
    }
    cursor_ += passed;
  }

 private:
  const WAVEFORMATEX file_format_;
  const std::vector<BYTE> data_;
  const FrameConverter convert_;
  int64_t cursor_ = 0;  // frames of the device format heard so far
};

class FileInputDevice : public WaveDevice {
 public:
  FileInputDevice() : WaveDevice(Direction::kIn) {}
  DeviceCaps Caps() const override {
    DeviceCaps caps;
    caps.name = "File Input";
    caps.pid = 0x12;
    return caps;
  }
  MMRESULT Open(const WAVEFORMATEX& format, WavePort&, std::unique_ptr<WaveStream>* stream) override {
    WAVEFORMATEX file_format{};
    std::vector<BYTE> data;
    const std::string path = FilePath();
    std::string problem;
    open_problem.clear();
    if (path.empty()) {
      open_problem = "the file input has no file to play (QUELLIX_AUDIO_FILE is not set)";
      return MMSYSERR_NOTENABLED;
    }
    if (!ReadWaveFile(path, &file_format, &data, &problem)) {
      open_problem = "the file input's file \"" + path + "\" " + problem;
      std::fprintf(stderr, "quellix: %s; the device does not open\n", open_problem.c_str());
      return MMSYSERR_NOTENABLED;
    }
    *stream = std::make_unique<FileInputStream>(format, file_format, std::move(data));
    return MMSYSERR_NOERROR;
  }
};

}  // namespace

std::shared_ptr<WaveDevice> MakeFileInputDevice() { return std::make_shared<FileInputDevice>(); }

bool ReadWaveFile(const std::string& path, WAVEFORMATEX* format, std::vector<BYTE>* data,
                  std::string* problem) {
  std::string ignored;
  std::string& why = problem ? *problem : ignored;
  // The whole file is held while the device plays it: a pipe or a device
  // would never end, and a file past the limit is refused rather than held.
  const UserFile read = ReadUserFile(path, kWaveInputLimits);
  if (read.result != UserFileResult::kRead) {
    why =
        read.result == UserFileResult::kMissing ? "does not exist" : UserFileProblem(read, kWaveInputLimits);
    return false;
  }
  const std::string_view file = read.text;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(file.data());
  why = file.empty() ? "is empty" : "is not a wave file";
  if (file.size() < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return false;
  why = "is cut short or damaged";
  bool have_format = false;
  int low_bytes = 0;
  size_t pos = 12;
  while (pos + 8 <= file.size()) {
    const BYTE* chunk = bytes + pos;
    const size_t size = Le32(chunk + 4);
    const size_t body = pos + 8;
    const size_t available = std::min(size, file.size() - body);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (available < 16) return false;
      const BYTE* f = bytes + body;
      WAVEFORMATEX wf{};
      wf.wFormatTag = Le16(f);
      wf.nChannels = Le16(f + 2);
      wf.nSamplesPerSec = Le32(f + 4);
      wf.nAvgBytesPerSec = Le32(f + 8);
      wf.nBlockAlign = Le16(f + 12);
      wf.wBitsPerSample = Le16(f + 14);
      if (!PcmLayout(wf, f, available, &low_bytes)) {
        why = "holds no PCM samples the file input can play";
        return false;
      }
      *format = wf;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return false;
      // A size of 0 leaves the samples' first bytes where the next header
      // would be: they are a header only if that chunk fits in the RIFF chunk.
      const size_t riff_end = std::min<size_t>(file.size(), size_t{8} + Le32(bytes + 4));
      int64_t next_header = -1;
      if (size == 0 && body + 8 <= riff_end && body + 8 + Le32(bytes + body + 4) <= riff_end)
        next_header = static_cast<int64_t>(body);
      const int64_t end = WaveDataEnd(static_cast<int64_t>(body), static_cast<DWORD>(size),
                                      static_cast<int64_t>(file.size()), next_header);
      data->assign(bytes + body, bytes + end);
      if (low_bytes > 0) RaiseSamples(*format, low_bytes, data);
      why.clear();
      return true;
    }
    if (size > file.size()) break;
    pos = body + size + (size & 1);
  }
  return false;
}

}  // namespace plat::wave

namespace plat::wavedev {

void SetFileInputPath(const std::string& path) {
  std::lock_guard lock(wave::path_mutex);
  wave::path_override = path;
}

std::string TakeFileInputProblem() { return std::exchange(wave::open_problem, {}); }

}  // namespace plat::wavedev
