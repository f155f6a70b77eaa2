// The gallery: the program on a private X screen with its virtual devices and
// a 1 kHz tone at its input, every page of the main window, every menu, every
// window a menu item opens and the dialogs those open, each saved as a PNG
// named after what it shows. Whoever changes what the program draws looks at
// the pictures. A window that does not open is logged and the rest goes on; a
// program that ends is started again for the screens still to come. The time
// from the click that opens each window to its map, and to the last change of
// its picture after that, is printed as a table at the end.
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/PngWriter.h"
// Last: Xlib's macros.
#include "desktop/driver/MapWatch.h"
#include "desktop/driver/ScreenReader.h"

namespace {

using desktop::DesktopSession;
using desktop::FormLayout;
using desktop::Rect;
using desktop::ScreenReader;
using desktop::TopWindow;
namespace fs = std::filesystem;

// How a window is opened.
struct Open {
  enum Kind { kMenuItem, kMainButton, kControl, kPoint } kind = kMenuItem;
  int menu = -1, item = -1, sub_item = -1;  // a menu item by its positions, separators left out
  const char* form = nullptr;               // kControl: the control of a form in the window that is
  const char* control = nullptr;            // open; kMainButton: of the main window's bottom bar
  // kPoint: in the window that is open, a negative one from its far edge;
  // kControl: in the control when set, else its centre.
  int x = 0, y = 0;
};

// How a window is answered once its picture is taken.
struct Answer {
  enum Kind { kControl, kMessageBox, kFileDialog, kCloseBox, kEscape } kind = kCloseBox;
  const char* form = nullptr;
  const char* control = nullptr;
};

struct Shot {
  const char* name;   // the PNG's name
  Open open;          // what opens it
  const char* title;  // the window to wait for; null: any new window with a title; "": any new window
  Answer answer;
  std::vector<Shot> inner;  // windows this one opens, taken while it is open
};

Open Menu(int menu, int item, int sub_item = -1) { return {Open::kMenuItem, menu, item, sub_item}; }
Open Button(const char* form, const char* control) { return {Open::kControl, -1, -1, -1, form, control}; }
// A control whose description leaves its size to the control's default: a point in it.
Open Button(const char* form, const char* control, int x, int y) {
  return {Open::kControl, -1, -1, -1, form, control, x, y};
}
Open MainButton(const char* control) { return {Open::kMainButton, -1, -1, -1, "MainForm", control}; }
Open At(int x, int y) { return {Open::kPoint, -1, -1, -1, nullptr, nullptr, x, y}; }
Answer By(const char* form, const char* control) { return {Answer::kControl, form, control}; }
constexpr Answer kMessageBox{Answer::kMessageBox};
constexpr Answer kFileDialog{Answer::kFileDialog};
constexpr Answer kCloseBox{Answer::kCloseBox};
constexpr Answer kEscape{Answer::kEscape};

// The windows the menu bar's items open, and the dialogs those open in turn.
// Items that start another program (help, mail, the mixer), only change the
// analysis or end the program are left out.
std::vector<Shot> MenuShots() {
  return {
      {"dialog-load-analyzer-setting", Menu(0, 0), "Load Sonavex Project File Data", kFileDialog, {}},
      {"dialog-save-analyzer-setting", Menu(0, 1), "Save Sonavex Project File Data", kFileDialog, {}},
      {"message-save-settings-as-default", Menu(0, 2), desktop::kMessageTitle, kMessageBox, {}},
      {"window-leq-calculator",
       Menu(1, 3),
       "LEQ (m) calculator",
       kCloseBox,
       {{"window-report-information",
         Button("LeqWindow", "btn_report"),
         "Report Information",
         By("ReportInfo", "Button1"),
         {}},
        {"dialog-save-leq-text-export", Button("LeqWindow", "btn_save"), nullptr, kFileDialog, {}}}},
      {"window-big-peak", Menu(2, 10), "Max Peak Frequency", kCloseBox, {}},
      {"dialog-store-freezed-spectrum", Menu(4, 0), "Save Sonavex Peak Data", kFileDialog, {}},
      {"window-analyzer-editor",
       Menu(4, 12),
       "Load Keyboard short cut",
       kCloseBox,
       {{"dialog-analyzer-editor-load", Button("SavBin", "SpeedButton7"), nullptr, kFileDialog, {}}}},
      {"dialog-input-preferences", Menu(6, 1), desktop::kInputTitle, By("DrvIn", "btnCancel"), {}},
      {"dialog-output-preferences", Menu(6, 2), desktop::kOutputTitle, By("DrvOut", "btnCancel"), {}},
      {"dialog-spectrum-outfit",
       Menu(6, 3),
       "Outfit preference",
       By("SpectrumOutfit", "Button2"),
       // A colour button's palette, and the colour dialog its last button opens.
       {{"popup-colour-palette",
         Button("SpectrumOutfit", "MMColorButton1", 20, 10),
         "",
         kEscape,
         {{"dialog-colour", At(-39, -12), nullptr, kCloseBox, {}}}}}},
      {"dialog-correlation-settings", Menu(6, 4), "Correlation Meter Settings", By("Corre", "btn_okay"), {}},
      {"dialog-level-settings", Menu(6, 5), "Levels settings", By("OutfitL", "Button1"), {}},
      {"dialog-multi-audio-drivers", Menu(6, 6, 0), "Multi Mode Input Setup", By("multi", "btnCancel"), {}},
      {"tool-mp3-to-wave",
       Menu(7, 0),
       "MP3 To Wave file",
       kCloseBox,
       {{"dialog-select-mp3-file", Button("Convert", "btnConvert"), nullptr, kFileDialog, {}}}},
      {"tool-wave-to-mp3", Menu(7, 1), "Wave to Mp3 file ", kCloseBox, {}},
      {"tool-normalize-wave", Menu(7, 2), "Normalize Wave file", kCloseBox, {}},
      {"tool-split-stereo", Menu(7, 3), "Split Stereo Wave file in two Mono files", kCloseBox, {}},
      {"tool-swap-channels", Menu(7, 4), "Swap channels in a wave file", kCloseBox, {}},
      {"dialog-printer-setup", Menu(8, 0), "Print", kCloseBox, {}},
      {"window-print-spectrum-setup",
       Menu(8, 1),
       "Printer input",
       kCloseBox,
       {{"dialog-load-freezed-spectrum", Button("SetupPrint", "btnFreez"), nullptr, kFileDialog, {}},
        {"message-print-without-background",
         Button("SetupPrint", "Button1"),
         "Information",
         kMessageBox,
         {}}}},
      {"window-short-keys", Menu(9, 1), "Short Keys", By("ShortKeys", "Button1"), {}},
      {"window-about", Menu(9, 4), desktop::kStartupTitle, By("InfoForm", "Button1"), {}},
      {"window-vst-plugin-information",
       MainButton("btn_run"),
       "VST Plugin Information",
       By("VstForm", "Button2"),
       {}},
  };
}

struct Page {
  const char* name;
  const char* button;  // in the main window's bottom bar
  // A page that plays the generator: its panel, its start button, pressed
  // before the picture, and its stop button, pressed after it; "Run" then
  // opens the live input again, which the stop leaves closed.
  const char* panel = nullptr;
  const char* start = nullptr;
  const char* stop = nullptr;
};

// In this order: the average page closes the live input, which "Run" opens again.
const Page kPages[] = {
    {"main-page-analyzer-setup", "btn_analyzer"},
    {"main-page-fullscreen", "btn_full"},
    {"main-page-compare", "btn_Compare", "PanCali", "btn_scomp", "Button21"},
    {"main-page-generator", "btn_Generator", "PanGenerat", "Button1", "Button2"},
    {"main-page-peak-detector", "btn_PeakD"},
    {"main-page-records-peaks", "btn_rec_Peaks"},
    {"main-page-wav-mp3-player", "btn_wavPlayer"},
    {"main-page-average", "btn_average"},
    {"main-page-average-run", "Button25"},
};

// The spectrum's looks: the analyser modes that F1 to F7 choose, then
// Display Mode's first items. The keys come first: without a window
// manager the main window has no keyboard focus once a menu has been open.
struct Look {
  const char* name;
  int display_item;  // in Display Mode, or -1
  KeySym key;        // or 0
};
const Look kLooks[] = {
    {"main-mode-1-3-octave", -1, XK_F1},  {"main-mode-1-6-octave", -1, XK_F2},
    {"main-mode-1-24-octave", -1, XK_F4}, {"main-mode-fft-2048", -1, XK_F5},
    {"main-mode-fft-4096", -1, XK_F6},    {"main-mode-zoom", -1, XK_F7},
    {"main-mode-1-12-octave", -1, XK_F3}, {"main-display-dots", 0, 0},
    {"main-display-lines", 1, 0},         {"main-display-vertical-lines", 2, 0},
    {"main-display-peaks", 4, 0},         {"main-display-scroll", 5, 0},
    {"main-display-bars", 3, 0},
};

const char* const kMenuTitles[] = {
    "File",    "Analyzer Functions", "Display Mode",  "Filter Mode", "Analyzer Data",
    "Average", "Preferences",        "Mp3/wav tools", "Printer",     "Info"};
const char* const kMenuNames[] = {
    "file",    "analyzer-functions", "display-mode",  "filter-mode", "analyzer-data",
    "average", "preferences",        "mp3-wav-tools", "printer",     "info"};

// One second of a 1 kHz sine at half of full scale, 16-bit stereo at 44.1 kHz:
// a whole number of periods, so the file input, which plays its file round
// for as long as it is open, plays the tone without a click for the whole run.
bool WriteTone(const std::string& path) {
  constexpr int kRate = 44100;
  std::vector<int16_t> pcm;
  for (int i = 0; i < kRate; ++i) {
    const auto v = static_cast<int16_t>(std::lround(16384.0 * std::sin(2.0 * M_PI * 1000.0 * i / kRate)));
    pcm.push_back(v);
    pcm.push_back(v);
  }
  const auto le32 = [](std::ofstream& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    out.write(b, 4);
  };
  const auto le16 = [](std::ofstream& out, uint16_t v) {
    const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
    out.write(b, 2);
  };
  const auto data_bytes = static_cast<uint32_t>(pcm.size() * 2);
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  le32(out, 36 + data_bytes);
  out.write("WAVEfmt ", 8);
  le32(out, 16);
  le16(out, 1);  // PCM
  le16(out, 2);
  le32(out, kRate);
  le32(out, kRate * 4);
  le16(out, 4);
  le16(out, 16);
  out.write("data", 4);
  le32(out, data_bytes);
  for (const int16_t s : pcm) le16(out, static_cast<uint16_t>(s));
  return static_cast<bool>(out);
}

class Gallery {
 public:
  Gallery(fs::path folder, desktop::WindowManager wm, std::string only, std::string tone, bool windows_only)
      : folder_(std::move(folder)),
        wm_(wm),
        only_(std::move(only)),
        tone_(std::move(tone)),
        windows_only_(windows_only) {}

  int Run() {
    if (!windows_only_) FirstStart();
    if (!StartToMainWindow()) {
      Fail("main-window", "the main window did not appear");
    } else {
      if (!windows_only_) {
        MainWindow();
        // Keys before menus: without a window manager the main window has
        // no keyboard focus once a menu has been open.
        Pages();
        Looks();
        Menus();
      }
      for (const Shot& shot : MenuShots()) RunShot(shot, nullptr);
      StopProgram();
    }
    PrintTimes();
    std::printf("\n%d pictures in %s\n", written_, folder_.c_str());
    if (!failures_.empty()) {
      std::printf("%zu screens not taken:\n", failures_.size());
      for (const std::string& f : failures_) std::printf("  %s\n", f.c_str());
    }
    if (!notes_.empty()) {
      std::printf("noticed:\n");
      for (const std::string& n : notes_) std::printf("  %s\n", n.c_str());
    }
    return failures_.empty() ? 0 : 1;
  }

 private:
  bool Wanted(const std::string& name) const {
    return only_.empty() || name.find(only_) != std::string::npos;
  }

  void Fail(const std::string& name, const std::string& why) {
    std::printf("NOT TAKEN %s: %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
    failures_.push_back(name + ": " + why);
  }

  // The whole screen as `name`.png.
  void Save(const std::string& name, const std::string& what) {
    const auto image = session_->GrabScreen();
    if (!image) return Fail(name, "the screen could not be read");
    plat::Surface surface;
    surface.width = image->area.width;
    surface.height = image->area.height;
    surface.stride = surface.width * 4;
    surface.bits = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(image->pixels.data()));
    const std::string path = (folder_ / (name + ".png")).string();
    std::string error;
    if (!plat::SaveSurfacePng(surface, path, &error)) return Fail(name, "not written: " + error);
    ++written_;
    std::printf("wrote %s  (%s)\n", path.c_str(), what.c_str());
    std::fflush(stdout);
  }

  // A window is drawn once its place shows something else than `before`
  // (a window just mapped shows what was under it until it paints) and then
  // the same picture for a quarter of a second; one that keeps moving (a
  // live readout) is taken after a while.
  void Settle(const Rect& area, const std::optional<desktop::Image>& before) {
    if (before)
      session_->WaitUntil(
          [&] {
            const auto now = session_->Grab(area);
            return now && now->CountDifferent(*before, area) >= 20;
          },
          std::chrono::seconds(3));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    session_->Settle(area, std::chrono::seconds(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }

  bool Launch(const std::string& registry) {
    watch_.reset();
    session_ = std::make_unique<DesktopSession>(
        desktop::SessionOptions{wm_, registry, {"QUELLIX_AUDIO_FILE=" + tone_}});
    std::string why;
    if (!session_->StartScreen(&why)) {
      Fail("start", why);
      return false;
    }
    watch_ = std::make_unique<desktop::MapWatch>(session_->DisplayName());
    if (!session_->StartProgram(&why)) {
      Fail("start", why);
      return false;
    }
    return true;
  }

  // How long each window took from the click that opened it: to its map,
  // and to the last change of its picture; and how far its picture at the
  // map was from its later ones (whole in its first frame when that is no
  // more than a focus mark).
  struct Time {
    std::string name, title;
    long long mapped_ms = -1, settled_ms = -1;
    int largest_change = 0, area = 0;
  };

  void NoteTime(const Shot& shot, const TopWindow& window, desktop::Clock::time_point click) {
    Time t{shot.name, window.title};
    if (const auto shown =
            watch_ ? watch_->WaitFollowed(window.id, click, std::chrono::seconds(3)) : std::nullopt) {
      const auto ms = [&](desktop::Clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(at - click).count();
      };
      t.mapped_ms = ms(shown->mapped);
      t.settled_ms = ms(shown->settled);
      t.largest_change = shown->largest_change;
      t.area = shown->area;
    }
    times_.push_back(t);
  }

  void PrintTimes() const {
    if (times_.empty()) return;
    std::printf("\nfrom the click to the window (%s), ms:\n", desktop::ModeName(wm_));
    std::printf("  %-36s %7s %8s  %s\n", "window", "mapped", "settled",
                "changed after the map, % of its pixels");
    for (const Time& t : times_) {
      if (t.mapped_ms < 0) {
        std::printf("  %-36s %7s\n", t.name.c_str(), "?");
        continue;
      }
      std::printf("  %-36s %7lld %8lld", t.name.c_str(), t.mapped_ms, t.settled_ms);
      if (t.area > 0)
        std::printf("  %.1f\n", 100.0 * t.largest_change / t.area);
      else
        std::printf("  ?\n");
    }
  }

  void StopProgram() {
    if (!session_) return;
    session_->StopProgram();
    const std::string faults = session_->ProgramFaults();
    if (!faults.empty()) {
      std::printf("the program reported:\n%s", faults.c_str());
      failures_.push_back("the program reported faults (see above)");
    }
    // The watch's connection goes before the screen does.
    watch_.reset();
    session_.reset();
  }

  // The first start: the message about the stored output device that is gone,
  // then the device dialogs over the start-up window, answered with their defaults.
  void FirstStart() {
    const char* names[] = {"first-start-message", "first-start-input-preferences",
                           "first-start-output-preferences"};
    if (std::none_of(std::begin(names), std::end(names), [&](const char* n) { return Wanted(n); })) return;
    if (!Launch(desktop::Registry(false, true, "\"DeviceID in\"=dword:00000001\n"))) return;
    ScreenReader read(*session_);
    if (const auto box = session_->WaitWindow(desktop::kMessageTitle, std::chrono::seconds(40))) {
      Settle(box->rect, std::nullopt);
      Save(names[0], box->title);
      if (const auto ok = read.MessageBoxButton(*box)) session_->Click(ok->x, ok->y);
      session_->WaitGone(desktop::kMessageTitle);
    } else {
      Fail(names[0], "no message at the first start; windows:" + read.Windows());
    }
    const struct {
      const char* title;
      const char* form;
    } dialogs[] = {{desktop::kInputTitle, "DrvIn"}, {desktop::kOutputTitle, "DrvOut"}};
    for (int i = 0; i < 2; ++i) {
      const auto dialog = session_->WaitWindow(dialogs[i].title);
      if (!dialog) {
        Fail(names[i + 1], "did not appear; windows:" + read.Windows());
        continue;
      }
      Settle(dialog->rect, std::nullopt);
      Save(names[i + 1], dialog->title);
      if (const auto ok = read.ControlRect(*dialog, FormLayout::Load(dialogs[i].form), "btnOk"))
        session_->Click(ok->CentreX(), ok->CentreY());
      session_->WaitGone(dialogs[i].title);
    }
    session_->WaitWindow(desktop::kMainTitle, std::chrono::seconds(30));
    StopProgram();
  }

  // A program whose devices are chosen, the file input among them, up to its main window.
  bool StartToMainWindow() {
    if (!Launch(desktop::Registry(true, false, "\"DeviceID in\"=dword:00000001\n"))) return false;
    if (!windows_only_ && Wanted("startup-window")) {
      if (const auto startup = session_->WaitWindow(desktop::kStartupTitle, std::chrono::seconds(40))) {
        session_->Settle(startup->rect, std::chrono::seconds(2));
        Save("startup-window", startup->title);
      }
    }
    auto main = session_->WaitWindow(desktop::kMainTitle, std::chrono::seconds(40));
    if (!main) return false;
    session_->WaitGone(desktop::kStartupTitle);
    ScreenReader read(*session_);
    session_->WaitUntil([&] {
      main = session_->FindWindow(desktop::kMainTitle).value_or(*main);
      return read.MenuTitles(*main).size() >= 10;
    });
    // The spectrum of the tone has come in.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return true;
  }

  // Starts the program again when it has ended, with what it said.
  bool Alive() {
    if (session_ && session_->ProgramAlive() && session_->FindWindow(desktop::kMainTitle)) return true;
    if (session_) {
      const std::string end = session_->ProgramEnd();
      std::printf("the program ended (%s); its last words:\n%s\n", end.c_str(),
                  Tail(session_->ProgramErrors()).c_str());
      failures_.push_back("the program ended (" + end + ")");
    }
    StopProgram();
    if (++restarts_ > 3) return false;
    return StartToMainWindow();
  }

  static std::string Tail(const std::string& text) {
    return text.size() > 3000 ? text.substr(text.size() - 3000) : text;
  }

  std::optional<TopWindow> Main() { return session_->FindWindow(desktop::kMainTitle); }

  void MainWindow() {
    if (Wanted("main-window")) Save("main-window", desktop::kMainTitle);
  }

  // Each menu of the menu bar, open.
  void Menus() {
    for (int m = 0; m < 10; ++m) {
      const std::string name = std::string("menu-") + kMenuNames[m];
      if (!Wanted(name) || !Alive()) continue;
      ScreenReader read(*session_);
      const auto titles = read.MenuTitles(*Main());
      if (titles.size() < 10) {
        Fail(name, "the menu bar shows " + std::to_string(titles.size()) + " titles");
        continue;
      }
      std::vector<Rect> items;
      const auto popup = read.OpenMenu(titles[static_cast<size_t>(m)], &items);
      if (!popup) {
        Fail(name, "the menu did not open; windows:" + read.Windows());
      } else if (m == 6 && items.size() > 6) {
        // Preferences with its item's own menu open beside it.
        session_->Click(popup->rect.x + 40, items[6].CentreY());
        if (read.WaitSubMenu(*popup)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Save(name, "Preferences > Multi Audio Drivers");
        session_->Press(XK_Escape);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        Save(name, kMenuTitles[m]);
      }
      session_->Press(XK_Escape);
      session_->WaitUntil([&] { return !read.ShownMenu(); }, std::chrono::seconds(3));
    }
  }

  // A button of the main window's bottom bar, which stands centred in its lowest panel.
  std::optional<desktop::Point> MainButtonCentre(const char* control) {
    const FormLayout form = FormLayout::Load("MainForm");
    const auto bar = form.Control("pan_buttons");
    const auto button = form.Control(control);
    const auto main = Main();
    if (!bar || !button || !main) return std::nullopt;
    const int bar_left = main->rect.x + 4 + (main->rect.width - bar->width) / 2;
    return desktop::Point{bar_left + (button->left - bar->left) + button->width / 2,
                          main->rect.Bottom() - 26};
  }

  // The pages of the main window by the buttons of its bottom bar.
  void Pages() {
    for (const Page& page : kPages) {
      if (!Wanted(page.name) || !Alive()) continue;
      const auto button = MainButtonCentre(page.button);
      if (!button) {
        Fail(page.name, std::string("the form description has no ") + page.button);
        continue;
      }
      session_->Click(button->x, button->y);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      if (page.start) ClickPageControl(page, page.start);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      Save(page.name, page.button);
      if (page.stop) {
        ClickPageControl(page, page.stop);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (const auto run = MainButtonCentre("Button25")) session_->Click(run->x, run->y);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
      }
    }
  }

  // Clicks a control of a page: the pages stand centred in the window's
  // width, at the foot of the maximised window as at the foot of the description.
  void ClickPageControl(const Page& page, const char* control) {
    const FormLayout form = FormLayout::Load("MainForm");
    const auto panel = form.Control(page.panel);
    const auto c = form.Control(control);
    const auto main = Main();
    if (!panel || !c || !main)
      return notes_.push_back(std::string(page.name) + ": " + control + " was not found");
    const int x =
        main->rect.x + 4 + (main->rect.width - panel->width) / 2 + (c->left - panel->left) + c->width / 2;
    const int y = main->rect.Bottom() - 4 - (form.ClientHeight() - (c->top + c->height / 2));
    session_->Click(x, y);
  }

  // The spectrum drawn in each display mode and analyser mode, on the
  // analyser page; the last of each is the one the program starts with.
  void Looks() {
    if (!Alive()) return;
    if (const auto button = MainButtonCentre("btn_analyzer")) session_->Click(button->x, button->y);
    for (const Look& look : kLooks) {
      if (!Wanted(look.name) || !Alive()) continue;
      if (look.key) {
        session_->Press(look.key);
      } else {
        std::string why;
        if (!ScreenReader(*session_).ChooseMenuItem(*Main(), 2, look.display_item, -1, &why)) {
          Fail(look.name, why);
          session_->Press(XK_Escape);
          continue;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      Save(look.name, look.key ? XKeysymToString(look.key) : "Display Mode");
    }
  }

  // Clicks what opens a shot's window; false when that is not found.
  bool Press(const Shot& shot, const TopWindow* parent, std::string* why) {
    std::optional<desktop::Point> at;
    switch (shot.open.kind) {
      case Open::kMenuItem:
        return ScreenReader(*session_).ChooseMenuItem(*Main(), shot.open.menu, shot.open.item,
                                                      shot.open.sub_item, why);
      case Open::kMainButton:
        at = MainButtonCentre(shot.open.control);
        break;
      case Open::kControl:
        if (const auto r = ScreenReader(*session_).ControlRect(*parent, FormLayout::Load(shot.open.form),
                                                               shot.open.control))
          at = shot.open.x || shot.open.y ? desktop::Point{r->x + shot.open.x, r->y + shot.open.y}
                                          : desktop::Point{r->CentreX(), r->CentreY()};
        break;
      case Open::kPoint:
        at = desktop::Point{
            shot.open.x < 0 ? parent->rect.Right() + shot.open.x : parent->rect.x + shot.open.x,
            shot.open.y < 0 ? parent->rect.Bottom() + shot.open.y : parent->rect.y + shot.open.y};
        break;
    }
    if (!at) {
      *why = std::string("the form description has no ") + shot.open.control;
      return false;
    }
    session_->Click(at->x, at->y);
    return true;
  }

  // Closes what an earlier window left open over the main window.
  void Tidy() {
    for (const auto& w : session_->Windows()) {
      if (w.title == desktop::kMainTitle || w.override_redirect) continue;
      failures_.push_back("\"" + w.title + "\" stayed open; asked to close");
      std::printf("\"%s\" stayed open; asked to close\n", w.title.c_str());
      session_->AskToClose(w.id);
      if (!Gone(w, std::chrono::seconds(5))) session_->Press(XK_Escape);
    }
  }

  void AnswerWindow(const TopWindow& window, const Answer& answer) {
    ScreenReader read(*session_);
    switch (answer.kind) {
      case Answer::kMessageBox:
        if (const auto button = read.MessageBoxButton(window)) session_->Click(button->x, button->y);
        break;
      case Answer::kFileDialog:
        // Its Cancel button in the lower right corner.
        session_->Click(window.rect.Right() - 51, window.rect.Bottom() - 25);
        break;
      case Answer::kControl:
        if (const auto r = read.ControlRect(window, FormLayout::Load(answer.form), answer.control)) {
          session_->Click(r->CentreX(), r->CentreY());
          break;
        }
        [[fallthrough]];
      case Answer::kCloseBox: {
        const auto box = read.CloseBox(window);
        session_->Click(box.x, box.y);
        break;
      }
      case Answer::kEscape:
        session_->Press(XK_Escape);
        break;
    }
  }

  // The window is gone, and no other of its title stands in its place: the
  // program makes a window anew when it changes its shape, and the window is
  // missing from the screen for a moment then; gone means gone for a while.
  bool Gone(const TopWindow& window, std::chrono::milliseconds timeout, int others_of_title = 0) {
    std::optional<desktop::Clock::time_point> gone_since;
    return session_->WaitUntil(
        [&] {
          const auto shown = session_->Windows();
          const bool gone =
              std::none_of(shown.begin(), shown.end(),
                           [&](const TopWindow& w) { return w.id == window.id; }) &&
              (window.title.empty() || std::count_if(shown.begin(), shown.end(), [&](const TopWindow& w) {
                                         return w.title == window.title;
                                       }) <= others_of_title);
          if (!gone) gone_since.reset();
          if (gone && !gone_since) gone_since = desktop::Clock::now();
          return gone && desktop::Clock::now() - *gone_since >= std::chrono::milliseconds(200);
        },
        timeout);
  }

  // Opens a window, saves its picture, takes those of the windows it opens,
  // and answers it; a window that does not open or close is logged.
  void RunShot(const Shot& shot, const TopWindow* parent) {
    const bool wanted = Wanted(shot.name) || std::any_of(shot.inner.begin(), shot.inner.end(),
                                                         [&](const Shot& s) { return Wanted(s.name); });
    if (!wanted) return;
    if (!parent && !Alive()) return Fail(shot.name, "the program could not be started again");
    if (!parent) Tidy();
    std::set<Window> before;
    std::map<std::string, int> titles_before;
    for (const auto& w : session_->Windows()) {
      before.insert(w.id);
      ++titles_before[w.title];
    }
    const auto screen_before = session_->GrabScreen();
    std::string why;
    // A menu item's click is the last of the clicks that choose it.
    const bool pressed = Press(shot, parent, &why);
    const auto click = session_->LastClick();
    if (!pressed) {
      Fail(shot.name, why.empty() ? "what opens it was not found" : why);
      session_->Press(XK_Escape);
      session_->Press(XK_Escape);
      return;
    }
    // The window of that title, or any window of the program that was not
    // there before; a window the program has only made anew does not count.
    std::optional<TopWindow> window;
    session_->WaitUntil(
        [&] {
          const auto shown = session_->Windows();
          std::map<std::string, int> titles;
          for (const auto& w : shown) ++titles[w.title];
          for (const auto& w : shown)
            if (!before.count(w.id) && titles[w.title] > titles_before[w.title] &&
                (shot.title ? w.title == shot.title || !*shot.title : !w.title.empty()))
              window = w;
          return window.has_value();
        },
        std::chrono::seconds(15));
    if (!window) {
      Fail(shot.name, std::string("\"") + (shot.title ? shot.title : "a new window") +
                          "\" did not appear; windows:" + ScreenReader(*session_).Windows());
      session_->Press(XK_Escape);
      session_->Press(XK_Escape);
      return;
    }
    if (Wanted(shot.name) && !window->override_redirect) NoteTime(shot, *window, click);
    Settle(window->rect, screen_before);
    if (Wanted(shot.name)) Save(shot.name, window->title);
    for (const Shot& inner : shot.inner) {
      RunShot(inner, &*window);
      if (!session_->ProgramAlive()) return;
    }
    const int of_title = titles_before[window->title];
    AnswerWindow(*window, shot.answer);
    if (Gone(*window, std::chrono::seconds(8), of_title)) return;
    // Once more, as a person would click again; noted, since the first click was lost.
    const auto again = session_->FindWindow(window->title);
    AnswerWindow(again.value_or(*window), shot.answer);
    if (Gone(*window, std::chrono::seconds(5), of_title)) {
      notes_.push_back(std::string(shot.name) + ": \"" + window->title +
                       "\" closed on the second click only");
      return;
    }
    Fail(std::string(shot.name) + " (closing)", "\"" + window->title + "\" did not close on its button");
    for (const auto& w : session_->Windows())
      if (!before.count(w.id) && w.title == window->title) session_->AskToClose(w.id);
    if (!Gone(*window, std::chrono::seconds(5), of_title)) {
      session_->Press(XK_Escape);
      Gone(*window, std::chrono::seconds(5), of_title);
    }
  }

  fs::path folder_;
  desktop::WindowManager wm_;
  std::string only_, tone_;
  bool windows_only_ = false;
  std::unique_ptr<DesktopSession> session_;
  std::unique_ptr<desktop::MapWatch> watch_;
  std::vector<Time> times_;
  std::vector<std::string> failures_, notes_;
  int written_ = 0, restarts_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  desktop::WindowManager wm = desktop::WindowManager::kNone;
  std::string only, folder;
  bool windows_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--wm") {
      wm = desktop::WindowManager::kOpenbox;
    } else if (arg == "--xfwm4") {
      wm = desktop::WindowManager::kXfwm4;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--windows") {
      windows_only = true;
    } else if (arg == "--help" || arg == "-h" || (!arg.empty() && arg[0] == '-')) {
      std::fprintf(stderr,
                   "usage: gallery [--wm | --xfwm4] [--only PART] [--windows] FOLDER\n"
                   "  Saves a PNG of every page, menu and window of the program in FOLDER.\n"
                   "  --wm         under openbox instead of without a window manager\n"
                   "  --xfwm4      under xfwm4\n"
                   "  --only PART  only the pictures whose names contain PART\n"
                   "  --windows    only the windows the menus and buttons open, not the first\n"
                   "               start, the pages, the looks and the menus\n");
      return arg == "--help" || arg == "-h" ? 0 : 2;
    } else {
      folder = arg;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "gallery: name the folder for the pictures\n");
    return 2;
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    std::fprintf(stderr, "gallery: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
    return 2;
  }
  desktop::TempFolder temp;
  const std::string tone = temp.File("tone-1khz.wav");
  if (!WriteTone(tone)) {
    std::fprintf(stderr, "gallery: cannot write %s\n", tone.c_str());
    return 2;
  }
  return Gallery(fs::absolute(folder), wm, only, tone, windows_only).Run();
}
