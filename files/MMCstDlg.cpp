/*
 * Implements wave-file open and save dialogs on top of the platform's explorer-style file dialog,
 * driven through a hook procedure. TMMCustomOpenDialog fills the request, runs the dialog and,
 * once it closes, splits the selection into full names. While the dialog is up, the hook passes
 * init, destroy, notify and command messages to the virtual Do* methods, which raise the
 * component's events. TMMWaveOpenDialog creates extra controls from a fixed item table when the
 * dialog initialises, then subclasses its two panels. It also builds a preview chain (wave file,
 * then ADPCM converter, then wave output), which DoShow sets up and DoClose tears down. A
 * selection change attaches the file at once, but the panel update waits for a 50 ms timer on the
 * wave panel.
 */
#include "files/MMCstDlg.h"

#include <algorithm>
#include <cstring>

#include "engine/MMDIB.h"
#include "engine/MMMulDiv.h"
#include "engine/MMPCMSup.h"
#include "engine/MMUtilsBitmaps.h"
#include "engine/MMWavOut.h"
#include "engine/MMWaveIO.h"
#include "files/MMACMDlg.h"
#include "platform/gdi/Colors.h"
#include "platform/gdi/Gdi.h"
#include "platform/mm/WaveDevices.h"
#include "platform/user/Button.h"
#include "platform/user/Controls.h"
#include "platform/user/Cursor.h"
#include "platform/user/Geometry.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Messages.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/Static.h"
#include "platform/user/Subclass.h"
#include "platform/vcl/Application.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace files {

namespace {

// Library messages of the dialogs.
constexpr uint16_t kMsgOpenTitle = 1;
constexpr uint16_t kMsgSaveTitle = 2;
constexpr uint16_t kMsgFilter = 4;
constexpr uint16_t kMsgInvalidWaveFile = 5;
constexpr uint16_t kMsgUnknownFormat = 6;
constexpr uint16_t kMsgPreview = 7;

// Uses the library's message text when there is one, else a built-in English fallback; a number
// with neither gives an empty string.
std::string DialogMessage(uint16_t n) {
  std::string text = engine::LoadLibraryMessage(n);
  if (!text.empty()) return text;
  switch (n) {
    case kMsgOpenTitle:
      return "Open Wave File";
    case kMsgSaveTitle:
      return "Save Wave File";
    case kMsgFilter:
      return "Wave Files(*.wav;*.bwf;*.wave)|*.wav;*.bwf;*.wave";
    case kMsgInvalidWaveFile:
      return "Invalid WaveFile...";
    case kMsgUnknownFormat:
      return "Unknown";
    case kMsgPreview:
      return "Preview";
    default:
      return {};
  }
}

// Execute cuts the title to this many characters before handing it to the dialog.
constexpr size_t kMaxTitle = 79;
// A one-shot timer on the wave panel: each selection change restarts it, and its tick in PanelProc
// runs UpdatePanel.
constexpr plat::UINT_PTR kViewTimerId = 99;
constexpr plat::UINT kViewDelayMs = 50;
// 2097152 bytes is 2 MiB; BuildView draws a progress line ahead of each column only for files
// larger than this.
constexpr int64_t kProgressFileSize = 2097152;
// Character sizes of the file-name buffer for single and multiple selection; Execute adds 2 to
// whichever it uses.
constexpr plat::DWORD kSingleBuffer = 260;
constexpr plat::DWORD kMultiBuffer = 65519;

// Positions are in dialog units and become pixels through MapDialogRect in CreateTemplateItems.
// The ids are the ones DoShow, UpdatePanel and DoCommand look up. The checkbox caption is replaced
// in DoShow by the preview message.
const std::vector<TMMDialogItem> kWaveOpenTemplate = {
    {plat::WC_BUTTONA, "Play", kPlayButtonId, plat::BS_PUSHBUTTON | plat::WS_TABSTOP, 222, 0, 50, 14},
    {plat::WC_BUTTONA, "Vorschau", kPreviewBoxId, plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 224, 17, 46, 11},
    {plat::WC_STATICA, "Unknown", kFormatTextId, plat::SS_LEFT | plat::SS_NOPREFIX, 54, 0, 159, 8},
    {plat::WC_STATICA, "", kWavePanelId, plat::SS_LEFT, 54, 17, 155, 22},
    {plat::WC_STATICA, "Format:", -1, plat::SS_LEFT, 5, 0, 27, 8},
    {plat::WC_STATICA, "", kPicturePanelId, plat::SS_LEFT, 5, 17, 24, 22},
    {plat::WC_BUTTONA, "Auto Play", kAutoPlayBoxId, plat::BS_AUTOCHECKBOX | plat::WS_TABSTOP, 224, 30, 46,
     11},
};

// The explorer dialog goes in the middle of the screen, at a third of the free height.
void CentreWindow(plat::HWND hwnd) {
  // Keeps size and z-order, moving only the origin; for example, a 400x300 window on a 1024x768
  // screen lands at (312, 156).
  plat::RECT r;
  if (!hwnd || !plat::GetWindowRect(hwnd, &r)) return;
  const plat::SIZE screen = plat::user::ScreenSize();
  const int w = r.right - r.left, h = r.bottom - r.top;
  plat::SetWindowPos(hwnd, nullptr, (screen.cx - w) / 2, (screen.cy - h) / 3, 0, 0,
                     plat::SWP_NOSIZE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

// "folder\0name\0name\0\0" (or one full name) into full names.
std::vector<std::string> SplitSelection(const char* buffer, size_t size) {
  // Walks NUL-terminated pieces until an empty piece or the end of the buffer; strnlen keeps each
  // piece inside the bytes left. With one piece it is already a full name and is returned as is.
  // Otherwise, "C:\dir\0a.wav\0b.wav\0\0" gives C:\dir\a.wav and C:\dir\b.wav, while names
  // starting with a slash or having a drive colon are kept unchanged. An empty buffer gives no
  // names.
  std::vector<std::string> parts;
  size_t at = 0;
  while (at < size && buffer[at] != 0) {
    const size_t n = strnlen(buffer + at, size - at);
    parts.emplace_back(buffer + at, n);
    at += n + 1;
  }
  if (parts.size() <= 1) return parts;
  std::vector<std::string> names;
  std::string folder = parts.front();
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    const bool absolute =
        (!name.empty() && (name[0] == '\\' || name[0] == '/')) || (name.size() > 1 && name[1] == ':');
    names.push_back(absolute ? name : folder + name);
  }
  return names;
}

// The last of the names, which may each be quoted.
std::string LastName(const std::string& names) {
  // For "\"a.wav\" \"b.wav\"" the last quote closes b.wav and the quote before it opens it, giving
  // b.wav. A string without quotes, or with a single quote, comes back whole.
  const size_t close = names.rfind('"');
  if (close == std::string::npos) return names;
  const size_t open = close > 0 ? names.rfind('"', close - 1) : std::string::npos;
  if (open == std::string::npos) return names;
  return names.substr(open + 1, close - open - 1);
}

// File names compare as the layer finds files: exactly, else without letter case.
bool IsSameName(const std::string& a, const std::string& b) { return vcl::UpperCase(a) == vcl::UpperCase(b); }

}  // namespace

// The match ignores letter case; any other name gives null, and the dialog then gets no extra
// controls.
const std::vector<TMMDialogItem>* FindDialogTemplate(const std::string& name) {
  if (vcl::UpperCase(name) == "CUSTOMWAVEOPENDLG") return &kWaveOpenTemplate;
  return nullptr;
}

// ---- TMMCustomOpenDialog ------------------------------------------------------

VCL_IMPLEMENT_CLASS(TMMCustomOpenDialog)

TMMCustomOpenDialog::TMMCustomOpenDialog(vcl::TComponent* owner)
    : TMMCommonDialog(owner),
      strings_(std::make_unique<vcl::TStringList>()),
      files_(std::make_unique<vcl::TStringList>()),
      file_ok_list_(std::make_unique<vcl::TStringList>()) {}

TMMCustomOpenDialog::~TMMCustomOpenDialog() = default;

// Drops one trailing separator unless it follows a drive colon: "C:\dir\" becomes "C:\dir", while
// "C:\" stays.
void TMMCustomOpenDialog::SetInitialDir(const std::string& value) {
  std::string dir = value;
  const size_t n = dir.size();
  if (n > 1 && (dir[n - 1] == '\\' || dir[n - 1] == '/') && dir[n - 2] != ':') dir.pop_back();
  initial_dir_ = dir;
}

// Null before WM_INITDIALOG and after WM_DESTROY, since the hook sets and clears wnd_ at those
// points.
plat::HWND TMMCustomOpenDialog::Item(int id) const {
  return wnd_ ? plat::user::ChildById(wnd_, id) : nullptr;
}

// The hook finds this object through lCustData. On cancel the method returns false with files_
// empty, and file_name_, options and filter index stay as they were.
bool TMMCustomOpenDialog::Execute() {
  files_->Clear();
  const bool multi = options_.Contains(vcl::ofAllowMultiSelect);
  vcl::TFileRequest request(filter_, filter_index_, file_name_, (multi ? kMultiBuffer : kSingleBuffer) + 2,
                            initial_dir_, title_.substr(0, std::min(title_.size(), kMaxTitle)), default_ext_);
  plat::OPENFILENAMEA& ofn = request.ofn;
  ofn.hwndOwner = OwnerWindow();
  ofn.lpfnHook = &TMMCustomOpenDialog::Hook;
  ofn.lCustData = reinterpret_cast<plat::LPARAM>(this);
  ofn.Flags = plat::OFN_ENABLEHOOK | plat::OFN_EXPLORER | vcl::OpenOptionFlags(options_);
  if (options_ex_.Contains(ofExNoPlacesBar)) ofn.FlagsEx |= plat::OFN_EX_NOPLACESBAR;
  if (!template_.empty()) {
    ofn.Flags |= plat::OFN_ENABLETEMPLATE;
    ofn.lpTemplateName = template_.c_str();
  }
  // Cleared before the dialog runs, so FileOK handlers see only names from this run.
  file_ok_list_->Clear();
  if (!RunDialog(&ofn)) return false;

  // With multiple selection the first split name becomes FileName; a single selection is read as a
  // C string up to its first NUL.
  if (multi) {
    for (const std::string& name : SplitSelection(request.File().data(), request.File().size()))
      files_->Add(name);
    file_name_ = files_->Count() > 0 ? files_->Strings(0) : std::string();
  } else {
    file_name_ = request.File().data();
    files_->Add(file_name_);
  }
  // The read-only and extension-different options mirror the flags the dialog hands back.
  if (ofn.Flags & plat::OFN_READONLY)
    options_.Include(vcl::ofReadOnly);
  else
    options_.Exclude(vcl::ofReadOnly);
  if (ofn.Flags & plat::OFN_EXTENSIONDIFFERENT)
    options_.Include(vcl::ofExtensionDifferent);
  else
    options_.Exclude(vcl::ofExtensionDifferent);
  filter_index_ = static_cast<int>(ofn.nFilterIndex);
  return true;
}

plat::UINT_PTR TMMCustomOpenDialog::Hook(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                         plat::LPARAM lparam) {
  // Zero until WM_INITDIALOG stores the object in the dialog's user slot; the other handlers check
  // it before use.
  auto* self = reinterpret_cast<TMMCustomOpenDialog*>(plat::GetWindowLongPtrA(hwnd, plat::DWLP_USER));
  // What the dialog's own handling raises is reported here: it must not
  // unwind through the platform's dialog.
  try {
    switch (message) {
      // wnd_ must be set before CreateTemplateItems, which maps rects and parents controls on it,
      // and before DoShow, whose Item lookups need it.
      case plat::WM_INITDIALOG: {
        const auto* ofn = reinterpret_cast<const plat::OPENFILENAMEA*>(lparam);
        self = reinterpret_cast<TMMCustomOpenDialog*>(ofn->lCustData);
        plat::SetWindowLongPtrA(hwnd, plat::DWLP_USER, reinterpret_cast<plat::LONG_PTR>(self));
        self->wnd_ = hwnd;
        self->CreateTemplateItems();
        self->DoShow();
        return 0;
      }
      // DoClose runs while the child windows still exist, so panels can be unsubclassed; wnd_ is
      // cleared afterwards so Item yields null.
      case plat::WM_DESTROY:
        if (self) {
          self->DoClose();
          self->wnd_ = nullptr;
        }
        return 0;
      case plat::WM_NOTIFY: {
        if (!self) return 0;
        const auto* notify = reinterpret_cast<const plat::OFNOTIFYA*>(lparam);
        // The hook's window is a child of the explorer dialog, so the parent is what gets centred.
        if (notify->hdr.code == plat::CDN_INITDONE) {
          CentreWindow(plat::GetParent(hwnd));
        } else if (notify->hdr.code == plat::CDN_FILEOK) {
          self->FileOK(*notify);
          return 1;
        } else if (notify->hdr.code == plat::CDN_SELCHANGE) {
          // With multiple selection the path may be a list of quoted names; DoSelectionChange
          // takes the last one.
          std::vector<char> path(8192, '\0');
          plat::SendMessageA(plat::GetParent(hwnd), plat::CDM_GETFILEPATH, path.size(),
                             reinterpret_cast<plat::LPARAM>(path.data()));
          self->DoSelectionChange(path.data());
        }
        return 0;
      }
      // The control's window is in lparam, the notification code in the high word of wparam and
      // the control id in the low word.
      case plat::WM_COMMAND:
        if (self)
          self->DoCommand(reinterpret_cast<plat::HWND>(lparam), plat::HIWORD(wparam), plat::LOWORD(wparam));
        return 0;
      default:
        return 0;
    }
  } catch (const vcl::Exception&) {
    // The message is then reported as unhandled, returning 0.
    vcl::ReportException(self);
    return 0;
  }
}

// With multiple selection the whole nMaxFile buffer is split, and each name goes to DoFileOK until
// one is rejected. Otherwise the buffer is a single name, and a missing buffer gives an empty
// name. file_ok_list_ keeps the split names for handlers to read.
void TMMCustomOpenDialog::FileOK(const plat::OFNOTIFYA& notify) {
  bool accept = true;
  const char* buffer = notify.lpOFN ? notify.lpOFN->lpstrFile : nullptr;
  if (buffer && options_.Contains(vcl::ofAllowMultiSelect)) {
    file_ok_list_->Clear();
    for (const std::string& name : SplitSelection(buffer, notify.lpOFN->nMaxFile)) file_ok_list_->Add(name);
    for (int i = 0; i < file_ok_list_->Count() && accept; ++i) DoFileOK(file_ok_list_->Strings(i), accept);
  } else {
    DoFileOK(buffer ? buffer : "", accept);
  }
  plat::SetWindowLongPtrA(wnd_, plat::DWLP_MSGRESULT, accept ? 0 : 1);
}

// Each item becomes a visible child whose control id is passed as the menu handle. A failed
// creation is skipped without notice. Created controls take the default GUI font.
void TMMCustomOpenDialog::CreateTemplateItems() {
  const std::vector<TMMDialogItem>* items = FindDialogTemplate(template_);
  if (!items) return;
  plat::HFONT font = static_cast<plat::HFONT>(plat::GetStockObject(plat::DEFAULT_GUI_FONT));
  for (const TMMDialogItem& item : *items) {
    plat::RECT r{item.x, item.y, item.x + item.cx, item.y + item.cy};
    plat::MapDialogRect(wnd_, &r);
    plat::HWND control = plat::CreateWindowExA(
        0, item.class_name, item.text, plat::WS_CHILD | plat::WS_VISIBLE | item.style, r.left, r.top,
        r.right - r.left, r.bottom - r.top, wnd_,
        reinterpret_cast<plat::HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
    if (control) plat::SendMessageA(control, plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(font), 0);
  }
}

void TMMCustomOpenDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TMMCustomOpenDialog::DoClose() {
  if (OnClose) OnClose(this);
}

// Without a handler accept keeps the value the caller gave it.
void TMMCustomOpenDialog::DoFileOK(const std::string& file_name, bool& accept) {
  if (OnFileOK) OnFileOK(this, file_name, accept);
}

void TMMCustomOpenDialog::DoSelectionChange(const std::string& file_name) {
  if (OnSelectionChange) OnSelectionChange(this, file_name);
}

void TMMCustomOpenDialog::DoCommand(plat::HWND wnd, int notify_code, int control_id) {
  if (OnCommand) OnCommand(this, wnd, notify_code, control_id);
}

// ---- TMMWaveOpenDialog --------------------------------------------------------

namespace {

const std::vector<std::string> kOptionExNames = {"ofExNoPlacesBar"};

}  // namespace

// Published properties with their stored defaults. The Options default matches the set the
// constructor assigns, and DeviceID defaults to the mapper and is shown by name.
VCL_IMPLEMENT_CLASS(
    TMMWaveOpenDialog, EventProp("OnFileOK", &TMMWaveOpenDialog::OnFileOK),
    StrProp("FileName", &TMMWaveOpenDialog::FileName, &TMMWaveOpenDialog::SetFileName).Default(""),
    StrProp("Filter", &TMMWaveOpenDialog::Filter, &TMMWaveOpenDialog::SetFilter),
    IntProp("FilterIndex", &TMMWaveOpenDialog::FilterIndex, &TMMWaveOpenDialog::SetFilterIndex).Default(1),
    StrProp("InitialDir", &TMMWaveOpenDialog::InitialDir, &TMMWaveOpenDialog::SetInitialDir).Default(""),
    StrProp("Title", &TMMWaveOpenDialog::Title, &TMMWaveOpenDialog::SetTitle),
    SetOfProp("Options", &TMMWaveOpenDialog::Options, &TMMWaveOpenDialog::SetOptions, vcl::OpenOptionNames())
        .Default(vcl::TOpenOptions{vcl::ofHideReadOnly, vcl::ofNoNetworkButton}),
    ColorProp("Color", &TMMWaveOpenDialog::Color, &TMMWaveOpenDialog::SetColor).Default(0),
    ColorProp("ForeColor", &TMMWaveOpenDialog::ForeColor, &TMMWaveOpenDialog::SetForeColor).Default(65280),
    ColorProp("LocatorColor", &TMMWaveOpenDialog::LocatorColor, &TMMWaveOpenDialog::SetLocatorColor)
        .Default(255),
    BoolProp("Preview", &TMMWaveOpenDialog::Preview, &TMMWaveOpenDialog::SetPreview).Default(false),
    BoolProp("AutoPlay", &TMMWaveOpenDialog::AutoPlay, &TMMWaveOpenDialog::SetAutoPlay).Default(false),
    IntProp("DeviceID", &TMMWaveOpenDialog::DeviceID, &TMMWaveOpenDialog::SetDeviceID)
        .Default(engine::MapperId)
        .Idents(engine::DeviceIdIdents()))

TMMWaveOpenDialog::TMMWaveOpenDialog(vcl::TComponent* owner) : TMMCustomOpenDialog(owner) {
  // The places bar is hidden, and the template name is the one FindDialogTemplate knows, so the
  // preview controls are added.
  SetOptions(vcl::TOpenOptions{vcl::ofHideReadOnly, vcl::ofNoNetworkButton});
  SetOptionsEx(TOpenOptionsEx{ofExNoPlacesBar});
  SetTitle(DialogMessage(kMsgOpenTitle));
  SetDefaultExt("wav");
  SetFilter(DialogMessage(kMsgFilter));
  SetTemplate("CustomWaveOpenDlg");
}

// Releases the preview chain and panel subclasses if they are still held; DoClose checks each item
// first, and it also raises OnClose again.
TMMWaveOpenDialog::~TMMWaveOpenDialog() { DoClose(); }

bool TMMWaveOpenDialog::Playing() const {
  // False when there is no player, that is, outside DoShow..DoClose.
  return player_ && (player_->State() & engine::TMMWaveOut::kStarted) != 0;
}

// Takes the converter's output format. The rate picks a base size and the bit depth scales it. For
// 44100 Hz at 16 bits: 3072 doubled gives 6144. For 22050 Hz at 8 bits: 1024 times 4 gives 4096.
// For 4-bit at 22050 Hz: 1024 / 8 gives 128. Rates above 48000 keep 32768, and a null format
// returns 32768 unchanged.
int32_t TMMWaveOpenDialog::PreviewBufferSize(const plat::WAVEFORMATEX* format) {
  int32_t size = 32768;
  if (!format) return size;
  const plat::DWORD rate = format->nSamplesPerSec;
  if (rate < 15001)
    size = 512;
  else if (rate < 24001)
    size = 1024;
  else if (rate < 32001)
    size = 2048;
  else if (rate < 48001)
    size = 3072;
  const int bits = format->wBitsPerSample;
  if (bits == 1)
    size /= 16;
  else if (bits >= 2 && bits <= 4)
    size /= 8;
  else if (bits >= 5 && bits <= 7)
    size /= 4;
  else if (bits >= 9 && bits <= 16)
    size *= 2;
  else if (bits == 8 || bits > 16)
    size *= 4;
  return size;
}

// The panels are subclassed with this object as reference data, and PanelProc reads it back from
// there. The chain is built only when none exists; DoClose resets it, so each showing gets a fresh
// one.
void TMMWaveOpenDialog::DoShow() {
  wave_panel_ = Item(kWavePanelId);
  picture_panel_ = Item(kPicturePanelId);
  if (wave_panel_)
    plat::SetWindowSubclass(wave_panel_, &PanelProc, kWavePanelId, reinterpret_cast<plat::DWORD_PTR>(this));
  if (picture_panel_)
    plat::SetWindowSubclass(picture_panel_, &PanelProc, kPicturePanelId,
                            reinterpret_cast<plat::DWORD_PTR>(this));
  if (!preview_file_) {
    const plat::RECT view = ViewRect();
    // Four 16-bit values per pixel column of the inner view rect, filled by BuildView and drawn by
    // DrawColumn.
    view_.assign(static_cast<size_t>(std::max<int>(view.right - view.left, 0)) * 4, 0);
    preview_file_ = std::make_unique<TMMWaveFile>(nullptr);
    // Byte time format here and on the player, so GetPosition can be measured against DataSize in
    // DrawLocatorLine.
    preview_file_->Wave()->SetTimeFormat(engine::tfByte);
    preview_file_->Wave()->SetIOBufferSize(131072);
    converter_ = std::make_unique<TMMADPCMConverter>(nullptr);
    converter_->SetInput(preview_file_.get());
    player_ = std::make_unique<engine::TMMWaveOut>(nullptr);
    player_->SetInput(converter_.get());
    player_->OnStart = [this](vcl::TObject* sender) { PlayerStarted(sender); };
    player_->OnStop = [this](vcl::TObject* sender) { PlayerStopped(sender); };
    player_->SetBufferSize(32768);
    player_->SetNumBuffers(10);
    player_->SetTimeFormat(engine::tfByte);
    // With no output device nothing can play: CanPlay fails and the auto play box is disabled.
    has_output_ = plat::waveOutGetNumDevs() > 0;
    if (has_output_)
      player_->SetDeviceID(device_id_);
    else
      plat::EnableWindow(Item(kAutoPlayBoxId), plat::FALSE);
    timer_ = std::make_unique<vcl::TTimer>(nullptr);
    timer_->SetEnabled(false);
    timer_->SetInterval(kViewDelayMs);
    timer_->OnTimer = [this](vcl::TObject* sender) { TimerTick(sender); };
  }
  // Play and preview stay disabled until UpdatePanel finds a file that allows them.
  plat::EnableWindow(Item(kPlayButtonId), plat::FALSE);
  plat::EnableWindow(Item(kPreviewBoxId), plat::FALSE);
  plat::SetWindowTextA(Item(kPreviewBoxId), DialogMessage(kMsgPreview).c_str());
  plat::CheckDlgButton(DialogWindow(), kPreviewBoxId, preview_ ? plat::BST_CHECKED : plat::BST_UNCHECKED);
  plat::CheckDlgButton(DialogWindow(), kAutoPlayBoxId, auto_play_ ? plat::BST_CHECKED : plat::BST_UNCHECKED);
  inherited::DoShow();
}

void TMMWaveOpenDialog::DoClose() {
  view_.clear();
  picture_.clear();
  if (player_) {
    // Cleared before Close so closing the player does not run PlayerStopped against a dialog being
    // torn down.
    player_->OnStop = nullptr;
    player_->OnStart = nullptr;
    player_->Close();
  }
  // Released from the player back to the file, the reverse of the order in which data flows.
  player_.reset();
  converter_.reset();
  if (preview_file_) preview_file_->Wave()->FreeWave();
  preview_file_.reset();
  timer_.reset();
  // Only windows that still exist are touched, since the destructor may call this after the dialog
  // is gone.
  if (wave_panel_ && plat::IsWindow(wave_panel_)) {
    plat::KillTimer(wave_panel_, kViewTimerId);
    plat::RemoveWindowSubclass(wave_panel_, &PanelProc, kWavePanelId);
  }
  if (picture_panel_ && plat::IsWindow(picture_panel_))
    plat::RemoveWindowSubclass(picture_panel_, &PanelProc, kPicturePanelId);
  // Reset so a later DoShow starts with no panels, no pending update and no locator drawn.
  wave_panel_ = picture_panel_ = nullptr;
  view_pending_ = false;
  locator_ = -1;
  inherited::DoClose();
}

void TMMWaveOpenDialog::DoSelectionChange(const std::string& file_name) {
  // Only a different file, compared without letter case, is reattached; the same name just
  // restarts the update timer.
  const std::string name = LastName(file_name);
  if (preview_file_ && !IsSameName(name, preview_file_->Wave()->FileName())) {
    ClosePlayer();
    picture_.clear();
    TMMWave* wave = preview_file_->Wave();
    bool attached = false;
    // The file is read with the converter unlinked, and whether it decodes
    // is decided from the new file's own format before the converter takes
    // it: the switch left from the file before would hand the player the
    // stored format on its way.
    converter_->SetInput(nullptr);
    // A name that fails the test, or whose attach raises, leaves the wave freed below, and the
    // panel then shows the unknown-format text.
    if (!name.empty() && engine::IsWaveFile(name.c_str(), 1)) {
      // The file may have changed since it was tested: then it is not shown.
      try {
        wave->SetFileName(name);
        attached = true;
      } catch (const vcl::Exception&) {
      }
    }
    // The converter is enabled only for an attached file whose format it can convert; otherwise it
    // passes the file through.
    converter_->SetEnabled(attached && converter_->CanConvert(wave->GetPWaveFormat()));
    converter_->SetInput(preview_file_.get());
    if (attached) {
      engine::TWaveIORec* rec = nullptr;
      // Only the first DIB entry of the file's RIFF display data is kept as the picture. The info
      // record is freed only when it was read.
      if (engine::WaveReadInfo(rec, name.c_str(), engine::MakeFOURCC('W', 'A', 'V', 'E'),
                               engine::RIFF_INFO_ONLY) == engine::WIOERR_NOERROR) {
        for (const engine::TRIFFDispEntry* e = rec->lpDisp ? rec->lpDisp->First : nullptr; e; e = e->Next) {
          if (e->ClipboardFormat != engine::CF_DIB || !e->Data) continue;
          const auto* bytes = static_cast<const uint8_t*>(e->Data);
          picture_.assign(bytes, bytes + e->DataSize);
          break;
        }
        engine::WaveFreeInfo(rec);
      }
    } else {
      wave->FreeWave();
    }
  }
  // The update is deferred: PanelProc runs UpdatePanel on the timer, and SetTimer with the same id
  // restarts it on each change.
  view_pending_ = true;
  if (wave_panel_) plat::SetTimer(wave_panel_, kViewTimerId, kViewDelayMs, nullptr);
  inherited::DoSelectionChange(file_name);
}

bool TMMWaveOpenDialog::IsPCMWave() const {
  // Looks at the file's own stored format, not at the converter's output.
  const plat::WAVEFORMATEX* f = preview_file_ ? preview_file_->Wave()->GetPWaveFormat() : nullptr;
  return f && f->wFormatTag == plat::WAVE_FORMAT_PCM;
}

bool TMMWaveOpenDialog::CanPlay() const {
  // Needs an output device, a file with data, and a converter output format the chosen device
  // accepts.
  if (!has_output_ || !preview_file_ || preview_file_->Wave()->IsEmpty()) return false;
  const plat::WAVEFORMATEX* f = converter_->GetFormat();
  return f && player_->QueryFormat(device_id_, f);
}

// Runs from the view timer and from the preview checkbox. The format line ends with FileSize /
// 1024, so 1,500,000 bytes shows 1464 KB.
void TMMWaveOpenDialog::UpdatePanel() {
  if (!preview_file_) return;
  if (picture_panel_) plat::InvalidateRect(picture_panel_, nullptr, plat::TRUE);
  plat::HWND preview_box = Item(kPreviewBoxId);
  plat::EnableWindow(preview_box, plat::FALSE);
  TMMWave* wave = preview_file_->Wave();
  if (!wave->FileName().empty()) {
    std::string tag, text;
    GetWaveFormatText(wave->GetPWaveFormat(), tag, text);
    const std::string line = tag + "; " + text + "; " + std::to_string(wave->FileSize() / 1024) + " KB";
    plat::SetWindowTextA(Item(kFormatTextId), line.c_str());
    const plat::WAVEFORMATEX* f = wave->GetPWaveFormat();
    // A waveform is drawn only for mono or stereo PCM with data; with preview on, BuildView reads
    // the whole file right now.
    if (IsPCMWave() && !wave->IsEmpty() && f->nChannels <= 2) {
      plat::EnableWindow(preview_box, plat::TRUE);
      if (preview_)
        BuildView();
      else if (wave_panel_)
        plat::InvalidateRect(wave_panel_, nullptr, plat::TRUE);
    } else if (wave_panel_) {
      plat::InvalidateRect(wave_panel_, nullptr, plat::TRUE);
    }
    // The buffer size follows the converter's output format; auto play starts as soon as a
    // playable file is shown.
    if (CanPlay() && !Playing()) {
      player_->SetBufferSize(PreviewBufferSize(converter_->GetFormat()));
      plat::EnableWindow(Item(kPlayButtonId), plat::TRUE);
      if (auto_play_) StartPlayer();
    } else {
      plat::EnableWindow(Item(kPlayButtonId), plat::FALSE);
    }
  } else {
    plat::SetWindowTextA(Item(kFormatTextId), DialogMessage(kMsgUnknownFormat).c_str());
    plat::EnableWindow(Item(kPlayButtonId), plat::FALSE);
    if (wave_panel_) plat::InvalidateRect(wave_panel_, nullptr, plat::TRUE);
  }
}

plat::RECT TMMWaveOpenDialog::ViewRect() const {
  // The client area is shrunk by 2 pixels each side to stay inside the sunken edge, and clamped so
  // it is never negative. Without a panel the result has zero width and height.
  plat::RECT r{0, 0, 0, 0};
  if (wave_panel_) plat::GetClientRect(wave_panel_, &r);
  plat::InflateRect(&r, -2, -2);
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Full scale spans the area from its top row to its bottom row.
int TMMWaveOpenDialog::ViewY(int value) const {
  const plat::RECT r = ViewRect();
  const int h = std::max<int>(r.bottom - r.top, 1);
  // With h = 20, a value of 32767 maps to bottom - 1 - 19 (the top row) and -32767 maps to bottom
  // - 1. -32768 is clamped to -32767.
  return r.bottom - 1 - engine::MulDiv32(std::clamp(value, -32767, 32767) + 32767, h - 1, 65534);
}

void TMMWaveOpenDialog::DrawColumn(plat::HDC dc, int column) {
  const plat::RECT r = ViewRect();
  const size_t at = static_cast<size_t>(column) * 4;
  // A column beyond the filled view is not drawn.
  if (at + 3 >= view_.size()) return;
  const int16_t* v = &view_[at];
  // Low and high are taken across all four stored values, so both channels share one span.
  const int low = std::min({v[0], v[1], v[2], v[3]}), high = std::max({v[0], v[1], v[2], v[3]});
  const int x = r.left + column;
  // Joined to the previous column, then down this one's span.
  if (column > 0) {
    const int16_t* p = &view_[at - 4];
    const int prev_high = std::max({p[0], p[1], p[2], p[3]});
    plat::MoveToEx(dc, x - 1, ViewY(prev_high), nullptr);
    plat::LineTo(dc, x, ViewY(high));
  } else {
    plat::MoveToEx(dc, x, ViewY(high), nullptr);
  }
  // The +1 reaches the low row itself, since LineTo stops short of its end point.
  plat::LineTo(dc, x, ViewY(low) + 1);
}

// Zeroes the view, then reads the data from the start in one equal chunk per column. With
// 1,000,000 data bytes and 151 columns, each chunk is 1000000 / 151 = 6622, rounded down to a
// multiple of 4 as 6620, and never below 4. A read of zero or less ends the pass, leaving later
// columns at zero.
void TMMWaveOpenDialog::BuildView() {
  std::fill(view_.begin(), view_.end(), 0);
  TMMWave* wave = preview_file_->Wave();
  if (wave->IsEmpty() || !preview_ || !wave_panel_) return;
  const plat::RECT r = ViewRect();
  const int columns = static_cast<int>(view_.size() / 4);
  if (columns == 0) return;
  const int64_t data_size = wave->DataSize();
  const int32_t chunk =
      static_cast<int32_t>(std::clamp<int64_t>(data_size / columns / 4 * 4, 4, INT32_MAX / 4 * 4));
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  plat::HCURSOR old_cursor = plat::SetCursor(plat::LoadCursorA(nullptr, plat::IDC_WAIT));
  // The panel is repainted first, so the columns are drawn over a freshly filled background.
  plat::InvalidateRect(wave_panel_, nullptr, plat::TRUE);
  plat::UpdateWindow(wave_panel_);
  wave->OpenFile();
  wave->SetPosition(0);
  const plat::WAVEFORMATEX* f = wave->GetPWaveFormat();
  plat::HDC dc = plat::GetDC(wave_panel_);
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, vcl::ColorToRGB(fore_color_));
  plat::HGDIOBJ old_pen = plat::SelectObject(dc, pen);
  try {
    for (int column = 0; column < columns; ++column) {
      const int32_t got = wave->ReadData(buffer.data(), chunk);
      if (got <= 0) break;
      int16_t l1, l2, r1, r2;
      engine::FindMinMaxOrdered(f, buffer.data(), got, l1, l2, r1, r2);
      int16_t* v = &view_[static_cast<size_t>(column) * 4];
      v[0] = l1, v[1] = l2, v[2] = r1, v[3] = r2;
      // Unsigned 8-bit samples become signed 16-bit: 0x80 gives 0x8000 ^ 0x8000 = 0, and 0xFF
      // gives 0x7F00.
      if (f->wBitsPerSample == 8)
        for (int k = 0; k < 4; ++k) v[k] = static_cast<int16_t>(((v[k] & 0xFF) << 8) ^ 0x8000);
      DrawColumn(dc, column);
      if (wave->FileSize() > kProgressFileSize && column + 1 < columns) {
        // The column that comes next shows how far the reading has got.
        plat::MoveToEx(dc, r.left + column + 1, r.top, nullptr);
        plat::LineTo(dc, r.left + column + 1, r.bottom);
      }
      // Flushed so each column appears while the rest of the file is still being read.
      plat::GdiFlush();
    }
  } catch (...) {
    // The same release as below, and then the exception goes on to the caller.
    plat::SelectObject(dc, old_pen);
    plat::DeleteObject(pen);
    plat::ReleaseDC(wave_panel_, dc);
    wave->CloseFile();
    plat::SetCursor(old_cursor);
    throw;
  }
  plat::SelectObject(dc, old_pen);
  plat::DeleteObject(pen);
  plat::ReleaseDC(wave_panel_, dc);
  wave->CloseFile();
  plat::SetCursor(old_cursor);
  // Invalidated without erasing, so the panel repaints from the now filled view.
  plat::InvalidateRect(wave_panel_, nullptr, plat::FALSE);
}

void TMMWaveOpenDialog::PaintWave(plat::HDC dc) {
  plat::RECT client;
  plat::GetClientRect(wave_panel_, &client);
  plat::HBRUSH back = plat::CreateSolidBrush(vcl::ColorToRGB(color_));
  plat::FillRect(dc, &client, back);
  plat::DeleteObject(back);
  plat::RECT frame = client;
  plat::DrawEdge(dc, &frame, plat::EDGE_SUNKEN, plat::BF_RECT);
  TMMWave* wave = preview_file_ ? preview_file_->Wave() : nullptr;
  // The blank state draws a grey middle line inset by 5 pixels. While an update is pending, the
  // filled background alone is shown.
  const bool blank = !wave || wave->FileName().empty() || !preview_ || !IsPCMWave() || wave->IsEmpty();
  if (blank) {
    plat::HPEN grey = plat::CreatePen(plat::PS_SOLID, 1, plat::RGB(128, 128, 128));
    plat::HGDIOBJ old = plat::SelectObject(dc, grey);
    const int middle = (client.top + client.bottom) / 2;
    plat::MoveToEx(dc, client.left + 5, middle, nullptr);
    plat::LineTo(dc, client.right - 5, middle);
    plat::SelectObject(dc, old);
    plat::DeleteObject(grey);
  } else if (!view_pending_) {
    plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, vcl::ColorToRGB(fore_color_));
    plat::HGDIOBJ old = plat::SelectObject(dc, pen);
    for (int column = 0; column < static_cast<int>(view_.size() / 4); ++column) DrawColumn(dc, column);
    plat::SelectObject(dc, old);
    plat::DeleteObject(pen);
  }
  // The repaint wipes any XOR locator line, so none counts as drawn and MoveLocator will not XOR
  // it back.
  locator_ = -1;
}

void TMMWaveOpenDialog::PaintPicture(plat::HDC dc) {
  plat::RECT client;
  plat::GetClientRect(picture_panel_, &client);
  // The panel takes the colour the dialog shows at its top left.
  plat::HDC dialog_dc = plat::GetDC(DialogWindow());
  // When the pixel cannot be read, the button face colour is used instead.
  const plat::COLORREF face = plat::GetPixel(dialog_dc, 0, 0);
  plat::ReleaseDC(DialogWindow(), dialog_dc);
  plat::HBRUSH brush =
      plat::CreateSolidBrush(face == plat::CLR_INVALID ? plat::GetSysColor(plat::COLOR_BTNFACE) : face);
  plat::FillRect(dc, &client, brush);
  plat::DeleteObject(brush);
  if (!preview_file_ || preview_file_->Wave()->FileName().empty()) return;
  plat::RECT inner = client;
  plat::InflateRect(&inner, -2, -2);
  // A DIB embedded in the file is stretched into the panel first. Failing that, the BMP_WAVE
  // resource is drawn with its transparent colour, and if it cannot load the panel stays filled.
  if (!picture_.empty() && engine::StretchDrawDIB(picture_.data(), picture_.size(), dc, inner)) return;
  vcl::TBitmap bitmap;
  try {
    bitmap.LoadFromResourceName(nullptr, "BMP_WAVE");
  } catch (const vcl::Exception&) {
    return;
  }
  plat::HBITMAP handle = bitmap.Handle();
  if (handle)
    engine::DrawTransparentBitmap(dc, handle, inner.left, inner.top, engine::GetTransparentColor(handle));
}

// Takes a byte position. With 1,000,000 data bytes, a view 151 wide and position 500,000, x lands
// 75 pixels in. The XOR pen makes a second draw at the same x remove the line.
void TMMWaveOpenDialog::DrawLocatorLine(int64_t position) {
  const int64_t size = preview_file_->Wave()->DataSize();
  if (size <= 0 || !wave_panel_) return;
  const plat::RECT r = ViewRect();
  const int w = r.right - r.left;
  const int x = r.left + static_cast<int>(std::clamp<int64_t>(position * w / size, 0, w));
  plat::HDC dc = plat::GetDC(wave_panel_);
  plat::HPEN pen = plat::CreatePen(plat::PS_SOLID, 1, vcl::ColorToRGB(locator_color_));
  plat::HGDIOBJ old = plat::SelectObject(dc, pen);
  const int rop = plat::SetROP2(dc, plat::R2_XORPEN);
  plat::MoveToEx(dc, x, r.top, nullptr);
  plat::LineTo(dc, x, r.bottom);
  plat::SetROP2(dc, rop);
  plat::SelectObject(dc, old);
  plat::DeleteObject(pen);
  plat::ReleaseDC(wave_panel_, dc);
}

void TMMWaveOpenDialog::MoveLocator(int64_t position) {
  // -1 means no line. An unchanged position is skipped, since drawing it again would erase it.
  if (!preview_ || !IsPCMWave() || position == locator_) return;
  if (locator_ >= 0) DrawLocatorLine(locator_);
  locator_ = position;
  if (locator_ >= 0) DrawLocatorLine(locator_);
}

void TMMWaveOpenDialog::TimerTick(vcl::TObject*) {
  // The timer runs every 50 ms, and only between PlayerStarted and PlayerStopped.
  if (Playing()) MoveLocator(player_->GetPosition());
}

void TMMWaveOpenDialog::PlayerStarted(vcl::TObject*) {
  // No line is on screen at start, so the first tick only draws.
  locator_ = -1;
  if (timer_) timer_->SetEnabled(true);
  plat::SetWindowTextA(Item(kPlayButtonId), "Stop");
}

void TMMWaveOpenDialog::PlayerStopped(vcl::TObject*) {
  if (timer_) timer_->SetEnabled(false);
  // Erases the last line and leaves none drawn.
  MoveLocator(-1);
  plat::SetWindowTextA(Item(kPlayButtonId), "Play");
}

void TMMWaveOpenDialog::StartPlayer() {
  if (!player_ || Playing() || !CanPlay()) return;
  // The buffer size is worked out again at each start from the current converter format.
  player_->SetBufferSize(PreviewBufferSize(converter_->GetFormat()));
  player_->Start();
}

void TMMWaveOpenDialog::ClosePlayer() {
  if (player_) player_->Close();
}

// The play button toggles between closing and starting the player. The preview box rereads its
// check and redraws the panel, closing the player when preview is turned on. Every command is then
// passed on to OnCommand.
void TMMWaveOpenDialog::DoCommand(plat::HWND wnd, int notify_code, int control_id) {
  switch (control_id) {
    case kPlayButtonId:
      if (has_output_) {
        if (Playing())
          ClosePlayer();
        else
          StartPlayer();
      }
      break;
    case kPreviewBoxId:
      preview_ = plat::IsDlgButtonChecked(DialogWindow(), kPreviewBoxId) == plat::BST_CHECKED;
      if (preview_) ClosePlayer();
      UpdatePanel();
      break;
    case kAutoPlayBoxId:
      auto_play_ = plat::IsDlgButtonChecked(DialogWindow(), kAutoPlayBoxId) == plat::BST_CHECKED;
      if (auto_play_)
        StartPlayer();
      else
        ClosePlayer();
      break;
    default:
      break;
  }
  inherited::DoCommand(wnd, notify_code, control_id);
}

void TMMWaveOpenDialog::DoFileOK(const std::string& file_name, bool& accept) {
  // When ChecksWaveFile holds, a name that fails the wave test is refused with an error box owned
  // by the explorer dialog, and the OnFileOK handler is not called.
  if (ChecksWaveFile()) {
    accept = engine::IsWaveFile(file_name.c_str(), 1);
    if (!accept) {
      plat::MessageBoxA(DialogWindow() ? plat::GetParent(DialogWindow()) : nullptr,
                        DialogMessage(kMsgInvalidWaveFile).c_str(), "Error",
                        plat::MB_OK | plat::MB_ICONERROR);
      return;
    }
  }
  inherited::DoFileOK(file_name, accept);
}

plat::LRESULT TMMWaveOpenDialog::PanelProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wparam,
                                           plat::LPARAM lparam, plat::UINT_PTR id, plat::DWORD_PTR ref_data) {
  // The reference data is the dialog object that DoShow gave when subclassing.
  auto* self = reinterpret_cast<TMMWaveOpenDialog*>(ref_data);
  try {
    if (message == plat::WM_PAINT) {
      plat::PAINTSTRUCT ps;
      plat::HDC dc = plat::BeginPaint(hwnd, &ps);
      // The subclass id tells the two panels apart.
      if (id == kWavePanelId)
        self->PaintWave(dc);
      else
        self->PaintPicture(dc);
      plat::EndPaint(hwnd, &ps);
      return 0;
    }
    // Background erasing is skipped because both paint methods fill the whole client area
    // themselves.
    if (message == plat::WM_ERASEBKGND) return 1;
    // The view timer fires once: it is killed here, the pending flag is cleared and the panel is
    // updated.
    if (message == plat::WM_TIMER && id == kWavePanelId && wparam == kViewTimerId) {
      plat::KillTimer(hwnd, kViewTimerId);
      self->view_pending_ = false;
      self->UpdatePanel();
      return 0;
    }
  } catch (const vcl::Exception&) {
    vcl::ReportException(self);
    return 0;
  }
  return plat::DefSubclassProc(hwnd, message, wparam, lparam);
}

// ---- TMMWaveSaveDialog --------------------------------------------------------

VCL_IMPLEMENT_CLASS(TMMWaveSaveDialog)

TMMWaveSaveDialog::TMMWaveSaveDialog(vcl::TComponent* owner) : TMMWaveOpenDialog(owner) {
  // Keeps the whole preview of the open dialog; only the title differs.
  SetTitle(DialogMessage(kMsgSaveTitle));
}

}  // namespace files
