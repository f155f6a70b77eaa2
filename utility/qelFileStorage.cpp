/*
 * Keeps a block of bytes in memory that travels inside the component's stored description as the
 * FileData property, and moves it to and from disk files. LoadFromFile reads into a fresh stream
 * and swaps it in only after a full read. SaveToFile writes the held bytes through a whole-file
 * replace, after an optional overwrite question. Every change to the held bytes first calls
 * DataChanging, which TqelWav overrides to stop a sound playing from those bytes. TqelWav plays
 * from a file, a resource, the stored bytes or a system event alias, and tracks whether its sound
 * may still be playing.
 */
#include "utility/qelFileStorage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/kernel/Files.h"
#include "platform/kernel/ScopeGuard.h"
#include "platform/kernel/UserFiles.h"
#include "platform/mm/PlaySound.h"
#include "platform/user/MessageBox.h"
#include "platform/vcl/TypInfo.h"
#include "utility/qelConsts.h"
#include "utility/qelSysUtils.h"

namespace utility {

namespace {
// The largest file LoadFromFile accepts. Its byte count must fit the 32-bit data_size_ and the
// 4-byte count that ReadData and WriteData store.
constexpr uint64_t kMaxData = 0xFFFFFFFFull;

// Writes all of `size` bytes to a new file beside `path`, then renames it
// over `path`; false (with nothing left behind) when any step fails.
bool ReplaceFile(const std::string& path, const uint8_t* data, size_t size) {
  return plat::WriteFileWhole(path, std::string_view(reinterpret_cast<const char*>(data), size));
}
}  // namespace

VCL_IMPLEMENT_CLASS(TqelCustomFileStorage,
                    BinaryProp("FileData", &TqelCustomFileStorage::ReadData,
                               &TqelCustomFileStorage::WriteData, &TqelCustomFileStorage::HasData))

VCL_IMPLEMENT_CLASS(
    TqelFileStorage, StrProp("SaveName", &TqelFileStorage::SaveName, &TqelFileStorage::SetSaveName),
    StrProp("FileName", &TqelFileStorage::FileName, &TqelFileStorage::SetFileName),
    IntProp("DataSize", &TqelFileStorage::DataSize, &TqelFileStorage::SetDataSize).Stored(false),
    BoolProp("AutoSave", &TqelFileStorage::AutoSave, &TqelFileStorage::SetAutoSave).Default(false),
    EventProp("OnLoad", &TqelFileStorage::OnLoad), EventProp("OnSave", &TqelFileStorage::OnSave),
    EventProp("OnConfirmOverride", &TqelFileStorage::OnConfirmOverride))

TqelCustomFileStorage::TqelCustomFileStorage(vcl::TComponent* owner)
    : TqelComponent(owner), data_(std::make_unique<vcl::TMemoryStream>()) {}

TqelCustomFileStorage::~TqelCustomFileStorage() = default;

// At design time, outside reading, a new name calls Load at once so the stored bytes follow the
// name. While reading, the name only arrives.
void TqelCustomFileStorage::SetFileName(const std::string& value) {
  if (value == file_name_) return;
  file_name_ = value;
  if (Designing() && !Reading()) Load();
}

// At design time a save name that CanCreateFile rejects turns AutoSave off without a word, unlike
// SetAutoSave, which warns.
void TqelCustomFileStorage::SetSaveName(const std::string& value) {
  if (value == save_name_) return;
  save_name_ = value;
  if (Designing() && !Reading() && !CanCreateFile(save_name_)) auto_save_ = false;
}

// Only switching on is checked; switching off always goes through. While reading, a stored true is
// taken without checking the name.
void TqelCustomFileStorage::SetAutoSave(bool value) {
  if (value == auto_save_) return;
  if (value && Designing() && !Reading() && !CanCreateFile(save_name_)) {
    plat::MessageBoxA(nullptr, SqelWrongSaveName, SqelWarning, plat::MB_OK | plat::MB_ICONWARNING);
    return;
  }
  auto_save_ = value;
}

// DataChanging comes first, so an override can act while the old bytes still exist.
void TqelCustomFileStorage::Clear() {
  DataChanging();
  data_size_ = 0;
  data_->SetSize(0);
}

// The file is read into fresh, a separate stream, so a failure part way through leaves data_ and
// data_size_ untouched. An empty name, a missing file, a directory, a size error or a file over
// kMaxData is no error: result stays false and OnLoad still fires with false. Failures to open or
// read, and any other standard exception, surface as EqelFileStorage carrying the name.
bool TqelCustomFileStorage::LoadFromFile(const std::string& name) {
  auto fresh = std::make_unique<vcl::TMemoryStream>();
  bool result = false;
  try {
    std::string path = plat::ResolvePath(name);
    std::error_code error;
    if (!name.empty() && std::filesystem::is_regular_file(path, error)) {
      uintmax_t size = std::filesystem::file_size(path, error);
      // DataSize counts in 32 bits: a larger file cannot be held.
      if (!error && size <= kMaxData) {
        std::ifstream in(path, std::ios::binary);
        if (!in) throw EqelFileStorage(SqelCannotLoad, name);
        fresh->SetSize(static_cast<int64_t>(size));
        if (!in.read(reinterpret_cast<char*>(fresh->Memory()), static_cast<std::streamsize>(size)))
          throw EqelFileStorage(SqelCannotLoad, name);
        result = true;
      }
    }
  } catch (const EqelFileStorage&) {
    // Already the storage's own kind, so it is rethrown unchanged rather than rewrapped by the
    // handler below.
    throw;
  } catch (const std::exception&) {
    throw EqelFileStorage(SqelCannotLoad, name);
  }
  if (result) {
    DataChanging();
    data_ = std::move(fresh);
    // The narrowing keeps every value, since size was checked against kMaxData.
    data_size_ = static_cast<uint32_t>(data_->Size());
  }
  if (OnLoad) OnLoad(this, result);
  return result;
}

// OnConfirmOverride is asked only when the target exists and a handler is set, and it may clear
// allowed. If declined, nothing is written, OnSave gets false and false is returned. If allowed,
// an empty name or a failed replace throws EqelFileStorage, so OnSave then fires only after a
// successful write.
bool TqelCustomFileStorage::SaveToFile(const std::string& name) {
  std::string path = plat::ResolvePath(name);
  std::error_code error;
  bool allowed = true;
  if (!name.empty() && std::filesystem::exists(path, error) && OnConfirmOverride)
    OnConfirmOverride(this, allowed);
  if (allowed) {
    if (name.empty() || !ReplaceFile(path, data_->Memory(), data_size_))
      throw EqelFileStorage(SqelCannotSave, name);
  }
  if (OnSave) OnSave(this, allowed);
  return allowed;
}

// Reads the FileData layout: a 4-byte count, then that many bytes, as WriteData produces. Example:
// a count of 1000 with only 600 bytes left in the stream throws before anything is allocated or
// data_ is touched.
void TqelCustomFileStorage::ReadData(vcl::TStream& stream) {
  uint32_t count = 0;
  stream.ReadBuffer(&count, 4);
  // A damaged description must not make us allocate or read beyond itself.
  if (static_cast<int64_t>(count) > stream.Size() - stream.Position())
    throw vcl::EReadError("Stream read error");
  // Called before the bytes are replaced, so a playing TqelWav stops first.
  DataChanging();
  data_->SetSize(count);
  if (count) stream.ReadBuffer(data_->Memory(), count);
  data_size_ = count;
}

// Writes the layout ReadData expects. An empty store writes only the zero count.
void TqelCustomFileStorage::WriteData(vcl::TStream& stream) const {
  uint32_t count = data_size_;
  stream.WriteBuffer(&count, 4);
  if (count) stream.WriteBuffer(data_->Memory(), count);
}

// At run time with AutoSave on, Save runs once the stored description is fully read. An
// EqelFileStorage from it is reported as OnSave(false) instead of escaping from loading; other
// exceptions are not caught.
void TqelCustomFileStorage::Loaded() {
  TqelComponent::Loaded();
  if (Designing() || !auto_save_) return;
  try {
    Save();
  } catch (const EqelFileStorage&) {
    if (OnSave) OnSave(this, false);
  }
}

// ---- wave sound -------------------------------------------------------------

VCL_IMPLEMENT_CLASS(
    TqelWav, BoolProp("AsyncPlay", &TqelWav::AsyncPlay, &TqelWav::SetAsyncPlay).Default(true),
    BoolProp("Looped", &TqelWav::Looped, &TqelWav::SetLooped).Default(false),
    BoolProp("NoDefaultSound", &TqelWav::NoDefaultSound, &TqelWav::SetNoDefaultSound).Default(true),
    BoolProp("NoStopSound", &TqelWav::NoStopSound, &TqelWav::SetNoStopSound).Default(false),
    BoolProp("NoWaitIfBusy", &TqelWav::NoWaitIfBusy, &TqelWav::SetNoWaitIfBusy).Default(true),
    EnumProp("PlayFrom", &TqelWav::PlayFrom, &TqelWav::SetPlayFrom,
             {"pfFile", "pfResource", "pfDFM", "pfSystemEvent"})
        .Default(pfFile),
    StrProp("FileName", &TqelWav::FileName, &TqelWav::SetFileName).Stored(&TqelWav::FileNameStored),
    StrProp("ResourceName", &TqelWav::ResourceName, &TqelWav::SetResourceName)
        .Stored(&TqelWav::ResourceNameStored),
    StrProp("EventAlias", &TqelWav::EventAlias, &TqelWav::SetEventAlias).Stored(&TqelWav::EventAliasStored),
    IntProp("DataSize", &TqelWav::DataSize, &TqelWav::SetDataSize).Stored(false),
    EventProp("OnPlayBefore", &TqelWav::OnPlayBefore), EventProp("OnPlayAfter", &TqelWav::OnPlayAfter))

TqelWav::TqelWav(vcl::TComponent* owner) : TqelCustomFileStorage(owner) {}

TqelWav::~TqelWav() { Stop(); }

// playing_ is true only while Play runs, which covers its OnPlayBefore and OnPlayAfter handlers.
// After an async start, the platform is asked whether a sound still plays. A synchronous Play has
// finished when it returns, so it never sets started_async_.
bool TqelWav::MayPlay() const { return playing_ || (started_async_ && plat::IsSoundPlaying()); }

void TqelWav::Replay() {
  Stop();
  Play();
}

void TqelWav::DataChanging() {
  // The player holds its own copy; stopping first keeps what plays and what
  // is stored in step.
  if (play_from_ == pfDFM && MayPlay()) Stop();
}

// Switching to async stops a sound in progress without restarting it.
void TqelWav::SetAsyncPlay(bool value) {
  if (value == async_play_) return;
  async_play_ = value;
  if (!Reading() && value && MayPlay()) Stop();
}

// A playing sound is stopped. Only turning looping on starts it again, now with the loop flag.
void TqelWav::SetLooped(bool value) {
  if (value == looped_) return;
  looped_ = value;
  if (Reading() || !MayPlay()) return;
  Stop();
  if (value) Play();
}

// Turning no-wait on restarts a playing sound so the new flag takes effect.
void TqelWav::SetNoWaitIfBusy(bool value) {
  if (value == no_wait_if_busy_) return;
  no_wait_if_busy_ = value;
  if (!Reading() && value && MayPlay()) Replay();
}

// Playback stops before the source changes. Outside reading, pfDFM calls Load to fill the store
// from FileName, and any other source empties it, because only pfDFM plays stored bytes.
void TqelWav::SetPlayFrom(TqelWavPlayFrom value) {
  if (value == play_from_) return;
  if (!Reading() && MayPlay()) Stop();
  play_from_ = value;
  // While the description is read the stored bytes arrive by themselves.
  if (Reading()) return;
  if (value == pfDFM)
    Load();
  else
    Clear();
}

void TqelWav::SetResourceName(const std::string& value) {
  if (value == resource_name_) return;
  resource_name_ = value;
  if (!Reading() && play_from_ == pfResource && MayPlay()) Replay();
}

// With pfSystemEvent, a new alias restarts a playing sound; otherwise Stop still runs and resets
// the tracking flags.
void TqelWav::SetEventAlias(const std::string& value) {
  if (value == event_alias_) return;
  event_alias_ = value;
  if (Reading() || play_from_ != pfSystemEvent) return;
  if (MayPlay())
    Replay();
  else
    Stop();
}

// A new name restarts playback only when the stored bytes are the source, since for pfDFM the base
// setter may have reloaded them.
void TqelWav::SetFileName(const std::string& value) {
  if (value == FileName()) return;
  TqelCustomFileStorage::SetFileName(value);
  if (Reading() || play_from_ != pfDFM) return;
  if (MayPlay())
    Replay();
  else
    Stop();
}

// kSource is indexed by play_from_, so its order must match the PlayFrom enumeration: file,
// resource, stored bytes, alias. Example with the published defaults (async, no default sound, no
// wait, from file): SND_ASYNC | SND_NODEFAULT | SND_NOWAIT | SND_FILENAME.
plat::DWORD TqelWav::PrepareFlags() {
  plat::DWORD flags = 0;
  if (async_play_) flags |= plat::SND_ASYNC;
  if (looped_) flags |= plat::SND_LOOP;
  if (no_default_sound_) flags |= plat::SND_NODEFAULT;
  if (no_stop_sound_) flags |= plat::SND_NOSTOP;
  if (no_wait_if_busy_) flags |= plat::SND_NOWAIT;
  static const plat::DWORD kSource[] = {plat::SND_FILENAME, plat::SND_RESOURCE, plat::SND_MEMORY,
                                        plat::SND_ALIAS};
  return flags | kSource[play_from_];
}

// playing_ is raised before OnPlayBefore and cleared by the scope guard on every exit, including
// an exception from a handler or the player. Setters called from the handlers therefore see the
// sound as possibly playing. For pfDFM no name is passed, and the stored bytes go to
// PlaySoundMemory.
bool TqelWav::Play() {
  plat::DWORD flags = PrepareFlags();
  const char* sound = nullptr;
  switch (play_from_) {
    case pfFile:
      sound = FileName().c_str();
      break;
    case pfResource:
      sound = resource_name_.c_str();
      break;
    case pfDFM:
      break;  // the stored bytes, with their length
    case pfSystemEvent:
      sound = event_alias_.c_str();
      break;
  }
  playing_ = true;
  plat::ScopeExit done([this] { playing_ = false; });
  if (OnPlayBefore) OnPlayBefore(this);
  // The stored image's own sizes may claim more than the store holds: the
  // player is told how many bytes there are.
  bool result = play_from_ == pfDFM ? plat::PlaySoundMemory(Data().Memory(), DataSize(), flags)
                                    : plat::PlaySoundA(sound, nullptr, flags);
  // Only a successful async start is remembered; from then on MayPlay asks the platform.
  if (result && (flags & plat::SND_ASYNC)) started_async_ = true;
  if (OnPlayAfter) OnPlayAfter(this);
  return result;
}

// Both flags are cleared first. A null sound with no flags then halts whatever is playing.
void TqelWav::Stop() {
  playing_ = false;
  started_async_ = false;
  plat::PlaySoundA(nullptr, nullptr, 0);
}

}  // namespace utility
