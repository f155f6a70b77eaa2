#pragma once
// The SDL backend's record of one top-level window, shared by the sources
// that make, place, present and read its windows.
#include <SDL.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/backend/SdlBackend.h"
#include "platform/backend/X11Desktop.h"
#include "platform/backend/X11Present.h"

namespace plat::backend {

struct SdlBackend::Window {
  explicit Window(const RECT& r) : rect(r), backing(r.right - r.left, r.bottom - r.top) {}
  ~Window() {
    if (sdl) x11::DestroyWindow(sdl, colormap);
  }
  RECT rect;
  BackingSurface backing;
  // The shape the layer gave, in window coordinates; none: a plain
  // rectangle, as is one that covered the whole window when it was given.
  std::optional<std::vector<RECT>> shape;
  bool shaped = false;  // the X window has a shape of its own now
  SDL_Window* sdl = nullptr;
  unsigned long colormap = 0;  // the X colormap SDL made for it, freed with it
  // Surface rectangles changed since the window was last presented, held
  // until its next frame is due; `pending_all` asks for the whole surface.
  std::vector<RECT> pending;
  bool pending_all = true;
  // Moves of what the screen shows, in order, done before `pending` is put.
  std::vector<x11::ShmPresenter::Move> moves;
  Clock::time_point next_frame{};    // the earliest the window is presented again
  bool hidden_as_minimized = false;  // minimised without a window manager
  bool minimized_unowned = false;    // minimised under a window manager without its owner's name
  bool visible = false;
  bool topmost = false;
  bool popup = false;
  HWND focus_return = nullptr;  // a popup: the window that had the keyboard when it showed
  HWND owner = nullptr;
  bool modal = false;
  uint64_t raised = 0;   // when it last went to the top
  bool restate = false;  // shown under a window manager: states asked again once it draws
  // A window shown is kept off the screen until it has painted whole or
  // kMapWait has passed (map_by), counted from when its thread next serves
  // its messages.
  enum class MapWait {
    kNone,          // not waiting: on the screen or hidden, as `visible` says
    kForItsThread,  // shown; its time starts when its thread next serves its messages
    kForPicture,    // shown; on the screen at its first whole picture, or at map_by
  };
  MapWait map_wait = MapWait::kNone;
  Clock::time_point map_by{};
  bool MapPending() const { return map_wait != MapWait::kNone; }
  bool raise_on_map = false;      // raised while it waited
  bool activation_asked = false;  // made active (the manager asked), and without the keyboard yet
  // Maximised at the layer's request: the rectangle the manager gives back on restore.
  bool maximize_asked = false;
  RECT restore_rect;
  unsigned maximized_under = 0;  // the manager then (DesktopState::ManagerGeneration)
  // A maximise or restore asked of the manager (or a maximise handed to a
  // manager that came since) that its state of the window does not show yet:
  // until it does, or until answer_by as a last resort, the window counts as
  // asked, and the place and size the manager gives it meanwhile are held,
  // to be news once the state says why (a manager may size the window before
  // it names the state).
  std::optional<bool> awaited_maximized;
  Clock::time_point answer_by{};
  std::optional<POINT> held_place;
  std::optional<SIZE> held_size;
  bool AwaitsAnswer() const { return awaited_maximized && Clock::now() < answer_by; }
  // A maximise handed over goes with the restored place and size
  // (restore_rect), which the manager handles first. Once X has given the
  // window that size and then another, the manager has acted on the
  // maximise: its next change of the state answers it, whatever the state
  // is by the time it is read (a late reader may find the manager restored
  // the window again already).
  enum class HandOver {
    kNone,     // no hand-over awaits its answer
    kAsked,    // the restored size asked with the maximise
    kPlaced,   // X gave the window the restored size
    kResized,  // ... and another size since
  };
  HandOver hand_over = HandOver::kNone;
  // Mapped while the manager was yet to give it the maximised size its
  // picture has: nothing shows until the window has that size or until
  // size_by, as a picture cut to the smaller window looks broken.
  bool awaits_size = false;
  Clock::time_point size_by{};
  // Presents without a round trip where X shares memory; SDL's surface otherwise.
  std::unique_ptr<x11::ShmPresenter> presenter;
  bool shm_refused = false;
};

inline SDL_Rect ToSdl(const RECT& r) { return SDL_Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace plat::backend
