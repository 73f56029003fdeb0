// Map files, which tie species ids to taxon names: one "id<TAB>name" line per
// species.  Ids are distinct whole numbers from 0 to kMaxSpeciesId; names are
// distinct, not empty, and hold no tab, no line end and no NUL.
#ifndef TAVRIN_IO_NAME_MAP_H
#define TAVRIN_IO_NAME_MAP_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct nameMap {
  std::vector<int> ids;            // in entry order
  std::vector<std::string> names;  // names[k] belongs to ids[k]
  std::unordered_map<std::string, int> idOfName;
  std::unordered_map<int, int> entryOfId;  // id -> its entry k
};

// Whether `label` is a species id as the tools write one: one or more decimal
// digits, nothing else (leading zeros allowed), of value at most
// kMaxSpeciesId; the id goes to *id.
bool readSpeciesId(const std::string &label, int *id);

// Whether `name` can stand in a map file: not empty, no tab, no '\n' or '\r',
// no NUL.
bool mapNameFits(const std::string &name);

// Adds the entry id<TAB>name after the others.  Returns false, leaving the map
// as it was, when the id is outside 0..kMaxSpeciesId or already mapped, or the
// name does not fit or is already mapped; *error then says which.
bool addMapEntry(nameMap *map, long long id, const std::string &name, std::string *error);

// Reads the text of a map file into *map (which should be empty): lines end in
// "\n" or "\r\n", the last may lack its line end, empty lines are skipped, and
// every other line is "<digits><TAB><name>".  Returns false on the first line that is not, with
// *error set to "line L: <what is wrong>".
bool readNameMap(const char *text, size_t size, nameMap *map, std::string *error);

// Appends the map's lines to *out, in entry order, each ending in "\n".
void writeNameMap(const nameMap &map, std::string *out);

#endif
