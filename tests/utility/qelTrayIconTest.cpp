// The tray icon against a panel and a notification server that the test
// plays on its own message bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "displays/ScreenTestSupport.h"
#include "platform/kernel/Clock.h"
#include "platform/user/Geometry.h"
#include "platform/user/Input.h"
#include "platform/vcl/FormReader.h"
#include "platform/vcl/GraphicsBitmap.h"
#include "support/PrivateBus.h"
#include "support/PumpUntil.h"
#include "utility/qelComponents.h"
#include "utility/qelSysUtils.h"
#include "utility/qelTrayIcon.h"

namespace utility {
namespace {

// The name the fake watcher owns on the private bus; releasing it and owning it again plays a
// panel leaving and coming back.
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

// A menu that records where it would have opened instead of opening.
class RecordingMenu : public vcl::TPopupMenu {
 public:
  // log_ is a reference, so the vector must outlive the menu.
  RecordingMenu(vcl::TComponent* owner, std::vector<std::string>& log) : TPopupMenu(owner), log_(log) {}
  // Records the point and the component that opened the menu, and opens nothing.
  void Popup(int x, int y) override {
    log_.push_back("popup " + std::to_string(x) + "," + std::to_string(y) +
                   (PopupComponent() ? " by " + PopupComponent()->Name() : ""));
  }

 private:
  std::vector<std::string>& log_;
};

class qelTrayIcon : public displaytest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    InitComponentsUnit();
    DetectVersion();  // the platform's profile takes the long tooltips and balloons
    ASSERT_TRUE(bus_.Ready());
    // The watcher accepts registrations; the tests read them back from its call log.
    watcher_.On("RegisterStatusNotifierItem", nullptr);
    ASSERT_TRUE(watcher_.Own(kWatcher));
    // Skips the first six arguments to reach the hints, takes the first hint's value as the
    // urgency byte, and answers with id 7, which the signals and the second balloon reuse.
    notifications_.On("Notify", [this](DBusMessage* call) {
      DBusMessageIter it;
      dbus_message_iter_init(call, &it);
      for (int i = 0; i < 6; ++i) dbus_message_iter_next(&it);  // to the hints
      DBusMessageIter hints, entry, variant;
      dbus_message_iter_recurse(&it, &hints);
      dbus_message_iter_recurse(&hints, &entry);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &variant);
      unsigned char urgency = 0;
      dbus_message_iter_get_basic(&variant, &urgency);
      urgency_ = urgency;
      DBusMessage* reply = dbus_message_new_method_return(call);
      dbus_uint32_t id = 7;
      dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
      return reply;
    });
    ASSERT_TRUE(notifications_.Own("org.freedesktop.Notifications"));
    // Owned by Application but deleted in TearDown; tests that delete it themselves set it to null
    // first.
    tray_ = new TqelTrayIcon(vcl::Application);
    tray_->SetName("TrayIcon1");
    // Errors raised while events are handled land in the log as "error ..." lines.
    vcl::Application->OnException = [this](vcl::TObject*, const vcl::Exception& e) {
      log_.push_back("error " + e.Message());
    };
    // Logs the button number and the point, so the tests can tell which button a panel call
    // became.
    tray_->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int x, int y) {
      log_.push_back("down " + std::to_string(b) + " " + std::to_string(x) + "," + std::to_string(y));
    };
    tray_->OnMouseUp = [this](vcl::TObject*, vcl::TMouseButton b, vcl::TShiftState, int, int) {
      log_.push_back("up " + std::to_string(b));
    };
    tray_->OnClick = [this](vcl::TObject*) { log_.push_back("click"); };
    tray_->OnPopupMenu = [this](vcl::TObject*) { log_.push_back("menu"); };
    tray_->OnMinimize = [this](vcl::TObject*) { log_.push_back("minimize"); };
    tray_->OnBalloonShow = [this](vcl::TObject*) { log_.push_back("balloon shown"); };
    tray_->OnBalloonTimeout = [this](vcl::TObject*) { log_.push_back("balloon timeout"); };
    tray_->OnBalloonClick = [this](vcl::TObject*) { log_.push_back("balloon click"); };
  }
  void TearDown() override {
    // tray_ may be null here, and deleting null does nothing.
    delete tray_;
    ScreenTest::TearDown();
  }

  // The name the icon registered last.
  std::string ItemName() {
    // Takes the text between '(' and the final ')': for "X(ab)" the '(' is at 1 and the size is 5,
    // so substr(2, 2) gives "ab".
    std::vector<std::string> calls = RegisterCalls();
    if (calls.empty()) return "<none>";
    std::string call = calls.back();
    return call.substr(call.find('(') + 1, call.size() - call.find('(') - 2);
  }
  // The watcher also answers questions about the panel: only registrations count.
  std::vector<std::string> RegisterCalls() {
    std::vector<std::string> out;
    // rfind with position 0 tests whether the call starts with the prefix.
    for (const std::string& call : watcher_.Calls())
      if (call.rfind("RegisterStatusNotifierItem(", 0) == 0) out.push_back(call);
    return out;
  }

  // Calls a method of the item as the panel would.
  DBusMessage* CallItem(const char* interface, const char* method) {
    // Addresses the item under the name it registered last, at /StatusNotifierItem.
    return dbus_message_new_method_call(ItemName().c_str(), "/StatusNotifierItem", interface, method);
  }
  void Pointer(const char* method, int x, int y) {
    DBusMessage* call = CallItem("org.kde.StatusNotifierItem", method);
    dbus_message_append_args(call, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
    // Sent from the watcher's connection, so the call comes from another bus client, as a panel's
    // would.
    DBusMessage* reply = watcher_.Call(call);
    if (reply) dbus_message_unref(reply);
  }
  // The title of the item's tooltip, as the panel reads it.
  std::string ToolTip() {
    DBusMessage* call = CallItem("org.freedesktop.DBus.Properties", "Get");
    const char *interface = "org.kde.StatusNotifierItem", *property = "ToolTip";
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply = watcher_.Call(call);
    // "<no reply>" when the call gets no answer.
    if (!reply) return "<no reply>";
    DBusMessageIter it, variant, tip;
    dbus_message_iter_init(reply, &it);
    dbus_message_iter_recurse(&it, &variant);
    dbus_message_iter_recurse(&variant, &tip);
    dbus_message_iter_next(&tip);
    dbus_message_iter_next(&tip);
    const char* title = "";
    dbus_message_iter_get_basic(&tip, &title);
    std::string out = title;
    dbus_message_unref(reply);
    return out;
  }
  // Calls the item as the panel would: the error's name, or "" with the reply in `reply`.
  std::string Answer(DBusMessage* call, DBusMessage** reply = nullptr) {
    DBusError error;
    dbus_error_init(&error);
    // Blocks for up to 5000 ms; the call is dropped here, so callers hand it over.
    DBusMessage* got = dbus_connection_send_with_reply_and_block(watcher_.Connection(), call, 5000, &error);
    dbus_message_unref(call);
    std::string name = dbus_error_is_set(&error) ? error.name : "";
    dbus_error_free(&error);
    // With reply given, the caller owns the answer and must unref it; without, the answer is
    // dropped here.
    if (reply)
      *reply = got;
    else if (got)
      dbus_message_unref(got);
    return name;
  }
  // Builds a property Get call without sending it, for Answer to send.
  DBusMessage* GetProperty(const char* interface, const char* property) {
    DBusMessage* call = CallItem("org.freedesktop.DBus.Properties", "Get");
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                             DBUS_TYPE_INVALID);
    return call;
  }
  // True while the item's bus name has an owner, which is how the tests tell that the icon is on
  // the bus.
  bool ItemOnBus() {
    DBusError error;
    dbus_error_init(&error);
    bool owned = dbus_bus_name_has_owner(watcher_.Connection(), ItemName().c_str(), &error);
    dbus_error_free(&error);
    return owned;
  }
  size_t Registrations() { return RegisterCalls().size(); }
  // The main form is shown and pumped, so its window exists before it is minimized.
  vcl::TForm* ShownMainForm() {
    vcl::TForm* main = nullptr;
    vcl::ApplicationCreateForm(main);
    main->Show();
    Pump();
    return main;
  }
  // Pumps until done returns true or the limit passes, and returns whether it came true.
  bool PumpFor(const std::function<bool()>& done, int limit_ms = 5000) {
    return testsupport::PumpUntil(done, {.serve = Pump, .limit_ms = limit_ms});
  }
  bool LogHas(size_t n) {
    return PumpFor([&] { return log_.size() >= n; });
  }

  testsupport::PrivateBus bus_;
  testsupport::FakeService watcher_{bus_.Address()};
  testsupport::FakeService notifications_{bus_.Address()};
  // Stays -1 until a Notify call is handled.
  std::atomic<int> urgency_{-1};
  TqelTrayIcon* tray_ = nullptr;
  std::vector<std::string> log_;
};

// A 200-character hint gives a 127-character tooltip; hiding the hint empties it, and hiding the
// icon takes the item off the bus.
TEST_F(qelTrayIcon, RegistersWithThePanelAndShowsItsTooltip) {
  tray_->SetHint(std::string(200, 'h'));
  tray_->SetVisible(true);
  // Showing makes exactly one call to the watcher.
  ASSERT_EQ(watcher_.Calls().size(), 1u);
  // The registered name carries the process id after a fixed prefix.
  std::string prefix = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-";
  EXPECT_EQ(ItemName().rfind(prefix, 0), 0u) << ItemName();
  EXPECT_TRUE(ItemOnBus());
  EXPECT_EQ(ToolTip(), std::string(127, 'h'));
  tray_->SetShowHint(false);
  EXPECT_EQ(ToolTip(), "");
  tray_->SetVisible(false);
  EXPECT_FALSE(ItemOnBus());
}

// A visible icon read from form text registers once; showing tray_ then registers a second item
// with no hint, and ToolTip reads the item registered last.
TEST_F(qelTrayIcon, AStoredVisibleIconIsAddedOnce) {
  vcl::TComponent root(nullptr);
  vcl::ReadFormText(&root,
                    "object TComponent\n  object T: TqelTrayIcon\n    Hint = 'stored'\n    IconID = 3\n"
                    "    Visible = True\n  end\nend\n");
  EXPECT_EQ(Registrations(), 1u);
  EXPECT_EQ(ToolTip(), "stored");
  tray_->SetVisible(true);  // the same identifier on another window is another icon
  EXPECT_EQ(Registrations(), 2u);
  EXPECT_EQ(ToolTip(), "");
}

TEST_F(qelTrayIcon, PanelClicksBecomeMouseEvents) {
  // The manual clock keeps two Activates from being paired as a double click unless the test steps
  // past the double-click time.
  plat::ScopedManualClock clock;
  std::vector<std::string> menu_log;
  auto* menu = new RecordingMenu(vcl::Application, menu_log);
  tray_->SetPopupMenu(menu);
  tray_->SetVisible(true);

  // Activate is the left button: down, up and click, and no menu without PopupByLeft.
  Pointer("Activate", 10, 10);
  ASSERT_TRUE(LogHas(3));
  EXPECT_EQ(log_, (std::vector<std::string>{"down 0 10,10", "up 0", "click"}));
  EXPECT_TRUE(menu_log.empty());

  log_.clear();
  tray_->SetPopupByLeft(true);
  plat::clock::AdvanceMs(plat::GetDoubleClickTime() + 1);  // a new click
  // With PopupByLeft, the left click also opens the menu at the pointer, with the icon as the
  // component that opened it.
  Pointer("Activate", 10, 10);
  ASSERT_TRUE(LogHas(4));
  EXPECT_EQ(log_, (std::vector<std::string>{"down 0 10,10", "up 0", "click", "menu"}));
  EXPECT_EQ(menu_log, (std::vector<std::string>{"popup 10,10 by TrayIcon1"}));

  log_.clear();
  // ContextMenu is the right button (1) and opens the menu.
  Pointer("ContextMenu", 5, 6);
  ASSERT_TRUE(LogHas(3));
  EXPECT_EQ(log_, (std::vector<std::string>{"down 1 5,6", "up 1", "menu"}));
  EXPECT_EQ(menu_log.back(), "popup 5,6 by TrayIcon1");

  log_.clear();
  // SecondaryActivate is the middle button (2): no click and no menu.
  Pointer("SecondaryActivate", 1, 2);
  ASSERT_TRUE(LogHas(2));
  EXPECT_EQ(log_, (std::vector<std::string>{"down 2 1,2", "up 2"}));

  log_.clear();
  // Disabled, the icon ignores panel clicks yet stays on the bus.
  tray_->SetEnabled(false);
  Pointer("Activate", 10, 10);
  Pointer("ContextMenu", 10, 10);
  EXPECT_FALSE(PumpFor([&] { return !log_.empty(); }, 500));
  EXPECT_TRUE(ItemOnBus());
  // Deleting the menu must clear the icon's reference to it.
  delete menu;
  EXPECT_EQ(tray_->PopupMenu(), nullptr);
}

TEST_F(qelTrayIcon, DoubleClicksAndPointerMovesAsThePanelReportsThem) {
  // The panel reports each press with its place: the pointer is there, and a
  // second primary press at the same place within the double-click time is
  // a double click.
  tray_->OnMouseMove = [this](vcl::TObject*, vcl::TShiftState, int x, int y) {
    log_.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  tray_->OnDblClick = [this](vcl::TObject*) { log_.push_back("double"); };
  tray_->SetVisible(true);
  // Presses are timed by the manual clock: however slowly the machine
  // handles one, the next is as soon or as late after it as a case says.
  plat::ScopedManualClock clock;
  // Steps the clock past the double-click time, so the next press starts a new click.
  const auto wait_out = [] { plat::clock::AdvanceMs(plat::GetDoubleClickTime() + 1); };
  struct Case {
    const char* name;
    std::function<void()> act;
    std::vector<std::string> log;
  } cases[] = {
      {"twice at one place",
       [&] {
         Pointer("Activate", 10, 10);
         ASSERT_TRUE(LogHas(4));  // as a person clicks: the first is handled meanwhile
         // One pixel off still counts as the same place; the "far apart" case shows 50 pixels does
         // not.
         Pointer("Activate", 11, 10);
       },
       {"move 10,10", "down 0 10,10", "up 0", "click", "move 11,10", "double", "up 0"}},
      {"twice far apart",
       [&] {
         Pointer("Activate", 10, 10);
         ASSERT_TRUE(LogHas(4));
         Pointer("Activate", 60, 10);
       },
       {"move 10,10", "down 0 10,10", "up 0", "click", "move 60,10", "down 0 60,10", "up 0", "click"}},
      {"twice, slowly",
       [&] {
         Pointer("Activate", 10, 10);
         ASSERT_TRUE(LogHas(4));
         wait_out();
         Pointer("Activate", 10, 10);
       },
       {"move 10,10", "down 0 10,10", "up 0", "click", "move 10,10", "down 0 10,10", "up 0", "click"}},
      {"three times: a double click, then a click",
       [&] {
         // The counts are the log sizes after each press: 4 for a click, 3 more for a double click
         // (move, double, up), then 4 more for a click.
         for (size_t handled : {4u, 7u, 11u}) {
           Pointer("Activate", 10, 10);
           ASSERT_TRUE(LogHas(handled));
         }
       },
       {"move 10,10", "down 0 10,10", "up 0", "click", "move 10,10", "double", "up 0", "move 10,10",
        "down 0 10,10", "up 0", "click"}},
      {"the middle button", [&] { Pointer("SecondaryActivate", 3, 4); }, {"move 3,4", "down 2 3,4", "up 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts past the double-click time, so the last press of the case before cannot
    // pair with its first.
    wait_out();
    log_.clear();
    c.act();
    ASSERT_TRUE(LogHas(c.log.size()));
    // A further 100 ms of pumping lets any entry beyond the expected count show up.
    PumpFor([] { return false; }, 100);
    EXPECT_EQ(log_, c.log);
  }
}

TEST_F(qelTrayIcon, TheItemAnswersThePanelsQuestions) {
  // Id and Title must both come back as this title.
  vcl::Application->SetTitle("Sonavex test");
  tray_->SetVisible(true);
  // Unknown methods and properties are errors, not silent successes.
  EXPECT_EQ(Answer(CallItem("org.kde.StatusNotifierItem", "ProvideXdgActivationToken")),
            DBUS_ERROR_UNKNOWN_METHOD);
  // A known method on an unknown interface is also an unknown method.
  EXPECT_EQ(Answer(CallItem("org.example.Nothing", "Activate")), DBUS_ERROR_UNKNOWN_METHOD);
  // An unknown property on the item's interface is an unknown property; any property on an unknown
  // interface is an unknown interface.
  EXPECT_EQ(Answer(GetProperty("org.kde.StatusNotifierItem", "Bogus")), DBUS_ERROR_UNKNOWN_PROPERTY);
  EXPECT_EQ(Answer(GetProperty("org.example.Nothing", "Id")), DBUS_ERROR_UNKNOWN_INTERFACE);
  EXPECT_TRUE(log_.empty()) << "no mouse events from an unknown method";

  // Each property by itself, with its type; names are the application's title.
  struct Case {
    const char* property;
    int type;
    std::string text;
  } cases[] = {
      {"Id", DBUS_TYPE_STRING, "Sonavex test"},    {"Title", DBUS_TYPE_STRING, "Sonavex test"},
      {"Status", DBUS_TYPE_STRING, "Active"},      {"OverlayIconName", DBUS_TYPE_STRING, ""},
      {"AttentionIconName", DBUS_TYPE_STRING, ""}, {"AttentionMovieName", DBUS_TYPE_STRING, ""},
      {"OverlayIconPixmap", DBUS_TYPE_ARRAY, ""},  {"AttentionIconPixmap", DBUS_TYPE_ARRAY, ""},
  };
  // Each reply must be a variant of the listed type: strings are compared, and arrays must be
  // empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    DBusMessage* reply = nullptr;
    ASSERT_EQ(Answer(GetProperty("org.kde.StatusNotifierItem", c.property), &reply), "");
    ASSERT_NE(reply, nullptr);
    DBusMessageIter it, variant;
    dbus_message_iter_init(reply, &it);
    ASSERT_EQ(dbus_message_iter_get_arg_type(&it), DBUS_TYPE_VARIANT);
    dbus_message_iter_recurse(&it, &variant);
    EXPECT_EQ(dbus_message_iter_get_arg_type(&variant), c.type);
    if (c.type == DBUS_TYPE_STRING) {
      const char* text = nullptr;
      dbus_message_iter_get_basic(&variant, &text);
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_EQ(dbus_message_iter_get_element_count(&variant), 0);  // no overlay, no attention picture
    }
    dbus_message_unref(reply);
  }

  // All of them at once, as a panel reads the item first.
  DBusMessage* call = CallItem("org.freedesktop.DBus.Properties", "GetAll");
  const char* interface = "org.kde.StatusNotifierItem";
  dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
  DBusMessage* reply = nullptr;
  ASSERT_EQ(Answer(call, &reply), "");
  std::vector<std::string> names;
  DBusMessageIter it, dict, entry;
  dbus_message_iter_init(reply, &it);
  dbus_message_iter_recurse(&it, &dict);
  // Walks the entries until something other than a dictionary entry comes.
  for (; dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&dict)) {
    dbus_message_iter_recurse(&dict, &entry);
    const char* name = nullptr;
    dbus_message_iter_get_basic(&entry, &name);
    names.push_back(name);
  }
  dbus_message_unref(reply);
  for (const char* wanted : {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap",
                             "OverlayIconName", "OverlayIconPixmap", "AttentionIconName",
                             "AttentionIconPixmap", "AttentionMovieName", "ToolTip", "ItemIsMenu", "Menu"})
    EXPECT_NE(std::find(names.begin(), names.end(), wanted), names.end()) << wanted;
}

// With MinimizeToTray, minimizing hides the main form, shows the icon and fires OnMinimize; a
// watcher that leaves and comes back gets a second registration.
TEST_F(qelTrayIcon, APanelThatComesBackGetsTheIconAgain) {
  vcl::TForm* main = ShownMainForm();
  tray_->SetMinimizeToTray(true);
  plat::ShowWindow(main->Handle(), plat::SW_MINIMIZE);
  Pump();
  EXPECT_FALSE(main->Visible());
  EXPECT_TRUE(tray_->Visible());
  EXPECT_EQ(log_, (std::vector<std::string>{"minimize"}));
  ASSERT_EQ(Registrations(), 1u);

  watcher_.Release(kWatcher);
  ASSERT_TRUE(watcher_.Own(kWatcher));
  // Waits until the icon has registered again with the new watcher.
  EXPECT_TRUE(PumpFor([&] { return Registrations() == 2; }));
  Pump();
  EXPECT_FALSE(main->Visible());  // still in the tray

  // Going away with the application hidden shows nothing.
  delete tray_;
  tray_ = nullptr;
  EXPECT_FALSE(main->Visible());
  EXPECT_FALSE(ItemOnBus());
}

// Without a watcher, showing the icon throws and minimizing leaves the form visible and minimized,
// with the failure reported through Application's OnException.
TEST_F(qelTrayIcon, WithoutAPanelTheApplicationStays) {
  vcl::TForm* main = ShownMainForm();
  watcher_.Release(kWatcher);
  EXPECT_THROW(tray_->SetVisible(true), EqelTrayIcon);
  tray_->SetMinimizeToTray(true);
  plat::ShowWindow(main->Handle(), plat::SW_MINIMIZE);
  Pump();
  EXPECT_TRUE(main->Visible());
  EXPECT_TRUE(plat::IsIconic(main->Handle()));
  EXPECT_EQ(log_, (std::vector<std::string>{"error TrayIcon1.InsertToTray failed"}));

  // A watcher that says no panel is behind it counts as none.
  watcher_.On("Get", [](DBusMessage* call) {
    DBusMessage* reply = dbus_message_new_method_return(call);
    DBusMessageIter it, variant;
    dbus_message_iter_init_append(reply, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &variant);
    dbus_bool_t no = false;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &no);
    dbus_message_iter_close_container(&it, &variant);
    return reply;
  });
  ASSERT_TRUE(watcher_.Own(kWatcher));
  EXPECT_THROW(tray_->SetVisible(true), EqelTrayIcon);
  EXPECT_TRUE(main->Visible());
}

// A form stored with its icon shown loads on a desktop without a panel: the
// icon waits, and shows when a panel comes, whether a watcher starts or a
// panel registers behind the watcher that is there.
TEST_F(qelTrayIcon, AStoredVisibleIconWithoutAPanelShowsWhenOneComes) {
  // host is shared, so the Get handler the watcher keeps holds the flag alive after the loop ends.
  enum class Comes { watcher, host };
  auto host = std::make_shared<std::atomic<bool>>(true);
  for (Comes comes : {Comes::watcher, Comes::host}) {
    SCOPED_TRACE(comes == Comes::watcher ? "a watcher starts" : "a panel registers with the watcher");
    // Cleared so that Registrations counts only this round.
    watcher_.ClearCalls();
    *host = false;
    if (comes == Comes::watcher) {
      // No watcher at all in this round.
      watcher_.Release(kWatcher);
    } else {
      // The watcher answers Get with the host flag, false for now.
      watcher_.On("Get", [host](DBusMessage* call) {
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter it, variant;
        dbus_message_iter_init_append(reply, &it);
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "b", &variant);
        dbus_bool_t present = host->load();
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &present);
        dbus_message_iter_close_container(&it, &variant);
        return reply;
      });
    }
    auto root = std::make_unique<vcl::TComponent>(nullptr);
    // Loading must succeed without a panel.
    ASSERT_NO_THROW(vcl::ReadFormText(root.get(),
                                      "object TComponent\n  object T: TqelTrayIcon\n    Hint = 'waiting'\n"
                                      "    IconID = 4\n    Visible = True\n  end\nend\n"));
    auto* stored = static_cast<TqelTrayIcon*>(root->FindComponent("T"));
    ASSERT_NE(stored, nullptr);
    Pump();
    // front() is reached only when the check fails, when the log is not empty.
    EXPECT_TRUE(log_.empty()) << log_.front();
    EXPECT_FALSE(stored->Visible());

    *host = true;
    if (comes == Comes::watcher) {
      ASSERT_TRUE(watcher_.Own(kWatcher));
    } else {
      // The watcher's signal that a panel has registered.
      DBusMessage* signal =
          dbus_message_new_signal("/StatusNotifierWatcher", kWatcher, "StatusNotifierHostRegistered");
      watcher_.Send(signal);
    }
    // Taken before the wait, so the count must rise once the icon shows.
    const size_t before = Registrations();
    ASSERT_TRUE(PumpFor([&] { return stored->Visible(); }));
    EXPECT_GT(Registrations(), before);
    EXPECT_TRUE(ItemOnBus());
    EXPECT_EQ(ToolTip(), "waiting");
    // Freeing root frees the stored icon, which takes the item off the bus.
    root.reset();
    EXPECT_FALSE(ItemOnBus());
  }
}

// The panel reads the icon on the bus thread while the program takes it
// away: the reads end before the icon's data goes.
TEST_F(qelTrayIcon, RemovedWhileThePanelReadsIt) {
  tray_->SetHint(std::string(100, 'r'));  // longer than a string keeps in place
  // One 16 by 16 picture, so IconPixmap has data to read.
  auto* list = new vcl::TImageList(vcl::Application);
  vcl::TBitmap picture;
  picture.SetWidth(16);
  picture.SetHeight(16);
  list->AddMasked(&picture, vcl::clNone);
  tray_->SetImageList(list);
  // The reader thread uses its own bus client rather than the watcher's connection.
  testsupport::FakeService panel{bus_.Address()};
  // Guards name, which the main thread sets and the reader reads.
  std::mutex name_mutex;
  std::string name;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  // Alternates ToolTip and IconPixmap reads on the current name until stop is set, counting
  // successful answers.
  std::thread reader([&] {
    const char* properties[] = {"ToolTip", "IconPixmap"};
    for (int i = 0; !stop; ++i) {
      std::string target;
      {
        std::lock_guard lock(name_mutex);
        target = name;
      }
      // Yields until the first name is set.
      if (target.empty()) {
        std::this_thread::yield();
        continue;
      }
      DBusMessage* call = dbus_message_new_method_call(target.c_str(), "/StatusNotifierItem",
                                                       "org.freedesktop.DBus.Properties", "Get");
      const char *interface = "org.kde.StatusNotifierItem", *property = properties[i % 2];
      dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                               DBUS_TYPE_INVALID);
      if (DBusMessage* reply = panel.Call(call)) {
        // Only method returns count; errors after the item has gone do not.
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN) ++reads;
        dbus_message_unref(reply);
      }
    }
  });
  // Forty rounds: show, wait for a read, hide; after each hide the item must be off the bus.
  for (int round = 0; round < 40; ++round) {
    tray_->SetVisible(true);
    {
      std::lock_guard lock(name_mutex);
      name = ItemName();
    }
    const int before = reads;
    // The serve step does nothing, so the reads are answered without the main thread pumping.
    testsupport::PumpUntil([&] { return reads > before; }, {.serve = [] {}, .limit_ms = 2000});
    tray_->SetVisible(false);
    EXPECT_FALSE(ItemOnBus());
  }
  stop = true;
  reader.join();
  EXPECT_GT(reads, 0);
  delete list;
}

TEST_F(qelTrayIcon, BalloonsBecomeNotifications) {
  tray_->SetVisible(true);
  tray_->SetInfoTitle("T");
  tray_->SetInfoText("x");
  tray_->SetInfoType(tiiWarning);
  tray_->ShowBalloon();
  std::vector<std::string> calls = notifications_.Calls();
  ASSERT_EQ(calls.size(), 1u);
  // From replaces id 0 on: empty icon, title T, text x, two array arguments and a timeout of
  // 10000.
  EXPECT_EQ(calls[0].substr(calls[0].find(", 0, ")), ", 0, , T, x, <a>, <a>, 10000)");
  // A warning balloon has urgency 1.
  EXPECT_EQ(urgency_, 1);
  ASSERT_TRUE(LogHas(1));
  EXPECT_EQ(log_, (std::vector<std::string>{"balloon shown"}));

  // Sends a notifications signal for id 7: NotificationClosed with reason 1 gives the timeout
  // event, ActionInvoked with key "default" the click.
  auto emit = [this](const char* member, bool closed) {
    DBusMessage* signal =
        dbus_message_new_signal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", member);
    dbus_uint32_t id = 7, reason = 1;
    const char* key = "default";
    if (closed)
      dbus_message_append_args(signal, DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT32, &reason, DBUS_TYPE_INVALID);
    else
      dbus_message_append_args(signal, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID);
    notifications_.Send(signal);
  };
  emit("NotificationClosed", true);
  ASSERT_TRUE(LogHas(2));
  emit("ActionInvoked", false);
  ASSERT_TRUE(LogHas(3));
  EXPECT_EQ(log_, (std::vector<std::string>{"balloon shown", "balloon timeout", "balloon click"}));

  // The title is cut to 63 characters and the text to 255; the second Notify replaces id 7, and an
  // error balloon has urgency 2.
  tray_->SetInfoTitle(std::string(80, 't'));
  tray_->SetInfoText(std::string(300, 'x'));
  tray_->SetInfoType(tiiError);
  tray_->ShowBalloon();
  calls = notifications_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[1].find(", 7, , " + std::string(63, 't') + ", " + std::string(255, 'x') + ", "),
            std::string::npos);
  EXPECT_EQ(urgency_, 2);
}

TEST_F(qelTrayIcon, CyclesThroughItsImageList) {
  auto* list = new vcl::TImageList(vcl::Application);
  // Logs the image index after each step.
  tray_->OnCycleIcons = [this](vcl::TObject*) { log_.push_back(std::to_string(tray_->ImageIndex())); };
  tray_->SetImageList(list);
  tray_->SetCycleIcons(true);
  // An empty list: no step and no error.
  PumpFor([] { return false; }, 700);
  EXPECT_TRUE(log_.empty());

  vcl::TBitmap strip;
  strip.SetWidth(48);
  strip.SetHeight(16);
  list->AddMasked(&strip, vcl::clNone);
  // A 48-pixel-wide strip yields three images, so the cycle has three steps.
  ASSERT_EQ(list->Count(), 3);
  tray_->SetVisible(true);
  // Four steps of 200 ms on the real clock; a loaded machine may serve the timer late.
  ASSERT_TRUE(PumpFor([&] { return log_.size() >= 4; }, 20000)) << log_.size();
  // Steps run 1, 2, 0, 1: from index 0 upward, wrapping after the last image.
  EXPECT_EQ(std::vector<std::string>(log_.begin(), log_.begin() + 4),
            (std::vector<std::string>{"1", "2", "0", "1"}));
  EXPECT_NE(tray_->Icon(), nullptr);
  // Cycling is stopped before the list goes, and deleting the list must clear the icon's reference
  // to it.
  tray_->SetCycleIcons(false);
  delete list;
  EXPECT_EQ(tray_->ImageList(), nullptr);
}

// Two icons both minimize to the tray; after the first is deleted, minimizing must show the
// second, and restoring after both are gone must go through.
TEST_F(qelTrayIcon, TwoIconsGoAwayInAnyOrder) {
  vcl::TForm* main = ShownMainForm();
  auto* second = new TqelTrayIcon(vcl::Application);
  second->SetIconID(1);
  tray_->SetMinimizeToTray(true);
  second->SetMinimizeToTray(true);
  delete tray_;
  tray_ = nullptr;
  plat::ShowWindow(main->Handle(), plat::SW_MINIMIZE);
  Pump();
  EXPECT_TRUE(second->Visible());
  delete second;
  plat::ShowWindow(main->Handle(), plat::SW_RESTORE);
  Pump();
}

}  // namespace
}  // namespace utility
