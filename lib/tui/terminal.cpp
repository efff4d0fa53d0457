#define NCURSES_WIDECHAR 1
#include "terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "charset.h"
#include "colors.h"
#include "guard.h"
#include "keys.h"
#include "sys/errors.h"
#include "text/quote.h"
#include "text/utf8.h"

// Last: its capability macros would clash with ordinary names.
#include <term.h>

namespace tui {
namespace {

// Long enough for the rest of an escape sequence, short enough that a lone
// Escape feels immediate.
constexpr int kEscapeDelayMs = 25;

// Every mouse reporting mode ncurses may have switched on.
constexpr const char* kMouseOff = "\033[?1006l\033[?1015l\033[?1003l\033[?1002l\033[?1000l";

// Clicks too: ncurses joins a press and a release it reads at once into a
// click and drops the press unless clicks are asked for.
constexpr mmask_t kMouseEvents = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON1_CLICKED |
                                 BUTTON2_PRESSED | BUTTON2_RELEASED | BUTTON2_CLICKED |
                                 BUTTON3_PRESSED | BUTTON3_RELEASED | BUTTON3_CLICKED |
                                 BUTTON4_PRESSED | BUTTON5_PRESSED;

// Sequences common terminals send for Home and End whatever TERM says (tmux
// sends its own, for one).
constexpr std::pair<const char*, int> kKeyAliases[] = {
    {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME}, {"\033OH", KEY_HOME},
    {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},  {"\033OF", KEY_END},
};

// A string capability of the current terminal, without padding; empty when absent.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return guard::withoutPadding(s);
}

bool utf8Codeset() {
  const char* codeset = nl_langinfo(CODESET);
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0;
}

// ncursesw reads and draws UTF-8 only under a UTF-8 LC_CTYPE, and the user's
// own locale may not be installed: fall back to ones that usually are.
bool loadUtf8Ctype() {
  if (setlocale(LC_CTYPE, "") && utf8Codeset()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (setlocale(LC_CTYPE, name) && utf8Codeset()) return true;
  }
  return false;
}

int freeKeyCode() {
  for (int code = KEY_MAX + 1;; ++code) {
    char* bound = keybound(code, 0);  // a copy, ours to free
    if (!bound) return code;
    free(bound);
  }
}

// The key code for a key the terminal may send as any of `sequences`: the
// one ncurses already gives the first of them, else a new one bound to all.
int bindKey(std::initializer_list<std::string> sequences) {
  int code = 0;
  for (const std::string& seq : sequences) {
    int bound = seq.empty() ? 0 : key_defined(seq.c_str());
    if (bound > 0 && code == 0) code = bound;
  }
  if (code == 0) code = freeKeyCode();
  for (const std::string& seq : sequences) {
    if (!seq.empty() && key_defined(seq.c_str()) == 0) define_key(seq.c_str(), code);
  }
  return code;
}

// Looks `term` up as newterm will, with nothing set up or written; a failed
// newterm would also leak what it allocated.
sys::Status probeTerminal(const char* term, int fd) {
  int err = 0;
  if (setupterm(term, fd, &err) != OK) {
    return sys::Error("unknown terminal type " + text::quote(term));
  }
  bool addressable = !capability("cup").empty();
  del_curterm(cur_term);
  if (!addressable) {
    return sys::Error("terminal type " + text::quote(term) + " cannot move the cursor");
  }
  return sys::Ok{};
}

sys::Error modeError(const char* what, int err) {
  return sys::Error(std::string("cannot ") + what + " the terminal's mode: " + sys::errnoText(err),
                    err);
}

// The cluster as ncurses wide characters; at most CCHARW_MAX code points.
std::wstring toWide(std::string_view cluster) {
  std::wstring out;
  for (size_t i = 0; i < cluster.size() && out.size() < CCHARW_MAX;) {
    text::Decoded d = text::decode(cluster, i);
    out += static_cast<wchar_t>(d.cp);
    i += d.len;
  }
  return out;
}

}  // namespace

struct Terminal::Impl {
  int inFd = -1;
  int outFd = -1;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  bool armed = false;
  bool restored = false;
  std::string savedCtype;
  Charset charset = Charset::utf8;
  int colors = 0;
  bool defaultColors = false;
  std::map<std::pair<int, int>, int> pairs;
  KeyDecoder decoder;
  bool clearNext = false;
  int cursor = -1;  // last curs_set() value
  std::optional<Screen> sent;  // the grid last copied to the terminal

  sys::Status openTty();
  sys::Status checkMode(termios& saved);
  sys::Result<Charset> checkStart(termios& saved);
  sys::Status start(const termios& saved, bool wantMouse);
  void chooseLocale(Charset wanted);
  void setUpModes();
  void setUpColors();
  void setUpKeys();
  std::string restoreBytes(bool mouse) const;
  void release();

  int pairFor(int fg, int bg);
  int putCell(int y, int x, std::string_view text, int span, const TermStyle& style);
  bool rowSent(const Screen& screen, int y) const;
  void putRow(const Screen& screen, int y, int w);
  void placeCursor(const Screen& screen);
  void push(std::vector<Event>& events, std::optional<KeyEvent> key) const;
};

sys::Status Terminal::Impl::openTty() {
  inFd = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (inFd < 0) return sys::pathError(sys::Op::open, "/dev/tty", errno);
  outFd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (outFd < 0) return sys::pathError(sys::Op::open, "/dev/tty", errno);
  return sys::Ok{};
}

// Setting the mode it already has proves that it can be set later.
sys::Status Terminal::Impl::checkMode(termios& saved) {
  if (tcgetattr(inFd, &saved) != 0) return modeError("read", errno);
  if (tcsetattr(inFd, TCSANOW, &saved) != 0) return modeError("set", errno);
  return sys::Ok{};
}

// Everything that can stop a start, checked before anything is set up.
sys::Result<Charset> Terminal::Impl::checkStart(termios& saved) {
  if (sys::Status opened = openTty(); !opened) return opened.error();
  const char* term = std::getenv("TERM");
  if (!term || !*term) return sys::Error("TERM not set");
  if (sys::Status known = probeTerminal(term, outFd); !known) return known.error();
  sys::Result<Charset> charset = charsetFromEnvironment();
  if (!charset) return charset.error();
  if (sys::Status mode = checkMode(saved); !mode) return mode.error();
  return charset;
}

// The handlers go in before ncurses starts, so that it leaves the signals to them.
sys::Status Terminal::Impl::start(const termios& saved, bool wantMouse) {
  if (sys::Status set = guard::arm(outFd, saved); !set) return set;
  armed = true;
  out = fdopen(outFd, "w");
  in = out ? fdopen(inFd, "r") : nullptr;
  if (!in) return sys::pathError(sys::Op::open, "/dev/tty", errno);
  const char* term = std::getenv("TERM");
  screen = newterm(term, out, in);
  if (!screen) return sys::Error("unknown terminal type " + text::quote(term));
  setUpModes();
  setUpColors();
  setUpKeys();
  if (curs_set(0) != ERR) cursor = 0;
  bool mouse = wantMouse && !capability("kmous").empty();
  if (sys::Status set = guard::setRestoreBytes(restoreBytes(mouse)); !set) return set;
  if (mouse) {
    mousemask(kMouseEvents, nullptr);
    mouseinterval(0);
  }
  return sys::Ok{};
}

void Terminal::Impl::chooseLocale(Charset wanted) {
  const char* current = setlocale(LC_CTYPE, nullptr);
  savedCtype = current ? current : "C";
  charset = wanted;
  if (wanted == Charset::utf8 && loadUtf8Ctype()) return;
  charset = Charset::ascii;
  setlocale(LC_CTYPE, "C");
}

// Raw mode as ncurses knows it, then made complete: no output processing and
// 8-bit characters too, so Ctrl-C, Ctrl-Z and Ctrl-\ arrive as keys. Not
// meta(): it would also switch xterm to sending Alt+key as 8-bit characters,
// where Alt+b and Alt+f must arrive as ESC and the letter.
void Terminal::Impl::setUpModes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscapeDelayMs);
  termios mode;
  if (tcgetattr(inFd, &mode) == 0) {
    cfmakeraw(&mode);
    tcsetattr(inFd, TCSANOW, &mode);
    def_prog_mode();
  }
}

void Terminal::Impl::setUpColors() {
  if (!has_colors() || start_color() != OK) return;
  colors = COLORS;
  defaultColors = use_default_colors() == OK;
}

void Terminal::Impl::setUpKeys() {
  for (const auto& [seq, code] : kKeyAliases) {
    if (key_defined(seq) == 0) define_key(seq, code);
  }
  ExtraKeyCodes extra;
  extra.altLeft = bindKey({capability("kLFT3"), "\033[1;3D"});
  extra.altRight = bindKey({capability("kRIT3"), "\033[1;3C"});
  decoder = KeyDecoder(extra);
}

std::string Terminal::Impl::restoreBytes(bool mouse) const {
  std::string bytes = capability("cnorm") + capability("sgr0") + capability("clear") +
                      capability("rmcup");
  if (mouse) bytes += kMouseOff;
  return bytes + capability("rmkx");
}

// Frees what open() set up without writing to the terminal.
void Terminal::Impl::release() {
  if (screen) delscreen(screen);
  screen = nullptr;
  if (out) fclose(out);
  else if (outFd >= 0) ::close(outFd);
  if (in) fclose(in);
  else if (inFd >= 0) ::close(inFd);
  out = in = nullptr;
  outFd = inFd = -1;
  if (armed) guard::disarm();
  armed = false;
  if (!savedCtype.empty()) setlocale(LC_CTYPE, savedCtype.c_str());
  savedCtype.clear();
  restored = false;
  pairs.clear();
  cursor = -1;
}

int Terminal::Impl::pairFor(int fg, int bg) {
  if (colors < 8) return 0;
  if (!defaultColors) {
    if (fg == kDefaultColor) fg = COLOR_WHITE;
    if (bg == kDefaultColor) bg = COLOR_BLACK;
  }
  if (fg == kDefaultColor && bg == kDefaultColor) return 0;
  auto [it, added] = pairs.try_emplace({fg, bg}, static_cast<int>(pairs.size()) + 1);
  if (!added) return it->second;
  if (it->second >= COLOR_PAIRS || init_pair(static_cast<short>(it->second),
                                             static_cast<short>(fg),
                                             static_cast<short>(bg)) != OK) {
    it->second = 0;
  }
  return it->second;
}

// Draws `text` over `span` columns and returns the columns drawn: a cluster
// whose width this locale sees differently is drawn as a one-column
// replacement character instead, so rows never shift.
int Terminal::Impl::putCell(int y, int x, std::string_view text, int span,
                             const TermStyle& style) {
  attr_t attrs = (style.bold ? A_BOLD : 0) | (style.reverse ? A_REVERSE : 0) |
                 (style.underline ? A_UNDERLINE : 0);
  int pair = pairFor(style.fg, style.bg);
  std::string ascii;
  if (charset == Charset::ascii) {
    ascii = asciiFallback(text);
    text = ascii;
  }
  std::wstring wide = toWide(text);
  if (wcswidth(wide.c_str(), wide.size()) != span) {
    wide = charset == Charset::ascii ? L"?" : L"\uFFFD";
    span = 1;
  }
  cchar_t cell;
  setcchar(&cell, wide.c_str(), attrs, static_cast<short>(pair), nullptr);
  mvadd_wch(y, x, &cell);
  return span;
}

void Terminal::Impl::placeCursor(const Screen& screen) {
  int want = screen.cursorVisible() ? 1 : 0;
  if (want != cursor && curs_set(want) != ERR) cursor = want;
  leaveok(stdscr, want ? FALSE : TRUE);
  if (want) move(screen.cursorY(), screen.cursorX());
}

void Terminal::Impl::push(std::vector<Event>& events, std::optional<KeyEvent> key) const {
  if (!key) return;
  // An ASCII terminal has no characters beyond ASCII; bytes that look like them are noise.
  if (charset == Charset::ascii && key->key == Key::rune && key->rune >= 0x80) {
    key->key = Key::other;
  }
  events.push_back(*key);
}

Terminal::Terminal() : impl_(std::make_unique<Impl>()) {}

Terminal::~Terminal() { close(); }

sys::Status Terminal::open(Options options) {
  Impl& t = *impl_;
  if (t.screen || t.inFd >= 0) return sys::Error("the terminal is already open");
  termios saved;
  sys::Result<Charset> charset = t.checkStart(saved);
  if (!charset) {
    t.release();
    return charset.error();
  }
  t.chooseLocale(*charset);
  if (sys::Status started = t.start(saved, options.mouse); !started) {
    if (t.armed) guard::restore();  // the mode only: nothing has been written yet
    t.release();
    return started;
  }
  resize();
  return sys::Ok{};
}

int Terminal::inputFd() const { return impl_->inFd; }

std::vector<Event> Terminal::readEvents(std::int64_t nowMs, size_t limit) {
  Impl& t = *impl_;
  std::vector<Event> events;
  if (!t.screen) return events;
  wint_t ch;
  int got;
  while (events.size() < limit && (got = get_wch(&ch)) != ERR) {
    bool isKeyCode = got == KEY_CODE_YES;
    if (isKeyCode && ch == KEY_RESIZE) continue;  // sizes come from resize()
    if (isKeyCode && ch == KEY_MOUSE) {
      t.push(events, t.decoder.flush());
      MEVENT m;
      if (getmouse(&m) != OK) continue;
      for (const MouseEvent& e : decodeMouse(m.x, m.y, m.bstate, nowMs)) events.push_back(e);
      continue;
    }
    t.push(events, t.decoder.feed(isKeyCode, static_cast<int>(ch)));
  }
  t.push(events, t.decoder.flush());
  return events;
}

ResizeEvent Terminal::resize() {
  Impl& t = *impl_;
  if (!t.screen) return {};
  winsize ws{};
  if (ioctl(t.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resize_term(ws.ws_row, ws.ws_col);
  }
  t.clearNext = true;
  return {COLS, LINES};
}

int Terminal::width() const { return impl_->screen ? COLS : 0; }
int Terminal::height() const { return impl_->screen ? LINES : 0; }

void Terminal::draw(const Screen& screen) {
  Impl& t = *impl_;
  if (!t.screen || t.restored) return;
  if (t.clearNext) clearok(curscr, TRUE);
  t.clearNext = false;
  int w = std::min(screen.width(), COLS), h = std::min(screen.height(), LINES);
  // Only rows that differ from the last copy go to the terminal library, so
  // that a key costs one row, not the whole screen.
  if (t.sent && (t.sent->width() != screen.width() || t.sent->height() != screen.height())) {
    t.sent.reset();
  }
  for (int y = 0; y < h; ++y) {
    if (!t.rowSent(screen, y)) t.putRow(screen, y, w);
  }
  t.sent = screen;
  t.placeCursor(screen);
  refresh();
}

bool Terminal::Impl::rowSent(const Screen& screen, int y) const {
  if (!sent) return false;
  for (int x = 0; x < screen.width(); ++x) {
    const Cell& a = screen.at(x, y);
    const Cell& b = sent->at(x, y);
    if (a.text != b.text || a.fg != b.fg || a.bg != b.bg) return false;
  }
  return true;
}

void Terminal::Impl::putRow(const Screen& screen, int y, int w) {
  int coveredUntil = 0;  // a wide cluster drawn at x also covers x + 1
  for (int x = 0; x < w; ++x) {
    const Cell& cell = screen.at(x, y);
    if (cell.text.empty() && x < coveredUntil) continue;
    bool wide = x + 1 < w && screen.at(x + 1, y).text.empty() && !cell.text.empty();
    TermStyle style = styleFor(cell.fg, cell.bg, colors);
    coveredUntil = x + putCell(y, x, cell.text.empty() ? " " : cell.text, wide ? 2 : 1, style);
  }
}

void Terminal::restore() {
  if (impl_->armed) guard::restore();
  impl_->restored = true;
}

void Terminal::close() {
  restore();
  impl_->release();
}

}  // namespace tui
