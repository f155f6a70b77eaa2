#include "desktop/driver/MapWatch.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

namespace desktop {

namespace {

// The screen's pixels in `r`, clipped to the screen, as rows of 32-bit words.
std::vector<uint32_t> Pixels(Display* display, Rect r) {
  const int screen_w = DisplayWidth(display, DefaultScreen(display));
  const int screen_h = DisplayHeight(display, DefaultScreen(display));
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int width = std::min(r.Right(), screen_w) - x0, height = std::min(r.Bottom(), screen_h) - y0;
  std::vector<uint32_t> pixels;
  if (width <= 0 || height <= 0) return pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x0, y0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (image->bits_per_pixel == 32) {
    for (int y = 0; y < height; ++y)
      std::memcpy(&pixels[static_cast<size_t>(y) * static_cast<size_t>(width)],
                  image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line,
                  static_cast<size_t>(width) * 4);
  } else {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            static_cast<uint32_t>(XGetPixel(image, x, y));
  }
  XDestroyImage(image);
  return pixels;
}

// Pixels that differ between two readings; all of them when the window's size changed.
int Differing(const std::vector<uint32_t>& a, const Rect& a_place, const std::vector<uint32_t>& b,
              const Rect& b_place) {
  if (a_place.width != b_place.width || a_place.height != b_place.height || a.size() != b.size())
    return static_cast<int>(b.size());
  int changed = 0;
  for (size_t i = 0; i < a.size(); ++i) changed += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
  return changed;
}

}  // namespace

MapWatch::MapWatch(const std::string& display_name) {
  display_ = XOpenDisplay(display_name.c_str());
  if (!display_) return;
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
  listening_ = true;
  thread_ = std::thread([this] { Listen(); });
}

MapWatch::~MapWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (display_) XCloseDisplay(display_);
}

void MapWatch::TakeEvents(std::deque<Following>& following) {
  const Window root = DefaultRootWindow(display_);
  const auto gone = [&](Window frame) {
    for (Following& f : following)
      if (f.map.frame == frame) f.gone = true;
  };
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    const auto at = Clock::now();
    switch (event.type) {
      case CreateNotify: {
        const XCreateWindowEvent& e = event.xcreatewindow;
        if (e.parent == root) places_[e.window] = Rect{e.x, e.y, e.width, e.height};
        break;
      }
      case ConfigureNotify: {
        const XConfigureEvent& e = event.xconfigure;
        if (e.event == root) places_[e.window] = Rect{e.x, e.y, e.width, e.height};
        break;
      }
      case ReparentNotify:
        // Into a window manager's frame, or back to the root at a place whose
        // size it does not say.
        if (event.xreparent.event == root) {
          const Window window = event.xreparent.window;
          places_.erase(window);
          if (event.xreparent.parent != root) gone(window);
          const Window frame = event.xreparent.parent == root ? 0 : RootChildHolding(event.xreparent.parent);
          std::lock_guard lock(mutex_);
          if (frame)
            frames_[window] = frame;
          else
            frames_.erase(window);
        }
        break;
      case DestroyNotify:
        if (event.xdestroywindow.event == root) {
          places_.erase(event.xdestroywindow.window);
          gone(event.xdestroywindow.window);
        }
        break;
      case UnmapNotify:
        if (event.xunmap.event == root) gone(event.xunmap.window);
        break;
      case MapNotify:
        // Every map, a window manager's frames and menus too: a frame may be
        // override-redirect itself. A menu's picture is followed until it goes.
        if (event.xmap.event == root) {
          Following f;
          f.map = Map{event.xmap.window, Shown{}};
          f.map.shown.mapped = at;
          following.push_back(f);
          std::lock_guard lock(mutex_);
          maps_.push_back(f.map);
        }
        break;
      default:
        break;
    }
  }
}

Window MapWatch::RootChildHolding(Window window) {
  for (int depth = 0; depth < 8; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, window, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (!parent || parent == root) break;
    window = parent;
  }
  return window;
}

Rect MapWatch::PlaceOf(Window frame) {
  if (const auto it = places_.find(frame); it != places_.end()) return it->second;
  // Made before the watch began (or back from a frame): asked once.
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display_, frame, &a)) return {};
  return places_[frame] = Rect{a.x, a.y, a.width, a.height};
}

void MapWatch::Follow(Following& f, std::deque<Following>& following) {
  ++f.tries;
  const Rect place = PlaceOf(f.map.frame);
  if (place.Empty()) {
    f.gone = true;
    return;
  }
  std::vector<uint32_t> now = Pixels(display_, place);
  const auto at = Clock::now();
  // Events that came before the reading are queued by now: a window unmapped
  // or moved meanwhile was not what it read.
  TakeEvents(following);
  if (f.gone || now.empty()) return;
  if (const Rect moved = PlaceOf(f.map.frame);
      moved.x != place.x || moved.y != place.y || moved.width != place.width || moved.height != place.height)
    return;
  Shown& shown = f.map.shown;
  if (f.first.empty()) {
    shown.first_read = shown.settled = at;
    shown.area = static_cast<int>(now.size());
    f.first = now;
    f.first_place = place;
  } else {
    shown.largest_change = std::max(shown.largest_change, Differing(f.first, f.first_place, now, place));
    // A change of at least 1 % of its area: a live readout ticking over does not count.
    const int changed = Differing(f.last, f.last_place, now, place);
    if (changed > 0 && changed * 100 >= static_cast<int>(now.size())) shown.settled = at;
  }
  f.last = std::move(now);
  f.last_place = place;
}

void MapWatch::Listen() {
  std::deque<Following> following;
  size_t turn = 0;
  while (!stop_) {
    TakeEvents(following);
    for (auto it = following.begin(); it != following.end();) {
      if (!it->gone && Clock::now() - it->map.shown.mapped < kFollow) {
        ++it;
        continue;
      }
      it->map.shown.followed = true;
      {
        std::lock_guard lock(mutex_);
        for (Map& m : maps_)
          if (m.frame == it->map.frame && m.shown.mapped == it->map.shown.mapped) m = it->map;
      }
      it = following.erase(it);
    }
    if (following.empty()) {
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, 50);
      continue;
    }
    // A map not yet read goes first: its first reading is what its frame is
    // measured against. The rest take turns.
    auto next = std::find_if(following.begin(), following.end(),
                             [](const Following& f) { return f.first.empty() && f.tries < 3; });
    Following& f = next != following.end() ? *next : following[turn++ % following.size()];
    Follow(f, following);
  }
}

std::optional<MapWatch::Shown> MapWatch::MappedAfter(Window window, Clock::time_point since) {
  std::lock_guard lock(mutex_);
  const auto held = frames_.find(window);
  const Window frame = held != frames_.end() ? held->second : window;
  for (const Map& m : maps_)
    if (m.frame == frame && m.shown.mapped >= since) return m.shown;
  return std::nullopt;
}

std::optional<MapWatch::Shown> MapWatch::WaitFollowed(Window window, Clock::time_point since,
                                                      std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (true) {
    const auto shown = MappedAfter(window, since);
    if ((shown && shown->followed) || Clock::now() >= end) return shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace desktop
