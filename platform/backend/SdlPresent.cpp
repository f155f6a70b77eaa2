// The SDL backend's presenting: the changed parts of a window's backing
// surface go to the screen at most once a display frame, through X's shared
// memory where it has it and SDL's window surface otherwise.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/backend/SdlBackend.h"
#include "platform/backend/SdlBackendWindow.h"
#include "platform/backend/X11Present.h"
#include "platform/kernel/RunCounters.h"

namespace plat::backend {

namespace {

// A window is presented at most once a display frame (60 a second).
constexpr LayerClock::duration kFrame = std::chrono::microseconds(16667);
// More changed rectangles than this in one frame go as their bounding box.
constexpr size_t kMaxPendingRects = 24;

}  // namespace

Surface* SdlBackend::WindowSurface(HWND window) {
  Window* w = Find(window);
  return w ? w->backing.surface() : nullptr;
}

std::vector<RECT> SdlBackend::DueRects(const Window& w, int width, int height) {
  std::vector<RECT> rects;
  if (w.pending_all) {
    rects.push_back(RECT{0, 0, width, height});
  } else {
    rects.reserve(w.pending.size());
    for (const RECT& r : w.pending)
      if (const RECT c = ClipRect(r, width, height); !IsEmpty(c)) rects.push_back(c);
  }
  return rects;
}

x11::ShmPresenter* SdlBackend::Presenter(Window& w) {
  if (w.shm_refused) return nullptr;
  if (!w.presenter || w.presenter->Target() != w.sdl) {
    w.presenter = x11::ShmPresenter::Open(w.sdl);
    w.shm_refused = !w.presenter;
  }
  return w.presenter.get();
}

bool SdlBackend::FlushShared(Window& w) {
  if (!Presenter(w)) return false;
  int width = 0;
  int height = 0;
  SDL_GetWindowSize(w.sdl, &width, &height);
  const Surface& s = w.backing.view();
  const std::vector<RECT> rects = DueRects(w, std::min(width, s.width), std::min(height, s.height));
  const bool nothing = (rects.empty() || IsEmpty(rects.front())) && w.moves.empty();
  const auto result =
      nothing ? x11::ShmPresenter::Result::kDone : w.presenter->Put(s, w.moves, rects, width, height);
  if (result == x11::ShmPresenter::Result::kFailed) {
    w.presenter.reset();
    w.shm_refused = true;
    return false;
  }
  // Busy: the changes wait for the next frame.
  if (result == x11::ShmPresenter::Result::kDone) {
    if (!nothing) counters::CountPresent();
    w.pending.clear();
    w.pending_all = false;
    w.moves.clear();
  }
  return true;
}

bool SdlBackend::Flush(Window& w) {
  if (w.awaits_size) {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(w.sdl, &width, &height);
    const Surface& s = w.backing.view();
    if ((width != s.width || height != s.height) && Clock::now() < w.size_by) return true;
    w.awaits_size = false;
  }
  if (FlushShared(w)) return true;
  // SDL's surface cannot move what it shows: the moved areas are put.
  for (const auto& m : w.moves) w.pending.push_back(m.dest);
  w.moves.clear();
  SDL_Surface* screen = SDL_GetWindowSurface(w.sdl);
  if (!screen) {
    error_ = std::string("a window could not be drawn to: ") + SDL_GetError();
    return false;
  }
  const Surface& s = w.backing.view();
  const std::vector<RECT> rects = DueRects(w, std::min(screen->w, s.width), std::min(screen->h, s.height));
  w.pending.clear();
  w.pending_all = false;
  if (rects.empty()) return true;
  // The surface's pixels are 0x00RRGGBB rows; X's are the same on a 24- or
  // 32-bit screen, and are converted otherwise.
  const bool same =
      screen->format->format == SDL_PIXELFORMAT_RGB888 || screen->format->format == SDL_PIXELFORMAT_ARGB8888;
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) return false;
  std::vector<SDL_Rect> areas;
  areas.reserve(rects.size());
  for (const RECT& c : rects) {
    const uint8_t* from = s.bits + static_cast<ptrdiff_t>(c.top) * s.stride + c.left * 4;
    auto* to = static_cast<uint8_t*>(screen->pixels) + static_cast<ptrdiff_t>(c.top) * screen->pitch +
               c.left * screen->format->BytesPerPixel;
    const int w_px = c.right - c.left;
    if (same) {
      for (int y = c.top; y < c.bottom; ++y, from += s.stride, to += screen->pitch)
        std::memcpy(to, from, static_cast<size_t>(w_px) * 4);
    } else {
      SDL_ConvertPixels(w_px, c.bottom - c.top, SDL_PIXELFORMAT_RGB888, from, s.stride,
                        screen->format->format, to, screen->pitch);
    }
    areas.push_back(ToSdl(c));
  }
  if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
  counters::CountPresent();
  return SDL_UpdateWindowSurfaceRects(w.sdl, areas.data(), static_cast<int>(areas.size())) == 0;
}

void SdlBackend::FlushDue(Clock::time_point now) {
  for (auto& [hwnd, w] : windows_) {
    if (w->MapPending()) {
      if (w->map_wait == Window::MapWait::kForPicture && now >= w->map_by) Map(*w);
      continue;
    }
    if (!w->pending_all && w->pending.empty()) continue;
    if (now < w->next_frame) continue;
    w->next_frame = now + kFrame;
    Flush(*w);
  }
}

int SdlBackend::MillisecondsToNextFrame(Clock::time_point now) const {
  int wait = -1;
  for (const auto& [hwnd, w] : windows_) {
    if (w->map_wait == Window::MapWait::kForItsThread) continue;
    if (!w->MapPending() && !w->pending_all && w->pending.empty()) continue;
    // A window awaiting its size hears of it as an event.
    const Clock::time_point due = w->MapPending()  ? w->map_by
                                  : w->awaits_size ? std::max(w->next_frame, w->size_by)
                                                   : w->next_frame;
    wait = WaitUntil(wait, due, now);
  }
  return wait;
}

int SdlBackend::WaitUntil(int wait, Clock::time_point due, Clock::time_point now) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
  const int ms = static_cast<int>(std::clamp<long long>(left + 1, 0, 1000));
  return wait < 0 ? ms : std::min(wait, ms);
}

int SdlBackend::MillisecondsToNextPresent() const { return MillisecondsToNextFrame(Clock::now()); }

bool SdlBackend::Present(HWND window, const std::vector<RECT>& dirty) {
  Window* w = Find(window);
  if (!w) return false;
  if (!w->pending_all) {
    const int width = w->backing.width();
    const int height = w->backing.height();
    for (const RECT& r : dirty) {
      const RECT c = ClipRect(r, width, height);
      if (IsEmpty(c)) continue;
      // A change inside one already waiting adds nothing.
      const bool inside = std::any_of(w->pending.begin(), w->pending.end(), [&c](const RECT& p) {
        return c.left >= p.left && c.top >= p.top && c.right <= p.right && c.bottom <= p.bottom;
      });
      if (!inside) w->pending.push_back(c);
    }
    if (dirty.empty()) w->pending_all = true;
    if (w->pending.size() > kMaxPendingRects) {
      RECT box = w->pending.front();
      for (const RECT& r : w->pending)
        box = RECT{std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
                   std::max(box.bottom, r.bottom)};
      w->pending.assign(1, box);
    }
  }
  // The first change after a quiet spell shows at once; later ones in the
  // same frame wait for it and go together.
  if (present_holds_ == 0) FlushDue(Clock::now());
  return true;
}

void SdlBackend::HoldPresents(bool hold) {
  if (hold)
    ++present_holds_;
  else if (present_holds_ > 0 && --present_holds_ == 0)
    FlushDue(Clock::now());
}

bool SdlBackend::PresentMove(HWND window, const RECT& dest, int dx, int dy) {
  Window* w = Find(window);
  if (!w) return false;
  const RECT d = ClipRect(dest, w->backing.width(), w->backing.height());
  if (IsEmpty(d)) return true;
  if (!w->pending_all) {
    if (w->shm_refused || w->moves.size() >= kMaxPendingRects) return Present(window, {d});
    // What waits to be put inside the source moves along on the screen with
    // the rest: its place there is put again after the move.
    const RECT source{d.left - dx, d.top - dy, d.right - dx, d.bottom - dy};
    const size_t count = w->pending.size();
    for (size_t i = 0; i < count; ++i) {
      const RECT p = w->pending[i];
      const RECT in{std::max(p.left, source.left), std::max(p.top, source.top),
                    std::min(p.right, source.right), std::min(p.bottom, source.bottom)};
      if (IsEmpty(in)) continue;
      const RECT there{std::max(in.left + dx, d.left), std::max(in.top + dy, d.top),
                       std::min(in.right + dx, d.right), std::min(in.bottom + dy, d.bottom)};
      if (!IsEmpty(there)) w->pending.push_back(there);
    }
    w->moves.push_back(x11::ShmPresenter::Move{d, dx, dy});
  }
  if (present_holds_ == 0) FlushDue(Clock::now());
  return true;
}

std::optional<uint32_t> SdlBackend::ReadBackPixel(HWND window, int x, int y) {
  Window* w = Find(window);
  if (!w) return std::nullopt;
  if (w->pending_all || !w->pending.empty()) Flush(*w);
  // What went through shared memory is in the presenter's image.
  if (w->presenter) {
    if (x >= w->backing.width() || y >= w->backing.height()) return std::nullopt;
    return w->presenter->Pixel(x, y);
  }
  SDL_Surface* screen = SDL_GetWindowSurface(w->sdl);
  if (!screen || x < 0 || y < 0 || x >= std::min(screen->w, w->backing.width()) ||
      y >= std::min(screen->h, w->backing.height()))
    return std::nullopt;
  uint32_t pixel = 0;
  const auto* at = static_cast<const uint8_t*>(screen->pixels) + static_cast<ptrdiff_t>(y) * screen->pitch +
                   x * screen->format->BytesPerPixel;
  if (SDL_ConvertPixels(1, 1, screen->format->format, at, screen->pitch, SDL_PIXELFORMAT_RGB888, &pixel, 4) !=
      0)
    return std::nullopt;
  return pixel & 0x00FFFFFFu;
}

}  // namespace plat::backend
