#pragma once
// Presents a window's picture through the X server's shared memory, on a
// connection of the presenter's own: a present copies the changed rectangles
// into the shared image, hands them to the server and returns, without the
// round trip SDL's window surface makes on every update. The server tells
// when it has taken a picture (a completion event on that connection, which
// nobody else reads); only a present that finds the last one not yet taken
// waits for it. Nothing where SDL's windows are not X windows, the server
// shares no memory or the window's pixels are not 32-bit 0x00RRGGBB: the
// caller keeps SDL's own path.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/Surface.h"
#include "platform/kernel/Types.h"

struct SDL_Window;

namespace plat::backend::x11 {

class ShmPresenter {
 public:
  // Null where the window cannot be presented so.
  static std::unique_ptr<ShmPresenter> Open(SDL_Window* window);
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter&) = delete;
  ShmPresenter& operator=(const ShmPresenter&) = delete;

  // The SDL window it presents to (SDL may replace a window by a new one).
  SDL_Window* Target() const { return target_; }
  // Hands the rectangles of `picture` (cut to the window's size, which may
  // differ from the picture's while it changes) to the server. Busy: the
  // server has not taken the last picture yet, the rectangles wait. Failed:
  // this path does not work here, the caller presents another way.
  enum class Result { kDone, kBusy, kFailed };
  // Lays `picture` under the window, not yet mapped, as its background: the
  // server paints it with the map itself, so the window's first frame on the
  // screen is whole however late its first present comes. The picture has
  // the window's size, or the size the window manager is to give the window
  // before it shows it (a window mapped maximised). False where that cannot
  // be done; the window then shows what its presents give.
  bool PutUnder(const Surface& picture);
  // Takes the picture from under the window again once it is on the screen:
  // later exposures wait for the presents, as before.
  void TakeFromUnder();
  // What the window shows in `dest` comes from `dest` moved back by (dx, dy):
  // the server copies it within the window, nothing is sent.
  struct Move {
    RECT dest;
    int dx = 0;
    int dy = 0;
  };
  // The moves are done first, in order, then the rectangles are put. While
  // another window (or the screen's edge) covers part of this one, the
  // server has no pixels to move from there: the moves' rectangles are put
  // from `picture` instead.
  Result Put(const Surface& picture, const std::vector<Move>& moves, const std::vector<RECT>& rects,
             int window_width, int window_height);
  // A pixel (0x00RRGGBB) of the picture as last handed to the server, if any.
  std::optional<uint32_t> Pixel(int x, int y) const;

 private:
  struct Image;
  ShmPresenter() = default;
  // Waits, bounded, until the server has taken the last picture; false when it did not.
  bool LastTaken();
  // Hands what the server sent on the presenters' connection (completions,
  // changes of visibility) to the presenters it is for: with `read`, what has
  // come since the connection was last read, in one read; otherwise what
  // Xlib holds already.
  static void TakeEvents(bool read);
  bool Reshape(int width, int height);

  SDL_Window* target_ = nullptr;
  unsigned long window_ = 0;
  void* gc_ = nullptr;
  void* visual_ = nullptr;
  int depth_ = 0;
  std::unique_ptr<Image> image_;
  bool in_flight_ = false;
  // The number of the request whose completion `in_flight_` waits for.
  unsigned long completion_request_ = 0;
  bool under_ = false;  // the picture is the window's background
  // The image's pixels where a move went are not the window's: a read-back
  // asks the server.
  bool moved_ = false;
  // Nothing covers the window, as the server last told; until it tells, the
  // window counts as covered.
  bool unobscured_ = false;
};

}  // namespace plat::backend::x11
