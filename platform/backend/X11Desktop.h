#pragma once
// What SDL leaves out of its X windows: the hints a window manager reads for
// owned, modal and popup windows, the program's class name, our own X error
// handling and the connection the event loop waits on. Every call does
// nothing where SDL's windows are not X windows.
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/Types.h"

struct SDL_Window;
struct SDL_SysWMmsg;
struct _XDisplay;

namespace plat::backend::x11 {

// After SDL's video has started: requests about windows that are gone fail
// on their own; any other X error is reported once on stderr; a lost
// connection ends the process at once, without running static destructors.
void InstallErrorHandlers();
// The X errors seen so far that were reported (tests).
int ReportedErrors();
// Before the first window is made: SDL asks a window manager to leave our
// windows undecorated only when the X server already knows the atom of that
// hint. A server where no manager ran yet does not, and a manager started
// later would frame every window over the caption the program draws.
void DefineDecorationHint();

// A property's 32-bit items (at most `most`), as Xlib hands them: in longs;
// none where the window has no such property of `type`. Every reader of
// windows' properties goes through here.
std::vector<long> ReadLongs(_XDisplay* display, unsigned long window, unsigned long property,
                            unsigned long type, long most);

// The file descriptor of SDL's X connection, or -1.
int ConnectionFd(SDL_Window* any_window);
// Sends what Xlib has buffered and tells whether events are already queued
// (read from the connection but not yet taken by SDL).
bool FlushAndCheckQueued(SDL_Window* any_window);
// The same, taking up what the connection holds without blocking: after a
// false, anything more shows as the connection's descriptor readable.
bool EventsInHand(SDL_Window* any_window);
// The number the next request on SDL's X connection will have.
unsigned long NextRequestNumber(SDL_Window* any_window);
// Whether a read of SDL's X connection could find an event, told without
// reading it: Xlib holds events, the connection has bytes to read, or a
// request was made since `next_request` was the next one (its reply, or a
// send that found the connection full, may have brought events along).
bool MayHoldEvents(SDL_Window* any_window, unsigned long next_request);

// The window's title as desktops read it: _NET_WM_NAME in UTF-8, and WM_NAME
// for older readers (Latin-1 where the title fits, UTF-8 otherwise).
void SetTitle(SDL_Window* window, const std::string& utf8);
// The class hint ("quellix") that desktops group and name the program's windows by.
void SetClassHint(SDL_Window* window);
// WM_TRANSIENT_FOR; a null owner removes it.
void SetTransientFor(SDL_Window* window, SDL_Window* owner);
// The window states the program keeps itself. A window manager drops a
// window's states when it is hidden, so they are stated again before it shows.
enum class WmState { kModal, kAbove };
// Sets or clears `state` in _NET_WM_STATE: on the property before the window
// is shown or where no window manager runs (`manager`), by a request to the
// manager while it is shown.
void SetWmState(SDL_Window* window, WmState state, bool on, bool manager);
// Puts the window at the top of the stack, without asking for the focus.
void RaiseWindow(SDL_Window* window);
// Where the window's top-left corner is on the screen now, asked of the X
// server: SDL's own figure can count a window manager's frame twice while it
// takes the window in. False where the window is not an X window.
bool RootPosition(SDL_Window* window, int* x, int* y);
// Whether the X server gives the window the keyboard now (SDL hears of a
// focus change only a moment after it happens).
bool HasInputFocus(SDL_Window* window);
// The X window that has the keyboard now (a round trip); 0 when none has it
// or it goes to whatever window the pointer is in.
unsigned long KeyboardFocus(SDL_Window* any_window);
// Whether the pointer's left button is down now, as the X server has it.
bool LeftButtonHeld(SDL_Window* window);
// Tells the window manager to end a move or size it was asked for.
void CancelMoveResize(SDL_Window* window);
// Asks for the window's place and size at once (of a window manager, which
// handles it after what it was asked before), without waiting for the answer.
void MoveResize(SDL_Window* window, const RECT& rect);
// Asks the window manager to maximise the shown window both ways, or to end that.
void AskMaximized(SDL_Window* window, bool on);
// The X time of the last key or button the user pressed in the window (SDL
// keeps it in _NET_WM_USER_TIME), or 0.
unsigned long UserTime(SDL_Window* window);
// The same of any X window, read over any connection (the desktop tests read
// the program's windows over their own).
unsigned long UserTime(_XDisplay* display, unsigned long window);
// Tells the window manager, before the window shows, which input of the user
// made it come: it is given the focus unless the user went on elsewhere.
void SetUserTime(SDL_Window* window, unsigned long time);
// The X server's time now, read back from a property change on the window (a round trip).
unsigned long ServerTime(SDL_Window* window);
// Asks the window manager to activate the window (raise it and give it the
// focus) for the user's input at `time`; `current` is the program's window
// that has the focus, if any.
void RequestActivation(SDL_Window* window, unsigned long time, SDL_Window* current);

// The window's bounding (and so input) shape, on the window as it is: the
// rectangles in window coordinates, or nullptr for a plain rectangle, which
// follows every size the window takes. False where the X server cannot
// shape windows or the window is not an X window.
bool SetShape(SDL_Window* window, const std::vector<RECT>* rects);
// Whether the window has a bounding shape of its own, and its extents in
// window coordinates (the window's own rectangle where it has none) (tests).
bool ShapeExtents(SDL_Window* window, bool* shaped, RECT* extents);
// SDL makes a colormap of its own for every X window and leaves it on the
// server when it destroys the window: a program that opens and closes
// windows all day would make the server grow without end. MadeColormap
// notes the window's colormap right after SDL made the window (0 where it
// shares the screen's); DestroyWindow destroys the window and frees it.
unsigned long MadeColormap(SDL_Window* window);
void DestroyWindow(SDL_Window* window, unsigned long colormap);

// The X window's id, 0 where it is not an X window (tests).
unsigned long WindowId(SDL_Window* window);

// For an X key event: the pointer's buttons down when the key was typed, as
// its state holds them (Button1Mask, Button2Mask, Button3Mask); nullopt for
// any other event.
std::optional<unsigned> ButtonsDownAtKey(const SDL_SysWMmsg* message);
// Whether the event is an X key press.
bool IsKeyPress(const SDL_SysWMmsg* message);
// Whether the event is an X key release.
bool IsKeyRelease(const SDL_SysWMmsg* message);
// Whether another client took the keyboard from one of our windows: a grab
// began (a window manager's Alt+Tab, a global hot key).
bool IsKeyboardTaken(const SDL_SysWMmsg* message);
// Whether the X event behind a system event is the left button's release.
bool IsLeftRelease(const SDL_SysWMmsg* message);
// The same for any X event that carries the pointer's state: keys, buttons,
// motion, the pointer entering or leaving.
std::optional<unsigned> ButtonsDownAt(const SDL_SysWMmsg* message);
// For an X pointer event (motion, a button going down or up): where it
// happened, in its window and on the screen.
struct PointerPlace {
  POINT in_window;
  POINT on_screen;
  bool button = false;     // a button went down or up
  unsigned long time = 0;  // a button's: X's server time of the event
};
std::optional<PointerPlace> PointerPlaceOf(const SDL_SysWMmsg* message);
// For an X ConfigureNotify of a window itself (not of a child it watches):
// the window and the size X gave it.
struct SizeGiven {
  unsigned long window = 0;
  SIZE size{};
};
std::optional<SizeGiven> SizeGivenBy(const SDL_SysWMmsg* message);

}  // namespace plat::backend::x11
