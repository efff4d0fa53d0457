#include "terminal.h"

#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "guard.h"
#include "sys/errors.h"
#include "sys/fs.h"
#include "terminfo.h"
#include "terminfo_lib.h"
#include "text/charset.h"
#include "text/quote.h"
#include "text/utf8.h"
#include "tui/charset.h"
#include "tui/colors.h"
#include "tui/input.h"

namespace term {

using text::Charset;
using tui::Cell;
using tui::InputDecoder;
using tui::Key;
using tui::KeyEvent;
using tui::KeySequence;
using tui::TermStyle;

namespace {

constexpr size_t readSize = 64 * 1024;

// Mouse reports: clicks (1000) in the SGR encoding (1006) where the terminal
// knows it, so that columns beyond 223 arrive as they are; others keep the
// X10 encoding, which the input decoder reads too.
constexpr const char* mouseOn = "\033[?1000h\033[?1006h";
constexpr const char* mouseOff = "\033[?1006l\033[?1000l";
constexpr const char* pasteOn = "\033[?2004h";
constexpr const char* pasteOff = "\033[?2004l";

// The keys of the description, by capability name.
std::vector<KeySequence> descriptionKeys(const TermInfo& info) {
  const std::pair<const char*, KeyEvent> names[] = {
      {"kcub1", {Key::left}},
      {"kcuf1", {Key::right}},
      {"kcuu1", {Key::up}},
      {"kcud1", {Key::down}},
      {"khome", {Key::home}},
      {"kend", {Key::end}},
      {"kbs", {Key::backspace}},
      {"kdch1", {Key::del}},
      {"kich1", {Key::insert}},
      {"kpp", {Key::pageUp}},
      {"knp", {Key::pageDown}},
      {"kcbt", {Key::backtab}},
      {"kent", {Key::enter}},
      {"kLFT3", {Key::left, 0, true}},
      {"kRIT3", {Key::right, 0, true}},
      // The keypad's Home and End, and the Find and Select keys that sit in
      // their place on older keyboards.
      {"ka1", {Key::home}},
      {"kc1", {Key::end}},
      {"kfnd", {Key::home}},
      {"kslt", {Key::end}},
  };
  std::vector<KeySequence> keys;
  for (const auto& [name, key] : names) {
    std::string bytes = withoutPadding(info.string(name));
    if (!bytes.empty()) keys.push_back({bytes, key});
  }
  for (int n = 1; n <= 63; ++n) {
    std::string bytes = withoutPadding(info.string("kf" + std::to_string(n)));
    if (!bytes.empty()) keys.push_back({bytes, {Key::function, static_cast<char32_t>(n)}});
  }
  return keys;
}

}  // namespace

struct Terminal::Impl {
  int inFd = -1;
  int outFd = -1;
  bool armed = false;
  bool restored = false;
  termios saved{};
  TermInfo info;
  Charset charset = Charset::utf8;
  int colors = 0;
  bool mouse = false;
  bool skipLastCell = false;  // writing the bottom-right cell would scroll
  int width = 0;
  int height = 0;
  InputDecoder decoder;
  bool clearNext = false;
  bool cursorShown = true;     // until the start hides it
  std::optional<Screen> sent;  // the grid last copied to the terminal
  std::string out;
  std::string readBuf;

  std::string cap(const char* name) const { return withoutPadding(info.string(name)); }
  std::string cup(int y, int x) const {
    return withoutPadding(terminfo_lib::expand(info.string("cup"), y, x));
  }

  sys::Status openTty();
  sys::Status checkStart();
  sys::Status setRaw();
  std::string startBytes() const;
  std::string restoreBytes() const;
  void release();

  std::string styleBytes(const TermStyle& style) const;
  void putCells(const Screen& screen);
  void placeCursor(const Screen& screen);
};

sys::Status Terminal::Impl::openTty() {
  inFd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (inFd < 0) return sys::pathError(sys::Op::open, "/dev/tty", errno);
  outFd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (outFd < 0) return sys::pathError(sys::Op::open, "/dev/tty", errno);
  return sys::Ok{};
}

// Everything that can stop a start, checked before anything is set up.
// Setting the mode the terminal already has proves that it can be set later.
sys::Status Terminal::Impl::checkStart() {
  if (sys::Status opened = openTty(); !opened) return opened;
  const char* term = std::getenv("TERM");
  if (!term || !*term) return sys::Error("TERM not set");
  sys::Result<TermInfo> found = loadTermInfo(term);
  if (!found) return found.error();
  info = std::move(*found);
  if (info.string("cup").empty()) {
    return sys::Error("terminal type " + text::quote(term) + " cannot move the cursor");
  }
  sys::Result<Charset> set = text::charsetFromEnvironment();
  if (!set) return set.error();
  charset = *set;
  if (tcgetattr(inFd, &saved) != 0) return guard::modeError("read", errno);
  if (int err = guard::setMode(inFd, saved)) return guard::modeError("set", err);
  return sys::Ok{};
}

// No echo, no line editing, no signal keys, no output processing, 8-bit
// characters: Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys.
sys::Status Terminal::Impl::setRaw() {
  termios mode = saved;
  cfmakeraw(&mode);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (int err = guard::setMode(inFd, mode)) return guard::modeError("set", err);
  return sys::Ok{};
}

// The alternate screen, the keypad's sending mode, the cursor hidden, a
// clear screen, then mouse reports and bracketed paste.
std::string Terminal::Impl::startBytes() const {
  std::string bytes = cap("smcup") + cap("smkx") + cap("civis") + cap("sgr0") + cap("clear");
  if (mouse) bytes += mouseOn;
  return bytes + pasteOn;
}

std::string Terminal::Impl::restoreBytes() const {
  std::string bytes = cap("cnorm") + cap("sgr0") + cap("clear") + cap("rmcup");
  if (mouse) bytes += mouseOff;
  return bytes + pasteOff + cap("rmkx");
}

// Frees what open() set up without writing to the terminal.
void Terminal::Impl::release() {
  if (outFd >= 0) ::close(outFd);
  if (inFd >= 0) ::close(inFd);
  outFd = inFd = -1;
  if (armed) guard::disarm();
  armed = false;
  restored = false;
  sent.reset();
}

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}

Terminal::~Terminal() { close(); }

sys::Status Terminal::open(Options options) {
  Impl& t = *impl_;
  if (t.inFd >= 0) return sys::Error("the terminal is already open");
  if (sys::Status ok = t.checkStart(); !ok) {
    t.release();
    return ok;
  }
  const char* noColor = std::getenv("NO_COLOR");
  bool colours = !(noColor && *noColor) && !t.cap("setaf").empty() && !t.cap("setab").empty();
  t.colors = colours ? t.info.number("colors", 0) : 0;
  t.mouse = options.mouse && !t.info.string("kmous").empty();
  t.skipLastCell = t.info.flag("am") && !t.info.flag("xenl");
  t.decoder = InputDecoder(descriptionKeys(t.info));
  // The handlers go in before the mode changes, so that no signal can leave it changed.
  // The restore bytes only once the mode is set: a start that fails writes nothing.
  sys::Status ready = guard::arm(t.outFd, t.saved);
  if (ready) {
    t.armed = true;
    ready = t.setRaw();
  }
  if (ready) ready = guard::setRestoreBytes(t.restoreBytes());
  if (!ready) {
    if (t.armed) guard::restore();  // the mode only: nothing has been written yet
    t.release();
    return ready;
  }
  (void)sys::writeAll(t.outFd, t.startBytes());
  t.cursorShown = false;
  resize();
  return sys::Ok{};
}

int Terminal::inputFd() const { return impl_->inFd; }

int Terminal::waitMs(std::int64_t nowMs) const { return impl_->decoder.waitMs(nowMs); }

std::vector<Event> Terminal::readEvents(std::int64_t nowMs) {
  Impl& t = *impl_;
  std::vector<Event> events;
  if (t.inFd < 0) return events;
  t.readBuf.resize(readSize);
  ssize_t n = ::read(t.inFd, t.readBuf.data(), t.readBuf.size());
  if (n > 0) {
    t.decoder.feed(std::string_view(t.readBuf.data(), static_cast<size_t>(n)), nowMs, events);
    explicit_bzero(t.readBuf.data(), static_cast<size_t>(n));  // typed text may be secret
  } else {
    t.decoder.expire(nowMs, events);
  }
  return events;
}

ResizeEvent Terminal::resize() {
  Impl& t = *impl_;
  if (t.outFd < 0) return {};
  winsize ws{};
  if (ioctl(t.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    t.width = ws.ws_col;
    t.height = ws.ws_row;
  } else if (t.width == 0) {
    t.width = std::max(1, t.info.number("cols", 80));
    t.height = std::max(1, t.info.number("lines", 24));
  }
  t.clearNext = true;
  return {t.width, t.height};
}

int Terminal::width() const { return impl_->width; }
int Terminal::height() const { return impl_->height; }

ResizeEvent Terminal::resume() {
  Impl& t = *impl_;
  if (t.outFd < 0 || t.restored) return {t.width, t.height};
  // Armed first, so that a signal while the terminal is taken over again
  // still puts it back.
  guard::rearm();
  if (t.setRaw()) {
    (void)sys::writeAll(t.outFd, t.startBytes());
    t.cursorShown = false;
  }
  return resize();
}

std::string Terminal::Impl::styleBytes(const TermStyle& style) const {
  std::string bytes = cap("sgr0");
  if (style.bold) bytes += cap("bold");
  if (style.reverse) bytes += cap("rev");
  if (style.underline) bytes += cap("smul");
  if (colors > 0 && style.fg != tui::defaultColor && style.fg < colors) {
    bytes += terminfo_lib::expand(info.string("setaf"), style.fg, 0);
  }
  if (colors > 0 && style.bg != tui::defaultColor && style.bg < colors) {
    bytes += terminfo_lib::expand(info.string("setab"), style.bg, 0);
  }
  return bytes;
}

namespace {

// One column wide on every terminal: ASCII, and single code points the
// width tables agree on; after anything else the cursor is placed anew.
bool simpleCluster(std::string_view s) {
  if (s.size() == 1) return true;
  text::Decoded d = text::decode(s, 0);
  return d.valid && d.len == s.size() && d.cp < 0x10000;
}

}  // namespace

// Every cell that differs from the last copy, moving the cursor only where
// cells were skipped.
void Terminal::Impl::putCells(const Screen& screen) {
  int w = std::min(screen.width(), width), h = std::min(screen.height(), height);
  int cx = -1, cy = -1;  // where the terminal's cursor stands; -1: not known
  std::optional<TermStyle> current;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Cell& cell = screen.at(x, y);
      if (cell.text.empty()) continue;  // covered by the wide cluster before it
      bool wide = x + 1 < w && screen.at(x + 1, y).text.empty();
      bool changed =
          !sent || !screen.sameCell(*sent, x, y) || (wide && !screen.sameCell(*sent, x + 1, y));
      if (!changed) continue;
      if (skipLastCell && y == h - 1 && x + (wide ? 1 : 0) == w - 1) continue;
      if (cx != x || cy != y) out += cup(y, x);
      TermStyle style = tui::styleFor(cell.fg, cell.bg, colors);
      if (!current || !(*current == style)) out += styleBytes(style);
      current = style;
      std::string_view shown = screen.text(x, y);
      std::string ascii;
      if (charset == Charset::ascii) {
        ascii = tui::asciiFallback(shown);
        shown = ascii;
      }
      out += shown;
      cx = !wide && simpleCluster(shown) ? x + 1 : -1;
      cy = y;
      if (cx >= width) cx = -1;  // the terminal may wait to wrap
    }
  }
  if (current) out += cap("sgr0");
}

void Terminal::Impl::placeCursor(const Screen& screen) {
  bool show = screen.cursorVisible() && screen.cursorX() < width && screen.cursorY() < height;
  if (show) out += cup(screen.cursorY(), screen.cursorX());
  if (show != cursorShown) out += cap(show ? "cnorm" : "civis");
  cursorShown = show;
}

void Terminal::draw(const Screen& screen) {
  Impl& t = *impl_;
  if (t.outFd < 0 || t.restored) return;
  t.out.clear();
  if (t.clearNext ||
      (t.sent && (t.sent->width() != screen.width() || t.sent->height() != screen.height()))) {
    t.out += t.cap("sgr0") + t.cap("clear");
    t.sent.reset();
  }
  t.clearNext = false;
  // The cursor is hidden while cells change, so that it does not flicker across the screen.
  if (t.cursorShown) {
    t.out += t.cap("civis");
    t.cursorShown = false;
  }
  t.putCells(screen);
  t.placeCursor(screen);
  (void)sys::writeAll(t.outFd, t.out);
  t.sent = screen;
}

void Terminal::restore() {
  if (impl_->armed) guard::restore();
  impl_->restored = true;
}

void Terminal::close() {
  restore();
  impl_->release();
}

}  // namespace term
