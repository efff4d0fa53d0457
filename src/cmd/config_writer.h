// The host file writer: the record, its text, and the validated save.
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

// The host file's text: six lines, members in record order, one space of
// indent, no line feed after the closing brace.
std::string encodeHostDetails(const HostDetails& details);

// Validates the form's four texts (hostname, databaseName, username, password,
// in that order) and saves the host file at hostsDirectory + "/" + hostname,
// mode 0600, created exclusively and complete or absent. Returns only after a
// save; a refusal prints its message and exits 1, a failure is a fatal report.
void configWriter(const std::vector<std::string>& form);

}  // namespace cmd
