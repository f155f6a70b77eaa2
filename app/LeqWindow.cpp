/*
 * Drives the Leq window. Start writes the report head into the memo, restarts the measurement and
 * enables the timer. Each timer tick counts one more second, shows the mean and keeps the maximum,
 * and appends a line to the CSV log when one is open. Stop writes the foot, clears the measurement
 * and closes the log. FollowPlayer hooks the main form's start and output-close events to this
 * window, and the destructor unhooks them.
 */
#include "app/LeqWindow.h"

#include <filesystem>

#include "app/MainForm.h"
#include "app/Projects.h"
#include "app/ReportInfo.h"
#include "platform/kernel/Files.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtTimer.h"
#include "platform/vcl/ImageCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Streams.h"

namespace app {

TfSetting* fSetting = nullptr;
const char* const kExcelExportFolderName = "Analyzer Excel export";

namespace {

// The memo's text as one line of the report.
std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TfSetting::TfSetting(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fSetting); }

TfSetting::~TfSetting() {
  // The two callbacks capture this window. Unhooking them keeps the main form from calling into a
  // destroyed window, but only while player_ is still FrmMain.
  if (player_ && player_ == FrmMain) {
    player_->OnPlayerStart = nullptr;
    player_->OnPlayerOutputClose = nullptr;
  }
  if (fSetting == this) fSetting = nullptr;
}

void TfSetting::FollowPlayer(TFrmMain* main) {
  player_ = main;
  main->OnPlayerStart = [this, main](vcl::TObject* sender) {
    // A player start begins a new measurement only while the main form reports Leq as active.
    if (main->LeqActive()) bt_start_leqClick(sender);
  };
  main->OnPlayerOutputClose = [this](vcl::TObject*) { Timer_LEQ->SetEnabled(false); };
}

void TfSetting::Loaded() {
  vcl::TForm::Loaded();
  // Each named component is bound after the base class has streamed the form, so the handlers can
  // use the pointers.
  PageControl1 = RequireComponent<vcl::TPageControl>(this, "PageControl1");
  TabSheet1 = RequireComponent<vcl::TTabSheet>(this, "TabSheet1");
  lab_LEQ_60 = RequireComponent<vcl::TLabel>(this, "lab_LEQ_60");
  lab_sec = RequireComponent<vcl::TLabel>(this, "lab_sec");
  lab_leq_now = RequireComponent<vcl::TLabel>(this, "lab_leq_now");
  bt_start_leq = RequireComponent<vcl::TButton>(this, "bt_start_leq");
  btn_stop_leq = RequireComponent<vcl::TButton>(this, "btn_stop_leq");
  btn_write = RequireComponent<vcl::TButton>(this, "btn_write");
  btn_report = RequireComponent<vcl::TButton>(this, "btn_report");
  btn_save = RequireComponent<vcl::TButton>(this, "btn_save");
  rg_filter = RequireComponent<vcl::TRadioGroup>(this, "rg_filter");
  memo_leq = RequireComponent<vcl::TMemo>(this, "memo_leq");
  Timer_LEQ = RequireComponent<vcl::TTimer>(this, "Timer_LEQ");
}

void TfSetting::ShowLeqNow(double level) {
  // Pass levels are stored without the offset, so it is added for display.
  lab_leq_now->SetCaption(vcl::Format("%7.1f", level + TLeqMeasurement::kOffset) + " dB");
}

void TfSetting::bt_start_leqClick(vcl::TObject*) {
  lab_LEQ_60->SetCaption("0.0 dB");
  std::string location, person, memo;
  if (fReport) {
    location = fReport->Edit1->Text();
    person = fReport->Edit2->Text();
    memo = OneLine(fReport->memo_memo->Lines()->Text());
  }
  for (const std::string& line : LeqReportHeader(vcl::DateTimeToStr(vcl::Now()), location, person, memo))
    memo_leq->Lines()->Add(line);
  // The measurement may be absent. Then only the memo and the timer start.
  if (measurement_) {
    measurement_->Restart();
    measurement_->SetActive(true);
  }
  // The seconds and the maximum are not reset here. Stop resets the seconds, and the maximum
  // carries over between runs.
  leq_mean_ = 0.0;
  Timer_LEQ->SetEnabled(true);
}

void TfSetting::btn_stop_leqClick(vcl::TObject*) {
  lab_sec->SetCaption(LeqSecondsText(leq_seconds_));
  if (measurement_) {
    measurement_->SetActive(false);
    // Clear also sets the last level back to silence.
    measurement_->Clear();
  }
  CloseCsvLog();
  Timer_LEQ->SetEnabled(false);
  for (const std::string& line :
       LeqReportFooter(vcl::DateTimeToStr(vcl::Now()), leq_mean_, leq_seconds_, leq_max_level_))
    memo_leq->Lines()->Add(line);
  // Reset after the footer has used the values.
  leq_seconds_ = 0;
  leq_mean_ = 0.0;
}

void TfSetting::Timer_LEQTimer(vcl::TObject*) {
  if (measurement_) {
    if (const std::optional<double> mean = measurement_->Mean()) {
      leq_mean_ = *mean;
      lab_LEQ_60->SetCaption(vcl::Format("%7.1f", leq_mean_) + " dB");
    }
  }
  // The label and the counter both move to the next second.
  lab_sec->SetCaption(LeqSecondsText(leq_seconds_ + 1));
  ++leq_seconds_;
  // Both values are without the offset, which LeqCsvLine and the footer add.
  if (measurement_ && leq_max_level_ < measurement_->Now()) leq_max_level_ = measurement_->Now();
  if (csv_log_) {
    const std::string line =
        LeqCsvLine(vcl::TimeToStr(vcl::Now()), leq_mean_, leq_max_level_, lab_sec->Caption()) + "\r\n";
    // Each line reaches the file as it is written, so a crash loses no second.
    const int64_t whole = csv_log_->Position();
    try {
      csv_log_->WriteBuffer(line.data(), static_cast<int64_t>(line.size()));
    } catch (const vcl::EWriteError& e) {
      // A full disk: the log stops with the whole lines it has (a part of
      // this one is cut off again) and the user hears of it once; the
      // measurement goes on.
      const std::string name = csv_log_->FileName();
      try {
        csv_log_->SetSize(whole);
      } catch (const vcl::Exception&) {
        // The lines before are whole all the same; only this one may be torn.
      }
      CloseCsvLog();
      vcl::MessageDlg("The Excel export " + name + " could not be written any further (" + e.Message() +
                          "); it keeps the lines written so far and logs no more. The measurement goes on.",
                      vcl::mtError, {vcl::mbOK}, 0);
    }
  }
}

bool TfSetting::ChooseExportFile(const char* filter, const char* title, const char* extension) {
  if (!save_dialog_) return false;
  const std::string folder = UserDataFolder() + kExcelExportFolderName;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Without the folder the dialog opens in the current one.
  save_dialog_->SetInitialDir(plat::SetCurrentDirectoryA(folder.c_str()) ? folder : std::string());
  save_dialog_->SetFilter(filter);
  save_dialog_->SetTitle(title);
  save_dialog_->SetDefaultExt(extension);
  return save_dialog_->Execute();
}

void TfSetting::btn_writeClick(vcl::TObject*) {
  if (!ChooseExportFile("Sonavex Excel export |*.csv", "Save Sonavex Excel export", "csv")) return;
  // A second log closes the first, so none of its lines is lost.
  CloseCsvLog();
  // fmCreate creates the file or empties an existing one. The stream stays open until stop, the
  // next log, or a write failure.
  csv_log_ = std::make_unique<vcl::TFileStream>(save_dialog_->FileName(), vcl::fmCreate);
}

void TfSetting::btn_saveClick(vcl::TObject*) {
  if (!ChooseExportFile("Sonavex export |*.txt", "Save Sonavex text file export", "txt")) return;
  // The report replaces an earlier file only once it is whole.
  SaveLinesWhole(*memo_leq->Lines(), save_dialog_->FileName());
}

void TfSetting::btn_reportClick(vcl::TObject*) {
  if (fReport) fReport->Show();
}

void TfSetting::rg_filterClick(vcl::TObject*) {
  // The weighting control takes the same index, so the two lists must keep the same order.
  if (weighting_) weighting_->SetItemIndex(rg_filter->ItemIndex());
}

void TfSetting::btn_closeClick(vcl::TObject*) { Close(); }

// Destroying the stream closes the file. This is a no-op when no log is open.
void TfSetting::CloseCsvLog() { csv_log_.reset(); }

}  // namespace app

using app::TfSetting;
// Registers the handlers under the names the streamed form uses for its events.
VCL_IMPLEMENT_CLASS(TfSetting, Method("bt_start_leqClick", &TfSetting::bt_start_leqClick),
                    Method("btn_stop_leqClick", &TfSetting::btn_stop_leqClick),
                    Method("Timer_LEQTimer", &TfSetting::Timer_LEQTimer),
                    Method("btn_writeClick", &TfSetting::btn_writeClick),
                    Method("btn_saveClick", &TfSetting::btn_saveClick),
                    Method("btn_reportClick", &TfSetting::btn_reportClick),
                    Method("rg_filterClick", &TfSetting::rg_filterClick))
