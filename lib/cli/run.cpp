#include "run.h"

#include "help.h"
#include "parse.h"
#include "select.h"
#include "text/quote.h"

namespace cli {
namespace {

void write(std::FILE* to, const std::string& s) { std::fwrite(s.data(), 1, s.size(), to); }

// Messages go out after whatever was printed before them, also when both
// streams lead to the same place.
void writeError(const Streams& streams, const std::string& s) {
  std::fflush(streams.out);
  write(streams.err, s);
}

// The action of the generated help command: the help of the command its words
// name, or the unknown-topic message and the root's usage.
Action helpAction(Streams streams) {
  return [streams](Command& self, const std::vector<std::string>& words) {
    Selection found = selectCommand(self.root(), words);
    if (!found.error.empty()) {
      writeError(streams,
                 "Unknown help topic " + text::quoteList(words) + "\n" + usageText(self.root()));
      return;
    }
    found.command->declareHelpOption();
    write(streams.out, helpScreen(*found.command));
  };
}

}  // namespace

sys::Status run(Command& root, const std::vector<std::string>& args, Streams streams) {
  root.attachHelpCommand(helpAction(streams));
  Selection selected = selectCommand(root, args);
  Command& cmd = *selected.command;
  if (!selected.error.empty()) {
    writeError(streams, "Error: " + selected.error + "\nRun '" + cmd.commandPath() +
                            " --help' for usage.\n");
    return sys::Error{selected.error};
  }
  cmd.declareHelpOption();
  sys::Result<std::vector<std::string>> positional = parseOptions(cmd, selected.words);
  if (!positional) {
    writeError(streams, "Error: " + positional.error().text + "\n" + usageText(cmd) + "\n");
    return positional.error();
  }
  if (cmd.helpRequested() || !cmd.runnable()) {
    write(streams.out, helpScreen(cmd));
    return sys::Ok{};
  }
  for (const auto& init : root.initializers()) init();
  cmd.action()(cmd, *positional);
  return sys::Ok{};
}

namespace {

std::vector<std::string> savedArguments;

}  // namespace

void setProcessArguments(int argc, const char* const* argv) {
  savedArguments.assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

const std::vector<std::string>& processArguments() { return savedArguments; }

}  // namespace cli
