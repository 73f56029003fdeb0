/*
 * Parses the map in one pass over the text: each line is cut at its comment and trimmed, then read
 * as a list if it holds a colon, else as a pair. Both forms hand their names to one shared step
 * that rejects repeats, numbers the species and appends to the parallel vectors. The first fault
 * ends the reading, and the individuals taken before it stay in the map.
 */
#include "io/individual_map.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The text from `begin` to `end` without the blanks at either end.
std::string trimmed(const char *begin, const char *end) {
  while (begin < end && isBlank(*begin)) begin++;
  while (end > begin && isBlank(end[-1])) end--;
  return std::string(begin, (size_t)(end - begin));
}

}  // namespace

bool readIndividualMap(const char *text, size_t size, individualMap *map, std::string *error) {
  *map = individualMap();
  std::unordered_map<std::string, int> speciesOfName;
  size_t pos = 0;
  long line = 0;
  auto refuse = [&](const std::string &what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };
  // Adds individual `name` of species `species` from this line.
  auto add = [&](const std::string &name, const std::string &species) {
    // A NUL is legal in std::string but would cut the name short wherever it is used as a C
    // string.
    if (name.find('\0') != std::string::npos || species.find('\0') != std::string::npos)
      return refuse("a name holds a NUL");
    auto given = map->individualOfName.find(name);
    if (given != map->individualOfName.end())
      return refuse("individual '" + name + "' is given twice (first on line " +
                    std::to_string(map->lineOf[(size_t)given->second]) + ")");
    auto known = speciesOfName.find(species);
    int s;
    if (known != speciesOfName.end()) {
      s = known->second;
    } else {
      s = (int)map->species.size();
      speciesOfName[species] = s;
      map->species.push_back(species);
    }
    // Taken before the push, this index points at the same place in individuals, speciesOf and
    // lineOf, so the three must grow together.
    map->individualOfName[name] = (int)map->individuals.size();
    map->individuals.push_back(name);
    map->speciesOf.push_back(s);
    map->lineOf.push_back(line);
    return true;
  };
  while (pos < size) {
    line++;
    size_t end = pos;
    while (end < size && text[end] != '\n') end++;
    // Fixed before a '\r' is dropped from end, so the next line still starts past the newline.
    size_t next = end < size ? end + 1 : end;
    if (end > pos && text[end - 1] == '\r') end--;
    const char *begin = text + pos, *stop = text + end;
    for (const char *c = begin; c < stop; c++)
      if (*c == '#') {
        stop = c;
        break;
      }
    pos = next;
    std::string whole = trimmed(begin, stop);
    if (whole.empty()) continue;
    // The colon decides first, so "a b:c" is species "a b" with individual c, not a pair.
    size_t colon = whole.find(':');
    if (colon != std::string::npos) {
      std::string species = trimmed(whole.data(), whole.data() + colon);
      if (species.empty()) return refuse("no species before ':' in '" + whole + "'");
      if (species.find('\t') != std::string::npos)
        return refuse("species '" + species + "' holds a tab");
      const char *list = whole.data() + colon + 1, *listEnd = whole.data() + whole.size();
      if (trimmed(list, listEnd).empty())
        return refuse("species '" + species + "' has no individuals");
      for (const char *at = list;;) {
        const char *comma = at;
        while (comma < listEnd && *comma != ',') comma++;
        std::string name = trimmed(at, comma);
        if (name.empty()) return refuse("an empty individual in the list of '" + species + "'");
        if (name.find_first_of(" \t") != std::string::npos)
          return refuse("individual '" + name + "' holds a blank; separate individuals by ','");
        if (!add(name, species)) return false;
        // Tested before stepping on: in "s:a," the comma is not the end, so one more pass finds an
        // empty name and refuses the line.
        if (comma == listEnd) break;
        at = comma + 1;
      }
      continue;
    }
    // The line is trimmed, so a blank found here has text on both sides and neither name can be
    // empty.
    size_t gap = whole.find_first_of(" \t");
    if (gap == std::string::npos)
      return refuse("expected 'individual species' or 'species:individual,...', found '" + whole +
                    "'");
    std::string name = whole.substr(0, gap);
    std::string species = trimmed(whole.data() + gap, whole.data() + whole.size());
    if (species.find_first_of(" \t") != std::string::npos)
      return refuse("expected two names, found more in '" + whole + "'");
    if (!add(name, species)) return false;
  }
  if (map->individuals.empty()) {
    line = 0;
    *error = "gives no individual";
    return false;
  }
  return true;
}
