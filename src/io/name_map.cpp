/*
 * Turns map text into a nameMap and back, keeping ids and names distinct. readNameMap cuts the
 * text into lines and hands each pair to addMapEntry, which alone fills the four containers and so
 * keeps them in step; writeNameMap walks the two vectors. readSpeciesId parses a lone label and
 * touches no map.
 */
#include "io/name_map.h"

#include "io/quartets.h"

bool readSpeciesId(const std::string &label, int *id) {
  if (label.empty()) return false;
  long long value = 0;
  for (char c : label) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Tested after each digit, so a long label is refused before value can overflow; *id is
    // written only on success.
    if (value > kMaxSpeciesId) return false;
  }
  *id = (int)value;
  return true;
}

bool mapNameFits(const std::string &name) {
  // The explicit length 4 keeps the NUL in the set; a bare literal would end before it.
  return !name.empty() && name.find_first_of(std::string("\t\n\r\0", 4)) == std::string::npos;
}

bool addMapEntry(nameMap *map, long long id, const std::string &name, std::string *error) {
  if (id < 0 || id > kMaxSpeciesId) {
    *error = "id " + std::to_string(id) + " is outside 0.." + std::to_string(kMaxSpeciesId);
    return false;
  }
  if (!mapNameFits(name)) {
    *error = name.empty() ? "an empty name" : "a name with a tab, a line end or a NUL";
    return false;
  }
  if (map->entryOfId.count((int)id) != 0) {
    *error = "id " + std::to_string(id) + " is mapped twice";
    return false;
  }
  if (map->idOfName.count(name) != 0) {
    *error = "name '" + name + "' is mapped twice";
    return false;
  }
  // Taken before the push_back below, so the size is the new entry's index: 0 for the first.
  map->entryOfId[(int)id] = (int)map->ids.size();
  map->idOfName[name] = (int)id;
  map->ids.push_back((int)id);
  map->names.push_back(name);
  return true;
}

bool readNameMap(const char *text, size_t size, nameMap *map, std::string *error) {
  size_t pos = 0;
  long line = 0;
  while (pos < size) {
    line++;
    size_t end = pos;
    while (end < size && text[end] != '\n') end++;
    size_t next = end < size ? end + 1 : end;
    // Drops one '\r' only; next is already set, so the step to the following line is unaffected.
    if (end > pos && text[end - 1] == '\r') end--;
    if (end == pos) {
      pos = next;
      continue;
    }
    auto refuse = [&](const std::string &what) {
      *error = "line " + std::to_string(line) + ": " + what;
      return false;
    };
    size_t i = pos;
    long long id = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
      // Anything past kMaxSpeciesId is refused below; stop growing there.
      if (id <= kMaxSpeciesId) id = id * 10 + (text[i] - '0');
      i++;
    }
    if (i == pos || i == end || text[i] != '\t')
      return refuse("expected <id><TAB><name>, found '" + std::string(text + pos, end - pos) + "'");
    if (id > kMaxSpeciesId)
      return refuse("id " + std::string(text + pos, i - pos) + " is outside 0.." +
                    std::to_string(kMaxSpeciesId));
    std::string entryError;
    // Entries from earlier lines stay in *map when a later line is refused.
    if (!addMapEntry(map, id, std::string(text + i + 1, end - i - 1), &entryError))
      return refuse(entryError);
    pos = next;
  }
  return true;
}

void writeNameMap(const nameMap &map, std::string *out) {
  // Ids are written from their values, so "007" read comes out as "7".
  for (size_t k = 0; k < map.ids.size(); k++)
    *out += std::to_string(map.ids[k]) + "\t" + map.names[k] + "\n";
}
