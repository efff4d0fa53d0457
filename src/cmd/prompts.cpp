#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/config_writer.h"
#include "cmd/prompts.h"
#include "prompt/escape_sequences.h"
#include "prompt/line_terminal.h"
#include "text/utf8.h"

namespace cmd {
namespace {

// The form's fields, in the order configWriter reads them; the last is hidden.
constexpr const char* labels[] = {"hostname", "databaseName", "username", "password"};

// The form's report, also for a terminal that fails later: no value is saved.
[[noreturn]] void cannotStart(const sys::Error& error) {
  std::fflush(stdout);
  std::fputs(("pellorin: cannot start the form: " + error.text + "\n").c_str(), stderr);
  std::exit(1);
}

// A value is taken as the form takes typed text: key sequences such as the
// arrows are no text, and control characters are left out.
std::string formValue(const std::string& line) {
  return text::typedText(prompt::withoutEscapeSequences(line));
}

// Fills `values` with the answers; fewer than four when the input ended.
sys::Status askAll(prompt::LineTerminal& tty, std::vector<std::string>& values) {
  if (sys::Status written = tty.write("define database\n"); !written) return written;
  for (const char* label : labels) {
    std::string question = std::string(label) + ": ";
    bool hidden = values.size() == 3;
    sys::Result<prompt::Line> line = hidden ? tty.askSecret(question) : tty.ask(question);
    if (!line) return line.error();
    if (!*line) return sys::Ok{};
    values.push_back(formValue(**line));
  }
  return sys::Ok{};
}

}  // namespace

bool wantsPrompts(const char* accessible, const char* term) {
  if (accessible && *accessible && std::string_view(accessible) != "0" &&
      strcasecmp(accessible, "false") != 0) {
    return true;
  }
  return term && std::string_view(term) == "dumb";
}

void loadPrompts() {
  std::vector<std::string> values;
  {
    prompt::LineTerminal tty;
    if (sys::Status opened = tty.open(); !opened) cannotStart(opened.error());
    sys::Status asked = askAll(tty, values);
    tty.close();  // the terminal is back as it was before anything is printed
    if (!asked) cannotStart(asked.error());
  }
  if (values.size() == 4) configWriter(values);
}

}  // namespace cmd
