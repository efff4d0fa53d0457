/*
 * Builds the command tree and answers queries on it: which options a command accepts, how it is
 * named in help, whether it should be listed. Links run both ways: a parent keeps plain pointers
 * to its children and a child points back up, so option lookups and paths climb to the root while
 * availability checks go down. Options write straight into variables bound at declaration, which
 * hold their defaults before any parsing. Results are computed afresh on each query, so options
 * and subcommands declared later appear in the next one.
 */
#include "command.h"

#include <utility>

namespace cli {

std::optional<bool> parseBool(std::string_view value) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (value == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (value == no) return false;
  }
  return std::nullopt;
}

std::optional<std::string> Option::set(std::string_view value) const {
  if (kind == OptionKind::text) {
    *text = std::string(value);
    return std::nullopt;
  }
  std::optional<bool> b = parseBool(value);
  // Returning before the assignment leaves the bound variable with the value it had.
  if (!b) return std::string("expected true or false");
  *flag = *b;
  return std::nullopt;
}

std::string Option::label() const {
  std::string out;
  if (!shorthand.empty()) out.append("-").append(shorthand).append(", ");
  return out.append("--").append(name);
}

Command::Command(std::string use, std::string summary, std::string description, Action action)
    : use_(std::move(use)),
      summary_(std::move(summary)),
      description_(std::move(description)),
      action_(std::move(action)) {}

void Command::addCommand(Command& child) {
  // commandPath, knownOptions and root climb through this link, so it is set together with the
  // list entry.
  child.parent_ = this;
  subcommands_.push_back(&child);
}

void Command::addOption(bool persistent, Option option) {
  (persistent ? persistent_ : local_).push_back(std::move(option));
}

void Command::addText(bool persistent, std::string name, std::string shorthand,
                      std::string defaultValue, std::string usage, std::string* target) {
  *target = defaultValue;
  // The default had to be copied into the target first, because this call moves it away.
  addOption(persistent, Option{std::move(name), std::move(shorthand), OptionKind::text,
                               std::move(defaultValue), std::move(usage), target, nullptr});
}

void Command::addBool(bool persistent, std::string name, std::string shorthand, bool defaultValue,
                      std::string usage, bool* target) {
  *target = defaultValue;
  addOption(persistent, Option{std::move(name), std::move(shorthand), OptionKind::boolean,
                               defaultValue ? "true" : "false", std::move(usage), nullptr, target});
}

void Command::addInitializer(std::function<void()> fn) { initializers_.push_back(std::move(fn)); }

// Without a space, find gives npos and substr keeps the whole string; "help [command]" gives
// "help". The view points into use_ and must not outlive the command.
std::string_view Command::name() const { return std::string_view(use_).substr(0, use_.find(' ')); }

const Command& Command::root() const { return parent_ ? parent_->root() : *this; }
Command& Command::root() { return parent_ ? parent_->root() : *this; }

Command* Command::findSubcommand(std::string_view name) const {
  for (Command* c : subcommands_) {
    if (c->name() == name) return c;
  }
  return nullptr;
}

std::string Command::commandPath() const {
  std::string path = parent_ ? parent_->commandPath() + " " : std::string();
  return path.append(name());
}

std::string Command::useLine() const {
  std::string line = parent_ ? parent_->commandPath() + " " : std::string();
  line.append(use_);
  if (!knownOptions().empty() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

// Compares addresses, not names, so a caller's own command called "help" is treated like any
// other.
bool Command::isHelpCommand() const { return parent_ && parent_->helpCommand_.get() == this; }

bool Command::isAvailable() const {
  return !isHelpCommand() && (runnable() || hasAvailableSubcommands());
}

bool Command::hasAvailableSubcommands() const {
  for (const Command* c : subcommands_) {
    if (c->isAvailable()) return true;
  }
  return false;
}

namespace {

void appendUnseen(std::vector<const Option*>& into, const std::list<Option>& from) {
  for (const Option& o : from) {
    bool seen = false;
    // Only names are compared, and what is already in the list wins. Two options sharing a letter
    // can therefore both stay, and findShorthand picks the earlier one.
    for (const Option* have : into) seen = seen || have->name == o.name;
    if (!seen) into.push_back(&o);
  }
}

}  // namespace

std::vector<const Option*> Command::ownOptions() const {
  std::vector<const Option*> out;
  appendUnseen(out, local_);
  appendUnseen(out, persistent_);
  return out;
}

std::vector<const Option*> Command::knownOptions() const {
  std::vector<const Option*> out = ownOptions();
  // Going from the nearest parent upwards lets a nearer option hide a farther one. The local
  // options of those parents are left out.
  for (const Command* up = parent_; up; up = up->parent_) appendUnseen(out, up->persistent_);
  return out;
}

std::vector<const Option*> Command::inheritedOptions() const {
  std::vector<const Option*> own = ownOptions();
  std::vector<const Option*> all = knownOptions();
  // knownOptions begins with exactly what ownOptions returns, so dropping that many leaves the
  // inherited ones: 2 own out of 3 known leaves 1.
  return std::vector<const Option*>(all.begin() + static_cast<long>(own.size()), all.end());
}

const Option* Command::findOption(std::string_view name) const {
  for (const Option* o : knownOptions()) {
    if (o->name == name) return o;
  }
  return nullptr;
}

const Option* Command::findShorthand(std::string_view letter) const {
  for (const Option* o : knownOptions()) {
    // Without the empty check, an empty letter would match an option that has no shorthand.
    if (!o->shorthand.empty() && o->shorthand == letter) return o;
  }
  return nullptr;
}

void Command::declareHelpOption() {
  // The search covers inherited options too, so a persistent "help" further up also prevents the
  // declaration.
  if (findOption("help")) return;
  std::string letter = findShorthand("h") ? "" : "h";
  addBool(false, "help", letter, false, "help for " + std::string(name()), &helpValue_);
}

bool Command::helpRequested() const {
  const Option* help = findOption("help");
  // The kind is tested before the dereference because addText leaves flag null.
  return help && help->kind == OptionKind::boolean && *help->flag;
}

void Command::attachHelpCommand(Action helpAction) {
  if (helpCommand_) {
    helpCommand_->action_ = std::move(helpAction);
    return;
  }
  // Subcommands must be added before this call, or no help command is created.
  if (subcommands_.empty()) return;
  std::string description = "Help provides help for any command in the application.\nSimply type " +
                            std::string(name()) + " help [path to command] for full details.";
  helpCommand_ = std::make_unique<Command>("help [command]", "Help about any command",
                                           std::move(description), std::move(helpAction));
  addCommand(*helpCommand_);
}

}  // namespace cli
