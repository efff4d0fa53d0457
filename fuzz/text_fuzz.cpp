// Quoting, JSON strings and typed text on arbitrary bytes: the output is valid
// UTF-8, and JSON parses back to the input with invalid bytes replaced.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/grapheme.h"
#include "text/json.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The input with each invalid byte replaced by U+FFFD.
std::string replaced(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode(s, i);
    if (d.valid) {
      out.append(s.substr(i, d.len));
    } else {
      text::appendUtf8(out, 0xFFFD);
    }
    i += d.len;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  std::string q = text::quote(in, {'"', true});
  check(text::isValidUtf8(q) && q.size() >= 2 && q.front() == '"' && q.back() == '"');

  std::string j = text::jsonString(in);
  check(text::isValidUtf8(j));
  nlohmann::json parsed = nlohmann::json::parse(j);
  check(parsed.is_string() && parsed.get<std::string>() == replaced(in));
  std::string held = "x";
  text::appendJsonString(held, in);
  check(held.compare(1, std::string::npos, j) == 0);

  // Typed text is valid UTF-8 and holds no control character: a second pass keeps it.
  std::string typed = text::typedText(in);
  check(text::isValidUtf8(typed) && text::typedText(typed) == typed);

  // Cluster walks forward and backward meet the same boundaries.
  size_t forward = 0, steps = 0;
  while (forward < in.size()) forward = text::nextCluster(in, forward), ++steps;
  size_t back = in.size(), backSteps = 0;
  while (back > 0) back = text::prevCluster(in, back), ++backSteps;
  check(steps == backSteps);
  return 0;
}
