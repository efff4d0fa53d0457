#include "cmd/prompts.h"

#include <strings.h>

#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/config_writer.h"
#include "cmd/host_entry.h"
#include "prompt/escape_sequences.h"
#include "prompt/line_terminal.h"
#include "sys/wipe.h"
#include "text/charset.h"
#include "text/utf8.h"

namespace cmd {
namespace {

// The form's fields, in the order configWriter reads them; the last is hidden.
constexpr const char* labels[] = {"hostname", "databaseName", "username", "password"};

// A value is taken as the form takes typed text: key sequences such as the
// arrows are no text, and control characters are left out. The line and the
// step between are wiped, as the value may be the password.
std::string formValue(std::string& line) {
  std::string plain = prompt::withoutEscapeSequences(line);
  sys::wipe(line);
  std::string value = text::typedText(plain);
  sys::wipe(plain);
  return value;
}

// Fills `values` with the answers; fewer than four when the input ended.
sys::Status askAll(prompt::LineTerminal& tty, std::vector<std::string>& values) {
  if (sys::Status written = tty.write("define database\n"); !written) return written;
  for (const char* label : labels) {
    std::string question = std::string(label) + ": ";
    bool hidden = values.size() == std::size(labels) - 1;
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
  HeldTexts held(values);
  {
    prompt::LineTerminal tty;
    if (sys::Status opened = tty.open(); !opened) cannotStart(opened.error());
    // The answers are decoded as UTF-8, as the form decodes them; a terminal
    // of any other character set would have its letters turned into U+FFFD.
    if (sys::Result<text::Charset> set = text::charsetFromEnvironment(); !set) {
      tty.close();
      cannotStart(set.error());
    }
    sys::Status asked = askAll(tty, values);
    tty.close();  // the terminal is back as it was before anything is printed
    if (!asked) cannotStart(asked.error());
  }
  if (values.size() == 4) configWriter(values);
}

}  // namespace cmd
