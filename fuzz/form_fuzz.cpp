// The form model fed arbitrary key, mouse, paste and resize sequences at arbitrary
// screen sizes. After every event: each cursor is on a cluster boundary inside
// its text, no view starts after its cursor, and the terminal cursor, when
// shown, is on the grid.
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
        break;
      }
      case 3: {
        now += in.next() * 8;
        tui::MouseEvent m{in.next() % 100 - 2, in.next() % 30 - 2,
                          static_cast<tui::MouseButton>(in.next() % 6), (op & 0x40) != 0, now};
        form.handle(m);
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
        break;
      }
    }
    form.draw(*screen);
    checkInvariants(form, *screen);
  }
  return 0;
}
