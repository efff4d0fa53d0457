// What the two ways of entering a host, the form and the line-by-line
// prompts, share.
#pragma once

#include <string>
#include <vector>

#include "sys/result.h"

namespace cmd {

// While it lives, `texts` holds the four texts of a host being entered: they
// are wiped when it is destroyed, or when the process exits before that
// (Ctrl-C, a refusal, a failure). One at a time.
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
