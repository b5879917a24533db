// `oska refs`: reads the definition files and the sources, and prints the
// reference check as lines or as one JSON document.
#ifndef COMMON_CLIENT_TOOLS_REFSCMD_H_
#define COMMON_CLIENT_TOOLS_REFSCMD_H_

#include <string>
#include <vector>

namespace oska {

struct RefsOptions {
  std::vector<std::string> catalogues;  // message files or directories of them
  std::vector<std::string> resources;   // resource files or directories
  std::vector<std::string> locales;     // locale files or directories
  std::vector<std::string> sources;     // source files or directories
  bool unused = false;
  bool verbose = false;
  bool json = false;
};

// The exit status: 0 clean, 1 when anything undefined (or, with `unused`,
// unused) is reported, 2 when a file cannot be read; errors go to standard
// error in one line each.
int RunRefs(const RefsOptions& options);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_REFSCMD_H_
