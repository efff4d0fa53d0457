// A terminal used line by line: prompts written as plain text, answers read in
// the terminal's own line mode, so that its editing keys and its echo work.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sys/result.h"

namespace prompt {

// One answer: the bytes of the line without its line ending, or nothing when
// the input ended (end of file on an empty line, or the terminal hung up).
using Line = std::optional<std::string>;

class LineTerminal {
 public:
  LineTerminal() = default;
  ~LineTerminal() { close(); }
  LineTerminal(const LineTerminal&) = delete;
  LineTerminal& operator=(const LineTerminal&) = delete;

  // Opens `path` for reading and writing, reads its mode and puts the
  // terminal in line mode (canonical input) where it is not. Until close(),
  // the signals guard::arm names put the mode back as it says (SIGINT, SIGTERM
  // and SIGHUP end the process with status 128 + the signal; every other one
  // that ends or stops it takes its default action). Putting it back also
  // ends a line left open by a prompt. SIGTSTP, SIGTTIN and SIGTTOU stop the
  // process in the mode found; on continuing, the mode of the answer is set
  // again and its prompt written again. Ignored signals stay ignored. One
  // terminal at a time.
  sys::Status open(const std::string& path = "/dev/tty");

  // Puts the terminal's mode back, ends an open line, restores the signal
  // handlers and closes the terminal. Does nothing when it is not open.
  void close();

  // Writes `text` as it is.
  sys::Status write(std::string_view text);

  // Writes `prompt` and reads one line, echoed as the terminal's mode says.
  // No other copy of the answer is left in memory: wiping it is up to the caller.
  sys::Result<Line> ask(std::string_view prompt);

  // Like ask() with echo switched off before the prompt; after the answer a
  // line feed is written and echo switched back.
  sys::Result<Line> askSecret(std::string_view prompt);

 private:
  sys::Status show(std::string_view text);
  sys::Result<Line> readLine();
  bool endsLine(char c) const;

  int fd_ = -1;
  std::string path_;
};

}  // namespace prompt
