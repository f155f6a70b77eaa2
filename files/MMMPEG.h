#pragma once
// MPEG audio files through the decoder module "MMMPEG32.DLL": the loader that
// binds it, the file tests, TMMMpeg (one decoder instance and the stream's
// properties) and TMMMPEGFile, the file class that feeds a chain with the
// decoded 16-bit PCM.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/MMObj.h"
#include "engine/MMTrigg.h"
#include "files/MMAudio.h"
#include "files/MMMPType.h"

namespace files {

class EMMMpegError : public vcl::Exception {
 public:
  using Exception::Exception;
};

// Binds the decoder once per process; a failure shows the error box and a
// later call tries again.
bool LoadMpegDecoder();
// The unit's shut-down: frees the module when it is loaded.
void UnloadMpegDecoder();
// The module the loader loads ("MMMPEG32.DLL"); tests point it at broken
// modules. Unloads a loaded module first.
void SetMpegDecoderModule(const std::string& name);
// Tests: while held, walks over a file's frames on a worker thread wait
// before they begin (they still end at once when their file is closed).
void HoldMpegScans(bool hold);

bool IsMpegFile(const std::string& file_name);
bool IsMpegFileEx(const std::string& file_name, const TMMDecryptCallback& decrypt, void* user,
                  int32_t decrypt_mode);
bool GetMpegFileInfo(const std::string& file_name, TMpegInfoRecord& info, bool scan, int32_t decrypt_mode,
                     void* user, const TMMDecryptCallback& decrypt);

class TMpegScanJob;

class TMMMpeg : public engine::TMMObject {
  VCL_DECLARE_CLASS(TMMMpeg, engine::TMMObject)
 public:
  TMMMpeg();
  ~TMMMpeg() override;

  void Assign(const vcl::TPersistent* source) override;
  void Changed() override;

  void Clear();
  void Open();
  void Close();
  void Reset();
  // Bytes of PCM written; 0 while not opened.
  int32_t ReadData(void* buffer, int32_t size);
  void Abort();
  void SetPosition(int32_t frame);
  int32_t GetPosition() const;
  // In samples of the output, at the first frame's rate: a seek lands on
  // the sample, and what follows decodes as in a run from the start.
  void SetSamplePosition(int64_t sample);
  int64_t GetSamplePosition() const;
  void SetTimePosition(int32_t ms);
  int32_t GetTimePosition() const;
  int32_t FrameBytes() const;
  // The output format, null without a file.
  const plat::WAVEFORMATEX* PCMFormat() const;
  void ScanFile(int32_t mode = 1);
  void ScanFileEx(int32_t a = 0, int32_t b = 0);
  void EncryptFile(const std::string& file_name, int32_t a = 0, int32_t b = 0,
                   int32_t c = 0);  // published: callers of the component use it
  bool ReadTagInfo(TMMTagInfo& tag) const;
  bool IsEmpty() const;
  bool Opened() const { return opened_; }
  bool Done() const;
  const TMpegInfoRecord& Info() const { return info_; }

  int32_t TrailingHeader() const { return trailing_header_; }
  void SetTrailingHeader(int32_t value);
  std::string FileName() const;
  void SetFileName(const std::string& name);
  TMpegVersion Version() const { return IsEmpty() ? v1 : static_cast<TMpegVersion>(info_.Version); }
  int32_t Layer() const { return IsEmpty() ? 0 : info_.Layer; }
  TSampleMode Mode() const { return IsEmpty() ? smStereo : static_cast<TSampleMode>(info_.Mode); }
  int32_t BitRate() const { return IsEmpty() ? 0 : info_.BitRate; }
  int32_t SampleRate() const { return IsEmpty() ? 0 : info_.SampleRate; }
  int32_t Frames() const { return IsEmpty() ? 0 : info_.Frames; }
  int32_t Time() const { return IsEmpty() ? 0 : info_.PlayTime; }
  double FrameTime() const { return IsEmpty() ? 0 : info_.FrameTime; }
  void IgnoreWrite(int32_t) {}
  TChannelMode ChannelMode() const;
  void SetChannelMode(TChannelMode value);
  bool Exactposition() const { return exact_position_; }
  void SetExactposition(bool value);

  // The true length of a stream needs a walk over all its frames. With this
  // on, a long file's walk runs on a worker thread after SetFileName returns:
  // until it ends the length is an estimate from the first frame, and the
  // decoder plays meanwhile. Off, the first question for the length walks.
  void SetScanInBackground(bool value);
  // Percent of the walk on the worker thread read so far; -1 when none runs.
  int32_t ScanProgress() const;
  // After OnScanEnded: takes the walk's length, index and rates (nothing
  // when it failed) and fires OnChange. The caller holds whatever reads this
  // decoder on other threads.
  void TakeScanResult();
  // On the main thread. Without OnScanEnded the result is taken at once.
  vcl::TNotifyEvent OnScanProgress;
  vcl::TNotifyEvent OnScanEnded;

 private:
  friend class TMpegScanJob;
  static void ChangeCallback(void* user);
  void StartScan();
  void StopScan();
  void ScanProgressed();
  void ScanEnded();
  void Check(int32_t code, const std::string& suffix = {}) const;
  void BuildFormat();

  TMpegHandle handle_ = nullptr;
  std::string given_name_;  // as the caller wrote it
  std::string resolved_name_;
  int32_t trailing_header_ = 0;
  bool exact_position_ = false;
  bool opened_ = false;
  TMpegInfoRecord info_{};
  // Aligned for callers that read its fields in place.
  alignas(4) plat::WAVEFORMATEX pcm_format_{};
  bool scan_in_background_ = false;
  TMpegScanJob* scan_ = nullptr;  // the walk this decoder waits for, shared
};

class TMMMPEGFile : public TMMCustomFile {
  VCL_DECLARE_CLASS(TMMMPEGFile, TMMCustomFile)
 public:
  explicit TMMMPEGFile(vcl::TComponent* owner);
  ~TMMMPEGFile() override;

  TMMMpeg* Mpeg() const { return mpeg_.get(); }
  void Assign(const vcl::TPersistent* source) override;

  static TMMAudioFileType FileTypeId() { return ftMpeg; }
  static bool CanOpenFile(const std::string& file_name, const TMMDecryptCallback& decrypt, void* user,
                          int32_t decrypt_mode);
  static bool GetFileInfo(const std::string& file_name, TMMFileInfo& info, bool scan, int32_t decrypt_mode,
                          void* user, const TMMDecryptCallback& decrypt);
  static std::string GetFilter() {
    return "MPEG Files (*.mp1;*.mp2;*.mp3;*.mpga;*.atx)|*.mp1;*.mp2;*.mp3;*.mpga;*.atx|Antex Files "
           "(*.atx)|*.atx";
  }
  static std::string GetExtensions() { return "*.mp1;*.mp2;*.mp3;*.mpga;*.atx"; }

  int32_t GetBlockSize() override { return mpeg_->FrameBytes(); }
  void SetTrailingHeader(int32_t value) override { mpeg_->SetTrailingHeader(value); }
  int32_t GetTrailingHeader() override { return mpeg_->TrailingHeader(); }
  bool IsEmpty() override { return mpeg_->IsEmpty(); }
  int32_t GetTime() override { return mpeg_->Time(); }
  std::string GetFileName() override { return mpeg_->FileName(); }
  void SetFileName(const std::string& name) override;
  int64_t GetPosition() override { return mpeg_->GetPosition(); }
  void SetPosition(int64_t pos) override;
  int64_t GetTimePosition() override { return mpeg_->GetTimePosition(); }
  void SetTimePosition(int64_t ms) override;
  int32_t GetSampleRate() override { return mpeg_->SampleRate(); }
  int32_t GetChannels() override;
  int32_t GetBitRate() override { return mpeg_->BitRate(); }
  void AbortRead() override { mpeg_->Abort(); }
  void SetDecryptCallback(const TMMDecryptCallback&) override {}
  void SetDecryptMode(int32_t) override {}
  void ScanFile() override { mpeg_->ScanFile(); }
  void ScanFileEx() override { mpeg_->ScanFileEx(); }
  void EncryptFile() override {}
  void ReadTagInfo(TMMTagInfo& tag) override { mpeg_->ReadTagInfo(tag); }
  void SetScanInBackground(bool value) override { mpeg_->SetScanInBackground(value); }
  int32_t ScanProgress() override { return mpeg_->ScanProgress(); }
  void TakeScanResult() override;

  void Opened() override;
  void Closed() override;
  void Started() override;
  void Stopped() override;
  void BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) override;

  // The published view.
  std::string FileNameProp() const { return mpeg_->FileName(); }
  bool Enabled() const { return const_cast<TMMMPEGFile*>(this)->GetEnabled(); }
  void SetEnabledProp(bool value) { SetEnabled(value); }
  int32_t BitRateProp() const { return mpeg_->BitRate(); }
  int32_t SampleRateProp() const { return mpeg_->SampleRate(); }
  int32_t ChannelsProp() const { return const_cast<TMMMPEGFile*>(this)->GetChannels(); }
  int32_t TrailingHeaderProp() const { return mpeg_->TrailingHeader(); }
  void SetTrailingHeaderProp(int32_t value) { mpeg_->SetTrailingHeader(value); }
  TMpegVersion Version() const { return mpeg_->Version(); }
  int32_t Layer() const { return mpeg_->Layer(); }
  TSampleMode Mode() const { return mpeg_->Mode(); }
  int32_t Frames() const { return mpeg_->Frames(); }
  int32_t Time() const { return mpeg_->Time(); }
  TChannelMode ChannelMode() const { return mpeg_->ChannelMode(); }
  void SetChannelMode(TChannelMode value) { mpeg_->SetChannelMode(value); }
  bool Exactposition() const { return mpeg_->Exactposition(); }
  void SetExactposition(bool value) { mpeg_->SetExactposition(value); }
  void IgnoreWrite(int32_t) override {}

  engine::TMMErrorEvent OnError;

 private:
  void MpegChanged();

  std::unique_ptr<TMMMpeg> mpeg_;
  bool opened_ = false;
  bool started_ = false;
  bool taking_scan_ = false;
  int64_t saved_sample_ = 0;
};

}  // namespace files
