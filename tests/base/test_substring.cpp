// Bounded substring copies.
#include <gtest/gtest.h>

#include "base/substring.h"

TEST(getStr, CopiesExactlyTheCountAndTerminates) {
  char dest[100];
  // Filling with 'x' makes any byte the copy did not write recognisable afterwards.
  memset(dest, 'x', sizeof dest);
  EXPECT_EQ(getStr(dest, 100, "12abc,3", 5), 0);
  EXPECT_STREQ(dest, "12abc");
  // The text takes indices 0 to 4 and its terminator 5.
  EXPECT_EQ(dest[6], 'x');

  // 98 is the largest count 100 bytes accept: 100 > 99 holds, while 99 would need 100 > 100.
  std::string longest(98, '7');
  getStr(dest, 100, longest.c_str(), 98);
  EXPECT_EQ(std::string(dest), longest);
  getStr(dest, 100, "", 0);
  EXPECT_STREQ(dest, "");
}

TEST(getStrDeathTest, RefusesACopyWithoutASpareByteOrPastTheSource) {
  char dest[100];
  std::string tooLong(99, '7');
  EXPECT_DEATH(getStr(dest, 100, tooLong.c_str(), 99), "destLen > cpyLen \\+ 1");
  EXPECT_DEATH(getStr(dest, 100, "123", 4), "strlen\\(source\\) >= cpyLen");
  EXPECT_DEATH(getStr(dest, 100, "123", -1), "strlen\\(source\\) >= cpyLen");
}
