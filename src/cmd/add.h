// The add command: the host definition form and the host file writer.
#pragma once

#include <string>
#include <vector>

namespace cmd {

// The host file record; members are written in this order. Fill it by field
// name (designated initialisers): all four are text, so an order slip compiles.
struct HostDetails {
  std::string Secret;
  std::string Hostname;
  std::string DatabaseName;
  std::string Username;
};

// Shows the host definition form and, when it is saved, hands its texts to configWriter.
void loadForm();

// Whether add asks line by line instead of showing the form, given the values
// of ACCESSIBLE and TERM (null when unset): ACCESSIBLE set and not empty, "0"
// or "false" (any case), or TERM "dumb".
bool wantsPrompts(const char* accessible, const char* term);

// Asks for the form's four values line by line on the controlling terminal
// and, when all four are answered, hands them to configWriter. The end of the
// input leaves like "Quit"; Ctrl-C ends the process with status 130.
void loadPrompts();

// The host file's text: six lines, members in record order, one space of
// indent, no line feed after the closing brace.
std::string encodeHostDetails(const HostDetails& details);

// Validates the form's four texts (hostname, databaseName, username, password,
// in that order) and saves the host file at hostsDirectory + "/" + hostname,
// mode 0600, created exclusively and complete or absent. Returns only after a
// save; a refusal prints its message and exits 1, a failure is a fatal report.
void configWriter(const std::vector<std::string>& form);

}  // namespace cmd
