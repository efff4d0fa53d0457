// The add command, which shows the host definition form, or asks line by
// line where a form cannot be used, and what the two ways share.
#pragma once

#include <string>
#include <vector>

#include "cli/command.h"
#include "sys/result.h"

namespace cmd {

extern cli::Command addCmd;

// While it lives, the process holds the four texts of a host being defined:
// it cannot be dumped (no core file, and no process of the same user may read
// its memory), and `texts` is wiped when it is destroyed or when the process
// exits before that (Ctrl-C, a refusal, a failure). One at a time.
class HeldTexts {
 public:
  explicit HeldTexts(std::vector<std::string>& texts);
  ~HeldTexts();
  HeldTexts(const HeldTexts&) = delete;
  HeldTexts& operator=(const HeldTexts&) = delete;
};

// Reports that the form or the prompts could not start, or failed before an
// answer was complete, and exits 1: nothing is saved.
[[noreturn]] void cannotStart(const sys::Error& error);

}  // namespace cmd
