/*
 * Feeds short texts to readIndividualMap and compares either the resulting map, flattened to
 * strings, or the exact error message. The accepted texts mix the two line forms, comments, blank
 * lines and both line ends. The refused ones pin the line number as well as the wording, except
 * where the whole text gives no individual and no line is named.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/individual_map.h"

namespace {

// The map as "individual=species" words, in file order.
std::string shown(const individualMap &map) {
  std::string out;
  // speciesOf holds an index into species, so individuals of one species share a single entry
  // there.
  for (size_t k = 0; k < map.individuals.size(); k++)
    out += (k > 0 ? " " : "") + map.individuals[k] + "=" + map.species[(size_t)map.speciesOf[k]];
  return out;
}

TEST(readIndividualMap, ReadsBothFormsCommentsAndBlankLines) {
  struct row {
    const char *text;
    const char *map;
    const char *species;  // in order of first appearance, '|' between
  } rows[] = {
      {"a1 A\na2\tA\nb1  \t B\n", "a1=A a2=A b1=B", "A|B"},
      {"A:a1,a2\nB: b1 , b2\r\n", "a1=A a2=A b1=B b2=B", "A|B"},
      {"# individuals\n\n  A:a1 # first\nb1 B\n   \nA:a2\n#x y\n", "a1=A b1=B a2=A", "A|B"},
      {"Homo sapiens: h1,h2\nlast L", "h1=Homo sapiens h2=Homo sapiens last=L", "Homo sapiens|L"},
      {"A A\nB:B", "A=A B=B", "A|B"},
  };
  // In the third row A appears on two separate lines, yet is listed once and keeps its place
  // before B.
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    individualMap map;
    std::string error;
    ASSERT_TRUE(readIndividualMap(r.text, strlen(r.text), &map, &error)) << error;
    EXPECT_EQ(shown(map), r.map);
    std::string species;
    for (const std::string &s : map.species) species += (species.empty() ? "" : "|") + s;
    EXPECT_EQ(species, r.species);
    // individualOfName must be the inverse of individuals: each name leads back to its own
    // position.
    for (size_t k = 0; k < map.individuals.size(); k++)
      EXPECT_EQ(map.individualOfName.at(map.individuals[k]), (int)k);
  }
}

TEST(readIndividualMap, RefusesWithTheLine) {
  // The text is a std::string because one row holds a NUL, which needs an explicit length of 6.
  struct row {
    std::string text;
    const char *error;
  } rows[] = {
      {"a1 A\nlonely\n",
       "line 2: expected 'individual species' or 'species:individual,...', "
       "found 'lonely'"},
      {"a1 A extra\n", "line 1: expected two names, found more in 'a1 A extra'"},
      {"A:\n", "line 1: species 'A' has no individuals"},
      {"A: # none\n", "line 1: species 'A' has no individuals"},
      {"A:a1,,a2\n", "line 1: an empty individual in the list of 'A'"},
      {"A:a1,\n", "line 1: an empty individual in the list of 'A'"},
      {":a1\n", "line 1: no species before ':' in ':a1'"},
      {"A:a1 a2\n", "line 1: individual 'a1 a2' holds a blank; separate individuals by ','"},
      {"a1 A\n\nB:b1,a1\n", "line 3: individual 'a1' is given twice (first on line 1)"},
      {"A:a1,a1\n", "line 1: individual 'a1' is given twice (first on line 1)"},
      {"a1 A\na1 A\n", "line 2: individual 'a1' is given twice (first on line 1)"},
      {"A\tB:a1\n", "line 1: species 'A\tB' holds a tab"},
      {std::string("a\0b A\n", 6), "line 1: a name holds a NUL"},
      {"# nothing\n\n", "gives no individual"},
      {"", "gives no individual"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.text);
    individualMap map;
    std::string error;
    EXPECT_FALSE(readIndividualMap(r.text.data(), r.text.size(), &map, &error));
    EXPECT_EQ(error, r.error);
  }
}

}  // namespace
