// What the settings read as after initConfig, each case in a child process
// with its own HOME, environment and registry. The child makes its home and
// removes it before it exits, so the parent has nothing to clean up.
#include "cmd/config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "cmd/root.h"
#include "settings/registry.h"
#include "sys/home.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // below the config directory
  std::map<std::string, std::string> env;
  const char* named;  // --config, relative to the config directory; "" for none
  const char* want;   // "loglevel,logfile"
};

const char* const settingKeys[] = {"CONFIGHOME",      "HOSTSDIRECTORY", "LOGSDIRECTORY",
                                   "CONFIGDIRECTORY", "LOGLEVEL",       "LOGFILE"};

// Runs in the child: a new home with the case's files, initConfig, then the
// reads on standard error.
void readAfterInit(const Case& c) {
  std::string level, file;
  bool hostsMoved = false;
  {
    e2e::TempDir dir;
    const std::string& home = dir.path();
    fs::create_directories(home + "/.pellorin/config");
    for (const auto& [name, content] : c.files) {
      std::ofstream(home + "/.pellorin/config/" + name) << content;
    }
    setenv("HOME", home.c_str(), 1);
    for (const char* k : settingKeys) unsetenv(k);
    for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
    sys::forgetHomeDirectory();
    if (*c.named) cmd::cfgFile = home + "/.pellorin/config/" + c.named;
    cmd::initConfig();
    const settings::Registry& reg = settings::global();
    level = reg.getString("logLevel");
    file = reg.getString("logfile");
    hostsMoved = reg.getString("hostsDirectory") != home + "/.pellorin/hosts";
  }
  std::fprintf(stderr, "[%s,%s]%s", level.c_str(), file.c_str(), hostsMoved ? "hosts?" : "");
  std::exit(0);
}

TEST(InitConfigDeathTest, ReadsAfterInit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case cases[] = {
      {"defaults", {}, {}, "", "debug,log"},
      {"yaml in any case", {{".config.yaml", "LogLevel: info\n"}}, {}, "", "info,log"},
      {"environment over file",
       {{".config.yaml", "loglevel: info\n"}},
       {{"LOGLEVEL", "warn"}},
       "",
       "warn,log"},
      {"empty variable passed over", {}, {{"LOGLEVEL", ""}}, "", "debug,log"},
      {"ini sets no key", {{".config.ini", "loglevel = info\n"}}, {}, "", "debug,log"},
      {"a number reads as text", {{".config.json", "{\"loglevel\": 3}"}}, {}, "", "3,log"},
      {"booleans and floats read as text",
       {{".config.yaml", "loglevel: true\nlogfile: 2.50\n"}},
       {},
       "",
       "true,2.5"},
      {"lists and tables read as the empty text",
       {{".config.toml", "loglevel = [\"a\"]\n[logfile]\nx = 1\n"}},
       {},
       "",
       ","},
      {"null gives the default", {{".config.json", "{\"loglevel\": null}"}}, {}, "", "debug,log"},
      {"empty text in a file counts", {{".config.toml", "logfile = \"\"\n"}}, {}, "", "debug,"},
      {"broken file, defaults",
       {{".config.json", "{"}, {".config.yaml", "loglevel: info\n"}},
       {},
       "",
       "debug,log"},
      {"named file",
       {{"named.hcl", "loglevel = \"info\"\nlogfile = \"f\"\n"}},
       {{"LOGFILE", "env"}},
       "named.hcl",
       "info,env"},
      {"named file over the searched one",
       {{"n.env", "LOGLEVEL=named\n"}, {".config.json", "{\"loglevel\": \"s\"}"}},
       {},
       "n.env",
       "named,log"},
  };
  for (const Case& c : cases) {
    std::string want = std::string("\\[") + c.want + "\\]$";
    EXPECT_EXIT(readAfterInit(c), testing::ExitedWithCode(0), want) << c.name;
  }
}

}  // namespace
