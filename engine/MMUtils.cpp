/*
 * Gathers the engine's small shared services: integer clamps and memory fills, millisecond and
 * decibel text, global-memory blocks, typed registry values, operating-system and processor flags,
 * a microsecond clock, message-pumping waits and disk-space queries. Most routines hold no state.
 * The shared state is the start-up flags, the cached counter frequency, the two installed message
 * pumps guarded by one mutex, and the bound disk-space entry. MMUtilsInitialize must run before
 * the OSIs and CPU getters report anything but false or 0, and it rebinds the disk entry that
 * GetDiskSpace calls. Registry reads and writes both go through GroupOf, so a kind is always
 * stored and read back as the same registry type and size.
 */
#include "engine/MMUtils.h"

#include <atomic>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "engine/MMMath.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/GlobalMemory.h"
#include "platform/kernel/Locale.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/SystemInfo.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/kernel/Threads.h"
#include "platform/registry/Registry.h"
#include "platform/user/Screen.h"
#include "platform/vcl/Controls.h"

namespace engine {

namespace {

// Fixed-point text of v with the given separator, right-aligned to width:
// locale-independent, unlike printf.
std::string FormatFixed(long double v, int precision, int width, char decimal) {
  // 128 characters hold any level in decibels; a value whose fixed text does not fit makes
  // to_chars fail, and the result is then only padding.
  char buf[128];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof(buf), static_cast<double>(v), std::chars_format::fixed, precision);
  std::string text = ec == std::errc() ? std::string(buf, end) : std::string();
  // to_chars always writes '.', so the locale's separator is put in after formatting, keeping the
  // number itself locale-independent.
  if (const size_t dot = text.find('.'); dot != std::string::npos) text[dot] = decimal;
  // Width pads on the left only; a longer text such as "-6.02" with width 2 is returned whole.
  if (text.size() < static_cast<size_t>(width)) text.insert(0, static_cast<size_t>(width) - text.size(), ' ');
  return text;
}

long double LevelToDB(int32_t value, int32_t ref) {
  // The magnitude is taken in long double, so INT_MIN gives 2147483648 instead of overflowing as
  // it would in int32_t.
  const long double magnitude = std::fabs(static_cast<long double>(value));  // |INT_MIN| fits here
  // IntMax(ref, 1) turns a zero or negative reference into 1, so the division is always defined;
  // value 0 is screened out by the callers before this point.
  return 20.0L * FloatLog10(magnitude / static_cast<long double>(IntMax(ref, 1)));
}

}  // namespace

void SwapWord(plat::WORD& a, plat::WORD& b) {
  const plat::WORD t = a;
  a = b;
  b = t;
}

void SwapLong(plat::DWORD& a, plat::DWORD& b) {
  const plat::DWORD t = a;
  a = b;
  b = t;
}

void SwapInt(int32_t& a, int32_t& b) {
  const int32_t t = a;
  a = b;
  b = t;
}

// On a tie b is returned; for equal ints the two are the same value.
int32_t IntMin(int32_t a, int32_t b) { return b < a ? b : a; }

int32_t IntMax(int32_t a, int32_t b) { return b >= a ? b : a; }

int32_t IntClamp(int32_t x, int32_t lo, int32_t hi) {
  if (lo > x) return lo;
  if (x <= hi) return x;
  return hi;
}

// Example: x = 7, a = 10, b = 3 swaps the bounds to 3..10 and returns 7; x = 12 returns 10.
int32_t IntClampEither(int32_t x, int32_t a, int32_t b) {
  if (a > b) std::swap(a, b);
  if (x < a) return a;
  if (x > b) return b;
  return x;
}

bool IntInRange(int32_t x, int32_t lo, int32_t hi) { return lo <= x && x <= hi; }

// Example: x = 5 with a = 9, b = 2 checks 2 <= 5 <= 9 and is true, where IntInRange(5, 9, 2) is
// false.
bool IntInRangeEither(int32_t x, int32_t a, int32_t b) {
  return a <= b ? (a <= x && x <= b) : (b <= x && x <= a);
}

void IncBy(int32_t& v, int32_t n) {
  // Wraps like the 32-bit add it stands for, without signed-overflow UB.
  v = static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(n));
}

// The memory routines leave the word-then-byte work to the C library, which
// does it at least as well and handles overlap and alignment.
void FillBytes(void* p, int32_t count, plat::BYTE value) {
  if (p == nullptr || count <= 0) return;
  std::memset(p, value, static_cast<size_t>(count));
}

// Each 4-byte word gets value in the machine's byte order; for count 10, two words (8 bytes) are
// copied and the last 2 bytes get value & 0xFF.
void FillPattern(void* p, int32_t count, plat::DWORD value) {
  // A null block is refused rather than written through.
  if (p == nullptr || count <= 0) return;
  auto* out = static_cast<unsigned char*>(p);
  const size_t words = static_cast<size_t>(count) / 4;
  for (size_t i = 0; i < words; ++i) std::memcpy(out + 4 * i, &value, 4);
  std::memset(out + 4 * words, static_cast<int>(value & 0xFF), static_cast<size_t>(count) % 4);
}

// Arguments run source first, then dest, the reverse of memmove; the equal-pointer case is skipped
// because the move would change nothing.
void MoveBytes(const void* source, void* dest, int32_t count) {
  if (count <= 0 || source == dest) return;
  std::memmove(dest, source, static_cast<size_t>(count));
}

// For count 0 memcmp is never called, so p1 and p2 may then be null.
bool BytesEqual(const void* p1, const void* p2, plat::DWORD count) {
  return count == 0 || std::memcmp(p1, p2, count) == 0;
}

// Each field is the remainder below the leading unit, and the leading field is the whole quotient,
// so hours past 99 or days of any size print in full.
std::string TimeToText(bool with_ms, int64_t time) {
  constexpr int64_t kDay = 86400000;
  constexpr int64_t kHour = 3600000;
  constexpr int64_t kMinute = 60000;
  // Example with ms: 3,723,456 is at least kHour, so the hour format prints 3723456 / 3600000 = 1,
  // m = 123456 / 60000 = 2, s = 3, ms = 456, giving "1:02:03.456".
  const int64_t h = time % kDay / kHour;
  const int64_t m = time % kHour / kMinute;
  const int64_t s = time % kMinute / 1000;
  const int64_t ms = time % 1000;
  char buf[96];
  if (with_ms) {
    // A negative time falls into the minute branch, and the C remainder then gives negative
    // fields.
    if (time >= kDay)
      std::snprintf(buf, sizeof(buf), "%" PRId64 ":%2.2" PRId64 ":%2.2" PRId64 ":%2.2" PRId64 ".%3.3" PRId64,
                    time / kDay, h, m, s, ms);
    else if (time >= kHour)
      std::snprintf(buf, sizeof(buf), "%" PRId64 ":%2.2" PRId64 ":%2.2" PRId64 ".%3.3" PRId64, time / kHour,
                    m, s, ms);
    else
      std::snprintf(buf, sizeof(buf), "%" PRId64 ":%2.2" PRId64 ".%3.3" PRId64, time / kMinute, s, ms);
  } else {
    if (time >= kDay)
      std::snprintf(buf, sizeof(buf), "%" PRId64 ":%2.2" PRId64 ":%2.2" PRId64 ":%2.2" PRId64, time / kDay, h,
                    m, s);
    else if (time >= kHour)
      std::snprintf(buf, sizeof(buf), "%" PRId64 ":%2.2" PRId64 ":%2.2" PRId64, time / kHour, m, s);
    else
      std::snprintf(buf, sizeof(buf), "%" PRId64 ":%2.2" PRId64, time / kMinute, s);
  }
  // buf always holds a terminated string here because exactly one snprintf branch runs.
  return buf;
}

std::string TimeToTextMS(int64_t time) { return TimeToText(true, time); }

std::string LevelToDBText(int32_t value, int32_t ref, float offset) {
  // Zero has no logarithm, so silence gets the fixed text instead of being computed.
  if (value == 0) return kNoLevelText;
  // Example: value -16384, ref 32768 gives |value| / ref = 0.5, about -6.02 dB, plus offset,
  // printed as "-6.02" with the user's separator.
  return FormatFixed(LevelToDB(value, ref) + offset, 2, 2, plat::GetLocaleSeparators().decimal);
}

std::string LevelToDBTextInt(int32_t value, int32_t ref, float /*offset*/) {
  if (value == 0) return kNoLevelText;
  return FormatFixed(LevelToDB(value, ref), 0, 2, plat::GetLocaleSeparators().decimal);
}

void RaiseOutOfMemory() { throw std::bad_alloc(); }

void* GlobalAllocZeroed(size_t size) {
  // GPTR asks for a fixed, zero-filled block, so locking it gives a pointer that stays valid until
  // the block is freed.
  const plat::HGLOBAL block = plat::GlobalAlloc(plat::GPTR, size);
  void* p = block != nullptr ? plat::GlobalLock(block) : nullptr;
  if (p == nullptr) {
    // A block that was allocated but could not be locked is released before raising, so a failed
    // call leaks nothing.
    if (block != nullptr) plat::GlobalFree(block);
    RaiseOutOfMemory();
  }
  return p;
}

void GlobalFreeAndNil(void*& p) {
  if (p == nullptr) return;
  // The handle is recovered from the pointer because callers keep only the pointer that
  // GlobalAllocZeroed returned.
  const plat::HGLOBAL block = plat::GlobalHandle(p);
  // p is cleared before any early return, so the caller never keeps the old address even when no
  // handle is found.
  p = nullptr;
  if (block == nullptr) return;
  plat::GlobalUnlock(block);
  plat::GlobalFree(block);
}

void GlobalRenew(void*& p, size_t size) {
  // Freeing first means that if the new allocation raises, p is left null rather than pointing at
  // freed memory.
  GlobalFreeAndNil(p);
  p = GlobalAllocZeroed(size);
}

// ---- Registry values ----

namespace {

// Groups the variant kinds by the registry type they are stored as; None marks kinds that are
// neither written nor read.
enum class RegGroup { None, Integer, Boolean, Double, Currency, Date, String };

RegGroup GroupOf(plat::TVarType type) {
  switch (type) {
    // Null is grouped with the integers, so a null default reads back a stored DWORD.
    case plat::varNull:
    case plat::varSmallint:
    case plat::varInteger:
    case plat::varByte:
      return RegGroup::Integer;
    case plat::varBoolean:
      return RegGroup::Boolean;
    case plat::varSingle:
    case plat::varDouble:
      return RegGroup::Double;
    case plat::varCurrency:
      return RegGroup::Currency;
    case plat::varDate:
      return RegGroup::Date;
    case plat::varOleStr:
    case plat::varString:
      return RegGroup::String;
    default:
      return RegGroup::None;
  }
}

// Only the seven handle values 0x80000000 to 0x80000006 pass through; any other root, including
// null, is replaced by HKEY_CURRENT_USER.
plat::HKEY EffectiveRoot(plat::HKEY root) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(root);
  return v >= 0x80000000u && v <= 0x80000006u ? root : plat::HKEY_CURRENT_USER;
}

// Example: "\Software\App" becomes "Software\App"; only one leading backslash is removed.
std::string SubKey(const std::string& key) { return !key.empty() && key[0] == '\\' ? key.substr(1) : key; }

// Closes the key on every path out of the registry routines.
struct KeyCloser {
  // Filled by the create or open call; stays null when that call fails, so the destructor then
  // closes nothing.
  plat::HKEY key = nullptr;
  ~KeyCloser() {
    if (key != nullptr) plat::RegCloseKey(key);
  }
};

plat::LONG WriteVariant(plat::HKEY key, const std::string& name, const plat::Variant& value) {
  const char* value_name = name.c_str();
  switch (GroupOf(value.VarType())) {
    case RegGroup::Integer:
    case RegGroup::Boolean: {
      // Booleans are normalised to 1 or 0; integers are stored as the 32-bit pattern, so -1
      // becomes 0xFFFFFFFF and reads back as -1.
      const plat::DWORD v = value.VarType() == plat::varBoolean ? (value.AsBoolean() ? 1u : 0u)
                                                                : static_cast<plat::DWORD>(value.AsInteger());
      return plat::RegSetValueExA(key, value_name, 0, plat::REG_DWORD,
                                  reinterpret_cast<const plat::BYTE*>(&v), 4);
    }
    case RegGroup::Double:
    case RegGroup::Date: {
      // Dates are stored as their double value, so a date written here and a double read as a date
      // share the same 8 bytes.
      const double v = value.VarType() == plat::varDate ? value.AsDate() : value.AsDouble();
      return plat::RegSetValueExA(key, value_name, 0, plat::REG_BINARY,
                                  reinterpret_cast<const plat::BYTE*>(&v), 8);
    }
    case RegGroup::Currency: {
      const int64_t v = value.AsCurrency();
      return plat::RegSetValueExA(key, value_name, 0, plat::REG_BINARY,
                                  reinterpret_cast<const plat::BYTE*>(&v), 8);
    }
    case RegGroup::String: {
      const std::string text = value.AsString();
      return plat::RegSetValueExA(key, value_name, 0, plat::REG_SZ,
                                  reinterpret_cast<const plat::BYTE*>(text.c_str()),
                                  static_cast<plat::DWORD>(text.size() + 1));
    }
    case RegGroup::None:
      break;
  }
  // Kinds in the None group write nothing and still report success, so RegWriteVariant returns
  // true for them once the key exists.
  return plat::ERROR_SUCCESS;
}

bool ReadVariant(plat::HKEY key, const std::string& name, plat::TVarType kind, plat::Variant& result) {
  const RegGroup group = GroupOf(kind);
  if (group == RegGroup::None) return false;
  plat::DWORD type = 0, size = 0;
  // The first query only learns the type and size; a missing value fails here and the caller keeps
  // its default.
  if (plat::RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != plat::ERROR_SUCCESS)
    return false;
  // A zero-length value skips the second query and is later rejected by every size check except
  // the string one, which then reads an empty string.
  std::string data(size, '\0');
  if (size > 0 &&
      plat::RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<plat::BYTE*>(data.data()),
                             &size) != plat::ERROR_SUCCESS)
    return false;
  // The second query may report fewer bytes than the first, so the buffer is trimmed to what was
  // actually returned.
  data.resize(std::min<size_t>(size, data.size()));
  switch (group) {
    case RegGroup::Integer:
    case RegGroup::Boolean: {
      // Both the registry type and the exact size must match the kind that the default selects; a
      // binary or string value under an integer default is refused.
      if (type != plat::REG_DWORD || data.size() != 4) return false;
      int32_t v = 0;
      std::memcpy(&v, data.data(), 4);
      result = group == RegGroup::Boolean ? plat::Variant(v != 0) : plat::Variant(v);
      return true;
    }
    case RegGroup::Double:
    case RegGroup::Date:
    case RegGroup::Currency: {
      // Double, date and currency all need exactly 8 bytes of REG_BINARY, so a value written as
      // one of these kinds can be read as another.
      if (type != plat::REG_BINARY || data.size() != 8) return false;
      if (group == RegGroup::Currency) {
        int64_t v = 0;
        std::memcpy(&v, data.data(), 8);
        result = plat::Variant::FromCurrency(v);
      } else {
        double v = 0;
        std::memcpy(&v, data.data(), 8);
        result = group == RegGroup::Date ? plat::Variant::FromDate(v) : plat::Variant(v);
      }
      return true;
    }
    case RegGroup::String: {
      if (type != plat::REG_SZ) return false;
      // Building from c_str stops at the first zero, dropping the stored terminator and anything
      // after an embedded zero.
      result = plat::Variant(std::string(data.c_str()));  // up to the first zero
      return true;
    }
    case RegGroup::None:
      break;
  }
  return false;
}

}  // namespace

bool RegWriteVariant(plat::HKEY root, const std::string& key, const std::string& name,
                     const plat::Variant& value) {
  try {
    // Declared before the create call, so the key is closed on the early return, the normal return
    // and an exception alike.
    KeyCloser k;
    // Creating the key means a write makes any missing parent keys as well.
    if (plat::RegCreateKeyExA(EffectiveRoot(root), SubKey(key).c_str(), 0, nullptr,
                              plat::REG_OPTION_NON_VOLATILE, plat::KEY_ALL_ACCESS, nullptr, &k.key,
                              nullptr) != plat::ERROR_SUCCESS)
      return false;
    return WriteVariant(k.key, name, value) == plat::ERROR_SUCCESS;
  } catch (...) {
    // Settings are best effort: a value that cannot be stored leaves the old one.
    return false;
  }
}

void RegReadVariant(plat::HKEY root, const std::string& key, const std::string& name,
                    const plat::Variant& def, plat::Variant& result) {
  // The default is set first, so every early return below leaves result equal to def.
  result = def;
  try {
    KeyCloser k;
    // Reads only open the key; a missing key returns before anything is created.
    if (plat::RegOpenKeyExA(EffectiveRoot(root), SubKey(key).c_str(), 0, plat::KEY_ALL_ACCESS, &k.key) !=
        plat::ERROR_SUCCESS)
      return;
    plat::Variant read;
    // The stored kind is chosen by def's kind, so the default both supplies the fallback and says
    // how to read the value.
    if (ReadVariant(k.key, name, def.VarType(), read)) result = std::move(read);
  } catch (...) {
    result = def;
  }
}

plat::Variant RegReadVariant(plat::HKEY root, const std::string& key, const std::string& name,
                             const plat::Variant& def) {
  // Delegates to the output overload, so both overloads behave the same on every failure.
  plat::Variant result;
  RegReadVariant(root, key, name, def, result);
  return result;
}

// ---- Threads, processor and operating system ----

namespace {

struct VersionInfo {
  bool ok = false;
  plat::DWORD platform = 0, major = 0, minor = 0;
};

// ok stays false when the query fails, and every IsWin function then answers false.
VersionInfo Version() {
  plat::OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof(info);
  VersionInfo v;
  if (plat::GetVersionExA(&info) == plat::FALSE) return v;
  v.ok = true;
  v.platform = info.dwPlatformId;
  v.major = info.dwMajorVersion;
  v.minor = info.dwMinorVersion;
  return v;
}

// Set by the start-up, read-only afterwards.
struct UnitFlags {
  bool win95 = false, win98 = false, win_me = false, nt3 = false, nt4 = false, win2000 = false,
       xp_or_later = false;
  bool win9x = false, nt = false, nt4_or_later = false;
  int32_t cpu_class = 0;
  bool cpu_has_mmx = false;
};
// Written once as a whole by MMUtilsInitialize; until then every field keeps its false or zero
// default.
UnitFlags unit_flags;

}  // namespace

bool SetThreadPriorityBool(plat::HANDLE thread, int priority) {
  return plat::SetThreadPriority(thread, priority) != plat::FALSE;
}

int32_t GetCPUClass() {
  if (!plat::IsCpuIdAvailable()) return 0;
  // Bits 8 to 11 of EAX from leaf 1 hold the family; family 5 gives 1 and family 6 gives 2.
  return static_cast<int32_t>((plat::GetCpuId(1).eax >> 8) & 0xF) - 4;
}

uint32_t GetCPUFeatures() { return plat::IsCpuIdAvailable() ? plat::GetCpuId(1).edx : 0; }

bool IsWin95() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_WINDOWS && v.major == 4 && v.minor == 0;
}
bool IsWin98() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_WINDOWS && v.major == 4 && v.minor == 10;
}
bool IsWinME() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_WINDOWS && v.major == 4 && v.minor >= 90;
}
bool IsWinNT3() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_NT && v.major == 3;
}
bool IsWinNT4() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_NT && v.major == 4;
}
bool IsWin2000() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_NT && v.major == 5 && v.minor == 0;
}
bool IsWinXPOrLater() {
  const VersionInfo v = Version();
  return v.ok && v.platform == plat::VER_PLATFORM_WIN32_NT && (v.major > 5 || (v.major == 5 && v.minor >= 1));
}

bool OSIsWin95() { return unit_flags.win95; }
bool OSIsWin98() { return unit_flags.win98; }
bool OSIsWinME() { return unit_flags.win_me; }
bool OSIsNT3() { return unit_flags.nt3; }
bool OSIsNT4() { return unit_flags.nt4; }
bool OSIsWin2000() { return unit_flags.win2000; }
bool OSIsXPOrLater() { return unit_flags.xp_or_later; }
bool OSIsWin9x() { return unit_flags.win9x; }
bool OSIsNT() { return unit_flags.nt; }
bool OSIsNT4OrLater() { return unit_flags.nt4_or_later; }
int32_t CPUClass() { return unit_flags.cpu_class; }
bool CPUHasMMX() { return unit_flags.cpu_has_mmx; }

// ---- Time and waiting ----

namespace {

// 0 = not read yet, 1 = unusable (the tick count is used instead).
std::atomic<int64_t> counter_frequency{0};

// One mutex guards both pumps; callers copy a pump under it and call the copy after releasing it,
// so a pump may itself install or remove a pump without deadlocking.
std::mutex pump_mutex;
TMessagePump delay_pump;
TWindowMessagePump window_pump;

TMessagePump CurrentDelayPump() {
  std::lock_guard lock(pump_mutex);
  return delay_pump;
}

}  // namespace

int64_t GetTimeMicroseconds() {
  // Concurrent first calls may each query the frequency; they store the same value, so the race is
  // harmless.
  int64_t frequency = counter_frequency.load();
  if (frequency == 0) {
    plat::LONGLONG f = 0;
    // Frequencies above 32 bits are treated as unusable, which keeps the remainder times 1,000,000
    // below 2^52 in the sum below.
    frequency = plat::QueryPerformanceFrequency(&f) != plat::FALSE && f > 1 && f <= 0xFFFFFFFFLL ? f : 1;
    counter_frequency.store(frequency);
  }
  if (frequency > 1) {
    plat::LONGLONG counter = 0;
    if (plat::QueryPerformanceCounter(&counter) != plat::FALSE)
      return counter / frequency * 1000000 + counter % frequency * 1000000 / frequency;
  }
  // Without a usable counter the resolution falls to the tick count, and the result wraps along
  // with it.
  return static_cast<int64_t>(plat::GetTickCount()) * 1000;
}

void SetDelayMessagePump(TMessagePump pump) {
  std::lock_guard lock(pump_mutex);
  delay_pump = std::move(pump);
}

void SetWindowMessagePump(TWindowMessagePump pump) {
  std::lock_guard lock(pump_mutex);
  window_pump = std::move(pump);
}

void DelayMS(uint32_t ms, bool process_messages) {
  if (ms == 0) return;
  if (!process_messages) {
    plat::Sleep(ms);
    return;
  }
  // The deadline is measured on the platform clock, not on GetTimeMicroseconds, so the two can
  // differ in resolution.
  const int64_t start = plat::ClockNowMicroseconds();
  const int64_t span = static_cast<int64_t>(ms) * 1000;
  for (;;) {
    const int64_t elapsed = plat::ClockNowMicroseconds() - start;
    if (elapsed >= span) return;
    // Rounds the remaining time up to whole milliseconds: 3,800 µs left gives 4 ms, so a wait
    // never ends before the span has passed.
    const auto left = static_cast<plat::DWORD>((span - elapsed + 999) / 1000);
    // Re-read on each pass so a pump installed or removed during the wait takes effect at the next
    // iteration.
    TMessagePump pump = CurrentDelayPump();
    // Without a pump nothing could take the input away, so watching the
    // queue would only spin; the wait is then a plain one on the clock.
    const plat::DWORD result =
        plat::MsgWaitForMultipleObjects(0, nullptr, plat::FALSE, left, pump ? plat::QS_ALLINPUT : 0);
    // With no handles given, WAIT_OBJECT_0 means input arrived; anything else ends the delay, so a
    // failed wait returns early instead of spinning.
    if (result != plat::WAIT_OBJECT_0) return;  // timed out (or failed)
    // Only reached with a pump present, because without one the wake mask is 0 and the wait can
    // only time out.
    pump();
    // The application removes its pump when it is destroyed.
    if (!CurrentDelayPump()) return;
  }
}

void ProcessWindowMessages(plat::HWND wnd) {
  TWindowMessagePump pump;
  {
    std::lock_guard lock(pump_mutex);
    pump = window_pump;
  }
  // With no pump installed the call does nothing and the window's messages stay queued.
  if (pump) pump(wnd);
}

// ---- Paths, files and disks ----

namespace {

// The colon counts so that a drive-relative name like "C:file" yields the folder "C:".
bool IsFolderSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// Starts on the system entry, so GetDiskSpace works even before MMUtilsInitialize rebinds it.
TGetDiskFreeSpaceEx bound_disk_free_space = plat::GetDiskFreeSpaceExA;

}  // namespace

plat::POINT MapClientPoint(const vcl::TControl* dest, const vcl::TControl* source, plat::POINT p) {
  // A missing control on either side returns the point unchanged.
  if (!dest || !source) return p;
  return dest->ScreenToClient(source->ClientToScreen(p));
}

int GetCaptionFrameHeight() {
  return plat::GetSystemMetrics(plat::SM_CYCAPTION) + 2 * plat::GetSystemMetrics(plat::SM_CYFRAME);
}

std::string AdjustTrailingBackslash(const std::string& path, bool add) {
  if (path.empty()) return path;
  const bool has = path.back() == '\\';
  if (add) return has ? path : path + '\\';
  return has ? path.substr(0, path.size() - 1) : path;
}

int64_t GetFileSizeByName(const std::string& name) {
  plat::WIN32_FIND_DATAA data;
  const plat::HANDLE find = plat::FindFirstFileA(name.c_str(), &data);
  // Names with wildcards are searched like any pattern, so the size is that of the first match.
  if (find == plat::INVALID_HANDLE_VALUE) return -1;
  // The search handle is closed at once; only the first result's data is needed.
  plat::FindClose(find);
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool GetDiskSpace(const std::string& path, int64_t& free, int64_t& total) {
  size_t end = path.size();
  while (end > 0 && !IsFolderSeparator(path[end - 1])) --end;
  const std::string folder = path.substr(0, end);
  plat::ULONGLONG free_bytes = 0, total_bytes = 0, total_free = 0;
  const TGetDiskFreeSpaceEx query = BoundDiskFreeSpaceEx();
  if (query(folder.empty() ? nullptr : folder.c_str(), &free_bytes, &total_bytes, &total_free) ==
      plat::FALSE) {
    // total is set to 1 rather than 0, so a caller dividing free by total never divides by zero.
    free = 0;
    total = 1;
    return false;
  }
  free = static_cast<int64_t>(free_bytes);
  total = static_cast<int64_t>(total_bytes);
  return true;
}

bool HasDiskFreeSpace(const std::string& path, int64_t bytes) {
  int64_t free = 0, total = 0;
  // A failed query counts as not enough space, whatever the request.
  return GetDiskSpace(path, free, total) && free >= bytes;
}

plat::BOOL GetDiskFreeSpaceFallback(const char* directory, plat::ULONGLONG* free_to_caller,
                                    plat::ULONGLONG* total_bytes, plat::ULONGLONG* /*total_free*/) {
  std::string root;
  if (directory != nullptr) {
    const std::string dir = directory;
    // Example: "C:\data" keeps "C:" and becomes "C:\".
    if (dir.size() >= 2 && dir[1] == ':') {
      root = dir.substr(0, 2);
    } else if (dir.rfind("\\\\", 0) == 0) {
      // \\server\share: up to the separator after the share.
      const size_t server_end = dir.find('\\', 2);
      // Example: "\\srv\share\dir" ends at the backslash after "share", giving "\\srv\share\";
      // "\\srv" finds no separator and keeps the whole name.
      const size_t share_end =
          server_end == std::string::npos ? std::string::npos : dir.find('\\', server_end + 1);
      root = dir.substr(0, share_end);
    } else {
      root = dir;  // no drive on this system: the folder names its volume
    }
    root = AdjustTrailingBackslash(root, true);
  }
  // The counts start at 0, so when the call fills nothing the byte outputs come out as 0.
  plat::DWORD sectors = 0, bytes_per_sector = 0, free_clusters = 0, total_clusters = 0;
  const plat::BOOL ok = plat::GetDiskFreeSpaceA(directory != nullptr ? root.c_str() : nullptr, &sectors,
                                                &bytes_per_sector, &free_clusters, &total_clusters);
  // Bytes per cluster is sectors per cluster times bytes per sector, and the product is taken in
  // 64 bits before multiplying by the cluster counts.
  const plat::ULONGLONG cluster = static_cast<plat::ULONGLONG>(sectors) * bytes_per_sector;
  if (free_to_caller != nullptr) *free_to_caller = cluster * free_clusters;
  if (total_bytes != nullptr) *total_bytes = cluster * total_clusters;
  return ok;
}

void BindDiskFreeSpaceEx() {
  TGetDiskFreeSpaceEx entry = GetDiskFreeSpaceFallback;
  // The extended entry is looked up at run time so the program still loads on systems that lack
  // it.
  if (const plat::HMODULE kernel = plat::GetModuleHandleA("kernel32.dll"); kernel != nullptr)
    if (const plat::FARPROC proc = plat::GetProcAddress(kernel, "GetDiskFreeSpaceExA"); proc != nullptr)
      entry = reinterpret_cast<TGetDiskFreeSpaceEx>(proc);
  // Stored without a lock; rebinding is done at start-up or by tests, not while queries run.
  bound_disk_free_space = entry;
}

void BindDiskFreeSpaceEx(TGetDiskFreeSpaceEx entry) {
  if (entry == nullptr)
    BindDiskFreeSpaceEx();
  else
    bound_disk_free_space = entry;
}

TGetDiskFreeSpaceEx BoundDiskFreeSpaceEx() { return bound_disk_free_space; }

// ---- Unit start-up ----

namespace {

int unit_start_count = 0;
plat::CRITICAL_SECTION unit_lock;

}  // namespace

void MMUtilsInitialize() {
  // Only the first call does the work; later calls just count, so each needs a matching
  // MMUtilsFinalize.
  if (unit_start_count++ != 0) return;
  plat::InitializeCriticalSection(&unit_lock);
  UnitFlags f;
  f.win95 = IsWin95();
  f.win98 = IsWin98();
  f.win_me = IsWinME();
  f.nt3 = IsWinNT3();
  f.nt4 = IsWinNT4();
  f.win2000 = IsWin2000();
  f.xp_or_later = IsWinXPOrLater();
  // The family flags are derived from the individual checks rather than queried again, so they
  // always agree with them.
  f.win9x = f.win95 || f.win98 || f.win_me;
  f.nt = f.nt3 || f.nt4 || f.win2000 || f.xp_or_later;
  f.nt4_or_later = f.nt4 || f.win2000 || f.xp_or_later;
  f.cpu_class = GetCPUClass();
  f.cpu_has_mmx = (GetCPUFeatures() & plat::CPUID_EDX_MMX) != 0;
  // The flags are filled in a local copy and assigned as a whole.
  unit_flags = f;
  // Rebinding here replaces any entry a test bound earlier with the system's or the fallback.
  BindDiskFreeSpaceEx();
}

void MMUtilsFinalize() {
  // Calls beyond the number of start-ups are ignored, and the lock is deleted only when the count
  // returns to zero.
  if (unit_start_count == 0 || --unit_start_count != 0) return;
  plat::DeleteCriticalSection(&unit_lock);
}

// The address is fixed, but the section it points to is usable only between the first start-up and
// the last finalize.
plat::CRITICAL_SECTION* MMUtilsLock() { return &unit_lock; }

}  // namespace engine
