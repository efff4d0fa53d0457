// The add command: the host definition form and the host file writer.
#pragma once

#include <string>
#include <vector>

namespace cmd {

// The host file record; members are written in this order.
struct HostDetails {
  std::string Secret;
  std::string Hostname;
  std::string DatabaseName;
  std::string Username;
};

// Shows the host definition form and, when it is saved, hands its texts to configWriter.
void loadForm();

// Validates the form's four texts (hostname, databaseName, username, password,
// in that order) and saves the host file; every refusal or failure ends the process.
void configWriter(const std::vector<std::string>& form);

}  // namespace cmd
