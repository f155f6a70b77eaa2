#pragma once
// When windows go on the screen, heard as it happens: a connection of its own
// listens to the root's children being mapped (a window manager's frame, or
// the program's window where none runs) on a thread of its own, which stamps
// each map as it arrives and then follows the window's picture until it
// stops changing. Polling the window list instead adds its own period to
// every time it reports.
// Include it after other headers: X defines macros such as None and Status.
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/driver/DesktopSession.h"

namespace desktop {

class MapWatch {
 public:
  // Listens on `display_name` until it is destroyed; Listening() says
  // whether the connection could be made.
  explicit MapWatch(const std::string& display_name);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  bool Listening() const { return listening_; }

  struct Shown {
    Clock::time_point mapped;
    // The last change of its picture within kFollow of the map (the mapped
    // time when it showed its final picture at once), and how many pixels of
    // its area that change touched.
    Clock::time_point settled;
    int last_change_pixels = 0;
    bool followed = false;  // its picture has been followed to the end
  };
  // The first map at or after `since` of the root's child that holds
  // `client` now (itself, or a window manager's frame), once it is known.
  std::optional<Shown> MappedAfter(Window client, Clock::time_point since);
  // Waits (up to `timeout`) until that map's picture has been followed.
  std::optional<Shown> WaitFollowed(Window client, Clock::time_point since,
                                    std::chrono::milliseconds timeout);

  // How long a mapped window's picture is followed.
  static constexpr std::chrono::milliseconds kFollow{400};

 private:
  struct Map {
    Window frame = 0;
    Shown shown;
  };
  void Listen();
  void Follow(Map& map);

  Display* display_ = nullptr;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<Map> maps_;
  std::thread thread_;
};

}  // namespace desktop
