/*
 * Pins the exact wording of common errno texts and of a composed path error.
 */
#include "sys/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(Errors, LowerCaseReasonsIndependentOfLocale) {
  EXPECT_EQ(sys::errnoText(EACCES), "permission denied");
  EXPECT_EQ(sys::errnoText(ENOENT), "no such file or directory");
  EXPECT_EQ(sys::errnoText(EISDIR), "is a directory");
  EXPECT_EQ(sys::errnoText(EEXIST), "file exists");
  EXPECT_EQ(sys::errnoText(EROFS), "read-only file system");
  EXPECT_EQ(sys::errnoText(ENOSPC), "no space left on device");
  // No file is touched: the error is built from the arguments, and code and op must come through
  // unchanged beside the text.
  sys::Error e = sys::pathError(sys::Op::open, "/x/log", EACCES);
  EXPECT_EQ(e.text, "open /x/log: permission denied");
  EXPECT_EQ(e.code, EACCES);
  EXPECT_EQ(e.op, sys::Op::open);
}

}  // namespace
