/*
 * Implements the skin component and the helpers around it. A package's bytes live in the in-memory
 * store, which is filled either from the description's binary property (ReadSkinStream) or from a
 * file (SetSkinFile). LoadSkin then parses the store through LoadUsableSkin and clears the
 * not-loaded flag only on success. SetActive, ApplySkin and Loaded hand the component to the skin
 * manager; Loaded creates that manager and registers the component, so SetActive during
 * description loading only records the flag for Loaded to act on. Optional platform entry points
 * are bound by name into one file-scope table, and each wrapper falls back when its entry is
 * missing.
 */
#include "skin/SkinData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gdi/Font.h"
#include "platform/gdi/Text.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Modules.h"
#include "platform/user/Input.h"
#include "platform/user/Screen.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "platform/vcl/TypInfo.h"
#include "skin/WinSkinDlg.h"

namespace skin {

// Published properties for form descriptions. SkinStore and Version are not stored, so
// descriptions never carry them. The package travels as the binary SkinStream, which HasSkinStream
// always reports present, so a component with an empty store still writes a zero length.
VCL_IMPLEMENT_CLASS(
    TSkinData, BoolProp("Active", &TSkinData::Active, &TSkinData::SetActive).Default(false),
    IntProp("DisableTag", &TSkinData::DisableTag, &TSkinData::SetDisableTag).Default(99),
    SetOfProp("SkinControls", &TSkinData::SkinControls, &TSkinData::SetSkinControls,
              {"xcMainMenu", "xcPopupMenu",   "xcMenuItem",   "xcToolbar",   "xcControlbar", "xcCombo",
               "xcCheckBox", "xcRadioButton", "xcProgress",   "xcScrollbar", "xcEdit",       "xcButton",
               "xcBitBtn",   "xcSpeedButton", "xcSpin",       "xcPanel",     "xcGroupBox",   "xcStatusBar",
               "xcTab",      "xcTrackBar",    "xcSystemMenu", "xcFastReport"}),
    SetOfProp("Options", &TSkinData::Options, &TSkinData::SetOptions,
              {"xoMDIScrollbar", "xoMenuMerge", "xoTransparent", "xoPreview", "xoParentBackGround",
               "xoNoFocusRect", "xoToolbarBK", "xoMDIChildBorder", "xoMenuBG"}),
    ObjProp("Skin3rd", &TSkinData::Skin3rd, &TSkinData::SetSkin3rd),
    StrProp("SkinFile", &TSkinData::SkinFile, &TSkinData::SetSkinFile),
    StrProp("SkinStore", &TSkinData::SkinStore, &TSkinData::SetSkinStore).Stored(false),
    EnumProp("SkinFormtype", &TSkinData::SkinFormtype, &TSkinData::SetSkinFormtype,
             {"sfMainform", "sfOnlyThisForm", "sfDialog", "sfDLL"})
        .Default(sfMainform),
    StrProp("Version", &TSkinData::Version, &TSkinData::SetVersion).Stored(false),
    BoolProp("MenuUpdate", &TSkinData::MenuUpdate, &TSkinData::SetMenuUpdate).Default(true),
    BoolProp("MenuMerge", &TSkinData::MenuMerge, &TSkinData::SetMenuMerge).Default(false),
    EventProp("OnFormSkin", &TSkinData::OnFormSkin), EventProp("OnSkinChanged", &TSkinData::OnSkinChanged),
    EventProp("OnSkinControl", &TSkinData::OnSkinControl),
    BinaryProp("SkinStream", &TSkinData::ReadSkinStream, &TSkinData::WriteSkinStream,
               &TSkinData::HasSkinStream))

const std::vector<std::string>& DefaultSkin3rd() {
  // Built once, on the first call, and returned by reference for the rest of the program; every
  // line has the form class=kind.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> l = {"TPngBitBtn=pngbitbtn", "TVirtualStringTree=scrollbar",
                                  "TVirtualDrawTree=scrollbar", "TTBXDockablePanel=Panel"};
    // Appends one class=kind line per class, so add("button", {"X"}) yields "X=button".
    auto add = [&l](const char* kind, std::initializer_list<const char*> classes) {
      for (const char* c : classes) l.push_back(std::string(c) + "=" + kind);
    };
    add("scrollbar", {"TAdvPanelGroup", "THTMLViewer", "TDBCtrlGrid", "TImageEnMView", "TImageEnView",
                      "TAdvMemo", "TDBAdvMemo"});
    add("Panel", {"TControlBar", "TTBDock", "TTBToolbar", "TRzGroup", "TLMDCalculator", "TLMDGROUPBOX",
                  "TLMDSIMPLEPANEL", "TLMDDBCalendar", "TLMDButtonPanel", "TLMDLMDCalculator",
                  "TLMDHeaderPanel", "TLMDTechnicalLine", "TLMDLMDClock", "TLMDTrackbar"});
    add("combobox", {"TComboboxex",          "TcxDBLookupComboBox",    "TcxDBComboBox",
                     "TcxDBDateEdit",        "TcxDBImageComboBox",     "TcxDBCalcEdit",
                     "TcxDBBlobEdit",        "TcxDBPopupEdit",         "TcxDBFontNameComboBox",
                     "TcxDBShellComboBox",   "TRxLookupEdit",          "TRxDBLookupCombo",
                     "TRzDateTimeEdit",      "TRzColorEdit",           "TRzDateTimePicker",
                     "TRzDBDateTimeEdit",    "TRzDbColorEdit",         "TRzDBDateTimePicker",
                     "TLMDListCombobox",     "TLMDCheckListCombobox",  "TLMDHeaderListCombobox",
                     "TLMDImageCombobox",    "TLMDColorCombobox",      "TLMDFontCombobox",
                     "TLMDFontSizeCombobox", "TLMDFontSizeCombobox",   "TLMDPrinterCombobox",
                     "TLMDDriveCombobox",    "TLMDCalculatorComboBox", "TLMDTrackBarComboBox",
                     "TLMDCalendarComboBox", "TLMDTreeComboBox",       "TDBLookupCombobox",
                     "TWWDBCombobox",        "TWWDBCombobox",          "TWWDBLookupCombo",
                     "TWWKeyCombo",          "TWWTempKeyCombo",        "TWWDBDateTimePicker"});
    add("speedbutton", {"TRxSpeedButton", "TfrSpeedButton", "TfrTBButton"});
    add("button", {"TRzButton"});
    add("bitbtn", {"TRzBitbtn", "TLMDButton", "TcxButton"});
    add("menubtn", {"TRzMenuButton"});
    add("checkgroup", {"TRzCheckGroup", "TLMDCheckGroup", "TLMDDBCheckGroup"});
    add("radiogroup", {"TRzRadioGroup", "TRzDBRadioGroup", "TLMDRADIOGROUP", "TLMDDBRADIOGROUP",
                       "TWWRADIOGROUP", "TcxDBRadioGroup", "TcxRadioGroup"});
    add("radiobutton", {"TRzDBRadioButton", "TLMDRadiobutton"});
    add("groupbox", {"TLMDGroupBox", "TcxGroupbox"});
    add("checkbox", {"TDBCheckboxEh", "TDBCheckboxEh", "TLMDCHECKBOX", "TLMDDBCHECKBOX"});
    add("Edit", {"TRzButtonEdit",     "TLMDCalculatorEdit", "TLMDEDIT",           "TLMDMASKEDIT",
                 "TLMDBROWSEEDIT",    "TLMDEXTSPINEDIT",    "TLMDCALENDAREDIT",   "TLMDFILEOPENEDIT",
                 "TLMDFILESAVEEDIT",  "TLMDCOLOREDIT",      "TLMDDBEDIT",         "TLMDDBMASKEDIT",
                 "TLMDDBEXTSPINEDIT", "TLMDDBSPINEDIT",     "TLMDDBEDITDBLookup", "TLMDEDITDBLookup",
                 "TWWDBEDIT",         "TOVCPICTUREFIELD",   "TOVCDBPICTUREFIELD", "TOVCSLIDEREDIT",
                 "TOVCDBSLIDEREDIT",  "TOVCSIMPLEFIELD",    "TOVCDBSIMPLEFIELD",  "TO32DBFLEXEDIT",
                 "TOVCNUMERICFIELD",  "TOVCDBNUMERICFIELD"});
    return l;
  }();
  return lines;
}

TSkinData::TSkinData(vcl::TComponent* owner)
    : vcl::TComponent(owner),
      skin3rd_(std::make_unique<vcl::TStringList>()),
      skin_(std::make_unique<TParsedSkin>()),
      caption_font_(std::make_unique<vcl::TFont>()) {
  // xcFastReport is the last enumerator, at 21, so (1 << 22) - 1 sets bits 0..21: every control
  // type starts set before the two exclusions below.
  skin_controls_ = TSkinControlTypes::FromBits((uint64_t{1} << (xcFastReport + 1)) - 1);
  skin_controls_.Exclude(xcMenuItem).Exclude(xcFastReport);
  // Each component starts with its own copy of the default list, which SetSkin3rd or a description
  // can then replace.
  for (const std::string& line : DefaultSkin3rd()) skin3rd_->Add(line);
}

vcl::TCustomImageList* TSkinData::MenuGlyphs() {
  // Made on the first call only; once the list exists it is returned as it is, so a failed
  // resource load is not retried and the empty list stays.
  if (!menu_glyphs_) {
    menu_glyphs_ = std::make_unique<vcl::TImageList>(nullptr);
    menu_glyphs_->SetWidth(16);
    menu_glyphs_->SetHeight(16);
    vcl::TBitmap strip;
    // A missing resource raises, and the list is then returned with no images.
    try {
      strip.LoadFromResourceName(nullptr, "ZIZEVOVAVUR");
    } catch (const vcl::Exception&) {
      return menu_glyphs_.get();
    }
    // White pixels become the mask; the 16-pixel size set above makes the image list cut the strip
    // into its glyphs.
    if (!strip.Empty()) menu_glyphs_->AddMasked(&strip, vcl::clWhite);
  }
  return menu_glyphs_.get();
}

TSkinData::~TSkinData() {
  // The manager may never have been created if Loaded was not reached, so it is looked up here
  // rather than assumed.
  if (TSkinManage* manager = SkinManager()) manager->RemoveSkinData(this);
}

void TSkinData::SetSkin3rd(vcl::TStringList* value) {
  // Null is ignored; otherwise the lines are copied, so the caller keeps ownership of its list and
  // the component keeps its own.
  if (value) skin3rd_->Assign(value);
}

TSkinLoadStatus LoadUsableSkin(vcl::TStream& package, TParsedSkin& skin) {
  // The reader checks the package's framing first; any status other than Ok, such as OlderFormat,
  // goes back to the caller unchanged.
  TSkinReader reader;
  TSkinLoadStatus status = reader.Load(package);
  if (status != TSkinLoadStatus::Ok) return status;
  // Parsed into a local, so a failure leaves the caller's skin untouched and only a complete
  // result is moved in.
  TParsedSkin parsed;
  // Without a description, or with its frame pictures lost, the skin would
  // take every window's caption away.
  if (!parsed.LoadFromPackage(reader) || !parsed.FramePicturesDecoded) return TSkinLoadStatus::Corrupt;
  skin = std::move(parsed);
  return TSkinLoadStatus::Ok;
}

bool SkinFileUsable(const std::string& path, std::string* problem) {
  std::string ignored;
  // Binding the reference to a local lets every branch assign a reason, whether or not the caller
  // asked for one.
  std::string& why = problem ? *problem : ignored;
  // The system's reason when the file cannot be opened at all.
  const int fd = ::open(plat::ResolvePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The descriptor is opened with O_NONBLOCK so that a FIFO or device node cannot block the open.
  // It serves only fstat, and errno then holds the reason from whichever call failed.
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    why = std::string("cannot be read (") + std::strerror(errno) + ")";
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  // Directories, devices and pipes are turned away here, before the stream would try to read them
  // as a package.
  if (!S_ISREG(st.st_mode)) {
    why = "is not a regular file";
    return false;
  }
  try {
    // The whole package is read and parsed with the same test the component applies, so true means
    // LoadSkin would accept the file; the parsed copy is discarded.
    vcl::TFileStream file(path, vcl::fmOpenRead);
    TParsedSkin parsed;
    const TSkinLoadStatus status = LoadUsableSkin(file, parsed);
    // Maps each status to the end of a sentence; any status that is neither Ok nor OlderFormat
    // reads as damaged.
    why = status == TSkinLoadStatus::Ok            ? ""
          : status == TSkinLoadStatus::OlderFormat ? "is in an older skin format the program does not read"
                                                   : "is damaged or is no skin package";
    return status == TSkinLoadStatus::Ok;
  } catch (const vcl::Exception& e) {
    why = "cannot be read (" + e.Message() + ")";
    return false;
  }
}

bool TSkinData::LoadSkin() {
  // Set before parsing so a failed load leaves the component not loaded, while skin_ keeps the
  // earlier parsed skin because LoadUsableSkin leaves it unchanged.
  not_loaded_ = true;
  // The store has just been written, so its position sits at the end and must be rewound.
  store_.SetPosition(0);
  last_status_ = LoadUsableSkin(store_, *skin_);
  if (last_status_ != TSkinLoadStatus::Ok) return false;
  not_loaded_ = false;
  return true;
}

void TSkinData::ReadSkinStream(vcl::TStream& stream) {
  uint32_t n = 0;
  // Only what remains of the stream counts; fewer than the 4 length bytes means no package, and
  // nothing is consumed.
  int64_t left = stream.Size() - stream.Position();
  if (left < 4) return;
  stream.ReadBuffer(&n, 4);
  left -= 4;
  // A length past the bytes held is a damaged description: no package.
  if (n == 0 || static_cast<int64_t>(n) > left || n > kSkinMaxPackageSize) {
    // Every remaining byte is skipped, not just n. For example, with 10 bytes left and n = 20, 20
    // > 6, so the 6 bytes after the length are skipped.
    stream.Seek(left, vcl::soFromCurrent);
    return;
  }
  // The old package is replaced only once the length is known to fit; a rejected length leaves the
  // store as it was.
  store_.Clear();
  store_.SetSize(n);
  store_.SetPosition(0);
  std::vector<uint8_t> bytes(n);
  stream.ReadBuffer(bytes.data(), n);
  store_.WriteBuffer(bytes.data(), n);
  // The result is not checked: a package that fails to parse leaves the component not loaded, with
  // the reason in last_status_.
  LoadSkin();
}

void TSkinData::WriteSkinStream(vcl::TStream& stream) const {
  // The const_cast only reaches Size and Memory; nothing is written to the store here.
  auto& store = const_cast<vcl::TMemoryStream&>(store_);
  // The length is written as the raw 4 bytes that ReadSkinStream reads back; an empty store writes
  // 0, which ReadSkinStream treats as no package.
  uint32_t n = static_cast<uint32_t>(store.Size());
  stream.WriteBuffer(&n, 4);
  if (n > 0) stream.WriteBuffer(store.Memory(), n);
}

void TSkinData::SetSkinFile(const std::string& value) {
  // The name is kept and the component is marked not loaded before any read, so an unreadable,
  // empty or oversized file leaves it not loaded while the store keeps its previous bytes.
  not_loaded_ = true;
  skin_file_ = value;
  std::vector<uint8_t> bytes;
  try {
    vcl::TFileStream file(value, vcl::fmOpenRead);
    int64_t size = file.Size();
    // Empty and oversized files are rejected before a buffer of their size is allocated.
    if (size <= 0 || size > kSkinMaxPackageSize) return;
    bytes.resize(static_cast<size_t>(size));
    file.ReadBuffer(bytes.data(), size);
  } catch (const vcl::Exception&) {
    return;  // a missing file says nothing; the component stays not loaded
  }
  // The store is replaced only after the whole file has been read.
  store_.Clear();
  store_.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  bool ok = LoadSkin();
  // Only the older-format case is shown to the user; a damaged package stays silent.
  if (last_status_ == TSkinLoadStatus::OlderFormat) vcl::ShowMessage(kOlderSkinText);
  // Only a main-form component applies itself here; the other form types are skinned through
  // Loaded.
  if (ok && form_type_ == sfMainform) ApplySkin();
}

void TSkinData::ApplySkin() {
  // Nothing is applied while the description loads; Loaded registers the component once it is
  // complete.
  if (ComponentState().Contains(vcl::csLoading)) return;
  TSkinManage* manager = SkinManager();
  // Without a manager, Loaded runs now to create one and register this component, so the pointer
  // below is set.
  if (!manager) {
    Loaded();
    manager = SkinManager();
  }
  manager->SetCurrentSkinData(this);
  manager->RefreshSkinData();
  if (manager->State() == 1) manager->ScheduleAction(3, 250);
}

void TSkinData::SetActive(bool value) {
  // Assigning the current value does nothing, so repeated assignments never reschedule.
  if (value == active_) return;
  active_ = value;
  // While the description loads only the flag is stored; Loaded acts on it afterwards.
  if (ComponentState().Contains(vcl::csLoading) || ComponentState().Contains(vcl::csReading)) return;
  TSkinManage* manager = SkinManager();
  if (!manager) return;
  switch (form_type_) {
    case sfMainform:
      if (value) {
        // Turning on needs a loaded package; without one the manager is left as it is.
        if (not_loaded_) return;
        manager->SetCurrentSkinData(this);
        manager->ScheduleAction(1, 250);
        manager->SetState(1);
      } else {
        manager->SetCurrentSkinData(this);
        manager->ScheduleAction(2, 250);
      }
      break;
    case sfOnlyThisForm:
      if (value && not_loaded_) return;
      manager->SetCurrentSkinData(this);
      manager->ScheduleAction(value ? 1 : 2, 250);
      break;
    // Dialog and DLL components only record the flag here; Loaded switches their manager on.
    default:
      break;
  }
}

void TSkinData::Loaded() {
  vcl::TComponent::Loaded();
  // Without the scroll-bar query the platform cannot report scroll-bar state, so scroll bars are
  // left unskinned.
  if (!SkinGetScrollBarInfoBound()) skin_controls_.Exclude(xcScrollbar);
  // Creates the manager on first use or returns the existing one, then registers this component
  // with it.
  TSkinManage& manager = CreateSkinManager();
  manager.AddSkinData(this);

  plat::NONCLIENTMETRICSA metrics;
  // If the system metrics cannot be read, the caption font keeps its default.
  if (plat::SystemParametersInfoA(plat::SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    caption_font_->SetHandle(plat::CreateFontIndirectA(&metrics.lfCaptionFont));

  if (form_type_ == sfMainform) {
    manager.InstallHook();
    if (active_) {
      // A description that asks for Active without a usable package is reset to inactive, so
      // Active reports what is in effect.
      if (not_loaded_) {
        active_ = false;
      } else {
        manager.SetCurrentSkinData(this);
        manager.ScheduleAction(1, 250);
      }
    }
    // With the main menu skinned, menu items are not skinned separately; without it, the system
    // menu is left unskinned.
    if (skin_controls_.Contains(xcMainMenu))
      skin_controls_.Exclude(xcMenuItem);
    else
      skin_controls_.Exclude(xcSystemMenu);
  } else {
    // Other form types switch the manager on and raise its state by one per component. They then
    // skin the owning form at once if its window already exists.
    manager.SetActive(true);
    manager.SetState(manager.State() + 1);
    if (auto* form = dynamic_cast<vcl::TWinControl*>(Owner()); form && form->HandleAllocated())
      manager.SkinForm(form->Handle());
  }
}

// Entry points of the window layer's module.
namespace {

using TGetScrollBarInfo = plat::BOOL (*)(plat::HWND, plat::LONG, plat::SCROLLBARINFO*);
using TTrackMouseEvent = plat::BOOL (*)(plat::TRACKMOUSEEVENT*);

// Each function is looked up by name at run time, so its pointer stays null when the module lacks
// it.
struct EntryPoints {
  plat::HMODULE module = nullptr;
  TGetScrollBarInfo scroll_bar_info = nullptr;
  TTrackMouseEvent track_mouse = nullptr;
  TGetComboBoxInfo combo_box_info = nullptr;
};
// The one table all the wrappers below read; it stays empty until BindSkinEntryPoints runs.
EntryPoints entry_points;

}  // namespace

void InitSkinDataUnit() {
  // Registration lets descriptions create the component by its class name.
  vcl::RegisterClass(TSkinData::StaticClass());
  BindSkinEntryPoints();
}

void BindSkinEntryPoints() {
  // Unbinding first lets this run twice without holding the module twice.
  UnbindSkinEntryPoints();
  EntryPoints& e = entry_points;
  e.module = plat::LoadLibraryA("user32.dll");
  // If the module does not load, every entry stays null and each wrapper takes its fallback.
  if (!e.module) return;
  e.scroll_bar_info = reinterpret_cast<TGetScrollBarInfo>(plat::GetProcAddress(e.module, "GetScrollBarInfo"));
  e.track_mouse = reinterpret_cast<TTrackMouseEvent>(plat::GetProcAddress(e.module, "TrackMouseEvent"));
  e.combo_box_info = reinterpret_cast<TGetComboBoxInfo>(plat::GetProcAddress(e.module, "GetComboBoxInfo"));
}

void UnbindSkinEntryPoints() {
  if (entry_points.module) plat::FreeLibrary(entry_points.module);
  // Resetting to a default table nulls every pointer, so no wrapper calls into a freed module.
  entry_points = EntryPoints{};
}

bool SkinGetScrollBarInfoBound() { return entry_points.scroll_bar_info != nullptr; }

bool SkinScrollBarInfo(plat::HWND window, plat::LONG object_id, plat::SCROLLBARINFO* info) {
  // Gives false at once when the entry is unbound; otherwise any nonzero platform result counts as
  // true.
  return entry_points.scroll_bar_info && entry_points.scroll_bar_info(window, object_id, info);
}

void SkinTrackMouseLeave(plat::HWND window) {
  if (!entry_points.track_mouse) return;
  plat::TRACKMOUSEEVENT track;
  // Only the leave notice is requested, and the call's result is ignored.
  track.cbSize = sizeof track;
  track.dwFlags = plat::TME_LEAVE;
  track.hwndTrack = window;
  entry_points.track_mouse(&track);
}

TGetComboBoxInfo SkinGetComboBoxInfo() { return entry_points.combo_box_info; }

int SkinDrawText(plat::HDC dc, const std::string& text, plat::RECT* rect, plat::UINT format) {
  // The byte length is passed explicitly, so the text is not measured again and need not stop at
  // an embedded zero.
  return plat::DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), rect, format);
}

vcl::TControl* FindControlOfWindow(plat::HWND window) {
  // A null window gives nullptr without a lookup.
  return window ? vcl::TWinControl::FindControl(window) : nullptr;
}

}  // namespace skin
