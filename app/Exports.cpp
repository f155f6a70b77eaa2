#include "app/Exports.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/Projects.h"
#include "engine/MMUtils.h"
#include "platform/kernel/UserFiles.h"
#include "platform/shell/Xdg.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/Jpeg.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

namespace app {

namespace {

// Far longer than any integer; a longer line cannot be one.
constexpr size_t kMaxValueLine = 64;
constexpr double kXlsReference = 290000.0;
constexpr double kXlsOffset = 0.1;
constexpr int kXlsDecimals = 2;
constexpr double kEqReference = 131072.0;
// Hz per line of the spreadsheet's FFT modes, whatever the FFT length and rate.
constexpr double kXlsBinSpacing = 21.53;
// Fewer bins than this are the band modes.
constexpr int32_t kXlsBandModeBins = 1000;

int32_t At(std::span<const int32_t> values, size_t i) { return i < values.size() ? values[i] : 0; }

// Writes the file whole under a temporary name and renames it over the old
// one; EFCreateError otherwise, with the system's reason (a full disk, a
// folder that cannot be written), which tells the user what to mend.
void ReplaceFileOrRaise(const std::string& file_name, const std::string& bytes) {
  errno = 0;
  if (plat::ReplaceFileText(file_name, bytes)) return;
  const int why = errno;
  throw vcl::EFCreateError("Cannot create file \"" + file_name + "\"" +
                           (why ? std::string(": ") + std::strerror(why) : std::string()));
}

}  // namespace

std::string ExcelExportFolder() { return UserDataFolder() + "Analyzer Excel export/"; }

std::string DecibelText(int32_t value, double reference, double offset, int decimals) {
  if (value == 0) return engine::kNoLevelText;
  const double db =
      20.0 * std::log10(std::fabs(static_cast<double>(value)) / std::max(reference, 1.0)) + offset;
  return vcl::Format("%2.*f", decimals, db);
}

void ReadExportValues(std::string_view text, std::span<int32_t> table) {
  // Every line is read before the table changes: a file that fails part-way
  // gives no values at all rather than some of its own and some of before.
  std::vector<int32_t> values;
  values.reserve(table.size());
  size_t at = 0;
  while (values.size() < table.size() && at < text.size()) {
    const size_t number = values.size() + 1;
    const size_t end = text.find('\n', at);
    const bool cut = end == std::string_view::npos;
    std::string_view line = text.substr(at, cut ? std::string_view::npos : end - at);
    at = cut ? text.size() : end + 1;
    if (!cut && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxValueLine)
      throw vcl::EConvertError("line " + std::to_string(number) + " is too long for a value");
    // Every line ends in a line break: one without was cut short, and its
    // digits would give another number than the one written.
    if (cut) throw vcl::EConvertError("ends in the middle of line " + std::to_string(number));
    int value = 0;
    if (!vcl::TryStrToInt(std::string(line), value))
      throw vcl::EConvertError("line " + std::to_string(number) + " is not a whole number");
    values.push_back(value);
  }
  std::copy(values.begin(), values.end(), table.begin());
  std::fill(table.begin() + static_cast<std::ptrdiff_t>(values.size()), table.end(), 0);
}

void ReadExportTable(const std::string& file_name, std::span<int32_t> table) {
  // Enough for every line the table takes, unless one of them is too long to
  // be an integer, which the reading refuses before it gets to the cut. A
  // pipe or a device is not waited for or read.
  const plat::UserFile file = plat::ReadUserFile(file_name, {table.size() * (kMaxValueLine + 2), 0, true});
  if (file.result != plat::UserFileResult::kRead) {
    std::fill(table.begin(), table.end(), 0);
    return;
  }
  try {
    ReadExportValues(file.text, table);
  } catch (const vcl::EConvertError& e) {
    throw vcl::EConvertError("\"" + file_name + "\" " + e.Message() + "; no value was read from it.");
  }
}

std::vector<std::string> XlsExportLines(std::span<const int32_t> first, std::span<const int32_t> second,
                                        int32_t half_fft, std::span<const int32_t> band_centres) {
  std::vector<std::string> lines;
  if (half_fft < 2) return lines;
  lines.reserve(static_cast<size_t>(half_fft - 1));
  for (size_t i = 0; i + 1 < static_cast<size_t>(half_fft); ++i) {
    const double frequency = half_fft < kXlsBandModeBins ? static_cast<double>(At(band_centres, i))
                                                         : static_cast<double>(i + 1) * kXlsBinSpacing;
    lines.push_back(DecibelText(At(first, i), kXlsReference, kXlsOffset, kXlsDecimals) + " amp1;" +
                    DecibelText(At(second, i), kXlsReference, kXlsOffset, kXlsDecimals) + " amp2;" +
                    vcl::FloatToStr(frequency) + " freq");
  }
  return lines;
}

std::array<int32_t, kEqBandLines> EqBandBins(const TBandTable& table, float bin_width, int32_t bin_count) {
  std::array<int32_t, kEqBandLines> bins{};
  for (int32_t j = 0; j < kEqBandLines; ++j)
    bins[static_cast<size_t>(j)] =
        bin_width > 0.0f
            ? FrequencyToBin(table.Centres[static_cast<size_t>(j + kEqFirstBand)], bin_width, bin_count)
            : -1;
  return bins;
}

std::vector<std::string> EqFileLines(std::span<int32_t> table, std::span<const int32_t, kEqBandLines> bins) {
  std::vector<std::string> lines;
  lines.reserve(kEqLineCount);
  for (size_t j = 0; j < static_cast<size_t>(kEqLineCount); ++j) {
    int32_t value = At(table, j);
    if (j < static_cast<size_t>(kEqBandLines)) {
      const int32_t bin = bins[j];
      value = bin >= 0 ? At(table, static_cast<size_t>(bin)) : 0;
      if (j < table.size()) table[j] = value;
    }
    const std::string text = DecibelText(value, kEqReference, 0.0, 0);
    lines.push_back(text == engine::kNoLevelText ? "0" : text);
  }
  return lines;
}

void WriteExportLines(const std::string& file_name, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  ReplaceFileOrRaise(file_name, text);
}

void SaveGraphicFile(vcl::TGraphic& graphic, const std::string& file_name) {
  vcl::TMemoryStream data;
  graphic.SaveToStream(data);
  ReplaceFileOrRaise(
      file_name, std::string(reinterpret_cast<const char*>(data.Memory()), static_cast<size_t>(data.Size())));
}

void SaveJpegPicture(vcl::TBitmap& picture, const std::string& file_name, int quality) {
  vcl::TJPEGImage jpeg;
  jpeg.SetCompressionQuality(quality);
  jpeg.Assign(&picture);
  SaveGraphicFile(jpeg, file_name);
}

}  // namespace app
