// The real binary under concurrency, kills and size limits: a host file or
// config.toml is always whole or absent, and every loser of a race is told so.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

const std::string formReady = "define database";

e2e::Run commandRun(const std::string& word) {
  e2e::Run run;
  run.args = {word};
  return run;
}

e2e::Run addRun() {
  e2e::Run run;
  run.args = {"add"};
  run.env["TERM"] = "xterm-256color";
  return run;
}

// The keys that fill the form and press Save.
std::string fillAndSave(const std::string& host) {
  return host + "\tdb\tuser\tpw\t\r";
}

std::string hostFile(const std::string& host) {
  return "{\n \"secret\": \"pw\",\n \"hostname\": \"" + host +
         "\",\n \"databaseName\": \"db\",\n \"username\": \"user\"\n}";
}

const std::string& configToml(const std::string& home) {
  static std::string text;
  text = "configdirectory = \"" + home + "/.pellorin/config\"\n" +
         "confighome = \".pellorin\"\n" +
         "hostsdirectory = \"" + home + "/.pellorin/hosts\"\n" +
         "logfile = \"log\"\n" +
         "loglevel = \"debug\"\n" +
         "logsdirectory = \"" + home + "/.pellorin/logs\"\n";
  return text;
}

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename());
  return names;
}

// Starts `n` forms in one HOME and waits until every one is drawn.
std::vector<std::unique_ptr<e2e::PtyProcess>> startForms(int n, const e2e::TempDir& home) {
  std::vector<std::unique_ptr<e2e::PtyProcess>> forms;
  for (int i = 0; i < n; ++i) forms.push_back(std::make_unique<e2e::PtyProcess>(addRun(), home.path()));
  for (auto& f : forms) EXPECT_TRUE(f->waitFor(formReady)) << f->output();
  return forms;
}

TEST(Reliability, ManyProcessesAddingOneNameSaveExactlyOnce) {
  e2e::TempDir home;
  auto forms = startForms(12, home);
  for (auto& f : forms) f->send(fillAndSave("orders-db"));
  int saved = 0, refused = 0;
  for (auto& f : forms) {
    int status = f->wait(20000);
    if (status == 0) ++saved;
    if (status == 1 && f->output().find("duplicate hostname used. unable to save config, please retry.") !=
                           std::string::npos) {
      ++refused;
    }
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, 11);
  EXPECT_EQ(entries(home / ".pellorin/hosts"), std::vector<std::string>{"orders-db"});
  EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
}

TEST(Reliability, ManyProcessesAddingDifferentNamesAllSave) {
  e2e::TempDir home;
  const int n = 12;
  auto forms = startForms(n, home);
  for (int i = 0; i < n; ++i) forms[i]->send(fillAndSave("host-" + std::to_string(i)));
  for (auto& f : forms) EXPECT_EQ(f->wait(20000), 0) << f->output();
  for (int i = 0; i < n; ++i) {
    std::string host = "host-" + std::to_string(i);
    EXPECT_EQ(e2e::readFile(home / (".pellorin/hosts/" + host)), hostFile(host));
  }
  // Every save logged one whole line.
  std::string log = e2e::readFile(home / ".pellorin/logs/log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NE(log.find(" level=info msg=created file=host-" + std::to_string(i) + "\n"), std::string::npos);
  }
}

TEST(Reliability, KilledWhileSavingLeavesNoPartialHostFile) {
  std::mt19937 random(12345);
  for (int round = 0; round < 15; ++round) {
    e2e::TempDir home;
    e2e::PtyProcess form(addRun(), home.path());
    ASSERT_TRUE(form.waitFor(formReady));
    form.send(fillAndSave("orders-db"));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
    kill(form.pid(), SIGKILL);
    form.wait();
    for (const std::string& name : entries(home / ".pellorin/hosts")) {
      EXPECT_EQ(name, "orders-db");
      EXPECT_EQ(e2e::readFile(home / (".pellorin/hosts/" + name)), hostFile("orders-db"));
    }
  }
}

TEST(Reliability, KilledWhileStartingLeavesNoPartialConfigFile) {
  std::mt19937 random(54321);
  for (int round = 0; round < 30; ++round) {
    e2e::TempDir home;
    e2e::PtyProcess load(commandRun("load"), home.path());
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    kill(load.pid(), SIGKILL);
    load.wait();
    for (const std::string& name : entries(home / ".pellorin/config")) {
      EXPECT_EQ(name, "config.toml");
      EXPECT_EQ(e2e::readFile(home / ".pellorin/config/config.toml"), configToml(home.path()));
    }
  }
}

TEST(Reliability, SizeLimitDuringWritesLeavesNothingHalfWritten) {
  e2e::TempDir home;
  // config.toml does not fit: it is absent afterwards, and the run goes on.
  e2e::Run load = commandRun("load");
  load.fileSizeLimit = 64;
  e2e::Outcome out = e2e::run(load, home.path());
  EXPECT_EQ(out.status, 0);
  EXPECT_NE(out.out.find("load called\n"), std::string::npos);
  EXPECT_FALSE(e2e::exists(home / ".pellorin/config/config.toml"));

  // The host file does not fit: a fatal report naming it, nothing at its path.
  e2e::Run add = addRun();
  add.fileSizeLimit = 32;
  {
    e2e::PtyProcess form(add, home.path());
    ASSERT_TRUE(form.waitFor(formReady));
    form.send(fillAndSave("orders-db"));
    EXPECT_EQ(form.wait(), 1);
    EXPECT_NE(form.output().find("write " + home.path() + "/.pellorin/hosts/orders-db: file too large"),
              std::string::npos)
        << form.output();
  }
  EXPECT_TRUE(entries(home / ".pellorin/hosts").empty());

  // Without the limit the same name saves.
  e2e::PtyProcess retry(addRun(), home.path());
  ASSERT_TRUE(retry.waitFor(formReady));
  retry.send(fillAndSave("orders-db"));
  EXPECT_EQ(retry.wait(), 0) << retry.output();
  EXPECT_EQ(e2e::readFile(home / ".pellorin/hosts/orders-db"), hostFile("orders-db"));
  EXPECT_EQ(e2e::readFile(home / ".pellorin/config/config.toml"), configToml(home.path()));
}

}  // namespace
