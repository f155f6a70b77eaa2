#include "desktop/driver/MapWatch.h"

#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

namespace desktop {

namespace {

// A window's place on the screen now, or an empty one once it is gone.
Rect PlaceOf(Display* display, Window frame) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, frame, &a) || a.map_state != IsViewable) return {};
  return {a.x, a.y, a.width, a.height};
}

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

void MapWatch::Listen() {
  std::vector<Map> waiting;  // mapped, their pictures yet to be followed
  const auto take_events = [&] {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      // Every map, a window manager's frames and menus too: a frame may be
      // override-redirect itself. A menu's picture is followed only until it goes.
      if (event.type != MapNotify) continue;
      const Map map{event.xmap.window, Shown{Clock::now(), {}, 0, false}};
      waiting.push_back(map);
      std::lock_guard lock(mutex_);
      maps_.push_back(map);
    }
  };
  while (!stop_) {
    take_events();
    if (waiting.empty()) {
      pollfd p{ConnectionNumber(display_), POLLIN, 0};
      poll(&p, 1, 50);
      continue;
    }
    Map map = waiting.front();
    waiting.erase(waiting.begin());
    // Its picture, read back-to-back until kFollow has passed, with the maps
    // that come meanwhile stamped as they come.
    std::vector<uint32_t> last;
    Rect last_place;
    map.shown.settled = map.shown.mapped;
    while (Clock::now() - map.shown.mapped < kFollow && !stop_) {
      const Rect place = PlaceOf(display_, map.frame);
      if (place.Empty()) break;
      std::vector<uint32_t> now = Pixels(display_, place);
      const auto at = Clock::now();
      int changed = 0;
      if (place.width != last_place.width || place.height != last_place.height) {
        changed = last.empty() ? 0 : static_cast<int>(now.size());
      } else {
        for (size_t i = 0; i < now.size(); ++i) changed += (now[i] & 0xFFFFFFu) != (last[i] & 0xFFFFFFu);
      }
      // A change of at least 1 % of its area: a live readout ticking over does not count.
      if (changed > 0 && changed * 100 >= static_cast<int>(now.size())) {
        map.shown.settled = at;
        map.shown.last_change_pixels = changed;
      }
      last = std::move(now);
      last_place = place;
      take_events();
    }
    map.shown.followed = true;
    std::lock_guard lock(mutex_);
    for (Map& m : maps_)
      if (m.frame == map.frame && m.shown.mapped == map.shown.mapped) m = map;
  }
}

std::optional<MapWatch::Shown> MapWatch::MappedAfter(Window client, Clock::time_point since) {
  // The root's child that holds the window now: a window manager's frame,
  // into which it may have moved only after it was listed.
  Window frame = client;
  for (int depth = 0; depth < 8; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, frame, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    if (!parent || parent == root) break;
    frame = parent;
  }
  std::lock_guard lock(mutex_);
  for (const Map& m : maps_)
    if (m.frame == frame && m.shown.mapped >= since) return m.shown;
  return std::nullopt;
}

std::optional<MapWatch::Shown> MapWatch::WaitFollowed(Window client, Clock::time_point since,
                                                      std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (true) {
    const auto shown = MappedAfter(client, since);
    if ((shown && shown->followed) || Clock::now() >= end) return shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace desktop
