/*
 * Wipes the texts of a host being entered, and reports an entry that could not start.
 */
#include "cmd/host_entry.h"

#include <cstdio>
#include <cstdlib>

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
  // std::exit skips the destructors of locals, so an exit handler covers that path; the static
  // registers it once.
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

}  // namespace cmd
