// Commands and their options: a tree of commands, each with local options
// (its own) and persistent options (its own and inherited by every command below).
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class OptionKind { text, boolean };

// A named option bound to a variable the caller owns.
struct Option {
  std::string name;       // long name, without dashes
  std::string shorthand;  // one letter, or empty
  OptionKind kind = OptionKind::text;
  std::string defaultValue;  // as text: "" for text, "false"/"true" for booleans
  std::string usage;
  std::string* text = nullptr;  // receives the value of a text option
  bool* flag = nullptr;         // receives the value of a boolean option

  // Stores `value` in the bound variable; the reason text when a boolean
  // option cannot read it.
  std::optional<std::string> set(std::string_view value) const;

  // "-s, --name" with a shorthand, "--name" without: how errors name it.
  std::string label() const;
};

// Reads the boolean spellings 1 t T TRUE true True and 0 f F FALSE false False.
std::optional<bool> parseBool(std::string_view value);

class Command;

// Called with the command and the positional words left after option parsing.
using Action = std::function<void(Command&, const std::vector<std::string>&)>;

class Command {
 public:
  // `use` is the name line: the name is its first word, the rest is shown in
  // the use line. `description` may be empty; the summary then stands in.
  Command(std::string use, std::string summary, std::string description, Action action = {});
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Attaches `child` as the last subcommand. The child is not owned and must
  // outlive the tree.
  void addCommand(Command& child);

  // Declares an option, setting the bound variable to its default. Persistent
  // options are known to every command below this one as well.
  void addText(bool persistent, std::string name, std::string shorthand, std::string defaultValue,
               std::string usage, std::string* target);
  void addBool(bool persistent, std::string name, std::string shorthand, bool defaultValue,
               std::string usage, bool* target);

  // Registers a function run before any action, in registration order. Only
  // the root's list is used.
  void addInitializer(std::function<void()> fn);
  const std::vector<std::function<void()>>& initializers() const { return initializers_; }

  std::string_view name() const;
  std::string_view use() const { return use_; }
  std::string_view summary() const { return summary_; }
  std::string_view description() const { return description_; }
  const Action& action() const { return action_; }
  bool runnable() const { return static_cast<bool>(action_); }

  Command* parent() const { return parent_; }
  const Command& root() const;
  Command& root();
  const std::vector<Command*>& subcommands() const { return subcommands_; }
  // The subcommand called exactly `name`, or null.
  Command* findSubcommand(std::string_view name) const;

  // Names from the root down to this command, joined by spaces.
  std::string commandPath() const;
  // The parent's command path, a space and the name line; " [flags]" is added
  // when there are options to show.
  std::string useLine() const;

  // Runnable, or has a subcommand that is; never the generated help command.
  bool isAvailable() const;
  bool hasAvailableSubcommands() const;
  bool isHelpCommand() const;

  // Every option this command accepts now: its local and persistent options,
  // then those inherited; a nearer option hides a farther one of the same name.
  std::vector<const Option*> knownOptions() const;
  // Its own options (local and persistent), in declaration order.
  std::vector<const Option*> ownOptions() const;
  // Persistent options of the commands above it not hidden by its own.
  std::vector<const Option*> inheritedOptions() const;
  const Option* findOption(std::string_view name) const;
  const Option* findShorthand(std::string_view letter) const;

  // Declares the boolean "help" option ("-h" unless the letter is taken),
  // unless the command already has one named "help".
  void declareHelpOption();
  // True when an option named "help" is a boolean that is set.
  bool helpRequested() const;

  // Attaches the generated "help [command]" subcommand as the last one when
  // this command has subcommands; a later call only replaces its action.
  void attachHelpCommand(Action helpAction);

 private:
  void addOption(bool persistent, Option option);
  std::string use_;
  std::string summary_;
  std::string description_;
  Action action_;
  Command* parent_ = nullptr;
  std::vector<Command*> subcommands_;
  // Lists: options keep their address as more are declared.
  std::list<Option> local_;
  std::list<Option> persistent_;
  bool helpValue_ = false;
  std::unique_ptr<Command> helpCommand_;
  std::vector<std::function<void()>> initializers_;
};

}  // namespace cli
