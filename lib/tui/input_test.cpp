/*
 * Checks InputDecoder by feeding it raw terminal bytes and comparing the events that come out,
 * flattened to one string by show(), with an expected string. decode() feeds its chunks at time 0
 * and then calls flush(), so it tests what the bytes mean. decodeTimed() calls expire() before
 * each read, as an event loop would, so it tests what the gaps between reads mean. Literal numbers
 * in expected strings, such as the 1 in "k:1/99", are enumerator values of Key or MouseButton, so
 * reordering those enums changes them.
 */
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
        // A code point from 0x80 up goes straight to the stream, ahead of the prefix written
        // below, while utf8 stays empty. So U+00E4 reads "U+e4r: ", and with Alt "U+e4R: ".
        // std::dec has to follow, or later coordinates and key numbers would print in hex.
        if (c < 0x80)
          utf8 = static_cast<char>(c);
        else
          out << "U+" << std::hex << static_cast<unsigned>(c) << std::dec;
        out << (k->alt ? "R:" : "r:") << utf8 << ' ';
      } else {
        out << (k->alt ? "K:" : "k:") << static_cast<int>(k->key);
        // These two keys carry a detail in rune: the letter for ctrl (Ctrl-C gives 99, the code of
        // 'c') and the number for a function key.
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

// The trailing space matches the one show() puts after each event, so results can be joined with
// +.
std::string k(Key key) { return "k:" + std::to_string(static_cast<int>(key)) + " "; }
std::string alt(Key key) { return "K:" + std::to_string(static_cast<int>(key)) + " "; }

// Decodes `chunks` as separate reads, then flushes.
std::string decode(const std::vector<std::string>& chunks, std::vector<KeySequence> keys = {}) {
  InputDecoder d(std::move(keys));
  std::vector<Event> out;
  // With the time fixed at 0 no delay can run out between chunks; what is still incomplete after
  // the last one is settled by flush().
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
  // Literals are broken after some hex escapes because "\xffbcd" would read b, c and d as further
  // hex digits. Mouse positions are 1-based on the wire and 0-based in events: SGR "300;2" becomes
  // 299,1. X10 adds 32 to each value, so a space is code 0 and '!' is 33 - 32 - 1 = 0. Its '#' (35
  // - 32 = 3) means release without naming a button, so the expected button 0 has to come from the
  // press before it.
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
      {"an unknown ESC O sequence is dropped, with its parameters",
       {"\033OZa\033O2Pb"},
       k(Key::other) + "r:a " + k(Key::other) + "r:b "},
      {"alt with O before what ends no sequence",
       {"\033O\xc3\xa9\033O\r"},
       "R:O U+e9r: R:O " + k(Key::enter)},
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
  // EXPECT_EQ lets the loop go on after a mismatch, and the name tells which case failed.
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.chunks), c.want) << c.name;
  }
}

// ESC [ H would be Home by the common forms but is End here, because the list passed in is
// consulted first. The entry for 0x7f has no such effect: its bytes do not begin with ESC, so the
// byte stays Backspace.
TEST(InputDecoder, TheDescriptionsKeysWin) {
  std::vector<KeySequence> keys = {{"\033[H", {Key::end}},
                                   {"\033\t", {Key::backtab}},
                                   {"\033[11~", {Key::function, 1}},
                                   {"\x7f", {Key::del}}};
  EXPECT_EQ(decode({"\033[H\033\t\033[11~\x7f"}, keys),
            k(Key::end) + k(Key::backtab) + "k:17/1 " + k(Key::backspace));
}

// Reads that come at the given times (in ms); each one is preceded by what
// the terminal's loop does when it wakes up. At the end no more input comes.
struct Read {
  std::int64_t atMs;
  std::string bytes;
};
std::string decodeTimed(const std::vector<Read>& reads) {
  InputDecoder d;
  std::vector<Event> out;
  std::int64_t last = 0;
  for (const Read& r : reads) {
    // Must run before feed(): with an ESC at 0 and "[D" at 100, the ESC has to be finished as
    // Escape before the new bytes can join it into Left.
    d.expire(r.atMs, out);
    d.feed(r.bytes, r.atMs, out);
    last = r.atMs;
  }
  // A minute is far beyond keyDelayMs, so a waiting key is finished. Unlike flush(), this leaves
  // an unfinished paste unreported.
  d.expire(last + 60000, out);
  return show(out);
}

struct TimedCase {
  const char* name;
  std::vector<Read> reads;
  std::string want;
};
// Taking the array by reference lets N be deduced, so each test can pass a table of its own
// length.
template <size_t N>
void expectDecoded(const TimedCase (&cases)[N]) {
  for (const TimedCase& c : cases) {
    EXPECT_EQ(decodeTimed(c.reads), c.want) << c.name;
  }
}

TEST(InputDecoder, TheBytesOfOneKeyMayComeUpTo100msApart) {
  // The limit applies to each gap, not to the whole key: the five reads ending at 360 ms still
  // make one Alt+Left, since each gap is 90 ms. A gap of exactly 100 ms already splits. Two ESCs
  // are settled by what follows: with "[C" they are one Alt+Right, with "b" they are Escape and
  // then Alt+b.
  const TimedCase cases[] = {
      {"Left in one read", {{0, "\033[D"}}, k(Key::left)},
      {"Left split at 30 ms", {{0, "\033"}, {30, "[D"}}, k(Key::left)},
      {"Left split at 90 ms", {{0, "\033"}, {90, "[D"}}, k(Key::left)},
      {"every byte 90 ms after the one before",
       {{0, "\033"}, {90, "["}, {180, "1"}, {270, ";3"}, {360, "D"}},
       alt(Key::left)},
      {"a character split at 90 ms", {{0, "\xc3"}, {90, "\xa4"}}, "U+e4r: "},
      {"alt with a letter split at 90 ms", {{0, "\033"}, {90, "b"}}, "R:b "},
      {"a gap of 100 ms: Escape, then text",
       {{0, "\033"}, {100, "[D"}},
       k(Key::escape) + "r:[ r:D "},
      {"a character cut by a gap of 100 ms", {{0, "\xc3"}, {100, "x"}}, "U+fffdr: r:x "},
      {"urxvt's Alt+Left and Alt+Right",
       {{0, "\033\033[D\033\033[C"}},
       alt(Key::left) + alt(Key::right)},
      {"urxvt's Alt+Right split at 30 and 90 ms",
       {{0, "\033"}, {30, "\033["}, {120, "C"}},
       alt(Key::right)},
      {"Escape, then Alt with a letter", {{0, "\033\033b"}}, k(Key::escape) + "R:b "},
      {"two lone escapes", {{0, "\033\033"}}, k(Key::escape) + k(Key::escape)},
  };
  expectDecoded(cases);
}

TEST(InputDecoder, ALoneEscapeActsAfter100ms) {
  InputDecoder d;
  std::vector<Event> out;
  d.feed("ab", 0, out);
  EXPECT_EQ(d.waitMs(0), -1);
  d.feed("\033", 1000, out);
  EXPECT_EQ(d.waitMs(1000), 100);
  // 60 of the 100 ms have passed since the ESC came at 1000, so 40 remain.
  EXPECT_EQ(d.waitMs(1060), 40);
  // At 99 ms the ESC must still be held, so the output keeps only the two letters.
  d.expire(1099, out);
  EXPECT_EQ(show(out), "r:a r:b ");
  // Past the deadline the wait is 0, not -50, since a negative result would mean that nothing is
  // waiting. The call is const, so asking about 1150 does not disturb the expire() at 1100 below.
  EXPECT_EQ(d.waitMs(1150), 0);
  d.expire(1100, out);
  EXPECT_EQ(show(out), "r:a r:b " + k(Key::escape));
  EXPECT_EQ(d.waitMs(1100), -1);
}

// A paste lasts until its end marker, however long that takes; its line
// breaks and other control characters are never keys, Ctrl-C aside.
TEST(InputDecoder, APasteLastsUntilItsEndMarker) {
  // Ctrl-C is expected ahead of the paste it interrupts, because the paste event appears only at
  // the end marker; the text before and after it is still joined to "abcd". In the last case no
  // marker comes, so the final expire() yields no paste event, and the Tab, Enter and Right inside
  // it yield no keys.
  const TimedCase cases[] = {
      {"a paste that stalls for 1.5 s",
       {{0, "\033[200~host-part1"}, {1500, "part2\rline2\rline3\rline4\r\r\033[201~"}, {1600, "x"}},
       "p:host-part1part2line2line3line4 r:x "},
      {"a stall inside the end marker",
       {{0, "\033[200~ab\033[20"}, {5000, "1~"}, {5010, "\r"}},
       "p:ab " + k(Key::enter)},
      {"Ctrl-C inside a paste interrupts",
       {{0, "\033[200~ab\x03"}, {10, "cd\033[201~"}},
       "k:1/99 p:abcd "},
      {"a start marker without an end swallows keys but Ctrl-C",
       {{0, "\033[200~"}, {2000, "\t\r\033[C"}, {4000, "\x03"}},
       "k:1/99 "},
  };
  expectDecoded(cases);
  InputDecoder d;
  std::vector<Event> out;
  d.feed("\033[200~x", 0, out);
  EXPECT_EQ(d.waitMs(0), -1);  // nothing to time: only the end marker ends it
}

}  // namespace
}  // namespace tui
