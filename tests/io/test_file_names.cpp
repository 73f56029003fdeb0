/*
 * Checks namesOneFile on pairs of relative paths inside a scratch directory, both for entries that
 * exist there, hard and symbolic links included, and for names that were never created.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "io/file_names.h"
#include "test_util.h"

namespace {

TEST(namesOneFile, TellsNamesOfOneFileFromOthers) {
  scratchDir dir;
  workingDir inside(dir.path);
  writeFile("there", "x");
  ASSERT_EQ(link("there", "hard"), 0);
  ASSERT_EQ(symlink("there", "soft"), 0);
  writeFile("other", "x");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  // Neither q nor none exists: spellings of q still match through its directory, but none/q
  // matches only itself.
  struct row {
    const char *a, *b;
    bool one;
  } rows[] = {
      {"q", "q", true},
      {"q", "./q", true},
      {"./q", "sub/../q", true},
      {"q", "sub/q", false},
      {"q", "r", false},
      {"there", "./there", true},
      {"there", "hard", true},
      {"there", "soft", true},
      {"there", "other", false},
      {"there", "sub/there", false},
      {"q", "there", false},
      {"none/q", "none/q", true},
      {"none/q", "./none/q", false},
  };
  for (const row &r : rows) EXPECT_EQ(namesOneFile(r.a, r.b), r.one) << r.a << " " << r.b;
}

}  // namespace
