#include "desktop/driver/MapWatch.h"

#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/shmproto.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

namespace desktop {

namespace {

// The screen's pixels in `r`, clipped to the screen, as rows of 32-bit
// words; `asked` says whether the server was asked for them.
std::vector<uint32_t> Pixels(Display* display, Rect r, bool* asked) {
  *asked = false;
  const int screen_w = DisplayWidth(display, DefaultScreen(display));
  const int screen_h = DisplayHeight(display, DefaultScreen(display));
  const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
  const int width = std::min(r.Right(), screen_w) - x0, height = std::min(r.Bottom(), screen_h) - y0;
  std::vector<uint32_t> pixels;
  if (width <= 0 || height <= 0) return pixels;
  *asked = true;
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
  record_ = XOpenDisplay(display_name.c_str());
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
  listening_ = StartRecord();
  if (listening_) thread_ = std::thread([this] { Listen(); });
}

MapWatch::~MapWatch() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (own_window_) XDestroyWindow(display_, own_window_);
  if (record_context_) {
    XRecordDisableContext(display_, record_context_);
    XRecordFreeContext(display_, record_context_);
    XSync(display_, False);
  }
  if (record_) XCloseDisplay(record_);
  if (display_) XCloseDisplay(display_);
}

bool MapWatch::StartRecord() {
  int major = 0, minor = 0;
  if (!record_ || !XRecordQueryVersion(display_, &major, &minor)) return false;
  int shm = 0, first_event = 0, first_error = 0;
  const bool has_shm = XQueryExtension(display_, "MIT-SHM", &shm, &first_event, &first_error);
  // Every core request that draws into a drawable (and the reading of one),
  // the shared-memory put, and the maps.
  XRecordRange* ranges[2] = {XRecordAllocRange(), has_shm ? XRecordAllocRange() : nullptr};
  if (!ranges[0] || (has_shm && !ranges[1])) return false;
  ranges[0]->core_requests.first = X_ClearArea;
  ranges[0]->core_requests.last = X_ImageText16;
  ranges[0]->delivered_events.first = MapNotify;
  ranges[0]->delivered_events.last = MapNotify;
  if (has_shm) {
    ranges[1]->ext_requests.ext_major.first = ranges[1]->ext_requests.ext_major.last =
        static_cast<unsigned char>(shm);
    ranges[1]->ext_requests.ext_minor.first = ranges[1]->ext_requests.ext_minor.last = X_ShmPutImage;
  }
  XRecordClientSpec clients = XRecordAllClients;
  record_context_ = XRecordCreateContext(display_, 0, &clients, 1, ranges, has_shm ? 2 : 1);
  for (XRecordRange* r : ranges) XFree(r);
  if (!record_context_) return false;
  XSync(display_, False);
  if (!XRecordEnableContextAsync(record_, record_context_, &MapWatch::Recorded,
                                 reinterpret_cast<char*>(this)))
    return false;
  // The record names clients by their resource base: the watch's is learnt
  // from a drawing request into a window of its own.
  own_window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XClearArea(display_, own_window_, 0, 0, 1, 1, False);
  XFlush(display_);
  return true;
}

void MapWatch::Recorded(char* closure, XRecordInterceptData* data) {
  reinterpret_cast<MapWatch*>(closure)->Take(*data);
  XRecordFreeData(data);
}

void MapWatch::Take(const XRecordInterceptData& data) {
  if (data.category != XRecordFromClient && data.category != XRecordFromServer) return;
  if (data.data_len * 4 < 12) return;
  ++recorded_;
  const auto word = [&](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, data.data + at, 4);
    return static_cast<Window>(value);
  };
  if (data.category == XRecordFromServer) {
    // A map of one of the root's children, as delivered to some client.
    if ((data.data[0] & 0x7F) == MapNotify && word(4) == DefaultRootWindow(display_))
      mapped_at_[word(8)] = recorded_;
    return;
  }
  const unsigned char request = data.data[0];
  if (request == X_ClearArea && word(4) == own_window_) own_base_ = data.id_base;
  if (request == X_GetImage && own_window_ && data.id_base == own_base_) {
    // The watch's own reading: the oldest one not yet recorded.
    for (Reading& r : readings_) {
      if (r.recorded) continue;
      r.recorded = true;
      if (!r.first) break;
      std::vector<Window> windows{r.frame};
      {
        std::lock_guard lock(mutex_);
        for (const auto& [window, frame] : frames_)
          if (frame == r.frame) windows.push_back(window);
      }
      // A window manager's frame is its own to draw: the program's window in it is judged.
      if (windows.size() > 1) windows.erase(windows.begin());
      const auto map = mapped_at_.find(r.frame);
      r.at_map = map != mapped_at_.end() && std::none_of(windows.begin(), windows.end(), [&](Window w) {
                   const auto drawn = drawn_at_.find(w);
                   return drawn != drawn_at_.end() && drawn->second > map->second;
                 });
      break;
    }
    return;
  }
  // Into the destination: a copy's is its second drawable.
  drawn_at_[word(request == X_CopyArea || request == X_CopyPlane ? 8 : 4)] = recorded_;
}

bool MapWatch::ReadAtMap() {
  // The server sends the record along with the reading's answer; a last
  // resort bounds the wait.
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (!stop_) {
    XRecordProcessReplies(record_);
    while (!readings_.empty() && readings_.front().recorded) {
      const Reading r = readings_.front();
      readings_.pop_front();
      if (readings_.empty()) return r.at_map;
    }
    if (Clock::now() >= end) break;
    pollfd p{ConnectionNumber(record_), POLLIN, 0};
    poll(&p, 1, 10);
  }
  // Which reading a later record names is unknown now: none is judged.
  readings_.clear();
  record_lost_ = true;
  return false;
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
  const bool first = f.first.empty();
  readings_.push_back(Reading{f.map.frame, first});
  bool asked = false;
  std::vector<uint32_t> now = Pixels(display_, place, &asked);
  const auto at = Clock::now();
  if (!asked) readings_.pop_back();
  const bool at_map = asked && first && !record_lost_ && ReadAtMap();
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
    shown.at_map = at_map;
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
    XRecordProcessReplies(record_);
    while (!readings_.empty() && readings_.front().recorded) readings_.pop_front();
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
      pollfd p[2] = {{ConnectionNumber(display_), POLLIN, 0}, {ConnectionNumber(record_), POLLIN, 0}};
      poll(p, 2, 50);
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
