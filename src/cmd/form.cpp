#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/config_writer.h"
#include "cmd/form.h"
#include "term/app.h"
#include "tui/form.h"
#include "tui/wipe.h"

namespace cmd {
namespace {

constexpr int fieldWidth = 63;

enum class Choice { none, save, quit };

// The texts handed to the writer, wiped when it returns or when it ends the
// process on a refusal or a failure.
std::vector<std::string>* handedOver = nullptr;

void wipeHandedOver() {
  if (!handedOver) return;
  for (std::string& s : *handedOver) tui::wipe(s);
  handedOver = nullptr;
}

}  // namespace

void loadForm() {
  // The password lives in this process from now on: no core file shows it
  // and no process of the same user may read its memory.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  term::App app;
  tui::Form form;
  Choice choice = Choice::none;
  form.addTextField("hostname", fieldWidth);
  form.addTextField("databaseName", fieldWidth);
  form.addTextField("username", fieldWidth);
  form.addTextField("password", fieldWidth, U'*');
  form.addButton("Save", [&] {
    choice = Choice::save;
    app.stop();
  });
  form.addButton("Quit", [&] {
    choice = Choice::quit;
    app.stop();
  });
  form.setTitle("define database");
  app.setRoot(form);
  app.enableMouse();

  sys::Result<term::Ending> ended = app.run();
  if (!ended) {
    std::fflush(stdout);
    std::fputs(("pellorin: cannot start the form: " + ended.error().text + "\n").c_str(), stderr);
    std::exit(1);
  }
  std::vector<std::string> texts = form.fieldTexts();
  form.wipeTexts();
  handedOver = &texts;
  std::atexit(wipeHandedOver);
  // Ctrl-C and "Quit" leave without saving anything.
  if (*ended == term::Ending::interrupted) std::exit(130);
  if (choice == Choice::save) configWriter(texts);
  wipeHandedOver();
}

}  // namespace cmd
