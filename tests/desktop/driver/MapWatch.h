#pragma once
// When windows go on the screen, heard as it happens: a connection of its own
// listens to the root's children being mapped (a window manager's frame, or
// the program's window where none runs) on a thread of its own, which stamps
// each map as it arrives, reads the window's picture at once and then follows
// it until kFollow has passed since that map. Maps that come together are
// followed side by side, each from its own map. Polling the window list
// instead adds its own period to every time it reports.
// Whether the first reading shows the screen as the map left it is told by
// the X server's own record (the RECORD extension): the map, every drawing
// request into the window and the reading itself, in the order the server
// took them. The connections are the thread's alone: nothing else may use them.
// Include it after other headers: X defines macros such as None and Status.
#include <X11/Xlib.h>
// After Xlib.
#include <X11/extensions/record.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/driver/DesktopSession.h"

namespace desktop {

class MapWatch {
 public:
  // Listens on `display_name` until it is destroyed; Listening() says
  // whether the connection could be made.
  explicit MapWatch(const std::string& display_name);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  bool Listening() const { return listening_; }

  struct Shown {
    Clock::time_point mapped;
    // When its picture was first read back: what the window showed at its
    // map, as near to the map as the server let the reading come. A reading
    // long after the map cannot tell a whole first frame from a late one.
    Clock::time_point first_read;
    // The last change of at least 1 % of its area between two readings within
    // kFollow of the map (the first reading's time when none came): when its
    // picture settled.
    Clock::time_point settled;
    // The most pixels any later reading differed in from the first (all of
    // them when its size changed), and its area at the first reading. A
    // window whole from its map differs by a focus mark at most.
    int largest_change = 0;
    int area = 0;
    // The first reading came before anything was drawn into the window after
    // its map, by the server's record: it shows what the map put on the
    // screen. Otherwise it may show a later frame, and cannot judge the first.
    bool at_map = false;
    bool followed = false;  // its picture has been followed to the end
  };
  // The first map at or after `since` of the root's child that holds
  // `window` (a window manager's frame, or the window itself where none
  // runs), once heard. The watch learns which frame holds a window from the
  // events of its own connection: a window listed a moment before its frame
  // took it in is found too.
  std::optional<Shown> MappedAfter(Window window, Clock::time_point since);
  // Waits (up to `timeout`) until that map's picture has been followed.
  std::optional<Shown> WaitFollowed(Window window, Clock::time_point since,
                                    std::chrono::milliseconds timeout);

  // How long a mapped window's picture is followed.
  static constexpr std::chrono::milliseconds kFollow{400};

 private:
  struct Map {
    Window frame = 0;
    Shown shown;
  };
  // A map being followed: its first reading and its last.
  struct Following {
    Map map;
    std::vector<uint32_t> first, last;
    Rect first_place, last_place;
    int tries = 0;
    bool gone = false;  // unmapped, destroyed or put in a frame
  };
  void Listen();
  // The server's record, on a connection of its own: what it takes the
  // thread reads as it comes. False where the server keeps none.
  bool StartRecord();
  static void Recorded(char* closure, XRecordInterceptData* data);
  void Take(const XRecordInterceptData& data);
  // Waits until the record has come up to the watch's reading just made, a
  // first one; whether it came before any drawing into the window after its
  // map. False, too, when the record did not come.
  bool ReadAtMap();
  // Takes the events queued: maps start being followed, places are noted,
  // windows gone end theirs.
  void TakeEvents(std::deque<Following>& following);
  Rect PlaceOf(Window frame);
  Window RootChildHolding(Window window);
  // Reads its picture once more.
  void Follow(Following& f, std::deque<Following>& following);

  Display* display_ = nullptr;
  Display* record_ = nullptr;  // the record's data comes here
  unsigned long record_context_ = 0;
  Window own_window_ = 0;       // unmapped, drawn into once to learn own_base_
  unsigned long own_base_ = 0;  // the watch's connection's resource base, which the record names it by
  // The record as far as it has come (the thread's own): the place of each
  // datum in it, the last map of each of the root's children, the last
  // drawing into each window, and the watch's readings, oldest first: the
  // frame read and, once recorded, whether it came at its map.
  unsigned long long recorded_ = 0;
  std::map<Window, unsigned long long> mapped_at_, drawn_at_;
  struct Reading {
    Window frame = 0;
    bool first = false;  // a map's first reading, the one judged
    bool recorded = false, at_map = false;
  };
  std::deque<Reading> readings_;
  bool record_lost_ = false;
  bool listening_ = false;
  std::atomic<bool> stop_{false};
  // The root's children's places as their events tell them (the thread's own).
  std::map<Window, Rect> places_;
  std::mutex mutex_;
  std::vector<Map> maps_;
  std::map<Window, Window> frames_;  // the frame each window reparented from the root went into
  std::thread thread_;
};

}  // namespace desktop
