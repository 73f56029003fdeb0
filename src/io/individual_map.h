// Individual maps, which tie the individuals named in gene trees to their
// species.  A line is either "individual species" (the two names separated by
// blanks or a tab) or "species:ind1,ind2,..." (blanks allowed around each
// name); '#' starts a comment that runs to the line end, and blank lines are
// skipped.  Every individual belongs to one species; a species may be given
// on several lines.
#ifndef TAVRIN_IO_INDIVIDUAL_MAP_H
#define TAVRIN_IO_INDIVIDUAL_MAP_H

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct individualMap {
  std::vector<std::string> species;      // in order of first appearance in the file
  std::vector<std::string> individuals;  // in file order
  std::vector<int> speciesOf;            // speciesOf[k]: the species (index) of individuals[k]
  std::vector<long> lineOf;              // lineOf[k]: the line that gives individuals[k], from 1
  std::unordered_map<std::string, int> individualOfName;  // name -> its index k
};

// Reads the text of an individual map into *map (filled afresh).  Lines end in
// "\n" or "\r\n", the last may lack its line end.  Returns false at the first
// fault with *error set to "line L: <what is wrong>": a line of one name or of
// three, a species line without individuals or with an empty name in its
// list, an individual given twice (naming the line that gave it first), a name
// with a NUL or a species name with a tab, or a file that gives no individual
// at all (*error then "gives no individual").
bool readIndividualMap(const char *text, size_t size, individualMap *map, std::string *error);

#endif
