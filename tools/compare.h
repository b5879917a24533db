// `oska diff`: two language directories compared file by file, item by
// item: what one side lacks, every text present on both sides checked
// against its original (transcheck.h), which texts are outdated since an
// older original, and how much of the second side is really translated.
#ifndef COMMON_CLIENT_TOOLS_COMPARE_H_
#define COMMON_CLIENT_TOOLS_COMPARE_H_

#include <set>
#include <string>
#include <vector>

#include "lint.h"

namespace oska {

// How the texts of one file of A (messages, parameters, keys; groups are
// not counted) stand in B. Each text of A is exactly one of translated,
// unchanged, outdated, missing and unread.
struct FileStat {
  std::string file;                   // relative to both directories
  unsigned long total = 0;            // texts in A
  unsigned long present = 0;          // of those, in B too
  unsigned long translatedTexts = 0;  // present, neither unchanged nor outdated
  unsigned long unchanged = 0;        // present, equal to A's text and not marked "same"
  unsigned long outdated = 0;         // present, but A's text changed since the older original
  unsigned long missing = 0;          // not in B
  unsigned long unread = 0;           // in a file of B that cannot be read or parsed
  unsigned long extra = 0;            // texts in B only

  // translatedTexts / total in percent; 100 for a file without texts.
  double translated() const;
};

struct DiffError {
  std::string path;
  std::string message;
  unsigned long line = 0;  // 0 when unknown
  unsigned long column = 0;
};

struct DiffOptions {
  // The original as the translation was made from it (--since), or empty.
  std::string oldDir;
  // Codes turned off for the whole run (--ignore).
  std::set<std::string> ignored;
};

struct DiffReport {
  // One per difference, in file order: items or files on one side only,
  // texts not translated or outdated (warnings), and what the translation
  // checks find in each text present on both sides.
  std::vector<Finding> findings;
  std::vector<FileStat> files;
  FileStat total;  // file is empty
  // Files that could not be compared: their texts count as unread (a file
  // of A that cannot be read has no texts to count).
  std::vector<DiffError> errors;
  // Findings turned off by --ignore or by marks in the files.
  unsigned long ignored = 0;
};

// Compares the files below `dirA` and `dirB` (found as check finds them).
// `dirA` and `dirB` (and `options.oldDir`, when given) must be directories.
DiffReport CompareDirectories(const std::string& dirA, const std::string& dirB,
                              const DiffOptions& options = DiffOptions());

// The difference of two texts' conversions as diff reports it, e.g.
// "placeholders differ: en_US has \"%s %d\", fr_FR has \"%d\"", or an empty
// string when they read the same arguments. `a` is the original; when
// neither holds a "%", nothing is compared, and when `a` is a date format,
// its conversions may be reordered freely.
std::string ComparePlaceholders(const std::string& a, const std::string& b,
                                const std::string& labelA, const std::string& labelB);

}  // namespace oska

#endif  // COMMON_CLIENT_TOOLS_COMPARE_H_
