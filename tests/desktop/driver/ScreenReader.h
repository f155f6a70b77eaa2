#pragma once
// What a person sees of the program on the screen: the main window's menu
// titles read from its pixels, the items of an open menu, a form's controls
// where the program draws them, the button of a message box. The desktop
// tests and the gallery both find their way through the program with it.
#include <optional>
#include <string>
#include <vector>

#include "desktop/driver/FormLayout.h"
// Last: Xlib's macros.
#include "desktop/driver/DesktopSession.h"

namespace desktop {

struct Point {
  int x = 0, y = 0;
};

// The window titles the program shows.
inline constexpr const char* kMainTitle = "Sonavex pro Lab";
inline constexpr const char* kStartupTitle = "Programm Info";
inline constexpr const char* kInputTitle = "Input Preferences";
inline constexpr const char* kOutputTitle = "Output Preferences";
inline constexpr const char* kMessageTitle = "Sonavex pro 4.6";

// The registry a program starts with: with the devices chosen it has been
// started before; with the output gone its stored output device is one the
// machine does not have, which the program tells in a message at start.
// `extra` holds more value lines of the program's key.
std::string Registry(bool devices_chosen, bool output_gone, const std::string& extra = "");

int Luminance(uint32_t rgb);

class ScreenReader {
 public:
  explicit ScreenReader(DesktopSession& session) : session_(session) {}

  // A form's control on the screen, with the form shown as `window`; none
  // when the form description has no such control.
  std::optional<Rect> ControlRect(const TopWindow& window, const FormLayout& form,
                                  const std::string& control);
  // The close box of the caption the program draws.
  Point CloseBox(const TopWindow& window) const;

  // The menu titles of the main window's menu bar, read from its pixels, left to right.
  std::vector<Rect> MenuTitles(const TopWindow& main);
  // Clicks a menu title and waits for its menu to be drawn; gives its item rows too.
  std::optional<TopWindow> OpenMenu(const Rect& title, std::vector<Rect>* items = nullptr);
  // The rows of a shown menu's items (separators left out), top to bottom.
  std::vector<Rect> MenuItems(const TopWindow& menu);
  // The menu an item's own menu opens beside `popup`, once drawn.
  std::optional<TopWindow> WaitSubMenu(const TopWindow& popup);
  // Opens menu → item (→ sub-item, or -1) by mouse, by their positions
  // (separators left out). False when a step is not seen, with the reason in
  // `why` (left empty when the item's own menu is shorter than asked).
  bool ChooseMenuItem(const TopWindow& main, int menu, int item, int sub_item, std::string* why);
  // Rows of `area` with text in columns [from_x, to_x), each row against its
  // own background at ground_x.
  std::vector<Rect> TextRows(const Rect& area, int ground_x, int from_x, int to_x);
  // Columns of `row` that hold text, against the background at its right end.
  std::vector<int> InkColumns(const Rect& row);
  // An open menu of the program, if any.
  std::optional<TopWindow> ShownMenu();
  // The one button of a message box, found by its frame under the text.
  std::optional<Point> MessageBoxButton(const TopWindow& box);

  // The program's windows as a list for a message.
  std::string Windows();

 private:
  DesktopSession& session_;
};

}  // namespace desktop
