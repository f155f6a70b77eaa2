/*
 * Converts between values and text for the class library: floats rounded on their decimal digits,
 * a Format engine over typed argument records, integer and float parsing, case and comparison
 * helpers, file-name splitting, and date/time values counted in days from 30 December 1899. Floats
 * pass through FloatToDecimal into a digit record, which FloatToText, FormatGeneral and
 * FormatFloat lay out with the locale's decimal separator. Format reads each specifier with
 * FormatReader, converts the argument its type letter names, then pads it. Date formats are shared
 * under a mutex and can be replaced at run time.
 */
#include "platform/vcl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/kernel/LocalTime.h"
#include "platform/kernel/Locale.h"

namespace vcl {

namespace {

using format_detail::TVarRec;

// Asked of the locale on each call, so a locale change shows in the next conversion.
char DecimalSeparator() { return plat::GetLocaleSeparators().decimal; }

// A float as decimal digits: value = 0.d1d2d3... x 10^exponent. Digits carry no
// trailing zeros; an empty digit string is zero.
struct TFloatRec {
  bool negative = false;
  bool special = false;  // inf or nan; text holds its spelling
  int exponent = 0;
  std::string digits;
  std::string text;
};

// The class library rounds half away from zero on the decimal digits, not on the
// binary value; 18 significant digits are taken first, as from an extended.
TFloatRec FloatToDecimal(double value, int precision, int decimals) {
  TFloatRec rec;
  if (std::isnan(value)) {
    rec.special = true;
    rec.text = "NAN";
    return rec;
  }
  if (std::isinf(value)) {
    rec.special = true;
    rec.negative = value < 0;
    rec.text = value < 0 ? "-INF" : "INF";
    return rec;
  }
  rec.negative = std::signbit(value);
  // Zero, including -0.0, has no digits and no sign.
  if (value == 0) {
    rec.negative = false;
    return rec;
  }
  // %.17e gives 18 significant digits, one before the point. Dropping the point turns
  // "1.23...e+02" into digits "123..." and exponent 2+1 = 3, matching 0.123 x 10^3.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(value));
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  rec.exponent = std::atoi(p + 1) + 1;
  precision = std::clamp(precision, 1, 18);
  int keep = precision;
  // With decimals, only the digits down to that place are kept. For 123.456 (exponent 3) and 2
  // decimals, keep = min(precision, 5), giving "12345", and rounding looks at the '6'.
  if (decimals >= 0) keep = std::min(precision, rec.exponent + decimals);
  // The value lies wholly below half of the last kept place. For example, 0.0004 with 2 decimals
  // has exponent -3 and keep -1, so it becomes zero.
  if (keep < 0) {
    rec.negative = false;
    rec.exponent = 0;
    return rec;
  }
  // Half away from zero on the magnitude; the sign is kept apart, so -2.5 and 2.5 both round
  // outward.
  bool up = static_cast<size_t>(keep) < digits.size() && digits[keep] >= '5';
  digits.resize(std::min<size_t>(keep, digits.size()));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
      ++digits[i];
    } else {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      if (digits.empty()) digits = "1";
      ++rec.exponent;
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  // A value that rounds to nothing is plain zero, so no "-0.00" can come out.
  if (digits.empty()) {
    rec.negative = false;
    rec.exponent = 0;
  }
  rec.digits = digits;
  return rec;
}

// Puts the separator before each group of three counted from the right: "1234567" becomes
// "1,234,567" when the separator is ','.
std::string GroupThousands(const std::string& int_part) {
  std::string out;
  char sep = ThousandSeparator();
  int n = static_cast<int>(int_part.size());
  for (int i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += int_part[i];
  }
  return out;
}

// Integer part and fraction of a rounded decimal, `decimals` fraction digits.
void SplitFixed(const TFloatRec& rec, int decimals, std::string& int_part, std::string& frac) {
  // Positions past the stored digits, or before them, read as '0'. With digits "125" and exponent
  // 1, 3 decimals give "1" and "250". With digits "5" and exponent -1, 2 decimals give "0" and
  // "05", which is 0.05.
  int_part.clear();
  frac.clear();
  if (rec.exponent <= 0) {
    int_part = "0";
  } else {
    for (int i = 0; i < rec.exponent; ++i)
      int_part += i < static_cast<int>(rec.digits.size()) ? rec.digits[i] : '0';
  }
  for (int i = 0; i < decimals; ++i) {
    int index = rec.exponent + i;
    frac += index >= 0 && index < static_cast<int>(rec.digits.size()) ? rec.digits[index] : '0';
  }
}

// The sign appears only for negatives unless plus is set; padding is to min_digits, so (-5, false,
// 3) gives "-005".
std::string ExponentText(int exponent, bool plus, int min_digits) {
  std::string out;
  if (exponent < 0)
    out += '-';
  else if (plus)
    out += '+';
  std::string n = std::to_string(std::abs(exponent));
  if (static_cast<int>(n.size()) < min_digits) n.insert(0, min_digits - n.size(), '0');
  return out + n;
}

std::string FormatGeneral(const TFloatRec& rec, int precision, int digits) {
  if (rec.digits.empty()) return "0";
  std::string out = rec.negative ? "-" : "";
  // Scientific form is used when the integer part needs more than precision digits or the value is
  // below 0.0001. 0.0001 has exponent -3 and stays fixed; 0.00001 has exponent -4 and prints as
  // "1E-005" with 3 exponent digits.
  if (rec.exponent > precision || rec.exponent < -3) {
    out += rec.digits[0];
    if (rec.digits.size() > 1) out += DecimalSeparator() + rec.digits.substr(1);
    // Minus one because the digits are shown as d.ddd, not 0.ddd.
    return out + 'E' + ExponentText(rec.exponent - 1, false, std::clamp(digits, 0, 4));
  }
  std::string int_part, frac;
  // Fixed form shows exactly the remaining digits: 12.5 has digits "125" and exponent 2, so 1
  // decimal.
  int decimals = std::max(0, static_cast<int>(rec.digits.size()) - rec.exponent);
  SplitFixed(rec, decimals, int_part, frac);
  out += int_part;
  if (!frac.empty()) out += DecimalSeparator() + frac;
  return out;
}

std::string FloatToText(double value, TFloatFormat format, int precision, int digits) {
  precision = std::clamp(precision, 1, 18);
  switch (format) {
    case ffExponent: {
      TFloatRec rec = FloatToDecimal(value, precision, -1);
      if (rec.special) return rec.text;
      std::string out = rec.negative ? "-" : "";
      std::string d = rec.digits.empty() ? "0" : rec.digits;
      // Exponent form always shows precision significant digits, zero-filled. 1.5 at precision 4
      // with 3 exponent digits gives "1.500E+000".
      d.resize(precision, '0');
      out += d[0];
      if (precision > 1) out += DecimalSeparator() + d.substr(1);
      int exponent = rec.digits.empty() ? 0 : rec.exponent - 1;
      return out + 'E' + ExponentText(exponent, true, std::clamp(digits, 0, 4));
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      digits = std::clamp(digits, 0, 18);
      TFloatRec rec = FloatToDecimal(value, precision, digits);
      if (rec.special) return rec.text;
      // An integer part longer than precision falls back to general form with no minimum exponent
      // digits. 1e20 at precision 18 has exponent 21 and prints as "1E20".
      if (rec.exponent > precision) return FormatGeneral(FloatToDecimal(value, precision, -1), precision, 0);
      std::string int_part, frac;
      SplitFixed(rec, digits, int_part, frac);
      if (format != ffFixed) int_part = GroupThousands(int_part);
      std::string number = int_part;
      if (!frac.empty()) number += DecimalSeparator() + frac;
      // A fixed "$" follows any minus sign; the locale's currency settings are not used.
      if (format == ffCurrency) return rec.negative ? "-$" + number : "$" + number;
      return rec.negative ? "-" + number : number;
    }
    case ffGeneral:
    default: {
      TFloatRec rec = FloatToDecimal(value, precision, -1);
      if (rec.special) return rec.text;
      return FormatGeneral(rec, precision, digits);
    }
  }
}

// The quoted text is the whole format, or from ReadSpec the rest of it from the failing '%'.
[[noreturn]] void FormatError(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Upper-case hex, zero-padded to min_digits; longer values are never cut.
std::string ToHex(uint64_t v, int min_digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  std::string s = buf;
  if (static_cast<int>(s.size()) < min_digits) s.insert(0, min_digits - s.size(), '0');
  return s;
}

// The unsigned view of an integer argument: a 32-bit argument stays 32 bits.
uint64_t UnsignedOf(const TVarRec& arg) {
  // For -1, a vtInteger gives FFFFFFFF, while a vtInt64 gives sixteen F's.
  if (arg.Kind() == TVarRec::vtInteger) return static_cast<uint32_t>(arg.AsInt());
  return static_cast<uint64_t>(arg.AsInt());
}

bool IsIntegerArg(const TVarRec& arg) {
  return arg.Kind() == TVarRec::vtInteger || arg.Kind() == TVarRec::vtInt64;
}

// One specifier of a format string: '%' [index ':'] ['-'] [width] ['.' precision] type.
struct FormatSpec {
  bool left = false;
  int width = 0;
  int precision = -1;
  char type = 0;  // lower case
};

// Reads a format string's specifiers and hands out the arguments they use.
class FormatReader {
 public:
  // Holds a view of the format and a pointer into the argument list, so both must outlive the
  // reader; FormatVarRecs keeps them alive for the call.
  FormatReader(std::string_view format, std::initializer_list<TVarRec> args)
      : format_(format), args_(args.begin()), count_(static_cast<int>(args.size())) {}

  bool AtEnd() const { return i_ >= format_.size(); }
  char Take() { return format_[i_++]; }
  bool Skip(char c) {
    if (i_ >= format_.size() || format_[i_] != c) return false;
    ++i_;
    return true;
  }
  // Arguments are handed out in order from next_, which an index specifier can move back or
  // forward.
  const TVarRec& TakeArgument() {
    if (next_ >= count_) throw EConvertError("No argument for format '" + std::string(format_) + "'");
    return args_[next_++];
  }

  // What follows a '%', up to and including the type letter.
  FormatSpec ReadSpec() {
    // The '%' was already taken, so it sits one before i_.
    const size_t spec_start = i_ - 1;
    FormatSpec spec;
    int first = 0;
    bool have = ReadNumber(first);
    // A number followed by ':' is an argument index that moves the argument cursor. In "%1:s %s",
    // argument 1 is used and then argument 2.
    if (Skip(':')) {
      if (!have || first < 0) FormatError(format_);
      next_ = first;
      have = false;
      first = 0;
    }
    // '-' marks left alignment only before any number.
    if (!have && Skip('-')) {
      spec.left = true;
      ReadNumber(spec.width);
    } else {
      spec.width = first;
      if (!have) ReadNumber(spec.width);
    }
    // A negative width from '*' means left alignment: -5 becomes width 5 padded on the right.
    if (spec.width < 0) {
      spec.left = true;
      spec.width = -spec.width;
    }
    if (Skip('.')) {
      ReadNumber(spec.precision);
      // A negative precision from '*' means the type's default.
      if (spec.precision < 0) spec.precision = -1;
    }
    if (AtEnd()) FormatError(format_.substr(spec_start));
    // Type letters are case-blind, so "%D" works as "%d".
    spec.type = static_cast<char>(std::tolower(static_cast<unsigned char>(Take())));
    return spec;
  }

 private:
  // Width, precision and index: digits, or '*' from the arguments.
  bool ReadNumber(int& value) {
    // '*' takes the next argument, which must be an integer, clamped to ±1000000.
    if (Skip('*')) {
      const TVarRec& arg = TakeArgument();
      if (!IsIntegerArg(arg)) FormatError(format_);
      value = static_cast<int>(std::clamp<int64_t>(arg.AsInt(), -1000000, 1000000));
      return true;
    }
    bool any = false;
    int64_t v = 0;
    while (i_ < format_.size() && format_[i_] >= '0' && format_[i_] <= '9') {
      // Digit runs saturate at 1000000, so long runs cannot overflow int. The result reports
      // whether any number was read.
      v = std::min<int64_t>(v * 10 + (format_[i_] - '0'), 1000000);
      any = true;
      ++i_;
    }
    value = static_cast<int>(v);
    return any;
  }

  std::string_view format_;
  const TVarRec* args_;
  int count_;
  int next_ = 0;
  size_t i_ = 0;
};

// %d and %u: at least `precision` digits.
std::string DecimalText(const FormatSpec& spec, const TVarRec& arg) {
  bool negative = false;
  uint64_t magnitude;
  if (spec.type == 'u') {
    magnitude = UnsignedOf(arg);
  } else {
    negative = arg.AsInt() < 0;
    // The negation is done in unsigned arithmetic, so the most negative int64 still gives its
    // magnitude 9223372036854775808.
    magnitude = negative ? 0 - static_cast<uint64_t>(arg.AsInt()) : static_cast<uint64_t>(arg.AsInt());
  }
  std::string digits = std::to_string(magnitude);
  // Precision pads zeros inside the sign: "%.4d" with -7 gives "-0007".
  if (spec.precision > 0 && static_cast<int>(digits.size()) < spec.precision)
    digits.insert(0, std::min(spec.precision, 1000000) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

// %e, %f, %g, %n and %m, with the default precisions of each.
std::string FloatArgumentText(const FormatSpec& spec, double v) {
  const int precision = spec.precision;
  switch (spec.type) {
    case 'e':
      // %e and %g show 15 significant digits by default; %f, %n and %m show 2 decimals. Exponents
      // have at least 3 digits.
      return FloatToText(v, ffExponent, precision < 0 ? 15 : precision, 3);
    case 'f':
      return FloatToText(v, ffFixed, 18, precision < 0 ? 2 : precision);
    case 'g':
      return FloatToText(v, ffGeneral, precision < 0 ? 15 : precision, 3);
    case 'n':
      return FloatToText(v, ffNumber, 18, precision < 0 ? 2 : precision);
    // Only 'm' reaches here, since ArgumentText routes no other letters to this function.
    default:
      return FloatToText(v, ffCurrency, 18, precision < 0 ? 2 : precision);
  }
}

// The text of one argument as its specifier converts it, before padding.
std::string ArgumentText(std::string_view format, const FormatSpec& spec, const TVarRec& arg) {
  switch (spec.type) {
    case 'd':
    case 'u':
      // Every branch checks the argument's kind against the letter and throws EConvertError on a
      // mismatch.
      if (!IsIntegerArg(arg)) FormatError(format);
      return DecimalText(spec, arg);
    case 'x':
      if (!IsIntegerArg(arg)) FormatError(format);
      // For %x, precision is the minimum digit count.
      return ToHex(UnsignedOf(arg), std::max(spec.precision, 0));
    case 'e':
    case 'f':
    case 'g':
    case 'n':
    case 'm':
      if (arg.Kind() != TVarRec::vtExtended) FormatError(format);
      return FloatArgumentText(spec, arg.AsFloat());
    case 'p':
      if (arg.Kind() != TVarRec::vtPointer) FormatError(format);
      // A pointer always shows its full width, two hex digits per byte.
      return ToHex(reinterpret_cast<uintptr_t>(arg.AsPointer()), sizeof(void*) * 2);
    case 's': {
      std::string text;
      if (arg.Kind() == TVarRec::vtString)
        text = arg.AsString();
      else if (arg.Kind() == TVarRec::vtChar)
        text = std::string(1, static_cast<char>(arg.AsInt()));
      else
        FormatError(format);
      // Precision cuts strings: "%.3s" of "abcdef" gives "abc".
      if (spec.precision >= 0 && static_cast<int>(text.size()) > spec.precision) text.resize(spec.precision);
      return text;
    }
    case 'c':
      if (arg.Kind() != TVarRec::vtChar && !IsIntegerArg(arg)) FormatError(format);
      return std::string(1, static_cast<char>(arg.AsInt()));
    default:
      FormatError(format);
  }
}

// Pads with spaces only and never truncates.
std::string PadToWidth(std::string text, const FormatSpec& spec) {
  if (static_cast<int>(text.size()) >= spec.width) return text;
  std::string pad(spec.width - text.size(), ' ');
  return spec.left ? text + pad : pad + text;
}

}  // namespace

namespace format_detail {

void FormatStringIsMalformed() {}
void FormatStringWantsMoreArguments() {}
void FormatArgumentDoesNotFitItsConversion() {}
void FormatArgumentIsNeverUsed() {}

// Both checks named here get their own message; any other check is reported as an invalid format.
void RaiseFormatError(std::string_view format, TFormatCheck check) {
  if (check == TFormatCheck::MissingArgument)
    throw EConvertError("No argument for format '" + std::string(format) + "'");
  if (check == TFormatCheck::UnusedArgument)
    throw EConvertError("Format '" + std::string(format) + "' leaves an argument unused");
  FormatError(format);
}

// Each specifier takes its '*' arguments first, then its value. Arguments left over at the end are
// not reported here.
std::string FormatVarRecs(std::string_view format, std::initializer_list<TVarRec> args) {
  FormatReader reader(format, args);
  std::string out;
  while (!reader.AtEnd()) {
    const char c = reader.Take();
    if (c != '%') {
      out += c;
      continue;
    }
    if (reader.Skip('%')) {
      out += '%';
      continue;
    }
    const FormatSpec spec = reader.ReadSpec();
    // Conversion errors quote the whole format, not the specifier.
    out += PadToWidth(ArgumentText(format, spec, reader.TakeArgument()), spec);
  }
  return out;
}

}  // namespace format_detail

std::string IntToStr(int64_t value) { return std::to_string(value); }

// The int overload treats the value as a 32-bit pattern, so IntToHex(-1, 4) gives "FFFFFFFF".
std::string IntToHex(int value, int digits) { return ToHex(static_cast<uint32_t>(value), digits); }

std::string IntToHex(int64_t value, int digits) { return ToHex(static_cast<uint64_t>(value), digits); }

// Only leading spaces are skipped; trailing text of any kind fails. A sign may precede the '$' or
// "0x" hex prefix, so "-$10" gives -16.
bool TryStrToInt64(const std::string& text, int64_t& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= text.size()) return false;
  uint64_t magnitude = 0;
  const char* begin = text.data() + i;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(begin, end, magnitude, base);
  // from_chars must consume everything, so "12a" or a second sign fails.
  if (ec != std::errc() || ptr != end) return false;
  if (base == 16) {
    // Hexadecimal is a bit pattern: $FFFFFFFFFFFFFFFF is -1.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
  }
  if (negative) {
    // Negative decimals allow one more than the maximum, so "-9223372036854775808" fits.
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + 1) return false;
    value = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    value = static_cast<int64_t>(magnitude);
  }
  return true;
}

bool TryStrToInt(const std::string& text, int& value) {
  int64_t v;
  if (!TryStrToInt64(text, v)) return false;
  // Only a hex prefix can have passed TryStrToInt64, so these characters mark hex input.
  bool hex = text.find('$') != std::string::npos || text.find('x') != std::string::npos ||
             text.find('X') != std::string::npos;
  // Hex up to 32 bits is read as a bit pattern: "$FFFFFFFF" gives -1.
  if (hex && v >= 0 && v <= std::numeric_limits<uint32_t>::max())
    v = static_cast<int32_t>(static_cast<uint32_t>(v));
  // Other values outside int fail, for example "3000000000".
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

int StrToInt(const std::string& text) {
  int v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + text + "' is not a valid integer value");
  return v;
}

int StrToIntDef(const std::string& text, int default_value) {
  int v;
  return TryStrToInt(text, v) ? v : default_value;
}

// Derived from the decimal separator ('.' when it is ','), not read from the locale.
char ThousandSeparator() { return DecimalSeparator() == ',' ? '.' : ','; }

// General form with 15 significant digits.
std::string FloatToStr(double value) { return FloatToText(value, ffGeneral, 15, 0); }

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToText(value, format, precision, digits);
}

std::string FormatFloat(std::string_view format, double value) {
  // Pick the section: positive;negative;zero. An empty section falls back to the first.
  std::vector<std::string_view> sections;
  {
    size_t start = 0;
    char quote = 0;
    // The end of the string acts as a final ';'. Quoted ';' does not split.
    for (size_t i = 0; i <= format.size(); ++i) {
      char c = i < format.size() ? format[i] : ';';
      if (quote) {
        if (c == quote) quote = 0;
        if (i < format.size()) continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ';' || i == format.size()) {
        sections.push_back(format.substr(start, i - start));
        start = i + 1;
        // At most three sections are taken; any text after the third is ignored.
        if (sections.size() == 3) break;
      }
    }
  }
  // An empty format, or an empty first section, falls back to FloatToStr.
  if (sections.empty() || sections[0].empty()) return FloatToStr(value);

  // Analyses one section: decimal places wanted and grouping.
  struct Shape {
    int min_int = 0, min_dec = 0, max_dec = 0;
    bool grouping = false;
  };
  auto analyse = [](std::string_view s) {
    Shape shape;
    bool after_point = false;
    char quote = 0;
    for (char c : s) {
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '0' || c == '#') {
        if (after_point) {
          ++shape.max_dec;
          if (c == '0') shape.min_dec = shape.max_dec;
        } else if (c == '0') {
          ++shape.min_int;
        }
      } else if (c == '.') {
        after_point = true;
      } else if (c == ',' && !after_point) {
        shape.grouping = true;
      }
    }
    return shape;
  };

  std::string_view section = sections[0];
  bool use_sign = true;
  Shape shape = analyse(section);
  // Rounded first with the first section, because a value that rounds to zero there picks the zero
  // section. The negative section is picked for negatives. Those sections carry their own sign
  // text, so no '-' is added.
  TFloatRec rec = FloatToDecimal(value, 18, shape.max_dec);
  if (rec.special) return rec.text;
  if (rec.digits.empty() && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
    use_sign = false;
  } else if (rec.negative && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    use_sign = false;
  }
  // Rounding is redone with the chosen section's decimal places.
  if (section != sections[0]) {
    shape = analyse(section);
    rec = FloatToDecimal(value, 18, shape.max_dec);
  }

  std::string int_part, frac;
  SplitFixed(rec, shape.max_dec, int_part, frac);
  while (static_cast<int>(frac.size()) > shape.min_dec && frac.back() == '0') frac.pop_back();
  // With no required integer digit, 0.5 under "#.##" prints ".5".
  if (int_part == "0" && shape.min_int == 0) int_part.clear();
  if (static_cast<int>(int_part.size()) < shape.min_int)
    int_part.insert(0, shape.min_int - int_part.size(), '0');
  if (shape.grouping) int_part = GroupThousands(int_part);
  std::string number = int_part;
  if (!frac.empty()) number += DecimalSeparator() + frac;
  if (use_sign && rec.negative) number.insert(0, "-");

  // Literal text before and after the placeholders stays where it is.
  std::string out;
  bool placed = false;
  char quote = 0;
  // The number goes where the first placeholder is; later placeholder characters are dropped, and
  // other text, quoted or not, is copied in order. "0.00 'kg'" with 2.5 gives "2.50 kg".
  for (char c : section) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#' || c == '.' || c == ',') {
      if (!placed) out += number;
      placed = true;
    } else {
      out += c;
    }
  }
  return out;
}

bool TryStrToFloat(const std::string& text, double& value) {
  std::string s = Trim(text);
  char decimal = DecimalSeparator();
  std::string normal;
  size_t i = 0;
  // The text is rebuilt with '.' as the point, because from_chars reads no locale separator.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) normal += s[i++];
  int mantissa_digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) normal += s[i++], ++mantissa_digits;
  if (i < s.size() && s[i] == decimal) {
    normal += '.';
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
      normal += s[i++], ++mantissa_digits;
  }
  // At least one mantissa digit is needed, so "." or "+" fails. An exponent needs at least one
  // digit of its own.
  if (mantissa_digits == 0) return false;
  bool negative_exponent = false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    normal += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
      negative_exponent = s[i] == '-';
      normal += s[i++];
    }
    int exponent_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
      normal += s[i++], ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  if (i != s.size()) return false;
  const char* begin = normal.data();
  // The leading '+' is dropped because from_chars does not take one.
  if (*begin == '+') ++begin;
  double v = 0;
  auto [ptr, ec] = std::from_chars(begin, normal.data() + normal.size(), v);
  // Out of range with a positive exponent is overflow and fails. With a negative exponent it
  // becomes zero, keeping the sign.
  if (ec == std::errc::result_out_of_range) {
    if (!negative_exponent) return false;  // overflow
    v = 0;                                 // underflow goes to zero
    if (normal[0] == '-') v = -0.0;
  } else if (ec != std::errc() || ptr != normal.data() + normal.size()) {
    return false;
  }
  value = v;
  return true;
}

double StrToFloat(const std::string& text) {
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}

double StrToFloatDef(const std::string& text, double default_value) {
  double v;
  return TryStrToFloat(text, v) ? v : default_value;
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

// Every character up to ' ', control characters included, counts as space.
std::string TrimLeft(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
  return std::string(text.substr(0, n));
}

// ASCII letters only; other bytes are unchanged.
std::string UpperCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string LowerCase(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

int CompareStr(std::string_view a, std::string_view b) {
  int r = a.compare(b);
  // Only the sign of compare is kept, so callers see -1, 0 or 1.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// ASCII letters are folded to upper case and bytes compared unsigned. When one string is a prefix
// of the other, the shorter sorts first.
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// A letter or underscore, then letters, digits or underscores; ASCII only, with no dots.
bool IsValidIdent(std::string_view ident) {
  if (ident.empty()) return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(ident[0])) return false;
  for (char c : ident)
    if (!alpha(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

// Inner quotes are doubled: it's becomes 'it''s'.
std::string QuotedStr(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    out += c;
    if (c == quote) out += c;
  }
  return out + quote;
}

namespace {
bool IsDelimiter(char c) { return c == '\\' || c == '/'; }

// Index just past the last path delimiter or drive colon, 0 when none.
size_t NameStart(std::string_view name) {
  for (size_t i = name.size(); i > 0; --i)
    if (IsDelimiter(name[i - 1]) || name[i - 1] == ':') return i;
  return 0;
}

// Index of the extension's dot, npos when the name part has none.
size_t ExtStart(std::string_view name) {
  size_t dot = name.rfind('.');
  // A dot inside a directory name is not an extension: "a.b\c" has none.
  if (dot == std::string_view::npos || dot < NameStart(name)) return std::string_view::npos;
  return dot;
}
}  // namespace

// The trailing delimiter stays: "C:\dir\file" gives "C:\dir\".
std::string ExtractFilePath(std::string_view file_name) {
  return std::string(file_name.substr(0, NameStart(file_name)));
}

// "C:\dir\file" gives "C:\dir", "C:\file" gives "C:\", and "\file" gives "\".
std::string ExtractFileDir(std::string_view file_name) {
  size_t n = NameStart(file_name);
  // Keep the delimiter of a root ("\" or "C:\").
  if (n > 1 && IsDelimiter(file_name[n - 1]) && file_name[n - 2] != ':') --n;
  return std::string(file_name.substr(0, n));
}

std::string ExtractFileName(std::string_view file_name) {
  return std::string(file_name.substr(NameStart(file_name)));
}

std::string ExtractFileExt(std::string_view file_name) {
  size_t dot = ExtStart(file_name);
  return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(dot));
}

// The extension is appended as given, so it carries its own dot. "a.txt" with ".bak" gives
// "a.bak", and an empty one removes the extension.
std::string ChangeFileExt(std::string_view file_name, std::string_view extension) {
  size_t dot = ExtStart(file_name);
  std::string base(dot == std::string_view::npos ? file_name : file_name.substr(0, dot));
  return base + std::string(extension);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  // An empty path becomes just the delimiter.
  if (s.empty() || !IsDelimiter(s.back())) s += PathDelim;
  return s;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string s(path);
  // Removes only one trailing delimiter.
  if (!s.empty() && IsDelimiter(s.back())) s.pop_back();
  return s;
}

// ---- dates and times ----------------------------------------------------------------------------

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days since 1 January 1970 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so the leap day falls at a year's end. 400-year eras of 146097
  // days then reduce every year to the same sum. The last offset makes 1 January 1970 day 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  // Inverse of DaysFromCivil: finds the era, the year in it, then the March-based month, which is
  // shifted back to January-based.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// 30 December 1899 counted from 1970.
const int64_t kDateOrigin = DaysFromCivil(1899, 12, 30);

// Whole days and milliseconds of the day, rounded to the millisecond.
void SplitDateTime(TDateTime value, int64_t& days, int64_t& ms) {
  // Rounding to the millisecond first means a value a hair below midnight lands on the next day.
  const double total = std::round(value * static_cast<double>(kMsPerDay));
  const int64_t all = static_cast<int64_t>(total);
  // Floor division, so negative values count back from the earlier midnight. -0.25 gives days -1
  // and 64800000 ms, which is 18:00.
  days = all / kMsPerDay - (all % kMsPerDay < 0);
  ms = all - days * kMsPerDay;
}

// Guards injected_date_formats; readers get a copy made under the lock.
std::mutex date_formats_mutex;
std::optional<TDateTimeFormats> injected_date_formats;

std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<size_t>(width) - text.size(), '0');
  return text;
}

}  // namespace

TDateTime EncodeDate(int year, int month, int day) {
  // The round trip rejects days past the month's end: day 31 of month 4 comes back as month 5 and
  // throws.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31)
    throw EConvertError("Invalid argument to date encode");
  int y, m, d;
  const int64_t days = DaysFromCivil(year, month, day);
  CivilFromDays(days, y, m, d);
  if (m != month) throw EConvertError("Invalid argument to date encode");
  // Day 0 of a TDateTime is kDateOrigin.
  return static_cast<double>(days - kDateOrigin);
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  // A fraction of a day: 12:00 is 43200000 / 86400000 = 0.5.
  return static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + millisecond) /
         static_cast<double>(kMsPerDay);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  int64_t days, ms;
  SplitDateTime(value, days, ms);
  // The rounding in SplitDateTime can move a time a fraction of a millisecond before midnight into
  // the next date.
  CivilFromDays(days + kDateOrigin, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond) {
  int64_t days, ms;
  SplitDateTime(value, days, ms);
  millisecond = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60'000 % 60);
  // ms stays below kMsPerDay, so the hour is 0 to 23.
  hour = static_cast<int>(ms / 3'600'000);
}

TDateTime Now() {
  plat::SYSTEMTIME t;
  plat::GetLocalTime(&t);
  // Local wall-clock time; the date part and the time fraction are simply added.
  return EncodeDate(t.wYear, t.wMonth, t.wDay) + EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
}

// Midnight of today; Time keeps only the fraction.
TDateTime Date() { return std::floor(Now()); }

TDateTime Time() {
  const TDateTime now = Now();
  return now - std::floor(now);
}

std::string FormatDateTime(std::string_view format, TDateTime value) {
  int year, month, day, hour, minute, second, ms;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, ms);
  std::string out;
  size_t i = 0;
  // Tokens match case-blind and longest first. "m" and "mm" are always the month, and minutes use
  // "n" or "nn". A lone "y" or "z" is copied literally.
  auto starts = [&](std::string_view token) {
    if (format.size() - i < token.size()) return false;
    for (size_t k = 0; k < token.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(format[i + k])) != token[k]) return false;
    i += token.size();
    return true;
  };
  while (i < format.size()) {
    const char c = format[i];
    if (c == '"' || c == '\'') {
      // Quoted text is copied without its quotes; an unclosed quote runs to the end.
      const size_t end = format.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? format.size() : end;
      out.append(format.substr(i + 1, stop - i - 1));
      i = stop == format.size() ? stop : stop + 1;
    } else if (starts("yyyy")) {
      out += Padded(year, 4);
    } else if (starts("yy")) {
      // "yy" is the year mod 100, zero-padded.
      out += Padded(year % 100, 2);
    } else if (starts("mm")) {
      out += Padded(month, 2);
    } else if (starts("m")) {
      out += std::to_string(month);
    } else if (starts("dd")) {
      out += Padded(day, 2);
    } else if (starts("d")) {
      out += std::to_string(day);
    } else if (starts("hh")) {
      out += Padded(hour, 2);
    } else if (starts("h")) {
      out += std::to_string(hour);
    } else if (starts("nn")) {
      out += Padded(minute, 2);
    } else if (starts("n")) {
      out += std::to_string(minute);
    } else if (starts("ss")) {
      out += Padded(second, 2);
    } else if (starts("s")) {
      out += std::to_string(second);
    } else if (starts("zzz")) {
      out += Padded(ms, 3);
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

TDateTimeFormats GetDateTimeFormats() {
  std::lock_guard lock(date_formats_mutex);
  // With nothing injected, default-constructed formats are returned.
  return injected_date_formats.value_or(TDateTimeFormats{});
}

// Passing nullopt goes back to the defaults.
void SetDateTimeFormats(std::optional<TDateTimeFormats> injected) {
  std::lock_guard lock(date_formats_mutex);
  injected_date_formats = std::move(injected);
}

std::string DateToStr(TDateTime value) { return FormatDateTime(GetDateTimeFormats().short_date, value); }

std::string TimeToStr(TDateTime value) { return FormatDateTime(GetDateTimeFormats().long_time, value); }

// The date and the time are joined by one space.
std::string DateTimeToStr(TDateTime value) { return DateToStr(value) + " " + TimeToStr(value); }

}  // namespace vcl
