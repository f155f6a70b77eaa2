/*
 * Shows tray icons as StatusNotifierItem objects on the session bus and shows balloons through the
 * notifications service. Each (window, id) pair has one Item with its own private connection and
 * bus thread, kept in a shared map. The icon pixels, tip and callback message live under the
 * Item's mutex: Shell_NotifyIconA writes them, and the bus thread reads them while it answers the
 * panel's property reads. On the bus thread, the panel's clicks become mouse messages posted to
 * the window, and notification signals become NIN_ events. When a watcher appears or registers a
 * host, the window receives the "TaskbarCreated" message so it can add its icons again.
 */
#include "platform/shell/NotifyIcon.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/shell/DBus.h"
#include "platform/user/Atoms.h"
#include "platform/user/Icon.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"

namespace plat {

namespace {
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr int kCallTimeoutMs = 2000;

std::string ProgramName() { return program_invocation_short_name; }

std::mutex title_mutex;
// The string is allocated once and never freed, so it stays usable while other statics are being
// destroyed at exit.
std::string& TitleText() {
  static auto* title = new std::string;
  return *title;
}

// What the panel names the icons by: the application's title once the
// program gave it, else the program's file name.
std::string ApplicationTitle() {
  std::lock_guard lock(title_mutex);
  return TitleText().empty() ? ProgramName() : TitleText();
}

// The item's methods with their two arguments; Scroll takes a delta and an orientation.
bool KnownItemMethod(const char* member) {
  for (const char* m : {"Activate", "SecondaryActivate", "ContextMenu", "Scroll"})
    if (std::strcmp(member, m) == 0) return true;
  return false;
}

// One icon: its bus connection and what the panel may read from it.
class Item {
 public:
  // Icons of several windows may share an identifier: each gets a name of its own.
  Item(HWND hwnd, UINT id) : hwnd_(hwnd), id_(id) {
    // The process id keeps names of different programs apart, and the atomic counter keeps this
    // process's items apart without a lock, e.g. "org.kde.StatusNotifierItem-4711-2".
    static std::atomic<unsigned> made{0};
    name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
  }
  // The bus thread reads the icon's fields while it answers the panel: it
  // ends before any of them goes.
  ~Item() { bus_.reset(); }
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // The bus thread is already running, so the filter goes in before the name is requested and the
  // panel's first call finds it. The three match rules subscribe to the watcher's owner changes,
  // every notification signal and host registration.
  bool Connect() {
    bus_ = BusConnection::Open(BusConnection::Bus::session, true);
    if (!bus_) return false;
    bus_->SetFilter([this](DBusConnection* c, DBusMessage* m) { return Filter(c, m); });
    bus_->AddMatch(
        std::string("type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
        kWatcher + "'");
    bus_->AddMatch(std::string("type='signal',interface='") + kNotifications + "'");
    bus_->AddMatch(std::string("type='signal',interface='") + kWatcher +
                   "',member='StatusNotifierHostRegistered'");
    return bus_->RequestName(name_);
  }

  // Succeeds only when the watcher replied and a panel is behind it. A missing watcher makes the
  // call return null.
  bool Register() {
    DBusMessagePtr call = NewMethodCall(kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem");
    const char* name = name_.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    return bus_->Call(call.get(), kCallTimeoutMs) != nullptr && HostPresent();
  }

  // A watcher without a panel behind it shows nothing. One that does not
  // say is taken at its word.
  bool HostPresent() {
    DBusMessagePtr call = NewMethodCall(kWatcher, kWatcherPath, kProperties, "Get");
    const char *interface = kWatcher, *property = "IsStatusNotifierHostRegistered";
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    DBusMessagePtr reply = bus_->Call(call.get(), kCallTimeoutMs);
    DBusMessageIter it, variant;
    // Any failed call or unexpected reply shape counts as "present", so the icon is not reported
    // as hidden on doubtful evidence.
    if (!reply || dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_METHOD_RETURN ||
        !dbus_message_iter_init(reply.get(), &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT)
      return true;
    dbus_message_iter_recurse(&it, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_BOOLEAN) return true;
    dbus_bool_t present = true;
    dbus_message_iter_get_basic(&variant, &present);
    return present;
  }

  // `announce` is false for an item not yet on the bus, where signals would reach nobody. The
  // signals are sent after the lock is released.
  void Take(const NOTIFYICONDATAA& data, bool announce) {
    bool icon = false, tip = false;
    {
      std::lock_guard lock(mutex_);
      if (data.uFlags & NIF_MESSAGE) callback_ = data.uCallbackMessage;
      if (data.uFlags & NIF_TIP) {
        // strnlen bounds the copy even when szTip fills its array with no terminating NUL.
        std::string next(data.szTip, strnlen(data.szTip, sizeof data.szTip));
        tip = next != tip_;
        tip_ = next;
      }
      // A null or unreadable icon leaves width_ at 0, and AppendPixmaps then sends an empty array.
      if (data.uFlags & NIF_ICON) {
        icon = true;
        width_ = height_ = 0;
        pixels_.clear();
        if (std::optional<user::IconImage> image =
                data.hIcon ? user::IconPicture(data.hIcon) : std::nullopt) {
          width_ = image->width;
          height_ = image->height;
          // ARGB32 in network byte order.
          for (uint32_t p : image->pixels)
            for (int shift = 24; shift >= 0; shift -= 8) pixels_.push_back(static_cast<uint8_t>(p >> shift));
        }
      }
    }
    if (!announce) return;
    if (icon) Signal("NewIcon");
    if (tip) Signal("NewToolTip");
  }

  // Passing the last notification id asks the server to replace that balloon; 0, the first time,
  // asks for a new one. The returned id is stored so that NotificationSignal can pick this
  // balloon's signals out of all the others.
  bool Notify(const NOTIFYICONDATAA& data) {
    DBusMessagePtr call = NewMethodCall(kNotifications, kNotificationsPath, kNotifications, "Notify");
    std::string app = ProgramName(),
                title(data.szInfoTitle, strnlen(data.szInfoTitle, sizeof data.szInfoTitle));
    std::string body(data.szInfo, strnlen(data.szInfo, sizeof data.szInfo));
    const char *app_c = app.c_str(), *icon = "", *summary = title.c_str(), *text = body.c_str();
    dbus_uint32_t replaces;
    {
      std::lock_guard lock(mutex_);
      replaces = notification_;
    }
    auto timeout = static_cast<dbus_int32_t>(data.uTimeout);
    DBusMessageIter args, actions, hints, entry, variant;
    dbus_message_iter_init_append(call.get(), &args);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app_c);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &actions);
    // Actions come as key/label pairs. "default" is the key the server reports when the balloon
    // body is clicked.
    for (const char* action : {"default", "Open"})
      dbus_message_iter_append_basic(&actions, DBUS_TYPE_STRING, &action);
    dbus_message_iter_close_container(&args, &actions);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &hints);
    dbus_message_iter_open_container(&hints, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    const char* urgency_key = "urgency";
    // NIIF_ERROR gives urgency 2; every other flag gives 1.
    unsigned char urgency = data.dwInfoFlags == NIIF_ERROR ? 2 : 1;
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &urgency_key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "y", &variant);
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BYTE, &urgency);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(&hints, &entry);
    dbus_message_iter_close_container(&args, &hints);
    dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &timeout);
    DBusMessagePtr reply = bus_->Call(call.get(), kCallTimeoutMs);
    dbus_uint32_t id = 0;
    DBusError error;
    dbus_error_init(&error);
    // A missing or malformed reply leaves the stored id unchanged and sends no NIN_BALLOONSHOW.
    bool ok = reply && dbus_message_get_args(reply.get(), &error, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    if (!ok) return false;
    {
      std::lock_guard lock(mutex_);
      notification_ = id;
    }
    Post(NIN_BALLOONSHOW);
    return true;
  }

  POINT Position() {
    std::lock_guard lock(mutex_);
    return pos_;
  }

 private:
  // callback_ stays 0 until a NIF_MESSAGE is given, and until then nothing is posted. wParam
  // carries the icon id and lParam the event.
  void Post(UINT event) {
    UINT callback;
    {
      std::lock_guard lock(mutex_);
      callback = callback_;
    }
    if (callback) PostMessageA(hwnd_, callback, id_, static_cast<LPARAM>(event));
  }

  void Signal(const char* member) {
    DBusMessagePtr signal(dbus_message_new_signal(kItemPath, kItemInterface, member));
    bus_->Send(signal.get());
  }

  // Signals return false so other handlers on the connection still see them. Method calls to any
  // path other than kItemPath are left unhandled.
  bool Filter(DBusConnection* connection, DBusMessage* message) {
    if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged"))
      return OwnerChanged(message);
    if (dbus_message_is_signal(message, kWatcher, "StatusNotifierHostRegistered")) {
      // A panel came up behind a watcher that had none.
      PostMessageA(hwnd_, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
      return false;
    }
    if (dbus_message_is_signal(message, kNotifications, "NotificationClosed") ||
        dbus_message_is_signal(message, kNotifications, "ActionInvoked"))
      return NotificationSignal(message);
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
        std::strcmp(dbus_message_get_path(message) ? dbus_message_get_path(message) : "", kItemPath) != 0)
      return false;
    // A success reply is made up front and replaced by an error reply when the call cannot be
    // served.
    DBusMessagePtr reply(dbus_message_new_method_return(message));
    const char* member = dbus_message_get_member(message) ? dbus_message_get_member(message) : "";
    if (dbus_message_has_interface(message, kItemInterface)) {
      if (!KnownItemMethod(member)) {
        reply.reset(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "no such method"));
      } else {
        dbus_int32_t x = 0, y = 0;
        DBusError error;
        dbus_error_init(&error);
        // Arguments that are not two ints leave x and y at 0. That is the case for Scroll, which
        // Pointer ignores anyway.
        dbus_message_get_args(message, &error, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
        dbus_error_free(&error);
        Pointer(member, x, y);
      }
    } else if (dbus_message_is_method_call(message, kProperties, "Get")) {
      const char *interface = nullptr, *property = nullptr;
      DBusError error;
      dbus_error_init(&error);
      bool ok = dbus_message_get_args(message, &error, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING,
                                      &property, DBUS_TYPE_INVALID);
      dbus_error_free(&error);
      DBusMessageIter args;
      dbus_message_iter_init_append(reply.get(), &args);
      // The short-circuit keeps strcmp away from `interface`, which is still null when the
      // arguments failed to parse.
      if (!ok || std::strcmp(interface, kItemInterface) != 0) {
        reply.reset(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_INTERFACE, "no such interface"));
      } else if (!AppendProperty(&args, property)) {
        reply.reset(dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_PROPERTY, "no such property"));
      }
    } else if (dbus_message_is_method_call(message, kProperties, "GetAll")) {
      DBusMessageIter args, dict, entry;
      dbus_message_iter_init_append(reply.get(), &args);
      dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict);
      // Each dictionary entry holds the name and then the variant that AppendProperty opens.
      for (const ItemProperty& property : kItemProperties) {
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &property.name);
        AppendProperty(&entry, property.name);
        dbus_message_iter_close_container(&dict, &entry);
      }
      dbus_message_iter_close_container(&args, &dict);
    } else if (dbus_message_is_method_call(message, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
      static const std::string text = IntrospectionXml();
      const char* xml = text.c_str();
      dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
    } else {
      return false;
    }
    // Returning true after sending keeps the library from answering the same call again.
    dbus_connection_send(connection, reply.get(), nullptr);
    return true;
  }

  // Activate maps to the left button, ContextMenu to the right and SecondaryActivate to the
  // middle.
  void Pointer(const char* member, int x, int y) {
    UINT down = 0, up = 0;
    if (std::strcmp(member, "Activate") == 0) {
      down = WM_LBUTTONDOWN;
      up = WM_LBUTTONUP;
    } else if (std::strcmp(member, "ContextMenu") == 0) {
      down = WM_RBUTTONDOWN;
      up = WM_RBUTTONUP;
    } else if (std::strcmp(member, "SecondaryActivate") == 0) {
      down = WM_MBUTTONDOWN;
      up = WM_MBUTTONUP;
    } else {
      return;  // scrolling has no counterpart
    }
    bool twice = false;
    {
      std::lock_guard lock(mutex_);
      pos_ = POINT{x, y};
      // The panel reports each click of the primary button; a second at the
      // same place within the double-click time is a double click, as a
      // window hears it: down, up, double click, up.
      const DWORD now = GetTickCount();
      // E.g. a press at tick 1000 arms last_activate_. A second press at tick 1300, within 4 px
      // and a 500 ms double-click time, makes `twice` true and disarms it, so a third press starts
      // again. The unsigned subtraction stays correct when the tick count wraps.
      if (down == WM_LBUTTONDOWN) {
        twice = last_activate_ && now - last_activate_at_ <= GetDoubleClickTime() &&
                std::abs(x - last_activate_pos_.x) <= 4 && std::abs(y - last_activate_pos_.y) <= 4;
        last_activate_ = !twice;
        last_activate_at_ = now;
        last_activate_pos_ = pos_;
      }
    }
    // The pointer is over the icon when the panel reports a press there.
    Post(WM_MOUSEMOVE);
    Post(twice ? WM_LBUTTONDBLCLK : down);
    Post(up);
  }

  // An empty new owner means the watcher went away, and only a new owner triggers the message.
  // Returns false so the signal stays unhandled.
  bool OwnerChanged(DBusMessage* message) {
    const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
    DBusError error;
    dbus_error_init(&error);
    bool ok = dbus_message_get_args(message, &error, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                    DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID);
    dbus_error_free(&error);
    // A panel that comes back asks for the icons again, as after a restart.
    if (ok && std::strcmp(name, kWatcher) == 0 && *new_owner)
      PostMessageA(hwnd_, RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    return false;
  }

  // The notification match takes in every program's balloons, so only the id stored by Notify
  // counts; 0 never matches.
  bool NotificationSignal(DBusMessage* message) {
    dbus_uint32_t id = 0;
    DBusMessageIter it;
    if (!dbus_message_iter_init(message, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32)
      return false;
    dbus_message_iter_get_basic(&it, &id);
    {
      std::lock_guard lock(mutex_);
      if (id == 0 || id != notification_) return false;
    }
    if (!dbus_message_iter_next(&it)) return false;
    if (dbus_message_is_signal(message, kNotifications, "NotificationClosed")) {
      dbus_uint32_t reason = 0;
      if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_UINT32) dbus_message_iter_get_basic(&it, &reason);
      // Expired or dismissed; one closed by a call was not the user's doing.
      if (reason == 1 || reason == 2) Post(NIN_BALLOONTIMEOUT);
    } else if (dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_STRING) {
      const char* key = nullptr;
      dbus_message_iter_get_basic(&it, &key);
      // Only the body click, reported as "default", is passed to the window.
      if (std::strcmp(key, "default") == 0) Post(NIN_BALLOONUSERCLICK);
    }
    return false;
  }

  // The caller holds mutex_, since width_, height_ and pixels_ are read here.
  void AppendPixmaps(DBusMessageIter* into) {
    DBusMessageIter array, pixmap, bytes;
    dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "(iiay)", &array);
    if (width_ > 0) {
      dbus_int32_t w = width_, h = height_;
      dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &pixmap);
      dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &w);
      dbus_message_iter_append_basic(&pixmap, DBUS_TYPE_INT32, &h);
      dbus_message_iter_open_container(&pixmap, DBUS_TYPE_ARRAY, "y", &bytes);
      const uint8_t* data = pixels_.data();
      dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, static_cast<int>(pixels_.size()));
      dbus_message_iter_close_container(&pixmap, &bytes);
      dbus_message_iter_close_container(&array, &pixmap);
    }
    dbus_message_iter_close_container(into, &array);
  }

  static void AppendString(DBusMessageIter* variant, const std::string& text) {
    const char* c = text.c_str();
    dbus_message_iter_append_basic(variant, DBUS_TYPE_STRING, &c);
  }

  // Every property the panel may read with its type, in the order GetAll gives them.
  struct ItemProperty {
    const char* name;
    const char* signature;
  };
  // The signatures serve both the variant each value is wrapped in and the introspection XML.
  static constexpr ItemProperty kItemProperties[] = {{"Category", "s"},
                                                     {"Id", "s"},
                                                     {"Title", "s"},
                                                     {"Status", "s"},
                                                     {"WindowId", "i"},
                                                     {"IconName", "s"},
                                                     {"IconPixmap", "a(iiay)"},
                                                     {"OverlayIconName", "s"},
                                                     {"OverlayIconPixmap", "a(iiay)"},
                                                     {"AttentionIconName", "s"},
                                                     {"AttentionIconPixmap", "a(iiay)"},
                                                     {"AttentionMovieName", "s"},
                                                     {"ToolTip", "(sa(iiay)ss)"},
                                                     {"ItemIsMenu", "b"},
                                                     {"Menu", "o"}};

  static std::string IntrospectionXml() {
    std::string xml =
        "<node><interface name=\"org.kde.StatusNotifierItem\">"
        "<method name=\"Activate\"><arg type=\"i\"/><arg type=\"i\"/></method>"
        "<method name=\"SecondaryActivate\"><arg type=\"i\"/><arg type=\"i\"/></method>"
        "<method name=\"ContextMenu\"><arg type=\"i\"/><arg type=\"i\"/></method>"
        "<method name=\"Scroll\"><arg type=\"i\"/><arg type=\"s\"/></method>";
    for (const ItemProperty& property : kItemProperties)
      xml += std::string("<property name=\"") + property.name + "\" type=\"" + property.signature +
             "\" access=\"read\"/>";
    xml +=
        "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
        "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
        "<signal name=\"NewStatus\"><arg type=\"s\"/></signal></interface></node>";
    return xml;
  }

  // The title is fetched before mutex_ is locked, so title_mutex and mutex_ are never held
  // together. An unknown name returns false with nothing appended, which GetAll never hits because
  // it passes only known names.
  bool AppendProperty(DBusMessageIter* into, const char* property) {
    const std::string title = ApplicationTitle();
    std::lock_guard lock(mutex_);
    std::string p = property ? property : "";
    const auto* known = std::find_if(std::begin(kItemProperties), std::end(kItemProperties),
                                     [&](const ItemProperty& k) { return p == k.name; });
    if (known == std::end(kItemProperties)) return false;
    const char* signature = known->signature;
    const bool pixmaps = std::string_view(signature) == "a(iiay)";
    DBusMessageIter variant;
    dbus_message_iter_open_container(into, DBUS_TYPE_VARIANT, signature, &variant);
    if (p == "Category") {
      AppendString(&variant, "ApplicationStatus");
    } else if (p == "Id" || p == "Title") {
      AppendString(&variant, title);
    } else if (p == "Status") {
      AppendString(&variant, "Active");
    } else if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" ||
               p == "AttentionMovieName") {
      // The icon travels as pixels; nothing lies over it and it never asks for attention.
      AppendString(&variant, "");
    } else if (p == "IconPixmap") {
      AppendPixmaps(&variant);
    } else if (pixmaps) {
      DBusMessageIter none;
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "(iiay)", &none);
      dbus_message_iter_close_container(&variant, &none);
    } else if (p == "ToolTip") {
      DBusMessageIter tip;
      dbus_message_iter_open_container(&variant, DBUS_TYPE_STRUCT, nullptr, &tip);
      AppendString(&tip, "");
      AppendPixmaps(&tip);
      AppendString(&tip, tip_);
      AppendString(&tip, "");
      dbus_message_iter_close_container(&variant, &tip);
    } else if (p == "ItemIsMenu") {
      dbus_bool_t no = false;
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &no);
    } else if (p == "Menu") {
      // With ItemIsMenu false and no menu object, the panel's clicks arrive as Activate and
      // ContextMenu calls.
      const char* none = "/NO_DBUSMENU";
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_OBJECT_PATH, &none);
    } else {
      // WindowId is the only property left for this branch, and it reads 0.
      dbus_int32_t zero = 0;
      dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &zero);
    }
    dbus_message_iter_close_container(into, &variant);
    return true;
  }

  HWND hwnd_;
  UINT id_;
  std::string name_;
  std::unique_ptr<BusConnection> bus_;
  std::mutex mutex_;
  UINT callback_ = 0;
  std::string tip_;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  POINT pos_{};
  bool last_activate_ = false;
  DWORD last_activate_at_ = 0;
  POINT last_activate_pos_{};
  dbus_uint32_t notification_ = 0;
};

std::mutex items_mutex;
// Shared, so an item found by one thread outlives its removal by another
// until the finder lets go.
std::map<std::pair<HWND, UINT>, std::shared_ptr<Item>>& Items() {
  // Allocated once and never freed, so the map stays usable during static destruction at exit.
  static auto* items = new std::map<std::pair<HWND, UINT>, std::shared_ptr<Item>>;
  return *items;
}

// The returned shared copy keeps the item alive even if NIM_DELETE removes it meanwhile.
std::shared_ptr<Item> Find(HWND hwnd, UINT id) {
  std::lock_guard lock(items_mutex);
  auto found = Items().find({hwnd, id});
  return found == Items().end() ? nullptr : found->second;
}
}  // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  if (!data) return FALSE;
  std::shared_ptr<Item> item = Find(data->hWnd, data->uID);
  switch (message) {
    case NIM_ADD: {
      // A second NIM_ADD, as after "TaskbarCreated", updates the existing item and registers it
      // again.
      if (item) {
        item->Take(*data, true);
        return item->Register();
      }
      auto made = std::make_unique<Item>(data->hWnd, data->uID);
      // The fields are filled before Connect starts answering the panel, so its first property
      // reads see them.
      made->Take(*data, false);
      // On failure the new item is destroyed and nothing is stored.
      if (!made->Connect()) return FALSE;
      const bool shown = made->Register();
      // Without a panel the item stays on the bus, unseen, and tells the
      // window when one comes, as a restarted panel does; NIM_DELETE ends it.
      std::lock_guard lock(items_mutex);
      Items()[{data->hWnd, data->uID}] = std::move(made);
      return shown;
    }
    case NIM_MODIFY:
      if (!item) return FALSE;
      // A balloon request goes only to Notify; other fields given in the same call are not taken.
      if (data->uFlags & NIF_INFO) return item->Notify(*data);
      item->Take(*data, true);
      return TRUE;
    case NIM_DELETE: {
      // `gone` is released only after items_mutex is unlocked, so joining the bus thread never
      // happens under that lock. A copy held by another thread keeps the item alive until that
      // thread lets go.
      std::shared_ptr<Item> gone;
      {
        std::lock_guard lock(items_mutex);
        auto found = Items().find({data->hWnd, data->uID});
        if (found == Items().end()) return FALSE;
        gone = std::move(found->second);
        Items().erase(found);
      }
      // Closing the connection gives its name up.
      return TRUE;
    }
    default:
      return FALSE;
  }
}

void SetNotifyIconTitle(const std::string& title) {
  std::lock_guard lock(title_mutex);
  TitleText() = title;
}

// Gives the point of the panel's last click on this icon, or a zero point for an unknown icon.
POINT NotifyIconEventPos(HWND hwnd, UINT id) {
  std::shared_ptr<Item> item = Find(hwnd, id);
  return item ? item->Position() : POINT{};
}

}  // namespace plat
