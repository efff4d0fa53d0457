#include "input.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tui {
namespace {

// Events in a short readable form: "r:a" a character (alt: "R:a"), "k:N" a
// key, "m:x,y,button,press" a mouse report, "p:text" a paste.
std::string show(const std::vector<Event>& events) {
  std::ostringstream out;
  for (const Event& e : events) {
    if (const auto* k = std::get_if<KeyEvent>(&e)) {
      if (k->key == Key::rune) {
        std::string utf8;
        char32_t c = k->rune;
        if (c < 0x80)
          utf8 = static_cast<char>(c);
        else
          out << "U+" << std::hex << static_cast<unsigned>(c) << std::dec;
        out << (k->alt ? "R:" : "r:") << utf8 << ' ';
      } else {
        out << (k->alt ? "K:" : "k:") << static_cast<int>(k->key);
        if (k->key == Key::ctrl || k->key == Key::function) out << '/' << static_cast<int>(k->rune);
        out << ' ';
      }
    } else if (const auto* m = std::get_if<MouseEvent>(&e)) {
      out << "m:" << m->x << ',' << m->y << ',' << static_cast<int>(m->button) << ',' << m->press
          << ' ';
    } else if (const auto* p = std::get_if<PasteEvent>(&e)) {
      out << "p:" << p->text << ' ';
    }
  }
  return out.str();
}

std::string k(Key key) { return "k:" + std::to_string(static_cast<int>(key)) + " "; }
std::string alt(Key key) { return "K:" + std::to_string(static_cast<int>(key)) + " "; }

// Decodes `chunks` as separate reads, then flushes.
std::string decode(const std::vector<std::string>& chunks, std::vector<KeySequence> keys = {}) {
  InputDecoder d(std::move(keys));
  std::vector<Event> out;
  for (const std::string& c : chunks) d.feed(c, 0, out);
  d.flush(0, out);
  return show(out);
}

TEST(InputDecoder, TextKeysAndSequences) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::string want;
  };
  const Case cases[] = {
      {"ascii", {"ab"}, "r:a r:b "},
      {"an invalid byte is one U+FFFD and nothing after it is lost",
       {"a\xff"
        "bcd"},
       "r:a U+fffdr: r:b r:c r:d "},
      {"a character split over two reads",
       {"\xc3",
        "\xa4"
        "x"},
       "U+e4r: r:x "},
      {"a cut character at the end", {"\xe2\x82"}, "U+fffdr: U+fffdr: "},
      {"format characters and spaces are text",
       {"\xc2\xa0\xe2\x80\x8d\xc2\xad"},
       "U+a0r: U+200dr: U+adr: "},
      {"a C1 control is no text", {"\xc2\x85"}, k(Key::other)},
      {"controls",
       {"\r\t\x7f\b\x03\x1c"},
       k(Key::enter) + k(Key::tab) + k(Key::backspace) + k(Key::backspace) + "k:1/99 " +
           k(Key::other)},
      {"a lone escape", {"\033"}, k(Key::escape)},
      {"two escapes", {"\033\033"}, k(Key::escape) + k(Key::escape)},
      {"alt with a letter", {"\033b"}, "R:b "},
      {"alt with a character", {"\033\xc3\xa4"}, "U+e4R: "},
      {"a sequence split over reads", {"\033[", "1;3", "D"}, alt(Key::left)},
      {"cursor keys in both modes", {"\033[A\033OD"}, k(Key::up) + k(Key::left)},
      {"home in its forms",
       {"\033[1~\033[H\033OH\033[7~"},
       k(Key::home) + k(Key::home) + k(Key::home) + k(Key::home)},
      {"an unknown sequence is dropped", {"\033[99;5Xa"}, k(Key::other) + "r:a "},
      {"alt with [ when nothing follows", {"\033["}, "R:[ "},
      {"sgr mouse press and release", {"\033[<0;300;2M\033[<0;300;2m"}, "m:299,1,0,1 m:299,1,0,0 "},
      {"sgr wheel", {"\033[<65;1;1M"}, "m:0,0,4,1 "},
      {"x10 mouse click", {"\033[M !!\033[M#!!"}, "m:0,0,0,1 m:0,0,0,0 "},
      {"bracketed paste", {"x\033[200~one\r\ntwo\tthree\033[201~y"}, "r:x p:onetwothree r:y "},
      {"a paste split over reads, marker too", {"\033[20", "0~ab", "c\033[2", "01~"}, "p:abc "},
      {"a paste keeps invalid bytes as U+FFFD",
       {"\033[200~a\xff"
        "b\033[201~"},
       "p:a\xef\xbf\xbd"
       "b "},
      {"a paste without its end marker", {"\033[200~abc\r"}, "p:abc "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.chunks), c.want) << c.name;
  }
}

TEST(InputDecoder, TheDescriptionsKeysWin) {
  std::vector<KeySequence> keys = {{"\033[H", {Key::end}},
                                   {"\033\t", {Key::backtab}},
                                   {"\033[11~", {Key::function, 1}},
                                   {"\x7f", {Key::del}}};
  EXPECT_EQ(decode({"\033[H\033\t\033[11~\x7f"}, keys),
            k(Key::end) + k(Key::backtab) + "k:17/1 " + k(Key::backspace));
}

TEST(InputDecoder, WaitsOnlyWhileSomethingIsUnfinished) {
  InputDecoder d;
  std::vector<Event> out;
  d.feed("ab", 0, out);
  EXPECT_EQ(d.waitMs(), -1);
  d.feed("\033", 0, out);
  EXPECT_EQ(d.waitMs(), InputDecoder::kEscapeDelayMs);
  d.feed("[200~x", 0, out);
  EXPECT_EQ(d.waitMs(), InputDecoder::kPasteDelayMs);
  d.feed("\033[201~", 0, out);
  EXPECT_EQ(d.waitMs(), -1);
  EXPECT_EQ(show(out), "r:a r:b p:x ");
}

}  // namespace
}  // namespace tui
