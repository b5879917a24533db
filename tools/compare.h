// `oska diff`: two language directories compared file by file, item by
// item: what one side lacks, whether the printf conversions of every text
// present on both sides read the same arguments, and how complete the
// second side is.
#ifndef COMMON_CLIENT_TOOLS_COMPARE_H_
#define COMMON_CLIENT_TOOLS_COMPARE_H_

#include <string>
#include <vector>

#include "lint.h"

namespace oska {

// How many texts of one file of A (messages, parameters, keys; groups are
// not counted) B has, lacks and adds.
struct FileStat {
  std::string file;           // relative to both directories
  unsigned long total = 0;    // texts in A
  unsigned long present = 0;  // of those, in B too
  unsigned long missing = 0;  // of those, not in B
  unsigned long extra = 0;    // texts in B only

  // present / total in percent; 100 for a file without texts.
  double translated() const;
};

struct DiffError {
  std::string path;
  std::string message;
};

struct DiffReport {
  // One per difference, in file order: items or files on one side only
  // (warnings), and texts whose conversions differ (errors).
  std::vector<Finding> findings;
  std::vector<FileStat> files;
  FileStat total;  // file is empty
  // Files that could not be compared: a file that cannot be read ends the
  // comparison (`fatal`), one that does not parse is skipped.
  std::vector<DiffError> errors;
  bool fatal = false;
};

// Compares the files below `dirA` and `dirB` (found as check finds them).
// `dirA` and `dirB` must be directories.
DiffReport CompareDirectories(const std::string& dirA, const std::string& dirB);

// The difference of two texts' conversions as diff reports it, e.g.
// "placeholders differ: en_US has \"%s %d\", fr_FR has \"%d\"", or an empty
// string when they read the same arguments. `a` is the original: when it
// holds no "%", it is not a format and nothing is compared.
std::string ComparePlaceholders(const std::string& a, const std::string& b,
                                const std::string& labelA, const std::string& labelB);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_COMPARE_H_
