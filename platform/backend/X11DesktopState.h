#pragma once
// What the desktop is now, as X's events tell it, in one place: the screen's
// size, the work area a window manager leaves windows, whether a manager
// runs, and for each of the program's windows whether the manager holds it
// maximised or minimised, and when a manager takes one in.
//
// The SDL backend owns one DesktopState. It reads the root window once, when
// the first window gives it X's connection, and then changes only as the
// events SDL reads from that connection are fed to it: the root's
// ConfigureNotify (the screen's size), PropertyNotify of _NET_WORKAREA and
// _NET_SUPPORTING_WM_CHECK (the work area, a manager that starts or replaces
// another), DestroyNotify of the manager's check window (a manager that
// ends), and of each window PropertyNotify of _NET_WM_STATE and WM_STATE,
// UnmapNotify with the reparent of the same request (a manager that takes
// the window in) and ReparentNotify. The backend's
// handlers only feed it; what asks "is a manager running", "how large is the
// screen", "where is the work area" asks it, so one instant gets one answer.
// Where SDL's windows are not X windows it knows nothing and says so (Live()
// false).
#include <deque>
#include <map>
#include <optional>

#include "platform/kernel/Types.h"

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace plat::backend::x11 {

class DesktopState {
 public:
  // What a fed event changed.
  struct Change {
    bool desktop = false;      // the screen's size, the work area or the manager
    unsigned long window = 0;  // the X window whose state changed, or 0
    bool taken_in = false;     // ... a manager put it in its frame while it was on the screen
    explicit operator bool() const { return desktop || window != 0; }
  };
  // One of the program's windows as the desktop holds it.
  struct WindowState {
    bool maximized = false;  // _NET_WM_STATE has both maximised states
    bool iconic = false;     // WM_STATE says iconic
  };

  // Starts watching the display of `window` (the first of the program's
  // windows, whose connection SDL reads) once, and the window itself.
  void Watch(SDL_Window* window);
  // Stops watching a window that goes.
  void Forget(SDL_Window* window);
  bool Live() const { return display_ != nullptr; }

  // Called as SDL queues an X event, before SDL handles it (SDL's event
  // filter); Feed follows when the event is read from SDL's queue.
  void Queued(const SDL_SysWMmsg* message);
  Change Feed(const SDL_SysWMmsg* message);

  bool ManagerRuns() const { return manager_ != 0; }
  // Counts the managers that took the screen since the watch began.
  unsigned ManagerGeneration() const { return manager_generation_; }
  RECT Screen() const { return screen_; }
  // The manager's work area, the screen without one.
  RECT WorkArea() const { return manager_ != 0 && work_area_ ? *work_area_ : screen_; }
  // The state of a watched X window, nothing for one not watched.
  std::optional<WindowState> Of(unsigned long x_window) const;

 private:
  void ReadScreen();
  void ReadWorkArea();
  void ReadManager();
  void ReadWindow(unsigned long x_window, WindowState& state);
  std::optional<unsigned long> ReadParent(unsigned long x_window) const;

  _XDisplay* display_ = nullptr;
  unsigned long root_ = 0;
  // The atoms the events are told apart by.
  unsigned long work_area_atom_ = 0, check_atom_ = 0, state_atom_ = 0, wm_state_atom_ = 0;
  unsigned long maximized_vert_ = 0, maximized_horz_ = 0;
  unsigned long manager_ = 0;  // the manager's check window, 0 without one
  unsigned manager_generation_ = 0;
  RECT screen_{};
  std::optional<RECT> work_area_;
  std::map<unsigned long, WindowState> windows_;
  // Reparenting a window on the screen unmaps it first, in the same
  // request: the two events carry the same serial. SDL takes such a
  // reparent off X's queue unseen as it handles the unmap, so its new
  // parent is read while it is still queued (Queued), the first of that
  // serial as SDL takes it, and used when the unmap is fed. Each watched
  // window's unmaps queued and not yet fed, oldest first.
  struct Unmap {
    unsigned long serial = 0;
    std::optional<unsigned long> parent;  // of the reparent of its request
  };
  std::map<unsigned long, std::deque<Unmap>> unmaps_;
  // Each watched window's parent as last known: the root, or a manager's
  // frame. A take-in is an unmap whose request moved the window from that
  // parent into another window. When the reparent was not yet queued as SDL
  // queued the unmap, the parent is read from X once the unmap is fed.
  std::map<unsigned long, unsigned long> parents_;
};

}  // namespace plat::backend::x11
