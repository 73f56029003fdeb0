/*
 * Tests the id and name mapping from single labels up to whole texts: readSpeciesId on one label,
 * readNameMap and writeNameMap as a round trip, the messages for bad lines, and addMapEntry on its
 * own. A map keeps ids and names as parallel lists in file order, with idOfName and entryOfId as
 * lookups that must stay in step with them.
 */
#include <gtest/gtest.h>

#include <string>

#include "io/name_map.h"
#include "io/quartets.h"

namespace {

TEST(readSpeciesId, TakesDigitsUpToTheLargestId) {
  // The bound is tested from both sides: 2147483639 is read and 2147483640 is refused. Signs and
  // blanks are refused too, while leading zeros are dropped, so 007 gives 7.
  struct row {
    const char *label;
    bool ok;
    int id;
  } rows[] = {{"0", true, 0},           {"007", true, 7},          {"2147483639", true, 2147483639},
              {"2147483640", false, 0}, {"99999999999", false, 0}, {"", false, 0},
              {"-1", false, 0},         {"+1", false, 0},          {"1a", false, 0},
              {" 1", false, 0}};
  for (const row &r : rows) {
    int id = -5;
    EXPECT_EQ(readSpeciesId(r.label, &id), r.ok) << r.label;
    if (r.ok) {
      EXPECT_EQ(id, r.id) << r.label;
    }
  }
}

TEST(readNameMap, ReadsEntriesInOrderAndWritesThemBack) {
  // Blank lines are skipped and one carriage return before the line end is dropped, but blanks
  // inside a name survive, as the entry for 12 shows.
  std::string text = "3\tHomo sapiens\n\n0\tPan\r\n12\t it's (x) \n\r\n7\tlast";
  nameMap map;
  std::string error;
  ASSERT_TRUE(readNameMap(text.data(), text.size(), &map, &error)) << error;
  EXPECT_EQ(map.ids, (std::vector<int>{3, 0, 12, 7}));
  EXPECT_EQ(map.names, (std::vector<std::string>{"Homo sapiens", "Pan", " it's (x) ", "last"}));
  EXPECT_EQ(map.idOfName.at("Pan"), 0);
  // entryOfId gives a position in the lists: id 12 is the third entry, so 2.
  EXPECT_EQ(map.entryOfId.at(12), 2);
  std::string out;
  writeNameMap(map, &out);
  EXPECT_EQ(out, "3\tHomo sapiens\n0\tPan\n12\t it's (x) \n7\tlast\n");
  nameMap again;
  ASSERT_TRUE(readNameMap(out.data(), out.size(), &again, &error));
  EXPECT_EQ(again.ids, map.ids);
  EXPECT_EQ(again.names, map.names);

  nameMap empty;
  EXPECT_TRUE(readNameMap("", 0, &empty, &error));
  EXPECT_TRUE(empty.ids.empty());
}

TEST(readNameMap, RefusesTheFirstBadLine) {
  // Widened before adding 1, so the sum cannot overflow an int.
  std::string big = std::to_string((long long)kMaxSpeciesId + 1);
  struct row {
    std::string text, error;
  } rows[] = {
      {"0\ta\n1 b\n", "line 2: expected <id><TAB><name>, found '1 b'"},
      {"-1\ta\n", "line 1: expected <id><TAB><name>, found '-1\ta'"},
      {"x\ta\n", "line 1: expected <id><TAB><name>, found 'x\ta'"},
      {"5\n", "line 1: expected <id><TAB><name>, found '5'"},
      {"0\t\n", "line 1: an empty name"},
      {"0\ta\tb\n", "line 1: a name with a tab, a line end or a NUL"},
      {"0\ta\r\r\n", "line 1: a name with a tab, a line end or a NUL"},
      {std::string("0\ta\0b\n", 6), "line 1: a name with a tab, a line end or a NUL"},
      {"0\ta\n0\tb\n", "line 2: id 0 is mapped twice"},
      {"0\ta\n1\ta\n", "line 2: name 'a' is mapped twice"},
      {big + "\ta\n", "line 1: id " + big + " is outside 0.." + std::to_string(kMaxSpeciesId)},
      {"99999999999999999999999\ta\n",
       "line 1: id 99999999999999999999999 is outside 0.." + std::to_string(kMaxSpeciesId)},
  };
  for (const row &r : rows) {
    nameMap map;
    std::string error;
    EXPECT_FALSE(readNameMap(r.text.data(), r.text.size(), &map, &error)) << r.text;
    EXPECT_EQ(error, r.error) << r.text;
  }
}

TEST(addMapEntry, LeavesTheMapAsItWasOnARefusal) {
  nameMap map;
  std::string error;
  ASSERT_TRUE(addMapEntry(&map, 4, "a", &error));
  // The refusals cover a name already taken, an id already taken, a negative id and an empty name.
  // The sizes below show that none of them left a partial entry in one container.
  EXPECT_FALSE(addMapEntry(&map, 5, "a", &error));
  EXPECT_FALSE(addMapEntry(&map, 4, "b", &error));
  EXPECT_FALSE(addMapEntry(&map, -1, "c", &error));
  EXPECT_FALSE(addMapEntry(&map, 6, "", &error));
  EXPECT_EQ(map.ids.size(), 1u);
  EXPECT_EQ(map.idOfName.size(), 1u);
  EXPECT_EQ(map.entryOfId.size(), 1u);
}

}  // namespace
