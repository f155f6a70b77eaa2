/*
 * Five tool windows that turn MP3 into wave, wave into MP3, and normalise, split or channel-swap
 * 16-bit wave files. Converting and encoding run on a trigger's pump thread. BeginRun points the
 * writer at a temporary name. The stop handler records in complete_ whether the output is whole,
 * then closes the trigger. The close ends the run through EndRun, which renames or removes the
 * output and then calls RunEnded. Normalising, splitting and swapping run to the end inside the
 * button's handler, with WaitCursor and ReleaseSource guarding the cursor and the source file.
 */
#include "app/FileToolForms.h"

#include <utility>

#include "controls/MMGauge.h"
#include "engine/MMTrigg.h"
#include "engine/MMUtils.h"
#include "files/MMAudioFile.h"
#include "files/MMCstDlg.h"
#include "files/MMLame.h"
#include "files/MMWave.h"
#include "platform/registry/Registry.h"
#include "platform/user/Messages.h"
#include "platform/user/WindowMessages.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace app {

// Each destructor clears its pointer only while it still points at that window, so destroying an
// older window leaves a newer one's pointer alone.
TfConvert* fConvert = nullptr;
TfEncode* fEncode = nullptr;
TfNormalize* fNormalize = nullptr;
TfSplit* fSplit = nullptr;
TfSwap* fSwap = nullptr;

namespace {

// Posted by a pump thread: the latest percentage waits in the window.
constexpr plat::UINT kProgressMessage = plat::WM_APP + 0x118;
// Registry key under HKEY_CURRENT_USER that holds the encoder's last folder and bit-rate index.
const char* const kEncoderKey = "Vantorel\\Mp3 Encoder";

void ShowError(const std::string& text) { vcl::MessageDlg(text, vcl::mtError, {vcl::mbOK}, 0); }

void ShowIncomplete(const std::string& target) {
  ShowError("The file " + target + " could not be written completely; nothing was saved.");
}

// Wait cursor for a tool's run; the arrow comes back however it ends.
struct WaitCursor {
  WaitCursor() { vcl::Screen->SetCursor(vcl::crHourGlass); }
  ~WaitCursor() { vcl::Screen->SetCursor(vcl::crDefault); }
};

// A tool's source is let go when the tool is done, so nothing holds the file as read.
struct ReleaseSource {
  files::TMMWave* wave;
  ~ReleaseSource() {
    if (wave->Opened()) {
      // A failing close is swallowed, since a destructor must not throw during unwinding, and
      // FreeWave still runs afterwards.
      try {
        wave->CloseFile();
      } catch (...) {
      }
    }
    wave->FreeWave();
  }
};

void Pause10ms() { engine::DelayMS(10, true); }

// Opens the source of a split or a swap and shows its size text; a file of
// other than 16-bit stereo PCM gets the message instead.
bool OpenChannelSource(files::TMMWave& source, const std::string& file_name, vcl::TLabel* label) {
  source.SetFileName(file_name);
  // On refusal the caller's ReleaseSource still closes the file that SetFileName opened.
  if (!IsStereo16(source)) {
    ShowError(kNotValidInputText);
    return false;
  }
  // The label shows the data size, in bytes, of the whole sample length.
  label->SetCaption(DataSizeText(file_name, source.SamplesToBytes(source.LengthSamples())));
  return true;
}

}  // namespace

// Passed to SplitWave and SwapWave as their callback; true only for Yes, so closing the box counts
// as No.
bool ConfirmReplace(const std::string& file_name) {
  return vcl::MessageDlg("The file " + file_name + " exists. Replace it?", vcl::mtConfirmation,
                         {vcl::mbYes, vcl::mbNo}, 0) == vcl::mrYes;
}

// ---- pump windows ----

void TToolPumpForm::WndProc(vcl::TMessage& message) {
  // exchange(-1) takes the latest percentage and re-arms PostProgress in one step. Checking
  // running_ drops a message that arrives after EndRun.
  if (message.Msg == kProgressMessage) {
    const int32_t percent = posted_.exchange(-1);
    if (percent >= 0 && running_) ShowProgress(percent);
    return;
  }
  vcl::TForm::WndProc(message);
}

// posted_ is -1 while no message is pending, so only the first post after each handled message
// sends one. Posting 10, 11 and 12 before the window handles them sends a single message, and the
// gauge shows 12.
void TToolPumpForm::PostProgress(int32_t percent) {
  // One message stands for every percentage posted before it is handled.
  if (posted_.exchange(percent) < 0) plat::PostMessageA(window_, kProgressMessage, 0, 0);
}

void TToolPumpForm::BeginRun(engine::TMMTrigger* trigger, const std::string& target) {
  // Taken on the main thread, so the pump thread posts to a stored handle instead of asking the
  // window.
  window_ = Handle();
  // Reset so that the first PostProgress of this run does send a message.
  posted_ = -1;
  failed_ = false;
  cancelled_ = false;
  complete_ = false;
  // From here on output_.Temporary() names the file the writer fills; the target is touched only
  // by Commit.
  output_.Begin(target);
  // Only records the failure; the stop handler reads failed_ when it decides complete_.
  trigger->OnError = [this](vcl::TObject*) { failed_ = true; };
  // Skipped once the run has ended, and while Start is still running, because a failing start
  // closes the trigger and cleans up in its own catch.
  trigger->OnClose = [this](vcl::TObject*) {
    if (running_ && !starting_) EndRun(complete_);
  };
}

void TToolPumpForm::EndRun(bool complete) {
  // Cleared first, so progress messages still queued are ignored by WndProc.
  running_ = false;
  // Commit is tried only for a complete, uncancelled run; a failing Commit also counts as not
  // saved.
  const bool saved = complete && !cancelled_ && output_.Commit();
  if (!saved) {
    output_.Discard();
    // A cancelled run's output is dropped without a message.
    if (!cancelled_) ShowIncomplete(output_.Target());
  }
  RunEnded(saved);
}

void TToolPumpForm::RefuseSameFile() { ShowError(kSameFileText); }

void TToolPumpForm::AbandonRun(engine::TMMTrigger*& trigger) {
  if (trigger == nullptr) return;
  // The stop and close handlers are detached so that ending the trigger cannot call back into
  // TriggerStop or EndRun of a window being destroyed.
  trigger->OnStop = nullptr;
  trigger->OnClose = nullptr;
  // A close gives up on a cycle that outlasts its wait and leaves the stop,
  // and the writer's close, to the trigger's end, which waits for the cycle
  // however long it takes. Ending the trigger here keeps the writer from
  // finishing after this window's output has gone; the cycle's handler stays
  // until then, as the pump thread may be calling it.
  delete std::exchange(trigger, nullptr);
}

// ---- MP3 to wave ----

TfConvert::TfConvert(vcl::TComponent* owner) : TToolPumpForm(owner) { InitAppForm(this, fConvert); }

TfConvert::~TfConvert() {
  AbandonRun(Trigger);
  if (fConvert == this) fConvert = nullptr;
}

// Binds the fields to the streamed components by name; every handler below uses them.
void TfConvert::Loaded() {
  vcl::TForm::Loaded();
  AudioFile = RequireComponent<files::TMMAudioFile>(this, "AudioFile");
  Trigger = RequireComponent<engine::TMMTrigger>(this, "Trigger");
  WaveFile = RequireComponent<files::TMMWaveFile>(this, "WaveFile");
  labSource = RequireComponent<vcl::TLabel>(this, "labSource");
  labDec = RequireComponent<vcl::TLabel>(this, "labDec");
  btnConvert = RequireComponent<vcl::TButton>(this, "btnConvert");
  Gauge = RequireComponent<controls::TMMGauge>(this, "Gauge");
  // The tool writes the decoded stream as it is, without the player's fades.
  AudioFile->SetFadesOn(false);
}

void TfConvert::btnConvertClick(vcl::TObject*) {
  // Both dialogs come from the main block; without either one the button does nothing.
  if (!open_ || !save_ || !open_->Execute()) return;
  const std::string source = open_->FileName();
  // Shown before the save dialog, so the chosen source stays visible even if saving is cancelled.
  labSource->SetCaption(vcl::ExtractFileName(source));
  if (!save_->Execute()) return;
  Convert(source, save_->FileName());
}

bool TfConvert::Convert(const std::string& source, const std::string& target) {
  // Refuses while a run is under way, and when the target is the source itself.
  if (running_) return false;
  if (SameFile(source, target)) {
    RefuseSameFile();
    return false;
  }
  AudioFile->SetFileName(source);
  labSource->SetCaption(vcl::ExtractFileName(source));
  // Total length that TriggerBufferReady's percentage is measured against; 0 when the file has no
  // handler.
  length_ms_ = AudioFile->Handler() ? AudioFile->Handler()->GetTime() : 0;
  AudioFile->SetPosition(0);
  BeginRun(Trigger, target);
  // The sink writes to the temporary name that BeginRun just chose, never directly to the target.
  WaveFile->Wave()->SetFileName(output_.Temporary());
  labDec->SetCaption(vcl::ExtractFileName(target));
  Gauge->SetProgress(0);
  // running_ is set before Start so handlers fired during the start see the run. starting_ keeps
  // OnClose from ending the run inside Start.
  running_ = true;
  starting_ = true;
  try {
    Trigger->Start();
  } catch (...) {
    // Flags are cleared before Close, so OnClose does not call EndRun. The temporary output is
    // dropped and the button re-enabled before the error goes on to the caller.
    starting_ = false;
    running_ = false;
    Trigger->Close();
    output_.Discard();
    btnConvert->SetEnabled(true);
    throw;
  }
  starting_ = false;
  return true;
}

void TfConvert::TriggerStart(vcl::TObject*) { btnConvert->SetEnabled(false); }

void TfConvert::TriggerBufferReady(vcl::TObject*, plat::WAVEHDR*) {
  // The wave sink closes itself when the disk is full: the run ends there.
  if (!WaveFile->FileOpened()) {
    failed_ = true;
    Trigger->Stop();
    return;
  }
  // Called on the pump thread; PostProgress merges these posts into at most one pending message.
  PostProgress(ProgressPercent(AudioFile->GetPosition(), length_ms_));
}

void TfConvert::ShowProgress(int32_t percent) { Gauge->SetProgress(percent); }

void TfConvert::TriggerStop(vcl::TObject*) {
  // Before the close: a sink that closed by itself did not take everything.
  complete_ = running_ && !failed_ && WaveFile->FileOpened();
  btnConvert->SetEnabled(true);
  // The close fires OnClose, which ends the run with the complete_ value set just above.
  Trigger->Close();
}

// A finished conversion shows it whole; one that ended early starts the gauge over.
void TfConvert::RunEnded(bool saved) { Gauge->SetProgress(saved ? 100 : 0); }

// ---- wave to MP3 ----

TfEncode::TfEncode(vcl::TComponent* owner) : TToolPumpForm(owner) { InitAppForm(this, fEncode); }

TfEncode::~TfEncode() {
  cancelled_ = true;
  AbandonRun(Trigger);
  if (fEncode == this) fEncode = nullptr;
}

void TfEncode::Loaded() {
  vcl::TForm::Loaded();
  WaveFile = RequireComponent<files::TMMWaveFile>(this, "WaveFile");
  Trigger = RequireComponent<engine::TMMTrigger>(this, "Trigger");
  MP3Encoder = RequireComponent<files::TMMMP3Encoder>(this, "MP3Encoder");
  OpenDialog = RequireComponent<vcl::TOpenDialog>(this, "OpenDialog");
  cbBitRate = RequireComponent<vcl::TComboBox>(this, "cbBitRate");
  edName = RequireComponent<vcl::TEdit>(this, "edName");
  rgPrivat = RequireComponent<vcl::TRadioButton>(this, "rgPrivat");
  rgOriginal = RequireComponent<vcl::TRadioButton>(this, "rgOriginal");
  btnEncode = RequireComponent<vcl::TButton>(this, "btnEncode");
  btnCancel = RequireComponent<vcl::TButton>(this, "btnCancel");
  Timer = RequireComponent<vcl::TTimer>(this, "Timer");
  Gauge = RequireComponent<controls::TMMGauge>(this, "Gauge");
  labSource = RequireComponent<vcl::TLabel>(this, "labSource");
  labDec = RequireComponent<vcl::TLabel>(this, "labDec");
  // The progress comes from the pump, which reads the source.
  Trigger->OnBufferFilled = [this](vcl::TObject*, plat::WAVEHDR*) {
    // The encoder stops taking data when its file cannot take more.
    if (!MP3Encoder->EncoderOpened()) {
      failed_ = true;
      Trigger->Stop();
      return;
    }
    const files::TMMWave* wave = WaveFile->Wave();
    // Written on the pump thread and read on the main thread by TimerTimer, which is why progress_
    // is atomic; encoding does not use PostProgress.
    progress_ = ProgressPercent(wave->GetPosition(), wave->DataSize());
  };
}

void TfEncode::FormShow(vcl::TObject*) {
  // Index 5 is the fallback. A stored index is used only when the list has that entry: with 10
  // items a stored 12 leaves 5.
  cbBitRate->SetItemIndex(5);
  const int stored = engine::RegReadVariant(plat::HKEY_CURRENT_USER, kEncoderKey, "Mp3 Encode BitRate",
                                            plat::Variant(int32_t{5}))
                         .AsInteger();
  if (stored >= 0 && stored < cbBitRate->Items()->Count()) cbBitRate->SetItemIndex(stored);
}

void TfEncode::btnEncodeClick(vcl::TObject*) {
  // Opens in the folder saved last time, or in the dialog's current one when none is stored.
  OpenDialog->SetInitialDir(engine::RegReadVariant(plat::HKEY_CURRENT_USER, kEncoderKey, "Mp3 Encode",
                                                   plat::Variant(OpenDialog->InitialDir()))
                                .AsString());
  if (!OpenDialog->Execute()) return;
  const std::string source = OpenDialog->FileName();
  // Remembers the chosen file's folder for the next encode.
  OpenDialog->SetInitialDir(vcl::ExtractFilePath(source));
  engine::RegWriteVariant(plat::HKEY_CURRENT_USER, kEncoderKey, "Mp3 Encode",
                          plat::Variant(OpenDialog->InitialDir()));
  Encode(source);
}

bool TfEncode::Encode(const std::string& source) {
  if (running_) return false;
  MP3Encoder->SetBitrate(EncoderBitrate(cbBitRate->ItemIndex(), MP3Encoder->Bitrate()));
  engine::RegWriteVariant(plat::HKEY_CURRENT_USER, kEncoderKey, "Mp3 Encode BitRate",
                          plat::Variant(int32_t{cbBitRate->ItemIndex()}));
  // The MP3 goes beside its source, under the name MakeMp3FileName gives it.
  const std::string target = vcl::ExtractFilePath(source) + MakeMp3FileName(source);
  // "x.Mp3" would be its own output.
  if (SameFile(source, target)) {
    RefuseSameFile();
    return false;
  }
  WaveFile->Wave()->SetFileName(source);
  labSource->SetCaption(vcl::ExtractFileName(source) + FileSizeKbText(source));
  edName->SetText(vcl::ExtractFileName(source));
  MP3Encoder->SetPrivat(rgPrivat->Checked());
  MP3Encoder->SetOriginal(rgOriginal->Checked());
  // Kept for RunEnded, which shows the resulting file's name and size.
  source_ = source;
  progress_ = 0;
  BeginRun(Trigger, target);
  // The encoder fills the temporary file; the run's end renames it to target.
  MP3Encoder->SetFileName(output_.Temporary());
  running_ = true;
  starting_ = true;
  try {
    Trigger->Start();
  } catch (...) {
    // Undoes the start as TfConvert does, and also frees the source wave and resets both buttons.
    starting_ = false;
    running_ = false;
    Trigger->Close();
    output_.Discard();
    WaveFile->Wave()->FreeWave();
    btnEncode->SetEnabled(true);
    btnCancel->SetEnabled(false);
    throw;
  }
  starting_ = false;
  return true;
}

void TfEncode::TriggerStart(vcl::TObject*) {
  btnEncode->SetEnabled(false);
  btnCancel->SetEnabled(true);
  Timer->SetEnabled(true);
}

// Polls the atomic progress; shows 0 when no run is under way.
void TfEncode::TimerTimer(vcl::TObject*) { Gauge->SetProgress(running_ ? progress_.load() : 0); }

void TfEncode::TriggerStop(vcl::TObject*) {
  // Checked before the close: an encoder that has closed by itself did not take everything.
  complete_ = running_ && !failed_ && MP3Encoder->EncoderOpened();
  btnEncode->SetEnabled(true);
  btnCancel->SetEnabled(false);
  progress_ = 0;
  Gauge->SetProgress(0);
  // The encoder hands its finished file over at the close, and the run ends there.
  Trigger->Close();
}

void TfEncode::RunEnded(bool) {
  // Runs whether or not the run was saved.
  WaveFile->Wave()->FreeWave();
  const std::string mp3 = MakeMp3FileName(source_);
  // The size shown is that of whatever file now stands at the target path.
  labDec->SetCaption(mp3 + FileSizeKbText(vcl::ExtractFilePath(source_) + mp3));
}

void TfEncode::btnCancelClick(vcl::TObject*) {
  if (!running_) return;
  // The stop leads through TriggerStop and the close to EndRun, which discards the output silently
  // because cancelled_ is set.
  cancelled_ = true;
  Trigger->Stop();
}

void TfEncode::FormClose(vcl::TObject*, vcl::TCloseAction&) {
  // A close during a run counts as a cancel, so the half-written output goes without an error
  // message.
  if (running_) cancelled_ = true;
  Trigger->Close();
}

// ---- normalise ----

TfNormalize::TfNormalize(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fNormalize); }

TfNormalize::~TfNormalize() {
  if (fNormalize == this) fNormalize = nullptr;
}

void TfNormalize::Loaded() {
  vcl::TForm::Loaded();
  SrcFile = RequireComponent<files::TMMWaveFile>(this, "SrcFile");
  DstFile = RequireComponent<files::TMMWaveFile>(this, "DstFile");
  Gauge = RequireComponent<controls::TMMGauge>(this, "Gauge");
  Label2 = RequireComponent<vcl::TLabel>(this, "Label2");
  LabGain = RequireComponent<vcl::TLabel>(this, "LabGain");
  labSource = RequireComponent<vcl::TLabel>(this, "labSource");
  labdest = RequireComponent<vcl::TLabel>(this, "labdest");
  btnFile = RequireComponent<vcl::TButton>(this, "btnFile");
}

void TfNormalize::btnFileClick(vcl::TObject*) {
  if (!open_ || !open_->Execute()) return;
  labSource->SetCaption(open_->FileName());
  NormalizeWaveFile(this, open_->FileName());
}

void TfNormalize::NormalizeWaveFile(vcl::TObject*, const std::string& file_name) {
  // Whatever this file turns out to be, no read-out of the one before stays.
  Label2->SetCaption("");
  LabGain->SetCaption("");
  labdest->SetCaption("");
  files::TMMWave* source = SrcFile->Wave();
  source->SetFileName(file_name);
  // Set right after SetFileName, so every return below releases the source.
  ReleaseSource release{source};
  const TNormalizeCheck check = CheckNormalizable(*source);
  // A non-PCM file returns here without a message from this window.
  if (check == TNormalizeCheck::NotPcm) return;
  if (check == TNormalizeCheck::OtherBits) {
    ShowError(kNormalizeBitsText);
    return;
  }
  WaitCursor wait;
  Gauge->SetCaption("Scanning...");
  Gauge->SetVisible(true);
  // One callback drives the gauge for both the scan and the write.
  const TToolProgress progress = [this](int32_t percent) { Gauge->SetProgress(percent); };
  const TWavePeak peak = FindWavePeak(*source, progress);
  Label2->SetCaption(std::to_string(peak.peak));
  Label2->Repaint();
  // A silent file has no gain, and one at full scale needs none: nothing is written.
  const std::optional<long double> gain = NormalizeGain(peak);
  if (!gain) return;
  LabGain->SetCaption(GainText(*gain));
  // Without a save dialog only the peak and gain are shown.
  if (!save_) return;
  save_->SetTitle("Save Normalized File as");
  if (!save_->Execute()) return;
  const std::string target = save_->FileName();
  // Writing over the file being read is refused.
  if (SameFile(file_name, target)) {
    ShowError(kSameFileText);
    return;
  }
  labdest->SetCaption(target);
  Gauge->SetCaption("Normalize...");
  // Writes the source scaled by the gain into target; false means the file is incomplete.
  if (!WriteScaledWave(*source, *DstFile->Wave(), target, *gain, progress)) ShowIncomplete(target);
  // Releases the destination whether or not the write succeeded.
  DstFile->Wave()->FreeWave();
}

// ---- split and swap ----

TfSplit::TfSplit(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fSplit); }

TfSplit::~TfSplit() {
  if (fSplit == this) fSplit = nullptr;
}

void TfSplit::Loaded() {
  vcl::TForm::Loaded();
  SrcFile = RequireComponent<files::TMMWaveFile>(this, "SrcFile");
  LeftFile = RequireComponent<files::TMMWaveFile>(this, "LeftFile");
  RightFile = RequireComponent<files::TMMWaveFile>(this, "RightFile");
  OpenDialog = RequireComponent<vcl::TOpenDialog>(this, "OpenDialog");
  labSource = RequireComponent<vcl::TLabel>(this, "labSource");
  labdest = RequireComponent<vcl::TLabel>(this, "labdest");
  Label2 = RequireComponent<vcl::TLabel>(this, "Label2");
  Button1 = RequireComponent<vcl::TButton>(this, "Button1");
}

void TfSplit::Button1Click(vcl::TObject*) {
  if (OpenDialog->Execute()) SplitFile(OpenDialog->FileName());
}

void TfSplit::SplitFile(const std::string& file_name) {
  files::TMMWave* source = SrcFile->Wave();
  // Placed before the open, so the source is released even when OpenChannelSource refuses it.
  ReleaseSource release{source};
  if (!OpenChannelSource(*source, file_name, labSource)) return;
  Pause10ms();
  WaitCursor wait;
  // SplitWave asks through ConfirmReplace before replacing an existing file.
  const TChannelFiles out = SplitWave(*source, *LeftFile->Wave(), *RightFile->Wave(), ConfirmReplace);
  LeftFile->Wave()->FreeWave();
  RightFile->Wave()->FreeWave();
  // Nothing written and nothing attempted, for example when a replacement was declined, ends
  // silently.
  if (!out.written) {
    if (out.attempted) ShowIncomplete(out.left);
    return;
  }
  // Both mono files hold the same number of bytes, so one count serves both labels.
  labdest->SetCaption(DataSizeText(out.left, out.bytes));
  Pause10ms();
  Label2->SetCaption(DataSizeText(out.right, out.bytes));
  Pause10ms();
}

TfSwap::TfSwap(vcl::TComponent* owner) : vcl::TForm(owner) { InitAppForm(this, fSwap); }

TfSwap::~TfSwap() {
  if (fSwap == this) fSwap = nullptr;
}

void TfSwap::Loaded() {
  vcl::TForm::Loaded();
  SrcFile = RequireComponent<files::TMMWaveFile>(this, "SrcFile");
  DstFile = RequireComponent<files::TMMWaveFile>(this, "DstFile");
  labSource = RequireComponent<vcl::TLabel>(this, "labSource");
  labdest = RequireComponent<vcl::TLabel>(this, "labdest");
  Button1 = RequireComponent<vcl::TButton>(this, "Button1");
}

void TfSwap::Button1Click(vcl::TObject*) {
  if (open_ && open_->Execute()) SwapFile(open_->FileName());
}

void TfSwap::SwapFile(const std::string& file_name) {
  files::TMMWave* source = SrcFile->Wave();
  ReleaseSource release{source};
  // Only 16-bit stereo frames can be swapped, as the split tool checks.
  if (!OpenChannelSource(*source, file_name, labSource)) return;
  WaitCursor wait;
  const TChannelFiles out = SwapWave(*source, *DstFile->Wave(), ConfirmReplace);
  DstFile->Wave()->FreeWave();
  if (!out.written) {
    // For a swap, out.left names the single output file.
    if (out.attempted) ShowIncomplete(out.left);
    return;
  }
  labdest->SetCaption(DataSizeText(out.left, out.bytes));
}

void RegisterFileToolForms() {
  // Lets the framework create each window from its class name when forms are streamed in.
  vcl::RegisterClasses({TfConvert::StaticClass(), TfEncode::StaticClass(), TfNormalize::StaticClass(),
                        TfSplit::StaticClass(), TfSwap::StaticClass()});
}

// Publishes each handler under the name that the form's stored event properties use.
VCL_IMPLEMENT_CLASS(TToolPumpForm)
VCL_IMPLEMENT_CLASS(TfConvert, Method("btnConvertClick", &TfConvert::btnConvertClick),
                    Method("TriggerStart", &TfConvert::TriggerStart),
                    Method("TriggerStop", &TfConvert::TriggerStop),
                    Method("TriggerBufferReady", &TfConvert::TriggerBufferReady))
VCL_IMPLEMENT_CLASS(TfEncode, Method("FormShow", &TfEncode::FormShow),
                    Method("btnEncodeClick", &TfEncode::btnEncodeClick),
                    Method("TriggerStart", &TfEncode::TriggerStart),
                    Method("TriggerStop", &TfEncode::TriggerStop),
                    Method("btnCancelClick", &TfEncode::btnCancelClick),
                    Method("FormClose", &TfEncode::FormClose), Method("TimerTimer", &TfEncode::TimerTimer))
VCL_IMPLEMENT_CLASS(TfNormalize, Method("btnFileClick", &TfNormalize::btnFileClick))
VCL_IMPLEMENT_CLASS(TfSplit, Method("Button1Click", &TfSplit::Button1Click))
VCL_IMPLEMENT_CLASS(TfSwap, Method("Button1Click", &TfSwap::Button1Click))

}  // namespace app
