// Turns the bytes a terminal sends into events: text as UTF-8 (a byte that is
// not valid UTF-8 becomes one U+FFFD and nothing after it is lost), keys by
// the sequences of the terminal description and the common xterm and VT
// forms, mouse reports in SGR and X10 encoding, and bracketed pastes.
// Knows no terminal library: the sequences come in as bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "event.h"

namespace tui {

// A key a terminal sends as `bytes` (beginning with ESC).
struct KeySequence {
  std::string bytes;
  KeyEvent key;
};

// The sequences the common xterm and VT terminals send, whatever their
// description says: cursor keys in both modes, Home and End in all their
// forms, Insert, Delete, the page keys, Backtab, Alt+Left and Alt+Right.
const std::vector<KeySequence>& commonKeySequences();

class InputDecoder {
 public:
  // How long an unfinished escape sequence or character waits for the rest:
  // long enough for a terminal's write, short enough that a lone Escape
  // feels immediate. A paste whose end marker does not come waits longer.
  static constexpr int kEscapeDelayMs = 25;
  static constexpr int kPasteDelayMs = 1000;

  // `keys`: the description's sequences, which win over the common ones.
  explicit InputDecoder(std::vector<KeySequence> keys = {});
  ~InputDecoder();  // overwrites the bytes it held
  InputDecoder(const InputDecoder&) = default;
  InputDecoder& operator=(const InputDecoder&) = default;
  InputDecoder(InputDecoder&&) = default;
  InputDecoder& operator=(InputDecoder&&) = default;

  // Decodes `bytes`, read at `nowMs`, and appends the finished events to `out`.
  // What could still be the start of something longer waits for more input.
  void feed(std::string_view bytes, std::int64_t nowMs, std::vector<Event>& out);

  // -1 when nothing waits, else how long to wait for more input before flush().
  int waitMs() const;

  // No more input came in time: what waits is finished as it stands (a lone
  // ESC is Escape, a pasted text without its end marker is pasted).
  void flush(std::int64_t nowMs, std::vector<Event>& out);

 private:
  size_t decodeOne(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeEscape(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeCsi(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeSgrMouse(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeX10Mouse(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeText(size_t pos, bool final, bool alt, std::vector<Event>& out);
  void mouse(int code, int x, int y, bool release, std::vector<Event>& out);
  size_t takePaste(size_t pos, std::vector<Event>& out);
  void endPaste(std::vector<Event>& out);

  std::vector<KeySequence> keys_;
  std::string buf_;  // bytes not decoded yet
  bool pasting_ = false;
  std::string paste_;  // the pasted bytes so far
  std::int64_t now_ = 0;
  MouseButton lastPressed_ = MouseButton::none;
};

// The text of a paste: UTF-8 with each invalid byte as U+FFFD, control
// characters (C0, DEL, C1) left out.
std::string pastedText(std::string_view bytes);

// True for C0 controls, DEL and C1 controls: never inserted into text.
bool isControl(char32_t cp);

}  // namespace tui
