/*
 * Keeps the process-wide table of windows and window classes and builds the core window API on it:
 * class registration, creation and destruction, parent and owner links, window longs, text,
 * properties and the DefWindowProcA fallback. All records sit in WindowTable behind one mutex.
 * Functions whose names end in Locked expect that mutex held; the others take it briefly and
 * release it before sending any message. Creation enters the record first and then sends
 * WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE. Destruction sends WM_DESTROY parents
 * first and WM_NCDESTROY children first, removing each record only after its last message.
 */
#include "platform/user/Window.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstring>
#include <exception>
#include <unordered_map>

#include "platform/kernel/Errors.h"
#include "platform/kernel/ThreadQueue.h"
#include "platform/user/Atoms.h"
#include "platform/user/Geometry.h"
#include "platform/user/Hooks.h"
#include "platform/user/Icon.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/NonClient.h"
#include "platform/user/Paint.h"
#include "platform/user/Screen.h"
#include "platform/user/WindowRecord.h"

namespace plat {

namespace user {

namespace {

// Error set when WS_CHILD is requested without a parent window.
constexpr LONG ERROR_TLW_WITH_WSCHILD = 1406;

// windows owns the records; index maps the same handles to raw pointers, which stay valid because
// RemoveWindow erases both entries under the same lock.
struct WindowTable {
  std::mutex mutex;
  // Handles only grow, so the map keeps creation order.
  std::map<uintptr_t, std::shared_ptr<WindowRecord>> windows;
  // The same records by handle, for the look-ups of every draw and post.
  std::unordered_map<uintptr_t, WindowRecord*> index;
  std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by folded name
  // Starts above the range of integer atoms and the special handle values.
  uintptr_t next_handle = 0x10000;
};

// Never destroyed: windows of threads that end after main still unregister.
WindowTable& Table() {
  // Function-local static initialization is thread-safe, so whichever thread comes first creates
  // the table.
  static auto* table = new WindowTable;
  return *table;
}

uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

// Lowercases each byte, so "Button" and "BUTTON" map to the same class key.
std::string Folded(const char* name) {
  std::string key = name;
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Integer atoms are found by scanning every class's atom; string names by their folded key. The
// caller holds the lock.
std::shared_ptr<WindowClass> FindClassLocked(const char* name) {
  if (!name) return nullptr;
  auto& classes = Table().classes;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, window_class] : classes)
      if (window_class->atom == atom) return window_class;
    return nullptr;
  }
  auto found = classes.find(Folded(name));
  return found == classes.end() ? nullptr : found->second;
}

// Unlinks a window from the table; its thread's queue forgets it afterwards.
void RemoveWindow(HWND hwnd) {
  std::vector<ATOM> atoms;
  DWORD thread_id = 0;
  bool native = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    native = record && record->backend_open;
  }
  // The native window is closed without the lock held, so the record is looked up again afterwards
  // and the function stops if it has gone meanwhile.
  if (native) CloseNativeWindow(hwnd);
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return;
    thread_id = record->thread_id;
    // Only the parent's list loses the handle; this window's own children are not walked, so
    // callers remove each window of a tree themselves, as FinishDestroy does.
    if (auto parent = LookupWindowLocked(record->parent)) std::erase(parent->children, hwnd);
    // Atoms owned by properties are collected here and deleted after the lock is released.
    for (auto& [atom, prop] : record->props)
      if (prop.owns_atom) atoms.push_back(atom);
    record->props.clear();
    Table().index.erase(Key(hwnd));
    Table().windows.erase(Key(hwnd));
  }
  for (ATOM atom : atoms) GlobalDeleteAtom(atom);
  // Messages still queued for the handle on its thread are dropped, and input tracking forgets the
  // window.
  PurgeWindowMessages(hwnd, thread_id);
  ForgetInputWindow(hwnd);
}

// Windows whose thread ends go with it, without messages: their procedures
// may belong to objects of that thread that are already gone.
struct ThreadWindows {
  // Set by CreateWindowExA, so threads that never made a window skip the scan at exit.
  bool created = false;
  ~ThreadWindows() {
    if (!created) return;
    const DWORD thread_id = GetCurrentThreadId();
    // Handles are collected under the lock and removed after it is released, because RemoveWindow
    // takes the same non-recursive mutex.
    std::vector<HWND> mine;
    {
      std::lock_guard lock(WindowLock());
      for (auto& [key, record] : Table().windows)
        if (record->thread_id == thread_id) mine.push_back(record->hwnd);
    }
    for (HWND hwnd : mine) RemoveWindow(hwnd);
  }
};
// The thread_local destructor runs when each thread exits.
thread_local ThreadWindows thread_windows;

// Pre-order list of a window and its descendants. Caller holds the lock.
void CollectTreeLocked(HWND hwnd, std::vector<HWND>* out) {
  auto record = LookupWindowLocked(hwnd);
  if (!record) return;
  out->push_back(hwnd);
  for (HWND child : record->children) CollectTreeLocked(child, out);
}

// Up to 16 handlers fill slots in order. A slot is stored before the count grows, so a reader that
// loads the count finds every slot below it filled.
constexpr size_t kMaxDefHandlers = 16;
std::array<std::atomic<DefWindowProcHandler>, kMaxDefHandlers> def_handlers{};
std::atomic<size_t> def_handler_count{0};

}  // namespace

std::mutex& WindowLock() { return Table().mutex; }

// Returns shared ownership, which keeps the record alive after the lock is released.
std::shared_ptr<WindowRecord> LookupWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& windows = Table().windows;
  auto found = windows.find(Key(hwnd));
  return found == windows.end() ? nullptr : found->second;
}

// The raw pointer is usable only while the lock is held, because RemoveWindow may drop the record
// once it is released.
WindowRecord* FindWindowLocked(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& index = Table().index;
  auto found = index.find(Key(hwnd));
  return found == index.end() ? nullptr : found->second;
}

// The record outlives a later destruction through the returned pointer, but IsWindow on the handle
// then fails.
std::shared_ptr<WindowRecord> LookupWindow(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  return LookupWindowLocked(hwnd);
}

// Follows parent links from hwnd upwards, so it is true when hwnd equals ancestor; owners are not
// followed.
bool IsSelfOrDescendantLocked(HWND ancestor, HWND hwnd) {
  for (auto record = LookupWindowLocked(hwnd); record; record = LookupWindowLocked(record->parent))
    if (record->hwnd == ancestor) return true;
  return false;
}

std::vector<HWND> TopLevelWindows() {
  std::lock_guard lock(WindowLock());
  return TopLevelWindowsLocked();
}

// Top-level means no parent and not message-only; owned windows are included. The order is handle
// order, which is creation order.
std::vector<HWND> TopLevelWindowsLocked() {
  std::vector<HWND> result;
  for (auto& [key, record] : Table().windows)
    if (!record->parent && !record->message_only) result.push_back(record->hwnd);
  return result;
}

}  // namespace user

using user::LookupWindow;
using user::LookupWindowLocked;
using user::WindowLock;

namespace {

ATOM RegisterClassCommon(const WNDCLASSEXA& source) {
  // The name must be a non-empty string, since atoms are refused here, and a window procedure is
  // required.
  if (!source.lpszClassName || IS_INTRESOURCE(source.lpszClassName) || !*source.lpszClassName ||
      !source.lpfnWndProc || source.cbWndExtra < 0 || source.cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto window_class = std::make_shared<user::WindowClass>();
  window_class->name = source.lpszClassName;
  window_class->style = source.style;
  window_class->proc = source.lpfnWndProc;
  window_class->wnd_extra = source.cbWndExtra;
  window_class->class_extra.assign(static_cast<size_t>(source.cbClsExtra), 0);
  window_class->instance = source.hInstance;
  window_class->icon = source.hIcon;
  window_class->icon_small = source.hIconSm;
  window_class->cursor = source.hCursor;
  window_class->background = source.hbrBackground;
  // Menu names given as integer resources are not kept; only string names are stored.
  if (source.lpszMenuName && !IS_INTRESOURCE(source.lpszMenuName))
    window_class->menu_name = source.lpszMenuName;
  // The record is built before locking; only the duplicate check, the atom and the insertion need
  // the table.
  std::lock_guard lock(WindowLock());
  auto& classes = user::Table().classes;
  std::string key = user::Folded(source.lpszClassName);
  // Names are compared after folding, so a name differing only in case is a duplicate.
  if (classes.count(key)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  window_class->atom = user::AddUserAtom(source.lpszClassName);
  if (!window_class->atom) return 0;
  classes[key] = window_class;
  return window_class->atom;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* window_class) {
  if (!window_class) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex;
  // Copies the fields into the extended form so both entry points share one validation.
  ex.style = window_class->style;
  ex.lpfnWndProc = window_class->lpfnWndProc;
  ex.cbClsExtra = window_class->cbClsExtra;
  ex.cbWndExtra = window_class->cbWndExtra;
  ex.hInstance = window_class->hInstance;
  ex.hIcon = window_class->hIcon;
  ex.hCursor = window_class->hCursor;
  ex.hbrBackground = window_class->hbrBackground;
  ex.lpszMenuName = window_class->lpszMenuName;
  ex.lpszClassName = window_class->lpszClassName;
  return RegisterClassCommon(ex);
}

BOOL UnregisterClassA(const char* class_name, HINSTANCE) {
  // The instance is ignored, so a class name is unique within the process.
  ATOM atom = 0;
  {
    std::lock_guard lock(WindowLock());
    auto window_class = user::FindClassLocked(class_name);
    if (!window_class) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE;
    }
    // Refused while any window of the class exists. The atom is released after the lock is
    // dropped.
    for (auto& [key, record] : user::Table().windows) {
      if (record->window_class == window_class) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
      }
    }
    window_class->registered = false;
    atom = window_class->atom;
    user::Table().classes.erase(user::Folded(window_class->name.c_str()));
  }
  user::DeleteUserAtom(atom);
  return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE, const char* class_name, WNDCLASSEXA* out) {
  // Accepts a name or an atom. The return value is the class atom, nonzero on success.
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(WindowLock());
  auto window_class = user::FindClassLocked(class_name);
  if (!window_class) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  out->style = window_class->style;
  out->lpfnWndProc = window_class->proc;
  out->cbClsExtra = static_cast<int>(window_class->class_extra.size());
  out->cbWndExtra = window_class->wnd_extra;
  out->hInstance = window_class->instance;
  out->hIcon = window_class->icon;
  out->hIconSm = window_class->icon_small;
  out->hCursor = window_class->cursor;
  out->hbrBackground = window_class->background;
  // Points into the class record, which lives as long as the class.
  out->lpszMenuName = window_class->menu_name.empty() ? nullptr : window_class->menu_name.c_str();
  out->lpszClassName = class_name;
  return window_class->atom;
}

BOOL GetClassInfoA(HINSTANCE instance, const char* class_name, WNDCLASSA* out) {
  WNDCLASSEXA ex;
  if (!out || !GetClassInfoExA(instance, class_name, &ex)) {
    if (!out) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  out->style = ex.style;
  out->lpfnWndProc = ex.lpfnWndProc;
  out->cbClsExtra = ex.cbClsExtra;
  out->cbWndExtra = ex.cbWndExtra;
  out->hInstance = ex.hInstance;
  out->hIcon = ex.hIcon;
  out->hCursor = ex.hCursor;
  out->hbrBackground = ex.hbrBackground;
  out->lpszMenuName = ex.lpszMenuName;
  out->lpszClassName = ex.lpszClassName;
  return TRUE;
}

// Copies at most max_count-1 characters and terminates them: "Edit" with max_count 3 gives "Ed"
// and returns 2. A valid window with a null buffer returns 0 without setting an error.
int GetClassNameA(HWND hwnd, char* buffer, int max_count) {
  std::string name;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = record->window_class->name;
  }
  if (!buffer || max_count <= 0) return 0;
  size_t count = std::min(name.size(), static_cast<size_t>(max_count - 1));
  std::memcpy(buffer, name.data(), count);
  buffer[count] = '\0';
  return static_cast<int>(count);
}

namespace {

// Sends WM_NCDESTROY children first and forgets each window after it.
void FinishDestroy(const std::vector<HWND>& tree, std::exception_ptr* error) {
  // Walking the pre-order list backwards puts every child before its parent. The first exception
  // is kept and later ones are dropped, and RemoveWindow runs even after a throw, so each window
  // is removed after its WM_NCDESTROY attempt.
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    try {
      if (IsWindow(*it)) SendMessageA(*it, WM_NCDESTROY, 0, 0);
    } catch (...) {
      if (!*error) *error = std::current_exception();
    }
    user::RemoveWindow(*it);
  }
}

}  // namespace

namespace {

// Where CW_USEDEFAULT puts top-level windows: a cascade over the work area.
RECT DefaultPlacement(int x, int y, int width, int height) {
  // One counter shared by all threads; positions repeat after every eight default-placed windows.
  static std::atomic<int> cascade{0};
  const RECT area = user::WorkArea();
  if (width == CW_USEDEFAULT) {
    const SIZE size = user::DefaultWindowSize();
    width = size.cx;
    height = size.cy;
  }
  if (x == CW_USEDEFAULT) {
    // With a step of 30, the third default window (n = 2) goes to 60 past the work area's corner.
    // A width-800 window is pulled back to right-800 when it would cross the right edge, but never
    // left of area.left.
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    const int n = cascade++ % 8;
    // The cascade stops where a larger window would leave the work area.
    x = std::max<int>(area.left, std::min<int>(area.left + n * step, area.right - width));
    y = std::max<int>(area.top, std::min<int>(area.top + n * step, area.bottom - height));
  }
  return RECT{x, y, x + width, y + height};
}

// Where a new window goes. CW_USEDEFAULT is the smallest int: it is resolved
// before sizes are added to positions.
RECT InitialPlacement(bool top_level, int x, int y, int width, int height) {
  if (!top_level) {
    // For children and message-only windows, a default x also discards y, and a default width
    // discards height, giving position 0,0 and zero size.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  } else if (x == CW_USEDEFAULT || width == CW_USEDEFAULT) {
    return DefaultPlacement(x, y, width, height);
  }
  return RECT{x, y, x + width, y + height};
}

// Enters a new window into the table, hidden and in its normal state; null,
// with the error set, when its class or its parent is not there.
std::shared_ptr<user::WindowRecord> AddWindowRecord(const CREATESTRUCTA& create, bool message_only,
                                                    bool child) {
  const HWND parent = create.hwndParent;
  const DWORD style = static_cast<DWORD>(create.style);
  std::lock_guard lock(WindowLock());
  auto window_class = user::FindClassLocked(create.lpszClass);
  if (!window_class) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // The parent must exist, except for message-only windows, whose parent is HWND_MESSAGE.
  if (!message_only && parent && !LookupWindowLocked(parent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (child && !parent) {
    SetLastError(user::ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  auto record = std::make_shared<user::WindowRecord>();
  auto& table = user::Table();
  // Handles are taken under the lock, so they are unique and increase with each window.
  record->hwnd = reinterpret_cast<HWND>(table.next_handle++);
  record->thread_id = GetCurrentThreadId();
  record->window_class = window_class;
  record->instance = create.hInstance;
  record->proc = window_class->proc;
  record->message_only = message_only;
  // Children take their id from hMenu and join the end of the parent's list, so sibling order is
  // creation order.
  if (child) {
    record->parent = parent;
    record->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(create.hMenu));
    LookupWindowLocked(parent)->children.push_back(record->hwnd);
  } else if (!message_only && parent) {
    // Ownership always goes to a top-level window.
    record->owner = user::TopLevelOfLocked(parent);
  }
  record->extra.assign(static_cast<size_t>(window_class->wnd_extra), 0);
  // Shown and put in its state after creation, as ShowWindow would.
  record->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  record->ex_style = create.dwExStyle;
  record->window_rect = RECT{create.x, create.y, create.x + create.cx, create.y + create.cy};
  // The client area starts as the whole window until StoreFirstClientRect replaces it.
  record->client_rect = RECT{0, 0, create.cx, create.cy};
  // Only windows that are not children get a top-level z value.
  if (!child) record->z = user::NextTopZLocked();
  table.windows[user::Key(record->hwnd)] = record;
  table.index[user::Key(record->hwnd)] = record.get();
  return record;
}

// The client rectangle the new window's frame leaves, as WM_NCCALCSIZE gives it.
void StoreFirstClientRect(HWND hwnd, const CREATESTRUCTA& create) {
  // An in/out rectangle: it starts as the window rectangle and the handler shrinks it to the
  // client area.
  RECT client{create.x, create.y, create.x + create.cx, create.y + create.cy};
  SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  std::lock_guard lock(WindowLock());
  // Looked up again because the handler may have destroyed the window.
  if (auto live = LookupWindowLocked(hwnd)) {
    const RECT& w = live->window_rect;
    // The client rectangle is stored relative to the window, and an inverted result becomes
    // zero-sized. For a window at 100,100, a client of 104,126,296,246 is stored as 4,26,196,146.
    live->client_rect =
        RECT{client.left - w.left, client.top - w.top, std::max(client.right, client.left) - w.left,
             std::max(client.bottom, client.top) - w.top};
  }
}

// The new window's first WM_SIZE and WM_MOVE, then the state and visibility its style asks for.
void SizeAndShowNewWindow(HWND hwnd, DWORD style, HWND origin_parent) {
  RECT client;
  // WM_SIZE carries the client size; WM_MOVE carries the client origin mapped to origin_parent,
  // which is null for top-level windows and so gives screen coordinates.
  GetClientRect(hwnd, &client);
  SendMessageA(
      hwnd, WM_SIZE, SIZE_RESTORED,
      static_cast<LPARAM>(MAKELONG(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom))));
  POINT origin{};
  MapWindowPoints(hwnd, origin_parent, &origin, 1);
  SendMessageA(hwnd, WM_MOVE, 0,
               static_cast<LPARAM>(MAKELONG(static_cast<WORD>(origin.x), static_cast<WORD>(origin.y))));
  // Each later step checks IsWindow, because the WM_SIZE and WM_MOVE handlers may destroy the
  // window. A window without WS_VISIBLE takes its state and is then hidden again.
  if (IsWindow(hwnd) && (style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    const bool visible = style & WS_VISIBLE;
    ShowWindow(hwnd, (style & WS_MINIMIZE) ? (visible ? SW_SHOWMINNOACTIVE : SW_MINIMIZE) : SW_SHOWMAXIMIZED);
    if (!visible && IsWindow(hwnd)) ShowWindow(hwnd, SW_HIDE);
  } else if (IsWindow(hwnd) && (style & WS_VISIBLE)) {
    ShowWindow(hwnd, SW_SHOW);
  }
}

// WM_NCCREATE, WM_CREATE and the first size, move and show; false when the
// window refused to be made. A failed creation leaves no half-made window behind.
bool SendCreationMessages(HWND hwnd, CREATESTRUCTA& create, bool message_only, bool child) {
  try {
    // A zero reply is a refusal: no WM_CREATE or WM_DESTROY follows, and the record is removed
    // after WM_NCDESTROY. An exception from that message is rethrown.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
      // Refused before it was created: only the non-client end is reported.
      std::exception_ptr error;
      FinishDestroy({hwnd}, &error);
      if (error) std::rethrow_exception(error);
      return false;
    }
    // Message-only windows keep the client rectangle set when the record was made.
    if (!message_only && IsWindow(hwnd)) StoreFirstClientRect(hwnd, create);
    // A reply of -1 to WM_CREATE destroys the window fully. The IsWindow checks cover procedures
    // that destroy the window themselves.
    if (IsWindow(hwnd) && SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
      DestroyWindow(hwnd);
      return false;
    }
    if (!message_only && IsWindow(hwnd))
      SizeAndShowNewWindow(hwnd, static_cast<DWORD>(create.style), child ? create.hwndParent : nullptr);
  } catch (...) {
    // Any exception from a procedure destroys the window before it propagates to the caller.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
    throw;
  }
  return true;
}

}  // namespace

HWND CreateWindowExA(DWORD ex_style, const char* class_name, const char* window_name, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // These installers run on every creation, before any message is sent.
  user::InstallSentMessageDelivery();
  user::InstallGeometry();
  user::InstallPainting();
  user::InstallNonClient();
  user::InstallIcons();
  // The desktop as parent makes an ordinary top-level window.
  if (parent == GetDesktopWindow()) parent = nullptr;
  // Posts to the window must find its thread's queue from the start.
  CurrentThreadQueue();
  // An HWND_MESSAGE parent makes a message-only window, which is never a child even with WS_CHILD.
  const bool message_only = parent == HWND_MESSAGE;
  const bool child = !message_only && (style & WS_CHILD);
  const RECT placement = InitialPlacement(!child && !message_only, x, y, width, height);
  CREATESTRUCTA create;
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  // Sizes come from the resolved placement, so CW_USEDEFAULT never reaches the record.
  create.cx = placement.right - placement.left;
  create.cy = placement.bottom - placement.top;
  create.x = placement.left;
  create.y = placement.top;
  create.style = static_cast<LONG>(style);
  create.lpszName = window_name;
  create.lpszClass = class_name;
  create.dwExStyle = ex_style;

  auto record = AddWindowRecord(create, message_only, child);
  if (!record) return nullptr;
  // Marks the thread so that its remaining windows are removed when it exits.
  user::thread_windows.created = true;
  const HWND hwnd = record->hwnd;
  // Only top-level windows that are not message-only get a native window, opened before any
  // creation message.
  if (!child && !message_only) user::OpenNativeWindow(hwnd);
  // When CreationAllowed refuses, the record is removed without any message being sent.
  if (!user::CreationAllowed(hwnd, &create)) {
    user::RemoveWindow(hwnd);
    return nullptr;
  }
  if (!SendCreationMessages(hwnd, create, message_only, child)) return nullptr;
  // Null when the window destroyed itself during creation.
  return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
  if (!user::DestructionAllowed(hwnd)) return FALSE;
  std::vector<HWND> owned;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Only the thread that created the window may destroy it.
    if (record->thread_id != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A repeated call during the same destruction returns TRUE at once, which stops recursion
    // through owners and handlers.
    if (record->destroying) return TRUE;
    record->destroying = true;
    // Owned windows of the same thread are destroyed before their owner; owned windows of other
    // threads only lose the owner link.
    for (auto& [key, other] : user::Table().windows) {
      if (other->owner != hwnd) continue;
      if (other->thread_id == record->thread_id)
        owned.push_back(other->hwnd);
      else
        other->owner = nullptr;  // a window of another thread cannot be destroyed from here
    }
  }
  std::exception_ptr error;
  // The first exception is kept and destruction continues, so one throwing handler does not leave
  // part of the tree alive.
  for (HWND window : owned) {
    try {
      DestroyWindow(window);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  // Hiding first lets whatever was under the window repaint.
  if (IsWindowVisible(hwnd)) {
    try {
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  std::vector<HWND> tree;
  {
    std::lock_guard lock(WindowLock());
    // Every descendant is marked before any WM_DESTROY is sent, so a nested DestroyWindow on one
    // of them returns early.
    user::CollectTreeLocked(hwnd, &tree);
    for (HWND window : tree) LookupWindowLocked(window)->destroying = true;
  }
  // WM_DESTROY goes out in pre-order: each parent before its children.
  for (HWND window : tree) {
    try {
      if (IsWindow(window)) SendMessageA(window, WM_DESTROY, 0, 0);
    } catch (...) {
      if (!error) error = std::current_exception();
    }
  }
  // Children made while handling WM_DESTROY go as well.
  {
    std::lock_guard lock(WindowLock());
    std::vector<HWND> now;
    user::CollectTreeLocked(hwnd, &now);
    // Windows found only now go at the end of the list, so FinishDestroy's backward walk reaches
    // them first.
    for (HWND window : now)
      if (std::find(tree.begin(), tree.end(), window) == tree.end()) tree.push_back(window);
  }
  FinishDestroy(tree, &error);
  // The class library relies on its exceptions reaching the caller.
  if (error) std::rethrow_exception(error);
  return TRUE;
}

// The desktop handle counts as a window even though it has no record.
BOOL IsWindow(HWND hwnd) { return hwnd == GetDesktopWindow() || LookupWindow(hwnd) ? TRUE : FALSE; }

HWND GetParent(HWND hwnd) {
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // For a top-level window this returns the owner.
  return record->parent ? record->parent : record->owner;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  // True when hwnd's chain of parents reaches parent, so a grandchild counts; a window is not its
  // own child.
  return record && record->parent && user::IsSelfOrDescendantLocked(parent, record->parent) ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* process_id) {
  auto record = LookupWindow(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The process id is the POSIX process id.
  if (process_id) *process_id = static_cast<DWORD>(getpid());
  return record->thread_id;
}

namespace {

// Reads or writes one long value; `value` is null for a read. Returns the
// previous value. Integers of `size` bytes at a non-negative index are extra bytes.
LONG_PTR AccessLong(HWND hwnd, int index, const LONG_PTR* value, size_t size) {
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (!record) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    // index plus size must fit in the extra bytes: with 8 bytes, a 32-bit access at 4 works and a
    // pointer-sized access at 4 is refused.
    if (static_cast<size_t>(index) + size > record->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    BYTE* at = record->extra.data() + index;
    LONG_PTR previous = 0;
    // 32-bit accesses read and write a LONG, sign-extending the old value into the result.
    if (size == sizeof(LONG)) {
      LONG small = 0;
      std::memcpy(&small, at, sizeof small);
      previous = small;
      if (value) {
        small = static_cast<LONG>(*value);
        std::memcpy(at, &small, sizeof small);
      }
    } else {
      std::memcpy(&previous, at, sizeof previous);
      if (value) std::memcpy(at, value, sizeof *value);
    }
    return previous;
  }
  // Converts between LONG_PTR and the field's own type, returning the old value and storing the
  // new one only for writes.
  auto swap = [&](auto& field) {
    using Field = std::remove_reference_t<decltype(field)>;
    LONG_PTR previous;
    if constexpr (std::is_pointer_v<Field>)
      previous = reinterpret_cast<LONG_PTR>(field);
    else
      previous = static_cast<LONG_PTR>(field);
    if (value) {
      if constexpr (std::is_pointer_v<Field>)
        field = reinterpret_cast<Field>(*value);
      else
        field = static_cast<Field>(*value);
    }
    return previous;
  };
  // Pointers do not fit the 32-bit accessors.
  const bool pointer = index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT;
  if (pointer && size == sizeof(LONG)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return swap(record->proc);
    case GWLP_HINSTANCE:
      return swap(record->instance);
    case GWLP_HWNDPARENT:
      // For a child this reads the parent and leaves it unchanged even on a write; otherwise it
      // reads or replaces the owner.
      return record->parent ? reinterpret_cast<LONG_PTR>(record->parent) : swap(record->owner);
    case GWLP_ID:
      return swap(record->id);
    case GWLP_USERDATA:
      return swap(record->user_data);
    case GWL_STYLE:
      return swap(record->style);
    case GWL_EXSTYLE:
      return swap(record->ex_style);
    default:
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
  }
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  return AccessLong(hwnd, index, nullptr, sizeof(LONG_PTR));
}

namespace {

// Style changes are announced before and after, as callers expect.
LONG_PTR SetStyleLong(HWND hwnd, int index, LONG_PTR value, size_t size) {
  STYLESTRUCT change;
  // The old value is read first. A WM_STYLECHANGING handler may rewrite styleNew, and the
  // rewritten value is what gets stored.
  change.styleOld = static_cast<DWORD>(AccessLong(hwnd, index, nullptr, size));
  change.styleNew = static_cast<DWORD>(value);
  if (!IsWindow(hwnd)) return 0;
  SendMessageA(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(static_cast<intptr_t>(index)),
               reinterpret_cast<LPARAM>(&change));
  LONG_PTR wanted = static_cast<LONG_PTR>(change.styleNew);
  // The value returned is the one actually replaced by the store.
  const LONG_PTR previous = AccessLong(hwnd, index, &wanted, size);
  SendMessageA(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(static_cast<intptr_t>(index)),
               reinterpret_cast<LPARAM>(&change));
  return previous;
}

}  // namespace

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  // Style changes go through the announcing path; every other index is written directly.
  if (index == GWL_STYLE || index == GWL_EXSTYLE) return SetStyleLong(hwnd, index, value, sizeof(LONG_PTR));
  return AccessLong(hwnd, index, &value, sizeof(LONG_PTR));
}

LONG GetWindowLongA(HWND hwnd, int index) {
  return static_cast<LONG>(AccessLong(hwnd, index, nullptr, sizeof(LONG)));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  if (index == GWL_STYLE || index == GWL_EXSTYLE)
    return static_cast<LONG>(SetStyleLong(hwnd, index, static_cast<DWORD>(value), sizeof(LONG)));
  LONG_PTR wide = value;
  return static_cast<LONG>(AccessLong(hwnd, index, &wide, sizeof(LONG)));
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A null procedure returns 0 instead of being called.
  return proc ? proc(hwnd, message, wparam, lparam) : 0;
}

void AddDefWindowProcHandler(DefWindowProcHandler handler) {
  size_t slot = user::def_handler_count.load();
  // Null handlers and registrations beyond the 16 slots are ignored.
  if (!handler || slot >= user::kMaxDefHandlers) return;
  user::def_handlers[slot].store(handler);
  user::def_handler_count.store(slot + 1);
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const size_t handlers = user::def_handler_count.load();
  // Handlers are tried in registration order, and the first that returns true supplies the result.
  for (size_t i = 0; i < handlers; ++i) {
    LRESULT result = 0;
    DefWindowProcHandler handler = user::def_handlers[i].load();
    if (handler && handler(hwnd, message, wparam, lparam, &result)) return result;
  }
  switch (message) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      // Keeps the creation title as the window text; integer resource names are ignored.
      if (create && create->lpszName && !IS_INTRESOURCE(create->lpszName)) {
        std::lock_guard lock(WindowLock());
        if (auto record = LookupWindowLocked(hwnd)) record->text = create->lpszName;
      }
      return TRUE;
    }
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT: {
      std::lock_guard lock(WindowLock());
      auto record = LookupWindowLocked(hwnd);
      if (!record) return FALSE;
      // A null lparam clears the text.
      record->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lparam);
      if (!buffer || wparam == 0) return 0;
      std::lock_guard lock(WindowLock());
      auto record = LookupWindowLocked(hwnd);
      if (!record) {
        buffer[0] = '\0';
        return 0;
      }
      // Copies at most wparam-1 characters and always terminates them, returning the count copied.
      size_t count = std::min(record->text.size(), static_cast<size_t>(wparam - 1));
      std::memcpy(buffer, record->text.data(), count);
      buffer[count] = '\0';
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lock(WindowLock());
      auto record = LookupWindowLocked(hwnd);
      return record ? static_cast<LRESULT>(record->text.size()) : 0;
    }
    default:
      return 0;
  }
}

BOOL SetWindowTextA(HWND hwnd, const char* text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The text goes through WM_SETTEXT, so the window procedure sees and may handle it.
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, char* buffer, int max_count) {
  if (!buffer || max_count <= 0) return 0;
  // The buffer is terminated before the handle is checked, so it holds an empty string on failure.
  buffer[0] = '\0';
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(
      SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(max_count), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// Only looks atoms up and never adds them, so a name that was never set gives 0 and the lookup
// fails at once.
ATOM PropAtom(const char* name) {
  if (!name) return 0;
  if (IS_INTRESOURCE(name)) return static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  return GlobalFindAtomA(name);
}

}  // namespace

BOOL SetPropA(HWND hwnd, const char* name, HANDLE data) {
  // A null name, or integer atom 0, is refused.
  if (!name || (IS_INTRESOURCE(name) && !reinterpret_cast<uintptr_t>(name))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const bool by_name = !IS_INTRESOURCE(name);
  // GlobalAddAtomA adds a reference on every call; a reference the property does not keep is
  // released afterwards.
  ATOM atom = by_name ? GlobalAddAtomA(name) : static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
  if (!atom) return FALSE;
  bool release = false;
  bool stored = false;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) {
      // When the window disappears between the two checks, the new atom reference is released.
      release = by_name;
    } else {
      stored = true;
      auto [it, inserted] = record->props.try_emplace(atom);
      it->second.value = data;
      // The property holds one reference to its name at most.
      if (by_name && !it->second.owns_atom)
        it->second.owns_atom = true;
      else
        release = by_name;
    }
  }
  // Atom references are released outside the window lock.
  if (release) GlobalDeleteAtom(atom);
  return stored ? TRUE : FALSE;
}

HANDLE GetPropA(HWND hwnd, const char* name) {
  ATOM atom = PropAtom(name);
  if (!atom) return nullptr;
  std::lock_guard lock(WindowLock());
  auto record = LookupWindowLocked(hwnd);
  if (!record) return nullptr;
  auto found = record->props.find(atom);
  return found == record->props.end() ? nullptr : found->second.value;
}

HANDLE RemovePropA(HWND hwnd, const char* name) {
  ATOM atom = PropAtom(name);
  if (!atom) return nullptr;
  user::WindowProp prop;
  {
    std::lock_guard lock(WindowLock());
    auto record = LookupWindowLocked(hwnd);
    if (!record) return nullptr;
    auto found = record->props.find(atom);
    if (found == record->props.end()) return nullptr;
    prop = found->second;
    record->props.erase(found);
  }
  // The property's own atom reference goes with it; the stored data is returned to the caller.
  if (prop.owns_atom) GlobalDeleteAtom(atom);
  return prop.value;
}

}  // namespace plat
