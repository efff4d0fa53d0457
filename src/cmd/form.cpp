/*
 * Shows a form for one database host and passes its four texts to configWriter when Save was
 * chosen. The buttons only note the choice and stop the app; the rest happens after the event loop
 * returns.
 */
#include "cmd/form.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "cmd/config_writer.h"
#include "cmd/host_entry.h"
#include "term/app.h"
#include "tui/form.h"

namespace cmd {
namespace {

constexpr int fieldWidth = 63;

enum class Choice { none, save, quit };

}  // namespace

void loadForm() {
  std::vector<std::string> texts;
  HeldTexts held(texts);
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
  if (!ended) cannotStart(ended.error());
  // The texts go into the vector `held` watches, so they are wiped even when std::exit ends the
  // process below.
  texts = form.fieldTexts();
  form.wipeTexts();
  // Ctrl-C and "Quit" leave without saving anything.
  if (*ended == term::Ending::interrupted) std::exit(130);
  if (choice == Choice::save) configWriter(texts);
}

}  // namespace cmd
