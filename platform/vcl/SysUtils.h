#pragma once
// Exceptions, text formatting and conversions, file-name routines of the class
// library. Float conversions follow the injectable locale (plat::GetLocaleSeparators).
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vcl {

// Format with the class library's rules: %[index:][-][width][.prec]type, types
// d u x e f g n m p s c, '*' for width or precision taken from the arguments.
// The format string is checked against the arguments when the program is
// built: d, u and x take integers, e, f, g, n and m floating-point numbers, s a
// text or a character, c a character or an integer, p a pointer, '*' an
// integer; every argument is used and none is missing. Format strings known
// only at run time go through FormatRuntime, which checks the same and raises
// EConvertError.

// What a conversion may take.
enum class TFormatArgKind : unsigned char { Integer, Float, String, Char, Pointer, Unsupported };

// The outcome of checking a format string against its arguments' kinds.
enum class TFormatCheck : unsigned char { Ok, BadFormat, MissingArgument, ArgumentMismatch, UnusedArgument };

namespace format_detail {

template <class T>
constexpr TFormatArgKind KindOf() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>)
    return TFormatArgKind::Unsupported;
  else if constexpr (std::is_same_v<U, char>)
    return TFormatArgKind::Char;
  else if constexpr (std::is_integral_v<U>)
    return TFormatArgKind::Integer;
  else if constexpr (std::is_floating_point_v<U>)
    return TFormatArgKind::Float;
  else if constexpr (std::is_array_v<U>)
    return std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char> ? TFormatArgKind::String
                                                                           : TFormatArgKind::Unsupported;
  else if constexpr (std::is_convertible_v<const U&, std::string_view>)
    return TFormatArgKind::String;
  else if constexpr (std::is_pointer_v<U> || std::is_null_pointer_v<U>)
    return TFormatArgKind::Pointer;
  else
    return TFormatArgKind::Unsupported;
}

constexpr bool Fits(char type, TFormatArgKind kind) {
  switch (type) {
    case 'd':
    case 'u':
    case 'x':
      return kind == TFormatArgKind::Integer;
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm':
      return kind == TFormatArgKind::Float;
    case 's':
      return kind == TFormatArgKind::String || kind == TFormatArgKind::Char;
    case 'c':
      return kind == TFormatArgKind::Char || kind == TFormatArgKind::Integer;
    case 'p':
      return kind == TFormatArgKind::Pointer;
    default:
      return false;
  }
}

// Walks the format as Format reads it. An index must be written in digits.
constexpr TFormatCheck CheckFormat(std::string_view format, const TFormatArgKind* kinds, int count) {
  if (count > 64) return TFormatCheck::BadFormat;
  uint64_t used = 0;
  int next = 0;
  size_t i = 0;
  TFormatCheck failure = TFormatCheck::Ok;
  auto take = [&](char type) {
    if (failure != TFormatCheck::Ok) return;
    if (next >= count)
      failure = TFormatCheck::MissingArgument;
    else if (!Fits(type, kinds[next]))
      failure = TFormatCheck::ArgumentMismatch;
    else
      used |= uint64_t{1} << next++;
  };
  // Digits, or '*' taking an integer argument.
  auto number = [&](int& value, bool& star) {
    star = i < format.size() && format[i] == '*';
    if (star) {
      take('d');
      ++i;
      return true;
    }
    bool any = false;
    value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      if (value < 1000000) value = value * 10 + (format[i] - '0');
      any = true;
      ++i;
    }
    return any;
  };
  while (i < format.size() && failure == TFormatCheck::Ok) {
    if (format[i++] != '%') continue;
    if (i < format.size() && format[i] == '%') {
      ++i;
      continue;
    }
    int first = 0, width = 0, precision = 0;
    bool star = false;
    bool have = number(first, star);
    if (i < format.size() && format[i] == ':') {
      if (!have || star) return TFormatCheck::BadFormat;
      next = first;
      ++i;
      have = false;
    }
    if (!have && i < format.size() && format[i] == '-') ++i;
    if (!have) number(width, star);
    if (i < format.size() && format[i] == '.') {
      ++i;
      number(precision, star);
    }
    if (i >= format.size()) return TFormatCheck::BadFormat;
    char type = format[i++];
    if (type >= 'A' && type <= 'Z') type = static_cast<char>(type - 'A' + 'a');
    if (std::string_view("duxefgnmpsc").find(type) == std::string_view::npos) return TFormatCheck::BadFormat;
    take(type);
  }
  if (failure != TFormatCheck::Ok) return failure;
  if (count > 0 && used != (count == 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1))
    return TFormatCheck::UnusedArgument;
  return TFormatCheck::Ok;
}

// Not constexpr: reaching one of them while a format string is checked at
// compile time stops the build, and its name says why.
void FormatStringIsMalformed();
void FormatStringWantsMoreArguments();
void FormatArgumentDoesNotFitItsConversion();
void FormatArgumentIsNeverUsed();

// One argument as the formatter reads it: an integer, a float, a text, a
// character or a pointer.
class TVarRec {
 public:
  enum TKind { vtInteger, vtInt64, vtExtended, vtString, vtChar, vtPointer };

  explicit TVarRec(int v) : kind_(vtInteger), int_(v) {}
  explicit TVarRec(unsigned v) : kind_(vtInt64), int_(v) {}
  explicit TVarRec(long long v) : kind_(vtInt64), int_(v) {}
  explicit TVarRec(unsigned long long v) : kind_(vtInt64), int_(static_cast<int64_t>(v)) {}
  explicit TVarRec(double v) : kind_(vtExtended), float_(v) {}
  explicit TVarRec(char v) : kind_(vtChar), int_(static_cast<unsigned char>(v)) {}
  explicit TVarRec(std::string_view v) : kind_(vtString), str_(v) {}
  explicit TVarRec(const void* v) : kind_(vtPointer), ptr_(v) {}

  TKind Kind() const { return kind_; }
  int64_t AsInt() const { return int_; }
  double AsFloat() const { return float_; }
  std::string_view AsString() const { return str_; }
  const void* AsPointer() const { return ptr_; }

 private:
  TKind kind_;
  int64_t int_ = 0;
  double float_ = 0;
  std::string_view str_;
  const void* ptr_ = nullptr;
};

template <class T>
TVarRec ToVarRec(const T& v) {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, char>)
    return TVarRec(v);
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U> && sizeof(U) <= sizeof(int))
    return TVarRec(static_cast<int>(v));
  else if constexpr (std::is_integral_v<U> && sizeof(U) < sizeof(int))
    return TVarRec(static_cast<int>(v));
  else if constexpr (std::is_same_v<U, unsigned>)
    return TVarRec(v);
  else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>)
    return TVarRec(static_cast<long long>(v));
  else if constexpr (std::is_integral_v<U>)
    return TVarRec(static_cast<unsigned long long>(v));
  else if constexpr (std::is_floating_point_v<U>)
    return TVarRec(static_cast<double>(v));
  else if constexpr (KindOf<U>() == TFormatArgKind::String) {
    if constexpr (std::is_pointer_v<U>)
      return TVarRec(v ? std::string_view(v) : std::string_view());
    else
      return TVarRec(std::string_view(v));
  } else
    return TVarRec(static_cast<const void*>(v));
}

// The formatter itself; it takes whatever it is given and raises EConvertError
// where an argument does not fit. Reached only through Format and FormatRuntime.
std::string FormatVarRecs(std::string_view format, std::initializer_list<TVarRec> args);
// Raises EConvertError for a format that failed the check.
[[noreturn]] void RaiseFormatError(std::string_view format, TFormatCheck check);

}  // namespace format_detail

template <class T>
concept FormatArgument = (format_detail::KindOf<T>() != TFormatArgKind::Unsupported);

// A format string checked against the argument types Args when it is built
// from a constant: a mismatch does not compile.
template <class... Args>
class TFormatString {
 public:
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view>
  consteval TFormatString(const S& text) : text_(text) {
    switch (format_detail::CheckFormat(text_, kKinds, sizeof...(Args))) {
      case TFormatCheck::Ok:
        break;
      case TFormatCheck::BadFormat:
        format_detail::FormatStringIsMalformed();
        break;
      case TFormatCheck::MissingArgument:
        format_detail::FormatStringWantsMoreArguments();
        break;
      case TFormatCheck::ArgumentMismatch:
        format_detail::FormatArgumentDoesNotFitItsConversion();
        break;
      case TFormatCheck::UnusedArgument:
        format_detail::FormatArgumentIsNeverUsed();
        break;
    }
  }
  constexpr std::string_view Text() const { return text_; }

 private:
  static constexpr TFormatArgKind kKinds[sizeof...(Args) + 1] = {format_detail::KindOf<Args>()...,
                                                                 TFormatArgKind::Unsupported};
  std::string_view text_;
};

// Checks format against the kinds of Args without building anything.
template <class... Args>
constexpr TFormatCheck CheckFormat(std::string_view format) {
  constexpr TFormatArgKind kinds[sizeof...(Args) + 1] = {format_detail::KindOf<Args>()...,
                                                         TFormatArgKind::Unsupported};
  return format_detail::CheckFormat(format, kinds, sizeof...(Args));
}

template <FormatArgument... Args>
std::string Format(TFormatString<std::type_identity_t<Args>...> format, const Args&... args) {
  return format_detail::FormatVarRecs(format.Text(), {format_detail::ToVarRec(args)...});
}

// Format with a format string known only at run time (a string read from a
// file or a table): checked as Format checks at build time, raising
// EConvertError for a bad format or a missing, unused or unfitting argument.
template <FormatArgument... Args>
std::string FormatRuntime(std::string_view format, const Args&... args) {
  const TFormatCheck check = CheckFormat<Args...>(format);
  if (check != TFormatCheck::Ok) format_detail::RaiseFormatError(format, check);
  return format_detail::FormatVarRecs(format, {format_detail::ToVarRec(args)...});
}

// Base of every exception the class library and the program raise.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  // CreateFmt: the message is Format(format, args...).
  template <FormatArgument Arg, FormatArgument... Args>
  Exception(TFormatString<std::type_identity_t<Arg>, std::type_identity_t<Args>...> format, const Arg& arg,
            const Args&... args)
      : message_(Format<Arg, Args...>(format, arg, args...)) {}

  const std::string& Message() const { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

#define VCL_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  }

VCL_DECLARE_EXCEPTION(EConvertError, Exception);
VCL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VCL_DECLARE_EXCEPTION(EInvalidOperation, Exception);
VCL_DECLARE_EXCEPTION(EExternal, Exception);
VCL_DECLARE_EXCEPTION(EIntError, EExternal);
VCL_DECLARE_EXCEPTION(EDivByZero, EIntError);
VCL_DECLARE_EXCEPTION(ERangeError, EIntError);
VCL_DECLARE_EXCEPTION(EIntOverflow, EIntError);
VCL_DECLARE_EXCEPTION(EMathError, EExternal);
VCL_DECLARE_EXCEPTION(EInOutError, Exception);
VCL_DECLARE_EXCEPTION(EAbort, Exception);

// Integers.
std::string IntToStr(int64_t value);
std::string IntToHex(int value, int digits);
std::string IntToHex(int64_t value, int digits);
// Decimal, or hexadecimal with '$' or "0x"; leading blanks allowed.
int StrToInt(const std::string& text);
int StrToIntDef(const std::string& text, int default_value);
bool TryStrToInt(const std::string& text, int& value);
bool TryStrToInt64(const std::string& text, int64_t& value);

// Floats.
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStr(double value);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Sections "positive;negative;zero" of '0', '#', '.', ',' and literal text.
std::string FormatFloat(std::string_view format, double value);
double StrToFloat(const std::string& text);
double StrToFloatDef(const std::string& text, double default_value);
bool TryStrToFloat(const std::string& text, double& value);
// The thousands separator that goes with the locale's decimal separator.
char ThousandSeparator();

// Text.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool IsValidIdent(std::string_view ident);
std::string QuotedStr(std::string_view text, char quote = '\'');

// File names. The program's paths use '\'; '/' is accepted as well.
constexpr char PathDelim = '\\';
std::string ExtractFilePath(std::string_view file_name);
std::string ExtractFileDir(std::string_view file_name);
std::string ExtractFileName(std::string_view file_name);
std::string ExtractFileExt(std::string_view file_name);
std::string ChangeFileExt(std::string_view file_name, std::string_view extension);
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// Dates and times: days since 30 December 1899, the time of day as the fraction.
using TDateTime = double;
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
// The local date and time (plat::GetLocalTime), the date alone, the time alone.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// yyyy yy mm m dd d hh h nn n ss s zzz; text in quotes and any other
// character is copied as it stands.
std::string FormatDateTime(std::string_view format, TDateTime value);

// The formats DateToStr and TimeToStr use; tests inject their own.
struct TDateTimeFormats {
  std::string short_date = "yyyy-mm-dd";
  std::string long_time = "hh:nn:ss";
};
TDateTimeFormats GetDateTimeFormats();
// Replaces the formats until reset with std::nullopt.
void SetDateTimeFormats(std::optional<TDateTimeFormats> injected);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// The date, a blank and the time.
std::string DateTimeToStr(TDateTime value);

}  // namespace vcl
