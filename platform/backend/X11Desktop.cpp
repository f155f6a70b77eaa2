/*
 * A thin Xlib layer under the SDL backend's windows. Each call first maps an SDL window to its
 * display and X window through TargetOf, and returns quietly (false, 0 or nothing) when the window
 * is not on X11. The layer sets window properties and the Shape extension directly, and sends EWMH
 * client messages for the states, activation and moves that belong to the window manager; most
 * calls flush at once so the server sees them without waiting for the next event read. It also
 * holds the process-wide X error handlers and decodes raw SDL_SysWMmsg X events: pointer places,
 * held buttons, key and focus events and sizes.
 */
#include "platform/backend/X11Desktop.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace plat::backend {
// From Backend.h, whose names the X headers' macros clash with.
void RunDisplayLostHandler();
}  // namespace plat::backend

namespace plat::backend::x11 {

namespace {

// The display and X window behind an SDL window; a null display means there is no X window, and
// every caller checks for that first.
struct XTarget {
  Display* display = nullptr;
  Window window = 0;
};

// Gives an empty target for a null window, a failed query or any non-X11 subsystem, so the public
// calls below become no-ops off X11.
XTarget TargetOf(SDL_Window* window) {
  if (!window) return {};
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo refuses to answer unless the caller's SDL version is filled in first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
  return XTarget{info.info.x11.display, info.info.x11.window};
}

// Counts distinct error kinds printed so far, not raw errors; ReportedErrors reads it.
std::atomic<int> reported{0};

// Errors already reported, by error and request code: each once.
std::mutex& ReportedMutex() {
  // Allocated and never freed, so a handler running while static objects are torn down at exit
  // still finds it.
  static auto* m = new std::mutex;
  return *m;
}
std::set<std::pair<int, int>>& ReportedKinds() {
  static auto* kinds = new std::set<std::pair<int, int>>;
  return *kinds;
}

int OnError(Display* display, XErrorEvent* error) {
  // A window destroyed while requests about it were on their way (a menu
  // closed as a wake-up or a property change was sent to it) is not a fault.
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  {
    std::lock_guard lock(ReportedMutex());
    // A false second from insert means this error and request pair was printed before, and it is
    // dropped silently.
    if (!ReportedKinds().insert({error->error_code, error->request_code}).second) return 0;
  }
  char text[256] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "quellix: X error: %s (request %d.%d, resource 0x%lx)\n", text, error->request_code,
               error->minor_code, error->resourceid);
  reported.fetch_add(1);
  return 0;
}

// Xlib ends the process if this handler returns, so it never returns: it saves state and exits
// itself.
[[noreturn]] int OnConnectionLost(Display*) {
  static const char message[] = "quellix: the connection to the X display was lost\n";
  // write goes straight to the descriptor; a stdio buffer would be lost, because _exit does not
  // flush it.
  [[maybe_unused]] auto written = write(STDERR_FILENO, message, sizeof message - 1);
  // A recording and the session's settings are kept as a close keeps them.
  RunDisplayLostHandler();
  // _exit skips atexit handlers and static destructors.
  _exit(1);
}

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A request about the window to the window manager: a client message of
// `type` with up to five items, sent to the root as the desktop's
// conventions ask.
void SendToManager(const XTarget& t, const char* type, std::initializer_list<long> items) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = t.window;
  e.xclient.message_type = Intern(t.display, type);
  e.xclient.format = 32;
  // Items past the fifth are dropped; missing ones stay zero, because e was value-initialised.
  std::copy_n(items.begin(), std::min<size_t>(items.size(), 5), e.xclient.data.l);
  XSendEvent(t.display, DefaultRootWindow(t.display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

std::vector<Atom> ReadAtoms(Display* display, Window window, Atom property) {
  const std::vector<long> items = ReadLongs(display, window, property, XA_ATOM, 64);
  return std::vector<Atom>(items.begin(), items.end());
}

}  // namespace

// Reads at most `most` 32-bit items. Xlib hands format-32 data back as longs even where long is 64
// bits, hence the long view. A missing property, a type mismatch or any other format gives an
// empty vector.
std::vector<long> ReadLongs(Display* display, unsigned long window, unsigned long property,
                            unsigned long type, long most) {
  std::vector<long> out;
  Atom got = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &got, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const long*>(data);
      out.assign(items, items + count);
    }
    XFree(data);
  }
  return out;
}

void InstallErrorHandlers() {
  // Both handlers are process-wide and cover every X connection, SDL's included.
  XSetErrorHandler(&OnError);
  XSetIOErrorHandler(&OnConnectionLost);
}

int ReportedErrors() { return reported.load(); }

void DefineDecorationHint() {
  // SDL's connection is open by now and keeps the server from resetting,
  // which would drop the atom again.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XCloseDisplay(display);
}

int ConnectionFd(SDL_Window* any_window) {
  const XTarget t = TargetOf(any_window);
  // Gives -1 when the window is not on X11, so a poll set can leave the slot unused.
  return t.display ? ConnectionNumber(t.display) : -1;
}

bool FlushAndCheckQueued(SDL_Window* any_window) {
  const XTarget t = TargetOf(any_window);
  if (!t.display) return false;
  // What is not yet read shows on the connection: a wait on it sees it
  // without a read now.
  XFlush(t.display);
  return XEventsQueued(t.display, QueuedAlready) > 0;
}

bool EventsInHand(SDL_Window* any_window) {
  const XTarget t = TargetOf(any_window);
  // XPending sends what is buffered and takes up, without blocking, what
  // the connection holds: events that came with a reply included, which
  // wait below Xlib's own queue until a read.
  return t.display && XPending(t.display) > 0;
}

unsigned long NextRequestNumber(SDL_Window* any_window) {
  const XTarget t = TargetOf(any_window);
  return t.display ? NextRequest(t.display) : 0;
}

// Answers true if anything may have arrived since next_request was taken: a request sent since
// then, whose reply can bring events along, events already in Xlib's queue, or bytes readable on
// the socket. The poll has a zero timeout and never blocks. With no display it answers true.
bool MayHoldEvents(SDL_Window* any_window, unsigned long next_request) {
  const XTarget t = TargetOf(any_window);
  if (!t.display) return true;
  if (NextRequest(t.display) != next_request || XEventsQueued(t.display, QueuedAlready) > 0) return true;
  pollfd fd{ConnectionNumber(t.display), POLLIN, 0};
  return poll(&fd, 1, 0) != 0;
}

void SetTitle(SDL_Window* window, const std::string& utf8) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  const Atom utf8_string = Intern(t.display, "UTF8_STRING");
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const int length = static_cast<int>(utf8.size());
  // Both EWMH names carry the UTF-8 bytes as UTF8_STRING, replaced whole.
  for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"})
    XChangeProperty(t.display, t.window, Intern(t.display, name), utf8_string, 8, PropModeReplace, bytes,
                    length);
  // Latin-1 where every character fits, as WM_NAME's STRING type wants.
  std::string latin1;
  bool fits = true;
  // The scan stops at the first character outside Latin-1.
  for (size_t i = 0; i < utf8.size() && fits; ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      latin1 += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      latin1 += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      fits = false;
    }
  }
  // A title that does not fit is written to the legacy properties as UTF-8, with the UTF8_STRING
  // type.
  const std::string& legacy = fits ? latin1 : utf8;
  for (Atom property : {XA_WM_NAME, XA_WM_ICON_NAME})
    XChangeProperty(t.display, t.window, property, fits ? XA_STRING : utf8_string, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(legacy.data()), static_cast<int>(legacy.size()));
  XFlush(t.display);
}

void SetClassHint(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  // Static, because XClassHint takes non-const char pointers; the same text serves as both
  // instance and class.
  static char name[] = "quellix";
  XClassHint hint{name, name};
  XSetClassHint(t.display, t.window, &hint);
  XFlush(t.display);
}

void SetTransientFor(SDL_Window* window, SDL_Window* owner) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  const XTarget o = TargetOf(owner);
  // An owner that is absent or on another display deletes the hint, and the window is no longer
  // transient.
  if (o.display == t.display && o.window)
    XSetTransientForHint(t.display, t.window, o.window);
  else
    XDeleteProperty(t.display, t.window, XA_WM_TRANSIENT_FOR);
  XFlush(t.display);
}

void RaiseWindow(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  XRaiseWindow(t.display, t.window);
  XFlush(t.display);
}

bool RootPosition(SDL_Window* window, int* x, int* y) {
  const XTarget t = TargetOf(window);
  if (!t.display) return false;
  Window child = 0;
  // Translates the window's origin into root coordinates; false when the root is on another
  // screen.
  return XTranslateCoordinates(t.display, t.window, DefaultRootWindow(t.display), 0, 0, x, y, &child);
}

unsigned long KeyboardFocus(SDL_Window* any_window) {
  const XTarget t = TargetOf(any_window);
  if (!t.display) return 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(t.display, &focus, &revert);
  // PointerRoot is mapped to 0, and None already is 0, so 0 means that no single window holds the
  // focus.
  return focus == PointerRoot ? 0 : focus;
}

bool HasInputFocus(SDL_Window* window) {
  const unsigned long focus = KeyboardFocus(window);
  // True only when the focus is on exactly this X window.
  return focus != 0 && focus == WindowId(window);
}

bool LeftButtonHeld(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  if (!t.display) return false;
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, x = 0, y = 0;
  unsigned mask = 0;
  // Fails when the pointer is on another screen; Button1Mask is the first button's bit in the
  // state mask.
  return XQueryPointer(t.display, t.window, &root, &child, &root_x, &root_y, &x, &y, &mask) &&
         (mask & Button1Mask);
}

void CancelMoveResize(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  // _NET_WM_MOVERESIZE_CANCEL of the left button's move, from an application.
  SendToManager(t, "_NET_WM_MOVERESIZE", {0, 0, 11, Button1, 1});
  XFlush(t.display);
}

namespace {

// Asks the window manager to set or clear one or two of the window's states.
void AskWmState(const XTarget& t, bool on, Atom first, Atom second) {
  // Follows the EWMH _NET_WM_STATE layout: action 1 to add or 0 to remove, two state atoms (0 for
  // none), and source 1 for an application.
  SendToManager(t, "_NET_WM_STATE", {on ? 1 : 0, static_cast<long>(first), static_cast<long>(second), 1});
}

}  // namespace

void SetWmState(SDL_Window* window, WmState which, bool on, bool manager) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  const Atom state = Intern(t.display, "_NET_WM_STATE");
  const Atom atom =
      Intern(t.display, which == WmState::kModal ? "_NET_WM_STATE_MODAL" : "_NET_WM_STATE_ABOVE");
  XWindowAttributes attributes{};
  // Any map state other than IsUnmapped counts, so a window mapped under an unmapped parent counts
  // as shown.
  const bool mapped =
      XGetWindowAttributes(t.display, t.window, &attributes) && attributes.map_state != IsUnmapped;
  if (mapped && manager) {
    // A shown window's state belongs to the window manager: it is asked.
    AskWmState(t, on, atom, 0);
  } else {
    // A hidden window, or any window with no manager running, has its property edited directly.
    // The atom is removed first and added back only when on, so it never appears twice.
    std::vector<Atom> atoms = ReadAtoms(t.display, t.window, state);
    std::erase(atoms, atom);
    if (on) atoms.push_back(atom);
    std::vector<long> values(atoms.begin(), atoms.end());
    XChangeProperty(t.display, t.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
  }
  XFlush(t.display);
}

void MoveResize(SDL_Window* window, const RECT& rect) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  // X rejects a zero width or height, so sizes under one become one.
  XMoveResizeWindow(t.display, t.window, rect.left, rect.top,
                    static_cast<unsigned>(std::max<LONG>(rect.right - rect.left, 1)),
                    static_cast<unsigned>(std::max<LONG>(rect.bottom - rect.top, 1)));
  XFlush(t.display);
}

void AskMaximized(SDL_Window* window, bool on) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  AskWmState(t, on, Intern(t.display, "_NET_WM_STATE_MAXIMIZED_VERT"),
             Intern(t.display, "_NET_WM_STATE_MAXIMIZED_HORZ"));
  XFlush(t.display);
}

unsigned long UserTime(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  return t.display ? UserTime(t.display, t.window) : 0;
}

unsigned long UserTime(Display* display, unsigned long window) {
  const std::vector<long> items =
      ReadLongs(display, window, Intern(display, "_NET_WM_USER_TIME"), XA_CARDINAL, 1);
  // Gives 0 when the property is absent or malformed.
  return items.size() == 1 ? static_cast<unsigned long>(items.front()) : 0;
}

void SetUserTime(SDL_Window* window, unsigned long time) {
  const XTarget t = TargetOf(window);
  // A zero time is never written: under EWMH a user time of zero asks the manager not to focus the
  // window when it maps.
  if (!t.display || time == 0) return;
  const long value = static_cast<long>(time);
  XChangeProperty(t.display, t.window, Intern(t.display, "_NET_WM_USER_TIME"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  XFlush(t.display);
}

namespace {
Bool IsPropertyNotifyOf(Display*, XEvent* event, XPointer arg) {
  // arg is the window and atom pair that ServerTime waits for.
  const auto* want = reinterpret_cast<const std::pair<Window, Atom>*>(arg);
  return event->type == PropertyNotify && event->xproperty.window == want->first &&
         event->xproperty.atom == want->second;
}
}  // namespace

unsigned long ServerTime(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  if (!t.display) return 0;
  // A property changed on our own window comes back with the server's time.
  const Atom stamp = Intern(t.display, "_QUELLIX_TIME_STAMP");
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(t.display, t.window, &attributes)) return 0;
  // A PropertyNotify arrives only when it is selected; once added, the mask stays on afterwards.
  if (!(attributes.your_event_mask & PropertyChangeMask))
    XSelectInput(t.display, t.window, attributes.your_event_mask | PropertyChangeMask);
  // Appending zero items leaves the content alone, but the server still sends a PropertyNotify
  // stamped with its current time.
  XChangeProperty(t.display, t.window, stamp, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
  std::pair<Window, Atom> want{t.window, stamp};
  XEvent event;
  // Blocks until the matching event arrives and takes only that one from the queue; other events
  // keep their order.
  XIfEvent(t.display, &event, &IsPropertyNotifyOf, reinterpret_cast<XPointer>(&want));
  return event.xproperty.time;
}

void RequestActivation(SDL_Window* window, unsigned long time, SDL_Window* current) {
  const XTarget t = TargetOf(window);
  if (!t.display) return;
  const XTarget c = TargetOf(current);
  // From an application, for its user.
  SendToManager(t, "_NET_ACTIVE_WINDOW",
                {1, static_cast<long>(time), c.display == t.display ? static_cast<long>(c.window) : 0});
  XFlush(t.display);
}

bool SetShape(SDL_Window* window, const std::vector<RECT>* rects) {
  const XTarget t = TargetOf(window);
  if (!t.display) return false;
  int event_base = 0, error_base = 0;
  // Without the Shape extension nothing changes, and the false return leaves the backend's window
  // marked unshaped.
  if (!XShapeQueryExtension(t.display, &event_base, &error_base)) return false;
  if (!rects) {
    // A None mask with ShapeSet removes the bounding shape, and the window is a full rectangle
    // again.
    XShapeCombineMask(t.display, t.window, ShapeBounding, 0, 0, None, ShapeSet);
  } else {
    std::vector<XRectangle> parts;
    parts.reserve(rects->size());
    for (const RECT& r : *rects) {
      // Empty or inverted rectangles are skipped. The rest are clamped to XRectangle's 16-bit
      // fields, for example a width of 70000 becomes 65535.
      if (r.right <= r.left || r.bottom <= r.top) continue;
      parts.push_back(XRectangle{static_cast<short>(std::clamp(r.left, -32768, 32767)),
                                 static_cast<short>(std::clamp(r.top, -32768, 32767)),
                                 static_cast<unsigned short>(std::min(r.right - r.left, 65535)),
                                 static_cast<unsigned short>(std::min(r.bottom - r.top, 65535))});
    }
    // Coordinates are relative to the window's origin. Unsorted lets the server order them, and an
    // empty list sets an empty region.
    XShapeCombineRectangles(t.display, t.window, ShapeBounding, 0, 0, parts.data(),
                            static_cast<int>(parts.size()), ShapeSet, Unsorted);
  }
  XFlush(t.display);
  return true;
}

bool ShapeExtents(SDL_Window* window, bool* shaped, RECT* extents) {
  const XTarget t = TargetOf(window);
  int event_base = 0, error_base = 0;
  if (!t.display || !XShapeQueryExtension(t.display, &event_base, &error_base)) return false;
  Bool bounding = False, clip = False;
  int x = 0, y = 0, cx = 0, cy = 0;
  unsigned width = 0, height = 0, cw = 0, ch = 0;
  // bounding is True only when the window has a bounding shape of its own; otherwise the extents
  // are the window's plain bounds.
  if (!XShapeQueryExtents(t.display, t.window, &bounding, &x, &y, &width, &height, &clip, &cx, &cy, &cw, &ch))
    return false;
  *shaped = bounding;
  *extents = RECT{x, y, x + static_cast<int>(width), y + static_cast<int>(height)};
  return true;
}

unsigned long MadeColormap(SDL_Window* window) {
  const XTarget t = TargetOf(window);
  XWindowAttributes attributes{};
  if (!t.display || !XGetWindowAttributes(t.display, t.window, &attributes)) return 0;
  // Only a colormap other than the screen's default is returned, so DestroyWindow frees nothing
  // shared.
  const Colormap shared = DefaultColormapOfScreen(attributes.screen);
  return attributes.colormap == shared ? 0 : attributes.colormap;
}

void DestroyWindow(SDL_Window* window, unsigned long colormap) {
  // The display is read before the destroy, because TargetOf needs the SDL window alive.
  Display* display = TargetOf(window).display;
  SDL_DestroyWindow(window);
  if (!display || !colormap) return;
  // The window that used it is gone: nothing else names it.
  XFreeColormap(display, colormap);
  XFlush(display);
}

// Gives 0 for a null or non-X11 window, which HasInputFocus relies on.
unsigned long WindowId(SDL_Window* window) { return TargetOf(window).window; }

// Reports which of the first three mouse buttons were held at a key event; any other event or
// subsystem gives nullopt.
std::optional<unsigned> ButtonsDownAtKey(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& e = message->msg.x11.event;
  if (e.type != KeyPress && e.type != KeyRelease) return std::nullopt;
  return e.xkey.state & (Button1Mask | Button2Mask | Button3Mask);
}

bool IsKeyPress(const SDL_SysWMmsg* message) {
  return message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == KeyPress;
}

bool IsKeyRelease(const SDL_SysWMmsg* message) {
  return message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == KeyRelease;
}

bool IsKeyboardTaken(const SDL_SysWMmsg* message) {
  // A FocusOut in grab mode means another client's keyboard grab took the keys, not an ordinary
  // change of focus.
  return message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == FocusOut &&
         message->msg.x11.event.xfocus.mode == NotifyGrab;
}

bool IsLeftRelease(const SDL_SysWMmsg* message) {
  return message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == ButtonRelease &&
         message->msg.x11.event.xbutton.button == Button1;
}

std::optional<PointerPlace> PointerPlaceOf(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& e = message->msg.x11.event;
  switch (e.type) {
    case MotionNotify:
      return PointerPlace{POINT{e.xmotion.x, e.xmotion.y}, POINT{e.xmotion.x_root, e.xmotion.y_root}};
    case ButtonPress:
    case ButtonRelease:
      // Only button events carry the true flag and the server time; motion leaves both at their
      // defaults.
      return PointerPlace{POINT{e.xbutton.x, e.xbutton.y}, POINT{e.xbutton.x_root, e.xbutton.y_root}, true,
                          e.xbutton.time};
    default:
      return std::nullopt;
  }
}

std::optional<SizeGiven> SizeGivenBy(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& e = message->msg.x11.event;
  // event equals window only in the copy sent for the window's own structure; copies sent to a
  // parent through SubstructureNotify are ignored.
  if (e.type != ConfigureNotify || e.xconfigure.event != e.xconfigure.window) return std::nullopt;
  return SizeGiven{e.xconfigure.window, SIZE{e.xconfigure.width, e.xconfigure.height}};
}

// The same button mask as ButtonsDownAtKey, also read from motion, enter and leave events.
std::optional<unsigned> ButtonsDownAt(const SDL_SysWMmsg* message) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return std::nullopt;
  const XEvent& e = message->msg.x11.event;
  constexpr unsigned kButtons = Button1Mask | Button2Mask | Button3Mask;
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
      return e.xkey.state & kButtons;
    case MotionNotify:
      return e.xmotion.state & kButtons;
    case EnterNotify:
    case LeaveNotify:
      return e.xcrossing.state & kButtons;
    default:
      return std::nullopt;
  }
}

}  // namespace plat::backend::x11
