#include "line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace textlog {
namespace {

// 2024-05-01 09:00:00 UTC.
constexpr std::time_t fixedStamp = 1714554000;

// Sets the process time zone for the duration of a test.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_.empty()) {
      unsetenv("TZ");
    } else {
      setenv("TZ", old_.c_str(), 1);
    }
    tzset();
  }

 private:
  std::string old_;
};

Entry entryOf(Level level, std::string message, Fields fields = {}) {
  Entry e;
  e.level = level;
  e.message = std::move(message);
  e.fields = std::move(fields);
  e.time = fixedStamp;
  return e;
}

TEST(FormatTime, WritesLocalTimeWithOffsetOrZ) {
  struct Case {
    const char* tz;
    const char* want;
  } cases[] = {
      {"UTC0", "2024-05-01T09:00:00Z"},
      {"<+01>-1", "2024-05-01T10:00:00+01:00"},
      {"<-0530>5:30", "2024-05-01T03:30:00-05:30"},
      {"<+0545>-5:45", "2024-05-01T14:45:00+05:45"},
      {"<-10>10", "2024-04-30T23:00:00-10:00"},
  };
  for (const Case& c : cases) {
    ZoneGuard zone(c.tz);
    EXPECT_EQ(formatTime(fixedStamp), c.want) << c.tz;
  }
}

// The lines this system writes, in three time zones.
TEST(FileLine, SampleLines) {
  struct Case {
    const char* tz;
    Entry entry;
    const char* want;
  } cases[] = {
      {"<+01>-1",
       entryOf(Level::warning, "zero length input value not allowed",
               {{"add config", "empty form"}}),
       "time=\"2024-05-01T10:00:00+01:00\" level=warning msg=\"zero length input value not "
       "allowed\" add config=\"empty form\"\n"},
      {"<-0530>5:30",
       entryOf(Level::warning, "duplicate configuration file names not allowed",
               {{"duplicate file", "orders-db"}}),
       "time=\"2024-05-01T03:30:00-05:30\" level=warning msg=\"duplicate configuration file names "
       "not allowed\" duplicate file=orders-db\n"},
      {"UTC0", entryOf(Level::info, "created", {{"file", "orders-db"}}),
       "time=\"2024-05-01T09:00:00Z\" level=info msg=created file=orders-db\n"},
  };
  for (const Case& c : cases) {
    ZoneGuard zone(c.tz);
    EXPECT_EQ(fileLine(c.entry), c.want) << c.tz;
  }
}

// Everything after `time="..." ` for one entry, in UTC.
std::string tail(const Entry& e) {
  ZoneGuard zone("UTC0");
  std::string line = fileLine(e);
  const std::string head = "time=\"2024-05-01T09:00:00Z\" ";
  EXPECT_EQ(line.substr(0, head.size()), head);
  return line.substr(head.size());
}

TEST(FileLine, QuotesValuesByTheBareSet) {
  struct Case {
    std::string value;
    std::string want;
  } cases[] = {
      // Bare: empty, or only ASCII letters, digits and -._/@^+
      {"", "k="},
      {"aZ09-._/@^+", "k=aZ09-._/@^+"},
      // Anything else is quoted.
      {"a b", "k=\"a b\""},
      {"host:5432", "k=\"host:5432\""},
      {"a=b", "k=\"a=b\""},
      {"héllo", "k=\"héllo\""},
      {"say \"hi\" \\ ok", "k=\"say \\\"hi\\\" \\\\ ok\""},
      {"\a\b\f\n\r\t\v", "k=\"\\a\\b\\f\\n\\r\\t\\v\""},
      {std::string("\x00\x01\x1b\x1f", 4), "k=\"\\x00\\x01\\x1b\\x1f\""},
      {"\x7f", "k=\"\\u007f\""},
      {"zero\u200bwidth", "k=\"zero\\u200bwidth\""},
      {"nb\u00a0sp", "k=\"nb\\u00a0sp\""},
      {"\U000E0001", "k=\"\\U000e0001\""},
      {"smile \U0001F600 ツ", "k=\"smile \U0001F600 ツ\""},
      {"\xef\xbf\xbd", "k=\"\xef\xbf\xbd\""},  // a real U+FFFD is printable
      // Invalid UTF-8: each offending byte on its own.
      {"a\xff"
       "b\xc3",
       "k=\"a\\xffb\\xc3\""},
      {"\xed\xa0\x80", "k=\"\\xed\\xa0\\x80\""},  // an encoded surrogate
      {"\xc0\xaf", "k=\"\\xc0\\xaf\""},           // an overlong slash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tail(entryOf(Level::info, "", {{"k", c.value}})), "level=info " + c.want + "\n")
        << c.value;
  }
}

TEST(FileLine, MessageAndKeys) {
  struct Case {
    Entry entry;
    const char* want;
  } cases[] = {
      {entryOf(Level::error, "", {{"a", "1"}}), "level=error a=1\n"},
      {entryOf(Level::info, ""), "level=info\n"},
      {entryOf(Level::info, "line\n"), "level=info msg=\"line\\n\"\n"},
      {entryOf(Level::info, "x", {{"add config", "v"}, {"k\"=", "v"}}),
       "level=info msg=x add config=v k\"==v\n"},
      // Byte order of keys: capitals, then underscore, then small letters.
      {entryOf(Level::info, "x", {{"b", "1"}, {"B", "2"}, {"a", "3"}, {"_x", "4"}, {"A", "5"}}),
       "level=info msg=x A=5 B=2 _x=4 a=3 b=1\n"},
      // Clashing keys are renamed and sorted under the new name.
      {entryOf(Level::warning, "m",
               {{"level", "x"}, {"msg", "y"}, {"time", "z"}, {"fields.m", "1"}, {"g", "2"}}),
       "level=warning msg=m fields.level=x fields.m=1 fields.msg=y fields.time=z g=2\n"},
      // A renamed key meeting an existing one keeps both pairs.
      {entryOf(Level::info, "m", {{"level", "new"}, {"fields.level", "old"}}),
       "level=info msg=m fields.level=old fields.level=new\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tail(c.entry), c.want);
}

TEST(FileLine, LevelNames) {
  struct Case {
    Level level;
    const char* want;
  } cases[] = {
      {Level::panic, "level=panic\n"}, {Level::fatal, "level=fatal\n"},
      {Level::error, "level=error\n"}, {Level::warning, "level=warning\n"},
      {Level::info, "level=info\n"},   {Level::debug, "level=debug\n"},
      {Level::trace, "level=trace\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(tail(entryOf(c.level, "")), c.want);
}

Entry terminalEntry(Level level, std::string message, Fields fields, long seconds) {
  Entry e = entryOf(level, std::move(message), std::move(fields));
  e.sinceStart = std::chrono::seconds(seconds);
  return e;
}

TEST(TerminalLine, ExactBytes) {
  const std::string pad37(37, ' ');  // "created" is 7 of 44
  struct Case {
    Entry entry;
    std::string want;
  } cases[] = {
      {terminalEntry(Level::info, "created", {{"file", "orders-db"}}, 75),
       "\x1b[36mINFO\x1b[0m[0075] created" + pad37 + "  \x1b[36mfile\x1b[0m=orders-db\n"},
      {terminalEntry(Level::warning, "zero length input value not allowed",
                     {{"add config", "empty form"}}, 0),
       "\x1b[33mWARN\x1b[0m[0000] zero length input value not allowed" + std::string(9, ' ') +
           "  \x1b[33madd config\x1b[0m=\"empty form\"\n"},
      // Five digits once past 9999 seconds; an empty message still pads.
      {terminalEntry(Level::error, "", {}, 10000),
       "\x1b[31mERRO\x1b[0m[10000] " + std::string(44, ' ') + " \n"},
      // Padding counts code points, not bytes: "héllo wörld ツ" is 13.
      {terminalEntry(Level::debug, "héllo wörld ツ", {}, 5),
       "\x1b[37mDEBU\x1b[0m[0005] héllo wörld ツ" + std::string(31, ' ') + " \n"},
      // A longer message is never cut; one trailing line feed goes.
      {terminalEntry(Level::trace, std::string(50, 'x') + "\n", {}, 1),
       "\x1b[37mTRAC\x1b[0m[0001] " + std::string(50, 'x') + " \n"},
      {terminalEntry(Level::fatal, "a\n\n", {}, 1),
       "\x1b[31mFATA\x1b[0m[0001] a\n" + std::string(42, ' ') + " \n"},
      // Sorted, renamed and quoted as in the plain line.
      {terminalEntry(Level::panic, "m", {{"level", "a b"}, {"B", ""}}, 2),
       "\x1b[31mPANI\x1b[0m[0002] m" + std::string(43, ' ') +
           "  \x1b[31mB\x1b[0m= \x1b[31mfields.level\x1b[0m=\"a b\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalLine(c.entry), c.want) << c.entry.message;
}

}  // namespace
}  // namespace textlog
