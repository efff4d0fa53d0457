// The home directory from the account database, as the shipped binary finds it.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

TEST(Account, UserWithoutAnEntryGetsTheLookupError) {
  if (std::optional<std::string> why = e2e::userIdsUnavailable()) GTEST_SKIP() << *why;
  for (const char* home : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
    e2e::Run how;
    how.args = {"load"};
    how.uid = 54321;  // in no account database
    how.env["HOME"] = home ? std::optional<std::string>(home) : std::nullopt;
    e2e::Outcome out = e2e::run(how, "");
    EXPECT_EQ(out.out, "user: unknown userid 54321\n");
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(out.status, 1);
  }
}

}  // namespace
