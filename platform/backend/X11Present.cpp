#include "platform/backend/X11Present.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

namespace plat::backend::x11 {

namespace {

// The presenters' connection, opened once beside SDL's, on the main thread.
struct Connection {
  Display* display = nullptr;
  int completion = -1;  // the completion event's type
};

// Opened by the first presenter, with SDL's display beside it.
Connection& PresentConnection(Display* beside = nullptr) {
  static Connection c = [beside] {
    Connection out;
    Display* d = beside ? XOpenDisplay(DisplayString(beside)) : nullptr;
    if (!d) return out;
    int major = 0, minor = 0;
    Bool pixmaps = False;
    if (!XShmQueryExtension(d) || !XShmQueryVersion(d, &major, &minor, &pixmaps)) {
      XCloseDisplay(d);
      return out;
    }
    out.display = d;
    out.completion = XShmGetEventBase(d) + ShmCompletion;
    return out;
  }();
  return c;
}

// The presenters open now, which the connection's events are handed to.
std::vector<ShmPresenter*> open_presenters;

// Set while an attach is tried: its error says the server cannot share
// memory with us (another machine), not a fault to report.
bool attach_failed = false;
int NoteAttachError(Display*, XErrorEvent*) {
  attach_failed = true;
  return 0;
}

// Whether another window or the screen's edge covers part of the shown
// `window`, asked of the server: a window shown before its presenter came
// gets no word of its visibility until that next changes.
bool CoveredNow(Display* d, Window window) {
  XWindowAttributes own{};
  if (!XGetWindowAttributes(d, window, &own) || own.map_state != IsViewable) return true;
  int x = 0, y = 0;
  Window child = 0;
  if (!XTranslateCoordinates(d, window, own.root, 0, 0, &x, &y, &child)) return true;
  if (x < 0 || y < 0 || x + own.width > WidthOfScreen(own.screen) ||
      y + own.height > HeightOfScreen(own.screen))
    return true;
  // Its top-level window (a window manager's frame, or itself), and the
  // shown windows stacked above that.
  Window root = 0, parent = 0, top = window;
  Window* children = nullptr;
  unsigned count = 0;
  for (;;) {
    if (!XQueryTree(d, top, &root, &parent, &children, &count)) return true;
    if (children) XFree(children);
    if (parent == root) break;
    top = parent;
  }
  if (!XQueryTree(d, root, &root, &parent, &children, &count)) return true;
  bool above = false;
  bool covered = false;
  for (unsigned i = 0; i < count && !covered; ++i) {
    if (children[i] == top) {
      above = true;
      continue;
    }
    XWindowAttributes a{};
    if (!above || !XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
        a.c_class == InputOnly)
      continue;
    const int across = a.width + 2 * a.border_width, down = a.height + 2 * a.border_width;
    covered = a.x < x + own.width && a.x + across > x && a.y < y + own.height && a.y + down > y;
  }
  if (children) XFree(children);
  return covered;
}

}  // namespace

struct ShmPresenter::Image {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
  int width = 0;
  int height = 0;

  ~Image() {
    Display* d = PresentConnection().display;
    if (image) {
      XShmDetach(d, &info);
      image->data = nullptr;
      XDestroyImage(image);
      XFlush(d);
    }
    if (info.shmaddr) shmdt(info.shmaddr);
  }
};

std::unique_ptr<ShmPresenter> ShmPresenter::Open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  const Connection& c = PresentConnection(info.info.x11.display);
  if (!c.display) return nullptr;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(c.display, info.info.x11.window, &attributes)) return nullptr;
  const Visual* v = attributes.visual;
  // The backing surface's rows go as they are: 32-bit pixels, red, green and blue bytes.
  if (!v || attributes.depth < 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
      v->blue_mask != 0xFF)
    return nullptr;
  std::unique_ptr<ShmPresenter> p(new ShmPresenter);
  p->target_ = window;
  p->window_ = info.info.x11.window;
  p->visual_ = attributes.visual;
  p->depth_ = attributes.depth;
  // A move reads the window's own pixels; what it cannot read is put again
  // by the exposure the window gets anyway, so the server sends no events
  // of the copy's own to this connection, which nobody reads.
  XGCValues values{};
  values.graphics_exposures = False;
  p->gc_ = XCreateGC(c.display, p->window_, GCGraphicsExposures, &values);
  if (!p->gc_) return nullptr;
  // Whether anything covers the window decides whether a move can read it.
  // The server tells at the window's map and at every change after; of a
  // window shown already it is asked once, after what it told before.
  XSelectInput(c.display, p->window_, VisibilityChangeMask);
  if (attributes.map_state == IsViewable) {
    XSync(c.display, False);
    XEvent event;
    while (XCheckTypedWindowEvent(c.display, p->window_, VisibilityNotify, &event)) {
    }
    p->unobscured_ = !CoveredNow(c.display, p->window_);
  } else {
    XFlush(c.display);
  }
  open_presenters.push_back(p.get());
  return p;
}

ShmPresenter::~ShmPresenter() {
  const Connection& c = PresentConnection();
  Display* d = c.display;
  // The server takes the requests in order: the last put reads the image
  // before the detach below. What the server sent about the window (the
  // last put's completion, changes of its visibility) is taken from the
  // queue, where nobody would take it after; the window is often gone
  // already (its owner destroys it first) and the put then sends none: a
  // round trip tells, without waiting out a bound.
  std::erase(open_presenters, this);
  if (d) {
    XSync(d, False);
    TakeEvents(false);
  }
  image_.reset();
  if (d && gc_) {
    XFreeGC(d, static_cast<GC>(gc_));
    XFlush(d);
  }
}

bool ShmPresenter::Reshape(int width, int height) {
  if (image_ && image_->width == width && image_->height == height) return true;
  image_.reset();
  Display* d = PresentConnection().display;
  auto image = std::make_unique<Image>();
  image->image =
      XShmCreateImage(d, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, nullptr,
                      &image->info, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!image->image) return false;
  if (image->image->bits_per_pixel != 32 || image->image->byte_order != LSBFirst) return false;
  const size_t bytes = static_cast<size_t>(image->image->bytes_per_line) * static_cast<size_t>(height);
  image->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (image->info.shmid < 0) return false;
  image->info.shmaddr = static_cast<char*>(shmat(image->info.shmid, nullptr, 0));
  if (image->info.shmaddr == reinterpret_cast<char*>(-1)) {
    image->info.shmaddr = nullptr;
    shmctl(image->info.shmid, IPC_RMID, nullptr);
    return false;
  }
  image->info.readOnly = True;
  image->image->data = image->info.shmaddr;
  // The one round trip of a new size: whether the server took the segment.
  attach_failed = false;
  auto* previous = XSetErrorHandler(&NoteAttachError);
  const bool attached = XShmAttach(d, &image->info);
  XSync(d, False);
  XSetErrorHandler(previous);
  // Gone as soon as both sides let go of it.
  shmctl(image->info.shmid, IPC_RMID, nullptr);
  if (!attached || attach_failed) {
    image->image->data = nullptr;
    XDestroyImage(image->image);
    image->image = nullptr;
    return false;
  }
  image->width = width;
  image->height = height;
  image_ = std::move(image);
  return true;
}

void ShmPresenter::TakeEvents(bool read) {
  const Connection& c = PresentConnection();
  Display* d = c.display;
  // Nobody else reads this connection, and everything on it is taken: a
  // look that finds nothing queued costs no read, where one for a certain
  // event that is not there reads the connection twice.
  if (!d || XEventsQueued(d, read ? QueuedAfterReading : QueuedAlready) == 0) return;
  XEvent event;
  while (XEventsQueued(d, QueuedAlready) > 0) {
    XNextEvent(d, &event);
    // Those of a window whose presenter has gone are dropped.
    for (ShmPresenter* p : open_presenters) {
      if (p->window_ != event.xany.window) continue;
      if (event.type == c.completion) p->in_flight_ = false;
      if (event.type == VisibilityNotify) p->unobscured_ = event.xvisibility.state == VisibilityUnobscured;
    }
  }
}

bool ShmPresenter::LastTaken() {
  const Connection& c = PresentConnection();
  using Clock = std::chrono::steady_clock;
  // A server that holds a picture this long is gone or stuck; the next
  // present tries again rather than draw over what it may still read.
  const auto until = Clock::now() + std::chrono::milliseconds(100);
  while (in_flight_) {
    TakeEvents(true);
    if (!in_flight_) break;
    // The server sends the completion while it takes the put, before it
    // answers any later request: an answer to the put or to one after it
    // with no completion queued means the server refused the put (its
    // error went to the error handler), and the image is free.
    if (LastKnownRequestProcessed(c.display) >= completion_request_) {
      in_flight_ = false;
      break;
    }
    // Completions of other windows' images are theirs; they stay queued.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(c.display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
  return true;
}

bool ShmPresenter::PutUnder(const Surface& picture) {
  Display* d = PresentConnection().display;
  if (picture.width <= 0 || picture.height <= 0) return false;
  if (in_flight_ && !LastTaken()) return false;
  // The image takes the picture's size, which is the window's at its next put.
  if (!Reshape(picture.width, picture.height)) return false;
  XImage* image = image_->image;
  const size_t row_bytes = static_cast<size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line, picture.Row(y), row_bytes);
  const Pixmap under = XCreatePixmap(d, window_, static_cast<unsigned>(picture.width),
                                     static_cast<unsigned>(picture.height), static_cast<unsigned>(depth_));
  XShmPutImage(d, under, static_cast<GC>(gc_), image, 0, 0, 0, 0, static_cast<unsigned>(picture.width),
               static_cast<unsigned>(picture.height), False);
  XSetWindowBackgroundPixmap(d, window_, under);
  // The window holds the pixmap for as long as it is its background.
  XFreePixmap(d, under);
  // Taken before the map, which goes on SDL's connection, and before the
  // image is drawn into again.
  XSync(d, False);
  under_ = true;
  return true;
}

void ShmPresenter::TakeFromUnder() {
  if (!std::exchange(under_, false)) return;
  Display* d = PresentConnection().display;
  XSetWindowBackgroundPixmap(d, window_, None);
  XFlush(d);
}

std::optional<uint32_t> ShmPresenter::Pixel(int x, int y) const {
  if (!image_ || x < 0 || y < 0 || x >= image_->width || y >= image_->height) return std::nullopt;
  if (moved_) {
    Display* d = PresentConnection().display;
    XImage* one = XGetImage(d, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!one) return std::nullopt;
    const unsigned long value = XGetPixel(one, 0, 0);
    XDestroyImage(one);
    return static_cast<uint32_t>(value) & 0x00FFFFFFu;
  }
  uint32_t pixel = 0;
  std::memcpy(&pixel, image_->image->data + static_cast<ptrdiff_t>(y) * image_->image->bytes_per_line + x * 4,
              4);
  return pixel & 0x00FFFFFFu;
}

ShmPresenter::Result ShmPresenter::Put(const Surface& picture, const std::vector<Move>& moves,
                                       const std::vector<RECT>& rects, int window_width, int window_height) {
  Display* d = PresentConnection().display;
  const int width = std::min(window_width, picture.width);
  const int height = std::min(window_height, picture.height);
  if (width <= 0 || height <= 0) return Result::kDone;
  // The image is drawn into only once the server has taken the last
  // picture. What else the server sent since the last present comes with
  // the same read.
  if (in_flight_) {
    if (!LastTaken()) return Result::kBusy;
  } else {
    TakeEvents(true);
  }
  if (!Reshape(window_width, window_height)) return Result::kFailed;
  // What a new size's round trip read.
  TakeEvents(false);
  // A move reads the window's own pixels, which the server has only where
  // nothing covers the window: a covered window's moves are put instead.
  std::vector<RECT> put_instead;
  if (!unobscured_ && !moves.empty()) {
    put_instead = rects;
    for (const Move& m : moves) put_instead.push_back(m.dest);
  }
  const std::vector<RECT>& puts = put_instead.empty() ? rects : put_instead;
  bool copied = false;
  // Requests are taken in order: the copies happen before the puts below.
  for (const Move& m : moves) {
    if (!unobscured_) break;
    const RECT c{std::max<LONG>(m.dest.left, std::max(0, m.dx)),
                 std::max<LONG>(m.dest.top, std::max(0, m.dy)),
                 std::min<LONG>(m.dest.right, std::min(width, width + m.dx)),
                 std::min<LONG>(m.dest.bottom, std::min(height, height + m.dy))};
    if (c.left >= c.right || c.top >= c.bottom) continue;
    XCopyArea(d, window_, window_, static_cast<GC>(gc_), c.left - m.dx, c.top - m.dy,
              static_cast<unsigned>(c.right - c.left), static_cast<unsigned>(c.bottom - c.top), c.left,
              c.top);
    copied = moved_ = true;
  }
  XImage* image = image_->image;
  const RECT* last = nullptr;
  for (const RECT& r : puts) {
    const RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                 std::min<LONG>(r.bottom, height)};
    if (c.left >= c.right || c.top >= c.bottom) continue;
    const size_t row_bytes = static_cast<size_t>(c.right - c.left) * 4;
    for (LONG y = c.top; y < c.bottom; ++y)
      std::memcpy(image->data + static_cast<ptrdiff_t>(y) * image->bytes_per_line + c.left * 4,
                  picture.Row(static_cast<int>(y)) + c.left * 4, row_bytes);
    last = &r;
  }
  for (const RECT& r : puts) {
    const RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width),
                 std::min<LONG>(r.bottom, height)};
    if (c.left >= c.right || c.top >= c.bottom) continue;
    // The last one asks for the completion: requests are taken in order.
    if (&r == last) completion_request_ = NextRequest(d);
    XShmPutImage(d, window_, static_cast<GC>(gc_), image, c.left, c.top, c.left, c.top,
                 static_cast<unsigned>(c.right - c.left), static_cast<unsigned>(c.bottom - c.top),
                 &r == last ? True : False);
  }
  if (last) in_flight_ = true;
  if (last || copied) XFlush(d);
  return Result::kDone;
}

}  // namespace plat::backend::x11
