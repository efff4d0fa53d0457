/*
 * Checks where the home directory comes from by changing HOME, or the user id, in a child and
 * looking it up there. Each body forgets the remembered result just before its first lookup, since
 * a remembered one would answer in place of the new environment.
 */
#include "sys/home.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "identity.h"
#include "spawner.h"

namespace {

// Runs `body` in a child so environment changes stay there; true when it returned true.
bool inChild(const std::function<bool()>& body) {
  e2e::Spawn child;
  child.body = [&] { return body() ? 0 : 1; };
  child.out = child.err = {e2e::Stream::inherit};
  return e2e::spawn(child).status == 0;
}

TEST(Home, HomeVariableIsTakenUnchangedAndRemembered) {
  EXPECT_TRUE(inChild([] {
    setenv("HOME", "/home/u/", 1);
    sys::forgetHomeDirectory();
    auto first = sys::homeDirectory();
    // HOME changes between the two lookups, so an equal second answer can only come from the
    // remembered result.
    setenv("HOME", "/elsewhere", 1);
    auto second = sys::homeDirectory();
    return first.ok() && *first == "/home/u/" && second.ok() && *second == "/home/u/";
  }));
}

TEST(Home, EmptyOrUnsetHomeFallsBackToTheAccountEntry) {
  std::string expected = getpwuid(getuid())->pw_dir;
  for (bool unset : {true, false}) {
    EXPECT_TRUE(inChild([&] {
      unset ? unsetenv("HOME") : setenv("HOME", "", 1);
      sys::forgetHomeDirectory();
      auto home = sys::homeDirectory();
      return home.ok() && *home == expected;
    }));
  }
}

TEST(Home, UnknownUserIdFailsWithoutTryingTheShell) {
  if (std::optional<std::string> why = e2e::userIdsUnavailable()) GTEST_SKIP() << *why;
  EXPECT_TRUE(inChild([] {
    unsetenv("HOME");
    // The id changes before the lookup, which goes by the real user id; a failed change fails the
    // test.
    if (!e2e::becomeUserId(54321).empty()) return false;
    sys::forgetHomeDirectory();
    auto home = sys::homeDirectory();
    return !home.ok() && home.error().text == "user: unknown userid 54321";
  }));
}

}  // namespace
