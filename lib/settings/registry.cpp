/*
 * Answers a lookup by folding the key to lower case and asking the environment, then the parsed
 * file, then the defaults, stopping at the first that has a value. The search directories and the
 * base name feed readInConfig, which records its hit in configFile_, so a later read goes straight
 * back to that file until setConfigName clears it. A read replaces the file table as a whole,
 * while a write flattens both tables to dotted keys and sends each one through the same lookup.
 */
#include "registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "settings/paths.h"
#include "settings/readers.h"
#include "settings/toml_writer.h"
#include "sys/errors.h"
#include "sys/fs.h"

namespace settings {
namespace {

constexpr mode_t fileMode = 0644;

// "ERROR YYYY/MM/DD HH:MM:SS " in local time.
std::string errorPrefix() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "ERROR %Y/%m/%d %H:%M:%S ", &local);
  return buf;
}

// The content of the regular file at `path`, read up to one byte past the
// size that the readers accept, so that they refuse a larger file. It is opened
// without blocking and used only when it is a regular file: a FIFO would wait
// forever for a writer, and a device such as /dev/zero never ends.
sys::Result<std::string> slurp(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return sys::Error{sys::errnoText(errno), errno, sys::Op::open};
  struct stat st;
  int err = fstat(fd, &st) == 0 ? 0 : errno;
  // open with O_RDONLY succeeds on a directory, so the refusal has to come from here for the
  // caller to get "is a directory" with its code.
  if (err == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
  if (err != 0) {
    close(fd);
    return sys::Error{sys::errnoText(err), err, sys::Op::open};
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return sys::Error{"not a regular file"};
  }
  std::string content;
  char buf[65536];
  while (content.size() <= maxFileSize) {
    // The request is clipped to what is left of maxFileSize + 1. With exactly maxFileSize bytes
    // held, the loop runs once more and asks for a single byte, which tells a file of the largest
    // size from a larger one.
    ssize_t n = read(fd, buf, std::min(sizeof buf, maxFileSize + 1 - content.size()));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close may overwrite it.
      err = errno;
      close(fd);
      return sys::Error{sys::errnoText(err), err, sys::Op::read};
    }
    content.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return content;
}

// "[a b c]".
std::string listText(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + items[i];
  return out + "]";
}

}  // namespace

Registry::Registry()
    : out_([](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      }) {}

void Registry::setDefault(std::string_view key, std::string value) {
  // The key is folded before it is split, so "A.B" and "a.b" reach the same leaf: b inside table
  // a.
  setPath(defaults_, splitPath(foldKey(key)), std::move(value));
}

void Registry::automaticEnv() { automaticEnv_ = true; }

std::optional<Value> Registry::get(std::string_view key) const {
  std::string k = foldKey(key);
  if (automaticEnv_) {
    // "logLevel" is folded to "loglevel" and then looked up as LOGLEVEL, so the caller's spelling
    // has no effect.
    const char* env = std::getenv(upperKey(k).c_str());
    if (env && *env) return Value(std::string(env));
  }
  // An empty text in the file ends the lookup here; just a missing key or a null goes on to the
  // defaults.
  if (const Value* v = findPath(config_, k); v && !v->isNull()) return *v;
  if (const Value* v = findPath(defaults_, k)) return *v;
  return std::nullopt;
}

std::string Registry::getString(std::string_view key) const {
  std::optional<Value> v = get(key);
  return v ? toText(*v) : std::string();
}

std::vector<std::string> Registry::allKeys() const {
  std::vector<std::string> keys;
  collectKeys(defaults_, "", keys);
  collectKeys(config_, "", keys);
  std::sort(keys.begin(), keys.end());
  // A key held by both tables was collected twice; unique drops adjacent repeats only, hence the
  // sort before it. Variables found only in the environment add no key.
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

void Registry::addConfigPath(std::string_view path) {
  if (path.empty()) return;
  sys::Result<std::string> abs = absolutePath(expandLeadingVariable(path));
  std::string dir;
  if (abs) {
    dir = std::move(*abs);
  } else {
    out_(errorPrefix() + "Couldn't discover absolute path\n" + errorPrefix() + abs.error().text +
         "\n");
  }
  // After a failure dir is still empty, so a second failure prints its lines again but adds no
  // second empty entry.
  if (std::find(paths_.begin(), paths_.end(), dir) == paths_.end())
    paths_.push_back(std::move(dir));
}

void Registry::setConfigName(std::string_view name) {
  configName_ = name;
  configFile_.clear();
}

void Registry::setConfigFile(std::string_view path) {
  sys::Result<std::string> abs = absolutePath(path);
  configFile_ = abs ? *abs : cleanPath(path);
}

std::optional<std::string> Registry::findConfigFile() const {
  for (const std::string& dir : paths_) {
    // Directories form the outer loop: a file in an earlier directory wins over one in a later
    // directory, whatever their extensions.
    for (const std::string& ext : supportedExtensions()) {
      std::string candidate = joinPath(dir, configName_ + "." + ext);
      if (sys::pathPresence(candidate) == sys::Presence::exists && !sys::isDirectory(candidate)) {
        return candidate;
      }
    }
  }
  return std::nullopt;
}

sys::Status Registry::readInConfig() {
  if (configFile_.empty()) {
    std::optional<std::string> found = findConfigFile();
    if (!found) {
      return sys::Error{"config file \"" + configName_ + "\" not found in " + listText(paths_)};
    }
    // Recorded before the read, so configFileUsed names the file even when reading or parsing it
    // fails.
    configFile_ = *found;
  }
  return readFile(configFile_);
}

sys::Status Registry::readFile(const std::string& path) {
  // Cleared before the first check, so that no early return leaves values of a previously read
  // file in place.
  config_.clear();
  std::string ext = extensionOf(path);
  std::optional<Format> format = formatForExtension(ext);
  if (!format) return sys::Error{path + ": unsupported config type \"" + ext + "\""};
  sys::Result<std::string> content = slurp(path);
  if (!content) return sys::Error{path + ": " + content.error().text, content.error().code};
  sys::Result<Table> table = parseConfig(*format, *content);
  if (!table) return sys::Error{path + ": not valid " + ext + ": " + table.error().text};
  config_ = std::move(*table);
  return sys::Ok{};
}

sys::Status Registry::writeNewFile(const std::string& path) const {
  // An empty file there is an interrupted earlier write, never a written one.
  (void)sys::removeLeftover(path);
  if (sys::pathPresence(path) == sys::Presence::exists) {
    return sys::Error{path + ": " + sys::errnoText(EEXIST), EEXIST};
  }
  std::string ext = extensionOf(path);
  if (!formatForExtension(ext))
    return sys::Error{path + ": unsupported config type \"" + ext + "\""};
  if (ext != "toml") return sys::Error{path + ": writing " + ext + " files is not supported"};
  std::map<std::string, std::string> entries;
  // getString includes the environment: with default "debug" and LOGLEVEL=warn, the file gets
  // "warn".
  for (const std::string& key : allKeys()) entries[key] = getString(key);
  return sys::createFileExclusive(path, encodeToml(entries), fileMode);
}

Registry& global() {
  // Never destroyed, so that nothing on the way out of the process can read
  // it after its destructor has run.
  static Registry& registry = *new Registry();
  return registry;
}

}  // namespace settings
