#include "text/grapheme.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>
#include <tuple>
#include <vector>

#include "text/utf8.h"

namespace {

std::vector<size_t> forward(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = 0; i < s.size();) out.push_back(i = text::nextCluster(s, i));
  return out;
}

std::vector<size_t> backward(const std::string& s) {
  std::vector<size_t> out;
  for (size_t i = s.size(); i > 0;) out.insert(out.begin(), i), i = text::prevCluster(s, i);
  return out;
}

// The cluster ends as utf8proc finds them asking about every pair of code
// points in turn, with no shortcut; an invalid byte is a cluster of its own.
std::vector<size_t> everyPair(const std::string& s) {
  std::vector<size_t> out;
  utf8proc_int32_t state = 0;
  text::Decoded prev{0, 0, false};
  for (size_t i = 0; i < s.size();) {
    text::Decoded d = text::decode(s, i);
    bool breaks = !prev.valid || !d.valid;
    if (breaks) state = 0;
    if (i > 0 &&
        (breaks || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev.cp),
                                                    static_cast<utf8proc_int32_t>(d.cp), &state))) {
      out.push_back(i);
    }
    prev = d;
    i += d.len;
  }
  if (!s.empty()) out.push_back(s.size());
  return out;
}

TEST(Grapheme, ForwardAndBackwardAgree) {
  const std::string cases[] = {
      "abc",
      "e\xCC\x81x",                                     // e + combining acute, x
      "\xE4\xBD\xA0\xE5\xA5\xBD",                       // two wide CJK characters
      "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!",              // a flag, then "!"
      "a\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",  // a, then a ZWJ sequence
      "\r\nx",                                          // CR LF is one cluster
      "ab\xFF\x63",                                     // an invalid byte stands alone
      "\xF3\xD8\x81~A",                                 // a prepended mark joins the "~"
      "",
  };
  for (const std::string& s : cases) EXPECT_EQ(forward(s), backward(s)) << s;
  EXPECT_EQ(forward("e\xCC\x81x"), (std::vector<size_t>{3, 4}));
  EXPECT_EQ(forward("\r\nx"), (std::vector<size_t>{2, 3}));
}

TEST(Grapheme, PrevClusterStaysLocalInLongText) {
  std::string s(100000, 'a');
  s += "e\xCC\x81";
  EXPECT_EQ(text::prevCluster(s, s.size()), 100000u);
  EXPECT_EQ(text::prevCluster(s, 100000), 99999u);
}

TEST(Grapheme, PrevClusterCrossesLongClustersAndRuns) {
  std::string zalgo = "xe";
  for (int i = 0; i < 200; ++i) zalgo += "\xCC\x81";  // 200 combining marks on one "e"
  EXPECT_EQ(text::prevCluster(zalgo, zalgo.size()), 1u);
  std::string flags;
  for (int i = 0; i < 101; ++i) flags += "\xF0\x9F\x87\xA9";  // an odd run of regional indicators
  EXPECT_EQ(text::prevCluster(flags, flags.size()), flags.size() - 4);  // the last one is alone
  EXPECT_EQ(text::prevCluster(flags, flags.size() - 4), flags.size() - 12);
}

// Random texts built from pieces that join, split and pair: the forward walk
// finds the boundaries utf8proc finds pair by pair, every boundary the
// backward walk and clusterStart find is one the forward walk finds, and the
// spans of the clusters measure as their bytes do.
TEST(Grapheme, BackwardWalksMatchForwardOnMixedText) {
  const char* pieces[] = {
      "a",
      " ",
      "\r",
      "\n",
      "\xCC\x81",          // combining acute
      "\xE2\x80\x8D",      // ZWJ
      "\xF0\x9F\x91\xA9",  // woman
      "\xF0\x9F\x8F\xBD",  // skin tone modifier
      "\xF0\x9F\x87\xA9",  // regional indicator D
      "\xF0\x9F\x87\xAA",  // regional indicator E
      "\xD8\x80",          // prepended concatenation mark
      "\xE0\xA4\x95",      // Devanagari KA
      "\xE0\xA5\x8D",      // virama
      "\xE1\x84\x80",      // Hangul L jamo
      "\xE1\x85\xA1",      // Hangul V jamo
      "\xE1\x86\xA8",      // Hangul T jamo
      "\xE4\xBD\xA0",      // wide CJK
      "\xFF",              // invalid byte
      "\xE4",              // a lead byte whose sequence never ends
      "\xBD",              // a lone continuation byte
      "\x01",              // control
      "\xC3\xA9",          // precomposed e acute
      "\xEA\xB0\x80",      // Hangul syllable GA
      "\xC2\xA9",          // copyright sign
  };
  unsigned seed = 12345;
  auto rnd = [&seed](unsigned n) { return (seed = seed * 1103515245 + 12345) / 65536 % n; };
  for (int round = 0; round < 2000; ++round) {
    std::string s;
    std::vector<size_t> starts;  // code point starts
    for (unsigned k = rnd(12); k > 0; --k) {
      std::string piece = pieces[rnd(sizeof pieces / sizeof *pieces)];
      for (size_t i = 0; i < piece.size(); ++i) {
        if ((static_cast<unsigned char>(piece[i]) & 0xC0) != 0x80) starts.push_back(s.size() + i);
      }
      s += piece;
    }
    std::vector<size_t> bounds = forward(s);
    ASSERT_EQ(bounds, everyPair(s)) << testing::PrintToString(s);
    ASSERT_EQ(bounds, backward(s)) << testing::PrintToString(s);
    for (size_t k = 0, from = 0; k < bounds.size(); from = bounds[k++]) {
      int width = text::displayWidth(s.substr(from, bounds[k] - from));
      text::ClusterSpan after = text::clusterAfter(s, from),
                        before = text::clusterBefore(s, bounds[k]);
      ASSERT_EQ(std::make_tuple(after.from, after.to, after.width),
                std::make_tuple(from, bounds[k], width))
          << testing::PrintToString(s) << " after " << from;
      ASSERT_EQ(std::make_tuple(before.from, before.to, before.width),
                std::make_tuple(from, bounds[k], width))
          << testing::PrintToString(s) << " before " << bounds[k];
    }
    for (size_t pos : starts) {
      size_t expect = 0;
      for (size_t b : bounds) {
        if (b <= pos) expect = b;
      }
      ASSERT_EQ(text::clusterStart(s, pos), expect) << testing::PrintToString(s) << " at " << pos;
    }
    ASSERT_EQ(text::clusterStart(s, s.size()), s.size());
  }
}

TEST(Grapheme, WidthsFollowEastAsianWidth) {
  EXPECT_EQ(text::displayWidth("abc"), 3);
  EXPECT_EQ(text::displayWidth("\xE4\xBD\xA0"), 2);  // wide
  EXPECT_EQ(text::displayWidth("e\xCC\x81"), 1);     // combining mark takes none
  EXPECT_EQ(text::displayWidth("\xFF"), 1);          // invalid byte
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(text::displayWidth(std::string(1, static_cast<char>(c))), text::codePointWidth(c))
        << static_cast<int>(c);
  }
}

}  // namespace
