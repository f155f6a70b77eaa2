/*
 * Wraps a private libdbus connection to the session or system bus, with an optional thread that
 * reads, writes and dispatches it. Open finds the bus address, connects, registers with the bus
 * and installs FilterThunk, which hands each incoming message to the filter set by SetFilter.
 * Outgoing calls block their caller through the library, while Send queues and flushes at once.
 * The destructor stops and joins the thread before it removes the filter and closes the
 * connection, so no dispatch can reach the object after that.
 */
#include "platform/shell/DBus.h"

#include <cstdlib>

namespace plat {

namespace {
constexpr int kDispatchSliceMs = 50;

// The environment variable wins when set and not empty. Otherwise the system bus uses its fixed
// socket, and the session bus is derived, e.g. XDG_RUNTIME_DIR=/run/user/1000 gives
// "unix:path=/run/user/1000/bus". An empty result makes Open fail.
std::string BusAddress(BusConnection::Bus bus) {
  const char* address = std::getenv(bus == BusConnection::Bus::session ? "DBUS_SESSION_BUS_ADDRESS"
                                                                       : "DBUS_SYSTEM_BUS_ADDRESS");
  if (address && *address) return address;
  if (bus == BusConnection::Bus::system) return "unix:path=/var/run/dbus/system_bus_socket";
  // A session started by the service manager keeps its bus in the runtime folder.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime ? std::string("unix:path=") + runtime + "/bus" : std::string();
}

// Frees the error on every return path, whether or not the library filled it.
struct ErrorGuard {
  DBusError error;
  ErrorGuard() { dbus_error_init(&error); }
  ~ErrorGuard() { dbus_error_free(&error); }
};
}  // namespace

std::unique_ptr<BusConnection> BusConnection::Open(Bus bus, bool threaded) {
  // The static is initialised once, by the first caller, and every later Open reuses that answer.
  static const bool threads_ready = dbus_threads_init_default();
  if (!threads_ready) return nullptr;
  // The address is read each time: the library would keep the first one it
  // saw for the life of the process.
  std::string address = BusAddress(bus);
  if (address.empty()) return nullptr;
  ErrorGuard e;
  DBusConnection* connection = dbus_connection_open_private(address.c_str(), &e.error);
  if (!connection) return nullptr;
  if (!dbus_bus_register(connection, &e.error)) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return nullptr;
  }
  // The program decides when it ends, not the bus.
  dbus_connection_set_exit_on_disconnect(connection, false);
  std::unique_ptr<BusConnection> result(new BusConnection(connection));
  // The thread uses a raw pointer, which stays valid because the destructor joins the thread
  // before the object goes.
  if (threaded) result->thread_ = std::thread([raw = result.get()] { raw->Run(); });
  return result;
}

BusConnection::BusConnection(DBusConnection* connection) : connection_(connection) {
  dbus_connection_add_filter(connection_, FilterThunk, this, nullptr);
}

// Setting stop_ ends Run within one dispatch slice (at most 50 ms), so the join does not wait on
// traffic.
BusConnection::~BusConnection() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  dbus_connection_remove_filter(connection_, FilterThunk, this);
  dbus_connection_close(connection_);
  dbus_connection_unref(connection_);
}

// The loop also ends when the library reports the connection closed.
void BusConnection::Run() {
  while (!stop_ && dbus_connection_read_write_dispatch(connection_, kDispatchSliceMs)) {
  }
}

// The filter is copied under the lock and run without it, so SetFilter never waits for a filter
// that is running.
DBusHandlerResult BusConnection::FilterThunk(DBusConnection* connection, DBusMessage* message, void* data) {
  auto* self = static_cast<BusConnection*>(data);
  Filter filter;
  {
    std::lock_guard lock(self->filter_mutex_);
    filter = self->filter_;
  }
  return filter && filter(connection, message) ? DBUS_HANDLER_RESULT_HANDLED
                                               : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void BusConnection::SetFilter(Filter filter) {
  std::lock_guard lock(filter_mutex_);
  filter_ = std::move(filter);
}

DBusMessagePtr BusConnection::Call(DBusMessage* message, int timeout_ms, std::string* error) {
  ErrorGuard e;
  DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection_, message, timeout_ms, &e.error);
  // With no reply, `error` gets the library's message, or "no reply" when it gave none.
  if (!reply && error) *error = e.error.message ? e.error.message : "no reply";
  return DBusMessagePtr(reply);
}

bool BusConnection::Send(DBusMessage* message) {
  // The flush sends the message now instead of leaving it for the bus thread, which may not exist.
  bool sent = dbus_connection_send(connection_, message, nullptr);
  dbus_connection_flush(connection_);
  return sent;
}

bool BusConnection::RequestName(const std::string& name) {
  ErrorGuard e;
  // DO_NOT_QUEUE makes a name already held by another connection fail at once instead of waiting
  // in line for it.
  int result = dbus_bus_request_name(connection_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &e.error);
  return result == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || result == DBUS_REQUEST_NAME_REPLY_ALREADY_OWNER;
}

void BusConnection::AddMatch(const std::string& rule) {
  ErrorGuard e;
  dbus_bus_add_match(connection_, rule.c_str(), &e.error);
}

DBusMessagePtr NewMethodCall(const char* destination, const char* path, const char* interface,
                             const char* method) {
  return DBusMessagePtr(dbus_message_new_method_call(destination, path, interface, method));
}

}  // namespace plat
