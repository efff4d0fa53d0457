#include "cmd/add.h"

#include <sys/prctl.h>

#include <cstdio>
#include <cstdlib>

#include "cmd/form.h"
#include "cmd/prompts.h"
#include "cmd/root.h"
#include "sys/wipe.h"

namespace cmd {
namespace {

std::vector<std::string>* held = nullptr;

void wipeHeld() {
  if (!held) return;
  for (std::string& s : *held) sys::wipe(s);
  held = nullptr;
}

}  // namespace

HeldTexts::HeldTexts(std::vector<std::string>& texts) {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  static bool registered = std::atexit(wipeHeld) == 0;
  (void)registered;
  held = &texts;
}

HeldTexts::~HeldTexts() { wipeHeld(); }

void cannotStart(const sys::Error& error) {
  std::fflush(stdout);
  std::fputs(("pellorin: cannot start the form: " + error.text + "\n").c_str(), stderr);
  std::exit(1);
}

cli::Command addCmd("add", "A brief description of your command", subcommandDescription,
                    [](cli::Command&, const std::vector<std::string>&) {
                      if (wantsPrompts(std::getenv("ACCESSIBLE"), std::getenv("TERM"))) {
                        loadPrompts();
                      } else {
                        loadForm();
                      }
                    });

}  // namespace cmd
