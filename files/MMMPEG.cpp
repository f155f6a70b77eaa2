/*
 * Binds the MPEG decoder module by entry name and wraps it in TMMMpeg, one decoder handle per
 * object, and in TMMMPEGFile, a chain source that fills buffers with decoded PCM. One-off
 * questions about a file use a TempDecoder that is released in every case. Each live handle counts
 * as a user of the module loader, so the module stays loaded while handles exist. Files larger
 * than kForegroundScanBytes are walked by a TMpegScanJob on a worker thread, shared by every
 * decoder joining the same path; its notices are queued to the main thread, and TakeScanResult
 * copies the finished walk into the decoder. The decoder's change callback refreshes its info and
 * PCM format, which TMMMPEGFile passes on as its own format.
 */
#include "files/MMMPEG.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "engine/MMWaveIO.h"
#include "files/MMFileGuard.h"
#include "files/ModuleLoader.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/VclThread.h"

namespace files {

namespace {

// Message numbers passed to engine::LoadLibraryMessage.
constexpr uint16_t kMsgUnableToLoad = 40;
constexpr uint16_t kMsgChangeWhileOpen = 60;
// A file up to this size is walked where it is opened: its walk is over in
// a few milliseconds, sooner than a worker thread would report it.
constexpr uintmax_t kForegroundScanBytes = 1u << 20;

// The decoder's entries, bound by name in this order.
struct MpegEntries {
  mpeg_Version_t Version;
  mpeg_Init_t Init;
  mpeg_Done_t Done;
  mpeg_SetDecryptCallback_t SetDecryptCallback;
  mpeg_SetDecryptMode_t SetDecryptMode;
  mpeg_Clear_t Clear;
  mpeg_SetTrailingHeader_t SetTrailingHeader;
  mpeg_SetFileOffset_t SetFileOffset;
  mpeg_SetExactPosition_t SetExactPosition;
  mpeg_SetFileName_t SetFileName;
  mpeg_GetFileName_t GetFileName;
  mpeg_GetEmpty_t GetEmpty;
  mpeg_GetFileInfo_t GetFileInfo;
  mpeg_SetChannelMode_t SetChannelMode;
  mpeg_GetChannelMode_t GetChannelMode;
  mpeg_SetPosition_t SetPosition;
  mpeg_GetPosition_t GetPosition;
  mpeg_OpenFile_t OpenFile;
  mpeg_CloseFile_t CloseFile;
  mpeg_ResetFile_t ResetFile;
  mpeg_ReadDataBytes_t ReadDataBytes;
  mpeg_ReadDataBytesEx_t ReadDataBytesEx;
  mpeg_AbortReadData_t AbortReadData;
  mpeg_GetDone_t GetDone;
  mpeg_ScanFile_t ScanFile;
  mpeg_ScanFileEx_t ScanFileEx;
  mpeg_EncryptFile_t EncryptFile;
  mpeg_ReadID3Tag_t ReadID3Tag;
  mpeg_GetErrorText_t GetErrorText;
  mpeg_SetScanDeferred_t SetScanDeferred;
  mpeg_TakeScan_t TakeScan;
  mpeg_GetScanned_t GetScanned;
  mpeg_SetSamplePosition_t SetSamplePosition;
  mpeg_GetSamplePosition_t GetSamplePosition;
};

constexpr const char* kEntryNames[] = {"mpeg_Version",
                                       "mpeg_Init",
                                       "mpeg_Done",
                                       "mpeg_SetDecryptCallback",
                                       "mpeg_SetDecryptMode",
                                       "mpeg_Clear",
                                       "mpeg_SetTrailingHeader",
                                       "mpeg_SetFileOffset",
                                       "mpeg_SetExactPosition",
                                       "mpeg_SetFileName",
                                       "mpeg_GetFileName",
                                       "mpeg_GetEmpty",
                                       "mpeg_GetFileInfo",
                                       "mpeg_SetChannelMode",
                                       "mpeg_GetChannelMode",
                                       "mpeg_SetPosition",
                                       "mpeg_GetPosition",
                                       "mpeg_OpenFile",
                                       "mpeg_CloseFile",
                                       "mpeg_ResetFile",
                                       "mpeg_ReadDataBytes",
                                       "mpeg_ReadDataBytesEx",
                                       "mpeg_AbortReadData",
                                       "mpeg_GetDone",
                                       "mpeg_ScanFile",
                                       "mpeg_ScanFileEx",
                                       "mpeg_EncryptFile",
                                       "mpeg_ReadID3Tag",
                                       "mpeg_GetErrorText",
                                       "mpeg_SetScanDeferred",
                                       "mpeg_TakeScan",
                                       "mpeg_GetScanned",
                                       "mpeg_SetSamplePosition",
                                       "mpeg_GetSamplePosition"};
// Checks only the count, one pointer-sized field per name; a reordering still compiles, so both
// lists must change together.
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) * sizeof(void*) == sizeof(MpegEntries));

// Decoders made by live objects count as users: the module stays until the last is done.
TModuleBinding<MpegEntries>& Binding() {
  // A function-local static, created on first call and shared by every caller.
  static TModuleBinding<MpegEntries> binding("MMMPEG32.DLL", kEntryNames, std::size(kEntryNames));
  return binding;
}

const MpegEntries& Api() { return Binding().Api(); }
TModuleLoader& TheLoader() { return Binding().Loader(); }

// Returns empty text when the module will not load or cannot describe the code. The last byte is
// forced to zero so that an unterminated reply still ends inside the buffer.
std::string ErrorText(int32_t code) {
  char buffer[256] = {};
  if (!LoadMpegDecoder() || Api().GetErrorText(code, buffer, sizeof buffer) != 0) return {};
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

// ID3v1 text: cut at the first zero byte, blanks trimmed, Latin-1 to UTF-8.
std::string TagText(const uint8_t* p, size_t length) {
  // For example, "Abc  " followed by a zero byte in a 30-byte field gives n = 3 after trimming.
  size_t n = 0;
  while (n < length && p[n] != 0) ++n;
  while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t')) --n;
  size_t start = 0;
  while (start < n && (p[start] == ' ' || p[start] == '\t')) ++start;
  std::string out;
  for (size_t i = start; i < n; ++i) {
    // Latin-1 bytes stand for the code points of the same value, so bytes below 0x80 pass through
    // and 0xE9 becomes 0xC3 0xA9.
    if (p[i] < 0x80) {
      out += static_cast<char>(p[i]);
    } else {
      // The top two bits go into the lead byte (0xC2 or 0xC3) and the low six into the
      // continuation byte.
      out += static_cast<char>(0xC0 | p[i] >> 6);
      out += static_cast<char>(0x80 | (p[i] & 0x3F));
    }
  }
  return out;
}

void TagFromImage(const uint8_t* image, TMMTagInfo& tag) {
  // Starts from an empty tag so that fields not read keep their defaults.
  tag = TMMTagInfo{};
  tag.Title = TagText(image + kId3Title, 30);
  tag.Artist = TagText(image + kId3Artist, 30);
  tag.Album = TagText(image + kId3Album, 30);
  tag.Year = TagText(image + kId3Year, 4);
  tag.Comment = TagText(image + kId3Comment, 28);
  // A zero byte, then the track number, read as one 16-bit value. An older
  // tag whose comment runs over these bytes has no track.
  if (image[kId3Zero] == 0) tag.Track = static_cast<uint16_t>(image[kId3Zero] | image[kId3Track] << 8);
  // The genre is kept both as its number and as its name.
  tag.Genre = image[kId3Genre];
  tag.GenreName = MpegGenreName(tag.Genre);
  tag.Flag = 0;
}

// A RIFF WAVE header: its format tag, or -1 for no wave file.
int32_t WaveFormatTag(const std::string& file_name) {
  engine::TWaveIORec* rec = nullptr;
  // Any read failure, including a file that is not RIFF, reads as -1; the info is freed only after
  // a successful read.
  if (engine::WaveReadInfo(rec, file_name.c_str(), kWaveForm, kWaveReadFlags) != engine::WIOERR_NOERROR)
    return -1;
  const int32_t tag = rec->wfx.wFormatTag;
  engine::WaveFreeInfo(rec);
  return tag;
}

bool IsMpegTag(int32_t tag) { return tag == 0x50 || tag == 0x55; }

bool NameUsable(const std::string& file_name) {
  if (file_name.empty()) return false;
  const std::string upper = vcl::UpperCase(file_name);
  return upper.find("RESOURCE://") != std::string::npos || upper.find("POINTER://") != std::string::npos ||
         plat::GetFileAttributesA(file_name.c_str()) != plat::INVALID_FILE_ATTRIBUTES;
}

// A decoder instance for one question, released in every case.
class TempDecoder {
 public:
  // The error code is dropped; on failure get() returns null, and every caller checks it.
  TempDecoder() {
    int32_t error = 0;
    handle_ = Api().Init(&error, nullptr, nullptr);
  }
  ~TempDecoder() {
    if (handle_) Api().Done(&handle_);
  }
  TempDecoder(const TempDecoder&) = delete;
  TempDecoder& operator=(const TempDecoder&) = delete;
  TMpegHandle get() const { return handle_; }

 private:
  TMpegHandle handle_ = nullptr;
};

// ---- walks on a worker thread ----

struct ScanHold {
  // Shared by every scan job: while held is set, a walk that has not yet begun waits before it
  // touches its file.
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
};

ScanHold& Hold() {
  static ScanHold hold;
  return hold;
}

}  // namespace

// One walk over a file's frames, in a decoder of its own on a worker thread,
// shared by the decoders that open the file while it runs (the player and
// the page's information). Made, joined, told about and freed on the main
// thread only; it goes when the last decoder waiting for it leaves.
class TMpegScanJob : public vcl::TThread {
 public:
  // Created suspended, so the worker cannot run before the job is in Jobs(); Join starts it.
  explicit TMpegScanJob(std::string path) : vcl::TThread(true), path_(std::move(path)) {
    int32_t error = 0;
    // The walk gets its own handle and never uses the waiting decoders' handles. A null handle
    // makes Execute end with -1.
    handle_ = Api().Init(&error, nullptr, nullptr);
    // Counts as a module user until the destructor releases it.
    TheLoader().AddUser();
    Jobs().push_back(this);
  }

  ~TMpegScanJob() override {
    dying_ = true;
    std::erase(Jobs(), this);
    // The walk stops at its next frame.
    Terminate();
    if (handle_) Api().AbortReadData(handle_);
    // Wakes a worker still waiting on the hold so it sees Terminated and ends.
    Hold().changed.notify_all();
    // The worker is joined before the handle is done, so the walk never uses a freed handle.
    StopAndWait();
    TModuleLoader& l = TheLoader();
    // Under the loader's mutex, Done runs only while the module is still loaded; the user is
    // released either way.
    std::lock_guard guard(l.Mutex());
    if (handle_ && l.Loaded()) Api().Done(&handle_);
    l.ReleaseUser();
  }

  // The running walk over `path`, or a new one started for `mpeg`.
  static TMpegScanJob* Join(const std::string& path, TMMMpeg* mpeg) {
    // A job that has ended is never rejoined, so a later open of the same path starts a new walk.
    TMpegScanJob* job = nullptr;
    for (TMpegScanJob* j : Jobs())
      if (j->path_ == path && !j->ended_) job = j;
    if (!job) {
      job = new TMpegScanJob(path);
      job->Start();
    }
    job->waiting_.push_back(mpeg);
    return job;
  }

  // The last decoder to leave frees the job. If a Tell is running, freeing waits for it, and Tell
  // deletes the job when it finishes.
  void Leave(TMMMpeg* mpeg) {
    std::erase(waiting_, mpeg);
    if (!waiting_.empty()) return;
    if (telling_ > 0)
      orphaned_ = true;
    else
      delete this;
  }

  // -1 once the walk has ended, which TakeScanResult reads as finished.
  int32_t Percent() const { return ended_ ? -1 : percent_.load(); }
  bool Succeeded() const { return ended_ && result_ == 0; }
  TMpegHandle Handle() const { return handle_; }

 protected:
  void Execute() override {
    {
      std::unique_lock lock(Hold().lock);
      while (Hold().held && !Terminated()) Hold().changed.wait_for(lock, std::chrono::milliseconds(50));
    }
    // Each step runs only if the one before succeeded and the job has not been terminated.
    int32_t rc = handle_ ? 0 : -1;
    if (rc == 0 && !Terminated()) rc = Api().SetFileName(handle_, path_.c_str());
    if (rc == 0 && !Terminated()) rc = Api().ScanFile(handle_, 0, &TMpegScanJob::Progress, this);
    // A stopped walk counts as failed, so TakeScanResult leaves the estimate in place.
    result_ = Terminated() ? -1 : rc;
    // The end notice is queued to run on the main thread, where waiting_ and ended_ live.
    Queue([this] { Tell(&TMMMpeg::ScanEnded, true); });
  }

 private:
  static std::vector<TMpegScanJob*>& Jobs() {
    static std::vector<TMpegScanJob*> jobs;
    return jobs;
  }

  // On the worker thread.
  static void Progress(void* user, int32_t percent) {
    auto* job = static_cast<TMpegScanJob*>(user);
    // percent_ is atomic because the worker writes it while the main thread reads it through
    // Percent. Each call queues one notice.
    job->percent_ = percent;
    job->Queue([job] { job->Tell(&TMMMpeg::ScanProgressed, false); });
  }

  // Tells every decoder still waiting; one that leaves meanwhile is not told,
  // and the last to leave frees the job afterwards.
  void Tell(void (TMMMpeg::*notice)(), bool ended) {
    if (dying_) return;
    // ended_ is set before any decoder is told, so a TakeScanResult called from the notice sees -1
    // from Percent.
    if (ended) ended_ = true;
    // While telling_ is above zero, Leave only marks the job as orphaned, so the loop below never
    // runs on a freed job.
    ++telling_;
    // The loop runs over a copy because a notice can make decoders leave.
    const std::vector<TMMMpeg*> told = waiting_;
    try {
      for (TMMMpeg* m : told)
        if (std::find(waiting_.begin(), waiting_.end(), m) != waiting_.end()) (m->*notice)();
    } catch (...) {
      // If a notice throws, the job is still freed when it was orphaned, and then the exception
      // goes on.
      if (--telling_ == 0 && orphaned_) delete this;
      throw;
    }
    if (--telling_ == 0 && orphaned_) delete this;
  }

  std::string path_;
  TMpegHandle handle_ = nullptr;
  std::atomic<int32_t> percent_{0};
  int32_t result_ = -1;  // written by the worker before its last notice
  // Main thread only.
  std::vector<TMMMpeg*> waiting_;
  bool ended_ = false;
  bool dying_ = false;
  bool orphaned_ = false;
  int telling_ = 0;
};

// Only walks that have not yet begun wait; a walk already scanning is not paused.
void HoldMpegScans(bool hold) {
  {
    std::lock_guard lock(Hold().lock);
    Hold().held = hold;
  }
  Hold().changed.notify_all();
}

// Loads on first need and refuses a module whose reported version is below kMpegDecoderVersion,
// with the given text as the error.
bool LoadMpegDecoder() {
  return TheLoader().LoadOrShow([] { return Api().Version() >= kMpegDecoderVersion; },
                                "Invalid Mpeg Decoder DLL version");
}

// An object that outlives the unit (a window freed after the units are shut
// down) still gives its decoder back; the module goes with the last one.
void UnloadMpegDecoder() { TheLoader().Unload(); }

void SetMpegDecoderModule(const std::string& name) { TheLoader().SetModuleName(name); }

bool IsMpegFile(const std::string& file_name) { return IsMpegFileEx(file_name, nullptr, nullptr, 0); }

bool IsMpegFileEx(const std::string& file_name, const TMMDecryptCallback&, void*, int32_t) {
  if (file_name.empty() || !LoadMpegDecoder() || !NameUsable(file_name)) return false;
  // A wave file is decided by its format tag alone. Any other file counts as MPEG when a decoder
  // accepts the name and is not empty.
  const int32_t tag = WaveFormatTag(file_name);
  if (tag >= 0) return IsMpegTag(tag);
  TempDecoder decoder;
  if (!decoder.get()) return false;
  return Api().SetFileName(decoder.get(), plat::ResolvePath(file_name).c_str()) == 0 &&
         Api().GetEmpty(decoder.get()) == 0;
}

bool GetMpegFileInfo(const std::string& file_name, TMpegInfoRecord& info, bool scan, int32_t, void*,
                     const TMMDecryptCallback&) {
  if (file_name.empty() || !LoadMpegDecoder() || !NameUsable(file_name)) return false;
  const int32_t tag = WaveFormatTag(file_name);
  // A wave file with another format tag is refused before any decoder sees it.
  if (tag >= 0 && !IsMpegTag(tag)) return false;
  TempDecoder decoder;
  const TMpegHandle h = decoder.get();
  // The file must open before it counts; it is closed again right away, and the info is then read
  // from the handle.
  if (!h || Api().SetFileName(h, plat::ResolvePath(file_name).c_str()) != 0 || Api().GetEmpty(h) != 0 ||
      Api().OpenFile(h) != 0)
    return false;
  Api().CloseFile(h);
  bool ok = Api().GetFileInfo(h, &info) == 0;
  // A walk runs only when asked, when the bit rate reads 0 and when no file with the .scn
  // extension sits beside it; song.mp3 next to song.scn is not walked.
  if (ok && scan && info.BitRate == 0 &&
      plat::GetFileAttributesA(vcl::ChangeFileExt(file_name, ".scn").c_str()) ==
          plat::INVALID_FILE_ATTRIBUTES) {
    Api().ScanFile(h, 1, nullptr, nullptr);
    ok = Api().GetFileInfo(h, &info) == 0;
  }
  return ok;
}

// ---- TMMMpeg ----

VCL_IMPLEMENT_CLASS(
    TMMMpeg, EventProp("OnChange", &TMMMpeg::OnChange),
    IntProp("TrailingHeader", &TMMMpeg::TrailingHeader, &TMMMpeg::SetTrailingHeader).Default(0),
    StrProp("FileName", &TMMMpeg::FileName, &TMMMpeg::SetFileName).Default(""),
    EnumProp("Version", &TMMMpeg::Version, &TMMMpeg::IgnoreWrite, {"v2LSF", "v1"}).Stored(false),
    IntProp("Layer", &TMMMpeg::Layer, &TMMMpeg::IgnoreWrite).Stored(false),
    EnumProp("Mode", &TMMMpeg::Mode, &TMMMpeg::IgnoreWrite,
             {"smStereo", "smJointStereo", "smDualChannel", "smSingleChannel"})
        .Stored(false),
    IntProp("BitRate", &TMMMpeg::BitRate, &TMMMpeg::IgnoreWrite).Stored(false),
    IntProp("SampleRate", &TMMMpeg::SampleRate, &TMMMpeg::IgnoreWrite).Stored(false),
    IntProp("Frames", &TMMMpeg::Frames, &TMMMpeg::IgnoreWrite).Stored(false),
    IntProp("Time", &TMMMpeg::Time, &TMMMpeg::IgnoreWrite).Stored(false),
    EnumProp("ChannelMode", &TMMMpeg::ChannelMode, &TMMMpeg::SetChannelMode,
             {"cmLeft", "cmRight", "cmBoth", "cmDownMix"})
        .Default(cmBoth),
    BoolProp("Exactposition", &TMMMpeg::Exactposition, &TMMMpeg::SetExactposition).Default(false))

TMMMpeg::TMMMpeg() {
  // The module must load before a handle can be made; ChangeCallback receives this object as its
  // user pointer.
  if (!LoadMpegDecoder())
    throw EMMMpegError(engine::LoadLibraryMessage(kMsgUnableToLoad) + " " + TheLoader().ModuleName());
  int32_t error = 0;
  handle_ = Api().Init(&error, &TMMMpeg::ChangeCallback, this);
  if (!handle_) throw EMMMpegError(ErrorText(error));
  // The object counts as a user only once a handle exists, matching the destructor, which releases
  // only when handle_ is set.
  TheLoader().AddUser();
}

TMMMpeg::~TMMMpeg() {
  // Forgets its reads and leaves any walk before the handle goes, so neither the reader list nor
  // the scan job still points at this object.
  ForgetFileReader(this);
  StopScan();
  if (!handle_) return;
  TModuleLoader& l = TheLoader();
  std::lock_guard guard(l.Mutex());
  if (l.Loaded()) Api().Done(&handle_);
  l.ReleaseUser();
}

void TMMMpeg::ChangeCallback(void* user) { static_cast<TMMMpeg*>(user)->Changed(); }

void TMMMpeg::Check(int32_t code, const std::string& suffix) const {
  if (code != 0) throw EMMMpegError(ErrorText(code) + suffix);
}

bool TMMMpeg::IsEmpty() const { return Api().GetEmpty(handle_) != 0; }

bool TMMMpeg::Done() const { return Api().GetDone(handle_) != 0; }

// For example, a stereo 44100 Hz file with cmLeft gives mono, a block align of 2 and 88200 bytes
// per second.
void TMMMpeg::BuildFormat() {
  pcm_format_ = plat::WAVEFORMATEX{};
  if (IsEmpty()) return;
  const bool mono = info_.Mode == smSingleChannel || ChannelMode() != cmBoth;
  pcm_format_.wFormatTag = plat::WAVE_FORMAT_PCM;
  pcm_format_.nChannels = mono ? 1 : 2;
  pcm_format_.nSamplesPerSec = static_cast<plat::DWORD>(info_.SampleRate);
  pcm_format_.wBitsPerSample = 16;
  pcm_format_.nBlockAlign = static_cast<plat::WORD>(pcm_format_.nChannels * 2);
  pcm_format_.nAvgBytesPerSec = pcm_format_.nSamplesPerSec * pcm_format_.nBlockAlign;
}

// Runs from the module's change callback and from Clear, SetChannelMode and TakeScanResult; an
// empty decoder gets zeroed info and format.
void TMMMpeg::Changed() {
  if (!IsEmpty()) {
    Check(Api().GetFileInfo(handle_, &info_));
    BuildFormat();
  } else {
    info_ = TMpegInfoRecord{};
    pcm_format_ = plat::WAVEFORMATEX{};
  }
  inherited::Changed();
}

void TMMMpeg::Assign(const vcl::TPersistent* source) {
  if (!source) {
    Changed();
    return;
  }
  if (const auto* other = dynamic_cast<const TMMMpeg*>(source)) {
    // Cleared first so that the new name is applied to an empty decoder.
    Clear();
    SetTrailingHeader(other->TrailingHeader());
    SetFileName(other->FileName());
    SetChannelMode(other->ChannelMode());
    // The position is copied only when the new name gave a file.
    if (!IsEmpty()) SetSamplePosition(other->GetSamplePosition());
    return;
  }
  inherited::Assign(source);
}

// The reader note and the walk are dropped first, then the module closes and clears; Changed
// reports the empty state.
void TMMMpeg::Clear() {
  ForgetFileReader(this);
  StopScan();
  opened_ = false;
  Api().CloseFile(handle_);
  Api().Clear(handle_);
  Changed();
}

void TMMMpeg::Open() {
  // A no-op when empty or already open. opened_ is set only after OpenFile succeeds, because Check
  // throws first.
  if (IsEmpty() || opened_) return;
  Check(Api().OpenFile(handle_));
  opened_ = true;
}

void TMMMpeg::Close() {
  if (!opened_) return;
  // opened_ is cleared before CloseFile, so even a failing close leaves the object closed.
  opened_ = false;
  Check(Api().CloseFile(handle_));
}

void TMMMpeg::Reset() {
  if (opened_) Check(Api().ResetFile(handle_));
}

// Returns 0 when not open. A negative count is an error code with its sign flipped, so -5 raises
// for code 5.
int32_t TMMMpeg::ReadData(void* buffer, int32_t size) {
  if (!opened_) return 0;
  const int32_t n = Api().ReadDataBytes(handle_, buffer, size);
  if (n < 0) Check(-n);
  return n;
}

void TMMMpeg::Abort() {
  if (opened_) Api().AbortReadData(handle_);
}

// For example, with 100 frames a request for frame 250 goes to frame 99; with a frame count of 0
// the request is passed on unchanged.
void TMMMpeg::SetPosition(int32_t frame) {
  // Past the end is the last frame.
  if (Frames() > 0) frame = std::min(frame, Frames() - 1);
  // The decoder lands on the frame with what came before it rebuilt.
  Check(Api().SetPosition(handle_, frame), ": " + std::to_string(frame));
}

int32_t TMMMpeg::GetPosition() const { return Api().GetPosition(handle_); }

void TMMMpeg::SetSamplePosition(int64_t sample) {
  // The decoder lands on the sample with the frames before it rebuilt.
  Check(Api().SetSamplePosition(handle_, sample), ": sample " + std::to_string(sample));
}

int64_t TMMMpeg::GetSamplePosition() const { return Api().GetSamplePosition(handle_); }

// For example, 1500 ms at 44100 Hz gives 66150 samples.
void TMMMpeg::SetTimePosition(int32_t ms) {
  SetSamplePosition(std::llround(int64_t{ms} * SampleRate() / 1000.0));
}

// Returns 0 while the rate is unknown; otherwise 66150 samples at 44100 Hz reads back as 1500.
int32_t TMMMpeg::GetTimePosition() const {
  const int32_t rate = SampleRate();
  return rate > 0 ? static_cast<int32_t>(std::llround(GetSamplePosition() * 1000.0 / rate)) : 0;
}

// For example, 176400 bytes/s and a FrameTime of 26.12 give 4607.57, which rounds to 4608, a
// multiple of four (one 16-bit stereo sample frame).
int32_t TMMMpeg::FrameBytes() const {
  if (IsEmpty()) return 0;
  const auto r = static_cast<int32_t>(std::nearbyint(pcm_format_.nAvgBytesPerSec * info_.FrameTime / 1000.0));
  return r / 4 * 4;
}

const plat::WAVEFORMATEX* TMMMpeg::PCMFormat() const { return IsEmpty() ? nullptr : &pcm_format_; }

// The info is read again after the walk so that Frames and Time reflect it.
void TMMMpeg::ScanFile(int32_t mode) {
  if (IsEmpty()) return;
  Check(Api().ScanFile(handle_, mode, nullptr, nullptr));
  Check(Api().GetFileInfo(handle_, &info_));
}

void TMMMpeg::ScanFileEx(int32_t a, int32_t b) {
  if (IsEmpty()) return;
  Check(Api().ScanFileEx(handle_, a, b));
  Check(Api().GetFileInfo(handle_, &info_));
}

void TMMMpeg::EncryptFile(const std::string& file_name, int32_t a, int32_t b, int32_t c) {
  if (!IsEmpty()) Check(Api().EncryptFile(handle_, file_name.c_str(), a, b, c));
}

bool TMMMpeg::ReadTagInfo(TMMTagInfo& tag) const {
  if (IsEmpty()) return false;
  uint8_t image[kMpegId3Size] = {};
  // 0 from ReadID3Tag means the file has no tag.
  if (Api().ReadID3Tag(handle_, image) == 0) return false;
  TagFromImage(image, tag);
  return true;
}

// Setting the same value is a no-op and does not call the module.
void TMMMpeg::SetTrailingHeader(int32_t value) {
  if (value == trailing_header_) return;
  trailing_header_ = value;
  Check(Api().SetTrailingHeader(handle_, value));
}

std::string TMMMpeg::FileName() const {
  // The module keeps the whole name however long it is.
  std::vector<char> buffer(256);
  // A negative result is the size needed: -300 resizes the buffer to 300 and asks once more.
  int32_t rc = Api().GetFileName(handle_, buffer.data(), static_cast<int32_t>(buffer.size()));
  if (rc < 0) {
    buffer.resize(static_cast<size_t>(-rc));
    rc = Api().GetFileName(handle_, buffer.data(), static_cast<int32_t>(buffer.size()));
  }
  Check(rc);
  // The module holds the resolved path; the caller gets back the name it gave.
  const std::string name = buffer.data();
  return !name.empty() && name == resolved_name_ ? given_name_ : name;
}

// Order matters: the file is closed, the walk left and the reader note dropped before the module
// gets the new name, so the old file is free for writers again.
void TMMMpeg::SetFileName(const std::string& name) {
  Close();
  StopScan();
  ForgetFileReader(this);
  // Cleared until the module accepts the name, so a failing call does not pair the old given name
  // with the new resolved one.
  given_name_.clear();
  resolved_name_ = name.empty() ? std::string() : plat::ResolvePath(name);
  Check(Api().SetFileName(handle_, resolved_name_.c_str()));
  given_name_ = name;
  // Writers refuse a file this decoder reads as their target.
  if (!resolved_name_.empty()) NoteFileReader(this, resolved_name_);
  // A walk is started only in background mode and only when the name gave a file.
  if (scan_in_background_ && !IsEmpty()) StartScan();
}

void TMMMpeg::SetScanInBackground(bool value) {
  if (value == scan_in_background_) return;
  scan_in_background_ = value;
  Check(Api().SetScanDeferred(handle_, value ? 1 : 0));
  // Turning background mode off also leaves a running walk.
  if (!value) StopScan();
}

void TMMMpeg::StartScan() {
  // Nothing to do when the module already holds a walk of this file.
  if (Api().GetScanned(handle_) != 0) return;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(resolved_name_, ec);
  // If the size cannot be read, the file is walked here. For example, 5 MB joins a worker walk,
  // while 500 KB is walked at once.
  if (!ec && size > kForegroundScanBytes) {
    scan_ = TMpegScanJob::Join(resolved_name_, this);
    return;
  }
  Check(Api().ScanFile(handle_, 0, nullptr, nullptr));
}

void TMMMpeg::StopScan() {
  if (TMpegScanJob* job = std::exchange(scan_, nullptr)) job->Leave(this);
}

int32_t TMMMpeg::ScanProgress() const { return scan_ ? scan_->Percent() : -1; }

void TMMMpeg::ScanProgressed() {
  if (OnScanProgress) OnScanProgress(this);
}

// Without a handler the result is taken at once; with one, the handler decides when to call
// TakeScanResult.
void TMMMpeg::ScanEnded() {
  if (OnScanEnded)
    OnScanEnded(this);
  else
    TakeScanResult();
}

void TMMMpeg::TakeScanResult() {
  // A Percent() of 0 or more means the walk is still running.
  if (!scan_ || scan_->Percent() >= 0) return;
  // A walk that failed or was stopped leaves the estimate.
  const bool taken = scan_->Succeeded() && Api().TakeScan(handle_, scan_->Handle()) == 0;
  // The job is left before Changed, so change handlers already see no walk pending.
  StopScan();
  if (taken) Changed();
}

TChannelMode TMMMpeg::ChannelMode() const {
  uint8_t mode = cmBoth;
  Check(Api().GetChannelMode(handle_, &mode));
  return static_cast<TChannelMode>(mode);
}

void TMMMpeg::SetChannelMode(TChannelMode value) {
  // Refused while open because the PCM format depends on the channel mode.
  if (opened_) throw EMMMpegError(engine::LoadLibraryMessage(kMsgChangeWhileOpen));
  Check(Api().SetChannelMode(handle_, value));
  BuildFormat();
  Changed();
}

void TMMMpeg::SetExactposition(bool value) {
  exact_position_ = value;
  Check(Api().SetExactPosition(handle_, value ? 1 : 0));
}

// ---- TMMMPEGFile ----

VCL_IMPLEMENT_CLASS(
    TMMMPEGFile, EventProp("OnChange", &TMMMPEGFile::OnChange), EventProp("OnError", &TMMMPEGFile::OnError),
    engine::DSPOutputProp(),
    StrProp("FileName", &TMMMPEGFile::FileNameProp, &TMMMPEGFile::SetFileName).Default(""),
    BoolProp("Enabled", &TMMMPEGFile::Enabled, &TMMMPEGFile::SetEnabledProp).Default(true),
    IntProp("BitRate", &TMMMPEGFile::BitRateProp, &TMMMPEGFile::IgnoreWrite).Stored(false),
    IntProp("SampleRate", &TMMMPEGFile::SampleRateProp, &TMMMPEGFile::IgnoreWrite).Stored(false),
    IntProp("Channels", &TMMMPEGFile::ChannelsProp, &TMMMPEGFile::IgnoreWrite).Stored(false),
    IntProp("TrailingHeader", &TMMMPEGFile::TrailingHeaderProp, &TMMMPEGFile::SetTrailingHeaderProp)
        .Default(0),
    EnumProp("Version", &TMMMPEGFile::Version, &TMMMPEGFile::IgnoreWrite, {"v2LSF", "v1"}).Stored(false),
    IntProp("Layer", &TMMMPEGFile::Layer, &TMMMPEGFile::IgnoreWrite).Stored(false),
    EnumProp("Mode", &TMMMPEGFile::Mode, &TMMMPEGFile::IgnoreWrite,
             {"smStereo", "smJointStereo", "smDualChannel", "smSingleChannel"})
        .Stored(false),
    IntProp("PlayBackRate", &TMMMPEGFile::SampleRateProp, &TMMMPEGFile::IgnoreWrite).Stored(false),
    IntProp("Frames", &TMMMPEGFile::Frames, &TMMMPEGFile::IgnoreWrite).Stored(false),
    IntProp("Time", &TMMMPEGFile::Time, &TMMMPEGFile::IgnoreWrite).Stored(false),
    EnumProp("ChannelMode", &TMMMPEGFile::ChannelMode, &TMMMPEGFile::SetChannelMode,
             {"cmLeft", "cmRight", "cmBoth", "cmDownMix"})
        .Default(cmBoth),
    BoolProp("Exactposition", &TMMMPEGFile::Exactposition, &TMMMPEGFile::SetExactposition).Default(false))

TMMMPEGFile::TMMMPEGFile(vcl::TComponent* owner) : TMMCustomFile(owner), mpeg_(std::make_unique<TMMMpeg>()) {
  // Changes in the decoder become format changes of this source.
  mpeg_->OnChange = [this](vcl::TObject*) { MpegChanged(); };
  mpeg_->OnScanProgress = [this](vcl::TObject*) {
    if (OnScanProgress) OnScanProgress(this);
  };
  // With its own handler the caller decides. Otherwise the result is taken here, and a last
  // progress notice lets listeners see that the walk is over.
  mpeg_->OnScanEnded = [this](vcl::TObject*) {
    if (OnScanEnded) {
      OnScanEnded(this);
      return;
    }
    TakeScanResult();
    if (OnScanProgress) OnScanProgress(this);
  };
}

TMMMPEGFile::~TMMMPEGFile() {
  try {
    Closed();
  } catch (const vcl::Exception&) {
    // The decoder is freed below either way; a failing close has no one to tell.
  }
  // Cleared because mpeg_ is freed after this body, and it must not call back into a
  // half-destroyed object.
  mpeg_->OnChange = nullptr;
}

void TMMMPEGFile::MpegChanged() {
  // The length a walk found leaves the format as it was: setting it again
  // would stop a play or close the output.
  const plat::WAVEFORMATEX* now = GetFormat();
  const plat::WAVEFORMATEX* next = mpeg_->PCMFormat();
  // Outside a scan result the format is always set again; while a scan result is being taken, only
  // when it differs byte for byte.
  if (!taking_scan_ || !now || !next || std::memcmp(now, next, sizeof *next) != 0) SetFormat(next);
  DoChange();
}

// taking_scan_ is cleared on every exit path, so later changes set the format again as usual.
void TMMMPEGFile::TakeScanResult() {
  taking_scan_ = true;
  try {
    mpeg_->TakeScanResult();
  } catch (...) {
    taking_scan_ = false;
    throw;
  }
  taking_scan_ = false;
}

bool TMMMPEGFile::CanOpenFile(const std::string& file_name, const TMMDecryptCallback& decrypt, void* user,
                              int32_t decrypt_mode) {
  // The content decides, whatever the name says: MPEG audio comes as .mp1,
  // .mpga, in wave files and under names of every kind.
  return IsMpegFileEx(file_name, decrypt, user, decrypt_mode);
}

bool TMMMPEGFile::GetFileInfo(const std::string& file_name, TMMFileInfo& info, bool scan,
                              int32_t decrypt_mode, void* user, const TMMDecryptCallback& decrypt) {
  TMpegInfoRecord record{};
  if (!GetMpegFileInfo(file_name, record, scan, decrypt_mode, user, decrypt)) return false;
  info = TMMFileInfo{};
  info.FileType = ftMpeg;
  info.Length = record.PlayTime;
  info.Layer = record.Layer;
  info.BitRate = record.BitRate;
  info.FrameTime = record.FrameTime;
  // Only a record whose tag starts with "TAG" is decoded; otherwise info.Tag stays empty.
  if (std::memcmp(record.Tag, "TAG", 3) == 0) TagFromImage(record.Tag, info.Tag);
  return true;
}

void TMMMPEGFile::Assign(const vcl::TPersistent* source) {
  if (!source) {
    DoChange();
    return;
  }
  if (const auto* other = dynamic_cast<const TMMMPEGFile*>(source)) {
    mpeg_->Clear();
    // The other decoder's name, mode and position are copied through TMMMpeg::Assign.
    mpeg_->Assign(other->mpeg_.get());
    return;
  }
  inherited::Assign(source);
}

void TMMMPEGFile::SetFileName(const std::string& name) {
  // The chain side closes before the decoder changes file.
  Closed();
  mpeg_->SetFileName(name);
}

// Clamped to 0..INT32_MAX, so -5 becomes frame 0.
void TMMMPEGFile::SetPosition(int64_t pos) {
  mpeg_->SetPosition(static_cast<int32_t>(std::clamp<int64_t>(pos, 0, INT32_MAX)));
}

void TMMMPEGFile::SetTimePosition(int64_t ms) {
  mpeg_->SetTimePosition(static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX)));
}

int32_t TMMMPEGFile::GetChannels() {
  const plat::WAVEFORMATEX* format = mpeg_->PCMFormat();
  return format ? format->nChannels : 0;
}

void TMMMPEGFile::Opened() {
  inherited::Opened();
  if (opened_) return;
  mpeg_->Open();
  // opened_ follows the decoder, so an empty decoder leaves this source closed.
  opened_ = mpeg_->Opened();
  // The position at open is kept so that Started can return to it.
  saved_sample_ = mpeg_->GetSamplePosition();
}

void TMMMPEGFile::Started() {
  inherited::Started();
  if (!opened_ || started_) return;
  // Every start after Opened seeks back to the saved position, because Stopped clears started_.
  started_ = true;
  mpeg_->SetSamplePosition(saved_sample_);
}

void TMMMPEGFile::Stopped() {
  started_ = false;
  inherited::Stopped();
}

void TMMMPEGFile::Closed() {
  if (opened_) {
    // Stops first so that started_ is cleared before the decoder closes.
    Stopped();
    mpeg_->Close();
    opened_ = false;
  }
  inherited::Closed();
}

void TMMMPEGFile::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  try {
    if (mpeg_->IsEmpty()) {
      // An empty decoder gives no bytes and leaves more_buffers untouched.
      lpwh->dwBytesRecorded = 0;
      return;
    }
    // Before start or while disabled, the whole buffer is filled with silence and more is asked
    // for, so the chain keeps running.
    if (!started_ || !GetEnabled()) {
      std::memset(lpwh->lpData, 0, lpwh->dwBufferLength);
      lpwh->dwBytesRecorded = lpwh->dwBufferLength;
      more_buffers = true;
      return;
    }
    // Capped at INT32_MAX because ReadData takes a signed size.
    const auto want = static_cast<int32_t>(std::min<plat::DWORD>(lpwh->dwBufferLength, INT32_MAX));
    lpwh->dwBytesRecorded = static_cast<plat::DWORD>(mpeg_->ReadData(lpwh->lpData, want));
    // Zero bytes read ends the stream without asking for more.
    if (lpwh->dwBytesRecorded == 0) return;
    if (!mpeg_->Done()) {
      more_buffers = true;
      return;
    }
    // At the end of the stream LoopAtEnd decides what follows; when it returns true, the decoder
    // is reset.
    if (LoopAtEnd(lpwh, more_buffers)) mpeg_->Reset();
  } catch (const vcl::Exception&) {
    // OnError can mark the error handled; an unhandled error goes on to the caller.
    bool handled = false;
    if (OnError) OnError(this, handled);
    if (!handled) throw;
    // Nothing undecoded goes on as sound: the stream ends here.
    lpwh->dwBytesRecorded = 0;
    more_buffers = false;
  }
}

}  // namespace files
