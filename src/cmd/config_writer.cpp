#include "cmd/config_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "cli/output.h"
#include "logger/logger.h"
#include "settings/registry.h"
#include "sys/errors.h"
#include "sys/fatal.h"
#include "sys/fs.h"
#include "sys/wipe.h"
#include "text/json.h"
#include "text/visible.h"

namespace cmd {
namespace {

constexpr const char* blankMessage = "blank value provided. unable to save config, please retry.";
constexpr const char* invalidMessage =
    "invalid hostname used. unable to save config, please retry.";
constexpr const char* duplicateMessage =
    "duplicate hostname used. unable to save config, please retry.";

// Logs first, so the log line exists before the user reads the message.
[[noreturn]] void refuse(const logger::Log& log, const char* message) {
  logger::Lgr(log);
  cli::printLine(message);
  std::exit(1);
}

[[noreturn]] void refuseDuplicate(const std::string& hostFile) {
  refuse({"warn", {{"duplicate file", hostFile}}, "duplicate configuration file names not allowed"},
         duplicateMessage);
}

// Text i of the form; a missing text counts as blank.
const std::string& formText(const std::vector<std::string>& form, size_t i) {
  static const std::string none;
  return i < form.size() ? form[i] : none;
}

// Values are taken exactly as typed: a value of spaces is filled.
void checkBlank(const std::vector<std::string>& form) {
  for (size_t i = 0; i < 4; ++i) {
    if (formText(form, i).empty()) {
      refuse({"warn", {{"add config", "empty form"}}, "zero length input value not allowed"},
             blankMessage);
    }
  }
}

// A separator would place the file outside the hosts directory.
void checkSeparator(const std::string& hostFile) {
  if (hostFile.find('/') != std::string::npos) {
    refuse({"warn", {{"invalid file", hostFile}}, "path separators in host names not allowed"},
           invalidMessage);
  }
}

// Only a path that surely does not exist may be taken; "." and "..", names
// too long or unreadable places all count as taken, and so does any file the
// user made, empty or not. Only what an interrupted save left where hard
// links are refused frees its name first.
void checkDuplicate(const std::string& fp, const std::string& hostFile) {
  (void)sys::removeLeftover(fp);
  if (sys::pathPresence(fp) != sys::Presence::missing) refuseDuplicate(hostFile);
}

// Paths in a report may hold control characters from the settings.
[[noreturn]] void fatalReport(const std::string& message) {
  sys::fatal(text::visibleControls(message));
}

// A name taken at creation means another run won the race or a link sits
// there: the same refusal as a name found taken beforehand.
[[noreturn]] void reportCreateFailure(const sys::Error& error, const std::string& fp,
                                      const std::string& hostFile) {
  if (error.code == EEXIST) refuseDuplicate(hostFile);
  if (error.op == sys::Op::write) fatalReport(error.text);
  // A failed sync of the file or of its directory is a failed write.
  if (error.op == sys::Op::sync) fatalReport(sys::pathError(sys::Op::write, fp, error.code).text);
  fatalReport("unable to create file: " + fp);
}

}  // namespace

std::string encodeHostDetails(const HostDetails& details) {
  const struct {
    std::string_view key;
    const std::string& value;
  } members[] = {{"secret", details.Secret},
                 {"hostname", details.Hostname},
                 {"databaseName", details.DatabaseName},
                 {"username", details.Username}};
  std::string out = "{\n";
  for (size_t i = 0; i < std::size(members); ++i) {
    if (i > 0) out += ",\n";
    out += " \"";
    out += members[i].key;
    out += "\": ";
    text::appendJsonString(out, members[i].value);
  }
  out += "\n}";
  return out;
}

void configWriter(const std::vector<std::string>& form) {
  const std::string hostsDirectory = settings::global().getString("hostsDirectory");
  checkBlank(form);
  const std::string& hostFile = form[0];
  checkSeparator(hostFile);
  const std::string fp = hostsDirectory + "/" + hostFile;
  checkDuplicate(fp, hostFile);

  HostDetails details{
      .Secret = form[3], .Hostname = form[0], .DatabaseName = form[1], .Username = form[2]};
  std::string content = encodeHostDetails(details);
  sys::Status made = sys::createFileExclusive(fp, content, 0600);
  // The writer's own copies go before anything else happens: a failure below
  // ends the process without unwinding.
  sys::wipe(content);
  for (std::string* copy :
       {&details.Secret, &details.Hostname, &details.DatabaseName, &details.Username}) {
    sys::wipe(*copy);
  }
  if (!made) reportCreateFailure(made.error(), fp, hostFile);

  logger::Lgr({"info", {{"file", hostFile}}, "created"});
}

}  // namespace cmd
