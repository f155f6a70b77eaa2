/*
 * Reads digital audio from CD drives through a module loaded at run time, and offers it as a fixed
 * 16-bit stereo 44100 Hz PCM source in the DSP chain. The module's entries are bound by name into
 * one shared table, and each reader counts as a user of the module. A process-wide drive list
 * counts media locks per drive letter, so the tray lock is sent only on a drive's first lock and
 * last unlock. A reader picks a device, reads the TOC and CD-Text, and sets a frame range from a
 * track or from MSF values. It then runs Open, Start, repeated Read or BufferLoad, Stop and Close,
 * which the chain's Opened, Started, Stopped and Closed notifications map onto, and bytes left
 * over from one read are kept for the next call.
 */
#include "files/MMCDRead.h"

#include <algorithm>
#include <cstring>

#include "engine/MMPCMSup.h"
#include "files/ModuleLoader.h"
#include "platform/kernel/ByteOrder.h"
#include "platform/kernel/Drives.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/vcl/Application.h"

namespace files {

namespace {

// Ids of texts fetched through LoadLibraryMessage for the errors raised below.
constexpr uint16_t kMsgCDUnableToLoad = 40;
constexpr uint16_t kMsgCDChangeWhileOpen = 60;
constexpr uint16_t kMsgInvalidDeviceId = 61;
// Bytes per frame of the internal block. With frames_per_read_ at 10 the block holds 23680 bytes,
// while the copy loop moves only kCDFrameBytes per frame.
constexpr int32_t kBlockFrameBytes = 2368;

// The module's entries, bound by name in this order.
struct CDEntries {
  cdda_Version_t Version;
  cdda_Init_t Init;
  cdda_Done_t Done;
  cdda_GetNumDevices_t GetNumDevices;
  cdda_SetDeviceID_t SetDeviceID;
  cdda_SetDeviceType_t SetDeviceType;
  cdda_GetDeviceName_t GetDeviceName;
  cdda_GetDriveLetter_t GetDriveLetter;
  cdda_OpenDevice_t OpenDevice;
  cdda_CloseDevice_t CloseDevice;
  cdda_GetDeviceReady_t GetDeviceReady;
  cdda_GetDeviceStatus_t GetDeviceStatus;
  cdda_GetDeviceCaps_t GetDeviceCaps;
  cdda_ReadTOC_t ReadTOC;
  cdda_ReadCDText_t ReadCDText;
  cdda_FreeCDText_t FreeCDText;
  cdda_ReadISRC_t ReadISRC;
  cdda_ReadUPC_t ReadUPC;
  cdda_SetSpeed_t SetSpeed;
  cdda_LockMedia_t LockMedia;
  cdda_LoadMedia_t LoadMedia;
  cdda_GetPosition_t GetPosition;
  cdda_GetCurrentTrack_t GetCurrentTrack;
  cdda_PlayAudio_t PlayAudio;
  cdda_StopAudio_t StopAudio;
  cdda_PauseAudio_t PauseAudio;
  cdda_ResumeAudio_t ResumeAudio;
  cdda_AbortReading_t AbortReading;
  cdda_ReadAudio_t ReadAudio;
  cdda_InitBurstCopy_t InitBurstCopy;
  cdda_DoneBurstCopy_t DoneBurstCopy;
  cdda_ReadAudioBurst_t ReadAudioBurst;
  cdda_InitSyncCopy_t InitSyncCopy;
  cdda_DoneSyncCopy_t DoneSyncCopy;
  cdda_ReadAudioSync_t ReadAudioSync;
  cdda_GetErrorText_t GetErrorText;
};

constexpr const char* kCDEntryNames[] = {"cdda_Version",
                                         "cdda_Init",
                                         "cdda_Done",
                                         "cdda_GetNumDevices",
                                         "cdda_SetDeviceID",
                                         "cdda_SetDeviceType",
                                         "cdda_GetDeviceName",
                                         "cdda_GetDriveLetter",
                                         "cdda_OpenDevice",
                                         "cdda_CloseDevice",
                                         "cdda_GetDeviceReady",
                                         "cdda_GetDeviceStatus",
                                         "cdda_GetDeviceCaps",
                                         "cdda_ReadTOC",
                                         "cdda_ReadCDText",
                                         "cdda_FreeCDText",
                                         "cdda_ReadISRC",
                                         "cdda_ReadUPC",
                                         "cdda_SetSpeed",
                                         "cdda_LockMedia",
                                         "cdda_LoadMedia",
                                         "cdda_GetPosition",
                                         "cdda_GetCurrentTrack",
                                         "cdda_PlayAudio",
                                         "cdda_StopAudio",
                                         "cdda_PauseAudio",
                                         "cdda_ResumeAudio",
                                         "cdda_AbortReading",
                                         "cdda_ReadAudio",
                                         "cdda_InitBurstCopy",
                                         "cdda_DoneBurstCopy",
                                         "cdda_ReadAudioBurst",
                                         "cdda_InitSyncCopy",
                                         "cdda_DoneSyncCopy",
                                         "cdda_ReadAudioSync",
                                         "cdda_GetErrorText"};
// Ties the two lists together: there must be 36 names and one pointer-sized field per name. Adding
// an entry to only one of them stops the build.
static_assert(std::size(kCDEntryNames) == 36 &&
              sizeof(kCDEntryNames) / sizeof(kCDEntryNames[0]) * sizeof(void*) == sizeof(CDEntries));

// Readers count as users: the module stays until the last is done.
TModuleBinding<CDEntries>& CDBinding() {
  // Built on first use. SetCDDriverModule changes the module name through the same loader.
  static TModuleBinding<CDEntries> binding("MMCDDA32.DLL", kCDEntryNames, std::size(kCDEntryNames));
  return binding;
}

const CDEntries& CDApi() { return CDBinding().Api(); }
TModuleLoader& CDLoader() { return CDBinding().Loader(); }

// The drives known, and their locks, kept across loads of the module.
struct Drives {
  // Guards only the replacement of the list; each TMMCDDrives guards its own counts.
  std::mutex lock;
  std::unique_ptr<TMMCDDrives> drives;
};

Drives& TheDrives() {
  static Drives drives;
  return drives;
}

// Returns an empty string when the module is not loaded or cannot give a text for the code. The
// terminator is forced in case the text fills the buffer.
std::string CDErrorText(int32_t code) {
  char buffer[256] = {};
  if (!CDLoader().Loaded() || CDApi().GetErrorText(code, buffer, sizeof buffer) != 0) return {};
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

// ASCII only, other characters pass unchanged. Every drive-letter lookup goes through it, so 'e'
// and 'E' match.
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// The module passes only if its Version entry reports at least kCDDAVersion.
bool LoadCDDriver() {
  return CDLoader().LoadOrShow([] { return CDApi().Version() >= kCDDAVersion; }, "Invalid CDDA DLL version");
}

void UnloadCDDriver() {
  CDLoader().Unload();
  // The drive list goes with the module, so its lock counts are lost and the next CDDrives call
  // probes the drives again.
  std::lock_guard guard(TheDrives().lock);
  TheDrives().drives.reset();
}

void SetCDDriverModule(const std::string& name) { CDLoader().SetModuleName(name); }

// ---- TMMCDDrives ----

TMMCDDrives::TMMCDDrives() {
  // Probes the roots D: to Z:, for example "f:\" for 'f'. CD drives are kept as upper-case letters
  // with a lock count of zero.
  for (char c = 'd'; c <= 'z'; ++c) {
    const char root[] = {c, ':', '\\', 0};
    if (plat::GetDriveTypeA(root) == plat::DRIVE_CDROM) drives_.emplace_back(UpperLetter(c), 0);
  }
}

bool TMMCDDrives::Contains(char letter) const {
  std::lock_guard guard(lock_);
  letter = UpperLetter(letter);
  return std::any_of(drives_.begin(), drives_.end(), [&](const auto& d) { return d.first == letter; });
}

// True only when the count goes from 0 to 1. An unknown letter gives false, so no lock is sent for
// it.
bool TMMCDDrives::Lock(char letter) {
  std::lock_guard guard(lock_);
  letter = UpperLetter(letter);
  for (auto& [l, count] : drives_)
    if (l == letter) return ++count == 1;
  return false;
}

// Entries at zero are skipped, so extra unlocks never drive a count below zero. True only when the
// count goes from 1 to 0.
bool TMMCDDrives::Unlock(char letter) {
  std::lock_guard guard(lock_);
  letter = UpperLetter(letter);
  for (auto& [l, count] : drives_) {
    if (l != letter || count == 0) continue;
    return --count == 0;
  }
  return false;
}

int TMMCDDrives::LockCount(char letter) const {
  std::lock_guard guard(lock_);
  letter = UpperLetter(letter);
  for (const auto& [l, count] : drives_)
    if (l == letter) return count;
  return 0;
}

// Builds the list on first use under the shared lock.
TMMCDDrives& CDDrives() {
  Drives& l = TheDrives();
  std::lock_guard guard(l.lock);
  if (!l.drives) l.drives = std::make_unique<TMMCDDrives>();
  return *l.drives;
}

// Probes the drives again and keeps lock counts for letters that are still CD drives. If E was
// locked twice and is still found, the new E count is 2; a letter that has gone loses its counts.
void RescanCDDrives() {
  Drives& l = TheDrives();
  std::lock_guard guard(l.lock);
  auto fresh = std::make_unique<TMMCDDrives>();
  if (l.drives)
    for (char c = 'D'; c <= 'Z'; ++c)
      for (int i = l.drives->LockCount(c); i > 0 && fresh->Contains(c); --i) fresh->Lock(c);
  l.drives = std::move(fresh);
}

// ---- TMMCDReader ----

using vcl::published::BoolProp;
using vcl::published::EnumProp;
using vcl::published::EventProp;
using vcl::published::IntProp;
using vcl::published::StrProp;

// DeviceName and DriveLetter are read-only and, like DeviceType, are not stored; they follow the
// selected device.
VCL_IMPLEMENT_CLASS(
    TMMCDReader, EventProp("OnDataRead", &TMMCDReader::OnDataRead),
    EventProp("OnDataReadEnd", &TMMCDReader::OnDataReadEnd), engine::DSPOutputProp(),
    BoolProp("Enabled", &TMMCDReader::Enabled, &TMMCDReader::SetEnabled).Default(true),
    IntProp("BlockCount", &TMMCDReader::BlockCount, &TMMCDReader::SetBlockCount).Default(10),
    EnumProp("CopyMode", &TMMCDReader::CopyMode, &TMMCDReader::SetCopyMode, {"cmNormal", "cmBurst", "cmSync"})
        .Default(cmNormal),
    IntProp("DeviceID", &TMMCDReader::DeviceID, &TMMCDReader::SetDeviceID)
        .Default(engine::InvalidId)
        .Idents(engine::DeviceIdIdents()),
    StrProp("DeviceName", &TMMCDReader::DeviceName, &TMMCDReader::IgnoreWrite).Stored(false),
    StrProp("DriveLetter", &TMMCDReader::DriveLetter, &TMMCDReader::IgnoreWrite).Stored(false),
    EnumProp("DeviceType", &TMMCDReader::DeviceType, &TMMCDReader::SetDeviceType,
             {"dtAUTO", "dtATAPI",     "dtCYBER",   "dtDEC",      "dtGRUNDIG", "dtHITACHI", "dtHP",
              "dtIBM",  "dtIMS",       "dtKODAK",   "dtMATSHITA", "dtMITSUMI", "dtMP",      "dtMS",
              "dtNEC",  "dtPANASONIC", "dtPHILIPS", "dtPIONEER",  "dtPLASMON", "dtPLEXTOR", "dtRICOH",
              "dtSONY", "dtTOSHIBA",   "dtTEAC",    "dtYAMAHA"})
        .Stored(false),
    IntProp("CopyVolume", &TMMCDReader::CopyVolume, &TMMCDReader::SetCopyVolume).Default(engine::kUnityGain),
    BoolProp("IgnoreSpeed", &TMMCDReader::IgnoreSpeed, &TMMCDReader::SetIgnoreSpeed).Default(false))

TMMCDReader::TMMCDReader(vcl::TComponent* owner) : engine::TMMDSPComponent(owner), toc_(kCDTOCBytes, 0) {
  // CD audio is fixed: 2 channels of 2 bytes give a block align of 4, and 44100 × 4 = 176400 bytes
  // per second. SetFormat below refuses any other format.
  plat::WAVEFORMATEX f{};
  f.wFormatTag = plat::WAVE_FORMAT_PCM;
  f.nChannels = 2;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 4;
  f.nAvgBytesPerSec = 44100 * 4;
  inherited::SetFormat(&f);
  // Fails to load or to init both throw. AddUser runs only after Init has given a handle, which
  // matches the destructor releasing the user only when a handle exists.
  if (!LoadCDDriver())
    throw EMMCDDAError(engine::LoadLibraryMessage(kMsgCDUnableToLoad) + " " + CDLoader().ModuleName());
  handle_ = CDApi().Init(&init_error_);
  if (!handle_) throw EMMCDDAError(CDErrorText(init_error_));
  CDLoader().AddUser();
  // At most kCDMaxDevices devices are listed. A device whose name or letter cannot be read is left
  // out.
  const int32_t count = std::min(CDApi().GetNumDevices(handle_), kCDMaxDevices);
  for (int32_t i = 0; i < count; ++i) {
    char name[kCDDeviceNameBytes] = {};
    char letter = 0;
    if (CDApi().GetDeviceName(handle_, i, name, sizeof name) != 0 ||
        CDApi().GetDriveLetter(handle_, i, &letter) != 0)
      continue;
    name[sizeof name - 1] = 0;
    devices_.push_back(TMMCDDeviceInfo{name, UpperLetter(letter), dtAUTO});
  }
  // One entry only, the default speed.
  speeds_ = {{"Default", kCDSpeedMax}};
}

// Errors from Stop and Close are swallowed so the handle is still released. The cleanup runs under
// the loader's mutex and only while the module is loaded: unlock the media, free the CD-Text, call
// Done, then release the user.
TMMCDReader::~TMMCDReader() {
  try {
    Stop();
    Close();
  } catch (const vcl::Exception&) {
    // The handle is released below either way; a failing close has no one to tell.
  }
  if (!handle_) return;
  TModuleLoader& l = CDLoader();
  std::lock_guard guard(l.Mutex());
  if (l.Loaded()) {
    LockMedia(false);
    FreeText();
    CDApi().Done(&handle_);
  }
  l.ReleaseUser();
}

// init_error_ keeps the code Init returned, so every later call that needs the handle reports that
// same failure.
void TMMCDReader::CheckInit() const {
  if (init_error_ != 0) throw EMMCDDAError(CDErrorText(init_error_));
}

void TMMCDReader::Check(int32_t code) const {
  if (code != 0) throw EMMCDDAError(CDErrorText(code));
}

// Settings that shape the open device may change only while it is closed.
void TMMCDReader::CheckClosed() const {
  if (dev_opened_) throw EMMCDDAError(engine::LoadLibraryMessage(kMsgCDChangeWhileOpen));
}

// 0 becomes 1, and anything above kMaxBlockCount becomes kMaxBlockCount.
void TMMCDReader::SetBlockCount(int32_t value) { block_count_ = std::clamp(value, 1, kMaxBlockCount); }

void TMMCDReader::SetCopyMode(TMMCDCopyMode value) {
  CheckClosed();
  copy_mode_ = value;
}

void TMMCDReader::SetIgnoreSpeed(bool value) {
  CheckClosed();
  ignore_speed_ = value;
}

void TMMCDReader::SetCopyVolume(int32_t value) { copy_volume_ = std::clamp(value, 0, engine::kMaxGain); }

// A negative value means no device, and the same id is a no-op. An id past the list throws before
// anything changes. The old device's media lock is released before the switch, and the module's
// result is checked only when a real device is chosen. The TOC, CD-Text and speed list belong to
// the old device, so they are cleared.
void TMMCDReader::SetDeviceID(engine::TMMDeviceId value) {
  CheckClosed();
  if (value < 0) value = engine::InvalidId;
  if (value == device_id_) return;
  CheckInit();
  if (value >= static_cast<int32_t>(devices_.size()))
    throw EMMCDDAError(engine::LoadLibraryMessage(kMsgInvalidDeviceId));
  LockMedia(false);
  const int32_t rc = CDApi().SetDeviceID(handle_, value);
  if (value >= 0) {
    Check(rc);
    Check(CDApi().SetDeviceType(handle_, devices_[static_cast<size_t>(value)].DeviceType, 0));
  }
  FreeText();
  std::fill(toc_.begin(), toc_.end(), 0);
  toc_valid_ = false;
  speeds_ = {{"Default", kCDSpeedMax}};
  device_id_ = value;
}

// Without a device this gives the invalid-id message text, not a name.
std::string TMMCDReader::DeviceName() const {
  if (device_id_ < 0) return engine::LoadLibraryMessage(kMsgInvalidDeviceId);
  return devices_[static_cast<size_t>(device_id_)].DeviceName;
}

std::string TMMCDReader::DriveLetter() const {
  if (device_id_ < 0) return engine::LoadLibraryMessage(kMsgInvalidDeviceId);
  return std::string(1, devices_[static_cast<size_t>(device_id_)].DriveLetter);
}

TCDDeviceType TMMCDReader::DeviceType() const {
  return device_id_ < 0 ? dtAUTO : devices_[static_cast<size_t>(device_id_)].DeviceType;
}

// Sent to the module first. The stored type changes only with a device selected, and SetDeviceID
// sends it again when that device is chosen later.
void TMMCDReader::SetDeviceType(TCDDeviceType value) {
  CheckInit();
  Check(CDApi().SetDeviceType(handle_, value, 0));
  if (device_id_ >= 0) devices_[static_cast<size_t>(device_id_)].DeviceType = value;
}

// Kept for Open, which uses it unless IgnoreSpeed is set. Returns whether the module accepted it.
bool TMMCDReader::SetSpeed(int32_t speed) {
  CheckClosed();
  CheckInit();
  speed_ = static_cast<uint16_t>(speed);
  return CDApi().SetSpeed(handle_, speed_) == 0;
}

int32_t TMMCDReader::FindDevice(char letter) const {
  letter = UpperLetter(letter);
  for (size_t i = 0; i < devices_.size(); ++i)
    if (devices_[i].DriveLetter == letter) return static_cast<int32_t>(i);
  return -1;
}

bool TMMCDReader::DeviceReady() {
  CheckInit();
  return device_id_ >= 0 && CDApi().GetDeviceReady(handle_) == 0;
}

// locked_ records this reader's own wish, so repeating a value is a no-op and each reader moves
// the shared count at most once. Without a device only the flag changes.
void TMMCDReader::LockMedia(bool lock) {
  if (lock == locked_) return;
  locked_ = lock;
  if (device_id_ < 0) return;
  const char letter = devices_[static_cast<size_t>(device_id_)].DriveLetter;
  // A drive that cannot be locked still reads; the lock only keeps the tray shut.
  if (lock ? CDDrives().Lock(letter) : CDDrives().Unlock(letter)) CDApi().LockMedia(handle_, lock ? 1 : 0);
}

void TMMCDReader::StopAudio() {
  CheckInit();
  Check(CDApi().StopAudio(handle_));
}

bool TMMCDReader::ReadTOC() {
  // Cleared first, so a failed read leaves zeros and TrackCount gives 0.
  std::fill(toc_.begin(), toc_.end(), 0);
  toc_valid_ = DeviceReady() && CDApi().ReadTOC(handle_, toc_.data()) == 0;
  return toc_valid_;
}

void TMMCDReader::FreeText() {
  // The module's free is called only when a block count or a block pointer is held. The pointers
  // are then nulled either way.
  if (text_blocks_ > 0 || std::any_of(std::begin(text_), std::end(text_), [](uint8_t* p) { return p; }))
    CDApi().FreeCDText(handle_, &text_);
  std::fill(std::begin(text_), std::end(text_), nullptr);
  text_blocks_ = 0;
}

bool TMMCDReader::ReadCDText() {
  if (!DeviceReady()) return false;
  FreeText();
  const bool read = CDApi().ReadCDText(handle_, &text_) == 0;
  int32_t n = 0;
  while (n < kCDTextBlocks - 1 && text_[n]) ++n;
  text_blocks_ = read ? n : 0;
  return text_blocks_ > 0;
}

int32_t TMMCDReader::TrackCount() const {
  // Byte 1 of the TOC, capped at kCDTOCMaxTracks; 0 without a valid TOC.
  return toc_valid_ ? std::min<int32_t>(toc_[1], kCDTOCMaxTracks) : 0;
}

// Entries start 4 bytes into the TOC and are kCDTOCEntryBytes apart. Null out of range, so the
// accessors below give 0 or false.
const uint8_t* TMMCDReader::Entry(int32_t index) const {
  if (index < 0 || index >= TrackCount()) return nullptr;
  return toc_.data() + 4 + index * kCDTOCEntryBytes;
}

int32_t TMMCDReader::TrackNumber(int32_t index) const {
  const uint8_t* e = Entry(index);
  return e ? e[kTOCNumber] : 0;
}

uint32_t TMMCDReader::TrackStartMSF(int32_t index) const {
  const uint8_t* e = Entry(index);
  return e ? plat::Le32(e + kTOCStart) : 0;
}

uint32_t TMMCDReader::TrackLengthMSF(int32_t index) const {
  const uint8_t* e = Entry(index);
  return e ? plat::Le32(e + kTOCLength) : 0;
}

bool TMMCDReader::TrackIsAudio(int32_t index) const {
  const uint8_t* e = Entry(index);
  return e && e[kTOCAudio] != 0;
}

const char* TMMCDReader::TextAt(int32_t block, int32_t offset) const {
  // The offset must leave a whole field inside the block.
  if (block < 0 || block >= text_blocks_ || offset < 0 || offset + kCDTextFieldBytes > kCDTextBlockBytes)
    return nullptr;
  return reinterpret_cast<const char*>(text_[block] + offset);
}

std::string TMMCDReader::CDTextTitle(int32_t block, int32_t entry) const {
  const char* p = TextAt(block, kCDTextTitle + kCDTextEntryBytes * entry);
  // strnlen bounds the text to the field, because a field may fill it without a terminator.
  return p ? std::string(p, strnlen(p, kCDTextFieldBytes)) : std::string();
}

std::string TMMCDReader::CDTextPerformer(int32_t block, int32_t entry) const {
  const char* p = TextAt(block, kCDTextPerformer + kCDTextEntryBytes * entry);
  return p ? std::string(p, strnlen(p, kCDTextFieldBytes)) : std::string();
}

void TMMCDReader::SetRange(uint32_t start_msf, uint32_t length_msf) {
  CheckClosed();
  // MSF values become frames counted from the end of the lead-in. The end is exclusive, and the
  // read position returns to the range start.
  range_start_ = static_cast<int32_t>(MSFToFrames(start_msf)) - kCDLeadInFrames;
  range_end_ = range_start_ + static_cast<int32_t>(MSFToFrames(length_msf));
  position_ = current_ = range_start_;
}

void TMMCDReader::SelectTrack(int32_t index) {
  if (!Entry(index)) throw EMMCDDAError("Invalid track number " + std::to_string(index + 1));
  SetRange(TrackStartMSF(index), TrackLengthMSF(index));
}

void TMMCDReader::SetPosition(int32_t frame) {
  // Burst and sync copies are set up at Start from a fixed first frame, so they cannot seek while
  // open.
  if (dev_opened_ && copy_mode_ != cmNormal)
    throw EMMCDDAError(engine::LoadLibraryMessage(kMsgCDChangeWhileOpen));
  // Never outside the range: before it lies the previous track.
  position_ = current_ = std::clamp(frame, range_start_, std::max(range_start_, range_end_));
  // Bytes held from the old place must not be delivered after the seek.
  if (dev_started_) EmptyBlock();
}

void TMMCDReader::EmptyBlock() { block_filled_ = block_read_ = 0; }

void TMMCDReader::Open() {
  if (dev_opened_) return;
  CheckInit();
  CDApi().StopAudio(handle_);
  // Sync with 14 or more blocks reads half as many frames per call: 20 blocks give 10 frames,
  // while 13 blocks give 13.
  frames_per_read_ = block_count_ >= 14 && copy_mode_ == cmSync ? block_count_ / 2 : block_count_;
  block_.assign(static_cast<size_t>(frames_per_read_) * kBlockFrameBytes, 0);
  EmptyBlock();
  current_ = position_;
  // Results of StopAudio and of this close are ignored; only OpenDevice is checked.
  CDApi().CloseDevice(handle_);
  Check(CDApi().OpenDevice(handle_, 1));
  // Images and some drives have no speeds; they read all the same.
  CDApi().SetSpeed(handle_, ignore_speed_ ? kCDSpeedMax : speed_);
  dev_opened_ = true;
}

void TMMCDReader::Start() {
  // Needs Open first. Each start begins again at position_.
  if (!dev_opened_ || dev_started_) return;
  EmptyBlock();
  current_ = position_;
  LockMedia(true);
  if (copy_mode_ == cmBurst)
    Check(CDApi().InitBurstCopy(handle_, frames_per_read_, current_, range_end_ - current_));
  if (copy_mode_ == cmSync)
    Check(CDApi().InitSyncCopy(handle_, frames_per_read_, current_, range_end_ - current_));
  aborted_ = false;
  dev_started_ = true;
}

void TMMCDReader::Stop() {
  if (!dev_started_) return;
  // Cleared before the copy is ended, so a read failing meanwhile returns false instead of
  // throwing.
  dev_started_ = false;
  LockMedia(false);
  if (copy_mode_ == cmBurst) CDApi().DoneBurstCopy(handle_);
  if (copy_mode_ == cmSync) CDApi().DoneSyncCopy(handle_);
}

void TMMCDReader::Close() {
  if (!dev_opened_) return;
  // Cleared before the close is checked, so a failing close still leaves the reader closed.
  dev_opened_ = false;
  block_.clear();
  block_.shrink_to_fit();
  EmptyBlock();
  Check(CDApi().CloseDevice(handle_));
}

void TMMCDReader::Abort() {
  // The exchange sends AbortReading once until the flag is cleared by Start or ReadData.
  if (!dev_started_ || aborted_.exchange(true)) return;
  CDApi().AbortReading(handle_);
}

bool TMMCDReader::ReadFrames(void* buffer, int32_t frames) {
  int32_t rc = 0;
  switch (copy_mode_) {
    case cmNormal:
      // Normal reads go by frame address; burst and sync return the next block of the copy set up
      // at Start.
      rc = CDApi().ReadAudio(handle_, buffer, current_, frames);
      break;
    case cmBurst:
      rc = CDApi().ReadAudioBurst(handle_, buffer);
      break;
    case cmSync:
      rc = CDApi().ReadAudioSync(handle_, buffer);
      break;
  }
  if (rc != 0) {
    // A failure after a stop or an abort ends the read quietly; any other failure throws.
    if (!dev_started_ || aborted_) return false;
    Check(rc);
  }
  if (copy_volume_ != engine::kUnityGain)
    engine::ApplyPCMGain(GetFormat(), buffer, frames * kCDFrameBytes, copy_volume_, copy_volume_);
  return true;
}

// Serves bytes held from the last call first, then reads up to frames_per_read_ frames at a time
// until the request, the range or the run ends. Returns the bytes delivered.
int32_t TMMCDReader::ReadData(void* buffer, int32_t size) {
  if (!dev_opened_ || !dev_started_ || size <= 0) return 0;
  // Clears an abort left from an earlier read so this read can proceed.
  aborted_ = false;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t wanted = size;
  const int32_t held = std::min(wanted, block_filled_ - block_read_);
  if (held > 0) {
    std::memcpy(out, block_.data() + block_read_, static_cast<size_t>(held));
    block_read_ += held;
    out += held;
    wanted -= held;
  }
  while (wanted > 0 && dev_started_ && !aborted_ && current_ < range_end_) {
    const int32_t frames = std::min(frames_per_read_, range_end_ - current_);
    const int32_t bytes = frames * kCDFrameBytes;
    // A request shorter than one read goes through the block: the whole read lands there, wanted
    // bytes are copied out and the rest waits with block_read_ at wanted.
    if (wanted < bytes) {
      if (!ReadFrames(block_.data(), frames)) break;
      std::memcpy(out, block_.data(), static_cast<size_t>(wanted));
      block_filled_ = bytes;
      block_read_ = wanted;
      out += wanted;
      wanted = 0;
    } else {
      // A whole read fits, so the frames go straight into the caller's buffer.
      if (!ReadFrames(out, frames)) break;
      out += bytes;
      wanted -= bytes;
    }
    current_ += frames;
  }
  return size - wanted;
}

int32_t TMMCDReader::Read(void* buffer, int32_t size) {
  // The read events fire only while the device is open.
  if (!dev_opened_) return ReadData(buffer, size);
  if (OnDataRead) OnDataRead(this);
  const int32_t n = ReadData(buffer, size);
  if (OnDataReadEnd) OnDataReadEnd(this);
  return n;
}

void TMMCDReader::SetFormat(const plat::WAVEFORMATEX* format) {
  const plat::WAVEFORMATEX* own = GetFormat();
  // Any format differing from the fixed one throws. The fixed one is always set again, whatever
  // was passed.
  if (format && own && format != own && std::memcmp(format, own, sizeof(plat::WAVEFORMATEX)) != 0)
    throw EMMCDDAError("It's not allowed to change the WaveFormat");
  inherited::SetFormat(own);
}

void TMMCDReader::Opened() {
  // Opens after the base class, and closes before it in Closed.
  inherited::Opened();
  Open();
}

void TMMCDReader::Closed() {
  Close();
  inherited::Closed();
}

void TMMCDReader::Started() {
  Start();
  inherited::Started();
}

void TMMCDReader::Stopped() {
  Stop();
  inherited::Stopped();
}

void TMMCDReader::Reset() {
  if (dev_started_) EmptyBlock();
  inherited::Reset();
}

void TMMCDReader::BufferLoad(plat::WAVEHDR* lpwh, bool& more_buffers) {
  // Capped at INT32_MAX to fit the read size.
  const auto size = static_cast<int32_t>(std::min<plat::DWORD>(lpwh->dwBufferLength, INT32_MAX));
  // Disabled, it gives a full buffer of silence and always asks for more.
  if (!enabled_) {
    std::memset(lpwh->lpData, 0, lpwh->dwBufferLength);
    lpwh->dwBytesRecorded = lpwh->dwBufferLength;
    more_buffers = true;
    return;
  }
  lpwh->dwBytesRecorded = static_cast<plat::DWORD>(Read(lpwh->lpData, size));
  // More follows while frames remain in the range or held bytes are left in the block.
  more_buffers = current_ < range_end_ || block_read_ < block_filled_;
}

}  // namespace files
