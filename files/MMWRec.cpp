/*
 * Builds the recorder from an inner wave input and wave file, relays their events as its own, and
 * turns Record and Stop into starts and stops of the input. Each Record gets a run number in run_.
 * When the file closes itself it posts that number to a utility window, and the handler stops the
 * input only if that run is still current, then tells of the file's end once. A change of the wave
 * stops any run and is bracketed by updating_. A non-PCM format is stored with the form as a
 * binary record.
 */
#include "files/MMWRec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/MMWaveIO.h"
#include "files/MMACMDlg.h"
#include "platform/user/Messages.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Filer.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/TypInfo.h"
#include "platform/vcl/UtilWindow.h"

namespace files {

namespace {

// Posted to the recorder's window: end the run numbered in wParam.
constexpr plat::UINT kStopRun = plat::WM_USER + 1;

// The largest record a stored format may hold: the record and its 16-bit extra count.
constexpr int64_t kMaxStoredFormat = 18 + 0xFFFF;

// Equal only when both records have the same size by GetWaveFormatSize and the same bytes, extra
// bytes included; memcmp runs only after the sizes match.
bool SameFormat(const plat::WAVEFORMATEX* a, const plat::WAVEFORMATEX* b) {
  const int32_t size = engine::GetWaveFormatSize(a);
  return size == engine::GetWaveFormatSize(b) && std::memcmp(a, b, static_cast<size_t>(size)) == 0;
}

}  // namespace

VCL_IMPLEMENT_CLASS(
    TMMWaveRecorder, engine::DSPOutputProp(),
    ObjProp("Wave", &TMMWaveRecorder::Wave, &TMMWaveRecorder::SetWave),
    IntProp("BufferSize", &TMMWaveRecorder::BufferSize, &TMMWaveRecorder::SetBufferSize)
        .Default(engine::kDefaultBufferSize),
    IntProp("NumBuffers", &TMMWaveRecorder::NumBuffers, &TMMWaveRecorder::SetNumBuffers).Default(10),
    IntProp("DeviceID", &TMMWaveRecorder::DeviceID, &TMMWaveRecorder::SetDeviceID)
        .Default(0)
        .Idents(engine::DeviceIdIdents()),
    EnumProp("CallBackMode", &TMMWaveRecorder::CallBackMode, &TMMWaveRecorder::SetCallBackMode,
             {"cmWindow", "cmCallback", "cmThread"})
        .Default(engine::cmWindow),
    StrProp("ProductName", &TMMWaveRecorder::ProductName, &TMMWaveRecorder::SetProductName).Stored(false),
    EnumProp("TimeFormat", &TMMWaveRecorder::TimeFormat, &TMMWaveRecorder::SetTimeFormat,
             {"tfMillisecond", "tfByte", "tfSample"})
        .Default(engine::tfByte),
    IntProp("MaxRecordTime", &TMMWaveRecorder::MaxRecordTime, &TMMWaveRecorder::SetMaxRecordTime).Default(-1),
    EnumProp("Mode", &TMMWaveRecorder::Mode, &TMMWaveRecorder::SetMode, {"mMono", "mStereo", "mMultiChannel"})
        .Default(engine::mMono),
    EnumProp("BitLength", &TMMWaveRecorder::BitLength, &TMMWaveRecorder::SetBitLength, {"b8Bit", "b16Bit"})
        .Default(engine::b8Bit),
    IntProp("SampleRate", &TMMWaveRecorder::SampleRate, &TMMWaveRecorder::SetSampleRate).Default(11025),
    StrProp("InputFormat", &TMMWaveRecorder::InputFormat,
            static_cast<void (TMMWaveRecorder::*)(const std::string&)>(&TMMWaveRecorder::SetInputFormat))
        .Stored(false),
    BoolProp("OverwriteExisting", &TMMWaveRecorder::OverwriteExisting, &TMMWaveRecorder::SetOverwriteExisting)
        .Default(true),
    EventProp("OnStart", &TMMWaveRecorder::OnStart), EventProp("OnStop", &TMMWaveRecorder::OnStop),
    EventProp("OnPause", &TMMWaveRecorder::OnPause), EventProp("OnRestart", &TMMWaveRecorder::OnRestart),
    EventProp("OnChange", &TMMWaveRecorder::OnChange), EventProp("OnData", &TMMWaveRecorder::OnData))

TMMWaveRecorder::TMMWaveRecorder(vcl::TComponent* owner) : engine::TMMDSPComponent(owner) {
  wave_file_ = new TMMWaveFile(this);
  // A name whose file is not yet on disk has to be accepted, since recording creates the file.
  wave_file_->Wave()->SetFileMustExist(false);
  wave_file_->OnChange = [this](vcl::TObject* sender) { FileChange(sender); };
  wave_file_->OnChanged = [this](vcl::TObject* sender) { FileChanged(sender); };
  wave_file_->OnClose = [this](vcl::TObject* sender) { FileClosed(sender); };
  wave_in_ = new engine::TMMWaveIn(this);
  wave_in_->SetOutput(wave_file_);
  wave_in_->OnStart = [this](vcl::TObject*) {
    if (OnStart) OnStart(this);
  };
  wave_in_->OnStop = [this](vcl::TObject* sender) { InputStopped(sender); };
  wave_in_->OnPause = [this](vcl::TObject*) {
    if (OnPause) OnPause(this);
  };
  wave_in_->OnRestart = [this](vcl::TObject*) {
    if (OnRestart) OnRestart(this);
  };
  wave_in_->OnBufferReady = [this](vcl::TObject*, plat::WAVEHDR* lpwh) {
    if (OnData) OnData(this, lpwh);
  };
  // The recorder publishes no Input; it takes the file's buffers all the same.
  SetConnectableAsInput(true);
  wave_file_->SetOutput(this);
  SetConnectableAsInput(false);
  // No window at design time, so FileClosed, which needs wnd_, posts no stop there.
  if (!DesignMode())
    wnd_ = vcl::AllocateUtilityWindow(
        [this](plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam, plat::LPARAM lparam) {
          return WindowProc(hwnd, message, wparam, lparam);
        });
}

TMMWaveRecorder::~TMMWaveRecorder() {
  // Destroying is called first; Stop's errors are swallowed so the window and the inner components
  // are still freed.
  Destroying();
  try {
    Stop();
  } catch (const vcl::Exception&) {
    // Nobody is left to hear it.
  }
  // The window goes first, so no posted stop reaches WindowProc once the inner components are
  // deleted.
  if (wnd_) vcl::DeallocateUtilityWindow(wnd_);
  wnd_ = nullptr;
  // The file's handlers are cleared before the file is deleted: its destructor closes the file,
  // which would otherwise call back into this half-destroyed recorder.
  wave_file_->OnChange = nullptr;
  wave_file_->OnChanged = nullptr;
  wave_file_->OnClose = nullptr;
  delete wave_file_;
  wave_file_ = nullptr;
  delete wave_in_;
  wave_in_ = nullptr;
}

plat::LRESULT TMMWaveRecorder::WindowProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                          plat::LPARAM lparam) {
  if (message != kStopRun) return plat::DefWindowProcA(hwnd, message, wparam, lparam);
  // A stop posted for a run that has already ended is no stop of a later one.
  if (static_cast<uint32_t>(wparam) == run_) {
    // A run stopped meanwhile, or being stopped, ended by the caller's hand.
    const bool ends_here = stopping_ == 0 && wave_in_->DeviceOpened();
    // ends_here is taken before Stop, because Stop closes the device and DeviceOpened can no
    // longer tell afterwards. Example: run 3's file fills the disk and posts 3; if Record has
    // started run 4 meanwhile, wparam 3 differs from run_ and nothing is stopped.
    try {
      Stop();
    } catch (const vcl::Exception&) {
      vcl::ReportException(this);
    }
    // A file that ended the run by itself is told of once.
    if (ends_here && wave_file_->FileEnd() != TMMCustomWaveFile::feNone && ended_run_ != run_) {
      // ended_run_ keeps a second stop posted for the same run from telling of the end again.
      ended_run_ = run_;
      try {
        // With no handler the text is thrown only to be caught below, so the application's
        // exception report shows it.
        if (!OnFileEnded) throw EMMWaveRecorderError(FileEndText());
        OnFileEnded(this);
      } catch (...) {
        vcl::ReportException(this);
      }
    }
  }
  return 0;
}

// Empty for feNone. Otherwise the reason, then either where the recording is kept or that the file
// could not be completed, chosen by FileEndKept.
std::string TMMWaveRecorder::FileEndText() const {
  std::string why;
  switch (wave_file_->FileEnd()) {
    case TMMCustomWaveFile::feNone:
      return {};
    case TMMCustomWaveFile::feDiskFull:
      why = "The disk is full: the recording has stopped.";
      break;
    case TMMCustomWaveFile::feSizeLimit:
      why = "The recording has reached the most a wave file can hold and has stopped.";
      break;
    case TMMCustomWaveFile::feWriteError:
      why = "The recording could not be written any further and has stopped.";
      break;
  }
  const std::string name = Wave()->FileName();
  if (!wave_file_->FileEndKept()) return why + " The file " + name + " could not be completed.";
  return why + " What was recorded is kept in " + name + ".";
}

void TMMWaveRecorder::Record() {
  // Returns quietly, raising nothing, while the input runs or while the wave has no file name.
  if (wave_in_->DeviceStarted() || Wave()->FileName().empty()) return;
  // run_ moves on before the input starts, so a close posted during the start already names this
  // run.
  ++run_;
  // GetPosition gives -1 only for a wave without a record; an appended run then counts from 0.
  start_samples_ = Wave()->GetPosition() >= 0 ? Wave()->PositionSamples() : 0;
  // Cleared on both paths, so FileChange ignores only the notices that arrive while Start runs.
  starting_ = true;
  try {
    wave_in_->Start();
  } catch (...) {
    starting_ = false;
    throw;
  }
  starting_ = false;
}

void TMMWaveRecorder::Stop() {
  // Waits inside serve the thread's messages: a posted stop handled there is this stop's.
  ++stopping_;
  try {
    wave_in_->Stop();
    wave_in_->Close();
  } catch (...) {
    --stopping_;
    throw;
  }
  --stopping_;
}

// kClosed alone when the device is closed; otherwise kOpened with kStarted and kPaused added. For
// example, an open, started and paused device gives 2 | 4 | 8 = 14.
int32_t TMMWaveRecorder::DeviceState() const {
  if (!wave_in_->DeviceOpened()) return kClosed;
  int32_t state = kOpened;
  if (wave_in_->DeviceStarted()) state |= kStarted;
  if (wave_in_->DevicePaused()) state |= kPaused;
  return state;
}

int64_t TMMWaveRecorder::Position() const {
  const plat::WAVEFORMATEX* format = wave_in_->GetFormat();
  // Samples of the wave in the recorder's unit, whatever the wave's own unit is.
  auto in_time_format = [&](int64_t samples) -> int64_t {
    if (!format || format->nSamplesPerSec == 0) return 0;
    switch (wave_in_->TimeFormat()) {
      case engine::tfMillisecond:
        return engine::WaveSamplesToTime64(format, samples);
      case engine::tfByte:
        return engine::WaveSamplesToBytes64(format, samples);
      case engine::tfSample:
        break;
    }
    return samples;
  };
  if (wave_in_->DeviceOpened()) {
    int64_t position = wave_in_->GetPosition();
    if (!OverwriteExisting()) position += in_time_format(start_samples_);
    return position;
  }
  // When closed: 0 if the next run overwrites or there is no record; otherwise the wave's current
  // position, so a continued file shows where recording will resume.
  if (OverwriteExisting() || Wave()->GetPosition() < 0) return 0;
  return in_time_format(Wave()->PositionSamples());
}

void TMMWaveRecorder::SetBufferSize(int32_t value) {
  wave_in_->SetBufferSize(value);
  inherited::SetBufferSize(value);
}

void TMMWaveRecorder::SetTimeFormat(engine::TMMTimeFormats value) {
  // Both are set so the wave's own GetPosition reads in the same unit as the recorder's Position.
  wave_in_->SetTimeFormat(value);
  Wave()->SetTimeFormat(value);
}

std::string TMMWaveRecorder::InputFormat() const {
  std::string tag, text;
  if (GetWaveFormatText(wave_in_->GetFormat(), tag, text)) return tag + " " + text;
  const std::string unknown = engine::LoadLibraryMessage(6);
  return unknown.empty() ? "Unknown" : unknown;
}

void TMMWaveRecorder::SetInputFormat(const std::string&) {
  // While a form is loaded the stored text is dropped without a word; at any other time the user
  // is told to use SelectFormat.
  if (ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading)) return;
  vcl::MessageDlg("This is a read-only property, please use SelectFormat.", vcl::mtInformation,
                  vcl::TMsgDlgButtons{vcl::mbOK}, 0);
}

void TMMWaveRecorder::SetFormat(const plat::WAVEFORMATEX* format) {
  // updating_ is set from FileChange to FileChanged, and any format that arrives while the wave
  // changes is ignored here.
  if (updating_) return;
  const plat::WAVEFORMATEX* current = wave_in_ ? wave_in_->GetFormat() : nullptr;
  // A format that differs from the input's, or the first one, goes to the input; a null or equal
  // format goes to the base class.
  if (format && wave_in_ && (!current || !SameFormat(format, current))) {
    // It comes back down through the file and takes the path below.
    wave_in_->SetFormat(format);
    return;
  }
  inherited::SetFormat(format);
}

// ---- Stored format ----

bool TMMWaveRecorder::StoresWaveFormat() const {
  // Only a non-PCM format gets the binary record; a PCM format, or none, writes nothing.
  const plat::WAVEFORMATEX* format = GetFormat();
  return format && format->wFormatTag != plat::WAVE_FORMAT_PCM;
}

void TMMWaveRecorder::DefineProperties(vcl::TFiler& filer) {
  inherited::DefineProperties(filer);
  filer.DefineBinaryProperty(
      "WaveFormatEx", [this](vcl::TStream& s) { ReadWaveFormat(s); },
      [this](vcl::TStream& s) { WriteWaveFormat(s); }, StoresWaveFormat());
}

void TMMWaveRecorder::ReadWaveFormat(vcl::TStream& stream) {
  const int64_t size = stream.Size() - stream.Position();
  if (size < 18 || size > kMaxStoredFormat)
    throw EMMWaveRecorderError("WaveFormatEx: " + std::to_string(size) + " bytes are no wave format");
  // Room for a whole record even when the stored one is the bare 18 bytes.
  std::vector<uint8_t> bytes(std::max<size_t>(static_cast<size_t>(size), sizeof(plat::WAVEFORMATEX)), 0);
  stream.ReadBuffer(bytes.data(), size);
  const auto* format = reinterpret_cast<const plat::WAVEFORMATEX*>(bytes.data());
  // A PCM record carries no extra bytes whatever its count says.
  const int64_t needed = format->wFormatTag == plat::WAVE_FORMAT_PCM ? 18 : 18 + int64_t{format->cbSize};
  // Example: a stored non-PCM record of 20 bytes with cbSize 2 needs 20 bytes and is taken; with
  // cbSize 4 it needs 22 and raises.
  if (size < needed)
    throw EMMWaveRecorderError("WaveFormatEx: the record announces " + std::to_string(needed) +
                               " bytes but holds " + std::to_string(size));
  if (format->nChannels == 0 || format->nSamplesPerSec == 0 || format->nAvgBytesPerSec == 0 ||
      format->nBlockAlign == 0)
    throw EMMWaveRecorderError("WaveFormatEx: the record is no usable wave format");
  wave_in_->SetFormat(format);
}

void TMMWaveRecorder::WriteWaveFormat(vcl::TStream& stream) {
  const plat::WAVEFORMATEX* format = wave_in_->GetFormat();
  const int32_t size = engine::GetWaveFormatSize(format);
  // Nothing is written when GetWaveFormatSize gives 0 or less.
  if (size > 0) stream.WriteBuffer(format, size);
}

// ---- Relays ----

void TMMWaveRecorder::FileChange(vcl::TObject*) {
  // The file the recorder itself creates at Record is no change of the wave.
  if (starting_) return;
  // updating_ stays set until FileChanged, which the file sends after it has taken the wave's
  // format, so a format reaching SetFormat meanwhile is ignored. Stop ends any run before the
  // observers hear of the change.
  updating_ = true;
  Stop();
  if (OnChange) OnChange(this);
}

void TMMWaveRecorder::FileChanged(vcl::TObject*) { updating_ = false; }

void TMMWaveRecorder::FileClosed(vcl::TObject*) {
  // Posts only while the device is open and the window exists; wparam carries the current run so
  // WindowProc can tell a stale stop.
  if (!wave_in_->DeviceOpened() || !wnd_) return;
  plat::PostMessageA(wnd_, kStopRun, static_cast<plat::WPARAM>(run_), 0);
}

void TMMWaveRecorder::InputStopped(vcl::TObject*) {
  // The device is closed before OnStop runs.
  wave_in_->Close();
  if (OnStop) OnStop(this);
}

}  // namespace files
