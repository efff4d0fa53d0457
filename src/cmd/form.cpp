#include <cstdio>
#include <cstdlib>
#include <string>

#include "cmd/config_writer.h"
#include "cmd/form.h"
#include "tui/app.h"
#include "tui/form.h"

namespace cmd {
namespace {

constexpr int fieldWidth = 63;

enum class Choice { none, save, quit };

}  // namespace

void loadForm() {
  tui::App app;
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

  sys::Result<tui::Ending> ended = app.run();
  if (!ended) {
    std::fflush(stdout);
    std::fputs(("pellorin: cannot start the form: " + ended.error().text + "\n").c_str(), stderr);
    std::exit(1);
  }
  // Ctrl-C and "Quit" leave without saving anything.
  if (*ended == tui::Ending::interrupted) std::exit(130);
  if (choice == Choice::save) configWriter(form.fieldTexts());
}

}  // namespace cmd
