// Command selection and option parsing on arbitrary argument lists: the input
// is split at NUL bytes into words and run on a small tree.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/test_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  if (size == 0) words.clear();
  clitest::Tree tree;
  (void)cli::run(tree.root, words, {sink, sink});
  return 0;
}
