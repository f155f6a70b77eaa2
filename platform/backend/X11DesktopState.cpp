#include "platform/backend/X11DesktopState.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/backend/X11Desktop.h"
#include "platform/kernel/ScopeGuard.h"

namespace plat::backend::x11 {

namespace {

// The X window behind an SDL window and its connection.
bool XWindowOf(SDL_Window* window, Display** display, Window* x_window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *x_window = info.info.x11.window;
  return true;
}

// Adds `mask` to what this connection hears of `window`.
void Listen(Display* display, Window window, long mask) {
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes)) return;
  if ((attributes.your_event_mask & mask) != mask)
    XSelectInput(display, window, attributes.your_event_mask | mask);
}

}  // namespace

void DesktopState::Watch(SDL_Window* window) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!XWindowOf(window, &display, &x_window)) return;
  if (!display_) {
    display_ = display;
    root_ = DefaultRootWindow(display);
    work_area_atom_ = XInternAtom(display, "_NET_WORKAREA", False);
    check_atom_ = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    state_atom_ = XInternAtom(display, "_NET_WM_STATE", False);
    wm_state_atom_ = XInternAtom(display, "WM_STATE", False);
    maximized_vert_ = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    maximized_horz_ = XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    // The root's size and properties first, then what they say: nothing
    // that changes after the read goes unheard.
    Listen(display, root_, StructureNotifyMask | PropertyChangeMask);
    ReadScreen();
    ReadManager();
    ReadWorkArea();
  }
  if (display != display_) return;
  // SDL selects the root's property changes alone for each window it makes,
  // dropping what else this connection listened to there.
  Listen(display, root_, StructureNotifyMask | PropertyChangeMask);
  Listen(display, x_window, StructureNotifyMask | PropertyChangeMask);
  ReadWindow(x_window, windows_[x_window]);
  parents_[x_window] = ReadParent(x_window).value_or(root_);
}

void DesktopState::Forget(SDL_Window* window) {
  Display* display = nullptr;
  Window x_window = 0;
  if (!XWindowOf(window, &display, &x_window)) return;
  windows_.erase(x_window);
  unmaps_.erase(x_window);
  parents_.erase(x_window);
}

std::optional<DesktopState::WindowState> DesktopState::Of(unsigned long x_window) const {
  const auto it = windows_.find(x_window);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

void DesktopState::ReadScreen() {
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display_, root_, &root, &x, &y, &width, &height, &border, &depth))
    screen_ = RECT{0, 0, static_cast<int>(width), static_cast<int>(height)};
}

void DesktopState::ReadWorkArea() {
  work_area_.reset();
  const std::vector<long> area = ReadLongs(display_, root_, work_area_atom_, XA_CARDINAL, 4);
  if (area.size() < 4 || area[2] <= 0 || area[3] <= 0) return;
  // A manager that has not yet heard of a smaller screen may name a larger area for a moment.
  const RECT r{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[0] + area[2]),
               static_cast<int>(area[1] + area[3])};
  const RECT in{std::max(r.left, screen_.left), std::max(r.top, screen_.top),
                std::min(r.right, screen_.right), std::min(r.bottom, screen_.bottom)};
  if (in.right > in.left && in.bottom > in.top) work_area_ = in;
}

void DesktopState::ReadManager() {
  const unsigned long before = manager_;
  ScopeExit counted([&] {
    if (manager_ != 0 && manager_ != before) ++manager_generation_;
  });
  manager_ = 0;
  const std::vector<long> named = ReadLongs(display_, root_, check_atom_, XA_WINDOW, 1);
  if (named.size() != 1 || named.front() == 0) return;
  const auto check = static_cast<Window>(named.front());
  // Its end is heard as it goes; one gone before the look is no manager, and
  // one that has yet to name itself is heard doing so.
  Listen(display_, check, StructureNotifyMask | PropertyChangeMask);
  const std::vector<long> itself = ReadLongs(display_, check, check_atom_, XA_WINDOW, 1);
  if (itself.size() == 1 && static_cast<Window>(itself.front()) == check) manager_ = check;
}

void DesktopState::ReadWindow(unsigned long x_window, WindowState& state) {
  const std::vector<long> atoms = ReadLongs(display_, x_window, state_atom_, XA_ATOM, 64);
  const auto has = [&](unsigned long atom) {
    return std::find(atoms.begin(), atoms.end(), static_cast<long>(atom)) != atoms.end();
  };
  state.maximized = has(maximized_vert_) && has(maximized_horz_);
  const std::vector<long> wm_state = ReadLongs(display_, x_window, wm_state_atom_, wm_state_atom_, 1);
  state.iconic = wm_state.size() == 1 && wm_state.front() == IconicState;
}

std::optional<unsigned long> DesktopState::ReadParent(unsigned long x_window) const {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, x_window, &root, &parent, &children, &count)) return std::nullopt;
  if (children) XFree(children);
  return parent;
}

void DesktopState::Queued(const SDL_SysWMmsg* message) {
  if (!display_ || !message || message->subsystem != SDL_SYSWM_X11) return;
  const XEvent& e = message->msg.x11.event;
  if (e.type != UnmapNotify || e.xunmap.event != e.xunmap.window || !windows_.count(e.xunmap.window)) return;
  // The reparent of the unmap's request, if it is in X's queue already
  // (where SDL looks for it); left there.
  struct Probe {
    const XUnmapEvent* unmap;
    std::optional<unsigned long> parent;
  } probe{&e.xunmap, std::nullopt};
  const auto look = [](Display*, XEvent* queued, XPointer arg) -> Bool {
    auto* p = reinterpret_cast<Probe*>(arg);
    if (!p->parent && queued->type == ReparentNotify && queued->xreparent.window == p->unmap->window &&
        queued->xreparent.serial == p->unmap->serial)
      p->parent = queued->xreparent.parent;
    return False;
  };
  XEvent unused;
  XCheckIfEvent(e.xunmap.display, &unused, look, reinterpret_cast<XPointer>(&probe));
  unmaps_[e.xunmap.window].push_back(Unmap{e.xunmap.serial, probe.parent});
}

DesktopState::Change DesktopState::Feed(const SDL_SysWMmsg* message) {
  Change change;
  if (!display_ || !message || message->subsystem != SDL_SYSWM_X11) return change;
  const XEvent& e = message->msg.x11.event;
  switch (e.type) {
    case ConfigureNotify:
      if (e.xconfigure.window != root_) break;
      screen_ = RECT{0, 0, e.xconfigure.width, e.xconfigure.height};
      ReadWorkArea();
      change.desktop = true;
      break;
    case PropertyNotify:
      if (e.xproperty.window == root_) {
        if (e.xproperty.atom == work_area_atom_) {
          ReadWorkArea();
          change.desktop = true;
        } else if (e.xproperty.atom == check_atom_) {
          ReadManager();
          ReadWorkArea();
          change.desktop = true;
        }
      } else if (e.xproperty.atom == check_atom_) {
        ReadManager();
        ReadWorkArea();
        change.desktop = true;
      } else if (e.xproperty.atom == state_atom_ || e.xproperty.atom == wm_state_atom_) {
        if (auto it = windows_.find(e.xproperty.window); it != windows_.end()) {
          ReadWindow(it->first, it->second);
          change.window = it->first;
        }
      }
      break;
    case DestroyNotify:
      if (manager_ == 0 || e.xdestroywindow.window != manager_) break;
      ReadManager();
      ReadWorkArea();
      change.desktop = true;
      break;
    case UnmapNotify: {
      // Put in another window by the request that unmapped it: it was on
      // the screen. The unmaps come in the order they were queued.
      const auto queued = unmaps_.find(e.xunmap.window);
      if (e.xunmap.event != e.xunmap.window || queued == unmaps_.end()) break;
      std::deque<Unmap>& unmaps = queued->second;
      while (!unmaps.empty() && unmaps.front().serial < e.xunmap.serial) unmaps.pop_front();
      if (unmaps.empty() || unmaps.front().serial != e.xunmap.serial) break;
      std::optional<unsigned long> parent = unmaps.front().parent;
      unmaps.pop_front();
      // The reparent had not reached X's queue as SDL queued the unmap: it
      // comes later as an event of its own, or SDL, reading on, found it
      // and took it unseen. Either way X has done the request: the window's
      // parent is read from X.
      if (!parent) parent = ReadParent(e.xunmap.window);
      unsigned long& known = parents_[e.xunmap.window];
      if (parent && *parent != known) {
        known = *parent;
        if (*parent != root_) {
          change.window = e.xunmap.window;
          change.taken_in = true;
        }
      }
      break;
    }
    case ReparentNotify:
      // A reparent SDL passes on: the window was put in another window while
      // off the screen, or this is the reparent of an unmap fed before it,
      // whose parent was read from X then.
      if (e.xreparent.event == e.xreparent.window && parents_.count(e.xreparent.window))
        parents_[e.xreparent.window] = e.xreparent.parent;
      break;
    default:
      break;
  }
  return change;
}

}  // namespace plat::backend::x11
