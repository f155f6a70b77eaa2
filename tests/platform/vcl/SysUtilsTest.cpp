// Format, conversions under an injected locale, text and file-name routines.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "TestClasses.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/LocalTime.h"
#include "platform/vcl/SysUtils.h"

namespace vcltest {
namespace {

// A format string as a template argument, so that a test can ask whether the
// format string and the argument types given build.
template <size_t N>
struct Literal {
  // N counts the terminating NUL, so chars holds a complete C string. A consteval constructor lets
  // Literal serve as a template argument.
  consteval Literal(const char (&text)[N]) {
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  char chars[N];
};

// TFormatString is built inside a constant expression that a template needs. If the format is
// rejected there, the type cannot be formed and Builds is false; the comma operator turns the
// result into 0.
template <Literal format, class... Args>
constexpr bool Builds = requires {
  typename std::integral_constant<int, (TFormatString<Args...>(format.chars), 0)>;
};

// Calls that fit build; a conversion whose argument does not fit, a missing
// or an unused argument, or a malformed format does not.
static_assert(Builds<"%d|%5u|%x", int, unsigned, long long>);
// %n and %m take floating values, just like %f, %e and %g.
static_assert(Builds<"%.1f %e %g %n %m", double, float, double, double, long double>);
static_assert(Builds<"%s %s %s %s", const char*, std::string, std::string_view, char>);
// %c accepts an int as well as a char.
static_assert(Builds<"%c%c %p", char, int, const void*>);
// Each '*' takes an int argument before the value it sizes, so this format needs six arguments.
static_assert(Builds<"%2.*f %*d %-*s", int, double, int, int, int, const char*>);
// After %0:s, a plain %s goes on with the next index, 1.
static_assert(Builds<"%1:s %0:s %s", const char*, std::string>);
static_assert(Builds<"100%%">);
static_assert(!Builds<"%2.d", double>);  // an integer conversion given a float
static_assert(!Builds<"%f", int>);
static_assert(!Builds<"%s", int>);
static_assert(!Builds<"%p", int>);
static_assert(!Builds<"%d", const char*>);
static_assert(!Builds<"%2.*f", double, double>);  // a precision from a float
static_assert(!Builds<"%d %d", int>);
static_assert(!Builds<"%d", int, int>);
static_assert(!Builds<"%1:d", int>);
static_assert(!Builds<"%q", int>);
static_assert(!Builds<"%", int>);
// '*' cannot stand in for an argument index.
static_assert(!Builds<"%*:d", int, int>);
static_assert(!FormatArgument<bool>);
static_assert(!FormatArgument<std::vector<int>>);
// CheckFormat gives the reason for a rejection, not just a yes or no.
static_assert(CheckFormat<int>("%d %d") == TFormatCheck::MissingArgument);
static_assert(CheckFormat<double, int>("%f") == TFormatCheck::UnusedArgument);
static_assert(CheckFormat<double>("%d") == TFormatCheck::ArgumentMismatch);

TEST(FormatTest, Table) {
  ScopedLocale locale('.');
  const char* null_text = nullptr;
  const std::string b = "b";
  // Notable results: %u of -1 gives the 32-bit value. %x sign-extends an int16 to 32 bits. %f
  // defaults to 2 decimals. %e defaults to 15 digits with a 3-digit exponent. A null char* prints
  // as nothing.
  const std::pair<std::string, const char*> cases[] = {
      {Format("%d", 42), "42"},
      {Format("%5d|%-5d|", -42, 7), "  -42|7    |"},
      {Format("%.3d", 5), "005"},
      {Format("%000.3d", 7), "007"},  // a width of zeros is just zero
      {Format("%2.d", 5), " 5"},
      {Format("%2.d|%.0d|%.0x", 0, 0, 0), " 0|0|0"},  // a zero precision keeps the digit of 0
      {Format("%2.d", -60), "-60"},
      {Format("%u", -1), "4294967295"},
      {Format("%u %d", 4294967295u, int64_t{-5000000000}), "4294967295 -5000000000"},
      {Format("%x %.4X", 255, 10), "FF 000A"},
      {Format("%x", -1), "FFFFFFFF"},
      {Format("%x", int16_t{-1}), "FFFFFFFF"},
      {Format("%f", 3.14159), "3.14"},
      {Format("%7.1f Hz", 1000.04), " 1000.0 Hz"},
      {Format("%.1f %.2f", 0.25, 0.125), "0.3 0.13"},  // halves round away from zero on the decimal digits
      {Format("%0.2f", -0.001), "0.00"},
      {Format("%4.2f", 1.0f), "1.00"},
      {Format("%2.*f", 3, 3.14159), "3.142"},
      {Format("%*d", 4, 7), "   7"},
      {Format("%e", 1234.5), "1.23450000000000E+003"},
      {Format("%.3e", -0.000123), "-1.23E-004"},
      {Format("%g", 0.5), "0.5"},
      {Format("%g", 1e20), "1E020"},
      {Format("%n", 1234567.891), "1,234,567.89"},
      {Format("%m", 1234.5), "$1,234.50"},
      {Format("%s and %s", "a", b), "a and b"},
      {Format("%s|%s|%s", std::string_view("v"), null_text, 'c'), "v||c"},
      {Format("%.2s|%-4s|", "abc", "x"), "ab|x   |"},
      {Format("%1:s %0:s %s", "a", "b"), "b a b"},
      {Format("%c%c%c", 'o', 'k', 33), "ok!"},
      {Format("100%%"), "100%"},
      {Format("%f", static_cast<double>(INFINITY)), "INF"},
  };
  for (const auto& [got, expect] : cases) EXPECT_EQ(got, expect);
  int local = 0;
  // %p prints two hex digits per byte of a pointer.
  EXPECT_EQ(Format("%p", static_cast<const void*>(&local)).size(), sizeof(void*) * 2);
  // A non-const pointer formats the same as the same address cast to const void*.
  EXPECT_EQ(Format("%p", &local), Format("%p", static_cast<const void*>(&local)));
}

TEST(FormatTest, RuntimeFormatsAreCheckedWhenRun) {
  ScopedLocale locale('.');
  // A format string from a table, known only when the program runs.
  const std::vector<std::string> table = {"%s is %d", "%5.3f", "%s"};
  EXPECT_EQ(FormatRuntime(table[0], "x", 3), "x is 3");
  EXPECT_EQ(FormatRuntime(table[1], 0.5), "0.500");
  struct Bad {
    std::string format;
    std::function<std::string(const std::string&)> run;
    const char* message;
  };
  const std::vector<Bad> cases = {
      {"%d", [](const std::string& f) { return FormatRuntime(f, 1.5); },
       "Format '%d' invalid or incompatible with argument"},
      {"%f", [](const std::string& f) { return FormatRuntime(f, 1); }, "invalid or incompatible"},
      {"%s", [](const std::string& f) { return FormatRuntime(f, 3); }, "invalid or incompatible"},
      {"%d %d", [](const std::string& f) { return FormatRuntime(f, 1); }, "No argument for format '%d %d'"},
      {"%d", [](const std::string& f) { return FormatRuntime(f, 1, 2); }, "leaves an argument unused"},
      {"%q", [](const std::string& f) { return FormatRuntime(f, 1); }, "invalid"},
      {"%", [](const std::string& f) { return FormatRuntime(f); }, "invalid"},
  };
  // Each run must throw EConvertError. If it returns instead, ADD_FAILURE reports the format. The
  // message only has to contain the expected fragment.
  for (const Bad& c : cases) {
    try {
      c.run(c.format);
      ADD_FAILURE() << c.format;
    } catch (const EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FormatTest, UsesTheLocaleDecimalSeparator) {
  // With ',' as the decimal separator, %n groups thousands with '.', as in "1.234,50".
  ScopedLocale locale(',', ';');
  EXPECT_EQ(Format("%7.2f", 3.14159), "   3,14");
  EXPECT_EQ(Format("%n", 1234.5), "1.234,50");
  EXPECT_EQ(FloatToStr(0.5), "0,5");
}

TEST(ConvertTest, StrToFloatFollowsTheInjectedLocale) {
  struct Case {
    char decimal;
    const char* text;
    bool ok;
    double value;
  };
  // Spaces around the number are accepted. "1e999" overflows and fails, while "1e-999" underflows
  // to 0 and succeeds. "nan" is refused. A separator that does not match the locale fails.
  for (const Case& c :
       {Case{',', "3,25", true, 3.25}, Case{',', " -0,5 ", true, -0.5}, Case{',', "1,5E3", true, 1500},
        Case{',', "3.25", false, 0}, Case{'.', "3.25", true, 3.25}, Case{'.', "3,25", false, 0},
        Case{'.', ".5", true, 0.5}, Case{'.', "", false, 0}, Case{'.', "1e", false, 0},
        Case{'.', "nan", false, 0}, Case{'.', "1e999", false, 0}, Case{'.', "1e-999", true, 0}}) {
    // The locale is set inside the loop, so each case parses with its own decimal separator.
    ScopedLocale locale(c.decimal);
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  ScopedLocale locale(',');
  try {
    StrToFloat("x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid floating point value");
  }
  EXPECT_EQ(StrToFloatDef("bad", 2.5), 2.5);
  // FloatToStr keeps enough digits that reading it back lands within 1e-15 of one third.
  EXPECT_NEAR(StrToFloat(FloatToStr(1.0 / 3)), 1.0 / 3, 1e-15);
}

TEST(ConvertTest, Integers) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  // '$' and "0x" mark hex. "$FFFFFFFF" wraps to -1, while decimal 2147483648 is out of range.
  // Leading spaces are accepted but a trailing one is not.
  for (const Case& c :
       {Case{"42", true, 42}, Case{"  -7", true, -7}, Case{"+3", true, 3}, Case{"$FF", true, 255},
        Case{"0x10", true, 16}, Case{"$FFFFFFFF", true, -1}, Case{"2147483647", true, 2147483647},
        Case{"2147483648", false, 0}, Case{"12 ", false, 0}, Case{"", false, 0}, Case{"1a", false, 0},
        Case{"-", false, 0}}) {
    int v = 0;
    EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  try {
    StrToInt("x1");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid integer value");
  }
  EXPECT_EQ(StrToIntDef("zz", -3), -3);
  EXPECT_EQ(IntToStr(-9000000000LL), "-9000000000");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The digit count is a minimum: -1 still gives all 8 hex digits.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{0x123456789}, 1), "123456789");
}

TEST(ConvertTest, FloatTexts) {
  ScopedLocale locale('.');
  struct Case {
    std::string got;
    const char* expect;
  };
  for (const Case& c : {Case{FloatToStr(0.1), "0.1"},
                        Case{FloatToStr(100), "100"},
                        Case{FloatToStr(-2.5), "-2.5"},
                        Case{FloatToStr(1e15), "1E15"},
                        Case{FloatToStr(1.5e-10), "1.5E-10"},
                        Case{FloatToStr(0.0001), "0.0001"},
                        Case{FloatToStr(1.0 / 3), "0.333333333333333"},
                        Case{FloatToStrF(3.14159, ffFixed, 15, 2), "3.14"},
                        Case{FloatToStrF(123.456, ffFixed, 4, 2), "123.50"},
                        Case{FloatToStrF(1234567.0, ffNumber, 15, 1), "1,234,567.0"},
                        Case{FloatToStrF(12.5, ffExponent, 3, 2), "1.25E+01"},
                        Case{FormatFloat("0.00", 1.125), "1.13"},
                        Case{FormatFloat("#,##0.0", 1234.56), "1,234.6"},
                        Case{FormatFloat("0.##", 2.5), "2.5"},
                        Case{FormatFloat("#.##", 0.5), ".5"},
                        Case{FormatFloat("000", 7), "007"},
                        Case{FormatFloat("0.0 dB", -3.14), "-3.1 dB"},
                        Case{FormatFloat("0.0;(0.0);zero", -3.14), "(3.1)"},
                        Case{FormatFloat("0.0;(0.0);zero", 0.01), "zero"},
                        Case{FormatFloat("0.00", -0.001), "0.00"}}) {
    EXPECT_EQ(c.got, c.expect);
  }
}

TEST(TextTest, Routines) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
  // Only ASCII letters change case; the two-byte UTF-8 sequence passes through unchanged.
  EXPECT_EQ(UpperCase("abC1\xC3\xA9"), "ABC1\xC3\xA9");
  EXPECT_EQ(LowerCase("ABc"), "abc");
  EXPECT_LT(CompareText("apple", "BANANA"), 0);
  EXPECT_EQ(CompareText("Same", "sAME"), 0);
  // With equal leading characters, the longer text compares greater.
  EXPECT_GT(CompareText("ab", "A"), 0);
  EXPECT_TRUE(SameText("MapperId", "mapperid"));
  EXPECT_FALSE(SameText("a", "ab"));
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
}

TEST(TextTest, FileNames) {
  struct Case {
    const char* name;
    const char* path;
    const char* file;
    const char* ext;
    const char* changed;
  };
  // The extension is taken from the file-name part only: "dir.d\\noext" has none. A drive colon
  // counts as a path delimiter, as "C:x.y" shows.
  for (const Case& c :
       {Case{"C:\\dir\\file.txt", "C:\\dir\\", "file.txt", ".txt", "C:\\dir\\file.wav"},
        Case{"/home/u/a.b.c", "/home/u/", "a.b.c", ".c", "/home/u/a.b.wav"},
        Case{"dir.d\\noext", "dir.d\\", "noext", "", "dir.d\\noext.wav"},
        Case{"C:x.y", "C:", "x.y", ".y", "C:x.wav"}, Case{"plain", "", "plain", "", "plain.wav"}}) {
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileName(c.name), c.file) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ChangeFileExt(c.name, ".wav"), c.changed) << c.name;
  }
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\dir"), "C:\\dir\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\dir\\"), "C:\\dir\\");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/tmp/"), "/tmp/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("a\\"), "a");
  EXPECT_EQ(ExtractFileDir("C:\\dir\\f"), "C:\\dir");
  // A root directory keeps its delimiter, so the result is "C:\\", not "C:".
  EXPECT_EQ(ExtractFileDir("C:\\f"), "C:\\");
}

TEST(ExceptionTest, MessageAndCreateFmt) {
  // With arguments, the constructor formats the message like Format.
  EConvertError e("Value %d of %s", 3, "x");
  EXPECT_EQ(e.Message(), "Value 3 of x");
  EXPECT_STREQ(static_cast<const std::exception&>(e).what(), "Value 3 of x");
  e.SetMessage("changed");
  EXPECT_STREQ(e.what(), "changed");
  EXPECT_EQ(EConvertError("100% sure").Message(), "100% sure");  // a plain message is not a format
  // Each pair checks that the thrown type is caught as the named base class.
  EXPECT_THROW(throw EDivByZero("d"), Exception);
  EXPECT_THROW(throw EFOpenError("f"), EStreamError);
  EXPECT_THROW(throw EParserError("p"), EReadError);
}

TEST(DateTimeTest, EncodeFormatAndDecode) {
  struct Case {
    int y, mo, d, h, mi, s, ms;
    const char* format;
    const char* expect;
  };
  const Case cases[] = {
      {1899, 12, 30, 0, 0, 0, 0, "yyyy-mm-dd hh:nn:ss.zzz", "1899-12-30 00:00:00.000"},
      {2000, 2, 29, 23, 59, 59, 999, "d.m.yy h:n:s", "29.2.00 23:59:59"},
      {2026, 12, 11, 4, 5, 6, 7, "dd/mm/yyyy 'at' hh\"h\"nn", "11/12/2026 at 04h05"},
      {1900, 3, 1, 12, 0, 0, 0, "yyyymmdd", "19000301"},
  };
  for (const Case& c : cases) {
    // A date is a whole day count and a time is a day fraction, so their sum holds both.
    const TDateTime value = EncodeDate(c.y, c.mo, c.d) + EncodeTime(c.h, c.mi, c.s, c.ms);
    EXPECT_EQ(FormatDateTime(c.format, value), c.expect);
    int y, mo, d, h, mi, s, ms;
    DecodeDate(value, y, mo, d);
    DecodeTime(value, h, mi, s, ms);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
              (std::vector<int>{c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms}));
  }
  // Day 0 is 1899-12-30, the first case's date, so 1900-01-01 is day 2.
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  // 2025 is not a leap year, and hour 24 is out of range; both throw.
  EXPECT_THROW(EncodeDate(2025, 2, 29), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(DateTimeTest, FixedLocalTimeRunsWithTheManualClockInTheInjectedFormats) {
  plat::ScopedManualClock manual;
  plat::SYSTEMTIME start;
  start.wYear = 2026;
  start.wMonth = 12;
  start.wDay = 31;
  start.wHour = 23;
  start.wMinute = 59;
  start.wSecond = 59;
  start.wMilliseconds = 500;
  plat::clock::SetLocalTime(start);
  // Without injected formats, the default is "yyyy-mm-dd hh:nn:ss".
  EXPECT_EQ(DateTimeToStr(Now()), "2026-12-31 23:59:59");
  // 59.500 s plus 600 ms crosses midnight into 2027-01-01 00:00:00.100, carrying the day, month
  // and year.
  plat::clock::AdvanceMs(600);
  SetDateTimeFormats(TDateTimeFormats{"dd.mm.yyyy", "hh:nn:ss.zzz"});
  EXPECT_EQ(DateTimeToStr(Now()), "01.01.2027 00:00:00.100");
  EXPECT_EQ(TimeToStr(Time()), "00:00:00.100");
  EXPECT_EQ(DateToStr(Date()), "01.01.2027");
  plat::SYSTEMTIME t;
  plat::GetLocalTime(&t);
  EXPECT_EQ(t.wDayOfWeek, 5);  // a Friday
  // Both the formats and the fixed time are reset, so later tests see the defaults and the system
  // clock.
  SetDateTimeFormats(std::nullopt);
  plat::clock::SetLocalTime(std::nullopt);
  // The system's time again: a date of this century.
  int y, mo, d;
  DecodeDate(Now(), y, mo, d);
  EXPECT_GE(y, 2020);
}

}  // namespace
}  // namespace vcltest
