// What the program holds on the X server, counted by the server itself per
// type: a menu dropped and a file dialog opened and closed again and again
// leave every count where it was after the first time, so a program left
// running for days does not make the server grow.
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "desktop/DesktopFixture.h"

namespace desktop {
namespace {

using Counts = std::map<std::string, unsigned>;

// 100 opens and closes by default; QUELLIX_RESOURCE_ROUNDS asks for another number.
int Rounds() {
  const char* text = std::getenv("QUELLIX_RESOURCE_ROUNDS");
  const int asked = text ? std::atoi(text) : 0;
  return asked > 0 ? asked : 100;
}

// The types whose counts differ, as "TYPE before -> after".
std::string Changes(const Counts& before, const Counts& after) {
  std::string out;
  Counts all = before;
  all.insert(after.begin(), after.end());
  for (const auto& [type, unused] : all) {
    const auto b = before.find(type);
    const auto a = after.find(type);
    const unsigned from = b == before.end() ? 0 : b->second;
    const unsigned to = a == after.end() ? 0 : a->second;
    if (from != to) out += "\n  " + type + " " + std::to_string(from) + " -> " + std::to_string(to);
  }
  return out;
}

std::string Listed(const Counts& counts) {
  std::string out;
  for (const auto& [type, count] : counts) out += " " + type + "=" + std::to_string(count);
  return out;
}

class Resources : public DesktopTest {
 protected:
  // Runs `round` once, for what the program makes once and keeps (a cursor,
  // a cached picture), counts, runs it Rounds() times and counts again.
  void ExpectRoundsKeepResources(const std::function<bool()>& round) {
    const auto main = Desk().FindWindow(kMainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(round()) << "the first round failed; windows:" << Windows();
    ASSERT_TRUE(Desk().RoundTrip(main->id));
    const Counts before = Desk().ResourcesOf(main->id);
    ASSERT_FALSE(before.empty()) << "the X server counts no resources of the program";
    const int rounds = Rounds();
    for (int i = 0; i < rounds; ++i) {
      SCOPED_TRACE("round " + std::to_string(i + 1));
      ASSERT_TRUE(round()) << "windows:" << Windows();
      ASSERT_TRUE(Desk().ProgramAlive()) << "the program ended; its errors:\n" << Desk().ProgramErrors();
    }
    ASSERT_TRUE(Desk().RoundTrip(main->id));
    const Counts after = Desk().ResourcesOf(main->id);
    std::printf("after %d rounds:%s\n", rounds, Listed(after).c_str());
    EXPECT_EQ(before, after) << "the program's X resources after " << rounds
                             << " rounds:" << Changes(before, after);
  }
};

TEST_P(Resources, MenusOpenedAndClosedGiveBackWhatTheyMade) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const auto titles = MenuTitles(*main);
  ASSERT_FALSE(titles.empty());
  ExpectRoundsKeepResources([&] {
    if (!OpenMenu(titles[0])) return false;
    Desk().Press(XK_Escape);
    return Desk().WaitUntil([&] { return !ShownMenu(); });
  });
}

TEST_P(Resources, FileDialogsOpenedAndCancelledGiveBackWhatTheyMade) {
  const auto main = LaunchToMainWindow();
  ASSERT_TRUE(main);
  const char* title = "Load Sonavex Project File Data";
  ExpectRoundsKeepResources([&] {
    if (!ChooseMenuItem(*main, 0, 0)) return false;  // File > Load Analyzer Setting
    const auto dialog = Desk().WaitWindow(title);
    if (!dialog) return false;
    // Cancel, in its lower right corner, once the dialog is drawn.
    Desk().Settle(dialog->rect);
    Desk().Click(dialog->rect.Right() - 51, dialog->rect.Bottom() - 25);
    return Desk().WaitGone(title);
  });
}

QUELLIX_DESKTOP_ALL_MANAGERS(Resources);

}  // namespace
}  // namespace desktop
