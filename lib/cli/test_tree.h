// A small command tree for the kit's tests: a root without an action holding
// two runnable subcommands, a persistent text option and a local boolean.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command.h"

namespace clitest {

struct Tree {
  std::string config;
  bool toggle = false;
  std::vector<std::string> calls;  // "name:word,word" per action call

  cli::Action record(const std::string& name) {
    return [this, name](cli::Command&, const std::vector<std::string>& words) {
      std::string call = name + ":";
      for (size_t i = 0; i < words.size(); ++i) call += (i ? "," : "") + words[i];
      calls.push_back(call);
    };
  }

  cli::Command root{"app", "Root summary", "Root description."};
  cli::Command add{"add", "Add a thing", "Adds a thing.", record("add")};
  cli::Command load{"load", "Load a thing", "Loads a thing.", record("load")};

  Tree() {
    root.addCommand(add);
    root.addCommand(load);
    root.addText(true, "config", "", "", "config file", &config);
    root.addBool(false, "toggle", "t", false, "toggle it", &toggle);
  }
};

// Collects what is written to a stream in memory.
class Capture {
 public:
  Capture() : file_(open_memstream(&data_, &size_)) {}
  ~Capture() {
    std::fclose(file_);
    std::free(data_);
  }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace clitest
