// The resources the program's sources name: every call of a resource loader whose arguments
// come to numbers or names that the sources spell out (literals, named constants, the
// leaves of a choice, a constant table's entries, a local initialised from one of these or
// from a function that returns them). Arguments only known at run time (a number read from
// a document, a loop's counter) are left out.
#pragma once

#include <string>
#include <vector>

namespace resource_scan {

enum class Kind {
  StringList,  // list and entry of a string list
  Message,     // entry of the alert message list
  Typed,       // four-character type and number
  ErrorTable,  // 'errs' table
  Named,       // resource type (the platform's RT_ number) and a name or number
};

struct Reference {
  Kind kind;
  std::string type;          // Typed: the four characters
  int rtType = 0;            // Named: the platform's resource type
  long long number = 0;      // list, table or resource number
  long long index = 0;       // StringList: the entry
  std::string name;          // Named: a name (empty: `number`)
  std::string where;         // file and call, for the failure message
};

struct Scan {
  std::vector<Reference> references;
  std::vector<std::string> loadersNotFound;  // loader names the sources no longer spell
};

// Scans the program's folders under `sourceRoot`.
Scan ScanSources(const std::string& sourceRoot);

}  // namespace resource_scan
