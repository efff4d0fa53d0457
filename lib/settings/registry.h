// The settings registry: case-insensitive keys read from three layers, highest
// first: the environment (when turned on), a configuration file, the defaults.
// A key holding "." is a path into nested tables. Nothing is cached: every
// lookup consults the environment anew.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/value.h"
#include "sys/result.h"

namespace settings {

class Registry {
 public:
  Registry();

  // Stores a text default under `key` (folded to lower case).
  void setDefault(std::string_view key, std::string value);

  // Turns on the lookup of the environment variable named by the upper-cased
  // key, with no prefix; a variable set to the empty text is passed over.
  void automaticEnv();

  // The value of `key` from the highest layer that has one (a null in the
  // configuration layer is passed over), or nothing.
  std::optional<Value> get(std::string_view key) const;

  // The value of `key` as text (see toText); the empty text when there is none.
  std::string getString(std::string_view key) const;

  // Every key of the defaults and the configuration layer, lower case, as
  // dotted paths to the leaves, in ascending byte order.
  std::vector<std::string> allKeys() const;

  // Adds a search directory: empty paths are ignored; a leading "$NAME" is
  // expanded; the result is made absolute and cleaned; duplicates are dropped.
  // When the working directory is unknown, two ERROR lines go to the output
  // stream and the empty path (the working directory) is added.
  void addConfigPath(std::string_view path);
  const std::vector<std::string>& configPaths() const { return paths_; }

  // Sets the base name searched for (without extension) and forgets any
  // configuration file recorded before.
  void setConfigName(std::string_view name);

  // Records the file to read in place of a search; a relative path is made
  // absolute against the working directory, and the path is cleaned.
  void setConfigFile(std::string_view path);

  // The configuration file in use (recorded or found), or the empty text.
  const std::string& configFileUsed() const { return configFile_; }

  // Reads the recorded file, or searches the directories for the name with
  // each supported extension in order and reads the first candidate that
  // exists and is not a directory. On success the file's table becomes the
  // configuration layer; on failure the layer is left empty. Errors read
  // "PATH: reason" (or "... not found in [dirs]" when no candidate qualifies).
  sys::Status readInConfig();

  // Writes every key with its current text value to a new file at `path`, in
  // the format of its extension (only "toml" is written). Refuses when
  // something exists at `path` or the extension is unsupported. The file is
  // complete or absent, created with mode 0644 less the umask.
  sys::Status writeNewFile(const std::string& path) const;

  // Where the registry's own messages go: each message, whole lines, is
  // handed to `out`. By default it is written to standard output and flushed.
  void setOutput(std::function<void(std::string_view)> out) { out_ = std::move(out); }

 private:
  std::optional<std::string> findConfigFile() const;
  sys::Status readFile(const std::string& path);

  bool automaticEnv_ = false;
  Table defaults_;
  Table config_;
  std::vector<std::string> paths_;
  std::string configName_ = "config";
  std::string configFile_;
  std::function<void(std::string_view)> out_;  // never empty
};

// The process-wide registry.
Registry& global();

}  // namespace settings
