#include "input.h"

#include <algorithm>

#include "sys/wipe.h"
#include "text/utf8.h"

namespace tui {
namespace {

constexpr char esc = '\033';
constexpr std::string_view pasteStart = "\033[200~";
constexpr std::string_view pasteEnd = "\033[201~";

bool startsWith(std::string_view s, size_t pos, std::string_view prefix) {
  return s.compare(pos, prefix.size(), prefix) == 0;
}

// True when the bytes from `pos` to the end are a proper start of `whole`.
bool beginsPart(std::string_view s, size_t pos, std::string_view whole) {
  size_t rest = s.size() - pos;
  return rest < whole.size() && whole.compare(0, rest, s.substr(pos)) == 0;
}

KeyEvent controlKey(unsigned char c) {
  switch (c) {
    case '\r': return {Key::enter};
    case '\t': return {Key::tab};
    case '\b':
    case 0x7F: return {Key::backspace};
    case esc: return {Key::escape};
    default: break;
  }
  if (c >= 1 && c <= 26) return {Key::ctrl, static_cast<char32_t>('a' + c - 1)};
  return {Key::other};
}

KeyEvent withAlt(KeyEvent key) {
  key.alt = true;
  return key;
}

// The sequences the common xterm and VT terminals send, whatever their
// description says: cursor keys in both modes, Home and End in all their
// forms, Insert, Delete, the page keys, Backtab, Alt+Left and Alt+Right.
const std::vector<KeySequence>& commonKeySequences() {
  static const std::vector<KeySequence> keys = {
      {"\033[A", {Key::up}},
      {"\033[B", {Key::down}},
      {"\033[C", {Key::right}},
      {"\033[D", {Key::left}},
      {"\033OA", {Key::up}},
      {"\033OB", {Key::down}},
      {"\033OC", {Key::right}},
      {"\033OD", {Key::left}},
      {"\033[H", {Key::home}},
      {"\033[F", {Key::end}},
      {"\033OH", {Key::home}},
      {"\033OF", {Key::end}},
      {"\033[1~", {Key::home}},
      {"\033[7~", {Key::home}},
      {"\033[4~", {Key::end}},
      {"\033[8~", {Key::end}},
      {"\033[2~", {Key::insert}},
      {"\033[3~", {Key::del}},
      {"\033[5~", {Key::pageUp}},
      {"\033[6~", {Key::pageDown}},
      {"\033[Z", {Key::backtab}},
      {"\033[1;3D", {Key::left, 0, true}},
      {"\033[1;9D", {Key::left, 0, true}},
      {"\033[1;3C", {Key::right, 0, true}},
      {"\033[1;9C", {Key::right, 0, true}},
  };
  return keys;
}

}  // namespace

InputDecoder::InputDecoder(std::vector<KeySequence> keys) : keys_(std::move(keys)) {
  std::erase_if(keys_,
                [](const KeySequence& k) { return k.bytes.size() < 2 || k.bytes[0] != esc; });
  for (const KeySequence& common : commonKeySequences()) {
    bool known = std::any_of(keys_.begin(), keys_.end(),
                             [&](const KeySequence& k) { return k.bytes == common.bytes; });
    if (!known) keys_.push_back(common);
  }
}

InputDecoder::~InputDecoder() {
  sys::wipe(buf_);
  sys::wipe(paste_);
}

void InputDecoder::feed(std::string_view bytes, std::int64_t nowMs, std::vector<Event>& out) {
  now_ = nowMs;
  lastMs_ = nowMs;
  buf_.append(bytes);
  size_t pos = 0;
  while (pos < buf_.size()) {
    size_t used = pasting_ ? takePaste(pos, out) : decodeOne(pos, false, out);
    if (used == 0) break;
    pos += used;
  }
  buf_.erase(0, pos);
}

int InputDecoder::waitMs(std::int64_t nowMs) const {
  if (pasting_ || buf_.empty()) return -1;
  return static_cast<int>(std::clamp<std::int64_t>(lastMs_ + keyDelayMs - nowMs, 0, keyDelayMs));
}

void InputDecoder::expire(std::int64_t nowMs, std::vector<Event>& out) {
  if (waitMs(nowMs) == 0) flush(nowMs, out);
}

void InputDecoder::flush(std::int64_t nowMs, std::vector<Event>& out) {
  now_ = nowMs;
  if (pasting_) {
    paste_ += buf_;
    buf_.clear();
    endPaste(out);
    return;
  }
  for (size_t pos = 0; pos < buf_.size();) pos += decodeOne(pos, true, out);
  buf_.clear();
}

// Everything up to the end marker is pasted text; a part of the marker at
// the end of the input waits for the rest. Ctrl-C is the one key a paste
// holds: it must be able to end a paste whose end marker never comes.
size_t InputDecoder::takePaste(size_t pos, std::vector<Event>& out) {
  size_t end = buf_.find(pasteEnd, pos);
  size_t interrupt = buf_.find('\x03', pos);
  if (interrupt < end) {
    paste_.append(buf_, pos, interrupt - pos);
    out.push_back(controlKey('\x03'));
    return interrupt - pos + 1;
  }
  if (end != std::string::npos) {
    paste_.append(buf_, pos, end - pos);
    endPaste(out);
    return end - pos + pasteEnd.size();
  }
  size_t keep = 0;
  for (size_t n = std::min(pasteEnd.size() - 1, buf_.size() - pos); n > 0; --n) {
    if (beginsPart(buf_, buf_.size() - n, pasteEnd)) {
      keep = n;
      break;
    }
  }
  size_t take = buf_.size() - pos - keep;
  paste_.append(buf_, pos, take);
  return take;
}

void InputDecoder::endPaste(std::vector<Event>& out) {
  pasting_ = false;
  std::string text = text::typedText(paste_);
  sys::wipe(paste_);
  if (!text.empty()) out.push_back(PasteEvent{std::move(text)});
}

// The longest sequence of the tables that the input holds from `pos`, and
// whether the input is the start of a longer one.
InputDecoder::KeyMatch InputDecoder::matchKey(size_t pos) const {
  KeyMatch match;
  for (const KeySequence& k : keys_) {
    if (startsWith(buf_, pos, k.bytes)) {
      if (k.bytes.size() > match.length) match.key = &k.key, match.length = k.bytes.size();
    } else if (beginsPart(buf_, pos, k.bytes)) {
      match.longer = true;
    }
  }
  return match;
}

// Decodes what starts at `pos`: returns the bytes used, or 0 when they may be
// the start of something longer and more input may come (never when `final`).
size_t InputDecoder::decodeOne(size_t pos, bool final, std::vector<Event>& out) {
  auto c = static_cast<unsigned char>(buf_[pos]);
  if (c == esc) return decodeEscape(pos, final, out);
  if (c < 0x20 || c == 0x7F) {
    out.push_back(controlKey(c));
    return 1;
  }
  return decodeText(pos, final, false, out);
}

size_t InputDecoder::decodeText(size_t pos, bool final, bool alt, std::vector<Event>& out) {
  auto c = static_cast<unsigned char>(buf_[pos]);
  if (c < 0x80) {
    out.push_back(KeyEvent{Key::rune, c, alt});
    return 1;
  }
  text::Decoded d = text::decode(buf_, pos);
  if (d.cut && !final) return 0;  // the rest of the character may still come
  out.push_back(text::isControl(d.cp) ? KeyEvent{Key::other, 0, alt}
                                      : KeyEvent{Key::rune, d.cp, alt});
  return d.len;
}

size_t InputDecoder::decodeEscape(size_t pos, bool final, std::vector<Event>& out) {
  size_t rest = buf_.size() - pos;
  if (rest == 1) {
    if (!final) return 0;
    out.push_back(KeyEvent{Key::escape});
    return 1;
  }
  if (startsWith(buf_, pos, pasteStart)) {
    pasting_ = true;
    return pasteStart.size();
  }
  // Wait while a longer sequence may still come.
  KeyMatch match = matchKey(pos);
  if (!final && (match.longer || beginsPart(buf_, pos, pasteStart))) return 0;
  if (match.key) {
    out.push_back(*match.key);
    return match.length;
  }
  char next = buf_[pos + 1];
  if (next == '[') return decodeCsi(pos, final, out);
  if (next == 'O') return decodeSs3(pos, final, out);
  if (next == esc) return decodeAltSequence(pos, final, out);
  auto c = static_cast<unsigned char>(next);
  if (c < 0x20 || c == 0x7F) {
    out.push_back(withAlt(controlKey(c)));
    return 2;
  }
  size_t used = decodeText(pos + 1, final, true, out);
  return used == 0 ? 0 : used + 1;
}

// ESC O, parameter bytes ("0" to "?") and a final byte ("@" to "~") is a key
// no table knows, and is dropped; a byte that cannot end it stands on its
// own. ESC O with neither is Alt+O.
size_t InputDecoder::decodeSs3(size_t pos, bool final, std::vector<Event>& out) {
  size_t i = pos + 2;
  while (i < buf_.size() && buf_[i] >= '0' && buf_[i] <= '?') ++i;
  if (i == buf_.size() && !final) return 0;
  bool ends = i < buf_.size() && buf_[i] >= '@' && buf_[i] <= '~';
  if (i == pos + 2 && !ends) {
    out.push_back(KeyEvent{Key::rune, U'O', true});
    return 2;
  }
  out.push_back(KeyEvent{Key::other});
  return (ends ? i + 1 : i) - pos;
}

// ESC and a whole key sequence is that key with Alt (rxvt-unicode sends
// Alt+Left as ESC ESC [ D); otherwise the first ESC is Escape and the second
// starts something of its own.
size_t InputDecoder::decodeAltSequence(size_t pos, bool final, std::vector<Event>& out) {
  KeyMatch match = matchKey(pos + 1);
  if (!final && match.longer) return 0;
  if (match.key) {
    out.push_back(withAlt(*match.key));
    return 1 + match.length;
  }
  out.push_back(KeyEvent{Key::escape});
  return 1;
}

// ESC [ with parameter and intermediate bytes and a final byte: a mouse
// report, or a key no table knows, which is dropped rather than typed.
size_t InputDecoder::decodeCsi(size_t pos, bool final, std::vector<Event>& out) {
  if (startsWith(buf_, pos, "\033[<")) return decodeSgrMouse(pos, final, out);
  if (startsWith(buf_, pos, "\033[M")) return decodeX10Mouse(pos, final, out);
  size_t i = pos + 2;
  while (i < buf_.size() && buf_[i] >= 0x20 && buf_[i] <= 0x3F) ++i;
  if (i == buf_.size()) {
    if (!final) return 0;
    // Nothing followed: it was Alt with "[" after all.
    out.push_back(i == pos + 2 ? KeyEvent{Key::rune, U'[', true} : KeyEvent{Key::other});
    return i - pos;
  }
  out.push_back(KeyEvent{Key::other});
  auto c = static_cast<unsigned char>(buf_[i]);
  // A byte that cannot end the sequence stands on its own.
  return (c >= 0x40 && c <= 0x7E ? i + 1 : i) - pos;
}

// ESC [ < button ; column ; row, then M for a press or m for a release.
size_t InputDecoder::decodeSgrMouse(size_t pos, bool final, std::vector<Event>& out) {
  int fields[3] = {0, 0, 0};
  int field = 0;
  for (size_t i = pos + 3; i < buf_.size(); ++i) {
    char c = buf_[i];
    if (c >= '0' && c <= '9' && fields[field] < 100000) {
      fields[field] = fields[field] * 10 + (c - '0');
    } else if (c == ';' && field < 2) {
      ++field;
    } else if ((c == 'M' || c == 'm') && field == 2) {
      mouse(fields[0], fields[1] - 1, fields[2] - 1, c == 'm', out);
      return i + 1 - pos;
    } else if (c < '0' || c > '9') {
      out.push_back(KeyEvent{Key::other});
      return i - pos;
    }
  }
  if (!final) return 0;
  out.push_back(KeyEvent{Key::other});
  return buf_.size() - pos;
}

// ESC [ M and three bytes: button, column and row, each plus 32.
size_t InputDecoder::decodeX10Mouse(size_t pos, bool final, std::vector<Event>& out) {
  if (buf_.size() - pos < 6) {
    if (!final) return 0;
    out.push_back(KeyEvent{Key::other});
    return buf_.size() - pos;
  }
  auto at = [&](size_t i) { return static_cast<unsigned char>(buf_[pos + i]) - 32; };
  int code = at(3);
  bool release = (code & 3) == 3 && !(code & 64);
  mouse(code, at(4) - 1, at(5) - 1, release, out);
  return 6;
}

void InputDecoder::mouse(int code, int x, int y, bool release, std::vector<Event>& out) {
  if (x < 0 || y < 0) return;
  if (code & 64) {  // the wheel: presses only
    MouseButton wheel = (code & 1) ? MouseButton::wheelDown : MouseButton::wheelUp;
    if (!release) out.push_back(MouseEvent{x, y, wheel, true, now_});
    return;
  }
  if (code & 32) {  // movement, with or without a button held
    out.push_back(MouseEvent{x, y, MouseButton::none, true, now_});
    return;
  }
  static constexpr MouseButton buttons[] = {MouseButton::left, MouseButton::middle,
                                            MouseButton::right, MouseButton::none};
  MouseButton button = buttons[code & 3];
  // X10 releases do not say which button: the last one pressed.
  if (release && button == MouseButton::none) button = lastPressed_;
  if (button == MouseButton::none) return;
  if (!release) lastPressed_ = button;
  out.push_back(MouseEvent{x, y, button, !release, now_});
}

}  // namespace tui
