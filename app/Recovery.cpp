/*
 * Cleans up what ended runs left in the given folders and asks the user about each cut-off
 * recording. OfferLeftoverRecordings visits each folder once, has the platform sweep its
 * interrupted saves, then lists the recordings left there. For each one it shows a Yes/No/Cancel
 * dialog, with the sound's length when SoundLength can read it. Yes keeps the recording under a
 * visible name, No removes it, and Cancel leaves it in place. LeftoverFolders builds the folder
 * list that the sweep visits.
 */
#include "app/Recovery.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/MMWaveIO.h"
#include "files/MMFileGuard.h"
#include "platform/kernel/UserFiles.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"

namespace app {

namespace {

// "12.3 s of sound", or nothing when the file does not read as a wave file.
std::string SoundLength(const std::string& file_name) {
  engine::TWaveIORec* rec = nullptr;
  if (engine::WaveReadInfo(rec, file_name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'), 0) !=
      engine::WIOERR_NOERROR)
    return {};
  // The length is divided by the sample rate, so 529200 at 44100 gives "12.0 s of sound"; a rate
  // of 0 gives 0.0 rather than dividing by zero.
  const double seconds =
      rec->wfx.nSamplesPerSec > 0 ? static_cast<double>(rec->dwLength) / rec->wfx.nSamplesPerSec : 0.0;
  engine::WaveFreeInfo(rec);
  char text[64];
  // snprintf cuts the text to the 64-byte buffer and always ends it with a terminator.
  std::snprintf(text, sizeof text, "%.1f s of sound", seconds);
  return text;
}

}  // namespace

void OfferLeftoverRecordings(const std::vector<std::string>& folders) {
  std::vector<std::string> seen;
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    std::error_code ec;
    // Two spellings of one folder, such as one with a trailing '/' or a "..", resolve to the same
    // path here and are visited only once; ec keeps a failure from throwing.
    const std::string canonical = std::filesystem::weakly_canonical(folder, ec).string();
    if (std::find(seen.begin(), seen.end(), canonical) != seen.end()) continue;
    seen.push_back(canonical);
    // The sweep runs before the listing, so the loop below sees only the recordings the sweep
    // leaves behind.
    plat::SweepInterruptedSaves(folder);
    for (const std::string& left : files::FindLeftoverRecordings(folder)) {
      const std::string length = SoundLength(left);
      const std::string text =
          "A recording into \"" + files::LeftoverTarget(left) + "\" was cut off before it was finished" +
          (length.empty() ? std::string() : " (" + length + ")") + ". It lies in " +
          vcl::ExtractFileDir(left) + " under the hidden name " + vcl::ExtractFileName(left) +
          ".\n\nKeep it as a wave file beside it? (No deletes it; Cancel asks again at the "
          "next start.)";
      // Any answer other than Yes or No, including closing the dialog, leaves the file untouched,
      // so it is offered again at the next start.
      const int answer = vcl::MessageDlg(text, vcl::mtConfirmation, vcl::mbYesNoCancel, 0);
      if (answer == vcl::mrYes) {
        // An empty name means the recording could not be kept; the file then stays under its
        // hidden name.
        const std::string kept = files::KeepLeftoverRecording(left);
        if (kept.empty())
          vcl::MessageDlg("The recording could not be kept; it stays as " + left + ".", vcl::mtError,
                          {vcl::mbOK}, 0);
      } else if (answer == vcl::mrNo) {
        // remove returns false both when it fails and when the file is already gone; ec stops it
        // from throwing.
        if (!std::filesystem::remove(left, ec))
          vcl::MessageDlg("The recording " + left + " could not be deleted.", vcl::mtError, {vcl::mbOK}, 0);
      }
    }
  }
}

std::vector<std::string> LeftoverFolders(const std::string& recordings) {
  std::vector<std::string> folders = plat::TemporaryFolders();
  // The recordings folder goes last; if it is also a temporary folder, the duplicate check above
  // skips it.
  folders.push_back(recordings);
  return folders;
}

}  // namespace app
