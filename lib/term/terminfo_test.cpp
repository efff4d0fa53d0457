/*
 * Tests the parsing of compiled terminal descriptions, the lookup by type name and the removal of
 * padding. The parsing tests pass bytes from builtinTermInfo() straight to parseTermInfo(), so
 * they need no installed database. The lookup tests go through loadTermInfo(), one of them with
 * TERMINFO pointing at a temporary directory it fills itself.
 */
#include "terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "temp_dir.h"

namespace term {
namespace {

// The built-in copies parse, with the capabilities the terminal code relies on.
TEST(TermInfo, BuiltinDescriptionsParse) {
  struct Case {
    const char* name;
    int colors;
    const char* cup;
    const char* kmous;
  };
  // A -1 for colors is the fallback of number() and an empty kmous is what string() gives for an
  // absent capability. The "$<5>" in the cup of vt100 shows that parsing keeps padding; only
  // withoutPadding() takes it out.
  const Case cases[] = {
      {"xterm", 8, "\033[%i%p1%d;%p2%dH", "\033[<"},
      {"xterm-256color", 256, "\033[%i%p1%d;%p2%dH", "\033[<"},
      {"screen", 8, "\033[%i%p1%d;%p2%dH", "\033[M"},
      {"screen-256color", 256, "\033[%i%p1%d;%p2%dH", "\033[M"},
      {"tmux", 8, "\033[%i%p1%d;%p2%dH", "\033[M"},
      {"tmux-256color", 256, "\033[%i%p1%d;%p2%dH", "\033[M"},
      {"linux", 8, "\033[%i%p1%d;%p2%dH", "\033[M"},
      {"vt100", -1, "\033[%i%p1%d;%p2%dH$<5>", ""},
      {"vt220", -1, "\033[%i%p1%d;%p2%dH", ""},
      {"rxvt-unicode-256color", 256, "\033[%i%p1%d;%p2%dH", "\033[M"},
      {"alacritty", 256, "\033[%i%p1%d;%p2%dH", "\033[<"},
      {"foot", 256, "\033[%i%p1%d;%p2%dH", "\033[<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view bytes = builtinTermInfo(c.name);
    ASSERT_FALSE(bytes.empty());
    sys::Result<TermInfo> info = parseTermInfo(bytes);
    ASSERT_TRUE(info) << info.error().text;
    // With no "|" in names, find() gives npos and substr() takes the whole text.
    EXPECT_EQ(info->names.substr(0, info->names.find('|')), c.name);
    EXPECT_EQ(info->number("colors"), c.colors);
    EXPECT_EQ(info->string("cup"), c.cup);
    EXPECT_EQ(info->string("kmous"), c.kmous);
  }
  sys::Result<TermInfo> xterm = parseTermInfo(builtinTermInfo("xterm-256color"));
  ASSERT_TRUE(xterm);
  EXPECT_EQ(xterm->string("kLFT3"), "\033[1;3D");  // extended capabilities
  EXPECT_EQ(xterm->string("kRIT3"), "\033[1;3C");
  EXPECT_EQ(xterm->string("kcbt"), "\033[Z");
  EXPECT_TRUE(xterm->flag("am"));
  EXPECT_TRUE(xterm->flag("xenl"));
  EXPECT_TRUE(builtinTermInfo("xterm-kitty").empty());
}

// The terminals that stand in as xterm-256color where no directory has their
// description (tests/form_test.cpp hides the system's) still get the
// database's own description where it has one.
TEST(TermInfo, TheDatabaseWinsOverTheStandIn) {
  namespace fs = std::filesystem;
  e2e::TempDir tempDir;
  const std::string& dir = tempDir.path();
  const char* names[] = {"xterm-kitty", "xterm-ghostty", "wezterm", "contour"};
  for (const char* name : names) {
    // A description lies under the first letter of its name, as in x/xterm-kitty; the second "x"
    // name finds that directory already there, which is no error.
    fs::create_directories(dir + "/" + name[0]);
    std::ofstream(dir + "/" + name[0] + "/" + name, std::ios::binary) << builtinTermInfo("vt100");
  }
  const char* old = getenv("TERMINFO");
  // Copied because setenv() may invalidate the pointer from getenv(); nullopt keeps an unset
  // variable apart from an empty one.
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TERMINFO", dir.c_str(), 1);
  for (const char* name : names) {
    SCOPED_TRACE(name);
    sys::Result<TermInfo> info = loadTermInfo(name);
    ASSERT_TRUE(info) << info.error().text;
    EXPECT_EQ(info->names.substr(0, info->names.find('|')), "vt100");
  }
  if (saved)
    setenv("TERMINFO", saved->c_str(), 1);
  else
    unsetenv("TERMINFO");
}

TEST(TermInfo, DamagedDescriptionsAreRefused) {
  std::string good(builtinTermInfo("xterm-256color"));
  // The cuts run from no bytes at all to a single missing last byte, so lengths must be checked
  // right to the end.
  for (size_t cut :
       {size_t{0}, size_t{5}, size_t{12}, size_t{100}, good.size() / 2, good.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(parseTermInfo(good.substr(0, cut)));
  }
  std::string wrongMagic = good;
  wrongMagic[0] = 'x';
  EXPECT_FALSE(parseTermInfo(wrongMagic));
}

TEST(TermInfo, TypeNamesThatLeaveTheDirectoryAreUnknown) {
  for (const char* name : {"", ".", "..", "../x/xterm", "x/xterm"}) {
    sys::Result<TermInfo> info = loadTermInfo(name);
    ASSERT_FALSE(info) << name;
    EXPECT_EQ(info.error().text, std::string("unknown terminal type \"") + name + "\"");
  }
}

TEST(TermInfo, WithoutPadding) {
  EXPECT_EQ(withoutPadding("\033[H\033[J$<50>"), "\033[H\033[J");
  EXPECT_EQ(withoutPadding("\033[m\017$<2>"), "\033[m\017");
  // Padding may carry "*" and "/" marks and stand in front; a "$" that opens no closed "$<...>"
  // stays as text.
  EXPECT_EQ(withoutPadding("$<5*/>\033[?25h"), "\033[?25h");
  EXPECT_EQ(withoutPadding("cost $5"), "cost $5");
  EXPECT_EQ(withoutPadding("$<open"), "$<open");
}

}  // namespace
}  // namespace term
