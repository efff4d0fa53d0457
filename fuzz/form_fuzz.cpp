// The form model fed arbitrary key, mouse, paste and resize sequences at arbitrary
// screen sizes. After every event: each cursor is on a cluster boundary inside
// its text, no view starts after its cursor, and the terminal cursor, when
// shown, is on the grid; and the focus, every field's text and cursor and the
// button presses agree with a plain model: a string and a cursor per field,
// edited by the same keys on whole grapheme clusters. A click places the
// cursor by columns, which the model does not follow: it takes the form's
// focus and cursors after a mouse event, whose texts must stay as they were.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "text/grapheme.h"
#include "text/utf8.h"
#include "tui/event.h"
#include "tui/form.h"
#include "tui/screen.h"

namespace {

void check(bool ok, const char* what = "") {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool more() const { return pos_ < size_; }
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Characters that stress clusters and widths: ASCII, a combining mark, wide
// CJK, regional indicators, a joiner, an emoji, a prepended mark.
const char32_t runes[] = {U'a',    U' ',   U'[',    U'\\', 0xE9,   0x301, 0x4F60, 0x1F1E9,
                          0x1F1EA, 0x200D, 0x1F469, 0x600, 0xFE0F, U'*',  U'b',   U'f'};

const tui::Key keys[] = {
    tui::Key::rune,    tui::Key::ctrl,   tui::Key::enter,     tui::Key::tab,
    tui::Key::backtab, tui::Key::escape, tui::Key::backspace, tui::Key::del,
    tui::Key::left,    tui::Key::right,  tui::Key::up,        tui::Key::down,
    tui::Key::home,    tui::Key::end,    tui::Key::insert,    tui::Key::pageUp};

bool onBoundary(const std::string& s, size_t pos) {
  size_t i = 0;
  while (i < pos) i = text::nextCluster(s, i);
  return i == pos;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// What the form should hold: per field a text and a cursor on a cluster
// boundary, the focus, and how often a button was pressed.
struct Model {
  std::string text[4];
  size_t cursor[4] = {};
  int focus = 0;
  int presses = 0;

  // A position back on a boundary after an edit joined or split clusters.
  static size_t boundaryAtOrAfter(const std::string& s, size_t pos) {
    size_t start = text::clusterStart(s, pos);
    return start == pos ? pos : text::nextCluster(s, start);
  }
  // The start of the word before `pos`, or `pos` when only white space is before it.
  static size_t wordStart(const std::string& s, size_t pos) {
    size_t p = pos;
    while (p > 0 && isSpace(s[text::prevCluster(s, p)])) p = text::prevCluster(s, p);
    if (p == 0) return pos;
    while (p > 0 && !isSpace(s[text::prevCluster(s, p)])) p = text::prevCluster(s, p);
    return p;
  }
  // Past white space, a word and white space; `pos` when only white space follows.
  static size_t wordEnd(const std::string& s, size_t pos) {
    size_t p = pos;
    while (p < s.size() && isSpace(s[p])) p = text::nextCluster(s, p);
    if (p == s.size()) return pos;
    while (p < s.size() && !isSpace(s[p])) p = text::nextCluster(s, p);
    while (p < s.size() && isSpace(s[p])) p = text::nextCluster(s, p);
    return p;
  }

  void insert(std::string_view what) {
    std::string& s = text[focus];
    s.insert(cursor[focus], what);
    cursor[focus] = boundaryAtOrAfter(s, cursor[focus] + what.size());
  }
  void erase(size_t from, size_t to) {
    text[focus].erase(from, to - from);
    cursor[focus] = text::clusterStart(text[focus], from);
  }

  void key(const tui::KeyEvent& k, int fields, int elements) {
    using tui::Key;
    if (k.key == Key::tab || (k.key == Key::enter && focus < fields)) {
      focus = (focus + 1) % elements;
      return;
    }
    if (k.key == Key::backtab) focus = (focus + elements - 1) % elements;
    if (k.key == Key::escape) focus = 0;
    if (focus >= fields) {
      if (k.key == Key::enter) ++presses;
      return;
    }
    std::string& s = text[focus];
    size_t& c = cursor[focus];
    char32_t letter = k.key == Key::ctrl ? k.rune : 0;
    bool altLetter = k.key == Key::rune && k.alt;
    if (k.key == Key::rune &&
        !(altLetter && (k.rune == U'a' || k.rune == U'b' || k.rune == U'e' || k.rune == U'f'))) {
      std::string utf8;
      text::appendUtf8(utf8, k.rune);
      insert(utf8);
    } else if (k.key == Key::left && !k.alt) {
      c = text::prevCluster(s, c);
    } else if (k.key == Key::right && !k.alt) {
      c = text::nextCluster(s, c);
    } else if ((k.key == Key::left && k.alt) || (altLetter && k.rune == U'b')) {
      c = wordStart(s, c);
    } else if ((k.key == Key::right && k.alt) || (altLetter && k.rune == U'f')) {
      c = wordEnd(s, c);
    } else if (k.key == Key::home || letter == U'a' || (altLetter && k.rune == U'a')) {
      c = 0;
    } else if (k.key == Key::end || letter == U'e' || (altLetter && k.rune == U'e')) {
      c = s.size();
    } else if ((k.key == Key::backspace || letter == U'h') && c > 0) {
      erase(text::prevCluster(s, c), c);
    } else if (k.key == Key::del && c < s.size()) {
      erase(c, text::nextCluster(s, c));
    } else if (letter == U'k') {
      s.resize(c);
    } else if (letter == U'u') {
      s.clear();
      c = 0;
    } else if (letter == U'w') {
      erase(wordStart(s, c), c);
    }
  }

  // After a mouse event: the focus and cursors the form chose.
  void adopt(const tui::Form& form, int pressed) {
    focus = form.focus();
    for (int f = 0; f < 4; ++f) cursor[f] = form.cursor(f);
    presses = pressed;
  }
};

void checkModel(const tui::Form& form, const Model& model, int presses) {
  check(form.focus() == model.focus, "the focus agrees with the model");
  check(presses == model.presses, "the button presses agree with the model");
  for (int f = 0; f < form.fieldCount(); ++f) {
    check(form.text(f) == model.text[f], "the text agrees with the model");
    check(form.cursor(f) == model.cursor[f], "the cursor agrees with the model");
  }
}

void checkInvariants(const tui::Form& form, const tui::Screen& screen) {
  for (int f = 0; f < form.fieldCount(); ++f) {
    const std::string& t = form.text(f);
    check(form.cursor(f) <= t.size(), "cursor inside the text");
    check(onBoundary(t, form.cursor(f)), "cursor on a cluster boundary");
    check(form.viewStart(f) <= form.cursor(f), "view start not after the cursor");
    check(onBoundary(t, form.viewStart(f)), "view start on a cluster boundary");
  }
  if (screen.cursorVisible()) {
    check(screen.contains(screen.cursorX(), screen.cursorY()), "terminal cursor on the grid");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  int presses = 0;
  tui::Form form;
  form.setTitle("define database");
  form.addTextField("hostname", 63);
  form.addTextField("databaseName", 63);
  form.addTextField("username", 63);
  form.addTextField("password", 63, U'*');
  form.addButton("Save", [&] { ++presses; });
  form.addButton("Quit", [&] { ++presses; });

  Model model;
  const int fields = form.fieldCount(), elements = fields + form.buttonCount();
  auto screen = std::make_unique<tui::Screen>(in.next() % 100, in.next() % 30);
  std::int64_t now = 0;
  while (in.more()) {
    uint8_t op = in.next();
    switch (op % 6) {
      case 0:
      case 1:
      case 2: {
        tui::KeyEvent key{keys[in.next() % 16], runes[in.next() % 16], (op & 0x40) != 0};
        if (key.key == tui::Key::ctrl) key.rune = U'a' + in.next() % 26;
        form.handle(key);
        model.key(key, fields, elements);
        break;
      }
      case 3: {
        now += in.next() * 8;
        tui::MouseEvent m{in.next() % 100 - 2, in.next() % 30 - 2,
                          static_cast<tui::MouseButton>(in.next() % 6), (op & 0x40) != 0, now};
        form.handle(m);
        model.adopt(form, presses);
        break;
      }
      case 4: {
        int w = in.next() % 100, h = in.next() % 30;
        form.handle(tui::ResizeEvent{w, h});
        screen = std::make_unique<tui::Screen>(w, h);
        break;
      }
      default: {  // a paste of up to eight characters, a button never pressed by it
        std::string text;
        for (int n = in.next() % 8; n > 0; --n) text::appendUtf8(text, runes[in.next() % 16]);
        int before = presses;
        form.handle(tui::PasteEvent{text});
        check(presses == before, "a paste pressed a button");
        if (model.focus < fields) model.insert(text);
        break;
      }
    }
    form.draw(*screen);
    checkInvariants(form, *screen);
    checkModel(form, model, presses);
  }
  return 0;
}
