// Where the user's folders are when the environment does not say, or says
// it in a form the desktop's rules do not take.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "platform/kernel/Environment.h"
#include "support/TempDir.h"

namespace {

// Gives the home folder of the real user's password entry, or an empty string when getpwuid finds
// no entry or the entry has no folder; the test below stops on empty.
std::string PasswordHome() {
  const passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Sets or, with nothing, takes out a variable for the life of the object.
class EnvVariable {
 public:
  // Saves the old value before changing anything so the destructor can put it back; an empty old_
  // means the variable was absent and is removed again. name_ keeps the caller's pointer, so the
  // name must outlive the object, as the literals here do.
  EnvVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVariable() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Environment, HomeComesFromThePasswordDatabaseWhenHomeIsNotAbsolute) {
  const std::string home = PasswordHome();
  ASSERT_FALSE(home.empty()) << "this user has no entry in the password database";
  const struct {
    const char* what;
    std::optional<std::string> home;
    std::optional<std::string> config;
    std::string expected_home;
    std::string expected_config;
  } cases[] = {
      {"no HOME", std::nullopt, std::nullopt, home, home + "/.config"},
      {"an empty HOME", "", std::nullopt, home, home + "/.config"},
      {"a relative HOME", "some/folder", std::nullopt, home, home + "/.config"},
      {"an absolute HOME", "/elsewhere", std::nullopt, "/elsewhere", "/elsewhere/.config"},
      {"a relative XDG_CONFIG_HOME", std::nullopt, "config", home, home + "/.config"},
      {"an absolute XDG_CONFIG_HOME", std::nullopt, "/etc/here", home, "/etc/here"},
  };
  // Both guards end with each iteration, so every case starts from the environment the test was
  // started with; a relative XDG_CONFIG_HOME such as "config" is passed over just like a relative
  // HOME.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EnvVariable given_home("HOME", c.home);
    EnvVariable given_config("XDG_CONFIG_HOME", c.config);
    EXPECT_EQ(plat::HomeFolder(), c.expected_home);
    EXPECT_EQ(plat::XdgBaseFolder("XDG_CONFIG_HOME", "/.config"), c.expected_config);
  }
}

}  // namespace
