/*
 * Renders help as plain text from a command's tree links and options, changing neither. helpScreen
 * puts the description before usageText, which collects the sections that have content and joins
 * them with empty lines. Both listings measure their widest entry first and then pad the others to
 * it, so a column fits what is actually declared.
 */
#include "help.h"

#include <algorithm>

#include "text/quote.h"

namespace cli {
namespace {

constexpr size_t minNameWidth = 11;

std::string trimRight(std::string s) {
  size_t end = s.find_last_not_of(" \t\n\r\f\v");
  // For a string of nothing but white space find_last_not_of gives npos, and erasing from 0
  // empties it.
  s.erase(end == std::string::npos ? 0 : end + 1);
  return s;
}

std::string optionStart(const Option& o) {
  std::string start;
  if (o.shorthand.empty()) {
    // Six spaces take the place of "  -x, ", so long names line up whether or not there is a
    // one-byte shorthand.
    start.append("      --");
  } else {
    start.append("  -").append(o.shorthand).append(", --");
  }
  start.append(o.name);
  if (o.kind == OptionKind::text) start += " string";
  return start;
}

std::string optionUsage(const Option& o) {
  std::string usage(o.usage);
  if (o.kind == OptionKind::text && !o.defaultValue.empty()) {
    usage += " (default " + text::quote(o.defaultValue) + ")";
  } else if (o.kind == OptionKind::boolean && o.defaultValue == "true") {
    usage += " (default true)";
  }
  return usage;
}

// The subcommands the listing shows, in byte order of their names.
std::vector<const Command*> listedSubcommands(const Command& cmd) {
  std::vector<const Command*> out;
  for (const Command* c : cmd.subcommands()) {
    if (c->isAvailable() || c->isHelpCommand()) out.push_back(c);
  }
  std::sort(out.begin(), out.end(),
            [](const Command* a, const Command* b) { return a->name() < b->name(); });
  return out;
}

std::string commandList(const Command& cmd) {
  size_t width = minNameWidth;
  // The maximum runs over all subcommands, including those not listed. The unsigned subtraction
  // width - name.size() below therefore cannot wrap.
  for (const Command* c : cmd.subcommands()) width = std::max(width, c->name().size());
  std::string out = "Available Commands:";
  for (const Command* c : listedSubcommands(cmd)) {
    std::string_view name = c->name();
    out.append("\n  ")
        .append(name)
        .append(width - name.size(), ' ')
        .append(" ")
        .append(c->summary());
  }
  return out;
}

std::string usageSection(const Command& cmd) {
  std::string out = "Usage:";
  if (cmd.runnable()) out += "\n  " + cmd.useLine();
  if (cmd.hasAvailableSubcommands()) out += "\n  " + cmd.commandPath() + " [command]";
  return out;
}

}  // namespace

std::string optionList(std::vector<const Option*> options) {
  // The vector is a copy, so sorting does not disturb the caller's order.
  std::sort(options.begin(), options.end(),
            [](const Option* a, const Option* b) { return a->name < b->name; });
  size_t longest = 0;
  for (const Option* o : options) longest = std::max(longest, optionStart(*o).size());
  std::string out;
  for (const Option* o : options) {
    std::string start = optionStart(*o);
    // With a longest start of 21, as in "      --config string", the 14 columns of "  -t,
    // --toggle" get 21 - 14 + 3 = 10 spaces.
    out += start + std::string(longest - start.size() + 3, ' ') + optionUsage(*o) + "\n";
  }
  // Drops the final newline, and also the padding of a last option that has no usage text.
  return trimRight(std::move(out));
}

std::string usageText(const Command& cmd) {
  std::vector<std::string> sections{usageSection(cmd)};
  if (cmd.hasAvailableSubcommands()) sections.push_back(commandList(cmd));
  if (std::vector<const Option*> own = cmd.ownOptions(); !own.empty()) {
    sections.push_back("Flags:\n" + optionList(own));
  }
  if (std::vector<const Option*> inherited = cmd.inheritedOptions(); !inherited.empty()) {
    sections.push_back("Global Flags:\n" + optionList(inherited));
  }
  if (cmd.hasAvailableSubcommands()) {
    sections.push_back("Use \"" + cmd.commandPath() +
                       " [command] --help\" for more information about a command.");
  }
  std::string out;
  for (const std::string& s : sections) out += (out.empty() ? "" : "\n\n") + s;
  return out + "\n";
}

std::string helpScreen(const Command& cmd) {
  std::string_view about = cmd.description().empty() ? cmd.summary() : cmd.description();
  std::string out = about.empty() ? "" : trimRight(std::string(about)) + "\n\n";
  // A command with neither an action nor subcommands shows its description alone.
  if (cmd.runnable() || !cmd.subcommands().empty()) out += usageText(cmd);
  return out;
}

}  // namespace cli
