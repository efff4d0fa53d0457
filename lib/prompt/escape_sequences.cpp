/*
 * Copies a line while leaving out terminal key sequences. withoutEscapeSequences hands each ESC to
 * sequenceEnd, which returns a position past it, so the loop always advances.
 */
#include "escape_sequences.h"

namespace prompt {
namespace {

constexpr char esc = '\x1b';

bool isParameterOrIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x3F; }
bool isFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// Position after the sequence that starts with the ESC at `pos`.
size_t sequenceEnd(std::string_view s, size_t pos) {
  size_t i = pos + 1;
  if (i < s.size() && s[i] == '[') {
    ++i;
    while (i < s.size() && isParameterOrIntermediate(static_cast<unsigned char>(s[i]))) ++i;
    // A byte that can't end the sequence is left for the caller to copy as text.
    if (i < s.size() && isFinal(static_cast<unsigned char>(s[i]))) ++i;
    return i;
  }
  if (i < s.size() && s[i] == 'O') {
    ++i;
    if (i < s.size() && isFinal(static_cast<unsigned char>(s[i]))) ++i;
    return i;
  }
  // For ESC x only the ESC goes; the "x" is kept.
  return i;
}

}  // namespace

std::string withoutEscapeSequences(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size();) {
    if (line[i] == esc) {
      i = sequenceEnd(line, i);
    } else {
      out += line[i++];
    }
  }
  return out;
}

}  // namespace prompt
