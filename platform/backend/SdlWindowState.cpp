// The SDL backend's windows on the desktop: their place and size, shape,
// showing and hiding, stacking, minimised and maximised states and owners.
#include <SDL.h>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/backend/SdlBackend.h"
#include "platform/backend/SdlBackendWindow.h"
#include "platform/backend/X11Desktop.h"

namespace plat::backend {

bool SdlBackend::SetWindowRect(HWND window, const RECT& rect) {
  Window* w = Find(window);
  if (!w) return false;
  const RECT old = w->rect;
  w->rect = FitWindowRect(rect);
  const SDL_Rect r = ToSdl(w->rect);
  SDL_SetWindowPosition(w->sdl, r.x, r.y);
  SDL_SetWindowSize(w->sdl, r.w, r.h);
  w->backing.Resize(r.w, r.h);
  if (r.w != old.right - old.left || r.h != old.bottom - old.top) ApplyShape(*w);
  return true;
}

std::optional<RECT> SdlBackend::WindowRect(HWND window) const {
  const Window* w = Find(window);
  if (!w) return std::nullopt;
  return w->rect;
}

bool SdlBackend::Show(HWND window, bool visible) {
  Window* w = Find(window);
  if (!w) return false;
  if (visible && !w->visible) {
    // Off the screen until its picture is whole: a window that shows black
    // boxes or an unskinned face for a moment looks broken, and a menu or a
    // drop-down list mapped at once shows what was under it until it paints.
    w->visible = true;
    w->map_wait = Window::MapWait::kForItsThread;
    return true;
  }
  if (visible && w->MapPending()) return true;
  if (!visible && w->MapPending()) {
    // Hidden before it was ever on the screen.
    w->map_wait = Window::MapWait::kNone;
    w->raise_on_map = false;
    w->visible = false;
    return true;
  }
  return ShowNow(*w, visible);
}

void SdlBackend::ShowPainted(HWND window) {
  if (Window* w = Find(window); w && w->MapPending()) Map(*w);
}

void SdlBackend::Map(Window& w) {
  w.map_wait = Window::MapWait::kNone;
  w.visible = false;
  if (w.maximize_asked) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    w.awaits_size = width != w.backing.width() || height != w.backing.height();
    w.size_by = Clock::now() + kMapWait;
  }
  // The picture goes under the window first, and the server shows it with
  // the map: the window's first frame is whole, however long its thread
  // takes to present it after the map. A window that awaits its maximised
  // size gets the picture of that size: the manager gives it the size
  // before it shows it, and the window is never on the screen without it.
  bool under = false;
  if (x11::ShmPresenter* presenter = Presenter(w)) {
    int width = 0, height = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    const Surface& picture = w.backing.view();
    if (w.awaits_size || (width == picture.width && height == picture.height))
      under = presenter->PutUnder(picture);
  }
  ShowNow(w, true);
  // Otherwise the picture goes with it, whole.
  w.pending.clear();
  w.moves.clear();
  w.pending_all = !under;
  if (!under) Flush(w);
  if (std::exchange(w.raise_on_map, false)) {
    for (auto& [hwnd, other] : windows_)
      if (other.get() == &w) Raise(hwnd);
  }
}

bool SdlBackend::ShowNow(Window& window, bool visible) {
  Window* w = &window;
  // Without a window manager SDL gives the keyboard to every window it shows;
  // a menu or a drop-down list must leave it where it was, and nobody gives it
  // back when the popup goes: the window that had it gets it again.
  SDL_Window* focus_before = visible && w->popup ? SDL_GetKeyboardFocus() : nullptr;
  if (visible && w->popup && !w->visible) {
    w->focus_return = nullptr;
    for (auto& [hwnd, other] : windows_)
      if (other.get() != w && other->visible && x11::HasInputFocus(other->sdl)) w->focus_return = hwnd;
  }
  if (visible && !w->visible && !w->popup && WindowManager()) {
    // Shown for what the user just did: the window manager lets it take the focus.
    x11::SetUserTime(w->sdl, user_time_);
  }
  if (visible && !w->visible) {
    // The window manager dropped the states when the window was hidden last.
    x11::SetWmState(w->sdl, x11::WmState::kAbove, WantsAbove(*w), WindowManager());
    x11::SetWmState(w->sdl, x11::WmState::kModal, w->modal, WindowManager());
  }
  // The window with the focus goes while another was made active (a dialog
  // closed, its owner active again): that one is to have the keyboard.
  HWND heir = nullptr;
  if (!visible && w->visible && !w->popup && x11::HasInputFocus(w->sdl))
    for (auto& [hwnd, other] : windows_)
      if (other.get() != w && other->activation_asked && other->visible && !other->hidden_as_minimized)
        heir = hwnd;
  // A window manager that hears of the window gone before it has taken the
  // focus on may give it to a window of its own choice: the heir is asked for
  // again then (see SDL_WINDOWEVENT_FOCUS_GAINED).
  if (heir && WindowManager()) refocus_after_hide_ = heir;
  visible ? SDL_ShowWindow(w->sdl) : SDL_HideWindow(w->sdl);
  // Without one, nobody else gives it the keyboard.
  if (const Window* h = heir && !WindowManager() ? Find(heir) : nullptr) SDL_SetWindowInputFocus(h->sdl);
  if (visible && !w->visible && WindowManager()) {
    // A window manager behind with its events may take the window in again
    // before it has finished dropping it, and with it the states set above:
    // now that the window is mapped, the states are asked for once more.
    RestateWmStates(*w);
    w->restate = true;
  }
  if (focus_before && focus_before != w->sdl && SDL_GetKeyboardFocus() == w->sdl)
    SDL_SetWindowInputFocus(focus_before);
  if (!visible && w->popup && w->visible && !WindowManager()) {
    const Window* back = Find(std::exchange(w->focus_return, nullptr));
    if (back && back->visible && !back->hidden_as_minimized) SDL_SetWindowInputFocus(back->sdl);
  }
  if (visible && !w->visible) w->raised = ++raise_serial_;
  w->visible = visible;
  if (visible) KeepBands();
  return true;
}

bool SdlBackend::Raise(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (w->MapPending()) {
    w->raise_on_map = true;
    return true;
  }
  if (WindowManager() && !w->popup) {
    // The window manager raises and focuses; it is asked with the time of the
    // user's input that led here, so that it does not take it for a program
    // stealing the focus.
    if (w->visible && !w->hidden_as_minimized) {
      SDL_Window* current = nullptr;
      for (auto& [hwnd, other] : windows_)
        if (other.get() != w && other->visible && x11::HasInputFocus(other->sdl)) current = other->sdl;
      x11::RequestActivation(w->sdl, user_time_, current);
      w->activation_asked = true;
    }
  } else {
    SDL_RaiseWindow(w->sdl);
    // Made active without the keyboard: it takes it once the window that has
    // it goes (see ShowNow).
    if (!w->popup) w->activation_asked = true;
  }
  w->raised = ++raise_serial_;
  KeepBands();
  return true;
}

bool SdlBackend::WindowManager() const { return desktop_.Live() && desktop_.ManagerRuns(); }

x11::DesktopState::WindowState SdlBackend::DesktopHolds(const Window& w) const {
  return desktop_.Of(x11::WindowId(w.sdl)).value_or(x11::DesktopState::WindowState{});
}

void SdlBackend::PassActivation(HWND from, HWND to) {
  Window* f = Find(from);
  Window* t = Find(to);
  if (!t || !t->visible || t->hidden_as_minimized) return;
  if (!WindowManager()) {
    SDL_RaiseWindow(t->sdl);
    SDL_SetWindowInputFocus(t->sdl);
    return;
  }
  // The manager's choice of `from` came after the user's last input: a
  // manager that refuses requests older than its last focus change would
  // refuse that input's time.
  SDL_Window* current = f ? f->sdl : nullptr;
  x11::RequestActivation(t->sdl, x11::ServerTime(current ? current : t->sdl), current);
  t->activation_asked = true;
}

void SdlBackend::KeepBands() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0 || WindowManager()) return;
  // 1: stay-on-top windows and what they own; 2: popups, above everything.
  auto band = [&](const Window& w) {
    if (w.popup) return 2;
    return WantsAbove(w) ? 1 : 0;
  };
  // Within a band a window stands above the windows it belongs with, as last
  // raised of them all: an owner raised takes what it owns along above it.
  struct Place {
    int band;
    uint64_t family_raised;
    int depth;
    uint64_t raised;
    auto operator<=>(const Place&) const = default;
  };
  auto place = [&](const Window& w, int b) {
    Place p{b, w.raised, 0, w.raised};
    for (const Window* o = w.owner ? Find(w.owner) : nullptr; o && p.depth < 8;
         o = o->owner ? Find(o->owner) : nullptr) {
      p.family_raised = std::max(p.family_raised, o->raised);
      ++p.depth;
    }
    return p;
  };
  std::vector<std::pair<Place, SDL_Window*>> above;
  for (auto& [hwnd, w] : windows_)
    if (w->visible && !w->hidden_as_minimized)
      if (const int b = band(*w); b > 0) above.push_back({place(*w, b), w->sdl});
  std::sort(above.begin(), above.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, sdl] : above) x11::RaiseWindow(sdl);
}

bool SdlBackend::Minimize(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (w->MapPending()) Map(*w);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0 && !WindowManager()) {
    // Only a window manager iconifies; without one the window is taken off
    // the screen until it is restored.
    SDL_HideWindow(w->sdl);
    w->hidden_as_minimized = true;
    return true;
  }
  // A window manager may minimise an owned window's whole family with it
  // (openbox does): the window goes alone, without its owner's name, which
  // it takes again once it is back (see SDL_WINDOWEVENT_SHOWN).
  if (w->owner && WindowManager()) {
    x11::SetTransientFor(w->sdl, nullptr);
    w->minimized_unowned = true;
  }
  SDL_MinimizeWindow(w->sdl);
  return true;
}

void SdlBackend::OwnAgain(Window& w) {
  if (!std::exchange(w.minimized_unowned, false)) return;
  if (const Window* owner = w.owner ? Find(w.owner) : nullptr) x11::SetTransientFor(w.sdl, owner->sdl);
}

bool SdlBackend::Maximize(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (WindowManager() && !w->maximize_asked) {
    // The manager will fill the work area with the window; the surface takes
    // that size now, so that what is drawn meanwhile shows whole.
    w->maximize_asked = true;
    w->restore_rect = w->rect;
    w->maximized_under = desktop_.ManagerGeneration();
    if (!DesktopHolds(*w).maximized) AwaitAnswer(*w, true);
    const RECT area = WorkAreaOf(window);
    if (area.right > area.left && area.bottom > area.top) {
      w->rect = FitWindowRect(area);
      w->backing.Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
      w->pending_all = true;
      ApplyShape(*w);
    }
  }
  SDL_MaximizeWindow(w->sdl);
  return true;
}

bool SdlBackend::DesktopHoldsMaximized(HWND window) {
  const Window* w = Find(window);
  if (!w || !WindowManager()) return false;
  return w->AwaitsAnswer() ? *w->awaited_maximized : DesktopHolds(*w).maximized;
}

bool SdlBackend::HandOverMaximized(HWND window, const RECT& restored) {
  Window* w = Find(window);
  if (!w || w->maximize_asked || !WindowManager()) return false;
  w->maximize_asked = true;
  w->restore_rect = FitWindowRect(restored);
  w->maximized_under = desktop_.ManagerGeneration();
  AwaitAnswer(*w, true);
  w->hand_over = Window::HandOver::kAsked;
  // A manager restores a window to its place from before the maximise:
  // the window is put at its restored place first. The manager handles both
  // requests in turn, and the surface keeps the maximised size meanwhile.
  const SDL_Rect r = ToSdl(w->restore_rect);
  SDL_SetWindowPosition(w->sdl, r.x, r.y);
  SDL_SetWindowSize(w->sdl, r.w, r.h);
  x11::AskMaximized(w->sdl, true);
  return true;
}

bool SdlBackend::Restore(HWND window) {
  Window* w = Find(window);
  if (!w) return false;
  if (w->hidden_as_minimized) {
    w->hidden_as_minimized = false;
    SDL_ShowWindow(w->sdl);
    return true;
  }
  // The manager puts the window back where it was before it was maximised,
  // as far as it knows: a manager that came since knows only the maximised
  // size, and the screen may have shrunk since.
  bool place_again = false;
  const bool desktop_maximized = WindowManager() && DesktopHoldsMaximized(window);
  if (desktop_maximized) AwaitAnswer(*w, false);
  if (WindowManager() && w->maximize_asked) {
    w->maximize_asked = false;
    const RECT fitted = FitIntoArea(w->restore_rect, WorkAreaOf(window));
    const RECT& was = w->restore_rect;
    place_again = w->maximized_under != desktop_.ManagerGeneration() || fitted.left != was.left ||
                  fitted.top != was.top || fitted.right != was.right || fitted.bottom != was.bottom;
    w->restore_rect = fitted;
    w->rect = w->restore_rect;
    w->backing.Resize(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
    w->pending_all = true;
    ApplyShape(*w);
  }
  // SDL asks only when it has the window maximised or minimised, and it
  // drops its maximised mark when the window comes back from a minimise
  // while the manager still holds it maximised (openbox): the manager is
  // asked here then, or the window would stay maximised under the program's
  // restored picture.
  const bool sdl_asks = SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED);
  SDL_RestoreWindow(w->sdl);
  if (!sdl_asks && desktop_maximized) x11::AskMaximized(w->sdl, false);
  // The manager handles this after the restore.
  if (place_again) x11::MoveResize(w->sdl, w->restore_rect);
  return true;
}

bool SdlBackend::SetTitle(HWND window, const std::string& title) {
  Window* w = Find(window);
  if (!w) return false;
  SDL_SetWindowTitle(w->sdl, title.c_str());
  x11::SetTitle(w->sdl, title);
  return true;
}

bool SdlBackend::StaysOnTop(const Window& w) const {
  const Window* at = &w;
  for (int depth = 0; at && depth < 8; ++depth, at = at->owner ? Find(at->owner) : nullptr)
    if (at->topmost) return true;
  return false;
}

bool SdlBackend::WantsAbove(const Window& w) const {
  if (StaysOnTop(w)) return true;
  // A window that belongs with another goes above the stay-on-top windows
  // that belong with that one too, and a modal one above all of the
  // program's: in the layer below theirs it would hold the keys unseen.
  if (!w.owner) return false;
  return std::any_of(windows_.begin(), windows_.end(), [&](const auto& entry) {
    const Window& other = *entry.second;
    return &other != &w && other.visible && !other.hidden_as_minimized && !other.popup &&
           (w.modal || other.owner == w.owner) && StaysOnTop(other);
  });
}

void SdlBackend::RestateWmStates(Window& w) {
  if (WantsAbove(w)) x11::SetWmState(w.sdl, x11::WmState::kAbove, true, WindowManager());
  if (w.modal) x11::SetWmState(w.sdl, x11::WmState::kModal, true, WindowManager());
}

void SdlBackend::ApplyAbove(Window& w) {
  const bool above = WantsAbove(w);
  const bool now = (SDL_GetWindowFlags(w.sdl) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
  if (above != now) SDL_SetWindowAlwaysOnTop(w.sdl, above ? SDL_TRUE : SDL_FALSE);
}

bool SdlBackend::SetOwner(HWND window, HWND owner, bool modal) {
  Window* w = Find(window);
  if (!w) return false;
  const Window* o = owner != window ? Find(owner) : nullptr;
  w->owner = o ? owner : nullptr;
  w->modal = modal && o;
  if (!w->minimized_unowned) x11::SetTransientFor(w->sdl, o ? o->sdl : nullptr);
  // A window that belongs with a stay-on-top window stays on top with it, as
  // a window manager keeps transients in their own layer only. SDL rewrites
  // the whole state of a hidden window for that, so the modal state follows.
  ApplyAbove(*w);
  x11::SetWmState(w->sdl, x11::WmState::kModal, w->modal, WindowManager());
  return true;
}

bool SdlBackend::SetTopmost(HWND window, bool topmost) {
  Window* w = Find(window);
  if (!w) return false;
  w->topmost = topmost;
  ApplyAbove(*w);
  return true;
}

bool SdlBackend::ApplyShape(Window& w) {
  // The shape goes on the X window as it is, which keeps its place, its
  // picture, its states and everything the desktop knows of it.
  const bool ok = x11::SetShape(w.sdl, w.shape ? &*w.shape : nullptr);
  w.shaped = ok && w.shape;
  return ok;
}

bool SdlBackend::SetWindowShape(HWND window, const std::optional<std::vector<RECT>>& shape) {
  Window* w = Find(window);
  if (!w) return false;
  // One rectangle over the whole window is no shape: the window stays a
  // plain rectangle, whatever size it takes later.
  const int width = w->rect.right - w->rect.left;
  const int height = w->rect.bottom - w->rect.top;
  const bool whole = shape && shape->size() == 1 && shape->front().left <= 0 && shape->front().top <= 0 &&
                     shape->front().right >= width && shape->front().bottom >= height;
  w->shape = whole ? std::nullopt : shape;
  if (!w->shape && !w->shaped) return true;
  return ApplyShape(*w);
}

bool SdlBackend::IsShaped(HWND window) const {
  const Window* w = Find(window);
  bool shaped = false;
  RECT extents{};
  return w && w->shaped && x11::ShapeExtents(w->sdl, &shaped, &extents) && shaped;
}

}  // namespace plat::backend
