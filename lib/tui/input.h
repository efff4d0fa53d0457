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

class InputDecoder {
 public:
  // How long the bytes of one key may come apart, and so how long a lone
  // Escape waits: a slow link may split a key's sequence. A paste has no
  // limit: it lasts until its end marker.
  static constexpr int keyDelayMs = 100;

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

  // -1 when nothing waits for a time, else how long from `nowMs` to wait for
  // more input before expire().
  int waitMs(std::int64_t nowMs) const;

  // No more input came: what waits is finished as it stands once
  // keyDelayMs have passed since the last bytes (a lone ESC is Escape). An
  // unfinished paste goes on waiting.
  void expire(std::int64_t nowMs, std::vector<Event>& out);

  // The input ended: everything is finished as it stands, a pasted text
  // without its end marker included.
  void flush(std::int64_t nowMs, std::vector<Event>& out);

 private:
  struct KeyMatch {
    const KeyEvent* key = nullptr;
    size_t length = 0;
    bool longer = false;
  };
  KeyMatch matchKey(size_t pos) const;
  size_t decodeOne(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeEscape(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeAltSequence(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeCsi(size_t pos, bool final, std::vector<Event>& out);
  size_t decodeSs3(size_t pos, bool final, std::vector<Event>& out);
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
  std::int64_t lastMs_ = 0;  // when the last bytes came
  MouseButton lastPressed_ = MouseButton::none;
};

}  // namespace tui
