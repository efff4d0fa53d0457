/*
 * Checks the path functions against literal inputs and results. The variable and working directory
 * lookups depend on the process, so those tests set the environment or read the directory
 * themselves first.
 */
#include "settings/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace settings {
namespace {

TEST(Paths, CleanIsLexical) {
  struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {"/", "/"},
      {"//", "/"},
      {"/home/u//.pellorin/config/", "/home/u/.pellorin/config"},
      {"/a/./b/../c", "/a/c"},
      {"/../a", "/a"},
      {"a/../../b", "../b"},
      {"./a/", "a"},
      {"a/..", "."},
      {".config.json", ".config.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanPath(c.in), c.want) << c.in;
  EXPECT_EQ(joinPath("", ".config.json"), ".config.json");
  EXPECT_EQ(joinPath("/d/", ".config.json"), "/d/.config.json");
}

TEST(Paths, LeadingVariableUpToTheFirstSlash) {
  setenv("SETTINGS_TEST_DIR", "/from/env", 1);
  // Cleared in case the process inherited it, since the check below needs a name that is not set.
  unsetenv("SETTINGS_TEST_UNSET");
  // The second variable stands after the first "/" and stays as written.
  EXPECT_EQ(expandLeadingVariable("$SETTINGS_TEST_DIR/x/$SETTINGS_TEST_DIR"),
            "/from/env/x/$SETTINGS_TEST_DIR");
  EXPECT_EQ(expandLeadingVariable("$SETTINGS_TEST_DIR"), "/from/env");
  EXPECT_EQ(expandLeadingVariable("$SETTINGS_TEST_UNSET/x"), "/x");
  EXPECT_EQ(expandLeadingVariable("a/$SETTINGS_TEST_DIR"), "a/$SETTINGS_TEST_DIR");
}

TEST(Paths, AbsoluteJoinsTheWorkingDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(*absolutePath("/x//y/"), "/x/y");
  // "sub/.." cancels as text, so no directory of that name has to exist.
  EXPECT_EQ(*absolutePath("sub/../f.json"), joinPath(cwd, "f.json"));
}

TEST(Paths, Extension) {
  EXPECT_EQ(extensionOf("/a/.config.json"), "json");
  EXPECT_EQ(extensionOf("/a.b/file"), "");
  EXPECT_EQ(extensionOf("x.tar.gz"), "gz");
  // The dot may be the first character of the name, which makes the rest of it the extension.
  EXPECT_EQ(extensionOf("/a/.json"), "json");
  EXPECT_EQ(extensionOf("trailing."), "");
}

}  // namespace
}  // namespace settings
