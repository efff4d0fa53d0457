// The terminal input decoder fed arbitrary bytes. Every character it makes is
// a code point that is no control character, every paste valid UTF-8 without
// control characters, and the events do not depend on how the bytes were
// split into reads.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"
#include "tui/input.h"

namespace {

// Aborts instead of returning an error, because the fuzzer keeps an input only when the process
// dies on it.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// All three start with ESC, so a cut can fall inside a sequence and leave its rest to the next
// read.
const std::vector<tui::KeySequence> keySequences = {{"\033OA", {tui::Key::up}},
                                                    {"\033[11~", {tui::Key::function, 1}},
                                                    {"\033\t", {tui::Key::backtab}}};

// Cuts must ascend and stay within `bytes`, or the subtraction wraps or substr throws. Equal cuts
// give an empty read, and no cuts give a single read. Each call starts a new decoder, so no state
// passes between runs.
std::vector<tui::Event> decode(std::string_view bytes, const std::vector<size_t>& cuts) {
  tui::InputDecoder d(keySequences);
  std::vector<tui::Event> out;
  size_t from = 0;
  for (size_t cut : cuts) {
    d.feed(bytes.substr(from, cut - from), 0, out);
    from = cut;
  }
  d.feed(bytes.substr(from), 0, out);
  d.flush(0, out);
  return out;
}

// Comparing the index first means std::get on `b` cannot throw. Kinds not handled below are equal
// by kind alone.
bool same(const tui::Event& a, const tui::Event& b) {
  if (a.index() != b.index()) return false;
  if (const auto* k = std::get_if<tui::KeyEvent>(&a)) {
    const auto& l = std::get<tui::KeyEvent>(b);
    return k->key == l.key && k->rune == l.rune && k->alt == l.alt;
  }
  if (const auto* m = std::get_if<tui::MouseEvent>(&a)) {
    const auto& n = std::get<tui::MouseEvent>(b);
    return m->x == n.x && m->y == n.y && m->button == n.button && m->press == n.press;
  }
  if (const auto* p = std::get_if<tui::PasteEvent>(&a)) {
    return p->text == std::get<tui::PasteEvent>(b).text;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::vector<size_t> cuts;
  // Bytes 3 and 4 before 10 bytes of input give cuts 3 and 7, so reads of 3, 4 and 3 bytes; before
  // 5 bytes of input, 7 is dropped.
  for (size_t cut : {size_t{data[0]}, size_t{data[0]} + data[1]}) {
    if (cut <= bytes.size() && (cuts.empty() || cut >= cuts.back())) cuts.push_back(cut);
  }
  std::vector<tui::Event> whole = decode(bytes, {});
  std::vector<tui::Event> split = decode(bytes, cuts);
  // Must precede the loop, which indexes `split` by the size of `whole`.
  check(whole.size() == split.size(), "the number of events depends on the reads");
  for (size_t i = 0; i < whole.size(); ++i) {
    check(same(whole[i], split[i]), "an event depends on the reads");
  }
  // Checking `whole` is enough, since `split` has just compared equal.
  for (const tui::Event& e : whole) {
    if (const auto* k = std::get_if<tui::KeyEvent>(&e); k && k->key == tui::Key::rune) {
      // Surrogates, 0xD800 to 0xDFFF, are not characters.
      bool codePoint = k->rune <= 0x10FFFF && (k->rune < 0xD800 || k->rune > 0xDFFF);
      check(codePoint && !text::isControl(k->rune), "a character that cannot be typed");
    }
    if (const auto* p = std::get_if<tui::PasteEvent>(&e)) {
      check(text::isValidUtf8(p->text), "a paste that is not UTF-8");
      for (size_t i = 0; i < p->text.size();) {
        text::Decoded d = text::decode(p->text, i);
        check(!text::isControl(d.cp), "a control character in a paste");
        i += d.len;
      }
    }
  }
  return 0;
}
